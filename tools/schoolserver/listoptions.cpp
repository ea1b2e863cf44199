/*
 * Sorts the query keys of a list call into options and filters, and applies the options to the
 * rows. Two function-local tables map resource names to their option keys and to their documented
 * filter keys; keys are compared through SameText, while resource names must match exactly. A
 * TListOptions is filled by Take one key at a time, after which Keeps decides for each record
 * whether it stays and Shape trims the record that stays.
 */
#include "tools/schoolserver/listoptions.h"

#include <stdexcept>

#include "base/textutil.h"

namespace notilo::schoolserver {

namespace {

// The administration's list options by resource; each narrows or shapes the
// answer in the real service in ways the sample school does not need.
const std::vector<std::pair<const char*, std::vector<const char*>>>& Options() {
  // Built on the first call only and shared by every later call.
  static const std::vector<std::pair<const char*, std::vector<const char*>>> options{
      {"notilo", {"ShowDeleted"}},
      {"Leerling", {"view"}},
      {"RapportPeriode", {"DatumInSchooljaar", "NietInNotilo", "pl"}},
      {"RapportVakOnderdeel", {"V", "DatumInSchooljaar", "MijnVakonderdelen"}},
      {"LeerlingGroepVakken", {"BronList"}}};
  return options;
}

// The filters the interface documents for the gradebook resources: those its readers use.
const std::vector<std::pair<const char*, std::vector<const char*>>>& DocumentedFilters() {
  static const std::vector<std::pair<const char*, std::vector<const char*>>> filters{
      {"notilo", {"ID"}},
      {"NotiloParameter", {"Notilo", "ID", "ParameterType"}},
      {"notilogroep", {"Notilo"}},
      {"notilobron", {"Notilo", "Source"}},
      {"notilovak", {"Notilo"}},
      {"notilopersoon", {"Notilo"}},
      {"notilotoets", {"Notilo"}},
      {"NotiloPunt", {"Notilo", "Groep"}},
      {"NotiloLid", {"Notilo"}}};
  return filters;
}

}  // namespace

TUnknownFilters ParseUnknownFilters(const std::string& text) {
  if (text == "match") return TUnknownFilters::Match;
  if (text == "refuse") return TUnknownFilters::Refuse;
  if (text == "ignore") return TUnknownFilters::Ignore;
  throw std::invalid_argument("unknown filter mode: " + text);
}

bool IsDocumentedFilter(const std::string& resource, const std::string& key) {
  for (const auto& [name, keys] : DocumentedFilters()) {
    if (resource != name) continue;
    for (const char* filter : keys)
      if (SameText(key, filter)) return true;
    // A listed resource accepts only its own keys; once its entry is found, the search stops.
    return false;
  }
  // A resource missing from the table accepts every key, so its filters are never refused.
  return true;
}

void CompleteNewRecord(const std::string& resource, json& record) {
  if (resource == "notilo" && !record.contains("Deleted")) record["Deleted"] = false;
}

bool TListOptions::Take(const std::string& resource, const std::string& key, const std::string& value) {
  for (const auto& [name, keys] : Options()) {
    if (resource != name) continue;
    for (const char* option : keys) {
      if (!SameText(key, option)) continue;
      // Only ShowDeleted and pl change anything; the other options are taken and then dropped.
      // ShowDeleted must be exactly "1", so "true" still hides deleted gradebooks, and a later
      // ShowDeleted=0 undoes an earlier 1.
      if (SameText(key, "ShowDeleted")) showDeleted_ = value == "1";
      // "pl=ID,Naam" gives members_ {"ID", "Naam"}, which Shape then keeps.
      if (SameText(key, "pl")) members_ = SplitString(value, ',');
      return true;
    }
  }
  return false;
}

bool TListOptions::Keeps(const std::string& resource, const json& record) const {
  if (resource != "notilo" || showDeleted_) return true;
  const auto deleted = record.find("Deleted");
  // A record without "Deleted", or with a value there that is not a boolean, counts as not deleted
  // and is kept.
  return deleted == record.end() || !deleted->is_boolean() || !deleted->get<bool>();
}

json TListOptions::Shape(const json& record) const {
  // An empty list means no "pl" was taken, and the record goes out whole.
  if (members_.empty()) return record;
  json shaped = json::object();
  for (const std::string& member : members_)
    if (record.contains(member)) shaped[member] = record[member];
  return shaped;
}

}  // namespace notilo::schoolserver
