/*
 * Compares the UTF-16 text that FormatNumberUnits writes with a table of expected strings, and
 * checks FormatRomanDigit for the digits 0 to 9. Each table case passes through Format, which
 * checks the length and the terminator before the text is compared.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Format(int32_t n, int style) {
  uint16_t out[kNumberUnitsCapacity + 4];
  // A nonzero fill, so that the terminator check below cannot pass on a zero that was already
  // there.
  std::fill(std::begin(out), std::end(out), 0xFFFF);
  const size_t count = FormatNumberUnits(out, n, style);
  EXPECT_LT(count, kNumberUnitsCapacity);
  EXPECT_EQ(out[count], 0);
  return std::u16string(out, out + count);
}

struct CASE {
  int style;
  int32_t number;
  std::u16string expected;
};

TEST(NumberFormat, EveryStyle) {
  // A number outside a style's own forms comes out in another notation: style 4 gives 12 as the
  // single unit U+216B but 13 as the letters XIII, and style 6 gives 3999 in letters but 4000 in
  // decimal digits.
  const CASE cases[] = {
      {0, 0, u"0"}, {0, 1234, u"1234"}, {0, -56, u"-56"}, {0, INT32_MIN, u"-2147483648"},
      {1, 907, u"\uFF19\uFF10\uFF17"},
      {2, 2045, u"\u4E8C\u3007\u56DB\u4E94"},
      {3, 1368, u"\u58F9\u53C1\u9646\u634C"}, {8, 1368, u"\u58F9\u53C1\u9646\u634C"},
      {9, 236, u"\u8CB3\u53C3\u9678"},
      {4, 1, u"\u2160"}, {4, 12, u"\u216B"}, {4, 13, u"XIII"}, {4, 0, u"0"},
      {5, 7, u"\u2176"}, {5, 14, u"xiv"},
      {6, 3999, u"MMMCMXCIX"}, {6, 4000, u"4000"}, {6, 1994, u"MCMXCIV"}, {6, 3888, u"MMMDCCCLXXXVIII"},
      {6, 0, u"0"}, {6, -4, u"-4"},
      {7, 49, u"xlix"}, {7, 444, u"cdxliv"},
      {10, 0, u"\uEE00"}, {10, 99, u"\uEE63"}, {10, 100, u"100"}, {11, 5, u"\uEE75"},
      {14, 100, u"100"}, {15, 100, u"100."}, {15, 7, u"\uF037"}, {16, 100, u"100\u3001"},
      {17, 100, u"\u4E00\u3007\u3007"}, {20, 123, u"\u4E00\u4E8C\u4E09\u3001"}, {21, 99, u"\uF333"},
      {21, -1, u"-\u4E00"},
      {22, 12, u"12"}, {-1, 12, u"12"}, {1000, -3, u"-3"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(Format(c.number, c.style), c.expected) << "style " << c.style << ", number " << c.number;
  }
}

TEST(NumberFormat, RomanDigitRows) {
  // The letters for one, five and ten of a decimal place: 4 is the first before the second (XL), 9
  // the first before the third (XC).
  const char* row = "XLC";
  const char* expected[10] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
  for (int d = 0; d < 10; ++d) {
    uint16_t out[8];
    const size_t n = FormatRomanDigit(out, row, d);
    EXPECT_EQ(std::string(out, out + n), expected[d]);
  }
}

}  // namespace
