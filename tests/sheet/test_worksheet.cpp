// The worksheet's cells and names, and the text every format is given.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sheet/sheettext.h"
#include "sheet/workbook.h"

namespace notilo {
namespace {

TEST(CleanCellText, KeepsWhatEveryFormatCanHold) {
  struct TCase {
    const char* What;
    std::string Input, Expected;
  };
  // Malformed UTF-8 gives one "?" per bad byte, as with the overlong C0 AF or the encoded
  // surrogate ED A0 80. Control characters other than tab and line feed are dropped, as are U+FFFE
  // and U+FFFF.
  const std::vector<TCase> cases = {
      {"plain", "Jansen", "Jansen"},
      {"accents, euro, beyond Latin-1", "é ë € Ł 😀", "é ë € Ł 😀"},
      {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
      {"carriage return and line feed become one line feed", "a\r\nb\rc", "a\nb\nc"},
      {"control characters go", std::string("a\x01\x08\x0B\x1F", 5) + "b" + std::string(1, '\0') + "c", "abc"},
      {"invalid bytes become ?", "a\xFF" "b\xC3", "a?b?"},
      {"overlong encoding", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80x", "???x"},
      {"non-characters U+FFFE and U+FFFF go", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab"},
  };
  for (const TCase& c : cases) EXPECT_EQ(CleanCellText(c.Input), c.Expected) << c.What;
}

TEST(UTF8ToUTF16, CutsWithoutSplittingASurrogatePair) {
  EXPECT_EQ(UTF8ToUTF16("é€😀", 10), std::u16string(u"é€😀"));
  // The limit counts UTF-16 units: é and € take one each and 😀 takes a surrogate pair. A limit of
  // 3 therefore drops the emoji whole, while 4 keeps it.
  EXPECT_EQ(UTF8ToUTF16("é€😀", 3), std::u16string(u"é€"));
  EXPECT_EQ(UTF8ToUTF16("é€😀", 4), std::u16string(u"é€😀"));
  EXPECT_EQ(UTF8ToUTF16("abc", 2), std::u16string(u"ab"));
}

TEST(FormatDouble, ReadsBackExactly) {
  // stod must give back the identical double, so values like 0.1 and 1/3 need enough digits to
  // round-trip.
  for (const double value : {0.0, -3.25, 0.1, 1.0 / 3, 12.5, 1e300, -123456789.0})
    EXPECT_EQ(std::stod(FormatDouble(value)), value) << FormatDouble(value);
  // Short values get no trailing zeros and no exponent, and whole numbers such as -3 print without
  // a decimal point.
  EXPECT_EQ(FormatDouble(12.5), "12.5");
  EXPECT_EQ(FormatDouble(-3), "-3");
}

TEST(TWorksheet, NameMustSuitEveryFormat) {
  // 31 characters is the longest name accepted, and an apostrophe inside a name is allowed.
  for (const std::string& good : std::vector<std::string>{"Werkblad 1", "a", "Été 2026 (€)", std::string(31, 'x'), "Jan's"})
    EXPECT_NO_THROW(TWorkbook{good}) << good;
  for (const std::string& bad : std::vector<std::string>{"", std::string(32, 'x'), "a/b", "a\\b", "a:b", "a?b", "a*b",
                                                        "[a]", "'a", "a'", "a\nb", "a\xFF"})
    EXPECT_THROW(TWorkbook{bad}, ESpreadsheetError) << bad;
}

TEST(TWorksheet, CellsAreReplacedAndEmptyTextLeavesNoCell) {
  TWorksheet sheet("Werkblad 1");
  sheet.WriteText(3, 2, "eerst");
  // A number written over a text cell replaces it instead of adding a second cell.
  sheet.WriteNumber(3, 2, 4.5);
  ASSERT_NE(sheet.FindCell(3, 2), nullptr);
  EXPECT_EQ(sheet.FindCell(3, 2)->Kind, TCellKind::ckNumber);
  EXPECT_EQ(sheet.FindCell(3, 2)->Number, 4.5);
  // Empty text removes the cell, and so does text that cleans down to nothing, such as the lone
  // control character below.
  sheet.WriteText(3, 2, "");
  EXPECT_EQ(sheet.FindCell(3, 2), nullptr);
  sheet.WriteText(1, 7, std::string("\x01", 1));
  EXPECT_EQ(sheet.FindCell(1, 7), nullptr);
  sheet.WriteText(0, 0, "a");
  sheet.WriteText(5, 1, "b");
  // Counts are one past the highest index a cell was stored at. Rows up to 5 give 6, and column 7
  // never held a cell, so it does not count.
  EXPECT_EQ(sheet.RowCount(), 6u);
  EXPECT_EQ(sheet.ColCount(), 3u);  // column 2 was used
}

TEST(TWorksheet, NumberMustBeFinite) {
  TWorksheet sheet("Werkblad 1");
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(sheet.WriteNumber(0, 0, bad), ESpreadsheetError);
  // A refused value leaves no cell behind.
  EXPECT_TRUE(sheet.Cells().empty());
}

}  // namespace
}  // namespace notilo
