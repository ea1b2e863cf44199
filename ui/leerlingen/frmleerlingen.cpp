/*
 * The window for managing groups and their pupils: the left list shows every group sorted by
 * description, and the right list shows display rows for the members of the chosen group, each
 * list driven by its own list mediator. Choosing a group reads its memberships when they are not
 * clean and fills the display rows. The actions add, rename or delete groups and add, edit or
 * remove memberships; deletions go through a save series, and what the store did not confirm stays
 * in memory, marked. Dragging a member onto another group adds the pupil there. The form observes
 * every listed group, so a freed group leaves the list.
 */
#include "ui/leerlingen/frmleerlingen.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "opf/log.h"
#include "ui/binding/listmediators.h"
#include "ui/common/actions.h"
#include "ui/common/awaitingdeletion.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/common/savefailure.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/leerlingen/frmleerlinguitgroep.h"
#include "ui/print/dmprint.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"
#include "ui/punten/saveseries.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {

namespace {

// The points window's rows follow the memberships of its group again, on the
// subject it shows; its grid lets go of the old rows while they are replaced.
void ShowMembersAgain(TPuntenForm& punten) {
  // The grid is made inactive before the rows are rebuilt and active again on both the normal and
  // the exception path. Because the window may be gone after the fill or the selection, the
  // reactivation checks the guarded pointer and asks the form for its mediator again instead of
  // using the old one.
  TGroep* groep = punten.CurrentGroep();
  TPuntenGridMediator* grid = punten.GridMediator();
  // Without a group, a grid or a display list there is nothing to refill.
  if (groep == nullptr || grid == nullptr || punten.Leden() == nullptr) return;
  // The subject is taken before the refill so that it can be selected again on the new rows.
  TVak* vak = punten.CurrentVak();
  QPointer<TPuntenForm> alive(&punten);
  grid->SetActive(false);
  try {
    // The configured pupil sort is used; when there is no global object, the rows are sorted by
    // name.
    FillDisplayLedenSorted(*groep->Leden(), *punten.Leden(),
                           GNotilo() != nullptr ? GNotilo()->Configuratie()->LeerlingSort() : lsNaam);
    if (vak != nullptr) punten.SelectVak(vak, false);
  } catch (...) {
    if (alive && punten.GridMediator() != nullptr) punten.GridMediator()->SetActive(true);
    throw;
  }
  if (alive && punten.GridMediator() != nullptr) punten.GridMediator()->SetActive(true);
}

// The sources whose delete the store confirmed (or that it never held) leave memory.
void FreeDeletedBronnen(TBronList& bronnen) {
  // Runs backwards so that Delete(i) shifts only items that have already been visited.
  for (int i = bronnen.Count() - 1; i >= 0; --i)
    if (bronnen.GetItems(i)->ObjectState() == posDeleted) bronnen.Delete(i);
}

bool HasSyncCredentials() { return GEnvironment() != nullptr && GEnvironment()->HasSyncCredentials(); }

// A local gradebook has no administration to synchronise with: groups and
// pupils are made by hand, whatever website settings the configuration keeps.
bool WorkingLocally() { return !GRemoteMode || (GEnvironment() != nullptr && GEnvironment()->IsLocal()); }

// Groups and pupils come from the administration once it can be reached.
bool MadeByHand() { return WorkingLocally() || !HasSyncCredentials(); }

// Through setDefaultAction the button takes the action's icon, tooltip and enabled state, and it
// triggers the action when clicked.
QToolButton* SpeedButton(QAction* action, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  return button;
}

// The group list: a pupil dragged from the member list may be dropped on a group.
class TGroepenView : public QTreeView {
public:
  // Drops are accepted on the viewport too, since a tree view's drag events arrive there. No
  // indicator is shown because a drop lands on a whole group row, not between rows.
  TGroepenView(TLeerlingForm* form, QWidget* parent) : QTreeView(parent), form_(form) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
  }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    Guard([&] {
      // Entering is accepted for every pupil drag; the item under the mouse
      // decides while it moves.
      if (qobject_cast<const TLeerlingDragObject*>(event->mimeData()) != nullptr)
        event->acceptProposedAction();
      else
        event->ignore();
    });
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    Guard([&] {
      // The form chooses the group under the point. Ignoring the move shows no-drop over empty
      // space, over a group awaiting deletion and over a group that already holds the pupil.
      if (form_->DropTarget(event->mimeData(), event->position().toPoint()) != nullptr)
        event->acceptProposedAction();
      else
        event->ignore();
    });
  }
  // Leaving only ends the drag's stay over the list; it changes nothing in the data.
  void dragLeaveEvent(QDragLeaveEvent* event) override { event->accept(); }
  void dropEvent(QDropEvent* event) override {
    Guard([&] {
      // The membership is made by DropLeerling, and the drop is accepted only when that reports
      // success.
      if (form_->DropLeerling(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
      else
        event->ignore();
    });
  }

public:
  // As wide as its longest group name, up to the column's designed width.
  QSize sizeHint() const override {
    // The width is the longest name, capped at ScaleX(250) and raised to at least ScaleX(120),
    // plus the frame on both sides. Example with ScaleX leaving values unchanged: a name needing
    // 300 gives 250 + 2·frame, and one needing 80 gives 120 + 2·frame.
    const int content = std::min(sizeHintForColumn(0), ScaleX(250));
    return {std::max(content, ScaleX(120)) + 2 * frameWidth(), QTreeView::sizeHint().height()};
  }

private:
  TLeerlingForm* form_;
};

// The member list: dragging a member carries its pupil.
class TLeerlingenView : public QTreeView {
public:
  TLeerlingenView(TLeerlingForm* form, QWidget* parent) : QTreeView(parent), form_(form) {}
  // Every column in sight.
  QSize sizeHint() const override { return {ColumnsWidth(*this), QTreeView::sizeHint().height()}; }

protected:
  // Only a left press arms a drag, and its point is kept. The base press still selects the row,
  // which CreateLeerlingDragObject requires.
  void mousePressEvent(QMouseEvent* event) override {
    armed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QTreeView::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // A drag starts once the mouse, with the left button still held, has moved at least the
    // platform's drag distance (Manhattan length) from the press. Disarming makes one press start
    // at most one drag, and returning keeps this move from the base view.
    if (armed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      armed_ = false;
      Guard([&] { startLeerlingDrag(); });
      return;
    }
    QTreeView::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release without a drag disarms, so a later move with the button pressed elsewhere starts
    // nothing.
    armed_ = false;
    QTreeView::mouseReleaseEvent(event);
  }

private:
  void startLeerlingDrag() {
    // The drag object is built for the row at the press point, not at the current point, so the
    // row the teacher pressed is the one dragged.
    std::unique_ptr<TLeerlingDragObject> data = form_->CreateLeerlingDragObject(pressPos_);
    if (!data) return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data, so the unique pointer lets go of it.
    drag->setMimeData(data.release());
    // exec runs until the drop or cancel ends. Only a copy is offered: the pupil keeps its
    // existing memberships.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }

  TLeerlingForm* form_;
  QPoint pressPos_;
  bool armed_ = false;
};

}  // namespace

// ---------------------------------------------------------------- TLeerlingDragObject

TLeerlingDragObject::TLeerlingDragObject(TLeerling* leerling) : leerling_(leerling) {
  // The drag observes its pupil so that freeing the pupil during the drag clears the pointer. The
  // mime payload is the pupil's OID as text.
  if (leerling_ != nullptr) {
    leerling_->AttachObserver(this);
    setData(MimeType, QByteArray::fromStdString(leerling_->OID().AsString()));
  }
}

TLeerlingDragObject::~TLeerlingDragObject() {
  // When the pupil was freed, the pointer is already null and there is nothing to detach from.
  if (leerling_ != nullptr) leerling_->DetachObserver(this);
}

void TLeerlingDragObject::Update(TtiObject* subject, TNotifyOperation operation) {
  // Only the freeing of the pupil this drag carries matters; other notifications are ignored.
  if (operation == noFree && subject == leerling_) leerling_ = nullptr;
}

// ---------------------------------------------------------------- TLeerlingForm

TLeerlingForm::TLeerlingForm(QWidget* owner)
    : QWidget(owner, Qt::Window),
      groepen_(std::make_unique<TGroepList>(nullptr, false)),
      leden_(std::make_unique<TBaseObjectList>(nullptr, true)) {
  // Closing frees the window. The methods that open modal dialogs therefore keep a QPointer to
  // learn whether the form still exists afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("LeerlingForm");
  setWindowTitle("Beheer groepen en leerlingen");
  // The actions come first because the tool buttons made in createControls take them as their
  // default actions.
  createActions();
  createControls();

  // The list is filled before any mediator exists, so SelectGroepInList inside FillGroepen does
  // nothing here.
  FillGroepen();
  groepenMediator_ = std::make_unique<TtiListViewMediatorView>();
  groepenMediator_->SetView(LVGroepen_);
  groepenMediator_->SetColumns({TListColumn("Omschrijving", "", ScaleX(250))});
  groepenMediator_->SetSubject(groepen_.get());
  groepenMediator_->SetActive(true);
  // A change of selection in the group list selects that group, which refills the member list.
  connect(groepenMediator_.get(), &TtiListMediatorView::selectedObjectChanged, this,
          [this](TtiObject* object) { Guard([&] { SelectGroep(static_cast<TGroep*>(object)); }); });

  ledenMediator_ = std::make_unique<TtiListViewMediatorView>();
  ledenMediator_->SetView(LVLeerlingen_);
  // Each column names a property of the display row, its caption and its width.
  ledenMediator_->SetColumns({TListColumn("Voornaam", "Voornaam", ScaleX(120)),
                              TListColumn("Naam", "Naam", ScaleX(120)), TListColumn("KlasCode", "Klas", ScaleX(60)),
                              TListColumn("Klasnummer", "Nr.", ScaleX(40)),
                              TListColumn("Verbergen", "Verberg", ScaleX(40)), TListColumn("Van", "In", ScaleX(80)),
                              TListColumn("Tot", "Uit", ScaleX(80))});
  ledenMediator_->SetSubject(leden_.get());
  ledenMediator_->SetActive(true);

  // The first group is selected when there are groups and none is selected yet. Through the
  // mediator's signal this reaches SelectGroep.
  if (groepen_->Count() > 0 && SelectedGroep() == nullptr) SelectGroepInList(groepen_->GetItems(0));
  // With no group chosen, this still sets the prompt in the label and lets the actions update.
  if (currentGroep_ == nullptr) SelectGroep(nullptr);
  // The title is kept so that showEvent can build the caption from it each time.
  title_ = windowTitle().toStdString();
  SetupForm(this);
  // Synchronising is allowed only online with saved credentials. This is settled once, here.
  syncAllowed_ = !WorkingLocally() && HasSyncCredentials();
  updateSyncButtons();
}

TLeerlingForm::~TLeerlingForm() {
  // The mediators go before the lists they show, and the form stops observing its groups so that
  // none can notify a destroyed form.
  ledenMediator_.reset();
  groepenMediator_.reset();
  for (TtiObject* groep : groepen_->Raw()) groep->DetachObserver(this);
}

void TLeerlingForm::createActions() {
  actions_ = new TActionList(this, true);
  auto make = [this](const char* name, const char* icon, const char* hint) {
    auto* action = new QAction(NotiloIcon(icon), hint, this);
    action->setObjectName(name);
    return action;
  };
  GRInsert_ = make("GRInsert", "add", "Nieuwe groep toevoegen");
  GREdit_ = make("GREdit", "edit", "Omschrijving van groep veranderen");
  GRDelete_ = make("GRDelete", "delete", "Groep verwijderen");
  AGroepSync_ = make("AGroepSync", "sync", "Groepen synchroniseren met de administratie");
  LLInsert_ = make("LLInsert", "add", "Toevoegen van een nieuwe leerling");
  LLEdit_ = make("LLEdit", "edit", "Leerling bewerken");
  LLDelete_ = make("LLDelete", "delete", "Verwijderen van een leerling");
  ALLSync_ = make("ALLSync", "sync", "Leerlingen synchroniseren met de administratie");
  // The print action has no text; its hint is given only as a tooltip.
  ALLPrint_ = make("ALLPrint", "print", "");
  ALLPrint_->setToolTip("Print een leerling lijstje");

  // Each action is registered with a condition and a handler. Groups and pupils can only be added
  // while MadeByHand holds.
  actions_->Add(GRInsert_, [] { return GNotilo() != nullptr && MadeByHand(); },
                [this] { GRInsertExecute(); });
  actions_->Add(GREdit_, [this] { return currentGroep_ != nullptr; }, [this] { GREditExecute(); });
  actions_->Add(
      GRDelete_,
      [this] {
        // Deleting is offered only for a group with no subjects and no members as loaded.
        // GRDeleteExecute checks again after reading from the store.
        return currentGroep_ != nullptr && currentGroep_->Vakken()->Count() == 0 &&
               currentGroep_->Leden()->Count() == 0;
      },
      [this] { GRDeleteExecute(); });
  actions_->Add(AGroepSync_, [] { return !WorkingLocally(); }, [this] { Synchronize(false); });
  actions_->Add(LLInsert_, [this] { return currentGroep_ != nullptr && MadeByHand(); },
                [this] { LLInsertExecute(); });
  actions_->Add(LLEdit_, [this] { return currentGroep_ != nullptr && SelectedDisplayLid() != nullptr; },
                [this] { LLEditExecute(); });
  actions_->Add(LLDelete_, [] { return false; }, [this] { LLDeleteExecute(); });
  actions_->Add(ALLSync_, [] { return !WorkingLocally(); }, [this] { Synchronize(true); });
  // An empty condition: printing has nothing to check beforehand and asks for a group when it
  // runs.
  actions_->Add(ALLPrint_, {}, [this] { ALLPrintExecute(); });
  // The synchronisation buttons also need saved credentials.
  for (QAction* action : {AGroepSync_, ALLSync_})
    connect(action, &QAction::changed, this, [this] { Guard([this] { updateSyncButtons(); }); });
}

void TLeerlingForm::createControls() {
  // The form both handles the drops and parents the view.
  LVGroepen_ = new TGroepenView(this, this);
  LVGroepen_->setObjectName("LVGroepen");
  LVGroepen_->header()->hide();
  // The one column takes the list's width: no horizontal scroll bar for a few pixels.
  LVGroepen_->header()->setSectionResizeMode(QHeaderView::Stretch);
  LVLeerlingen_ = new TLeerlingenView(this, this);
  LVLeerlingen_->setObjectName("LVLeerlingen");
  for (QTreeView* view : {LVGroepen_, LVLeerlingen_}) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setUniformRowHeights(true);
    // The columns keep their widths, the last one too.
    view->header()->setStretchLastSection(false);
    // The form watches both views for Return and Enter; see eventFilter.
    view->installEventFilter(this);
  }

  auto* groepButtons = new QHBoxLayout();
  groepButtons->addWidget(SpeedButton(GRInsert_, "SBGRInsert", this));
  groepButtons->addWidget(SpeedButton(GREdit_, "SBGREdit", this));
  groepButtons->addWidget(SpeedButton(GRDelete_, "SBGRDelete", this));
  // The sync buttons are not bound to their actions, so their enabled state can also depend on
  // syncAllowed_. Instead, a click triggers the action.
  SBSynchronizeGroepen_ = new QToolButton(this);
  SBSynchronizeGroepen_->setObjectName("SBSynchronizeGroepen");
  SBSynchronizeGroepen_->setIcon(AGroepSync_->icon());
  SBSynchronizeGroepen_->setToolTip(AGroepSync_->text());
  SBSynchronizeGroepen_->setAutoRaise(true);
  groepButtons->addWidget(SBSynchronizeGroepen_);
  groepButtons->addStretch(1);

  LLeerlingenInGroep_ = new QLabel(this);
  LLeerlingenInGroep_->setObjectName("LLeerlingenInGroep");
  auto* leerlingButtons = new QHBoxLayout();
  leerlingButtons->addWidget(LLeerlingenInGroep_, 1);
  leerlingButtons->addWidget(SpeedButton(LLInsert_, "SBLLInsert", this));
  leerlingButtons->addWidget(SpeedButton(LLEdit_, "SBLLEdit", this));
  leerlingButtons->addWidget(SpeedButton(LLDelete_, "SBLLDelete", this));
  SBSynchronizeLeerlingen_ = new QToolButton(this);
  SBSynchronizeLeerlingen_->setObjectName("SBSynchronizeLeerlingen");
  SBSynchronizeLeerlingen_->setIcon(ALLSync_->icon());
  SBSynchronizeLeerlingen_->setToolTip(ALLSync_->text());
  SBSynchronizeLeerlingen_->setAutoRaise(true);
  leerlingButtons->addWidget(SBSynchronizeLeerlingen_);
  SBPrint_ = SpeedButton(ALLPrint_, "SBPrint", this);
  // The print button is watched so that the modifiers at the press can be read before the click
  // triggers printing.
  SBPrint_->installEventFilter(this);
  leerlingButtons->addWidget(SBPrint_);

  auto* left = new QVBoxLayout();
  left->addLayout(groepButtons);
  left->addWidget(LVGroepen_, 1);
  auto* right = new QVBoxLayout();
  right->addLayout(leerlingButtons);
  right->addWidget(LVLeerlingen_, 1);
  auto* lists = new QHBoxLayout();
  // The group list keeps the width its names need; the members get the rest.
  lists->addLayout(left, 0);
  lists->addLayout(right, 1);

  LHint_ = new QLabel(
      "Sleep een leerling naar een groep om de leerling ook in die groep te plaatsen.\n"
      "Dubbelklik op de leerlingnaam om de eigenschappen van de leerling te wijzigen",
      this);
  LHint_->setObjectName("LHint");
  BClose_ = new QPushButton(NotiloIcon("close"), "&Sluiten", this);
  BClose_->setObjectName("BClose");
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(LHint_, 1);
  bottom->addWidget(BClose_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(bottom);

  // The sync buttons reach their actions only through these connections.
  connect(SBSynchronizeGroepen_, &QToolButton::clicked, AGroepSync_, &QAction::trigger);
  connect(SBSynchronizeLeerlingen_, &QToolButton::clicked, ALLSync_, &QAction::trigger);
  connect(LVGroepen_, &QTreeView::doubleClicked, this, [this] { Guard([this] { GREdit_->trigger(); }); });
  connect(LVLeerlingen_, &QTreeView::doubleClicked, this, [this] { Guard([this] { LLEdit_->trigger(); }); });
  connect(BClose_, &QPushButton::clicked, this, [this] { Guard([this] { close(); }); });
  // Tab goes from the groups to the members and then to Sluiten.
  setTabOrder(LVGroepen_, LVLeerlingen_);
  setTabOrder(LVLeerlingen_, BClose_);
}

void TLeerlingForm::updateSyncButtons() {
  // A sync button is enabled only when synchronising is allowed and its action is enabled.
  // Example: online without credentials, syncAllowed_ is false, so both buttons stay disabled even
  // though the actions are enabled.
  SBSynchronizeGroepen_->setEnabled(syncAllowed_ && AGroepSync_->isEnabled());
  SBSynchronizeLeerlingen_->setEnabled(syncAllowed_ && ALLSync_->isEnabled());
}

void TLeerlingForm::showEvent(QShowEvent* event) {
  // The caption is set again on every show from the stored title.
  Guard([this] { SetFormCaption(this, title_); });
  QWidget::showEvent(event);
}

bool TLeerlingForm::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  Guard([&] {
    // Every press sets design_ anew, so a plain press clears an earlier Shift+Ctrl. The click that
    // follows runs ALLPrintExecute, which reads design_ and resets it.
    if (watched == SBPrint_ && event->type() == QEvent::MouseButtonPress) {
      // Shift and Ctrl held while pressing print open the designer once.
      const Qt::KeyboardModifiers mods = static_cast<QMouseEvent*>(event)->modifiers();
      design_ = (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier);
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Returning leaves handled false, so other keys go on to the view.
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
      if (watched == LVGroepen_) {
        GREdit_->trigger();
        handled = true;
      } else if (watched == LVLeerlingen_) {
        LLEdit_->trigger();
        handled = true;
      }
    }
  });
  // Return or Enter on a list stops here once its edit action is triggered; all else reaches the
  // view unchanged.
  return handled || QWidget::eventFilter(watched, event);
}

