// Typing in the points-entry dialog: the rows and header, numbers with either
// separator, refused texts, the key filter, the absence codes, comments and
// paste, moving on with Enter and Tab, the statistics, "&Standaard" and
// "Punt herberekenen".
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <limits>

#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/ui/ingave_fixture.h"
#include "ui/common/actions.h"
#include "ui/print/dlgeditmemotext.h"

namespace notilo {
namespace {

using testing::Fx;
using testing::IngaveTest;
using Col = TMediatorIngavePunten;

// Returns the label's text as a std::string, so that it can be compared with plain string literals
// in EXPECT_EQ.
std::string Text(const QLabel* label) { return label->text().toStdString(); }

// Finds the point of one pupil on one test through the group's point list of that test. The tests
// rely on this returning nullptr both when no point exists and when the point is marked for
// deletion.
TBasePunt* PuntOf(TLeerling* leerling, TBaseToets* toets) { return toets->Groep()->Punten()->FindPunt(leerling, toets); }

// Uses the IngaveTest fixture unchanged. The form, the group, the pupils, the tests t1, totaal,
// letters and symbolen, and the helpers Open, Type, Cell, Answer and the prompt records all come
// from that fixture.
class IngavePuntenTest : public IngaveTest {};

TEST_F(IngavePuntenTest, RowsAreThePupilsOfTheGroupOnTheTestDateWithTheirPoints) {
  form = Open(t1);
  // With Fatal reporting, the tester checks the mediator's model for consistency for as long as it
  // lives. Any inconsistency it finds while the test runs aborts at once.
  QAbstractItemModelTester tester(form->Mediator(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(form->windowTitle(), "Ingave beoordeling");
  EXPECT_EQ(form->objectName(), "IngavePuntenForm");

  // Peeters left the day before, Smets came the day after, Verhoeven is hidden;
  // Wouters' membership ends on the test date.
  const std::vector<std::vector<QString>> expected = {{"3A", "1", "Aerts Bram", "7,5", "", ""},
                                                      {"3A", "2", "Claes Emma", "", "", ""},
                                                      {"3A", "3", "Dubois Lena", "", "Z", ""},
                                                      {"3A", "4", "Janssens Tom", "9", "", "goed"},
                                                      {"3A", "5", "Wouters Nina", "4", "", ""}};
  // Exactly five rows remain: Peeters, Smets and Verhoeven are left out, while Wouters, whose
  // membership ends on the test date itself, is kept.
  ASSERT_EQ(form->Mediator()->rowCount(), 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < Col::colCount; ++c) EXPECT_EQ(Cell(r, c), expected[r][c]) << r << "," << c;

  const std::vector<QString> titles = {"Klas", "Nr.", "Leerling", "Punt", "Afwezig", "Opmerking"};
  // Only the first five columns, up to but not including colOpmerking, have a fixed width. The
  // comment column is not fixed and is checked separately below.
  const std::vector<int> widths = {60, 30, 200, 75, 75};
  for (int c = 0; c < Col::colCount; ++c) {
    EXPECT_EQ(form->Mediator()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    if (c < Col::colOpmerking) {
      EXPECT_EQ(Grid()->columnWidth(c), widths[c]);
      EXPECT_EQ(Grid()->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
    }
  }
  // The comment column takes the remaining room, so only a lower bound of 200 is checked rather
  // than an exact width.
  EXPECT_GE(Grid()->columnWidth(Col::colOpmerking), 200);
  EXPECT_EQ(form->Mediator()->index(0, Col::colPunt).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignCenter);
  for (int c : {Col::colKlas, Col::colNr, Col::colLeerling})
    EXPECT_FALSE(form->Mediator()->flags(form->Mediator()->index(0, c)) & Qt::ItemIsEditable);
  // The row height is not fixed in the dialog. It comes from the configuration's RowHeight.
  EXPECT_EQ(Grid()->verticalHeader()->defaultSectionSize(), notilo->Configuratie()->RowHeight());

  // The header shows the test's date, code and name, separated by commas. The date and the
  // one-decimal numbers below use the regional format.
  EXPECT_EQ(Text(form->LToets()), "Ingave beoordeling voor: 15-03-2024, T1, Breuken");
  EXPECT_EQ(Text(form->LType()), "Type beoordeling: Examen");
  EXPECT_EQ(Text(form->LPunten()), "Maximum: 10,0  Gewenst: 5,0");
  EXPECT_EQ(Text(form->LCompetenties()), "Competenties: Rekenen  breuken");
  // The recalculate button is hidden for an entered test. Only a calculated test such as totaal
  // shows it.
  EXPECT_FALSE(form->ButHerberekenen()->isVisible());
  EXPECT_TRUE(form->BDefault()->isVisible());
  EXPECT_EQ(form->BDefault()->text(), "&Standaard");
  EXPECT_EQ(form->ButOK()->text(), "&OK");
  EXPECT_EQ(form->ButAnnuleren()->text(), "&Annuleren");

  // 7,5 + 9 + 4: the absent pupil and the one without a point do not count.
  EXPECT_EQ(Text(form->LLGemiddelde()), "Gemiddelde: ");
  // The absent pupil and the one without a point do not count, so the average is (7,5 + 9 + 4) / 3
  // = 20,5 / 3 = 6,833…, shown with two decimals as 6,83.
  EXPECT_EQ(Text(form->LGemiddelde()), "6,83");
  EXPECT_EQ(Text(form->LLMediaan()), "Mediaan: ");
  // The middle value of the sorted values 4, 7,5 and 9 is 7,5.
  EXPECT_EQ(Text(form->LMediaan()), "7,5");

  // The teacher starts in the point column of the first pupil.
  EXPECT_EQ(CurrentRow(), 0);
  // The dialog opens on row 0 in colPunt, with the grid focused, so typing can start at once.
  EXPECT_EQ(CurrentColumn(), Col::colPunt);
  EXPECT_TRUE(Grid()->hasFocus());
}

TEST_F(IngavePuntenTest, HeaderOfACalculatedTestAndAColumnWithoutStatistics) {
  form = Open(totaal);
  // A calculated test says "Aanpassing" rather than "Ingave". It shows its formula instead of a
  // type and has no desired value and no competences.
  EXPECT_EQ(Text(form->LToets()), "Aanpassing beoordeling voor: 15-03-2024, TOT, Totaal");
  EXPECT_EQ(Text(form->LType()), "Formule: 2*T1");
  EXPECT_EQ(Text(form->LPunten()), "Maximum: 20,0");
  EXPECT_EQ(Text(form->LCompetenties()), "");
  EXPECT_TRUE(form->ButHerberekenen()->isVisible());
  EXPECT_EQ(form->ButHerberekenen()->text(), "Punt herberekenen");
  // With the formula 2*T1, Aerts' 7,5 on T1 gives 15.
  EXPECT_EQ(Cell(0, Col::colPunt), "15");
  // 41 / 3 = 13,666…, rounded to 13,67 (Aerts 15, plus 18 and 8 for the other pupils with a T1
  // point).
  EXPECT_EQ(Text(form->LGemiddelde()), "13,67");

  form = Open(letters);
  QAbstractItemModelTester tester(form->Mediator(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(Cell(0, Col::colPunt), "B");
  for (QLabel* label : {form->LLGemiddelde(), form->LGemiddelde(), form->LLMediaan(), form->LMediaan()})
    EXPECT_FALSE(label->isVisible());
  // A letters test has no statistics object at all, which is why its four labels are hidden.
  EXPECT_EQ(form->Statistieken(), nullptr);

  // Symbols are not typed.
  form = Open(symbolen);
  // A symbols test does not allow its point cell to be edited.
  EXPECT_FALSE(form->Mediator()->flags(form->Mediator()->index(0, Col::colPunt)) & Qt::ItemIsEditable);
}

TEST_F(IngavePuntenTest, NumbersAreTakenWithEitherSeparatorWhateverTheRegionalOne) {
  struct Case {
    char separator;
    const char* typed;
    const char* value;
    const char* cell;
  };
  // Each case gives the regional separator, the typed text, the exact stored value and the text
  // shown in the cell. For "8,125" the stored value keeps every decimal, 8.125, while the cell
  // rounds it to two decimals, 8,13.
  const Case cases[] = {{',', "6,5", "6.5", "6,5"}, {',', "6.5", "6.5", "6,5"}, {',', " 7 ", "7", "7"},
                        {',', "10", "10", "10"},     {',', "0", "0", "0"},       {',', "8,125", "8.125", "8,13"},
                        {'.', "7,5", "7.5", "7.5"},  {'.', "7.5", "7.5", "7.5"}, {'.', "10", "10", "10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.separator) + " " + c.typed);
    // The separator is set before Open, so the form parses and formats with it from the start.
    RegionalSettings().DecimalSeparator = c.separator;
    form = Open(t1);
    const int row = RowOf(claes);
    Type(row, Col::colPunt, c.typed);
    ASSERT_NE(PuntOf(claes, t1), nullptr);
    EXPECT_EQ(PuntOf(claes, t1)->GetValue()->GetAsFloat(), Fx(c.value));
    // Claes had no point on T1, so typing one creates a new point in the posCreate state.
    EXPECT_EQ(PuntOf(claes, t1)->ObjectState(), posCreate);
    EXPECT_EQ(Cell(row, Col::colPunt).toStdString(), c.cell);
    // Enter moves on to the next pupil, same column, editor closed.
    EXPECT_EQ(CurrentRow(), row + 1);
    EXPECT_EQ(CurrentColumn(), Col::colPunt);
    EXPECT_EQ(Editor(), nullptr);
    // Points were changed, so closing asks for confirmation. The queued mrYes lets reject() undo
    // the edits before the next case opens a fresh form.
    Answer(mrYes);
    form->reject();
  }
  // No case may have shown an error, only the expected cell and value changes.
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(IngavePuntenTest, ATextThatIsNoPointIsRefusedAndTheCellShowsItsFormerValue) {
  struct Case {
    char separator;
    const char* typed;
    const char* message;
  };
  // The message repeats the typed text with its separators turned into the regional one. With ','
  // set, "7..5" is echoed as "7,,5"; with '.', "7,,5" is echoed as "7..5". Texts above the maximum
  // are named by their number rather than quoted.
  const Case cases[] = {{',', "7..5", "\"7,,5\" is geen correct punt."},
                        {',', "1,2,3", "\"1,2,3\" is geen correct punt."},
                        {',', ",", "\",\" is geen correct punt."},
                        {',', "5 5", "\"5 5\" is geen correct punt."},
                        {',', "10,5", "10,5 is meer dan het maximum."},
                        {'.', "10.5", "10.5 is meer dan het maximum."},
                        {'.', "7,,5", "\"7..5\" is geen correct punt."}};
  // Aerts has a value, Claes none, Dubois only an absence code: each is refused alike.
  for (TLeerling* leerling : {aerts, claes, dubois}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(leerling->Naam() + " " + c.typed);
      RegionalSettings().DecimalSeparator = c.separator;
      // The global count is taken before the form opens, to prove afterwards that a refused text
      // creates no point.
      const int puntenBefore = notilo->Punten()->Count();
      form = Open(t1);
      const int row = RowOf(leerling);
      const QString before = Cell(row, Col::colPunt);
      // Clearing the recorded prompts means MessageTexts holds only this case's message. The mrOK
      // that follows answers that message.
      prompts_->Asked.clear();
      Answer(mrOK);
      Type(row, Col::colPunt, c.typed);
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_EQ(Cell(row, Col::colPunt), before);
      EXPECT_EQ(notilo->Punten()->Count(), puntenBefore);
      // Claes has no point, so the clean-state check applies only to Aerts and Dubois.
      if (TBasePunt* punt = PuntOf(leerling, t1)) {
        EXPECT_EQ(punt->ObjectState(), posClean);
      }
      // The refused cell is open again with the keyboard focus in it, so the
      // next keys correct the point and Enter never reaches OK.
      EXPECT_EQ(CurrentRow(), row);
      EXPECT_EQ(CurrentColumn(), Col::colPunt);
      ASSERT_NE(Editor(), nullptr);
      EXPECT_EQ(QApplication::focusWidget(), EditorInput());
      // Typing 3 and pressing Return gives a value of exactly 3, so nothing of the refused text is
      // left in front of the new key.
      QTest::keyClicks(QApplication::focusWidget(), "3");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_EQ(PuntOf(leerling, t1)->GetValue()->GetAsFloat(), Fx("3"));
      // The form is still visible, which shows that the Return went to the editor and did not
      // trigger OK.
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(CurrentRow(), row + 1);
      Answer(mrYes);
      form->reject();
    }
  }
}

TEST_F(IngavePuntenTest, ANegativeNumberPastedIntoTheEditorIsNoPoint) {
  form = Open(t1);
  QGuiApplication::clipboard()->setText("-3");
  Grid()->setCurrentIndex(Grid()->model()->index(RowOf(claes), Col::colPunt));
  QTest::keyClick(Grid(), Qt::Key_F2);
  // Pasting goes around the key filter, so "-3" does reach the editor. It is checked only when the
  // edit is committed with Return.
  QTest::keyClick(EditorInput(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(qobject_cast<QLineEdit*>(Editor())->text(), "-3");
  Answer(mrOK);
  QTest::keyClick(EditorInput(), Qt::Key_Return);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"\"-3\" is geen correct punt."});
  // The refused paste leaves Claes without any point.
  EXPECT_EQ(PuntOf(claes, t1), nullptr);
}

TEST_F(IngavePuntenTest, TheSameValueAgainChangesNothing) {
  form = Open(t1);
  // "7,50" equals Aerts' stored 7,5, so the point stays posClean and is not marked as changed.
  Type(0, Col::colPunt, "7,50");
  EXPECT_EQ(PuntOf(aerts, t1)->ObjectState(), posClean);
  // Opening and leaving the editor of a rounded value keeps every decimal.
  PuntOf(janssens, t1)->GetValue()->SetAsFloat(Fx("8.125"));
  PuntOf(janssens, t1)->SetObjectState(posClean);
  Grid()->setCurrentIndex(Grid()->model()->index(RowOf(janssens), Col::colPunt));
  QTest::keyClick(Grid(), Qt::Key_F2);
  ASSERT_NE(Editor(), nullptr);
  // The editor opens with the rounded display text 8,13. Committing that text unchanged must still
  // keep 8.125 and leave the state clean.
  EXPECT_EQ(qobject_cast<QLineEdit*>(Editor())->text(), "8,13");
  QTest::keyClick(EditorInput(), Qt::Key_Return);
  EXPECT_EQ(PuntOf(janssens, t1)->GetValue()->GetAsFloat(), Fx("8.125"));
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posClean);
}

TEST_F(IngavePuntenTest, LettersCannotBeTypedAsANumberButAreTheValueOfALettersTest) {
  form = Open(t1);
  const int row = RowOf(claes);
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  // On the grid a letter does not even open the editor.
  QTest::keyClicks(Grid(), "a");
  // The first key must be one the number filter allows before the editor opens at all. The digit 8
  // that follows does open it.
  EXPECT_EQ(Editor(), nullptr);
  QTest::keyClicks(Grid(), "8");
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClicks(EditorInput(), "x-+e,5%");
  // Of "x-+e,5%", only ",5" passes the filter, which gives "8,5".
  EXPECT_EQ(qobject_cast<QLineEdit*>(Editor())->text(), "8,5");
  QTest::keyClick(EditorInput(), Qt::Key_Return);
  EXPECT_EQ(PuntOf(claes, t1)->GetValue()->GetAsFloat(), Fx("8.5"));
  // The other columns take letters.
  Type(row, Col::colOpmerking, "Ziek");
  EXPECT_EQ(PuntOf(claes, t1)->Commentaar(), "Ziek");
  Answer(mrYes);
  form->reject();

  form = Open(letters);
  // Surrounding spaces are trimmed, so " A+ " is stored as "A+".
  Type(RowOf(claes), Col::colPunt, " A+ ");
  ASSERT_NE(PuntOf(claes, letters), nullptr);
  EXPECT_EQ(PuntOf(claes, letters)->GetValue()->GetAsString(), "A+");
  EXPECT_EQ(Cell(RowOf(claes), Col::colPunt), "A+");
  Type(0, Col::colPunt, "ZEERGOED");
  // A letters value is cut to its first five characters: "ZEERGOED" becomes "ZEERG".
  EXPECT_EQ(PuntOf(aerts, letters)->GetValue()->GetAsString(), "ZEERG");
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(IngavePuntenTest, AbsenceCodesArePickedFromTheConfiguredOnes) {
  form = Open(t1);
  const int row = RowOf(claes);
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colAfwezig));
  QTest::keyClick(Grid(), Qt::Key_F2);
  auto* combo = qobject_cast<QComboBox*>(Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  // Index 0 is the empty entry, which the following items come after.
  EXPECT_EQ(items, (std::vector<std::string>{"", "Z", "A", "GW"}));
  // Because of the empty first entry, item 3 carries a pointer to configured code 2. Each item's
  // data is offset by one from the configuration's index.
  EXPECT_EQ(combo->itemData(3).value<quintptr>(),
            reinterpret_cast<quintptr>(notilo->Configuratie()->AfwezigCodes()->Items(2)));
  // The code is stored as soon as it is chosen.
  QTest::keyClicks(combo, "G");
  // Keyboard search on "G" selects GW. The point is created at that moment, before any Return is
  // pressed.
  ASSERT_NE(PuntOf(claes, t1), nullptr);
  EXPECT_EQ(PuntOf(claes, t1)->AfwezigheidsCode(), "GW");
  EXPECT_EQ(PuntOf(claes, t1)->ObjectState(), posCreate);
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_EQ(CurrentRow(), row + 1);
  EXPECT_EQ(Cell(row, Col::colAfwezig), "GW");

  // Typed on the grid, the first key picks the code.
  Type(RowOf(aerts), Col::colAfwezig, "a");
  EXPECT_EQ(PuntOf(aerts, t1)->AfwezigheidsCode(), "A");
  // The empty entry takes a code away again.
  Grid()->setCurrentIndex(Grid()->model()->index(RowOf(dubois), Col::colAfwezig));
  QTest::keyClick(Grid(), Qt::Key_F2);
  qobject_cast<QComboBox*>(Editor())->setCurrentIndex(0);
  // Dubois' only content was the code. Once it is cleared, the point is marked for deletion and
  // PuntOf no longer finds it.
  EXPECT_EQ(PuntOf(dubois, t1), nullptr) << "a point with nothing left is marked for deletion";

  // A code that is not configured changes nothing.
  form->Mediator()->CommitEdit(RowOf(janssens), Col::colAfwezig, "X");
  EXPECT_EQ(PuntOf(janssens, t1)->AfwezigheidsCode(), "");
  form->Mediator()->CommitEdit(RowOf(janssens), Col::colAfwezig, "gw");
  EXPECT_EQ(PuntOf(janssens, t1)->AfwezigheidsCode(), "GW");

  // A code the list does not offer stays as long as the teacher picks nothing.
  PuntOf(wouters, t1)->SetAfwezigheidsCode("X");
  PuntOf(wouters, t1)->SetObjectState(posClean);
  Grid()->setCurrentIndex(Grid()->model()->index(RowOf(wouters), Col::colAfwezig));
  QTest::keyClick(Grid(), Qt::Key_F2);
  ASSERT_NE(Editor(), nullptr);
  QTest::keyClick(EditorInput(), Qt::Key_Return);
  EXPECT_EQ(PuntOf(wouters, t1)->AfwezigheidsCode(), "X");
  EXPECT_EQ(PuntOf(wouters, t1)->ObjectState(), posClean);
}

TEST_F(IngavePuntenTest, CommentsAreTypedPastedOrWrittenInTheTextDialog) {
  form = Open(t1);
  const int row = RowOf(claes);
  Type(row, Col::colOpmerking, "Had geen rekenmachine");
  ASSERT_NE(PuntOf(claes, t1), nullptr);
  EXPECT_EQ(PuntOf(claes, t1)->Commentaar(), "Had geen rekenmachine");
  EXPECT_EQ(PuntOf(claes, t1)->ObjectState(), posCreate);
  // IsEmpty refers to the point's value only. This point holds nothing but a comment.
  EXPECT_TRUE(PuntOf(claes, t1)->IsEmpty());

  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colOpmerking));
  QTest::keyClick(Grid(), Qt::Key_F2);
  auto* edit = qobject_cast<QLineEdit*>(EditorInput());
  ASSERT_NE(edit, nullptr);
  // The comment editor accepts at most 255 characters, the same limit that paste enforces below.
  EXPECT_EQ(edit->maxLength(), 255);

  // The button opens the text dialog on the comment as it is, typed text included.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, " vandaag");
  std::string shown;
  // The single-shot timer runs once the modal text dialog has started its event loop. It reads
  // what the dialog shows, replaces the text and accepts.
  QTimer::singleShot(0, [&shown] {
    auto* memo = qobject_cast<TEditMemoForm*>(QApplication::activeModalWidget());
    if (memo == nullptr) return;
    shown = memo->Text();
    memo->Memo1->setPlainText("Rekenmachine vergeten\nvolgende keer mee");
    memo->accept();
  });
  auto* button = Editor()->findChild<QToolButton*>("BOpmerking");
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(shown, "Had geen rekenmachine vandaag");
  // Line breaks are stored as CR LF. The cell shows each one as a single space.
  EXPECT_EQ(PuntOf(claes, t1)->Commentaar(), "Rekenmachine vergeten\r\nvolgende keer mee");
  EXPECT_EQ(Cell(row, Col::colOpmerking), "Rekenmachine vergeten volgende keer mee");

  // Cancelled, the text dialog changes nothing.
  QTimer::singleShot(0, [] {
    if (auto* memo = qobject_cast<TEditMemoForm*>(QApplication::activeModalWidget())) memo->reject();
  });
  // EditOpmerking opens the text dialog for a row directly, without the editor's button.
  form->EditOpmerking(row);
  EXPECT_EQ(PuntOf(claes, t1)->Commentaar(), "Rekenmachine vergeten\r\nvolgende keer mee");

  // The text dialog starts from the stored comment.
  QTimer::singleShot(0, [&shown] {
    auto* memo = qobject_cast<TEditMemoForm*>(QApplication::activeModalWidget());
    if (memo == nullptr) return;
    shown = memo->Text();
    memo->Memo1->setPlainText("Inhaaltoets");
    memo->accept();
  });
  form->EditOpmerking(RowOf(janssens));
  EXPECT_EQ(shown, "goed");
  EXPECT_EQ(PuntOf(janssens, t1)->Commentaar(), "Inhaaltoets");
  // Janssens already had a stored point, so changing its comment gives posUpdate rather than
  // posCreate.
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posUpdate);
}

TEST_F(IngavePuntenTest, PasteSetsTheCommentOfTheCurrentRowWhateverColumnIsCurrent) {
  form = Open(t1);
  const int row = RowOf(janssens);
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  QGuiApplication::clipboard()->setText("Was ziek\r\nhaalt in");
  // Paste acts on the current row even while the current column is colPunt. It sets only the
  // comment and leaves the value 9 untouched.
  QTest::keySequence(Grid(), QKeySequence::Paste);
  EXPECT_EQ(PuntOf(janssens, t1)->Commentaar(), "Was ziek\r\nhaalt in");
  EXPECT_EQ(PuntOf(janssens, t1)->GetValue()->GetAsFloat(), Fx("9"));
  EXPECT_EQ(Cell(row, Col::colOpmerking), "Was ziek haalt in");

  // A pupil without a point gets one holding the comment; a long text is cut to 255 characters.
  const QString lang = QString(300, QChar(0x00E9));
  QGuiApplication::clipboard()->setText(lang);
  Grid()->setCurrentIndex(Grid()->model()->index(RowOf(claes), Col::colNr));
  QTest::keySequence(Grid(), QKeySequence::Paste);
  ASSERT_NE(PuntOf(claes, t1), nullptr);
  EXPECT_EQ(QString::fromStdString(PuntOf(claes, t1)->Commentaar()), lang.left(255));
  EXPECT_TRUE(PuntOf(claes, t1)->IsEmpty());
}

TEST_F(IngavePuntenTest, EnterAndTabMoveDownShiftTabUpEscapeForgetsTheTypedText) {
  form = Open(t1);
  // The last argument to Type is the key that ends the editing. Tab, like Enter, commits the value
  // and moves one row down.
  Type(0, Col::colPunt, "5", Qt::Key_Tab);
  EXPECT_EQ(CurrentRow(), 1);
  Type(1, Col::colPunt, "6", Qt::Key_Enter);
  EXPECT_EQ(CurrentRow(), 2);
  // Backtab commits the 7 and moves up, from row 2 to row 1.
  Type(2, Col::colPunt, "7", Qt::Key_Backtab);
  EXPECT_EQ(CurrentRow(), 1);
  EXPECT_EQ(PuntOf(aerts, t1)->GetValue()->GetAsFloat(), Fx("5"));
  EXPECT_EQ(PuntOf(claes, t1)->GetValue()->GetAsFloat(), Fx("6"));
  EXPECT_EQ(PuntOf(dubois, t1)->GetValue()->GetAsFloat(), Fx("7"));
  // Without an editor, Enter and Tab move on as well; the last row stays.
  QTest::keyClick(Grid(), Qt::Key_Return);
  QTest::keyClick(Grid(), Qt::Key_Tab);
  QTest::keyClick(Grid(), Qt::Key_Tab);
  QTest::keyClick(Grid(), Qt::Key_Tab);
  EXPECT_EQ(CurrentRow(), 4);
  EXPECT_EQ(CurrentColumn(), Col::colPunt);
  EXPECT_TRUE(Grid()->hasFocus());

  // Escape discards the typed 8, so Wouters keeps 4 and stays clean. The form also stays open,
  // because the Escape went to the editor and not to the dialog.
  Type(4, Col::colPunt, "8", Qt::Key_Escape);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(PuntOf(wouters, t1)->GetValue()->GetAsFloat(), Fx("4"));
  EXPECT_EQ(PuntOf(wouters, t1)->ObjectState(), posClean);
  EXPECT_TRUE(form->isVisible());
  Type(3, Col::colOpmerking, "weg", Qt::Key_Escape);
  EXPECT_EQ(PuntOf(janssens, t1)->Commentaar(), "goed");
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posClean);

  // Moving to another cell with the mouse or the arrows keeps what was typed.
  Type(4, Col::colPunt, "3", Qt::Key_unknown);
  // Changing the current cell commits the open editor, as the next check shows.
  Grid()->setCurrentIndex(Grid()->model()->index(0, Col::colOpmerking));
  EXPECT_EQ(PuntOf(wouters, t1)->GetValue()->GetAsFloat(), Fx("3"));
}

TEST_F(IngavePuntenTest, EmptyingACellClearsThePoint) {
  form = Open(t1);
  Type(RowOf(aerts), Col::colPunt, "");
  // A stored point without anything left is deleted on OK.
  TBasePunt* punt = nullptr;
  // The group's list is walked directly, because PuntOf does not return a point that is marked for
  // deletion.
  for (TtiObject* obj : *groep->Punten())
    if (static_cast<TBasePunt*>(obj)->Leerling() == aerts && static_cast<TBasePunt*>(obj)->Toets() == t1)
      punt = static_cast<TBasePunt*>(obj);
  ASSERT_NE(punt, nullptr);
  // Aerts' point held only a value, so emptying it marks it posDelete.
  EXPECT_EQ(punt->ObjectState(), posDelete);
  EXPECT_EQ(Cell(RowOf(aerts), Col::colPunt), "");
  // Janssens keeps his point for its comment.
  Type(RowOf(janssens), Col::colPunt, "");
  EXPECT_TRUE(PuntOf(janssens, t1)->IsEmpty());
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posUpdate);
  // Typing a value again brings the point that was marked for deletion back as posUpdate.
  Type(RowOf(aerts), Col::colPunt, "2");
  EXPECT_EQ(punt->ObjectState(), posUpdate);
  EXPECT_EQ(punt->GetValue()->GetAsFloat(), Fx("2"));
}

TEST_F(IngavePuntenTest, AverageAndMedianFollowEveryEdit) {
  form = Open(t1);
  QAbstractItemModelTester tester(form->Mediator(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  struct Step {
    int row;
    int column;
    const char* typed;
    const char* gemiddelde;
    const char* mediaan;
  };
  // Start: 7,5 9 4.
  const Step steps[] = {{1, Col::colPunt, "8,5", "7,25", "8"},    // 7,5 8,5 9 4
                        {2, Col::colPunt, "10", "7,8", "8,5"},    // + 10: an absent pupil with a value counts
                        {4, Col::colPunt, "", "8,75", "8,75"},    // Wouters cleared
                        {0, Col::colAfwezig, "Z", "8,75", "8,75"}};
  // Step 1: (7,5+8,5+9+4)/4 = 29/4 = 7,25, and the median of 4, 7,5, 8,5, 9 is (7,5+8,5)/2 = 8.
  // Step 2: 39/5 = 7,8, with median 8,5. Step 3: 35/4 = 8,75, and the median of 7,5, 8,5, 9, 10 is
  // also 8,75. Step 4: giving Aerts an absence code keeps his 7,5 in the statistics, so nothing
  // changes.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    Type(s.row, s.column, s.typed);
    EXPECT_EQ(Text(form->LGemiddelde()), s.gemiddelde);
    EXPECT_EQ(Text(form->LMediaan()), s.mediaan);
  }
}

TEST_F(IngavePuntenTest, StandaardFillsEveryEmptyPointAlsoThoseWithAnAbsenceCode) {
  form = Open(t1);
  // Pending action updates are processed first, so that isEnabled reflects the current state.
  FlushActionUpdates();
  EXPECT_TRUE(form->ADefault()->isEnabled());
  // The queued answer is the input prompt's OK together with the text "6".
  Answer(mrOK, "6");
  form->BDefault()->click();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::Input);
  EXPECT_EQ(Asked()[0].Caption, "Standaard waarde");
  EXPECT_EQ(Asked()[0].Text, "Standaard waarde voor lege punten");
  // The prompt starts with no value filled in.
  EXPECT_EQ(Asked()[0].Value, "");
  std::vector<QString> punten;
  for (int r = 0; r < 5; ++r) punten.push_back(Cell(r, Col::colPunt));
  // Claes, who had no point, and Dubois, who had only the code Z, both get 6. The points that
  // already had a value are kept.
  EXPECT_EQ(punten, (std::vector<QString>{"7,5", "6", "6", "9", "4"}));
  EXPECT_EQ(PuntOf(dubois, t1)->AfwezigheidsCode(), "Z");
  EXPECT_EQ(PuntOf(claes, t1)->ObjectState(), posCreate);
  // Janssens already had a value, so he is not touched and stays clean.
  EXPECT_EQ(PuntOf(janssens, t1)->ObjectState(), posClean);
  // (7,5+6+6+9+4)/5 = 32,5/5 = 6,5.
  EXPECT_EQ(Text(form->LGemiddelde()), "6,5");
}

TEST_F(IngavePuntenTest, StandaardOutsideZeroToTheMaximumChangesNothing) {
  // "11" and "10,01" are above the maximum of 10 and "-1" is below 0; "zes" and "" are not
  // numbers. Every one of them gives the same message.
  for (const char* answer : {"11", "-1", "zes", "", "10,01"}) {
    SCOPED_TRACE(answer);
    form = Open(t1);
    prompts_->Asked.clear();
    Answer(mrOK, answer);
    // Two answers are queued: the first for the input prompt and the second for the message that
    // refuses it.
    Answer(mrOK);
    form->ADefaultExecute();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Standaardwaarde moet tussen 0,00 en 10,00 liggen..."});
    EXPECT_EQ(PuntOf(claes, t1), nullptr);
    EXPECT_EQ(PuntOf(dubois, t1)->ObjectState(), posClean);
    form->reject();
  }
  // Cancelled: nothing asked further, nothing changed.
  form = Open(t1);
  prompts_->Asked.clear();
  Answer(mrCancel);
  form->ADefaultExecute();
  // Only the input prompt was asked. Cancelling it shows no message.
  EXPECT_EQ(Asked().size(), 1u);
  EXPECT_EQ(PuntOf(claes, t1), nullptr);
  // The maximum itself is accepted.
  Answer(mrOK, "10");
  form->ADefaultExecute();
  EXPECT_EQ(PuntOf(claes, t1)->GetValue()->GetAsFloat(), Fx("10"));

  // Only a numeric test has a default point.
  form = Open(letters);
  FlushActionUpdates();
  EXPECT_FALSE(form->ADefault()->isEnabled());
  EXPECT_FALSE(form->BDefault()->isEnabled());
}

TEST_F(IngavePuntenTest, ATypedOverTotalIsCalculatedAgainByPuntHerberekenen) {
  form = Open(totaal);
  const int row = RowOf(aerts);
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  FlushActionUpdates();
  // Recalculating is disabled while the current point still holds its calculated value.
  EXPECT_FALSE(form->AHerberekenen()->isEnabled());

  Type(row, Col::colPunt, "18", Qt::Key_unknown);
  // The Return commits the 18 that Type left open in the editor.
  QTest::keyClick(EditorInput(), Qt::Key_Return);
  auto* punt = dynamic_cast<TBerekenPunt*>(PuntOf(aerts, totaal));
  ASSERT_NE(punt, nullptr);
  EXPECT_TRUE(punt->TochIngegeven());
  EXPECT_EQ(Cell(row, Col::colPunt), "18");
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  FlushActionUpdates();
  EXPECT_TRUE(form->AHerberekenen()->isEnabled());
  // Recalculating gives 2*7,5 = 15 again and clears the typed-over mark. The average returns to
  // 13,67.
  form->ButHerberekenen()->click();
  EXPECT_FALSE(punt->TochIngegeven());
  EXPECT_EQ(Cell(row, Col::colPunt), "15");
  EXPECT_EQ(Text(form->LGemiddelde()), "13,67");
  FlushActionUpdates();
  EXPECT_FALSE(form->AHerberekenen()->isEnabled());

  // Emptying a calculated value blanks the report point: typed over without
  // a value, until recalculated.
  Type(row, Col::colPunt, "");
  EXPECT_TRUE(punt->TochIngegeven());
  EXPECT_TRUE(punt->IsEmpty());
  EXPECT_EQ(Cell(row, Col::colPunt), "");
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  form->AHerberekenenExecute();
  EXPECT_FALSE(punt->TochIngegeven());
  EXPECT_EQ(Cell(row, Col::colPunt), "15");
  // So does one typed over first.
  Type(row, Col::colPunt, "12");
  Type(row, Col::colPunt, "");
  EXPECT_TRUE(punt->TochIngegeven());
  EXPECT_EQ(Cell(row, Col::colPunt), "");
  Grid()->setCurrentIndex(Grid()->model()->index(row, Col::colPunt));
  form->AHerberekenenExecute();
  EXPECT_FALSE(punt->TochIngegeven());
  EXPECT_EQ(Cell(row, Col::colPunt), "15");

  // Above the total's maximum is refused.
  Answer(mrOK);
  Type(row, Col::colPunt, "21");
  EXPECT_EQ(MessageTexts().back(), "21 is meer dan het maximum.");
  // The refused 21 leaves the point as calculated.
  EXPECT_FALSE(punt->TochIngegeven());
}


TEST_F(IngavePuntenTest, TheAbsenceListOpensByClickArrowF4AndAltDownAndACodeIsChosenEitherWay) {
  struct Case {
    const char* way;
    bool mouse;  // the code is chosen with the mouse, else with the keys
  };
  // The pairs are set so that click and F4 choose the code with the mouse, while arrow and
  // Alt+Down choose it with the keys.
  const Case cases[] = {{"click", true}, {"arrow", false}, {"F4", true}, {"Alt+Down", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    form = Open(t1);
    const int row = RowOf(claes);
    const QModelIndex index = Grid()->model()->index(row, Col::colAfwezig);
    const QRect rect = Grid()->visualRect(index);
    const std::string way = c.way;
    if (way == "click" || way == "arrow") {
      // The "arrow" case clicks 4 pixels inside the cell's right edge instead of at its centre.
      const QPoint at = way == "click" ? rect.center() : QPoint(rect.right() - 4, rect.center().y());
      QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at);
    } else {
      Grid()->setCurrentIndex(index);
      if (way == "F4")
        QTest::keyClick(Grid(), Qt::Key_F4);
      else
        QTest::keyClick(Grid(), Qt::Key_Down, Qt::AltModifier);
    }
    auto* combo = qobject_cast<QComboBox*>(Editor());
    ASSERT_NE(combo, nullptr);
    // The list stays open until a code is chosen.
    QTest::qWait(50);
    ASSERT_TRUE(combo->view()->isVisible());
    if (c.mouse) {
      const QRect item = combo->view()->visualRect(combo->model()->index(2, 0));
      QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, item.center());
    } else {
      // Starting from the empty entry, two Downs reach index 2, which is "A", the same item the
      // mouse case clicks.
      QTest::keyClick(combo->view(), Qt::Key_Down);
      QTest::keyClick(combo->view(), Qt::Key_Down);
      QTest::keyClick(combo->view(), Qt::Key_Return);
    }
    EXPECT_TRUE(QTest::qWaitFor([combo] { return !combo->view()->isVisible(); }));
    ASSERT_NE(PuntOf(claes, t1), nullptr);
    EXPECT_EQ(PuntOf(claes, t1)->AfwezigheidsCode(), "A");
    EXPECT_EQ(Cell(row, Col::colAfwezig), "A");
    Answer(mrYes);
    form->reject();
    // The dialog is destroyed before the next case opens a new one.
    form.reset();
  }
}

TEST_F(IngavePuntenTest, NumbersAtTheEdgeOfTheRangeOpenAndASumBeyondItIsRefused) {
  // A calculated column whose maximum and formula lie at the very edge opens;
  // the header rounds the maximum without overflow.
  totaal->SetFormule("T1*922337203685");
  // The maximum is set to the largest raw value TFixed can hold. The header must round it to one
  // decimal without overflowing.
  totaal->SetMaximum(TFixed::FromRaw(std::numeric_limits<int64_t>::max()));
  form = Open(totaal);
  EXPECT_EQ(Text(form->LPunten()), "Maximum: 922337203685477,6");
  EXPECT_FALSE(Cell(RowOf(aerts), Col::colPunt).isEmpty());
  EXPECT_FALSE(Text(form->LGemiddelde()).empty());
  form.reset();

  // Claes' value still fits the column's sum; Dubois' then no longer does
  // and is refused before anything is written.
  t1->SetMaximum(TFixed::FromRaw(std::numeric_limits<int64_t>::max()));
  form = Open(t1);
  // This fits on its own, but it brings the column's sum close to the edge of its range, with
  // Aerts' 7,5, Janssens' 9 and Wouters' 4 added to it.
  Type(RowOf(claes), Col::colPunt, "900000000000000");
  EXPECT_TRUE(ErrorTexts().empty());
  ASSERT_NE(PuntOf(claes, t1), nullptr);
  const std::string gemiddelde = Text(form->LGemiddelde());
  const std::string message =
      "100000000000000 is te groot: de som van de punten van deze kolom kan niet meer berekend worden.";
  // mrOK answers the error message that the next Type brings up.
  Answer(mrOK);
  Type(RowOf(dubois), Col::colPunt, "100000000000000");
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{message});
  // The value is refused before anything is written, so Dubois stays empty and clean and the
  // average does not change.
  EXPECT_TRUE(PuntOf(dubois, t1)->IsEmpty());
  EXPECT_EQ(PuntOf(dubois, t1)->ObjectState(), posClean);
  EXPECT_EQ(Text(form->LGemiddelde()), gemiddelde);

  // So is a default that would fill the empty point beyond the range.
  Grid()->DiscardEditor();
  prompts_->Asked.clear();
  // The first answer is the default value and the second is the OK on the error. The default would
  // fill Dubois' empty point with the same value that was refused.
  Answer(mrOK, "100000000000000");
  Answer(mrOK);
  form->ADefaultExecute();
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{message});
  EXPECT_TRUE(PuntOf(dubois, t1)->IsEmpty());
}

}  // namespace
}  // namespace notilo
