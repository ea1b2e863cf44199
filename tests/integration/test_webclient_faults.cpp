// The web client against replies that go wrong (a false length, a silent
// close, a proxy's refusal, a redirect, an untrusted certificate) and through
// proxies that close every connection after its reply: each failure says why,
// and the same client goes on working.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/ovixwebclient.h"
#include "tests/integration/rawserver_fixture.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::ClosedPort;
using testing::Listens;
using testing::ReadRawRequest;
using testing::RunProgram;
using testing::SendAll;
using testing::TForwardProxy;
using testing::TRawRequest;
using testing::TRawServer;
using testing::TScopedEnvironment;
using testing::TStandIn;
using testing::TTempDir;
using testing::TTLSServer;

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A server that answers the first request of each connection with the same
// bytes and then closes it.
class TFixedReplyServer {
public:
  explicit TFixedReplyServer(std::string reply)
      : reply_(std::move(reply)), server_([this](int sock) {
          if (TRawRequest request; ReadRawRequest(sock, request)) SendAll(sock, reply_);
        }) {}
  std::string WebSite() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }

private:
  std::string reply_;
  TRawServer server_;
};

// A proxy that turns down every request, a tunnel too, for want of its password.
class TRefusingProxy {
public:
  TRefusingProxy()
      : server_([](int sock) {
          TRawRequest request;
          if (ReadRawRequest(sock, request))
            SendAll(sock,
                    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"school\"\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
        }) {}
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

private:
  TRawServer server_;
};

class WebClientFaultTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { standIn = std::make_unique<TStandIn>(); }
  static void TearDownTestSuite() { standIn.reset(); }

  void SetUp() override {
    client.ConnectTimeoutMs = 5000;
    client.TimeoutMs = 10000;
  }

  // The API description from the stand-in, over the same client.
  void ExpectAGoodRequest() {
    client.SetURL(standIn->WebSite());
    EXPECT_TRUE(client.LoadAPI()) << client.LastFailure().Details;
    EXPECT_TRUE(client.LastFailure().Cause.empty()) << client.LastFailure().Cause;
  }

  static std::unique_ptr<TStandIn> standIn;
  TOvixWebClient client;
};

std::unique_ptr<TStandIn> WebClientFaultTest::standIn;

