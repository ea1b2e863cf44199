/*
 * Tests parsing text into integers and doubles, which must cover the whole text, and the small
 * text helpers. The Try forms report failure through their result, the Def forms return the
 * default, and StrToInt raises EConvertError.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"
#include "base/textutil.h"

namespace notilo {
namespace {

// Only an optional sign and decimal digits are accepted, within the 32-bit range. StrToIntDef
// gives the default exactly when TryStrToInt fails.
TEST(NumConv, IntegersNeedTheWholeText) {
  const std::tuple<const char*, bool, int> cases[] = {
      {"3", true, 3}, {"-12", true, -12}, {"+7", true, 7}, {"0", true, 0},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"3.log", false, 0}, {" 3", false, 0}, {"3 ", false, 0},
      {"", false, 0}, {"-", false, 0}, {"0x10", false, 0}, {"1e3", false, 0}, {"--1", false, 0},
  };
  for (const auto& [text, ok, value] : cases) {
    int out = -99;
    EXPECT_EQ(TryStrToInt(text, out), ok) << text;
    if (ok) {
      EXPECT_EQ(out, value) << text;
    }
    EXPECT_EQ(StrToIntDef(text, 42), ok ? value : 42) << text;
  }
  int64_t big;
  // The 64-bit form stops at INT64_MAX, 9223372036854775807.
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToInt64Def("x", -5), -5);
}

TEST(NumConv, StrToIntRaisesWithText) {
  try {
    StrToInt("3.log");
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the text that failed.
    EXPECT_STREQ(e.what(), "\"3.log\" is an invalid integer");
  }
}

// Only a point separates decimals, and an exponent is allowed. inf, nan, a second sign and
// trailing characters are refused.
TEST(NumConv, FloatsUseThePoint) {
  const std::tuple<const char*, bool, double> cases[] = {
      {"7.5", true, 7.5}, {"-0.25", true, -0.25}, {"+1", true, 1}, {"1e3", true, 1000},
      {"7,5", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"", false, 0}, {" 1", false, 0}, {"1.5x", false, 0}, {"+-1", false, 0}, {"++1", false, 0}, {"-", false, 0},
  };
  for (const auto& [text, ok, value] : cases) {
    double out = -99;
    EXPECT_EQ(TryStrToFloat(text, out), ok) << text;
    if (ok) {
      EXPECT_DOUBLE_EQ(out, value) << text;
    }
  }
}

TEST(TextUtil, Helpers) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  // Only ASCII letters change case; byte 0xC9 is left as it is.
  EXPECT_EQ(LowerCase("AbC\xC9"), "abc\xC9");
  EXPECT_EQ(UpperCase("aBc"), "ABC");
  EXPECT_TRUE(SameText("Configuration", "CONFIGURATION"));
  EXPECT_FALSE(SameText("a", "ab"));
  // Two separators in a row give an empty field between them.
  EXPECT_EQ(SplitString("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(StartsText("data", "DataBank"));
  EXPECT_EQ(Format("%s=%d", "x", 3), "x=3");
}

}  // namespace
}  // namespace notilo
