// Arcs, pies, chords and Bezier curves as flattened polylines and polygons; flood fills as
// regions of the connected pixels.

#include "platform/gdi/gdi_curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/gdi_object.h"

using namespace platform;

namespace {

// Segments of a flattened curve: enough that a chord strays less than about half a pixel from
// an arc of that radius, bounded so that a huge box costs no more than a few thousand points.
constexpr int kMinArcSegments = 8;
constexpr int kMaxArcSegments = 4096;
constexpr int kMaxBezierSegments = 256;
// Coordinates beyond this are far outside any device; curves that reach them are not drawn.
constexpr double kCoordLimit = double(1 << 24);

// The step between points is about 1/sqrt(radius) radians, which keeps the gap between chord and
// arc near 1/8 pixel at any radius until the upper clamp takes over. A full circle of radius 100
// gives 10 * 6.283, rounded up to 63 segments.
int SegmentsFor(double radius, double sweep) {
  const double perRadian = std::sqrt(std::max(radius, 1.0));
  const double n = std::ceil(perRadian * std::fabs(sweep));
  return int(std::clamp(n, double(kMinArcSegments), double(kMaxArcSegments)));
}

// Each edge is widened to double before fabs, so INT_MIN has a magnitude too. The bound also keeps
// the rounded arc points within the range of LONG.
bool Sane(int left, int top, int right, int bottom) {
  return std::fabs(double(left)) < kCoordLimit && std::fabs(double(right)) < kCoordLimit &&
         std::fabs(double(top)) < kCoordLimit && std::fabs(double(bottom)) < kCoordLimit;
}

// The ellipse's parameter angle (counter-clockwise on the screen, y down) of the ray through p.
double RayAngle(double cx, double cy, double rx, double ry, int px, int py) {
  // Dividing by the radii maps the ellipse onto a unit circle, so the result is a parameter angle,
  // not the geometric one. In the box 0,0,200,100 the point (200,0) gives dx 1 and dy -1, hence 45
  // degrees, and the curve point at that parameter does lie on the ray. The 0.5 floor avoids a
  // division by zero for a flat box.
  const double dx = (px - cx) / std::max(rx, 0.5), dy = (py - cy) / std::max(ry, 0.5);
  // A point at the centre defines no ray; it counts as pointing right.
  if (dx == 0 && dy == 0) return 0;
  return std::atan2(-dy, dx);
}

bool Clockwise(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d && d->state.arcDirection == AD_CLOCKWISE;
}

}  // namespace

namespace platform {

// Appends to `out` without clearing it, which lets ArcTo put the current position in front.
// Swapped box edges give the same ellipse because the radii are absolute values.
void FlattenArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                bool clockwise, std::vector<POINT>* out) {
  // A refused box leaves `out` as it was; callers notice only by its size.
  if (!Sane(left, top, right, bottom)) return;
  const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
  const double rx = std::fabs(double(right) - left) / 2, ry = std::fabs(double(bottom) - top) / 2;
  const double a0 = RayAngle(cx, cy, rx, ry, xStart, yStart);
  double a1 = RayAngle(cx, cy, rx, ry, xEnd, yEnd);
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // Both angles come from atan2, so their difference is at most one turn either way and a single
  // correction gives it the sign of the direction. From 90 to 0 degrees the difference is -90:
  // clockwise keeps it, counter-clockwise turns it into +270. Equal rays give 0, which both
  // branches widen to a full turn.
  double sweep = a1 - a0;
  if (clockwise) {
    if (sweep >= 0) sweep -= kTwoPi;
  } else if (sweep <= 0) {
    sweep += kTwoPi;
  }
  const int n = SegmentsFor(std::max(rx, ry), sweep);
  // Both ends are included, so n segments yield n + 1 points. The sine is subtracted because y
  // grows downwards.
  for (int i = 0; i <= n; ++i) {
    const double t = a0 + sweep * i / n;
    out->push_back({LONG(std::lround(cx + rx * std::cos(t))), LONG(std::lround(cy - ry * std::sin(t)))});
  }
}

void FlattenBezier(POINT p0, POINT p1, POINT p2, POINT p3, std::vector<POINT>* out) {
  // The length of the control polygon is never less than that of the curve, so it serves as a
  // cheap upper estimate for choosing the segment count.
  const double length = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y) +
                        std::hypot(double(p2.x) - p1.x, double(p2.y) - p1.y) +
                        std::hypot(double(p3.x) - p2.x, double(p3.y) - p2.y);
  // Nothing is appended for such a segment, so in a chain the next one starts from the last point
  // that was added.
  if (!(length < kCoordLimit)) return;
  // A length of 100 gives 20 segments. When all four points coincide the length is 0 and the lower
  // clamp still yields one segment, so the end point is emitted.
  const int n = int(std::clamp(std::ceil(std::sqrt(length) * 2), 1.0, double(kMaxBezierSegments)));
  // Starting at 1 avoids repeating p0, which the caller already holds. At i == n the weights are
  // 0, 0, 0 and 1, so the last point is exactly p3 and consecutive segments join without a gap.
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    out->push_back({LONG(std::lround(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x)),
                    LONG(std::lround(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y))});
  }
}

}  // namespace platform

