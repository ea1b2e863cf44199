#pragma once
// The evaluation-type filter of the points grid: the teacher ticks the types
// whose columns the grid shows.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace notilo {

class TCheckListBox;
class TCheckListBoxMediator;
class TTypeBeoordelingList;
class TtiObjectList;

class TFilterTypeBeoordelingForm : public QDialog {
  Q_OBJECT
public:
  explicit TFilterTypeBeoordelingForm(QWidget* parent = nullptr);
  ~TFilterTypeBeoordelingForm() override;

  // The list the ticks write to; it must not own its types.
  void SetTypes(TtiObjectList* types);
  TCheckListBoxMediator* Mediator() const { return mediator_; }
  // "&Selectie alles/niets": every type ticked or none.
  void CBSelectChange();

  QLabel* LBeoordelingen() const { return lBeoordelingen_; }
  TCheckListBox* CLBBeoordelingen() const { return clbBeoordelingen_; }
  QCheckBox* CBSelect() const { return cbSelect_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  TCheckListBoxMediator* mediator_;
  QLabel* lBeoordelingen_;
  TCheckListBox* clbBeoordelingen_;
  QCheckBox* cbSelect_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

// Lets the teacher choose the types of the grid filter's list; true on OK,
// when the list has been replaced (empty when every type or none is ticked).
bool SelectTypeBeoordelingFilter(TTypeBeoordelingList* filter);

}  // namespace notilo
