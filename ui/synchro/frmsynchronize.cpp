/*
 * A two-page dialog that brings groups and pupils over from the school administration on the
 * website. The groups page fetches sources and lesson groups and lets TCreateGroepen propose
 * groups, which the teacher can rename, add to, or fill by dragging sources onto them. The pupils
 * page fetches each source's pupils and shows the actions of TUpdateLeerlingen. One command,
 * ASynchronize, either executes the current page's actions or moves on to the pupils page; its
 * rule reads busy_, failed_ and each page's loaded and executed flags. Every execution saves the
 * gradebook straight after, and a failed preparation closes the dialog.
 */
#include "ui/synchro/frmsynchronize.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "base/datetime.h"
#include "base/format.h"
#include "core/mdldisplay_admin.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "ui/binding/listmediators.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/savefailure.h"
#include "ui/main/frmweblogin.h"
#include "ui/synchro/synchrofailure.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {

namespace {

constexpr const char* kCaption = "Synchronisatie met administratie";
// Passed to TryConnectToWebSite as the reason for each logon attempt.
constexpr const char* kLogonReason = "Testing connection to the server.";
constexpr const char* kNoLogon = "Niet aangemeld op de website: de synchronisatie kan niet verder.";
constexpr const char* kNotFetched = "De gegevens van de administratie konden niet opgehaald worden.";
// What did not happen, named in the failure message when a page could not be loaded.
constexpr const char* kGroepenNotDone = "Groepen uit de administratie";
constexpr const char* kLeerlingenNotDone = "Leerlingen uit de administratie";
// What a failed save did not store, by the step that made it; the box names the objects.
constexpr const char* kGroepenNotSaved = "De nieuwe groepen konden niet bewaard worden.";
constexpr const char* kBronnenNotSaved = "De gegevens van de leerlingen konden niet bewaard worden.";
constexpr const char* kLedenNotSaved = "De leerlingen konden niet in hun groepen geplaatst worden.";

// Sets a flag for the length of a scope and puts the former value back.
class TFlagSet {
public:
  // The former value is kept so that a nested scope puts back true rather than clearing a flag an
  // outer scope still holds.
  explicit TFlagSet(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  // The commands' rules look at the flag: they are recomputed once it drops.
  ~TFlagSet() {
    flag_ = old_;
    RequestActionUpdate();
  }
  // Not copyable: a copy would restore the flag twice.
  TFlagSet(const TFlagSet&) = delete;
  TFlagSet& operator=(const TFlagSet&) = delete;

private:
  bool& flag_;
  bool old_;
};

// The administration's sources: a drag starts from the item where the mouse
// was pressed.
// A list never narrower than its columns and texts, but one long text does
// not make it wider than half the screen.
void KeepColumnsInSight(QTreeView& list) {
  // The width the columns need, capped at half the screen's available width; for example, 1300 on
  // a screen with 1920 available becomes 960.
  int width = ColumnsWidth(list);
  if (const QScreen* screen = list.screen()) width = std::min(width, screen->availableGeometry().width() / 2);
  list.setMinimumWidth(width);
}

// Starts a drag itself once the left button has moved the start-drag distance from where it was
// pressed. The drag carries the data StartDrag makes for the pressed point; without data, the move
// goes to the normal handling.
class TBronListView : public QTreeView {
public:
  using QTreeView::QTreeView;
  std::function<std::unique_ptr<TBronDragObject>(const QPoint&)> StartDrag;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Only a left-button press is kept, because the drag distance is measured from it.
    if (event->button() == Qt::LeftButton) pressed_ = event->position().toPoint();
    QTreeView::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // For example, with a start-drag distance of 10, a move of 4 right and 6 down from the press
    // (Manhattan length 10) starts the drag.
    if ((event->buttons() & Qt::LeftButton) && StartDrag &&
        (event->position().toPoint() - pressed_).manhattanLength() >= QApplication::startDragDistance()) {
      std::unique_ptr<TBronDragObject> data;
      // StartDrag is called through Guard, like the dialog's other event handlers.
      Guard([&] { data = StartDrag(pressed_); });
      if (data) {
        auto* drag = new QDrag(this);
        // QDrag takes ownership of the mime data, so the unique_ptr lets go of it.
        drag->setMimeData(data.release());
        // exec blocks until the drag ends. The move is then consumed and not passed on to the tree
        // view.
        drag->exec(Qt::CopyAction);
        return;
      }
    }
    QTreeView::mouseMoveEvent(event);
  }

private:
  QPoint pressed_;
};

// The proposed groups: sources are dropped on them.
class TGroepenTreeView : public QTreeView {
public:
  explicit TGroepenTreeView(QWidget* parent) : QTreeView(parent) {
    setAcceptDrops(true);
    // Drops arrive at the viewport of a scroll area, so the viewport must accept them too.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
  }
  std::function<bool(const QMimeData*, const QPoint&)> DragOver;
  std::function<void(const QMimeData*, const QPoint&)> DragDrop;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Entering is allowed for a source; the node under it decides at each move.
    if (dynamic_cast<const TBronDragObject*>(event->mimeData()) != nullptr)
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    bool accepted = false;
    // Accepted only when DragOver is set and says the node under the pointer takes the source.
    Guard([&] { accepted = DragOver && DragOver(event->mimeData(), event->position().toPoint()); });
    if (accepted)
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    bool accepted = false;
    Guard([&] {
      // The target is checked again at the drop, so a drop only lands where a move over the same
      // point would have been accepted.
      accepted = DragOver && DragOver(event->mimeData(), event->position().toPoint());
      if (accepted && DragDrop) DragDrop(event->mimeData(), event->position().toPoint());
    });
    if (accepted)
      event->acceptProposedAction();
    else
      event->ignore();
  }
};

