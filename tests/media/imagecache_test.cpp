// The image caches: lookup, totals and purge; the clipped blit, the masked and brush-filtered
// draws against the ROP3 truth table; colour masks; the transition piece blit; loading pictures
// and still frames; and the band path into a drawing context.

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "media/imagecache.h"
#include "media/vectorimport.h"
#include "media/rasterimport.h"
#include "text/inline_items.h"
#include "text/line_pool.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "tests/media/wmfwriter.h"
#include <algorithm>
#include <memory>
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/flicwriter.h"
#include "tests/media/gifwriter.h"

namespace {

using PixelFN = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB

// Moves red from the high byte to the low one, where COLORREF keeps it: 0x112233 becomes 0x332211.
// Forgetting this step goes unnoticed with greys and pure green, which read the same both ways.
COLORREF Ref(uint32_t rgb) { return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)); }

// The bitmap is drawn through a memory context and handed to the caller, who owns it from then on.
HBITMAP ColourBitmap(int w, int h, const PixelFN& pixel) {
  HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
  MemoryDC dc(nullptr, b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, Ref(pixel(x, y)));
  return b;
}

// 1 (white) where `clear` says the pixel is transparent.
HBITMAP MaskBitmap(int w, int h, const std::function<bool(int, int)>& clear) {
  // Rows of a bitmap given to CreateBitmap are padded to whole 16-bit words: 13 pixels take 2
  // bytes and 25 take 4. Within a byte the leftmost pixel is the highest bit, so x = 9 is bit 0x40
  // of byte 1.
  const int rowBytes = (w + 15) / 16 * 2;
  std::vector<uint8_t> bits(size_t(rowBytes) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (clear(x, y)) bits[size_t(y) * size_t(rowBytes) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  return CreateBitmap(w, h, 1, 1, bits.data());
}

// Red depends on the column, green on the row and blue on both, so a copy shifted by a pixel shows
// up. Pixel (2,3) has red 15, green 17 and blue 1, that is 0x0F1101.
uint32_t Source(int x, int y) {
  return uint32_t((x * 7 + 1) & 0xFF) << 16 | uint32_t((y * 5 + 2) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
}
// The shift binds tighter than the xor, so x changes the bits from green upwards and y those from
// blue upwards. Untouched pixels can thus be checked one by one, not just against a flat colour.
uint32_t Backdrop(int x, int y) { return 0x908070u ^ uint32_t(x * 3) << 8 ^ uint32_t(y * 11); }

// A surface filled with Backdrop and a context that draws straight into it. The destructor deletes
// the context while the surface still exists, because members are destroyed only after the
// destructor's body has run.
struct CANVAS {
  platform::Surface pixels;
  HDC dc;
  CANVAS(int w, int h) : pixels(w, h), dc(nullptr) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.set(x, y, Backdrop(x, y));
    dc = platform::CreateSurfaceDC(&pixels);
  }
  ~CANVAS() { DeleteDC(dc); }
  // Drops the top byte, so that results compare directly with Source and Backdrop, which leave it
  // 0.
  uint32_t at(int x, int y) const { return pixels.at(x, y) & 0xFFFFFF; }
};

// An entry made in memory: its picture is Source, its mask transparent where x + y is odd.
ImageBuffNODE* MadeEntry(int w, int h, bool withMask, int32_t kind = 2) {
  auto* e = new ImageBuffNODE;
  e->fileName = "made.bmp";
  e->kind = kind;
  e->naturalWidth = e->drawnWidth = w;
  e->naturalHeight = e->drawnHeight = h;
  // Both bitmaps are one pixel wider and higher than the picture, as those of loaded entries are.
  e->colour = ColourBitmap(w + 1, h + 1, Source);
  if (withMask) e->mask = MaskBitmap(w + 1, h + 1, [](int x, int y) { return ((x + y) & 1) != 0; });
  // The one reference is the test's own: the entry is in no list, so the test deletes it.
  e->refCount = 1;
  return e;
}

// Sets the global clip rectangle for a scope and puts the former one back, so guards may nest.
// Only the pointer is held, so the rectangle must outlive the guard.
class ClipGUARD {
 public:
  explicit ClipGUARD(const RECT* r) : previous_(SetImageClipRect(r)) {}
  ~ClipGUARD() { SetImageClipRect(previous_); }

 private:
  const RECT* previous_;
};

// ---- Lists ---------------------------------------------------------------------------------------

ImageBuffNODE* SizedEntry(const char* name, int32_t nw, int32_t nh, int32_t dw, int32_t dh, int32_t key = -1,
                          int32_t count = 1) {
  // Has no bitmaps: the list tests need only the name, the sizes, the key and the reference count.
  auto* e = new ImageBuffNODE;
  e->fileName = name;
  e->naturalWidth = nw;
  e->naturalHeight = nh;
  e->drawnWidth = dw;
  e->drawnHeight = dh;
  e->key = key;
  e->refCount = count;
  return e;
}

TEST(ImageBuffLIST, FindMatchesNameSizeAndColour) {
  ImageBuffLIST list;
  ImageBuffNODE* natural = SizedEntry("Pic.bmp", 200, 100, 200, 100);
  ImageBuffNODE* small = SizedEntry("pic.bmp", 200, 100, 100, 50);
  ImageBuffNODE* keyed = SizedEntry("keyed.bmp", 20, 10, 20, 10, 0xFF00FF);
  list.Add(natural);
  list.Add(small);
  list.Add(keyed);
  // Names match whatever their case. A size of -1 stands for the picture's natural size, so the
  // search passes over the newer 100 x 50 entry and returns the 200 x 100 one.
  EXPECT_EQ(list.Find("PIC.BMP", -1, -1, -1), natural);
  EXPECT_EQ(list.Find("pic.bmp", 100, 50, -1), small);
  EXPECT_EQ(list.Find("pic.bmp", 200, -1, -1), natural);
  EXPECT_EQ(list.Find("pic.bmp", 100, 51, -1), nullptr);
  EXPECT_EQ(list.Find("keyed.bmp", -1, -1, -1), keyed);  // -1 takes any colour
  EXPECT_EQ(list.Find("keyed.bmp", -1, -1, 0xFF00FF), keyed);
  EXPECT_EQ(list.Find("keyed.bmp", -1, -1, 0xFF00FE), nullptr);
  // An entry loaded without a key does not serve a request for one, although a request without a
  // key accepts a keyed entry.
  EXPECT_EQ(list.Find("pic.bmp", -1, -1, 0xFF00FF), nullptr);
  // This lookup ignores size, so the entry added last wins over the natural-size one.
  EXPECT_EQ(list.FindByName("PIC.bmp"), small);  // newest first
  EXPECT_EQ(list.RemoveByName("keyed.bmp"), keyed);
  EXPECT_EQ(list.Find("keyed.bmp", -1, -1, -1), nullptr);
  // A removed entry no longer belongs to the list, so deleting it falls to the caller.
  delete keyed;
}

TEST(ImageBuffLIST, TotalsFollowAddAndRemove) {
  ImageBuffLIST list;
  ImageBuffNODE* a = SizedEntry("a.bmp", 10, 10, 10, 10);
  ImageBuffNODE* b = SizedEntry("b.bmp", 20, 5, 20, 5);
  list.Add(a);
  list.Add(b);
  // The total is the sum of the drawn areas: 10 x 10 plus 20 x 5.
  EXPECT_EQ(list.pixelTotal, 200);
  // First is the entry added last, so this takes out b and returns its 100 pixels. Remove does not
  // free the entry, which is why b is deleted below.
  EXPECT_EQ(list.Remove(list.First()), 100);
  EXPECT_EQ(list.pixelTotal, 100);
  delete b;
}

// Unused entries stand on both sides of the held one, so the purge has to keep its place while
// deleting at the front and at the end.
TEST(ImageBuffLIST, PurgeDeletesOnlyEntriesNobodyHolds) {
  ImageBuffLIST list;
  list.Add(SizedEntry("c.bmp", 1, 1, 1, 1, -1, 0));
  ImageBuffNODE* held = SizedEntry("b.bmp", 3, 3, 3, 3, -1, 2);
  list.Add(held);
  list.Add(SizedEntry("a.bmp", 2, 2, 2, 2, -1, 0));
  list.PurgeUnused();
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.First(), held);
  EXPECT_EQ(list.pixelTotal, 9);
  // Release returns the entry, so calls can be chained; it only lowers the count, here from 2 to
  // 0.
  held->Release()->Release();
  EXPECT_EQ(held->refCount, 0);  // nothing freed until the purge
  EXPECT_EQ(list.count, 1);
  list.PurgeUnused();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.pixelTotal, 0);
}

