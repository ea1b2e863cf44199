// The stand-in itself: what the program and the later tests rely on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
  // The constructor logs on with fixed credentials and throws if the logon is refused, so a test
  // holding a TSession can use the client at once; PostRouter relies on the session cookie this
  // logon leaves in the client.
  explicit TSession(TStandIn& standIn) {
    client.SetURL(standIn.WebSite());
    if (!client.Authenticate("docent", "geheim")) throw std::runtime_error("logon refused");
  }
  // Posts raw bytes to the router with the session cookie.
  TJSON PostRouter(const std::string& body) {
    // The request is built by hand so the body bytes go to the router exactly as given, for
    // example a body already converted to Windows-1252.
    THTTPRequest request;
    request.Method = "POST";
    request.URL = client.ServerRoot() + "/RPC/ROUTER/";
    request.Body = body;
    request.Cookie = "FPWebSession=" + client.SessionCookie;
    const THTTPReply reply = client.Perform(request);
    // A status other than 200 is only recorded as a test failure; the body is still parsed and
    // returned.
    EXPECT_EQ(reply.Status, 200);
    return TJSON::parse(reply.Body);
  }
  TOvixWebClient client;
};

// What came back on a connection of its own: the status line and body of each
// reply, and whether the stand-in closed the connection after them.
struct TRawReplies {
  // Each pair holds the status line, which is the text up to the first CRLF, and the body, cut to
  // that reply's Content-Length.
  std::vector<std::pair<std::string, std::string>> Replies;
  // Set when recv returns zero or less, either while waiting for a reply or in the one-second
  // check after the last one.
  bool Closed = false;
};

// Sends the requests on one fresh connection, each after the reply to the one
// before, and reads for at most five seconds per request; stops when the
// connection closes.
TRawReplies RawExchange(int port, const std::vector<std::string>& requests) {
  TRawReplies result;
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // If the connection fails, the test is marked failed and an empty result is returned, so a
  // caller that asserts a reply count fails instead of reading garbage.
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    ADD_FAILURE() << "cannot reach the stand-in";
    return result;
  }
  // Holds the bytes received but not yet split into replies; it lives across requests, so bytes
  // that arrive early for a later reply are kept.
  std::string input;
  for (const std::string& bytes : requests) {
    if (result.Closed || send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      break;
    // Each request waits for exactly one more reply; after two replies, for example, the loop
    // waits until there are three.
    const size_t wanted = result.Replies.size() + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (result.Replies.size() < wanted && std::chrono::steady_clock::now() < deadline) {
      // A reply is complete once its blank line is in the buffer and as many body bytes as
      // Content-Length names follow it.
      const size_t head = input.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t length = input.find("Content-Length: ");
        // Content-Length counts only when it is found before the blank line, that is, in this
        // reply's headers; otherwise the body is taken as empty, as for a 304. With the blank line
        // at 100 and a length of 20, the input must hold 124 bytes. stoul reads the digits after
        // the 16-character prefix and stops at the CR.
        const size_t bodySize = length < head ? std::stoul(input.substr(length + 16)) : 0;
        if (input.size() >= head + 4 + bodySize) {
          result.Replies.emplace_back(input.substr(0, input.find("\r\n")), input.substr(head + 4, bodySize));
          // Erasing the finished reply leaves any following bytes for the next one, and the
          // continue checks the buffer again before polling.
          input.erase(0, head + 4 + bodySize);
          continue;
        }
      }
      pollfd readable{sock, POLLIN, 0};
      // Polling in 200 ms steps lets the five-second deadline be checked at least that often; a
      // timeout or poll error just goes round the loop again.
      if (poll(&readable, 1, 200) <= 0) continue;
      char chunk[4096];
      const ssize_t n = recv(sock, chunk, sizeof chunk, 0);
      // Zero from recv means the peer closed the connection and a negative value means an error;
      // either one ends the exchange.
      if (n <= 0) {
        result.Closed = true;
        break;
      }
      input.append(chunk, static_cast<size_t>(n));
    }
  }
  // After the last reply, a closed connection shows within a moment.
  pollfd readable{sock, POLLIN, 0};
  char byte = 0;
  // The check waits up to one second. If no data arrives or a byte is read, the connection still
  // counts as open.
  if (!result.Closed && poll(&readable, 1, 1000) > 0 && recv(sock, &byte, 1, 0) <= 0) result.Closed = true;
  close(sock);
  return result;
}

