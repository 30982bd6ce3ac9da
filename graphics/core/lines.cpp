/*
 * Turns lines, arcs and ellipses into device calls: hairlines go pixel by pixel, wide ones become
 * rectangles, quads or stroked paths. A styled line is cut into dashes, each dash into the bands
 * of a compound pen, and each band is drawn as a wide line; end shapes come last. Ellipses follow
 * the same scheme, with arcs as the pieces. Drawing runs between BeginDraw and EndDraw, and the
 * world transform is applied here only when BeginDraw returned nonzero. The pen adjustment in
 * g_pen must be set before wide lines or path ends are drawn, since both read it.
 */
#include "graphics/core/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"
#include "graphics/core/rectfill.h"
#include "graphics/core/scanconv.h"

// Shared by all drawing in this program part: DrawStyledLine and DrawArc store the size of one
// pixel in penAdjust, and DrawWideLine and DrawPathEnds subtract it from their widths.
PenSTATE g_pen;

namespace {

constexpr double kPi = std::numbers::pi;

// Cuts toward zero and clamps to the int32_t range, because casting an out-of-range double is
// undefined. The negated first test also catches NaN, which becomes INT32_MIN.
int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}
int32_t RoundUp(double v) { return Trunc(v + 0.5); }

// dashes[0] is the number of on/off pairs that follow; a null array or a count of zero means a
// solid line.
bool HasDashes(const int32_t* dashes) { return dashes && dashes[0] > 0; }

// Dash pattern in logical units: (on start, on end) pairs within one period.
struct DashPATTERN {
  int count = 0;
  int64_t start[kMaxDashPairs], end[kMaxDashPairs];
  int64_t period = 0;
};

// Lays the pairs end to end from 0. Each gap is widened by p, one pixel in logical units: with p =
// 1, a dash of 10 and a gap of 5 give the dash 0 to 10 and a period of 16.
void BuildDashes(DashPATTERN* d, const int32_t* dashes, int width, bool compound, int p) {
  // Pairs beyond kMaxDashPairs are dropped, as start and end have room for no more.
  int n = std::min(dashes[0], kMaxDashPairs);
  int64_t total = 0;
  d->count = 0;
  for (int i = 0; i < n; ++i) {
    // Dash lengths are relative to the line width. Compound pens shift by one bit less, which
    // doubles the lengths, matching the doubled width used for their end shapes.
    int64_t on = std::max(0, MulShift64(width, dashes[1 + 2 * i], compound ? 9 : 10));
    int64_t off = std::max(0, MulShift64(width, dashes[2 + 2 * i], compound ? 9 : 10));
    d->start[d->count] = total;
    total += on;
    d->end[d->count] = total;
    ++d->count;
    total += off + p;
  }
  d->period = total;
}

}  // namespace

// Stores the unit direction and returns the rounded length; note that uy comes before ux in the
// parameters. For (3, 4) it gives ux 0.6, uy 0.8 and returns 5. A zero-length line takes the first
// branch and gets direction (0, -1) with length 0.
int32_t LineDirection(double* uy, double* ux, int32_t dx, int32_t dy) {
  if (dx == 0) {
    *ux = 0;
    *uy = dy > 0 ? 1 : -1;
    // The absolute value is taken as a double because that of INT32_MIN does not fit an int32_t;
    // Trunc then clamps it.
    return Trunc(std::fabs(double(dy)));
  }
  if (dy == 0) {
    *uy = 0;
    *ux = dx > 0 ? 1 : -1;
    return Trunc(std::fabs(double(dx)));
  }
  double len = std::sqrt(double(dx) * dx + double(dy) * dy);
  *ux = dx / len;
  *uy = dy / len;
  return Trunc(len + 0.5);
}

void UnitVector(double* ux, double* uy, double dx, double dy) {
  double len = std::sqrt(dx * dx + dy * dy);
  // Coinciding points give a zero vector instead of a division by zero, so offsets built from it
  // vanish.
  if (len == 0) {
    *ux = *uy = 0;
    return;
  }
  *ux = dx / len;
  *uy = dy / len;
}

// ---------------------------------------------------------------------------------------------
// One-pixel lines

