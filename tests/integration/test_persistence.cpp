// Saving whole gradebooks through the REST visitors against a real stand-in:
// the order of the requests and saves that fail half-way; and a filled
// gradebook that reads back value by value, on the stand-in and in a local file.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/config.h"
#include "core/mdlnotilo_toets.h"
#include "core/notilodatabank.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "server/availablenotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/integration/standin_session_fixture.h"

namespace notilo {
namespace {

using testing::TStandIn;
using testing::TTempDir;

class PersistenceTest : public testing::TStandInSessionTest {
protected:
  // A pupil as the administration keeps it: the program never writes pupils.
  int AddPupil(const std::string& naam) {
    return static_cast<int>(RowRequiredInt64(
        client.RESTPost("notilopersoon", TJSONData{{"Naam", naam}, {"Voornaam", "Test"}, {"Geslacht", "M"}}), "ID"));
  }

  // A pupil of the administration, known to the gradebook.
  TLeerling* AdministrationPupil(const std::string& naam) {
    TLeerling* pupil = GNotilo()->Leerlingen()->AddLeerling(false);
    // Gives the in-memory pupil the server's key and marks it clean, so a save sends no request
    // for it: the request lists expected in ASaveSendsDeletesThenUpdatesThenCreatesAndSourcesLast
    // hold no notilopersoon.
    pupil->OID().SetAsInt64(AddPupil(naam));
    pupil->SetObjectState(posClean);
    return pupil;
  }

  // A new gradebook on the server, current here, with one group, membership,
  // subject, entered test, point and source waiting to be created.
  void NewSmallGradebook() {
    NewServerGradebook("Persistentie");
    FillSmallGradebook(AdministrationPupil("Peeters"));
  }

  // One group with the pupil as member, subject, entered test, point and source.
  void FillSmallGradebook(TLeerling* pupil) {
    TNotilo& n = *GNotilo();
    // Kept in the field so the tests can check the pupil's key against the server's points later.
    leerling = pupil;
    groep = n.Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    // Creates the membership that the first save sends as "POST NotiloLid".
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
    // The raw pointer is taken before the move, because after the move t no longer holds the test.
    toets = t.get();
    groep->Toetsen()->Add(std::move(t));
    punt = n.Punten()->AddPunt(toets, true);
    punt->SetLeerling(leerling);
    // Raw 75000 is read back by the server as Numeriek 7.5, as
    // ASaveThatFailsAtAnyRequestLosesNothingAndDuplicatesNothing checks.
    punt->GetValue()->SetAsFloat(TFixed::FromRaw(75000));
    // A group-level source; its BronID 501 is what AFilledGradebookReadsBackValueByValue finds
    // again after reopening.
    TBron* bron = groep->Bronnen()->AddBron(true);
    bron->SetCode("3A");
    bron->SetBronID(501);
    bron->SetBronType(btLesverdeling);
    bron->SetBronSubType(bstKlas);
  }

  // The server's records of a resource that have the member with the value.
  std::vector<TJSONData> Records(const std::string& resource, const char* member, const std::string& value) {
    std::vector<TJSONData> found;
    // Fetches every row ("Limit=0") and filters here, without relying on server-side filters.
    for (const TJSONData& row : client.RESTGetList(resource, "", "Limit=0")) {
      const auto it = row.find(member);
      // String members are compared as they are; other members are compared by their JSON text.
      // For example, a numeric NotiloID of 42 dumps as "42" and so matches OID().AsString().
      if (it != row.end() && (it->is_string() ? it->get<std::string>() : it->dump()) == value) found.push_back(row);
    }
    return found;
  }

