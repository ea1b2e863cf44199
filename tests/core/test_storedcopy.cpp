#include <gtest/gtest.h>

#include <string>

#include "core/storedcopy.h"

namespace notilo {
namespace {

class TCopyItem : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TCopyItem, TtiObject)
public:
  using TtiObject::TtiObject;
  std::string Naam;
};

const TtiPropertyTable& TCopyItem::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TCopyItem>().Text("Naam", &TCopyItem::Naam, [](TCopyItem& i, const std::string& v) { i.Naam = v; });
  return table;
}

// What a window's OK did before the teacher pressed Annuleren: the edit, then
// the store's outcome of its save (none: no save went out).
// The ssDelete steps delete the object in place of the edit.
enum TSaveStep { ssNoSave, ssStored, ssNotStored, ssUnknown, ssDeleted, ssDeleteUnknown, ssDeleteRefused };

struct TCase {
  const char* name;
  TStoredCopy::TOrigin origin;
  TPerObjectState before;  // the object's state when the window took its copy
  TSaveStep save;
  TPerObjectState after;  // the state Annuleren leaves
  bool createUnknownAfter;
  TStoredCopy::TRestored result;
};

// The row an unanswered create sent, as a persistence layer keeps it.
const char* const kSent = R"({"Naam":"nieuw"})";

// Stands in for a persistence layer: the outcome and the state it leaves.
void Settle(TCopyItem& item, TSaveStep save) {
  switch (save) {
    case ssNoSave: break;
    case ssStored:
      item.SettleSave(soStored);
      item.SetObjectState(posClean);
      break;
    case ssNotStored: item.SettleSave(soNotStored); break;
    case ssUnknown:
      item.SettleSave(soUnknown);
      item.SetCreateOutcomeUnknown(true);
      item.SetSentRow(kSent);
      break;
    case ssDeleted:
      item.SettleSave(soStored);
      item.SetObjectState(posDeleted);
      break;
    case ssDeleteUnknown: item.SettleSave(soUnknown); break;
    case ssDeleteRefused: item.SettleSave(soNotStored); break;
  }
}

TEST(StoredCopyTest, AnnulerenFollowsTheStoresOutcomeNeverTheWindowsAssumption) {
  using C = TStoredCopy;
  const TCase cases[] = {
      {"existing, no save", C::coExisting, posClean, ssNoSave, posClean, false, C::rsAsBefore},
      {"existing, refused", C::coExisting, posClean, ssNotStored, posClean, false, C::rsAsBefore},
      {"existing, stored", C::coExisting, posClean, ssStored, posUpdate, false, C::rsToSend},
      {"existing, reply lost", C::coExisting, posClean, ssUnknown, posUpdate, false, C::rsToSend},
      {"awaiting create, stored", C::coExisting, posCreate, ssStored, posUpdate, false, C::rsToSend},
      {"awaiting create, reply lost", C::coExisting, posCreate, ssUnknown, posCreate, true, C::rsToSend},
      {"awaiting create, refused", C::coExisting, posCreate, ssNotStored, posCreate, false, C::rsAsBefore},
      {"made here, no save", C::coMadeHere, posCreate, ssNoSave, posCreate, false, C::rsFree},
      {"made here, refused", C::coMadeHere, posCreate, ssNotStored, posCreate, false, C::rsFree},
      {"made here, stored", C::coMadeHere, posCreate, ssStored, posDelete, false, C::rsToSend},
      {"made here, reply lost", C::coMadeHere, posCreate, ssUnknown, posDelete, true, C::rsToSend},
      {"made in its cell, reply lost", C::coMadeInPlace, posCreate, ssUnknown, posDelete, true, C::rsToSend},
      {"existing, deleted, stored", C::coExisting, posClean, ssDeleted, posCreate, false, C::rsToSend},
      {"existing, delete's reply lost", C::coExisting, posClean, ssDeleteUnknown, posCreate, true, C::rsToSend},
      {"existing, delete refused", C::coExisting, posClean, ssDeleteRefused, posClean, false, C::rsAsBefore},
      {"empty row, stored", C::coExisting, posEmpty, ssStored, posDelete, false, C::rsToSend},
      {"empty row, reply lost", C::coExisting, posEmpty, ssUnknown, posDelete, true, C::rsToSend},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCopyItem item;
    item.Naam = "oud";
    item.SetObjectState(c.before);
    TStoredCopy copy(item, c.origin);
    item.Naam = "nieuw";
    const bool deletes = c.save == ssDeleted || c.save == ssDeleteUnknown || c.save == ssDeleteRefused;
    if (deletes)
      item.SetObjectState(posDelete);
    else if (item.ObjectState() != posCreate)
      item.SetObjectState(c.before == posEmpty ? posCreate : posUpdate);
    Settle(item, c.save);
    EXPECT_EQ(copy.Restore(), c.result);
    // The values go back; a create of unknown outcome is looked up by the
    // row it sent, which stays with its mark, and an object made here out of
    // sight keeps the values it sent: the teacher knows it by them.
    const bool madeOutOfSight = c.origin == C::coMadeHere && c.save == ssUnknown;
    EXPECT_EQ(item.Naam, madeOutOfSight ? "nieuw" : "oud");
    EXPECT_EQ(item.ObjectState(), c.after);
    EXPECT_EQ(item.CreateOutcomeUnknown(), c.createUnknownAfter);
    const bool sentCreate = c.save == ssUnknown && (c.before == posCreate || c.before == posEmpty);
    EXPECT_EQ(item.SentRow(), sentCreate ? kSent : "");
  }
}

TEST(StoredCopyTest, KeepTakesBackOnlyWhatCameAfterTheConfirmedSave) {
  TCopyItem item;
  item.Naam = "eerste";
  item.SetObjectState(posCreate);
  TStoredCopy copy(item, TStoredCopy::coMadeHere);
  Settle(item, ssStored);
  copy.Keep();
  EXPECT_FALSE(copy.MadeHere());
  item.Naam = "tweede";
  item.SetObjectState(posUpdate);
  Settle(item, ssNotStored);
  EXPECT_EQ(copy.Restore(), TStoredCopy::rsAsBefore);
  EXPECT_EQ(item.Naam, "eerste");
  EXPECT_EQ(item.ObjectState(), posClean);
}

TEST(StoredCopyTest, AConfirmedSaveTheStoreTookBackIsNoLongerTakenForStored) {
  TCopyItem item;
  item.Naam = "oud";
  item.SetObjectState(posClean);
  TStoredCopy copy(item);
  item.Naam = "nieuw";
  item.SetObjectState(posUpdate);
  Settle(item, ssStored);
  copy.Keep();
  EXPECT_FALSE(copy.StoreTookBack());
  // A later failure of the same local action undoes the save.
  item.SetObjectState(posUpdate);
  item.SettleSave(soNotStored);
  EXPECT_TRUE(copy.StoreTookBack());
  // Saved again, it is stored once more.
  Settle(item, ssStored);
  EXPECT_FALSE(copy.StoreTookBack());
}

}  // namespace
}  // namespace notilo
