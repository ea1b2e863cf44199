/*
 * Builds an in-memory gradebook for the column-dialog tests and swaps the save and read groups for
 * a recording visitor. SetUp registers one visitor factory per group, so each run gets a fresh
 * TRecordingVisitor. Each visitor logs the first object it visits into the shared Visits() list,
 * unless FailGroup made that group throw. The Add helpers mark what they build clean, so only what
 * the dialog changes is dirty. Saved and WasSaved read the log back, and TearDown clears the log,
 * the failures and the registrations.
 */
#include "tests/ui/coldlg_fixture.h"

#include <cmath>
#include <map>

#include "core/config.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"

namespace notilo::testing {

namespace {

// Every group here gets a recording visitor in SetUp and is unregistered in TearDown; a group
// missing from this list keeps its normal visitors.
const char* const kGroups[] = {"SaveToets", "SavePunt", "SaveVak", "ReadVakList", "ReadToetsList"};

// Function-local static shared by all visitor instances and the fixture. It holds one entry per
// visitor run, in run order, and lives until TearDown clears it.
std::vector<TVisit>& Visits() {
  static std::vector<TVisit> visits;
  return visits;
}

// Group name to failure message. It stays in force until Heal or TearDown clears it, so every
// later run of that group fails.
std::map<std::string, std::string>& Failing() {
  static std::map<std::string, std::string> failing;
  return failing;
}

// Records the object a run starts on and settles what it saves.
class TRecordingVisitor : public TtiVisitor {
public:
  explicit TRecordingVisitor(std::string group) : group_(std::move(group)) {}
  const char* ClassName() const override { return "TRecordingVisitor"; }
  // Only the first call of a run checks for failure and records. A failing group throws before
  // recording or settling anything, so failed runs never show up in Saved.
  void Execute(TtiObject* visited) override {
    if (first_) {
      first_ = false;
      if (auto it = Failing().find(group_); it != Failing().end()) throw Exception(it->second);
      Visits().push_back({group_, visited});
    }
    // Settles every visited object: created or updated becomes clean, deleted becomes deleted, and
    // any other state is left as it is.
    switch (visited->ObjectState()) {
      case posCreate:
      case posUpdate: visited->SetObjectState(posClean); break;
      case posDelete: visited->SetObjectState(posDeleted); break;
      default: break;
    }
  }

private:
  std::string group_;
  // Cleared after the first Execute, so each visitor instance records at most one object.
  bool first_ = true;
};

}  // namespace

void ColDlgTest::SetUp() {
  UiTest::SetUp();
  RegisterMediators();
  RegisterFallBackMediators();
  // Kept so TearDown can put the global remote mode back after the test forces it on.
  savedRemoteMode_ = GRemoteMode;
  GRemoteMode = true;
  // The factory captures its own copy of the name, because each run builds a new visitor that
  // needs the group it records under.
  for (const char* group : kGroups)
    GTIOPFManager().VisitorManager().RegisterVisitor(
        group, [g = std::string(group)] { return std::make_unique<TRecordingVisitor>(g); });
  GEnvironment()->SetSyncUserID(77);

  // The three evaluation types and the single group and subject are made with false and then set
  // up by hand. Tests reach them through the toetsType, totaalType, taakType, groep and vak
  // fields.
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  TTypeBeoordelingList& types = *notilo->Configuratie()->TypeBeoordelingen();
  toetsType = types.AddTypeBeoordeling(false);
  toetsType->SetCode("TOETS");
  toetsType->SetOmschrijving("Toets");
  totaalType = types.AddTypeBeoordeling(false);
  totaalType->SetCode("TOTAAL");
  totaalType->SetOmschrijving("Totaal");
  taakType = types.AddTypeBeoordeling(false);
  taakType->SetCode("TAAK");
  taakType->SetOmschrijving("taak");
  groep = AddGroep("3A wiskunde");
  vak = AddVak(groep, "WIS", "Wiskunde");
}

void ColDlgTest::TearDown() {
  // The gradebook is dropped before the visitors are unregistered and the log is cleared.
  SetGNotilo(nullptr);
  for (const char* group : kGroups) GTIOPFManager().VisitorManager().UnRegisterVisitors(group);
  Visits().clear();
  Failing().clear();
  GRemoteMode = savedRemoteMode_;
  UiTest::TearDown();
}

TGroep* ColDlgTest::AddGroep(const std::string& omschrijving) {
  TGroep* g = notilo->Groepen()->AddGroep(false);
  g->SetOmschrijving(omschrijving);
  g->SetObjectState(posClean);
  // Read already: the copy dialog reads only lists that are not.
  g->Vakken()->SetObjectState(posClean);
  g->Toetsen()->SetObjectState(posClean);
  return g;
}

TVak* ColDlgTest::AddVak(TGroep* inGroep, const std::string& code, const std::string& naam) {
  TVak* v = inGroep->Vakken()->AddVak(false);
  v->SetCode(code);
  v->SetNaam(naam);
  v->SetGroep(inGroep);
  v->SetObjectState(posClean);
  return v;
}

TLeerling* ColDlgTest::AddLeerling(const std::string& naam, TGroep* inGroep) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->SetNaam(naam);
  leerling->SetVoornaam("Jan");
  // A null group falls back to the fixture's group. The pupil is left in the state
  // AddLeerling(true) gives it and is not marked clean.
  leerling->AddToGroep(inGroep != nullptr ? inGroep : groep, 0);
  return leerling;
}

