/*
 * Checks tiWalkObjectTree and TtiVisitorManager over a small tree of a book, its settings, its
 * groups and their pupils. The walk tests fix the visiting order and make sure each object is
 * visited once: when an object can be reached twice, when items are added during the walk, and
 * when another walk runs inside it. The manager tests register recording visitors under group
 * names and run them. Each run writes into the journal that gJournal points at: executed pairs,
 * after-group hook pairs and the objects AcceptVisitor was asked about. Later tests check that
 * visitors see changes made by earlier visitors, by their own Execute, or between runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/format.h"
#include "opf/tivisitor.h"

namespace notilo {
namespace {

// A small gradebook-like tree: a book owns a settings object and a list of
// groups; each group owns a list of pupils and refers to a "mentor" it does not own.
class TNode : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TNode, TtiObject)
public:
  explicit TNode(std::string naam, TtiObject* owner = nullptr) : TtiObject(owner), Naam(std::move(naam)) {}
  std::string Caption() const override { return Naam; }
  std::string Naam;
};
// Built once as a function-local static and then shared; it exposes Naam as a text property of
// every TNode.
const TtiPropertyTable& TNode::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TNode>().Text("Naam", &TNode::Naam);
  return table;
}

class TNodeList : public TtiObjectList {
  NOTILO_TI_CLASS(TNodeList, TtiObjectList)
public:
  explicit TNodeList(std::string naam, TtiObject* owner = nullptr) : TtiObjectList(owner), Naam(std::move(naam)) {}
  std::string Caption() const override { return Naam; }
  std::string Naam;
};

class TGroup : public TNode {
  NOTILO_TI_CLASS_PROPS(TGroup, TNode)
public:
  // The pupil list is owned by this group and takes its caption from the group name, so group "A"
  // gets "A.pupils". The group itself is made without an owner.
  explicit TGroup(std::string naam) : TNode(naam), Pupils(std::make_unique<TNodeList>(naam + ".pupils", this)) {}
  std::unique_ptr<TNodeList> Pupils;
  // Not owned. In the expected orders below, the walk follows Mentor only when the mentor's owner
  // is this group (test at 102), not when it is the book's Settings (sampleBook).
  TNode* Mentor = nullptr;
};
const TtiPropertyTable& TGroup::ClassProperties() {
  // Mentor comes before Pupils, so an owned mentor is visited right after its group and before the
  // group's list: "C", "c499", "C.pupils" in the test at 102.
  static const TtiPropertyTable table =
      tiProperties<TGroup>().Object("Mentor", &TGroup::Mentor).ObjectList("Pupils", &TGroup::Pupils);
  return table;
}

class TBook : public TNode {
  NOTILO_TI_CLASS_PROPS(TBook, TNode)
public:
  // Settings and Groups are both owned by the book, and the table lists them in that order, so
  // every walk gives "settings" before "groups".
  TBook()
      : TNode("book"),
        Settings(std::make_unique<TNode>("settings", this)),
        Groups(std::make_unique<TNodeList>("groups", this)) {}
  TGroup* AddGroup(const std::string& naam) {
    // Add returns the new item's index. ItemAs turns that index back into a typed pointer, while
    // the list keeps ownership.
    return Groups->ItemAs<TGroup>(Groups->Add(std::make_unique<TGroup>(naam)));
  }
  std::unique_ptr<TNode> Settings;
  std::unique_ptr<TNodeList> Groups;
};
const TtiPropertyTable& TBook::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TBook>().Object("Settings", &TBook::Settings).ObjectList("Groups", &TBook::Groups);
  return table;
}

// Ten objects in all: book, settings, groups, A, A.pupils, a1, a2, B, B.pupils, b1. Pupils get no
// owner at construction; TVisPupils relies on Add making the list their owner.
std::unique_ptr<TBook> sampleBook() {
  auto book = std::make_unique<TBook>();
  TGroup* a = book->AddGroup("A");
  a->Pupils->Add(std::make_unique<TNode>("a1"));
  a->Pupils->Add(std::make_unique<TNode>("a2"));
  TGroup* b = book->AddGroup("B");
  b->Pupils->Add(std::make_unique<TNode>("b1"));
  b->Mentor = book->Settings.get();  // a reference: never walked from here
  return book;
}

// Captions in the order the walk visits them.
std::vector<std::string> walkCaptions(TtiObject* root) {
  std::vector<std::string> seen;
  tiWalkObjectTree(root, [&](TtiObject* o) { seen.push_back(o->Caption()); });
  return seen;
}

// Book first; then its properties in table order (settings, then the groups list); then each group
// with its pupil list and that list's items. Settings appears once even though B's mentor also
// points at it.
TEST(tiWalkObjectTree, OwnerBeforeOwnedPropertiesBeforeItemsEachOnce) {
  auto book = sampleBook();
  EXPECT_EQ(walkCaptions(book.get()), (std::vector<std::string>{"book", "settings", "groups", "A", "A.pupils", "a1",
                                                                 "a2", "B", "B.pupils", "b1"}));
}

// a3 is added while the walk stands on A.pupils, before any of its items, so it follows a2 in the
// expected order.
TEST(tiWalkObjectTree, ItemsAddedDuringTheWalkAreVisitedOnce) {
  auto book = sampleBook();
  std::vector<std::string> seen;
  tiWalkObjectTree(book.get(), [&](TtiObject* o) {
    seen.push_back(o->Caption());
    // A reader fills the list it was given while the walk is inside it.
    if (o->Caption() == "A.pupils") static_cast<TNodeList*>(o)->Add(std::make_unique<TNode>("a3"));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"book", "settings", "groups", "A", "A.pupils", "a1", "a2", "a3", "B",
                                            "B.pupils", "b1"}));
}

// 500 pupils, with c499 re-owned by its group and made the mentor. It is then reachable through
// the Mentor property and as list item 499.
TEST(tiWalkObjectTree, AnObjectReachedTwiceInALargeTreeIsVisitedOnce) {
  // Hundreds of objects make the walk's set of reached objects grow while it runs.
  auto book = sampleBook();
  TGroup* group = book->AddGroup("C");
  for (int i = 0; i < 500; ++i) group->Pupils->Add(std::make_unique<TNode>(Format("c%d", i)));
  TtiObject* last = group->Pupils->Items(499);
  // c499 now has the group as owner but still sits in the list, which is why the walk can reach it
  // twice.
  last->SetOwner(group);
  group->Mentor = static_cast<TNode*>(last);  // owned by the group as well: reached from both
  const std::vector<std::string> seen = walkCaptions(book.get());
  // 10 sample objects, plus group C and C.pupils, plus 500 pupils gives 512. c499 must not be
  // counted twice.
  ASSERT_EQ(seen.size(), 10u + 2 + 500);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "c499"), 1);
  // Indices 10..13 come right after the ten sample objects: the group, its owned mentor, then its
  // list and the list's first item.
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 10, seen.begin() + 14),
            (std::vector<std::string>{"C", "c499", "C.pupils", "c0"}));
}

// The inner walks start at "A" and at "c0", each visited once by the outer walk, so there are
// exactly two inner results. Both must match a walk done alone, and the outer walk must still give
// every object once. Each walk therefore keeps its own record of reached objects.
TEST(tiWalkObjectTree, AWalkStartedInsideAnotherLeavesTheOuterOneEachObjectOnce) {
  // A visitor's Execute may walk the tree itself while the manager's walk runs.
  auto book = sampleBook();
  TGroup* group = book->AddGroup("C");
  TtiObject* twice = group->Pupils->Items(group->Pupils->Add(std::make_unique<TNode>("c0")));
  twice->SetOwner(group);
  group->Mentor = static_cast<TNode*>(twice);  // reached from the group and from its list
  const std::vector<std::string> alone = walkCaptions(book.get());
  std::vector<std::string> outer;
  std::vector<std::vector<std::string>> inner;
  tiWalkObjectTree(book.get(), [&](TtiObject* o) {
    outer.push_back(o->Caption());
    if (o->Caption() == "A" || o->Caption() == "c0") inner.push_back(walkCaptions(book.get()));
  });
  EXPECT_EQ(outer, alone);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0], alone);
  EXPECT_EQ(inner[1], alone);
  EXPECT_EQ(walkCaptions(book.get()), alone) << "a later walk reaches every object again";
}

// Visitors record into one shared journal.
struct TJournal {
  // One "ClassName:Caption" entry for each Execute, written by TVisRecord.
  std::vector<std::string> lines;
  // Pairs handed to the after-group hook, in the same format as lines so the two can be compared.
  std::vector<std::string> finals;
  // Captions passed to AcceptVisitor by the visitors that record their questions.
  std::vector<std::string> asked;
  bool errorHook = false;
};
// RegisterVisitor takes only a class, so the visitors the manager creates cannot be handed a
// journal. The fixture points this at its own journal in SetUp and clears it in TearDown.
TJournal* gJournal = nullptr;

class TRecordingController : public TtiVisitorController {
public:
  void AfterExecuteVisitorGroup(const TtiTouchedByVisitorList& touched) override {
    // touched holds each (Visitor, Visited) pair that was executed in this group run, in execution
    // order.
    for (const auto& t : touched) gJournal->finals.push_back(std::string(t.Visitor->ClassName()) + ":" + t.Visited->Caption());
  }
  void AfterExecuteVisitorGroupError() override { gJournal->errorHook = true; }
};

class TVisRecord : public TtiVisitor {
public:
  // Every TVisRecord subclass gets this controller, so its hooks write to the journal.
  std::unique_ptr<TtiVisitorController> CreateVisitorController() const override {
    return std::make_unique<TRecordingController>();
  }
  void Execute(TtiObject* visited) override {
    // ClassName gives the concrete subclass name, e.g. "TVisPupils", even though this method is
    // declared here.
    gJournal->lines.push_back(std::string(ClassName()) + ":" + visited->Caption());
  }
};

// Accepts groups only.
class TVisGroups : public TVisRecord {
  NOTILO_TI_CLASS(TVisGroups, TVisRecord)
public:
  // Visited() is the object the manager is currently asking about.
  bool AcceptVisitor() override { return Visited()->Is<TGroup>(); }
};

// Accepts pupils (plain nodes whose owner is a list) only.
class TVisPupils : public TVisRecord {
  NOTILO_TI_CLASS(TVisPupils, TVisRecord)
public:
  bool AcceptVisitor() override {
    // Groups are excluded because they too are owned by a list (the groups list). Lists, settings
    // and the book fail the owner test, so only a1, a2 and b1 pass in the sample.
    return !Visited()->Is<TGroup>() && Visited()->Owner() != nullptr && Visited()->Owner()->Is<TNodeList>();
  }
};

class TVisFailOnB1 : public TVisRecord {
  NOTILO_TI_CLASS(TVisFailOnB1, TVisRecord)
public:
  bool AcceptVisitor() override { return Visited()->Caption() == "b1"; }
  // Throws instead of recording, so nothing is written for b1.
  void Execute(TtiObject*) override { throw EtiOPFException("b1 refused"); }
};

class VisitorManagerTest : public ::testing::Test {
protected:
  void SetUp() override { gJournal = &journal; }
  void TearDown() override { gJournal = nullptr; }
  TJournal journal;
  // A fresh manager for each test, so registrations do not carry over.
  TtiVisitorManager manager;
};

// TVisPupils, registered first, finishes the whole tree (a1, a2, b1) before TVisGroups starts (A,
// B).
TEST_F(VisitorManagerTest, OneVisitorClassOverTheWholeTreeBeforeTheNext) {
  manager.RegisterVisitor<TVisPupils>("SaveAll");
  manager.RegisterVisitor<TVisGroups>("SaveAll");
  auto book = sampleBook();
  manager.Execute("SaveAll", book.get());
  const std::vector<std::string> expected{"TVisPupils:a1", "TVisPupils:a2", "TVisPupils:b1", "TVisGroups:A",
                                          "TVisGroups:B"};
  EXPECT_EQ(journal.lines, expected);
  EXPECT_EQ(journal.finals, expected) << "after-group hook gets every touched pair in order";
  EXPECT_FALSE(journal.errorHook);
}

TEST_F(VisitorManagerTest, GroupNamesIgnoreCaseAndRegistrationAppends) {
  manager.RegisterVisitor<TVisGroups>("ReadGroepList");
  manager.RegisterVisitor<TVisGroups>("readgroeplist");
  // Both registrations land in one group whatever the case, so the count is 2. Running it gives
  // two visitors times two groups, which is 4 lines.
  EXPECT_EQ(manager.VisitorCount("READGROEPLIST"), 2);
  auto book = sampleBook();
  manager.Execute("ReadGroepList", book.get());
  EXPECT_EQ(journal.lines.size(), 4u);
}

TEST_F(VisitorManagerTest, UnknownGroupNamesTheGroup) {
  manager.RegisterVisitor<TVisGroups>("SaveGroep");
  auto book = sampleBook();
  try {
    // Only "SaveGroep" is registered, so this name matches no group.
    manager.Execute("TGroepSave", book.get());
    FAIL() << "expected an exception";
  } catch (const EtiOPFException& e) {
    EXPECT_STREQ(e.what(), "Attempt to execute visitors for an unknown visitor group \"TGroepSave\"");
  }
  EXPECT_FALSE(journal.errorHook);
}

// TVisGroups completes A and B. TVisFailOnB1 then throws at b1, so TVisPupils never runs. The
// error hook fires, the after-group hook does not (finals stays empty), and the same exception
// reaches the caller.
TEST_F(VisitorManagerTest, FailureRunsTheErrorHookSkipsTheGroupHookAndPassesOn) {
  manager.RegisterVisitor<TVisGroups>("Save");
  manager.RegisterVisitor<TVisFailOnB1>("Save");
  manager.RegisterVisitor<TVisPupils>("Save");
  auto book = sampleBook();
  try {
    manager.Execute("Save", book.get());
    FAIL() << "expected an exception";
  } catch (const EtiOPFException& e) {
    EXPECT_STREQ(e.what(), "b1 refused");
  }
  EXPECT_TRUE(journal.errorHook);
  EXPECT_TRUE(journal.finals.empty());
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"TVisGroups:A", "TVisGroups:B"}));
}

TEST_F(VisitorManagerTest, NothingAcceptedTouchesNothing) {
  manager.RegisterVisitor<TVisGroups>("Groups");
  // A lone node is not a TGroup, so TVisGroups accepts nothing and neither journal list gets an
  // entry.
  TNode lone("lone");
  manager.Execute("Groups", &lone);
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_TRUE(journal.finals.empty());
}

// Marks every pupil for an update and gives group A a new pupil.
class TVisChangeTree : public TVisRecord {
  NOTILO_TI_CLASS(TVisChangeTree, TVisRecord)
public:
  bool AcceptVisitor() override { return Visited()->Caption() == "A"; }
  void Execute(TtiObject* visited) override {
    TVisRecord::Execute(visited);
    auto& group = static_cast<TGroup&>(*visited);
    group.Pupils->Add(std::make_unique<TNode>("a3"));
    tiWalkObjectTree(group.Pupils.get(), [](TtiObject* o) {
      if (!o->IsList()) o->SetObjectState(posUpdate);
    });
  }
};

// Pupils awaiting their update; only such objects are asked about.
class TVisUpdatedPupils : public TVisPupils {
  NOTILO_TI_CLASS(TVisUpdatedPupils, TVisPupils)
public:
  bool AcceptVisitor() override {
    gJournal->asked.push_back(Visited()->Caption());
    // Both conditions are needed: the state test limits execution to updated objects, and
    // TVisPupils keeps it to pupils.
    return Visited()->ObjectState() == posUpdate && TVisPupils::AcceptVisitor();
  }
  // A bit mask of states. The test at 281 expects the manager to ask only objects in these states,
  // which is why b1 is never asked.
  uint32_t AcceptedStates() const override { return 1u << posUpdate; }
};

// Later visitors of a group see what the earlier ones changed: objects they
// added and the states they set; a visitor asks only about the states it names.
TEST_F(VisitorManagerTest, LaterVisitorsSeeTheTreeAsEarlierOnesLeftIt) {
  struct TCase {
    std::vector<std::function<void(TtiVisitorManager&)>> visitors;
    std::vector<std::string> lines;
  };
  const auto groups = [](TtiVisitorManager& m) { m.RegisterVisitor<TVisGroups>("Save"); };
  const auto change = [](TtiVisitorManager& m) { m.RegisterVisitor<TVisChangeTree>("Save"); };
  const auto updated = [](TtiVisitorManager& m) { m.RegisterVisitor<TVisUpdatedPupils>("Save"); };
  const auto pupils = [](TtiVisitorManager& m) { m.RegisterVisitor<TVisPupils>("Save"); };
  const TCase cases[] = {
      {{groups, change, updated, pupils},
       {"TVisGroups:A", "TVisGroups:B", "TVisChangeTree:A", "TVisUpdatedPupils:a1", "TVisUpdatedPupils:a2",
        "TVisUpdatedPupils:a3", "TVisPupils:a1", "TVisPupils:a2", "TVisPupils:a3", "TVisPupils:b1"}},
      {{updated, pupils, change, updated},
       {"TVisPupils:a1", "TVisPupils:a2", "TVisPupils:b1", "TVisChangeTree:A", "TVisUpdatedPupils:a1",
        "TVisUpdatedPupils:a2", "TVisUpdatedPupils:a3"}},
  };
  for (const TCase& c : cases) {
    // A new manager per case, so the two registration lists stay apart.
    TtiVisitorManager m;
    for (const auto& add : c.visitors) add(m);
    auto book = sampleBook();
    // Assigning keeps the fixture journal at the same address, so gJournal stays valid between
    // cases.
    journal = TJournal();
    m.Execute("Save", book.get());
    EXPECT_EQ(journal.lines, c.lines);
    EXPECT_EQ(journal.asked, (std::vector<std::string>{"a1", "a2", "a3"}));
  }
}

// Takes the objects awaiting their creation, and asks about no other; executed,
// an object settles as a writer's does. gOnCreate, when set, runs in each Execute.
std::function<void(TtiObject*)> gOnCreate;
class TVisCreated : public TVisRecord {
  NOTILO_TI_CLASS(TVisCreated, TVisRecord)
public:
  bool AcceptVisitor() override {
    gJournal->asked.push_back(Visited()->Caption());
    // The state check matters because AcceptedStates alone is not the filter the test at 354
    // relies on. Both together mean only posCreate objects are asked and accepted.
    return Visited()->ObjectState() == posCreate;
  }
  uint32_t AcceptedStates() const override { return 1u << posCreate; }
  void Execute(TtiObject* visited) override {
    TVisRecord::Execute(visited);
    // After executing, the object is set to posClean, so a later run does not take it again unless
    // it is marked anew.
    visited->SetObjectState(posClean);
    if (gOnCreate) gOnCreate(visited);
  }
};

// Executing group A, gives it a new pupil awaiting its creation.
class TVisAddPupil : public TVisRecord {
  NOTILO_TI_CLASS(TVisAddPupil, TVisRecord)
public:
  bool AcceptVisitor() override { return Visited()->Caption() == "A"; }
  void Execute(TtiObject* visited) override {
    TVisRecord::Execute(visited);
    static_cast<TGroup*>(visited)->Pupils->Add(newPupil("a3"));
  }
  // Made in state posCreate, so TVisCreated takes it on its next pass.
  static std::unique_ptr<TNode> newPupil(const std::string& naam) {
    auto pupil = std::make_unique<TNode>(naam);
    pupil->SetObjectState(posCreate);
    return pupil;
  }
};

// Walks the whole tree and keeps the last object whose caption matches. It returns nullptr when
// nothing matches.
TtiObject* find(TBook& book, const std::string& caption) {
  TtiObject* found = nullptr;
  tiWalkObjectTree(&book, [&](TtiObject* o) {
    if (o->Caption() == caption) found = o;
  });
  return found;
}

// A save runs its groups one after another over one tree, and the groups after
// the first go by what the first one's walk found while the tree keeps its
// shape: each group still sees the tree as it is when it runs.
TEST_F(VisitorManagerTest, EachGroupSeesTheTreeAsItIsWhenItRuns) {
  struct TCase {
    const char* what;
    bool firstAddsPupil;                 // group "First" ends with TVisAddPupil
    std::function<void(TBook&)> between;  // a change between the two groups
    std::vector<std::string> second;      // what group "Second" executes
  };
  const auto mark = [](const char* caption) {
    return [caption](TBook& book) { find(book, caption)->SetObjectState(posCreate); };
  };
  const TCase cases[] = {
      {"nothing changed", false, [](TBook&) {}, {}},
      {"an object made by the first group", true, [](TBook&) {}, {"TVisCreated:a3"}},
      {"a pupil added", false,
       [](TBook& book) { static_cast<TGroup*>(find(book, "B"))->Pupils->Add(TVisAddPupil::newPupil("b2")); },
       {"TVisCreated:b2"}},
      {"a pupil marked", false, mark("b1"), {"TVisCreated:b1"}},
      {"the settled one marked again", false, mark("a2"), {"TVisCreated:a2"}},
      {"a pupil removed and another added", false,
       [](TBook& book) {
         // Removes a1 and adds a4 to A's list, so the list changes between the two runs.
         auto& pupils = *static_cast<TGroup*>(find(book, "A"))->Pupils;
         pupils.Remove(find(book, "a1"));
         pupils.Add(TVisAddPupil::newPupil("a4"));
       },
       {"TVisCreated:a4"}},
      {"a group added", false,
       [](TBook& book) { book.AddGroup("C")->Pupils->Add(TVisAddPupil::newPupil("c1")); }, {"TVisCreated:c1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TtiVisitorManager m;
    // TVisGroups asks about every object: the first group walks the whole tree.
    m.RegisterVisitor<TVisGroups>("First");
    m.RegisterVisitor<TVisCreated>("First");
    // a3 is added after TVisCreated has passed in "First", so a3 is still posCreate when "Second"
    // runs.
    if (c.firstAddsPupil) m.RegisterVisitor<TVisAddPupil>("First");
    m.RegisterVisitor<TVisCreated>("Second");
    auto book = sampleBook();
    find(*book, "a2")->SetObjectState(posCreate);
    journal = TJournal();
    m.Execute("First", book.get());
    EXPECT_EQ(journal.lines[2], "TVisCreated:a2");
    c.between(*book);
    journal = TJournal();
    m.Execute("Second", book.get());
    EXPECT_EQ(journal.lines, c.second);
    std::vector<std::string> awaiting;
    // Strips the "ClassName:" prefix, e.g. "TVisCreated:a3" gives "a3", to get the captions that
    // should have been asked.
    for (const std::string& line : c.second) awaiting.push_back(line.substr(line.find(':') + 1));
    EXPECT_EQ(journal.asked, awaiting) << "asks only objects awaiting creation";
  }
}

// Within one visitor's pass, what its own Execute changes is seen as a walk
// would see it: objects added or marked further on are visited, none twice.
TEST_F(VisitorManagerTest, AVisitorSeesWhatItsExecuteChangesFurtherOn) {
  struct TCase {
    const char* what;
    std::function<void(TBook&, TtiObject*)> onCreate;
    std::vector<std::string> lines;
  };
  const TCase cases[] = {
      {"nothing", [](TBook&, TtiObject*) {}, {"TVisCreated:a1", "TVisCreated:b1"}},
      {"a later pupil marked",
       [](TBook& book, TtiObject* done) {
         if (done->Caption() == "a1") find(book, "a2")->SetObjectState(posCreate);
       },
       {"TVisCreated:a1", "TVisCreated:a2", "TVisCreated:b1"}},
      {"an earlier pupil marked: the walk has passed it",
       [](TBook& book, TtiObject* done) {
         if (done->Caption() == "b1") find(book, "a2")->SetObjectState(posCreate);
       },
       {"TVisCreated:a1", "TVisCreated:b1"}},
      {"a pupil added further on",
       [](TBook& book, TtiObject* done) {
         if (done->Caption() == "a1")
           static_cast<TGroup*>(find(book, "B"))->Pupils->Add(TVisAddPupil::newPupil("b2"));
       },
       {"TVisCreated:a1", "TVisCreated:b1", "TVisCreated:b2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TtiVisitorManager m;
    m.RegisterVisitor<TVisGroups>("Save");
    m.RegisterVisitor<TVisCreated>("Save");
    auto book = sampleBook();
    // A plain pointer the hook lambdas can capture. book keeps ownership.
    TBook* raw = book.get();
    // The first run walks the tree; the second goes by that walk.
    m.Execute("Save", raw);
    find(*book, "a1")->SetObjectState(posCreate);
    find(*book, "b1")->SetObjectState(posCreate);
    // Captures c and raw by reference. Cleared at 446 so later cases and tests run without a hook.
    gOnCreate = [&](TtiObject* done) { c.onCreate(*raw, done); };
    journal = TJournal();
    m.Execute("Save", raw);
    gOnCreate = nullptr;
    // Skips the two TVisGroups lines, which are the same in every case.
    EXPECT_EQ(std::vector<std::string>(journal.lines.begin() + 2, journal.lines.end()), c.lines);
  }
}

TEST_F(VisitorManagerTest, VisitorsSeeConnectionAndLayerAndTerminateStops) {
  struct TVisCheck : TtiVisitor {
    void Execute(TtiObject*) override {
      // Writes "/T" or "/-" for Terminated(), so the expected single line also shows the run was
      // not terminated.
      gJournal->lines.push_back(ConnectionName() + "/" + LayerName() + (Terminated() ? "/T" : "/-"));
    }
  };
  manager.RegisterVisitor<TVisCheck>("Check");
  TNode lone("lone");
  // Passes a connection and layer name, which the visitor reads back.
  manager.Execute("Check", &lone, "notilo", "NullObject");
  manager.Terminate();
  // After Terminate this run records nothing, so the journal keeps only the first line.
  manager.Execute("Check", &lone);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"notilo/NullObject/-"}));
}

}  // namespace
}  // namespace notilo
