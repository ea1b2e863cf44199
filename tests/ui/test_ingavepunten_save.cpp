// OK in the points-entry dialog saves through the server's save group: a
// changed point is updated, a new one created, an emptied one deleted, an
// untouched one not sent; Annuleren sends nothing. Checked against a stand-in.
#include <QPushButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "server/commwebsite.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/ui/ingave_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"

namespace notilo {
namespace {

using testing::IngaveTest;
using testing::TUiStandIn;
using Col = TMediatorIngavePunten;

std::string ID(const TtiObject* obj) { return obj->OID().AsString(); }

class IngaveSaveTest : public IngaveTest {
protected:
  static void SetUpTestSuite() { RegisterRESTVisitors(); }

  void SetUp() override {
    IngaveTest::SetUp();
    standIn = std::make_unique<TUiStandIn>();
    GWebSiteComm.reset();
    SetRESTConnection(nullptr);
    testing::SetStandInCredentials(*GEnvironment(), *standIn);
    notilo->OID().SetAsInt64(standIn->AddNotilo("Wiskunde 3A", 2023));
    // The stored points are on the server.
    for (TtiObject* obj : *notilo->Punten()) {
      auto* punt = static_cast<TBasePunt*>(obj);
      punt->SetObjectState(posCreate);
      punt->Save();
      ASSERT_EQ(punt->ObjectState(), posClean);
    }
    standIn->ClearRequests();
  }
  void TearDown() override {
    form.reset();
    GWebSiteComm.reset();
    standIn.reset();
    IngaveTest::TearDown();
  }

  // "METHOD resource[/id]" of every REST request since the last clearing, with its body.
  std::vector<std::pair<std::string, nlohmann::json>> RESTRequests() {
    std::vector<std::pair<std::string, nlohmann::json>> calls;
    for (const auto& r : standIn->Requests()) {
      const std::string path = r["path"];
      const size_t rest = path.find("/REST/");
      if (rest == std::string::npos) continue;
      std::string target = path.substr(rest + 6);
      if (!target.empty() && target.back() == '/') target.pop_back();
      const std::string body = r.value("body", std::string());
      calls.emplace_back(r["method"].get<std::string>() + " " + target,
                         body.empty() ? nlohmann::json() : nlohmann::json::parse(body, nullptr, false));
    }
    return calls;
  }

  // The gradebook's point records on the server, by pupil.
  std::map<int64_t, nlohmann::json> ServerPunten() {
    TOvixWebClient client;
    client.SetURL(standIn->WebSite());
    client.TimeoutMs = 10000;
    EXPECT_TRUE(client.Authenticate(testing::kStandInUser, testing::kStandInPassword));
    std::map<int64_t, nlohmann::json> byPupil;
    for (const auto& row : client.RESTGetList("NotiloPunt", "", "Notilo=" + notilo->OID().AsString()))
      if (row["ToetsID"] == t1->GetID()) byPupil[row["PersoonID"].get<int64_t>()] = row;
    return byPupil;
  }

  // Wouters' point emptied, its delete applied but answered 500; then a new
  // point for Claes, whose row comes before Wouters'. A service that reuses
  // IDs gives Claes' new row the ID of Wouters' deleted one: the repeated
  // delete reads the row first and leaves Claes' point alone.
  void EmptiedPointThenANewMark(bool reuseIDs) {
    standIn->SetReuseIDs(reuseIDs);
    // Wouters' point becomes the service's last row, so its ID is the one reused.
    TBasePunt* woutersPunt = t1->Groep()->Punten()->FindPunt(wouters, t1);
    woutersPunt->SetObjectState(posDelete);
    woutersPunt->Save();
    woutersPunt->SetObjectState(posCreate);
    woutersPunt->Save();
    const std::string oldID = ID(woutersPunt);
    standIn->ClearRequests();

    form = Open(t1);
    Type(RowOf(wouters), Col::colPunt, "");
    testing::SetStandInFaults(*standIn, "applied-500@1");
    Answer(mrOK);
    form->ButOK()->click();
    testing::SetStandInFaults(*standIn, "");
    ASSERT_EQ(MessageTexts().size(), 1u);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(woutersPunt->DeleteOutcomeUnknown());

    Type(RowOf(claes), Col::colPunt, "6,5");
    standIn->ClearRequests();
    form->ButOK()->click();
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_FALSE(form->isVisible());
    TBasePunt* claesPunt = t1->Groep()->Punten()->FindPunt(claes, t1);
    ASSERT_NE(claesPunt, nullptr);
    if (reuseIDs) {
      EXPECT_EQ(ID(claesPunt), oldID) << "the service gave Wouters' old ID to Claes' point";
    }
    std::vector<std::string> methods;
    for (const auto& call : RESTRequests()) methods.push_back(call.first);
    // The deletion still finishing goes first, and finds its row gone.
    EXPECT_EQ(methods, (std::vector<std::string>{"GET NotiloPunt/" + oldID, "POST NotiloPunt"}));
    EXPECT_EQ(woutersPunt->ObjectState(), posDeleted);
    EXPECT_EQ(claesPunt->ObjectState(), posClean);
    const auto server = ServerPunten();
    EXPECT_EQ(server.count(wouters->GetID()), 0u);
    ASSERT_EQ(server.count(claes->GetID()), 1u);
    EXPECT_EQ(server.at(claes->GetID())["Numeriek"], 6.5);
    EXPECT_EQ(server.at(claes->GetID())["ID"].dump(), ID(claesPunt));
  }

