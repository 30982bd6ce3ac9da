// The star (kind 100), the two scrolls (101: roll along the left edge and curl at the top right;
// 102: the same with the axes exchanged) and the wave banner (103).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/families.h"
#include "parts/figure_helpers.h"
#include "parts/part_geometry.h"
#include "shapes/geometry.h"

namespace {

using parts::Div;
using parts::FRAME;
using parts::At;
using parts::Box;
using parts::Trunc;
using parts::AnyCornerIn;
using parts::PathWRITER;
using parts::Sign;

constexpr double kPi = std::numbers::pi;
constexpr int32_t kDegree = 10000;
// The star's 2 n points fill at most the scratch path.
constexpr int64_t kMostStarPoints = kPartPathPoints / 2;


// ---- Star

// Outer points on the frame's ellipse, inner points on the ellipse of radii (rw, rh), one figure
// of 2 n points. A count of 0 or less has no figure; a count beyond the scratch path is drawn with
// as many points as it holds.
int BuildStar(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  int64_t n = std::min<int64_t>(s.param[0], kMostStarPoints);
  if (n < 1) return 0;
  double rw = s.param[1], rh = s.param[2], step = kPi / double(n), a0 = (n & 1) ? kPi / 2 : 0.0;
  double mx = double(f.hx), my = double(f.hy);
  PathWRITER o(p, t);
  for (int64_t i = 0; i < n; ++i) {
    double ti = double(2 * i - 1) * step + a0, bi = double(2 * i) * step + a0;
    int64_t x = Trunc(mx - rw * std::cos(ti)), y = Trunc(my - rh * std::sin(ti));
    i == 0 ? o.Move(x, y) : o.Line(x, y);
    o.Line(Trunc(mx - double(f.hw) * std::cos(bi)), Trunc(my - double(f.hh) * std::sin(bi)));
  }
  return o.count();
}

POINT HandleStar(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.hx - s.param[1], f.hy - s.param[2]);
}
HandleDRAG DragStar(int) { return {1, -1, 2, -1, false}; }
void ClampStar(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[1] = parts::ClampBetween(s.param[1], 0, f.w / 2);
  s.param[2] = parts::ClampBetween(s.param[2], -parts::Abs(f.h) / 2, parts::Abs(f.h) / 2);
}
bool FreshStar(const PartSHAPE& s, int i, int32_t oldExtent, int32_t* v) {
  if (oldExtent != 0) return false;
  FRAME f(s);
  *v = parts::Saturate(i == 1 ? f.w / 6 : f.h / 6);
  return true;
}

// ---- Scroll

// The scroll of a frame whose x and y may be exchanged (kind 102 is kind 101 mirrored across the
// frame's main diagonal).
PartSHAPE Transposed(const PartSHAPE& s) {
  PartSHAPE t = s;
  t.left = s.top, t.top = s.left, t.right = s.bottom, t.bottom = s.right;
  return t;
}
void TransposePoints(POINT* p, int n) {
  for (int i = 0; i < n; ++i) std::swap(p[i].x, p[i].y);
}
RECT TransposedRect(const RECT& r) { return {r.top, r.left, r.bottom, r.right}; }

struct SCROLL {
  int64_t L, T, R, B, f, h, m, k;
  RECT Q[7];
  explicit SCROLL(const PartSHAPE& s) : L(s.left), T(s.top), R(s.right), B(s.bottom) {
    int64_t r = s.param[0];
    f = r / 2, m = r / 4;
    h = parts::Abs(f) * Sign(B - T), k = parts::Abs(m) * Sign(B - T);
    Q[1] = Box(R - 2 * f, T, R, T + 2 * h);
    Q[2] = Box(R - 4 * m, T + h - k, R - 2 * m, T + h + k);
    Q[3] = Box(L, T + 2 * h, L + 2 * f, T + 4 * h);
    Q[4] = Box(L + 2 * m, T + 3 * h - k, L + 4 * m, T + 3 * h + k);
    Q[5] = Box(L, B - 2 * h, L + 2 * f, B);
    Q[6] = Box(R - 2 * f, B - 4 * h, R, B - 2 * h);
  }
};

// An arc of box q from p to e (degrees), reversed when asked, its first and last points replaced
// by exact ones; `line` continues the figure.
void ScrollArc(PathWRITER& o, const RECT& q, int p, int e, bool reversed, bool line, POINT first, POINT last) {
  int at = o.count();
  o.Arc(q.left, q.top, q.right, q.bottom, p * kDegree, e * kDegree, reversed, true);
  int n = o.count() - at;
  if (n == 0) {
    // a collapsed box: its first and last points alone
    line ? o.Line(first.x, first.y) : o.Move(first.x, first.y);
    o.Line(last.x, last.y);
    return;
  }
  o.points()[at] = first;
  o.points()[at + n - 1] = last;
  o.types()[at] = line ? kPathLineTo : kPathMoveTo;
}

