// The item models over object lists, the list, tree and tab mediators: each
// follows adds, deletes, changes, bracketed bulk changes and freed objects,
// and passes QAbstractItemModelTester throughout.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QListView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>

#include <memory>

#include "tests/ui/binding_fixture.h"
#include "ui/binding/listmediators.h"
#include "ui/binding/tabcontrolmediator.h"
#include "ui/binding/treemediator.h"

namespace notilo::testing {
namespace {

using Tester = QAbstractItemModelTester;
// Fatal makes each tester stop the run at the first broken model rule instead of only logging it.
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// The list takes the item; the returned pointer stays valid only while the item stays in the list.
TBindingItem* AddItem(TtiObjectList& list, const std::string& naam) {
  auto item = std::make_unique<TBindingItem>(naam);
  TBindingItem* raw = item.get();
  list.Add(std::move(item));
  return raw;
}

// Reads the display role; parent selects the tree level for tree models.
QString Text(const QAbstractItemModel& model, int row, int column = 0, const QModelIndex& parent = {}) {
  return model.data(model.index(row, column, parent)).toString();
}

// ---------------------------------------------------------------- list model

class ListModelTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    // Constructed with true, this list frees its items when it deletes them; the referencing list
    // at 660 is built with false and holds the same items.
    list = std::make_unique<TBaseObjectList>(nullptr, true);
    AddItem(*list, "Anna");
    AddItem(*list, "Bert");
    // Each column names a property, a header title, a width and an alignment. The second column's
    // title is empty, so its header shows the property name "Selected".
    model.SetColumns({{"Naam", "Leerling", 100, Qt::AlignLeft | Qt::AlignVCenter},
                      {"Selected", "", 30, Qt::AlignRight | Qt::AlignVCenter}});
    model.SetSubject(list.get());
  }
  std::unique_ptr<TBaseObjectList> list;
  TObjectListModel model;
  // Declared after model, the tester is built after it and destroyed before it, so it checks every
  // signal the model sends during the test.
  Tester tester{&model, Fatal};
};

TEST_F(ListModelTest, ShowsPropertiesByNameWithTitlesAndAlignment) {
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(Text(model, 1), "Bert");
  // A boolean property is shown as the text "False".
  EXPECT_EQ(Text(model, 0, 1), "False");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Leerling");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Selected");
  EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(model.ObjectAt(1), list->Items(1));
  EXPECT_EQ(model.RowOf(list->Items(1)), 1);
}

