// Copying entered test columns: the test selection, the group-and-subject
// tree with its images and double clicks, and the copies made in the ticked
// subjects, with the subjects that cannot take a copy named afterwards.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "base/datetime.h"
#include "core/mdldisplay.h"
#include "tests/ui/coldlg_fixture.h"
#include "ui/binding/checklistbox.h"
#include "ui/punten/dlgcopykolom.h"
#include "ui/punten/dlgselecttests.h"

namespace notilo {
namespace {

using testing::ColDlgTest;
using testing::OnModal;

// Reads the captions by index from 0 to Count()-1, so a test can compare both the texts and the
// order in which the selection form lists its tests.
std::vector<std::string> ItemTexts(const TCheckListBox& box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box.Count(); ++i) texts.push_back(box.ItemText(i));
  return texts;
}

// Gives the code of each test in index order, so a test can check both which tests a list holds
// and their order.
std::vector<std::string> Codes(const TBaseToetsList& list) {
  std::vector<std::string> codes;
  for (int i = 0; i < list.Count(); ++i) codes.push_back(list.GetItems(i)->Code());
  return codes;
}

// The tree's node with this text: a group, or a subject under the group.
QModelIndex Node(const QAbstractItemModel& model, const std::string& groep, const std::string& vak = "") {
  // Only top-level rows are compared with the group text. When a group's text matches but it has
  // no such subject, the loop goes on to any later group with the same text. With an empty
  // subject, the first matching group is returned.
  for (int g = 0; g < model.rowCount(); ++g) {
    const QModelIndex group = model.index(g, 0);
    if (group.data().toString().toStdString() != groep) continue;
    if (vak.empty()) return group;
    for (int v = 0; v < model.rowCount(group); ++v)
      if (model.index(v, 0, group).data().toString().toStdString() == vak) return model.index(v, 0, group);
  }
  // The test is marked failed but goes on with an invalid index. Its data reads as an empty
  // QVariant, so Image then gives 0.
  ADD_FAILURE() << "No node " << groep << " / " << vak;
  return {};
}

// The int read here is compared with the image constants siNietSelecteerbaar, siNietGeselecteerd,
// siGeselecteerd and siGedeeltelijk.
int Image(const QModelIndex& index) { return index.data(SelectionImageRole).toInt(); }

// The teacher's double click on a node of the shown tree.
void DoubleClick(QTreeView& tree, const QModelIndex& index) {
  // A single click comes first at the same point, as with a real mouse. The point comes from
  // visualRect, so the node must be one the view shows, for example in an expanded group.
  const QPoint point = tree.visualRect(index).center();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, point);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, point);
}

// Flips a node through the dialog's mediator rather than the mouse, so it also works for a node
// the view does not show. If the node is not a TDisplaySelectVakGroep, the assert fails the test
// and leaves only this helper.
void Toggle(TCopyKolomDialog& dialog, const QModelIndex& index) {
  auto* node = dynamic_cast<TDisplaySelectVakGroep*>(dialog.Mediator()->Model()->ObjectOf(index));
  ASSERT_NE(node, nullptr);
  dialog.Mediator()->ToggleNode(*node);
}

class CopyKolomTest : public ColDlgTest {
protected:
  // T1 in the fixture's own group gets normed, flags 4, desired 12, competences and a publication
  // date, so the copy test can check which of these are carried over. 3B already has T1 in WIS and
  // T2 in FYS. 5C's three subjects start without tests.
  void SetUp() override {
    ColDlgTest::SetUp();
    t1 = AddIngave("T1", 20);
    t1->SetGenormeerd(true);
    t1->SetFlags(4);
    t1->SetGewenst(TFixed::FromInt(12));
    t1->SetCompetenties("Breuken");
    t1->SetPublicatieDatum(EncodeDate(2024, 10, 8));
    // T2 holds characters, so a copy can be checked for keeping vtCharacter instead of the numeric
    // default.
    t2 = AddIngave("T2", 10, nullptr, vtCharacter);
    // The selection list checked below shows T1, T2 and T0 only, so this calculated column is not
    // offered for copying.
    AddBereken("TOT", "(1*'T1')");

    groep3B = AddGroep("3B");
    wis3B = AddVak(groep3B, "WIS", "Wiskunde");
    fys3B = AddVak(groep3B, "FYS", "Fysica");
    AddIngave("T1", 10, wis3B);
    AddIngave("T2", 10, fys3B);
    AddGroep("4A");
    groep5C = AddGroep("5C");
    wis5C = AddVak(groep5C, "WIS", "Wiskunde 5");
    AddVak(groep5C, "LAT", "Latijn");
    AddVak(groep5C, "GES", "Geschiedenis");
    ClearVisits();
  }

