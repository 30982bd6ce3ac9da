/*
 * Checks regions against slow references that decide each pixel by itself: a pixel belongs to a
 * shape when its centre does. Random polygons, combinations and rectangle queries come from
 * generators with fixed seeds, so a failing case comes back on the next run. Once the region type
 * is checked this way, it serves as the reference for the two quick tests that answer without
 * building a region. Other tests go through the region handles and check result codes, boxes and
 * edges. Right and bottom edges lie outside throughout.
 */
#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

using platform::PolygonFillRule;
using platform::Region;
using platform::RegionOp;

// Brute force: a pixel is inside when its centre is, counting the edges whose crossing of the
// centre's row lies at or left of the centre (exact, in doubled integer coordinates).
bool CentreInside(const std::vector<POINT>& poly, int x, int y, PolygonFillRule rule) {
  int winding = 0, crossings = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    POINT a = poly[i], b = poly[(i + 1) % n];
    // A level edge has no crossing with a row of centres, and skipping it keeps dy above zero
    // below.
    if (a.y == b.y) continue;
    int direction = 1;
    // Puts the upper end first; direction remembers which way the edge ran, 1 for down and -1 for
    // up, as the winding count needs it.
    if (a.y > b.y) {
      std::swap(a, b);
      direction = -1;
    }
    // The row of centres y + 1/2 crosses edges with a.y <= y + 1/2 < b.y.
    if (!(2 * int64_t(a.y) <= 2 * int64_t(y) + 1 && 2 * int64_t(y) + 1 < 2 * int64_t(b.y))) continue;
    // dy is positive, so multiplying by it keeps the sense of the comparison, and the 64-bit type
    // gives the products room. For an edge from (0,0) to (10,20) and y = 4 the left side is 9 * 10
    // = 90. With x = 1 the right side is 3 * 20 = 60, with x = 2 it is 100, so the edge counts
    // from x = 2 on; it crosses at 2.25.
    const int64_t dy = b.y - a.y, dx = b.x - a.x;
    // crossing x <= centre x  <=>  2 a.x dy + (2y + 1 - 2 a.y) dx <= (2x + 1) dy
    if (2 * a.x * dy + (2 * int64_t(y) + 1 - 2 * int64_t(a.y)) * dx <= (2 * int64_t(x) + 1) * dy) {
      ++crossings;
      winding += direction;
    }
  }
  // Alternate asks for an odd number of edges to the left, Winding for up and down edges that do
  // not cancel out.
  return rule == PolygonFillRule::Alternate ? (crossings & 1) != 0 : winding != 0;
}

// Coordinates run from a quarter of the extent below zero up to the extent, so negative ones
// occur. For 40 that is -10 to 40, which the scan from -15 to 44 covers with a margin of empty
// pixels.
std::vector<POINT> RandomPolygon(std::mt19937& rng, int n, int extent) {
  std::vector<POINT> p(static_cast<size_t>(n));
  std::uniform_int_distribution<int> coord(-extent / 4, extent);
  for (POINT& q : p) q = {coord(rng), coord(rng)};
  return p;
}

TEST(Region, RandomPolygonsMatchPixelCentreTestsForBothRules) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 60; ++round) {
    // Gives 3 to 11 corners. The corners are unordered, so edges may cross, and there the two
    // rules can differ.
    const auto poly = RandomPolygon(rng, 3 + round % 9, 40);
    for (PolygonFillRule rule : {PolygonFillRule::Alternate, PolygonFillRule::Winding}) {
      const Region r = Region::FromPolygon(poly.data(), int(poly.size()), rule);
      for (int y = -15; y < 45; ++y)
        for (int x = -15; x < 45; ++x)
          ASSERT_EQ(r.Contains(x, y), CentreInside(poly, x, y, rule))
              << "round " << round << " rule " << int(rule) << " at " << x << "," << y;
    }
  }
}