// Single selection means the first selected row is the only one. It is mapped through the
// mediator's model, giving null before the mediator exists or without a selection.
TGroep* TLeerlingForm::SelectedGroep() const {
  const QItemSelectionModel* selection = LVGroepen_->selectionModel();
  if (selection == nullptr || !groepenMediator_) return nullptr;
  const QModelIndexList rows = selection->selectedRows();
  return rows.isEmpty() ? nullptr : static_cast<TGroep*>(groepenMediator_->Model()->ObjectAt(rows.first().row()));
}

// Same as SelectedGroep, for the member list's display rows.
TDisplayLid* TLeerlingForm::SelectedDisplayLid() const {
  const QItemSelectionModel* selection = LVLeerlingen_->selectionModel();
  if (selection == nullptr || !ledenMediator_) return nullptr;
  const QModelIndexList rows = selection->selectedRows();
  return rows.isEmpty() ? nullptr
                        : static_cast<TDisplayLid*>(ledenMediator_->Model()->ObjectAt(rows.first().row()));
}

// ---------------------------------------------------------------- groups

void TLeerlingForm::clearGroepen() {
  // Detaching before clearing keeps the form from hearing about groups it no longer lists.
  for (TtiObject* groep : groepen_->Raw()) groep->DetachObserver(this);
  groepen_->Clear();
}

