#pragma once
// printf-like formatting into std::string ("%s" takes a const char*; pass
// std::string through .c_str()).
#include <cstdarg>
#include <string>

namespace notilo {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same over an argument list the caller has started.
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace notilo