  // Set by FillSmallGradebook. The objects belong to the gradebook's lists, and opening a
  // gradebook frees them, so these must not be used after an open until they are filled again.
  TLeerling* leerling = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TIngaveToets* toets = nullptr;
  TBasePunt* punt = nullptr;
};

// A gradebook opened from the server already has its record there: saving it
// after the teacher's work keeps its ID, and the server still holds one record.
TEST_F(PersistenceTest, AnOpenedGradebookIsSavedUnderItsOwnID) {
  // The gradebook record is created first, so the save below must reuse it rather than POST a
  // second notilo.
  const int id = NewServerGradebook("Persistentie");
  OpenNotiloByID("notilo", "", "", "", id);
  GNotilo()->SetName("Persistentie");  // as opening an entry does
  FillSmallGradebook(AdministrationPupil("Peeters"));
  SaveNotiloData();
  EXPECT_EQ(GNotilo()->OID().AsInt64(), id);
  // Exactly one notilo record on the server: the save did not create a duplicate of the gradebook.
  EXPECT_EQ(client.RESTGetList("notilo", "", "Limit=0").size(), 1u);
  OpenNotiloByID("notilo", "", "", "", id);
  // The groups are read explicitly after reopening. A count of one shows that the group was saved
  // under the same gradebook ID.
  GNotilo()->Groepen()->Read();
  EXPECT_EQ(GNotilo()->Groepen()->Count(), 1);
}

// The service is asked only with the filters its readers use: one that refuses
// other filters, or ignores them and answers every row, gives the same answer.
TEST_F(PersistenceTest, ACodeItemThatTheServerStillUsesIsNeverDeletedFromAGroupNotLoaded) {
  NewSmallGradebook();
  TConfiguratie* configuratie = GNotilo()->Configuratie();
  // Each code item is saved at once, so it exists on the server before the gradebook save refers
  // to it.
  auto add = [](TCodeKleur* item, const char* code) {
    item->SetCode(code);
    item->SetOmschrijving(code);
    item->Save();
    return item;
  };
  auto* examen = static_cast<TTypeBeoordeling*>(add(configuratie->TypeBeoordelingen()->AddTypeBeoordeling(true), "EXAM"));
  add(configuratie->TypeBeoordelingen()->AddTypeBeoordeling(true), "VRIJ");
  add(configuratie->AfwezigCodes()->AddAfwezigCode(true), "Z");
  add(configuratie->AfwezigCodes()->AddAfwezigCode(true), "V");
  // EXAM and Z become referenced by the test and the point; VRIJ and V stay unused.
  toets->SetTypeBeoordeling(examen);
  punt->SetAfwezigheidsCode("Z");
  SaveNotiloData();

  // The group's test and point as the server holds them while the group is
  // not loaded: out of the gradebook in memory.
  std::unique_ptr<TtiObject> unloadedToets = groep->Toetsen()->Extract(toets);
  // The point is taken off both the group's list and the gradebook's list, so no in-memory list
  // still refers to it.
  groep->Punten()->Remove(punt);
  std::unique_ptr<TtiObject> unloadedPunt = GNotilo()->Punten()->Extract(punt);
  TConfiguratie* loaded = configuratie;
  struct Case {
    TCodeKleur* item;
    const char* refusal;
  };
  // A used item expects the exact refusal message; a nullptr refusal means the item is unused and
  // may be marked for deletion.
  const Case cases[] = {
      {loaded->TypeBeoordelingen()->FindByCode("EXAM"),
       "Code \"EXAM\" wordt nog gebruikt in beoordelingen en kan niet verwijderd worden."},
      {loaded->AfwezigCodes()->FindByCode("Z"), "Code \"Z\" wordt nog gebruikt in punten en kan niet verwijderd worden."},
      {loaded->TypeBeoordelingen()->FindByCode("VRIJ"), nullptr},
      {loaded->AfwezigCodes()->FindByCode("V"), nullptr},
  };
  struct TModeScope {
    ~TModeScope() { standIn->SetUnknownFilters("match"); }
  } scope;
  // "refuse" and "ignore" stand in for services that reject unknown filters or ignore them and
  // return every row; the answers must equal those of "match".
  for (const char* mode : {"match", "refuse", "ignore"}) {
    standIn->SetUnknownFilters(mode);
    for (const Case& c : cases) {
      ASSERT_NE(c.item, nullptr);
      SCOPED_TRACE(std::string(mode) + " " + c.item->Code());
      if (c.refusal == nullptr) {
        c.item->SetObjectState(posDelete);
        EXPECT_EQ(c.item->ObjectState(), posDelete);
        // Restores the unused item, so it is still present for the next mode.
        c.item->SetObjectState(posClean);
        continue;
      }
      try {
        // Marking a used item for deletion is expected to throw ENotilo, not to succeed.
        c.item->SetObjectState(posDelete);
        ADD_FAILURE() << "deleted";
      } catch (const ENotilo& e) {
        EXPECT_EQ(e.Message(), c.refusal);
      }
      // A refused deletion leaves the item's state unchanged.
      EXPECT_NE(c.item->ObjectState(), posDelete);
    }
  }
}

TEST_F(PersistenceTest, ASaveSendsDeletesThenUpdatesThenCreatesAndSourcesLast) {
  NewSmallGradebook();
  standIn->ClearRequests();
  SaveNotiloData();
  // The first save only creates: group, membership, subject, test, point, and the source last.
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
  // The key is captured before the save, to build the expected DELETE path.
  const std::string deletedID = punt->OID().AsString();
  standIn->ClearRequests();
  SaveNotiloData();
  // The expected order is the changed group and column as PUTs, then the DELETE of the old point,
  // and the POST of the new point last.
  EXPECT_EQ(RESTRequests(), (std::vector<std::string>{"PUT notilogroep/" + groep->OID().AsString(),
                                                      "PUT notilotoets/" + toets->OID().AsString(),
                                                      "DELETE NotiloPunt/" + deletedID, "POST NotiloPunt"}));
  EXPECT_EQ(punt->ObjectState(), posDeleted);
  // Only the new point remains on the server for this gradebook.
  EXPECT_EQ(Records("NotiloPunt", "NotiloID", GNotilo()->OID().AsString()).size(), 1u);
}

TEST_F(PersistenceTest, ASaveThatFailsAtAnyRequestLosesNothingAndDuplicatesNothing) {
  const std::vector<std::string> resources = {"notilogroep", "NotiloLid", "notilovak", "notilotoets", "NotiloPunt", "notilobron"};
  // Each pass makes the n-th of the six creating requests fail, where n runs from 1 to 6.
  for (int failing = 1; failing <= static_cast<int>(resources.size()); ++failing) {
    SCOPED_TRACE("failing request " + std::to_string(failing));
    // Every pass uses a fresh server gradebook, and the records are filtered by its ID, so rows
    // left by earlier passes are not counted.
    NewSmallGradebook();
    const std::string notiloID = GNotilo()->OID().AsString();
    standIn->ClearRequests();
    standIn->SetFaults("500@" + std::to_string(failing));
    EXPECT_THROW(SaveNotiloData(), Exception);
    standIn->SetFaults("");
    standIn->ClearRequests();
    SaveNotiloData();
    // The second save sends only what the first did not get across, after
    // looking for the failed create on the service.
    const auto calls = RESTRequests();
    // The retry sends a GET and a POST for the failed resource, plus one POST for each resource
    // after it. For example, failing=3 (notilovak) gives GET notilovak, POST notilovak, then
    // notilotoets, NotiloPunt and notilobron: 5 = 6-3+2. Resources created before the failure are
    // not sent again.
    ASSERT_EQ(calls.size(), resources.size() - failing + 2);
    EXPECT_EQ(calls[0], "GET " + resources[failing - 1]);
    EXPECT_EQ(calls[1], "POST " + resources[failing - 1]);

    // Exactly one record of each, pointing at each other.
    const auto groepen = Records("notilogroep", "NotiloID", notiloID);
    ASSERT_EQ(groepen.size(), 1u);
    // The numeric ID is dumped to text, to compare with the in-memory OID strings.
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
    // After the retry, none of the objects is still waiting to be saved.
    for (TtiObject* obj : {static_cast<TtiObject*>(groep), static_cast<TtiObject*>(vak), static_cast<TtiObject*>(toets),
                           static_cast<TtiObject*>(punt)})
      EXPECT_EQ(obj->ObjectState(), posClean) << obj->ClassName();
  }
}

// Where a gradebook is kept: the model reads and saves it the same way in both.
enum class TStoreMode { Remote, Local };

class BothModesPersistenceTest : public PersistenceTest, public ::testing::WithParamInterface<TStoreMode> {
protected:
  void SetUp() override {
    PersistenceTest::SetUp();
    // Local mode switches the global mode flag and registers the local visitors after the base
    // setup.
    if (Local()) {
      GRemoteMode = false;
      RegisterLocalVisitors();
    }
  }
  // Undoes SetUp in reverse. The current gradebook is cleared before the local file is closed, the
  // connection pools are emptied, and the REST visitors come back, so the next test starts in
  // remote mode.
  void TearDown() override {
    if (Local()) {
      SetGNotilo(nullptr);
      CloseLocalNotilo();
      if (TtiPersistenceLayer* layer = GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer())
        layer->DBConnectionPools().Clear();
      GRemoteMode = true;
      RegisterRESTVisitors();
    }
    PersistenceTest::TearDown();
  }

