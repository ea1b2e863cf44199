// Shortening UTF-8 texts to a number of characters, as the synchronisation
// does for the field lengths of the gradebook: a character is never split.
#include <gtest/gtest.h>

#include "base/cp1252.h"

namespace notilo {
namespace {

TEST(UTF8Left, KeepsWholeCharactersOnly) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes, one character
  const struct {
    std::string text;
    size_t count;
    std::string left;
  } cases[] = {
      {"caf\xC3\xA9s", 4, "caf\xC3\xA9"},
      {"caf\xC3\xA9s", 3, "caf"},  // cut right before a two-byte character
      {"ab", 10, "ab"},
      {"", 3, ""},
      {"x" + emoji + "y", 1, "x"},
      {"x" + emoji + "y", 2, "x" + emoji},
      {emoji + emoji, 1, emoji},
      {"\xE2\x82\xAC" "1", 1, "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8Left(c.text, c.count), c.left) << c.text << " " << c.count;
    EXPECT_LE(UTF8Length(UTF8Left(c.text, c.count)), c.count);
  }
}

}  // namespace
}  // namespace notilo
