/*
 * Runs the main window, which opens, creates and closes a gradebook and launches the pupil,
 * scores, configuration and SQL windows. These commands go through an action list that pairs each
 * action with a condition depending on whether a gradebook is open or being opened. On the first
 * showing, a deferred FormShow asks the first-start question, opens the configured gradebook and
 * offers to fetch pupils. Opening goes through GUIOpenNotilo, which may first create the gradebook
 * on the server and then saves any defaults the loading filled in. Closing the gradebook or the
 * window asks about unsaved changes through AskBeforeClosing and frees the dependent windows
 * before the databank. The window also installs itself as the status and exception handler and
 * puts the previous handlers back when destroyed.
 */
#include "ui/main/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "core/status.h"
#include "local/localrows.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/mdlserverdata.h"
#include "server/notiloload.h"
#include "server/restvisitor.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"
#include "ui/common/readfailure.h"
#include "ui/common/savefailure.h"
#include "ui/common/storedinpart.h"
#include "ui/leerlingen/frmleerlingen.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/main/frmresolveconflicts.h"
#include "ui/main/frmselectnotilo.h"
#include "ui/main/frmsql.h"
#include "ui/main/frmweblogin.h"
#include "ui/punten/frmpunten.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {

namespace {

constexpr char sEersteStartCaption[] = "Eerste start notiloje";
constexpr char sEersteStart[] =
    "Dit is de eerste start van het notiloje.\r\n"
    "Wenst u de OVIX Administratie server locatie op te halen van de leerkrachten website?\r\n"
    "Deze gegevens zijn nodig om de leerlingen en punten te kunnen synchroniseren.";
constexpr char sServergegevensReason[] =
    "Het notilo programma moet de servergegevens van de OVIX Administratie\r\n"
    "ophalen van de website.";
constexpr char sOverbrengenReason[] = "Het notilo programma moet een notiloje overbrengen naar de server";
constexpr char sGeenLeerlingenCaption[] = "Geen leerlingen in notilo";
constexpr char sGeenLeerlingen[] =
    "Er zitten geen leerlingen en groepen in dit notiloje\r\n"
    "Wilt u leerlingen ophalen uit de OVIX Administratie toepassing?";
constexpr char sNotiloOpenen[] = "Notilo openen";
constexpr char sAanmakenReason[] = "Aanmaken nieuw notiloje.";
constexpr char sAfsluitenCaption[] = "Afsluiten";
constexpr char sSluitEerst[] = "Notiloje kan pas afgesloten worden als deze vensters gesloten zijn: ";
constexpr char sNietBewaardCaption[] = "Niet bewaarde wijzigingen";
constexpr char sNietBewaardVraag[] = "Deze wijzigingen zijn nog niet bewaard:";
constexpr char sNotiloBestaatNietCaption[] = "Notiloje bestaat niet";
constexpr char sNotiloNietBewaard[] = "Het notiloje kon niet bewaard worden; het blijft open.";
constexpr char sStandaardNietBewaard[] = "De standaardinstellingen van het notiloje konden niet bewaard worden.";

// The connection "notilo" of the default layer; the REST visitors never use
// it, so any fixed credentials do.
constexpr char kPlaceholderCredential[] = "OVIX";

QString Q(const std::string& text) { return QString::fromStdString(text); }
const char* TrueFalse(bool value) { return value ? "True" : "False"; }

TEnvironment& Config() { return *GEnvironment(); }

// Gives the REST visitors another connection while the scope lasts.
class TRESTConnectionScope {
public:
  // Records the current connection before swapping in the new one, so the destructor restores it
  // even when the scoped code throws. Copying is deleted so that only one object ever restores it.
  explicit TRESTConnectionScope(TRESTConnection* connection) : previous_(&GetRESTConnection()) {
    SetRESTConnection(connection);
  }
  ~TRESTConnectionScope() { SetRESTConnection(previous_); }
  TRESTConnectionScope(const TRESTConnectionScope&) = delete;
  TRESTConnectionScope& operator=(const TRESTConnectionScope&) = delete;

private:
  TRESTConnection* previous_;
};

// The report library's own windows (preview and designer) do not keep the
// main window open.
bool CountsAsOpenWindow(const QWidget* window) {
  // Hidden or non-window widgets never count. Popups, tooltips, splash screens and the desktop are
  // also not windows a user must close.
  if (!window->isWindow() || !window->isVisible()) return false;
  switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
  }
  // The class name is matched case-insensitively: any class starting with "tfr", or exactly
  // "treportdesigner", is left out.
  const QString name = QString::fromStdString(WindowClassName(window)).toLower();
  return !name.startsWith("tfr") && name != "treportdesigner";
}

int CountOpenWindows() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  // FormCloseQuery compares this count, which includes the main window itself, against its limit.
  return static_cast<int>(std::count_if(windows.begin(), windows.end(), CountsAsOpenWindow));
}

