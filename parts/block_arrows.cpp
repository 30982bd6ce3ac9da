// Block arrows (kinds 50 to 61, 71 and 72): closed straight-edged figures (the rounded bent arrow
// adds two quarter arcs) from the frame and up to three lengths W = _RoundW, H = _RoundH and
// W1 = _RoundW1. The notation follows the frame: L, T, R, B as stored, w and h the signed extents,
// (hx, hy) the left-plus-half point and (cx, cy) the frame centre.
#include <cstdlib>
#include <numbers>

#include "parts/families.h"
#include "parts/part_geometry.h"

namespace {

using parts::ClampBetween;
using parts::Div;
using parts::FRAME;
using parts::PathWRITER;

enum Param { kW = 0, kH = 1, kW1 = 2 };
constexpr int32_t kDegree = 10000;
constexpr double kPi = std::numbers::pi;

struct ARROW {
  FRAME f;
  int64_t W, H, W1;
  explicit ARROW(const PartSHAPE& s) : f(s), W(s.param[kW]), H(s.param[kH]), W1(s.param[kW1]) {}
};

// ---- Outlines

int BuildUpDown(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  PathWRITER o(p, t);
  o.Move(f.hx, f.T), o.Line(f.L, f.hy - a.H), o.Line(f.hx - a.W, f.hy - a.H), o.Line(f.hx - a.W, f.hy + a.H);
  o.Line(f.L, f.hy + a.H), o.Line(f.hx, f.B), o.Line(f.R, f.hy + a.H), o.Line(f.hx + a.W, f.hy + a.H);
  o.Line(f.hx + a.W, f.hy - a.H), o.Line(f.R, f.hy - a.H);
  return o.count();
}

int BuildLeftRight(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  PathWRITER o(p, t);
  o.Move(f.L, f.hy), o.Line(f.hx - a.W, f.T), o.Line(f.hx - a.W, f.hy - a.H), o.Line(f.hx + a.W, f.hy - a.H);
  o.Line(f.hx + a.W, f.T), o.Line(f.R, f.hy), o.Line(f.hx + a.W, f.B), o.Line(f.hx + a.W, f.hy + a.H);
  o.Line(f.hx - a.W, f.hy + a.H), o.Line(f.hx - a.W, f.B);
  return o.count();
}

// Up and down share the head's base yb = hy - H; the tip and the tail swap ends.
template <bool Up>
int BuildVertical(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t yb = f.hy - a.H, tip = Up ? f.T : f.B, tail = Up ? f.B : f.T;
  PathWRITER o(p, t);
  o.Move(f.hx, tip), o.Line(f.L, yb), o.Line(f.hx - a.W, yb), o.Line(f.hx - a.W, tail);
  o.Line(f.hx + a.W, tail), o.Line(f.hx + a.W, yb), o.Line(f.R, yb);
  return o.count();
}

// Left and right share the head's base xb = hx - W.
template <bool Left>
int BuildHorizontal(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t xb = f.hx - a.W, tip = Left ? f.L : f.R, tail = Left ? f.R : f.L;
  PathWRITER o(p, t);
  o.Move(tip, f.hy), o.Line(xb, f.T), o.Line(xb, f.hy - a.H), o.Line(tail, f.hy - a.H);
  o.Line(tail, f.hy + a.H), o.Line(xb, f.hy + a.H), o.Line(xb, f.B);
  return o.count();
}

// The horizontal arms carry the vertical arms' proportions over by the aspect ratio.
int BuildFourHeaded(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t ys = Div(f.h * a.W, f.w), yh = Div(f.h * a.W1, f.w), xb = Div(f.w * a.H, f.h);
  int64_t cx = f.cx, cy = f.cy, W = a.W, H = a.H, W1 = a.W1;
  PathWRITER o(p, t);
  o.Move(cx, f.T), o.Line(cx - W1, cy - H), o.Line(cx - W, cy - H), o.Line(cx - W, cy - ys);
  o.Line(cx - xb, cy - ys), o.Line(cx - xb, cy - yh), o.Line(f.L, cy), o.Line(cx - xb, cy + yh);
  o.Line(cx - xb, cy + ys), o.Line(cx - W, cy + ys), o.Line(cx - W, cy + H), o.Line(cx - W1, cy + H);
  o.Line(cx, f.B), o.Line(cx + W1, cy + H), o.Line(cx + W, cy + H), o.Line(cx + W, cy + ys);
  o.Line(cx + xb, cy + ys), o.Line(cx + xb, cy + yh), o.Line(f.R, cy), o.Line(cx + xb, cy - yh);
  o.Line(cx + xb, cy - ys), o.Line(cx + W, cy - ys), o.Line(cx + W, cy - H), o.Line(cx + W1, cy - H);
  return o.count();
}

// The rounded bent arrow's two arc boxes: P the band's outer ellipse, Q its inner one, sharing
// a centre near (L + 7 hw / 6, T + 9 hh / 8). W plays no part.
struct BENT_BOXES {
  int64_t pl, pt, pr, pb, ql, qt, qr, qb;
};
BENT_BOXES GetArcRects(const FRAME& f, int64_t H) {
  int64_t g = Div(H * f.hw * 56 / 27, f.hh);
  return {f.L,
          f.T + f.hh - H,
          f.L + 7 * f.hw / 3,
          f.T + 5 * f.hh / 4 + H,
          f.L + g - 49 * f.hw / 54,
          f.T + f.hh / 8 + H,
          175 * f.hw / 54 + f.L - g,
          f.T + 17 * f.hh / 8 - H};
}

int BuildRoundedBent(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  BENT_BOXES b = GetArcRects(f, a.H);
  PathWRITER o(p, t);
  o.Arc(b.pl, b.pt, b.pr, b.pb, 90 * kDegree, 180 * kDegree, false, true);
  o.Line(f.L, f.B), o.Line(b.ql, f.B);
  o.Arc(b.ql, b.qt, b.qr, b.qb, 90 * kDegree, 180 * kDegree, true, false);
  int64_t xb = f.hx + a.W;
  o.Line(xb, b.qt), o.Line(xb, f.T + 9 * f.hh / 8), o.Line(f.R, f.T + 9 * f.hh / 16), o.Line(xb, f.T);
  o.Line(xb, f.T + f.hh - a.H);
  return o.count();
}

int BuildPentagon(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t xb = f.hx - a.W;
  PathWRITER o(p, t);
  o.Move(f.L, f.T), o.Line(f.L, f.B), o.Line(xb, f.B), o.Line(f.R, f.cy), o.Line(xb, f.T);
  return o.count();
}

int BuildChevron(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  PathWRITER o(p, t);
  o.Move(f.L, f.T), o.Line(f.hx + a.W, f.cy), o.Line(f.L, f.B), o.Line(f.hx - a.W, f.B), o.Line(f.R, f.cy);
  o.Line(f.hx - a.W, f.T);
  return o.count();
}

// The notch has the head's slope: depth d = H (W + hw) / hh.
int BuildNotched(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t xb = f.hx - a.W, d = Div(a.H * (a.W + f.hw), f.hh);
  PathWRITER o(p, t);
  o.Move(f.R, f.hy), o.Line(xb, f.T), o.Line(xb, f.hy - a.H), o.Line(f.L, f.hy - a.H), o.Line(f.L + d, f.cy);
  o.Line(f.L, f.hy + a.H), o.Line(xb, f.hy + a.H), o.Line(xb, f.B);
  return o.count();
}

// Three figures: the arrow (7 points), the wide stripe and the narrow one (4 each).
constexpr int kStripedFigureStart[3] = {0, 7, 11};
constexpr int kStripedFigureSize[3] = {7, 4, 4};

int BuildStriped(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t xb = f.hx - a.W, body = f.L + f.hw / 3, top = f.hy - a.H, bottom = f.hy + a.H;
  PathWRITER o(p, t);
  o.Move(f.R, f.hy), o.Line(xb, f.T), o.Line(xb, top), o.Line(body, top), o.Line(body, bottom);
  o.Line(xb, bottom), o.Line(xb, f.B);
  int64_t w1 = f.L + f.w / 15, w2 = f.L + 2 * f.w / 15;
  o.Move(w1, top), o.Line(w1, bottom), o.Line(w2, bottom), o.Line(w2, top);
  int64_t n2 = f.L + f.w / 30;
  o.Move(f.L, top), o.Line(f.L, bottom), o.Line(n2, bottom), o.Line(n2, top);
  return o.count();
}

int BuildBentUp(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t bar = Div(f.h * (a.W1 - 2 * a.W), f.w);
  PathWRITER o(p, t);
  o.Move(f.R - a.W1 / 2, f.T), o.Line(f.R, f.T + a.H), o.Line(f.R - a.W, f.T + a.H), o.Line(f.R - a.W, f.B);
  o.Line(f.L, f.B), o.Line(f.L, f.B - bar), o.Line(f.R + a.W - a.W1, f.B - bar), o.Line(f.R + a.W - a.W1, f.T + a.H);
  o.Line(f.R - a.W1, f.T + a.H);
  return o.count();
}

int BuildTwoHeadedBent(const PartSHAPE& s, POINT* p, BYTE* t) {
  ARROW a(s);
  const FRAME& f = a.f;
  int64_t sh = Div(a.W * f.h, f.w), e = Div(a.W1 * f.h, f.w), m = Div(a.H * f.w, f.h);
  PathWRITER o(p, t);
  o.Move(f.R - a.W1 / 2, f.T), o.Line(f.R, f.T + a.H), o.Line(f.R - a.W, f.T + a.H), o.Line(f.R - a.W, f.B - sh);
  o.Line(f.L + m, f.B - sh), o.Line(f.L + m, f.B), o.Line(f.L, f.B - e / 2), o.Line(f.L + m, f.B - e);
  o.Line(f.L + m, f.B + sh - e), o.Line(f.R + a.W - a.W1, f.B + sh - e), o.Line(f.R + a.W - a.W1, f.T + a.H);
  o.Line(f.R - a.W1, f.T + a.H);
  return o.count();
}

// ---- Handles

POINT At(int64_t x, int64_t y) { return {parts::Limit(x), parts::Limit(y)}; }

POINT HandleShaft(const PartSHAPE& s, int) {  // (hx - W, hy - H)
  ARROW a(s);
  return At(a.f.hx - a.W, a.f.hy - a.H);
}
POINT HandleFourHeaded(const PartSHAPE& s, int h) {
  ARROW a(s);
  return h == 9 ? At(a.f.hx - a.W, a.f.hy - a.H) : At(a.f.hx - a.W1, a.f.T);
}
POINT HandleRoundedBent(const PartSHAPE& s, int) {
  ARROW a(s);
  return At(a.f.hx + a.W, a.f.hy - a.H);
}
POINT HandlePentagon(const PartSHAPE& s, int) {
  ARROW a(s);
  return At(a.f.hx - a.W, a.f.T);
}
POINT HandleBent(const PartSHAPE& s, int h) {
  ARROW a(s);
  return h == 9 ? At(a.f.R - a.W, a.f.T + a.H) : At(a.f.R - a.W1, a.f.T);
}

HandleDRAG DragShaft(int) { return {kW, -1, kH, -1, false}; }
HandleDRAG DragFourHeaded(int h) { return h == 9 ? HandleDRAG{kW, -1, kH, -1, false} : HandleDRAG{kW1, -1, -1, 0, false}; }
HandleDRAG DragRoundedBent(int) { return {kW, +1, kH, -1, false}; }
HandleDRAG DragPentagon(int) { return {kW, -1, -1, 0, false}; }
HandleDRAG DragBent(int h) { return h == 9 ? HandleDRAG{kW, -1, kH, +1, false} : HandleDRAG{kW1, -1, -1, 0, false}; }

// Up-down, up and down arrows: the shaft stays inside the frame, the heads may cross.
void ClampVertical(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kW] = ClampBetween(s.param[kW], 0, f.hw);
  s.param[kH] = ClampBetween(s.param[kH], -f.hh, f.hh);
}
void ClampHorizontal(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kW] = ClampBetween(s.param[kW], -f.hw, f.hw);
  s.param[kH] = ClampBetween(s.param[kH], 0, f.hh);
}
// The head's base stays right of the stripes (hx - W >= L + w / 6).
void ClampStriped(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kW] = ClampBetween(s.param[kW], -f.hw, f.w / 3);
  s.param[kH] = ClampBetween(s.param[kH], 0, f.hh);
}
// The shafts stay inside the heads, the vertical and horizontal heads apart.
void ClampFourHeaded(PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t W = s.param[kW], H = s.param[kH], W1 = s.param[kW1];
  if (h == 9) {
    s.param[kW] = ClampBetween(W, 0, W1);
    s.param[kH] = ClampBetween(H, Div(W1 * f.h, f.w), f.hh);
  } else {
    s.param[kW1] = ClampBetween(W1, W, Div(H * f.w, f.h));
  }
}
void ClampRoundedBent(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kW] = ClampBetween(s.param[kW], f.w / 12, f.hw);
  s.param[kH] = ClampBetween(s.param[kH], 7 * f.h / 32, f.hh);
}
void ClampPentagon(PartSHAPE& s, int) {
  FRAME f(s);
  s.param[kW] = ClampBetween(s.param[kW], -f.hw, f.hw);
}
// The shaft stays inside the head, the head clear of the bar.
void ClampBent(PartSHAPE& s, int h) {
  FRAME f(s);
  int64_t W = s.param[kW], H = s.param[kH], W1 = s.param[kW1];
  if (h == 9) {
    s.param[kW] = ClampBetween(W, 0, W1 / 2);
    s.param[kH] = ClampBetween(H, 0, f.w == 0 ? 0 : f.h - W1 * f.h / f.w);
  } else {
    s.param[kW1] = ClampBetween(W1, 2 * W, f.h == 0 ? 0 : f.w - H * f.w / f.h);
  }
}

