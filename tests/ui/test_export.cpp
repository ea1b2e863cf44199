// The spreadsheet export of a subject's points, read back with independent
// readers in every format.
#include <gtest/gtest.h>

#include <QLocale>

#include <fstream>
#include <sstream>

#include "base/format.h"
#include "base/regional.h"
#include "sheet/workbook.h"
#include "tests/ui/export_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/common/application.h"
#include "ui/print/dlgexportspreadsheet.h"
#include "ui/print/mdlspreadsheet.h"

namespace notilo {
namespace {

using testing::ExportFormatInfo;
using testing::kExportFormats;
using testing::Num;
using testing::ReadSheet;
using testing::TExportFolder;
using testing::TExportGradebook;
using testing::TSheetCells;
using testing::TSheetRead;
using testing::Txt;

// Exports a subject's points to a spreadsheet file and reads it back in each writer's format,
// comparing every non-empty cell by row and column. The ExportTest fixture builds a
// TExportPuntenBlad from a gradebook with tests, pupils and points, runs it into a temporary
// folder, and hands the file to ReadSheet, which returns the sheet names, the BIFF version and a
// cell map. Each test adds its own tests, pupils and points before exporting, so setup must come
// before Export. Other tests call the exporter directly to check test ordering, the Windows-1252
// format question, file replacement, failed writes and format numbers.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  // Copies the whole stream so AFailedWriteLeavesTheExistingFileAndNoTrace can compare the file
  // byte for byte.
  content << in.rdbuf();
  return content.str();
}

class ExportTest : public testing::UiTest {
protected:
  // Exports the fixture's subject and reads the file back.
  TSheetRead Export(int format, int options, const TtiObjectList* leden = nullptr) {
    // Setters only record the choice; nothing touches the disk until Execute, so their order does
    // not matter.
    TExportPuntenBlad blad;
    blad.SetOptions(options);
    blad.SetFormat(format);
    // The name always ends in the format's own extension, so both .xls writers write to the same
    // punten.xls in the one folder.
    blad.SetFileName(folder.File(std::string("punten") + ExportFormatInfo(format).Extension));
    blad.SetToetsen(&book.Toetsen());
    blad.SetGroep(book.groep);
    blad.SetVak(book.vak);
    // In these tests a null list gives every pupil of the group in the order they were added, as
    // WorkedExampleTest's rows show.
    blad.SetLeden(leden);
    blad.Execute();
    return ReadSheet(format, blad.FileName());
  }

