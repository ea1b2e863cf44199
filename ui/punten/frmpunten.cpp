/*
 * Builds the points window: a group list in a splitter on the left, a tab bar of subject sheets,
 * and a grid of students against columns, with filter buttons, command buttons and a status bar.
 * Choosing a group runs GroepSelected, then LoadGroep, which reads the group's data, makes it
 * current and shows it. Showing a group fills leden_ and the tabs, and choosing a tab fills
 * toetsen_ with that sheet's columns. The grid mediator draws leden_ against toetsen_. The flags
 * loading_, choosing_, showingVakken_ and modelDropped_, together with pendingGroep_, decide
 * whether a choice loads now, later or never. One window is kept in gPuntenForm; while shown it
 * owns the global StatusHandler, and the destructor gives the handler back.
 */
#include "ui/punten/frmpunten.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/inifile.h"
#include "base/regional.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "core/status.h"
#include "opf/log.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "ui/binding/listmediators.h"
#include "ui/binding/observerbridge.h"
#include "ui/binding/tabcontrolmediator.h"
#include "ui/common/actions.h"
#include "ui/common/awaitingdeletion.h"
#include "ui/common/commands.h"
#include "ui/common/formstorage.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/common/savefailure.h"
#include "ui/main/frmweblogin.h"
#include "ui/punten/dlgfiltertypebeoordelingen.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/mednotilo_puntengrid.h"


namespace notilo {

namespace {

// The one points window. The window deletes itself on close, so this QPointer then goes null and
// ShowPuntenForm builds a new window on the next call.
QPointer<TPuntenForm> gPuntenForm;

// Turns the model's std::string text into a QString for the widgets; fromStdString reads the bytes
// as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

TEnvironment* Config() { return GEnvironment(); }

// Without an environment, both checks answer false: no sync credentials and not local.
bool HasSyncCredentials() { return Config() != nullptr && Config()->HasSyncCredentials(); }

bool IsLocal() { return Config() != nullptr && Config()->IsLocal(); }

// A picture of the buttons' picture list: a short label on a rounded plate,
// lit when `on`.
QIcon LabelIcon(const QString& label, bool on, const QColor& color) {
  // 24 by 24 pixels, the same icon size MakeButton gives every button.
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Off, the plate is grey whatever the colour; on, it is filled with the colour and framed in a
  // darker shade of it.
  painter.setPen(QPen(on ? color.darker(140) : QColor(0x9e, 0x9e, 0x9e), 1.5));
  painter.setBrush(on ? color : QColor(0xee, 0xee, 0xee));
  painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
  QFont font = painter.font();
  font.setBold(true);
  // A label longer than one character gets the smaller 10-pixel font so it fits on the 21-pixel
  // plate.
  font.setPixelSize(label.size() > 1 ? 10 : 13);
  painter.setFont(font);
  painter.setPen(on ? Qt::white : QColor(0x75, 0x75, 0x75));
  painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, label);
  return QIcon(pixmap);
}

// The filter pictures by index: an even index is the "off" picture, the odd
// one after it the "on" picture of the same button.
QIcon FilterPicture(int index) {
  // UpdateFilterButtons uses these pairs: 2/3 "F" for the type filter, 4/5 "B" for computed
  // columns, 6/7 "I" for entered columns, and 8/9, 10/11, 12/13 for trimesters 1 to 3. For
  // example, index 9 is trimester 1 lit.
  static const char* const labels[] = {"", "", "F", "F", "B", "B", "I", "I", "1", "1", "2", "2", "3", "3"};
  const QColor color(0x2e, 0x7d, 0x32);
  // An odd index draws the lit plate. Every filter picture shares the same green.
  return LabelIcon(QString::fromLatin1(labels[index]), index % 2 == 1, color);
}

// The buttons never take focus, so the keyboard stays in the list or the grid. Each button gets
// its command later, when CreateActions binds an action to it with setDefaultAction.
QToolButton* MakeButton(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(24, 24));
  button->setAutoRaise(true);
  return button;
}