// A word-wrapped label whose text is read as UTF-8.
QLabel* Label(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

// The logon was given up: told as a failure, with what did not happen.
void ShowNoLogon(const char* notDone) {
  ShowSaveFailure(kNoLogon, {notDone}, ENotilo("Het aanmelden op de website werd niet voltooid."));
}

// Two sources match when they are the same object, or when both are non-null and share ID and
// type; a null matches only another null.
bool SameBron(const TBronData* a, const TBronData* b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->ID == b->ID && a->BronDataType == b->BronDataType;
}

}  // namespace

// The payload under MimeType is empty. The source travels as a pointer inside the object, and the
// receivers find it by casting the mime data back.
TBronDragObject::TBronDragObject(TDisplayBronData* bron) : bron_(bron) { setData(MimeType, QByteArray()); }

// Builds both tabs, the status line and the buttons, and wires the commands into actions_.
TSynchronizeForm::TSynchronizeForm(QWidget* parent) : QDialog(parent), actions_(new TActionList(this)) {
  setObjectName("SynchronizeForm");
  setWindowTitle(kCaption);
  previousStatus_ = StatusHandler;
  // The global StatusHandler is taken over so status messages land in LStatus_; the former handler
  // is kept for the destructor.
  StatusHandler = [this](const std::string& message) { DisplayStatus(message); };
  // Both analyses exist from the start, and each page fills its analysis when it is loaded.
  createGroepen_ = std::make_unique<TCreateGroepen>();
  updateLeerlingen_ = std::make_unique<TUpdateLeerlingen>();

  auto* layout = new QVBoxLayout(this);
  PCsynchronize_ = new QTabWidget(this);
  PCsynchronize_->setObjectName("PCsynchronize");
  layout->addWidget(PCsynchronize_, 1);

  TSGroepen_ = new QWidget(PCsynchronize_);
  TSGroepen_->setObjectName("TSGroepen");
  PCsynchronize_->addTab(TSGroepen_, "Groepen");
  auto* groepenPage = new QVBoxLayout(TSGroepen_);
  auto* groepenRow = new QHBoxLayout();
  auto* bronnenColumn = new QVBoxLayout();
  auto* LBronnen = Label("Leerlinggroepen in administratie", TSGroepen_);
  LBronnen->setObjectName("LBronnen");
  auto* bronList = new TBronListView(TSGroepen_);
  // The list view asks the form for the drag data of the pressed point.
  bronList->StartDrag = [this](const QPoint& position) { return LVBronnenStartDrag(position); };
  LVBronnen_ = bronList;
  LVBronnen_->setObjectName("LVBronnen");
  LVBronnen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVBronnen_->setDragEnabled(true);
  LBronnen->setBuddy(LVBronnen_);
  bronnenColumn->addWidget(LBronnen);
  bronnenColumn->addWidget(LVBronnen_, 1);
  groepenRow->addLayout(bronnenColumn, 1);

  auto* groepenColumn = new QVBoxLayout();
  auto* groepenHeader = new QHBoxLayout();
  auto* LGroepen = Label("Volgende groepen aanmaken in notiloje", TSGroepen_);
  LGroepen->setObjectName("LGroepen");
  groepenHeader->addWidget(LGroepen, 1);
  auto* ARename = new QAction(NotiloIcon("edit"), "Geselecteerde groep hernoemen", this);
  ARename->setObjectName("ARename");
  auto* AAddGroep = new QAction(NotiloIcon("add"), "Nieuwe groep aanmaken", this);
  AAddGroep->setObjectName("AAddGroep");
  SBRename_ = new QToolButton(TSGroepen_);
  SBRename_->setObjectName("SBRename");
  SBRename_->setDefaultAction(ARename);
  SBAddGroep_ = new QToolButton(TSGroepen_);
  SBAddGroep_->setObjectName("SBAddGroep");
  SBAddGroep_->setDefaultAction(AAddGroep);
  groepenHeader->addWidget(SBRename_);
  groepenHeader->addWidget(SBAddGroep_);
  groepenColumn->addLayout(groepenHeader);
  auto* groepenTree = new TGroepenTreeView(TSGroepen_);
  groepenTree->DragOver = [this](const QMimeData* data, const QPoint& position) {
    return TVGroepenDragOver(data, position);
  };
  groepenTree->DragDrop = [this](const QMimeData* data, const QPoint& position) { TVGroepenDragDrop(data, position); };
  TVGroepen_ = groepenTree;
  TVGroepen_->setObjectName("TVGroepen");
  TVGroepen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVGroepen_->setHeaderHidden(true);
  LGroepen->setBuddy(TVGroepen_);
  groepenColumn->addWidget(TVGroepen_, 1);
  groepenRow->addLayout(groepenColumn, 1);
  groepenPage->addLayout(groepenRow, 1);
  auto* Label3 = Label(
      "Sleep leerlinggroepen uit de administratie naar de groepen in het notiloje.\n"
      "Dubbelklik op de groep acties om een actie te activeren of de-activeren.",
      TSGroepen_);
  Label3->setObjectName("Label3");
  groepenPage->addWidget(Label3);

  TSleerlingen_ = new QWidget(PCsynchronize_);
  TSleerlingen_->setObjectName("TSleerlingen");
  PCsynchronize_->addTab(TSleerlingen_, "Leerlingen");
  auto* leerlingenPage = new QHBoxLayout(TSleerlingen_);
  auto* bronLeerlingenColumn = new QVBoxLayout();
  auto* Label1 = Label("Leerlingen in administratie", TSleerlingen_);
  Label1->setObjectName("Label1");
  TVBronLeerlingen_ = new QTreeView(TSleerlingen_);
  TVBronLeerlingen_->setObjectName("TVBronLeerlingen");
  TVBronLeerlingen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVBronLeerlingen_->setHeaderHidden(true);
  Label1->setBuddy(TVBronLeerlingen_);
  bronLeerlingenColumn->addWidget(Label1);
  bronLeerlingenColumn->addWidget(TVBronLeerlingen_, 1);
  leerlingenPage->addLayout(bronLeerlingenColumn, 1);
  auto* actiesColumn = new QVBoxLayout();
  auto* Label2 = Label("Acties in notiloje", TSleerlingen_);
  Label2->setObjectName("Label2");
  TVLeerlingActies_ = new QTreeView(TSleerlingen_);
  TVLeerlingActies_->setObjectName("TVLeerlingActies");
  TVLeerlingActies_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVLeerlingActies_->setHeaderHidden(true);
  Label2->setBuddy(TVLeerlingActies_);
  actiesColumn->addWidget(Label2);
  actiesColumn->addWidget(TVLeerlingActies_, 1);
  leerlingenPage->addLayout(actiesColumn, 1);

  LStatus_ = new QLabel(this);
  LStatus_->setObjectName("LStatus");
  layout->addWidget(LStatus_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ASynchronize_ = new QAction("Synchroniseren", this);
  ASynchronize_->setObjectName("ASynchronize");
  BSynchronize_ = new QPushButton(NotiloIcon("sync"), "Synchroniseren", this);
  BSynchronize_->setObjectName("BSynchronize");
  BSynchronize_->setDefault(true);
  BClose_ = new QPushButton(NotiloIcon("close"), "Sl&uiten", this);
  BClose_->setObjectName("BClose");
  BClose_->setAutoDefault(false);
  buttons->addWidget(BSynchronize_);
  buttons->addWidget(BClose_);
  layout->addLayout(buttons);

  // The button follows its command's caption and enabled state.
  connect(ASynchronize_, &QAction::changed, BSynchronize_, [this] {
    BSynchronize_->setText(ASynchronize_->text());
    BSynchronize_->setEnabled(ASynchronize_->isEnabled());
  });
  // The button only triggers the action, so the action's update rule is the one place that decides
  // whether a click does anything.
  connect(BSynchronize_, &QPushButton::clicked, ASynchronize_, &QAction::trigger);
  connect(BClose_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });
  // Each command gets an update rule and an execute handler; UpdateActions recomputes the rules.
  actions_->Add(
      ASynchronize_, [this] { return ASynchronizeUpdate(); }, [this] { ASynchronizeExecute(); });
  actions_->Add(
      ARename,
      [this] {
        // Renaming needs the groups loaded, not yet executed, no failure, and a proposed new group
        // selected.
        return !groepenExecuted_ && !failed_ && groepenMediator_ != nullptr &&
               dynamic_cast<TAddGroepAction*>(groepenMediator_->SelectedAction()) != nullptr;
      },
      [this] { SBRenameClick(); });
  actions_->Add(
      AAddGroep, [this] { return !groepenExecuted_ && !failed_ && groepenMediator_ != nullptr; }, [this] { SBAddGroepClick(); });

  connect(TVGroepen_, &QTreeView::doubleClicked, this, [this] { Guard([this] { TVGroepenDblClick(); }); });
  connect(TVLeerlingActies_, &QTreeView::doubleClicked, this,
          [this] { Guard([this] { TVLeerlingActiesDblClick(); }); });
  // Changing tab re-evaluates the commands, because ASynchronize's caption and rule depend on the
  // current page.
  connect(PCsynchronize_, &QTabWidget::currentChanged, this, [this] { Guard([this] { actions_->UpdateActions(); }); });

  bronnenMediator_ = std::make_unique<TtiListViewMediatorView>();
  bronnenMediator_->SetColumns({TListColumn("Brontype", "Soort", ScaleX(50)), TListColumn("Code", "", ScaleX(80)),
                                TListColumn("Omschrijving", "", ScaleX(200))});
  bronnenMediator_->SetView(LVBronnen_);

  setTabOrder(LVBronnen_, TVGroepen_);
  setTabOrder(TVGroepen_, BSynchronize_);
  setTabOrder(BSynchronize_, BClose_);
  resize(760, 520);
  actions_->UpdateActions();
  SetupForm(this, kCaption);
}

