#include "graphics/gdi/glyphplacement.h"

#include <gtest/gtest.h>

namespace {

struct OFFSET_CASE {
  uint32_t code;
  uint8_t layout, style;
  int wantClass;
  int32_t x, y;
};

TEST(CjkPunctuationOffset, Table) {
  constexpr uint8_t kVertical = 1, kRotatedLatin = 2;
  const OFFSET_CASE cases[] = {
      {'A', 0, 0, 0, 0, 0},                             // Latin: no offset
      {'A', 0, kVertical, 1, 0, 0},                     // turned in vertical text
      {0xFF61, 3, kVertical, 1, 0, 0},                  // halfwidth forms as Latin
      {0x3001, 1, 0, 0, 17644, -17644},                 // compact comma
      {0x3001, 2, 0, 0, 0, 0},                          // only layout 1 adjusts
      {0xFE50, 1, 0, 0, 20669, -20669},                 // goes on below: horizontal, nothing more
      {0xFE50, 1, kVertical, 0, 41338, -41338},         // ... vertical replaces the offset
      {0x3002, 0, kVertical, 0, 39322, -42346},         // vertical full stop
      {0x3041, 0, kVertical, 0, 6553, -13107},          // small kana
      {0x3042, 0, kVertical, 0, 0, 0},                  // a full-size kana
      {0xFF1A, 1, kVertical | kRotatedLatin, 0, 21173, -7309},  // compact colon returns first
      {0xFF1A, 2, kVertical | kRotatedLatin, 1, 16384, 0},
      {0xFF1A, 0, kVertical | kRotatedLatin, 1, 0, 0},
      {0xFF1A, 0, kRotatedLatin, 0, 16384, 0},
      {0x30FC, 0, kVertical, 2, 0, 0},                  // long vowel mark transposed
      {0x2015, 0, kVertical, 1, 0, 0},                  // dash turned
      {0x300C, 3, kVertical, 1, -22528, 0},             // opening bracket, proportional
      {0x300D, 3, kVertical, 1, -10240, 0},
      {0x3011, 3, 0, 0, -4608, 0},                      // closing bracket, horizontal proportional
      {0x3008, 3, 0, 0, -28160, 0},
      {0x2018, 3, 0, 0, -32768, 0},
      {0x30FB, 3, 0, 0, -16384, 0},                     // centred dot
      {0x30FB, 3, kVertical, 0, 0, -16384},
      {0x301E, 3, kVertical, 0, 0, 0},                  // closing only: no vertical shift
  };
  for (const OFFSET_CASE& c : cases) {
    TextATTRIBUTES a;
    a.layout = c.layout;
    a.style = c.style;
    int32_t off[2] = {1, 1};
    EXPECT_EQ(GetCjkPunctuationOffset(c.code, &a, off), c.wantClass) << std::hex << c.code;
    EXPECT_EQ(off[0], c.x) << std::hex << c.code << " layout " << int(c.layout);
    EXPECT_EQ(off[1], c.y) << std::hex << c.code << " layout " << int(c.layout);
  }
}

struct ORIENT_CASE {
  int punctuationClass;
  uint8_t style;
  int m[4];
  int corners[4];  // which input corner lands at each place
};

TEST(OrientGlyph, MatrixAndCorners) {
  const ORIENT_CASE cases[] = {
      {0, 0x00, {1, 0, 0, 1}, {0, 1, 2, 3}},
      {1, 0x00, {0, 1, -1, 0}, {3, 0, 1, 2}},   // turned a quarter clockwise on screen
      {2, 0x00, {0, 1, 1, 0}, {0, 3, 2, 1}},    // transposed about the main diagonal
      {0, 0x40, {-1, 0, 0, 1}, {1, 0, 3, 2}},   // mirrored left to right
      {0, 0x10, {0, 1, -1, 0}, {3, 0, 1, 2}},   // one quarter turn = class 1
      {0, 0x20, {-1, 0, 0, -1}, {2, 3, 0, 1}},  // half turn
      {1, 0x30, {1, 0, 0, 1}, {0, 1, 2, 3}},    // four quarter turns
  };
  const POINT in[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const ORIENT_CASE& c : cases) {
    int m[4];
    POINT out[4];
    OrientGlyph(m, c.punctuationClass, c.style, out, in);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m[i], c.m[i]) << "class " << c.punctuationClass << " style " << int(c.style) << " m" << i;
      EXPECT_EQ(out[i].x, in[c.corners[i]].x) << "class " << c.punctuationClass << " style " << int(c.style);
      EXPECT_EQ(out[i].y, in[c.corners[i]].y) << "class " << c.punctuationClass << " style " << int(c.style);
    }
  }
}

}  // namespace
