// The logon dialog and the logon loop against a stand-in web service: what
// the dialog shows and stores, and how failed logons are retried or given up.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "core/config.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/actions.h"
#include "ui/main/frmweblogin.h"

namespace notilo {
namespace {

using testing::TClosedPort;
using testing::TUiStandIn;
using testing::UiTest;

// Plays the teacher in every logon dialog that appears: each visible dialog
// gets the next step; one without a step is cancelled and fails the test, so
// no test can hang in the dialog's modal loop.
class TLoginScript {
public:
  using TStep = std::function<void(TWebsiteLoginForm&)>;
  // The four texts a dialog showed when first seen, before its step changed anything, so tests can
  // check what was filled in beforehand.
  struct TSeen {
    std::string Website, User, Password, Reason;
  };

  // The timer keeps firing inside the dialog's modal loop, so each step runs from within the exec
  // call of the code under test.
  TLoginScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  // Taken front first, one per dialog; a step left over means an expected dialog never appeared.
  std::deque<TStep> Steps;
  std::vector<TSeen> Seen;

private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TWebsiteLoginForm*>(widget);
      // The scripted property marks a dialog already handled, so one still visible at a later tick
      // is neither recorded nor stepped twice.
      if (form == nullptr || !form->isVisible() || form->property("scripted").toBool()) continue;
      form->setProperty("scripted", true);
      Seen.push_back({form->EWebsite()->text().toStdString(), form->EUser()->text().toStdString(),
                      form->EPassword()->text().toStdString(), form->LReason()->text().toStdString()});
      if (Steps.empty()) {
        ADD_FAILURE() << "Unexpected logon dialog";
        // Rejecting ends the modal loop as a cancel, so the code under test returns instead of
        // waiting.
        form->reject();
        continue;
      }
      // Copied before pop_front, which destroys the stored step.
      const TStep step = Steps.front();
      Steps.pop_front();
      step(*form);
    }
  }

  // Declared last, so it is destroyed first and stops before Steps and Seen, which its callback
  // uses.
  QTimer timer_;
};

// Types the password over what the field holds and presses OK.
TLoginScript::TStep TypePasswordAndOK(const std::string& password) {
  // The password is captured by value because the step runs long after this call returns.
  return [password](TWebsiteLoginForm& form) {
    // keyClicks appends, so the field is cleared of any saved or earlier password first.
    form.EPassword()->clear();
    QTest::keyClicks(form.EPassword(), QString::fromStdString(password));
    // Lets OK's enabled state follow the typed password before the click; a disabled OK ignores
    // the click.
    FlushActionUpdates();
    QTest::mouseClick(form.BOK(), Qt::LeftButton);
  };
}

TLoginScript::TStep PressOK() {
  return [](TWebsiteLoginForm& form) {
    FlushActionUpdates();
    QTest::mouseClick(form.BOK(), Qt::LeftButton);
  };
}

TLoginScript::TStep PressCancel() {
  return [](TWebsiteLoginForm& form) { QTest::mouseClick(form.BCancel(), Qt::LeftButton); };
}

// The two choices of the failed-logon warning, in order: retry, or give up with mrCancel.
const std::vector<TPromptButton> kFailureButtons{{mrRetry, "Opnieuw proberen"}, {mrCancel, "Niet aanmelden"}};
constexpr char kReason[] = "Om verder te gaan moet u aanmelden.";

class TryConnectTest : public UiTest {
protected:
  // Created before the first test of the suite and destroyed after the last.
  static void SetUpTestSuite() { standIn = std::make_unique<TUiStandIn>(); }
  static void TearDownTestSuite() { standIn.reset(); }

  void SetUp() override {
    UiTest::SetUp();
    // So Requests() shows only what the current test sent.
    standIn->ClearRequests();
    testing::SetStandInCredentials(*GEnvironment(), *standIn);
    // The debug entry and exit lines appear only at llFull; the previous level is put back in
    // TearDown.
    previousLevel_ = GLog().LogLevel();
    GLog().SetLogLevel(llFull);
    sink_ = GLog().RegisterSink(std::make_unique<TtiLogToCallback>([this](const TtiLogEvent& event) {
      if (event.Severity == lsDebug && event.Message.find("TryConnectToWebSite") != std::string::npos)
        logged.push_back(event.Message);
    }));
  }
  // The sink's callback captures this, so it is unregistered before the fixture goes away.
  void TearDown() override {
    GLog().UnregisterSink(sink_);
    GLog().SetLogLevel(previousLevel_);
    UiTest::TearDown();
  }

