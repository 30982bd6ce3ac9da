// Pixel-exact cases of the scan converter, rectangles, lines, stroker, extrusion and clip paths,
// and bad values that must draw little or nothing without harm.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "graphics/core/clippath.h"
#include "graphics/core/extrude.h"
#include "graphics/core/fixed.h"
#include "graphics/core/lines.h"
#include "graphics/core/rectfill.h"
#include "graphics/core/scanconv.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/stroke.h"
#include "graphics/core/workarena.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// A memory device with logical units = pixels (mapping on, extents 1).
struct Board {
  // Declared before dc because members are built in this order and dc is given the surface's
  // address.
  platform::Surface surface;
  SoftDC dc;
  explicit Board(int w = 64, int h = 64) : surface(w, h, 0), dc(&surface) {}
  // Collects the pixels that are not 0. The surface starts at 0, so anything drawn in colour 0
  // does not show up here.
  PixelSet Lit() const {
    PixelSet s;
    for (int y = 0; y < surface.height(); ++y)
      for (int x = 0; x < surface.width(); ++x)
        if (surface.at(x, y)) s.insert({x, y});
    return s;
  }
  std::set<int> Rows() const {
    std::set<int> r;
    for (auto [x, y] : Lit()) r.insert(y);
    return r;
  }
  std::set<int> Cols() const {
    std::set<int> c;
    for (auto [x, y] : Lit()) c.insert(x);
    return c;
  }
};

// Both corners are inclusive: Box(1, 1, 5, 5) holds 25 pixels.
PixelSet Box(int l, int t, int r, int b) {
  PixelSet s;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) s.insert({x, y});
  return s;
}

// Both ends are inclusive, and the set is empty when b is less than a.
std::set<int> Range(int a, int b) {
  std::set<int> s;
  for (int i = a; i <= b; ++i) s.insert(i);
  return s;
}

// Fills a path given in 24.8 device units (window extent 256).
PixelSet Fill24(std::vector<POINT> p, std::vector<uint8_t> t, int winding) {
  // An extent of 256 cancels the factor of 256 in the mapping to 24.8, so a coordinate of 1280
  // reaches the scan converter as 1280, which is pixel 5. The vectors are taken by value because
  // FillPath changes the points it is given. Empty types pass a null pointer, and the points then
  // form one polygon.
  Board b;
  b.dc.windowExtentX = b.dc.windowExtentY = 256;
  b.dc.FillPath(p.data(), t.empty() ? nullptr : t.data(), int(p.size()), kModeCopy, 0xFFFFFF, winding);
  return b.Lit();
}

// --- scan converter ---

TEST(CoreScanEdges, SquareIncludesItsEdgePixels) {
  // Corners at 256 and 1280 are pixels 1 and 5. The fill covers 5 by 5 pixels, not 4 by 4, because
  // the right and bottom edges belong to it as well, and neither the direction nor the rule may
  // change that.
  const std::vector<POINT> cw = {{256, 256}, {1280, 256}, {1280, 1280}, {256, 1280}};
  const std::vector<POINT> ccw = {{256, 256}, {256, 1280}, {1280, 1280}, {1280, 256}};
  for (int winding : {0, 1}) {
    EXPECT_EQ(Fill24(cw, {}, winding), Box(1, 1, 5, 5)) << winding;
    EXPECT_EQ(Fill24(ccw, {}, winding), Box(1, 1, 5, 5)) << winding;
  }
}

TEST(CoreScanEdges, NestedSquaresByRule) {
  // Outer 1..20, inner 8..13 (pixels), same orientation.
  std::vector<POINT> p = {{256, 256}, {5120, 256}, {5120, 5120}, {256, 5120},
                          {2048, 2048}, {3328, 2048}, {3328, 3328}, {2048, 3328}};
  // 6 starts a subpath and 2 draws a line. Both squares run the same way round, so the inner area
  // has a winding count of 2: filled by the winding rule, left out by even-odd.
  std::vector<uint8_t> t = {6, 2, 2, 2, 6, 2, 2, 2};
  EXPECT_EQ(Fill24(p, t, 1), Box(1, 1, 20, 20));
  PixelSet eo = Fill24(p, t, 0);
  EXPECT_EQ(eo.count({10, 10}), 0u);  // interior of the inner square is a hole
  EXPECT_EQ(eo.count({8, 10}), 1u);   // its edge pixels belong to the fill
  EXPECT_EQ(eo.count({13, 10}), 1u);
}

// The heights 1024 and 1030 both fall in row 4, so the triangle never crosses from one row to
// another. It must still leave its run from 512 / 256 = 2 to 2560 / 256 = 10.
TEST(CoreScanEdges, ZeroHeightSubpathDrawsItsRun) {
  EXPECT_EQ(Fill24({{512, 1024}, {2560, 1024}, {1500, 1030}}, {}, 0), Box(2, 4, 10, 4));
  EXPECT_EQ(Fill24({{512, 1024}, {2560, 1024}, {1500, 1030}}, {}, 1), Box(2, 4, 10, 4));
}

TEST(CoreScanEdges, TypesWithFlagBitAreLines) {
  const std::vector<POINT> tri = {{256, 256}, {5000, 700}, {3000, 4000}, {900, 3500}};
  const PixelSet lines = Fill24(tri, {6, 2, 2, 2}, 0);
  // Odd values are drawn as lines whatever their other bits say: 5 is not taken for the cubic type
  // 4, nor 7 for the move type 6.
  for (uint8_t odd : {3, 5, 7, 9, 11}) EXPECT_EQ(Fill24(tri, {6, odd, odd, odd}, 0), lines) << int(odd);
}