// ---- The clipped blit ---------------------------------------------------------------------------

TEST(BlitClipped, ClipRectangleTakesTheSourceFromItsOrigin) {
  CANVAS source(100, 100), target(160, 160);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) source.pixels.set(x, y, Source(x, y));
  const RECT clip{0, 0, 50, 50};
  {
    ClipGUARD guard(&clip);
    // The clip ends at 50 and the picture starts at 30, so only 20 x 20 pixels are drawn. They
    // must begin with source pixel (0,0): the clip cuts the blit and must not shift it.
    BlitClipped(target.dc, 30, 30, 100, 100, source.dc, 0, 0, 100, 100, 0, SRCCOPY);
  }
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      const bool inside = x >= 30 && x < 50 && y >= 30 && y < 50;
      ASSERT_EQ(target.at(x, y), inside ? Source(x - 30, y - 30) : Backdrop(x, y)) << x << "," << y;
    }
  // A stretched blit ignores the clip.
  CANVAS stretched(160, 160);
  {
    ClipGUARD guard(&clip);
    BlitClipped(stretched.dc, 0, 0, 150, 150, source.dc, 0, 0, 100, 100, 1, SRCCOPY);
  }
  // Pixel 149 of 150 samples 149 * 100 / 150 = 99, the last source pixel. It lies far outside the
  // clip, so its being drawn shows that the clip was not applied.
  EXPECT_EQ(stretched.at(149, 149), Source(99, 99));
  EXPECT_EQ(stretched.at(0, 0), Source(0, 0));
}

// The source size is kept apart from the destination size, because an unstretched blit may have
// less source than the destination asks for.
struct ClipCASE {
  RECT clip;
  int x, y, w, h;   // destination
  int sx, sy;       // source origin
  int sw, sh;       // source size
};

// Each clipped blit equals the unclipped one with the clip laid over it as a mask.
TEST(BlitClipped, EqualsTheUnclippedBlitMaskedByTheClip) {
  // Covers a clip inside the destination, negative origins, a clip that misses it, a source
  // smaller than the destination, a clip one pixel wide, an empty clip and one with left beyond
  // right. For the last two the inClip test below is false everywhere, so nothing may be drawn.
  const ClipCASE cases[] = {
      {{10, 10, 40, 40}, 0, 0, 64, 64, 0, 0, 64, 64},     {{-20, -5, 30, 200}, -8, 3, 64, 40, 2, 4, 60, 50},
      {{50, 50, 60, 60}, 0, 0, 32, 32, 0, 0, 32, 32},     {{0, 0, 80, 80}, 5, 7, 64, 64, 10, 3, 20, 30},
      {{33, 0, 34, 80}, 20, 20, 40, 40, 1, 1, 40, 40},    {{0, 0, 0, 0}, 0, 0, 10, 10, 0, 0, 10, 10},
      {{70, 70, 20, 20}, 0, 0, 80, 80, 0, 0, 64, 64},
  };
  CANVAS source(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) source.pixels.set(x, y, Source(x, y));
  for (const ClipCASE& c : cases) {
    CANVAS clipped(80, 80), plain(80, 80);
    {
      ClipGUARD guard(&c.clip);
      BlitClipped(clipped.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, c.sw, c.sh, 0, SRCCOPY);
    }
    // Runs after the guard has put the former clip back, and so gives the unclipped result to
    // compare with.
    BlitClipped(plain.dc, c.x, c.y, c.w, c.h, source.dc, c.sx, c.sy, c.sw, c.sh, 0, SRCCOPY);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        const bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
        ASSERT_EQ(clipped.at(x, y), inClip ? plain.at(x, y) : Backdrop(x, y))
            << "clip " << c.clip.left << "," << c.clip.top << " at " << x << "," << y;
      }
  }
}