// Shows the regional short date, and adds the time of day only when the value is not exactly
// midnight. A column dated 00:00:00.000 shows the date alone; one dated at half past two in the
// afternoon also gets its time in hh:nn:ss form.
std::string DateTimeText(TDateTime datum) {
  std::string text = FormatDateTime(RegionalSettings().ShortDateFormat, datum);
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
  DecodeTime(datum, hour, minute, second, msec);
  if (hour != 0 || minute != 0 || second != 0 || msec != 0) text += " " + FormatDateTime("hh:nn:ss", datum);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- creation

TPuntenForm::TPuntenForm(QWidget* owner)
    : QWidget(owner, Qt::Window),
      groepen_(std::make_unique<TGroepList>(nullptr, false)),
      toetsen_(std::make_unique<TBaseToetsList>(nullptr, false)),
      leden_(std::make_unique<TBaseObjectList>(nullptr, true)) {
  // With WA_DeleteOnClose, closing destroys the window, and the destructor drops the model.
  setObjectName("PuntenForm");
  setAttribute(Qt::WA_DeleteOnClose);
  savedTitle_ = sPuntenFormCaption;
  setWindowTitle(Q(savedTitle_));
  resize(1000, 640);
  // Controls come first because CreateActions binds its actions to the buttons created here.
  CreateControls();
  CreateActions();

  // groepen_ holds the gradebook's groups sorted by description with DisplayTextLess. stable_sort
  // keeps their original order among equal descriptions. Without a gradebook the list stays empty,
  // and FormShow then gives the grid only its header row.
  if (TNotilo* notilo = GNotilo()) {
    std::vector<TGroep*> groepen;
    for (TtiObject* item : *notilo->Groepen()) groepen.push_back(static_cast<TGroep*>(item));
    std::stable_sort(groepen.begin(), groepen.end(),
                     [](const TGroep* a, const TGroep* b) { return DisplayTextLess(a->Omschrijving(), b->Omschrijving()); });
    for (TGroep* groep : groepen) groepen_->Add(static_cast<TtiObject*>(groep));
  }

  // The group list shows groepen_ in a single "Omschrijving" column.
  groepMediator_ = std::make_unique<TtiListViewMediatorView>();
  groepMediator_->SetView(LVGroepen);
  groepMediator_->AddColumn("Omschrijving", "Omschrijving", ScaleX(200));
  groepMediator_->SetSubject(groepen_.get());
  groepMediator_->SetActive(true);
  // The tab mediator gets no subject here; ShowVakken hands it each loaded group's sheets.
  vakMediator_ = std::make_unique<TTabControlMediator>();
  vakMediator_->SetView(TCVakken);
  vakMediator_->SetDisplayFieldName("Naam");
  // The grid mediator is bound to leden_ and toetsen_. These list objects stay the same for the
  // window's life; only their contents change.
  RecreateGridMediator();

  connect(groepMediator_.get(), &TtiListMediatorView::selectedObjectChanged, this,
          [this](TtiObject* object) { Guard([&] { GroepSelected(object); }); });
  connect(vakMediator_.get(), &TTabControlMediator::selectedObjectChanged, this,
          [this](TtiObject* object) { Guard([&] { VakTabChanged(object); }); });
  // SetCurrentGroep points this watcher at the current group. If the gradebook frees that group,
  // the handler forgets it, empties the columns and students, and updates the actions, so the grid
  // never shows a freed group. A freed pending group is forgotten too, so LoadPendingGroep never
  // receives it.
  groepWatch_ = std::make_unique<TObserverBridge>();
  connect(groepWatch_.get(), &TObserverBridge::itemFreed, this, [this](TtiObject* freed) {
    Guard([&] {
      if (pendingGroep_ == freed) pendingGroep_ = nullptr;
      if (currentGroep_ != freed) return;
      // Its subjects, members and columns have gone with it.
      currentGroep_ = nullptr;
      groepWatch_->DetachAll();
      // The mediators rest while the lists are emptied. Only the grid mediator comes back, over
      // empty lists; the tab mediator stays inactive, so no tabs are left.
      if (gridMediator_) gridMediator_->SetActive(false);
      if (vakMediator_) vakMediator_->SetActive(false);
      toetsen_->Clear();
      leden_->Clear();
      if (gridMediator_) gridMediator_->SetActive(true);
      RequestActionUpdate();
    });
  });

  // A class with its columns wants the room a large screen offers.
  SetupForm(this, savedTitle_)->SetScreenShare(0.9, 1.0);
  // RestoreGroepenPanel finds its ini file through a TMyIniPropStorage child. Without such a
  // child, the panel keeps its defaults and StoreGroepenPanel writes nothing.
  RestoreGroepenPanel();
  UpdateShowHide();
  UpdateFilterButtons();
}

TPuntenForm::~TPuntenForm() {
  // The status handler is given back first, so messages no longer reach this window. DropModel
  // then lets the mediators go and empties the lists.
  Guard([this] {
    RestoreStatusHandler();
    DropModel();
  });
}

void TPuntenForm::CreateControls() {
  // The left panel holds a caption and the one-column group list. It sits in the splitter, so it
  // can be resized, and SBShowHide can hide it.
  PGroepen = new QWidget(this);
  PGroepen->setObjectName("PGroepen");
  LGroepen = new QLabel("Groepen", PGroepen);
  LGroepen->setObjectName("LGroepen");
  LVGroepen = new QTreeView(PGroepen);
  LVGroepen->setObjectName("LVGroepen");
  LVGroepen->setSelectionMode(QAbstractItemView::SingleSelection);
  LVGroepen->setSelectionBehavior(QAbstractItemView::SelectRows);
  LVGroepen->setAllColumnsShowFocus(true);
  // The one column takes the list's width: no horizontal scroll bar for a few pixels.
  LVGroepen->header()->setStretchLastSection(false);
  LVGroepen->header()->setSectionResizeMode(QHeaderView::Stretch);
  LGroepen->setBuddy(LVGroepen);
  auto* groepenLayout = new QVBoxLayout(PGroepen);
  groepenLayout->setContentsMargins(4, 4, 0, 4);
  groepenLayout->addWidget(LGroepen);
  groepenLayout->addWidget(LVGroepen, 1);

  auto* center = new QWidget(this);
  SBShowHide = MakeButton(center, "SBShowHide");
  // Tabs keep the width of their text, and scroll arrows appear once the sheets no longer fit.
  TCVakken = new QTabBar(center);
  TCVakken->setObjectName("TCVakken");
  TCVakken->setFocusPolicy(Qt::NoFocus);
  TCVakken->setExpanding(false);
  TCVakken->setUsesScrollButtons(true);
  SBAddVak = MakeButton(center, "SBAddVak");
  SBEditVak = MakeButton(center, "SBEditVak");
  SBDeleteVak = MakeButton(center, "SBDeleteVak");
  auto* tabRow = new QHBoxLayout;
  tabRow->addWidget(SBShowHide);
  tabRow->addWidget(TCVakken, 1);
  tabRow->addWidget(SBAddVak);
  tabRow->addWidget(SBEditVak);
  tabRow->addWidget(SBDeleteVak);

  // The filter buttons stand in a column left of the grid. pictureIndex -1 means no picture has
  // been loaded yet, so the first SetFilterImage call always loads one.
  SBFilterTrimester1 = MakeButton(center, "SBFilterTrimester1");
  SBFilterTrimester2 = MakeButton(center, "SBFilterTrimester2");
  SBFilterTrimester3 = MakeButton(center, "SBFilterTrimester3");
  SBFilterIngaveToets = MakeButton(center, "SBFilterIngaveToets");
  SBFilterBerekenToets = MakeButton(center, "SBFilterBerekenToets");
  SBFilterTypeBeoordeling = MakeButton(center, "SBFilterTypeBeoordeling");
  auto* filterBar = new QVBoxLayout;
  for (QToolButton* button : {SBFilterTrimester1, SBFilterTrimester2, SBFilterTrimester3, SBFilterIngaveToets,
                              SBFilterBerekenToets, SBFilterTypeBeoordeling}) {
    button->setProperty("pictureIndex", -1);
    filterBar->addWidget(button);
  }
  filterBar->addStretch(1);

  // Three fixed columns and one header row. GridHeaderClick treats FixedCols as the first column
  // that can become current, and GridHint treats row 0 as the header.
  GPunten = new TDrawGrid(center);
  GPunten->setObjectName("GPunten");
  GPunten->SetFixedCols(3);
  GPunten->SetFixedRows(1);
  GPunten->SetDefaultRowHeight(28);

  SBAddIngaveToets = MakeButton(center, "SBAddIngaveToets");
  SBAddTotaalToets = MakeButton(center, "SBAddTotaalToets");
  SBEditToets = MakeButton(center, "SBEditToets");
  SBDeleteToets = MakeButton(center, "SBDeleteToets");
  SBIngavePunten = MakeButton(center, "SBIngavePunten");
  SBCopyToets = MakeButton(center, "SBCopyToets");
  SBImportToetsen = MakeButton(center, "SBImportToetsen");
  SBUploadPunten = MakeButton(center, "SBUploadPunten");
  SBPrint = MakeButton(center, "SBPrint");
  SBExport = MakeButton(center, "SBExport");
  SBClose = MakeButton(center, "SBClose");
  // The command buttons stand in a column right of the grid; the stretch pushes the close button
  // to the bottom.
  auto* commandBar = new QVBoxLayout;
  for (QToolButton* button : {SBAddIngaveToets, SBAddTotaalToets, SBEditToets, SBDeleteToets, SBIngavePunten,
                              SBCopyToets, SBImportToetsen, SBUploadPunten, SBPrint, SBExport})
    commandBar->addWidget(button);
  commandBar->addStretch(1);
  commandBar->addWidget(SBClose);

  auto* gridRow = new QHBoxLayout;
  gridRow->addLayout(filterBar);
  gridRow->addWidget(GPunten, 1);
  gridRow->addLayout(commandBar);
  auto* centerLayout = new QVBoxLayout(center);
  centerLayout->setContentsMargins(0, 4, 4, 0);
  centerLayout->addLayout(tabRow);
  centerLayout->addLayout(gridRow, 1);

  // The panels cannot be dragged to zero width; hiding goes through SBShowHide. Extra width goes
  // to the grid side. The initial 200-by-800 split is only provisional: ApplyGroepenPanelWidth
  // sets the real sizes once the splitter has a width.
  SPGroepen = new QSplitter(Qt::Horizontal, this);
  SPGroepen->setObjectName("SPGroepen");
  SPGroepen->setChildrenCollapsible(false);
  SPGroepen->addWidget(PGroepen);
  SPGroepen->addWidget(center);
  SPGroepen->setStretchFactor(0, 0);
  SPGroepen->setStretchFactor(1, 1);
  panelWidth_ = ScaleX(200);
  SPGroepen->setSizes({panelWidth_, 800});

  // Panel 0 has a fixed 125-pixel width for the version caption FormShow writes. Panel 1 stretches
  // to hold the messages DisplayStatus paints.
  SBPunten = new QStatusBar(this);
  SBPunten->setObjectName("SBPunten");
  SBPunten->setSizeGripEnabled(true);
  SBPuntenPanel0 = new QLabel(SBPunten);
  SBPuntenPanel0->setObjectName("SBPuntenPanel0");
  SBPuntenPanel0->setFixedWidth(125);
  SBPuntenPanel1 = new QLabel(SBPunten);
  SBPuntenPanel1->setObjectName("SBPuntenPanel1");
  SBPuntenPanel1->setMinimumWidth(535);
  SBPunten->addWidget(SBPuntenPanel0);
  SBPunten->addWidget(SBPuntenPanel1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(SPGroepen, 1);
  layout->addWidget(SBPunten);

  // Tab moves from the group list straight to the grid; the buttons take no focus anyway.
  setTabOrder(LVGroepen, GPunten);

  connect(SBShowHide, &QToolButton::clicked, this, [this] { Guard([this] { SBShowHideClick(); }); });
  // A click on a column header makes that column current (see GridHeaderClick).
  connect(GPunten, &TDrawGrid::headerClicked, this, [this](int col) { Guard([&] { GridHeaderClick(col); }); });
  // The grid reports previous and new cells; only the columns matter here.
  connect(GPunten, &TDrawGrid::currentChanged, this,
          [this](int previousCol, int, int col, int) { Guard([&] { GridCurrentChanged(previousCol, col); }); });
  connect(GPunten, &TDrawGrid::cellHovered, this,
          [this](int col, int row) { Guard([&] { GPunten->SetHint(GridHint(col, row)); }); });
  // The command itself, so that a column whose points cannot be entered says why.
  auto enterPunten = [this](int, int) {
    RunCommand(this, [this] {
      if (!IsProcessing()) AIngavePuntenExecute();
    });
  };
  connect(GPunten, &TDrawGrid::cellDoubleClicked, this, enterPunten);
  connect(GPunten, &TDrawGrid::cellActivated, this, enterPunten);
  // Typing into a cell starts entry with the typed text, through GridCellTyped.
  connect(GPunten, &TDrawGrid::cellTyped, this, [this](int col, int row, const QString& text) {
    RunCommand(this, [this, col, row, text] {
      if (!IsProcessing()) GridCellTyped(col, row, text);
    });
  });
  // The print button's mouse presses pass through eventFilter first, which reads the modifier keys
  // before the click reaches APrint.
  SBPrint->installEventFilter(this);
}

void TPuntenForm::CreateActions() {
  // Commands and filters go in two separate lists. Each Add takes an action, a rule for when it is
  // enabled, and what it runs.
  Actions = new TActionList(this, true);
  FilterActions = new TActionList(this, false);
  // The Dutch hint serves as both text and tooltip. The action is added to the window with a
  // window-wide shortcut context, so its shortcut works wherever focus is inside this window.
  auto make = [this](const char* name, const char* hint, const QIcon& icon) {
    auto* action = new QAction(icon, QString::fromUtf8(hint), this);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  auto bind = [](QToolButton* button, QAction* action) { button->setDefaultAction(action); };
  auto hasVak = [this] { return CurrentVak() != nullptr; };
  auto hasToets = [this] { return CurrentToets() != nullptr; };

  // A sheet can be added only once a group is loaded.
  AAddVak = Actions->Add(make("AAddVak", "Nieuw puntenblad toevoegen", NotiloIcon("subject-add")),
                         [this] { return currentGroep_ != nullptr; }, [this] { AAddVakExecute(); });
  AEditVak = Actions->Add(make("AEditVak", "Eigenschappen puntenblad wijzigen", NotiloIcon("subject-edit")), hasVak,
                          [this] { AEditVakExecute(); });
  ADeleteVak = Actions->Add(make("ADeleteVak", "Puntenblad verwijderen", NotiloIcon("subject-delete")), hasVak,
                            [this] { ADeleteVakExecute(); });
  AAddIngaveToets = Actions->Add(make("AAddIngaveToets", "Nieuwe beoordeling kolom aanmaken", NotiloIcon("column-add")),
                                 hasVak, [this] { AAddIngaveToetsExecute(); });
  // Insert adds an entered column; F2, below, enters points.
  AAddIngaveToets->setShortcut(QKeySequence(Qt::Key_Insert));
  AAddTotaalToets = Actions->Add(
      make("AAddTotaalToets", "Nieuw berekend totaal aanmaken", NotiloIcon("sum")),
      hasVak, [this] { AAddTotaalToetsExecute(); });
  AEditToets = Actions->Add(make("AEditToets", "Eigenschappen beoordeling wijzigen", NotiloIcon("column-edit")), hasToets,
                            [this] { AEditToetsExecute(); });
  ADeleteToets = Actions->Add(make("ADeleteToets", "Kolom verwijderen", NotiloIcon("column-delete")), hasToets,
                              [this] { ADeleteToetsExecute(); });
  AIngavePunten = Actions->Add(make("AIngavePunten", "Resultaten ingeven voor geselecteerde kolom", NotiloIcon("points-enter")),
                               [this] { return CanEditPunten(false); }, [this] { AIngavePuntenExecute(); });
  AIngavePunten->setShortcut(QKeySequence(Qt::Key_F2));
  // Copying is offered only for entered columns, that is, TIngaveToets.
  ACopyIngaveToets = Actions->Add(
      make("ACopyIngaveToets", "Beoordelingkolom kopieren naar andere groepen/vakken", NotiloIcon("copy")),
      [this] { return dynamic_cast<TIngaveToets*>(CurrentToets()) != nullptr; }, [this] { ACopyIngaveToetsExecute(); });
  // Importing needs a sheet and sync credentials. Uploading needs a computed column with a report
  // period, which ReadGroepData sets when the column has exactly one period source.
  AImportToetsen = Actions->Add(make("AImportToetsen", "Kolommen aanmaken voor punten in het rapport", NotiloIcon("calendar")),
                                [this] { return CurrentVak() != nullptr && HasSyncCredentials(); },
                                [this] { AImportToetsenExecute(); });
  AUploadPunten = Actions->Add(
      make("AUploadPunten", "Resultaten overbrengen naar rapport in de administratie", NotiloIcon("commit")),
      [this] {
        const auto* bereken = dynamic_cast<const TBerekenToets*>(CurrentToets());
        return HasSyncCredentials() && bereken != nullptr && bereken->HasRapportPeriode();
      },
      [this] { AUploadPuntenExecute(); });
  APrint = Actions->Add(make("APrint", "Resultaten afdrukken voor de geselecteerde kolom", NotiloIcon("print")),
                        hasToets, [this] { APrintExecute(); });
  APrint->setShortcut(QKeySequence::Print);
  AExport = Actions->Add(make("AExport", "Zichtbare punten exporteren naar rekenblad", NotiloIcon("export")), hasToets,
                         [this] { AExportExecute(); });
  // The empty rule leaves closing available at all times.
  AExit = Actions->Add(make("AExit", "Venster sluiten", NotiloIcon("close")), {}, [this] { AExitExecute(); });

  // Every filter shares one rule: the current group has at least one column, on any of its sheets.
  auto filterRule = [this] { return FilterEnabled(); };
  AFilterTrimester1 = FilterActions->Add(make("AFilterTrimester1", "Beoordelingen van 1ste trimester weergeven", {}),
                                         filterRule, [this] { AFilterTrimesterExecute(1); });
  AFilterTrimester2 = FilterActions->Add(make("AFilterTrimester2", "Beoordelingen van 2de trimester weergeven", {}),
                                         filterRule, [this] { AFilterTrimesterExecute(2); });
  AFilterTrimester3 = FilterActions->Add(make("AFilterTrimester3", "Beoordelingen van 3de trimester weergeven", {}),
                                         filterRule, [this] { AFilterTrimesterExecute(3); });
  AFilterIngaveToets = FilterActions->Add(make("AFilterIngaveToets", "Alleen beoordelingen weergeven", {}), filterRule,
                                          [this] { AFilterPuntBronExecute(pbIngegeven); });
  AFilterBerekenToets = FilterActions->Add(make("AFilterBerekenToets", "Alleen berekende resultaten weergeven", {}),
                                           filterRule, [this] { AFilterPuntBronExecute(pbBerekend); });
  AFilterTypeBeoordeling = FilterActions->Add(
      make("AFilterTypeBeoordeling", "Filter op type beoordeling instellen", {}), filterRule,
      [this] { AFilterTypeBeoordelingExecute(); });

  // Next and previous sheet belong to neither action list, so no rule disables them.
  ANextVak = make("ANextVak", "Volgend puntenblad", {});
  ANextVak->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)});
  APreviousVak = make("APreviousVak", "Vorig puntenblad", {});
  APreviousVak->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
  // stepTab wraps around. With 4 tabs, stepping -1 from index 0 gives (0 - 1 + 4) % 4 = 3, and
  // stepping +1 from index 3 gives 0. With fewer than two tabs it does nothing.
  auto stepTab = [this](int step) {
    Guard([&] {
      const int count = TCVakken->count();
      if (count < 2) return;
      TCVakken->setCurrentIndex((TCVakken->currentIndex() + step + count) % count);
    });
  };
  connect(ANextVak, &QAction::triggered, this, [stepTab] { stepTab(1); });
  connect(APreviousVak, &QAction::triggered, this, [stepTab] { stepTab(-1); });

  bind(SBAddVak, AAddVak);
  bind(SBEditVak, AEditVak);
  bind(SBDeleteVak, ADeleteVak);
  bind(SBAddIngaveToets, AAddIngaveToets);
  bind(SBAddTotaalToets, AAddTotaalToets);
  bind(SBEditToets, AEditToets);
  bind(SBDeleteToets, ADeleteToets);
  bind(SBIngavePunten, AIngavePunten);
  bind(SBCopyToets, ACopyIngaveToets);
  bind(SBImportToetsen, AImportToetsen);
  bind(SBUploadPunten, AUploadPunten);
  bind(SBPrint, APrint);
  bind(SBExport, AExport);
  bind(SBClose, AExit);
  bind(SBFilterTrimester1, AFilterTrimester1);
  bind(SBFilterTrimester2, AFilterTrimester2);
  bind(SBFilterTrimester3, AFilterTrimester3);
  bind(SBFilterIngaveToets, AFilterIngaveToets);
  bind(SBFilterBerekenToets, AFilterBerekenToets);
  bind(SBFilterTypeBeoordeling, AFilterTypeBeoordeling);
  // Checkable actions let the filter buttons show a pressed state; SetFilterImage sets that state
  // from the filter.
  for (QAction* action : {AFilterTrimester1, AFilterTrimester2, AFilterTrimester3, AFilterIngaveToets,
                          AFilterBerekenToets, AFilterTypeBeoordeling})
    action->setCheckable(true);
  // A checkable action would flip its own state on a click; the filter decides it.
  for (QToolButton* button : {SBFilterTrimester1, SBFilterTrimester2, SBFilterTrimester3, SBFilterIngaveToets,
                              SBFilterBerekenToets, SBFilterTypeBeoordeling})
    connect(button, &QToolButton::triggered, this, [this] { Guard([this] { UpdateFilterButtons(); }); });
  ShowShortcutsInHints(this);
}

