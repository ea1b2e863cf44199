// The stand-in itself: what the program and the later tests rely on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/cp1252.h"
#include "server/ovixwebclient.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;
using testing::TStandInOptions;
using testing::TTempDir;

// A logged-on client of a stand-in.
struct TSession {
  explicit TSession(TStandIn& standIn) {
    client.SetURL(standIn.WebSite());
    if (!client.Authenticate("docent", "geheim")) throw std::runtime_error("logon refused");
  }
  // Posts raw bytes to the router with the session cookie.
  TJSON PostRouter(const std::string& body) {
    THTTPRequest request;
    request.Method = "POST";
    request.URL = client.ServerRoot() + "/RPC/ROUTER/";
    request.Body = body;
    request.Cookie = "FPWebSession=" + client.SessionCookie;
    const THTTPReply reply = client.Perform(request);
    EXPECT_EQ(reply.Status, 200);
    return TJSON::parse(reply.Body);
  }
  TOvixWebClient client;
};

TEST(SchoolServer, ReportPointsAcceptWindows1252Bodies) {
  TStandIn standIn;
  TSession session(standIn);
  const std::string utf8 =
      R"({"action":"NotiloAPI","method":"SetRapportPunten","type":"rpc","tid":1,"data":[)"
      R"({"PeriodeID":401,"VakonderdeelID":501,"LeerlingID":5001,"LoopbaanID":8001,"Punt":75.5,"Commentaar":"€ goed, één fout"},)"
      R"({"PeriodeID":401,"VakonderdeelID":501,"LeerlingID":5003,"LoopbaanID":8003,"Punt":-65,"Commentaar":""}]})";
  const TJSON reply = session.PostRouter(UTF8ToCP1252(utf8));
  EXPECT_EQ(reply["result"]["count"], 2) << reply.dump();
  const auto uploads = standIn.Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0]["Commentaar"], "€ goed, één fout");
  EXPECT_EQ(uploads[0]["Encoding"], "windows-1252");
  EXPECT_EQ(uploads[0]["CommentaarBytes"], "8020676f65642c20e9e96e20666f7574");
  EXPECT_EQ(uploads[1]["Punt"], -65);

  // A UTF-8 body is taken too, and marked so.
  session.PostRouter(utf8);
  EXPECT_EQ(standIn.Uploads()[2]["Encoding"], "utf-8");
}

TEST(SchoolServer, ReportPointsNeedASessionAndWellFormedRecords) {
  TStandIn standIn;
  TOvixWebClient anonymous;
  anonymous.SetURL(standIn.WebSite());
  try {
    anonymous.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array());
    FAIL() << "no failure";
  } catch (const EOvixWebClient& e) {
    EXPECT_STREQ(e.what(), "Server responded with error: Geen geldige sessie: eerst aanmelden");
  }
  TSession session(standIn);
  EXPECT_THROW(session.client.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array({TJSON{{"PeriodeID", "401"}}})),
               EOvixWebClient);
  EXPECT_TRUE(standIn.Uploads().empty());
}

TEST(SchoolServer, RestRecordsLiveAndRefusalsHaveTheServiceShape) {
  TStandIn standIn;
  TSession session(standIn);
  TOvixWebClient& client = session.client;
  const int64_t first = client.RESTPost("NotiloPunt", TJSON{{"Punt", 7.5}})["ID"];
  const int64_t second = client.RESTPost("NotiloPunt", TJSON{{"Punt", 8.5}, {"ID", 99}})["ID"];
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first + 1) << "a client cannot choose the ID";
  EXPECT_EQ(client.RESTGetList("NotiloPunt", std::to_string(second), "")[0]["Punt"], 8.5);
  EXPECT_EQ(client.RESTPut("NotiloPunt", std::to_string(first), TJSON{{"Punt", 9}})["Punt"], 9);
  EXPECT_FALSE(client.RESTDelete("NotiloPunt", std::to_string(first)).has_value());

  const std::pair<std::function<void()>, std::string> refusals[] = {
      {[&] { client.RESTGetList("Onbekend", "", "Limit=0"); }, R"({"message":"Onbekende resource: Onbekend","success":false})"},
      {[&] { client.RESTDelete("NotiloPunt", std::to_string(first)); },
       R"({"message":"Record niet gevonden: NotiloPunt/)" + std::to_string(first) + R"(","success":false})"},
      {[&] { client.RESTGetList("NotiloPunt", "", "Limit=-1"); }, R"({"message":"Ongeldige Limit: -1","success":false})"},
  };
  for (const auto& [call, body] : refusals) {
    try {
      call();
      ADD_FAILURE() << "no failure for " << body;
    } catch (const EOvixWebClient& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.substr(message.find("content:\r\n ") + 11), body);
    }
  }
}

