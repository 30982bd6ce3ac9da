/*
 * Does the engine's integer arithmetic by widening 32-bit operands to 64 bits, working there, and
 * keeping the low 32 bits through Low32, so a result that does not fit wraps. Divisions go through
 * Div where the divisor comes from the caller, which turns a zero divisor into 0. The curve,
 * mapping and path helpers work on caller-owned arrays and keep no state. The exception is
 * TakeProportionalShare, which consumes the global g_proportionalShare, so two distributions must
 * not be interleaved.
 */
#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"

#include <algorithm>
#include <utility>

namespace {

// Arithmetic right shift of a 64-bit value (defined for negatives in C++20).
constexpr int64_t Sar(int64_t v, int n) { return v >> n; }

int64_t Mul(int32_t a, int32_t b) { return int64_t(a) * int64_t(b); }

// Quotient of 64-bit values truncated toward zero; 0 for a zero divisor.
int64_t Div(int64_t n, int64_t d) {
  if (d == 0) return 0;
  if (d == -1) return int64_t(0) - n;  // no trap on INT64_MIN / −1 (cannot occur from 32-bit input)
  return n / d;
}

}  // namespace

int32_t MulDiv64(int32_t a, int32_t b, int32_t c) { return Low32(Div(Mul(a, b), c)); }

// Adds half the divisor with the sign of the product before truncating. For 5·1 / 2 this is (10 +
// 2) / 4 = 3, and for −5·1 / 2 it is (−10 − 2) / 4 = −3.
int32_t MulDivRound64(int32_t a, int32_t b, int32_t c) {
  // 2a·b and 2c in 64 bits so that large arguments do not wrap.
  int64_t p = 2 * Mul(a, b);
  int64_t c2 = 2 * int64_t(c);
  return Low32(p >= 0 ? Div(p + c, c2) : Div(p - c, c2));
}

int32_t MulDivCentre64(int32_t a, int32_t b, int32_t c) {
  int64_t c2 = 2 * int64_t(c);
  return Low32(Div(2 * Mul(a, b) - (int64_t(b) + 1) + c2, c2));
}

int32_t MulSubDiv64(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  // |ab − cd| < 2^63.
  return Low32(Div(Mul(a, b) - Mul(c, d), e));
}

// The shift rounds down where MulDiv64 truncates: −1·1 shifted by 1 is −1, but divided by 2 is 0.
// Masking n keeps the shift count defined.
int32_t MulShift64(int32_t a, int32_t b, int n) { return Low32(Sar(Mul(a, b), n & 63)); }

int32_t MulSubShift64(int32_t a, int32_t b, int32_t c, int32_t d, int n) {
  return Low32(Sar(Mul(a, b) - Mul(c, d), n & 63));
}

int32_t ShiftDiv64(int32_t a, int n, int32_t b) {
  // With n at most 31 the scaled value stays within 2^62, so it cannot overflow.
  n = std::clamp(n, 0, 31);
  return Low32(Div(int64_t(a) * (int64_t(1) << n), b));
}

int32_t CompareProducts(int32_t a, int32_t b, int32_t c, int32_t d) {
  int64_t p = Mul(a, b), q = Mul(c, d);
  int32_t ph = int32_t(p >> 32), qh = int32_t(q >> 32);
  if (ph != qh) return ph > qh ? 1 : -1;
  // Once the signed high halves match, the low halves must compare as unsigned: 0x80000000 is
  // larger than 1 here.
  uint32_t pl = uint32_t(p), ql = uint32_t(q);
  return pl < ql ? -1 : (pl > ql ? 1 : 0);
}

// Expects t in 8.24 from 0 to kFix24One. The first blend keeps two fraction bits, so the second
// shifts by 24 + 2. For 0, 100, 200 at t = 0x800000, q0 = 200 and q1 = 600, giving 100.
int32_t EvalQuadBezierFixed(int32_t p0, int32_t p1, int32_t p2, int32_t t) {
  int64_t s = int64_t(kFix24One) - t;
  int64_t q0 = Sar(p0 * s + int64_t(p1) * t, 22);
  int64_t q1 = Sar(p1 * s + int64_t(p2) * t, 22);
  // q values are p << 2 at most, so the products stay below 2^59.
  return Low32(Sar(q0 * s + q1 * t, 26));
}

// The ten values form three cubics that share entries 3 and 6. Each added constant is half its
// divisor, rounding nonnegative sums to nearest. For 0, 0, 0, 27 the results are 0, 0, 0, 1, 2, 4,
// 8, 12, 18, 27.
void SplitCubicThirds(int32_t* o, int stride, int32_t a32, int32_t b32, int32_t c32,
                      int32_t d32) {
  int64_t a = a32, b = b32, c = c32, d = d32;
  o[0] = a32;
  o[1 * stride] = Low32((2 * a + b + 1) / 3);
  o[2 * stride] = Low32((4 * a + 4 * b + c + 4) / 9);
  o[3 * stride] = Low32((8 * a + 12 * b + 6 * c + d + 13) / 27);
  o[4 * stride] = Low32((4 * a + 12 * b + 9 * c + 2 * d + 13) / 27);
  o[5 * stride] = Low32((2 * a + 9 * b + 12 * c + 4 * d + 13) / 27);
  o[6 * stride] = Low32((a + 6 * b + 12 * c + 8 * d + 13) / 27);
  o[7 * stride] = Low32((b + 4 * c + 4 * d + 4) / 9);
  o[8 * stride] = Low32((c + 2 * d + 1) / 3);
  o[9 * stride] = d32;
}

