/*
 * Ties the service to the HTTP server. Register installs the protocol routes through Serve, plus
 * the /_control routes that tests use, and shared helpers shape JSON replies and parse request
 * bodies. Every protocol request passes through Serve, which records it in the bounded request log
 * and applies the planned faults before, instead of, or after calling the real handler. The
 * request log, connection set, counters and sessions are shared between server threads and guarded
 * by mutex_, while list calls read the unknown-filter mode as an atomic. Logons are checked
 * against the store's user records, and sessions are tokens mapped to user IDs.
 */
#include "tools/schoolserver/service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/textutil.h"

namespace notilo::schoolserver {

namespace {

// Shuts down the client connections whose peer port is `port` (every one for
// 0), or with `allBut` every one but that. The server library does not hand out
// its sockets, so they are found among the process's descriptors; the stand-in
// opens no connections of its own.
void ShutdownConnections(int port, bool allBut = false) {
  // Only descriptors below 4096 are looked at.
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    // Descriptors that are not connected sockets fail getpeername and are skipped, as are peers
    // that are not IPv4, so the listening socket is never shut down.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || peer.sin_family != AF_INET) continue;
    // With allBut false, a peer whose port equals port is shut. With allBut true the test is
    // inverted, so for port 5000 a peer on 5001 is shut and one on 5000 is kept. Port 0 shuts
    // every connection either way.
    if (port == 0 || (ntohs(peer.sin_port) == port) != allBut) shutdown(fd, SHUT_RDWR);
  }
}

// Fields missing from the record become 0 or empty text.
TUser UserFromRecord(const json& record) {
  TUser user;
  user.UserID = record.value("userid", 0);
  user.Login = record.value("login", "");
  user.Password = record.value("password", "");
  user.Name = record.value("name", "");
  user.Office365 = record.value("office365", "");
  return user;
}

}  // namespace

void Refuse(httplib::Response& res, int status, const std::string& message) {
  ReplyJSON(res, status, json{{"success", false}, {"message", message}});
}