// ---------------------------------------------------------------- state

TVak* TPuntenForm::CurrentVak() const {
  // Null while the tab mediator rests, as it does for a group without sheets, so a stale tab
  // selection never counts as a sheet.
  return vakMediator_ != nullptr && vakMediator_->Active() ? dynamic_cast<TVak*>(vakMediator_->SelectedObject())
                                                           : nullptr;
}

TBaseToets* TPuntenForm::CurrentToets() const {
  // The current column comes from the grid mediator's selection, or null when there is no
  // mediator.
  return gridMediator_ != nullptr ? gridMediator_->GetSelectedToets() : nullptr;
}

TGroep* TPuntenForm::SelectedGroep() const {
  return groepMediator_ != nullptr ? dynamic_cast<TGroep*>(groepMediator_->SelectedObject()) : nullptr;
}

// choosing_ is true only during this call, so GroepSelected loads at once even while another
// command runs. The rollback restores the previous value even if the call throws.
void TPuntenForm::SelectGroep(TGroep* groep) {
  // The window's own choice belongs to the command that makes it.
  const QScopedValueRollback<bool> choosing(choosing_, true);
  groepMediator_->SetSelectedObject(groep);
}

bool TPuntenForm::FilterEnabled() const {
  // Counts all of the group's columns, not only those of the current sheet.
  return currentGroep_ != nullptr && currentGroep_->Toetsen() != nullptr && currentGroep_->Toetsen()->Count() > 0;
}

