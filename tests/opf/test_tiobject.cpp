/*
 * Tests TOID, the notifying TtiObject with its observers, states and update brackets, the owning
 * and non-owning TtiObjectList, the Dirty check over owned children, mementos and TtiObjectErrors.
 * TItem is a small class with a property table, and TCounter records each notification it
 * receives. TTree owns one child object and a list while holding one reference it does not own.
 * Most tests attach a TCounter and count what a sequence of calls sends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "opf/tipersistence.h"

namespace notilo {
namespace {

class TItem : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TItem, TtiObject)
public:
  using TtiObject::TtiObject;
  std::string Naam;
  int Nummer = 0;
};

const TtiPropertyTable& TItem::ClassProperties() {
  // The table is built once on first call and reused for every TItem.
  static const TtiPropertyTable table =
      tiProperties<TItem>()
          .Text("Naam", &TItem::Naam, [](TItem& i, const std::string& v) { i.Naam = v; })
          .Integer("Nummer", &TItem::Nummer, [](TItem& i, int v) { i.Nummer = v; });
  return table;
}

class TItemList : public TtiObjectList {
  NOTILO_TI_CLASS(TItemList, TtiObjectList)
public:
  using TtiObjectList::TtiObjectList;
};

// Counts the notifications it receives, by operation.
class TCounter : public TtiObserver {
public:
  void Update(TtiObject* subject, TNotifyOperation op) override {
    (void)subject;
    ops.push_back(op);
  }
  std::vector<TNotifyOperation> ops;
};

// Returns an owned item, so lists that take std::unique_ptr can take it over.
std::unique_ptr<TItem> item(const std::string& naam) {
  auto i = std::make_unique<TItem>();
  i->Naam = naam;
  return i;
}

TEST(TOID, TextAndNumber) {
  TOID oid;
  EXPECT_TRUE(oid.IsNull());
  // 9000000000 lies above the 32-bit range, so the number must be kept in 64 bits.
  oid.SetAsInt64(9000000000LL);
  EXPECT_EQ(oid.AsString(), "9000000000");
  oid.SetAsString("123");
  EXPECT_EQ(oid.AsInt64(), 123);
  oid.SetAsString("12a");
  int64_t v;
  // A text with a letter is not a number: TryAsInt64 reports false while AsInt64 throws
  // EConvertError.
  EXPECT_FALSE(oid.TryAsInt64(v));
  try {
    oid.AsInt64();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "\"12a\" is an invalid integer");
  }
}

// The number of an OID follows its text through every way of setting it.
TEST(TOID, TheNumberFollowsEveryChangeOfTheText) {
  struct Step {
    std::function<void(TOID&)> set;
    const char* text;
    bool numeric;
    int64_t number;
  };
  // The smallest int64_t is written as -9223372036854775807LL - 1 because 9223372036854775808 does
  // not fit a signed literal. A leading plus is read as a number and the text keeps the plus, and
  // "-0" reads as 0 but keeps its text. A leading space, a letter or one past the int64_t maximum
  // is not a number. SetToNull and assigning a default TOID both empty the text.
  const Step steps[] = {
      {[](TOID& o) { o.SetAsInt64(-9223372036854775807LL - 1); }, "-9223372036854775808", true, INT64_MIN},
      {[](TOID& o) { o.SetAsString("x1"); }, "x1", false, 0},
      {[](TOID& o) { o.SetAsString("+42"); }, "+42", true, 42},
      {[](TOID& o) { o.SetToNull(); }, "", false, 0},
      {[](TOID& o) { o.SetAsInt64(7); }, "7", true, 7},
      {[](TOID& o) { o.SetAsString("9223372036854775808"); }, "9223372036854775808", false, 0},
      {[](TOID& o) { o.SetAsString(" 5"); }, " 5", false, 0},
      {[](TOID& o) { o = TOID(); }, "", false, 0},
      {[](TOID& o) {
         // Assigning another TOID must carry its number along with its text.
         TOID other;
         other.SetAsString("-0");
         o = other;
       },
       "-0", true, 0},
  };
  TOID oid;
  for (const Step& step : steps) {
    step.set(oid);
    SCOPED_TRACE(step.text);
    EXPECT_EQ(oid.AsString(), step.text);
    // -1 marks the untouched value: a failed TryAsInt64 must leave it as it was.
    int64_t number = -1;
    EXPECT_EQ(oid.TryAsInt64(number), step.numeric);
    EXPECT_EQ(number, step.numeric ? step.number : -1) << "a failed reading leaves the number alone";
    if (step.numeric) {
      EXPECT_EQ(oid.AsInt64(), step.number);
    } else {
      EXPECT_THROW(oid.AsInt64(), EConvertError);
    }
  }
}

TEST(TtiObject, InitNewGivesFreshOidsAboveThe32BitRange) {
  TItem a, b;
  // InitNew puts each object into posCreate and gives it its own OID above 0x7FFFFFFF.
  a.InitNew();
  b.InitNew();
  EXPECT_EQ(a.ObjectState(), posCreate);
  EXPECT_GT(a.OID().AsInt64(), int64_t{0x7FFFFFFF});
  EXPECT_NE(a.OID(), b.OID());
}

TEST(TtiObject, StateChangeNotifiesOnlyWhenChanged) {
  TItem i;
  TCounter c;
  i.AttachObserver(&c);
  i.SetObjectState(posClean);
  // The second posClean is no change and sends nothing, so the two notifications counted come from
  // the first posClean and from posUpdate.
  i.SetObjectState(posClean);
  i.SetObjectState(posUpdate);
  EXPECT_EQ(c.ops.size(), 2u);
  EXPECT_EQ(i.ObjectStateAsString(), "posUpdate");
}

TEST(TtiObject, AnUnansweredCreateIsRememberedUntilTheObjectIsCreatedOrSettled) {
  TItem fresh;
  fresh.InitNew();
  EXPECT_TRUE(fresh.NeverStored());
  // The mark lasts while the object awaits creation or deletion, also back and
  // forth between them; any other state ends it.
  const std::pair<std::vector<TPerObjectState>, bool> cases[] = {
      {{}, true},
      {{posDelete}, true},
      {{posDelete, posCreate}, true},
      {{posUpdate}, false},
      {{posClean}, false},
      {{posDelete, posDeleted}, false},
      {{posEmpty}, false},
  };
  // Each case starts from a new object with the unknown-create mark and a sent row, then walks the
  // listed states; the empty list stays in posCreate.
  for (const auto& [steps, marked] : cases) {
    TItem i;
    i.InitNew();
    i.SetCreateOutcomeUnknown(true);
    i.SetSentRow(R"({"Code":"T1"})");
    for (const TPerObjectState state : steps) i.SetObjectState(state);
    EXPECT_EQ(i.CreateOutcomeUnknown(), marked) << steps.size();
    // The row the create sent goes with the mark.
    EXPECT_EQ(i.SentRow(), marked ? R"({"Code":"T1"})" : "") << steps.size();
    // A new object whose create went unanswered may have a row on the server.
    if (i.ObjectState() == posCreate) {
      // With the mark the create may have reached the server, so the object no longer counts as
      // never stored.
      EXPECT_FALSE(i.NeverStored());
    }
  }
  TItem i;
  // A posEmpty object without the mark still counts as never stored.
  i.SetObjectState(posEmpty);
  EXPECT_TRUE(i.NeverStored());
  i.SetObjectState(posDelete);
  // The mark is refused in posDelete, so NeverStored stays false for this object.
  i.SetCreateOutcomeUnknown(true);
  EXPECT_FALSE(i.CreateOutcomeUnknown()) << "only an object awaiting creation takes the mark";
  EXPECT_FALSE(i.NeverStored());
  i.SetSentRow("{}");
  EXPECT_EQ(i.SentRow(), "") << "a row is kept only with the mark";
}

TEST(TtiObject, ADeleteWhoseOutcomeIsUnknownIsToldApartFromAnOrdinaryOne) {
  TItem i;
  i.SetObjectState(posClean);
  i.SetObjectState(posDelete);
  EXPECT_FALSE(i.DeleteOutcomeUnknown());
  // soUnknown on a pending delete of a stored object makes its outcome unknown. soNotStored clears
  // that again, and so does reaching posDeleted.
  i.SettleSave(soUnknown);
  EXPECT_TRUE(i.DeleteOutcomeUnknown());
  i.SettleSave(soNotStored);
  EXPECT_FALSE(i.DeleteOutcomeUnknown()) << "a refused delete left the row as it was";
  i.SettleSave(soUnknown);
  i.SetObjectState(posDeleted);
  EXPECT_FALSE(i.DeleteOutcomeUnknown());
  // Deleted before its create was confirmed: its row is looked up by what the create sent instead.
  TItem made;
  made.InitNew();
  made.SetCreateOutcomeUnknown(true);
  // Here soUnknown follows an unanswered create rather than a delete, so the later posDelete
  // carries no unknown delete outcome.
  made.SettleSave(soUnknown);
  made.SetObjectState(posDelete);
  EXPECT_FALSE(made.DeleteOutcomeUnknown());
}

TEST(TtiObject, UpdateBracketHoldsNotificationsBackToOne) {
  TItem i;
  TCounter c;
  i.AttachObserver(&c);
  // The brackets nest: notifications made inside are held until the outermost EndUpdate, which
  // sends one in their place.
  i.BeginUpdate();
  i.BeginUpdate();
  i.NotifyObservers();
  i.NotifyObservers();
  i.EndUpdate();
  EXPECT_TRUE(c.ops.empty());  // still inside the outer bracket
  i.EndUpdate();
  EXPECT_EQ(c.ops.size(), 1u);
  i.BeginUpdate();
  i.EndUpdate();
  EXPECT_EQ(c.ops.size(), 1u) << "a bracket without a change sends nothing";
}

TEST(TtiObject, FreedSubjectTellsObserversAndFreedObserverDetaches) {
  TCounter c;
  {
    // Leaving this scope destroys the subject, which sends noFree to its observer.
    TItem i;
    i.AttachObserver(&c);
  }
  ASSERT_EQ(c.ops.size(), 1u);
  EXPECT_EQ(c.ops[0], noFree);

  TItem subject;
  {
    // Destroying the observer detaches it from the subject, so the count drops to zero and later
    // notifications skip it.
    TCounter shortLived;
    subject.AttachObserver(&shortLived);
    EXPECT_EQ(subject.ObserverCount(), 1);
  }
  EXPECT_EQ(subject.ObserverCount(), 0);
  subject.NotifyObservers();  // must not touch the freed observer
}

TEST(TtiObject, ObserverMayDetachItselfWhileNotified) {
  struct TOnce : TtiObserver {
    int calls = 0;
    void Update(TtiObject* s, TNotifyOperation) override {
      ++calls;
      // Detaching inside Update must not disturb the pass over the observers: the other observer
      // still gets both notifications while this one gets only the first.
      s->DetachObserver(this);
    }
  } once;
  TCounter other;
  TItem i;
  i.AttachObserver(&once);
  i.AttachObserver(&other);
  i.NotifyObservers();
  i.NotifyObservers();
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(other.ops.size(), 2u);
}

TEST(TtiObjectList, TenAddsNotifyTenTimesBracketedOnce) {
  TItemList list;
  TCounter c;
  list.AttachObserver(&c);
  // Each Add outside a bracket notifies at once, ten times for ten items.
  for (int n = 0; n < 10; ++n) list.Add(item("x"));
  EXPECT_EQ(c.ops.size(), 10u);
  c.ops.clear();
  list.BeginUpdate();
  // Inside a bracket the ten adds are sent as a single noAddItem at EndUpdate.
  for (int n = 0; n < 10; ++n) list.Add(item("y"));
  list.EndUpdate();
  EXPECT_EQ(c.ops.size(), 1u);
  EXPECT_EQ(c.ops[0], noAddItem);
  EXPECT_EQ(list.Count(), 20);
}

TEST(TtiObjectList, OwnershipOfAddDeleteRemoveExtract) {
  TItemList list;
  TCounter watch;
  TItem* a = list.ItemAs<TItem>(list.Add(item("a")));
  TItem* b = list.ItemAs<TItem>(list.Add(item("b")));
  TItem* c = list.ItemAs<TItem>(list.Add(item("c")));
  EXPECT_EQ(a->Owner(), &list);
  b->AttachObserver(&watch);

  // Remove returns the index the item had, here 1, and frees the owned item; a second Remove finds
  // nothing and returns -1.
  EXPECT_EQ(list.Remove(b), 1);
  ASSERT_EQ(watch.ops.size(), 1u);
  EXPECT_EQ(watch.ops[0], noFree) << "Remove frees the owned item";
  EXPECT_EQ(list.Remove(b), -1);

  // Extract hands ownership back to the caller and clears Owner without freeing the item.
  std::unique_ptr<TtiObject> taken = list.Extract(c);
  ASSERT_EQ(taken.get(), c);
  EXPECT_EQ(c->Owner(), nullptr);
  EXPECT_EQ(list.IndexOf(c), -1);
  EXPECT_EQ(list.Count(), 1);

  // Only one item remains, so index 1 is out of range and throws.
  EXPECT_THROW(list.Delete(1), EtiOPFException);
  try {
    list.Items(5);
  } catch (const EtiOPFException& e) {
    EXPECT_STREQ(e.what(), "Invalid list index : 5");
  }
  list.Delete(0);
  EXPECT_TRUE(list.Empty());
}

TEST(TtiObjectList, NonOwningListNeverFreesItsItems) {
  TItemList owner;
  TItem* a = owner.ItemAs<TItem>(owner.Add(item("a")));
  {
    // A list made with no owner and false does not own its items. It takes raw pointers, leaves
    // their Owner as it was and refuses a std::unique_ptr.
    TItemList refs(nullptr, false);
    refs.Add(a);
    EXPECT_EQ(a->Owner(), &owner);
    EXPECT_THROW(refs.Add(item("b")), EtiOPFException);
    // Remove here only drops the pointer; the item stays alive and can be added again.
    refs.Remove(a);
    refs.Add(a);
  }
  EXPECT_EQ(owner.Items(0), a);
  // Adding a raw pointer to the owning list throws.
  EXPECT_THROW(owner.Add(static_cast<TtiObject*>(a)), EtiOPFException);
}

class TTree : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TTree, TtiObject)
public:
  // Both children are made with the tree as their owner; Reference points at an object owned
  // elsewhere.
  TTree() : Kind(std::make_unique<TItem>(this)), Items(std::make_unique<TItemList>(this)) {}
  std::unique_ptr<TItem> Kind;
  std::unique_ptr<TItemList> Items;
  TItem* Reference = nullptr;  // not owned
};

const TtiPropertyTable& TTree::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TTree>()
                                            .Object("Kind", &TTree::Kind)
                                            .ObjectList("Items", &TTree::Items)
                                            .Object("Reference", &TTree::Reference);
  return table;
}

TEST(TtiObject, DirtyLooksAtEverythingOwnedButNotAtReferences) {
  struct Case {
    TPerObjectState state;
    bool dirty;
  };
  // posCreate, posUpdate and posDelete make the tree dirty; every other listed state leaves it
  // clean.
  const Case cases[] = {{posEmpty, false},  {posPK, false},      {posCreate, true}, {posUpdate, true},
                        {posDelete, true},  {posDeleted, false}, {posClean, false}, {posLoading, false}};
  for (const Case& c : cases) {
    TTree tree;
    TItem* child = tree.Items->ItemAs<TItem>(tree.Items->Add(item("x")));
    // The stranger is in posUpdate but only referenced, so it must never make the tree dirty.
    TItem stranger;
    stranger.SetObjectState(posUpdate);
    tree.Reference = &stranger;
    EXPECT_FALSE(tree.Dirty());
    child->SetObjectState(c.state);
    EXPECT_EQ(tree.Dirty(), c.dirty) << ObjectStateToString(c.state);
    // The list child is set back to posClean before the same state is tried on Kind, so each check
    // sees one dirty source.
    child->SetObjectState(posClean);
    tree.Kind->SetObjectState(c.state);
    EXPECT_EQ(tree.Dirty(), c.dirty) << ObjectStateToString(c.state);
  }
}

TEST(TtiMemento, RestoresValuesAndStateWithOneNotification) {
  TItem i;
  i.Naam = "oud";
  i.Nummer = 3;
  i.SetObjectState(posClean);
  std::unique_ptr<TtiMemento> m = i.CreateMemento();
  i.Naam = "nieuw";
  i.Nummer = 4;
  i.SetObjectState(posUpdate);
  TCounter c;
  i.AttachObserver(&c);
  // Restoring puts both the values and the state back yet sends only one notification.
  i.RestoreMemento(*m);
  EXPECT_EQ(i.Naam, "oud");
  EXPECT_EQ(i.Nummer, 3);
  EXPECT_EQ(i.ObjectState(), posClean);
  EXPECT_EQ(c.ops.size(), 1u);
}

TEST(TtiObjectErrors, FindByPropNameIgnoresCase) {
  TtiObjectErrors errors;
  errors.AddError("Naam", "Naam mag niet leeg zijn");
  errors.AddError("Code", "te lang");
  // Property names are matched without regard to case, and an unknown name gives nullptr.
  ASSERT_NE(errors.FindByPropName("naam"), nullptr);
  EXPECT_EQ(errors.FindByPropName("CODE")->ErrorMessage, "te lang");
  EXPECT_EQ(errors.FindByPropName("Datum"), nullptr);
  EXPECT_EQ(errors.AsString(), "Naam mag niet leeg zijn\nte lang");
  TItem i;
  // After IsValid on a TItem the list holds no errors, so the two entries added above do not
  // survive the call.
  EXPECT_TRUE(i.IsValid(errors));
  EXPECT_EQ(errors.Count(), 0);
}

}  // namespace
}  // namespace notilo
