// Opening a gradebook file: files that are no gradebook of this program, or
// that a journal beside them would damage, are refused with their bytes and
// their journal's bytes unchanged; one file has one writer, by whatever path
// or link it is reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "base/exceptions.h"
#include "core/application.h"
#include "core/config.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localschema.h"
#include "local_class.h"
#include "local_fixture.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The bytes of a file; nullopt when there is none.
std::optional<std::string> Bytes(const std::string& file) {
  if (!fs::exists(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string FailureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

class LocalOpenTest : public LocalFixture {
protected:
  // A gradebook file of the program with one class of `pupils`, closed.
  void MakeGradebook(const std::string& file, int pupils = 3) {
    TNotilo& notilo = Open(file);
    AddClassWithOneTest(notilo, pupils, "WIS", "T1");
    SaveAll();
    Close();
  }

  // Runs the statements on a connection of the test's own that leaves what it
  // wrote in the journal beside the file.
  static void ExecIntoJournal(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, ("PRAGMA wal_autocheckpoint=0; " + sql).c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // Opening the file is refused with a message that names it and holds
  // `message`; neither the file nor its journal changed, and no journal was made.
  void ExpectRefusedAndUnchanged(const std::string& file, const std::string& message) {
    const auto before = Bytes(file);
    const auto journalBefore = Bytes(file + "-wal");
    for (bool create : {false, true}) {
      SCOPED_TRACE(create ? "create" : "open");
      const std::string failure = FailureOf([&] { Open(file, create); });
      EXPECT_THAT(failure, HasSubstr(message));
      EXPECT_THAT(failure, HasSubstr(file));
      EXPECT_EQ(GLocalStore(), nullptr);
      EXPECT_EQ(Bytes(file), before) << "the refused file was changed";
      EXPECT_EQ(Bytes(file + "-wal"), journalBefore) << "its journal was changed";
    }
  }
};

TEST_F(LocalOpenTest, FilesThatAreNoGradebookOfThisProgramAreRefusedAndLeftAsTheyWere) {
  struct TCase {
    const char* name;
    std::function<void(const std::string&)> prepare;
    const char* message;
  };
  const TCase cases[] = {
      {"leeg", [](const std::string& file) { Write(file, ""); }, "is leeg"},
      {"zondertabellen",
       [this](const std::string& file) { ExecOn(file, "PRAGMA user_version = 7"); },
       "bevat geen tabellen"},
      {"trigger",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "CREATE TRIGGER leeg AFTER INSERT ON NotiloPunt BEGIN DELETE FROM NotiloPunt; END");
       },
       "trigger \"leeg\""},
      {"view",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE notilobron; CREATE VIEW notilobron AS SELECT 1 AS ID, 1 AS NotiloID, 1 AS ExterneID,"
                        " '' AS BronType, '' AS SubType, '' AS Code, '' AS Omschrijving, 1 AS InstellingID, '' AS Source");
       },
       "\"notilobron\" is geen gewone tabel"},
      {"tellerrand",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "UPDATE id_sequence SET NextID = 9223372036854775807");
       },
       "ongeldige teller"},
      {"tellertekst",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "UPDATE id_sequence SET NextID = 'veel'");
       },
       "ongeldige teller"},
      {"tellernul",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "UPDATE id_sequence SET NextID = -5");
       },
       "ongeldige teller"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(std::string(c.name) + ".ovn");
    c.prepare(file);
    ExpectRefusedAndUnchanged(file, c.message);
    EXPECT_FALSE(fs::exists(file + "-shm"));
  }
  // The largest counter the program accepts still opens.
  const std::string edge = File("tellergrens.ovn");
  MakeGradebook(edge);
  ExecOn(edge, "UPDATE id_sequence SET NextID = " + std::to_string(kLocalMaxNextID));
  EXPECT_NO_THROW(Open(edge, false));
}

