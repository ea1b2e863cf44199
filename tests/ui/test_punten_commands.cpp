// The points window's commands on subjects and test columns, against a
// stand-in school web service: what they change in the model, the window's
// lists and the grid, and what reaches the server.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "core/config.h"
#include "server/notiloload.h"
#include "core/mdlunsaved.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/saveseries.h"
#include "tests/ui/commands_fixture.h"
#include "ui/common/guitools.h"
#include "core/mdldisplay_formule.h"
#include "ui/common/dateedit.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/frmvak.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

// Checks the points window's subject and column actions end to end through the CommandsTest
// fixture. OpenGradebook loads a gradebook in which group 3A has Wiskunde (columns T1, T2, TOT)
// and Frans, 3B has Geschiedenis and 3C has no subject. ShowForm opens the window and Trigger runs
// an action; prompts and modal dialogs are answered beforehand through Answer and WhenModal.
// SetFaults makes server requests fail by pattern, RESTRequests lists what was sent since
// ClearRequests, and Records reads the server's stored rows. Together these let each test compare
// model, lists, grid and server.
bool Contains(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::string ID(const TtiObject* object) { return object->OID().AsString(); }

// Both fixtures add nothing to CommandsTest; they only group the tests by topic.
class SubjectCommandsTest : public CommandsTest {};
class ColumnCommandsTest : public CommandsTest {};

// ---------------------------------------------------------------- enabling

TEST_F(ColumnCommandsTest, EveryCommandFollowsItsRuleAndNoneRunsWhileProcessing) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));

  struct TCase {
    const char* situation;
    std::function<void()> arrange;
    Strings enabled;
  };
  const Strings vakCommands = {"AAddVak", "AEditVak", "ADeleteVak", "AAddIngaveToets", "AAddTotaalToets",
                               "AImportToetsen"};
  // Every case enables the six subject commands plus AExit, and with adds the case's own commands.
  // Order does not matter, because Contains checks membership only.
  auto with = [&](Strings extra) {
    Strings all = vakCommands;
    all.insert(all.end(), extra.begin(), extra.end());
    all.push_back("AExit");
    return all;
  };
  // The cases run in order and build on each other: TOT keeps the report period set in the third
  // case, and the fourth moves to group 3B. Only an entered column offers copying. Points entry on
  // a total needs a report period, which also brings upload.
  const std::vector<TCase> cases = {
      {"an entered column", [&] { SelectToets(Toets("T1")); },
       with({"AEditToets", "ADeleteToets", "APrint", "AExport", "AIngavePunten", "ACopyIngaveToets"})},
      {"a total without report period", [&] { SelectToets(tot); },
       with({"AEditToets", "ADeleteToets", "APrint", "AExport"})},
      {"a total with a report period",
       [&] {
         auto periode = std::make_unique<TRapportPeriode>();
         periode->SetCode("R1");
         tot->SetRapportPeriode(std::move(periode));
         SelectToets(tot);
       },
       with({"AEditToets", "ADeleteToets", "APrint", "AExport", "AIngavePunten", "AUploadPunten"})},
      {"a subject without columns", [&] { f.SelectGroep(Groep("3B")); }, with({})},
  };
  const std::vector<QAction*> actions = {f.AAddVak,         f.AEditVak,      f.ADeleteVak,     f.AAddIngaveToets,
                                         f.AAddTotaalToets, f.AEditToets,    f.ADeleteToets,   f.AIngavePunten,
                                         f.ACopyIngaveToets, f.AImportToetsen, f.AUploadPunten, f.APrint,
                                         f.AExport,         f.AExit};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.situation);
    c.arrange();
    // Each action is checked both ways: it must be enabled exactly when its name is listed.
    for (QAction* action : actions)
      EXPECT_EQ(Enabled(action), Contains(c.enabled, action->objectName().toStdString()))
          << action->objectName().toStdString();
    // While processing runs, every action but AExit is off, whatever is selected.
    StartProcessing("Bezig");
    for (QAction* action : actions)
      if (action != f.AExit) {
        EXPECT_FALSE(Enabled(action)) << action->objectName().toStdString();
      }
    EndProcessing();
  }
  // The last case left group 3B current.
  EXPECT_EQ(f.CurrentGroep(), Groep("3B"));
  (void)a;
}

TEST_F(ColumnCommandsTest, WithoutWebsiteCredentialsNeitherImportNorUploadIsOffered) {
  OpenGradebook();
  // The password is cleared before the window opens. Import and upload both stay off without it,
  // while points entry on a total with a report period does not depend on it.
  GEnvironment()->SetSyncPassword("");
  TPuntenForm& f = ShowForm();
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  tot->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  SelectToets(tot);
  EXPECT_FALSE(Enabled(f.AImportToetsen));
  EXPECT_FALSE(Enabled(f.AUploadPunten));
  EXPECT_TRUE(Enabled(f.AIngavePunten));
}

