/*
 * Tests TDisplayPuntenIngave, the editable grid row that ties a pupil, the pupil's membership and
 * a test to a point that may not exist yet. It also tests TDisplayPuntenIngaveGemiddelde, which
 * observes such rows and keeps their sum, mean and median. The Row helper puts each row into the
 * rows list, which owns it. Edits create a point when there is none, and the new point appears in
 * both the global and the group's point list. Object states then tell a save what to create,
 * update or delete. KeepSavedPunt, RestorePunt and RestoreSaved handle Cancel according to how the
 * last save ended. Points of calculated tests can be typed over and given back to the calculation.
 */
#include <gtest/gtest.h>

#include "core/mdldisplay.h"
#include "tests/core/display_fixture.h"

namespace notilo {
namespace {

class PuntenIngaveTest : public ::testing::Test {
protected:
  // The row is heap-allocated and only its unique_ptr is moved into rows, so the returned
  // reference stays valid for as long as rows keeps it. SetPunt is called last, once pupil,
  // membership and test are set.
  TDisplayPuntenIngave& Row(TLeerling* leerling, TBaseToets* toets, TBasePunt* punt) {
    auto row = std::make_unique<TDisplayPuntenIngave>();
    row->Leerling = leerling;
    row->Lid = f.LidOf(leerling);
    row->Toets = toets;
    row->SetPunt(punt);
    TDisplayPuntenIngave& result = *row;
    rows.Add(std::move(row));
    return result;
  }
  // A point made by a row must appear in both the global list and the group list.
  bool InBothLists(TBasePunt* punt) const {
    return f.notilo->Punten()->IndexOf(punt) >= 0 && f.groep->Punten()->IndexOf(punt) >= 0;
  }

