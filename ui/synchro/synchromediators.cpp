/*
 * Paints the 16-pixel icons of the synchronisation and upload trees and binds object lists to tree
 * and grid views. Each tree mediator gives its model three callbacks: the child lists of a node,
 * its text, and its image data. The sources and class mediators rebuild their own display lists in
 * ObjectToGUI, detaching the model first. The upload grid wraps the list model in an editable
 * proxy and draws a delegate on the comment column whose button clicks reach the handler set with
 * SetOnEllipsis.
 */
#include "ui/synchro/synchromediators.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOption>
#include <QTableView>

#include "core/mdldisplay_admin.h"
#include "server/mdlsynchro.h"
#include "ui/common/guard.h"

namespace notilo {

namespace {

// Every image is this square; a decoration with state images is twice as wide.
constexpr int kImageSize = 16;

// Transparent, so whatever is not painted shows the view's background; Decoration passes a double
// width.
QPixmap EmptyImage(int width = kImageSize) {
  QPixmap pixmap(width, kImageSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Coordinates lie in the 16-pixel square; used both for an executed action and for a class with a
// chosen part.
void DrawCheck(QPainter& p, const QColor& color) {
  p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(3.5, 8.5);
  path.lineTo(6.5, 11.5);
  path.lineTo(12.5, 4.5);
  p.drawPath(path);
}

void DrawCross(QPainter& p, const QColor& color) {
  p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

// The (1 - scale) * 8 term moves a shrunk figure down so its feet stay near the bottom. At scale
// 0.8 the head centre is at y 5.6 (5 at full size) with radius 2.4, and the body spans 9.3 to
// 14.1. dx moves the figure sideways, which lets the source image show two figures.
void DrawPerson(QPainter& p, const QColor& color, qreal dx, qreal scale) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(dx + 8 * scale, 5 * scale + (1 - scale) * 8), 3 * scale, 3 * scale);
  p.drawRoundedRect(QRectF(dx + 3 * scale, 9 * scale + (1 - scale) * 8 + 0.5, 10 * scale, 6 * scale), 2.5, 2.5);
}

// An index outside the enum falls to the default case and yields a blank transparent image.
QPixmap SynchroPixmap(int index) {
  QPixmap pixmap = EmptyImage();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case siSelected:
      p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 1.2));
      p.setBrush(QColor(0xc8, 0xe6, 0xc9));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2e, 0x7d, 0x32));
      p.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
      break;
    case siDeselected:
      p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1.2));
      p.setBrush(QColor(0xee, 0xee, 0xee));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setPen(QPen(QColor(0x75, 0x75, 0x75), 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 8), QPointF(11, 8));
      break;
    case siExecuted:
      DrawCheck(p, QColor(0x1b, 0x5e, 0x20));
      break;
    case siFailed:
      DrawCross(p, QColor(0xc6, 0x28, 0x28));
      break;
    case siLeerling:
      DrawPerson(p, QColor(0x15, 0x65, 0xc0), 0, 1.0);
      break;
    case siBron:
      DrawPerson(p, QColor(0x90, 0xa4, 0xae), -3, 0.8);
      DrawPerson(p, QColor(0x54, 0x6e, 0x7a), 3, 0.8);
      break;
    default:
      break;
  }
  return pixmap;
}

// Classes share a folder, marked with a check when a part is chosen or a red exclamation mark
// otherwise. Parts share a circle that is filled only when chosen.
QPixmap UploadPixmap(int index) {
  QPixmap pixmap = EmptyImage();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case uiKlasChosen:
    case uiKlasOpen: {
      p.setPen(QPen(QColor(0x8d, 0x6e, 0x63), 1));
      p.setBrush(QColor(0xff, 0xe0, 0x82));
      p.drawRect(QRectF(1.5, 4.5, 13, 10));
      p.drawRect(QRectF(1.5, 2.5, 6, 2));
      if (index == uiKlasChosen) {
        DrawCheck(p, QColor(0x1b, 0x5e, 0x20));
      } else {
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6.5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.8));
      }
      break;
    }
    case uiDeelChosen:
    case uiDeelOpen:
      p.setPen(QPen(QColor(0x61, 0x61, 0x61), 1.2));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      if (index == uiDeelChosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x7d, 0x32));
        p.drawEllipse(QRectF(5, 5, 6, 6));
      }
      break;
    default:
      break;
  }
  return pixmap;
}

}  // namespace