// Valid directions are 1 and 2, so a result of 0 can only mean failure, and the state is then
// unchanged.
int SetArcDirection(HDC dc, int direction) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  const int previous = d->state.arcDirection;
  d->state.arcDirection = direction;
  return previous;
}

int GetArcDirection(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.arcDirection : 0;
}

// Success means that the context was valid: a box refused by FlattenArc draws nothing and still
// returns TRUE.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (!AsDC(dc)) return FALSE;
  std::vector<POINT> points;
  FlattenArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, Clockwise(dc), &points);
  if (points.size() >= 2) Polyline(dc, points.data(), int(points.size()));
  return TRUE;
}

BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  // Seeding the list with the current position makes the connecting line part of the same
  // polyline. If FlattenArc adds nothing, the size stays 1 and the position does not move.
  std::vector<POINT> points{d->state.position};
  FlattenArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, Clockwise(dc), &points);
  if (points.size() >= 2) {
    Polyline(dc, points.data(), int(points.size()));
    d->state.position = points.back();
  }
  return TRUE;
}

// A positive sweep runs counter-clockwise whatever the context's arc direction is. NaN and
// infinite angles are refused because they would otherwise reach the integer conversions below.
BOOL AngleArc(HDC dc, int x, int y, DWORD radius, float startDegrees, float sweepDegrees) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || radius > DWORD(kCoordLimit) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return FALSE;
  const double r = radius, a0 = startDegrees * std::numbers::pi / 180, sweep = sweepDegrees * std::numbers::pi / 180;
  std::vector<POINT> points{d->state.position};
  const int n = SegmentsFor(r, std::min(std::fabs(sweep), 8 * std::numbers::pi));
  for (int i = 0; i <= n; ++i) {
    const double t = a0 + sweep * i / n;
    points.push_back({LONG(std::lround(x + r * std::cos(t))), LONG(std::lround(y - r * std::sin(t)))});
  }
  // No size check is needed here: the segment minimum guarantees the starting position plus at
  // least nine arc points.
  Polyline(dc, points.data(), int(points.size()));
  d->state.position = points.back();
  return TRUE;
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (!AsDC(dc)) return FALSE;
  std::vector<POINT> points;
  FlattenArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, Clockwise(dc), &points);
  if (points.empty()) return TRUE;
  // The centre follows the arc's end, so the polygon's edges run along the arc, in to the centre
  // and, by closing, back out to the start.
  points.push_back({LONG((int64_t(left) + right) / 2), LONG((int64_t(top) + bottom) / 2)});
  return Polygon(dc, points.data(), int(points.size()));
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  if (!AsDC(dc)) return FALSE;
  std::vector<POINT> points;
  FlattenArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, Clockwise(dc), &points);
  // The closing edge of the polygon, from last point to first, is the chord itself.
  if (points.size() < 2) return TRUE;
  return Polygon(dc, points.data(), int(points.size()));
}

BOOL PolyBezier(HDC dc, const POINT* points, DWORD count) {
  if (!AsDC(dc) || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
  std::vector<POINT> flat{points[0]};
  // With 7 points the loop runs at i = 1 and i = 4. FlattenBezier takes its points by value, so
  // passing flat.back() stays valid although the vector may reallocate while it grows.
  for (DWORD i = 1; i + 2 < count; i += 3) FlattenBezier(flat.back(), points[i], points[i + 1], points[i + 2], &flat);
  if (flat.size() >= 2) Polyline(dc, flat.data(), int(flat.size()));
  return TRUE;
}

BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !points || count < 3 || count % 3 != 0) return FALSE;
  std::vector<POINT> flat{d->state.position};
  for (DWORD i = 0; i + 2 < count; i += 3) {
    const POINT p0 = flat.back();
    FlattenBezier(p0, points[i], points[i + 1], points[i + 2], &flat);
  }
  if (flat.size() >= 2) Polyline(dc, flat.data(), int(flat.size()));
  // The position moves to the last point given, even when FlattenBezier refused a segment and the
  // drawn line ends earlier.
  d->state.position = points[count - 1];
  return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
  DeviceContextObject* d = AsDC(dc);
  // The upper bound keeps the size, including the extra starting point, within an int.
  if (!d || !points || count == 0 || count > (1u << 24)) return FALSE;
  std::vector<POINT> all{d->state.position};
  all.insert(all.end(), points, points + count);
  Polyline(dc, all.data(), int(all.size()));
  d->state.position = points[count - 1];
  return TRUE;
}

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylineCount) {
  if (!AsDC(dc) || !points || !counts) return FALSE;
  const POINT* p = points;
  for (DWORD i = 0; i < polylineCount; ++i) {
    if (counts[i] >= 2) Polyline(dc, p, int(counts[i]));
    // The pointer advances past runs too short to draw as well, or later polylines would start at
    // the wrong point. Counts 3, 1, 2 draw points 0 to 2 and 4 to 5.
    p += counts[i];
  }
  return TRUE;
}