// Each reply fails the logon's first request with its own cause, and the same
// client then reads the stand-in's API description.
TEST_F(WebClientFaultTest, AFailedRequestSaysWhyAndTheNextOneWorks) {
  struct Case {
    const char* name;
    std::string reply;
    std::string cause;    // the start of the Dutch cause
    std::string details;  // found in the details
  } cases[] = {
      {"a length no reply has", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n{\"url\": \"/\"}",
       "De verbinding met de website werd onderbroken.", "transfer closed"},
      {"a redirect", "HTTP/1.1 301 Moved Permanently\r\nLocation: https://elders.example/school/\r\nContent-Length: 0\r\n\r\n",
       "Het adres antwoordde met een doorverwijzing (301)", "https://elders.example/school/"},
      {"a temporary redirect", "HTTP/1.1 302 Found\r\nLocation: /aanmelden\r\nContent-Length: 0\r\n\r\n",
       "Het adres antwoordde met een doorverwijzing (302)", "HTTP 302 Found"},
      {"a reason phrase with control characters",
       "HTTP/1.1 503 Onderhoud\x1b[2J\x07 tot 8 uur\r\nContent-Length: 0\r\n\r\n", "De website antwoordde met de fout 503.",
       "HTTP 503 Onderhoud?[2J? tot 8 uur"},
      {"no API description", "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<html></html>",
       "Het antwoord van de website is geen beschrijving van de webdienst.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFixedReplyServer site(c.reply);
    client.SetURL(site.WebSite());
    EXPECT_FALSE(client.LoadAPI());
    const TRequestFailure failure = client.LastFailure();
    EXPECT_EQ(failure.Cause.rfind(c.cause, 0), 0u) << failure.Cause;
    EXPECT_NE(failure.Details.find(c.details), std::string::npos) << failure.Details;
    EXPECT_FALSE(HasControlCharacter(failure.Cause));
    ExpectAGoodRequest();
  }

  // A reason phrase reaches neither a REST call's message nor the request log with its control characters.
  TTempDir dir;
  TRequestLog log(dir.File("requests.log"));
  TFixedReplyServer site("HTTP/1.1 500 Fout\r\x1b[31m rood\r\nContent-Length: 0\r\n\r\n");
  client.SetURL(site.WebSite());
  client.RequestLog = &log;
  std::string message;
  try {
    client.RESTGetList("notilo", "", "Limit=0");
  } catch (const EOvixWebClient& e) {
    message = e.what();
  }
  client.RequestLog = nullptr;
  EXPECT_EQ(message, "Request failed with code 500, message: Fout??[31m rood");
  std::string logged = testing::ReadFileText(dir.File("requests.log"));
  logged.erase(std::remove(logged.begin(), logged.end(), '\r'), logged.end());
  logged.erase(std::remove(logged.begin(), logged.end(), '\n'), logged.end());
  EXPECT_NE(logged.find("Request result (500): Fout??[31m rood"), std::string::npos) << logged;
  EXPECT_FALSE(HasControlCharacter(logged));
  ExpectAGoodRequest();
}

// Answers the requests of each connection in turn: a good reply kept alive,
// then a broken status line with a folded header line, after which it closes.
class TGoodThenBrokenServer {
public:
  TGoodThenBrokenServer()
      : server_([this](int sock) {
          for (TRawRequest request; ReadRawRequest(sock, request);) {
            if (count_++ % 2 == 1) {
              SendAll(sock, "HTTP/i\n :\n");
              return;
            }
            if (!SendAll(sock, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: FPWebSession=goed\r\n\r\n{}")) return;
          }
        }) {}
  std::string WebSite() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }

private:
  std::atomic<int> count_{0};
  TRawServer server_;
};

// libcurl 7.88 corrupted the memory of a handle that had done a transfer when
// such a reply came: good, bad, good, bad on one client, every kind of request.
TEST_F(WebClientFaultTest, AMalformedReplyFailsAndTheNextRequestWorks) {
  TGoodThenBrokenServer site;
  client.SetURL(site.WebSite());
  const std::string address = site.WebSite() + "lijst";
  const std::string body = "{\"Naam\": \"Twee\"}";
  // The site was reached; what it said could not be read.
  const auto expectDutchCause = [this] {
    EXPECT_EQ(client.LastFailure().Cause, "Het antwoord van de website kon niet gelezen worden.");
    EXPECT_FALSE(client.LastFailure().Details.empty());
  };
  const std::function<void(bool)> kinds[] = {
      [&](bool good) {
        THTTPRequest get;
        get.URL = address;
        const THTTPReply reply = client.Perform(get);
        EXPECT_EQ(reply.Completed, good) << reply.Error;
        if (good) {
          EXPECT_EQ(reply.Body, "{}");
        }
      },
      [&](bool good) {
        std::string response;
        EXPECT_EQ(client.HTTPRequest(address, &body, response), good);
        if (good) {
          EXPECT_EQ(response, "{}");
        }
      },
      [&](bool good) {
        if (good) {
          EXPECT_EQ(client.RESTGet("lijst", "", ""), "{}");
        } else {
          EXPECT_THROW(client.RESTGet("lijst", "", ""), EOvixWebClient);
        }
      },
      [&](bool good) {
        if (good) {
          EXPECT_EQ(client.RESTDelete("lijst", "3"), TJSON::object());
        } else {
          EXPECT_THROW(client.RESTDelete("lijst", "3"), EOvixWebClient);
        }
      },
  };
  for (int round = 0; round < 3; ++round) {
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
      SCOPED_TRACE("round " + std::to_string(round) + ", request kind " + std::to_string(kind));
      kinds[kind](true);
      EXPECT_TRUE(client.LastFailure().Cause.empty()) << client.LastFailure().Cause;
      kinds[kind](false);
      expectDutchCause();
    }
  }
  EXPECT_EQ(client.SessionCookie, "goed");
  ExpectAGoodRequest();
}

TEST_F(WebClientFaultTest, AProxyThatRefusesThePasswordIsNamed) {
  TTLSServer tls;
  const bool haveTLS = tls.Start();
  TRefusingProxy proxy;
  const std::string proxyURL = proxy.URL();
  {
    TScopedEnvironment environment({{"http_proxy", proxyURL.c_str()}, {"https_proxy", proxyURL.c_str()},
                                    {"HTTPS_PROXY", nullptr}, {"ALL_PROXY", nullptr}, {"all_proxy", nullptr},
                                    {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
    // Plain http gets the proxy's reply; https its refusal of the tunnel.
    std::vector<std::string> sites = {"http://school.test:8080/"};
    if (haveTLS) sites.push_back(tls.URL("", "school.test"));
    for (const std::string& site : sites) {
      SCOPED_TRACE(site);
      client.SetURL(site);
      EXPECT_FALSE(client.LoadAPI());
      EXPECT_EQ(client.LastFailure().Cause.rfind("De proxy weigert het wachtwoord (407)", 0), 0u)
          << client.LastFailure().Cause;
      EXPECT_FALSE(client.LastFailure().Details.empty());
      // The stand-in on this machine is reached without the proxy.
      ExpectAGoodRequest();
    }
  }
  if (!haveTLS) GTEST_SKIP() << "no openssl program to make a certificate: only plain http was tried";
}

TEST_F(WebClientFaultTest, AnUntrustedCertificateIsNamed) {
  TTLSServer tls;
  if (!tls.Start()) GTEST_SKIP() << "no openssl program to make a certificate";
  client.SetURL(tls.URL(""));
  EXPECT_FALSE(client.LoadAPI());
  EXPECT_EQ(client.LastFailure().Cause, "Het certificaat van de website wordt niet vertrouwd.");
  EXPECT_NE(client.LastFailure().Details.find("certificate"), std::string::npos) << client.LastFailure().Details;
  ExpectAGoodRequest();
}

// Replies every request of a connection, then takes the next one and closes
// without a word: the connection looks alive until it is used.
class TSilentServer {
public:
  TSilentServer()
      : server_([this](int sock) {
          TRawRequest request;
          if (!ReadRawRequest(sock, request)) return;
          Record(request.Line);
          if (!SendAll(sock, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")) return;
          if (ReadRawRequest(sock, request)) Record(request.Line);
        }) {}
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/" + path;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

private:
  void Record(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
  TRawServer server_;
};

// A GET goes again on a fresh connection however often a kept-alive one dies
// (libcurl alone gives up after five times in a handle's life); a POST taken
// by a dying connection fails, sent once.
TEST_F(WebClientFaultTest, AServerThatClosesSilentlyAfterEachReply) {
  TSilentServer site;
  THTTPRequest get;
  get.URL = site.URL("lijst");
  for (int i = 0; i < 12; ++i) {
    const THTTPReply reply = client.Perform(get);
    ASSERT_TRUE(reply.Completed) << "request " << i << ": " << reply.Error;
    EXPECT_EQ(reply.Body, "{}");
  }
  THTTPRequest post;
  post.Method = "POST";
  post.URL = site.URL("bewaar");
  post.Body = "{\"Naam\": \"Eenmaal\"}";
  const THTTPReply lost = client.Perform(post);
  EXPECT_FALSE(lost.Completed);
  // Which of the two libcurl reports depends on how often it resent before.
  const std::string cause = client.LastFailure().Cause;
  EXPECT_TRUE(cause == "De verbinding werd verbroken nadat de vraag verstuurd was; ze werd niet opnieuw verstuurd." ||
              cause == "De verbinding met de website werd onderbroken.")
      << cause;
  const std::vector<std::string> lines = site.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /bewaar HTTP/1.1"), 1);
  ExpectAGoodRequest();
}

// A large reply that keeps moving, however slowly, arrives whole long after
// the time the client waits for progress; one that stops moving ends.
TEST_F(WebClientFaultTest, ASlowReplyIsNotADeadOne) {
  constexpr int kPieces = 20;
  const std::string piece(1000, 'x');
  std::atomic<bool> stall{false};
  TRawServer site([&](int sock) {
    TRawRequest request;
    if (!ReadRawRequest(sock, request)) return;
    if (!SendAll(sock, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kPieces * piece.size()) + "\r\n\r\n"))
      return;
    // Stalled: nothing until the client gives up and closes.
    pollfd closed{sock, POLLIN, 0};
    if (stall && poll(&closed, 1, 8000) != 0) return;
    for (int i = 0; i < kPieces; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!SendAll(sock, piece)) return;
    }
  });
  // libcurl measures the speed once a second: a window of two gives it room.
  client.TimeoutMs = 2000;
  THTTPRequest request;
  request.URL = "http://127.0.0.1:" + std::to_string(site.Port()) + "/punten";
  const auto start = std::chrono::steady_clock::now();
  const THTTPReply slow = client.Perform(request);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  ASSERT_TRUE(slow.Completed) << slow.Error;
  EXPECT_EQ(slow.Body.size(), kPieces * piece.size());

  stall = true;
  const THTTPReply stalled = client.Perform(request);
  EXPECT_FALSE(stalled.Completed) << stalled.Body.size();
  EXPECT_EQ(client.LastFailure().Cause, "De website antwoordt niet: de verbinding staat stil.");
  ExpectAGoodRequest();
}

// What the proxy saw: how many POST requests reached it.
long Posts(const std::vector<std::string>& lines) {
  return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("POST ", 0) == 0; });
}

// 50 logons and 50 saves in a row over one client, each POST sent once.
void LogOnAndSaveThroughTheProxy(TOvixWebClient& client, TStandIn& standIn) {
  client.SetURL("http://school.test:" + std::to_string(standIn.Port()) + "/");
  standIn.ClearRequests();
  int64_t id = 0;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE("logon and save " + std::to_string(i));
    ASSERT_TRUE(client.LoadAPI()) << client.LastFailure().Cause << " " << client.LastFailure().Details;
    ASSERT_TRUE(client.Authenticate("docent", "geheim")) << client.LastFailure().Details;
    const std::string naam = "Via de proxy " + std::to_string(i);
    ASSERT_NO_THROW(id = client.RESTPost("notilo", TJSON{{"Naam", naam}})["ID"].get<int64_t>());
    ASSERT_NO_THROW(client.RESTUpdate("notilo", TJSON{{"Naam", naam + " gewijzigd"}}, id));
  }
  int posts = 0;
  for (const auto& request : standIn.Requests()) posts += request["method"] == "POST";
  EXPECT_EQ(posts, 100);
}

// A proxy of the test's own that closes each connection silently, at the worst
// moment: when the next request has arrived.
TEST_F(WebClientFaultTest, AProxyThatClosesSilentlyCostsNoLogonAndNoSave) {
  TForwardProxy proxy(false, true);
  const std::string proxyURL = proxy.URL();
  TScopedEnvironment environment({{"http_proxy", proxyURL.c_str()}, {"ALL_PROXY", nullptr}, {"all_proxy", nullptr},
                                  {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
  LogOnAndSaveThroughTheProxy(client, *standIn);
  // Every POST that reached the proxy went on to the service: none was lost on a dying connection.
  EXPECT_EQ(Posts(proxy.Lines()), 100);
}

// tinyproxy on a loopback port of its own, with what Debian's configuration
// sets, handing every request to `upstream`; stopped with the object.
class TTinyProxy {
public:
  explicit TTinyProxy(int upstream) {
    port_ = ClosedPort();
    std::ofstream(dir_.File("tinyproxy.conf"))
        << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 600\nMaxClients 100\nAllow 127.0.0.1\n"
        << "ViaProxyName \"tinyproxy\"\nLogLevel Critical\nUpstream http 127.0.0.1:" << upstream << "\n";
    if (RunProgram({"tinyproxy", "-d", "-c", dir_.File("tinyproxy.conf")}, &pid_) != 0) return;
    for (int i = 0; i < 100 && !Listens(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~TTinyProxy() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TTinyProxy(const TTinyProxy&) = delete;
  TTinyProxy& operator=(const TTinyProxy&) = delete;
  bool Running() const { return pid_ > 0 && Listens(port_); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  TTempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Through tinyproxy, which closes each connection after its reply without
// saying so; only the test's own proxy behind it knows the name school.test.
TEST_F(WebClientFaultTest, TinyproxyCostsNoLogonAndNoSave) {
  TForwardProxy names(false);
  TTinyProxy tinyproxy(names.Port());
  if (!tinyproxy.Running()) GTEST_SKIP() << "no tinyproxy program (scripts/install-deps installs it)";
  const std::string proxyURL = tinyproxy.URL();
  TScopedEnvironment environment({{"http_proxy", proxyURL.c_str()}, {"ALL_PROXY", nullptr}, {"all_proxy", nullptr},
                                  {"no_proxy", nullptr}, {"NO_PROXY", nullptr}});
  LogOnAndSaveThroughTheProxy(client, *standIn);
  EXPECT_EQ(Posts(names.Lines()), 100);
}

}  // namespace
}  // namespace notilo
