/*
 * Converts text between UTF-8 and Windows-1252 bytes and builds case- and accent-insensitive
 * search keys on top of that. Only the bytes 0x80 to 0x9F differ from their code point, so kHigh
 * serves decoding directly and, turned into a reverse map, encoding. UTF8ToCP1252 decodes
 * sequences by hand and never throws; MakeSearchKey chains it with LowerCaseCP1252 and
 * FoldSearchLetter.
 */
#include "base/cp1252.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace notilo {

namespace {

// Code points of the bytes 0x80 to 0x9F; the five unassigned bytes stand for
// the control characters of the same number.
constexpr std::array<uint16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up are their own code point; only the 32 bytes in between go
// through kHigh.
uint32_t CodePointOf(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : byte;
}

// The byte for a code point, or -1 when Windows-1252 cannot hold it.
int ByteOf(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // Built once, on first use, from kHigh; a code point that is in neither range above nor in kHigh
  // gives -1.
  static const std::unordered_map<uint32_t, int> reverse = [] {
    std::unordered_map<uint32_t, int> map;
    for (int b = 0x80; b <= 0x9F; ++b) map.emplace(kHigh[b - 0x80], b);
    return map;
  }();
  const auto it = reverse.find(cp);
  return it == reverse.end() ? -1 : it->second;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

char FoldSearchLetter(unsigned char c) {
  switch (c) {
    case 0xE0: case 0xE1: case 0xE2: case 0xE4: return 'a';
    case 0xE7: return 'c';
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 'e';
    case 0xEC: case 0xED: case 0xEE: case 0xEF: return 'i';
    case 0xF1: return 'n';
    case 0xF2: case 0xF3: case 0xF4: case 0xF6: return 'o';
    case 0xF9: case 0xFA: case 0xFB: case 0xFC: return 'u';
    default: return (c >= 'a' && c <= 'z') ? static_cast<char>(c) : '\0';
  }
}

}  // namespace

// The lead byte carries the high bits and each following byte six more: 0xE9 gives 0xC3, then 0x80
// | 0x29, that is C3 A9.
void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string UTF8ToCP1252(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // A lead byte with k leading one bits announces k - 1 continuation bytes;
    // a stray continuation byte and 0xFF stand for themselves.
    size_t ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones))) ++ones;
    // Example: 0xC3 has two leading ones, so follow is 1 and cp starts at 0xC3 & 0x1F = 3; with A9
    // it becomes (3 << 6) | 0x29 = 0xE9. A lead with one leading one or with eight gets follow 0
    // and fails the check below.
    const size_t follow = (ones >= 2 && ones <= 7) ? ones - 1 : 0;
    uint32_t cp = lead & (0x7F >> ones);
    // The smallest code point each length may carry: C0 80 decodes to 0, below 0x80, and so counts
    // as overlong.
    const uint32_t minimum = follow == 1 ? 0x80 : 0x800;
    size_t taken = 0;
    // Only continuation bytes are taken: for E2 41, taken stays 0, the lead alone gives one
    // replacement and 41 is then read as its own character.
    while (taken < follow && i + 1 + taken < n && IsContinuation(static_cast<unsigned char>(utf8[i + 1 + taken]))) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + 1 + taken]) & 0x3F);
      ++taken;
    }
    i += 1 + taken;
    // Incomplete, overlong, surrogate and longer-than-three-byte sequences give
    // one replacement; the bytes after them are read again from the start.
    const bool valid = (follow == 1 || follow == 2) && taken == follow && cp >= minimum && !(cp >= 0xD800 && cp <= 0xDFFF);
    const int byte = valid ? ByteOf(cp) : -1;
    out += byte < 0 ? replacement : static_cast<char>(byte);
  }
  return out;
}

std::string CP1252ToUTF8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (char c : cp1252) AppendUTF8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

// Capitals from 0xC0 to 0xDE sit 0x20 below their small letters, 0xD7 excepted; three bytes of the
// 0x80 row sit 0x10 below theirs, and 0x9F pairs with 0xFF.
std::string LowerCaseCP1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& ch : out) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x41 && c <= 0x5A) ch = static_cast<char>(c + 0x20);
    else if (c == 0x8A || c == 0x8C || c == 0x8E) ch = static_cast<char>(c + 0x10);
    else if (c == 0x9F) ch = static_cast<char>(0xFF);
    else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) ch = static_cast<char>(c + 0x20);
  }
  return out;
}

std::string UpperCaseCP1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& ch : out) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x61 && c <= 0x7A) ch = static_cast<char>(c - 0x20);
    else if (c == 0x9A || c == 0x9C || c == 0x9E) ch = static_cast<char>(c - 0x10);
    else if (c == 0xFF) ch = static_cast<char>(0x9F);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) ch = static_cast<char>(c - 0x20);
  }
  return out;
}

std::string MakeSearchKey(std::string_view text, bool fromUTF8) {
  // Characters the conversion cannot hold become '?' and, like digits, spaces and punctuation, are
  // dropped by FoldSearchLetter, so "De Vries-2" gives "devries".
  const std::string lower = LowerCaseCP1252(fromUTF8 ? UTF8ToCP1252(text, '?') : std::string(text));
  std::string key;
  key.reserve(lower.size());
  for (char ch : lower) {
    const char folded = FoldSearchLetter(static_cast<unsigned char>(ch));
    if (folded != '\0') key += folded;
  }
  return key;
}

size_t UTF8Length(std::string_view utf8) {
  // Counts each byte that is not a continuation byte, so a stray or invalid byte counts as one
  // character.
  size_t count = 0;
  for (char c : utf8)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

std::string UTF8Left(std::string_view utf8, size_t count) {
  // Cuts in front of the lead byte of character count + 1: count 0 gives an empty string, and a
  // count at or past the length gives the whole text.
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(utf8[i]))) {
      if (seen == count) return std::string(utf8.substr(0, i));
      ++seen;
    }
  }
  return std::string(utf8);
}

}  // namespace notilo
