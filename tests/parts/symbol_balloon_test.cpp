// Symbols and balloon callouts: outlines against what each figure means (vertices at the frame's
// edge midpoints, diagonals on the ellipse at 45 degrees, the wedge's base at 3/16 and 7/16 of
// the side facing the tip, the oval's gap centred on the tip's direction), the tip's rules on
// frame changes, hit tests and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/core/softdevice.h"
#include "parts/drawpart.h"
#include "shapes/geometry.h"

namespace {

std::unique_ptr<DrawPART> Make(uint16_t code) { return std::unique_ptr<DrawPART>(AsDrawPART(CreateDrawPART(code, nullptr))); }

struct OUTLINE {
  std::vector<POINT> p;
  std::vector<BYTE> t;
};

OUTLINE Build(uint16_t code, const PartSHAPE& s) {
  auto part = Make(code);
  OUTLINE o{std::vector<POINT>(kPartPathPoints), std::vector<BYTE>(kPartPathPoints)};
  int n = part->BuildOutline(s, o.p.data(), o.t.data());
  o.p.resize(size_t(n));
  o.t.resize(size_t(n));
  return o;
}

PartSHAPE Shape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t dx = 0, int32_t dy = 0) {
  return {l, t, r, b, {dx, dy, 0, 0}};
}

bool Near(POINT a, double x, double y, double tol = 1.0) { return std::abs(a.x - x) <= tol && std::abs(a.y - y) <= tol; }

constexpr int32_t L = 160, T = 80, R = 1760, B = 880;  // 1600 x 800, centre (960, 480)
constexpr double cx = (L + R) / 2.0, cy = (T + B) / 2.0, W = R - L, H = B - T;

TEST(Symbol, VerticesWhereTheFigureSays) {
  OUTLINE bow = Build(570, Shape(L, T, R, B));
  ASSERT_EQ(bow.p.size(), 4u);
  EXPECT_TRUE(Near(bow.p[0], L, T) && Near(bow.p[1], R, B) && Near(bow.p[2], L, B) && Near(bow.p[3], R, T));
  OUTLINE diamond = Build(571, Shape(L, T, R, B));
  ASSERT_EQ(diamond.p.size(), 6u);
  const double expect[6][2] = {{L, cy}, {cx, T}, {R, cy}, {cx, B}, {L, cy}, {R, cy}};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(diamond.p[size_t(i)], expect[i][0], expect[i][1])) << i;
  // the ellipse's diameters and its diagonals end on the ellipse at 0, 90 and 45 degrees
  OUTLINE diameters = Build(572, Shape(L, T, R, B));
  size_t n = diameters.p.size();
  ASSERT_GE(n, 8u);
  EXPECT_TRUE(Near(diameters.p[n - 4], L, cy) && Near(diameters.p[n - 3], R, cy));
  EXPECT_TRUE(Near(diameters.p[n - 2], cx, T) && Near(diameters.p[n - 1], cx, B));
  OUTLINE diagonals = Build(573, Shape(L, T, R, B));
  n = diagonals.p.size();
  const double d = std::numbers::sqrt2 / 2;
  EXPECT_TRUE(Near(diagonals.p[n - 4], cx + W / 2 * d, cy - H / 2 * d));
  EXPECT_TRUE(Near(diagonals.p[n - 3], cx - W / 2 * d, cy + H / 2 * d));
  EXPECT_TRUE(Near(diagonals.p[n - 2], cx + W / 2 * d, cy + H / 2 * d));
  EXPECT_TRUE(Near(diagonals.p[n - 1], cx - W / 2 * d, cy - H / 2 * d));
  EXPECT_EQ(diagonals.t[n - 4], kPathMoveTo);
  EXPECT_EQ(diagonals.t[n - 2], kPathMoveTo);
}