// Each case removes the reason before it, so the reasons are checked in order: report period, then
// formula, then maximum. A maximum of -1 counts as none. CanEditPunten(false) answers silently;
// with true it shows the reason, which needs a queued answer.
TEST_F(ColumnCommandsTest, PointsOfACalculatedColumnAreRefusedWithTheFirstReasonThatHolds) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  SelectToets(tot);
  const std::string fill =
      "\r\nVul de eigenschappen voor deze kolom in via de knop 'Eigenschappen beoordeling wijzigen'.";
  struct TCase {
    const char* situation;
    std::function<void()> arrange;
    std::string message;  // empty: allowed
  };
  const std::vector<TCase> cases = {
      {"no report period", [] {}, "Voor deze beoordeling kunnen geen punten aangepast worden."},
      {"no formula",
       [&] {
         tot->SetRapportPeriode(std::make_unique<TRapportPeriode>());
         tot->SetFormule("");
       },
       "Er is nog geen formule toegekend aan deze beoordeling." + fill},
      {"no maximum",
       [&] {
         tot->SetFormule("T1");
         tot->SetMaximum(TFixed::FromInt(-1));
       },
       "Er is geen maximum ingesteld voor deze beoordeling." + fill},
      {"everything set", [&] { tot->SetMaximum(TFixed::FromInt(30)); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.situation);
    c.arrange();
    prompts_->Asked.clear();
    // The silent check comes first and must ask nothing.
    EXPECT_EQ(f.CanEditPunten(false), c.message.empty());
    EXPECT_TRUE(Asked().empty());
    if (!c.message.empty()) Answer(mrOK);
    EXPECT_EQ(f.CanEditPunten(true), c.message.empty());
    // The call that shows its reason gives exactly the expected message, or none once everything
    // is set.
    EXPECT_EQ(MessageTexts(), c.message.empty() ? Strings{} : Strings{c.message});
  }
}

// ---------------------------------------------------------------- subjects

TEST_F(SubjectCommandsTest, ASubjectThatStillHasColumnsIsOnlyWarnedAbout) {
  // A subject that still has columns only gets a warning. The subject, its tab and its columns
  // stay, and nothing is sent.
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TVak* wiskunde = Vak(a, "Wiskunde");
  ASSERT_EQ(f.CurrentVak(), wiskunde);
  ClearRequests();
  Answer(mrOK);
  Trigger(f.ADeleteVak);
  ASSERT_EQ(MessageTexts(), Strings{"Dit puntenblad kan niet verwijderd worden: er zijn nog toetsen aanwezig"});
  EXPECT_EQ(Asked()[0].Type, mtWarning);
  EXPECT_EQ(a->Vakken()->Count(), 2);
  EXPECT_EQ(wiskunde->ObjectState(), posClean);
  EXPECT_EQ(f.TCVakken->count(), 2);
  EXPECT_EQ(f.CurrentVak(), wiskunde);
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_TRUE(RESTRequests().empty());
}

// A group whose read fails is told in Dutch and not shown; the list keeps
// pointing at the group on screen, and choosing the other group again reads it.
TEST_F(SubjectCommandsTest, AGroupWhoseReadFailsIsToldInDutchAndReadAgainWhenChosenAgain) {
  OpenGradebook();
  // Reopened from the server by ID, so a group is read only when it is chosen, and that read can
  // fail.
  SetGNotilo(nullptr);
  OpenNotiloByID("", "", "", "", notiloID);
  TPuntenForm& f = ShowForm();
  QApplication::processEvents();
  TGroep* shown = f.CurrentGroep();
  ASSERT_NE(shown, nullptr);
  TGroep* b = Groep("3B");
  ASSERT_NE(shown, b);
  // Every request fails while 3B is read; the failures are lifted right after, before anything
  // else is sent.
  SetFaults("500@*");
  Answer(mrOK);
  f.SelectGroep(b);
  QApplication::processEvents();
  SetFaults("");
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Type, mtError);
  EXPECT_EQ(Asked()[0].Text,
            "De gegevens van groep \"3B\" konden niet ingelezen worden.\nDe server meldde een fout (500)."
            "\n\nNiet gelezen:\nGroep 3B");
  EXPECT_NE(Asked()[0].Details.find("500"), std::string::npos) << "the server's reply is behind the details";
  EXPECT_EQ(f.CurrentGroep(), shown);
  // Chosen again with no failures, 3B is read and shown, and no new prompt appears.
  f.SelectGroep(b);
  QApplication::processEvents();
  EXPECT_EQ(f.CurrentGroep(), b);
  EXPECT_EQ(Asked().size(), 1u);
}

TEST_F(SubjectCommandsTest, AnEmptySubjectGoesWithItsSourcesOnTheServerAndLeavesTheTabs) {
  OpenGradebook();
  TGroep* b = Groep("3B");
  // The subject has a source of the administration on the server.
  {
    // A source of report type is added to Geschiedenis and saved, so the server holds it before
    // the gradebook is opened again.
    b->Vakken()->Read();
    TVak* ges = Vak(b, "Geschiedenis");
    TBron* bron = ges->Bronnen()->AddBron(true);
    bron->SetBronID(9101);
    bron->SetCode("GES3B");
    bron->SetBronType(btRapport);
    bron->SetBronSubType(bstIngerichtVak);
    ges->Bronnen()->Save();
    ASSERT_EQ(bron->ObjectState(), posClean);
  }
  // Reopened so the subject and its source are read back from the server.
  SetGNotilo(nullptr);
  OpenNotiloByID("", "", "", "", notiloID);
  b = Groep("3B");
  TPuntenForm& f = ShowForm();
  f.SelectGroep(b);
  QApplication::processEvents();
  TVak* ges = Vak(b, "Geschiedenis");
  ASSERT_EQ(f.CurrentVak(), ges);
  ASSERT_EQ(ges->Bronnen()->Count(), 1);
  const std::string vakID = ID(ges);
  const std::string bronID = ID(ges->Bronnen()->Items(0));
  // The count of all sources in the gradebook, which must also drop by one.
  const int globalBronnen = GNotilo()->Bronnen()->Count();

  ClearRequests();
  // An empty subject is deleted without a question. Its source goes first, then the subject, and
  // the tabs, the selection and the grid empty.
  Trigger(f.ADeleteVak);
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(RESTRequests(), (Strings{"DELETE notilobron/" + bronID, "DELETE notilovak/" + vakID}));
  EXPECT_EQ(b->Vakken()->Count(), 0);
  EXPECT_EQ(GNotilo()->Bronnen()->Count(), globalBronnen - 1);
  EXPECT_EQ(f.TCVakken->count(), 0);
  EXPECT_EQ(f.CurrentVak(), nullptr);
  EXPECT_TRUE(GridCodes().empty());
  // The server keeps no subject row for group 3B.
  EXPECT_TRUE(Records("notilovak", "GroepID", b->GetID()).empty());
}

