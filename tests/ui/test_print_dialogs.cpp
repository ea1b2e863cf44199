// The print preparation dialog and the text dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/datetime.h"
#include "base/safefile.h"
#include "core/config.h"
#include "tests/ui/print_fixture.h"
#include "ui/print/dlgeditmemotext.h"
#include "ui/print/dlgprepareprint.h"

namespace notilo {
namespace {

// Drives two Qt dialogs as a teacher would and checks what they show, what they return and what
// they write to the configuration. Lines and Checks read a QListWidget row by row, and ClickCheck
// flips one row's check state; the form reacts to that flip as it would to a click.
// PreparePrintTest adds two tests beside the fixture's t1 and lists all three in kandidaten, and
// each test gives a form a test or that list before showing it. Prompts are answered from a queue
// that Answer fills before the click that raises them, and each prompt is recorded in Asked.
// EditMemoTest works through a zero-delay timer because EditMemoText blocks in a modal loop.
QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int row = 0; row < list.count(); ++row) lines << list.item(row)->text();
  return lines;
}

// Rows come back in the same order as Lines gives them, so the two results can be compared index
// by index against the tests the form shows.
std::vector<Qt::CheckState> Checks(const QListWidget& list) {
  std::vector<Qt::CheckState> checks;
  for (int row = 0; row < list.count(); ++row) checks.push_back(list.item(row)->checkState());
  return checks;
}

