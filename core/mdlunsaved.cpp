#include "core/mdlunsaved.h"

#include <cstdint>
#include <unordered_map>

#include "base/format.h"
#include "core/mdlnotilo.h"

namespace notilo {

namespace {

bool Pending(TPerObjectState state) { return state == posCreate || state == posUpdate || state == posDelete; }

// A colour the store lacks reads as no colour: the item the program makes for
// it, still without one, changes nothing the store would give back.
bool Unsaved(const TtiObject& obj) {
  if (!Pending(obj.ObjectState())) return false;
  const auto* kleur = obj.ObjectState() == posCreate ? dynamic_cast<const TKleur*>(&obj) : nullptr;
  return kleur == nullptr || !kleur->HasNoKleur();
}

constexpr uint32_t kPendingStates = 1u << posCreate | 1u << posUpdate | 1u << posDelete;

// The kinds a save stores that hold the teacher's work; lists, values of
// points and report periods travel with the object that holds them. Pupils
// come from the administration: only the local store keeps them. The
// gradebook's own record changes with the stamp of its last use, which every
// save renews.
bool IsStoredKind(const TtiObject& obj) {
  return obj.Is<TBasePunt>() || obj.Is<TBaseToets>() || obj.Is<TLid>() || (obj.Is<TPersoon>() && !GRemoteMode) ||
         obj.Is<TVak>() || obj.Is<TBron>() || obj.Is<TGroep>() || obj.Is<TCodeKleur>() || obj.Is<TConfiguratie>();
}

// Every object of the gradebook that a save may store, through the lists that
// own them: what the save's walk reaches, without the values of points, the
// lists themselves and the property tables, so that it stays cheap for a large
// gradebook. `fn` answers true to end the walk; the answer is whether it ended.
template <class F>
bool WalkStored(const TNotilo& notilo, F&& fn) {
  const auto items = [&](const TtiObjectList* list) {
    if (list != nullptr)
      for (const TtiObject* item : *list)
        if (fn(*item)) return true;
    return false;
  };
  if (const TConfiguratie* configuratie = notilo.Configuratie())
    if (fn(*configuratie) || items(configuratie->Colors()) || items(configuratie->AfwezigCodes()) ||
        items(configuratie->TypeBeoordelingen()))
      return true;
  if (items(notilo.Leerlingen()) || items(notilo.Leden()) || items(notilo.Punten())) return true;
  for (const TtiObject* item : *notilo.Groepen()) {
    const auto& groep = static_cast<const TGroep&>(*item);
    if (fn(groep) || items(groep.Bronnen())) return true;
    for (const TtiObject* vak : *groep.Vakken())
      if (fn(*vak) || items(static_cast<const TVak*>(vak)->Bronnen())) return true;
    for (const TtiObject* toets : *groep.Toetsen()) {
      if (fn(*toets)) return true;
      if (const auto* bereken = dynamic_cast<const TBerekenToets*>(toets))
        if (items(bereken->PeriodeBronnen()) || items(bereken->VakOnderdeelBronnen())) return true;
    }
  }
  return false;
}

std::string PupilName(const TPersoon* persoon) {
  if (persoon == nullptr) return "(onbekende leerling)";
  std::string name = persoon->Naam();
  if (!persoon->Voornaam().empty()) name += (name.empty() ? "" : " ") + persoon->Voornaam();
  return name.empty() ? "(naamloze leerling)" : name;
}

std::string GroupName(const TGroep* groep) {
  if (groep == nullptr) return "";
  return groep->Omschrijving().empty() ? "(naamloze groep)" : groep->Omschrijving();
}

std::string ColumnName(const TBaseToets& toets) {
  std::string name = toets.Code().empty() ? toets.Omschrijving() : toets.Code();
  if (name.empty()) name = "(naamloze toets)";
  if (toets.Groep() != nullptr) name += " (" + GroupName(toets.Groep()) + ")";
  return name;
}

std::string Removed(const TtiObject& obj, std::string name) {
  return obj.ObjectState() == posDelete ? name + " (verwijderd)" : name;
}

std::string SettingName(const TtiObject& obj) {
  if (obj.Is<TConfiguratie>()) return "rijhoogte en volgorde van de leerlingen";
  const auto& item = static_cast<const TCodeKleur&>(obj);
  const char* kind = obj.Is<TAfwezigCode>()        ? "afwezigheidscode"
                     : obj.Is<TTypeBeoordeling>() ? "type beoordeling"
                                                   : "kleur";
  return Removed(obj, Format("%s %s", kind, item.Code().c_str()));
}

// The unsaved points of one column: each pupil once, by where the name stands.
struct TColumnPoints {
  const TBaseToets* toets;
  std::vector<std::string> pupils;
  std::unordered_map<const TPersoon*, size_t> pupilAt;
};

constexpr size_t kColumnLines = 5;

}  // namespace

bool HasUnsavedChanges(const TNotilo& notilo) {
  // No object anywhere awaits a save: the gradebook's neither.
  if (!tiAnyObjectInStates(kPendingStates)) return false;
  // Nothing unsaved stays so while no object changes, goes into a pending
  // state, or is made, freed or moved.
  struct TClean {
    const TNotilo* notilo = nullptr;
    bool remote = true;
    uint64_t shape = 0;
    uint64_t changes = 0;
    uint64_t entries[3] = {0, 0, 0};
    bool operator==(const TClean&) const = default;
  };
  static TClean knownClean;
  const TClean now{&notilo, GRemoteMode, tiStructureVersion(), ChangeCount(),
                   {tiStateEntries(posCreate), tiStateEntries(posUpdate), tiStateEntries(posDelete)}};
  if (now == knownClean) return false;
  const bool unsaved = WalkStored(notilo, [](const TtiObject& obj) { return Unsaved(obj) && IsStoredKind(obj); });
  knownClean = unsaved ? TClean{} : now;
  return unsaved;
}

std::vector<std::string> DescribeUnsavedChanges(const TNotilo& notilo) {
  std::vector<TColumnPoints> points;
  std::unordered_map<const TBaseToets*, size_t> pointsOf;
  std::vector<std::string> columns, memberships, groups, subjects, pupils, sources, settings;
  const auto collect = [&](const TtiObject& obj) {
    if (!Unsaved(obj) || !IsStoredKind(obj)) return false;
    if (const auto* punt = dynamic_cast<const TBasePunt*>(&obj)) {
      // The points of a column that goes are named by the column.
      if (punt->Toets() != nullptr && punt->Toets()->ObjectState() == posDelete) return false;
      auto [at, added] = pointsOf.try_emplace(punt->Toets(), points.size());
      if (added) points.push_back({punt->Toets(), {}, {}});
      TColumnPoints& column = points[at->second];
      const TPersoon* pupil = punt->Leerling();
      const std::string name = Removed(obj, PupilName(pupil));
      if (pupil == nullptr) {
        column.pupils.push_back(name);
        return false;
      }
      // A mark typed over a point awaiting deletion: the pupil's mark changes, named once.
      auto [named, fresh] = column.pupilAt.try_emplace(pupil, column.pupils.size());
      if (fresh) column.pupils.push_back(name);
      else if (obj.ObjectState() != posDelete) column.pupils[named->second] = name;
    } else if (const auto* toets = dynamic_cast<const TBaseToets*>(&obj)) {
      columns.push_back(Removed(obj, ColumnName(*toets)));
    } else if (const auto* lid = dynamic_cast<const TLid*>(&obj)) {
      memberships.push_back(Removed(obj, PupilName(lid->Leerling()) + " in " + GroupName(lid->Groep())));
    } else if (const auto* groep = dynamic_cast<const TGroep*>(&obj)) {
      groups.push_back(Removed(obj, GroupName(groep)));
    } else if (const auto* vak = dynamic_cast<const TVak*>(&obj)) {
      subjects.push_back(Removed(obj, vak->Naam().empty() ? vak->Code() : vak->Naam()));
    } else if (const auto* persoon = dynamic_cast<const TPersoon*>(&obj)) {
      pupils.push_back(Removed(obj, PupilName(persoon)));
    } else if (const auto* bron = dynamic_cast<const TBron*>(&obj)) {
      sources.push_back(Removed(obj, bron->Omschrijving().empty() ? bron->Code() : bron->Omschrijving()));
    } else {
      settings.push_back(SettingName(obj));
    }
    return false;
  };
  WalkStored(notilo, collect);

  std::vector<std::string> lines;
  for (size_t i = 0; i < points.size() && i < kColumnLines; ++i) {
    const std::string column = points[i].toets != nullptr ? ColumnName(*points[i].toets) : "(onbekende toets)";
    lines.push_back("Punten van " + column + ": " + ShortNameList(points[i].pupils));
  }
  if (points.size() > kColumnLines) lines.push_back(Format("Punten van nog %d andere toetsen", int(points.size() - kColumnLines)));
  const auto line = [&](const char* kind, const std::vector<std::string>& names) {
    if (!names.empty()) lines.push_back(std::string(kind) + ": " + ShortNameList(names));
  };
  line("Toetsen", columns);
  line("Lidmaatschappen", memberships);
  line("Groepen", groups);
  line("Vakken", subjects);
  line("Leerlingen", pupils);
  line("Koppelingen met de administratie", sources);
  line("Instellingen", settings);
  return lines;
}

std::string ShortNameList(const std::vector<std::string>& items, std::size_t shown, const std::string& separator,
                          const std::string& lastSeparator) {
  if (shown == 0) shown = 1;
  const size_t named = items.size() <= shown + 1 ? items.size() : shown;
  std::string text;
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) text += i + 1 == named && named == items.size() ? lastSeparator : separator;
    text += items[i];
  }
  if (named < items.size()) text += Format(" en %d andere", int(items.size() - named));
  return text;
}

}  // namespace notilo
