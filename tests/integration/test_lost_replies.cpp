// A representative save that fails at each of its requests in turn, the
// request applied by the service or not, followed by a second save: the
// service must then hold exactly what a save without a fault leaves, with no
// row lost, none twice and none stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/mdldisplay.h"
#include "core/storedcopy.h"
#include "core/mdlunsaved.h"
#include "core/mdlnotilo_toets.h"
#include "server/availablenotilo.h"
#include "server/notiloload.h"
#include "tests/integration/standin_session_fixture.h"

namespace notilo {
namespace {

// "500" and "drop" fail a request before the service applies it; the
// "applied-" faults after, so that only its reply is lost.
struct TMode {
  const char* Name;
  const char* Fault;  // the stand-in's fault, "@N" appended
};

void PrintTo(const TMode& mode, std::ostream* os) { *os << mode.Name; }

// Each resource's records of one gradebook, IDs replaced by what they name,
// sorted: two stores compare equal when they hold the same rows.
using TStoreImage = std::map<std::string, std::vector<std::string>>;

class LostReplyFixture : public testing::TStandInSessionTest {
protected:
  void SetUp() override {
    TStandInSessionTest::SetUp();
    for (const char* naam : {"Peeters", "Janssens"})
      pupilIDs.push_back(RowRequiredInt64(
          client.RESTPost("notilopersoon", TJSONData{{"Naam", naam}, {"Voornaam", "Test"}, {"Geslacht", "M"}}), "ID"));
  }

  TLeerling* Pupil(size_t i) { return GNotilo()->Leerlingen()->GetItems(static_cast<int>(i)); }

  TIngaveToets* AddIngave(TGroep* groep, TVak* vak, const std::string& code) {
    auto made = std::make_unique<TIngaveToets>();
    made->InitNew();
    made->SetGroep(groep);
    made->SetVak(vak);
    made->SetCode(code);
    made->SetValueType(vtNumerical);
    TIngaveToets* toets = made.get();
    groep->Toetsen()->Add(std::move(made));
    return toets;
  }

  TBasePunt* AddPunt(TBaseToets* toets, size_t pupil, int64_t raw) {
    TBasePunt* punt = GNotilo()->Punten()->AddPunt(toets, true);
    punt->SetLeerling(Pupil(pupil));
    punt->GetValue()->SetAsFloat(TFixed::FromRaw(raw));
    return punt;
  }

  static TBron* AddBron(TBronList* list, const std::string& code, int bronID, TBronType type, TBronSubType subType) {
    TBron* bron = list->AddBron(true);
    bron->SetCode(code);
    bron->SetBronID(bronID);
    bron->SetBronType(type);
    bron->SetBronSubType(subType);
    return bron;
  }

  // A new gradebook on the service, current here and saved: settings, code
  // lists, two groups with memberships, subjects, tests, points and sources.
  void SavedGradebook() {
    NewServerGradebook("Verloren antwoorden");
    TNotilo& n = *GNotilo();
    for (int64_t pupilID : pupilIDs) {
      TLeerling* leerling = n.Leerlingen()->AddLeerling(false);
      leerling->OID().SetAsInt64(pupilID);
      leerling->SetObjectState(posClean);
    }
    TConfiguratie& config = *n.Configuratie();
    codeA = config.AfwezigCodes()->AddAfwezigCode(true);
    codeA->SetCode("A");
    codeA->SetOmschrijving("Afwezig");
    codeZ = config.AfwezigCodes()->AddAfwezigCode(true);
    codeZ->SetCode("Z");
    codeZ->SetOmschrijving("Ziek");
    exam = config.TypeBeoordelingen()->AddTypeBeoordeling(true);
    exam->SetCode("EXAM");
    exam->SetOmschrijving("Examen");
    g3A = n.Groepen()->AddGroep(true);
    g3A->SetOmschrijving("3A");
    g3B = n.Groepen()->AddGroep(true);
    g3B->SetOmschrijving("3B");
    for (size_t i = 0; i < 2; ++i) Pupil(i)->AddToGroep(g3A, EncodeDate(2024, 9, 1));
    lid1 = Pupil(0)->Leden()->FindByGroep(g3A);
    lid2 = Pupil(1)->Leden()->FindByGroep(g3A);
    wis = g3A->Vakken()->AddVak(true);
    wis->SetGroep(g3A);
    wis->SetCode("WIS");
    wis->SetNaam("Wiskunde");
    fr = g3A->Vakken()->AddVak(true);
    fr->SetGroep(g3A);
    fr->SetCode("FR");
    fr->SetNaam("Frans");
    t1 = AddIngave(g3A, wis, "T1");
    t1->SetTypeBeoordeling(exam);
    t2 = AddIngave(g3A, wis, "T2");
    p1t1 = AddPunt(t1, 0, 75000);
    p2t1 = AddPunt(t1, 1, 60000);
    p1t2 = AddPunt(t2, 0, 80000);
    klasBron = AddBron(g3A->Bronnen(), "3A", 501, btLesverdeling, bstKlas);
    vakBron = AddBron(wis->Bronnen(), "WIS", 88, btLesverdeling, bstIngerichtVak);
    SaveNotiloData();
    // Its record is on the service, as for a gradebook opened from there.
    n.SetObjectState(posClean);
  }

