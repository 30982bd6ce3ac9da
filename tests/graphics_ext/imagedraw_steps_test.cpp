// The row scaler steps its source pixel per column and row and copies runs; here every device
// pixel is checked against the nearest-neighbour formula ImageSourceOf, worked out per pixel,
// over sizes and scales whose stepped remainders hit the divisor exactly, clip edges inside a
// run, mirrors, quarter turns, tiles and the band heights a reader may use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/imagedraw.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"

namespace {

constexpr uint32_t kBackground = 0x0A0B0C;

// The colour a device shows for source pixel (x, y) of a picture of the given type: 24 and 32-bit
// pixels name both coordinates, 8-bit ones an index mixed from them (palette i -> i * 0x010101).
uint32_t PixelColour(int type, int x, int y) {
  if (type == 2) {
    uint32_t i = uint32_t(x * 7 + y * 13) & 0xFF;
    return i * 0x010101u;
  }
  return uint32_t(x & 0xFF) | (uint32_t(y & 0xFF) << 8) | (uint32_t(((x >> 8) & 15) | ((y >> 8) << 4)) << 16);
}

// Source (x, y) black in a 1-bit picture.
bool MonoBlack(int x, int y) { return (x * 3 + y * 5) % 7 == 0; }

struct TestPICTURE {
  int w, h, type, stride;
  std::vector<uint8_t> rows;
  TestPICTURE(int w_, int h_, int type_) : w(w_), h(h_), type(type_) {
    stride = type == 0 ? (w + 7) / 8 : type == 3 ? 3 * w : type == 4 ? 4 * w : w;
    rows.assign(size_t(stride) * size_t(h), type == 0 ? 0xFF : 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rows[size_t(y) * size_t(stride)];
        uint32_t c = PixelColour(type, x, y);
        switch (type) {
          case 0:
            if (MonoBlack(x, y)) p[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            break;
          case 2: p[x] = uint8_t(c); break;
          case 3: p[3 * x] = uint8_t(c), p[3 * x + 1] = uint8_t(c >> 8), p[3 * x + 2] = uint8_t(c >> 16); break;
          default: std::memcpy(p + 4 * x, &c, 4), p[4 * x + 3] = 0x77; break;
        }
      }
  }
};

// Bands of `bandRows` source rows (0: as many as the buffer holds) inside the visible rectangle.
template <typename DrawBand>
void Deliver(const TestPICTURE& pic, const RECT& vis, const ImageBandINFO& info, int bandRows, DrawBand draw) {
  int most = std::max(1, int(info.size / uint32_t(pic.stride)));
  int n = bandRows > 0 ? std::min(bandRows, most) : most;
  for (int y = vis.top; y <= vis.bottom; y += n) {
    int k = std::min(n, vis.bottom - y + 1);
    std::memcpy(info.buffer, &pic.rows[size_t(y) * size_t(pic.stride)], size_t(k) * size_t(pic.stride));
    RECT band{0, y, pic.w - 1, y + k - 1};
    draw(&band, pic.stride);
  }
}

// A quarter turn as the world transform: x' = m21·y + dx, y' = m12·x + dy.
struct TURN {
  int m12, m21;
};

struct StepCASE {
  const char* name;
  int sw, sh;          // picture size
  RECT dest;           // logical rectangle (device pixels without a turn)
  RECT clip;           // device clip rectangle
  TURN turn;           // {0, 0}: none
  int dx, dy;          // translation of the turn
};

void PrintTo(const StepCASE& c, std::ostream* os) { *os << c.name; }

class ImageSteps : public ::testing::TestWithParam<StepCASE> {};

TEST_P(ImageSteps, EveryDevicePixelTakesTheFormulasSourcePixel) {
  const StepCASE& c = GetParam();
  const bool turned = c.turn.m12 != 0;
  // Device corners: P0 = (left, top), P1 = (right, top), P3 = (left, bottom).
  auto map = [&](int x, int y) {
    return turned ? POINT{c.turn.m21 * y + c.dx, c.turn.m12 * x + c.dy} : POINT{x, y};
  };
  POINT p0 = map(c.dest.left, c.dest.top), p1 = map(c.dest.right, c.dest.top), p3 = map(c.dest.left, c.dest.bottom);
  int left = std::min({p0.x, p1.x, p3.x}), right = std::max({p0.x, p1.x, p3.x});
  int top = std::min({p0.y, p1.y, p3.y}), bottom = std::max({p0.y, p1.y, p3.y});
  const int d = right - left + 1, e = bottom - top + 1;
  // Device x runs along the source x axis (no turn) or the source y axis (turned); mirrored when
  // the corresponding edge runs backwards.
  const bool flipX = turned ? p3.x < p0.x : p1.x < p0.x;
  const bool flipY = turned ? p1.y < p0.y : p3.y < p0.y;

  for (int type : {2, 3, 4, 0})
    for (int bandRows : {0, 1, 3}) {
      if (type == 0 && bandRows != 0) continue;  // black merging is within a band
      SCOPED_TRACE("type " + std::to_string(type) + " band rows " + std::to_string(bandRows));
      TestPICTURE pic(c.sw, c.sh, type);
      std::vector<uint32_t> palette(256);
      for (int i = 0; i < 256; ++i) palette[size_t(i)] = uint32_t(i) * 0x010101u;
      platform::Surface surface(160, 120, kBackground);
      SoftDC dc(&surface);
      dc.SetClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      if (turned) dc.SetWorldTransform(WorldMATRIX{0, float(c.turn.m12), float(c.turn.m21), 0, float(c.dx), float(c.dy)});
      RECT dest = c.dest, vis{0, 0, c.sw - 1, c.sh - 1};
      ImageBandINFO info{};
      ASSERT_EQ(dc.BeginImage(&dest, &vis, nullptr, type, palette.data(), &info), 1);
      EXPECT_EQ(info.layout, turned ? 2 : 0);
      Deliver(pic, vis, info, bandRows, [&](const RECT* b, int s) { dc.DrawImageBand(b, s); });
      dc.EndImage();
      // The visible clip: the surface bounds it.
      int cl = std::max(c.clip.left, 0), ct = std::max(c.clip.top, 0);
      int cr = std::min(c.clip.right, surface.width() - 1), cb = std::min(c.clip.bottom, surface.height() - 1);
      int wrong = 0;
      for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
          uint32_t want = kBackground;
          if (x >= left && x <= right && y >= top && y <= bottom && x >= cl && x <= cr && y >= ct && y <= cb) {
            int u = flipX ? right - x : x - left, v = flipY ? bottom - y : y - top;
            // Frame axes: u over d device columns, v over e device rows.
            int su = ImageSourceOf(u, turned ? c.sh : c.sw, d), sv = ImageSourceOf(v, turned ? c.sw : c.sh, e);
            int sx = turned ? sv : su, sy = turned ? su : sv;
            if (type != 0) {
              want = PixelColour(type, sx, sy);
            } else {
              // A reduced 1-bit picture: black when any source pixel merged into it is black,
              // from the pixel after the previous output pixel's source (within the visible part).
              int lu = u > 0 ? ImageSourceOf(u - 1, turned ? c.sh : c.sw, d) + 1 : 0;
              int lv = v > 0 ? ImageSourceOf(v - 1, turned ? c.sw : c.sh, e) + 1 : 0;
              lu = std::max(std::min(lu, su), turned ? int(vis.top) : int(vis.left));
              lv = std::max(std::min(lv, sv), turned ? int(vis.left) : int(vis.top));
              bool black = false;
              for (int a = lu; a <= su; ++a)
                for (int b = lv; b <= sv; ++b) black |= turned ? MonoBlack(b, a) : MonoBlack(a, b);
              want = black ? 0 : 0xFFFFFF;
            }
          }
          if (surface.at(x, y) != want && ++wrong <= 5)
            ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << surface.at(x, y) << " want " << want;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(WorkBuffersInUse(), 0);
    }
}

constexpr RECT kAll{-1000, -1000, 1000, 1000};

const StepCASE kStepCases[] = {
    {"identity", 37, 23, {10, 5, 46, 27}, kAll, {}, 0, 0},
    {"double", 37, 23, {0, 0, 73, 45}, kAll, {}, 0, 0},
    {"double_plus_one", 37, 23, {1, 2, 75, 48}, kAll, {}, 0, 0},
    {"double_minus_one", 37, 23, {3, 1, 75, 45}, kAll, {}, 0, 0},
    {"odd_magnify", 13, 11, {4, 4, 4 + 96, 4 + 82}, kAll, {}, 0, 0},
    {"one_more", 99, 60, {0, 0, 99, 60}, kAll, {}, 0, 0},
    {"one_less", 101, 61, {2, 3, 101, 62}, kAll, {}, 0, 0},
    {"half", 74, 46, {5, 5, 41, 27}, kAll, {}, 0, 0},
    {"half_plus_one", 75, 47, {5, 5, 42, 28}, kAll, {}, 0, 0},
    {"reduce_prime", 97, 89, {0, 0, 12, 16}, kAll, {}, 0, 0},
    {"single_pixel_source", 1, 1, {20, 30, 50, 40}, kAll, {}, 0, 0},
    {"to_single_pixel", 31, 17, {7, 8, 7, 8}, kAll, {}, 0, 0},
    {"one_column", 1, 40, {3, 3, 70, 100}, kAll, {}, 0, 0},
    {"clip_inside_runs", 37, 23, {0, 0, 110, 68}, {13, 9, 96, 58}, {}, 0, 0},
    {"clip_reduced", 97, 89, {-10, -7, 60, 50}, {5, 3, 40, 33}, {}, 0, 0},
    {"off_the_top_left", 40, 30, {-45, -33, 79, 59}, kAll, {}, 0, 0},
    {"off_the_bottom_right", 40, 30, {100, 80, 219, 179}, kAll, {}, 0, 0},
    {"mirror_x", 37, 23, {80, 2, 6, 40}, kAll, {}, 0, 0},
    {"mirror_y", 37, 23, {2, 90, 91, 10}, kAll, {}, 0, 0},
    {"mirror_both_clipped", 37, 23, {150, 100, -10, -5}, {11, 7, 100, 77}, {}, 0, 0},
    {"mirror_reduce", 97, 89, {60, 50, 3, 2}, kAll, {}, 0, 0},
    {"mirror_one_more", 99, 60, {99, 60, 0, 0}, {1, 1, 98, 59}, {}, 0, 0},
    {"turn", 19, 13, {0, 0, 18, 12}, kAll, {1, -1}, 30, 2},
    {"turn_magnify", 19, 13, {0, 0, 40, 30}, kAll, {1, -1}, 60, 5},
    {"turn_mirror_x", 19, 13, {0, 0, 50, 25}, kAll, {1, 1}, 3, 4},
    {"turn_mirror_y", 19, 13, {0, 0, 50, 25}, kAll, {-1, -1}, 70, 90},
    {"turn_both_reduce_clipped", 61, 47, {0, 0, 25, 33}, {10, 60, 60, 100}, {-1, 1}, 20, 90},
    {"turn_clip_inside_runs", 19, 13, {0, 0, 57, 41}, {9, 7, 33, 51}, {1, -1}, 50, 0},
};
INSTANTIATE_TEST_SUITE_P(Scales, ImageSteps, ::testing::ValuesIn(kStepCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Tiles of a picture fill: every tile takes the formula within its cell, the phase moving the
// grid and the clip cutting tiles inside their runs.
struct TileCASE {
  const char* name;
  int sw, sh;
  ImageTILE tile;
  RECT clip;
};

TEST(ImageSteps, TilesTakeTheFormulaInEveryCell) {
  const TileCASE cases[] = {
      {"exact", 4, 3, {0, 0, 159, 119, 0, 0, 8, 6, 0, 0}, kAll},
      {"odd_cells_phase", 5, 4, {3, 2, 150, 110, 5000, 9000, 13, 11, 0, 0}, {7, 5, 140, 100}},
      {"reduced_cells", 23, 19, {0, 0, 159, 119, 0, 0, 9, 7, 0, 0}, {1, 1, 101, 77}},
  };
  for (const TileCASE& c : cases)
    for (int type : {2, 3, 4}) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      TestPICTURE pic(c.sw, c.sh, type);
      std::vector<uint32_t> palette(256);
      for (int i = 0; i < 256; ++i) palette[size_t(i)] = uint32_t(i) * 0x010101u;
      platform::Surface surface(160, 120, kBackground);
      SoftDC dc(&surface);
      dc.SetClipRect(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
      RECT src{0, 0, c.sw - 1, c.sh - 1};
      ImageBandINFO info{};
      ASSERT_EQ(dc.BeginScaledImage(&c.tile, &src, type, palette.data(), &info), 1);
      Deliver(pic, src, info, 2, [&](const RECT* b, int s) { dc.DrawScaledImageBand(b, s); });
      dc.EndScaledImage();
      const int cw = c.tile.cellWidth, ch = c.tile.cellHeight;
      const int ox = c.tile.left + (cw * c.tile.phaseX >> 14), oy = c.tile.top + (ch * c.tile.phaseY >> 14);
      int cl = std::max({c.clip.left, c.tile.left, 0}), ct = std::max({c.clip.top, c.tile.top, 0});
      int cr = std::min({c.clip.right, c.tile.right, 159}), cb = std::min({c.clip.bottom, c.tile.bottom, 119});
      int wrong = 0;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
          uint32_t want = kBackground;
          if (x >= cl && x <= cr && y >= ct && y <= cb) {
            int u = ((x - ox) % cw + cw) % cw, v = ((y - oy) % ch + ch) % ch;
            want = PixelColour(type, ImageSourceOf(u, c.sw, cw), ImageSourceOf(v, c.sh, ch));
          }
          if (surface.at(x, y) != want && ++wrong <= 5)
            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << surface.at(x, y) << " want " << want;
        }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
