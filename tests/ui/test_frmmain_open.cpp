// The main window's gradebook work against a stand-in web service: the
// configured gradebook (found by name, or created once with its defaults),
// creation that does not happen, the new and open commands, and the offer to
// fetch pupils into an empty gradebook.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/inifile.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "opf/tipersistence.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/ovixwebclient.h"
#include "server/restvisitor.h"
#include "tests/ui/mainwin_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "ui/common/actions.h"
#include "ui/common/guitools.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/main/frmselectnotilo.h"
#include "ui/main/frmweblogin.h"
#include "ui/punten/frmpunten.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {
namespace {

// Sees a gradebook go and keeps its server ID: a new gradebook may take the
// freed one's memory, so addresses cannot tell the two apart.
struct TFreeWatch : TtiObserver {
  // The ID is taken while the gradebook still exists, before the observer is attached.
  explicit TFreeWatch(TNotilo* notilo) : ID(notilo->GetID()) { notilo->AttachObserver(this); }
  void Update(TtiObject*, TNotifyOperation operation) override {
    // Only the free notification matters; every other operation is ignored.
    if (operation == noFree) Freed = true;
  }
  int64_t ID;
  bool Freed = false;
};

using testing::MainWinTest;
using testing::TModalScript;
using testing::TUiStandIn;

// The current school year, used for the gradebooks the tests add and for the expected captions.
const int kJaar = TEnvironment::CurrentSchooljaar();

// The question offered when an opened gradebook has no pupils or groups, in Questions()
// "caption|text" form.
constexpr char kGeenLeerlingen[] =
    "Geen leerlingen in notilo|Er zitten geen leerlingen en groepen in dit notiloje\r\n"
    "Wilt u leerlingen ophalen uit de OVIX Administratie toepassing?";
// The box shown whenever creating a gradebook fails, for any of the reasons tested below.
constexpr char kKanNietAanmaken[] = "OVIX Notiloje|Kan notiloje niet aanmaken";

// Builds the gradebook label text, e.g. Caption("Fysica", kJaar) gives "Fysica (schooljaar: " plus
// kJaar plus ")".
std::string Caption(const std::string& naam, int jaar) { return naam + " (schooljaar: " + std::to_string(jaar) + ")"; }

// Each test gets a stand-in of its own, so the teacher's gradebooks are the
// ones the test makes.
class MainFormServerTest : public MainWinTest {
protected:
  void SetUp() override {
    MainWinTest::SetUp();
    standIn_ = std::make_unique<TUiStandIn>();
    testing::SetStandInCredentials(*GEnvironment(), *standIn_);
  }
  void TearDown() override {
    MainWinTest::TearDown();
    standIn_.reset();
  }

  // The teacher's live gradebooks on the server, as "name/year".
  std::vector<std::string> ServerNotilos() {
    // Rows flagged Deleted are skipped; a row without the flag counts as live.
    std::vector<std::string> names;
    for (const auto& row : standIn_->AllNotilos())
      if (!row.value("Deleted", false)) names.push_back(row.at("Naam").get<std::string>() + "/" +
                                                        std::to_string(row.at("Schooljaar").get<int>()));
    return names;
  }
  // The requests of one method to one REST resource.
  int CountRequests(const std::string& method, const std::string& resource) {
    // Matches on "/REST/<resource>/". The slash on each side keeps "notilo" from also counting
    // "NotiloParameter" requests.
    int count = 0;
    for (const auto& request : standIn_->Requests())
      if (request.at("method") == method && request.at("path").get<std::string>().find("/REST/" + resource + "/") !=
                                                std::string::npos)
        ++count;
    return count;
  }
  void SetFaults(const std::string& spec) {
    TOvixWebClient client;
    THTTPRequest request;
    request.Method = "POST";
    request.URL = standIn_->WebSite() + "_control/faults";
    request.Body = spec;
    ASSERT_EQ(client.Perform(request).Status, 204);
  }
  void DeleteOnServer(int id) {
    TWebSiteComm comm;
    ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
    TWebSiteRESTConnection connection(comm);
    DeleteNotilo(connection, id);
  }
  // False when there is no ini file at all; otherwise it tells whether opening wrote the gradebook
  // list.
  bool IniHasDatabanken() {
    if (!std::filesystem::exists(IniPath())) return false;
    TIniFile ini(IniPath());
    return ini.SectionExists("Databanken");
  }