// Gives back the status handler that the constructor replaced.
TSynchronizeForm::~TSynchronizeForm() { StatusHandler = previousStatus_; }

void TSynchronizeForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt calls showEvent every time the dialog is shown; the first load is scheduled only once.
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the show: the dialog's own loop must be running when a load ends it.
  QPointer<TSynchronizeForm> self(this);
  // QPointer covers the case where the dialog is gone by the time the timer fires.
  QTimer::singleShot(0, this, [self] {
    if (self) Guard([&] { self->FormShow(); });
  });
}

void TSynchronizeForm::FormShow() {
  if (shown_) return;
  shown_ = true;
  // leerlingenOnly_ opens the dialog straight on the pupils page.
  if (leerlingenOnly_)
    LoadLeerlingenPage();
  else
    LoadGroepenPage();
}

void TSynchronizeForm::DisplayStatus(const std::string& message) {
  // Painted at once, without the event loop: the step that shows it runs to its end.
  LStatus_->setText(QString::fromStdString(message));
  LStatus_->repaint();
}

bool TSynchronizeForm::OnGroepenPage() const { return PCsynchronize_->currentWidget() == TSGroepen_; }

bool TSynchronizeForm::GroepenToExecute() const {
  // True only while loaded group proposals exist, at least one action is present, and they have
  // not been executed.
  return groepenLoaded_ && !groepenExecuted_ && createGroepen_->Actions()->Count() > 0;
}