void TLeerlingForm::FillGroepen() {
  // The list holds pointers to the global groups, sorted by description with DisplayTextLess. The
  // stable sort keeps the store's order for equal names.
  std::vector<TGroep*> sorted;
  if (const TNotilo* notilo = GNotilo()) {
    TGroepList& all = *notilo->Groepen();
    sorted.reserve(static_cast<size_t>(all.Count()));
    for (int i = 0; i < all.Count(); ++i) sorted.push_back(all.GetItems(i));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TGroep* a, const TGroep* b) { return DisplayTextLess(a->Omschrijving(), b->Omschrijving()); });
  {
    TtiUpdateScope scope(*groepen_);
    clearGroepen();
    for (TGroep* groep : sorted) {
      groepen_->Add(static_cast<TtiObject*>(groep));
      // Each listed group is observed so that its freeing reaches Update and leaves the list.
      groep->AttachObserver(this);
    }
  }
  Log("Calling endupdate, debug rebuildlist is ok", lsDebug);
  // The rebuilt list has no selection: the current group is shown selected again.
  if (currentGroep_ != nullptr) SelectGroepInList(currentGroep_);
}

// Only the freeing of a group matters; other notifications change nothing here.
void TLeerlingForm::Update(TtiObject* subject, TNotifyOperation operation) {
  if (operation == noFree) groepFreed(subject);
}

