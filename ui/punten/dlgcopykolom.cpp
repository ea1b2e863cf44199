/*
 * Builds a two-level tree of display nodes, lets the teacher tick targets in it, then copies
 * entered test columns into them. CopyKolom collects the groups that take work, each with the
 * subjects that take work, and marks a subject Blocked when it already has a column with the first
 * test's code. TCopyKolomDialog shows that tree through a TSelectVakkenMediator, which gives each
 * node its children, its text and a checkbox image derived from its selection state; double clicks
 * toggle the nodes. After the dialog is accepted, every entered test is copied into each ticked,
 * unblocked subject. A copy is skipped when its code already exists there or when it fails
 * validation, and the skipped targets end up in one summary message.
 */
#include "ui/punten/dlgcopykolom.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "ui/common/awaitingdeletion.h"
#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"

namespace notilo {

namespace {

// Paints the style's own checkbox indicator into a transparent 16x16 pixmap, so the tree images
// follow the platform look. A state without State_Enabled is painted with the disabled palette,
// which gives the greyed box.
QIcon CheckImage(QStyle::State state) {
  const int size = 16;
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QStyleOptionButton option;
  option.rect = QRect(0, 0, size, size);
  option.state = state;
  option.palette = QApplication::palette();
  if (!(state & QStyle::State_Enabled)) option.palette.setCurrentColorGroup(QPalette::Disabled);
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
  return QIcon(pixmap);
}

// Names a target in the summary as code, group and subject, for example "T1 in 3A / Wiskunde".
std::string Target(const TBaseToets& toets, const TDisplaySelectGroep& groep, const TDisplaySelectVak& vak) {
  return Format("%s in %s / %s", toets.Code().c_str(), groep.GetOmschrijving().c_str(), vak.GetOmschrijving().c_str());
}

// Joins the validation messages with ", ". An empty error list gives an empty string.
std::string JoinErrors(const TtiObjectErrors& errors) {
  std::string text;
  for (int i = 0; i < errors.Count(); ++i) text += (i == 0 ? "" : ", ") + errors[i].ErrorMessage;
  return text;
}

// A new entered column in the subject with the copied test's properties. The
// setters run in this order so that their rules apply in it: the maximum is
// set before the value type, the desired score after both.
std::unique_ptr<TIngaveToets> CopyOf(const TIngaveToets& bron, TGroep* groep, TVak* vak) {
  auto kopie = std::make_unique<TIngaveToets>();
  kopie->InitNew();
  kopie->SetGroep(groep);
  kopie->SetVak(vak);
  // The copy is recorded as made by the current sync user; the source's creator is not carried
  // over.
  kopie->SetAangemaaktDoor(GEnvironment()->SyncUserID());
  kopie->SetFlags(bron.Flags());
  kopie->SetGenormeerd(bron.Genormeerd());
  kopie->SetCode(bron.Code());
  kopie->SetOmschrijving(bron.Omschrijving());
  kopie->SetDatum(bron.Datum());
  kopie->SetMaximum(bron.Maximum());
  kopie->SetValueType(bron.ValueType());
  kopie->SetGewenst(bron.Gewenst());
  kopie->SetTypeBeoordeling(bron.TypeBeoordeling());
  kopie->SetCompetenties(bron.Competenties());
  return kopie;
}

}  // namespace

// A node that cannot be selected is greyed whatever its children are. A group's own selected flag
// is not consulted: partial selection gives the partly ticked box, otherwise any selected subject
// ticks it. A subject node shows only its own flag.
TSelectionImage SelectionImageOf(const TDisplaySelectVakGroep& node) {
  if (!node.CanSelect()) return siNietSelecteerbaar;
  if (const auto* groep = dynamic_cast<const TDisplaySelectGroep*>(&node)) {
    if (groep->IsPartiallySelected()) return siGedeeltelijk;
    for (int i = 0; i < groep->Vakken().Count(); ++i)
      if (groep->Vakken().GetItems(i)->GetSelected()) return siGeselecteerd;
    return siNietGeselecteerd;
  }
  return node.GetSelected() ? siGeselecteerd : siNietGeselecteerd;
}

// The array order follows the TSelectionImage values, so an enum value indexes it directly; the
// third entry lacks State_Enabled and is painted greyed. The images are built once, on the first
// call.
const std::array<QIcon, 4>& ILSelection() {
  static const std::array<QIcon, 4> images = {
      CheckImage(QStyle::State_Enabled | QStyle::State_Off), CheckImage(QStyle::State_Enabled | QStyle::State_On),
      CheckImage(QStyle::State_Off), CheckImage(QStyle::State_Enabled | QStyle::State_NoChange)};
  return images;
}

// ---------------------------------------------------------------- tree mediator

TSelectVakkenMediator::TSelectVakkenMediator(QObject* parent) : TtiTreeViewMediatorView(parent) {
  // Only group nodes have children, namely their subject list; subjects are leaves.
  Model()->SetChildLists([](TtiObject& node) -> std::vector<TtiObjectList*> {
    if (auto* groep = dynamic_cast<TDisplaySelectGroep*>(&node)) return {&groep->Vakken()};
    return {};
  });
  Model()->SetTextFn([](const TtiObject& node) {
    const auto* item = dynamic_cast<const TDisplaySelectVakGroep*>(&node);
    return item != nullptr ? item->GetOmschrijving() : std::string();
  });
  // DecorationRole carries the icon and SelectionImageRole carries the same state as an int. Other
  // roles and non-select nodes give an empty QVariant.
  Model()->SetDataHook([](const TtiObject& node, int role) -> QVariant {
    const auto* item = dynamic_cast<const TDisplaySelectVakGroep*>(&node);
    if (item == nullptr) return {};
    if (role == Qt::DecorationRole) return ILSelection()[static_cast<size_t>(SelectionImageOf(*item))];
    if (role == SelectionImageRole) return static_cast<int>(SelectionImageOf(*item));
    return {};
  });
}

// Expand-on-double-click is turned off so that a double click on a group only toggles it and does
// not also collapse it. Without a view nothing is connected.
void TSelectVakkenMediator::SetupGUIandObject() {
  TtiTreeViewMediatorView::SetupGUIandObject();
  QTreeView* tree = TreeView();
  if (tree == nullptr) return;
  tree->setExpandsOnDoubleClick(false);
  tree->setRootIsDecorated(true);
  connections_.push_back(connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    Guard([&] {
      // An index that maps to no select node gives a null cast, and nothing is toggled.
      if (auto* node = dynamic_cast<TDisplaySelectVakGroep*>(Model()->ObjectOf(index))) ToggleNode(*node);
    });
  }));
}

