// The website connection against a real stand-in over loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/config.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "tests/integration/rawserver_fixture.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::ReadFileText;
using testing::TStandIn;
using testing::TTempDir;

class WebSiteCommTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { standIn = std::make_unique<TStandIn>(); }
  static void TearDownTestSuite() { standIn.reset(); }

  void SetUp() override {
    standIn->SetFaults("");
    // Cleared so Requests()[0] and [1] in a test are its own first calls, the API description and
    // then the logon.
    standIn->ClearRequests();
    env = StandInEnvironment(*standIn, config.Path());
    sink = GLog().RegisterSink(std::make_unique<TtiLogToCallback>(
        [this](const TtiLogEvent& event) { logged.push_back(event.Message); }));
    // The communication reads this fixed clock, so LastLogin and expiry compare exact values a
    // test sets.
    comm.Clock = [this] { return now; };
  }
  void TearDown() override { GLog().UnregisterSink(sink); }

  std::string ConfigFile() const { return config.File("OVIX Notiloje/notilo.ini"); }
  // Turns a thrown Exception into "ClassName: message" so tests compare one string; any other
  // exception type passes through.
  std::string ConnectFailure() {
    try {
      comm.Connect(*env);
    } catch (const Exception& e) {
      return std::string(e.ClassName()) + ": " + e.what();
    }
    return "no failure";
  }

  static std::unique_ptr<TStandIn> standIn;
  TTempDir config;
  std::unique_ptr<TEnvironment> env;
  TtiLogSink* sink = nullptr;
  std::vector<std::string> logged;
  TDateTime now = EncodeDateTime(2026, 12, 12, 9, 0, 0);
  TWebSiteComm comm;
};

std::unique_ptr<TStandIn> WebSiteCommTest::standIn;

TEST_F(WebSiteCommTest, ConnectLogsOnAndSavesTheConfiguration) {
  EXPECT_EQ(comm.Connect(*env), kConnectOK);
  // The user ID and name come from the seeded sample school's data.
  EXPECT_EQ(env->SyncUserID(), 17);
  EXPECT_EQ(env->AdminUserName(), "Marie Wouters");
  EXPECT_EQ(comm.LastLogin(), now);
  EXPECT_EQ(comm.WebClient()->UserName, "docent");
  EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
  EXPECT_FALSE(comm.LoginExpired());
}

TEST_F(WebSiteCommTest, Office365AndBracketedUserNames) {
  // The logon call of each login type: its method and its arguments before the options.
  const auto logonCall = [this] {
    const auto body = nlohmann::json::parse(standIn->Requests()[1]["body"].get<std::string>());
    std::string call = body["method"].get<std::string>();
    // The last element of "data" is the options and is left out by i + 1 < size; data of three
    // arguments and the options gives the method and three arguments.
    for (size_t i = 0; i + 1 < body["data"].size(); ++i) {
      call += ' ';
      call += body["data"][i].get<std::string>();
    }
    return call;
  };
  env->SetSyncLoginType(ltOffice365);
  env->SetSyncUser("marie.wouters@zonnebloem.example");
  EXPECT_EQ(comm.Connect(*env), kConnectOK);
  EXPECT_EQ(logonCall(), "ExternalAuthenticate office365 marie.wouters@zonnebloem.example geheim");

  // A fresh TWebSiteComm for each login type, so none reuses the logon of the one before.
  TWebSiteComm named;
  env->SetSyncLoginType(ltNone);
  env->SetSyncUser("Marie Wouters [docent]");
  standIn->ClearRequests();
  EXPECT_EQ(named.Connect(*env), kConnectOK);
  // With brackets in the name, the school data user is the bracketed part while the logon still
  // sends the whole name.
  EXPECT_EQ(named.SchoolDataUser(), "docent");
  EXPECT_EQ(named.WebClient()->UserName, "Marie Wouters [docent]");
  EXPECT_EQ(logonCall(), "Authenticate Marie Wouters [docent] geheim");

  TWebSiteComm user;
  env->SetSyncLoginType(ltUser);
  standIn->ClearRequests();
  EXPECT_EQ(user.Connect(*env), kConnectOK);
  EXPECT_EQ(logonCall(), "Authenticate Marie Wouters [docent] geheim");
}

