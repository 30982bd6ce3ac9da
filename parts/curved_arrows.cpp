// Curved arrows (kinds 66 and 67): a ribbon between two equal ellipses E1 and E2, E2 lying k
// further along the ribbon's thickness, bending through half an ellipse and ending in a head.
// A1 = _ArrowH is the head's height from barb to barb, A2 = _ArrowW its length along the way it
// points, A3 = _Ascend how far each barb stands out; the ribbon is k = A1 - 2 A3 thick. Kind 66
// centres both ellipses on the frame's right edge and uses their left halves; kind 67 is the
// same with the axes exchanged, centred on the bottom edge.
//
// Two figures: the back of the ribbon, then the front with the head, filled one after the other.
// Angles are 1/10000 degree as ArcToBezier takes them. Parameters are unchecked, so every divisor
// is guarded (a ribbon as high as its ellipses gives h1 = 0), the cosine handed to acos or asin is
// kept within 1, and squares of frame-sized values are formed in floating point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "parts/families.h"
#include "parts/part_geometry.h"
#include "shapes/geometry.h"

namespace {

using parts::ClampBetween;
using parts::Div;
using parts::FRAME;
using parts::PathWRITER;

enum Param { kA1 = 0, kA2 = 1, kA3 = 2 };
constexpr double kPi = std::numbers::pi;
constexpr int32_t kQuarter = 900000, kHalf = 1800000, kThreeQuarters = 2700000, kTurn = 3600000;
// The crossing's cosine (or sine) and the head's slopes are formed in thousandths.
constexpr int64_t kPerMille = 1000;

struct BOX {
  int64_t l, t, r, b;
};

// Everything both the builder and the hit test derive from the frame and parameters. `along` is
// the ribbon's extent across which the head stands (h for 66, w for 67), `span` the other one.
struct CURVE {
  FRAME f;
  int64_t A1, A2, A3, k;
  BOX e1, e2;
  int64_t h1;     // the ellipses' extent along the ribbon's thickness (h1 of 66, w1 of 67)
  int32_t m;      // where the ellipses cross, 1/10000 degree
  bool headFits;  // D >= 0: the head starts on the half ellipse
  int64_t d;      // dy (66) or dx (67): the half chord of E1 where the head starts
  int32_t phi;    // the head's start on E1
};

// acos or asin of a thousandths ratio that may exceed 1000 (|k| > |h1|, or h1 = 0).
double CrossingAngle(int64_t k, int64_t h1, bool sine) {
  int64_t q = h1 == 0 ? kPerMille : std::min<int64_t>(std::abs(k) * kPerMille / std::abs(h1), kPerMille);
  return sine ? std::asin(double(q) * 0.001) : std::acos(double(q) * 0.001);
}

int32_t ToTenThousandths(double radians) { return TruncToInt32(radians * kHalf / kPi); }

// 1 - 4 a^2 / (2 e)^2, negative for e = 0. The squares are formed in floating point: exact (so
// equal to the integer squares) below 2^26, and without overflow beyond.
double Chord(int64_t a, int64_t e) {
  if (e == 0) return -1.0;
  double da = double(a), de = double(2 * e);
  return 1.0 - 4.0 * (da * da) / (de * de);
}

CURVE Right(const PartSHAPE& s) {
  CURVE c{FRAME(s), s.param[kA1], s.param[kA2], s.param[kA3], 0, {}, {}, 0, 0, false, 0, 0};
  const FRAME& f = c.f;
  c.k = c.A1 - 2 * c.A3;
  c.e1 = {f.L, f.T, f.L + 2 * f.w, f.B - (c.A1 - c.A3)};
  c.e2 = {f.L, f.T + c.k, f.L + 2 * f.w, f.B - c.A3};
  c.h1 = f.h - c.A1 + c.A3;
  c.m = ToTenThousandths(CrossingAngle(c.k, c.h1, false));
  double D = Chord(c.A2, f.w);
  c.headFits = D >= 0;
  if (!c.headFits) {
    c.d = c.h1 / 2, c.phi = kThreeQuarters;
  } else {
    c.d = int64_t(std::sqrt(D) * double(c.h1) * 0.5);
    c.phi = RadiansToTenThousandthDegrees(
        std::atan2(double(Div(-kPerMille * c.d, c.h1)), double(Div(-kPerMille * c.A2, 2 * f.w))));
  }
  return c;
}

CURVE Down(const PartSHAPE& s) {
  CURVE c{FRAME(s), s.param[kA1], s.param[kA2], s.param[kA3], 0, {}, {}, 0, 0, false, 0, 0};
  const FRAME& f = c.f;
  c.k = c.A1 - 2 * c.A3;
  c.e1 = {f.L, f.T, f.R - (c.A1 - c.A3), f.T + 2 * f.h};
  c.e2 = {f.L + c.k, f.T, f.R - c.A3, f.T + 2 * f.h};
  c.h1 = f.w - c.A1 + c.A3;
  c.m = ToTenThousandths(CrossingAngle(c.k, c.h1, true));
  double D = Chord(c.A2, f.h);
  c.headFits = D >= 0;
  if (!c.headFits) {
    c.d = c.h1 / 2, c.phi = 0;
  } else {
    c.d = int64_t(std::sqrt(D) * double(c.h1) * 0.5);
    c.phi = RadiansToTenThousandthDegrees(
        std::atan2(double(Div(kPerMille * c.A2, 2 * f.h)), double(Div(kPerMille * c.d, c.h1))));
  }
  return c;
}

bool Empty(const PartSHAPE& s) { return s.left == s.right || s.top == s.bottom; }

void Arc(PathWRITER& o, const BOX& b, int32_t start, int32_t end, bool reversed, bool starts) {
  o.Arc(b.l, b.t, b.r, b.b, start, end, reversed, starts);
}

int BuildRight(const PartSHAPE& s, POINT* p, BYTE* t) {
  if (Empty(s)) return 0;
  CURVE c = Right(s);
  PathWRITER o(p, t);
  // the back: down the left side of E1 to the crossing, then up E2 to its top
  Arc(o, c.e1, kQuarter, kThreeQuarters - c.m, false, true);
  Arc(o, c.e2, kQuarter, kQuarter + c.m, true, false);
  // the front: E1 from its left end to the head, the head, E2 back to its left end
  int front = o.count();
  Arc(o, c.e1, kHalf, c.phi, false, true);
  if (o.count() == front) return front;
  int64_t ey = (c.e1.t + c.e1.b) / 2;
  int64_t x = p[o.count() - 1].x;
  o.Line(x, ey + c.d - c.A3);
  o.Line(c.f.R, c.f.B - c.A3 - c.k / 2);
  int lowerBarb = o.count();
  o.Line(x, ey + c.d + c.k + c.A3);
  Arc(o, c.e2, kHalf, c.phi, true, false);
  // the lower barb stands above the first point of E2's arc
  if (o.count() > lowerBarb + 1) p[lowerBarb].x = p[lowerBarb + 1].x;
  return o.count();
}

int BuildDown(const PartSHAPE& s, POINT* p, BYTE* t) {
  if (Empty(s)) return 0;
  CURVE c = Down(s);
  PathWRITER o(p, t);
  Arc(o, c.e1, kQuarter, kHalf, false, true);
  Arc(o, c.e2, kQuarter, kHalf, true, false);
  int front = o.count();
  Arc(o, c.e1, c.phi, kQuarter - c.m, true, true);
  if (o.count() == front) return front;
  int64_t ex1 = (c.e1.l + c.e1.r) / 2, ex2 = (c.e2.l + c.e2.r) / 2;
  o.Line(ex1 + c.d - c.A3, p[o.count() - 1].y);
  o.Line((c.e1.r + c.e2.r) / 2, c.f.B);
  int lowerBarb = o.count();
  o.Line(ex2 + c.d + c.A3, c.f.B);
  Arc(o, c.e2, c.phi, kQuarter + c.m, false, false);
  if (o.count() > lowerBarb + 1) p[lowerBarb].y = p[lowerBarb + 1].y;
  return o.count();
}

// ---- Hit tests: one probe point, the centre of the rect, with half its width as tolerance.

int32_t IntoTurn(int32_t a) {
  int64_t r = int64_t(a) % kTurn;
  return int32_t(r < 0 ? r + kTurn : r);
}

bool InTriangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3, int64_t px, int64_t py) {
  const POINT tri[3] = {{parts::Limit(x1), parts::Limit(y1)},
                        {parts::Limit(x2), parts::Limit(y2)},
                        {parts::Limit(x3), parts::Limit(y3)}};
  return IsPointInPolygon(tri, 3, parts::Limit(px), parts::Limit(py));
}

