// The calculated-total dialog and its test picker: captions, the weighted
// formula grid, which columns the picker offers and how it sorts, validation,
// saving with the sent mark cleared, and the memento on cancel.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "base/datetime.h"
#include "core/mdldisplay.h"
#include "tests/ui/coldlg_fixture.h"
#include "tests/ui/layout_fixture.h"
#include "ui/common/actions.h"
#include "ui/punten/dlgselectbeoordeling.h"
#include "ui/punten/frmberekendetoets.h"

namespace notilo {
namespace {

using testing::ColDlgTest;
using testing::OnModal;

// Collects the codes in list order, so one vector comparison checks both which columns a list
// holds and their order.
std::vector<std::string> Codes(const TBaseToetsList& list) {
  std::vector<std::string> codes;
  for (int i = 0; i < list.Count(); ++i) codes.push_back(list.GetItems(i)->Code());
  return codes;
}

// The texts of one column of a model, row by row.
std::vector<std::string> ColumnTexts(const QAbstractItemModel& model, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < model.rowCount(); ++row)
    texts.push_back(model.index(row, column).data().toString().toStdString());
  return texts;
}

// Reads every column of one row in the display role, the text the grid or picker shows.
std::vector<std::string> RowTexts(const QAbstractItemModel& model, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < model.columnCount(); ++column)
    texts.push_back(model.index(row, column).data().toString().toStdString());
  return texts;
}

// Reads the horizontal header captions in the display role, left to right.
std::vector<std::string> HeaderTexts(const QAbstractItemModel& model) {
  std::vector<std::string> texts;
  for (int column = 0; column < model.columnCount(); ++column)
    texts.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
  return texts;
}

// Sets up two entered columns, T1 with maximum 10 and T2 with maximum 20, and a total TOT whose
// formula holds only T1. The list zichtbaar holds all three and is what the tests hand to
// SetToetsen.
class BerekendeToetsTest : public ColDlgTest {
protected:
  void SetUp() override {
    ColDlgTest::SetUp();
    t1 = AddIngave("T1", 10);
    t2 = AddIngave("T2", 20);
    totaal = AddBereken("TOT", "(1*'T1')");
    // The tests below add more columns to this list, and the picker only offers columns it finds
    // here.
    zichtbaar = std::make_unique<TBaseToetsList>(nullptr, false);
    zichtbaar->Add(t1);
    zichtbaar->Add(t2);
    zichtbaar->Add(totaal);
  }

  TIngaveToets* t1 = nullptr;
  TIngaveToets* t2 = nullptr;
  TBerekenToets* totaal = nullptr;
  std::unique_ptr<TBaseToetsList> zichtbaar;
};

