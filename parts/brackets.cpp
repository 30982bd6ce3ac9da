// Brackets and braces (kinds 6 to 9): open figures of quarter curves joined by straight strokes,
// stroked and never filled, with an arrow head at either end as `End` asks.
//
// Parameters: R = _RoundH, the vertical radius of each quarter curve; for the braces also
// M = _RoundH1, the height of the brace's point above the frame's vertical centre.
#include <cmath>
#include <numbers>

#include "parts/families.h"
#include "parts/part_geometry.h"
#include "shapes/draw_paths.h"

namespace {

using parts::ClampBetween;
using parts::FRAME;
using parts::PathWRITER;

constexpr int32_t kDegree = 10000;  // ArcToBezier's angles are 1/10000 degree
constexpr double kPi = std::numbers::pi;
// The brace's point handle sits this far outside the frame's side, in eighths.
constexpr int64_t kPointHandleOutset = 60;
// Line-end heads reach this many pixels beyond the figure (the head of the widest pen).
constexpr int32_t kLineEndReach = 10;

enum Param { kRadius = 0, kPoint = 1 };

// One quarter curve: its box, its angle range in whole quarters (0 = 0 degrees) and whether the
// figure runs it backwards.
struct QUARTER {
  int64_t l, t, r, b;
  int from, to;  // quarter turns
  bool reversed;
};

// The quarter curves of each figure in path order; returns their number (2 or 4).
int Quarters(int kind, const PartSHAPE& s, QUARTER q[4]) {
  FRAME f(s);
  int64_t R = s.param[kRadius];
  if (kind == 6) {
    q[0] = {f.L, f.B - 2 * R, 2 * f.R - f.L, f.B, 2, 3, true};
    q[1] = {f.L, f.T, 2 * f.R - f.L, f.T + 2 * R, 1, 2, true};
    return 2;
  }
  if (kind == 7) {
    q[0] = {2 * f.L - f.R, f.T, f.R, f.T + 2 * R, 0, 1, true};
    q[1] = {2 * f.L - f.R, f.B - 2 * R, f.R, f.B, 3, 4, true};
    return 2;
  }
  int64_t y0 = f.cy - s.param[kPoint];
  if (kind == 8) {
    q[0] = {f.cx, f.T, f.cx + f.w, f.T + 2 * R, 1, 2, false};
    q[1] = {f.cx - f.w, y0 - 2 * R, f.cx, y0, 3, 4, true};
    q[2] = {f.cx - f.w, y0, f.cx, y0 + 2 * R, 0, 1, true};
    q[3] = {f.cx, f.B - 2 * R, f.cx + f.w, f.B, 2, 3, false};
    return 4;
  }
  q[0] = {f.cx - f.w, f.T, f.cx, f.T + 2 * R, 0, 1, true};
  q[1] = {f.cx, y0 - 2 * R, f.cx + f.w, y0, 2, 3, false};
  q[2] = {f.cx, y0, f.cx + f.w, y0 + 2 * R, 1, 2, false};
  q[3] = {f.cx - f.w, f.B - 2 * R, f.cx, f.B, 3, 4, true};
  return 4;
}

template <int Kind>
int Build(const PartSHAPE& s, POINT* p, BYTE* t) {
  QUARTER q[4];
  int n = Quarters(Kind, s, q);
  PathWRITER out(p, t);
  for (int i = 0; i < n; ++i)
    out.Arc(q[i].l, q[i].t, q[i].r, q[i].b, q[i].from * 90 * kDegree, q[i].to * 90 * kDegree, q[i].reversed, i == 0);
  return out.count();
}

template <int Kind>
POINT Handle(const PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t R = s.param[kRadius];
  if (Kind == 6) return {parts::Limit(f.L), parts::Limit(f.T + R)};
  if (Kind == 7) return {parts::Limit(f.R), parts::Limit(f.T + R)};
  if (h == 9) return {parts::Limit(f.cx), parts::Limit(f.T + R)};
  int64_t side = Kind == 8 ? f.L - kPointHandleOutset * parts::Sign(f.w) : f.R + kPointHandleOutset * parts::Sign(f.w);
  return {parts::Limit(side), parts::Limit(f.cy - s.param[kPoint])};
}

// Handle 9 moves the curves' radius with dy, handle 10 the point against dy; dx stays the
// caller's (the handles move only vertically and MoveHandle ignores it).
HandleDRAG Drag(int h) {
  if (h == 9) return {-1, 0, kRadius, +1, true};
  return {-1, 0, kPoint, -1, true};
}

void ClampBracket(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kRadius] = ClampBetween(s.param[kRadius], 0, f.hh);
}