void DeviceCONTEXT::DrawLine(int x1, int y1, int x2, int y2, int mode, uint32_t colour,
                             int deviceUnits) {
  // Under a warp a straight line may bend, so it is stroked as a path, with -1 as the width.
  // Points in device units skip this, being past all mappings.
  if (!deviceUnits && warpStack) {
    POINT p[2] = {{x1, y1}, {x2, y2}};
    uint8_t t[2] = {kPathMoveTo, kPathLineTo};
    StrokePath(p, t, 2, -1, 0, mode, colour, 0);
    return;
  }
  const int outer = BeginDraw();
  POINT p[2] = {{x1, y1}, {x2, y2}};
  // Points in device units must already be 24.8 fixed point, since both kinds go through PixelOf24
  // below.
  if (!deviceUnits) {
    if (outer && mappingOn && transformKind != kTransformNone) TransformPoints(p, worldTransform, 2);
    LogicalToDevice24(p, 2);
  }
  int32_t c1 = PixelOf24(p[0].x), r1 = PixelOf24(p[0].y), c2 = PixelOf24(p[1].x), r2 = PixelOf24(p[1].y);
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  // Rejects only lines with both ends beyond the same clip edge. It is a flag and not an early
  // return because EndDraw must still run.
  const bool outside = (r1 < clipRect.top && r2 < clipRect.top) ||
                       (r1 > clipRect.bottom && r2 > clipRect.bottom) ||
                       (c1 < clipRect.left && c2 < clipRect.left) ||
                       (c1 > clipRect.right && c2 > clipRect.right);
  if (!outside && PutPixel && PutSpan && PutRect) {
    // In device units the start pixel is left out, so that segments chained end to end do not
    // write their shared joints twice.
    if (!deviceUnits) PutPixel(this, c1, r1, mode, colour);
    if (c1 == c2 && r1 == r2) {
      // the start pixel is the whole line
    } else if (c1 == c2) {
      // The run begins one step past the start pixel, which is dealt with above. For an upward
      // line the rows are passed in descending order.
      int s = r2 > r1 ? 1 : -1;
      PutRect(this, c1, r1 + s, c1, r2, mode, colour);
    } else if (r1 == r2) {
      int s = c2 > c1 ? 1 : -1;
      PutSpan(this, c1 + s, c2, r1, mode, colour);
    } else {
      // Bresenham over the longer axis; the walk is limited to the clip rectangle's extent.
      int64_t dx = std::llabs(int64_t(c2) - c1), dy = std::llabs(int64_t(r2) - r1);
      int sx = c2 > c1 ? 1 : -1, sy = r2 > r1 ? 1 : -1;
      int64_t x = c1, y = r1;
      const bool yMajor = dx < dy;
      int64_t major = yMajor ? dy : dx, minor = yMajor ? dx : dy;
      // err >= 0 means the next step also moves the minor coordinate; inc2 then takes back one
      // full major step.
      int64_t err = 2 * minor - major, inc1 = 2 * minor, inc2 = 2 * minor - 2 * major;
      int64_t limit = std::min<int64_t>(major, int64_t(width) + height + 4 * 65536);
      // Only the steps whose major coordinate lies inside the clip can write: the walk starts
      // at the first of them and ends after the last. After k steps the minor coordinate has
      // moved floor((2·minor·k + major) / (2·major)) times (this walk's rounding).
      const int64_t from = yMajor ? r1 : c1, step = yMajor ? sy : sx;
      const int64_t lo = yMajor ? clipRect.top : clipRect.left, hi = yMajor ? clipRect.bottom : clipRect.right;
      // Step 0 is the start pixel, so the walk never begins before step 1. With from = -100, step
      // = 1 and lo = 0, first is 100 and i starts at 99, so the first pixel written is at 0.
      const int64_t first = std::max<int64_t>(1, step > 0 ? lo - from : from - hi);
      limit = std::min<int64_t>(limit, step > 0 ? hi - from : from - lo);
      int64_t i = std::min(first - 1, std::max<int64_t>(limit, 0));
      if (i > 0 && i < limit) {
        // Jumps to the state the loop would have after i steps. For major 10, minor 4 and i = 3,
        // moved is 34 / 20 = 1 and err is 32 - 10 - 20 = 2, just as when err is walked from -2
        // through 6 and -6 to 2.
        const int64_t moved = (2 * minor * i + major) / (2 * major);
        if (yMajor) {
          y += sy * i;
          x += sx * moved;
        } else {
          x += sx * i;
          y += sy * moved;
        }
        err = 2 * minor * (i + 1) - major - 2 * major * moved;
      }
      for (; i < limit; ++i) {
        if (err >= 0) {
          if (yMajor) x += sx; else y += sy;
          err += inc2;
        } else {
          err += inc1;
        }
        if (yMajor) y += sy; else x += sx;
        PutPixel(this, Low32(x), Low32(y), mode, colour);
      }
    }
  }
  EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Wide and styled lines

void DrawWideLine(DeviceCONTEXT* dc, int x1, int y1, int x2, int y2, int w, int mode,
                  uint32_t colour) {
  if (!dc->PutRect) return;
  // Axis-parallel lines become one rectangle, with the ends sorted so that its corners ascend. A
  // line of zero length counts as vertical.
  if (x1 == x2 || y1 == y2) {
    const bool vertical = x1 == x2;
    if (vertical && y1 > y2) std::swap(y1, y2);
    if (!vertical && x1 > x2) std::swap(x1, x2);
    // The width is scaled along the axis it extends in: X for a vertical line, Y for a horizontal
    // one.
    if (dc->mappingOn) w = vertical ? dc->ScaleX(w) : dc->ScaleY(w);
    POINT p[2] = {{x1, y1}, {x2, y2}};
    dc->LogicalToDevice(p, 2);
    if (vertical) {
      // Both edges are inclusive, so w pixels are covered: w = 5 reaches from -2 to +2, w = 4 from
      // -2 to +1. No pen adjustment is needed here, and a width scaled down to 0 still leaves one
      // pixel.
      dc->PutRect(dc, Sat32(int64_t(p[0].x) - w / 2), p[0].y, Sat32(int64_t(p[0].x) + (w - 1) / 2), p[1].y, mode, colour);
    } else {
      dc->PutRect(dc, p[0].x, Sat32(int64_t(p[0].y) - w / 2), p[1].x, Sat32(int64_t(p[0].y) + (w - 1) / 2), mode, colour);
    }
    return;
  }
  // DrawStyledLine sets this preference just before drawing and clears it afterwards.
  if (dc->lineModePreference == 2) {
    dc->DrawWideLineNative(x1, y1, x2, y2, w, mode, colour);
    return;
  }
  double ux, uy;
  UnitVector(&ux, &uy, double(x2) - x1, double(y2) - y1);
  // The width is reduced by one pixel before halving: w = 10 with an adjustment of 1 gives 9, and
  // h = 4 to either side of the line.
  int32_t wp = std::max(0, w - g_pen.penAdjust);
  int32_t h = wp / 2;
  // The corners run around the outline, both at the start and then both at the end in reverse side
  // order; swapping two neighbours would make the quad cross itself.
  POINT q[4] = {{Trunc(x1 + h * uy), Trunc(y1 - h * ux)},
                {Trunc(x1 - h * uy), Trunc(y1 + h * ux)},
                {Trunc(x2 - h * uy), Trunc(y2 + h * ux)},
                {Trunc(x2 + h * uy), Trunc(y2 - h * ux)}};
  dc->LogicalToDevice24(q, 4);
  FillQuad(dc, q, 0, mode, colour);
}

// Splits a line into the parallel bands of a compound pen; a low byte of 0 in pen is a plain line.
// Offsets come in pairs, measured from the centre line in units of w / divisor, with the larger
// one first.
void DrawCompoundLine(DeviceCONTEXT* dc, int x1, int y1, int x2, int y2, int w, uint32_t pen,
                      int mode, uint32_t colour) {
  if ((pen & 0xFF) == 0) {
    DrawWideLine(dc, x1, y1, x2, y2, w, mode, colour);
    return;
  }
  const CompoundPEN& row = kCompoundPens[pen & 7];
  double ux, uy;
  UnitVector(&ux, &uy, double(x2) - x1, double(y2) - y1);
  for (int k = 0; k + 1 < row.entries; k += 2) {
    int o1 = row.offsets[k], o2 = row.offsets[k + 1];
    // c is the distance of the band's middle from the centre line, and bw its width. With w = 12,
    // divisor 6 and offsets 3 and 1, c is 4 and bw is 4, so the band covers 2 to 6 on one side.
    double c = double(w) * (o1 + o2) / (2.0 * row.divisor);
    int32_t ox = Trunc(c * uy), oy = Trunc(-c * ux);
    int32_t bw = Low32(int64_t(w) * (o1 - o2) / row.divisor);
    DrawWideLine(dc, Sat32(int64_t(x1) + ox), Sat32(int64_t(y1) + oy), Sat32(int64_t(x2) + ox),
                 Sat32(int64_t(y2) + oy), bw, mode, colour);
  }
}

// Draws the shape at one end of a line: 1 a disc, 2 a triangle, 3 a notched arrowhead, any other
// kind nothing. (ux, uy) must point from the end into the line; a zero vector collapses kinds 2
// and 3 to a point but leaves the disc intact.
void DrawLineEnd(DeviceCONTEXT* dc, int x, int y, int c, double ux, double uy, int mode,
                 uint32_t colour, int kind) {
  if (kind < 1 || kind > 3) return;
  if (kind >= 2) c += 5 * dc->lineScale;
  const double d = c * ux, e = c * uy;
  if (kind == 1) {
    // The halves are split so that the box is exactly c wide also for odd sizes: c = 5 gives -2 to
    // +3.
    dc->FillEllipse(Sat32(int64_t(x) - c / 2), Sat32(int64_t(y) - c / 2), Sat32(int64_t(x) + (c + 1) / 2),
                    Sat32(int64_t(y) + (c + 1) / 2), mode, colour);
    return;
  }
  if (kind == 2) {
    // The tip lies beyond the end. For c = 10 and direction (1, 0) it is at x - 15, and the base
    // corners are at x + 15, y + 10 and y - 10.
    POINT p[3] = {{Trunc(x - 1.5 * d), Trunc(y - 1.5 * e)},
                  {Trunc(x + 1.5 * d - e), Trunc(y + 1.5 * e + d)},
                  {Trunc(x + 1.5 * d + e), Trunc(y + 1.5 * e - d)}};
    // The direct polygon fill takes device points, so p is mapped only on that branch; FillPath
    // gets the logical ones.
    if (!(dc->flags & kDevEngineFills) || dc->nativePreference) {
      dc->FillPath(p, nullptr, 3, mode, colour, 0);
    } else {
      dc->LogicalToDevice24(p, 3);
      FillConvexPolygon(dc, p, 3, mode, colour);
    }
    return;
  }
  // The third point is the notch that makes this shape concave, so it always goes through FillPath
  // and not the convex filler. For c = 10 along (1, 0): tip at x - 10, wings at x + 20 and y ∓ 15,
  // notch at x + 5.
  POINT p[4] = {{Trunc(x - d), Trunc(y - e)},
                {Trunc(x + 2 * d + 1.5 * e), Trunc(y + 2 * e - 1.5 * d)},
                {Trunc(x + 0.5 * d), Trunc(y + 0.5 * e)},
                {Trunc(x + 2 * d - 1.5 * e), Trunc(y + 2 * e + 1.5 * d)}};
  dc->FillPath(p, nullptr, 4, mode, colour, 0);
}

// Draws the end shapes of the open subpath p[first] to p[end - 1]. Bits 8 to 11 of style hold the
// start kind and bits 12 to 15 the end kind, so a 16-bit value below 256 has neither.
void DrawPathEnds(DeviceCONTEXT* dc, const POINT* p, int first, int end, int mode,
                  uint32_t colour, int width, uint32_t style) {
  if ((style & 0xFFFF) < 256 || end - first < 1) return;
  if (style & 0xFF) width *= 2;
  int size = std::max(0, width - g_pen.penAdjust);
  double sx = 0, sy = 0, ex = 0, ey = 0;
  // Repeated points give no direction, so the search goes on to the first point that differs. If
  // all coincide, the direction stays zero.
  for (int i = first + 1; i < end; ++i)
    if (p[i].x != p[first].x || p[i].y != p[first].y) {
      UnitVector(&sx, &sy, double(p[i].x) - p[first].x, double(p[i].y) - p[first].y);
      break;
    }
  for (int i = end - 2; i >= first; --i)
    if (p[i].x != p[end - 1].x || p[i].y != p[end - 1].y) {
      UnitVector(&ex, &ey, double(p[i].x) - p[end - 1].x, double(p[i].y) - p[end - 1].y);
      break;
    }
  DrawLineEnd(dc, p[first].x, p[first].y, size, sx, sy, mode, colour, (style >> 8) & 0xF);
  DrawLineEnd(dc, p[end - 1].x, p[end - 1].y, size, ex, ey, mode, colour, (style >> 12) & 0xF);
}

void DeviceCONTEXT::DrawStyledLine(int x1, int y1, int x2, int y2, int width,
                                   const int32_t* dashes, uint32_t style, int mode,
                                   uint32_t colour) {
  // A width of 0 draws nothing, while a negative one is treated as 1 further down.
  if (width == 0) return;
  if (warpStack) {
    POINT p[2] = {{x1, y1}, {x2, y2}};
    uint8_t t[2] = {kPathMoveTo, kPathLineTo};
    StrokePath(p, t, 2, width, style, mode, colour, 0);
    return;
  }
  const int p = PixelSizeInLogical();
  g_pen.penAdjust = p;
  if (width < 0) width = 1;
  const int outer = BeginDraw();
  // The ends are transformed before length and direction are taken, so dashes are measured along
  // the transformed line.
  if (outer && mappingOn && transformKind != kTransformNone) TransformPointPair(&x1, &y1, &x2, &y2, worldTransform);
  double ux, uy;
  const int32_t len = LineDirection(&uy, &ux, Sat32(int64_t(x2) - x1), Sat32(int64_t(y2) - y1));
  g_pen.ux = ux;
  g_pen.uy = uy;
  const bool compound = (style & 0xFF) != 0;
  DashPATTERN pattern;
  if (HasDashes(dashes)) BuildDashes(&pattern, dashes, width, compound, p);
  // Without dashes the pattern keeps its initial period of 0 and lands here too. The test also
  // protects the loop below, which would not advance on a zero period.
  if (pattern.period <= 0) {
    // Solid, also for a dash pattern whose lengths all come to nothing.
    lineModePreference = nativePreference;
    DrawCompoundLine(this, x1, y1, x2, y2, width, style & 0xFF, mode, colour);
  } else {
    // Keeps the dashes off the native wide line path that DrawWideLine takes for a preference of
    // 2.
    lineModePreference = 0;
    int drawn = 0;
    int64_t base = 0;
    for (; base < len && drawn < kMaxDashes; base += pattern.period) {
      for (int k = 0; k < pattern.count && drawn < kMaxDashes; ++k, ++drawn) {
        // The last dash is cut at the end of the line: with length 40, dash 10 and period 16 the
        // dashes are 0 to 10, 16 to 26 and 32 to 40.
        int64_t d1 = base + pattern.start[k], d2 = std::min<int64_t>(base + pattern.end[k], len);
        if (d1 >= len) break;
        DrawCompoundLine(this, Trunc(x1 + d1 * ux), Trunc(y1 + d1 * uy), Trunc(x1 + d2 * ux),
                         Trunc(y1 + d2 * uy), width, style & 0xFF, mode, colour);
      }
    }
    // Only true when the loop stopped at kMaxDashes.
    if (base < len) {
      // More dashes than are worth drawing: the rest goes solid.
      DrawCompoundLine(this, Trunc(x1 + base * ux), Trunc(y1 + base * uy), x2, y2, width,
                       style & 0xFF, mode, colour);
    }
  }
  int mw = compound ? width * 2 : width;
  int size = std::max(0, mw - p);
  DrawLineEnd(this, x1, y1, size, ux, uy, mode, colour, (style >> 8) & 0xF);
  // The direction is negated so that it points into the line from this end as well.
  DrawLineEnd(this, x2, y2, size, -ux, -uy, mode, colour, (style >> 12) & 0xF);
  lineModePreference = 0;
  EndDraw();
}

// ---------------------------------------------------------------------------------------------
// Arcs and ellipses

int ArcPoints(POINT* out, int32_t cx, int32_t cy, int32_t rx, int32_t ry, double a, double b,
              int max, int32_t unit) {
  // Writes a quadratic spline: the start point, n control points and the end point, n + 2 in all.
  // At least 3 points are needed so that the clamp of n to 1 through max - 2 has a valid range.
  max = std::max(max, 3);
  if (unit <= 0) unit = 1;
  int32_t o = std::max(rx, ry) / unit;
  // Segments per full turn grow with the larger radius, counted in multiples of unit.
  int s = o <= 150 ? 8 : (o <= 1000 ? 12 : (o <= 5000 ? 16 : 24));
  // Angles are in 1/10000 degree and count against the downward y axis, so they are mirrored and
  // the arc runs from b to a.
  double t = kFullTurn - b, m = kFullTurn - a;
  if (!std::isfinite(t) || !std::isfinite(m)) return 0;
  m = t + std::fmod(std::fmod(m - t, kFullTurn) + kFullTurn, kFullTurn);
  // Angles that differ but coincide modulo a turn mean the whole ellipse; equal angles leave an
  // empty sweep.
  if (m == t && b != a) m = t + kFullTurn;
  // The sweep's share of s, rounded up only from three quarters. A full turn with s = 8 gives 2970
  // / 360 = 8, a quarter turn 810 / 360 = 2.
  int n = int(((m - t) * s / 10000 + 90) / 360);
  n = std::clamp(n, 1, max - 2);
  auto rad = [](double v) { return v * kPi / 1800000.0; };
  const double half = rad((m - t) / (2.0 * n));
  // Control points lie outside the curve where neighbouring tangents meet, at 1 / cos of half a
  // segment's angle. The midpoint of two neighbours then falls back on the ellipse, where the
  // segments join.
  const double k = 1.0 / std::cos(half);
  out[0] = {Trunc(rx * std::cos(rad(t)) + cx + 0.5), Trunc(ry * std::sin(rad(t)) + cy + 0.5)};
  for (int i = 1; i <= n; ++i) {
    double ang = rad(t + (2.0 * i - 1) / (2.0 * n) * (m - t));
    out[i] = {Trunc(rx * k * std::cos(ang) + cx + 0.5), Trunc(ry * k * std::sin(ang) + cy + 0.5)};
  }
  out[n + 1] = {Trunc(rx * std::cos(rad(m)) + cx + 0.5), Trunc(ry * std::sin(rad(m)) + cy + 0.5)};
  return n + 2;
}

// Builds one of three outlines by r: -1 an ellipse of 13 points, 0 a plain rectangle of 4,
// anything else a rounded rectangle of 16, so p and t need room for 16. Only the ellipse starts
// with a move; the other two start with a line.
int BuildEllipsePath(POINT* p, uint8_t* t, int x1, int y1, int x2, int y2, int r) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int32_t hw = Low32((int64_t(x2) - x1) >> 1), hh = Low32((int64_t(y2) - y1) >> 1);
  // Distance of a cubic control point from the corner of the box, about 0.4477 of the radius,
  // rounded to nearest. A half width of 100 gives 45, which puts the control point 55 from the
  // middle.
  auto k = [](int32_t v) { return Low32((int64_t(v) * 1922922357 + (int64_t(1) << 31)) >> 32); };
  if (r == -1) {
    const int32_t xm = Low32((int64_t(x1) + x2) >> 1), ym = Low32((int64_t(y1) + y2) >> 1);
    const int32_t kw = k(hw), kh = k(hh);
    const POINT pts[13] = {{x1, ym}, {x1, y1 + kh}, {x1 + kw, y1}, {xm, y1}, {x2 - kw, y1},
                           {x2, y1 + kh}, {x2, ym}, {x2, y2 - kh}, {x2 - kw, y2}, {xm, y2},
                           {x1 + kw, y2}, {x1, y2 - kh}, {x1, ym}};
    for (int i = 0; i < 13; ++i) {
      p[i] = pts[i];
      t[i] = i == 0 ? kPathMoveTo : kPathCubicTo;
    }
    return 13;
  }
  if (r == 0) {
    p[0] = {x1, y1}; p[1] = {x2, y1}; p[2] = {x2, y2}; p[3] = {x1, y2};
    t[0] = t[1] = t[2] = t[3] = kPathLineTo;
    return 4;
  }
  // Half the shorter side is the most a corner may take, otherwise opposite corners would overlap.
  r = std::min({r, hw, hh});
  if (r < 0) r = 0;
  const int32_t kr = k(r);
  const POINT pts[16] = {{x1, y1 + r}, {x1, y1 + kr}, {x1 + kr, y1}, {x1 + r, y1},
                         {x2 - r, y1}, {x2 - kr, y1}, {x2, y1 + kr}, {x2, y1 + r},
                         {x2, y2 - r}, {x2, y2 - kr}, {x2 - kr, y2}, {x2 - r, y2},
                         {x1 + r, y2}, {x1 + kr, y2}, {x1, y2 - kr}, {x1, y2 - r}};
  for (int i = 0; i < 16; ++i) {
    p[i] = pts[i];
    // Each corner is four points: a line to where it starts, then one cubic around it.
    t[i] = (i % 4 == 0) ? kPathLineTo : kPathCubicTo;
  }
  return 16;
}