// A backup put back beside the journal of the newer file: SQLite would replay
// the newer changes over older pages. The file and that journal stay as they
// are; the same journal beside the file it belongs to is replayed and kept.
TEST_F(LocalOpenTest, AnOlderCopyBesideANewerJournalIsRefusedAndNeitherIsChanged) {
  const std::string file = File("klas.ovn");
  MakeGradebook(file, 300);
  const std::string backup = *Bytes(file);
  // A change that reached the file, then one that stayed in its journal.
  ExecOn(file, "UPDATE notilopersoon SET Voornaam = hex(randomblob(60)); DELETE FROM NotiloLid WHERE ID % 3 = 0");
  ExecIntoJournal(file, "UPDATE notilopersoon SET Naam = 'Nieuw ' || ID WHERE ID % 7 = 0; "
                        "DELETE FROM NotiloLid WHERE ID % 5 = 0");
  const auto journal = Bytes(file + "-wal");
  ASSERT_TRUE(journal.has_value() && !journal->empty());
  const std::string newer = *Bytes(file);
  fs::remove(file + "-shm");

  Write(file, backup);
  ExpectRefusedAndUnchanged(file, "beschadigd");

  // The journal beside the file it belongs to is the teacher's last work.
  const std::string right = File("juist.ovn");
  Write(right, newer);
  Write(right + "-wal", *journal);
  TNotilo& notilo = Open(right, false);
  const int renamed = Count(right, "SELECT count(*) FROM notilopersoon WHERE Naam LIKE 'Nieuw %'");
  EXPECT_GT(renamed, 0);
  int seen = 0;
  for (TtiObject* item : *notilo.Leerlingen())
    if (static_cast<TLeerling*>(item)->Naam().rfind("Nieuw ", 0) == 0) ++seen;
  EXPECT_EQ(seen, renamed);
}

// One file, one writer: a second opening by another path to the same file is
// told the file is in use, and nothing is left of the lock once it is closed.
TEST_F(LocalOpenTest, ASecondOpeningThroughAnyPathToTheSameFileIsToldItIsInUse) {
  const std::string file = File("klas.ovn");
  MakeGradebook(file);
  fs::create_directories(folder / "andere");
  fs::create_symlink(file, File("link.ovn"));
  fs::create_directory_symlink(folder, folder / "andere" / "map");
  fs::create_hard_link(file, File("hard.ovn"));
  const std::string paths[] = {File("link.ovn"), (folder / "andere" / "map" / "klas.ovn").string(),
                               File("hard.ovn"), (folder / "andere" / ".." / "klas.ovn").string()};
  for (const std::string& first : {file, File("hard.ovn")}) {
    SCOPED_TRACE(first);
    Open(first, false);
    for (const std::string& second : paths) {
      if (second == first) continue;
      SCOPED_TRACE(second);
      EXPECT_THAT(FailureOf([&] { TLocalDatabase db(second, TLocalDatabase::omOpenExisting); }),
                  HasSubstr("in gebruik"));
    }
    Close();
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_NO_THROW(Open(path, false));
    Close();
  }
  EXPECT_FALSE(fs::exists(file + ".lock"));
}

// A new file whose tables could not be made is not left behind to be refused
// as an empty file the next time.
TEST_F(LocalOpenTest, ANewFileThatCouldNotBeMadeIsRemoved) {
  const std::string script = File("schema.sql");
  Write(script, LocalSchemaSQL() + "CREATE TRIGGER nee AFTER INSERT ON NotiloPunt BEGIN SELECT 1; END;\n");
  const std::string file = File("nieuw.ovn");
  {
    TLocalDatabase db(file, TLocalDatabase::omCreate);
    EXPECT_THAT(FailureOf([&] { PrepareLocalSchema(db, script); }), HasSubstr("trigger \"nee\""));
  }
  for (const char* part : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(file + part)) << part;
}

class FakeApplication : public TApplicationBase {
public:
  std::vector<std::string> Arguments() const override { return args; }
  std::string Title() const override { return "OVIX Notiloje"; }
  std::vector<std::string> args;
};

