// How requests are written and replies read, apart from any connection.
#include "server/httptransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notilo {
namespace {

using TCookies = std::vector<std::pair<std::string, std::string>>;

struct TRead {
  THTTPReplyReader::TState State = THTTPReplyReader::rsMore;
  THTTPReply Reply;
  bool Keeps = false;
  std::string Error;
};

// Feeds the whole text in pieces of at most `piece` bytes, then the close of
// the connection when `closes`.
TRead ReadReply(const std::string& text, size_t piece, bool closes) {
  TRead read;
  THTTPReplyReader reader(read.Reply);
  for (size_t at = 0; at < text.size() && read.State != THTTPReplyReader::rsFailed; at += piece)
    read.State = reader.Take(text.data() + at, std::min(piece, text.size() - at));
  if (closes && read.State == THTTPReplyReader::rsMore) read.State = reader.Closed();
  read.Keeps = reader.KeepsConnection();
  read.Error = reader.Error();
  return read;
}

TEST(HTTPReplyReader, EveryShapeOfReplyReadsAlikeHoweverItsBytesArrive) {
  struct Case {
    const char* name;
    std::string text;
    bool closes;  // the connection closes after the text
    int status;
    std::string reason;
    std::string body;
    bool keeps;
    TCookies cookies;
  };
  const std::vector<Case> cases = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhallo", false, 200, "OK", "hallo", true, {}},
      {"length zero", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", false, 201, "Created", "", true, {}},
      {"reason with spaces", "HTTP/1.1 404 Not Found Here\r\ncontent-length: 2\r\n\r\n{}", false, 404,
       "Not Found Here", "{}", true, {}},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", false, 200, "", "x", true, {}},
      {"line ends without CR", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", false, 200, "OK", "abc", true, {}},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhallo\r\nA\r\n 012345678\r\n0\r\n\r\n",
       false, 200, "OK", "hallo 012345678", true, {}},
      {"chunked with trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Na: 1\r\n\r\n",
       false, 200, "OK", "abc", true, {}},
      {"interim replies first", "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
                                "HTTP/1.1 200 Fine\r\nContent-Length: 2\r\n\r\nok",
       false, 200, "Fine", "ok", true, {}},
      {"no length: up to the close", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, 200, "OK", "until the end", false, {}},
      {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 200, "OK", "ok", false, {}},
      {"HTTP/1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok", false, 200,
       "OK", "ok", true, {}},
      {"Connection: close", "HTTP/1.1 200 OK\r\nConnection: foo, close\r\nContent-Length: 2\r\n\r\nok", false, 200, "OK",
       "ok", false, {}},
      {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, "No Content", "", true, {}},
      {"304 has no body even with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, 304,
       "Not Modified", "", true, {}},
      {"cookies", "HTTP/1.1 200 OK\r\nSet-Cookie: FPWebSession=abc123; Path=/; HttpOnly\r\nset-cookie:  b = 2 \r\n"
                  "Set-Cookie: =bad\r\nSet-Cookie: nothing\r\nContent-Length: 0\r\n\r\n",
       false, 200, "OK", "", true, {{"FPWebSession", "abc123"}, {"b", "2"}}},
      {"bytes after the reply", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1", false, 200, "OK", "ok", false,
       {}},
      {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", false, 200, "OK", "ok",
       true, {}},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {c.text.size(), size_t{1}, size_t{2}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const TRead read = ReadReply(c.text, piece, c.closes);
      ASSERT_EQ(read.State, THTTPReplyReader::rsDone) << read.Error;
      EXPECT_EQ(read.Reply.Status, c.status);
      EXPECT_EQ(read.Reply.Reason, c.reason);
      EXPECT_EQ(read.Reply.Body, c.body);
      EXPECT_EQ(read.Keeps, c.keeps);
      EXPECT_EQ(read.Reply.Cookies, c.cookies);
    }
  }
}

TEST(HTTPReplyReader, ABrokenOrCutReplyFailsWithAMessage) {
  struct Case {
    std::string text;
    bool closes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", true, "Empty reply from server"},
      {"HTTP/1.1 200 OK\r\nContent-Le", true, "The connection closed before the reply's headers ended"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", true, "transfer closed with 3 bytes remaining to read"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true,
       "transfer closed with outstanding read data remaining"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhallo\r\n", true,
       "transfer closed with outstanding read data remaining"},
      {"<html>hallo</html>\r\n\r\n", false, "Invalid status line in the reply"},
      {"HTTP/2 200 OK\r\n\r\n", false, "Invalid status line in the reply"},
      {"HTTP/1.1 20 OK\r\n\r\n", false, "Invalid status line in the reply"},
      {"HTTP/1.1 200OK\r\n\r\n", false, "Invalid status line in the reply"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, "Invalid Content-Length in the reply"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false,
       "Invalid Content-Length in the reply"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
       "Invalid Content-Length in the reply"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, "Invalid chunk size in the reply"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n", false, "Invalid chunk in the reply"},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", false, "The reply switches protocols"},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {std::max<size_t>(c.text.size(), 1), size_t{1}}) {
      SCOPED_TRACE(c.text + ", pieces of " + std::to_string(piece));
      const TRead read = ReadReply(c.text, piece, c.closes);
      EXPECT_EQ(read.State, THTTPReplyReader::rsFailed);
      EXPECT_EQ(read.Error, c.error);
      EXPECT_FALSE(read.Keeps);
    }
  }
}