void TSynchronizeForm::LoadGroepenPage() {
  PCsynchronize_->setCurrentWidget(TSGroepen_);
  // Going back to a page that is already loaded fetches nothing again.
  if (groepenLoaded_) return;
  TFlagSet busy(busy_);
  TStatusScope status("Ophalen klassen en groepen");
  TWebSiteComm comm;
  // A logon that is given up leaves groepenLoaded_ false, so a later call tries again.
  if (!TryConnectToWebSite(comm, kLogonReason, false)) {
    ShowNoLogon(kGroepenNotDone);
    return;
  }
  // Set before the fetch, so a fetch that fails halfway is never repeated on top of what it added;
  // PreparationFailed closes the dialog in that case.
  groepenLoaded_ = true;
  try {
    FetchGroepen(comm);
  } catch (const std::exception& e) {
    PreparationFailed();
    ShowSynchroFailure(kNotFetched, {kGroepenNotDone}, e);
    return;
  }
  actions_->UpdateActions();
}

void TSynchronizeForm::FetchGroepen(TWebSiteComm& comm) {
  // Both lists are fetched for the school year of today's date.
  const int schooljaar = SchooljaarOf(Now());

  std::unique_ptr<TBronDataList> bronnen = comm.GetBronnen(schooljaar);
  // Each source goes to both analyses. The list itself then moves into displayBronnen_, which the
  // sources view shows.
  updateLeerlingen_->Bronnen.clear();
  for (int i = 0; i < bronnen->Length(); ++i) {
    updateLeerlingen_->Bronnen.push_back(bronnen->GetItems(i));
    createGroepen_->Bronnen.push_back(bronnen->GetItems(i));
  }
  displayBronnen_ = std::make_unique<TDisplayBronDataList>(std::move(bronnen));
  bronnenMediator_->SetSubject(displayBronnen_.get());
  bronnenMediator_->SetActive(true);

  lesGroepen_ = comm.GetGroepen(schooljaar);
  for (int i = 0; i < lesGroepen_->Length(); ++i) createGroepen_->LesGroepen.push_back(lesGroepen_->GetItems(i));
  // Analyse builds the proposed actions from the sources and lesson groups, and groepenMediator_
  // shows them in the tree.
  createGroepen_->Analyse();
  groepenMediator_ = std::make_unique<TUpdateActionMediator>(createGroepen_->Actions(), TVGroepen_);
  // The sources' columns and the action texts stay in sight; the window grows for them.
  for (QTreeView* list : {LVBronnen_, TVGroepen_}) KeepColumnsInSight(*list);
  // A change of selection re-evaluates the rename command.
  connect(groepenMediator_.get(), &TUpdateActionMediator::selectedObjectChanged, this,
          [this] { Guard([this] { TVGroepenSelectionChanged(); }); });
}

