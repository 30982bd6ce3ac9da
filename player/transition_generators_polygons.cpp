// Generators whose regions are polygons: corner and centre fans, clock sweeps, windmill, wedges,
// X, diamonds, curtains, star and crack. Polygons are filled with the winding rule unless said.

#include <cmath>

#include "player/transition_shapes.h"

namespace disp {

namespace {

int32_t S(int64_t a, int64_t m, int64_t b) { return MulDivEffect(a, m, b); }

// ---- Corner fans: pivot at the top-left corner, the others mirrored ----

HRGN CornerFan(int32_t a, int32_t b, const RECT& r, bool mirrorX, bool mirrorY) {
  if (a >= b) return nullptr;
  const int64_t W = Width(r), H = Height(r);
  if (W + H <= 0) return nullptr;
  // Time is split by edge length, so the fan's edge moves along the border at an even pace. For
  // 800 x 600 and b = 1400, the first 600 go down the right side and the other 800 along the
  // bottom; a = 1000 is 400 from the right corner.
  const int32_t tV = S(b, H, W + H), tH = S(b, W, W + H);
  Polygon p;
  if (a < tV)
    p = {{r.left, r.top}, {r.right, r.top}, {r.right, r.top + S(a, H, tV)}};
  else
    p = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.right - S(W, a - tV, tH), r.bottom}};
  if (mirrorX) MirrorX(&p, r);
  if (mirrorY) MirrorY(&p, r);
  return PolygonRegion(p);
}

// ---- Centre fans: computed opening from the bottom middle ----

HRGN CentreFan(int32_t a, int32_t b, const RECT& r, bool mirrorY) {
  if (a >= b) return nullptr;
  const int64_t W = Width(r), H = Height(r);
  if (W <= 0 || H <= 0) return nullptr;
  const int32_t cx = MidX(r), cy = MidY(r);
  // Two rays part from the bottom middle and meet at the top middle. For 800 x 600 and b = 2800,
  // each takes 800 for its half of the bottom, 1200 for the side and the remaining 800 for the
  // top; a = 1400 puts both halfway up the sides.
  const int32_t tB = S(b, W, 2 * (W + H)), tS = S(b, H, W + H);
  Polygon p;
  if (a < tB) {
    const int32_t x1 = cx - S(a, W, 2 * int64_t(tB));
    p = {{cx, cy}, {x1, r.bottom}, {2 * cx - x1, r.bottom}};
  } else if (a < tB + tS) {
    const int32_t y = r.bottom - S(H, a - tB, tS);
    p = {{cx, cy}, {r.left, y}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, y}};
  } else {
    const int32_t x = r.left + S(W, a - tB - tS, 2 * int64_t(tB));
    p = {{cx, cy}, {x, r.top}, {r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top},
         {r.right + r.left - x, r.top}};
  }
  if (mirrorY) MirrorY(&p, r);
  return PolygonRegion(p);
}

// ---- Clock sweeps ----

// Breakpoints of the progress q (0-1024) at the corners the sweep passes.
struct SweepBREAKS {
  int32_t k1, k2, k3, k4, k5;
};
// The path round the border is half an edge, three whole edges and another half edge, each given
// its share of 1024. A square gives 128, 384, 640, 896 and 1024. The shares are scaled one by one,
// so k5 can miss 1024.
SweepBREAKS SweepBreaks(const RECT& r, bool topStart) {
  const int64_t W = Width(r), H = Height(r), P = 2 * (W + H);
  const int64_t first = topStart ? W : H, second = topStart ? H : W;
  SweepBREAKS k{};
  k.k1 = S(first / 2, 1024, P);
  k.k2 = k.k1 + S(second, 1024, P);
  k.k3 = k.k2 + S(first, 1024, P);
  k.k4 = k.k3 + S(second, 1024, P);
  k.k5 = k.k4 + S(first / 2, 1024, P);
  return k;
}