// Clicks the check box of a line, as the teacher does.
void ClickCheck(QListWidget& list, int row) {
  // Flipping the state rather than setting it lets one helper both tick and untick a row.
  QListWidgetItem* item = list.item(row);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Adds a test dated 3 Feb 2024 and one with date 0, which the form shows as having no date.
// kandidaten holds the tests out of display order (FEB, EX, T1), so the form's sorting shows in
// the list test.
class PreparePrintTest : public testing::PrintFixture {
protected:
  void SetUp() override {
    PrintFixture::SetUp();
    februari = AddToets("FEB", "Meetkunde", 10, EncodeDate(2024, 2, 3));
    examen = AddToets("EX", "Examen", 50, 0);
    kandidaten.Add(static_cast<TtiObject*>(februari));
    kandidaten.Add(static_cast<TtiObject*>(examen));
    kandidaten.Add(static_cast<TtiObject*>(t1));
  }
  void TearDown() override {
    // Emptied before the fixture's own teardown, so the list holds no pointers while that teardown
    // runs.
    kandidaten.Clear();
    PrintFixture::TearDown();
  }

  TIngaveToets* februari = nullptr;
  TIngaveToets* examen = nullptr;
  TPrintToetsList kandidaten;
};

// Without a test, the form defaults to two decimals within 0..5, single-test printing and
// portrait. The font edit is disabled and changes only through the button.
TEST_F(PreparePrintTest, StartsWithTheSelectedTestTwoDecimalsAndPortrait) {
  TPreparePrintForm form;
  EXPECT_EQ(form.windowTitle(), "Afdrukken resultaat toetsen");
  EXPECT_EQ(form.objectName(), "PreparePrintForm");
  EXPECT_EQ(form.edtNoDecimals->value(), 2);
  EXPECT_EQ(form.edtNoDecimals->minimum(), 0);
  EXPECT_EQ(form.edtNoDecimals->maximum(), 5);
  EXPECT_EQ(form.lblNoOfDecimals->text(), "Aantal decimalen");
  EXPECT_EQ(form.lblNoOfDecimals->buddy(), form.edtNoDecimals);
  EXPECT_FALSE(form.edtFontSelect->isEnabled());
  EXPECT_EQ(form.btnFontSelect->text(), "...");
  EXPECT_TRUE(form.RBSingle->isChecked());
  EXPECT_EQ(form.RBSingle->text(), "Druk details af voor geselecteerde toets");
  EXPECT_EQ(form.CBHideGroupNameColumn->text(), "Klas niet tonen naast leerling.");
  EXPECT_EQ(form.RBMulti->text(), "Druk punten af van meerdere toetsen");
  EXPECT_EQ(form.CBSelectAllNothing->text(), "Selectie alles/niets");
  EXPECT_EQ(form.RGOrientation->title(), "Orientatie");
  EXPECT_EQ(form.RBStaand->text(), "Staand (9 kolommen/blad)");
  EXPECT_EQ(form.RBLiggend->text(), "Liggend (15 kolommen/blad)");
  EXPECT_TRUE(form.RBStaand->isChecked());
  EXPECT_EQ(form.BPDlg->button(QDialogButtonBox::Cancel)->text(), "&Annuleren");
  EXPECT_FALSE(form.IsMulti());
  EXPECT_FALSE(form.IsLandscape());

  // SetToets puts the test's description, here Breuken, into the single-choice label.
  form.SetToets(t1);
  EXPECT_EQ(form.RBSingle->text(), "Druk details af van geselecteerde toets (Breuken)");
  // Set after construction but before show, and the edit still shows it, so the form reads the
  // report font when shown rather than when built.
  GEnvironment()->SetReportFontName("DejaVu Sans");
  form.show();
  EXPECT_EQ(form.edtFontSelect->text(), "DejaVu Sans");
  EXPECT_TRUE(form.CBHideGroupNameColumn->isEnabled());
  form.RBLiggend->click();
  EXPECT_TRUE(form.IsLandscape());
}

// kandidaten was filled FEB, EX, T1. The form lists dated tests by date (12/01 before 03/02, day
// first), then undated ones. ToetsOfLine maps each row back to the same object, and filling the
// list ticks nothing.
TEST_F(PreparePrintTest, TheTestsAreListedDatedOnesFirstByDateThenTheOthersByCode) {
  TPreparePrintForm form;
  form.SetToetsen(&kandidaten);
  EXPECT_EQ(Lines(*form.CLBToetsen), (QStringList{"12/01/2024 : Breuken (T1)", "03/02/2024 : Meetkunde (FEB)",
                                                  "(geen datum) : Examen (EX)"}));
  EXPECT_EQ(Checks(*form.CLBToetsen), std::vector<Qt::CheckState>(3, Qt::Unchecked));
  EXPECT_EQ(form.ToetsOfLine(0), t1);
  EXPECT_EQ(form.ToetsOfLine(1), februari);
  EXPECT_EQ(form.ToetsOfLine(2), examen);
  EXPECT_TRUE(form.RBSingle->isChecked());
}

TEST_F(PreparePrintTest, TickingATestChoosesSeveralAndChoosingOneUnticksThemAll) {
  TPreparePrintForm form;
  form.SetToets(t1);
  form.SetToetsen(&kandidaten);
  form.show();
  // Ticking row 2 (EX) alone switches to several tests and disables the group-column option, which
  // single mode enables again.
  ClickCheck(*form.CLBToetsen, 2);
  EXPECT_TRUE(form.IsMulti());
  EXPECT_FALSE(form.CBHideGroupNameColumn->isEnabled());
  EXPECT_TRUE(form.RGOrientation->isEnabled());
  EXPECT_TRUE(form.CLBToetsen->isEnabled());
  ClickCheck(*form.CLBToetsen, 0);
  TPrintToetsList gekozen;
  // The chosen tests come back in list order, T1 before EX, not in the order the rows were ticked.
  form.GetSelectedToetsen(gekozen);
  ASSERT_EQ(gekozen.Count(), 2);
  EXPECT_EQ(gekozen.GetItems(0), t1);
  EXPECT_EQ(gekozen.GetItems(1), examen);

  // Going back to one test unticks every row.
  form.RBSingle->click();
  EXPECT_FALSE(form.IsMulti());
  EXPECT_TRUE(form.CBHideGroupNameColumn->isEnabled());
  EXPECT_EQ(Checks(*form.CLBToetsen), std::vector<Qt::CheckState>(3, Qt::Unchecked));

  // The first click ticks all three rows and chooses multi; the second unticks them and stays in
  // multi.
  form.CBSelectAllNothing->click();
  EXPECT_TRUE(form.IsMulti());
  EXPECT_EQ(Checks(*form.CLBToetsen), std::vector<Qt::CheckState>(3, Qt::Checked));
  form.CBSelectAllNothing->click();
  EXPECT_TRUE(form.IsMulti());
  EXPECT_EQ(Checks(*form.CLBToetsen), std::vector<Qt::CheckState>(3, Qt::Unchecked));
  // gekozen held two tests and now counts 0, so GetSelectedToetsen empties its target before
  // filling it.
  form.GetSelectedToetsen(gekozen);
  EXPECT_EQ(gekozen.Count(), 0);
}

// With the list given but nothing chosen, OK is refused with a message that depends on the mode,
// and the form stays open. A usable choice then closes it as Accepted without a second prompt.
TEST_F(PreparePrintTest, OKWithoutAUsableSelectionIsRefusedAndTheDialogStaysOpen) {
  struct TCase {
    bool Multi;
    std::string Message;
  };
  for (const TCase& c : {TCase{true, "U dient een of meerdere toetsen aan te vinken die afgedrukt moeten worden."},
                         TCase{false, "U dient de toets aan te duiden die afgedrukt moet worden."}}) {
    // Asked gathers prompts over the whole fixture, so each case starts from empty.
    prompts_->Asked.clear();
    TPreparePrintForm form;
    form.SetToetsen(&kandidaten);
    form.show();
    if (c.Multi) form.RBMulti->click();
    Answer(mrOK);
    form.BPDlg->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Caption, "Ongeldige selectie");
    EXPECT_EQ(Asked()[0].Text, c.Message);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_TRUE(form.isVisible());

    // Row 1 is FEB in the sorted list; in single mode SetToets supplies the test instead.
    if (c.Multi)
      ClickCheck(*form.CLBToetsen, 1);
    else
      form.SetToets(t1);
    form.BPDlg->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Asked().size(), 1u);
  }
}