// A selected node is always unselected, even one that can no longer be selected. An unselected
// node that cannot be selected is left as it is, and no observer is notified. After a subject
// changes, its parent group is notified, because the group's image is computed from its subjects.
void TSelectVakkenMediator::ToggleNode(TDisplaySelectVakGroep& node) {
  if (node.GetSelected())
    node.SetSelected(false);
  else if (node.CanSelect())
    node.SetSelected(true);
  else
    return;
  // The group's image follows its subjects.
  if (dynamic_cast<TDisplaySelectVak*>(&node) != nullptr)
    if (TtiObject* groep = Model()->ObjectOf(Model()->IndexOf(&node).parent())) groep->NotifyObservers();
}

// ---------------------------------------------------------------- dialog

TCopyKolomDialog::TCopyKolomDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("CopyKolomDialog");
  setWindowTitle("Kolom kopiëren");
  auto* layout = new QVBoxLayout(this);
  header_ = new QLabel("Naar welke groep/vak combinatie moet de kolom gekopieerd worden?", this);
  header_->setObjectName("PHeader");
  layout->addWidget(header_);
  tvToetsen_ = new QTreeView(this);
  tvToetsen_->setObjectName("TVToetsen");
  tvToetsen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvToetsen_->setExpandsOnDoubleClick(false);
  layout->addWidget(tvToetsen_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // "&Aanmaken" is the default button, so Enter creates the copies. "&Sluiten" has auto-default
  // off so that focusing it does not take Enter over.
  bAanmaken_ = new QPushButton(NotiloIcon("execute"), "&Aanmaken", this);
  bAanmaken_->setObjectName("BAanmaken");
  bAanmaken_->setDefault(true);
  bSluiten_ = new QPushButton(NotiloIcon("close"), "&Sluiten", this);
  bSluiten_->setObjectName("BSluiten");
  bSluiten_->setAutoDefault(false);
  buttons->addWidget(bAanmaken_);
  buttons->addWidget(bSluiten_);
  layout->addLayout(buttons);
  // Both buttons run through Guard. Sluiten rejects, so CopyKolom copies nothing.
  connect(bAanmaken_, &QPushButton::clicked, this, [this] { Guard([this] { AanmakenClick(); }); });
  connect(bSluiten_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });
  setTabOrder(tvToetsen_, bAanmaken_);
  setTabOrder(bAanmaken_, bSluiten_);
  tvToetsen_->setFocus();
  SetupForm(this);
}