// The stand-in finds a group's points through an index by test; it must follow
// every create, move to another test and delete, and a test ID sent as text.
TEST(SchoolServer, AGroupsPointsFollowEveryChangeOfAPoint) {
  TStandIn standIn;
  TSession session(standIn);
  TOvixWebClient& client = session.client;
  const auto post = [&](const char* resource, const TJSON& row) { return client.RESTPost(resource, row)["ID"].get<int64_t>(); };
  const int64_t notilo = post("notilo", TJSON{{"Naam", "Index"}});
  const int64_t groups[] = {post("notilogroep", TJSON{{"NotiloID", notilo}}), post("notilogroep", TJSON{{"NotiloID", notilo}})};
  const int64_t tests[] = {post("notilotoets", TJSON{{"NotiloID", notilo}, {"GroepID", groups[0]}}),
                           post("notilotoets", TJSON{{"NotiloID", notilo}, {"GroepID", groups[1]}})};
  const auto point = [&](const TJSON& toetsID) { return post("NotiloPunt", TJSON{{"NotiloID", notilo}, {"ToetsID", toetsID}}); };
  const auto pointsOf = [&](int64_t groep) {
    std::vector<int64_t> ids;
    const std::string query = "Notilo=" + std::to_string(notilo) + "&Groep=" + std::to_string(groep);
    for (const TJSON& row : client.RESTGetList("NotiloPunt", "", query + "&Limit=0")) ids.push_back(row["ID"].get<int64_t>());
    return ids;
  };
  const int64_t first = point(tests[0]), second = point(tests[1]), asText = point(std::to_string(tests[0]));
  EXPECT_EQ(pointsOf(groups[0]), (std::vector<int64_t>{first, asText}));
  EXPECT_EQ(pointsOf(groups[1]), (std::vector<int64_t>{second}));

  // Each change is looked at on its own, so no later change hides a stale index.
  int64_t added = 0;
  const struct {
    std::function<void()> change;
    std::vector<int64_t> first, second;
  } steps[] = {
      {[&] { client.RESTPut("NotiloPunt", std::to_string(first), TJSON{{"ToetsID", tests[1]}}); }, {asText}, {first, second}},
      {[&] { client.RESTDelete("NotiloPunt", std::to_string(asText)); }, {}, {first, second}},
      {[&] { added = point(tests[0]); }, {}, {first, second}},
  };
  for (const auto& step : steps) {
    step.change();
    std::vector<int64_t> expected = step.first;
    if (added != 0) expected.push_back(added);
    EXPECT_EQ(pointsOf(groups[0]), expected);
    EXPECT_EQ(pointsOf(groups[1]), step.second);
  }
}

TEST(SchoolServer, LimitAndGeneratedSchool) {
  TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=5,pupils=30,periods=2,subjects=3";
  TStandIn standIn(options);
  TSession session(standIn);
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Limit=0").size(), 150u);
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "").size(), 100u);
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Limit=7").size(), 7u);
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Klas=1002&Limit=0").size(), 30u);
  EXPECT_EQ(session.client.RESTGetList("RapportPeriode", "", "Limit=0").size(), 10u);
}

TEST(SchoolServer, SeedFillsOnlyANewDatabaseAndSigtermStopsCleanly) {
  TTempDir dir;
  TStandInOptions options;
  options.Db = dir.File("school.db");
  int64_t id = 0;
  {
    TStandIn standIn(options);
    TSession session(standIn);
    id = session.client.RESTPost("notilo", TJSON{{"Naam", "Blijft"}})["ID"];
    EXPECT_EQ(standIn.Stop(), 0);
  }
  TStandIn again(options);
  TSession session(again);
  EXPECT_EQ(session.client.RESTGetList("notilo", std::to_string(id), "")[0]["Naam"], "Blijft");
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Limit=0").size(), 12u);
}

TEST(SchoolServer, FaultsFromTheCommandLine) {
  TStandInOptions options;
  options.Faults = "500@1";
  TStandIn standIn(options);
  TOvixWebClient client;
  client.SetURL(standIn.WebSite());
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_TRUE(client.LoadAPI());
}

}  // namespace
}  // namespace notilo
