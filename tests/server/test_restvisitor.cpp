// The REST visitor framework: registration, acceptance, order of calls,
// settling of states, logon and failures.
#include <gtest/gtest.h>

#include "base/format.h"
#include "core/mdlnotilo_toets.h"
#include "opf/tipersistence.h"
#include "server/ovixwebclient.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

using testing::RestTest;

// Each named group must report exactly its listed visitor count from the manager. Read, Load and
// Search groups register one visitor each, most Save groups three, and SaveAllConfiguratie nine.
TEST_F(RestTest, AllGroupsAreRegisteredWithTheirVisitorCounts) {
  const std::pair<const char*, int> groups[] = {
      {"LoadAvailNotiloList", 1}, {"ReadBronList", 1},        {"SaveBron", 3},
      {"ReadGroepList", 1},       {"SaveGroep", 3},           {"ReadLeerlingList", 1},
      {"SearchLeerlingID", 1},    {"ReadKleurList", 1},       {"SaveKleur", 3},
      {"ReadAfwezigCodeList", 1}, {"SaveAfwezigCode", 3},     {"ReadTypeBeoordelingList", 1},
      {"SaveTypeBeoordeling", 3}, {"SaveAllConfiguratie", 9}, {"ReadToetsList", 1},
      {"SaveToets", 3},           {"LoadConfiguratie", 1},    {"SaveConfiguratie", 3},
      {"ReadVakList", 1},         {"SaveVak", 3},             {"ReadPuntList", 1},
      {"SavePunt", 3},            {"LoadNotilo", 1},          {"SaveNotilo", 3},
      {"ReadLidList", 1},         {"SaveLid", 3},
      {"TTypeBeoordelingReferencesReadThis", 1}, {"TCodeKleurReferencesReadThis", 1},
  };
  int total = 0;
  for (const auto& [name, count] : groups) {
    EXPECT_EQ(GTIOPFManager().VisitorManager().VisitorCount(name), count) << name;
    total += count;
  }
  // Keeps the table itself honest: 16 groups of one, 11 of three and one of nine make 28 rows and
  // 16 + 33 + 9 = 58 visitors. Adding or dropping a row without changing these numbers fails the
  // test.
  EXPECT_EQ(std::size(groups), 28u);
  EXPECT_EQ(total, 58);
  // A group name that was never registered must report as absent rather than as a group with zero
  // visitors.
  EXPECT_FALSE(GTIOPFManager().VisitorManager().GroupExists("SaveLeerling"));
}

// A single object maps to its own class's resource, while a list maps to the resource of its item
// class. TConfiguratie shares "notilo" with TNotilo, and Colors and AfwezigCodes share
// "NotiloParameter". Names are compared exactly, case included.
TEST_F(RestTest, ResourcesFollowTheClassOrTheItemClassOfAList) {
  TNotilo& notilo = NewNotilo();
  TGroep* groep = notilo.Groepen()->AddGroep(true);
  const std::pair<const TtiObject*, const char*> cases[] = {
      {&notilo, "notilo"},
      {notilo.Configuratie(), "notilo"},
      {notilo.Configuratie()->Colors(), "NotiloParameter"},
      {notilo.Configuratie()->AfwezigCodes(), "NotiloParameter"},
      {notilo.Groepen(), "notilogroep"},
      {groep, "notilogroep"},
      {groep->Bronnen(), "notilobron"},
      {notilo.Bronnen(), "notilobron"},
      {groep->Vakken(), "notilovak"},
      {notilo.Leerlingen(), "notilopersoon"},
      {groep->Toetsen(), "notilotoets"},
      {groep->Punten(), "NotiloPunt"},
      {notilo.Punten(), "NotiloPunt"},
      {notilo.Leden(), "NotiloLid"},
  };
  // The class name is streamed with each failure, so the failing row can be told apart.
  for (const auto& [obj, resource] : cases)
    EXPECT_EQ(GTIOPFManager().ClassDBMappingMgr().ResourceFor(*obj), resource) << obj->ClassName();
}

