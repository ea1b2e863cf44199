#pragma once
// A test suite that shares one stand-in and logs on to it for every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/commwebsite.h"
#include "server/ovixwebclient.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo::testing {

// A test suite sharing one stand-in: each test gets a configuration that logs
// on to it, the REST visitors' connection, and `client` to look at the
// service's records directly.
class TStandInSessionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // "METHOD resource[/id]" of every REST request since the requests were
  // cleared, with its body after a blank when asked for.
  std::vector<std::string> RESTRequests(bool withBodies = false);
  // A new gradebook on the service, made current here, its settings clean; its ID.
  int NewServerGradebook(const std::string& name);

  static std::unique_ptr<TStandIn> standIn;
  TTempDir config;
  TOvixWebClient client;
  TWebSiteComm comm;
  TWebSiteRESTConnection connection{comm};
};

}  // namespace notilo::testing