  std::unique_ptr<TUiStandIn> standIn_;
};

// ---------------------------------------------------------------- the configured gradebook

TEST_F(MainFormServerTest, TheConfiguredGradebookIsFoundByNameOnTheServerNeverMadeTwice) {
  // The gradebook already exists on the server. The request log is cleared so the POST count below
  // covers only the showing.
  const int id = standIn_->AddNotilo("Werkboek 3A", kJaar);
  GEnvironment()->SetDBName("Werkboek 3A");
  standIn_->ClearRequests();
  // Two Nos, one for each of the two pupil questions expected further down.
  Answer(mrNo);
  Answer(mrNo);
  TMainForm& form = ShowForm();
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->ID(), id);
  EXPECT_TRUE(GDatabank()->Forced());
  EXPECT_EQ(GNotilo()->GetID(), id);
  // posClean: loaded from the server with nothing pending.
  EXPECT_EQ(GNotilo()->ObjectState(), posClean);
  EXPECT_EQ(form.LNotilo()->text().toStdString(), Caption("Werkboek 3A", kJaar));
  EXPECT_EQ(form.StatusPanel(1)->text().toStdString(), "Klaar om met notiloje te werken.");
  // No POST at all: the gradebook was found by name, never created.
  EXPECT_EQ(CountRequests("POST", "notilo"), 0);
  EXPECT_EQ(ServerNotilos(), std::vector<std::string>{"Werkboek 3A/" + std::to_string(kJaar)});
  EXPECT_TRUE(IniHasDatabanken());
  // Declined after the opening, the offer comes once more at the end of the first showing.
  EXPECT_EQ(Questions(), (std::vector<std::string>{kGeenLeerlingen, kGeenLeerlingen}));
  EXPECT_EQ(Asked().front().Type, mtInformation);
  EXPECT_EQ(Asked().front().Buttons[0].Caption, "Ja, leerlingen ophalen.");
  EXPECT_EQ(Asked().front().Buttons[1].Caption, "Neen, niets ophalen.");
}

TEST_F(MainFormServerTest, AConfiguredGradebookTheServerLacksIsCreatedOnceWithItsDefaults) {
  // Each run uses a fresh environment, so the second run has only the name to go on and must find
  // the gradebook the first run made.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    form_.reset();
    CloseDatabank();
    // The new environment has no credentials of its own, so they are set again.
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    testing::SetStandInCredentials(*GEnvironment(), *standIn_);
    GEnvironment()->SetDBName("Nieuw werkboek");
    Answer(mrNo);
    Answer(mrNo);
    ShowForm();
    ASSERT_TRUE(HasGDatabank());
    EXPECT_GT(GDatabank()->ID(), 0);
    EXPECT_EQ(GNotilo()->GetID(), GDatabank()->ID());
    EXPECT_EQ(ServerNotilos(), std::vector<std::string>{"Nieuw werkboek/" + std::to_string(kJaar)});
  }
  // Made in the first run only, with its default settings saved there.
  EXPECT_EQ(CountRequests("POST", "notilo"), 1);
  // The defaults may be written by either POST or PUT, so either one counts.
  EXPECT_EQ(CountRequests("POST", "NotiloParameter") > 0 || CountRequests("PUT", "NotiloParameter") > 0, true);
  TConfiguratie& configuratie = *GNotilo()->Configuratie();
  // These come from the second run, which found and loaded the gradebook, so the five types, the
  // five codes and colour -1 were read back from the server.
  EXPECT_EQ(configuratie.TypeBeoordelingen()->Count(), 5);
  EXPECT_EQ(configuratie.AfwezigCodes()->Count(), 5);
  EXPECT_EQ(configuratie.KleurTrimester3(), -1);
}

// The wrong password gets the logon refused. Cancel answers the refused-logon box and OK answers
// "Kan notiloje niet aanmaken".
TEST_F(MainFormServerTest, ARefusedLogonMakesNothingAndLeavesNoGradebookOpen) {
  GEnvironment()->SetDBName("Werkboek 4B");
  GEnvironment()->SetSyncPassword("verkeerd");
  Answer(mrCancel);  // "Niet aanmelden" after the refused logon
  Answer(mrOK);
  TMainForm& form = ShowForm();
  ASSERT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Asked()[0].Caption, "Aanmelden op website mislukt");
  EXPECT_EQ(Questions()[1], kKanNietAanmaken);
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GNotilo(), nullptr);
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");
  EXPECT_TRUE(ServerNotilos().empty());
  // The failed opening writes no gradebook list to the ini file.
  EXPECT_FALSE(IniHasDatabanken());
  FlushActionUpdates();
  // New stays enabled afterwards, so the user can try again.
  EXPECT_TRUE(form.ANew()->isEnabled());
}

