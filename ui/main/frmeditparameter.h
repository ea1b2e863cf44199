#pragma once
// The dialog that edits one evaluation type or absence code: code,
// description and colour, checked on OK.
#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace notilo {

class TCodeKleur;
class TColorButton;
class TtiModelMediator;
class TtiObjectErrors;

class TEditParameterForm : public QDialog {
  Q_OBJECT
public:
  explicit TEditParameterForm(QWidget* parent = nullptr);
  ~TEditParameterForm() override;

  TCodeKleur* Item() const { return item_; }
  // Binds the item to the controls and shows it.
  void SetItem(TCodeKleur* item);
  // Closes with OK when the item is valid; otherwise names the errors and stays open.
  void ButOKClick();

  QLineEdit* ECode() const { return code_; }
  QLineEdit* EOmschrijving() const { return omschrijving_; }
  TColorButton* CBKleur() const { return kleur_; }
  QPushButton* ButOK() const { return ok_; }
  QPushButton* ButCancel() const { return cancel_; }

private:
  TCodeKleur* item_ = nullptr;
  std::unique_ptr<TtiModelMediator> mediator_;
  QLineEdit* code_ = nullptr;
  QLineEdit* omschrijving_ = nullptr;
  TColorButton* kleur_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Runs the dialog on the item. OK marks the item dirty and answers true; any
// other end restores the code, description and colour it had.
bool EditParameter(TCodeKleur* item);

// The validation errors one per line (CRLF between them).
std::string ErrorLines(const TtiObjectErrors& errors);

}  // namespace notilo
