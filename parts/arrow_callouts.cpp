// Arrow callouts (kinds 62 to 65 and 68 to 70): a box with one, two or four block arrows growing
// out of it, one closed straight-edged figure each. W = _RoundW, H = _RoundH, W1 = _RoundW1 and
// H1 = _RoundH1 follow the frame: L, T, R, B as stored, w and h the signed extents, (hx, hy) the
// left-plus-half point and (cx, cy) the frame centre.
#include "parts/families.h"
#include "parts/part_geometry.h"

namespace {

using parts::ClampBetween;
using parts::Div;
using parts::FRAME;
using parts::PathWRITER;

enum Param { kW = 0, kH = 1, kW1 = 2, kH1 = 3 };

struct CALLOUT {
  FRAME f;
  int64_t W, H, W1, H1;
  explicit CALLOUT(const PartSHAPE& s)
      : f(s), W(s.param[kW]), H(s.param[kH]), W1(s.param[kW1]), H1(s.param[kH1]) {}
};

// ---- Outlines

// Right (62) and left (63) share the head's base xh = cx - W; the box's side and the tip swap.
template <bool Right>
int BuildSideways(const PartSHAPE& s, POINT* p, BYTE* t) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  int64_t xh = f.cx - a.W, back = Right ? f.L : f.R, box = Right ? f.L + a.W1 : f.R - a.W1, tip = Right ? f.R : f.L;
  PathWRITER o(p, t);
  o.Move(back, f.T), o.Line(back, f.B), o.Line(box, f.B), o.Line(box, f.cy + a.H), o.Line(xh, f.cy + a.H);
  o.Line(xh, f.B - a.H1), o.Line(tip, f.cy), o.Line(xh, f.T + a.H1), o.Line(xh, f.cy - a.H), o.Line(box, f.cy - a.H);
  o.Line(box, f.T);
  return o.count();
}

// Up (64) and down (65) share the head's base yh = cy - H.
template <bool Up>
int BuildUpright(const PartSHAPE& s, POINT* p, BYTE* t) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  int64_t yh = f.cy - a.H, back = Up ? f.B : f.T, box = Up ? f.B - a.H1 : f.T + a.H1, tip = Up ? f.T : f.B;
  PathWRITER o(p, t);
  o.Move(f.L, back), o.Line(f.R, back), o.Line(f.R, box), o.Line(f.cx + a.W, box), o.Line(f.cx + a.W, yh);
  o.Line(f.R - a.W1, yh), o.Line(f.cx, tip), o.Line(f.L + a.W1, yh), o.Line(f.cx - a.W, yh), o.Line(f.cx - a.W, box);
  o.Line(f.L, box);
  return o.count();
}

int BuildLeftRight(const PartSHAPE& s, POINT* p, BYTE* t) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  int64_t cx = f.cx, cy = f.cy, W = a.W, H = a.H, W1 = a.W1, H1 = a.H1;
  PathWRITER o(p, t);
  o.Move(f.L, cy), o.Line(cx - W, f.B - H1), o.Line(cx - W, cy + H), o.Line(cx - W1, cy + H), o.Line(cx - W1, f.B);
  o.Line(cx + W1, f.B), o.Line(cx + W1, cy + H), o.Line(cx + W, cy + H), o.Line(cx + W, f.B - H1), o.Line(f.R, cy);
  o.Line(cx + W, f.T + H1), o.Line(cx + W, cy - H), o.Line(cx + W1, cy - H), o.Line(cx + W1, f.T);
  o.Line(cx - W1, f.T), o.Line(cx - W1, cy - H), o.Line(cx - W, cy - H), o.Line(cx - W, f.T + H1);
  return o.count();
}

int BuildUpDown(const PartSHAPE& s, POINT* p, BYTE* t) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  int64_t cx = f.cx, cy = f.cy, W = a.W, H = a.H, W1 = a.W1, H1 = a.H1;
  PathWRITER o(p, t);
  o.Move(cx, f.T), o.Line(f.R - W1, cy - H), o.Line(cx + W, cy - H), o.Line(cx + W, cy - H1), o.Line(f.R, cy - H1);
  o.Line(f.R, cy + H1), o.Line(cx + W, cy + H1), o.Line(cx + W, cy + H), o.Line(f.R - W1, cy + H), o.Line(cx, f.B);
  o.Line(f.L + W1, cy + H), o.Line(cx - W, cy + H), o.Line(cx - W, cy + H1), o.Line(f.L, cy + H1);
  o.Line(f.L, cy - H1), o.Line(cx - W, cy - H1), o.Line(cx - W, cy - H), o.Line(f.L + W1, cy - H);
  return o.count();
}