TEST_F(MainFormServerTest, AFailedCreationOnTheServerWritesNoDefaultsAnywhere) {
  GEnvironment()->SetDBName("Werkboek 5C");
  // The service description, the logon and the lookup by name come first.
  SetFaults("500@4");
  // OK answers the creation-failure box.
  Answer(mrOK);
  ShowForm();
  EXPECT_EQ(Questions(), std::vector<std::string>{kKanNietAanmaken});
  const auto requests = standIn_->Requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[3].at("method"), "POST");
  EXPECT_NE(requests[3].at("path").get<std::string>().find("/REST/notilo/"), std::string::npos);
  // Exactly four requests: after the failed POST nothing more is sent, so no defaults are written.
  EXPECT_EQ(requests.size(), 4u);
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GNotilo(), nullptr);
  EXPECT_TRUE(ServerNotilos().empty());
  EXPECT_FALSE(IniHasDatabanken());
}

// ---------------------------------------------------------------- new

TEST_F(MainFormServerTest, NewRefusesTakenNamesOneByOneThenCreatesAndOpensTheGradebook) {
  // Biologie is live on the server, Oud werkboek exists only as a deleted row, and Chemie is only
  // in the local list. Each of these three names must be refused.
  standIn_->AddNotilo("Biologie", kJaar);
  DeleteOnServer(standIn_->AddNotilo("Oud werkboek", kJaar));
  GEnvironment()->Databanken().AddDatabank("Chemie", kJaar);
  standIn_->ClearRequests();
  TMainForm& form = ShowForm();
  // Answers are taken in order. Empty and whitespace-only names simply re-ask; each taken name
  // gets a box (answered OK) before the name is asked again. Fysica is accepted.
  Answer(mrOK, "");
  Answer(mrOK, "  \t ");
  Answer(mrOK, "chemie");
  Answer(mrOK);
  Answer(mrOK, "BIOLOGIE");
  Answer(mrOK);
  Answer(mrOK, "oud werkboek");
  Answer(mrOK);
  Answer(mrOK, "Fysica");
  Answer(mrNo);  // no pupils fetched
  Trigger(form.ANew());
  std::vector<std::string> asked;
  // Each prompt is flattened to caption|text|value; the empty value shows that every name question
  // starts cleared.
  for (const TPromptRequest& r : Asked()) asked.push_back(r.Caption + "|" + r.Text + "|" + r.Value);
  const std::string input = "Nieuw notilo|Geef de naam voor een nieuw notilo:|";
  // Each refused name is cleared before the next question; blanks only count as no name.
  EXPECT_EQ(asked, (std::vector<std::string>{
                       input,
                       input,
                       input,
                       "OVIX Notiloje|Er bestaat reeds een notiloje met naam \"chemie\" in schooljaar " +
                           std::to_string(kJaar) + ".\r\nGelieve een andere naam te kiezen.|",
                       input,
                       "OVIX Notiloje|\"BIOLOGIE\" bestaat reeds op de server. Gelieve een andere naam te kiezen.|",
                       input,
                       "OVIX Notiloje|\"oud werkboek\" is reeds een verwijderde notilo. Gelieve een andere naam te "
                       "kiezen.|",
                       input,
                       std::string(kGeenLeerlingen) + "|"}));
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->Name(), "Fysica");
  // A gradebook made through New is not forced.
  EXPECT_FALSE(GDatabank()->Forced());
  EXPECT_EQ(form.LNotilo()->text().toStdString(), Caption("Fysica", kJaar));
  EXPECT_EQ(GNotilo()->Configuratie()->TypeBeoordelingen()->Count(), 5);
  // The new gradebook's database connection is registered.
  EXPECT_TRUE(GTIOPFManager().DatabaseExists(kNotiloConnectionName));
  // Biologie and Fysica; the deleted row is not counted.
  EXPECT_EQ(ServerNotilos().size(), 2u);
  EXPECT_EQ(CountRequests("POST", "notilo"), 1);
}

