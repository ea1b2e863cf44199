// The shared window machinery: guard, prompts, colours, scaling, position
// storage beside the configuration, the date edit, processing and commands.
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "base/inifile.h"
#include "core/apperrors.h"
#include "core/config.h"
#include "core/status.h"
#include "opf/tiobject.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/actions.h"
#include "ui/common/colorbutton.h"
#include "ui/common/colors.h"
#include "ui/common/dateedit.h"
#include "ui/common/formstorage.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/storedinpart.h"

namespace notilo {
namespace {

using testing::UiTest;

// Collects the what() text of every exception passed to LogException, so a test can compare what
// reached the globally installed handler with what the user was shown.
class RecordingHandler : public TExceptionHandler {
public:
  void LogException(const std::exception& e) override { Logged.push_back(e.what()); }
  std::vector<std::string> Logged;
};

class CommonTest : public UiTest {};

TEST_F(CommonTest, ExceptionInASlotShowsTheMessageAndReachesTheHandler) {
  RecordingHandler handler;
  // The handler is a local, so the global pointer is cleared again before the first ASSERT; an
  // assertion that returns early would otherwise leave it pointing at a destroyed object.
  GExceptionHandler = &handler;
  QPushButton button;
  // Guard runs the slot body and turns the thrown runtime_error into an error prompt plus a call
  // to the installed handler.
  QObject::connect(&button, &QPushButton::clicked, [] { Guard([] { throw std::runtime_error("Kapot"); }); });
  // Queues the reply for the single OK-only error prompt the click is expected to raise.
  Answer(mrOK);
  button.click();
  GExceptionHandler = nullptr;
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Type, mtError);
  EXPECT_EQ(Asked()[0].Text, "Kapot");
  ASSERT_EQ(Asked()[0].Buttons.size(), 1u);
  EXPECT_EQ(Asked()[0].Buttons[0].Caption, "&OK");
  EXPECT_EQ(handler.Logged, std::vector<std::string>{"Kapot"});
}

TEST_F(CommonTest, AnInstalledExceptionEventComesFirst) {
  std::string seen;
  // An installed event receives the exception itself and replaces the prompt: Guard reports
  // failure by returning false and nothing is asked.
  SetApplicationExceptionEvent([&](std::exception_ptr e) { seen = ExceptionMessage(e); });
  EXPECT_FALSE(Guard([] { throw std::logic_error("eerst"); }));
  EXPECT_EQ(seen, "eerst");
  EXPECT_TRUE(Asked().empty());
  // An empty function removes the event again, so later tests fall back to the prompt.
  SetApplicationExceptionEvent({});
}

// A TColor keeps red in the low byte, green in the middle byte and blue in the high byte: 0x123456
// gives red 0x56, green 0x34, blue 0x12. Each case is converted both ways.
TEST_F(CommonTest, ColoursAreBlueGreenRedWithMinusOneAsBase) {
  struct Case {
    int32_t color;
    QColor expected;
  } cases[] = {{0x0000FF, QColor(255, 0, 0)}, {0x00FF00, QColor(0, 255, 0)}, {0xFF0000, QColor(0, 0, 255)},
               {0x00FFFF, QColor(255, 255, 0)}, {0x123456, QColor(0x56, 0x34, 0x12)}};
  for (const Case& c : cases) {
    EXPECT_EQ(fromTColor(c.color), c.expected) << c.color;
    EXPECT_EQ(toTColor(c.expected), c.color);
  }
  QWidget window;
  QPalette pal = window.palette();
  pal.setColor(QPalette::Base, QColor(1, 2, 3));
  window.setPalette(pal);
  // -1 carries no colour of its own; with a widget given, it resolves to that widget's Base
  // palette colour.
  EXPECT_EQ(fromTColor(-1, &window), QColor(1, 2, 3));
}

// ScaleSize gives size * screen / design, rounded half away from zero: 60*144/96 = 90, 5*96/64 =
// 7.5 → 8, 3*120/96 = 3.75 → 4, -5*96/64 = -7.5 → -8. A design of 0 returns the size unchanged.
TEST_F(CommonTest, ScalingRoundsHalvesAwayFromZeroAndIgnoresNoDesign) {
  struct Case {
    int size, screen, design, expected;
  } cases[] = {{100, 96, 0, 100}, {100, 96, 96, 100}, {60, 144, 96, 90}, {5, 96, 64, 8} /* 7.5 */, {3, 120, 96, 4},
               {-5, 96, 64, -8}};
  for (const Case& c : cases) EXPECT_EQ(ScaleSize(c.size, c.screen, c.design), c.expected) << c.size << " " << c.design;
  // The design resolution is global environment state; at 0, ScaleX and ScaleY pass their argument
  // through.
  GEnvironment()->SetDesignDPI(0);
  EXPECT_EQ(ScaleX(150), 150);
  EXPECT_EQ(ScaleY(60), 60);
}

TEST_F(CommonTest, AnAbsurdDesignResolutionScalesNothingAndNoWindowOutgrowsTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Every one of these designs, including zero-crossing -96, is treated like no design at all:
  // neither the scale helpers nor ScaleControl change any size.
  for (int design : {1, 2, 47, 481, 100000, -96}) {
    SCOPED_TRACE(design);
    GEnvironment()->SetDesignDPI(design);
    EXPECT_EQ(ScaleX(150), 150);
    EXPECT_EQ(ScaleY(60), 60);
    QDialog window;
    window.resize(300, 200);
    ScaleControl(&window, design);
    EXPECT_EQ(window.size(), QSize(300, 200));
  }
  // The smallest usable design doubles sizes on a common screen; a window still fits.
  GEnvironment()->SetDesignDPI(kMinDesignDPI);
  QDialog window;
  // Starts the window at the full available area, so any enlargement would push it past the screen
  // unless ScaleControl limits it.
  window.resize(available.width(), available.height());
  ScaleControl(&window, kMinDesignDPI);
  EXPECT_LE(window.width(), available.width());
  EXPECT_LE(window.height(), available.height());
  // Puts the global design resolution back to 0 so later tests see unscaled sizes.
  GEnvironment()->SetDesignDPI(0);
}

class TPositionTestForm : public QDialog {
public:
  TPositionTestForm() { setObjectName("PositionTestForm"); }
};

// Configuration and window positions share one ini file; each writer must keep the sections the
// other wrote, which the interleaved saves below exercise.
TEST_F(CommonTest, WindowPositionsAndConfigurationKeepEachOthersSections) {
  GEnvironment()->SetSyncWebSite("https://school.example/");
  GEnvironment()->SaveConfig();
  {
    QDialog window;
    window.setObjectName("SelectForm");
    window.resize(300, 200);
    TMyIniPropStorage storage(&window, "TSelectNotiloForm", IniPath());
    // Nothing is stored yet under this section, so no position is found.
    EXPECT_FALSE(storage.PositionFound());
    window.show();
    window.move(40, 50);
    window.hide();
  }
  // A configuration save between two window saves keeps the window's keys ...
  GEnvironment()->SetSyncUser("docent");
  GEnvironment()->SaveConfig();
  {
    QDialog window;
    window.setObjectName("SQLForm");
    window.setFixedSize(200, 100);
    // Keys are written as "<objectName>_Left", "_Top" and "_Width" under the section passed here.
    TMyIniPropStorage storage(&window, "TSQLForm", IniPath());
    window.show();
    window.move(7, 8);
    window.hide();
    // A fixed-size window has no size worth storing, so only its position is kept and no Width key
    // appears.
    EXPECT_FALSE(storage.StoresSize());
  }
  // ... and the window saves keep the configuration's.
  const TIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadInteger("TSelectNotiloForm", "SelectForm_Left", -1), 40);
  EXPECT_EQ(ini.ReadInteger("TSelectNotiloForm", "SelectForm_Top", -1), 50);
  EXPECT_EQ(ini.ReadInteger("TSelectNotiloForm", "SelectForm_Width", -1), 300);
  EXPECT_EQ(ini.ReadInteger("TSQLForm", "SQLForm_Left", -1), 7);
  EXPECT_FALSE(ini.ValueExists("TSQLForm", "SQLForm_Width"));
  // A separate environment reading the same file proves the configuration keys survived both
  // window saves.
  TEnvironment reread(false);
  reread.ReadConfig(IniPath());
  EXPECT_EQ(reread.SyncWebSite(), "https://school.example/");
  EXPECT_EQ(reread.SyncUser(), "docent");

