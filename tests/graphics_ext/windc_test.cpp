// The GDI device: what it draws through the platform's device contexts must be what the memory
// device draws, mode for mode; and the palette paths of 8-bit, 16-colour and monochrome devices.
#include "graphics/gdi/windc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "graphics/gdi/dither.h"
#include "graphics/core/imagedraw.h"
#include "graphics/gdi/rowops.h"
#include "graphics/core/softdevice.h"
#include "platform/gdi/memorydc.h"

namespace {

using platform::Surface;

// A memory bitmap in a memory DC, as the player's back buffer is made.
struct MemoryTarget {
  MemoryDC dc;
  MemoryTarget(int w, int h, int bits = 32)
      : dc(nullptr, CreateBitmap(w, h, 1, UINT(bits), nullptr), MemoryDC::BitmapOwner::kContext) {}
  // Tests call this before and after drawing and compare the two, so they rely on the result being
  // a snapshot.
  Surface pixels() const { return platform::BitmapToSurface(dc.bitmap()); }
};

// A test pattern under the drawing, so that every raster mode shows.
void Background(Surface* s) {
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) s->set(x, y, platform::MakePixel(uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)));
}

// Puts the same pattern as Background into the target, going through a second bitmap and a plain
// copy because the target is reached through its device context. Both sides of a comparison must
// start from equal pixels, since some raster modes mix with what is there.
void PaintBackground(MemoryTarget& t, int w, int h) {
  Surface s(w, h);
  Background(&s);
  MemoryDC m(nullptr, platform::CreateBitmapFromSurface(s), MemoryDC::BitmapOwner::kContext);
  BitBlt(t.dc, 0, 0, w, h, m, 0, 0, SRCCOPY);
}

// Walks the size of a, so b must be at least as large. The text describes the first mismatch in
// row order and calls a "gdi" and b "soft" whatever was passed; first may be null when the count
// alone is wanted.
int CountDifferences(const Surface& a, const Surface& b, std::string* first) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.at(x, y) != b.at(x, y)) {
        if (n++ == 0 && first) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "(%d,%d) gdi %06X soft %06X", x, y, a.at(x, y), b.at(x, y));
          *first = buf;
        }
      }
  return n;
}

// A 1-bpp band of an "R"-like glyph with holes, so that pixels outside the ink are many.
std::vector<uint8_t> GlyphBand(int w, int h) {
  // Rows are packed to whole bytes with no further padding: a width of 37 needs (37 + 7) / 8 = 5
  // bytes, so 29 rows take 145 bytes after the header.
  std::vector<uint8_t> b(sizeof(MonoBAND) + size_t((w + 7) / 8) * size_t(h), 0);
  auto* band = reinterpret_cast<MonoBAND*>(b.data());
  band->width = w;
  band->height = h;
  const int rb = (w + 7) / 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // In order: the left stem, the top bar, the middle bar, the right stem of the upper half,
      // and a slanted leg in the lower half that moves one pixel right every two rows.
      const bool ink = x < 3 || (y < 3) || (y > h / 2 - 2 && y < h / 2 + 1) || (x > w - 4 && y < h / 2) ||
                       (x - y / 2 > w / 3 && x - y / 2 < w / 3 + 3 && y >= h / 2);
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (ink) band->Rows()[y * rb + x / 8] |= uint8_t(0x80 >> (x & 7));
    }
  return b;
}

// Formats 0 to 4 stand for 1, 4, 8, 24 and 32 bits per pixel. The palette pointer is stored and
// not copied, so the table has to outlive the band.
std::vector<uint8_t> ImageBand(int w, int rows, int format, const uint32_t* palette) {
  const int bits = format == 0 ? 1 : format == 1 ? 4 : format == 2 ? 8 : format == 3 ? 24 : 32;
  // A row of 53 pixels at 24 bits needs 159 bytes, is rounded up to 160 and gets 4 more, giving
  // 164. Code that works out the stride from the width instead of reading it from the header would
  // drift from row to row.
  const int stride = ((w * bits + 31) / 32) * 4 + 4;  // a reader's stride may be wider than the row
  std::vector<uint8_t> b(sizeof(ImageBandHEAD) + size_t(stride) * size_t(rows), 0);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  *head = ImageBandHEAD{w, rows, format, stride, palette};
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = head->Rows() + size_t(y) * size_t(stride);
    for (int x = 0; x < w; ++x) {
      const int v = x * 3 + y * 11;
      switch (format) {
        case 0: if (v & 4) row[x / 8] |= uint8_t(0x80 >> (x & 7)); break;
        case 1: row[x / 2] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4)); break;
        case 2: row[x] = uint8_t(v); break;
        // The bytes are in blue, green, red order, as the 12,000-pixel test below confirms when it
        // reads red from p[2].
        case 3: row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(x * 9), row[3 * x + 2] = uint8_t(y * 13); break;
        default: row[4 * x] = uint8_t(v), row[4 * x + 1] = uint8_t(x * 9), row[4 * x + 2] = uint8_t(y * 13); break;
      }
    }
  }
  return b;
}

// Filled by the first call of Scenes(). Tests that use it without calling Scenes() depend on the
// SamePixels instantiation, which makes that call while the tests are being registered.
uint32_t g_palette[256];

