#include "tests/ui/punten_fixture.h"

#include "core/mdldisplay.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "ui/common/colors.h"

namespace notilo::testing {

namespace {

// A function-local static shared by every TGroupRuns; counts outlive the object that registered
// them until Clear empties them.
std::map<std::string, int>& RunCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

// Marks a read list clean, as the server's reader does.
class TCleanReadVisitor : public TtiVisitor {
public:
  explicit TCleanReadVisitor(bool read) : read_(read) {}
  const char* ClassName() const override { return "TCleanReadVisitor"; }
  // Only lists are visited, and only for read groups; other objects and other groups pass
  // untouched.
  bool AcceptVisitor() override { return read_ && Visited() != nullptr && Visited()->IsList(); }
  void Execute(TtiObject* visited) override {
    if (visited->ObjectState() != posClean) visited->SetObjectState(posClean);
  }

private:
  bool read_;
};

}  // namespace

TGroupRuns::~TGroupRuns() {
  // Unregisters only the groups this object registered; their counts stay in the shared map.
  for (const std::string& group : groups_) GTIOPFManager().VisitorManager().UnRegisterVisitors(group);
}

void TGroupRuns::Register(const std::vector<std::string>& groups) {
  for (const std::string& group : groups) {
    // rfind starting at position 0 is a prefix test: "ReadPunten" matches, "LoadRead" does not.
    const bool read = group.rfind("Read", 0) == 0;
    GTIOPFManager().VisitorManager().RegisterVisitor(group, [group, read] {
      // The count rises each time the manager asks this factory for a visitor.
      ++RunCounts()[group];
      return std::unique_ptr<TtiVisitor>(std::make_unique<TCleanReadVisitor>(read));
    });
    groups_.push_back(group);
  }
}

int TGroupRuns::Count(const std::string& group) const {
  auto it = RunCounts().find(group);
  // A group never run reads 0, and find adds no entry, unlike operator[].
  return it == RunCounts().end() ? 0 : it->second;
}

void TGroupRuns::Clear() { RunCounts().clear(); }

void PuntenTest::SetUp() {
  UiTest::SetUp();
  // Counts are process-wide, so each test starts from zero.
  runs.Clear();
  // Kept so TearDown puts the global back as it was before the test.
  savedRemoteMode = GRemoteMode;
  GRemoteMode = true;
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  notilo->SetName("Proefboek");
  TConfiguratie* config = notilo->Configuratie();
  // Slots 1, 2, 4, 6, 7 and 8 get the test colours; slots 3 and 5 are left as a new configuration
  // has them.
  config->SetKleur(1, kKleurBerekend);
  config->SetKleur(2, kKleurDoorgestuurd);
  config->SetKleur(4, kKleurRapportPunt);
  config->SetKleur(6, kKleurNietInGroep);
  config->SetKleur(7, kKleurTekort);
  config->SetKleur(8, kKleurTochIngegeven);
  toetsType = config->TypeBeoordelingen()->AddTypeBeoordeling(true);
  toetsType->SetCode("TOETS");
  toetsType->SetOmschrijving("Toets");
  toetsType->SetKleur(kKleurToets);
  totaalType = config->TypeBeoordelingen()->AddTypeBeoordeling(true);
  totaalType->SetCode("TOTAAL");
  totaalType->SetOmschrijving("Totaal");
  totaalType->SetKleur(kKleurTotaal);
  TAfwezigCode* ziek = config->AfwezigCodes()->AddAfwezigCode(true);
  ziek->SetCode("Z");
  ziek->SetOmschrijving("Ziek");
  ziek->SetKleur(kKleurZiek);
  groep = AddGroep("3A wiskunde");
  vak = AddVak(groep, "Wiskunde");
}

void PuntenTest::TearDown() {
  SetGNotilo(nullptr);
  GRemoteMode = savedRemoteMode;
  UiTest::TearDown();
}

TGroep* PuntenTest::AddGroep(const std::string& omschrijving) {
  TGroep* result = notilo->Groepen()->AddGroep(true);
  result->SetOmschrijving(omschrijving);
  // What the tests build counts as read.
  for (TtiObject* list : {static_cast<TtiObject*>(result->Vakken()), static_cast<TtiObject*>(result->Bronnen())})
    list->SetObjectState(posClean);
  return result;
}

TVak* PuntenTest::AddVak(TGroep* in, const std::string& naam) {
  TVak* result = in->Vakken()->AddVak(true);
  // The code is the first three characters: "Wiskunde" gives "Wis"; a shorter name is kept whole.
  result->SetCode(naam.substr(0, 3));
  result->SetNaam(naam);
  result->SetGroep(in);
  // Adding the subject may leave the list dirty, so it is marked clean again afterwards.
  in->Vakken()->SetObjectState(posClean);
  return result;
}

TLeerling* PuntenTest::AddLeerling(const std::string& naam, const std::string& klas, int nummer, TGroep* in) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->SetNaam(naam);
  // Every pupil made here has the first name "Jan"; tests tell pupils apart by surname.
  leerling->SetVoornaam("Jan");
  TGroep* target = in != nullptr ? in : groep;
  leerling->AddToGroep(target, 0);
  // Looks up the membership AddToGroep just made, to set its class and class number.
  TLid* lid = target->Leden()->FindByLeerling(leerling);
  lid->SetKlas(klas);
  lid->SetKlasNummer(nummer);
  return leerling;
}

