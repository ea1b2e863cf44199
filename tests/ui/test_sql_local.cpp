// The SQL console on the open local gradebook: it opens the same file and
// shows what the program saved there, under the server's record names; the
// main window offers it when the configuration allows it.
#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fstream>

#include "core/config.h"
#include "core/mdlnotilo.h"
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
  const TNotilo* before = GNotilo();
  TModalScript script;
  script.Expect("TSQLForm", [this](QDialog& dialog) {
    auto& console = static_cast<TSQLForm&>(dialog);
    for (const char* change : {"DROP TABLE notilobron", "ALTER TABLE notilogroep ADD COLUMN x INTEGER",
                               "CREATE TABLE eigen (x INTEGER)", "PRAGMA foreign_keys=OFF"}) {
      Answer(mrOK);
      Run(console, change);
    }
    Answer(mrOK);
    Run(console, "DELETE FROM notilotoets");
    console.TBCommitClick();
    dialog.reject();
  });
  Trigger(form.ASQL());
  EXPECT_TRUE(script.Done());
  std::vector<TModalResult> types;
  for (const auto& asked : Asked()) types.push_back(asked.Type == mtError ? mrAbort : mrOK);
  EXPECT_EQ(types, (std::vector<TModalResult>{mrAbort, mrAbort, mrAbort, mrAbort, mrOK})) << MessageTexts().size();

  // The point went with its test, and the gradebook was read again.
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
  ASSERT_TRUE(HasGDatabank());
  EXPECT_NE(GNotilo(), before);
  auto* groep = static_cast<TGroep*>(GNotilo()->Groepen()->Items(0));
  groep->Toetsen()->Read();
  EXPECT_EQ(groep->Toetsen()->Count(), 0);
  // A whole save now writes nothing the console removed.
  EXPECT_NO_THROW(GTIOPFManager().VisitorExecute("SaveNotilo", GNotilo()));
}

}  // namespace
}  // namespace notilo