// ---- Fresh proportions: the value a parameter takes when its axis had no extent before.

// num / den of the new extent for W (x), H (y) and W1 (x).
template <int WNum, int WDen, int HNum, int HDen, int W1Num = 0, int W1Den = 1>
bool FreshWhenEmpty(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0) return false;
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  int64_t v = param == kW ? WNum * w / WDen : param == kH ? HNum * h / HDen : W1Num * w / W1Den;
  *value = parts::Saturate(v);
  return true;
}

// The four-headed arrow takes fresh values below 17 units, the rounded bent arrow below 65 (x)
// and 49 (y): smaller frames than these give no usable figure to scale from.
bool FreshFourHeaded(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (std::abs(int64_t(oldExtent)) > 16) return false;
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  *value = parts::Saturate(param == kW ? w / 10 : param == kH ? 3 * h / 10 : w / 5);
  return true;
}
bool FreshRoundedBent(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  if (param == kW && std::abs(int64_t(oldExtent)) < 65) {
    *value = parts::Saturate(11 * w / 64);
    return true;
  }
  if (param == kH && std::abs(int64_t(oldExtent)) < 49) {
    *value = parts::Saturate(17 * h / 48);
    return true;
  }
  return false;
}

// ---- Hit tests that depart from the whole-outline polygon test

