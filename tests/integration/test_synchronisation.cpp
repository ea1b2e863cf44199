// Synchronising a new gradebook with the sample school's administration and
// uploading report points, against a real stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <set>

#include "core/config.h"
#include "core/status.h"
#include "core/mdlnotilo_toets.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/mdlschooldata.h"
#include "server/mdlserverdata.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;
using testing::TTempDir;

constexpr int kSchooljaar = 2026;

class SynchronisationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterRESTVisitors(); }

  void SetUp() override {
    standIn = std::make_unique<TStandIn>();
    GRemoteMode = true;
    SetGEnvironment(StandInEnvironment(*standIn, config.Path()));
    client.SetURL(standIn->WebSite());
    client.TimeoutMs = 10000;
    ASSERT_TRUE(client.Authenticate("docent", "geheim"));
    ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
    SetRESTConnection(&connection);
    auto notilo = std::make_unique<TNotilo>();
    notilo->SetName("Synchronisatie");
    notiloID = PostNotilo(connection, *notilo);
    OpenNotiloByID("", "", "", "", notiloID);
    GNotilo()->SetSchooljaar(kSchooljaar);
  }
  void TearDown() override {
    SetRESTConnection(nullptr);
    SetGNotilo(nullptr);
    SetGEnvironment(nullptr);
  }

  // What the synchronisation dialog does: new groups first, then their pupils.
  struct TRun {
    int groepActies = 0;
    int leerlingGroepActies = 0;
    std::vector<std::string> descriptions;
  };
  TRun Synchronise() {
    TRun run;
    auto bronnen = comm.GetBronnen(kSchooljaar);
    auto lesGroepen = comm.GetGroepen(kSchooljaar);
    std::vector<TBronData*> records;
    for (int i = 0; i < bronnen->Length(); ++i) records.push_back(bronnen->GetItems(i));
    {
      TCreateGroepen groepen;
      groepen.Bronnen = records;
      for (int i = 0; i < lesGroepen->Length(); ++i) groepen.LesGroepen.push_back(lesGroepen->GetItems(i));
      groepen.Analyse();
      run.groepActies = groepen.Actions()->Count();
      const int executed = groepen.Execute();
      EXPECT_EQ(executed, groepen.ExecuteCount());
      EXPECT_EQ(groepen.ErrorCount(), 0);
    }
    SaveNotiloData();

    std::vector<std::unique_ptr<TBronLeerlingList>> pupils;
    TUpdateLeerlingen leerlingen;
    leerlingen.Bronnen = records;
    for (TBronData* record : records) {
      pupils.push_back(comm.GetBronLeerlingen(record->ID, record->BronDataType));
      leerlingen.BronWithLeerlingen()->Add(std::make_unique<TBronWithLeerlingen>(record, pupils.back().get()));
    }
    leerlingen.Analyse();
    run.leerlingGroepActies = leerlingen.Actions()->Count();
    for (int i = 0; i < leerlingen.Actions()->Count(); ++i) {
      auto* groepAction = static_cast<TUpdateGroepAction*>(leerlingen.Actions()->Items(i));
      for (int j = 0; j < groepAction->LeerlingActies()->Count(); ++j)
        run.descriptions.push_back(groepAction->LeerlingActies()->GetItems(j)->Description());
    }
    leerlingen.Execute();
    EXPECT_EQ(leerlingen.ErrorCount(), 0);
    SaveNotiloData();
    return run;
  }

  // The server's records of a resource that have the member with the value.
  std::vector<TJSONData> Records(const std::string& resource, const char* member, int value) {
    std::vector<TJSONData> found;
    for (const TJSONData& row : client.RESTGetList(resource, "", "Limit=0")) {
      const auto it = row.find(member);
      if (it != row.end() && *it == value) found.push_back(row);
    }
    return found;
  }
  TGroep* GroepNamed(const std::string& name) {
    for (int i = 0; i < GNotilo()->Groepen()->Count(); ++i)
      if (GNotilo()->Groepen()->GetItems(i)->Omschrijving() == name) return GNotilo()->Groepen()->GetItems(i);
    return nullptr;
  }
  // The group's members by administration ID.
  std::map<int, TLid*> Leden(TGroep* groep) {
    std::map<int, TLid*> leden;
    for (int i = 0; i < groep->Leden()->Count(); ++i)
      leden[groep->Leden()->GetItems(i)->Leerling()->LL_ID()] = groep->Leden()->GetItems(i);
    return leden;
  }

  std::unique_ptr<TStandIn> standIn;
  TTempDir config;
  TOvixWebClient client;
  TWebSiteComm comm;
  TWebSiteRESTConnection connection{comm};
  int notiloID = 0;
};