  // The configuration as the file holds it.
  std::unique_ptr<TEnvironment> Saved() {
    // A fresh environment read from the ini file tells what was written to disk, apart from what
    // GEnvironment holds in memory.
    auto saved = std::make_unique<TEnvironment>(false);
    saved->ReadConfig(IniPath());
    return saved;
  }
  // The warning of a failed logon with the given reason line.
  void ExpectFailureBox(const TPromptRequest& asked, const std::string& reasonLine) {
    EXPECT_EQ(asked.Caption, "Aanmelden op website mislukt");
    EXPECT_EQ(asked.Type, mtWarning);
    EXPECT_EQ(asked.Text, "Kan niet aanmelden op de website:\r\n" + reasonLine);
    // Stops the comparison before indexing past the buttons actually asked.
    ASSERT_EQ(asked.Buttons.size(), kFailureButtons.size());
    for (size_t i = 0; i < kFailureButtons.size(); ++i) {
      EXPECT_EQ(asked.Buttons[i].Result, kFailureButtons[i].Result);
      EXPECT_EQ(asked.Buttons[i].Caption, kFailureButtons[i].Caption);
    }
  }

  static std::unique_ptr<TUiStandIn> standIn;
  TWebSiteComm comm;
  TLoginScript script;
  std::vector<std::string> logged;

private:
  TtiLogLevel previousLevel_ = llMedium;
  TtiLogSink* sink_ = nullptr;
};

std::unique_ptr<TUiStandIn> TryConnectTest::standIn;

// The first dialog opens with an empty password and the given reason; fout is refused with one
// warning, Retry brings the dialog back with the typed values, and geheim logs on and writes the
// file with the user ID 17 the logon returns.
TEST_F(TryConnectTest, RefusedLogonIsRetriedWithTheTypedValuesAndSuccessSavesTheConfiguration) {
  GEnvironment()->SetSyncPassword("");
  script.Steps = {TypePasswordAndOK("fout"), TypePasswordAndOK("geheim")};
  Answer(mrRetry);

  EXPECT_TRUE(TryConnectToWebSite(comm, kReason, false));

  ASSERT_EQ(script.Seen.size(), 2u);
  EXPECT_EQ(script.Seen[0].Reason, kReason);
  EXPECT_EQ(script.Seen[0].Password, "");
  EXPECT_EQ(script.Seen[1].Website, standIn->WebSite());
  EXPECT_EQ(script.Seen[1].User, "docent");
  EXPECT_EQ(script.Seen[1].Password, "fout");
  ASSERT_EQ(Asked().size(), 1u);
  ExpectFailureBox(Asked()[0], "Aanmeldgegevens zijn niet correct.");
  EXPECT_FALSE(comm.LoginExpired());
  // The user ID arrives with the logon, so only a save after it writes it.
  const auto saved = Saved();
  EXPECT_EQ(saved->SyncUser(), "docent");
  EXPECT_EQ(saved->SyncPassword(), "geheim");
  EXPECT_EQ(saved->SyncUserID(), 17);
  EXPECT_EQ(logged, (std::vector<std::string>{"Entering TryConnectToWebSite", "Exiting TryConnectToWebSite: True"}));
}