TEST_F(RestTest, AReadLogsItsAcceptanceAndRunsOnlyOnAnEmptyList) {
  TNotilo& notilo = NewNotilo(7);
  // The second row carries its ID as text and its Omschrijving as a number. The checks below
  // expect "6" to be read as ID 6 and the numeric description to become an empty string.
  connection.rows["notilogroep"] = TJSONData::parse(R"([{"ID": 5, "Omschrijving": "3A"}, {"ID": "6", "Omschrijving": 4}])");
  Run("ReadGroepList", notilo.Groepen());
  // The list belongs to the gradebook with ID 7, so the GET filters on Notilo=7.
  EXPECT_EQ(connection.calls, std::vector<std::string>{"GET notilogroep?Notilo=7"});
  // Acceptance lines read: visitor class, object class, object state, then T or F for whether the
  // visitor took the object.
  EXPECT_EQ(LogLines(lsAcceptVisitor).front(), "TVisGroep_ReadList, TGlobalGroepList, posEmpty, T");
  EXPECT_EQ(LogLines(lsSQL).front(), "TVisGroep_ReadList REST Select: notilogroep -> Notilo=7");
  ASSERT_EQ(notilo.Groepen()->Count(), 2);
  EXPECT_EQ(notilo.Groepen()->FindByID(5)->Omschrijving(), "3A");
  EXPECT_EQ(notilo.Groepen()->FindByID(6)->Omschrijving(), "");
  EXPECT_EQ(notilo.Groepen()->FindByID(6)->ObjectState(), posClean);
  // The list itself ends clean, not just its items, and that is what makes the second run below
  // refuse it.
  EXPECT_EQ(notilo.Groepen()->ObjectState(), posClean);

  // Clearing the log makes front() return the second run's acceptance line rather than the first
  // run's.
  log.clear();
  Run("ReadGroepList", notilo.Groepen());
  // Still only the first GET: the clean list was refused, so no request went out.
  EXPECT_EQ(connection.calls.size(), 1u);
  EXPECT_EQ(LogLines(lsAcceptVisitor).front(), "TVisGroep_ReadList, TGlobalGroepList, posClean, F");
}

// Fixture with four groups under gradebook 7. After SetUp, 11 and 14 are marked for deletion, 12
// is changed, and the one without an ID awaits creation.
class SaveOrder : public RestTest {
protected:
  void SetUp() override {
    RestTest::SetUp();
    TNotilo& notilo = NewNotilo(7);
    // An ID of 0 means no OID is set; only that group is added as new.
    const std::pair<int, TPerObjectState> groups[] = {{11, posClean}, {12, posClean}, {0, posCreate}, {14, posClean}};
    for (const auto& [id, state] : groups) {
      TGroep* g = notilo.Groepen()->AddGroep(state == posCreate);
      if (id != 0) g->OID().SetAsInt64(id);
      // Gives G11, G12, G0 and G14. Only G0 is ever sent, in the POST, because 12's description is
      // replaced below.
      g->SetOmschrijving(Format("G%d", id));
      // The state is set after the description so the intended state wins over whatever the setter
      // marked.
      g->SetObjectState(state);
      made.push_back(g);
    }
    // A new group after one marked for deletion, and a changed one.
    made[0]->SetObjectState(posDelete);
    // On a clean group this setter alone makes it posUpdate, which is what the PUT and the state
    // checks in the tests rely on.
    made[1]->SetOmschrijving("Nieuw");
    made[3]->SetObjectState(posDelete);
  }
  // A new group "Nieuw" whose create failed on the way: its outcome is unknown.
  TGroep* GroupOfUnknownOutcome() {
    TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
    groep->SetOmschrijving("Nieuw");
    connection.calls.clear();
    connection.failAt = 1;
    EXPECT_THROW(Run("SaveGroep", GNotilo()), Exception);
    EXPECT_EQ(groep->ObjectState(), posCreate);
    EXPECT_TRUE(groep->CreateOutcomeUnknown());
    connection.failAt = 0;
    // The calls are cleared so the caller sees only the requests of its own next save.
    connection.calls.clear();
    return groep;
  }
  std::vector<TGroep*> made;
};