void SplitCubicThirds(POINT out[10], const POINT& a, const POINT& b, const POINT& c,
                      const POINT& d) {
  // Treats the array as alternating x and y values, so it relies on POINT being two adjacent
  // 32-bit fields.
  int32_t* base = &out[0].x;
  SplitCubicThirds(base, 2, a.x, b.x, c.x, d.x);
  SplitCubicThirds(base + 1, 2, a.y, b.y, c.y, d.y);
}

// Uses the same weights as entry 3 of SplitCubicThirds but truncates, so the two can differ by
// one.
int32_t CubicThirdPoint(int32_t a, int32_t b, int32_t c, int32_t d) {
  return Low32((8 * int64_t(a) + 12 * int64_t(b) + 6 * int64_t(c) + d) / 27);
}

// Recovers the first control from the start a, the curve points b and c at 1/3 and 2/3, and the
// end d. Passing them in reverse order gives the second control. For 0, 10, 20, 30 it returns 10.
int32_t CubicControlOfThirds(int32_t a, int32_t b, int32_t c, int32_t d) {
  return Low32((18 * int64_t(b) + 2 * int64_t(d) - 9 * int64_t(c) - 5 * int64_t(a)) / 6);
}

void MapPointsFixed(POINT* p, const int32_t m[4], int32_t ox, int32_t oy, int32_t px, int32_t py,
                    int count) {
  for (int i = 0; i < count; ++i) {
    int64_t x = int64_t(p[i].x) - ox, y = int64_t(p[i].y) - oy;
    int64_t nx = RoundFix24(x * m[0] + y * m[1]);
    int64_t ny = RoundFix24(x * m[2] + y * m[3]);
    p[i].x = Low32(px + nx);
    p[i].y = Low32(py + ny);
  }
}

void MapPointsAboutOrigin(POINT* p, const int32_t m[4], int32_t ox, int32_t oy, int count) {
  MapPointsFixed(p, m, ox, oy, ox, oy, count);
}

// Takes x from m[0] and m[2], the transpose of what MapPointsFixed does, and rounds down. The
// corners are not reordered, so a mirroring matrix can swap their order.
void MapRectCorners(POINT out[2], const POINT in[2], const int32_t m[4]) {
  for (int i = 0; i < 2; ++i) {
    int64_t x = in[i].x, y = in[i].y;
    out[i].x = Low32(Sar(x * m[0] + y * m[2], 24));
    out[i].y = Low32(Sar(x * m[1] + y * m[3], 24));
  }
}

// Multiplies before dividing to keep precision: 15 with source 10, ratio 3/2 and target 100 gives
// 15 / 2 = 7, then 107. A zero denominator puts the point on the target.
void MapPointsBetweenRects(POINT* p, int count, const RectMAPPING& r) {
  for (int i = 0; i < count; ++i) {
    p[i].x = Low32(Div((int64_t(p[i].x) - r.sourceX) * r.numeratorX, r.denominatorX) + r.targetX);
    p[i].y = Low32(Div((int64_t(p[i].y) - r.sourceY) * r.numeratorY, r.denominatorY) + r.targetY);
  }
}

void ReversePoints(POINT* points, uint8_t* types, int count) {
  if (count < 2 || !points) return;
  std::reverse(points, points + count);
  // The first type byte stays: a reversed arc keeps its figure-start or line type.
  if (types) std::reverse(types + 1, types + count);
}

void SwapSplineEndTypes(uint8_t* types, int count) {
  if (!types || count < 3) return;
  uint8_t previous = types[0];
  for (int i = 1; i < count; ++i) {
    uint8_t original = types[i];
    if (original == kPathQuadRunTo) {
      types[i] = kPathQuadTo;
    } else if (original == kPathQuadTo && previous == kPathQuadRunTo) {
      types[i] = kPathQuadRunTo;
    }
    // Must hold the type before rewriting; otherwise a run marker just changed to kPathQuadTo
    // would no longer pass its role to the next point.
    previous = original;
  }
}

int GetPointsBounds(RECT* out, const POINT* p, int count) {
  if (count < 1) {
    *out = {0, 0, -1, -1};
    return count;
  }
  // Right and bottom are the largest coordinates themselves, so a single point gives equal edges.
  RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < count; ++i) {
    r.left = std::min(r.left, p[i].x);
    r.right = std::max(r.right, p[i].x);
    r.top = std::min(r.top, p[i].y);
    r.bottom = std::max(r.bottom, p[i].y);
  }
  *out = r;
  return count;
}

ShareSTATE g_proportionalShare;

// Dividing what remains lets later shares absorb the rounding: a total of 100 over a count of 3,
// taken one at a time, gives 33, 33 and 34. Once the count reaches zero, further calls return 0.
int32_t TakeProportionalShare(int32_t n) {
  ShareSTATE& s = g_proportionalShare;
  if (s.count == 0) return 0;
  int32_t share = Low32(Div(Mul(s.total, n), s.count));
  s.total -= share;
  s.count -= n;
  return share;
}