// Each call paints a new pixmap; only Decoration caches.
QIcon SynchroImage(int index) { return QIcon(SynchroPixmap(index)); }
QIcon UploadImage(int index) { return QIcon(UploadPixmap(index)); }

// ---------------------------------------------------------------- actions

TUpdateActionMediator::TUpdateActionMediator(TtiObjectList* actions, QTreeView* view, QObject* parent)
    : TtiTreeViewMediatorView(parent) {
  // Children are taken from the action's own lists, so the order of the returned lists is the
  // order of the child nodes.
  TObjectTreeModel* model = Model();
  model->SetChildLists([](TtiObject& node) -> std::vector<TtiObjectList*> {
    // An added group shows only its sources.
    if (auto* add = dynamic_cast<TAddGroepAction*>(&node)) return {add->Bronnen()};
    if (auto* update = dynamic_cast<TUpdateGroepAction*>(&node))
      return {update->Bronnen(), update->LeerlingActies(), update->Toetsen()};
    // Every membership a run will end is seen before it runs.
    if (auto* remove = dynamic_cast<TDeleteBronAction*>(&node)) return {remove->LeerlingActies()};
    // Any other node, including a pupil action, is a leaf.
    return {};
  });
  model->SetTextFn([](const TtiObject& node) {
    const auto* action = dynamic_cast<const TSynchronizeAction*>(&node);
    // Nodes that are not actions get an empty text.
    return action != nullptr ? NodeText(*action) : std::string();
  });
  // The hook captures this, so the destructor detaches the model's subject.
  model->SetDataHook([this](const TtiObject& node, int role) { return NodeData(node, role); });
  // The tick of a node follows the action's Selected property.
  model->SetCheckFieldName("Selected");
  SetView(view);
  // A double-click does not expand or collapse a node.
  if (view != nullptr) view->setExpandsOnDoubleClick(false);
  SetSubject(actions);
  SetActive(true);
}

TUpdateActionMediator::~TUpdateActionMediator() {
  // Deactivated before the subject is cleared, so the model holds no list once the mediator is
  // gone.
  SetActive(false);
  Model()->SetSubject(nullptr);
}

TSynchronizeAction* TUpdateActionMediator::SelectedAction() const {
  return dynamic_cast<TSynchronizeAction*>(SelectedObject());
}

TSynchronizeAction* TUpdateActionMediator::ActionOfNode(const QModelIndex& node) const {
  return dynamic_cast<TSynchronizeAction*>(Model()->ObjectOf(node));
}

// Cached icons were drawn for the old width, so the cache is emptied and the model rebuilt to show
// the new ones.
void TUpdateActionMediator::SetStateImages(bool value) {
  if (value == stateImages_) return;
  stateImages_ = value;
  decorations_.clear();
  Model()->Rebuild();
}

int TUpdateActionMediator::ImageIndex(const TSynchronizeAction& action) {
  return action.Selected() ? siSelected : siDeselected;
}

int TUpdateActionMediator::StateIndex(const TSynchronizeAction& action) {
  // A deselected action, or one that has not run, gets no state image; an empty error then means
  // success.
  if (!action.Selected() || !action.Executed()) return -1;
  return action.ExecuteError().empty() ? siExecuted : siFailed;
}

std::string TUpdateActionMediator::NodeText(const TSynchronizeAction& action) {
  std::string text;
  // Description may throw; the exception's text becomes the node's text.
  try {
    text = action.Description();
  } catch (const std::exception& e) {
    // A description that cannot be made (a pupil who left the group) shows why.
    text = e.what();
  }
  if (StateIndex(action) == siFailed) text += " Fout : " + action.ExecuteError();
  return text;
}

QVariant TUpdateActionMediator::NodeData(const TtiObject& node, int role) const {
  const auto* action = dynamic_cast<const TSynchronizeAction*>(&node);
  if (action == nullptr) return {};
  switch (role) {
    case ImageIndexRole:
      return ImageIndex(*action);
    case StateIndexRole:
      // Without state images the state role reports -1, even for an action that ran.
      return stateImages_ ? StateIndex(*action) : -1;
    case Qt::DecorationRole:
      return Decoration(ImageIndex(*action), stateImages_ ? StateIndex(*action) : -1);
    default:
      return {};
  }
}

