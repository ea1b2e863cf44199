#pragma once
// The leave-group dialog: a pupil leaves a group completely, or stops being
// a member on a chosen date.
#include <QDialog>

#include "base/datetime.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace notilo {

class TDateEdit;
class TGroep;
class TLeerling;

class TLeerlingUitGroepForm : public QDialog {
  Q_OBJECT
public:
  explicit TLeerlingUitGroepForm(QWidget* parent = nullptr);

  void SetLeerling(TLeerling* leerling);
  void SetGroep(TGroep* groep);
  // "Stoppen op datum" is chosen.
  bool IsOpDatum() const;
  // The chosen stop date.
  TDateTime GetDatum() const;

  QLabel* LLeerling() const { return LLeerling_; }
  QLabel* LGroep() const { return LGroep_; }
  QRadioButton* RBVolledig() const { return RBVolledig_; }
  QRadioButton* RBOpDatum() const { return RBOpDatum_; }
  TDateEdit* EDatum() const { return EDatum_; }
  QPushButton* BOK() const { return BOK_; }
  QPushButton* BCancel() const { return BCancel_; }

private:
  QLabel* LLeerling_ = nullptr;
  QLabel* LGroep_ = nullptr;
  QRadioButton* RBVolledig_ = nullptr;
  QRadioButton* RBOpDatum_ = nullptr;
  TDateEdit* EDatum_ = nullptr;
  QPushButton* BOK_ = nullptr;
  QPushButton* BCancel_ = nullptr;
};

}  // namespace notilo