TEST_F(WebSiteCommTest, RefusedLogonAnswersTwo) {
  env->SetSyncUserID(5);
  env->SetSyncPassword("fout");
  EXPECT_EQ(comm.Connect(*env), kConnectRefused);
  // A refused logon resets the stored user ID to -1 and leaves the logon expired.
  EXPECT_EQ(env->SyncUserID(), -1);
  EXPECT_TRUE(comm.LoginExpired());

  // A logon result with a user ID that is not above 0 is no logon either.
  env->SetSyncPassword("geheim");
  // The "@2" fault replaces the logon's reply, the second request after the API description.
  standIn->SetFaults(R"(body@2:{"result": {"UserData": {"userid": 0, "name": "Niemand", "lastlogin": ""}}})");
  EXPECT_EQ(comm.Connect(*env), kConnectRefused);
  // The refused result's user ID of 0 is stored as given.
  EXPECT_EQ(env->SyncUserID(), 0);
}

TEST_F(WebSiteCommTest, ApiDescriptionFailureAnswersOne) {
  env->SetSyncUserID(5);
  standIn->SetFaults("500@1");
  EXPECT_EQ(comm.Connect(*env), kConnectNoAPI);
  // A failed API description leaves the stored user ID untouched.
  EXPECT_EQ(env->SyncUserID(), 5);
  standIn->SetFaults("body@1:<html><body>Onderhoud</body></html>");
  EXPECT_EQ(comm.Connect(*env), kConnectNoAPI);
}

