// Opening, loading and saving a whole gradebook; the gradebook list and the
// gradebook's own record on the server.
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/mdlnotilo_toets.h"
#include "core/notilodatabank.h"
#include "server/availablenotilo.h"
#include "server/notiloload.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

using testing::RestTest;

// Runs the call and returns the message of an Exception it throws, or "no failure" when it
// returns; an exception of any other type passes out of Failure.
std::string Failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(RestTest, OpeningLoadsTheCoreDataInOrderAndAddsAMissingSecondTrimesterColour) {
  // The gradebook row's LeerlingSort and Rowheight feed its configuration, checked below as row
  // height 24; parameter rows are keyed here with the same query text the open is expected to
  // send.
  connection.rows["notilo"] = TJSONData::parse(R"([{"ID": 12, "LeerlingSort": 1, "Rowheight": 24}])");
  connection.rows["NotiloParameter?ParameterType=KLEUR&Notilo=12"] =
      TJSONData::parse(R"([{"ID": 90, "Code": "TRIM1", "Omschrijving": "T1", "Extra": 255}])");
  connection.rows["NotiloParameter?ParameterType=AFWCO&Notilo=12"] =
      TJSONData::parse(R"([{"ID": 91, "Code": "A", "Omschrijving": "Afwezig", "Extra": 1}])");
  connection.rows["notilogroep"] = TJSONData::parse(R"([{"ID": 5, "Omschrijving": "3A"}])");
  OpenNotiloByID("notilo", "", "user", "pw", 12);
  // The open sends one GET per kind in this fixed order, with the gradebook row first and its
  // groups last; no rows are set here for TPBEO or notilopersoon, yet both are still requested.
  EXPECT_EQ(connection.calls, (std::vector<std::string>{
                                  "GET notilo?ID=12",
                                  "GET NotiloParameter?ParameterType=KLEUR&Notilo=12",
                                  "GET NotiloParameter?ParameterType=AFWCO&Notilo=12",
                                  "GET NotiloParameter?ParameterType=TPBEO&Notilo=12",
                                  "GET notilopersoon?Notilo=12",
                                  "GET notilogroep?Notilo=12",
                              }));
  TNotilo* notilo = GNotilo();
  ASSERT_NE(notilo, nullptr);
  EXPECT_EQ(notilo->OID().AsString(), "12");
  EXPECT_EQ(notilo->Configuratie()->RowHeight(), 24);
  // The Extra of the TRIM1 colour row, 255, becomes the first trimester colour.
  EXPECT_EQ(notilo->Configuratie()->KleurTrimester1(), 255);
  EXPECT_EQ(notilo->Configuratie()->KleurTrimester2(), 0x808000);
  // The missing TRIM2 colour is made up with the value above and state posCreate, while the rows
  // read from the service stay as loaded.
  EXPECT_EQ(notilo->Configuratie()->FindKleur("TRIM2")->ObjectState(), posCreate);
  EXPECT_EQ(notilo->Configuratie()->AfwezigCodes()->Count(), 1);
  EXPECT_EQ(notilo->Groepen()->FindByID(5)->Omschrijving(), "3A");
  // The pupil list counts as clean after the load even though no person rows were served.
  EXPECT_EQ(notilo->Leerlingen()->ObjectState(), posClean);
  // Its record is the service's: a change to it is sent as an update of gradebook 12, never posted anew.
  EXPECT_EQ(notilo->ObjectState(), posClean);
  // Raising UseCount gives the record a change to send.
  notilo->SetUseCount(notilo->UseCount() + 1);
  connection.calls.clear();
  // Running SaveNotilo on the gradebook sends its own record only: the TRIM2 colour still in
  // posCreate is not part of this run, so exactly one call is recorded.
  Run("SaveNotilo", notilo);
  ASSERT_EQ(connection.calls.size(), 1u);
  // rfind with start 0 matches only at the front, so this checks the verb and path and leaves the
  // body after the space unchecked.
  EXPECT_EQ(connection.calls[0].rfind("PUT notilo/12 ", 0), 0u) << connection.calls[0];
  EXPECT_EQ(notilo->OID().AsString(), "12");
  connection.calls.clear();

  // A colour the service has keeps its value; a failed load still frees the first gradebook.
  connection.rows["NotiloParameter?ParameterType=KLEUR&Notilo=13"] =
      TJSONData::parse(R"([{"ID": 92, "Code": "TRIM2", "Extra": 4}])");
  // Calls were just cleared, so failAt becomes 6; the fake counts calls from 1, which makes the
  // sixth call of the open, GET notilogroep?Notilo=13, the one that fails.
  connection.failAt = static_cast<int>(connection.calls.size()) + 6;
  EXPECT_EQ(Failure([] { OpenNotiloByID("notilo", "", "", "", 13); }), "Server down");
  ASSERT_NE(GNotilo(), nullptr);
  EXPECT_EQ(GNotilo()->OID().AsString(), "13");
  // Gradebook 13 is current although its groups failed, and its TRIM2 keeps the served Extra 4
  // instead of the default.
  EXPECT_EQ(GNotilo()->Configuratie()->KleurTrimester2(), 4);
}

