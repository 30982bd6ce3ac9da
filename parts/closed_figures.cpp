// Closed figures of the first row (kinds 0 to 5): ring, sun, crescent, arc band, barred circle
// and heart. Halvings and divisions of integers are toward zero; angles reach ArcToBezier in
// 1/10000 degree. The named pieces of each figure (hole, body, arc boxes) are computed once here
// and shared by the outline, the handle and the hit test.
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
using parts::Ellipse;
using parts::Shrunk;
using parts::PathWRITER;
using parts::Sign;

constexpr double kPi = std::numbers::pi;
constexpr int32_t kDegree = 10000;
// The sun's rays and body fill the scratch path at 3 N + 24 points.
constexpr int64_t kMostRays = (kPartPathPoints - 24) / 3;

int32_t Degrees(double d) { return int32_t(std::clamp<int64_t>(Trunc(d * kDegree), -1000000000, 1000000000)); }

bool FreshOf(int64_t value, int32_t oldExtent, int32_t* out) {
  if (oldExtent != 0) return false;
  *out = parts::Saturate(value);
  return true;
}

// ---- Ring

RECT GetHoleRect(const PartSHAPE& s) {
  FRAME f(s);
  int64_t w = s.param[0], h = s.param[1];
  return Box(f.cx - w, f.cy - h, f.cx + w, f.cy + h);
}

int BuildRing(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R - 1, f.B - 1);
  RECT hole = GetHoleRect(s);
  Ellipse(o, hole.left, hole.top, int64_t(hole.right) - 1, int64_t(hole.bottom) - 1);
  return o.count();
}

POINT HandleRing(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.hx - s.param[0], f.hy - s.param[1]);
}
HandleDRAG DragWH(int) { return {0, -1, 1, -1, false}; }
void ClampRing(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[0] = parts::ClampBetween(s.param[0], 0, f.hw);
  s.param[1] = parts::ClampBetween(s.param[1], -parts::Abs(f.hh), parts::Abs(f.hh));
}
bool FreshSixth(const PartSHAPE& s, int i, int32_t oldExtent, int32_t* v) {
  FRAME f(s);
  return FreshOf(i == 0 ? f.w / 6 : f.h / 6, oldExtent, v);
}
bool HitRing(const PartSHAPE& s, const RECT& r, int32_t) {
  return RectTouchesEllipse(r, Box(s.left, s.top, s.right, s.bottom)) && !RectTouchesEllipse(r, Shrunk(GetHoleRect(s), r));
}

// ---- Sun

int64_t Rays(const PartSHAPE& s) { return std::min<int64_t>(s.param[0], kMostRays); }

// The rays' bases stay between a third of a ray's share of the width and the frame's ellipse.
void ClampSun(PartSHAPE& s, int) {
  FRAME f(s);
  int64_t n = Rays(s);
  if (n < 1) return;
  int64_t lo = f.w / (3 * n), hi = f.w * (n - 1) / 2 / n, v = s.param[1];
  v = f.w > 0 ? std::min(std::max(v, lo), hi) : std::max(std::min(v, lo), hi);
  s.param[1] = parts::Saturate(v);
}
void PrepareSun(PartSHAPE* s) { ClampSun(*s, 9); }

// The rays' bases' vertical radius.
int64_t SunE(const FRAME& f, int64_t rw) { return f.w == 0 ? f.h / 6 : Div(rw * f.h, f.w); }

// Ray i is the triangle of the angles (3i - 1) s, 3i s and (3i + 1) s (turned a quarter for an odd
// count, so that a tip points up), its tip on the frame's ellipse.
void BuildRays(const FRAME& f, int64_t rw, int64_t e, int64_t n, PathWRITER& o) {
  float step = float(2 * kPi / double(n) / 3);
  float u = (n & 1) ? float(kPi / 2) : 0.0f;
  double mx = double(f.hx), my = double(f.hy);
  for (int64_t i = 0; i < n; ++i) {
    for (int k = -1; k <= 1; ++k) {
      double a = double(3 * i + k) * double(step) + double(u);
      double rx = k == 0 ? double(f.hw) : double(rw), ry = k == 0 ? double(f.hh) : double(e);
      int64_t x = Trunc(mx - rx * std::cos(a)), y = Trunc(my - ry * std::sin(a));
      k == -1 ? o.Move(x, y) : o.Line(x, y);
    }
  }
}

