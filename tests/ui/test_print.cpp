// Printing through the shipped templates on a fixed gradebook, checked
// through the PDF's text: one test, tests in batches, a group's member list.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/appdirs.h"
#include "base/datetime.h"
#include "base/regional.h"
#include "base/safefile.h"
#include "core/config.h"
#include "core/status.h"
#include "report/rptdesigner.h"
#include "report/rptexpr.h"
#include "report/rptpreview.h"
#include "report/rptrender.h"
#include "tests/ui/print_fixture.h"
#include "ui/print/dmprint.h"
#include "ui/print/frmafdruk.h"

namespace notilo {
namespace {

// The line of the text that holds `part`; empty when none does.
std::string LineWith(const std::string& text, const std::string& part) {
  // Reads the text one newline-separated line at a time and returns the first line that contains
  // `part`, so a name that shows up on two lines is checked only on the earlier one; for "a\nb c"
  // and "c" the result is "b c".
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(part) != std::string::npos) return line;
  // The empty result has no words, so Words and HasWord on it make the check fail rather than
  // match by accident.
  return {};
}

std::vector<std::string> Words(const std::string& line) {
  // Stream extraction splits on any run of whitespace and never yields an empty word, so "3.
  // Janssens Bram" gives {"3.", "Janssens", "Bram"}; the row tests compare these lists cell by
  // cell.
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool HasWord(const std::string& line, const std::string& word) {
  // Compares whole words only, so "12" does not match inside "12,00"; this keeps the class-number
  // check apart from the point check on the same row.
  for (const std::string& w : Words(line))
    if (w == word) return true;
  return false;
}

// The parts appear in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  // Each search starts just past the end of the previous match, so parts must not overlap; for
  // "Claes Dubois" and {"Claes", "Dubois"}, `at` becomes 5 and Dubois is found at 6. An empty list
  // of parts succeeds.
  size_t at = 0;
  for (const std::string& part : parts) {
    size_t found = text.find(part, at);
    // Stops at the first part not found after its predecessor and names it in the gtest failure
    // message.
    if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << part << "\" not in order";
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

// Adds nothing to the fixture; the tests use its gradebook (t1, groep, notilo and the pupils), the
// captured Previews and the message and answer helpers.
class PrintTest : public testing::PrintFixture {};

TEST_F(PrintTest, OneTestPrintsItsHeaderAndEveryMemberWithTheFormattedPoint) {
  TNotiloPrintDataModule module;
  // False keeps the class column and 2 asks for two decimals, as the next two tests show by
  // varying each argument.
  module.PrintToets(t1, false, 2);
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_TRUE(MessageTexts().empty());
  const std::string text = PreviewText(0);
  for (const char* part : {"T1: Breuken", "Groep: 3A Wiskunde", "Vak: Wiskunde", "Beoordeling: EX Examen",
                           "Datum: 12/01/2024", "Maximum: 20", "Pagina 1"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The point prints with the comma as decimal separator and padded to the two decimals asked for.
  EXPECT_TRUE(HasWord(LineWith(text, "Peeters Anna"), "15,50")) << text;
  EXPECT_TRUE(HasWord(LineWith(text, "Peeters Anna"), "12")) << "class number";
  EXPECT_NE(LineWith(text, "Peeters Anna").find("Goed gewerkt"), std::string::npos);
  EXPECT_TRUE(HasWord(LineWith(text, "Dubois \xC3\x89lodie"), "7,25"));
  // An absence without a value shows the code in its own column and no point.
  const std::string janssens = LineWith(text, "Janssens Bram");
  // Janssens' row holds its number, name, class, class number and then only the code "Z": no word
  // stands in the point column.
  EXPECT_EQ(Words(janssens), (std::vector<std::string>{"3.", "Janssens", "Bram", "3B", "3", "Z"}));
  // Hidden and former members are printed too; the rows go by name.
  EXPECT_TRUE(InOrder(text, {"Claes Lotte", "Dubois", "Janssens Bram", "Maes Tom", "Peeters Anna"}));
  // One page for one test; HasData false and no data links show the module let go of its data once
  // the preview was done.
  EXPECT_EQ(module.PageCounter(), 1);
  EXPECT_FALSE(module.HasData());
  EXPECT_TRUE(module.FRPrint().DataLinks().empty());
}

TEST_F(PrintTest, TheChosenDecimalsFormatThePoints) {
  struct TCase {
    int Decimals;
    const char* Claes;
    const char* Dubois;
  };
  // Five decimals still print two ("12,00"), while the PuntDecimals variable below gets five
  // zeros; zero decimals rounds 7.25 to "7".
  for (const TCase& c : {TCase{0, "12", "7"}, TCase{1, "12,0", "7,3"}, TCase{2, "12,00", "7,25"},
                         TCase{5, "12,00", "7,25"}}) {
    Previews.clear();
    TNotiloPrintDataModule module;
    module.PrintToets(t1, false, c.Decimals);
    ASSERT_EQ(Previews.size(), 1u);
    const std::string text = PreviewText(0);
    EXPECT_TRUE(HasWord(LineWith(text, "Claes Lotte"), c.Claes)) << c.Decimals << "\n" << LineWith(text, "Claes");
    if (c.Decimals != 1) {  // 7.25 with one decimal is a tie the platform rounds
      EXPECT_TRUE(HasWord(LineWith(text, "Dubois"), c.Dubois)) << c.Decimals;
    }
    // PuntDecimals holds Decimals zeros between single quotes: 2 gives "'00'", 0 gives "''".
    EXPECT_EQ(module.FRPrint().Template().FindVariable("PuntDecimals")->Value,
              "'" + std::string(static_cast<size_t>(c.Decimals), '0') + "'");
  }
}

TEST_F(PrintTest, TheClassColumnDisappearsWhenTheDialogHidesIt) {
  for (bool hide : {false, true}) {
    Previews.clear();
    TNotiloPrintDataModule module;
    module.PrintToets(t1, hide, 2);
    ASSERT_EQ(Previews.size(), 1u);
    const std::string text = PreviewText(0);
    // HideKlas is the text "1" or "0"; the header "Klas" and each class word vanish with it, while
    // the point stays.
    EXPECT_EQ(module.FRPrint().Template().FindVariable("HideKlas")->Value, hide ? "1" : "0");
    EXPECT_EQ(text.find("Klas") != std::string::npos, !hide) << text;
    EXPECT_EQ(HasWord(LineWith(text, "Peeters Anna"), "3A"), !hide);
    EXPECT_EQ(HasWord(LineWith(text, "Janssens Bram"), "3B"), !hide);
    EXPECT_TRUE(HasWord(LineWith(text, "Peeters Anna"), "15,50"));
    // The column goes with its frame: nothing is printed where it stood.
    const double klasLeft = 10 + 75;
    const auto& items = Previews[0].Pages.at(0).Items;
    const bool anyAtKlas = std::any_of(items.begin(), items.end(), [&](const TPreparedItem& item) {
      // Items are matched within 0.01 of the column's left edge to allow for floating-point
      // rounding of positions.
      return std::abs(item.X - klasLeft) < 0.01;
    });
    EXPECT_EQ(anyAtKlas, !hide);
  }
}

TEST_F(PrintTest, CompetencesAreNamedOnlyWhenTheTestHasThemAndLongTitlesWrap) {
  // Runs once without and once with competences; the description is longer than its line, so
  // finding its last word "eindtoets" shows the title wraps instead of being cut off.
  for (const std::string& competenties : {std::string(), std::string("Breuken vereenvoudigen")}) {
    Previews.clear();
    t1->SetCompetenties(competenties);
    t1->SetOmschrijving("Breuken optellen, aftrekken, vermenigvuldigen en delen met gelijke noemers eindtoets");
    TNotiloPrintDataModule module;
    module.PrintToets(t1, false, 2);
    ASSERT_EQ(Previews.size(), 1u);
    const std::string text = PreviewText(0);
    EXPECT_EQ(text.find("Competenties:") != std::string::npos, !competenties.empty()) << text;
    if (!competenties.empty()) {
      EXPECT_NE(text.find("Competenties: Breuken vereenvoudigen"), std::string::npos);
    }
    EXPECT_NE(text.find("eindtoets"), std::string::npos) << text;
  }
}

TEST_F(PrintTest, TheAveragesRowUsesTheChosenDecimalsAndIsEmptyUnderColumnsWithoutNumbers) {
  // T1: 15.5, 7.25 and 12 (Janssens is absent without a value): 11.5833.
  TIngaveToets* letters = AddToets("L1", "Houding", 0, EncodeDate(2024, 1, 20));
  // A character-valued column has no numbers, so its cell in the averages row stays empty and the
  // Gemiddelde line holds only T1's average.
  letters->SetValueType(vtCharacter);
  TPrintToetsList beide;
  beide.Add(static_cast<TtiObject*>(t1));
  beide.Add(static_cast<TtiObject*>(letters));
  // 11.5833 rounds to "12" with no decimals, "11,6" with one and "11,58" with two.
  for (const auto& [decimals, expected] :
       std::vector<std::pair<int, std::string>>{{0, "12"}, {1, "11,6"}, {2, "11,58"}}) {
    Previews.clear();
    TNotiloPrintDataModule module;
    // The second argument is landscape, as in the batch tests below.
    module.PrintToetsen(beide, true, decimals);
    ASSERT_EQ(Previews.size(), 1u);
    EXPECT_EQ(Words(LineWith(PreviewText(0), "Gemiddelde")), (std::vector<std::string>{"Gemiddelde", expected}))
        << decimals;
  }
}

TEST_F(PrintTest, AClassOfThirtyFitsOnePagePerBatchWithItsAveragesAndLegend) {
  // Twenty-five pupils join the fixture's five, making thirty; twelve tests fit one landscape
  // batch but need two portrait ones (9 and 3).
  for (int i = 1; i <= 25; ++i) AddLeerling("Leerling" + std::to_string(100 + i), "Voornaam", "3C", i);
  TPrintToetsList& lijst = AddToetsen(12);
  for (const bool landscape : {true, false}) {
    SCOPED_TRACE(landscape);
    Previews.clear();
    TNotiloPrintDataModule module;
    module.PrintToetsen(lijst, landscape, 1);
    ASSERT_EQ(Previews.size(), landscape ? 1u : 2u);
    for (size_t b = 0; b < Previews.size(); ++b) {
      const std::string text = PreviewText(b);
      EXPECT_EQ(Previews[b].Pages.size(), 1u) << "batch " << b << "\n" << text;
      EXPECT_NE(text.find("Gemiddelde"), std::string::npos);
      // The first batch starts at T01; in portrait the second batch holds T10 to T12, so T12 is
      // checked there.
      EXPECT_NE(text.find(b == 0 ? "T01: Toets 1" : "T12: Toets 12"), std::string::npos) << text;
      // Claes left the group: marked, with the date.
      EXPECT_NE(text.find("(Claes Lotte)"), std::string::npos);
      EXPECT_NE(text.find("Leerling125"), std::string::npos);
    }
  }
}

// The sans fonts a Debian desktop maps the templates' "Helvetica" to. Each
// runs the class of thirty in a process of its own whose fontconfig knows
// that font only, so the layout is measured with it whatever else is installed.
TEST(PrintFontsTest, AClassOfThirtyFitsOnePagePerBatchInEverySansFontOfADesktop) {
  struct TFont {
    const char* Family;
    std::vector<std::string> Files;
  };
  const TFont fonts[] = {
      {"DejaVu Sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
      {"Liberation Sans",
       {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
        "LiberationSans-BoldItalic.ttf"}},
      {"Nimbus Sans",
       {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf", "NimbusSans-BoldItalic.otf"}},
  };
  // Where Debian's font packages put their files.
  std::map<std::string, std::string> installed;
  // Indexes every file under the system font folder by file name; emplace keeps the first path
  // found when two folders hold the same name.
  for (QDirIterator it(QStringLiteral("/usr/share/fonts"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QFileInfo file(it.next());
    installed.emplace(file.fileName().toStdString(), file.absoluteFilePath().toStdString());
  }
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  int tried = 0;
  for (const TFont& font : fonts) {
    SCOPED_TRACE(font.Family);
    // A family is tried only when its first (regular) file is installed; the other styles are
    // linked when present and left out otherwise.
    if (installed.count(font.Files.front()) == 0) continue;
    ++tried;
    // Each family gets its own folder, named without spaces, under the temporary root.
    const QString folder = root.filePath(QString::fromLatin1(font.Family).remove(' '));
    ASSERT_TRUE(QDir().mkpath(folder + "/fonts"));
    // Symbolic links point at the installed files; the result of QFile::link is not checked.
    for (const std::string& file : font.Files)
      if (installed.count(file) != 0)
        QFile::link(QString::fromStdString(installed[file]), folder + "/fonts/" + QString::fromStdString(file));
    const std::string config = (folder + "/fonts.conf").toStdString();
    // The config lists only this folder and a private cache folder, so the run neither sees other
    // fonts nor writes into the system cache.
    WriteFileSafely(config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                            "<fontconfig>\n  <dir>" + (folder + "/fonts").toStdString() + "</dir>\n  <cachedir>" +
                            (folder + "/cache").toStdString() + "</cachedir>\n</fontconfig>\n");
    // That font is all this fontconfig knows, so whatever Helvetica becomes, it is that font.
    const std::string env = "FONTCONFIG_FILE='" + config + "' ";
    // Reruns this same test binary filtered to the class-of-thirty test, with FONTCONFIG_FILE set
    // for that child only; stderr is merged so the failure message shows everything.
    const std::string output =
        testing::RunTool(env + "'" + QCoreApplication::applicationFilePath().toStdString() +
                         "' --gtest_filter=PrintTest.AClassOfThirtyFitsOnePagePerBatchWithItsAveragesAndLegend 2>&1");
    // Success is read from gtest's summary line in the child's output.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
  // Skips only when no family could be tried; a family that ran and failed already failed the
  // test.
  if (tried == 0) GTEST_SKIP() << "none of the fonts is installed";
}

TEST_F(PrintTest, APrintEndsWithTheNumberOfPagesInTheStatusBar) {
  std::vector<std::string> shown;
  // Collects every status text shown during the print.
  StatusHandler = [&](const std::string& text) { shown.push_back(text); };
  TNotiloPrintDataModule module;
  module.PrintToets(t1, false, 2);
  // Cleared before the checks so no later status text writes into `shown` once it goes out of
  // scope.
  StatusHandler = nullptr;
  EXPECT_EQ(shown, std::vector<std::string>{"Afdruk klaar: 1 pagina."});
}

TEST_F(PrintTest, SeveralTestsShowPointsAbsenceCodesAndFormerMembers) {
  TPrintToetsList& lijst = AddToetsen(1);
  TPrintToetsList beide;
  beide.Add(static_cast<TtiObject*>(t1));
  beide.Add(static_cast<TtiObject*>(lijst.GetItems(0)));
  TNotiloPrintDataModule module;
  module.PrintToetsen(beide, false, 1);
  ASSERT_EQ(Previews.size(), 1u);
  const std::string text = PreviewText(0);
  // The several-tests report shows a date as "12-01" and maxima as "/20" and "/10" above the
  // columns.
  for (const char* part : {"Resultaten 3A Wiskunde", "Vak: Wiskunde", "12-01", "/20", "T01", "/10", "Gemiddelde",
                           "T1: Breuken", "T01: Toets 1", "Pagina 1"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // T01 gives the pupils (1 + position in the group) in turn: Peeters 1, Dubois 2, Janssens 3, Claes 4, Maes 5.
  using TWords = std::vector<std::string>;
  // Words are number, two name words, class, class number, T1's point with one decimal ("15,5")
  // and T01's point ("1,0").
  EXPECT_EQ(Words(LineWith(text, "Peeters")), (TWords{"5.", "Peeters", "Anna", "3A", "12", "15,5", "1,0"}));
  EXPECT_EQ(Words(LineWith(text, "Janssens")), (TWords{"3.", "Janssens", "Bram", "3B", "3", "Z", "3,0"}));
  // Maes' row has no word for T1, only the class number and T01's "5,0".
  EXPECT_EQ(Words(LineWith(text, "Maes")), (TWords{"4.", "Maes", "Tom", "3B", "15", "5,0"}));
  // Claes has left, so his row is found by the bracketed name.
  EXPECT_NE(LineWith(text, "(Claes Lotte)").find("4,0"), std::string::npos) << text;
  EXPECT_NE(text.find("uit klas op 01-02-2024"), std::string::npos);
  EXPECT_FALSE(module.HasData());
}

TEST_F(PrintTest, SeveralTestsShowAMaximumThatIsNotWholeWithItsDecimals) {
  TPrintToetsList toetsen;
  toetsen.Add(static_cast<TtiObject*>(t1));
  toetsen.Add(static_cast<TtiObject*>(AddToets("T2", "Procenten", 12.5, EncodeDate(2024, 1, 19))));
  TNotiloPrintDataModule module;
  module.PrintToetsen(toetsen, false, 1);
  ASSERT_EQ(Previews.size(), 1u);
  const std::string text = PreviewText(0);
  // A maximum of 12.5 keeps its decimal ("/12,5"), and no "/12" ends a line, so it is not cut to a
  // whole number.
  EXPECT_NE(text.find("/12,5"), std::string::npos) << text;
  EXPECT_NE(text.find("/20"), std::string::npos) << text;
  EXPECT_EQ(text.find("/12\n"), std::string::npos) << text;
}

TEST_F(PrintTest, TwentyTestsPrintInBatchesOfNinePortraitAndFifteenLandscape) {
  struct TCase {
    bool Landscape;
    std::vector<int> Batches;
  };
  TPrintToetsList& lijst = AddToetsen(20);
  // Twenty tests make batches of 9, 9 and 2 in portrait and 15 and 5 in landscape, each batch a
  // report of its own.
  for (const TCase& c : {TCase{false, {9, 9, 2}}, TCase{true, {15, 5}}}) {
    Previews.clear();
    TNotiloPrintDataModule module;
    module.PrintToetsen(lijst, c.Landscape, 0);
    ASSERT_EQ(Previews.size(), c.Batches.size()) << c.Landscape;
    // The shared printer's orientation follows the last print.
    EXPECT_EQ(ReportPrinter().pageLayout().orientation(), c.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // `first` is the number of the first test in the current batch and moves on by the batch size.
    int first = 1;
    for (size_t b = 0; b < c.Batches.size(); ++b) {
      const TPreparedPage& page = Previews[b].Pages.at(0);
      EXPECT_EQ(page.Orientation, c.Landscape ? TPageOrientation::Landscape : TPageOrientation::Portrait);
      const std::string text = PreviewText(b);
      for (int t = 1; t <= 20; ++t) {
        // Codes below ten are padded: test 5 is "T05:"; the colon keeps "T1" from matching "T10".
        const std::string code = (t < 10 ? "T0" : "T") + std::to_string(t) + ":";
        const bool inBatch = t >= first && t < first + c.Batches[b];
        EXPECT_EQ(testing::CountOf(text, code), inBatch ? 1 : 0) << code << " in report " << b;
      }
      // Peeters is first in the group: test t gives him t mod 11, with no decimals.
      std::vector<std::string> punten;
      // With no decimals, test 11 gives "0" and test 12 gives "1".
      for (int t = first; t < first + c.Batches[b]; ++t) punten.push_back(std::to_string(t % 11));
      const std::vector<std::string> words = Words(LineWith(text, "Peeters"));
      ASSERT_GE(words.size(), 5u);
      // Skips number, two name words, class and class number, leaving one point per test of the
      // batch.
      EXPECT_EQ(std::vector<std::string>(words.begin() + 5, words.end()), punten) << "report " << b;
      EXPECT_NE(text.find("Pagina " + std::to_string(b + 1)), std::string::npos);
      first += c.Batches[b];
    }
    // Each batch fits one page, so the page count equals the number of batches.
    EXPECT_EQ(module.PageCounter(), static_cast<int>(c.Batches.size()));
    EXPECT_FALSE(module.HasData());
  }
}

TEST_F(PrintTest, PageNumbersGoOnFromOneBatchToTheNext) {
  // Sixty extra pupils make the first portrait batch run over at least two pages.
  for (int i = 1; i <= 60; ++i) AddLeerling("Leerling" + std::to_string(100 + i), "X", "3C", i);
  TPrintToetsList& lijst = AddToetsen(12);
  TNotiloPrintDataModule module;
  module.PrintToetsen(lijst, false, 1);
  ASSERT_EQ(Previews.size(), 2u);
  const int first = static_cast<int>(Previews[0].Pages.size());
  const int second = static_cast<int>(Previews[1].Pages.size());
  ASSERT_GE(first, 2);
  EXPECT_EQ(module.PageCounter(), first + second);
  // After both batches PageOffset holds the pages counted before the second, that is the first
  // batch's page count.
  EXPECT_EQ(module.FRPrint().Template().FindVariable("PageOffset")->Value, std::to_string(first));
  const std::string text0 = PreviewText(0);
  const std::string text1 = PreviewText(1);
  // The trailing newline keeps "Pagina 1" from matching "Pagina 10".
  auto pagina = [](int p) { return "Pagina " + std::to_string(p) + "\n"; };
  for (int p = 1; p <= first; ++p) EXPECT_EQ(testing::CountOf(text0, pagina(p)), 1) << p;
  for (int p = first + 1; p <= first + second; ++p) EXPECT_EQ(testing::CountOf(text1, pagina(p)), 1) << p;
  // The second batch never restarts at page 1.
  EXPECT_EQ(testing::CountOf(text1, "Pagina 1\n"), 0);
}

TEST_F(PrintTest, TheGroupListMarksWhoLeftLeavesOutHiddenMembersAndCountsTheCurrentOnes) {
  TNotiloPrintDataModule module;
  module.PrintGroep(groep);
  ASSERT_EQ(Previews.size(), 1u);
  const std::string text = PreviewText(0);
  EXPECT_NE(text.find("Groep: 3A Wiskunde"), std::string::npos) << text;
  // A group list row shows birth date and sex instead of points.
  EXPECT_EQ(Words(LineWith(text, "Dubois")),
            (std::vector<std::string>{"2.", "Dubois", "\xC3\x89lodie", "3A", "7", "03/05/2010", "Vrouw"}));
  EXPECT_TRUE(InOrder(text, {"Claes", "Dubois", "Janssens", "Peeters"}));
  // Claes left on 1 February 2024; Maes is hidden.
  EXPECT_NE(LineWith(text, "Claes").find("uit groep op"), std::string::npos) << text;
  EXPECT_NE(text.find("01/02/2024"), std::string::npos) << text;
  EXPECT_EQ(text.find("Maes"), std::string::npos);
  // Claes has left and Maes is hidden, so three current members remain: Peeters, Dubois and
  // Janssens.
  EXPECT_NE(text.find("Aantal leerlingen: 3"), std::string::npos) << text;
  EXPECT_FALSE(module.HasData());
}

// Claes left the group on 1 February 2024: every print marks him, with the date.
TEST_F(PrintTest, APupilWhoLeftIsMarkedOnEveryPrint) {
  TPrintToetsList beide;
  beide.Add(static_cast<TtiObject*>(t1));
  struct TCase {
    const char* Print;
    std::function<void(TNotiloPrintDataModule&)> Run;
    const char* Mark;
  };
  // The several-tests report marks a leaver with "uit klas op" and a dashed date; the other prints
  // use "uit groep op" with slashes.
  const TCase cases[] = {
      {"one test", [&](TNotiloPrintDataModule& m) { m.PrintToets(t1, false, 2); }, "uit groep op 01/02/2024"},
      {"one test without class", [&](TNotiloPrintDataModule& m) { m.PrintToets(t1, true, 2); },
       "uit groep op 01/02/2024"},
      {"several tests", [&](TNotiloPrintDataModule& m) { m.PrintToetsen(beide, false, 2); }, "uit klas op 01-02-2024"},
      {"group list", [&](TNotiloPrintDataModule& m) { m.PrintGroep(groep); }, "uit groep op 01/02/2024"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Print);
    Previews.clear();
    TNotiloPrintDataModule module;
    c.Run(module);
    ASSERT_EQ(Previews.size(), 1u);
    // The mark may wrap in its cell: the words are read in order, whatever the lines.
    std::string words;
    // Joining every word with one space undoes any wrapping inside the cell, so a mark split over
    // lines still matches once.
    for (const std::string& word : Words(PreviewText(0))) words += word + " ";
    EXPECT_EQ(testing::CountOf(words, c.Mark), 1) << words;
    EXPECT_TRUE(InOrder(words, {"Claes", c.Mark, "Dubois"})) << words;
  }
}

TEST_F(PrintTest, WithTheClassNumberOrderEveryReportSortsByClassAndNumber) {
  notilo->Configuratie()->SetLeerlingSort(lsNummer);
  TNotiloPrintDataModule module;
  // The class-number order selects the SortKlasNummer property.
  EXPECT_EQ(module.GetSortProperty(), "SortKlasNummer");
  TPrintToetsList een;
  een.Add(static_cast<TtiObject*>(t1));
  module.PrintToets(t1, false, 2);
  module.PrintToetsen(een, true, 2);
  module.PrintGroep(groep);
  ASSERT_EQ(Previews.size(), 3u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(InOrder(PreviewText(i), {"Claes", "Dubois", "Peeters", "Janssens", "Maes"})) << i;
  // The group list leaves the hidden member out.
  EXPECT_TRUE(InOrder(PreviewText(2), {"Claes", "Dubois", "Peeters", "Janssens"}));

  notilo->Configuratie()->SetLeerlingSort(lsNaam);
  EXPECT_EQ(module.GetSortProperty(), "SortNaam");
  // Without a gradebook the property is SortKlasNummer again, whatever was configured before.
  SetGNotilo(nullptr);
  EXPECT_EQ(module.GetSortProperty(), "SortKlasNummer");
}

class PrintTemplateTest : public testing::PrintFixture {
protected:
  // A template of one row band over Main that shows `text`.
  void WriteTemplate(const std::string& folder, const std::string& name, const std::string& text,
                     const std::string& variables = "[]") {
    // `text` and `variables` are pasted into the JSON unescaped, so text must hold no quote or
    // backslash and variables must be a JSON array.
    ForceDirectories(folder);
    // Memo A uses Times and shows `text`; memo B uses Helvetica and shows the point, which the
    // font test below tells apart.
    const std::string json = R"({"format": "Notiloje report template", "version": 1,
      "page": {"paper": "A4", "width": 210, "height": 297, "orientation": "portrait",
               "marginLeft": 10, "marginTop": 10, "marginRight": 10, "marginBottom": 10},
      "variables": )" + variables + R"(,
      "bands": [{"type": "MasterData", "name": "Rijen", "height": 6, "dataSource": "Main",
        "reprintOnNewPage": false, "objects": [
        {"kind": "Memo", "name": "A", "x": 0, "y": 0, "width": 80, "height": 6, "text": ")" + text + R"(",
         "font": {"family": "Times", "size": 10, "bold": false, "italic": false, "underline": false},
         "hAlign": "left", "vAlign": "top", "wordWrap": true, "stretch": false,
         "frame": {"left": false, "top": false, "right": false, "bottom": false, "width": 0.2}},
        {"kind": "Memo", "name": "B", "x": 80, "y": 0, "width": 80, "height": 6, "text": "[Main.Beoordeling]",
         "font": {"family": "Helvetica", "size": 10, "bold": false, "italic": false, "underline": false},
         "hAlign": "left", "vAlign": "top", "wordWrap": true, "stretch": false,
         "frame": {"left": false, "top": false, "right": false, "bottom": false, "width": 0.2}}]}]})";
    WriteFileSafely(IncludeTrailingPathDelimiter(folder) + name, json);
  }
};

TEST_F(PrintTemplateTest, TemplatesAreFoundByNameThenInTheFormsFolderThenBesideTheProgram) {
  const std::string name = "zoekvolgorde-print.lrf";
  const std::string forms = TempPath("forms") + "/";
  const std::string given = TempPath("elders") + "/";
  const std::string program = ProgramFolder();
  struct TRemove {
    std::string Path;
    ~TRemove() { DeleteFile(Path); }
  } removeFromProgram{program + name};
  GEnvironment()->SetFormsDir(forms);
  // A bare name is looked for in the working folder first; keep that one empty.
  const QString workingFolder = QDir::currentPath();
  ForceDirectories(TempPath("werkmap"));
  // The working folder is restored by TRestore's destructor on every way out of the test.
  QDir::setCurrent(QString::fromStdString(TempPath("werkmap")));
  struct TRestore {
    QString Folder;
    ~TRestore() { QDir::setCurrent(Folder); }
  } restoreWorkingFolder{workingFolder};

  struct TCase {
    bool InGiven, InForms, InProgram;
    std::string Asked;
    std::string Expected;  // empty: not found
  };
  // The path asked for wins when the file is there; otherwise the forms folder, then the program
  // folder; a bare name goes to the forms folder since the working folder is empty.
  const TCase cases[] = {
      {true, true, true, given + name, given + name},
      {false, true, true, given + name, forms + name},
      {false, true, true, name, forms + name},
      {false, false, true, given + name, program + name},
      {false, false, false, given + name, ""},
  };
  for (const TCase& c : cases) {
    DeleteFile(given + name);
    DeleteFile(forms + name);
    DeleteFile(program + name);
    if (c.InGiven) WriteTemplate(given, name, "gegeven");
    if (c.InForms) WriteTemplate(forms, name, "formulieren");
    if (c.InProgram) WriteTemplate(program, name, "programma");
    prompts_->Asked.clear();
    TNotiloPrintDataModule module;
    // A file found nowhere raises a message box, answered here.
    if (c.Expected.empty()) Answer(mrOK);
    EXPECT_EQ(module.LoadReport(c.Asked, false), !c.Expected.empty()) << c.Asked;
    EXPECT_EQ(module.FRPrint().FileName(), c.Expected);
    if (c.Expected.empty())
      EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Kon het formulier bestand \"" + name + "\" niet vinden."}));
    else
      EXPECT_TRUE(MessageTexts().empty());
  }

  prompts_->Asked.clear();
  Answer(mrOK);
  TNotiloPrintDataModule module;
  // With the second argument true, the message adds that an empty template is used, and loading
  // still reports false.
  EXPECT_FALSE(module.LoadReport(name, true));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Kon het formulier bestand \"" + name +
                                                       "\" niet vinden.\nEr wordt met een leeg formulier gestart."}));
}

TEST_F(PrintTemplateTest, AMissingTemplateStopsPrintingAndFreesTheData) {
  // The forms folder is empty, so toets.lrf is found nowhere.
  GEnvironment()->SetFormsDir(TempPath("leeg") + "/");
  Answer(mrOK);
  TNotiloPrintDataModule module;
  module.PrintToets(t1, false, 2);
  // No preview is made and the data are freed after the message.
  EXPECT_TRUE(Previews.empty());
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Kon het formulier bestand \"toets.lrf\" niet vinden."}));
  EXPECT_FALSE(module.HasData());
}

TEST_F(PrintTemplateTest, VariablesAreSetOnlyWhenTheTemplateDefinesThem) {
  const std::string folder = TempPath("kaal");
  // This template defines no variables, so none of the print's settings are added to it.
  WriteTemplate(folder, "toets.lrf", "[Main.Naam]");
  GEnvironment()->SetFormsDir(folder);
  TNotiloPrintDataModule kaal;
  // Printing twice shows that neither print adds a variable or raises a message.
  kaal.PrintToets(t1, true, 3);
  kaal.PrintToets(t1, true, 3);
  EXPECT_EQ(Previews.size(), 2u);
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_TRUE(kaal.FRPrint().Template().Variables.empty());

  GEnvironment()->SetFormsDir(testing::BuildFormsFolder());
  TNotiloPrintDataModule module;
  module.PrintToets(t1, true, 3);
  auto value = [&](const char* name) { return module.FRPrint().Template().FindVariable(name)->Value; };
  EXPECT_EQ(value("HideKlas"), "1");
  EXPECT_EQ(value("PuntDecimals"), "'000'");
  // The first print counted no earlier page; the second sees one, so PageOffset becomes "1" and
  // its page reads "Pagina 2".
  EXPECT_EQ(value("PageOffset"), "0");  // the template's own: no page counted before
  module.PrintToets(t1, false, 0);
  EXPECT_EQ(value("HideKlas"), "0");
  EXPECT_EQ(module.FRPrint().Template().FindVariable("PuntDecimals")->Value, "''");
  EXPECT_EQ(module.FRPrint().Template().FindVariable("PageOffset")->Value, "1");
  // Previews holds two pages from the bare module, so index 3 is this module's second print.
  EXPECT_NE(PreviewText(3).find("Pagina 2"), std::string::npos);
}

TEST_F(PrintTemplateTest, AnotherReportFontReplacesTheFontOfEveryMemo) {
  const std::string folder = TempPath("font");
  WriteTemplate(folder, "toets.lrf", "[Main.Naam]");
  GEnvironment()->SetFormsDir(folder);
  struct TCase {
    std::string Configured;
    std::vector<std::string> Families;
  };
  // "Helvetica" leaves memo A in Times; any other name replaces both memos' fonts; "helvetica" in
  // lower case counts as another name and replaces them too.
  for (const TCase& c : {TCase{"Helvetica", {"Times", "Helvetica"}},
                         TCase{"DejaVu Sans", {"DejaVu Sans", "DejaVu Sans"}},
                         TCase{"helvetica", {"helvetica", "helvetica"}}}) {
    Previews.clear();
    GEnvironment()->SetReportFontName(c.Configured);
    TNotiloPrintDataModule module;
    module.PrintToets(t1, false, 2);
    ASSERT_EQ(Previews.size(), 1u);
    const TPreparedPage& page = Previews[0].Pages.at(0);
    ASSERT_GE(page.Items.size(), 2u);
    EXPECT_EQ(page.Items[0].Font.Family, c.Families[0]) << c.Configured;
    EXPECT_EQ(page.Items[1].Font.Family, c.Families[1]) << c.Configured;
  }
}

TEST_F(PrintTemplateTest, ATemplateThatCannotBePreparedIsReportedAndNotPreviewed) {
  const std::string folder = TempPath("fout");
  // The field Main.Bestaatniet is not in the data, so the report cannot be prepared.
  WriteTemplate(folder, "toets.lrf", "[Main.Bestaatniet]");
  GEnvironment()->SetFormsDir(folder);
  Answer(mrOK);
  TNotiloPrintDataModule module;
  module.PrintToets(t1, false, 2);
  EXPECT_TRUE(Previews.empty());
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Interne fout: Kon het formulier niet voorbereiden."}));
  EXPECT_FALSE(module.HasData());
}

TEST_F(PrintTemplateTest, TheDataIsFreedWhenPrintingOrDesigningFails) {
  const std::string folder = TempPath("kapot");
  ForceDirectories(folder);
  // The file is not valid JSON, so the template cannot be read.
  WriteFileSafely(folder + "/toets.lrf", "{ dit is geen sjabloon");
  GEnvironment()->SetFormsDir(folder);
  TNotiloPrintDataModule module;
  // A template that cannot be read is named to the teacher in Dutch.
  Answer(mrOK);
  module.PrintToets(t1, false, 2);
  EXPECT_TRUE(Previews.empty());
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Kon het formulier bestand \"" + folder +
                                                      "/toets.lrf\" niet lezen.\nHet bestand is geen geldig formulier."}));
  EXPECT_FALSE(module.HasData());
  EXPECT_TRUE(module.FRPrint().DataLinks().empty());
  Answer(mrOK);
  // Designing from the same unreadable file fails and frees the data as well.
  module.DesignToets(t1);
  EXPECT_FALSE(module.HasData());

  // A failure in the preview window.
  GEnvironment()->SetFormsDir(testing::BuildFormsFolder());
  // The window throws; the exception leaves PrintGroep, yet the data are freed.
  SetShowPrintWindow([](QWidget&) { throw Exception("venster faalt"); });
  EXPECT_THROW(module.PrintGroep(groep), Exception);
  EXPECT_FALSE(module.HasData());

  // More than fifteen tests side by side are refused.
  TPrintToetsList& lijst = AddToetsen(16);
  try {
    // Sixteen tests exceed the fifteen-column limit, and the refusal comes as an Exception.
    module.DesignToetsen(lijst, true);
    ADD_FAILURE() << "sixteen columns accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Er kunnen maximaal 15 kolommen afgedrukt worden");
  }
  EXPECT_FALSE(module.HasData());
}