int BuildScrollFrame(const PartSHAPE& s, POINT* p, BYTE* t) {
  SCROLL c(s);
  const int64_t L = c.L, T = c.T, R = c.R, B = c.B, f = c.f, h = c.h;
  const RECT* Q = c.Q;
  PathWRITER o(p, t);
  // the roll at the top right
  int first = o.count();
  ScrollArc(o, Q[2], 180, 360, true, false, At(R - f, T + h), At(R - 2 * f, T + h));
  int firstEnd = o.count();
  ScrollArc(o, Q[1], 270, 180, true, true, At(R - 2 * f, T + h), At(R - f, T + 2 * h));
  for (int i = first; i < firstEnd; ++i) o.Put(p[i].x, p[i].y, t[i]);
  o.Line(R - 2 * f, T + 2 * h), o.Line(R - f, T + 2 * h);
  // the sheet
  ScrollArc(o, Q[1], 270, 360, true, false, At(R, T + h), At(R - f, T + 2 * h));
  ScrollArc(o, Q[3], 90, 270, false, true, At(L + f, T + 2 * h), At(L + f, T + 4 * h));
  ScrollArc(o, Q[4], 0, 180, true, true, At(L + f, T + 3 * h), At(L + 2 * f, T + 3 * h));
  o.Line(L + 2 * f, B - 2 * h);
  ScrollArc(o, Q[6], 270, 360, false, true, At(R - f, B - 2 * h), At(R, B - 3 * h));
  // the roll along the left edge
  ScrollArc(o, Q[3], 180, 360, true, false, At(L + 2 * f, T + 3 * h), At(L, T + 3 * h));
  ScrollArc(o, Q[5], 180, 360, false, true, At(L, B - h), At(L + 2 * f, B - h));
  ScrollArc(o, Q[4], 0, 180, false, false, At(L + 2 * f, T + 3 * h), At(L + f, T + 3 * h));
  ScrollArc(o, Q[3], 270, 360, false, true, At(L + f, T + 4 * h), At(L + 2 * f, T + 3 * h));
  return o.count();
}

bool HitScrollFrame(const PartSHAPE& s, const RECT& r) {
  SCROLL c(s);
  const int64_t L = c.L, T = c.T, R = c.R, B = c.B, f = c.f, h = c.h;
  if (RectTouchesArc(r, c.Q[1], 0, kPi) || RectTouchesArc(r, c.Q[3], kPi / 2, kPi) ||
      RectTouchesArc(r, c.Q[5], kPi, 2 * kPi) || RectTouchesArc(r, c.Q[6], 3 * kPi / 2, 2 * kPi))
    return true;
  const POINT poly[12] = {At(R, T + h),         At(R - 2 * f, T + h),     At(R - 2 * f, T + 2 * h), At(L + f, T + 2 * h),
                          At(L + f, T + 3 * h), At(L, T + 3 * h),         At(L, B - h),             At(L + 2 * f, B - h),
                          At(L + 2 * f, B - 2 * h), At(R - f, B - 2 * h), At(R - f, B - 3 * h),     At(R, B - 3 * h)};
  return AnyCornerIn(poly, 12, r);
}

// The default roll: a quarter of the shorter side, at most a sixth of the width, with the
// width's sign.
int64_t GetRollSize(const PartSHAPE& s) {
  int64_t W = int64_t(s.right) - s.left, H = int64_t(s.bottom) - s.top;
  int64_t v = std::min(parts::Abs(W) / 4, parts::Abs(H) / 4) * Sign(W);
  return parts::ClampBetween(v, 0, W / 6);
}
void ClampScrollFrame(PartSHAPE& s) {
  int64_t W = int64_t(s.right) - s.left, H = int64_t(s.bottom) - s.top;
  s.param[0] = parts::ClampBetween(s.param[0], 0, std::min(parts::Abs(W) / 4, parts::Abs(H) / 4) * Sign(W));
}
// The roll follows the shorter side.
void RescaleScrollFrame(const PartSHAPE& before, PartSHAPE* after) {
  int64_t W0 = int64_t(before.right) - before.left, H0 = int64_t(before.bottom) - before.top;
  int64_t W = int64_t(after->right) - after->left, H = int64_t(after->bottom) - after->top;
  int64_t r = before.param[0];
  if (W0 == 0 || H0 == 0) {
    r = GetRollSize(*after);
  } else if (parts::Abs(H) < parts::Abs(W)) {
    if (parts::Abs(W0) < parts::Abs(H0)) r = H0 * r / W0;
    r = parts::Abs(H * r / H0) * Sign(W);
  } else {
    if (parts::Abs(H0) < parts::Abs(W0)) r = W0 * r / H0;
    r = parts::Abs(W * r / W0) * Sign(W);
  }
  after->param[0] = parts::Saturate(r);
  ClampScrollFrame(*after);
}