// The body ellipse. Its products leave 32 bits already for an 800-pixel frame with 60 rays,
// and 64 bits for the ray bases a title may store: they are formed in 128 bits.
int64_t Quotient(__int128 num, __int128 den) {
  if (den == 0) return 0;
  __int128 q = num / den, most = __int128(1) << 40;
  return int64_t(q > most ? most : q < -most ? -most : q);
}
RECT GetSunBody(const FRAME& f, int64_t rw, int64_t e, int64_t n) {
  int64_t ax = f.w == 0 ? 0 : Quotient(__int128(rw) * rw * 2 * n * 3, __int128(3 * n - 2) * f.w);
  int64_t ay = f.h == 0 ? 0 : Quotient(__int128(n) * e * e * 2 * 3, __int128(f.h) * (3 * n - 2));
  return Box(f.cx - ax, f.cy - ay, f.cx + ax, f.cy + ay);
}

int BuildSun(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  int64_t n = Rays(s);
  if (n < 1) return 0;
  int64_t rw = s.param[1], e = SunE(f, rw);
  PathWRITER o(p, t);
  BuildRays(f, rw, e, n, o);
  RECT body = GetSunBody(f, rw, e, n);
  Ellipse(o, body.left, body.top, int64_t(body.right) - 1, int64_t(body.bottom) - 1);
  return o.count();
}

POINT HandleSun(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.hx - s.param[1], f.hy);
}
HandleDRAG DragSun(int) { return {1, -1, -1, 0, false}; }
bool FreshSun(const PartSHAPE& s, int, int32_t oldExtent, int32_t* v) { return FreshOf((s.right - int64_t(s.left)) / 6, oldExtent, v); }

bool HitSun(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  int64_t n = Rays(s);
  if (n < 1) return false;
  int64_t rw = s.param[1], e = SunE(f, rw);
  POINT p[kPartPathPoints];
  BYTE t[kPartPathPoints];
  PathWRITER o(p, t);
  BuildRays(f, rw, e, n, o);
  for (int i = 0; i + 3 <= o.count(); i += 3)
    if (AnyCornerIn(p + i, 3, r)) return true;
  return RectTouchesEllipse(r, Shrunk(GetSunBody(f, rw, e, n), r));
}

// ---- Crescent

struct CRESCENT {
  RECT outer, inner;
  double theta;  // the inner arc's half angle, degrees
};

// The outer box doubles the frame to the right; the inner ellipse's leftmost point is r - W and it
// passes through the outer half-ellipse's ends. W is kept within [0, w]: beyond it the root
// below has no real value.
CRESCENT GetArcRects(const PartSHAPE& s) {
  FRAME f(s);
  int64_t W = parts::ClampBetween(s.param[0], 0, f.w);
  CRESCENT c;
  c.outer = Box(f.L, f.T, 2 * f.R - f.L, f.B);
  int64_t D = 2 * f.w - W;
  double q = double(2 * D * W) - double(W) * double(W);
  int64_t root = Trunc(std::sqrt(std::max(q, 0.0)));
  int64_t m = root != 0 ? parts::Abs(D * f.hh) / root : parts::Abs(D) * 100;
  if (f.h <= 0) m = -m;
  c.inner = Box(f.R - W, f.cy - m, f.R - W + 2 * D, f.cy + m);
  int64_t g = (int64_t(c.inner.bottom) - c.inner.top) / 2;
  double ratio = g == 0 ? 1.0 : double((int64_t(c.outer.bottom) - c.outer.top) / 2) / double(g);
  c.theta = 2 * W == int64_t(c.outer.right) - c.outer.left
                ? 90.0
                : std::asin(float(std::clamp(ratio, -1.0, 1.0))) * 180.0 / kPi;
  return c;
}