QIcon TUpdateActionMediator::Decoration(int image, int state) const {
  // state runs from -1 to 5, so state + 1 stays below 16 and every key is unique. For example,
  // image 1 with state 3 gives 1*16 + 4 = 20, and image 0 with no state gives 0. The key ignores
  // stateImages_, which is why SetStateImages clears the cache.
  const int key = image * 16 + state + 1;
  auto it = decorations_.find(key);
  if (it != decorations_.end()) return it->second;
  QIcon icon;
  if (!stateImages_) {
    // Without state images the icon is just the 16-pixel image.
    icon = SynchroImage(image);
  } else {
    // The state image goes left of the image, with room kept for it when empty.
    QPixmap both = EmptyImage(2 * kImageSize);
    QPainter p(&both);
    // With state -1 the left half stays transparent, so every node's image lines up.
    if (state >= 0) p.drawPixmap(0, 0, SynchroPixmap(state));
    p.drawPixmap(kImageSize, 0, SynchroPixmap(image));
    // Painting is ended before the pixmap is turned into an icon.
    p.end();
    icon = QIcon(both);
  }
  decorations_.emplace(key, icon);
  return icon;
}

// ---------------------------------------------------------------- sources and pupils

TBronWithleerlingDataMediator::TBronWithleerlingDataMediator(TBronWithLeerlingenList* list, QTreeView* view,
                                                             QObject* parent)
    : TtiTreeViewMediatorView(parent) {
  TObjectTreeModel* model = Model();
  model->SetChildLists([this](TtiObject& node) -> std::vector<TtiObjectList*> {
    auto it = leerlingenOf_.find(&node);
    if (it == leerlingenOf_.end()) return {};
    return {it->second};
  });
  model->SetTextFn([](const TtiObject& node) -> std::string {
    if (const auto* bron = dynamic_cast<const TDisplayBronData*>(&node))
      return bron->GetBronType() + " " + bron->GetOmschrijving();
    if (const auto* leerling = dynamic_cast<const TDisplayBronLeerling*>(&node))
      return leerling->GetNaam() + " " + leerling->GetVoornaam();
    return {};
  });
  model->SetDataHook([this](const TtiObject& node, int role) { return NodeData(node, role); });
  SetView(view);
  SetSubject(list);
  SetActive(true);
}

TBronWithleerlingDataMediator::~TBronWithleerlingDataMediator() {
  SetActive(false);
  Model()->SetSubject(nullptr);
}

void TBronWithleerlingDataMediator::ObjectToGUI() {
  // The model is detached before the lists it shows are freed, and only reattached once the new
  // lists are complete.
  Model()->SetSubject(nullptr);
  leerlingenOf_.clear();
  leerlingen_.clear();
  bronnen_ = std::make_unique<TBaseObjectList>(nullptr, true);
  auto* list = dynamic_cast<TBronWithLeerlingenList*>(Subject());
  if (list != nullptr) {
    for (int i = 0; i < list->Count(); ++i) {
      const TBronWithLeerlingen* entry = list->GetItems(i);
      auto bron = std::make_unique<TDisplayBronData>(entry->BronData);
      auto leerlingen = std::make_unique<TBaseObjectList>(nullptr, true);
      // A source without pupil data gets an empty list and shows no children.
      if (entry->LeerlingData != nullptr)
        for (int j = 0; j < entry->LeerlingData->Length(); ++j)
          leerlingen->Add(std::make_unique<TDisplayBronLeerling>(entry->LeerlingData->GetItems(j)));
      // The key is the display object's address, taken before ownership moves into bronnen_; the
      // move does not change the address.
      leerlingenOf_[bron.get()] = leerlingen.get();
      leerlingen_.push_back(std::move(leerlingen));
      bronnen_->Add(std::move(bron));
    }
  }
  Model()->SetSubject(bronnen_.get());
  // Every source is shown opened, with its pupils visible.
  if (QTreeView* tree = TreeView()) tree->expandAll();
}

QVariant TBronWithleerlingDataMediator::NodeData(const TtiObject& node, int role) const {
  if (role != Qt::DecorationRole && role != ImageIndexRole) return {};
  // Any node that is not a source is drawn as a pupil.
  const int image = dynamic_cast<const TDisplayBronData*>(&node) != nullptr ? siBron : siLeerling;
  if (role == ImageIndexRole) return image;
  return SynchroImage(image);
}

// ---------------------------------------------------------------- classes and subject parts

