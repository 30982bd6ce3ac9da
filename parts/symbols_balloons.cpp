// Symbols (kinds 150 to 155: bow-tie, diamond with its diagonal, ellipses with their diameters or
// diagonals, the two cylinders) and the speech balloons (156 to 159: rectangle, rounded
// rectangle, oval and cloud) whose pointer ends at a free tip (cx + _DX, cy + _DY), in eighths.
//
// The balloons compute the tip from the stored frame and then normalise the frame; W and H are
// those of the normalised frame. Fractions such as 3W/16 are (3 W) / 16, toward zero.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "parts/families.h"
#include "parts/part_geometry.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"

namespace {

using parts::FRAME;
using parts::PathWRITER;

constexpr int32_t kDegree = 10000;
constexpr double kPi = std::numbers::pi;
constexpr int32_t kEllipse = -1;  // RoundRectPath's radius for the ellipse inscribed in the box
enum Param { kDX = 0, kDY = 1, kBegin = 2 };

POINT At(int64_t x, int64_t y) { return {parts::Limit(x), parts::Limit(y)}; }
RECT Box(int64_t l, int64_t t, int64_t r, int64_t b) {
  return NormalizedRect({parts::Limit(l), parts::Limit(t), parts::Limit(r), parts::Limit(b)});
}

bool AnyCornerIn(const POINT* p, int n, const RECT& r) {
  const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (POINT c : corners)
    if (IsPointInPolygon(p, n, c.x, c.y)) return true;
  return false;
}

// A corner of rect inside the box's rectangle.
bool IsRectCornerInQuad(const RECT& rect, const RECT& box) {
  const POINT quad[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  return AnyCornerIn(quad, 4, rect);
}

void Ellipse(PathWRITER& o, int64_t l, int64_t t, int64_t r, int64_t b) {
  POINT* p = o.points() + o.count();
  BYTE* ty = o.types() + o.count();
  if (o.count() + kMaxRoundRectPoints > kPartPathPoints) return;
  int n = RoundRectPath(p, ty, parts::Limit(l), parts::Limit(t), parts::Limit(r), parts::Limit(b), kEllipse);
  for (int i = 0; i < n; ++i) o.Put(p[i].x, p[i].y, ty[i]);
}

// ---- Symbols

int BuildBowTie(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  PathWRITER o(p, t);
  o.Move(f.L, f.T), o.Line(f.R, f.B), o.Line(f.L, f.B), o.Line(f.R, f.T);
  return o.count();
}

// Stroked open, so that its last segment is the horizontal diagonal.
int BuildDiamond(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  PathWRITER o(p, t);
  o.Move(f.L, f.cy), o.Line(f.cx, f.T), o.Line(f.R, f.cy), o.Line(f.cx, f.B), o.Line(f.L, f.cy), o.Line(f.R, f.cy);
  return o.count();
}

int BuildEllipseDiameters(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R, f.B);
  o.Move(f.L, f.cy), o.Line(f.R, f.cy);
  o.Move(f.cx, f.T), o.Line(f.cx, f.B);
  return o.count();
}

int BuildEllipseDiagonals(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R, f.B);
  const double c45 = std::cos(kPi / 4), s45 = std::sin(kPi / 4);
  double mx = double(f.cx), my = double(f.cy), rx = double(f.w / 2), ry = double(f.h / 2);
  auto x = [&](double v) { return int64_t(std::trunc(v)); };
  o.Move(x(mx + rx * c45), x(my - ry * s45)), o.Line(x(mx - rx * c45), x(my + ry * s45));
  o.Move(x(mx + rx * c45), x(my + ry * s45)), o.Line(x(mx - rx * c45), x(my - ry * s45));
  return o.count();
}

// The visible end, then the body between the two ends' back halves, closed by the top line.
int BuildHorizontalCylinder(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  int64_t e = f.w / 3;
  PathWRITER o(p, t);
  Ellipse(o, f.R - e, f.T, f.R, f.B);
  o.Arc(f.R - e, f.T, f.R, f.B, 90 * kDegree, 270 * kDegree, false, true);
  o.Arc(f.L, f.T, f.L + e, f.B, 90 * kDegree, 270 * kDegree, true, false);
  return o.count();
}