TEST_F(BerekendeToetsTest, ShowsANewTotalEmptyAndAnExistingOneWithItsWeightedColumns) {
  auto nieuw = std::make_unique<TBerekenToets>();
  nieuw->InitNew();
  nieuw->SetGroep(groep);
  nieuw->SetVak(vak);
  TBerekendeToetsForm nieuwForm;
  // The tester is attached before SetToets, so it also checks the row signals sent while the grid
  // fills from the formula; in fatal mode a broken model contract stops the test.
  QAbstractItemModelTester nieuwTester(nieuwForm.FormuleMediator()->Model(),
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  nieuwForm.SetToets(nieuw.get());
  EXPECT_EQ(nieuwForm.windowTitle().toStdString(), "Nieuw berekend totaal");
  EXPECT_EQ(nieuwForm.FormuleMediator()->Model()->rowCount(), 0);

  totaal->SetFormule("(1*'T1')+(2*'T2')");
  // The formula is changed first and the total is then set back to clean, so the form opens on a
  // stored total with no pending change.
  totaal->SetObjectState(posClean);
  TBerekendeToetsForm form;
  QAbstractItemModelTester tester(form.FormuleMediator()->Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  form.SetToets(totaal);
  form.SetToetsen(zichtbaar.get());
  EXPECT_EQ(form.windowTitle().toStdString(), "Berekend totaal \"TOT\" bewerken");
  const QAbstractItemModel& model = *form.GFormule()->model();
  EXPECT_EQ(HeaderTexts(model),
            (std::vector<std::string>{"Weging", "Korte", "Lange omschrijving", "Maximum", "Type beoordeling"}));
  // Each grid row joins the formula's weight with the column it names: weight 1, then the code,
  // description and maximum of T1.
  EXPECT_EQ(RowTexts(model, 0), (std::vector<std::string>{"1", "T1", "Toets T1", "10", "Toets"}));
  EXPECT_EQ(RowTexts(model, 1), (std::vector<std::string>{"2", "T2", "Toets T2", "20", "Toets"}));
  // Only the weight is typed.
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  // Columns 1 to 4 come from the named column itself, so none of them accepts an edit.
  for (int column = 1; column < 5; ++column) EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable);
  EXPECT_EQ(form.ECode()->text().toStdString(), "TOT");
  // 50 is the weighted sum of the maxima: 1*10 for T1 plus 2*20 for T2.
  EXPECT_EQ(form.SEMaximum()->value(), 50);
  EXPECT_EQ(form.SEMaximum()->maximum(), 900);
  EXPECT_EQ(form.CBToets()->currentText().toStdString(), "Totaal");
}

TEST_F(BerekendeToetsTest, TheReportPeriodIsShownOnlyWhenTheTotalHasOne) {
  TBerekendeToetsForm zonder;
  zonder.SetToets(totaal);
  EXPECT_EQ(zonder.LPeriodeCode()->text().toStdString(), "");
  EXPECT_EQ(zonder.LPeriodeOmschrijving()->text().toStdString(), "");

  // A second total that carries a report period, next to TOT, which has none.
  TBerekenToets* rapport = AddBereken("RAP", "(1*'T2')");
  auto periode = std::make_unique<TRapportPeriode>();
  periode->SetCode("R1");
  periode->SetOmschrijving("Eerste rapport");
  // The period is moved into the total, and the form reads its code and description for the two
  // labels.
  rapport->SetRapportPeriode(std::move(periode));
  TBerekendeToetsForm met;
  met.SetToets(rapport);
  EXPECT_EQ(met.LPeriodeCode()->text().toStdString(), "R1");
  EXPECT_EQ(met.LPeriodeOmschrijving()->text().toStdString(), "Eerste rapport");
}

TEST_F(BerekendeToetsTest, ThePickerOffersOnlyNumericColumnsOfTheSubjectThatCannotMakeACycle) {
  TIngaveToets* t3 = AddIngave("T3", 5);
  // T4 belongs to the subject but is never added to zichtbaar, so it must not be offered.
  TIngaveToets* verborgen = AddIngave("T4", 5);
  TIngaveToets* letters = AddIngave("L1", 0, nullptr, vtCharacter);
  TVak* fysica = AddVak(groep, "FYS", "Fysica");
  TIngaveToets* anderVak = AddIngave("F1", 10, fysica);
  TBerekenToets* direct = AddBereken("USE1", "(1*'TOT')");
  TBerekenToets* onrechtstreeks = AddBereken("USE2", "(2*'USE1')");
  TBerekenToets* ander = AddBereken("ANDER", "(1*'T3')");
  for (TBaseToets* t : std::initializer_list<TBaseToets*>{t3, letters, anderVak, direct, onrechtstreeks, ander})
    zichtbaar->Add(t);
  (void)verborgen;
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.SetToetsen(zichtbaar.get());
  // Of the columns in the list, T1 is left out because the formula already holds it, TOT because
  // it is the total itself, L1 because it is marked with letters, F1 because it belongs to another
  // subject, USE1 because it uses TOT, and USE2 because it uses TOT through USE1. ANDER is a total
  // too, but it only uses T3, so it stays next to T2 and T3.
  EXPECT_EQ(Codes(*form.Candidates()), (std::vector<std::string>{"T2", "T3", "ANDER"}));
}

TEST_F(BerekendeToetsTest, AddingColumnsThroughThePickerGivesThemWeightOneAndTheFormulaFollows) {
  TIngaveToets* t3 = AddIngave("T3", 5);
  zichtbaar->Add(t3);
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.SetToetsen(zichtbaar.get());
  // The handler is registered before AAddExecute opens the picker as a modal dialog, and its
  // checks run while the picker is open.
  OnModal<TSelectBeoordelingenform>([](TSelectBeoordelingenform& picker) {
    EXPECT_EQ(picker.windowTitle().toStdString(), "Selecteer beoordelingen");
    QAbstractItemModelTester tester(picker.SortModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QAbstractItemModel& shown = *picker.LVBeoordelingen()->model();
    EXPECT_EQ(HeaderTexts(shown),
              (std::vector<std::string>{"Datum", "Korte", "Lange omschrijving", "Type beoordeling"}));
    // T1 is already in the formula and TOT is the total being edited, so only T2 and T3 are left.
    ASSERT_EQ(ColumnTexts(shown, 1), (std::vector<std::string>{"T2", "T3"}));
    EXPECT_EQ(RowTexts(shown, 0), (std::vector<std::string>{"01/10/2024", "T2", "Toets T2", "TOETS"}));
    QItemSelectionModel& selection = *picker.LVBeoordelingen()->selectionModel();
    // Row 1 (T3) is selected before row 0 (T2); the grid below still adds them as T2 then T3, in
    // the picker's row order and not in the order they were clicked.
    selection.select(shown.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(shown.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    picker.BOK()->click();
  });
  form.AAddExecute();
  EXPECT_EQ(ColumnTexts(*form.GFormule()->model(), 1), (std::vector<std::string>{"T1", "T2", "T3"}));
  EXPECT_EQ(totaal->Formule(), "(1*'T1')+(1*'T2')+(1*'T3')");
  // 35 is 1*10 + 1*20 + 1*5, once T2 and T3 join with weight 1.
  EXPECT_EQ(form.SEMaximum()->value(), 35);
}

TEST_F(BerekendeToetsTest, CancellingThePickerAddsNothing) {
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.SetToetsen(zichtbaar.get());
  OnModal<TSelectBeoordelingenform>([](TSelectBeoordelingenform& picker) {
    // Every row is selected first, so the test shows that Cancel drops the selection and does not
    // just find it empty.
    picker.LVBeoordelingen()->selectAll();
    picker.BCancel()->click();
  });
  form.AAddExecute();
  // Only T1, the one row from the starting formula, is left.
  EXPECT_EQ(form.FormuleList()->Count(), 1);
  EXPECT_EQ(totaal->Formule(), "(1*'T1')");
}

TEST_F(BerekendeToetsTest, ATypedWeightRewritesTheFormulaAtOnceAndAnyOtherTextIsRefused) {
  totaal->SetFormule("(1*'T1')+(1*'T2')");
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  QAbstractItemModel& model = *form.GFormule()->model();
  // The edit role holds the bare weight text that the editor opens with.
  EXPECT_EQ(model.index(0, 0).data(Qt::EditRole).toString().toStdString(), "1");

  struct Case {
    const char* typed;
    bool taken;
    const char* formule;
  };
  // Each row starts from the formula the row before left.
  const Case cases[] = {{"2", true, "(2*'T1')+(1*'T2')"},
                        {" 3 ", true, "(3*'T1')+(1*'T2')"},
                        {"+4", true, "(4*'T1')+(1*'T2')"},
                        {"0", true, "(0*'T1')+(1*'T2')"},
                        {"999", true, "(999*'T1')+(1*'T2')"},
                        {"2", true, "(2*'T1')+(1*'T2')"},
                        // Neither a sign alone, nor a sign after the digits, nor two signs make 1 of a weight.
                        {"-", false, nullptr},
                        {"+", false, nullptr},
                        {"2-", false, nullptr},
                        {"+-5", false, nullptr},
                        {"-5", false, nullptr},
                        {"ab", false, nullptr},
                        {"", false, nullptr},
                        {"1000", false, nullptr},
                        {"1,5", false, nullptr}};
  // The cases are not independent: each taken case rewrites the formula that the next case starts
  // from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clears the prompts of the previous case, so MessageTexts holds only what this case showed.
    prompts_->Asked.clear();
    const std::string before = totaal->Formule();
    const TFixed maximum = totaal->Maximum();
    // A refused weight shows a message box, so an answer is queued for it before setData runs.
    if (!c.taken) Answer(mrOK);
    // setData returns whether the weight was taken.
    EXPECT_EQ(model.setData(model.index(0, 0), QString(c.typed)), c.taken);
    if (c.taken) {
      EXPECT_TRUE(MessageTexts().empty());
      EXPECT_EQ(totaal->Formule(), c.formule);
    } else {
      // The message quotes the trimmed text, so the empty case shows a pair of empty quotes.
      const std::string shown = QString(c.typed).trimmed().toStdString();
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Een weging is een geheel getal: \"" + shown +
                                                         "\" kan niet als weging dienen."});
      EXPECT_EQ(totaal->Formule(), before);
      EXPECT_EQ(totaal->Maximum(), maximum);
      // The cell still shows 2, the weight the last taken case left behind.
      EXPECT_EQ(model.index(0, 0).data(Qt::EditRole).toString().toStdString(), "2");
    }
  }
  // 40 is 2*10 + 1*20: the last taken weight 2 for T1 and the untouched weight 1 for T2.
  EXPECT_EQ(totaal->Maximum(), TFixed::FromInt(40));
  EXPECT_EQ(form.SEMaximum()->value(), 40);
  // The code column refuses any value, because only the weight is editable.
  EXPECT_FALSE(model.setData(model.index(0, 1), QString("X")));
}

TEST_F(BerekendeToetsTest, AnEditorLeftAsItOpenedChangesNothingAndAsksNothing) {
  // A weight the formula text gave as a decimal: moving through it is no edit.
  totaal->SetFormule("(2,5*'T1')+(1*'T2')");
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  QAbstractItemModel& model = *form.GFormule()->model();
  const std::string shown = model.index(0, 0).data(Qt::EditRole).toString().toStdString();
  // The decimal text comes straight from the formula, with a comma as it was written there.
  ASSERT_EQ(shown, "2,5");
  const std::string formule = totaal->Formule();
  // Giving back the unchanged text is taken without a message, even though a decimal that was
  // typed as a new value is refused in the cases above.
  EXPECT_TRUE(model.setData(model.index(0, 0), QString::fromStdString(shown)));
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(totaal->Formule(), formule);
}

TEST_F(BerekendeToetsTest, TheWeightEditorTakesThreeDigitsTypedInTheGrid) {
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  // The form must be shown, so that focus and the opened cell editor behave as they do on screen.
  form.show();
  QTableView& grid = *form.GFormule();
  grid.setFocus();
  // With the grid focused, moving to the weight cell opens its line editor, which the test then
  // looks for among the viewport's children.
  grid.setCurrentIndex(grid.model()->index(0, 0));
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "12a34");
  // The letter is dropped and input stops at three digits, so "12a34" becomes 123.
  EXPECT_EQ(editor->text().toStdString(), "123");
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits from the event loop.
  QCoreApplication::processEvents();
  // The formula held only T1, so its single weight becomes 123.
  EXPECT_EQ(totaal->Formule(), "(123*'T1')");
}

