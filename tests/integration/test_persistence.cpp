// Saving whole gradebooks through the REST visitors against a real stand-in:
// the order of the requests and saves that fail half-way.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/config.h"
#include "core/mdlnotilo_toets.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;
using testing::TTempDir;

class PersistenceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    standIn = std::make_unique<TStandIn>();
    RegisterRESTVisitors();
  }
  static void TearDownTestSuite() { standIn.reset(); }

  // The visitors log on through a website connection of their own with the
  // configured settings; `client` looks at the server's records directly.
  void SetUp() override {
    GRemoteMode = true;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    auto env = std::make_unique<TEnvironment>(false);
    env->SetSyncWebSite(standIn->WebSite());
    env->SetSyncUser("docent");
    env->SetSyncPassword("geheim");
    env->SetSyncLoginType(ltUser);
    SetGEnvironment(std::move(env));
    standIn->SetFaults("");
    client.SetURL(standIn->WebSite());
    client.TimeoutMs = 10000;
    ASSERT_TRUE(client.Authenticate("docent", "geheim"));
    ASSERT_EQ(comm.Connect(*GEnvironment()), kConnectOK);
    SetRESTConnection(&connection);
  }
  void TearDown() override {
    SetRESTConnection(nullptr);
    SetGNotilo(nullptr);
    SetGEnvironment(nullptr);
  }

  // A pupil as the administration keeps it: the program never writes pupils.
  int AddPupil(const std::string& naam) {
    return static_cast<int>(RowRequiredInt64(
        client.RESTPost("notilopersoon", TJSONData{{"Naam", naam}, {"Voornaam", "Test"}, {"Geslacht", "M"}}), "ID"));
  }

  // A new gradebook on the server, current here, with one group, membership,
  // subject, entered test, point and source waiting to be created.
  void NewSmallGradebook() {
    auto notilo = std::make_unique<TNotilo>();
    notilo->SetName("Persistentie");
    const int id = PostNotilo(connection, *notilo);
    notilo->OID().SetAsInt64(id);
    notilo->Configuratie()->OID().SetAsInt64(id);
    notilo->Configuratie()->SetObjectState(posClean);
    SetGNotilo(std::move(notilo));
    TNotilo& n = *GNotilo();
    leerling = n.Leerlingen()->AddLeerling(false);
    leerling->OID().SetAsInt64(AddPupil("Peeters"));
    leerling->SetObjectState(posClean);
    groep = n.Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    leerling->AddToGroep(groep, EncodeDate(2024, 9, 1));
    vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("WIS");
    vak->SetNaam("Wiskunde");
    auto t = std::make_unique<TIngaveToets>();
    t->InitNew();
    t->SetGroep(groep);
    t->SetVak(vak);
    t->SetCode("T1");
    t->SetValueType(vtNumerical);
    toets = t.get();
    groep->Toetsen()->Add(std::move(t));
    punt = n.Punten()->AddPunt(toets, true);
    punt->SetLeerling(leerling);
    punt->GetValue()->SetAsFloat(TFixed::FromRaw(75000));
    TBron* bron = groep->Bronnen()->AddBron(true);
    bron->SetCode("3A");
    bron->SetBronID(501);
    bron->SetBronType(btLesverdeling);
    bron->SetBronSubType(bstKlas);
  }

  // The server's records of a resource that have the member with the value.
  std::vector<TJSONData> Records(const std::string& resource, const char* member, const std::string& value) {
    std::vector<TJSONData> found;
    for (const TJSONData& row : client.RESTGetList(resource, "", "Limit=0")) {
      const auto it = row.find(member);
      if (it != row.end() && (it->is_string() ? it->get<std::string>() : it->dump()) == value) found.push_back(row);
    }
    return found;
  }

  // "METHOD resource[/id]" of every REST request since the last clearing.
  std::vector<std::string> RESTRequests() {
    std::vector<std::string> calls;
    for (const auto& r : standIn->Requests()) {
      const std::string path = r["path"];
      const size_t rest = path.find("/REST/");
      if (rest == std::string::npos) continue;
      std::string target = path.substr(rest + 6);
      if (!target.empty() && target.back() == '/') target.pop_back();
      calls.push_back(r["method"].get<std::string>() + " " + target);
    }
    return calls;
  }

  static std::unique_ptr<TStandIn> standIn;
  TTempDir config;
  TOvixWebClient client;
  TWebSiteComm comm;
  TWebSiteRESTConnection connection{comm};
  TLeerling* leerling = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TIngaveToets* toets = nullptr;
  TBasePunt* punt = nullptr;
};

