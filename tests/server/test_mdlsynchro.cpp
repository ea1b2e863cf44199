/*
 * Tests the synchronisation framework and the models built on it. TSynchronizeModel walks its
 * action list, runs only the selected actions and counts them as executed, skipped or failed. Each
 * model fills that list in Analyse and applies it in Execute. TCreateGroepen proposes groups for
 * lesson groups, TUpdateLeerlingen proposes pupil memberships per group and source,
 * TUpdateToetsPeriodes adds one computed column per report-period code, and TUpdateGroepVakken
 * imports subjects. Each test analyses, inspects the proposed actions and their descriptions, then
 * executes and checks the gradebook objects the fixture exposes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "base/datetime.h"
#include "server/mdlsynchro.h"
#include "sync_fixture.h"

namespace notilo {
namespace {

// An action whose outcome the test chooses; it counts its runs.
class TStubAction : public TSynchronizeAction {
public:
  explicit TStubAction(bool result) : result_(result) {}
  bool Execute() override {
    ++runs;
    // A failing run sets an error text, which CountsExecutedSkippedAndFailedActions reads back
    // from the action.
    if (!result_) SetExecuteError("mislukt");
    return result_;
  }
  int runs = 0;

private:
  bool result_;
};

// A source action that always fails; it takes the place of a real source action to show how a
// group action handles a failed source.
class TStubBronAction : public TBronAction {
public:
  bool Execute() override {
    SetExecuteError("bron mislukt");
    return false;
  }
};

// Counts only noChanged notifications, the kind the selection and execution setters send.
class TCountingObserver : public TtiObserver {
public:
  void Update(TtiObject*, TNotifyOperation operation) override {
    if (operation == noChanged) ++count;
  }
  int count = 0;
};

// The model's action list takes ownership; the raw pointer stays usable while the model lives.
TStubAction* AddStub(TSynchronizeModel& model, bool result) {
  auto action = std::make_unique<TStubAction>(result);
  TStubAction* raw = action.get();
  model.Actions()->Add(std::move(action));
  return raw;
}

// ---------------------------------------------------------------- framework

TEST(SynchronizeModel, EmptyModelRunsNothing) {
  TSynchronizeModel model;
  EXPECT_EQ(model.Execute(), 0);
  EXPECT_EQ(model.ExecuteCount(), 0);
  EXPECT_EQ(model.SkipCount(), 0);
  EXPECT_EQ(model.ErrorCount(), 0);
}

TEST(SynchronizeModel, CountsExecutedSkippedAndFailedActions) {
  TSynchronizeModel model;
  TStubAction* first = AddStub(model, true);
  TStubAction* middle = AddStub(model, true);
  TStubAction* last = AddStub(model, false);
  middle->SetSelected(false);

  // Execute returns the number of actions that succeeded. Of three actions, the middle one is
  // unticked and skipped and the last one fails. That gives one success, two runs and one error.
  EXPECT_EQ(model.Execute(), 1);
  EXPECT_EQ(model.ExecuteCount(), 2);
  EXPECT_EQ(model.SkipCount(), 1);
  EXPECT_EQ(model.ErrorCount(), 1);
  EXPECT_TRUE(first->Executed());
  EXPECT_FALSE(middle->Executed());
  EXPECT_EQ(middle->runs, 0);
  // An action that never ran is still tied to the model once it is in the model's list.
  EXPECT_EQ(middle->Model(), &model);
  EXPECT_TRUE(last->Executed());
  EXPECT_EQ(last->ExecuteError(), "mislukt");
}

TEST(SynchronizeModel, StopFlagEndsTheWalkAtTheFirstFailure) {
  TSynchronizeModel model;
  // A standalone owning list, so ExecuteActions can be driven directly instead of through the
  // model's own list.
  TBaseObjectList list(nullptr, true);
  auto add = [&list](bool result) {
    auto action = std::make_unique<TStubAction>(result);
    TStubAction* raw = action.get();
    list.Add(std::move(action));
    return raw;
  };
  add(true);
  TStubAction* failing = add(false);
  TStubAction* third = add(true);

  // With the stop flag, the walk returns the first failing action and leaves the rest untouched.
  // The failing action counts as a run, so two runs are counted.
  EXPECT_EQ(model.ExecuteActions(list, true), failing);
  EXPECT_EQ(third->runs, 0);
  EXPECT_FALSE(third->Executed());
  EXPECT_EQ(model.ExecuteCount(), 2);
  // Without the stop flag the whole list runs again, and nullptr comes back even though the second
  // action still fails.
  EXPECT_EQ(model.ExecuteActions(list, false), nullptr);
  EXPECT_EQ(third->runs, 1);
}

TEST(SynchronizeModel, SelectingNotifiesAlsoWithoutChange) {
  TStubAction action(true);
  TCountingObserver observer;
  action.AttachObserver(&observer);
  // SetSelected(true) notifies even when nothing changes, as do the other two setters, for 3
  // notifications in all.
  action.SetSelected(true);
  action.SetExecuteError("");
  action.MarkExecuted();
  EXPECT_EQ(observer.count, 3);
  action.DetachObserver(&observer);
  EXPECT_TRUE(action.Properties().Get("Selected").ReadOnly() == false);
  EXPECT_TRUE(action.Properties().Get("Executed").ReadOnly());
}

TEST(SynchronizeConversions, NamesAndGroupTypes) {
  std::string text = "ongewijzigd";
  // For bdtPeriode the text is left as it was, while bdtKlasGroep writes a name into it.
  BronDataTypeName(bdtPeriode, text);
  EXPECT_EQ(text, "ongewijzigd");
  BronDataTypeName(bdtKlasGroep, text);
  EXPECT_EQ(text, "Klasgroep");

  EXPECT_EQ(ServerGroepTypeToBronDataType(1), bdtKlas);
  EXPECT_EQ(ServerGroepTypeToBronDataType(3), bdtLesEenheid);
  // Server group type 4 has no mapping and raises ENotilo, with the number in the message.
  try {
    ServerGroepTypeToBronDataType(4);
    FAIL() << "no exception";
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Interne fout: onbekend groep type 4");
  }
  // Each known subtype survives the round trip through the data type. bstOnbekend does not,
  // because it maps to bdtKlas.
  for (TBronSubType sub : {bstKlas, bstKlasgroep, bstLesEenheid, bstPeriode, bstIngerichtVak, bstVakOnderdeel})
    EXPECT_EQ(BronDataTypeToBronSubType(BronSubTypeToBronDataType(sub)), sub);
  EXPECT_EQ(BronSubTypeToBronDataType(bstOnbekend), bdtKlas);
  EXPECT_EQ(LesgroepTypeToBronType(ltKlasTitularis), btKlastitularis);
}

// ---------------------------------------------------------------- groups and sources

class CreateGroepenTest : public SyncFixture {
protected:
  // Codes pair with sources by position. A source past the end of codes gets no code or
  // description, which Analyse then fills in.
  TLesGroep* AddLesGroep(const std::string& omschrijving, std::vector<std::pair<int, TBronDataType>> bronnen,
                         std::vector<std::string> codes = {}) {
    TLesGroep* lesGroep = lesGroepen.AddItem();
    lesGroep->Omschrijving = omschrijving;
    for (size_t i = 0; i < bronnen.size(); ++i) {
      TBronData* record = lesGroep->Bronnen()->AddItem();
      record->ID = bronnen[i].first;
      record->BronDataType = bronnen[i].second;
      if (i < codes.size()) {
        record->Code = codes[i];
        record->Omschrijving = "Klas " + codes[i];
      }
    }
    model.LesGroepen.push_back(lesGroep);
    return lesGroep;
  }
  // This model's actions are TAddGroepAction, so the cast holds.
  TAddGroepAction* ActionAt(int i) { return static_cast<TAddGroepAction*>(model.Actions()->Items(i)); }

  TLesGroepList lesGroepen;
  TCreateGroepen model;
};

TEST_F(CreateGroepenTest, ProposesAGroupNamedAfterItsCodes) {
  // Without a description, the group name joins the source codes with a slash: 3A and 3B give
  // 3A/3B.
  AddLesGroep("", {{30, bdtKlas}, {31, bdtKlas}}, {"3A", "3B"});
  model.Analyse();
  ASSERT_EQ(model.Actions()->Count(), 1);
  TAddGroepAction* action = ActionAt(0);
  EXPECT_EQ(action->GroepNaam(), "3A/3B");
  EXPECT_EQ(action->Description(), "Groep toevoegen: 3A/3B");
  ASSERT_EQ(action->Bronnen()->Count(), 2);
  // Each source action is described by the source's description, not by its code.
  EXPECT_EQ(action->Bronnen()->GetItems(0)->Description(), "Klas \"Klas 3A\" toevoegen");
  EXPECT_EQ(action->Bronnen()->GetItems(1)->Description(), "Klas \"Klas 3B\" toevoegen");
}

TEST_F(CreateGroepenTest, CoveredLessonGroupsAreSkipped) {
  TGroep* groep = AddGroep("3A/3B");
  AddBron(groep, 30, bstKlas);
  AddBron(groep, 31, bstKlas);
  // The same IDs and kinds in another order still count as covered by the existing group, so no
  // action is proposed. Changing one kind breaks the match.
  AddLesGroep("gedekt", {{31, bdtKlas}, {30, bdtKlas}}, {"3B", "3A"});
  AddLesGroep("andere soort", {{31, bdtKlasGroep}, {30, bdtKlas}}, {"3B", "3A"});
  model.Analyse();
  ASSERT_EQ(model.Actions()->Count(), 1);
  EXPECT_EQ(ActionAt(0)->GroepNaam(), "andere soort");

  TCreateGroepen second;
  // Once the existing group has a source of its own beyond the lesson group's two, the same lesson
  // group is no longer covered.
  AddBron(groep, 32, bstLesEenheid);
  second.LesGroepen.push_back(lesGroepen.GetItems(0));
  second.Analyse();
  EXPECT_EQ(second.Actions()->Count(), 1) << "a group with a source of its own does not cover the lesson group";
}

TEST_F(CreateGroepenTest, MissingTextsAndNamesAreFilledIn) {
  // Analyse looks up the texts for source ID 40 in model.Bronnen, because the lesson group lacks
  // them.
  model.Bronnen.push_back(MakeBronData(40, bdtLesEenheid, "LE1", "Leseenheid een"));
  AddLesGroep("", {{812, bdtKlasGroep}});
  AddLesGroep("", {{40, bdtLesEenheid}});
  AddLesGroep("", {});
  model.Analyse();
  ASSERT_EQ(model.Actions()->Count(), 3);
  const TBronData* record = lesGroepen.GetItems(0)->Bronnen()->GetItems(0);
  // An unknown source gets its ID in brackets as its code and a description built from its kind
  // and ID; that description then names the group.
  EXPECT_EQ(record->Code, "[812]");
  EXPECT_EQ(record->Omschrijving, "Klasgroep met ID 812");
  EXPECT_EQ(ActionAt(0)->GroepNaam(), "Klasgroep met ID 812");
  EXPECT_EQ(ActionAt(1)->GroepNaam(), "Leseenheid een");
  // With no sources and no description, the name falls back on the lesson group's position: the
  // third one, at index 2, becomes Groep 2.
  EXPECT_EQ(ActionAt(2)->GroepNaam(), "Groep 2");
  EXPECT_EQ(ActionAt(2)->Description(), "Groep toevoegen: Groep 2");
}

TEST_F(CreateGroepenTest, ExecutionCreatesTheGroupWithItsSources) {
  TLesGroep* lesGroep = AddLesGroep("Wiskunde 3", {{30, bdtKlas}, {77, bdtLesEenheid}}, {"3A", "3A-WIS-LESEENHEID-LANG"});
  lesGroep->LesgroepType = ltKlasTitularis;
  model.Analyse();
  // One group action plus one action per source, all counted: 1 + 2 = 3.
  EXPECT_EQ(model.Execute(), 3);
  ASSERT_EQ(notilo->Groepen()->Count(), 1);
  TGroep* groep = notilo->Groepen()->GetItems(0);
  EXPECT_EQ(groep->Omschrijving(), "Wiskunde 3");
  // The new group is only marked for creation, not stored.
  EXPECT_EQ(groep->ObjectState(), posCreate);
  ASSERT_EQ(groep->Bronnen()->Count(), 2);
  TBron* bron = groep->Bronnen()->GetItems(1);
  EXPECT_EQ(bron->BronID(), 77);
  EXPECT_EQ(bron->BronSubType(), bstLesEenheid);
  // The lesson group's type sets the BronType of each source.
  EXPECT_EQ(bron->BronType(), btKlastitularis);
  // Source codes are cut to 20 characters, so the 22-character code loses its last two.
  EXPECT_EQ(bron->Code(), "3A-WIS-LESEENHEID-LA");
  // After running, the action points at the group it made.
  EXPECT_EQ(ActionAt(0)->Groep(), groep);
}

TEST_F(CreateGroepenTest, AnUntickedGroupIsSkippedWithItsSources) {
  AddLesGroep("3A", {{30, bdtKlas}}, {"3A"});
  model.Analyse();
  // Unticking the group unticks its source actions too, and only the group counts as skipped.
  ActionAt(0)->SetSelected(false);
  EXPECT_FALSE(ActionAt(0)->Bronnen()->GetItems(0)->Selected());
  EXPECT_EQ(model.Execute(), 0);
  EXPECT_EQ(model.SkipCount(), 1);
  EXPECT_EQ(model.ExecuteCount(), 0);
  EXPECT_EQ(notilo->Groepen()->Count(), 0);
}

TEST_F(CreateGroepenTest, AFailingSourceStopsTheGroupsSources) {
  AddLesGroep("3A", {{30, bdtKlas}, {31, bdtKlas}}, {"3A", "3B"});
  model.Analyse();
  TAddGroepAction* action = ActionAt(0);
  // The second real source action is swapped for a failing stub tied to the same group action.
  auto failing = std::make_unique<TStubBronAction>();
  failing->SetGroep(action);
  action->Bronnen()->Delete(1);
  action->Bronnen()->Add(std::move(failing));
  // The first source is the only success. The stub and the group action each count as an error,
  // and the group takes over the stub's message. The group and its first source remain.
  EXPECT_EQ(model.Execute(), 1);
  EXPECT_EQ(model.ErrorCount(), 2);
  EXPECT_EQ(action->ExecuteError(), "bron mislukt");
  ASSERT_EQ(notilo->Groepen()->Count(), 1);
  EXPECT_EQ(notilo->Groepen()->GetItems(0)->Bronnen()->Count(), 1);
}

TEST_F(CreateGroepenTest, AGroupAnEarlierRunLeftWithoutAllItsSourcesIsCompletedNotMadeAgain) {
  struct Case {
    const char* name;
    std::string groepNaam;
    std::vector<std::pair<int, TBronSubType>> bronnen;
    // The group is completed; otherwise a new one is proposed with every source.
    bool completed;
    int bronActions;
  };
  const Case cases[] = {
      {"stored without sources", "3A/3B", {}, true, 2},
      {"stored with its first source", "3A/3B", {{30, bstKlas}}, true, 1},
      {"another name", "3A-3B", {}, false, 2},
      {"a source of its own", "3A/3B", {{30, bstKlas}, {99, bstKlas}}, false, 2},
      {"the source as another kind", "3A/3B", {{30, bstKlasgroep}}, false, 2},
  };
  // One lesson group with sources 30 and 31 serves every case, and each case rebuilds the stored
  // groups from scratch.
  AddLesGroep("", {{30, bdtKlas}, {31, bdtKlas}}, {"3A", "3B"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notilo->Groepen()->Clear();
    TGroep* groep = AddGroep(c.groepNaam);
    for (const auto& [id, subType] : c.bronnen) AddBron(groep, id, subType);
    TCreateGroepen run;
    // The fixture's model is never analysed here; it only holds the lesson group list that is
    // copied into each run.
    run.LesGroepen = model.LesGroepen;
    run.Analyse();
    ASSERT_EQ(run.Actions()->Count(), 1);
    auto* action = static_cast<TAddGroepAction*>(run.Actions()->Items(0));
    // A stored group is adopted if it has the same name and its sources are a subset of the lesson
    // group's, of the same kind. Otherwise Adopted is nullptr and a new group is made.
    EXPECT_EQ(action->Adopted(), c.completed ? groep : nullptr);
    // Only missing sources get actions: with 30 stored, only 31 is added, while a new group gets
    // both.
    EXPECT_EQ(action->Bronnen()->Count(), c.bronActions);
    EXPECT_EQ(run.Execute(), 1 + c.bronActions);
    ASSERT_EQ(notilo->Groepen()->Count(), c.completed ? 1 : 2);
    // This is the adopted group or the new one, which is appended last. Either way it ends up with
    // exactly sources 30 and 31.
    TGroep* made = notilo->Groepen()->GetItems(notilo->Groepen()->Count() - 1);
    EXPECT_EQ(made->Omschrijving(), "3A/3B");
    std::set<int> ids;
    for (int i = 0; i < made->Bronnen()->Count(); ++i) ids.insert(made->Bronnen()->GetItems(i)->BronID());
    EXPECT_EQ(ids, (std::set<int>{30, 31}));
    EXPECT_EQ(made->Bronnen()->Count(), 2);
  }
}

TEST_F(CreateGroepenTest, OneUnfinishedGroupIsCompletedForOneLessonGroupOnly) {
  TGroep* groep = AddGroep("Latijn");
  AddLesGroep("Latijn", {{30, bdtKlas}}, {"3A"});
  AddLesGroep("Latijn", {{31, bdtKlas}}, {"3B"});
  model.Analyse();
  ASSERT_EQ(model.Actions()->Count(), 2);
  // Both lesson groups match the sourceless group of the same name, but only the first adopts it;
  // the second gets a new group.
  EXPECT_EQ(ActionAt(0)->Adopted(), groep);
  EXPECT_EQ(ActionAt(1)->Adopted(), nullptr);
}

// ---------------------------------------------------------------- pupils and memberships

class UpdateLeerlingenTest : public SyncFixture {
protected:
  void SetUp() override {
    SyncFixture::SetUp();
    groep = AddGroep("3A wiskunde");
    bron = AddBron(groep, 30, bstKlas, "3A", "Klas 3A");
    // The institution ID on the group's source is carried into the memberships made through it.
    bron->SetInstellingID(8);
    // Incoming data for the same ID 30 as bron, so the group matches it.
    klas = MakeBronData(30, bdtKlas, "3A", "Klas 3A");
  }
  // A model over the current gradebook with the given sources and pupil lists.
  std::unique_ptr<TUpdateLeerlingen> MakeModel(std::vector<std::pair<TBronData*, TBronLeerlingList*>> entries) {
    auto model = std::make_unique<TUpdateLeerlingen>();
    // The end date given to memberships that a removed source ends.
    model->UitGroepDatum = EncodeDate(2026, 2, 1);
    for (auto& [record, pupils] : entries) {
      // Each record is both a current source of the model and paired with its pupil list.
      model->Bronnen.push_back(record);
      model->BronWithLeerlingen()->Add(std::make_unique<TBronWithLeerlingen>(record, pupils));
    }
    return model;
  }
  TUpdateGroepAction* GroepActionAt(TUpdateLeerlingen& model, int i) {
    return static_cast<TUpdateGroepAction*>(model.Actions()->Items(i));
  }

  const TDateTime sept = EncodeDate(2025, 9, 1);
  const TDateTime june = EncodeDate(2026, 6, 30);
  TGroep* groep = nullptr;
  TBron* bron = nullptr;
  TBronData* klas = nullptr;
  TBronLeerlingList pupils;
};

TEST_F(UpdateLeerlingenTest, AWholeYearCareerGivesAnOpenMembership) {
  AddLeerling(1, "An", "Peeters");
  MakeBronLeerling(pupils, 1, sept, june, "3A-LATIJN-XX");
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  ASSERT_EQ(model->Actions()->Count(), 1);
  TUpdateGroepAction* groepAction = GroepActionAt(*model, 0);
  EXPECT_EQ(groepAction->Description(), "Groep 3A wiskunde aanpassen");
  ASSERT_EQ(groepAction->LeerlingActies()->Count(), 1);
  auto* action = dynamic_cast<TLeerlingInGroepAction*>(groepAction->LeerlingActies()->GetItems(0));
  ASSERT_NE(action, nullptr);
  // A career spanning the fixture's sept and june values gives zero for both dates, which is an
  // open membership.
  EXPECT_EQ(action->InGroep, 0);
  EXPECT_EQ(action->UitGroep, 0);
  EXPECT_EQ(action->InstellingID, 8);
  EXPECT_EQ(action->Description(), "Leerling An Peeters in groep opnemen.");

  EXPECT_EQ(model->Execute(), 1) << "the group's action counts, its pupil action is part of it";
  TLid* lid = notilo->Leerlingen()->GetItems(0)->Leden()->FindByGroep(groep);
  ASSERT_NE(lid, nullptr);
  EXPECT_EQ(lid->Van(), 0);
  EXPECT_EQ(lid->Tot(), 0);
  // A new membership stores the class code cut to 10 characters, so 3A-LATIJN-XX becomes
  // 3A-LATIJN-.
  EXPECT_EQ(lid->Klas(), "3A-LATIJN-");
  EXPECT_EQ(lid->LB_ID(), 5001);
  EXPECT_EQ(lid->KL_ID(), 31);
  EXPECT_EQ(lid->KlasNummer(), 4);
  EXPECT_EQ(lid->InstellingID(), 8);
}

TEST_F(UpdateLeerlingenTest, TwoCareersInTwoSourcesMakeOneAction) {
  TBron* second = AddBron(groep, 41, bstKlasgroep);
  (void)second;
  TBronData* klasgroep = MakeBronData(41, bdtKlasGroep);
  TBronLeerlingList otherPupils;
  AddLeerling(1, "An", "Peeters");
  // Two careers, one per source, that follow each other without a gap merge into one open action,
  // and that action refers to the later career.
  MakeBronLeerling(pupils, 1, sept, EncodeDate(2026, 3, 15));
  TBronLeerling* later = MakeBronLeerling(otherPupils, 1, EncodeDate(2026, 3, 16), june);
  auto model = MakeModel({{klas, &pupils}, {klasgroep, &otherPupils}});
  model->Analyse();
  TLeerlingActionList* actions = GroepActionAt(*model, 0)->LeerlingActies();
  ASSERT_EQ(actions->Count(), 1);
  auto* action = static_cast<TLeerlingInGroepAction*>(actions->GetItems(0));
  EXPECT_EQ(action->InGroep, 0);
  EXPECT_EQ(action->UitGroep, 0);
  EXPECT_EQ(action->BronLeerling(), later);
}

TEST_F(UpdateLeerlingenTest, UnchangedMembershipsProposeNothing) {
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  TLeerling* bert = AddLeerling(2, "Bert", "Claes");
  an->AddToGroep(groep, 0);
  bert->AddToGroep(groep, 0);
  an->Leden()->FindByGroep(groep)->SetKlas("3A");
  bert->Leden()->FindByGroep(groep)->SetKlas("3A");
  MakeBronLeerling(pupils, 1, sept, june, "3A");
  MakeBronLeerling(pupils, 2, sept, june, "3A");
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  // Memberships that already match the careers and class code propose nothing, not even an empty
  // group action.
  EXPECT_EQ(model->Actions()->Count(), 0);

  // Only the pupil whose class code now differs gets an update action.
  bert->Leden()->FindByGroep(groep)->SetKlas("3B");
  auto again = MakeModel({{klas, &pupils}});
  again->Analyse();
  ASSERT_EQ(again->Actions()->Count(), 1);
  TLeerlingActionList* actions = GroepActionAt(*again, 0)->LeerlingActies();
  ASSERT_EQ(actions->Count(), 1);
  EXPECT_EQ(actions->GetItems(0)->Leerling(), bert);
  EXPECT_EQ(actions->GetItems(0)->Description(), "Leerling Bert Claes aanpassing");
}

TEST_F(UpdateLeerlingenTest, ALeaverGetsTheEndDateOfTheCareer) {
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  an->AddToGroep(groep, 0);
  an->Leden()->FindByGroep(groep)->SetKlas("3A");
  // A career that ends before the june value gives a dates update rather than an add.
  MakeBronLeerling(pupils, 1, sept, EncodeDate(2026, 1, 20), "3A-WETENSCHAPPEN");
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  ASSERT_EQ(model->Actions()->Count(), 1);
  auto* action = dynamic_cast<TLeerlingUpdateDatumsAction*>(GroepActionAt(*model, 0)->LeerlingActies()->GetItems(0));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Description(), "Leerling An Peeters aanpassing uit groep op 20-01-2026");
  model->Execute();
  TLid* lid = an->Leden()->FindByGroep(groep);
  EXPECT_EQ(lid->Tot(), EncodeDate(2026, 1, 20));
  EXPECT_EQ(lid->Van(), 0);
  EXPECT_EQ(lid->Klas(), "3A-WETENSCHAPPEN") << "an updated membership keeps the whole class code";
}

TEST_F(UpdateLeerlingenTest, UpdateDescriptionOfANonMemberRaises) {
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  // Made directly for a pupil who has no membership in the group.
  TLeerlingUpdateDatumsAction action(an, groep);
  try {
    (void)action.Description();
    FAIL() << "no exception";
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Leerling An Peeters zit niet in groep \"3A wiskunde\"");
  }
  // Execute reports the same condition as a false result with its own error text, instead of
  // raising.
  EXPECT_FALSE(action.Execute());
  EXPECT_EQ(action.ExecuteError(), "Leerling zit niet in deze groep");
}

TEST_F(UpdateLeerlingenTest, AFetchedPupilIsAddedOnceForEveryGroup) {
  TGroep* other = AddGroep("3A frans");
  AddBron(other, 30, bstKlas);
  // The pupil is known only on the server, so Analyse fetches it into the gradebook.
  ServerLeerlingen()[9] = {"Cas", "Wouters"};
  MakeBronLeerling(pupils, 9, EncodeDate(2025, 10, 6), june);
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  // Fetched once, although two groups share source 30; both group actions refer to the same pupil.
  ASSERT_EQ(notilo->Leerlingen()->Count(), 1);
  TLeerling* cas = notilo->Leerlingen()->GetItems(0);
  EXPECT_EQ(cas->Naam(), "Wouters");
  ASSERT_EQ(model->Actions()->Count(), 2);
  for (int g = 0; g < 2; ++g) {
    TLeerlingAction* action = GroepActionAt(*model, g)->LeerlingActies()->GetItems(0);
    EXPECT_EQ(action->Leerling(), cas);
    // The career starts after the sept value, so the add carries that start date and Execute
    // stores it as Van.
    EXPECT_EQ(action->Description(), "Leerling Cas Wouters in groep opnemen op datum 06-10-2025.");
  }
  model->Execute();
  EXPECT_EQ(cas->Leden()->Count(), 2);
  EXPECT_EQ(cas->Leden()->FindByGroep(other)->Van(), EncodeDate(2025, 10, 6));
}

TEST_F(UpdateLeerlingenTest, APupilTheServerDoesNotKnowStopsTheAnalysis) {
  // ID 404 is absent both locally and on the server.
  MakeBronLeerling(pupils, 404, sept, june);
  auto model = MakeModel({{klas, &pupils}});
  try {
    model->Analyse();
    FAIL() << "no exception";
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(),
              "Kon leerling met ID 404 niet vinden in de databank. Kijk na in administratie of het geen dubbele leerling "
              "is, of wacht totdat de synchronisatie met de notilodatabank is uitgevoerd.");
  }
  // The exception leaves no partial actions behind.
  EXPECT_EQ(model->Actions()->Count(), 0);
}

TEST_F(UpdateLeerlingenTest, ARemovedSourceEndsTheMembershipsThatCameThroughIt) {
  // Source 55 is on the group but not among the model's current sources, so Analyse proposes
  // deleting it.
  TBron* removed = AddBron(groep, 55, bstKlasgroep, "3A-LAT", "Latijn 3A");
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  TLeerling* bert = AddLeerling(2, "Bert", "Claes");
  TLeerling* cas = AddLeerling(3, "Cas", "Wouters");
  for (TLeerling* leerling : {an, bert, cas}) {
    leerling->AddToGroep(groep, 0);
    leerling->Leden()->FindByGroep(groep)->SetKlas("3A");
  }
  // An and Bert came in through the administration (a career); Cas was placed by hand.
  an->Leden()->FindByGroep(groep)->SetLB_ID(3001);
  bert->Leden()->FindByGroep(groep)->SetLB_ID(3002);
  MakeBronLeerling(pupils, 1, sept, june, "3A");
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  ASSERT_EQ(model->Actions()->Count(), 1);
  TUpdateGroepAction* groepAction = GroepActionAt(*model, 0);
  // The pupil still in the class list needs no action.
  EXPECT_EQ(groepAction->LeerlingActies()->Count(), 0);
  ASSERT_EQ(groepAction->Bronnen()->Count(), 1);
  auto* deleteAction = static_cast<TDeleteBronAction*>(groepAction->Bronnen()->GetItems(0));
  EXPECT_EQ(deleteAction->Bron(), removed);
  EXPECT_EQ(deleteAction->Description(), "Bron \"Latijn 3A\" (3A-LAT) verwijderen");
  ASSERT_EQ(deleteAction->LeerlingActies()->Count(), 1);
  // Only the pupil with a career ID and no remaining career is ended, at UitGroepDatum. The
  // hand-placed pupil has no LB_ID and is left alone.
  EXPECT_EQ(deleteAction->LeerlingActies()->GetItems(0)->Description(), "Leerling Bert Claes uit groep op 01-02-2026");

  model->Execute();
  // Execution marks the removed source for deletion.
  EXPECT_EQ(removed->ObjectState(), posDelete);
  EXPECT_EQ(bert->Leden()->FindByGroep(groep)->Tot(), EncodeDate(2026, 2, 1));
  EXPECT_EQ(an->Leden()->FindByGroep(groep)->Tot(), 0);
  EXPECT_EQ(cas->Leden()->FindByGroep(groep)->Tot(), 0) << "a pupil placed by hand stays";
}

TEST_F(UpdateLeerlingenTest, ARemovedClassEndsOnlyTheMembershipsOfThatClass) {
  TBron* removed = AddBron(groep, 56, bstKlas, "3B", "Klas 3B");
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  TLeerling* bert = AddLeerling(2, "Bert", "Claes");
  TLeerling* cas = AddLeerling(3, "Cas", "Wouters");
  for (TLeerling* leerling : {an, bert, cas}) {
    leerling->AddToGroep(groep, 0);
    // All three pupils have a career ID, so only the class link decides. KL_ID 56 matches the
    // removed class and 57 matches none. The first pupil links to the class that is still present.
    leerling->Leden()->FindByGroep(groep)->SetLB_ID(3000 + leerling->LL_ID());
  }
  an->Leden()->FindByGroep(groep)->SetKL_ID(klas->ID);
  bert->Leden()->FindByGroep(groep)->SetKL_ID(56);
  cas->Leden()->FindByGroep(groep)->SetKL_ID(57);
  MakeBronLeerling(pupils, 1, sept, june);
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  ASSERT_EQ(model->Actions()->Count(), 1);
  TUpdateGroepAction* groepAction = GroepActionAt(*model, 0);
  ASSERT_EQ(groepAction->Bronnen()->Count(), 1);
  auto* deleteAction = static_cast<TDeleteBronAction*>(groepAction->Bronnen()->GetItems(0));
  EXPECT_EQ(deleteAction->Bron(), removed);
  ASSERT_EQ(deleteAction->LeerlingActies()->Count(), 1);
  EXPECT_EQ(deleteAction->LeerlingActies()->GetItems(0)->Leerling(), bert);
}

TEST_F(UpdateLeerlingenTest, ARemovedSourceWithItsOwnPupilsEndsOnlyThoseMemberships) {
  AddBron(groep, 55, bstKlasgroep, "3A-LAT", "Latijn 3A");
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  TLeerling* bert = AddLeerling(2, "Bert", "Claes");
  TLeerling* cas = AddLeerling(3, "Cas", "Wouters");
  for (TLeerling* leerling : {an, bert, cas}) {
    leerling->AddToGroep(groep, 0);
    leerling->Leden()->FindByGroep(groep)->SetKlas("3A");
  }
  MakeBronLeerling(pupils, 1, sept, june, "3A");
  // The removed source's own list names Bert only; Cas came in another way.
  TBronData* latijn = MakeBronData(55, bdtKlasGroep, "3A-LAT", "Latijn 3A");
  TBronLeerlingList latijnPupils;
  MakeBronLeerling(latijnPupils, 2, sept, june, "3A");
  auto model = MakeModel({{klas, &pupils}});
  // Added only to BronWithLeerlingen, not to Bronnen. The source still counts as removed, but its
  // pupil list is known and limits which memberships end.
  model->BronWithLeerlingen()->Add(std::make_unique<TBronWithLeerlingen>(latijn, &latijnPupils));
  model->Analyse();
  ASSERT_EQ(model->Actions()->Count(), 1);
  TUpdateGroepAction* groepAction = GroepActionAt(*model, 0);
  ASSERT_EQ(groepAction->Bronnen()->Count(), 1);
  auto* deleteAction = static_cast<TDeleteBronAction*>(groepAction->Bronnen()->GetItems(0));
  ASSERT_EQ(deleteAction->LeerlingActies()->Count(), 1);
  // No career IDs are set here, so the removed source's list alone picks the second pupil.
  EXPECT_EQ(deleteAction->LeerlingActies()->GetItems(0)->Leerling(), bert);

  model->Execute();
  EXPECT_EQ(bert->Leden()->FindByGroep(groep)->Tot(), EncodeDate(2026, 2, 1));
  EXPECT_EQ(cas->Leden()->FindByGroep(groep)->Tot(), 0);
}

TEST_F(UpdateLeerlingenTest, AnUntickedPupilActionIsNotRun) {
  AddLeerling(1, "An", "Peeters");
  AddLeerling(2, "Bert", "Claes");
  MakeBronLeerling(pupils, 1, sept, june);
  MakeBronLeerling(pupils, 2, sept, june);
  auto model = MakeModel({{klas, &pupils}});
  model->Analyse();
  TLeerlingActionList* actions = GroepActionAt(*model, 0)->LeerlingActies();
  ASSERT_EQ(actions->Count(), 2);
  // The unticked pupil action stays unrun while its group action still runs and counts once.
  actions->GetItems(1)->SetSelected(false);
  model->Execute();
  // The pupil actions are parts of their group's action: only the group counts.
  EXPECT_EQ(model->SkipCount(), 0);
  EXPECT_EQ(model->ExecuteCount(), 1);
  EXPECT_TRUE(actions->GetItems(0)->Executed());
  EXPECT_FALSE(actions->GetItems(1)->Executed());
  EXPECT_EQ(notilo->Leerlingen()->GetItems(1)->Leden()->Count(), 0);
  EXPECT_EQ(notilo->Leerlingen()->GetItems(0)->Leden()->Count(), 1);

  // Unticking the group unticks its pupil actions too.
  GroepActionAt(*model, 0)->SetSelected(false);
  EXPECT_FALSE(actions->GetItems(0)->Selected());
}

TEST_F(UpdateLeerlingenTest, AFailingPupilActionFailsItsGroupActionAndCountsOnce) {
  // An is not in the group, so ending her membership fails, whether the ending
  // stands in the group's own list or under a source that is removed.
  TLeerling* an = AddLeerling(1, "An", "Peeters");
  TBron* removed = AddBron(groep, 55, bstKlasgroep, "3A-LAT", "Latijn 3A");
  for (const bool underRemoval : {false, true}) {
    SCOPED_TRACE(underRemoval ? "under a removed source" : "in the group's list");
    TSynchronizeModel model;
    auto groepAction = std::make_unique<TUpdateGroepAction>(groep);
    // The pupil has no membership in the group, so this action fails on execution.
    auto uit = std::make_unique<TLeerlingUitGroepAction>(an, EncodeDate(2026, 1, 1), groep);
    if (underRemoval) {
      auto deleteAction = std::make_unique<TDeleteBronAction>(removed);
      deleteAction->LeerlingActies()->Add(std::move(uit));
      groepAction->Bronnen()->Add(std::move(deleteAction));
    } else {
      groepAction->LeerlingActies()->Add(std::move(uit));
    }
    TUpdateGroepAction* raw = groepAction.get();
    model.Actions()->Add(std::move(groepAction));
    // The pupil's failure fails the group action: no success, one run and one error, with the
    // pupil's message on the group.
    EXPECT_EQ(model.Execute(), 0);
    EXPECT_EQ(model.ExecuteCount(), 1);
    EXPECT_EQ(model.SkipCount(), 0);
    EXPECT_EQ(model.ErrorCount(), 1) << "one failing pupil is one error";
    EXPECT_EQ(raw->ExecuteError(), "Leerling zit niet in deze groep");
  }
  // Deleting the source still goes through although its pupil action failed.
  EXPECT_EQ(removed->ObjectState(), posDelete);
}

// ---------------------------------------------------------------- report-period columns

class ToetsPeriodesTest : public SyncFixture {
protected:
  void SetUp() override {
    SyncFixture::SetUp();
    groep = AddGroep("3A wiskunde");
    vak = groep->Vakken()->AddVak(true);
    vak->SetCode("WIS");
    vak->SetGroep(groep);
    TTypeBeoordelingList* types = notilo->Configuratie()->TypeBeoordelingen();
    // A type with code TOETS, which new columns get when no TOTAAL type exists.
    types->AddTypeBeoordeling(true)->SetCode("TOETS");
    model.Groep = groep;
    model.Vak = vak;
  }
  // A zero datum leaves the period without a date.
  TRapportPeriodeData* AddPeriode(TRapportPeriodeDataList& list, int id, const std::string& code, int maximum,
                                  TDateTime datum = 0) {
    TRapportPeriodeData* record = list.AddItem();
    record->ID = id;
    record->Code = code;
    record->Omschrijving = "Periode " + code;
    record->Maximum = maximum;
    record->InstellingID = 8;
    record->Datum()->SetAsDate(datum);
    return record;
  }
  void AddEntry(TRapportPeriodeDataList& list) {
    // Each list becomes one entry with no source record of its own.
    model.PeriodeData()->Add(std::make_unique<TBronWithPeriode>(nullptr, &list));
  }
  TBaseToets* AddColumn(bool bereken, const std::string& code, bool withPeriode) {
    std::unique_ptr<TBaseToets> toets;
    if (bereken) {
      auto b = std::make_unique<TBerekenToets>();
      if (withPeriode) b->SetRapportPeriode(std::make_unique<TRapportPeriode>());
      toets = std::move(b);
    } else {
      toets = std::make_unique<TIngaveToets>();
    }
    toets->InitNew();
    TBaseToets* raw = toets.get();
    groep->Toetsen()->Add(std::move(toets));
    raw->SetGroep(groep);
    raw->SetVak(vak);
    raw->SetCode(code);
    raw->SetOmschrijving("Kolom " + code);
    return raw;
  }

  // The column as the server holds it: clean, with `bronnen` clean period sources read with it.
  TBerekenToets* Stored(TBaseToets* toets, int bronnen) {
    auto* bereken = static_cast<TBerekenToets*>(toets);
    // Source IDs start at 100, apart from the period IDs 11 to 13 used by the tests.
    for (int i = 0; i < bronnen; ++i) {
      TBron* bron = bereken->PeriodeBronnen()->AddBron(false);
      bron->SetBronID(100 + i);
      bron->SetObjectState(posClean);
    }
    // The list and the column are marked clean too, so nothing about them looks pending.
    bereken->PeriodeBronnen()->SetObjectState(posClean);
    bereken->SetObjectState(posClean);
    return bereken;
  }

  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TUpdateToetsPeriodes model;
  TRapportPeriodeDataList klas1;
  TRapportPeriodeDataList klas2;
};

TEST_F(ToetsPeriodesTest, OneColumnPerPeriodCodeWithEveryPeriodAsSource) {
  // The first list has codes 1 and 2, and the second has code 1 twice, once with ID 11 again. The
  // repeated ID 11 becomes one source, so P1 ends with IDs 11 and 12.
  AddPeriode(klas1, 11, "1", 20);
  AddPeriode(klas1, 13, "2", 50, EncodeDate(2026, 3, 27));
  AddPeriode(klas2, 12, "1", 20);
  AddPeriode(klas2, 11, "1", 20);
  AddEntry(klas1);
  AddEntry(klas2);
  model.Analyse();
  EXPECT_TRUE(model.DubbeleCodes().empty());
  ASSERT_EQ(model.Actions()->Count(), 1);
  TToetsActionList* actions = static_cast<TUpdateGroepAction*>(model.Actions()->Items(0))->Toetsen();
  ASSERT_EQ(actions->Count(), 2);
  EXPECT_EQ(static_cast<TSynchronizeAction*>(actions->Items(0))->Description(), "Rapport punt toevoegen voor periode 1: Periode 1");

  EXPECT_EQ(model.Execute(), 1) << "the group's action counts, its column actions are part of it";
  ASSERT_EQ(groep->Toetsen()->Count(), 2);
  auto* p1 = dynamic_cast<TBerekenToets*>(groep->Toetsen()->FindByCode(vak, "P1", nullptr));
  ASSERT_NE(p1, nullptr);
  // The maximum comes from the period. A period without a date gives the column a fixed default
  // date instead of zero, while the dated period sets P2's date.
  EXPECT_EQ(p1->Maximum(), TFixed::FromInt(20));
  EXPECT_EQ(p1->Datum(), EncodeDate(2025, 9, 1));
  EXPECT_EQ(p1->TypeBeoordeling()->Code(), "TOETS");
  ASSERT_TRUE(p1->HasRapportPeriode());
  EXPECT_EQ(p1->RapportPeriode()->Code(), "1");
  ASSERT_EQ(p1->PeriodeBronnen()->Count(), 2);
  EXPECT_EQ(p1->PeriodeBronnen()->GetItems(1)->BronID(), 12);
  EXPECT_EQ(p1->PeriodeBronnen()->GetItems(1)->BronSubType(), bstPeriode);
  EXPECT_EQ(p1->PeriodeBronnen()->GetItems(1)->BronType(), btRapport);
  TBaseToets* p2 = groep->Toetsen()->FindByCode(vak, "P2", nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->Datum(), EncodeDate(2026, 3, 27));
  // The first object saved is the computed column itself.
  EXPECT_FALSE(SavedObjects().empty());
  EXPECT_EQ(SavedObjects().front(), std::make_pair(std::string("SaveToets"), std::string("TBerekenToets")));
}

TEST_F(ToetsPeriodesTest, TheTotalTypeIsPreferred) {
  // With a TOTAAL type configured, it wins over TOETS.
  notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true)->SetCode("TOTAAL");
  AddPeriode(klas1, 11, "T1", 10);
  AddEntry(klas1);
  model.Analyse();
  model.Execute();
  EXPECT_EQ(groep->Toetsen()->FindByCode(vak, "T1", nullptr)->TypeBeoordeling()->Code(), "TOTAAL");
}

TEST_F(ToetsPeriodesTest, CodesInUseAreReportedOrLeftAlone) {
  // Entry column p1 clashes with P1 regardless of case and is reported under the upper-case code.
  // The stored P2 with a source is complete and needs no action.
  AddColumn(false, "p1", false);
  Stored(AddColumn(true, "P2", true), 1);
  AddPeriode(klas1, 11, "1", 20);
  AddPeriode(klas1, 12, "2", 20);
  AddEntry(klas1);
  model.Analyse();
  // With nothing to add, no group action is proposed.
  EXPECT_EQ(model.Actions()->Count(), 0);
  ASSERT_EQ(model.DubbeleCodes().size(), 1u);
  EXPECT_EQ(model.DubbeleCodes()[0], "P1");
}

TEST_F(ToetsPeriodesTest, AColumnTheServerHasNotStoredInFullIsFinishedNotMadeAgain) {
  struct Case {
    const char* name;
    // Makes the column P1 as an earlier run left it.
    std::function<TBerekenToets*()> earlier;
    bool proposed;
  };
  // The cases are: the column was never stored, it was stored with a pending period source of the
  // right ID, it was stored without sources, and it was stored with one source. The last counts as
  // complete even though that source's ID is 100, not 11.
  const Case cases[] = {
      {"the column's create failed", [&] { return static_cast<TBerekenToets*>(AddColumn(true, "P1", true)); }, true},
      {"its period source's create failed",
       [&] {
         auto* toets = Stored(AddColumn(true, "P1", true), 0);
         toets->PeriodeBronnen()->AddBron(true)->SetBronID(11);
         return toets;
       },
       true},
      {"the server holds it without period sources", [&] { return Stored(AddColumn(true, "P1", true), 0); }, true},
      {"stored in full", [&] { return Stored(AddColumn(true, "P1", true), 1); }, false},
  };
  AddPeriode(klas1, 11, "1", 20);
  AddEntry(klas1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no columns and a fresh model over the same single period.
    groep->Toetsen()->Clear();
    TBerekenToets* earlier = c.earlier();
    TUpdateToetsPeriodes run;
    run.Groep = groep;
    run.Vak = vak;
    run.PeriodeData()->Add(std::make_unique<TBronWithPeriode>(nullptr, &klas1));
    run.Analyse();
    EXPECT_TRUE(run.DubbeleCodes().empty());
    ASSERT_EQ(run.Actions()->Count(), c.proposed ? 1 : 0);
    if (!c.proposed) continue;
    auto* groepAction = static_cast<TUpdateGroepAction*>(run.Actions()->Items(0));
    ASSERT_EQ(groepAction->Toetsen()->Count(), 1);
    auto* action = static_cast<TAddToetsAction*>(groepAction->Toetsen()->Items(0));
    EXPECT_EQ(action->Description(), "Rapport punt toevoegen voor periode 1: Periode 1");
    // Cleared so that only saves made by this run are counted.
    SavedObjects().clear();
    EXPECT_EQ(run.Execute(), 1);
    // The existing column is reused and ends with one period source, ID 11, saved once. This holds
    // even when a pending source with that ID already existed.
    EXPECT_EQ(action->Toets(), earlier);
    EXPECT_FALSE(action->Failure());
    ASSERT_EQ(groep->Toetsen()->Count(), 1) << "no second column";
    ASSERT_EQ(earlier->PeriodeBronnen()->Count(), 1) << "no second period source";
    EXPECT_EQ(earlier->PeriodeBronnen()->GetItems(0)->BronID(), 11);
    EXPECT_EQ(std::count(SavedObjects().begin(), SavedObjects().end(),
                         std::make_pair(std::string("SaveBron"), std::string("TBron"))),
              1);
  }
}

// ---------------------------------------------------------------- subject import

TEST_F(ToetsPeriodesTest, SubjectsAreImportedOncePerCodeWithDistinctNames) {
  TGroepVakList list;
  auto add = [&list](int id, const std::string& code, const std::string& omschrijving) {
    TGroepVak* record = list.AddItem();
    record->ID = id;
    record->Code = code;
    record->Omschrijving = omschrijving;
  };
  // LAT and lat share a code regardless of case, GR and KT share a description, and wis matches
  // the WIS subject from SetUp.
  add(1, "LAT", "Latijn");
  add(2, "lat", "Latijn klassiek");
  add(3, "GR", "Klassieke taal");
  add(4, "KT", "Klassieke taal");
  add(5, "wis", "Wiskunde");
  TUpdateGroepVakken vakken;
  vakken.Groep = groep;
  vakken.AddGroepVakken(list);
  // Every record counts as a source, duplicates included.
  EXPECT_EQ(vakken.GetVakSourceCount(), 5);
  vakken.Analyse();
  // Three subjects are new, GR, KT and LAT, while wis adds nothing.
  ASSERT_EQ(vakken.Actions()->Count(), 3);
  EXPECT_EQ(vakken.Execute(), 3);
  // SetUp's WIS stays first, followed by the new subjects in the order GR, KT, LAT.
  ASSERT_EQ(groep->Vakken()->Count(), 4);
  TVak* gr = groep->Vakken()->GetItems(1);
  EXPECT_EQ(gr->Code(), "GR");
  // Equal descriptions get the code appended in brackets.
  EXPECT_EQ(gr->Naam(), "Klassieke taal (GR)");
  EXPECT_EQ(groep->Vakken()->GetItems(2)->Naam(), "Klassieke taal (KT)");
  TVak* lat = groep->Vakken()->GetItems(3);
  EXPECT_EQ(lat->Code(), "LAT");
  EXPECT_EQ(lat->IV_ID(), -1);
  // LAT keeps one source per record, so the second is lat's ID 2.
  ASSERT_EQ(lat->Bronnen()->Count(), 2);
  EXPECT_EQ(lat->Bronnen()->GetItems(1)->BronID(), 2);
  EXPECT_EQ(lat->Bronnen()->GetItems(1)->BronSubType(), bstIngerichtVak);
  EXPECT_EQ(lat->Bronnen()->GetItems(1)->BronType(), btLesverdeling);
}

}  // namespace
}  // namespace notilo
