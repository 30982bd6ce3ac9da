// The closed figures (kinds 0 to 5, 10 to 17), the star, the scrolls and the wave: outlines
// against a floating-point re-derivation of what each figure means (tips on the frame's ellipse,
// curves on their ellipses, the wave's edges a band apart), the worked values, symmetric and
// mirrored figures, the state that drawing keeps, and the values from title data that used to
// overrun the scratch path, divide by zero or overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/core/softdevice.h"
#include "parts/drawpart.h"
#include "shapes/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A shape part of either base, with the members the tests use.
struct PART {
  std::unique_ptr<DrawOBJ> obj;
  DrawPART* rect = nullptr;
  DrawPiePART* pie = nullptr;
  explicit PART(uint16_t code, const POINT* at = nullptr) : obj(CreateDrawPART(code, at)) {
    rect = AsDrawPART(obj.get());
    pie = AsDrawPiePART(obj.get());
  }
  ShapeRECT& frame() { return *static_cast<ShapeRECT*>(obj.get()); }
  int32_t* param() { return rect ? rect->param : pie->param; }
  PartSHAPE Shape() const { return rect ? rect->Shape() : pie->Shape(); }
  void SetShape(const PartSHAPE& s) { rect ? rect->SetShape(s) : pie->SetShape(s); }
  std::vector<POINT> Build(const PartSHAPE& s, std::vector<BYTE>* types = nullptr) const {
    std::vector<POINT> p(kPartPathPoints);
    std::vector<BYTE> t(kPartPathPoints);
    int n = rect ? rect->BuildOutline(s, p.data(), t.data()) : pie->BuildOutline(s, p.data(), t.data());
    p.resize(size_t(n));
    t.resize(size_t(n));
    if (types) *types = t;
    return p;
  }
  std::vector<POINT> Build() const { return Build(Shape()); }
};

PartSHAPE Shape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0) {
  return {l, t, r, b, {p0, p1, p2, 0}};
}

// How far a point lies off the ellipse of centre (cx, cy) and radii (rx, ry), in units along the
// larger radius.
double OffEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  double u = (x - cx) / rx, v = (y - cy) / ry;
  return std::abs(std::sqrt(u * u + v * v) - 1) * std::max(std::abs(rx), std::abs(ry));
}
double Tolerance(double rx, double ry) { return std::max(2.0, 0.0035 * std::max(std::abs(rx), std::abs(ry))); }

// Every point of the curve pieces in [from, to), the quadratic pieces sampled between their ends.
std::vector<std::pair<double, double>> CurvePoints(const std::vector<POINT>& p, const std::vector<BYTE>& t, size_t from,
                                                   size_t to) {
  std::vector<std::pair<double, double>> out;
  for (size_t i = from; i < to; ++i) {
    if (t[i] == kPathQuadTo && i + 1 < to && i > from) {
      POINT a = p[i - 1], c = p[i], b = p[i + 1];
      for (double u : {0.25, 0.5, 0.75}) {
        double x = (1 - u) * (1 - u) * a.x + 2 * u * (1 - u) * c.x + u * u * b.x;
        double y = (1 - u) * (1 - u) * a.y + 2 * u * (1 - u) * c.y + u * u * b.y;
        out.push_back({x, y});
      }
      out.push_back({double(b.x), double(b.y)});
      ++i;
    } else if (t[i] != kPathQuadTo) {
      out.push_back({double(p[i].x), double(p[i].y)});
    }
  }
  return out;
}

// Each point of `a` has a point of `b` within `tol`, and the other way round.
bool SamePointSet(const std::vector<POINT>& a, const std::vector<POINT>& b, double tol) {
  auto covered = [tol](const std::vector<POINT>& x, const std::vector<POINT>& y) {
    for (POINT p : x) {
      bool found = false;
      for (POINT q : y) found = found || (std::abs(p.x - q.x) <= tol && std::abs(p.y - q.y) <= tol);
      if (!found) return false;
    }
    return true;
  };
  return covered(a, b) && covered(b, a);
}

// ---- Worked values and tips

