// The web client against a real stand-in over loopback.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

#include "server/ovixwebclient.h"
#include "tests/integration/rawserver_fixture.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::ReadFileText;
using testing::ReadRawRequest;
using testing::SendAll;
using testing::TForwardProxy;
using testing::TRawRequest;
using testing::TRawServer;
using testing::TScopedEnvironment;
using testing::ClosedPort;
using testing::TStandIn;
using testing::TTLSServer;
using testing::TTempDir;

std::string Failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no failure";
}

class WebClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { standIn = std::make_unique<TStandIn>(); }
  static void TearDownTestSuite() { standIn.reset(); }

  void SetUp() override {
    standIn->SetFaults("");
    standIn->ClearRequests();
    client.SetURL(standIn->WebSite());
    client.TimeoutMs = 10000;
  }

  void Logon() { ASSERT_TRUE(client.Authenticate("docent", "geheim")); }

  static std::unique_ptr<TStandIn> standIn;
  TOvixWebClient client;
};

std::unique_ptr<TStandIn> WebClientTest::standIn;

TEST_F(WebClientTest, ApiDescriptionLoads) {
  ASSERT_TRUE(client.LoadAPI());
  ASSERT_EQ(client.API().Count(), 3);
  EXPECT_EQ(client.API().Items(0).Action, "NotiloAPI");
  EXPECT_EQ(client.RouterURL(), "/bin/server.fcgi/RPC/ROUTER/");
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["query"], "extended=y&skipconfig=1");
}

TEST_F(WebClientTest, ApiDescriptionFailuresGiveFalse) {
  const char* faults[] = {"500@1", "status@1:201", "body@1:<html><body>Fout</body></html>", "body@1:[1,2]",
                          R"(body@1:x = {"actions": {}})", R"(body@1:{"url": "u"})",
                          R"(body@1:{"url": "u", "actions": {"A": 1}})", "drop@1"};
  for (const char* fault : faults) {
    standIn->SetFaults(fault);
    TOvixWebClient fresh;
    fresh.SetURL(standIn->WebSite());
    EXPECT_FALSE(fresh.LoadAPI()) << fault;
    EXPECT_EQ(fresh.API().Count(), 0) << fault;
  }
  standIn->SetFaults(R"(body@1:{"url": "u", "actions": {}})");
  EXPECT_TRUE(client.LoadAPI());
}

TEST_F(WebClientTest, PlainRequestRetriesOnlyAsConfigured) {
  standIn->SetFaults("500@1;500@2");
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_EQ(standIn->Stats()["requests"], 1);
  // No retries at all still sends the request once.
  standIn->ClearRequests();
  standIn->SetFaults("500@1;500@2");
  client.RetryCount = 0;
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_EQ(standIn->Stats()["requests"], 1);

  // A connection closed without a reply counts as a 500 too.
  standIn->SetFaults("drop@1;500@2");
  standIn->ClearRequests();
  client.RetryCount = 3;
  EXPECT_EQ(client.RPCCall("OvixUserAPI", "Authenticate", TJSON::array({"docent", "geheim", TJSON::object()}))
                .contains("UserData"),
            true);
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["body"], requests[2]["body"]);
  EXPECT_EQ(requests[1]["body"], requests[2]["body"]);
}

TEST_F(WebClientTest, RpcEnvelopeCountsTransactions) {
  client.RPCCall("OvixUserAPI", "Authenticate", TJSON::array({"docent", "geheim"}));
  EXPECT_THROW(client.RPCCall("NotiloAPI", "Onbekend", TJSON::array()), EOvixWebClient);
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["body"],
            R"({"action":"OvixUserAPI","method":"Authenticate","data":["docent","geheim"],"type":"rpc","tid":1})");
  EXPECT_EQ(nlohmann::json::parse(requests[1]["body"].get<std::string>())["tid"], 2);
  EXPECT_EQ(client.TID(), 2);
}

TEST_F(WebClientTest, RpcRepliesOfEveryShape) {
  const std::string router = standIn->ServerRoot() + "/RPC/ROUTER/";
  struct Case {
    std::string fault;
    std::string outcome;
  } cases[] = {
      {R"(body@1:{"result": 5})", "5"},
      {R"(body@1:{"error": null, "result": null})", "null"},
      {R"(body@1:{"error": {"message": "Boem"}})", "Server responded with error: Boem"},
      {R"(body@1:{"error": {}})", "Invalid JSON RPC error : {}"},
      {R"(body@1:{"x": 1})", R"(JSON response contains no result :{"x":1})"},
      {"body@1:[1]", "Invalid JSON RPC Response: [1]"},
      {"status@1:201", "Request to website \"" + router + "\" failed."},
      {"500@1", "Request to website \"" + router + "\" failed."},
      {"delay@1:100;drop@1", "Request to website \"" + router + "\" failed."},
  };
  for (const Case& c : cases) {
    standIn->SetFaults(c.fault);
    // A fresh connection each time: libcurl itself sends a request again once
    // when a reused connection closes before any reply byte.
    TOvixWebClient fresh;
    fresh.SetURL(standIn->WebSite());
    std::string outcome;
    try {
      outcome = JSONText(fresh.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array()));
    } catch (const EOvixWebClient& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.fault;
  }
  // Not JSON at all: the reader's failure, as a web-client error.
  standIn->SetFaults("body@1:<html><body>Interne fout</body></html>");
  EXPECT_THROW(client.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array()), EOvixWebClient);
}