// The titles of the open windows that keep the main window from closing, in
// alphabetical order; the log window never does.
std::vector<std::string> OpenWindowNames(const QWidget* mainWindow) {
  std::vector<std::string> names;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    // The main window itself is skipped, so the list names only the windows the user must close
    // first.
    if (window == mainWindow || !CountsAsOpenWindow(window) || window->objectName() == "LogWindowForm") continue;
    const std::string title = window->windowTitle().toStdString();
    // An untitled window is named by its class. Each name is wrapped in double quotes, and the
    // sort makes the message list the same windows in the same order every time.
    names.push_back("\"" + (title.empty() ? WindowClassName(window) : title) + "\"");
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Draws a 17×17 transparent pixmap with an outlined circle: index 1 fills it green and any other
// index grey. UpdateWorkModeIndicator passes 1 for online.
QPixmap WorkModeImage(int index) {
  QPixmap image(17, 17);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(64, 64, 64), 1));
  painter.setBrush(index == 1 ? QColor(0, 170, 0) : QColor(160, 160, 160));
  painter.drawEllipse(QRectF(1.5, 1.5, 14, 14));
  return image;
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  Log("Enter TMainForm.FormCreate", lsDebug);
  // Registered first, so a missing gradebook file met while opening asks the user; the destructor
  // clears the handler.
  SetAskCreateLocalHandler(&AskCreateMissingNotilo);
  setObjectName("MainForm");
  setWindowTitle(sMainFormCaption);

  MainImage_ = new QLabel(this);
  MainImage_->setObjectName("MainImage");
  MainImage_->setAutoFillBackground(true);
  // ObjectMode makes the gradient coordinates relative to the label, so (0,0) to (0,1) runs from
  // top to bottom over its full height at any size.
  QLinearGradient background(0, 0, 0, 1);
  background.setCoordinateMode(QGradient::ObjectMode);
  background.setColorAt(0, QColor(0xF4, 0xF8, 0xFC));
  background.setColorAt(1, QColor(0xC8, 0xD8, 0xEC));
  QPalette imagePalette = MainImage_->palette();
  imagePalette.setBrush(QPalette::Window, QBrush(background));
  MainImage_->setPalette(imagePalette);
  setCentralWidget(MainImage_);

  ActionList1_ = new TActionList(this, true);
  // Each action is also added to the window, so its shortcut works while the window is active, and
  // its tooltip shows the shortcut.
  const auto makeAction = [this](const char* caption, const char* name, QKeySequence key) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setToolTip(HintWithShortcut(caption, key));
    addAction(action);
    return action;
  };
  // Each action gets a condition and a command. Pupils, tests and SQL need an open gradebook. New
  // and Open are refused while opening or while a forced gradebook is open. Configuration is
  // refused only while opening, and closing has no condition.
  ALeerlingen_ = ActionList1_->Add(makeAction("Leerlingen", "ALeerlingen", QKeySequence(Qt::ALT | Qt::Key_L)),
                                   [this] { return NotiloActive(); }, [this] { ShowLeerlingForm(); });
  AToetsen_ = ActionList1_->Add(makeAction("Toetsen", "AToetsen", QKeySequence(Qt::ALT | Qt::Key_T)),
                                [this] { return NotiloActive(); }, [this] { ShowPuntenForm(); });
  ANew_ = ActionList1_->Add(makeAction("Nieuw notiloje", "ANew", QKeySequence(Qt::ALT | Qt::Key_N)),
                            [this] { return NotForced(); }, [this] { SBNewClick(); });
  AOpen_ = ActionList1_->Add(makeAction("Open notiloje", "AOpen", QKeySequence(Qt::ALT | Qt::Key_O)),
                             [this] { return NotForced(); },
                             [this] {
                               // From the keyboard, Shift or Ctrl held with the shortcut asks for every school year.
                               if (!openPressedWithMouse_)
                                 allYears_ = (QGuiApplication::keyboardModifiers() &
                                              (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
                               // Reset after each run, so a later keyboard trigger reads the
                               // modifiers again instead of reusing the last mouse press's.
                               openPressedWithMouse_ = false;
                               SBOpenClick();
                             });
  // The Shift and Ctrl variants are extra shortcuts for the same action, so the modifier check
  // above can see them.
  AOpen_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_O), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_O),
                        QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_O)});
  AConfig_ = ActionList1_->Add(makeAction("Configuratie", "AConfig", QKeySequence(Qt::ALT | Qt::Key_C)),
                               [this] { return !opening_; }, [this] { SBPreferencesClick(); });
  AClose_ = ActionList1_->Add(makeAction("Afsluiten", "AClose", QKeySequence(Qt::ALT | Qt::Key_A)), {},
                              [this] { close(); });
  ASQL_ = ActionList1_->Add(makeAction("SQL", "ASQL", QKeySequence(Qt::ALT | Qt::Key_S)),
                            [this] { return NotiloActive(); }, [this] { ASQLExecute(); });

  QStyle* style = QApplication::style();
  ANew_->setIcon(style->standardIcon(QStyle::SP_FileIcon));
  AOpen_->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  AConfig_->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
  AClose_->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
  ALeerlingen_->setIcon(style->standardIcon(QStyle::SP_DirIcon));
  AToetsen_->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
  ASQL_->setIcon(style->standardIcon(QStyle::SP_DriveHDIcon));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  AddButton(ANew_, "SBNew");
  SBOpen_ = AddButton(AOpen_, "SBOpen");
  SBOpen_->installEventFilter(this);
  AddButton(AConfig_, "SBPreferences");
  AddButton(ALeerlingen_, "SBPupils");
  AddButton(AToetsen_, "SBToetsen");
  // SBToetsen1 is the button for the SQL action.
  AddButton(ASQL_, "SBToetsen1");
  AddButton(AClose_, "SBStop");
  // Buttons are looked up by the names AddButton gave them. The stop button is added after the
  // stretch, so it sits at the right edge.
  for (const char* name : {"SBNew", "SBOpen", "SBPreferences", "SBPupils", "SBToetsen", "SBToetsen1"})
    buttons->addWidget(MainImage_->findChild<QToolButton*>(name));
  buttons->addStretch(1);
  buttons->addWidget(MainImage_->findChild<QToolButton*>("SBStop"));
  // Offered only once the first showing found it allowed.
  ASQL_->setVisible(false);
  // Both the action and its button stay hidden until PrepareView decides from the configuration.
  MainImage_->findChild<QToolButton*>("SBToetsen1")->setVisible(false);

  LUser_ = new QLabel(sGeenGebruiker, MainImage_);
  LUser_->setObjectName("LUser");
  LNotilo_ = new QLabel(sGeenNotiloOpen, MainImage_);
  LNotilo_->setObjectName("LNotilo");
  auto* layout = new QVBoxLayout(MainImage_);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->addLayout(buttons);
  layout->addStretch(1);
  layout->addWidget(LUser_);
  layout->addSpacing(8);
  layout->addWidget(LNotilo_);
  layout->addStretch(1);

  SBMain_ = new QStatusBar(this);
  SBMain_->setObjectName("SBMain");
  SBMain_->setSizeGripEnabled(false);
  panelVersion_ = new QLabel(SBMain_);
  panelVersion_->setObjectName("SBMainPanel0");
  panelVersion_->setFixedWidth(125);
  panelStatus_ = new QLabel(SBMain_);
  panelStatus_->setObjectName("SBMainPanel1");
  panelStatus_->setFixedWidth(535);
  auto* pnlWorkMode = new QWidget(SBMain_);
  pnlWorkMode->setObjectName("pnlWorkMode");
  imgWorkMode_ = new QLabel(pnlWorkMode);
  imgWorkMode_->setObjectName("imgWorkMode");
  imgWorkMode_->setFixedSize(17, 17);
  imgWorkMode_->setToolTip("online mode");
  auto* workModeLayout = new QHBoxLayout(pnlWorkMode);
  workModeLayout->setContentsMargins(0, 0, 0, 0);
  workModeLayout->addWidget(imgWorkMode_);
  SBMain_->addWidget(panelVersion_);
  SBMain_->addWidget(panelStatus_);
  SBMain_->addPermanentWidget(pnlWorkMode);
  setStatusBar(SBMain_);

  // The window has a fixed size and is centred on the primary screen's available area; without a
  // primary screen it keeps its default position.
  setFixedSize(720, 300);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  SetMainWindow(this);
  // Guarded: a window this one made may put the handler back while this one is being freed.
  StatusHandler = [self = QPointer<TMainForm>(this)](const std::string& message) {
    if (self) self->DisplayStatus(message);
  };
  QPalette hints = QToolTip::palette();
  hints.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xF0));
  QToolTip::setPalette(hints);
  // The previous handler is kept so that HandleException can pass each exception on and the
  // destructor can put it back.
  previousExceptionEvent_ =
      SetApplicationExceptionEvent([this](std::exception_ptr error) { HandleException(error); });
  SetupForm(this);
  ShowVersion();
  Log("Exit TMainForm.FormCreate", lsDebug);
}

