// The SQL console on the open local gradebook: it opens the same file and
// shows what the program saved there, under the server's record names; the
// main window offers it when the configuration allows it.
#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "server/registervisitors.h"
#include "tests/ui/mainwin_fixture.h"
#include "ui/common/actions.h"
#include "ui/main/frmsql.h"

namespace notilo {
namespace {

using testing::MainWinTest;
using testing::TModalScript;

constexpr const char* kPointQuery =
    "SELECT p.Naam, t.Code, n.Numeriek FROM NotiloPunt n JOIN notilopersoon p ON p.ID = n.PersoonID "
    "JOIN notilotoets t ON t.ID = n.ToetsID";

class LocalSQLConsoleTest : public MainWinTest {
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
    // The named groups go back to the server's visitors for the next test.
    RegisterRESTVisitors();
  }

  // A gradebook file in which the program saved one point of 7.5 for "Maes"
  // on the test "DICT"; left open.
  void SaveAPoint(const std::string& file) {
    OpenLocalNotilo(file, true);
    TNotilo& notilo = *GNotilo();
    TGroep* groep = notilo.Groepen()->AddGroep(true);
    groep->SetOmschrijving("4B");
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("FR");
    auto owned = std::make_unique<TIngaveToets>();
    TIngaveToets* toets = owned.get();
    groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    toets->InitNew();
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode("DICT");
    toets->SetValueType(vtNumerical);
    TLeerling* leerling = notilo.Leerlingen()->AddLeerling(true);
    leerling->SetNaam("Maes");
    TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
    punt->SetLeerling(leerling);
    punt->GetValue()->SetAsFloat(TFixed::FromRaw(75000));
    punt->Save();
  }

  // Runs the point query in the console and expects the one saved point.
  static void ExpectThePoint(TSQLForm& form) {
    form.MSQL()->setPlainText(kPointQuery);
    form.findChild<QAction*>("TBExecute")->trigger();
    QTableWidget* grid = form.SGResult();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "Maes");
    EXPECT_EQ(grid->item(0, 1)->text(), "DICT");
    EXPECT_EQ(grid->item(0, 2)->text(), "7.5");
    form.TBRollbackClick();
  }

  // The configuration of a teacher who works locally and may use SQL, with
  // the file of SaveAPoint as the gradebook opened last.
  void ConfigureLocalRun() {
    SaveAPoint(dir_.filePath("klas.ovn").toStdString());
    SetGNotilo(nullptr);
    CloseLocalNotilo();
    const std::string section = std::to_string(TEnvironment::CurrentSchooljaar()) + "Frans";
    {
      std::ofstream ini(IniPath());
      ini << "[Configuration]\nPersistence=pmLocal\nAllowSQL=1\nBoekenmap=" << dir_.path().toStdString()
          << "\n[Databanken]\nCount=1\nDatabank1=" << section << "\n[Databank_" << section
          << "]\nFilename=klas.ovn\nLast=1\n";
    }
    GEnvironment()->LoadConfig();
  }

  static void Run(TSQLForm& form, const char* sql) {
    form.MSQL()->setPlainText(sql);
    form.findChild<QAction*>("TBExecute")->trigger();
  }

  // One text of the file, read through a connection of the test's own; empty when there is none.
  static std::string InFile(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW &&
          sqlite3_column_text(q, 0) != nullptr)
        text = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return text;
  }

  // Another gradebook file put in the place of `file`: a copy whose group is called "Vervanging".
  static void Replace(const std::string& file) {
    const std::string copy = file + ".kopie";
    std::filesystem::copy_file(file, copy);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; UPDATE notilogroep SET Omschrijving = 'Vervanging'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::filesystem::rename(copy, file);
  }

  // The console's message of a failure it raised.
  static std::string FailureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  // Commits in the console; changes still awaiting their save are let go.
  void Commit(TSQLForm& form) {
    if (HasUnsavedChanges(*GNotilo())) Answer(mrNo);
    form.TBCommitClick();
  }

  QTemporaryDir dir_;
};

TEST_F(LocalSQLConsoleTest, ShowsAPointTheProgramSaved) {
  SaveAPoint(dir_.filePath("klas.ovn").toStdString());
  TSQLForm form;
  ExpectThePoint(form);
}

// At the next start the main window reopens the gradebook and offers the console on it.
TEST_F(LocalSQLConsoleTest, TheMainWindowOffersTheConsoleOnTheReopenedGradebook) {
  ConfigureLocalRun();
  TMainForm& form = ShowForm();
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GDatabank()->Name(), "Frans");
  EXPECT_TRUE(form.ASQL()->isVisible());
  TModalScript script;
  script.Expect("TSQLForm", [](QDialog& dialog) {
    ExpectThePoint(static_cast<TSQLForm&>(dialog));
    dialog.reject();
  });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
}

