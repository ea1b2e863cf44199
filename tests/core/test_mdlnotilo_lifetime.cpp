// Freed points, columns and pupils leave no dangling pointer behind in the
// lists and points that referred to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "model_fixture.h"

namespace notilo {
namespace {

std::vector<TtiObject*> Items(const TtiObjectList& list) { return list.Raw(); }

// One way of freeing points through the gradebook-wide list, which owns them.
struct TFreeCase {
  const char* name;
  // The lookups of the referring lists are built before the point goes.
  bool lookupFirst;
  std::function<void(TNotilo&, TBasePunt*)> free;
  // Every point of the gradebook goes, not only the given one.
  bool freesAll;
};

void PrintTo(const TFreeCase& c, std::ostream* os) { *os << c.name; }

class FreedPointTest : public ModelFixture, public ::testing::WithParamInterface<TFreeCase> {};

// The group's list and a list of the test's own refer to the points; the
// test's list holds the freed point twice.
TEST_P(FreedPointTest, LeavesEveryListThatHoldsIt) {
  const TFreeCase& c = GetParam();
  TIngaveToets* a = AddIngave("A", 10);
  TIngaveToets* b = AddIngave("B", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TLeerling* other = AddLeerling("Jacobs");
  TBasePunt* freed = SetPunt(pupil, a, 5);
  TBasePunt* sameColumn = SetPunt(other, a, 6);
  TBasePunt* kept = SetPunt(pupil, b, 7);
  TIngavePuntList extra(nullptr, false);
  for (TBasePunt* p : {freed, kept, freed}) extra.Add(static_cast<TtiObject*>(p));
  if (c.lookupFirst) {
    EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), freed);
    EXPECT_EQ(extra.FindPunt(pupil, a), freed);
  }

  c.free(*notilo, freed);

  const std::vector<TtiObject*> inGroup =
      c.freesAll ? std::vector<TtiObject*>{} : std::vector<TtiObject*>{sameColumn, kept};
  const std::vector<TtiObject*> inExtra = c.freesAll ? std::vector<TtiObject*>{} : std::vector<TtiObject*>{kept};
  EXPECT_EQ(Items(*groep->Punten()), inGroup);
  EXPECT_EQ(Items(extra), inExtra);
  EXPECT_EQ(groep->Punten()->HasToets(a), !c.freesAll);
  EXPECT_EQ(groep->Punten()->HasToets(b), !c.freesAll);
  EXPECT_FALSE(extra.HasToets(a));
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), nullptr);
  EXPECT_EQ(extra.FindPunt(pupil, a), nullptr);
  EXPECT_TRUE(a->HasNoPunten() == c.freesAll);
  if (!c.freesAll) {
    EXPECT_EQ(groep->Punten()->FindPunt(other, a), sameColumn);
    EXPECT_EQ(extra.FindPunt(pupil, b), kept);
  }
}

