// The main window in local mode on real gradebook files: a refused file
// leaves the window in local mode without a gradebook, and a new gradebook
// never hides a file the list does not name.
#include <QLabel>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "server/registervisitors.h"
#include "tests/ui/mainwin_fixture.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;
using testing::MainWinTest;

class LocalMainFormTest : public MainWinTest {
protected:
  void SetUp() override {
    MainWinTest::SetUp();
    GRemoteMode = false;
    RegisterLocalVisitors();
  }
  void TearDown() override {
    MainWinTest::TearDown();
    CloseLocalNotilo();
    GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer()->DBConnectionPools().Clear();
    RegisterRESTVisitors();
  }

  std::string Books() const { return dir_.filePath("boeken").toStdString(); }

  // Local mode with the books folder and the list's lines (may be empty).
  void Configure(const std::string& list) {
    fs::create_directories(Books());
    std::ofstream(IniPath()) << "[Configuration]\nPersistence=pmLocal\nBoekenmap=" << Books() << "\n" << list;
    GEnvironment()->LoadConfig();
  }

  // A gradebook file holding the name and the current school year.
  static void MakeGradebookFile(const std::string& file, const std::string& name) {
    OpenLocalNotilo(file, true);
    SetGNotilo(nullptr);
    CloseLocalNotilo();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE notilo SET Naam = '" + name +
                            "', Schooljaar = " + std::to_string(TEnvironment::CurrentSchooljaar());
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  int GradebookFiles() const {
    int count = 0;
    for (const auto& item : fs::directory_iterator(Books())) count += item.path().extension() == ".ovn";
    return count;
  }

  QTemporaryDir dir_;
};

// The gradebook opened last has become an empty file: it is refused and left
// empty, and the window says no gradebook is open, in local mode.
TEST_F(LocalMainFormTest, ARefusedFileLeavesTheWindowInLocalModeWithoutAGradebook) {
  const std::string section = std::to_string(TEnvironment::CurrentSchooljaar()) + "Frans";
  Configure("[Databanken]\nCount=1\nDatabank1=" + section + "\n[Databank_" + section +
            "]\nFilename=frans.ovn\nLast=1\n");
  std::ofstream(Books() + "/frans.ovn").flush();
  Answer(mrOK);
  TMainForm& form = ShowForm();
  EXPECT_FALSE(HasGDatabank());
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked()[0].Type, mtError);
  EXPECT_NE(Asked()[0].Text.find("is leeg"), std::string::npos) << Asked()[0].Text;
  EXPECT_NE(Asked()[0].Text.find(Books() + "/frans.ovn"), std::string::npos) << Asked()[0].Text;
  EXPECT_EQ(form.windowTitle(), "Ovix Notiloje (lokaal)");
  EXPECT_EQ(form.LNotilo()->text(), "(geen notiloje open)");
  EXPECT_EQ(fs::file_size(Books() + "/frans.ovn"), 0u);
  EXPECT_EQ(GradebookFiles(), 1);
}

// A file in the books folder that the list lost still goes by its name: a new
// gradebook of that name is refused, and no second file is made.
TEST_F(LocalMainFormTest, ANewGradebookNeverHidesAFileTheListDoesNotName) {
  MakeGradebookFile(Books() + "/frans.ovn", "Frans");
  Configure("");
  TMainForm& form = ShowForm();
  ASSERT_FALSE(HasGDatabank());
  Answer(mrOK, "frans");
  Answer(mrOK);
  Answer(mrCancel);
  Trigger(form.ANew());
  ASSERT_EQ(Asked().size(), 3u);
  EXPECT_EQ(Asked()[1].Text, "Er bestaat reeds een notiloje met naam \"frans\" in schooljaar " +
                                 std::to_string(TEnvironment::CurrentSchooljaar()) +
                                 ".\r\nGelieve een andere naam te kiezen.");
  EXPECT_FALSE(HasGDatabank());
  EXPECT_EQ(GradebookFiles(), 1);
}

}  // namespace
}  // namespace notilo