// A subject delete that fails is told with when it is carried out; the
// subject keeps its mark and its tab and takes nothing new: every command
// that would add to it or change it refuses in Dutch and sends nothing. It
// goes when the teacher deletes it again or at the save of the whole
// gradebook (the close question's "Opnieuw bewaren"), also when the server
// applied the delete and its reply was lost; the gradebook opened again reads
// the group without it.
TEST_F(SubjectCommandsTest, ASubjectWhoseDeleteFailedTakesNothingNewAndGoesWhenDeletedAgainOrSaved) {
  // Four cases cross two failures with two ways to finish. With 500@* every request fails; with
  // applied-500@1 the server carries out the first request but answers 500. When again is true the
  // teacher deletes the subject again; otherwise SaveNotiloData saves the whole gradebook.
  struct TCase {
    const char* fault;
    bool again;  // deleted again by the teacher; otherwise the whole gradebook is saved
  };
  const TCase cases[] = {{"500@*", true}, {"500@*", false}, {"applied-500@1", true}, {"applied-500@1", false}};
  const std::string refused =
      "Het puntenblad GES wordt verwijderd: er kan niets meer aan toegevoegd of gewijzigd worden.\r\n"
      "Het wordt verwijderd wanneer u het opnieuw verwijdert, of bij het sluiten van het notiloje met \"Opnieuw "
      "bewaren\".";
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.again ? ", deleted again" : ", saved"));
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    TGroep* b = Groep("3B");
    f.SelectGroep(b);
    QApplication::processEvents();
    TVak* ges = Vak(b, "Geschiedenis");
    ASSERT_EQ(f.CurrentVak(), ges);
    const std::string vakID = ID(ges);
    ClearRequests();
    prompts_->Asked.clear();
    SetFaults(c.fault);
    // Answers the error box of the failed delete.
    Answer(mrOK);
    Trigger(f.ADeleteVak);
    SetFaults("");
    // The subject has no source: its delete is the one request, and it fails.
    EXPECT_EQ(RESTRequests(), Strings{"DELETE notilovak/" + vakID});
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_EQ(Asked()[0].Text,
              "Het puntenblad GES kon niet verwijderd worden. Het wordt verwijderd wanneer u het opnieuw verwijdert, "
              "of bij het sluiten van het notiloje met \"Opnieuw bewaren\".\n\nNiet bewaard:\nPuntenblad GES");
    // The failed delete leaves the subject marked posDelete but still in its group, its tab and
    // the selection, and the gradebook reports unsaved changes.
    EXPECT_EQ(ges->ObjectState(), posDelete);
    EXPECT_EQ(b->Vakken()->Count(), 1);
    EXPECT_EQ(f.TCVakken->count(), 1);
    EXPECT_EQ(f.CurrentVak(), ges);
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));

    // The teacher goes on in it: a new column, a new total, its properties,
    // report columns. Each is refused with the reason and sends nothing.
    ClearRequests();
    prompts_->Asked.clear();
    // Each refused action needs its own queued answer, so MessageTexts grows by one per action and
    // ends at four.
    for (QAction* action : {f.AAddIngaveToets, f.AAddTotaalToets, f.AEditVak, f.AImportToetsen}) {
      SCOPED_TRACE(action->objectName().toStdString());
      Answer(mrOK);
      Trigger(action);
      EXPECT_EQ(MessageTexts().back(), refused);
    }
    EXPECT_EQ(MessageTexts().size(), 4u);
    // Nothing new reached the model, the list or the server: no column was made and no request was
    // sent.
    EXPECT_TRUE(ListCodes().empty());
    EXPECT_TRUE(RESTRequests().empty());
    EXPECT_EQ(b->Toetsen()->Count(), 0);
    EXPECT_EQ(ges->ObjectState(), posDelete);

    prompts_->Asked.clear();
    // Either path must finish the delete: no prompt on the second delete, or a save. After that
    // the unsaved summary no longer names the subject, and the server holds neither subject nor
    // column rows for 3B.
    if (c.again) {
      Trigger(f.ADeleteVak);
      EXPECT_TRUE(Asked().empty()) << Asked()[0].Text;
      EXPECT_EQ(b->Vakken()->Count(), 0);
      EXPECT_EQ(f.TCVakken->count(), 0);
      EXPECT_EQ(f.CurrentVak(), nullptr);
    } else {
      SaveNotiloData();
    }
    const std::string unsaved = ShortNameList(DescribeUnsavedChanges(*GNotilo()), 9);
    EXPECT_EQ(unsaved.find("Geschiedenis"), std::string::npos) << unsaved;
    EXPECT_TRUE(Records("notilovak", "GroepID", b->GetID()).empty());
    EXPECT_TRUE(Records("notilotoets", "GroepID", b->GetID()).empty());

    // Opened again, the group reads whole and holds what the teacher last saw.
    f.CloseNotilo();
    delete form.data();
    SetGNotilo(nullptr);
    OpenNotiloByID("", "", "", "", notiloID);
    prompts_->Asked.clear();
    TPuntenForm& again = ShowForm();
    Answer(mrNo);  // no subject sheet yet: none is made
    again.SelectGroep(Groep("3B"));
    QApplication::processEvents();
    EXPECT_EQ(again.CurrentGroep(), Groep("3B"));
    EXPECT_EQ(Groep("3B")->Vakken()->Count(), 0);
    // The reopened read of 3B must raise no error box.
    for (const TPromptRequest& r : Asked()) EXPECT_NE(r.Type, mtError) << r.Text;
    again.CloseNotilo();
    // Closed and cleared again so the next case opens a fresh gradebook.
    delete form.data();
    SetGNotilo(nullptr);
    prompts_->Asked.clear();
  }
}

