/*
 * A strict JSON reader that builds nlohmann ordered_json values straight from text, walking one
 * pointer, p_, forward through the bytes. It returns false for input it does not read itself and
 * leaves to nlohmann: a leading 0xEF byte, repeated member names, whole numbers past 64 bits and
 * doubles out of range. Document reads one value with only whitespace after it. Reply reads a
 * top-level object whose "data" array of row objects goes member by member into TJSONRows, and
 * parses and discards every other member. TryReadRows gives the shared text to rows.Hold before
 * reading, because member names may be views into that text.
 */
#include "server/jsonreader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/cp1252.h"

namespace notilo {

namespace {

using TValue = nlohmann::ordered_json;

// Bytes a string takes as they stand: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
  // Only bytes 0x20 through 0x7F are plain, minus the quote and the backslash; control bytes and
  // bytes from 0x80 up are handled one by one in String.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit, which Hex4 refuses.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at p (no
// overlong forms, no surrogates, nothing past U+10FFFF); 0 when there is none.
size_t UTF8SequenceLength(const char* p, const char* end) {
  // follows checks the bound first, so a sequence cut off by the end of the text gives 0. Leads
  // 0xC0 and 0xC1 are refused because they could only start overlong forms. For 0xED the second
  // byte must be at most 0x9F; ED A0 80 would be U+D800, a surrogate. For 0xF4 it must be at most
  // 0x8F, which keeps the result at or below U+10FFFF.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
  const auto follows = [&](size_t i, unsigned lo, unsigned hi) { return p + i < end && at(i) >= lo && at(i) <= hi; };
  const unsigned lead = at(0);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return follows(1, lo, hi) && follows(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return follows(1, lo, hi) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

class TReader {
public:
  TReader(std::string_view text, int maxDepth)
      : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

  // The top value is at depth 0, so only its containers count toward maxDepth_.
  bool Document(TValue& out) {
    if (!Start() || !Value(out, 0)) return false;
    SkipSpace();
    return p_ == end_;
  }

  // The top object counts as depth 1, so maxDepth_ below 1 refuses at once. Keys are compared
  // against every earlier key, and a repeated key fails. Other members are read at depth 1. Rows
  // added before a later failure stay in rows.
  bool Reply(TJSONRows& rows) {
    if (!Start() || p_ == end_ || *p_ != '{' || maxDepth_ < 1) return false;
    ++p_;
    SkipSpace();
    std::vector<std::string> keys;
    bool data = false, done = false;
    while (!done) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!String(key)) return false;
      for (const std::string& seen : keys)
        if (seen == key) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      if (key == "data") {
        if (!Rows(rows)) return false;
        data = true;
      } else {
        TValue ignored;
        if (!Value(ignored, 1)) return false;
      }
      keys.push_back(std::move(key));
      if (!Next('}', done)) return false;
    }
    SkipSpace();
    return data && p_ == end_;
  }

private:
  // A byte-order mark is nlohmann's to skip, or to refuse when broken.
  bool Start() {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;
    SkipSpace();
    return true;
  }

  // JSON whitespace is only these four bytes.
  void SkipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // The "data" array, two levels down; its rows three.
  bool Rows(TJSONRows& rows) {
    // Each row is an object at depth 2. Its values are read at depth 3, so containers inside them
    // start at 4. EndRow follows every row, an empty "{}" included. OpenRowHas refuses a name
    // repeated within one row.
    if (p_ == end_ || *p_ != '[' || maxDepth_ < 3) return false;
    ++p_;
    SkipSpace();
    bool done = p_ != end_ && *p_ == ']';
    if (done) ++p_;
    while (!done) {
      if (p_ == end_ || *p_ != '{') return false;
      ++p_;
      SkipSpace();
      bool rowDone = p_ != end_ && *p_ == '}';
      if (rowDone) ++p_;
      while (!rowDone) {
        std::string_view name;
        if (!Name(rows, name) || rows.OpenRowHas(name)) return false;
        SkipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        SkipSpace();
        if (!Value(rows.AddMember(name), 3)) return false;
        if (!Next('}', rowDone)) return false;
      }
      rows.EndRow();
      if (!Next(']', done)) return false;
    }
    return true;
  }

  // A member name: printable ASCII without escapes views the text; any other is decoded and kept.
  bool Name(TJSONRows& rows, std::string_view& name) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* first = p_ + 1;
    const char* last = first;
    while (last != end_ && kPlainStringBytes[static_cast<unsigned char>(*last)]) ++last;
    if (last != end_ && *last == '"') {
      name = std::string_view(first, static_cast<size_t>(last - first));
      p_ = last + 1;
      return true;
    }
    std::string decoded;
    if (!String(decoded)) return false;
    name = rows.KeepName(std::move(decoded));
    return true;
  }

  // depth is the depth of the enclosing container; Object and Array add one and refuse anything
  // past maxDepth_. For example, with maxDepth 1, "[[1]]" fails at the inner array, whose depth is
  // 2. Any unexpected byte falls to Number, which fails without a digit.
  bool Value(TValue& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return Object(out, depth + 1);
      case '[': return Array(out, depth + 1);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        if (!Literal("true", 4)) return false;
        out = true;
        return true;
      case 'f':
        if (!Literal("false", 5)) return false;
        out = false;
        return true;
      case 'n':
        if (!Literal("null", 4)) return false;
        out = nullptr;
        return true;
      default:
        return Number(out);
    }
  }

  // Input such as "trueX" passes here; the byte after the word is refused later, by Next or
  // Document.
  bool Literal(const char* word, size_t length) {
    if (static_cast<size_t>(end_ - p_) < length || std::string_view(p_, length) != std::string_view(word, length))
      return false;
    p_ += length;
    return true;
  }