  QDialog again;
  again.setObjectName("SelectForm");
  // The stored position and size are applied when the storage is created, before the window is
  // ever shown.
  TMyIniPropStorage storage(&again, "TSelectNotiloForm", IniPath());
  EXPECT_TRUE(storage.PositionFound());
  EXPECT_EQ(again.pos(), QPoint(40, 50));
  EXPECT_EQ(again.size(), QSize(300, 200));
}

// A sizeable window whose list asks for more room than the window was made with.
class TFirstSizeForm : public QDialog {
public:
  // The sizeHint of (listWidth, 300) is larger than the 120x90 the window is resized to, so the
  // first show can only reach that size by following the hint.
  explicit TFirstSizeForm(int listWidth) {
    setObjectName("FirstSizeForm");
    auto* list = new QListWidget(this);
    list->setMinimumSize(60, 40);
    wanted_ = QSize(listWidth, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Uitleg", this));
    layout->addWidget(list);
    resize(120, 90);
  }
  QSize sizeHint() const override { return wanted_; }

private:
  QSize wanted_;
};

TEST_F(CommonTest, AWindowFirstOpensAsLargeAsItsContentsAskAndThenAtItsStoredSize) {
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  {
    TFirstSizeForm window(420);
    TMyIniPropStorage storage(&window, "TFirstSizeForm", IniPath());
    window.show();
    // With nothing stored, the first show takes the contents' hint of 420x300.
    EXPECT_EQ(window.size(), QSize(420, 300));
    // The teacher makes it smaller than the contents ask.
    window.resize(300, 200);
    window.hide();
  }
  {
    TFirstSizeForm window(420);
    TMyIniPropStorage storage(&window, "TFirstSizeForm", IniPath());
    window.show();
    // Once a size is stored, it wins over the larger hint.
    EXPECT_EQ(window.size(), QSize(300, 200)) << "the stored size holds";
  }
  // Contents larger than the screen: the window stays on it.
  TFirstSizeForm wide(screen.width() * 2);
  TMyIniPropStorage storage(&wide, "TWideForm", IniPath());
  wide.show();
  EXPECT_LE(wide.frameGeometry().width(), screen.width());
  EXPECT_GE(wide.width(), screen.width() / 2);
  EXPECT_EQ(wide.height(), 300);
}

TEST_F(CommonTest, AWindowNeverShownStoresNothing) {
  { QDialog window; TMyIniPropStorage storage(&window, "TNeverShown", IniPath()); }
  EXPECT_FALSE(TIniFile(IniPath()).SectionExists("TNeverShown"));
}

TEST_F(CommonTest, SetupFormNamesTheSectionAfterTheClassAndSetsTheCaption) {
  QDialog window;
  window.setObjectName("ConfiguratieForm");
  // Without a section name, the section is the window's class name ("QDialog"), not its object
  // name; the storage object is named "IPS" plus that class name, and the second argument becomes
  // the title.
  TMyIniPropStorage* storage = SetupForm(&window, "Configuratie");
  EXPECT_EQ(storage->objectName(), "IPSQDialog");
  EXPECT_EQ(storage->Section(), "QDialog");
  EXPECT_EQ(window.windowTitle(), "Configuratie");
}

TEST_F(CommonTest, DateEditCanBeEmptyAndOpensItsCalendarFrom1950) {
  TDateEdit edit;
  EXPECT_TRUE(edit.IsEmpty());
  // An empty edit reports date 0.
  EXPECT_EQ(edit.Date(), 0);
  edit.SetDate(EncodeDate(2026, 3, 1));
  EXPECT_EQ(edit.Edit()->text(), "01-03-2026");
  EXPECT_EQ(edit.Date(), EncodeDate(2026, 3, 1));
  // A text that is not a real date, such as 31 February, also reads as 0.
  edit.Edit()->setText("31-02-2026");
  EXPECT_EQ(edit.Date(), 0);

  const TDateTime today = Today();
  edit.SetDate(EncodeDate(1949, 3, 1));
  // The calendar opens on the edit's date only from 1 January 1950 on; earlier dates and an empty
  // edit open it on today.
  EXPECT_EQ(edit.CalendarStartDate(), today);
  edit.SetDate(EncodeDate(1950, 1, 1));
  EXPECT_EQ(edit.CalendarStartDate(), EncodeDate(1950, 1, 1));
  edit.Clear();
  EXPECT_EQ(edit.CalendarStartDate(), today);
}

TEST_F(CommonTest, PickedDatesPassTheAcceptEventAndErrorsAreShownNotStored) {
  TDateEdit edit;
  int changes = 0;
  QObject::connect(&edit, &TDateEdit::changed, [&] { ++changes; });
  // The accept event can refuse a date, throw, or replace the date through its reference argument;
  // each behaviour is tied to one day.
  edit.OnAcceptDate = [](TDateTime& date, bool& accept) {
    if (date == EncodeDate(2026, 1, 1)) accept = false;
    if (date == EncodeDate(2026, 1, 2)) throw std::runtime_error("Geen schooldag");
    if (date == EncodeDate(2026, 1, 3)) date = EncodeDate(2026, 1, 5);
  };
  edit.PickDate(EncodeDate(2026, 1, 1));
  EXPECT_TRUE(edit.IsEmpty());
  // The throw on 2 January becomes an error prompt, answered here; the edit stays empty.
  Answer(mrOK);
  edit.PickDate(EncodeDate(2026, 1, 2));
  EXPECT_TRUE(edit.IsEmpty());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Geen schooldag"});
  edit.PickDate(EncodeDate(2026, 1, 3));
  EXPECT_EQ(edit.Date(), EncodeDate(2026, 1, 5));
  // Only the replaced date (3 January → 5 January) is stored, so the changed signal fires once.
  EXPECT_EQ(changes, 1);
}

TEST_F(CommonTest, ProcessingDoesNotNestAndFollowsStatusMessages) {
  QMainWindow main;
  SetMainWindow(&main);
  InitStatus();
  std::string shownBefore;
  StatusHandler = [&](const std::string& text) { shownBefore = text; };
  StartProcessing("Synchroniseren");
  // Processing does not nest: this second start changes neither the status text nor the count of
  // ends needed, and a single EndProcessing finishes it.
  StartProcessing("Tweede");
  EXPECT_TRUE(IsProcessing());
  // The main window is disabled for as long as processing lasts.
  EXPECT_FALSE(main.isEnabled());
  EXPECT_EQ(ProcessingStatusText(), "Synchroniseren");
  ShowStatus("Leerlingen ophalen");
  EXPECT_EQ(ProcessingStatusText(), "Leerlingen ophalen");
  EndProcessing();
  EXPECT_FALSE(IsProcessing());
  EXPECT_TRUE(main.isEnabled());
  // Outside processing, status text goes to StatusHandler instead of the processing status.
  ShowStatus("Klaar");
  EXPECT_EQ(shownBefore, "Klaar");
  // An extra EndProcessing when none is running is tolerated.
  EndProcessing();
  DoneStatus();
  SetMainWindow(nullptr);
}

TEST_F(CommonTest, ActionsFollowTheirRuleAndProcessing) {
  QWidget window;
  // Each action is registered with an enabled rule and a command; enabled state changes only when
  // updates are flushed.
  TActionList actions(&window, true);
  bool allowed = false;
  int runs = 0;
  QAction* action = actions.Add(new QAction("&Doe", &window), [&] { return allowed; }, [&] { ++runs; });
  FlushActionUpdates();
  EXPECT_FALSE(action->isEnabled());
  action->trigger();  // disabled actions do not fire
  allowed = true;
  FlushActionUpdates();
  EXPECT_TRUE(action->isEnabled());
  action->trigger();
  EXPECT_EQ(runs, 1);
  {
    TProcessingScope processing("Bezig");
    FlushActionUpdates();
    // While processing runs, every action is disabled whatever its rule says.
    EXPECT_FALSE(action->isEnabled());
  }
  FlushActionUpdates();
  EXPECT_TRUE(action->isEnabled());
  // A rule that went stale since the last update does not run its command.
  allowed = false;
  // Triggering checks the rule again at that moment, so the command is skipped although the action
  // still shows enabled.
  action->trigger();
  EXPECT_EQ(runs, 1);
}

TEST_F(CommonTest, AnActionFollowsItsRuleRightAfterTheEventThatChangedIt) {
  QWidget window;
  TActionList actions(&window);
  bool allowed = false;
  QAction* action = actions.Add(new QAction("&OK", &window), [&] { return allowed; }, [] {});
  FlushActionUpdates();
  EXPECT_FALSE(action->isEnabled());
  // Enter pressed right after the keystroke that completes a form must find OK enabled.
  allowed = true;
  // The update is queued as an event; one pass of the event loop is enough to apply it, with no
  // explicit flush.
  RequestActionUpdate();
  QCoreApplication::processEvents();
  EXPECT_TRUE(action->isEnabled());
}

TEST_F(CommonTest, ColourButtonAsksThroughThePromptsAndAnnouncesAChange) {
  TColorButton button;
  button.SetButtonColor(0x0000FF);
  int changes = 0;
  QObject::connect(&button, &TColorButton::colorChanged, [&] { ++changes; });
  // The colour is answered as the decimal text of a TColor.
  Answer(mrOK, std::to_string(0x00FF00));
  button.click();
  EXPECT_EQ(button.ButtonColor(), 0x00FF00);
  Answer(mrCancel);
  button.click();
  EXPECT_EQ(button.ButtonColor(), 0x00FF00);
  EXPECT_EQ(changes, 1);
  // The prompt is a colour prompt seeded with the colour before the change, as decimal text.
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::Color);
  EXPECT_EQ(Asked()[0].Value, std::to_string(0x0000FF));
  // The button paints its colour; the centre pixel shows the chosen green.
  const QImage image = button.grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 255, 0));
}

