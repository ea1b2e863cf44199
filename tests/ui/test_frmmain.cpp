// The main window without a server: its controls and captions, the status
// bar, the first-start question, the SQL command's visibility, the rules for
// closing, and its exception event in front of the crash handler.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "core/apperrors.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "core/status.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "report/rptdesigner.h"
#include "report/rptreport.h"
#include "tests/ui/mainwin_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "ui/common/actions.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/main/frmweblogin.h"

namespace notilo {
namespace {

using testing::MainWinTest;
using testing::TClosedPort;
using testing::TModalScript;

// The current school year, read once and used to build the expected gradebook captions, e.g.
// "Wiskunde (schooljaar: " plus kJaar plus ")".
const int kJaar = TEnvironment::CurrentSchooljaar();

// Adds nothing to MainWinTest; every test here uses its form, prompt queue and global-state
// helpers as they are.
class MainFormTest : public MainWinTest {};

// Form() builds the window without showing it, so these checks see the state before the first
// showing and before any gradebook is open.
TEST_F(MainFormTest, ShowsItsCaptionsVersionAndCommandsBeforeAnyGradebook) {
  TMainForm& form = Form();
  EXPECT_EQ(form.windowTitle().toStdString(), "Ovix Notiloje");
  EXPECT_EQ(form.objectName().toStdString(), "MainForm");
  EXPECT_EQ(form.LUser()->text().toStdString(), "(geen gebruiker)");
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");
  // Panel 0 carries the version caption; panel 1 is where the status messages go, as the next test
  // shows.
  EXPECT_EQ(form.StatusPanel(0)->text().toStdString(), GetVersionCaption());
  EXPECT_EQ(form.StatusPanel(0)->width(), 125);
  EXPECT_EQ(form.StatusPanel(1)->width(), 535);
  // Before the first showing the tooltip still holds the form's initial text; the text set by the
  // showing is checked in FirstShowingSetsTheWorkModeAndTheFonts.
  EXPECT_EQ(form.ImgWorkMode()->toolTip().toStdString(), "online mode");
  EXPECT_EQ(MainWindow(), &form);

  // Each action is paired with its expected caption; both loops below walk this list, and the
  // caption labels a failing shortcut check.
  const std::vector<std::pair<QAction*, std::string>> captions{
      {form.ALeerlingen(), "Leerlingen"}, {form.AToetsen(), "Toetsen"},   {form.ANew(), "Nieuw notiloje"},
      {form.AOpen(), "Open notiloje"},    {form.AConfig(), "Configuratie"}, {form.AClose(), "Afsluiten"},
      {form.ASQL(), "SQL"}};
  // Expected captions include "Leerlingen" and "Nieuw notiloje".
  for (const auto& [action, caption] : captions) EXPECT_EQ(action->text().toStdString(), caption);
  // Every command has a key of its own.
  for (const auto& [action, caption] : captions) EXPECT_FALSE(action->shortcut().isEmpty()) << caption;
  // SQL stays out of sight until the first showing allows it.
  EXPECT_FALSE(form.ASQL()->isVisible());

  // The enabled states are read only after the pending action updates have run, so they reflect
  // the current gradebook state.
  FlushActionUpdates();
  // With no gradebook open, the pupils, tests and SQL commands are off, while new, open,
  // configuration and close stay on.
  EXPECT_FALSE(form.ALeerlingen()->isEnabled());
  EXPECT_FALSE(form.AToetsen()->isEnabled());
  EXPECT_TRUE(form.ANew()->isEnabled());
  EXPECT_TRUE(form.AOpen()->isEnabled());
  EXPECT_TRUE(form.AConfig()->isEnabled());
  EXPECT_TRUE(form.AClose()->isEnabled());
  EXPECT_FALSE(form.ASQL()->isEnabled());

  // The main window's buttons keep their captions under the glyphs.
  for (QToolButton* button : form.findChildren<QToolButton*>())
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << button->objectName().toStdString();
}

// Show sets panel 1, Push covers it with a newer message, and Pop brings back the one underneath.
TEST_F(MainFormTest, ShowsStatusMessagesInItsSecondPanelUntilItIsGone) {
  Form();
  ShowStatus("Ophalen van leerlingen");
  EXPECT_EQ(Form().StatusPanel(1)->text().toStdString(), "Ophalen van leerlingen");
  PushStatus("Even geduld");
  EXPECT_EQ(Form().StatusPanel(1)->text().toStdString(), "Even geduld");
  PopStatus();
  EXPECT_EQ(Form().StatusPanel(1)->text().toStdString(), "Ophalen van leerlingen");
  // Destroying the window must leave the global StatusHandler empty.
  form_.reset();
  EXPECT_FALSE(StatusHandler);
}

// UpdateUser falls back to "Onbekende gebruiker" while no admin name is set, and uses the name
// once one is.
TEST_F(MainFormTest, WelcomesTheLoggedOnUserOrAnUnknownOne) {
  TMainForm& form = Form();
  form.UpdateUser();
  EXPECT_EQ(form.LUser()->text().toStdString(), "Welkom, Onbekende gebruiker.");
  GEnvironment()->SetAdminUserName("Jan Peeters");
  form.UpdateUser();
  EXPECT_EQ(form.LUser()->text().toStdString(), "Welkom, Jan Peeters.");
}

// Each case sets the persistence mode and then builds a new window, because the hint and fonts are
// set by the first showing.
TEST_F(MainFormTest, FirstShowingSetsTheWorkModeAndTheFonts) {
  struct TCase {
    TPersistenceMode Mode;
    const char* Hint;
  };
  for (const TCase& c : {TCase{pmRemote, "online modus"}, TCase{pmLocal, "offline modus"}}) {
    SCOPED_TRACE(c.Hint);
    GEnvironment()->SetPersistence(c.Mode);
    // Resetting the form makes ShowForm create a fresh window, so its first showing runs again
    // under the new mode.
    form_.reset();
    TMainForm& form = ShowForm();
    EXPECT_EQ(form.ImgWorkMode()->toolTip().toStdString(), c.Hint);
    EXPECT_FALSE(form.ImgWorkMode()->pixmap().isNull());
    EXPECT_EQ(form.LUser()->font().family().toStdString(), "Arial");
    EXPECT_EQ(form.LUser()->font().pointSize(), 12);
    EXPECT_TRUE(form.LUser()->font().bold());
    EXPECT_EQ(form.LNotilo()->font().pointSize(), 10);
    EXPECT_TRUE(form.LNotilo()->font().bold());
  }
  // Checked after both cases: neither showing put any prompt to the user.
  EXPECT_TRUE(Asked().empty());
}

// The title gets "(lokaal)" only through UpdateNotiloCaption after an open, and it keeps that
// suffix after the close.
TEST_F(MainFormTest, LocalModeShowsLokaalOnlyOnceAGradebookWasOpenedOrClosed) {
  GEnvironment()->SetPersistence(pmLocal);
  // The persistence setting and GRemoteMode are both switched to local, as in every local-mode
  // test here.
  GRemoteMode = false;
  TMainForm& form = ShowForm();
  EXPECT_EQ(form.windowTitle().toStdString(), "Ovix Notiloje");
  OpenFakeNotilo("Wiskunde");
  form.UpdateNotiloCaption();
  EXPECT_EQ(form.windowTitle().toStdString(), "Ovix Notiloje (lokaal)");
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "Wiskunde (schooljaar: " + std::to_string(kJaar) + ")");
  // AfterCloseNotilo resets the gradebook label and clears GNotilo, but leaves the window title
  // unchanged.
  form.AfterCloseNotilo();
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");
  EXPECT_EQ(form.windowTitle().toStdString(), "Ovix Notiloje (lokaal)");
  EXPECT_EQ(GNotilo(), nullptr);
}

// A configured local name with no server ID is opened directly, with ID 0 and as a forced
// gradebook, without any dialog or question.
TEST_F(MainFormTest, ALocalEntryWithoutServerIDIsOpenedAsItIsNeverMadeOnTheServer) {
  GEnvironment()->SetPersistence(pmLocal);
  GRemoteMode = false;
  GEnvironment()->SetDBName("Lokaal werkboek");
  // With local opening in use, the IDs that get opened are recorded in openedIDs_; the test
  // expects only 0.
  UseLocalOpening();
  // The script records every modal dialog shown while it lives; an empty Seen() means none
  // appeared.
  TModalScript script;
  TMainForm& form = ShowForm();
  EXPECT_TRUE(script.Seen().empty());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(openedIDs_, std::vector<int>{0});
  ASSERT_TRUE(HasGDatabank());
  EXPECT_TRUE(GDatabank()->Forced());
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "Lokaal werkboek (schooljaar: " + std::to_string(kJaar) + ")");
  // No default settings were made for a server that holds nothing.
  EXPECT_EQ(GNotilo()->Configuratie()->TypeBeoordelingen()->Count(), 0);
}