// The console keeps the rules of the program's own connection and never
// changes the tables; what it commits is read again before the program saves.
TEST_F(LocalSQLConsoleTest, TheConsoleKeepsTheGradebookWholeAndWhatItCommitsIsReadAgain) {
  ConfigureLocalRun();
  TMainForm& form = ShowForm();
  ASSERT_TRUE(HasGDatabank());
  {
    auto* groep = static_cast<TGroep*>(GNotilo()->Groepen()->Items(0));
    ASSERT_EQ(groep->Omschrijving(), "4B");
    groep->Toetsen()->Read();
    ASSERT_EQ(groep->Toetsen()->Count(), 1);
  }
  TModalScript script;
  script.Expect("TSQLForm", [this](QDialog& dialog) {
    auto& console = static_cast<TSQLForm&>(dialog);
    for (const char* change : {"DROP TABLE notilobron", "ALTER TABLE notilogroep ADD COLUMN x INTEGER",
                               "CREATE TABLE eigen (x INTEGER)", "PRAGMA foreign_keys=OFF"}) {
      Answer(mrOK);
      Run(console, change);
    }
    Answer(mrOK);
    Run(console, "UPDATE notilogroep SET Omschrijving = '4C'");
    Answer(mrOK);
    Run(console, "DELETE FROM notilotoets");
    console.TBCommitClick();
    dialog.reject();
  });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
  std::vector<TModalResult> types;
  for (const auto& asked : Asked()) types.push_back(asked.Type == mtError ? mrAbort : mrOK);
  EXPECT_EQ(types, (std::vector<TModalResult>{mrAbort, mrAbort, mrAbort, mrAbort, mrOK, mrOK}))
      << MessageTexts().size();

  // The point went with its test.
  const std::string file = dir_.filePath("klas.ovn").toStdString();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto count = [db](const char* sql) {
    sqlite3_stmt* q = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
      n = sqlite3_column_int(q, 0);
    sqlite3_finalize(q);
    return n;
  };
  EXPECT_EQ(count("SELECT count(*) FROM NotiloPunt"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name IN ('notilobron', 'eigen')"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM pragma_table_info('notilogroep') WHERE name = 'x'"), 0);
  sqlite3_close(db);
  // The gradebook in memory is what the file now holds: read again, not kept.
  ASSERT_TRUE(HasGDatabank());
  auto* groep = static_cast<TGroep*>(GNotilo()->Groepen()->Items(0));
  EXPECT_EQ(groep->Omschrijving(), "4C");
  if (groep->Toetsen()->ObjectState() != posClean) groep->Toetsen()->Read();
  EXPECT_EQ(groep->Toetsen()->Count(), 0);
  // A whole save now writes nothing the console removed.
  EXPECT_NO_THROW(GTIOPFManager().VisitorExecute("SaveNotilo", GNotilo()));
}