// A logon that fails says why: the website could not be contacted and the
// cause in Dutch, the library's own text behind the details and in the log.
TEST_F(WebSiteCommTest, AFailedConnectKeepsItsCause) {
  // details is a substring the failure's details must contain; "onnect" matches "Connect" and
  // "connect" alike.
  const struct {
    const char* name;
    std::string webSite;
    std::string fault;
    std::string message;
    std::string details;
  } cases[] = {
      {"no connection", "http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/", "",
       "Kan de website niet contacteren.\r\nGeen verbinding met de website.", "onnect"},
      {"an error status", standIn->WebSite(), "500@1",
       "Kan de website niet contacteren.\r\nDe website antwoordde met de fout 500.", "HTTP 500"},
      {"no API description", standIn->WebSite(), "body@1:<html><body>Onderhoud</body></html>",
       "Kan de website niet contacteren.\r\nHet antwoord van de website is geen beschrijving van de webdienst.", "parse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object per case, so each case's failure is the only one it holds.
    TWebSiteComm failing;
    env->SetSyncWebSite(c.webSite);
    standIn->SetFaults(c.fault);
    logged.clear();
    EXPECT_EQ(failing.Connect(*env), kConnectNoAPI);
    ASSERT_NE(failing.ConnectFailure(), nullptr);
    EXPECT_EQ(failing.ConnectFailure()->Message(), c.message);
    EXPECT_NE(failing.ConnectFailure()->Details().find(c.details), std::string::npos)
        << failing.ConnectFailure()->Details();
    ASSERT_FALSE(logged.empty());
    // The log line is "ERROR: " then the message, CRLF, then the details.
    EXPECT_EQ(logged.back(), "ERROR: " + c.message + "\r\n" + failing.ConnectFailure()->Details());
  }

  env->SetSyncWebSite(standIn->WebSite());
  standIn->SetFaults("");
  env->SetSyncPassword("fout");
  EXPECT_EQ(comm.Connect(*env), kConnectRefused);
  ASSERT_NE(comm.ConnectFailure(), nullptr);
  EXPECT_EQ(comm.ConnectFailure()->Message(), "Aanmeldgegevens zijn niet correct.");
  env->SetSyncPassword("geheim");
  EXPECT_EQ(comm.Connect(*env), kConnectOK);
  EXPECT_EQ(comm.ConnectFailure(), nullptr);
}

// A failure of the logon's own request says why in Dutch, wrapped in the
// logon's message; the library's, parser's or server's text is behind the details.
TEST_F(WebSiteCommTest, AFailedLogonRequestSaysWhyInDutch) {
  const struct {
    const char* name;
    std::string fault;
    std::string cause;
    std::string details;
  } cases[] = {
      {"an error status", "500@2", "De website antwoordde met de fout 500.", "HTTP 500"},
      {"a dropped connection", "drop@2", "De verbinding met de website werd onderbroken.", "Request to website"},
      {"a lost reply", "applied-drop@2", "De verbinding met de website werd onderbroken.", "Request to website"},
      {"a maintenance page", "body@2:<html><body>Onderhoud tot 8 uur</body></html>",
       "Het antwoord van de website kon niet gelezen worden.", "parse_error"},
      {"another success status", "status@2:201", "De website antwoordde met de onverwachte status 201.", "HTTP 201"},
      {"no result", R"(body@2:{"id": 1})", "Het antwoord van de website kon niet gelezen worden.",
       "JSON response contains no result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWebSiteComm failing;
    standIn->SetFaults(c.fault);
    logged.clear();
    std::string message, details;
    // Here Connect throws instead of returning a code; ADD_FAILURE records a missing throw without
    // leaving the loop.
    try {
      failing.Connect(*env);
      ADD_FAILURE() << "no failure";
    } catch (const ENotilo& e) {
      message = e.what();
      details = e.Details();
    }
    EXPECT_EQ(message, "Kon niet aanmelden op de Website\r\n\r\n" + c.cause);
    EXPECT_NE(details.find(c.details), std::string::npos) << details;
    ASSERT_NE(failing.ConnectFailure(), nullptr);
    EXPECT_EQ(failing.ConnectFailure()->Message(), c.cause);
    EXPECT_EQ(failing.ConnectFailure()->Details(), details);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "ERROR: " + c.cause + "\r\n" + details);
  }
}

// A server that closes each connection shortly after its reply without saying
// so: the logon's request, sent at once after the API description, goes on a
// connection of its own.
TEST_F(WebSiteCommTest, TheLogonTakesAFreshConnection) {
  testing::TSilentFront front(standIn->Port());
  // Every request now goes through the front, which drops a connection's second request.
  env->SetSyncWebSite(front.WebSite());
  for (int i = 0; i < 3; ++i) {
    TWebSiteComm silent;
    EXPECT_EQ(silent.Connect(*env), kConnectOK) << i;
  }
}

TEST_F(WebSiteCommTest, MissingSettingsFailAfterSaving) {
  env->SetSyncWebSite("");
  // Each missing setting throws its own message, yet the configuration file is already written.
  EXPECT_EQ(ConnectFailure(), "ENotilo: De website locatie is niet beschikbaar.");
  EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
  env->SetSyncWebSite(standIn->WebSite());
  env->SetSyncPassword("");
  EXPECT_EQ(ConnectFailure(), "ENotilo: De website login gegevens zijn niet beschikbaar.");
  env->SetSyncPassword("geheim");
  env->SetSyncUser("");
  EXPECT_EQ(ConnectFailure(), "ENotilo: De website login gegevens zijn niet beschikbaar.");
}

TEST_F(WebSiteCommTest, AddressRules) {
  const std::string host = "http://127.0.0.1:" + std::to_string(standIn->Port());
  env->SetSyncWebSite(host);
  EXPECT_EQ(comm.Connect(*env), kConnectOK);
  // A website without a path gets "/" added, and that form is saved back into the settings.
  EXPECT_EQ(env->SyncWebSite(), host + "/");

  TWebSiteComm document;
  env->SetSyncWebSite(host + "/ovix/index.html");
  EXPECT_EQ(document.Connect(*env), kConnectOK);
  EXPECT_EQ(env->SyncWebSite(), host + "/ovix/index.html");
  // An address naming a document keeps it, and the server root lies beside it: "/ovix/index.html"
  // gives "/ovix/bin/server.fcgi".
  EXPECT_EQ(document.WebClient()->ServerRoot(), host + "/ovix/bin/server.fcgi");

  TWebSiteComm folder;
  env->SetSyncWebSite(host + "/ovix");
  try {
    folder.Connect(*env);
    FAIL() << "no failure";
  } catch (const EOvixWebClient& e) {
    // "/ovix" has neither a trailing "/" nor a document name, and is refused as an invalid URL.
    EXPECT_EQ(std::string(e.what()), "Ongeldige URL : " + host + "/ovix");
  }
}

TEST_F(WebSiteCommTest, OtherLogonFailuresAreWrappedAndLoggedWithoutPassword) {
  TTempDir dir;
  env->SetSynchroDumpFile(dir.File("dump.txt"));
  const std::string router = standIn->ServerRoot() + "/RPC/ROUTER/";
  standIn->SetFaults("status@2:201");
  EXPECT_EQ(ConnectFailure(),
            "ENotilo: Kon niet aanmelden op de Website\r\n\r\nDe website antwoordde met de onverwachte status 201.");
  ASSERT_FALSE(logged.empty());
  // The log carries the router URL and the status line "HTTP 201 Created" behind the Dutch cause.
  EXPECT_EQ(logged.back(), "ERROR: De website antwoordde met de onverwachte status 201.\r\nRequest to website \"" +
                               router + "\" failed.\r\nHTTP 201 Created");

  standIn->SetFaults(R"(body@2:{"error": {"message": "Wachtwoord geheim is verlopen"}})");
  EXPECT_EQ(ConnectFailure(),
            "ENotilo: Kon niet aanmelden op de Website\r\n\r\nDe website meldde een fout: Wachtwoord ***** is verlopen");
  // The server's message quoted the password; it shows as "*****" in the message and appears in no
  // log line.
  for (const std::string& line : logged) EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
  // The request log holds the server's reply, which quoted the password.
  const std::string dump = ReadFileText(dir.File("dump.txt"));
  EXPECT_NE(dump.find("Wachtwoord ***** is verlopen"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("geheim"), std::string::npos) << dump;

  // The service's own text reaches the box as one clean line.
  standIn->SetFaults(R"(body@2:{"error": {"message": "\r\nBel\t 0900-1\u001b[2J\r\n  tot 8 uur\u0007"}})");
  EXPECT_EQ(ConnectFailure(),
            "ENotilo: Kon niet aanmelden op de Website\r\n\r\nDe website meldde een fout: Bel 0900-1 [2J tot 8 uur");
}

TEST_F(WebSiteCommTest, LogonGrowsOldAfterTenWholeMinutes) {
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  const TDateTime logon = now;
  const struct {
    int minutes, seconds;
    bool expired;
  } cases[] = {{0, 0, false}, {10, 0, false}, {10, 59, false}, {11, 0, true}, {60, 0, true}};
  for (const auto& c : cases) {
    // TDateTime counts in days, so 11 minutes is 660 / 86400 of a day; the cases show 10:59 still
    // fresh and 11:00 expired.
    now = logon + (c.minutes * 60 + c.seconds) / 86400.0;
    EXPECT_EQ(comm.LoginExpired(), c.expired) << c.minutes << ":" << c.seconds;
  }
  // Logging on again renews the logon and keeps the session's cookie.
  const std::string cookie = comm.WebClient()->SessionCookie;
  standIn->ClearRequests();
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  EXPECT_FALSE(comm.LoginExpired());
  // Requests()[1] is the new logon, which carries the cookie of the earlier session.
  EXPECT_EQ(standIn->Requests()[1]["cookie"], "FPWebSession=" + cookie);
}

TEST_F(WebSiteCommTest, RestWrappers) {
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  standIn->ClearRequests();
  const int32_t id = comm.RESTPost("notilo", TJSON{{"Naam", "Geschiedenis"}, {"Schooljaar", 2026}});
  EXPECT_GT(id, 0);
  comm.RESTPut("notilo", TJSON{{"Naam", "Aardrijkskunde"}}, id);
  const TJSON rows = comm.RESTGetList("notilo", "", "Schooljaar=2026");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["Naam"], "Aardrijkskunde");
  EXPECT_EQ(comm.RESTGetJSON("notilo", "", "")->at("data").size(), 1u);
  EXPECT_FALSE(comm.WebClient()->RESTDelete("notilo", std::to_string(id)).has_value());
  const auto requests = standIn->Requests();
  // After ClearRequests, requests 0 and 1 are the post and put; list calls get "Limit=0" appended
  // after any filter.
  EXPECT_EQ(requests[2]["query"], "Schooljaar=2026&Limit=0");
  EXPECT_EQ(requests[3]["query"], "Limit=0");

  standIn->SetFaults(R"(status@1:201:{"data": [{"Naam": "zonder ID"}]})");
  // A 201 reply whose row has no ID cannot give an ID, and RESTPost throws EConvertError.
  EXPECT_THROW(comm.RESTPost("notilo", TJSON{{"Naam", "X"}}), EConvertError);
}

TEST_F(WebSiteCommTest, UnwritableDumpFileFailsTheConnect) {
  env->SetSynchroDumpFile(config.File("geen-map/dump.txt"));
  EXPECT_THROW(comm.Connect(*env), EFileError);
  // The failed open leaves no request log attached to the client.
  EXPECT_FALSE(comm.WebClient()->HasRequestLog());
}

TEST_F(WebSiteCommTest, RequestLogIsCreatedAppendedAndShared) {
  TTempDir dir;
  const std::string dump = dir.File("dump.txt");
  env->SetSynchroDumpFile(dump);
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  ASSERT_TRUE(comm.WebClient()->HasRequestLog());
  TRequestLog* first = comm.WebClient()->RequestLog;
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  // Connecting again keeps the same log object instead of opening another.
  EXPECT_EQ(comm.WebClient()->RequestLog, first);
  // A dump file taken away meanwhile is made again, though the open log keeps writing where it was.
  std::filesystem::rename(dump, dump + ".oud");
  ASSERT_EQ(comm.Connect(*env), kConnectOK);
  EXPECT_TRUE(std::filesystem::exists(dump));
  EXPECT_EQ(ReadFileText(dump), "");
  // Renaming the file back puts the requests the open log wrote meanwhile into dump again.
  std::filesystem::rename(dump + ".oud", dump);

  // A second connection of the same run logs into the same file.
  {
    TWebSiteComm second;
    ASSERT_EQ(second.Connect(*env), kConnectOK);
    second.RESTGetList("notilo", "", "");
  }
  comm.RESTGetList("Leerling", "", "Klas=302");
  const std::string text = ReadFileText(dump);
  size_t starts = 0;
  for (size_t pos = text.find("Start request : "); pos != std::string::npos; pos = text.find("Start request : ", pos + 1))
    ++starts;
  // Ten: three connects of comm at two requests each (API description and logon), the second
  // connect's two, its list call, and comm's list call.
  EXPECT_EQ(starts, 10u);
  EXPECT_NE(text.find("/REST/notilo/?Limit=0"), std::string::npos);
  // The first and last find agree, so the Leerling request appears exactly once.
  EXPECT_EQ(text.rfind("/REST/Leerling/?Klas=302&Limit=0"), text.find("/REST/Leerling/?Klas=302&Limit=0"));
  EXPECT_GT(text.find("/REST/Leerling/"), text.find("/REST/notilo/"));
  EXPECT_EQ(text.find("geheim"), std::string::npos);
  EXPECT_NE(text.find("Authorization set to docent : *****"), std::string::npos);
}

}  // namespace
}  // namespace notilo
