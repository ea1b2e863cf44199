#include "tests/ui/commands_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QTest>

#include <cstdlib>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "core/config.h"
#include "core/mdldisplay_leden.h"
#include "local/localvisitors.h"
#include "server/availablenotilo.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/actions.h"
#include "ui/common/guitools.h"
#include "report/rptlayout.h"
#include "report/rptpreview.h"
#include "ui/print/frmafdruk.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo::testing {

std::unique_ptr<TUiStandIn> CommandsTest::standIn;

void CommandsTest::SetUpTestSuite() {
  standIn = std::make_unique<TUiStandIn>();
  RegisterRESTVisitors();
}

void CommandsTest::TearDownTestSuite() { standIn.reset(); }

void CommandsTest::SetUp() {
  UiTest::SetUp();
  // Context object for the Poll timers. Destroying it in TearDown cancels any timer still pending,
  // so no scripted step outlives its test.
  context_ = std::make_unique<QObject>();
  RegisterMediators();
  RegisterFallBackMediators();
  GRemoteMode = true;
  SetStandInCredentials(*GEnvironment(), *standIn);
  // Falls back to the working directory when the environment variable is unset.
  const char* binary = std::getenv("NOTILO_BINARY_DIR");
  GEnvironment()->SetFormsDir(std::string(binary != nullptr ? binary : ".") + "/bin/Forms/");
  // Replaces the print-window hook so print windows are logged instead of left waiting. For a
  // preview it gathers the text lines of every item on every page, in page order. The previous
  // hook is kept and restored in TearDown.
  previousShow_ = SetShowPrintWindow([this](QWidget& window) {
    WindowsShown.push_back(WindowClassName(&window));
    if (auto* preview = dynamic_cast<TAfdrukForm*>(&window)) {
      std::vector<std::string> lines;
      if (const TPreparedReport* report = preview->Preview()->Report())
        for (const TPreparedPage& page : report->Pages)
          for (const TPreparedItem& item : page.Items) lines.insert(lines.end(), item.Lines.begin(), item.Lines.end());
      PreviewLines.push_back(lines);
    }
  });
  client.SetURL(standIn->WebSite());
  client.TimeoutMs = 10000;
  // A failing ASSERT here returns from SetUp, so the connection and REST link below are then never
  // set up.
  ASSERT_TRUE(client.Authenticate(kStandInUser, kStandInPassword));
  ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
  SetRESTConnection(&connection);
}

void CommandsTest::TearDown() {
  // Dropped first, so pending scripted steps cannot fire during the teardown that follows.
  context_.reset();
  // form is a QPointer, so this is skipped when the window was already destroyed. The gradebook is
  // closed before the window is deleted.
  if (form) {
    form->CloseNotilo();
    delete form.data();
  }
  SetRESTConnection(nullptr);
  SetGNotilo(nullptr);
  SetShowPrintWindow(std::move(previousShow_));
  UiTest::TearDown();
}

int CommandsTest::AddPupil(const std::string& naam, const std::string& voornaam) {
  const TJSON row = client.RESTPost("notilopersoon", TJSON{{"Naam", naam}, {"Voornaam", voornaam}, {"Geslacht", "M"}});
  return row.at("ID").get<int>();
}