// One run sends every delete, then every update, then every create, whatever the list order. 14
// sits last in the list, yet its DELETE comes before the PUT of 12.
TEST_F(SaveOrder, DeletesThenUpdatesThenCreatesAndEachObjectSettles) {
  // Read before the save because the create replaces the OID with the service's ID, and the create
  // log line below names the old one.
  const std::string newOID = made[2]->OID().AsString();
  Run("SaveGroep", GNotilo());
  // The PUT body carries only the changed description, while the POST also carries NotiloID 7 of
  // the owning gradebook.
  EXPECT_EQ(connection.calls, (std::vector<std::string>{
                                  "DELETE notilogroep/11",
                                  "DELETE notilogroep/14",
                                  R"(PUT notilogroep/12 {"Omschrijving":"Nieuw"})",
                                  R"(POST notilogroep {"NotiloID":7,"Omschrijving":"G0"})",
                              }));
  EXPECT_EQ(made[0]->ObjectState(), posDeleted);
  EXPECT_EQ(made[1]->ObjectState(), posClean);
  EXPECT_EQ(made[2]->ObjectState(), posClean);
  // The new group takes the ID from the service's reply, 1000 here.
  EXPECT_EQ(made[2]->OID().AsString(), "1000");
  EXPECT_EQ(made[3]->ObjectState(), posDeleted);
  const auto sql = LogLines(lsSQL);
  EXPECT_NE(std::find(sql.begin(), sql.end(), "TVisGroep_Create REST Create: notilogroep/" + newOID), sql.end());
  EXPECT_NE(std::find(sql.begin(), sql.end(), "TVisGroep_Delete REST Delete: notilogroep/11"), sql.end());
  EXPECT_NE(std::find(sql.begin(), sql.end(), "  New ID: 1000"), sql.end());

  // Nothing is sent again: deleted objects stay deleted, the others are clean.
  connection.calls.clear();
  // A second save finds nothing accepted: deleted objects stay posDeleted and the others are
  // clean.
  Run("SaveGroep", GNotilo());
  EXPECT_TRUE(connection.calls.empty());
}

TEST_F(SaveOrder, AFailureKeepsWhatSucceededSettledAndTheNextSaveFinishes) {
  // Requests run DELETE 11, DELETE 14, PUT 12, so the third one to fail is the PUT and the POST is
  // never reached.
  connection.failAt = 3;
  EXPECT_THROW(Run("SaveGroep", GNotilo()), Exception);
  EXPECT_EQ(LogLines(lsError).back(), "There was an error during the visitor group execution!");
  EXPECT_EQ(made[0]->ObjectState(), posDeleted);
  EXPECT_EQ(made[3]->ObjectState(), posDeleted);
  // The failed update keeps posUpdate and the unsent create keeps posCreate, so the next save
  // retries both. The two deletes before them are already settled.
  EXPECT_EQ(made[1]->ObjectState(), posUpdate);
  EXPECT_EQ(made[2]->ObjectState(), posCreate);

  connection.failAt = 0;
  connection.calls.clear();
  // The retry sends only the two unsettled objects; the settled deletes are not repeated.
  Run("SaveGroep", GNotilo());
  EXPECT_EQ(connection.calls, (std::vector<std::string>{
                                  R"(PUT notilogroep/12 {"Omschrijving":"Nieuw"})",
                                  R"(POST notilogroep {"NotiloID":7,"Omschrijving":"G0"})",
                              }));
}

TEST_F(SaveOrder, ADeleteAnsweredNotFoundCountsAsDoneAndTheSaveGoesOn) {
  // Gone already, for instance by an earlier delete whose reply was lost.
  connection.refused["DELETE notilogroep/11"] = 404;
  Run("SaveGroep", GNotilo());
  // All four requests still go out: the 404 stopped nothing.
  EXPECT_EQ(connection.calls.size(), 4u);
  EXPECT_EQ(made[0]->ObjectState(), posDeleted);
  EXPECT_EQ(made[2]->ObjectState(), posClean);

  // Any other refusal still stops the save.
  made[1]->SetObjectState(posDelete);
  connection.refused["DELETE notilogroep/12"] = 500;
  // The object keeps posDelete, so a later save sends the DELETE again.
  EXPECT_THROW(Run("SaveGroep", GNotilo()), EOvixWebClient);
  EXPECT_EQ(made[1]->ObjectState(), posDelete);
}