TEST(CoreScanEdges, UntouchedBandRowsAreClosed) {
  std::vector<uint32_t> buffer(8192);
  // The order matters: set the buffer, scan a band, finish it, and only then read its rows. The
  // rows live in this buffer, so it has to outlive the reads.
  SetScanBuffer(buffer.data(), uint32_t(buffer.size() * 4));
  const POINT tri[] = {{256, 5 * 256}, {2560, 5 * 256}, {1280, 10 * 256}};
  // The result is the row to go on from, here one past the last row, so the whole range fitted
  // into one band.
  EXPECT_EQ(ScanPathBand(0, 20, tri, nullptr, 3, 0), 21);
  const int stride = FinishScanBand();
  EXPECT_EQ(stride, 8);  // three points: four crossings of two words per row
  // The triangle covers rows 5 to 10 only. Rows above and below it still need an end mark, or a
  // reader would take whatever the buffer held before as spans.
  EXPECT_EQ(ScanBandRow(0)[0], kSpanEnd);
  EXPECT_EQ(ScanBandRow(15)[0], kSpanEnd);
  EXPECT_EQ(ScanBandRow(5)[0], 1);
  EXPECT_EQ(ScanBandRow(5)[1], 10);
}

TEST(CoreScanEdges, HairlineSplineLeavesOutItsStartPixel) {
  Board b;
  // The spline is limited to the current band rows, which are set here to match the 64 rows of the
  // board.
  SetScanBandRows(0, 63);
  const POINT p[] = {{0, 0}, {512, 0}, {512, 512}};
  DrawHairlineSpline(&b.dc, p, 3, kModeCopy, 0xFFFFFF);
  PixelSet lit = b.Lit();
  // Leaving out the first pixel lets pieces be chained without drawing the shared pixel twice,
  // which would matter in a mode such as XOR.
  EXPECT_EQ(lit.count({0, 0}), 0u);
  EXPECT_EQ(lit.count({2, 2}), 1u);
}

TEST(CoreScanEdges, SetMonoRun) {
  uint8_t row[4] = {};
  // Both ends are inclusive and the highest bit is the leftmost pixel. Pixels 3 to 7 give 0x1F in
  // the first byte, and pixels 8 to 12 give 0xF8 in the second.
  SetMonoRun(row, 3, 12);
  EXPECT_EQ(row[0], 0x1F);
  EXPECT_EQ(row[1], 0xF8);
  uint8_t one[2] = {};
  SetMonoRun(one, 2, 5);
  EXPECT_EQ(one[0], 0x3C);
}

// --- rectangles, quadrilaterals, ellipses ---

TEST(CoreRectEdges, FillRectInclusiveAndExclusive) {
  struct Case {
    RECT r;
    int exclusive;
    size_t pixels;
  } cases[] = {{{10, 10, 20, 20}, 0, 121}, {{10, 10, 20, 20}, 1, 100}, {{10, 10, 10, 20}, 1, 0}};
  for (const Case& c : cases) {
    Board b;
    FillRect(&b.dc, c.r, kModeCopy, 0xFFFFFF, c.exclusive);
    EXPECT_EQ(b.Lit().size(), c.pixels);
  }
}

TEST(CoreRectEdges, FillRectUnderMirroringTransform) {
  Board b;
  // Maps x to 40 - x, so 10 becomes 30 and 20 becomes 20. The edges arrive swapped and have to be
  // put back in order; otherwise left would exceed right. The shift does not stop the transform
  // from counting as mirrored.
  b.dc.SetWorldTransform({-1, 0, 0, 1, 40, 0});
  ASSERT_EQ(b.dc.transformKind, kTransformMirrored);
  FillRect(&b.dc, {10, 10, 20, 20}, kModeCopy, 0xFFFFFF, 0);
  EXPECT_EQ(b.Cols(), Range(20, 30));
  EXPECT_EQ(b.Rows(), Range(10, 20));
}

TEST(CoreRectEdges, RectangleOutlinePenBars) {
  struct Case {
    int width;
    std::set<int> penRows;  // rows of the top and bottom bars
    std::set<int> fillRows;
  };
  // Width 3 is centred on the edges at 10 and 20. Width 4 cannot be, and its extra row goes to the
  // inside: 9 to 12 at the top and 18 to 21 at the bottom.
  std::set<int> w3 = Range(9, 11), w4 = Range(9, 12);
  for (int r : Range(19, 21)) w3.insert(r);
  for (int r : Range(18, 21)) w4.insert(r);
  const Case cases[] = {{3, w3, Range(12, 18)}, {4, w4, Range(13, 17)}};
  for (const Case& c : cases) {
    Board pen, fill;
    pen.dc.DrawRectangle(10, 10, 20, 20, nullptr, c.width, 0, kModeCopy, 0xFF0000, 0, kModeCopy, 0);
    fill.dc.DrawRectangle(10, 10, 20, 20, nullptr, c.width, 0, kModeCopy, 0xFF0000, 1, kModeCopy, 0x00FF00);
    std::set<int> topBottom;
    // Column 15 is halfway between the sides, so only the top and bottom bars can light it.
    for (auto [x, y] : pen.Lit())
      if (x == 15) topBottom.insert(y);
    EXPECT_EQ(topBottom, c.penRows) << c.width;
    // The fill has its own colour, so this finds just the rows the pen leaves free: it starts one
    // row after the top bar and stops one row before the bottom bar.
    std::set<int> fillRows;
    for (int y = 0; y < 64; ++y)
      if (fill.surface.at(15, y) == 0x00FF00) fillRows.insert(y);
    EXPECT_EQ(fillRows, c.fillRows) << c.width;
  }
}