// A gradebook 7 with one object of each kind waiting to be created.
class SaveNotiloTest : public RestTest {
protected:
  // The configuration and pupil 31 get IDs and state posClean, so no call is made for them; the
  // type, group, subject, test, point and source are left as added and each gives one post.
  void SetUp() override {
    RestTest::SetUp();
    notilo = &NewNotilo(7);
    notilo->SetName("Wiskunde");
    TConfiguratie* config = notilo->Configuratie();
    config->OID().SetAsInt64(7);
    config->SetObjectState(posClean);
    config->SetRowHeight(30);
    type = config->TypeBeoordelingen()->AddTypeBeoordeling(true);
    type->SetCode("TOETS");
    groep = notilo->Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
    leerling->OID().SetAsInt64(31);
    leerling->SetObjectState(posClean);
    // Putting pupil 31 in the group makes the membership that the save posts as NotiloLid,
    // carrying the group's new ID.
    leerling->AddToGroep(groep, 0);
    vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("WIS");
    // The test is built by hand and handed to the group's list; its links to subject and type are
    // what later fill VakID and TypeBeoordelingID.
    auto toets = std::make_unique<TIngaveToets>();
    toets->InitNew();
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetTypeBeoordeling(type);
    toets->SetValueType(vtNumerical);
    TIngaveToets* t = toets.get();
    groep->Toetsen()->Add(std::move(toets));
    // The point ties the test to pupil 31 and is posted as NotiloPunt with the test's new ID.
    TBasePunt* punt = notilo->Punten()->AddPunt(t, true);
    punt->SetLeerling(leerling);
    punt->GetValue()->SetAsFloat(TFixed::FromInt(7));
    TBron* bron = groep->Bronnen()->AddBron(true);
    bron->SetCode("3A");
  }

  // Keeps each recorded call up to its second space, so "POST notilovak {...}" gives "POST
  // notilovak"; a call with no body, such as "GET notilovak?Notilo=7", has no second space, find
  // returns npos and the whole text is kept.
  std::vector<std::string> Verbs() const {
    std::vector<std::string> verbs;
    for (const std::string& call : connection.calls) verbs.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
    return verbs;
  }

  TNotilo* notilo = nullptr;
  TTypeBeoordeling* type = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
};

TEST_F(SaveNotiloTest, EveryGroupRunsInOrderAndLaterRowsCarryEarlierIDs) {
  // Without an argument the save works on the current gradebook, here the one from SetUp, and runs
  // the kinds in the order checked below, so each row is sent after the rows whose IDs it needs.
  SaveNotiloData();
  EXPECT_EQ(Verbs(), (std::vector<std::string>{"PUT notilo/7", "POST NotiloParameter", "POST notilogroep",
                                               "POST NotiloLid", "POST notilovak", "POST notilotoets", "POST NotiloPunt",
                                               "POST notilobron"}));
  // IDs handed out in order: type 1000, group 1001, membership 1002, subject 1003, test 1004.
  EXPECT_NE(connection.calls[3].find(R"("GroepID":"1001")"), std::string::npos) << connection.calls[3];
  // The membership carries the group ID as quoted text while the subject carries it as a number;
  // both forms are pinned.
  EXPECT_NE(connection.calls[4].find(R"("GroepID":1001)"), std::string::npos) << connection.calls[4];
  EXPECT_NE(connection.calls[5].find(R"("VakID":1003,)"), std::string::npos) << connection.calls[5];
  EXPECT_NE(connection.calls[5].find(R"("TypeBeoordelingID":1000,)"), std::string::npos) << connection.calls[5];
  EXPECT_NE(connection.calls[6].find(R"("ToetsID":1004)"), std::string::npos) << connection.calls[6];
  // The source refers to its group under the key Source, as text.
  EXPECT_NE(connection.calls[7].find(R"("Source":"1001")"), std::string::npos) << connection.calls[7];
  connection.calls.clear();
  // Passing the gradebook explicitly gives no calls, because the first save left every object
  // clean.
  SaveNotiloData(notilo);
  EXPECT_TRUE(connection.calls.empty());
}

