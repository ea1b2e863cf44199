// The groups-and-pupils window over a gradebook on a stand-in web service:
// what adding, renaming and deleting groups, editing a membership and
// dropping a pupil onto a group send, and what reaches the service's records.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "core/config.h"
#include "tests/ui/groepen_fixture.h"
#include "ui/common/dateedit.h"
#include "ui/common/actions.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/punten/frmpunten.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/synchro/frmsynchronize.h"

namespace notilo {
namespace {

using Strings = std::vector<std::string>;
using testing::GroepenTest;
using Tester = QAbstractItemModelTester;

// An ID as text, whether the service keeps it as a number or as text.
std::string IDText(const TJSONData& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

class GroepenServerTest : public GroepenTest {
protected:
  void SetUp() override {
    GroepenTest::SetUp();
    MakeRemoteGradebook();
  }

  // The descriptions of the gradebook's groups on the server, sorted.
  Strings ServerGroepen() {
    Strings names;
    for (const auto& row : ServerRows("notilogroep")) names.push_back(row.at("Omschrijving").get<std::string>());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The request, without those that read the memberships of a newly shown group.
  Strings Writes() {
    Strings writes;
    for (const std::string& r : RESTRequests())
      if (r.rfind("GET ", 0) != 0) writes.push_back(r);
    return writes;
  }
};

TEST_F(GroepenServerTest, GroupsAreAddedRenamedAndDeletedOnTheServer) {
  TLeerlingForm& f = OpenForm();
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  standIn->ClearRequests();

  Answer(mrOK, "4D Latijn");
  f.GRInsert()->trigger();
  TGroep* nieuw = f.CurrentGroep();
  ASSERT_NE(nieuw, nullptr);
  EXPECT_EQ(Writes(), (Strings{"POST notilogroep"}));
  EXPECT_EQ(nieuw->ObjectState(), posClean);
  const std::string id = nieuw->OID().AsString();
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde", "4D Latijn"}));

  standIn->ClearRequests();
  Answer(mrOK, "4D Latijn sterk");
  f.GREdit()->trigger();
  EXPECT_EQ(Writes(), (Strings{"PUT notilogroep/" + id}));
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde", "4D Latijn sterk"}));
  EXPECT_EQ(f.CurrentGroep(), nieuw);

  // A source kept on the server for the group goes with it.
  const int bron = PostRecord("notilobron", TJSONData{{"NotiloID", notiloID},
                                                      {"Source", id},
                                                      {"ExterneID", 9001},
                                                      {"BronType", "btLesverdeling"},
                                                      {"SubType", "bstKlas"},
                                                      {"Code", "4D"},
                                                      {"Omschrijving", "Klas 4D"}});
  standIn->ClearRequests();
  Flush();
  ASSERT_TRUE(f.GRDelete()->isEnabled());
  f.GRDelete()->trigger();
  EXPECT_EQ(Writes(), (Strings{"DELETE notilobron/" + std::to_string(bron), "DELETE notilogroep/" + id}));
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
  EXPECT_TRUE(ServerRows("notilobron").empty());
  EXPECT_EQ(notilo->Groepen()->Count(), 3);
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
}

// "2C leeg" renamed while the service fails, then deleted: the unanswered
// rename left the row under its ID, so the delete goes out at once, and the
// group is gone from the service as from the window.
TEST_F(GroepenServerTest, AGroupWhoseRenameFailedIsDeletedOnTheServer) {
  TLeerlingForm& f = OpenForm();
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "2C leeg"));
  ASSERT_EQ(f.CurrentGroep(), g2C);
  const std::string id = g2C->OID().AsString();
  Flush();
  standIn->ClearRequests();
  testing::SetStandInFaults(*standIn, "500@1");
  Answer(mrOK, "2C leeg bis");
  // The failure's box.
  Answer(mrOK);
  f.GREdit()->trigger();
  testing::SetStandInFaults(*standIn, "");
  EXPECT_EQ(Writes(), (Strings{"PUT notilogroep/" + id}));
  EXPECT_TRUE(std::any_of(Asked().begin(), Asked().end(), [](const TPromptRequest& r) { return r.Type == mtError; }));
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));

  standIn->ClearRequests();
  Flush();
  ASSERT_TRUE(f.GRDelete()->isEnabled());
  f.GRDelete()->trigger();
  EXPECT_EQ(Writes(), (Strings{"DELETE notilogroep/" + id}));
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "3A wiskunde"}));
  EXPECT_EQ(Column(*f.LVGroepen()), (Strings{"1B Frans", "3A wiskunde"}));
}

