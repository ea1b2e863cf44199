#pragma once
// The logon dialog: the website, user name, login type and password of the
// configuration, and the logon loop that asks for them again after a failed
// logon until the teacher logs on or gives up.
#include <QDialog>

#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace notilo {

class TActionList;
class TEnvironment;
class TWebSiteComm;

class TWebsiteLoginForm : public QDialog {
  Q_OBJECT
public:
  // Edits the run's configuration until SetConfig hands over another one.
  explicit TWebsiteLoginForm(QWidget* parent = nullptr);
  ~TWebsiteLoginForm() override;

  TEnvironment* Config() const { return config_; }
  // Fills the controls from the configuration when it is another one.
  void SetConfig(TEnvironment* config);
  void SetReason(const std::string& reason);

  // The focus goes to the first empty field of website, user and password,
  // else to the password.
  void FormActivate();
  // Working locally, or website, user and password filled in and, when the
  // login types are offered, one chosen.
  bool FormComplete() const;
  // Stores the fields in the configuration and closes with OK; an incomplete
  // form says so and stays open.
  void AOKExecute();

  QLineEdit* EWebsite() const { return EWebsite_; }
  QLineEdit* EUser() const { return EUser_; }
  QComboBox* CBLoginType() const { return CBLoginType_; }
  QLineEdit* EPassword() const { return EPassword_; }
  QCheckBox* CBSavePassword() const { return CBSavePassword_; }
  QCheckBox* CBoffline() const { return CBoffline_; }
  QLabel* LReason() const { return LReason_; }
  QAction* AOK() const { return AOK_; }
  QPushButton* BOK() const { return BOK_; }
  QPushButton* BCancel() const { return BCancel_; }

protected:
  bool event(QEvent* event) override;

private:
  void FillControls();
  bool LoginTypeOffered() const;

  TEnvironment* config_ = nullptr;
  QLineEdit* EWebsite_ = nullptr;
  QLineEdit* EUser_ = nullptr;
  QComboBox* CBLoginType_ = nullptr;
  QLineEdit* EPassword_ = nullptr;
  QCheckBox* CBSavePassword_ = nullptr;
  QCheckBox* CBoffline_ = nullptr;
  QLabel* LReason_ = nullptr;
  QPushButton* BOK_ = nullptr;
  QPushButton* BCancel_ = nullptr;
  TActionList* actions_ = nullptr;
  QAction* AOK_ = nullptr;
};

// Shows the logon dialog on the configuration with the reason; true when the
// teacher closed it with OK. Nothing is written to the configuration file.
bool ShowWebsiteLogin(TEnvironment& config, const std::string& reason);

// Logs the connection on with the run's configuration, asking for the
// settings first when they are incomplete or `force` is set, and again after
// each failed attempt the teacher wants to retry. True when logged on; a
// successful logon writes the configuration file.
bool TryConnectToWebSite(TWebSiteComm& comm, const std::string& reason, bool force);

}  // namespace notilo