// ---------------------------------------------------------------- first start

constexpr char kFirstStart[] =
    "Eerste start notiloje|Dit is de eerste start van het notiloje.\r\n"
    "Wenst u de OVIX Administratie server locatie op te halen van de leerkrachten website?\r\n"
    "Deze gegevens zijn nodig om de leerlingen en punten te kunnen synchroniseren.";

// A new configuration makes the first showing ask; answering No lets the showing finish without
// logging on.
TEST_F(MainFormTest, FirstStartAsksWhetherToFetchTheServerSettings) {
  GEnvironment()->SetNewConfig(true);
  Answer(mrNo);
  ShowForm();
  // Questions() gives each prompt as "caption|text", the form kFirstStart is written in.
  ASSERT_EQ(Questions(), std::vector<std::string>{kFirstStart});
  const TPromptRequest& question = Asked().front();
  EXPECT_EQ(question.Type, mtConfirmation);
  ASSERT_EQ(question.Buttons.size(), 2u);
  EXPECT_EQ(question.Buttons[0].Result, mrYes);
  EXPECT_EQ(question.Buttons[0].Caption, "Download servergegevens van website");
  EXPECT_EQ(question.Buttons[1].Result, mrNo);
  EXPECT_EQ(question.Buttons[1].Caption, "Geen servergegevens ophalen");
  // Online, Enter picks the download; compare the local case below, where the default is No.
  EXPECT_EQ(question.DefaultButton, mrYes);
  // After a No, the user label keeps its text from before the showing.
  EXPECT_EQ(Form().LUser()->text().toStdString(), "(geen gebruiker)");
}

