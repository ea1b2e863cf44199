/*
 * Asks for the website, user name, login type and password, writes them into the environment on
 * OK, and drives a logon loop with the website connection. The form fills its fields from the
 * TEnvironment given to SetConfig. It enables OK only while FormComplete holds and writes the
 * fields back in AOKExecute before accepting. TryConnectToWebSite shows the form through
 * ShowWebsiteLogin and calls Connect, then saves the configuration on success or offers a retry
 * that shows the form again.
 */
#include "ui/main/frmweblogin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Gives the combo-box label for each login type; ltNone gets an empty text.
const char* LoginTypeText(TLoginType type) {
  switch (type) {
    case ltNone: return "";
    case ltUser: return "Ovix gebruikersnaam";
    case ltOffice365: return "Office365 gebruikersnaam";
  }
  // Reached only for a value outside the three listed cases.
  return "";
}

}  // namespace

TWebsiteLoginForm::TWebsiteLoginForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WebsiteLoginForm");
  setWindowTitle("Aanmelden op de website");

  LReason_ = new QLabel("De notilo moet verbinding hebben met de website.", this);
  LReason_->setObjectName("LReason");
  LReason_->setWordWrap(true);

  EWebsite_ = new QLineEdit(this);
  EWebsite_->setObjectName("EWebsite");
  QLabel* LWebsite = FormLabel("W&ebsite", EWebsite_, this);

  EUser_ = new QLineEdit(this);
  EUser_->setObjectName("EUser");
  QLabel* LUser = FormLabel("&Gebruiker", EUser_, this);

  CBLoginType_ = new QComboBox(this);
  CBLoginType_->setObjectName("CBLoginType");
  CBLoginType_->setEditable(false);

  EPassword_ = new QLineEdit(this);
  EPassword_->setObjectName("EPassword");
  EPassword_->setEchoMode(QLineEdit::Password);
  QLabel* LPassword = FormLabel("&Wachtwoord", EPassword_, this);

  CBSavePassword_ = new QCheckBox("Wachtwoord bewaren", this);
  CBSavePassword_->setObjectName("CBSavePassword");
  // Working locally is chosen in the configuration dialog, never here.
  CBoffline_ = new QCheckBox("Lokaal werken", this);
  CBoffline_->setObjectName("CBoffline");
  // Hidden but still read: when checked, FormComplete passes without any field and AOKExecute sets
  // the persistence to local.
  CBoffline_->setVisible(false);

  auto* fields = new QGridLayout;
  fields->addWidget(LWebsite, 0, 0);
  fields->addWidget(EWebsite_, 0, 1);
  fields->addWidget(LUser, 1, 0);
  fields->addWidget(EUser_, 1, 1);
  fields->addWidget(CBLoginType_, 2, 1);
  fields->addWidget(LPassword, 3, 0);
  fields->addWidget(EPassword_, 3, 1);
  fields->addWidget(CBSavePassword_, 4, 1);
  fields->addWidget(CBoffline_, 5, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LReason_);
  layout->addLayout(fields);
  layout->addStretch(1);
  // The OK button triggers AOK_; the lambda reads AOK_ only when clicked, after it is created
  // below.
  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { AOK_->trigger(); },
                                                  {.Icons = false, .CancelFirst = true, .CancelAutoDefault = true});
  BOK_ = buttons.OK;
  BCancel_ = buttons.Cancel;

  actions_ = new TActionList(this);
  // FormComplete is passed as the action's enabling test and AOKExecute as its handler, and
  // enabledChanged mirrors the action's state onto the OK button.
  AOK_ = actions_->Add(new QAction("&OK", this), [this] { return FormComplete(); }, [this] { AOKExecute(); });
  AOK_->setObjectName("AOK");
  connect(AOK_, &QAction::enabledChanged, BOK_, &QPushButton::setEnabled);

  // Filled from the global environment first; ShowWebsiteLogin later passes its own config, which
  // SetConfig skips when it is the same object.
  SetConfig(GEnvironment());
  SetupForm(this);
}

TWebsiteLoginForm::~TWebsiteLoginForm() = default;

void TWebsiteLoginForm::SetConfig(TEnvironment* config) {
  // The same pointer causes no refill, so edited fields stay as they are; a null config leaves the
  // fields untouched.
  if (config == config_) return;
  config_ = config;
  if (config_ != nullptr) FillControls();
}

void TWebsiteLoginForm::SetReason(const std::string& reason) { LReason_->setText(Q(reason)); }

bool TWebsiteLoginForm::LoginTypeOffered() const { return !CBLoginType_->isHidden(); }

