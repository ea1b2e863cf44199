/*
 * Tests how the row readers take typed values from one JSON object. The plain readers take a
 * member only when its JSON type matches and give the default otherwise. The Convert readers also
 * parse numeric text and throw EConvertError on anything they cannot turn into a number. The
 * Required readers throw when the member is missing or has another type. The fixed-point and date
 * readers are checked against worked values.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "server/restrow.h"

namespace notilo {
namespace {

// kRow holds one member of each JSON kind the readers must tell apart: "big" lies outside the
// 32-bit range, and "badtext" is numeric text with a trailing letter.
const TJSONData kRow = TJSONData::parse(R"({
  "text": "abc", "int": 42, "big": 9000000000, "frac": 7.5, "yes": true,
  "numtext": "17", "badtext": "17a", "null": null, "obj": {}, "neg": -3
})");

TEST(RestRow, TypedMembersTakeOnlyTheirOwnJSONType) {
  EXPECT_EQ(RowString(kRow, "text"), "abc");
  // "int" is a JSON number, so the string reader gives its empty default, not "42".
  EXPECT_EQ(RowString(kRow, "int"), "");
  EXPECT_EQ(RowString(kRow, "missing", "def"), "def");
  EXPECT_EQ(RowInteger(kRow, "int"), 42);
  // Numeric text is not a number to the plain reader: "17" gives the default 0.
  EXPECT_EQ(RowInteger(kRow, "numtext"), 0);
  EXPECT_EQ(RowInteger(kRow, "yes", 20), 20);
  EXPECT_EQ(RowInteger(kRow, "null", -1), -1);
  EXPECT_EQ(RowInt64(kRow, "big"), 9000000000LL);
  EXPECT_DOUBLE_EQ(RowFloat(kRow, "frac"), 7.5);
  EXPECT_DOUBLE_EQ(RowFloat(kRow, "int"), 42.0);
  EXPECT_DOUBLE_EQ(RowFloat(kRow, "text"), 0.0);
  EXPECT_TRUE(RowBoolean(kRow, "yes"));
  EXPECT_FALSE(RowBoolean(kRow, "int"));
  // A member holding null still counts as present.
  EXPECT_TRUE(RowHas(kRow, "null"));
  EXPECT_FALSE(RowHas(kRow, "missing"));
  EXPECT_FALSE(RowHas(TJSONData::array(), "text"));
}

TEST(RestRow, ConvertedMembersTakeAnyNumberAndFailWhenMissing) {
  EXPECT_EQ(RowConvertInteger(kRow, "int"), 42);
  EXPECT_EQ(RowConvertInteger(kRow, "numtext"), 17);
  EXPECT_EQ(RowConvertInteger(kRow, "neg"), -3);
  // A fraction is cut off, so 7.5 becomes 7.
  EXPECT_EQ(RowConvertInteger(kRow, "frac"), 7);
  EXPECT_EQ(RowConvertInt64(kRow, "big"), 9000000000LL);
  // "big" (9000000000) fits RowConvertInt64 but not the 32-bit converter, so it throws here as
  // well.
  for (const char* name : {"missing", "null", "badtext", "obj", "big"})
    EXPECT_THROW(RowConvertInteger(kRow, name), EConvertError) << name;
}

TEST(RestRow, RequiredMembersMustHaveTheirType) {
  EXPECT_EQ(RowRequiredInt64(kRow, "big"), 9000000000LL);
  EXPECT_EQ(RowRequiredString(kRow, "text"), "abc");
  for (const char* name : {"missing", "numtext", "null"}) EXPECT_THROW(RowRequiredInt64(kRow, name), EConvertError) << name;
  for (const char* name : {"missing", "int", "null"}) EXPECT_THROW(RowRequiredString(kRow, name), EConvertError) << name;
}

TEST(RestRow, FixedPointTravelsAsFractionalNumbersRoundedHalfToEven) {
  // Raw values keep four decimals, so 7.5 is 75000. Halves round to even: 0.00015 is raw 1.5 and
  // gives 2, 0.00025 is 2.5 and gives 2, and 0.00035 is 3.5 and gives 4. Text and null give 0.
  const std::pair<const char*, int64_t> cases[] = {
      {"7.5", 75000}, {"10", 100000}, {"0.00015", 2}, {"0.00025", 2}, {"0.00035", 4},
      {"-0.00015", -2}, {"12.3456", 123456}, {"1e-5", 0}, {"\"7.5\"", 0}, {"null", 0},
  };
  for (const auto& [text, raw] : cases) {
    const TJSONData row = TJSONData::parse(std::string(R"({"v":)") + text + "}");
    EXPECT_EQ(RowFixed(row, "v").Raw(), raw) << text;
  }
  // Each raw value must survive FixedToJSON, dump and parse unchanged, so a written fixed-point
  // number loses no digit.
  for (int64_t raw : {0LL, 1LL, 75000LL, 123456LL, -99999LL, 12345678901LL}) {
    const TJSONData row = {{"v", FixedToJSON(TFixed::FromRaw(raw))}};
    EXPECT_EQ(RowFixed(TJSONData::parse(row.dump()), "v").Raw(), raw) << raw;
  }
}

TEST(RestRow, ISODatesTakeEmptyAndZeroDatesAsNoDate) {
  const TJSONData row = TJSONData::parse(R"({
    "d": "2024-03-05 10:30:00", "empty": "", "zero": "0000-00-00 00:00:00",
    "zerotime": "0000-00-00 08:00:00", "num": 45000, "bad": "5 maart"})");
  EXPECT_DOUBLE_EQ(RowISODate(row, "d"), EncodeDateTime(2024, 3, 5, 10, 30, 0));
  // A number of days is not taken here, and neither is a zero date that has a time part.
  for (const char* name : {"empty", "zero", "zerotime", "num", "missing"})
    EXPECT_EQ(RowISODate(row, name), 0.0) << name;
  EXPECT_THROW(RowISODate(row, "bad"), EConvertError);
}

TEST(RestRow, RESTDatesAcceptTextOrNumberOfDays) {
  const TJSONData row = TJSONData::parse(R"({
    "long": "2024-03-05 10:30:00", "date": "2024-03-05", "time": "12:00:00",
    "days": 45356.25, "whole": 45356, "empty": "", "zero": "0000-00-00 00:00:00",
    "zerodate": "0000-00-00", "bad": "2024-02-30", "other": "5 maart 2024", "bool": true})");
  // A time alone reads as half a day. The impossible 2024-02-30 and non-ISO text give 0 instead of
  // the throw RowISODate makes.
  const std::pair<const char*, double> cases[] = {
      {"long", EncodeDateTime(2024, 3, 5, 10, 30, 0)}, {"date", EncodeDate(2024, 3, 5)},
      {"time", 0.5}, {"days", 45356.25}, {"whole", 45356.0}, {"empty", 0}, {"zero", 0},
      {"zerodate", 0}, {"bad", 0}, {"other", 0}, {"bool", 0}, {"missing", 0},
  };
  for (const auto& [name, expected] : cases) EXPECT_DOUBLE_EQ(RowRESTDate(row, name), expected) << name;
}

}  // namespace
}  // namespace notilo