  bool Local() const { return GetParam() == TStoreMode::Local; }

  // A new gradebook as the program makes it, with the default settings, current.
  void NewGradebook() {
    if (Local()) {
      // The true flag asks for a new file.
      OpenLocalNotilo(folder.File("werkboek.ovn"), true);
    } else {
      TNotilo created;
      created.SetName("Persistentie");
      // Remote mode posts an empty gradebook, opens it by the returned ID, gives it the default
      // configuration and marks it clean. The test below relies on the defaults for codes "A" and
      // "EXAM".
      OpenNotiloByID("notilo", "", "", "", PostNotilo(connection, created));
      SetDefaultConfiguratie();
      GNotilo()->SetObjectState(posClean);
    }
  }
  // A pupil as each mode gets one: from the administration, or typed in.
  TLeerling* Pupil(const std::string& naam) {
    if (!Local()) return AdministrationPupil(naam);
    // Local pupils are new objects, saved together with the gradebook.
    TLeerling* pupil = GNotilo()->Leerlingen()->AddLeerling(true);
    pupil->SetNaam(naam);
    return pupil;
  }
  // Opens the saved gradebook again from where it is kept.
  void Reopen(int id) {
    if (Local()) {
      // The current gradebook is cleared and the file closed before the same file is opened again
      // without the create flag.
      SetGNotilo(nullptr);
      CloseLocalNotilo();
      OpenLocalNotilo(folder.File("werkboek.ovn"), false);
    } else {
      OpenNotiloByID("notilo", "", "", "", id);
    }
  }