  // After a value inside a container: true at the separator (skipped) or at
  // the closing character `close` (skipped, `done` set).
  bool Next(char close, bool& done) {
    // A trailing comma fails afterwards: in "[1,]" the next value starts at ']', which Number
    // refuses.
    SkipSpace();
    if (p_ == end_) return false;
    if (*p_ == ',') {
      ++p_;
      SkipSpace();
      return true;
    }
    if (*p_ != close) return false;
    ++p_;
    done = true;
    return true;
  }

  // Nested objects push members above this object's base and erase back to their own base before
  // returning, so base up to the end of members_ holds exactly this object's members. A failure
  // leaves entries behind, which is harmless because each TReader serves one read.
  bool Object(TValue& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    SkipSpace();
    // Members wait on a stack shared by all levels, so each object is made once at its full size.
    const size_t base = members_.size();
    bool done = p_ != end_ && *p_ == '}';
    if (done) ++p_;
    while (!done) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!String(key)) return false;
      // nlohmann keeps a repeated member at its first place with its last value: its own to do.
      for (size_t i = base; i < members_.size(); ++i)
        if (members_[i].first == key) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      SkipSpace();
      TValue value;
      if (!Value(value, depth)) return false;
      members_.emplace_back(std::move(key), std::move(value));
      if (!Next('}', done)) return false;
    }
    // The ordered object is a vector of pairs, so emplacing directly skips its duplicate check;
    // that is why repeated keys are refused above.
    out = TValue(TValue::value_t::object);
    auto& object = *out.get_ptr<TValue::object_t*>();
    object.reserve(members_.size() - base);
    for (size_t i = base; i < members_.size(); ++i)
      object.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return true;
  }

  // Elements are built in place in the array; on failure, out keeps the elements read so far.
  bool Array(TValue& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    SkipSpace();
    out = TValue(TValue::value_t::array);
    auto& array = *out.get_ptr<TValue::array_t*>();
    bool done = p_ != end_ && *p_ == ']';
    if (done) ++p_;
    while (!done) {
      array.emplace_back();
      if (!Value(array.back(), depth)) return false;
      if (!Next(']', done)) return false;
    }
    return true;
  }

  // Precondition: p_ is at the opening quote. Plain bytes and valid UTF-8 sequences are copied in
  // runs by one append each. An escape flushes the run and then decodes itself.
  bool String(std::string& out) {
    ++p_;
    const char* run = p_;
    for (;;) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (kPlainStringBytes[c]) {
        ++p_;
      } else if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      } else if (c == '\\') {
        out.append(run, p_);
        if (!Escape(out)) return false;
        run = p_;
      } else if (c >= 0x80) {
        const size_t length = UTF8SequenceLength(p_, end_);
        if (length == 0) return false;
        p_ += length;
      } else {
        return false;  // a control character
      }
    }
  }

  // Exactly four digits are read, and p_ moves even when a digit is bad.
  bool Hex4(uint32_t& cp) {
    if (end_ - p_ < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(*p_++);
      if (digit < 0) return false;
      cp = cp * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }

  bool Escape(std::string& out) {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t cp = 0;
    if (!Hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      uint32_t low = 0;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUTF8(out, cp);
    return true;
  }

  // Needs at least one digit.
  bool Digits() {
    const char* first = p_;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
    return p_ != first;
  }

  // As nlohmann: a whole number without sign is unsigned, with a minus sign
  // signed; a fraction or an exponent makes a double.
  bool Number(TValue& out) {
    // A leading 0 ends the integer part, so in "01" the '1' is left over and the caller fails on
    // it. The overflow test asks whether magnitude*10+digit would pass the maximum. For example,
    // 1844674407370955161 with digit 6 overflows, but with digit 5 it gives exactly
    // 18446744073709551615.
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return false;
    uint64_t magnitude = 0;
    bool overflow = false;
    if (*p_ == '0') {
      ++p_;
    } else {
      for (; p_ != end_ && IsDigit(*p_); ++p_) {
        const auto digit = static_cast<uint64_t>(*p_ - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
      }
    }
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (!Digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!Digits()) return false;
    }
    if (whole) {
      // Past the 64-bit range nlohmann falls back to a double: its own to do.
      if (overflow) return false;
      if (!negative) {
        out = magnitude;
        return true;
      }
      // 2^63 can only be negated as INT64_MIN, because negating it as an int64_t would overflow.
      // "-0" becomes the signed integer 0.
      constexpr uint64_t kLeastMagnitude = uint64_t{1} << 63;
      if (magnitude > kLeastMagnitude) return false;
      out = magnitude == kLeastMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
      return true;
    }
    double value = 0;
    // Correctly rounded as strtod; a value outside the range of a double is left to nlohmann.
    const auto [end, error] = std::from_chars(start, p_, value);
    if (error != std::errc() || end != p_) return false;
    out = value;
    return true;
  }

  const char* p_;
  const char* end_;
  const int maxDepth_;
  std::vector<std::pair<std::string, TValue>> members_;
};

}  // namespace

// On failure, out may hold part of a value.
bool TryReadJSON(std::string_view text, nlohmann::ordered_json& out, int maxDepth) {
  return TReader(text, maxDepth).Document(out);
}

// Hold comes first so that name views into *text stay valid for as long as rows keeps the text.
bool TryReadRows(std::shared_ptr<const std::string> text, TJSONRows& rows, int maxDepth) {
  if (text == nullptr) return false;
  rows.Hold(text);
  return TReader(*text, maxDepth).Reply(rows);
}

}  // namespace notilo
