// The 3-D pie slice (kind 13) and the 3-D arc band (15): the frame's ellipse is the top rim,
// the same ellipse moved down by the depth d (`_RoundH`) the bottom rim, between the pie's
// `StartAng` and `EndAng`. Cut faces and inner walls are drawn darker, curved faces lighter.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/families.h"
#include "parts/figure_helpers.h"
#include "parts/part_geometry.h"
#include "shapes/geometry.h"

namespace {

using parts::FRAME;
using parts::At;
using parts::Box;
using parts::Trunc;
using parts::AnyCornerIn;
using parts::PathWRITER;
using parts::Sign;

// Builds the outlines and hit tests of two solid pie figures as runs of points, one run per
// visible face, with a count and a shade recorded for each run. Both kinds work on two copies of
// the frame's ellipse, the second moved down by param[0]. The slice reduces its angles and works
// mainly in radians. The band first turns its angles into 1/10000 degree with the end not before
// the start, so that a span may run on into a second turn. The handle, clamp, rescale, scale and
// bounds functions are shared, and DepthOps binds them to each kind's own builder and hit test.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr int64_t kDeg = 10000;
constexpr int64_t kTurn = 360 * kDeg;
constexpr int32_t kMostDepth = 10000;


// An angle within one turn (sign kept), reduced before anything converts it: a title may store
// any double, and the reduction by remainder is exact for every finite value.
double Reduced(double a) { return std::isfinite(a) ? std::fmod(a, kTwoPi) : 0.0; }

// ---- Pie slice

struct SLICE {
  // Point counts of the faces in the order BuildSlice writes them; 0 means the face is absent. The
  // faces are told apart only by these counts, so the writing order, SlicePieces and the offsets
  // in HitSlice must agree. The angles below are radians.
  int startCut = 0, endCut = 0, curved[2] = {0, 0};
  double curvedFrom[2] = {0, 0}, curvedTo[2] = {0, 0};
};

// One cut face of up to five points.
void Face(PathWRITER& o, std::initializer_list<POINT> pts) {
  bool first = true;
  for (POINT p : pts) {
    first ? o.Move(p.x, p.y) : o.Line(p.x, p.y);
    first = false;
  }
}

int BuildSlice(const PartSHAPE& s, POINT* p, BYTE* t, SLICE* out) {
  FRAME f(s);
  const int64_t L = f.L, T = f.T, R = f.R, B = f.B, W = f.w, H = f.h, d = s.param[0];
  const double g = Reduced(s.start), h = Reduced(s.end);
  const int32_t gd = RadiansToTenThousandthDegrees(g), hd = RadiansToTenThousandthDegrees(h);
  const int64_t u = H / 2, v = W / 2, mx = (L + R) / 2, my = (T + B) / 2;
  // Angles run counter-clockwise from the right while y grows downward, hence the minus before the
  // sine. St and Et are the start and end points on the upper rim, Sb and Eb lie d below them, and
  // Ct and Cb are the two centres.
  const POINT St = At(Trunc(double(mx) + double(v) * std::cos(g)), Trunc(double(my) - double(u) * std::sin(g)));
  const POINT Sb = At(St.x, Trunc(double(my) - double(u) * std::sin(g) + double(d)));
  const POINT Et = At(Trunc(double(mx) + double(v) * std::cos(h)), Trunc(double(my) - double(u) * std::sin(h)));
  const POINT Eb = At(Et.x, Trunc(double(my) - double(u) * std::sin(h) + double(d)));
  const POINT Ct = At(mx, my), Cb = At(mx, my + d);
  // Slopes of the two radii, sign reversed: the upper start line is y = my - ks * (x - mx), and
  // its lower copy adds d. A frame without width gets 0 instead of a division by zero.
  const double ks = W == 0 ? 0.0 : std::tan(g) * double(H) / double(W);
  const double ke = W == 0 ? 0.0 : std::tan(h) * double(H) / double(W);
  // x comparisons follow the frame's direction
  auto ge = [&](int64_t a, int64_t b) { return W >= 0 ? a >= b : a <= b; };
  auto le = [&](int64_t a, int64_t b) { return W >= 0 ? a <= b : a >= b; };
  auto gt = [&](int64_t a, int64_t b) { return W >= 0 ? a > b : a < b; };
  // parallel start and end lines never cross: such a face is left untrimmed
  const bool crossing = ks != ke && std::isfinite(double(d) / (ks - ke));
  const bool shallow = parts::Abs(d) <= parts::Abs(u);
  PathWRITER o(p, t);
  SLICE sl;

  // In an unmirrored frame the start cut turns toward the viewer only when its radius points to
  // the right. It is trimmed when the end radius points right too and just a narrow gap separates
  // the two, because the top then covers part of the face.
  if (g < kPi / 2 || g > 3 * kPi / 2) {
    bool trimmed = (g < kPi / 2 && (h < g || h > 3 * kPi / 2)) || (g > 3 * kPi / 2 && 3 * kPi / 2 < h && h < g);
    if (trimmed && crossing) {
      // X is where the lower start edge meets the upper end line. With W = H = 800, centre (400,
      // 400), d = 80, start 45 degrees and end 0, ks - ke is 1 and X is (480, 400). Sb.x is 682,
      // beyond X, so the face is Sb, St, Ct, X.
      const POINT X = At(Trunc(double(mx) + double(d) / (ks - ke)), Trunc(double(my) - double(d) * ke / (ks - ke)));
      // Y is the point of the lower start edge under Et, used when that edge does not reach X
      // before the end radius stops. Z is the point of the upper end line at Sb.x, used when the
      // start edge stops first.
      const POINT Y = At(Et.x, Trunc(double(Sb.y) - ks * double(int64_t(Et.x) - Sb.x)));
      const POINT Z = At(Sb.x, Trunc(double(my) - ke * double(int64_t(Sb.x) - mx)));
      if (shallow) {
        if (g > 3 * kPi / 2)
          ge(X.x, Eb.x) ? Face(o, {Sb, St, Ct, Et, Y}) : Face(o, {Sb, St, Ct, X});
        else
          ge(X.x, Sb.x) ? Face(o, {Z, St, Ct}) : Face(o, {Sb, St, Ct, X});
      } else if (le(Eb.x, Sb.x) && ge(X.x, Eb.x)) {
        Face(o, {Sb, St, Ct, Et, Y});
      } else if (g > 3 * kPi / 2) {
        Face(o, {Sb, St, Ct, X});
      } else {
        gt(Eb.x, Sb.x) ? Face(o, {Z, St, Ct}) : Face(o, {Sb, St, Ct, X});
      }
    } else {
      Face(o, {Sb, St, Ct, Cb});
    }
  }
  sl.startCut = o.count();

  // The end cut mirrors the start cut: it shows when its radius points left, and X, Y and Z are
  // formed with start and end exchanged.
  if (kPi / 2 < h && h < 3 * kPi / 2) {
    bool trimmed = kPi / 2 < g && g < 3 * kPi / 2 && g > h;
    if (trimmed && crossing) {
      const POINT X = At(Trunc(double(mx) + double(d) / (ke - ks)), Trunc(double(my) - double(d) * ks / (ke - ks)));
      const POINT Y = At(St.x, Trunc(double(Eb.y) - ke * double(int64_t(St.x) - Eb.x)));
      const POINT Z = At(Eb.x, Trunc(double(my) - ks * double(int64_t(Eb.x) - mx)));
      if (shallow) {
        if (h >= kPi)
          le(X.x, Sb.x) ? Face(o, {Eb, Et, Ct, St, Y}) : Face(o, {Eb, Et, Ct, X});
        else
          le(X.x, Eb.x) ? Face(o, {Z, Et, Ct}) : Face(o, {Eb, Et, Ct, X});
      } else if (le(Eb.x, Sb.x) && le(X.x, Sb.x)) {
        Face(o, {Eb, Et, Ct, St, Y});
      } else if (h >= kPi) {
        Face(o, {Eb, Et, Ct, X});
      } else {
        ge(Eb.x, Sb.x) ? Face(o, {Z, Et, Ct}) : Face(o, {Eb, Et, Ct, X});
      }
    } else {
      Face(o, {Eb, Et, Ct, Cb});
    }
  }
  // Must be taken before the curved faces are written, since it counts all points after the start
  // cut.
  sl.endCut = o.count() - sl.startCut;

  // the curved faces: the front of the wall, from a1 to a2
  auto curved = [&](int i, double a1, double a2) {
    int at = o.count();
    sl.curvedFrom[i] = a1, sl.curvedTo[i] = a2;
    int32_t d1 = RadiansToTenThousandthDegrees(a1), d2 = RadiansToTenThousandthDegrees(a2);
    o.Arc(L, T, R, B, d1, d2, false, true);
    // Running the lower rim backward closes the wall into one band. If the upper arc wrote no
    // points, this arc has to start the figure itself.
    o.Arc(L, T + d, R, B + d, d1, d2, true, o.count() == at);
    sl.curved[i] = o.count() - at;
  };
  // The front half of the rim spans 180 to 360 degrees, and a slice can show two separate
  // stretches of it. From 300 to 200 degrees, face 0 covers 300 to 360 and face 1 covers 180 to
  // 200. From 90 to 300 only face 1 exists, covering 180 to 300.
  if (kPi < g)
    curved(0, g, (h >= kTwoPi || h < g) ? kTwoPi : h);
  else if (0 <= h && h < kPi && h < g)
    curved(0, kPi, kTwoPi);
  if (kPi < h && h <= kTwoPi && (g <= kPi || g > h)) curved(1, kPi, h);

  // the top
  int top = o.count();
  o.Arc(L, T, R, B, gd, hd, false, true);
  if (o.count() > top) o.Line((L + R) >> 1, (T + B) >> 1);
  if (out) *out = sl;
  return o.count();
}

int SlicePieces(const PartSHAPE& s, POINT* p, BYTE* t, PartPIECES* pieces) {
  SLICE sl;
  int n = BuildSlice(s, p, t, &sl);
  pieces->Add(sl.startCut, PieceSHADE::kDark);
  pieces->Add(sl.endCut, PieceSHADE::kDark);
  pieces->Add(sl.curved[0], PieceSHADE::kLight);
  pieces->Add(sl.curved[1], PieceSHADE::kLight);
  // The top is whatever remains after the four wall faces, so a piece added to BuildSlice must be
  // subtracted here as well.
  pieces->Add(n - sl.startCut - sl.endCut - sl.curved[0] - sl.curved[1], PieceSHADE::kBrushIfArea);
  return n;
}

bool HitSlice(const PartSHAPE& s, const RECT& r, int32_t) {
  FRAME f(s);
  const int64_t d = s.param[0];
  if (RectTouchesArc(r, Box(f.L, f.T, f.R, f.B), s.start, s.end) ||
      RectTouchesArc(r, Box(f.L, f.T + d, f.R, f.B + d), s.start, s.end))
    return true;
  POINT p[kPartPathPoints];
  BYTE t[kPartPathPoints];
  SLICE sl;
  BuildSlice(s, p, t, &sl);
  // The end cut's points begin right after the start cut's. Fewer than three points enclose
  // nothing.
  if ((sl.startCut >= 3 && AnyCornerIn(p, sl.startCut, r)) || (sl.endCut >= 3 && AnyCornerIn(p + sl.startCut, sl.endCut, r)))
    return true;
  const double u = double(f.h / 2), v = double(f.w / 2), mx = double(f.cx), my = double(f.cy);
  for (int i = 0; i < 2; ++i) {
    double a1 = sl.curvedFrom[i], a2 = sl.curvedTo[i];
    if (sl.curved[i] == 0 || a1 == a2) continue;
    // The curved face is tested as a straight-sided quadrilateral between its two end edges, each
    // running from the upper rim to the lower.
    const POINT quad[4] = {At(Trunc(mx + v * std::cos(a1)), Trunc(my - u * std::sin(a1) + double(d))),
                           At(Trunc(mx + v * std::cos(a1)), Trunc(my - u * std::sin(a1))),
                           At(Trunc(mx + v * std::cos(a2)), Trunc(my - u * std::sin(a2))),
                           At(Trunc(mx + v * std::cos(a2)), Trunc(my - u * std::sin(a2) + double(d)))};
    if (AnyCornerIn(quad, 4, r)) return true;
  }
  return false;
}

// ---- Arc band

struct BAND {
  int64_t s, e, alpha;  // 1/10000 degree; s <= e < s + 360 degrees
};

BAND BandAngles(const PartSHAPE& sh) {
  BAND b;
  b.s = RadiansToTenThousandthDegrees(Reduced(sh.start));
  b.e = RadiansToTenThousandthDegrees(Reduced(sh.end));
  // C++ remainders keep the sign, so a turn is added before the second remainder: -90 degrees
  // becomes 270. Equal angles remain an empty span, not a full turn.
  b.s = ((b.s % kTurn) + kTurn) % kTurn;
  b.e = ((b.e % kTurn) + kTurn) % kTurn;
  if (b.e < b.s) b.e += kTurn;
  int64_t d = parts::Abs(int64_t(sh.param[0])), H = parts::Abs(int64_t(sh.bottom) - sh.top);
  // At back angle x the wall's lower edge falls below the front rim when H * sin(x) < d, that is,
  // farther than acos(d / H) from 90 degrees. With d = 400 and H = 800 alpha is 60 degrees, so the
  // edge can be hidden below 30 and above 150. A depth of at least the height leaves alpha at 0.
  b.alpha = 0;
  if (d < H) {
    int32_t q = MulDiv64(int32_t(d), 2000, int32_t(std::min<int64_t>(H, INT32_MAX)));
    b.alpha = Trunc(std::acos(q / 2000.0) * 180 / kPi * kDeg);
  }
  return b;
}

// The lower edge of the inner wall at back angle x (0 to 180 degrees) is hidden behind the front
// rim when the band covers the front angle 360 - x and x lies outside 90 +- alpha.
bool Hidden(const BAND& b, int64_t x) {
  int64_t y = kTurn - x;
  // The second test serves spans that pass 360 degrees. For 300 to 560, back angle 170 gives y =
  // 190, which is covered only as 550.
  bool covered = (b.s <= y && y <= b.e) || (b.s <= y + kTurn && y + kTurn <= b.e);
  return covered && (x < 90 * kDeg - b.alpha || x > 90 * kDeg + b.alpha);
}

// Band angles stay below two turns, 7200000 units, so they fit in 32 bits.
int32_t A32(int64_t a) { return int32_t(a); }

// One inner-wall piece over the angles a1 to a2 (back angles plus `offset`).
void InnerWall(PathWRITER& o, const FRAME& f, int64_t d, const BAND& b, int64_t a1, int64_t a2, int64_t offset) {
  int at = o.count();
  o.Arc(f.L, f.T, f.R, f.B, A32(a1), A32(a2), false, true);
  if (o.count() == at) return;
  // the lower edge's stretches, split where its visibility may change
  int64_t x1 = a1 - offset, x2 = a2 - offset;
  // Room for both ends and the five candidate cuts tested below; another candidate needs a larger
  // array.
  int64_t cuts[7] = {x1, x2};
  size_t n = 2;
  for (int64_t c : {kTurn - b.s, kTurn - b.e, 2 * kTurn - b.e, 90 * kDeg - b.alpha, 90 * kDeg + b.alpha})
    if (c > x1 && c < x2) cuts[n++] = c;
  std::sort(cuts, cuts + n);
  // Cuts can coincide, as both alpha cuts do at 90 degrees when alpha is 0; dropping repeats
  // avoids empty arcs.
  n = size_t(std::unique(cuts, cuts + n) - cuts);
  // back along the lower edge, from x2 to x1
  for (size_t i = n - 1; i > 0; --i) {
    // Visibility cannot change between neighbouring cuts, so the middle angle decides for the
    // whole stretch. A hidden stretch follows the front rim instead, where angle 360 - x has the
    // same horizontal position as x. For a band from 0 to 350 degrees with alpha 60, the cuts are
    // 0, 10, 30, 150 and 180; 10 to 30 and 150 to 180 follow the rim.
    int64_t lo = cuts[i - 1], hi = cuts[i];
    if (Hidden(b, (lo + hi) / 2))
      o.Arc(f.L, f.T, f.R, f.B, A32(kTurn - hi), A32(kTurn - lo), false, false);
    else
      o.Arc(f.L, f.T + d, f.R, f.B + d, A32(lo + offset), A32(hi + offset), true, false);
  }
}

void OuterWall(PathWRITER& o, const FRAME& f, int64_t d, int64_t a1, int64_t a2) {
  int at = o.count();
  o.Arc(f.L, f.T, f.R, f.B, A32(a1), A32(a2), false, true);
  o.Arc(f.L, f.T + d, f.R, f.B + d, A32(a1), A32(a2), true, o.count() == at);
}

int BandPieces(const PartSHAPE& sh, POINT* p, BYTE* t, PartPIECES* pieces) {
  FRAME f(sh);
  const int64_t d = sh.param[0];
  BAND b = BandAngles(sh);
  const int64_t s = b.s, e = b.e, half = 180 * kDeg;
  PathWRITER o(p, t);
  auto piece = [&](bool present, PieceSHADE shade, auto&& build) {
    // An absent piece is still added with size 0, so each shade keeps its place in the list.
    int at = o.count();
    if (present) build();
    pieces->Add(o.count() - at, shade);
  };
  // Inner walls are written before outer ones, back to front. A band from 300 to 560 degrees gives
  // an inner wall over 360 to 540, then outer walls over 300 to 360 and 540 to 560.
  piece(s < half, PieceSHADE::kDark, [&] { InnerWall(o, f, d, b, s, std::min(e, half), 0); });
  piece(kTurn < e && e < kTurn + half, PieceSHADE::kDark, [&] { InnerWall(o, f, d, b, kTurn, e, kTurn); });
  piece(s > half && e > kTurn + half, PieceSHADE::kDark, [&] { InnerWall(o, f, d, b, kTurn, kTurn + half, kTurn); });
  piece(s > half, PieceSHADE::kBrush, [&] { OuterWall(o, f, d, s, std::min(e, kTurn)); });
  piece((s < half && half < e && e < kTurn) || e > kTurn + half, PieceSHADE::kBrush,
        [&] { OuterWall(o, f, d, e > kTurn + half ? kTurn + half : half, e); });
  piece(s < half && e > kTurn, PieceSHADE::kBrush, [&] { OuterWall(o, f, d, half, kTurn); });
  return o.count();
}

// A point on the wall below a rim point that the band covers.
bool HitBand(const PartSHAPE& sh, const RECT& r, int32_t) {
  FRAME f(sh);
  const double Wn = double(parts::Abs(f.w)), Hn = double(parts::Abs(f.h));
  // Both extents are divisors below, so a collapsed frame is never hit.
  if (Wn == 0 || Hn == 0) return false;
  BAND b = BandAngles(sh);
  const double tx = (double(r.left) + r.right) / 2, ty = (double(r.top) + r.bottom) / 2;
  const double tol = std::abs((double(r.right) - r.left) / 2);
  // The click's centre relative to the frame's, flipped for negative extents so that the rest can
  // assume an upright frame.
  const double x = double(Sign(f.w)) * (tx - double(f.cx)), y = double(Sign(f.h)) * (ty - double(f.cy));
  const double k = 1 - 4 * x * x / (Wn * Wn);
  if (k < 0) return false;
  const double yy = std::trunc(std::sqrt(k) * Hn / 2), depth = std::abs(double(sh.param[0]));
  // A vertical line meets the rim twice, at the front (yy) and at the back (-yy). Each crossing
  // counts only if the band covers its angle, and the wall then reaches from it down by the depth,
  // widened by half the click's width.
  for (double q : {yy, -yy}) {
    int64_t a = Trunc(Atan2Positive(-1000 * q / Hn, 1000 * x / Wn) * 180 / kPi * kDeg);
    if (a < b.s) a += kTurn;
    if (a <= b.e && -tol < y - q && y - q < depth + tol) return true;
  }
  return false;
}

// ---- Handles, depth and bounds (both kinds)

POINT HandleDepth(const PartSHAPE& s, int) {
  FRAME f(s);
  return At(f.cx, f.B + s.param[0]);
}
// Only handle 11 moves the depth, by dy; the empty result leaves handles 9 and 10, the pie's
// angles, without a parameter.
HandleDRAG DragDepth(int h) { return h == 11 ? HandleDRAG{-1, 0, 0, +1, false} : HandleDRAG{}; }
void ClampDepth(PartSHAPE& s, int) {
  bool down = int64_t(s.bottom) - s.top > 0;
  s.param[0] = parts::ClampBetween(s.param[0], down ? 0 : -kMostDepth, down ? kMostDepth : 0);
}
// The depth keeps its size (within 10000) and takes the side of the frame's height.
void RescaleDepth(const PartSHAPE&, PartSHAPE* after) {
  int64_t d = std::min<int64_t>(parts::Abs(int64_t(after->param[0])), kMostDepth);
  // A depth of 200 becomes -200 when the frame is flipped upside down, and 0 when its height is 0.
  after->param[0] = parts::Saturate(d * Sign(int64_t(after->bottom) - after->top));
}
void ScaleDepth(PartSHAPE* s, int32_t, int32_t, int32_t numY, int32_t denY) {
  if (denY != 0) s->param[0] = parts::Saturate(int64_t(numY) * s->param[0] / denY);
}

RECT BoundsDepth(const DrawOBJ& shape, const PartSHAPE& s) {
  DrawOBJ& obj = const_cast<DrawOBJ&>(shape);
  RECT px = obj.GetRectPixels();
  // Taken before the bottom is extended, because the figure turns about its frame's centre and not
  // about the centre of the deepened box.
  POINT centre{int32_t((int64_t(px.left) + px.right) / 2), int32_t((int64_t(px.top) + px.bottom) / 2)};
  RECT moved = px;
  // The depth is in eighths and this box in pixels: a depth of 80 adds 10.
  moved.bottom = parts::Limit(int64_t(px.bottom) + s.param[0] / 8);
  RECT b = NormalizedRect(moved);
  int32_t grow = obj.GetPenWidth() / 2 + 2;
  b = {b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
  if (obj.Angle == 0 && obj.LeanAng == 0) return b;
  POINT pts[4];
  RectToPath(b.left, b.top, b.right, b.bottom, obj.Angle, obj.LeanAng, &centre, pts, nullptr);
  RECT out;
  PathBounds(&out, pts, 4);
  return out;
}

constexpr PartOPS DepthOps(int (*pieces)(const PartSHAPE&, POINT*, BYTE*, PartPIECES*),
                           bool (*hit)(const PartSHAPE&, const RECT&, int32_t)) {
  // The build entry stays null; the outline comes from the pieces function set below.
  PartOPS o{nullptr, true, PartFill::kAlways, &HandleDepth, &DragDepth, &ClampDepth, nullptr, hit, &BoundsDepth};
  o.pieces = pieces;
  o.rescale = &RescaleDepth;
  o.scale = &ScaleDepth;
  o.acceptEveryDelta = true;
  return o;
}

}  // namespace

const PartOPS kPieSliceOps = DepthOps(&SlicePieces, &HitSlice);
const PartOPS kPieBandOps = DepthOps(&BandPieces, &HitBand);