// A drawing written against DeviceCONTEXT alone, so that the same function can run on a WinDC and
// on a SoftDC. The device calls go through function members that take the device again as their
// first argument.
struct Scene {
  const char* name;
  std::function<void(DeviceCONTEXT*)> draw;
};

POINT Pt(int x, int y) { return POINT{x, y}; }

const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = [] {
    // The mask matters for the last two entries: 254 * 0x010307 is the first product that no
    // longer fits in 24 bits.
    for (int i = 0; i < 256; ++i) g_palette[i] = uint32_t(i * 0x010307) & 0xFFFFFF;
    std::vector<Scene> v;
    // Four scenes for each of the eight modes make 32; with the fourteen added below the list
    // holds 46.
    for (int mode = 0; mode < 8; ++mode) {
      v.push_back({"rect", [mode](DeviceCONTEXT* dc) { dc->PutRect(dc, 5, 6, 70, 40, mode, 0x3366CC); }});
      // Black and white get a scene of their own because WinDC fills them with stock brushes, a
      // different route from the coloured rectangle above.
      v.push_back({"rect black/white", [mode](DeviceCONTEXT* dc) {
                     dc->PutRect(dc, 10, 10, 30, 30, mode, 0);
                     dc->PutRect(dc, 40, 10, 60, 30, mode, 0xFFFFFF);
                   }});
      v.push_back({"mono band", [mode](DeviceCONTEXT* dc) {
                     auto b = GlyphBand(37, 29);
                     dc->PutMonoBitmap(dc, 11, 7, reinterpret_cast<MonoBAND*>(b.data()), mode, 0xC08040);
                   }});
      v.push_back({"filled path", [mode](DeviceCONTEXT* dc) {
                     POINT p[] = {Pt(10, 5), Pt(70, 20), Pt(30, 55), Pt(5, 30)};
                     dc->FillPath(p, nullptr, 4, mode, 0x11AA55, 1);
                   }});
    }
    for (int format = 0; format < 5; ++format)
      v.push_back({"image band", [format](DeviceCONTEXT* dc) {
                     auto b = ImageBand(53, 31, format, g_palette);
                     dc->PutImageBand(dc, 7, 9, reinterpret_cast<ImageBandHEAD*>(b.data()), 3, 0);
                   }});
    // Copying is mode 3, used for the bands above; these two modes also depend on the background
    // under the band.
    for (int mode : {1, 5})
      v.push_back({"image band with mode", [mode](DeviceCONTEXT* dc) {
                     auto b = ImageBand(40, 20, 3, nullptr);
                     dc->PutImageBand(dc, 3, 4, reinterpret_cast<ImageBandHEAD*>(b.data()), mode, 0);
                   }});
    v.push_back({"stroke", [](DeviceCONTEXT* dc) {
                   POINT p[] = {Pt(8, 8), Pt(70, 12), Pt(40, 50)};
                   uint8_t t[] = {6, 2, 2};
                   dc->StrokePath(p, t, 3, 5, 0, 3, 0x884422, 1);
                 }});
    v.push_back({"ellipse", [](DeviceCONTEXT* dc) { dc->FillEllipse(6, 4, 66, 50, 5, 0xFFFF00); }});
    v.push_back({"rectangle", [](DeviceCONTEXT* dc) {
                   dc->DrawRectangle(4, 4, 60, 44, nullptr, 3, 0, 3, 0x000080, 1, 3, 0x80FF80);
                 }});
    for (int mode : {0, 3, 5})
      v.push_back({"under a clip path", [mode](DeviceCONTEXT* dc) {
                     POINT c[] = {Pt(4, 4), Pt(70, 10), Pt(20, 56)};
                     uint8_t t[] = {6, 2, 2};
                     // A failed ASSERT leaves this lambda and not the test, so the pixel
                     // comparison still runs afterwards.
                     ASSERT_EQ(dc->PushClipPath(c, t, 3, 1, nullptr), 1);
                     // Mode 0 is paired with colour 0, the combination that inverts the pixels
                     // under the rectangle.
                     dc->PutRect(dc, 0, 0, 79, 59, mode, mode == 0 ? 0 : 0x2040FF);
                     auto b = GlyphBand(37, 29);
                     dc->PutMonoBitmap(dc, 20, 15, reinterpret_cast<MonoBAND*>(b.data()), mode, 0xFF0000);
                     auto img = ImageBand(50, 30, 3, nullptr);
                     dc->PutImageBand(dc, 25, 25, reinterpret_cast<ImageBandHEAD*>(img.data()), 3, 0);
                     // Has to match the push above, so that the device is left without a clip when
                     // the scene ends.
                     dc->PopClipPath();
                   }});
    v.push_back({"under a rectangle clip path", [](DeviceCONTEXT* dc) {
                   // Four axis-parallel corners are recognised as a rectangle and take another
                   // route than the triangle above; the rectangleClip checks further down show
                   // both outcomes.
                   POINT c[] = {Pt(10, 10), Pt(50, 10), Pt(50, 40), Pt(10, 40)};
                   uint8_t t[] = {6, 2, 2, 2};
                   ASSERT_EQ(dc->PushClipPath(c, t, 4, 1, nullptr), 1);
                   dc->PutRect(dc, 0, 0, 79, 59, 3, 0x808000);
                   auto img = ImageBand(50, 30, 2, g_palette);
                   dc->PutImageBand(dc, 5, 5, reinterpret_cast<ImageBandHEAD*>(img.data()), 3, 0);
                   dc->PopClipPath();
                 }});
    return v;
  }();
  return scenes;
}