  TExportFolder folder;
  TExportGradebook book;
};

// Two tests handed over later date first, three pupils in the group's order.
class WorkedExampleTest : public ExportTest {
protected:
  void SetUp() override {
    ExportTest::SetUp();
    // T2 is added before T1 but has the later date, so the expected columns prove the export sorts
    // tests by date: T1 in column 2, T2 in column 3.
    TIngaveToets* t2 = book.AddToets("T2", "Vergelijkingen", EncodeDate(2023, 10, 12), 20);
    TIngaveToets* t1 = book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
    TLeerling* dubois = book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
    TLeerling* dupont = book.AddLeerling("Dupont", "Jan", "3A", 12);
    // Aerts is added last and in another class, and still gets the last row: rows follow the
    // group's order, not the alphabet or the class.
    TLeerling* aerts = book.AddLeerling("Aerts", "Bram", "3B", 1);
    book.AddNumber(t1, dubois, 12.5);
    book.AddAfwezig(t2, dubois, "A");
    book.AddNumber(t2, dupont, 17);
    // Absent with a point: the expected cell is the text "8 A", point then code, not a number.
    book.AddAfwezig(t1, aerts, "A")->GetValue()->SetAsFloat(TFixed::FromInt(8));
    book.AddNumber(t2, aerts, 9.25);
  }
};

TEST_F(WorkedExampleTest, DefaultOptionsWriteTheLayoutInEveryFormat) {
  // Rows 0 and 1 hold the group and the subject, row 2 the test codes, row 3 the captions beside
  // the dates; pupils start at row 4. Dupont has no T1 point, so his column 2 cell is absent from
  // the map.
  const TSheetCells expected = {
      {{0, 0}, Txt("3 Latijn-Wiskunde")},
      {{1, 0}, Txt("Wiskunde")},
      {{2, 2}, Txt("T1")},
      {{2, 3}, Txt("T2")},
      {{3, 0}, Txt("Naam")},
      {{3, 1}, Txt("Voornaam")},
      {{3, 2}, Txt("03-10-2023")},
      {{3, 3}, Txt("12-10-2023")},
      {{4, 0}, Txt("Dubois")},
      {{4, 1}, Txt("\xC3\x89lodie")},
      {{4, 2}, Num(12.5)},
      {{4, 3}, Txt("A")},
      {{5, 0}, Txt("Dupont")},
      {{5, 1}, Txt("Jan")},
      {{5, 3}, Num(17)},
      {{6, 0}, Txt("Aerts")},
      {{6, 1}, Txt("Bram")},
      {{6, 2}, Txt("8 A")},
      {{6, 3}, Num(9.25)},
  };
  for (const auto& format : kExportFormats) {
    SCOPED_TRACE(format.Name);
    const TSheetRead read = Export(format.Format, kDefaultExportOptions);
    EXPECT_EQ(read.Sheets, std::vector<std::string>{"Werkblad 1"});
    // Each format entry names the BIFF version its file must carry, so an .xls written by the
    // wrong writer fails here.
    EXPECT_EQ(read.BiffVersion, format.BiffVersion);
    EXPECT_EQ(read.Cells, expected);
  }
}

// Two tests, two pupils: every combination case picks its own format, so the
// table covers the four writers.
class OptionsTest : public ExportTest {
protected:
  void SetUp() override {
    ExportTest::SetUp();
    TIngaveToets* t1 = book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
    TIngaveToets* t2 = book.AddToets("T2", "Vergelijkingen", EncodeDate(2023, 10, 12), 10);
    TLeerling* dubois = book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7, "1234");
    TLeerling* aerts = book.AddLeerling("Aerts", "Bram", "3B", 0);
    book.AddNumber(t1, dubois, 12.5);
    book.AddAfwezig(t2, aerts, "A");
  }
};