// Each case resets the prompts, the log, the seen dialogs and the password; steps counts the
// dialogs expected and boxes the warnings.
TEST_F(TryConnectTest, GivingUpEndsWithFalse) {
  struct Case {
    const char* name;
    std::vector<TLoginScript::TStep> steps;
    std::vector<TModalResult> answers;
    size_t boxes;
  } cases[] = {
      {"cancel the first dialog", {PressCancel()}, {}, 0},
      {"cancel the dialog of the retry", {TypePasswordAndOK("fout"), PressCancel()}, {mrRetry}, 1},
      {"Niet aanmelden", {TypePasswordAndOK("fout")}, {mrCancel}, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asked keeps growing across cases within one test, so it is emptied for each.
    prompts_->Asked.clear();
    logged.clear();
    script.Seen.clear();
    GEnvironment()->SetSyncPassword("");
    script.Steps.assign(c.steps.begin(), c.steps.end());
    for (TModalResult answer : c.answers) Answer(answer);

    EXPECT_FALSE(TryConnectToWebSite(comm, kReason, false));

    EXPECT_EQ(script.Seen.size(), c.steps.size());
    EXPECT_TRUE(script.Steps.empty());
    ASSERT_EQ(Asked().size(), c.boxes);
    if (c.boxes > 0) ExpectFailureBox(Asked()[0], "Aanmeldgegevens zijn niet correct.");
    EXPECT_EQ(logged.back(), "Exiting TryConnectToWebSite: False");
  }
  // The values typed stay in memory for the next attempt.
  EXPECT_EQ(GEnvironment()->SyncPassword(), "fout");
}

TEST_F(TryConnectTest, CancellingTheDialogSendsNothing) {
  GEnvironment()->SetSyncPassword("");
  script.Steps = {PressCancel()};
  EXPECT_FALSE(TryConnectToWebSite(comm, kReason, false));
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(standIn->Requests().empty());
}

TEST_F(TryConnectTest, AnUnreachableWebsiteCannotBeContacted) {
  TClosedPort closed;
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  GEnvironment()->SetSyncWebSite(unreachable);
  // Saved credentials: no dialog before the first attempt, but one before the retry.
  script.Steps = {[this](TWebsiteLoginForm& form) {
    form.EWebsite()->setText(QString::fromStdString(standIn->WebSite()));
    PressOK()(form);
  }};
  Answer(mrRetry);
  EXPECT_TRUE(TryConnectToWebSite(comm, kReason, false));
  ASSERT_EQ(script.Seen.size(), 1u);
  EXPECT_EQ(script.Seen[0].Website, unreachable);
  ASSERT_EQ(Asked().size(), 1u);
  ExpectFailureBox(Asked()[0], "Kan de website niet contacteren.\r\nGeen verbinding met de website.");
  EXPECT_FALSE(Asked()[0].Details.empty());
}

// A failure of the logon's own request is told as a failed logon with its
// cause in Dutch, the library's or parser's text behind the details, and may be retried.
TEST_F(TryConnectTest, AFailedLogonRequestSaysWhyAndMayBeRetried) {
  // The saved credentials skip the dialog, so each fault hits the first attempt and the Cancel
  // answer ends with false after one warning.
  const struct {
    const char* name;
    std::string fault;
    std::string cause;
  } cases[] = {
      {"an error status", "500@2", "De website antwoordde met de fout 500."},
      {"a dropped connection", "drop@2", "De verbinding met de website werd onderbroken."},
      {"a lost reply", "applied-drop@2", "De verbinding met de website werd onderbroken."},
      {"a maintenance page", "body@2:<html><body>Onderhoud</body></html>",
       "Het antwoord van de website kon niet gelezen worden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_->Asked.clear();
    testing::SetStandInFaults(*standIn, c.fault);
    Answer(mrCancel);
    EXPECT_FALSE(TryConnectToWebSite(comm, kReason, false));
    ASSERT_EQ(Asked().size(), 1u);
    ExpectFailureBox(Asked()[0], c.cause);
    EXPECT_FALSE(Asked()[0].Details.empty());
  }
  EXPECT_TRUE(script.Seen.empty());

  // The same error status, answered with Retry, brings the dialog back, and OK on it then logs on.
  prompts_->Asked.clear();
  testing::SetStandInFaults(*standIn, "500@2");
  script.Steps = {PressOK()};
  Answer(mrRetry);
  EXPECT_TRUE(TryConnectToWebSite(comm, kReason, false));
  ASSERT_EQ(Asked().size(), 1u);
  ExpectFailureBox(Asked()[0], "De website antwoordde met de fout 500.");
  testing::SetStandInFaults(*standIn, "");
}

// With saved credentials no dialog appears; forced on a fresh connection, the dialog opens with
// the saved password and OK logs on.
TEST_F(TryConnectTest, SavedCredentialsLogOnWithoutDialogUnlessForced) {
  EXPECT_TRUE(TryConnectToWebSite(comm, kReason, false));
  EXPECT_TRUE(script.Seen.empty());
  EXPECT_TRUE(Asked().empty());

  TWebSiteComm forced;
  script.Steps = {PressOK()};
  EXPECT_TRUE(TryConnectToWebSite(forced, kReason, true));
  ASSERT_EQ(script.Seen.size(), 1u);
  EXPECT_EQ(script.Seen[0].Password, "geheim");
  EXPECT_FALSE(forced.LoginExpired());
}

// OK is accepted, the logon fails with an unexpected-error message answered mrOK, and the dialog
// returns and is cancelled.
TEST_F(TryConnectTest, AFailureOfTheLogonIsShownAndTheDialogComesBack) {
  // Working locally the form is complete without a website, which the logon refuses.
  GEnvironment()->SetPersistence(pmLocal);
  GEnvironment()->SetSyncWebSite("");
  script.Steps = {PressOK(), PressCancel()};
  Answer(mrOK);
  EXPECT_FALSE(TryConnectToWebSite(comm, kReason, false));
  EXPECT_EQ(script.Seen.size(), 2u);
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{"Onverwachte fout bij aanmelden op server:De website locatie is niet beschikbaar."});
}

// The dialog on its own, without a modal loop.
class WebsiteLoginFormTest : public UiTest {
protected:
  // A separate environment with known values, given to the form by SetConfig; without it the form
  // uses GEnvironment.
  void SetUp() override {
    UiTest::SetUp();
    config.SetSyncWebSite("https://school.example/");
    config.SetSyncUser("docent");
    config.SetSyncPassword("geheim");
  }
  TEnvironment config{false};
};

TEST_F(WebsiteLoginFormTest, CaptionReasonAndFieldsComeFromTheConfiguration) {
  TWebsiteLoginForm form;
  EXPECT_EQ(form.windowTitle(), "Aanmelden op de website");
  EXPECT_EQ(form.objectName(), "WebsiteLoginForm");
  EXPECT_EQ(form.LReason()->text(), "De notilo moet verbinding hebben met de website.");
  EXPECT_EQ(form.Config(), GEnvironment());
  form.SetReason(kReason);
  form.SetConfig(&config);
  EXPECT_EQ(form.LReason()->text(), kReason);
  EXPECT_EQ(form.EWebsite()->text(), "https://school.example/");
  EXPECT_EQ(form.EUser()->text(), "docent");
  EXPECT_EQ(form.EPassword()->text(), "geheim");
  EXPECT_EQ(form.EPassword()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.CBoffline()->isHidden());
  EXPECT_TRUE(form.BOK()->isDefault());
  EXPECT_EQ(form.BOK()->text(), "&OK");
  EXPECT_EQ(form.BCancel()->text(), "&Annuleren");
}

// In these cases, fewer than two offered types hide the list and store ltUser; otherwise it lists
// the offered types, ltNone as empty text, and selects the saved type if offered, else the
// default.
TEST_F(WebsiteLoginFormTest, LoginTypesOfferedAndStored) {
  struct Case {
    const char* name;
    TLoginTypes types;
    TLoginType sync, fallback;
    bool visible;
    std::vector<std::string> items;
    int selected;
    TLoginType stored;
  } cases[] = {
      {"user alone", {ltUser}, ltOffice365, ltOffice365, false, {}, -1, ltUser},
      {"none offered", {}, ltOffice365, ltUser, false, {}, -1, ltUser},
      {"saved type offered", {ltUser, ltOffice365}, ltOffice365, ltUser, true,
       {"Ovix gebruikersnaam", "Office365 gebruikersnaam"}, 1, ltOffice365},
      {"default when the saved type is not offered", {ltUser, ltOffice365}, ltNone, ltUser, true,
       {"Ovix gebruikersnaam", "Office365 gebruikersnaam"}, 0, ltUser},
      {"all three", {ltNone, ltUser, ltOffice365}, ltNone, ltUser, true,
       {"", "Ovix gebruikersnaam", "Office365 gebruikersnaam"}, 0, ltNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.SetLoginTypes(c.types);
    config.SetSyncLoginType(c.sync);
    config.SetDefaultLoginType(c.fallback);
    TWebsiteLoginForm form;
    form.SetConfig(&config);
    EXPECT_EQ(form.CBLoginType()->isVisibleTo(&form), c.visible);
    std::vector<std::string> items;
    if (c.visible) {
      for (int i = 0; i < form.CBLoginType()->count(); ++i) items.push_back(form.CBLoginType()->itemText(i).toStdString());
      EXPECT_EQ(form.CBLoginType()->currentIndex(), c.selected);
    }
    EXPECT_EQ(items, c.items);
    // Called directly with no modal loop; it accepts and stores the chosen type.
    form.AOKExecute();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(config.SyncLoginType(), c.stored);
  }
}

// When neither the saved nor the default type is offered, nothing is selected and the form stays
// incomplete until a type is chosen.
TEST_F(WebsiteLoginFormTest, NoOfferedTypeChosenKeepsTheFormIncomplete) {
  config.SetLoginTypes({ltOffice365});
  config.SetSyncLoginType(ltUser);
  config.SetDefaultLoginType(ltUser);
  TWebsiteLoginForm form;
  form.SetConfig(&config);
  EXPECT_EQ(form.CBLoginType()->currentIndex(), -1);
  EXPECT_FALSE(form.FormComplete());
  form.CBLoginType()->setCurrentIndex(0);
  EXPECT_TRUE(form.FormComplete());
}

// An empty password leaves OK disabled; calling AOKExecute anyway only shows the fill-in message,
// and typing a password enables OK.
TEST_F(WebsiteLoginFormTest, AnEmptyPasswordKeepsOKDisabled) {
  config.SetSyncPassword("");
  TWebsiteLoginForm form;
  form.SetConfig(&config);
  FlushActionUpdates();
  EXPECT_FALSE(form.AOK()->isEnabled());
  EXPECT_FALSE(form.BOK()->isEnabled());
  Answer(mrOK);
  form.AOKExecute();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Alle velden moeten ingevuld zijn."});
  EXPECT_NE(form.result(), QDialog::Accepted);

  QTest::keyClicks(form.EPassword(), "nieuw");
  FlushActionUpdates();
  EXPECT_TRUE(form.BOK()->isEnabled());
  QTest::mouseClick(form.BOK(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(config.SyncPassword(), "nieuw");
}

// OK writes the fields to the environment in memory only; the offline box is ticked only when
// persistence is pmLocal, and OK keeps the persistence as it was.
TEST_F(WebsiteLoginFormTest, OKStoresTheFieldsWithoutWritingTheFile) {
  config.SetPersistence(pmLocal);
  config.SetSaveSyncPassword(false);
  TWebsiteLoginForm form;
  form.SetConfig(&config);
  EXPECT_TRUE(form.CBoffline()->isChecked());
  form.EWebsite()->setText("https://ander.example/");
  form.EUser()->setText("marie");
  form.EPassword()->setText("anders");
  form.CBSavePassword()->setChecked(true);
  form.AOKExecute();
  EXPECT_EQ(config.SyncWebSite(), "https://ander.example/");
  EXPECT_EQ(config.SyncUser(), "marie");
  EXPECT_EQ(config.SyncPassword(), "anders");
  EXPECT_TRUE(config.SaveSyncPassword());
  EXPECT_EQ(config.Persistence(), pmLocal);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(IniPath())));

  config.SetPersistence(pmRemote);
  TWebsiteLoginForm remote;
  remote.SetConfig(&config);
  EXPECT_FALSE(remote.CBoffline()->isChecked());
  remote.AOKExecute();
  EXPECT_EQ(config.Persistence(), pmRemote);
}

// The hidden save box still takes its tick from the configuration, and OK writes that tick back
// even after the configuration changed in between.
TEST_F(WebsiteLoginFormTest, NoUserSaveHidesTheSaveBoxButKeepsItsState) {
  config.SetNoUserSave(true);
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    config.SetSaveSyncPassword(save);
    TWebsiteLoginForm form;
    form.SetConfig(&config);
    EXPECT_FALSE(form.CBSavePassword()->isVisibleTo(&form));
    EXPECT_EQ(form.CBSavePassword()->isChecked(), save);
    config.SetSaveSyncPassword(!save);
    form.AOKExecute();
    EXPECT_EQ(config.SaveSyncPassword(), save);
  }
  config.SetNoUserSave(false);
  TWebsiteLoginForm shown;
  shown.SetConfig(&config);
  EXPECT_TRUE(shown.CBSavePassword()->isVisibleTo(&shown));
}

// Focus goes to the first empty of website, user and password; with all three filled it goes to
// the password.
TEST_F(WebsiteLoginFormTest, ActivatingPutsTheFocusInTheFirstEmptyField) {
  struct Case {
    const char *website, *user, *password, *focused;
  } cases[] = {
      {"", "", "", "EWebsite"},
      {"w", "", "", "EUser"},
      {"", "u", "p", "EWebsite"},
      {"w", "u", "", "EPassword"},
      {"w", "u", "p", "EPassword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    config.SetSyncWebSite(c.website);
    config.SetSyncUser(c.user);
    config.SetSyncPassword(c.password);
    TWebsiteLoginForm form;
    form.SetConfig(&config);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(form.focusWidget(), nullptr);
    EXPECT_EQ(form.focusWidget()->objectName().toStdString(), c.focused);
  }
}

}  // namespace
}  // namespace notilo
