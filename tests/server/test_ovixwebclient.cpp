/*
 * Tests the Ovix web client's helpers on fixed inputs: building the base, server and REST
 * addresses from a page address, turning libcurl failures and HTTP status codes into messages, and
 * reading dates, refusals, JSON-RPC replies, API descriptions and logon results. Each test feeds a
 * table of cases to one helper and compares what it returns, what it throws, or what it leaves in
 * the client's fields. The JSON writer is checked against nlohmann's own dump. The last test
 * checks how secrets are masked in log text.
 */
#include "server/ovixwebclient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <limits>

#include "base/datetime.h"

namespace notilo {
namespace {

// The base is the address up to and including its last slash, case kept, and the server root adds
// bin/server.fcgi; "a.html/b" gives ".../a.html/", and "index.html", with no slash, gives an empty
// base and a root of just "bin/server.fcgi".
TEST(OvixWebClientURL, BaseURLAndServerRoot) {
  struct Case {
    const char* address;
    const char* base;
  } cases[] = {
      {"https://school.example/school/index.html", "https://school.example/school/"},
      {"https://School.Example/Ovix/START.HTML", "https://School.Example/Ovix/"},
      {"https://school.example/a.html/b", "https://school.example/a.html/"},
      {"https://school.example/ovix/", "https://school.example/ovix/"},
      {"index.html", ""},
  };
  for (const Case& c : cases) {
    TOvixWebClient client;
    client.SetURL(c.address);
    EXPECT_EQ(client.BaseURL(), c.base) << c.address;
    EXPECT_EQ(client.ServerRoot(), std::string(c.base) + "bin/server.fcgi") << c.address;
  }
}

// A site that answered with a reply the library could not read was reached:
// the teacher is told the reply could not be read, not that it was not reached.
TEST(OvixWebClientFailure, AReplyThatCannotBeReadIsNotAnUnreachedSite) {
  constexpr const char* unreadable = "Het antwoord van de website kon niet gelezen worden.";
  constexpr const char* unreached = "De website kon niet bereikt worden.";
  struct Case {
    CURLcode code;
    bool replyBegun;
    const char* cause;
  } cases[] = {
      {CURLE_BAD_FUNCTION_ARGUMENT, false, unreadable},
      {CURLE_BAD_FUNCTION_ARGUMENT, true, unreadable},
      {CURLE_FILESIZE_EXCEEDED, true, unreadable},
      {CURLE_ABORTED_BY_CALLBACK, true, unreadable},
      {CURLE_WEIRD_SERVER_REPLY, false, unreadable},
      {CURLE_UNSUPPORTED_PROTOCOL, false, unreached},
      {CURLE_UNSUPPORTED_PROTOCOL, true, unreadable},
      {CURLE_FAILED_INIT, false, unreached},
  };
  // The site counts as unreached only for codes such as CURLE_UNSUPPORTED_PROTOCOL or
  // CURLE_FAILED_INIT before any reply began; once a reply began, and for reply errors such as
  // CURLE_WEIRD_SERVER_REPLY even before, the cause is the unreadable reply.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.replyBegun ? " after a reply began" : ""));
    THTTPReply reply;
    reply.Code = c.code;
    reply.ReplyBegun = c.replyBegun;
    // Details carry the library's error text unchanged, whichever cause is picked.
    reply.Error = "libcurl " + std::to_string(c.code);
    const TRequestFailure failure = DescribeFailure(reply);
    EXPECT_EQ(failure.Cause, c.cause);
    EXPECT_EQ(failure.Details, reply.Error);
  }
}

TEST(OvixWebClientURL, AddressWithoutDocumentOrSlashIsRefusedOnce) {
  TOvixWebClient client;
  client.SetURL("https://school.example/ovix/");
  try {
    // An address ending in neither a document nor a slash throws EOvixWebClient, yet the URL is
    // stored as given and the base keeps the ".../ovix/" form.
    client.SetURL("https://school.example/ovix");
    FAIL() << "no failure";
  } catch (const EOvixWebClient& e) {
    EXPECT_STREQ(e.what(), "Ongeldige URL : https://school.example/ovix");
  }
  EXPECT_EQ(client.URL(), "https://school.example/ovix");
  EXPECT_EQ(client.BaseURL(), "https://school.example/ovix/");
  // Setting the same address again does not throw, so the refusal comes only once.
  EXPECT_NO_THROW(client.SetURL("https://school.example/ovix"));
  EXPECT_EQ(client.BaseURL(), "https://school.example/ovix/");
}

TEST(OvixWebClientREST, AddressOfEachKindOfCall) {
  TOvixWebClient client;
  client.SetURL("http://h/");
  // The REST address is the server root, "/REST/", the resource, a slash and the ID if any; "?"
  // and the query are added only when the query is not empty.
  EXPECT_EQ(client.RESTURL("Leerling", "", "Klas=3&Limit=0"), "http://h/bin/server.fcgi/REST/Leerling/?Klas=3&Limit=0");
  EXPECT_EQ(client.RESTURL("NotiloPunt", "", ""), "http://h/bin/server.fcgi/REST/NotiloPunt/");
  EXPECT_EQ(client.RESTURL("NotiloPunt", "12", ""), "http://h/bin/server.fcgi/REST/NotiloPunt/12");
}

TEST(OvixWebClientREST, OnlyTheFourVerbs) {
  TOvixWebClient client;
  client.SetURL("http://127.0.0.1:9/");
  // Values -1 and 4 lie just outside the four accepted verbs; the call throws before it writes to
  // the response, which keeps "unchanged".
  for (int verb : {-1, 4}) {
    std::string response = "unchanged";
    EXPECT_THROW(client.RESTRequest(verb, "notilo", "", "", nullptr, &response), EOvixWebClient) << verb;
    EXPECT_EQ(response, "unchanged");
  }
}

TEST(OvixWebClientREST, DateTexts) {
  int year, month, day;
  // Today's month is needed for the case where the month part does not read.
  DecodeDate(Today(), year, month, day);
  struct Case {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"2016-03-01 14:05:09", EncodeDateTime(2016, 3, 1, 14, 5, 9)},
      {"2016-03-01", EncodeDate(2016, 3, 1)},
      {"2016/03/01", EncodeDate(2016, 3, 1)},
      {"14:05:09", EncodeTime(14, 5, 9)},
      {"01-03-2016", 0},
      {"", 0},
      {"2016-03-01 xx:05:09", EncodeDate(2016, 3, 1)},
      {"ab:cd:ef", 0},
      {"2016-03-01T14:05:09", 0},
  };
  // Accepted forms are a date and time joined by a space, a date with - or /, or a time alone;
  // day-first dates, empty text and a T separator give 0, and a bad time after a good date keeps
  // only the date.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TOvixWebClient::RESTStrToDateTime(c.text), c.expected) << c.text;
  // A part that does not read takes today's.
  EXPECT_DOUBLE_EQ(TOvixWebClient::RESTStrToDateTime("2016-xx-01"), EncodeDate(2016, month, 1));
  // A date that does not exist, 30 February, throws EConvertError instead of reading as 0.
  EXPECT_THROW(TOvixWebClient::RESTStrToDateTime("2016-02-30"), EConvertError);
  // "-1" reads as a number: it is no day, not today's day.
  EXPECT_THROW(TOvixWebClient::RESTStrToDateTime("2016-03--1"), EConvertError);
}

