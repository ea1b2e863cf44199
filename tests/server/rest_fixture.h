#pragma once
// A REST connection that answers from memory and records every call, the
// registered REST visitors, a current gradebook and the log lines of a test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/restvisitor.h"

namespace notilo::testing {

class TFakeRESTConnection : public TRESTConnection {
public:
  bool LoginExpired() override { return loginExpired; }
  int Connect(TEnvironment* environment) override;
  TJSONData RESTGetList(const std::string& resource, const std::string& id, const std::string& query) override;
  int64_t RESTPost(const std::string& resource, const TJSONData& row) override;
  void RESTPut(const std::string& resource, const TJSONData& row, int64_t id) override;
  void RESTDelete(const std::string& resource, const std::string& id) override;

  // "GET notilogroep?Notilo=7", "POST notilogroep {...}", "PUT notilogroep/5 {...}", "DELETE notilogroep/5".
  std::vector<std::string> calls;
  // The "data" array a GET answers: the entry of "resource?query", else that
  // of the resource, else an empty array.
  std::map<std::string, TJSONData> rows;
  bool loginExpired = false;
  int connectResult = 0;
  int connects = 0;
  int nextID = 1000;
  // The call with this number (from 1) fails with "Server down".
  int failAt = 0;
  // Calls ("DELETE notilogroep/5") the service refuses with an HTTP status.
  std::map<std::string, int> refused;

private:
  void Count(std::string call);
};

class RestTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A new current gradebook with the server ID.
  TNotilo& NewNotilo(int id = 7);
  // Runs a group through the visitor manager.
  void Run(const std::string& group, TtiObject* obj);
  // The log lines of the severity since the test began.
  std::vector<std::string> LogLines(TtiLogSeverity severity) const;

  TFakeRESTConnection connection;
  std::vector<std::pair<TtiLogSeverity, std::string>> log;
  TtiLogSink* sink = nullptr;
  TtiLogLevel savedLevel = llMedium;
};

}  // namespace notilo::testing