// Every on-curve point of the cylinders lies on one of its two end ellipses (a third of the
// frame across), and the body's second figure spans the frame's length.
TEST(Symbol, CylinderEndsAreEllipsesAThirdOfTheFrame) {
  struct CASE {
    uint16_t code;
    double e1[4], e2[4];  // the two end ellipses' boxes
  } cases[] = {{574, {R - int(W) / 3, T, R, B}, {L, T, L + int(W) / 3, B}},
               {575, {L, T, R, T + int(H) / 3}, {L, B - int(H) / 3, R, B}}};
  for (const CASE& c : cases) {
    OUTLINE o = Build(c.code, Shape(L, T, R, B));
    auto off = [](POINT p, const double* b) {
      double ex = (b[0] + b[2]) / 2, ey = (b[1] + b[3]) / 2, rx = (b[2] - b[0]) / 2, ry = (b[3] - b[1]) / 2;
      double u = (p.x - ex) / rx, v = (p.y - ey) / ry;
      return std::abs(std::sqrt(u * u + v * v) - 1) * std::max(rx, ry);
    };
    int figures = 0;
    for (size_t i = 0; i < o.p.size(); ++i) {
      figures += o.t[i] == kPathMoveTo;
      if (o.t[i] == kPathQuadTo && o.t[i - 1] != kPathQuadTo) continue;  // a control point
      EXPECT_LE(std::min(off(o.p[i], c.e1), off(o.p[i], c.e2)), 3.0) << c.code << " point " << i;
    }
    EXPECT_EQ(figures, 2) << c.code;
  }
}

TEST(Symbol, HitTests) {
  struct CASE {
    uint16_t code;
    int32_t x, y;
    bool hit;
  } cases[] = {
      {570, int32_t(cx), int32_t(T) + 40, true},  {570, int32_t(cx) - 400, int32_t(cy), false},
      {571, int32_t(cx), int32_t(cy) - 100, true},  {571, L + 20, T + 20, false},
      {572, int32_t(cx), int32_t(cy), true},         {572, L + 20, T + 20, false},
      {573, int32_t(cx) + 500, int32_t(cy), true},   {573, R - 20, B - 20, false},
      {574, int32_t(cx), int32_t(cy), true},         {574, L + 20, T + 20, false},
      {575, int32_t(cx), B - 60, true},              {575, R - 10, B - 10, false},
  };
  for (const CASE& c : cases) {
    auto part = Make(c.code);
    part->SetShape(Shape(L, T, R, B));
    EXPECT_EQ(part->IntersectsRect({c.x, c.y, c.x + 8, c.y + 8}), c.hit) << c.code << " at " << c.x << "," << c.y;
  }
}

// ---- Balloons

// The tip for offsets at exactly the frame's diagonal: above left takes the top side, below left
// the left side, below right the bottom side, above right the right side; straight below and
// above the bottom and top sides, the wedge on the right half. The wedge's base spans 3/16 to
// 7/16 of the side from its corner nearest the tip.
TEST(Balloon, TheWedgeFacesTheTip) {
  struct CASE {
    int32_t dx, dy;
    double base1[2], base2[2];
  } cases[] = {
      {-1600, -800, {L + 3 * W / 16, T}, {L + 7 * W / 16, T}},   // top, left half
      {-1600, 800, {L, B - 3 * H / 16}, {L, B - 7 * H / 16}},    // left, lower half
      {1600, 800, {R - 3 * W / 16, B}, {R - 7 * W / 16, B}},     // bottom, right half
      {1600, -800, {R, T + 3 * H / 16}, {R, T + 7 * H / 16}},    // right, upper half
      {0, 2000, {R - 3 * W / 16, B}, {R - 7 * W / 16, B}},       // straight below
      {0, -2000, {L + 9 * W / 16, T}, {L + 13 * W / 16, T}},     // straight above
      {-90000, 30, {L, B - 3 * H / 16}, {L, B - 7 * H / 16}},    // far to the left, just below: left
  };
  for (const CASE& c : cases) {
    OUTLINE o = Build(576, Shape(L, T, R, B, c.dx, c.dy));
    ASSERT_EQ(o.p.size(), 7u);
    POINT tip = o.p[2];
    EXPECT_TRUE(Near(tip, cx + c.dx, cy + c.dy)) << c.dx << "," << c.dy;
    bool ordered = Near(o.p[1], c.base1[0], c.base1[1]) && Near(o.p[3], c.base2[0], c.base2[1]);
    bool reversed = Near(o.p[3], c.base1[0], c.base1[1]) && Near(o.p[1], c.base2[0], c.base2[1]);
    EXPECT_TRUE(ordered || reversed) << c.dx << "," << c.dy << ": " << o.p[1].x << "," << o.p[1].y << " " << o.p[3].x
                                     << "," << o.p[3].y;
    // the rounded balloon puts the same wedge between its corner arcs
    OUTLINE r = Build(577, Shape(L, T, R, B, c.dx, c.dy));
    bool found = false;
    for (size_t i = 0; i < r.p.size(); ++i) {
      if (!Near(r.p[i], cx + c.dx, cy + c.dy)) continue;
      POINT a = r.p[(i + r.p.size() - 1) % r.p.size()], b = r.p[(i + 1) % r.p.size()];
      found = (Near(a, c.base1[0], c.base1[1], 2) && Near(b, c.base2[0], c.base2[1], 2)) ||
              (Near(b, c.base1[0], c.base1[1], 2) && Near(a, c.base2[0], c.base2[1], 2));
    }
    EXPECT_TRUE(found) << "rounded " << c.dx << "," << c.dy;
  }
}

