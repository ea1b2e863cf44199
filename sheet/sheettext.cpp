/*
 * Text helpers for the spreadsheet writers. The strict UTF-8 decoder NextCodePoint underlies
 * CleanCellText, which rebuilds text without the control characters XML forbids and with line
 * breaks normalised. It also underlies UTF8ToUTF16, which encodes text within a limit on code
 * units. AppendXmlEscaped and FormatDouble serve the XML output.
 */
#include "sheet/sheettext.h"

#include <charconv>

namespace notilo {

namespace {

// Decodes the code point at `pos` and advances past it; false (advancing one
// byte) for an invalid, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  size_t len = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    // cp starts from the lead byte's payload bits, and min rejects overlong forms. For example, C0
    // 80 decodes to 0, which is below 0x80 and so fails.
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return false;
  }
  // A sequence cut off by the end of the input fails and advances only one byte, so each stray
  // byte later becomes its own '?'.
  if (pos + len > s.size()) {
    ++pos;
    return false;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // Values past 0x10FFFF and UTF-16 surrogate values are rejected even when well formed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += len;
  return true;
}

bool AllowedInXml(char32_t cp) {
  // Below 0x20 only tab, line feed and carriage return are allowed; 0xFFFE and 0xFFFF are also
  // excluded.
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string CleanCellText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (!NextCodePoint(utf8, pos, cp)) {
      out += '?';
    } else if (cp == '\r') {
      // "a\r\nb" drops the carriage return and keeps the following line feed on the next pass;
      // "a\rb" turns the lone carriage return into "\n".
      if (pos == utf8.size() || utf8[pos] != '\n') out += '\n';
    } else if (AllowedInXml(cp)) {
      // Code points that XML forbids are dropped without a replacement, unlike invalid bytes,
      // which become '?'.
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::u16string UTF8ToUTF16(std::string_view utf8, size_t maxUnits) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!NextCodePoint(utf8, pos, cp)) cp = '?';
    if (cp < 0x10000) {
      // Encoding stops at the first code point that does not fit. For example, with maxUnits 3,
      // "ab" followed by an astral character keeps only "ab", because the pair needs 2 more units.
      if (out.size() + 1 > maxUnits) break;
      out += static_cast<char16_t>(cp);
    } else {
      if (out.size() + 2 > maxUnits) break;
      cp -= 0x10000;
      // After subtracting 0x10000, the top 10 bits go into the high surrogate and the low 10 bits
      // into the low surrogate.
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

std::string FormatDouble(double value) {
  char buffer[32];
  // to_chars without a format gives the shortest form that round-trips, and 32 characters hold
  // that form for any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace notilo