// For a negative height every range is mirrored: bounds are formed on |h| and take h's sign.
void ClampBrace(PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t sign = f.h < 0 ? -1 : 1, height = f.h * sign;
  int64_t R = s.param[kRadius] * sign, M = s.param[kPoint];
  if (h == 9) {
    int64_t top = (height - 2 * std::abs(M)) / 4;
    s.param[kRadius] = ClampBetween(R, 0, std::max<int64_t>(top, 0)) * int32_t(sign);
  } else {
    int64_t reach = std::max<int64_t>(height / 2 - 2 * R, 0);
    s.param[kPoint] = ClampBetween(M, -reach, reach);
  }
}

bool FreshBracket(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0 || param != kRadius) return false;
  *value = parts::Saturate((int64_t(s.bottom) - s.top) / 16);
  return true;
}

bool FreshBrace(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0) return false;
  *value = param == kRadius ? parts::Saturate((int64_t(s.bottom) - s.top) / 12) : 0;
  return true;
}

template <int Kind>
bool Hit(const PartSHAPE& s, const RECT& r, int32_t penLineType) {
  QUARTER q[4];
  int n = Quarters(Kind, s, q);
  for (int i = 0; i < n; ++i) {
    RECT box{parts::Limit(q[i].l), parts::Limit(q[i].t), parts::Limit(q[i].r), parts::Limit(q[i].b)};
    if (RectTouchesArcBand(r, box, q[i].from * kPi / 2, q[i].to * kPi / 2, 0)) return true;
  }
  FRAME f(s);
  int64_t R = s.param[kRadius];
  int32_t tolerance = parts::Saturate(int64_t(penLineType) * 8);
  auto segment = [&](int64_t x, int64_t y1, int64_t y2) {
    return SegmentTouchesRect(parts::Limit(x), parts::Limit(y1), parts::Limit(x), parts::Limit(y2), tolerance, r);
  };
  if (Kind == 6) return segment(f.L, f.T + R, f.B - R);
  if (Kind == 7) return segment(f.R, f.T + R, f.B - R);
  int64_t y0 = f.cy - s.param[kPoint];
  return segment(f.cx, f.T + R, y0 - R) || segment(f.cx, y0 + R, f.B - R);
}

// The frame's turned corners and both arrow heads (whatever End is), widened by the pen.
template <int Kind>
RECT Bounds(const DrawOBJ& shape, const PartSHAPE& s) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  RECT px = obj.GetRectPixels();
  POINT pts[14];
  RectToPath(px.left, px.top, px.right, px.bottom, obj.Angle, obj.LeanAng, nullptr, pts, nullptr);
  ShapePATH path(ShapePATH::kScratchPoints);
  int n = Build<Kind>(s, path.points(), path.types());
  POINT c{int32_t((int64_t(s.left) + s.right) / 2), int32_t((int64_t(s.top) + s.bottom) / 2)};
  RotatePoints(c.x, c.y, obj.Angle, obj.LeanAng, path.points(), size_t(n));
  int32_t penWidth = obj.GetPenWidth();
  LineEndHeads(n, path.points(), penWidth, pts + 4);
  for (int i = 4; i < 14; ++i) pts[i] = PointDivide(pts[i], 8);
  RECT b;
  PathBounds(&b, pts, 14);
  b = NormalizedRect(b);
  int32_t grow = penWidth / 2 + kLineEndReach;
  return {b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
}

}  // namespace

const PartOPS kLeftBracketOps = {&Build<6>,    false,         PartFill::kNever, &Handle<6>, &Drag,
                                 &ClampBracket, &FreshBracket, &Hit<6>,          &Bounds<6>};
const PartOPS kRightBracketOps = {&Build<7>,    false,         PartFill::kNever, &Handle<7>, &Drag,
                                  &ClampBracket, &FreshBracket, &Hit<7>,          &Bounds<7>};
const PartOPS kLeftBraceOps = {&Build<8>,  false,       PartFill::kNever, &Handle<8>, &Drag,
                               &ClampBrace, &FreshBrace, &Hit<8>,          &Bounds<8>};
const PartOPS kRightBraceOps = {&Build<9>,  false,       PartFill::kNever, &Handle<9>, &Drag,
                                &ClampBrace, &FreshBrace, &Hit<9>,          &Bounds<9>};