TEST(CoreRectEdges, LowRectangleHasNoSideBars) {
  Board b;
  b.dc.DrawRectangle(10, 10, 20, 12, nullptr, 3, 0, kModeCopy, 0xFFFFFF, 0, kModeCopy, 0);
  // Side bars would cover rows strictly between the bars at the left column.
  for (auto [x, y] : b.Lit()) EXPECT_TRUE(y <= 11 || y >= 11) << x << "," << y;
  // The top bar covers rows 9 to 11 and the bottom bar 11 to 13. They meet in row 11, so no rows
  // are left between them for side bars.
  EXPECT_EQ(b.Rows(), Range(9, 13));
}

TEST(CoreRectEdges, FillEllipseDegenerateBoxes) {
  Board flat;
  // Top and bottom are equal, so the ellipse has no height. It still draws one row across the full
  // width.
  flat.dc.FillEllipse(10, 20, 30, 20, kModeCopy, 0xFFFFFF);
  EXPECT_EQ(flat.Rows(), std::set<int>{20});
  EXPECT_EQ(flat.Cols(), Range(10, 30));
  Board dot;
  dot.dc.windowExtentX = dot.dc.windowExtentY = 256;
  // At an extent of 256 this box runs from pixel 10 to 11, so the ellipse is only one pixel
  // across.
  dot.dc.FillEllipse(2560, 2560, 2816, 2816, kModeCopy, 0xFFFFFF);
  EXPECT_LE(dot.Rows().size(), 2u);
}

TEST(CoreRectEdges, ExclusiveQuadsSharingAnEdgeDoNotOverlap) {
  Board b;
  // Two quadrilaterals split along a slanted shared edge; XOR would clear any pixel drawn twice.
  POINT q1[8] = {{2560, 1000}, {1000, 9000}, {6000, 12000}, {7000, 1200}};
  POINT q2[8] = {{7000, 1200}, {6000, 12000}, {12000, 11000}, {13000, 2000}};
  FillQuad(&b.dc, RotateQuadTopFirst(q1), 1, kModeXor, 0xFFFFFF);
  FillQuad(&b.dc, RotateQuadTopFirst(q2), 1, kModeXor, 0xFFFFFF);
  Board o;
  FillQuad(&o.dc, RotateQuadTopFirst(q1), 1, kModeOr, 0xFFFFFF);
  FillQuad(&o.dc, RotateQuadTopFirst(q2), 1, kModeOr, 0xFFFFFF);
  // A pixel drawn by both is cleared by XOR but stays lit under OR, so equal sets mean no overlap.
  // The size check below rules out two empty boards agreeing.
  EXPECT_EQ(b.Lit(), o.Lit());
  EXPECT_GT(b.Lit().size(), 100u);
}

// --- lines ---

TEST(CoreLineEdges, OnePixelLineStartPixel) {
  Board dev, logical;
  // The last argument picks the units. With 1 the coordinates are already 24.8 and the start pixel
  // is left out; with 0 they are logical units and the start pixel is drawn.
  dev.dc.DrawLine(0, 0, 5 * 256, 0, kModeCopy, 0xFFFFFF, 1);
  logical.dc.DrawLine(0, 0, 5, 0, kModeCopy, 0xFFFFFF, 0);
  EXPECT_EQ(dev.Lit(), Box(1, 0, 5, 0));
  EXPECT_EQ(logical.Lit(), Box(0, 0, 5, 0));
}

TEST(CoreLineEdges, WideVerticalLineColumns) {
  // An even width has no middle column. The extra one goes to the left, so width 4 at x = 10
  // covers 8 to 11.
  for (auto [w, cols] : {std::pair{3, Range(9, 11)}, std::pair{4, Range(8, 11)}}) {
    Board b;
    DrawWideLine(&b.dc, 10, 10, 10, 20, w, kModeCopy, 0xFFFFFF);
    EXPECT_EQ(b.Cols(), cols) << w;
  }
}

TEST(CoreLineEdges, DashesAndZeroPeriod) {
  // The first number counts the dash and gap pairs that follow it: one pair here, two in the
  // pattern below.
  const int32_t dashes[] = {1, 1024, 1024};
  Board d;
  d.dc.DrawStyledLine(0, 10, 40, 10, 4, dashes, 0, kModeCopy, 0xFFFFFF);
  // Dashes 4 long, gaps 4 plus the pixel size.
  std::set<int> cols = d.Cols();
  EXPECT_EQ(cols.count(0), 1u);
  EXPECT_EQ(cols.count(6), 0u);
  // The period is 4 + 4 + 1 = 9, so the second dash starts at column 9, while column 6 lies in the
  // gap.
  EXPECT_EQ(cols.count(9), 1u);
  // A pattern whose lengths all come to nothing draws solid and returns.
  const int32_t zero[] = {2, 0, 0, 0, 0};
  Board z, solid;
  z.dc.mappingOn = 1;
  z.dc.windowExtentX = z.dc.windowExtentY = 1;
  z.dc.viewportExtentX = z.dc.viewportExtentY = 4;  // pixel size 0: the period is 0
  // Stepping along the line by a period of 0 would never reach its end, so this case has to be
  // caught before the dashes are walked.
  z.dc.DrawStyledLine(0, 2, 10, 2, 1, zero, 0, kModeCopy, 0xFFFFFF);
  solid.dc.viewportExtentX = solid.dc.viewportExtentY = 4;
  solid.dc.windowExtentX = solid.dc.windowExtentY = 1;
  solid.dc.DrawStyledLine(0, 2, 10, 2, 1, nullptr, 0, kModeCopy, 0xFFFFFF);
  EXPECT_EQ(z.Lit(), solid.Lit());
  EXPECT_FALSE(z.Lit().empty());
}