// A subject whose delete awaits the store and that still holds a column (as
// one whose columns went with it before): the column takes no points, by the
// command or by typing in the grid.
TEST_F(SubjectCommandsTest, AColumnOfASubjectAwaitingItsDeletionTakesNoPoints) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TVak* wiskunde = Vak(Groep("3A"), "Wiskunde");
  ASSERT_EQ(f.CurrentVak(), wiskunde);
  TBaseToets* t1 = Toets("T1");
  SelectToets(t1);
  ASSERT_TRUE(Enabled(f.AIngavePunten));
  // The mark is set by hand, and points entry turns off at once.
  wiskunde->SetObjectState(posDelete);
  EXPECT_FALSE(Enabled(f.AIngavePunten));
  ClearRequests();
  // Two answers, one for each refusal: the command check and the typed cell.
  Answer(mrOK);
  Answer(mrOK);
  EXPECT_FALSE(f.CanEditPunten(true));
  f.GPunten->setFocus();
  // Types "7" through the grid's own signal into T1's column. The cell keeps its earlier 15
  // afterwards.
  emit f.GPunten->cellTyped(f.GridMediator()->ColumnOfToets(t1), 1, "7");
  QApplication::processEvents();
  const std::string refused =
      "Het puntenblad WIS wordt verwijderd: er kan niets meer aan toegevoegd of gewijzigd worden.\r\n"
      "Het wordt verwijderd wanneer u het opnieuw verwijdert, of bij het sluiten van het notiloje met \"Opnieuw "
      "bewaren\".";
  EXPECT_EQ(MessageTexts(), (Strings{refused, refused}));
  EXPECT_TRUE(RESTRequests().empty());
  EXPECT_EQ(CellText(t1, "Peeters"), "15");
  // The mark is taken off again so the subject ends as it began.
  wiskunde->SetObjectState(posClean);
}

// A new subject cancelled after its create's reply was lost is deleted at
// once; when that delete fails too, it stays in its group marked for
// deletion, the teacher is told so (nothing was restored: it was new), and
// closing names it.
TEST_F(SubjectCommandsTest, ACancelledNewSubjectWhoseDeleteFailsStaysMarkedForTheNextSave) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  ClearRequests();
  // One answer each for the two error boxes: the lost reply of the create and the failed delete on
  // cancel.
  Answer(mrOK);
  Answer(mrOK);
  WhenModal<TVakForm>([this](TVakForm& d) {
    d.ECode()->setText("NED");
    d.ENaam()->setText("Nederlands");
    // The create is carried out but its reply is lost, so OK leaves the dialog open. Then every
    // request fails, including the delete that Cancel sends.
    SetFaults("applied-500@1");
    Click(d.BOK());
    ASSERT_TRUE(d.isVisible());
    SetFaults("500@*");
    Click(d.BCancel());
  });
  Trigger(f.AAddVak);
  SetFaults("");
  std::vector<std::string> errors;
  for (const TPromptRequest& r : Asked())
    if (r.Type == mtError) errors.push_back(r.Text);
  ASSERT_EQ(errors.size(), 2u);
  // rfind from position 0 checks that the first message starts with sVakNietBewaard.
  EXPECT_EQ(errors[0].rfind(sVakNietBewaard, 0), 0u) << errors[0];
  EXPECT_EQ(errors[1],
            "Het geannuleerde puntenblad NED kon niet verwijderd worden. Het wordt verwijderd wanneer u het "
            "verwijdert, of bij het sluiten van het notiloje met \"Opnieuw bewaren\".\n\nNiet bewaard:\n"
            "Puntenblad NED");
  TVak* nederlands = Vak(a, "Nederlands");
  ASSERT_NE(nederlands, nullptr);
  EXPECT_EQ(nederlands->ObjectState(), posDelete);
  const std::vector<std::string> unsaved = DescribeUnsavedChanges(*GNotilo());
  EXPECT_NE(ShortNameList(unsaved, 9).find("Vakken: Nederlands"), std::string::npos) << ShortNameList(unsaved, 9);
  // Its next save finishes it: the server keeps the group's two subjects.
  nederlands->Save();
  EXPECT_EQ(nederlands->ObjectState(), posDeleted);
  EXPECT_EQ(Records("notilovak", "GroepID", a->GetID()).size(), 2u);
}