const TFreeCase kFreeCases[] = {
    {"removed", false, [](TNotilo& n, TBasePunt* p) { n.Punten()->Remove(p); }, false},
    {"removed after lookup", true, [](TNotilo& n, TBasePunt* p) { n.Punten()->Remove(p); }, false},
    {"deleted by index", true, [](TNotilo& n, TBasePunt* p) { n.Punten()->Delete(n.Punten()->IndexOf(p)); }, false},
    {"extracted and dropped", false, [](TNotilo& n, TBasePunt* p) { n.Punten()->Extract(p).reset(); }, false},
    {"all cleared through the base class", true,
     [](TNotilo& n, TBasePunt*) { static_cast<TtiObjectList&>(*n.Punten()).Clear(); }, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, FreedPointTest, ::testing::ValuesIn(kFreeCases),
                         [](const ::testing::TestParamInfo<TFreeCase>& info) {
                           std::string name;
                           for (const char* s = info.param.name; *s != '\0'; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           return name;
                         });

class LifetimeTest : public ModelFixture {};

// Many points, some taken out and added again, freed in an order of their own:
// the group's list keeps the others in their order.
TEST_F(LifetimeTest, FreedPointsLeaveALongListInOrder) {
  TIngaveToets* a = AddIngave("A", 10);
  std::vector<TBasePunt*> punten;
  for (int i = 0; i < 60; ++i) punten.push_back(SetPunt(AddLeerling(Format("L%d", i)), a, i % 10));
  TBasePuntList& list = *groep->Punten();
  for (int i : {10, 31, 45}) {
    list.Extract(punten[i]);
    list.Add(static_cast<TtiObject*>(punten[i]));
  }
  std::vector<TtiObject*> expected;
  for (int i = 0; i < 60; ++i)
    if (i != 10 && i != 31 && i != 45) expected.push_back(punten[i]);
  for (int i : {10, 31, 45}) expected.push_back(punten[i]);

  for (int i : {59, 0, 31, 17, 18, 44, 45, 10, 3}) {
    SCOPED_TRACE(i);
    std::erase(expected, punten[i]);
    notilo->Punten()->Remove(punten[i]);
    ASSERT_EQ(Items(list), expected);
  }
  for (TtiObject* item : expected) {
    auto* punt = static_cast<TBasePunt*>(item);
    EXPECT_EQ(list.FindPunt(punt->Leerling(), a), punt);
  }
}

// A list that holds a point twice gives up one place per removal, and both
// when the point is freed.
TEST_F(LifetimeTest, APointHeldTwiceLeavesOnePlaceAtATime) {
  TIngaveToets* a = AddIngave("A", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TBasePunt* twice = SetPunt(pupil, a, 5);
  TBasePunt* other = SetPunt(AddLeerling("Jacobs"), a, 6);
  TIngavePuntList list(nullptr, false);
  for (TBasePunt* p : {twice, other, twice}) list.Add(static_cast<TtiObject*>(p));
  ASSERT_EQ(list.FindPunt(pupil, a), twice);

  list.Delete(0);
  EXPECT_EQ(Items(list), (std::vector<TtiObject*>{other, twice}));
  EXPECT_EQ(list.FindPunt(pupil, a), twice);
  list.Add(static_cast<TtiObject*>(twice));
  notilo->Punten()->Remove(twice);
  EXPECT_EQ(Items(list), (std::vector<TtiObject*>{other}));
  EXPECT_EQ(list.FindPunt(pupil, a), nullptr);
}

// A list cleared through the base class drops its lookup too, so it never
// finds a point it no longer holds.
TEST_F(LifetimeTest, ClearingThroughTheBaseClassEmptiesTheLookup) {
  TIngaveToets* a = AddIngave("A", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TBasePunt* punt = SetPunt(pupil, a, 5);
  ASSERT_EQ(groep->Punten()->FindPunt(pupil, a), punt);

  TtiObjectList& base = *groep->Punten();
  base.Clear();
  EXPECT_EQ(groep->Punten()->Count(), 0);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), nullptr);

  groep->Punten()->Add(static_cast<TtiObject*>(punt));
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), punt);
  notilo->Punten()->Remove(punt);
  EXPECT_EQ(groep->Punten()->Count(), 0);
  EXPECT_EQ(groep->Punten()->FindPunt(pupil, a), nullptr);
}