TCopyKolomDialog::~TCopyKolomDialog() {
  // The mediator is deactivated here; Qt deletes it later, as a child of this dialog.
  if (mediator_ != nullptr) mediator_->SetActive(false);
}

// Passing the current list does nothing. The mediator is created on the first call and bound to
// the tree. Its subject is swapped while it is inactive and with tree updates off, and a null list
// leaves it inactive.
void TCopyKolomDialog::SetGroepen(TDisplaySelectGroepen* groepen) {
  if (groepen == groepen_) return;
  groepen_ = groepen;
  if (mediator_ == nullptr) {
    mediator_ = new TSelectVakkenMediator(this);
    mediator_->SetView(tvToetsen_);
  }
  tvToetsen_->setUpdatesEnabled(false);
  mediator_->SetActive(false);
  mediator_->SetSubject(groepen_);
  mediator_->SetActive(groepen_ != nullptr);
  tvToetsen_->setUpdatesEnabled(true);
}

bool TCopyKolomDialog::HasTarget() const {
  // Only subject nodes count: a ticked group with no ticked subject is no target. Blocked subjects
  // are excluded just as the copy loop skips them.
  if (groepen_ == nullptr) return false;
  for (int g = 0; g < groepen_->Count(); ++g) {
    const TDisplaySelectVakken& vakken = groepen_->GetItems(g)->Vakken();
    for (int v = 0; v < vakken.Count(); ++v)
      if (vakken.GetItems(v)->GetSelected() && !vakken.GetItems(v)->Blocked) return true;
  }
  return false;
}

void TCopyKolomDialog::AanmakenClick() {
  // Without a target the dialog stays open.
  if (!HasTarget()) {
    ShowMessage("Er is geen vak/groep combinatie aangeduid: er werd niets gekopieerd.");
    return;
  }
  accept();
}

// ---------------------------------------------------------------- copying

