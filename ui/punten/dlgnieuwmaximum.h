#pragma once
// The small dialog that asks for a new maximum of a column that already has
// points, and what to do with those points: keep, rescale or clear them.
#include <QDialog>

class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace notilo {

class TNieuwMaximumForm : public QDialog {
  Q_OBJECT
public:
  explicit TNieuwMaximumForm(QWidget* parent = nullptr);
  ~TNieuwMaximumForm() override;

  void SetMaximum(double value);
  double GetMaximum() const;
  // 0 keep, 1 rescale, 2 clear; 0 when none is chosen.
  int GetChoice() const;
  // The highest value among the column's points (0 when none is above 0).
  void SetHoogstePunt(double value) { hoogstePunt_ = value; }
  double HoogstePunt() const { return hoogstePunt_; }
  // The maximum the points were given on; rescaling needs it above 0 when
  // there are points to rescale.
  void SetOudMaximum(double oudMaximum, bool heeftPunten);

  // Closes with OK unless the choice cannot be carried out (a message says why).
  void OKClick();

  QLabel* LNieuw() const { return lNieuw_; }
  QDoubleSpinBox* ENieuwMax() const { return eNieuwMax_; }
  QGroupBox* RGTedoen() const { return rgTedoen_; }
  QButtonGroup* Choices() const { return choices_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  double hoogstePunt_ = 0;
  double oudMaximum_ = 0;
  bool heeftPunten_ = false;
  QLabel* lNieuw_;
  QDoubleSpinBox* eNieuwMax_;
  QGroupBox* rgTedoen_;
  QButtonGroup* choices_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

}  // namespace notilo