// On the ribbon: `offset` (the probe's distance past E1 along the thickness) lies within
// (0, k), widened by the tolerance, on the side that h1's sign gives.
bool OnRibbon(int64_t offset, int64_t k, int64_t tol, int64_t h1) {
  int64_t sg = parts::Sign(h1);
  return -sg * tol < sg * offset && sg * offset < sg * (k + tol);
}

// A head longer than the frame is wide makes D negative; the figure then starts its (flat) head at
// the end of the half ellipse and the ribbon is drawn all the same, so the test takes the
// builder's fallback rather than answering no everywhere.
bool HitRight(const PartSHAPE& s, const RECT& r, int32_t) {
  if (Empty(s)) return false;
  CURVE c = Right(s);
  const FRAME& f = c.f;
  int64_t px = (int64_t(r.left) + r.right) / 2, py = (int64_t(r.top) + r.bottom) / 2;
  int64_t tol = std::abs((int64_t(r.right) - r.left) / 2);
  int32_t phi = kThreeQuarters;
  if (c.headFits) {
    phi = RadiansToTenThousandthDegrees(
        Atan2Positive(double(Div(-kPerMille * c.d, c.h1)), double(Div(-kPerMille * c.A2, 2 * f.w))));
    if (phi < kQuarter) phi += kTurn;
  }
  int64_t ex1 = (c.e1.l + c.e1.r) / 2, ey1 = (c.e1.t + c.e1.b) / 2;
  int64_t dX = px - ex1, dY = py - ey1;
  double E = Chord(dX, f.w);
  if (E >= 0) {
    int64_t yy = int64_t(std::sqrt(E) * double(c.h1) * 0.5);
    for (int64_t y : {yy, -yy}) {
      int32_t a = IntoTurn(RadiansToTenThousandthDegrees(
          std::atan2(double(Div(-kPerMille * y, c.h1)), double(Div(kPerMille * dX, 2 * f.w)))));
      if (a < kQuarter) a += kTurn;
      if (a <= phi && OnRibbon(dY - y, c.k, tol, c.h1)) return true;
    }
  }
  int64_t xb = c.headFits ? f.R - c.A2 : f.R;
  return InTriangle(xb, ey1 + c.d - c.A3, f.R, f.B - c.A3 - c.k / 2, xb, ey1 + c.d + c.k + c.A3, px, py);
}

