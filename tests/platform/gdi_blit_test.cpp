/*
 * Checks block transfers, brushes, clipping and bitmap conversion by drawing through a device
 * context and reading the pixels back. Most tests use a Canvas, whose context draws straight into
 * its surface, and compare that surface with values worked out separately. Surface pixels are
 * written 0xRRGGBB while RGB() puts red in the lowest byte, so red is 0xFF0000 in one and 0x0000FF
 * in the other. Random pictures come from fixed seeds, which makes a failure repeatable. Two tests
 * also read a live object count that must be back at zero, so handles have to be released
 * throughout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gdi_canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/rop3.h"

namespace {

using platform::Pixel32;
using platform::Surface;


// The same size and seed give the same picture, as mt19937's sequence is fixed by the standard.
// The mask keeps the top byte zero, so whole pixels can be compared.
Surface RandomSurface(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.set(x, y, rng() & 0xFFFFFF);
  return s;
}

// An 8x8 32-bit packed DIB of random colours, top-down.
std::vector<uint8_t> RandomPatternDib(uint32_t seed, Pixel32 pattern[64]) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 64 * 4);
  // The negative height in the header makes the rows run top-down, so pattern[row * 8 + column] is
  // the pixel at that place without any flipping.
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  *h = {40, 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    pattern[i] = rng() & 0xFFFFFF;
    std::memcpy(dib.data() + 40 + i * 4, &pattern[i], 4);
  }
  return dib;
}

// Tries all 256 operation codes over a random picture. Codes that need a source must be refused
// and leave the surface untouched, as PatBlt has none to give.
TEST(GdiBlit, PatBltAppliesEveryPatternOperationWithTheBrushOrigin) {
  Pixel32 pattern[64];
  const auto dib = RandomPatternDib(3, pattern);
  const Surface start = RandomSurface(21, 13, 4);
  for (int code = 0; code < 256; ++code) {
    Canvas c(21, 13);
    c.surface = start;
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    HGDIOBJ old = SelectObject(c.dc, brush);
    // An origin that is no multiple of 8 on either axis, and differs between them, shows up a
    // brush that ignores the origin or swaps its coordinates.
    SetBrushOrgEx(c.dc, 3, 5, nullptr);
    // The operation's index sits in bits 16 to 23 of a raster operation code; the low word stays
    // zero here, so the result must depend on the index alone.
    const DWORD rop = DWORD(code) << 16;
    const bool usesSource = platform::Rop3UsesSource(uint8_t(code));
    EXPECT_EQ(PatBlt(c.dc, 2, 1, 17, 10, rop), usesSource ? FALSE : TRUE);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) {
        Pixel32 expected = start.at(x, y);
        // The rectangle is half-open: columns 2 to 18 and rows 1 to 10. At its corner (2, 1) the
        // pattern row is (1 - 5) & 7 = 4 and the column (2 - 3) & 7 = 7, entry 39; the mask wraps
        // negative differences the right way.
        if (!usesSource && x >= 2 && x < 19 && y >= 1 && y < 11)
          expected = platform::Rop3Apply(uint8_t(code), pattern[((y - 5) & 7) * 8 + ((x - 3) & 7)], 0, expected) &
                     0xFFFFFF;
        ASSERT_EQ(c.surface.at(x, y), expected) << "code " << code << " at " << x << "," << y;
      }
    // The old brush goes back into the context first, so the deleted one is no longer in use.
    SelectObject(c.dc, old);
    DeleteObject(brush);
  }
}

// The same sweep with a source, where every code must succeed, including those that ignore it. The
// brush origin is left at its default, so the pattern is indexed by x and y directly.
TEST(GdiBlit, BitBltAppliesEveryOperation) {
  Pixel32 pattern[64];
  const auto dib = RandomPatternDib(8, pattern);
  Canvas source(30, 20);
  source.surface = RandomSurface(30, 20, 9);
  const Surface start = RandomSurface(25, 18, 10);
  for (int code = 0; code < 256; ++code) {
    Canvas c(25, 18);
    c.surface = start;
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    HGDIOBJ old = SelectObject(c.dc, brush);
    ASSERT_TRUE(BitBlt(c.dc, 4, 3, 15, 11, source.dc, 9, 6, DWORD(code) << 16));
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 25; ++x) {
        Pixel32 expected = start.at(x, y);
        // Target (4, 3) takes source (9, 6), hence the offsets of 5 and 3 in the expected value.
        // The last pixel, (18, 13), reads source (23, 16), still inside its 30 by 20 picture.
        if (x >= 4 && x < 19 && y >= 3 && y < 14)
          expected = platform::Rop3Apply(uint8_t(code), pattern[(y & 7) * 8 + (x & 7)], source.surface.at(x + 5, y + 3),
                                         expected) &
                     0xFFFFFF;
        ASSERT_EQ(c.surface.at(x, y), expected) << "code " << code << " at " << x << "," << y;
      }
    SelectObject(c.dc, old);
    DeleteObject(brush);
  }
}

TEST(GdiBlit, MonoSourceTakesTheTargetsTextAndBackgroundColours) {
  // Rows of 16 bits: 1010 0000 ...
  const uint8_t bits[4] = {0xA0, 0x00, 0x50, 0x00};
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, mono);
  // The fill differs from both expected colours, so a blit that draws nothing cannot pass.
  Canvas c(4, 2, 0x123456);
  SetTextColor(c.dc, RGB(255, 0, 0));
  SetBkColor(c.dc, RGB(0, 0, 255));
  BitBlt(c.dc, 0, 0, 4, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(c.surface.at(0, 0), 0x0000FFu);  // set bit: background colour
  EXPECT_EQ(c.surface.at(1, 0), 0xFF0000u);  // clear bit: text colour
  EXPECT_EQ(c.surface.at(1, 1), 0x0000FFu);
  DeleteDC(mem);
  DeleteObject(mono);
}

// Going to one bit, a pixel turns white if it equals the source context's background colour
// exactly and black otherwise; 0x00FE00, one step off, already turns black.
TEST(GdiBlit, ColourToMonoMakesTheSourceBackgroundWhite) {
  Canvas source(3, 1);
  source.surface.set(0, 0, 0x00FF00);
  source.surface.set(1, 0, 0x00FE00);
  source.surface.set(2, 0, 0xFFFFFF);
  SetBkColor(source.dc, RGB(0, 255, 0));
  HBITMAP mask = CreateBitmap(3, 1, 1, 1, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, mask);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 1);
  BitBlt(mem, 0, 0, 3, 1, source.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mem, 2, 0), RGB(0, 0, 0));  // white in colour but not the background
  DeleteDC(mem);
  DeleteObject(mask);
}

TEST(GdiBlit, MaskedDrawLeavesTransparentPixels) {
  // The picture-with-mask sequence: picture XOR, mask AND, picture XOR.
  Canvas picture(2, 1), mask(2, 1), target(2, 1, 0x808080);
  picture.surface.set(0, 0, 0x112233);
  picture.surface.set(1, 0, 0x000000);  // black: the transparent colour, as the mask maker leaves it
  mask.surface.set(0, 0, 0x000000);
  mask.surface.set(1, 0, 0xFFFFFF);
  // Traced for the first pixel: 0x808080 XOR 0x112233 is 0x91A2B3, the mask's 0 clears it, and the
  // last XOR leaves 0x112233. For the second, XOR with 0 and AND with white change nothing, so the
  // target shows through.
  BitBlt(target.dc, 0, 0, 2, 1, picture.dc, 0, 0, SRCINVERT);
  BitBlt(target.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(target.dc, 0, 0, 2, 1, picture.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(target.surface.at(0, 0), 0x112233u);
  EXPECT_EQ(target.surface.at(1, 0), 0x808080u);
}

TEST(GdiBlit, MonoPatternBrushUsesTextAndBackgroundColours) {
  // A checkerboard: rows alternate 0xAA and 0x55.
  uint8_t bits[16];
  // Each row takes two bytes, as CreateBitmap expects rows padded to 16 bits; the second byte is
  // padding.
  for (int y = 0; y < 8; ++y) bits[y * 2] = (y & 1) ? 0x55 : 0xAA, bits[y * 2 + 1] = 0;
  HBITMAP cell = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(cell);
  DeleteObject(cell);  // the brush keeps its own copy
  Canvas c(8, 2);
  SetTextColor(c.dc, RGB(0, 0, 0));
  SetBkColor(c.dc, RGB(255, 255, 255));
  RECT r{0, 0, 8, 2};
  FillRect(c.dc, &r, brush);
  // Row 0 is 0xAA, whose top bit is set, so its first pixel takes the background colour; row 1 is
  // 0x55 and starts with the text colour.
  EXPECT_EQ(c.surface.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(c.surface.at(1, 0), 0x000000u);
  EXPECT_EQ(c.surface.at(0, 1), 0x000000u);
  DeleteObject(brush);
  // The canvas's context is still alive here, so the count does not include it.
  EXPECT_EQ(platform::LiveGdiObjectCount(), 0);
}

// Copies in both diagonal directions, because a plain loop in one fixed order overwrites source
// pixels before reading them in one of the two.
TEST(GdiBlit, OverlappingBlitWithinOneSurfaceCopiesTheOriginal) {
  Canvas c(12, 10);
  c.surface = RandomSurface(12, 10, 77);
  const Surface before = c.surface;
  BitBlt(c.dc, 2, 3, 8, 6, c.dc, 0, 0, SRCCOPY);
  for (int y = 3; y < 9; ++y)
    for (int x = 2; x < 10; ++x) ASSERT_EQ(c.surface.at(x, y), before.at(x - 2, y - 3));
  c.surface = before;
  BitBlt(c.dc, 0, 0, 8, 6, c.dc, 2, 3, SRCCOPY);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(c.surface.at(x, y), before.at(x + 2, y + 3));
}

TEST(GdiBlit, DrawingIsClippedToTheClipRegion) {
  Canvas c(40, 40);
  const POINT tri[3] = {{2, 2}, {37, 10}, {12, 36}};
  HRGN clip = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_EQ(SelectClipRgn(c.dc, clip), COMPLEXREGION);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  PatBlt(c.dc, 0, 0, 40, 40, PATCOPY);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(c.surface.at(x, y) != 0, PtInRegion(clip, x, y) != 0) << x << "," << y;
  // The context keeps its own copy: changing the handle later changes nothing.
  OffsetRgn(clip, 100, 0);
  // The pixel is still inside the context's copy of the triangle, though no longer inside the
  // shifted handle. The next check reads a point on the surface but outside the clip, which is
  // refused as well.
  EXPECT_EQ(SetPixel(c.dc, 20, 15, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c.dc, 0, 39), CLR_INVALID);
  DeleteObject(clip);

  // A null region removes the clip, so the next rectangle is intersected with the whole surface
  // and not with the triangle.
  SelectClipRgn(c.dc, nullptr);
  c.surface.Fill(0);
  IntersectClipRect(c.dc, 5, 5, 15, 15);
  // The hole lies wholly inside the 5 to 15 square, so the region becomes complex while its
  // bounding box keeps its edges.
  ExcludeClipRect(c.dc, 8, 8, 10, 10);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.bottom, 15);
  RECT all{0, 0, 40, 40};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(c.surface.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(c.surface.at(14, 14), 0xFFFFFFu);
  EXPECT_EQ(c.surface.at(15, 14), 0u);
  EXPECT_EQ(c.surface.at(8, 9), 0u);
  // SaveDC and RestoreDC bring back the clip.
  const int saved = SaveDC(c.dc);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  RestoreDC(c.dc, saved);
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
}

TEST(GdiBlit, DibSectionBitsAreBottomUpForAPositiveHeight) {
  BITMAPINFO info{};
  info.bmiHeader = {40, 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib && bits);
  static_cast<uint32_t*>(bits)[0] = 0x00FF0000;  // first pixel in memory: bottom-left, red
  HDC mem = CreateCompatibleDC(nullptr);
  SelectObject(mem, dib);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 32);
  // With two rows stored bottom-up, the first pixel in memory belongs to y = 1, the lower row.
  EXPECT_EQ(GetPixel(mem, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0));
  BITMAP bm;
  ASSERT_EQ(GetObject(dib, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, bits);
  // Deleting a selected bitmap waits until it leaves the context.
  EXPECT_TRUE(DeleteObject(dib));
  // The pixels must stay readable because the context still holds the bitmap; DeleteDC then lets
  // it go, and the count falls to zero.
  EXPECT_EQ(GetPixel(mem, 0, 1), RGB(255, 0, 0));
  DeleteDC(mem);
  EXPECT_EQ(platform::LiveGdiObjectCount(), 0);
  // Other bit counts are not made.
  info.bmiHeader.biBitCount = 8;
  // A refused request also clears the caller's pointer, which until here held the address of the
  // first section's bits.
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(GdiBlit, DibBitsRoundTripAndStretchDibitsCountsRowsFromTheBottom) {
  // A 3x2 24-bit bottom-up DIB: bottom row red, green, blue; top row white, black, grey.
  uint8_t rows[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}};
  // Three 24-bit pixels take 9 bytes, padded to 12 because DIB rows end on a 4-byte boundary; each
  // pixel is stored blue, green, red.
  BITMAPINFO info{};
  info.bmiHeader = {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP b = CreateBitmap(3, 2, 1, 32, nullptr);
  EXPECT_EQ(SetDIBits(nullptr, b, 0, 2, rows, &info, DIB_RGB_COLORS), 2);
  const Surface s = platform::BitmapToSurface(b);
  EXPECT_EQ(s.at(0, 1), 0xFF0000u);
  EXPECT_EQ(s.at(2, 0), 0x808080u);
  uint8_t back[2][12] = {};
  BITMAPINFO out{};
  out.bmiHeader = {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetDIBits(nullptr, b, 0, 2, back, &out, DIB_RGB_COLORS), 2);
  // The comparison spans the padding too, so those bytes must come back as zero.
  EXPECT_EQ(std::memcmp(back, rows, sizeof rows), 0);

  // The source rectangle (0, 0, 3, 1) of a bottom-up DIB is its bottom row.
  Canvas c(3, 1);
  SetStretchBltMode(c.dc, COLORONCOLOR);
  StretchDIBits(c.dc, 0, 0, 3, 1, 0, 0, 3, 1, rows, &info, 0, SRCCOPY);
  EXPECT_EQ(c.surface.at(1, 0), 0x00FF00u);
  DeleteObject(b);
}

TEST(GdiBlit, OneBitDibThroughItsColourTable) {
  // The struct lays two colours right behind the header, as the API reads them. An RGBQUAD starts
  // with blue, so entry 0 is red and entry 1 is blue.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } info{{40, 8, -1, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
  // The leftmost pixel is the highest bit: 0x0F gives four pixels of entry 0, then four of entry
  // 1.
  const uint8_t bits[4] = {0x0F, 0, 0, 0};
  Canvas c(8, 1);
  StretchDIBits(c.dc, 0, 0, 8, 1, 0, 0, 8, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.surface.at(0, 0), 0xFF0000u);
  EXPECT_EQ(c.surface.at(7, 0), 0x0000FFu);
}

}  // namespace