// With an existing configuration the first showing asks nothing.
TEST_F(MainFormTest, NoFirstStartQuestionOnceAConfigurationExists) {
  GEnvironment()->SetNewConfig(false);
  ShowForm();
  EXPECT_TRUE(Questions().empty());
}

// The sync website points at the closed port on localhost, so nothing answers there. Saved
// credentials exist, and yet a Yes still shows the logon dialog.
TEST_F(MainFormTest, FirstStartYesShowsTheLogonDialogEvenWithSavedCredentials) {
  TClosedPort closed;
  TEnvironment& config = *GEnvironment();
  config.SetNewConfig(true);
  config.SetSyncWebSite("http://127.0.0.1:" + std::to_string(closed.Port()) + "/");
  config.SetSyncUser("docent");
  config.SetSyncPassword("geheim");
  config.SetSyncLoginType(ltUser);
  ASSERT_TRUE(config.HasSyncCredentials());
  Answer(mrYes);
  std::string reason;
  TModalScript script;
  // The dialog is rejected once its reason text has been read, which ends the logon attempt.
  script.Expect("TWebsiteLoginForm", [&reason](QDialog& dialog) {
    reason = static_cast<TWebsiteLoginForm&>(dialog).LReason()->text().toStdString();
    dialog.reject();
  });
  TMainForm& form = ShowForm();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(reason,
            "Het notilo programma moet de servergegevens van de OVIX Administratie\r\nophalen van de website.");
  // After the rejected logon, the showing still updates the user label, with the unknown user.
  EXPECT_EQ(form.LUser()->text().toStdString(), "Welkom, Onbekende gebruiker.");
}

// In local mode a Yes to the first-start question opens no dialog and leaves the user label as it
// was.
TEST_F(MainFormTest, FirstStartYesInLocalModeDoesNothingFurther) {
  GEnvironment()->SetNewConfig(true);
  GEnvironment()->SetPersistence(pmLocal);
  GRemoteMode = false;
  Answer(mrYes);
  TModalScript script;
  TMainForm& form = ShowForm();
  EXPECT_EQ(Questions(), std::vector<std::string>{kFirstStart});
  // Offline, Enter does not choose the website.
  EXPECT_EQ(Asked().front().DefaultButton, mrNo);
  EXPECT_TRUE(script.Seen().empty());
  EXPECT_EQ(form.LUser()->text().toStdString(), "(geen gebruiker)");
}

// ---------------------------------------------------------------- SQL console