HRGN ClockSweep(int32_t a, int32_t b, const RECT& r, bool topStart, bool mirrorX, bool mirrorY) {
  if (a >= b) return nullptr;
  const int32_t W = Width(r), H = Height(r);
  if (W <= 0 || H <= 0) return nullptr;
  const int32_t cx = FloorMidX(r), cy = FloorMidY(r);
  const int32_t q = S(a & 0x3FFFFF, 1024, b);
  const SweepBREAKS k = SweepBreaks(r, topStart);
  // Ends the sweep at the last breakpoint, which may come before q reaches 1024; past it the final
  // corner's formula would overrun the starting point.
  if (q >= k.k5) return nullptr;
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  Polygon p{{cx, cy}};
  // From the left middle clockwise: corners already passed stay in the outline, and the last point
  // is where the ray now meets the border. In a square, q = 256 is halfway between 128 and 384,
  // the middle of the top edge.
  if (!topStart) {
    p.push_back({L, cy});
    if (q <= k.k1) {
      p.push_back({L, cy - S(q, cy - T, k.k1)});
    } else {
      p.push_back({L, T});
      if (q <= k.k2) {
        p.push_back({L + S(W, q - k.k1, k.k2 - k.k1), T});
      } else {
        p.push_back({R, T});
        if (q <= k.k3) {
          p.push_back({R, T + S(H, q - k.k2, k.k3 - k.k2)});
        } else {
          p.push_back({R, B});
          if (q <= k.k4) {
            p.push_back({R - S(W, q - k.k3, k.k4 - k.k3), B});
          } else {
            p.push_back({L, B});
            p.push_back({L, B - S(q - k.k4, B - cy, k.k5 - k.k4)});
          }
        }
      }
    }
  } else {
    p.push_back({cx, T});
    if (q <= k.k1) {
      p.push_back({cx + S(q, R - cx, k.k1), T});
    } else {
      p.push_back({R, T});
      if (q <= k.k2) {
        p.push_back({R, T + S(H, q - k.k1, k.k2 - k.k1)});
      } else {
        p.push_back({R, B});
        if (q <= k.k3) {
          p.push_back({R - S(W, q - k.k2, k.k3 - k.k2), B});
        } else {
          p.push_back({L, B});
          if (q <= k.k4) {
            p.push_back({L, B - S(H, q - k.k3, k.k4 - k.k3)});
          } else {
            p.push_back({L, T});
            p.push_back({L + S(cx - L, q - k.k4, k.k5 - k.k4), T});
          }
        }
      }
    }
  }
  // Mirroring one axis turns the clockwise sweep counterclockwise; mirroring both makes it
  // clockwise again, from the opposite side.
  if (mirrorX) MirrorX(&p, r);
  if (mirrorY) MirrorY(&p, r);
  return PolygonRegion(p);
}

// ---- Windmill and wedges ----

HRGN Windmill(int32_t a, int32_t b, const RECT& r, bool mirrorX) {
  if (a >= b) return nullptr;
  const int32_t W = Width(r), H = Height(r), cx = MidX(r), cy = MidY(r);
  const int32_t m = S(a, W, b), k = S(a, H, b);
  const int32_t w4 = W >> 2, h4 = H >> 2, m4 = m >> 2, k4 = k >> 2, m2 = m >> 1, k2 = k >> 1;
  // Four outer tips alternate with four inner corners. For W = 800, the tips move from 200 to 400
  // off the centre and the inner corners from 0 to 400, so the shape opens from lines without area
  // into the full rectangle.
  Polygon p{{cx - w4 - m4, cy - h4 - k4}, {cx + m2, cy - k2}, {cx + w4 + m4, cy - h4 - k4}, {cx + m2, cy + k2},
            {cx + w4 + m4, cy + h4 + k4}, {cx - m2, cy + k2}, {cx - w4 - m4, cy + h4 + k4}, {cx - m2, cy - k2}};
  if (mirrorX) MirrorX(&p, r);
  return PolygonRegion(p);
}

HRGN Wedges(int32_t a, int32_t b, const RECT& r, bool mirrorX) {
  if (a >= b) return nullptr;
  const int32_t dx = S(a, Width(r), b), dy = S(a, Height(r), b);
  if (dx == 0) return EmptyRegion();
  const int32_t cx = MidX(r), cy = MidY(r), L = r.left, T = r.top, R = r.right, B = r.bottom;
  const POINT c{cx, cy};
  // Eight triangles share the centre and start at the corners and edge middles, each widening
  // clockwise along the border. Neighbouring starts are half an edge apart, so they meet at a = b
  // / 2: for W = 800, dx is then 400.
  std::vector<Polygon> wedges{{c, {L, cy}, {L, cy - dy}},  {c, {L, T}, {L + dx, T}},  {c, {cx, T}, {cx + dx, T}},
                              {c, {R, T}, {R, T + dy}},    {c, {R, cy}, {R, cy + dy}}, {c, {R, B}, {R - dx, B}},
                              {c, {cx, B}, {cx - dx, B}}, {c, {L, B}, {L, B - dy}}};
  if (mirrorX)
    for (Polygon& w : wedges) MirrorX(&w, r);
  return PolygonsRegion(wedges);
}

}  // namespace