TEST_F(SubjectCommandsTest, ANewSubjectIsSavedAndSelectedAndACancelledOneIsRemoved) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TVak* wiskunde = Vak(a, "Wiskunde");

  ClearRequests();
  // A cancelled new subject leaves no trace: still two subjects and two tabs, Wiskunde current,
  // and no request sent.
  WhenModal<TVakForm>([](TVakForm& d) {
    d.ENaam()->setText("Half");
    Click(d.BCancel());
  });
  Trigger(f.AAddVak);
  EXPECT_EQ(a->Vakken()->Count(), 2);
  EXPECT_EQ(f.TCVakken->count(), 2);
  EXPECT_EQ(f.CurrentVak(), wiskunde);
  EXPECT_TRUE(RESTRequests().empty());

  WhenModal<TVakForm>([](TVakForm& d) {
    d.ECode()->setText("NED");
    d.ENaam()->setText("Nederlands");
    Click(d.BOK());
  });
  Trigger(f.AAddVak);
  // Confirmed, the subject is posted once, stored clean, selected with its tab, and starts with no
  // columns. The server then holds three subjects for 3A.
  ASSERT_EQ(a->Vakken()->Count(), 3);
  TVak* nederlands = Vak(a, "Nederlands");
  ASSERT_NE(nederlands, nullptr);
  EXPECT_EQ(nederlands->Groep(), a);
  EXPECT_EQ(nederlands->ObjectState(), posClean);
  EXPECT_EQ(f.CurrentVak(), nederlands);
  EXPECT_EQ(f.TCVakken->tabText(f.TCVakken->currentIndex()).toStdString(), "Nederlands");
  EXPECT_TRUE(ListCodes().empty());
  EXPECT_TRUE(GridCodes().empty());
  EXPECT_EQ(RESTRequests(), Strings{"POST notilovak"});
  const auto records = Records("notilovak", "GroepID", a->GetID());
  EXPECT_EQ(records.size(), 3u);
}

TEST_F(SubjectCommandsTest, TheFirstSubjectOfAGroupBringsItsTabs) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* c = Groep("3C");
  ClearRequests();
  // The group without subjects asks; the teacher makes one.
  Answer(mrYes);
  // Set up before SelectGroep, because both the question and the subject dialog open inside that
  // call.
  WhenModal<TVakForm>([](TVakForm& d) {
    d.ECode()->setText("AAR");
    d.ENaam()->setText("Aardrijkskunde");
    Click(d.BOK());
  });
  f.SelectGroep(c);
  QApplication::processEvents();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Caption, "Geen puntenblad beschikbaar");
  ASSERT_EQ(c->Vakken()->Count(), 1);
  TVak* aar = Vak(c, "Aardrijkskunde");
  EXPECT_EQ(f.CurrentGroep(), c);
  EXPECT_EQ(f.CurrentVak(), aar);
  EXPECT_EQ(f.TCVakken->count(), 1);
  EXPECT_EQ(f.TCVakken->tabText(0).toStdString(), "Aardrijkskunde");
  const Strings requests = RESTRequests();
  // Choosing the group may send other requests too, but exactly one creates a subject.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST notilovak"), 1);
  // With a subject in place, new columns can be added.
  EXPECT_TRUE(Enabled(f.AAddIngaveToets));
}

TEST_F(SubjectCommandsTest, AnEditedSubjectIsSavedAndItsTabFollows) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TVak* wiskunde = Vak(Groep("3A"), "Wiskunde");
  ClearRequests();
  WhenModal<TVakForm>([](TVakForm& d) {
    d.ENaam()->setText("Wiskunde B");
    Click(d.BOK());
  });
  // Editing sends one PUT for the subject's ID, and the current tab shows the new name.
  Trigger(f.AEditVak);
  EXPECT_EQ(wiskunde->Naam(), "Wiskunde B");
  EXPECT_EQ(RESTRequests(), Strings{"PUT notilovak/" + ID(wiskunde)});
  EXPECT_EQ(f.TCVakken->tabText(f.TCVakken->currentIndex()).toStdString(), "Wiskunde B");
}

// ---------------------------------------------------------------- new columns

TEST_F(ColumnCommandsTest, ANewEnteredColumnJoinsGroupListAndGridWhenConfirmedOnly) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  const int count = a->Toetsen()->Count();
  // Taken before the dialog opens, so the new column's default date must be no earlier.
  const TDateTime before = Now();

  ClearRequests();
  TIngaveToets* shown = nullptr;
  WhenModal<TIngaveToetsForm>([&](TIngaveToetsForm& d) {
    // The dialog already holds a new column object even when cancelled, yet the group, the list
    // and the server stay as they were.
    shown = d.Toets();
    Click(d.BCancel());
  });
  Trigger(f.AAddIngaveToets);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(a->Toetsen()->Count(), count);
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_TRUE(RESTRequests().empty());

  WhenModal<TIngaveToetsForm>([&](TIngaveToetsForm& d) {
    shown = d.Toets();
    // A new column defaults to numerical values, maximum 10, wished 5, the current group and
    // subject, and the sync user as creator.
    EXPECT_EQ(shown->ValueType(), vtNumerical);
    EXPECT_EQ(shown->Maximum(), TFixed::FromInt(10));
    EXPECT_EQ(shown->Gewenst(), TFixed::FromInt(5));
    EXPECT_GE(shown->Datum(), before);
    EXPECT_EQ(shown->Groep(), a);
    EXPECT_EQ(shown->Vak(), f.CurrentVak());
    EXPECT_EQ(shown->AangemaaktDoor(), GEnvironment()->SyncUserID());
    d.ECode()->setText("T3");
    d.EOmschrijving()->setText("Breuken");
    d.CBToets()->setCurrentIndex(d.CBToets()->findText("Toets"));
    Click(d.BOK());
  });
  Trigger(f.AAddIngaveToets);
  TBaseToets* t3 = Toets("T3");
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(t3, shown);
  // A non-zero user ID keeps the creator check from passing on two unset values.
  EXPECT_NE(GEnvironment()->SyncUserID(), 0);
  EXPECT_EQ(a->Toetsen()->Count(), count + 1);
  EXPECT_TRUE(Contains(ListCodes(), "T3"));
  EXPECT_TRUE(Contains(GridCodes(), "T3"));
  EXPECT_EQ(f.CurrentToets(), t3);
  // One POST is sent, and the column is clean, selected, and shown in both list and grid.
  EXPECT_EQ(RESTRequests(), Strings{"POST notilotoets"});
  EXPECT_EQ(t3->ObjectState(), posClean);
}

