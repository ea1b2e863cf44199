/*
 * Presents object lists as a one-column Qt tree. root_ owns the top nodes through unique_ptr, and
 * each Node records its object, parent and row. An index's internal pointer is its Node. nodes_
 * maps an object to every node showing it, since one object may sit in several child lists. build
 * walks the roots and then their child lists, collecting each list and object for bridge_. bridge_
 * turns list changes into a full reset, object changes into dataChanged, freed objects into row
 * removal, and a freed root list into an empty tree. The tree-view mediator installs this model
 * and reports the current node as selectedObjectChanged.
 */
#include "ui/binding/treemediator.h"

#include <QItemSelectionModel>

#include "ui/common/commands.h"
#include "ui/common/guard.h"

namespace notilo {

namespace {
// Deeper nesting than this is a cycle in the child lists.
constexpr int MaxDepth = 64;
}  // namespace

TObjectTreeModel::TObjectTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  connect(&bridge_, &TObserverBridge::containerChanged, this, [this](TtiObject*) { Rebuild(); });
  connect(&bridge_, &TObserverBridge::itemChanged, this, [this](TtiObject* item) { onItemChanged(item); });
  connect(&bridge_, &TObserverBridge::itemFreed, this, [this](TtiObject* item) { onItemFreed(item); });
  connect(&bridge_, &TObserverBridge::containerFreed, this, [this](TtiObject* list) { onContainerFreed(list); });
}

TObjectTreeModel::~TObjectTreeModel() { bridge_.DetachAll(); }

// Passing the list already shown does nothing, so repeated ObjectToGUI calls keep the tree's
// current item and expansion.
void TObjectTreeModel::SetSubject(TtiObjectList* roots) {
  if (roots == subject_) return;
  beginResetModel();
  subject_ = roots;
  build();
  endResetModel();
}

// Each setter rebuilds at once, so set these before the subject to avoid repeated resets.
void TObjectTreeModel::SetChildLists(TChildListsFn fn) {
  childLists_ = std::move(fn);
  Rebuild();
}

void TObjectTreeModel::SetDisplayFieldName(const std::string& name) {
  displayFieldName_ = name;
  Rebuild();
}

void TObjectTreeModel::SetTextFn(TTextFn fn) {
  textFn_ = std::move(fn);
  Rebuild();
}

void TObjectTreeModel::SetCheckFieldName(const std::string& name) {
  checkFieldName_ = name;
  Rebuild();
}

void TObjectTreeModel::Rebuild() {
  beginResetModel();
  build();
  endResetModel();
}

// The model check rejects indexes from other models, whose internal pointers are not Nodes. A node
// forgotten during removal gives nullptr.
TtiObject* TObjectTreeModel::ObjectOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<const Node*>(index.internalPointer())->Object;
}

// Looks up nodes_, so an object shown in several places yields one of its nodes.
QModelIndex TObjectTreeModel::IndexOf(const TtiObject* object) const {
  auto it = nodes_.find(object);
  return it == nodes_.end() ? QModelIndex() : indexOfNode(it->second);
}

// Clearing root_ destroys every old Node, so callers wrap this in beginResetModel and
// endResetModel. The root list is the first container, and each top node's Row is its position in
// root_.Children.
void TObjectTreeModel::build() {
  root_.Children.clear();
  nodes_.clear();
  std::vector<TtiObject*> containers;
  std::vector<TtiObject*> items;
  if (subject_ != nullptr) {
    containers.push_back(subject_);
    for (TtiObject* object : subject_->Raw()) {
      auto node = std::make_unique<Node>();
      node->Object = object;
      node->Parent = &root_;
      node->Row = static_cast<int>(root_.Children.size());
      nodes_.emplace(object, node.get());
      items.push_back(object);
      root_.Children.push_back(std::move(node));
      buildChildren(*root_.Children.back(), containers, items, 1);
    }
  }
  bridge_.SetContainers(containers);
  bridge_.SetItems(items);
}