// A create whose reply was lost first GETs the gradebook's groups. A row with the same description
// and an ID other than 12 is taken as the lost one and gets a full PUT, as for ID 30. With no such
// row, as with 31 "Anders", the POST is sent again.
TEST_F(SaveOrder, ACreateOfUnknownOutcomeIsLookedForBeforeItIsSentAgain) {
  struct TCase {
    const char* rows;
    std::vector<std::string> calls;
  };
  // Group 12 is the gradebook's own: a row of it is never the lost one.
  const TCase cases[] = {
      {R"([{"ID": 12, "Omschrijving": "Nieuw"}, {"ID": 30, "Omschrijving": "Nieuw"}])",
       {"GET notilogroep?Notilo=7", R"(PUT notilogroep/30 {"NotiloID":7,"Omschrijving":"Nieuw"})"}},
      {R"([{"ID": 12, "Omschrijving": "Nieuw"}, {"ID": 31, "Omschrijving": "Anders"}])",
       {"GET notilogroep?Notilo=7", R"(POST notilogroep {"NotiloID":7,"Omschrijving":"Nieuw"})"}},
  };
  // Settles the fixture first. After this, group 12 is clean with description "Nieuw", which is
  // why each case's rows hold a row 12 that must be passed over.
  Run("SaveGroep", GNotilo());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rows);
    TGroep* groep = GroupOfUnknownOutcome();
    connection.rows["notilogroep?Notilo=7"] = TJSONData::parse(c.rows);
    Run("SaveGroep", GNotilo());
    EXPECT_EQ(connection.calls, c.calls);
    EXPECT_EQ(groep->ObjectState(), posClean);
    EXPECT_FALSE(groep->CreateOutcomeUnknown());
    // In every case the group ends under some ID other than 12.
    EXPECT_NE(groep->GetID(), 12);
  }
  // Only an object awaiting creation carries the mark.
  made[1]->SetCreateOutcomeUnknown(true);
  EXPECT_FALSE(made[1]->CreateOutcomeUnknown());
}

// The lost create is marked for deletion before the next save, which then GETs the gradebook's
// groups. A matching row, other than 12, gets a DELETE, and a 404 answer to it still counts as
// done. With no match, only the GET goes out. Every case ends posDeleted with the mark cleared.
TEST_F(SaveOrder, ACreateOfUnknownOutcomeDeletedSinceIsLookedForAndOnlyAFoundRowIsDeleted) {
  struct TCase {
    const char* rows;
    int deleteStatus;  // the service's answer to the DELETE, 0 for success
    std::vector<std::string> calls;
  };
  // Group 12 is the gradebook's own: a row of it is never the lost one.
  const TCase cases[] = {
      {R"([{"ID": 12, "Omschrijving": "Nieuw"}, {"ID": 30, "Omschrijving": "Nieuw"}])", 0,
       {"GET notilogroep?Notilo=7", "DELETE notilogroep/30"}},
      {R"([{"ID": 12, "Omschrijving": "Nieuw"}, {"ID": 31, "Omschrijving": "Nieuw"}])", 404,
       {"GET notilogroep?Notilo=7", "DELETE notilogroep/31"}},
      {R"([{"ID": 12, "Omschrijving": "Nieuw"}, {"ID": 32, "Omschrijving": "Anders"}])", 0,
       {"GET notilogroep?Notilo=7"}},
  };
  Run("SaveGroep", GNotilo());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rows);
    TGroep* groep = GroupOfUnknownOutcome();
    // Deleted by the teacher before the next save, as the groups window does.
    groep->SetObjectState(posDelete);
    EXPECT_TRUE(groep->CreateOutcomeUnknown());
    connection.rows["notilogroep?Notilo=7"] = TJSONData::parse(c.rows);
    // Refusals from the previous case are cleared, so only this case's status applies.
    connection.refused.clear();
    // The last expected call is the DELETE text. A case without a DELETE has status 0, so its GET
    // is never refused.
    if (c.deleteStatus != 0) connection.refused[c.calls.back()] = c.deleteStatus;
    Run("SaveGroep", GNotilo());
    EXPECT_EQ(connection.calls, c.calls);
    EXPECT_EQ(groep->ObjectState(), posDeleted);
    EXPECT_FALSE(groep->CreateOutcomeUnknown());
  }

  // A delete that fails keeps the mark: the next save looks again.
  TGroep* groep = GroupOfUnknownOutcome();
  groep->SetObjectState(posDelete);
  // Row 33 matches "Nieuw", and its DELETE is refused with 500.
  connection.rows["notilogroep?Notilo=7"] = TJSONData::parse(R"([{"ID": 33, "Omschrijving": "Nieuw"}])");
  connection.refused["DELETE notilogroep/33"] = 500;
  EXPECT_THROW(Run("SaveGroep", GNotilo()), EOvixWebClient);
  // Both the state and the mark survive the failure, so the next save GETs and deletes again.
  EXPECT_EQ(groep->ObjectState(), posDelete);
  EXPECT_TRUE(groep->CreateOutcomeUnknown());
}