// Builds the arc as cubics, one for each quarter it touches, walking from b down to a. Angles
// equal modulo a turn give just the starting move, which is why DrawArc sends full turns to
// BuildEllipsePath.
int BuildArcPath(POINT* p, uint8_t* t, int x1, int y1, int x2, int y2, int a, int b) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int64_t A = ((int64_t(a) % kFullTurn) + kFullTurn) % kFullTurn;
  int64_t B = ((int64_t(b) % kFullTurn) + kFullTurn) % kFullTurn;
  while (B < A) B += kFullTurn;
  const double cx = double((int64_t(x1) + x2) >> 1), cy = double((int64_t(y1) + y2) >> 1);
  const double rx = double((int64_t(x2) - x1) >> 1), ry = double((int64_t(y2) - y1) >> 1);
  auto rad = [](double v) { return v * kPi / 1800000.0; };
  auto offset = [&](double ang) { return std::pair<double, double>(rx * std::cos(rad(ang)), -ry * std::sin(rad(ang))); };
  int n = 0;
  auto [sx, sy] = offset(double(B));
  p[n] = {RoundUp(cx + sx), RoundUp(cy + sy)};
  t[n++] = kPathMoveTo;
  int64_t f = B;
  // Stops before a cubic that would not fit in kMaxArcPathPoints.
  while (f > A && n + 3 <= kMaxArcPathPoints) {
    // The next quarter-turn boundary strictly below f. From B = 1200000 to A = 300000 the pieces
    // are 1200000 to 900000 and 900000 to 300000; without the - 1, f on a boundary would never
    // advance.
    int64_t e = ((f - 1) / 900000) * 900000;
    if (e < A) e = A;
    const double phi = rad(double(f - e) / 2);
    // M is how far each control point lies from its end toward the point where the tangents meet,
    // (tx, ty). For a quarter turn phi is 45 degrees and M is about 0.5523.
    const double M = 4 * std::cos(phi) / (3 * (1 + std::cos(phi))), N = 1 - M;
    const double mid = double(f + e) / 2;
    const double tx = rx / std::cos(phi) * std::cos(rad(mid)), ty = -ry / std::cos(phi) * std::sin(rad(mid));
    auto [fx, fy] = offset(double(f));
    auto [ex0, ey0] = offset(double(e));
    const double ex = std::floor(ex0 + 0.5), ey = std::floor(ey0 + 0.5);
    p[n] = {RoundUp(cx + N * fx + M * tx), RoundUp(cy + N * fy + M * ty)};
    p[n + 1] = {RoundUp(cx + N * ex + M * tx), RoundUp(cy + N * ey + M * ty)};
    p[n + 2] = {RoundUp(cx + ex), RoundUp(cy + ey)};
    t[n] = t[n + 1] = t[n + 2] = kPathCubicTo;
    n += 3;
    f = e;
  }
  return n;
}