TEST_F(MainFormTest, SQLIsOfferedOnlyWithAllowSQLInLocalModeAndEnabledWithAGradebook) {
  // Visible is the expected visibility of the SQL command; it also gives its enabled state once a
  // gradebook is open.
  struct TCase {
    bool AllowSQL;
    TPersistenceMode Mode;
    bool Visible;
  };
  // Only AllowSQL together with local mode shows the command; the other three combinations hide
  // it.
  for (const TCase& c : {TCase{true, pmLocal, true}, TCase{false, pmLocal, false}, TCase{true, pmRemote, false},
                         TCase{false, pmRemote, false}}) {
    SCOPED_TRACE(std::to_string(c.AllowSQL) + " " + PersistenceModeToStr(c.Mode));
    // The window and the databank are dropped so each case starts again from a first showing with
    // no gradebook.
    form_.reset();
    CloseDatabank();
    GEnvironment()->SetAllowSQL(c.AllowSQL);
    GEnvironment()->SetPersistence(c.Mode);
    TMainForm& form = ShowForm();
    EXPECT_EQ(form.ASQL()->isVisible(), c.Visible);
    // The tool button SBToetsen1 follows the SQL command's visibility; isVisibleTo checks it
    // relative to the form.
    EXPECT_EQ(form.findChild<QToolButton*>("SBToetsen1")->isVisibleTo(&form), c.Visible);
    FlushActionUpdates();
    // The action list refuses SQL without a gradebook in every case, and allows it once one is
    // open. Even so, the command is enabled only where it is visible.
    EXPECT_FALSE(form.ActionList1()->Allowed(form.ASQL()));
    OpenFakeNotilo("Frans");
    FlushActionUpdates();
    EXPECT_TRUE(form.ActionList1()->Allowed(form.ASQL()));
    EXPECT_EQ(form.ASQL()->isEnabled(), c.Visible);
    EXPECT_TRUE(form.ALeerlingen()->isEnabled());
    EXPECT_TRUE(form.AToetsen()->isEnabled());
  }
}

// In local mode with a gradebook open, the SQL command opens the console as a modal dialog.
TEST_F(MainFormTest, SQLOpensTheConsoleModally) {
  GEnvironment()->SetAllowSQL(true);
  GEnvironment()->SetPersistence(pmLocal);
  GRemoteMode = false;
  TMainForm& form = ShowForm();
  OpenFakeNotilo("Frans");
  // What local storage would have made: the gradebook's connection, the layer's default.
  GTIOPFManager().ConnectDatabase(kNotiloConnectionName, "", "OVIX", "OVIX");
  GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer()->SetDefaultDBConnectionName(kNotiloConnectionName);
  // The console must appear and is rejected at once; Done() confirms the expected dialog was seen.
  TModalScript script;
  script.Expect("TSQLForm", [](QDialog& dialog) { dialog.reject(); });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
}

// ---------------------------------------------------------------- closing

TEST_F(MainFormTest, ClosingClosesAnOrdinaryGradebookButLeavesAForcedOneForTheEndOfTheRun) {
  // An ordinary gradebook is closed by a successful close: the databank, GNotilo and the label are
  // all cleared.
  TMainForm& form = ShowForm();
  OpenFakeNotilo("Geschiedenis");
  form.UpdateNotiloCaption();
  EXPECT_TRUE(TryClose());
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GNotilo(), nullptr);
  EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");

  // A second window, this time with the gradebook opened forced (the true argument), as the checks
  // below show.
  form_.reset();
  TMainForm& second = ShowForm();
  OpenFakeNotilo("Aardrijkskunde", true);
  FlushActionUpdates();
  // A forced gradebook turns off new and open, but configuration stays available.
  EXPECT_FALSE(second.ANew()->isEnabled());
  EXPECT_FALSE(second.AOpen()->isEnabled());
  EXPECT_TRUE(second.AConfig()->isEnabled());
  // The close succeeds but leaves the forced databank and GNotilo in place.
  EXPECT_TRUE(TryClose());
  EXPECT_TRUE(HasGDatabank());
  EXPECT_NE(GNotilo(), nullptr);
}

