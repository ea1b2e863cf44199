#pragma once
// The trees and the grid of the synchronisation, report-period and upload
// dialogs: the proposed actions with their selection and outcome, the
// administration's sources with their pupils, the classes with their report
// subject parts, and the editable grid of the points to send.
#include <QIcon>
#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/binding/listmediators.h"
#include "ui/binding/treemediator.h"

namespace notilo {

class TBaseObjectList;
class TBronWithLeerlingenList;
class TDisplaySelectKlasVakken;
class TDisplayVakOnderdeelData;
class TSynchronizeAction;

// The image and the state image of a node, -1 for none.
inline constexpr int ImageIndexRole = Qt::UserRole + 1;
inline constexpr int StateIndexRole = Qt::UserRole + 2;

// Images of the synchronisation trees (ILSynchronize): 0 selected action,
// 1 deselected action, 2 executed without error, 3 executed with error,
// 4 pupil, 5 source.
enum TSynchroImage { siSelected, siDeselected, siExecuted, siFailed, siLeerling, siBron, siCount };
// Images of the upload tree (ILUpload): 0 class with a chosen part, 1 class
// without one, 2 chosen part, 3 part not chosen.
enum TUploadImage { uiKlasChosen, uiKlasOpen, uiDeelChosen, uiDeelOpen, uiCount };

QIcon SynchroImage(int index);
QIcon UploadImage(int index);

// The proposed actions of a synchronisation model, one node per action with
// the nested actions of group actions below it (the pupils of a removed
// source are not shown). A node is ticked when its action is selected.
class TUpdateActionMediator : public TtiTreeViewMediatorView {
  Q_OBJECT
public:
  TUpdateActionMediator(TtiObjectList* actions, QTreeView* view, QObject* parent = nullptr);
  ~TUpdateActionMediator() override;

  // None when no node is selected.
  TSynchronizeAction* SelectedAction() const;
  TSynchronizeAction* ActionOfNode(const QModelIndex& node) const;
  // From now on the nodes show whether their action ran well (the state images).
  void SetStateImages(bool value);
  bool StateImages() const { return stateImages_; }

  static int ImageIndex(const TSynchronizeAction& action);
  // -1 while the action has not run or is deselected.
  static int StateIndex(const TSynchronizeAction& action);
  // The description, with " Fout : " and the error of a selected action that failed.
  static std::string NodeText(const TSynchronizeAction& action);

private:
  QVariant NodeData(const TtiObject& node, int role) const;
  QIcon Decoration(int image, int state) const;

  bool stateImages_ = false;
  mutable std::unordered_map<int, QIcon> decorations_;
};

// The administration's sources, each with its pupils below it.
class TBronWithleerlingDataMediator : public TtiTreeViewMediatorView {
  Q_OBJECT
public:
  TBronWithleerlingDataMediator(TBronWithLeerlingenList* list, QTreeView* view, QObject* parent = nullptr);
  ~TBronWithleerlingDataMediator() override;

  void ObjectToGUI() override;

private:
  QVariant NodeData(const TtiObject& node, int role) const;

  std::unique_ptr<TBaseObjectList> bronnen_;
  std::vector<std::unique_ptr<TBaseObjectList>> leerlingen_;
  std::unordered_map<const TtiObject*, TtiObjectList*> leerlingenOf_;
};

// The classes of a group with the report subject parts offered for each; a
// single class shows its parts as the top nodes.
class TSelectKlasVakOnderdelenMediator : public TtiTreeViewMediatorView {
  Q_OBJECT
public:
  TSelectKlasVakOnderdelenMediator(TDisplaySelectKlasVakken* klassen, QTreeView* view, QObject* parent = nullptr);
  ~TSelectKlasVakOnderdelenMediator() override;

  // None when no part node is selected.
  TDisplayVakOnderdeelData* SelectedVakOnderdeel() const;
  void ObjectToGUI() override;

private:
  QVariant NodeData(const TtiObject& node, int role) const;

  std::unique_ptr<TBaseObjectList> enigeKlas_;
  std::vector<std::unique_ptr<TBaseObjectList>> delen_;
  std::unordered_map<const TtiObject*, TtiObjectList*> delenOf_;
};

// The grid's model: the list model with its last two columns (value and
// comment) editable through the rows' published properties.
class TUploadPuntenEditModel : public QIdentityProxyModel {
  Q_OBJECT
public:
  explicit TUploadPuntenEditModel(TObjectListModel* source, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  TObjectListModel* source_;
};

// Draws a small "..." button at the right of a cell; a click on it calls back
// with the cell's row.
class TEllipsisDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TEllipsisDelegate(std::function<void(int row)> clicked, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  static QRect ButtonRect(const QRect& cell);

private:
  std::function<void(int row)> clicked_;
};

// The upload grid: pupil, class and number read-only, value and comment
// editable, the comment with an ellipsis button.
class TMediatorUploadPunten : public TtiStringGridMediatorView {
  Q_OBJECT
public:
  explicit TMediatorUploadPunten(QObject* parent = nullptr);
  ~TMediatorUploadPunten() override;

  TUploadPuntenEditModel* EditModel() const { return editModel_; }
  // The row object of the grid's current row; none without one.
  TtiObject* CurrentRow() const;
  // Called with the row whose comment button was clicked.
  void SetOnEllipsis(std::function<void(int row)> handler) { onEllipsis_ = std::move(handler); }
  void SetupGUIandObject() override;

private:
  TUploadPuntenEditModel* editModel_;
  TEllipsisDelegate* ellipsis_;
  std::function<void(int row)> onEllipsis_;
};

}  // namespace notilo
