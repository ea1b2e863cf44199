/*
 * Tests the shared model base classes using a small pupil class and its list defined here. The
 * tests cover MarkDirty's state changes and notifications, and one notification per list operation
 * or update bracket. They also check which visitor group each read and save entry point runs and
 * when the before-save hook fires. Further tests cover the length and emptiness checks with their
 * messages, and TIDSearch. In the group tests a visitor writes into a journal through the global
 * gSave, which SetUp points at the fixture's journal and TearDown clears.
 */
#include <gtest/gtest.h>

#include "core/baseopf.h"
#include "opf/tipersistence.h"

namespace notilo {
namespace {

class TLeerlingB : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TLeerlingB, TBaseObject)
public:
  TLeerlingB(int id, std::string naam) : LL_ID(id), Naam(std::move(naam)) {}
  int LL_ID;
  std::string Naam;
};

// Publishes LL_ID as an integer and Naam as text. TIDSearch finds LL_ID through this table even
// when asked for "ll_id".
const TtiPropertyTable& TLeerlingB::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TLeerlingB>().Integer("LL_ID", &TLeerlingB::LL_ID).Text("Naam", &TLeerlingB::Naam);
  return table;
}

class TLeerlingBList : public TBaseObjectList {
  NOTILO_TI_CLASS(TLeerlingBList, TBaseObjectList)
public:
  TLeerlingB* AddLeerling(int id, const std::string& naam) {
    // Add takes ownership, and ItemAs casts the returned item back to the pupil type.
    return ItemAs<TLeerlingB>(Add(std::make_unique<TLeerlingB>(id, naam)));
  }
};

class TCounter : public TtiObserver {
public:
  void Update(TtiObject*, TNotifyOperation) override { ++count; }
  int count = 0;
};

TEST(TBaseObject, MarkDirtyTransitionsAndAlwaysNotifies) {
  struct Case {
    TPerObjectState before, after;
  };
  // For example, posEmpty becomes posCreate and posDeleted becomes posUpdate, while posCreate,
  // posUpdate and posDelete stay as they are.
  const Case cases[] = {{posEmpty, posCreate},  {posPK, posUpdate},     {posCreate, posCreate},
                        {posUpdate, posUpdate}, {posDelete, posDelete}, {posDeleted, posUpdate},
                        {posClean, posUpdate},  {posLoading, posUpdate}};
  for (const Case& c : cases) {
    TLeerlingB l(1, "a");
    l.SetObjectState(c.before);
    TCounter counter;
    l.AttachObserver(&counter);
    l.MarkDirty();
    EXPECT_EQ(l.ObjectState(), c.after) << ObjectStateToString(c.before);
    const int expected = (c.before == c.after) ? 1 : 2;  // state change, then Changed
    EXPECT_EQ(counter.count, expected) << ObjectStateToString(c.before);
  }
}

TEST(TBaseObjectList, EachListOperationNotifiesOnce) {
  TLeerlingBList list;
  TCounter counter;
  list.AttachObserver(&counter);
  for (int i = 0; i < 10; ++i) list.AddLeerling(i, "x");
  EXPECT_EQ(counter.count, 10);
  counter.count = 0;
  // Between BeginUpdate and EndUpdate the ten adds produce a single notification.
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.AddLeerling(i, "y");
  list.EndUpdate();
  EXPECT_EQ(counter.count, 1);

  counter.count = 0;
  list.Delete(0);
  // Remove returns the index the item had. After Delete(0) the new first item is at 0, and null
  // gives -1 without notifying.
  EXPECT_EQ(list.Remove(list.Items(0)), 0);
  EXPECT_EQ(list.Remove(nullptr), -1);
  std::unique_ptr<TtiObject> kept = list.Extract(list.Items(0));
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(counter.count, 3) << "delete, remove, extract; the missing item sends nothing";
  // The 20 adds minus the delete, remove and extract leave 17.
  EXPECT_EQ(list.Count(), 17);

  // An index out of range throws, and the update bracket is closed again afterwards.
  EXPECT_THROW(list.Delete(99), EtiOPFException);
  EXPECT_FALSE(list.Updating()) << "a failed operation closes its bracket";
  list.AddLeerling(99, "z");
  EXPECT_EQ(counter.count, 4);
}

