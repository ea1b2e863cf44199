#pragma once
// The stand-in's protocol: API description, RPC router with logon and
// report-point upload, session cookie, basic authentication and the generic
// REST layer, plus the control paths (/_control/...) that tests use to look
// inside and to inject faults.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/schoolserver/faults.h"
#include "tools/schoolserver/listoptions.h"
#include "tools/schoolserver/store.h"

namespace notilo::schoolserver {

// Users live in the store under this resource, out of the REST layer's reach.
inline constexpr const char* kUserResource = "_users";
inline constexpr const char* kCookieName = "FPWebSession";

struct TUser {
  int UserID = 0;
  std::string Login;
  std::string Password;
  std::string Name;
  std::string Office365;
};

class TSchoolService {
public:
  explicit TSchoolService(TStore& store);
  void Register(httplib::Server& server);
  TFaultPlan& Faults() { return faults_; }
  // Stops listening and closes every client connection.
  void Stop(httplib::Server& server);

  // The user that the logon text and password identify: the text is the login
  // itself or holds it between "[" and "]".
  std::optional<TUser> Authenticate(const std::string& userText, const std::string& password);
  std::optional<TUser> AuthenticateExternal(const std::string& account, const std::string& password);

private:
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Records the request, applies the faults planned for it, then serves it.
  httplib::Server::Handler Serve(THandler handler);
  void Record(const httplib::Request& req);

  void HandleAPI(const httplib::Request& req, httplib::Response& res);
  void HandleRouter(const httplib::Request& req, httplib::Response& res);
  json Logon(const json& data, bool external, httplib::Response& res);
  json SetRapportPunten(const json& data, bool cp1252, const httplib::Request& req);

  // False (with the refusal in res) when the request carries no valid basic authentication.
  bool CheckBasicAuth(const httplib::Request& req, httplib::Response& res);
  void HandleREST(const httplib::Request& req, httplib::Response& res);
  void RESTList(const std::string& resource, const httplib::Request& req, httplib::Response& res);
  void RESTCreate(const std::string& resource, const httplib::Request& req, httplib::Response& res);
  void RESTUpdate(const std::string& resource, int64_t id, const httplib::Request& req, httplib::Response& res);
  void RESTDelete(const std::string& resource, int64_t id, httplib::Response& res);

  std::string NewSession(int userID);
  bool HasSession(const httplib::Request& req);

  TStore& store_;
  TFaultPlan faults_;
  std::atomic<TUnknownFilters> unknownFilters_{TUnknownFilters::Match};
  std::mutex mutex_;
  std::map<std::string, int> sessions_;  // cookie value -> user ID
  // A request as /_control/requests shows it, kept as it came in: turned
  // into JSON only when asked for.
  struct TRecordedRequest {
    std::string Method, Path, Query, Cookie, ContentType, Authorization, Body;
    int RemotePort = -1;
  };
  std::deque<TRecordedRequest> requests_;
  // "Authorization" headers already accepted. The users are fixed once the
  // stand-in serves (seeded or generated at its start), so one stays accepted.
  std::set<std::string> acceptedLogons_;
  std::set<std::pair<std::string, int>> connections_;
  int requestCount_ = 0;
  int sessionCounter_ = 0;
};

// Refusal in the service's own shape: {"success": false, "message": ...}.
void Refuse(httplib::Response& res, int status, const std::string& message);
void ReplyJSON(httplib::Response& res, int status, const json& body);
// A request body as JSON: UTF-8, or Windows-1252 when it is no valid UTF-8
// (then *cp1252 is set). A body that is no JSON gives a discarded value.
json ParseBody(const std::string& body, bool* cp1252 = nullptr);

}  // namespace notilo::schoolserver
