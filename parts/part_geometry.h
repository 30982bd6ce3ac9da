#pragma once
// Arithmetic shared by the outline builders and handle functions. Parameters reach the builders
// unchecked (a script or a title may store any int32), so every product and sum is formed in 64
// bits, every divisor is guarded, and each point is limited to the stored-coordinate range when it
// is written; for ordinary values the results are those of the 32-bit formulas.

#include <algorithm>
#include <cstdint>

#include "parts/drawpart.h"
#include "shapes/geometry.h"

namespace parts {

// Integer division toward zero; 0 for a zero divisor (each figure's guard).
inline int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

// A value within the stored-coordinate range, as every written point is.
inline int32_t Limit(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, -kStoredCoordinateLimit, kStoredCoordinateLimit));
}
inline int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The value clamped to the range between a and b, whichever is larger (ranges are mirrored for a
// frame of negative extent).
inline int32_t ClampBetween(int64_t v, int64_t a, int64_t b) {
  return Saturate(std::clamp(v, std::min(a, b), std::max(a, b)));
}

// The frame's derived values: signed extents, halves, the left-plus-half point and the centre.
struct FRAME {
  int64_t L, T, R, B, w, h, hw, hh, hx, hy, cx, cy;
  explicit FRAME(const PartSHAPE& s)
      : L(s.left), T(s.top), R(s.right), B(s.bottom), w(R - L), h(B - T), hw(w / 2), hh(h / 2),
        hx(L + hw), hy(T + hh), cx((L + R) / 2), cy((T + B) / 2) {}
};

inline int64_t Sign(int64_t v) { return (v > 0) - (v < 0); }
inline int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// Writes points of one figure: the first typed 6, the others 2.
class PathWRITER {
 public:
  PathWRITER(POINT* points, BYTE* types) : p_(points), t_(types) {}
  void Move(int64_t x, int64_t y) { Put(x, y, kPathMoveTo); }
  void Line(int64_t x, int64_t y) { Put(x, y, kPathLineTo); }
  void Put(int64_t x, int64_t y, BYTE type) {
    if (n_ >= kPartPathPoints) return;
    p_[n_] = {Limit(x), Limit(y)};
    t_[n_] = type;
    ++n_;
  }
  // An arc of the ellipse of a box (1/10000 degree), continuing the figure unless it starts one;
  // reversed when asked, so that it runs from its end angle back to its start.
  void Arc(int64_t l, int64_t t, int64_t r, int64_t b, int32_t start, int32_t end, bool reversed, bool starts);
  int count() const { return n_; }
  POINT* points() { return p_; }
  BYTE* types() { return t_; }

 private:
  POINT* p_;
  BYTE* t_;
  int n_ = 0;
};

}  // namespace parts