// depth counts the levels below the top. An object that lists itself as a child gives a chain of
// 65 nodes, and then the depth check stops it.
void TObjectTreeModel::buildChildren(Node& node, std::vector<TtiObject*>& containers, std::vector<TtiObject*>& items,
                                     int depth) {
  if (depth > MaxDepth) return;
  std::vector<TtiObjectList*> lists;
  if (childLists_) {
    lists = childLists_(*node.Object);
  } else {
    // With no callback, every ObjectList-kind property is taken. A value that is not an object
    // list becomes null and is skipped below.
    for (const TtiProperty& p : node.Object->Properties().Items())
      if (p.Kind == TtiTypeKind::ObjectList) lists.push_back(dynamic_cast<TtiObjectList*>(p.GetObject(*node.Object)));
  }
  for (TtiObjectList* list : lists) {
    if (list == nullptr) continue;
    // Every nested list is watched, so a change to any of them triggers a full Rebuild.
    containers.push_back(list);
    for (TtiObject* object : list->Raw()) {
      auto child = std::make_unique<Node>();
      child->Object = object;
      child->Parent = &node;
      child->Row = static_cast<int>(node.Children.size());
      nodes_.emplace(object, child.get());
      items.push_back(object);
      node.Children.push_back(std::move(child));
      buildChildren(*node.Children.back(), containers, items, depth + 1);
    }
  }
}

// root_ has no index of its own, so it maps to the invalid index that Qt uses as the parent of
// top-level rows.
QModelIndex TObjectTreeModel::indexOfNode(const Node* node) const {
  if (node == nullptr || node == &root_) return {};
  return createIndex(node->Row, 0, const_cast<Node*>(node));
}

// All nodes of the object repaint, not just the first.
void TObjectTreeModel::onItemChanged(TtiObject* item) {
  auto range = nodes_.equal_range(item);
  for (auto it = range.first; it != range.second; ++it) {
    const QModelIndex index = indexOfNode(it->second);
    emit dataChanged(index, index);
  }
}

void TObjectTreeModel::onItemFreed(TtiObject* item) {
  // The lookup runs again after each removal, because removeNode erases the entry and invalidates
  // the iterator. The loop ends once the object has no nodes left.
  for (auto it = nodes_.find(item); it != nodes_.end(); it = nodes_.find(item)) removeNode(it->second);
}

void TObjectTreeModel::onContainerFreed(TtiObject* container) {
  // A child list goes with its holder, whose items were reported one by one.
  if (container != subject_) return;
  beginResetModel();
  subject_ = nullptr;
  root_.Children.clear();
  nodes_.clear();
  bridge_.DetachAll();
  endResetModel();
}

// The rows after the removed one are renumbered. For example, removing row 1 of rows 0 to 3 makes
// the old rows 2 and 3 into rows 1 and 2, which index() and indexOfNode need to stay correct.
void TObjectTreeModel::removeNode(Node* node) {
  Node* parent = node->Parent;
  const int row = node->Row;
  // Whoever looks at the row while it goes sees nothing of the freed object.
  forgetSubtree(node);
  beginRemoveRows(indexOfNode(parent), row, row);
  parent->Children.erase(parent->Children.begin() + row);
  for (size_t i = static_cast<size_t>(row); i < parent->Children.size(); ++i)
    parent->Children[i]->Row = static_cast<int>(i);
  endRemoveRows();
}

// Works children first and erases only the entry pointing at this node, so the same object's other
// nodes stay mapped.
void TObjectTreeModel::forgetSubtree(Node* node) {
  for (const auto& child : node->Children) forgetSubtree(child.get());
  auto range = nodes_.equal_range(node->Object);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == node) {
      nodes_.erase(it);
      break;
    }
  }
  node->Object = nullptr;
}

QModelIndex TObjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // An invalid parent means the top level. Otherwise its internal pointer is the parent Node.
  const Node* node = parent.isValid() ? static_cast<const Node*>(parent.internalPointer()) : &root_;
  if (row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(row, 0, node->Children[static_cast<size_t>(row)].get());
}

QModelIndex TObjectTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  // Top-level nodes have root_ as parent, which indexOfNode turns into an invalid index.
  return indexOfNode(static_cast<const Node*>(child.internalPointer())->Parent);
}

int TObjectTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children.
  if (parent.column() > 0) return 0;
  const Node* node = parent.isValid() ? static_cast<const Node*>(parent.internalPointer()) : &root_;
  return static_cast<int>(node->Children.size());
}

