/*
 * Draws small synthetic pictures through SoftDC onto an in-memory surface and compares the
 * resulting pixels with the scaling rule in ImageSourceOf, with pixman, or with hand-placed
 * expectations. Draw plays the part of a picture reader: BeginImage cuts the source rectangle down
 * to what is visible and hands out a band buffer, the helper fills that buffer and draws band by
 * band, and EndImage closes the session. Because a 24-bit Picture stores its own coordinates as
 * colour, a wrong output pixel reveals which source pixel was taken. Several tests finish by
 * checking that no work buffer is still held.
 */
#include "graphics/core/imagedraw.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"

namespace {

// A picture whose pixel (x, y) holds blue = x, green = y and red = 0x5A, so every output pixel
// names the source pixel it came from.
struct Picture {
  int w, h, type;
  std::vector<uint8_t> rows;  // top-down, stride below
  int stride;
  Picture(int w_, int h_, int type_) : w(w_), h(h_), type(type_) {
    // Rows are packed without padding: 37 pixels take 111 bytes in 24-bit, 37 in 8-bit, and 5 in
    // 1-bit, where the last byte is partly used.
    stride = type == 3 ? 3 * w : type == 0 ? (w + 7) / 8 : w;
    rows.assign(size_t(stride) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rows[size_t(y * stride)];
        // Blue comes first in memory. Each coordinate has one byte, so pixels name their source
        // uniquely only while width and height stay within 256.
        if (type == 3) p[3 * x] = uint8_t(x), p[3 * x + 1] = uint8_t(y), p[3 * x + 2] = 0x5A;
        // Palette indices are not unique: (3, 0) and (0, 1) both give 3. Type 0 gets no pattern
        // here and keeps its zero bytes.
        if (type == 2) p[x] = uint8_t((x + 3 * y) & 0xFF);
      }
  }
};

// Draws as a reader does: BeginImage, bands inside the visible rectangle, EndImage.
int Draw(DeviceCONTEXT& dc, const Picture& pic, RECT dest, uint32_t* palette = nullptr, ImageBandINFO* infoOut = nullptr,
         RECT* visibleOut = nullptr) {
  RECT src{0, 0, pic.w - 1, pic.h - 1};
  ImageBandINFO info{};
  // On a zero return no session is open, so the helper leaves without calling EndImage.
  if (!dc.BeginImage(&dest, &src, nullptr, pic.type, palette, &info)) return 0;
  if (infoOut) *infoOut = info;
  if (visibleOut) *visibleOut = src;
  // The floor of one keeps the loop below advancing; a step of zero would never get past
  // src.bottom.
  int rowsPerBand = std::max(1, int(info.size / uint32_t(pic.stride)));
  for (int y = src.top; y <= src.bottom; y += rowsPerBand) {
    int n = std::min(rowsPerBand, src.bottom - y + 1);
    std::memcpy(info.buffer, &pic.rows[size_t(y * pic.stride)], size_t(n) * size_t(pic.stride));
    // Whole rows were copied from column 0, so the band spans the full picture width even when
    // src.left has moved right. Bounds are inclusive, hence the - 1.
    RECT band{0, y, pic.w - 1, y + n - 1};
    dc.DrawImageBand(&band, pic.stride);
  }
  dc.EndImage();
  return 1;
}

struct ScaleCase {
  const char* name;
  RECT dest;  // logical = device here
  // These only steer the expected value; the drawing sees dest alone. They must therefore match
  // its corner order: mirror_x runs from 60 down to 10.
  bool mirrorX, mirrorY;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ImageScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ImageScale, EveryOutputPixelNamesItsSourceByTheAccumulator) {
  const ScaleCase& c = GetParam();
  Picture pic(37, 23, 3);
  platform::Surface surface(120, 90, 0x010203);
  SoftDC dc(&surface);
  ASSERT_EQ(Draw(dc, pic, c.dest), 1);
  int left = std::min(c.dest.left, c.dest.right), right = std::max(c.dest.left, c.dest.right);
  int top = std::min(c.dest.top, c.dest.bottom), bottom = std::max(c.dest.top, c.dest.bottom);
  // Both edges are inclusive: the identity case runs from 10 to 46, which is 37 columns, the
  // picture's own width.
  int d = right - left + 1, e = bottom - top + 1;
  int agreeWithPixman = 0, total = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      if (x < 0 || y < 0 || x >= surface.width() || y >= surface.height()) continue;
      // A mirrored axis counts from the far edge: in mirror_x, device column 60 gives u = 0 and so
      // shows the start of the source row.
      int u = c.mirrorX ? right - x : x - left, v = c.mirrorY ? bottom - y : y - top;
      int sx = ImageSourceOf(u, pic.w, d), sy = ImageSourceOf(v, pic.h, e);
      uint32_t want = 0x5A0000u | uint32_t(sy << 8) | uint32_t(sx);
      ASSERT_EQ(surface.at(x, y), want) << c.name << " at " << x << "," << y;
      // pixman's nearest filter samples pixel centres: the same pixel or a neighbour.
      int px = int((u + 0.5) * pic.w / d), py = int((v + 0.5) * pic.h / e);
      EXPECT_LE(std::abs(px - sx), 1);
      EXPECT_LE(std::abs(py - sy), 1);
      agreeWithPixman += (px == sx && py == sy);
      ++total;
    }
  (void)agreeWithPixman;  // a reduction by 37:18 samples one pixel later than pixel centres
  // Guards against a case lying wholly off the surface, which would pass without comparing
  // anything.
  EXPECT_GT(total, 0);
  // Outside the destination nothing changed.
  if (right < 119 || bottom < 89) {
    // The last pixel is outside the destination as soon as either edge stops short of it. In
    // clipped_mirrored the picture reaches 150, 100 and covers it, so the check is skipped.
    EXPECT_EQ(surface.at(119, 89), 0x010203u);
  }
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

const ScaleCase kScaleCases[] = {
    {"identity", {10, 5, 46, 27}, false, false},
    {"double", {0, 0, 73, 45}, false, false},
    {"reduce", {3, 4, 20, 14}, false, false},
    {"odd", {7, 9, 7 + 51, 9 + 30}, false, false},
    {"mirror_x", {60, 2, 10, 40}, true, false},
    {"mirror_y", {2, 80, 90, 10}, false, true},
    {"clipped", {-30, -20, 100, 70}, false, false},
    {"clipped_mirrored", {150, 100, -10, -5}, true, true},
};
INSTANTIATE_TEST_SUITE_P(Layouts, ImageScale, ::testing::ValuesIn(kScaleCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Pixman's nearest-neighbour scaling of the same picture, as the peer the output is judged by.
TEST(ImageDraw, PixmanNearestPeerAgreesWithinAPixel) {
  Picture pic(37, 23, 3);
  std::vector<uint32_t> src(size_t(pic.w * pic.h));
  // The same colours as Picture, packed as 32-bit words with blue in the low byte, which is
  // pixman's x8r8g8b8 order.
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) src[size_t(y * pic.w + x)] = 0x5A0000u | uint32_t(y << 8) | uint32_t(x);
  const int d = 80, e = 50;
  std::vector<uint32_t> dst(size_t(d * e));
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, pic.w, pic.h, src.data(), pic.w * 4);
  pixman_image_t* t = pixman_image_create_bits(PIXMAN_x8r8g8b8, d, e, dst.data(), d * 4);
  pixman_transform_t xf;
  // A pixman transform maps destination to source, so the scale is source over destination: 37 /
  // 80 = 0.4625 across.
  pixman_transform_init_scale(&xf, pixman_double_to_fixed(double(pic.w) / d), pixman_double_to_fixed(double(pic.h) / e));
  pixman_image_set_transform(s, &xf);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, d, e);
  pixman_image_unref(s);
  pixman_image_unref(t);
  platform::Surface surface(d, e);
  SoftDC dc(&surface);
  ASSERT_EQ(Draw(dc, pic, {0, 0, d - 1, e - 1}), 1);
  for (int y = 0; y < e; ++y)
    for (int x = 0; x < d; ++x) {
      uint32_t ours = surface.at(x, y), peer = dst[size_t(y * d + x)] & 0xFFFFFF;
      // Blue is the source column and green the source row, so a difference of 1 means a
      // neighbouring source pixel.
      EXPECT_LE(std::abs(int(ours & 0xFF) - int(peer & 0xFF)), 1);
      EXPECT_LE(std::abs(int((ours >> 8) & 0xFF) - int((peer >> 8) & 0xFF)), 1);
    }
}