// The same engine draws into a memory bitmap, a window's surface and a print target (a surface
// at printer resolution).
enum class TargetKind { MemoryBitmap, Window, Printer };

// The parameter is a kind of target and an index into Scenes(). An index works because that list
// is built once and keeps its order.
class SamePixels : public ::testing::TestWithParam<std::tuple<TargetKind, size_t>> {};

TEST_P(SamePixels, AsTheMemoryDevice) {
  const auto [kind, index] = GetParam();
  const Scene& scene = Scenes()[index];
  constexpr int W = 80, H = 60;
  Surface soft(W, H);
  Background(&soft);
  Surface drawn;
  if (kind == TargetKind::MemoryBitmap) {
    MemoryTarget target(W, H);
    PaintBackground(target, W, H);
    {
      // The inner block ends the WinDC before the bitmap is read back, so the comparison sees the
      // target after the device has finished with it.
      WinDC gdi(target.dc, 1);
      scene.draw(&gdi);
    }
    drawn = target.pixels();
  } else {
    drawn = Surface(W, H);
    Background(&drawn);
    // The context draws straight into drawn, so there is nothing to copy back. The second argument
    // is the resolution the WinDC is expected to report.
    HDC dc = platform::CreateSurfaceDC(&drawn, kind == TargetKind::Printer ? 300 : 96);
    {
      WinDC gdi(dc, 1);
      EXPECT_EQ(gdi.yResolution, kind == TargetKind::Printer ? 300 : 96);
      scene.draw(&gdi);
    }
    DeleteDC(dc);
  }
  {
    SoftDC dc(&soft);
    scene.draw(&dc);
  }
  std::string first;
  // The scene is drawn on both sides from the same background, so a single differing pixel fails,
  // also one the drawing should have left alone.
  EXPECT_EQ(CountDifferences(drawn, soft, &first), 0) << scene.name << " " << first;
}

// Three targets times 46 scenes give 138 tests.
INSTANTIATE_TEST_SUITE_P(Scenes, SamePixels,
                         ::testing::Combine(::testing::Values(TargetKind::MemoryBitmap, TargetKind::Window,
                                                              TargetKind::Printer),
                                            ::testing::Range<size_t>(0, Scenes().size())));

TEST(WinDC, DeviceFactsAndRopCodesKeepPixelsOutsideTheGlyph) {
  MemoryTarget t(16, 16);
  WinDC dc(t.dc, 1);
  EXPECT_EQ(dc.flags & 0x0001, 0x0001);
  EXPECT_EQ(dc.flags & 0x2007, 0x2007);
  EXPECT_EQ(dc.bitsPerPixel, 32);
  // With a null output table MapPalette returns the number of bytes the table would need, here 256
  // entries of 4 bytes.
  EXPECT_EQ(dc.MapPalette(&dc, 256, g_palette, nullptr), 1024);
  // Each 1-bpp code, evaluated where the inverted band is set (outside the ink), is D.
  for (int mode = 0; mode < 8; ++mode) {
    // Bits 16 to 23 of a ternary raster code are its truth table, indexed by pattern * 4 + source
    // * 2 + destination. With the source set, entries 2 and 6 must be 0 and entries 3 and 7 must
    // be 1, which means the destination stays as it was for either pattern bit.
    const uint8_t index = uint8_t(kMonoBandRopOfMode[mode] >> 16);
    for (int p = 0; p < 2; ++p)
      for (int d = 0; d < 2; ++d) EXPECT_EQ((index >> (p * 4 + 2 + d)) & 1, d) << "mode " << mode;
  }
}

TEST(WinDC, BrushCacheUsesStockBrushesAndMakesOneBrushPerColour) {
  MemoryTarget t(32, 32);
  WinDC dc(t.dc, 1);
  // Counted after the WinDC exists, so that objects made by its constructor do not blur the
  // result.
  const int before = platform::LiveGdiObjectCount();
  dc.PutRect(&dc, 0, 0, 10, 10, 3, 0);
  dc.PutRect(&dc, 0, 0, 10, 10, 3, 0xFFFFFF);
  // The key still has its starting value, so neither black nor white put a brush into the cache.
  EXPECT_EQ(dc.brushKey, 0xFFFFFFFFu);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
  dc.PutRect(&dc, 0, 0, 10, 10, 3, 0x123456);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before + 1);
  dc.PutRect(&dc, 0, 0, 10, 10, 3, 0x123456);
  // Repeating a colour must reuse the cached brush, so the count does not rise again.
  EXPECT_EQ(platform::LiveGdiObjectCount(), before + 1);
  LOGBRUSH lb{};
  ASSERT_NE(GetObject(dc.brush, sizeof lb, &lb), 0);
  // Engine colours are 0xRRGGBB and GDI colours are 0xBBGGRR, so 0x123456 turns into 0x563412. The
  // leading 0x02 is the palette-relative flag that PALETTERGB sets.
  EXPECT_EQ(lb.lbColor, 0x02563412u);
  EXPECT_EQ(t.pixels().at(5, 5), 0x123456u);
}