// Undoes each global registration from the constructor. The main window is cleared only if it
// still points here, so a newer main window stays registered.
TMainForm::~TMainForm() {
  SetAskCreateLocalHandler(nullptr);
  SetApplicationExceptionEvent(std::move(previousExceptionEvent_));
  StatusHandler = nullptr;
  if (MainWindow() == this) SetMainWindow(nullptr);
}

QToolButton* TMainForm::AddButton(QAction* action, const char* name) {
  auto* button = new QToolButton(MainImage_);
  button->setObjectName(name);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(32, 32));
  button->setMinimumWidth(80);
  return button;
}

bool TMainForm::NotiloActive() const { return HasGDatabank(); }

// For example, while opening_ is set, or while the open databank reports Forced, New and Open are
// not allowed.
bool TMainForm::NotForced() const { return !opening_ && !(HasGDatabank() && GDatabank()->Forced()); }

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show runs the startup steps; later shows, such as after restoring the window,
  // do nothing more.
  if (shown_) return;
  shown_ = true;
  // The first-start question and the opening come once the window is on screen.
  QTimer::singleShot(0, this, [this] { RunCommand(this, [this] { FormShow(); }); });
}

void TMainForm::FormShow() {
  Log("Enter TMainForm.FormShow", lsDebug);
  PrepareView();
  UpdateWorkModeIndicator();
  Log("Exit TMainForm.FormShow", lsDebug);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Mouse presses on the open button record Shift or Ctrl here, before the action runs, because
  // the action reads the keyboard modifiers only for keyboard triggers. The event is still passed
  // on, so the button works normally.
  if (watched == SBOpen_ && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    allYears_ = (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    openPressedWithMouse_ = true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  bool allowed = false;
  // allowed starts false, so only a completed FormCloseQuery that returns true lets the window
  // close.
  Guard([&] { allowed = FormCloseQuery(); });
  if (!allowed) {
    event->ignore();
    return;
  }
  event->accept();
  // formClosed is emitted only for an accepted close.
  emit formClosed();
}

void TMainForm::PrepareView() {
  CheckNewConfig();
  // SQL is offered only in local mode with SQL allowed, and the button follows the action's
  // visibility.
  ASQL_->setVisible(Config().AllowSQL() && Config().IsLocal());
  if (auto* button = MainImage_->findChild<QToolButton*>("SBToetsen1")) button->setVisible(ASQL_->isVisible());
  // The steps run in order: the first-start question, then opening the configured gradebook, then
  // the pupil offer for whatever is open.
  CheckOpenNotilo();
  LUser_->setFont(QFont("Arial", 12, QFont::Bold));
  LNotilo_->setFont(QFont("Arial", 10, QFont::Bold));
  Log(Format("Persistence Mode: %s", PersistenceModeToStr(Config().Persistence()).c_str()), lsDebug);
  MaybeSynchronizeWithAdministration();
}

void TMainForm::CheckNewConfig() {
  Log("Entering TMainForm.CheckNewConfig", lsDebug);
  Log(Format("New config ? %s", Config().NewConfig() ? "true" : "false"), lsDebug);
  if (!Config().NewConfig()) {
    Log("Exiting : New config ", lsDebug);
    return;
  }
  // Offline, fetching from the website is no step to take by pressing Enter.
  const TModalResult answer =
      MessageDlg(sEersteStartCaption, sEersteStart, mtConfirmation,
                 {{mrYes, "Download servergegevens van website"}, {mrNo, "Geen servergegevens ophalen"}},
                 Config().IsLocal() ? mrNo : mrYes);
  // Any answer but Yes skips the download. In local mode nothing is fetched even on Yes, since
  // only the remote branch connects.
  if (answer != mrYes) return;
  Log(Format("Persistence Mode ? %s", PersistenceModeToStr(Config().Persistence()).c_str()), lsDebug);
  if (Config().IsRemote()) {
    TWebSiteComm comm;
    TryConnectToWebSite(comm, sServergegevensReason, true);
    UpdateUser();
  }
  Log("Exiting TMainForm.CheckNewConfig", lsDebug);
}

void TMainForm::CheckOpenNotilo() {
  Log("Entering TMainForm.CheckOpenNotilo", lsDebug);
  bool force = false;
  // GetConfiguredDatabank sets force, which is passed on unchanged to the opening.
  TDatabank* entry = GetConfiguredDatabank(force);
  Log(Format("Have configured notilo: %s", TrueFalse(entry != nullptr)), lsDebug);
  if (entry != nullptr) GUIOpenNotilo(entry, force);
  Log("Exiting TMainForm.CheckOpenNotilo", lsDebug);
}

void TMainForm::GUIOpenNotilo(TDatabank* entry, bool force) {
  Log(Format("Entering TMainForm.GUIOpenNotilo (force: %s)", TrueFalse(force)), lsDebug);
  {
    TStatusScope status("Notiloje openen");
    // opening_ disables New, Open and Configuration. TEnd clears it on every exit from this block,
    // including the early returns and rethrown exceptions.
    opening_ = true;
    struct TEnd {
      bool& opening;
      ~TEnd() { opening = false; }
    } end{opening_};
    bool created = false;
    // Only the server creates gradebooks: a local entry is opened as it is.
    if (entry->ID() <= 0 && Config().IsRemote() && !CreateNotiloOnServer(*entry, created)) {
      ShowMessage(sKanNotiloNietAanmaken);
      return;
    }
    TDatabank* opened = nullptr;
    try {
      opened = OpenDatabank(entry, force);
    } catch (const std::exception& e) {
      // A refused file leaves no gradebook open: the captions say so, and the mode.
      if (!HasGDatabank()) UpdateNotiloCaption();
      // In local mode the exception goes on to the application's handler after the caption is
      // updated.
      if (!Config().IsRemote()) throw;
      // A read the server failed: a gradebook read in part is no gradebook to
      // work in, and the failure is told in Dutch, the reply behind the details.
      if (!HasGDatabank()) SetGNotilo(nullptr);
      ShowReadFailure(Format("Het notiloje \"%s\" kon niet geopend worden.", entry->Name().c_str()),
                      {Format("Notiloje %s (schooljaar %d)", entry->Name().c_str(), entry->Schooljaar())}, e);
      return;
    } catch (...) {
      if (!HasGDatabank()) UpdateNotiloCaption();
      throw;
    }
    // The teacher chose not to make a gradebook in the place of a missing file.
    if (opened == nullptr) {
      UpdateNotiloCaption();
      return;
    }
    // Default configuration is set only for a gradebook that this call just made on the server.
    if (created) SetDefaultConfiguratie();
    GNotilo()->SetObjectState(posClean);
    // Settings the loading filled in because the store lacked them are stored
    // now: a gradebook just opened holds nothing unsaved.
    if (HasUnsavedChanges(*GNotilo()))
      SaveOrShowFailure(sStandaardNietBewaard, [] { SaveNotiloData(GNotilo()); });
    UpdateNotiloCaption();
    MaybeSynchronizeWithAdministration();
  }
  // Reached only when a gradebook was opened; the early returns above skip the ready message and
  // the scores window.
  DisplayStatus(sKlaarOmTeWerken);
  if (Config().OpenPuntenDefault()) ShowPuntenForm();
  Log(Format("Exiting TMainForm.GUIOpenNotilo (force: %s)", TrueFalse(force)), lsDebug);
}

bool TMainForm::CreateNotiloOnServer(TDatabank& entry, bool& created) {
  created = false;
  TWebSiteComm comm;
  // The website connection is needed both to look the gradebook up and to post it, so failing it
  // means no creation.
  if (!TryConnectToWebSite(comm, sOverbrengenReason, false)) return false;
  UpdateUser();
  try {
    TWebSiteRESTConnection connection(comm);
    // The lookup and the post go through this website connection. The previous connection returns
    // when the scope ends, also on a throw.
    TRESTConnectionScope scope(&connection);
    // A gradebook of that name and year on the server is opened, never made twice.
    if (ResolveServerDatabank(entry)) return true;
    TNotilo notilo;
    notilo.SetName(entry.Name());
    notilo.SetSchooljaar(entry.Schooljaar());
    const int64_t id = PostNotilo(connection, notilo);
    // A non-positive ID from the server counts as failure, and the entry keeps its old ID.
    if (id <= 0) return false;
    entry.SetID(id);
    created = true;
    return true;
  } catch (const std::exception& e) {
    // Errors are logged and turned into false, so GUIOpenNotilo shows its cannot-create message
    // instead of the exception going on.
    Log(Format("Creating gradebook \"%s\" on the server failed: %s", entry.Name().c_str(), e.what()), lsError);
    return false;
  }
}

void TMainForm::MaybeSynchronizeWithAdministration() {
  Log("Entering TMainForm.MaybeSynchronizeWithAdministration", lsDebug);
  if (Config().IsLocal()) return;
  TNotilo* notilo = GNotilo();
  // The offer needs an open gradebook with zero pupils and stored sync credentials. For example, a
  // fresh remote gradebook with credentials prompts the user, while a local one never does.
  if (notilo != nullptr && notilo->Leerlingen()->Count() == 0 && Config().HasSyncCredentials()) {
    const TModalResult answer =
        MessageDlg(sGeenLeerlingenCaption, sGeenLeerlingen, mtInformation,
                   {{mrYes, "Ja, leerlingen ophalen."}, {mrNo, "Neen, niets ophalen."}});
    if (answer == mrYes) {
      TProcessingScope processing("Synchronisatie van notilo");
      // The flag passed is true when the gradebook already has groups.
      ShowSynchronize(notilo->Groepen()->Count() > 0);
    }
  }
  Log("Exiting TMainForm.MaybeSynchronizeWithAdministration", lsDebug);
}

bool TMainForm::ConnectForOpening() {
  if (Config().IsRemote()) {
    if (!TryConnectToWebSite(*GetWebSiteComm(), sNotiloOpenen, false)) return false;
    TtiOPFManager& manager = GTIOPFManager();
    // The connection is registered only once; later openings find it and skip this step.
    if (!manager.DatabaseExists(kNotiloConnectionName))
      manager.ConnectDatabase(kNotiloConnectionName, "", kPlaceholderCredential, kPlaceholderCredential);
  }
  // The user label is refreshed in local mode too.
  UpdateUser();
  return true;
}

void TMainForm::SBOpenClick() { OpenNotilo(); }

void TMainForm::OpenNotilo() {
  if (HasGDatabank()) {
    // Declining to close stops here and leaves the current gradebook open. Otherwise its windows
    // and databank go before the selection dialog.
    if (!CloseNotilo()) return;
    AfterCloseNotilo();
  }
  if (!ConnectForOpening()) return;
  bool isNew = false;
  // The entry is owned here and freed after GUIOpenNotilo returns.
  const std::unique_ptr<TDatabank> entry = SelectNotilo(isNew);
  if (entry) GUIOpenNotilo(entry.get(), isNew);
}

std::unique_ptr<TDatabank> TMainForm::SelectNotilo(bool& isNew) {
  isNew = false;
  std::unique_ptr<TDatabank> entry;
  {
    TSelectNotiloForm form(this);
    form.SetShowAllSchoolYears(allYears_);
    if (form.exec() == QDialog::Accepted) {
      // Choice 0 makes a new entry in the current school year, and choice 2 takes an existing
      // server gradebook with its ID. Any other choice, or cancelling, returns no entry. isNew is
      // true only for choice 0 and reaches GUIOpenNotilo as force.
      if (form.GetChoice() == 0) {
        entry = std::make_unique<TDatabank>(nullptr);
        entry->SetName(form.GetNewName());
        entry->SetSchooljaar(TEnvironment::CurrentSchooljaar());
        isNew = true;
      } else if (form.GetChoice() == 2) {
        const TAvailableNotilo* selected = form.GetSelectedNotilo();
        // An accepted dialog with no selection returns at once, skipping the user label refresh.
        if (selected == nullptr) return nullptr;
        entry = std::make_unique<TDatabank>(nullptr);
        entry->SetName(selected->Description());
        entry->SetSchooljaar(selected->Schooljaar());
        entry->SetID(selected->GetID());
      }
    }
  }
  UpdateUser();
  return entry;
}

void TMainForm::SBNewClick() {
  // The old gradebook is not freed here: NewNotilo does it once a name is accepted, so cancelling
  // the name prompt leaves it open.
  if (HasGDatabank() && !CloseNotilo()) return;
  NewNotilo();
}

void TMainForm::LoadServerNotiloNames(TServerNotiloList& notilos, std::vector<std::string>& deleted) {
  if (!Config().IsRemote()) return;
  TWebSiteComm comm;
  // A failed connection leaves both lists as they were; the name is then checked against the local
  // configuration and whatever the lists already hold.
  if (!TryConnectToWebSite(comm, sgetnotiloenlist, false)) return;
  comm.GetServerNotilos(notilos, deleted);
  UpdateUser();
}

void TMainForm::NewNotilo() {
  TEnvironment& config = Config();
  // Remote creation needs credentials. Without stored ones the login dialog is shown, and failing
  // it ends the command with a message.
  if (!config.IsLocal() && !config.HasSyncCredentials() && !ShowWebsiteLogin(config, sAanmakenReason)) {
    ShowMessage(sKanNotiloNietAanmaken);
    return;
  }
  TServerNotiloList notilos;
  std::vector<std::string> deleted;
  LoadServerNotiloNames(notilos, deleted);
  // A gradebook file the list does not name keeps its name: a new one never hides it.
  if (config.IsLocal()) AddUnlistedLocalFiles(config);
  const int schooljaar = TEnvironment::CurrentSchooljaar();
  std::string name;
  for (;;) {
    if (!InputQuery("Nieuw notilo", "Geef de naam voor een nieuw notilo:", name)) return;
    // A name of blanks only is no name: asked again, as an empty one is.
    if (Trim(name).empty()) {
      name.clear();
      continue;
    }
    std::string refusal;
    // The checks run in order: same name and year in the local configuration, then a server
    // gradebook description, then a deleted name compared case-insensitively. The first hit is
    // shown, and the prompt starts empty again.
    if (config.Databanken().FindDatabank(name, schooljaar) != nullptr)
      refusal = Format(
          "Er bestaat reeds een notiloje met naam \"%s\" in schooljaar %d.\r\nGelieve een andere naam te kiezen.",
          name.c_str(), schooljaar);
    else if (notilos.IndexOfDescription(name) >= 0)
      refusal = Format("\"%s\" bestaat reeds op de server. Gelieve een andere naam te kiezen.", name.c_str());
    else if (std::any_of(deleted.begin(), deleted.end(), [&](const std::string& d) { return SameText(d, name); }))
      refusal = Format("\"%s\" is reeds een verwijderde notilo. Gelieve een andere naam te kiezen.", name.c_str());
    if (refusal.empty()) break;
    ShowMessage(refusal);
    name.clear();
  }
  TDatabank entry(nullptr);
  entry.SetName(name);
  entry.SetSchooljaar(schooljaar);
  // The connection is made only after a name is chosen; failing it leaves the current gradebook
  // open.
  if (!ConnectForOpening()) return;
  // The open gradebook goes, with the windows that show it, before the new one comes.
  if (HasGDatabank()) AfterCloseNotilo();
  // A new gradebook always opens with force set.
  GUIOpenNotilo(&entry, true);
}

bool TMainForm::CloseNotilo() {
  Log(Format("CloseNotilo - Persistence Mode: %s", PersistenceModeToStr(Config().Persistence()).c_str()), lsDebug);
  // Only a cancel or a failed renewed save keeps the gradebook open; discarding and having nothing
  // unsaved both allow closing.
  return AskBeforeClosing(false) != caKeepOpen;
}

TUnsavedAnswer AskAboutUnsavedChanges() {
  const TNotilo* notilo = GNotilo();
  if (notilo == nullptr || !HasUnsavedChanges(*notilo)) return uaNothingUnsaved;
  std::string text = sNietBewaardVraag;
  // What the store holds already of a change it took only in part comes first.
  for (const std::string& line : StoredInPartNotes()) text += "\n" + line;
  for (const std::string& line : DescribeUnsavedChanges(*notilo)) text += "\n" + line;
  text += "\n\nWilt u ze nu opnieuw bewaren?";
  // Retry is the default button. No discards after logging a warning, and any other answer counts
  // as cancel.
  const TModalResult answer = MessageDlg(
      sNietBewaardCaption, text, mtWarning,
      {{mrRetry, "&Opnieuw bewaren"}, {mrNo, "&Sluiten zonder bewaren"}, {mrCancel, "&Annuleren"}}, mrRetry);
  if (answer == mrNo) {
    Log("Letting the gradebook's unsaved changes go", lsWarning);
    return uaDiscard;
  }
  return answer == mrRetry ? uaSaveAgain : uaCancel;
}

bool SaveUnsavedChangesAgain() {
  // Stored only once committed: a local gradebook's file may still refuse the action at its commit.
  return SaveOrShowFailure(sNotiloNietBewaard, [] {
    SaveNotiloData(GNotilo());
    CommitLocalAction();
  });
}

bool TMainForm::SaveAgain() { return SaveUnsavedChangesAgain(); }

bool AskCreateMissingNotilo(const std::string& fileName) {
  // No is the default, so pressing Enter creates nothing.
  return MessageDlg(sNotiloBestaatNietCaption,
                    Format("Het notiloje-bestand \"%s\" bestaat niet.\r\nWilt u daar een nieuw notiloje maken?",
                           fileName.c_str()),
                    mtConfirmation, {ButtonYes(), ButtonNo()}, mrNo) == mrYes;
}

TMainForm::TCloseAnswer TMainForm::AskBeforeClosing(bool saveFirst) {
  const TNotilo* notilo = GNotilo();
  if (notilo == nullptr || !HasUnsavedChanges(*notilo)) return caNothingUnsaved;
  // With saveFirst, a save is tried before asking; if it succeeds there is nothing left to ask
  // about.
  if (saveFirst && SaveAgain()) return caNothingUnsaved;
  switch (AskAboutUnsavedChanges()) {
    case uaNothingUnsaved: return caNothingUnsaved;
    case uaDiscard: return caDiscard;
    case uaSaveAgain: return SaveAgain() ? caNothingUnsaved : caKeepOpen;
    case uaCancel: break;
  }
  return caKeepOpen;
}

void TMainForm::AfterCloseNotilo() {
  // Windows go first so none shows a freed databank, then the databank, and then the captions read
  // the now-empty state.
  CloseNotiloWindows();
  CloseDatabank();
  UpdateNotiloCaption();
}

void TMainForm::CloseNotiloWindows() {
  // Both free themselves once closed; they go now, before the gradebook does,
  // and a later command makes new ones.
  if (auto* punten = qobject_cast<TPuntenForm*>(puntenForm_.data())) punten->CloseNotilo();
  if (leerlingForm_) leerlingForm_->close();
  // Posted deletes are delivered now, so the windows are gone before the databank closes. The
  // pointers are cleared either way, so the next command builds new windows.
  for (QPointer<QWidget>* window : {&puntenForm_, &leerlingForm_}) {
    if (*window) QCoreApplication::sendPostedEvents(window->data(), QEvent::DeferredDelete);
    *window = nullptr;
  }
}

void TMainForm::UpdateUser() {
  const std::string& user = Config().AdminUserName();
  // An empty admin name shows a fixed unknown-user text instead.
  LUser_->setText(Q(Format("Welkom, %s.", user.empty() ? "Onbekende gebruiker" : user.c_str())));
}

void TMainForm::UpdateNotiloCaption() {
  const TDatabank* entry = GDatabank();
  LNotilo_->setText(entry != nullptr ? Q(Format("%s (schooljaar: %d)", entry->Name().c_str(), entry->Schooljaar()))
                                     : QString(sGeenNotiloOpen));
  UpdateFormCaption();
}

void TMainForm::UpdateFormCaption() {
  std::string caption = sMainFormCaption;
  if (Config().IsLocal()) caption += " (lokaal)";
  setWindowTitle(Q(caption));
}

void TMainForm::UpdateWorkModeIndicator() {
  const bool local = Config().IsLocal();
  imgWorkMode_->setPixmap(WorkModeImage(local ? 0 : 1));
  imgWorkMode_->setToolTip(local ? "offline modus" : "online modus");
}

void TMainForm::ShowVersion() { panelVersion_->setText(Q(GetVersionCaption())); }

void TMainForm::ShowPuntenForm() {
  // One instance is kept. The QPointer turns null when the window is deleted, so a closed and
  // freed window is rebuilt on the next command.
  if (!puntenForm_) puntenForm_ = new TPuntenForm(this);
  puntenForm_->show();
  puntenForm_->raise();
  puntenForm_->activateWindow();
}

void TMainForm::ShowLeerlingForm() {
  if (!leerlingForm_) leerlingForm_ = new TLeerlingForm(this);
  leerlingForm_->show();
  leerlingForm_->raise();
  leerlingForm_->activateWindow();
}

void TMainForm::SBPreferencesClick() {
  TNotilo* notilo = GNotilo();
  // Without a gradebook the configuration dialog gets null, and nothing is saved afterwards.
  TConfiguratie* configuratie = HasGDatabank() && notilo != nullptr ? notilo->Configuratie() : nullptr;
  ShowConfiguratie(configuratie);
  if (configuratie != nullptr)
    SaveOrShowFailure(sInstellingenNietBewaard, [configuratie] { configuratie->SaveAllConfiguratie(); });
}

void TMainForm::ASQLExecute() { ShowSQLForm(); }

void TMainForm::DisplayStatus(const std::string& message) {
  Log(Format("Displaying status : %s", message.c_str()), lsDebug);
  // Painted at once, without the event loop: the command that shows it runs to its end.
  panelStatus_->setText(Q(message));
  panelStatus_->repaint();
}

void TMainForm::HandleException(std::exception_ptr error) {
  // An exception while the box of another is shown is only passed on.
  if (!handlingException_) {
    handlingException_ = true;
    struct TReset {
      bool& flag;
      ~TReset() { flag = false; }
    } reset{handlingException_};
    try {
      // Exceptions from showing the box are swallowed, so the previous handler is still called.
      ShowExceptionBox(error);
    } catch (...) {
    }
  }
  // Every exception, including one that arrives while another's box is shown, reaches the previous
  // handler.
  if (previousExceptionEvent_) previousExceptionEvent_(error);
}

bool TMainForm::DoResolveToetsConflict(TToetsConflictList* conflicts) { return ShowResolveToetsConflicts(conflicts); }

bool TMainForm::FormCloseQuery() {
  TEnvironment& config = Config();
  // With error reports and the simulated close error both configured, the first close attempt
  // throws; closeErrorRaised_ lets later attempts proceed.
  if (config.SendErrorReport() && config.SimulateErrorOnClose() && !closeErrorRaised_) {
    closeErrorRaised_ = true;
    throw Exception("Some exception");
  }
  const int open = CountOpenWindows();
  // The main window counts as one open window, and a second is tolerated only when logging goes to
  // the GUI. For example, 2 windows with GUI logging pass, while 3 are refused with the blocking
  // windows listed.
  if (!(open < 2 || (open == 2 && config.LogToGUI()))) {
    MessageDlg(sAfsluitenCaption, sSluitEerst + ShortNameList(OpenWindowNames(this)) + ".", mtInformation,
               {ButtonOK()});
    return false;
  }
  if (!HasGDatabank()) return true;
  // A forced gradebook stays open for the end of the run to save; it is saved
  // here already, while a failure can still be told and the teacher asked.
  if (GDatabank()->Forced()) {
    // Only discarding frees the databank here; after a successful save it stays open for the end
    // of the run.
    const TCloseAnswer answer = AskBeforeClosing(true);
    if (answer == caDiscard) AfterCloseNotilo();
    return answer != caKeepOpen;
  }
  if (!CloseNotilo()) return false;
  AfterCloseNotilo();
  return true;
}

}  // namespace notilo