TEST_F(GroepenServerTest, AGroupWhoseSubjectsAreOnlyOnTheServerIsNotDeleted) {
  PostRecord("notilovak", TJSONData{{"NotiloID", notiloID},
                                    {"GroepID", g2C->OID().AsInt64()},
                                    {"Code", "FR"},
                                    {"Naam", "Frans"}});
  // As after opening the gradebook: the group's subjects were never read.
  g2C->Vakken()->SetObjectState(posEmpty);
  TLeerlingForm& f = OpenForm();
  SelectRow(*f.LVGroepen(), 1);
  ASSERT_EQ(f.CurrentGroep(), g2C);
  Flush();
  standIn->ClearRequests();
  Answer(mrOK);
  f.GRDelete()->trigger();
  EXPECT_EQ(MessageTexts(),
            (Strings{"De groep \"2C leeg\" heeft nog vakken of leerlingen en kan niet verwijderd worden."}));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
  EXPECT_EQ(g2C->Vakken()->Count(), 1);
  Flush();
  EXPECT_FALSE(f.GRDelete()->isEnabled());
}

TEST_F(GroepenServerTest, AnEmptyGroupNameSendsNothing) {
  TLeerlingForm& f = OpenForm();
  standIn->ClearRequests();
  Answer(mrOK, "");
  Answer(mrOK);
  f.GRInsert()->trigger();
  Answer(mrOK, " ");
  Answer(mrOK);
  f.GREdit()->trigger();
  EXPECT_EQ(MessageTexts(), (Strings{"Omschrijving mag niet leeg zijn", "Omschrijving mag niet leeg zijn"}));
  EXPECT_TRUE(RESTRequests().empty());
  EXPECT_EQ(ServerGroepen(), (Strings{"1B Frans", "2C leeg", "3A wiskunde"}));
}

TEST_F(GroepenServerTest, ThePupilDialogChangesOnlyTheMembershipOnTheServer) {
  TLeerlingForm& f = OpenForm();
  SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "3A wiskunde"));
  SelectRow(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Peeters", 1));
  Flush();
  TLid* lid = peeters->Leden()->FindByGroep(g3A);
  standIn->ClearRequests();

  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    // Pupils belong to the administration.
    for (QWidget* control : std::initializer_list<QWidget*>{d.ENaam(), d.EVoornaam(), d.EStamboeknummer(),
                                                            d.EGeslacht(), d.EGeboortedatum()})
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    for (QWidget* control : std::initializer_list<QWidget*>{d.EKlasnummer(), d.EVan(), d.ETot()})
      EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    d.EKlasnummer()->setValue(21);
    QTest::keyClicks(d.ETot()->Edit(), "30-06-2025");
    QTest::mouseClick(d.ButOK(), Qt::LeftButton);
  });
  f.LLEdit()->trigger();
  EXPECT_EQ(RESTRequests(), (Strings{"PUT NotiloLid/" + lid->OID().AsString()}));
  bool found = false;
  for (const auto& row : ServerRows("NotiloLid")) {
    if (IDText(row.at("ID")) != lid->OID().AsString()) continue;
    found = true;
    EXPECT_EQ(row.at("KlasNummer"), 21);
    EXPECT_EQ(row.at("DatumUit").get<std::string>().substr(0, 10), "2025-06-30");
  }
  EXPECT_TRUE(found);

  // A new pupil cannot be named here, so it cannot be saved; cancelling removes it.
  const int leerlingen = notilo->Leerlingen()->Count();
  standIn->ClearRequests();
  Answer(mrOK);
  WhenModal<TEditLeerlingForm>([&](TEditLeerlingForm& d) {
    QTest::mouseClick(d.ButOK(), Qt::LeftButton);
    QTest::mouseClick(d.ButCancel(), Qt::LeftButton);
  });
  f.LLInsert()->trigger();
  EXPECT_EQ(MessageTexts(),
            (Strings{"Kan de leerling niet bewaren:\r\nNaam mag niet leeg zijn\r\nVoorNaam mag niet leeg zijn"}));
  EXPECT_EQ(notilo->Leerlingen()->Count(), leerlingen);
  EXPECT_EQ(g3A->Leden()->Count(), 3);
  EXPECT_TRUE(RESTRequests().empty());
}

