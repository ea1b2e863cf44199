#pragma once
// A tree model over object lists: the root list's objects are the top nodes,
// each node's children come from its child lists (a callback, by default every
// object-list property of the node). Nodes may show a check mark bound to a
// Boolean property. Any change of a list rebuilds the tree; a change of one
// object repaints its node.
#include <QAbstractItemModel>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "opf/tiobject.h"
#include "ui/binding/mediatorview.h"
#include "ui/binding/observerbridge.h"

namespace notilo {

class TObjectTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  using TChildListsFn = std::function<std::vector<TtiObjectList*>(TtiObject& node)>;
  using TTextFn = std::function<std::string(const TtiObject& node)>;
  // Extra roles of a node (decoration, tooltip, colours); invalid for none.
  using TDataHook = std::function<QVariant(const TtiObject& node, int role)>;

  explicit TObjectTreeModel(QObject* parent = nullptr);
  ~TObjectTreeModel() override;

  TtiObjectList* Subject() const { return subject_; }
  void SetSubject(TtiObjectList* roots);
  void SetChildLists(TChildListsFn fn);
  // The node text: the property named here ("Caption" by default) unless a text function is set.
  void SetDisplayFieldName(const std::string& name);
  void SetTextFn(TTextFn fn);
  // A Boolean property shown as a check mark the user can toggle; empty: none.
  void SetCheckFieldName(const std::string& name);
  const std::string& CheckFieldName() const { return checkFieldName_; }
  void SetDataHook(TDataHook hook) { dataHook_ = std::move(hook); }

  TtiObject* ObjectOf(const QModelIndex& index) const;
  // The first node showing the object; invalid when none does.
  QModelIndex IndexOf(const TtiObject* object) const;
  // Reads the lists again.
  void Rebuild();

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  struct Node {
    TtiObject* Object = nullptr;
    Node* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<Node>> Children;
  };
  void build();
  void buildChildren(Node& node, std::vector<TtiObject*>& containers, std::vector<TtiObject*>& items, int depth);
  QModelIndex indexOfNode(const Node* node) const;
  void onItemChanged(TtiObject* item);
  void onItemFreed(TtiObject* item);
  void onContainerFreed(TtiObject* container);
  void removeNode(Node* node);
  void forgetSubtree(Node* node);

  TObserverBridge bridge_;
  TtiObjectList* subject_ = nullptr;
  TChildListsFn childLists_;
  TTextFn textFn_;
  std::string displayFieldName_ = "Caption";
  std::string checkFieldName_;
  TDataHook dataHook_;
  Node root_;
  std::unordered_multimap<const TtiObject*, Node*> nodes_;
};

// A QTreeView over an object list through TObjectTreeModel, expanded after each rebuild.
class TtiTreeViewMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiTreeViewMediatorView(QObject* parent = nullptr);
  ~TtiTreeViewMediatorView() override;
  static const QMetaObject* ComponentClass() { return &QTreeView::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QTreeView* TreeView() const { return qobject_cast<QTreeView*>(View()); }
  TObjectTreeModel* Model() const { return model_; }

  TtiObject* SelectedObject() const;
  void SetSelectedObject(TtiObject* object);

  void SetupGUIandObject() override;
  void GUIToObject() override {}
  void ObjectToGUI() override;
  void UpdateGuiValidStatus(const TtiObjectErrors&) override {}

signals:
  void selectedObjectChanged(notilo::TtiObject* object);

protected:
  void Deactivated() override;

private:
  TObjectTreeModel* model_;
};

}  // namespace notilo
