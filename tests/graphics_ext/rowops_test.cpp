/*
 * Checks fixed-point rounding, dithering to mono, colour-cube and VGA pixels, the scans for
 * transparent-key pixels, and the row and byte helpers. The dither converters are tested in pairs:
 * an indexed row looked up in a prebuilt table must give the same bytes as the 24-bit row of the
 * same colours, at each phase of the pattern. The transparent key and the brightness table are
 * global state, so a test has to set them before it uses them.
 */
#include "graphics/gdi/rowops.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "graphics/gdi/dither.h"

namespace {

TEST(RowOps, MulFix14Rounds) {
  EXPECT_EQ(MulFix14(100, 0x4000), 100);
  // 0x4000 is 1.0, so this is 1.5 and rounds to 2, while -1.5 below gives -1: halves round
  // upwards, not away from zero.
  EXPECT_EQ(MulFix14(3, 0x2000), 2);
  EXPECT_EQ(MulFix14(-3, 0x2000), -1);
  EXPECT_EQ(MulFix14(0x40000000, 0x8000), int32_t(0x80000000u));  // low 32 bits
}

TEST(Dither, LuminanceLevels) {
  EXPECT_EQ(LuminanceLevel(0xFFFFFF), 64);
  EXPECT_EQ(LuminanceLevel(0x000000), 0);
  EXPECT_EQ(LuminanceLevel(0x808080), 32);
  uint32_t green = 0x00FF00;
  uint8_t table[kMonoDitherTableBytes] = {};
  BuildMonoDitherTable(table, &green, 1);
  // The table holds eight pattern rows of 256 entries, so colour 0 is found at j * 256. Pure green
  // counts as level 38 of 64.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(table[j * 256], DitherPatternRow(38, j));
  // A 24-bit green pixel row dithers as the table entry does.
  std::array<uint8_t, 24> rgb{};
  for (int k = 0; k < 8; ++k) rgb[3 * k + 1] = 0xFF;
  std::array<uint8_t, 8> idx{};
  for (int phase = 0; phase < 8; ++phase) {
    uint8_t a = 0, b = 0;
    DitherRgbRowToMono(phase, &a, rgb.data(), 24);
    DitherIndexedRowToMono(phase, &b, table, idx.data(), 8);
    EXPECT_EQ(a, b);
  }
}

TEST(Dither, PatternLevelsCoverAllBits) {
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(DitherPatternRow(0, j), 0);
    EXPECT_EQ(DitherPatternRow(64, j), 0xFF);
  }
  // Each level sets exactly that many of the 64 bits.
  for (int level = 0; level <= 64; ++level) {
    int bits = 0;
    for (int j = 0; j < 8; ++j) bits += __builtin_popcount(DitherPatternRow(level, j));
    EXPECT_EQ(bits, level);
  }
}

TEST(Dither, CubeValues) {
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(CubeDitherEntry(0xFFFFFF, j), 0xD7D7D7D7u);
    // A cube index is 36 · red + 6 · green + blue with levels 0 to 5, one level being 0x33. Level
    // 1 in all three gives 43 and level 5 gives 215 (0xD7). Exact levels need no dithering, so all
    // four pixels agree.
    EXPECT_EQ(CubeDitherEntry(0x333333, j), 0x2B2B2B2Bu);  // 43
    EXPECT_EQ(CubeDitherEntry(0, j), 0u);
  }
  // Pure red 0xCC0000: level 4 everywhere = 144.
  EXPECT_EQ(CubeDitherEntry(0xCC0000, 2), 0x90909090u);
  uint8_t pattern[64];
  BuildCubeDitherPattern(pattern, 0x808080);
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(pattern[j * 8 + k], pattern[(j + 4) * 8 + k]);
      // k ^ 4 is the column four away, such as 1 and 5: the 4 x 4 pattern repeats in both
      // directions.
      EXPECT_EQ(pattern[j * 8 + k], pattern[j * 8 + (k ^ 4)]);
    }
  // The 24-bit converter agrees with the table.
  uint32_t colours[2] = {0x123456, 0xABCDEF};
  std::vector<uint32_t> table(1024);
  BuildCubeDitherTable(table.data(), colours, 2);
  uint8_t idx[4] = {0, 1, 1, 0};
  uint8_t rgb[12];
  for (int k = 0; k < 4; ++k) {
    uint32_t c = colours[idx[k]];
    // Pixels are stored blue first, so 0x123456 becomes 0x56, 0x34, 0x12.
    rgb[3 * k] = uint8_t(c);
    rgb[3 * k + 1] = uint8_t(c >> 8);
    rgb[3 * k + 2] = uint8_t(c >> 16);
  }
  for (int phase = 0; phase < 4; ++phase) {
    uint8_t a[4], b[4];
    DitherIndexedRowToCube(phase, a, table.data(), idx, 4);
    DitherRgbRowToCube(phase, b, rgb, 12);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4));
  }
}

