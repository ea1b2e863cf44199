// The SQL console on the open local gradebook: it opens the same file and
// shows what the program saved there, under the server's record names.
#include <QAction>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include "core/mdlnotilo.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/frmsql.h"

namespace notilo {
namespace {

using testing::UiTest;

class LocalSQLConsoleTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    savedRemoteMode_ = GRemoteMode;
    GRemoteMode = false;
    GTIOPFManager().SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
    RegisterLocalVisitors();
  }
  void TearDown() override {
    SetGNotilo(nullptr);
    CloseLocalNotilo();
    GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer()->DBConnectionPools().Clear();
    GRemoteMode = savedRemoteMode_;
    UiTest::TearDown();
  }

  QTemporaryDir dir_;
  bool savedRemoteMode_ = true;
};

TEST_F(LocalSQLConsoleTest, ShowsAPointTheProgramSaved) {
  OpenLocalNotilo(dir_.filePath("klas.ovn").toStdString(), true);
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

  TSQLForm form;
  form.MSQL()->setPlainText(
      "SELECT p.Naam, t.Code, n.Numeriek FROM NotiloPunt n JOIN notilopersoon p ON p.ID = n.PersoonID "
      "JOIN notilotoets t ON t.ID = n.ToetsID");
  form.findChild<QAction*>("TBExecute")->trigger();
  QTableWidget* grid = form.SGResult();
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), "Maes");
  EXPECT_EQ(grid->item(0, 1)->text(), "DICT");
  EXPECT_EQ(grid->item(0, 2)->text(), "7.5");
  form.TBRollbackClick();
}

}  // namespace
}  // namespace notilo