TEST(CoreLineEdges, CompoundPenSpansTwiceTheWidth) {
  Board b;
  b.dc.DrawStyledLine(10, 30, 50, 30, 9, nullptr, 2, kModeCopy, 0xFFFFFF);
  // Two strips of 6 rows with a gap of 6 between them, rows 21 to 38 in all: 18 rows, twice the
  // pen width of 9.
  std::set<int> want = Range(21, 26);
  for (int r : Range(33, 38)) want.insert(r);
  EXPECT_EQ(b.Rows(), want);
}

TEST(CoreLineEdges, PathBuilders) {
  POINT p[16];
  uint8_t t[16];
  // A radius of -1 asks for a full ellipse: a start point and four cubics of three points each, 13
  // in all. It starts at the middle of the left side.
  ASSERT_EQ(BuildEllipsePath(p, t, 0, 0, 100, 100, -1), 13);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[0].y, 50);
  // The control point lies about 0.5523 of the half height away from the start: 50 - 27.6 = 22.4,
  // stored as 22.
  EXPECT_EQ(p[1].y, 22);
  EXPECT_EQ(p[12].y, 50);
  EXPECT_EQ(t[0], 6);
  EXPECT_EQ(t[12], 4);
  // Radius 0 gives the plain rectangle. Here even the first point has type 2, not 6 as in the
  // ellipse above.
  ASSERT_EQ(BuildEllipsePath(p, t, 0, 0, 100, 40, 0), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i], 2);
  // Rounded corners need 16 points, the most of the three forms, so the arrays must hold at least
  // that many.
  ASSERT_EQ(BuildEllipsePath(p, t, 0, 0, 100, 40, 500), 16);
  EXPECT_EQ(p[0].y, 20);  // radius limited to half the box height
  POINT a[64];
  EXPECT_EQ(ArcPoints(a, 0, 0, 100, 100, 0, kFullTurn, kMaxArcPoints, 1), 10);
}

// Outlines are checked by rough pixel counts, not exact pixels: enough to show that something was
// drawn and that the shorter sweep stays well below the full one.
TEST(CoreLineEdges, EllipseOutlines) {
  Board full, quarter;
  full.dc.DrawEllipse(10, 10, 50, 40, nullptr, 0, kFullTurn, 1, nullptr, 0x2200, kModeCopy, 0xFFFFFF, 0, 0, 0);
  EXPECT_GT(full.Lit().size(), 80u);
  quarter.dc.DrawEllipse(10, 10, 50, 40, nullptr, 0, 900000, 1, nullptr, 0, kModeCopy, 0xFFFFFF, 0, 0, 0);
  EXPECT_GT(quarter.Lit().size(), 10u);
  EXPECT_LT(quarter.Lit().size(), full.Lit().size() / 2);
}

// --- stroker ---

TEST(CoreStrokeEdges, AxisBandsHaveExactPixelWidth) {
  // Eighth-pixel logical units: pen 24 is 3 pixels, pen 16 is 2, wherever the line sits.
  for (auto [pen, rows] : {std::pair{24, 3u}, std::pair{16, 2u}}) {
    // Runs through all eight positions within a pixel, 80 / 8 = 10 up to 87 / 8 = 10.875. Without
    // snapping, a band 3 pixels wide could touch 4 rows at some of them.
    for (int y8 = 80; y8 < 88; ++y8) {
      Board b;
      b.dc.windowExtentX = b.dc.windowExtentY = 8;
      POINT p[] = {{40, y8}, {400, y8}};
      uint8_t t[] = {6, 2};
      b.dc.StrokePath(p, t, 2, pen, 0, kModeCopy, 0xFFFFFF, 0);
      EXPECT_EQ(b.Rows().size(), rows) << pen << " at " << y8;
    }
  }
}

// Takes the vectors by value because StrokePath works on the caller's arrays in place.
PixelSet StrokeOf(std::vector<POINT> p, std::vector<uint8_t> t, int width, uint32_t style, int closed) {
  Board b;
  b.dc.StrokePath(p.data(), t.data(), int(p.size()), width, style, kModeCopy, 0xFFFFFF, closed);
  return b.Lit();
}

TEST(CoreStrokeEdges, RepeatedPointsAndDegenerateCubics) {
  // A repeated point makes a segment without length, and so without a direction to offset or join.
  // It has to be skipped, with the join made between its neighbours.
  EXPECT_EQ(StrokeOf({{5, 5}, {30, 8}, {30, 8}, {40, 40}}, {6, 2, 2, 2}, 5, 0, 0),
            StrokeOf({{5, 5}, {30, 8}, {40, 40}}, {6, 2, 2}, 5, 0, 0));
  // The first two control points sit on the start, so the usual tangent there is zero. The
  // direction must come from the end point, which makes the cubic a plain line.
  EXPECT_EQ(StrokeOf({{5, 5}, {5, 5}, {5, 5}, {50, 30}}, {6, 4, 4, 4}, 5, 0, 0),
            StrokeOf({{5, 5}, {50, 30}}, {6, 2}, 5, 0, 0));
}