// ---- Raster operations --------------------------------------------------------------------------

// Bit i of a ROP3's index byte is its result for pattern P, source S, destination D with
// i = P * 4 + S * 2 + D; applied bitwise to 24-bit colours.
uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  // For SRCCOPY the index byte is 0xCC. With pattern 0, source 1 and destination 0, i is 2, and
  // bit 2 of 0xCC is 1, which is the source; with source 0 and destination 1, i is 1 and the bit
  // is 0.
  const uint32_t index = (rop >> 16) & 0xFF;
  uint32_t out = 0;
  for (int bit = 0; bit < 24; ++bit) {
    const uint32_t i = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
    out |= ((index >> i) & 1) << bit;
  }
  return out;
}

// The three passes composed from the truth table give the masked draw: the destination where the
// pattern is 1 (brush only) or the mask is 1, the picture elsewhere.
TEST(MaskRasterOperations, TruthTablesComposeToTheMaskedDraw) {
  // A raster operation treats each bit alone, so the pattern and mask need only be all zeros or
  // all ones, while the source and destination values mix both.
  const uint32_t values[] = {0, 0xFFFFFF, 0x123456, 0xA5C3F0};
  for (bool brush : {false, true})
    for (uint32_t p : {0u, 0xFFFFFFu})
      for (uint32_t m : {0u, 0xFFFFFFu})
        for (uint32_t s : values)
          for (uint32_t d : values) {
            const DWORD invert = brush ? kRopBrushInvert : kRopPictureInvert;
            const DWORD maskAnd = brush ? kRopBrushMaskAnd : kRopMaskAnd;
            // Without a brush the pattern is held at 0, so the expected result depends on the mask
            // alone.
            const uint32_t pattern = brush ? p : 0;
            // Worked with xor, and, xor for s = 0x123456 and d = 0xA5C3F0: the first pass gives
            // 0xB7F7A6. A mask of ones keeps that and the last pass brings back d; a mask of zeros
            // clears it and the last pass leaves s.
            uint32_t r = Rop3(invert, pattern, s, d);
            r = Rop3(maskAnd, pattern, m, r);
            r = Rop3(invert, pattern, s, r);
            const uint32_t want = pattern ? d : (m ? d : s);
            EXPECT_EQ(r, want) << brush << " " << p << " " << m << " " << s << " " << d;
            const uint32_t copied = Rop3(brush ? kRopBrushCopy : kRopCopy, pattern, s, d);
            EXPECT_EQ(copied, pattern ? d : s);
          }
}

// DrawCachedImage on real pixels against the same truth: a checkered brush, a checkered mask.
TEST(MaskRasterOperations, DrawCachedImageFollowsTheTruthTable) {
  constexpr int W = 24, H = 16;
  // Squares of 2 x 2 pixels repeat every 4, which divides the 8-pixel tile, so the formula holds
  // across the target without taking x and y modulo 8.
  HBITMAP patternBits = MaskBitmap(8, 8, [](int x, int y) { return ((x / 2 + y / 2) & 1) != 0; });
  HBRUSH brush = CreatePatternBrush(patternBits);
  for (bool useBrush : {false, true})
    for (bool useMask : {false, true}) {
      ImageBuffNODE* e = MadeEntry(W, H, true);
      // The target is larger than the picture on each side, so drawing beyond the picture's edges
      // is caught too.
      CANVAS target(W + 8, H + 8);
      DrawCachedImage(target.dc, 3, 2, W, H, e, useMask, 0, useBrush ? brush : nullptr, 0, 0, kPictureOwnSize,
                      kPictureOwnSize);
      for (int y = 0; y < H + 8; ++y)
        for (int x = 0; x < W + 8; ++x) {
          const int px = x - 3, py = y - 2;
          uint32_t want = Backdrop(x, y);
          if (px >= 0 && py >= 0 && px < W && py < H) {
            // The brush is laid out from the target's origin, the mask from the picture's corner
            // at (3,2). At target (4,2) the pattern is (2 + 1) & 1 = 1, which keeps the
            // destination whatever the mask says there.
            const bool patternOne = useBrush && ((x / 2 + y / 2) & 1) != 0;
            const bool clear = useMask && ((px + py) & 1) != 0;
            want = patternOne || clear ? Backdrop(x, y) : Source(px, py);
          }
          ASSERT_EQ(target.at(x, y), want) << "brush " << useBrush << " mask " << useMask << " at " << x << "," << y;
        }
      delete e;
    }
  DeleteObject(brush);
  DeleteObject(patternBits);
}

TEST(MaskRasterOperations, MetafileEntriesAlwaysDrawThroughTheirMask) {
  ImageBuffNODE* e = MadeEntry(8, 8, true, kPictureKindWmf);
  CANVAS target(8, 8);
  // The mask argument is 0, yet pixel (1,0), transparent in the mask, must keep the backdrop: for
  // this kind the entry's mask is used regardless.
  DrawCachedImage(target.dc, 0, 0, 8, 8, e, 0, 0, nullptr, 0, 0, kPictureOwnSize, kPictureOwnSize);
  EXPECT_EQ(target.at(0, 0), Source(0, 0));
  EXPECT_EQ(target.at(1, 0), Backdrop(1, 0));
  delete e;
}