std::unique_ptr<TStandIn> PersistenceTest::standIn;

TEST_F(PersistenceTest, ASaveSendsDeletesThenUpdatesThenCreatesAndSourcesLast) {
  NewSmallGradebook();
  standIn->ClearRequests();
  SaveNotiloData();
  EXPECT_EQ(RESTRequests(), (std::vector<std::string>{"POST notilogroep", "POST NotiloLid", "POST notilovak",
                                                      "POST notilotoets", "POST NotiloPunt", "POST notilobron"}));

  // A second pupil's point is new, the first one's is deleted, the column and group changed.
  TLeerling* tweede = GNotilo()->Leerlingen()->AddLeerling(false);
  tweede->OID().SetAsInt64(AddPupil("Janssens"));
  tweede->SetObjectState(posClean);
  TBasePunt* nieuw = GNotilo()->Punten()->AddPunt(toets, true);
  nieuw->SetLeerling(tweede);
  nieuw->GetValue()->SetAsFloat(TFixed::FromInt(6));
  punt->SetObjectState(posDelete);
  toets->SetOmschrijving("Hoofdrekenen");
  groep->SetOmschrijving("3A wiskunde");
  const std::string deletedID = punt->OID().AsString();
  standIn->ClearRequests();
  SaveNotiloData();
  EXPECT_EQ(RESTRequests(), (std::vector<std::string>{"PUT notilogroep/" + groep->OID().AsString(),
                                                      "PUT notilotoets/" + toets->OID().AsString(),
                                                      "DELETE NotiloPunt/" + deletedID, "POST NotiloPunt"}));
  EXPECT_EQ(punt->ObjectState(), posDeleted);
  EXPECT_EQ(Records("NotiloPunt", "NotiloID", GNotilo()->OID().AsString()).size(), 1u);
}

TEST_F(PersistenceTest, ASaveThatFailsAtAnyRequestLosesNothingAndDuplicatesNothing) {
  const std::vector<std::string> resources = {"notilogroep", "NotiloLid", "notilovak", "notilotoets", "NotiloPunt", "notilobron"};
  for (int failing = 1; failing <= static_cast<int>(resources.size()); ++failing) {
    SCOPED_TRACE("failing request " + std::to_string(failing));
    NewSmallGradebook();
    const std::string notiloID = GNotilo()->OID().AsString();
    standIn->ClearRequests();
    standIn->SetFaults("500@" + std::to_string(failing));
    EXPECT_THROW(SaveNotiloData(), Exception);
    standIn->SetFaults("");
    standIn->ClearRequests();
    SaveNotiloData();
    // The second save sends only what the first did not get across.
    const auto calls = RESTRequests();
    ASSERT_EQ(calls.size(), resources.size() - failing + 1);
    EXPECT_EQ(calls.front(), "POST " + resources[failing - 1]);

    // Exactly one record of each, pointing at each other.
    const auto groepen = Records("notilogroep", "NotiloID", notiloID);
    ASSERT_EQ(groepen.size(), 1u);
    const std::string groepID = groepen[0]["ID"].dump();
    EXPECT_EQ(groepID, groep->OID().AsString());
    EXPECT_EQ(Records("NotiloLid", "NotiloID", notiloID).size(), 1u);
    EXPECT_EQ(Records("notilovak", "GroepID", groepID).size(), 1u);
    const auto toetsen = Records("notilotoets", "NotiloID", notiloID);
    ASSERT_EQ(toetsen.size(), 1u);
    EXPECT_EQ(toetsen[0]["VakID"].dump(), vak->OID().AsString());
    const auto punten = Records("NotiloPunt", "NotiloID", notiloID);
    ASSERT_EQ(punten.size(), 1u);
    EXPECT_EQ(punten[0]["Numeriek"], 7.5);
    EXPECT_EQ(punten[0]["ToetsID"].dump(), toets->OID().AsString());
    EXPECT_EQ(punten[0]["PersoonID"].dump(), leerling->OID().AsString());
    EXPECT_EQ(Records("notilobron", "NotiloID", notiloID).size(), 1u);
    for (TtiObject* obj : {static_cast<TtiObject*>(groep), static_cast<TtiObject*>(vak), static_cast<TtiObject*>(toets),
                           static_cast<TtiObject*>(punt)})
      EXPECT_EQ(obj->ObjectState(), posClean) << obj->ClassName();
  }
}

}  // namespace
}  // namespace notilo
