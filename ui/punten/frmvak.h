#pragma once
// The properties of a subject of a group (a "puntenblad" of the points
// window): code, description and the description on the website.
#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace notilo {

class TVak;
class TVakMemento;
class TtiModelMediator;

class TVakForm : public QDialog {
  Q_OBJECT
public:
  explicit TVakForm(QWidget* parent = nullptr);
  ~TVakForm() override;

  TVak* Vak() const { return vak_; }
  // Binds the subject and takes a memento of it.
  void SetVak(TVak* vak);
  TtiModelMediator* Mediator() const { return mediator_; }

  // Saves a valid subject and closes; shows what is wrong otherwise.
  void OKClick();
  // Annuleren, Escape and the close box: an existing subject gets its former
  // values back; a new one keeps them, its caller removes it.
  void reject() override;

  QLineEdit* ECode() const { return eCode_; }
  QLineEdit* ENaam() const { return eNaam_; }
  QLineEdit* EPubliekeNaam() const { return ePubliekeNaam_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  TVak* vak_ = nullptr;
  std::unique_ptr<TVakMemento> memento_;
  TtiModelMediator* mediator_ = nullptr;
  QLineEdit* eCode_;
  QLineEdit* eNaam_;
  QLineEdit* ePubliekeNaam_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

// Edits a subject, new or existing; true exactly when OK saved it.
bool EditVak(TVak* vak);

}  // namespace notilo
