#pragma once
// Small text helpers shared by the framework's own sources.
#include <cstdarg>
#include <string>
#include <string_view>

#include "base/fixedpoint.h"

namespace notilo {

std::string tiFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string tiFormatV(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
std::string tiLowerCase(std::string_view s);
bool tiSameText(std::string_view a, std::string_view b);
// "yyyy-mm-dd hh:nn:ss" of a date-time (days since 1899-12-30); empty for 0.
std::string tiDateTimeText(double dt);
// The value with up to four decimals and ".", trailing zeros dropped.
std::string tiFixedText(TFixed value);
// The current local time as "yyyy-mm-dd hh:nn:ss".
std::string tiNowText();
// The current local date as "yyyy-mm-dd".
std::string tiTodayText();

}  // namespace notilo