// No statement typed in the console can make the file unreadable or make it
// another gradebook: the program's own bookkeeping is refused, in Dutch, and
// the file opens again afterwards as the same gradebook.
TEST_F(LocalSQLConsoleTest, TheConsoleRefusesChangesToTheProgramsOwnBookkeeping) {
  const std::string file = dir_.filePath("klas.ovn").toStdString();
  SaveAPoint(file);
  GNotilo()->SetName("Frans");
  GNotilo()->SetSchooljaar(2025);
  GNotilo()->MarkDirty();
  GNotilo()->Save();
  struct TCase {
    const char* sql;
    const char* message;
  };
  const TCase refused[] = {
      {"UPDATE schema_version SET Version = 99", "bestandsversie"},
      {"DELETE FROM schema_version", "bestandsversie"},
      {"INSERT INTO schema_version (Version) VALUES (2)", "bestandsversie"},
      {"UPDATE id_sequence SET NextID = 9223372036854775807", "teller voor nieuwe gegevens"},
      {"DELETE FROM id_sequence", "teller voor nieuwe gegevens"},
      {"DELETE FROM notilo", "niet verwijderen"},
      {"DELETE FROM Notilo WHERE ID > 0", "niet verwijderen"},
      {"INSERT INTO notilo (ID, Naam, Schooljaar) VALUES (0, 'Ander', 2025)", "tweede rij"},
      {"REPLACE INTO notilo (ID, Naam) VALUES (1, 'Ander')", "tweede rij"},
      {"UPDATE notilo SET Naam = 'Ander'", "de naam en het schooljaar"},
      {"UPDATE notilo SET Schooljaar = 2030", "de naam en het schooljaar"},
      {"UPDATE notilo SET ID = 0", "de naam en het schooljaar"},
      {"UPDATE notilo SET rowid = 0", "de naam en het schooljaar"},
      {"CREATE TRIGGER leeg AFTER INSERT ON NotiloPunt BEGIN DELETE FROM NotiloPunt; END", "tabellen"},
      {"DROP TABLE notilobron", "tabellen"},
      {"PRAGMA writable_schema = ON", "instellingen"},
      // An ID the program's opening would refuse never reaches the file.
      {"UPDATE NotiloPunt SET ID = 9007199254740993", "geen ID buiten het bereik van 1 tot 9007199254740992"},
      {"INSERT INTO notilogroep (ID, Omschrijving) VALUES (9007199254740990 + 3, 'Hoog')", "geen ID buiten het bereik"},
      {"UPDATE notilopersoon SET rowid = 0", "geen ID buiten het bereik"},
      {"REPLACE INTO notilovak (ID, GroepID, Code) SELECT -ID, GroepID, 'X' FROM notilovak", "geen ID buiten het bereik"},
      {"UPDATE NotiloPunt SET rowid = 9223372036854775807", "geen ID buiten het bereik"},
  };
  TSQLForm form;
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.sql);
    Answer(mrOK);
    Run(form, c.sql);
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back().Type, mtError);
    EXPECT_NE(Asked().back().Text.find(c.message), std::string::npos) << Asked().back().Text;
    EXPECT_NE(Asked().back().Text.find("De opdracht werd niet uitgevoerd."), std::string::npos);
  }
  // The gradebook's other settings and every other table stay the teacher's.
  // Two statements at once are refused whole, in one Dutch sentence.
  Answer(mrOK);
  Run(form, "UPDATE notilo SET Rowheight = 31; UPDATE notilo SET Rowheight = 32");
  EXPECT_EQ(Asked().back().Text, "De SQL-console voert één opdracht tegelijk uit: de opdrachten werden niet uitgevoerd.");
  // SQLite's own text stands behind the one Dutch sentence.
  Answer(mrOK);
  Run(form, "SELEC 1");
  EXPECT_EQ(Asked().back().Text.rfind("De SQL-opdracht kon niet uitgevoerd worden: near \"SELEC\": syntax error", 0), 0u)
      << Asked().back().Text;
  for (const char* allowed : {"UPDATE notilo SET Rowheight = 30", "UPDATE notilopersoon SET Voornaam = 'Lien'",
                              "INSERT INTO notilogroep (ID, Omschrijving) VALUES (9007199254740992, 'Rand')"}) {
    SCOPED_TRACE(allowed);
    Answer(mrOK);
    Run(form, allowed);
    EXPECT_EQ(Asked().back().Text, "1 rows affected.");
  }
  // The settings the bare opening filled in still await their save: the
  // commit asks, and they go.
  Answer(mrNo);
  form.TBCommitClick();
  EXPECT_EQ(Asked().back().Caption, "Niet bewaarde wijzigingen");

  SetGNotilo(nullptr);
  CloseLocalNotilo();
  ASSERT_NO_THROW(OpenLocalNotilo(file, false));
  EXPECT_EQ(GNotilo()->Name(), "Frans");
  EXPECT_EQ(GNotilo()->Schooljaar(), 2025);
  EXPECT_EQ(GNotilo()->Configuratie()->RowHeight(), 30);
}