int BuildVerticalCylinder(const PartSHAPE& s, POINT* p, BYTE* t) {
  FRAME f(s);
  int64_t e = f.h / 3;
  PathWRITER o(p, t);
  Ellipse(o, f.L, f.T, f.R, f.T + e);
  o.Arc(f.L, f.T, f.R, f.T + e, 180 * kDegree, 360 * kDegree, false, true);
  o.Arc(f.L, f.B - e, f.R, f.B, 180 * kDegree, 360 * kDegree, true, false);
  return o.count();
}

bool HitEllipse(const PartSHAPE& s, const RECT& r, int32_t) {
  return RectTouchesEllipse(r, Box(s.left, s.top, s.right, s.bottom));
}

bool HitHorizontalCylinder(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  if (RectTouchesEllipse(r, Box(f.L, f.T, f.L + f.w / 3, f.B)) || RectTouchesEllipse(r, Box(f.R - f.w / 3, f.T, f.R, f.B)))
    return true;
  const POINT body[4] = {At(f.L + f.w / 6, f.T), At(f.R - f.w / 6, f.T), At(f.R - f.w / 6, f.B), At(f.L + f.w / 6, f.B)};
  return AnyCornerIn(body, 4, r);
}

bool HitVerticalCylinder(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  if (RectTouchesEllipse(r, Box(f.L, f.B - f.h / 3, f.R, f.B)) || RectTouchesEllipse(r, Box(f.L, f.T, f.R, f.T + f.h / 3)))
    return true;
  const POINT body[4] = {At(f.L, f.T + f.h / 6), At(f.R, f.T + f.h / 6), At(f.R, f.B - f.h / 6), At(f.L, f.B - f.h / 6)};
  return AnyCornerIn(body, 4, r);
}

// ---- Balloons: the tip and the normalised frame

struct BALLOON {
  int64_t L, T, R, B, W, H, cx, cy, DX, DY, tx, ty;
  explicit BALLOON(const PartSHAPE& s) {
    FRAME f(s);
    DX = s.param[kDX], DY = s.param[kDY];
    cx = f.cx, cy = f.cy, tx = cx + DX, ty = cy + DY;
    L = std::min(f.L, f.R), R = std::max(f.L, f.R), T = std::min(f.T, f.B), B = std::max(f.T, f.B);
    W = R - L, H = B - T;
  }
  POINT tip() const { return At(tx, ty); }
  bool TipInFrame() const {
    const POINT quad[4] = {At(L, T), At(R, T), At(R, B), At(L, B)};
    return IsPointInPolygon(quad, 4, parts::Limit(tx), parts::Limit(ty));
  }
};

enum class Side { kTop, kLeft, kBottom, kRight };

// The side facing the tip: the frame's diagonal ratio b = H / W against the tip's slope
// o = DY / DX (a tip straight below or above counts as steeper than any diagonal).
Side FacingSide(const BALLOON& a) {
  double b = a.W == 0 ? 0.0 : double(a.H) / double(a.W);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double o = a.DX != 0 ? double(a.DY) / double(a.DX) : a.DY > 0 ? kInf : a.DY < 0 ? -kInf : 0.0;
  if (a.DX < 0 && a.DY < 0) return o >= b ? Side::kTop : Side::kLeft;
  if (a.DX < 0) return o < -b ? Side::kBottom : Side::kLeft;
  if (a.DY >= 0) return o >= b ? Side::kBottom : Side::kRight;
  return o < -b ? Side::kTop : Side::kRight;
}

