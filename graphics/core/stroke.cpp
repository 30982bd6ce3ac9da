/*
 * Turns a path and a pen into filled shapes. StrokePath walks the subpaths: one-pixel pens go to
 * the hairline and line routines, wider or compound ones are cut into parallel bands by
 * CompoundBands. ComputeJoin finds a band's two corners at each segment end from the neighbouring
 * points and may fill a join piece. Straight quads are then mapped, snapped, repaired and filled
 * as polygons, while curves become offset outlines for FillPath. Bands and joins are computed in
 * logical units, so neighbour points must be passed unmapped.
 */
#include "graphics/core/stroke.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/core/lines.h"
#include "graphics/core/pathtypes.h"
#include "graphics/core/rectfill.h"
#include "graphics/core/scanconv.h"

namespace {

// Adds a half and truncates toward zero, so 2.5 gives 3 and -2.4 gives -1. Values outside the
// 32-bit range stop at its ends.
int32_t RoundUp(double v) {
  v += 0.5;
  // Written as a negated comparison so that a NaN also lands here instead of reaching the cast.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct Vec {
  double x = 0, y = 0;
};

bool Same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// The differences are taken in double because two far-apart 32-bit coordinates could overflow an
// integer subtraction.
Vec Unit(const POINT& from, const POINT& to) {
  Vec v;
  UnitVector(&v.x, &v.y, double(to.x) - from.x, double(to.y) - from.y);
  return v;
}

// Point at distance o from (bx, by) along n. For a direction (x, y) the callers pass the normal
// (y, -x), so outer and inner offsets keep their sides along the whole path.
POINT Offset(double bx, double by, double o, Vec n) { return {RoundUp(bx + o * n.x), RoundUp(by + o * n.y)}; }

// The sum of two unit directions as a miter vector: normal (Sy, −Sx) / k.
Vec ControlOffsetDir(Vec d, Vec t) {
  Vec s{d.x + t.x, d.y + t.y};
  // For unit vectors k is 1 + cos of the turn, and dividing the normal by it gives the miter
  // length. Directions (1, 0) and (0, 1) give s = (1, 1), k = 1 and the normal (1, -1), which is
  // one unit from both lines.
  double k = (s.x * s.x + s.y * s.y) / 2;
  // Near a reversal the miter would grow without bound. At k = 0.08 its length is exactly 5, so
  // the fixed factor 5 continues from there without a jump in length.
  if (k < 0.08) return {5 * t.y, -5 * t.x};
  return {s.y / k, -s.x / k};
}

// c[0] lies on the band's outer offset and c[1] on its inner one; the outline builders depend on
// this order.
struct Corners {
  POINT c[2];
};

// Corners of one band at vertex B, drawing the join where one is needed.
Corners ComputeJoin(DeviceCONTEXT* dc, const POINT* A, const POINT& B, const POINT* C,
                    const StrokeBAND& band, bool startSide, bool curve, uint32_t style, int mode,
                    uint32_t colour) {
  Corners out;
  // A missing neighbour leaves a zero direction, so S below is then the other segment's own
  // direction and the end is cut square.
  Vec u1 = A ? Unit(*A, B) : Vec{}, u2 = C ? Unit(B, *C) : Vec{};
  Vec S{u1.x + u2.x, u1.y + u2.y};
  const double o0 = band.outer, o1 = band.inner;
  const bool freeEnd = (u1.x == 0 && u1.y == 0) || (u2.x == 0 && u2.y == 0);
  if (freeEnd) {
    Vec n{S.y, -S.x};
    out.c[0] = Offset(B.x, B.y, o0, n);
    out.c[1] = Offset(B.x, B.y, o1, n);
    return out;
  }
  const double k = (S.x * S.x + S.y * S.y) / 2;
  int j = int((style >> 16) & 0xF);
  if (j == 0 || j == 2) {
    // A miter at a near reversal would run far out, so it becomes a bevel.
    if (k < 0.08) {
      j = 1;
    } else if (!curve) {
      // Straight pieces on both sides of the vertex compute this same miter corner and meet there,
      // so no separate join shape is filled.
      Vec n{S.y / k, -S.x / k};
      out.c[0] = Offset(B.x, B.y, o0, n);
      out.c[1] = Offset(B.x, B.y, o1, n);
      return out;
    }
  }
  // A band may lie off the path's centre line. The vertex is moved along the miter to the band's
  // own middle, and the corners are then placed at plus and minus half its thickness. At a near
  // reversal the move is left out, as the division by k would throw the point far away.
  const double m = (o0 + o1) / 2;
  double bx = B.x, by = B.y;
  if (k > 0.01 && o0 + o1 != 0) {
    bx += m * S.y / k;
    by += m * -S.x / k;
  }
  Vec D = startSide ? u2 : u1;
  Vec dn{D.y, -D.x};
  out.c[0] = Offset(bx, by, o0 - m, dn);
  out.c[1] = Offset(bx, by, o1 - m, dn);
  // A curve's outline ends square to its tangent, so each side fills its own half between that
  // square cut and the miter line.
  if (j == 0 || j == 2) {
    Vec n{S.y / k, -S.x / k};
    POINT wedge[4] = {out.c[0], out.c[1], Offset(bx, by, o1 - m, n), Offset(bx, by, o0 - m, n)};
    dc->FillPath(wedge, nullptr, 4, mode, colour, 0);
    return out;
  }
  // Round and bevel joins are filled from the incoming segment's end alone; filling them from both
  // sides would paint them twice, which shows in modes such as xor.
  if (startSide) return out;
  if (j == 3) {
    int32_t r = Low32((int64_t(band.outer) - band.inner) >> 1);
    int32_t cx = RoundUp(bx) , cy = RoundUp(by);
    dc->FillEllipse(Sat(int64_t(cx) - r), Sat(int64_t(cy) - r), Sat(int64_t(cx) + r), Sat(int64_t(cy) + r), mode, colour);
  } else {
    Vec n2{u2.y, -u2.x};
    POINT bevel[4] = {out.c[0], out.c[1], Offset(bx, by, o1 - m, n2), Offset(bx, by, o0 - m, n2)};
    dc->FillPath(bevel, nullptr, 4, mode, colour, 0);
  }
  return out;
}

// Moves the pair (a, b) so that their midpoint falls on a pixel centre (odd pixel distance: on
// a pixel boundary); returns the amount.
int32_t SnapAmount(int32_t a, int32_t b) {
  // Example: a = 0x120 and b = 0x340 have the midpoint 0x230. With an even pixel distance the
  // target fraction is 0, the result is -0x30, and the midpoint moves to 0x200.
  int64_t mid = (int64_t(a) + b + 1) >> 1;
  int64_t dist = PixelOf24(std::llabs(int64_t(b) - a));
  int32_t target = (dist & 1) ? 0x80 : 0x00;
  // The signed byte picks the shorter way, between -128 and 127: a fraction of 0xF0 with target 0
  // moves by +16, not -240.
  return int32_t(int8_t(uint8_t(target - int32_t(mid & 0xFF))));
}

// Moves v by d, but not past the limit on the far side.
int32_t MoveStop(int32_t v, int32_t d, int32_t limit) {
  // The limit is the matching corner at the other end, so snapping a short piece can flatten it
  // but not turn it over. A value already at the limit stays there.
  int64_t n = int64_t(v) + d;
  if (v <= limit && n > limit) return limit;
  if (v >= limit && n < limit) return limit;
  return Sat32(n);
}

// A zero-length piece has no direction and is dropped. The flags are taken from the unmapped
// points, before offsets and rounding can disturb exact equality.
void StrokeStraight(DeviceCONTEXT* dc, const POINT* prev, const POINT& a, const POINT& b,
                    const POINT* next, const StrokeBAND* bands, int bandCount, uint32_t style,
                    int mode, uint32_t colour) {
  if (Same(a, b)) return;
  uint32_t flags = 0;
  if (a.x == b.x) flags |= kSnapVertical;
  if (a.y == b.y) flags |= kSnapHorizontal;
  if (prev && prev->x == a.x) flags |= kSnapPrevX;
  if (prev && prev->y == a.y) flags |= kSnapPrevY;
  if (next && next->x == b.x) flags |= kSnapNextX;
  if (next && next->y == b.y) flags |= kSnapNextY;
  for (int k = 0; k < bandCount; ++k) {
    Corners s = ComputeJoin(dc, prev, a, &b, bands[k], true, false, style, mode, colour);
    Corners e = ComputeJoin(dc, &a, b, next, bands[k], false, false, style, mode, colour);
    // Ring order that SnapQuad and FixQuad rely on: q0 to q1 is the start cut, q1 to q2 the inner
    // side, q2 to q3 the end cut, q3 to q0 the outer side.
    POINT q[4] = {s.c[0], s.c[1], e.c[1], e.c[0]};
    dc->LogicalToDevice24(q, 4);
    SnapQuad(q, flags);
    int n = FixQuad(q);
    if (n) FillConvexPolygon(dc, q, n, mode, colour);
  }
}

// Splits the cubic into thirds, offsets the resulting control points to both sides and fills the
// closed outline. Curves with both controls on one end point must go to StrokeStraight, which the
// caller sees to.
void StrokeCubic(DeviceCONTEXT* dc, const POINT* prev, const POINT seg[4], const POINT* next,
                 const StrokeBAND* bands, int bandCount, uint32_t style, int mode,
                 uint32_t colour) {
  const POINT& p0 = seg[0];
  const POINT& p3 = seg[3];
  // A control point lying on its end point gives no tangent, so the other control takes its place.
  const POINT& t0 = Same(seg[1], p0) ? seg[2] : seg[1];
  const POINT& t3 = Same(seg[2], p3) ? seg[1] : seg[2];
  for (int k = 0; k < bandCount; ++k) {
    POINT outer[10], inner[10];
    // Offset outlines of the segment's thirds.
    POINT q[10];
    SplitCubicThirds(q, seg[0], seg[1], seg[2], seg[3]);
    // Direction of the leg from q[i] to q[i + 1], scaled so that the weights are whole numbers.
    // The weights of each case sum to zero, so the path's position drops out. Legs 2 and 3 meet at
    // the curve point for one third and share its tangent; legs 5 and 6 do so at two thirds.
    auto tangent = [&](int i) -> POINT {
      const POINT &P0 = seg[0], &P1 = seg[1], &P2 = seg[2], &P3 = seg[3];
      auto lin = [](std::initializer_list<std::pair<int, POINT>> terms) {
        int64_t x = 0, y = 0;
        for (auto& [c, p] : terms) {
          x += int64_t(c) * p.x;
          y += int64_t(c) * p.y;
        }
        return POINT{Low32(x), Low32(y)};
      };
      switch (i) {
        case 1: return lin({{1, P1}, {1, P2}, {-2, P0}});
        case 2: case 3: return lin({{3, P2}, {1, P3}, {-4, P0}});
        case 4: return lin({{2, P3}, {-2, P0}, {3, P2}, {-3, P1}});
        case 5: case 6: return lin({{4, P3}, {-3, P1}, {-1, P0}});
        case 7: return lin({{2, P3}, {-1, P2}, {-1, P1}});
        default: return Same(P3, P2) ? lin({{1, P3}, {-1, P1}}) : lin({{1, P3}, {-1, P2}});
      }
    };
    Vec d = Unit(q[0], Same(seg[1], seg[0]) ? seg[2] : seg[1]);
    for (int i = 1; i <= 8; ++i) {
      POINT tv = tangent(i);
      Vec t;
      UnitVector(&t.x, &t.y, tv.x, tv.y);
      // A leg without length keeps the previous direction, so the offset does not collapse onto
      // the curve.
      if (t.x == 0 && t.y == 0) t = d;
      Vec n = ControlOffsetDir(d, t);
      outer[i] = Offset(q[i].x, q[i].y, bands[k].outer, n);
      inner[i] = Offset(q[i].x, q[i].y, bands[k].inner, n);
      d = t;
    }
    Corners s = ComputeJoin(dc, prev ? prev : &p0, p0, &t0, bands[k], true, true, style, mode, colour);
    Corners e = ComputeJoin(dc, &t3, p3, next, bands[k], false, true, style, mode, colour);
    POINT path[20];
    uint8_t types[20];
    int w = 0;
    path[w++] = e.c[0];
    for (int i = 8; i >= 1; --i) path[w++] = outer[i];
    path[w++] = s.c[0];
    path[w++] = s.c[1];
    for (int i = 1; i <= 8; ++i) path[w++] = inner[i];
    path[w++] = e.c[1];
    // Points 1 to 9 are three cubics back along the outer side, point 10 the line across the
    // start, and 11 to 19 three cubics along the inner side. Closing the path for the fill adds
    // the end cut.
    for (int i = 0; i < 20; ++i) types[i] = kPathCubicTo;
    types[0] = kPathMoveTo;
    types[10] = kPathLineTo;
    dc->FillPath(path, types, 20, mode, colour, 0);
  }
}

// Offsets a quadratic piece (S, C, E) by one band and fills it.
void StrokeQuadPiece(DeviceCONTEXT* dc, const POINT* prev, const POINT& S, const POINT& C,
                     const POINT& E, const POINT* next, const StrokeBAND& band, uint32_t style,
                     int mode, uint32_t colour) {
  const POINT& first = Same(C, S) ? E : C;
  const POINT& last = Same(C, E) ? S : C;
  // The curve is treated as two halves: the leg midpoints are their control points, and the
  // tangent where the halves meet is parallel to the chord S to E, hence dm.
  Vec d1 = Unit(S, first), d2 = Unit(last, E), dm = Unit(S, E);
  if (dm.x == 0 && dm.y == 0) dm = d1;
  Corners s, e;
  if (prev) {
    s = ComputeJoin(dc, prev, S, &first, band, true, true, style, mode, colour);
  } else {
    // Without a neighbour the end is cut square and no join is drawn.
    Vec n{d1.y, -d1.x};
    s.c[0] = Offset(S.x, S.y, band.outer, n);
    s.c[1] = Offset(S.x, S.y, band.inner, n);
  }
  if (next) {
    e = ComputeJoin(dc, &last, E, next, band, false, true, style, mode, colour);
  } else {
    Vec n{d2.y, -d2.x};
    e.c[0] = Offset(E.x, E.y, band.outer, n);
    e.c[1] = Offset(E.x, E.y, band.inner, n);
  }
  Vec n1 = ControlOffsetDir(d1, dm), n2 = ControlOffsetDir(dm, d2);
  double m1x = (double(S.x) + C.x) / 2, m1y = (double(S.y) + C.y) / 2;
  double m2x = (double(C.x) + E.x) / 2, m2y = (double(C.y) + E.y) / 2;
  POINT path[8] = {s.c[1],
                   Offset(m1x, m1y, band.inner, n1),
                   Offset(m2x, m2y, band.inner, n2),
                   e.c[1],
                   e.c[0],
                   Offset(m2x, m2y, band.outer, n2),
                   Offset(m1x, m1y, band.outer, n1),
                   s.c[0]};
  uint8_t types[8] = {kPathMoveTo, kPathQuadTo, kPathQuadTo, kPathQuadTo,
                      kPathLineTo, kPathQuadTo, kPathQuadTo, kPathQuadTo};
  dc->FillPath(path, types, 8, mode, colour, 0);
}

}  // namespace

