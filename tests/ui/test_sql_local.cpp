// The SQL console on the open local gradebook: it opens the same file and
// shows what the program saved there, under the server's record names; the
// main window offers it when the configuration allows it.
#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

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

  QTemporaryDir dir_;
};

TEST_F(LocalSQLConsoleTest, ShowsAPointTheProgramSaved) {
  SaveAPoint(dir_.filePath("klas.ovn").toStdString());
  TSQLForm form;
  ExpectThePoint(form);
}

// The configuration of a teacher who works locally and may use SQL: at the
// next start the main window reopens the gradebook and offers the console on it.
TEST_F(LocalSQLConsoleTest, TheMainWindowOffersTheConsoleOnTheReopenedGradebook) {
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

}  // namespace
}  // namespace notilo
