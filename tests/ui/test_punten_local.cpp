// The points window offers the server's subject import only online: offline
// the question for a group without subjects does not offer it at all.
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "core/config.h"
#include "tests/ui/punten_fixture.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

class SubjectImportTest : public testing::PuntenTest {
protected:
  void SetUp() override {
    PuntenTest::SetUp();
    runs.Register({"ReadVakList", "ReadBronList", "ReadLidList", "ReadToetsList", "ReadPuntList"});
  }
};

// Offline the question for a group without subjects offers no import from
// the server; online with credentials it does.
TEST_F(SubjectImportTest, TheImportIsOfferedOnlyOnline) {
  GEnvironment()->SetSyncWebSite("https://school.example/");
  GEnvironment()->SetSyncUser("docent");
  GEnvironment()->SetSyncPassword("geheim");
  groep->Vakken()->Clear();
  AddLeerling("Aerts", "3A", 1);
  for (const TPersistenceMode mode : {pmLocal, pmRemote}) {
    SCOPED_TRACE(PersistenceModeToStr(mode));
    GEnvironment()->SetPersistence(mode);
    const size_t before = Asked().size();
    Answer(mrNo);
    QPointer<TPuntenForm> form = ShowPuntenForm(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    QApplication::processEvents();
    ASSERT_EQ(Asked().size(), before + 1);
    bool offered = false;
    for (const auto& button : Asked().back().Buttons) offered = offered || button.Caption == "Importeer puntenbladen";
    EXPECT_EQ(offered, mode == pmRemote);
    EXPECT_EQ(Asked().back().Text.find("importeren") != std::string::npos, mode == pmRemote);
    form->CloseNotilo();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form.isNull());
  }
}

}  // namespace
}  // namespace notilo