TEST_F(BerekendeToetsTest, AWeightWithADecimalSeparatorIsRefusedWithAMessageNeverReadAsAnotherNumber) {
  totaal->SetFormule("(2*'T1')+(1*'T2')");
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.show();
  QTableView& grid = *form.GFormule();
  const TFixed maximum = totaal->Maximum();
  // The list covers both separators, before, between and after digits.
  for (const char* typed : {"1,5", "1.5", ",5", "2.", "1,"}) {
    SCOPED_TRACE(typed);
    prompts_->Asked.clear();
    Answer(mrOK);
    // Typed into the grid's editor, as the teacher does: the separator stays in the text.
    grid.setFocus();
    // Moving to row 1 and back to row 0 makes the current cell change again, so each round opens
    // the editor on the first weight anew.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    grid.setCurrentIndex(grid.model()->index(0, 0));
    QLineEdit* editor = nullptr;
    // Editors from earlier rounds can stay as hidden children, so the visible one is taken.
    for (QLineEdit* open : grid.viewport()->findChildren<QLineEdit*>())
      if (open->isVisible()) editor = open;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    // The editor keeps the separator, so the refusal with its message must come from the model
    // when the edit is committed.
    EXPECT_EQ(editor->text().toStdString(), typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Een weging is een geheel getal: \"" + std::string(typed) + "\" kan niet als weging dienen.");
    EXPECT_EQ(totaal->Formule(), "(2*'T1')+(1*'T2')");
    EXPECT_EQ(totaal->Maximum(), maximum);
    // The weight 2 from the starting formula stays in the cell.
    EXPECT_EQ(grid.model()->index(0, 0).data(Qt::EditRole).toString().toStdString(), "2");
  }
}

