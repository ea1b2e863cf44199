// Every format written and read back by an independent reader, compared cell
// by cell; failures leave the old file as it was.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "base/cp1252.h"
#include "base/safefile.h"
#include "readback_fixture.h"
#include "sheet/biffwriter.h"
#include "sheet/odswriter.h"
#include "sheet/workbook.h"
#include "sheet/xlsxwriter_adapter.h"

namespace notilo::testing {
namespace {

namespace fs = std::filesystem;
using Format = TSpreadsheetFormat;

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Each test runs once per kFormats entry. It writes punten plus that format's extension inside its
// own scratch folder, which is removed when the test ends.
class SpreadsheetFormatTest : public ::testing::TestWithParam<TFormatInfo> {
protected:
  void SetUp() override { target_ = (folder_.Path() / (std::string("punten") + GetParam().Extension)).string(); }

  bool Biff5() const { return GetParam().Kind == Format::sfExcel5; }
  // What Excel 5 keeps of a text: Windows-1252 with "?", at most 255 characters.
  std::string Stored(const std::string& text) const {
    // Round-trips through Windows-1252 so that characters it lacks become "?", then keeps the
    // first 255 UTF-8 characters. For example, "Łukasz ω 😀" becomes "?ukasz ? ?". Other formats
    // are expected to keep the text unchanged.
    return Biff5() ? UTF8Left(CP1252ToUTF8(UTF8ToCP1252(text)), 255) : text;
  }

