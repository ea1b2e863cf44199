// Opening a gradebook file: files that are no gradebook of this program, or
// that a journal beside them would damage, are refused with their bytes and
// their journal's bytes unchanged; one file has one writer, by whatever path
// or link it is reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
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
#include "core/mdlunsaved.h"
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

  // Overwrites the start of the page (numbered from 1) with bytes no page holds.
  static void DamagePage(const std::string& file, int page) {
    ASSERT_GT(page, 1);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(page - 1) * 4096);
    const std::string garbage(64, '\xEE');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }

  // Changes one bit of the first key in the index's first page, as a bad
  // sector or a torn write would: the index no longer agrees with its table.
  void FlipIndexKey(const std::string& file, const std::string& index) {
    const int page = Count(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + index + "'");
    ASSERT_GT(page, 1);
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    const std::streamoff start = static_cast<std::streamoff>(page - 1) * 4096;
    std::string bytes(4096, '\0');
    io.seekg(start);
    io.read(bytes.data(), 4096);
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A leaf page of an index, whose first cell holds a small record: its
    // length, the header's length, the key's type, then the key.
    ASSERT_EQ(at(0), 0x0A);
    const size_t cell = at(8) << 8 | at(9);
    ASSERT_LT(at(cell), 0x80);
    const size_t key = cell + 1 + at(cell + 1);
    ASSERT_EQ(at(cell + 2), 1) << "the key is no one-byte whole number";
    io.seekp(start + static_cast<std::streamoff>(key));
    io.put(static_cast<char>(at(key) ^ 0x01));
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
      // No row may hold an ID the next save would have to pass: the opening's
      // one rule for every table and for files of every version.
      {"lidboven",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "UPDATE NotiloLid SET ID = 9007199254740993 WHERE ID = (SELECT max(ID) FROM NotiloLid)");
       },
       "tabel \"NotiloLid\" een ID buiten het bereik"},
      {"groepboven",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "INSERT INTO notilogroep (ID, Omschrijving) VALUES (9007199254740993, 'Hoog')");
       },
       "tabel \"notilogroep\" een ID buiten het bereik"},
      {"persoonnul",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "INSERT INTO notilopersoon (ID, Naam) VALUES (0, 'Nul')");
       },
       "tabel \"notilopersoon\" een ID buiten het bereik"},
      {"versie0teller",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE schema_version; UPDATE id_sequence SET NextID = 9007199254740993");
       },
       "ongeldige teller"},
      {"versie0rij",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE schema_version; DROP TABLE id_sequence;"
                      " UPDATE notilotoets SET ID = 9223372036854775807");
       },
       "tabel \"notilotoets\" een ID buiten het bereik"},
      // An older file whose upgrade would fail is refused before anything is
      // written: no journal into it, no switch to the write-ahead journal.
      {"versie0view",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "PRAGMA journal_mode=DELETE; DROP TABLE schema_version; DROP TABLE id_sequence;"
                      " CREATE VIEW id_sequence AS SELECT 1 AS NextID");
       },
       "\"id_sequence\" is geen gewone tabel"},
      {"versie0index",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "PRAGMA journal_mode=DELETE; DROP TABLE schema_version;"
                      " CREATE INDEX schema_version ON notilo(Naam)");
       },
       "\"schema_version\" is geen gewone tabel"},
      // Without the ID as key every ID reads as nothing and a change writes a twin.
      {"zondersleutel",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "CREATE TABLE p2 AS SELECT * FROM NotiloPunt; DROP TABLE NotiloPunt;"
                      " ALTER TABLE p2 RENAME TO NotiloPunt");
       },
       "de kolom \"ID\" is niet de sleutel van tabel \"NotiloPunt\""},
      {"anderesleutel",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE notilobron; CREATE TABLE notilobron (ID INTEGER, NotiloID INTEGER, ExterneID INTEGER,"
                      " BronType VARCHAR(20), SubType VARCHAR(20), Code VARCHAR(20) PRIMARY KEY,"
                      " Omschrijving VARCHAR(100), InstellingID INTEGER, Source VARCHAR(20))");
       },
       "de kolom \"ID\" is niet de sleutel van tabel \"notilobron\""},
      // An index that lost a row would hide it from a read, and a save would
      // then write its twin and remove the original.
      {"indexbyte",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "PRAGMA journal_mode=DELETE");
         FlipIndexKey(file, "notilotoets_GroepID");
       },
       "is beschadigd"},
      // Declared this way the ID is no row number: it may be NULL or 7.5.
      {"sleuteldesc",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE notilobron; CREATE TABLE notilobron (ID INTEGER PRIMARY KEY DESC, NotiloID INTEGER,"
                      " ExterneID INTEGER, BronType VARCHAR(20), SubType VARCHAR(20), Code VARCHAR(20),"
                      " Omschrijving VARCHAR(100), InstellingID INTEGER, Source VARCHAR(20));"
                      " INSERT INTO notilobron (ID, Code) VALUES (NULL, 'leeg')");
       },
       "de kolom \"ID\" is niet de sleutel van tabel \"notilobron\""},
      {"sleuteldescbreuk",
       [this](const std::string& file) {
         MakeGradebook(file);
         ExecOn(file, "DROP TABLE notilobron; CREATE TABLE notilobron (ID INTEGER NOT NULL PRIMARY KEY DESC,"
                      " NotiloID INTEGER, ExterneID INTEGER, BronType VARCHAR(20), SubType VARCHAR(20),"
                      " Code VARCHAR(20), Omschrijving VARCHAR(100), InstellingID INTEGER, Source VARCHAR(20));"
                      " INSERT INTO notilobron (ID, Code) VALUES (7, 'heel'), (7.5, 'breuk')");
       },
       "tabel \"notilobron\" een ID buiten het bereik"},
      // A damaged page is found by SQLite's own check before a save could
      // report success for a row that never reached the file.
      {"beschadigd",
       [this](const std::string& file) {
         MakeGradebook(file, 200);
         ExecOn(file, "PRAGMA journal_mode=DELETE");
         DamagePage(file, Count(file, "SELECT rootpage FROM sqlite_master WHERE name = 'NotiloLid'"));
       },
       "is beschadigd"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(std::string(c.name) + ".ovn");
    c.prepare(file);
    const bool hadJournal = fs::exists(file + "-wal");
    ExpectRefusedAndUnchanged(file, c.message);
    EXPECT_FALSE(fs::exists(file + "-shm"));
    EXPECT_FALSE(fs::exists(file + "-journal"));
    EXPECT_EQ(fs::exists(file + "-wal"), hadJournal);
  }
  // The largest counter and the largest ID the program accepts still open.
  const std::string edge = File("tellergrens.ovn");
  MakeGradebook(edge);
  ExecOn(edge, "UPDATE id_sequence SET NextID = " + std::to_string(kLocalMaxID) +
                   "; UPDATE NotiloLid SET ID = " + std::to_string(kLocalMaxID) +
                   " WHERE ID = (SELECT max(ID) FROM NotiloLid)");
  EXPECT_NO_THROW(Open(edge, false));
  Close();
  EXPECT_EQ(Count(edge, "SELECT count(*) FROM NotiloLid WHERE ID = 9007199254740992"), 1);
  // An older file within the range is brought up to date.
  const std::string older = File("versie0.ovn");
  MakeGradebook(older);
  ExecOn(older, "PRAGMA journal_mode=DELETE; DROP TABLE schema_version; DROP TABLE id_sequence");
  EXPECT_NO_THROW(Open(older, false));
  Close();
  EXPECT_EQ(Count(older, "SELECT Version FROM schema_version"), kLocalSchemaVersion);
}