void TWebsiteLoginForm::FillControls() {
  const TEnvironment& config = *config_;
  EWebsite_->setText(Q(config.SyncWebSite()));
  EUser_->setText(Q(config.SyncUser()));
  EPassword_->setText(Q(config.SyncPassword()));

  const TLoginTypes types = config.LoginTypes();
  // The combo shows only when more than the plain user login is allowed: an empty set or {ltUser}
  // hides it.
  const bool offered = !types.Empty() && types != TLoginTypes{ltUser};
  CBLoginType_->setHidden(!offered);
  if (offered) {
    CBLoginType_->clear();
    for (TLoginType type : {ltNone, ltUser, ltOffice365})
      if (types.Contains(type)) CBLoginType_->addItem(LoginTypeText(type), static_cast<int>(type));
    // Falls back to DefaultLoginType when the saved type is not offered; with neither present the
    // index stays -1 and FormComplete is false.
    int index = CBLoginType_->findData(static_cast<int>(config.SyncLoginType()));
    if (index < 0) index = CBLoginType_->findData(static_cast<int>(config.DefaultLoginType()));
    CBLoginType_->setCurrentIndex(index);
  }

  CBSavePassword_->setHidden(config.NoUserSave());
  CBSavePassword_->setChecked(config.SaveSyncPassword());
  CBoffline_->setChecked(config.IsLocal());
  RequestActionUpdate();
}

bool TWebsiteLoginForm::FormComplete() const {
  if (CBoffline_->isChecked()) return true;
  return !EWebsite_->text().isEmpty() && !EUser_->text().isEmpty() && !EPassword_->text().isEmpty() &&
         (!LoginTypeOffered() || CBLoginType_->currentIndex() >= 0);
}

void TWebsiteLoginForm::FormActivate() {
  // Focus goes to the first empty field of website, then user, otherwise to the password field,
  // even one holding a saved password.
  if (EWebsite_->text().isEmpty())
    EWebsite_->setFocus();
  else if (EUser_->text().isEmpty())
    EUser_->setFocus();
  else
    EPassword_->setFocus();
}

void TWebsiteLoginForm::AOKExecute() {
  if (!FormComplete()) {
    ShowMessage("Alle velden moeten ingevuld zijn.");
    return;
  }
  if (config_ != nullptr) {
    TEnvironment& config = *config_;
    config.SetSyncWebSite(EWebsite_->text().toStdString());
    config.SetSyncUser(EUser_->text().toStdString());
    // With the combo hidden, the login type is stored as ltUser.
    TLoginType type = ltUser;
    if (LoginTypeOffered() && CBLoginType_->currentIndex() >= 0)
      type = static_cast<TLoginType>(CBLoginType_->currentData().toInt());
    config.SetSyncLoginType(type);
    config.SetSyncPassword(EPassword_->text().toStdString());
    config.SetSaveSyncPassword(CBSavePassword_->isChecked());
    config.SetPersistence(CBoffline_->isChecked() ? pmLocal : pmRemote);
  }
  accept();
}

bool TWebsiteLoginForm::event(QEvent* event) {
  // The focus is placed again on show and on each activation; the event still goes on to QDialog.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) Guard([this] { FormActivate(); });
  return QDialog::event(event);
}

bool ShowWebsiteLogin(TEnvironment& config, const std::string& reason) {
  TWebsiteLoginForm form(DialogParent());
  form.SetReason(reason);
  form.SetConfig(&config);
  return form.exec() == QDialog::Accepted;
}

bool TryConnectToWebSite(TWebSiteComm& comm, const std::string& reason, bool force) {
  Log("Entering TryConnectToWebSite", lsDebug);
  TEnvironment* config = GEnvironment();
  if (config == nullptr) throw ENotilo("No configuration to log on to the website with.");
  bool result = false;
  // Only the first pass may skip the form, when credentials are stored and force is false; after
  // any failure the form is shown again.
  bool showDialog = force || !config->HasSyncCredentials();
  // The connection says why it did not log on: the website could not be
  // contacted, the logon's own request failed, or the logon was refused.
  const auto retry = [](const std::string& cause, const std::string& details) {
    return MessageDlg("Aanmelden op website mislukt", "Kan niet aanmelden op de website:\r\n" + cause, mtWarning,
                      {{mrRetry, "Opnieuw proberen"}, {mrCancel, "Niet aanmelden"}}, mrNone, details) == mrRetry;
  };
  for (;;) {
    // Cancelling the form ends the loop with false.
    if (showDialog && !ShowWebsiteLogin(*config, reason)) break;
    showDialog = true;
    try {
      const int answer = comm.Connect(*config);
      if (answer == kConnectOK) {
        // The configuration is saved only after a successful connection.
        config->SaveConfig();
        result = true;
        break;
      }
      const ENotilo* failure = comm.ConnectFailure();
      // A failure object from the connection wins; otherwise kConnectNoAPI means the site could
      // not be reached, and any other answer means the logon was refused.
      const std::string cause = failure != nullptr        ? failure->Message()
                                : answer == kConnectNoAPI ? "Kan de website niet contacteren."
                                                          : "Aanmeldgegevens zijn niet correct.";
      if (!retry(cause, failure != nullptr ? failure->Details() : std::string())) break;
    } catch (const std::exception& e) {
      // An exception with a recorded failure gets the same retry question; any other exception is
      // only reported, and the loop shows the form again.
      if (const ENotilo* failure = comm.ConnectFailure()) {
        if (!retry(failure->Message(), failure->Details())) break;
      } else {
        ShowMessage(std::string("Onverwachte fout bij aanmelden op server:") + e.what());
      }
    }
  }
  Log(std::string("Exiting TryConnectToWebSite: ") + (result ? "True" : "False"), lsDebug);
  return result;
}

}  // namespace notilo
