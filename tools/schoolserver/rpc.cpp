/*
 * Implements the remoting interface. HandleAPI serves a script that describes the callable actions
 * and where the router lives. HandleRouter takes one JSON envelope per request, checks it and
 * dispatches to logon or to the report-point upload. Every router reply has status 200 and carries
 * either a result or an error message, echoing the envelope's tid, action and method once they are
 * validated. Logon creates a session cookie through NewSession, and SetRapportPunten needs that
 * cookie and stores each point together with the encoding its body arrived in.
 */
#include "base/cp1252.h"
#include "base/datetime.h"
#include "base/format.h"
#include "tools/schoolserver/service.h"

namespace notilo::schoolserver {

namespace {

json Param(const char* name, const char* type, bool required) {
  return json{{"name", name}, {"type", type}, {"required", required}};
}

// In each entry below, len equals the number of parameter definitions, the optional ones included.
json Method(const char* name, int len, json params) {
  return json{{"name", name}, {"len", len}, {"paramdefs", std::move(params)}};
}

json Actions() {
  return json{
      {"OvixUserAPI",
       json::array({Method("Authenticate", 3,
                           {Param("UserName", "jtString", true), Param("Password", "jtString", true),
                            Param("Options", "jtObject", false)}),
                    Method("ExternalAuthenticate", 4,
                           {Param("Provider", "jtString", true), Param("UserName", "jtString", true),
                            Param("Password", "jtString", true), Param("Options", "jtObject", false)})})},
      {"NotiloAPI", json::array({Method("SetRapportPunten", 1, {Param("Punten", "jtArray", true)})})}};
}

// True only for an integer JSON number, so 3.0 or "3" does not count.
bool IsInt(const json& record, const char* key) { return record.contains(key) && record[key].is_number_integer(); }

// Writes two lowercase hex digits per byte, so "AB" becomes "4142".
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += Format("%02x", c);
  return out;
}

}  // namespace

void TSchoolService::HandleAPI(const httplib::Request& req, httplib::Response& res) {
  std::string router = req.path;
  // Keeps the path up to and including the slash before "API", so "/site/bin/server.fcgi/RPC/API/"
  // becomes "/site/bin/server.fcgi/RPC/" and then gets "ROUTER/" appended. The route's pattern
  // ensures that "/API" is present.
  router.resize(router.rfind("/API") + 1);
  const json description{{"url", router + "ROUTER/"}, {"type", "remoting"}, {"actions", Actions()}};
  // Served as a script assignment, the way the school's service does.
  res.status = 200;
  res.set_content("OvixAPI = " + description.dump() + "\n", "text/javascript");
}

void TSchoolService::HandleRouter(const httplib::Request& req, httplib::Response& res) {
  bool cp1252 = false;
  // cp1252 tells whether the body parsed only after conversion from Windows-1252. It is passed on
  // so that the upload can record the encoding.
  const json envelope = ParseBody(req.body, &cp1252);
  json reply{{"type", "rpc"}};
  try {
    // A missing or non-string action or method, a non-integer tid, or a type other than "rpc"
    // leads to the error reply below.
    if (!envelope.is_object() || !envelope.contains("action") || !envelope["action"].is_string() ||
        !envelope.contains("method") || !envelope["method"].is_string() || !envelope.contains("tid") ||
        !envelope["tid"].is_number_integer() || envelope.value("type", "") != "rpc")
      throw std::runtime_error("Geen geldige RPC aanvraag");
    const std::string action = envelope["action"];
    const std::string method = envelope["method"];
    // The echo fields are set only after validation, so the reply to a malformed envelope holds
    // just the type and the error.
    reply["tid"] = envelope["tid"];
    reply["action"] = action;
    reply["method"] = method;
    const json data = envelope.contains("data") ? envelope["data"] : json();
    if (action == "OvixUserAPI" && method == "Authenticate")
      reply["result"] = Logon(data, false, res);
    else if (action == "OvixUserAPI" && method == "ExternalAuthenticate")
      reply["result"] = Logon(data, true, res);
    else if (action == "NotiloAPI" && method == "SetRapportPunten")
      reply["result"] = SetRapportPunten(data, cp1252, req);
    else
      throw std::runtime_error("Onbekende methode " + action + "." + method);
  } catch (const std::exception& e) {
    // Every failure, from validation as well as from authentication, is reported inside the 200
    // reply rather than as an HTTP error status.
    reply["error"] = json{{"message", e.what()}};
  }
  ReplyJSON(res, 200, reply);
}

json TSchoolService::Logon(const json& data, bool external, httplib::Response& res) {
  // External logons carry the provider first, which shifts user and password by one: [provider,
  // user, password, options] instead of [user, password, options].
  const size_t first = external ? 1 : 0;
  if (!data.is_array() || data.size() < first + 2 || !data[first].is_string() || !data[first + 1].is_string())
    throw std::runtime_error("Geen geldige aanmeldgegevens");
  // The only provider accepted is "office365".
  if (external && (!data[0].is_string() || data[0].get<std::string>() != "office365"))
    throw std::runtime_error("Onbekende aanmeldprovider");
  const std::string user = data[first];
  const std::string password = data[first + 1];
  const auto found = external ? AuthenticateExternal(user, password) : Authenticate(user, password);
  if (!found) throw std::runtime_error("Gebruikersnaam of wachtwoord ongeldig");
  // The session token goes into an HttpOnly cookie for the whole site, and HasSession looks it up
  // on later calls.
  res.set_header("Set-Cookie", std::string(kCookieName) + "=" + NewSession(found->UserID) + "; Path=/; HttpOnly");
  // The session timeout is fixed at 30, and lastlogin is always the current time.
  return json{{"UserData",
               {{"userid", found->UserID},
                {"name", found->Name},
                {"lastlogin", FormatDateTime("dd-mm-yyyy", Now())}}},
              {"SessionConfig", {{"SessionTimeOut", 30}}}};
}

json TSchoolService::SetRapportPunten(const json& data, bool cp1252, const httplib::Request& req) {
  if (!HasSession(req)) throw std::runtime_error("Geen geldige sessie: eerst aanmelden");
  if (!data.is_array()) throw std::runtime_error("Rapportpunten verwacht als lijst");
  // Every record is checked before any is stored, so one bad record, reported by its index, means
  // none of the batch is stored.
  for (size_t i = 0; i < data.size(); ++i) {
    const json& record = data[i];
    if (!record.is_object() || !IsInt(record, "PeriodeID") || !IsInt(record, "VakonderdeelID") ||
        !IsInt(record, "LeerlingID") || !IsInt(record, "LoopbaanID") || !record.contains("Punt") ||
        !record["Punt"].is_number() || !record.contains("Commentaar") || !record["Commentaar"].is_string())
      throw std::runtime_error(Format("Rapportpunt %zu heeft niet de verwachte velden", i));
  }
  for (const json& record : data) {
    json stored = record;
    // The bytes as they travelled, so tests can check the code page.
    stored["Encoding"] = cp1252 ? "windows-1252" : "utf-8";
    const std::string comment = record["Commentaar"];
    // For a Windows-1252 body, the comment that ParseBody turned into UTF-8 is converted back, so
    // the hex shows single-byte characters as they were sent.
    stored["CommentaarBytes"] = Hex(cp1252 ? UTF8ToCP1252(comment) : comment);
    store_.AddUpload(stored);
  }
  // The count is the size of the whole array, since every record was stored.
  return json{{"count", data.size()}};
}

}  // namespace notilo::schoolserver
