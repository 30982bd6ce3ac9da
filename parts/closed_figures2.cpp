// Closed figures of the second row: cross (kind 10), rectangle with concave corners (11), cube
// (12), octagon (14), smiling face (16) and ellipse cap (17). The 3-D pie slice and band are in
// pie_band.cpp.
//
// Kinds 10, 11, 12 and 14 share one parameter, `_Round` (r), measured along the longer axis; its
// sign is that of the longer extent, and the figures use |r| with the signs of the extents.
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


// ---- The inset kinds (10, 11, 12, 14)

struct INSET {
  int64_t L, T, R, B, a, b;
  explicit INSET(const PartSHAPE& s) : L(s.left), T(s.top), R(s.right), B(s.bottom) {
    int64_t r = parts::Abs(int64_t(s.param[0]));
    a = r * Sign(R - L), b = r * Sign(B - T);
  }
};

bool LongerIsX(const PartSHAPE& s) { return parts::Abs(int64_t(s.right) - s.left) >= parts::Abs(int64_t(s.bottom) - s.top); }
int64_t Longer(const PartSHAPE& s) { return LongerIsX(s) ? int64_t(s.right) - s.left : int64_t(s.bottom) - s.top; }
int64_t Shorter(const PartSHAPE& s) { return LongerIsX(s) ? int64_t(s.bottom) - s.top : int64_t(s.right) - s.left; }
int64_t SmallerSide(const PartSHAPE& s) {
  return std::min(parts::Abs(int64_t(s.right) - s.left), parts::Abs(int64_t(s.bottom) - s.top));
}

int BuildCross(const PartSHAPE& s, POINT* p, BYTE* t) {
  INSET f(s);
  PathWRITER o(p, t);
  o.Move(f.L + f.a, f.T), o.Line(f.L + f.a, f.T + f.b), o.Line(f.L, f.T + f.b), o.Line(f.L, f.B - f.b);
  o.Line(f.L + f.a, f.B - f.b), o.Line(f.L + f.a, f.B), o.Line(f.R - f.a, f.B), o.Line(f.R - f.a, f.B - f.b);
  o.Line(f.R, f.B - f.b), o.Line(f.R, f.T + f.b), o.Line(f.R - f.a, f.T + f.b), o.Line(f.R - f.a, f.T);
  return o.count();
}

int BuildOctagon(const PartSHAPE& s, POINT* p, BYTE* t) {
  INSET f(s);
  PathWRITER o(p, t);
  o.Move(f.L + f.a, f.T), o.Line(f.L, f.T + f.b), o.Line(f.L, f.B - f.b), o.Line(f.L + f.a, f.B);
  o.Line(f.R - f.a, f.B), o.Line(f.R, f.B - f.b), o.Line(f.R, f.T + f.b), o.Line(f.R - f.a, f.T);
  return o.count();
}

// The squares of half-side r centred on the frame's corners: top left, top right, bottom right,
// bottom left.
void GetCornerRects(const INSET& f, RECT out[4]) {
  const int64_t xs[4] = {f.L, f.R, f.R, f.L}, ys[4] = {f.T, f.T, f.B, f.B};
  for (int i = 0; i < 4; ++i) out[i] = Box(xs[i] - f.a, ys[i] - f.b, xs[i] + f.a, ys[i] + f.b);
}

int BuildConcave(const PartSHAPE& s, POINT* p, BYTE* t) {
  INSET f(s);
  RECT q[4];
  GetCornerRects(f, q);
  static constexpr int kFrom[4] = {270, 180, 90, 0};
  PathWRITER o(p, t);
  for (int i = 0; i < 4; ++i)
    o.Arc(q[i].left, q[i].top, q[i].right, q[i].bottom, kFrom[i] * kDegree, (kFrom[i] + 90) * kDegree, false,
          o.count() == 0);
  return o.count();
}

bool HitConcave(const PartSHAPE& s, const RECT& r, int32_t) {
  INSET f(s);
  const POINT frame[4] = {At(f.L, f.T), At(f.R, f.T), At(f.R, f.B), At(f.L, f.B)};
  if (!AnyCornerIn(frame, 4, r)) return false;
  RECT q[4];
  GetCornerRects(f, q);
  for (const RECT& c : q)
    if (RectTouchesEllipse(r, Shrunk(c, r))) return false;
  return true;
}