bool HitDown(const PartSHAPE& s, const RECT& r, int32_t) {
  if (Empty(s)) return false;
  CURVE c = Down(s);
  const FRAME& f = c.f;
  int64_t px = (int64_t(r.left) + r.right) / 2, py = (int64_t(r.top) + r.bottom) / 2;
  int64_t tol = std::abs((int64_t(r.right) - r.left) / 2);
  int32_t phi = 0;
  if (c.headFits)
    phi = RadiansToTenThousandthDegrees(
        Atan2Positive(double(Div(kPerMille * c.A2, 2 * f.h)), double(Div(kPerMille * c.d, c.h1))));
  int64_t ex1 = (c.e1.l + c.e1.r) / 2, ey1 = (c.e1.t + c.e1.b) / 2, ex2 = (c.e2.l + c.e2.r) / 2;
  int64_t dX = px - ex1, dY = py - ey1;
  double E = Chord(dY, f.h);
  if (E >= 0) {
    int64_t xx = int64_t(std::sqrt(E) * double(c.h1) * 0.5);
    for (int64_t x : {xx, -xx}) {
      int32_t a = IntoTurn(RadiansToTenThousandthDegrees(
          std::atan2(double(Div(-kPerMille * dY, 2 * f.h)), double(Div(kPerMille * x, c.h1)))));
      if (a < phi) a += kTurn;
      if (a <= kHalf && OnRibbon(dX - x, c.k, tol, c.h1)) return true;
    }
  }
  int64_t yb = c.headFits ? f.B - c.A2 : f.B;
  return InTriangle(ex1 + c.d - c.A3, yb, (c.e1.r + c.e2.r) / 2, f.B, ex2 + c.d + c.A3, yb, px, py);
}

// ---- Handles. Kind 66: 9 at (R, B - A3), 10 at (R, B - A1), 11 at (R - A2, B); kind 67 the
// same transposed. MoveHandle applies the change as dragged; the limits are the drag's alone.

POINT At(int64_t x, int64_t y) { return {parts::Limit(x), parts::Limit(y)}; }

POINT HandleRight(const PartSHAPE& s, int h) {
  FRAME f(s);
  if (h == 9) return At(f.R, f.B - s.param[kA3]);
  if (h == 10) return At(f.R, f.B - s.param[kA1]);
  return At(f.R - s.param[kA2], f.B);
}
POINT HandleDown(const PartSHAPE& s, int h) {
  FRAME f(s);
  if (h == 9) return At(f.R - s.param[kA3], f.B);
  if (h == 10) return At(f.R - s.param[kA1], f.B);
  return At(f.R, f.B - s.param[kA2]);
}