// Writes at most three bands, so the array must have room for that many. Each offset pair marks a
// band's two edges in fractions of the width. The thickness is reduced by p, one device pixel,
// since the fill counts every pixel an edge touches. With offsets 1 and -1, divisor 2, width 100
// and p = 10: e = 0, h = 100, l = 45, and the band is 45 to -45.
int CompoundBands(StrokeBAND* bands, int width, uint32_t style, int p) {
  const CompoundPEN& pen = CompoundPenOf(style);
  int n = 0;
  for (int k = 0; k + 1 < pen.entries && n < 3; k += 2) {
    int64_t e = int64_t(width) * (pen.offsets[k] + pen.offsets[k + 1]) / pen.divisor;
    int64_t h = int64_t(width) * (pen.offsets[k] - pen.offsets[k + 1]) / pen.divisor;
    // A band no thicker than a pixel shrinks to a line without thickness instead of turning inside
    // out.
    int64_t l = h > p ? (h - p) >> 1 : 0;
    bands[n++] = {Low32((e >> 1) + l), Low32((e >> 1) - l)};
  }
  return n;
}

// Expects the corner order built in StrokeStraight. Quads with neither direction flag stay
// unchanged.
void SnapQuad(POINT* q, uint32_t flags) {
  if (flags & kSnapVertical) {
    int32_t d = SnapAmount(q[0].x, q[2].x);
    // Corners are 24.8 values that may lie near the ends of the 32-bit range: they saturate.
    for (int i = 0; i < 4; ++i) q[i].x = Sat32(int64_t(q[i].x) + d);
    // The previous piece is horizontal. At a miter corner this start cut has the same two y values
    // as that piece's long sides, so it gets the same shift and the corner stays closed.
    if (flags & kSnapPrevY) {
      int32_t e = SnapAmount(q[0].y, q[1].y);
      q[0].y = MoveStop(q[0].y, e, q[3].y);
      q[1].y = MoveStop(q[1].y, e, q[2].y);
    }
    if (flags & kSnapNextY) {
      int32_t e = SnapAmount(q[3].y, q[2].y);
      q[3].y = MoveStop(q[3].y, e, q[0].y);
      q[2].y = MoveStop(q[2].y, e, q[1].y);
    }
  } else if (flags & kSnapHorizontal) {
    int32_t d = SnapAmount(q[0].y, q[2].y);
    for (int i = 0; i < 4; ++i) q[i].y = Sat32(int64_t(q[i].y) + d);
    if (flags & kSnapPrevX) {
      int32_t e = SnapAmount(q[0].x, q[1].x);
      q[0].x = MoveStop(q[0].x, e, q[3].x);
      q[1].x = MoveStop(q[1].x, e, q[2].x);
    }
    if (flags & kSnapNextX) {
      int32_t e = SnapAmount(q[3].x, q[2].x);
      q[3].x = MoveStop(q[3].x, e, q[0].x);
      q[2].x = MoveStop(q[2].x, e, q[1].x);
    }
  }
}