  TDisplayFixture f;
  TBaseObjectList rows;
};

TEST_F(PuntenIngaveTest, PupilWithoutPoint) {
  TDisplayPuntenIngave& row = Row(f.dupont, f.t1, nullptr);
  EXPECT_EQ(TDisplayFixture::PropertyNames(row),
            (std::vector<std::string>{"LeerlingOmschrijving", "PuntAsString", "PuntAsFloat", "Afwezigheid",
                                      "Opmerking", "Klascode", "KlasNr", "IsEmpty"}));
  // Without a point the row reports the -1 sentinel, the placeholder text and empty absence and
  // comment texts.
  EXPECT_TRUE(row.GetIsEmpty());
  EXPECT_EQ(row.GetPuntAsFloat(), TFixed::FromInt(-1));
  EXPECT_EQ(row.GetPuntAsString(), "Geen character punt");
  EXPECT_EQ(row.GetAfwezigheid(), "");
  EXPECT_EQ(row.GetOpmerking(), "");
  EXPECT_EQ(row.GetLeerlingOmschrijving(), "Dupont Jan");
  EXPECT_EQ(row.GetKlascode(), "3A");
  EXPECT_EQ(row.GetKlasNr(), 123);
  // Without a membership, KlasNr falls back to -1 and Klascode to empty.
  row.Lid = nullptr;
  EXPECT_EQ(row.GetKlasNr(), -1);
  EXPECT_EQ(row.GetKlascode(), "");
}

TEST_F(PuntenIngaveTest, CommentCreatesThePointAndClearingItDropsItAgain) {
  TDisplayPuntenIngave& row = Row(f.dupont, f.t1, nullptr);
  const int before = f.notilo->Punten()->Count();
  // A comment alone creates the point in posCreate for that pupil. The CR/LF pair is read back as
  // one space.
  row.SetOpmerking("ziek\r\ngeweest");
  ASSERT_NE(row.Punt(), nullptr);
  EXPECT_TRUE(InBothLists(row.Punt()));
  EXPECT_EQ(f.notilo->Punten()->Count(), before + 1);
  EXPECT_EQ(row.Punt()->ObjectState(), posCreate);
  EXPECT_EQ(row.Punt()->Leerling(), f.dupont);
  EXPECT_EQ(row.GetOpmerking(), "ziek geweest");
  // A comment gives the point no value, so the row still counts as empty.
  EXPECT_TRUE(row.GetIsEmpty());
  // Clearing the only content of a point made here sets posEmpty rather than posDelete.
  row.SetOpmerking("");
  EXPECT_EQ(row.Punt()->ObjectState(), posEmpty);
}

TEST_F(PuntenIngaveTest, ClearedStoredPointIsDeletedAndRevivedByEitherNumberProperty) {
  struct Case {
    const char* property;
    TtiPropValue value;
    const char* expected;
  };
  // The cases write 0 through each property, to show that 0 counts as a value and not as a cleared
  // field.
  const Case cases[] = {{"PuntAsFloat", TtiPropValue(DispFx("14")), "14"},
                        {"PuntAsString", TtiPropValue(std::string("14")), "14"},
                        {"PuntAsFloat", TtiPropValue(TFixed()), "0"},
                        {"PuntAsString", TtiPropValue(std::string("0")), "0"}};
  for (const Case& c : cases) {
    TBasePunt* punt = f.AddFloatPunt(f.t1, f.dubois, "12");
    TDisplayPuntenIngave& row = Row(f.dubois, f.t1, punt);
    // Clearing a stored point sets posDelete. Typing again then gives posUpdate, since the same
    // object is revived.
    row.SetPuntAsString("");
    EXPECT_EQ(punt->ObjectState(), posDelete) << c.property;
    EXPECT_TRUE(row.GetIsEmpty());
    row.Properties().Get(c.property).Set(row, c.value);
    EXPECT_EQ(punt->ObjectState(), posUpdate) << c.property << " " << c.expected;
    EXPECT_EQ(row.GetPuntAsFloat(), DispFx(c.expected)) << c.property;
  }
}

TEST_F(PuntenIngaveTest, ANewPointWhoseCreateWentUnansweredIsDeletedWhenClearedAndCreatedWhenTypedAgain) {
  TBasePunt* punt = f.AddFloatPunt(f.t1, f.dubois, "12");
  punt->SetObjectState(posCreate);
  punt->SetCreateOutcomeUnknown(true);
  TDisplayPuntenIngave& row = Row(f.dubois, f.t1, punt);
  // The service may hold it: cleared, it must be looked for and deleted there.
  row.SetPuntAsString("");
  EXPECT_EQ(punt->ObjectState(), posDelete);
  EXPECT_TRUE(punt->CreateOutcomeUnknown());
  // It has no server ID to update yet.
  row.SetPuntAsString("14");
  // Typing again returns the point to posCreate rather than posUpdate and keeps the flag that its
  // create's outcome is unknown.
  EXPECT_EQ(punt->ObjectState(), posCreate);
  EXPECT_TRUE(punt->CreateOutcomeUnknown());
}

TEST_F(PuntenIngaveTest, CancelFollowsTheStoresOutcomeOfTheSave) {
  // The outcome of the save before Cancel decides: refused (a local store's
  // failed save) leaves the point as it was, with nothing to look up; stored
  // or unknown sends the restored point (looked up where its row may or may
  // not be there), and a point made here is deleted or freed.
  struct Case {
    const char* name;
    TPerObjectState before;  // the stored point's state when the row was made; posEmpty: no point
    const char* typed;
    TSaveOutcome outcome;
    TPerObjectState after;  // posEmpty: the point is gone from the gradebook
    // Field lookedUp says whether the restored point must carry CreateOutcomeUnknown. Field toSend
    // says whether RestorePunt leaves the row awaiting a save of the restored point.
    bool lookedUp;
    bool toSend;
  };
  const Case cases[] = {
      {"changed, refused", posClean, "14", soNotStored, posClean, false, false},
      {"changed, stored", posClean, "14", soStored, posUpdate, false, true},
      {"changed, reply lost", posClean, "14", soUnknown, posUpdate, false, true},
      {"emptied, refused", posClean, "", soNotStored, posClean, false, false},
      {"emptied, deleted", posClean, "", soStored, posCreate, false, true},
      {"emptied, reply lost", posClean, "", soUnknown, posCreate, true, true},
      {"already changed before, refused", posUpdate, "14", soNotStored, posUpdate, false, false},
      {"already changed before, reply lost", posUpdate, "14", soUnknown, posUpdate, false, true},
      {"new, refused", posEmpty, "14", soNotStored, posEmpty, false, false},
      {"new, stored", posEmpty, "14", soStored, posDelete, false, true},
      {"new, reply lost", posEmpty, "14", soUnknown, posDelete, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBasePunt* punt = nullptr;
    // A before of posEmpty means the row starts without a point, so the typing creates one.
    if (c.before != posEmpty) {
      punt = f.AddFloatPunt(f.t1, f.dubois, "12");
      punt->SetObjectState(c.before);
    }
    TDisplayPuntenIngave& row = Row(f.dubois, f.t1, punt);
    row.SetPuntAsString(c.typed);
    TBasePunt* saved = row.Punt();
    ASSERT_NE(saved, nullptr);
    // What a persistence layer leaves after the save.
    saved->SettleSave(c.outcome);
    // A confirmed delete ends as posDeleted; any other confirmed save ends as posClean.
    if (c.outcome == soStored) saved->SetObjectState(saved->ObjectState() == posDelete ? posDeleted : posClean);
    if (c.outcome == soUnknown) saved->SetCreateOutcomeUnknown(true);
    // KeepSavedPunt marks the point as it stands after this save, and RestorePunt then works from
    // that.
    row.KeepSavedPunt();
    if (c.outcome == soStored) {
      // A confirmed save is what Cancel returns to: nothing to send.
      row.RestorePunt();
      EXPECT_FALSE(row.AwaitsRestoreSave());
      // After a confirmed save the row drops its point only when the point was made here and the
      // save deleted it.
      EXPECT_EQ(row.Punt() == nullptr, saved->ObjectState() == posDeleted && c.before == posEmpty);
      if (row.Punt() != nullptr) {
        EXPECT_NE(saved->ObjectState(), posUpdate);
      }
      continue;
    }
    row.RestorePunt();
    EXPECT_EQ(row.AwaitsRestoreSave(), c.toSend);
    // An after of posEmpty means the restore removes the point from the gradebook and from the
    // row.
    if (c.after == posEmpty) {
      EXPECT_EQ(row.Punt(), nullptr);
      EXPECT_FALSE(InBothLists(saved));
      continue;
    }
    ASSERT_EQ(row.Punt(), saved);
    EXPECT_EQ(saved->ObjectState(), c.after);
    EXPECT_EQ(saved->CreateOutcomeUnknown(), c.lookedUp);
    // A point that existed before gets its old value of 12 back.
    if (c.before != posEmpty) {
      EXPECT_EQ(row.GetPuntAsFloat(), DispFx("12"));
    }
    if (!c.toSend) continue;
    // The restore's save went through: a point made here leaves the gradebook.
    saved->SettleSave(soStored);
    saved->SetObjectState(c.after == posDelete ? posDeleted : posClean);
    // Trace of "new, reply lost": typing 14 gives posCreate; the unknown outcome makes RestorePunt
    // set posDelete with the lookup flag. Once that delete is stored as posDeleted, RestoreSaved
    // drops the point, and it leaves the global list.
    row.RestoreSaved();
    EXPECT_FALSE(row.AwaitsRestoreSave());
    EXPECT_EQ(row.Punt() == nullptr, c.before == posEmpty);
    if (c.before == posEmpty) {
      EXPECT_EQ(f.notilo->Punten()->IndexOf(saved), -1);
    }
  }
}

TEST_F(PuntenIngaveTest, TextThatIsNoNumberLeavesThePointAsItWas) {
  // The point holds only an absence code and counts as stored, so a failed edit must leave its
  // state clean.
  TBasePunt* punt = f.AddPunt(f.t1, f.dubois);
  punt->SetAfwezigheidsCode("Z");
  punt->SetObjectState(posClean);
  TDisplayPuntenIngave& row = Row(f.dubois, f.t1, punt);
  // The failed parse throws EConvertError before anything changes: the point stays empty and
  // clean.
  EXPECT_THROW(row.SetPuntAsString("veel"), EConvertError);
  EXPECT_TRUE(row.GetIsEmpty());
  EXPECT_EQ(punt->ObjectState(), posClean);
  // Typing 0 into that point stores 0 and marks it for saving.
  row.SetPuntAsString("0");
  EXPECT_FALSE(row.GetIsEmpty());
  EXPECT_EQ(row.GetPuntAsFloat(), TFixed());
  EXPECT_EQ(punt->ObjectState(), posUpdate);
}

TEST_F(PuntenIngaveTest, DeletedPointComesBackForCreation) {
  TBasePunt* punt = f.AddFloatPunt(f.t1, f.dubois, "12");
  TDisplayPuntenIngave& row = Row(f.dubois, f.t1, punt);
  // The point was deleted on the service. Any edit, here an absence code, must bring it back as
  // posCreate.
  punt->SetObjectState(posDeleted);
  row.SetAfwezigheid("Z");
  EXPECT_EQ(punt->ObjectState(), posCreate);
}

TEST_F(PuntenIngaveTest, LettersColumn) {
  TDisplayPuntenIngave& row = Row(f.dupont, f.letters, nullptr);
  TCountingObserver observer;
  row.AttachObserver(&observer);
  // A number written to a letters column creates the point but stores no visible value: no
  // notification, and the row stays empty.
  row.SetPuntAsFloat(DispFx("3"));
  ASSERT_NE(row.Punt(), nullptr);
  EXPECT_EQ(observer.count, 0);
  EXPECT_TRUE(row.GetIsEmpty());
  // Letters notify once and read back as text, while the float view stays at the -1 sentinel.
  row.SetPuntAsString("AB");
  EXPECT_EQ(observer.count, 1);
  EXPECT_EQ(row.GetPuntAsString(), "AB");
  EXPECT_EQ(row.GetPuntAsFloat(), TFixed::FromInt(-1));
  row.DetachObserver(&observer);
}

// The three rows are edited, newly created and untouched. Cancel on all of them must restore
// values, comments, absence codes, states and both list counts.
TEST_F(PuntenIngaveTest, CancelLeavesTheModelExactlyAsItWas) {
  TBasePunt* stored = f.AddFloatPunt(f.t1, f.dubois, "12");
  stored->SetCommentaar("goed");
  stored->SetObjectState(posClean);
  TBasePunt* untouched = f.AddFloatPunt(f.t1, f.verborgen, "9");
  TDisplayPuntenIngave& edited = Row(f.dubois, f.t1, stored);
  TDisplayPuntenIngave& created = Row(f.dupont, f.t1, nullptr);
  TDisplayPuntenIngave& quiet = Row(f.verborgen, f.t1, untouched);
  const int before = f.notilo->Punten()->Count();
  const int beforeGroep = f.groep->Punten()->Count();

  edited.SetPuntAsFloat(DispFx("15"));
  edited.SetOpmerking("");
  edited.SetAfwezigheid("Z");
  created.SetPuntAsFloat(DispFx("8"));
  ASSERT_EQ(f.notilo->Punten()->Count(), before + 1);

  TCountingObserver observer;
  // The observer on the untouched point checks that RestorePunt on a row that was not edited
  // neither changes nor notifies its point.
  untouched->AttachObserver(&observer);
  for (int i = 0; i < rows.Count(); ++i) rows.ItemAs<TDisplayPuntenIngave>(i)->RestorePunt();
  untouched->DetachObserver(&observer);

  EXPECT_EQ(stored->ObjectState(), posClean);
  EXPECT_EQ(stored->GetValue()->GetAsFloat(), DispFx("12"));
  EXPECT_EQ(stored->Commentaar(), "goed");
  EXPECT_EQ(stored->AfwezigheidsCode(), "");
  // The point created through the row is freed: the row loses it and the group has no point for
  // that pupil and test.
  EXPECT_EQ(created.Punt(), nullptr);
  EXPECT_EQ(f.notilo->Punten()->Count(), before);
  EXPECT_EQ(f.groep->Punten()->Count(), beforeGroep);
  EXPECT_EQ(f.groep->Punten()->FindPunt(f.dupont, f.t1), nullptr);
  EXPECT_EQ(untouched->ObjectState(), posClean);
  EXPECT_EQ(observer.count, 0);
  EXPECT_EQ(quiet.GetPuntAsFloat(), DispFx("9"));
}

TEST_F(PuntenIngaveTest, CalculatedPoints) {
  f.AddFloatPunt(f.t1, f.dubois, "12");
  TBerekenToets* tot = f.AddBerekenToets("TOT", "(2*'T1')");
  // The calculated test makes a TBerekenPunt per pupil. Here it holds 2 * 12 = 24 from the T1
  // point.
  TBasePunt* punt = f.groep->Punten()->FindPunt(f.dubois, tot);
  ASSERT_NE(punt, nullptr);
  auto* bereken = dynamic_cast<TBerekenPunt*>(punt);
  ASSERT_NE(bereken, nullptr);
  TDisplayPuntenIngave& row = Row(f.dubois, tot, punt);
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("24"));

  // Blanking a calculated value that was not typed over types it over with
  // no value: the report gets no point for this pupil.
  row.SetPuntAsString("");
  EXPECT_TRUE(bereken->TochIngegeven());
  EXPECT_TRUE(row.GetIsEmpty());
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("-1"));
  // Typed over with no value, the point has no current value at all, and reads -1.
  EXPECT_EQ(bereken->CurrentValue(), nullptr);
  EXPECT_EQ(punt->ObjectState(), posCreate);
  // Cancel brings the calculation back.
  row.RestorePunt();
  EXPECT_FALSE(bereken->TochIngegeven());
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("24"));
  // Cancel returns the state to posEmpty, as it was when the row was made.
  EXPECT_EQ(punt->ObjectState(), posEmpty);