TEST(Region, PolygonHandlesThroughTheInterfaceAgree) {
  // A self-overlapping star: its middle is inside by winding and outside by alternation.
  const POINT star[5] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
  HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
  HRGN winding = CreatePolygonRgn(star, 5, WINDING);
  EXPECT_FALSE(PtInRegion(alternate, 20, 20));
  EXPECT_TRUE(PtInRegion(winding, 20, 20));
  // The destination is also the first source. Taking the alternate star from the winding one
  // leaves the middle, so (20,20) stays, while (20,5), in the top point and inside by both rules,
  // goes.
  EXPECT_EQ(CombineRgn(winding, winding, alternate, RGN_DIFF), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(winding, 20, 20));
  EXPECT_FALSE(PtInRegion(winding, 20, 5));
  DeleteObject(alternate);
  DeleteObject(winding);
}

TEST(Region, CombineMatchesPointwiseLogic) {
  std::mt19937 rng(7);
  const RegionOp ops[] = {RegionOp::And, RegionOp::Or, RegionOp::Xor, RegionOp::Diff, RegionOp::Copy};
  for (int round = 0; round < 30; ++round) {
    const auto pa = RandomPolygon(rng, 5, 30), pb = RandomPolygon(rng, 4, 30);
    const Region a = Region::FromPolygon(pa.data(), 5, PolygonFillRule::Winding);
    // Odd rounds use a rectangle as the second operand, even ones a polygon, so both plain and
    // ragged rows get combined.
    const Region b = round % 2 ? Region::FromRect(3, 5, 22, 19) : Region::FromPolygon(pb.data(), 4, PolygonFillRule::Alternate);
    for (RegionOp op : ops) {
      const Region c = Region::Combine(a, b, op);
      for (int y = -10; y < 35; ++y)
        for (int x = -10; x < 35; ++x) {
          const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
          // The last branch is Copy, which takes the first region and ignores the second.
          const bool expected = op == RegionOp::And   ? ia && ib
                                : op == RegionOp::Or  ? ia || ib
                                : op == RegionOp::Xor ? ia != ib
                                : op == RegionOp::Diff ? ia && !ib
                                                       : ia;
          ASSERT_EQ(c.Contains(x, y), expected) << int(op) << " at " << x << "," << y;
        }
    }
  }
}

TEST(Region, EqualPixelSetsHaveEqualBands) {
  // Equality must depend on the pixels alone, not on how a region was built. Here the union spans
  // x from 0 to 15, b - a is the strip from 10 to 15, and taking it away leaves 0 to 10, which is
  // a.
  const Region a = Region::FromRect(0, 0, 10, 10);
  const Region b = Region::FromRect(5, 0, 15, 10);
  // (a | b) - (b - a) is a again, built by another road.
  const Region back = Region::Combine(Region::Combine(a, b, RegionOp::Or), Region::Combine(b, a, RegionOp::Diff),
                                      RegionOp::Diff);
  EXPECT_EQ(back, a);
  EXPECT_TRUE(back.IsRectangle());
  // Two rectangles side by side merge into one.
  EXPECT_EQ(Region::Combine(Region::FromRect(0, 0, 5, 10), Region::FromRect(5, 0, 10, 10), RegionOp::Or), a);
}

TEST(Region, RectInRegionMatchesBruteForce) {
  const POINT tri[3] = {{0, 0}, {30, 0}, {0, 30}};
  const Region r = Region::FromPolygon(tri, 3, PolygonFillRule::Alternate);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> c(-5, 35);
  for (int k = 0; k < 300; ++k) {
    // The corners are drawn independently, so they may come in the wrong order and are swapped.
    // Equal ones make an empty rectangle: the loops then do not run, and IntersectsRect must say
    // false too.
    RECT q{c(rng), c(rng), c(rng), c(rng)};
    if (q.left > q.right) std::swap(q.left, q.right);
    if (q.top > q.bottom) std::swap(q.top, q.bottom);
    bool any = false;
    for (int y = q.top; y < q.bottom && !any; ++y)
      for (int x = q.left; x < q.right && !any; ++x) any = r.Contains(x, y);
    ASSERT_EQ(r.IntersectsRect(q), any);
  }
  // Rectangles that only touch the region share no pixel.
  const Region box = Region::FromRect(10, 10, 20, 20);
  EXPECT_FALSE(box.IntersectsRect({20, 10, 30, 20}));
  // Pixel (19,19) is the only one the two rectangles share.
  EXPECT_TRUE(box.IntersectsRect({19, 19, 30, 30}));
}