  // Of every kind a deleted, a changed and a new object, new children of new
  // parents among them.
  void Change() {
    TNotilo& n = *GNotilo();
    TConfiguratie& config = *n.Configuratie();
    config.SetRowHeight(26);
    codeZ->SetObjectState(posDelete);
    codeA->SetOmschrijving("Afwezig, gewettigd");
    TAfwezigCode* codeB = config.AfwezigCodes()->AddAfwezigCode(true);
    codeB->SetCode("B");
    codeB->SetOmschrijving("Buitenland");
    TTypeBeoordeling* prac = config.TypeBeoordelingen()->AddTypeBeoordeling(true);
    prac->SetCode("PRAC");
    prac->SetOmschrijving("Practicum");

    g3B->SetObjectState(posDelete);
    g3A->SetOmschrijving("3A wiskunde");
    TGroep* g4A = n.Groepen()->AddGroep(true);
    g4A->SetOmschrijving("4A Fysica");

    lid2->SetObjectState(posDelete);
    lid1->SetKlasNummer(3);
    for (size_t i = 0; i < 2; ++i) Pupil(i)->AddToGroep(g4A, EncodeDate(2024, 9, 2));

    fr->SetObjectState(posDelete);
    wis->SetNaam("Wiskunde A");
    TVak* fys = g4A->Vakken()->AddVak(true);
    fys->SetGroep(g4A);
    fys->SetCode("FYS");
    fys->SetNaam("Fysica");
    TVak* ned = g3A->Vakken()->AddVak(true);
    ned->SetGroep(g3A);
    ned->SetCode("NED");
    ned->SetNaam("Nederlands");

    t2->SetDeleted(true);
    p1t2->SetDeleted(true);
    t1->SetOmschrijving("Breuken");
    TIngaveToets* f1 = AddIngave(g4A, fys, "F1");
    f1->SetTypeBeoordeling(prac);
    auto made = std::make_unique<TBerekenToets>();
    made->InitNew();
    made->SetGroep(g4A);
    made->SetVak(fys);
    made->SetCode("FTOT");
    TBerekenToets* ftot = made.get();
    g4A->Toetsen()->Add(std::move(made));
    ftot->SetFormule("F1*2");
    TIngaveToets* n1 = AddIngave(g3A, ned, "N1");

    p2t1->SetDeleted(true);
    p1t1->GetValue()->SetAsFloat(TFixed::FromRaw(85000));
    p1t1->MarkDirty();
    AddPunt(f1, 0, 90000);
    AddPunt(f1, 1, 55000);
    AddPunt(n1, 0, 70000);
    auto* overtypt = static_cast<TBerekenPunt*>(GNotilo()->Punten()->AddPunt(ftot, true));
    overtypt->SetLeerling(Pupil(1));
    overtypt->SetTochIngegeven(true);
    overtypt->GetValue()->SetAsFloat(TFixed::FromRaw(123456));

    vakBron->SetObjectState(posDelete);
    klasBron->SetOmschrijving("Klas 3A");
    AddBron(g4A->Bronnen(), "4A", 502, btLesverdeling, bstKlas);
    AddBron(ftot->PeriodeBronnen(), "P1", 77, btRapport, bstPeriode);
    AddBron(fys->Bronnen(), "FYS", 89, btLesverdeling, bstIngerichtVak);
  }

  TJSONData List(const std::string& resource, const std::string& query) {
    return client.RESTGetList(resource, "", query + "&Limit=0");
  }

  // The service's rows of the current gradebook.
  TStoreImage StoreImage() {
    const std::string notilo = "Notilo=" + GNotilo()->OID().AsString();
    std::map<std::string, TJSONData> rows;
    for (const char* resource :
         {"NotiloParameter", "notilogroep", "NotiloLid", "notilovak", "notilotoets", "NotiloPunt", "notilobron"})
      rows[resource] = List(resource, notilo);
    rows["notilo"] = List("notilo", "ID=" + GNotilo()->OID().AsString());
    // What each ID names, by resource.
    std::map<std::pair<std::string, std::string>, std::string> names;
    const auto id = [](const TJSONData& row, const char* member) {
      const auto it = row.find(member);
      return it == row.end() ? std::string() : it->is_string() ? it->get<std::string>() : it->dump();
    };
    const auto name = [&](const char* resource, const std::string& value) {
      const auto it = names.find({resource, value});
      return it == names.end() ? "?" + value : it->second;
    };
    for (const TJSONData& row : rows["NotiloParameter"])
      names[{"NotiloParameter", id(row, "ID")}] = id(row, "ParameterType") + ":" + id(row, "Code");
    for (const TJSONData& row : rows["notilogroep"]) names[{"notilogroep", id(row, "ID")}] = id(row, "Omschrijving");
    for (const TJSONData& row : rows["notilovak"])
      names[{"notilovak", id(row, "ID")}] = name("notilogroep", id(row, "GroepID")) + "/" + id(row, "Code");
    for (const TJSONData& row : rows["notilotoets"])
      names[{"notilotoets", id(row, "ID")}] = name("notilovak", id(row, "VakID")) + "/" + id(row, "Code");
    const std::map<std::string, const char*> references{
        {"GroepID", "notilogroep"}, {"VakID", "notilovak"},          {"ToetsID", "notilotoets"},
        {"TypeBeoordelingID", "NotiloParameter"}, {"SymboolID", "NotiloParameter"}, {"VolgendeToetsID", "notilotoets"}};
    TStoreImage image;
    for (auto& [resource, list] : rows) {
      for (const TJSONData& row : list) {
        nlohmann::json plain = nlohmann::json::parse(row.dump());
        plain.erase("ID");
        if (plain.contains("NotiloID")) plain["NotiloID"] = "gradebook";
        for (const auto& [member, target] : references)
          if (plain.contains(member)) plain[member] = name(target, id(row, member.c_str()));
        if (resource == "notilobron") {
          const std::string subType = id(row, "SubType");
          const char* owner = subType == "bstKlas"           ? "notilogroep"
                              : subType == "bstIngerichtVak" ? "notilovak"
                                                             : "notilotoets";
          plain["Source"] = name(owner, id(row, "Source"));
        }
        image[resource].push_back(plain.dump());
      }
      std::sort(image[resource].begin(), image[resource].end());
    }
    return image;
  }

  // Every object of the gradebook settled: clean, or deleted.
  static std::vector<std::string> Unsettled() {
    std::vector<std::string> unsettled;
    tiWalkObjectTree(GNotilo(), [&](TtiObject* obj) {
      const TPerObjectState state = obj->ObjectState();
      if (state == posCreate || state == posUpdate || state == posDelete)
        unsettled.push_back(std::string(obj->ClassName()) + " " + obj->OID().AsString() + " " +
                            obj->ObjectStateAsString());
    });
    return unsettled;
  }