// A delete whose DELETE went unanswered reads the row under its ID first. A
// row of another gradebook, or whose keys are not of their JSON type (an ID
// as a fraction or a boolean, a gradebook's ID as a text, null or false), is
// not the object's: no DELETE goes out, and the object counts as deleted.
TEST_F(RestTest, ADeleteFinishedLaterTakesOnlyARowOfThisGradebookWithKeysOfTheirTypes) {
  // Group 11 in gradebook 7 and its WIS vak 21 are the parents that each case's row must point
  // back to.
  TNotilo& notilo = NewNotilo(7);
  TGroep* groep = notilo.Groepen()->AddGroep(false);
  groep->OID().SetAsInt64(11);
  groep->SetOmschrijving("3A");
  TVak* wis = groep->Vakken()->AddVak(false);
  wis->OID().SetAsInt64(21);
  wis->SetGroep(groep);
  wis->SetCode("WIS");
  enum TKind { kGroep, kVak, kToets };
  struct TCase {
    TKind Kind;
    const char* Row;
    bool Deleted;
  };
  // Read with the comment above: a group row without NotiloID still matches, and a matching row
  // also needs the same description or code. A vak accepts GroepID as text, but a toets does not.
  const TCase cases[] = {
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": 7})", true},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C"})", true},
      {kGroep, R"({"ID": "20", "Omschrijving": "2C", "NotiloID": 7})", true},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": 8})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": "7"})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": null})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": false})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": true})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2C", "NotiloID": 7.5})", false},
      {kGroep, R"({"ID": 20.5, "Omschrijving": "2C", "NotiloID": 7})", false},
      {kGroep, R"({"ID": 20, "Omschrijving": "2D", "NotiloID": 7})", false},
      {kVak, R"({"ID": 20, "GroepID": 11, "Code": "NED"})", true},
      {kVak, R"({"ID": 20, "GroepID": "11", "Code": "NED"})", true},
      {kVak, R"({"ID": 20, "GroepID": 11.5, "Code": "NED"})", false},
      {kVak, R"({"ID": 20, "GroepID": true, "Code": "NED"})", false},
      {kVak, R"({"ID": 20, "GroepID": null, "Code": "NED"})", false},
      {kVak, R"({"ID": 20, "GroepID": 12, "Code": "NED"})", false},
      {kToets, R"({"ID": 20, "GroepID": 11, "VakID": 21, "Code": "T1", "NotiloID": 7})", true},
      {kToets, R"({"ID": 20, "GroepID": "11", "VakID": 21, "Code": "T1", "NotiloID": 7})", false},
      {kToets, R"({"ID": 20, "GroepID": 11.5, "VakID": 21, "Code": "T1", "NotiloID": 7})", false},
      {kToets, R"({"ID": 20, "GroepID": 11, "VakID": true, "Code": "T1", "NotiloID": 7})", false},
      {kToets, R"({"ID": 20, "GroepID": 11, "VakID": 21, "Code": "T1", "NotiloID": 8})", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Row);
    // Each case adds a fresh object with ID 20 to the same lists as the earlier cases.
    TtiObject* gone = nullptr;
    std::string resource, group;
    if (c.Kind == kGroep) {
      TGroep* g = notilo.Groepen()->AddGroep(false);
      g->SetOmschrijving("2C");
      gone = g;
      resource = "notilogroep";
      group = "SaveGroep";
    } else if (c.Kind == kVak) {
      TVak* vak = groep->Vakken()->AddVak(false);
      vak->SetGroep(groep);
      vak->SetCode("NED");
      gone = vak;
      resource = "notilovak";
      group = "SaveVak";
    } else {
      // The list takes ownership through Add(std::move). The raw pointer is taken before the move,
      // so it stays valid afterwards.
      auto made = std::make_unique<TIngaveToets>();
      made->SetGroep(groep);
      made->SetVak(wis);
      made->SetCode("T1");
      gone = made.get();
      groep->Toetsen()->Add(std::move(made));
      resource = "notilotoets";
      group = "SaveToets";
    }
    gone->OID().SetAsInt64(20);
    // Its DELETE went out and no answer came.
    gone->SetObjectState(posDelete);
    // failAt = 1 fails the DELETE itself, which leaves the delete's outcome unknown.
    connection.failAt = 1;
    EXPECT_THROW(Run(group, gone), Exception);
    connection.failAt = 0;
    ASSERT_TRUE(gone->DeleteOutcomeUnknown());
    // The service answers the lookup with a one-row array.
    connection.rows[resource] = TJSONData::array({TJSONData::parse(c.Row)});
    connection.calls.clear();
    Run(group, gone);
    // The lookup's request text is the resource followed directly by the ID and "?", with no
    // slash, as this connection records it.
    std::vector<std::string> calls{"GET " + resource + "20?"};
    if (c.Deleted) calls.push_back("DELETE " + resource + "/20");
    EXPECT_EQ(connection.calls, calls);
    // The object ends posDeleted whether or not a DELETE was needed.
    EXPECT_EQ(gone->ObjectState(), posDeleted);
    connection.calls.clear();
  }
}