TEST_F(OptionsTest, EachCombinationWritesItsRowsAndColumns) {
  struct Case {
    const char* name;
    int options;
    TSheetCells cells;
  };
  // 2047 sets all eleven option bits. Test columns start after however many pupil columns are
  // chosen, five when all are, and the captions share the last test header row, which in the first
  // case also holds the descriptions.
  const Case cases[] = {
      {"every option",
       2047,
       {{{0, 0}, Txt("3 Latijn-Wiskunde")}, {{1, 0}, Txt("Wiskunde")},
        {{2, 5}, Txt("T1")}, {{2, 6}, Txt("T2")},
        {{3, 5}, Txt("03-10-2023")}, {{3, 6}, Txt("12-10-2023")},
        {{4, 5}, Num(20)}, {{4, 6}, Num(10)},
        {{5, 0}, Txt("Naam")}, {{5, 1}, Txt("Voornaam")}, {{5, 2}, Txt("Stamboek")}, {{5, 3}, Txt("Klas")},
        {{5, 4}, Txt("KlasNr")}, {{5, 5}, Txt("Breuken")}, {{5, 6}, Txt("Vergelijkingen")},
        {{6, 0}, Txt("Dubois")}, {{6, 1}, Txt("\xC3\x89lodie")}, {{6, 2}, Txt("1234")}, {{6, 3}, Txt("3A")},
        {{6, 4}, Txt("7")}, {{6, 5}, Num(12.5)},
        {{7, 0}, Txt("Aerts")}, {{7, 1}, Txt("Bram")}, {{7, 3}, Txt("3B")}, {{7, 6}, Txt("A")}}},
      {"only Voornaam among the pupils",
       eoCode | eoVoornaam,
       {{{0, 0}, Txt("Voornaam")}, {{0, 1}, Txt("T1")}, {{0, 2}, Txt("T2")},
        {{1, 0}, Txt("\xC3\x89lodie")}, {{1, 1}, Num(12.5)},
        {{2, 0}, Txt("Bram")}, {{2, 2}, Txt("A")}}},
      {"maxima beside the class columns; class number 0 keeps its column",
       eoMaximum | eoKlas | eoKlasNummer,
       {{{0, 0}, Txt("Klas")}, {{0, 1}, Txt("KlasNr")}, {{0, 2}, Num(20)}, {{0, 3}, Num(10)},
        {{1, 0}, Txt("3A")}, {{1, 1}, Txt("7")}, {{1, 2}, Num(12.5)},
        {{2, 0}, Txt("3B")}, {{2, 3}, Txt("A")}}},
      {"group with descriptions",
       eoGroep | eoOmschrijving | eoNaam,
       {{{0, 0}, Txt("3 Latijn-Wiskunde")},
        {{1, 0}, Txt("Naam")}, {{1, 1}, Txt("Breuken")}, {{1, 2}, Txt("Vergelijkingen")},
        {{2, 0}, Txt("Dubois")}, {{2, 1}, Num(12.5)},
        {{3, 0}, Txt("Aerts")}, {{3, 2}, Txt("A")}}},
      {"subject with dates and registration numbers",
       eoVak | eoDatum | eoStamboekNummer,
       {{{0, 0}, Txt("Wiskunde")},
        {{1, 0}, Txt("Stamboek")}, {{1, 1}, Txt("03-10-2023")}, {{1, 2}, Txt("12-10-2023")},
        {{2, 0}, Txt("1234")}, {{2, 1}, Num(12.5)},
        {{3, 2}, Txt("A")}}},
      {"nothing chosen: only the points, below an empty caption row",
       0,
       {{{1, 0}, Num(12.5)}, {{2, 1}, Txt("A")}}},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Cycling through kExportFormats with the case index spreads the six cases over the four
    // writers instead of running each case in every format.
    const auto& format = kExportFormats[i++ % kExportFormats.size()];
    SCOPED_TRACE(std::string(c.name) + " as " + format.Name);
    EXPECT_EQ(Export(format.Format, c.options).Cells, c.cells);
  }
}

// Every kind of point: an absence code with the point beside it when there is
// one, otherwise the point by the kind of its value.
TEST_F(ExportTest, PointsAreWrittenByAbsenceCodeThenByTheirValue) {
  TIngaveToets* t1 = book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
  TIngaveToets* letters = book.AddToets("L", "Houding", EncodeDate(2023, 10, 4), 0, vtCharacter);
  TIngaveToets* symbols = book.AddToets("S", "Symbolen", EncodeDate(2023, 10, 5), 0, vtSymbol);
  // The computed column doubles T1: 2 × 12.5 gives 25 for Dubois and 2 × 7.5 gives 15 for Aerts,
  // whose absence still counts his point.
  book.AddBereken("TOT", "2*'T1'", EncodeDate(2023, 10, 6));
  TLeerling* dubois = book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  TLeerling* aerts = book.AddLeerling("Aerts", "Bram", "3B", 1);
  book.AddNumber(t1, dubois, 12.5);
  book.AddLetter(letters, dubois, "B");
  // A symbol point has no cell in the expected map at {1, 3}; only Aerts' absence code shows in
  // that column.
  book.AddPunt(symbols, dubois)->GetValue()->SetAsSymbol(book.type);
  // Absent with a letter: the expected text is the letter, a space, then the code.
  book.AddAfwezig(letters, aerts, "Z")->GetValue()->SetAsString("C");
  book.AddAfwezig(symbols, aerts, "A");
  // Absent with a point all the same: both, as the print shows them.
  book.AddAfwezig(t1, aerts, "Z")->GetValue()->SetAsFloat(TFixed::FromRaw(75000));

  // Row 0 holds the Naam caption together with the codes, because eoCode is the only test header
  // chosen.
  const TSheetCells expected = {
      {{0, 0}, Txt("Naam")}, {{0, 1}, Txt("T1")}, {{0, 2}, Txt("L")}, {{0, 3}, Txt("S")}, {{0, 4}, Txt("TOT")},
      {{1, 0}, Txt("Dubois")}, {{1, 1}, Num(12.5)}, {{1, 2}, Txt("B")}, {{1, 4}, Num(25)},
      {{2, 0}, Txt("Aerts")}, {{2, 1}, Txt("7,5 Z")}, {{2, 2}, Txt("C Z")}, {{2, 3}, Txt("A")}, {{2, 4}, Num(15)},
  };
  for (const auto& format : kExportFormats) {
    SCOPED_TRACE(format.Name);
    EXPECT_EQ(Export(format.Format, eoCode | eoNaam).Cells, expected);
  }
}

