#pragma once
// The print dialog of the points window: the selected test in detail or
// several ticked tests side by side, the decimals, the report font, the page
// orientation and whether the class column is shown.
#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace notilo {

class TBaseToets;
class TBaseToetsList;

class TPreparePrintForm : public QDialog {
  Q_OBJECT

public:
  explicit TPreparePrintForm(QWidget* parent = nullptr);
  ~TPreparePrintForm() override;

  TBaseToets* Toets() const { return toets_; }
  void SetToets(TBaseToets* toets);
  const TBaseToetsList* Toetsen() const { return toetsen_; }
  // Not owned; the lines refer to its tests.
  void SetToetsen(const TBaseToetsList* toetsen);
  // Clears the list and adds the ticked tests in the order of the lines.
  void GetSelectedToetsen(TBaseToetsList& list) const;
  bool IsMulti() const;
  bool IsLandscape() const;
  // The test of a line of CLBToetsen.
  TBaseToets* ToetsOfLine(int row) const;

  // Answers the font dialog: in the family shown, out the one chosen; false
  // when the teacher cancels. The font dialog unless replaced (tests).
  std::function<bool(QString& family)> ChooseFont;

  QLabel* lblNoOfDecimals = nullptr;
  QSpinBox* edtNoDecimals = nullptr;
  QLabel* lblFont = nullptr;
  QLineEdit* edtFontSelect = nullptr;
  QPushButton* btnFontSelect = nullptr;
  QRadioButton* RBSingle = nullptr;
  QCheckBox* CBHideGroupNameColumn = nullptr;
  QRadioButton* RBMulti = nullptr;
  QCheckBox* CBSelectAllNothing = nullptr;
  QListWidget* CLBToetsen = nullptr;
  QGroupBox* RGOrientation = nullptr;
  QRadioButton* RBStaand = nullptr;
  QRadioButton* RBLiggend = nullptr;
  QDialogButtonBox* BPDlg = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  // Refuses OK without a usable selection; every close stores the report font.
  void done(int result) override;

private:
  void UpdateEnabled();
  void RBSingleChange();
  void CLBToetsenClickCheck(QListWidgetItem* item);
  void CBSelectAllNothingChange(bool checked);
  void btnFontSelectClick();
  void SetAllChecked(bool checked);
  bool CanCloseWithOK();

  TBaseToets* toets_ = nullptr;
  const TBaseToetsList* toetsen_ = nullptr;
  std::vector<TBaseToets*> lines_;
};

}  // namespace notilo