int BuildCrescent(const PartSHAPE& s, POINT* p, BYTE* t) {
  CRESCENT c = GetArcRects(s);
  PathWRITER o(p, t);
  const RECT& a = c.outer;
  const RECT& b = c.inner;
  o.Arc(a.left, a.top, a.right, a.bottom, 90 * kDegree, 270 * kDegree, false, true);
  o.Arc(b.left, b.top, b.right, b.bottom, Degrees(180 - c.theta), Degrees(180 + c.theta), true, o.count() == 0);
  return o.count();
}

POINT HandleCrescent(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.R - s.param[0], f.hy);
}
HandleDRAG DragCrescent(int) { return {0, -1, -1, 0, false}; }
void ClampCrescent(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[0] = parts::ClampBetween(s.param[0], 0, f.w);
}
void RescaleCrescent(const PartSHAPE& before, PartSHAPE* after) {
  int64_t ow = int64_t(before.right) - before.left, nw = int64_t(after->right) - after->left;
  after->param[0] = parts::Saturate(ow == 0 ? nw / 2 : nw * before.param[0] / ow);
}
bool HitCrescent(const PartSHAPE& s, const RECT& r, int32_t) {
  CRESCENT c = GetArcRects(s);
  RECT frame = Box(s.left, s.top, s.right, s.bottom);
  const POINT quad[4] = {{frame.left, frame.top}, {frame.right, frame.top}, {frame.right, frame.bottom}, {frame.left, frame.bottom}};
  return (RectTouchesEllipse(r, frame) || AnyCornerIn(quad, 4, r)) && RectTouchesEllipse(r, Shrunk(c.outer, r)) &&
         !RectTouchesEllipse(r, Shrunk(c.inner, r));
}

// ---- Arc band

struct ARCBAND {
  RECT inner;
  int32_t start, end;  // 1/10000 degree
};

// The inner box is the frame's ellipse scaled about its centre to pass through the handle point;
// the band's ends lie at the angle of the handle's slope. The slope's angle uses the real
// quotient H / k (the integer quotient would snap it to whole multiples).
ARCBAND GetArcGeometry(const PartSHAPE& s) {
  FRAME f(s);
  int64_t W = s.param[0], H = s.param[1];
  ARCBAND a;
  double v = f.hw == 0 ? 0.0
                       : double(Sign(f.hh)) *
                             std::sqrt(double(f.hh) * f.hh * double(W) * W + double(f.hw) * f.hw * double(H) * H) /
                             double(parts::Abs(f.hw));
  int64_t iv = Trunc(v);
  int64_t u = (f.hh == 0 || W == 0) ? 0 : Sign(f.hw) * parts::Abs(Div(f.hw * iv, f.hh));
  int64_t k = Div(f.hh * W, f.hw);
  a.inner = Box(f.cx - u, f.cy - iv, f.cx + u, f.cy + iv);
  double alpha = k == 0 ? 90.0 : std::atan(double(H) / double(k)) * 180.0 / kPi;
  bool sameSide = (u < 0) == (W < 0) || u == 0 || W == 0;
  a.start = Degrees(sameSide ? alpha : 180 + alpha);
  a.end = Degrees(sameSide ? 180 - alpha : 360 - alpha);
  return a;
}

int BuildArcBand(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  ARCBAND a = GetArcGeometry(s);
  PathWRITER o(p, t);
  if (a.start == a.end) {
    // both arcs are empty: a line from the frame edge to the inner ellipse and back
    int64_t il = a.inner.left;
    bool down = f.h * s.param[1] >= 0;
    int64_t y0 = down ? f.T : f.B, y1 = down ? a.inner.top : a.inner.bottom;
    o.Move(il, y0), o.Line(il, y1), o.Line(il, y1), o.Line(il, y0);
    return o.count();
  }
  o.Arc(f.L, f.T, f.R, f.B, a.start, a.end, false, true);
  o.Arc(a.inner.left, a.inner.top, a.inner.right, a.inner.bottom, a.start, a.end, true, o.count() == 0);
  return o.count();
}