// extraHeader must end in its own CRLF, because it is placed directly before Content-Length.
// Content-Length is always sent and is 0 for an empty body.
std::string RawRequest(const std::string& method, const std::string& path, const std::string& authorization,
                       const std::string& body = "", const std::string& extraHeader = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + authorization +
         "\r\nContent-Type: application/json\r\n" + extraHeader + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Requests that follow each other on one connection are each answered, in
// order; refusals and "Connection: close" hold on a connection that served before.
TEST(SchoolServer, OneConnectionAnswersEachRequestInTurn) {
  TStandIn standIn;
  TSession session(standIn);
  const int64_t id = session.client.RESTPost("notilo", TJSON{{"Naam", "A"}})["ID"];
  const std::string path = "/bin/server.fcgi/REST/notilo/" + std::to_string(id);
  const std::string docent = "ZG9jZW50OmdlaGVpbQ==";  // docent:geheim
  const std::string wrong = "ZG9jZW50OmZvdXQ=";       // docent:fout
  // The counter is read before the exchange, so the check at the end counts only the requests on
  // the raw connection and not the logon and create above.
  const int before = standIn.Stats()["requests"];

  // Five requests go out but only four replies are expected, because the fifth follows
  // "Connection: close" and must stay unanswered.
  const TRawReplies replies = RawExchange(standIn.Port(), {RawRequest("PUT", path, docent, R"({"Naam":"B"})"),
                                                           RawRequest("PUT", path, docent, R"({"Naam":"B","ID":77})"),
                                                           RawRequest("GET", path, wrong),
                                                           RawRequest("GET", path, docent, "", "Connection: close\r\n"),
                                                           RawRequest("GET", path, docent)});
  ASSERT_EQ(replies.Replies.size(), 4u);
  EXPECT_TRUE(replies.Closed) << "the request after \"Connection: close\" was served";
  const auto& [changed, changedBody] = replies.Replies[0];
  EXPECT_EQ(changed, "HTTP/1.1 200 OK");
  const nlohmann::json stored = nlohmann::json::parse(changedBody);
  // Dumping the parsed body again and comparing it checks the reply byte for byte against
  // nlohmann's compact form, with no added whitespace.
  EXPECT_EQ(changedBody, stored.dump()) << "the service's own compact shape";
  EXPECT_EQ(stored["success"], true);
  EXPECT_EQ(stored["data"][0]["Naam"], "B");
  EXPECT_EQ(stored["data"][0]["ID"], id);
  // The second PUT repeats the name and names ID 77. A 304 with an empty body shows that the ID in
  // the body does not count as a change.
  EXPECT_EQ(replies.Replies[1], std::make_pair(std::string("HTTP/1.1 304 Not Modified"), std::string()))
      << "the same values again, whatever ID the body names";
  EXPECT_EQ(replies.Replies[2].first, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(nlohmann::json::parse(replies.Replies[2].second)["message"],
            "Niet aangemeld: gebruikersnaam of wachtwoord ongeldig");
  EXPECT_EQ(replies.Replies[3].first, "HTTP/1.1 200 OK");
  EXPECT_EQ(nlohmann::json::parse(replies.Replies[3].second)["data"][0]["Naam"], "B");
  // If the fifth request had been served, the counter would show before + 5.
  EXPECT_EQ(standIn.Stats()["requests"], before + 4);
}

// The same two records are posted once as Windows-1252 and once as UTF-8; each upload must come
// out decoded and tagged with the encoding it arrived in.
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
  // A negative point is stored as sent.
  EXPECT_EQ(uploads[1]["Punt"], -65);

  // A UTF-8 body is taken too, and marked so.
  session.PostRouter(utf8);
  // The first post made uploads 0 and 1, so index 2 is the first record of the UTF-8 post.
  EXPECT_EQ(standIn.Uploads()[2]["Encoding"], "utf-8");
}

TEST(SchoolServer, ReportPointsNeedASessionAndWellFormedRecords) {
  TStandIn standIn;
  TOvixWebClient anonymous;
  anonymous.SetURL(standIn.WebSite());
  // try/catch is used instead of EXPECT_THROW so the exact error text can be compared.
  try {
    anonymous.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array());
    FAIL() << "no failure";
  } catch (const EOvixWebClient& e) {
    EXPECT_STREQ(e.what(), "Server responded with error: Geen geldige sessie: eerst aanmelden");
  }
  TSession session(standIn);
  // PeriodeID is sent as the string "401", and even with a valid session that record must be
  // refused.
  EXPECT_THROW(session.client.RPCCall("NotiloAPI", "SetRapportPunten", TJSON::array({TJSON{{"PeriodeID", "401"}}})),
               EOvixWebClient);
  // Neither the anonymous call nor the malformed record may leave an upload behind.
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
  // The delete succeeds without a value; the same delete in the refusals below then fails because
  // the row is gone.
  EXPECT_FALSE(client.RESTDelete("NotiloPunt", std::to_string(first)).has_value());

  // Each refusal pairs a call with the exact body that must come back, compared byte for byte.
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
      // The body is taken from the exception text after the 11-character marker "content:\r\n ",
      // so this comparison depends on that message layout in EOvixWebClient.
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
  // Two groups share one notilo and each gets one test, so a point reaches its group only through
  // its ToetsID.
  const int64_t groups[] = {post("notilogroep", TJSON{{"NotiloID", notilo}}), post("notilogroep", TJSON{{"NotiloID", notilo}})};
  const int64_t tests[] = {post("notilotoets", TJSON{{"NotiloID", notilo}, {"GroepID", groups[0]}}),
                           post("notilotoets", TJSON{{"NotiloID", notilo}, {"GroepID", groups[1]}})};
  // ToetsID is taken as JSON so the same helper can send it as a number or as text.
  const auto point = [&](const TJSON& toetsID) { return post("NotiloPunt", TJSON{{"NotiloID", notilo}, {"ToetsID", toetsID}}); };
  const auto pointsOf = [&](int64_t groep) {
    std::vector<int64_t> ids;
    const std::string query = "Notilo=" + std::to_string(notilo) + "&Groep=" + std::to_string(groep);
    // Limit=0 returns every row, as LimitAndGeneratedSchool shows. The IDs keep the order they are
    // returned in, and the expected vectors below list them in ascending order.
    for (const TJSON& row : client.RESTGetList("NotiloPunt", "", query + "&Limit=0")) ids.push_back(row["ID"].get<int64_t>());
    return ids;
  };
  // asText names tests[0] as a decimal string and must land in groups[0] just like first.
  const int64_t first = point(tests[0]), second = point(tests[1]), asText = point(std::to_string(tests[0]));
  EXPECT_EQ(pointsOf(groups[0]), (std::vector<int64_t>{first, asText}));
  EXPECT_EQ(pointsOf(groups[1]), (std::vector<int64_t>{second}));

  // Each change is looked at on its own, so no later change hides a stale index.
  int64_t added = 0;
  // Each step gives the points expected in groups[0] and groups[1] after its change. In the third
  // step, added is appended to the groups[0] list.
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
    // added stays 0 until the third step sets it to a fresh ID, so it is appended only from then
    // on.
    if (added != 0) expected.push_back(added);
    EXPECT_EQ(pointsOf(groups[0]), expected);
    EXPECT_EQ(pointsOf(groups[1]), step.second);
  }
}

