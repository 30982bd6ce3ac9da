// CDIB through GDI: reading a bitmap's pixels, drawing them back, remapping to a palette.
#include <gtest/gtest.h>

#include "graphics/gdi/dib.h"
#include "graphics/gdi/windc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/memorydc.h"

namespace {

using platform::Surface;

// For the sizes used here no channel exceeds 255 (at most 12 * 20 = 240), so neighbouring pixels
// differ and a shifted or flipped copy is noticed.
Surface Pattern(int w, int h) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.set(x, y, platform::MakePixel(uint8_t(x * 20), uint8_t(y * 30), uint8_t(x * y)));
  return s;
}

TEST(DibGdi, FromBitmapAt24BitsAndDrawnBack) {
  const Surface src = Pattern(13, 7);
  HBITMAP bmp = platform::CreateBitmapFromSurface(src);
  CDIB dib;
  ASSERT_EQ(dib.FromBitmap(bmp, nullptr, 24), 1);
  const DibInfoHeader* h = dib.Header();
  EXPECT_EQ(h->bitCount, 24);
  EXPECT_EQ(h->width, 13);
  EXPECT_EQ(h->height, 7);
  EXPECT_EQ(h->clrUsed, 0u);
  // A row of 13 pixels takes 39 bytes, padded to 40; with no colour table the block is 40 + 40 * 7
  // = 320 bytes.
  EXPECT_EQ(dib.BlockSize(), 40u + size_t(DibRowBytes(13, 24)) * 7);
  // Bottom-up rows of blue, green, red.
  const uint8_t* top = dib.Bits() + size_t(DibRowBytes(13, 24)) * 6;
  // Stored row 6 is the image's row 0, and pixel 5 starts at byte 15 of it.
  EXPECT_EQ(platform::MakePixel(top[3 * 5 + 2], top[3 * 5 + 1], top[3 * 5]), src.at(5, 0));
  HBITMAP out = CreateBitmap(13, 7, 1, 32, nullptr);
  {
    // The inner scope ends the DC before the bitmap is read back and deleted, since GDI does not
    // delete a bitmap still selected into a DC.
    MemoryDC dc(nullptr, out);
    // A width and height of -1 draw at the bitmap's own size, and the result is the number of rows
    // drawn.
    EXPECT_EQ(dib.Draw(dc, 0, 0, -1, -1), 7);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
  }
  const Surface back = platform::BitmapToSurface(out);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(back.at(x, y), src.at(x, y)) << x << "," << y;
  DeleteObject(out);
  DeleteObject(bmp);
}

TEST(DibGdi, FromBitmapWithAPaletteTakesItsSize) {
  HBITMAP bmp = platform::CreateBitmapFromSurface(Pattern(8, 4));
  CDIB dib;
  // With a bit count of 0 the palette decides: 219 colours need 8 bits.
  ASSERT_EQ(dib.FromBitmap(bmp, Palette219(), 0), 1);
  EXPECT_EQ(dib.Header()->bitCount, 8);
  EXPECT_EQ(dib.Header()->clrUsed, 219u);
  EXPECT_EQ(dib.Bits() - dib.ColourTable(), 219 * 4);
  EXPECT_EQ(dib.FromBitmap(bmp, nullptr, 3), 0);  // no such bit count
  DeleteObject(bmp);
}

TEST(DibGdi, MapToPaletteRemapsPixelsAndTakesTheColours) {
  CDIB dib;
  ASSERT_EQ(dib.Create(4, 2), 1);
  // Table entries are four bytes in blue, green, red order, so offset 2 is red. The pointer is
  // used again after the remap, which therefore has to rewrite the table in place.
  uint8_t* table = dib.ColourTable();
  // Entry 1 is nearly pure red, entry 2 a mid grey.
  table[4 * 1 + 2] = 250;
  table[4 * 2] = table[4 * 2 + 1] = table[4 * 2 + 2] = 130;
  *dib.PixelAddress(0, 0) = 1;
  *dib.PixelAddress(1, 1) = 2;
  EXPECT_EQ(dib.MapToPalette(nullptr), 0);
  ASSERT_EQ(dib.MapToPalette(Palette219()), 1);
  EXPECT_EQ(*dib.PixelAddress(0, 0), 180);  // (0xFF, 0, 0) in the cube
  EXPECT_EQ(*dib.PixelAddress(1, 1), 217);  // (128, 128, 128)
  EXPECT_EQ(*dib.PixelAddress(2, 0), 0);    // black
  // The count stays 256 although the palette supplies only 219 colours.
  EXPECT_EQ(dib.Header()->clrUsed, 256u);
  EXPECT_EQ(table[4 * 180 + 2], 0xFF);
  EXPECT_EQ(table[4 * 217], 128);
}

}  // namespace
