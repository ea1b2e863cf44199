/*
 * Implements the model test fixture and a visitor that records what it visits. SetUp forces
 * GRemoteMode on and sets ',' as decimal separator. It then installs a fresh global TNotilo and
 * adds one evaluation type, one group and one subject. TearDown clears the model, unregisters the
 * recorded visitor groups and restores the saved remote mode. RegisterRecordingVisitor remembers
 * each group name, so that UnregisterRecordingVisitors can remove exactly those groups and empty
 * the recorded visits.
 */
#include "model_fixture.h"

#include "base/regional.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"

namespace notilo {

namespace {

// Group names in registration order. Duplicates are kept, and each entry is unregistered.
std::vector<std::string> gRegisteredGroups;

class TRecordingVisitor : public TtiVisitor {
public:
  const char* ClassName() const override { return "TRecordingVisitor"; }
  // Appends the class name of every visited object to the shared list, in visit order.
  void Execute(TtiObject* visited) override { RecordedVisits().push_back(visited->ClassName()); }
};

}  // namespace

// A function-local static, so the list exists on first use whatever order files are initialized
// in.
std::vector<std::string>& RecordedVisits() {
  static std::vector<std::string> visits;
  return visits;
}

void RegisterRecordingVisitor(const std::string& group) {
  GTIOPFManager().VisitorManager().RegisterVisitor<TRecordingVisitor>(group);
  gRegisteredGroups.push_back(group);
}

void UnregisterRecordingVisitors() {
  // After the groups are unregistered, the name list and the recorded visits are emptied, so the
  // next test starts with neither.
  for (const std::string& group : gRegisteredGroups) GTIOPFManager().VisitorManager().UnRegisterVisitors(group);
  gRegisteredGroups.clear();
  RecordedVisits().clear();
}

std::vector<std::string> ErrorTexts(const TtiObjectErrors& errors) {
  std::vector<std::string> texts;
  // One text per error, in the form "Property: message", in the collection's order.
  for (int i = 0; i < errors.Count(); ++i) texts.push_back(errors[i].PropName + ": " + errors[i].ErrorMessage);
  return texts;
}

void ModelFixture::SetUp() {
  // The caller's remote mode is kept here and put back in TearDown.
  savedRemoteMode = GRemoteMode;
  GRemoteMode = true;
  RegionalSettings().DecimalSeparator = ',';
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  type = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  type->SetCode("TOETS");
  type->SetOmschrijving("Toets");
  groep = notilo->Groepen()->AddGroep(true);
  groep->SetOmschrijving("3A wiskunde");
  vak = groep->Vakken()->AddVak(true);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");
  vak->SetGroep(groep);
}

void ModelFixture::TearDown() {
  SetGNotilo(nullptr);
  UnregisterRecordingVisitors();
  GRemoteMode = savedRemoteMode;
}

TLeerling* ModelFixture::AddLeerling(const std::string& naam) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->SetNaam(naam);
  leerling->SetVoornaam("Jan");
  leerling->AddToGroep(groep, 0);
  return leerling;
}

// A null subject falls back to the fixture's vak. InitNew runs before the column is handed to the
// group's list.
TIngaveToets* ModelFixture::AddIngave(const std::string& code, double maximum, TVak* subject) {
  auto toets = std::make_unique<TIngaveToets>();
  toets->InitNew();
  TIngaveToets* raw = toets.get();
  groep->Toetsen()->Add(std::move(toets));
  raw->SetGroep(groep);
  raw->SetVak(subject ? subject : vak);
  raw->SetCode(code);
  raw->SetOmschrijving("Toets " + code);
  raw->SetTypeBeoordeling(type);
  raw->SetValueType(vtNumerical);
  // The double maximum goes through TFixed::FromDouble, so 20.0 becomes a fixed-point 20.
  raw->SetMaximum(TFixed::FromDouble(maximum));
  return raw;
}

TBerekenToets* ModelFixture::AddBereken(const std::string& code, const std::string& formule, TVak* subject) {
  auto toets = std::make_unique<TBerekenToets>();
  toets->InitNew();
  TBerekenToets* raw = toets.get();
  groep->Toetsen()->Add(std::move(toets));
  raw->SetGroep(groep);
  raw->SetVak(subject ? subject : vak);
  raw->SetCode(code);
  raw->SetOmschrijving("Totaal " + code);
  raw->SetTypeBeoordeling(type);
  raw->SetFormule(formule);
  return raw;
}

// The point is added to both the model's point list and the group's. SetPunt(l, t, -1, code) gives
// a point with only the absence code, and an empty afwezig sets no code at all.
TBasePunt* ModelFixture::SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig) {
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
  punt->SetLeerling(leerling);
  groep->Punten()->Add(static_cast<TtiObject*>(punt));
  if (value >= 0) punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  if (!afwezig.empty()) punt->SetAfwezigheidsCode(afwezig);
  return punt;
}

}  // namespace notilo