TEST(ImageDraw, QuarterTurnTransposes) {
  Picture pic(9, 5, 3);
  platform::Surface surface(40, 40, 0);
  SoftDC dc(&surface);
  // The destination is as large as the picture, so nothing is scaled: source corner (8, 4) lands
  // at device (26, 8).
  WorldMATRIX turn{0, 1, -1, 0, 30, 0};  // x' = -y + 30, y' = x
  dc.SetWorldTransform(turn);
  ImageBandINFO info{};
  ASSERT_EQ(Draw(dc, pic, {0, 0, 8, 4}, nullptr, &info), 1);
  EXPECT_EQ(info.layout, 2);
  // Source (x, y) lands at device (30 - y, x).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(surface.at(30 - y, x), 0x5A0000u | uint32_t(y << 8) | uint32_t(x)) << x << "," << y;
}

TEST(ImageDraw, ClippedPictureAsksOnlyForItsVisiblePart) {
  Picture pic(100, 50, 3);
  platform::Surface surface(300, 200);
  SoftDC dc(&surface);
  dc.SetClipRect(50, 0, 299, 199);
  RECT vis;
  ASSERT_EQ(Draw(dc, pic, {0, 0, 199, 99}, nullptr, nullptr, &vis), 1);
  // Doubled across, device column 50 gives 50 * 100 / 200 = source column 25.
  EXPECT_EQ(vis.left, MulDiv64(50, 100, 200));  // magnification: MulDiv64(L, c, d)
  dc.SetClipRect(20, 0, 299, 199);
  ASSERT_EQ(Draw(dc, pic, {0, 0, 49, 24}, nullptr, nullptr, &vis), 1);
  // Halved, the visible part starts one past the scaled position of the column before the clip: 19
  // * 100 / 50 + 1 = 39, where scaling column 20 itself would give 40.
  EXPECT_EQ(vis.left, MulDiv64(20 - 1, 100, 50) + 1);  // reduction
  dc.SetClipRect(250, 150, 299, 199);
  RECT src{0, 0, 99, 49};
  ImageBandINFO info;
  RECT dest{0, 0, 99, 49};
  EXPECT_EQ(dc.BeginImage(&dest, &src, nullptr, 3, nullptr, &info), 0);  // misses the clip
}

