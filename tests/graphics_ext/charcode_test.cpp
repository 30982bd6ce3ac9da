/*
 * Checks the conversion between 16-bit character units and a byte code of one, two or three bytes,
 * first on single values and then on zero-terminated strings. Listed cases pin the code's layout,
 * and a sweep over the nonzero units proves that decoding undoes encoding outside a small known
 * set. The string tests then fix how capacity, truncation and the terminator interact.
 */
#include "graphics/gdi/charcode.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct EncodeCase {
  uint16_t unit;
  uint32_t value;
};

// Values up to 0xFF are one byte and values up to 0xFFFF a lead and trail byte. The rest are 0xFF
// followed by a pair that numbers the unit itself from 0x2121.
constexpr EncodeCase kEncodeCases[] = {
    {0x0041, 0x41},       {0x00E9, 0x80E9},     {0x4E00, 0xA121},     {0x9FA5, 0xFEC3},
    {0x3000, 0x9021},     {0x0200, 0xFF2363},   {0xFFFD, 0x88E0},     {0x20B5, 0xFF469B},
    {0x0080, 0x8080},     {0xFE30, 0x8BC4},     {0xFF01, 0xA021},     {0xFF60, 0xA080},
};

TEST(CharCode, EncodesListedCharacters) {
  for (const auto& c : kEncodeCases) {
    EXPECT_EQ(UnicodeToInternalCode(c.unit), c.value) << std::hex << c.unit;
  }
}

TEST(CharCode, DecodesSpecialPairs) {
  EXPECT_EQ(InternalCodeToUnicode(0x88D6), 0xFFE5);  // where U+20B5 would sit
  for (uint32_t t = 0x21; t <= 0x7F; ++t) EXPECT_EQ(InternalCodeToUnicode(0x8000 | t), 0x3000);
  EXPECT_EQ(InternalCodeToUnicode(0x8110), 0x3000);  // trail byte below 0x21
  EXPECT_EQ(InternalCodeToUnicode(0x41), 0x41);
}

// Trail bytes run from 0x21 to 0xFF, 223 per lead. Index 20901 is 93 * 223 + 162, so 0xA121 moves
// to lead 0xA1 + 93 = 0xFE and trail 0x21 + 162 = 0xC3. An index of 0x8001 is refused with -1.
TEST(CharCode, PairArithmetic) {
  EXPECT_EQ(InternalPairFromIndex(0x8080, 0x69), 0x80E9);
  EXPECT_EQ(InternalPairFromIndex(0xA121, 20901), 0xFEC3);
  EXPECT_EQ(InternalPairFromIndex(0x2121, 512), 0x2363);
  EXPECT_EQ(InternalPairFromIndex(0x2121, 0x8001), -1);
}

// Every 16-bit unit survives encode and decode, except the few the encoder's segments place
// on the pairs of later characters.
TEST(CharCode, RoundTripOverEveryUnit) {
  std::set<uint32_t> overlapping = {0x034F, 0x27DF, 0x31AE, 0x31AF};
  for (uint32_t u = 0x3D36; u <= 0x3D3F; ++u) overlapping.insert(u);
  std::set<uint32_t> seen_values;
  // Starts at 1 because zero is the string terminator.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    uint32_t v = UnicodeToInternalCode(uint16_t(u));
    uint16_t back = InternalCodeToUnicode(v);
    if (overlapping.count(u)) {
      // These units must fail to round trip, so a change that alters the overlap shows up here
      // too.
      EXPECT_NE(back, u) << std::hex << u;
      continue;
    }
    ASSERT_EQ(back, u) << std::hex << u << " -> " << v;
    // Bytes of a value never contain a zero (it would end the string).
    ASSERT_NE(v & 0xFF, 0u);
    if (v >= 0x10000) {
      ASSERT_NE((v >> 8) & 0xFF, 0u);
      ASSERT_GE(v & 0xFF, 0x21u);
    }
    EXPECT_TRUE(seen_values.insert(v).second) << std::hex << u;
  }
  EXPECT_EQ(InternalCodeToUnicode(UnicodeToInternalCode(0x034F)), 0x0370);
  EXPECT_EQ(InternalCodeToUnicode(UnicodeToInternalCode(0x3D36)), 0xFF01);
}

TEST(CharCode, DecodeStringHonoursCapacity) {
  const uint8_t text[] = {'a', 'b', 0xA1, 0x21, 'c', 'd', 0};
  uint16_t out[8];
  std::fill(std::begin(out), std::end(out), 0xEEEE);
  // Capacity counts output units including the terminator, while the result leaves it out: 'a',
  // 'b' and one ideograph fill 4, and 'c' is dropped.
  EXPECT_EQ(DecodeInternalString(out, text, 4), 3u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[2], 0x4E00);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0xEEEE);
  // A character cut off by the terminator ends the string.
  const uint8_t cut[] = {'x', 0xFF, 0x23, 0};
  EXPECT_EQ(DecodeInternalString(out, cut, 8), 1u);
  EXPECT_EQ(out[1], 0);
}

TEST(CharCode, EncodeStringHonoursCapacity) {
  const uint16_t two_ideographs[] = {0x4E00, 0x4E01, 0};
  uint8_t out[8];
  std::fill(std::begin(out), std::end(out), 0xEE);
  // Capacity is in bytes here. After one pair and the zero there is no room for the second pair,
  // and half a character is never written.
  EXPECT_EQ(EncodeInternalString(out, two_ideographs, 3), 2u);
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_EQ(out[1], 0x21);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0xEE);
  const uint16_t escaped[] = {0x0200, 0};
  EXPECT_EQ(EncodeInternalString(out, escaped, 4), 3u);
  EXPECT_EQ(out[0], 0xFF);
  // Three code bytes plus the terminator need 4, so a capacity of 3 yields an empty string.
  EXPECT_EQ(EncodeInternalString(out, escaped, 3), 0u);
  EXPECT_EQ(out[0], 0);
}

TEST(CharCode, InternalStringKeepsItsOwnType) {
  std::u16string units = u"A\u00e9\u4e2d\u0200\uFFFD";
  InternalString s = InternalString::FromUnits(units);
  EXPECT_EQ(s.bytes.size(), 1u + 2 + 2 + 3 + 2);
  EXPECT_EQ(s.ToUnits(), units);
}

}  // namespace
