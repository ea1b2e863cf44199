// The points window's commands that talk to the administration, against a
// stand-in with the sample school: the report-period columns of the current
// subject and the upload of a report column's points.
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "base/datetime.h"
#include "base/fixedpoint.h"
#include "core/config.h"
#include "server/commwebsite.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "tests/ui/commands_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/punten/frmpunten.h"
#include "ui/synchro/frmsynchronizetoetsen.h"
#include "ui/synchro/frmuploadpunten.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

class SchoolCommandsTest : public CommandsTest {
protected:
  static void SetUpTestSuite() {
    CommandsTest::SetUpTestSuite();
    TOvixWebClient admin;
    admin.SetURL(standIn->WebSite());
    admin.TimeoutMs = 10000;
    ASSERT_TRUE(admin.Authenticate(testing::kStandInUser, testing::kStandInPassword));
    // One report subject part is left, so the upload dialog chooses it by itself.
    for (const char* id : {"502", "503", "504"}) admin.RESTDelete("RapportVakOnderdeel", id);
  }

  // A new gradebook of this school year with the sample teacher's groups,
  // their pupils and the subjects of "3 Moderne A", saved on the server.
  void OpenSchool() {
    schooljaar = SchooljaarOf(Now());
    notiloID = standIn->AddNotilo("Rapport", schooljaar);
    OpenNotiloByID("", "", "", "", notiloID);
    ASSERT_NE(GNotilo(), nullptr);
    GNotilo()->SetName("Rapport");
    GNotilo()->SetSchooljaar(schooljaar);
    testing::SynchroniseGroupsWithoutDialog(schooljaar);
    if (HasFatalFailure()) return;
    testing::SynchronisePupilsWithoutDialog(schooljaar);
    if (HasFatalFailure()) return;
    TWebSiteComm admin;
    ASSERT_EQ(admin.Connect(*GEnvironment()), kConnectOK);
    groep = Groep("3 Moderne A");
    ASSERT_NE(groep, nullptr);
    TUpdateGroepVakken vakken;
    vakken.Groep = groep;
    vakken.AddGroepVakken(*admin.GetLeerlingGroepVakken(*groep));
    vakken.Analyse();
    vakken.Execute();
    groep->Vakken()->Save();
    for (TtiObject* vak : *groep->Vakken()) static_cast<TVak*>(vak)->Bronnen()->Save();
    wis = groep->Vakken()->FindByCode("WIS");
    ASSERT_NE(wis, nullptr);
  }

  // The window on the group with the subject's tab current.
  void ShowWiskunde() {
    TPuntenForm& f = ShowForm();
    f.SelectGroep(groep);
    QApplication::processEvents();
    ASSERT_EQ(f.CurrentGroep(), groep);
    f.TCVakken->setCurrentIndex(groep->Vakken()->IndexOf(wis));
    QApplication::processEvents();
    ASSERT_EQ(f.CurrentVak(), wis);
  }

  // The report column P1 of Wiskunde, taking the entered T1 (maximum 20)
  // where one pupil has 13.5, current in the grid and not yet sent.
  TBerekenToets* PrepareUpload() {
    OpenSchool();
    if (HasFatalFailure()) return nullptr;
    ShowWiskunde();
    if (HasFatalFailure()) return nullptr;
    TPuntenForm& f = *form;
    WhenModal<TSynchronizeToetsenForm>([this](TSynchronizeToetsenForm& d) {
      Answer(mrOK);
      Click(d.BSynchro());
      Click(d.BClose());
    }, Prepared);
    Trigger(f.AImportToetsen);
    auto* p1 = dynamic_cast<TBerekenToets*>(Toets("P1"));
    if (p1 == nullptr) {
      ADD_FAILURE() << "P1 was not made";
      return nullptr;
    }
    EXPECT_TRUE(p1->HasRapportPeriode());
    // P1 takes the entered T1 (maximum 20); one pupil has 13.5.
    auto owned = std::make_unique<TIngaveToets>();
    owned->InitNew();
    TIngaveToets* t1 = owned.get();
    groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    t1->SetGroep(groep);
    t1->SetVak(wis);
    t1->SetCode("T1");
    t1->SetOmschrijving("Toets 1");
    t1->SetTypeBeoordeling(p1->TypeBeoordeling());
    t1->SetValueType(vtNumerical);
    t1->SetMaximum(TFixed::FromInt(20));
    t1->SetDatum(p1->Datum() - 1);
    t1->Save();
    TLid* eerste = static_cast<TLid*>(groep->Leden()->Items(0));
    TBasePunt* punt = GNotilo()->Punten()->AddPunt(t1, true);
    punt->SetLeerling(eerste->Leerling());
    groep->Punten()->Add(static_cast<TtiObject*>(punt));
    punt->GetValue()->SetAsFloat(TFixed::FromRaw(135000));
    punt->Save();
    p1->SetFormule("T1");
    p1->SetMaximum(TFixed::FromInt(20));
    p1->Save();
    f.SelectVak(wis, false);
    TConfiguratie& configuratie = *GNotilo()->Configuratie();
    configuratie.SetKleurDoorgestuurd(0x00C0C0C0);
    configuratie.SetKleurRapportPunt(0x0000FF00);
    SelectToets(p1);
    EXPECT_FALSE(p1->Doorgestuurd());
    EXPECT_EQ(HeaderColor(p1), 0x0000FF00);
    return p1;
  }