// A commit, by the button or typed (COMMIT, END), reads the gradebook again;
// changes still awaiting their save are first asked about as closing asks,
// and go only on the teacher's word.
TEST_F(LocalSQLConsoleTest, EveryCommitReadsTheGradebookAgainAndAsksAboutUnsavedChangesFirst) {
  ConfigureLocalRun();
  TMainForm& form = ShowForm();
  ASSERT_TRUE(HasGDatabank());
  const std::string file = dir_.filePath("klas.ovn").toStdString();
  auto groep = [] { return static_cast<TGroep*>(GNotilo()->Groepen()->Items(0)); };
  auto inFile = [&file](const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return text;
  };
  // A change of the teacher's that awaits its save.
  auto pending = [&](const char* name) {
    groep()->SetOmschrijving(name);
    groep()->MarkDirty();
    ASSERT_TRUE(HasUnsavedChanges(*GNotilo()));
  };
  TModalScript script;
  script.Expect("TSQLForm", [&](QDialog& dialog) {
    auto& console = static_cast<TSQLForm&>(dialog);
    // Typed, without anything unsaved: committed and read again at once.
    for (const char* commit : {"COMMIT", "end transaction;"}) {
      SCOPED_TRACE(commit);
      const size_t before = Asked().size();
      Answer(mrOK);
      Run(console, (std::string("UPDATE notilogroep SET Omschrijving = '") + commit + "'").c_str());
      Run(console, commit);
      EXPECT_EQ(Asked().size(), before + 1) << Asked().back().Text;
      EXPECT_FALSE(console.InTransaction());
      EXPECT_EQ(groep()->Omschrijving(), commit);
    }
    // Unsaved changes and "Annuleren": nothing is committed, nothing read.
    pending("4D");
    Answer(mrOK);
    Run(console, "UPDATE notilopersoon SET Voornaam = 'Lien'");
    Answer(mrCancel);
    Run(console, "COMMIT");
    EXPECT_EQ(Asked().back().Caption, "Niet bewaarde wijzigingen");
    ASSERT_EQ(Asked().back().Buttons.size(), 3u);
    EXPECT_EQ(Asked().back().Buttons[0].Caption, "&Opnieuw bewaren");
    EXPECT_EQ(Asked().back().Buttons[1].Caption, "&Sluiten zonder bewaren");
    EXPECT_EQ(Asked().back().Buttons[2].Caption, "&Annuleren");
    EXPECT_TRUE(console.InTransaction());
    EXPECT_EQ(groep()->Omschrijving(), "4D");
    EXPECT_EQ(inFile("SELECT Voornaam FROM notilopersoon"), "");
    // "Sluiten zonder bewaren": committed, and the gradebook read as the file has it.
    Answer(mrNo);
    Run(console, "END");
    EXPECT_FALSE(console.InTransaction());
    EXPECT_EQ(inFile("SELECT Voornaam FROM notilopersoon"), "Lien");
    EXPECT_EQ(groep()->Omschrijving(), "end transaction;");
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    // "Opnieuw bewaren" by the button: the console's change and the teacher's both stay.
    pending("4E");
    Answer(mrOK);
    Run(console, "UPDATE notilopersoon SET Voornaam = 'Mira'");
    Answer(mrRetry);
    console.TBCommitClick();
    EXPECT_EQ(inFile("SELECT Voornaam FROM notilopersoon"), "Mira");
    EXPECT_EQ(inFile("SELECT Omschrijving FROM notilogroep"), "4E");
    EXPECT_EQ(groep()->Omschrijving(), "4E");
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_FALSE(console.ReloadDue());
    // Closing with a commit stops where the teacher stops at the question.
    pending("4F");
    Answer(mrOK);
    Run(console, "UPDATE notilopersoon SET Voornaam = 'Noor'");
    Answer(mrYes);
    Answer(mrCancel);
    dialog.reject();
    EXPECT_TRUE(console.isVisible());
    EXPECT_TRUE(console.InTransaction());
    EXPECT_EQ(groep()->Omschrijving(), "4F");
    console.TBRollbackClick();
    EXPECT_TRUE(SaveUnsavedChangesAgain());
    dialog.reject();
  });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(groep()->Omschrijving(), "4F");
  EXPECT_EQ(inFile("SELECT Voornaam FROM notilopersoon"), "Mira");
}

// Saving again after the console's commit can fail (the console removed what
// the change refers to): the gradebook is then not read over the change, and
// closing the console asks once more before it is.
TEST_F(LocalSQLConsoleTest, AChangeThatCannotBeSavedAgainIsAskedAboutOnceMoreWhenTheConsoleCloses) {
  ConfigureLocalRun();
  TMainForm& form = ShowForm();
  ASSERT_TRUE(HasGDatabank());
  TModalScript script;
  script.Expect("TSQLForm", [&](QDialog& dialog) {
    auto& console = static_cast<TSQLForm&>(dialog);
    auto* groep = static_cast<TGroep*>(GNotilo()->Groepen()->Items(0));
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("NL");
    ASSERT_TRUE(HasUnsavedChanges(*GNotilo()));
    Answer(mrOK);
    Run(console, "DELETE FROM notilogroep");
    Answer(mrRetry);
    Answer(mrOK);
    console.TBCommitClick();
    EXPECT_EQ(Asked().back().Type, mtError);
    EXPECT_TRUE(console.ReloadDue());
    EXPECT_FALSE(console.InTransaction());
    EXPECT_EQ(GNotilo()->Groepen()->Count(), 1);
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
    Answer(mrNo);
    dialog.reject();
  });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(Asked().back().Caption, "Niet bewaarde wijzigingen");
  ASSERT_TRUE(HasGDatabank());
  EXPECT_EQ(GNotilo()->Groepen()->Count(), 0);
  EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
}