// The handle stays inside the box of the frame ellipse's point in its direction.
void ClampArcBand(PartSHAPE& s, int) {
  FRAME f(s);
  int64_t W = s.param[0], H = s.param[1];
  double theta = W == 0 ? kPi / 2 : double(float(std::atan(double(H) / double(W))));
  int64_t pX = Sign(f.w) * parts::Abs(Trunc(std::cos(theta) * double(f.w) * 0.5));
  int64_t pY = Sign(f.h) * parts::Abs(Trunc(std::sin(theta) * double(f.h) * 0.5));
  s.param[0] = parts::Saturate(Sign(W) * std::min(parts::Abs(W), parts::Abs(pX)));
  s.param[1] = parts::Saturate(Sign(H) * std::min(parts::Abs(H), parts::Abs(pY)));
}
bool FreshArcBand(const PartSHAPE& s, int i, int32_t oldExtent, int32_t* v) {
  return FreshOf(i == 0 ? (int64_t(s.right) - s.left) / 4 : 0, oldExtent, v);
}
bool HitArcBand(const PartSHAPE& s, const RECT& r, int32_t) {
  ARCBAND a = GetArcGeometry(s);
  if (a.start == a.end) return false;
  double start = a.start / double(kDegree) * kPi / 180, end = a.end / double(kDegree) * kPi / 180;
  return RectTouchesArc(r, Box(s.left, s.top, s.right, s.bottom), start, end) && !RectTouchesArc(r, a.inner, start, end);
}

// ---- Barred circle

struct BAR {
  RECT inner;
  double beta;  // the holes' half angle, degrees
};

BAR GetBar(const PartSHAPE& s) {
  FRAME f(s);
  int64_t W = s.param[0], g = Div(W * f.h, f.w);
  BAR b;
  b.inner = Box(f.cx - W, f.cy - g, f.cx + W, f.cy + g);
  double x = f.w == 0 ? 0.0 : double(3 * W - f.hw) / double(f.w);
  b.beta = x > 0 ? 90 * std::pow(std::min(x, 1e6), 0.3) : 0.0;
  return b;
}

int BuildBarredCircle(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  BAR b = GetBar(s);
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R, f.B);
  const RECT& i = b.inner;
  o.Arc(i.left, i.top, i.right, i.bottom, Degrees(225 - b.beta), Degrees(225 + b.beta), false, true);
  o.Arc(i.left, i.top, i.right, i.bottom, Degrees(45 - b.beta), Degrees(45 + b.beta), false, true);
  return o.count();
}

POINT HandleBar(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.hx - s.param[0], f.hy);
}
void ClampBar(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[0] = parts::ClampBetween(s.param[0], f.w / 6, f.hw);
}
bool FreshBar(const PartSHAPE& s, int, int32_t oldExtent, int32_t* v) { return FreshOf((int64_t(s.right) - s.left) / 3, oldExtent, v); }

bool HitBarredCircle(const PartSHAPE& s, const RECT& r, int32_t) {
  BAR b = GetBar(s);
  RECT frame = Box(s.left, s.top, s.right, s.bottom);
  double beta = b.beta * kPi / 180, a1 = 225 * kPi / 180, a2 = 45 * kPi / 180;
  bool holes = b.beta > 0;
  bool inHole = holes && (RectTouchesArc(r, b.inner, a1 - beta, a1 + beta) || RectTouchesArc(r, b.inner, a2 - beta, a2 + beta));
  if (RectTouchesEllipse(r, frame) && !inHole) return true;
  if (!holes) return false;
  FRAME f(s);
  double cx = double(f.cx), cy = double(f.cy);
  double rx = (int64_t(b.inner.right) - b.inner.left) / 2.0, ry = (int64_t(b.inner.bottom) - b.inner.top) / 2.0;
  POINT quad[4];
  const double angles[4] = {a1 - beta, a1 + beta, a2 - beta, a2 + beta};
  for (int k = 0; k < 4; ++k) quad[k] = At(Trunc(cx + std::cos(angles[k]) * rx), Trunc(cy - std::sin(angles[k]) * ry));
  return AnyCornerIn(quad, 4, r);
}

// ---- Heart

struct LOBES {
  RECT left, right;
};

