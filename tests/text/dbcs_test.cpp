/*
 * Checks string routines for text that mixes one-byte characters with longer sequences begun by a
 * lead byte. Searching, comparing and casing must step over whole sequences, because a trail byte
 * can equal an ASCII letter or a backslash. The last test covers the counterparts for
 * zero-terminated 16-bit units.
 */
#include <gtest/gtest.h>

#include "text/dbcs.h"

namespace {

TEST(Dbcs, ChrNeverMatchesATrailByte) {
  // "\x81\x5C" is one character whose trail byte is a backslash.
  const char* s = "a\x81\\b";
  EXPECT_EQ(StrChrDBCS(s, '\\'), nullptr);
  EXPECT_EQ(StrRChrDBCS(s, '\\'), nullptr);
  const char* t = "\\\x81\\c\\";
  EXPECT_EQ(StrChrDBCS(t, '\\'), t);
  EXPECT_EQ(StrRChrDBCS(t, '\\'), t + 4);
}

TEST(Dbcs, StepOverEscapesAndCutSequences) {
  EXPECT_EQ(StepDBCS("\x80\x21\x22x"), 3u);
  // After 0x80, the byte 0x81 ends the sequence at two bytes instead of three.
  EXPECT_EQ(StepDBCS("\x80\x81x"), 2u);
  EXPECT_EQ(StepDBCS("\xFF\x21\x21x"), 3u);
  EXPECT_EQ(StepDBCS("\xB0\xA1x"), 2u);
  EXPECT_EQ(StepDBCS("\xB0"), 1u);  // a lead byte at the very end stops at the zero
  EXPECT_EQ(StepDBCS(""), 0u);
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(Dbcs, CaseInsensitiveCompare) {
  const CompareCase cases[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"b", "A", 1},
      {"\xC4\x61", "\xC4\x41", 1},  // differ only in a trail byte's case: unequal
      {"\xC4\x61x", "\xC4\x61X", 0},
      {"ab", "abc", -1},
  };
  for (const auto& c : cases) {
    int r = StrICmpDBCS(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(StrNICmpDBCS("abcX", "ABCY", 3), 0);
}

TEST(Dbcs, CasingLeavesTrailBytes) {
  // The literal is split because \x61c would be read as one hex escape.
  char s[] = "ab\xC4\x61" "c";
  StrUprDBCS(s);
  EXPECT_STREQ(s, "AB\xC4\x61" "C");
  char t[] = "AB\xC4\x41" "C";
  StrLwrDBCS(t);
  EXPECT_STREQ(t, "ab\xC4\x41" "c");
}

TEST(Dbcs, TextUnits) {
  const uint16_t a[] = {'A', 'b', 0};
  const uint16_t b[] = {'a', 'B', 0};
  uint16_t buf[8] = {'x', 0};
  EXPECT_EQ(TextUnitsLength(a), 2u);
  EXPECT_EQ(TextUnitsLength(nullptr), 0u);
  EXPECT_NE(TextUnitsCompare(a, b), 0);
  EXPECT_EQ(TextUnitsICompare(a, b), 0);
  // One unit already in buf plus two from a give 3, and the appended text starts at index 1.
  TextUnitsConcat(buf, a);
  EXPECT_EQ(TextUnitsLength(buf), 3u);
  EXPECT_EQ(buf[1], 'A');
  const uint16_t big[] = {0xFFFF, 0};
  const uint16_t one[] = {1, 0};
  EXPECT_GT(TextUnitsCompare(big, one), 0);  // units compare unsigned
}

}  // namespace