TEST_F(WebClientTest, LogonAcceptedStoresUserAndCookie) {
  Logon();
  EXPECT_EQ(client.UserID, 17);
  EXPECT_EQ(client.DisplayName, "Marie Wouters");
  EXPECT_EQ(client.SessionTimeOut, 30);
  EXPECT_EQ(client.UserName, "docent");
  EXPECT_EQ(client.Password, "geheim");
  EXPECT_FALSE(client.SessionCookie.empty());
  EXPECT_GT(client.LastLogin, 0);
  EXPECT_NE(standIn->Requests()[0]["body"].get<std::string>().find(
                R"({"skipMenu":true,"skipRights":true,"skipSessonConfig":true})"),
            std::string::npos);
}

TEST_F(WebClientTest, ExternalLogonWithOffice365) {
  EXPECT_TRUE(client.ExternalAuthenticate("office365", "Marie.Wouters@zonnebloem.example", "geheim"));
  EXPECT_EQ(client.UserID, 17);
  EXPECT_EQ(client.UserName, "Marie.Wouters@zonnebloem.example");
  const auto body = nlohmann::json::parse(standIn->Requests()[0]["body"].get<std::string>());
  EXPECT_EQ(body["method"], "ExternalAuthenticate");
  EXPECT_EQ(body["data"][0], "office365");
}

TEST_F(WebClientTest, LogonRefusedOrMalformed) {
  EXPECT_FALSE(client.Authenticate("docent", "fout"));
  EXPECT_EQ(client.UserID, -1);
  EXPECT_EQ(client.SessionTimeOut, -1);
  EXPECT_TRUE(client.UserName.empty());
  EXPECT_TRUE(client.SessionCookie.empty());

  // Only the lower-case word marks a refusal; anything else is a failure.
  standIn->SetFaults(R"(body@1:{"error": {"message": "Ongeldig"}})");
  EXPECT_EQ(Failure([&] { client.Authenticate("docent", "geheim"); }), "Server responded with error: Ongeldig");

  standIn->SetFaults(R"(body@1:{"result": {"SessionConfig": {"SessionTimeOut": 5}}})");
  EXPECT_FALSE(client.Authenticate("docent", "geheim"));
  EXPECT_EQ(client.SessionTimeOut, 5);

  standIn->SetFaults(R"(body@1:{"result": {"UserData": {"userid": "17", "name": "X", "lastlogin": ""}}})");
  EXPECT_THROW(client.Authenticate("docent", "geheim"), EOvixWebClient);
  EXPECT_TRUE(client.UserName.empty());

  standIn->SetFaults(R"(body@1:{"result": {"UserData": {"userid": 4, "name": "X", "lastlogin": "gisteren"}}})");
  const TDateTime before = Now();
  EXPECT_TRUE(client.Authenticate("docent", "geheim"));
  EXPECT_EQ(client.SessionTimeOut, -1);
  EXPECT_GE(client.LastLogin, before);
}

TEST_F(WebClientTest, CookieIsSentBackAndKeptWhenNotReplaced) {
  Logon();
  const std::string cookie = client.SessionCookie;
  ASSERT_TRUE(client.LoadAPI());
  client.RESTGetList("notilo", "", "Limit=0");
  EXPECT_EQ(client.SessionCookie, cookie);
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["cookie"], "");
  EXPECT_EQ(requests[1]["cookie"], "FPWebSession=" + cookie);
  EXPECT_EQ(requests[2]["cookie"], "FPWebSession=" + cookie);

  // A plain reply other than 200 stores nothing.
  standIn->SetFaults("status@1:201");
  EXPECT_THROW(client.Authenticate("docent", "geheim"), EOvixWebClient);
  EXPECT_EQ(client.SessionCookie, cookie);
}

TEST_F(WebClientTest, BasicAuthenticationOnlyAfterLogon) {
  EXPECT_EQ(Failure([&] { client.RESTGetList("notilo", "", "Limit=0"); }),
            "Request failed with code 401, message: Unauthorized, content:\r\n "
            R"({"message":"Niet aangemeld: gebruikersnaam en wachtwoord ontbreken","success":false})");
  EXPECT_FALSE(client.Authenticate("docent", "fout"));
  EXPECT_THROW(client.RESTGetList("notilo", "", "Limit=0"), EOvixWebClient);
  Logon();
  EXPECT_NO_THROW(client.RESTGetList("notilo", "", "Limit=0"));
  // A later refused logon keeps the credentials of the last one that succeeded.
  EXPECT_FALSE(client.Authenticate("leerling", "fout"));
  EXPECT_EQ(client.UserName, "docent");
  EXPECT_EQ(client.Password, "geheim");
  EXPECT_NO_THROW(client.RESTGetList("notilo", "", "Limit=0"));
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0]["authorization"], "");
  EXPECT_EQ(requests[2]["authorization"], "");
  EXPECT_EQ(requests[4]["authorization"], "Basic ZG9jZW50OmdlaGVpbQ==");
  EXPECT_EQ(requests[6]["authorization"], "Basic ZG9jZW50OmdlaGVpbQ==");
}