TEST_F(ListModelTest, FollowsAddDeleteAndAChangeOfOneItem) {
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  AddItem(*list, "Chris");
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(Text(model, 2), "Chris");

  // A change to one item must emit dataChanged for its row only, from column 0 up to the last
  // column, 1.
  static_cast<TBindingItem*>(list->Items(1))->SetNaam("Bart");
  ASSERT_GE(changes.count(), 1);
  for (const QList<QVariant>& change : changes) {
    EXPECT_EQ(change[0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(change[1].value<QModelIndex>(), model.index(1, 1));
  }
  EXPECT_EQ(Text(model, 1), "Bart");

  list->Delete(0);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(Text(model, 0), "Bart");
  // The add and the delete are each expected to reset the model, so there are at least two resets.
  EXPECT_GE(resets.count(), 2);
}

TEST_F(ListModelTest, ABracketedBulkChangeResetsOnce) {
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  {
    // Inside the bracket, five adds and a delete: the delete of Anna shows at once (one row,
    // Bert), the adds wait. On leaving the bracket one reset shows 1 + 5 = 6 rows.
    TtiUpdateScope scope(*list);
    for (int i = 0; i < 5; ++i) AddItem(*list, "Nieuw " + std::to_string(i));
    list->Delete(0);
    // The freed item left its row at once; the additions wait for the bracket.
    EXPECT_EQ(model.rowCount(), 1);
  }
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 6);
}

TEST_F(ListModelTest, HidesItemsMarkedForDeletionWhenAsked) {
  // Both posDelete and posDeleted are hidden while posClean is shown; switching hiding off brings
  // every row back.
  model.SetHideDeleted(true);
  list->Items(0)->SetObjectState(posDelete);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(Text(model, 0), "Bert");
  list->Items(0)->SetObjectState(posClean);
  EXPECT_EQ(model.rowCount(), 2);
  list->Items(1)->SetObjectState(posDeleted);
  EXPECT_EQ(model.rowCount(), 1);
  model.SetHideDeleted(false);
  EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(ListModelTest, AnItemFreedByItsOwnerLeavesAReferencingListsModel) {
  // refs holds the fixture's items without owning them, so freeing happens only through list.
  TBaseObjectList refs(nullptr, false);
  for (TtiObject* item : *list) refs.Add(item);
  TObjectListModel refModel;
  Tester refTester(&refModel, Fatal);
  refModel.SetColumns({{"Naam"}});
  refModel.SetSubject(&refs);
  TtiObject* anna = list->Items(0);
  list->Delete(0);
  // The freed item is gone from the rows before its list forgets it.
  EXPECT_EQ(refModel.rowCount(), 1);
  EXPECT_EQ(Text(refModel, 0), "Bert");
  // Removing the already freed item from refs leaves the row count at 1.
  refs.Remove(anna);
  EXPECT_EQ(refModel.rowCount(), 1);
}

TEST_F(ListModelTest, AFreedListEmptiesTheModel) {
  // Freeing the subject list clears the model's subject rather than leaving it pointing at the
  // freed list.
  list.reset();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.Subject(), nullptr);
}

// ---------------------------------------------------------------- list views

TEST_F(ListModelTest, ListViewMediatorShowsColumnsAndTheSelection) {
  QTreeView tree;
  TtiListViewMediatorView view;
  view.SetView(&tree);
  view.AddColumn("Naam", "Leerling", 120);
  view.SetSubject(list.get());
  // SetActive(true) hands the model to the view; SetActive(false) later empties it to zero rows.
  view.SetActive(true);
  Tester viewTester(view.Model(), Fatal);
  ASSERT_EQ(tree.model(), view.Model());
  EXPECT_EQ(tree.model()->rowCount(), 2);
  EXPECT_EQ(tree.header()->sectionSize(0), 120);
  EXPECT_EQ(tree.model()->headerData(0, Qt::Horizontal).toString(), "Leerling");

  QSignalSpy selected(&view, &TtiListViewMediatorView::selectedObjectChanged);
  // Setting the selection from code still emits selectedObjectChanged, exactly once.
  view.SetSelectedObject(list->Items(1));
  EXPECT_EQ(view.SelectedObject(), list->Items(1));
  ASSERT_EQ(selected.count(), 1);

  view.SetActive(false);
  EXPECT_EQ(view.Model()->rowCount(), 0);
}

TEST_F(ListModelTest, StringGridLeavesOutDeletedRowsAndSelectsWholeRows) {
  QTableView grid;
  TtiStringGridMediatorView view;
  view.SetView(&grid);
  view.SetColumns({{"Naam", "Code", 80}, {"Selected", "Aan", 40}});
  view.SetSubject(list.get());
  view.SetActive(true);
  Tester viewTester(view.Model(), Fatal);
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(grid.columnWidth(0), 80);
  // Unlike the plain model, where hiding must be switched on, the string grid leaves out a row
  // marked posDelete without being asked.
  list->Items(0)->SetObjectState(posDelete);
  ASSERT_EQ(grid.model()->rowCount(), 1);
  EXPECT_EQ(Text(*grid.model(), 0), "Bert");
}

TEST_F(ListModelTest, ListBoxShowsOneProperty) {
  QListView box;
  TtiListBoxMediatorView view;
  // The display property defaults to "Caption" and is replaced before the view is attached.
  EXPECT_EQ(view.DisplayFieldName(), "Caption");
  view.SetDisplayFieldName("Naam");
  view.SetView(&box);
  view.SetSubject(list.get());
  view.SetActive(true);
  Tester viewTester(view.Model(), Fatal);
  EXPECT_EQ(Text(*box.model(), 0), "Anna");
  EXPECT_EQ(box.model()->columnCount(), 1);
}

// ---------------------------------------------------------------- tree

class TreeModelTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    roots = std::make_unique<TBaseObjectList>(nullptr, true);
    groep1 = AddItem(*roots, "Groep 1");
    groep2 = AddItem(*roots, "Groep 2");
    // EnsureChildren creates a child list on first use; groep2 gets none here, so its node has no
    // rows.
    AddItem(*groep1->EnsureChildren(), "Bron a");
    AddItem(*groep1->EnsureChildren(), "Bron b");
    model.SetDisplayFieldName("Naam");
    // The check field makes every node user checkable and reads its check state from that boolean.
    model.SetCheckFieldName("Selected");
    model.SetSubject(roots.get());
  }
  std::unique_ptr<TBaseObjectList> roots;
  TBindingItem* groep1 = nullptr;
  TBindingItem* groep2 = nullptr;
  TObjectTreeModel model;
  Tester tester{&model, Fatal};
};