TEST(WinDC, RectanglesBeyondTheCoordinateLimitsAreCut) {
  MemoryTarget t(20, 20);
  WinDC dc(t.dc, 1);
  dc.PutRect(&dc, -10000, 0, -8000, 10, 3, 0xFF0000);
  EXPECT_EQ(dc.brushKey, 0xFFFFFFFFu);  // nothing was asked of GDI
  // This one overlaps the target from both sides and must be shortened, not dropped; column 19 is
  // the last one of the target.
  dc.PutRect(&dc, -10000, 0, 100000, 10, 3, 0xFF0000);
  EXPECT_EQ(t.pixels().at(19, 5), 0xFF0000u);
}

TEST(WinDC, MonoBandWiderThanTheScratchEnds) {
  // 300,000 columns: a row of 37,500 bytes, more than the 32 KB scratch.
  constexpr int W = 300000, H = 3;
  std::vector<uint8_t> b(sizeof(MonoBAND) + size_t(W / 8) * H, 0);
  auto* band = reinterpret_cast<MonoBAND*>(b.data());
  band->width = W;
  band->height = H;
  // 0xF0 inks the first four pixels of a row. Drawn at (2, 1), the ink covers columns 2 to 5 and
  // rows 1 to 3, so (6, 1) and (2, 4) are the first pixels beyond it.
  for (int y = 0; y < H; ++y) band->Rows()[y * (W / 8)] = 0xF0;
  MemoryTarget t(16, 8);
  WinDC dc(t.dc, 1);
  dc.PutMonoBitmap(&dc, 2, 1, band, 3, 0x00FF00);
  const Surface s = t.pixels();
  EXPECT_EQ(s.at(2, 1), 0x00FF00u);
  EXPECT_EQ(s.at(5, 3), 0x00FF00u);
  EXPECT_EQ(s.at(6, 1), 0u);
  EXPECT_EQ(s.at(2, 4), 0u);
}

TEST(WinDC, ImageBandWiderThanTheScratchIsDrawnWhole) {
  constexpr int W = 12000;  // 36,000 bytes of 24-bit pixels per row
  auto b = ImageBand(W, 2, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  MemoryTarget t(W, 2);
  WinDC dc(t.dc, 1);
  dc.PutImageBand(&dc, 0, 0, head, 3, 0);
  const Surface s = t.pixels();
  // Besides both ends, the samples sit around column 10912, whose byte offset 32,736 is just under
  // 32 KB, so a gap or a shift where a wide row is split there would show.
  for (int x : {0, 1, 10911, 10912, 10913, W - 1})
    for (int y = 0; y < 2; ++y) {
      const uint8_t* p = head->Rows() + size_t(y) * size_t(head->stride) + size_t(x) * 3;
      EXPECT_EQ(s.at(x, y), platform::MakePixel(p[2], p[1], p[0])) << x;
    }
}

TEST(WinDC, BandsWithAStrideShorterThanTheRowAreRefused) {
  auto b = ImageBand(40, 4, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  // Just the header field changes; the buffer keeps its full size.
  head->stride = 40;  // 120 bytes needed
  MemoryTarget t(50, 10);
  WinDC dc(t.dc, 1);
  dc.PutImageBand(&dc, 0, 0, head, 3, 0);
  // The source pixel here is not black: blue is 3 + 11 = 14, green 9 and red 13, so a band drawn
  // after all would leave something other than 0.
  EXPECT_EQ(t.pixels().at(1, 1), 0u);
}

TEST(WinDC, EdgeSmoothingOnlyForMidSizedChunks) {
  MemoryTarget t(400, 400);
  WinDC dc(t.dc, 1);
  // The switch is global and has to be off again at the end, or later tests would draw smoothed
  // glyphs.
  SetEdgeSmoothing(true);
  auto big = GlyphBand(300, 300);
  dc.PutMonoBitmap(&dc, 0, 0, reinterpret_cast<MonoBAND*>(big.data()), 3, 0xFFFFFF);
  // The counts are compared as absolute numbers, so the test relies on starting from zero. A chunk
  // of 300 by 300 is too large to be smoothed, while the 30 by 30 one below is counted once.
  EXPECT_EQ(SmoothedChunkCount(), 0);
  auto mid = GlyphBand(30, 30);
  dc.PutMonoBitmap(&dc, 0, 0, reinterpret_cast<MonoBAND*>(mid.data()), 3, 0xFFFFFF);
  EXPECT_EQ(SmoothedChunkCount(), 1);
  SetEdgeSmoothing(false);
}

TEST(WinDC, SmoothingStaysInsideTheChunkAndBlendsTowardTheInk) {
  // A staircase: every step is a corner whose notch is smoothed.
  constexpr int W = 40, H = 40;
  // The steps are three pixels wide and high: rows 0 to 2 have ink in columns 0 to 2, rows 3 to 5
  // in columns 0 to 5, and so on.
  std::vector<uint8_t> b(sizeof(MonoBAND) + size_t(W / 8) * H, 0);
  auto* band = reinterpret_cast<MonoBAND*>(b.data());
  band->width = W;
  band->height = H;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (x / 3 <= y / 3) band->Rows()[y * (W / 8) + x / 8] |= uint8_t(0x80 >> (x & 7));
  MemoryTarget t(60, 60);
  WinDC dc(t.dc, 1);
  SetEdgeSmoothing(true);
  dc.PutMonoBitmap(&dc, 10, 10, band, 3, 0xFFFFFF);
  SetEdgeSmoothing(false);
  const Surface s = t.pixels();
  int blended = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint32_t p = s.at(x, y);
      // The band covers 10 to 49 in both directions; blending must not leak into the black around
      // it.
      if (x < 10 || y < 10 || x >= 10 + W || y >= 10 + H) {
        EXPECT_EQ(p, 0u) << x << "," << y;
      }
      if (p != 0 && p != 0xFFFFFF) {
        ++blended;
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);  // a grey between the ink and the ground
      }
    }
  // Without this the test would also pass if no smoothing took place.
  EXPECT_GT(blended, 0);
}