TEST_F(SaveNotiloTest, AFailingGroupStopsTheRestAndPrefixesItsMessage) {
  connection.failAt = 5;  // the subject
  try {
    SaveNotiloData();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // The cause is prefixed with "Fout bij bewaren gegevens: ", and the next line checks that the
    // thrown type stays the plain Exception.
    EXPECT_STREQ(e.what(), "Fout bij bewaren gegevens: Server down");
    EXPECT_STREQ(e.ClassName(), "Exception");
  }
  // The failing fifth call is still recorded, and nothing after it is sent.
  EXPECT_EQ(connection.calls.size(), 5u);
  // Kinds saved before the failure are clean; the subject and the test that follows it stay in
  // posCreate for the next save.
  EXPECT_EQ(groep->ObjectState(), posClean);
  EXPECT_EQ(notilo->Leden()->GetItems(0)->ObjectState(), posClean);
  EXPECT_EQ(vak->ObjectState(), posCreate);
  EXPECT_EQ(groep->Toetsen()->GetItems(0)->ObjectState(), posCreate);

  // A failAt of 0 turns failing off.
  connection.failAt = 0;
  connection.calls.clear();
  // The gradebook, parameter, group and membership, already clean, are not sent again.
  SaveNotiloData();
  // The failed create may have reached the service: it is looked for first.
  EXPECT_EQ(Verbs(), (std::vector<std::string>{"GET notilovak?Notilo=7", "POST notilovak", "POST notilotoets",
                                                "POST NotiloPunt", "POST notilobron"}));
}

TEST_F(RestTest, SavingWithoutAGradebookSendsNothing) {
  SaveNotiloData();
  EXPECT_TRUE(connection.calls.empty());
}

TEST_F(RestTest, ANewGradebookGetsItsDefaultSettings) {
  // Marking the configuration clean first makes the change by SetDefaultConfiguratie show as
  // posUpdate at the end.
  NewNotilo(7).Configuratie()->SetObjectState(posClean);
  SetDefaultConfiguratie();
  EXPECT_EQ(GNotilo()->Versie(), 2);
  EXPECT_EQ(GNotilo()->Configuratie()->KleurTrimester3(), -1);
  // Eighteen parameter posts: eight of KLEUR, then five of AFWCO, then five of TPBEO; the table
  // below checks the first and last index of each run.
  ASSERT_EQ(connection.calls.size(), 18u);
  const std::pair<size_t, const char*> kinds[] = {{0, "KLEUR"}, {7, "KLEUR"}, {8, "AFWCO"}, {12, "AFWCO"}, {13, "TPBEO"}, {17, "TPBEO"}};
  for (const auto& [i, kind] : kinds)
    EXPECT_NE(connection.calls[i].find(std::string(R"("ParameterType":")") + kind), std::string::npos) << connection.calls[i];
  // Only the first absence code and the last assessment type are matched in full.
  EXPECT_NE(connection.calls[8].find(R"({"Code":"A","Omschrijving":"Afwezig","Extra":12560529)"), std::string::npos);
  EXPECT_NE(connection.calls[16].find(R"({"Code":"GRTTS","Omschrijving":"Grote toets","Extra":8388607)"), std::string::npos);
  EXPECT_EQ(GNotilo()->Configuratie()->ObjectState(), posUpdate);
}

TEST_F(RestTest, TheGradebookListReadsItsRowsOnce) {
  connection.rows["notilo"] = TJSONData::parse(R"([
    {"ID": 12, "Naam": "Wiskunde 3A", "Schooljaar": 2023},
    {"ID": 13, "Naam": "Fysica", "Schooljaar": "2024"}])");
  TAvailableNotiloList list;
  // The list is read with one GET with an empty query.
  list.Read();
  EXPECT_EQ(connection.calls, std::vector<std::string>{"GET notilo?"});
  EXPECT_TRUE(LogLines(lsAcceptVisitor).empty());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItems(0)->Caption(), "Wiskunde 3A (schooljaar: 2023)");
  EXPECT_EQ(list.GetItems(0)->GetID(), 12);
  // A school year sent as text reads as 0, and a missing owner reads as 0.
  EXPECT_EQ(list.GetItems(1)->Schooljaar(), 0);
  EXPECT_EQ(list.GetItems(1)->OwnerID(), 0);
  EXPECT_EQ(list.ObjectState(), posClean);
  // A second Read on the clean list sends no call.
  list.Read();
  EXPECT_EQ(connection.calls.size(), 1u);

  TAvailableNotiloList broken;
  connection.rows["notilo"] = TJSONData::parse(R"([{"ID": 12, "Naam": "A"}, {"ID": 14}])");
  // The second row, which has only an ID, raises EConvertError; the row read before it stays in
  // the list, but the list remains posEmpty.
  EXPECT_THROW(broken.Read(), EConvertError);
  EXPECT_EQ(broken.Count(), 1);
  EXPECT_EQ(broken.ObjectState(), posEmpty);
}