TSelectKlasVakOnderdelenMediator::TSelectKlasVakOnderdelenMediator(TDisplaySelectKlasVakken* klassen, QTreeView* view,
                                                                   QObject* parent)
    : TtiTreeViewMediatorView(parent) {
  TObjectTreeModel* model = Model();
  model->SetChildLists([this](TtiObject& node) -> std::vector<TtiObjectList*> {
    auto it = delenOf_.find(&node);
    if (it == delenOf_.end()) return {};
    return {it->second};
  });
  model->SetTextFn([](const TtiObject& node) -> std::string {
    if (const auto* deel = dynamic_cast<const TDisplayVakOnderdeelData*>(&node))
      return deel->GetVakOnderdeelCode() + " " + deel->GetVakOnderdeel();
    if (const auto* klas = dynamic_cast<const TDisplayKlasVakonderdelen*>(&node)) return "Klas : " + klas->Klas;
    return {};
  });
  model->SetDataHook([this](const TtiObject& node, int role) { return NodeData(node, role); });
  SetView(view);
  if (view != nullptr) view->setExpandsOnDoubleClick(false);
  SetSubject(klassen);
  SetActive(true);
}

TSelectKlasVakOnderdelenMediator::~TSelectKlasVakOnderdelenMediator() {
  SetActive(false);
  Model()->SetSubject(nullptr);
}

TDisplayVakOnderdeelData* TSelectKlasVakOnderdelenMediator::SelectedVakOnderdeel() const {
  return dynamic_cast<TDisplayVakOnderdeelData*>(SelectedObject());
}

void TSelectKlasVakOnderdelenMediator::ObjectToGUI() {
  // Detached first for the same reason as the sources tree: the part lists below are about to be
  // freed.
  Model()->SetSubject(nullptr);
  delenOf_.clear();
  delen_.clear();
  enigeKlas_.reset();
  auto* klassen = dynamic_cast<TDisplaySelectKlasVakken*>(Subject());
  // Without a class list the model is left with no subject and the tree is empty.
  if (klassen == nullptr) return;
  auto partsOf = [](const TDisplayKlasVakonderdelen& klas) {
    auto parts = std::make_unique<TBaseObjectList>(nullptr, false);
    // The part lists only point at the class's parts; they are built per class on each refresh.
    for (int j = 0; j < klas.GetVakOnderdeelCount(); ++j) parts->Add(static_cast<TtiObject*>(klas.GetVakOnderdelen(j)));
    return parts;
  };
  // With one class its parts are the top nodes and delenOf_ stays empty, so no part has children.
  // With several classes the classes are the top nodes, each with its parts below.
  if (klassen->Count() == 1) {
    enigeKlas_ = partsOf(*klassen->GetItems(0));
    Model()->SetSubject(enigeKlas_.get());
  } else {
    for (int i = 0; i < klassen->Count(); ++i) {
      auto parts = partsOf(*klassen->GetItems(i));
      delenOf_[klassen->GetItems(i)] = parts.get();
      delen_.push_back(std::move(parts));
    }
    Model()->SetSubject(klassen);
  }
  if (QTreeView* tree = TreeView()) tree->expandAll();
}

QVariant TSelectKlasVakOnderdelenMediator::NodeData(const TtiObject& node, int role) const {
  if (role != Qt::DecorationRole && role != ImageIndexRole) return {};
  int image = -1;
  if (const auto* deel = dynamic_cast<const TDisplayVakOnderdeelData*>(&node))
    image = deel->IsChosen() ? uiDeelChosen : uiDeelOpen;
  else if (const auto* klas = dynamic_cast<const TDisplayKlasVakonderdelen*>(&node))
    image = klas->HasChosen() ? uiKlasChosen : uiKlasOpen;
  // Nodes that are neither class nor part get no icon.
  if (image < 0) return {};
  if (role == ImageIndexRole) return image;
  return UploadImage(image);
}

// ---------------------------------------------------------------- upload grid

namespace {
// Columns 0 to 2 (pupil, class, number) are read-only; value and comment from here on can be
// edited.
constexpr int kFirstEditableColumn = 3;
}  // namespace

TUploadPuntenEditModel::TUploadPuntenEditModel(TObjectListModel* source, QObject* parent)
    : QIdentityProxyModel(parent), source_(source) {
  setSourceModel(source);
}

QVariant TUploadPuntenEditModel::data(const QModelIndex& index, int role) const {
  // Editors open with the displayed text.
  if (role == Qt::EditRole) role = Qt::DisplayRole;
  return QIdentityProxyModel::data(index, role);
}

