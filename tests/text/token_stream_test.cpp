/*
 * Checks the units that paragraphs are made of: walking over tokens in both directions, encoding
 * format changes, validating damaged input, editing a paragraph's buffer and looking up format
 * tables. A token opens with a control code that decides its length, and the walkers take a limit
 * so that a damaged count cannot lead them outside the buffer. The encoder's colour tokens are
 * passed to the validator, which ties the two together. Expected units are written out in full,
 * since they are also the stored form.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/format_tables.h"
#include "text/paragraph.h"
#include "text/token_stream.h"

namespace {

using Units = std::vector<uint16_t>;

// One token of every kind, each with its length in units.
struct TokenCASE {
  // Labels failures, and also picks out the two entries that the backward walk treats differently,
  // so renaming those entries changes the test.
  const char* name;
  Units units;
};
// Codes 6 to 10 have fixed lengths and repeat the code at the end. Counted tokens also repeat the
// count: the colour token has 9 on both sides of its nine values. Groups 15, 19 and 20 run to a
// 21, and 4 runs to a 5 with other tokens allowed inside. The repeated ends are what make walking
// backwards possible.
const TokenCASE kEveryToken[] = {
    {"character", {0x4E2D}},
    {"empty", {0}},
    {"group end alone", {21}},
    {"separator", {22}},
    {"line break", {24}},
    {"tab", {29}},
    {"phonetic group", {4, 'a', 12, 1, 0x3105, 12, 'b', 5}},
    {"byte format", {6, 1 | (3 << 8), 6}},
    {"word format", {7, 0x408, 2, 7}},
    {"long format", {8, 3, 0x1234, 0x5678, 8}},
    {"word-long format", {9, 131, 0x4000, 0, 0x80, 9}},
    {"long pair", {10, 11, 1, 2, 3, 4, 10}},
    {"colour", {11, 9, 8, 0x0300, 1, 2, 3, 4, 5, 6, 7, 9, 11}},
    {"phonetic", {12, 2, 0x3106, 12}},
    {"mark", {13, 1, 2, 3, 13}},
    {"counted mark", {14, 2, 100, 200, 2, 14}},
    {"annotation group", {15, 256, 'x', 'y', 21}},
    {"field hook", {16, 9, 16}},
    {"class mark", {17, 1, 2, 17}},
    {"inline object", {18, 6, 1, 2, 3, 4, 0, 0, 6, 18}},
    {"item group", {19, 256, 22, 0xF8F1, 'z', 21}},
    {"field group", {20, 7200, 40, 40, 22, 'f', 21}},
};

TEST(TokenStream, EveryTokenWalksForwardAndBackOverItsWholeLength) {
  // The leading character gives the buffer a unit before the first token, so a backward walk that
  // goes too far lands on a wrong position.
  Units text = {'A'};
  std::vector<size_t> starts;
  for (const TokenCASE& c : kEveryToken) {
    starts.push_back(text.size());
    text.insert(text.end(), c.units.begin(), c.units.end());
  }
  // The extra entry is the end of the text, so starts[i + 1] is the end of token i for the last
  // token too.
  starts.push_back(text.size());
  const uint16_t* first = text.data();
  const uint16_t* end = text.data() + text.size();
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const uint16_t* p = first + starts[i];
    EXPECT_EQ(TextTokenEnd(p, end), first + starts[i + 1]) << kEveryToken[i].name;
    // A lone unit below 6 walks back to a 4, a lone 21 to the unit below 21 before it.
    const std::string name = kEveryToken[i].name;
    if (name != "empty" && name != "group end alone") {
      EXPECT_EQ(PrevTextToken(first + starts[i + 1], first), p) << name;
    }
    // With the limit one unit short the answer must be null, not a pointer past the limit. For a
    // one-unit token this is the empty range.
    EXPECT_EQ(TextTokenEnd(p, first + starts[i + 1] - 1), nullptr) << kEveryToken[i].name << " cut by one unit";
  }
  EXPECT_EQ(ValidateParagraphUnits(text.data(), 0, text.size()), ParaDAMAGE::kNone);
}

TEST(TokenStream, ForwardWalkClearsStrayUnitsAndBackwardWalkFindsTheGroup) {
  Units text = {4, 'a', 2, 'b', 5};
  uint16_t* end = text.data() + text.size();
  // This walk may write: the stray 2 inside the group is set to 0, which is why it takes a mutable
  // buffer while TextTokenEnd works on const units.
  EXPECT_EQ(NextTextToken(text.data() + 2, end), text.data() + 3);
  EXPECT_EQ(text[2], 0);
  // The unit before 'b' is the cleared 0. Being below 6 it is taken as part of a phonetic group,
  // and the walk goes back to the 4 that opens it.
  EXPECT_EQ(PrevTextToken(text.data() + 3, text.data()), text.data());
  Units lone = {'x', 5};
  EXPECT_EQ(PrevTextToken(lone.data() + 2, lone.data()), nullptr);  // no 4 before it: nothing
  EXPECT_EQ(NextTextToken(nullptr, end), nullptr);
}

TEST(TokenStream, WalksStopAtTheirLimit) {
  // A counted token whose count runs far past the units, and a group without its end.
  Units inflated = {14, 60000, 1, 1, 14};
  EXPECT_EQ(TextTokenEnd(inflated.data(), inflated.data() + inflated.size()), nullptr);
  Units open = {19, 256, 'a', 'b'};
  EXPECT_EQ(TextTokenEnd(open.data(), open.data() + open.size()), nullptr);
  Units back = {60000, 14};  // the count before the closing code claims 60004 units
  EXPECT_EQ(PrevTextToken(back.data() + 2, back.data()), nullptr);
  Units groupBack = {'a', 'b', 21};
  EXPECT_EQ(PrevTextToken(groupBack.data() + 3, groupBack.data()), nullptr);
  Units formats = {6, 1, 6, 8, 3, 0, 0, 8, 'x'};
  const uint16_t* f = formats.data();
  // Both format tokens are passed, 3 + 5 units, and the walk stops on the 'x' at index 8.
  EXPECT_EQ(SkipFormatTokens(f, f + formats.size()), f + 8);
  EXPECT_EQ(SkipFormatTokens(f, f + 6), f + 3);  // the second token does not fit
  EXPECT_EQ(SkipFormatTokensBack(f + 8, f), f);
  // The 12-token takes indexes 1 to 4, the 15-group 5 to 8 and the 19-group 9 to 12. The skips
  // pass the first two and stop at the third, in either direction.
  Units marks = {'x', 12, 1, 2, 12, 15, 256, 'a', 21, 19, 256, 'b', 21};
  const uint16_t* m = marks.data();
  EXPECT_EQ(SkipTokensBack(m + 9, m), m + 1);
  EXPECT_EQ(SkipTokensBack(m + 13, m), m + 13);  // a 19-group stops it
  EXPECT_EQ(SkipAnnotationMarks(m + 1, m + 13), m + 9);
  EXPECT_EQ(SkipLayoutTokens(m + 1, m + 13), m + 9);
  EXPECT_EQ(SkipAnnotationTokensBack(m + 9, m), m + 1);
}

TEST(TokenStream, GroupValues) {
  struct Case {
    int32_t value;
    int32_t readBack;
  };
  // Values outside the range come back as its nearest end, so encoding INT32_MAX loses information
  // without reporting it.
  const Case cases[] = {
      {0, 0},
      {-1, -1},
      {1, 1},
      {kGroupValueMin, kGroupValueMin},
      {kGroupValueMax, kGroupValueMax},
      {INT32_MAX, kGroupValueMax},  // past the encoding's reach: clamped
      {INT32_MIN, kGroupValueMin},
  };
  for (const Case& c : cases) {
    uint16_t u[2];
    EncodeGroupValue(c.value, u);
    // Units below 32 are control codes. Keeping both units at 32 or more means a value inside a
    // group cannot be mistaken for a token or for the closing 21.
    EXPECT_GE(u[0], 32);
    EXPECT_GE(u[1], 32);
    EXPECT_EQ(DecodeGroupValue(u), c.readBack) << c.value;
  }
  uint16_t zero[2];
  EncodeGroupValue(0, zero);
  // A value is offset by 0x7FE00000 and split into two digits of base 0xFFE0, low digit first,
  // each raised by 32. Zero gives 64992 and 32751, stored as 65024 and 32783.
  EXPECT_EQ(zero[0], 0x7FE00000 % 0xFFE0 + 32);
  EXPECT_EQ(zero[1], 0x7FE00000 / 0xFFE0 + 32);
  const uint16_t top[2] = {0xFFFF, 0xFFFF};
  EXPECT_EQ(DecodeGroupValue(top), kGroupValueMax);
}

TEST(TokenStream, FormatChangeRequests) {
  struct Case {
    const char* name;
    uint32_t request;
    int32_t value, extra;
    Units expected;
  };
  // Smaller values get shorter tokens: style 200 fits the byte form, 300 takes a word and 70000 a
  // long, stored as 4464 and 1. Tracking is signed, so -127 becomes byte 0x81 and 40000 needs a
  // long, while -128 already goes to the word form. Fonts and effects found in a table are stored
  // by index, others by their value, low word first. Request 130 ignores its value, and unknown
  // requests give no units.
  const Case cases[] = {
      {"table font", 1, int32_t(0x40520000), 0, {6, 1 | (5 << 8), 6}},
      {"literal font", 2, 0x12345678, 0, {8, 1, 0x5678, 0x1234, 8}},
      {"western table font", 4, int32_t(0x9619E00A), 0, {6, 4 | (6 << 8), 6}},
      {"annotation font", 3, 7, 0, {8, 3, 7, 0, 8}},
      {"standard effect with flag", 7, 0x2102, 1 | (1 << 16), {6, 7 | ((3 + 16 + 128) << 8), 6}},
      {"standard effect without flag", 7, 4, 0, {6, 7 | (2 << 8), 6}},
      {"effect by key", 7, 0x777, 1 | (5 << 16), {9, 7 + 2048, 5, 0x777, 0, 9}},
      {"value A", 9, -2, 0, {8, 9, 0xFFFE, 0xFFFF, 8}},
      {"values B", 12, 1, 2, {10, 12, 1, 0, 2, 0, 10}},
      {"nibble", 15, 0x1F3, 0, {6, 15 | (0xF3 << 8), 6}},
      {"style byte", 129, 200, 0, {6, 129 | (200 << 8), 6}},
      {"style word", 129, 300, 0, {7, 129, 300, 7}},
      {"style long", 129, 70000, 0, {8, 129, 70000 & 0xFFFF, 1, 8}},
      {"request 130", 130, 55, 0, {6, 130, 6}},
      {"size pair", 131, 0x4000, 0x800000, {9, 131, 0x4000, 0, 0x80, 9}},
      {"tracking -127", 132, -127, 0, {6, 132 | (0x81 << 8), 6}},
      {"tracking -128", 132, -128, 0, {7, 132, 0xFF80, 7}},
      {"tracking long", 132, 40000, 0, {8, 132, 40000, 0, 8}},
      {"request 134", 134, 0x102, 0, {6, 134 | (2 << 8), 6}},
      {"hot-text mark", kRequestHotTextMark, 0, 0x10002, {8, 0xF885, 2, 1, 8}},
      {"unknown", 26, 1, 1, {}},
      {"zero", 0, 1, 1, {}},
  };
  for (const Case& c : cases) {
    // The encoder gets no buffer size, so the caller must provide the longest token's length.
    uint16_t out[kMaxFormatTokenUnits] = {};
    size_t n = EncodeFormatChange(out, c.request, c.value, c.extra);
    EXPECT_EQ(Units(out, out + n), c.expected) << c.name;
  }
}

TEST(TokenStream, ColourTokens) {
  struct Case {
    const char* name;
    int which;
    ColorRECORD record;
    Units expected;
  };
  // A colour is stored in the shortest form that holds it. Equal RGB channels shrink to one value
  // and a CMYK colour with only its last value set to that one; the rest use a counted token. Its
  // count includes the request unit: plain RGB has the request, the kind and three channels, so 5.
  // The slot is added to the request as a multiple of 2048, so slot 3 gives 8 + 6144.
  const Case cases[] = {
      {"none", 2, {0xFFFF, 1, 2, 3, 4, 5, 6, 7}, {6, 8 | (250 << 8), 6}},
      {"standard", 1, kStandardColors[5], {7, 8 + 2048 + 1024, 5, 7}},
      {"cmyk black", 0, {0x0100, 0, 0, 0, 0, 0, 0, 0x1234}, {8, 8 + 1024, 0x0100, 0x1234, 8}},
      {"both grey", 0, {0x0200, 0x4000, 0x4000, 0x4000, 0, 0, 0, 0x1111}, {9, 8, 0x0200, 0x4000, 0x1111, 9}},
      {"reference", 3, {0x0300, 12, 0, 0, 0, 0, 0, 0}, {11, 9, 8 + 3 * 2048, 0x0300, 12, 0, 0, 0, 0, 0, 0, 9, 11}},
      {"rgb grey", 0, {0x0000, 0x2000, 0x2000, 0x2000, 0, 0, 0, 0}, {8, 8, 0x0000, 0x2000, 8}},
      {"rgb", 0, {0x0000, 1, 2, 3, 0, 0, 0, 0}, {11, 5, 8, 0x0000, 1, 2, 3, 5, 11}},
      {"cmyk", 0, {0x0100, 0, 0, 0, 1, 2, 3, 4}, {11, 6, 8, 0x0100, 1, 2, 3, 4, 6, 11}},
      {"both", 0, {0x0200, 1, 2, 3, 4, 5, 6, 7}, {11, 9, 8, 0x0200, 1, 2, 3, 4, 5, 6, 7, 9, 11}},
  };
  for (const Case& c : cases) {
    uint16_t out[kMaxFormatTokenUnits] = {};
    size_t n = EncodeFormatChange(out, 8, c.which, 0, &c.record);
    Units got(out, out + n);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(ValidateParagraphUnits(got.data(), 0, got.size()), ParaDAMAGE::kNone) << c.name;
  }
}

TEST(TokenStream, ValidatorRefusesEachDamage) {
  struct Case {
    const char* name;
    Units units;
    size_t attributes;
    ParaDAMAGE damage;
  };
  // The attributes number splits each row: units before it are attributes, the rest text. A value
  // missing at the split is damage even though text follows it, as in row three. Among text
  // tokens, one that runs past the end is cut, while one that fits but ends in another count or
  // code is a mismatch. Groups have no length of their own, so they fail only for want of their
  // closing unit.
  const Case cases[] = {
      {"well formed", {2048, 1, 0, 1024, 1, 6, 1, 6, 'a', 8, 3, 1, 2, 8}, 8, ParaDAMAGE::kNone},
      {"tab stops in the attributes", {5, 6, 0, 32, 100, 0, 0, 0, 'a'}, 8, ParaDAMAGE::kNone},
      {"attribute values cut", {2048, 1, 'a'}, 2, ParaDAMAGE::kAttributeCut},
      {"tab stop count too large", {5, 40, 1, 2}, 4, ParaDAMAGE::kAttributeCut},
      {"attribute format token cut", {7, 1, 2}, 3, ParaDAMAGE::kAttributeCut},
      {"inflated count", {'a', 14, 500, 1, 500, 14}, 0, ParaDAMAGE::kTokenCut},
      {"fixed token cut", {'a', 9, 131, 1}, 0, ParaDAMAGE::kTokenCut},
      {"counts differ", {14, 2, 1, 1, 3, 14}, 0, ParaDAMAGE::kCountMismatch},
      {"counted closing code differs", {18, 1, 9, 1, 14}, 0, ParaDAMAGE::kCountMismatch},
      {"fixed closing code differs", {7, 1, 2, 6}, 0, ParaDAMAGE::kCloseMismatch},
      {"group without its end", {20, 7200, 22, 'x'}, 0, ParaDAMAGE::kGroupUnclosed},
      {"phonetic group without its end", {4, 'x'}, 0, ParaDAMAGE::kGroupUnclosed},
  };
  for (const Case& c : cases) {
    ParaDAMAGE d = ValidateParagraphUnits(c.units.data(), c.attributes, c.units.size() - c.attributes);
    EXPECT_EQ(d, c.damage) << c.name << ": " << DescribeParaDamage(d);
  }
}

TEST(Paragraph, ReplaceTextGrowsInEightsAndShrinksExactly) {
  ParaGRAPH p;
  Units attributes(10, 1024), text(20, 'a');
  ASSERT_EQ(p.SetAttributeUnits(attributes.data(), 10), 1);
  ASSERT_EQ(p.ReplaceText(0, 0, text.data(), 20), 1);
  const uint16_t five[5] = {'1', '2', '3', '4', '5'};
  ASSERT_EQ(p.ReplaceText(4, 3, five, 5), 1);
  EXPECT_EQ(p.textLength, 22);
  // Ten attributes and 22 text units need 32, already a multiple of eight. Shrinking the text to
  // 20 later leaves exactly 30, without rounding.
  EXPECT_EQ(p.BufferUnits(), 32u);
  EXPECT_EQ(p.Text()[4], '1');
  EXPECT_EQ(p.Text()[9], 'a');
  ASSERT_EQ(p.ReplaceText(4, 5, five, 3), 1);
  EXPECT_EQ(p.textLength, 20);
  EXPECT_EQ(p.BufferUnits(), 30u);
  // Three of the twenty 'a' units were replaced, so seventeen remain: four before the digits and
  // thirteen after.
  EXPECT_EQ(Units(p.Text(), p.TextEnd()), Units({'a', 'a', 'a', 'a', '1', '2', '3', 'a', 'a', 'a', 'a', 'a', 'a',
                                                 'a', 'a', 'a', 'a', 'a', 'a', 'a'}));
  // Start 18 plus 3 removed units is 21, past the length of 20. The call returns 0 and leaves the
  // text as it was, rather than shortening the request.
  EXPECT_EQ(p.ReplaceText(18, 3, five, 1), 0);  // past the text: nothing changes
  EXPECT_EQ(p.ReplaceText(-1, 0, five, 1), 0);
  EXPECT_EQ(p.textLength, 20);
  std::unique_ptr<ParaGRAPH> copy(p.Duplicate());
  EXPECT_EQ(copy->buffer, p.buffer);
  EXPECT_EQ(copy->attributeCount, 10);
  EXPECT_EQ(p.Clone(), nullptr);
}

TEST(FormatTables, FontAndEffectTables) {
  EXPECT_EQ(kCjkFontTable.back(), 0u);
  EXPECT_EQ(kWesternFontTable[2], 0x05FF0D2Au);
  EXPECT_EQ(FindFontIndex(kCjkFontTable.data(), kCjkFontTable.size(), 0x40500000), 2);
  EXPECT_EQ(FindFontIndex(kCjkFontTable.data(), kCjkFontTable.size(), 0x30B80000), 35);
  // A key of 0 gives index 0, although the table's last entry is 0 as well. A key that is not
  // found gives -1, so callers must check before indexing.
  EXPECT_EQ(FindFontIndex(kCjkFontTable.data(), kCjkFontTable.size(), 0), 0);
  EXPECT_EQ(FindFontIndex(kWesternFontTable.data(), kWesternFontTable.size(), 0x1234), -1);
  EXPECT_EQ(FindStandardEffect(1), 1);  // effect 11 shares the key; the first match wins
  EXPECT_EQ(FindStandardEffect(0x12E4D), 10);
  uint8_t bytes[kTextEffectBytes];
  StoreTextEffect(kStandardEffects[9], bytes);
  EXPECT_EQ(LoadTextEffect(bytes), kStandardEffects[9]);
  // The round trip above would also pass if storing and loading shared the same wrong layout;
  // fixed bytes at offsets 0 and 68 pin it down.
  EXPECT_EQ(bytes[0], 0x47);
  EXPECT_EQ(bytes[68], 0xA4);
}

}  // namespace