// A change that went unanswered leaves the row under the object's ID: the
// delete after it is sent at once. A delete that went unanswered after it
// knows its row by the description the service confirmed or the one sent
// since, not by the one shown now.
TEST_F(RestTest, ADeleteAfterAnUnansweredChangeIsSentAtOnceAndItsRowKnownByWhatTheServiceMayHold) {
  TNotilo& notilo = NewNotilo(7);
  struct TCase {
    const char* Row;
    bool Deleted;
  };
  // "2C leeg" is what the create confirmed and "2C leeg bis" is what the unanswered PUT sent; both
  // match. "2C vol" was never held locally or sent, so it does not match.
  const TCase cases[] = {
      {R"({"ID": 20, "Omschrijving": "2C leeg", "NotiloID": 7})", true},
      {R"({"ID": 20, "Omschrijving": "2C leeg bis", "NotiloID": 7})", true},
      {R"({"ID": 20, "Omschrijving": "2C vol", "NotiloID": 7})", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Row);
    TGroep* groep = notilo.Groepen()->AddGroep(true);
    groep->SetOmschrijving("2C leeg");
    // The service answers the POST with ID 20.
    connection.nextID = 20;
    Run("SaveGroep", groep);
    ASSERT_EQ(groep->OID().AsString(), "20");
    groep->SetOmschrijving("2C leeg bis");
    connection.calls.clear();
    // The PUT of "2C leeg bis" goes out and gets no answer.
    connection.failAt = 1;
    EXPECT_THROW(Run("SaveGroep", groep), Exception);
    connection.failAt = 0;
    // This description is only ever local, so the lookup must not use it.
    groep->SetOmschrijving("2C leeg ter");
    groep->SetObjectState(posDelete);
    EXPECT_FALSE(groep->DeleteOutcomeUnknown());
    connection.calls.clear();
    connection.failAt = 1;
    EXPECT_THROW(Run("SaveGroep", groep), Exception);
    connection.failAt = 0;
    // The DELETE goes out straight away, with no GET before it, despite the unanswered PUT.
    EXPECT_EQ(connection.calls, std::vector<std::string>{"DELETE notilogroep/20"});
    ASSERT_TRUE(groep->DeleteOutcomeUnknown());
    connection.rows["notilogroep"] = TJSONData::array({TJSONData::parse(c.Row)});
    connection.calls.clear();
    Run("SaveGroep", groep);
    // Only the second delete, the one that was itself unanswered, looks for its row first.
    std::vector<std::string> calls{"GET notilogroep20?"};
    if (c.Deleted) calls.push_back("DELETE notilogroep/20");
    EXPECT_EQ(connection.calls, calls);
    EXPECT_EQ(groep->ObjectState(), posDeleted);
  }
}