// A freed column or pupil is taken out of the points that referred to it: they
// report no column (or pupil) instead of pointing at freed memory.
TEST_F(LifetimeTest, FreedColumnOrPupilLeavesItsPoints) {
  TIngaveToets* a = AddIngave("A", 10);
  TIngaveToets* b = AddIngave("B", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TLeerling* other = AddLeerling("Jacobs");
  TBasePunt* inA = SetPunt(pupil, a, 5);
  TBasePunt* otherInA = SetPunt(other, a, 6);
  TBasePunt* inB = SetPunt(pupil, b, 7);
  ASSERT_EQ(notilo->Punten()->FindPunt(pupil, a), inA);

  groep->Toetsen()->Remove(a);
  for (TBasePunt* p : {inA, otherInA}) {
    EXPECT_EQ(p->Toets(), nullptr);
    EXPECT_THROW(p->GetValueType(), ENotilo);
    TtiObjectErrors errors;
    EXPECT_FALSE(p->IsValid(errors));
    EXPECT_NE(errors.FindByPropName("Toets"), nullptr);
  }
  EXPECT_EQ(inB->Toets(), b);
  EXPECT_EQ(notilo->Punten()->FindPunt(pupil, nullptr), inA);
  EXPECT_EQ(groep->Punten()->FindPunt(other, nullptr), otherInA);

  // A point given another column leaves the freed one's list of points.
  otherInA->SetToets(b);
  notilo->Leerlingen()->Remove(pupil);
  EXPECT_EQ(inA->Leerling(), nullptr);
  EXPECT_EQ(inB->Leerling(), nullptr);
  EXPECT_EQ(otherInA->Leerling(), other);
  EXPECT_EQ(notilo->Punten()->FindPunt(nullptr, b), inB);
  EXPECT_EQ(notilo->Punten()->FindPunt(other, b), otherInA);
}

// Freeing the group frees its columns and its list of points; the points in
// the gradebook-wide list stay, without a column.
TEST_F(LifetimeTest, FreedGroupLeavesThePointsOfItsColumns) {
  TIngaveToets* a = AddIngave("A", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TBasePunt* punt = SetPunt(pupil, a, 5);
  ASSERT_EQ(groep->Punten()->FindPunt(pupil, a), punt);
  notilo->Groepen()->Remove(groep);
  groep = nullptr;
  EXPECT_EQ(punt->Toets(), nullptr);
  EXPECT_EQ(punt->Leerling(), pupil);
  notilo->Punten()->Remove(punt);
  EXPECT_EQ(notilo->Punten()->Count(), 0);
}

std::vector<TBasePunt*> Sorted(std::vector<TBasePunt*> punten) {
  std::sort(punten.begin(), punten.end());
  return punten;
}

// The points that refer to a pupil or a column stay exact as points come, go
// from any place among them, and move to another pupil or column.
TEST_F(LifetimeTest, APupilAndAColumnKnowTheirPointsAsTheyComeGoAndMove) {
  TIngaveToets* a = AddIngave("A", 10);
  TIngaveToets* b = AddIngave("B", 10);
  std::vector<TLeerling*> pupils;
  for (int i = 0; i < 4; ++i) pupils.push_back(AddLeerling("L" + std::to_string(i)));
  std::vector<TBasePunt*> inA, inB;
  for (TLeerling* pupil : pupils) {
    inA.push_back(SetPunt(pupil, a, 1));
    inB.push_back(SetPunt(pupil, b, 2));
  }
  const auto expect = [&](const std::vector<TBasePunt*>& ofA, const std::vector<TBasePunt*>& ofB) {
    EXPECT_EQ(Sorted(a->ReferringPunten().Punten()), Sorted(ofA));
    EXPECT_EQ(Sorted(b->ReferringPunten().Punten()), Sorted(ofB));
    for (TLeerling* pupil : pupils) {
      std::vector<TBasePunt*> own;
      for (const auto* column : {&ofA, &ofB})
        for (TBasePunt* p : *column)
          if (p->Leerling() == pupil) own.push_back(p);
      EXPECT_EQ(Sorted(pupil->ReferringPunten().Punten()), Sorted(own)) << pupil->Naam();
    }
  };
  expect(inA, inB);

  // Freed from the middle, the first and the last place.
  for (TBasePunt* gone : {inA[1], inA[0], inA[3]}) {
    notilo->Punten()->Remove(gone);
    std::erase(inA, gone);
  }
  expect(inA, inB);

  // Moved to the other column and to another pupil.
  TBasePunt* moved = inB[2];
  moved->SetToets(a);
  moved->SetLeerling(pupils[0]);
  std::erase(inB, moved);
  inA.push_back(moved);
  expect(inA, inB);

  // A point made afterwards takes a place freed before.
  inA.push_back(SetPunt(pupils[3], a, 3));
  expect(inA, inB);

  notilo->Leerlingen()->Remove(pupils[0]);
  pupils.erase(pupils.begin());
  EXPECT_EQ(moved->Leerling(), nullptr);
  expect(inA, inB);
}

}  // namespace
}  // namespace notilo
