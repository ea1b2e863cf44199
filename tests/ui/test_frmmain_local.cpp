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
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "tests/ui/mainwin_fixture.h"
#include "ui/common/savefailure.h"
#include "ui/main/frmmain.h"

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

// The gradebook opened last has gone (a stick not inserted): the teacher is
// asked whether to make a new gradebook there, and nothing is made on a no.
TEST_F(LocalMainFormTest, AGoneFileIsMadeAgainOnlyOnTheTeachersYes) {
  const std::string section = std::to_string(TEnvironment::CurrentSchooljaar()) + "Frans";
  const std::string file = Books() + "/stick/frans.ovn";
  for (TModalResult answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "yes" : "no");
    Configure("[Databanken]\nCount=1\nDatabank1=" + section + "\n[Databank_" + section +
              "]\nFilename=stick/frans.ovn\nLast=1\n");
    const size_t before = Asked().size();
    Answer(answer);
    TMainForm& form = ShowForm();
    ASSERT_EQ(Asked().size(), before + 1);
    EXPECT_EQ(Asked().back().Caption, "Notiloje bestaat niet");
    EXPECT_EQ(Asked().back().Text,
              "Het notiloje-bestand \"" + file + "\" bestaat niet.\r\nWilt u daar een nieuw notiloje maken?");
    ASSERT_EQ(Asked().back().Buttons.size(), 2u);
    EXPECT_EQ(Asked().back().Buttons[0].Caption, "&Ja");
    EXPECT_EQ(Asked().back().Buttons[1].Caption, "&Nee");
    EXPECT_EQ(HasGDatabank(), answer == mrYes);
    EXPECT_EQ(fs::exists(Books() + "/stick"), answer == mrYes);
    EXPECT_EQ(form.LNotilo()->text() == "(geen notiloje open)", answer == mrNo);
    form_.reset();
    if (HasGDatabank()) CloseDatabank();
  }
  EXPECT_TRUE(fs::exists(file));
}

// The open file replaced under its name (a backup put back): the save stores
// nothing and says so, and closing asks about the change still unsaved.
TEST_F(LocalMainFormTest, ASaveIntoAReplacedFileIsRefusedAndClosingAsks) {
  const std::string section = std::to_string(TEnvironment::CurrentSchooljaar()) + "Frans";
  const std::string file = Books() + "/frans.ovn";
  Configure("");
  MakeGradebookFile(file, "Frans");
  Configure("[Databanken]\nCount=1\nDatabank1=" + section + "\n[Databank_" + section +
            "]\nFilename=frans.ovn\nLast=1\n");
  ShowForm();
  ASSERT_TRUE(HasGDatabank());
  fs::copy_file(file, file + ".tmp");
  fs::rename(file + ".tmp", file);
  GNotilo()->Groepen()->AddGroep(true)->SetOmschrijving("4B");
  Answer(mrOK);
  EXPECT_FALSE(SaveUnsavedChangesAgain());
  ASSERT_FALSE(Asked().empty());
  // The box itself names the file that changed under the program.
  const std::string& text = Asked().back().Text;
  EXPECT_EQ(text.rfind("Het notiloje kon niet bewaard worden; het blijft open.\n", 0), 0u) << text;
  EXPECT_NE(text.find("Het notiloje-bestand \"" + file + "\" is vervangen door een ander bestand terwijl het open was"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("De wijzigingen zijn niet bewaard.\n\nNiet bewaard:\nGroepen: 4B")) << text;
  EXPECT_NE(Asked().back().Details.find("Het notiloje-bestand \"" + file +
                                        "\" is vervangen door een ander bestand terwijl het open was"),
            std::string::npos)
      << Asked().back().Details;
  EXPECT_NE(Asked().back().Details.find("De wijzigingen zijn niet bewaard."), std::string::npos);
  Answer(mrCancel);
  EXPECT_FALSE(TryClose());
  EXPECT_EQ(Asked().back().Caption, "Niet bewaarde wijzigingen");
  EXPECT_TRUE(HasGDatabank());
  Answer(mrNo);
  EXPECT_TRUE(TryClose());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM notilogroep", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 0);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

// Closing after the last action's commit failed, as in the running program
// (the saves of an action are committed when the event loop goes idle): a
// gradebook opened from the list and one named on the command line ("-f")
// both get the close question, and nothing ends the run unasked.
TEST_F(LocalMainFormTest, ClosingAfterAFailedCommitAsksWhicheverWayTheGradebookWasOpened) {
  const std::string section = std::to_string(TEnvironment::CurrentSchooljaar()) + "Frans";
  const std::string file = Books() + "/frans.ovn";
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "named on the command line" : "opened from the list");
    Configure("");
    fs::remove(file);
    MakeGradebookFile(file, "Frans");
    if (forced) {
      GEnvironment()->SetDBFilename(file);
    } else {
      Configure("[Databanken]\nCount=1\nDatabank1=" + section + "\n[Databank_" + section +
                "]\nFilename=frans.ovn\nLast=1\n");
    }
    prompts_->Asked.clear();
    ShowForm();
    ASSERT_TRUE(HasGDatabank());
    ASSERT_EQ(GDatabank()->Forced(), forced);
    SetLocalCommitsAtIdle(true);
    GNotilo()->Groepen()->AddGroep(true)->SetOmschrijving("4B");
    SaveNotiloData(GNotilo());
    // The file replaced under the program: the action's commit is refused, as on a full disk.
    fs::copy_file(file, file + ".tmp");
    fs::rename(file + ".tmp", file);
    Answer(mrOK);
    EXPECT_FALSE(CommitOrShowFailure([] { CommitLocalAction(); }));
    ASSERT_EQ(Asked().size(), 1u);

    // A forced gradebook is saved first; the failure is told, then the question follows.
    if (forced) Answer(mrOK);
    Answer(mrCancel);
    EXPECT_FALSE(TryClose());
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back().Caption, "Niet bewaarde wijzigingen");
    EXPECT_NE(Asked().back().Text.find("Groepen: 4B"), std::string::npos) << Asked().back().Text;
    EXPECT_EQ(Asked().size(), forced ? 3u : 2u);
    EXPECT_TRUE(HasGDatabank());
    EXPECT_TRUE(form_->isVisible());

    if (forced) Answer(mrOK);
    Answer(mrNo);
    EXPECT_TRUE(TryClose());
    EXPECT_FALSE(HasGDatabank());
    SetLocalCommitsAtIdle(false);
    form_.reset();
  }
}

}  // namespace
}  // namespace notilo
