/*
 * Checks the rotation, path and hit-test helpers in three ways: against fixed points, against the
 * same formula in double precision on random input, and by properties such as a curve staying on
 * its ellipse. The random generators have fixed seeds, so a failing input comes back on the next
 * run. Rotation and sector calls take radians, while ArcToBezier takes ten-thousandths of a
 * degree. The y axis points down and positive angles turn counter-clockwise on the screen, which
 * is why signs of y are flipped in many expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "shapes/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(Geometry, RotatePointsQuarterTurnAndIdentity) {
  // A quarter turn takes (8, 0) to (0, -8), which is upwards on the screen. With no angle and no
  // lean the second point must come back unchanged, even about a centre elsewhere.
  POINT p{8, 0};
  RotatePoints(0, 0, kPi / 2, 0, &p, 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, -8);
  POINT q{123, -45};
  RotatePoints(7, 9, 0, 0, &q, 1);
  EXPECT_EQ(q.x, 123);
  EXPECT_EQ(q.y, -45);
}

// Shear along x by tan(lean) times y, then a counter-clockwise turn on the screen.
TEST(Geometry, RotatePointsMatchesDoublePrecisionWithinOneUnit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(-2 * kPi, 2 * kPi), lean(-1.2, 1.2);
  std::uniform_int_distribution<int32_t> coord(-200000, 200000);
  for (int i = 0; i < 20000; ++i) {
    // Every third round has no lean, so plain rotation is covered too.
    double a = angle(rng), l = i % 3 == 0 ? 0.0 : lean(rng);
    int32_t cx = coord(rng), cy = coord(rng);
    POINT p{coord(rng), coord(rng)};
    double dx = double(p.x) - cx, dy = double(p.y) - cy;
    double sx = dx + std::tan(l) * dy;
    double ex = cx + std::cos(a) * sx + std::sin(a) * dy;
    double ey = cy - std::sin(a) * sx + std::cos(a) * dy;
    // The call overwrites p, so the expected values have to be computed before it.
    RotatePoints(cx, cy, a, l, &p, 1);
    ASSERT_LE(std::abs(p.x - ex), 1.0) << "angle " << a << " lean " << l;
    ASSERT_LE(std::abs(p.y - ey), 1.0) << "angle " << a << " lean " << l;
  }
}

TEST(Geometry, RotatePointsInverseUndoesRotation) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> angle(-kPi, kPi), lean(-1.0, 1.0);
  std::uniform_int_distribution<int32_t> coord(-50000, 50000);
  for (int i = 0; i < 5000; ++i) {
    double a = angle(rng), l = lean(rng);
    POINT p{coord(rng), coord(rng)}, q = p;
    RotatePoints(100, -200, a, l, &q, 1);
    RotatePointsInverse(100, -200, a, l, &q, 1);
    // Both passes round to whole units, and undoing the lean can enlarge the first rounding error
    // (tan 1.0 is about 1.56), hence a wider tolerance than for a single pass.
    ASSERT_LE(std::abs(q.x - p.x), 3);
    ASSERT_LE(std::abs(q.y - p.y), 3);
  }
}

TEST(Geometry, TitleAnglesThatDoNotFitStayDefined) {
  POINT p{10, 10};
  // A lean this close to a right angle has a tangent of about 1e12, far beyond a 32-bit
  // coordinate. These two calls only have to return.
  RotatePoints(0, 0, std::nan(""), kPi / 2 - 1e-12, &p, 1);
  RotatePoints(0, 0, 1e300, 0, &p, 1);
  EXPECT_EQ(RadiansToTenThousandthDegrees(1e300), INT32_MAX);
  EXPECT_EQ(RadiansToTenThousandthDegrees(std::nan("")), 0);
  EXPECT_FALSE(PointInArcSector({1, 1}, -100, -100, 100, 100, 0, INFINITY));
  // The span of 2e308 is past the largest double and becomes infinite.
  PointInArcSector({1, 1}, -100, -100, 100, 100, -1e308, 1e308);  // returns at once
  // The point lies at about 0.2 radians, inside the half radian that remains after a million whole
  // turns.
  EXPECT_TRUE(PointInArcSector({50, -10}, -100, -100, 100, 100, 0, 1e6 * 2 * kPi + 0.5));
}

TEST(Geometry, RectToPathAndBounds) {
  POINT pts[4];
  BYTE types[4];
  // A rectangle is one move (6) and three lines (2); the first corner is not repeated at the end.
  RectToPath(0, 0, 16, 8, 0, 0, nullptr, pts, types);
  const POINT want[4] = {{0, 0}, {16, 0}, {16, 8}, {0, 8}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pts[i].x, want[i].x);
    EXPECT_EQ(pts[i].y, want[i].y);
    EXPECT_EQ(types[i], i == 0 ? 6 : 2);
  }
  RECT r;
  // A path without points gives an inverted rectangle, with left greater than right, and not a
  // zero one.
  PathBounds(&r, nullptr, 0);
  EXPECT_EQ(r.left, 32000);
  EXPECT_EQ(r.top, 32000);
  EXPECT_EQ(r.right, -32000);
  EXPECT_EQ(r.bottom, -32000);
}

// Angles are in ten-thousandths of a degree. An empty types list means that only the count is
// compared.
struct ArcCountCase {
  int32_t start, end;
  int count;
  std::vector<BYTE> types;
};

TEST(Geometry, ArcToBezierPieces) {
  // The arc is cut at multiples of 45 degrees, and each piece has its own start point followed by
  // a line end (2) or by a control and an end point (8, 8). A full turn is 8 pieces of 3 points,
  // so 24. From 44 to 90 degrees there is a line up to 45 and then a curve, 2 + 3 = 5. From 30
  // round to 20 degrees there are 9 curves, so 27.
  const std::vector<ArcCountCase> cases = {
      {0, 3600000, 24, {6, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8, 2, 8, 8}},
      {0, 100000, 2, {6, 2}},
      {10000, 110000, 3, {6, 8, 8}},
      {440000, 900000, 5, {6, 2, 2, 8, 8}},
      {5, 5, 0, {}},
      {300000, 200000, 27, {}},
  };
  for (const ArcCountCase& c : cases) {
    POINT pts[kMaxArcPoints];
    BYTE types[kMaxArcPoints];
    int n = ArcToBezier(pts, types, -1000, -1000, 1000, 1000, c.start, c.end);
    ASSERT_EQ(n, c.count) << c.start << ".." << c.end;
    // Null arrays only ask for the count, which must match what a filling call writes.
    EXPECT_EQ(ArcToBezier(nullptr, nullptr, -1000, -1000, 1000, 1000, c.start, c.end), n);
    if (!c.types.empty()) {
      EXPECT_EQ(std::vector<BYTE>(types, types + n), c.types) << c.start << ".." << c.end;
    }
  }
  POINT pts[kMaxArcPoints];
  ArcToBezier(pts, nullptr, -1000, -1000, 1000, 1000, 0, 3600000);
  EXPECT_EQ(pts[0].x, 1000);
  EXPECT_EQ(pts[0].y, 0);
}

// Evaluates every quadratic piece densely and measures it against the true ellipse of the box.
TEST(Geometry, ArcToBezierFollowsTheTrueEllipse) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> side(200, 40000), pos(-20000, 20000), ang(-7200000, 7200000);
  for (int iter = 0; iter < 3000; ++iter) {
    int32_t l = pos(rng), t = pos(rng), r = l + side(rng), b = t + side(rng);
    int32_t s = ang(rng), e = ang(rng);
    POINT pts[kMaxArcPoints];
    BYTE types[kMaxArcPoints];
    int n = ArcToBezier(pts, types, l, t, r, b, s, e);
    // Equal angles give an arc without points, so there is nothing in pts to measure.
    if (s == e) continue;
    ASSERT_GE(n, 2);
    double cx = (double(l) + r) / 2, cy = (double(t) + b) / 2, hw = (r - l) / 2.0, hh = (b - t) / 2.0;
    // Dividing by the half axes maps the ellipse to a unit circle, so the distance should be 1 for
    // a box of any shape. The angle below uses the same scaling and negates y to count
    // counter-clockwise.
    auto radial = [&](double x, double y) { return std::hypot((x - cx) / hw, (y - cy) / hh); };
    auto screenAngle = [&](double x, double y) { return Atan2Positive(-(y - cy) / hh, (x - cx) / hw); };
    // the ends lie at the asked angles
    double want0 = NormalizeAngle(TenThousandthDegreesToRadians(s));
    double want1 = NormalizeAngle(TenThousandthDegreesToRadians(e));
    // Takes the shorter way round, so 359 and 1 degrees are 2 apart and not 358.
    auto angleGap = [](double a, double b) {
      double d = std::fmod(std::abs(a - b), 2 * kPi);
      return std::min(d, 2 * kPi - d);
    };
    // Rounding to whole units weighs more on small boxes: with a half axis of 100 the tolerance is
    // 0.003 + 0.02.
    double endTol = 0.003 + 2.0 / std::min(hw, hh);
    EXPECT_LT(angleGap(screenAngle(pts[0].x, pts[0].y), want0), endTol);
    EXPECT_LT(angleGap(screenAngle(pts[n - 1].x, pts[n - 1].y), want1), endTol);
    // every point of the outline lies on the ellipse within the quadratic error (0.32 %) and
    // the integer rounding; the sweep is counter-clockwise and adds up to the arc's span
    double swept = 0, prevAngle = screenAngle(pts[0].x, pts[0].y);
    POINT prev = pts[0];
    for (int k = 1; k < n; ++k) {
      std::vector<std::pair<double, double>> samples;
      // A curve takes two entries, the control point and the end, so k moves on once more below.
      // The curve's start is the previous end, which is why prev is kept up to date in both
      // branches.
      if (types[k] == kPathQuadTo) {
        POINT c = pts[k], end = pts[k + 1];
        for (int j = 1; j <= 16; ++j) {
          double u = j / 16.0, v = 1 - u;
          samples.emplace_back(v * v * prev.x + 2 * u * v * c.x + u * u * end.x,
                               v * v * prev.y + 2 * u * v * c.y + u * u * end.y);
        }
        prev = end;
        ++k;
      } else {
        samples.emplace_back(pts[k].x, pts[k].y);
        prev = pts[k];
      }
      for (auto [x, y] : samples) {
        double tol = 0.0045 + 3.0 / std::min(hw, hh);
        ASSERT_NEAR(radial(x, y), 1.0, tol) << "box " << l << "," << t << "," << r << "," << b;
        // The normalized step is never negative, so a tiny step backwards shows up as nearly a
        // full turn. Subtracting 2 pi above half a turn restores its sign; otherwise one rounding
        // error would add a whole turn to swept.
        double a = screenAngle(x, y), step = NormalizeAngle(a - prevAngle);
        if (step > kPi) step -= 2 * kPi;
        ASSERT_GE(step, -0.01);
        swept += step;
        prevAngle = a;
      }
    }
    double span = NormalizeAngle(want1 - want0);
    // The angles differ here, so a span of about zero means whole turns, and the arc is a full
    // ellipse.
    if (span < 1e-9) span = 2 * kPi;
    EXPECT_NEAR(swept, span, 0.02);
  }
}

TEST(Geometry, RoundRectPathCounts) {
  // A box without width has no path, radius 0 gives the four plain corners, and -1 gives 24
  // points, as many as a full arc.
  EXPECT_EQ(RoundRectPath(nullptr, nullptr, 0, 0, 0, 100, 10), 0);
  EXPECT_EQ(RoundRectPath(nullptr, nullptr, 0, 0, 100, 80, 0), 4);
  EXPECT_EQ(RoundRectPath(nullptr, nullptr, 0, 0, 100, 80, -1), 24);
  POINT pts[kMaxRoundRectPoints];
  BYTE types[kMaxRoundRectPoints];
  // The corners are passed in reverse order, yet the path still starts on the right edge, 10 below
  // the top. Its last point repeats the first.
  ASSERT_EQ(RoundRectPath(pts, types, 100, 80, 0, 0, 10), 26);
  EXPECT_EQ(pts[0].x, 100);
  EXPECT_EQ(pts[0].y, 10);
  EXPECT_EQ(types[0], 6);
  EXPECT_EQ(types[1], 2);
  EXPECT_EQ(pts[25].x, 100);
  EXPECT_EQ(pts[25].y, 10);
  // a radius above half the shorter side becomes that half: the straight sides vanish
  ASSERT_EQ(RoundRectPath(pts, types, 0, 0, 100, 80, 1000), 26);
  EXPECT_EQ(pts[0].y, 40);
  RECT bounds;
  PathBounds(&bounds, pts, 26);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.right, 100);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.bottom, 80);
}

TEST(Geometry, ArrowHeadPoints) {
  POINT pts[5];
  // A direction of (0, 0) cannot orient the head, so all five points fall on the line's end.
  ArrowHeadPoints(100, 50, 0, 0, 3, pts, 8.0);
  for (POINT p : pts) EXPECT_TRUE(p.x == 100 && p.y == 50);
  ArrowHeadPoints(100, 50, 10, 0, 1, pts, 8.0);  // factor 1.0, template times 8
  // Divided by 8 and taken from (100, 50), the template reads (0, 0), (-5, 4), (6, 0), (-5, -4),
  // (0, 0): the tip lies 6 units ahead of the line's end.
  const POINT want[5] = {{100, 50}, {60, 82}, {148, 50}, {60, 18}, {100, 50}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pts[i].x, want[i].x) << i;
    EXPECT_EQ(pts[i].y, want[i].y) << i;
  }
  ArrowHeadPoints(0, 0, 10, 0, 99, pts, 1.0);  // size numbers beyond the table use its last entry
  EXPECT_EQ(pts[2].x, 16);
}

TEST(Geometry, PointInEllipse) {
  EXPECT_TRUE(PointInEllipse({50, 20}, 0, 0, 100, 40));
  // The corners are reversed here, which must not matter.
  EXPECT_TRUE(PointInEllipse({1, 1}, 2, 2, 0, 0));
  EXPECT_FALSE(PointInEllipse({100, 20}, 0, 0, 100, 40));  // end of the longer half-axis
  // Points exactly on the outline count as outside, while (50, 2) below is just inside.
  EXPECT_FALSE(PointInEllipse({50, 0}, 0, 0, 100, 40));
  EXPECT_FALSE(PointInEllipse({5, 5}, 0, 0, 0, 40));
  EXPECT_TRUE(PointInEllipse({50, 2}, 0, 0, 100, 40));
}

TEST(Geometry, SectorAndBand) {
  // upper quarter of a circle of radius 100
  EXPECT_TRUE(PointInArcSector({0, -50}, -100, -100, 100, 100, kPi / 4, 3 * kPi / 4));
  EXPECT_FALSE(PointInArcSector({0, 50}, -100, -100, 100, 100, kPi / 4, 3 * kPi / 4));
  EXPECT_FALSE(PointInArcSector({50, -10}, -100, -100, 100, 100, kPi / 4, 3 * kPi / 4));
  // The circle's top is at y = -100. The first rectangle crosses it; the second lies within the
  // sector's angles but far from the line, so only the stroke counts.
  RECT onArc{-4, -102, 4, -96}, inside{-4, -20, 4, -12};
  EXPECT_TRUE(RectTouchesArcBand(onArc, {-100, -100, 100, 100}, kPi / 4, 3 * kPi / 4, 8));
  EXPECT_FALSE(RectTouchesArcBand(inside, {-100, -100, 100, 100}, kPi / 4, 3 * kPi / 4, 8));
}

TEST(Geometry, SegmentTouchesRect) {
  RECT r{0, 0, 100, 100};
  EXPECT_TRUE(SegmentTouchesRect(-50, 50, 150, 50, 0, r));
  // pen width 16 inflates the rectangle by 8; the bounding box of the segment by 1
  EXPECT_FALSE(SegmentTouchesRect(-50, 50, -10, 50, 16, r));
  // The inflated left edge is at -8. Even with the segment's box grown by 1, an end at -10 falls
  // short of it, while one at -8 touches.
  EXPECT_TRUE(SegmentTouchesRect(-50, 50, -8, 50, 16, r));
  EXPECT_TRUE(SegmentTouchesRect(-10, -10, 110, 110, 0, r));
  EXPECT_FALSE(SegmentTouchesRect(-10, 200, 200, 120, 0, r));
}

}  // namespace