// No save hands out an ID the opening would refuse: at the end of the range
// the new row is refused in Dutch, and the file still opens.
TEST_F(LocalOpenTest, NoSaveHandsOutAnIDTheOpeningWouldRefuse) {
  for (const char* edge : {"UPDATE notilogroep SET ID = 9007199254740992",
                           "UPDATE id_sequence SET NextID = 9007199254740992;"
                           " INSERT INTO notilobron (ID, Code) VALUES (4503599627370497, 'hoog')"}) {
    SCOPED_TRACE(edge);
    const std::string file = File("rand.ovn");
    fs::remove(file);
    MakeGradebook(file, 1);
    ExecOn(file, edge);
    TNotilo& notilo = Open(file, false);
    TGroep* groep = notilo.Groepen()->AddGroep(true);
    groep->SetOmschrijving("Nieuw");
    EXPECT_THAT(FailureOf([&] { groep->Save(); }), HasSubstr("geen nieuwe nummers meer"));
    EXPECT_EQ(groep->ObjectState(), posCreate);
    Close();
    EXPECT_NO_THROW(Open(file, false));
    Close();
    EXPECT_EQ(Count(file, "SELECT count(*) FROM notilogroep WHERE Omschrijving = 'Nieuw'"), 0);
  }
}

// A counter left at the end of the range (a row once given a huge ID, then
// renumbered) follows the rows again as soon as they leave room; a counter
// with room to spare is kept, so removed rows' IDs are not handed out again.
TEST_F(LocalOpenTest, ACounterWithoutRoomFollowsTheRowsOnceTheyLeaveRoom) {
  struct TCase {
    const char* counter;
    bool fromRows;
  };
  for (const TCase& c : {TCase{"9007199254740992", true}, TCase{"4503599627370497", true}, TCase{"5000", false}}) {
    SCOPED_TRACE(c.counter);
    const std::string file = File("teller.ovn");
    fs::remove(file);
    MakeGradebook(file, 1);
    std::string highest = "SELECT max(m) FROM (SELECT 0 AS m";
    for (const char* table : kLocalIDTables) highest += std::string(" UNION ALL SELECT max(ID) FROM ") + table;
    const int rowsEnd = Count(file, highest + ")");
    ExecOn(file, std::string("UPDATE id_sequence SET NextID = ") + c.counter);
    TNotilo& notilo = Open(file, false);
    for (const char* name : {"Nieuw", "Nog een"}) {
      TGroep* groep = notilo.Groepen()->AddGroep(true);
      groep->SetOmschrijving(name);
      EXPECT_NO_THROW(groep->Save());
      EXPECT_EQ(groep->ObjectState(), posClean);
    }
    Close();
    const int expected = c.fromRows ? rowsEnd + 1 : 5000;
    EXPECT_EQ(Count(file, "SELECT ID FROM notilogroep WHERE Omschrijving = 'Nieuw'"), expected);
    EXPECT_EQ(Count(file, "SELECT ID FROM notilogroep WHERE Omschrijving = 'Nog een'"), expected + 1);
    EXPECT_EQ(Count(file, "SELECT NextID FROM id_sequence"), expected + 2);
  }
}

