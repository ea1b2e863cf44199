// The export dialog: its controls, the option bits by box, the format and the
// file name's extension, the save dialog through the prompt seam, and the show
// routine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/ui/ui_fixture.h"
#include "ui/print/dlgexportspreadsheet.h"

namespace notilo {
namespace {

// Drives the spreadsheet export dialog directly through its child widgets and checks its captions,
// tab order, the eleven option bits mapped to check boxes, the format held as the combo index plus
// one, and how the file name's extension and the format follow each other. The save dialog and the
// final show routine go through the test fixture's prompt seam, where answers are queued with
// Answer before a click and read back through Asked. ShowWith drives the modal show routine from a
// zero-delay timer so the test can act inside its event loop. kFilter is the exact filter string
// the save dialog must receive.
constexpr const char* kFilter =
    "Excel 5, 8 (*.xls)|*.xls|Excel 2007 (*.xlsx)|*.xlsx|Openoffice Calc (*.ods)|*.Ods|Alle bestanden|*.*";

class ExportDialogTest : public testing::UiTest {
protected:
  // Each control is looked up by object name, so these helpers return null if a name changes.
  QLineEdit* Edit() const { return form->findChild<QLineEdit*>("FEExport"); }
  QComboBox* Combo() const { return form->findChild<QComboBox*>("CBFormat"); }
  QPushButton* Browse() const { return form->findChild<QPushButton*>("FEExportButton"); }
  // Looks through the button box for a button with this caption and returns null when none
  // matches, which the tests assert before use.
  QPushButton* Button(const QString& caption) const {
    for (QPushButton* b : form->findChild<QDialogButtonBox*>("BPExport")->findChildren<QPushButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // The check boxes carry their caption as object name, so the caption finds the box.
  QCheckBox* Box(const char* caption) const { return form->findChild<QCheckBox*>(caption); }
  // The edit's text typed and left, as the teacher does it.
  void Type(const QString& text) {
    Edit()->clear();
    QTest::keyClicks(Edit(), text);
    // Setting text or typing keys does not emit editingFinished, and that signal is what makes the
    // dialog choose a format from the typed extension.
    emit Edit()->editingFinished();
  }

  // A fresh dialog is created for every test, so each starts at its default format and options.
  std::unique_ptr<TSpreadSheertExportForm> form = std::make_unique<TSpreadSheertExportForm>();
};

std::vector<QString> Texts(const QList<QCheckBox*>& boxes) {
  std::vector<QString> texts;
  for (const QCheckBox* box : boxes) texts.push_back(box->text());
  return texts;
}

TEST_F(ExportDialogTest, ControlsCaptionsAndKeyboard) {
  EXPECT_EQ(form->windowTitle(), "Exporteren naar rekenblad");
  EXPECT_EQ(form->objectName(), "SpreadSheertExportForm");
  EXPECT_EQ(form->findChild<QLabel*>("LFEExport")->text(), "&Bestand");
  EXPECT_EQ(form->findChild<QLabel*>("LFEExport")->buddy(), Edit());
  EXPECT_EQ(form->findChild<QLabel*>("LCBFormat")->text(), "&Formaat");
  EXPECT_EQ(form->findChild<QLabel*>("LCBFormat")->buddy(), Combo());

  auto* toetsen = form->findChild<QGroupBox*>("Toetsen");
  auto* leerlingen = form->findChild<QGroupBox*>("Leerlingen");
  EXPECT_EQ(toetsen->title(), "Toetsen");
  EXPECT_EQ(leerlingen->title(), "Leerlingen");
  EXPECT_EQ(Texts(toetsen->findChildren<QCheckBox*>()),
            (std::vector<QString>{"Code", "Datum", "Maximum", "Omschrijving", "Groep", "Vak"}));
  EXPECT_EQ(Texts(leerlingen->findChildren<QCheckBox*>()),
            (std::vector<QString>{"Voornaam", "Naam", "Stamboeknummer", "Klas", "KlasNummer"}));

  ASSERT_EQ(Combo()->count(), 4);
  EXPECT_EQ(Combo()->itemText(0), "Excel 5");
  EXPECT_EQ(Combo()->itemText(1), "Excel 8");
  EXPECT_EQ(Combo()->itemText(2), "OpenOffice");
  EXPECT_EQ(Combo()->itemText(3), "Excel 2007 (Open document)");
  EXPECT_EQ(Combo()->currentIndex(), 0);
  // The first combo entry is format 1, not 0.
  EXPECT_EQ(form->GetFormat(), 1);

  ASSERT_NE(Button("&OK"), nullptr);
  ASSERT_NE(Button("&Annuleren"), nullptr);
  EXPECT_TRUE(Button("&OK")->isDefault());

  // Tab walks from the file name through the boxes to the format and the buttons.
  std::vector<QWidget*> expected{Edit(), Browse()};
  for (QCheckBox* box : toetsen->findChildren<QCheckBox*>()) expected.push_back(box);
  for (QCheckBox* box : leerlingen->findChildren<QCheckBox*>()) expected.push_back(box);
  expected.push_back(Combo());
  expected.push_back(Button("&OK"));
  expected.push_back(Button("&Annuleren"));
  std::vector<QWidget*> order;
  // Walks the focus chain from the edit and keeps only widgets that take Tab focus, so labels and
  // group boxes are skipped; it stops once as many widgets as expected have been collected.
  for (QWidget* w = Edit(); order.size() < expected.size(); w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) != 0) order.push_back(w);
  EXPECT_EQ(order, expected);
}

// The leerlingen boxes are not in bit order: "Voornaam" comes first but is bit 7.
TEST_F(ExportDialogTest, EveryBitBelongsToItsOwnBox) {
  // The bits run 1 to 1024, so the eleven together give 2047.
  const std::pair<int, const char*> bits[] = {
      {1, "Code"},  {2, "Datum"},   {4, "Maximum"},    {8, "Omschrijving"},     {16, "Groep"},      {32, "Vak"},
      {64, "Naam"}, {128, "Voornaam"}, {256, "Stamboeknummer"}, {512, "Klas"}, {1024, "KlasNummer"}};
  const auto boxes = form->findChildren<QCheckBox*>();
  for (const auto& [bit, caption] : bits) {
    SCOPED_TRACE(caption);
    form->SetOptions(bit);
    for (QCheckBox* box : boxes) EXPECT_EQ(box->isChecked(), box->text() == caption) << box->text().toStdString();
    EXPECT_EQ(form->GetOptions(), bit);
    // Every box but one is ticked and then the missing one clicked, so GetOptions must reach 2047
    // only through that box.
    form->SetOptions(2047 & ~bit);
    EXPECT_FALSE(Box(caption)->isChecked());
    Box(caption)->click();
    EXPECT_EQ(form->GetOptions(), 2047);
  }
  // Every one of the 2048 combinations must round-trip unchanged.
  for (int options = 0; options < 2048; ++options) {
    form->SetOptions(options);
    ASSERT_EQ(form->GetOptions(), options);
  }
  // 243 is 1 + 2 + 16 + 32 + 64 + 128: Code, Datum, Groep, Vak, Naam and Voornaam. They are listed
  // in widget order, so Voornaam comes before Naam.
  form->SetOptions(243);
  EXPECT_EQ(Texts([&] {
              QList<QCheckBox*> ticked;
              for (QCheckBox* box : boxes)
                if (box->isChecked()) ticked.push_back(box);
              return ticked;
            }()),
            (std::vector<QString>{"Code", "Datum", "Groep", "Vak", "Voornaam", "Naam"}));
  // Bits above the eleven are no boxes.
  form->SetOptions(4096 | 1);
  EXPECT_EQ(form->GetOptions(), 1);
}

TEST_F(ExportDialogTest, FormatIsTheComboIndexPlusOne) {
  for (int format = 1; format <= 4; ++format) {
    form->SetFormat(format);
    EXPECT_EQ(Combo()->currentIndex(), format - 1);
    EXPECT_EQ(form->GetFormat(), format);
  }
  // Both out-of-range numbers are expected to read back as 4, the format the loop set last.
  form->SetFormat(0);
  EXPECT_EQ(form->GetFormat(), 4);
  form->SetFormat(5);
  EXPECT_EQ(form->GetFormat(), 4);
}

// A name without extension gets the chosen format's, so the content matches it.
TEST_F(ExportDialogTest, AFileNameWithoutExtensionGetsTheFormatsExtension) {
  struct Case {
    int format;
    const char* typed;
    const char* name;
  } cases[] = {
      {1, "/tmp/punten", "/tmp/punten.xls"},     {2, "/tmp/punten", "/tmp/punten.xls"},
      {3, "/tmp/punten", "/tmp/punten.ods"},     {4, "/tmp/punten", "/tmp/punten.xlsx"},
      {3, "/tmp/punten.", "/tmp/punten.ods"},    {1, "/tmp/map.d/punten", "/tmp/map.d/punten.xls"},
      {4, "/tmp/punten.txt", "/tmp/punten.txt"}, {1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    form->SetFormat(c.format);
    Edit()->setText(c.typed);
    EXPECT_EQ(form->GetFileName(), c.name);
  }
}

TEST_F(ExportDialogTest, ATypedExtensionChoosesTheFormat) {
  struct Case {
    int before;
    const char* typed;
    int after;
  } cases[] = {
      {1, "punten.xls", 1},  {2, "punten.xls", 2},  {3, "punten.XLS", 1}, {4, "punten.xls", 1},
      {1, "punten.xlsx", 4}, {2, "punten.Xlsx", 4}, {1, "punten.ods", 3}, {4, "punten.ODS", 3},
      {3, "punten.csv", 3},  {4, "punten", 4},      {2, "punten", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    form->SetFormat(c.before);
    Type(c.typed);
    EXPECT_EQ(form->GetFormat(), c.after);
    EXPECT_EQ(Edit()->text().toStdString(), c.typed);
  }
}

TEST_F(ExportDialogTest, ChangingTheFormatChangesAnExtensionOfOurs) {
  struct Case {
    const char* name;
    int before;
    int format;
    const char* after;
  } cases[] = {
      {"/tmp/punten.xls", 1, 3, "/tmp/punten.ods"},   {"/tmp/punten.ods", 3, 4, "/tmp/punten.xlsx"},
      {"/tmp/punten.XLSX", 4, 1, "/tmp/punten.xls"},  {"/tmp/punten.xls", 1, 2, "/tmp/punten.xls"},
      {"/tmp/punten.xls", 2, 1, "/tmp/punten.xls"},   {"/tmp/punten.csv", 1, 3, "/tmp/punten.csv"},
      {"/tmp/punten", 1, 4, "/tmp/punten"},           {"/tmp/a.ods/punten", 3, 4, "/tmp/a.ods/punten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->SetFormat(c.before);
    Edit()->setText(c.name);
    Combo()->setCurrentIndex(c.format - 1);
    EXPECT_EQ(Edit()->text().toStdString(), c.after);
    EXPECT_EQ(form->GetFormat(), c.format);
  }
  // Typed and then switched: the name and the format keep matching.
  form->SetFormat(1);
  Type("/tmp/punten.xlsx");
  // Combo index 2 is format 3, so the name typed as .xlsx must now end in .ods.
  Combo()->setCurrentIndex(2);
  EXPECT_EQ(form->GetFileName(), "/tmp/punten.ods");
}

TEST_F(ExportDialogTest, TheSaveDialogGoesThroughThePromptSeam) {
  form->SetFormat(3);
  Edit()->setText("/tmp/oud.ods");
  // The queued answer is returned by the next prompt; the request it records must carry the
  // current format's default extension and the edit's current text.
  Answer(mrOK, "/tmp/nieuw.xlsx");
  Browse()->click();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::SaveFile);
  EXPECT_EQ(Asked()[0].Caption, "Geef een bestand op om gegevens in te schrijven");
  EXPECT_EQ(Asked()[0].Filter, kFilter);
  EXPECT_EQ(Asked()[0].DefaultExt, ".ods");
  EXPECT_EQ(Asked()[0].Value, "/tmp/oud.ods");
  EXPECT_EQ(Edit()->text().toStdString(), "/tmp/nieuw.xlsx");
  // Picking an .xlsx file switches the format to 4.
  EXPECT_EQ(form->GetFormat(), 4);

  // A picked .xls leaves Excel 8 as chosen.
  form->SetFormat(2);
  Answer(mrOK, "/tmp/andere.xls");
  Browse()->click();
  EXPECT_EQ(Asked().back().DefaultExt, ".xls");
  EXPECT_EQ(form->GetFormat(), 2);
  EXPECT_EQ(form->GetFileName(), "/tmp/andere.xls");

  // A cancelled save dialog leaves both the name and the format as they were.
  Answer(mrCancel);
  Browse()->click();
  EXPECT_EQ(Edit()->text().toStdString(), "/tmp/andere.xls");
  EXPECT_EQ(form->GetFormat(), 2);
}

TEST_F(ExportDialogTest, OKNeedsAFileName) {
  EXPECT_FALSE(Button("&OK")->isEnabled());
  QTest::keyClicks(Edit(), "punten");
  EXPECT_TRUE(Button("&OK")->isEnabled());
  // A name of only spaces counts as empty, while Cancel stays available either way.
  Edit()->setText("   ");
  EXPECT_FALSE(Button("&OK")->isEnabled());
  EXPECT_TRUE(Button("&Annuleren")->isEnabled());
}

// Runs `during` once the modal dialog shows, then lets the show routine finish.
bool ShowWith(TSpreadsheetExportChoice& choice, const std::function<void(TSpreadSheertExportForm*)>& during) {
  // The zero-delay timer fires only once ShowExportSpreadsheet's modal loop runs, so the lambda
  // finds the dialog as the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<TSpreadSheertExportForm*>(QApplication::activeModalWidget());
    if (shown == nullptr) {
      ADD_FAILURE() << "the dialog is not shown";
      return;
    }
    during(shown);
    // Rejecting a dialog that is still open lets the show routine return, so a callback that
    // neither accepts nor cancels cannot hang the test.
    if (shown->isVisible()) shown->reject();
  });
  return ShowExportSpreadsheet(choice);
}

TEST_F(ExportDialogTest, TheShowRoutinePresetsAndReadsBack) {
  // Drops the fixture's own dialog so the only export dialog is the one the routine shows.
  form.reset();
  TSpreadsheetExportChoice choice;
  int shownOptions = -1;
  int shownFormat = -1;
  const bool ok = ShowWith(choice, [&](TSpreadSheertExportForm* shown) {
    shownOptions = shown->GetOptions();
    shownFormat = shown->GetFormat();
    auto* edit = shown->findChild<QLineEdit*>("FEExport");
    QTest::keyClicks(edit, "/tmp/punten");
    shown->findChild<QComboBox*>("CBFormat")->setCurrentIndex(2);
    shown->findChild<QCheckBox*>("Stamboeknummer")->click();
    shown->findChild<QCheckBox*>("Groep")->click();
    // Enter confirms through the default button.
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(shownOptions, 243);
  EXPECT_EQ(shownFormat, 1);
  EXPECT_EQ(choice.FileName, "/tmp/punten.ods");
  EXPECT_EQ(choice.Format, 3);
  // Ticking Stamboeknummer adds 256 and clearing Groep removes 16 from the 243 shown, giving 483.
  EXPECT_EQ(choice.Options, 243 - 16 + 256);
  // A typed existing name is simply taken: the overwrite question is the save dialog's.
  EXPECT_TRUE(Asked().empty());
}

TEST_F(ExportDialogTest, ATypedNameConfirmedAtOnceStillSetsTheFormat) {
  form.reset();
  TSpreadsheetExportChoice choice;
  // The preset format 2 must give way to the .xlsx extension even though editingFinished is never
  // emitted, so OK itself reads the extension.
  choice.Format = 2;
  EXPECT_TRUE(ShowWith(choice, [](TSpreadSheertExportForm* shown) {
    shown->findChild<QLineEdit*>("FEExport")->setText("/tmp/punten.xlsx");
    for (QPushButton* b : shown->findChildren<QPushButton*>())
      if (b->text() == "&OK") b->click();
  }));
  EXPECT_EQ(choice.FileName, "/tmp/punten.xlsx");
  EXPECT_EQ(choice.Format, 4);
}

TEST_F(ExportDialogTest, EscapeCancelsAndLeavesTheChoice) {
  form.reset();
  TSpreadsheetExportChoice choice;
  choice.Options = 1;
  EXPECT_FALSE(ShowWith(choice, [](TSpreadSheertExportForm* shown) {
    QTest::keyClicks(shown->findChild<QLineEdit*>("FEExport"), "/tmp/punten");
    QTest::keyClick(shown, Qt::Key_Escape);
  }));
  // After Escape the routine returns false and leaves every field of the choice as it was,
  // including the default format 1 and the empty name.
  EXPECT_EQ(choice.Options, 1);
  EXPECT_EQ(choice.Format, 1);
  EXPECT_EQ(choice.FileName, "");
}

}  // namespace
}  // namespace notilo