TEST_F(WebClientTest, EveryVerbCarriesJsonContentTypeAndIsSentOnce) {
  Logon();
  const TJSON created = client.RESTPost("notilo", TJSON{{"Naam", "Wiskunde 3A"}, {"Schooljaar", 2026}});
  const int64_t id = created["ID"].get<int64_t>();
  EXPECT_GT(id, 0);
  EXPECT_EQ(created["Naam"], "Wiskunde 3A");
  const TJSON list = client.RESTGetList("notilo", "", "Schooljaar=2026&Limit=0");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["ID"], id);
  EXPECT_EQ(client.RESTPutID("notilo", TJSON{{"Naam", "Wiskunde 3B"}}, id)["Naam"], "Wiskunde 3B");
  // Nothing changed: 304, and the sent record counts as stored.
  EXPECT_EQ(client.RESTPutID("notilo", TJSON{{"Naam", "Wiskunde 3B"}, {"x", 1}}, id)["x"], 1);
  EXPECT_EQ(client.RESTPutID("notilo", TJSON{{"x", 1}}, id), (TJSON{{"x", 1}}));
  EXPECT_FALSE(client.RESTDelete("notilo", std::to_string(id)).has_value());
  EXPECT_TRUE(client.RESTGetList("notilo", "", "Limit=0").empty());

  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 8u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["contentType"], "application/json") << requests[i]["method"];
    EXPECT_EQ(requests[i]["authorization"], "Basic ZG9jZW50OmdlaGVpbQ==");
  }
  EXPECT_EQ(requests[1]["method"], "POST");
  EXPECT_EQ(requests[1]["path"], "/bin/server.fcgi/REST/notilo/");
  EXPECT_EQ(requests[3]["method"], "PUT");
  EXPECT_EQ(requests[3]["path"], "/bin/server.fcgi/REST/notilo/" + std::to_string(id));
  EXPECT_EQ(requests[6]["method"], "DELETE");
}

