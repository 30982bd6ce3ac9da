// Arrow callouts and curved arrows: outlines against what each figure means (tips on the frame's
// edges, mirror and transpose pairs, arcs on their ellipses computed in floating point), the
// fresh proportions, the curved arrows' handle limits, and their hit tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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

PartSHAPE Shape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t p0, int32_t p1, int32_t p2, int32_t p3 = 0) {
  return {l, t, r, b, {p0, p1, p2, p3}};
}

// A part grown from an empty frame at the origin to w x h eighths, as a new part is drawn.
std::unique_ptr<DrawPART> Drawn(uint16_t code, int32_t w, int32_t h) {
  POINT at{0, 0};
  std::unique_ptr<DrawPART> part(AsDrawPART(CreateDrawPART(code, &at)));
  part->MoveHandle(4, w, h, 0);
  return part;
}

TEST(ArrowCallout, AFreshRightCalloutTakesItsWorkedProportions) {
  auto part = Drawn(482, 768, 384);
  EXPECT_EQ(part->param[0], -256);
  EXPECT_EQ(part->param[1], 48);
  EXPECT_EQ(part->param[2], 512);
  EXPECT_EQ(part->param[3], 96);
  OUTLINE o = Build(482, part->Shape());
  ASSERT_EQ(o.p.size(), 11u);
  EXPECT_EQ(o.p[6].x, 768) << "tip on the right edge";
  EXPECT_EQ(o.p[6].y, 192);
  EXPECT_EQ(o.p[4].x, 384 + 256) << "head's base at cx + 256";
  EXPECT_EQ(o.p[5].y, 384 - 96) << "head spans from 96 below the top to 96 above the bottom";
  EXPECT_EQ(o.p[7].y, 96);
  EXPECT_EQ(o.p[2].x, 512) << "box over the left two thirds";
}

// Each callout drawn from an empty frame: its tips lie on the middle of the frame's edges they
// point to, and the figure is symmetric about each arrow's axis.
TEST(ArrowCallout, TipsOnTheEdgesAndFiguresSymmetric) {
  struct CASE {
    uint16_t code;
    std::vector<size_t> tips;
    bool aboutX, aboutY;  // symmetric about the vertical (x = cx) and horizontal (y = cy) axis
  } cases[] = {{482, {6}, false, true},       {483, {6}, false, true},    {484, {6}, true, false},
               {485, {6}, true, false},       {488, {0, 9}, true, true},  {489, {0, 9}, true, true},
               {490, {0, 8, 16, 24}, true, true}};
  const int32_t w = 1600, h = 960;
  for (const CASE& c : cases) {
    auto part = Drawn(c.code, w, h);
    OUTLINE o = Build(c.code, part->Shape());
    for (size_t i : c.tips) {
      POINT p = o.p[i];
      bool onEdgeMiddle = ((p.x == 0 || p.x == w) && p.y == h / 2) || ((p.y == 0 || p.y == h) && p.x == w / 2);
      EXPECT_TRUE(onEdgeMiddle) << c.code << " point " << i << " at " << p.x << "," << p.y;
    }
    auto contains = [&](POINT q) {
      for (POINT p : o.p)
        if (p.x == q.x && p.y == q.y) return true;
      return false;
    };
    for (POINT p : o.p) {
      if (c.aboutX) {
        EXPECT_TRUE(contains({w - p.x, p.y})) << c.code << " mirror of " << p.x << "," << p.y;
      }
      if (c.aboutY) {
        EXPECT_TRUE(contains({p.x, h - p.y})) << c.code << " mirror of " << p.x << "," << p.y;
      }
    }
  }
}

POINT Transpose(POINT p) { return {p.y, p.x}; }

