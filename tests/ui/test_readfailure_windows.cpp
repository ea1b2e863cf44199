// Reads that fail while a window works say so in Dutch, with what could not
// be read and the server's text behind the details: opening a gradebook and
// deleting a group. A change the store took only in part is named before the
// unsaved changes when closing and when a later save fails. Each test is
// disabled until the window it drives makes the call it checks.
#include <QAction>
#include <QLabel>

#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "tests/ui/groepen_fixture.h"
#include "tests/ui/mainwin_fixture.h"
#include "tests/ui/schoolserver_ui_fixture.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/common/savefailure.h"
#include "ui/common/storedinpart.h"
#include "ui/leerlingen/frmleerlingen.h"
#include "ui/main/frmmain.h"

namespace notilo {
namespace {

using testing::GroepenTest;
using testing::MainWinTest;
using testing::SetStandInFaults;
using testing::TUiStandIn;

const int kJaar = TEnvironment::CurrentSchooljaar();

// The read-failure box: Dutch text in lines, the server's reply behind the details only.
void ExpectReadFailure(const TPromptRequest& told, const std::string& text) {
  EXPECT_EQ(told.Caption, "Fout");
  EXPECT_EQ(told.Type, mtError);
  EXPECT_EQ(told.Text, text);
  EXPECT_NE(told.Details.find("500"), std::string::npos) << told.Details;
  for (const char* raw : {"Request failed", "content", "Internal Server Error"})
    EXPECT_EQ(told.Text.find(raw), std::string::npos) << told.Text;
}

// ---------------------------------------------------------------- opening

class OpeningReadFailureTest : public MainWinTest {
protected:
  void SetUp() override {
    MainWinTest::SetUp();
    standIn_ = std::make_unique<TUiStandIn>();
    testing::SetStandInCredentials(*GEnvironment(), *standIn_);
  }
  void TearDown() override {
    MainWinTest::TearDown();
    standIn_.reset();
  }
  // The configured gradebook opened at the first showing, from a fresh start.
  TMainForm& Start() {
    form_.reset();
    CloseDatabank();
    SetGEnvironment(std::make_unique<TEnvironment>(false));
    testing::SetStandInCredentials(*GEnvironment(), *standIn_);
    GEnvironment()->SetDBName("Werkboek 3A");
    return ShowForm();
  }
  std::unique_ptr<TUiStandIn> standIn_;
};

// Each read of the opening fails in turn: the Dutch box names the gradebook,
// no gradebook is open, and the captions say so.
TEST_F(OpeningReadFailureTest, AReadThatFailsWhileOpeningIsToldInDutch) {
  standIn_->AddNotilo("Werkboek 3A", kJaar);
  // Clean openings first: which requests of an opening are the gradebook's reads.
  for (int run = 0; run < 2; ++run) {
    standIn_->ClearRequests();
    Answer(mrNo);
    Answer(mrNo);
    Start();
    ASSERT_TRUE(HasGDatabank());
  }
  std::vector<int> reads;
  const auto requests = standIn_->Requests();
  bool lookedUp = false;
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string path = requests[i].at("path").get<std::string>();
    if (requests[i].at("method") != "GET" || path.find("/REST/") == std::string::npos) continue;
    // The lookup by name comes before the opening.
    if (lookedUp) reads.push_back(static_cast<int>(i) + 1);
    lookedUp = true;
  }
  ASSERT_GE(reads.size(), 5u) << "the gradebook, its settings, pupils and groups";
  for (const int read : reads) {
    SCOPED_TRACE(read);
    prompts_->Asked.clear();
    prompts_->Answers.clear();
    SetStandInFaults(*standIn_, Format("500@%d", read));
    Answer(mrOK);
    TMainForm& form = Start();
    SetStandInFaults(*standIn_, "");
    ASSERT_EQ(Asked().size(), 1u) << (Asked().empty() ? "" : Asked().back().Text);
    ExpectReadFailure(Asked()[0], Format("Het notiloje \"Werkboek 3A\" kon niet geopend worden.\n"
                                         "De server meldde een fout (500).\n\nNiet gelezen:\n"
                                         "Notiloje Werkboek 3A (schooljaar %d)",
                                         kJaar));
    EXPECT_FALSE(HasGDatabank());
    EXPECT_EQ(GNotilo(), nullptr) << "a gradebook read in part is no gradebook to work in";
    EXPECT_EQ(form.LNotilo()->text().toStdString(), "(geen notiloje open)");
  }
}

// ---------------------------------------------------------------- deleting a group

class GroupDeleteReadFailureTest : public GroepenTest {
protected:
  void SetUp() override {
    GroepenTest::SetUp();
    MakeRemoteGradebook();
  }
};

TEST_F(GroupDeleteReadFailureTest, AReadThatFailsWhileDeletingAGroupIsToldAndDeletesNothing) {
  struct Case {
    const char* name;
    bool subjectsRead;
    std::string notRead;
  };
  const Case cases[] = {
      {"its subjects", false, "Vakken en leerlingen van groep 2C leeg"},
      {"its sources", true, "Koppelingen met de administratie van groep 2C leeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As after opening the gradebook: the lists the delete needs were never read.
    g2C->Vakken()->SetObjectState(c.subjectsRead ? posClean : posEmpty);
    g2C->Bronnen()->SetObjectState(posEmpty);
    TLeerlingForm& f = OpenForm();
    SelectRow(*f.LVGroepen(), 1);
    ASSERT_EQ(f.CurrentGroep(), g2C);
    Flush();
    standIn->ClearRequests();
    prompts_->Asked.clear();
    SetStandInFaults(*standIn, "500@1");
    Answer(mrOK);
    f.GRDelete()->trigger();
    SetStandInFaults(*standIn, "");
    ASSERT_EQ(Asked().size(), 1u);
    ExpectReadFailure(Asked()[0], "De groep \"2C leeg\" kon niet verwijderd worden.\n"
                                  "De server meldde een fout (500).\n\nNiet gelezen:\n" + c.notRead);
    for (const std::string& request : RESTRequests()) EXPECT_EQ(request.rfind("GET ", 0), 0u) << request;
    EXPECT_EQ(notilo->Groepen()->Count(), 3);
    EXPECT_EQ(f.CurrentGroep(), g2C);
    f.close();
    Flush();
  }
}

// The pupils of a chosen group that cannot be read: told in Dutch, none
// shown, and read again when the group is chosen anew.
TEST_F(GroupDeleteReadFailureTest, APupilReadThatFailsIsToldAndShowsNoPupils) {
  TLeerlingForm& f = OpenForm();
  const int rij2C = RowOf(*f.LVGroepen(), g2C->Omschrijving());
  const int rij3A = RowOf(*f.LVGroepen(), g3A->Omschrijving());
  SelectRow(*f.LVGroepen(), rij2C);
  ASSERT_EQ(f.CurrentGroep(), g2C);
  Flush();
  g3A->Leden()->Clear();
  g3A->Leden()->SetObjectState(posEmpty);
  prompts_->Asked.clear();
  SetStandInFaults(*standIn, "500@1");
  Answer(mrOK);
  SelectRow(*f.LVGroepen(), rij3A);
  Flush();
  SetStandInFaults(*standIn, "");
  ASSERT_EQ(Asked().size(), 1u);
  ExpectReadFailure(Asked()[0], "De leerlingen van groep \"" + g3A->Omschrijving() +
                                    "\" konden niet ingelezen worden.\nDe server meldde een fout (500).\n\n"
                                    "Niet gelezen:\nLeerlingen van groep " + g3A->Omschrijving());
  EXPECT_EQ(f.CurrentGroep(), nullptr);
  SelectRow(*f.LVGroepen(), rij2C);
  SelectRow(*f.LVGroepen(), rij3A);
  Flush();
  EXPECT_EQ(f.CurrentGroep(), g3A);
  EXPECT_EQ(g3A->Leden()->ObjectState(), posClean);
  EXPECT_EQ(Asked().size(), 1u);
  f.close();
  Flush();
}

// ---------------------------------------------------------------- a change stored in part

class StoredInPartTest : public MainWinTest {};

TEST_F(StoredInPartTest, TheCloseQuestionAndALaterFailedSaveNameWhatIsStoredAlready) {
  TMainForm& form = ShowForm();
  OpenFakeNotilo("Frans");
  TGroep* groep = GNotilo()->Groepen()->AddGroep(true);
  groep->SetOmschrijving("3A");
  const std::string note = "Het nieuwe maximum 5 van T1 (3A) is al bewaard, de herberekende punten nog niet: "
                           "zonder ze te bewaren blijven die punten bewaard zoals bij het oude maximum.";
  NoteStoredInPart({groep}, note);
  Answer(mrCancel);
  form.close();
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back().Text, "Deze wijzigingen zijn nog niet bewaard:\n" + note +
                                     "\nGroepen: 3A\n\nWilt u ze nu opnieuw bewaren?");
  Answer(mrOK);
  EXPECT_FALSE(SaveOrShowFailure("Het notiloje kon niet bewaard worden; het blijft open.",
                                 [] { throw ENotilo("Server weg"); }));
  EXPECT_EQ(Asked().back().Text, "Het notiloje kon niet bewaard worden; het blijft open.\n" + note +
                                     "\n\nNiet bewaard:\nGroepen: 3A");
  // Stored, or freed with the gradebook, it is no longer named.
  groep->SetObjectState(posClean);
  EXPECT_TRUE(StoredInPartNotes().empty());
}

}  // namespace
}  // namespace notilo
