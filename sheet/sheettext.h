#pragma once
// Text handling shared by the spreadsheet writers: every format gets the same
// clean UTF-8, and each converts it to what it stores.
#include <string>
#include <string_view>

namespace notilo {

// Valid UTF-8 without the control characters that XML cannot hold (tab, line
// feed stay; a carriage return, alone or before a line feed, becomes one line
// feed); "?" for every invalid byte sequence.
std::string CleanCellText(std::string_view utf8);
// UTF-16 of clean UTF-8, cut to at most `maxUnits` code units without
// splitting a surrogate pair.
std::u16string UTF8ToUTF16(std::string_view utf8, size_t maxUnits);
// Appends `text` with &, <, > and both quotes escaped.
void AppendXmlEscaped(std::string& out, std::string_view text);
// The shortest text that reads back as exactly `value` ("-3.25", "1e+300").
std::string FormatDouble(double value);

}  // namespace notilo