bool AnyCornerIn(const POINT* p, int n, const RECT& r) {
  const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (POINT c : corners)
    if (IsPointInPolygon(p, n, c.x, c.y)) return true;
  return false;
}

bool HitStriped(const PartSHAPE& s, const RECT& r, int32_t) {
  POINT p[15];
  BYTE t[15];
  BuildStriped(s, p, t);
  for (int i = 0; i < 3; ++i)
    if (AnyCornerIn(p + kStripedFigureStart[i], kStripedFigureSize[i], r)) return true;
  return false;
}

// The band is P's quarter sector without Q's; the bar and the head are polygons of their own.
bool HitRoundedBent(const PartSHAPE& s, const RECT& r, int32_t) {
  ARROW a(s);
  const FRAME& f = a.f;
  BENT_BOXES b = GetArcRects(f, a.H);
  RECT P{parts::Limit(b.pl), parts::Limit(b.pt), parts::Limit(b.pr), parts::Limit(b.pb)};
  RECT Q{parts::Limit(b.ql), parts::Limit(b.qt), parts::Limit(b.qr), parts::Limit(b.qb)};
  if (RectTouchesArc(r, P, kPi / 2, kPi) && !RectTouchesArc(r, Q, kPi / 2, kPi)) return true;
  int64_t y9 = f.T + 9 * f.h / 16;
  const POINT bar[4] = {At(f.L, y9), At(f.L, f.B), At(b.ql, f.B), At(b.ql, y9)};
  if (AnyCornerIn(bar, 4, r)) return true;
  int64_t x7 = f.L + 7 * f.w / 12, xb = f.hx + a.W;
  const POINT head[7] = {At(x7, b.qt), At(xb, b.qt), At(xb, y9), At(f.R, f.T + 9 * f.h / 32),
                         At(xb, f.T),  At(xb, b.pt), At(x7, b.pt)};
  return AnyCornerIn(head, 7, r);
}

