/*
 * Tests the synchronisation record types: their defaults after construction, how a list's
 * SetLength frees and creates records, how Assign copies plain fields, date values and nested
 * lists into the target's own members, and that registering the types a second time adds nothing.
 */
#include "core/notilosynchro.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"

namespace notilo {
namespace {

// Each record owns its date members from construction, so they are non-null and read as date 0; a
// group's source list starts empty.
TEST(SynchroRecords, FreshRecordsHaveTheirOwnedMembersAndDefaults) {
  TLesGroep groep;
  EXPECT_EQ(groep.Bronnen()->Length(), 0);
  EXPECT_EQ(groep.LesgroepType, ltLesverdeling);

  TBronLeerling leerling;
  ASSERT_NE(leerling.Van(), nullptr);
  EXPECT_EQ(leerling.Van()->AsDate(), 0);
  EXPECT_EQ(leerling.Tot()->AsDate(), 0);
  EXPECT_EQ(leerling.GeboorteDatum()->AsDate(), 0);
  EXPECT_EQ(leerling.Geslacht, synchro::gMan);

  TRapportPeriodeData periode;
  ASSERT_NE(periode.Datum(), nullptr);
  EXPECT_EQ(periode.Datum()->AsDate(), 0);
  TBronData bron;
  EXPECT_EQ(bron.BronDataType, bdtKlas);
}

TEST(SynchroRecords, SettingTheLengthFreesAndCreatesRecords) {
  TBronLeerlingList list;
  list.SetLength(3);
  for (int i = 0; i < 3; ++i) list.GetItems(i)->LLID = i + 1;
  list.SetLength(1);
  EXPECT_EQ(list.Length(), 1);
  EXPECT_EQ(list.GetItems(0)->LLID, 1);
  // Growing after a shrink makes fresh records with LLID 0 rather than bringing back the freed
  // ones.
  list.SetLength(3);
  EXPECT_EQ(list.Length(), 3);
  EXPECT_EQ(list.GetItems(1)->LLID, 0);
  EXPECT_EQ(list.GetItems(2)->LLID, 0);
  EXPECT_STREQ(TBronLeerlingList::GetItemClass(), "TBronLeerling");
  // An index below zero and one equal to the length both throw, with the index in the message.
  for (int index : {-1, 3}) {
    try {
      list.GetItems(index);
      ADD_FAILURE() << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid list index : " + std::to_string(index));
    }
  }
}

TEST(SynchroRecords, AssignCopiesEveryField) {
  TBronData a;
  a.ID = 12;
  a.BronDataType = bdtLesEenheid;
  a.LesgroepType = ltKlasTitularis;
  a.Code = "3A";
  a.Omschrijving = "Derde jaar A";
  a.InstellingID = 7;
  TBronData b;
  b.Assign(a);
  EXPECT_EQ(b.ID, 12);
  EXPECT_EQ(b.BronDataType, bdtLesEenheid);
  EXPECT_EQ(b.LesgroepType, ltKlasTitularis);
  EXPECT_EQ(b.Code, "3A");
  EXPECT_EQ(b.Omschrijving, "Derde jaar A");
  EXPECT_EQ(b.InstellingID, 7);

  TBronLeerling l1;
  l1.LLID = 5;
  l1.Van()->SetAsDate(42000);
  TBronLeerling l2;
  TDateTimeRemotable* ownVan = l2.Van();
  // Assign copies the date into l2's own Van object; the pointer stays the one l2 had before.
  l2.Assign(l1);
  EXPECT_EQ(l2.Van(), ownVan);
  EXPECT_EQ(l2.Van()->AsDate(), 42000);
  EXPECT_EQ(l2.LLID, 5);

  TLesGroep g1;
  g1.Omschrijving = "Wiskunde";
  g1.Bronnen()->SetLength(2);
  g1.Bronnen()->GetItems(1)->Code = "5B";
  TLesGroep g2;
  // The nested list is copied record by record, so g2 holds records of its own with the same
  // values.
  g2.Assign(g1);
  ASSERT_EQ(g2.Bronnen()->Length(), 2);
  EXPECT_EQ(g2.Bronnen()->GetItems(1)->Code, "5B");
  EXPECT_NE(g2.Bronnen()->GetItems(1), g1.Bronnen()->GetItems(1));
}

TEST(SynchroRecords, RegistrationNamesSeventeenTypesOnce) {
  // Two calls still give 17 entries, ordered from TBronDataType to TPuntDataList.
  RegisterSynchroTypes();
  RegisterSynchroTypes();
  const auto& types = RegisteredSynchroTypes();
  ASSERT_EQ(types.size(), 17u);
  EXPECT_EQ(types.front().second, "TBronDataType");
  EXPECT_EQ(types.back().second, "TPuntDataList");
}

}  // namespace
}  // namespace notilo
