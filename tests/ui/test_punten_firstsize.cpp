// The points window and the points-entry dialog opened for the first time on
// a 1920x1080 screen show a whole class of 30; a size the teacher gave a
// window later holds at its next opening. This program's offscreen screen
// is made that large through the platform's configuration file.
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/datetime.h"
#include "tests/ui/punten_fixture.h"
#include "ui/common/actions.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmpunten.h"

namespace notilo::testing {
namespace {

// Set before main() makes the test environment, which keeps what is set.
struct TFullHDScreen {
  TFullHDScreen() {
    char name[] = "/tmp/notilo-screen-XXXXXX.json";
    const int fd = mkstemps(name, 5);
    if (fd < 0) return;
    path = name;
    const std::string json =
        R"({"screens": [{"name": "FullHD", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
        R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";
    const bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
    close(fd);
    if (written) setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
  }
  ~TFullHDScreen() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::string path;
};
const TFullHDScreen fullHD;

class FirstSizeTest : public PuntenTest {
protected:
  void SetUp() override {
    PuntenTest::SetUp();
    runs.Register({"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"});
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    toets = AddIngave("T1", 10, EncodeDate(2024, 10, 7));
    for (int i = 1; i <= 30; ++i) {
      TLeerling* leerling = AddLeerling("Leerling" + std::to_string(100 + i), "3A", i);
      SetPunt(leerling, toets, i % 11);
    }
  }
  void TearDown() override {
    CloseForm();
    PuntenTest::TearDown();
  }

  TPuntenForm& OpenForm() {
    form = ShowPuntenForm(nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    QApplication::processEvents();
    FlushActionUpdates();
    return *form;
  }
  void CloseForm() {
    if (form) form->CloseNotilo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::unique_ptr<TIngavePuntenForm> OpenDialog() {
    auto dialog = std::make_unique<TIngavePuntenForm>();
    dialog->SetToets(toets);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QApplication::processEvents();
    return dialog;
  }

  static void ExpectOnScreen(const QWidget& window) {
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
  }

  TIngaveToets* toets = nullptr;
  QPointer<TPuntenForm> form;
};

TEST_F(FirstSizeTest, AClassOfThirtyFitsAtFirstOpeningAndALaterSizeHolds) {
  struct TWindow {
    const char* Name;
    // Opens the window; the last pupil's row lies within its grid's view.
    std::function<QWidget*()> Open;
    std::function<bool()> LastRowShows;
    std::function<void()> Close;
  };
  std::unique_ptr<TIngavePuntenForm> dialog;
  const TWindow windows[] = {
      {"points window", [this]() -> QWidget* { return &OpenForm(); },
       [this] {
         const QRect last = form->GPunten->CellRect(0, 30);
         return !last.isEmpty() && last.bottom() < form->GPunten->viewport()->height();
       },
       [this] { CloseForm(); }},
      {"points-entry dialog",
       [&]() -> QWidget* {
         dialog = OpenDialog();
         return dialog.get();
       },
       [&] {
         QTableView& grid = *dialog->GPunten();
         const QRect last = grid.visualRect(grid.model()->index(29, 0));
         return grid.model()->rowCount() == 30 && last.isValid() && last.bottom() < grid.viewport()->height();
       },
       [&] {
         dialog->hide();
         dialog.reset();
       }},
  };
  for (const TWindow& w : windows) {
    SCOPED_TRACE(w.Name);
    QWidget* window = w.Open();
    EXPECT_TRUE(w.LastRowShows());
    ExpectOnScreen(*window);
    // The teacher makes it smaller; that size comes back.
    window->resize(900, 500);
    QApplication::processEvents();
    EXPECT_FALSE(w.LastRowShows());
    w.Close();
    window = w.Open();
    EXPECT_EQ(window->size(), QSize(900, 500));
    w.Close();
  }
}

}  // namespace
}  // namespace notilo::testing