  TScratchFolder folder_;
  std::string target_;
};

TEST_P(SpreadsheetFormatTest, CellsReadBackAsWritten) {
  struct TCase {
    const char* What;
    uint32_t Row, Col;
    bool IsText;
    std::string TextValue;
    double NumberValue;
  };
  // The cells leave gaps in rows and columns, and the texts cover markup, whitespace and
  // characters outside Windows-1252. This exercises each writer's escaping and encoding.
  const std::vector<TCase> cases = {
      {"text at the origin", 0, 0, true, "Groep 3A", 0},
      {"number after an empty cell", 0, 2, false, "", 12.5},
      {"negative fraction", 1, 1, false, "", -3.25},
      {"small fraction", 1, 3, false, "", 0.1},
      {"large number", 1, 4, false, "", 123456789.0},
      {"zero", 1, 5, false, "", 0},
      {"text after empty rows", 4, 1, true, "na lege rijen", 0},
      {"long text", 5, 0, true, Repeat("Lange omschrijving van een toets. ", 10), 0},
      {"accents and euro", 6, 0, true, "é ë €", 0},
      {"outside Windows-1252", 6, 1, true, "Łukasz ω 😀", 0},
      {"markup characters", 6, 2, true, "<a href=\"x\">&'", 0},
      {"spaces, tab and line break", 6, 3, true, "  twee  spaties \tTab\nregel 2", 0},
      {"far column", 7, 40, true, "ver weg", 0},
  };
  TWorkbook book("Werkblad 1");
  TReadCells expected;
  for (const TCase& c : cases) {
    if (c.IsText) {
      book.Worksheet().WriteText(c.Row, c.Col, c.TextValue);
      // The expected text is what the format can store, not what was written.
      expected[{c.Row, c.Col}] = Text(Stored(c.TextValue));
    } else {
      book.Worksheet().WriteNumber(c.Row, c.Col, c.NumberValue);
      expected[{c.Row, c.Col}] = Number(c.NumberValue);
    }
  }
  // Enough distinct long texts, with and without characters beyond Latin-1,
  // that Excel 97's string table goes on in CONTINUE records.
  for (uint32_t i = 0; i < 60; ++i) {
    // For i = 0 the text is "0" plus 40 copies of "abcdefg ", 321 characters. For i = 1 it is "1"
    // plus 47 copies of "€uro ", 236 characters. Lengths keep growing with i.
    const std::string text = std::to_string(i) + Repeat(i % 2 ? "€uro " : "abcdefg ", 40 + 7 * i);
    book.Worksheet().WriteText(10 + i, 0, text);
    expected[{10 + i, 0}] = Text(Stored(text));
  }
  // This repeats the origin's text, so a string shared by two cells must read back in both.
  book.Worksheet().WriteText(70, 1, "Groep 3A");  // the same text twice
  expected[{70, 1}] = Text("Groep 3A");

  book.WriteToFile(target_, GetParam().Kind);

  // The JSON holds the sheet names and cells, plus format-specific facts checked in the switch
  // below.
  const nlohmann::json read = ReadBack(GetParam(), target_);
  EXPECT_EQ(read.at("sheets"), nlohmann::json::array({"Werkblad 1"}));
  const TReadCells cells = CellsOf(read);
  // Presence is checked per case first, so a missing cell is reported by its description before
  // the whole-map comparison.
  for (const TCase& c : cases) EXPECT_EQ(cells.count({c.Row, c.Col}), 1u) << c.What;
  EXPECT_EQ(cells, expected);
  switch (GetParam().Kind) {
    case Format::sfExcel5:
      EXPECT_EQ(read.at("biff_version"), 50);
      EXPECT_EQ(read.at("streams"), nlohmann::json::array({"Book"}));
      // The "?" replacements that Stored predicts for the text outside Windows-1252.
      EXPECT_EQ(cells.at({6, 1}).Text, "?ukasz ? ?");
      break;
    case Format::sfExcel8:
      EXPECT_EQ(read.at("biff_version"), 80);
      EXPECT_EQ(read.at("streams"), nlohmann::json::array({"Workbook"}));
      break;
    case Format::sfOpenDocument:
      // The OpenDocument package must begin with an uncompressed mimetype entry naming the
      // spreadsheet type.
      EXPECT_EQ(read.at("first_entry"), "mimetype");
      EXPECT_TRUE(read.at("first_stored").get<bool>());
      EXPECT_EQ(read.at("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
      break;
    case Format::sfOOXML: break;
  }
  // Only the target is left in the folder, so the writer left no temporary file behind.
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{fs::path(target_).filename().string()});
}

TEST_P(SpreadsheetFormatTest, TextLongerThanACellHoldsIsCut) {
  const std::string text = Repeat("0123456789", 4000);
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteText(0, 0, text);
  book.WriteToFile(target_, GetParam().Kind);
  // Expected lengths: Excel 5 keeps 255 characters, OpenDocument all 40,000, and the other formats
  // 32,767. The text is all ASCII, so substr cuts at a character boundary.
  const size_t kept = Biff5() ? 255 : GetParam().Kind == Format::sfOpenDocument ? text.size() : 32767;
  EXPECT_EQ(CellsOf(ReadBack(GetParam(), target_)), (TReadCells{{{0, 0}, Text(text.substr(0, kept))}}));
}

TEST_P(SpreadsheetFormatTest, EmptyWorksheetIsReadable) {
  TWorkbook book("Leeg");
  book.WriteToFile(target_, GetParam().Kind);
  const nlohmann::json read = ReadBack(GetParam(), target_);
  EXPECT_EQ(read.at("sheets"), nlohmann::json::array({"Leeg"}));
  EXPECT_TRUE(CellsOf(read).empty());
}

TEST_P(SpreadsheetFormatTest, ExistingFileIsOverwritten) {
  // A large existing file, so any of its bytes left behind the new content would spoil the
  // read-back.
  WriteFileSafely(target_, std::string(100000, 'x'));
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteNumber(0, 0, 7);
  book.WriteToFile(target_, GetParam().Kind);
  EXPECT_EQ(CellsOf(ReadBack(GetParam(), target_)), (TReadCells{{{0, 0}, Number(7)}}));
  // No second file, such as a temporary copy, remains beside the target.
  EXPECT_EQ(folder_.Entries().size(), 1u);
}

TEST_P(SpreadsheetFormatTest, MissingFolderIsRefused) {
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteText(0, 0, "x");
  // Only the missing parent folder matters, so the .xls name is used for every format.
  const std::string missing = (folder_.Path() / "bestaat-niet" / "punten.xls").string();
  EXPECT_THROW(book.WriteToFile(missing, GetParam().Kind), Exception);
  // Neither the file nor the missing folder may be created.
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_P(SpreadsheetFormatTest, RefusedWorkbookLeavesOldFileUntouched) {
  WriteFileSafely(target_, std::string("oude inhoud"));
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteText(0, 0, "x");
  // The cell at the origin is valid, so the refusal comes from this row alone.
  book.Worksheet().WriteNumber(1048576, 0, 1);  // one row past what any format holds
  EXPECT_THROW(book.WriteToFile(target_, GetParam().Kind), ESpreadsheetError);
  std::string content;
  // ReadWholeFile returns false when the file cannot be read, and ASSERT stops the test there.
  ASSERT_TRUE(ReadWholeFile(target_, content));
  EXPECT_EQ(content, "oude inhoud");
  EXPECT_EQ(folder_.Entries().size(), 1u);
}

// Test names end in the format's Name, for example
// AllFormats/SpreadsheetFormatTest.EmptyWorksheetIsReadable/Excel5.
INSTANTIATE_TEST_SUITE_P(AllFormats, SpreadsheetFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormatInfo>& info) { return info.param.Name; });

// Excel 5 holds 16,384 rows, Excel 97-2003 65,536; both 256 columns. A cell
// beyond the grid is refused before anything is written; the last cell inside
// it reads back.
TEST(SpreadsheetFormatLimits, BiffGridRefusesCellsBeyondItsSize) {
  struct TCase {
    Format Kind;
    uint32_t Row, Col;
    bool Fits;
  };
  // Each BIFF format is probed at its last cell and at one past it, in rows and in columns. Rows
  // 20000 and 65535 fit Excel 8 but must still be refused by Excel 5.
  const TCase cases[] = {
      {Format::sfExcel5, 16383, 255, true},  {Format::sfExcel5, 16384, 0, false}, {Format::sfExcel5, 20000, 3, false},
      {Format::sfExcel5, 65535, 0, false},   {Format::sfExcel5, 65536, 0, false}, {Format::sfExcel5, 0, 256, false},
      {Format::sfExcel8, 65535, 255, true},  {Format::sfExcel8, 65536, 0, false}, {Format::sfExcel8, 0, 256, false},
  };
  for (const TCase& c : cases) {
    const TFormatInfo& format = FormatInfo(c.Kind);
    SCOPED_TRACE(::testing::Message() << format.Name << " " << c.Row << "," << c.Col);
    // Each case gets a fresh folder, so Entries() after a refusal sees only what that one write
    // left.
    TScratchFolder folder;
    const std::string target = (folder.Path() / ("punten" + std::string(format.Extension))).string();
    TWorkbook book("Werkblad 1");
    book.Worksheet().WriteText(0, 0, "x");
    // The number goes beside the text at the origin, so a case that fits must read back both
    // cells.
    book.Worksheet().WriteNumber(c.Row, c.Col, 2.5);
    if (c.Fits) {
      book.WriteToFile(target, c.Kind);
      EXPECT_EQ(CellsOf(ReadBack(format, target)), (TReadCells{{{0, 0}, Text("x")}, {{c.Row, c.Col}, Number(2.5)}}));
    } else {
      EXPECT_THROW(book.WriteToFile(target, c.Kind), ESpreadsheetError);
      EXPECT_TRUE(folder.Entries().empty());
    }
  }
  // Row 65536 and column 256 are each one past the BIFF8 limits, and xlsx must still accept them.
  TScratchFolder folder;
  TWorkbook larger("Werkblad 1");
  larger.Worksheet().WriteNumber(65536, 256, 1);
  EXPECT_NO_THROW(larger.WriteToFile((folder.Path() / "punten.xlsx").string(), Format::sfOOXML));
}

// A cell at the very end of the address range must not wrap the counts round
// to 0 and slip past the size check into the wrong place of a file.
TEST(SpreadsheetFormatLimits, CellAtTheEndOfTheAddressRangeIsRefusedByEveryFormat) {
  TScratchFolder folder;
  const uint32_t last = std::numeric_limits<uint32_t>::max();
  for (const auto& [row, col] : {std::pair<uint32_t, uint32_t>{last, 0}, {0, last}}) {
    TWorkbook book("Werkblad 1");
    book.Worksheet().WriteNumber(row, col, 1);
    // A cell at index 4294967295 must leave the count at 4294967295 instead of wrapping to 0 as
    // index + 1 would. The other count is 1 because that index is 0.
    EXPECT_EQ(book.Worksheet().RowCount(), row == last ? last : 1u);
    EXPECT_EQ(book.Worksheet().ColCount(), col == last ? last : 1u);
    // Every format must refuse, including xlsx, whose grid is larger than the BIFF ones.
    for (const TFormatInfo& format : kFormats) {
      EXPECT_THROW(book.WriteToFile((folder.Path() / ("punten" + std::string(format.Extension))).string(), format.Kind),
                   ESpreadsheetError)
          << format.Name << " " << row << "," << col;
    }
  }
  // One folder serves all eight refused writes (two cells times four formats), and none may leave
  // a file.
  EXPECT_TRUE(folder.Entries().empty());
}

// Each library's own failure reaches the caller as ESpreadsheetError.
TEST(SpreadsheetWriters, LibraryFailuresBecomeSpreadsheetErrors) {
  TScratchFolder folder;
  TWorksheet sheet("Werkblad 1");
  sheet.WriteText(0, 0, "x");
  // The folder weg is never created, so no writer can create its file.
  const std::string path = (folder.Path() / "weg" / "punten").string();
  // The per-format writers are called directly rather than through TWorkbook, so each one's
  // conversion to ESpreadsheetError is checked.
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"BIFF5", [&] { WriteBiffFile(path, sheet, TBiffVersion::bvBiff5); }},
      {"BIFF8", [&] { WriteBiffFile(path, sheet, TBiffVersion::bvBiff8); }},
      {"ods", [&] { WriteOdsFile(path, sheet); }},
      {"xlsx", [&] { WriteXlsxFile(path, sheet); }},
  };
  for (const auto& [name, write] : writers) {
    try {
      write();
      // Reached only when write() returns normally. Any exception other than ESpreadsheetError
      // escapes the catch and fails the test.
      ADD_FAILURE() << name << " wrote into a missing folder";
    } catch (const ESpreadsheetError& e) {
      // The error must carry a message, not just its type.
      EXPECT_FALSE(e.Message().empty()) << name;
    }
  }
  EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
}  // namespace notilo::testing
