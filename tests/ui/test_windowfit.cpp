// Windows fit the screen they open on: a size stored on a larger screen is
// shrunk to the free room, a place off the screen is moved onto it, title bar
// and buttons first; a size that fits stays as the teacher left it. This
// program's offscreen screen is a 1366x768 laptop screen.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/datetime.h"
#include "base/inifile.h"
#include "core/config.h"
#include "tests/ui/ingave_fixture.h"
#include "tests/ui/punten_fixture.h"
#include "ui/common/formstorage.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

using testing::IngaveTest;

// Set before main() makes the test environment, which keeps what is set.
struct TLaptopScreen {
  TLaptopScreen() {
    char name[] = "/tmp/notilo-screen-XXXXXX.json";
    const int fd = mkstemps(name, 5);
    if (fd < 0) return;
    path = name;
    const std::string json =
        R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1366, "height": 768,)"
        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";
    const bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
    close(fd);
    if (written) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
  }
  ~TLaptopScreen() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::string path;
};
const TLaptopScreen laptop;

class WindowFitTest : public IngaveTest {
protected:
  void SetUp() override {
    IngaveTest::SetUp();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
    screen = QGuiApplication::primaryScreen()->availableGeometry();
  }
  void Store(const std::string& section, const std::string& component, QRect stored) {
    TIniFile ini(IniPath());
    ini.WriteInteger(section, component + "_Left", stored.left());
    ini.WriteInteger(section, component + "_Top", stored.top());
    ini.WriteInteger(section, component + "_Width", stored.width());
    ini.WriteInteger(section, component + "_Height", stored.height());
    WriteConfigFile(ini);
  }
  // The window and its frame lie on the screen; before the window manager
  // framed it, with room for a title bar.
  void ExpectOnScreen(const QWidget& window) {
    QRect outer = window.frameGeometry();
    if (outer == window.geometry()) outer.setHeight(outer.height() + window.fontMetrics().height());
    EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                        << outer.height();
  }
  QRect screen;
};

TEST_F(WindowFitTest, AStoredPlaceAndSizeAreFittedToTheScreen) {
  struct TCase {
    const char* Name;
    QRect Stored;
    bool Kept;
  };
  const TCase cases[] = {
      {"stored on a full HD screen", QRect(0, 0, 1920, 1080), false},
      {"partly beyond the right and bottom edges", QRect(1000, 500, 800, 600), false},
      {"above and left of the screen", QRect(-300, -200, 640, 480), false},
      {"on a second screen that is gone", QRect(2200, 100, 640, 480), false},
      {"fitting", QRect(100, 50, 640, 480), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Store("TFitForm", "FitForm", c.Stored);
    QWidget window;
    window.setObjectName("FitForm");
    window.setMinimumSize(200, 150);
    TMyIniPropStorage storage(&window, "TFitForm", IniPath());
    ASSERT_TRUE(storage.PositionFound());
    ExpectOnScreen(window);
    if (c.Kept) {
      EXPECT_EQ(window.pos(), c.Stored.topLeft());
      EXPECT_EQ(window.size(), c.Stored.size());
    } else {
      EXPECT_NE(QRect(window.pos(), window.size()), c.Stored);
    }
  }
  // A window the screen cannot shrink below its minimum keeps its title bar on screen.
  Store("TFitForm", "FitForm", QRect(-50, -50, 1920, 1080));
  QWidget large;
  large.setObjectName("FitForm");
  large.setMinimumSize(1600, 900);
  TMyIniPropStorage storage(&large, "TFitForm", IniPath());
  EXPECT_EQ(large.size(), QSize(1600, 900));
  EXPECT_EQ(large.pos(), screen.topLeft());
}

// Stored at 1920x1080, the points-entry dialog opens on the laptop with its
// OK and Annuleren buttons on screen.
TEST_F(WindowFitTest, TheEntryDialogStoredOnALargerScreenShowsItsButtons) {
  Store("TIngavePuntenForm", "IngavePuntenForm", QRect(0, 0, 1920, 1080));
  form = Open(t1);
  ExpectOnScreen(*form);
  for (const QPushButton* button : {form->ButOK(), form->ButAnnuleren()}) {
    const QRect placed(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(screen.contains(placed)) << button->text().toStdString();
  }
}

// Opened for the first time, a window that takes the whole height leaves room
// for its title bar: it opens below the top edge.
TEST_F(WindowFitTest, AWindowTakingTheWholeHeightOpensBelowTheTopEdge) {
  QWidget window;
  window.setObjectName("TallForm");
  TMyIniPropStorage storage(&window, "TTallForm", IniPath());
  storage.SetScreenShare(0.9, 1.0);
  // Placed at once, before the window exists on screen, and not moved again once it does.
  const QPoint placed = window.pos();
  ExpectOnScreen(window);
  window.show();
  ExpectOnScreen(window);
  EXPECT_EQ(window.pos(), placed);
  EXPECT_LT(window.height(), screen.height());
}

// The points window on a fresh profile (no stored size or place) opens on
// the laptop's screen with its frame, title bar first, inside the free room.
// It is sized and placed before it exists on screen, as a stored size is: a
// window moved once it exists is placed by its inside, and the window
// manager then puts the title bar above the screen's top edge.
class PuntenWindowFitTest : public testing::PuntenTest {
protected:
  void SetUp() override {
    PuntenTest::SetUp();
    runs.Register({"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"});
    TIngaveToets* toets = AddIngave("T1", 10, EncodeDate(2024, 10, 7));
    for (int i = 1; i <= 30; ++i) SetPunt(AddLeerling("Leerling" + std::to_string(100 + i), "3A", i), toets, i % 11);
  }
  void TearDown() override {
    if (form) form->CloseNotilo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PuntenTest::TearDown();
  }
  QPointer<TPuntenForm> form;
};

TEST_F(PuntenWindowFitTest, ThePointsWindowOpensOnScreenOnAFreshProfile) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  form = new TPuntenForm(nullptr);
  ASSERT_FALSE(form->testAttribute(Qt::WA_WState_Created));
  // Before it exists on screen: the place of its frame, with room for a title bar above its inside.
  const QPoint placed = form->pos();
  const QRect outer(placed, form->size() + QSize(0, 2 * form->fontMetrics().height()));
  EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
  EXPECT_GT(form->height(), screen.height() * 9 / 10) << "a class with its columns takes the screen's height";

  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
  QApplication::processEvents();
  EXPECT_EQ(form->pos(), placed) << "nothing moves the window once it exists";
  EXPECT_TRUE(screen.contains(form->frameGeometry()))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " " << form->frameGeometry().width() << "x"
      << form->frameGeometry().height();
}

}  // namespace
}  // namespace notilo