BOOL FloodFill(HDC dc, int x, int y, COLORREF border) { return ExtFloodFill(dc, x, y, border, FLOODFILLBORDER); }

// Collects the connected pixels as spans first and paints them with one FillRgn at the end. The
// pixels tested during the search are therefore still the old ones, and the brush's colour cannot
// affect what counts as connected.
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  const Raster r = d->raster();
  if (!r.valid() || x < 0 || y < 0 || x >= r.width || y >= r.height) return FALSE;
  auto visible = [&](int px, int py) { return !d->state.clip || d->state.clip->Contains(px, py); };
  if (!visible(x, y)) return FALSE;
  // Only the low 24 bits take part in the comparison, here and in `fillable`.
  Pixel32 key = ColorToPixel(dc, color) & 0x00FFFFFF;
  // A monochrome raster holds just two colours, so the key is snapped to the nearer one; otherwise
  // it might match no pixel.
  if (r.mono) key = NearestMono(key);
  const bool surface = type == FLOODFILLSURFACE;
  auto fillable = [&](int px, int py) {
    const bool same = (r.row(py)[px] & 0x00FFFFFF) == key;
    return (surface ? same : !same) && visible(px, py);
  };
  if (!fillable(x, y)) return FALSE;
  // Span filling over a mark map, so that each pixel is looked at a bounded number of times.
  std::vector<uint8_t> done(size_t(r.width) * size_t(r.height), 0);
  std::vector<std::vector<Span>> rows(size_t(r.height));
  std::vector<POINT> stack{{x, y}};
  while (!stack.empty()) {
    const POINT p = stack.back();
    stack.pop_back();
    const int py = p.y;
    // A pixel can be pushed from the row above and from the row below, so it may already be filled
    // when popped.
    if (done[size_t(py) * r.width + p.x] || !fillable(p.x, py)) continue;
    int x1 = p.x, x2 = p.x + 1;
    while (x1 > 0 && !done[size_t(py) * r.width + x1 - 1] && fillable(x1 - 1, py)) --x1;
    while (x2 < r.width && !done[size_t(py) * r.width + x2] && fillable(x2, py)) ++x2;
    std::fill(done.begin() + ptrdiff_t(size_t(py) * r.width + x1), done.begin() + ptrdiff_t(size_t(py) * r.width + x2), 1);
    rows[size_t(py)].push_back({x1, x2});
    // Only pixels straight above and below the span are tried, so the fill does not pass through
    // diagonal gaps.
    for (int ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= r.height) continue;
      bool inRun = false;
      for (int nx = x1; nx < x2; ++nx) {
        const bool open = !done[size_t(ny) * r.width + nx] && fillable(nx, ny);
        // One seed per open run is enough, since the span grows both ways when popped. Under a
        // span 2 to 8, open pixels at 2, 3 and 6 push only 2 and 6.
        if (open && !inRun) stack.push_back({nx, ny});
        inRun = open;
      }
    }
  }
  std::vector<RegionBand> bands;
  for (int row = 0; row < r.height; ++row) {
    auto& spans = rows[size_t(row)];
    if (spans.empty()) continue;
    // The stack yields the spans of a row in no particular order; the band gets them from left to
    // right.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x1 < b.x1; });
    bands.push_back({row, row + 1, std::move(spans)});
  }
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // The handle is created empty only to have a region object, whose contents are then replaced by
  // the collected bands.
  if (RegionObject* obj = AsRegion(region)) obj->region = Region::FromBands(std::move(bands));
  FillRgn(dc, region, d->state.brush);
  DeleteObject(region);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->state.pen;
    case OBJ_BRUSH: return d->state.brush;
    case OBJ_PAL: return d->state.palette;
    case OBJ_FONT: return d->state.font;
    case OBJ_BITMAP: return d->state.bitmap;
    default: return nullptr;
  }
}