// The left callout is the right one mirrored once W changes sign; the down callout is the right
// one transposed with the parameters exchanged; the up callout is the down one mirrored.
TEST(ArrowCallout, MirrorAndTransposePairs) {
  const int32_t L = 96, T = 160, R = 1696, B = 1120;
  const int32_t W = -240, H = 80, W1 = 900, H1 = 200;
  OUTLINE right = Build(482, Shape(L, T, R, B, W, H, W1, H1));
  OUTLINE left = Build(483, Shape(L, T, R, B, -W, H, W1, H1));
  OUTLINE down = Build(485, Shape(T, L, B, R, H, W, H1, W1));
  OUTLINE up = Build(484, Shape(T, L, B, R, H, -W, H1, W1));
  ASSERT_EQ(right.p.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(left.p[i].x, L + R - right.p[i].x) << i;
    EXPECT_EQ(left.p[i].y, right.p[i].y) << i;
    POINT tr = Transpose(right.p[i]);
    EXPECT_EQ(down.p[i].x, tr.x) << i;
    EXPECT_EQ(down.p[i].y, tr.y) << i;
    EXPECT_EQ(up.p[i].x, down.p[i].x) << i;
    EXPECT_EQ(up.p[i].y, L + R - down.p[i].y) << i;
  }
}

// On a square frame the four-arrow callout's arms are congruent (the figure is its own
// transpose); on a frame twice as wide as high the horizontal shafts are half as thick and their
// heads' bases twice as far from the centre.
TEST(ArrowCallout, FourArrowArmsFollowTheAspect) {
  const int32_t W = 80, H = 300, W1 = 200, H1 = 120;
  OUTLINE square = Build(490, Shape(0, 0, 1600, 1600, W, H, W1, H1));
  ASSERT_EQ(square.p.size(), 32u);
  for (size_t i = 0; i < 32; ++i) {
    POINT q = Transpose(square.p[i]);
    bool found = false;
    for (POINT p : square.p) found |= p.x == q.x && p.y == q.y;
    EXPECT_TRUE(found) << i;
  }
  OUTLINE wide = Build(490, Shape(0, 0, 3200, 1600, W, H, W1, H1));
  const int32_t cx = 1600, cy = 800;
  EXPECT_EQ(cy - wide.p[5].y, W / 2) << "horizontal shaft half thickness";
  EXPECT_EQ(wide.p[6].x - cx, 2 * H) << "horizontal head's base";
  EXPECT_EQ(wide.p[4].x - cx, 2 * H1) << "box half width";
}

// ---- Curved arrows

struct ELLIPSE {
  double cx, cy, rx, ry;
  // distance from the curve along the radius, in units
  double Off(POINT p) const {
    double u = (p.x - cx) / rx, v = (p.y - cy) / ry;
    return std::abs(std::sqrt(u * u + v * v) - 1.0) * std::max(std::abs(rx), std::abs(ry));
  }
};

struct RIBBON {
  ELLIPSE e1, e2;
  double k;
};

// The ribbon as the figure describes it: E1 centred on the right edge (66) or the bottom edge
// (67), as wide (high) as twice the frame and h - A1 + A3 high (wide), E2 lying k further.
RIBBON Ribbon(bool down, double L, double T, double R, double B, double A1, double A3) {
  double k = A1 - 2 * A3;
  if (!down) {
    double ry = (B - T - A1 + A3) / 2;
    return {{R, T + ry, R - L, ry}, {R, T + k + ry, R - L, ry}, k};
  }
  double rx = (R - L - A1 + A3) / 2;
  return {{L + rx, B, rx, B - T}, {L + k + rx, B, rx, B - T}, k};
}

// The upper barb: in the second figure the head's three points and the next arc's first point
// are the only consecutive lines (inside an arc a line point is followed by a curve).
size_t HeadIndex(const OUTLINE& o) {
  int figures = 0;
  for (size_t i = 0; i < o.p.size(); ++i) {
    figures += o.t[i] == kPathMoveTo;
    if (figures == 2 && i + 1 < o.p.size() && o.t[i] == kPathLineTo && o.t[i + 1] == kPathLineTo) return i;
  }
  return 0;
}

