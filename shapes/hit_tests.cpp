// Geometric hit tests of ellipses, sectors, arc bands and segments.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "shapes/geometry.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
using Wide = __int128;

// Brings a into [start, start + 2 pi]. The reduction is by remainder, not by repeated steps, so
// that a huge angle from a title cannot stall the hit test.
double IntoTurnFrom(double start, double a) {
  if (a - start > kTwoPi) {
    // A remainder of 0 means whole turns above start. It becomes a full turn rather than 0, so a
    // sweep from 0 to 4 pi stays a complete circle instead of shrinking to nothing.
    double d = std::fmod(a - start, kTwoPi);
    a = start + (d == 0 ? kTwoPi : d);
  }
  if (a < start) {
    // From below, the angle is lifted by whole turns: with start 0, -pi/2 gives d = pi/2 and the
    // result 3 pi/2.
    double d = std::fmod(start - a, kTwoPi);
    a = d == 0 ? start : start + kTwoPi - d;
  }
  return a;
}

// Callers first bring end and a to start or above with IntoTurnFrom, so this normally means start
// < a < end, with both limits excluded. It is also true when all three are equal.
bool InSweep(double start, double end, double a) { return (start < a) == (a < end); }

}  // namespace

// Stretches the shorter axis until the ellipse is a circle, then compares squared distances. For
// the box (0, 0, 200, 100) and the point (100, 90), v is 40 * 200 / 100 = 80 and the radius 100,
// so 6400 < 10000 and the point is inside. A point exactly on the curve is outside.
bool PointInEllipse(POINT p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  RECT b = NormalizedRect({left, top, right, bottom});
  if (b.left == b.right || b.top == b.bottom) return false;
  if (p.x < b.left || p.x > b.right || p.y < b.top || p.y > b.bottom) return false;
  int64_t w = int64_t(b.right) - b.left, h = int64_t(b.bottom) - b.top;
  int64_t cx = (int64_t(b.left) + b.right) / 2, cy = (int64_t(b.top) + b.bottom) / 2;
  // Scaled offsets and their squares can exceed 64 bits for large coordinates, so they are held in
  // 128.
  Wide u, v, radius;
  if (w < h) {
    u = Wide(p.x - cx) * h / w;
    v = p.y - cy;
    radius = h / 2;
  } else {
    u = p.x - cx;
    v = Wide(p.y - cy) * w / h;
    radius = w / 2;
  }
  return u * u + v * v < radius * radius;
}

bool EllipseContainsRect(POINT p, const RECT& box) { return PointInEllipse(p, box.left, box.top, box.right, box.bottom); }

// The answer rests on the four corners alone and the first one inside settles it.
bool RectCornerInEllipse(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom},
                            {rect.right, rect.bottom}};
  for (POINT c : corners)
    if (PointInEllipse(c, left, top, right, bottom)) return true;
  return false;
}

bool RectTouchesEllipse(const RECT& rect, const RECT& box) {
  return RectCornerInEllipse(rect, box.left, box.top, box.right, box.bottom);
}

bool PointInArcSector(POINT p, int32_t left, int32_t top, int32_t right, int32_t bottom, double start,
                      double end) {
  if (right == left || bottom == top) return false;
  // An infinite or NaN angle would come out of fmod as NaN and make the sweep comparison
  // meaningless.
  if (!std::isfinite(start) || !std::isfinite(end)) return false;
  int64_t cx = (int64_t(left) + right) / 2, cy = (int64_t(top) + bottom) / 2;
  // Maps the box to -100..100 on both axes, so the ellipse becomes a circle with the squared
  // radius 10000 tested below.
  int64_t nx = (p.x - cx) * 200 / (int64_t(right) - left);
  int64_t ny = (p.y - cy) * 200 / (int64_t(bottom) - top);
  if (Wide(nx) * nx + Wide(ny) * ny >= 10000) return false;
  end = IntoTurnFrom(start, end);
  // Atan2Positive sees y growing downward, so subtracting from a full turn gives counter-clockwise
  // angles. A point straight above the centre has ny < 0, which yields 3 pi/2 and then pi/2.
  // Angles are measured after the scaling, not on the unscaled ellipse.
  double a = IntoTurnFrom(start, kTwoPi - Atan2Positive(double(ny), double(nx)));
  return InSweep(start, end, a);
}

