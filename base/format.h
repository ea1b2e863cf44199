#pragma once
// printf-like formatting into std::string ("%s" takes a const char*; pass
// std::string through .c_str()).
#include <string>

namespace notilo {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace notilo