constexpr PartOPS Ops(int (*build)(const PartSHAPE&, POINT*, BYTE*), POINT (*handle)(const PartSHAPE&, int),
                      HandleDRAG (*drag)(int), void (*clamp)(PartSHAPE&, int),
                      bool (*fresh)(const PartSHAPE&, int, int32_t, int32_t*),
                      bool (*hit)(const PartSHAPE&, const RECT&, int32_t) = nullptr) {
  // block arrows fill also a collapsed frame
  return {build, true, PartFill::kAlways, handle, drag, clamp, fresh, hit, nullptr};
}

}  // namespace

const PartOPS kUpDownArrowOps = Ops(&BuildUpDown, &HandleShaft, &DragShaft, &ClampVertical, &FreshWhenEmpty<1, 6, 1, 6>);
const PartOPS kLeftRightArrowOps =
    Ops(&BuildLeftRight, &HandleShaft, &DragShaft, &ClampHorizontal, &FreshWhenEmpty<1, 6, 1, 6>);
const PartOPS kUpArrowOps =
    Ops(&BuildVertical<true>, &HandleShaft, &DragShaft, &ClampVertical, &FreshWhenEmpty<1, 6, 1, 6>);
const PartOPS kDownArrowOps =
    Ops(&BuildVertical<false>, &HandleShaft, &DragShaft, &ClampVertical, &FreshWhenEmpty<1, 6, -1, 6>);