  std::unique_ptr<TUiStandIn> standIn;
};

TEST_F(IngaveSaveTest, OKUpdatesCreatesAndDeletesThePointsOfTheColumnOnTheServer) {
  TBasePunt* aertsPunt = t1->Groep()->Punten()->FindPunt(aerts, t1);
  TBasePunt* duboisPunt = t1->Groep()->Punten()->FindPunt(dubois, t1);
  TBasePunt* woutersPunt = t1->Groep()->Punten()->FindPunt(wouters, t1);
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "8");
  Type(RowOf(claes), Col::colPunt, "6,5");
  Type(RowOf(dubois), Col::colAfwezig, "A");
  Type(RowOf(wouters), Col::colPunt, "");
  form->ButOK()->click();
  ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
  EXPECT_TRUE(form->Saved());

  TBasePunt* claesPunt = t1->Groep()->Punten()->FindPunt(claes, t1);
  ASSERT_NE(claesPunt, nullptr);
  const auto calls = RESTRequests();
  std::vector<std::string> methods;
  for (const auto& call : calls) methods.push_back(call.first);
  // In row order; Janssens' point did not change and is not sent.
  EXPECT_EQ(methods, (std::vector<std::string>{"PUT NotiloPunt/" + ID(aertsPunt), "POST NotiloPunt",
                                               "PUT NotiloPunt/" + ID(duboisPunt),
                                               "DELETE NotiloPunt/" + ID(woutersPunt)}));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].second["Numeriek"], 8);
  EXPECT_EQ(calls[1].second["Numeriek"], 6.5);
  EXPECT_EQ(calls[1].second["PersoonID"], claes->GetID());
  EXPECT_EQ(calls[2].second["Afwezigheidscode"], "A");
  EXPECT_EQ(calls[2].second["EmptyValue"], true);

  EXPECT_EQ(claesPunt->ObjectState(), posClean);
  EXPECT_GT(claesPunt->GetID(), 0);
  EXPECT_EQ(woutersPunt->ObjectState(), posDeleted);

  const auto server = ServerPunten();
  EXPECT_EQ(server.count(wouters->GetID()), 0u);
  ASSERT_EQ(server.count(aerts->GetID()), 1u);
  EXPECT_EQ(server.at(aerts->GetID())["Numeriek"], 8);
  ASSERT_EQ(server.count(claes->GetID()), 1u);
  EXPECT_EQ(server.at(claes->GetID())["ID"].dump(), ID(claesPunt));
  EXPECT_EQ(server.at(dubois->GetID())["Afwezigheidscode"], "A");
  EXPECT_EQ(server.at(janssens->GetID())["Numeriek"], 9);
  EXPECT_EQ(server.at(janssens->GetID())["Commentaar"], "goed");
  // A pupil who has left keeps his point.
  EXPECT_EQ(server.at(peeters->GetID())["Numeriek"], 6);
}

TEST_F(IngaveSaveTest, AnnulerenSendsNothing) {
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "8");
  Type(RowOf(claes), Col::colPunt, "6");
  Type(RowOf(wouters), Col::colPunt, "");
  Answer(mrYes);
  form->ButAnnuleren()->click();
  EXPECT_TRUE(RESTRequests().empty());
  const auto server = ServerPunten();
  EXPECT_EQ(server.at(aerts->GetID())["Numeriek"], 7.5);
  EXPECT_EQ(server.count(claes->GetID()), 0u);
  EXPECT_EQ(server.at(wouters->GetID())["Numeriek"], 4);
}


