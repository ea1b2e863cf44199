#pragma once
// Item models over object lists and the list views that use them. A model
// reads values by published property name (GetAsText), rebuilds when its list
// changes and repaints one row when one object changes.
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QListView>
#include <QTableView>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "opf/tiobject.h"
#include "ui/binding/mediatorview.h"
#include "ui/binding/observerbridge.h"

namespace notilo {

struct TListColumn {
  TListColumn() = default;
  TListColumn(std::string propertyName, std::string title = "", int width = 0,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
      : PropertyName(std::move(propertyName)), Title(std::move(title)), Width(width), Alignment(alignment) {}
  std::string PropertyName;
  std::string Title;  // empty: the property name
  int Width = 0;      // pixels; 0 leaves the view's width
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class TObjectListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Extra roles for a cell (colours, icons...); an invalid QVariant for none.
  using TDataHook = std::function<QVariant(const TtiObject& object, int column, int role)>;

  explicit TObjectListModel(QObject* parent = nullptr);
  ~TObjectListModel() override;

  TtiObjectList* Subject() const { return subject_; }
  void SetSubject(TtiObjectList* list);
  const std::vector<TListColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TListColumn> columns);
  // Leaves out objects in the state posDelete or posDeleted.
  bool HideDeleted() const { return hideDeleted_; }
  void SetHideDeleted(bool value);
  void SetDataHook(TDataHook hook) { dataHook_ = std::move(hook); }

  TtiObject* ObjectAt(int row) const;
  // -1 when the object is not shown.
  int RowOf(const TtiObject* object) const;
  // Reads the list again.
  void Rebuild();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  void readRows();
  void onItemChanged(TtiObject* item);
  void onItemFreed(TtiObject* item);
  void onContainerFreed(TtiObject* container);
  bool shown(const TtiObject* object) const;

  TObserverBridge bridge_;
  TtiObjectList* subject_ = nullptr;
  std::vector<TListColumn> columns_;
  bool hideDeleted_ = false;
  TDataHook dataHook_;
  std::vector<TtiObject*> rows_;
  std::unordered_map<const TtiObject*, int> rowIndex_;
};

// The common part of the list views: the subject is an object list (or, with
// a FieldName, the subject's object-list property), shown through a
// TObjectListModel set on the view.
class TtiListMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiListMediatorView(QObject* parent = nullptr);
  ~TtiListMediatorView() override;
  static const QMetaObject* ComponentClass() { return &QAbstractItemView::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QAbstractItemView* ItemView() const { return qobject_cast<QAbstractItemView*>(View()); }

  TObjectListModel* Model() const { return model_; }
  void SetColumns(std::vector<TListColumn> columns);
  void AddColumn(const std::string& propertyName, const std::string& title = "", int width = 0,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  const std::vector<TListColumn>& Columns() const { return columns_; }
  void SetHideDeleted(bool value);

  // The list shown (the subject, or its FieldName list).
  TtiObjectList* List() const;
  TtiObject* SelectedObject() const;
  void SetSelectedObject(TtiObject* object);

  void SetupGUIandObject() override;
  void GUIToObject() override {}
  void ObjectToGUI() override;
  void UpdateGuiValidStatus(const TtiObjectErrors&) override {}

signals:
  void selectedObjectChanged(notilo::TtiObject* object);

protected:
  virtual void ApplyColumnWidths();
  void Deactivated() override;

private:
  TObjectListModel* model_;
  std::vector<TListColumn> columns_;
};

// A QTreeView or QTableView with columns.
class TtiListViewMediatorView : public TtiListMediatorView {
  Q_OBJECT
public:
  explicit TtiListViewMediatorView(QObject* parent = nullptr) : TtiListMediatorView(parent) {}
};

// A QTableView as a grid: whole-row single selection, column widths, objects
// marked for deletion left out.
class TtiStringGridMediatorView : public TtiListMediatorView {
  Q_OBJECT
public:
  explicit TtiStringGridMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QTableView::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QTableView* Grid() const { return qobject_cast<QTableView*>(View()); }
  void SetupGUIandObject() override;
};

// A QListView showing one property (DisplayFieldName, "Caption" by default).
class TtiListBoxMediatorView : public TtiListMediatorView {
  Q_OBJECT
public:
  explicit TtiListBoxMediatorView(QObject* parent = nullptr) : TtiListMediatorView(parent) {}
  static const QMetaObject* ComponentClass() { return &QListView::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QListView* ListBox() const { return qobject_cast<QListView*>(View()); }
  void SetupGUIandObject() override;
};

}  // namespace notilo