// A new mediator may come with a different filter, so the filter pictures are refreshed
// afterwards.
void TPuntenForm::RecreateGridMediator() {
  // The old mediator goes first: it lets go of the grid's events.
  gridMediator_.reset();
  auto mediator = std::make_unique<TPuntenGridMediator>();
  mediator->SetGrid(GPunten);
  mediator->SetLeden(leden_.get());
  mediator->SetToetsen(toetsen_.get());
  gridMediator_ = std::move(mediator);
  UpdateFilterButtons();
}

// ---------------------------------------------------------------- showing and closing

void TPuntenForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // statusInstalled_ stays true until the destructor, so FormShow runs once per window.
  // Spontaneous shows, such as restoring from minimized, skip it.
  if (statusInstalled_ || event->spontaneous()) return;
  Guard([this] { FormShow(); });
}

// Keeps the previous global StatusHandler and installs one that forwards to this window. The
// QPointer makes that handler do nothing once the window is gone.
void TPuntenForm::FormShow() {
  ApplyGroepenPanelWidth();
  savedStatusHandler_ = StatusHandler;
  statusInstalled_ = true;
  QPointer<TPuntenForm> self(this);
  StatusHandler = [self](const std::string& message) {
    if (self) self->DisplayStatus(message);
  };
  if (groepen_->Count() > 0) {
    // Selecting through SelectGroep sets choosing_, so the list's signal loads the first group at
    // once instead of deferring it.
    SelectGroep(static_cast<TGroep*>(groepen_->Items(0)));
  } else {
    // Without groups the grid keeps only its header row.
    GPunten->SetRowCount(1);
  }
  UpdateShowHide();
  UpdateFilterButtons();
  SBPuntenPanel0->setText(Q(GetVersionCaption()));
}