TEST_F(WebClientTest, RestStatusesAndReplyShapes) {
  Logon();
  const TJSON record{{"Naam", "X"}};
  struct Case {
    const char* fault;
    std::function<std::string(TOvixWebClient&)> call;
    std::string outcome;
  };
  const auto post = [&](TOvixWebClient& c) { return JSONText(c.RESTPost("notilo", record)); };
  const auto put = [&](TOvixWebClient& c) { return JSONText(c.RESTPut("notilo", "1", record)); };
  const auto update = [&](TOvixWebClient& c) {
    c.RESTUpdate("notilo", record, 1);
    return std::string("checked");
  };
  const auto del = [&](TOvixWebClient& c) {
    const auto reply = c.RESTDelete("notilo", "1");
    return reply ? JSONText(*reply) : std::string("none");
  };
  const auto list = [&](TOvixWebClient& c) { return JSONText(c.RESTGetList("notilo", "", "Limit=0")); };
  const auto get = [&](TOvixWebClient& c) {
    const auto reply = c.RESTGetJSON("notilo", "", "Limit=0");
    return reply ? JSONText(*reply) : std::string("none");
  };
  const Case cases[] = {
      {R"(status@1:200:{"success": false, "message": "Naam bestaat al"})", post,
       "REST Call failed with code 200 (expected: 201):\r\nNaam bestaat al"},
      {"status@1:200:niet json", post, "REST Call failed with code 200 (expected: 201):\r\nniet json"},
      {"status@1:400:slecht", post, "Request failed with code 400, message: Bad Request, content:\r\n slecht"},
      {R"(status@1:201:{"data": [{"ID": 1}, {"ID": 2}]})", post,
       R"(No valid REST response (wrong data count): {"data":[{"ID":1},{"ID":2}]})"},
      {R"(status@1:201:{"data": [3]})", post, R"(No valid REST response (not an object in data): {"data":[3]})"},
      {R"(status@1:201:{"data": 3})", post, R"(Not a valid REST response  (no data): {"data":3})"},
      {"status@1:201:[]", post, "Not a valid REST response : []"},
      {"status@1:201", post, R"(Not a valid REST response  (no data): {"message":"Gesimuleerde fout 201","success":false})"},
      {"status@1:500:<html><body>Interne fout</body></html>", put,
       "Request failed with code 500, message: Internal Server Error, content:\r\n "
       "<html><body>Interne fout</body></html>"},
      {"status@1:202:bezig", put, "REST Call failed with code 202 (expected: 200,304):\r\nbezig"},
      {"status@1:304", put, R"({"Naam":"X"})"},
      {R"(status@1:200:{"data": [{"ID": 1, "Naam": "X"}]})", put, R"({"ID":1,"Naam":"X"})"},
      // An update whose reply is not kept is checked alike.
      {R"(status@1:200:{"success": true, "data": [{"ID": 1, "Naam": {"X": [1, [2]]}}], "rows": [[]]})", update,
       "checked"},
      {"status@1:304", update, "checked"},
      {"status@1:202:bezig", update, "REST Call failed with code 202 (expected: 200,304):\r\nbezig"},
      {"status@1:200:", update, "Not a valid REST response : <nil>"},
      {"status@1:200:[]", update, "Not a valid REST response : []"},
      {R"(status@1:200:{"data": 3})", update, R"(Not a valid REST response  (no data): {"data":3})"},
      {R"(status@1:200:{"data": {"ID": 1}})", update, R"(Not a valid REST response  (no data): {"data":{"ID":1}})"},
      {R"(status@1:200:{"data": []})", update, R"(No valid REST response (wrong data count): {"data":[]})"},
      {R"(status@1:200:{"data": [{"ID": 1}, {"ID": 2}]})", update,
       R"(No valid REST response (wrong data count): {"data":[{"ID":1},{"ID":2}]})"},
      {R"(status@1:200:{"data": [[{"ID": 1}]]})", update,
       R"(No valid REST response (not an object in data): {"data":[[{"ID":1}]]})"},
      {R"(status@1:200:{"data": [{"ID": 1}]} x)", update,
       "[json.exception.parse_error.101] parse error at line 1, column 23: syntax error while parsing value - "
       "invalid literal; last read: '1}]} x'; expected end of input"},
      {"status@1:204", del, "none"},
      {R"(status@1:200:{"data": []})", del, R"({"data":[]})"},
      {"status@1:201", del, "REST Call failed with code 201 (expected: 200,204):\r\nGesimuleerde fout 201"},
      {"status@1:204", list, "Not found : notilo"},
      {"status@1:404", list, R"(Request failed with code 404, message: Not Found, content:)"
                             "\r\n "
                             R"({"message":"Gesimuleerde fout 404","success":false})"},
      {"body@1:[1]", list, "Not a response object : [1]"},
      {R"(body@1:{"rows": []})", list, R"(Not a valid response object (no data element) : {"rows":[]})"},
      {R"(body@1:{"data": {"ID": 1}})", list, R"(Not a valid response object (data element is not array): {"data":{"ID":1}})"},
      {"status@1:200:", list, "Not a response object : "},
      {"status@1:200:", get, "none"},
  };
  for (const Case& c : cases) {
    standIn->SetFaults(c.fault);
    std::string outcome;
    try {
      outcome = c.call(client);
    } catch (const EOvixWebClient& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.fault;
  }
  // A reply nested without end is refused, not followed to the end of the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& fault : {"body@1:" + deep, "status@1:201:" + deep}) {
    standIn->SetFaults(fault);
    EXPECT_THROW(client.RESTGetList("notilo", "", "Limit=0"), EOvixWebClient);
    standIn->SetFaults(fault);
    EXPECT_THROW(client.RESTPost("notilo", record), EOvixWebClient);
  }
  // A page that is no JSON fails with the reader's text, never a crash.
  standIn->SetFaults("body@1:<html><body>Onderhoud</body></html>");
  EXPECT_THROW(client.RESTGetList("notilo", "", "Limit=0"), EOvixWebClient);
  standIn->SetFaults(R"(status@1:200:{"success": false, "message": "Naam bestaat al"})");
  EXPECT_THROW(client.RESTPost("notilo", record), EOvixWebClient);

  // The readers' rows, read straight from the reply, give what the list gives and fail as it fails.
  const auto rows = [&](TOvixWebClient& c) {
    const TJSONRows read = c.RESTGetRows("notilo", "", "Limit=0");
    TJSON list = TJSON::array();
    for (size_t i = 0; i < read.Count(); ++i) list.push_back(read[i].AsJSON());
    return JSONText(list);
  };
  const auto outcome = [&](const std::string& fault, const std::function<std::string(TOvixWebClient&)>& call) {
    standIn->SetFaults(fault);
    try {
      return call(client);
    } catch (const EOvixWebClient& e) {
      return std::string("failed: ") + e.what();
    }
  };
  for (const std::string fault : {"status@1:204", "status@1:404", "body@1:[1]", R"(body@1:{"rows": []})",
                                  R"(body@1:{"data": {"ID": 1}})", "status@1:200:", "body@1:<html></html>",
                                  R"(body@1:{"data": [{"ID": 1, "Naam": "X\u00e9", "Cijfer": 7.5}, {}]})",
                                  R"(body@1:{"data": [{"ID": 1}, 2]})", R"(body@1:{"data": [{"ID": 1, "ID": 2}]})"})
    EXPECT_EQ(outcome(fault, rows), outcome(fault, list)) << fault;
}

TEST_F(WebClientTest, RestIsNeverRepeated) {
  Logon();
  client.RetryCount = 5;
  standIn->SetFaults("500@1;500@2");
  standIn->ClearRequests();
  EXPECT_THROW(client.RESTGetList("notilo", "", "Limit=0"), EOvixWebClient);
  EXPECT_EQ(standIn->Stats()["requests"], 1);

  standIn->SetFaults("drop@1");
  standIn->ClearRequests();
  TOvixWebClient fresh;
  fresh.SetURL(standIn->WebSite());
  fresh.RetryCount = 5;
  const std::string dropped = Failure([&] { fresh.RESTPost("notilo", TJSON{{"Naam", "X"}}); });
  EXPECT_EQ(standIn->Stats()["requests"], 1);
  EXPECT_EQ(dropped.rfind("REST Call failed with code -1 (expected: 201):\r\n", 0), 0u) << dropped;
  EXPECT_GT(dropped.size(), std::string("REST Call failed with code -1 (expected: 201):\r\n").size());
}

