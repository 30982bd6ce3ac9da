/*
 * Table-driven checks of ASCII case folding on strings that may hold GBK double-byte characters.
 * AsciiLower steps over a lead byte together with its trail byte, while AsciiLowerBytes folds each
 * byte on its own, and one table feeds both so their results can be set side by side. Comparison
 * has its own table, and the single-byte helpers are run over all 256 values.
 */
#include "platform/asciicase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two expected results differ just in the rows where a lead byte is followed by a capital
// letter as its trail byte.
struct FoldCase {
  const char* name;
  std::string_view text;
  std::string_view lower;  // AsciiLower
  std::string_view bytes;  // AsciiLowerBytes
};

// Mixed ASCII and GBK: trail bytes in the letter range (0x41 'A', 0x5A 'Z'), a lead byte cut by
// the end, and the single bytes 0x80 and 0xFF, which lead no character.
constexpr FoldCase kFolds[] = {
    {"path", "C:\\Title\\PAGE.CVR", "c:\\title\\page.cvr", "c:\\title\\page.cvr"},
    {"trail_byte_kept", "\xC4\x41Z\xB0", "\xC4\x41z\xB0", "\xC4\x61z\xB0"},
    {"lead_at_end", "AB\x81", "ab\x81", "ab\x81"},
    {"lead_then_lead", "\x81\x81Q", "\x81\x81q", "\x81\x81q"},
    {"lowest_lead", "\x81Zz", "\x81Zz", "\x81zz"},
    {"highest_lead", "\xFE\x41\x41", "\xFE\x41\x61", "\xFE\x61\x61"},
    {"euro_byte_not_a_lead", "\x80\x41", "\x80\x61", "\x80\x61"},
    {"byte_ff_not_a_lead", "\xFF\x41", "\xFF\x61", "\xFF\x61"},
    {"not_letters", "@[`{", "@[`{", "@[`{"},
    {"gbk_name", "\xCD\xBC\xC6\xAC.BMP", "\xCD\xBC\xC6\xAC.bmp", "\xCD\xBC\xC6\xAC.bmp"},
    {"empty", "", "", ""},
};

// In C4 41 5A B0 the lead C4 claims 41, so AsciiLower folds only the 5A, while AsciiLowerBytes
// also turns 41 into 61.
TEST(AsciiCase, FoldsOnlyLettersOutsideDoubleByteCharacters) {
  for (const FoldCase& c : kFolds) {
    EXPECT_EQ(platform::AsciiLower(std::string(c.text)), c.lower) << c.name;
    EXPECT_EQ(platform::AsciiLowerBytes(std::string(c.text)), c.bytes) << c.name;
  }
}

struct EqualCase {
  std::string_view a, b;
  bool equal;
};

constexpr EqualCase kEquals[] = {
    {"Common", "cOMMON", true},
    {"\xC4\x41name", "\xC4\x41NAME", true},
    {"\xC4\x41", "\xC4\x61", false},  // different characters that differ in a trail byte
    {"\x80\x41", "\x80\x61", true},
    {"AB\x81", "ab\x81", true},
    {"left", "lef", false},
    {"", "", true},
};

TEST(AsciiCase, EqualNoCaseComparesDoubleByteCharactersExactly) {
  for (const EqualCase& c : kEquals) {
    EXPECT_EQ(platform::AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Swapping the arguments shows the result is symmetric, and puts the shorter string of "left"
    // and "lef" on either side.
    EXPECT_EQ(platform::AsciiEqualNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(AsciiCase, CharactersOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = char(b);
    // The ranges are tested on the int, because a plain char may be signed and would turn bytes
    // from 0x80 up negative.
    const bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(platform::AsciiLowerChar(c), upper ? char(b + 32) : c) << b;
    EXPECT_EQ(platform::AsciiUpperChar(c), lower ? char(b - 32) : c) << b;
    EXPECT_EQ(platform::IsDoubleByteLead(uint8_t(b)), b >= 0x81 && b <= 0xFE) << b;
  }
}

}  // namespace