// Two lobes of half the height that overlap by 8 % of the width.
LOBES GetLobeRects(const PartSHAPE& s) {
  FRAME f(s);
  double d = double(f.w) * 0.04, mid = double((f.L + f.R) / 2);
  return {Box(f.L, f.T, Trunc(mid + d), f.T + f.hh), Box(Trunc(mid - d), f.T, f.R, f.T + f.hh)};
}

int BuildHeart(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  LOBES l = GetLobeRects(s);
  PathWRITER o(p, t);
  o.Arc(l.left.left, l.left.top, l.left.right, l.left.bottom, 30 * kDegree, 210 * kDegree, true, true);
  int joint = o.count();
  o.Arc(l.right.left, l.right.top, l.right.right, l.right.bottom, -30 * kDegree, 150 * kDegree, true, joint == 0);
  if (joint == 0 || o.count() == joint) return 0;
  // the notch between the lobes, on the centre line
  POINT notch = At(f.cx, (int64_t(p[joint - 1].y) + p[joint].y) / 2);
  p[joint - 1] = notch, p[joint] = notch;
  t[joint - 1] = t[joint] = kPathLineTo;
  o.Line(f.cx, f.B);
  return o.count();
}

bool HitHeart(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  LOBES l = GetLobeRects(s);
  if (RectTouchesEllipse(r, l.left) || RectTouchesEllipse(r, l.right)) return true;
  double hw = (int64_t(l.left.right) - l.left.left) / 2.0, hh = (int64_t(l.left.bottom) - l.left.top) / 2.0;
  double lx = (int64_t(l.left.left) + l.left.right) / 2.0, rx = (int64_t(l.right.left) + l.right.right) / 2.0;
  double y = (int64_t(l.left.top) + l.left.bottom) / 2.0;
  double a = 210 * kPi / 180, b = -30 * kPi / 180;
  const POINT tri[3] = {At(Trunc(lx + std::cos(a) * hw), Trunc(y - std::sin(a) * hh)),
                        At(Trunc(rx + std::cos(b) * hw), Trunc(y - std::sin(b) * hh)), At(f.cx, f.B)};
  return AnyCornerIn(tri, 3, r);
}

constexpr PartOPS Figure(int (*build)(const PartSHAPE&, POINT*, BYTE*), PartFill fill,
                         POINT (*handle)(const PartSHAPE&, int), HandleDRAG (*drag)(int), void (*clamp)(PartSHAPE&, int),
                         bool (*fresh)(const PartSHAPE&, int, int32_t, int32_t*),
                         bool (*hit)(const PartSHAPE&, const RECT&, int32_t)) {
  return {build, true, fill, handle, drag, clamp, fresh, hit, nullptr};
}

constexpr PartOPS SunOps() {
  PartOPS o = Figure(&BuildSun, PartFill::kAlways, &HandleSun, &DragSun, &ClampSun, &FreshSun, &HitSun);
  o.prepare = &PrepareSun;
  return o;
}
constexpr PartOPS CrescentOps() {
  PartOPS o = Figure(&BuildCrescent, PartFill::kIfArea, &HandleCrescent, &DragCrescent, &ClampCrescent, nullptr, &HitCrescent);
  o.rescale = &RescaleCrescent;
  return o;
}

}  // namespace

const PartOPS kRingOps = Figure(&BuildRing, PartFill::kIfArea, &HandleRing, &DragWH, &ClampRing, &FreshSixth, &HitRing);
const PartOPS kSunOps = SunOps();
const PartOPS kCrescentOps = CrescentOps();
const PartOPS kArcBandOps =
    Figure(&BuildArcBand, PartFill::kIfArea, &HandleRing, &DragWH, &ClampArcBand, &FreshArcBand, &HitArcBand);
const PartOPS kBarredCircleOps =
    Figure(&BuildBarredCircle, PartFill::kAlways, &HandleBar, &DragCrescent, &ClampBar, &FreshBar, &HitBarredCircle);
constexpr PartOPS HeartOps() {
  PartOPS o = Figure(&BuildHeart, PartFill::kAlways, nullptr, nullptr, nullptr, nullptr, &HitHeart);
  o.dropMasksOnFrameMove = true;
  return o;
}
const PartOPS kHeartOps = HeartOps();
