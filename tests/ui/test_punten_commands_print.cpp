// Printing and exporting from the points window: the print dialog gets the
// visible columns and the current one, Shift+Ctrl on the print button opens
// the report designer once, and the export writes every column of the subject.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tests/ui/commands_fixture.h"
#include "ui/common/actions.h"
#include "ui/print/dlgexportspreadsheet.h"
#include "ui/print/dlgprepareprint.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

// Matches by substring, so a fragment such as "T1" is also found inside any longer text that
// contains it; an empty list gives false.
bool HasLine(const Strings& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Every text cell of the first worksheet, read back by an independent reader.
Strings SheetTexts(const std::string& path) {
  // The reader script is looked up under NOTILO_SOURCE_DIR, or under the working directory when
  // that variable is unset.
  const char* source = std::getenv("NOTILO_SOURCE_DIR");
  // Both paths are put in single quotes for the shell. Standard error is merged into the captured
  // output so that a failing reader's message reaches the ADD_FAILURE below.
  const std::string command = "/usr/bin/python3 '" + std::string(source != nullptr ? source : ".") +
                              "/tests/sheet/readback.py' xls '" + path + "' 2>&1";
  std::string output;
  // If the pipe cannot be opened, output stays empty, the parse below fails and the test records a
  // failure.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    pclose(pipe);
  }
  Strings texts;
  // With exceptions turned off, parse returns a discarded value instead of throwing, so output
  // that is not JSON is reported and an empty list is returned.
  const nlohmann::json sheet = nlohmann::json::parse(output, nullptr, false);
  if (sheet.is_discarded()) {
    ADD_FAILURE() << output;
    return texts;
  }
  // Index 2 of each cell holds its kind and index 3 its value; cells of any kind other than "text"
  // are skipped.
  for (const auto& cell : sheet["cells"])
    if (cell[2] == "text") texts.push_back(cell[3].get<std::string>());
  return texts;
}

class PrintCommandsTest : public CommandsTest {
protected:
  // The dialog's lines and its test, and then the step's own choices.
  void AnswerPrint(std::function<void(TPreparePrintForm&)> choose) {
    // Each test calls this before the command that opens the dialog, so the handler is waiting
    // when the dialog shows.
    WhenModal<TPreparePrintForm>([this, choose](TPreparePrintForm& d) {
      // Cleared on every opening, so a test that prints several times sees only the last dialog's
      // lines.
      offered.clear();
      for (int row = 0; row < d.CLBToetsen->count(); ++row) offered.push_back(d.ToetsOfLine(row)->Code());
      // An empty code means the dialog had no current test.
      preset = d.Toets() != nullptr ? d.Toets()->Code() : "";
      choose(d);
    });
  }
  static void Ok(TPreparePrintForm& d) { Click(d.BPDlg->button(QDialogButtonBox::Ok)); }

  // The test codes the dialog listed, in its row order.
  Strings offered;
  // The code of the test the dialog had current when it opened.
  std::string preset;
};

TEST_F(PrintCommandsTest, TheCurrentColumnIsPrintedWithTheDialogsChoices) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  SelectToets(Toets("T2"));
  AnswerPrint([](TPreparePrintForm& d) {
    d.edtNoDecimals->setValue(1);
    d.CBHideGroupNameColumn->setChecked(true);
    Ok(d);
  });
  Trigger(f.APrint);
  // No filter is active, so the calculated TOT is offered alongside T1 and T2; only the current T2
  // is printed.
  EXPECT_EQ(offered, (Strings{"T1", "T2", "TOT"}));
  EXPECT_EQ(preset, "T2");
  ASSERT_EQ(WindowsShown, Strings{"TAfdrukForm"});
  ASSERT_EQ(PreviewLines.size(), 1u);
  EXPECT_TRUE(HasLine(PreviewLines[0], "Toets T2"));
  EXPECT_TRUE(HasLine(PreviewLines[0], "Janssens"));
  EXPECT_FALSE(HasLine(PreviewLines[0], "Toets T1"));
  // One decimal, and no class column.
  EXPECT_TRUE(HasLine(PreviewLines[0], "9,0"));
  EXPECT_FALSE(HasLine(PreviewLines[0], "3A 3"));
}

