#pragma once
// The properties of a subject of a group (a "puntenblad" of the points
// window): code, description and the description on the website.
#include <QDialog>

#include <memory>
#include <string>

#include "ui/binding/editcopies.h"

class QLineEdit;
class QPushButton;

namespace notilo {

class TVak;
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
  // Annuleren, Escape and the close box: the subject goes back by what the
  // store said of the saves in between; what may have reached the store is
  // sent again (a new subject deleted there), and the caller removes a new one.
  void reject() override;

  QLineEdit* ECode() const { return eCode_; }
  QLineEdit* ENaam() const { return eNaam_; }
  QLineEdit* EPubliekeNaam() const { return ePubliekeNaam_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  TVak* vak_ = nullptr;
  TEditCopies copies_;
  TtiModelMediator* mediator_ = nullptr;
  QLineEdit* eCode_;
  QLineEdit* eNaam_;
  QLineEdit* ePubliekeNaam_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

inline constexpr char sVakNietBewaard[] = "Het puntenblad kon niet bewaard worden.";
inline constexpr char sVakNietHersteld[] = "De vroegere gegevens van het puntenblad konden niet opnieuw bewaard worden.";
// The points window's later saves leave a subject whose delete failed: the
// message says what does carry it out.
inline constexpr char sVakNietVerwijderd[] =
    "Het puntenblad %s kon niet verwijderd worden. Het wordt verwijderd wanneer u het opnieuw verwijdert, of bij "
    "het sluiten van het notiloje met \"Opnieuw bewaren\".";
inline constexpr char sGeannuleerdVakNietVerwijderd[] =
    "Het geannuleerde puntenblad %s kon niet verwijderd worden. Het wordt verwijderd wanneer u het verwijdert, of "
    "bij het sluiten van het notiloje met \"Opnieuw bewaren\".";

// "Puntenblad WIS": how a subject is named in a list of what was not stored.
std::string VakName(const TVak& vak);

// Edits a subject, new or existing; true exactly when OK saved it.
bool EditVak(TVak* vak);

}  // namespace notilo
