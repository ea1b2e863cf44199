// Saves that fail in the synchronisation's group and pupil steps and in the
// report-period columns dialog, one request in each fault mode of the
// stand-in: the teacher is told what was not stored and never told of
// success, the gradebook keeps the changes marked unsaved, saving again once
// the fault is gone stores what memory showed, and after closing without
// saving a second run completes the server without making anything twice,
// never calling the pupils correct while a group lacks its sources.
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <set>

#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/common/actions.h"
#include "ui/synchro/frmsynchronize.h"
#include "ui/synchro/frmsynchronizetoetsen.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {
namespace {

using testing::SynchroUiTest;

enum class TStep { Groepen, Leerlingen, Kolommen };
enum class TEnding { SaveAgain, CloseWithoutSaving };

const char* StepName(TStep step) {
  switch (step) {
    case TStep::Groepen: return "groups step";
    case TStep::Leerlingen: return "pupils step";
    case TStep::Kolommen: return "report-period columns";
  }
  return "";
}

bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SynchronizeFaultsTest : public SynchroUiTest {
protected:
  // Brings a new gradebook to the point where the step starts.
  void Prepare(TStep step) {
    OpenNewGradebook("Fouten");
    if (step != TStep::Groepen) testing::SynchroniseGroupsWithoutDialog(schooljaar);
    if (step == TStep::Kolommen) {
      SynchronisePupilsWithoutDialog();
      groep = GroepNamed("3 Moderne A");
      ASSERT_NE(groep, nullptr);
      AddVakken(groep);
      wis = groep->Vakken()->FindByCode("WIS");
      ASSERT_NE(wis, nullptr);
    }
  }

  // The step through its dialog with `faults` set just before the button is
  // pressed; what the dialog answers on closing.
  bool RunStep(TStep step, const std::string& faults) {
    if (step == TStep::Kolommen) {
      TSynchronizeToetsenForm form;
      form.SetGroep(groep);
      form.SetVak(wis);
      form.FormShow();
      EXPECT_NE(form.Mediator(), nullptr);
      if (form.Mediator() == nullptr) return false;
      SetStandInFaults(*standIn, faults);
      Answer(mrOK);
      form.BSynchro()->click();
      SetStandInFaults(*standIn, "");
      form.BClose()->click();
      return form.result() == QDialog::Accepted;
    }
    TSynchronizeForm form;
    form.SetLeerlingenOnly(step == TStep::Leerlingen);
    form.FormShow();
    FlushActionUpdates();
    SetStandInFaults(*standIn, faults);
    // The failure's box, or the question after the groups or the pupils' success.
    Answer(!faults.empty() || step == TStep::Leerlingen ? mrOK : mrNo);
    form.BSynchronize()->click();
    SetStandInFaults(*standIn, "");
    EXPECT_EQ(form.SaveFailed(), !faults.empty());
    form.BClose()->click();
    return form.result() == QDialog::Accepted;
  }

  // The step once more without a fault, as after a restart.
  void RunAgain(TStep step) {
    if (step == TStep::Groepen) testing::SynchroniseGroupsWithoutDialog(schooljaar);
    if (step == TStep::Leerlingen) SynchronisePupilsWithoutDialog();
    if (step != TStep::Kolommen) return;
    groep = GroepNamed("3 Moderne A");
    wis = groep != nullptr ? groep->Vakken()->FindByCode("WIS") : nullptr;
    ASSERT_NE(wis, nullptr);
    EXPECT_TRUE(RunStep(step, ""));
  }

  // What the open gradebook holds unsaved, but for the use count that a save
  // of single objects counts up: that waits for the gradebook's next save.
  std::vector<std::string> Unsaved() const {
    std::vector<std::string> lines = DescribeUnsavedChanges(*GNotilo());
    std::erase(lines, "Instellingen: gegevens van het notiloje");
    return lines;
  }

  TGroep* groep = nullptr;
  TVak* wis = nullptr;
};

TEST_F(SynchronizeFaultsTest, AFailedSaveIsToldKeptUnsavedAndFinishedOnceWithoutDuplicates) {
  // Requests of the save once the button is pressed. The groups step stores
  // the settings, then the groups; the pupils step the memberships; the
  // columns dialog a column and its period source, column by column.
  struct TCase {
    TStep step;
    const char* fault;
    // The first line of the failure and what it names as not stored.
    std::string firstLine;
    std::string notStored;
  };
  // The first line says what the step could not store; the list names the objects.
  const std::string groepenFailed = "De nieuwe groepen konden niet bewaard worden.";
  const std::string ledenFailed = "De leerlingen konden niet in hun groepen geplaatst worden.";
  const std::string kolomFailed = "Er waren 1 fouten bij het toevoegen van de kolommen.";
  const TCase cases[] = {
      {TStep::Groepen, "500@3", groepenFailed, "Groepen: "},
      {TStep::Groepen, "applied-500@5", groepenFailed, "Groepen: "},
      {TStep::Groepen, "applied-drop@5", groepenFailed, "Groepen: "},
      {TStep::Leerlingen, "500@5", ledenFailed, "Lidmaatschappen: "},
      {TStep::Leerlingen, "applied-500@5", ledenFailed, "Lidmaatschappen: "},
      {TStep::Leerlingen, "applied-drop@5", ledenFailed, "Lidmaatschappen: "},
      {TStep::Kolommen, "500@3", kolomFailed, "P2 (Periode 2)"},
      {TStep::Kolommen, "applied-500@3", kolomFailed, "P2 (Periode 2)"},
      {TStep::Kolommen, "applied-drop@3", kolomFailed, "P2 (Periode 2)"},
  };

  // What each step leaves on the server when nothing fails.
  std::map<TStep, std::multiset<std::string>> whole;
  for (TStep step : {TStep::Groepen, TStep::Leerlingen, TStep::Kolommen}) {
    SCOPED_TRACE(StepName(step));
    Prepare(step);
    ASSERT_FALSE(HasFatalFailure());
    prompts_->Asked.clear();
    EXPECT_EQ(RunStep(step, ""), step == TStep::Kolommen);
    Reopen();
    whole[step] = Contents();
  }
  ASSERT_EQ(whole[TStep::Groepen].count("groep 3B/INF/Informatica"), 1u);
  ASSERT_EQ(whole[TStep::Leerlingen].size() - whole[TStep::Groepen].size(), 18u) << "the memberships";

  for (const TCase& c : cases) {
    for (TEnding ending : {TEnding::SaveAgain, TEnding::CloseWithoutSaving}) {
      SCOPED_TRACE(std::string(StepName(c.step)) + ", " + c.fault +
                   (ending == TEnding::SaveAgain ? ", saved again" : ", closed without saving"));
      Prepare(c.step);
      ASSERT_FALSE(HasFatalFailure());
      prompts_->Asked.clear();
      standIn->ClearRequests();
      EXPECT_FALSE(RunStep(c.step, c.fault)) << "closing after a failure answers no success";

      // Told once, as a failure, never as a success.
      ASSERT_EQ(Asked().size(), 1u) << standIn->Requests().dump(1);
      const TPromptRequest& told = Asked()[0];
      EXPECT_EQ(told.Type, mtError);
      EXPECT_EQ(told.Text.substr(0, told.Text.find('\n')), c.firstLine);
      EXPECT_TRUE(Mentions(told.Text, c.notStored)) << told.Text;
      EXPECT_FALSE(told.Details.empty()) << "the server's reply is behind the details";
      EXPECT_FALSE(Mentions(told.Text, "Request failed")) << told.Text;
      EXPECT_TRUE(HasUnsavedChanges(*GNotilo()));
      EXPECT_NE(Unsaved(), std::vector<std::string>{});
      const std::multiset<std::string> shown = Contents();

      if (ending == TEnding::SaveAgain) {
        if (c.step == TStep::Kolommen) {
          // Run again, the dialog proposes exactly the column not stored.
          TSynchronizeToetsenForm form;
          form.SetGroep(groep);
          form.SetVak(wis);
          form.FormShow();
          ASSERT_NE(form.Mediator(), nullptr);
          QAbstractItemModel* tree = form.TVToetsen()->model();
          ASSERT_EQ(tree->rowCount(), 1);
          ASSERT_EQ(tree->rowCount(tree->index(0, 0)), 1);
          EXPECT_EQ(tree->index(0, 0, tree->index(0, 0)).data().toString().toStdString(),
                    "Rapport punt toevoegen voor periode P2: Periode 2");
          Answer(mrOK);
          form.BSynchro()->click();
          EXPECT_EQ(MessageTexts().back(), "De kolommen werden met succes toegevoegd.");
          form.BClose()->click();
          EXPECT_EQ(form.result(), QDialog::Accepted);
        } else {
          EXPECT_NO_THROW(SaveNotiloData());
        }
        EXPECT_EQ(Unsaved(), std::vector<std::string>{});
        Reopen();
        EXPECT_EQ(Contents(), shown) << "the reopened gradebook holds what memory showed";
      } else {
        Reopen();
        RunAgain(c.step);
        Reopen();
      }
      EXPECT_EQ(Contents(), whole[c.step]) << "everything once";
    }
  }
}

// The groups step stores the groups, then their sources. When that save
// fails and the teacher closes without saving, the gradebook opens with
// groups that lack their administration links. The pupils-only run the main
// window then starts never calls the pupils correct: it tells which groups
// are incomplete and shows the groups page completing them, then the pupils.
TEST_F(SynchronizeFaultsTest, GroupsLeftWithoutTheirSourcesAreCompletedBeforeThePupilsAreCalledCorrect) {
  Prepare(TStep::Groepen);
  ASSERT_FALSE(HasFatalFailure());
  RunStep(TStep::Groepen, "");
  RunStep(TStep::Leerlingen, "");
  Reopen();
  const std::multiset<std::string> whole = Contents();
  const std::string correct =
      "De leerlinggegevens in het notiloje zijn correct,\ner is geen bijkomende synchronizatie nodig.";

  // Requests of the groups step's save: the settings (2), the four groups, then their four sources.
  for (const char* fault : {"500@7", "applied-500@8", "applied-drop@9", "500@10"}) {
    SCOPED_TRACE(fault);
    Prepare(TStep::Groepen);
    ASSERT_FALSE(HasFatalFailure());
    prompts_->Asked.clear();
    RunStep(TStep::Groepen, fault);
    Reopen();
    ASSERT_EQ(GNotilo()->Groepen()->Count(), 4);
    int bronnen = 0;
    for (int i = 0; i < GNotilo()->Groepen()->Count(); ++i) bronnen += GNotilo()->Groepen()->GetItems(i)->Bronnen()->Count();
    ASSERT_LT(bronnen, 4) << "a group lacks its source";

    prompts_->Asked.clear();
    TSynchronizeForm form;
    form.SetLeerlingenOnly(true);
    Answer(mrOK);
    form.FormShow();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts()[0], correct);
    EXPECT_EQ(MessageTexts()[0].rfind("Deze groepen zijn nog niet volledig gekoppeld aan de administratie:\n", 0), 0u)
        << MessageTexts()[0];
    EXPECT_EQ(form.PCsynchronize()->currentWidget(), form.TSGroepen());
    EXPECT_FALSE(form.LeerlingenLoaded());
    // The groups page completes the groups it names, making none anew.
    const int proposed = form.CreateGroepen()->Actions()->Count();
    ASSERT_EQ(proposed, 4 - bronnen);
    for (int i = 0; i < proposed; ++i) {
      const auto* action = dynamic_cast<const TAddGroepAction*>(form.CreateGroepen()->Actions()->Items(i));
      ASSERT_NE(action, nullptr);
      EXPECT_NE(action->Adopted(), nullptr) << action->GroepNaam();
      EXPECT_NE(MessageTexts()[0].find(action->GroepNaam()), std::string::npos) << MessageTexts()[0];
    }

    FlushActionUpdates();
    Answer(mrYes);
    form.BSynchronize()->click();
    ASSERT_TRUE(form.LeerlingenLoaded());
    EXPECT_EQ(form.PCsynchronize()->currentWidget(), form.TSleerlingen());
    FlushActionUpdates();
    Answer(mrOK);
    form.BSynchronize()->click();
    EXPECT_EQ(MessageTexts().back(), "De leerlingen werden met succes in de groepen geplaatst.");
    const std::vector<std::string> told = MessageTexts();
    EXPECT_EQ(std::count(told.begin(), told.end(), correct), 0);
    EXPECT_EQ(Unsaved(), std::vector<std::string>{});
    Reopen();
    EXPECT_EQ(Contents(), whole) << "every group, source and membership once";
  }
}

}  // namespace
}  // namespace notilo