TEST(MakeMaskBitmap, ExactlyTheKeyColourComesOutWhite) {
  constexpr uint32_t kKey = 0x10FF20;
  // Column 2 holds a colour one step of blue away from the key wherever it is not the key itself,
  // so a match with any tolerance would fail.
  auto pixel = [](int x, int y) { return (x * y) % 3 == 1 ? kKey : (x == 2 ? kKey + 1 : Source(x, y)); };
  HBITMAP colour = ColourBitmap(13, 9, pixel);  // a picture of 12 x 8
  HBITMAP mask = MakeMaskBitmapOnScreen(colour, Ref(kKey));
  ASSERT_NE(mask, nullptr);
  BITMAP info{};
  GetObject(mask, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 13);
  EXPECT_EQ(info.bmHeight, 9);
  EXPECT_EQ(info.bmBitsPixel, 1);
  const platform::Surface bits = platform::BitmapToSurface(mask);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) {
      // The extra column 12 and row 8 lie outside the 12 x 8 picture and must be white, that is
      // transparent, whatever colour they hold.
      const bool white = x == 12 || y == 8 || pixel(x, y) == kKey;
      ASSERT_EQ((bits.at(x, y) & 0xFFFFFF) != 0, white) << x << "," << y;
    }
  DeleteObject(mask);
  DeleteObject(colour);
}

// The picture lies at (10,20) of the target, so the piece at (15,25) must show picture pixels from
// (5,5) on. Pieces drawn separately then fit together into one picture.
TEST(EffectBlitPiece, CopiesFromTheSamePlaceOfThePicture) {
  ImageBuffNODE* e = MadeEntry(32, 32, true);
  MemoryDC picture(nullptr, e->colour), mask(nullptr, e->mask);
  for (bool masked : {false, true}) {
    CANVAS target(64, 64);
    {
      const EffectBlitSourceSCOPE source({target.dc, picture, masked ? mask.get() : nullptr, nullptr, 10, 20});
      EffectBlitPiece(15, 25, 6, 4);
    }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inside = x >= 15 && x < 21 && y >= 25 && y < 29;
        const bool clear = masked && (((x - 10) + (y - 20)) & 1) != 0;
        ASSERT_EQ(target.at(x, y), inside && !clear ? Source(x - 10, y - 20) : Backdrop(x, y)) << x << "," << y;
      }
    // The scope gave the source before back: none.
    EffectBlitPiece(0, 0, 64, 64);
    EXPECT_EQ(target.at(0, 0), Backdrop(0, 0));
  }
  delete e;
}

// ---- Loading ------------------------------------------------------------------------------------

class ImageCacheFiles : public testing::Test {
 protected:
  // The caches outlive a single test, so they are emptied here; otherwise a later test could find
  // entries of files already removed.
  void TearDown() override {
    EmptyImageCaches();
    for (const std::string& p : paths_) std::remove(p.c_str());
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "cv_imagecache_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    paths_.push_back(path);
    return path;
  }
  // A 24-bit bottom-up BMP of Source.
  std::string Bmp(const std::string& name, int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes: 37 pixels take 111 bytes, stored as 112, so a
    // 37 x 23 file has 54 + 23 * 112 = 2630 bytes.
    const size_t rowBytes = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> b(54 + rowBytes * size_t(h), 0);
    // Writes the bytes lowest first, whatever the machine's own byte order. Header fields not set
    // here stay 0.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The last picture row comes first in the file, and each pixel is stored blue, green, red.
        uint8_t* p = &b[54 + size_t(h - 1 - y) * rowBytes + size_t(x) * 3];
        const uint32_t v = Source(x, y);
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
      }
    return Write(name, b);
  }
  std::vector<std::string> paths_;
};