TEST_F(BerekendeToetsTest, DeletingTheCurrentItemTakesItOutOfTheFormula) {
  totaal->SetFormule("(1*'T1')+(2*'T2')");
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  // Pending action updates are flushed first, so the check sees ADelete's state with no current
  // row.
  FlushActionUpdates();
  form.Actions()->UpdateActions();
  EXPECT_FALSE(form.ADelete()->isEnabled());
  // The current cell is in the description column; any cell of a row makes that formula item
  // current.
  form.GFormule()->setCurrentIndex(form.GFormule()->model()->index(0, 2));
  form.Actions()->UpdateActions();
  EXPECT_TRUE(form.ADelete()->isEnabled());
  form.ADelete()->trigger();
  EXPECT_EQ(ColumnTexts(*form.GFormule()->model(), 1), (std::vector<std::string>{"T2"}));
  // Removing T1 leaves T2 with its own weight 2.
  EXPECT_EQ(totaal->Formule(), "(2*'T2')");
}

TEST_F(BerekendeToetsTest, AnEmptyFormulaIsRefusedOnOK) {
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.GFormule()->setCurrentIndex(form.GFormule()->model()->index(0, 0));
  // Deletes the only row, T1, which leaves the formula empty.
  form.ADeleteExecute();
  Answer(mrOK);
  // OK validates first, so nothing is saved and the dialog does not accept.
  form.BOK()->click();
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "Formule mag niet leeg zijn");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(BerekendeToetsTest, ANewTotalWithoutTypeShowsTheErrorsOnePerLine) {
  auto nieuw = std::make_unique<TBerekenToets>();
  nieuw->InitNew();
  nieuw->SetGroep(groep);
  nieuw->SetVak(vak);
  TBerekendeToetsForm form;
  form.SetToets(nieuw.get());
  // T1 is already the code of an entered column in the same group and subject, which gives the
  // first error line.
  form.ECode()->setText("T1");
  form.EOmschrijving()->setText("Totaal");
  form.FormuleList()->AddToets(t2);
  Answer(mrOK);
  form.BOK()->click();
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "Code komt reeds voor bij deze groep en dit vak\nType beoordeling is verplicht");
  // Adding T2 through the formula list changes the total's formula at once, even though OK refused
  // to save.
  EXPECT_EQ(nieuw->Formule(), "(1*'T2')");
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(BerekendeToetsTest, OKClearsTheSentMarkAndSavesEvenWhenNothingChanged) {
  // The sent mark is set and the state made clean, so OK has no pending change to save.
  totaal->SetDoorgestuurd(true);
  totaal->SetObjectState(posClean);
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.BOK()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(totaal->Doorgestuurd());
  // The total is saved once, although nothing in it changed.
  EXPECT_EQ(Saved("SaveToets"), (std::vector<const TtiObject*>{totaal}));
  EXPECT_EQ(totaal->Formule(), "(1*'T1')");
}