void TPuntenForm::DisplayStatus(const std::string& message) {
  LogFmt(lsDebug, "Puntenform Displaying status : %s", message.c_str());
  // Painted at once, without the event loop: the command that shows it runs to its end.
  SBPuntenPanel1->setText(Q(message));
  SBPuntenPanel1->repaint();
}

// Does nothing on a window that was never shown. Otherwise it hands the saved handler back and
// clears its copy.
void TPuntenForm::RestoreStatusHandler() {
  if (!statusInstalled_) return;
  StatusHandler = savedStatusHandler_;
  savedStatusHandler_ = nullptr;
  statusInstalled_ = false;
}

void TPuntenForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Each hide writes the panel's width and visibility to the ini file.
  Guard([this] { StoreGroepenPanel(); });
}

void TPuntenForm::closeEvent(QCloseEvent* event) {
  bool allowed = true;
  // Once the model has been dropped, as CloseNotilo does, closing asks nothing.
  Guard([&] { allowed = modelDropped_ || FormCloseQuery(); });
  if (!allowed) {
    event->ignore();
    return;
  }
  event->accept();
}

bool TPuntenForm::FormCloseQuery() {
  // Asks only when online and when the configuration wants unsent changes reported; otherwise
  // closing is allowed.
  if (IsLocal() || Config() == nullptr || !Config()->ShowNotSentOnChange()) return true;
  std::string lines;
  // toetsen_ holds the current sheet's columns. Each computed column with a formula that has not
  // been sent gets one line, "description (code)", so two such columns make two lines. With no
  // such column, closing is allowed without a question.
  for (TtiObject* item : *toetsen_) {
    const auto* bereken = dynamic_cast<const TBerekenToets*>(item);
    if (bereken == nullptr || bereken->Formule().empty() || bereken->Doorgestuurd()) continue;
    if (!lines.empty()) lines += "\r\n";
    lines += bereken->Omschrijving() + " (" + bereken->Code() + ")";
  }
  if (lines.empty()) return true;
  const TModalResult answer =
      MessageDlg("Gewijzigde punten nog niet doorgestuurd.",
                 Format("Er zijn nog totalen die niet zijn doorgestuurd:\r\n%s\r\nWilt U het venster sluiten zonder "
                        "deze gewijzigde totalen door te sturen?",
                        lines.c_str()),
                 mtWarning, {{mrOK, "Venster sluiten"}, {mrCancel, "Venster nog niet sluiten."}});
  // "Venster sluiten" (mrOK) closes; any other answer keeps the window open.
  return answer == mrOK;
}

void TPuntenForm::DropModel() {
  // Set first, so GroepSelected and VakTabChanged ignore any signal the teardown below causes.
  modelDropped_ = true;
  // The grid mediator is deactivated and detached from the grid before it is destroyed. The other
  // mediators follow, then the group watcher, the lists, the web connection, and finally the
  // grid's rows and columns.
  if (gridMediator_) {
    gridMediator_->SetActive(false);
    gridMediator_->SetGrid(nullptr);
  }
  gridMediator_.reset();
  if (vakMediator_) vakMediator_->SetActive(false);
  vakMediator_.reset();
  if (groepMediator_) groepMediator_->SetActive(false);
  groepMediator_.reset();
  SetCurrentGroep(nullptr);
  pendingGroep_ = nullptr;
  if (toetsen_) toetsen_->Clear();
  if (leden_) leden_->Clear();
  if (groepen_) groepen_->Clear();
  webSite_.reset();
  if (GPunten != nullptr) {
    GPunten->SetColCount(0);
    GPunten->SetRowCount(0);
  }
}

void TPuntenForm::CloseNotilo() {
  // Runs once: a second call finds modelDropped_ set. The close that follows is not questioned,
  // because closeEvent sees the flag.
  if (modelDropped_) return;
  DropModel();
  close();
}

// ---------------------------------------------------------------- group panel

void TPuntenForm::SBShowHideClick() {
  const bool show = PGroepen->isHidden();
  // Before hiding, the panel's current width is remembered so that showing it again restores that
  // width; a zero size is ignored.
  if (!show && SPGroepen->sizes().value(0) > 0) panelWidth_ = SPGroepen->sizes().value(0);
  PGroepen->setVisible(show);
  if (show) ApplyGroepenPanelWidth();
  UpdateShowHide();
}

void TPuntenForm::UpdateShowHide() {
  const bool visible = !PGroepen->isHidden();
  // The arrow points left while the panel is visible, to hide it, and right while it is hidden.
  SBShowHide->setIcon(NotiloIcon(visible ? "previous" : "next"));
  SBShowHide->setProperty("pictureIndex", visible ? 0 : 1);
  SBShowHide->setToolTip(visible ? sHideGroepen : sShowGroepen);
}

void TPuntenForm::RestoreGroepenPanel() {
  const TMyIniPropStorage* storage = findChild<TMyIniPropStorage*>();
  if (storage == nullptr) return;
  const TIniFile ini(storage->FileName());
  // The keys are "<objectName>_PGroepen.Width" and "...Visible", for example
  // "PuntenForm_PGroepen.Width", in the storage's section. The defaults are the current width and
  // visible.
  const std::string prefix = objectName().toStdString() + "_PGroepen.";
  panelWidth_ = ini.ReadInteger(storage->Section(), prefix + "Width", panelWidth_);
  PGroepen->setVisible(ini.ReadBool(storage->Section(), prefix + "Visible", true));
  // StoreGroepenPanel writes only after this read has run.
  panelRestored_ = true;
}

void TPuntenForm::ApplyGroepenPanelWidth() {
  // The splitter shares out its width only once it has one, and only to a visible panel.
  if (panelWidth_ <= 0 || PGroepen->isHidden()) return;
  // The total is at least the panel width plus 100. A 200-pixel panel in a splitter still 0 wide
  // gets 200/100; in a 1000-pixel splitter it gets 200/800.
  const int total = std::max(SPGroepen->width(), panelWidth_ + 100);
  SPGroepen->setSizes({panelWidth_, total - panelWidth_});
}

