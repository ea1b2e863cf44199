/*
 * Serves the generic REST layer against the shared store. HandleREST checks basic authentication,
 * the resource name and the numeric ID taken from the route's two captures, then dispatches by
 * HTTP method to list, read, create, update or delete. Listing combines filters from the query
 * parameters, list options and a row limit. Gradebook resources go through ListNotiloRecords and
 * PresentNotiloRecord instead of the plain store scan. Replies use the {"success", "data"} shape
 * that DataReply builds, refusals go through Refuse, and accepted authorization headers are cached
 * under the service mutex.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/numconv.h"
#include "base/textutil.h"
#include "tools/schoolserver/listoptions.h"
#include "tools/schoolserver/notilorules.h"
#include "tools/schoolserver/service.h"

namespace notilo::schoolserver {

namespace {

// The resources the program reads and writes: the gradebook data and the
// administration's data.
const std::set<std::string>& Resources() {
  // Only names in this set are served, and the lookup is case-sensitive, so "leerling" is refused
  // where "Leerling" is not.
  static const std::set<std::string> names{
      "notilo",        "NotiloParameter",       "notilogroep",       "notilobron",     "notilovak",
      "notilopersoon", "notilotoets",           "NotiloPunt",        "NotiloLid",      "SchoolData",
      "LesGroepKandidaatDeel", "LesGroepKandidaat", "Leerling",      "RapportPeriode", "RapportVakOnderdeel",
      "LeerlingGroepVakken"};
  return names;
}

// Default page size of a list query without "Limit".
constexpr size_t kDefaultLimit = 100;

// Decodes standard Base64 by collecting six bits per alphabet character and writing a byte
// whenever at least eight are pending. bits starts at -8, so the first byte comes out after the
// second character. Decoding stops at the first character outside the alphabet, so '=' padding
// ends it and any leftover bits are dropped. Four characters give 24 bits and exactly three bytes.
std::string Base64Decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int value = 0, bits = -8;
  for (char c : in) {
    const size_t pos = chars.find(c);
    if (pos == std::string::npos) break;
    value = (value << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

// Equality of a record member with a query value, by the member's JSON type.
bool Matches(const json& member, const std::string& value) {
  // Strings compare case-sensitively. Numbers match only when the query text parses as a number of
  // the member's kind, so "5" matches 5 but "abc" never does. Arrays and objects never match.
  switch (member.type()) {
    case json::value_t::string:
      return member.get<std::string>() == value;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      int64_t number = 0;
      // Unsigned members are read as int64 too, so both integer kinds compare against the same
      // parsed value.
      return TryStrToInt64(value, number) && number == member.get<int64_t>();
    }
    case json::value_t::number_float: {
      double number = 0;
      return TryStrToFloat(value, number) && number == member.get<double>();
    }
    case json::value_t::boolean:
      // Booleans accept "1" and "0", or "true" and "false" in any case.
      return member.get<bool>() ? (value == "1" || SameText(value, "true"))
                                : (value == "0" || SameText(value, "false"));
    case json::value_t::null:
      // A null member matches an empty query value or "null" in any case.
      return value.empty() || SameText(value, "null");
    default:
      return false;
  }
}

// Looks up a member by key regardless of case and returns the first match in the record's
// iteration order, or null when there is none.
const json* FindMember(const json& record, const std::string& key) {
  for (auto it = record.begin(); it != record.end(); ++it)
    if (SameText(it.key(), key)) return &it.value();
  return nullptr;
}

// Wraps the rows, an array at every call site here, in the success reply shape.
json DataReply(json rows) { return json{{"success", true}, {"data", std::move(rows)}}; }

}  // namespace

bool TSchoolService::CheckBasicAuth(const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  {
    std::lock_guard lock(mutex_);
    // The cache is keyed by the whole header text and is checked before the "Basic " prefix, so a
    // cached header returns at once. Any other spelling of the same credentials is authenticated
    // anew.
    if (acceptedLogons_.count(header)) return true;
  }
  if (!StartsText("Basic ", header)) {
    Refuse(res, 401, "Niet aangemeld: gebruikersnaam en wachtwoord ontbreken");
    return false;
  }
  // Six characters skip "Basic ", and whitespace is trimmed before decoding.
  const std::string credentials = Base64Decode(Trim(header.substr(6)));
  // Splitting at the first colon lets the password contain colons: "user:a:b" gives the password
  // "a:b".
  const size_t colon = credentials.find(':');
  // A local login is tried first, then the external account, and either one is enough.
  if (colon == std::string::npos ||
      (!Authenticate(credentials.substr(0, colon), credentials.substr(colon + 1)) &&
       !AuthenticateExternal(credentials.substr(0, colon), credentials.substr(colon + 1)))) {
    Refuse(res, 401, "Niet aangemeld: gebruikersnaam of wachtwoord ongeldig");
    return false;
  }
  // The mutex is not held during authentication, so two requests with the same new header may both
  // authenticate. Inserting twice into the set still keeps a single entry.
  std::lock_guard lock(mutex_);
  acceptedLogons_.insert(header);
  return true;
}

void TSchoolService::HandleREST(const httplib::Request& req, httplib::Response& res) {
  // The first capture is the resource name and the second the ID text, which is empty for a list
  // or create call.
  const std::string resource = req.matches[1];
  const std::string idText = req.matches[2];
  // Authentication comes before the resource check, so only authenticated callers learn that a
  // resource is unknown.
  if (!CheckBasicAuth(req, res)) return;
  if (!Resources().count(resource)) return Refuse(res, 404, "Onbekende resource: " + resource);
  int64_t id = 0;
  // An ID must parse as a positive integer: "0", "-3" and "abc" all get 400.
  if (!idText.empty() && (!TryStrToInt64(idText, id) || id <= 0))
    return Refuse(res, 400, "Ongeldige ID: " + idText);
  if (req.method == "GET") {
    if (idText.empty()) return RESTList(resource, req, res);
    auto record = store_.Get(resource, id);
    if (!record) return Refuse(res, 404, "Record niet gevonden: " + resource + "/" + idText);
    PresentNotiloRecord(resource, *record);
    return ReplyJSON(res, 200, DataReply(json::array({*record})));
  }
  if (req.method == "POST") {
    if (!idText.empty()) return Refuse(res, 400, "Een nieuw record heeft nog geen ID");
    return RESTCreate(resource, req, res);
  }
  // Only PUT and DELETE are left, since the route is registered for four methods, and both need an
  // ID.
  if (idText.empty()) return Refuse(res, 400, "ID ontbreekt");
  if (req.method == "PUT") return RESTUpdate(resource, id, req, res);
  // Any method left after PUT is handled as a delete.
  RESTDelete(resource, id, res);
}

void TSchoolService::RESTList(const std::string& resource, const httplib::Request& req, httplib::Response& res) {
  size_t limit = kDefaultLimit;
  std::vector<std::pair<std::string, std::string>> filters;
  TListOptions options;
  for (const auto& [key, value] : req.params) {
    // A parameter that the list options take is used for nothing else.
    if (options.Take(resource, key, value)) continue;
    if (SameText(key, "Limit")) {
      int number = 0;
      if (!TryStrToInt(value, number) || number < 0) return Refuse(res, 400, "Ongeldige Limit: " + value);
      // Limit=0 lifts the limit by using the largest size_t. A negative or non-numeric value was
      // refused just above.
      limit = number == 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(number);
    } else if (IsDocumentedFilter(resource, key) || unknownFilters_ == TUnknownFilters::Match) {
      // A repeated key adds one filter per occurrence, and a record must satisfy all of them.
      filters.emplace_back(key, value);
    } else if (unknownFilters_ == TUnknownFilters::Refuse) {
      return Refuse(res, 400, "Onbekende filter: " + key);
    }
  }
  // A record is kept when every filter names an existing member that matches and the list options
  // keep it too. A filter on a missing member drops the record.
  const auto keeps = [&](const json& record) {
    for (const auto& [key, value] : filters) {
      const json* member = FindMember(record, key);
      if (!member || !Matches(*member, value)) return false;
    }
    return options.Keeps(resource, record);
  };
  json rows = json::array();
  std::vector<json> records;
  bool notiloResource = false;
  try {
    // When this returns true, the records it filled are served instead of a store scan, and the
    // filters are applied again by keeps. An invalid_argument it throws becomes a 400 carrying its
    // message.
    notiloResource = ListNotiloRecords(store_, resource, filters, records);
  } catch (const std::invalid_argument& e) {
    return Refuse(res, 400, e.what());
  }
  if (notiloResource) {
    for (json& record : records) {
      // The limit counts kept rows only, so with Limit=2 the loop goes on past skipped records
      // until two are kept.
      if (rows.size() >= limit) break;
      if (!keeps(record)) continue;
      PresentNotiloRecord(resource, record);
      rows.push_back(options.Shape(record));
    }
    return ReplyJSON(res, 200, DataReply(std::move(rows)));
  }
  // Returning false stops the store's iteration. The check comes first, so the record after the
  // limit-th kept row ends the scan.
  store_.ForEach(resource, [&](const json& record) {
    if (rows.size() >= limit) return false;
    if (keeps(record)) rows.push_back(options.Shape(record));
    return true;
  });
  ReplyJSON(res, 200, DataReply(std::move(rows)));
}

void TSchoolService::RESTCreate(const std::string& resource, const httplib::Request& req, httplib::Response& res) {
  json record = ParseBody(req.body);
  if (!record.is_object()) return Refuse(res, 400, "Verwacht een JSON object");
  // A client-supplied ID is dropped before completion and insertion, so the body never sets the
  // ID.
  record.erase("ID");
  CompleteNewRecord(resource, record);
  // Replies 201 with what Insert returns, as a one-element data array.
  ReplyJSON(res, 201, DataReply(json::array({store_.Insert(resource, std::move(record))})));
}

void TSchoolService::RESTUpdate(const std::string& resource, int64_t id, const httplib::Request& req,
                                httplib::Response& res) {
  const json changes = ParseBody(req.body);
  if (!changes.is_object()) return Refuse(res, 400, "Verwacht een JSON object");
  std::string text;
  // text is used only in the Changed case below.
  switch (store_.Update(resource, id, changes, text)) {
    case TStore::TUpdate::Missing:
      return Refuse(res, 404, "Record niet gevonden: " + resource + "/" + std::to_string(id));
    case TStore::TUpdate::Unchanged:
      // Nothing changed: the stored record already is what was sent.
      res.status = 304;
      return;
    case TStore::TUpdate::Changed:
      break;
  }
  // What ReplyJSON would write for DataReply of the record, from the text already made.
  res.status = 200;
  // The keys are written in alphabetical order, "data" before "success", which is how the sorted
  // objects of nlohmann::json dump them, so both reply paths give the same bytes.
  res.set_content(R"({"data":[)" + text + R"(],"success":true})", "application/json");
}

void TSchoolService::RESTDelete(const std::string& resource, int64_t id, httplib::Response& res) {
  if (!store_.Delete(resource, id))
    return Refuse(res, 404, "Record niet gevonden: " + resource + "/" + std::to_string(id));
  // Replies 204 with no body.
  res.status = 204;
}

}  // namespace notilo::schoolserver