void ReplyJSON(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // With the replace error handler, invalid UTF-8 in strings is written as replacement characters
  // instead of throwing, so a reply can always be serialized.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

json ParseBody(const std::string& body, bool* cp1252) {
  // Parsing without exceptions yields a discarded value on failure.
  json parsed = json::parse(body, nullptr, false);
  if (cp1252) *cp1252 = false;
  if (parsed.is_discarded()) {
    // Only a body that fails as UTF-8 is retried after Windows-1252 conversion, and *cp1252
    // becomes true only when that second parse succeeds.
    parsed = json::parse(CP1252ToUTF8(body), nullptr, false);
    if (cp1252) *cp1252 = !parsed.is_discarded();
  }
  return parsed;
}

TSchoolService::TSchoolService(TStore& store) : store_(store) {}

void TSchoolService::Stop(httplib::Server& server) {
  faults_.Stop();
  server.stop();
  // Kept-alive connections would hold the server's threads until they time out.
  ShutdownConnections(0);
}

void TSchoolService::Register(httplib::Server& server) {
  using httplib::Request;
  using httplib::Response;
  // Any prefix (the website's own folder) may come first; the shortest is
  // tried first, being the usual one, so a request does not backtrack through its whole path.
  server.Get(R"(.*?/bin/server\.fcgi/RPC/API/?)", Serve([this](const Request& q, Response& r) { HandleAPI(q, r); }));
  server.Post(R"(.*?/bin/server\.fcgi/RPC/ROUTER/?)", Serve([this](const Request& q, Response& r) { HandleRouter(q, r); }));
  // The resource capture may not be empty but the ID capture may, so "REST/Leerling/" lists and
  // "REST/Leerling/7" addresses one record.
  const char* rest = R"(.*?/bin/server\.fcgi/REST/([^/]+)/([^/]*))";
  const auto restHandler = Serve([this](const Request& q, Response& r) { HandleREST(q, r); });
  server.Get(rest, restHandler);
  server.Post(rest, restHandler);
  server.Put(rest, restHandler);
  server.Delete(rest, restHandler);

  // connections counts the distinct address and port pairs seen since the log was last cleared.
  server.Get("/_control/stats", [this](const Request&, Response& res) {
    std::lock_guard lock(mutex_);
    ReplyJSON(res, 200, json{{"requests", requestCount_},
                             {"connections", connections_.size()},
                             {"sessions", sessions_.size()}});
  });
  server.Get("/_control/requests", [this](const Request&, Response& res) {
    std::lock_guard lock(mutex_);
    json entries = json::array();
    for (const TRecordedRequest& request : requests_)
      entries.push_back(json{{"method", request.Method},
                             {"path", request.Path},
                             {"query", request.Query},
                             {"cookie", request.Cookie},
                             {"contentType", request.ContentType},
                             {"authorization", request.Authorization},
                             {"body", CP1252ToUTF8(request.Body)},
                             {"remotePort", request.RemotePort}});
    ReplyJSON(res, 200, entries);
  });
  // Clears the log, the connection set and the request counter together, while sessions stay.
  server.Delete("/_control/requests", [this](const Request&, Response& res) {
    std::lock_guard lock(mutex_);
    requests_.clear();
    connections_.clear();
    requestCount_ = 0;
    res.status = 204;
  });
  server.Post("/_control/faults", [this](const Request& req, Response& res) {
    try {
      faults_.Set(ParseFaults(req.body));
      res.status = 204;
    } catch (const std::exception& e) {
      Refuse(res, 400, e.what());
    }
  });
  // "reuse" or "new": how a new row is numbered (see TStore::SetReuseIDs);
  // "<resource> from N": its new rows are numbered from N on (see TStore::SetFirstID).
  server.Post("/_control/ids", [this](const Request& req, Response& res) {
    const size_t from = req.body.find(" from ");
    int64_t first = 0;
    // A body such as "Leerling from 500" sets the first ID. from > 0 requires a resource name, the
    // first space must be the one before "from" so the name holds no space, and N must parse as a
    // non-negative integer.
    if (from != std::string::npos && from > 0 && req.body.find(' ') == from &&
        TryStrToInt64(req.body.substr(from + 6), first) && first >= 0) {
      store_.SetFirstID(req.body.substr(0, from), first);
    } else if (req.body == "reuse" || req.body == "new") {
      store_.SetReuseIDs(req.body == "reuse");
    } else {
      return Refuse(res, 400, "Verwacht \"reuse\", \"new\" of \"<resource> from N\"");
    }
    res.status = 204;
  });
  // "match", "refuse" or "ignore": what list calls do with filters the interface does not document.
  server.Post("/_control/filters", [this](const Request& req, Response& res) {
    try {
      unknownFilters_ = ParseUnknownFilters(req.body);
      res.status = 204;
    } catch (const std::exception& e) {
      Refuse(res, 400, e.what());
    }
  });
  // As a service does with connections that stood idle too long: every client
  // connection but the caller's is closed.
  server.Post("/_control/disconnect", [](const Request& req, Response& res) {
    // The caller's own connection is recognized by its remote port and left open, so that the
    // reply can reach it.
    ShutdownConnections(req.remote_port, true);
    res.status = 204;
  });
  server.Get("/_control/uploads", [this](const Request&, Response& res) {
    ReplyJSON(res, 200, json(store_.Uploads()));
  });
  server.set_error_handler([](const Request& req, Response& res) {
    // A reply that already has a body, such as a refusal, is kept. An empty one, as for an
    // unmatched path, gets a refusal with the current status.
    if (res.body.empty()) Refuse(res, res.status, "Onbekend adres: " + req.path);
  });
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
    std::string message = "Interne fout";
    try {
      // Rethrowing recovers the message of a standard exception, and any other thrown value leaves
      // the plain message.
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      message += std::string(": ") + e.what();
    } catch (...) {
    }
    Refuse(res, 500, message);
  });
}