TEST(Sun, TheStoredRayBaseStaysWithinItsRangeAfterDraw) {
  platform::Surface page(8, 8, 0xFFFFFF);
  SoftDC dc(&page);
  for (int32_t rw : {0, 50, 200, 384, 1000, -70}) {
    PART sun(421);
    sun.SetShape(Shape(0, 0, 960, 640, 5, rw));
    sun.obj->Draw(&dc, 0, 0);
    EXPECT_EQ(sun.param()[1], std::clamp(rw, 64, 384)) << rw;
  }
}

TEST(Sun, TipsLieOnTheFrameEllipseAndPointUpForOddCounts) {
  const int32_t L = 37, T = 81, R = 1637, B = 1281;
  const double mx = L + (R - L) / 2, my = T + (B - T) / 2, hw = (R - L) / 2, hh = (B - T) / 2;
  for (int32_t n : {3, 4, 5, 12, 60}) {
    PART sun(421);
    std::vector<BYTE> t;
    std::vector<POINT> p = sun.Build(Shape(L, T, R, B, n, 300), &t);
    ASSERT_EQ(p.size(), size_t(3 * n + 24)) << n;
    for (int i = 0; i < n; ++i) {
      POINT tip = p[size_t(3 * i + 1)];
      EXPECT_LE(OffEllipse(tip.x, tip.y, mx, my, hw, hh), Tolerance(hw, hh)) << n << " ray " << i;
      EXPECT_EQ(t[size_t(3 * i)], kPathMoveTo);
    }
    POINT first = p[1];
    if (n % 2) EXPECT_TRUE(std::abs(first.x - mx) <= 1 && first.y == T) << n;
    else EXPECT_TRUE(first.x == L && std::abs(first.y - my) <= 1) << n;
  }
}

TEST(Star, OuterPointsOnTheFrameEllipseInnerOnTheirOwn) {
  const int32_t L = 40, T = 24, R = 1240, B = 824;
  const double mx = L + (R - L) / 2, my = T + (B - T) / 2, hw = (R - L) / 2, hh = (B - T) / 2;
  for (int32_t n : {2, 5, 6, 90}) {
    for (int32_t rw : {0, 200, 600}) {
      int32_t rh = rw * 2 / 3;
      PART star(520);
      std::vector<POINT> p = star.Build(Shape(L, T, R, B, n, rw, rh));
      ASSERT_EQ(p.size(), size_t(2 * n));
      for (int i = 0; i < n; ++i) {
        POINT outer = p[size_t(2 * i + 1)], inner = p[size_t(2 * i)];
        EXPECT_LE(OffEllipse(outer.x, outer.y, mx, my, hw, hh), Tolerance(hw, hh));
        if (rw > 0) EXPECT_LE(OffEllipse(inner.x, inner.y, mx, my, rw, rh), Tolerance(rw, rh));
        else EXPECT_TRUE(std::abs(inner.x - mx) <= 1 && std::abs(inner.y - my) <= 1);
      }
      POINT first = p[1];
      if (n % 2) EXPECT_TRUE(std::abs(first.x - mx) <= 1 && first.y == T) << n;
      else EXPECT_TRUE(first.x == L && std::abs(first.y - my) <= 1) << n;
    }
  }
}

// The ring's two ellipses, the face's outline and the band's rims on their ellipses.
TEST(CurvedFigures, CurvesLieOnTheirEllipses) {
  const int32_t L = 16, T = 40, R = 1616, B = 1000;
  const double cx = (L + R) / 2, cy = (T + B) / 2, rx = (R - L) / 2.0, ry = (B - T) / 2.0;
  {
    PART ring(420);
    std::vector<BYTE> t;
    std::vector<POINT> p = ring.Build(Shape(L, T, R, B, 300, 200), &t);
    ASSERT_EQ(p.size(), 48u);
    for (auto [x, y] : CurvePoints(p, t, 0, 24)) EXPECT_LE(OffEllipse(x, y, cx - 0.5, cy - 0.5, rx - 0.5, ry - 0.5), Tolerance(rx, ry));
    for (auto [x, y] : CurvePoints(p, t, 24, 48)) EXPECT_LE(OffEllipse(x, y, cx - 0.5, cy - 0.5, 299.5, 199.5), Tolerance(300, 200));
  }
  {
    PART face(436);
    std::vector<BYTE> t;
    std::vector<POINT> p = face.Build(Shape(L, T, R, B, 40), &t);
    for (auto [x, y] : CurvePoints(p, t, 0, 24)) EXPECT_LE(OffEllipse(x, y, cx, cy, rx, ry), Tolerance(rx, ry));
    // the eyes: a tenth of the frame each, at three tenths from the top and the sides
    for (auto [x, y] : CurvePoints(p, t, 24, 48))
      EXPECT_LE(OffEllipse(x, y, L + 3.5 * (R - L) / 10, T + 3.5 * (B - T) / 10, (R - L) / 20.0, (B - T) / 20.0), 2.0);
  }
  {
    // the band all round: its top rim on the frame's ellipse, its bottom rim that moved down
    PART band(435);
    PartSHAPE s = Shape(L, T, R, B, 240);
    s.start = 0.3, s.end = 5.9;
    std::vector<BYTE> t;
    std::vector<POINT> p = band.Build(s, &t);
    ASSERT_GT(p.size(), 10u);
    for (auto [x, y] : CurvePoints(p, t, 0, p.size())) {
      double top = OffEllipse(x, y, cx, cy, rx, ry), bottom = OffEllipse(x, y, cx, cy + 240, rx, ry);
      EXPECT_LE(std::min(top, bottom), Tolerance(rx, ry)) << x << "," << y;
    }
  }
}

