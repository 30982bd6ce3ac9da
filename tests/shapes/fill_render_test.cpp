/*
 * Checks pattern and gradient fills pixel by pixel against values worked out in the tests.
 * SurfaceCONTEXT plays the device: the fill functions draw through its two callbacks, which write
 * into a memory surface that the tests then read. The linear and radial checks run from black to
 * blue, so the blue channel alone tells the position on the ramp, with one or two levels allowed
 * for rounding. Some calls have no check after them and only have to return normally.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "graphics/core/devicecontext.h"
#include "platform/surface.h"
#include "shapes/fill_render.h"

namespace {

// A context over a surface that records spans and 8-bit bands.
class SurfaceCONTEXT : public DeviceCONTEXT {
 public:
  SurfaceCONTEXT(int w, int h) : surface(w, h, 0x123456) {
    width = w;
    height = h;
    flags = kDevEngineFills;
    // The lambda captures nothing and gets its object back through the device argument. Both x1
    // and x2 are drawn, and the colour's top byte is dropped.
    PutSpan = [](DeviceINFO* d, int x1, int x2, int y, int, uint32_t c) {
      auto* s = static_cast<SurfaceCONTEXT*>(d);
      for (int x = x1; x <= x2; ++x) s->surface.set(x, y, c & 0xFFFFFF);
    };
    PutImageBand = [](DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int, uint32_t) {
      auto* s = static_cast<SurfaceCONTEXT*>(d);
      // Each band byte is a palette index. Rows lie stride bytes apart, which need not equal the
      // width.
      for (int r = 0; r < band->rows; ++r)
        for (int i = 0; i < band->width; ++i)
          s->surface.set(x + i, y + r, band->palette[band->Rows()[size_t(r) * band->stride + i]]);
    };
  }
  platform::Surface surface;
};

int Blue(const platform::Surface& s, int x, int y) { return int(s.at(x, y) & 0xFF); }

TEST(FillRender, PatternsMatchTheTable) {
  for (int no = 0; no < kPatternCount; ++no) {
    SurfaceCONTEXT dc(40, 40);
    FillSTRUCT fill;
    fill.Type = kFillPattern;
    fill.PatternNo = no;
    // Right and bottom name the last pixel, so 0 to 39 covers the 40 pixel surface.
    RECT box{0, 0, 39, 39};
    ScanFillPattern(&dc, 0xFFFFFF, 0x000000, fill, box, box);
    const PatternBITMAP* b = GetPatternBitmap(no, 1);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // The highest bit is the leftmost pixel: x = 10 reads bit 7 - 2 = 5. A pattern repeats
        // every 8 pixels across and every b->rows down, and a set bit takes the first colour.
        int bit = (b->bits[y % b->rows] >> (7 - x % 8)) & 1;
        ASSERT_EQ(dc.surface.at(x, y), bit ? 0xFFFFFFu : 0u) << "pattern " << no << " at " << x << "," << y;
      }
  }
  FillSTRUCT wild;
  wild.PatternNo = 999;  // a title's number past the table uses its last entry
  SurfaceCONTEXT dc(8, 8);
  RECT box{0, 0, 7, 7};
  ScanFillPattern(&dc, 0xFFFFFF, 0, wild, box, box);
}

TEST(FillRender, LinearGradientFollowsTheProjection) {
  struct Case {
    int32_t angle;
    bool horizontal, reversed;
  };
  // Angles are in ten-thousandths of a degree, so 900000 is a quarter turn. There the ramp climbs
  // the screen: the bottom row is black and the top row full blue.
  for (Case c : {Case{0, true, false}, Case{900000, false, true}, Case{1800000, true, true}, Case{2700000, false, false}}) {
    SurfaceCONTEXT dc(256, 256);
    FillSTRUCT fill;
    fill.Type = kFillLinear;
    fill.Angle = c.angle;
    RECT box{0, 0, 255, 255};
    ScanGradientLinear(&dc, 0x000000, 0x0000FF, fill, box, box);
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 5) {
        // With 256 pixels for 256 levels, the coordinate itself is the expected blue value.
        int along = c.horizontal ? x : y;
        int want = c.reversed ? 255 - along : along;
        ASSERT_LE(std::abs(Blue(dc.surface, x, y) - want), 1) << c.angle << " at " << x << "," << y;
      }
  }
}

TEST(FillRender, RadialGradientRingsByDistance) {
  SurfaceCONTEXT dc(201, 201);
  FillSTRUCT fill;
  fill.Type = kFillRadial;
  RECT box{0, 0, 200, 200};
  ScanGradientRadial(&dc, 0x000000, 0x0000FF, fill, box, box);
  // Half the diagonal of the box, about 141.4, is where the ramp reaches black. At (150, 100) the
  // distance is 50, so the expected blue is 255 - 90.2, rounded to 165.
  double R = std::sqrt(2.0) * 100;
  for (int y = 0; y <= 200; y += 7)
    for (int x = 0; x <= 200; x += 7) {
      double d = std::hypot(x - 100.0, y - 100.0);
      int want = int(std::lround(255 - 255 * d / R));
      ASSERT_LE(std::abs(Blue(dc.surface, x, y) - want), 2) << x << "," << y;
    }
  EXPECT_EQ(Blue(dc.surface, 100, 100), 255);
  // a centre far outside the box is held at its edge
  fill.OX = 1 << 30;
  fill.OY = -(1 << 30);
  ScanGradientRadial(&dc, 0x000000, 0x0000FF, fill, box, box);
  ScanGradientConical(&dc, 0x000000, 0x0000FF, fill, box, box);
  ScanGradientRectangular(&dc, 0x000000, 0x0000FF, fill, box, box);
}

TEST(FillRender, OnePixelWideLinearGradientIsDefined) {
  SurfaceCONTEXT dc(4, 20);
  FillSTRUCT fill;
  fill.Type = kFillLinear;
  RECT box{2, 0, 2, 19};
  ScanGradientLinear(&dc, 0x000010, 0x0000FF, fill, box, box);
  // no run along the gradient: a one-entry table, which holds the ramp's middle
  uint32_t ramp[256];
  BuildGradientRamp(0x000010, 0x0000FF, ramp);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(dc.surface.at(2, y), ramp[128]);
  RECT dot{1, 1, 1, 1};
  ScanGradientRectangular(&dc, 0x000020, 0x0000FF, fill, dot, dot);
  EXPECT_EQ(dc.surface.at(1, 1), 0x20u);
}

TEST(FillRender, StopTables) {
  FillSTRUCT none;
  FillSTRUCT two;
  two.CustomColor = std::make_unique<ScriptARRAY>(kClassCustomColorStruct);
  // Stops at 0 and 16384 span the whole range with matching colours, which must give the same
  // table as a fill with no stops at all.
  for (int32_t v : {0, 16384}) {
    auto* s = new CustomColorStruct;
    s->Pos = v;
    s->Color = v;
    two.CustomColor->Add(s);
  }
  EXPECT_EQ(InterpolateGradientStops(none, 300), InterpolateGradientStops(two, 300));
  // The first call is held at 2048, the second returns its length of 100, and the third shows that
  // an empty length still gives one step.
  EXPECT_EQ(GradientStepCount(12, 100000), 2048);
  EXPECT_EQ(GradientStepCount(2, 100), 100);
  EXPECT_EQ(GradientStepCount(0, 0), 1);
  // stop positions out of order or past the whole stay inside the table
  FillSTRUCT wild;
  wild.CustomColor = std::make_unique<ScriptARRAY>(kClassCustomColorStruct);
  for (int32_t pos : {0, 90000, -5000, 8000}) {
    auto* s = new CustomColorStruct;
    s->Pos = pos;
    s->Color = 16384;
    wild.CustomColor->Add(s);
  }
  // Only the table's size is checked here, not the colours that such stops give.
  EXPECT_EQ(InterpolateGradientStops(wild, 64).size(), 64u);
}

TEST(FillRender, AngleSinCosExactAtQuarterTurns) {
  double s, c;
  // Compared without tolerance, since the library's sine of pi is about 1e-16 and not 0. The
  // second angle is 540 degrees, which must come out as exactly 180.
  AngleSinCos(&s, &c, -900000);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(c, 0);
  AngleSinCos(&s, &c, 3600000 + 1800000);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, -1);
}

}  // namespace