TEST(HTTPReplyReader, AHeadThatNeverEndsIsNoReply) {
  THTTPReply reply;
  THTTPReplyReader reader(reply);
  const std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
  THTTPReplyReader::TState state = reader.Take("HTTP/1.1 200 OK\r\n", 17);
  for (int i = 0; i < 400 && state == THTTPReplyReader::rsMore; ++i) state = reader.Take(line.data(), line.size());
  EXPECT_EQ(state, THTTPReplyReader::rsFailed);
  EXPECT_EQ(reader.Error(), "The reply's headers are too long");
}

TEST(HTTPRequestWriter, EachKindOfRequestAsItGoesOnTheWire) {
  const THTTPTarget target = SplitURL("http://127.0.0.1:8080/bin/server.fcgi/REST/Punt/7?Limit=0");
  struct Case {
    const char* name;
    THTTPRequest request;
    std::string authorization;
    std::string expected;
  };
  const auto make = [](const char* method, std::string body, std::vector<std::string> headers, std::string cookie) {
    THTTPRequest request;
    request.Method = method;
    request.Body = std::move(body);
    request.Headers = std::move(headers);
    request.Cookie = std::move(cookie);
    return request;
  };
  const std::string start = " /bin/server.fcgi/REST/Punt/7?Limit=0 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
  const std::vector<Case> cases = {
      {"GET", make("GET", "", {}, ""), "", "GET" + start + "Accept: */*\r\n\r\n"},
      {"a GET sends no body", make("GET", "{}", {"Content-type: application/json"}, "FPWebSession=s1"), "",
       "GET" + start + "Accept: */*\r\nCookie: FPWebSession=s1\r\nContent-type: application/json\r\n\r\n"},
      {"PUT with body and authorization", make("PUT", "{\"a\":1}", {"Content-type: application/json"}, ""),
       "Authorization: Basic ZG9jZW50OmdlaGVpbQ==",
       "PUT" + start +
           "Authorization: Basic ZG9jZW50OmdlaGVpbQ==\r\nAccept: */*\r\nContent-type: application/json\r\n"
           "Content-Length: 7\r\n\r\n{\"a\":1}"},
      {"POST without type", make("POST", "x=1", {}, ""), "",
       "POST" + start + "Accept: */*\r\nContent-Length: 3\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nx=1"},
      {"empty POST", make("POST", "", {"Content-Type: application/json"}, ""), "",
       "POST" + start + "Accept: */*\r\nContent-Type: application/json\r\nContent-Length: 0\r\n\r\n"},
      {"DELETE without body", make("DELETE", "", {}, ""), "", "DELETE" + start + "Accept: */*\r\n\r\n"},
      {"a header without value sends nothing", make("GET", "", {"Expect:", "Accept:  "}, ""), "", "GET" + start + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "left over";
    WriteHTTPRequest(c.request, target, c.authorization, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(HTTPRequestWriter, OnlyCharactersAnAddressCannotHoldAreEncoded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"/REST/Leerling/?Naam=Claes&Limit=0%20", "/REST/Leerling/?Naam=Claes&Limit=0%20"},
      {"/?Naam=De Smet", "/?Naam=De%20Smet"},
      {" \"<>\\^`{|}", "%20%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/?Naam=Jos\xC3\xA9", "/?Naam=Jos%C3%A9"},
      {std::string("a\x01\x7F" "b\n", 5), "a%01%7Fb%0A"},
  };
  for (const auto& [url, encoded] : cases) EXPECT_EQ(EncodeUnsafe(url), encoded) << url;
}

TEST(HTTPRequestWriter, WhereEachAddressGoes) {
  struct Case {
    const char* url;
    const char* origin;
    const char* host;
    const char* path;
    bool tls;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/bin/server.fcgi/RPC/API/?extended=y", "http://127.0.0.1:8080/", "127.0.0.1:8080",
       "/bin/server.fcgi/RPC/API/?extended=y", false},
      {"https://school.example/ovix/x#frag", "https://school.example/", "school.example", "/ovix/x", true},
      {"HTTPS://School.Example:443/a", "https://School.Example:443/", "School.Example", "/a", true},
      {"http://school.example:80?q=1", "http://school.example:80/", "school.example", "/?q=1", false},
      {"https://school.example:80/", "https://school.example:80/", "school.example:80", "/", true},
      {"http://[::1]:8080/a", "http://[::1]:8080/", "[::1]:8080", "/a", false},
      {"http://[::1]/a", "http://[::1]/", "[::1]", "/a", false},
      {"http://jan:geheim@school.example/a", "http://jan:geheim@school.example/", "school.example", "/a", false},
      {"school.example:8080/ovix/", "http://school.example:8080/", "school.example:8080", "/ovix/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const THTTPTarget target = SplitURL(c.url);
    EXPECT_EQ(target.Origin, c.origin);
    EXPECT_EQ(target.Host, c.host);
    EXPECT_EQ(target.Path, c.path);
    EXPECT_EQ(target.TLS, c.tls);
  }
}

}  // namespace
}  // namespace notilo