void TLeerlingForm::groepFreed(TtiObject* groep) {
  // The group is going: drop it by its address without looking at it.
  if (groep == currentGroep_) SelectGroep(nullptr);
  groepen_->Remove(groep);
}

void TLeerlingForm::SelectGroepInList(TGroep* groep) {
  if (groepenMediator_) groepenMediator_->SetSelectedObject(groep);
}

void TLeerlingForm::SelectGroep(TGroep* groep) {
  // The mediator is inactive and currentGroep_ is null while the display rows are rebuilt. The
  // mediator becomes active again on both paths.
  ledenMediator_->SetActive(false);
  currentGroep_ = nullptr;
  leden_->Clear();
  if (groep != nullptr) {
    try {
      // A group whose pupils could not be read shows none, and is read again when chosen again.
      const std::string naam = groep->Omschrijving();
      // The memberships are read only when their list is not clean. A failed read sets groep to
      // null, so the label shows the prompt and no group counts as current.
      if (groep->Leden()->ObjectState() != posClean &&
          !ReadOrShowFailure(Format("De leerlingen van groep \"%s\" konden niet ingelezen worden.", naam.c_str()),
                             {"Leerlingen van groep " + naam}, [&] { groep->Leden()->Read(); }))
        groep = nullptr;
      else
        FillDisplayLeden(*groep->Leden(), *leden_);
    } catch (...) {
      ledenMediator_->SetActive(true);
      throw;
    }
  }
  ledenMediator_->SetActive(true);
  LLeerlingenInGroep_->setText(QString::fromStdString(
      groep != nullptr ? Format("Leerlingen in groep %s", groep->Omschrijving().c_str())
                       : std::string("Selecteer een groep om leerlingen te tonen")));
  // The current group is set last, after its rows exist, and the action conditions are checked
  // again with it.
  currentGroep_ = groep;
  RequestActionUpdate();
}