// The console works on the file the program holds open, as every save does:
// a file removed or replaced since is refused in the same words, and the
// console never makes a file nor commits into another.
TEST_F(LocalSQLConsoleTest, TheConsoleKeepsToTheFileTheProgramHoldsOpen) {
  namespace fs = std::filesystem;
  struct TCase {
    const char* name;
    std::function<void(const std::string&)> change;
    const char* message;
  };
  const TCase cases[] = {
      {"verwijderd",
       [](const std::string& file) {
         for (const char* part : {"", "-wal", "-shm"}) fs::remove(file + part);
       },
       "is verwijderd terwijl het open was."},
      {"vervangen", [](const std::string& file) { Replace(file); }, "is vervangen door een ander bestand"},
  };
  // At the console's opening.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.filePath(QString(c.name) + "-open.ovn").toStdString();
    SaveAPoint(file);
    c.change(file);
    const std::string failure = FailureOf([] { TSQLForm form; });
    EXPECT_NE(failure.find("Het notiloje-bestand \"" + file + "\" " + c.message), std::string::npos) << failure;
    EXPECT_NE(failure.find("De SQL-console wordt niet geopend."), std::string::npos) << failure;
    if (std::string(c.name) == "verwijderd") {
      for (const char* part : {"", "-wal"}) EXPECT_FALSE(fs::exists(file + part)) << "made anew: " << part;
    } else {
      EXPECT_EQ(InFile(file, "SELECT Omschrijving FROM notilogroep"), "Vervanging");
    }
    SetGNotilo(nullptr);
    CloseLocalNotilo();
  }
  // While the console is open: the next statement and the commit are refused,
  // the console's changes are rolled back, nothing reaches either file.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " while open");
    const std::string file = dir_.filePath(QString(c.name) + "-console.ovn").toStdString();
    SaveAPoint(file);
    TSQLForm form;
    Answer(mrOK);
    Run(form, "UPDATE notilogroep SET Omschrijving = '4C'");
    EXPECT_TRUE(form.InTransaction());
    c.change(file);
    const std::string failure = FailureOf([&] { Commit(form); });
    EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    EXPECT_NE(failure.find("De wijzigingen zijn niet bewaard."), std::string::npos) << failure;
    EXPECT_FALSE(form.InTransaction());
    EXPECT_FALSE(form.Committed());
    Answer(mrOK);
    Run(form, "UPDATE notilogroep SET Omschrijving = '4D'");
    EXPECT_NE(Asked().back().Text.find(c.message), std::string::npos) << Asked().back().Text;
    EXPECT_NE(Asked().back().Text.find("De opdracht werd niet uitgevoerd."), std::string::npos);
    EXPECT_FALSE(form.InTransaction());
    if (std::string(c.name) == "verwijderd") {
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(InFile(file, "SELECT Omschrijving FROM notilogroep"), "Vervanging");
    }
    SetGNotilo(nullptr);
    CloseLocalNotilo();
  }
}

// A huge ID given in the console ends the gradebook's growth only until the
// row is renumbered: new IDs then follow the rows the file holds again.
TEST_F(LocalSQLConsoleTest, AHighIDFromTheConsoleStopsNoGrowthOnceRenumbered) {
  const std::string file = dir_.filePath("klas.ovn").toStdString();
  SaveAPoint(file);
  TSQLForm form;
  Answer(mrOK);
  Run(form, "INSERT INTO notilogroep (ID, NotiloID, Omschrijving) VALUES (9007199254740990, 1, 'Hoog')");
  Commit(form);
  auto add = [](const char* name) {
    TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
    groep->SetOmschrijving(name);
    return groep;
  };
  EXPECT_NO_THROW(add("Laatste")->Save());
  TGroep* stopped = add("Geweigerd");
  EXPECT_NE(FailureOf([&] { stopped->Save(); }).find("geen nieuwe nummers meer"), std::string::npos);
  EXPECT_EQ(stopped->ObjectState(), posCreate);

  Answer(mrOK);
  Run(form, "UPDATE notilogroep SET ID = ID - 9007199254700000 WHERE ID > 9007199254700000");
  Commit(form);
  EXPECT_NO_THROW(stopped->Save());
  EXPECT_EQ(stopped->ObjectState(), posClean);
  EXPECT_EQ(InFile(file, "SELECT ID FROM notilogroep WHERE Omschrijving = 'Geweigerd'"), "40992");
  SetGNotilo(nullptr);
  CloseLocalNotilo();
  EXPECT_NO_THROW(OpenLocalNotilo(file, false));
}

}  // namespace
}  // namespace notilo