  TIngaveToets* t1 = nullptr;
  TIngaveToets* t2 = nullptr;
  TGroep* groep3B = nullptr;
  TVak* wis3B = nullptr;
  TVak* fys3B = nullptr;
  TGroep* groep5C = nullptr;
  TVak* wis5C = nullptr;
  // The chosen tests, filled by GetSelectedToetsen, by SelectToetsen or by hand with Add, and then
  // passed to CopyKolom.
  TBaseToetsList gekozen{nullptr, false};
};

TEST_F(CopyKolomTest, TheSelectionListsTheEnteredTestsWithTheirDates) {
  auto zonderDatum = AddIngave("T0", 10);
  // A date of 0 is listed as "(geen datum)" in place of a date.
  zonderDatum->SetDatum(0);
  TSelectTestsForm form;
  form.SetToetsen(groep->Toetsen());
  EXPECT_EQ(form.windowTitle().toStdString(), "Selecteer de beoordelingen om te kopieren");
  EXPECT_EQ(ItemTexts(*form.CLBToetsen()),
            (std::vector<std::string>{"01/10/2024 : Toets T1 (T1)", "01/10/2024 : Toets T2 (T2)",
                                      "(geen datum) : Toets T0 (T0)"}));
  // With CBSelect ticked, all three tests come back. After unticking it and ticking only item 2,
  // just T0 comes back. So GetSelectedToetsen replaces what gekozen held rather than adding to it.
  form.CBSelect()->setChecked(true);
  form.GetSelectedToetsen(gekozen);
  EXPECT_EQ(Codes(gekozen), (std::vector<std::string>{"T1", "T2", "T0"}));
  form.CBSelect()->setChecked(false);
  form.CLBToetsen()->item(2)->setCheckState(Qt::Checked);
  form.GetSelectedToetsen(gekozen);
  EXPECT_EQ(Codes(gekozen), (std::vector<std::string>{"T0"}));
}

TEST_F(CopyKolomTest, ASelectionWithoutTicksIsRefused) {
  // This queues the answer to the message raised by the first OK without ticks. That click keeps
  // the form open; the second OK, with item 1 (T2) ticked, closes it.
  Answer(mrOK);
  OnModal<TSelectTestsForm>([](TSelectTestsForm& form) {
    form.BOK()->click();
    EXPECT_TRUE(form.isVisible());
    form.CLBToetsen()->item(1)->setCheckState(Qt::Checked);
    form.BOK()->click();
  });
  EXPECT_TRUE(SelectToetsen(groep->Toetsen(), gekozen));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Er is geen beoordeling aangeduid om te kopiëren."}));
  EXPECT_EQ(Codes(gekozen), (std::vector<std::string>{"T2"}));

  // Cancel makes SelectToetsen return false.
  OnModal<TSelectTestsForm>([](TSelectTestsForm& form) { form.BCancel()->click(); });
  EXPECT_FALSE(SelectToetsen(groep->Toetsen(), gekozen));
}

