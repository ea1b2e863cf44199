// Closing a gradebook that holds changes its store has not confirmed: every
// way of closing asks first, naming them, with three answers. Against a
// stand-in that fails one request at a time, the answers lose nothing the
// teacher kept and send nothing twice.
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "server/notiloload.h"
#include "server/ovixwebclient.h"
#include "tests/ui/mainwin_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/main/frmconfiguratie.h"

namespace notilo {
namespace {

using testing::MainWinTest;
using testing::TModalScript;
using testing::TUiStandIn;

const int kJaar = TEnvironment::CurrentSchooljaar();
constexpr char kVraagCaption[] = "Niet bewaarde wijzigingen";
constexpr char kNotiloNietBewaard[] = "Het notiloje kon niet bewaard worden; het blijft open.";

// The question before closing, for the lines DescribeUnsavedChanges gives.
std::string Vraag(const std::vector<std::string>& lines) {
  std::string text = "Deze wijzigingen zijn nog niet bewaard:";
  for (const std::string& line : lines) text += "\n" + line;
  return text + "\n\nWilt u ze nu opnieuw bewaren?";
}

void ExpectTheQuestion(const TPromptRequest& asked, const std::vector<std::string>& lines) {
  EXPECT_EQ(asked.Caption, kVraagCaption);
  EXPECT_EQ(asked.Text, Vraag(lines));
  EXPECT_EQ(asked.Type, mtWarning);
  ASSERT_EQ(asked.Buttons.size(), 3u);
  EXPECT_EQ(asked.Buttons[0].Result, mrRetry);
  EXPECT_EQ(asked.Buttons[0].Caption, "&Opnieuw bewaren");
  EXPECT_EQ(asked.Buttons[1].Result, mrNo);
  EXPECT_EQ(asked.Buttons[1].Caption, "&Sluiten zonder bewaren");
  EXPECT_EQ(asked.Buttons[2].Result, mrCancel);
  EXPECT_EQ(asked.DefaultButton, mrRetry);
}

// ---------------------------------------------------------------- without a server

class CloseUnsavedTest : public MainWinTest {
protected:
  // The window with an open gradebook holding a group the store never confirmed.
  TMainForm& OpenWithUnsavedGroup() {
    form_.reset();
    CloseDatabank();
    TMainForm& form = ShowForm();
    OpenFakeNotilo("Frans");
    GNotilo()->Groepen()->AddGroep(true)->SetOmschrijving("3A");
    return form;
  }
};

TEST_F(CloseUnsavedTest, EveryWayOfClosingTheGradebookAsksFirstAndCancelKeepsIt) {
  struct Route {
    const char* name;
    bool local;
    std::function<void(TMainForm&)> close;
  };
  const std::vector<Route> routes = {
      {"the close box", false, [](TMainForm& form) { form.close(); }},
      {"Afsluiten", false, [](TMainForm& form) { Trigger(form.AClose()); }},
      {"Open notiloje", false, [](TMainForm& form) { Trigger(form.AOpen()); }},
      {"Nieuw notiloje", false, [](TMainForm& form) { Trigger(form.ANew()); }},
      {"the close box in local mode", true, [](TMainForm& form) { form.close(); }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    GEnvironment()->SetPersistence(route.local ? pmLocal : pmRemote);
    GRemoteMode = !route.local;
    TMainForm& form = OpenWithUnsavedGroup();
    const size_t asked = Asked().size();
    Answer(mrCancel);
    route.close(form);
    ASSERT_EQ(Asked().size(), asked + 1);
    ExpectTheQuestion(Asked().back(), {"Groepen: 3A"});
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(HasGDatabank());
    EXPECT_EQ(GNotilo()->Groepen()->Count(), 1);
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
  }
}

TEST_F(CloseUnsavedTest, CloseWithoutSavingDropsTheChangesOnTheTeachersWord) {
  for (const bool viaAction : {false, true}) {
    SCOPED_TRACE(viaAction ? "Afsluiten" : "the close box");
    TMainForm& form = OpenWithUnsavedGroup();
    Answer(mrNo);
    if (viaAction)
      Trigger(form.AClose());
    else
      form.close();
    EXPECT_EQ(Asked().back().Caption, kVraagCaption);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(HasGDatabank());
    EXPECT_EQ(GNotilo(), nullptr);
  }
}

// ---------------------------------------------------------------- against the stand-in

class UnsavedServerTest : public MainWinTest {
protected:
  void SetUp() override {
    MainWinTest::SetUp();
    standIn_ = std::make_unique<TUiStandIn>();
    testing::SetStandInCredentials(*GEnvironment(), *standIn_);
    GEnvironment()->SetNewConfig(false);
    client_.SetURL(standIn_->WebSite());
    client_.TimeoutMs = 10000;
    ASSERT_TRUE(client_.Authenticate(testing::kStandInUser, testing::kStandInPassword));
  }
  void TearDown() override {
    MainWinTest::TearDown();
    standIn_.reset();
  }

  // A gradebook of the stand-in opened through the window, with a group, a
  // column and the points of Aerts (12) and Dubois (11) stored; Claes has none.
  void OpenStored(const std::string& name, bool forced) {
    form_.reset();
    CloseDatabank();
    TMainForm& form = ShowForm();
    TDatabank* entry = GEnvironment()->Databanken().AddDatabank(name, kJaar);
    notiloID_ = standIn_->AddNotilo(name, kJaar);
    entry->SetID(notiloID_);
    entry->SetForced(forced);
    Answer(mrNo);  // no pupils to fetch from the administration
    form.GUIOpenNotilo(entry, false);
    ASSERT_TRUE(HasGDatabank());
    TNotilo& notilo = *GNotilo();
    TGroep* groep = notilo.Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetCode("WIS");
    vak->SetNaam("Wiskunde");
    vak->SetGroep(groep);
    auto owned = std::make_unique<TIngaveToets>();
    owned->InitNew();
    toets_ = owned.get();
    groep->Toetsen()->Add(std::move(owned));
    toets_->SetGroep(groep);
    toets_->SetVak(vak);
    toets_->SetCode("T1");
    toets_->SetValueType(vtNumerical);
    toets_->SetMaximum(TFixed::FromInt(20));
    const char* const names[] = {"Aerts", "Claes", "Dubois"};
    for (int i = 0; i < 3; ++i) {
      TLeerling* leerling = notilo.Leerlingen()->AddLeerling(false);
      leerling->OID().SetAsInt64(9001 + i);
      leerling->SetNaam(names[i]);
      leerling->SetVoornaam("Jan");
      leerling->SetObjectState(posClean);
      leerling->AddToGroep(groep, 0);
      leerlingen_[i] = leerling;
    }
    aerts_ = AddPunt(leerlingen_[0], 12);
    AddPunt(leerlingen_[2], 11);
    SaveNotiloData();
    ASSERT_FALSE(HasUnsavedChanges(notilo));
    standIn_->ClearRequests();
  }
  TBasePunt* AddPunt(TLeerling* leerling, int value) {
    TBasePunt* punt = GNotilo()->Punten()->AddPunt(toets_, true);
    punt->SetLeerling(leerling);
    toets_->Groep()->Punten()->Add(static_cast<TtiObject*>(punt));
    punt->GetValue()->SetAsFloat(TFixed::FromInt(value));
    return punt;
  }
  // As the points entry does: Aerts 12 becomes 15, Claes gets 9; the save fails.
  void FailedPointSave(const std::string& fault) {
    aerts_->GetValue()->SetAsFloat(TFixed::FromInt(15));
    aerts_->MarkDirty();
    AddPunt(leerlingen_[1], 9);
    testing::SetStandInFaults(*standIn_, fault);
    EXPECT_ANY_THROW(SaveNotiloData());
    testing::SetStandInFaults(*standIn_, "");
    EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
  }
  // The server's point values of the gradebook, every record of each pupil by name.
  std::map<std::string, std::vector<double>> ServerPoints() {
    std::map<std::string, std::vector<double>> points;
    for (const auto& row : client_.RESTGetList("NotiloPunt", "", "Notilo=" + std::to_string(notiloID_)))
      points[NameOf(row["PersoonID"].get<int64_t>())].push_back(row["Numeriek"].get<double>());
    return points;
  }
  std::string NameOf(int64_t id) { return id >= 9001 && id <= 9003 ? kNames[id - 9001] : std::to_string(id); }
  // What the window shows, as a reopened gradebook must hold it.
  static std::map<std::string, std::vector<double>> Shown() {
    return {{"Aerts", {15}}, {"Claes", {9}}, {"Dubois", {11}}};
  }
  int ServerRowHeight() {
    for (const auto& row : standIn_->AllNotilos())
      if (row["ID"] == notiloID_) return row.value("Rowheight", 0);
    return 0;
  }
  int RequestCount() { return static_cast<int>(standIn_->Requests().size()); }

  static constexpr const char* kNames[] = {"Aerts", "Claes", "Dubois"};
  std::unique_ptr<TUiStandIn> standIn_;
  TOvixWebClient client_;
  int notiloID_ = 0;
  TIngaveToets* toets_ = nullptr;
  TLeerling* leerlingen_[3] = {};
  TBasePunt* aerts_ = nullptr;
};

// One row per fault: the failed save of a point change made through the
// model, then closing as an ordinary and as a forced gradebook.
TEST_F(UnsavedServerTest, AfterAFailedPointSaveClosingAsksAndEachAnswerKeepsTheServerTrue) {
  struct Row {
    const char* fault;
    // The pupils whose points the failed save left unsaved.
    const char* unsaved;
  };
  const std::vector<Row> rows = {
      {"500@1", "Aerts Jan en Claes Jan"},
      {"500@2", "Claes Jan"},
      {"applied-500@1", "Aerts Jan en Claes Jan"},
      {"applied-drop@2", "Claes Jan"},
  };
  int book = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    const std::vector<std::string> lines = {std::string("Punten van T1 (3A): ") + row.unsaved};

    // Save again while the service still fails: told what is not stored, the window stays.
    OpenStored("Werkboek " + std::to_string(++book), false);
    FailedPointSave(row.fault);
    EXPECT_EQ(DescribeUnsavedChanges(*GNotilo()), lines);
    testing::SetStandInFaults(*standIn_, "500@*");
    Answer(mrRetry);
    Answer(mrOK);
    EXPECT_FALSE(TryClose());
    testing::SetStandInFaults(*standIn_, "");
    ASSERT_GE(Asked().size(), 2u);
    ExpectTheQuestion(Asked()[Asked().size() - 2], lines);
    const TPromptRequest& told = Asked().back();
    EXPECT_EQ(told.Caption, "Fout");
    EXPECT_EQ(told.Type, mtError);
    EXPECT_EQ(told.Text, std::string(kNotiloNietBewaard) + "\n\nNiet bewaard:\n" + lines[0]);
    EXPECT_FALSE(told.Details.empty());
    EXPECT_EQ(told.Text.find("Request failed"), std::string::npos);
    ASSERT_TRUE(HasGDatabank());
    // Save again with the service well: the window closes, the server holds what it showed.
    Answer(mrRetry);
    EXPECT_TRUE(TryClose());
    EXPECT_FALSE(HasGDatabank());
    EXPECT_EQ(ServerPoints(), Shown());

    // Close without saving: nothing more is sent, the server holds each point once.
    OpenStored("Werkboek " + std::to_string(++book), false);
    FailedPointSave(row.fault);
    const auto before = ServerPoints();
    standIn_->ClearRequests();
    Answer(mrNo);
    EXPECT_TRUE(TryClose());
    EXPECT_EQ(RequestCount(), 0);
    EXPECT_FALSE(HasGDatabank());
    EXPECT_EQ(ServerPoints(), before);
    for (const auto& [name, values] : before) EXPECT_EQ(values.size(), 1u) << name;

    // A forced gradebook is saved at closing; a failure is told and the question follows.
    OpenStored("Werkboek " + std::to_string(++book), true);
    FailedPointSave(row.fault);
    testing::SetStandInFaults(*standIn_, "500@*");
    Answer(mrOK);
    Answer(mrCancel);
    EXPECT_FALSE(TryClose());
    testing::SetStandInFaults(*standIn_, "");
    EXPECT_EQ(Asked()[Asked().size() - 2].Caption, "Fout");
    ExpectTheQuestion(Asked().back(), lines);
    const size_t asked = Asked().size();
    EXPECT_TRUE(TryClose());
    EXPECT_EQ(Asked().size(), asked);
    EXPECT_TRUE(HasGDatabank()) << "a forced gradebook stays for the end of the run";
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_EQ(ServerPoints(), Shown());
  }
}

// The configuration dialog: OK whose save fails keeps the dialog open and
// says so; Escape then discards on the teacher's word and sends at once what
// the dialog showed before, as the server may have taken the change already. A
// PUT whose reply was lost is sent again by the transport and succeeds.
TEST_F(UnsavedServerTest, AFailedSaveOfTheSettingsIsToldAndEscapeLeavesNothingOfItInMemory) {
  struct Row {
    const char* fault;  // "": Escape without OK
    bool fails;
    int serverAfterOK;  // the server's row height after OK
  };
  const std::vector<Row> rows = {{"", false, 20}, {"500@1", true, 20}, {"applied-500@1", true, 30},
                                 {"applied-drop@1", false, 30}};
  int book = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    OpenStored("Instellingen " + std::to_string(++book), false);
    ASSERT_EQ(ServerRowHeight(), 20);
    TModalScript script;
    std::string told;
    int serverAfterOK = 0;
    script.Expect("TConfiguratieForm", [&](QDialog& dialog) {
      auto& form = static_cast<TConfiguratieForm&>(dialog);
      form.ERijhoogte()->setValue(30);
      if (*row.fault != '\0') {
        testing::SetStandInFaults(*standIn_, row.fault);
        if (row.fails) Answer(mrOK);
        form.BClose()->click();
        testing::SetStandInFaults(*standIn_, "");
        serverAfterOK = ServerRowHeight();
        EXPECT_EQ(form.isVisible(), row.fails);
        if (!row.fails) return;
        told = Asked().back().Text;
      }
      Answer(mrYes);
      QTest::keyClick(&form, Qt::Key_Escape);
      EXPECT_FALSE(form.isVisible());
    });
    Trigger(Form().AConfig());
    EXPECT_TRUE(script.Done());
    if (*row.fault != '\0') {
      EXPECT_EQ(serverAfterOK, row.serverAfterOK);
    }
    if (!row.fails) {
      EXPECT_EQ(GNotilo()->Configuratie()->RowHeight(), row.serverAfterOK);
      EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
      EXPECT_EQ(ServerRowHeight(), row.serverAfterOK);
      EXPECT_TRUE(TryClose());
      continue;
    }
    EXPECT_EQ(told, std::string(sInstellingenNietBewaard) +
                        "\n\nNiet bewaard:\nInstellingen: rijhoogte en volgorde van de leerlingen");
    // Memory holds 20 again; the server may have held 30, so the 20 was sent at once.
    EXPECT_EQ(GNotilo()->Configuratie()->RowHeight(), 20);
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_EQ(ServerRowHeight(), 20);
    EXPECT_TRUE(TryClose());
  }
}

}  // namespace
}  // namespace notilo