void TLeerlingForm::GRInsertExecute() {
  TNotilo* notilo = GNotilo();
  if (notilo == nullptr) return;
  std::string naam;
  // InputQuery returns false on cancel, and CheckGroepNaam refuses the name; either ends the
  // insert with nothing made.
  if (!InputQuery("Nieuwe groep", "Geef de naam voor de nieuwe groep:", naam)) return;
  if (!CheckGroepNaam(naam)) return;
  // The new group is added to the global list and saved before the list is rebuilt, so it appears
  // in its sorted place.
  TGroep* groep = notilo->Groepen()->AddGroep(true);
  groep->SetOmschrijving(naam);
  groep->Save();
  FillGroepen();
  // Selecting through the mediator fires selectedObjectChanged, which makes the group current.
  SelectGroepInList(groep);
}

void TLeerlingForm::GREditExecute() {
  TGroep* groep = currentGroep_;
  // A rename would be saved as the delete the group awaits.
  if (groep == nullptr || RefuseGroepWork(groep)) return;
  std::string naam = groep->Omschrijving();
  if (!InputQuery("Bewerken groep", "Geef de nieuwe naam voor de groep:", naam)) return;
  if (!CheckGroepNaam(naam)) return;
  groep->SetOmschrijving(naam);
  groep->Save();
  FillGroepen();
  // After the rebuild the renamed group is selected again at its new sorted place.
  SelectGroepInList(groep);
}