TEST_F(PrintTest, DesigningOpensTheDesignerWithTheDataBound) {
  TNotiloPrintDataModule module;
  std::vector<std::string> fields;
  // Checks inside the window that both data sources are bound while the designer is open.
  SetShowPrintWindow([&](QWidget& window) {
    WindowsShown.push_back(window.metaObject()->className());
    ASSERT_NE(module.FRPrint().DataSource("Main"), nullptr);
    ASSERT_NE(module.FRPrint().DataSource("HEADER"), nullptr);
    fields = module.FRPrint().DataSource("Main")->FieldNames();
  });
  module.DesignToets(t1);
  EXPECT_EQ(WindowsShown, (std::vector<std::string>{"notilo::TReportDesigner"}));
  EXPECT_NE(std::find(fields.begin(), fields.end(), "Beoordeling"), fields.end());
  // After the designer closes the data are freed while the loaded template stays.
  EXPECT_FALSE(module.HasData());
  EXPECT_FALSE(module.FRPrint().Template().Bands.empty());

  // Without the template the designer starts from an empty one.
  GEnvironment()->SetFormsDir(TempPath("leeg") + "/");
  Answer(mrOK);
  // Without groep.lrf the designer still opens, on an empty template.
  module.DesignGroep(groep);
  EXPECT_EQ(WindowsShown.size(), 2u);
  EXPECT_TRUE(module.FRPrint().Template().Bands.empty());
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Kon het formulier bestand \"groep.lrf\" niet vinden.\n"
                                                       "Er wordt met een leeg formulier gestart."}));
}

