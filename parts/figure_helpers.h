#pragma once
// Small pieces the curve and trigonometric figures share: points and boxes limited to the stored
// range, truncation of values that may not be finite, the corner test of hit tests, an inner
// ellipse written into the outline and the box of a hole shrunk by the click rectangle.

#include <cmath>
#include <cstdint>

#include "parts/part_geometry.h"

namespace parts {

inline POINT At(int64_t x, int64_t y) { return {Limit(x), Limit(y)}; }
inline RECT Box(int64_t l, int64_t t, int64_t r, int64_t b) { return {Limit(l), Limit(t), Limit(r), Limit(b)}; }
// Toward zero, and 0 for NaN or an infinity, so that no such value reaches an integer.
inline int64_t Trunc(double v) { return std::isfinite(v) ? int64_t(std::clamp(std::trunc(v), -4e15, 4e15)) : 0; }

// Whether any corner of the click rectangle lies inside the polygon.
inline bool AnyCornerIn(const POINT* p, int n, const RECT& r) {
  const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (POINT c : corners)
    if (IsPointInPolygon(p, n, c.x, c.y)) return true;
  return false;
}

// The ellipse of the box written into the outline (nothing when the scratch path has no room).
inline void Ellipse(PathWRITER& o, int64_t l, int64_t t, int64_t r, int64_t b) {
  constexpr int32_t kEllipseCorner = -1;
  POINT p[kMaxRoundRectPoints];
  BYTE ty[kMaxRoundRectPoints];
  const int n = RoundRectPath(p, ty, Limit(l), Limit(t), Limit(r), Limit(b), kEllipseCorner);
  if (o.count() + n > kPartPathPoints) return;
  for (int i = 0; i < n; ++i) o.Put(p[i].x, p[i].y, ty[i]);
}

// An inner ellipse's box made smaller by the rectangle's width on the left and right and by its
// height at the top and bottom, so that a click near its edge counts as outside it.
inline RECT Shrunk(RECT box, const RECT& r) {
  box = NormalizedRect(box);
  const int64_t dw = Abs(int64_t(r.right) - r.left), dh = Abs(int64_t(r.bottom) - r.top);
  return Box(box.left + dw, box.top + dh, box.right - dw, box.bottom - dh);
}

}  // namespace parts