TEST_F(SynchronisationTest, ANewGradebookGetsTheSchoolsGroupsAndPupilsOnce) {
  const TRun first = Synchronise();
  EXPECT_EQ(first.groepActies, 4);

  ASSERT_EQ(GNotilo()->Groepen()->Count(), 4);
  struct Expected {
    const char* groep;
    int bronID;
    TBronSubType subType;
    std::set<int> leerlingen;
  };
  const Expected expected[] = {
      {"3 Moderne A", 301, bstKlas, {5001, 5003, 5005, 5007, 5009, 5011}},
      {"3 Moderne B", 302, bstKlas, {5002, 5004, 5006, 5008, 5010, 5012}},
      {"3A/LAT/Latijn", 351, bstKlasgroep, {5001, 5003, 5005}},
      {"3B/INF/Informatica", 371, bstLesEenheid, {5002, 5004, 5006}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.groep);
    TGroep* groep = GroepNamed(e.groep);
    ASSERT_NE(groep, nullptr);
    EXPECT_EQ(groep->ObjectState(), posClean);
    ASSERT_EQ(groep->Bronnen()->Count(), 1);
    EXPECT_EQ(groep->Bronnen()->GetItems(0)->BronID(), e.bronID);
    EXPECT_EQ(groep->Bronnen()->GetItems(0)->BronSubType(), e.subType);
    EXPECT_EQ(groep->Bronnen()->GetItems(0)->BronType(), btLesverdeling);
    std::set<int> ids;
    for (const auto& [llId, lid] : Leden(groep)) {
      ids.insert(llId);
      EXPECT_EQ(lid->Van(), 0);
      EXPECT_EQ(lid->Tot(), 0);
      EXPECT_EQ(lid->LB_ID(), llId + 3000);
      EXPECT_EQ(lid->Klas(), e.bronID == 301 || e.bronID == 351 ? "3A" : "3B");
    }
    EXPECT_EQ(ids, e.leerlingen);
  }
  // Pupils in two groups are one pupil of the gradebook.
  EXPECT_EQ(GNotilo()->Leerlingen()->Count(), 12);
  // What the server stored.
  EXPECT_EQ(Records("notilogroep", "NotiloID", notiloID).size(), 4u);
  EXPECT_EQ(Records("notilobron", "NotiloID", notiloID).size(), 4u);
  EXPECT_EQ(Records("NotiloLid", "NotiloID", notiloID).size(), 18u);
  EXPECT_EQ(Records("NotiloLid", "LoopbaanID", 8001).size(), 2u);

  const TRun second = Synchronise();
  EXPECT_EQ(second.groepActies, 0);
  EXPECT_EQ(second.leerlingGroepActies, 0) << ::testing::PrintToString(second.descriptions);
}

TEST_F(SynchronisationTest, APupilWhoLeftGetsTheEndDate) {
  Synchronise();
  TJSONData lotte = client.RESTGetList("Leerling", "", "Limit=0")[0];
  ASSERT_EQ(lotte["ID"], 5001);
  client.RESTPutID("Leerling", TJSONData{{"LoopbaanTot", "2027-01-15"}}, 5001);

  const TRun run = Synchronise();
  EXPECT_EQ(run.groepActies, 0);
  EXPECT_EQ(run.leerlingGroepActies, 2) << "3 Moderne A and the Latin class group";
  EXPECT_EQ(run.descriptions,
            (std::vector<std::string>{"Leerling Lotte Aerts aanpassing uit groep op 15-01-2027",
                                      "Leerling Lotte Aerts aanpassing uit groep op 15-01-2027"}));

  for (const char* name : {"3 Moderne A", "3A/LAT/Latijn"}) {
    ASSERT_NE(GroepNamed(name), nullptr) << name;
    auto leden = Leden(GroepNamed(name));
    ASSERT_TRUE(leden.count(5001)) << name;
    EXPECT_EQ(leden[5001]->Tot(), EncodeDate(2027, 1, 15)) << name;
    EXPECT_EQ(leden[5003]->Tot(), 0) << name;
  }
  const auto stored = Records("NotiloLid", "LoopbaanID", 8001);
  ASSERT_EQ(stored.size(), 2u);
  for (const TJSONData& row : stored) EXPECT_EQ(row["DatumUit"], "2027-01-15 00:00:00");
}