void TPuntenForm::StoreGroepenPanel() {
  const TMyIniPropStorage* storage = findChild<TMyIniPropStorage*>();
  if (storage == nullptr || !panelRestored_) return;
  // A visible panel's live width overrides the remembered one; a hidden panel keeps the width it
  // had before hiding.
  if (!PGroepen->isHidden() && SPGroepen->sizes().value(0) > 0) panelWidth_ = SPGroepen->sizes().value(0);
  TIniFile ini(storage->FileName());
  const std::string prefix = objectName().toStdString() + "_PGroepen.";
  ini.WriteInteger(storage->Section(), prefix + "Width", panelWidth_);
  ini.WriteBool(storage->Section(), prefix + "Visible", !PGroepen->isHidden());
  WriteConfigFile(ini);
}

// ---------------------------------------------------------------- loading a group

void TPuntenForm::GroepSelected(TtiObject* object) {
  // Objects that are not groups are ignored, as is every choice after the model has been dropped.
  auto* groep = dynamic_cast<TGroep*>(object);
  if (groep == nullptr || modelDropped_) return;
  if (loading_) {
    // Chosen while another group loads: it follows once that one is shown.
    pendingGroep_ = groep;
    return;
  }
  if (!choosing_ && OtherCommandRunning()) {
    // Chosen from the loop of a dialog another command shows: it loads once that command returned.
    pendingGroep_ = groep;
    QPointer<TPuntenForm> self(this);
    // The choice runs later as a command of its own, and only if the window still exists by then.
    AfterCommands(this, [self] {
      if (self) RunCommand(self, [self] { self->LoadPendingGroep(); });
    });
    return;
  }
  // Loads directly when nothing else is running, or when the window itself made the choice.
  LoadGroep(groep);
}

void TPuntenForm::LoadPendingGroep() {
  TGroep* pending = pendingGroep_;
  pendingGroep_ = nullptr;
  // Loads only if the list still selects the pending group and it is not the current one. Choosing
  // B and then A again during a dialog leaves A pending, and A is already current, so nothing
  // reloads.
  if (pending != nullptr && !loading_ && !modelDropped_ && pending != currentGroep_ && pending == SelectedGroep())
    LoadGroep(pending);
}

void TPuntenForm::ShowCurrentGroepInList() {
  // Once the view has finished with the click that chose another group, so
  // that the highlight and the grid show one group.
  QPointer<TPuntenForm> self(this);
  AfterCommands(this, [self] {
    if (self && !self->loading_ && !self->modelDropped_ && self->SelectedGroep() != self->currentGroep_)
      self->SelectGroep(self->currentGroep_);
  });
}

void TPuntenForm::LoadGroep(TGroep* groep) {
  QPointer<TPuntenForm> self(this);
  // loading_ stays true for the whole load, so choices made meanwhile become pending. self guards
  // against the window being deleted while a failure dialog is shown.
  loading_ = true;
  try {
    const std::string naam = groep->Omschrijving();
    // A group that could not be read is not shown: the teacher is told what
    // failed in Dutch, the server's reply behind the details.
    if (!ReadOrShowFailure(Format("De gegevens van groep \"%s\" konden niet ingelezen worden.", naam.c_str()),
                           {"Groep " + naam}, [&] { ReadGroepData(groep); })) {
      // If the window is gone, no member is touched.
      if (!self) return;
      loading_ = false;
      // The list points at the group still shown, so choosing the other one again reads it again.
      if (currentGroep_ != groep) ShowCurrentGroepInList();
      return;
    }
    // A read never runs the event loop, but the window may have let go of the gradebook all the same.
    if (!self || modelDropped_) {
      if (self) loading_ = false;
      return;
    }
    // Current before it is shown: the no-subject question adds its subject to this group.
    SetCurrentGroep(groep);
    ShowGroep(groep);
  } catch (...) {
    // loading_ is reset before the exception goes on, so later choices are not deferred forever.
    if (self) loading_ = false;
    throw;
  }
  if (!self) return;
  loading_ = false;
  TGroep* pending = pendingGroep_;
  pendingGroep_ = nullptr;
  // After the load, the group chosen meanwhile follows if the list still selects it. Each pass
  // handles one pending group.
  if (pending != nullptr && pending != currentGroep_ && pending == SelectedGroep()) LoadGroep(pending);
  RequestActionUpdate();
}

// The watcher holds only the current group, so its itemFreed handler follows that one group.
void TPuntenForm::SetCurrentGroep(TGroep* groep) {
  currentGroep_ = groep;
  if (!groepWatch_) return;
  if (groep != nullptr)
    groepWatch_->SetItems({groep});
  else
    groepWatch_->DetachAll();
}

void TPuntenForm::ReadGroepData(TGroep* groep) {
  // A null group reads nothing. Each list below is read only while it is empty, so choosing an
  // already loaded group again reads nothing new.
  if (groep == nullptr) return;
  // Each read says what it fetches; showing it lets the window repaint meanwhile.
  const std::string naam = groep->Omschrijving();
  TStatusScope status(Format("Groep \"%s\" inlezen", naam.c_str()));
  auto reading = [&](const char* what) { ShowStatus(Format("Groep \"%s\": %s inlezen", naam.c_str(), what)); };
  // Sheets are reread whenever their list is not posClean, unlike the other lists, which are read
  // only while empty.
  if (groep->Vakken()->ObjectState() != posClean) {
    reading("puntenbladen");
    groep->Vakken()->Read();
  }
  for (TtiObject* item : *groep->Vakken()) {
    auto* vak = static_cast<TVak*>(item);
    // A sheet's sources are read only while that list is empty.
    if (!vak->Bronnen()->Empty()) continue;
    ShowStatus(Format("Groep \"%s\": bronnen van puntenblad \"%s\" inlezen", naam.c_str(), vak->Naam().c_str()));
    vak->Bronnen()->Read();
  }
  if (groep->Leden()->Empty()) {
    reading("leerlingen");
    groep->Leden()->Read();
  }
  if (groep->Toetsen()->Empty()) {
    reading("kolommen");
    groep->Toetsen()->Read();
  }
  for (TtiObject* item : *groep->Toetsen()) {
    auto* bereken = dynamic_cast<TBerekenToets*>(item);
    if (bereken == nullptr) continue;
    // One request answers for both source lists of the column while both are unread.
    if (bereken->PeriodeBronnen()->Empty() || bereken->VakOnderdeelBronnen()->Empty())
      ShowStatus(Format("Groep \"%s\": bronnen van totaal \"%s\" inlezen", naam.c_str(), bereken->Code().c_str()));
    if (bereken->PeriodeBronnen()->Empty()) bereken->PeriodeBronnen()->Read();
    // A column with exactly one period source gets a report period built from it: the code cut to
    // 10 and the description to 50 UTF-8 characters, with the source's ID. With no period source,
    // or with several, none is set here. This period is what enables AUploadPunten.
    if (bereken->PeriodeBronnen()->Count() == 1) {
      const TBron* bron = bereken->PeriodeBronnen()->GetItems(0);
      auto periode = std::make_unique<TRapportPeriode>();
      periode->SetCode(UTF8Left(bron->Code(), 10));
      periode->SetOmschrijving(UTF8Left(bron->Omschrijving(), 50));
      periode->SetPE_ID(bron->BronID());
      periode->SetObjectState(posClean);
      // What is read does not count as a change of the column.
      const TPerObjectState state = bereken->ObjectState();
      bereken->SetRapportPeriode(std::move(periode));
      bereken->SetObjectState(state);
    }
    if (bereken->VakOnderdeelBronnen()->Empty()) bereken->VakOnderdeelBronnen()->Read();
  }
  // The points come last, after the students and columns they belong to.
  if (groep->Punten()->Empty()) {
    reading("punten");
    groep->Punten()->Read();
  }
}