TEST(Region, EllipseAndRoundRectFollowTheCentreRule) {
  const Region e = Region::FromEllipse(0, 0, 20, 12);
  for (int y = -2; y < 14; ++y)
    for (int x = -2; x < 22; ++x) {
      // The ellipse has its centre at (10,6) and radii 10 and 6. For pixel (0,0), u is -0.95 and v
      // about -0.917, so f is about 1.74 and the pixel lies outside.
      const double u = (x + 0.5 - 10) / 10, v = (y + 0.5 - 6) / 6;
      const double f = u * u + v * v;
      // A centre on the curve itself, within rounding error, cannot be judged in floating point
      // and is left out.
      if (std::abs(f - 1) > 1e-9) {
        ASSERT_EQ(e.Contains(x, y), f < 1) << x << "," << y;
      }
    }
  // Zero corners give the rectangle; full corners the ellipse.
  EXPECT_EQ(Region::FromRoundRect(2, 3, 12, 9, 0, 0), Region::FromRect(2, 3, 12, 9));
  EXPECT_EQ(Region::FromRoundRect(0, 0, 20, 12, 20, 12), e);
  // Corner sizes are full widths and heights, so 10 means a radius of 5: the top edge is straight
  // from x = 5, and (5,0) is inside while (0,0) is cut off.
  const Region rr = Region::FromRoundRect(0, 0, 40, 30, 10, 10);
  EXPECT_FALSE(rr.Contains(0, 0));
  EXPECT_TRUE(rr.Contains(5, 0));
  EXPECT_TRUE(rr.Contains(20, 15));
  EXPECT_FALSE(rr.Contains(39, 29));
}

// The quick test agrees with the region's rows for every small rectangle around round
// rectangles of several corner sizes (and turned-over corners).
TEST(Region, RoundRectTouchesRectAgreesWithTheRegion) {
  struct Shape {
    int32_t l, t, r, b, cw, ch;
  };
  // Among these are corners wider than the rectangle (40 on a width of 9), swapped edges with a
  // negative corner width, and corners of zero size.
  const Shape kShapes[] = {{0, 0, 40, 30, 10, 10}, {3, 2, 23, 14, 20, 12}, {0, 0, 9, 30, 40, 7},
                           {20, 18, 2, 1, -9, 30}, {5, 5, 6, 17, 3, 3},  {0, 0, 30, 30, 0, 0}};
  int checked = 0;
  for (const Shape& s : kShapes) {
    const Region region = Region::FromRoundRect(s.l, s.t, s.r, s.b, s.cw, s.ch);
    for (int32_t top = -3; top < 34; top += 2)
      for (int32_t left = -3; left < 44; left += 3)
        for (auto [w, h] : {std::pair{1, 1}, {2, 5}, {7, 1}, {4, 3}, {0, 3}}) {
          // A width of 0 makes an empty rectangle, for which both sides must answer false.
          const RECT q{left, top, left + w, top + h};
          ASSERT_EQ(Region::RoundRectTouchesRect(s.l, s.t, s.r, s.b, s.cw, s.ch, q), region.IntersectsRect(q))
              << s.l << "," << s.t << "," << s.r << "," << s.b << " corners " << s.cw << "x" << s.ch << " rect "
              << q.left << "," << q.top << " " << w << "x" << h;
          ++checked;
        }
  }
  // Guards against loops that compare nothing: they should make 6 * 19 * 16 * 5 = 9120 checks.
  EXPECT_GT(checked, 1000);
  // A shape of hundreds of thousands of rows answers without them.
  EXPECT_TRUE(Region::RoundRectTouchesRect(-1000000, -1000000, 1000000, 1000000, 4000000, 4000000, {-8, -8, 8, 8}));
  // The shape is a circle of radius 500000. On the diagonal it begins about 146000 pixels in from
  // each edge, so the small square in the corner is missed.
  EXPECT_FALSE(Region::RoundRectTouchesRect(0, 0, 1000000, 1000000, 1000000, 1000000, {0, 0, 8, 8}));
}

