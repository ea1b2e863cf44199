// Date-times outside the years 1 to 9999 cannot be decoded: they raise
// instead of overflowing the day count.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"

namespace notilo {
namespace {

// Both ends of the range decode, including a time part on the last day, and value 0 gives
// 1899-12-30.
TEST(DateTimeRanges, DecodeDateTakesTheYearsOneTo9999) {
  struct Case {
    TDateTime value;
    std::vector<int> date;
  };
  const Case cases[] = {
      {EncodeDate(1, 1, 1), {1, 1, 1}},
      {EncodeDateTime(1, 1, 1, 18, 0, 0), {1, 1, 1}},
      {EncodeDate(9999, 12, 31), {9999, 12, 31}},
      {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), {9999, 12, 31}},
      {0, {1899, 12, 30}},
  };
  for (const auto& c : cases) {
    int y = 0, m = 0, d = 0;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(std::vector<int>({y, m, d}), c.date) << c.value;
  }
}

// A value one day past either end, a huge magnitude, an infinity or NaN must raise EConvertError
// from every route that decodes a date: DecodeDate, YearOf, FormatDateTime and DateTimeToISO.
TEST(DateTimeRanges, DatesOutsideTheRangeRaiseWhereverTheyAreDecoded) {
  const TDateTime cases[] = {
      EncodeDate(1, 1, 1) - 1, EncodeDate(9999, 12, 31) + 1, 1e300, -1e300, 1e19, -1e19,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (TDateTime value : cases) {
    int y = 0, m = 0, d = 0;
    EXPECT_THROW(DecodeDate(value, y, m, d), EConvertError) << value;
    EXPECT_THROW(YearOf(value), EConvertError) << value;
    EXPECT_THROW(FormatDateTime("yyyy-mm-dd", value), EConvertError) << value;
    EXPECT_THROW(DateTimeToISO(false, value), EConvertError) << value;
  }
  // The message carries the rejected value as text, here 1e300 as "1e+300".
  try {
    int y = 0, m = 0, d = 0;
    DecodeDate(1e300, y, m, d);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid date: 1e+300");
  }
}

}  // namespace
}  // namespace notilo