void MidpointEllipse(int cx32, int cy32, int rx, int ry, DeviceCONTEXT* dc, int mode, uint32_t colour) {
  const int64_t cx = cx32, cy = cy32;
  if (!dc->PutPixel || rx < 0 || ry < 0) return;
  // Radii of screen-sized ellipses at most; 64-bit decisions.
  rx = std::min(rx, 1 << 20);
  // With radii up to 2^20, terms such as 2 * rx2 * y stay within 2^61 and fit int64_t.
  ry = std::min(ry, 1 << 20);
  // Mirrors one point into all four quadrants; the tests keep points on an axis from being written
  // twice.
  auto plot = [&](int64_t x, int64_t y) {
    const int32_t px = Sat32(cx + x), nx = Sat32(cx - x), py = Sat32(cy + y), ny = Sat32(cy - y);
    dc->PutPixel(dc, px, py, mode, colour);
    if (x != 0) dc->PutPixel(dc, nx, py, mode, colour);
    if (y != 0) dc->PutPixel(dc, px, ny, mode, colour);
    if (x != 0 && y != 0) dc->PutPixel(dc, nx, ny, mode, colour);
  };
  const int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t d = ry2 - rx2 * ry + rx2 / 4;
  // The flat part of the curve, where x advances on each step and y drops only when the decision
  // asks for it.
  while (2 * ry2 * x < 2 * rx2 * y) {
    plot(x, y);
    if (d > 0) {
      y -= 1;
      d -= 2 * rx2 * y;
    }
    x += 1;
    d += 2 * ry2 * x + ry2;
  }
  // Carries the decision value over to the steep part, where the roles swap and y drops on each
  // step until it passes 0.
  d += (3 * (rx2 - ry2) / 2 - (2 * rx2 * y + 2 * ry2 * x)) / 2;
  while (y >= 0) {
    plot(x, y);
    if (d < 0) {
      x += 1;
      d += 2 * ry2 * x;
    }
    y -= 1;
    d += rx2 - 2 * rx2 * y;
  }
}