// With Engels open, cancelling at the name question leaves it open and sends no POST.
TEST_F(MainFormServerTest, NewCancelledAtTheNameMakesNothingAndKeepsTheOpenGradebook) {
  const int id = standIn_->AddNotilo("Engels", kJaar);
  // The local entry is bound to the server ID, so opening it needs no lookup by name.
  GEnvironment()->Databanken().AddDatabank("Engels", kJaar)->SetID(id);
  standIn_->ClearRequests();
  TMainForm& form = ShowForm();
  // No to the pupil question asked when Engels opens.
  Answer(mrNo);
  OpenDatabank(GEnvironment()->Databanken().GetDatabank(0), false);
  Answer(mrCancel);
  Trigger(form.ANew());
  EXPECT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->Name(), "Engels");
  EXPECT_EQ(CountRequests("POST", "notilo"), 0);
}

// New first closes and frees the open gradebook, then opens the new one; the old entry is no
// longer marked last.
TEST_F(MainFormServerTest, NewReplacesTheOpenGradebookAfterClosingIt) {
  const int id = standIn_->AddNotilo("Engels", kJaar);
  TDatabank* engels = GEnvironment()->Databanken().AddDatabank("Engels", kJaar);
  engels->SetID(id);
  TMainForm& form = ShowForm();
  Answer(mrNo);  // no pupils to fetch
  form.GUIOpenNotilo(engels, false);
  // The watch is attached before New, so it sees the old gradebook being freed.
  TFreeWatch old(GNotilo());
  Answer(mrOK, "Duits");
  Answer(mrNo);
  Trigger(form.ANew());
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->Name(), "Duits");
  EXPECT_TRUE(old.Freed);
  EXPECT_NE(GNotilo()->GetID(), old.ID);
  // Only the new gradebook keeps the "last opened" flag.
  EXPECT_FALSE(engels->Last());
}

TEST_F(MainFormServerTest, NewWithoutTheRightToCreateSaysSoAndStops) {
  GEnvironment()->SetSyncPassword("");
  TMainForm& form = ShowForm();
  TModalScript script;
  std::string reason;
  script.Expect("TWebsiteLoginForm", [&reason](QDialog& dialog) {
    reason = static_cast<TWebsiteLoginForm&>(dialog).LReason()->text().toStdString();
    dialog.reject();
  });
  Answer(mrOK);
  Trigger(form.ANew());
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(reason, "Aanmaken nieuw notiloje.");
  EXPECT_EQ(Questions(), std::vector<std::string>{kKanNietAanmaken});
  EXPECT_TRUE(standIn_->Requests().empty());
}

// ---------------------------------------------------------------- open

TEST_F(MainFormServerTest, OpenTakesTheOnlyGradebookOfTheSchoolYearWithoutAsking) {
  // Only one gradebook belongs to the current year; the one from the year before is left out by
  // default, so nothing is asked.
  standIn_->AddNotilo("Vorig jaar", kJaar - 1);
  const int id = standIn_->AddNotilo("Dit jaar", kJaar);
  TMainForm& form = ShowForm();
  Answer(mrNo);
  Trigger(form.AOpen());
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->ID(), id);
  EXPECT_EQ(form.LNotilo()->text().toStdString(), Caption("Dit jaar", kJaar));
  // After the logon the label welcomes a real name, not the unknown user.
  EXPECT_EQ(form.LUser()->text().toStdString().rfind("Welkom, ", 0), 0u);
  EXPECT_NE(form.LUser()->text().toStdString(), "Welkom, Onbekende gebruiker.");
}

// For each modifier, the selection dialog opens with "all years" checked; the script picks the
// previous year's row and presses OK.
TEST_F(MainFormServerTest, ShiftOrCtrlOnTheOpenButtonShowsEverySchoolYear) {
  const int old = standIn_->AddNotilo("Vorig jaar", kJaar - 1);
  standIn_->AddNotilo("Dit jaar", kJaar);
  for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
    SCOPED_TRACE(modifier);
    form_.reset();
    CloseDatabank();
    TMainForm& form = ShowForm();
    bool allYears = false;
    TModalScript script;
    script.Expect("TSelectNotiloForm", [&allYears](QDialog& dialog) {
      auto& select = static_cast<TSelectNotiloForm&>(dialog);
      allYears = select.CBToonAlleNotilojes()->isChecked();
      // Finds the previous year's gradebook among the shown rows and makes it the current row.
      for (int row = 0; row < select.ShownNotilos().Count(); ++row)
        if (select.ShownNotilos().GetItems(row)->Schooljaar() == kJaar - 1)
          select.LBNotiloen()->setCurrentIndex(select.LBNotiloen()->model()->index(row, 0));
      QTest::mouseClick(select.BOK(), Qt::LeftButton);
    });
    Answer(mrNo);
    FlushActionUpdates();
    // A real click on SBOpen with the modifier, rather than Trigger, so the held key reaches the
    // open command.
    QTest::mouseClick(form.SBOpen(), Qt::LeftButton, modifier);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(allYears);
    ASSERT_TRUE(HasGDatabank());
    EXPECT_EQ(GDatabank()->ID(), old);
    EXPECT_EQ(form.LNotilo()->text().toStdString(), Caption("Vorig jaar", kJaar - 1));
  }
}