TEST_F(IngaveSaveTest, AFailedSaveKeepsTheUnsavedPointsAndOKAgainSendsJustThose) {
  TBasePunt* woutersPunt = t1->Groep()->Punten()->FindPunt(wouters, t1);
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "8");
  Type(RowOf(claes), Col::colPunt, "6,5");
  Type(RowOf(wouters), Col::colPunt, "");
  // The service fails the second request: Claes' new point.
  testing::SetStandInFaults(*standIn, "500@2");
  Answer(mrOK);
  form->ButOK()->click();
  testing::SetStandInFaults(*standIn, "");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "De punten konden niet bewaard worden.\n\nNiet bewaard:\nClaes Emma\nWouters Nina");
  EXPECT_TRUE(form->isVisible());
  auto server = ServerPunten();
  EXPECT_EQ(server.at(aerts->GetID())["Numeriek"], 8);
  EXPECT_EQ(server.count(claes->GetID()), 0u);
  EXPECT_EQ(server.at(wouters->GetID())["Numeriek"], 4);

  standIn->ClearRequests();
  form->ButOK()->click();
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_FALSE(form->isVisible());
  std::vector<std::string> methods;
  for (const auto& call : RESTRequests()) methods.push_back(call.first);
  // The failed create may have reached the service: it is looked for before it is sent again.
  EXPECT_EQ(methods,
            (std::vector<std::string>{"GET NotiloPunt", "POST NotiloPunt", "DELETE NotiloPunt/" + ID(woutersPunt)}));
  server = ServerPunten();
  EXPECT_EQ(server.at(claes->GetID())["Numeriek"], 6.5);
  EXPECT_EQ(server.count(wouters->GetID()), 0u);
}

TEST_F(IngaveSaveTest, AnEmptiedPointWhoseDeleteWasAnsweredWithAnErrorNeverDeletesANewMark) {
  EmptiedPointThenANewMark(false);
}

TEST_F(IngaveSaveTest, AnEmptiedPointWhoseDeleteWasAnsweredWithAnErrorNeverDeletesANewMarkUnderItsOldID) {
  EmptiedPointThenANewMark(true);
}

// Claes 5 stored, then emptied and deleted, then 7 whose create's reply was
// lost; Annuleren and "Ja": the empty point is back, nothing counts the 7,
// nothing waits, and the row the create left on the service is deleted.
TEST_F(IngaveSaveTest, AnnulerenOfAPointTheStoreNeverHeldPutsItsEmptyValueBack) {
  // The column and its group are on the service too, so that the look-up of
  // the lost create finds the points of the group.
  t1->Groep()->SetObjectState(posCreate);
  t1->Groep()->Save();
  t1->SetObjectState(posCreate);
  t1->Save();
  ASSERT_EQ(t1->ObjectState(), posClean);
  for (const char* typed : {"5", ""}) {
    form = Open(t1);
    Type(RowOf(claes), Col::colPunt, typed);
    form->ButOK()->click();
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
  }
  EXPECT_EQ(ServerPunten().count(claes->GetID()), 0u);
  form = Open(t1);
  Type(RowOf(claes), Col::colPunt, "7");
  testing::SetStandInFaults(*standIn, "applied-drop@1");
  Answer(mrOK);
  form->ButOK()->click();
  testing::SetStandInFaults(*standIn, "");
  ASSERT_EQ(MessageTexts().size(), 1u);
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(ServerPunten().count(claes->GetID()), 1u) << "the service stored the 7";

  standIn->ClearRequests();
  Answer(mrYes);
  form->ButAnnuleren()->click();
  // The question "ongedaan maken?" follows the failure box; no box follows it.
  EXPECT_EQ(MessageTexts().size(), 2u) << MessageTexts().back();
  std::vector<std::string> methods;
  for (const auto& call : RESTRequests()) methods.push_back(call.first);
  ASSERT_EQ(methods.size(), 2u) << methods.front();
  EXPECT_EQ(methods[0], "GET NotiloPunt");
  EXPECT_EQ(methods[1].rfind("DELETE NotiloPunt/", 0), 0u) << methods[1];
  EXPECT_EQ(ServerPunten().count(claes->GetID()), 0u);
  // No point of Claes holds a value any more, so neither the grid nor a
  // total counts one, and no point of the column waits for a save.
  for (TtiObject* item : *t1->Groep()->Punten()) {
    auto* punt = static_cast<TBasePunt*>(item);
    if (punt->Toets() != t1) continue;
    if (punt->Leerling() == claes) {
      EXPECT_TRUE(punt->IsEmpty()) << punt->ObjectStateAsString();
    }
    EXPECT_FALSE(punt->Dirty()) << punt->ObjectStateAsString();
  }
}

}  // namespace
}  // namespace notilo