namespace {

// Looks at the matrix only; the offsets may still shift the picture, so DrawArc adds them to the
// centre itself.
bool IsIdentityXform(const FixedXFORM* xf) {
  return xf->m0 == kFix24One && xf->m1 == 0 && xf->m2 == 0 && xf->m3 == kFix24One;
}

void ApplyXform(POINT* p, int n, const FixedXFORM* xf) {
  if (!xf) return;
  const int32_t m[4] = {xf->m0, xf->m1, xf->m2, xf->m3};
  MapPointsFixed(p, m, xf->ox, xf->oy, xf->dx, xf->dy, n);
}

// Draws the end shape of an arc at the given angle. The direction is the tangent toward growing
// angles, which leads into the arc at its start and is reversed for its end.
void DrawArcEndMarker(DeviceCONTEXT* dc, int cx, int cy, int rx, int ry, int angle, int size,
                      int mode, uint32_t colour, const FixedXFORM* xf, bool isEnd, int kind,
                      bool transformHere) {
  const double phi = (double(kFullTurn) - angle) * kPi / 1800000.0;
  POINT pt{Trunc(cx + rx * std::cos(phi)), Trunc(cy + ry * std::sin(phi))};
  POINT v{Trunc(rx * std::sin(phi)), Trunc(-ry * std::cos(phi))};
  if (isEnd) v = {-v.x, -v.y};
  if (xf) {
    ApplyXform(&pt, 1, xf);
    const int32_t m[4] = {xf->m0, xf->m1, xf->m2, xf->m3};
    // A direction must not be shifted, so it takes the matrix without the offsets.
    MapPointsAboutOrigin(&v, m, 0, 0, 1);
  }
  double vx = v.x, vy = v.y;
  if (transformHere) {
    // A warp has no single matrix, so the direction is found by sending the point and a second one
    // beside it through transform and warp and taking the difference. The step is limited to 4096
    // to stay near the point.
    if (dc->warpStack) {
      int32_t big = std::max(std::abs(v.x), std::abs(v.y));
      if (big > 4096) {
        v.x = ShiftDiv64(v.x, 12, big);
        v.y = ShiftDiv64(v.y, 12, big);
      }
      POINT two[2] = {pt, {pt.x + v.x, pt.y + v.y}};
      if (dc->transformKind != kTransformNone) TransformPoints(two, dc->worldTransform, 2);
      POINT* pp = two;
      uint8_t* tt = nullptr;
      ApplyPointWarps(dc->warpStack, &pp, &tt, 2, 1, 0);
      pt = two[0];
      vx = double(two[1].x) - two[0].x;
      vy = double(two[1].y) - two[0].y;
    } else if (dc->transformKind != kTransformNone) {
      TransformPoints(&pt, dc->worldTransform, 1);
      const WorldMATRIX& w = dc->worldTransform;
      double nx = w.a * vx + w.c * vy, ny = w.b * vx + w.d * vy;
      vx = nx;
      vy = ny;
    }
  }
  double len = std::sqrt(vx * vx + vy * vy);
  // A tangent that vanished gives a zero direction instead of a division by almost nothing.
  double ux = len < 1e-8 ? 0 : vx / len, uy = len < 1e-8 ? 0 : vy / len;
  DrawLineEnd(dc, pt.x, pt.y, size, ux, uy, mode, colour, kind);
}

}  // namespace

