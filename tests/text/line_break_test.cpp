#include "text/line_break.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const uint32_t kDefaultOptions = ClassOptionWord(0x40F);

TEST(CharClasses, TableOfCodePoints) {
  struct Case {
    uint32_t code;
    uint32_t options;
    uint8_t want;
  };
  const Case cases[] = {
      {'A', kDefaultOptions, kClassLatin},
      {' ', kDefaultOptions, kClassSpace},
      {'7', kDefaultOptions, kClassDigit},
      {'.', kDefaultOptions, kClassFullStop},                 // option bit 24 set by default
      {',', kDefaultOptions, kClassClosing},                  // option bit 21 clear
      {':', kDefaultOptions, kClassClosing},
      {':', kDefaultOptions | (1u << 20), kClassMiddleDot},   // colons as middle dots
      {';', kDefaultOptions | (1u << 28), kClassFullStop},
      {0x0100, kDefaultOptions, kClassLatin},
      {0x0300, kDefaultOptions, kClassSymbol},
      {0x2007, kDefaultOptions, kClassSpace | kClassWideBit},  // figure space, a tabled value past 0x2000
      {0x2014, kDefaultOptions, kClassDash | kClassWideBit},
      {0x2116, kDefaultOptions, kClassPrefix},
      {0x2103, kDefaultOptions, kClassSuffix},
      {0x20AC, kDefaultOptions, kClassIdeograph | kClassWideBit},
      {0x2500, kDefaultOptions, kClassSymbol},
      {0x3001, kDefaultOptions, kClassClosing | kClassWideBit},
      {0x3002, kDefaultOptions, kClassFullStop | kClassWideBit},
      {0x3041, kDefaultOptions, kClassNoStart | kClassWideBit},  // small a: odd
      {0x3042, kDefaultOptions, kClassKana | kClassWideBit},
      {0x3063, kDefaultOptions, kClassNoStart | kClassWideBit},
      {0x30A1, kDefaultOptions, kClassNoStart | kClassWideBit},
      {0x30FB, kDefaultOptions, kClassMiddleDot | kClassWideBit},
      {0x30FC, kDefaultOptions, kClassNoStart | kClassWideBit},
      {0x3105, kDefaultOptions, kClassIdeograph | kClassWideBit},
      {0x4E2D, kDefaultOptions, kClassIdeograph},
      {0xFB00, kDefaultOptions, kClassIdeograph},
      {0xFE35, kDefaultOptions, kClassOpening | kClassWideBit},
      {0xFE36, kDefaultOptions, kClassClosing | kClassWideBit},
      {0xFE56, kDefaultOptions, kClassWideExclamation | kClassWideBit},
      {0xFF01, kDefaultOptions, kClassWideExclamation | kClassWideBit},
      {0xFF0C, kDefaultOptions, kClassClosing | kClassWideBit},
      {0xFF0E, kDefaultOptions, kClassFullStop | kClassWideBit},
      {0xFFE5, kDefaultOptions, kClassPrefix | kClassWideBit},
  };
  for (const Case& c : cases) EXPECT_EQ(CharClassOf(c.code, c.options), c.want) << std::hex << c.code;
}

TEST(CharClasses, PairTables) {
  // ',' between two digits is read as a digit by context; the table itself: digit-digit no break.
  EXPECT_EQ(BreakTableEntry(kClassDigit, kClassDigit) & 3, kNoBreak);
  EXPECT_EQ(BreakTableEntry(kClassIdeograph, kClassIdeograph) & 3, kBreak);
  EXPECT_EQ(BreakTableEntry(kClassIdeograph | kClassWideBit, kClassNoStart | kClassWideBit) & 3, kNoBreak);
  EXPECT_EQ(BreakTableEntry(kClassLatin, kClassLatin) & 3, kBreakNextToToken);  // a word boundary only
  EXPECT_EQ(BreakTableEntry(kClassSpace, kClassLatin), 4);  // no break, first weight
  EXPECT_EQ(BreakTableEntry(kClassLatin, kClassSpace) & 3, kBreak);
  EXPECT_EQ(BreakTableEntry(28, 27) & 3, kBreakNextToToken);
  EXPECT_EQ(PairSpacingKind(kClassLatin, kClassIdeograph), 2);
  EXPECT_EQ(PairSpacingKind(kClassDash, kClassDash), kNoSpacingKind);
  EXPECT_EQ(PairSpacingKind(kClassOpening, kClassOpening), 1);
  EXPECT_EQ(PairSpacingKind(kClassOpening | kClassWideBit, kClassOpening | kClassWideBit), 0);
  EXPECT_EQ(PairSpacingKind(kClassLatin, kClassInline), PairSpacingKind(kClassLatin, kClassIdeograph));
  EXPECT_EQ(LanguageAdjustment(4, kClassFullStop, kClassMiddleDot), 12);
  EXPECT_EQ(LanguageAdjustment(6, kClassFullStop, kClassMiddleDot), 8);
  EXPECT_EQ(LanguageAdjustment(5, kClassClosing, kClassOpening), 8);
  EXPECT_EQ(LanguageAdjustment(4, kClassClosing, kClassOpening), 0);
  EXPECT_EQ(LanguageAdjustment(7, 21, kClassMiddleDot), 0);
  EXPECT_EQ(LanguageAdjustment(3, kClassFullStop, kClassMiddleDot), 0);
}