void TSynchronizeForm::PreparationFailed() {
  // Nothing may act on half-read proposals: every command is off and the
  // dialog goes; the caller's guard shows the failure.
  failed_ = true;
  actions_->UpdateActions();
  reject();
}

void TSynchronizeForm::LoadLeerlingenPage() {
  PCsynchronize_->setCurrentWidget(TSleerlingen_);
  if (leerlingenLoaded_) return;
  TFlagSet busy(busy_);
  TStatusScope status("Ophalen groepen en leerlingen");
  TWebSiteComm comm;
  if (!TryConnectToWebSite(comm, kLogonReason, false)) {
    ShowNoLogon(kLeerlingenNotDone);
    return;
  }
  // From here on the page counts as loaded: a second load would add every
  // source and action once more.
  leerlingenLoaded_ = true;
  try {
    FetchLeerlingen(comm);
    // The pupils of a group come through its sources: a group an earlier run
    // left without some of them is completed first, and pupil data is never
    // called correct while one is incomplete. A teacher who saw the groups
    // page in this dialog has chosen already and is only told.
    const bool acties = updateLeerlingen_->Actions()->Count() > 0;
    std::vector<std::string> unlinked;
    // The check fetches the lesson groups again, so it runs only when the groups page was not
    // loaded or there are no pupil actions.
    if (!groepenLoaded_ || !acties) unlinked = UnlinkedGroepen(comm);
    // If groups are incomplete and the groups page was not seen, the dialog goes back to it.
    // Otherwise any pupil actions are shown. With no actions, the teacher hears either that all is
    // correct or which groups are incomplete.
    if (!unlinked.empty() && !groepenLoaded_)
      BackToGroepen(comm, unlinked);
    else if (acties)
      ShowLeerlingActies();
    else if (unlinked.empty())
      ShowMessage(
          "De leerlinggegevens in het notiloje zijn correct,\n"
          "er is geen bijkomende synchronizatie nodig.");
    else
      ShowMessage(UnlinkedMessage(unlinked));
  } catch (const std::exception& e) {
    PreparationFailed();
    ShowSynchroFailure(kNotFetched, {kLeerlingenNotDone}, e);
    return;
  }
  actions_->UpdateActions();
}