void DeviceCONTEXT::DrawArc(int x1, int y1, int x2, int y2, int a, int b, int width,
                            const FixedXFORM* xf, uint32_t style, int mode, uint32_t colour,
                            int transformHere) {
  const int p = PixelSizeInLogical();
  g_pen.penAdjust = p;
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  // Anything wider than a pixel, or compound, is stroked as a path; the rest of the method draws
  // hairlines.
  if (width > p || (style & 0xFF) != 0) {
    POINT pts[kMaxArcPathPoints];
    uint8_t types[kMaxArcPathPoints];
    const bool full = int64_t(b) == int64_t(a) + kFullTurn;
    int n = full ? BuildEllipsePath(pts, types, x1, y1, x2, y2, -1)
                 : BuildArcPath(pts, types, x1, y1, x2, y2, a, b);
    // StrokePath gets untransformed points, so the caller's draw is closed around it, letting it
    // begin its own outermost one. BeginDraw afterwards restores the nesting that the caller's
    // EndDraw expects.
    if (transformHere) EndDraw();
    ApplyXform(pts, n, xf);
    StrokePath(pts, types, n, width, style, mode, colour, full ? 1 : 0);
    if (transformHere) BeginDraw();
    return;
  }
  POINT box[2] = {{x1, y1}, {x2, y2}};
  LogicalToDevice24(box, 2);
  const int64_t X1 = std::min(box[0].x, box[1].x), X2 = std::max(box[0].x, box[1].x);
  const int64_t Y1 = std::min(box[0].y, box[1].y), Y2 = std::max(box[0].y, box[1].y);
  const bool full = a == 0 && b == kFullTurn;
  // The midpoint method handles only complete, axis-parallel ellipses, here with sides below
  // 0x80000 in 24.8, which is 2048 pixels.
  if (full && (!xf || IsIdentityXform(xf)) && !transformHere && X2 - X1 < 0x80000 && Y2 - Y1 < 0x80000) {
    if (xf) {
      POINT c{Low32(((int64_t(x1) + x2) >> 1) + xf->dx - xf->ox), Low32(((int64_t(y1) + y2) >> 1) + xf->dy - xf->oy)};
      LogicalToDevice(&c, 1);
      // The radii are half the 24.8 box sides, (side + 128) >> 9: a half pixel of radius rounds
      // up only from three quarters, unlike PixelOf24 of the half side.
      MidpointEllipse(c.x, c.y, Low32((X2 - X1 + 128) >> 9), Low32((Y2 - Y1 + 128) >> 9), this, mode, colour);
    } else {
      // Halves and drops the 8 fraction bits in one rounded shift: edges at 0 and 2560, ten pixels
      // apart, give (2560 + 256) >> 9 = 5 for centre and radius.
      MidpointEllipse(Low32((X1 + X2 + 256) >> 9), Low32((Y1 + Y2 + 256) >> 9), Low32((X2 - X1 + 256) >> 9),
                      Low32((Y2 - Y1 + 256) >> 9), this, mode, colour);
    }
    return;
  }
  SetScanBandRows(clipRect.top, clipRect.bottom);
  POINT pts[kMaxArcPoints + 2];
  int n = ArcPoints(pts, Low32((int64_t(x1) + x2) / 2), Low32((int64_t(y1) + y2) / 2),
                    Low32((int64_t(x2) - x1) / 2), Low32((int64_t(y2) - y1) / 2), a, b, kMaxArcPoints,
                    lineScale * 256);
  if (n < 2) return;
  // The order matters: the arc's own matrix, the world transform, the warps, and last the mapping
  // to device units.
  ApplyXform(pts, n, xf);
  if (transformHere) {
    if (transformKind != kTransformNone) TransformPoints(pts, worldTransform, n);
    POINT* pp = pts;
    uint8_t* tt = nullptr;
    if (warpStack) ApplyPointWarps(warpStack, &pp, &tt, n, 1, 0);
  }
  LogicalToDevice24(pts, n);
  if (PutPixel) PutPixel(this, PixelOf24(pts[0].x), PixelOf24(pts[0].y), mode, colour);
  DrawHairlineSpline(this, pts, n, mode, colour);
}