// Replaces q[index] with the crossing of the two lines, which may lie beyond the given points.
// Returns 0 and leaves q alone when they are almost parallel.
int IntersectLines(POINT* q, int index) {
  // Lines q0–q1 and q2–q3.
  double x1 = q[0].x, y1 = q[0].y, x2 = q[1].x, y2 = q[1].y;
  double x3 = q[2].x, y3 = q[2].y, x4 = q[3].x, y4 = q[3].y;
  double det = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  if (std::fabs(det) < 1e-8) return 0;
  double a = x1 * y2 - y1 * x2, b = x3 * y4 - y3 * x4;
  double px = (a * (x3 - x4) - (x1 - x2) * b) / det, py = (a * (y3 - y4) - (y1 - y2) * b) / det;
  // Taking off 0.5 cancels the half added in RoundUp, so the crossing is truncated toward zero.
  q[index] = {RoundUp(px - 0.5), RoundUp(py - 0.5)};
  return 1;
}

// Returns the corners left to fill: 4, 3, or 0 for a quad turned over completely. When one long
// side runs backwards the two cuts cross, and a triangle to the crossing remains. For (0, -30),
// (60, 30), (40, 30), (100, -30) the turn at q1 is wrong, the cuts cross at (50, 20), and the
// result is (0, -30), (50, 20), (100, -30).
int FixQuad(POINT* q) {
  auto cross = [](const POINT& u1, const POINT& u2, const POINT& v1, const POINT& v2) {
    // (u2 − u1) × (v2 − v1), sign only; differences of 24.8 values fit in 32 bits here.
    int32_t ux = Low32(int64_t(u2.x) - u1.x), uy = Low32(int64_t(u2.y) - u1.y);
    int32_t vx = Low32(int64_t(v2.x) - v1.x), vy = Low32(int64_t(v2.y) - v1.y);
    return CompareProducts(ux, vy, uy, vx);
  };
  int a = cross(q[3], q[0], q[0], q[1]);
  int b = cross(q[0], q[1], q[1], q[2]);
  if (a > 0 && b > 0) return 0;
  if (a <= 0 && b > 0) {
    if (!IntersectLines(q, 1)) return 4;
    q[2] = q[3];
    return 3;
  }
  if (a > 0) {
    if (!IntersectLines(q, 0)) return 4;
    return 3;
  }
  return 4;
}