TEST_F(ExportTest, DisplayMembersGiveTheRowsAndTheirOrder) {
  TIngaveToets* t1 = book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
  book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  TLeerling* dupont = book.AddLeerling("Dupont", "Jan", "3A", 12);
  TLeerling* aerts = book.AddLeerling("Aerts", "Bram", "3B", 1);
  book.AddNumber(t1, dupont, 11);
  book.AddNumber(t1, aerts, 14);
  // A display member without a membership is left out and takes no row.
  const auto leden = book.DisplayLeden({aerts, nullptr, dupont});
  const TSheetCells expected = {
      {{0, 0}, Txt("Naam")}, {{0, 1}, Txt("T1")},
      {{1, 0}, Txt("Aerts")}, {{1, 1}, Num(14)},
      {{2, 0}, Txt("Dupont")}, {{2, 1}, Num(11)},
  };
  EXPECT_EQ(Export(efExcel2007, eoCode | eoNaam, leden.get()).Cells, expected);
}

TEST_F(ExportTest, TestsOfOneDayKeepTheCallersOrderWhateverTheTime) {
  // Two tests share 3 October at different times, added late one first. The expected order keeps
  // that insertion order, so sorting compares only the day.
  TIngaveToets* late = book.AddToets("LAAT", "", EncodeDateTime(2023, 10, 3, 15, 0, 0), 20);
  TIngaveToets* later = book.AddToets("LATER", "", EncodeDate(2023, 11, 1), 20);
  TIngaveToets* early = book.AddToets("VROEG", "", EncodeDateTime(2023, 10, 3, 8, 0, 0), 20);
  TIngaveToets* first = book.AddToets("EERST", "", EncodeDate(2023, 9, 1), 20);
  TExportPuntenBlad blad;
  blad.SetToetsen(&book.Toetsen());
  EXPECT_EQ(blad.ToetsenOpDatum(), (std::vector<TBaseToets*>{first, late, early, later}));
  // Without a test list the sorted list is empty rather than failing.
  blad.SetToetsen(nullptr);
  EXPECT_TRUE(blad.ToetsenOpDatum().empty());
}

// Without tests there is no test row for the captions: they get a row of their
// own below the group and the subject, which come from what was handed over.
TEST_F(ExportTest, WithoutTestsTheCaptionsGetTheirOwnRow) {
  book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  const TSheetCells expected = {
      {{0, 0}, Txt("3 Latijn-Wiskunde")}, {{1, 0}, Txt("Wiskunde")},
      {{2, 0}, Txt("Naam")}, {{2, 1}, Txt("Voornaam")},
      {{3, 0}, Txt("Dubois")}, {{3, 1}, Txt("\xC3\x89lodie")},
  };
  EXPECT_EQ(Export(efExcel8, kDefaultExportOptions).Cells, expected);
  // eoCode and eoMaximum add nothing when there are no tests, so both exports give the same four
  // rows.
  EXPECT_EQ(Export(efOpenOffice, kDefaultExportOptions | eoCode | eoMaximum).Cells, expected);
}

