/*
 * Parses whole numbers and decimals, accepting a text only when all of it is the number. Whole
 * numbers go through one template that reads the magnitude as unsigned and applies the sign
 * afterwards; the Def variants fall back to a default, the plain ones raise EConvertError.
 */
#include "base/numconv.h"

#include <charconv>
#include <limits>

#include "base/exceptions.h"
#include "base/format.h"

namespace notilo {

namespace {

// Optional sign and at least one digit, nothing else.
template <typename T>
bool ParseWhole(const std::string& text, T& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // A second sign, a blank or any other non-digit right after the sign is refused before
  // from_chars runs.
  if (first == last || *first < '0' || *first > '9') return false;
  using U = std::make_unsigned_t<T>;
  U magnitude = 0;
  auto [ptr, ec] = std::from_chars(first, last, magnitude);
  if (ec != std::errc() || ptr != last) return false;
  // The negative limit is one above the maximum, so for int "-2147483648" is accepted while
  // "2147483648" is not.
  const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
  if (magnitude > limit) return false;
  // Negating in the unsigned type wraps, and the cast back yields the negative value, the minimum
  // included.
  out = negative ? static_cast<T>(U(0) - magnitude) : static_cast<T>(magnitude);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int& out) { return ParseWhole(text, out); }
bool TryStrToInt64(const std::string& text, int64_t& out) { return ParseWhole(text, out); }

int StrToIntDef(const std::string& text, int def) {
  int value;
  return TryStrToInt(text, value) ? value : def;
}

int64_t StrToInt64Def(const std::string& text, int64_t def) {
  int64_t value;
  return TryStrToInt64(text, value) ? value : def;
}

int StrToInt(const std::string& text) {
  int value;
  if (!TryStrToInt(text, value)) throw EConvertError(Format("\"%s\" is an invalid integer", text.c_str()));
  return value;
}

int64_t StrToInt64(const std::string& text) {
  int64_t value;
  if (!TryStrToInt64(text, value)) throw EConvertError(Format("\"%s\" is an invalid integer", text.c_str()));
  return value;
}

bool TryStrToFloat(const std::string& text, double& out) {
  // Digits, one "." and an exponent only: no "inf", "nan", hex or blanks.
  size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  bool digit = false;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return false;
  }
  if (!digit) return false;
  // from_chars takes no "+"; a sign may stand only once.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  // "+-5" passes the character check above; after the "+" is skipped, this refuses it.
  if (text[0] == '+' && (*first == '-' || *first == '+')) return false;
  double value;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // "1e5e5" or "1..2" also pass the character check, but from_chars stops early, so ptr != last
  // rejects them.
  if (ec != std::errc() || ptr != last) return false;
  out = value;
  return true;
}

}  // namespace notilo