// Next point of the subpath that differs from p[i]. With start >= 0 the search wraps round to the
// subpath's beginning, as closed paths need; returning i means there is none.
int NextDistinctIndex(const POINT* p, const uint8_t* t, int i, int n, int start) {
  for (int j = i + 1; j < n && StoredPathType(t, j) != kPathMoveTo; ++j)
    if (!Same(p[j], p[i])) return j;
  if (start >= 0)
    for (int j = start; j < i; ++j)
      if (!Same(p[j], p[i])) return j;
  return i;
}

// The neighbour before the start of a closed subpath. Trailing points that repeat the start are
// skipped, as they would give a join without direction; s itself means no such point.
int LastDistinctIndex(const POINT* p, const uint8_t* t, int s, int e) {
  int last = s;
  for (int j = s + 1; j < e && StoredPathType(t, j) != kPathMoveTo; ++j)
    if (!Same(p[j], p[s])) last = j;
  return last;
}

void DeviceCONTEXT::StrokePath(POINT* P, uint8_t* T, int n, int width, uint32_t style, int mode,
                               uint32_t colour, int closed) {
  if (!P || n <= 0 || width == 0 || width < -1) return;
  const bool onePixelPen = width == -1;
  if (onePixelPen) width = 1;
  // PrepareOutermost may replace P, so the caller's pointer is kept for FreeWarpedPath to compare
  // with at the end.
  POINT* own = P;
  const int outer = BeginDraw();
  if (outer && mappingOn) n = PrepareOutermost(&P, &T, n, closed, 1);
  const int p = PixelSizeInLogical();
  g_pen.penAdjust = p;
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  const bool markers = !closed && (style & 0xFF00) != 0;

  if (onePixelPen || (p >= width && (style & 0xFF) == 0)) {
    // Collected before P is mapped in place, since DrawPathEnds is given unmapped points here as
    // in the wide branch. A subpath of one point yields that point four times.
    std::vector<POINT> ends;  // first, second, second-to-last and last point of each subpath
    if (markers) {
      for (int s = 0; s < n;) {
        int e = s + 1;
        while (e < n && StoredPathType(T, e) != kPathMoveTo) ++e;
        ends.push_back(P[s]);
        ends.push_back(P[std::min(s + 1, e - 1)]);
        ends.push_back(P[std::max(e - 2, s)]);
        ends.push_back(P[e - 1]);
        s = e;
      }
    }
    LogicalToDevice24(P, n);
    SetScanBandRows(clipRect.top, clipRect.bottom);
    int start = 0, sub = 0;
    for (int i = 1; i <= n; ++i) {
      // The end of the path counts as one more move-to, so the last subpath is finished by the
      // same code and T[n] is not read.
      uint8_t t = i == n ? kPathMoveTo : StoredPathType(T, i);
      if (t == kPathMoveTo) {
        if (closed && !Same(P[i - 1], P[start])) DrawLine(P[i - 1].x, P[i - 1].y, P[start].x, P[start].y, mode, colour, 1);
        if (markers && size_t(sub) * 4 + 3 < ends.size()) {
          // Hairlines leave out their first pixel, so it is set here.
          if (PutPixel) PutPixel(this, PixelOf24(P[start].x), PixelOf24(P[start].y), mode, colour);
          DrawPathEnds(this, ends.data() + sub * 4, 0, 4, mode, colour, width, style);
          SetScanBandRows(clipRect.top, clipRect.bottom);
        }
        ++sub;
        start = i;
        continue;
      }
      if (t == kPathCubicTo && i + 2 < n) {
        int j = i;
        while (j + 2 < n && StoredPathType(T, j) == kPathCubicTo) j += 3;
        // The run starts at the current point P[i - 1]. With cubic points 4 to 6, j is 7, four
        // points from P[3] on are passed, and i = 6 lets the loop go on at 7.
        DrawHairlineBezier(this, P + i - 1, j - i + 1, mode, colour);
        i = j - 1;
      } else if (IsQuadPathType(t)) {
        int j = i + 1;
        while (j < n && StoredPathType(T, j) == kPathQuadTo) ++j;
        DrawHairlineSpline(this, P + i - 1, j - i + 1, mode, colour);
        i = j - 1;
      } else {
        DrawLine(P[i - 1].x, P[i - 1].y, P[i].x, P[i].y, mode, colour, 1);
      }
    }
  } else {
    StrokeBAND bands[3];
    const int bandCount = CompoundBands(bands, width, style, p);
    int subStart = 0;
    int prevIdx = closed ? LastDistinctIndex(P, T, 0, n) : -1;
    // Index 0 means that no other distinct point exists, so the start is a free end.
    if (prevIdx == 0) prevIdx = -1;
    auto prevPt = [&]() -> const POINT* { return prevIdx >= 0 ? &P[prevIdx] : nullptr; };
    auto nextPt = [&](int i) -> const POINT* {
      int j = NextDistinctIndex(P, T, i, n, closed ? subStart : -1);
      return j == i ? nullptr : &P[j];
    };
    for (int i = 1; i <= n; ++i) {
      uint8_t t = i == n ? kPathMoveTo : StoredPathType(T, i);
      if (t == kPathMoveTo) {
        // A closed subpath whose last point already equals its start needs no closing line; the
        // wrapped neighbour searches still join its ends.
        if (closed && !Same(P[i - 1], P[subStart])) {
          int after = NextDistinctIndex(P, T, subStart, n, -1);
          const POINT* nx = after != subStart ? &P[after] : nullptr;
          StrokeStraight(this, prevPt(), P[i - 1], P[subStart], nx, bands, bandCount, style, mode, colour);
        } else if (!closed) {
          DrawPathEnds(this, P, subStart, i, mode, colour, width, style);
        }
        if (i == n) break;
        subStart = i;
        prevIdx = closed ? LastDistinctIndex(P, T, i, n) : -1;
        if (prevIdx == i) prevIdx = -1;
        continue;
      }
      if (t == kPathCubicTo && i + 2 < n) {
        const POINT seg[4] = {P[i - 1], P[i], P[i + 1], P[i + 2]};
        if ((Same(seg[1], seg[0]) && Same(seg[2], seg[0])) || (Same(seg[1], seg[3]) && Same(seg[2], seg[3]))) {
          StrokeStraight(this, prevPt(), seg[0], seg[3], nextPt(i + 2), bands, bandCount, style, mode, colour);
          if (!Same(seg[0], seg[3])) prevIdx = i - 1;
        } else {
          StrokeCubic(this, prevPt(), seg, nextPt(i + 2), bands, bandCount, style, mode, colour);
          // The next join needs the incoming tangent, so the neighbour is the last control point
          // that differs from the end.
          prevIdx = Same(seg[2], seg[3]) ? i : i + 1;
        }
        i += 2;
      } else if (IsQuadPathType(t)) {
        int j = i;
        while (j + 1 < n && StoredPathType(T, j + 1) == kPathQuadTo) ++j;
        int endIdx = j;
        if (j == i) {
          uint8_t after = i + 1 < n ? StoredPathType(T, i + 1) : kPathMoveTo;
          if (after == kPathMoveTo || after == kPathQuadRunTo || after == kPathCubicTo) {
            // A lone spline point: a straight piece.
            if (!Same(P[i - 1], P[i])) {
              StrokeStraight(this, prevPt(), P[i - 1], P[i], nextPt(i), bands, bandCount, style, mode, colour);
              prevIdx = i - 1;
            }
            continue;
          }
          // A single spline point followed by a line point is a control point, and the line point
          // becomes the curve's end.
          endIdx = i + 1;
        }
        POINT S = P[i - 1];
        const POINT* prev = prevPt();
        for (int k = i; k < endIdx; ++k) {
          const POINT C = P[k];
          const bool lastPiece = k == endIdx - 1;
          // Between two control points the curve passes through their midpoint. From (0, 0) with
          // controls (10, 20) and (30, 20) and end (40, 0), the pieces meet at (20, 20).
          const POINT E = lastPiece ? P[endIdx]
                                    : POINT{Low32((int64_t(P[k].x) + P[k + 1].x) / 2),
                                            Low32((int64_t(P[k].y) + P[k + 1].y) / 2)};
          const POINT* nx = lastPiece ? nextPt(endIdx) : &P[k + 1];
          if (!(Same(C, S) && Same(E, C)))
            for (int b = 0; b < bandCount; ++b)
              StrokeQuadPiece(this, prev, S, C, E, nx, bands[b], style, mode, colour);
          prev = nullptr;  // later pieces start with a butt end along their first tangent
          S = E;
        }
        prevIdx = endIdx - 1;
        i = endIdx;
      } else {
        // A repeated point is skipped without touching prevIdx, so the next join still sees the
        // last real direction.
        if (!Same(P[i - 1], P[i])) {
          StrokeStraight(this, prevPt(), P[i - 1], P[i], nextPt(i), bands, bandCount, style, mode, colour);
          prevIdx = i - 1;
        }
      }
    }
  }
  EndDraw();
  FreeWarpedPath(P, own);
}