HRGN Fan22(int32_t a, int32_t b, const RECT& r, int32_t) { return CornerFan(a, b, r, false, false); }
HRGN Fan73(int32_t a, int32_t b, const RECT& r, int32_t) { return CornerFan(a, b, r, true, false); }
HRGN Fan74(int32_t a, int32_t b, const RECT& r, int32_t) { return CornerFan(a, b, r, false, true); }
HRGN Fan75(int32_t a, int32_t b, const RECT& r, int32_t) { return CornerFan(a, b, r, true, true); }
HRGN Fan23(int32_t a, int32_t b, const RECT& r, int32_t) { return CentreFan(a, b, r, true); }
HRGN Fan76(int32_t a, int32_t b, const RECT& r, int32_t) { return CentreFan(a, b, r, false); }

HRGN Sweep24(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, false, false, false); }
HRGN Sweep77(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, false, true, false); }
HRGN Sweep81(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, false, false, true); }
HRGN Sweep82(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, false, true, true); }
HRGN Sweep83(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, true, false, false); }
HRGN Sweep84(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, true, true, false); }
HRGN Sweep85(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, true, false, true); }
HRGN Sweep86(int32_t a, int32_t b, const RECT& r, int32_t) { return ClockSweep(a, b, r, true, true, true); }

HRGN Windmill27(int32_t a, int32_t b, const RECT& r, int32_t) { return Windmill(a, b, r, false); }
HRGN Windmill79(int32_t a, int32_t b, const RECT& r, int32_t) { return Windmill(a, b, r, true); }
HRGN Wedges28(int32_t a, int32_t b, const RECT& r, int32_t) { return Wedges(a, b, r, false); }
HRGN Wedges80(int32_t a, int32_t b, const RECT& r, int32_t) { return Wedges(a, b, r, true); }

// ---- X, diamonds, curtains ----

HRGN Cross46(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t dx = S(a, Width(r), b), dy = S(a, Height(r), b);
  if (dx == 0) return EmptyRegion();
  const int32_t cx = MidX(r), cy = MidY(r), L = r.left, T = r.top, R = r.right, B = r.bottom;
  // Outline of both diagonals, walked clockwise from the upper notch. The four triangles between
  // the arms shrink as dx and dy grow and close at a = b / 2, when cy - dy reaches the top and R -
  // dx the middle.
  return PolygonRegion({{cx, cy - dy},
                        {R - dx, T},
                        {R, T},
                        {R, T + dy},
                        {cx + dx, cy},
                        {R, B - dy},
                        {R, B},
                        {R - dx, B},
                        {cx, cy + dy},
                        {L + dx, B},
                        {L, B},
                        {L, B - dy},
                        {cx - dx, cy},
                        {L, T + dy},
                        {L, T},
                        {L + dx, T}});
}

HRGN Diamond47(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  // The half diagonals grow to the full width and height, not to half of them: a corner lies W / 2
  // and H / 2 from the centre, and 1/2 + 1/2 = 1 puts it on the edge of the diamond only at the
  // end.
  const int32_t dx = S(a, Width(r), b), dy = S(a, Height(r), b), cx = MidX(r), cy = MidY(r);
  return PolygonRegion({{cx - dx, cy}, {cx, cy - dy}, {cx + dx, cy}, {cx, cy + dy}});
}

HRGN Diamonds48(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r), cy = MidY(r);
  const int32_t x1 = (cx + 2 * r.left) / 3, x3 = (cx + 2 * r.right) / 3;
  const int32_t dy = S(a, Height(r), b);
  // r.left - x1 is negative, so the factor -9 makes the half width positive. For an area from 0 to
  // 600, the centres are 100, 300 and 500, and e ends at 225; the farthest points are covered, as
  // 100 / 225 + 1/2 is below 1.
  const int32_t e = S(int64_t(a) * (r.left - x1), -9, 4 * int64_t(b));
  if (e == 0) return EmptyRegion();
  std::vector<Polygon> diamonds;
  for (int32_t x : {x1, cx, x3}) diamonds.push_back({{x - e, cy}, {x, cy - dy}, {x + e, cy}, {x, cy + dy}});
  return PolygonsRegion(diamonds);
}