// With no seed and 5 classes of 30 pupils there are 150 pupils, and 5 classes with 2 periods give
// the 10 report periods checked below.
TEST(SchoolServer, LimitAndGeneratedSchool) {
  TStandInOptions options;
  options.Seed = false;
  options.Generate = "classes=5,pupils=30,periods=2,subjects=3";
  TStandIn standIn(options);
  TSession session(standIn);
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Limit=0").size(), 150u);
  // Without a Limit at most 100 rows come back; Limit=0 lifts that cap.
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
    // A result of 0 from Stop is the clean stop the test name asks for, and it lets the database
    // be reopened below.
    EXPECT_EQ(standIn.Stop(), 0);
  }
  TStandIn again(options);
  TSession session(again);
  EXPECT_EQ(session.client.RESTGetList("notilo", std::to_string(id), "")[0]["Naam"], "Blijft");
  // The pupil count stays at 12, so reopening the existing database did not seed it a second time,
  // while the row written before the restart is still there.
  EXPECT_EQ(session.client.RESTGetList("Leerling", "", "Limit=0").size(), 12u);
}

// Like an identity column the stand-in never hands out an ID again, also
// after a restart; with --reuse-ids (or switched at run time) a new row is
// numbered from the highest row it holds, so a deleted last row's ID returns.
TEST(SchoolServer, AnIDIsHandedOutOnceUnlessTheStandInReusesThem) {
  TTempDir dir;
  TStandInOptions options;
  options.Db = dir.File("school.db");
  int64_t last = 0;
  {
    TStandIn standIn(options);
    TSession session(standIn);
    TOvixWebClient& client = session.client;
    const int64_t first = client.RESTPost("notilovak", TJSON{{"Code", "A"}})["ID"];
    last = client.RESTPost("notilovak", TJSON{{"Code", "B"}})["ID"];
    client.RESTDelete("notilovak", std::to_string(last));
    const int64_t next = client.RESTPost("notilovak", TJSON{{"Code", "C"}})["ID"];
    // Deleting the last row does not free its ID: the next row gets last + 1.
    EXPECT_EQ(next, last + 1);
    client.RESTDelete("notilovak", std::to_string(next));
    last = next;
    EXPECT_GT(last, first);
    EXPECT_EQ(standIn.Stop(), 0);
  }
  {
    TStandIn standIn(options);
    TSession session(standIn);
    EXPECT_EQ(session.client.RESTPost("notilovak", TJSON{{"Code", "D"}})["ID"], last + 1) << "kept across a restart";
    session.client.RESTDelete("notilovak", std::to_string(last + 1));
    standIn.SetReuseIDs(true);
    // With reuse on, the next ID is the highest existing row + 1. If A was 10, B 11 and C 12, then
    // last is 12, D gets 13, and after D is deleted the highest row is A, so E gets 11.
    EXPECT_EQ(session.client.RESTPost("notilovak", TJSON{{"Code", "E"}})["ID"], last - 1) << "the highest row + 1";
    EXPECT_EQ(standIn.Stop(), 0);
  }
  options.ReuseIDs = true;
  TStandIn reusing(options);
  TSession session(reusing);
  const int64_t id = session.client.RESTPost("notilovak", TJSON{{"Code", "F"}})["ID"];
  // Rows A (10) and E (11) remain, so F gets 12, which is last. Deleting F and posting G hands out
  // 12 again.
  EXPECT_EQ(id, last);
  session.client.RESTDelete("notilovak", std::to_string(id));
  EXPECT_EQ(session.client.RESTPost("notilovak", TJSON{{"Code", "G"}})["ID"], id);
}

TEST(SchoolServer, FaultsFromTheCommandLine) {
  TStandInOptions options;
  options.Faults = "500@1";
  TStandIn standIn(options);
  TOvixWebClient client;
  client.SetURL(standIn.WebSite());
  // With the fault option "500@1" the first LoadAPI must fail and the second must succeed, so the
  // fault hits a single request.
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_TRUE(client.LoadAPI());
}

}  // namespace
}  // namespace notilo
