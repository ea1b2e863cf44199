// What the gradebook holds that the store has not confirmed, and how it is
// told to the teacher.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "base/format.h"
#include "core/mdlunsaved.h"
#include "model_fixture.h"
#include "opf/tivisitor.h"

namespace notilo {
namespace {

using ::testing::IsEmpty;

// Two pupils, two columns and three points, all marked stored, so every test starts with nothing
// unsaved.
class UnsavedTest : public ModelFixture {
protected:
  void SetUp() override {
    ModelFixture::SetUp();
    jan = AddLeerling("Peeters");
    an = AddLeerling("Claes");
    an->SetVoornaam("An");
    t1 = AddIngave("T1", 20);
    t2 = AddIngave("T2", 10);
    p1 = SetPunt(jan, t1, 12);
    p2 = SetPunt(an, t1, 15);
    SetPunt(jan, t2, 8);
    // Without this, the objects just added would count as unsaved.
    AllStored();
  }
  // As after a load or a save that went through.
  void AllStored() {
    // Sets every object under the gradebook to posClean, which the tests use as a save that went
    // through.
    tiWalkObjectTree(notilo, [](TtiObject* obj) { obj->SetObjectState(posClean); });
  }

  TLeerling* jan = nullptr;
  TLeerling* an = nullptr;
  TIngaveToets* t1 = nullptr;
  TIngaveToets* t2 = nullptr;
  TBasePunt* p1 = nullptr;
  TBasePunt* p2 = nullptr;
};

// Each case makes one change, expects exactly its lines, then marks everything stored and expects
// an empty answer. Points are grouped under their column, shown as "T1 (3A wiskunde)". A deleted
// column is named once, and its points are not listed separately.
TEST_F(UnsavedTest, EveryKindTheSaveStoresCountsAndIsNamedInTheTeachersWords) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"changed points",
       [this] {
         p1->MarkDirty();
         p2->MarkDirty();
       },
       {"Punten van T1 (3A wiskunde): Peeters Jan en Claes An"}},
      {"a point whose create may have been applied",
       [this] {
         p1->SetObjectState(posCreate);
         // A create whose outcome is unknown still counts, and the point is named like a changed
         // one.
         p1->SetCreateOutcomeUnknown(true);
       },
       {"Punten van T1 (3A wiskunde): Peeters Jan"}},
      {"a deleted point", [this] { p2->SetDeleted(true); },
       {"Punten van T1 (3A wiskunde): Claes An (verwijderd)"}},
      {"a mark typed over a point awaiting deletion names the pupil once",
       [this] {
         p2->SetDeleted(true);
         // Deleting a point and entering a new mark for the same pupil and column names the pupil
         // once, without "(verwijderd)".
         SetPunt(an, t1, 14);
       },
       {"Punten van T1 (3A wiskunde): Claes An"}},
      {"a deleted column names its points through the column", [this] { t1->SetDeleted(true); },
       {"Toetsen: T1 (3A wiskunde) (verwijderd)"}},
      {"a changed column", [this] { t2->SetOmschrijving("Herhaling"); }, {"Toetsen: T2 (3A wiskunde)"}},
      {"a membership",
       [this] { jan->Leden()->GetItems(0)->SetVerbergen(true); },
       {"Lidmaatschappen: Peeters Jan in 3A wiskunde"}},
      {"a group", [this] { groep->SetOmschrijving("3B"); }, {"Groepen: 3B"}},
      {"a subject", [this] { vak->SetNaam("Algebra"); }, {"Vakken: Algebra"}},
      {"a pupil, in local mode",
       [this] {
         GRemoteMode = false;
         an->SetStamboekNummer("123");
       },
       {"Leerlingen: Claes An"}},
      {"the settings",
       [this] {
         // Two settings changes in one case produce a single line that joins them with "en".
         notilo->Configuratie()->SetRowHeight(30);
         type->SetKleur(255);
       },
       {"Instellingen: rijhoogte en volgorde van de leerlingen en type beoordeling TOETS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(HasUnsavedChanges(*notilo));
    EXPECT_EQ(DescribeUnsavedChanges(*notilo), c.lines);
    AllStored();
    EXPECT_FALSE(HasUnsavedChanges(*notilo));
    EXPECT_THAT(DescribeUnsavedChanges(*notilo), IsEmpty());
    // Restored on every pass so that later cases run in remote mode.
    GRemoteMode = true;
  }
}

// Changes that a save would not send must not be counted or described.
TEST_F(UnsavedTest, WhatNoSaveSendsIsNoUnsavedChange) {
  // A value alone is sent with its point only when the point is marked.
  p1->GetValue()->SetAsFloat(TFixed::FromInt(3));
  // The value changed, but the point is clean, so nothing counts.
  p1->SetObjectState(posClean);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  // Pupils come from the administration: the server is never sent one.
  an->SetStamboekNummer("123");
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  EXPECT_THAT(DescribeUnsavedChanges(*notilo), IsEmpty());
  GRemoteMode = false;
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
  GRemoteMode = true;
  // A colour the store lacks, made by the program and still without a colour.
  notilo->Configuratie()->KleurNietInGroep();
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  // The stamp of the gradebook's last use, which every save renews.
  notilo->UpdateUseCount();
  notilo->SetUseCount(notilo->UseCount() + 1);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  // An object of no gradebook.
  TNotilo other;
  other.Groepen()->AddGroep(true);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  EXPECT_TRUE(HasUnsavedChanges(other));
  // A new point deleted before it was ever sen
  TBasePunt* fresh = SetPunt(an, t2, 4);
  fresh->SetDeleted(true);
  AllStored();
  // A point deleted before it was ever stored leaves nothing to send.
  fresh->SetObjectState(posDeleted);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
}

// Alternates changes and reverts and asks after each step, twice in a row at one point, so an
// earlier answer never hides a later state change, a new point or a deletion.
TEST_F(UnsavedTest, TheAnswerFollowsEveryChangeAfterItWasGiven) {
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  p1->MarkDirty();
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
  p1->SetObjectState(posClean);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  // A new point: the gradebook's shape changed since the last answer.
  TBasePunt* fresh = SetPunt(an, t2, 4);
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
  fresh->SetObjectState(posClean);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  t2->SetDeleted(true);
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
  AllStored();
  // A colour the program made still waits for its creation; given a colour, it is unsaved.
  TKleur* kleur = notilo->Configuratie()->FindKleur("NIETG");
  notilo->Configuratie()->SetObjectState(posUpdate);
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
  notilo->Configuratie()->SetObjectState(posClean);
  EXPECT_FALSE(HasUnsavedChanges(*notilo));
  // The colour is still waiting for its creation, yet the check above was false; only giving it a
  // colour makes it count.
  ASSERT_EQ(kleur->ObjectState(), posCreate);
  kleur->SetKleur(0xBFBFBF);
  EXPECT_TRUE(HasUnsavedChanges(*notilo));
}

// Seven new columns times eight pupils give 56 changed points. The description keeps five column
// lines of five names plus "3 andere" (8 - 5), then one line for the remaining 2 columns (7 - 5).
TEST_F(UnsavedTest, ManyPointsOfManyColumnsStayAShortText) {
  std::vector<TIngaveToets*> columns;
  for (int c = 0; c < 7; ++c) columns.push_back(AddIngave(Format("K%d", c), 10));
  for (int p = 0; p < 8; ++p) {
    TLeerling* leerling = AddLeerling(Format("L%d", p));
    for (TIngaveToets* toets : columns) SetPunt(leerling, toets, 5);
  }
  AllStored();
  for (TtiObject* obj : notilo->Punten()->Raw())
    if (static_cast<TBasePunt*>(obj)->Toets() != t1 && static_cast<TBasePunt*>(obj)->Toets() != t2)
      static_cast<TBasePunt*>(obj)->MarkDirty();
  const std::vector<std::string> lines = DescribeUnsavedChanges(*notilo);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Punten van K0 (3A wiskunde): L0 Jan, L1 Jan, L2 Jan, L3 Jan, L4 Jan en 3 andere");
  EXPECT_EQ(lines[5], "Punten van nog 2 andere toetsen");
}

// Names are joined with ", " and a final " en ". With more than shown + 1 items, the first shown
// are named and the rest counted: 8 items with shown 5 gives "… e en 3 andere". With exactly 6
// items, all six are named.
TEST(ShortNameListTest, NamesAFewAndCountsTheRest) {
  struct Case {
    std::vector<std::string> items;
    size_t shown;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{}, 5, ""},
      {{"a"}, 5, "a"},
      {{"a", "b"}, 5, "a en b"},
      {{"a", "b", "c", "d", "e"}, 5, "a, b, c, d en e"},
      {{"a", "b", "c", "d", "e", "f"}, 5, "a, b, c, d, e en f"},
      {{"a", "b", "c", "d", "e", "f", "g", "h"}, 5, "a, b, c, d, e en 3 andere"},
      {{"a", "b", "c", "d"}, 2, "a, b en 2 andere"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortNameList(c.items, c.shown), c.text) << c.text;
}

}  // namespace
}  // namespace notilo