TEST(CurvedArrow, ArcsLieOnTheirEllipsesAndTheHeadWhereTheFigureSays) {
  const double L = 80, T = 40, R = 1680, B = 1240;
  for (bool down : {false, true}) {
    uint16_t code = down ? 487 : 486;
    auto part = Drawn(code, int32_t(R - L), int32_t(B - T));
    part->Left += int32_t(L), part->Right += int32_t(L), part->Top += int32_t(T), part->Bottom += int32_t(T);
    PartSHAPE s = part->Shape();
    double A1 = s.param[0], A2 = s.param[1], A3 = s.param[2];
    ASSERT_GT(A1, 0);
    RIBBON rb = Ribbon(down, L, T, R, B, A1, A3);
    OUTLINE o = Build(code, s);
    // two figures; every on-curve arc point lies on E1 or E2
    int figures = 0;
    for (BYTE t : o.t) figures += t == kPathMoveTo;
    size_t head = HeadIndex(o);
    EXPECT_EQ(figures, 2) << code;
    ASSERT_GT(head, 0u) << code;
    for (size_t i = 0; i < o.p.size(); ++i) {
      if (i >= head && i < head + 3) continue;
      if (o.t[i] == kPathQuadTo && o.t[i - 1] != kPathQuadTo) continue;  // a control point
      double off = std::min(rb.e1.Off(o.p[i]), rb.e2.Off(o.p[i]));
      EXPECT_LE(off, 3.0) << code << " point " << i << " at " << o.p[i].x << "," << o.p[i].y;
    }
    // the head: barbs A3 beyond the ribbon's edges where the head starts A2 before its end,
    // the tip on the frame's edge in the middle of the ribbon's end
    POINT up = o.p[head], tip = o.p[head + 1], low = o.p[head + 2];
    if (!down) {
      double x = R - A2, c = std::sqrt(1 - std::pow((x - rb.e1.cx) / rb.e1.rx, 2));
      EXPECT_NEAR(up.x, x, 2) << "upper barb";
      EXPECT_NEAR(up.y, rb.e1.cy + rb.e1.ry * c - A3, 2);
      EXPECT_NEAR(low.y, rb.e2.cy + rb.e2.ry * c + A3, 2);
      EXPECT_NEAR(tip.x, R, 1);
      EXPECT_NEAR(tip.y, (rb.e1.cy + rb.e1.ry + rb.e2.cy + rb.e2.ry) / 2, 1);
    } else {
      double y = B - A2, c = std::sqrt(1 - std::pow((y - rb.e1.cy) / rb.e1.ry, 2));
      EXPECT_NEAR(up.y, y, 2) << "first barb";
      EXPECT_NEAR(up.x, rb.e1.cx + rb.e1.rx * c - A3, 2);
      EXPECT_NEAR(low.x, rb.e2.cx + rb.e2.rx * c + A3, 2);
      EXPECT_NEAR(tip.y, B, 1);
      EXPECT_NEAR(tip.x, (rb.e1.cx + rb.e1.rx + rb.e2.cx + rb.e2.rx) / 2, 1);
    }
  }
}

TEST(CurvedArrow, AnEmptyFrameDrawsNothingAndIsNeverHit) {
  for (uint16_t code : {486, 487}) {
    EXPECT_EQ(Build(code, Shape(100, 100, 100, 900, 200, 300, 50)).p.size(), 0u);
    EXPECT_EQ(Build(code, Shape(100, 100, 900, 100, 200, 300, 50)).p.size(), 0u);
    auto part = Make(code);
    part->SetShape(Shape(100, 100, 100, 900, 200, 300, 50));
    EXPECT_FALSE(part->IntersectsRect({96, 96, 104, 104}));
  }
}

bool HitAt(DrawPART& part, int32_t x, int32_t y) { return part.IntersectsRect({x - 4, y - 4, x + 4, y + 4}); }

