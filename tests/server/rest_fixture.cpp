/*
 * Implements the in-memory REST connection and the test fixture that installs it. Each fake REST
 * method builds a call string and hands it to Count, which records it and may throw. It then
 * answers from rows or from nextID. SetUp registers the REST visitors once, switches to remote
 * mode, installs the fake connection and collects log events at full level. TearDown undoes this
 * and also drops the gradebook that NewNotilo set as current.
 */
#include "tests/server/rest_fixture.h"

#include "opf/tipersistence.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"

namespace notilo::testing {

int TFakeRESTConnection::Connect(TEnvironment* environment) {
  (void)environment;
  ++connects;
  // Only a successful connect (result 0) clears the expired flag, so LoginExpired answers false
  // afterwards. A failing connect leaves the flag as it was.
  if (connectResult == 0) loginExpired = false;
  return connectResult;
}

void TFakeRESTConnection::Count(std::string call) {
  calls.push_back(std::move(call));
  // The call is recorded before failAt is checked, so with failAt = 2 the second call throws but
  // still appears in calls. This check comes before the refused lookup, so it wins when both
  // match.
  if (failAt != 0 && static_cast<int>(calls.size()) == failAt) throw Exception("Server down");
  if (const auto it = refused.find(calls.back()); it != refused.end())
    throw EOvixWebClient("Request failed with code " + std::to_string(it->second), it->second);
}

TJSONData TFakeRESTConnection::RESTGetList(const std::string& resource, const std::string& id, const std::string& query) {
  Count("GET " + resource + id + "?" + query);
  // The specific key "resource?query" is tried first, then the bare resource. The id is part of
  // the recorded call but not of either lookup key.
  auto it = rows.find(resource + "?" + query);
  if (it == rows.end()) it = rows.find(resource);
  return it == rows.end() ? TJSONData::array() : it->second;
}

int64_t TFakeRESTConnection::RESTPost(const std::string& resource, const TJSONData& row) {
  Count("POST " + resource + " " + row.dump());
  // Each POST takes the next ID, starting at 1000, whatever the resource.
  return nextID++;
}

void TFakeRESTConnection::RESTPut(const std::string& resource, const TJSONData& row, int64_t id) {
  Count("PUT " + resource + "/" + std::to_string(id) + " " + row.dump());
}

void TFakeRESTConnection::RESTDelete(const std::string& resource, const std::string& id) {
  Count("DELETE " + resource + "/" + id);
}

void RestTest::SetUp() {
  // This static flag lives for the whole test process, so RegisterRESTVisitors runs only in the
  // first test's SetUp. TearDown never unregisters these visitors.
  static bool registered = false;
  if (!registered) {
    RegisterRESTVisitors();
    registered = true;
  }
  GRemoteMode = true;
  SetRESTConnection(&connection);
  savedLevel = GLog().LogLevel();
  GLog().SetLogLevel(llFull);
  sink = GLog().RegisterSink(std::make_unique<TtiLogToCallback>(
      [this](const TtiLogEvent& e) { log.emplace_back(e.Severity, e.Message); }));
}

void RestTest::TearDown() {
  // The sink is removed before the level is restored. The connection and the current gradebook are
  // reset to null so that no later test sees this test's fake.
  GLog().UnregisterSink(sink);
  GLog().SetLogLevel(savedLevel);
  SetRESTConnection(nullptr);
  SetGNotilo(nullptr);
}

TNotilo& RestTest::NewNotilo(int id) {
  auto notilo = std::make_unique<TNotilo>();
  notilo->OID().SetAsInt64(id);
  TNotilo& result = *notilo;
  SetGNotilo(std::move(notilo));
  return result;
}

void RestTest::Run(const std::string& group, TtiObject* obj) { GTIOPFManager().VisitorExecute(group, obj); }

std::vector<std::string> RestTest::LogLines(TtiLogSeverity severity) const {
  std::vector<std::string> lines;
  for (const auto& [s, text] : log)
    if (s == severity) lines.push_back(text);
  return lines;
}

}  // namespace notilo::testing