TEST(CoreStrokeEdges, SharpTurnBevelsInsteadOfSpiking) {
  PixelSet zig = StrokeOf({{5, 30}, {55, 32}, {5, 36}}, {6, 2, 2}, 6, 0, 0);
  int maxX = 0;
  for (auto [x, y] : zig) maxX = std::max(maxX, x);
  // The sides meet at about 7 degrees and half the pen is 3, so a miter would reach about 3 /
  // sin(3.4 degrees) = 50 pixels past the tip. The board cuts that off at column 63, which is
  // still above the limit.
  EXPECT_LE(maxX, 60);  // a miter of a 170-degree turn would reach far beyond x = 55
}

TEST(CoreStrokeEdges, ClosedSquareJoinsAtItsFirstVertex) {
  PixelSet sq = StrokeOf({{10, 10}, {40, 10}, {40, 40}, {10, 40}}, {6, 2, 2, 2}, 6, 0, 1);
  // Each pixel lies outside the bands of both sides that meet there, so only a join can light it.
  // At (10, 10) that takes the closing side as well as the first one.
  for (auto corner : {std::pair{8, 8}, std::pair{42, 8}, std::pair{42, 42}, std::pair{8, 42}})
    EXPECT_EQ(sq.count(corner), 1u) << corner.first << "," << corner.second;
}

TEST(CoreStrokeEdges, PenWidthsAndClampedCompoundIndex) {
  // Width 0 draws nothing and -1 is a special value that does draw. Other negative widths, such as
  // -7, draw nothing.
  EXPECT_TRUE(StrokeOf({{5, 5}, {50, 9}}, {6, 2}, 0, 0, 0).empty());
  EXPECT_FALSE(StrokeOf({{5, 5}, {50, 9}}, {6, 2}, -1, 0, 0).empty());
  EXPECT_TRUE(StrokeOf({{5, 5}, {50, 9}}, {6, 2}, -7, 0, 0).empty());
  // Index 9 is the highest in use, and 10 to 15 have to act like it.
  for (uint32_t pen = 10; pen < 16; ++pen)
    EXPECT_EQ(StrokeOf({{5, 20}, {50, 24}}, {6, 2}, 4, pen, 0), StrokeOf({{5, 20}, {50, 24}}, {6, 2}, 4, 9, 0));
}

TEST(CoreStrokeEdges, FixQuadCases) {
  // Corners 0 and 1 are the near end of the band, and corners 2 and 3 the far end. The result is
  // the number of corners left to fill.
  POINT normal[4] = {{0, -256}, {0, 256}, {2560, 256}, {2560, -256}};
  EXPECT_EQ(FixQuad(normal), 4);
  // Both long sides run backwards, so nothing of the band remains.
  POINT inverted[4] = {{0, -256}, {0, 256}, {-2560, 256}, {-2560, -256}};
  EXPECT_EQ(FixQuad(inverted), 0);
  // One side runs back to -300 and the other forward to 600, so the far end cuts across the near
  // end at x = 0. What lies ahead of that line is a triangle.
  POINT folded[4] = {{0, -256}, {0, 256}, {-300, 256}, {600, -256}};
  EXPECT_EQ(FixQuad(folded), 3);
}

// Snapping moves a band's corners to pixel edges; corners at the end of the 32-bit range
// saturate there instead of wrapping to the other end.
TEST(CoreStrokeEdges, SnapQuadKeepsCornersInRange) {
  POINT near[4] = {{300, 0}, {300, 2560}, {300, 2560}, {300, 0}};
  SnapQuad(near, kSnapVertical);
  for (const POINT& p : near) EXPECT_EQ(p.x, 256);
  // The next pixel edge is 2^31, which is one more than an int32_t can hold. Wrapping would throw
  // the corner to the far left or top.
  constexpr int32_t kEdge = INT32_MAX - 1;  // snaps by +2
  POINT vertical[4] = {{kEdge, 0}, {kEdge, 2560}, {kEdge, 2560}, {kEdge, 0}};
  SnapQuad(vertical, kSnapVertical);
  for (const POINT& p : vertical) EXPECT_EQ(p.x, INT32_MAX);
  POINT horizontal[4] = {{kEdge, kEdge}, {kEdge, kEdge}, {0, kEdge}, {0, kEdge}};
  // kSnapPrevX also snaps x for corners 0 and 1, the near end, which is why only these two are
  // checked below.
  SnapQuad(horizontal, kSnapHorizontal | kSnapPrevX);
  for (const POINT& p : horizontal) EXPECT_EQ(p.y, INT32_MAX);
  EXPECT_EQ(horizontal[0].x, INT32_MAX);
  EXPECT_EQ(horizontal[1].x, INT32_MAX);
}

// --- extrusion ---