TEST_F(BerekendeToetsTest, CancelAfterChangingWeightsRestoresTheFormerFormula) {
  totaal->SetFormule("(1*'T1')+(1*'T2')");
  totaal->SetDoorgestuurd(true);
  totaal->SetObjectState(posClean);
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.GFormule()->model()->setData(form.GFormule()->model()->index(1, 0), QString("5"));
  form.ECode()->setText("ANDERS");
  // 110 is 1*10 + 5*20, with the new weight 5 for T2 applied to the total at once.
  ASSERT_EQ(totaal->Maximum(), TFixed::FromInt(110));
  form.BCancel()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(totaal->Formule(), "(1*'T1')+(1*'T2')");
  // Cancel brings back the maximum too: 1*10 + 1*20 = 30.
  EXPECT_EQ(totaal->Maximum(), TFixed::FromInt(30));
  EXPECT_EQ(totaal->Code(), "TOT");
  EXPECT_TRUE(totaal->Doorgestuurd());
  EXPECT_TRUE(Saved("SaveToets").empty());
}

TEST_F(BerekendeToetsTest, AnUnknownCodeInTheFormulaStopsTheDialogWithItsError) {
  // The formula with the unknown code XX is set while loading is on, so it reaches the total and
  // the error only comes up when the dialog opens it.
  totaal->SetLoading(true);
  totaal->SetFormule("(1*'T1')+(1*'XX')");
  totaal->SetLoading(false);
  try {
    EditBerekendeToets(totaal, zichtbaar.get());
    // Reached only when EditBerekendeToets returned without throwing.
    ADD_FAILURE() << "The dialog opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Kon in vak Wiskunde geen toets vinden met de code XX");
  }
}