// Runs of the program in local mode, each started in a folder with its own
// command line, over one configuration file and one books folder.
class LocalCommandLineTest : public LocalOpenTest {
protected:
  void SetUp() override {
    LocalOpenTest::SetUp();
    const char* home = std::getenv("XDG_CONFIG_HOME");
    savedHome_ = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    fs::create_directories(folder / "config" / "OVIX Notiloje");
    std::ofstream(folder / "config" / "OVIX Notiloje" / "notilo.ini")
        << "[Configuration]\nPersistence=pmLocal\nBoekenmap=" << File("boeken") << "\n";
    fs::create_directories(File("boeken"));
    GApplication = &app_;
    started_ = fs::current_path();
  }
  void TearDown() override {
    if (HasGDatabank()) CloseDatabank();
    SetGEnvironment(nullptr);
    GApplication = nullptr;
    fs::current_path(started_);
    if (savedHome_) setenv("XDG_CONFIG_HOME", savedHome_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    LocalOpenTest::TearDown();
  }

  // Starts a run in `startFolder` with the arguments and opens the configured
  // gradebook as the main window does; the entry opened is returned, open.
  TDatabank* Start(const fs::path& startFolder, std::vector<std::string> args) {
    if (HasGDatabank()) CloseDatabank();
    SetGEnvironment(nullptr);
    app_.args = std::move(args);
    fs::current_path(startFolder);
    SetGEnvironment(std::make_unique<TEnvironment>(true));
    fs::current_path(started_);
    bool force = false;
    TDatabank* entry = GetConfiguredDatabank(force);
    return entry != nullptr ? OpenDatabank(entry, force) : nullptr;
  }

  static std::string FirstPupil() {
    return static_cast<TLeerling*>(GNotilo()->Leerlingen()->Items(0))->Naam();
  }

  FakeApplication app_;
  fs::path started_;
  std::optional<std::string> savedHome_;
};

// The file named with "-f" is opened, whichever way it is named, and the list
// keeps one entry per file: a copy of a listed gradebook never takes the
// original's entry, and the original is never opened in its copy's place.
TEST_F(LocalCommandLineTest, TheFileNamedIsTheFileOpenedAndNoEntryIsTakenOver) {
  // A listed gradebook "Frans" in the books folder, with its pupil.
  Start(folder, {});
  TDatabank frans(nullptr);
  frans.SetName("Frans");
  frans.SetSchooljaar(TEnvironment::CurrentSchooljaar());
  const std::string original = LocalNotiloFile(*GEnvironment(), *OpenDatabank(&frans, false));
  AddClassWithOneTest(*GNotilo(), 1, "FR", "T1");
  SaveAll();
  CloseDatabank();
  // A copy on a stick whose pupil is another, a link to the original, and a
  // gradebook of its own beside the program.
  fs::create_directories(File("stick"));
  fs::copy_file(original, File("stick/kopie.ovn"));
  ExecOn(File("stick/kopie.ovn"), "UPDATE notilopersoon SET Naam = 'Kopie'");
  fs::create_symlink(original, File("link.ovn"));
  fs::create_directories(File("usb"));
  MakeGradebook(File("usb/klas.ovn"), 1);
  ExecOn(File("usb/klas.ovn"), "UPDATE notilopersoon SET Naam = 'Klas'");

  struct TCase {
    const char* name;
    fs::path startFolder;
    std::string file;
    std::string opened;
    const char* pupil;
  };
  const TCase cases[] = {
      {"a copy, relative", File("stick"), "kopie.ovn", File("stick/kopie.ovn"), "Kopie"},
      {"the original, absolute", folder, original, original, "Leerling 0"},
      {"the original through a link", folder, "link.ovn", original, "Leerling 0"},
      {"the copy again, absolute", File("usb"), File("stick/kopie.ovn"), File("stick/kopie.ovn"), "Kopie"},
      {"a file of its own, relative", File("usb"), "klas.ovn", File("usb/klas.ovn"), "Klas"},
      {"the original once more", File("stick"), "../boeken/" + fs::path(original).filename().string(), original,
       "Leerling 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDatabank* entry = Start(c.startFolder, {"-o", "1", "-f", c.file});
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(GLocalStore(), nullptr);
    EXPECT_TRUE(fs::equivalent(GLocalStore()->FileName(), c.opened)) << GLocalStore()->FileName();
    EXPECT_EQ(FirstPupil(), c.pupil);
    EXPECT_EQ(entry->Name() == "Frans", c.opened == original) << entry->Name();
  }
  CloseDatabank();
  // One entry per file, each with its own file; the books folder got no new file.
  TDatabanken& list = GEnvironment()->Databanken();
  ASSERT_EQ(list.Count(), 3u);
  std::vector<std::string> files;
  for (size_t i = 0; i < list.Count(); ++i)
    files.push_back(GEnvironment()->LocalFilePath(list.GetDatabank(i)->Filename()));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{fs::weakly_canonical(original).string(),
                                             fs::weakly_canonical(File("stick/kopie.ovn")).string(),
                                             fs::weakly_canonical(File("usb/klas.ovn")).string()}));
  int inBooks = 0;
  for (const auto& item : fs::directory_iterator(File("boeken"))) inBooks += item.path().extension() == ".ovn";
  EXPECT_EQ(inBooks, 1);
  // Without "-f" the entry opened last comes back: the original's.
  Start(folder, {"-o", "1"});
  EXPECT_EQ(FirstPupil(), "Leerling 0");
}

}  // namespace
}  // namespace notilo