// Frame 0,0 - 1600,1200 with its fresh proportions: E1 spans y 0..840 and E2 240..1080 at the
// right edge; the front figure covers the ribbon from its left end down to the head, the back
// one from the top down the left side.
TEST(CurvedArrow, HitsOnTheRibbonAndTheHeadMissesInsideTheCurve) {
  auto part = Drawn(486, 1600, 1200);
  ASSERT_EQ(part->param[0], 480);
  ASSERT_EQ(part->param[2], 120);
  EXPECT_TRUE(HitAt(*part, 20, 540)) << "the left end, under the front";
  EXPECT_TRUE(HitAt(*part, 1200, 130)) << "the top, under the back only";
  EXPECT_TRUE(HitAt(*part, 1540, 960)) << "the head";
  EXPECT_FALSE(HitAt(*part, 1200, 540)) << "inside the curve";
  EXPECT_FALSE(HitAt(*part, 1200, 1150)) << "below the ribbon";
  // the down arrow, the same figure transposed
  auto down = Drawn(487, 1200, 1600);
  EXPECT_TRUE(HitAt(*down, 540, 20));
  EXPECT_TRUE(HitAt(*down, 130, 1200));
  EXPECT_TRUE(HitAt(*down, 960, 1540));
  EXPECT_FALSE(HitAt(*down, 540, 1200));
}

// A head longer than the frame is wide (D < 0) still draws its ribbon, which stays clickable.
TEST(CurvedArrow, AHeadLongerThanTheFrameLeavesTheRibbonClickable) {
  for (uint16_t code : {486, 487}) {
    bool down = code == 487;
    auto part = Drawn(code, down ? 1200 : 1600, down ? 1600 : 1200);
    part->param[1] = 4000;
    OUTLINE o = Build(code, part->Shape());
    EXPECT_GT(o.p.size(), 10u);
    EXPECT_TRUE(down ? HitAt(*part, 540, 20) : HitAt(*part, 20, 540)) << code;
    EXPECT_FALSE(down ? HitAt(*part, 540, 1200) : HitAt(*part, 1200, 540)) << code;
  }
}

// Ribbons as thick as their ellipses (h1 = 0 or w1 = 0), thicker than them (the crossing's
// cosine above 1), negative and vast parameters: outlines stay finite, nothing divides by zero.
TEST(CurvedArrow, DegenerateRibbonsBuildAndTest) {
  const int32_t cases[][3] = {{1320, 300, 120}, {1000, 300, 0}, {-900, 300, 700}, {480, -2000, 120},
                              {INT32_MAX, INT32_MIN, INT32_MAX}, {0, 0, 0}};
  for (uint16_t code : {486, 487})
    for (const auto& c : cases) {
      auto part = Make(code);
      part->SetShape(Shape(0, 0, 1200, 1200, c[0], c[1], c[2]));
      OUTLINE o = Build(code, part->Shape());
      for (POINT p : o.p) EXPECT_LE(std::abs(int64_t(p.x)), kStoredCoordinateLimit);
      for (int32_t y = 0; y <= 1200; y += 150)
        for (int32_t x = 0; x <= 1200; x += 150) part->IntersectsRect({x, y, x + 8, y + 8});
      for (int h = 9; h <= 11; ++h) {
        int32_t dx = 5000, dy = -5000;
        part->ConstrainHandleDrag(h, &dx, &dy);
      }
    }
}

// Handle 10 of the right arrow: upward it stops where the head's upper barb would rise above
// the frame's centre line, downward at A1 = 2 A3; MoveHandle alone does not limit it.
TEST(CurvedArrow, HeadHeightHandleStopsAtTheCentreLineAndAtNoThickness) {
  auto part = Drawn(486, 1600, 1200);
  int32_t A1 = part->param[0], A3 = part->param[2];
  int32_t dx = 0, dy = -100000;
  part->ConstrainHandleDrag(10, &dx, &dy);
  part->MoveHandle(10, dx, dy, 0);
  EXPECT_GT(part->param[0], A1);
  OUTLINE o = Build(486, part->Shape());
  size_t head = HeadIndex(o);
  ASSERT_GT(head, 0u);
  EXPECT_NEAR(o.p[head].y, 600, 6) << "upper barb on the centre line";

  dx = 0, dy = 100000;
  part->ConstrainHandleDrag(10, &dx, &dy);
  part->MoveHandle(10, dx, dy, 0);
  EXPECT_EQ(part->param[0], 2 * A3);

  part->MoveHandle(10, 0, -100000, 0);
  EXPECT_EQ(part->param[0], 2 * A3 + 100000) << "MoveHandle applies the change as dragged";
}

}  // namespace
