/*
 * Holds a report value that is null, a number, a text or a boolean, and converts it on demand to
 * text, number or truth value. Number conversions are lenient, so null and blank text count as 0.
 * Text that cannot convert raises EReportExpression. Numbers are read and written with the
 * regional decimal separator. FormatReportFloat formats a number to a picture pattern and works on
 * rounded decimal digits, not on the double.
 */
#include "report/rptvalue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/regional.h"

namespace notilo {

// Each factory sets the kind and only the field of that kind; the other fields keep their
// defaults.
TReportValue TReportValue::Number(double value) {
  TReportValue v;
  v.kind_ = TKind::Number;
  v.number_ = value;
  return v;
}

TReportValue TReportValue::Text(std::string value) {
  TReportValue v;
  v.kind_ = TKind::Text;
  v.text_ = std::move(value);
  return v;
}

TReportValue TReportValue::Boolean(bool value) {
  TReportValue v;
  v.kind_ = TKind::Boolean;
  v.boolean_ = value;
  return v;
}

// Numbers use ReportNumberToText, so 2.5 becomes "2.5" with the regional decimal separator, and
// booleans read "True" or "False".
std::string TReportValue::AsText() const {
  switch (kind_) {
    case TKind::Null: return {};
    case TKind::Number: return ReportNumberToText(number_);
    case TKind::Text: return text_;
    case TKind::Boolean: return boolean_ ? "True" : "False";
  }
  return {};
}

// Returns false only for text that is neither blank nor a number, and leaves `value` unchanged
// then.
bool TReportValue::TryAsNumber(double& value) const {
  switch (kind_) {
    case TKind::Null: value = 0; return true;
    case TKind::Number: value = number_; return true;
    case TKind::Boolean: value = boolean_ ? 1 : 0; return true;
    case TKind::Text:
      // Empty text or text of only spaces and tabs counts as 0, like null.
      if (text_.find_first_not_of(" \t") == std::string::npos) {
        value = 0;
        return true;
      }
      return TryReadReportNumber(text_, value);
  }
  return false;
}

double TReportValue::AsNumber() const {
  double value = 0;
  if (!TryAsNumber(value)) throw EReportExpression("\"" + text_ + "\" is not a number");
  return value;
}

// Text is matched ignoring case, so "TRUE" is true. Numeric text such as "0" is false and "2" is
// true, and any other text raises EReportExpression.
bool TReportValue::AsBoolean() const {
  switch (kind_) {
    case TKind::Null: return false;
    case TKind::Number: return number_ != 0;
    case TKind::Boolean: return boolean_;
    case TKind::Text: {
      std::string lower;
      for (char c : text_) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "true") return true;
      if (lower == "false" || lower.empty()) return false;
      double number = 0;
      if (TryReadReportNumber(text_, number)) return number != 0;
      throw EReportExpression("\"" + text_ + "\" is not a truth value");
    }
  }
  return false;
}

// Trims spaces and tabs, then accepts an optional leading sign, digits, and at most one decimal
// point written as '.' or the regional separator. At least one digit is needed. With ',' as the
// separator, " +12,5 " reads as 12.5.
bool TryReadReportNumber(const std::string& text, double& value) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return false;
  std::string normal;
  bool seenPoint = false;
  bool seenDigit = false;
  for (size_t i = begin; i <= end; ++i) {
    char c = text[i];
    // A plus sign is dropped because from_chars rejects a leading '+'.
    if ((c == '-' || c == '+') && i == begin) {
      if (c == '-') normal += c;
    } else if (c >= '0' && c <= '9') {
      normal += c;
      seenDigit = true;
    } else if ((c == '.' || c == RegionalSettings().DecimalSeparator) && !seenPoint) {
      normal += '.';
      seenPoint = true;
    } else {
      return false;
    }
  }
  if (!seenDigit) return false;
  double result = 0;
  auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  // The whole normalised text must be consumed, and a value out of range makes the read fail.
  if (ec != std::errc() || ptr != normal.data() + normal.size()) return false;
  value = result;
  return true;
}

// Up to 15 fraction digits, with trailing zeros trimmed, so 3 gives "3" and 0.1 gives "0.1".
std::string ReportNumberToText(double value) {
  return FormatReportFloat("0.###############", value);
}