TEST_F(CommonTest, IconsComeFromTheResource) {
  EXPECT_FALSE(NotiloIcon("calendar").isNull());
  EXPECT_FALSE(NotiloIcon("calendar").pixmap(16, 16).isNull());
  // An unknown name gives a null icon, not an error.
  EXPECT_TRUE(NotiloIcon("bestaat-niet").isNull());
}

// A change stored in part is told while one of its objects awaits its save:
// stored, or freed with the gradebook, they no longer count; the same note
// comes once.
TEST_F(CommonTest, ANoteOfAChangeStoredInPartLastsWhileOneOfItsObjectsAwaitsItsSave) {
  auto first = std::make_unique<TtiObject>();
  auto second = std::make_unique<TtiObject>();
  auto clean = std::make_unique<TtiObject>();
  // Objects in posUpdate or posDelete await their save; posClean ones do not.
  first->SetObjectState(posUpdate);
  second->SetObjectState(posDelete);
  clean->SetObjectState(posClean);
  NoteStoredInPart({clean.get()}, "Niets meer te bewaren");
  EXPECT_TRUE(StoredInPartNotes().empty()) << "nothing awaits its save";
  NoteStoredInPart({first.get()}, "Maximum bewaard");
  // A repeated note text is kept once, no matter how many objects it names.
  NoteStoredInPart({second.get(), clean.get()}, "Maximum bewaard");
  EXPECT_EQ(StoredInPartNotes(), std::vector<std::string>{"Maximum bewaard"});
  first->SetObjectState(posClean);
  EXPECT_EQ(StoredInPartNotes(), std::vector<std::string>{"Maximum bewaard"}) << "the second still waits";
  // Destroying the object takes it out of the note's waiting objects, so the note drops without
  // any state change.
  second.reset();
  EXPECT_TRUE(StoredInPartNotes().empty()) << "a freed object no longer waits";
  // Once dropped, a note comes back only with a new failure.
  first->SetObjectState(posUpdate);
  EXPECT_TRUE(StoredInPartNotes().empty());
}

TEST_F(CommonTest, VersionCaptionNamesTheVersion) {
  const std::string caption = GetVersionCaption();
  // rfind with position 0 only matches at the start, so this checks the caption begins with
  // "Versie: ".
  EXPECT_EQ(caption.rfind("Versie: ", 0), 0u) << caption;
}

}  // namespace
}  // namespace notilo
