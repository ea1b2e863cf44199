/*
 * Serves the gradebook filters that reach through related records, turns stored records into the
 * shape the service returns, and fills a store with a synthetic gradebook. ListNotiloRecords takes
 * the "Notilo" filter and, for NotiloPunt only, the "Groep" filter out of the caller's list. It
 * gathers the IDs of related records once through ForEachWhere, then keeps records from one full
 * pass or, when filtering by group, from lookups per test. PresentNotiloRecord rewrites the date
 * members and ValueType in place. GenerateNotilo inserts everything in one store transaction and
 * reads each new ID back from the record that Insert returns.
 */
#include "tools/schoolserver/notilorules.h"

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "base/datetime.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/textutil.h"

namespace notilo::schoolserver {

namespace {

int64_t AsID(const json& record, const char* member) { return TStore::MemberID(record, member); }

// Takes the filter out of the list; false when it is not there. A value that
// is no whole number is refused rather than read as "no gradebook".
bool TakeFilter(TQueryFilters& filters, const char* name, int64_t& value) {
  // The iterator is erased and the function returns at once, so it is never used again; only the
  // first filter of that name is taken, and a second one stays in the list.
  for (auto it = filters.begin(); it != filters.end(); ++it) {
    if (!SameText(it->first, name)) continue;
    if (!TryStrToInt64(it->second, value)) throw std::invalid_argument(std::string("Ongeldige ") + name + ": " + it->second);
    filters.erase(it);
    return true;
  }
  return false;
}

std::set<int64_t> IDsOf(TStore& store, const std::string& resource, const char* keyMember, int64_t keyValue,
                        const char* idMember) {
  std::set<int64_t> ids;
  store.ForEachWhere(resource, keyMember, keyValue, [&](const json& record) { ids.insert(AsID(record, idMember)); });
  return ids;
}

// "notilo" itself is served by the list options (deleted gradebooks).
bool IsNotiloResource(const std::string& resource) {
  // Only these resources get the related-record filters; any other resource makes
  // ListNotiloRecords return false.
  static const std::set<std::string> names{"NotiloParameter", "notilogroep", "notilobron", "notilovak",
                                           "notilopersoon",   "notilotoets", "NotiloPunt", "NotiloLid"};
  return names.count(resource) != 0;
}

// A number is read as a day count and 0 gives ""; a text starting with "0000-00-00" gives ""; a
// value of any other type also gives "".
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
  int64_t notilo = -1;
  const bool byNotilo = TakeFilter(filters, "Notilo", notilo);
  int64_t groep = -1;
  // For any other resource the && skips TakeFilter, so a "Groep" filter stays in the list for the
  // caller.
  const bool byGroep = resource == "NotiloPunt" && TakeFilter(filters, "Groep", groep);
  // Cleared before the early return below, so a filter that can match nothing yields an empty
  // list.
  records.clear();
  // A record without the member holds ID -1, so a negative filter would keep
  // exactly the records that belong to no gradebook or group.
  if ((byNotilo && notilo < 0) || (byGroep && groep < 0)) return true;
  // The related IDs are gathered once; records are then kept as they stream by.
  std::set<int64_t> related;
  // Without a "Notilo" filter, notilovak and notilopersoon keep every record.
  std::function<bool(const json&)> keep = [](const json&) { return true; };
  if (resource == "notilovak") {
    if (byNotilo) {
      // A subject is tied to a gradebook only through its group: the groups with NotiloID = notilo
      // are gathered, and a subject is kept when its GroupID is among them.
      related = IDsOf(store, "notilogroep", "NotiloID", notilo, "ID");
      // The lambdas capture related by reference; it lives until the function returns, which is
      // after every call of keep.
      keep = [&](const json& r) { return related.count(AsID(r, "GroepID")) != 0; };
    }
  } else if (resource == "notilopersoon") {
    if (byNotilo) {
      // A person belongs to the gradebook when listed as a member or holding a point in it, so the
      // two ID sets are merged.
      related = IDsOf(store, "NotiloLid", "NotiloID", notilo, "PersoonID");
      const std::set<int64_t> scored = IDsOf(store, "NotiloPunt", "NotiloID", notilo, "PersoonID");
      related.insert(scored.begin(), scored.end());
      keep = [&](const json& r) { return related.count(AsID(r, "ID")) != 0; };
    }
  } else {
    // Covers every other resource in the set. Each is matched on its own NotiloID, and for
    // NotiloPunt with "Groep" a point is kept when its test belongs to the group.
    if (byGroep) related = IDsOf(store, "notilotoets", "GroepID", groep, "ID");
    keep = [&](const json& r) {
      return (!byNotilo || AsID(r, "NotiloID") == notilo) && (!byGroep || related.count(AsID(r, "ToetsID")) != 0);
    };
  }
  if (byGroep) {
    // Through the index of the points by test: a group's points without reading every point.
    std::map<int64_t, json> byID;
    for (int64_t toets : related)
      store.ForEachWhere(resource, "ToetsID", toets, [&](const json& r) {
        if (keep(r)) byID.emplace(AsID(r, "ID"), r);
      });
    for (auto& [id, r] : byID) records.push_back(std::move(r));
    return true;
  }
  store.ForEach(resource, [&](const json& r) {
    if (keep(r)) records.push_back(r);
    return true;
  });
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
  // Integers 0 to 3 become their names, and any other integer, such as 7 or -1, becomes
  // "vtUnknown"; a ValueType that is already text is left as it is.
  if (resource == "notilotoets" && record.contains("ValueType") && record["ValueType"].is_number_integer()) {
    static const char* const names[] = {"vtUnknown", "vtNumerical", "vtCharacter", "vtSymbol"};
    const int64_t value = record["ValueType"].get<int64_t>();
    record["ValueType"] = value >= 0 && value < 4 ? names[value] : "vtUnknown";
  }
}

void GenerateNotilo(TStore& store, int groups, int pupils, int tests, int vakken, int berekend) {
  // Every generated gradebook belongs to the school year of the current date.
  const int year = SchooljaarOf(Now());
  // When berekend is at least tests, entered is zero or less, so no entered tests are made and the
  // guard on the calculated loop skips those as well.
  const int entered = tests - berekend;
  store.Transaction([&] {
    // The ID is read from the record that Insert returns, and later rows use it as their link.
    const int64_t notilo = store.Insert("notilo", json{{"Naam", "Benchmark"}, {"Schooljaar", year}, {"LeerlingSort", 0},
                                                       {"Rowheight", 20}, {"Deleted", false}})["ID"];
    const int64_t type = store.Insert("NotiloParameter", json{{"Code", "TOETS"}, {"Omschrijving", "Toets"}, {"Extra", -1},
                                                              {"ParameterType", "TPBEO"}, {"NotiloID", notilo}})["ID"];
    for (int g = 0; g < groups; ++g) {
      const int64_t groep =
          store.Insert("notilogroep", json{{"Omschrijving", Format("Groep %d", g + 1)}, {"NotiloID", notilo}})["ID"];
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
      for (int v = 0; v < vakken; ++v) {
        // The first subject is always WIS/Wiskunde, and the rest are V2, V3 and so on.
        const int64_t vak = store.Insert("notilovak", json{{"Code", v == 0 ? std::string("WIS") : Format("V%d", v + 1)},
                                                           {"Naam", v == 0 ? std::string("Wiskunde") : Format("Vak %d", v + 1)},
                                                           {"GroepID", groep}, {"PubliekeNaam", ""}})["ID"];
        for (int t = 0; t < entered; ++t) {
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
        // Each calculated column adds three entered ones; its points are worked out, not stored.
        for (int t = 0; t < berekend && entered > 0; ++t) {
          // References wrap modulo entered: with entered = 3 and t = 2 the formula is
          // "T3+2*T1+T2". The weights add up to 4, and 4 × 20 gives the Maximum of 80.
          const std::string formule = Format("T%d+2*T%d+T%d", t % entered + 1, (t + 1) % entered + 1, (t + 2) % entered + 1);
          store.Insert("notilotoets", json{{"NotiloID", notilo}, {"GroepID", groep}, {"VakID", vak},
                                           {"BronType", "btBerekend"}, {"Code", Format("B%d", t + 1)},
                                           {"Omschrijving", Format("Totaal %d", t + 1)}, {"Datum", "2024-12-20 00:00:00"},
                                           {"Maximum", 80.0}, {"TypeBeoordelingID", type}, {"Flags", 0},
                                           {"AangemaaktDoor", 17}, {"PublicatieDatum", 0.0}, {"Formule", formule}});
        }
      }
    }
  });
}

}  // namespace notilo::schoolserver
