// What the new-maximum choices send to a stand-in web service: the column
// first, then its points at once; a failing column save loses no point.
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/commwebsite.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "server/registervisitors.h"
#include "server/restvisitor.h"
#include "tests/ui/coldlg_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmingavetoets.h"

namespace notilo {
namespace {

using testing::OnModal;
using testing::TUiStandIn;
using testing::UiTest;

// One non-GET REST request as Writes() reduces it: the method and the path after "/REST/", joined
// by a space, and the parsed JSON body, which is null when the request had no body.
struct TRequest {
  std::string Call;  // "PUT NotiloPunt/12"
  nlohmann::json Body;
};

class ToetsDialogStandInTest : public UiTest {
protected:
  // Runs once for the whole suite, before the first SetUp.
  static void SetUpTestSuite() { RegisterRESTVisitors(); }

  void SetUp() override {
    UiTest::SetUp();
    RegisterMediators();
    RegisterFallBackMediators();
    standIn = std::make_unique<TUiStandIn>();
    // The global mode is saved before it is forced on, so TearDown can restore it.
    savedRemoteMode = GRemoteMode;
    GRemoteMode = true;
    GWebSiteComm.reset();
    SetRESTConnection(nullptr);
    testing::SetStandInCredentials(*GEnvironment(), *standIn);
    client.SetURL(standIn->WebSite());
    client.TimeoutMs = 10000;
    // This needs the credentials set two lines above; a failure here stops the test before any
    // gradebook is made.
    ASSERT_TRUE(client.Authenticate(testing::kStandInUser, testing::kStandInPassword));
  }
  void TearDown() override {
    SetGNotilo(nullptr);
    GWebSiteComm.reset();
    standIn.reset();
    GRemoteMode = savedRemoteMode;
    UiTest::TearDown();
  }

  // A gradebook on the service with one column T1 (maximum 10) holding the points 8 and 9.
  void SavedGradebook() {
    auto n = std::make_unique<TNotilo>();
    const int id = standIn->AddNotilo("Kolommen", TEnvironment::CurrentSchooljaar());
    n->OID().SetAsInt64(id);
    // The configuration takes the same id as the gradebook and is marked clean, as a stored object
    // is.
    n->Configuratie()->OID().SetAsInt64(id);
    n->Configuratie()->SetObjectState(posClean);
    SetGNotilo(std::move(n));
    TNotilo& notilo = *GNotilo();
    TTypeBeoordeling* type = notilo.Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
    type->SetCode("TOETS");
    type->SetOmschrijving("Toets");
    TGroep* groep = notilo.Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("WIS");
    vak->SetNaam("Wiskunde");
    auto t = std::make_unique<TIngaveToets>();
    t->InitNew();
    t->SetGroep(groep);
    t->SetVak(vak);
    t->SetCode("T1");
    t->SetOmschrijving("Breuken");
    t->SetValueType(vtNumerical);
    t->SetTypeBeoordeling(type);
    // Only a raw pointer is kept here, because the group owns the column after the move on the
    // next line.
    toets = t.get();
    groep->Toetsen()->Add(std::move(t));
    for (double value : {8.0, 9.0}) {
      TLeerling* leerling = notilo.Leerlingen()->AddLeerling(false);
      // Each pupil is first created as a person row on the service, and the ID the service returns
      // becomes the pupil's OID.
      const nlohmann::json row =
          client.RESTPost("notilopersoon", nlohmann::json{{"Naam", "Peeters"}, {"Voornaam", "An"}, {"Geslacht", "M"}});
      leerling->OID().SetAsInt64(row.at("ID").get<int64_t>());
      leerling->SetObjectState(posClean);
      leerling->AddToGroep(groep, EncodeDate(2024, 9, 1));
      TBasePunt* punt = notilo.Punten()->AddPunt(toets, true);
      punt->SetLeerling(leerling);
      groep->Punten()->Add(static_cast<TtiObject*>(punt));
      punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
      punten.push_back(punt);
    }
    notilo.Configuratie()->SaveAllConfiguratie();
    SaveNotiloData();
    // A column still dirty after the save could add its own earlier write to the requests that the
    // tests count.
    ASSERT_FALSE(toets->Dirty());
    // After this, Writes() sees only what the dialogs cause.
    standIn->ClearRequests();
  }

  // The REST writes since the gradebook was saved.
  std::vector<TRequest> Writes() {
    std::vector<TRequest> writes;
    for (const auto& r : standIn->Requests()) {
      const std::string path = r["path"];
      const size_t rest = path.find("/REST/");
      const std::string method = r["method"];
      if (rest == std::string::npos || method == "GET") continue;
      // Skips the six characters of "/REST/": ".../REST/NotiloPunt/12/" becomes "NotiloPunt/12"
      // once the trailing slash is dropped.
      std::string target = path.substr(rest + 6);
      if (!target.empty() && target.back() == '/') target.pop_back();
      const std::string body = r["body"];
      writes.push_back({method + " " + target, body.empty() ? nlohmann::json() : nlohmann::json::parse(body)});
    }
    return writes;
  }

  void ChooseNewMaximum(double maximum, int choice) {
    TIngaveToetsForm form;
    form.SetToets(toets);
    OnModal<TNieuwMaximumForm>([maximum, choice](TNieuwMaximumForm& dialog) {
      dialog.ENieuwMax()->setValue(maximum);
      dialog.Choices()->button(choice)->click();
      dialog.BOK()->click();
    });
    form.BMaxWijzigen()->click();
    form.BOK()->click();
    ASSERT_TRUE(form.Changed());
  }

  // The PUT that a point's save should produce, keyed by the point's own OID.
  std::string PuntCall(int i) { return "PUT NotiloPunt/" + punten[static_cast<size_t>(i)]->OID().AsString(); }