void TSynchronizeForm::FetchLeerlingen(TWebSiteComm& comm) {
  // When the groups page was loaded, its sources are copied into this page's own list; only
  // without them are the sources fetched.
  if (!createGroepen_->Bronnen.empty()) {
    leerlingBronnen_ = std::make_unique<TBronDataList>();
    for (const TBronData* record : createGroepen_->Bronnen) leerlingBronnen_->AddItem()->Assign(*record);
  } else {
    leerlingBronnen_ = comm.GetBronnen(SchooljaarOf(Now()));
  }
  // Cleared first, because FetchGroepen also filled this list.
  updateLeerlingen_->Bronnen.clear();
  for (int i = 0; i < leerlingBronnen_->Length(); ++i)
    updateLeerlingen_->Bronnen.push_back(leerlingBronnen_->GetItems(i));

  for (TBronData* record : updateLeerlingen_->Bronnen) {
    std::string kind;
    BronDataTypeName(record->BronDataType, kind);
    std::unique_ptr<TBronLeerlingList> leerlingen;
    {
      // The status scope covers only the fetch of one source's pupils.
      TStatusScope fetching(Format("Ophalen leerlingen voor %s %s", kind.c_str(), record->Omschrijving.c_str()));
      leerlingen = comm.GetBronLeerlingen(record->ID, record->BronDataType);
    }
    // bronLeerlingen_ owns the pupil lists; each TBronWithLeerlingen gets its source and a pointer
    // to its list.
    bronLeerlingen_.push_back(std::move(leerlingen));
    updateLeerlingen_->BronWithLeerlingen()->Add(
        std::make_unique<TBronWithLeerlingen>(record, bronLeerlingen_.back().get()));
  }
  updateLeerlingen_->Analyse();
}

void TSynchronizeForm::ShowLeerlingActies() {
  bronLeerlingenMediator_ =
      std::make_unique<TBronWithleerlingDataMediator>(updateLeerlingen_->BronWithLeerlingen(), TVBronLeerlingen_);
  leerlingActiesMediator_ = std::make_unique<TUpdateActionMediator>(updateLeerlingen_->Actions(), TVLeerlingActies_);
  for (QTreeView* list : {TVBronLeerlingen_, TVLeerlingActies_}) KeepColumnsInSight(*list);
}

std::vector<std::string> TSynchronizeForm::UnlinkedGroepen(TWebSiteComm& comm) {
  // The groups page's own analysis finds a group an earlier run left without
  // some of its lesson group's sources.
  TCreateGroepen check;
  // A separate TCreateGroepen runs only as a check; its proposals are never shown or executed.
  for (int i = 0; i < leerlingBronnen_->Length(); ++i) check.Bronnen.push_back(leerlingBronnen_->GetItems(i));
  std::unique_ptr<TLesGroepList> lesGroepen = comm.GetGroepen(SchooljaarOf(Now()));
  for (int i = 0; i < lesGroepen->Length(); ++i) check.LesGroepen.push_back(lesGroepen->GetItems(i));
  check.Analyse();
  std::vector<std::string> names;
  // Only proposals that adopt an existing group count, and the names returned are those groups'
  // descriptions.
  for (int i = 0; i < check.Actions()->Count(); ++i)
    if (const auto* groep = dynamic_cast<const TAddGroepAction*>(check.Actions()->Items(i)); groep && groep->Adopted())
      names.push_back(groep->Adopted()->Omschrijving());
  return names;
}

std::string TSynchronizeForm::UnlinkedMessage(const std::vector<std::string>& unlinked) const {
  // The advice depends on whether this dialog already created groups: if it did, the run has to
  // start again.
  return "Deze groepen zijn nog niet volledig gekoppeld aan de administratie:\n" + ShortList(unlinked) + "\n" +
         (groepenExecuted_ ? "Start de synchronisatie opnieuw om ze aan te vullen."
                           : "Vul ze aan op de pagina \"Groepen\"; daarna volgen de leerlingen.");
}

void TSynchronizeForm::BackToGroepen(TWebSiteComm& comm, const std::vector<std::string>& unlinked) {
  ShowMessage(UnlinkedMessage(unlinked));
  // The pupils are read again once the groups are complete.
  leerlingenLoaded_ = false;
  // Everything the pupils fetch built is dropped, so a later load starts fresh.
  updateLeerlingen_ = std::make_unique<TUpdateLeerlingen>();
  bronLeerlingen_.clear();
  leerlingBronnen_.reset();
  // The groups page is marked loaded before its fetch, as in LoadGroepenPage.
  groepenLoaded_ = true;
  FetchGroepen(comm);
  PCsynchronize_->setCurrentWidget(TSGroepen_);
}

bool TSynchronizeForm::ASynchronizeUpdate() {
  const bool groepenPage = OnGroepenPage();
  // On the groups page, with nothing left to execute, the caption reads "Naar leerlingen". It is
  // set before the busy check, so the caption follows the page even while the command is off.
  ASynchronize_->setText(groepenPage && !GroepenToExecute() ? "Naar leerlingen" : "Synchroniseren");
  if (busy_ || failed_) return false;
  // On the groups page the command is on as soon as either page is loaded: it either executes the
  // groups or moves on.
  if (groepenPage) return GroepenToExecute() || groepenLoaded_ || leerlingenLoaded_;
  return leerlingenLoaded_ && !leerlingenExecuted_ && updateLeerlingen_->Actions()->Count() > 0;
}