int BuildRectBalloon(const PartSHAPE& s, POINT* p, BYTE* t) {
  BALLOON a(s);
  int64_t L = a.L, T = a.T, R = a.R, B = a.B, W = a.W, H = a.H;
  PathWRITER o(p, t);
  if (a.TipInFrame()) {
    o.Move(L, T), o.Line(R, T), o.Line(R, B), o.Line(L, B);
    return o.count();
  }
  // the wedge: base, tip, base
  auto wedge = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) { o.Line(x1, y1), o.Line(a.tx, a.ty), o.Line(x2, y2); };
  switch (FacingSide(a)) {
    case Side::kTop:
      o.Move(L, T);
      a.DX < 0 ? wedge(L + 3 * W / 16, T, L + 7 * W / 16, T) : wedge(L + 9 * W / 16, T, L + 13 * W / 16, T);
      o.Line(R, T), o.Line(R, B), o.Line(L, B);
      break;
    case Side::kLeft:
      o.Move(L, B);
      a.DY < 0 ? wedge(L, B - 9 * H / 16, L, B - 13 * H / 16) : wedge(L, B - 3 * H / 16, L, B - 7 * H / 16);
      o.Line(L, T), o.Line(R, T), o.Line(R, B);
      break;
    case Side::kBottom:
      o.Move(R, B);
      a.DX < 0 ? wedge(R - 9 * W / 16, B, R - 13 * W / 16, B) : wedge(R - 3 * W / 16, B, R - 7 * W / 16, B);
      o.Line(L, B), o.Line(L, T), o.Line(R, T);
      break;
    case Side::kRight:
      o.Move(R, T);
      a.DY >= 0 ? wedge(R, T + 9 * H / 16, R, T + 13 * H / 16) : wedge(R, T + 3 * H / 16, R, T + 7 * H / 16);
      o.Line(R, B), o.Line(L, B), o.Line(L, T);
      break;
  }
  return o.count();
}

// Four corner arcs of radii 3W/16 and 3H/16 joined by the sides; the wedge's two points go in
// after the arc that ends nearest to it. `wedge` is the first of the triangle's three points
// (base, tip, base; counted modulo the point count), -1 without a pointer.
int BuildRoundBalloon(const PartSHAPE& s, POINT* p, BYTE* t, int* wedge) {
  BALLOON a(s);
  int64_t L = a.L, T = a.T, R = a.R, B = a.B, W = a.W, H = a.H, aw = 3 * W / 8, ah = 3 * H / 8;
  bool pointer = !a.TipInFrame();
  Side side = FacingSide(a);
  bool negative = side == Side::kTop || side == Side::kBottom ? a.DX < 0 : a.DY < 0;
  *wedge = -1;
  PathWRITER o(p, t);
  // after which arc (0 to 3) the points go and whether the tip comes first
  int after = side == Side::kLeft ? 0 : side == Side::kBottom ? 1 : side == Side::kRight ? 2 : 3;
  bool tipFirst = (side == Side::kLeft && negative) || (side == Side::kBottom && negative) ||
                  (side == Side::kTop && !negative) || (side == Side::kRight && !negative);
  POINT base;
  switch (side) {
    case Side::kTop: base = At(L + (negative ? 7 : 9) * W / 16, T); break;
    case Side::kLeft: base = At(L, B - (negative ? 9 : 7) * H / 16); break;
    case Side::kBottom: base = At(R - (negative ? 9 : 7) * W / 16, B); break;
    case Side::kRight: base = At(R, T + (negative ? 7 : 9) * H / 16); break;
  }
  auto arc = [&](int i) {
    static constexpr int kFrom[4] = {90, 180, 270, 0};
    int64_t l = i < 2 ? L : R - aw, r = i < 2 ? L + aw : R;
    int64_t tp = i == 0 || i == 3 ? T : B - ah, b = i == 0 || i == 3 ? T + ah : B;
    o.Arc(l, tp, r, b, kFrom[i] * kDegree, (kFrom[i] + 90) * kDegree, false, i == 0);
    if (!pointer || i != after) return;
    if (tipFirst) {
      *wedge = o.count() - 1;
      o.Line(a.tx, a.ty), o.Line(base.x, base.y);
    } else {
      *wedge = o.count();
      o.Line(base.x, base.y), o.Line(a.tx, a.ty);
    }
  };
  for (int i = 0; i < 4; ++i) arc(i);
  return o.count();
}

int BuildRoundBalloonOutline(const PartSHAPE& s, POINT* p, BYTE* t) {
  int wedge;
  return BuildRoundBalloon(s, p, t, &wedge);
}

// The direction of the tip on the ellipse's parameter circle, in degrees (or radians).
double TipDirection(const BALLOON& a, bool degrees) {
  double half = degrees ? 180.0 : kPi;
  if (a.DX == 0) return a.DY < 0 ? half / 2 : 3 * half / 2;
  double aspect = a.H == 0 ? 1.0 : double(a.W) / double(a.H);
  double tt = std::atan(double(a.DY) * aspect / double(a.DX));
  if (degrees) tt *= 180.0 / kPi;
  return a.DX < 0 ? half - tt : -tt;
}