  // The report-period dialog has proposed its columns.
  static bool Prepared(TSynchronizeToetsenForm& d) { return d.Mediator() != nullptr; }

  int schooljaar = 0;
  TGroep* groep = nullptr;
  TVak* wis = nullptr;
};

TEST_F(SchoolCommandsTest, TheReportColumnsOfTheSubjectJoinTheWindowWhenTheyWereMade) {
  OpenSchool();
  ShowWiskunde();
  TPuntenForm& f = *form;
  ASSERT_TRUE(ListCodes().empty());

  // Closed without making them: nothing changes.
  WhenModal<TSynchronizeToetsenForm>([](TSynchronizeToetsenForm& d) { Click(d.BClose()); }, Prepared);
  Trigger(f.AImportToetsen);
  EXPECT_TRUE(ListCodes().empty());
  EXPECT_EQ(groep->Toetsen()->Count(), 0);

  ClearRequests();
  WhenModal<TSynchronizeToetsenForm>([this](TSynchronizeToetsenForm& d) {
    ASSERT_EQ(d.Groep(), groep);
    ASSERT_EQ(d.Vak(), wis);
    Answer(mrOK);
    Click(d.BSynchro());
    Click(d.BClose());
  }, Prepared);
  Trigger(f.AImportToetsen);
  EXPECT_EQ(ListCodes(), (Strings{"P1", "P2", "P3"}));
  EXPECT_EQ(GridCodes().size(), 3u);
  EXPECT_EQ(f.CurrentVak(), wis);
  EXPECT_EQ(f.TCVakken->currentIndex(), groep->Vakken()->IndexOf(wis));
  EXPECT_EQ(Records("notilotoets", "NotiloID", notiloID).size(), 3u);
}

TEST_F(SchoolCommandsTest, AnUploadedReportColumnIsShownAsSent) {
  TBerekenToets* p1 = PrepareUpload();
  ASSERT_NE(p1, nullptr);
  TPuntenForm& f = *form;
  WhenModal<TUploadPuntenForm>([this](TUploadPuntenForm& d) {
    ASSERT_EQ(d.Toets(), Toets("P1"));
    Answer(mrOK);
    Answer(mrOK);
    Click(d.BUpload());
  }, [](TUploadPuntenForm& d) { return d.Rows() != nullptr && d.Rows()->Count() > 0; });
  Trigger(f.AUploadPunten);
  EXPECT_EQ(MessageTexts().back(), "De punten zijn correct doorgestuurd.");
  EXPECT_TRUE(p1->Doorgestuurd());
  EXPECT_EQ(HeaderColor(p1), 0x00C0C0C0);
}

// The points window closed while the upload runs (its dialog open) closes
// once the upload has returned: the points are sent and the column is stored
// as sent first.
TEST_F(SchoolCommandsTest, ThePointsWindowClosedDuringTheUploadClosesAfterIt) {
  TBerekenToets* p1 = PrepareUpload();
  ASSERT_NE(p1, nullptr);
  WhenModal<TUploadPuntenForm>([this](TUploadPuntenForm& d) {
    Answer(mrOK);
    Answer(mrOK);
    form->close();
    Click(d.BUpload());
    EXPECT_FALSE(form.isNull()) << "the window waits for the command that runs";
  }, [](TUploadPuntenForm& d) { return d.Rows() != nullptr && d.Rows()->Count() > 0; });
  Trigger(form->AUploadPunten);
  EXPECT_FALSE(form.isNull()) << "the window waits for the command that runs";
  EXPECT_EQ(MessageTexts().back(), "De punten zijn correct doorgestuurd.");
  EXPECT_TRUE(p1->Doorgestuurd());
  EXPECT_EQ(p1->ObjectState(), posClean);
  for (int i = 0; i < 200 && form; ++i) QTest::qWait(5);
  EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace notilo