void TLeerlingForm::GRDeleteExecute() {
  TGroep* groep = currentGroep_;
  TNotilo* notilo = GNotilo();
  if (groep == nullptr || notilo == nullptr) return;
  // The subjects on the server decide, not an unread list: a deleted group
  // would leave its subjects and their columns behind.
  const std::string omschrijving = groep->Omschrijving();
  // Both lists are read only when they are not clean; a failed read ends the delete with nothing
  // marked.
  if (!ReadOrShowFailure(Format(sGroepNietVerwijderd, omschrijving.c_str()),
                         {"Vakken en leerlingen van groep " + omschrijving}, [&] {
                           if (groep->Vakken()->ObjectState() != posClean) groep->Vakken()->Read();
                           if (groep->Leden()->ObjectState() != posClean) groep->Leden()->Read();
                         }))
    return;
  // The counts may differ from what the action's condition saw before reading, so the actions are
  // updated.
  if (groep->Vakken()->Count() > 0 || groep->Leden()->Count() > 0) {
    ShowMessage(Format("De groep \"%s\" heeft nog vakken of leerlingen en kan niet verwijderd worden.",
                       groep->Omschrijving().c_str()));
    RequestActionUpdate();
    return;
  }
  TBronList& bronnen = *groep->Bronnen();
  // The sources are read only when none are loaded. A list that already holds sources is used as
  // it is.
  if (bronnen.Count() == 0 && !ReadOrShowFailure(Format(sGroepNietVerwijderd, omschrijving.c_str()),
                                                 {"Koppelingen met de administratie van groep " + omschrijving},
                                                 [&] { bronnen.Read(); }))
    return;
  // Each source and then the group leave memory only once the store's commit
  // holds their delete; what failed stays, marked for deletion, and closing asks.
  const std::string naam = "Groep " + groep->Omschrijving();
  TSaveSeries series(Format(sGroepNietVerwijderd, groep->Omschrijving().c_str()));
  for (int i = 0; i < bronnen.Count(); ++i) {
    TBron* bron = bronnen.GetItems(i);
    // A source the store never held goes straight to posDeleted. Any other source is marked
    // posDelete, so its save asks the store to delete it.
    if (bron->ObjectState() != posDeleted) bron->SetObjectState(bron->NeverStored() ? posDeleted : posDelete);
  }
  // The group is not marked while its sources are still there.
  if (series.Run([&bronnen] { bronnen.Save(); }, naam)) {
    if (groep->ObjectState() != posDeleted) groep->SetObjectState(groep->NeverStored() ? posDeleted : posDelete);
    if (groep->ObjectState() == posDelete) series.Save(*groep, naam);
  }
  series.Commit();
  // The sources whose deletion the commit confirmed are freed; the ones that failed stay, marked.
  FreeDeletedBronnen(bronnen);
  // Only a group marked for deletion goes later; one whose sources failed stays as it is.
  if (groep->ObjectState() == posDelete) series.AddToFirstLine(sGroepVerwijderdBij);
  // When Report returns false the group stays listed and selected.
  if (!series.Report()) return;
  // A group still at posDelete stays listed until a later save deletes it.
  if (groep->ObjectState() != posDeleted) return;
  // The order is: deselect, stop observing, leave this list, then the global one. The rebuild then
  // shows the remaining groups.
  SelectGroep(nullptr);
  SelectGroepInList(nullptr);
  groep->DetachObserver(this);
  groepen_->Remove(groep);
  notilo->Groepen()->Remove(groep);
  FillGroepen();
}