bool CopyKolom(const TBaseToetsList& toetsen) {
  // Without the global model the function returns false and shows nothing.
  if (GNotilo() == nullptr) return false;
  if (toetsen.Count() == 0) {
    ShowMessage("Er is geen beoordeling aangeduid om te kopiëren.");
    return false;
  }
  // Only the first test's code blocks subjects in the tree. The codes of the other tests are
  // checked per target while copying.
  const TBaseToets* eerste = toetsen.GetItems(0);
  // The group nodes refer to the subject nodes, which are kept here.
  std::vector<std::unique_ptr<TDisplaySelectVak>> vakNodes;
  TDisplaySelectGroepen groepen;
  TGlobalGroepList& alle = *GNotilo()->Groepen();
  for (int g = 0; g < alle.Count(); ++g) {
    TGroep* groep = alle.GetItems(g);
    // A group or subject awaiting its deletion takes no new column: it is not offered.
    if (!GroepTakesWork(groep)) continue;
    // Lists that are not clean are read first, so that Count and FindByCode see stored data.
    if (groep->Vakken()->ObjectState() != posClean) groep->Vakken()->Read();
    if (groep->Toetsen()->ObjectState() != posClean) groep->Toetsen()->Read();
    auto groepNode = std::make_unique<TDisplaySelectGroep>(groep);
    for (int v = 0; v < groep->Vakken()->Count(); ++v) {
      TVak* vak = groep->Vakken()->GetItems(v);
      if (!VakTakesWork(vak)) continue;
      auto vakNode = std::make_unique<TDisplaySelectVak>(vak);
      // Blocked subjects are still shown but never receive a copy.
      vakNode->Blocked = groep->Toetsen()->FindByCode(vak, eerste->Code(), nullptr) != nullptr;
      groepNode->Vakken().Add(vakNode.get());
      vakNodes.push_back(std::move(vakNode));
    }
    // A group with no subject left is not offered.
    if (groepNode->Vakken().Count() == 0) continue;
    groepen.Add(std::move(groepNode));
  }

  {
    // The dialog lives in its own scope, so it and its mediator are gone before copying starts.
    // The ticks remain in the nodes, which groepen still holds.
    TCopyKolomDialog dialog(DialogParent());
    dialog.SetGroepen(&groepen);
    if (dialog.exec() != QDialog::Accepted) return false;
  }

  int aangemaakt = 0;
  std::string overgeslagen;
  // Tests that are not entered tests are skipped without a message.
  for (int t = 0; t < toetsen.Count(); ++t) {
    const auto* bron = dynamic_cast<const TIngaveToets*>(toetsen.GetItems(t));
    if (bron == nullptr) continue;
    for (int g = 0; g < groepen.Count(); ++g) {
      TDisplaySelectGroep& groepNode = *groepen.GetItems(g);
      TGroep* groep = groepNode.GetGroep();
      for (int v = 0; v < groepNode.Vakken().Count(); ++v) {
        const TDisplaySelectVak& vakNode = *groepNode.Vakken().GetItems(v);
        if (!vakNode.GetSelected() || vakNode.Blocked) continue;
        // A subject keeps one column per code.
        if (groep->Toetsen()->FindByCode(vakNode.Vak(), bron->Code(), nullptr) != nullptr) {
          overgeslagen += "\r\n" + Target(*bron, groepNode, vakNode) + ": de code komt er reeds voor";
          continue;
        }
        std::unique_ptr<TIngaveToets> kopie = CopyOf(*bron, groep, vakNode.Vak());
        TtiObjectErrors errors;
        // An invalid copy is dropped, and its errors go into the summary.
        if (!kopie->IsValid(errors)) {
          overgeslagen += "\r\n" + Target(*bron, groepNode, vakNode) + ": " + JoinErrors(errors);
          continue;
        }
        // In its group before the save: a copy the server may have stored although
        // the reply was lost stays in memory, unsaved, for the next save.
        TIngaveToets* copy = kopie.get();
        groep->Toetsen()->Add(std::move(kopie));
        // If the save fails, the function returns at once: the remaining targets get no copy and
        // no summary is shown.
        if (!SaveOrShowFailure("De toets kon niet bewaard worden.", [copy] { copy->Save(); })) return true;
        ++aangemaakt;
      }
    }
  }
  std::string message = aangemaakt > 0 ? "De toetsen is aangemaakt in de aangeduide vak/groep combinaties."
                                       : "Er werd geen toets aangemaakt.";
  // Each skipped target gets a line of its own under the heading.
  if (!overgeslagen.empty()) message += "\r\nNiet aangemaakt:" + overgeslagen;
  ShowMessage(message);
  return true;
}

}  // namespace notilo
