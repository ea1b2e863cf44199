/*
 * Tests the date-time helpers, which hold a moment as a day count with day 0 on 1899-12-30 and the
 * time as its fraction. Covered are encoding and decoding, FormatDateTime patterns, the long and
 * compact ISO layouts that DateTimeToISO writes and TryISOToDateTime reads back, and the
 * school-year lookup. Later tests build their values with EncodeDate, EncodeDateTime and
 * EncodeTime, so they rely on what the first test checks.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/exceptions.h"

namespace notilo {
namespace {

TEST(DateTime, EncodeDecodeRoundTrip) {
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and the day before day 0 is -1.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2016, 9, 1), 42614);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  int y, m, d, h, n, s, ms;
  // A leap day at 23:59:58.999 must decode unchanged, so the fraction this close to midnight may
  // not roll over into the next day.
  DecodeDate(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999), y, m, d);
  DecodeTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999), h, n, s, ms);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({2024, 2, 29, 23, 59, 58, 999}));
  // Impossible parts raise rather than roll over: 2023 has no February 29, and hours stop at 23.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
}

TEST(DateTime, FormatDateTimePatterns) {
  const TDateTime dt = EncodeDateTime(2016, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(FormatDateTime("dd-mm-yyyy", dt), "04-03-2016");
  EXPECT_EQ(FormatDateTime("d/m/yy h:n:s", dt), "4/3/16 5:6:7");
  EXPECT_EQ(FormatDateTime("hh:mm", dt), "05:03");  // "mm" stays the month
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", dt), "05:06:07.008");
  // Text in double quotes is copied as it stands, here the "T" between date and time.
  EXPECT_EQ(FormatDateTime("yyyymmdd\"T\"hhnnss", dt), "20160304T050607");
}

struct IsoOut {
  bool compact;
  TDateTime value;
  const char* text;
};

// A zero date prints as all zeros, with or without a time. A date before day 0 must still print
// its own calendar day and hour.
TEST(DateTime, DateTimeToISOLayouts) {
  const IsoOut cases[] = {
      {false, EncodeDateTime(2016, 8, 31, 13, 45, 9), "2016-08-31 13:45:09"},
      {true, EncodeDateTime(2016, 8, 31, 13, 45, 9), "20160831T134509"},
      {false, 0, "0000-00-00 00:00:00"},
      {true, 0, "00000000T000000"},
      {false, EncodeTime(12, 30, 0), "0000-00-00 12:30:00"},
      {true, EncodeTime(12, 30, 0), "00000000T123000"},
      {false, EncodeDateTime(1899, 12, 29, 18, 0, 0), "1899-12-29 18:00:00"},  // before day 0
      {true, EncodeDateTime(1850, 6, 1, 6, 15, 30), "18500601T061530"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToISO(c.compact, c.value), c.text) << c.text;
    // back starts at -1, so a parse that never writes its output fails the EXPECT_NEAR below.
    TDateTime back = -1;
    EXPECT_TRUE(TryISOToDateTime(c.text, back, c.compact)) << c.text;
    EXPECT_NEAR(back, c.value, 1e-9) << c.text;
  }
}

// One parse case: the text, which layout to expect, whether it must succeed and the value it must
// give.
struct IsoIn {
  const char* text;
  bool compact;
  bool ok;
  TDateTime value;
};

TEST(DateTime, TryISOToDateTimeCases) {
  const TDateTime d = EncodeDate(2016, 8, 31);
  const IsoIn cases[] = {
      {"", false, true, 0},
      {"   ", true, true, 0},
      {"2016-08-31", false, true, d},                          // date only: midnight
      {"20160831", true, true, d},
      {"2016/08/31 13.45.09", false, true, d + EncodeTime(13, 45, 9)},  // separators not looked at
      {"20160831T1345", true, false, 0},                       // compact 9..14: missing digits
      {"20160831T13450", true, false, 0},
      {"20160831T", true, false, 0},
      {"2016-08-31 ", false, false, 0},                         // long time begins at 11 characters
      {"2016-00-31 10:00:00", false, true, EncodeTime(10, 0, 0)},  // zero month: time of day only
      {"2016-13-01", false, false, 0},                          // impossible date: false, no raise
      {"2015-02-29", false, false, 0},
      {"2016-08-31 25:00:00", false, false, 0},
      {"2016-0x-31", false, false, 0},
      {"201", false, false, 0},
      {" 2016-08-31", false, false, 0},                         // positions count in the text as given
  };
  for (const auto& c : cases) {
    // out starts at 123, yet every failing case expects 0, so a failed parse must also set the
    // output to 0.
    TDateTime out = 123;
    bool ok = false;
    // The Try form reports bad text only through its result and never raises, even for an
    // impossible date.
    EXPECT_NO_THROW(ok = TryISOToDateTime(c.text, out, c.compact)) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_NEAR(out, c.value, 1e-9) << c.text;
  }
}

TEST(DateTime, ISOToDateTimeRaisesWithText) {
  try {
    ISOToDateTime("2016-13-01", false);
    FAIL();
  } catch (const EConvertError& e) {
    // The raising form names the rejected text in quotes in its message.
    EXPECT_STREQ(e.what(), "\"2016-13-01\" is not a valid ISO Date/Time indicator");
  }
}

// The school year begins on September 1: the last second of 2016-08-31 still belongs to 2015, and
// 2017-01-01 belongs to 2016.
TEST(DateTime, SchooljaarOf) {
  const std::pair<TDateTime, int> cases[] = {
      {EncodeDateTime(2016, 8, 31, 23, 59, 59), 2015},
      {EncodeDate(2016, 9, 1), 2016},
      {EncodeDate(2017, 1, 1), 2016},
      {EncodeDate(2016, 12, 31), 2016},
  };
  for (const auto& [dt, year] : cases) EXPECT_EQ(SchooljaarOf(dt), year);
}

}  // namespace
}  // namespace notilo