void CommandsTest::OpenGradebook(bool withTotaal) {
  // Local mode builds the gradebook in the named file. Otherwise it is posted to the server, and
  // the returned ID is used as the OID of both the gradebook and its configuration.
  if (!localFile.empty()) {
    OpenLocalNotilo(localFile, true);
    GNotilo()->SetName("Commando's");
    GNotilo()->SetSchooljaar(2024);
  } else {
    auto notilo = std::make_unique<TNotilo>();
    notilo->SetName("Commando's");
    notilo->SetSchooljaar(2024);
    notiloID = PostNotilo(connection, *notilo);
    notilo->OID().SetAsInt64(notiloID);
    notilo->Configuratie()->OID().SetAsInt64(notiloID);
    notilo->Configuratie()->SetObjectState(posClean);
    // Posted above, as the main window's opening leaves it: a later save must
    // not post the gradebook a second time.
    notilo->SetObjectState(posClean);
    SetGNotilo(std::move(notilo));
  }
  TNotilo& n = *GNotilo();
  TTypeBeoordelingList& types = *n.Configuratie()->TypeBeoordelingen();
  TTypeBeoordeling* toetsType = types.AddTypeBeoordeling(true);
  toetsType->SetCode("TOETS");
  toetsType->SetOmschrijving("Toets");
  // Without withTotaal, the calculated column TOT falls back to the TOETS type.
  TTypeBeoordeling* totaalType = toetsType;
  if (withTotaal) {
    totaalType = types.AddTypeBeoordeling(true);
    totaalType->SetCode("TOTAAL");
    totaalType->SetOmschrijving("Totaal");
  }

  auto addGroep = [&](const std::string& omschrijving) {
    TGroep* groep = n.Groepen()->AddGroep(true);
    groep->SetOmschrijving(omschrijving);
    return groep;
  };
  TGroep* a = addGroep("3A");
  TGroep* b = addGroep("3B");
  addGroep("3C");
  int nummer = 0;
  for (const char* naam : {"Peeters", "Dubois", "Janssens"}) {
    // In server mode each pupil is first created on the server, takes that ID and is marked clean
    // like the gradebook above. In local mode it stays new.
    TLeerling* leerling = n.Leerlingen()->AddLeerling(!localFile.empty());
    if (localFile.empty()) leerling->OID().SetAsInt64(AddPupil(naam, "Test"));
    leerling->SetNaam(naam);
    leerling->SetVoornaam("Test");
    if (localFile.empty()) leerling->SetObjectState(posClean);
    leerling->AddToGroep(a, EncodeDate(2024, 9, 1));
    TLid* lid = leerling->Leden()->FindByGroep(a);
    lid->SetKlas("3A");
    // Class numbers follow the loop order: Peeters 1, Dubois 2, Janssens 3.
    lid->SetKlasNummer(++nummer);
  }
  auto addVak = [](TGroep* groep, const std::string& code, const std::string& naam) {
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode(code);
    vak->SetNaam(naam);
    return vak;
  };
  TVak* wis = addVak(a, "WIS", "Wiskunde");
  TVak* fra = addVak(a, "FRA", "Frans");
  addVak(b, "GES", "Geschiedenis");

  auto addIngave = [&](TVak* vak, const std::string& code, int maximum, TDateTime datum) {
    auto owned = std::make_unique<TIngaveToets>();
    owned->InitNew();
    TIngaveToets* toets = owned.get();
    vak->Groep()->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    toets->SetGroep(vak->Groep());
    toets->SetVak(vak);
    toets->SetCode(code);
    toets->SetOmschrijving("Toets " + code);
    toets->SetTypeBeoordeling(toetsType);
    toets->SetValueType(vtNumerical);
    toets->SetMaximum(TFixed::FromInt(maximum));
    toets->SetDatum(datum);
    return toets;
  };
  TIngaveToets* t1 = addIngave(wis, "T1", 20, EncodeDate(2024, 10, 7));
  TIngaveToets* t2 = addIngave(wis, "T2", 10, EncodeDate(2025, 1, 13));
  TIngaveToets* f1 = addIngave(fra, "F1", 10, EncodeDate(2024, 11, 4));
  {
    auto owned = std::make_unique<TBerekenToets>();
    owned->InitNew();
    TBerekenToets* tot = owned.get();
    a->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    tot->SetGroep(a);
    tot->SetVak(wis);
    tot->SetCode("TOT");
    tot->SetOmschrijving("Totaal");
    tot->SetTypeBeoordeling(totaalType);
    tot->SetDatum(EncodeDate(2025, 1, 20));
    tot->SetFormule("T1+T2");
    tot->SetMaximum(TFixed::FromInt(30));
    tot->SetDoorgestuurd(true);
  }
  // The pupil is found by surname through Leerling(), which searches the current GNotilo().
  auto addPunt = [&](const char* naam, TBaseToets* toets, int value) {
    TBasePunt* punt = n.Punten()->AddPunt(toets, true);
    punt->SetLeerling(Leerling(naam));
    punt->GetValue()->SetAsFloat(TFixed::FromInt(value));
  };
  addPunt("Peeters", t1, 15);
  addPunt("Dubois", t1, 8);
  addPunt("Peeters", t2, 7);
  addPunt("Janssens", t2, 9);
  addPunt("Peeters", f1, 6);
  // Everything built above is saved in one pass. The in-memory gradebook is then dropped and
  // reopened, so every pointer made here (a, wis, t1 and the others) is stale and tests must look
  // objects up again.
  SaveNotiloData();

  SetGNotilo(nullptr);
  if (!localFile.empty()) {
    CloseLocalNotilo();
    OpenLocalNotilo(localFile, false);
  } else {
    OpenNotiloByID("", "", "", "", notiloID);
  }
  // Fails the test if the reopened gradebook lacks group 3A.
  ASSERT_NE(Groep("3A"), nullptr);
}