// The horizontal arms carry the vertical arms' proportions over by the aspect ratio: ys the
// horizontal shafts' half thickness, yh their heads' half height, xb the distance of their heads'
// bases from cx and xq the box's half width.
struct FOUR_ARMS {
  int64_t ys, yh, xb, xq;
};
FOUR_ARMS FourArms(const CALLOUT& a) {
  const FRAME& f = a.f;
  return {Div(a.W * f.h, f.w), Div(f.h * (f.w / 2 - a.W1), f.w), Div(a.H * f.w, f.h), Div(a.H1 * f.w, f.h)};
}

int BuildFourWay(const PartSHAPE& s, POINT* p, BYTE* t) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  FOUR_ARMS m = FourArms(a);
  int64_t cx = f.cx, cy = f.cy, W = a.W, H = a.H, W1 = a.W1, H1 = a.H1;
  PathWRITER o(p, t);
  o.Move(cx, f.T), o.Line(f.R - W1, cy - H), o.Line(cx + W, cy - H), o.Line(cx + W, cy - H1);
  o.Line(cx + m.xq, cy - H1), o.Line(cx + m.xq, cy - m.ys), o.Line(cx + m.xb, cy - m.ys), o.Line(cx + m.xb, cy - m.yh);
  o.Line(f.R, cy), o.Line(cx + m.xb, cy + m.yh), o.Line(cx + m.xb, cy + m.ys), o.Line(cx + m.xq, cy + m.ys);
  o.Line(cx + m.xq, cy + H1), o.Line(cx + W, cy + H1), o.Line(cx + W, cy + H), o.Line(f.R - W1, cy + H);
  o.Line(cx, f.B), o.Line(f.L + W1, cy + H), o.Line(cx - W, cy + H), o.Line(cx - W, cy + H1);
  o.Line(cx - m.xq, cy + H1), o.Line(cx - m.xq, cy + m.ys), o.Line(cx - m.xb, cy + m.ys), o.Line(cx - m.xb, cy + m.yh);
  o.Line(f.L, cy), o.Line(cx - m.xb, cy - m.yh), o.Line(cx - m.xb, cy - m.ys), o.Line(cx - m.xq, cy - m.ys);
  o.Line(cx - m.xq, cy - H1), o.Line(cx - W, cy - H1), o.Line(cx - W, cy - H), o.Line(f.L + W1, cy - H);
  return o.count();
}

// ---- Handles: 9 moves the shaft and the head's base together, 10 and 11 one parameter each.

POINT At(int64_t x, int64_t y) { return {parts::Limit(x), parts::Limit(y)}; }

template <int Kind>
POINT Handle(const PartSHAPE& s, int h) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  if (h == 9) return At(f.hx - a.W, f.hy - a.H);
  switch (Kind) {
    case 62: return h == 10 ? At(f.L + a.W1, f.T) : At(f.R, f.T + a.H1);
    case 63: return h == 10 ? At(f.R - a.W1, f.T) : At(f.L, f.T + a.H1);
    case 64: return h == 10 ? At(f.L, f.B - a.H1) : At(f.L + a.W1, f.T);
    case 65: return h == 10 ? At(f.L, f.T + a.H1) : At(f.L + a.W1, f.B);
    case 68: return h == 10 ? At(f.cx - a.W1, f.T) : At(f.L, f.T + a.H1);
    default: return h == 10 ? At(f.L, f.cy - a.H1) : At(f.L + a.W1, f.T);  // 69, 70
  }
}

template <int Kind>
HandleDRAG Drag(int h) {
  if (h == 9) return {kW, -1, kH, -1, false};
  switch (Kind) {
    case 62: return h == 10 ? HandleDRAG{kW1, +1, -1, 0, false} : HandleDRAG{-1, 0, kH1, +1, false};
    case 63:
    case 68: return h == 10 ? HandleDRAG{kW1, -1, -1, 0, false} : HandleDRAG{-1, 0, kH1, +1, false};
    case 65: return h == 10 ? HandleDRAG{-1, 0, kH1, +1, false} : HandleDRAG{kW1, +1, -1, 0, false};
    default: return h == 10 ? HandleDRAG{-1, 0, kH1, -1, false} : HandleDRAG{kW1, +1, -1, 0, false};  // 64, 69, 70
  }
}