int BuildOvalBalloon(const PartSHAPE& s, POINT* p, BYTE* t) {
  BALLOON a(s);
  PathWRITER o(p, t);
  if (PointInEllipse(a.tip(), parts::Limit(a.L), parts::Limit(a.T), parts::Limit(a.R), parts::Limit(a.B))) {
    Ellipse(o, a.L, a.T, a.R, a.B);
    return o.count();
  }
  // the whole ellipse but a gap of 20 degrees centred on the tip's direction, then the tip
  double theta = TipDirection(a, true);
  o.Arc(a.L, a.T, a.R, a.B, TruncToInt32((theta + 10) * kDegree), TruncToInt32((theta - 10) * kDegree), false, true);
  if (o.count() == 0) return 0;
  o.Line(a.tx, a.ty);
  return o.count();
}

bool HitRoundBalloon(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  int64_t qw = 3 * f.w / 16, qh = 3 * f.h / 16, aw = 3 * f.w / 8, ah = 3 * f.h / 8;
  struct CORNER {
    RECT square, box;
  } corners[4] = {
      {Box(f.L, f.T, f.L + qw, f.T + qh), Box(f.L, f.T, f.L + aw, f.T + ah)},
      {Box(f.L, f.B - qh, f.L + qw, f.B), Box(f.L, f.B - ah, f.L + aw, f.B)},
      {Box(f.R - qw, f.B - qh, f.R, f.B), Box(f.R - aw, f.B - ah, f.R, f.B)},
      {Box(f.R - qw, f.T, f.R, f.T + qh), Box(f.R - aw, f.T, f.R, f.T + ah)},
  };
  // A rect in a corner square that misses the corner's ellipse lies in the cut-off corner. The
  // whole ellipse is asked rather than its quarter sector: the square is that quarter, and the
  // sector test leaves out its own bounding rays, where the integer normalisation puts points
  // on the square's inner edges that the figure covers.
  for (const CORNER& c : corners)
    if (IsRectCornerInQuad(r, c.square) && !RectTouchesEllipse(r, c.box)) return false;
  if (IsRectCornerInQuad(r, Box(f.L, f.T, f.R, f.B))) return true;
  POINT p[kPartPathPoints];
  BYTE t[kPartPathPoints];
  int wedge;
  int n = BuildRoundBalloon(s, p, t, &wedge);
  if (wedge < 0 || n == 0) return false;
  const POINT tri[3] = {p[wedge % n], p[(wedge + 1) % n], p[(wedge + 2) % n]};
  return AnyCornerIn(tri, 3, r);
}

bool HitOvalBalloon(const PartSHAPE& s, const RECT& r, int32_t) {
  BALLOON a(s);
  if (RectTouchesEllipse(r, Box(a.L, a.T, a.R, a.B))) return true;
  POINT p[kPartPathPoints];
  BYTE t[kPartPathPoints];
  int n = BuildOvalBalloon(s, p, t);
  if (n < 3) return false;
  const POINT tri[3] = {p[0], p[n - 2], p[n - 1]};
  return AnyCornerIn(tri, 3, r);
}

// ---- The cloud balloon

// Per mille of the normalised frame: 11 curved pieces (start, control, end) of the cloud, then
// 11 three-point creases inside it. The bumps reach a little outside the frame.
constexpr int kCloudPoints = 66, kCloudOutline = 33, kCloudPieces = 11, kSamplesPerPiece = 9;
constexpr int kFlatPoints = kCloudPieces * kSamplesPerPiece;
constexpr int16_t kCloudX[kCloudPoints] = {
    95,  112, 322, 322, 406, 518, 518, 599, 691, 691, 828, 885, 885, 993, 965, 965, 1055, 859, 859, 834, 665, 665,
    538, 387, 387, 204, 146, 146, -6,  53,  53,  -48, 95,  95,  96,  102, 322, 342, 357,  518, 510, 508, 691, 679,
    671, 885, 885, 887, 965, 968, 946, 859, 861, 789, 665, 671, 671, 387, 369, 369, 146,  157, 169, 53,  87,  118};