int BuildCube(const PartSHAPE& s, POINT* p, BYTE* t) {
  INSET f(s);
  PathWRITER o(p, t);
  o.Move(f.L, f.T + f.b), o.Line(f.R - f.a, f.T + f.b), o.Line(f.R - f.a, f.B), o.Line(f.L, f.B);
  o.Move(f.L, f.T + f.b), o.Line(f.L + f.a, f.T), o.Line(f.R, f.T), o.Line(f.R - f.a, f.T + f.b);
  o.Move(f.R, f.T), o.Line(f.R - f.a, f.T + f.b), o.Line(f.R - f.a, f.B), o.Line(f.R, f.B - f.b);
  return o.count();
}

bool HitCube(const PartSHAPE& s, const RECT& r, int32_t) {
  INSET f(s);
  const POINT hex[6] = {At(f.L, f.T + f.b), At(f.L, f.B), At(f.R - f.a, f.B), At(f.R, f.B - f.b), At(f.R, f.T), At(f.L + f.a, f.T)};
  return AnyCornerIn(hex, 6, r);
}

POINT HandleInset(const PartSHAPE& s, int) {
  return LongerIsX(s) ? At(int64_t(s.left) + s.param[0], s.top) : At(s.left, int64_t(s.top) + s.param[0]);
}
HandleDRAG DragInset(const PartSHAPE& s, int) {
  return LongerIsX(s) ? HandleDRAG{0, +1, -1, 0, false} : HandleDRAG{-1, 0, 0, +1, false};
}

// From 0 to the longer extent / 2 (the cube: the whole extent), mirrored for a negative extent.
template <int Divisor>
void ClampInset(PartSHAPE& s, int) {
  s.param[0] = parts::ClampBetween(s.param[0], 0, Longer(s) / Divisor);
}
// Dragging stops already at half the shorter side (the cube: the shorter side).
template <int Divisor>
void ConstrainInset(PartSHAPE& s, int h) {
  int64_t v = s.param[0], most = SmallerSide(s) / Divisor;
  s.param[0] = parts::Saturate(Sign(v) * std::min(parts::Abs(v), most));
  ClampInset<Divisor>(s, h);
}

// The inset follows the shorter side; a frame that had none takes a quarter of the new one.
void RescaleInset(const PartSHAPE& before, PartSHAPE* after) {
  int64_t s0 = SmallerSide(before);
  after->param[0] = parts::Saturate(s0 == 0 ? SmallerSide(*after) / 4
                                            : parts::Abs(Shorter(*after) * before.param[0]) * Sign(Longer(*after)) / s0);
}

// ---- Smiling face

// The face, its eyes and (an open figure of its own) the mouth, whose box's height follows m.
int FacePieces(const PartSHAPE& s, POINT* p, BYTE* t, PartPIECES* pieces) {
  FRAME f(s);
  int64_t m = s.param[0];
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R, f.B);
  Ellipse(o, f.L + 3 * f.w / 10, f.T + 3 * f.h / 10, f.L + 4 * f.w / 10, f.T + 4 * f.h / 10);
  Ellipse(o, f.R - 4 * f.w / 10, f.T + 3 * f.h / 10, f.R - 3 * f.w / 10, f.T + 4 * f.h / 10);
  int face = o.count();
  int64_t top = Trunc(double(f.B - f.h / 4) - 6.8541 * double(m));
  o.Arc(f.L + 2 * f.w / 10, top, f.R - 2 * f.w / 10, f.B - f.h / 4 + m, 210 * kDegree, 330 * kDegree, false, true);
  pieces->Add(face, PieceSHADE::kBrush);
  pieces->Add(o.count() - face, PieceSHADE::kOpen);
  return o.count();
}

POINT HandleFace(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.cx, f.cy + f.h / 4 + s.param[0]);
}
HandleDRAG DragY(int) { return {-1, 0, 0, +1, false}; }
void ClampFace(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[0] = parts::ClampBetween(s.param[0], -parts::Abs(f.h) / 15, parts::Abs(f.h) / 15);
}
bool FreshFace(const PartSHAPE& s, int, int32_t oldExtent, int32_t* v) {
  if (oldExtent != 0) return false;
  *v = parts::Saturate((int64_t(s.bottom) - s.top) / 20);
  return true;
}
bool HitFace(const PartSHAPE& s, const RECT& r, int32_t) { return RectTouchesEllipse(r, Box(s.left, s.top, s.right, s.bottom)); }

// ---- Ellipse cap