TEST(OvixWebClientREST, ErrorMessageOfRefusal) {
  struct Case {
    const char* body;
    bool found;
    const char* message;
  } cases[] = {
      {R"({"success": false, "message": "Naam ontbreekt"})", true, "Naam ontbreekt"},
      {R"({"success": false, "message": ""})", true, ""},
      {R"({"success": false, "message": 12})", true, ""},
      {R"({"success": false})", false, ""},
      {R"({"success": "false", "message": "x"})", false, ""},
      {R"({"message": "x"})", false, ""},
      {R"({"success": true, "message": "x"})", false, ""},
      {"<html>500</html>", false, ""},
      {"", false, ""},
  };
  // A message is found only when success is the boolean false; a message that is not text reads as
  // empty, and every case, even an empty or non-JSON body, overwrites "old" with the result.
  for (const Case& c : cases) {
    std::string message = "old";
    EXPECT_EQ(TOvixWebClient::ExtractErrorMessage(c.body, message), c.found) << c.body;
    EXPECT_EQ(message, c.message) << c.body;
  }
}

TEST(OvixWebClientREST, StatusChecksNameStatusExpectedAndDetail) {
  TOvixWebClient client;
  const auto message = [](const std::function<void()>& check) {
    try {
      check();
    } catch (const EOvixWebClient& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  // A matching code passes; otherwise the message names the code and the expected code and, after
  // CR LF, gives the refusal message when the body holds one, or else the raw body.
  EXPECT_EQ(message([&] { client.CheckStatus(201, 201, ""); }), "no failure");
  EXPECT_EQ(message([&] { client.CheckStatus(200, 201, R"({"success":false,"message":"Bestaat al"})"); }),
            "REST Call failed with code 200 (expected: 201):\r\nBestaat al");
  EXPECT_EQ(message([&] { client.CheckStatus(200, 201, "geen json"); }),
            "REST Call failed with code 200 (expected: 201):\r\ngeen json");
  // CheckStatusSet lists every accepted code joined by commas; 201 fails against {200, 204} with
  // an empty detail.
  EXPECT_EQ(message([&] { client.CheckStatusSet(304, {200, 304}, ""); }), "no failure");
  EXPECT_EQ(message([&] { client.CheckStatusSet(202, {200, 304}, "x"); }),
            "REST Call failed with code 202 (expected: 200,304):\r\nx");
  EXPECT_EQ(message([&] { client.CheckStatusSet(201, {200, 204}, ""); }),
            "REST Call failed with code 201 (expected: 200,204):\r\n");
}

TEST(OvixWebClientRPC, ResponseChecks) {
  struct Case {
    const char* reply;
    const char* error;
    const char* result;
  } cases[] = {
      {R"({"error": null, "result": 5})", "", "5"},
      {R"({"result": null})", "", "null"},
      {R"({"result": {"a": 1}})", "", R"({"a":1})"},
      {R"({"error": {"message": "Niet toegelaten"}})", "Server responded with error: Niet toegelaten", "null"},
      {R"({"error": {}})", "Invalid JSON RPC error : {}", "null"},
      {R"({"error": false, "result": 1})", "Invalid JSON RPC error : false", "null"},
      {R"({"error": "", "result": 1})", "Invalid JSON RPC error : \"\"", "null"},
      {R"({"error": {"message": ""}})", R"(Invalid JSON RPC error : {"message":""})", "null"},
      {R"({"id": 3})", R"(JSON response contains no result :{"id":3})", "null"},
  };
  // An error that is null or absent lets the result through; an error object with a non-empty text
  // message gives "Server responded with error: "; any other error value, false and "" included,
  // is quoted as invalid, and a reply with neither field quotes the whole reply. The result stays
  // null whenever an error text is set, even if the reply had one.
  for (const Case& c : cases) {
    TJSON reply = TJSON::parse(c.reply);
    TJSON result;
    std::string error;
    TOvixWebClient::CheckRPCResponse(reply, result, error);
    EXPECT_EQ(error, c.error) << c.reply;
    EXPECT_EQ(JSONText(result), c.result) << c.reply;
  }
}

TEST(OvixWebClientAPI, MethodsAndParametersOfTheDescription) {
  TOvixWebClient client;
  TServerAPI api;
  const TJSON actions = TJSON::parse(R"({
    "OvixUserAPI": [{"name": "Authenticate", "len": 3, "paramdefs": [
                       {"name": "User", "type": "JTSTRING", "required": true},
                       {"name": "Options", "type": "dictionary", "required": false}]},
                    7,
                    {"name": "ExternalAuthenticate", "len": 4}],
    "NotiloAPI": [{"name": "SetRapportPunten", "len": 1}]})");
  // Each top-level key is an action and each object in its array a method; the bare 7 is skipped,
  // so three methods remain, and paramdefs may be absent.
  client.ReadActions(actions, api);
  ASSERT_EQ(api.Count(), 3);
  EXPECT_EQ(api.Items(0).Action, "OvixUserAPI");
  EXPECT_EQ(api.Items(0).Method, "Authenticate");
  EXPECT_EQ(api.Items(0).ArgCount, 3);
  ASSERT_EQ(api.Items(0).Params().Count(), 2);
  // Type names match ignoring case, "JTSTRING" giving jtString, while an unknown name such as
  // "dictionary" gives -1 without failing.
  EXPECT_EQ(api.Items(0).Params().Items(0).DataType, jtString);
  EXPECT_TRUE(api.Items(0).Params().Items(0).Required);
  EXPECT_EQ(api.Items(0).Params().Items(1).DataType, -1);
  EXPECT_FALSE(api.Items(0).Params().Items(1).Required);
  EXPECT_FALSE(api.Items(1).HasParams());
  EXPECT_EQ(api.Items(2).Action, "NotiloAPI");
}

TEST(OvixWebClientAPI, MalformedDescriptionsFail) {
  struct Case {
    const char* actions;
    const char* message;
  } cases[] = {
      {R"({"A": {"name": "x"}})", "Invalid API Description : no actions array"},
      {R"({"A": [{"len": 1}]})", R"(Invalid API Description : {"len":1})"},
      {R"({"A": [{"name": "x", "len": "1"}]})", R"(Invalid API Description : {"name":"x","len":"1"})"},
      {R"({"A": [{"name": "x", "len": 1e300}]})", R"(Invalid API Description : {"name":"x","len":1e+300})"},
      {R"({"A": [{"name": "x", "len": -3000000000}]})", R"(Invalid API Description : {"name":"x","len":-3000000000})"},
      {R"({"A": [{"name": "x", "len": 1, "paramdefs": [3]}]})", "Invalid API parameter description: 3"},
      {R"({"A": [{"name": "x", "len": 1, "paramdefs": [{"name": "p", "type": "jtString"}]}]})",
       R"(Invalid API parameter description: {"name":"p","type":"jtString"})"},
      {R"({"A": [{"name": "x", "len": 1, "paramdefs": [{"name": "Naam", "type": "jtString", "required": true},
                                                      {"name": "NAAM", "type": "jtString", "required": true}]}]})",
       "Duplicate parameter name : \"NAAM\""},
  };
  // An action that is not an array, a method without a name, and a len that is text, too large or
  // below the 32-bit range each fail with the method's JSON; a parameter that is not an object or
  // lacks required fails with its JSON, and names equal ignoring case fail on the later one.
  for (const Case& c : cases) {
    TOvixWebClient client;
    TServerAPI api;
    try {
      client.ReadActions(TJSON::parse(c.actions), api);
      ADD_FAILURE() << "no failure for " << c.actions;
    } catch (const EOvixWebClient& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(OvixWebClientAPI, ParameterNamesStayUniqueIgnoringCase) {
  TAPIParamDefs params;
  params.AddParam("Naam", jtString);
  TAPIParamDef& second = params.AddParam("Voornaam", jtNumber);
  // A name equal to an existing one ignoring case is refused and not added, so the count stays 2.
  EXPECT_THROW(params.AddParam("NAAM", jtString), EOvixWebClient);
  EXPECT_EQ(params.Count(), 2);
  // Renaming to another parameter's name ignoring case throws and keeps the old name, while
  // changing only the case of its own name is allowed.
  EXPECT_THROW(second.SetName("naam"), EOvixWebClient);
  EXPECT_EQ(second.Name(), "Voornaam");
  second.SetName("VOORNAAM");
  EXPECT_EQ(params.IndexOfName("voornaam"), 1);
  EXPECT_EQ(params.FindParam("x"), nullptr);
  // JSONTypeFromName takes the jt names in any case, but "object" alone gives -1.
  EXPECT_EQ(JSONTypeFromName("JTOBJECT"), jtObject);
  EXPECT_EQ(JSONTypeFromName("object"), -1);
}

TEST(OvixWebClientLogon, ValuesOfTheLogonResult) {
  struct Case {
    const char* result;
    bool found;
    int32_t userID;
    int32_t timeOut;
  } cases[] = {
      {R"({"UserData": {"userid": 17, "name": "M", "lastlogin": ""}, "SessionConfig": {"SessionTimeOut": 30}})", true,
       17, 30},
      {R"({"UserData": {"userid": 17, "name": "M", "lastlogin": ""}})", true, 17, -1},
      {R"({"SessionConfig": {"SessionTimeOut": 29.6}})", false, -1, 30},
      {R"({"SessionConfig": {"SessionTimeOut": 1e300}})", false, -1, -1},
      {R"({"SessionConfig": {"SessionTimeOut": -1e300}})", false, -1, -1},
      {R"({"SessionConfig": {"SessionTimeOut": 4294967296}})", false, -1, -1},
      {R"({"SessionConfig": {"SessionTimeOut": "30"}})", false, -1, -1},
      {R"({"SessionConfig": 30, "UserData": 17})", false, -1, -1},
  };
  // ReadLoginResult returns true only when UserData holds a userid, which sets UserID;
  // SessionTimeOut takes a number from SessionConfig as a whole value, 29.6 giving 30, and a value
  // out of range, in text or missing leaves the -1 set below.
  for (const Case& c : cases) {
    TOvixWebClient client;
    // Both fields start at -1, so a field the reply does not set shows as -1.
    client.UserID = -1;
    client.SessionTimeOut = -1;
    EXPECT_EQ(client.ReadLoginResult(TJSON::parse(c.result)), c.found) << c.result;
    EXPECT_EQ(client.UserID, c.userID) << c.result;
    EXPECT_EQ(client.SessionTimeOut, c.timeOut) << c.result;
  }
  // A user ID that is no 32-bit number is no user ID, however the reply writes it.
  for (const char* userID : {"18446744073709551615", "2147483648", "17.5", "\"17\""}) {
    TOvixWebClient client;
    const std::string result =
        std::string(R"({"UserData": {"name": "M", "lastlogin": "", "userid": )") + userID + "}}";
    // 2147483648 is one past the largest 32-bit signed value; it, the largest 64-bit unsigned
    // value, a fraction and a quoted number all throw EOvixWebClient instead of being passed over
    // like a bad timeout.
    EXPECT_THROW(client.ReadLoginResult(TJSON::parse(result)), EOvixWebClient) << userID;
  }
}

// The text sent for a JSON value: what nlohmann writes, except that texts go
// byte for byte (also bytes that are no UTF-8, such as a Windows-1252 comment
// of the report upload, which nlohmann's writer refuses or replaces).
TEST(OvixWebClientJSON, TextOfEachKindOfValue) {
  struct TCase {
    TJSON value;
    std::string text;
  };
  const TCase cases[] = {
      {TJSON(nullptr), "null"},
      {TJSON(true), "true"},
      {TJSON(false), "false"},
      {TJSON(0), "0"},
      {TJSON(-42), "-42"},
      {TJSON(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {TJSON(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {TJSON(7.0), "7.0"},
      {TJSON(0.1), "0.1"},
      {TJSON(-1.5e300), "-1.5e+300"},
      {TJSON(""), R"("")"},
      {TJSON("plain text"), R"("plain text")"},
      {TJSON("q\"b\\s/"), R"("q\"b\\s/")"},
      {TJSON("\b\f\n\r\t\x01\x1f end"), R"("\b\f\n\r\t\u0001\u001f end")"},
      {TJSON("\"\"lead and trail\\"), R"("\"\"lead and trail\\")"},
      {TJSON("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {TJSON("\x80 \xE9 \xFF"), "\"\x80 \xE9 \xFF\""},
      {TJSON::array(), "[]"},
      {TJSON::object(), "{}"},
      {TJSON{{"b", 1}, {"a", TJSON::array({nullptr, "x", 2.5})}, {"k\"ey", TJSON{{"n", -3}}}},
       R"({"b":1,"a":[null,"x",2.5],"k\"ey":{"n":-3}})"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(JSONText(c.value), c.text);
    // nlohmann writes the same, where it can write the text at all.
    if (c.text.find('\x80') == std::string::npos) {
      EXPECT_EQ(JSONText(c.value), c.value.dump());
      EXPECT_EQ(TJSON::parse(JSONText(c.value)), c.value);
    }
  }
}

TEST(OvixWebClientLog, SecretsAreMasked) {
  // Each occurrence of the secret becomes five stars, whatever its length, and an empty secret
  // leaves the text as it is.
  EXPECT_EQ(MaskSecret("user docent geheim geheim", "geheim"), "user docent ***** *****");
  EXPECT_EQ(MaskSecret("niets", ""), "niets");
}

}  // namespace
}  // namespace notilo
