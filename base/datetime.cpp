/*
 * Keeps dates as TDateTime, a double counting days from 1899-12-30 with the time of day as its
 * fraction. Encoding checks the fields and turns a civil date into a day number through
 * DaysFromCivil plus kUnixToDateTime; decoding truncates toward zero and runs the inverse.
 * ComposeDateTime and TimeMSecs share one sign rule for dates before day 0. The Encode and
 * ISOToDateTime variants throw EConvertError where the Try ones return false.
 */
#include "base/datetime.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "base/exceptions.h"
#include "base/format.h"

namespace notilo {

namespace {

constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12, as TryEncodeDate checks before calling.
  return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a civil date and back (H. Hinnant's algorithms).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Counts the year from March so the leap day falls at its end; 146097 is the days of one
  // 400-year era. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& year, int& month, int& day) {
  // The inverse of DaysFromCivil; the March-based month mp maps back so January and February fall
  // in the next civil year.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30 is day 25569 before 1970-01-01.
constexpr long kUnixToDateTime = 25569;
// 0001-01-01 and 9999-12-31 as date-times.
constexpr double kFirstDate = -693593, kLastDate = 2958465;

// The whole milliseconds of the time of day; a negative date-time counts its
// fraction from the start of its day, as the date part is truncated.
long TimeMSecs(TDateTime dt) {
  // Example: 0.5 gives 43200000 ms; -1.25 gives fraction 0.25, that is 06:00.
  const double frac = std::fabs(dt - std::trunc(dt));
  long ms = std::lround(frac * kMSecsPerDay);
  // A fraction that rounds to a full day is held at 86399999, so DecodeTime gives 23:59:59.999 and
  // never hour 24.
  if (ms >= static_cast<long>(kMSecsPerDay)) ms = static_cast<long>(kMSecsPerDay) - 1;
  return ms;
}

// A date before day 0 counts its time of day away from zero, as the date part
// is truncated when read back.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

// Reads `width` characters at 1-based `pos` as an integer; -1 when the text
// is too short or they are no number.
int ReadPart(const std::string& text, size_t pos, size_t width) {
  // pos is 1-based: ReadPart(text, 6, 2) reads the sixth and seventh characters; a sign or space
  // gives -1.
  if (text.size() < pos - 1 + width) return -1;
  int value = 0;
  for (size_t i = pos - 1; i < pos - 1 + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // Days since 1970 plus 25569, so 1970-01-01 becomes 25569.
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixToDateTime);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // Milliseconds over one day in milliseconds: 12:00 gives 43200000 / 86400000 = 0.5.
  out = ((hour * 3600000.0) + (minute * 60000.0) + (second * 1000.0) + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError(Format("Invalid date: %d-%d-%d", year, month, day));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError(Format("Invalid time: %d:%d:%d.%d", hour, minute, second, msec));
  return result;
}

// Goes through ComposeDateTime, so day -1 at 06:00 becomes -1.25 and decodes back to the same
// fields.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime date = EncodeDate(year, month, day);
  return ComposeDateTime(date, EncodeTime(hour, minute, second, msec));
}

bool DateInRange(TDateTime dt) {
  // The date part is truncated toward zero, so a time of day on either end still counts.
  return dt > kFirstDate - 1 && dt < kLastDate + 1;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  if (!DateInRange(dt)) throw EConvertError(Format("Invalid date: %g", dt));
  CivilFromDays(static_cast<long>(std::trunc(dt)) - kUnixToDateTime, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  long ms = TimeMSecs(dt);
  hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  second = static_cast<int>(ms / 1000);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second reported as 60 is held at 59, as EncodeTime would throw on it.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec >= 60 ? 59 : local.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Today() { return std::trunc(Now()); }

int YearOf(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  return y;
}

std::string FormatDateTime(const std::string& pattern, TDateTime dt) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, minute, second, msec);
  std::string out;
  size_t i = 0;
  const size_t n = pattern.size();
  // Counts the same letter in a row from i, ignoring case; each case decides how many of them one
  // token uses.
  auto run = [&](char letter) {
    size_t count = 0;
    while (i + count < n && std::tolower(static_cast<unsigned char>(pattern[i + count])) == letter) ++count;
    return count;
  };
  while (i < n) {
    const char c = pattern[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Quoted text is copied without its quotes; an unclosed quote copies the rest of the pattern.
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      const size_t end = close == std::string::npos ? n : close;
      out.append(pattern, i + 1, end - i - 1);
      i = end == n ? n : end + 1;
      continue;
    }
    size_t count = 0;
    switch (lower) {
      case 'y':
        count = run('y');
        // One or two y give the year's last two digits, three or more the four-digit year; the
        // whole run is used.
        out += count <= 2 ? Format("%02d", year % 100) : Format("%04d", year);
        break;
      case 'm':
        // These letters take at most two per token: "mmm" for month 1 gives "01" then "1". Minutes
        // use n, as m always means the month.
        count = std::min<size_t>(run('m'), 2);
        out += count == 2 ? Format("%02d", month) : Format("%d", month);
        break;
      case 'd':
        count = std::min<size_t>(run('d'), 2);
        out += count == 2 ? Format("%02d", day) : Format("%d", day);
        break;
      case 'h':
        count = std::min<size_t>(run('h'), 2);
        out += count == 2 ? Format("%02d", hour) : Format("%d", hour);
        break;
      case 'n':
        count = std::min<size_t>(run('n'), 2);
        out += count == 2 ? Format("%02d", minute) : Format("%d", minute);
        break;
      case 's':
        count = std::min<size_t>(run('s'), 2);
        out += count == 2 ? Format("%02d", second) : Format("%d", second);
        break;
      case 'z':
        count = run('z');
        out += count >= 3 ? Format("%03d", msec) : Format("%d", msec);
        break;
      default:
        out += c;
        count = 1;
        break;
    }
    i += count;
  }
  return out;
}

std::string DateTimeToISO(bool compact, TDateTime dt) {
  std::string text = FormatDateTime(compact ? "yyyymmdd\"T\"hhnnss" : "yyyy-mm-dd hh:nn:ss", dt);
  // Values with no date part show a zero date: 0.5 gives "0000-00-00 12:00:00", or
  // "00000000T120000" when compact.
  if (std::trunc(dt) == 0) {
    if (compact) text.replace(0, 8, "00000000");
    else text.replace(0, 11, "0000-00-00 ");
  }
  return text;
}

bool TryISOToDateTime(const std::string& text, TDateTime& dt, bool compact) {
  dt = 0;
  bool blank = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') blank = false;
  // A blank or whitespace-only text reads as 0 and succeeds.
  if (blank) return true;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (compact) {
    year = ReadPart(text, 1, 4);
    month = ReadPart(text, 5, 2);
    day = ReadPart(text, 7, 2);
    // The time is read only when the text goes past the date; position 9 is skipped, and a shorter
    // text keeps midnight.
    if (text.size() >= 9) {
      hour = ReadPart(text, 10, 2);
      minute = ReadPart(text, 12, 2);
      second = ReadPart(text, 14, 2);
    }
  } else {
    year = ReadPart(text, 1, 4);
    month = ReadPart(text, 6, 2);
    day = ReadPart(text, 9, 2);
    if (text.size() >= 11) {
      hour = ReadPart(text, 12, 2);
      minute = ReadPart(text, 15, 2);
      second = ReadPart(text, 18, 2);
    }
  }
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
  TDateTime time;
  if (!TryEncodeTime(hour, minute, second, 0, time)) return false;
  // A zero year, month or day reads as a time only, so the zero dates DateTimeToISO writes come
  // back: "0000-00-00 12:00:00" gives 0.5.
  if (year != 0 && month != 0 && day != 0) {
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) return false;
    dt = ComposeDateTime(date, time);
  } else {
    dt = time;
  }
  return true;
}

TDateTime ISOToDateTime(const std::string& text, bool compact) {
  TDateTime result;
  if (!TryISOToDateTime(text, result, compact))
    throw EConvertError(Format("\"%s\" is not a valid ISO Date/Time indicator", text.c_str()));
  return result;
}

int SchooljaarOf(TDateTime dt) {
  int year, month, day;
  DecodeDate(dt, year, month, day);
  // The school year starts in September: September to December give their own year, January to
  // August the year before.
  return month >= 9 ? year : year - 1;
}

}  // namespace notilo