TEST_F(BerekendeToetsTest, TheShowRoutineAnswersWhetherOKSavedTheTotal) {
  OnModal<TBerekendeToetsForm>([](TBerekendeToetsForm& form) {
    form.EOmschrijving()->setText("Eindtotaal");
    form.BOK()->click();
  });
  // The show routine returns true after OK saved, and the description typed in the dialog stays on
  // the total.
  EXPECT_TRUE(EditBerekendeToets(totaal, zichtbaar.get()));
  EXPECT_EQ(totaal->Omschrijving(), "Eindtotaal");

  OnModal<TBerekendeToetsForm>([](TBerekendeToetsForm& form) {
    form.EOmschrijving()->setText("Weg");
    form.BCancel()->click();
  });
  EXPECT_FALSE(EditBerekendeToets(totaal, zichtbaar.get()));
  // After Cancel it returns false, and the description typed in the dialog is undone.
  EXPECT_EQ(totaal->Omschrijving(), "Eindtotaal");
}

// ---------------------------------------------------------------- picker

class PickerTest : public ColDlgTest {
protected:
  // Builds three columns whose codes mix upper and lower case and whose dates sort in another
  // order as text than as dates.
  void SetUp() override {
    ColDlgTest::SetUp();
    lijst = std::make_unique<TBaseToetsList>(nullptr, false);
    struct Kolom {
      const char* code;
      int maand, dag;
    };
    // The date texts sort otherwise than the dates: 01/12 before 03/09.
    for (const Kolom& k : {Kolom{"b2", 10, 15}, Kolom{"A1", 9, 3}, Kolom{"C3", 12, 1}}) {
      // All three have maximum 10; only the code and the date differ.
      TIngaveToets* t = AddIngave(k.code, 10);
      t->SetDatum(EncodeDate(2024, k.maand, k.dag));
      lijst->Add(t);
    }
  }
  std::unique_ptr<TBaseToetsList> lijst;
};