TEST_F(ExportTest, WithoutHeaderRowsTheCaptionsAreRowZeroAndPupilsFollow) {
  TIngaveToets* t1 = book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
  TLeerling* dubois = book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  book.AddNumber(t1, dubois, 12.5);
  const TSheetCells expected = {
      {{0, 0}, Txt("Naam")}, {{0, 1}, Txt("Voornaam")},
      {{1, 0}, Txt("Dubois")}, {{1, 1}, Txt("\xC3\x89lodie")}, {{1, 2}, Num(12.5)},
  };
  // With no group, subject or test header chosen, the captions take row 0 and Dubois's point lands
  // in column 2, right after the two name columns.
  EXPECT_EQ(Export(efExcel5, eoNaam | eoVoornaam).Cells, expected);
}

TEST_F(ExportTest, DatesAreWrittenAsThePrintShowsThemInEveryLocale) {
  book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 10);
  for (const char* locale : {"C.UTF-8", "nl_BE", "en_US"}) {
    SCOPED_TRACE(locale);
    // Each locale's regional settings are swapped in, yet the expected date text stays the same in
    // all three.
    RegionalSettings() = RegionalSettingsFor(QLocale(QString::fromLatin1(locale)));
    const TSheetCells expected = {{{0, 0}, Txt("03/10/2023")}};
    EXPECT_EQ(Export(efOpenOffice, eoDatum).Cells, expected);
  }
}

TEST_F(ExportTest, ATestWithoutDateHasAnEmptyDateAndOthersUseTheRegionalFormat) {
  RegionalSettings().ShortDateFormat = "d/m/yyyy";
  // A zero date leaves its date cell empty: the expected map holds {1, 1} but nothing at {1, 0}.
  book.AddToets("T0", "Zonder datum", 0, 20);
  book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 10);
  const TSheetCells expected = {
      {{0, 0}, Txt("T0")}, {{0, 1}, Txt("T1")},
      {{1, 1}, Txt("3/10/2023")},
      {{2, 0}, Num(20)}, {{2, 1}, Num(10)},
  };
  EXPECT_EQ(Export(efExcel2007, eoCode | eoDatum | eoMaximum).Cells, expected);
}

// Excel 5 stores Windows-1252: names it cannot hold are named to the teacher
// before anything is written, and Excel 8 keeps them whole in the same file.
TEST_F(ExportTest, NamesExcel5CannotHoldAreNamedAndExcel8IsOffered) {
  book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
  book.AddLeerling("Y\xC4\xB1lmaz", "Ay\xC5\x9F" "e", "3A", 1);  // Yılmaz Ayşe
  book.AddLeerling("Dubois", "\xC3\x89lodie", "3A", 2);               // 1252 holds É
  struct TCase {
    int Format;
    std::vector<TModalResult> Answers;
    bool Written;
    int FormatWritten;
  };
  // Each case gives the format asked for, the answers queued for the prompt, whether a file must
  // appear, and the format it must end up in: answering yes to the Excel 5 question switches the
  // export to Excel 8.
  for (const TCase& c : {TCase{efExcel5, {mrYes}, true, efExcel8}, TCase{efExcel5, {mrCancel}, false, 0},
                         TCase{efExcel8, {}, true, efExcel8}, TCase{efOpenOffice, {}, true, efOpenOffice}}) {
    SCOPED_TRACE(c.Format);
    // Answers are queued before the call, and Asked() counts prompts shown, so the difference from
    // asked is how many questions this case raised.
    for (TModalResult answer : c.Answers) Answer(answer);
    const size_t asked = Asked().size();
    TExportPuntenBlad blad;
    blad.SetOptions(eoCode | eoNaam | eoVoornaam);
    blad.SetFormat(c.Format);
    blad.SetFileName(folder.File(std::string("namen") + ExportFormatInfo(c.Format).Extension));
    blad.SetToetsen(&book.Toetsen());
    blad.SetGroep(book.groep);
    // Removing any earlier file makes the existence check after a cancel meaningful.
    std::filesystem::remove(blad.FileName());
    const bool go = ConfirmExportFormat(blad);
    ASSERT_EQ(Asked().size() - asked, c.Answers.size());
    if (!c.Answers.empty()) {
      const std::string& text = Asked().back().Text;
      // The prompt names the pupil Windows-1252 cannot hold as "Naam, Voornaam." and leaves out
      // Dubois, whose letters it can hold.
      EXPECT_NE(text.find("Y\xC4\xB1lmaz, Ay\xC5\x9F" "e."), std::string::npos) << text;
      EXPECT_EQ(text.find("Dubois"), std::string::npos) << text;
    }
    EXPECT_EQ(go, c.Written);
    if (!go) {
      EXPECT_FALSE(std::filesystem::exists(blad.FileName()));
      continue;
    }
    blad.Execute();
    EXPECT_EQ(blad.Format(), c.FormatWritten);
    const TSheetRead read = ReadSheet(c.FormatWritten, blad.FileName());
    // Row 0 holds the captions and codes, so the first pupil is row 1; the names come back whole
    // in the format actually written.
    EXPECT_EQ(read.Cells.at({1, 0}), Txt("Y\xC4\xB1lmaz"));
    EXPECT_EQ(read.Cells.at({1, 1}), Txt("Ay\xC5\x9F" "e"));
  }
}