  // Where the model and the service differ: every live column, subject,
  // membership and point of the model is the row under its ID, and the
  // service holds no other row of those kinds.
  std::vector<std::string> ModelAgainstStore() {
    const std::string notilo = "Notilo=" + GNotilo()->OID().AsString();
    const auto member = [](const TJSONData& row, const char* name) {
      const auto it = row.find(name);
      return it == row.end() ? std::string() : it->is_string() ? it->get<std::string>() : it->dump();
    };
    // Resource -> ID -> what the row names.
    std::map<std::string, std::map<std::string, std::string>> store;
    for (const TJSONData& row : List("notilotoets", notilo))
      store["notilotoets"][member(row, "ID")] = member(row, "VakID") + "/" + member(row, "Code");
    for (const TJSONData& row : List("notilovak", notilo))
      store["notilovak"][member(row, "ID")] = member(row, "GroepID") + "/" + member(row, "Code");
    for (const TJSONData& row : List("NotiloLid", notilo))
      store["NotiloLid"][member(row, "ID")] = member(row, "GroepID") + "/" + member(row, "PersoonID");
    for (const TJSONData& row : List("NotiloPunt", notilo))
      store["NotiloPunt"][member(row, "ID")] = member(row, "PersoonID") + "/" + member(row, "ToetsID");
    std::map<std::string, std::map<std::string, std::string>> model;
    const auto oid = [](const TtiObject* o) { return o != nullptr ? o->OID().AsString() : std::string("-"); };
    tiWalkObjectTree(GNotilo(), [&](TtiObject* obj) {
      if (obj->IsList() || IsDeletedState(*obj)) return;
      if (auto* toets = dynamic_cast<TBaseToets*>(obj))
        model["notilotoets"][oid(obj)] = oid(toets->Vak()) + "/" + toets->Code();
      else if (auto* vak = dynamic_cast<TVak*>(obj))
        model["notilovak"][oid(obj)] = oid(vak->Groep()) + "/" + vak->Code();
      else if (auto* lid = dynamic_cast<TLid*>(obj))
        model["NotiloLid"][oid(obj)] = oid(lid->Groep()) + "/" + oid(lid->Leerling());
      else if (auto* punt = dynamic_cast<TBasePunt*>(obj); punt != nullptr && !punt->IsEmpty())
        model["NotiloPunt"][oid(obj)] = oid(punt->Leerling()) + "/" + oid(punt->Toets());
    });
    const auto named = [](const auto& side, const std::string& resource, const std::string& id) {
      const auto rows = side.find(resource);
      if (rows == side.end()) return std::string();
      const auto row = rows->second.find(id);
      return row == rows->second.end() ? std::string() : row->second;
    };
    std::vector<std::string> differences;
    for (const auto& [resource, rows] : store)
      for (const auto& [id, name] : rows)
        if (named(model, resource, id) != name) differences.push_back("store " + resource + "/" + id + " " + name);
    for (const auto& [resource, objects] : model)
      for (const auto& [id, name] : objects)
        if (named(store, resource, id) != name) differences.push_back("model " + resource + "/" + id + " " + name);
    return differences;
  }

  // The service's rows but the gradebook's own record, which carries the
  // use stamp (the minute) that a window's save sets.
  TStoreImage RowsImage() {
    TStoreImage image = StoreImage();
    image.erase("notilo");
    return image;
  }

  // The object's own save group on the object alone, as a window saves it.
  static void Save(TtiObject* obj) { dynamic_cast<TBaseObject&>(*obj).Save(); }

  // How many of the requests since they were cleared start with `start`.
  size_t CountRequests(const std::string& start) {
    const std::vector<std::string> sent = RESTRequests();
    return static_cast<size_t>(
        std::count_if(sent.begin(), sent.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; }));
  }

  std::vector<int64_t> pupilIDs;
  TAfwezigCode *codeA = nullptr, *codeZ = nullptr;
  TTypeBeoordeling* exam = nullptr;
  TGroep *g3A = nullptr, *g3B = nullptr;
  TLid *lid1 = nullptr, *lid2 = nullptr;
  TVak *wis = nullptr, *fr = nullptr;
  TIngaveToets *t1 = nullptr, *t2 = nullptr;
  TBasePunt *p1t1 = nullptr, *p2t1 = nullptr, *p1t2 = nullptr;
  TBron *klasBron = nullptr, *vakBron = nullptr;
};

class LostReplyTest : public LostReplyFixture, public ::testing::WithParamInterface<TMode> {};

TEST_P(LostReplyTest, ASaveFailedAtAnyRequestAndSavedAgainEqualsAFaultFreeSave) {
  const TMode mode = GetParam();
  SavedGradebook();
  Change();
  standIn->ClearRequests();
  SaveNotiloData();
  // "METHOD resource" of each request, in order.
  std::vector<std::string> requests;
  for (const std::string& sent : RESTRequests()) requests.push_back(sent.substr(0, sent.find('/')));
  const TStoreImage expected = StoreImage();
  ASSERT_GE(requests.size(), 30u);

  std::printf("position | request              | mode         | first save | second save\n");
  for (size_t position = 1; position <= requests.size(); ++position) {
    const std::string request = requests[position - 1];
    SCOPED_TRACE(std::to_string(position) + " " + request);
    SavedGradebook();
    Change();
    standIn->ClearRequests();
    standIn->SetFaults(std::string(mode.Fault) + "@" + std::to_string(position));
    std::string first = "failed";
    try {
      SaveNotiloData();
      first = "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Fout bij bewaren gegevens: ", 0), 0u) << e.what();
    }
    // Only the transport may get a request across after all: libcurl sends a
    // PUT, DELETE or GET again on a fresh connection when a kept-alive one
    // closes without a reply; never a POST.
    const bool repeatable = mode.Fault == std::string("drop") || mode.Fault == std::string("applied-drop");
    if (!repeatable || request.rfind("POST", 0) == 0) {
      EXPECT_EQ(first, "failed") << "a save that lost a request reports it";
    }
    standIn->SetFaults("");
    standIn->ClearRequests();
    try {
      SaveNotiloData();
    } catch (const Exception& e) {
      ADD_FAILURE() << "the save after it fails: " << e.what();
      std::printf("%8zu | %-20s | %-12s | %-10s | FAILED: %s\n", position, request.c_str(), mode.Name, first.c_str(),
                  e.what());
      continue;
    }
    const std::vector<std::string> second = RESTRequests(true);
    // Each change goes once; a create of unknown outcome is looked for first.
    EXPECT_EQ(std::set<std::string>(second.begin(), second.end()).size(), second.size());
    EXPECT_EQ(Unsettled(), std::vector<std::string>{});
    const TStoreImage image = StoreImage();
    EXPECT_EQ(image, expected);
    standIn->ClearRequests();
    SaveNotiloData();
    EXPECT_EQ(RESTRequests(true), std::vector<std::string>{}) << "a third save has nothing left to send";
    std::printf("%8zu | %-20s | %-12s | %-10s | %zu requests, store %s\n", position, request.c_str(), mode.Name,
                first.c_str(), second.size(), image == expected ? "as without fault" : "DIFFERS");
  }
}