TEST(CharClasses, SizeCodes) {
  struct Case {
    int32_t value, step;
    uint8_t code;
  };
  const Case cases[] = {{0, 10, 0}, {-5, 10, 0}, {1, 10, 1}, {640, 10, 64}, {650, 10, 65},
                        {3200, 10, 128}, {3210, 10, 129}, {13440, 10, 192}, {13450, 10, 193},
                        {1 << 30, 10, 255}, {5, 0, 255}};
  for (const Case& c : cases) {
    const uint8_t code = EncodeSizeCode(c.value, c.step);
    EXPECT_EQ(code, c.code) << c.value;
    // The code reads back as at least the value (an extent is never cut).
    if (c.step > 0 && code < 255) {
      EXPECT_GE(DecodeSizeCode(code, c.step), c.value) << c.value;
    }
  }
}

// Where UAX #14 and the system's break table part, the table holds. The differences, each a
// rule of UAX #14 the table does not follow:
// - spaces: the table breaks before a run of spaces and between spaces, UAX #14 after the run (LB7, LB18);
// - LB30: no break between letters or digits and '(' or after ')' before them; the table breaks;
// - LB29 and LB25: no break after ',' or '.' before letters and digits, and none around currency
//   prefixes and percent-like suffixes; the table breaks (a ',' or '.' between two digits is read
//   as a digit, and there the two agree);
// - LB20.1 and LB21: UAX #14 breaks after a hyphen-minus by what stands before it; the table
//   breaks after it before letters whatever precedes, and between two of them.
bool IsAlnum(uint16_t u) { return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }
bool IsDigit(uint16_t u) { return u >= '0' && u <= '9'; }
bool KnownDifference(const std::vector<uint16_t>& t, size_t i) {
  const uint16_t a = t[i - 1], b = t[i];
  if (a == ' ' || b == ' ') return true;
  if (IsAlnum(a) && b == '(') return true;
  if (a == ')' && IsAlnum(b)) return true;
  if ((a == ',' || a == '.') && IsAlnum(b)) return !(i >= 2 && IsDigit(t[i - 2]) && IsDigit(b));
  if (a == '$' || b == '$' || a == '%' || b == '%') return true;
  return a == '-';
}

TEST(LineBreaks, AgreeWithIcuOutsideTheWrittenDifferences) {
  const std::vector<uint16_t> alphabet = {'a', 'q', 'Z', '0', '7', ' ', '(', ')', '!', '?', '-', ',', '.', '$',
                                          '%', 0x4E00, 0x4E2D, 0x6587, 0x3042, 0x30A2, 0x3063, 0x30FC, 0x3001,
                                          0x3002, 0xFF0C, 0x300C, 0x300D, 0xFF01, 0x2014};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> icu(icu::BreakIterator::createLineInstance(icu::Locale("zh"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 random(19);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint16_t> text(size_t(8 + random() % 40));
    for (uint16_t& u : text) u = alphabet[random() % alphabet.size()];
    icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()));
    icu->setText(s);
    for (size_t i = 1; i < text.size(); ++i) {
      if (KnownDifference(text, i)) continue;
      // UAX #14 looks further than one pair on each side only where a space or a combining
      // sequence takes part, both left out here. The classes are read in context, as lines are.
      const uint16_t* t = text.data();
      const uint16_t* end = t + text.size();
      const bool ours = (BreakTableEntry(ContextCharClass(t + i - 1, t, end, i > 1, kDefaultOptions),
                                         ContextCharClass(t + i, t, end, true, kDefaultOptions)) & 3) == kBreak;
      EXPECT_EQ(ours, bool(icu->isBoundary(int32_t(i)))) << std::hex << text[i - 1] << ' ' << text[i];
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

// Numbers with separators between ideographs and letters: the contextual digit classes keep
// "1,000" and "3.14" whole, as UAX #14 does.
TEST(LineBreaks, NumbersWithSeparatorsAgreeWithIcu) {
  const std::vector<uint16_t> alphabet = {'1', '0', '9', ',', '.', 'a', 0x4E2D, 0x6587};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> icu(icu::BreakIterator::createLineInstance(icu::Locale("zh"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 random(105);
  int separators = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint16_t> text(size_t(6 + random() % 20));
    for (uint16_t& u : text) u = alphabet[random() % alphabet.size()];
    icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()));
    icu->setText(s);
    const uint16_t* t = text.data();
    const uint16_t* end = t + text.size();
    for (size_t i = 1; i < text.size(); ++i) {
      if (KnownDifference(text, i)) continue;
      const bool ours = (BreakTableEntry(ContextCharClass(t + i - 1, t, end, i > 1, kDefaultOptions),
                                         ContextCharClass(t + i, t, end, true, kDefaultOptions)) & 3) == kBreak;
      EXPECT_EQ(ours, bool(icu->isBoundary(int32_t(i)))) << std::hex << text[i - 1] << ' ' << text[i];
      if (text[i - 1] == ',' || text[i - 1] == '.') ++separators;
    }
  }
  EXPECT_GT(separators, 100);
}

}  // namespace