TEST_F(ColumnCommandsTest, ANewColumnCancelledAfterItsCreatesReplyWasLostIsLookedUpAndDeleted) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  const int count = a->Toetsen()->Count();
  ClearRequests();
  WhenModal<TIngaveToetsForm>([&](TIngaveToetsForm& d) {
    d.ECode()->setText("T3");
    d.EOmschrijving()->setText("Breuken");
    d.CBToets()->setCurrentIndex(d.CBToets()->findText("Toets"));
    // The service makes the column, but its answer is lost.
    SetFaults("applied-500@1");
    // Earlier queued answers are dropped and one is set for the error box of the lost reply.
    // Cancel is clicked only if OK left the dialog open.
    prompts_->Answers.clear();
    Answer(mrOK);
    Click(d.BOK());
    SetFaults("");
    if (d.isVisible()) Click(d.BCancel());
  });
  // Queued before the dialog opens; the callback clears them when it runs.
  for (int i = 0; i < 3; ++i) Answer(mrOK);
  Trigger(f.AAddIngaveToets);
  // Never twice, never back: the service holds no T3, and nothing waits.
  const auto toetsen = Records("notilotoets", "NotiloID", notiloID);
  // The server must hold some columns, so the loop below checks real rows and cannot pass on an
  // empty query.
  EXPECT_FALSE(toetsen.empty());
  for (const auto& record : toetsen) EXPECT_NE(record["Code"], "T3");
  EXPECT_EQ(Toets("T3"), nullptr);
  EXPECT_EQ(a->Toetsen()->Count(), count);
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT"}));
  // No unsaved entry names T3 either, so nothing waits for a save.
  for (const std::string& line : DescribeUnsavedChanges(*GNotilo())) EXPECT_EQ(line.find("T3"), std::string::npos) << line;
}

TEST_F(ColumnCommandsTest, ANewTotalTakesTheTotalEvaluationTypeWhenTheGradebookHasOne) {
  // Each round opens its own gradebook, with or without the TOTAAL type, and closes it again.
  for (const bool withTotaal : {true, false}) {
    SCOPED_TRACE(withTotaal ? "with TOTAAL" : "without TOTAAL");
    OpenGradebook(withTotaal);
    TPuntenForm& f = ShowForm();
    ClearRequests();
    TBerekenToets* shown = nullptr;
    WhenModal<TBerekendeToetsForm>([&](TBerekendeToetsForm& d) {
      shown = d.Toets();
      // The new total takes the TOTAAL type only when the gradebook has one; otherwise it has no
      // type.
      EXPECT_EQ(shown->TypeBeoordeling() != nullptr, withTotaal);
      if (withTotaal) {
        EXPECT_EQ(shown->TypeBeoordeling()->Code(), "TOTAAL");
      }
      EXPECT_EQ(shown->Groep(), Groep("3A"));
      Click(d.BCancel());
    });
    Trigger(f.AAddTotaalToets);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT"}));
    EXPECT_TRUE(RESTRequests().empty());
    // Closing, deleting the window and clearing the gradebook let the next round open a fresh one.
    form->CloseNotilo();
    delete form.data();
    SetGNotilo(nullptr);
  }
}

TEST_F(ColumnCommandsTest, ANewTotalOffersTheVisibleColumnsAndIsShownSelected) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  // Only the entered columns are visible.
  Trigger(f.AFilterIngaveToets);
  ASSERT_EQ(GridCodes(), (Strings{"T1", "T2"}));
  ClearRequests();
  Strings offered;
  WhenModal<TBerekendeToetsForm>([&](TBerekendeToetsForm& d) {
    // The dialog offers only the columns the grid shows, so TOT is left out.
    for (TtiObject* item : *d.Toetsen()) offered.push_back(static_cast<TBaseToets*>(item)->Code());
    d.ECode()->setText("TOT2");
    d.EOmschrijving()->setText("Tweede totaal");
    d.FormuleList()->AddToets(Toets("T1"));
    d.FormuleList()->AddToets(Toets("T2"));
    Click(d.BOK());
  });
  Trigger(f.AAddTotaalToets);
  EXPECT_EQ(offered, (Strings{"T1", "T2"}));
  auto* tot2 = dynamic_cast<TBerekenToets*>(Toets("TOT2"));
  ASSERT_NE(tot2, nullptr);
  EXPECT_TRUE(tot2->DependsOn(Toets("T2")));
  EXPECT_EQ(RESTRequests(), Strings{"POST notilotoets"});
  // The column list ignores the grid filter and shows all four columns.
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2", "TOT", "TOT2"}));
  // The filter still hides the calculated columns, the new one too.
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2"}));
}

// ---------------------------------------------------------------- editing columns