// Runs the groups named after the class and records what ran.
struct TSaveJournal {
  std::vector<std::string> groups;
  std::vector<std::string> hooks;
};
TSaveJournal* gSave = nullptr;

class TVisNote : public TtiVisitor {
public:
  // Only objects without an owner are noted, so saving a list records the list and not its items.
  bool AcceptVisitor() override { return Visited()->Owner() == nullptr; }
  void Execute(TtiObject* visited) override {
    // Records class and connection name, for example "TLeerlingB@notilo" for ReadThis("notilo",
    // "").
    gSave->groups.push_back(std::string(visited->ClassName()) + "@" + ConnectionName());
  }
};

class BaseObjectGroupsTest : public ::testing::Test {
protected:
  void SetUp() override {
    gSave = &journal;
    // Each entry point runs the group named after the class plus Save, Read, ReadThis or ReadPK.
    for (const char* g : {"TLeerlingBSave", "TLeerlingBRead", "TLeerlingBReadThis", "TLeerlingBReadPK",
                          "TLeerlingBListSave", "TLeerlingBListRead", "TLeerlingBListReadThis", "TLeerlingBListReadPK"})
      GTIOPFManager().VisitorManager().RegisterVisitor<TVisNote>(g);
    BeforeSaveHook = [this](TBaseObject* o) { journal.hooks.push_back(o->ClassName()); };
  }
  void TearDown() override {
    for (const char* g : {"TLeerlingBSave", "TLeerlingBRead", "TLeerlingBReadThis", "TLeerlingBReadPK",
                          "TLeerlingBListSave", "TLeerlingBListRead", "TLeerlingBListReadThis", "TLeerlingBListReadPK"})
      GTIOPFManager().VisitorManager().UnRegisterVisitors(g);
    BeforeSaveHook = nullptr;
    gSave = nullptr;
  }
  TSaveJournal journal;
};

TEST_F(BaseObjectGroupsTest, EntryPointsRunTheGroupNamedAfterTheClass) {
  TLeerlingB l(1, "a");
  l.Read();
  l.ReadThis("notilo", "");
  l.ReadPK();
  TLeerlingBList list;
  list.Read();
  list.ReadThis();
  list.ReadPK();
  list.Save("x", "");
  // The connection name is empty unless one is passed, so Read and ReadPK give "TLeerlingB@".
  EXPECT_EQ(journal.groups, (std::vector<std::string>{"TLeerlingB@", "TLeerlingB@notilo", "TLeerlingB@",
                                                      "TLeerlingBList@", "TLeerlingBList@", "TLeerlingBList@",
                                                      "TLeerlingBList@x"}));
  EXPECT_TRUE(journal.hooks.empty());
}

TEST_F(BaseObjectGroupsTest, SaveCallsTheHookOnlyWhenDirtyButAlwaysRunsTheGroup) {
  TLeerlingB clean(1, "a");
  // A clean object still runs its group but never reaches the hook.
  clean.SetObjectState(posClean);
  clean.Save();
  EXPECT_TRUE(journal.hooks.empty());
  TLeerlingB dirty(2, "b");
  dirty.MarkDirty();
  dirty.Save();
  dirty.Save("", "");  // the two-argument form never calls the hook
  EXPECT_EQ(journal.hooks, std::vector<std::string>{"TLeerlingB"});
  // Three groups ran: the clean Save, the dirty Save and the two-argument Save.
  EXPECT_EQ(journal.groups.size(), 3u);
  TLeerlingBList list;
  list.AddLeerling(1, "x")->MarkDirty();
  list.Save();
  EXPECT_EQ(journal.hooks.size(), 1u) << "a list's Save calls no hook";
}