void TSynchronizeForm::ASynchronizeExecute() {
  // The rule is checked again at the moment of execution.
  if (!ASynchronizeUpdate()) return;
  {
    // busy_ holds for the whole step, so the commands stay off while a message box of the step is
    // open.
    TFlagSet busy(busy_);
    if (!OnGroepenPage())
      ExecuteLeerlingen();
    else if (GroepenToExecute())
      ExecuteGroepen();
    else
      ToLeerlingen();
  }
  actions_->UpdateActions();
}

bool TSynchronizeForm::SaveGradebook(const char* notSaved) {
  // A failure leaves the objects marked for the next save: closing the
  // gradebook asks about them, and the teacher is told what is not stored.
  saveFailed_ = !SaveOrShowFailure(notSaved, [] { SaveNotiloData(); });
  return !saveFailed_;
}

void TSynchronizeForm::ToLeerlingen() {
  // The pupils page reads the groups' memberships from the server: groups
  // whose save failed are stored first.
  if (saveFailed_ && !SaveGradebook(kGroepenNotSaved)) return;
  LoadLeerlingenPage();
  // Saves what loading the pupils page changed, reported under the pupils' data message.
  SaveGradebook(kBronnenNotSaved);
}

void TSynchronizeForm::ExecuteGroepen() {
  groepenMediator_->SetStateImages(true);
  // Marked before running: a failure halfway must not let the groups be made twice.
  groepenExecuted_ = true;
  createGroepen_->Execute();
  // The new groups reach the server before the pupils page reads their
  // sources and memberships, and before the question tells of their creation.
  if (!SaveGradebook(kGroepenNotSaved)) return;
  // The error count chooses the question; for example, 2 errors ask whether to go on with the
  // pupils anyway.
  const int errors = createGroepen_->ErrorCount();
  std::string question = "De groepen werden met succes aangemaakt.\nWenst u de leerlingen te synchroniseren ?";
  if (errors != 0)
    question = Format(
        "Er traden %d fouten op bij het aanmaken van de groepen.\nWenst u toch leerlingen te synchroniseren ?", errors);
  actions_->UpdateActions();
  // Yes loads the pupils page now. No leaves the dialog on the groups page, where the command now
  // reads "Naar leerlingen".
  if (MessageDlg("Informatie", question, mtInformation, {ButtonYes(), ButtonNo()}) == mrYes) LoadLeerlingenPage();
}

void TSynchronizeForm::ExecuteLeerlingen() {
  if (leerlingActiesMediator_) leerlingActiesMediator_->SetStateImages(true);
  // Marked before running, like the groups, so the actions cannot be carried out twice.
  leerlingenExecuted_ = true;
  const int done = updateLeerlingen_->Execute();
  // The memberships are stored before anything is said about them.
  const bool saved = SaveGradebook(kLedenNotSaved);
  // IDs are synchronized whenever some action was carried out, whether or not the save succeeded.
  if (done > 0) SynchronizeLeerlingIDs();
  const int errors = updateLeerlingen_->ErrorCount();
  // Errors are reported first. The success message needs at least one action done and a successful
  // save.
  if (errors != 0)
    MessageDlg("Informatie", Format("Er traden %d fouten op bij het aanpassen van de leerlinggroepen.", errors),
               mtInformation, {ButtonOK()});
  else if (done > 0 && saved)
    ShowMessage("De leerlingen werden met succes in de groepen geplaatst.");
  // The dialog closes after the pupils step in every case; reject ends exec with Rejected.
  reject();
}

void TSynchronizeForm::SynchronizeLeerlingIDs() {
  TStatusScope status("Synchroniseren leerling IDs");
  TWebSiteComm comm;
  if (TryConnectToWebSite(comm, kLogonReason, false))
    comm.SynchronizeLeerlingIDs(GNotilo() != nullptr ? GNotilo()->Leerlingen() : nullptr);
  else
    ShowNoLogon("Leerling IDs van de administratie");
}

std::unique_ptr<TBronDragObject> TSynchronizeForm::LVBronnenStartDrag(const QPoint& position) {
  // No drag starts before the sources are shown, nor from empty space in the list.
  if (!bronnenMediator_ || !bronnenMediator_->Active()) return nullptr;
  const QModelIndex item = LVBronnen_->indexAt(position);
  if (!item.isValid()) return nullptr;
  // The row is mapped to its display object through the mediator's model.
  auto* bron = dynamic_cast<TDisplayBronData*>(bronnenMediator_->Model()->ObjectAt(item.row()));
  if (bron == nullptr) return nullptr;
  return std::make_unique<TBronDragObject>(bron);
}