  TTempDir folder;
};

// The name generator gives the instances the suffixes Remote and Local.
INSTANTIATE_TEST_SUITE_P(Modes, BothModesPersistenceTest, ::testing::Values(TStoreMode::Remote, TStoreMode::Local),
                         [](const ::testing::TestParamInfo<TStoreMode>& info) {
                           return info.param == TStoreMode::Local ? "Local" : "Remote";
                         });

TEST_P(BothModesPersistenceTest, AFilledGradebookReadsBackValueByValue) {
  NewGradebook();
  FillSmallGradebook(Pupil("Peeters"));
  TNotilo& n = *GNotilo();
  TConfiguratie& config = *n.Configuratie();
  config.SetRowHeight(26);
  config.SetLeerlingSort(lsNummer);
  // "A" comes from the default configuration, hence the ASSERT.
  TCodeKleur* code = config.AfwezigCodes()->FindByCode("A");
  ASSERT_NE(code, nullptr);
  code->SetKleur(0x123456);
  auto* type = static_cast<TTypeBeoordeling*>(config.TypeBeoordelingen()->FindByCode("EXAM"));
  ASSERT_NE(type, nullptr);
  toets->SetTypeBeoordeling(type);
  toets->SetOmschrijving("Breuken");
  toets->SetDatum(EncodeDate(2024, 10, 7));
  toets->SetPublicatieDatum(EncodeDateTime(2024, 10, 9, 12, 0, 0));
  toets->SetMaximum(TFixed::FromRaw(125000));
  toets->SetGewenst(TFixed::FromRaw(62500));
  toets->SetCompetenties("rekenen");
  TLeerling* tweede = Pupil("Janssens");
  tweede->AddToGroep(groep, EncodeDate(2024, 9, 2));
  TLid* lid = n.Leden()->FindByLeerling(tweede);
  lid->SetTot(EncodeDate(2025, 1, 31));
  lid->SetKlas("3B");
  lid->SetKlasNummer(7);
  lid->SetTonen(true);
  lid->SetVerbergen(true);
  // Generic lambda for both column kinds. It returns the raw pointer before ownership moves into
  // the group's list.
  auto addToets = [&](auto made, const std::string& codeText, TValueType valueType) {
    made->InitNew();
    made->SetGroep(groep);
    made->SetVak(vak);
    made->SetCode(codeText);
    made->SetTypeBeoordeling(type);
    // Only input columns get a value type; for the calculated column the vtNumerical argument is
    // not used.
    if constexpr (std::is_same_v<decltype(made.get()), TIngaveToets*>) made->SetValueType(valueType);
    auto* raw = made.get();
    groep->Toetsen()->Add(std::move(made));
    return raw;
  };
  TIngaveToets* letters = addToets(std::make_unique<TIngaveToets>(), "L1", vtCharacter);
  TIngaveToets* symbolen = addToets(std::make_unique<TIngaveToets>(), "S1", vtSymbol);
  TBerekenToets* totaal = addToets(std::make_unique<TBerekenToets>(), "TOT", vtNumerical);
  totaal->SetFormule("T1*2");
  auto periode = std::make_unique<TRapportPeriode>();
  periode->SetCode("P1");
  periode->SetOmschrijving("Periode 1");
  // The column takes ownership of the report period.
  totaal->SetRapportPeriode(std::move(periode));
  // A period source in the calculated column's own list; the subject source below hangs off the
  // subject.
  TBron* periodeBron = totaal->PeriodeBronnen()->AddBron(true);
  periodeBron->SetCode("P1");
  periodeBron->SetBronID(77);
  periodeBron->SetBronType(btRapport);
  periodeBron->SetBronSubType(bstPeriode);
  TBron* vakBron = vak->Bronnen()->AddBron(true);
  vakBron->SetCode("WIS");
  vakBron->SetOmschrijving("Wiskunde");
  vakBron->SetBronID(88);
  vakBron->SetBronType(btLesverdeling);
  vakBron->SetBronSubType(bstIngerichtVak);
  auto addPunt = [&](TBaseToets* t, TLeerling* l) {
    TBasePunt* p = n.Punten()->AddPunt(t, true);
    p->SetLeerling(l);
    return p;
  };
  addPunt(letters, leerling)->GetValue()->SetAsString("B+");
  // The symbol point refers to the code item itself; after reopening, it is matched by the item's
  // OID.
  addPunt(symbolen, leerling)->GetValue()->SetAsSymbol(code);
  TBasePunt* afwezig = addPunt(toets, tweede);
  afwezig->SetAfwezigheidsCode("A");
  afwezig->SetCommentaar("ziek");
  auto* overtypt = static_cast<TBerekenPunt*>(addPunt(totaal, tweede));
  // A calculated point with a typed-in value: raw 123456 must survive the save instead of being
  // replaced by the formula.
  overtypt->SetTochIngegeven(true);
  overtypt->GetValue()->SetAsFloat(TFixed::FromRaw(123456));
  SaveNotiloData();

  // Opening frees the saved gradebook: keep the IDs to look for.
  const int id = static_cast<int>(n.GetID());
  const int64_t lidID = lid->GetID(), toetsID = toets->GetID(), totaalID = totaal->GetID(),
                lettersID = letters->GetID(), symbolenID = symbolen->GetID(), leerlingID = leerling->GetID(),
                tweedeID = tweede->GetID();
  const std::string codeOID = code->OID().AsString();
  Reopen(id);
  TNotilo& r = *GNotilo();
  EXPECT_EQ(r.Configuratie()->RowHeight(), 26);
  EXPECT_EQ(r.Configuratie()->LeerlingSort(), lsNummer);
  // KleurTrimester2 is never set here, so this checks that an untouched default survives the round
  // trip.
  EXPECT_EQ(r.Configuratie()->KleurTrimester2(), 0x808000);
  // No codes are added, so the counts check that the default sets are read back without loss or
  // duplication.
  EXPECT_EQ(r.Configuratie()->AfwezigCodes()->Count(), 5);
  EXPECT_EQ(r.Configuratie()->TypeBeoordelingen()->Count(), 5);
  ASSERT_NE(r.Configuratie()->AfwezigCodes()->FindByCode("A"), nullptr);
  EXPECT_EQ(r.Configuratie()->AfwezigCodes()->FindByCode("A")->Kleur(), 0x123456);
  EXPECT_EQ(r.Leerlingen()->Count(), 2);
  ASSERT_EQ(r.Groepen()->Count(), 1);
  TGroep* g = r.Groepen()->GetItems(0);
  EXPECT_EQ(g->Omschrijving(), "3A");
  // Each child list is read before it is counted or searched.
  g->Vakken()->Read();
  g->Bronnen()->Read();
  r.Leden()->Read();
  g->Toetsen()->Read();
  g->Punten()->Read();
  ASSERT_EQ(g->Vakken()->Count(), 1);
  TVak* v = g->Vakken()->GetItems(0);
  EXPECT_EQ(v->Naam(), "Wiskunde");
  v->Bronnen()->Read();
  ASSERT_EQ(v->Bronnen()->Count(), 1);
  EXPECT_EQ(v->Bronnen()->GetItems(0)->BronID(), 88);
  EXPECT_EQ(v->Bronnen()->GetItems(0)->BronSubType(), bstIngerichtVak);
  ASSERT_EQ(g->Bronnen()->Count(), 1);
  EXPECT_EQ(g->Bronnen()->GetItems(0)->BronID(), 501);
  // Both pupils are members of the group.
  EXPECT_EQ(g->Leden()->Count(), 2);
  TLid* l = r.Leden()->FindByID(lidID);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Van(), EncodeDate(2024, 9, 2));
  EXPECT_EQ(l->Tot(), EncodeDate(2025, 1, 31));
  EXPECT_EQ(l->Klas(), "3B");
  EXPECT_EQ(l->KlasNummer(), 7);
  EXPECT_TRUE(l->Tonen() && l->Verbergen());
  // Four columns: T1, L1, S1 and TOT.
  ASSERT_EQ(g->Toetsen()->Count(), 4);
  auto* t = dynamic_cast<TIngaveToets*>(g->Toetsen()->FindByID(toetsID));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Omschrijving(), "Breuken");
  EXPECT_EQ(t->Datum(), EncodeDate(2024, 10, 7));
  EXPECT_EQ(t->PublicatieDatum(), EncodeDateTime(2024, 10, 9, 12, 0, 0));
  EXPECT_EQ(t->Maximum(), TFixed::FromRaw(125000));
  EXPECT_EQ(t->Gewenst(), TFixed::FromRaw(62500));
  EXPECT_EQ(t->Competenties(), "rekenen");
  EXPECT_EQ(t->ValueType(), vtNumerical);
  EXPECT_EQ(t->TypeBeoordeling()->Code(), "EXAM");
  auto* calc = dynamic_cast<TBerekenToets*>(g->Toetsen()->FindByID(totaalID));
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->Formule(), "T1*2");
  ASSERT_TRUE(calc->HasRapportPeriode());
  EXPECT_EQ(calc->RapportPeriode()->Code(), "P1");
  calc->PeriodeBronnen()->Read();
  calc->VakOnderdeelBronnen()->Read();
  EXPECT_EQ(calc->PeriodeBronnen()->Count(), 1);
  EXPECT_EQ(calc->VakOnderdeelBronnen()->Count(), 0);
  TBasePuntList& p = *r.Punten();
  // Five points: three for the first pupil (T1, L1, S1) and two for the second (the absent T1 and
  // the typed-in TOT).
  EXPECT_EQ(p.Count(), 5);
  TLeerling* eerste = r.Leerlingen()->FindByID(leerlingID);
  TLeerling* twee = r.Leerlingen()->FindByID(tweedeID);
  EXPECT_EQ(p.FindPunt(eerste, t)->GetValue()->GetAsFloat(), TFixed::FromRaw(75000));
  EXPECT_EQ(p.FindPunt(eerste, g->Toetsen()->FindByID(lettersID))->GetValue()->GetAsString(), "B+");
  TtiObject* symbol = p.FindPunt(eerste, g->Toetsen()->FindByID(symbolenID))->GetValue()->GetAsSymbol();
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->OID().AsString(), codeOID);
  TBasePunt* a = p.FindPunt(twee, t);
  // The absent point holds no value but keeps its absence code and comment.
  EXPECT_TRUE(a->IsEmpty());
  EXPECT_EQ(a->AfwezigheidsCode(), "A");
  EXPECT_EQ(a->Commentaar(), "ziek");
  auto* o = dynamic_cast<TBerekenPunt*>(p.FindPunt(twee, calc));
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->TochIngegeven());
  EXPECT_EQ(o->GetValue()->GetAsFloat(), TFixed::FromRaw(123456));
}