HRGN Curtain49(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  // hw and dh end at half the width and height, which moves the shoulders to the upper corners and
  // the feet to the sides, making a full rectangle. Below g = 2 or with dh at 0 the shape is not
  // drawn yet.
  const int32_t g = S(a, Width(r), b), hw = g / 2, dh = S(a, Height(r), b) / 2;
  if (g < 2 || dh == 0) return EmptyRegion();
  const int32_t cx = MidX(r), cy = MidY(r), L = r.left, T = r.top, R = r.right, B = r.bottom;
  return PolygonRegion(
      {{L, B}, {cx - hw, B - dh}, {cx - hw, cy - dh}, {cx, T}, {cx + hw, cy - dh}, {cx + hw, B - dh}, {R, B}, {L, B}});
}

HRGN Curtain50(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t W = Width(r), H = Height(r), cx = MidX(r), T = r.top, B = r.bottom;
  // l runs through three stages. For W = 600, h6 is 100 and c is 400: up to 100 a spike rises from
  // the bottom, up to 200 its top widens to the width of its foot, and up to 400 the resulting
  // strip spreads to both sides.
  const int32_t h6 = W / 6, c = 2 * h6 + W / 3, l = S(a, c, b);
  if (l >= c) return nullptr;
  if (l == 0) return EmptyRegion();
  // With W below 6, h6 is 0 and this test fails for any l that gets here, so nothing is divided by
  // h6.
  if (l < h6) return PolygonRegion({{cx, B - S(l, H, h6)}, {cx - l, B}, {cx + l, B}});
  const int32_t m = cx + l - h6;
  const int32_t x0 = l < 2 * h6 ? cx - h6 : cx + h6 - l, x1 = l < 2 * h6 ? cx + h6 : m;
  return PolygonRegion({{x0, B}, {x1, B}, {m, T}, {cx + h6 - l, T}});
}

// ---- Star ----

HRGN Star45(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  // Inner vertices at radius 1000 alternate with outer ones at 1000 x golden ratio squared;
  // angles grow clockwise on screen, so the outer vertex at 270 degrees points up.
  struct Vertices {
    double x[10], y[10];
    Vertices() {
      constexpr double kPi = 3.14159265358979323846;
      for (int i = 0; i < 10; ++i) {
        const double degrees = 90 + 36 * i, radius = i % 2 ? 2618.034 : 1000.0;
        x[i] = std::cos(degrees * kPi / 180) * radius;
        y[i] = std::sin(degrees * kPi / 180) * radius;
      }
    }
  };
  static const Vertices star;
  // D is half the diagonal, and the inner vertices, the star's nearest points to the centre, reach
  // it at a = b. For 800 x 600, that is 500, the distance of the corners, so the star then covers
  // the area.
  const double W = Width(r), H = Height(r), D = std::sqrt(W * W + H * H) / 2;
  const double cx = MidX(r), cy = MidY(r);
  Polygon p;
  for (int i = 0; i < 10; ++i)
    p.push_back({int32_t(star.x[i] * D * a / b * 0.001 + cx), int32_t(star.y[i] * D * a / b * 0.001 + cy)});
  return PolygonRegion(p);
}

// ---- Crack ----

HRGN Crack25(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  // Template units; the bounding box is x 44-244, y 135-182.
  static constexpr POINT kCrack[16] = {{44, 139},  {54, 163},  {68, 141},  {80, 182},  {95, 145},  {107, 173},
                                       {118, 149}, {131, 175}, {143, 165}, {154, 179}, {167, 139}, {182, 161},
                                       {185, 135}, {210, 171}, {235, 147}, {244, 167}};
  // g is how far each half has moved in. For H = 300, the crack line lies 100 to 200 below the
  // top; at g = 0, the upper edge is 200 higher and the lower one 200 deeper, both outside the
  // area, and at g = 200 they meet on the line.
  const int32_t W = Width(r), d = Height(r) / 3, g = S(a, 2 * d, b);
  Polygon upper{{r.left, r.top}}, lower{{r.left, r.bottom}};
  for (const POINT& t : kCrack) {
    const int32_t x = r.left + S(W, t.x - 44, 200), y = r.top + d + S(d, t.y - 135, 47);
    upper.push_back({x, y + g - 2 * d});
    lower.push_back({x, y + 2 * d - g});
  }
  upper.push_back({r.right, r.top});
  lower.push_back({r.right, r.bottom});
  HRGN region = PolygonRegion(upper, ALTERNATE);
  UniteInto(region, PolygonRegion(lower, ALTERNATE));
  return region;
}

}  // namespace disp
