/*
 * Stretches small canvases with StretchBlt and reads the target back pixel by pixel, so that the
 * choice of source pixel, mirroring, averaging, raster operation and clip are each pinned to exact
 * values. A test fills a source canvas, picks a stretch mode on the target's device context where
 * the mode matters, blits, then compares the target surface with values worked out by hand or by
 * formula.
 */
#include <gtest/gtest.h>

#include "gdi_canvas.h"
#include "platform/gdi/gdi.h"

namespace {

using platform::Pixel32;
using platform::Surface;


// A source whose pixel value is its own coordinates.
Canvas& Numbered(Canvas& c) {
  // x fills the low byte and y the next, so (3, 2) holds 0x0203; values stay distinct while both
  // are below 256.
  for (int y = 0; y < c.surface.height(); ++y)
    for (int x = 0; x < c.surface.width(); ++x) c.surface.set(x, y, Pixel32(y << 8 | x));
  return c;
}

struct StretchCase {
  int srcWidth, dstWidth;
};

constexpr StretchCase kStretchCases[] = {{1, 7}, {3, 7}, {7, 3}, {10, 4}, {4, 10}, {13, 13}, {16, 5}, {5, 16}};

TEST(GdiStretch, NearestTakesTheSourcePixelUnderEachTargetCentre) {
  for (const StretchCase& k : kStretchCases) {
    Canvas src(k.srcWidth, k.srcWidth);
    Numbered(src);
    Canvas dst(k.dstWidth, k.dstWidth);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 0, k.dstWidth, k.dstWidth, src.dc, 0, 0, k.srcWidth, k.srcWidth, SRCCOPY);
    for (int y = 0; y < k.dstWidth; ++y)
      for (int x = 0; x < k.dstWidth; ++x) {
        // The centre of target pixel x lies at (x + 1/2) * src / dst; doubling both sides keeps it
        // in integers. For 7->3, x = 1 gives 3 * 7 / 6 = 3.
        const int sx = (2 * x + 1) * k.srcWidth / (2 * k.dstWidth), sy = (2 * y + 1) * k.srcWidth / (2 * k.dstWidth);
        ASSERT_EQ(dst.surface.at(x, y), Pixel32(sy << 8 | sx)) << k.srcWidth << "->" << k.dstWidth;
      }
  }
}

TEST(GdiStretch, NegativeSizesMirror) {
  Canvas src(4, 1);
  Numbered(src);
  Canvas dst(8, 1);
  // A width of -8 from x = 8 covers columns 0 to 7 from the right, so column 0 shows source 3.
  StretchBlt(dst.dc, 8, 0, -8, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.surface.at(x, 0), Pixel32(3 - x / 2));
  // Mirrored twice is not mirrored.
  StretchBlt(dst.dc, 8, 0, -8, 1, src.dc, 4, 0, -4, 1, SRCCOPY);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.surface.at(x, 0), Pixel32(x / 2));
}

TEST(GdiStretch, SourceOutsideItsBitmapLeavesTheTarget) {
  Canvas src(4, 4, 0xFFFFFF);
  Canvas dst(8, 8, 0x111111);
  // Source columns 2 and 3 exist and fill targets 0 to 3 at double size; target 4 maps to column
  // 4, past the bitmap.
  StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 2, 2, 4, 4, SRCCOPY);
  EXPECT_EQ(dst.surface.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.surface.at(3, 3), 0xFFFFFFu);
  EXPECT_EQ(dst.surface.at(4, 0), 0x111111u);
  EXPECT_EQ(dst.surface.at(7, 7), 0x111111u);
}

TEST(GdiStretch, HalftoneAveragesEachTargetPixelsSourceBox) {
  Canvas src(4, 4);
  const Pixel32 values[4][4] = {{0x000000, 0x0000FF, 0xFF0000, 0xFF0000},
                                {0x0000FF, 0x000000, 0xFF0000, 0xFF0000},
                                {0x102030, 0x102030, 0x00FF00, 0x000000},
                                {0x102030, 0x102031, 0x000000, 0x000000}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.surface.set(x, y, values[y][x]);
  Canvas dst(2, 2);
  SetStretchBltMode(dst.dc, HALFTONE);
  StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(dst.surface.at(0, 0), 0x000080u);  // (0 + 255 + 255 + 0) / 4 rounded
  EXPECT_EQ(dst.surface.at(1, 0), 0xFF0000u);
  EXPECT_EQ(dst.surface.at(0, 1), 0x102030u);  // 0x30 * 3 + 0x31 = 193 / 4 = 48.25
  EXPECT_EQ(dst.surface.at(1, 1), 0x004000u);  // 255 / 4 = 63.75
  // Enlarging in halftone mode is the nearest mapping.
  Canvas big(8, 8), near(8, 8);
  SetStretchBltMode(big.dc, HALFTONE);
  StretchBlt(big.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY);
  StretchBlt(near.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(big.surface.at(x, y), near.surface.at(x, y));
}

TEST(GdiStretch, StretchedBlitsUseTheRasterOperationAndTheClip) {
  Canvas src(2, 2, 0x0F0F0F);
  Canvas dst(6, 6, 0xF0F0F0);
  // The clip admits columns 0 to 2. There SRCPAINT ORs 0x0F with 0xF0 into 0xFF, while column 3
  // keeps its fill.
  IntersectClipRect(dst.dc, 0, 0, 3, 6);
  StretchBlt(dst.dc, 0, 0, 6, 6, src.dc, 0, 0, 2, 2, SRCPAINT);
  EXPECT_EQ(dst.surface.at(2, 5), 0xFFFFFFu);
  EXPECT_EQ(dst.surface.at(3, 0), 0xF0F0F0u);
}

}  // namespace