TEST(ImageDraw, ReducedMonoPictureKeepsBlackPixels) {
  Picture pic(8, 4, 0);
  // A set bit is white, and the constructor left every bit clear. Eight pixels fill one byte, so
  // rows[n] is picture row n.
  std::fill(pic.rows.begin(), pic.rows.end(), 0xFF);
  pic.rows[0] = 0xBF;  // (1, 0) black
  pic.rows[3] = 0xFE;  // (7, 3) black
  platform::Surface surface(4, 2, 0x123456);
  SoftDC dc(&surface);
  ASSERT_EQ(Draw(dc, pic, {0, 0, 3, 1}), 1);
  // At half size (1, 0) falls to output (0, 0) and (7, 3) to (3, 1); a single black source pixel
  // is enough to turn the output black.
  EXPECT_EQ(surface.at(0, 0), 0u);
  EXPECT_EQ(surface.at(3, 1), 0u);
  EXPECT_EQ(surface.at(1, 0), 0xFFFFFFu);
  EXPECT_EQ(surface.at(2, 1), 0xFFFFFFu);
}

TEST(ImageDraw, RotatedPaletteKeyWorksOnACopy) {
  Picture pic(20, 10, 2);
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = uint32_t(i) * 0x010101u;
  // The picture's indices run from 0 to 46, so entry 7 is really used, for instance by (7, 0) and
  // (4, 1), while 255 is not.
  palette[7] = 0xFFFFFF;  // brightest, first on ties with 255
  std::vector<uint32_t> before = palette;
  platform::Surface surface(80, 80, 0x00FF00);
  SoftDC dc(&surface);
  // A pure rotation, since 0.64 + 0.36 = 1: the 200 source pixels keep their area, and the loose
  // bounds on the painted count allow for slanted edges.
  WorldMATRIX rot{0.8f, 0.6f, -0.6f, 0.8f, 40, 5};
  dc.SetWorldTransform(rot);
  ASSERT_EQ(Draw(dc, pic, {0, 0, 19, 9}, palette.data()), 1);
  EXPECT_EQ(palette, before);  // the caller's palette is untouched
  EXPECT_EQ(surface.at(0, 79), 0x00FF00u);  // surroundings untouched
  // Somewhere inside, the picture's colours replaced the white.
  int painted = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) painted += surface.at(x, y) != 0x00FF00u;
  EXPECT_GT(painted, 150);
  EXPECT_LT(painted, 20 * 10 * 2);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST(ImageDraw, BadBandsFromAReaderAreIgnored) {
  Picture pic(10, 10, 3);
  platform::Surface surface(20, 20, 0x111111);
  SoftDC dc(&surface);
  RECT src{0, 0, 9, 9}, dest{0, 0, 9, 9};
  ImageBandINFO info{};
  ASSERT_EQ(dc.BeginImage(&dest, &src, nullptr, 3, nullptr, &info), 1);
  RECT outside{0, 5, 9, 12};
  dc.DrawImageBand(&outside, 30);  // rows past the picture
  RECT narrow{0, 0, 9, 0};
  dc.DrawImageBand(&narrow, 10);  // stride shorter than a row
  RECT huge{0, 0, 9, 9};
  // The stride passes as long enough for a row, but ten rows of it claim ten times the buffer.
  dc.DrawImageBand(&huge, int(info.size));  // more than the band buffer holds
  dc.EndImage();
  EXPECT_EQ(surface.at(0, 0), 0x111111u);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST(ImageDraw, TilesRepeatTheCell) {
  Picture pic(4, 3, 3);
  platform::Surface surface(20, 12, 0);
  SoftDC dc(&surface);
  // Phase 0 with cells of 8 by 6, twice the picture's size. Twenty columns hold two and a half
  // cells, so the last one is cut, and x % 8 is the position within a cell.
  ImageTILE tile{0, 0, 19, 11, 0, 0, 8, 6, 0, 0};
  RECT src{0, 0, 3, 2};
  ImageBandINFO info{};
  ASSERT_EQ(dc.BeginScaledImage(&tile, &src, 3, nullptr, &info), 1);
  std::memcpy(info.buffer, pic.rows.data(), pic.rows.size());
  RECT band{0, 0, 3, 2};
  dc.DrawScaledImageBand(&band, pic.stride);
  dc.EndScaledImage();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      int sx = ImageSourceOf(x % 8, 4, 8), sy = ImageSourceOf(y % 6, 3, 6);
      EXPECT_EQ(surface.at(x, y), 0x5A0000u | uint32_t(sy << 8) | uint32_t(sx)) << x << "," << y;
    }
}

TEST(ImageDraw, GreyConversion) {
  uint8_t rgb[6] = {0, 0, 0, 255, 255, 255}, grey[2];
  // Both ends of the range must survive exactly; channel weights summing to slightly less than one
  // could turn white into 254.
  ConvertRgbRowsToGrey(grey, rgb, 2, 6, 2, 1);
  EXPECT_EQ(grey[0], 0);
  EXPECT_EQ(grey[1], 255);
}

}  // namespace