// libcurl sends a request again, on a fresh connection, when a kept-alive one
// closes without a byte of reply. The server may have applied it already: a
// POST must then fail rather than arrive twice; PUT and DELETE may go again.
TEST_F(WebClientTest, AReplyLostOnAKeptAliveConnectionNeverSendsAPostTwice) {
  Logon();
  const auto named = [&](const std::string& naam) {
    int count = 0;
    for (const TJSON& row : client.RESTGetList("notilo", "", "Limit=0")) count += row.value("Naam", "") == naam;
    return count;
  };
  const auto methods = [&] {
    std::vector<std::string> sent;
    for (const auto& r : standIn->Requests()) sent.push_back(r["method"]);
    return sent;
  };
  // Every request below rides the connection the logon opened.
  standIn->ClearRequests();
  standIn->SetFaults("applied-drop@1");
  const std::string lost = Failure([&] { client.RESTPost("notilo", TJSON{{"Naam", "Eenmaal"}}); });
  EXPECT_EQ(standIn->Stats()["connections"], 1) << "the POST went over the kept-alive connection";
  EXPECT_EQ(methods(), std::vector<std::string>{"POST"});
  EXPECT_NE(lost.find("it was not sent again"), std::string::npos) << lost;
  EXPECT_EQ(named("Eenmaal"), 1);

  // The RPC router's POST alike, with its own retry switched off.
  standIn->ClearRequests();
  standIn->SetFaults("applied-drop@1");
  client.RetryCount = 1;
  EXPECT_THROW(client.RPCCall("OvixUserAPI", "Authenticate", TJSON::array({"docent", "geheim", TJSON::object()})),
               EOvixWebClient);
  EXPECT_EQ(methods(), std::vector<std::string>{"POST"});

  // A PUT is sent again on a fresh connection and succeeds.
  const int64_t id = client.RESTPost("notilo", TJSON{{"Naam", "Tweemaal"}})["ID"].get<int64_t>();
  standIn->ClearRequests();
  standIn->SetFaults("applied-drop@1");
  client.RESTPutID("notilo", TJSON{{"Naam", "Gewijzigd"}}, id);
  EXPECT_EQ(methods(), (std::vector<std::string>{"PUT", "PUT"}));
  EXPECT_EQ(named("Gewijzigd"), 1);
}

// A service closes connections that stood idle. The next request of each kind,
// a POST too, then goes on a fresh connection and arrives once.
TEST_F(WebClientTest, AConnectionTheServiceClosedWhileIdleIsMadeAnew) {
  Logon();
  const int64_t id = client.RESTPost("notilo", TJSON{{"Naam", "Vooraf"}})["ID"].get<int64_t>();
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"POST", [&] { client.RESTPost("notilo", TJSON{{"Naam", "Na een pauze"}}); }},
      {"PUT", [&] { client.RESTPutID("notilo", TJSON{{"Naam", "Gewijzigd"}}, id); }},
      {"GET", [&] { client.RESTGetList("notilo", "", "Limit=0"); }},
      {"DELETE", [&] { client.RESTDelete("notilo", std::to_string(id)); }},
  };
  for (const auto& [method, call] : calls) {
    SCOPED_TRACE(method);
    standIn->Disconnect();
    standIn->ClearRequests();
    EXPECT_EQ(Failure(call), "no failure");
    const auto requests = standIn->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], method);
  }
}