void DeviceCONTEXT::DrawEllipse(int x1, int y1, int x2, int y2, const FixedXFORM* xf, int a,
                                int b, int width, const int32_t* dashes, uint32_t style, int mode,
                                uint32_t colour, int fill, int fillMode, uint32_t fillColour) {
  // An empty box returns before BeginDraw, so there is nothing to close.
  if (x1 == x2 || y1 == y2) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int outer = BeginDraw();
  const bool transformHere = outer && mappingOn && (transformKind != kTransformNone || warpStack);
  const int32_t cx = Low32((int64_t(x1) + x2) / 2), cy = Low32((int64_t(y1) + y2) / 2);
  const int32_t rx = Low32((int64_t(x2) - x1) / 2), ry = Low32((int64_t(y2) - y1) / 2);
  const int p = PixelSizeInLogical();
  // The interior is filled before the outline so that the outline lies on top. The fill covers the
  // whole ellipse, whatever a and b are.
  if (fill) {
    POINT pts[kMaxArcPoints + 2];
    uint8_t types[kMaxArcPoints + 2];
    int n = ArcPoints(pts, cx, cy, rx, ry, 0, kFullTurn, kMaxArcPoints, lineScale);
    ApplyXform(pts, n, xf);
    for (int i = 0; i < n; ++i) types[i] = i == 0 ? kPathMoveTo : kPathQuadTo;
    if (transformHere) {
      if (transformKind != kTransformNone) TransformPoints(pts, worldTransform, n);
      POINT* pp = pts;
      uint8_t* tt = types;
      if (warpStack) ApplyPointWarps(warpStack, &pp, &tt, n, 1, 0);
    }
    FillPath(pts, types, n, fillMode, fillColour, 0);
  }
  if (width != 0) {
    int64_t B = b;
    while (B < a) B += kFullTurn;
    while (B > int64_t(a) + kFullTurn) B -= kFullTurn;
    DashPATTERN pattern;
    const bool compound = (style & 0xFF) != 0;
    // A width of -1 asks for a hairline, which is never dashed and is handed to DrawArc as width
    // 1.
    if (width != -1 && HasDashes(dashes)) BuildDashes(&pattern, dashes, width, compound, p);
    if (width == -1 || pattern.period <= 0) {
      // The end kinds are masked off because the markers are drawn separately below.
      DrawArc(x1, y1, x2, y2, a, Low32(B), width == -1 ? 1 : width, xf, style & 0xFF, mode, colour,
              transformHere);
    } else {
      // Mean radius, a quarter of width plus height, times the sweep in radians. A 100 by 100 box
      // over a full turn gives about 314.
      const double arcLen = (double(x2) - x1 + double(y2) - y1) * double(B - a) * kPi / 7200000.0;
      // A whole number of periods is spread over the sweep so that the pattern is not cut at the
      // end. A length of 314 with period 16 gives 19 repeats of 189473 angle units, in which a
      // dash of 10 covers 118420.
      int64_t reps = std::clamp<int64_t>(int64_t(arcLen / double(pattern.period)), 1, kMaxDashes);
      const int64_t span = (B - a) / reps;
      for (int64_t r = 0; r < reps; ++r) {
        for (int k = 0; k < pattern.count; ++k) {
          int64_t s = a + r * span + pattern.start[k] * span / pattern.period;
          int64_t e = a + r * span + pattern.end[k] * span / pattern.period;
          if (e > s) DrawArc(x1, y1, x2, y2, Low32(s), Low32(e), width, xf, style & 0xFF, mode, colour, transformHere);
        }
      }
    }
    const bool fullTurn = B - a == kFullTurn;
    const int startKind = (style >> 8) & 0xF, endKind = (style >> 12) & 0xF;
    // A closed ellipse has no ends, and hairlines carry no markers.
    if (width != -1 && !fullTurn && (startKind || endKind)) {
      int size = std::max(0, (compound ? width * 2 : width) - p);
      DrawArcEndMarker(this, cx, cy, rx, ry, a, size, mode, colour, xf, false, startKind, transformHere);
      DrawArcEndMarker(this, cx, cy, rx, ry, Low32(B), size, mode, colour, xf, true, endKind, transformHere);
    }
  }
  EndDraw();
}
