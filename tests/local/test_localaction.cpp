// One teacher action is one transaction of the file: a kill at any moment
// leaves all of it or none; the journal is emptied after a save; a committed
// save is durable; failures reach the teacher in Dutch; damaged and foreign
// files are refused before anything is written to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/exceptions.h"
#include "core/config.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "local_class.h"
#include "local_fixture.h"
#include "opf/tipersistence.h"

// Lets StartChild copy this process's whole environment into the child's.
extern char** environ;

namespace notilo {
namespace {

using ::testing::HasSubstr;

// The kill test's SQL checks against the same count as a literal 2000.
constexpr int kPupils = 2000;
// These variables carry the file and the action to the child process; their absence makes
// KillChild skip.
constexpr char kChildFile[] = "NOTILO_KILL_FILE";
constexpr char kChildAction[] = "NOTILO_KILL_ACTION";

// Reads the file's bytes unchanged so a refused open can be checked to have written nothing.
std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Declared here because MakeClass calls it before its definition.
void SaveWhole(TNotilo& notilo);

// A gradebook of one group of 2,000 pupils with one test, saved in the file.
TIngaveToets* MakeClass(TNotilo& notilo) {
  TIngaveToets* toets = AddClassWithOneTest(notilo, kPupils, "WIS", "T1");
  SaveWhole(notilo);
  return toets;
}

TIngaveToets* TheToets(TNotilo& notilo) {
  // Takes the first group and reads its collections, so after a reopen the test and its points are
  // loaded; the gradebook must hold at least one group.
  auto* groep = static_cast<TGroep*>(notilo.Groepen()->Items(0));
  groep->Vakken()->Read();
  groep->Leden()->Read();
  groep->Toetsen()->Read();
  groep->Punten()->Read();
  return static_cast<TIngaveToets*>(groep->Toetsen()->Items(0));
}

// The points entry's OK: one save per pupil's point, as the dialog does.
void EnterPoints(TNotilo& notilo, TIngaveToets& toets) {
  for (TtiObject* item : *notilo.Leerlingen()) {
    TBasePunt* punt = notilo.Punten()->AddPunt(&toets, true);
    punt->SetLeerling(static_cast<TLeerling*>(item));
    punt->GetValue()->SetAsFloat(TFixed::FromInt(12));
    punt->Save();
  }
}

// The column delete: its points first, then the column.
void DeleteColumn(TNotilo& notilo, TIngaveToets& toets) {
  toets.SetDeleted(true);
  for (TtiObject* item : *notilo.Punten())
    if (item->ObjectState() == posDelete) static_cast<TBasePunt*>(item)->Save();
  toets.Save();
}

// The first of the save groups of a whole save, which writes every change.
void SaveWhole(TNotilo& notilo) {
  GTIOPFManager().VisitorExecute("SaveNotilo", &notilo);
  CommitLocalAction();
}

// Unlike Count, adds no test failure: any failure gives -1, so a comparison with 1 reads as false.
// Closing a null handle does nothing in SQLite.
int CountIn(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int result = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      result = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

class LocalActionTest : public LocalFixture {
protected:
  void TearDown() override {
    // Idle commits are switched off again so the next test starts without them.
    SetLocalCommitsAtIdle(false);
    LocalFixture::TearDown();
  }
};

// The child of the kill test: the program's way of saving one action, with
// the commit when the action is over. It runs only when the parent starts it.
TEST_F(LocalActionTest, KillChild) {
  const char* file = std::getenv(kChildFile);
  const char* action = std::getenv(kChildAction);
  // Run as part of the normal suite, this test has no variables and skips.
  if (file == nullptr || action == nullptr) GTEST_SKIP() << "runs as the child of the kill test";
  TNotilo& notilo = Open(file, false);
  TIngaveToets* toets = TheToets(notilo);
  SetLocalCommitsAtIdle(true);
  // The marker is written after the file is open and loaded, so the parent's timing and kill
  // window cover only the action itself.
  std::ofstream(std::string(file) + ".started") << "1";
  if (std::string(action) == "entry") EnterPoints(notilo, *toets);
  else DeleteColumn(notilo, *toets);
  CommitLocalAction();
  // Reached only when the action and its commit finished without the process being killed.
  std::ofstream(std::string(file) + ".done") << "1";
}

pid_t StartChild(const std::string& file, const char* action) {
  // The child runs only KillChild out of the same binary.
  const std::string filter = "--gtest_filter=LocalActionTest.KillChild";
  const std::string fileVar = std::string(kChildFile) + "=" + file;
  const std::string actionVar = std::string(kChildAction) + "=" + action;
  std::vector<std::string> env;
  // The child gets the parent's environment plus the two variables; envp points into env, which
  // must outlive the spawn.
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(fileVar);
  env.push_back(actionVar);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // On Linux this path re-runs the current test executable.
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data(), const_cast<char*>(filter.c_str()), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
  return pid;
}

bool WaitForFile(const std::string& path, pid_t child) {
  // Waits at most 6000 times 5 ms, about 30 seconds; if the child has exited, one last check
  // decides, so a crashed child fails fast.
  for (int i = 0; i < 6000; ++i) {
    if (std::filesystem::exists(path)) return true;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return std::filesystem::exists(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(LocalActionTest, AKillDuringAnActionLeavesAllOfItOrNone) {
  struct TCase {
    const char* action;
    const char* all;
    const char* none;
  };
  // Each query yields 1 when true: all means the whole action is in the file, none means the file
  // is as before it.
  const TCase cases[] = {
      {"entry", "SELECT count(*) = 2000 FROM NotiloPunt", "SELECT count(*) = 0 FROM NotiloPunt"},
      {"delete", "SELECT (SELECT count(*) FROM notilotoets) = 0 AND (SELECT count(*) FROM NotiloPunt) = 0",
       "SELECT (SELECT count(*) FROM notilotoets) = 1 AND (SELECT count(*) FROM NotiloPunt) = 2000"},
  };
  const std::string base = File("basis.ovn");
  {
    // The base file ends with the class and its 2000 points, so the delete case has points to
    // delete; for the entry case prepare empties NotiloPunt again.
    MakeClass(Open(base));
    Close();
    TNotilo& again = Open(base, false);
    EnterPoints(again, *TheToets(again));
    Close();
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action);
    auto prepare = [&](const std::string& file) {
      // The journal a killed child left belongs to the file it was killed on.
      for (const char* part : {"-wal", "-shm", ".lock"}) std::filesystem::remove(file + part);
      std::filesystem::copy_file(base, file, std::filesystem::copy_options::overwrite_existing);
      if (std::string(c.action) == "entry") ExecOn(file, "DELETE FROM NotiloPunt");
      std::filesystem::remove(file + ".started");
      std::filesystem::remove(file + ".done");
    };
    // One run to the end measures how long the action takes.
    const std::string file = File(std::string(c.action) + ".ovn");
    prepare(file);
    const pid_t whole = StartChild(file, c.action);
    ASSERT_TRUE(WaitForFile(file + ".started", whole));
    // Timing starts at the marker, so opening the file is not counted in the action's duration.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(whole, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(CountIn(file, c.all), 1);

    int alls = 0;
    int nones = 0;
    for (unsigned seed : {11u, 23u, 37u, 41u, 53u, 67u, 79u}) {
      SCOPED_TRACE(seed);
      prepare(file);
      std::mt19937 random(seed);
      // Kill moments range over 0 to 120% of the measured run, e.g. 500000 µs gives 0 to 600000
      // µs, so some kills fall after the commit and some during it.
      std::uniform_int_distribution<int64_t> when(0, took.count() + took.count() / 5);
      const pid_t child = StartChild(file, c.action);
      ASSERT_TRUE(WaitForFile(file + ".started", child));
      std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      // The killed child could not remove its lock file itself.
      std::filesystem::remove(file + ".lock");
      const bool all = CountIn(file, c.all) == 1;
      const bool none = CountIn(file, c.none) == 1;
      EXPECT_TRUE(all || none) << "part of the action is in the file";
      alls += all ? 1 : 0;
      nones += none ? 1 : 0;
    }
    // All seven kills must have left one of the two whole states.
    EXPECT_EQ(alls + nones, 7);
  }
}

TEST_F(LocalActionTest, OneActionIsOneTransactionAndAFailingSaveTakesBackOnlyItsOwnObject) {
  TNotilo& notilo = Open(File());
  TIngaveToets* toets = MakeClass(notilo);
  SetLocalCommitsAtIdle(true);
  // With idle commits on, the per-pupil saves stay in one open transaction until
  // CommitLocalAction.
  EnterPoints(notilo, *toets);
  // Nothing reached the file before the action is over.
  EXPECT_EQ(CountIn(File(), "SELECT count(*) FROM NotiloPunt"), 0);
  CommitLocalAction();
  EXPECT_EQ(CountIn(File(), "SELECT count(*) FROM NotiloPunt"), kPupils);

  // A failing save in the middle of an action leaves the action's earlier saves stored.
  GLocalStore()->DB().Exec("CREATE TRIGGER stop BEFORE UPDATE ON notilotoets BEGIN SELECT RAISE(ABORT, 'nee'); END");
  // The point is saved before the failing test save in the same action, to show the failure takes
  // back only the test.
  TLeerling* first = static_cast<TLeerling*>(notilo.Leerlingen()->Items(0));
  TBasePunt* punt = notilo.Punten()->FindPunt(first, toets);
  punt->GetValue()->SetAsFloat(TFixed::FromInt(3));
  punt->MarkDirty();
  punt->Save();
  toets->SetCode("T1b");
  toets->MarkDirty();
  try {
    toets->Save();
    ADD_FAILURE() << "the save did not fail";
  } catch (const ELocalStore& e) {
    EXPECT_THAT(e.Message(), HasSubstr("Bewaren in notiloje"));
    EXPECT_THAT(e.Details(), HasSubstr("nee"));
  }
  // The stored point stays clean and stored while the test keeps its pending update, so it can be
  // saved again later.
  EXPECT_EQ(punt->ObjectState(), posClean);
  EXPECT_EQ(punt->SaveOutcome(), soStored);
  EXPECT_EQ(toets->ObjectState(), posUpdate);
  EXPECT_EQ(toets->SaveOutcome(), soNotStored);
  // The commit keeps the point's new value (3) and leaves out the refused code.
  CommitLocalAction();
  EXPECT_EQ(CountIn(File(), "SELECT count(*) FROM NotiloPunt WHERE Numeriek = 3"), 1);
  EXPECT_EQ(CountIn(File(), "SELECT count(*) FROM notilotoets WHERE Code = 'T1b'"), 0);
  GLocalStore()->DB().Exec("DROP TRIGGER stop");
  // With the trigger dropped, the same pending object saves without being changed again.
  toets->Save();
  CommitLocalAction();
  EXPECT_EQ(CountIn(File(), "SELECT count(*) FROM notilotoets WHERE Code = 'T1b'"), 1);
}

TEST_F(LocalActionTest, TheJournalIsEmptiedAfterASaveAndACommittedSaveIsDurable) {
  TNotilo& notilo = Open(File());
  TIngaveToets* toets = MakeClass(notilo);
  SetLocalCommitsAtIdle(true);
  EnterPoints(notilo, *toets);
  CommitLocalAction();
  std::error_code ec;
  // A journal file that is missing makes file_size fail, which counts as emptied too.
  const auto journal = std::filesystem::file_size(File() + "-wal", ec);
  EXPECT_TRUE(ec || journal == 0) << journal << " bytes of journal";

  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(GLocalStore()->DB().Handle(), "PRAGMA synchronous", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  // SQLite's synchronous value 2 is FULL.
  EXPECT_EQ(sqlite3_column_int(q, 0), 2) << "synchronous=FULL";
  sqlite3_finalize(q);

  // Closed normally, neither journal nor lock file stays behind.
  Close();
  EXPECT_FALSE(std::filesystem::exists(File() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(File() + ".lock"));
}

TEST_F(LocalActionTest, AFullDiskIsToldInDutchWithSQLitesTextInTheDetails) {
  TNotilo& notilo = Open(File());
  TIngaveToets* toets = MakeClass(notilo);
  // Allows only two pages more than the file has now, so 2000 points with 200-character comments
  // cannot fit and SQLite reports the database as full.
  GLocalStore()->DB().Exec("PRAGMA max_page_count = " +
                           std::to_string(CountIn(File(), "SELECT page_count FROM pragma_page_count()") + 2));
  for (TtiObject* item : *notilo.Leerlingen()) {
    TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
    punt->SetLeerling(static_cast<TLeerling*>(item));
    punt->SetCommentaar(std::string(200, 'x'));
  }
  try {
    SaveWhole(notilo);
    ADD_FAILURE() << "the save did not fail";
  } catch (const ELocalStore& e) {
    EXPECT_THAT(e.Message(), HasSubstr("is vol"));
    EXPECT_THAT(e.Message(), HasSubstr(File()));
    EXPECT_THAT(e.Details(), HasSubstr("full"));
  }
  // After the failed save the first new point is still waiting to be created.
  EXPECT_EQ(static_cast<TBasePunt*>(notilo.Punten()->Items(0))->ObjectState(), posCreate);
}

TEST_F(LocalActionTest, DamagedAndForeignFilesAreRefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* name;
    const char* sql;  // run on a gradebook file in rollback-journal mode
    const char* message;
  };
  const TCase cases[] = {
      {"vreemd", nullptr, "ontbreekt"},
      {"tabelweg", "DROP TABLE notilobron", "tabel \"notilobron\" ontbreekt"},
      {"kolomhernoemd", "ALTER TABLE NotiloPunt RENAME COLUMN Numeriek TO Numeriec", "kolom \"Numeriek\""},
      {"anderType",
       "DROP TABLE notilogroep; CREATE TABLE notilogroep (ID INTEGER PRIMARY KEY, NotiloID INTEGER, Omschrijving BLOB)",
       "ander type"},
      {"nieuwer", "UPDATE schema_version SET Version = 99", "nieuwere versie"},
      {"buitenBereik", "UPDATE schema_version SET Version = 9223372036854775807", "ongeldige bestandsversie"},
      {"tekstversie", "UPDATE schema_version SET Version = 'een'", "ongeldige bestandsversie"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(std::string(c.name) + ".ovn");
    // Foreign file: a SQLite file with an unrelated table, made without the store.
    if (c.sql == nullptr) {
      ExecOn(file, "CREATE TABLE klanten (ID INTEGER PRIMARY KEY, Naam TEXT); INSERT INTO klanten VALUES (1, 'Jan')");
    } else {
      Open(file);
      Close();
      // Rollback-journal mode makes the damaging change leave no "-wal" behind, so the later
      // "-wal" check is about the refused open alone.
      ExecOn(file, std::string("PRAGMA journal_mode=DELETE; ") + c.sql);
    }
    const std::string before = Contents(file);
    // The file is refused both when opening an existing file and when creating is allowed.
    for (bool create : {false, true}) {
      try {
        Open(file, create);
        ADD_FAILURE() << "opened";
      } catch (const ELocalStore& e) {
        EXPECT_THAT(e.Message(), HasSubstr(c.message));
        EXPECT_THAT(e.Message(), HasSubstr(file));
      }
      EXPECT_EQ(Contents(file), before) << "the refused file was written";
      EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
      // A refused open leaves no local store current.
      EXPECT_EQ(GLocalStore(), nullptr);
    }
  }
}

TEST_F(LocalActionTest, ATableThatGoesWhileTheFileIsOpenGivesAMessageNotACrash) {
  TNotilo& notilo = Open(File());
  MakeClass(notilo);
  // The rename runs through a separate connection while the store still has the file open.
  ExecOn(File(), "ALTER TABLE notilobron RENAME TO weg");
  auto* groep = static_cast<TGroep*>(notilo.Groepen()->Items(0));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Marking the collection empty makes Read go to the file again on every attempt.
    groep->Bronnen()->SetObjectState(posEmpty);
    EXPECT_THROW(groep->Bronnen()->Read(), ELocalStore);
    groep->SetOmschrijving("Nieuw " + std::to_string(attempt));
    groep->MarkDirty();
    // Saving the group touches no bron table, so it succeeds while that table is missing.
    EXPECT_NO_THROW(groep->Save());
  }
}

// "-f file": the file's gradebook keeps its own name and year.
TEST_F(LocalActionTest, AFileNamedOnTheCommandLineKeepsItsGradebooksName) {
  const char* oldConfigHome = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfigHome = oldConfigHome != nullptr ? oldConfigHome : "";
  // The configuration is written under the test's folder, not the user's own.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  SetGEnvironment(std::make_unique<TEnvironment>(false));
  TEnvironment& config = *GEnvironment();
  config.SetPersistence(pmLocal);
  config.SetBoekenmap(folder.string());
  TDatabank entry(nullptr);
  entry.SetName("Demo");
  entry.SetSchooljaar(2024);
  // Opening the entry named Demo for 2024 creates its file, whose name is kept for the
  // command-line case.
  const std::string file = LocalNotiloFile(config, *OpenDatabank(&entry, false));
  CloseDatabank();

  // With no configured entries and only a file name, GetConfiguredDatabank gives an entry with the
  // default name; opening it must take the name and year from the file.
  config.Databanken().Clear();
  config.SetDBFilename(file);
  bool force = false;
  TDatabank* forced = GetConfiguredDatabank(force);
  ASSERT_NE(forced, nullptr);
  EXPECT_EQ(forced->Name(), kDefaultDatabankName);
  TDatabank* opened = OpenDatabank(forced, force);
  EXPECT_EQ(GNotilo()->Name(), "Demo");
  EXPECT_EQ(GNotilo()->Schooljaar(), 2024);
  EXPECT_EQ(opened->Name(), "Demo");
  CloseDatabank();
  EXPECT_EQ(CountIn(file, "SELECT count(*) FROM notilo WHERE Naam = 'Demo' AND Schooljaar = 2024"), 1);
  SetGEnvironment(nullptr);
  // The variable is restored as it was, or removed if it was not set.
  if (oldConfigHome != nullptr) setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace notilo
