#pragma once
// Decimals with four places held as a signed 64-bit count of ten-thousandths.
// Sums and differences are exact; products and quotients are rounded to a
// whole count, halves to even.
#include <cstdint>
#include <string>

namespace notilo {

class TRegionalSettings;

class TFixed {
public:
  constexpr TFixed() = default;
  static constexpr TFixed FromRaw(int64_t raw) { TFixed f; f.raw_ = raw; return f; }
  // Raises EConvertError "Fixed-point overflow" for a value beyond the range,
  // as do the sums, differences and the negation below.
  static constexpr TFixed FromInt(int64_t value) {
    int64_t raw = 0;
    if (__builtin_mul_overflow(value, int64_t(10000), &raw)) ThrowOverflow();
    return FromRaw(raw);
  }
  // value * 10000 rounded to a whole count, halves to even (JSON numbers),
  // taken from the shortest decimal text of the double. Raises EConvertError
  // for a value beyond the range.
  static TFixed FromDouble(double value);
  // A decimal text with "." or the given separator; false when it is no number
  // or lies beyond the range.
  static bool TryParse(const std::string& text, TFixed& out, char decimalSeparator = '.');

  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / 10000.0; }
  // Rounded to a whole number, halves to even.
  int64_t Round() const;
  // The double nearest to the exact quotient a / b, however many decimals it
  // has (57 / 100 * 100 is 57, not the 56.99999999999999 of binary steps).
  // Raises EConvertError "Division by zero" for b == 0.
  static double ExactQuotient(TFixed a, TFixed b);

  friend constexpr TFixed operator+(TFixed a, TFixed b) {
    int64_t raw = 0;
    if (__builtin_add_overflow(a.raw_, b.raw_, &raw)) ThrowOverflow();
    return FromRaw(raw);
  }
  friend constexpr TFixed operator-(TFixed a, TFixed b) {
    int64_t raw = 0;
    if (__builtin_sub_overflow(a.raw_, b.raw_, &raw)) ThrowOverflow();
    return FromRaw(raw);
  }
  friend constexpr TFixed operator-(TFixed a) { return TFixed() - a; }
  friend TFixed operator*(TFixed a, TFixed b);
  // Raises EConvertError "Division by zero" for b == 0.
  friend TFixed operator/(TFixed a, TFixed b);
  constexpr TFixed& operator+=(TFixed b) { return *this = *this + b; }
  constexpr TFixed& operator-=(TFixed b) { return *this = *this - b; }
  friend constexpr auto operator<=>(TFixed a, TFixed b) = default;

  // "##0.##": at most two decimals, trailing zeros and a bare separator
  // dropped, the regional decimal separator.
  std::string Format(const TRegionalSettings& settings) const;
  // Up to four decimals with "." (formulas, JSON), trailing zeros dropped.
  std::string ToPlainString() const;

private:
  [[noreturn]] static void ThrowOverflow();

  int64_t raw_ = 0;
};

}  // namespace notilo