TEST_F(ImageCacheFiles, PicturesLoadAtTheirOwnOrTheAskedSize) {
  const std::string path = Bmp("p.bmp", 12, 10);
  // Sizes of -1 ask for the file's own size and a colour of -1 for no mask. LoadCachedImage puts
  // the entry in no list, so the test deletes it.
  ImageBuffNODE* natural = LoadCachedImage(path, -1, -1, -1);
  ASSERT_NE(natural, nullptr);
  EXPECT_EQ(natural->kind, kPictureKindBmp);
  EXPECT_EQ(natural->refCount, 1);
  EXPECT_EQ(natural->drawnWidth, 12);
  EXPECT_EQ(natural->naturalHeight, 10);
  EXPECT_EQ(natural->mask, nullptr);
  const platform::Surface pixels = platform::BitmapToSurface(natural->colour);
  // The bitmap is one pixel larger each way than the 12 x 10 picture, so code that reads it must
  // go by the drawn size.
  EXPECT_EQ(pixels.width(), 13);
  EXPECT_EQ(pixels.height(), 11);
  EXPECT_EQ(pixels.at(5, 7) & 0xFFFFFF, Source(5, 7));
  // Halved rows: row 0 of the drawn picture samples row 1 of the file.
  ImageBuffNODE* scaled = LoadCachedImage(path, 24, 5, int32_t(Ref(Source(0, 1))));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->drawnWidth, 24);
  // Scaling changes only the drawn size; the natural size still tells what the file holds.
  EXPECT_EQ(scaled->naturalWidth, 12);
  ASSERT_NE(scaled->mask, nullptr);
  // The key is the colour of file pixel (0,1), which the drawn pixel (0,0) samples, so the mask is
  // white there. Drawn pixel (4,2) samples file pixel (2,5), another colour, and stays black.
  EXPECT_NE(platform::BitmapToSurface(scaled->mask).at(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(platform::BitmapToSurface(scaled->mask).at(4, 2) & 0xFFFFFF, 0u);
  delete natural;
  delete scaled;
}

TEST_F(ImageCacheFiles, UnreadablePicturesGiveThePlaceholderAndUnknownKindsNothing) {
  const std::string missing = testing::TempDir() + "cv_imagecache_none.bmp";
  // 80 bytes of 'B' fail at the signature, which would have to be "BM".
  const std::string damaged = Write("damaged.bmp", std::vector<uint8_t>(80, 'B'));
  const std::string cut = Write("cut.bmp", [&] {
    FILE* f = std::fopen(Bmp("whole.bmp", 40, 40).c_str(), "rb");
    // The whole file has 54 + 40 * 120 = 4854 bytes. The first 200 keep a valid header but little
    // more than one row, so reading fails only once pixels are decoded.
    std::vector<uint8_t> b(200);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    return b;
  }());
  for (const std::string& path : {missing, damaged, cut}) {
    ImageBuffNODE* e = LoadCachedImage(path, 100, 50, -1);
    ASSERT_NE(e, nullptr) << path;
    EXPECT_EQ(e->kind, kPictureKindPlaceholder) << path;
    // The placeholder keeps its own size instead of the 100 x 50 asked for.
    EXPECT_EQ(e->drawnWidth, kPlaceholderWidth);
    EXPECT_EQ(e->drawnHeight, kPlaceholderHeight);
    EXPECT_NE(e->colour, nullptr);
    delete e;
  }
  // An extension no reader handles gives null rather than a placeholder, so callers must be ready
  // for both outcomes.
  EXPECT_EQ(LoadCachedImage(testing::TempDir() + "x.txt", -1, -1, -1), nullptr);
}

TEST_F(ImageCacheFiles, TheDrawingObjectsShareEntriesThroughTheHost) {
  // Connects the drawing objects to the caches; it has to come before the first acquire.
  InstallImageCache();
  const std::string path = Bmp("shared.bmp", 6, 6);
  ImageBuffNODE* a = AcquireCachedPicture(path, -1, -1, -1);
  ImageBuffNODE* b = AcquireCachedPicture(path, -1, -1, -1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  // The picture is shared, so its 6 x 6 pixels are counted once although two holders have it.
  EXPECT_EQ(PictureCache().pixelTotal, 36);
  EXPECT_FALSE(PictureFactsOf(a).placeholder);
  platform::Surface fill;
  ASSERT_TRUE(CachedPicturePixels(a, &fill));
  // The pixels handed out have the picture's own size, without the bitmap's extra column and row.
  EXPECT_EQ(fill.width(), 6);
  EXPECT_EQ(fill.at(3, 4) & 0xFFFFFF, Source(3, 4));
  // Each acquire needs its own release. Only when both are done can the purge drop the entry.
  ReleasePicture(a);
  ReleasePicture(b);
  PictureCache().PurgeUnused();
  EXPECT_EQ(PictureCache().count, 0);
}

// A GIF of two 4 x 4 frames, red then blue, the second with colour 2 transparent in its left half.
// The GIF player seeks to its first frame whatever frame is asked and tells a length of 1.
std::vector<uint8_t> TwoFrameGif() {
  using namespace giftest;
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0};
  Bytes second(16, 1);
  // Columns 0 and 1 get the transparent index; the rest of the second frame stays index 1, blue.
  for (int y = 0; y < 4; ++y) second[size_t(y) * 4] = second[size_t(y) * 4 + 1] = 2;
  return Join({Header(4, 4, rgb), GraphicControl(1, 10), Image({0, 0, 4, 4, Bytes(16, 0)}),
               GraphicControl(1, 10, 2), Image({0, 0, 4, 4, second})});
}

TEST_F(ImageCacheFiles, StillFramesOfAnimations) {
  const std::string gif = Write("two.gif", TwoFrameGif());
  ImageBuffNODE* first = LoadMovieFrame(gif, -1, -1, 0, -1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, 1);
  EXPECT_EQ(first->drawnWidth, 4);
  // The last frame is the length less one: 1 - 1 = 0.
  EXPECT_EQ(first->lastFrame, 0);
  EXPECT_EQ(platform::BitmapToSurface(first->colour).at(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(first->mask, nullptr);
  ImageBuffNODE* second = LoadMovieFrame(gif, 8, 8, 1, 0x00FF00);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->drawnWidth, 8);
  EXPECT_EQ(second->naturalWidth, 4);
  // Frame 1 was asked for, but the picture is still the red first frame. Position (6,6) of 8 x 8
  // samples (3,3), which would be blue had the player moved on.
  EXPECT_EQ(platform::BitmapToSurface(second->colour).at(6, 6) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(second->refCount, 1);
  delete first;
  delete second;
  // A movie that is missing, damaged or of an unknown kind gives null, unlike a picture, which
  // gets the placeholder.
  EXPECT_EQ(LoadMovieFrame(testing::TempDir() + "cv_imagecache_none.gif", -1, -1, 0, -1), nullptr);
  EXPECT_EQ(LoadMovieFrame(Write("bad.gif", std::vector<uint8_t>(40, 'G')), -1, -1, 0, -1), nullptr);
  EXPECT_EQ(LoadMovieFrame(gif + ".txt", -1, -1, 0, -1), nullptr);
}

// Four FLC frames of 4 x 2, each one flat colour: red, green, blue, white; colour 9 transparent
// in the left half of every frame.
TEST_F(ImageCacheFiles, FlcStillFramesAreTakenAtTheAskedFrame) {
  using namespace flictest;
  const std::vector<Rgb> colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<Bytes> body;
  Image previous{4, 2, Bytes(8, 0)};
  for (int f = 0; f <= 4; ++f) {
    // Five frames are written for a movie of four: the fifth repeats the first one's colour and
    // closes the loop.
    Image im{4, 2, Bytes(8, uint8_t(f == 4 ? 1 : f + 1))};
    // Index 9 goes into column 0 of each row and has no colour in the palette above. The checks
    // below read column 2, which holds the frame's own colour.
    for (int y = 0; y < 2; ++y) im.pixels[size_t(y) * 4] = 9;
    // Only the first frame carries the palette and a full picture. Each later one stores its
    // difference from the frame before, so the player must decode all frames up to the one asked
    // for.
    body.push_back(f == 0 ? Frame({ColourChunk({{0, colours}}, false), LiteralChunk(im)})
                          : Frame({DeltaFlcChunk(previous, im)}));
    previous = im;
  }
  const std::string flc = Write("four.flc", File(false, 4, 2, 40, 4, body));
  const uint32_t want[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int frame = 0; frame < 4; ++frame) {
    ImageBuffNODE* still = LoadMovieFrame(flc, -1, -1, frame, -1);
    ASSERT_NE(still, nullptr) << frame;
    EXPECT_EQ(still->kind, 0);
    EXPECT_EQ(still->lastFrame, 4);  // the player's length counts the ring frame
    EXPECT_EQ(platform::BitmapToSurface(still->colour).at(2, 1) & 0xFFFFFF, want[frame]) << frame;
    EXPECT_EQ(still->mask, nullptr);
    delete still;
  }
  ImageBuffNODE* keyed = LoadMovieFrame(flc, 8, 4, 2, 0x000000);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->drawnWidth, 8);
  delete keyed;
}

// ---- The band path --------------------------------------------------------------------------------

std::vector<uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  return b;
}

TEST_F(ImageCacheFiles, BandsDrawTheSamePixelsAsTheWholeDecode) {
  const std::vector<uint8_t> bmp = ReadAll(Bmp("band.bmp", 37, 23));
  const std::vector<uint8_t> gif = TwoFrameGif();
  struct FILECASE {
    const std::vector<uint8_t>* bytes;
    // The index names the reader to use: 2 takes the BMP and 4 the GIF.
    int32_t index;
  } files[] = {{&bmp, 2}, {&gif, 4}};
  for (const FILECASE& f : files) {
    DecodedPIXELS whole;
    ASSERT_EQ(DecodePictureBytes(*f.bytes, f.index, &whole), 0);
    // A border of plain grey on each side shows whether a band is drawn outside its place.
    platform::Surface surface(whole.width + 10, whole.height + 10, 0x777777);
    SoftDC context(&surface);
    // The destination's right and bottom are the last pixels drawn, hence the - 1: 37 pixels from
    // x = 4 end at 40.
    const RECT destination{4, 6, 4 + whole.width - 1, 6 + whole.height - 1};
    ASSERT_EQ(DecodePictureToDib(&context, destination, *f.bytes, f.index, 0), 0);
    for (int y = 0; y < surface.height(); ++y)
      for (int x = 0; x < surface.width(); ++x) {
        const int px = x - 4, py = y - 6;
        const bool inside = px >= 0 && py >= 0 && px < whole.width && py < whole.height;
        ASSERT_EQ(surface.at(x, y) & 0xFFFFFF, inside ? whole.pixels[size_t(py) * whole.width + px] : 0x777777u)
            << "reader " << f.index << " at " << x << "," << y;
      }
  }
}

TEST_F(ImageCacheFiles, BandPathScalesClipsAndRefuses) {
  const std::vector<uint8_t> bmp = ReadAll(Bmp("scaled.bmp", 16, 16));
  platform::Surface surface(40, 40, 0x777777);
  SoftDC context(&surface);
  // This rectangle also includes its last column, so x = 19 is drawn and x = 20 is not.
  context.SetClipRect(0, 0, 19, 39);
  ASSERT_EQ(DecodePictureToDib(&context, RECT{0, 0, 31, 31}, bmp, 2, 0), 0);
  // The destination 0 to 31 is 32 pixels for a 16-pixel picture, so each source pixel covers 2 x
  // 2: target (11,18) shows source (5,9).
  EXPECT_EQ(surface.at(2 * 5 + 1, 2 * 9) & 0xFFFFFF, Source(5, 9));
  EXPECT_EQ(surface.at(19, 31) & 0xFFFFFF, Source(9, 15));
  EXPECT_EQ(surface.at(20, 0) & 0xFFFFFF, 0x777777u);  // beyond the clip
  EXPECT_EQ(surface.at(0, 32) & 0xFFFFFF, 0x777777u);
  // Wholly outside the clip: the context refuses the image.
  EXPECT_EQ(DecodePictureToDib(&context, RECT{25, 0, 35, 10}, bmp, 2, 0), kReaderOutOfMemory);
  // A foreign file answers the reader's error; so does a file that names no reader.
  EXPECT_EQ(DecodePictureToDib(&context, RECT{0, 0, 9, 9}, bmp, 1, 0), kReaderNotMine);
  EXPECT_EQ(DecodePictureToDib(&context, RECT{0, 0, 9, 9}, bmp, 9, 0), -1);
}

}  // namespace