constexpr int16_t kCloudY[kCloudPoints] = {
    330, 41,  121, 121, -14, 77,  77,  -45, 53,  53,  -63, 139, 139, 185, 361, 361, 613, 693, 693, 914, 841, 841,
    1102, 896, 896, 973, 810, 810, 773, 579, 579, 425, 330, 330, 352, 355, 121, 139, 154, 77,  93,  114, 53,  71,
    96,  139, 139, 164, 361, 379, 413, 693, 585, 524, 841, 813, 794, 896, 868, 850, 810, 817, 814, 579, 604, 601};

struct BUBBLES {
  RECT box[3];
};

BUBBLES GetBubbleRects(const BALLOON& a) {
  double theta = TipDirection(a, false), c = std::cos(theta), sn = std::sin(theta);
  double w32 = double(3 * a.W / 2), h32 = double(3 * a.H / 2), w52 = double(5 * a.W / 2), h52 = double(5 * a.H / 2);
  int64_t x1 = a.cx + int64_t(std::trunc((w32 * c + double(a.DX)) / 4));
  int64_t y1 = a.cy + int64_t(std::trunc((double(a.DY) - h32 * sn) / 4));
  int64_t x2 = a.cx + int64_t(std::trunc((w52 * c + 11.0 * double(a.DX)) / 16));
  int64_t y2 = a.cy + int64_t(std::trunc((11.0 * double(a.DY) - h52 * sn) / 16));
  return {{Box(x1 - a.W / 12, y1 - a.H / 12, x1 + a.W / 12, y1 + a.H / 12),
           Box(x2 - a.W / 16, y2 - a.H / 16, x2 + a.W / 16, y2 + a.H / 16),
           Box(a.tx - a.W / 24, a.ty - a.H / 24, a.tx + a.W / 24, a.ty + a.H / 24)}};
}

// The cloud's outline flattened into kFlatPoints points.
void FlattenCloud(const POINT* p, POINT* flat) {
  for (int i = 0; i < kCloudPieces; ++i)
    SampleQuadBezier(p[3 * i], p[3 * i + 1], p[3 * i + 2], flat + kSamplesPerPiece * i, nullptr);
}

// A corner of rect inside the flattened cloud; the cloud's bounds first, as most clicks miss.
bool CornerInCloud(const POINT* flat, const RECT& r) {
  RECT b;
  PathBounds(&b, flat, kFlatPoints);
  if (r.right < b.left || r.left > b.right || r.bottom < b.top || r.top > b.bottom) return false;
  return AnyCornerIn(flat, kFlatPoints, r);
}

// The 66 cloud points and, when the tip lies outside the cloud, the three bubbles after them.
int BuildCloudBalloon(const PartSHAPE& s, POINT* p, BYTE* t) {
  BALLOON a(s);
  PathWRITER o(p, t);
  for (int i = 0; i < kCloudPoints; ++i) {
    BYTE type = i < kCloudOutline ? (i == 0 ? kPathMoveTo : i % 3 == 0 ? kPathLineTo : kPathQuadTo)
                                  : ((i - kCloudOutline) % 3 == 0 ? kPathMoveTo : kPathQuadTo);
    o.Put(kCloudX[i] * a.W / 1000 + a.L, kCloudY[i] * a.H / 1000 + a.T, type);
  }
  POINT flat[kFlatPoints];
  FlattenCloud(p, flat);
  if (IsPointInPolygon(flat, kFlatPoints, parts::Limit(a.tx), parts::Limit(a.ty))) return o.count();
  BUBBLES b = GetBubbleRects(a);
  for (const RECT& box : b.box) Ellipse(o, box.left, box.top, box.right, box.bottom);
  return o.count();
}

bool HitCloudBalloon(const PartSHAPE& s, const RECT& r, int32_t) {
  BALLOON a(s);
  POINT p[kCloudPoints];
  for (int i = 0; i < kCloudPoints; ++i) p[i] = At(kCloudX[i] * a.W / 1000 + a.L, kCloudY[i] * a.H / 1000 + a.T);
  POINT flat[kFlatPoints];
  FlattenCloud(p, flat);
  if (CornerInCloud(flat, r)) return true;
  if (IsPointInPolygon(flat, kFlatPoints, parts::Limit(a.tx), parts::Limit(a.ty))) return false;
  BUBBLES b = GetBubbleRects(a);
  return RectTouchesEllipse(r, b.box[1]) || RectTouchesEllipse(r, b.box[2]) || RectTouchesEllipse(r, b.box[0]);
}