TEST(Balloon, ATipInsideDrawsNoPointer) {
  EXPECT_EQ(Build(576, Shape(L, T, R, B, 100, 100)).p.size(), 4u);
  OUTLINE plain = Build(577, Shape(L, T, R, B, 0, 0)), pointed = Build(577, Shape(L, T, R, B, 0, 2000));
  EXPECT_EQ(pointed.p.size(), plain.p.size() + 2);
  // the oval: a tip inside the ellipse (but outside the frame's corner region) draws the ellipse
  OUTLINE oval = Build(578, Shape(L, T, R, B, 700, 0));
  EXPECT_FALSE(Near(oval.p.back(), cx + 700, cy));
  EXPECT_TRUE(Near(Build(578, Shape(L, T, R, B, 790, 390)).p.back(), cx + 790, cy + 390)) << "corner, outside";
  // the cloud has no bubbles with its tip inside
  EXPECT_EQ(Build(579, Shape(L, T, R, B, 0, 0)).p.size(), 66u);
  EXPECT_GT(Build(579, Shape(L, T, R, B, -600, 900)).p.size(), 66u);
}

// The oval's gap of 20 degrees is centred on the tip's direction: 90 degrees straight above.
TEST(Balloon, TheOvalsGapIsCentredOnTheTip) {
  for (int32_t dy : {-1000, 1000}) {
    OUTLINE o = Build(578, Shape(L, T, R, B, 0, dy));
    auto angle = [](POINT p) {
      return std::atan2(-(p.y - cy) / (H / 2), (p.x - cx) / (W / 2)) * 180 / std::numbers::pi;
    };
    double start = angle(o.p.front()), end = angle(o.p[o.p.size() - 2]);
    double centre = dy < 0 ? 90 : -90;
    EXPECT_NEAR(start, centre + 10, 0.5) << dy;
    EXPECT_NEAR(end, centre - 10, 0.5) << dy;
    EXPECT_TRUE(Near(o.p.back(), cx, cy + dy));
  }
}

