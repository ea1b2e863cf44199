/*
 * Shows a TtiObjectList in a Qt item view. TObjectListModel turns the list's items into rows and
 * the configured columns into property texts. TtiListMediatorView attaches that model to the view,
 * reports the current object and sizes columns. The model keeps rows_ (shown items in list order)
 * and rowIndex_ (item to row) in step, and observer signals from bridge_ rebuild the model,
 * repaint one row or remove a freed item. The view fills the model in ObjectToGUI and empties it
 * in Deactivated.
 */
#include "ui/binding/listmediators.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

#include "ui/common/commands.h"

namespace notilo {

// ---------------------------------------------------------------- TObjectListModel

TObjectListModel::TObjectListModel(QObject* parent) : QAbstractTableModel(parent) {
  // Any change to the list itself resets the whole model.
  connect(&bridge_, &TObserverBridge::containerChanged, this, [this](TtiObject*) { Rebuild(); });
  connect(&bridge_, &TObserverBridge::itemChanged, this, [this](TtiObject* item) { onItemChanged(item); });
  connect(&bridge_, &TObserverBridge::itemFreed, this, [this](TtiObject* item) { onItemFreed(item); });
  connect(&bridge_, &TObserverBridge::containerFreed, this, [this](TtiObject* list) { onContainerFreed(list); });
}

TObjectListModel::~TObjectListModel() { bridge_.DetachAll(); }

void TObjectListModel::SetSubject(TtiObjectList* list) {
  // The same list again keeps rows and selection; Rebuild rereads it.
  if (list == subject_) return;
  beginResetModel();
  subject_ = list;
  readRows();
  endResetModel();
}

void TObjectListModel::SetColumns(std::vector<TListColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

void TObjectListModel::SetHideDeleted(bool value) {
  if (value == hideDeleted_) return;
  beginResetModel();
  hideDeleted_ = value;
  readRows();
  endResetModel();
}

TtiObject* TObjectListModel::ObjectAt(int row) const {
  // Out of range gives null, as does the slot of an item being freed.
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

int TObjectListModel::RowOf(const TtiObject* object) const {
  auto it = rowIndex_.find(object);
  return it == rowIndex_.end() ? -1 : it->second;
}

void TObjectListModel::Rebuild() {
  beginResetModel();
  readRows();
  endResetModel();
}

bool TObjectListModel::shown(const TtiObject* object) const {
  // With hideDeleted_ off every item is shown; with it on, items in posDelete or posDeleted are
  // left out.
  return !hideDeleted_ || (object->ObjectState() != posDelete && object->ObjectState() != posDeleted);
}

void TObjectListModel::readRows() {
  rows_.clear();
  rowIndex_.clear();
  if (subject_ == nullptr) {
    bridge_.DetachAll();
    return;
  }
  // The raw list brings deleted items too, and shown() decides which become rows.
  std::vector<TtiObject*> items = subject_->Raw();
  for (TtiObject* item : items) {
    if (!shown(item)) continue;
    rowIndex_.emplace(item, static_cast<int>(rows_.size()));
    rows_.push_back(item);
  }
  // Containers and items are observed anew on each read, following what the list holds now.
  bridge_.SetContainers({subject_});
  // Hidden items are observed too: a restored state shows them again.
  bridge_.SetItems(items);
}

void TObjectListModel::onItemChanged(TtiObject* item) {
  const int row = RowOf(item);
  // An item that became hidden or visible changes the row count, so the model is reset; for
  // example, an item marked posDelete while deleted items are hidden.
  if ((row >= 0) != shown(item)) {
    Rebuild();
    return;
  }
  // Hidden items and a model without columns have nothing to repaint.
  if (row < 0 || columns_.empty()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TObjectListModel::onItemFreed(TtiObject* item) {
  const int row = RowOf(item);
  if (row < 0) return;
  // Whoever looks at the row while it goes sees nothing of the freed object.
  rows_[static_cast<size_t>(row)] = nullptr;
  rowIndex_.erase(item);
  // The removal is announced after the slot is nulled and its index entry is gone, so data()
  // answers empty for that row while views react.
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  // Later rows shift up; example: for A, B, C with B freed, A stays at 0 and C moves from 2 to 1.
  for (size_t i = static_cast<size_t>(row); i < rows_.size(); ++i) rowIndex_[rows_[i]] = static_cast<int>(i);
  endRemoveRows();
}

void TObjectListModel::onContainerFreed(TtiObject* container) {
  // The freeing of any other container is ignored.
  if (container != subject_) return;
  beginResetModel();
  subject_ = nullptr;
  rows_.clear();
  rowIndex_.clear();
  bridge_.DetachAll();
  endResetModel();
}

int TObjectListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TObjectListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TObjectListModel::data(const QModelIndex& index, int role) const {
  // Indexes of another model, or beyond the current rows or columns, get no data.
  if (!index.isValid() || index.model() != this || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  const TtiObject* object = rows_[static_cast<size_t>(index.row())];
  if (object == nullptr) return {};
  const TListColumn& column = columns_[static_cast<size_t>(index.column())];
  // The hook may answer any role for any cell; an invalid QVariant falls through to the default
  // text and alignment.
  if (dataHook_) {
    QVariant v = dataHook_(*object, index.column(), role);
    if (v.isValid()) return v;
  }
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(DisplayText(*object, column.PropertyName));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(column.Alignment);
    default:
      return {};
  }
}

QVariant TObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) return {};
  const TListColumn& column = columns_[static_cast<size_t>(section)];
  // A column without a title is captioned with its property name.
  if (role == Qt::DisplayRole)
    return QString::fromStdString(column.Title.empty() ? column.PropertyName : column.Title);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.Alignment);
  return {};
}

// ---------------------------------------------------------------- list views

TtiListMediatorView::TtiListMediatorView(QObject* parent)
    : TMediatorView(parent), model_(new TObjectListModel(this)) {}

TtiListMediatorView::~TtiListMediatorView() {
  // Only a view still showing this model is detached; model_ is a child of this object and is
  // destroyed with it.
  if (QAbstractItemView* view = ItemView(); view != nullptr && view->model() == model_) view->setModel(nullptr);
}

void TtiListMediatorView::SetColumns(std::vector<TListColumn> columns) {
  columns_ = std::move(columns);
  // The mediator keeps its own copy of the columns for ApplyColumnWidths.
  model_->SetColumns(columns_);
  ApplyColumnWidths();
}

void TtiListMediatorView::AddColumn(const std::string& propertyName, const std::string& title, int width,
                                    Qt::Alignment alignment) {
  // Appending resets the whole model with one more column.
  std::vector<TListColumn> columns = columns_;
  columns.push_back({propertyName, title, width, alignment});
  SetColumns(std::move(columns));
}

void TtiListMediatorView::SetHideDeleted(bool value) { model_->SetHideDeleted(value); }

TtiObjectList* TtiListMediatorView::List() const {
  if (Subject() == nullptr) return nullptr;
  // Without a field name the subject is itself the list; with one, the named property must hold an
  // object that is a TtiObjectList, or there is no list.
  if (FieldName().empty()) return dynamic_cast<TtiObjectList*>(Subject());
  const TtiProperty* prop = SubjectProperty();
  return prop != nullptr && prop->IsObjectKind() ? dynamic_cast<TtiObjectList*>(prop->GetObject(*Subject())) : nullptr;
}

TtiObject* TtiListMediatorView::SelectedObject() const {
  QAbstractItemView* view = ItemView();
  // When the view shows another model, its current row says nothing about this one.
  if (view == nullptr || view->model() != model_) return nullptr;
  const QModelIndex current = view->currentIndex();
  return current.isValid() ? model_->ObjectAt(current.row()) : nullptr;
}

void TtiListMediatorView::SetSelectedObject(TtiObject* object) {
  QAbstractItemView* view = ItemView();
  if (view == nullptr || view->model() != model_) return;
  const int row = model_->RowOf(object);
  // An object that is not shown clears the current index.
  view->setCurrentIndex(row >= 0 ? model_->index(row, 0) : QModelIndex());
}

void TtiListMediatorView::SetupGUIandObject() {
  TMediatorView::SetupGUIandObject();
  QAbstractItemView* view = ItemView();
  if (view == nullptr) return;
  if (auto* tree = qobject_cast<QTreeView*>(view)) tree->setRootIsDecorated(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The model is set only when it is not already set, which keeps an existing selection model.
  if (view->model() != model_) view->setModel(model_);
  // Connects to the selection model the view has after setModel, so current-row changes of model_
  // are reported.
  connections_.push_back(connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                 [this, view](const QModelIndex& current) {
                                   // A choice in a list is a command of its window.
                                   const TCommandScope command(view->window());
                                   emit selectedObjectChanged(current.isValid() ? model_->ObjectAt(current.row())
                                                                                : nullptr);
                                 }));
  ApplyColumnWidths();
}

void TtiListMediatorView::ObjectToGUI() {
  model_->SetSubject(List());
  ApplyColumnWidths();
}

namespace {

// What the caption and the texts of a column need, from the model alone: the
// view's own measuring would lay it out (and stretch its last column) early.
int ContentWidth(const QAbstractItemView& view, int column) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return 0;
  const QFontMetrics metrics = view.fontMetrics();
  // The room a view leaves around a text: its margins on both sides and a little air.
  const int margin = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 8;
  int width = metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + margin + 8;
  // At most the first 500 rows are measured, so a long list costs a bounded time.
  const int rows = std::min(model->rowCount(), 500);
  for (int row = 0; row < rows; ++row)
    width = std::max(width, metrics.horizontalAdvance(model->index(row, column).data().toString()) + margin);
  // A decorated tree indents its first column, which the texts must clear.
  if (const auto* tree = qobject_cast<const QTreeView*>(&view); tree != nullptr && column == 0 && tree->rootIsDecorated())
    width += tree->indentation();
  return width;
}

}  // namespace

void TtiListMediatorView::ApplyColumnWidths() {
  QAbstractItemView* view = ItemView();
  if (view == nullptr) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A width of 0 or less leaves the column as the view lays it out.
    if (columns_[i].Width <= 0) continue;
    // A column the view itself stretches over the list keeps that width.
    if (auto* tree = qobject_cast<QTreeView*>(view); tree != nullptr && !tree->header()->stretchLastSection() &&
                                                      tree->header()->sectionResizeMode(static_cast<int>(i)) ==
                                                          QHeaderView::Stretch)
      continue;
    // The designed width, but never so narrow that the caption or a text is cut.
    const int width = std::max(columns_[i].Width, ContentWidth(*view, static_cast<int>(i)));
    // Example: a designed width of 80 and a content width of 120 give 120; views that are neither
    // trees nor tables are left alone.
    if (auto* tree = qobject_cast<QTreeView*>(view))
      tree->setColumnWidth(static_cast<int>(i), width);
    else if (auto* table = qobject_cast<QTableView*>(view))
      table->setColumnWidth(static_cast<int>(i), width);
  }
}

// Emptying the model also stops observing the old list.
void TtiListMediatorView::Deactivated() { model_->SetSubject(nullptr); }

TtiStringGridMediatorView::TtiStringGridMediatorView(QObject* parent) : TtiListMediatorView(parent) {
  // Grids leave deleted items out unless told otherwise.
  SetHideDeleted(true);
}

void TtiStringGridMediatorView::SetupGUIandObject() {
  TtiListMediatorView::SetupGUIandObject();
  // Sets whole-row single selection and no row numbers, after the base setup has set the model.
  if (QTableView* grid = Grid()) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
  }
}

void TtiListBoxMediatorView::SetupGUIandObject() {
  // Makes one column from the display field with width 0, set before the base setup so the view
  // gets a model that already has its column; width 0 keeps ApplyColumnWidths off it.
  SetColumns({TListColumn{DisplayFieldName(), "", 0, Qt::AlignLeft | Qt::AlignVCenter}});
  TtiListMediatorView::SetupGUIandObject();
}

}  // namespace notilo