// Once a second gradebook exists, Open shows the selection. Rejecting it leaves nothing open,
// because the first gradebook was closed before the choice.
TEST_F(MainFormServerTest, OpenClosesTheOpenGradebookFirst) {
  const int id = standIn_->AddNotilo("Dit jaar", kJaar);
  TMainForm& form = ShowForm();
  Answer(mrNo);
  Trigger(form.AOpen());
  ASSERT_TRUE(HasGDatabank());
  const TNotilo* first = GNotilo();
  // The selection ends without a choice: nothing is open any more.
  TModalScript script;
  script.Expect("TSelectNotiloForm", [](QDialog& dialog) { dialog.reject(); });
  standIn_->AddNotilo("Tweede", kJaar);
  Trigger(form.AOpen());
  EXPECT_TRUE(script.Done());
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GNotilo(), nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");
  (void)id;
}

// ---------------------------------------------------------------- the other windows

TEST_F(MainFormServerTest, YesToThePupilQuestionOpensTheSynchronisationWhileProcessing) {
  const int id = standIn_->AddNotilo("Leeg", kJaar);
  GEnvironment()->Databanken().AddDatabank("Leeg", kJaar)->SetID(id);
  GEnvironment()->SetDBName("Leeg");
  bool pupilsOnly = true;
  bool processing = false;
  TModalScript script;
  // Records the dialog's groups-only flag and whether processing is on while the dialog is open,
  // then rejects it.
  script.Expect("TSynchronizeForm", [&](QDialog& dialog) {
    pupilsOnly = static_cast<TSynchronizeForm&>(dialog).LeerlingenOnly();
    processing = IsProcessing();
    dialog.reject();
  });
  // Yes to the first pupil question opens the synchronisation; No to the second offer.
  Answer(mrYes);
  Answer(mrNo);
  ShowForm();
  EXPECT_TRUE(script.Done());
  // No groups yet: the dialog starts on its groups page.
  EXPECT_FALSE(pupilsOnly);
  EXPECT_TRUE(processing);
  // Processing is switched off again once the dialog has closed.
  EXPECT_FALSE(IsProcessing());
  EXPECT_EQ(Questions(), (std::vector<std::string>{kGeenLeerlingen, kGeenLeerlingen}));
}

// A colour changed while the configuration dialog is open is saved to the server when the dialog
// is closed with BClose.
TEST_F(MainFormServerTest, TheColoursAreSavedOnceTheDialogClosedWithOK) {
  const int id = standIn_->AddNotilo("Instellingen", kJaar);
  TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Instellingen", kJaar);
  entry->SetID(id);
  TMainForm& form = ShowForm();
  OpenDatabank(entry, false);
  TConfiguratie* configuratie = GNotilo()->Configuratie();
  TModalScript script;
  script.Expect("TConfiguratieForm", [&](QDialog& dialog) {
    // The teacher changes a colour, then leaves with OK.
    configuratie->SetKleurTekort(0x0000FE);
    static_cast<TConfiguratieForm&>(dialog).BClose()->click();
  });
  // The request log is cleared so the count below sees only the save from the dialog.
  standIn_->ClearRequests();
  Trigger(form.AConfig());
  EXPECT_TRUE(script.Done());
  EXPECT_GE(CountRequests("POST", "NotiloParameter") + CountRequests("PUT", "NotiloParameter"), 1);
}