TEST_F(TreeModelTest, ShowsRootsWithTheirChildListsAndCheckMarks) {
  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex g1 = model.index(0, 0);
  ASSERT_EQ(model.rowCount(g1), 2);
  EXPECT_EQ(Text(model, 1, 0, g1), "Bron b");
  EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
  EXPECT_EQ(model.ObjectOf(model.index(1, 0, g1)), groep1->Children()->Items(1));
  EXPECT_EQ(model.IndexOf(groep1->Children()->Items(1)), model.index(1, 0, g1));
  EXPECT_EQ(model.data(g1, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(model.flags(g1) & Qt::ItemIsUserCheckable);
}

TEST_F(TreeModelTest, TickingWritesTheBooleanAndAChangeRepaintsItsNode) {
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  const QModelIndex b = model.index(1, 0, model.index(0, 0));
  // setData with the check role writes true into Selected and emits dataChanged for that node
  // alone.
  EXPECT_TRUE(model.setData(b, Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(static_cast<TBindingItem*>(groep1->Children()->Items(1))->Selected());
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].value<QModelIndex>(), b);
  EXPECT_EQ(model.data(b, Qt::CheckStateRole).toInt(), Qt::Checked);

  groep2->SetNaam("Groep twee");
  EXPECT_EQ(Text(model, 1), "Groep twee");
}

TEST_F(TreeModelTest, ChildListsFollowAddsDeletesAndFrees) {
  AddItem(*groep2->EnsureChildren(), "Bron c");
  // groep2's child list is created after SetSubject, so Rebuild is needed for the model to see it;
  // the later add to that list is followed without a rebuild.
  model.Rebuild();
  EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
  AddItem(*groep2->Children(), "Bron d");
  EXPECT_EQ(model.rowCount(model.index(1, 0)), 2);
  {
    // Both deletes take index 0 because the first delete shifts Bron b to the front; Groep 1 ends
    // with no children.
    TtiUpdateScope scope(*groep1->Children());
    groep1->Children()->Delete(0);
    groep1->Children()->Delete(0);
  }
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  roots->Delete(1);
  EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(TreeModelTest, ChildrenThroughACallbackAndAFreedRootList) {
  TObjectTreeModel flat;
  Tester flatTester(&flat, Fatal);
  // A callback returning no lists makes every root a leaf, and the text callback prefixes each
  // name with "* ".
  flat.SetChildLists([](TtiObject&) { return std::vector<TtiObjectList*>(); });
  flat.SetTextFn([](const TtiObject& o) { return "* " + static_cast<const TBindingItem&>(o).Naam(); });
  flat.SetSubject(roots.get());
  EXPECT_EQ(flat.rowCount(flat.index(0, 0)), 0);
  EXPECT_EQ(Text(flat, 0), "* Groep 1");
  // Freeing roots empties both this model and the fixture's model, since both had it as subject.
  roots.reset();
  EXPECT_EQ(flat.rowCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(TreeModelTest, TreeViewMediatorExpandsAndReportsTheSelection) {
  QTreeView tree;
  TtiTreeViewMediatorView view;
  view.SetView(&tree);
  view.Model()->SetDisplayFieldName("Naam");
  view.SetSubject(roots.get());
  view.SetActive(true);
  Tester viewTester(view.Model(), Fatal);
  // Activating the mediator expands the roots, so Groep 1's sources are visible.
  EXPECT_TRUE(tree.isExpanded(view.Model()->index(0, 0)));
  view.SetSelectedObject(groep1->Children()->Items(0));
  EXPECT_EQ(view.SelectedObject(), groep1->Children()->Items(0));
  AddItem(*roots, "Groep 3");
  EXPECT_EQ(tree.model()->rowCount(), 3);
}

// ---------------------------------------------------------------- tabs

class TabMediatorTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    list = std::make_unique<TBaseObjectList>(nullptr, true);
    AddItem(*list, "Wiskunde");
    AddItem(*list, "Frans");
    // One tab per object, titled by its Naam property.
    tabs.SetView(&bar);
    tabs.SetDisplayFieldName("Naam");
    tabs.SetSubject(list.get());
    tabs.SetActive(true);
  }
  std::unique_ptr<TBaseObjectList> list;
  QTabBar bar;
  TTabControlMediator tabs;
};

TEST_F(TabMediatorTest, OneTabPerObjectFollowingTheList) {
  ASSERT_EQ(bar.count(), 2);
  EXPECT_EQ(bar.tabText(1), "Frans");
  // Activating selects the first object.
  EXPECT_EQ(tabs.SelectedObject(), list->Items(0));

  tabs.SetSelectedObject(list->Items(1));
  EXPECT_EQ(bar.currentIndex(), 1);
  static_cast<TBindingItem*>(list->Items(1))->SetNaam("Nederlands");
  EXPECT_EQ(bar.tabText(1), "Nederlands");

  AddItem(*list, "Engels");
  ASSERT_EQ(bar.count(), 3);
  // The chosen tab stays chosen across a rebuild.
  EXPECT_EQ(tabs.SelectedObject(), list->Items(1));
  // Deleting Wiskunde in front moves Nederlands to tab 0, and it remains the selected object.
  list->Delete(0);
  ASSERT_EQ(bar.count(), 2);
  EXPECT_EQ(bar.tabText(0), "Nederlands");
  EXPECT_EQ(tabs.SelectedObject(), list->Items(0));
}

TEST_F(TabMediatorTest, ReportsTheUsersChoiceAndEmptiesWhenTheListGoes) {
  QSignalSpy chosen(&tabs, &TTabControlMediator::selectedObjectChanged);
  // A change made on the tab bar itself emits selectedObjectChanged once, carrying the object of
  // the new tab.
  bar.setCurrentIndex(1);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].value<TtiObject*>(), list->Items(1));
  list.reset();
  EXPECT_EQ(bar.count(), 0);
  EXPECT_EQ(tabs.SelectedObject(), nullptr);
}

TEST_F(TabMediatorTest, DeactivatingRemovesTheTabs) {
  // Deactivating removes every tab; activating again rebuilds them from the list.
  tabs.SetActive(false);
  EXPECT_EQ(bar.count(), 0);
  tabs.SetActive(true);
  EXPECT_EQ(bar.count(), 2);
}

}  // namespace
}  // namespace notilo::testing
