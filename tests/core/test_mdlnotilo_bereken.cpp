/*
 * Tests calculated columns (TBerekenToets) and their points. It covers how formulas over entry
 * columns are parsed, validated, weighted and scaled to the column maximum, how dependents block
 * renames and deletion, and when a pupil's calculated value is kept or worked out again.
 * BerekenTest builds entry columns A (max 10) and B (max 20), T summing them, and one pupil.
 * Result reads a calculated point as plain text, or "leeg" when empty. KeptValues adds U = T + A
 * and a second pupil, and compares detail_model::CalculationsDone before and after reads to see
 * whether anything was recalculated. The file ends with trimester and Easter dates and the
 * column-list builder's filters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"
#include "model_fixture.h"

namespace notilo {
namespace {

class BerekenTest : public ModelFixture {
protected:
  void SetUp() override {
    ModelFixture::SetUp();
    a = AddIngave("A", 10);
    b = AddIngave("B", 20);
    t = AddBereken("T", "(1*'A')+(1*'B')");
    pupil = AddLeerling("Peeters");
  }

  // The pupil's calculated value as text, or "leeg".
  std::string Result(TBerekenToets* column, TLeerling* leerling) {
    // The group's FindPunt makes a calculated point on demand (see
    // FindPuntMakesOneCalculatedPointPerPupil), so for a calculated column an empty point means no
    // value.
    TBasePunt* punt = groep->Punten()->FindPunt(leerling, column);
    if (punt == nullptr || punt->IsEmpty()) return "leeg";
    return punt->GetValue()->GetAsFloat().ToPlainString();
  }

  TIngaveToets* a = nullptr;
  TIngaveToets* b = nullptr;
  TBerekenToets* t = nullptr;
  TLeerling* pupil = nullptr;
};

struct PointCase {
  const char* name;
  double maxA, maxB;
  std::optional<double> valueA, valueB;
  const char* afwezigB;
  const char* expected;
};

// Missing terms drop out, and the present ones are scaled from their own maxima to T's. Only A: 8
// of 10 gives 24 of 30. Only B: 7 of 20 gives 10.5. Small maxima: 2 of 3 scaled to 7 gives 4.6667.
// An absence counts as missing, and zeros are values, not empty.
TEST_F(BerekenTest, PupilsAreScaledToTheColumnMaximum) {
  const PointCase cases[] = {
      {"both", 10, 20, 8, 16, "", "24"},
      {"only A", 10, 20, 8, std::nullopt, "", "24"},
      {"A and an absence in B", 10, 20, 8, std::nullopt, "A", "24"},
      {"none", 10, 20, std::nullopt, std::nullopt, "", "leeg"},
      {"only B", 10, 20, std::nullopt, 7, "", "10.5"},
      {"small maxima", 3, 4, 2, std::nullopt, "", "4.6667"},
      {"zeros count", 10, 20, 0, 0, "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the model with SetUp and ends with TearDown, so the cases do not see each
    // other's columns or points.
    SetUp();
    a->SetMaximum(TFixed::FromDouble(c.maxA));
    b->SetMaximum(TFixed::FromDouble(c.maxB));
    // A default maximum makes T take the sum of its terms' maxima, as checked next.
    t->SetMaximum(TFixed());
    EXPECT_EQ(t->Maximum(), TFixed::FromDouble(c.maxA + c.maxB));
    if (c.valueA) SetPunt(pupil, a, *c.valueA);
    if (c.valueB || *c.afwezigB) SetPunt(pupil, b, c.valueB ? *c.valueB : -1, c.afwezigB);
    EXPECT_EQ(Result(t, pupil), c.expected);
    TearDown();
  }
}

TEST_F(BerekenTest, WeightsCountInValueAndMaximum) {
  // The weights count in the maximum as well: 2*10 + 0.5*20 = 30.
  t->SetFormule("(2*'A')+(0.5*'B')");
  EXPECT_EQ(t->Maximum(), TFixed::FromInt(30));
  TLeerling* second = AddLeerling("Jacobs");
  TLeerling* third = AddLeerling("Claes");
  SetPunt(pupil, a, 8);
  SetPunt(pupil, b, 16);
  SetPunt(second, a, 7);
  SetPunt(second, b, -1, "Z");
  SetPunt(third, b, 5);
  EXPECT_EQ(Result(t, pupil), "24");
  // 14 of an own maximum of 20, scaled to 30.
  EXPECT_EQ(Result(t, second), "21");
  // 2.5 of an own maximum of 10, scaled to 30.
  EXPECT_EQ(Result(t, third), "7.5");
}

// T's maximum came from its formula, so adding C moves it from 30 to 40. U's maximum was set by
// hand to 25 and survives the formula change. V starts with an empty formula and maximum 0, and
// unquoted codes A+C give 20.
TEST_F(BerekenTest, FormulaChangeMovesAnUntouchedMaximum) {
  AddIngave("C", 10);
  EXPECT_EQ(t->Maximum(), TFixed::FromInt(30));
  t->SetFormule("'A'+'B'+'C'");
  EXPECT_EQ(t->Maximum(), TFixed::FromInt(40));

  TBerekenToets* u = AddBereken("U", "'A'+'B'");
  u->SetMaximum(TFixed::FromInt(25));
  u->SetFormule("'A'+'B'+'C'");
  EXPECT_EQ(u->Maximum(), TFixed::FromInt(25));

  TBerekenToets* v = AddBereken("V", "");
  EXPECT_EQ(v->Maximum(), TFixed());
  v->SetFormule("A+C");
  EXPECT_EQ(v->Maximum(), TFixed::FromInt(20));
}

TEST_F(BerekenTest, ARowBeingReadStoresTheFormulaOnly) {
  SetPunt(pupil, a, 8);
  SetPunt(pupil, b, 10);
  EXPECT_EQ(Result(t, pupil), "18");
  // With the row clean and loading, SetFormule stores only the formula. The maximum stays 30 and
  // the state stays posClean, but values and GetFormuleMaximum already use the new formula.
  t->SetObjectState(posClean);
  t->SetLoading(true);
  t->SetFormule("'A'");
  t->SetLoading(false);
  EXPECT_EQ(t->Formule(), "'A'");
  EXPECT_EQ(t->Maximum(), TFixed::FromInt(30));
  EXPECT_EQ(t->ObjectState(), posClean);
  // The parses of the old formula are gone: 8 of 10, scaled to 30.
  EXPECT_EQ(Result(t, pupil), "24");
  EXPECT_EQ(t->GetFormuleMaximum(), TFixed::FromInt(10));
}

TEST_F(BerekenTest, ColumnsOfOneSubjectAreCollectedInGroupOrder) {
  // X belongs to another subject and is not collected. FindByCode ignores case, is limited to one
  // subject, and skips the column given as third argument, so excluding c leaves no match.
  TVak* other = groep->Vakken()->AddVak(true);
  other->SetCode("FR");
  AddIngave("X", 10, other);
  TIngaveToets* c = AddIngave("C", 10);
  TPrintToetsList list;
  list.AddVakToetsen(groep, vak);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItems(0), a);
  EXPECT_EQ(list.GetItems(1), b);
  EXPECT_EQ(list.GetItems(2), t);
  EXPECT_EQ(list.GetItems(3), c);
  EXPECT_EQ(groep->Toetsen()->FindByCode(vak, "c", nullptr), c);
  EXPECT_EQ(groep->Toetsen()->FindByCode(other, "c", nullptr), nullptr);
  EXPECT_EQ(groep->Toetsen()->FindByCode(vak, "C", c), nullptr);
}

TEST_F(BerekenTest, ZeroMaximumGivesZeroToEveryone) {
  SetPunt(pupil, a, 8);
  t->SetMaximum(TFixed::FromInt(10));
  t->SetFormule(t->Formule());
  // A maximum of 0 set directly, below the setter that would take the formula's.
  auto memento = t->CreateToetsMemento();
  memento->Maximum = TFixed();
  t->RestoreToetsMemento(*memento);
  EXPECT_EQ(Result(t, pupil), "0");
}

TEST_F(BerekenTest, EmptyAndZeroFormulasGiveNoValue) {
  SetPunt(pupil, a, 8);
  // Constant-zero and empty formulas give no value while "0+0" gives 0. A dangling operator and a
  // division by zero also give no value.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "leeg"}, {"0.0", "leeg"}, {"", "leeg"}, {"0+0", "0"}, {"A+", "leeg"}, {"A/(A-A)", "leeg"}};
  for (const auto& [formule, expected] : cases) {
    SCOPED_TRACE(formule);
    t->SetFormule(formule);
    EXPECT_EQ(Result(t, pupil), expected);
  }
}

TEST_F(BerekenTest, TypedOverPointsAreNotRecalculated) {
  SetPunt(pupil, a, 8);
  TBasePunt* punt = groep->Punten()->FindPunt(pupil, t);
  auto* bereken = dynamic_cast<TBerekenPunt*>(punt);
  ASSERT_NE(bereken, nullptr);
  // A typed-over value stays until TochIngegeven is switched off, and then the formula's 24
  // returns.
  bereken->SetTochIngegeven(true);
  bereken->GetValue()->SetAsFloat(TFixed::FromInt(17));
  EXPECT_EQ(Result(t, pupil), "17");
  bereken->SetTochIngegeven(false);
  EXPECT_EQ(Result(t, pupil), "24");
}

TEST_F(BerekenTest, TypedOverWithoutValueStartsAtZero) {
  TBasePunt* punt = groep->Punten()->FindPunt(pupil, t);
  auto* bereken = static_cast<TBerekenPunt*>(punt);
  // Typing over an empty point gives it the value 0, so it is no longer empty.
  EXPECT_TRUE(bereken->IsEmpty());
  bereken->SetTochIngegeven(true);
  EXPECT_FALSE(bereken->IsEmpty());
  EXPECT_EQ(bereken->GetValue()->GetAsFloat(), TFixed());
}

TEST_F(BerekenTest, CodesBindIgnoringCaseAndOnlyToNumericColumnsOfTheSubject) {
  SetPunt(pupil, a, 5);
  // Codes match with or without quotes and ignoring case: 5 of 10 plus an empty B gives 15 of 30.
  t->SetFormule("a+'b'");
  EXPECT_EQ(Result(t, pupil), "15");

  TVak* other = groep->Vakken()->AddVak(true);
  other->SetCode("FR");
  AddIngave("X", 10, other);
  TIngaveToets* tekst = AddIngave("TXT", 10);
  tekst->SetValueType(vtCharacter);
  // T itself, a column of another subject, a text column and an unknown code are each refused with
  // one error and no property name.
  for (const char* name : {"T", "X", "TXT", "ONBEKEND"}) {
    TtiObjectErrors errors;
    EXPECT_FALSE(t->ValidateFormule(errors, std::string("A+") + name));
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_EQ(errors[0].PropName, "");
    EXPECT_EQ(errors[0].ErrorMessage, std::string("Fout in formule : Onbekende of niet numerieke beoordeling : ") + name);
  }
}

TEST_F(BerekenTest, FormulaCheckRefusesWhatCannotBeWorkedOut) {
  // Each malformed formula is refused with exactly one specific message, while A+B passes.
  const std::pair<const char*, const char*> cases[] = {
      {"A+B", nullptr},
      {"A+", "Fout in formule : Term is niet toegekend"},
      {"*A", "Fout in formule : Een factor is niet toegekend"},
      {"A/", "Fout in formule : Deeltal en/of deler ontbreekt"},
      {"A)+B", "Fout in formule : Haakje sluiten zonder haakje openen"},
      {"A B", "Fout in formule : Geen bewerking gevonden"},
      {"'A", "Fout in formule : Tekst tussen aanhalingstekens is niet afgesloten"},
  };
  for (const auto& [formule, message] : cases) {
    SCOPED_TRACE(formule);
    TtiObjectErrors errors;
    EXPECT_EQ(t->ValidateFormule(errors, formule), message == nullptr);
    if (message) {
      ASSERT_EQ(errors.Count(), 1);
      EXPECT_EQ(errors[0].ErrorMessage, message);
    }
  }
}

TEST_F(BerekenTest, DependenciesFollowCalculatedColumnsAndEndOnCycles) {
  // U depends on A through T, and not on a column absent from both formulas.
  TBerekenToets* u = AddBereken("U", "T*2");
  EXPECT_TRUE(t->DependsOn(a));
  EXPECT_TRUE(u->DependsOn(a));
  EXPECT_FALSE(u->DependsOn(AddIngave("C", 10)));

  // A cycle written elsewhere: the check ends and the columns have no value.
  TBerekenToets* v = AddBereken("V", "W+A");
  TBerekenToets* w = AddBereken("W", "V+B");
  // V depends on itself through W. U is unaffected: T is 18, and doubled gives 36.
  EXPECT_TRUE(v->DependsOn(w));
  EXPECT_TRUE(v->DependsOn(v));
  EXPECT_FALSE(v->DependsOn(u));
  SetPunt(pupil, a, 8);
  SetPunt(pupil, b, 10);
  EXPECT_EQ(Result(v, pupil), "leeg");
  EXPECT_EQ(Result(w, pupil), "leeg");
  EXPECT_EQ(Result(u, pupil), "36");
}

TEST_F(BerekenTest, DependentColumnsBlockRenameAndDeletion) {
  // Renaming A is refused while T and U use it; the message lists them and the code stays "A".
  // CanDelete gives the count of dependents, with a singular text for one and "" when there are
  // none.
  AddBereken("U", "A*2");
  try {
    a->SetCode("A2");
    FAIL() << "no error";
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(),
              "De korte omschrijving kan niet meer gewijzigd worden,\r\n"
              "deze wordt reeds gebruikt in de formule van berekeningskolom:\r\nT,U");
  }
  EXPECT_EQ(a->Code(), "A");
  std::string reason;
  EXPECT_FALSE(a->CanDelete(reason));
  EXPECT_EQ(reason, "Er zijn nog 2 kolommen (T,U) gebaseerd op deze kolom.");
  EXPECT_FALSE(b->CanDelete(reason));
  EXPECT_EQ(reason, "Er is nog een andere kolom (T) gebaseerd op deze kolom.");
  EXPECT_TRUE(AddIngave("C", 5)->CanDelete(reason));
  EXPECT_EQ(reason, "");

  TBerekenToets* rapport = AddBereken("R", "C");
  rapport->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  EXPECT_FALSE(rapport->CanDelete(reason));
  EXPECT_EQ(reason, "Een kolom met punten voor het rapport mag niet verwijderd worden.");
}

TEST_F(BerekenTest, PointsAddedOrRemovedLaterAreSeen) {
  EXPECT_EQ(Result(t, pupil), "leeg");
  TBasePunt* punt = SetPunt(pupil, a, 6);
  EXPECT_EQ(Result(t, pupil), "18");
  // The point leaves both the group's and the gradebook's lists, and the result follows each step:
  // 6 of 10 gives 18, nothing gives "leeg", and 10 of 20 gives 15.
  groep->Punten()->Remove(punt);
  notilo->Punten()->Remove(punt);
  EXPECT_EQ(Result(t, pupil), "leeg");
  SetPunt(pupil, b, 10);
  EXPECT_EQ(Result(t, pupil), "15");
}

TEST_F(BerekenTest, PointsThatChangePupilOrColumnAreFoundUnderTheirNewKeys) {
  TLeerling* other = AddLeerling("Jacobs");
  TBasePunt* punt = SetPunt(other, a, 6);
  EXPECT_EQ(Result(t, pupil), "leeg");
  EXPECT_EQ(groep->Punten()->FindPunt(other, a), punt);
  // Moving the point to another pupil or column re-keys the lookup. As B it is 6 of 20, which
  // gives 9 of 30.
  punt->SetLeerling(pupil);
  EXPECT_EQ(groep->Punten()->FindPunt(other, a), nullptr);
  EXPECT_EQ(Result(t, pupil), "18");
  punt->SetToets(b);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, b), punt);
  EXPECT_EQ(Result(t, pupil), "9");
}

// A point marked for deletion counts as none; typed again or restored it
// counts again, also for a formula that looked while it was marked.
TEST_F(BerekenTest, APointMarkedForDeletionAndBroughtBackIsSeenAgain) {
  TBasePunt* punt = SetPunt(pupil, a, 6);
  punt->SetObjectState(posClean);
  // Each marked state is paired with each state that brings the point back, and every pair must
  // flip the result to "leeg" and back to 18.
  for (const TPerObjectState marked : {posDelete, posDeleted}) {
    for (const TPerObjectState back : {posUpdate, posClean, posCreate}) {
      SCOPED_TRACE(std::to_string(marked) + " " + std::to_string(back));
      EXPECT_EQ(Result(t, pupil), "18");
      punt->SetObjectState(marked);
      EXPECT_EQ(Result(t, pupil), "leeg");
      punt->SetObjectState(back);
      EXPECT_EQ(Result(t, pupil), "18");
    }
  }
}

TEST_F(BerekenTest, ColumnsAddedLaterBindToTheFormula) {
  TBerekenToets* u = AddBereken("U", "A+C");
  SetPunt(pupil, a, 4);
  EXPECT_EQ(Result(u, pupil), "leeg");
  TIngaveToets* c = AddIngave("C", 10);
  SetPunt(pupil, c, 6);
  // Clearing the maximum takes it from A and C again (20), and 4 + 6 of 20 gives 10. C was added
  // after the first read.
  u->SetMaximum(TFixed());
  EXPECT_EQ(Result(u, pupil), "10");
}

TEST_F(BerekenTest, FindPuntMakesOneCalculatedPointPerPupil) {
  // The gradebook has no T point until the group's FindPunt makes it. It is made once in posEmpty
  // and listed in both lists. Entry points are not made on demand, and a deleted one is not found.
  EXPECT_EQ(notilo->Punten()->FindPunt(pupil, t), nullptr);
  TBasePunt* punt = groep->Punten()->FindPunt(pupil, t);
  ASSERT_NE(punt, nullptr);
  EXPECT_EQ(punt->ObjectState(), posEmpty);
  EXPECT_EQ(punt->Leerling(), pupil);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, t), punt);
  EXPECT_EQ(notilo->Punten()->FindPunt(pupil, t), punt);
  EXPECT_EQ(notilo->Punten()->Count(), 1);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), nullptr);

  TBasePunt* entered = SetPunt(pupil, a, 3);
  entered->SetDeleted(true);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), nullptr);
}

TEST_F(BerekenTest, AverageCountsNonEmptyNumericPoints) {
  // With no points the average reads "0.0". The absence is not counted, so 7 and 8 give "7,5". T's
  // average counts only existing points: 7 of 10 scaled to 30 gives 21 once the pupil's point is
  // made.
  EXPECT_EQ(a->GetGemiddelde(), "0.0");
  SetPunt(pupil, a, 7);
  SetPunt(AddLeerling("Jacobs"), a, 8);
  SetPunt(AddLeerling("Claes"), a, -1, "A");
  EXPECT_EQ(a->GetGemiddelde(), "7,5");
  EXPECT_EQ(t->GetGemiddelde(), "0.0");
  groep->Punten()->FindPunt(pupil, t);
  EXPECT_EQ(t->GetGemiddelde(), "21");
}

// A calculated value is kept until something it depends on changes: every
// case reads the values first, changes one thing, and reads them again. A
// formula reads its own pupil's points only, so another pupil's change keeps them.
struct KeptValueCase {
  const char* name;
  std::function<void()> change;
  const char* total;    // the pupil's T
  const char* nested;   // the pupil's U = T + A
  const char* average;  // T's column average
  bool kept;            // the pupil's T and U are read without working either out
};

class KeptValues : public BerekenTest {
protected:
  void SetUp() override {
    BerekenTest::SetUp();
    u = AddBereken("U", "(1*'T')+(1*'A')");
    jacobs = AddLeerling("Jacobs");
    pupilA = SetPunt(pupil, a, 8);
    SetPunt(pupil, b, 10);
    jacobsA = SetPunt(jacobs, a, 4);
  }
  TBerekenPunt* Calculated(TBerekenToets* column, TLeerling* leerling) {
    return static_cast<TBerekenPunt*>(groep->Punten()->FindPunt(leerling, column));
  }
  // The pupil's T typed over with the value.
  TBerekenPunt* TypeOver(TLeerling* leerling, int value) {
    TBerekenPunt* punt = Calculated(t, leerling);
    punt->SetTochIngegeven(true);
    punt->GetValue()->SetAsFloat(TFixed::FromInt(value));
    return punt;
  }
  TBerekenToets* u = nullptr;
  TLeerling* jacobs = nullptr;
  TBasePunt* pupilA = nullptr;
  TBasePunt* jacobsA = nullptr;
};

TEST_F(KeptValues, AKeptValueFollowsEveryChangeItDependsOn) {
  // The baseline is T = 18 (18 of 30), Jacobs' T = 12 (4 of 10), U = 26 and T's average 15. For
  // example, T's maximum set to 60 gives T = 36, and U's 36 + 8 of 70 scaled to its 40 gives
  // 25.1429.
  const KeptValueCase cases[] = {
      {"a source value changes", [this] { pupilA->GetValue()->SetAsFloat(TFixed::FromInt(5)); }, "15", "20", "13,5",
       false},
      {"a source value is cleared", [this] { pupilA->ClearValue(); }, "15", "20", "13,5", false},
      {"a source point is marked for deletion", [this] { pupilA->SetDeleted(true); }, "15", "20", "13,5", false},
      {"a source point leaves the group's points", [this] { groep->Punten()->Remove(pupilA); }, "15", "20", "13,5",
       false},
      {"a source point moves to another pupil", [this] { pupilA->SetLeerling(jacobs); }, "15", "20", "19,5", false},
      {"another pupil's source point moves to this pupil", [this] { jacobsA->SetLeerling(pupil); }, "14", "18", "14",
       false},
      {"another pupil's source value changes", [this] { jacobsA->GetValue()->SetAsFloat(TFixed::FromInt(6)); }, "18",
       "26", "18", true},
      {"another pupil's source point is marked for deletion", [this] { jacobsA->SetDeleted(true); }, "18", "26", "18",
       true},
      {"another pupil's source point is made", [this] { SetPunt(jacobs, b, 20); }, "18", "26", "21", true},
      {"a source point without a number gets a value object",
       [this] {
         TBasePunt* absent = SetPunt(jacobs, b, -1, "Z");
         EXPECT_EQ(t->GetGemiddelde(), "15");
         absent->GetValue();
       },
       "18", "26", "11", true},
      {"another pupil's calculated point is typed over", [this] { TypeOver(jacobs, 29); }, "18", "26", "23,5", true},
      {"the gradebook's use count is stamped, as at every save", [this] { notilo->SetUseCount(notilo->UseCount() + 1); },
       "18", "26", "15", true},
      {"the calculated column is marked as sent to the report", [this] { t->SetDoorgestuurd(true); }, "18", "26", "15",
       true},
      {"a source column is saved", [this] { b->SetObjectState(posClean); }, "18", "26", "15", true},
      {"a source point is restored from its memento",
       [this] {
         const auto memento = pupilA->CreatePuntMemento();
         pupilA->GetValue()->SetAsFloat(TFixed::FromInt(5));
         EXPECT_EQ(Result(t, pupil), "15");
         pupilA->RestorePuntMemento(*memento);
       },
       "18", "26", "15", false},
      {"the formula changes", [this] { t->SetFormule("(2*'A')+(1*'B')"); }, "26", "27.2", "21", false},
      {"the formula is read from the server",
       [this] {
         t->SetLoading(true);
         t->SetFormule("(1*'A')");
         t->SetLoading(false);
       },
       "24", "32", "18", false},
      {"a source column's maximum changes", [this] { b->SetMaximum(TFixed::FromInt(40)); }, "10.8", "18.8", "11,4",
       false},
      {"the calculated column's maximum changes", [this] { t->SetMaximum(TFixed::FromInt(60)); }, "36", "25.1429",
       "30", false},
      {"a source column is marked for deletion", [this] { b->SetDeleted(true); }, "24", "32", "18", false},
      {"the calculated point is typed over", [this] { TypeOver(pupil, 29); }, "29", "37", "20,5", false},
      {"a typed-over point is calculated again",
       [this] {
         TBerekenPunt* punt = TypeOver(pupil, 29);
         EXPECT_EQ(Result(u, pupil), "37");
         punt->SetTochIngegeven(false);
       },
       "18", "26", "15", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    EXPECT_EQ(Result(t, pupil), "18");
    EXPECT_EQ(Result(t, jacobs), "12");
    EXPECT_EQ(Result(u, pupil), "26");
    EXPECT_EQ(t->GetGemiddelde(), "15");
    c.change();
    // The counter is read after the change, so only work done by the reads below counts towards
    // kept.
    const uint64_t calculations = detail_model::CalculationsDone();
    EXPECT_EQ(Result(t, pupil), c.total);
    EXPECT_EQ(Result(u, pupil), c.nested);
    EXPECT_EQ(detail_model::CalculationsDone() == calculations, c.kept);
    EXPECT_EQ(t->GetGemiddelde(), c.average);
    TearDown();
  }
}

TEST_F(BerekenTest, AFormulaThatMeetsItselfGivesNoValueWhereverTheCalculationStarts) {
  // T now uses U while U uses T.
  TBerekenToets* u = AddBereken("U", "(1*'T')+(1*'A')");
  t->SetFormule("(1*'U')+(1*'B')");
  SetPunt(pupil, a, 8);
  SetPunt(pupil, b, 10);
  // Asked twice in both orders: a value found while the formula met itself is not kept.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Result(t, pupil), "leeg");
    EXPECT_EQ(Result(u, pupil), "leeg");
    EXPECT_EQ(Result(u, pupil), "leeg");
    EXPECT_EQ(Result(t, pupil), "leeg");
  }
}

struct TrimesterCase {
  int year, month, day;
  int trimester;
};

TEST(Trimester, DatesFallInTheirTrimester) {
  // From the cases: dates from September to December give 0, January up to Easter Sunday gives 1,
  // and from the day after up to August gives 2. In 2035, 25 March (Easter) is 1 and the 26th is
  // 2.
  const TrimesterCase cases[] = {
      {2015, 4, 5, 1},  {2015, 4, 6, 2},  {2015, 9, 1, 0},  {2035, 5, 1, 2},  {2035, 3, 25, 1},
      {2035, 3, 26, 2}, {2000, 4, 23, 1}, {2000, 4, 24, 2}, {2030, 4, 21, 1}, {2016, 3, 28, 2},
      {2016, 1, 10, 1}, {2016, 8, 31, 2}, {2016, 12, 31, 0}, {2101, 4, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(TrimesterOf(EncodeDate(c.year, c.month, c.day)), c.trimester);
  }
  EXPECT_EQ(EasterSunday(2035), EncodeDate(2035, 3, 25));
  EXPECT_EQ(EasterSunday(2030), EncodeDate(2030, 4, 21));
}

TEST_F(BerekenTest, BuilderFiltersAndOrdersColumns) {
  TIngaveToets* lower = AddIngave("b2", 10);
  lower->SetDatum(EncodeDate(2015, 3, 1));
  TIngaveToets* upper = AddIngave("A2", 10);
  upper->SetDatum(EncodeDate(2015, 3, 1));
  TIngaveToets* undated = AddIngave("z", 10);
  TIngaveToets* autumn = AddIngave("H", 10);
  autumn->SetDatum(EncodeDate(2014, 10, 1));

  TBaseToetsList source(nullptr, false);
  for (TBaseToets* column : std::initializer_list<TBaseToets*>{lower, upper, undated, autumn}) source.Add(column);
  TBuildToetsList builder;
  builder.SetToetsen(&source);
  TBaseToetsList target(nullptr, false);
  auto codes = [&]() {
    builder.Build(target);
    std::string text;
    for (int i = 0; i < target.Count(); ++i) text += target.GetItems(i)->Code() + " ";
    return text;
  };
  // With no filter, undated columns come first, then the rest by date. Equal dates order by code
  // ignoring case, so A2 comes before b2.
  EXPECT_EQ(codes(), "z H A2 b2 ");
  builder.SetTrimesterFilter({});
  // An empty trimester filter keeps only undated columns. Filter {1} adds the March-dated ones but
  // not the October one.
  EXPECT_EQ(codes(), "z ");
  builder.SetTrimesterFilter({1});
  EXPECT_EQ(codes(), "z A2 b2 ");
  builder.SetTrimesterFilter({0, 1, 2});
  source.Add(static_cast<TtiObject*>(t));
  builder.SetPuntBronFilter({pbBerekend});
  // The source filter pbBerekend keeps only the calculated column T.
  EXPECT_EQ(codes(), "T ");
  builder.SetPuntBronFilter({});

  TTypeBeoordeling* other = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  other->SetCode("EXAM");
  upper->SetTypeBeoordeling(other);
  undated->SetTypeBeoordeling(nullptr);
  builder.TypeBeoordelingFilter()->Add(static_cast<TtiObject*>(other));
  // The type filter keeps columns of that type and the column with no type.
  EXPECT_EQ(codes(), "z A2 ");

  // A type deleted from the configuration leaves the filter (no dangling pointer).
  upper->SetTypeBeoordeling(nullptr);
  notilo->Configuratie()->TypeBeoordelingen()->Remove(other);
  EXPECT_EQ(builder.TypeBeoordelingFilter()->Count(), 0);
  EXPECT_EQ(codes(), "T z H A2 b2 ");
}

TEST_F(BerekenTest, BuilderSignalsChangesToItsObservers) {
  struct Counter : TtiObserver {
    int count = 0;
    void Update(TtiObject*, TNotifyOperation) override { ++count; }
  } counter;
  TBuildToetsList builder;
  builder.AttachObserver(&counter);
  builder.SetTrimesterFilter({0});
  const int afterChange = counter.count;
  EXPECT_GT(afterChange, 0);
  // Setting an equal filter sends no notification, while adding a type to the type filter sends at
  // least one.
  builder.SetTrimesterFilter({0});
  EXPECT_EQ(counter.count, afterChange);
  builder.TypeBeoordelingFilter()->Add(static_cast<TtiObject*>(type));
  EXPECT_GT(counter.count, afterChange);
  builder.DetachObserver(&counter);
}

}  // namespace
}  // namespace notilo