// Repeating the commands reuses the existing windows. Both windows keep the main window from
// closing, and a new gradebook destroys them before the old gradebook is freed.
TEST_F(MainFormServerTest, ThePointsAndGroupsWindowsAreMadeOnceAndGoBeforeTheGradebookIsReplaced) {
  standIn_->AddNotilo("Eerste", kJaar);
  TMainForm& form = ShowForm();
  Answer(mrNo);
  Trigger(form.AOpen());
  ASSERT_TRUE(HasGDatabank());
  Trigger(form.AToetsen());
  Trigger(form.ALeerlingen());
  // Each QPointer becomes null when its widget is deleted, which is how the test sees the windows
  // go.
  QPointer<QWidget> punten = form.PuntenForm();
  QPointer<QWidget> leerlingen = form.LeerlingForm();
  ASSERT_NE(punten, nullptr);
  ASSERT_NE(leerlingen, nullptr);
  EXPECT_TRUE(punten->isVisible());
  EXPECT_TRUE(leerlingen->isVisible());
  EXPECT_EQ(punten->windowTitle().toStdString(), "[Eerste] : Ingave beoordelingen en resultaten");
  Trigger(form.AToetsen());
  Trigger(form.ALeerlingen());
  // A second trigger brings back the same windows instead of making new ones.
  EXPECT_EQ(form.PuntenForm(), punten.data());
  EXPECT_EQ(form.LeerlingForm(), leerlingen.data());
  // While they are open the main window does not close, and says which keep it open.
  Answer(mrOK);
  EXPECT_FALSE(TryClose());
  EXPECT_EQ(Questions().back(), "Afsluiten|Notiloje kan pas afgesloten worden als deze vensters gesloten zijn: "
                                "\"[Eerste] : Beheer groepen en leerlingen\" en "
                                "\"[Eerste] : Ingave beoordelingen en resultaten\".");

  // A new gradebook: both windows are gone before the old gradebook goes.
  TFreeWatch old(GNotilo());
  Answer(mrOK, "Tweede");
  Answer(mrNo);
  Trigger(form.ANew());
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->Name(), "Tweede");
  EXPECT_TRUE(old.Freed);
  EXPECT_NE(GNotilo()->GetID(), old.ID);
  // Both pointers are null: the windows were deleted while the gradebook was being replaced.
  EXPECT_EQ(punten, nullptr);
  EXPECT_EQ(leerlingen, nullptr);
  EXPECT_EQ(form.PuntenForm(), nullptr);
  EXPECT_EQ(form.LeerlingForm(), nullptr);

  // The next command makes a new window on the new gradebook.
  Trigger(form.AToetsen());
  ASSERT_NE(form.PuntenForm(), nullptr);
  EXPECT_EQ(form.PuntenForm()->windowTitle().toStdString(), "[Tweede] : Ingave beoordelingen en resultaten");
  // After close, the points window is gone only once the deferred deletions have been delivered.
  form.PuntenForm()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form.PuntenForm(), nullptr);
  EXPECT_TRUE(TryClose());
}

// Opening again destroys both windows before the selection; No answers the pupil question of the
// reopened gradebook.
TEST_F(MainFormServerTest, OpenClosesThePointsAndGroupsWindowsFirst) {
  standIn_->AddNotilo("Eerste", kJaar);
  TMainForm& form = ShowForm();
  Answer(mrNo);
  Trigger(form.AOpen());
  Trigger(form.AToetsen());
  Trigger(form.ALeerlingen());
  QPointer<QWidget> punten = form.PuntenForm();
  QPointer<QWidget> leerlingen = form.LeerlingForm();
  ASSERT_NE(punten, nullptr);
  ASSERT_NE(leerlingen, nullptr);
  Answer(mrNo);
  Trigger(form.AOpen());
  EXPECT_EQ(punten, nullptr);
  EXPECT_EQ(leerlingen, nullptr);
  EXPECT_TRUE(HasGDatabank());
}

// With OpenPuntenDefault set, the first showing opens the configured gradebook and then shows the
// points window; the two Nos answer the pupil questions.
TEST_F(MainFormServerTest, OpenPuntenDefaultShowsThePointsWindowAfterOpening) {
  const int id = standIn_->AddNotilo("Meteen", kJaar);
  GEnvironment()->Databanken().AddDatabank("Meteen", kJaar)->SetID(id);
  GEnvironment()->SetDBName("Meteen");
  GEnvironment()->SetOpenPuntenDefault(true);
  Answer(mrNo);
  Answer(mrNo);
  TMainForm& form = ShowForm();
  ASSERT_NE(form.PuntenForm(), nullptr);
  EXPECT_TRUE(form.PuntenForm()->isVisible());
}

}  // namespace
}  // namespace notilo
