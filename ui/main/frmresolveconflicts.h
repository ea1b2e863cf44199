#pragma once
// The test-conflict dialog: walks through the tests from the server whose code
// a local test already uses and lets the teacher give each a new code or
// leave it out.
#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace notilo {

class TActionList;
class TToetsConflict;
class TToetsConflictList;
class TtiModelMediator;

class TResolveToetsConflictForm : public QDialog {
  Q_OBJECT
public:
  explicit TResolveToetsConflictForm(QWidget* parent = nullptr);
  ~TResolveToetsConflictForm() override;

  TToetsConflictList* Conflicts() const { return conflicts_; }
  // A different list is stored and its first conflict shown.
  void SetConflicts(TToetsConflictList* conflicts);
  // The position of the conflict shown (from 0); -1 without conflicts.
  int Position() const { return position_; }
  TToetsConflict* CurrentConflict() const;

  // Check the conflict shown; when valid, move on (or close with OK).
  void ANextExecute();
  void APreviousExecute();
  void OKClick();

  QAction* APrevious() const { return aPrevious_; }
  QAction* ANext() const { return aNext_; }
  QLabel* LToetsCount() const { return lToetsCount_; }
  QLabel* LConflictCode() const { return lConflictCode_; }
  QLabel* LLocalDescription() const { return lLocalDescription_; }
  QLabel* LRemoteDescription() const { return lRemoteDescription_; }
  QCheckBox* CBNietSynchroniseren() const { return cbNietSynchroniseren_; }
  QLineEdit* ENewCode() const { return eNewCode_; }
  QPushButton* OKButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  TActionList* Actions() const { return actions_; }

private:
  void showConflict();
  // True when the conflict shown is valid; shows its errors otherwise.
  bool checkCurrent();

  TToetsConflictList* conflicts_ = nullptr;
  int position_ = -1;
  TtiModelMediator* mediator_;
  TActionList* actions_;
  QAction* aPrevious_;
  QAction* aNext_;
  QLabel* lToetsCount_;
  QLabel* lConflictCode_;
  QLabel* lLocalDescription_;
  QLabel* lRemoteDescription_;
  QCheckBox* cbNietSynchroniseren_;
  QLineEdit* eNewCode_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// Shows the dialog modally on the conflicts; true when it closed with OK
// (every conflict gone through and the last one valid). True at once for no conflicts.
bool ShowResolveToetsConflicts(TToetsConflictList* conflicts);

}  // namespace notilo
