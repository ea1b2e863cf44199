#pragma once
// The picker of the calculated-total dialog: a list of test columns from which
// the teacher selects the ones to add to the formula. Clicking a column title
// sorts by that column; clicking it again reverses the order.
#include <QDialog>
#include <QSortFilterProxyModel>

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTreeView;

namespace notilo {

class TBaseToetsList;
class TBaseObjectList;
class TObjectListModel;

// The picker's order: by date for the first column, by text ignoring ASCII
// letter case for the others.
class TBeoordelingSortModel : public QSortFilterProxyModel {
  Q_OBJECT
public:
  explicit TBeoordelingSortModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}

protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

class TSelectBeoordelingenform : public QDialog {
  Q_OBJECT
public:
  explicit TSelectBeoordelingenform(QWidget* parent = nullptr);
  ~TSelectBeoordelingenform() override;

  TBaseToetsList* Toetsen() const { return toetsen_; }
  // A different list is stored and shown, one row per test in list order
  // (then sorted by the sort column).
  void SetToetsen(TBaseToetsList* toetsen);

  int SortColumn() const { return sortColumn_; }
  bool Descending() const { return descending_; }
  // A click on a column title.
  void ColumnClick(int column);
  // The "Korte" texts of the selected rows, in the order shown.
  std::vector<std::string> SelectedCodes() const;
  // A double click: OK with a row selected, Cancel otherwise.
  void DoubleClick();

  QTreeView* LVBeoordelingen() const { return lvBeoordelingen_; }
  TObjectListModel* Model() const { return model_; }
  TBeoordelingSortModel* SortModel() const { return sortModel_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void applySort();

  TBaseToetsList* toetsen_ = nullptr;
  std::unique_ptr<TBaseObjectList> displayToetsen_;
  int sortColumn_ = 0;
  bool descending_ = false;
  QTreeView* lvBeoordelingen_;
  TObjectListModel* model_;
  TBeoordelingSortModel* sortModel_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

}  // namespace notilo
