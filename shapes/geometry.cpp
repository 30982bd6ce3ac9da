/*
 * Does the point, rectangle, angle and matrix arithmetic for the drawing objects. Integer work is
 * widened to 64 bits and then cut back by Wrap32, while results computed as doubles go through
 * TruncToInt32, which saturates instead. Rotation turns the angle and lean into a 24-bit
 * fixed-point matrix once and then runs the points through MapPoints, and RectToPath builds on
 * that for turned boxes.
 */
#include "shapes/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

int32_t SaturateToInt32(double v) { return TruncToInt32(v); }

// Keeps the low 32 bits, so a sum of 2147483648 becomes -2147483648 instead of being a signed
// overflow.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(v); }

// A zero divisor leaves the dividend as it is. The 64-bit division also lets -2147483648 / -1 pass
// through Wrap32 where a 32-bit division would overflow.
int32_t Div0(int64_t a, int64_t b) { return b == 0 ? Wrap32(a) : Wrap32(a / b); }

struct Fixed24Matrix {
  int64_t m0, m1, m2, m3;
};

// With y growing downward, the minus sign on the sine in the second row makes positive angles turn
// counter-clockwise on the screen: the offset (10, 0) turned by a quarter becomes (0, -10).
Fixed24Matrix RotationMatrix(double angle) {
  int64_t r0 = SaturateToInt32(std::cos(angle) * kFix24One);
  int64_t r1 = SaturateToInt32(std::sin(angle) * kFix24One);
  return {r0, r1, -r1, r0};
}

int64_t ShearFactor(double lean) { return lean == 0 ? 0 : SaturateToInt32(std::tan(lean) * kFix24One); }

void MapPoints(int32_t cx, int32_t cy, const Fixed24Matrix& m, POINT* points, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int64_t x = int64_t(points[i].x) - cx;
    int64_t y = int64_t(points[i].y) - cy;
    points[i].x = Wrap32(cx + RoundFix24(x * m.m0 + y * m.m1));
    points[i].y = Wrap32(cy + RoundFix24(x * m.m2 + y * m.m3));
  }
}

}  // namespace

// NaN and the range limits are tested first because casting such a double to int32_t is undefined.
int32_t TruncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

POINT PointAdd(POINT a, POINT b) { return {Wrap32(int64_t(a.x) + b.x), Wrap32(int64_t(a.y) + b.y)}; }
POINT PointSubtract(POINT a, POINT b) { return {Wrap32(int64_t(a.x) - b.x), Wrap32(int64_t(a.y) - b.y)}; }
POINT PointDivide(POINT p, int32_t n) { return {Div0(p.x, n), Div0(p.y, n)}; }
POINT PointMultiply(POINT p, int32_t n) { return {Wrap32(int64_t(p.x) * n), Wrap32(int64_t(p.y) * n)}; }
POINT PointDivideReal(POINT p, double d) { return {SaturateToInt32(p.x / d), SaturateToInt32(p.y / d)}; }
POINT PointMultiplyReal(POINT p, double d) { return {SaturateToInt32(p.x * d), SaturateToInt32(p.y * d)}; }

RECT RectMultiply(RECT r, int32_t n) {
  return {Wrap32(int64_t(r.left) * n), Wrap32(int64_t(r.top) * n), Wrap32(int64_t(r.right) * n),
          Wrap32(int64_t(r.bottom) * n)};
}

RECT RectDivide(RECT r, int32_t n) { return {Div0(r.left, n), Div0(r.top, n), Div0(r.right, n), Div0(r.bottom, n)}; }

void OffsetPoints(int32_t dx, int32_t dy, POINT* points, size_t count) {
  for (size_t i = 0; i < count; ++i) points[i] = PointAdd(points[i], {dx, dy});
}

// Multiplies before dividing to keep precision: 7 scaled by 3/2 gives 21 / 2 = 10, while dividing
// first would give 9. With den 0 the product itself is stored.
void ScalePoints(int32_t num, int32_t den, POINT* points, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    points[i].x = Div0(int64_t(num) * points[i].x, den);
    points[i].y = Div0(int64_t(num) * points[i].y, den);
  }
}