TEST_F(GroepenServerTest, APupilDroppedOnAGroupBecomesAMemberOnTheServer) {
  TLeerlingForm& f = OpenForm();
  SelectRow(*f.LVGroepen(), RowOf(*f.LVGroepen(), "3A wiskunde"));
  SelectRow(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Claes", 1));
  Flush();
  std::unique_ptr<TLeerlingDragObject> drag =
      f.CreateLeerlingDragObject(RowCenter(*f.LVLeerlingen(), RowOf(*f.LVLeerlingen(), "Claes", 1)));
  ASSERT_NE(drag, nullptr);
  standIn->ClearRequests();
  EXPECT_TRUE(SendDrag(*f.LVGroepen()->viewport(), drag.get(),
                       RowCenter(*f.LVGroepen(), RowOf(*f.LVGroepen(), "1B Frans")), true));
  EXPECT_EQ(RESTRequests(), (Strings{"POST NotiloLid"}));
  int members = 0;
  for (const auto& row : ServerRows("NotiloLid"))
    if (IDText(row.at("GroepID")) == g1B->OID().AsString() && IDText(row.at("PersoonID")) == claes->OID().AsString())
      ++members;
  EXPECT_EQ(members, 1);
}

// The dialog has loaded its page and offers its command.
bool Loaded(TSynchronizeForm& d) {
  FlushActionUpdates();
  return d.BSynchronize()->isEnabled();
}

TEST_F(GroepenServerTest, SynchronisationOpensTheDialogOnItsPageAndTheShownGroupGetsItsNewMembers) {
  testing::SetStandInCredentials(*GEnvironment(), *standIn);
  GEnvironment()->SetSyncUserID(17);
  TLeerlingForm& f = OpenForm();
  Tester groepen(f.LVGroepen()->model(), Tester::FailureReportingMode::Fatal);
  ASSERT_TRUE(f.SBSynchronizeGroepen()->isEnabled());
  ASSERT_TRUE(f.SBSynchronizeLeerlingen()->isEnabled());

  // The groups page: the administration's lesson groups become groups of the gradebook.
  Answer(mrNo);
  bool groepenPage = false;
  WhenModal<TSynchronizeForm>([&](TSynchronizeForm& d) {
    EXPECT_FALSE(d.LeerlingenOnly());
    groepenPage = d.PCsynchronize()->currentWidget() == d.TSGroepen();
    FlushActionUpdates();
    QTest::mouseClick(d.BSynchronize(), Qt::LeftButton);
    QTest::mouseClick(d.BClose(), Qt::LeftButton);
  }, Loaded);
  QTest::mouseClick(f.SBSynchronizeGroepen(), Qt::LeftButton);
  EXPECT_TRUE(groepenPage);
  ASSERT_GT(notilo->Groepen()->Count(), 3);
  EXPECT_EQ(f.LVGroepen()->model()->rowCount(), notilo->Groepen()->Count());
  EXPECT_EQ(static_cast<int>(ServerGroepen().size()), notilo->Groepen()->Count());

  // A group made by the synchronisation is shown, still without members.
  const int row = RowOf(*f.LVGroepen(), "3 Moderne A");
  ASSERT_GE(row, 0);
  SelectRow(*f.LVGroepen(), row);
  Tester leden(f.LVLeerlingen()->model(), Tester::FailureReportingMode::Fatal);
  ASSERT_EQ(f.LVLeerlingen()->model()->rowCount(), 0);
  // A points window open on the group; neither its first group nor this one
  // has a subject sheet yet.
  Answer(mrNo);
  Answer(mrNo);
  QPointer<TPuntenForm> punten = new TPuntenForm();
  punten->show();
  QApplication::processEvents();
  punten->SelectGroep(f.CurrentGroep());
  QApplication::processEvents();
  ASSERT_EQ(punten->CurrentGroep(), f.CurrentGroep());
  EXPECT_EQ(punten->Leden()->Count(), 0);

  bool leerlingenPage = false;
  Answer(mrOK);
  WhenModal<TSynchronizeForm>([&](TSynchronizeForm& d) {
    EXPECT_TRUE(d.LeerlingenOnly());
    leerlingenPage = d.PCsynchronize()->currentWidget() == d.TSleerlingen();
    QTest::mouseClick(d.BSynchronize(), Qt::LeftButton);
  }, Loaded);
  QTest::mouseClick(f.SBSynchronizeLeerlingen(), Qt::LeftButton);
  EXPECT_TRUE(leerlingenPage);
  EXPECT_EQ(MessageTexts().back(), "De leerlingen werden met succes in de groepen geplaatst.");
  EXPECT_EQ(f.LVGroepen()->model()->rowCount(), notilo->Groepen()->Count());
  // The member list shows the pupils the synchronisation put into the group.
  TGroep* shown = f.CurrentGroep();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Omschrijving(), "3 Moderne A");
  EXPECT_GT(shown->Leden()->Count(), 0);
  EXPECT_EQ(f.LVLeerlingen()->model()->rowCount(), shown->Leden()->Count());
  // So do the points window's rows.
  ASSERT_TRUE(punten);
  EXPECT_EQ(punten->Leden()->Count(), shown->Leden()->Count());
  punten->CloseNotilo();
  delete punten.data();
}

}  // namespace
}  // namespace notilo