TPuntenForm& CommandsTest::ShowForm() {
  // The form is tracked by a QPointer and deleted in TearDown. Processing events lets the window
  // load its first group, and the flush then brings the action states up to date.
  form = new TPuntenForm();
  form->resize(1000, 600);
  form->show();
  QApplication::processEvents();
  FlushActionUpdates();
  return *form;
}

// A null or disabled action fails the test before triggering. Events are processed afterwards so
// the results of the action land before the next check.
void CommandsTest::Trigger(QAction* action) {
  ASSERT_NE(action, nullptr);
  FlushActionUpdates();
  ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString() << " is not enabled";
  action->trigger();
  QApplication::processEvents();
}

// The action must not be null.
bool CommandsTest::Enabled(QAction* action) {
  FlushActionUpdates();
  return action->isEnabled();
}

void CommandsTest::Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

void CommandsTest::SetFaults(const std::string& spec) {
  TOvixWebClient control;
  THTTPRequest request;
  request.Method = "POST";
  request.URL = standIn->WebSite() + "_control/faults";
  request.Body = spec;
  request.Headers.push_back("Content-Type: text/plain");
  const THTTPReply reply = control.Perform(request);
  ASSERT_TRUE(reply.Completed && reply.Status / 100 == 2) << reply.Error << reply.Body;
}

// Keeps only requests whose path contains "/REST/" and drops one trailing slash. For example,
// "x/REST/notilopersoon/12/" with POST becomes "POST notilopersoon/12"; 6 is the length of
// "/REST/".
std::vector<std::string> CommandsTest::RESTRequests() {
  std::vector<std::string> calls;
  for (const auto& r : standIn->Requests()) {
    const std::string path = r["path"];
    const size_t rest = path.find("/REST/");
    if (rest == std::string::npos) continue;
    std::string target = path.substr(rest + 6);
    if (!target.empty() && target.back() == '/') target.pop_back();
    calls.push_back(r["method"].get<std::string>() + " " + target);
  }
  return calls;
}

// Rows without the member, or with a non-integer value in it, never match.
std::vector<TJSON> CommandsTest::Records(const std::string& resource, const char* member, int64_t value) {
  std::vector<TJSON> found;
  for (const TJSON& row : client.RESTGetList(resource, "", "Limit=0")) {
    const auto it = row.find(member);
    if (it != row.end() && it->is_number_integer() && it->get<int64_t>() == value) found.push_back(row);
  }
  return found;
}

// Returns null when no gradebook is open. Otherwise it returns the first group with that
// description.
TGroep* CommandsTest::Groep(const std::string& omschrijving) const {
  if (GNotilo() == nullptr) return nullptr;
  for (TtiObject* item : *GNotilo()->Groepen())
    if (static_cast<TGroep*>(item)->Omschrijving() == omschrijving) return static_cast<TGroep*>(item);
  return nullptr;
}