// A service that sends nothing for longer than the client waits for progress.
TEST_F(WebClientTest, AStalledReplyEndsTheRequestWithAMessage) {
  Logon();
  client.TimeoutMs = 1000;
  standIn->SetFaults("delay@1:8000");
  const auto start = std::chrono::steady_clock::now();
  const std::string message = Failure([&] { client.RESTGetList("notilo", "", "Limit=0"); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(message.rfind("Not found : notilo\r\n", 0), 0u) << message;
  EXPECT_NE(message.find("too slow"), std::string::npos) << message;
  standIn->SetFaults("delay@1:8000");
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_EQ(client.LastFailure().Cause, "De website antwoordt niet: de verbinding staat stil.");
}

TEST(WebClientConnection, RefusedConnectionGivesAMessage) {
  TOvixWebClient client;
  client.SetURL("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  client.ConnectTimeoutMs = 2000;
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_FALSE(client.LastTransportError().empty());
  const std::string message = Failure([&] { client.RESTPut("notilo", "3", TJSON{{"a", 1}}); });
  EXPECT_EQ(message, "REST Call failed with code -1 (expected: 200,304):\r\n" + client.LastTransportError());
  // A read nothing answered says so, for the boxes that tell it as no connection.
  try {
    client.RESTGetList("notilo", "", "Limit=0");
    ADD_FAILURE() << "no failure";
  } catch (const EOvixWebClient& e) {
    EXPECT_EQ(e.Status(), kNoReply);
  }
}

TEST(WebClientConnection, UntrustedCertificateIsRefused) {
  TTLSServer server;
  if (!server.Start()) GTEST_SKIP() << "no openssl program to make a certificate";
  TOvixWebClient client;
  client.SetURL(server.URL(""));
  client.ConnectTimeoutMs = 2000;
  client.TimeoutMs = 5000;
  const std::string message = Failure([&] { client.RESTGetList("notilo", "", "Limit=0"); });
  EXPECT_EQ(message.rfind("Not found : notilo\r\n", 0), 0u) << message;
  EXPECT_NE(message.find("certificate"), std::string::npos) << message;
}

// Under TLS the connection may hold read bytes of its own and records that
// carry none (session tickets): every byte of a long reply still arrives. The
// requests are HTTP/1.1, also where the service would rather speak HTTP/2.
TEST(WebClientConnection, AReplyOverTLSArrivesWhole) {
  TTLSServer server;
  if (!server.Start()) GTEST_SKIP() << "no openssl program to make a certificate";
  std::string content;
  for (int i = 0; content.size() < 300000; ++i) content += "regel " + std::to_string(i) + "\n";
  {
    std::ofstream file(server.Dir().File("punten.txt"), std::ios::binary);
    file << content;
  }
  TOvixWebClient client;
  client.CertificateAuthorities = server.Certificate();
  client.ConnectTimeoutMs = 2000;
  client.TimeoutMs = 10000;
  // The server closes each connection after its reply: the second request makes a new one.
  for (int i = 0; i < 2; ++i) {
    THTTPRequest request;
    request.URL = server.URL("punten.txt");
    const THTTPReply reply = client.Perform(request);
    ASSERT_TRUE(reply.Completed) << reply.Error;
    EXPECT_EQ(reply.Status, 200);
    EXPECT_TRUE(reply.Body == content) << reply.Body.size() << " bytes of " << content.size();
  }
}

TEST_F(WebClientTest, OneConnectionServesManyRequests) {
  Logon();
  for (int i = 0; i < 5; ++i) client.RESTGetList("Leerling", "", "Klas=301&Limit=0");
  EXPECT_EQ(standIn->Stats()["requests"], 6);
  EXPECT_EQ(standIn->Stats()["connections"], 1);

  standIn->ClearRequests();
  client.KeepAlive = false;
  for (int i = 0; i < 3; ++i) client.RESTGetList("Leerling", "", "Klas=301&Limit=0");
  EXPECT_EQ(standIn->Stats()["connections"], 3);
}

TEST_F(WebClientTest, ListFiltersAndLimit) {
  Logon();
  EXPECT_EQ(client.RESTGetList("Leerling", "", "Klas=301&Limit=0").size(), 6u);
  EXPECT_EQ(client.RESTGetList("Leerling", "", "Klas=301&Limit=2").size(), 2u);
  EXPECT_EQ(client.RESTGetList("Leerling", "", "Naam=Claes&Limit=0")[0]["Voornaam"], "Noor");
  EXPECT_TRUE(client.RESTGetList("Leerling", "", "Naam=Niemand&Limit=0").empty());
}

TEST_F(WebClientTest, RequestLogOfPlainAndRestRequests) {
  TTempDir dir;
  TRequestLog log(dir.File("dump.txt"));
  client.RequestLog = &log;
  ASSERT_TRUE(client.LoadAPI());
  const std::string afterApi = ReadFileText(dir.File("dump.txt"));
  const std::string address = standIn->ServerRoot() + "/RPC/API/?extended=y&skipconfig=1";
  const size_t start = afterApi.find("\r\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(afterApi.substr(0, start), std::string(71, '-'));
  const std::string rest = afterApi.substr(start + 2);
  EXPECT_EQ(rest.rfind("Start request : ", 0), 0u);
  const size_t afterStart = rest.find("\r\n") + 2;
  EXPECT_EQ(rest.substr(16, 11)[4], '-');
  EXPECT_EQ(rest.substr(26, 1), "T");
  const std::string tail = rest.substr(afterStart);
  EXPECT_EQ(tail.rfind("Preparing URL: " + address + "\r\nRequest result: (200) : OK\r\nResponse data : \r\nOvixAPI = ", 0),
            0u)
      << tail;
  EXPECT_EQ(tail.substr(tail.size() - 3), "\n\r\n") << "body, then an empty line";

  Logon();
  client.RESTPost("notilo", TJSON{{"Naam", "Log"}});
  const std::string all = ReadFileText(dir.File("dump.txt"));
  EXPECT_EQ(all.find("geheim"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("data":["docent","*****",{)"), std::string::npos);
  EXPECT_NE(all.find("Result cookie FPWebSession : " + client.SessionCookie + "\r\n"), std::string::npos);
  EXPECT_NE(all.find("Sending session cookie FPWebSession: " + client.SessionCookie + "\r\n"), std::string::npos);
  EXPECT_NE(all.find("JSON Request Sending:\r\n{\"Naam\":\"Log\"}\r\n"
                     "Authorization set to docent : *****\r\nRequest result (201): Created\r\nResponse data :\r\n"),
            std::string::npos)
      << all;
}

// Each text in turn, each after the one before; the first that is not found, or "".
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t pos = 0;
  for (const std::string& part : parts) {
    pos = text.find(part, pos);
    if (pos == std::string::npos) return part;
    pos += part.size();
  }
  return "";
}

TEST_F(WebClientTest, RequestLogLinesOfEachKindInOrder) {
  Logon();
  const TJSON created = client.RESTPost("notilo", TJSON{{"Naam", "Volgorde"}});
  const std::string id = std::to_string(created["ID"].get<int64_t>());
  const std::string oldCookie = client.SessionCookie;
  TTempDir dir;
  TRequestLog log(dir.File("dump.txt"));
  client.RequestLog = &log;

  // A plain request while a cookie is held: a second logon.
  Logon();
  const std::string plain = ReadFileText(dir.File("dump.txt"));
  const std::string sent = JSONText(TJSON{{"action", "OvixUserAPI"},
                                          {"method", "Authenticate"},
                                          {"data", TJSON::array({"docent", "*****",
                                                                 TJSON{{"skipMenu", true},
                                                                       {"skipRights", true},
                                                                       {"skipSessonConfig", true}}})},
                                          {"type", "rpc"},
                                          {"tid", client.TID()}});
  EXPECT_EQ(MissingInOrder(plain, {std::string(71, '-') + "\r\nStart request : ",
                                   "\r\nPreparing URL: " + standIn->ServerRoot() + "/RPC/ROUTER/\r\n"
                                   "Sending session cookie FPWebSession: " + oldCookie + "\r\n"
                                   "Sending request data:\r\n" + sent + "\r\n"
                                   "Request result: (200) : OK\r\nResponse data : \r\n{",
                                   "}\r\nResult cookie FPWebSession : " + client.SessionCookie + "\r\n"}),
            "")
      << plain;
  EXPECT_EQ(plain.substr(plain.size() - 2), "\r\n");
  EXPECT_EQ(plain.find("Result cookie"), plain.rfind("Result cookie"));

  // REST: an update with a body and a reply, then a delete answered without one.
  client.RESTPutID("notilo", TJSON{{"Naam", "Orde"}}, created["ID"].get<int64_t>());
  client.RESTDelete("notilo", id);
  const std::string rest = ReadFileText(dir.File("dump.txt")).substr(plain.size());
  const std::string head = "\r\nPreparing URL: " + standIn->ServerRoot() + "/REST/notilo/" + id + "\r\n"
                           "Sending session cookie FPWebSession: " + client.SessionCookie + "\r\n";
  EXPECT_EQ(MissingInOrder(rest, {std::string(71, '-') + "\r\nStart request : ",
                                  head + "JSON Request Sending:\r\n{\"Naam\":\"Orde\"}\r\n"
                                         "Authorization set to docent : *****\r\n"
                                         "Request result (200): OK\r\nResponse data :\r\n{",
                                  "}\r\n" + std::string(71, '-') + "\r\nStart request : ",
                                  head + "Authorization set to docent : *****\r\nRequest result (204): No Content\r\n"}),
            "")
      << rest;
  const std::string last = "(204): No Content\r\n";
  EXPECT_EQ(rest.substr(rest.size() - last.size()), last) << "no response data after an empty reply";
}

TEST_F(WebClientTest, RequestLogOfExchangesThatDidNotComplete) {
  TTempDir dir;
  TRequestLog log(dir.File("dump.txt"));
  // A fresh connection: libcurl itself repeats a request once on a reused one that closes.
  TOvixWebClient fresh;
  fresh.SetURL(standIn->WebSite());
  fresh.RequestLog = &log;
  standIn->SetFaults("drop@1");
  EXPECT_FALSE(fresh.LoadAPI());
  const std::string plain = ReadFileText(dir.File("dump.txt"));
  EXPECT_NE(plain.find("/RPC/API/?extended=y&skipconfig=1\r\nRequest result: (500) : \r\nResponse data : \r\n\r\n"),
            std::string::npos)
      << plain;

  TOvixWebClient rest;
  rest.SetURL(standIn->WebSite());
  rest.RequestLog = &log;
  standIn->SetFaults("drop@1");
  EXPECT_THROW(rest.RESTDelete("notilo", "3"), EOvixWebClient);
  const std::string all = ReadFileText(dir.File("dump.txt"));
  const std::string tail = all.substr(plain.size());
  EXPECT_EQ(tail.substr(tail.find("Preparing URL: ")), "Preparing URL: " + standIn->ServerRoot() + "/REST/notilo/3\r\n")
      << tail;
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

// Only a proxy knows the name school.test: a request that reaches the service
// went through the proxy of the environment. Plain http goes as absolute-URI
// requests, also through a proxy that refuses CONNECT; https through a tunnel.
TEST_F(WebClientTest, RequestsGoThroughTheProxyOfTheEnvironment) {
  TTLSServer tls;
  const bool haveTLS = tls.Start();
  if (haveTLS) {
    std::ofstream file(tls.Dir().File("api.txt"), std::ios::binary);
    file << "beschrijving";
  }
  struct TCase {
    bool allowConnect;
    bool https;
    bool reached;
    const char* target;  // what the proxy's request lines name
  };
  const TCase cases[] = {
      {false, false, true, " http://school.test:"},
      {true, false, true, " http://school.test:"},
      {true, true, true, "CONNECT school.test:"},
      {false, true, false, "CONNECT school.test:"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.allowConnect ? "proxy with CONNECT, " : "proxy without CONNECT, ") +
                 (c.https ? "https" : "http"));
    if (c.https && !haveTLS) continue;
    TForwardProxy proxy(c.allowConnect);
    const std::string proxyURL = proxy.URL();
    TScopedEnvironment environment({{"http_proxy", proxyURL.c_str()}, {"https_proxy", proxyURL.c_str()},
                                    {"HTTPS_PROXY", nullptr}, {"ALL_PROXY", nullptr}, {"all_proxy", nullptr},
                                    {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
    TOvixWebClient viaProxy;
    viaProxy.ConnectTimeoutMs = 5000;
    viaProxy.TimeoutMs = 10000;
    if (c.https) {
      viaProxy.CertificateAuthorities = tls.Certificate();
      std::string body;
      EXPECT_EQ(viaProxy.HTTPRequest(tls.URL("api.txt", "school.test"), nullptr, body), c.reached);
      if (c.reached) {
        EXPECT_EQ(body, "beschrijving");
      }
    } else {
      viaProxy.SetURL("http://school.test:" + std::to_string(standIn->Port()) + "/");
      ASSERT_TRUE(viaProxy.Authenticate("docent", "geheim"));
      EXPECT_EQ(viaProxy.RESTGetList("Leerling", "", "Klas=301&Limit=0").size(), 6u);
      EXPECT_TRUE(viaProxy.RESTPost("notilo", TJSON{{"Naam", "Via de proxy"}}).contains("ID"));
    }
    const std::vector<std::string> lines = proxy.Lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_NE(line.find(c.target), std::string::npos) << line;
  }
}

// The environment's no_proxy names hosts reached directly; the program's own
// (this machine) are added to them, not put in their place.
TEST(WebClientConnection, NoProxyOfTheEnvironmentIsHonoured) {
  const TRawServer direct(
      [](int sock) {
        TRawRequest request;
        while (ReadRawRequest(sock, request)) SendAll(sock, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
      },
      "127.0.0.2");
  TForwardProxy proxy(true);
  const std::string proxyURL = proxy.URL();
  for (const char* variable : {"no_proxy", "NO_PROXY"}) {
    SCOPED_TRACE(variable);
    TScopedEnvironment environment({{"http_proxy", proxyURL.c_str()}, {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
    TScopedEnvironment noProxy({{variable, "example.org, 127.0.0.2"}});
    TOvixWebClient client;
    client.ConnectTimeoutMs = 2000;
    std::string body;
    EXPECT_TRUE(client.HTTPRequest("http://127.0.0.2:" + std::to_string(direct.Port()) + "/x", nullptr, body));
    EXPECT_EQ(body, "direct");
  }
  EXPECT_TRUE(proxy.Lines().empty());
}

// Credentials written in the service address go as libcurl sends them: basic
// authentication of every request until a logon gives the client its own.
TEST_F(WebClientTest, CredentialsInTheAddressAreSent) {
  client.SetURL("http://docent:geheim@127.0.0.1:" + std::to_string(standIn->Port()) + "/");
  ASSERT_TRUE(client.LoadAPI());
  EXPECT_NO_THROW(client.RESTGetList("notilo", "", "Limit=0"));
  const auto requests = standIn->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["authorization"], "Basic ZG9jZW50OmdlaGVpbQ==");
  EXPECT_EQ(requests[1]["authorization"], "Basic ZG9jZW50OmdlaGVpbQ==");
}

// A session cookie holding a control character is not taken: it would be
// written into the next request as it came.
TEST(WebClientConnection, ACookieWithAControlCharacterIsRefused) {
  struct TCase {
    std::string setCookie;
    std::string sentNext;
  };
  const TCase cases[] = {
      {"FPWebSession=nieuw; Path=/", "FPWebSession=nieuw"},
      {"FPWebSession=ab\rX-Extra: 1", "FPWebSession=oud"},
      {"FPWebSession=ab\x01" "cd", "FPWebSession=oud"},
      {"FPWebSession=ab\x7f", "FPWebSession=oud"},
      {"FPWebSession=a\tb", "FPWebSession=oud"},
      {"FPWeb\x02Session=x", "FPWebSession=oud"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.setCookie);
    std::mutex mutex;
    std::vector<std::string> cookies;
    const TRawServer server([&](int sock) {
      TRawRequest request;
      while (ReadRawRequest(sock, request)) {
        {
          std::lock_guard lock(mutex);
          cookies.push_back(request.Headers["cookie"]);
        }
        SendAll(sock, "HTTP/1.1 200 OK\r\nSet-Cookie: " + c.setCookie + "\r\nContent-Length: 2\r\n\r\nok");
      }
    });
    TOvixWebClient client;
    client.SessionCookie = "oud";
    std::string body;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    ASSERT_TRUE(client.HTTPRequest(url, nullptr, body));
    ASSERT_TRUE(client.HTTPRequest(url, nullptr, body));
    std::lock_guard lock(mutex);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[1], c.sentNext);
  }
}

}  // namespace
}  // namespace notilo
