#pragma once
// Windows-1252 at the edges that ask for it. Text inside the program is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace notilo {

// UTF-8 to Windows-1252 bytes, `replacement` for a code point 1252 cannot
// hold and for every invalid sequence (the text after it is kept).
std::string UTF8ToCP1252(std::string_view utf8, char replacement = '?');
// Windows-1252 bytes to UTF-8.
std::string CP1252ToUTF8(std::string_view cp1252);
// Lower-cases Windows-1252 bytes, accented capitals included.
std::string LowerCaseCP1252(std::string_view cp1252);
// Upper-cases Windows-1252 bytes, the counterpart of LowerCaseCP1252.
std::string UpperCaseCP1252(std::string_view cp1252);
// Only the letters a to z of the lower-cased, accent-folded text; with
// fromUTF8 the text is first converted to Windows-1252 with "?".
std::string MakeSearchKey(std::string_view text, bool fromUTF8 = true);

// The UTF-8 bytes of one code point (up to U+10FFFF) added to `out`.
void AppendUTF8(std::string& out, uint32_t cp);
// Number of characters (code points) of a UTF-8 text.
size_t UTF8Length(std::string_view utf8);
// The first `count` characters; never splits a UTF-8 sequence.
std::string UTF8Left(std::string_view utf8, size_t count);

}  // namespace notilo
