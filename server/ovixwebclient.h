#pragma once
// The HTTP and JSON client of the school's web service: plain requests (API
// description, RPC router), the session cookie, logon, REST calls and the
// request log. Each request has a libcurl handle of its own; the client's
// connections stay alive between requests in one share of its own.
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "server/restrow.h"

namespace notilo {

// Status is the HTTP status of the reply that was refused, 0 when the failure
// came from no status (transport, reply shape, address).
// The status of a failed request that got no reply at all.
inline constexpr int kNoReply = -1;

class EOvixWebClient : public Exception {
public:
  explicit EOvixWebClient(std::string message, int status = 0) : Exception(std::move(message)), status_(status) {}
  const char* ClassName() const noexcept override { return "EOvixWebClient"; }
  int Status() const noexcept { return status_; }

private:
  int status_;
};

// JSON values keep their members in the order they were written: the RPC
// envelope and the logon options travel in a fixed order.
using TJSON = nlohmann::ordered_json;

// JSON value kinds of the API description's parameter types.
enum TJSONtype { jtUnknown, jtNumber, jtString, jtBoolean, jtNull, jtArray, jtObject };
// The kind whose name equals the text ignoring case; -1 when none does.
int JSONTypeFromName(const std::string& name);

// The JSON text of a value; texts are written byte for byte.
std::string JSONText(const TJSON& value);
// Parses a reply text; raises EOvixWebClient with the reader's message.
TJSON ParseJSONText(const std::string& text);

class TAPIParamDefs;
class TListReader;

class TAPIParamDef {
public:
  explicit TAPIParamDef(TAPIParamDefs* collection = nullptr) : collection_(collection) {}
  const std::string& Name() const { return name_; }
  // Raises "Duplicate parameter name : "%s"" when another parameter of the collection has the name.
  void SetName(const std::string& name);
  std::string DisplayName() const;
  void Assign(const TAPIParamDef& other);

  int DataType = jtString;
  bool Required = true;

private:
  TAPIParamDefs* collection_;
  std::string name_;
};

class TAPIParamDefs {
public:
  TAPIParamDef& AddParam(const std::string& name, int dataType);
  // Searches from the last item, ignoring ASCII case; -1 when absent.
  int IndexOfName(const std::string& name) const;
  TAPIParamDef* FindParam(const std::string& name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TAPIParamDef& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Assign(const TAPIParamDefs& other);

private:
  std::vector<std::unique_ptr<TAPIParamDef>> items_;
};

class TServerAPIItem {
public:
  std::string Action;
  std::string Method;
  int ArgCount = 0;
  // Created empty on first access.
  TAPIParamDefs& Params();
  bool HasParams() const { return params_ != nullptr; }
  void Assign(const TServerAPIItem& other);

private:
  std::unique_ptr<TAPIParamDefs> params_;
};

class TServerAPI {
public:
  TServerAPIItem& AddItem();
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TServerAPIItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }

private:
  std::vector<std::unique_ptr<TServerAPIItem>> items_;
};

// The request log: a text file opened for appending, created when missing.
// Several logs of one run may hold the same file; each write goes to its end.
class TRequestLog {
public:
  explicit TRequestLog(const std::string& fileName);  // raises EFileError
  void Write(const std::string& bytes);               // raises EFileError
  const std::string& FileName() const { return fileName_; }

private:
  std::string fileName_;
  std::ofstream stream_;
};

// One HTTP request as the client sends it.
struct THTTPRequest {
  std::string Method = "GET";
  std::string URL;
  std::string Body;
  std::vector<std::string> Headers;  // "Name: value"
  std::string Cookie;                // name=value, empty for none
  bool BasicAuth = false;
  std::string UserName;
  std::string Password;
  // On a connection of its own, not one kept alive from an earlier request.
  bool FreshConnection = false;
};

// What came back: Completed is false when no whole reply with a status arrived
// (no connection, time-out, broken transfer, failed certificate check).
struct THTTPReply {
  bool Completed = false;
  int Status = 0;
  std::string Reason;
  std::string Body;
  // Name and value of each Set-Cookie header that holds no control character.
  std::vector<std::pair<std::string, std::string>> Cookies;
  std::string Error;  // libcurl's text when not completed
  int Code = 0;       // libcurl's result code; 0 when completed
  int ProxyStatus = 0;  // the proxy's answer to a tunnel (CONNECT); 0 without one
  // Some of a reply's header arrived before the request failed: the site was reached.
  bool ReplyBegun = false;
  std::string Location;  // where a redirect points
};

// Why a request did not succeed: a Dutch sentence for the teacher and the
// library's own text (or the reply's status line) for the details and the log.
struct TRequestFailure {
  std::string Cause;
  std::string Details;
};

// The Dutch cause of a reply that did not complete or did not succeed; empty
// for a completed reply with a 2xx status.
TRequestFailure DescribeFailure(const THTTPReply& reply);

// Verb numbers of RESTRequest.
enum TRESTVerb { rvGet = 0, rvPost = 1, rvPut = 2, rvDelete = 3 };

class TOvixWebClient {
public:
  TOvixWebClient();
  virtual ~TOvixWebClient();
  TOvixWebClient(const TOvixWebClient&) = delete;
  TOvixWebClient& operator=(const TOvixWebClient&) = delete;

  // Address rules.
  const std::string& URL() const { return url_; }
  const std::string& BaseURL() const { return baseURL_; }
  const std::string& RouterURL() const { return routerURL_; }
  void SetURL(const std::string& address);
  std::string ServerRoot() const { return baseURL_ + "bin/server.fcgi"; }

  // Credentials and results of the last logon.
  std::string UserName;
  std::string Password;
  int32_t UserID = 0;
  std::string DisplayName;
  TDateTime LastLogin = 0;
  int32_t SessionTimeOut = 0;