TEST(Wave, TheBottomEdgeIsTheTopMovedDownByTheBand) {
  const int32_t L = 0, T = 0, R = 1200, B = 600;
  for (int32_t rh : {0, 40, 120}) {
    PART wave(523);
    std::vector<BYTE> t;
    wave.SetShape(Shape(L, T, R, B, 0, rh));
    std::vector<POINT> p = wave.Build(wave.Shape(), &t);
    ASSERT_EQ(p.size(), 14u);
    const int pairs[][2] = {{0, 12}, {1, 11}, {2, 10}, {4, 8}, {5, 7}};
    for (auto [top, bottom] : pairs) {
      EXPECT_EQ(p[size_t(top)].x, p[size_t(bottom)].x);
      EXPECT_EQ(p[size_t(bottom)].y - p[size_t(top)].y, (B - T) - 2 * rh) << top;
    }
    // the middle of the band is hit, just beyond either edge is not
    for (int32_t x : {100, 400, 700, 1100}) {
      EXPECT_TRUE(wave.obj->IntersectsRect({x, 300, x + 8, 308})) << x;
      EXPECT_FALSE(wave.obj->IntersectsRect({x, -200, x + 8, -192}));
    }
  }
}

TEST(Wave, AClickWhoseLeftCornersLieBeyondTheFrameStillHits) {
  PART wave(523);
  wave.SetShape(Shape(0, 0, 1200, 600, 0, 60));
  // the left corners are outside the frame's width, the right ones inside the band
  EXPECT_TRUE(wave.obj->IntersectsRect({-4, 300, 4, 308}));
  EXPECT_FALSE(wave.obj->IntersectsRect({-20, 300, -12, 308}));
}

TEST(Shapes, TheGeometryRecordKeepsTheRayAndPointCounts) {
  PART sun(421), star(520);
  ShapeGEOMETRY g;
  sun.obj->GetGeometry(&g);
  EXPECT_EQ(g.vertexNumber, 5);
  g.vertexNumber = 500;
  sun.obj->SetGeometry(g);
  EXPECT_EQ(sun.param()[0], 60);
  star.obj->GetGeometry(&g);
  g.vertexNumber = 1;
  star.obj->SetGeometry(g);
  EXPECT_EQ(star.param()[0], 2);
}

// ---- Symmetry and mirroring

TEST(Symmetry, SelfMirrorKindsAreSymmetricAboutTheirVerticalAxis) {
  const int32_t L = 0, T = 0, R = 1600, B = 1200;
  struct CASE {
    uint16_t code;
    PartSHAPE s;
  } cases[] = {{425, Shape(L, T, R, B)}, {520, Shape(L, T, R, B, 5, 300, 200)}, {520, Shape(L, T, R, B, 7, 500, 100)},
               {436, Shape(L, T, R, B, 60)}, {436, Shape(L, T, R, B, -60)}};
  for (const CASE& c : cases) {
    PART part(c.code);
    std::vector<POINT> p = part.Build(c.s), m = p;
    for (POINT& q : m) q.x = L + R - q.x;
    EXPECT_TRUE(SamePointSet(p, m, 2)) << c.code;
  }
}