TEST_F(CopyKolomTest, TheTreeShowsEveryGroupWithSubjectsAndWhichCanBeTicked) {
  gekozen.Add(t1);
  OnModal<TCopyKolomDialog>([this](TCopyKolomDialog& dialog) {
    QAbstractItemModelTester tester(dialog.Mediator()->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Kolom kopiëren");
    EXPECT_EQ(dialog.Header()->text().toStdString(),
              "Naar welke groep/vak combinatie moet de kolom gekopieerd worden?");
    const QAbstractItemModel& model = *dialog.TVToetsen()->model();
    // Group 4A got no subjects in SetUp and is not among the three top-level rows.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 0).data().toString().toStdString(), "3B");
    EXPECT_EQ(model.index(2, 0).data().toString().toStdString(), "5C");
    EXPECT_TRUE(dialog.TVToetsen()->isExpanded(model.index(2, 0)));

    // A subject that holds the first test's code cannot be ticked.
    const QModelIndex wis = Node(model, "3B", "Wiskunde");
    // WIS in 3B already holds a column with T1's code, so it is blocked, and a double click does
    // not change that.
    EXPECT_EQ(Image(wis), siNietSelecteerbaar);
    QTreeView& tree = *dialog.TVToetsen();
    DoubleClick(tree, wis);
    EXPECT_EQ(Image(wis), siNietSelecteerbaar);
    EXPECT_EQ(Image(Node(model, "3A wiskunde", "Wiskunde")), siNietSelecteerbaar);
    EXPECT_EQ(Image(Node(model, "3A wiskunde")), siNietSelecteerbaar);

    // Two of three subjects ticked: the group is partly ticked.
    const QModelIndex vijf = Node(model, "5C");
    // Latijn is ticked by double click and Geschiedenis through the mediator. That is two of 5C's
    // three subjects, which turns the group's mark from not ticked to partly ticked.
    EXPECT_EQ(Image(vijf), siNietGeselecteerd);
    DoubleClick(tree, Node(model, "5C", "Latijn"));
    EXPECT_EQ(Image(Node(model, "5C", "Latijn")), siGeselecteerd);
    Toggle(dialog, Node(model, "5C", "Geschiedenis"));
    EXPECT_EQ(Image(vijf), siGedeeltelijk);
    // A double click on the group ticks all of it, a second one none.
    Toggle(dialog, vijf);
    EXPECT_EQ(Image(vijf), siGeselecteerd);
    EXPECT_EQ(Image(Node(model, "5C", "Wiskunde 5")), siGeselecteerd);
    Toggle(dialog, vijf);
    EXPECT_EQ(Image(vijf), siNietGeselecteerd);
    // Ticking in 5C leaves the other group 3B unticked.
    EXPECT_EQ(Image(Node(model, "3B")), siNietGeselecteerd);
    dialog.BSluiten()->click();
  });
  // Closing with Sluiten copies nothing: CopyKolom gives false, saves no test and shows no
  // message.
  EXPECT_FALSE(CopyKolom(gekozen));
  EXPECT_TRUE(Saved("SaveToets").empty());
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(CopyKolomTest, EachTestIsCopiedIntoEveryTickedSubjectThatHasNoColumnWithItsCode) {
  gekozen.Add(t1);
  gekozen.Add(t2);
  Answer(mrOK);
  OnModal<TCopyKolomDialog>([](TCopyKolomDialog& dialog) {
    const QAbstractItemModel& model = *dialog.TVToetsen()->model();
    // The blocked marks follow the first test only.
    EXPECT_EQ(Image(Node(model, "3B", "Fysica")), siNietGeselecteerd);
    // Ticking 3B leads to one new column in 3B, T1 in Fysica. T2 in Fysica is refused and named in
    // the message, because its code is already there.
    Toggle(dialog, Node(model, "3B"));
    Toggle(dialog, Node(model, "5C", "Wiskunde 5"));
    dialog.BAanmaken()->click();
  });
  // 3B already holds two columns from SetUp, so the count is taken first and the check below
  // expects one more.
  const size_t toetsen3B = static_cast<size_t>(groep3B->Toetsen()->Count());
  EXPECT_TRUE(CopyKolom(gekozen));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"De toetsen is aangemaakt in de aangeduide vak/groep combinaties."
                                      "\r\nNiet aangemaakt:\r\nT2 in 3B / Fysica: de code komt er reeds voor"}));
  ASSERT_EQ(static_cast<size_t>(groep3B->Toetsen()->Count()), toetsen3B + 1);
  // 5C held no columns, so Wiskunde 5 gets both T1 and T2.
  ASSERT_EQ(groep5C->Toetsen()->Count(), 2);
  auto* kopie = dynamic_cast<TIngaveToets*>(groep3B->Toetsen()->GetItems(groep3B->Toetsen()->Count() - 1));
  ASSERT_NE(kopie, nullptr);
  EXPECT_EQ(kopie->Vak(), fys3B);
  EXPECT_EQ(kopie->Groep(), groep3B);
  EXPECT_EQ(kopie->Code(), "T1");
  EXPECT_EQ(kopie->Omschrijving(), "Toets T1");
  // Date, maximum, value type, desired mark, type, competences, normed and flags are carried over.
  // The publication date is cleared, and the copy starts clean without points.
  EXPECT_EQ(kopie->Datum(), EncodeDate(2024, 10, 1));
  EXPECT_EQ(kopie->Maximum(), TFixed::FromInt(20));
  EXPECT_EQ(kopie->ValueType(), vtNumerical);
  EXPECT_EQ(kopie->Gewenst(), TFixed::FromInt(12));
  EXPECT_EQ(kopie->TypeBeoordeling(), toetsType);
  EXPECT_EQ(kopie->Competenties(), "Breuken");
  EXPECT_TRUE(kopie->Genormeerd());
  EXPECT_EQ(kopie->Flags(), 4u);
  EXPECT_EQ(kopie->AangemaaktDoor(), 77);
  EXPECT_EQ(kopie->PublicatieDatum(), 0);
  EXPECT_EQ(kopie->ObjectState(), posClean);
  EXPECT_TRUE(kopie->HasNoPunten());

  auto* letters = dynamic_cast<TIngaveToets*>(groep5C->Toetsen()->GetItems(1));
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->Code(), "T2");
  EXPECT_EQ(letters->Vak(), wis5C);
  EXPECT_EQ(letters->ValueType(), vtCharacter);
  // Three saves in all; the refused T2 in Fysica is not among them.
  EXPECT_EQ(Saved("SaveToets"), (std::vector<const TtiObject*>{kopie, groep5C->Toetsen()->GetItems(0), letters}));
}