// A connection whose list read always fails with the service's 404 for an unknown notilo resource.
class NoNotiloResource : public testing::TFakeRESTConnection {
public:
  TJSONData RESTGetList(const std::string&, const std::string&, const std::string&) override {
    throw Exception("REST Call failed with code 404 (expected: 200):\r\nUnknown resource Type: \"notilo\"");
  }
};

TEST_F(RestTest, AServiceWithoutGradebooksIsExplained) {
  NoNotiloResource none;
  // The fake lives on this test's stack, so it must outlive every call made through it here.
  SetRESTConnection(&none);
  TAvailableNotiloList list;
  // That 404 text is replaced by the fixed user message below.
  EXPECT_EQ(Failure([&] { list.Read(); }),
            "De website heeft geen notilo databank gedefinieerd. Contacteer de beheerder van de website.");
}

TEST_F(RestTest, AConfiguredGradebookFindsTheServersGradebookOfItsNameAndYear) {
  connection.rows["notilo"] = TJSONData::parse(R"([
    {"ID": 12, "Naam": "Wiskunde", "Schooljaar": 2023}, {"ID": 15, "Naam": "wiskunde", "Schooljaar": 2024}])");
  TDatabank entry(nullptr);
  entry.SetName("Wiskunde");
  entry.SetSchooljaar(2024);
  // Only row 15 has year 2024, and its name differs from the entry's in case only, so the match
  // ignores case and the entry takes ID 15.
  EXPECT_TRUE(ResolveServerDatabank(entry));
  EXPECT_EQ(entry.ID(), 15);
  entry.SetSchooljaar(2025);
  entry.SetID(0);
  // No row has year 2025: the call returns false and the ID stays 0.
  EXPECT_FALSE(ResolveServerDatabank(entry));
  EXPECT_EQ(entry.ID(), 0);
}

TEST_F(RestTest, AGradebookRecordIsCreatedAndMarkedDeleted) {
  TNotilo& notilo = NewNotilo(0);
  notilo.SetName("Wiskunde");
  notilo.Configuratie()->SetLeerlingSort(lsNummer);
  // PostNotilo returns the ID the fake hands out, 1000, and sends the name, the school year of
  // now, LeerlingSort 1 for lsNummer and a row height of 20 that was never set.
  EXPECT_EQ(PostNotilo(connection, notilo), 1000);
  EXPECT_EQ(connection.calls.back(), R"(POST notilo {"Naam":"Wiskunde","Schooljaar":)" +
                                         std::to_string(SchooljaarOf(Now())) + R"(,"LeerlingSort":1,"Rowheight":20})");
  // Deleting sends a PUT that sets Deleted, not a DELETE request.
  DeleteNotilo(connection, 12);
  EXPECT_EQ(connection.calls.back(), R"(PUT notilo/12 {"Deleted":true})");
}

}  // namespace
}  // namespace notilo