  // Typing a number over the calculation sets TochIngegeven and posCreate.
  row.SetPuntAsFloat(DispFx("30"));
  EXPECT_TRUE(bereken->TochIngegeven());
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("30"));
  EXPECT_EQ(punt->ObjectState(), posCreate);

  // A typed-over value cleared stays typed over, without a value, and takes
  // a new one through either property.
  row.SetPuntAsString("");
  EXPECT_TRUE(bereken->TochIngegeven());
  EXPECT_TRUE(row.GetIsEmpty());
  row.SetPuntAsFloat(DispFx("31"));
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("31"));
  row.SetPuntAsString("");
  row.SetPuntAsString("32");
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("32"));
  row.SetPuntAsString("");

  // After a chain of edits, Cancel goes back to the state when the row was made, not to the edit
  // before the last one.
  row.RestorePunt();
  EXPECT_FALSE(bereken->TochIngegeven());
  EXPECT_EQ(punt->ObjectState(), posEmpty);
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("24"));
}

TEST_F(PuntenIngaveTest, CancelTakesBackARecalculatedTypedOverPoint) {
  f.AddFloatPunt(f.t1, f.dubois, "12");
  TBerekenToets* tot = f.AddBerekenToets("TOT", "(2*'T1')");
  auto* punt = dynamic_cast<TBerekenPunt*>(f.groep->Punten()->FindPunt(f.dubois, tot));
  ASSERT_NE(punt, nullptr);
  punt->SetTochIngegeven(true);
  punt->GetValue()->SetAsFloat(DispFx("30"));
  punt->SetObjectState(posClean);
  TDisplayPuntenIngave& row = Row(f.dubois, tot, punt);
  // "Punt herberekenen" works on the point itself, not through the row.
  punt->SetTochIngegeven(false);
  // The recalculation gives 24. RestorePunt must still bring back the typed-over 30, TochIngegeven
  // and posClean that the point had when the row was built.
  punt->Recalculate();
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("24"));
  row.RestorePunt();
  EXPECT_TRUE(punt->TochIngegeven());
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("30"));
  EXPECT_EQ(punt->ObjectState(), posClean);
}