TIngaveToets* ColDlgTest::AddIngave(const std::string& code, double maximum, TVak* inVak, TValueType valueType) {
  TVak* v = inVak != nullptr ? inVak : vak;
  auto toets = std::make_unique<TIngaveToets>();
  toets->InitNew();
  TIngaveToets* raw = toets.get();
  v->Groep()->Toetsen()->Add(std::move(toets));
  raw->SetGroep(v->Groep());
  raw->SetVak(v);
  raw->SetCode(code);
  raw->SetOmschrijving("Toets " + code);
  raw->SetTypeBeoordeling(toetsType);
  raw->SetDatum(EncodeDate(2024, 10, 1));
  // The column is made numerical before its maximum is set, and only afterwards given the
  // requested value type.
  raw->SetValueType(vtNumerical);
  raw->SetMaximum(TFixed::FromDouble(maximum));
  raw->SetValueType(valueType);
  raw->SetObjectState(posClean);
  return raw;
}

TBerekenToets* ColDlgTest::AddBereken(const std::string& code, const std::string& formule, TVak* inVak) {
  TVak* v = inVak != nullptr ? inVak : vak;
  auto toets = std::make_unique<TBerekenToets>();
  toets->InitNew();
  TBerekenToets* raw = toets.get();
  v->Groep()->Toetsen()->Add(std::move(toets));
  raw->SetGroep(v->Groep());
  raw->SetVak(v);
  raw->SetCode(code);
  raw->SetOmschrijving("Totaal " + code);
  raw->SetTypeBeoordeling(totaalType);
  raw->SetDatum(EncodeDate(2024, 12, 20));
  raw->SetFormule(formule);
  raw->SetObjectState(posClean);
  return raw;
}

TBasePunt* ColDlgTest::SetPunt(TLeerling* leerling, TBaseToets* toets, double value) {
  // The point is added to the gradebook's point list and also to its column's group list, so
  // lookups through either one find it.
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
  punt->SetLeerling(leerling);
  toets->Groep()->Punten()->Add(static_cast<TtiObject*>(punt));
  // A negative value leaves the point without a number. For example, -1 gives a clean point with
  // no value set.
  if (value >= 0) punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  punt->SetObjectState(posClean);
  // The current value may be null, for instance when no number was set, so it is settled only when
  // present.
  if (punt->CurrentValue() != nullptr) punt->CurrentValue()->SetObjectState(posClean);
  return punt;
}

// Entries come in run order, and the same object appears once per run that started on it.
std::vector<const TtiObject*> ColDlgTest::Saved(const std::string& group) const {
  std::vector<const TtiObject*> objects;
  for (const TVisit& visit : Visits())
    if (visit.Group == group) objects.push_back(visit.Object);
  return objects;
}

bool ColDlgTest::WasSaved(const std::string& group, const TtiObject* object) const {
  for (const TVisit& visit : Visits())
    if (visit.Group == group && visit.Object == object) return true;
  return false;
}

void ColDlgTest::ClearVisits() { Visits().clear(); }

// Setting a group again replaces its message. The failure holds for every later run until Heal.
void ColDlgTest::FailGroup(const std::string& group, const std::string& message) { Failing()[group] = message; }

void ColDlgTest::Heal() { Failing().clear(); }

// True when the two values are less than 1/1440 apart, which is one minute when the unit is a day.
// Two values just either side of a minute boundary still count as the same.
bool SameMinute(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / (24 * 60); }

}  // namespace notilo::testing