// The fresh parameters of a frame drawn to the left give the figure of the frame drawn to the
// right, mirrored.
TEST(Symmetry, AMirroredFrameGivesTheMirroredFigure) {
  const uint16_t codes[] = {420, 421, 422, 423, 424, 425, 430, 431, 432, 433, 434, 435, 436, 437, 520, 521, 522, 523};
  for (uint16_t code : codes) {
    POINT at{100, 100};
    PART right(code, &at), left(code, &at);
    right.obj->MoveHandle(4, 1600, 1200, 0);
    left.obj->MoveHandle(4, -1600, 1200, 0);
    PartSHAPE r = right.Shape(), l = left.Shape();
    // the same angles name mirrored rim points in a mirrored frame
    if (right.pie) r.start = l.start = 0.4, r.end = l.end = 2.6;
    std::vector<POINT> pr = right.Build(r), pl = left.Build(l);
    ASSERT_FALSE(pr.empty()) << code;
    ASSERT_EQ(l.left, r.left);
    int32_t axis = 2 * r.left;  // the two frames share their left edge
    for (POINT& q : pr) q.x = axis - q.x;
    // (the ring pulls its boxes' right and bottom edges in by one unit, whichever side they are)
    EXPECT_TRUE(SamePointSet(pr, pl, 3)) << code;
  }
}

// ---- Kinds of their own rules

TEST(Figures, EdgeCasesOfTheFigures) {
  // a crescent with its inner curve at the left edge has no thickness; one with 0 is the half
  // ellipse
  PART crescent(422);
  std::vector<POINT> full = crescent.Build(Shape(0, 0, 800, 600, 0));
  for (POINT q : full) EXPECT_LE(q.x, 800);
  EXPECT_FALSE(crescent.Build(Shape(0, 0, 800, 600, 800)).empty());
  // a new arc band is the line from the middle of the top edge to the centre and back
  PART band(423);
  std::vector<POINT> line = band.Build(Shape(0, 0, 800, 600, 0, 0));
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[0].x, 400);
  EXPECT_EQ(line[0].y, 0);
  EXPECT_EQ(line[1].y, 300);
  // a barred circle with W = w / 6 is a plain ellipse
  PART bar(424);
  EXPECT_EQ(bar.Build(Shape(0, 0, 1200, 600, 200)).size(), 24u);
  EXPECT_GT(bar.Build(Shape(0, 0, 1200, 600, 600)).size(), 24u);
  // the heart's tip is the middle of the bottom edge, its notch on the centre line
  PART heart(425);
  std::vector<POINT> h = heart.Build(Shape(0, 0, 800, 800));
  EXPECT_EQ(h.back().x, 400);
  EXPECT_EQ(h.back().y, 800);
  // a cap of height 0 draws nothing at all; one of the whole height the whole ellipse
  PART cap(437);
  EXPECT_TRUE(cap.Build(Shape(0, 0, 800, 600, 0)).empty());
  EXPECT_EQ(cap.Build(Shape(0, 0, 800, 600, 600)).size(), 24u);
  // the cross and the octagon with _Round 0 are the frame with doubled corners
  PART cross(430);
  std::vector<POINT> c = cross.Build(Shape(0, 0, 800, 600, 0));
  ASSERT_EQ(c.size(), 12u);
  for (POINT q : c) EXPECT_TRUE((q.x == 0 || q.x == 800) && (q.y == 0 || q.y == 600));
}

TEST(Figures, TheRingsHoleIsNotHitItsBodyIs) {
  PART ring(420);
  ring.SetShape(Shape(0, 0, 1600, 1200, 400, 300));
  EXPECT_FALSE(ring.obj->IntersectsRect({800, 600, 808, 608}));
  EXPECT_TRUE(ring.obj->IntersectsRect({100, 600, 108, 608}));
  // a drag to the left by 80 gives 80; further than half the width stops there
  PART fresh(420);
  fresh.SetShape(Shape(0, 0, 1600, 1200));
  fresh.obj->MoveHandle(9, -80, 0, 0);
  EXPECT_EQ(fresh.param()[0], 80);
  fresh.obj->MoveHandle(9, -5000, 0, 0);
  EXPECT_EQ(fresh.param()[0], 800);
}