// A zero denominator leaves that axis untouched, unlike in ScalePoints. With ox 10 and 3/2, x 15
// becomes 10 + 15 / 2 = 17.
void ScalePointsAbout(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY,
                      POINT* points, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (denX != 0) points[i].x = Wrap32(ox + int64_t(numX) * (int64_t(points[i].x) - ox) / denX);
    if (denY != 0) points[i].y = Wrap32(oy + int64_t(numY) * (int64_t(points[i].y) - oy) / denY);
  }
}

void PathBounds(RECT* out, const POINT* points, size_t count) {
  RECT r{32000, 32000, -32000, -32000};
  for (size_t i = 0; i < count; ++i) {
    r.left = std::min(r.left, points[i].x);
    r.top = std::min(r.top, points[i].y);
    r.right = std::max(r.right, points[i].x);
    r.bottom = std::max(r.bottom, points[i].y);
  }
  *out = r;
}

RECT NormalizedRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool RectsIntersect(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int32_t RadiansToTenThousandthDegrees(double radians) {
  return SaturateToInt32(radians * 180.0 * (1.0 / std::numbers::pi) * 10000.0);
}

// The remainder keeps the sign of the input, so a negative one is lifted by a full turn: -pi/2
// becomes 3 pi/2.
double NormalizeAngle(double radians) {
  double rest = radians - std::trunc(radians / kTwoPi) * kTwoPi;
  if (rest < 0) rest += kTwoPi;
  return rest;
}

double Atan2Positive(double y, double x) {
  if (y == 0 && x == 0) return 0;
  double a = std::atan2(y, x);
  return a < 0 ? a + kTwoPi : a;
}

double TenThousandthDegreesToRadians(int64_t angle) { return double(angle) * std::numbers::pi / 1800000.0; }

void Matrix2x3Identity(Matrix2x3* m) { *m = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; }

// The result is built in r because the old values of m are still needed until the last line.
void Matrix2x3Concat(Matrix2x3* m, const Matrix2x3& n) {
  Matrix2x3 r;
  r.a = m->a * n.a + m->b * n.c;
  r.b = m->a * n.b + m->b * n.d;
  r.c = m->c * n.a + m->d * n.c;
  r.d = m->c * n.b + m->d * n.d;
  r.e = m->e * n.a + m->f * n.c + n.e;
  r.f = m->e * n.b + m->f * n.d + n.f;
  *m = r;
}

// Folds the shear into the rotation matrix so that each point is rounded only once. A product of
// two 24-bit fractions carries 48 fraction bits, hence the shift by 24. At angle 0 and a lean of
// 45 degrees, the offset (0, 8) becomes (8, 8).
void RotatePoints(int32_t cx, int32_t cy, double angle, double lean, POINT* points, size_t count) {
  if (angle == 0 && lean == 0) return;
  Fixed24Matrix r = RotationMatrix(angle);
  int64_t s1 = ShearFactor(lean);
  Fixed24Matrix m{r.m0, (r.m0 * s1 + r.m1 * kFix24One) >> 24, r.m2, (r.m2 * s1 + r.m3 * kFix24One) >> 24};
  MapPoints(cx, cy, m, points, count);
}

// Undoes the steps in reverse order, the turn first and then the shear. Each MapPoints pass rounds
// to whole units, so a round trip may miss the starting point slightly.
void RotatePointsInverse(int32_t cx, int32_t cy, double angle, double lean, POINT* points, size_t count) {
  if (angle == 0 && lean == 0) return;
  MapPoints(cx, cy, RotationMatrix(-angle), points, count);
  if (lean != 0) MapPoints(cx, cy, {kFix24One, ShearFactor(-lean), 0, kFix24One}, points, count);
}

void RectToPath(int32_t left, int32_t top, int32_t right, int32_t bottom, double angle, double lean,
                const POINT* centre, POINT* points, BYTE* types) {
  if (points) {
    points[0] = {left, top};
    points[1] = {right, top};
    points[2] = {right, bottom};
    points[3] = {left, bottom};
    if (angle != 0 || lean != 0) {
      POINT c = centre ? *centre
                       : POINT{Wrap32((int64_t(left) + right) / 2), Wrap32((int64_t(top) + bottom) / 2)};
      RotatePoints(c.x, c.y, angle, lean, points, 4);
    }
  }
  if (types) {
    types[0] = kPathMoveTo;
    types[1] = types[2] = types[3] = kPathLineTo;
  }
}