TEST_F(ExportTest, AnExistingFileIsReplacedWhole) {
  book.AddToets("T1", "Breuken", EncodeDate(2023, 10, 3), 20);
  const std::string path = folder.File("punten.xls");
  // The 100000-byte filler is far larger than the export, so any leftover tail would show up in
  // the read-back cells.
  std::ofstream(path) << std::string(100000, 'x');
  const TSheetRead read = Export(efExcel5, eoCode);
  EXPECT_EQ(read.Cells, (TSheetCells{{{0, 0}, Txt("T1")}}));
  // Only the one file remains, so no side file is left behind in the folder.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"punten.xls"});
}

TEST_F(ExportTest, AFailedWriteLeavesTheExistingFileAndNoTrace) {
  // Excel 5 holds 256 columns.
  for (int t = 0; t < 300; ++t) book.AddToets(Format("T%d", t), "", EncodeDate(2023, 10, 3), 20);
  const std::string path = folder.File("punten.xls");
  // The existing content must survive because Execute throws when there are more tests than
  // columns.
  std::ofstream(path) << "oud";
  TExportPuntenBlad blad;
  blad.SetFileName(path);
  blad.SetToetsen(&book.Toetsen());
  blad.SetGroep(book.groep);
  EXPECT_THROW(blad.Execute(), ESpreadsheetError);
  EXPECT_EQ(ReadFile(path), "oud");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"punten.xls"});
}

TEST_F(ExportTest, AnUnknownFormatNumberIsRefusedBeforeAnythingIsWritten) {
  // 0 and 5 lie just outside the four known formats; each must throw with its number in the
  // message.
  for (int format : {0, 5}) {
    TExportPuntenBlad blad;
    blad.SetFormat(format);
    blad.SetFileName(folder.File("punten.xls"));
    blad.SetGroep(book.groep);
    try {
      blad.Execute();
      ADD_FAILURE() << format;
    } catch (const ESpreadsheetError& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid spreadsheet format : " + std::to_string(format));
    }
  }
  // Neither refused export may leave any file in the folder.
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(ExportFormatExtensionTest, EachFormatHasItsExtension) {
  EXPECT_EQ(ExportFormatExtension(efExcel5), ".xls");
  EXPECT_EQ(ExportFormatExtension(efExcel8), ".xls");
  EXPECT_EQ(ExportFormatExtension(efOpenOffice), ".ods");
  EXPECT_EQ(ExportFormatExtension(efExcel2007), ".xlsx");
  // An unknown format gives an empty extension instead of throwing.
  EXPECT_EQ(ExportFormatExtension(0), "");
}

}  // namespace
}  // namespace notilo