TEST_F(RestTest, AnExpiredLogonIsRenewedBeforeTheFirstRequest) {
  TNotilo& notilo = NewNotilo(7);
  connection.loginExpired = true;
  // With connectResult 2 the renewal fails; with 0 below it succeeds.
  connection.connectResult = 2;
  try {
    Run("ReadGroepList", notilo.Groepen());
    FAIL() << "no failure";
  } catch (const ERESTLogonFailed& e) {
    EXPECT_STREQ(e.what(), "Failed to connect to the website of the REST calls.");
  }
  // No request is sent without a logon, and the list stays posEmpty, so the read is still accepted
  // next time.
  EXPECT_TRUE(connection.calls.empty());
  EXPECT_EQ(notilo.Groepen()->ObjectState(), posEmpty);

  connection.connectResult = 0;
  Run("ReadGroepList", notilo.Groepen());
  // One connect for each run, because the first renewal did not take.
  EXPECT_EQ(connection.connects, 2);
  EXPECT_EQ(connection.calls.size(), 1u);
}

TEST_F(RestTest, ASearchWithoutRowsLeavesThePupilUncleanAndAnEmptyListBecomesClean) {
  NewNotilo(7);
  TLeerling leerling;
  leerling.SetLL_ID(4711);
  // posPK is the state a search accepts. A search that finds no rows leaves it there.
  leerling.SetObjectState(posPK);
  Run("SearchLeerlingID", &leerling);
  EXPECT_EQ(connection.calls, std::vector<std::string>{"GET notilopersoon?LeerlingID=4711"});
  EXPECT_EQ(leerling.ObjectState(), posPK);

  // The two rows hold different pupils, and the checks show the later row, ID "32", is the one the
  // pupil keeps.
  connection.rows["notilopersoon"] = TJSONData::parse(R"([
    {"ID": 31, "Naam": "Peeters", "Voornaam": "An", "Geslacht": "V", "Geboortedatum": "2010-02-03 00:00:00"},
    {"ID": "32", "Naam": "Janssens", "Voornaam": "Bart", "Geslacht": "m", "Geboortedatum": ""}])");
  Run("SearchLeerlingID", &leerling);
  EXPECT_EQ(leerling.ObjectState(), posClean);
  EXPECT_EQ(leerling.OID().AsString(), "32");
  EXPECT_EQ(leerling.Naam(), "Janssens");
  // The lower-case "m" still reads as man, and the empty date reads as 0.
  EXPECT_EQ(leerling.Geslacht(), man);
  EXPECT_EQ(leerling.Geboortedatum(), 0);
  // The LL_ID searched on is kept, not overwritten by the row.
  EXPECT_EQ(leerling.LL_ID(), 4711);

  // A fractional ID is the same number; a null ID is no ID and fails the search.
  connection.rows["notilopersoon"] = TJSONData::parse(R"([{"ID": 33.0, "Naam": "Maes"}])");
  leerling.SetObjectState(posPK);
  Run("SearchLeerlingID", &leerling);
  EXPECT_EQ(leerling.OID().AsString(), "33");
  connection.rows["notilopersoon"] = TJSONData::parse(R"([{"ID": null, "Naam": "Claes"}])");
  leerling.SetObjectState(posPK);
  // The failed conversion leaves the OID read by the earlier search.
  EXPECT_THROW(Run("SearchLeerlingID", &leerling), EConvertError);
  EXPECT_EQ(leerling.OID().AsString(), "33");

  // An empty list with no rows to read still becomes clean.
  TLeerlingList empty;
  connection.rows.clear();
  Run("ReadLeerlingList", &empty);
  EXPECT_EQ(empty.ObjectState(), posClean);
}