// Rejects other roles and the read-only columns. Otherwise it maps to the source row, finds the
// property named by that column and stores the text as a string through it.
bool TUploadPuntenEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() < kFirstEditableColumn) return false;
  const QModelIndex source = mapToSource(index);
  TtiObject* row = source_->ObjectAt(source.row());
  // A column beyond the declared columns has no property to write to.
  if (row == nullptr || source.column() >= static_cast<int>(source_->Columns().size())) return false;
  const std::string& name = source_->Columns()[static_cast<size_t>(source.column())].PropertyName;
  const bool stored = Guard([&] {
    row->Properties()
        .Get(name, row->ClassName())
        .Set(*row, TtiPropValue(std::in_place_type<std::string>, value.toString().toStdString()));
  });
  // Emitted even when storing failed, so the cell is redrawn from the row's actual value.
  emit dataChanged(index, index);
  // The result of Guard, false when storing did not succeed.
  return stored;
}

Qt::ItemFlags TUploadPuntenEditModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QIdentityProxyModel::flags(index);
  // Editable also needs the source flags kept, which is why they are combined rather than
  // replaced.
  if (index.isValid() && index.column() >= kFirstEditableColumn) f |= Qt::ItemIsEditable;
  return f;
}

TEllipsisDelegate::TEllipsisDelegate(std::function<void(int row)> clicked, QObject* parent)
    : QStyledItemDelegate(parent), clicked_(std::move(clicked)) {}

QRect TEllipsisDelegate::ButtonRect(const QRect& cell) {
  // The button is square up to 24 pixels. A cell spanning x 100 to 199 with height 20 gives a
  // button from 180 to 199, and the text is clipped at 179.
  const int width = qMin(cell.height(), 24);
  return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void TEllipsisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem text = option;
  // The text is painted only left of the button, so it never runs under it.
  text.rect.setRight(ButtonRect(option.rect).left() - 1);
  QStyledItemDelegate::paint(painter, text, index);
  QStyleOptionButton button;
  button.rect = ButtonRect(option.rect);
  button.text = QStringLiteral("...");
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  const QWidget* widget = option.widget;
  // Falls back to the application style when the option carries no widget.
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool TEllipsisDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  // Only a left-button release inside the button counts. Returning true consumes it; every other
  // event goes to the default handling, which may start an edit.
  if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint())) {
      const int row = index.row();
      // The click handler runs under Guard, so a failure in it ends here.
      Guard([&] {
        if (clicked_) clicked_(row);
      });
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

TMediatorUploadPunten::TMediatorUploadPunten(QObject* parent)
    : TtiStringGridMediatorView(parent),
      editModel_(new TUploadPuntenEditModel(Model(), this)),
      ellipsis_(new TEllipsisDelegate(
          [this](int row) {
            // onEllipsis_ is read at click time, so the handler may be set after construction.
            if (onEllipsis_) onEllipsis_(row);
          },
          this)) {}

TMediatorUploadPunten::~TMediatorUploadPunten() {
  // The grid is only reset where it still uses this mediator's model and delegate; anything set by
  // others stays.
  QTableView* grid = Grid();
  if (grid == nullptr) return;
  // Column 4 is the comment column, the one with the ellipsis button.
  if (grid->itemDelegateForColumn(4) == ellipsis_) grid->setItemDelegateForColumn(4, nullptr);
  if (grid->model() == editModel_) grid->setModel(nullptr);
}

TtiObject* TMediatorUploadPunten::CurrentRow() const {
  QTableView* grid = Grid();
  // Null while the grid shows another model, since its indexes could not be mapped through the
  // proxy.
  if (grid == nullptr || grid->model() != editModel_) return nullptr;
  const QModelIndex current = grid->currentIndex();
  return current.isValid() ? Model()->ObjectAt(editModel_->mapToSource(current).row()) : nullptr;
}

void TMediatorUploadPunten::SetupGUIandObject() {
  // The base setup runs first; its model is then replaced by the proxy, and column widths are
  // applied after that.
  TtiStringGridMediatorView::SetupGUIandObject();
  QTableView* grid = Grid();
  if (grid == nullptr) return;
  grid->setModel(editModel_);
  // Besides double-click and the edit key, typing any key starts an edit in an editable cell.
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setItemDelegateForColumn(4, ellipsis_);
  ApplyColumnWidths();
}

}  // namespace notilo
