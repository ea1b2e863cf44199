#pragma once
// The pupil dialog: the pupil's name, register number, sex and birth date and
// the membership's dates, class number and hidden flag, bound through two
// model mediators. Cancelling undoes every change the controls made.
#include <QDialog>

#include <memory>

#include "opf/tiobject.h"
#include "ui/binding/editcopies.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace notilo {

class TDateEdit;
class TLeerling;
class TLid;
class TtiModelMediator;

inline constexpr char sKanLeerlingNietBewaren[] = "Kan de leerling niet bewaren:\r\n%s";
inline constexpr char sLeerlingNietBewaard[] = "De gegevens van de leerling konden niet bewaard worden.";
inline constexpr char sLeerlingNietHersteld[] = "De vroegere gegevens van de leerling konden niet opnieuw bewaard worden.";

class TEditLeerlingForm : public QDialog {
  Q_OBJECT
public:
  explicit TEditLeerlingForm(QWidget* parent = nullptr);
  ~TEditLeerlingForm() override;

  TLid* Lid() const { return lid_; }
  // Binds the membership and its pupil and shows the group and class;
  // `nieuw`: both were made for this dialog (Annuleren takes them away again).
  void SetLid(TLid* lid, bool nieuw = false);
  TLeerling* Leerling() const;

  // Keeps the stored copies, runs the dialog and restores them unless it
  // ended with OK (by what the store said of the saves in between).
  int exec() override;
  // Validates the pupil and then the membership; saves both and closes when
  // valid and stored, otherwise shows the errors or what was not stored and
  // stays open.
  void ButOKClick();

  QLineEdit* ENaam() const { return ENaam_; }
  QLineEdit* EVoornaam() const { return EVoornaam_; }
  QLineEdit* EStamboeknummer() const { return EStamboeknummer_; }
  QComboBox* EGeslacht() const { return EGeslacht_; }
  TDateEdit* EGeboortedatum() const { return EGeboortedatum_; }
  QCheckBox* CBVerbergen() const { return CBVerbergen_; }
  TDateEdit* EVan() const { return EVan_; }
  TDateEdit* ETot() const { return ETot_; }
  QSpinBox* EKlasnummer() const { return EKlasnummer_; }
  QGroupBox* GBLid() const { return GBLid_; }
  QLabel* LKlas() const { return LKlas_; }
  QPushButton* ButOK() const { return ButOK_; }
  QPushButton* ButCancel() const { return ButCancel_; }

private:
  TLid* lid_ = nullptr;
  TtiModelMediator* leerlingMediator_ = nullptr;
  TtiModelMediator* lidMediator_ = nullptr;
  bool nieuw_ = false;
  TEditCopies copies_;

  QLineEdit* ENaam_ = nullptr;
  QLineEdit* EVoornaam_ = nullptr;
  QLineEdit* EStamboeknummer_ = nullptr;
  QComboBox* EGeslacht_ = nullptr;
  TDateEdit* EGeboortedatum_ = nullptr;
  QCheckBox* CBVerbergen_ = nullptr;
  TDateEdit* EVan_ = nullptr;
  TDateEdit* ETot_ = nullptr;
  QSpinBox* EKlasnummer_ = nullptr;
  QGroupBox* GBLid_ = nullptr;
  QLabel* LKlas_ = nullptr;
  QPushButton* ButOK_ = nullptr;
  QPushButton* ButCancel_ = nullptr;
};

// Runs the pupil dialog for the membership and its pupil; true when the
// teacher pressed OK (both are then saved). `nieuw` as for SetLid.
bool EditLeerling(TLid* lid, bool nieuw = false);

}  // namespace notilo
