#include "tools/schoolserver/notilorules.h"

#include <set>

#include "base/datetime.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/textutil.h"

namespace notilo::schoolserver {

namespace {

// An ID held as a number or as a text with a number; -1 otherwise.
int64_t AsID(const json& record, const char* member) {
  const auto it = record.find(member);
  if (it == record.end()) return -1;
  if (it->is_number_integer()) return it->get<int64_t>();
  int64_t id = -1;
  if (it->is_string() && TryStrToInt64(it->get<std::string>(), id)) return id;
  return -1;
}

// Takes the filter out of the list; false when it is not there.
bool TakeFilter(TQueryFilters& filters, const char* name, int64_t& value) {
  for (auto it = filters.begin(); it != filters.end(); ++it) {
    if (!SameText(it->first, name)) continue;
    if (!TryStrToInt64(it->second, value)) value = -1;
    filters.erase(it);
    return true;
  }
  return false;
}

std::set<int64_t> IDsOf(TStore& store, const std::string& resource, const char* keyMember, int64_t keyValue,
                        const char* idMember) {
  std::set<int64_t> ids;
  for (const json& record : store.List(resource))
    if (AsID(record, keyMember) == keyValue) ids.insert(AsID(record, idMember));
  return ids;
}

template <class Pred>
void Keep(std::vector<json>& records, Pred keep) {
  std::vector<json> kept;
  for (json& record : records)
    if (keep(record)) kept.push_back(std::move(record));
  records = std::move(kept);
}

// "notilo" itself is served by the list options (deleted gradebooks).
bool IsNotiloResource(const std::string& resource) {
  static const std::set<std::string> names{"NotiloParameter", "notilogroep", "notilobron", "notilovak",
                                           "notilopersoon",   "notilotoets", "NotiloPunt", "NotiloLid"};
  return names.count(resource) != 0;
}

std::string DateText(const json& value) {
  if (value.is_number()) {
    const double days = value.get<double>();
    return days == 0 ? std::string() : DateTimeToISO(false, days);
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    return text.rfind("0000-00-00", 0) == 0 ? std::string() : text;
  }
  return std::string();
}

}  // namespace

bool ListNotiloRecords(TStore& store, const std::string& resource, TQueryFilters& filters, std::vector<json>& records) {
  if (!IsNotiloResource(resource)) return false;
  records = store.List(resource);
  int64_t notilo = -1;
  const bool byNotilo = TakeFilter(filters, "Notilo", notilo);
  if (resource == "notilovak") {
    if (byNotilo) {
      const std::set<int64_t> groepen = IDsOf(store, "notilogroep", "NotiloID", notilo, "ID");
      Keep(records, [&](const json& r) { return groepen.count(AsID(r, "GroepID")) != 0; });
    }
    return true;
  }
  if (resource == "notilopersoon") {
    if (byNotilo) {
      std::set<int64_t> pupils = IDsOf(store, "NotiloLid", "NotiloID", notilo, "PersoonID");
      const std::set<int64_t> scored = IDsOf(store, "NotiloPunt", "NotiloID", notilo, "PersoonID");
      pupils.insert(scored.begin(), scored.end());
      Keep(records, [&](const json& r) { return pupils.count(AsID(r, "ID")) != 0; });
    }
    return true;
  }
  if (byNotilo) Keep(records, [&](const json& r) { return AsID(r, "NotiloID") == notilo; });
  if (resource == "NotiloPunt") {
    int64_t groep = -1;
    if (TakeFilter(filters, "Groep", groep)) {
      const std::set<int64_t> toetsen = IDsOf(store, "notilotoets", "GroepID", groep, "ID");
      Keep(records, [&](const json& r) { return toetsen.count(AsID(r, "ToetsID")) != 0; });
    }
  }
  return true;
}

void PresentNotiloRecord(const std::string& resource, json& record) {
  static const std::vector<std::pair<std::string, std::vector<const char*>>> dates{
      {"notilotoets", {"Datum", "PublicatieDatum", "Synchronisatieop"}},
      {"NotiloLid", {"DatumIn", "DatumUit"}},
      {"notilopersoon", {"Geboortedatum"}}};
  for (const auto& [name, members] : dates) {
    if (name != resource) continue;
    for (const char* member : members)
      if (record.contains(member)) record[member] = DateText(record[member]);
  }
  if (resource == "notilotoets" && record.contains("ValueType") && record["ValueType"].is_number_integer()) {
    static const char* const names[] = {"vtUnknown", "vtNumerical", "vtCharacter", "vtSymbol"};
    const int64_t value = record["ValueType"].get<int64_t>();
    record["ValueType"] = value >= 0 && value < 4 ? names[value] : "vtUnknown";
  }
}

void GenerateNotilo(TStore& store, int groups, int pupils, int tests) {
  const int year = SchooljaarOf(Now());
  store.Transaction([&] {
    const int64_t notilo = store.Insert("notilo", json{{"Naam", "Benchmark"}, {"Schooljaar", year}, {"LeerlingSort", 0},
                                                       {"Rowheight", 20}, {"Deleted", false}})["ID"];
    const int64_t type = store.Insert("NotiloParameter", json{{"Code", "TOETS"}, {"Omschrijving", "Toets"}, {"Extra", -1},
                                                              {"ParameterType", "TPBEO"}, {"NotiloID", notilo}})["ID"];
    for (int g = 0; g < groups; ++g) {
      const int64_t groep =
          store.Insert("notilogroep", json{{"Omschrijving", Format("Groep %d", g + 1)}, {"NotiloID", notilo}})["ID"];
      const int64_t vak = store.Insert("notilovak", json{{"Code", "WIS"}, {"Naam", "Wiskunde"}, {"GroepID", groep},
                                                         {"PubliekeNaam", ""}})["ID"];
      std::vector<int64_t> persons;
      for (int p = 0; p < pupils; ++p) {
        persons.push_back(store.Insert("notilopersoon",
                                       json{{"Naam", Format("Leerling%d_%d", g + 1, p + 1)}, {"Voornaam", "Test"},
                                            {"Geslacht", p % 2 ? "V" : "M"}, {"Geboortedatum", "2010-01-01 00:00:00"},
                                            {"LeerlingID", 100000 + g * pupils + p}})["ID"]);
        store.Insert("NotiloLid", json{{"GroepID", groep}, {"PersoonID", persons.back()}, {"DatumIn", "2024-09-01 00:00:00"},
                                       {"DatumUit", ""}, {"KlasNummer", p + 1}, {"KlasCode", "3A"}, {"KlasID", 0},
                                       {"LoopbaanID", 0}, {"Flags", 0}, {"NotiloID", notilo}});
      }
      for (int t = 0; t < tests; ++t) {
        const int64_t toets = store.Insert(
            "notilotoets", json{{"NotiloID", notilo}, {"GroepID", groep}, {"VakID", vak}, {"BronType", "btIngave"},
                                {"Code", Format("T%d", t + 1)}, {"Omschrijving", Format("Toets %d", t + 1)},
                                {"Datum", "2024-10-01 00:00:00"}, {"Maximum", 20.0}, {"TypeBeoordelingID", type},
                                {"Flags", 0}, {"ValueType", 1}, {"AangemaaktDoor", 17}, {"PublicatieDatum", 0.0},
                                {"Gewenst", 10.0}, {"Competenties", ""}})["ID"];
        for (int p = 0; p < pupils; ++p)
          store.Insert("NotiloPunt", json{{"NotiloID", notilo}, {"PersoonID", persons[p]}, {"ToetsID", toets},
                                          {"Afwezigheidscode", ""}, {"Commentaar", ""}, {"EmptyValue", false},
                                          {"Numeriek", (p * 7 + t) % 21}});
      }
    }
  });
}

}  // namespace notilo::schoolserver