TEST_F(ColumnCommandsTest, EditingTheDescriptionKeepsThePlaceAndAnotherDateSortsTheGridAgain) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* t1 = Toets("T1");
  ASSERT_EQ(GridCodes(), (Strings{"T1", "T2", "TOT"}));
  SelectToets(t1);

  ClearRequests();
  WhenModal<TIngaveToetsForm>([](TIngaveToetsForm& d) {
    d.EOmschrijving()->setText("Vergelijkingen");
    Click(d.BOK());
  });
  // A new description is saved with one PUT and leaves the grid order and the selection as they
  // were.
  Trigger(f.AEditToets);
  EXPECT_EQ(t1->Omschrijving(), "Vergelijkingen");
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_EQ(f.CurrentToets(), t1);
  EXPECT_EQ(RESTRequests(), Strings{"PUT notilotoets/" + ID(t1)});

  ClearRequests();
  WhenModal<TIngaveToetsForm>([](TIngaveToetsForm& d) {
    // A date in 2025 moves T1 behind T2 and TOT, so the grid is ordered by date, and T1 stays
    // selected.
    d.DEDatum()->SetDate(EncodeDate(2025, 2, 3));
    Click(d.BOK());
  });
  Trigger(f.AEditToets);
  EXPECT_EQ(GridCodes(), (Strings{"T2", "TOT", "T1"}));
  EXPECT_EQ(f.CurrentToets(), t1);
  EXPECT_EQ(RESTRequests(), Strings{"PUT notilotoets/" + ID(t1)});
}

// ---------------------------------------------------------------- deleting columns

TEST_F(ColumnCommandsTest, AColumnOthersAreBasedOnIsNotDeleted) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* t1 = Toets("T1");
  SelectToets(t1);
  ClearRequests();
  Answer(mrOK);
  // T1 is refused because TOT is based on it. The message names TOT, and T1, the grid and the
  // server are untouched.
  Trigger(f.ADeleteToets);
  EXPECT_EQ(MessageTexts(),
            Strings{"Deze kolom kan niet worden verwijderd:\r\nEr is nog een andere kolom (TOT) gebaseerd op deze kolom."});
  EXPECT_EQ(t1->ObjectState(), posClean);
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_TRUE(RESTRequests().empty());
}

TEST_F(ColumnCommandsTest, DeletingAColumnAsksAndTakesItsPointsAlong) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TBaseToets* tot = Toets("TOT");
  SelectToets(tot);

  ClearRequests();
  // Answering No keeps the column. The question shows the keep button first and the delete button
  // second.
  Answer(mrNo);
  Trigger(f.ADeleteToets);
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Caption, "Bevestig verwijderen");
  EXPECT_EQ(Asked()[0].Text, "Wilt u de kolom TOT \"Totaal\" werkelijk verwijderen ?");
  EXPECT_EQ(Asked()[0].Type, mtWarning);
  ASSERT_EQ(Asked()[0].Buttons.size(), 2u);
  EXPECT_EQ(Asked()[0].Buttons[0].Caption, "Nee, de kolom laten staan");
  EXPECT_EQ(Asked()[0].Buttons[1].Caption, "Ja, verwijder de kolom");
  EXPECT_EQ(tot->ObjectState(), posClean);
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2", "TOT"}));
  EXPECT_TRUE(RESTRequests().empty());

  // The total's points were only ever calculated: nothing of them is on the server.
  const std::string totID = ID(tot);
  Answer(mrYes);
  Trigger(f.ADeleteToets);
  // A single request, and TOT leaves both grid and list.
  EXPECT_EQ(RESTRequests(), Strings{"DELETE notilotoets/" + totID});
  EXPECT_EQ(Toets("TOT"), nullptr);
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2"}));
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2"}));

  // T2's stored points are deleted before the column, and leave every list.
  TBaseToets* t2 = Toets("T2");
  std::vector<std::string> puntIDs;
  // T2's stored points are found by scanning the group's points for that column; there are two.
  for (TtiObject* item : *a->Punten())
    if (static_cast<TBasePunt*>(item)->Toets() == t2) puntIDs.push_back(ID(item));
  ASSERT_EQ(puntIDs.size(), 2u);
  const int groepPunten = a->Punten()->Count();
  const int allePunten = GNotilo()->Punten()->Count();
  const std::string t2ID = ID(t2);
  SelectToets(t2);
  ClearRequests();
  Answer(mrYes);
  Trigger(f.ADeleteToets);
  Strings expected;
  for (const std::string& id : puntIDs) expected.push_back("DELETE NotiloPunt/" + id);
  expected.push_back("DELETE notilotoets/" + t2ID);
  EXPECT_EQ(RESTRequests(), expected);
  // Both the group's and the gradebook's point lists lose the two points.
  EXPECT_EQ(a->Punten()->Count(), groepPunten - 2);
  EXPECT_EQ(GNotilo()->Punten()->Count(), allePunten - 2);
  EXPECT_EQ(Toets("T2"), nullptr);
  EXPECT_EQ(GridCodes(), Strings{"T1"});
  // std::stoll turns the string ID into the number that Records compares with.
  EXPECT_TRUE(Records("NotiloPunt", "ToetsID", std::stoll(t2ID)).empty());
  EXPECT_TRUE(Records("notilotoets", "ID", std::stoll(t2ID)).empty());
  // The subject stays current after its column goes.
  EXPECT_EQ(f.CurrentVak(), Vak(a, "Wiskunde"));
}