TEST_F(PuntenIngaveTest, TypingOverACalculationWithoutValue) {
  // Dupont has no T1 point, so the formula gives him no value.
  TBerekenToets* tot = f.AddBerekenToets("TOT", "(2*'T1')");
  TBasePunt* punt = f.groep->Punten()->FindPunt(f.dupont, tot);
  ASSERT_NE(punt, nullptr);
  TDisplayPuntenIngave& row = Row(f.dupont, tot, punt);
  EXPECT_TRUE(row.GetIsEmpty());
  // The failed parse leaves the point calculated and in posEmpty.
  EXPECT_THROW(row.SetPuntAsString("veel"), EConvertError);
  EXPECT_FALSE(dynamic_cast<TBerekenPunt*>(punt)->TochIngegeven());
  EXPECT_EQ(punt->ObjectState(), posEmpty);
  // A valid number types over the calculation and marks the point posCreate.
  row.SetPuntAsString("5");
  EXPECT_TRUE(dynamic_cast<TBerekenPunt*>(punt)->TochIngegeven());
  EXPECT_EQ(row.GetPuntAsFloat(), DispFx("5"));
  EXPECT_EQ(punt->ObjectState(), posCreate);
}

TEST_F(PuntenIngaveTest, Statistics) {
  struct Case {
    // "" an empty point, "A" only an absence code, "=B" the letters B
    std::vector<const char*> values;
    const char* som;
    const char* gemiddelde;
    const char* mediaan;
  };
  // Empty points and absence-only points are left out: 9, 3 and 1 give sum 13, mean 4.3333 and
  // median 3. Letter-column points are skipped too, even "=7". The two 10.000x cases expect a
  // halfway mean to round to an even last digit: 10.00005 gives 10 and 10.00015 gives 10.0002.
  const Case cases[] = {
      {{"7", "8", "9"}, "24", "8", "8"},
      {{"7", "8"}, "15", "7.5", "7.5"},
      {{"10", "10.0001"}, "20.0001", "10", "10"},
      {{"10.0001", "10.0002"}, "20.0003", "10.0002", "10.0002"},
      {{"9", "A", "", "3", "1"}, "13", "4.3333", "3"},
      {{"A", ""}, "0", "0", "0"},
      {{"6", "=B", "=7", "8"}, "14", "7", "7"},
      {{}, "0", "0", "0"},
  };
  for (const Case& c : cases) {
    rows.Clear();
    TDisplayPuntenIngaveGemiddelde stats;
    for (const char* v : c.values) {
      // A leading "=" marks a value for the letters column; the rest of the string is its letters.
      const bool letter = *v == '=';
      TBasePunt* punt = f.AddPunt(letter ? f.letters : f.t1, f.dubois);
      if (letter) punt->GetValue()->SetAsString(v + 1);
      else if (std::string(v) == "A") punt->SetAfwezigheidsCode("A");
      else if (*v) punt->GetValue()->SetAsFloat(DispFx(v));
      // Each row is observed by stats, so edits reach the statistics.
      Row(f.dubois, punt->Toets(), punt).AttachObserver(&stats);
    }
    TCountingObserver observer;
    stats.AttachObserver(&observer);
    // SetPunten computes from all rows and notifies its own observers once.
    stats.SetPunten(&rows);
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(stats.Som(), DispFx(c.som)) << c.som;
    EXPECT_EQ(stats.Gemiddelde(), DispFx(c.gemiddelde)) << c.som;
    EXPECT_EQ(stats.Mediaan(), DispFx(c.mediaan)) << c.som;
    stats.DetachObserver(&observer);
    // The stats object only lives for this round, so the rows stop referring to it before it goes
    // out of scope.
    for (int i = 0; i < rows.Count(); ++i) rows.Items(i)->DetachObserver(&stats);
  }
}