int TObjectTreeModel::columnCount(const QModelIndex&) const { return 1; }

// The data hook answers first, then the display text, where textFn_ wins over the display field,
// then the check state. Any other role, or a node whose object is gone, gives an invalid QVariant.
QVariant TObjectTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const TtiObject* node = static_cast<const Node*>(index.internalPointer())->Object;
  if (node == nullptr) return {};
  const TtiObject& object = *node;
  if (dataHook_) {
    QVariant v = dataHook_(object, role);
    if (v.isValid()) return v;
  }
  if (role == Qt::DisplayRole)
    return QString::fromStdString(textFn_ ? textFn_(object) : DisplayText(object, displayFieldName_));
  if (role == Qt::CheckStateRole && !checkFieldName_.empty()) {
    const TtiProperty* p = object.Properties().Find(checkFieldName_);
    if (p != nullptr) return p->GetBool(object) ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

// Only the check role is writable. The result is true only when Set was reached inside Guard.
// PartiallyChecked is written as false.
bool TObjectTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || checkFieldName_.empty() || !index.isValid() || index.model() != this) return false;
  TtiObject* object = static_cast<Node*>(index.internalPointer())->Object;
  if (object == nullptr) return false;
  bool done = false;
  Guard([&] {
    const TtiProperty* p = object->Properties().Find(checkFieldName_);
    if (p == nullptr || p->ReadOnly()) return;
    const bool checked = value.toInt() == Qt::Checked;
    p->Set(*object, TtiPropValue(std::in_place_type<bool>, checked));
    done = true;
  });
  return done;
}

// Items are never editable. They are user-checkable only while a check field is set.
Qt::ItemFlags TObjectTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!checkFieldName_.empty()) f |= Qt::ItemIsUserCheckable;
  return f;
}

// ---------------------------------------------------------------- tree view

TtiTreeViewMediatorView::TtiTreeViewMediatorView(QObject* parent)
    : TMediatorView(parent), model_(new TObjectTreeModel(this)) {}

// model_ is a child of this mediator and goes with it, so the tree is unhooked from it if it still
// uses it.
TtiTreeViewMediatorView::~TtiTreeViewMediatorView() {
  if (QTreeView* tree = TreeView(); tree != nullptr && tree->model() == model_) tree->setModel(nullptr);
}

// With another model in the tree there is no selection to report.
TtiObject* TtiTreeViewMediatorView::SelectedObject() const {
  QTreeView* tree = TreeView();
  if (tree == nullptr || tree->model() != model_) return nullptr;
  return model_->ObjectOf(tree->currentIndex());
}

void TtiTreeViewMediatorView::SetSelectedObject(TtiObject* object) {
  QTreeView* tree = TreeView();
  if (tree == nullptr || tree->model() != model_) return;
  tree->setCurrentIndex(model_->IndexOf(object));
}

// The currentChanged connection is made after setModel because setModel gives the tree a new
// selection model. expandAll is rerun on every reset, since a reset collapses the tree.
void TtiTreeViewMediatorView::SetupGUIandObject() {
  TMediatorView::SetupGUIandObject();
  QTreeView* tree = TreeView();
  if (tree == nullptr) return;
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setHeaderHidden(true);
  if (tree->model() != model_) tree->setModel(model_);
  connections_.push_back(connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                 [this, tree](const QModelIndex& current) {
                                   // A choice in a tree is a command of its window.
                                   const TCommandScope command(tree->window());
                                   emit selectedObjectChanged(model_->ObjectOf(current));
                                 }));
  connections_.push_back(connect(model_, &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll));
}

// A subject that is not an object list becomes null, which shows an empty tree. The tree is
// expanded here too, because SetSubject skips the reset when the list has not changed.
void TtiTreeViewMediatorView::ObjectToGUI() {
  model_->SetSubject(dynamic_cast<TtiObjectList*>(Subject()));
  if (QTreeView* tree = TreeView()) tree->expandAll();
}

// Clearing the subject resets the model and stops bridge_ from watching the old lists.
void TtiTreeViewMediatorView::Deactivated() { model_->SetSubject(nullptr); }

}  // namespace notilo