// Deleting a column takes out that column only: the subject stays, and the
// other columns keep what the teacher gave them (a width set by hand).
TEST_F(ColumnCommandsTest, DeletingAColumnChangesOnlyThatColumn) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TBaseToets* t1 = Toets("T1");
  TBaseToets* t2 = Toets("T2");
  // Widths of 151 and 152, set by hand on T1 and T2, must survive deleting TOT, and the grid's
  // mediator stays active.
  f.GPunten->SetColWidths(f.GridMediator()->ColumnOfToets(t1), 151);
  f.GPunten->SetColWidths(f.GridMediator()->ColumnOfToets(t2), 152);
  SelectToets(Toets("TOT"));
  Answer(mrYes);
  Trigger(f.ADeleteToets);
  EXPECT_EQ(Toets("TOT"), nullptr);
  EXPECT_EQ(GridCodes(), (Strings{"T1", "T2"}));
  EXPECT_EQ(f.GPunten->ColWidths(f.GridMediator()->ColumnOfToets(t1)), 151);
  EXPECT_EQ(f.GPunten->ColWidths(f.GridMediator()->ColumnOfToets(t2)), 152);
  EXPECT_TRUE(f.GridMediator()->Active());

  // Tab 1 is Frans, whose only column is F1.
  f.TCVakken->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_EQ(f.CurrentVak(), Vak(a, "Frans"));
  ASSERT_EQ(GridCodes(), Strings{"F1"});
  SelectToets(Toets("F1"));
  Answer(mrYes);
  // Deleting a subject's last column empties the list and the grid but keeps the group, the
  // subject and its tab.
  Trigger(f.ADeleteToets);
  EXPECT_EQ(Toets("F1"), nullptr);
  EXPECT_EQ(f.CurrentGroep(), a);
  EXPECT_EQ(f.CurrentVak(), Vak(a, "Frans"));
  EXPECT_EQ(f.TCVakken->currentIndex(), 1);
  EXPECT_TRUE(ListCodes().empty());
  EXPECT_TRUE(GridCodes().empty());
}

TEST_F(ColumnCommandsTest, AFailedDeletionStaysMarkedOutOfTheGridAndTheNextSaveFinishesIt) {
  struct TCase {
    const char* faults;
    const char* gone;  // what the message says is already deleted
    const char* notStored;
  };
  // The first point's delete fails; then the column's own.
  const TCase cases[] = {{"500@1", nullptr, "Punt van Peeters Test\nPunt van Janssens Test\nKolom T2"},
                         {"500@3", "Al verwijderd: de punten van Peeters Test en Janssens Test.", "Kolom T2"}};
  // With 500@1 the first point's delete fails, so nothing is gone and all three items stay
  // unstored. With 500@3 both points are deleted and the column's own delete, the third request,
  // fails.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.faults);
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    // Removes TOT first, answering its question, so that only T2's delete meets the failures.
    SelectToets(Toets("TOT"));
    Answer(mrYes);
    Trigger(f.ADeleteToets);
    TBaseToets* t2 = Toets("T2");
    SelectToets(t2);
    SetFaults(c.faults);
    prompts_->Asked.clear();
    // Yes for the question and OK for the error box: two prompts in all.
    Answer(mrYes);
    Answer(mrOK);
    Trigger(f.ADeleteToets);
    SetFaults("");
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_EQ(Asked()[1].Type, mtError);
    std::string told = "De kolom T2 kon niet verwijderd worden. "
        "Ze wordt verwijderd bij het sluiten van het notiloje met \"Opnieuw bewaren\".";
    // The second case's message adds a line naming the points already deleted.
    if (c.gone != nullptr) told += std::string("\r\n") + c.gone;
    EXPECT_EQ(Asked()[1].Text, told + "\n\nNiet bewaard:\n" + c.notStored);
    // Marked for deletion and out of the grid: nothing more can be typed into it.
    EXPECT_EQ(t2->ObjectState(), posDelete);
    EXPECT_EQ(GridCodes(), (Strings{"T1"}));
    EXPECT_EQ(ListCodes(), (Strings{"T1"}));
    prompts_->Asked.clear();
    Answer(mrOK);
    // Points entry on the marked column is refused with kKolomWordtVerwijderd.
    EXPECT_FALSE(ShowIngavePunten(t2, &f));
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Text, kKolomWordtVerwijderd);
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
    // The next save finishes it.
    SaveNotiloData();
    // SaveNotiloData carries out the pending delete; after it nothing is unsaved and the server
    // has no row for T2.
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_TRUE(Records("notilotoets", "ID", t2->GetID()).empty());
    f.CloseNotilo();
    delete form.data();
    SetGNotilo(nullptr);
    prompts_->Asked.clear();
  }
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

// A calculated column's points live in memory only: when its own delete
// fails, the box names no point as deleted, for the store never held one.
TEST_F(ColumnCommandsTest, AFailedDeleteOfATotalNamesNoPointTheStoreNeverHeld) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* tot = Toets("TOT");
  SelectToets(tot);
  // The grid shows a calculated point for every pupil.
  ASSERT_EQ(CellText(tot, "Peeters"), "22");
  // Peeters' 22 is calculated, so deleting TOT sends no point delete.
  const std::string id = ID(tot);
  ClearRequests();
  SetFaults("500@*");
  Answer(mrYes);
  Answer(mrOK);
  Trigger(f.ADeleteToets);
  SetFaults("");
  // Every request fails, and the only one sent is the column's own.
  EXPECT_EQ(RESTRequests(), Strings{"DELETE notilotoets/" + id});
  ASSERT_EQ(Asked().size(), 2u);
  EXPECT_EQ(Asked()[1].Type, mtError);
  EXPECT_EQ(Asked()[1].Text,
            "De kolom TOT kon niet verwijderd worden. "
            "Ze wordt verwijderd bij het sluiten van het notiloje met \"Opnieuw bewaren\".\n\nNiet bewaard:\n"
            "Kolom TOT");
  EXPECT_EQ(tot->ObjectState(), posDelete);
  // TOT stays marked posDelete but leaves the column list.
  EXPECT_EQ(ListCodes(), (Strings{"T1", "T2"}));
}

}  // namespace
}  // namespace notilo