TEST(WinDC, InvertsWithModeZeroColourZeroWithAndWithoutClip) {
  MemoryTarget t(20, 20);
  PaintBackground(t, 20, 20);
  Surface expect(20, 20);
  Background(&expect);
  WinDC dc(t.dc, 1);
  // Mode 0 with colour 0 inverts what is there, which is why the expected value below is the
  // complement, masked to 24 bits because the complement also sets the unused top byte.
  dc.PutRect(&dc, 2, 2, 8, 8, 0, 0);
  POINT c[] = {{10, 10}, {18, 10}, {18, 18}, {10, 18}};
  uint8_t types[] = {6, 2, 2, 2};
  ASSERT_EQ(dc.PushClipPath(c, types, 4, 1, nullptr), 1);
  EXPECT_EQ(dc.rectangleClip, 1);
  // The rectangle covers the whole target, so the clip alone decides what changes: (12, 12) lies
  // inside it, while (9, 9) and (19, 19) lie outside and must keep the background.
  dc.PutRect(&dc, 0, 0, 19, 19, 0, 0);
  dc.PopClipPath();
  const Surface s = t.pixels();
  EXPECT_EQ(s.at(5, 5), ~expect.at(5, 5) & 0xFFFFFF);
  EXPECT_EQ(s.at(12, 12), ~expect.at(12, 12) & 0xFFFFFF);
  EXPECT_EQ(s.at(9, 9), expect.at(9, 9));
  EXPECT_EQ(s.at(19, 19), expect.at(19, 19));
}

// ---- Devices of other depths ----------------------------------------------------------------

class DepthDC : public WinDC {
 public:
  // Makes WinDC treat the context as a device of the given depth. The bitmap behind it stays at 32
  // bits, so the colours chosen from a reduced palette can be read back as plain RGB.
  DepthDC(HDC dc, int bits, int planes) : WinDC(dc, 1, bits, planes) {}
};

// Maps 0 to 215 to a colour with six levels per channel. Index 43 splits into 43 / 36 = 1, 7 % 6 =
// 1 and 43 % 6 = 1, which gives 0x333333; 215 gives white.
uint32_t CubeColour(int index) {
  static constexpr uint32_t kLevels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
  return (kLevels[index / 36] << 16) | (kLevels[(index / 6) % 6] << 8) | kLevels[index % 6];
}

TEST(EightBitDevice, PalettesAndTables) {
  MemoryTarget t(8, 8);
  DepthDC dc(t.dc, 8, 1);
  EXPECT_EQ(dc.MapPalette(&dc, 256, g_palette, nullptr), 4096);
  EXPECT_EQ(dc.MapPalette(&dc, 16, g_palette, nullptr), 64);
  // The 216 cube colours come first, so 215 is the last of them and the two greys checked below
  // sit at 216 and 217.
  PALETTEENTRY e[219];
  ASSERT_EQ(GetPaletteEntries(Palette219(), 0, 219, e), 219u);
  EXPECT_EQ(platform::MakePixel(e[215].peRed, e[215].peGreen, e[215].peBlue), 0xFFFFFFu);
  EXPECT_EQ(platform::MakePixel(e[43].peRed, e[43].peGreen, e[43].peBlue), CubeColour(43));
  EXPECT_EQ(platform::MakePixel(e[216].peRed, e[216].peGreen, e[216].peBlue), 0xC0C0C0u);
  EXPECT_EQ(platform::MakePixel(e[217].peRed, e[217].peGreen, e[217].peBlue), 0x808080u);
  PALETTEENTRY v[16];
  ASSERT_EQ(GetPaletteEntries(Palette16(), 0, 16, v), 16u);
  EXPECT_EQ(platform::MakePixel(v[14].peRed, v[14].peGreen, v[14].peBlue), 0xFFFF00u);
  EXPECT_EQ(platform::MakePixel(v[5].peRed, v[5].peGreen, v[5].peBlue), 0x800080u);
}

