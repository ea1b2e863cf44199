/*
 * Tests TFixed, a number with four decimals held as a 64-bit count of ten-thousandths, so raw
 * 15000 is 1.5. Products, quotients, FromDouble, Round and TryParse send exact halves to the even
 * neighbour. Sums and FromInt are exact, and every result outside the 64-bit range raises
 * "Fixed-point overflow". Format rounds to two decimals using the regional separator, and
 * ExactQuotient gives a double.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "base/exceptions.h"
#include "base/fixedpoint.h"
#include "base/regional.h"

namespace notilo {
namespace {

// Builds a value from its raw count, so R(10000) is 1.
TFixed R(int64_t raw) { return TFixed::FromRaw(raw); }

struct Binary {
  int64_t a, b, expected;
};

// 3 × 5000 raw is 0.0003 × 0.5 = 0.00015, exactly between 0.0001 and 0.0002, so it goes to the
// even 0.0002. The last case has an intermediate product of 9e20, past 64 bits, yet it must stay
// exact.
TEST(Fixed, ProductsRoundHalvesToEven) {
  const Binary cases[] = {
      {15000, 20000, 30000},       // 1.5 * 2 = 3
      {1, 5000, 0},                // 0.00005 -> 0 (even)
      {3, 5000, 2},                // 0.00015 -> 0.0002 (even)
      {-3, 5000, -2},
      {1, 15000, 2},               // 0.00015 -> 0.0002
      {12345, 10001, 12346},       // 1.23462345 -> 1.2346
      {int64_t(900000000000) * 10000, 100000, int64_t(9000000000000) * 10000},  // beyond 64 bits inside
  };
  for (const auto& c : cases) EXPECT_EQ((R(c.a) * R(c.b)).Raw(), c.expected) << c.a << "*" << c.b;
}

// 5 / 20000 raw is 0.0005 / 2 = 0.00025, which goes to the even 0.0002. For -922337203685477 /
// 20000 the exact raw result is -461168601842738.5, which also goes to the even neighbour.
TEST(Fixed, QuotientsRoundHalvesToEven) {
  const Binary cases[] = {
      {10000, 30000, 3333},        // 1/3
      {20000, 30000, 6667},        // 2/3
      {1, 20000, 0},               // 0.00005 -> 0
      {3, 20000, 2},               // 0.00015 -> 0.0002
      {-3, 20000, -2},
      {5, 20000, 2},               // 0.00025 -> 0.0002
      {75000, -20000, -37500},
      {int64_t(1000000000000000), 30000, int64_t(333333333333333)},  // beyond 64 bits inside
      {-922337203685477, 20000, -461168601842738},                   // -x.5 at the 64-bit edge -> even
  };
  for (const auto& c : cases) EXPECT_EQ((R(c.a) / R(c.b)).Raw(), c.expected) << c.a << "/" << c.b;
  // Dividing by zero raises instead of giving a value.
  EXPECT_THROW(R(1) / R(0), EConvertError);
}

// The nearest double to the exact quotient: what binary steps (57 / 100 * 100
// = 56.99999999999999) never give.
TEST(Fixed, ExactQuotientsAreTheNearestDouble) {
  struct TCase {
    int64_t a, b;
    double expected;
  };
  const TCase cases[] = {
      // 57 * 100 / 100, 12.5 * 100 / 20, 7.3 * 100 / 10
      {57000000, 1000000, 57},      {12500000, 200000, 62.5},  {7300000, 100000, 73},
      {10000, 30000, 1.0 / 3},      {-10000, 30000, -1.0 / 3}, {10000, -70000, -1.0 / 7},
      {0, 70000, 0},                {1, 10000, 0.0001},        {INT64_MAX, 1, 9223372036854775807.0},
      {1, 3, 1.0 / 3},
  };
  // Because both arguments share the same scale, the result is the ratio of the raw counts, so {1,
  // 3} gives 1/3 as well.
  for (const TCase& c : cases) EXPECT_EQ(TFixed::ExactQuotient(R(c.a), R(c.b)), c.expected) << c.a << "/" << c.b;
  EXPECT_THROW(TFixed::ExactQuotient(R(1), R(0)), EConvertError);
}

TEST(Fixed, SumsAreExact) {
  TFixed sum;
  // Ten steps of 0.1 give exactly 1, which repeated double addition does not.
  for (int i = 0; i < 10; ++i) sum += TFixed::FromRaw(1000);
  EXPECT_EQ(sum, TFixed::FromInt(1));
  EXPECT_EQ((TFixed::FromInt(3) - TFixed::FromRaw(1)).Raw(), 29999);
}

// Every operation beyond the 64-bit count raises the error products and
// quotients raise, instead of wrapping to a value of the other sign.
TEST(Fixed, OverflowRaises) {
  const TFixed max = R(INT64_MAX);
  const TFixed min = R(INT64_MIN);
  const std::pair<const char*, std::function<TFixed()>> cases[] = {
      {"max + tiny", [&] { return max + R(1); }},
      {"min + -tiny", [&] { return min + R(-1); }},
      {"min - tiny", [&] { return min - R(1); }},
      {"max - -tiny", [&] { return max - R(-1); }},
      {"0 - min", [&] { return TFixed() - min; }},
      {"-min", [&] { return -min; }},
      {"max += tiny", [&] { TFixed v = max; return v += R(1); }},
      {"min -= tiny", [&] { TFixed v = min; return v -= R(1); }},
      {"FromInt(max / 10000 + 1)", [] { return TFixed::FromInt(INT64_MAX / 10000 + 1); }},
      {"FromInt(min / 10000 - 1)", [] { return TFixed::FromInt(INT64_MIN / 10000 - 1); }},
      {"FromInt(int max)", [] { return TFixed::FromInt(INT64_MAX); }},
      {"max * 2", [&] { return max * TFixed::FromInt(2); }},
      {"max / 0.5", [&] { return max / R(5000); }},
  };
  // Each operation must raise; if it returns instead, the failure shows the raw value it gave.
  for (const auto& [name, operation] : cases) {
    try {
      const TFixed result = operation();
      ADD_FAILURE() << name << " gave " << result.Raw();
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Fixed-point overflow") << name;
    }
  }
  // The last values inside the range still work.
  EXPECT_EQ((R(INT64_MAX - 1) + R(1)).Raw(), INT64_MAX);
  EXPECT_EQ((R(INT64_MIN + 1) - R(1)).Raw(), INT64_MIN);
  // The raw range is one wider on the negative side, so only negating the minimum overflows:
  // negating the maximum gives INT64_MIN + 1.
  EXPECT_EQ((-R(INT64_MAX)).Raw(), INT64_MIN + 1);
  // INT64_MAX / 10000 = 922337203685477 is the largest whole number FromInt accepts.
  EXPECT_EQ(TFixed::FromInt(INT64_MAX / 10000).Raw(), INT64_MAX / 10000 * 10000);
  EXPECT_EQ(TFixed::FromInt(INT64_MIN / 10000).Raw(), INT64_MIN / 10000 * 10000);
}

// A five in the fifth decimal goes to the even neighbour: 0.00015 and 0.00025 both give raw 2, and
// 2.00005 gives 20000. 12.34567 is not a half and rounds up, and -0.0 gives 0.
TEST(Fixed, FromDoubleRoundsHalvesToEven) {
  const std::pair<double, int64_t> cases[] = {
      {7.5, 75000}, {0.126, 1260}, {-2.25, -22500}, {0.00005, 0}, {0.00015, 2},
      {0.00025, 2}, {-0.00015, -2}, {12.34567, 123457}, {0, 0}, {2.00005, 20000}, {1e-9, 0}, {-0.0, 0},
  };
  for (const auto& [value, raw] : cases) EXPECT_EQ(TFixed::FromDouble(value).Raw(), raw) << value;
}

TEST(Fixed, FormatHashPattern) {
  TRegionalSettings comma;
  comma.DecimalSeparator = ',';
  TRegionalSettings dot;
  dot.DecimalSeparator = '.';
  const std::tuple<int64_t, const char*, const char*> cases[] = {
      {75000, "7,5", "7.5"}, {80000, "8", "8"}, {1260, "0,13", "0.13"}, {0, "0", "0"},
      {-75000, "-7,5", "-7.5"}, {1000000, "100", "100"}, {99999, "10", "10"}, {49, "0", "0"},
      {1250, "0,13", "0.13"}, {-10, "0", "0"}, {12345, "1,23", "1.23"}, {10500, "1,05", "1.05"},
  };
  for (const auto& [raw, c, d] : cases) {
    EXPECT_EQ(R(raw).Format(comma), c) << raw;
    EXPECT_EQ(R(raw).Format(dot), d) << raw;
  }
}

TEST(Fixed, PlainStringAndRound) {
  // ToPlainString always uses a point and prints only the decimals it needs, down to 0.0001.
  EXPECT_EQ(R(75000).ToPlainString(), "7.5");
  EXPECT_EQ(R(-1).ToPlainString(), "-0.0001");
  EXPECT_EQ(R(80000).ToPlainString(), "8");
  // Round gives a whole number with halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2,
  // while 2.5001 gives 3.
  EXPECT_EQ(R(25000).Round(), 2);
  EXPECT_EQ(R(35000).Round(), 4);
  EXPECT_EQ(R(-25000).Round(), -2);
  EXPECT_EQ(R(25001).Round(), 3);
}

TEST(Fixed, TryParse) {
  // A point is always accepted, and a comma only when it is the given separator. Digits past the
  // fourth decimal round with halves to even. Blanks, exponents, a second separator and values
  // outside the range are refused.
  const std::tuple<const char*, char, bool, int64_t> cases[] = {
      {"7.5", '.', true, 75000}, {"7,5", ',', true, 75000}, {"7.5", ',', true, 75000},
      {"-0.0001", '.', true, -1}, {"12", '.', true, 120000}, {".5", '.', true, 5000},
      {"0.00005", '.', true, 0}, {"0.00015", '.', true, 2}, {"", '.', false, 0},
      {"-", '.', false, 0}, {"1.2.3", '.', false, 0}, {"1e3", '.', false, 0}, {" 1", '.', false, 0},
      {"7,5", '.', false, 0}, {"99999999999999999999", '.', false, 0},
      // The edges of the range: one ten-thousandth beyond either end is refused,
      // also when only the rounding of the dropped decimals reaches it.
      {"922337203685477.5807", '.', true, INT64_MAX}, {"-922337203685477.5808", '.', true, INT64_MIN},
      {"922337203685477.5808", '.', false, 0}, {"-922337203685477.5809", '.', false, 0},
      {"922337203685477.58075", '.', false, 0}, {"922337203685477.9999", '.', false, 0},
  };
  for (const auto& [text, sep, ok, raw] : cases) {
    // out starts at -99 and is checked only when the parse succeeds.
    TFixed out = R(-99);
    EXPECT_EQ(TFixed::TryParse(text, out, sep), ok) << text;
    if (ok) {
      EXPECT_EQ(out.Raw(), raw) << text;
    }
  }
}

}  // namespace
}  // namespace notilo
