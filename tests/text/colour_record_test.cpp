/*
 * Checks how colour records compare, convert and split into printing plates, where plate values
 * are light: 255 is no ink and 0 is full ink. Pixel rows, packed RGB values and records each go
 * through their own converters. The black-generation setting is shared state, so a test that
 * changes it must restore the default.
 */
#include <gtest/gtest.h>

#include "text/colour_record.h"

namespace {

constexpr ColorRECORD kNone{0xFFFF, 1, 2, 3, 4, 5, 6, 7};

TEST(ColourRecord, Equality) {
  EXPECT_EQ(ColorRecordEquals(kNone, ColorRECORD{0xFFFF, 9, 9, 9, 9, 9, 9, 9}), 1);
  // In mode 0x0300 the field after the mode decides, 7 against 8, and the last four are not
  // compared.
  ColorRECORD refA{0x0300, 7, 0, 0, 1, 2, 3, 4}, refB{0x0300, 7, 0, 0, 9, 9, 9, 9}, refC{0x0300, 8, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(ColorRecordEquals(refA, refB), 1);
  EXPECT_EQ(ColorRecordEquals(refA, refC), 0);
  // Mode 0x0100 compares just the last four fields, mode 0x0000 just the three after the mode.
  ColorRECORD cmykA{0x0100, 1, 1, 1, 5, 6, 7, 8}, cmykB{0x0100, 9, 9, 9, 5, 6, 7, 8};
  EXPECT_EQ(ColorRecordEquals(cmykA, cmykB), 1);
  ColorRECORD rgbA{0x0000, 1, 2, 3, 5, 6, 7, 8}, rgbB{0x0000, 1, 2, 3, 0, 0, 0, 0};
  EXPECT_EQ(ColorRecordEquals(rgbA, rgbB), 1);
  ColorRECORD bothA{0x0200, 1, 2, 3, 5, 6, 7, 8}, bothB{0x0200, 1, 2, 3, 5, 6, 7, 9};
  EXPECT_EQ(ColorRecordEquals(bothA, bothB), 0);
  EXPECT_EQ(ColorRecordEquals(rgbA, ColorRECORD{0x0200, 1, 2, 3, 5, 6, 7, 8}), 0);  // modes differ
}

TEST(ColourRecord, PictureRowPlates) {
  // blue, green, red per pixel: black, pure red, white
  const uint8_t row[9] = {0, 0, 0, 0, 0, 255, 255, 255, 255};
  // One row per plate, one column per pixel. Black leaves 85 on the first three plates, the
  // default BlackPixelLight(), and 0 on the fourth.
  const uint8_t expected[4][3] = {{85, 255, 255}, {85, 0, 255}, {85, 0, 255}, {0, 255, 255}};
  for (int plate = 1; plate <= kPlateCount; ++plate) {
    uint8_t out[3] = {};
    kSeparationRowConverters[size_t(plate)](out, row, 3, 9, 3, 1);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out[x], expected[plate - 1][x]) << "plate " << plate << " pixel " << x;
  }
  EXPECT_EQ(kSeparationRowConverters[0], nullptr);
  EXPECT_EQ(kSeparationGreyConverters[0](0x123456), 0x123456u);
}

TEST(ColourRecord, ColourPlates) {
  // Unlike a black picture pixel, which leaves 85 on these plates, the value 0 leaves them white
  // and goes wholly to black.
  for (int plate = 1; plate <= 3; ++plate) EXPECT_EQ(kSeparationGreyConverters[size_t(plate)](0), 0xFFFFFFu);
  EXPECT_EQ(SeparationGreyK(0), 0u);
  EXPECT_EQ(SeparationGreyK(0x808080), 0x808080u);
  EXPECT_EQ(SeparationGreyC(0xFF0000), 0xFFFFFFu);  // red: no cyan ink
  EXPECT_EQ(SeparationGreyM(0xFF0000), 0u);
}

TEST(ColourRecord, RecordPlates) {
  const ColorRECORD& overprint = kStandardColors[14];
  // Not drawn is a result of its own, distinct from the white that record 0 gives on this plate.
  EXPECT_EQ(ColorRecordPlateC(overprint), kColorNotDrawn);
  EXPECT_EQ(ColorRecordPlateM(overprint), kColorNotDrawn);
  EXPECT_EQ(ColorRecordPlateY(overprint), kColorNotDrawn);
  EXPECT_EQ(ColorRecordPlateK(overprint), 0u);
  EXPECT_EQ(ColorRecordPlateC(kStandardColors[0]), 0xFFFFFFu);
  EXPECT_EQ(ColorRecordPlateK(kStandardColors[0]), 0u);
  ColorRECORD rgbGrey{0x0000, 0x8000, 0x8000, 0x8000, 0, 0, 0, 0};
  EXPECT_EQ(ColorRecordPlateC(rgbGrey), 0xFFFFFFu);
  EXPECT_EQ(ColorRecordPlateK(rgbGrey), 0x808080u);
}

TEST(ColourRecord, BlackGeneration) {
  InitBlackGeneration();
  EXPECT_DOUBLE_EQ(BlackGenerationCurve(0.5), 0.125);
  EXPECT_EQ(BlackGenerationLight(0), 0);
  EXPECT_EQ(BlackGenerationLight(255), 255);
  EXPECT_EQ(BlackPixelLight(), 85);
  uint16_t c, m, y, k;
  RGBToCMYK(&c, &m, &y, &k, 0xFFFF, 0, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m, 0xFFFF);
  EXPECT_EQ(y, 0xFFFF);
  EXPECT_EQ(k, 0);
  uint16_t r, g, b;
  CMYKToRGBWords(&r, &g, &b, c, m, y, k);
  EXPECT_EQ(r, 0xFFFF);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // Black takes the full complement of a grey: 0xFFFF - 0x4000 = 0xBFFF.
  RGBToCMYK(&c, &m, &y, &k, 0x4000, 0x4000, 0x4000);
  EXPECT_EQ(k, 0xBFFF);
}

// A black-generation value of 0 once divided by zero; it is the steepest curve, and the plate
// converters stay within 0..255 even though black then takes all the light.
TEST(ColourRecord, ZeroBlackGenerationStaysBounded) {
  SetBlackGeneration(0);
  const uint8_t row[6] = {10, 20, 30, 200, 100, 50};
  for (int plate = 1; plate <= kPlateCount; ++plate) {
    uint8_t out[2] = {};
    kSeparationRowConverters[size_t(plate)](out, row, 2, 6, 2, 1);
    uint32_t grey = kSeparationGreyConverters[size_t(plate)](0x204080);
    // A multiple of 0x010101 with a quotient up to 255 has three equal bytes and nothing above
    // them, so both checks together prove a grey.
    EXPECT_EQ(grey % 0x010101u, 0u);
    EXPECT_LE(grey / 0x010101u, 255u);
  }
  InitBlackGeneration();
  EXPECT_EQ(BlackPixelLight(), 85);
}

TEST(ColourRecord, KeysAndConversions) {
  EXPECT_EQ(ColorRecordToRGB(kStandardColors[3]), CMYKToRGB(0, 0xFFFF, 0xFFFF, 0));
  EXPECT_EQ(ColorRecordToRGB(kStandardColors[16]), 0x0000FFu);
  EXPECT_EQ(ColorRecordKey(kStandardColors[16]), 0x0000FFu);
  EXPECT_EQ(ColorRecordKey(kStandardColors[13]), 0x80000000u | 0x7Fu);
  EXPECT_EQ(ColorRecordKey(kStandardColors[14]) & 0xC0000000u, 0xC0000000u);
  ColorRECORD r;
  // The low byte fills the first component, and each byte becomes the high half of its word: 0x01
  // gives 0x0100.
  RGBToColorRecord(0x00FF8001, &r);
  EXPECT_EQ(r, (ColorRECORD{0, 0x0100, 0x8000, 0xFF00, 0, 0, 0, 0}));
  EXPECT_EQ(ColorRecordHasInk(kStandardColors[10]), 0);
  EXPECT_EQ(ColorRecordHasInk(kStandardColors[11]), 0);
  EXPECT_EQ(ColorRecordHasInk(kStandardColors[12]), 1);
  ColorRECORD ref{0x0300, 12, 0, 0, 0, 0, 0, 0};
  // The record refers to 12, so replacing 13 leaves its mode alone, while replacing 12 overwrites
  // the whole record, mode included.
  ColorRecordReplace(13, &ref, kStandardColors[3]);
  EXPECT_EQ(ref.mode, 0x0300);
  ColorRecordReplace(12, &ref, kStandardColors[3]);
  EXPECT_EQ(ref, kStandardColors[3]);
  EXPECT_EQ(FindStandardColor(kStandardColors[1]), 0);  // records 0 and 1 are the same black
  // The result is half the record's index here: 28 gives 14.
  EXPECT_EQ(FindStandardColor(kStandardColors[28]), 14);
}

}  // namespace