TEST(Dither, VgaRules) {
  // White: every pixel intensity + all channels; black: nothing.
  for (int j = 0; j < 8; ++j) {
    // An entry packs eight pixels of four bits each: white is 0xF in each, and blue alone is 1.
    EXPECT_EQ(VgaDitherEntry(0xFFFFFF, j), 0xFFFFFFFFu);
    EXPECT_EQ(VgaDitherEntry(0x000000, j), 0u);
  }
  // Dark pure blue 0x000080: halved 64 -> every pixel has the blue bit and nothing else.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(VgaDitherEntry(0x000080, j), 0x11111111u);
  uint32_t colours[1] = {0x40C0E0};
  std::vector<uint32_t> table(2048);
  BuildVgaDitherTable(table.data(), colours, 1);
  uint8_t idx[8] = {};
  uint8_t rgb[24];
  for (int k = 0; k < 8; ++k) {
    rgb[3 * k] = 0xE0;
    rgb[3 * k + 1] = 0xC0;
    rgb[3 * k + 2] = 0x40;
  }
  for (int phase = 0; phase < 8; ++phase) {
    uint8_t a[4], b[4];
    DitherIndexedRowToVga(phase, a, table.data(), idx, 8);
    DitherRgbRowToVga(phase, b, rgb, 24);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4)) << phase;
  }
}

TEST(RowOps, ScannersAgainstKey) {
  SetTransparentKey(0x05050505);
  std::array<uint8_t, 16> row;
  row.fill(5);
  // A row that is all key gives its length from the front and 0 from the back, so the start lies
  // past the end. Otherwise the end is exclusive: a lone byte 9 gives 9 and 10, and as 24-bit
  // pixels 3 and 4.
  EXPECT_EQ(FirstNonKeyByte(row.data(), 16), 16);
  EXPECT_EQ(EndOfNonKeyBytes(row.data(), 16), 0);
  row[9] = 7;
  EXPECT_EQ(FirstNonKeyByte(row.data(), 16), 9);
  EXPECT_EQ(EndOfNonKeyBytes(row.data(), 16), 10);
  EXPECT_EQ(FirstNonKeyPixel24(row.data(), 16), 3);
  EXPECT_EQ(EndOfNonKeyPixels24(row.data(), 16), 4);

  SetTransparentKey(0xFFFFFFFF);
  std::array<uint8_t, 8> bits;
  bits.fill(0xFF);
  EXPECT_EQ(FirstNonKeyBit(bits.data(), 8), 64);  // all key: no read past the row
  EXPECT_EQ(EndOfNonKeyBits(bits.data(), 8), 0);
  // The leftmost pixel is bit 7, so bit 4 is the fourth pixel of its byte: 2 · 8 + 3 = 19.
  bits[2] = 0xEF;  // bit 4 of byte 2 is pixel 19
  EXPECT_EQ(FirstNonKeyBit(bits.data(), 8), 19);
  EXPECT_EQ(EndOfNonKeyBits(bits.data(), 8), 20);
  EXPECT_EQ(SelectRowTrimmers(8).first, &FirstNonKeyByte);
  EXPECT_EQ(SelectRowTrimmers(16).first, nullptr);
}

TEST(RowOps, RowCopiesStayInsideTheirRows) {
  // Source rows of 3 bytes, tightly packed: the inverted copy reads only those bytes and pads
  // with 0xFF.
  std::vector<uint8_t> src = {0x00, 0x0F, 0xF0, 0x12, 0x34, 0x56};
  std::vector<uint8_t> dst(8, 0);
  CopyRowsInverted(dst.data(), 4, src.data(), 3, 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0xFF, 0xF0, 0x0F, 0xFF, 0xED, 0xCB, 0xA9, 0xFF}));
  std::vector<uint8_t> top_down = {1, 2, 3, 4, 5, 6};
  // The 0xEE filling shows that the padding byte of each row is really written as 0.
  std::vector<uint8_t> out(8, 0xEE);
  CopyRowsBottomUp(out.data(), 4, top_down.data(), 3, 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(RowOps, PowerRampAndBrightness) {
  uint8_t table[256];
  BuildPowerRamp(table, 1.0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
  BuildPowerRamp(table, 2.0);
  for (int i = 0; i < 256; ++i) {
    double want = 255.0 * (i / 255.0) * (i / 255.0);
    EXPECT_NEAR(table[i], want, 1.0) << i;
  }
  SetBrightnessTable(0x8000);
  EXPECT_TRUE(BrightnessOn());
  uint8_t before = BrightnessTable()[128];
  SetBrightnessTable(0x4000);
  // 0x4000 switches the brightness off but leaves the old table contents in place, so BrightnessOn
  // has to be asked before the table is used.
  EXPECT_FALSE(BrightnessOn());
  EXPECT_EQ(BrightnessTable()[128], before);
  uint8_t px[4] = {0, 128, 255, 64};
  SetBrightnessTable(0x8000);
  TranslatePixels(px, px, 4, 4, 1);
  EXPECT_EQ(px[1], before);
  // Switches the global setting off again so that it does not carry over into later tests.
  SetBrightnessTable(0x4000);
}

TEST(RowOps, InvertBitsCoversOddCounts) {
  // 15 is not a multiple of 2, 4 or 8, so bytes left over after any wider steps are covered too.
  std::vector<uint8_t> b(15, 0x0F);
  InvertBits(b.data(), 15);
  for (uint8_t v : b) EXPECT_EQ(v, 0xF0);
}

}  // namespace
