#include "tests/integration/standin_session_fixture.h"

#include "core/mdlnotilo.h"
#include "server/availablenotilo.h"
#include "server/registervisitors.h"

namespace notilo::testing {

std::unique_ptr<TStandIn> TStandInSessionTest::standIn;

void TStandInSessionTest::SetUpTestSuite() {
  standIn = std::make_unique<TStandIn>();
  RegisterRESTVisitors();
}

void TStandInSessionTest::TearDownTestSuite() { standIn.reset(); }

void TStandInSessionTest::SetUp() {
  // Faults left by an earlier test are cleared before any logon, so they cannot hit this test's
  // connect.
  GRemoteMode = true;
  SetGEnvironment(StandInEnvironment(*standIn, config.Path()));
  standIn->SetFaults("");
  client.SetURL(standIn->WebSite());
  client.TimeoutMs = 10000;
  ASSERT_TRUE(client.Authenticate("docent", "geheim"));
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  SetRESTConnection(&connection);
}

void TStandInSessionTest::TearDown() {
  standIn->SetFaults("");
  SetRESTConnection(nullptr);
  // Globals are reset so the next test's SetUp starts from none.
  SetGNotilo(nullptr);
  SetGEnvironment(nullptr);
}

int TStandInSessionTest::NewServerGradebook(const std::string& name) {
  auto notilo = std::make_unique<TNotilo>();
  notilo->SetName(name);
  // The gradebook is posted first; its returned ID then goes to both the gradebook and its
  // settings, which are marked clean.
  const int id = PostNotilo(connection, *notilo);
  notilo->OID().SetAsInt64(id);
  notilo->Configuratie()->OID().SetAsInt64(id);
  notilo->Configuratie()->SetObjectState(posClean);
  SetGNotilo(std::move(notilo));
  return id;
}

std::vector<std::string> TStandInSessionTest::RESTRequests(bool withBodies) {
  std::vector<std::string> calls;
  for (const auto& r : standIn->Requests()) {
    const std::string path = r["path"];
    // Requests without "/REST/", such as the RPC logon, are skipped;
    // "/bin/server.fcgi/REST/notilo/12/" becomes "notilo/12" after skipping the six characters of
    // "/REST/" and dropping the trailing slash.
    const size_t rest = path.find("/REST/");
    if (rest == std::string::npos) continue;
    std::string target = path.substr(rest + 6);
    if (!target.empty() && target.back() == '/') target.pop_back();
    calls.push_back(r["method"].get<std::string>() + " " + target);
    if (withBodies) calls.back().append(" ").append(r["body"].get<std::string>());
  }
  return calls;
}

}  // namespace notilo::testing