TAddGroepAction* TSynchronizeForm::DropTarget(const QMimeData* data, const QPoint& position) const {
  const auto* drag = dynamic_cast<const TBronDragObject*>(data);
  // Nothing can be dropped once the groups have been executed.
  if (drag == nullptr || drag->Bron() == nullptr || !groepenMediator_ || groepenExecuted_) return nullptr;
  TAddGroepAction* groep = nullptr;
  // Walks from the node under the pointer up through its parents, so a drop on a child node
  // targets the group above it.
  for (QModelIndex node = TVGroepen_->indexAt(position); node.isValid() && groep == nullptr; node = node.parent())
    groep = dynamic_cast<TAddGroepAction*>(groepenMediator_->ActionOfNode(node));
  if (groep == nullptr) return nullptr;
  // A source the group gets already, from the proposal or from an earlier drop, is refused.
  const TBronData* record = drag->Bron()->Data();
  for (int i = 0; i < groep->Bronnen()->Count(); ++i) {
    const auto* bron = dynamic_cast<const TAddBronAction*>(groep->Bronnen()->GetItems(i));
    if (bron != nullptr && SameBron(bron->BronData(), record)) return nullptr;
  }
  // A group an earlier run made keeps the sources it has.
  if (const TGroep* adopted = groep->Adopted(); adopted != nullptr && record != nullptr)
    for (int i = 0; i < adopted->Bronnen()->Count(); ++i)
      if (IsBronOf(*adopted->Bronnen()->GetItems(i), *record)) return nullptr;
  return groep;
}

bool TSynchronizeForm::TVGroepenDragOver(const QMimeData* data, const QPoint& position) const {
  return DropTarget(data, position) != nullptr;
}

void TSynchronizeForm::TVGroepenDragDrop(const QMimeData* data, const QPoint& position) {
  TAddGroepAction* groep = DropTarget(data, position);
  if (groep == nullptr) return;
  auto bron = std::make_unique<TAddBronAction>();
  bron->SetGroep(groep);
  // The cast holds, because DropTarget only returns a group for a TBronDragObject that has a
  // source.
  bron->SetBronData(static_cast<const TBronDragObject*>(data)->Bron()->Data());
  groep->Bronnen()->Add(std::move(bron));
  // Rebuilding the model makes the new source appear under its group.
  groepenMediator_->Model()->Rebuild();
}

void TSynchronizeForm::TVGroepenDblClick() {
  if (!groepenMediator_) return;
  // A double click toggles whether the selected action will be carried out.
  if (TSynchronizeAction* action = groepenMediator_->SelectedAction()) action->SetSelected(!action->Selected());
}

void TSynchronizeForm::TVLeerlingActiesDblClick() {
  if (!leerlingActiesMediator_) return;
  if (TSynchronizeAction* action = leerlingActiesMediator_->SelectedAction()) action->SetSelected(!action->Selected());
}

void TSynchronizeForm::TVGroepenSelectionChanged() { actions_->UpdateActions(); }

void TSynchronizeForm::SBRenameClick() {
  if (!groepenMediator_ || groepenExecuted_ || failed_) return;
  auto* groep = dynamic_cast<TAddGroepAction*>(groepenMediator_->SelectedAction());
  if (groep == nullptr) return;
  std::string naam = groep->GroepNaam();
  // The new name is taken only when the input is confirmed and CheckGroepNaam accepts it.
  if (InputQuery("notilo leerlinggroep hernoemen.", "Geef de nieuwe naam voor de leerlinggroep:", naam) &&
      CheckGroepNaam(naam))
    groep->SetGroepNaam(naam);
}

void TSynchronizeForm::SBAddGroepClick() {
  if (!groepenMediator_ || groepenExecuted_ || failed_) return;
  std::string naam;
  if (!InputQuery("Nieuwe groep", "Geef de naam voor de nieuwe groep:", naam) || !CheckGroepNaam(naam)) return;
  auto groep = std::make_unique<TAddGroepAction>();
  groep->SetGroepNaam(naam);
  // The new group starts without sources; sources are dropped on it afterwards.
  createGroepen_->Actions()->Add(std::move(groep));
  // The synchronize command's rule counts the actions, so it is recomputed here.
  actions_->UpdateActions();
}

bool ShowSynchronize(bool leerlingenOnly) {
  TSynchronizeForm form(DialogParent());
  form.SetLeerlingenOnly(leerlingenOnly);
  // True only when the dialog ended by being accepted.
  return form.exec() == QDialog::Accepted;
}

}  // namespace notilo
