#include <gtest/gtest.h>

#include "base/cp1252.h"

namespace notilo {
namespace {

struct Conv {
  const char* in;
  const char* out;
};

TEST(CP1252, UTF8ToCP1252Table) {
  const Conv cases[] = {
      {"abc", "abc"},
      {"\xE2\x82\xAC", "\x80"},                // euro sign
      {"Pe\xC3\xB1" "a", "Pe\xF1" "a"},          // n with tilde
      {"\xC5\xA0", "\x8A"},                    // S with caron
      {"\xC2\x81", "\x81"},                    // unassigned byte stands for its control character
      {"\xC2\x80", "?"},                       // U+0080 has no byte: 0x80 is the euro
      {"\xE4\xB8\xAD", "?"},                   // CJK: not in the code page
      {"\xF0\x9F\x98\x80xyz", "?xyz"},         // four-byte character: one replacement
      {"\x80" "abc", "?abc"},                  // lone continuation byte
      {"\xC3" "A", "?A"},                      // lead byte followed by no continuation
      {"\xE2\x82" "A", "?A"},                  // cut-off three-byte sequence
      {"ab\xE2\x82", "ab?"},                   // cut off by the end
      {"\xC0\xAF", "?"},                       // overlong "/"
      {"\xFF" "a", "?a"},
      {"\xF8\x88\x80\x80\x80" "a", "?a"},  // five-byte form: one replacement
      {"\xF0\x9F" "a", "?a"},                // cut-off four-byte sequence
      {"\xED\xA0\x80" "a", "?a"},              // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8ToCP1252(c.in), c.out) << c.in;
  EXPECT_EQ(UTF8ToCP1252("\xE4\xB8\xAD", '_'), "_");
}

TEST(CP1252, CP1252ToUTF8RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(UTF8ToCP1252(CP1252ToUTF8(all)), all);
  EXPECT_EQ(CP1252ToUTF8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
}

TEST(CP1252, LowerCaseTable) {
  const std::pair<unsigned char, unsigned char> cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'0', '0'}, {0x80, 0x80}, {0x89, 0x89},
      {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x8B, 0x8B}, {0x9F, 0xFF},
      {0xC0, 0xE0}, {0xDE, 0xFE}, {0xD7, 0xD7}, {0xDF, 0xDF}, {0xE0, 0xE0}, {0xFF, 0xFF}, {0xBF, 0xBF},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(static_cast<unsigned char>(LowerCaseCP1252(std::string(1, static_cast<char>(in)))[0]), out)
        << std::hex << int(in);
}

// Upper-casing undoes lower-casing for every letter that has two cases.
TEST(CP1252, UpperCaseIsTheCounterpartOfLowerCase) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string lower = LowerCaseCP1252(byte);
    if (lower != byte) {
      EXPECT_EQ(UpperCaseCP1252(lower), byte) << std::hex << b;
    }
  }
  const std::pair<unsigned char, unsigned char> unchanged[] = {{'A', 'A'}, {'0', '0'}, {0xF7, 0xF7}, {0xDF, 0xDF}, {0x80, 0x80}};
  for (const auto& [in, out] : unchanged)
    EXPECT_EQ(static_cast<unsigned char>(UpperCaseCP1252(std::string(1, static_cast<char>(in)))[0]), out) << std::hex << int(in);
}

TEST(CP1252, MakeSearchKeyTable) {
  const Conv cases[] = {
      {"Van den Broeck-M\xC3\xBCller", "vandenbroeckmuller"},
      {"Pe\xC3\xB1" "a", "pena"},
      {"\xC3\x85ngstr\xC3\xB6m", "ngstrom"},  // A with ring is removed, not folded
      {"\xC3\x87" "a\xC3\xA7" "a", "caca"},
      {"\xC3\x89\xC3\xA8\xC3\xAA\xC3\xAB", "eeee"},
      {"\xC5\x92uvre \xC3\x9F", "uvre"},       // OE ligature and sharp s are removed
      {"Jan 2 O'Neil", "janoneil"},
      {"\xF0\x9F\x98\x80" "Bob", "bob"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSearchKey(c.in), c.out) << c.in;
  EXPECT_EQ(MakeSearchKey("M\xDCLLER", false), "muller");  // already Windows-1252
}

TEST(CP1252, UTF8LengthAndLeft) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC" "b";  // a é € b
  EXPECT_EQ(UTF8Length(s), 4u);
  EXPECT_EQ(UTF8Left(s, 2), "a\xC3\xA9");
  EXPECT_EQ(UTF8Left(s, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(UTF8Left(s, 10), s);
  EXPECT_EQ(UTF8Left(s, 0), "");
}

}  // namespace
}  // namespace notilo