TEST(Figures, InsetKindsFollowTheShorterSideAndStopAtHalfIt) {
  PART cross(430);
  cross.SetShape(Shape(0, 0, 1600, 800, 100));
  int32_t dx = 5000, dy = 0;
  cross.obj->ConstrainHandleDrag(9, &dx, &dy);
  EXPECT_EQ(100 + dx, 400);  // half the shorter side
  cross.obj->MoveHandle(9, 5000, 0, 0);
  EXPECT_EQ(cross.param()[0], 800);  // half the longer one
  // from an empty frame: a quarter of the new shorter side
  PART empty(430);
  empty.SetShape(Shape(0, 0, 0, 0, 100));
  empty.obj->MoveHandle(4, 1600, 800, 0);
  EXPECT_EQ(empty.param()[0], 200);
}

TEST(PieKinds, DepthKeepsItsLimitAndTheFramesSide) {
  PART pie(433);
  EXPECT_EQ(pie.param()[0], 100);
  pie.SetShape(Shape(0, 0, 800, 600, 100));
  pie.obj->MoveHandle(11, 0, 50000, 0);
  EXPECT_EQ(pie.param()[0], 10000);
  pie.obj->MoveHandle(4, 0, -1200, 0);  // the bottom goes above the top
  EXPECT_EQ(pie.param()[0], -10000);
  // the start cut face shows for a start in the right half
  PartSHAPE s = Shape(0, 0, 800, 600, 120);
  s.start = 0.2, s.end = 2.0;
  PART slice(433);
  slice.SetShape(s);
  std::vector<POINT> p = slice.Build(s);
  EXPECT_GE(p.size(), 4u + 4u);
  EXPECT_TRUE(slice.obj->IntersectsRect({700, 330, 708, 338}));   // the cut face below the right rim
  EXPECT_FALSE(slice.obj->IntersectsRect({100, 500, 108, 508}));  // the empty lower left
}

TEST(PieKinds, FacesAreShadedDarkerAndLighter) {
  EXPECT_EQ(LightenColor(0x00FF1020), 0x02FF3848u);
  EXPECT_EQ(DarkenColor(0x00FF1020), 0x02D70000u);
}

// The documented departure of the click test from the drawn figure: the face answers for its
// whole ellipse, eyes included.
TEST(HitExceptions, WhereTheClickTestIsNotTheDrawnCoverage) {
  struct CASE {
    uint16_t code;
    PartSHAPE s;
    RECT click;
    bool hit;
    const char* what;
  } cases[] = {
      {436, Shape(0, 0, 1600, 1200, 60), {552, 412, 560, 420}, true, "inside an eye, which is not filled"},
      {436, Shape(0, 0, 1600, 1200, 60), {800, 600, 808, 608}, true, "the nose"},
      {436, Shape(0, 0, 1600, 1200, 60), {40, 40, 48, 48}, false, "outside the ellipse"},
  };
  for (const CASE& c : cases) {
    PART part(c.code);
    part.SetShape(c.s);
    EXPECT_EQ(part.obj->IntersectsRect(c.click), c.hit) << c.code << ": " << c.what;
  }
}

// ---- Values from title data