TEST_F(PrintCommandsTest, ShiftCtrlOnThePrintButtonOpensTheDesignerForThatPrintOnly) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  SelectToets(Toets("T1"));
  // Settles the actions' state before the button is clicked with the mouse instead of through
  // Trigger.
  FlushActionUpdates();
  const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;

  // Cancelled: the request goes all the same.
  AnswerPrint([](TPreparePrintForm& d) { Click(d.BPDlg->button(QDialogButtonBox::Cancel)); });
  QTest::mouseClick(f.SBPrint, Qt::LeftButton, both);
  QApplication::processEvents();
  // Cancelling still clears the request, so it cannot carry over into the next print.
  EXPECT_FALSE(f.DesignRequest());
  EXPECT_TRUE(WindowsShown.empty());

  // Only Shift is no request.
  AnswerPrint(Ok);
  // Shift alone leads to the preview only, with no designer.
  QTest::mouseClick(f.SBPrint, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(WindowsShown, Strings{"TAfdrukForm"});

  AnswerPrint(Ok);
  QTest::mouseClick(f.SBPrint, Qt::LeftButton, both);
  QApplication::processEvents();
  // With both modifiers and Ok, the designer opens after the preview.
  EXPECT_EQ(WindowsShown, (Strings{"TAfdrukForm", "TReportDesigner"}));
  // The request is cleared once it has been used.
  EXPECT_FALSE(f.DesignRequest());

  AnswerPrint(Ok);
  QTest::mouseClick(f.SBPrint, Qt::LeftButton);
  QApplication::processEvents();
  // A plain click after that shows only the preview, so the request applied to that one print.
  EXPECT_EQ(WindowsShown, (Strings{"TAfdrukForm", "TReportDesigner", "TAfdrukForm"}));
}

TEST_F(PrintCommandsTest, SeveralColumnsAreTheTickedOnesAmongTheVisible) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  // The filter on entered tests hides TOT. The dialog therefore offers only T1 and T2, and TOT
  // stays out of the print.
  Trigger(f.AFilterIngaveToets);
  SelectToets(Toets("T1"));
  AnswerPrint([](TPreparePrintForm& d) {
    // Several columns with everything ticked, printed in landscape.
    d.RBMulti->setChecked(true);
    d.CBSelectAllNothing->setChecked(true);
    d.RBLiggend->setChecked(true);
    Ok(d);
  });
  Trigger(f.APrint);
  EXPECT_EQ(offered, (Strings{"T1", "T2"}));
  ASSERT_EQ(WindowsShown, Strings{"TAfdrukForm"});
  ASSERT_EQ(PreviewLines.size(), 1u);
  EXPECT_TRUE(HasLine(PreviewLines[0], "T1"));
  EXPECT_TRUE(HasLine(PreviewLines[0], "T2"));
  EXPECT_FALSE(HasLine(PreviewLines[0], "TOT"));
}

TEST_F(PrintCommandsTest, TheExportWritesEveryColumnOfTheSubjectAlsoTheHiddenOnes) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  Trigger(f.AFilterIngaveToets);
  // The grid shows only T1 and T2, yet the export below must still write TOT.
  ASSERT_EQ(GridCodes(), (Strings{"T1", "T2"}));
  SelectToets(Toets("T1"));
  // The directory and the files in it are removed when it goes out of scope at the end of the
  // test.
  QTemporaryDir dir;
  const std::string path = dir.filePath("punten.xls").toStdString();

  // Read inside the dialog before it is accepted, then compared with the expected option and
  // format values.
  int options = 0;
  int format = 0;
  WhenModal<TSpreadSheertExportForm>([&](TSpreadSheertExportForm& d) {
    options = d.GetOptions();
    format = d.GetFormat();
    d.findChild<QLineEdit*>("FEExport")->setText(QString::fromStdString(path));
    // The first button of the button box accepts the export to the path typed above.
    Click(d.findChild<QDialogButtonBox*>("BPExport")->buttons().at(0));
  });
  Trigger(f.AExport);
  EXPECT_EQ(options, 243);
  EXPECT_EQ(format, 1);
  const Strings texts = SheetTexts(path);
  for (const char* expected : {"3A", "Wiskunde", "T1", "T2", "TOT", "Peeters", "Dubois", "Janssens"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;

  // Cancelled: nothing is written.
  const std::string other = dir.filePath("niet.xls").toStdString();
  WhenModal<TSpreadSheertExportForm>([&](TSpreadSheertExportForm& d) {
    d.findChild<QLineEdit*>("FEExport")->setText(QString::fromStdString(other));
    // reject closes the dialog like Cancel, so the path set just before is never used.
    d.reject();
  });
  Trigger(f.AExport);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
}

}  // namespace
}  // namespace notilo