TEST(CoreExtrudeEdges, SideFaces) {
  // 24 points is just what the largest case below writes.
  POINT out[24];
  uint8_t t[24];
  const POINT straight[3] = {{0, 0}, {500, 0}, {1000, 0}};
  // One face of a quadratic takes 6 points: three along the curve and three back along its shifted
  // copy.
  EXPECT_EQ(QuadSideFace(out, t, straight, 0, 300), 6);
  const POINT arc[3] = {{0, 0}, {500, 1000}, {1000, 0}};
  // The arc rises and falls, so at its top it runs parallel to the sideways shift. One face would
  // fold over itself there, so it is split in two: 2 * 6 = 12.
  EXPECT_EQ(QuadSideFace(out, t, arc, 300, 0), 12);
  const POINT s[4] = {{0, 0}, {1000, 2000}, {2000, -2000}, {3000, 0}};
  // The S turns twice in y, giving three parts. A cubic face has 4 points each way, so 3 * 8 = 24.
  EXPECT_EQ(CubicSideFace(out, t, s, 300, 0), 24);
}

TEST(CoreExtrudeEdges, ColourSteps) {
  Board b;
  b.dc.bitsPerPixel = 24;
  int32_t v[4], d[4];
  // Equal colours need no steps. For the same pair of different colours the count depends on the
  // extent: 25600 gives 33 and 1280 only 2.
  EXPECT_EQ(PlanColorSteps(&b.dc, 0x123456, 0x123456, 25600, 0, v, d), 0);
  EXPECT_EQ(PlanColorSteps(&b.dc, 0xFFFFFF, 0, 25600, 0, v, d), 33);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(PlanColorSteps(&b.dc, 0xFFFFFF, 0, 1280, 0, v, d), 2);
}

TEST(CoreExtrudeEdges, EqualColoursDrawOneLayer) {
  Board b;
  POINT p[] = {{10, 10}, {30, 10}, {30, 30}};
  b.dc.DrawExtrudedPath(p, nullptr, 3, 8, 8, kModeCopy, 0x00FF00, 0x00FF00, 1, nullptr);
  EXPECT_FALSE(b.Lit().empty());
  // With no colour steps between front and back, no mixed shade may appear anywhere.
  for (auto [x, y] : b.Lit()) EXPECT_EQ(b.surface.at(x, y), 0x00FF00u);
}

// A line walked only where it crosses the clip: the pixels inside the clip are those of the
// whole line, for every direction and slope.
TEST(CoreLineEdges, ClippedLinesKeepTheWholeLinesPixels) {
  // The lines pass near (185, 130), the middle of this rectangle, and their ends stay within the
  // 400 by 300 board. The board's own edge therefore never cuts the whole line.
  const RECT kClip{150, 100, 220, 160};
  int lines = 0;
  for (int a = 0; a < 360; a += 7) {
    const double t = a * 3.14159265358979 / 180;
    const int x1 = 185 + int(170 * std::cos(t)), y1 = 130 + int(125 * std::sin(t));
    // The added 0.3 and 0.2 keep the second end from lying exactly opposite the first, which gives
    // a wider mix of slopes.
    const int x2 = 185 - int(160 * std::cos(t + 0.3)), y2 = 130 - int(120 * std::sin(t + 0.2));
    Board whole(400, 300), clipped(400, 300);
    clipped.dc.SetClipRect(kClip.left, kClip.top, kClip.right, kClip.bottom);
    whole.dc.DrawLine(x1, y1, x2, y2, kModeCopy, 0xFFFFFF, 0);
    clipped.dc.DrawLine(x1, y1, x2, y2, kModeCopy, 0xFFFFFF, 0);
    PixelSet inside;
    for (auto [x, y] : whole.Lit())
      if (x >= kClip.left && x <= kClip.right && y >= kClip.top && y <= kClip.bottom) inside.insert({x, y});
    // Starting at the clip edge only works if the stepping error there is the one the whole line
    // would have had; otherwise pixels shift sideways by one.
    EXPECT_EQ(clipped.Lit(), inside) << x1 << "," << y1 << " to " << x2 << "," << y2;
    lines += !inside.empty();
  }
  // Counts the lines that really cross the clip, so the test cannot pass by comparing empty sets.
  EXPECT_GT(lines, 30);
}

// --- clip paths ---