// The part of the frame's ellipse above the chord at T + ch. The chord's height as a fraction
// of the half height is a real quotient (the integer one would allow only the chord at the top,
// the middle and the bottom); it is kept within [0, 2] so that the arc sine has a value.
int BuildCap(const PartSHAPE& s, POINT* p, BYTE* t, double* theta1, double* theta2) {
  FRAME f(s);
  double x = f.hh == 0 ? 0.0 : std::clamp(double(s.param[0]) / double(f.hh), 0.0, 2.0);
  double theta = std::asin(1 - x);
  if (theta1) *theta1 = theta;
  if (theta2) *theta2 = kPi - theta;
  int32_t a = RadiansToTenThousandthDegrees(theta);
  PathWRITER o(p, t);
  o.Arc(f.L, f.T, f.R, f.B, a, 1800000 - a, false, true);
  return o.count();
}
int BuildCapOutline(const PartSHAPE& s, POINT* p, BYTE* t) { return BuildCap(s, p, t, nullptr, nullptr); }

POINT HandleCap(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.cx, f.T + s.param[0]);
}
void ClampCap(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[0] = parts::ClampBetween(s.param[0], 0, f.h);
}
// The chord follows the height, a frame that had none takes half the new one; the chord keeps
// the side of the frame's top.
bool FreshCap(const PartSHAPE& s, int, int32_t oldExtent, int32_t* v) {
  int64_t H = int64_t(s.bottom) - s.top;
  int64_t ch = oldExtent == 0 ? H / 2 : H * s.param[0] / oldExtent;
  *v = parts::Saturate(parts::Abs(ch) * Sign(H));
  return true;
}

bool HitCap(const PartSHAPE& s, const RECT& r, int32_t) {
  POINT p[kMaxArcPoints];
  BYTE t[kMaxArcPoints];
  double t1, t2;
  int n = BuildCap(s, p, t, &t1, &t2);
  if (n == 0) return false;
  FRAME f(s);
  const POINT tri[3] = {p[0], p[n - 1], At(f.cx, f.cy)};
  bool inTri = AnyCornerIn(tri, 3, r);
  bool inSector = RectTouchesArc(r, Box(s.left, s.top, s.right, s.bottom), t1, t2);
  return std::abs(t2 - t1) > kPi ? inTri || inSector : inSector && !inTri;
}

// The frame widened by half the pen and 2 on every side, turned about its centre.
RECT BoundsCap(const DrawOBJ& shape, const PartSHAPE&) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  RECT px = obj.GetRectPixels();
  RECT b = NormalizedRect(px);
  int32_t grow = obj.GetPenWidth() / 2 + 2;
  b = {b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
  if (obj.Angle == 0 && obj.LeanAng == 0) return b;
  POINT centre{int32_t((int64_t(px.left) + px.right) / 2), int32_t((int64_t(px.top) + px.bottom) / 2)};
  POINT pts[4];
  RectToPath(b.left, b.top, b.right, b.bottom, obj.Angle, obj.LeanAng, &centre, pts, nullptr);
  RECT out;
  PathBounds(&out, pts, 4);
  return out;
}

template <int Divisor>
constexpr PartOPS Inset(int (*build)(const PartSHAPE&, POINT*, BYTE*), bool (*hit)(const PartSHAPE&, const RECT&, int32_t)) {
  PartOPS o{build, true, PartFill::kAlways, &HandleInset, nullptr, &ClampInset<Divisor>, nullptr, hit, nullptr};
  o.dragOf = &DragInset;
  o.constrain = &ConstrainInset<Divisor>;
  o.rescale = &RescaleInset;
  return o;
}

constexpr PartOPS FaceOps() {
  PartOPS o{nullptr, false, PartFill::kAlways, &HandleFace, &DragY, &ClampFace, &FreshFace, &HitFace, nullptr};
  o.pieces = &FacePieces;
  return o;
}

constexpr PartOPS CapOps() {
  PartOPS o{&BuildCapOutline, true, PartFill::kIfArea, &HandleCap, &DragY, &ClampCap, &FreshCap, &HitCap, &BoundsCap};
  o.acceptEveryDelta = true;
  return o;
}

}  // namespace

const PartOPS kCrossOps = Inset<2>(&BuildCross, nullptr);
const PartOPS kConcaveRectOps = Inset<2>(&BuildConcave, &HitConcave);
const PartOPS kCubeOps = Inset<1>(&BuildCube, &HitCube);
const PartOPS kOctagonOps = Inset<2>(&BuildOctagon, nullptr);
const PartOPS kFaceOps = FaceOps();
const PartOPS kCapOps = CapOps();