TEST_F(PuntenIngaveTest, StatisticsFollowEveryEdit) {
  TDisplayPuntenIngaveGemiddelde stats;
  TDisplayPuntenIngave& a = Row(f.dubois, f.t1, nullptr);
  TDisplayPuntenIngave& b = Row(f.dupont, f.t1, nullptr);
  a.AttachObserver(&stats);
  b.AttachObserver(&stats);
  stats.SetPunten(&rows);
  // Som can also be read through the property system as a fixed value; with no points it is 0.
  EXPECT_EQ(stats.Properties().Get("Som").GetFixed(stats), TFixed());
  a.SetPuntAsFloat(DispFx("6"));
  b.SetPuntAsString("9");
  EXPECT_EQ(stats.Som(), DispFx("15"));
  EXPECT_EQ(stats.Gemiddelde(), DispFx("7.5"));
  // The dialog's labels show the values as text in the regional format.
  EXPECT_EQ(stats.Properties().Get("Gemiddelde").GetString(stats), "7,5");
  EXPECT_EQ(stats.Properties().Get("Mediaan").GetString(stats), "7,5");
  // With an absence code and then the value cleared, b leaves the statistics and the sum is back
  // to 6.
  b.SetAfwezigheid("Z");
  b.SetPuntAsString("");
  EXPECT_EQ(stats.Som(), DispFx("6"));
  a.DetachObserver(&stats);
  b.DetachObserver(&stats);
}

}  // namespace
}  // namespace notilo