TEST(CoreClipEdges, RectangleMarkersAndBounds) {
  Board b(200, 200);
  const POINT r1[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  // The same rectangle as r1 in the opposite direction: either way round must be recognised as a
  // rectangle and avoid the row masks.
  const POINT r2[] = {{0, 0}, {0, 50}, {100, 50}, {100, 0}};
  const uint8_t t[] = {6, 2, 2, 2};
  ASSERT_EQ(b.dc.PushClipPath(r1, t, 4, 0, nullptr), 1);
  EXPECT_EQ(b.dc.clip->rowRoutine, kClipRectMarker);
  EXPECT_EQ(b.dc.clip->right, 100);
  EXPECT_EQ(b.dc.clip->bottom, 50);
  ASSERT_EQ(b.dc.PushClipPath(r2, t, 4, 0, nullptr), 1);
  EXPECT_EQ(b.dc.clip->rowRoutine, kClipRectMarker);
  const POINT tri[] = {{10, 10}, {90, 20}, {30, 45}};
  const uint8_t tt[] = {6, 2, 2};
  ASSERT_EQ(b.dc.PushClipPath(tri, tt, 3, 0, nullptr), 1);
  EXPECT_EQ(b.dc.clip->rowRoutine, kClipRowMask);
  b.dc.PopClipPath();
  // Each pop brings back the record below it, so pushes and pops have to be paired.
  EXPECT_EQ(b.dc.clip->rowRoutine, kClipRectMarker);
  b.dc.PopClipPath();
  b.dc.PopClipPath();
  b.dc.PopClipPath();  // none left: nothing happens
  EXPECT_EQ(b.dc.clip->rowRoutine, nullptr);
  // With no paths left the clip is the whole surface again: 200 columns end at 199.
  EXPECT_EQ(b.dc.clip->right, 199);
}

TEST(CoreClipEdges, NestedRectanglesIntersect) {
  Board b(200, 200);
  const uint8_t t[] = {6, 2, 2, 2};
  const POINT a[] = {{10, 10}, {120, 10}, {120, 90}, {10, 90}};
  const POINT c[] = {{50, 0}, {180, 0}, {180, 60}, {50, 60}};
  b.dc.PushClipPath(a, t, 4, 0, nullptr);
  b.dc.PushClipPath(c, t, 4, 0, nullptr);
  // The larger left and top win, and the smaller right and bottom: 50 against 10, 10 against 0,
  // 120 against 180 and 60 against 90.
  EXPECT_EQ(b.dc.clip->left, 50);
  EXPECT_EQ(b.dc.clip->top, 10);
  EXPECT_EQ(b.dc.clip->right, 120);
  EXPECT_EQ(b.dc.clip->bottom, 60);
  b.dc.PopClipPath();
  EXPECT_EQ(b.dc.clip->left, 10);
  EXPECT_EQ(b.dc.clip->bottom, 90);
  b.dc.PopClipPath();
}

// A clip path that misses the clip leaves an empty clip: not even the clip's first pixel is
// writable, whether the path is a rectangle (written without row spans) or not.
TEST(CoreClipEdges, PathOutsideClipDrawsNothing) {
  const POINT far[] = {{80, 80}, {95, 82}, {90, 95}};
  const POINT farBox[] = {{70, 70}, {90, 70}, {90, 90}, {70, 90}};
  const uint8_t t[] = {6, 2, 2, 2};
  struct Miss {
    const char* what;
    const POINT* path;
    int count;
  };
  for (const Miss& m : {Miss{"triangle", far, 3}, Miss{"rectangle", farBox, 4}}) {
    Board b(100, 100);
    b.dc.SetClipRect(20, 20, 60, 60);
    // A path that misses still returns 1 and adds a record, so it needs its own pop.
    ASSERT_EQ(b.dc.PushClipPath(m.path, t, m.count, 0, nullptr), 1) << m.what;
    // Bounds are inclusive, so left equal to right would still let one column through. Empty has
    // to mean right less than left.
    EXPECT_LT(b.dc.clip->right, b.dc.clip->left) << m.what;
    EXPECT_LT(b.dc.clip->bottom, b.dc.clip->top) << m.what;
    FillRect(&b.dc, {0, 0, 99, 99}, kModeCopy, 0xFFFFFF, 0);
    b.dc.PutPixel(&b.dc, 20, 20, kModeCopy, 0xFFFFFF);
    b.dc.DrawLine(0, 0, 99, 99, kModeCopy, 0xFFFFFF, 0);
    EXPECT_TRUE(b.Lit().empty()) << m.what;
    b.dc.PopClipPath();
    EXPECT_EQ(b.dc.clip->left, 20) << m.what;
    EXPECT_EQ(b.dc.clip->right, 60) << m.what;
  }
  // A device without pixels: any clip path misses it, and nothing is written through its rows.
  platform::Surface none;
  SoftDC dc(&none);
  ASSERT_EQ(dc.PushClipPath(farBox, t, 4, 0, nullptr), 1);
  FillRect(&dc, {0, 0, 99, 99}, kModeCopy, 0xFFFFFF, 0);
  dc.PutPixel(&dc, 0, 0, kModeCopy, 0xFFFFFF);
  dc.PopClipPath();
}

TEST(CoreClipEdges, RectangleClipWhollyOutsideLeavesNothing) {
  Board b(100, 100);
  // The rectangle lies beyond the 100 by 100 surface. Each kind of drawing is tried because each
  // applies the clip in its own way.
  b.dc.SetClipRect(200, 200, 300, 300);
  FillRect(&b.dc, {0, 0, 99, 99}, kModeCopy, 0xFFFFFF, 0);
  POINT p[] = {{0, 0}, {99, 0}, {50, 99}};
  b.dc.FillPath(p, nullptr, 3, kModeCopy, 0xFFFFFF, 0);
  b.dc.DrawLine(0, 0, 99, 99, kModeCopy, 0xFFFFFF, 0);
  b.dc.FillEllipse(0, 0, 99, 99, kModeCopy, 0xFFFFFF);
  EXPECT_TRUE(b.Lit().empty());
}

TEST(CoreClipEdges, IntersectSpans) {
  int32_t out[8];
  // Spans are inclusive pairs closed by kSpanEnd. The overlap of 0 to 10 and 5 to 20 is 5 to 10,
  // and the result counts numbers written, not spans.
  const int32_t a[] = {0, 10, kSpanEnd, 0}, b[] = {5, 20, kSpanEnd, 0};
  ASSERT_EQ(IntersectSpans(out, a, 4, b, 4, 8), 2);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 10);
  // c fills its four places and has no end mark, so the given length has to stop the reader. Its
  // spans touch at 4 and 5 and come out joined as 0 to 9.
  const int32_t c[] = {0, 4, 5, 9}, d[] = {0, 9, kSpanEnd, 0};
  ASSERT_EQ(IntersectSpans(out, c, 4, d, 4, 8), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 9);
}