TEST(LocalIDRangeTest, OneRangeForEveryID) {
  EXPECT_FALSE(LocalIDInRange(0));
  EXPECT_FALSE(LocalIDInRange(-1));
  EXPECT_TRUE(LocalIDInRange(1));
  EXPECT_TRUE(LocalIDInRange(int64_t{1} << 53));
  EXPECT_FALSE(LocalIDInRange((int64_t{1} << 53) + 1));
  EXPECT_FALSE(LocalIDInRange(INT64_MAX));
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

// A backup put back or a synchronisation puts another file under the open
// file's name, the file or its folder is moved or renamed, or the file goes:
// the save stores nothing, in neither file, says which file changed and how,
// and leaves the change awaiting its save; a second program on the name is
// told the name is in use.
TEST_F(LocalOpenTest, ASaveAfterTheFileWasReplacedMovedOrRemovedStoresNothingAndSaysSo) {
  struct TCase {
    const char* name;
    // Changes the file at the path; gives the path the opened file has now,
    // empty when it has none.
    std::function<std::string(const std::string&)> change;
    const char* message;
  };
  const TCase cases[] = {
      {"vervangen",
       [](const std::string& file) {
         fs::create_hard_link(file, file + ".geopend");
         fs::copy_file(file, file + ".tmp");
         fs::rename(file + ".tmp", file);
         return file + ".geopend";
       },
       "is vervangen door een ander bestand terwijl het open was"},
      {"verwijderd",
       [](const std::string& file) {
         fs::remove(file);
         return std::string();
       },
       "is verwijderd terwijl het open was"},
      {"hernoemd",
       [](const std::string& file) {
         fs::rename(file, file + ".oud");
         return file + ".oud";
       },
       "is verplaatst of hernoemd (of de map waarin het staat) terwijl het open was"},
      {"maphernoemd",
       [](const std::string& file) {
         const fs::path map = fs::path(file).parent_path();
         fs::rename(map, map.string() + "-oud");
         return (fs::path(map.string() + "-oud") / fs::path(file).filename()).string();
       },
       "is verplaatst of hernoemd (of de map waarin het staat) terwijl het open was"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(folder / c.name);
    const std::string file = File(std::string(c.name) + "/klas.ovn");
    TNotilo& notilo = Open(file);
    TIngaveToets* toets = AddClassWithOneTest(notilo, 2, "WIS", "T1");
    SaveAll();
    const std::string opened = c.change(file);

    TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
    punt->SetLeerling(static_cast<TLeerling*>(notilo.Leerlingen()->Items(0)));
    punt->GetValue()->SetAsFloat(TFixed::FromInt(9));
    const std::string failure = FailureOf([&] { punt->Save(); });
    EXPECT_THAT(failure, HasSubstr(c.message));
    EXPECT_THAT(failure, HasSubstr(file));
    EXPECT_THAT(failure, HasSubstr("De wijzigingen zijn niet bewaard."));
    EXPECT_EQ(punt->ObjectState(), posCreate);
    EXPECT_TRUE(HasUnsavedChanges(notilo));
    if (!opened.empty()) {
      EXPECT_EQ(Count(opened, "SELECT count(*) FROM NotiloPunt"), 0);
    }
    if (fs::exists(file)) {
      EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt"), 0);
    }
    // Whatever now stands at the name is in use while this program holds it.
    if (fs::exists(fs::path(file).parent_path())) {
      EXPECT_THAT(FailureOf([&] { TLocalDatabase second(file, TLocalDatabase::omCreate); }), HasSubstr("in gebruik"));
    }
    EXPECT_EQ(fs::exists(file), std::string(c.name) == "vervangen");
    // Saved again into the same changed file, it is refused again.
    EXPECT_THAT(FailureOf([&] { punt->Save(); }), HasSubstr(c.message));
    Close();
    if (fs::exists(file)) {
      EXPECT_EQ(Count(file, "SELECT count(*) FROM NotiloPunt"), 0);
    }
    if (!opened.empty()) {
      EXPECT_EQ(Count(opened, "SELECT count(*) FROM NotiloPunt"), 0);
    }
  }
}

// A pipe or a device named as a gradebook is no gradebook file: refused at
// once, never read as an empty file nor waited on.
TEST_F(LocalOpenTest, APipeIsNoGradebookFile) {
  const std::string pipe = File("pijp.ovn");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (bool create : {false, true}) {
    SCOPED_TRACE(create ? "create" : "open");
    const std::string failure = FailureOf([&] { Open(pipe, create); });
    EXPECT_THAT(failure, HasSubstr("is geen gewoon bestand en dus geen notiloje-bestand"));
    EXPECT_THAT(failure, ::testing::Not(HasSubstr("leeg")));
    EXPECT_EQ(GLocalStore(), nullptr);
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_FALSE(fs::exists(pipe + "-wal"));
  EXPECT_FALSE(fs::exists(pipe + "-shm"));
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
    SetAskCreateLocalHandler(nullptr);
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

// A file that is not there is made only on the teacher's word, whether it was
// named with "-f" or is a listed gradebook's file that has gone; a path is
// the file system's, never its text's.
TEST_F(LocalCommandLineTest, AMissingFileIsMadeOnlyWhenTheTeacherSaysSo) {
  MakeGradebook(File("boeken/klas.ovn"), 1);
  ExecOn(File("boeken/klas.ovn"), "UPDATE notilopersoon SET Naam = 'Klas'");
  std::vector<std::string> asked;
  bool answer = false;
  SetAskCreateLocalHandler([&](const std::string& file) {
    asked.push_back(file);
    return answer;
  });
  struct TCase {
    const char* name;
    std::string file;
    bool answer;
    // The file asked about; empty when nothing is asked.
    std::string asked;
    bool opened;
  };
  const std::string stick = File("usb2/sub/klas.ovn");
  const std::string climb = File("boeken") + "/ub/../klas.ovn";
  const TCase cases[] = {
      {"a stick not inserted, declined", stick, false, stick, false},
      {"past a folder that is not there, declined", climb, false, climb, false},
      {"past a folder that is not there, accepted", climb, true, climb, false},
      {"a stick not inserted, accepted", stick, true, stick, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    answer = c.answer;
    TDatabank* entry = nullptr;
    const std::string failure = FailureOf([&] { entry = Start(folder, {"-o", "1", "-f", c.file}); });
    EXPECT_EQ(asked, std::vector<std::string>{c.asked});
    EXPECT_EQ(entry != nullptr && GLocalStore() != nullptr, c.opened) << failure;
    if (!c.opened) {
      EXPECT_FALSE(fs::exists(File("usb2"))) << "a folder was made without the teacher's yes";
      EXPECT_FALSE(fs::exists(File("boeken/ub")));
      EXPECT_EQ(GLocalStore(), nullptr);
    }
    if (c.answer && !c.opened) {
      EXPECT_THAT(failure, HasSubstr("bestaat niet"));
    }
  }
  EXPECT_TRUE(fs::exists(stick));
  EXPECT_EQ(Count(File("boeken/klas.ovn"), "SELECT count(*) FROM notilopersoon WHERE Naam = 'Klas'"), 1);

  // The gradebook opened last, whose file has gone: asked the same way.
  CloseDatabank();
  fs::remove(stick);
  asked.clear();
  answer = false;
  EXPECT_EQ(Start(folder, {"-o", "1"}), nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{stick});
  EXPECT_FALSE(fs::exists(stick));
}

// Local mode never turns a gradebook of the server's (an entry without a
// file) into an empty file of the same name.
TEST_F(LocalCommandLineTest, AnEntryWithoutAFileIsNeverMadeIntoOne) {
  std::ofstream(folder / "config" / "OVIX Notiloje" / "notilo.ini", std::ios::app)
      << "[Databanken]\nCount=1\nDatabank1=" << TEnvironment::CurrentSchooljaar() << "Demo\n[Databank_"
      << TEnvironment::CurrentSchooljaar() << "Demo]\nLast=1\n";
  bool asked = false;
  SetAskCreateLocalHandler([&](const std::string&) { return asked = true; });
  EXPECT_EQ(Start(folder, {"-o", "1"}), nullptr);
  TDatabank demo(nullptr);
  demo.SetName("Demo");
  demo.SetSchooljaar(TEnvironment::CurrentSchooljaar());
  EXPECT_THAT(FailureOf([&] { OpenDatabank(&demo, false); }), HasSubstr("heeft geen bestand op deze computer"));
  EXPECT_THAT(FailureOf([&] { Start(folder, {"-o", "1", "-d", "Demo"}); }),
              HasSubstr("heeft geen bestand op deze computer"));
  EXPECT_FALSE(asked);
  EXPECT_EQ(GLocalStore(), nullptr);
  EXPECT_TRUE(fs::is_empty(File("boeken")));
  EXPECT_TRUE(GEnvironment()->Databanken().FindDatabank("Demo", TEnvironment::CurrentSchooljaar())->Filename().empty());
}

// A pipe named with "-f" is told to be no gradebook file, not an empty one.
TEST_F(LocalCommandLineTest, APipeNamedWithFIsNoGradebookFile) {
  const std::string pipe = File("pijp.ovn");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::string failure = FailureOf([&] { Start(folder, {"-o", "1", "-f", pipe}); });
  EXPECT_THAT(failure, HasSubstr("is geen gewoon bestand en dus geen notiloje-bestand"));
  EXPECT_EQ(GLocalStore(), nullptr);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(LocalResolvedPathTest, APathIsResolvedByTheFileSystem) {
  const fs::path base = fs::temp_directory_path() / ("notilo-pad-" + std::to_string(::getpid()));
  fs::create_directories(base / "boeken" / "echt");
  const std::string root = fs::canonical(base).string();
  EXPECT_EQ(ResolvedPath((base / "boeken" / "echt" / ".." / "klas.ovn").string()), root + "/boeken/klas.ovn");
  EXPECT_EQ(ResolvedPath((base / "boeken" / "ub" / ".." / "klas.ovn").string()), root + "/boeken/ub/../klas.ovn");
  EXPECT_EQ(ResolvedPath((base / "boeken" / "." / "nieuw" / "klas.ovn").string()), root + "/boeken/nieuw/klas.ovn");
  fs::remove_all(base);
}

}  // namespace
}  // namespace notilo