TEST_F(SynchronisationTest, SubjectsAndReportPeriodColumnsAreCreated) {
  Synchronise();
  TGroep* groep = GroepNamed("3 Moderne A");
  ASSERT_NE(groep, nullptr);

  TUpdateGroepVakken vakken;
  vakken.Groep = groep;
  vakken.AddGroepVakken(*comm.GetLeerlingGroepVakken(*groep));
  ASSERT_EQ(vakken.GetVakSourceCount(), 4);
  vakken.Analyse();
  EXPECT_EQ(vakken.Execute(), 4);
  groep->Vakken()->Save();
  for (int i = 0; i < groep->Vakken()->Count(); ++i) groep->Vakken()->GetItems(i)->Bronnen()->Save();
  TVak* wis = groep->Vakken()->FindByCode("WIS");
  ASSERT_NE(wis, nullptr);

  std::vector<std::unique_ptr<TRapportPeriodeDataList>> periodes;
  TUpdateToetsPeriodes kolommen;
  kolommen.Groep = groep;
  kolommen.Vak = wis;
  for (int i = 0; i < groep->Bronnen()->Count(); ++i) {
    TBron* bron = groep->Bronnen()->GetItems(i);
    periodes.push_back(comm.GetRapportPeriodes(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType())));
    kolommen.PeriodeData()->Add(std::make_unique<TBronWithPeriode>(bron, periodes.back().get()));
  }
  kolommen.Analyse();
  EXPECT_TRUE(kolommen.DubbeleCodes().empty());
  kolommen.Execute();
  EXPECT_EQ(kolommen.ErrorCount(), 0);

  std::map<std::string, TBaseToets*> columns;
  for (int i = 0; i < groep->Toetsen()->Count(); ++i) columns[groep->Toetsen()->GetItems(i)->Code()] = groep->Toetsen()->GetItems(i);
  ASSERT_EQ(columns.size(), 3u);
  auto* p3 = dynamic_cast<TBerekenToets*>(columns["P3"]);
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->ObjectState(), posClean);
  EXPECT_EQ(p3->Maximum(), TFixed::FromInt(50));
  EXPECT_EQ(p3->Datum(), EncodeDate(2027, 3, 27));
  EXPECT_EQ(p3->Vak(), wis);
  ASSERT_TRUE(p3->HasRapportPeriode());
  EXPECT_EQ(p3->RapportPeriode()->Code(), "P3");
  ASSERT_EQ(p3->PeriodeBronnen()->Count(), 1);
  EXPECT_EQ(p3->PeriodeBronnen()->GetItems(0)->BronID(), 403);
  EXPECT_EQ(p3->PeriodeBronnen()->GetItems(0)->ObjectState(), posClean);
  EXPECT_EQ(columns["P1"]->Maximum(), TFixed::FromInt(100));

  const auto stored = Records("notilotoets", "NotiloID", notiloID);
  ASSERT_EQ(stored.size(), 3u);
  std::set<std::string> codes;
  for (const TJSONData& row : stored) codes.insert(row["Code"].get<std::string>());
  EXPECT_EQ(codes, (std::set<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(Records("notilobron", "ExterneID", 403).size(), 1u);
}

TEST_F(SynchronisationTest, AnUploadArrivesRecordByRecord) {
  TPuntDataList punten;
  auto add = [&punten](int leerling, double punt, const std::string& commentaar) {
    TPuntData* record = punten.AddItem();
    record->PeriodeID = 401;
    record->VakonderdeelID = 501;
    record->LeerlingID = leerling;
    record->LoopbaanID = leerling + 3000;
    record->Punt = punt;
    record->Commentaar = commentaar;
  };
  add(5001, 72.5, "Goed gewerkt");
  add(5003, -static_cast<double>('Z'), "");
  add(5005, -1, "Caf\xC3\xA9 \xE2\x82\xAC \xCE\xB1");
  standIn->ClearRequests();
  TPuntDataList leeg;
  comm.SetRapportPunten(nullptr);
  comm.SetRapportPunten(&leeg);
  EXPECT_TRUE(standIn->Requests().empty()) << "an empty upload sends nothing";
  comm.SetRapportPunten(&punten);

  const nlohmann::json uploads = standIn->Uploads();
  ASSERT_EQ(uploads.size(), 3u);
  for (size_t i = 0; i < uploads.size(); ++i) {
    SCOPED_TRACE(i);
    const TPuntData& sent = *punten.GetItems(static_cast<int>(i));
    const nlohmann::json& stored = uploads[i];
    EXPECT_EQ(stored["PeriodeID"], sent.PeriodeID);
    EXPECT_EQ(stored["VakonderdeelID"], sent.VakonderdeelID);
    EXPECT_EQ(stored["LeerlingID"], sent.LeerlingID);
    EXPECT_EQ(stored["LoopbaanID"], sent.LoopbaanID);
    EXPECT_EQ(stored["Punt"].get<double>(), sent.Punt);
  }
  EXPECT_EQ(uploads[0]["CommentaarBytes"], "476f65642067657765726b74");
  EXPECT_EQ(uploads[1]["Punt"].get<double>(), -90.0);
  EXPECT_EQ(uploads[2]["Encoding"], "windows-1252");
  EXPECT_EQ(uploads[2]["CommentaarBytes"], "436166e92080203f");
}

TEST_F(SynchronisationTest, TheServersGradebookListAndTheSourceQueries) {
  TServerNotiloList list;
  std::vector<std::string> deleted;
  DeleteNotilo(connection, PostNotilo(connection, TNotilo()));
  comm.GetServerNotilos(list, deleted);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItems(0)->Description(), "Synchronisatie");
  EXPECT_EQ(list.GetItems(0)->FileName(), "remote" + std::to_string(notiloID));
  EXPECT_EQ(deleted.size(), 1u);

  TIDList ids;
  ids.Add(1, nullptr);
  comm.GetRapportPeriodeIDs(302, ids);
  ASSERT_EQ(ids.Count(), 3);
  EXPECT_EQ(ids.IDs(0), 404);
  std::string klasCode;
  int klasID = 0;
  auto delen = comm.GetRapportVakOnderdelen(302, 0, klasCode, klasID);
  EXPECT_EQ(delen->Length(), 4);
  EXPECT_EQ(klasCode, "3B");
  EXPECT_EQ(klasID, 302);
  EXPECT_EQ(comm.GetBronLeerlingen(351, 1)->Length(), 3);
  EXPECT_EQ(comm.GetBronLeerlingen(351, 5)->Length(), 12) << "an unknown kind asks for every pupil";

  standIn->ClearRequests();
  TSchoolDataList scholen;
  comm.GetSchoolData(&scholen);
  ASSERT_EQ(scholen.Count(), 1);
  EXPECT_EQ(scholen.GetItems(0)->PSID, 101);
  const nlohmann::json requests = standIn->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["query"], "Username=docent&Limit=0");
}