  std::unique_ptr<TUiStandIn> standIn;
  TOvixWebClient client;
  TIngaveToets* toets = nullptr;
  std::vector<TBasePunt*> punten;
  bool savedRemoteMode = true;
};

TEST_F(ToetsDialogStandInTest, ClearedPointsReachTheServiceAtOnceAfterTheColumn) {
  SavedGradebook();
  // Choice 2 clears the points: the column's PUT comes first, then one PUT per point with
  // EmptyValue true and no Numeriek.
  ChooseNewMaximum(5, 2);
  const std::vector<TRequest> writes = Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].Call, "PUT notilotoets/" + toets->OID().AsString());
  EXPECT_EQ(writes[0].Body["Maximum"], 5.0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[static_cast<size_t>(i) + 1].Call, PuntCall(i));
    EXPECT_EQ(writes[static_cast<size_t>(i) + 1].Body["EmptyValue"], true);
    EXPECT_FALSE(writes[static_cast<size_t>(i) + 1].Body.contains("Numeriek"));
  }
  EXPECT_FALSE(punten[0]->Dirty());
}

TEST_F(ToetsDialogStandInTest, RescaledPointsReachTheServiceAfterTheColumn) {
  SavedGradebook();
  // Choice 1 rescales the points: 8 of 10 becomes 16 of 20, and 9 becomes 18.
  ChooseNewMaximum(20, 1);
  const std::vector<TRequest> writes = Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].Body["Maximum"], 20.0);
  EXPECT_EQ(writes[1].Call, PuntCall(0));
  EXPECT_EQ(writes[1].Body["Numeriek"], 16.0);
  EXPECT_EQ(writes[2].Call, PuntCall(1));
  EXPECT_EQ(writes[2].Body["Numeriek"], 18.0);
}

TEST_F(ToetsDialogStandInTest, AFailingColumnSaveLosesNoPoint) {
  SavedGradebook();
  // Choice 2 with a maximum of 5 (clearing) and choice 1 with a maximum of 20 (rescaling) each
  // meet the same failing column save.
  for (int choice : {2, 1}) {
    SCOPED_TRACE(choice);
    TIngaveToetsForm form;
    form.SetToets(toets);
    OnModal<TNieuwMaximumForm>([choice](TNieuwMaximumForm& dialog) {
      dialog.ENieuwMax()->setValue(choice == 2 ? 5 : 20);
      dialog.Choices()->button(choice)->click();
      dialog.BOK()->click();
    });
    form.BMaxWijzigen()->click();
    // The dialog's requests are dropped so that the first request counted is the column's save.
    standIn->ClearRequests();
    // The column's save is the first request and fails.
    testing::SetStandInFaults(*standIn, "500@1");
    // The answer is queued before the press, so the failure message that the press shows gets it.
    Answer(mrOK);
    form.BOK()->click();
    testing::SetStandInFaults(*standIn, "");
    EXPECT_FALSE(form.Changed());
    EXPECT_EQ(MessageTexts().size(), static_cast<size_t>(choice == 2 ? 1 : 2));
    // rfind with position 0 is a prefix test: every write that happened is the column's PUT, and
    // no point went.
    for (const TRequest& write : Writes()) EXPECT_EQ(write.Call.rfind("PUT notilotoets/", 0), 0u) << write.Call;
    // The points are as they were, in memory and on the service.
    EXPECT_EQ(punten[0]->GetValue()->GetAsFloat(), TFixed::FromInt(8));
    EXPECT_EQ(punten[1]->GetValue()->GetAsFloat(), TFixed::FromInt(9));
    EXPECT_FALSE(punten[0]->Dirty());
    const nlohmann::json rows = client.RESTGetList("NotiloPunt", "", "Notilo=" + GNotilo()->OID().AsString());
    int withValue = 0;
    // A row counts only when Numeriek is present and numeric; both stored points must still hold
    // their numbers.
    for (const auto& row : rows) withValue += row.contains("Numeriek") && row["Numeriek"].is_number() ? 1 : 0;
    EXPECT_EQ(withValue, 2);
    // The teacher gives up: the column is as it was too.
    form.BCancel()->click();
    EXPECT_EQ(toets->Maximum(), TFixed::FromInt(10));
  }
}

TEST_F(ToetsDialogStandInTest, ALaterColumnChangeSendsThePointsAnEarlierFailedOneLeft) {
  SavedGradebook();
  // The points are cleared; the first point's save fails, the second is not tried.
  testing::SetStandInFaults(*standIn, "500@2");
  Answer(mrOK);
  ChooseNewMaximum(10, 2);
  testing::SetStandInFaults(*standIn, "");
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0].rfind("De kolom T1 werd bewaard, maar niet alle punten ervan.", 0), 0u);
  // Whichever point did not get through stays dirty in memory.
  EXPECT_TRUE(punten[0]->Dirty() || punten[1]->Dirty());
  // A second new maximum, keeping the (cleared) points: its success is told
  // only once every point of the column is stored.
  standIn->ClearRequests();
  // Choice 0 keeps the points as they are, so the points still dirty from the earlier failure are
  // what this save has to send.
  ChooseNewMaximum(5, 0);
  // Still one message: the second change adds none to the earlier warning.
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_FALSE(punten[0]->Dirty());
  EXPECT_FALSE(punten[1]->Dirty());
  const nlohmann::json rows = client.RESTGetList("NotiloPunt", "", "Notilo=" + GNotilo()->OID().AsString());
  ASSERT_EQ(rows.size(), 2u);
  // A missing EmptyValue counts as false, so both rows must say explicitly that they are empty.
  for (const auto& row : rows) EXPECT_TRUE(row.value("EmptyValue", false)) << row.dump();
}

}  // namespace
}  // namespace notilo
