/*
 * Formats printf-style text into a std::string by measuring the output first, then writing into a
 * buffer of exactly that size.
 */
#include "base/format.h"

#include <cstdarg>
#include <cstdio>

namespace notilo {

std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  // Measuring consumes a va_list, so it runs on a copy and args stays intact for the write.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string result;
  if (size > 0) {
    result.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(result.data(), result.size(), fmt, args);
    result.resize(static_cast<size_t>(size));
  }
  return result;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string result = FormatV(fmt, args);
  va_end(args);
  return result;
}

}  // namespace notilo