TEST_F(RestTest, AGroupWithoutAcceptedObjectsSendsNothing) {
  TNotilo& notilo = NewNotilo(7);
  // The only group is clean, so no Save visitor accepts anything. LoadNotilo's read visitor
  // refuses the gradebook in posEmpty, as the acceptance line below shows.
  notilo.Groepen()->AddGroep(false)->SetObjectState(posClean);
  for (const char* group : {"SaveGroep", "SaveLid", "SavePunt", "SaveToets", "SaveVak", "SaveBron", "LoadNotilo"})
    Run(group, &notilo);
  EXPECT_TRUE(connection.calls.empty());
  const auto accept = LogLines(lsAcceptVisitor);
  EXPECT_NE(std::find(accept.begin(), accept.end(), "TVisNotilo_Read, TNotilo, posEmpty, F"), accept.end());
}

TEST_F(RestTest, EachVisitorLogsItsAcceptanceOfTheObjectsItMeets) {
  TNotilo& notilo = NewNotilo(7);
  TGroep* groep = notilo.Groepen()->AddGroep(false);
  groep->OID().SetAsInt64(5);
  TLeerling* leerling = notilo.Leerlingen()->AddLeerling(false);
  leerling->SetObjectState(posClean);
  TLid* lid = notilo.Leden()->AddLid(true);
  notilo.Configuratie()->SetObjectState(posPK);
  // SaveLid appears twice: one posCreate lid is refused by the delete visitor and taken by the
  // create visitor of the same group.
  const std::tuple<const char*, TtiObject*, const char*> cases[] = {
      {"ReadBronList", groep->Bronnen(), "TVisBron_ReadList, TBronList, posEmpty, T"},
      {"ReadBronList", notilo.Bronnen(), "TVisBron_ReadList, TGlobalBronList, posEmpty, F"},
      {"LoadConfiguratie", notilo.Configuratie(), "TVisConfiguratie_Read, TConfiguratie, posPK, T"},
      {"SearchLeerlingID", leerling, "TVisLeerling_SearchLLID, TLeerling, posClean, F"},
      {"ReadLidList", notilo.Leden(), "TVisLid_ReadList, TGlobalLidList, posEmpty, T"},
      {"SaveLid", lid, "TVisLid_Delete, TLid, posCreate, F"},
      {"SaveLid", lid, "TVisLid_Create, TLid, posCreate, T"},
      {"ReadVakList", groep->Vakken(), "TVisVak_ReadList, TVakList, posEmpty, T"},
      {"ReadToetsList", groep->Toetsen(), "TVisToets_ReadList, TBaseToetsList, posEmpty, T"},
      {"ReadPuntList", groep->Punten(), "TVisPunt_ReadList, TBasePuntList, posEmpty, T"},
      {"SaveAllConfiguratie", notilo.Configuratie(), "TVisKleur_Delete, TConfiguratie, posPK, F"},
  };
  for (const auto& [group, obj, line] : cases) {
    log.clear();
    // Reset on each pass because a create that succeeds would settle the lid.
    lid->SetObjectState(posCreate);
    try {
      Run(group, obj);
    } catch (const Exception&) {
      // A create without its group and pupil may fail; the acceptance came first.
    }
    // The acceptance is logged before the request, so it is checked even when the run threw.
    const auto lines = LogLines(lsAcceptVisitor);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << group << ": " << line;
  }
}

// The index holds the first item of each ID in the list. An unknown ID calls the add function
// once, sets the new item's ID, and keeps it for later lookups.
TEST(RowIndexTest, FindsTheFirstItemOfAnIdAndAddsEachNewIdOnce) {
  TLeerlingList list;
  // IDs 7, 3, 7: the second 7 must not replace the first in the index.
  for (int64_t id : {7, 3, 7}) list.AddLeerling(false)->OID().SetAsInt64(id);
  TLeerling* firstSeven = list.GetItems(0);

  TRowIndex<TLeerling> index;
  index.Build(list);
  int added = 0;
  auto add = [&] {
    ++added;
    return list.AddLeerling(false);
  };
  EXPECT_EQ(index.FindOrAdd(7, add), firstSeven);
  EXPECT_EQ(index.FindOrAdd(3, add), list.GetItems(1));
  TLeerling* nine = index.FindOrAdd(9, add);
  // The second lookup of 9 returns the remembered item without calling add again.
  EXPECT_EQ(index.FindOrAdd(9, add), nine);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(nine->OID().AsInt64(), 9);
  // Three items from the start plus the one added for 9.
  EXPECT_EQ(list.Count(), 4);
}

}  // namespace
}  // namespace notilo