// Any other visible top-level window blocks the close, and the refusal box names each one by its
// title.
TEST_F(MainFormTest, ClosesOnlyWhenNoOtherWindowOfTheProgramIsOpenAndNamesThem) {
  TMainForm& form = ShowForm();
  OpenFakeNotilo("Latijn");
  auto other = std::make_unique<QWidget>();
  other->setWindowTitle("[Latijn] : Punten");
  other->show();
  // OK answers the refusal box; the window and the databank stay.
  Answer(mrOK);
  EXPECT_FALSE(TryClose());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(HasGDatabank());
  EXPECT_EQ(Questions(), std::vector<std::string>{"Afsluiten|Notiloje kan pas afgesloten worden als deze vensters "
                                                  "gesloten zijn: \"[Latijn] : Punten\"."});

  // The log window is allowed beside the main window, but no further one.
  GEnvironment()->SetLogToGUI(true);
  // With the log shown in the GUI, one extra window is tolerated: the single other window no
  // longer blocks the close.
  EXPECT_TRUE(form.FormCloseQuery());
  auto third = std::make_unique<QWidget>();
  third->setWindowTitle("Leerlingen");
  third->show();
  Answer(mrOK);
  // A second extra window blocks the close again, and the box names both, as in the expected text
  // below.
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(Questions().back(), "Afsluiten|Notiloje kan pas afgesloten worden als deze vensters gesloten zijn: "
                                "\"Leerlingen\" en \"[Latijn] : Punten\".");
  // The third window and the log setting are undone before the last close.
  third.reset();
  GEnvironment()->SetLogToGUI(false);

  // With the only other window gone, the close succeeds and closes the databank.
  other.reset();
  EXPECT_TRUE(TryClose());
  EXPECT_FALSE(HasGDatabank());
}

// An open report designer does not count among the windows that block closing.
TEST_F(MainFormTest, TheReportDesignerDoesNotKeepTheMainWindowOpen) {
  ShowForm();
  TReport report;
  TReportDesigner designer(report);
  designer.show();
  EXPECT_TRUE(Form().FormCloseQuery());
}

// With SimulateErrorOnClose set, the first close raises "Some exception". It is shown in an error
// box, reported once, and the close is abandoned. The second close then goes through with no new
// report.
TEST_F(MainFormTest, SimulatedErrorOnCloseAbandonsTheFirstCloseOnly) {
  TEnvironment& config = *GEnvironment();
  config.SetSendErrorReport(true);
  config.SetSimulateErrorOnClose(true);
  TExceptionHandler handler;
  int reports = 0;
  // Instead of launching a program, the stub counts each start and reports success.
  handler.OnStartProgram = [&reports](const std::string&, const std::vector<std::string>&) {
    ++reports;
    return true;
  };
  // The test executable itself is named as the crash reporter.
  handler.CrashReporterPath = QCoreApplication::applicationFilePath().toStdString();
  GExceptionHandler = &handler;
  // The event rethrows the exception it is given and hands it to the global handler, much like a
  // crash handler would.
  SetApplicationExceptionEvent([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      GExceptionHandler->HandleException(e);
    }
  });
  ShowForm();
  Answer(mrOK);
  EXPECT_FALSE(TryClose());
  EXPECT_EQ(Questions(), std::vector<std::string>{"Fout|Some exception"});
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(TryClose());
  EXPECT_EQ(reports, 1);
  // The global pointer is cleared so nothing refers to the stack handler after the test.
  GExceptionHandler = nullptr;
}

// ---------------------------------------------------------------- exception event

TEST_F(MainFormTest, ItsExceptionEventShowsAnErrorBoxThenPassesTheExceptionOn) {
  // What the crash handler's event saw, with the number of boxes shown before it.
  std::vector<std::string> passed;
  // Each exception is recorded with the number of boxes asked so far, which shows whether the
  // form's box came first.
  SetApplicationExceptionEvent([this, &passed](std::exception_ptr error) {
    passed.push_back(ExceptionMessage(error) + " after " + std::to_string(Asked().size()));
  });
  Form();
  Answer(mrOK);
  // Guard runs the lambda. Its exception reaches the form's event, which asks one error box
  // (recorded "after 1") and then passes the exception on.
  Guard([] { throw ENotilo("Geen verbinding met de server"); });
  EXPECT_EQ(Questions(), std::vector<std::string>{"Fout|Geen verbinding met de server"});
  EXPECT_EQ(Asked().front().Type, mtError);
  EXPECT_EQ(passed, std::vector<std::string>{"Geen verbinding met de server after 1"});

  // Gone with the window: only the crash handler's event is left.
  form_.reset();
  // With the window gone no box is shown, so the count stays at 1.
  Guard([] { throw ENotilo("Later"); });
  EXPECT_EQ(passed.back(), "Later after 1");
}

}  // namespace
}  // namespace notilo