TEST(Balloon, CloudPointsFollowTheirTablesAndBubblesShrinkTowardTheTip) {
  OUTLINE o = Build(579, Shape(L, T, R, B, -900, 900));
  ASSERT_GT(o.p.size(), 66u);
  EXPECT_TRUE(Near(o.p[0], L + 0.095 * W, T + 0.330 * H));
  EXPECT_TRUE(Near(o.p[22], L + 0.538 * W, T + 1.102 * H));
  EXPECT_TRUE(Near(o.p[32], o.p[0].x, o.p[0].y, 0)) << "the cloud closes";
  // three bubbles after the creases, each smaller than the one before and nearer the tip
  std::vector<std::pair<double, double>> centres, sizes;
  for (size_t i = 66; i < o.p.size();) {
    size_t j = i + 1;
    while (j < o.p.size() && o.t[j] != kPathMoveTo) ++j;
    RECT b;
    PathBounds(&b, o.p.data() + i, j - i);
    centres.push_back({(b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0});
    sizes.push_back({double(b.right - b.left), double(b.bottom - b.top)});
    i = j;
  }
  ASSERT_EQ(centres.size(), 3u);
  auto dist = [&](size_t i) { return std::hypot(centres[i].first - (cx - 900), centres[i].second - (cy + 900)); };
  EXPECT_GT(sizes[0].first, sizes[1].first);
  EXPECT_GT(sizes[1].first, sizes[2].first);
  EXPECT_GT(dist(0), dist(1));
  EXPECT_LT(dist(2), 2.0) << "the last bubble sits on the tip";
}

// A new balloon has its tip at the centre until its frame first changes; a balloon never drawn
// then takes the tip below and to the left; after the first Draw frame changes leave the tip
// where it is on the page, and SetGeometry moves it with the centre.
TEST(Balloon, TheTipOnFrameChanges) {
  POINT at{0, 0};
  std::unique_ptr<DrawPART> part(AsDrawPART(CreateDrawPART(576, &at)));
  EXPECT_EQ(part->param[0], 0);
  EXPECT_EQ(part->param[2], 1) << "Begin";
  part->MoveHandle(4, 1600, 800, 0);
  EXPECT_EQ(part->param[0], -1600 * 13 / 32);
  EXPECT_EQ(part->param[1], 800 * 7 / 10);
  platform::Surface surface(300, 200, 0xFFFFFF);
  SoftDC dc(&surface);
  part->Draw(&dc, 0, 0);
  EXPECT_EQ(part->param[2], 0);
  POINT tip;
  part->GetHandlePoints(9, 1, &tip, 0);
  part->MoveHandle(4, 400, -160, 0);
  POINT after;
  part->GetHandlePoints(9, 1, &after, 0);
  EXPECT_TRUE(Near(after, tip.x, tip.y, 1)) << "the tip stays on the page";
  // Scale takes the tip along
  int32_t dx = part->param[0], dy = part->param[1];
  part->Scale(0, 0, 1, 2, 3, 1);
  EXPECT_EQ(part->param[0], dx / 2);
  EXPECT_EQ(part->param[1], dy * 3);
  part->Scale(0, 0, 1, 0, 1, 0);
  EXPECT_EQ(part->param[0], dx / 2) << "a zero denominator leaves the tip";
}

TEST(Balloon, HitTests) {
  struct CASE {
    uint16_t code;
    int32_t dx, dy, x, y;
    bool hit;
  } cases[] = {
      {576, 0, 2000, int32_t(cx) + 350, B + 400, true},     // on the wedge
      {576, 0, 2000, int32_t(cx) - 350, B + 400, false},    // beside it
      {577, 0, 2000, int32_t(cx) + 350, B + 400, true},
      {577, 0, 2000, L + 10, T + 10, false},                // the cut-off corner
      {577, 0, 2000, L + 300, T + 300, true},
      {578, 0, 2000, int32_t(cx), B + 1000, true},          // the pointer
      {578, 0, 2000, L + 10, T + 10, false},                // outside the ellipse
      {579, -900, 900, int32_t(cx), int32_t(cy), true},     // the cloud
      {579, -900, 900, int32_t(cx) - 900, int32_t(cy) + 900, true},  // the last bubble
      {579, 0, 0, int32_t(cx) - 900, int32_t(cy) + 900, false},      // no bubbles with the tip inside
  };
  for (const CASE& c : cases) {
    auto part = Make(c.code);
    part->SetShape(Shape(L, T, R, B, c.dx, c.dy));
    EXPECT_EQ(part->IntersectsRect({c.x - 4, c.y - 4, c.x + 4, c.y + 4}), c.hit)
        << c.code << " tip " << c.dx << "," << c.dy << " at " << c.x << "," << c.y;
  }
}

TEST(Balloon, BoundsContainTheTipAndAnEmptyCloudDrawsNothing) {
  for (uint16_t code : {576, 577, 578, 579}) {
    auto part = Make(code);
    part->SetShape(Shape(L, T, R, B, -3000, 2400));
    for (double angle : {0.0, 0.7}) {
      part->Angle = angle;
      RECT b = part->GetBoundsPixels();
      POINT tip;
      part->GetHandlePoints(9, 1, &tip, 0);
      EXPECT_LE(b.left, tip.x / 8) << code;
      EXPECT_GE(b.bottom, tip.y / 8) << code;
    }
  }
  auto cloud = Make(579);
  cloud->SetShape(Shape(L, T, L, B, -300, 300));
  platform::Surface surface(300, 200, 0xFFFFFF);
  SoftDC dc(&surface);
  cloud->Draw(&dc, 0, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(surface.at(x, y), 0xFFFFFFu);
}

}  // namespace