  std::string SessionCookie;
  std::string CookieName;  // empty: "FPWebSession"
  uint8_t RetryCount = 1;
  // Not owned; none means nothing is logged.
  TRequestLog* RequestLog = nullptr;

  // Transport settings. A transfer ends when it moves fewer than
  // LowSpeedLimit bytes a second for TimeoutMs (counted in whole seconds): a
  // slow reply goes on as long as it moves, a stalled one ends.
  long ConnectTimeoutMs = 15000;
  long TimeoutMs = 120000;
  long LowSpeedLimit = 100;
  // False opens a new connection for every request (only for comparisons).
  bool KeepAlive = true;
  // A file of certificates trusted in place of the system's; empty for the
  // system's own. Only tests, with a certificate of their own, set it.
  std::string CertificateAuthorities;

  TServerAPI& API() { return *api_; }
  int32_t TID() const { return tid_; }

  // Plain request: a POST with a body, else a GET; true on status 200.
  // logBody, when given, is logged in place of the body (secrets masked).
  bool HTTPRequest(const std::string& address, const std::string* body, std::string& response,
                   const std::string* logBody = nullptr);
  THTTPRequest CreateHTTP(const std::string& address);
  bool ReadSessionCookie(const THTTPReply& reply);
  // The transport's text of the last request that did not complete; empty otherwise.
  const std::string& LastTransportError() const { return lastTransportError_; }
  // Why the last request did not succeed (no reply, or a status other than
  // 2xx or 304; for a plain request other than 200), or why its reply (the API
  // description, an RPC reply) could not be used; empty after a success.
  const TRequestFailure& LastFailure() const { return lastFailure_; }

  // Request log.
  bool HasRequestLog() const { return RequestLog != nullptr; }
  void LogStart();
  void LogLine(const std::string& text);
  void LogFmt(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void LogData(const std::string& caption, const std::string* data);

  // API description.
  bool LoadAPI();
  void ReadAPI(TServerAPI& api, std::string& routerURL);
  void ReadActions(const TJSON& actions, TServerAPI& api);
  void ReadAPIMethod(const std::string& action, const TJSON& method, TServerAPIItem& item);

  // RPC router. logData, when given, is logged in place of data.
  TJSON RPCCall(const std::string& action, const std::string& method, const TJSON& data,
                const TJSON* logData = nullptr);
  std::optional<TJSON> PostJSON(const std::string& address, const TJSON& object, const TJSON* logObject = nullptr);
  static void CheckRPCResponse(TJSON& reply, TJSON& result, std::string& error);

  // Logon.
  bool Authenticate(const std::string& user, const std::string& password);
  bool ExternalAuthenticate(const std::string& provider, const std::string& user, const std::string& password);
  bool CallUserAPI(const std::string& method, const TJSON& args, const TJSON& logArgs);
  bool ReadLoginResult(const TJSON& result);

  // REST.
  std::string RESTURL(const std::string& resource, const std::string& id, const std::string& query) const;
  // The status, or -1 when the exchange did not complete.
  int RESTRequest(int verb, const std::string& resource, const std::string& id, const std::string& query,
                  const std::string* body, std::string* response);
  std::string RESTGet(const std::string& resource, const std::string& id, const std::string& query);
  std::optional<TJSON> RESTGetJSON(const std::string& resource, const std::string& id, const std::string& query);
  TJSON RESTGetList(const std::string& resource, const std::string& id, const std::string& query);
  // As RESTGetList, without building the whole reply when it has the usual shape.
  TJSONRows RESTGetRows(const std::string& resource, const std::string& id, const std::string& query);
  TJSON RESTPost(const std::string& resource, const TJSON& object);
  TJSON RESTPut(const std::string& resource, const std::string& id, const TJSON& object);
  TJSON RESTPutID(const std::string& resource, const TJSON& object, int64_t id);
  // RESTPutID for a caller that keeps nothing of the reply: the reply is checked alike.
  void RESTUpdate(const std::string& resource, const TJSON& object, int64_t id);
  std::optional<TJSON> RESTDelete(const std::string& resource, const std::string& id);
  void CheckStatus(int status, int expected, const std::string& response) const;
  void CheckStatusSet(int status, const std::vector<int>& accepted, const std::string& response) const;
  static bool ExtractErrorMessage(const std::string& response, std::string& message);
  static TDateTime RESTStrToDateTime(const std::string& text);

  // Sends one request as it stands on the client's connections; logs nothing.
  THTTPReply Perform(const THTTPRequest& request);

private:
  std::string EffectiveCookieName() const;
  // CallUserAPI with the password masked in the request log; keeps the credentials on success.
  bool LogOn(const std::string& method, const TJSON& args, const TJSON& logArgs, const std::string& user,
             const std::string& password);
  // The detail of a REST failure: the server's message or the body, or the
  // transport's text when the exchange did not complete.
  std::string FailureDetail(int status, const std::string& response) const;

  std::string url_;
  std::string baseURL_;
  std::string routerURL_;
  std::unique_ptr<TServerAPI> api_;
  int32_t tid_ = 0;
  std::string lastTransportError_;
  TRequestFailure lastFailure_;
  // The password of a logon in progress: its reply may quote it, and nothing
  // of it reaches the request log in clear.
  std::string logonSecret_;
  // The logon's request follows the API description at once, and a server may
  // close a kept-alive connection shortly after its reply without saying so.
  bool freshConnection_ = false;
  struct TCurl;
  std::unique_ptr<TCurl> curl_;
  std::unique_ptr<TListReader> listReader_;
};

// The text with every occurrence of the secret replaced by "*****".
std::string MaskSecret(const std::string& text, const std::string& secret);

}  // namespace notilo