// Every output pixel of a 24-bit band on the 8-bit device is the cube colour the ordered
// dither picks for it, phase by device row.
TEST(EightBitDevice, RgbBandsAreCubeDithered) {
  constexpr int W = 45, H = 13, X = 3, Y = 5;
  auto b = ImageBand(W, H, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  MemoryTarget t(60, 30);
  DepthDC dc(t.dc, 8, 1);
  dc.PutImageBand(&dc, X, Y, head, 3, 0);
  const Surface s = t.pixels();
  std::vector<uint8_t> row(W);
  for (int y = 0; y < H; ++y) {
    // The dither gets the device row, not the row within the band, so the pattern of separate
    // bands lines up. The last argument is a length in bytes, 45 * 3 = 135.
    DitherRgbRowToCube(Y + y, row.data(), head->Rows() + size_t(y) * size_t(head->stride), W * 3);
    for (int x = 0; x < W; ++x) ASSERT_EQ(s.at(X + x, Y + y), CubeColour(row[size_t(x)])) << x << "," << y;
  }
}

TEST(EightBitDevice, BandsInOtherModesUseTheSameColours) {
  // Over black, an OR band gives what a copy gives.
  constexpr int W = 21, H = 7;
  auto b = ImageBand(W, H, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  MemoryTarget copy(W, H), ored(W, H);
  {
    DepthDC a(copy.dc, 8, 1), o(ored.dc, 8, 1);
    a.PutImageBand(&a, 0, 0, head, 3, 0);
    // Mode 2 is the OR; both targets must start out black for it to equal the copy in mode 3.
    o.PutImageBand(&o, 0, 0, head, 2, 0);
  }
  std::string first;
  EXPECT_EQ(CountDifferences(ored.pixels(), copy.pixels(), &first), 0) << first;
}

TEST(EightBitDevice, IndexedBandsGoThroughTheMappedTable) {
  constexpr int W = 33, H = 9;
  MemoryTarget t(40, 20);
  DepthDC dc(t.dc, 8, 1);
  std::vector<uint32_t> table(4096 / 4);
  // With a table to fill, the call returns 0 instead of a size. The 4096 bytes asked for are 1024
  // words.
  ASSERT_EQ(dc.MapPalette(&dc, 256, g_palette, table.data()), 0);
  // The band carries the mapped table as its palette, not g_palette: on this device the indices
  // are looked up in the form MapPalette produced.
  auto b = ImageBand(W, H, 2, table.data());
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  dc.PutImageBand(&dc, 0, 0, head, 3, 0);
  const Surface s = t.pixels();
  std::vector<uint8_t> row(W);
  for (int y = 0; y < H; ++y) {
    DitherIndexedRowToCube(y, row.data(), table.data(), head->Rows() + size_t(y) * size_t(head->stride), W);
    for (int x = 0; x < W; ++x) ASSERT_EQ(s.at(x, y), CubeColour(row[size_t(x)])) << x << "," << y;
  }
}

TEST(EightBitDevice, SolidBrushForGreysAndDitherBrushForOtherColours) {
  MemoryTarget t(16, 16);
  DepthDC dc(t.dc, 8, 1);
  // 0x808080 is one of the greys of the 219-colour palette and needs no dithering.
  dc.PutRect(&dc, 0, 0, 7, 7, 3, 0x808080);
  LOGBRUSH lb{};
  ASSERT_NE(GetObject(dc.brush, sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbStyle, BS_SOLID);
  dc.PutRect(&dc, 8, 8, 15, 15, 3, 0x123456);
  ASSERT_NE(GetObject(dc.brush, sizeof lb, &lb), 0);
  EXPECT_NE(lb.lbStyle, BS_SOLID);
  uint8_t pattern[64];
  // The 8 by 8 pattern is anchored to device coordinates, hence the & 7 in the check below: pixel
  // (10, 9) takes entry 1 * 8 + 2 = 10.
  BuildCubeDitherPattern(pattern, 0x123456);
  const Surface s = t.pixels();
  EXPECT_EQ(s.at(3, 3), 0x808080u);
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) EXPECT_EQ(s.at(x, y), CubeColour(pattern[(y & 7) * 8 + (x & 7)])) << x << "," << y;
}

TEST(SixteenColourDevice, RgbBandsUseTheVgaColours) {
  constexpr int W = 20, H = 6;
  auto b = ImageBand(W, H, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  MemoryTarget t(W, H);
  // One bit on each of four planes makes the sixteen colours.
  DepthDC dc(t.dc, 1, 4);
  EXPECT_EQ(dc.MapPalette(&dc, 256, g_palette, nullptr), 8192);
  dc.PutImageBand(&dc, 0, 0, head, 3, 0);
  const Surface s = t.pixels();
  PALETTEENTRY v[16];
  GetPaletteEntries(Palette16(), 0, 16, v);
  std::vector<uint8_t> row((W + 1) / 2);
  for (int y = 0; y < H; ++y) {
    DitherRgbRowToVga(y, row.data(), head->Rows() + size_t(y) * size_t(head->stride), W * 3);
    for (int x = 0; x < W; ++x) {
      // Two pixels share a byte with the even one in the high half, so x = 3 is the low half of
      // byte 1.
      const int i = (row[size_t(x / 2)] >> ((x & 1) ? 0 : 4)) & 15;
      EXPECT_EQ(s.at(x, y), platform::MakePixel(v[i].peRed, v[i].peGreen, v[i].peBlue)) << x << "," << y;
    }
  }
}

TEST(MonochromeDevice, RgbBandsAreDitheredToBlackAndWhite) {
  constexpr int W = 24, H = 8;
  auto b = ImageBand(W, H, 3, nullptr);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  // The bitmap itself has one bit per pixel here, and WinDC finds the depth from the context
  // without being told.
  MemoryTarget t(W, H, 1);
  WinDC dc(t.dc, 1);
  EXPECT_EQ(dc.bitsPerPixel, 1);
  EXPECT_EQ(dc.MapPalette(&dc, 256, g_palette, nullptr), 2048);
  dc.PutImageBand(&dc, 0, 0, head, 3, 0);
  const Surface s = t.pixels();
  // 24 pixels fill three bytes exactly, so no rounding up is needed.
  std::vector<uint8_t> row(W / 8);
  for (int y = 0; y < H; ++y) {
    DitherRgbRowToMono(y, row.data(), head->Rows() + size_t(y) * size_t(head->stride), W * 3);
    for (int x = 0; x < W; ++x)
      EXPECT_EQ(s.at(x, y), (row[size_t(x / 8)] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0u) << x << "," << y;
  }
}

TEST(WithoutPaletteManagement, TransparentBandsSkipKeyPixels) {
  MemoryTarget t(30, 10);
  PaintBackground(t, 30, 10);
  Surface before = t.pixels();
  WinDC dc(t.dc, 0);
  EXPECT_TRUE(dc.flags & kDevUnclamped);
  ASSERT_NE(dc.blitTrimmedRows, nullptr);
  // 8-bit band: key index 255 at both ends of each row, colours between.
  std::vector<uint8_t> b(sizeof(ImageBandHEAD) + 24 * 2, 255);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  *head = ImageBandHEAD{24, 2, 2, 24, g_palette};
  for (int y = 0; y < 2; ++y)
    for (int x = 5; x < 15; ++x) head->Rows()[y * 24 + x] = uint8_t(x);
  // PutImageBand takes this setting from a global and not from an argument, so it is cleared right
  // after the call to keep later bands opaque.
  g_imageTransparentBand = true;
  dc.PutImageBand(&dc, 2, 3, head, 1, 0);
  g_imageTransparentBand = false;
  const Surface s = t.pixels();
  // Columns 5 to 14 of the band carry colours, and the band starts at x = 2. The checks take the
  // last key pixel and the first coloured one on the left, then the same pair on the right in the
  // second row.
  EXPECT_EQ(s.at(2 + 4, 3), before.at(2 + 4, 3));
  EXPECT_EQ(s.at(2 + 5, 3), g_palette[5]);
  EXPECT_EQ(s.at(2 + 14, 4), g_palette[14]);
  EXPECT_EQ(s.at(2 + 15, 4), before.at(2 + 15, 4));
}

TEST(WinDC, ScreenDibSectionsAreBottomUpAtTheScreenDepth) {
  void* bits = nullptr;
  BITMAPINFO info{};
  HBITMAP h = CreateScreenDIBSection(nullptr, 17, 9, &bits, &info);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(bits, nullptr);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  // A positive height is what marks a DIB as bottom-up; a negative one would mean top-down.
  EXPECT_EQ(info.bmiHeader.biHeight, 9);
  EXPECT_EQ(info.bmiHeader.biWidth, 17);
  DeleteObject(h);
}

TEST(WinDC, MemoryContextsPairAndLeaveNoObjects) {
  const int before = platform::LiveGdiObjectCount();
  WinDC* m = WinDC::BeginMemory(nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->clip, nullptr);
  EXPECT_EQ(m->clip->left, -32768);
  EXPECT_EQ(m->clip->bottom, 32768);
  HBITMAP bmp = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(m->hdc(), bmp);
  m->PutRect(m, 0, 0, 7, 7, 5, 0x445566);
  // GDI does not allow a bitmap to be deleted while it is selected, so the old one goes back
  // before the context ends and bmp is deleted.
  SelectObject(m->hdc(), old);
  WinDC::EndMemory(m);
  EXPECT_EQ(platform::BitmapToSurface(bmp).at(3, 3), 0x445566u);
  DeleteObject(bmp);
  // Covers the context, the brush used for the fill and the bitmap: whatever was made since the
  // first count must be gone.
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

}  // namespace

namespace {

// An 8x8 1-bpp packed DIB: header, two colours, rows padded to 4 bytes (bottom-up).
struct PatternDIB {
  // The struct is handed over as raw bytes, so its members must follow one another without
  // padding: 40 bytes of header, 8 of colours and 32 of rows.
  BITMAPINFOHEADER header;
  uint32_t colours[2];
  uint8_t rows[8][4];
};

TEST(WinDC, PatternBrushFillsKeepThePatternInTheBrushCache) {
  PatternDIB p{};
  p.header.biSize = 40;
  p.header.biWidth = 8;
  p.header.biHeight = 8;
  p.header.biPlanes = 1;
  p.header.biBitCount = 1;
  p.colours[0] = 0x0000FF;  // engine colours double as DIB colour entries
  p.colours[1] = 0xFFFF00;
  // Even rows hold 0xF0, pixels 0 to 3, and odd rows hold 0x78, pixels 1 to 4. The rows differ so
  // that a pattern placed upside down is noticed.
  for (int r = 0; r < 8; ++r) p.rows[r][0] = uint8_t(0xF0 >> (r & 1));
  MemoryTarget t(16, 16);
  WinDC dc(t.dc, 1);
  SelectPatternBrush(&dc, reinterpret_cast<const uint8_t*>(&p));
  EXPECT_EQ(dc.brushKey, kPatternBrushKey);
  // Clear bits of a monochrome pattern take the text colour and set bits the background colour, so
  // the first DIB colour must land in the text colour.
  EXPECT_EQ(dc.textColour, 0x0000FFu);
  EXPECT_EQ(dc.backgroundColour, 0xFFFF00u);
  // Passing the pattern key as the colour tells PutRect to keep the brush that is selected; an
  // ordinary colour would replace it.
  dc.PutRect(&dc, 0, 0, 15, 15, 3, kPatternBrushKey);
  EXPECT_EQ(dc.brushKey, kPatternBrushKey);
  const Surface s = t.pixels();
  // Row 0 of the pattern is the DIB's last row (0xF0 >> 1): pixel 0 clear, 1..4 set.
  EXPECT_EQ(s.at(0, 0), 0x0000FFu);
  EXPECT_EQ(s.at(1, 0), 0xFFFF00u);
  // The pattern repeats every 8 pixels, so (9, 8) must equal (1, 0).
  EXPECT_EQ(s.at(8 + 1, 8), 0xFFFF00u);
  EXPECT_EQ(s.at(0, 1), 0xFFFF00u);
  EXPECT_EQ(s.at(4, 1), 0x0000FFu);
}

TEST(WinDC, MonoCellsTileTheRectangleFromThePatternOrigin) {
  // A 3x2 cell: top row 100, bottom row 011 (rows padded to 4 bytes, top first).
  const uint8_t cell[8] = {0x80, 0, 0, 0, 0x60, 0, 0, 0};
  MemoryTarget t(20, 12);
  WinDC dc(t.dc, 1);
  const RECT r{4, 3, 12, 8};
  // Clear cell bits take the first colour and set bits the second. The tiling starts at multiples
  // of the cell size, so top 3 moves up to row 2, and the last tile begins at 12 across and 8
  // down.
  DrawMonoBitmap(&dc, &r, cell, 3, 2, 3, 0xFF0000, 0x00FF00);
  const Surface s = t.pixels();
  // Whole tiles from floor(left / 3) · 3 = 3 to 12..14, rows 2..9.
  for (int y = 2; y < 10; ++y)
    for (int x = 3; x < 15; ++x) {
      const bool set = (y % 2 == 0) ? (x % 3 == 0) : (x % 3 != 0);
      EXPECT_EQ(s.at(x, y), set ? 0x00FF00u : 0xFF0000u) << x << "," << y;
    }
  // These four points lie one pixel beyond the tiled area on each side.
  EXPECT_EQ(s.at(2, 4), 0u);
  EXPECT_EQ(s.at(15, 4), 0u);
  EXPECT_EQ(s.at(5, 1), 0u);
  EXPECT_EQ(s.at(5, 10), 0u);
}

}  // namespace

namespace {

TEST(WithoutPaletteManagement, TrimmedRowsUnderAClipPath) {
  constexpr int W = 40, H = 20;
  MemoryTarget t(W, H);
  PaintBackground(t, W, H);
  const Surface before = t.pixels();
  WinDC dc(t.dc, 0);
  std::vector<uint8_t> b(sizeof(ImageBandHEAD) + 32 * 12, 255);
  auto* head = reinterpret_cast<ImageBandHEAD*>(b.data());
  *head = ImageBandHEAD{32, 12, 2, 32, g_palette};
  // The largest value written is 27 + 11 = 38, so no pixel between the margins can be mistaken for
  // the key 255.
  for (int y = 0; y < 12; ++y)
    for (int x = 4; x < 28; ++x) head->Rows()[y * 32 + x] = uint8_t(x + y);
  POINT c[] = {{2, 2}, {38, 2}, {2, 18}};
  uint8_t types[] = {6, 2, 2};
  ASSERT_EQ(dc.PushClipPath(c, types, 3, 1, nullptr), 1);
  // A triangle is not a rectangle, so the band has to be limited by the shape of the path and not
  // by a box.
  EXPECT_EQ(dc.rectangleClip, 0);
  g_imageTransparentBand = true;
  dc.PutImageBand(&dc, 3, 4, head, 1, 0);
  g_imageTransparentBand = false;
  // The same band on the memory device under the same clip, key pixels left out by hand.
  Surface soft(W, H);
  Background(&soft);
  {
    SoftDC sd(&soft);
    ASSERT_EQ(sd.PushClipPath(c, types, 3, 1, nullptr), 1);
    // Each pixel other than the key is put down in mode 3, a plain copy, which is what the
    // transparent band must amount to.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 32; ++x)
        if (head->Rows()[y * 32 + x] != 255) sd.PutPixel(&sd, 3 + x, 4 + y, 3, g_palette[head->Rows()[y * 32 + x]]);
    sd.PopClipPath();
  }
  dc.PopClipPath();
  std::string first;
  EXPECT_EQ(CountDifferences(t.pixels(), soft, &first), 0) << first;
  // Two untouched targets would also match, so this makes sure that something was drawn.
  EXPECT_NE(CountDifferences(t.pixels(), before, nullptr), 0);
}

}  // namespace
