// Every format written and read back by an independent reader (Python's xlrd,
// openpyxl and odfpy), compared cell by cell.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "base/cp1252.h"
#include "base/safefile.h"
#include "sheet/workbook.h"

namespace notilo {
namespace {

namespace fs = std::filesystem;
using Format = TSpreadsheetFormat;

struct TFormatInfo {
  Format Kind;
  const char* Name;
  const char* Reader;
  const char* Extension;
};

constexpr TFormatInfo kFormats[] = {
    {Format::sfExcel5, "Excel5", "xls", ".xls"},
    {Format::sfExcel8, "Excel8", "xls", ".xls"},
    {Format::sfOpenDocument, "OpenDocument", "ods", ".ods"},
    {Format::sfOOXML, "OOXML", "xlsx", ".xlsx"},
};

struct TReadCell {
  std::string Kind;  // "text" or "number"
  std::string Text;
  double Number = 0;
  bool operator==(const TReadCell&) const = default;
};
using TReadCells = std::map<std::pair<uint32_t, uint32_t>, TReadCell>;

void PrintTo(const TReadCell& cell, std::ostream* os) {
  *os << cell.Kind << ":" << (cell.Kind == "number" ? std::to_string(cell.Number) : "\"" + cell.Text + "\"");
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

nlohmann::json ReadBack(const TFormatInfo& format, const std::string& path) {
  const std::string script = NOTILO_SHEET_READBACK;
  const std::string command = "/usr/bin/python3 " + Quoted(script) + " " + format.Reader + " " + Quoted(path) + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error("reader failed: " + output);
  return nlohmann::json::parse(output);
}

TReadCells CellsOf(const nlohmann::json& read) {
  TReadCells cells;
  for (const auto& cell : read.at("cells")) {
    TReadCell value{cell[2].get<std::string>(), "", 0};
    if (value.Kind == "number")
      value.Number = cell[3].get<double>();
    else
      value.Text = cell[3].get<std::string>();
    cells[{cell[0].get<uint32_t>(), cell[1].get<uint32_t>()}] = value;
  }
  return cells;
}

TReadCell Text(std::string text) { return {"text", std::move(text), 0}; }
TReadCell Number(double value) { return {"number", "", value}; }

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

class SpreadsheetFormatTest : public ::testing::TestWithParam<TFormatInfo> {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "notilo-sheet-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    target_ = (folder_ / (std::string("punten") + GetParam().Extension)).string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  bool Biff5() const { return GetParam().Kind == Format::sfExcel5; }
  // What Excel 5 keeps of a text: Windows-1252 with "?", at most 255 characters.
  std::string Stored(const std::string& text) const {
    return Biff5() ? UTF8Left(CP1252ToUTF8(UTF8ToCP1252(text)), 255) : text;
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path folder_;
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
  const std::string longText = Repeat("Lange omschrijving van een toets. ", 10);
  const std::vector<TCase> cases = {
      {"text at the origin", 0, 0, true, "Groep 3A", 0},
      {"number after an empty cell", 0, 2, false, "", 12.5},
      {"negative fraction", 1, 1, false, "", -3.25},
      {"small fraction", 1, 3, false, "", 0.1},
      {"large number", 1, 4, false, "", 123456789.0},
      {"zero", 1, 5, false, "", 0},
      {"text after empty rows", 4, 1, true, "na lege rijen", 0},
      {"long text", 5, 0, true, longText, 0},
      {"accents and euro", 6, 0, true, "é ë €", 0},
      {"outside Windows-1252", 6, 1, true, "Łukasz ω", 0},
      {"markup characters", 6, 2, true, "<a href=\"x\">&'", 0},
      {"spaces, tab and line break", 6, 3, true, "  twee  spaties \tTab\nregel 2", 0},
      {"far column", 7, 40, true, "ver weg", 0},
  };
  TWorkbook book("Werkblad 1");
  TReadCells expected;
  for (const TCase& c : cases) {
    if (c.IsText) {
      book.Worksheet().WriteText(c.Row, c.Col, c.TextValue);
      expected[{c.Row, c.Col}] = Text(Stored(c.TextValue));
    } else {
      book.Worksheet().WriteNumber(c.Row, c.Col, c.NumberValue);
      expected[{c.Row, c.Col}] = Number(c.NumberValue);
    }
  }
  // Enough distinct long texts, with and without characters beyond Latin-1,
  // that Excel 97's string table goes on in CONTINUE records.
  for (uint32_t i = 0; i < 60; ++i) {
    const std::string text = std::to_string(i) + Repeat(i % 2 ? "€uro " : "abcdefg ", 40 + 7 * i);
    book.Worksheet().WriteText(10 + i, 0, text);
    expected[{10 + i, 0}] = Text(Stored(text));
  }
  // The same text twice is read back twice.
  book.Worksheet().WriteText(70, 1, "Groep 3A");
  expected[{70, 1}] = Text("Groep 3A");

  book.WriteToFile(target_, GetParam().Kind);

  const nlohmann::json read = ReadBack(GetParam(), target_);
  EXPECT_EQ(read.at("sheets"), nlohmann::json::array({"Werkblad 1"}));
  const TReadCells cells = CellsOf(read);
  for (const TCase& c : cases) EXPECT_EQ(cells.count({c.Row, c.Col}), 1u) << c.What;
  EXPECT_EQ(cells, expected);
  if (GetParam().Kind == Format::sfExcel5) {
    EXPECT_EQ(read.at("biff_version"), 50);
    EXPECT_EQ(read.at("streams"), nlohmann::json::array({"Book"}));
    EXPECT_EQ(cells.at({6, 1}).Text, "?ukasz ?");
  } else if (GetParam().Kind == Format::sfExcel8) {
    EXPECT_EQ(read.at("biff_version"), 80);
    EXPECT_EQ(read.at("streams"), nlohmann::json::array({"Workbook"}));
  } else if (GetParam().Kind == Format::sfOpenDocument) {
    EXPECT_EQ(read.at("first_entry"), "mimetype");
    EXPECT_TRUE(read.at("first_stored").get<bool>());
    EXPECT_EQ(read.at("mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{fs::path(target_).filename().string()});
}

TEST_P(SpreadsheetFormatTest, EmptyWorksheetIsReadable) {
  TWorkbook book("Leeg");
  book.WriteToFile(target_, GetParam().Kind);
  const nlohmann::json read = ReadBack(GetParam(), target_);
  EXPECT_EQ(read.at("sheets"), nlohmann::json::array({"Leeg"}));
  EXPECT_TRUE(CellsOf(read).empty());
}

TEST_P(SpreadsheetFormatTest, ExistingFileIsOverwritten) {
  ASSERT_NO_THROW(WriteFileSafely(target_, std::string(100000, 'x')));
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteNumber(0, 0, 7);
  book.WriteToFile(target_, GetParam().Kind);
  EXPECT_EQ(CellsOf(ReadBack(GetParam(), target_)), (TReadCells{{{0, 0}, Number(7)}}));
  EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_P(SpreadsheetFormatTest, MissingFolderIsRefused) {
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteText(0, 0, "x");
  const std::string missing = (folder_ / "bestaat-niet" / "punten.xls").string();
  EXPECT_THROW(book.WriteToFile(missing, GetParam().Kind), Exception);
  EXPECT_FALSE(fs::exists(folder_ / "bestaat-niet"));
}

TEST_P(SpreadsheetFormatTest, RefusedWorkbookLeavesOldFileUntouched) {
  ASSERT_NO_THROW(WriteFileSafely(target_, std::string("oude inhoud")));
  TWorkbook book("Werkblad 1");
  book.Worksheet().WriteText(0, 0, "x");
  book.Worksheet().WriteNumber(1048576, 0, 1);  // one row past what any format holds
  EXPECT_THROW(book.WriteToFile(target_, GetParam().Kind), ESpreadsheetError);
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target_, content));
  EXPECT_EQ(content, "oude inhoud");
  EXPECT_EQ(FolderEntries().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, SpreadsheetFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormatInfo>& info) { return info.param.Name; });

}  // namespace
}  // namespace notilo