int BuildScroll(const PartSHAPE& s, POINT* p, BYTE* t) { return BuildScrollFrame(s, p, t); }
POINT HandleScroll(const PartSHAPE& s, int) { return At(int64_t(s.left) + s.param[0], s.top); }
HandleDRAG DragScroll(int) { return {0, +1, -1, 0, false}; }
void ClampScroll(PartSHAPE& s, int) { ClampScrollFrame(s); }
bool HitScroll(const PartSHAPE& s, const RECT& r, int32_t) { return HitScrollFrame(s, r); }

int BuildScrollTop(const PartSHAPE& s, POINT* p, BYTE* t) {
  int n = BuildScrollFrame(Transposed(s), p, t);
  TransposePoints(p, n);
  return n;
}
POINT HandleScrollTop(const PartSHAPE& s, int) { return At(s.left, int64_t(s.top) + s.param[0]); }
HandleDRAG DragScrollTop(int) { return {-1, 0, 0, +1, false}; }
void ClampScrollTop(PartSHAPE& s, int) {
  PartSHAPE t = Transposed(s);
  ClampScrollFrame(t);
  s.param[0] = t.param[0];
}
void RescaleScrollTop(const PartSHAPE& before, PartSHAPE* after) {
  PartSHAPE t = Transposed(*after);
  RescaleScrollFrame(Transposed(before), &t);
  after->param[0] = t.param[0];
}
bool HitScrollTop(const PartSHAPE& s, const RECT& r, int32_t) { return HitScrollFrame(Transposed(s), TransposedRect(r)); }

// ---- Wave

struct WAVE {
  int64_t L, T, R, B, W, H, cx, cy, rw, rh, W6;
  explicit WAVE(const PartSHAPE& s) {
    FRAME f(s);
    L = f.L, T = f.T, R = f.R, B = f.B, W = f.w, H = f.h, cx = f.cx, cy = f.cy;
    rw = s.param[0], rh = s.param[1], W6 = W / 6;
  }
  // The band leans by rw across its height; a frame without height is not slanted.
  double Shear(int64_t y) const { return H == 0 ? 0.0 : double(rw) * double(y - cy) / double(H); }
  int64_t Narrowed() const { return parts::Abs(W) - parts::Abs(rw); }
};

// Two figures: the top edge of two quadratic pieces and its copy moved down by H - 2 rh, traced
// backward. A slant narrows the band about its centre by |rw| (the narrowing keeps the band's
// side: the factor is (|W| - |rw|) / |W|, so that a mirrored frame gives the mirrored band) and
// shears it by rw across its height.
int BuildWave(const PartSHAPE& s, POINT* p, BYTE* t) {
  WAVE v(s);
  const int64_t L = v.L, T = v.T, R = v.R, B = v.B, cx = v.cx, rh = v.rh, W6 = v.W6;
  PathWRITER o(p, t);
  o.Move(L, T + rh), o.Put(L + W6, T - rh, kPathQuadTo), o.Put(cx, T + rh, kPathQuadTo), o.Line(cx, T + rh);
  o.Put(R - W6, T + 3 * rh, kPathQuadTo), o.Put(R, T + rh, kPathQuadTo), o.Line(R, B - rh);
  o.Move(R, B - rh), o.Put(R - W6, B + rh, kPathQuadTo), o.Put(cx, B - rh, kPathQuadTo), o.Line(cx, B - rh);
  o.Put(L + W6, B - 3 * rh, kPathQuadTo), o.Put(L, B - rh, kPathQuadTo), o.Line(L, T + rh);
  if (v.rw != 0 && v.W != 0) {
    double k = double(v.Narrowed()) / double(parts::Abs(v.W));
    for (int i = 0; i < o.count(); ++i) {
      double x = double(cx) + double(p[i].x - cx) * k + v.Shear(p[i].y);
      p[i].x = parts::Limit(int64_t(std::floor(x + 0.5)));
    }
  }
  return o.count();
}