namespace {

bool IsDigitPlaceholder(char c) { return c == '0' || c == '#'; }

// The fifteen significant decimal digits of `value` (> 0) and the position of
// the decimal point within them, rounded to `fractionDigits` places.
void RoundedDigits(double value, int fractionDigits, std::string& digits, int& pointPos) {
  // "%.14e" gives 15 significant digits, such as "4.56000000000000e-02". Digits skip the point,
  // and pointPos is the exponent plus 1.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  digits.assign(1, buffer[0]);
  digits.append(buffer + 2, 14);
  pointPos = std::atoi(std::strchr(buffer, 'e') + 1) + 1;
  int keep = pointPos + fractionDigits;
  // A value wholly below the kept places becomes no digits, that is zero. With 0.0004 and 2
  // places, pointPos is -3 and keep is -1.
  if (keep < 0) {
    digits.clear();
    return;
  }
  if (keep >= static_cast<int>(digits.size())) return;
  // Rounds half up on the first dropped digit. For 9.995 at 2 places the digits "999" become
  // "000", and a leading '1' is then added with pointPos 2, giving 10.00.
  bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (!roundUp) return;
  int i = keep - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
  } else {
    // The carry ran past all the kept digits, so a new leading digit is added. With keep 0 this
    // turns 0.006 at 2 places into the digits "1" at pointPos -1, that is 0.01.
    digits.insert(digits.begin(), '1');
    ++pointPos;
  }
}

}  // namespace

// Only the text before the first ';' is used. Literal text before the first digit placeholder and
// after the last one is kept as a prefix and a suffix. '0' marks a digit always shown, '#' a digit
// shown when needed, and any ',' in the integer part turns on grouping by thousands.
std::string FormatReportFloat(const std::string& pattern, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  std::string section = pattern.substr(0, pattern.find(';'));
  size_t first = std::string::npos;
  size_t last = std::string::npos;
  for (size_t i = 0; i < section.size(); ++i) {
    if (IsDigitPlaceholder(section[i])) {
      if (first == std::string::npos) first = i;
      last = i;
    }
  }
  // A pattern without placeholders is printed as it stands, and an empty pattern falls back to
  // ReportNumberToText.
  if (first == std::string::npos) return section.empty() ? ReportNumberToText(value) : section;
  std::string prefix = section.substr(0, first);
  std::string suffix = section.substr(last + 1);
  std::string body = section.substr(first, last - first + 1);
  // A point just after the last placeholder is dropped from the suffix, so "0. kg" gives "5 kg".
  if (!suffix.empty() && suffix[0] == '.') suffix.erase(0, 1);
  size_t point = body.find('.');
  std::string intPattern = body.substr(0, point);
  std::string fracPattern = point == std::string::npos ? "" : body.substr(point + 1);
  int minInt = 0;
  bool grouping = false;
  for (char c : intPattern) {
    if (c == '0') ++minInt;
    if (c == ',') grouping = true;
  }
  int minFrac = 0;
  int maxFrac = 0;
  // maxFrac counts all fraction placeholders, while minFrac reaches up to the last '0'. For
  // "0.0#0", minFrac and maxFrac are both 3.
  for (char c : fracPattern) {
    if (IsDigitPlaceholder(c)) ++maxFrac;
    if (c == '0') minFrac = maxFrac;
  }

  std::string digits;
  int pointPos = 0;
  // Zero skips rounding and leaves digits empty, which the code below turns into the minimum
  // zeros.
  if (value != 0) RoundedDigits(std::fabs(value), maxFrac, digits, pointPos);
  std::string intDigits;
  std::string fracDigits;
  int length = static_cast<int>(digits.size());
  // A value below 1 has no integer digits. The fraction gets -pointPos leading zeros, so digits
  // "5" at pointPos -1 give "05".
  if (pointPos <= 0) {
    fracDigits = std::string(-pointPos, '0') + digits;
  } else {
    intDigits = digits.substr(0, std::min(pointPos, length));
    if (pointPos > length) intDigits.append(pointPos - length, '0');
    if (length > pointPos) fracDigits = digits.substr(pointPos);
  }
  // Fraction digits are padded or cut to maxFrac, then trailing zeros beyond minFrac are trimmed.
  fracDigits.resize(maxFrac, '0');
  while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
  size_t nonZero = intDigits.find_first_not_of('0');
  intDigits = nonZero == std::string::npos ? "" : intDigits.substr(nonZero);
  // A value that rounds to zero loses its minus sign, so -0.001 with "0.00" gives "0.00".
  bool isZero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
  // Groups of three are counted from the right, so 1234567 gives "1,234,567". The group mark is
  // '.' when the decimal separator is ',' and ',' otherwise.
  if (grouping) {
    std::string grouped;
    int count = static_cast<int>(intDigits.size());
    for (int i = 0; i < count; ++i) {
      if (i > 0 && (count - i) % 3 == 0) grouped += RegionalSettings().DecimalSeparator == ',' ? '.' : ',';
      grouped += intDigits[i];
    }
    intDigits = grouped;
  }
  std::string result = (value < 0 && !isZero) ? "-" : "";
  result += prefix + intDigits;
  if (!fracDigits.empty()) result += RegionalSettings().DecimalSeparator + fracDigits;
  return result + suffix;
}

}  // namespace notilo