void TPuntenForm::ShowGroep(TGroep* groep) {
  QPointer<TPuntenForm> self(this);
  // The grid mediator rests while students and tabs are replaced. It comes back afterwards, even
  // on an exception, unless the window is gone.
  gridMediator_->SetActive(false);
  try {
    // Students are copied in the configured order, or by name when there is no gradebook.
    FillDisplayLedenSorted(*groep->Leden(), *leden_,
                           GNotilo() != nullptr ? GNotilo()->Configuratie()->LeerlingSort() : lsNaam);
    ShowVakken(groep);
    if (!self) return;
    // The first sheet is shown; a group without sheets asks what to do instead.
    if (groep->Vakken()->Count() > 0)
      SelectVak(static_cast<TVak*>(groep->Vakken()->Items(0)), true);
    else
      AskNoVak(groep);
  } catch (...) {
    if (self && gridMediator_) gridMediator_->SetActive(true);
    throw;
  }
  if (self && gridMediator_) gridMediator_->SetActive(true);
}

void TPuntenForm::ShowVakken(TGroep* groep) {
  // The flag keeps VakTabChanged quiet while the mediator rebuilds the tabs. The rebuild's own tab
  // changes therefore do not each refill the columns; the caller picks the sheet afterwards.
  showingVakken_ = true;
  try {
    vakMediator_->SetSubject(groep->Vakken());
    // Without subjects the mediator rests, which takes every tab away.
    vakMediator_->SetActive(groep->Vakken()->Count() > 0);
  } catch (...) {
    showingVakken_ = false;
    throw;
  }
  showingVakken_ = false;
}

void TPuntenForm::AskNoVak(TGroep* groep) {
  // A group awaiting its deletion takes no subject: there is nothing to offer.
  if (!GroepTakesWork(groep)) {
    SelectVak(nullptr, false);
    return;
  }
  // The import fetches from the server: offline it is not offered at all.
  const bool credentials = HasSyncCredentials() && !IsLocal();
  std::string text;
  std::vector<TPromptButton> buttons;
  if (credentials) {
    text = Format("Voor de groep \"%s\" werden nog geen puntenbladen aangemaakt.\r\nWenst u puntenbladen uit de "
                  "administratie te importeren of\r\neen nieuw puntenblad aan te maken ?",
                  groep->Omschrijving().c_str());
    buttons.push_back({mrOK, "Importeer puntenbladen"});
  } else {
    text = Format("Voor de groep \"%s\" werden nog geen puntenbladen aangemaakt.\r\nWenst u een nieuw puntenblad aan "
                  "te maken ?",
                  groep->Omschrijving().c_str());
  }
  buttons.push_back({mrYes, "Maak een puntenblad aan"});
  buttons.push_back({mrNo, "Geen puntenblad aanmaken"});
  // Offline the import can only fail, so Enter makes a subject sheet instead.
  const TModalResult answer =
      MessageDlg("Geen puntenblad beschikbaar", text, mtInformation, buttons, IsLocal() ? mrYes : mrNone);
  QPointer<TPuntenForm> self(this);
  // Yes adds a sheet; if AddVak makes none, the columns are emptied. OK imports sheets, rebuilds
  // the tabs and selects the first sheet, if any. Any other answer leaves the group without
  // columns.
  if (answer == mrYes) {
    if (!AddVak()) SelectVak(nullptr, false);
  } else if (answer == mrOK) {
    // A local import answer is refused with sNoVakServer.
    if (IsLocal()) RaiseNotiloError(sNoVakServer);
    ImportVakken(groep);
    // The import shows dialogs, during which the window may close.
    if (!self) return;
    ShowVakken(groep);
    if (!self) return;
    SelectVak(groep->Vakken()->Count() > 0 ? static_cast<TVak*>(groep->Vakken()->Items(0)) : nullptr, true);
  } else {
    SelectVak(nullptr, false);
  }
}

void TPuntenForm::SelectVak(TVak* vak, bool selectTab) {
  // The tab is moved only on request, with the flag set, so VakTabChanged does not fill the
  // columns a second time.
  if (selectTab && vak != nullptr) {
    showingVakken_ = true;
    vakMediator_->SetSelectedObject(vak);
    showingVakken_ = false;
  }
  // The mediator is paused only if it was active. Called from ShowGroep, it is already inactive
  // and stays so for ShowGroep to reactivate.
  const bool wasActive = gridMediator_->Active();
  if (wasActive) gridMediator_->SetActive(false);
  {
    // toetsen_ is rebuilt within a TtiUpdateScope from the group's columns that belong to this
    // sheet and are not deleted. A null sheet, or a sheet without a group, leaves it empty.
    TtiUpdateScope scope(*toetsen_);
    toetsen_->Clear();
    if (vak != nullptr && vak->Groep() != nullptr) {
      for (TtiObject* item : *vak->Groep()->Toetsen()) {
        auto* toets = static_cast<TBaseToets*>(item);
        if (toets->Vak() == vak && !IsDeletedState(*toets)) toetsen_->Add(static_cast<TtiObject*>(toets));
      }
    }
  }
  if (wasActive) gridMediator_->SetActive(true);
  RequestActionUpdate();
}

void TPuntenForm::VakTabChanged(TtiObject* object) {
  // Ignored during a tab rebuild and after the drop. An object that is not a sheet casts to null,
  // which empties the columns.
  if (showingVakken_ || modelDropped_) return;
  SelectVak(dynamic_cast<TVak*>(object), false);
}

// ---------------------------------------------------------------- subject import

void TPuntenForm::ImportVakken(TGroep* groep) {
  // Nothing happens for a null group, when local, or when RefuseGroepWork refuses the group.
  if (groep == nullptr || IsLocal() || RefuseGroepWork(groep)) return;
  // Each import opens a fresh connection. webSite_ keeps it until the next import or DropModel; a
  // failed connect drops it again.
  webSite_.reset();
  webSite_ = std::make_unique<TWebSiteComm>();
  QPointer<TPuntenForm> self(this);
  if (!TryConnectToWebSite(*webSite_, "Ophalen vakken", false)) {
    if (self) webSite_.reset();
    return;
  }
  if (!self) return;
  LogFmt(lsDebug, "Groep bronnen count voor read: %d", groep->Bronnen()->Count());
  // The group's sources are read only while empty, before the server's subjects are compared with
  // them.
  if (groep->Bronnen()->Empty()) groep->Bronnen()->Read();
  LogFmt(lsDebug, "Groep bronnen count  na  read: %d", groep->Bronnen()->Count());
  // The count is told only once the subjects and their sources are stored.
  std::string told;
  {
    // The model takes the server's records; Analyse works out the actions and Execute applies
    // them. The count is taken before Execute: 3 actions tell "Er werden 3 nieuwe vakken
    // geimporteerd". With no source subjects, only the "geen vakken" message appears, and told
    // stays empty.
    TUpdateGroepVakken model;
    model.Groep = groep;
    {
      std::unique_ptr<TGroepVakList> records = webSite_->GetLeerlingGroepVakken(*groep);
      if (records) model.AddGroepVakken(*records);
    }
    if (model.GetVakSourceCount() == 0) {
      ShowMessage("Er zijn geen vakken gevonden voor deze groep leerlingen");
    } else {
      model.Analyse();
      if (model.Actions()->Count() > 0) {
        const int count = model.Actions()->Count();
        model.Execute();
        told = Format("Er werden %d nieuwe vakken geimporteerd", count);
      } else {
        told = "Er werden geen nieuwe vakken geimporteerd";
      }
    }
  }
  // Saved in order: the sheets, then each sheet's changed sources, then the group's sources. The
  // message about the count appears only if the save succeeded.
  const bool saved = SaveOrShowFailure("De vakken konden niet bewaard worden.", [groep] {
    groep->Vakken()->Save();
    // The new subjects' sources are saved with them, once the subjects exist on the server.
    for (TtiObject* item : *groep->Vakken()) {
      auto* vak = static_cast<TVak*>(item);
      if (vak->Bronnen()->Dirty()) vak->Bronnen()->Save();
    }
    groep->Bronnen()->Save();
  });
  if (saved && !told.empty()) ShowMessage(told);
}

