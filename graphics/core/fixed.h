#pragma once
// Fixed-point arithmetic with 64-bit intermediates and the small point and path helpers that
// the whole engine and the text engine share. Results are the low 32 bits of the exact value;
// a zero divisor gives 0 instead of a trap.
//
// Formats: 24.8 device units (256 per pixel, pixel = (v + 128) >> 8); 8.24 fractions and 2x2
// matrices (0x1000000 = 1.0).

#include <climits>
#include <cstdint>

#include "platform/win/wintypes.h"

constexpr int32_t kFix24One = 0x1000000;  // 1.0 in 8.24

constexpr int32_t Low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Saturates to the 32-bit range (coordinates far outside any device stay far outside).
constexpr int32_t Sat32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : int32_t(v));
}
// a·b / c truncated, with a 128-bit product only when the operands need it (c ≠ 0).
inline int64_t MulDivWide(int64_t a, int64_t b, int64_t c) {
  constexpr int64_t kSmall = int64_t(1) << 31;
  if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall) return a * b / c;
  return int64_t(__int128(a) * b / c);
}
// Pixel index of a 24.8 value: (v + 128) >> 8 with an arithmetic shift, so halves round up
// (−0.5 → 0, −1.5 → −1).
constexpr int32_t PixelOf24(int64_t v) { return Low32((v + 128) >> 8); }
// An 8.24 product back to whole units: (v + 2^23) >> 24, arithmetic, halves rounding up.
constexpr int64_t RoundFix24(int64_t v) { return (v + (int64_t(1) << 23)) >> 24; }

int32_t MulDiv64(int32_t a, int32_t b, int32_t c);             // a·b / c, toward zero
int32_t MulDivRound64(int32_t a, int32_t b, int32_t c);        // half away from zero
int32_t MulDivCentre64(int32_t a, int32_t b, int32_t c);       // (2ab − (b + 1) + 2c) / 2c
int32_t MulSubDiv64(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);  // (ab − cd) / e
int32_t MulShift64(int32_t a, int32_t b, int n);               // (a·b) >> n, arithmetic
int32_t MulSubShift64(int32_t a, int32_t b, int32_t c, int32_t d, int n);
int32_t ShiftDiv64(int32_t a, int n, int32_t b);               // (a << n) / b
// Sign of a·b − c·d (any nonzero value of the right sign).
int32_t CompareProducts(int32_t a, int32_t b, int32_t c, int32_t d);

int32_t EvalQuadBezierFixed(int32_t p0, int32_t p1, int32_t p2, int32_t t);
// One coordinate of the ten points of a cubic split at 1/3 and 2/3; out[i * stride].
void SplitCubicThirds(int32_t* out, int stride, int32_t a, int32_t b, int32_t c, int32_t d);
void SplitCubicThirds(POINT out[10], const POINT& a, const POINT& b, const POINT& c,
                      const POINT& d);
int32_t CubicThirdPoint(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t CubicControlOfThirds(int32_t a, int32_t b, int32_t c, int32_t d);

// 8.24 matrix m[4] = (m0, m1; m2, m3).
void MapPointsFixed(POINT* points, const int32_t m[4], int32_t ox, int32_t oy, int32_t px,
                    int32_t py, int count);
void MapPointsAboutOrigin(POINT* points, const int32_t m[4], int32_t ox, int32_t oy, int count);
void MapRectCorners(POINT out[2], const POINT in[2], const int32_t m[4]);

struct RectMAPPING {
  int32_t sourceX, sourceY, numeratorX, numeratorY, denominatorX, denominatorY, targetX, targetY;
};
void MapPointsBetweenRects(POINT* points, int count, const RectMAPPING& mapping);

// Reverses points in place; types (when given) 1 .. n−1 reversed, the first type byte kept.
void ReversePoints(POINT* points, uint8_t* types, int count);
void SwapSplineEndTypes(uint8_t* types, int count);
// Smallest rectangle holding the points (count ≥ 1); returns count.
int GetPointsBounds(RECT* out, const POINT* points, int count);

// The running divider {remaining total, remaining count}.
struct ShareSTATE {
  int32_t total = 0;
  int32_t count = 0;
};
extern ShareSTATE g_proportionalShare;
int32_t TakeProportionalShare(int32_t n);