// ChooseFont gets the current family by reference and returns whether the choice was accepted. On
// false the edit stays as it was, even though the family was overwritten. Cancel still stores the
// font, both in the environment and in the ini file.
TEST_F(PreparePrintTest, EveryCloseStoresTheChosenFontAlsoCancel) {
  TPreparePrintForm form;
  form.show();
  EXPECT_EQ(form.edtFontSelect->text(), "Helvetica");
  QString offered;
  form.ChooseFont = [&](QString& family) {
    offered = family;
    family = "DejaVu Serif";
    return true;
  };
  form.btnFontSelect->click();
  EXPECT_EQ(offered, "Helvetica");
  EXPECT_EQ(form.edtFontSelect->text(), "DejaVu Serif");
  form.ChooseFont = [](QString& family) {
    family = "Bestaat Niet";
    return false;
  };
  form.btnFontSelect->click();
  EXPECT_EQ(form.edtFontSelect->text(), "DejaVu Serif");

  form.BPDlg->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(GEnvironment()->ReportFontName(), "DejaVu Serif");
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(IniPath(), ini));
  EXPECT_NE(ini.find("ReportFontName=DejaVu Serif"), std::string::npos) << ini;
}

// After OK and after Cancel alike, the file must hold the new font along with its own remote mode
// and website. It must hold none of the local mode, file name or folder that this run set in the
// environment.
TEST_F(PreparePrintTest, PrintingWritesOnlyTheFontAndNeverTheRunsMode) {
  // The teacher's file says online; this run was started with "-o 1 -f file".
  WriteFileSafely(IniPath(), "[Configuration]\nPersistence=pmRemote\nReportFontName=Helvetica\n"
                            "[Synchronization]\nWebSite=https://school.example/\n");
  GEnvironment()->SetPersistence(pmLocal);
  GEnvironment()->SetDBFilename("/tmp/Werkboek.notilo");
  GEnvironment()->SetBoekenmap("/tmp/");
  // The second round reads the file the first round rewrote, so neither close may drop the kept
  // values.
  for (const auto button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
    SCOPED_TRACE(button);
    TPreparePrintForm form;
    form.SetToets(t1);
    form.show();
    form.ChooseFont = [](QString& family) {
      family = "DejaVu Sans";
      return true;
    };
    form.btnFontSelect->click();
    form.BPDlg->button(button)->click();
    std::string ini;
    ASSERT_TRUE(ReadWholeFile(IniPath(), ini));
    for (const char* kept : {"Persistence=pmRemote", "ReportFontName=DejaVu Sans", "WebSite=https://school.example/"})
      EXPECT_NE(ini.find(kept), std::string::npos) << kept << "\n" << ini;
    for (const char* never : {"pmLocal", "Filename", "Boekenmap", "Werkboek"})
      EXPECT_EQ(ini.find(never), std::string::npos) << never << "\n" << ini;
  }
}