// A create whose reply was lost, and the object deleted (or, for a point,
// emptied) by the teacher before the next save: the row the service stored
// after all is looked for and deleted, so a reopened gradebook lacks it.
TEST_F(LostReplyFixture, ACreateWhoseReplyWasLostAndThatIsDeletedSinceLeavesNoRow) {
  struct TCase {
    const char* Name;
    const char* Resource;
    std::function<TtiObject*()> Add;
    std::function<void(TtiObject&)> Delete;
  };
  const auto addPunt = [this]() -> TtiObject* { return AddPunt(t2, 1, 65000); };
  const TCase cases[] = {
      {"point deleted", "NotiloPunt", addPunt,
       [](TtiObject& o) { static_cast<TBasePunt&>(o).SetDeleted(true); }},
      {"point emptied", "NotiloPunt", addPunt,
       [](TtiObject& o) {
         auto& punt = static_cast<TBasePunt&>(o);
         TDisplayPuntenIngave row;
         row.Leerling = punt.Leerling();
         row.Toets = punt.Toets();
         row.SetPunt(&punt);
         row.SetPuntAsString("");
       }},
      {"group", "notilogroep",
       []() -> TtiObject* {
         TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
         groep->SetOmschrijving("4A Fysica");
         return groep;
       },
       // As the groups window deletes a group.
       [](TtiObject& o) { o.SetObjectState(posDelete); }},
      {"subject", "notilovak",
       [this]() -> TtiObject* {
         TVak* vak = g3A->Vakken()->AddVak(true);
         vak->SetGroep(g3A);
         vak->SetCode("NED");
         vak->SetNaam("Nederlands");
         return vak;
       },
       // As the points window deletes a subject.
       [](TtiObject& o) { o.SetObjectState(o.NeverStored() ? posDeleted : posDelete); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SavedGradebook();
    const TStoreImage before = StoreImage();
    TtiObject* obj = c.Add();
    standIn->ClearRequests();
    standIn->SetFaults("applied-drop@1");
    EXPECT_THROW(SaveNotiloData(), Exception);
    standIn->SetFaults("");
    EXPECT_EQ(RESTRequests(), std::vector<std::string>{std::string("POST ") + c.Resource});
    ASSERT_TRUE(obj->CreateOutcomeUnknown());
    EXPECT_EQ(obj->SaveOutcome(), soUnknown);
    EXPECT_NE(StoreImage(), before) << "the service stored the row";

    c.Delete(*obj);
    standIn->ClearRequests();
    SaveNotiloData();
    EXPECT_EQ(obj->ObjectState(), posDeleted);
    EXPECT_EQ(obj->SaveOutcome(), soStored);
    const std::vector<std::string> sent = RESTRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind(std::string("GET ") + c.Resource, 0), 0u) << sent[0];
    EXPECT_EQ(sent[1], std::string("DELETE ") + c.Resource + "/" + obj->OID().AsString());
    EXPECT_EQ(StoreImage(), before);

    // Reopened, the gradebook shows what it held before the lost create.
    OpenNotiloByID("notilo", "", "", "", static_cast<int>(GNotilo()->GetID()));
    TNotilo& reopened = *GNotilo();
    std::vector<std::string> groepen;
    TGroep* groep = nullptr;
    for (TtiObject* item : *reopened.Groepen()) {
      auto* g = static_cast<TGroep*>(item);
      groepen.push_back(g->Omschrijving());
      if (g->Omschrijving() == "3A") groep = g;
    }
    std::sort(groepen.begin(), groepen.end());
    EXPECT_EQ(groepen, (std::vector<std::string>{"3A", "3B"}));
    ASSERT_NE(groep, nullptr);
    groep->Vakken()->Read();
    groep->Toetsen()->Read();
    groep->Punten()->Read();
    EXPECT_EQ(groep->Vakken()->Count(), 2);
    EXPECT_EQ(groep->Punten()->Count(), 3);
  }
}

// How the service numbers new rows: never an ID it handed out before, or the
// highest ID it holds + 1, which gives a deleted last row's ID to the next.
struct TIDMode {
  const char* Name;
  bool Reuse;
};

void PrintTo(const TIDMode& mode, std::ostream* os) { *os << mode.Name; }

class LostDeleteTest : public LostReplyFixture, public ::testing::WithParamInterface<TIDMode> {
protected:
  void SetUp() override {
    LostReplyFixture::SetUp();
    standIn->SetReuseIDs(GetParam().Reuse);
  }
  void TearDown() override {
    standIn->SetReuseIDs(false);
    LostReplyFixture::TearDown();
  }

  // The points entry's row of a pupil in a column, as the dialog makes it.
  TDisplayPuntenIngave& Entry(TBaseToets* toets, size_t pupil) {
    entry = std::make_unique<TDisplayPuntenIngave>();
    entry->Leerling = Pupil(pupil);
    entry->Toets = toets;
    entry->SetPunt(GNotilo()->Punten()->FindPunt(Pupil(pupil), toets));
    return *entry;
  }

  TIngaveToets* SavedColumn(const std::string& code) {
    TIngaveToets* toets = AddIngave(g3A, wis, code);
    toets->SetTypeBeoordeling(exam);
    toets->Save();
    return toets;
  }

  std::unique_ptr<TDisplayPuntenIngave> entry;
};

// A delete whose reply was lost stays marked, and meanwhile a new row may get
// its ID. The next save reads the row first and deletes it only when it is
// still the deleted object's; gone, or another record, counts as deleted.
// The service then holds what the same steps leave without a fault.
TEST_P(LostDeleteTest, ADeleteFinishedLaterRemovesOnlyTheRowItMeant) {
  struct TCase {
    const char* Name;
    // Fails the delete's save: "applied-500" after the service applied it.
    const char* Fault;
    // Marks the object deleted (saving what goes before it) and returns it.
    std::function<TtiObject*()> Delete;
    // What the teacher does before the next whole save; the new object that
    // a service reusing IDs numbers as the deleted one, or none.
    std::function<TtiObject*()> Then;
    // The object is typed again and so stays.
    bool Revived = false;
  };
  const auto newPointSavedAlone = [this]() -> TtiObject* {
    TBasePunt* punt = AddPunt(t2, 1, 65000);
    punt->Save();
    return punt;
  };
  // The first pupil's point of T2 emptied in the points entry: a delete.
  const auto emptied = [this]() -> TtiObject* {
    Entry(t2, 0).SetPuntAsString("");
    return p1t2;
  };
  const TCase cases[] = {
      {"point, applied", "applied-500@1", [this] { p1t2->SetDeleted(true); return p1t2; }, newPointSavedAlone},
      {"point, not applied", "500@1", [this] { p1t2->SetDeleted(true); return p1t2; }, newPointSavedAlone},
      {"point emptied in the points entry, then another pupil's mark", "applied-500@1", emptied, newPointSavedAlone},
      {"point emptied in the points entry, then typed again", "applied-500@1", emptied,
       [this]() -> TtiObject* {
         entry->SetPuntAsString("9");
         p1t2->Save();
         return p1t2;
       },
       true},
      {"point emptied and typed again, delete not applied", "500@1", emptied,
       [this]() -> TtiObject* {
         entry->SetPuntAsString("9");
         p1t2->Save();
         return nullptr;
       },
       true},
      {"point of a deleted column, then a new column with a mark, saved at once", "applied-500@1",
       [this] {
         // As the points window deletes a column: its points with it.
         t2->SetDeleted(true);
         p1t2->SetDeleted(true);
         return p1t2;
       },
       [this]() -> TtiObject* {
         TIngaveToets* t3 = AddIngave(g3A, wis, "T3");
         t3->SetTypeBeoordeling(exam);
         return AddPunt(t3, 0, 90000);
       }},
      {"column, its points deleted first", "applied-500@1",
       [this] {
         // As the points window deletes a column: its points with it.
         t2->SetDeleted(true);
         p1t2->SetDeleted(true);
         p1t2->Save();
         return t2;
       },
       [this]() -> TtiObject* {
         TIngaveToets* t3 = SavedColumn("T3");
         AddPunt(t3, 0, 90000)->Save();
         AddPunt(t3, 1, 40000)->Save();
         return t3;
       }},
      {"column, not applied", "500@1",
       [this] {
         // As the points window deletes a column: its points with it.
         t2->SetDeleted(true);
         p1t2->SetDeleted(true);
         p1t2->Save();
         return t2;
       },
       [this]() -> TtiObject* { return SavedColumn("T3"); }},
      {"subject", "applied-500@1",
       [this] {
         fr->SetObjectState(posDelete);
         return fr;
       },
       [this]() -> TtiObject* {
         TVak* ned = g3A->Vakken()->AddVak(true);
         ned->SetGroep(g3A);
         ned->SetCode("NED");
         ned->SetNaam("Nederlands");
         ned->Save();
         return ned;
       }},
      {"membership", "applied-500@1",
       [this] {
         lid2->SetObjectState(posDelete);
         return lid2;
       },
       [this]() -> TtiObject* {
         Pupil(1)->AddToGroep(g3B, EncodeDate(2024, 9, 2));
         TLid* lid = Pupil(1)->Leden()->FindByGroep(g3B);
         lid->Save();
         return lid;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without a fault: what the service must hold in the end.
    SavedGradebook();
    Save(c.Delete());
    c.Then();
    SaveNotiloData();
    const TStoreImage expected = RowsImage();
    entry.reset();

    SavedGradebook();
    TtiObject* gone = c.Delete();
    const std::string oldID = gone->OID().AsString();
    standIn->ClearRequests();
    standIn->SetFaults(c.Fault);
    EXPECT_THROW(Save(gone), Exception);
    standIn->SetFaults("");
    ASSERT_EQ(gone->ObjectState(), posDelete);
    EXPECT_TRUE(gone->DeleteOutcomeUnknown());
    TtiObject* made = c.Then();
    SaveNotiloData();
    if (made != nullptr && GetParam().Reuse && std::string(c.Fault).rfind("applied", 0) == 0) {
      EXPECT_EQ(made->OID().AsString(), oldID) << "the service gave the deleted row's ID to the new one";
    }
    EXPECT_EQ(gone->ObjectState(), c.Revived ? posClean : posDeleted);
    EXPECT_EQ(Unsettled(), std::vector<std::string>{});
    EXPECT_EQ(RowsImage(), expected);
    EXPECT_EQ(ModelAgainstStore(), std::vector<std::string>{});
    entry.reset();
  }
}

// An ordinary delete sends its DELETE and nothing more; only a delete whose
// earlier attempt went unanswered reads its row first.
TEST_P(LostDeleteTest, OnlyADeleteWhoseOutcomeIsUnknownReadsItsRowFirst) {
  SavedGradebook();
  p2t1->SetDeleted(true);
  standIn->ClearRequests();
  SaveNotiloData();
  EXPECT_EQ(RESTRequests(), std::vector<std::string>{"DELETE NotiloPunt/" + p2t1->OID().AsString()});

  p1t2->SetDeleted(true);
  standIn->ClearRequests();
  standIn->SetFaults("500@1");
  EXPECT_THROW(SaveNotiloData(), Exception);
  // A read refused on the way tells nothing of the row: the delete's outcome stays unknown.
  standIn->SetFaults("status@1:403");
  EXPECT_THROW(SaveNotiloData(), Exception);
  EXPECT_TRUE(p1t2->DeleteOutcomeUnknown());
  standIn->SetFaults("");
  standIn->ClearRequests();
  SaveNotiloData();
  const std::string id = p1t2->OID().AsString();
  EXPECT_EQ(RESTRequests(), (std::vector<std::string>{"GET NotiloPunt/" + id, "DELETE NotiloPunt/" + id}));
  EXPECT_EQ(p1t2->ObjectState(), posDeleted);
}

// A code-list entry or a source deleted, the reply to its DELETE lost; then
// another gradebook makes the same entry (every new gradebook makes the same
// default codes), which a service reusing IDs numbers as the deleted row.
// The delete finished later reads that row, sees another gradebook's, and
// leaves it; a row still its own (the delete not applied) is deleted.
TEST_P(LostDeleteTest, ADeleteFinishedLaterNeverTouchesAnotherGradebooksRow) {
  struct TCase {
    const char* Name;
    const char* Resource;
    // Made and saved alone, so that its row is the resource's last.
    std::function<TtiObject*()> Make;
    // The same entry, of the gradebook with that ID.
    std::function<TJSONData(int64_t)> Same;
  };
  const TCase cases[] = {
      {"absence code", "NotiloParameter",
       []() -> TtiObject* {
         TAfwezigCode* code = GNotilo()->Configuratie()->AfwezigCodes()->AddAfwezigCode(true);
         code->SetCode("B");
         code->SetOmschrijving("Buitenland");
         code->Save();
         return code;
       },
       [](int64_t notilo) {
         return TJSONData{{"ParameterType", TAfwezigCode::StaticParameterType()}, {"Code", "B"},
                          {"Omschrijving", "Buitenland"}, {"NotiloID", notilo}};
       }},
      {"evaluation type", "NotiloParameter",
       []() -> TtiObject* {
         TTypeBeoordeling* type = GNotilo()->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
         type->SetCode("PRAC");
         type->SetOmschrijving("Practicum");
         type->Save();
         return type;
       },
       [](int64_t notilo) {
         return TJSONData{{"ParameterType", TTypeBeoordeling::StaticParameterType()}, {"Code", "PRAC"},
                          {"Omschrijving", "Practicum"}, {"NotiloID", notilo}};
       }},
      {"source", "notilobron",
       [this]() -> TtiObject* {
         TBron* bron = AddBron(wis->Bronnen(), "WIS2", 90, btLesverdeling, bstIngerichtVak);
         bron->Save();
         return bron;
       },
       [](int64_t notilo) {
         return TJSONData{{"NotiloID", notilo}, {"BronType", "btLesverdeling"}, {"Code", "WIS2"}, {"ExterneID", 90},
                          {"Omschrijving", "WIS2"}, {"SubType", "bstIngerichtVak"}, {"Source", "1"}};
       }},
  };
  for (const TCase& c : cases) {
    for (const char* fault : {"applied-500@1", "500@1"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + fault);
      const bool applied = std::string(fault).rfind("applied", 0) == 0;
      SavedGradebook();
      const TStoreImage expected = RowsImage();
      TtiObject* gone = c.Make();
      const std::string id = gone->OID().AsString();
      gone->SetObjectState(posDelete);
      standIn->SetFaults(fault);
      EXPECT_THROW(Save(gone), Exception);
      standIn->SetFaults("");
      ASSERT_TRUE(gone->DeleteOutcomeUnknown());

      const int64_t other =
          RowRequiredInt64(client.RESTPost("notilo", TJSONData{{"Naam", "Ander notiloje"}, {"Schooljaar", 2026}}), "ID");
      const int64_t otherRow = RowRequiredInt64(client.RESTPost(c.Resource, c.Same(other)), "ID");
      if (GetParam().Reuse && applied) {
        EXPECT_EQ(std::to_string(otherRow), id) << "the other gradebook's entry got the deleted row's ID";
      }
      standIn->ClearRequests();
      SaveNotiloData();
      EXPECT_EQ(gone->ObjectState(), posDeleted);
      EXPECT_EQ(CountRequests(std::string("GET ") + c.Resource + "/" + id), 1u);
      EXPECT_EQ(CountRequests(std::string("DELETE ") + c.Resource + "/" + id), applied ? 0u : 1u);
      const TJSONData kept = client.RESTGetList(c.Resource, std::to_string(otherRow), "");
      ASSERT_EQ(kept.size(), 1u) << "the other gradebook keeps its entry";
      EXPECT_EQ(kept[0]["NotiloID"], other);
      EXPECT_EQ(Unsettled(), std::vector<std::string>{});
      EXPECT_EQ(RowsImage(), expected);
    }
  }
}

// A group's description, a subject's or a column's code changed, the change
// failing; then the object is deleted. Only a delete whose own DELETE went
// unanswered reads the row first, and it knows the row by the key the
// service last confirmed or by one sent since, whichever the service holds.
TEST_P(LostDeleteTest, ADeleteFinishedLaterKnowsItsRowByTheKeysTheServiceMayHold) {
  struct TObject {
    const char* Name;
    const char* Resource;
    std::function<TtiObject*()> Make;
    std::function<void(TtiObject&, const std::string&)> SetKey;
    const char* Key;
  };
  const TObject objects[] = {
      {"group", "notilogroep",
       []() -> TtiObject* {
         TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
         groep->SetOmschrijving("2C leeg");
         groep->Save();
         return groep;
       },
       [](TtiObject& o, const std::string& key) { static_cast<TGroep&>(o).SetOmschrijving(key); }, "2C leeg"},
      {"subject", "notilovak",
       [this]() -> TtiObject* {
         TVak* vak = g3A->Vakken()->AddVak(true);
         vak->SetGroep(g3A);
         vak->SetCode("NED");
         vak->SetNaam("Nederlands");
         vak->Save();
         return vak;
       },
       [](TtiObject& o, const std::string& key) { static_cast<TVak&>(o).SetCode(key); }, "NED"},
      {"column", "notilotoets", [this]() -> TtiObject* { return SavedColumn("T3"); },
       [](TtiObject& o, const std::string& key) { static_cast<TBaseToets&>(o).SetCode(key); }, "T3"},
  };
  struct TOrder {
    const char* Name;
    // The change's fault; then Annuleren's resend and its fault, when given.
    const char* Change;
    const char* Annuleren;
    // The delete's own save and its fault; none: the whole save sends it.
    const char* Delete;
    // What the whole save sends of the resource: "GET" and/or "DELETE".
    std::vector<std::string> Sends;
  };
  const TOrder orders[] = {
      {"change not applied, then deleted", "500@1", nullptr, nullptr, {"DELETE"}},
      {"change applied and its reply lost, then its delete not applied", "applied-500@1", nullptr, "500@1",
       {"GET", "DELETE"}},
      {"change not applied, then its delete not applied", "500@1", nullptr, "500@1", {"GET", "DELETE"}},
      {"change applied and its reply lost, Annuleren's resend failing, then its delete not applied", "applied-500@1",
       "500@1", "500@1", {"GET", "DELETE"}},
      {"change applied and its reply lost, Annuleren's resend applied and its reply lost, then its delete not applied",
       "applied-500@1", "applied-500@1", "500@1", {"GET", "DELETE"}},
      {"change applied and its reply lost, then its delete applied and its reply lost", "applied-500@1", nullptr,
       "applied-500@1", {"GET"}},
  };
  for (const TObject& o : objects) {
    for (const TOrder& order : orders) {
      SCOPED_TRACE(std::string(o.Name) + ": " + order.Name);
      SavedGradebook();
      const TStoreImage expected = RowsImage();
      TtiObject* obj = o.Make();
      const std::string id = obj->OID().AsString();
      TStoredCopy copy(*obj);
      o.SetKey(*obj, std::string(o.Key) + " bis");
      standIn->SetFaults(order.Change);
      EXPECT_THROW(Save(obj), Exception);
      if (order.Annuleren != nullptr) {
        standIn->SetFaults(order.Annuleren);
        ASSERT_EQ(copy.Restore(), TStoredCopy::rsToSend);
        EXPECT_EQ(obj->ObjectState(), posUpdate);
        EXPECT_THROW(Save(obj), Exception);
      }
      obj->SetObjectState(posDelete);
      EXPECT_FALSE(obj->DeleteOutcomeUnknown()) << "an unanswered change leaves the row under its ID";
      if (order.Delete != nullptr) {
        standIn->SetFaults(order.Delete);
        EXPECT_THROW(Save(obj), Exception);
        EXPECT_TRUE(obj->DeleteOutcomeUnknown());
      }
      standIn->SetFaults("");
      standIn->ClearRequests();
      SaveNotiloData();
      std::vector<std::string> sent;
      for (const std::string& r : RESTRequests())
        if (r.find(std::string(" ") + o.Resource) != std::string::npos) sent.push_back(r);
      std::vector<std::string> sends;
      for (const std::string& verb : order.Sends) sends.push_back(verb + " " + o.Resource + "/" + id);
      EXPECT_EQ(sent, sends);
      EXPECT_EQ(obj->ObjectState(), posDeleted);
      EXPECT_EQ(Unsettled(), std::vector<std::string>{});
      EXPECT_EQ(RowsImage(), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(IDs, LostDeleteTest,
                         ::testing::Values(TIDMode{"NewIDs", false}, TIDMode{"ReusedIDs", true}),
                         [](const ::testing::TestParamInfo<TIDMode>& info) { return std::string(info.param.Name); });

// A create whose reply was lost, then edited where its row is recognised
// (a column's or subject's code, a group's description, a membership's start):
// the next save finds the row by what the create sent and updates it, so the
// service holds one row, as without the fault.
TEST_F(LostReplyFixture, ACreateWhoseReplyWasLostIsFoundByWhatItSentThoughEditedSince) {
  struct TCase {
    const char* Name;
    const char* Resource;
    std::function<TtiObject*()> Add;
    std::function<void(TtiObject&)> Edit;
  };
  const TCase cases[] = {
      {"column renamed", "notilotoets",
       [this]() -> TtiObject* {
         TIngaveToets* toets = AddIngave(g3A, wis, "N1");
         toets->SetTypeBeoordeling(exam);
         return toets;
       },
       [](TtiObject& o) { static_cast<TBaseToets&>(o).SetCode("N2"); }},
      {"subject renamed", "notilovak",
       [this]() -> TtiObject* {
         TVak* vak = g3A->Vakken()->AddVak(true);
         vak->SetGroep(g3A);
         vak->SetCode("NED");
         vak->SetNaam("Nederlands");
         return vak;
       },
       [](TtiObject& o) { static_cast<TVak&>(o).SetCode("NL"); }},
      {"group renamed", "notilogroep",
       []() -> TtiObject* {
         TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
         groep->SetOmschrijving("4A");
         return groep;
       },
       [](TtiObject& o) { static_cast<TGroep&>(o).SetOmschrijving("4B"); }},
      {"membership's start moved", "NotiloLid",
       [this]() -> TtiObject* {
         Pupil(1)->AddToGroep(g3B, EncodeDate(2024, 9, 2));
         return Pupil(1)->Leden()->FindByGroep(g3B);
       },
       [](TtiObject& o) { static_cast<TLid&>(o).SetVan(EncodeDate(2024, 9, 3)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SavedGradebook();
    TtiObject* obj = c.Add();
    c.Edit(*obj);
    SaveNotiloData();
    const TStoreImage expected = RowsImage();

    SavedGradebook();
    obj = c.Add();
    standIn->ClearRequests();
    standIn->SetFaults("applied-drop@1");
    EXPECT_THROW(Save(obj), Exception);
    standIn->SetFaults("");
    ASSERT_TRUE(obj->CreateOutcomeUnknown());
    c.Edit(*obj);
    standIn->ClearRequests();
    SaveNotiloData();
    EXPECT_EQ(CountRequests(std::string("POST ") + c.Resource), 0u) << "made once only";
    EXPECT_EQ(obj->ObjectState(), posClean);
    EXPECT_EQ(Unsettled(), std::vector<std::string>{});
    EXPECT_EQ(RowsImage(), expected);
    EXPECT_EQ(ModelAgainstStore(), std::vector<std::string>{});
  }
}

// The points entry: Aerts 5 typed and stored, emptied and deleted, then 7
// whose create's reply was lost; Annuleren puts the empty point back, and
// the row the create left is looked up by what it sent and deleted.
TEST_F(LostReplyFixture, AnnulerenOfAPointTheStoreNeverHeldPutsItsEmptyValueBack) {
  SavedGradebook();
  const TStoreImage before = RowsImage();
  TDisplayPuntenIngave row;
  row.Leerling = Pupil(1);
  row.Toets = t2;
  row.SetPunt(nullptr);
  // As the dialog's OK saves a row.
  const auto ok = [&row] {
    row.Punt()->Save();
    row.KeepSavedPunt();
  };
  row.SetPuntAsString("5");
  ok();
  row.SetPuntAsString("");
  ok();
  TBasePunt* punt = row.Punt();
  ASSERT_EQ(punt->ObjectState(), posDeleted);
  row.SetPuntAsString("7");
  standIn->ClearRequests();
  standIn->SetFaults("applied-drop@1");
  EXPECT_THROW(ok(), Exception);
  standIn->SetFaults("");
  ASSERT_TRUE(punt->CreateOutcomeUnknown());
  EXPECT_NE(RowsImage(), before) << "the service stored the 7";

  row.RestorePunt();
  ASSERT_TRUE(row.AwaitsRestoreSave());
  EXPECT_TRUE(punt->IsEmpty());
  EXPECT_EQ(row.GetPuntAsFloat(), TFixed::FromInt(-1));
  EXPECT_EQ(punt->ObjectState(), posDelete);
  standIn->ClearRequests();
  punt->Save();
  row.RestoreSaved();
  const std::vector<std::string> sent = RESTRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("GET NotiloPunt", 0), 0u) << sent[0];
  EXPECT_EQ(sent[1].rfind("DELETE NotiloPunt/", 0), 0u) << sent[1];
  EXPECT_TRUE(punt->IsEmpty());
  std::vector<std::string> unsaved = DescribeUnsavedChanges(*GNotilo());
  std::erase(unsaved, std::string("Instellingen: gegevens van het notiloje"));
  EXPECT_EQ(unsaved, std::vector<std::string>{}) << "nothing waits";
  EXPECT_EQ(RowsImage(), before);
  EXPECT_EQ(ModelAgainstStore(), std::vector<std::string>{});
}

// A service whose numbers passed 2^31: a group whose create's reply was lost
// is found again under such an ID and updated; the subject, column,
// membership and mark made in it are saved, and all is read back.
TEST_F(LostReplyFixture, AGroupNumberedPastThe32BitRangeIsFoundAgainSavedAndReadBack) {
  SavedGradebook();
  standIn->SetFirstID("notilogroep", 3000000000);
  TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
  groep->SetOmschrijving("5A");
  standIn->ClearRequests();
  standIn->SetFaults("applied-drop@1");
  EXPECT_THROW(Save(groep), Exception);
  standIn->SetFaults("");
  standIn->SetFirstID("notilogroep", 0);
  ASSERT_TRUE(groep->CreateOutcomeUnknown());

  groep->SetOmschrijving("5A Latijn");
  TVak* lat = groep->Vakken()->AddVak(true);
  lat->SetGroep(groep);
  lat->SetCode("LAT");
  lat->SetNaam("Latijn");
  TIngaveToets* l1 = AddIngave(groep, lat, "L1");
  l1->SetTypeBeoordeling(exam);
  Pupil(0)->AddToGroep(groep, EncodeDate(2024, 9, 1));
  AddPunt(l1, 0, 80000);
  standIn->ClearRequests();
  SaveNotiloData();
  EXPECT_EQ(groep->OID().AsString(), "3000000000");
  EXPECT_EQ(CountRequests("POST notilogroep"), 0u);
  EXPECT_EQ(CountRequests("PUT notilogroep/3000000000"), 1u);
  EXPECT_EQ(Unsettled(), std::vector<std::string>{});
  EXPECT_EQ(ModelAgainstStore(), std::vector<std::string>{});
  const TStoreImage saved = RowsImage();

  // Read back into the gradebook opened anew.
  auto notilo = std::make_unique<TNotilo>();
  notilo->OID().SetAsInt64(GNotilo()->GetID());
  SetGNotilo(std::move(notilo));
  LoadNotiloData();
  GNotilo()->Leden()->Read();
  TGroep* read = GNotilo()->Groepen()->FindByID(3000000000);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Omschrijving(), "5A Latijn");
  for (TtiObject* item : *GNotilo()->Groepen()) {
    auto* g = static_cast<TGroep*>(item);
    g->Vakken()->Read();
    g->Toetsen()->Read();
    g->Punten()->Read();
  }
  EXPECT_EQ(read->Vakken()->Count(), 1);
  EXPECT_EQ(read->Toetsen()->Count(), 1);
  EXPECT_EQ(read->Punten()->Count(), 1);
  EXPECT_EQ(read->Leden()->Count(), 1);
  EXPECT_EQ(ModelAgainstStore(), std::vector<std::string>{});
  EXPECT_EQ(RowsImage(), saved);
}

INSTANTIATE_TEST_SUITE_P(Modes, LostReplyTest,
                         ::testing::Values(TMode{"error", "500"}, TMode{"dropped", "drop"},
                                           TMode{"applied-drop", "applied-drop"}, TMode{"applied-500", "applied-500"}),
                         [](const ::testing::TestParamInfo<TMode>& info) {
                           std::string name = info.param.Name;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace notilo