// ---------------------------------------------------------------- filters

void TPuntenForm::AFilterTrimesterExecute(int trimester) {
  TBuildToetsList* filter = gridMediator_->Filter();
  TTrimesterSet set = filter->TrimesterFilter();
  // Trimesters 1 to 3 are the set members 0 to 2, and a click toggles one. With {0}, trimester 2
  // gives {0, 1}; clicking it again gives {0}.
  if (set.Contains(trimester - 1))
    set.Exclude(trimester - 1);
  else
    set.Include(trimester - 1);
  // RebuildOnce applies the changed filter and rebuilds the grid. The buttons follow afterwards.
  gridMediator_->RebuildOnce([&] {
    filter->SetTrimesterFilter(set);
    return true;
  });
  UpdateFilterButtons();
}

void TPuntenForm::AFilterPuntBronExecute(int puntBron) {
  TBuildToetsList* filter = gridMediator_->Filter();
  TPuntBronSet set = filter->PuntBronFilter();
  const auto bron = static_cast<TPuntBron>(puntBron);
  // Each source kind is toggled the same way as a trimester.
  if (set.Contains(bron))
    set.Exclude(bron);
  else
    set.Include(bron);
  gridMediator_->RebuildOnce([&] {
    filter->SetPuntBronFilter(set);
    return true;
  });
  UpdateFilterButtons();
}

void TPuntenForm::AFilterTypeBeoordelingExecute() {
  // The current column is passed along to RebuildOnce, and the dialog's answer is returned as the
  // change's result.
  TBaseToets* kept = CurrentToets();
  QPointer<TPuntenForm> self(this);
  // Every type the dialog ticks changes the filter: the grid is built once, afterwards.
  gridMediator_->RebuildOnce(
      [&] { return SelectTypeBeoordelingFilter(gridMediator_->Filter()->TypeBeoordelingFilter()); }, kept);
  // The dialog runs its own event loop, during which the window may be destroyed.
  if (!self) return;
  UpdateFilterButtons();
}

void TPuntenForm::SetFilterImage(QToolButton* button, int index) {
  QAction* action = button->defaultAction();
  // The checked state follows the index's parity on every call, which undoes the toggle the click
  // made itself. With trimester 1 set, the index is 9: odd, so checked, and the "1" plate is lit.
  if (action != nullptr) action->setChecked(index % 2 == 1);
  // The picture is reloaded only when its index changes.
  if (button->property("pictureIndex").toInt() == index) return;
  button->setProperty("pictureIndex", index);
  if (action != nullptr) action->setIcon(FilterPicture(index));
}

int TPuntenForm::FilterImageIndex(const QToolButton* button) const {
  // -1 for a null button, the same value as a button with no picture loaded yet.
  return button != nullptr ? button->property("pictureIndex").toInt() : -1;
}

// Each button gets the odd index of its pair when its part of the filter is set. The type button
// is lit when the type list holds at least one type.
void TPuntenForm::UpdateFilterButtons() {
  if (!gridMediator_) return;
  const TBuildToetsList* filter = gridMediator_->Filter();
  const TTrimesterSet trimesters = filter->TrimesterFilter();
  const TPuntBronSet bronnen = filter->PuntBronFilter();
  SetFilterImage(SBFilterTrimester1, trimesters.Contains(0) ? 9 : 8);
  SetFilterImage(SBFilterTrimester2, trimesters.Contains(1) ? 11 : 10);
  SetFilterImage(SBFilterTrimester3, trimesters.Contains(2) ? 13 : 12);
  SetFilterImage(SBFilterIngaveToets, bronnen.Contains(pbIngegeven) ? 7 : 6);
  SetFilterImage(SBFilterBerekenToets, bronnen.Contains(pbBerekend) ? 5 : 4);
  SetFilterImage(SBFilterTypeBeoordeling, filter->TypeBeoordelingFilter()->Count() > 0 ? 3 : 2);
}

// ---------------------------------------------------------------- grid events

void TPuntenForm::GridHeaderClick(int col) {
  // Clicks on the three fixed columns are ignored; any later column becomes current.
  if (col >= GPunten->FixedCols()) GPunten->SetCol(col);
}

void TPuntenForm::GridCurrentChanged(int previousCol, int col) {
  // Both the old and the new column are repainted, so cells drawn according to the current column
  // follow the change.
  if (previousCol != col) {
    GPunten->InvalidateCol(previousCol);
    GPunten->InvalidateCol(col);
  }
  // Most actions depend on the current column, so they are updated after every move.
  RequestActionUpdate();
}

std::string TPuntenForm::GridHint(int col, int row) const {
  // Only the header row shows a hint, and only while the grid mediator is active. Empty text means
  // no hint.
  if (row != 0 || !gridMediator_ || !gridMediator_->Active()) return "";
  const TBaseToets* toets = gridMediator_->ToetsOfColumn(col);
  if (toets == nullptr) return "";
  // The description, then the column's date; the time is added only when it is not midnight.
  return toets->Omschrijving() + "\r\n" + DateTimeText(toets->Datum());
}

bool TPuntenForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SBPrint && event->type() == QEvent::MouseButtonPress) {
    Guard([&] {
      const auto modifiers = static_cast<QMouseEvent*>(event)->modifiers();
      // Shift and Ctrl together ask for the report designer instead of the print.
      designRequest_ = modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::ControlModifier);
    });
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the one window

TPuntenForm* ShowPuntenForm(QWidget* owner) {
  // Created on the first call, or after the previous window was destroyed; owner matters only
  // then. An existing window is brought to the front and activated.
  if (!gPuntenForm) gPuntenForm = new TPuntenForm(owner);
  gPuntenForm->show();
  gPuntenForm->raise();
  gPuntenForm->activateWindow();
  return gPuntenForm;
}

// Null when no points window exists.
TPuntenForm* PuntenForm() { return gPuntenForm; }

}  // namespace notilo
