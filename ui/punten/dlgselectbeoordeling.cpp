/*
 * Shows a list of tests in a sortable, multi-select view so that the teacher can pick some. Each
 * test is wrapped in a display object and shown through an object list model behind
 * TBeoordelingSortModel. That proxy compares the date column by date value and the other columns
 * by text, case-insensitively for ASCII letters. A header click sorts by that column, and a second
 * click on the same column reverses the order. A double click in the viewport accepts when rows
 * are selected, and SelectedCodes returns the codes of those rows in the displayed order.
 */
#include "ui/punten/dlgselectbeoordeling.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "base/datetime.h"
#include "core/mdldisplay.h"
#include "ui/binding/listmediators.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"

namespace notilo {

namespace {

// A date as the list shows it (day, month, year) back to a date; 0 when empty or no date.
TDateTime DatumFromText(const QString& text) {
  // The text is split on runs of non-digits and must give exactly three numbers, read as day,
  // month and year. Anything else, or an invalid date, gives 0, which sorts first when ascending.
  const QStringList parts = text.split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts);
  if (parts.size() != 3) return 0;
  TDateTime date = 0;
  return TryEncodeDate(parts[2].toInt(), parts[1].toInt(), parts[0].toInt(), date) ? date : 0;
}

// Only the letters A to Z are lowered. The bytes of accented letters stay as they are and compare
// by byte value.
std::string LowerAscii(const QString& text) {
  std::string s = text.toStdString();
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool TBeoordelingSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QString a = left.data().toString();
  const QString b = right.data().toString();
  // Column 0 holds dates; equal or unreadable dates compare as equal.
  if (left.column() == 0) return DatumFromText(a) < DatumFromText(b);
  return LowerAscii(a) < LowerAscii(b);
}

TSelectBeoordelingenform::TSelectBeoordelingenform(QWidget* parent)
    : QDialog(parent), model_(new TObjectListModel(this)), sortModel_(new TBeoordelingSortModel(this)) {
  setObjectName("SelectBeoordelingenform");
  setWindowTitle("Selecteer beoordelingen");
  auto* layout = new QVBoxLayout(this);
  lvBeoordelingen_ = new QTreeView(this);
  lvBeoordelingen_->setObjectName("LVBeoordelingen");
  lvBeoordelingen_->setRootIsDecorated(false);
  lvBeoordelingen_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvBeoordelingen_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvBeoordelingen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvBeoordelingen_->setAllColumnsShowFocus(true);
  layout->addWidget(lvBeoordelingen_, 1);

  model_->SetColumns({{"Datum", "Datum", ScaleX(90)},
                      {"Code", "Korte", ScaleX(60)},
                      {"Omschrijving", "Lange omschrijving", ScaleX(250)},
                      {"Beoordeling", "Type beoordeling", ScaleX(120)}});
  sortModel_->setSourceModel(model_);
  lvBeoordelingen_->setModel(sortModel_);
  for (int i = 0; i < static_cast<int>(model_->Columns().size()); ++i)
    lvBeoordelingen_->setColumnWidth(i, model_->Columns()[static_cast<size_t>(i)].Width);
  // Every column in sight: the picker is as wide as they are.
  lvBeoordelingen_->setMinimumWidth(ColumnsWidth(*lvBeoordelingen_));
  lvBeoordelingen_->header()->setSectionsClickable(true);
  lvBeoordelingen_->header()->setSortIndicatorShown(true);
  connect(lvBeoordelingen_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Guard([&] { ColumnClick(column); }); });
  // Double clicks are caught on the viewport, which is where they arrive.
  lvBeoordelingen_->viewport()->installEventFilter(this);

  const TDialogButtons buttons = AddDialogButtons(this, layout, [this] { accept(); });
  bOK_ = buttons.OK;
  bCancel_ = buttons.Cancel;
  SetupForm(this);
}

TSelectBeoordelingenform::~TSelectBeoordelingenform() {
  lvBeoordelingen_->viewport()->removeEventFilter(this);
  // The model lets go of the display objects before they are freed.
  model_->SetSubject(nullptr);
}

void TSelectBeoordelingenform::SetToetsen(TBaseToetsList* toetsen) {
  // Passing the same list does nothing. The model is detached before the old display list is
  // replaced, so it never refers to freed wrappers, and the current sort is applied again
  // afterwards.
  if (toetsen == toetsen_) return;
  toetsen_ = toetsen;
  model_->SetSubject(nullptr);
  displayToetsen_ = std::make_unique<TBaseObjectList>(nullptr, true);
  if (toetsen_ != nullptr)
    for (int i = 0; i < toetsen_->Count(); ++i)
      displayToetsen_->Add(std::make_unique<TDisplayToets>(toetsen_->GetItems(i)));
  model_->SetSubject(displayToetsen_.get());
  applySort();
}

void TSelectBeoordelingenform::ColumnClick(int column) {
  // Clicking the same column flips the direction; a new column starts ascending.
  if (column == sortColumn_) {
    descending_ = !descending_;
  } else {
    sortColumn_ = column;
    descending_ = false;
  }
  applySort();
}

void TSelectBeoordelingenform::applySort() {
  const Qt::SortOrder order = descending_ ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortModel_->sort(sortColumn_, order);
  lvBeoordelingen_->header()->setSortIndicator(sortColumn_, order);
}

std::vector<std::string> TSelectBeoordelingenform::SelectedCodes() const {
  // Column 1 holds the code. The rows are ordered by their position in the sorted view, not by the
  // order in which they were selected.
  QModelIndexList rows = lvBeoordelingen_->selectionModel()->selectedRows(1);
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> codes;
  for (const QModelIndex& index : rows) codes.push_back(index.data().toString().toStdString());
  return codes;
}

// A double click with nothing selected closes the dialog as a cancel.
void TSelectBeoordelingenform::DoubleClick() {
  if (lvBeoordelingen_->selectionModel()->hasSelection())
    accept();
  else
    reject();
}

bool TSelectBeoordelingenform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvBeoordelingen_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    Guard([this] { DoubleClick(); });
    // Returning true keeps the view from handling the double click as well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace notilo
