/*
 * Provides printf-style formatting into std::string, ASCII lowercasing and case-insensitive
 * comparison, and text for date-times, fixed-point values and the local time. tiDateTimeText turns
 * days since 1899-12-30 into whole seconds, moves the day count to the 1970 epoch and converts it
 * with civilFromDays.
 */
#include "opf/tiutil.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

namespace notilo {

std::string tiFormatV(const char* fmt, va_list ap) {
  va_list ap2;
  // A va_list can be consumed only once, so the copy measures the output and the original fills
  // the buffer.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap2);
  va_end(ap2);
  std::string out;
  // An empty result or an encoding error, with n <= 0, returns "".
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

std::string tiFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = tiFormatV(fmt, ap);
  va_end(ap);
  return out;
}

std::string tiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool tiSameText(std::string_view a, std::string_view b) { return tiLowerCase(a) == tiLowerCase(b); }

namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  // Shifting the epoch to 0000-03-01 puts the leap day at the end of each year, and 400-year eras
  // of 146097 days keep the arithmetic exact.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string tmText(const std::tm& t) {
  return tiFormat("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

std::string tiDateTimeText(double dt) {
  if (dt == 0) return {};
  // Whole seconds, rounded, so 23:59:59.6 does not show as 23:59:59.
  const int64_t totalSeconds = static_cast<int64_t>(std::llround(dt * 86400.0));
  // Example: dt 25569.5 gives 2209204800 seconds, that is 25569 days and 43200 seconds, which is
  // 1970-01-01 12:00:00.
  int64_t days = totalSeconds / 86400;
  int64_t secs = totalSeconds % 86400;
  // Makes the division floor for dates before 1899-12-30, so the seconds stay in 0..86399.
  if (secs < 0) { secs += 86400; --days; }
  int y, m, d;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01.
  civilFromDays(days - 25569, y, m, d);
  return tiFormat("%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
}

std::string tiFixedText(TFixed value) {
  int64_t raw = value.Raw();
  const bool negative = raw < 0;
  // Negating in unsigned arithmetic avoids overflow for the most negative raw value.
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  // Raw values carry four decimals: 12500 gives "1.25" and -5 gives "-0.0005".
  std::string s = std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    std::string f = tiFormat("%04llu", static_cast<unsigned long long>(frac));
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

std::string tiNowText() { return tmText(localNow()); }

// Keeps the "YYYY-MM-DD" prefix.
std::string tiTodayText() { return tiNowText().substr(0, 10); }

}  // namespace notilo