TEST_F(PrintTest, ThePrintButtonPrintsOnTheSharedPrinterWithTheOrientationSet) {
  TPrintToetsList& lijst = AddToetsen(3);
  const std::string path = TempPath("afdruk.pdf");
  QPageLayout::Orientation asked = QPageLayout::Portrait;
  int pagesOffered = 0;
  // Replaces the printer question: records the orientation and page count offered, sends output to
  // a PDF file and returns true to go on.
  SetAskPrinter([&](QPrinter& printer, QWidget*, int pageCount) {
    asked = printer.pageLayout().orientation();
    pagesOffered = pageCount;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setPrintRange(QPrinter::AllPages);
    return true;
  });
  SetShowPrintWindow([](QWidget& window) {
    auto* form = dynamic_cast<TAfdrukForm*>(&window);
    ASSERT_NE(form, nullptr);
    // Clicking Print in the preview window is what calls the printer question.
    QTest::mouseClick(form->PrintBtn(), Qt::LeftButton);
  });
  TNotiloPrintDataModule module;
  module.PrintToetsen(lijst, true, 2);
  // The landscape print set the orientation before the question was asked.
  EXPECT_EQ(asked, QPageLayout::Landscape);
  EXPECT_EQ(pagesOffered, 1);
  const std::string text = testing::PdfText(path);
  EXPECT_NE(text.find("Resultaten 3A Wiskunde"), std::string::npos) << text;
  EXPECT_NE(text.find("T03: Toets 3"), std::string::npos);

  // Cancelling the question prints nothing.
  DeleteFile(path);
  // Returning false cancels the question, so no file is written; the printer keeps the portrait
  // orientation of this print.
  SetAskPrinter([](QPrinter&, QWidget*, int) { return false; });
  module.PrintToetsen(lijst, false, 2);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(ReportPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

// Saved as PDF batch after batch, each report is offered a file of its own:
// none replaces the one before it, and printing one report twice keeps its file.
TEST_F(PrintTest, EachBatchIsOfferedAPdfFileOfItsOwn) {
  TPrintToetsList& lijst = AddToetsen(20);
  const std::string chosen = TempPath("punten.pdf");
  // A file of the third batch's name already exists, so the third batch is offered a name with "
  // (2)".
  const std::string taken = TempPath("Resultaten 3A Wiskunde T19-T20.pdf");
  WriteFileSafely(taken, "van eerder");
  ReportPrinter().setOutputFileName(QString());
  std::vector<std::string> offered;
  std::vector<std::string> names;
  SetAskPrinter([&](QPrinter& printer, QWidget*, int) {
    offered.push_back(printer.outputFileName().toStdString());
    names.push_back(printer.docName().toStdString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The first file is where the teacher chooses; the others are taken as offered.
    if (printer.outputFileName().isEmpty()) printer.setOutputFileName(QString::fromStdString(chosen));
    printer.setPrintRange(QPrinter::AllPages);
    return true;
  });
  SetShowPrintWindow([](QWidget& window) {
    auto* form = dynamic_cast<TAfdrukForm*>(&window);
    ASSERT_NE(form, nullptr);
    // Two clicks per report: the second is offered the same file as the first, so printing a
    // report twice keeps its file.
    form->PrintBtnClick();
    form->PrintBtnClick();
  });
  TNotiloPrintDataModule module;
  module.PrintToetsen(lijst, false, 0);
  const std::string second = TempPath("Resultaten 3A Wiskunde T10-T18.pdf");
  const std::string third = TempPath("Resultaten 3A Wiskunde T19-T20 (2).pdf");
  // Each report's name is offered twice; the first report gets the chosen file.
  EXPECT_EQ(offered, (std::vector<std::string>{"", chosen, second, second, third, third}));
  EXPECT_EQ(names.front(), "Resultaten 3A Wiskunde T01-T09");
  const std::pair<std::string, std::string> files[] = {{chosen, "T01:"}, {second, "T10:"}, {third, "T19:"}};
  for (const auto& [file, code] : files) {
    const std::string text = testing::PdfText(file);
    EXPECT_NE(text.find(code), std::string::npos) << file << "\n" << text;
  }
  std::string before;
  ASSERT_TRUE(ReadWholeFile(taken, before));
  // The file that was there before is left unchanged.
  EXPECT_EQ(before, "van eerder");
}

TEST_F(PrintTest, ThePreviewZoomsThroughItsMenu) {
  TNotiloPrintDataModule module;
  SetShowPrintWindow([&](QWidget& window) {
    auto* form = dynamic_cast<TAfdrukForm*>(&window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "AfdrukForm");
    EXPECT_EQ(form->Preview()->PageCount(), 1);
    // The preview's find button stays hidden.
    EXPECT_FALSE(form->FindBtn()->isVisibleTo(form));
    QStringList captions;
    QList<int> tags;
    for (QAction* item : form->ProcMenu()->actions()) {
      captions << item->text();
      tags << item->data().toInt();
      EXPECT_TRUE(item->isCheckable());
    }
    EXPECT_EQ(captions, (QStringList{"200%", "150%", "100%", "75%", "50%", "25%", "10%", "&Pagina breedte",
                                     "&Gehele pagina", "&Twee paginas"}));
    // Percent items carry their percentage as data; page width, whole page and two pages carry 1,
    // 2 and 3.
    EXPECT_EQ(tags, (QList<int>{200, 150, 100, 75, 50, 25, 10, 1, 2, 3}));
    EXPECT_EQ(form->ZoomBtn()->text(), "200%");
    form->show();
    // Showing the window switches the zoom from 200% to 100%.
    EXPECT_EQ(form->ZoomBtn()->text(), "100%");
    EXPECT_TRUE(form->ZoomItem(100)->isChecked());
    form->ZoomItem(50)->trigger();
    EXPECT_EQ(form->ZoomBtn()->text(), "50%");
    EXPECT_EQ(form->Preview()->ZoomPercent(), 50);
    EXPECT_TRUE(form->ZoomItem(50)->isChecked());
    EXPECT_FALSE(form->ZoomItem(100)->isChecked());
    form->ZoomItem(1)->trigger();
    // Page width computes its own percentage, which the button then shows.
    EXPECT_EQ(form->ZoomBtn()->text(), QString::number(form->Preview()->ZoomPercent()) + "%");
    EXPECT_TRUE(form->ZoomItem(1)->isChecked());
    QTest::mouseClick(form->ZoomBtn(), Qt::LeftButton);
    EXPECT_TRUE(form->ProcMenu()->isVisible());
    form->ProcMenu()->hide();
    QTest::mouseClick(form->ExitBtn(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
  });
  module.PrintToets(t1, false, 2);
}

TEST(PrintFunctionsTest, IsNumericalIsRegisteredAndReadsRegionalNumbers) {
  // Creating the module is what registers the function in the report functions.
  TNotiloPrintDataModule module;
  // Lookup by the lower-case name finds "IsNumerical", so names match without regard to case.
  const TReportFunction* function = ReportFunctions().Find("isnumerical");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->Name, "IsNumerical");
  EXPECT_EQ(function->Category, "Conversion functions");
  EXPECT_EQ(function->Description, "Is the argument numerical");
  EXPECT_EQ(function->MinArgs, 1);
  EXPECT_EQ(function->MaxArgs, 1);

  const char saved = RegionalSettings().DecimalSeparator;
  // With a comma separator "7.5" is not numerical and "7,5" is; the saved separator is restored at
  // the end.
  RegionalSettings().DecimalSeparator = ',';
  struct TCase {
    TReportValue Value;
    bool Numerical;
  };
  for (const TCase& c : {TCase{TReportValue::Text("7,5"), true}, TCase{TReportValue::Text("12"), true},
                         TCase{TReportValue::Text("-0,25"), true}, TCase{TReportValue::Text("7.5"), false},
                         TCase{TReportValue::Text("Z"), false}, TCase{TReportValue::Text(""), false},
                         TCase{TReportValue(), false}, TCase{TReportValue::Number(3.5), true},
                         TCase{TReportValue::Boolean(true), false}})
    EXPECT_EQ(function->Call({c.Value}), TReportValue::Boolean(c.Numerical)) << c.Value.AsText();

  TReportTemplate t;
  t.AddBand(TBandType::ReportTitle)->Objects.push_back(std::make_unique<TReportObject>());
  t.Bands[0]->Objects[0]->Text = "[IF(IsNumerical('15,5'), 'getal', 'tekst')] [IsNumerical('A')]";
  t.Bands[0]->Objects[0]->Width = 100;
  // The function also works inside a template expression: '15,5' is numerical and 'A' gives
  // "False".
  auto prepared = PrepareReport(t, {}, {});
  EXPECT_EQ(prepared->Pages[0].Items[0].Lines.at(0), "getal False");
  RegionalSettings().DecimalSeparator = saved;
}

TEST(PrintTemplatesTest, TheShippedTemplatesLoadAndSaveBackUnchanged) {
  for (const char* name : {"toets.lrf", "toetsen.lrf", "toetsen-l.lrf", "groep.lrf"}) {
    std::string source;
    std::string built;
    ASSERT_TRUE(ReadWholeFile(testing::SourceFormsFolder() + name, source)) << name;
    ASSERT_TRUE(ReadWholeFile(testing::BuildFormsFolder() + name, built)) << name;
    // The build copy of each shipped template must equal its source byte for byte.
    EXPECT_EQ(built, source) << name;
    TReport report;
    report.LoadFromFile(testing::BuildFormsFolder() + name);
    // Loading and writing back reproduces the source text exactly, and a fresh designer on it
    // reports no change.
    EXPECT_EQ(report.Template().ToText(), source) << name;
    TReportDesigner designer(report);
    EXPECT_FALSE(designer.IsModified()) << name;
  }
}

}  // namespace
}  // namespace notilo