// A point under the top edge and above the bottom one, the slant undone first. Corners outside
// the frame's width are skipped (the next corner may still lie inside).
bool HitWave(const PartSHAPE& s, const RECT& r, int32_t) {
  WAVE v(s);
  if (v.W == 0) return false;
  const POINT corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.top}, {r.right, r.bottom}};
  int64_t lo = std::min(v.L, v.R), hi = std::max(v.L, v.R), sy = Sign(v.H);
  for (POINT c : corners) {
    double x = c.x;
    if (v.rw != 0) {
      if (v.Narrowed() <= 0) continue;
      x -= v.Shear(c.y);
      x = double(v.cx) + (x - double(v.cx)) * double(parts::Abs(v.W)) / double(v.Narrowed());
    }
    if (x < double(lo) || x > double(hi)) continue;
    bool first = v.W > 0 ? x < double(v.cx) : x > double(v.cx);
    double x0 = first ? v.L : v.cx, x1 = first ? v.L + v.W6 : v.R - v.W6, x2 = first ? v.cx : v.R;
    double y0 = v.T + v.rh, y1 = first ? v.T - v.rh : v.T + 3 * v.rh, y2 = v.T + v.rh;
    // x(t) = (1 - t)^2 x0 + 2 t (1 - t) x1 + t^2 x2 = x
    double a = x0 - 2 * x1 + x2, b = 2 * (x1 - x0), cc = x0 - x, tt;
    if (std::abs(a) < 1e-9) {
      tt = b == 0 ? 0 : -cc / b;
    } else {
      double d = std::sqrt(std::max(b * b - 4 * a * cc, 0.0));
      tt = (-b + d) / (2 * a);
      if (!(tt >= 0 && tt <= 1)) tt = (-b - d) / (2 * a);
    }
    double y = (1 - tt) * (1 - tt) * y0 + 2 * tt * (1 - tt) * y1 + tt * tt * y2;
    int64_t g = (int64_t(c.y) - Trunc(y)) * sy;
    if (g > 0 && g < (v.H - 2 * v.rh) * sy) return true;
  }
  return false;
}

POINT HandleWave(const PartSHAPE& s, int h) {
  WAVE v(s);
  return h == 9 ? At(v.cx + v.rw, v.B + 32 * Sign(v.H)) : At(v.L, v.T + v.rh);
}
HandleDRAG DragWave(int h) { return h == 9 ? HandleDRAG{0, +1, -1, 0, true} : HandleDRAG{-1, 0, 1, +1, true}; }
void ClampWave(PartSHAPE& s, int h) {
  WAVE v(s);
  if (h == 9) s.param[0] = parts::ClampBetween(s.param[0], -parts::Abs(v.W) / 6, parts::Abs(v.W) / 6);
  if (h == 10) s.param[1] = parts::ClampBetween(s.param[1], 0, v.H / 5);
}
bool FreshWave(const PartSHAPE& s, int i, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0) return false;
  *value = i == 0 ? 0 : parts::Saturate((int64_t(s.bottom) - s.top) / 10);
  return true;
}

// The frame with its bottom four pixels further out, widened and turned as usual.
RECT BoundsWave(const DrawOBJ& shape, const PartSHAPE& s) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  RECT px = obj.GetRectPixels();
  int64_t H = int64_t(s.bottom) - s.top;
  RECT grown = px;
  grown.bottom = parts::Limit(int64_t(px.bottom) + 4 * Sign(H));
  RECT b = NormalizedRect(grown);
  int32_t hp = obj.GetPenWidth() / 2;
  b = {b.left - hp - 1, b.top - hp - 1, b.right + hp + 2, b.bottom + hp + 2};
  return TurnedBoundsPixels(b, obj.Angle, obj.LeanAng);
}

constexpr PartOPS ScrollOps(int (*build)(const PartSHAPE&, POINT*, BYTE*), POINT (*handle)(const PartSHAPE&, int),
                            HandleDRAG (*drag)(int), void (*clamp)(PartSHAPE&, int),
                            void (*rescale)(const PartSHAPE&, PartSHAPE*), bool (*hit)(const PartSHAPE&, const RECT&, int32_t)) {
  PartOPS o{build, true, PartFill::kAlways, handle, drag, clamp, nullptr, hit, nullptr};
  o.rescale = rescale;
  return o;
}

constexpr PartOPS WaveOps() {
  PartOPS o{&BuildWave, false, PartFill::kAlways, &HandleWave, &DragWave, &ClampWave, &FreshWave, &HitWave, &BoundsWave};
  o.winding = 1;
  return o;
}

}  // namespace

const PartOPS kStarOps{&BuildStar, true, PartFill::kAlways, &HandleStar, &DragStar, &ClampStar, &FreshStar, nullptr, nullptr};
const PartOPS kScrollOps = ScrollOps(&BuildScroll, &HandleScroll, &DragScroll, &ClampScroll, &RescaleScrollFrame, &HitScroll);
const PartOPS kScrollTopOps =
    ScrollOps(&BuildScrollTop, &HandleScrollTop, &DragScrollTop, &ClampScrollTop, &RescaleScrollTop, &HitScrollTop);
const PartOPS kWaveOps = WaveOps();