class EditMemoTest : public testing::UiTest {
protected:
  // Runs `act` on the text dialog once it is shown modally.
  void WhenShown(std::function<void(TEditMemoForm&)> act) {
    // act is captured by value because the timer outlives the call. The timer fires inside the
    // dialog's modal loop, where the dialog is the active modal widget, and a failed ASSERT_NE
    // leaves only this lambda.
    QTimer::singleShot(0, [act] {
      auto* form = qobject_cast<TEditMemoForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      act(*form);
    });
  }
};

TEST_F(EditMemoTest, OKTakesTheLinesJoinedWithLineBreaksAndCancelKeepsTheText) {
  // The text is stored with CR LF; the memo shows plain LF, and OK joins its lines back with CR
  // LF.
  std::string text = "Eerste\r\ntweede";
  std::string shown;
  WhenShown([&](TEditMemoForm& form) {
    EXPECT_EQ(form.windowTitle(), "Tekst bewerken");
    shown = form.Memo1->toPlainText().toStdString();
    form.Memo1->setPlainText("Regel 1\nRegel 2");
    form.ButtonPanel1->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(EditMemoText(text));
  EXPECT_EQ(shown, "Eerste\ntweede");
  EXPECT_EQ(text, "Regel 1\r\nRegel 2");

  // The memo is changed and then cancelled: the call returns false, and text keeps the value from
  // the OK round.
  WhenShown([](TEditMemoForm& form) {
    form.Memo1->setPlainText("weg");
    EXPECT_EQ(form.ButtonPanel1->button(QDialogButtonBox::Cancel)->text(), "&Annuleren");
    form.ButtonPanel1->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(EditMemoText(text));
  EXPECT_EQ(text, "Regel 1\r\nRegel 2");
}

TEST_F(EditMemoTest, TheMemoHoldsAtMost255Characters) {
  TEditMemoForm form;
  std::string lang;
  // The text is 300 copies of a two-byte non-ASCII sequence. SetText keeps the first 255
  // characters, and keys typed at the full end are dropped.
  for (int i = 0; i < 300; ++i) lang += "\xC3\xA9";
  form.SetText(lang);
  EXPECT_EQ(UTF8Length(form.Text()), 255u);
  form.show();
  form.Memo1->moveCursor(QTextCursor::End);
  QTest::keyClicks(form.Memo1, "abc");
  EXPECT_EQ(form.Text(), UTF8Left(lang, 255));

  form.SetText("kort");
  form.Memo1->moveCursor(QTextCursor::End);
  QTest::keyClicks(form.Memo1, " en goed");
  EXPECT_EQ(form.Text(), "kort en goed");

  // Line breaks count as they are stored, CR LF: two characters each.
  std::string regels;
  // 100 lines of four make 400 characters. 63 whole lines give 252, and 'ab' brings the total to
  // 254; a 64th break would reach 256, so the cut falls after 'ab' and not inside a break.
  for (int i = 0; i < 100; ++i) regels += "ab\r\n";
  form.SetText(regels);
  EXPECT_EQ(UTF8Length(form.Text()), 254u) << "63 lines of four and a line without its break";
  EXPECT_EQ(form.Text().substr(form.Text().size() - 4), "\r\nab");
  form.Memo1->moveCursor(QTextCursor::End);
  // A new break would take the length from 254 to 256, so it must not fit; the check only requires
  // that the text stays within 255.
  QTest::keyClick(form.Memo1, Qt::Key_Return);
  EXPECT_LE(UTF8Length(form.Text()), 255u) << "a break no longer fits";
}

}  // namespace
}  // namespace notilo