TEST_F(PickerTest, SortsByDateAtFirstAndByATitleClickedAfterwards) {
  TSelectBeoordelingenform picker;
  QAbstractItemModelTester source(picker.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester sorted(picker.SortModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  picker.SetToetsen(lijst.get());
  const QAbstractItemModel& shown = *picker.LVBeoordelingen()->model();
  // At first the picker is sorted by date: A1 on 3 September, b2 on 15 October, C3 on 1 December.
  EXPECT_EQ(ColumnTexts(shown, 1), (std::vector<std::string>{"A1", "b2", "C3"}));
  // Sorted on the shown text, 01/12 would come first and C3 would lead, so this order shows that
  // the picker sorts on the date itself.
  EXPECT_EQ(ColumnTexts(shown, 0), (std::vector<std::string>{"03/09/2024", "15/10/2024", "01/12/2024"}));

  struct Click {
    int column;
    std::vector<std::string> codes;
  };
  // Sorted by byte value, upper case would come first and give A1, C3, b2; the ascending code
  // order A1, b2, C3 shows that letter case is ignored.
  const Click clicks[] = {
      {0, {"C3", "b2", "A1"}},  // the same title again: reversed
      {1, {"A1", "b2", "C3"}},  // another title: ascending, letter case ignored
      {1, {"C3", "b2", "A1"}},
      {0, {"A1", "b2", "C3"}},
  };
  for (const Click& click : clicks) {
    // Sends the header's click signal directly, as a click on the title would.
    picker.LVBeoordelingen()->header()->sectionClicked(click.column);
    EXPECT_EQ(ColumnTexts(shown, 1), click.codes) << "column " << click.column;
  }
}

TEST_F(PickerTest, ADoubleClickClosesWithOKOnlyWhenARowIsSelected) {
  TSelectBeoordelingenform leeg;
  leeg.SetToetsen(lijst.get());
  // Nothing is selected, so the double click leaves the dialog unaccepted.
  leeg.DoubleClick();
  EXPECT_EQ(leeg.result(), QDialog::Rejected);

  TSelectBeoordelingenform picker;
  picker.SetToetsen(lijst.get());
  picker.show();
  QTreeView& view = *picker.LVBeoordelingen();
  // Row 1 of the list sorted by date is b2.
  const QPoint point = view.visualRect(view.model()->index(1, 1)).center();
  // A single click selects the row first, so the double click lands on a selected row.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.SelectedCodes(), (std::vector<std::string>{"b2"}));
}

TEST_F(BerekendeToetsTest, TheDialogAndItsPickerFirstOpenShowingEveryColumnAndControl) {
  TBerekendeToetsForm form;
  form.SetToets(totaal);
  form.SetToetsen(zichtbaar.get());
  testing::ShowAtFirstSize(form);
  // ShowAtFirstSize opens the form at its starting size, and an empty list means no control is cut
  // off.
  EXPECT_EQ(testing::ClippedControls(form), std::vector<std::string>{});
  OnModal<TSelectBeoordelingenform>([](TSelectBeoordelingenform& picker) {
    // Processes the pending layout events, so the picker has its sizes before it is checked.
    QApplication::processEvents();
    EXPECT_EQ(testing::ClippedControls(picker), std::vector<std::string>{});
    // Rejecting the picker closes it, so that AAddExecute can return.
    picker.reject();
  });
  form.AAddExecute();
}

}  // namespace
}  // namespace notilo
