/*
 * Declares text helpers: trimming, ASCII case conversion, case-insensitive comparison, prefix test
 * and splitting at one character.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace notilo {

std::string Trim(std::string_view s);
// ASCII case only.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
std::vector<std::string> SplitString(std::string_view s, char sep);
bool StartsText(std::string_view prefix, std::string_view s);

}  // namespace notilo