TEST_F(SynchronisationTest, AClassTitularFindsHisClassThroughItsOwnRoute) {
  GEnvironment()->SetSyncUser("Bram Heylen [mentor]");
  GEnvironment()->SetSyncPassword("krijtbord");
  TWebSiteComm mentor;
  ASSERT_EQ(mentor.Connect(*GEnvironment()), kConnectOK);
  auto bronnen = mentor.GetBronnen(kSchooljaar);
  ASSERT_EQ(bronnen->Length(), 1);
  EXPECT_EQ(bronnen->GetItems(0)->ID, 301);
  EXPECT_EQ(bronnen->GetItems(0)->Code, "3A");
  EXPECT_EQ(bronnen->GetItems(0)->BronDataType, bdtKlas);
  EXPECT_EQ(bronnen->GetItems(0)->LesgroepType, ltKlasTitularis);
  auto groepen = mentor.GetGroepen(kSchooljaar);
  ASSERT_EQ(groepen->Length(), 1);
  ASSERT_EQ(groepen->GetItems(0)->Bronnen()->Length(), 1);
  EXPECT_EQ(groepen->GetItems(0)->Bronnen()->GetItems(0)->ID, 301);

  // A failing request puts the status back as it was.
  InitStatus();
  std::vector<std::string> shown;
  StatusHandler = [&shown](const std::string& message) { shown.push_back(message); };
  ShowStatus("Klaar");
  standIn->SetFaults("500@2");
  EXPECT_THROW(mentor.GetBronnen(kSchooljaar), Exception);
  standIn->SetFaults("");
  EXPECT_EQ(CurrentStatus(), "Klaar");
  DoneStatus();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1], "Leerling groepen ophalen voor schooljaar 2026");
  EXPECT_EQ(shown.back(), "Klaar");
}

}  // namespace
}  // namespace notilo