// ---------------------------------------------------------------- pupils

void TLeerlingForm::LLInsertExecute() {
  TNotilo* notilo = GNotilo();
  TGroep* groep = currentGroep_;
  if (notilo == nullptr || groep == nullptr || RefuseGroepWork(groep)) return;
  // The pupil is new in the global list, and AddToGroep gives it a membership in the current
  // group, which FindByGroep then returns.
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->AddToGroep(groep, 0);
  TLid* lid = leerling->Leden()->FindByGroep(groep);
  // Without OK the new pupil and its membership go again; what may have
  // reached the store is deleted there first and stays, marked, when that fails.
  auto discard = [&] {
    const std::string naam = leerling->Naam() + " " + leerling->Voornaam();
    TSaveSeries series(sLeerlingNietVerwijderd);
    // Only what is marked posDelete needs a request. The pupil is deleted only when the
    // membership's deletion did not fail.
    if (lid->ObjectState() == posDelete) series.Save(*lid, "Lidmaatschap van " + naam);
    if (leerling->ObjectState() == posDelete && !series.Failed()) series.Save(*leerling, "Leerling " + naam);
    // Both leave memory only once the commit holds their deletion.
    series.Commit();
    // When Report returns false, both objects stay in memory, marked.
    if (!series.Report()) return;
    notilo->Leden()->Remove(lid);
    notilo->Leerlingen()->Remove(leerling);
  };
  // The dialog runs its own loop, during which this form may be closed and freed.
  QPointer<TLeerlingForm> self(this);
  bool ok = false;
  try {
    ok = EditLeerling(lid, true);
  } catch (...) {
    // Even when the dialog throws, the new objects are discarded before the exception goes on.
    discard();
    throw;
  }
  if (!ok) {
    discard();
    return;
  }
  // A row is added only while this form exists and still shows the group the pupil was added to.
  if (self && currentGroep_ == groep) AddDisplayLid(*leden_, lid);
}

void TLeerlingForm::LLEditExecute() {
  TDisplayLid* display = SelectedDisplayLid();
  if (display == nullptr || !display->HasLeerling()) return;
  EditLeerling(display->Lid());
}

void TLeerlingForm::LLDeleteExecute() {
  TDisplayLid* display = SelectedDisplayLid();
  TNotilo* notilo = GNotilo();
  if (display == nullptr || !display->HasLeerling() || notilo == nullptr) return;
  TLid* lid = display->Lid();
  QPointer<TLeerlingForm> self(this);
  bool opDatum = false;
  TDateTime datum = 0;
  {
    // The dialog lives in its own scope and is gone before the save. It tells whether the pupil
    // leaves on a date or entirely.
    TLeerlingUitGroepForm form(DialogParent());
    form.SetLeerling(lid->Leerling());
    form.SetGroep(lid->Groep());
    if (form.exec() != QDialog::Accepted) return;
    opDatum = form.IsOpDatum();
    datum = form.GetDatum();
  }
  // The form may have closed while the dialog ran.
  if (!self) return;
  const std::string naam = lid->Leerling()->Naam() + " " + lid->Leerling()->Voornaam();
  // Leaving on a date only sets the end of the membership; the row stays.
  if (opDatum) lid->SetTot(datum);
  // A membership the store never held needs no request.
  else if (lid->ObjectState() != posDeleted)
    lid->SetObjectState(lid->NeverStored() ? posDeleted : posDelete);
  // What the commit did not store stays, marked for the next save, in memory and in the list.
  TSaveSeries series(sLidNietBewaard);
  // The membership is saved alone: with its end date, or as a delete request.
  series.Save(*lid, "Lidmaatschap van " + naam);
  series.Commit();
  if (!series.Report()) return;
  // The row and the membership are removed only after a full deletion that the store confirmed.
  if (opDatum || lid->ObjectState() != posDeleted) return;
  DeleteDisplayLid(*leden_, *lid);
  // The membership is unlinked from its group and pupil before it leaves the global list.
  lid->SetGroep(nullptr);
  lid->SetLeerling(nullptr);
  notilo->Leden()->Remove(lid);
}