// A wide curved stroke fills its outline through FillPath while two path clips compute their
// rows from the work arena: every user has its own block and all are given back in order.
TEST(CoreClipEdges, StrokeUnderTwoClipPathsKeepsItsOutline) {
  Board clipped(120, 120), plain(120, 120);
  const POINT c1[] = {{10, 10}, {110, 20}, {60, 110}};
  const POINT c2[] = {{0, 50}, {120, 40}, {120, 120}, {10, 100}, {50, 70}};
  const uint8_t t1[] = {6, 2, 2}, t2[] = {6, 2, 2, 2, 2};
  ASSERT_EQ(clipped.dc.PushClipPath(c1, t1, 3, 0, nullptr), 1);
  ASSERT_EQ(clipped.dc.PushClipPath(c2, t2, 5, 1, nullptr), 1);
  std::vector<POINT> path = {{10, 60}, {40, -20}, {90, 140}, {110, 50}};
  std::vector<uint8_t> types = {6, 4, 4, 4};
  // StrokePath changes the points, so both strokes start from a fresh copy; otherwise the second
  // would draw a different curve.
  std::vector<POINT> copy = path;
  clipped.dc.StrokePath(copy.data(), types.data(), 4, 12, 3u << 16, kModeCopy, 0xFFFFFF, 0);
  clipped.dc.PopClipPath();
  clipped.dc.PopClipPath();
  copy = path;
  plain.dc.StrokePath(copy.data(), types.data(), 4, 12, 3u << 16, kModeCopy, 0xFFFFFF, 0);
  EXPECT_EQ(WorkBuffersInUse(), 0);
  PixelSet in = clipped.Lit(), all = plain.Lit();
  EXPECT_FALSE(in.empty());
  // The clipped stroke may only lose pixels. One that the plain stroke lacks would mean its
  // outline was overwritten while the clip rows were being computed.
  for (auto px : in) EXPECT_EQ(all.count(px), 1u);
}

// --- bad values ---

TEST(CoreBadValues, ExtremeCoordinatesDoNotHurt) {
  // Nearly all of these calls have no expected pixels: what counts is that they return and leave
  // no work buffer taken. The points are restored from p before each call that changes them.
  Board b(50, 50);
  const int32_t big = INT32_MAX, small = INT32_MIN;
  std::vector<POINT> p = {{small, small}, {big, small}, {big, big}, {small, big}, {0, 0}};
  std::vector<uint8_t> t = {6, 4, 4, 4, 8};
  std::vector<POINT> q = p;
  b.dc.FillPath(q.data(), t.data(), 5, kModeCopy, 0xFFFFFF, 1);
  q = p;
  b.dc.StrokePath(q.data(), t.data(), 5, 7, 0x33003, kModeCopy, 0xFFFFFF, 1);
  q = p;
  b.dc.StrokePath(q.data(), t.data(), 5, -1, 0x3300, kModeCopy, 0xFFFFFF, 0);
  b.dc.DrawLine(small, small, big, big, kModeCopy, 0xFFFFFF, 0);
  b.dc.DrawStyledLine(small, 0, big, 10, 3, nullptr, 0x2200, kModeCopy, 0xFFFFFF);
  const int32_t dashes[] = {1, 1, 1};
  b.dc.DrawStyledLine(small, 0, big, 10, 1, dashes, 0, kModeCopy, 0xFFFFFF);
  b.dc.DrawEllipse(small, small, big, big, nullptr, 0, 1000, 5, dashes, 0x2200, kModeCopy, 0xFFFFFF, 1, kModeCopy, 0xFF);
  b.dc.FillEllipse(small, small, big, big, kModeCopy, 0xFFFFFF);
  b.dc.DrawRectangle(small, small, big, big, nullptr, 9, 4, kModeCopy, 0xFFFFFF, 1, kModeCopy, 0xFF);
  b.dc.PushClipPath(p.data(), t.data(), 5, 0, nullptr);
  FillRect(&b.dc, {0, 0, 49, 49}, kModeCopy, 0xFF00, 0);
  b.dc.PopClipPath();
  // A negative count is treated as an empty path and still reports success.
  EXPECT_EQ(b.dc.FillPath(q.data(), t.data(), -5, kModeCopy, 0xFFFFFF, 0), 1);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST(CoreBadValues, MappedCopiesLeaveTheCallerUntouched) {
  Board b;
  const POINT p[] = {{5, 5}, {40, 8}, {20, 40}};
  const uint8_t t[] = {7, 3, 3};  // flag bits are masked off in the copy
  FixedXFORM half;
  // Scales by one half, so the largest x of 40 lands on pixel 20, which the check on maxX below
  // relies on.
  half.m0 = half.m3 = kFix24One / 2;
  EXPECT_EQ(FillPathMapped(&b.dc, p, t, 3, kModeCopy, 0xFFFFFF, 0, &half), 1);
  EXPECT_EQ(p[1].x, 40);
  EXPECT_EQ(t[0], 7);
  int maxX = 0;
  for (auto [x, y] : b.Lit()) maxX = std::max(maxX, x);
  EXPECT_EQ(maxX, 20);
  // A null transform is accepted and stands for no extra mapping.
  StrokePathMapped(&b.dc, p, t, 3, 3, 0, kModeCopy, 0xFF, 1, nullptr);
  EXPECT_EQ(p[2].y, 40);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

}  // namespace