TIngaveToets* PuntenTest::AddIngave(const std::string& code, double maximum, TDateTime datum, TVak* in) {
  TVak* target = in != nullptr ? in : vak;
  auto toets = std::make_unique<TIngaveToets>();
  toets->InitNew();
  TIngaveToets* raw = toets.get();
  // The group's list takes ownership; raw stays usable as long as the group holds the test.
  target->Groep()->Toetsen()->Add(std::move(toets));
  raw->SetGroep(target->Groep());
  raw->SetVak(target);
  raw->SetCode(code);
  raw->SetOmschrijving("Toets " + code);
  raw->SetDatum(datum);
  raw->SetTypeBeoordeling(toetsType);
  raw->SetValueType(vtNumerical);
  raw->SetMaximum(TFixed::FromDouble(maximum));
  return raw;
}

TBerekenToets* PuntenTest::AddBereken(const std::string& code, const std::string& formule, TDateTime datum, TVak* in) {
  TVak* target = in != nullptr ? in : vak;
  auto toets = std::make_unique<TBerekenToets>();
  toets->InitNew();
  TBerekenToets* raw = toets.get();
  target->Groep()->Toetsen()->Add(std::move(toets));
  raw->SetGroep(target->Groep());
  raw->SetVak(target);
  raw->SetCode(code);
  raw->SetOmschrijving("Totaal " + code);
  raw->SetDatum(datum);
  raw->SetTypeBeoordeling(totaalType);
  raw->SetFormule(formule);
  return raw;
}

TBasePunt* PuntenTest::SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig) {
  // The point goes into the gradebook's points and also into the test's group's points; a negative
  // value leaves no number and an empty code sets no absence.
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
  punt->SetLeerling(leerling);
  toets->Groep()->Punten()->Add(static_cast<TtiObject*>(punt));
  if (value >= 0) punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  if (!afwezig.empty()) punt->SetAfwezigheidsCode(afwezig);
  return punt;
}

// Reads one pixel and converts it to the same colour type the configuration colours use, so tests
// can compare the two directly.
int32_t PixelKleur(const QImage& image, const QPoint& point) { return toTColor(image.pixelColor(point)); }

void PuntenGridTest::SetUp() {
  PuntenTest::SetUp();
  grid = std::make_unique<TDrawGrid>();
  grid->SetFixedCols(3);
  grid->SetFixedRows(1);
  grid->SetDefaultRowHeight(28);
  leden = std::make_unique<TBaseObjectList>(nullptr, true);
  toetsen = std::make_unique<TBaseToetsList>(nullptr, false);
  mediator = std::make_unique<TPuntenGridMediator>();
}

void PuntenGridTest::TearDown() {
  mediator.reset();
  grid.reset();
  toetsen.reset();
  leden.reset();
  PuntenTest::TearDown();
}

void PuntenGridTest::Connect() {
  // Members are shown sorted by name.
  FillDisplayLedenSorted(*groep->Leden(), *leden, lsNaam);
  toetsen->Clear();
  // Only the tests of this fixture's subject become grid columns, in the group's order.
  for (TtiObject* item : *groep->Toetsen())
    if (static_cast<TBaseToets*>(item)->Vak() == vak) toetsen->Add(item);
  mediator->SetGrid(grid.get());
  mediator->SetLeden(leden.get());
  mediator->SetToetsen(toetsen.get());
  // Activated last, once grid, members and tests are all set.
  mediator->SetActive(true);
}

int PuntenGridTest::RowOf(TLeerling* leerling) const {
  for (int i = 0; i < leden->Count(); ++i)
    if (static_cast<TDisplayLid*>(leden->Items(i))->Lid()->Leerling() == leerling) return i + 1;
  return -1;
}

}  // namespace notilo::testing