// ---------------------------------------------------------------- drag and drop

std::unique_ptr<TLeerlingDragObject> TLeerlingForm::CreateLeerlingDragObject(const QPoint& pos) const {
  // A drag needs a selected row; the press that armed it normally selected the row under the
  // point.
  if (SelectedDisplayLid() == nullptr) return nullptr;
  const QModelIndex index = LVLeerlingen_->indexAt(pos);
  if (!index.isValid()) return nullptr;
  const auto* display = static_cast<const TDisplayLid*>(ledenMediator_->Model()->ObjectAt(index.row()));
  if (display == nullptr || !display->HasLeerling()) return nullptr;
  // The drag carries the pupil of the pressed membership, not the membership itself.
  return std::make_unique<TLeerlingDragObject>(display->Lid()->Leerling());
}

TGroep* TLeerlingForm::DropTarget(const QMimeData* data, const QPoint& pos) const {
  // Mime data from any other drag gives null here, so the drag is refused.
  const auto* drag = qobject_cast<const TLeerlingDragObject*>(data);
  if (drag == nullptr || drag->Leerling() == nullptr) return nullptr;
  const QModelIndex index = LVGroepen_->indexAt(pos);
  if (!index.isValid()) return nullptr;
  auto* groep = static_cast<TGroep*>(groepenMediator_->Model()->ObjectAt(index.row()));
  // A group awaiting its deletion takes no new member.
  if (groep == nullptr || !GroepTakesWork(groep) || groep->Leden()->FindByLeerling(drag->Leerling()) != nullptr)
    return nullptr;
  return groep;
}

bool TLeerlingForm::DropLeerling(const QMimeData* data, const QPoint& pos) {
  // The target is checked again at the drop, because the list may have changed since the last
  // move.
  TGroep* groep = DropTarget(data, pos);
  if (groep == nullptr || GNotilo() == nullptr) return false;
  // A group returned by DropTarget means the data is a pupil drag that still has its pupil.
  TLeerling* leerling = qobject_cast<const TLeerlingDragObject*>(data)->Leerling();
  leerling->AddToGroep(groep, 0);
  // The new membership is saved at once. If it is not found, nothing is saved but the drop still
  // counts.
  if (TLid* lid = leerling->Leden()->FindByGroep(groep)) lid->Save();
  return true;
}

// ---------------------------------------------------------------- synchronisation and printing

void TLeerlingForm::Synchronize(bool leerlingen) {
  // A local gradebook only shows that synchronising needs a connection.
  if (WorkingLocally()) {
    ShowMessage(sSyncOnlyOnline);
    return;
  }
  if (GNotilo() == nullptr) return;
  QPointer<TLeerlingForm> self(this);
  // The synchronisation dialog runs its own loop, during which the form may be closed.
  ShowSynchronize(leerlingen);
  if (!self) return;
  // The group list is rebuilt when the number of groups differs from the one shown.
  if (GNotilo() != nullptr && GNotilo()->Groepen()->Count() != groepen_->Count()) FillGroepen();
  // The synchronisation may have changed the memberships of the group shown,
  // here and in an open points window.
  if (currentGroep_ != nullptr) SelectGroep(currentGroep_);
  // Every open points window rebuilds its rows from its group's memberships.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* punten = qobject_cast<TPuntenForm*>(window)) ShowMembersAgain(*punten);
}

void TLeerlingForm::ALLPrintExecute() {
  // Printing uses the group selected in the list, not the current group.
  TGroep* groep = SelectedGroep();
  if (groep == nullptr) {
    ShowMessage(sSelecteerGroepVoorPrint);
    return;
  }
  // The flag is read and reset, so the next print runs normally unless Shift and Ctrl are held
  // again.
  const bool design = design_;
  design_ = false;
  TNotiloPrintDataModule module;
  if (design)
    module.DesignGroep(groep);
  else
    module.PrintGroep(groep);
}

}  // namespace notilo