// Both source lists of a calculated column come from the same request: while
// both are unread, one GET fills both, and reading the second sends nothing.
TEST_F(PersistenceTest, TheTwoSourceListsOfACalculatedColumnShareOneRead) {
  NewSmallGradebook();
  auto made = std::make_unique<TBerekenToets>();
  made->InitNew();
  made->SetGroep(groep);
  made->SetVak(vak);
  made->SetCode("TOT");
  made->SetFormule("T1*2");
  TBerekenToets* totaal = made.get();
  groep->Toetsen()->Add(std::move(made));
  // Both lists hold btRapport sources and differ only in sub type.
  auto addBron = [](TBronList& list, const char* code, int bronID, TBronSubType subType) {
    TBron* bron = list.AddBron(true);
    bron->SetCode(code);
    bron->SetBronID(bronID);
    bron->SetBronType(btRapport);
    bron->SetBronSubType(subType);
  };
  addBron(*totaal->PeriodeBronnen(), "P1", 77, bstPeriode);
  addBron(*totaal->VakOnderdeelBronnen(), "WISA", 78, bstVakOnderdeel);
  addBron(*totaal->VakOnderdeelBronnen(), "WISB", 79, bstVakOnderdeel);
  SaveNotiloData();
  const int id = static_cast<int>(GNotilo()->GetID());
  // The key is kept because reopening frees totaal.
  const int64_t totaalID = totaal->GetID();
  OpenNotiloByID("notilo", "", "", "", id);
  TGroep* g = GNotilo()->Groepen()->GetItems(0);
  g->Vakken()->Read();
  g->Toetsen()->Read();
  auto* calc = dynamic_cast<TBerekenToets*>(g->Toetsen()->FindByID(totaalID));
  ASSERT_NE(calc, nullptr);
  // Clears the request log so that only the two reads below are recorded.
  standIn->ClearRequests();

  calc->PeriodeBronnen()->Read();
  calc->VakOnderdeelBronnen()->Read();

  // One GET serves both lists; reading the second list sends no request.
  EXPECT_EQ(RESTRequests(), std::vector<std::string>{"GET notilobron"});
  ASSERT_EQ(calc->PeriodeBronnen()->Count(), 1);
  EXPECT_EQ(calc->PeriodeBronnen()->GetItems(0)->BronID(), 77);
  ASSERT_EQ(calc->VakOnderdeelBronnen()->Count(), 2);
  EXPECT_EQ(calc->VakOnderdeelBronnen()->GetItems(0)->BronSubType(), bstVakOnderdeel);
  // The rows go to the right list with the calculated column as their owner.
  EXPECT_EQ(calc->VakOnderdeelBronnen()->GetItems(0)->Owner(), calc);
  // Filling the lists from the server leaves them and their items clean, so a later save sends
  // nothing for them.
  EXPECT_EQ(calc->PeriodeBronnen()->ObjectState(), posClean);
  EXPECT_EQ(calc->VakOnderdeelBronnen()->ObjectState(), posClean);
  EXPECT_EQ(calc->VakOnderdeelBronnen()->GetItems(1)->ObjectState(), posClean);
}

}  // namespace
}  // namespace notilo