namespace {

// The readers are kept between files: asking a picture's information and then decoding it (the
// cache's load does both) must work for every reader, the library-backed ones included.
TEST(ImageCacheReaders, InformationThenDecodeOfTheSameFile) {
  if (std::system("command -v cjpeg ppm2tiff >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "libjpeg-turbo-progs or libtiff-tools missing";
  const std::string base = testing::TempDir() + "cv_imagecache_twice_" + std::to_string(getpid());
  {
    FILE* f = std::fopen((base + ".ppm").c_str(), "wb");
    std::fprintf(f, "P6\n20 12\n255\n");
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) {
        const uint32_t v = Source(x, y);
        const uint8_t rgb[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }
  // JPEG does not keep exact colours, so the checks below look at the result code, the width and
  // the kind rather than at pixels.
  const std::string make = "cjpeg -quality 95 " + base + ".ppm > " + base + ".jpg && ppm2tiff -c lzw " + base +
                           ".ppm " + base + ".tif";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  for (const char* extension : {".jpg", ".tif"}) {
    const std::string path = base + extension;
    const int32_t kind = ImageFormatOfPath(extension);
    PictureINFO info;
    // The question is put twice on purpose: whatever the first call leaves behind in the reader
    // must not spoil the second, nor the decode after it.
    ASSERT_EQ(GetPictureInfo(&info, path, kind), 0) << extension;
    ASSERT_EQ(GetPictureInfo(&info, path, kind), 0) << extension;
    DecodedPIXELS pixels;
    EXPECT_EQ(DecodePictureFile(path, kind, &pixels), 0) << extension;
    EXPECT_EQ(pixels.width, 20);
    ImageBuffNODE* entry = LoadCachedImage(path, -1, -1, -1);
    ASSERT_NE(entry, nullptr);
    // A failed decode would give the placeholder kind here, not null, so comparing the kind is
    // what proves that the picture loaded.
    EXPECT_EQ(entry->kind, kind) << extension;
    delete entry;
    std::remove(path.c_str());
  }
  std::remove((base + ".ppm").c_str());
}

}  // namespace

namespace {

// Pictures in text: once the media layer is installed, a picture box's raster picture is drawn
// into the text's context through the band path, not as the grey placeholder.
TEST(InlinePictures, RasterPicturesOfTextDrawThroughTheMediaLayer) {
  const std::string path = ::testing::TempDir() + "inline_" + std::to_string(getpid()) + ".bmp";
  {
    // 2 x 2 pixels, 24 bits, every pixel 0x112233 (rows of 6 bytes padded to 8).
    std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Blue comes first in the file, so 0x33, 0x22, 0x11 is the colour 0x112233; two zero bytes pad
    // the row to 8.
    for (int row = 0; row < 2; ++row) b.insert(b.end(), {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0, 0});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  // Text stores names as 16-bit units, so each byte of the path is widened to one.
  std::vector<uint16_t> name(path.begin(), path.end());
  // The order matters, because installing lasts beyond the loop pass. The first pass expects that
  // nothing in this process has installed the media layer yet.
  for (bool installed : {false, true}) {
    if (installed) InstallImageCache();
    platform::Surface s(40, 40, 0xFFFFFF);
    SoftDC dc(&s);
    const int drawn = DrawInlinePicture(&dc, RECT{10, 10, 30, 30}, kPictureKindBmp, 0x4000, name.data(),
                                        name.data() + name.size(), false);
    if (installed) {
      EXPECT_EQ(drawn, 1);
      EXPECT_EQ(s.at(20, 20) & 0xFFFFFF, 0x112233u);
    } else {
      EXPECT_EQ(drawn, 0);
      EXPECT_NE(s.at(20, 20) & 0xFFFFFF, 0x112233u) << "the placeholder, before the media layer is there";
    }
  }
  // A bare name, as titles store it, is found in the search folder the player points at the
  // title's picture folder (it used to be looked for in the current folder only).
  const std::string bare = path.substr(path.find_last_of('/') + 1);
  std::vector<uint16_t> bareName(bare.begin(), bare.end());
  for (bool scoped : {false, true}) {
    // The optional keeps the search folder in force for one pass only when scoped, and takes it
    // back at the end of that pass.
    std::optional<SearchFolderSCOPE> folder;
    std::string windowsFolder = ::testing::TempDir();  // the title's folders keep Windows separators
    std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
    if (scoped) folder.emplace(windowsFolder);
    platform::Surface s(40, 40, 0xFFFFFF);
    SoftDC dc(&s);
    const int drawn = DrawInlinePicture(&dc, RECT{10, 10, 30, 30}, kPictureKindBmp, 0x4000, bareName.data(),
                                        bareName.data() + bareName.size(), false);
    // Without the scope the bare name is not found: the call returns 0 and the box does not get
    // the picture's colour.
    EXPECT_EQ(drawn, scoped ? 1 : 0) << bare;
    EXPECT_EQ((s.at(20, 20) & 0xFFFFFF) == 0x112233u, scoped);
  }
  std::remove(path.c_str());
}

}  // namespace

namespace {

// A movie's still frame comes from the movie device: the frame asked for, at the size asked,
// where it used to stay black without a movie library.
TEST(MovieStillFrames, TheFrameAskedIsDecodedAtTheSizeAsked) {
  const std::string path = ::testing::TempDir() + "still_" + std::to_string(getpid()) + ".avi";
  // Half a second of red, then of blue, at 10 frames a second.
  const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=red:s=32x24:r=10:d=0.5 -f lavfi -i "
                           "color=c=blue:s=32x24:r=10:d=0.5 -filter_complex concat=n=2:v=1:a=0 -c:v mjpeg -q:v 2 '" +
                           path + "'";
  // A missing ffmpeg and one that cannot make this movie both end here, so the test is skipped
  // rather than failed.
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the movie";
  // Half a second at 10 frames a second is 5 frames, so 0 to 4 are red and 5 to 9 blue. Frame 7
  // therefore tells a real seek from a player that stays at the start.
  for (const auto& [frame, red] : {std::pair<int32_t, bool>{0, true}, {7, false}}) {
    ImageBuffNODE* still = LoadMovieFrame(path, 64, 48, frame, -1);
    ASSERT_NE(still, nullptr) << frame;
    EXPECT_EQ(still->drawnWidth, 64);
    EXPECT_EQ(still->drawnHeight, 48);
    const platform::Surface pixels = platform::BitmapToSurface(still->colour);
    const platform::Pixel32 p = pixels.at(32, 24);
    if (red) {
      // The movie's compression shifts colours a little, so the channels are held to wide limits
      // instead of exact values.
      EXPECT_GT(platform::PixelR(p), 200) << std::hex << p;
      EXPECT_LT(platform::PixelB(p), 60) << std::hex << p;
    } else {
      EXPECT_GT(platform::PixelB(p), 200) << std::hex << p;
      EXPECT_LT(platform::PixelR(p), 60) << std::hex << p;
    }
    delete still;
  }
  std::remove(path.c_str());
}

}  // namespace

namespace {

// A metafile in a picture box of a text frame is played into the text's pixels: the frame shows
// in the box exactly what the image cache keeps for the same file at that size.
TEST(InlinePictures, MetafilesInTextEqualTheCachesRendering) {
  WmfWRITER w;
  // Colours here have red in the low byte, so 0xFF0000 is blue; the later 0x0000FF is red. Select
  // takes the number of the object in the order of creation.
  w.Brush(0, 0xFF0000);
  w.Select(0);
  w.Pen(5, 0, 0);
  w.Select(1);
  w.Rect(0, 0, 720, 360);
  w.Brush(0, 0x0000FF);
  w.Select(2);
  w.EllipseBox(600, 200, 1400, 700);
  const std::vector<uint8_t> bytes = w.Placeable(3, 0, 0, 1440, 720, 1440);
  const std::string path = ::testing::TempDir() + "inline_" + std::to_string(getpid()) + ".wmf";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  InstallImageCache();
  ImageBuffNODE* cached = LoadCachedImage(path, -1, -1, -1);
  ASSERT_NE(cached, nullptr);
  ASSERT_EQ(cached->kind, kPictureKindWmf);
  const int32_t width = cached->drawnWidth, height = cached->drawnHeight;
  // 1440 units make an inch, so 1440 x 720 units are 1 by 0.5 inch, which comes to 96 x 48 pixels
  // at 96 per inch.
  ASSERT_EQ(width, 96);
  ASSERT_EQ(height, 48);
  const platform::Surface kept = platform::BitmapToSurface(cached->colour);

  // [20][19504][anchor 0][B0..B8][22][name][21]: a WMF of its own size, baseline factor 0.
  std::vector<uint16_t> field = {kGroupField, kFieldPictureBox, 0};
  const int32_t b[9] = {kPictureKindWmf, 0, width, height, 0, 0, 0, 0, 0x4000};
  // Each value takes two 16-bit units of the field, so the nine values add 18 units.
  for (int32_t v : b) {
    uint16_t u[2];
    EncodeTokenValues(u, &v, 1);
    field.insert(field.end(), {u[0], u[1]});
  }
  field.push_back(kGroupSeparator);
  field.insert(field.end(), path.begin(), path.end());
  field.push_back(kGroupEnd);
  ShapeTxtFRAME frame;
  frame.Right = 200 * 8, frame.Bottom = 150 * 8;
  frame.PenLineType = 0;
  frame.BrushColor1 = 0xFFFFFF;
  FrameTxtINFO* info = frame.EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* section = info->text->sections.AppendNew();
  section->columnCount = 1;
  section->paragraphs.AppendNew()->ReplaceText(0, 0, field.data(), int32_t(field.size()));
  platform::Surface s(220, 170, 0xFFFFFF);
  SoftDC dc(&s);
  // The lines are looked up only after drawing, because nothing earlier in this test lays the text
  // out.
  frame.Draw(&dc, 0, 0);
  int32_t n = 0;
  const TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  ASSERT_NE(block, nullptr);
  // The block may hold entries that are not text lines, so the first real one is searched for;
  // reaching the end means the picture got no line.
  const TextLINE* line = std::find_if(block, block + n, [](const TextLINE& r) { return r.IsText(); });
  ASSERT_NE(line, block + n);
  const RECT area = TextAreaOf(frame);
  // The picture's corner is worked out from the line: its left edge, and its baseline less the
  // ascent for size 16. The comparison below thus checks the placement as well as the pixels.
  const int32_t left = area.left + line->left, top = area.top + line->baseline - AscentOf(16);
  int differ = 0;
  // Differences are counted rather than asserted one by one, so a wrong picture gives one failure
  // instead of up to 4608.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) differ += (s.at(left + x, top + y) & 0xFFFFFF) != (kept.at(x, y) & 0xFFFFFF);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(s.at(left + 10, top + 10) & 0xFFFFFF, 0x0000FFu) << "the metafile's blue corner";
  // The mask pass covers the box; a file that is not there leaves the placeholder.
  std::vector<uint16_t> name(path.begin(), path.end());
  platform::Surface masked(60, 60, 0xFFFFFF);
  SoftDC maskDc(&masked);
  EXPECT_EQ(DrawInlinePicture(&maskDc, RECT{10, 10, 40, 40}, kPictureKindWmf, 0x4000, name.data(),
                              name.data() + name.size(), true),
            1);
  // The mask pass paints the box black instead of the picture's own colours.
  EXPECT_EQ(masked.at(25, 25) & 0xFFFFFF, 0u);
  const std::string gone = path + ".missing";
  std::vector<uint16_t> goneName(gone.begin(), gone.end());
  EXPECT_EQ(DrawInlinePicture(&maskDc, RECT{10, 10, 40, 40}, kPictureKindWmf, 0x4000, goneName.data(),
                              goneName.data() + goneName.size(), false),
            0);
  delete cached;
  // Takes the hooks away again, so that a later test in the same process starts without the media
  // layer.
  SetInlinePictureHooks({});
  std::remove(path.c_str());
}

}  // namespace