// Nothing is registered for TLeerlingBSave here, so Save throws with the group name in the
// message.
TEST(TBaseObject, LocalModeGroupWithoutVisitorsFailsWithTheUnknownGroupMessage) {
  TLeerlingB l(1, "a");
  try {
    l.Save();
    FAIL();
  } catch (const EtiOPFException& e) {
    EXPECT_STREQ(e.what(), "Attempt to execute visitors for an unknown visitor group \"TLeerlingBSave\"");
  }
}

TEST(ValidationChecks, MessagesAndLimits) {
  struct Case {
    std::string text;
    int limit;
    bool passes;
  };
  // "é" and "€" take two and three bytes: the limit counts characters.
  const Case cases[] = {{"", 0, true},          {"abc", 3, true},         {"abcd", 3, false},
                        {"ééé", 3, true},       {"éééé", 3, false},       {"€€", 2, true},
                        {"€€x", 2, false},      {"a", 0, false}};
  // Each failing check adds exactly one error under the given property name. "a" with limit 0
  // fails.
  for (const Case& c : cases) {
    TtiObjectErrors errors;
    EXPECT_EQ(CheckMaxLength(c.text, "Naam", errors, c.limit), c.passes) << c.text << "/" << c.limit;
    EXPECT_EQ(errors.Count(), c.passes ? 0 : 1);
    if (!c.passes) {
      EXPECT_EQ(errors[0].PropName, "Naam");
      EXPECT_EQ(errors[0].ErrorMessage, "\"Naam\" mag maximal " + std::to_string(c.limit) + " karakters bevatten.");
    }
  }

  TtiObjectErrors errors;
  // Only the empty string fails. Its message has the form "Code mag niet leeg zijn", unlike the
  // quoted length message.
  EXPECT_TRUE(CheckNotEmpty("   ", "Code", errors)) << "blanks pass";
  EXPECT_FALSE(CheckNotEmpty("", "Code", errors));
  TLeerlingB someone(1, "a");
  EXPECT_TRUE(CheckAssigned(&someone, "Leerling", errors));
  EXPECT_FALSE(CheckAssigned(nullptr, "Leerling", errors));
  ASSERT_EQ(errors.Count(), 2);
  EXPECT_EQ(errors[0].ErrorMessage, "Code mag niet leeg zijn");
  EXPECT_EQ(errors[1].PropName, "Leerling");
  EXPECT_EQ(errors[1].ErrorMessage, "Leerling mag niet leeg zijn");
}

// LL_ID 20 appears twice, and the test checks only that an item with 20 comes back, not which one.
TEST(TIDSearch, FindsByIntegerPropertyAndIgnoresLaterAdditions) {
  TLeerlingBList list;
  list.AddLeerling(30, "c");
  TLeerlingB* a = list.AddLeerling(10, "a");
  list.AddLeerling(20, "b1");
  list.AddLeerling(20, "b2");
  TIDSearch search(&list, "ll_id");
  EXPECT_EQ(search.Find(10), a);
  TtiObject* b = search.Find(20);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<TLeerlingB*>(b)->LL_ID, 20);
  EXPECT_EQ(search.Find(15), nullptr);
  list.AddLeerling(40, "d");
  EXPECT_EQ(search.Find(40), nullptr) << "the index is built on the first Find only";
}

TEST(TIDSearch, WithoutListOrWithUnknownProperty) {
  // A null list throws EBaseObject only when Find is called. An unknown property throws
  // EtiOPFException, and an empty list returns nullptr.
  TIDSearch noList(nullptr, "LL_ID");
  try {
    noList.Find(1);
    FAIL();
  } catch (const EBaseObject& e) {
    EXPECT_STREQ(e.what(), "No list to search in");
  }
  TLeerlingBList list;
  list.AddLeerling(1, "a");
  TIDSearch wrong(&list, "Onbekend");
  EXPECT_THROW(wrong.Find(1), EtiOPFException);
  TLeerlingBList none;
  TIDSearch onEmpty(&none, "LL_ID");
  EXPECT_EQ(onEmpty.Find(1), nullptr);
}

}  // namespace
}  // namespace notilo
