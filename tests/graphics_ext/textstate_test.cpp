#include "graphics/gdi/textstate.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "graphics/core/devicecontext.h"

namespace {

// A context with its defaults and a cleared text state byte (each test takes a new one).
DeviceCONTEXT* Fresh() {
  static std::vector<std::unique_ptr<DeviceCONTEXT>> contexts;
  contexts.push_back(std::make_unique<DeviceCONTEXT>());
  DeviceCONTEXT* dc = contexts.back().get();
  dc->InitDefaults();
  dc->textStateFlags = 0;
  return dc;
}

TEST(TextState, CharSizeKeepsAFineSizeForSmallText) {
  DeviceCONTEXT* dc = Fresh();
  SetCharSize(dc, 24, 0);
  EXPECT_EQ(dc->charWidth, 24);
  EXPECT_EQ(dc->charHeight, 1);  // at least one pixel
  EXPECT_EQ(FineCharSize(dc)[0], 24 << 16);
  EXPECT_EQ(dc->textStateFlags & 6, 6);
  SetCharSize(dc, 300, 300);
  EXPECT_EQ(FineCharSize(dc)[0], 0);
}

struct ANGLE_CASE {
  int angle, slant, flags;
  int32_t m[4];
  uint8_t state;  // bits 0, 3, 6-7
};

TEST(TextState, AngleAndSlantGiveTheTextMatrix) {
  const ANGLE_CASE cases[] = {
      {0, 0, 0, {0x10000, 0, 0, 0x10000}, 0x00},
      {900000, 0, 0, {0, -0x10000, 0x10000, 0}, 0x40},
      {1800000, 0, 0, {-0x10000, 0, 0, -0x10000}, 0x80},
      {2700000, 0, 0, {0, 0x10000, -0x10000, 0}, 0xC0},
      {-900000, 0, 0, {0, 0x10000, -0x10000, 0}, 0xC0},
      {0, 450000, 0, {0x10000, 0, -0x10000, 0x10000}, 0x08},  // 45 degrees slant: p2 = -tan
      {0, 0, 0x100, {-0x10000, 0, 0, 0x10000}, 0x89},         // mirrored: bits 0 and 3
  };
  for (const ANGLE_CASE& c : cases) {
    DeviceCONTEXT* dc = Fresh();
    SetTextAngle(dc, c.angle, c.slant, c.flags);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(dc->textMatrix[i], c.m[i], 1) << c.angle << ' ' << c.slant << " m" << i;
    EXPECT_EQ(dc->textStateFlags & 0xC9, c.state) << c.angle << ' ' << c.slant;
    EXPECT_EQ(dc->textStateFlags & 6, 6);
  }
}

// A slant of a quarter turn (tan = infinity) gives a steep but finite matrix.
TEST(TextState, SlantNearAQuarterTurnIsClamped) {
  for (int slant : {900000, -900000, 899999, 2700000}) {
    DeviceCONTEXT* dc = Fresh();
    SetTextAngle(dc, 0, slant, 0);
    EXPECT_GT(std::abs(int64_t(dc->textMatrix[2])), 0x10000LL * 100) << slant;
    EXPECT_LT(std::abs(int64_t(dc->textMatrix[2])), int64_t(INT32_MAX)) << slant;
    EXPECT_EQ(dc->textMatrix[0], 0x10000);
  }
}

// The baseline shift of a turned, slanted matrix: (A, B) scaled by (AC + BD) / (A² + B²).
TEST(TextState, BaselineShiftProjectsOntoTheWidthColumn) {
  DeviceCONTEXT* dc = Fresh();
  SetCharSize(dc, 100, 100);
  dc->textMatrix[0] = 0x10000;  // A = 100 x 256
  dc->textMatrix[1] = 0x8000;   // B = 50 x 256
  dc->textMatrix[2] = 0x4000;   // C = 25 x 256
  dc->textMatrix[3] = 0x10000;  // D = 100 x 256
  SetTextSpacing(dc, 2, 0x10000, 0, 0);
  EXPECT_EQ(dc->referenceCorner, 2);
  // f = (100·25 + 50·100) / (100² + 50²) = 0.6: (60, 30) pixels.
  EXPECT_EQ(dc->offsetX, 60);
  EXPECT_EQ(dc->offsetY, 30);
  SetTextSpacing(dc, 0, 0, 0, 0);
  EXPECT_EQ(dc->offsetX, 0);
  SetTextSpacing(dc, 0, 0, 7, -3);
  EXPECT_EQ(dc->offsetX, 7);
  EXPECT_EQ(dc->offsetY, -3);
}

TEST(TextEffects, FlagsOfTheRows) {
  const int want[kTextEffectRows] = {0, 0, 1, 1, 1, 3, 2, 3, 3, 3, 3, 3, 3, 4, 5, 4, 5, 5};
  for (int r = 0; r < kTextEffectRows; ++r) EXPECT_EQ(GetTextEffectFlags(r), want[r]) << r;
}

TEST(TextEffects, LayerListsOfTheStyles) {
  DeviceCONTEXT* dc = Fresh();
  dc->effectSizes[0] = dc->effectSizes[1] = 2;  // outline width
  dc->effectSizes[2] = 512;                     // shadow vector
  dc->effectSizes[3] = -256;
  dc->effectSizes[4] = dc->effectSizes[5] = 3;  // second width
  struct CASE {
    int code, colour, number;
    GlyphLAYER first;
    int passes;
  } cases[] = {
      {4, 0, 0, {0x06, 0, 0, 5, 5}, 1},   // style 1: fill and stroke, 2 x 2 + 1 pen
      {2, 2, 0, {0x02, 0, 0, 5, 5}, 1},   // outline only
      {3, 2, 0, {0x26, 0, 0, 5, 5}, 1},   // hollow: the fill clears
      {7, 2, 0, {0x07, 512, -256, 5, 5}, 1},
      {5, 1, 0, {0x07, 512, -256, 1, 1}, 1},  // code 5 in colour 1: a 1 x 1 pen
      {12, 0, 0, {0x03, 512, -256, 5, 5}, 3},
      {13, 0, 0, {0x02, 0, 0, 8, 8}, 1},  // 2 x second + outline
      {14, 0, 0, {0x02, 0, 0, 4, 4}, 1},  // 2 x second - outline
      {1, 0, 1, {0x06, 0, 0, 1, 1}, 1},   // a later fill layer gets a hairline
      {1, 0, 0, {0x04, 0, 0, 0, 0}, 1},
      {22, 0, 1, {kLayerListEnd, 0, 0, 0, 0}, 0},  // no such row: nothing
  };
  for (const CASE& c : cases) {
    GlyphLAYER list[5];
    BuildLayerList(dc, list, c.code, c.colour, c.number);
    EXPECT_EQ(list[0].flags, c.first.flags) << c.code;
    EXPECT_EQ(list[0].sweepX, c.first.sweepX) << c.code;
    EXPECT_EQ(list[0].sweepY, c.first.sweepY) << c.code;
    EXPECT_EQ(list[0].penWidth, c.first.penWidth) << c.code;
    EXPECT_EQ(list[0].penHeight, c.first.penHeight) << c.code;
    EXPECT_EQ(list[c.passes].flags, kLayerListEnd) << c.code;
  }
  // Styles 13-17 name colours 4-7: they use the four layer colours again.
  EXPECT_EQ(LayerColourIndex(TextEffectTABLE[13][0]), 0);
  EXPECT_EQ(LayerColourIndex(TextEffectTABLE[14][0]), 2);
  EXPECT_EQ(LayerColourIndex(TextEffectTABLE[17][1]), 3);
  EXPECT_EQ(LayerCode(TextEffectTABLE[17][1]), 22);
}

TEST(TextState, ResetGivesTheDefaultEffect) {
  DeviceCONTEXT* dc = Fresh();
  SetTextAngle(dc, 900000, 0, 0);
  ResetTextState(dc, 20, 0);
  EXPECT_EQ(dc->charWidth, 20);
  EXPECT_EQ(dc->charHeight, 20);
  EXPECT_EQ(dc->textMatrix[0], 0x10000);
  EXPECT_EQ(dc->textEffectStyle, 1u);
  EXPECT_EQ(dc->effectSizes[0], 1);
  EXPECT_EQ(dc->effectSizes[4], 3);
  const TextATTRIBUTES a = TextAttributesOf(dc);
  EXPECT_EQ(a.charWidth, 20);
}

}  // namespace
