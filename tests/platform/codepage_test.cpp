/*
 * Checks text conversion between a code page and UTF-8 in both directions, with damaged input,
 * unknown code pages and characters the target lacks. Most calls name their code page; one test
 * instead goes through the process-wide default, which it changes and then puts back. The last
 * test removes characters from the end of a UTF-8 string.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

// Undecodable input becomes U+FFFD, bytes EF BF BD: one for a lead byte cut off by the end, and
// one for each non-ASCII byte under an unknown code page.
struct Case {
  const char* name;
  unsigned codePage;
  std::string_view bytes;
  std::string_view utf8;
};

// GBK bytes of Chinese resource texts, Western bytes, and damaged input.
constexpr Case kCases[] = {
    {"gbk_title", 936, "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98"},
    {"gbk_mixed_ascii", 936, "Page \xB5\xDA\xD2\xBB", "Page \xE7\xAC\xAC\xE4\xB8\x80"},
    {"gbk_cut_at_end", 936, "a\xD6", "a\xEF\xBF\xBD"},
    {"gbk_euro", 936, "\x80", "\xE2\x82\xAC"},
    {"empty", 936, "", ""},
    {"western", 1252, "caf\xE9 \x93q\x94", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
    {"big5", 950, "\xA4\xA4", "\xE4\xB8\xAD"},
    {"utf8_kept", 65001, "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    {"unknown_code_page", 12345, "ab\xD6\xD0", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(CodePage, ConvertsToUtf8) {
  for (const Case& c : kCases)
    EXPECT_EQ(platform::CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.name;
}

TEST(CodePage, EmbeddedZeroIsKept) {
  // The explicit length 3 matters: built from the bare literal, both strings would stop at the
  // zero byte and hold just "a".
  EXPECT_EQ(platform::CodePageToUtf8(std::string_view("a\0b", 3), 936), std::string("a\0b", 3));
}

TEST(CodePage, DefaultIsGbkAndSettable) {
  ASSERT_EQ(platform::TextCodePage(), platform::kDefaultCodePage);
  EXPECT_EQ(platform::CodePageToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  platform::SetTextCodePage(1252);
  EXPECT_EQ(platform::CodePageToUtf8("\xD6\xD0"), "\xC3\x96\xC3\x90");
  // The setting outlives this test, so it is restored for later ones; the checks after the change
  // are EXPECTs, which do not return early and skip this.
  platform::SetTextCodePage(platform::kDefaultCodePage);
}

}  // namespace

namespace {

// A character that cannot be converted becomes a single '?', however many UTF-8 bytes it had: the
// four bytes F0 9F 98 80 give one.
struct BackCase {
  const char* name;
  unsigned codePage;
  std::string_view utf8;
  std::string_view bytes;
};

// What a user types comes back to the title in its code page.
constexpr BackCase kBackCases[] = {
    {"gbk", 936, "\xE4\xB8\xAD\xE6\x96\x87 ok", "\xD6\xD0\xCE\xC4 ok"},
    {"gbk_lacks_character", 936, "a\xF0\x9F\x98\x80" "b", "a?b"},
    {"damaged_utf8", 936, "a\xC3", "a?"},
    {"western", 1252, "caf\xC3\xA9", "caf\xE9"},
    {"unknown_code_page", 12345, "a\xC3\xA9", "a?"},
};

TEST(CodePage, ConvertsTypedTextBack) {
  for (const BackCase& c : kBackCases)
    EXPECT_EQ(platform::Utf8ToCodePage(c.utf8, c.codePage), c.bytes) << c.name;
}

TEST(CodePage, BackspaceTakesAWholeCharacter) {
  std::string s = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";
  platform::EraseLastUtf8Character(&s);
  EXPECT_EQ(s, "a\xE4\xB8\xAD");
  platform::EraseLastUtf8Character(&s);
  EXPECT_EQ(s, "a");
  platform::EraseLastUtf8Character(&s);
  // The string is already empty here, and erasing again must leave it so.
  platform::EraseLastUtf8Character(&s);
  EXPECT_EQ(s, "");
}

}  // namespace