// Matches on the subject's name, not its code.
TVak* CommandsTest::Vak(TGroep* groep, const std::string& naam) const {
  for (TtiObject* item : *groep->Vakken())
    if (static_cast<TVak*>(item)->Naam() == naam) return static_cast<TVak*>(item);
  return nullptr;
}

// Searches every group and skips deleted columns, so it finds a live replacement that reuses a
// deleted column's code.
TBaseToets* CommandsTest::Toets(const std::string& code) const {
  for (TtiObject* g : *GNotilo()->Groepen())
    for (TtiObject* item : *static_cast<TGroep*>(g)->Toetsen())
      if (static_cast<TBaseToets*>(item)->Code() == code && !IsDeletedState(*item))
        return static_cast<TBaseToets*>(item);
  return nullptr;
}

TLeerling* CommandsTest::Leerling(const std::string& naam) const {
  for (TtiObject* item : *GNotilo()->Leerlingen())
    if (static_cast<TLeerling*>(item)->Naam() == naam) return static_cast<TLeerling*>(item);
  return nullptr;
}

// Only the column's own group's point list is searched, and deleted points are skipped.
TBasePunt* CommandsTest::Punt(TLeerling* leerling, TBaseToets* toets) const {
  for (TtiObject* item : *toets->Groep()->Punten()) {
    auto* punt = static_cast<TBasePunt*>(item);
    if (punt->Leerling() == leerling && punt->Toets() == toets && !IsDeletedState(*punt)) return punt;
  }
  return nullptr;
}

// A negative result from the mediator means the column is not in the grid, and the test fails.
void CommandsTest::SelectToets(TBaseToets* toets) {
  ASSERT_GE(form->GridMediator()->SelectToets(toets), 0) << toets->Code() << " is not in the grid";
  QApplication::processEvents();
  FlushActionUpdates();
}

// Columns for which ToetsOfColumn gives null are skipped.
std::vector<std::string> CommandsTest::GridCodes() const {
  std::vector<std::string> codes;
  TPuntenGridMediator* mediator = form->GridMediator();
  for (int col = 0; col < mediator->ColumnCount(); ++col)
    if (const TBaseToets* toets = mediator->ToetsOfColumn(col)) codes.push_back(toets->Code());
  return codes;
}

std::vector<std::string> CommandsTest::ListCodes() const {
  std::vector<std::string> codes;
  for (TtiObject* item : *form->Toetsen()) codes.push_back(static_cast<TBaseToets*>(item)->Code());
  return codes;
}

// Null when the test's column is not a point column.
TPuntColumnMediator* CommandsTest::Column(TBaseToets* toets) const {
  TPuntenGridMediator* mediator = form->GridMediator();
  return dynamic_cast<TPuntColumnMediator*>(mediator->Column(mediator->ColumnOfToets(toets)));
}

}  // namespace notilo::testing

namespace notilo::testing {

std::string CommandsTest::CellText(TBaseToets* toets, const std::string& naam) const {
  TPuntColumnMediator* column = Column(toets);
  if (column == nullptr) {
    ADD_FAILURE() << toets->Code() << " has no column";
    return "";
  }
  // The search starts at row 1 and skips cells without a member. The first row whose pupil's
  // surname matches wins, and a missing column or row fails the test with an empty result.
  for (int row = 1; row < static_cast<int>(column->Cells().size()); ++row) {
    TPuntCellMediator* cell = column->PuntCell(row);
    if (cell != nullptr && cell->Lid != nullptr && cell->Lid->Lid()->Leerling()->Naam() == naam) return cell->GetText();
  }
  ADD_FAILURE() << naam << " has no row";
  return "";
}

int32_t CommandsTest::HeaderColor(TBaseToets* toets) const {
  TPuntColumnMediator* column = Column(toets);
  // Gives 0 when there is no column or no header.
  return column != nullptr && column->Header() != nullptr ? column->Header()->GetColor() : 0;
}

}  // namespace notilo::testing