TEST(TitleValues, CountsDivisorsAndAnglesOutsideTheirRanges) {
  platform::Surface page(64, 48, 0xFFFFFF);
  SoftDC dc(&page);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct CASE {
    uint16_t code;
    PartSHAPE s;
    double start, end;
  } cases[] = {
      {421, Shape(0, 0, 400, 300, 0, 50)},   {421, Shape(0, 0, 400, 300, -5, 50)},  {421, Shape(0, 0, 400, 300, 334, 50)},
      {421, Shape(0, 0, 400, 300, INT32_MAX, 50)}, {520, Shape(0, 0, 400, 300, 0)},     {520, Shape(0, 0, 400, 300, -1)},
      {520, Shape(0, 0, 400, 300, 513, 60, 60)}, {520, Shape(0, 0, 400, 300, INT32_MAX)},
      {523, Shape(0, 0, 400, 0, 30, 10)},    {523, Shape(0, 0, 0, 300, 30, 10)},    {523, Shape(0, 0, 400, 300, INT32_MAX, 10)},
      {523, Shape(0, 0, 400, 300, 400, 10)}, {523, Shape(0, 0, 400, 300, -400, 10)}, {422, Shape(0, 0, 400, 300, -500)},
      {422, Shape(0, 0, 400, 300, 2000)},    {422, Shape(0, 0, -400, 300, 100)},    {437, Shape(0, 0, 400, 300, -300)},
      {437, Shape(0, 0, 400, 300, 900)},     {437, Shape(0, 0, 400, 1, 9)},         {433, Shape(0, 0, 0, 300, 100), 0.3, 2.0},
      {433, Shape(0, 0, 400, 300, 100), 1e300, -1e300}, {433, Shape(0, 0, 400, 300, 100), nan, 1.0},
      {433, Shape(0, 0, 400, 300, 100), 1.0, 1.0}, {433, Shape(0, 0, 400, 300, 900), 5.0, 4.0},
      {435, Shape(0, 0, 400, 300, 100), 1e300, 2.0}, {435, Shape(0, 0, 400, 300, 100), std::numeric_limits<double>::infinity(), nan},
      {435, Shape(0, 0, 400, 300, 5000), 4.0, 1.0},
  };
  for (const CASE& c : cases) {
    PART part(c.code);
    PartSHAPE s = c.s;
    s.start = c.start, s.end = c.end;
    part.SetShape(s);
    std::vector<POINT> p = part.Build(s);
    EXPECT_LE(p.size(), size_t(kPartPathPoints));
    part.obj->Draw(&dc, 0, 0);
    part.obj->IntersectsRect({100, 100, 108, 108});
    part.obj->GetBoundsPixels();
  }
  // the bounds: the sun's 3 N + 24 and the star's 2 N within the scratch path
  PART sun(421), star(520);
  EXPECT_EQ(sun.Build(Shape(0, 0, 400, 300, 333, 50)).size(), 1023u);
  EXPECT_TRUE(sun.Build(Shape(0, 0, 400, 300, 0, 50)).empty());
  EXPECT_EQ(star.Build(Shape(0, 0, 400, 300, 100000)).size(), 1024u);
  EXPECT_TRUE(star.Build(Shape(0, 0, 400, 300, -3)).empty());
}

// An 800-pixel frame with 60 rays: the body's products leave 32 bits.
TEST(TitleValues, TheSunsBodyOnALargeFrame) {
  const int32_t w = 6400, h = 4800, n = 60;
  PART sun(421);
  PartSHAPE s = Shape(0, 0, w, h, n, 0);
  sun.SetShape(s);
  platform::Surface page(8, 8, 0xFFFFFF);
  SoftDC dc(&page);
  sun.obj->Draw(&dc, 0, 0);  // clamps the ray base to its largest value
  s = sun.Shape();
  double rw = s.param[1], e = rw * h / w;
  double ax = rw * rw * 2 * n * 3 / ((3.0 * n - 2) * w), ay = n * e * e * 2 * 3 / (h * (3.0 * n - 2));
  std::vector<POINT> p = sun.Build(s);
  ASSERT_EQ(p.size(), size_t(3 * n + 24));
  int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  for (size_t i = size_t(3 * n); i < p.size(); ++i)
    minX = std::min(minX, p[i].x), maxX = std::max(maxX, p[i].x), minY = std::min(minY, p[i].y), maxY = std::max(maxY, p[i].y);
  EXPECT_NEAR((maxX - minX) / 2.0, ax, 2.0);
  EXPECT_NEAR((maxY - minY) / 2.0, ay, 2.0);
}

}  // namespace

namespace {

// The heart's frame-handle moves drop its cached masks (its moves are the rectangle's followed
// by the drop); another kind's frame moves keep them, as their Part says.
TEST(ClosedFigures, HeartFrameMovesDropTheMasks) {
  for (const auto& [code, drops] : {std::pair<uint16_t, bool>{425, true}, {420, false}}) {
    PART p(code);
    p.SetShape(Shape(0, 0, 800, 640, 100, 100));
    p.obj->AndMask = std::make_unique<platform::Surface>(4, 4);
    p.obj->OrMask = std::make_unique<platform::Surface>(4, 4);
    p.obj->MoveHandle(3, 40, 24, 0);
    EXPECT_EQ(p.obj->AndMask == nullptr, drops) << code;
    EXPECT_EQ(p.obj->OrMask == nullptr, drops) << code;
  }
}

}  // namespace