// Polygons tested against rectangles from the rows the rectangle spans agree with the whole
// region, for both fill rules, slanted and upright edges.
TEST(Region, PolygonTouchesRectAgreesWithTheRegion) {
  const std::vector<std::vector<POINT>> kPolygons = {
      {{2, 1}, {30, 6}, {8, 28}, {16, -2}, {26, 26}},  // a star: its middle differs by rule
      {{0, 0}, {20, 0}, {20, 20}, {0, 20}},
      {{5, 3}, {35, 3}, {35, 9}, {12, 9}, {12, 25}, {5, 25}},
      {{40, 2}, {41, 30}, {-2, 15}}};
  int checked = 0;
  for (const std::vector<POINT>& poly : kPolygons)
    for (PolygonFillRule rule : {PolygonFillRule::Alternate, PolygonFillRule::Winding}) {
      // The region built from the whole polygon is the reference; PolygonTouchesRect gets the same
      // points and rule. The last size, 2 by 0, is empty and must touch nothing.
      const Region region = Region::FromPolygon(poly.data(), int(poly.size()), rule);
      for (int32_t top = -3; top < 32; top += 2)
        for (int32_t left = -3; left < 43; left += 3)
          for (auto [w, h] : {std::pair{1, 1}, {3, 6}, {6, 2}, {2, 0}}) {
            const RECT q{left, top, left + w, top + h};
            ASSERT_EQ(Region::PolygonTouchesRect(poly.data(), int(poly.size()), rule, q), region.IntersectsRect(q))
                << "polygon " << poly.size() << " rect " << q.left << "," << q.top << " " << w << "x" << h;
            ++checked;
          }
    }
  EXPECT_GT(checked, 1000);
}

TEST(Region, OffsetBoxAndComplexityThroughHandles) {
  HRGN r = CreateRectRgn(10, 20, 30, 40);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 40);
  // The move turns x from 10..30 into 0..20 and y from 20..40 into 25..45, which the checks below
  // read back.
  EXPECT_EQ(OffsetRgn(r, -10, 5), SIMPLEREGION);
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 25);
  EXPECT_TRUE(PtInRegion(r, 0, 25));
  EXPECT_FALSE(PtInRegion(r, 20, 25));  // the right edge is outside
  // Left and right are equal, so the region holds no pixel despite its height.
  HRGN empty = CreateRectRgn(5, 5, 5, 50);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  // RGN_COPY reads only the first source, so the second may be null. The handle called empty holds
  // a copy of r from here on.
  EXPECT_EQ(CombineRgn(empty, r, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(empty, r));
  // RGN_AND needs both sources, so a null second one is an error.
  EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_AND), RGN_ERROR);
  DeleteObject(r);
  DeleteObject(empty);
}

TEST(Region, HugeCoordinatesAreClamped) {
  const POINT box[4] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000},
                        {-2000000000, 2000000000}};
  // The sides are 4000000000 long, more than a 32-bit int can hold. Only the shape is checked, not
  // where the clamped edges end up.
  EXPECT_TRUE(Region::FromPolygon(box, 4, PolygonFillRule::Alternate).IsRectangle());
}

}  // namespace