// ---- Balloon handle, fresh tip and bounds

POINT HandleTip(const PartSHAPE& s, int) {
  BALLOON a(s);
  return a.tip();
}
// The tip follows the drag without any limit.
HandleDRAG DragTip(int) { return {kDX, +1, kDY, +1, false}; }

// The frame in pixels united with `extra` (pixels), widened by the pen and turned about the
// frame's centre.
RECT TurnedAbout(DrawOBJ& obj, RECT frame, const RECT* extra, int count) {
  RECT b = NormalizedRect(frame);
  for (int i = 0; i < count; ++i) {
    RECT e = NormalizedRect(extra[i]);
    b = {std::min(b.left, e.left), std::min(b.top, e.top), std::max(b.right, e.right), std::max(b.bottom, e.bottom)};
  }
  int32_t grow = obj.GetPenWidth() / 2 + 2;
  b = {b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
  if (obj.Angle == 0 && obj.LeanAng == 0) return b;
  POINT centre{int32_t((int64_t(frame.left) + frame.right) / 2), int32_t((int64_t(frame.top) + frame.bottom) / 2)};
  POINT pts[4];
  RectToPath(b.left, b.top, b.right, b.bottom, obj.Angle, obj.LeanAng, &centre, pts, nullptr);
  RECT out;
  PathBounds(&out, pts, 4);
  return out;
}

RECT BoundsBalloon(const DrawOBJ& shape, const PartSHAPE& s) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  RECT px = obj.GetRectPixels();
  int32_t tx = int32_t((int64_t(px.left) + px.right) / 2 + s.param[kDX] / 8);
  int32_t ty = int32_t((int64_t(px.top) + px.bottom) / 2 + s.param[kDY] / 8);
  RECT tip{tx, ty, tx, ty};
  return TurnedAbout(obj, px, &tip, 1);
}

RECT BoundsCloud(const DrawOBJ& shape, const PartSHAPE& s) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  BALLOON a(s);
  BUBBLES b = GetBubbleRects(a);
  for (RECT& r : b.box) r = RectDivide(r, 8);
  return TurnedAbout(obj, obj.GetRectPixels(), b.box, 3);
}

constexpr PartOPS Symbol(int (*build)(const PartSHAPE&, POINT*, BYTE*), bool closed,
                         bool (*hit)(const PartSHAPE&, const RECT&, int32_t) = nullptr) {
  // the symbols fill also a collapsed frame
  return {build, closed, PartFill::kAlways, nullptr, nullptr, nullptr, nullptr, hit, nullptr};
}

constexpr PartOPS Balloon(int (*build)(const PartSHAPE&, POINT*, BYTE*),
                          bool (*hit)(const PartSHAPE&, const RECT&, int32_t), bool cloud = false) {
  return {build,   !cloud,  PartFill::kIfArea, &HandleTip, &DragTip, nullptr, nullptr, hit,
          cloud ? &BoundsCloud : &BoundsBalloon, cloud ? PartPaint::kCloud : PartPaint::kOutline};
}

}  // namespace

const PartOPS kBowTieOps = Symbol(&BuildBowTie, true);
const PartOPS kDiamondOps = Symbol(&BuildDiamond, false);
const PartOPS kEllipseDiametersOps = Symbol(&BuildEllipseDiameters, false, &HitEllipse);
const PartOPS kEllipseDiagonalsOps = Symbol(&BuildEllipseDiagonals, false, &HitEllipse);
const PartOPS kHorizontalCylinderOps = Symbol(&BuildHorizontalCylinder, true, &HitHorizontalCylinder);
const PartOPS kVerticalCylinderOps = Symbol(&BuildVerticalCylinder, true, &HitVerticalCylinder);
const PartOPS kRectBalloonOps = Balloon(&BuildRectBalloon, nullptr);
const PartOPS kRoundBalloonOps = Balloon(&BuildRoundBalloonOutline, &HitRoundBalloon);
const PartOPS kOvalBalloonOps = Balloon(&BuildOvalBalloon, &HitOvalBalloon);
const PartOPS kCloudBalloonOps = Balloon(&BuildCloudBalloon, &HitCloudBalloon, true);