HandleDRAG DragRight(int h) {
  if (h == 9) return {-1, 0, kA3, -1, false};
  if (h == 10) return {-1, 0, kA1, -1, false};
  return {kA2, -1, -1, 0, false};
}
HandleDRAG DragDown(int h) {
  if (h == 9) return {kA3, -1, -1, 0, false};
  if (h == 10) return {kA1, -1, -1, 0, false};
  return {-1, 0, kA2, -1, false};
}

// A1 at least 2 A3 (a ribbon of no thickness) and, while the head fits, at most where the head's
// upper barb reaches the frame's centre line. `extent` and `span` are the extents across and
// along the head; `centre` is cy - T (66) or cx - L (67). A negative extent mirrors the range.
int32_t ClampHeadHeight(int64_t A1, int64_t A2, int64_t A3, int64_t extent, int64_t span, int64_t centre) {
  int64_t lower = 2 * A3, upper = 0;
  bool hasUpper = false;
  if (span != 0) {
    double r = double(A2) / double(span), D = 1.0 - r * r;
    if (D >= 0) {
      int64_t m = int64_t(2.0 * double(centre + A3) / (1.0 + std::sqrt(D)));
      upper = A3 + extent - m, hasUpper = true;
    }
  }
  int64_t v = A1;
  if (extent >= 0) {
    if (hasUpper) v = std::min(v, upper);
    v = std::max(v, lower);
  } else {
    if (hasUpper) v = std::max(v, upper);
    v = std::min(v, lower);
  }
  return parts::Saturate(v);
}

// A2 within the extent along the head and, while the ribbon reaches the centre line, short
// enough that the upper barb stays at or below it. `d` is the centre line's distance from the
// ellipses' centre line, h1 their extent.
int32_t ClampHeadLength(int64_t A2, int64_t span, int64_t d, int64_t h1) {
  int64_t bound = span;
  if (h1 != 0) {
    double dd = double(d), dh = double(h1), D2 = 1.0 - 4.0 * (dd * dd) / (dh * dh);
    if (D2 >= 0) bound = int64_t(double(span) * std::sqrt(D2));
  }
  return ClampBetween(A2, 0, bound);
}

void ClampRight(PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t A1 = s.param[kA1], A2 = s.param[kA2], A3 = s.param[kA3];
  if (h == 9) s.param[kA3] = ClampBetween(A3, 0, A1 / 2);
  if (h == 10) s.param[kA1] = ClampHeadHeight(A1, A2, A3, f.h, f.w, f.cy - f.T);
  if (h == 11) {
    int64_t h1 = f.h - A1 + A3, d = f.cy - ((f.T - A3) + (f.B - A1)) / 2;
    s.param[kA2] = ClampHeadLength(A2, f.w, d, h1);
  }
}

void ClampDown(PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t A1 = s.param[kA1], A2 = s.param[kA2], A3 = s.param[kA3];
  if (h == 9) s.param[kA3] = ClampBetween(A3, 0, A1 / 2);
  if (h == 10) s.param[kA1] = ClampHeadHeight(A1, A2, A3, f.w, f.h, f.cx - f.L);
  if (h == 11) {
    int64_t w1 = f.w - A1 + A3, d = f.cx - ((f.L - A3) + (f.R - A1)) / 2;
    s.param[kA2] = ClampHeadLength(A2, f.h, d, w1);
  }
}

// Fresh proportions: A2 a third of the extent along the head, A1 two fifths of the one across it
// and A3 a quarter of the new A1 (the rescale sets A1 first).
template <bool Down>
bool Fresh(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0) return false;
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  int64_t across = Down ? w : h, along = Down ? h : w;
  if (param == kA2) *value = parts::Saturate(along / 3);
  if (param == kA1) *value = parts::Saturate(2 * across / 5);
  if (param == kA3) *value = s.param[kA1] / 4;
  return true;
}

}  // namespace

const PartOPS kCurvedRightArrowOps = {&BuildRight,   true,         PartFill::kIfArea, &HandleRight,
                                      &DragRight,    &ClampRight,  &Fresh<false>,     &HitRight,
                                      nullptr,       PartPaint::kEachFigure, true};
const PartOPS kCurvedDownArrowOps = {&BuildDown,   true,        PartFill::kIfArea, &HandleDown,
                                     &DragDown,    &ClampDown,  &Fresh<true>,      &HitDown,
                                     nullptr,      PartPaint::kEachFigure, true};
