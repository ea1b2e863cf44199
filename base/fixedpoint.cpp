#include "base/fixedpoint.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/exceptions.h"
#include "base/regional.h"

namespace notilo {

namespace {

using Int128 = __int128;

// num / den rounded to a whole number, halves to even.
Int128 DivideHalfEven(Int128 num, Int128 den) {
  if (den < 0) { num = -num; den = -den; }
  Int128 q = num / den;
  Int128 r = num % den;
  if (r < 0) r = -r;
  const Int128 twice = 2 * r;
  const bool negative = num < 0;
  if (twice > den || (twice == den && (q % 2 != 0))) q += negative ? -1 : 1;
  return q;
}

// The same in 64 bits, for the usual case where the numerator fits: a 128-bit
// division costs several times as much, and formulas multiply for every cell.
int64_t DivideHalfEven64(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) r = -r;
  const bool negative = num < 0;
  if (r > den - r || (r == den - r && (q % 2 != 0))) q += negative ? -1 : 1;
  return q;
}

// num / den rounded to a whole number, halves away from zero.
int64_t DivideHalfUp(int64_t num, int64_t den) {
  const int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) r = -r;
  if (2 * r >= den) return num < 0 ? q - 1 : q + 1;
  return q;
}

bool FitsRaw(Int128 value) {
  return value <= std::numeric_limits<int64_t>::max() && value >= std::numeric_limits<int64_t>::min();
}

int64_t ToRaw(Int128 value) {
  if (!FitsRaw(value)) throw EConvertError("Fixed-point overflow");
  return static_cast<int64_t>(value);
}

std::string Digits(uint64_t value) { return std::to_string(value); }

}  // namespace

TFixed TFixed::FromDouble(double value) {
  // The shortest decimal text that reads back as this double is what the
  // sender wrote ("0.00015"); rounding it, not the binary product with 10000
  // (1.4999...), gives the half-to-even result the sender meant.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  TFixed result;
  if (ec != std::errc() || !std::isfinite(value) || !TryParse(std::string(buffer, end), result))
    throw EConvertError("Fixed-point overflow");
  return result;
}

bool TFixed::TryParse(const std::string& text, TFixed& out, char decimalSeparator) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  Int128 whole = 0;
  Int128 frac = 0;
  int fracDigits = 0;
  bool anyDigit = false;
  bool inFraction = false;
  Int128 tail = 0;  // digits beyond the fourth decimal, for rounding
  Int128 tailScale = 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (!inFraction) {
        whole = whole * 10 + (c - '0');
        if (whole > Int128(std::numeric_limits<int64_t>::max()) / 10000) return false;
      } else if (fracDigits < 4) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      } else if (tailScale < Int128(1000000000000000000LL)) {
        tail = tail * 10 + (c - '0');
        tailScale *= 10;
      }
    } else if ((c == '.' || c == decimalSeparator) && !inFraction) {
      inFraction = true;
    } else {
      return false;
    }
  }
  if (!anyDigit) return false;
  while (fracDigits < 4) { frac *= 10; ++fracDigits; }
  Int128 raw = whole * 10000 + frac;
  raw = DivideHalfEven(raw * tailScale + tail, tailScale);
  if (negative) raw = -raw;
  if (!FitsRaw(raw)) return false;
  out = FromRaw(static_cast<int64_t>(raw));
  return true;
}

void TFixed::ThrowOverflow() { throw EConvertError("Fixed-point overflow"); }

int64_t TFixed::Round() const { return static_cast<int64_t>(DivideHalfEven(raw_, 10000)); }

double TFixed::ExactQuotient(TFixed a, TFixed b) {
  if (b.raw_ == 0) throw EConvertError("Division by zero");
  Int128 num = a.raw_;
  Int128 den = b.raw_;
  const bool negative = (num < 0) != (den < 0) && num != 0;
  if (num < 0) num = -num;
  if (den < 0) den = -den;
  // The decimal expansion by long division, then read by the library, which
  // rounds a decimal text correctly. Digits beyond the 40th cannot move the
  // nearest double; a remainder left then only tells that the quotient lies
  // above the digits written, so a tie is never mistaken.
  std::string text = negative ? "-" : "";
  text += Digits(static_cast<uint64_t>(num / den));
  Int128 rest = num % den;
  if (rest != 0) text += '.';
  for (int digit = 0; rest != 0 && digit < 40; ++digit) {
    rest *= 10;
    text += static_cast<char>('0' + static_cast<int>(rest / den));
    rest %= den;
  }
  if (rest != 0) text += '1';
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TFixed operator*(TFixed a, TFixed b) {
  if (int64_t product; !__builtin_mul_overflow(a.raw_, b.raw_, &product))
    return TFixed::FromRaw(DivideHalfEven64(product, 10000));
  return TFixed::FromRaw(ToRaw(DivideHalfEven(Int128(a.raw_) * b.raw_, 10000)));
}

TFixed operator/(TFixed a, TFixed b) {
  if (b.raw_ == 0) throw EConvertError("Division by zero");
  if (int64_t scaled; b.raw_ > 0 && !__builtin_mul_overflow(a.raw_, int64_t(10000), &scaled))
    return TFixed::FromRaw(DivideHalfEven64(scaled, b.raw_));
  return TFixed::FromRaw(ToRaw(DivideHalfEven(Int128(a.raw_) * 10000, b.raw_)));
}

std::string TFixed::Format(const TRegionalSettings& settings) const {
  // Shown to two decimals, halves away from zero as a reader rounds by hand.
  const int64_t hundredths = DivideHalfUp(raw_, 100);
  const uint64_t magnitude = hundredths < 0 ? uint64_t(0) - uint64_t(hundredths) : uint64_t(hundredths);
  std::string text = Digits(magnitude / 100);
  uint64_t cents = magnitude % 100;
  if (cents != 0) {
    text += settings.DecimalSeparator;
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
  }
  return hundredths < 0 ? "-" + text : text;
}

std::string TFixed::ToPlainString() const {
  const uint64_t magnitude = raw_ < 0 ? uint64_t(0) - uint64_t(raw_) : uint64_t(raw_);
  std::string text = Digits(magnitude / 10000);
  uint64_t frac = magnitude % 10000;
  if (frac != 0) {
    std::string decimals = std::to_string(frac + 10000).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    text += '.' + decimals;
  }
  return raw_ < 0 ? "-" + text : text;
}

}  // namespace notilo