bool PointInArcSectorBox(POINT p, const RECT& box, double start, double end) {
  return PointInArcSector(p, box.left, box.top, box.right, box.bottom, start, end);
}

bool RectCornerInArcSector(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           double start, double end) {
  const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom},
                            {rect.right, rect.bottom}};
  for (POINT c : corners)
    if (PointInArcSector(c, left, top, right, bottom, start, end)) return true;
  return false;
}

bool RectTouchesArc(const RECT& rect, const RECT& box, double start, double end) {
  return RectCornerInArcSector(rect, box.left, box.top, box.right, box.bottom, start, end);
}

bool RectInArcBand(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom, double start,
                   double end, int32_t g) {
  int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
  if (w == 0 || h == 0) return false;
  if (!std::isfinite(start) || !std::isfinite(end)) return false;
  int64_t cx = (int64_t(left) + right) / 2, cy = (int64_t(top) + bottom) / 2;
  // Both axes are scaled to the longer side L, which makes the ellipse a circle of radius L / 2,
  // and m is the band width in the same scale. For a 200 by 100 box and g 10, L is 200 and m is
  // 20, so the squared limits are 180 * 180 / 4 = 8100 and 220 * 220 / 4 = 12100, radii 90 and
  // 110.
  int64_t L = std::max(std::llabs(w), std::llabs(h));
  int64_t m = int64_t(g) * L / std::min(std::llabs(w), std::llabs(h));
  double inner = double((Wide(L - m) * (L - m)) / 4);
  double outer = double((Wide(L + m) * (L + m)) / 4);
  end = IntoTurnFrom(start, end);
  const POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom},
                            {rect.right, rect.bottom}};
  // The two flags may be set by different corners, so a rectangle that spans the whole band passes
  // even with no corner in it. The sweep is stricter: one corner outside it rejects the rectangle.
  bool beyondInner = false, withinOuter = false;
  for (POINT c : corners) {
    double tx = std::trunc(double(L) * double(c.x - cx) / double(w));
    double ty = std::trunc(double(L) * double(c.y - cy) / double(h));
    double a = IntoTurnFrom(start, kTwoPi - Atan2Positive(ty, tx));
    if (!InSweep(start, end, a)) return false;
    double d = tx * tx + ty * ty;
    if (d >= inner) beyondInner = true;
    if (d <= outer) withinOuter = true;
  }
  return beyondInner && withinOuter;
}

bool RectTouchesArcBand(const RECT& rect, const RECT& box, double start, double end, int32_t bandWidth) {
  return RectInArcBand(rect, box.left, box.top, box.right, box.bottom, start, end, bandWidth);
}

bool SegmentTouchesRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, const RECT& rect) {
  // The segment's box grows by one unit each way, since a horizontal or vertical segment would
  // otherwise have no extent and fail the strict overlap test below.
  int64_t bl = std::min(x1, x2) - int64_t(1), bt = std::min(y1, y2) - int64_t(1);
  int64_t br = std::max(x1, x2) + int64_t(1), bb = std::max(y1, y2) + int64_t(1);
  // Half the pen width is added to the rectangle, which lets the segment be treated as a thin
  // line.
  int64_t half = width / 2;
  int64_t rl = rect.left - half, rt = rect.top - half, rr = rect.right + half, rb = rect.bottom + half;
  if (std::max(bl, rl) >= std::min(br, rr) || std::max(bt, rt) >= std::min(bb, rb)) return false;
  // Axis-parallel segments are settled here because the crossings below divide by dx and dy.
  if (x1 == x2) return rl < x1 && x1 < rr;
  if (y1 == y2) return rt < y1 && y1 < rb;
  int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  auto within = [](Wide v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  // Tests where the segment's line meets each side of the widened rectangle. From (0, 0) to (10,
  // 20), a side at x = 5 is met at y = 5 * 20 / 10 = 10, which must lie between rt and rb. The
  // products are 128 bits wide to avoid overflow.
  return within(y1 + Wide(rl - x1) * dy / dx, rt, rb) || within(y1 + Wide(rr - x1) * dy / dx, rt, rb) ||
         within(x1 + Wide(rt - y1) * dx / dy, rl, rr) || within(x1 + Wide(rb - y1) * dx / dy, rl, rr);
}
