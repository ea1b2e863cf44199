#pragma once
// Number conversions with the rules the program relies on: the whole text must
// be the number ("3.log" is not 3); blanks around it are not accepted.
#include <cstdint>
#include <string>

namespace notilo {

bool TryStrToInt(const std::string& text, int& out);
bool TryStrToInt64(const std::string& text, int64_t& out);
int StrToIntDef(const std::string& text, int def);
int64_t StrToInt64Def(const std::string& text, int64_t def);
// Raises EConvertError ""%s" is an invalid integer".
int StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
// "." always; false for anything else.
bool TryStrToFloat(const std::string& text, double& out);

}  // namespace notilo
