#pragma once
// The choice of the entered test columns to copy to other groups and subjects.
#include <QDialog>

#include <string>

class QCheckBox;
class QPushButton;

namespace notilo {

class TBaseToets;
class TBaseToetsList;
class TCheckListBox;

class TSelectTestsForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectTestsForm(QWidget* parent = nullptr);
  ~TSelectTestsForm() override;

  TBaseToetsList* Toetsen() const { return toetsen_; }
  // Lists the entered tests of a different list, in list order.
  void SetToetsen(TBaseToetsList* toetsen);
  // Clears the list and adds the ticked tests in item order.
  void GetSelectedToetsen(TBaseToetsList& list) const;
  int SelectedCount() const;

  // "Selectie alles/niets": every item gets the check box's state.
  void CBSelectChange();
  // Closes with OK when a test is ticked; says so otherwise.
  void OKClick();

  TCheckListBox* CLBToetsen() const { return clbToetsen_; }
  QCheckBox* CBSelect() const { return cbSelect_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  TBaseToetsList* toetsen_ = nullptr;
  TCheckListBox* clbToetsen_;
  QCheckBox* cbSelect_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

// The item text of a test: "date : description (code)".
std::string SelectTestText(const TBaseToets& toets);

// Lets the teacher tick tests of the list; true on OK, with the ticked tests
// (at least one) in `selected`, which must not own them.
bool SelectToetsen(TBaseToetsList* toetsen, TBaseToetsList& selected);

}  // namespace notilo