TEST_F(CopyKolomTest, ACopyThatIsNotValidIsNotSavedAndIsNamed) {
  // Without a type, the copy fails its check. It is named with its reason, and nothing is added or
  // saved.
  t1->SetTypeBeoordeling(nullptr);
  gekozen.Add(t1);
  Answer(mrOK);
  OnModal<TCopyKolomDialog>([](TCopyKolomDialog& dialog) {
    Toggle(dialog, Node(*dialog.TVToetsen()->model(), "5C", "Latijn"));
    dialog.BAanmaken()->click();
  });
  EXPECT_TRUE(CopyKolom(gekozen));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Er werd geen toets aangemaakt.\r\nNiet aangemaakt:\r\n"
                                                      "T1 in 5C / Latijn: Type beoordeling is verplicht"}));
  EXPECT_EQ(groep5C->Toetsen()->Count(), 0);
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(CopyKolomTest, WithNothingTickedNothingIsCopiedAndAMessageSaysSo) {
  gekozen.Add(t1);
  Answer(mrOK);
  OnModal<TCopyKolomDialog>([](TCopyKolomDialog& dialog) {
    // A blocked subject ticked through its group is no target.
    Toggle(dialog, Node(*dialog.TVToetsen()->model(), "3A wiskunde"));
    dialog.BAanmaken()->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.BSluiten()->click();
  });
  EXPECT_FALSE(CopyKolom(gekozen));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Er is geen vak/groep combinatie aangeduid: er werd niets gekopieerd."}));
  EXPECT_TRUE(Saved("SaveToets").empty());

  // With no tests chosen, CopyKolom shows its message and returns false without a tree dialog.
  gekozen.Clear();
  Answer(mrOK);
  EXPECT_FALSE(CopyKolom(gekozen));
  EXPECT_EQ(MessageTexts().back(), "Er is geen beoordeling aangeduid om te kopiëren.");
}

TEST_F(CopyKolomTest, ListsThatWereNotReadAreReadFirst) {
  // Marked posEmpty, these two lists are each read once before the tree is shown, and no other
  // list is read through these calls.
  groep5C->Vakken()->SetObjectState(posEmpty);
  groep5C->Toetsen()->SetObjectState(posEmpty);
  gekozen.Add(t1);
  OnModal<TCopyKolomDialog>([](TCopyKolomDialog& dialog) { dialog.BSluiten()->click(); });
  EXPECT_FALSE(CopyKolom(gekozen));
  EXPECT_EQ(Saved("ReadVakList"), (std::vector<const TtiObject*>{groep5C->Vakken()}));
  EXPECT_EQ(Saved("ReadToetsList"), (std::vector<const TtiObject*>{groep5C->Toetsen()}));
}

}  // namespace
}  // namespace notilo
