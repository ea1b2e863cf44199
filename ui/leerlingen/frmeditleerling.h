#pragma once
// The pupil dialog: the pupil's name, register number, sex and birth date and
// the membership's dates, class number and hidden flag, bound through two
// model mediators. Cancelling undoes every change the controls made.
#include <QDialog>

#include <memory>

#include "opf/tiobject.h"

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

class TEditLeerlingForm : public QDialog {
  Q_OBJECT
public:
  explicit TEditLeerlingForm(QWidget* parent = nullptr);
  ~TEditLeerlingForm() override;

  TLid* Lid() const { return lid_; }
  // Binds the membership and its pupil and shows the group and class.
  void SetLid(TLid* lid);
  TLeerling* Leerling() const;

  // Takes the mementos, runs the dialog and restores them unless it ended with OK.
  int exec() override;
  // Validates the pupil and then the membership; saves both and closes when
  // valid, otherwise shows the errors and stays open.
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
  std::unique_ptr<TtiMemento> leerlingMemento_;
  std::unique_ptr<TtiMemento> lidMemento_;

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
// teacher pressed OK (both are then saved).
bool EditLeerling(TLid* lid);

}  // namespace notilo