httplib::Server::Handler TSchoolService::Serve(THandler handler) {
  // handler is captured by value, so each registered route keeps its own copy.
  return [this, handler](const httplib::Request& req, httplib::Response& res) {
    Record(req);
    // Faults are applied in the order Next returns them. A delay goes on to the next fault, while
    // every other kind ends the request here.
    for (const TFault& fault : faults_.Next()) {
      switch (fault.Kind) {
        case TFaultKind::Delay:
          faults_.Delay(fault.DelayMs);
          break;
        case TFaultKind::Drop:
          // The connection is shut before the status is set, so the client sees the connection
          // drop rather than a reply.
          ShutdownConnections(req.remote_port);
          res.status = 500;
          res.set_header("Connection", "close");
          return;
        case TFaultKind::Status:
          // 204 and 304 replies carry no body: one would be read as the next reply.
          if (fault.Status == 204 || fault.Status == 304)
            ;
          else if (!fault.HasBody)
            Refuse(res, fault.Status, Format("Gesimuleerde fout %d", fault.Status));
          else
            res.set_content(fault.Body, StartsText("<", fault.Body) ? "text/html" : "application/json");
          res.status = fault.Status;
          return;
        case TFaultKind::Body:
          res.status = fault.Status;
          res.set_content(fault.Body, StartsText("<", fault.Body) ? "text/html" : "application/json");
          return;
        // The request takes effect; only its reply is lost.
        case TFaultKind::AppliedDrop:
          // The real handler runs first, so its store changes persist before its reply is thrown
          // away.
          handler(req, res);
          ShutdownConnections(req.remote_port);
          res = httplib::Response();
          res.status = 500;
          res.set_header("Connection", "close");
          return;
        case TFaultKind::AppliedStatus:
          handler(req, res);
          // Resetting the response also drops headers the handler set, such as the Set-Cookie of a
          // logon.
          res = httplib::Response();
          Refuse(res, 500, "Gesimuleerde fout 500 na verwerking");
          return;
      }
    }
    handler(req, res);
  };
}

void TSchoolService::Record(const httplib::Request& req) {
  // The query text is everything after the first '?' of the raw target, and empty when there is
  // none.
  const size_t query = req.target.find('?');
  TRecordedRequest entry{req.method,
                         req.path,
                         query == std::string::npos ? "" : req.target.substr(query + 1),
                         req.get_header_value("Cookie"),
                         req.get_header_value("Content-Type"),
                         req.get_header_value("Authorization"),
                         req.body,
                         req.remote_port};
  std::lock_guard lock(mutex_);
  ++requestCount_;
  connections_.insert({req.remote_addr, req.remote_port});
  // Bounded, so a benchmark run cannot grow the stand-in without end.
  if (requests_.size() >= 10000) requests_.pop_front();
  requests_.push_back(std::move(entry));
}

std::optional<TUser> TSchoolService::Authenticate(const std::string& userText, const std::string& password) {
  for (const json& record : store_.List(kUserResource)) {
    const TUser user = UserFromRecord(record);
    // The bracket form is skipped for an empty login, which would otherwise match any text
    // containing "[]".
    const bool named = userText == user.Login ||
                       (!user.Login.empty() && userText.find("[" + user.Login + "]") != std::string::npos);
    // An empty password never matches, even for a user stored without one, and the first matching
    // user in list order wins.
    if (named && !password.empty() && password == user.Password) return user;
  }
  return std::nullopt;
}

std::optional<TUser> TSchoolService::AuthenticateExternal(const std::string& account, const std::string& password) {
  for (const json& record : store_.List(kUserResource)) {
    const TUser user = UserFromRecord(record);
    // The account compares without regard to case, the password exactly.
    if (!user.Office365.empty() && SameText(account, user.Office365) && !password.empty() &&
        password == user.Password)
      return user;
  }
  return std::nullopt;
}

std::string TSchoolService::NewSession(int userID) {
  // The generator is seeded once per process and shared by all sessions, and it is advanced under
  // the mutex taken below.
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex_);
  // A token is 8 hex digits of the counter followed by 16 random hex digits, so the first session
  // starts with "00000001" and no two tokens share a counter part.
  const std::string token = Format("%08x%016llx", ++sessionCounter_, static_cast<unsigned long long>(random()));
  sessions_[token] = userID;
  return token;
}

bool TSchoolService::HasSession(const httplib::Request& req) {
  const std::string cookies = req.get_header_value("Cookie");
  std::lock_guard lock(mutex_);
  for (const std::string& part : SplitString(cookies, ';')) {
    const std::string cookie = Trim(part);
    const size_t eq = cookie.find('=');
    // Cookie names compare exactly, and any cookie of this name that holds a known token is
    // enough.
    if (eq != std::string::npos && cookie.substr(0, eq) == kCookieName && sessions_.count(cookie.substr(eq + 1)))
      return true;
  }
  return false;
}

}  // namespace notilo::schoolserver