// The ranges keep the head's base beyond the box and inside the frame and the shaft inside the
// head; a frame of negative extent mirrors each range (ClampBetween takes the bounds either way).
template <int Kind>
void Clamp(PartSHAPE& s, int h) {
  CALLOUT a(s);
  const FRAME& f = a.f;
  int64_t W = a.W, H = a.H, W1 = a.W1, H1 = a.H1;
  int32_t* p = s.param;
  switch (Kind) {
    case 62:
      if (h == 9) p[kW] = ClampBetween(W, -f.hw, f.hw - W1), p[kH] = ClampBetween(H, 0, f.hh - H1);
      if (h == 10) p[kW1] = ClampBetween(W1, 0, f.hw - W);
      if (h == 11) p[kH1] = ClampBetween(H1, 0, f.hh - H);
      break;
    case 63:
      if (h == 9) p[kW] = ClampBetween(W, W1 - f.hw, f.hw), p[kH] = ClampBetween(H, 0, f.hh - H1);
      if (h == 10) p[kW1] = ClampBetween(W1, 0, f.hw + W);
      if (h == 11) p[kH1] = ClampBetween(H1, 0, f.hh - H);
      break;
    case 64:
      if (h == 9) p[kW] = ClampBetween(W, 0, f.hw - W1), p[kH] = ClampBetween(H, H1 - f.hh, f.hh);
      if (h == 10) p[kH1] = ClampBetween(H1, 0, f.hh + H);
      if (h == 11) p[kW1] = ClampBetween(W1, 0, f.hw - W);
      break;
    case 65:
      if (h == 9) p[kW] = ClampBetween(W, 0, f.hw - W1), p[kH] = ClampBetween(H, -f.hh, f.hh - H1);
      if (h == 10) p[kH1] = ClampBetween(H1, 0, f.hh - H);
      if (h == 11) p[kW1] = ClampBetween(W1, 0, f.hw - W);
      break;
    case 68:
      if (h == 9) p[kW] = ClampBetween(W, W1, f.hw), p[kH] = ClampBetween(H, 0, f.hh - H1);
      if (h == 10) p[kW1] = ClampBetween(W1, 0, W);
      if (h == 11) p[kH1] = ClampBetween(H1, 0, f.hh - H);
      break;
    case 69:
      if (h == 9) p[kW] = ClampBetween(W, 0, f.hw - W1), p[kH] = ClampBetween(H, H1, f.hh);
      if (h == 10) p[kH1] = ClampBetween(H1, 0, H);
      if (h == 11) p[kW1] = ClampBetween(W1, 0, f.hw - W);
      break;
    default:  // 70: the box at least as high as the horizontal heads, as wide as the vertical ones
      if (h == 9) p[kW] = ClampBetween(W, 0, f.hw - W1), p[kH] = ClampBetween(H, H1, f.hh);
      if (h == 10) p[kH1] = ClampBetween(H1, Div(f.h * (f.hw - W1), f.w), H);
      if (h == 11) p[kW1] = ClampBetween(W1, Div((f.hh - H1) * f.w, f.h), f.hw - W);
      break;
  }
}

// ---- Fresh proportions: num / den of the new extent for W (x), H (y), W1 (x) and H1 (y); the
// product is formed first, so -w / 3 is (L - R) / 3.

struct FRESH {
  int num, den;
};
template <int Kind>
constexpr FRESH kFresh[4] = {};
template <>
constexpr FRESH kFresh<62>[4] = {{-1, 3}, {1, 8}, {2, 3}, {1, 4}};
template <>
constexpr FRESH kFresh<63>[4] = {{1, 3}, {1, 8}, {2, 3}, {1, 4}};
template <>
constexpr FRESH kFresh<64>[4] = {{1, 8}, {1, 3}, {1, 4}, {2, 3}};
template <>
constexpr FRESH kFresh<65>[4] = {{1, 8}, {-1, 3}, {1, 4}, {2, 3}};
template <>
constexpr FRESH kFresh<68>[4] = {{3, 8}, {1, 8}, {1, 4}, {1, 4}};
template <>
constexpr FRESH kFresh<69>[4] = {{1, 8}, {3, 8}, {1, 4}, {1, 4}};
template <>
constexpr FRESH kFresh<70>[4] = {{1, 16}, {3, 8}, {3, 8}, {1, 4}};

template <int Kind>
bool Fresh(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value) {
  if (oldExtent != 0 || param < 0 || param >= 4) return false;
  int64_t extent = param == kW || param == kW1 ? int64_t(s.right) - s.left : int64_t(s.bottom) - s.top;
  *value = parts::Saturate(kFresh<Kind>[param].num * extent / kFresh<Kind>[param].den);
  return true;
}

template <int Kind>
constexpr PartOPS Ops(int (*build)(const PartSHAPE&, POINT*, BYTE*)) {
  // the callouts fill also a collapsed frame
  return {build, true, PartFill::kAlways, &Handle<Kind>, &Drag<Kind>, &Clamp<Kind>, &Fresh<Kind>, nullptr, nullptr};
}

}  // namespace

const PartOPS kRightArrowCalloutOps = Ops<62>(&BuildSideways<true>);
const PartOPS kLeftArrowCalloutOps = Ops<63>(&BuildSideways<false>);
const PartOPS kUpArrowCalloutOps = Ops<64>(&BuildUpright<true>);
const PartOPS kDownArrowCalloutOps = Ops<65>(&BuildUpright<false>);
const PartOPS kLeftRightArrowCalloutOps = Ops<68>(&BuildLeftRight);
const PartOPS kUpDownArrowCalloutOps = Ops<69>(&BuildUpDown);
const PartOPS kFourWayArrowCalloutOps = Ops<70>(&BuildFourWay);