const PartOPS kLeftArrowOps =
    Ops(&BuildHorizontal<true>, &HandleShaft, &DragShaft, &ClampHorizontal, &FreshWhenEmpty<1, 6, 1, 6>);
const PartOPS kRightArrowOps =
    Ops(&BuildHorizontal<false>, &HandleShaft, &DragShaft, &ClampHorizontal, &FreshWhenEmpty<-1, 6, 1, 6>);
const PartOPS kFourHeadedArrowOps =
    Ops(&BuildFourHeaded, &HandleFourHeaded, &DragFourHeaded, &ClampFourHeaded, &FreshFourHeaded);
const PartOPS kRoundedBentArrowOps = Ops(&BuildRoundedBent, &HandleRoundedBent, &DragRoundedBent, &ClampRoundedBent,
                                         &FreshRoundedBent, &HitRoundedBent);
const PartOPS kPentagonArrowOps =
    Ops(&BuildPentagon, &HandlePentagon, &DragPentagon, &ClampPentagon, &FreshWhenEmpty<-1, 6, 0, 1>);
const PartOPS kChevronOps =
    Ops(&BuildChevron, &HandlePentagon, &DragPentagon, &ClampPentagon, &FreshWhenEmpty<-1, 6, 0, 1>);
const PartOPS kNotchedRightArrowOps =
    Ops(&BuildNotched, &HandleShaft, &DragShaft, &ClampHorizontal, &FreshWhenEmpty<-1, 6, 1, 6>);
const PartOPS kStripedRightArrowOps =
    Ops(&BuildStriped, &HandleShaft, &DragShaft, &ClampStriped, &FreshWhenEmpty<-1, 6, 1, 6>, &HitStriped);
const PartOPS kBentUpArrowOps = Ops(&BuildBentUp, &HandleBent, &DragBent, &ClampBent, &FreshWhenEmpty<1, 7, 2, 7, 4, 7>);
const PartOPS kTwoHeadedBentArrowOps =
    Ops(&BuildTwoHeadedBent, &HandleBent, &DragBent, &ClampBent, &FreshWhenEmpty<1, 7, 2, 7, 4, 7>);
