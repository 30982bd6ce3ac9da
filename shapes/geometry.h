#pragma once
// Plane geometry of the drawing objects: coordinates in eighths of a pixel, angles in radians
// (counter-clockwise on the screen, y growing downward) or in 1/10000 degree for arcs.

#include <cstddef>
#include <cstdint>

#include "graphics/core/fixed.h"      // kFix24One, RoundFix24
#include "graphics/core/pathtypes.h"  // the point types of outline paths
#include "platform/win/wintypes.h"

constexpr int32_t kFullTurnTenThousandthDegrees = 3600000;

// Largest outline the arc builder writes; the rounded rectangle writes at most 26.
constexpr int kMaxArcPoints = 27;
constexpr int kMaxRoundRectPoints = 27;

// Truncates toward zero; a value out of range saturates and NaN gives 0 (title values are
// unchecked doubles).
int32_t TruncToInt32(double v);

// A stored pixel value in eighths of a pixel, as titles of the older format are read;
// saturates (stored values are unchecked).
inline int32_t PixelsToEighths(int32_t pixels) {
  int64_t v = int64_t(pixels) * 8;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Stored coordinates are kept within 2^26 eighths of a pixel (far beyond any page), so that
// sums, differences and offsets of them stay within 32 bits.
constexpr int32_t kStoredCoordinateLimit = 1 << 26;
inline int32_t LimitStoredCoordinate(int32_t v) {
  return v > kStoredCoordinateLimit ? kStoredCoordinateLimit : v < -kStoredCoordinateLimit ? -kStoredCoordinateLimit : v;
}

// Point and rectangle arithmetic (integer divisions truncate toward zero).
POINT PointAdd(POINT a, POINT b);
POINT PointSubtract(POINT a, POINT b);
POINT PointDivide(POINT p, int32_t n);
POINT PointMultiply(POINT p, int32_t n);
POINT PointDivideReal(POINT p, double d);
POINT PointMultiplyReal(POINT p, double d);
RECT RectMultiply(RECT r, int32_t n);
RECT RectDivide(RECT r, int32_t n);
void OffsetPoints(int32_t dx, int32_t dy, POINT* points, size_t count);
void ScalePoints(int32_t num, int32_t den, POINT* points, size_t count);
void ScalePointsAbout(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY,
                      POINT* points, size_t count);
// Starts from the inverted box (32000, 32000, -32000, -32000).
void PathBounds(RECT* out, const POINT* points, size_t count);
RECT NormalizedRect(RECT r);
bool RectsIntersect(const RECT& a, const RECT& b);  // both normalised; touching edges do not count

// Angles.
int32_t RadiansToTenThousandthDegrees(double radians);
double NormalizeAngle(double radians);   // into [0, 2 pi)
double Atan2Positive(double y, double x);  // into [0, 2 pi); 0 for (0, 0)
double TenThousandthDegreesToRadians(int64_t angle);

// Float 2x3 matrix: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix2x3 {
  float a, b, c, d, e, f;
};
void Matrix2x3Identity(Matrix2x3* m);
void Matrix2x3Concat(Matrix2x3* m, const Matrix2x3& n);  // m followed by n

// Turns and shears points in place about (cx, cy): the offset from the centre is first sheared
// along x by tan(lean) times its y, then turned by angle. 8.24 fixed point, rounded half up.
void RotatePoints(int32_t cx, int32_t cy, double angle, double lean, POINT* points, size_t count);
void RotatePointsInverse(int32_t cx, int32_t cy, double angle, double lean, POINT* points, size_t count);

// The four corners (types 6, 2, 2, 2), turned about the centre (or the box's own) when needed.
void RectToPath(int32_t left, int32_t top, int32_t right, int32_t bottom, double angle, double lean,
                const POINT* centre, POINT* points, BYTE* types);

// Outline builders; either output may be null, the count is the same.
int ArcToBezier(POINT* points, BYTE* types, int32_t left, int32_t top, int32_t right, int32_t bottom,
                int32_t start, int32_t end);
int RoundRectPath(POINT* points, BYTE* types, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t radius);
// Five points of an arrow head at (x, y) pointing along (dx, dy); size number 0..6.
void ArrowHeadPoints(int32_t x, int32_t y, int32_t dx, int32_t dy, int sizeNumber, POINT* points,
                     double width);

// Hit tests, in the caller's units.
bool PointInEllipse(POINT p, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool EllipseContainsRect(POINT p, const RECT& box);
bool RectCornerInEllipse(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RectTouchesEllipse(const RECT& rect, const RECT& box);
bool PointInArcSector(POINT p, int32_t left, int32_t top, int32_t right, int32_t bottom, double start,
                      double end);
bool PointInArcSectorBox(POINT p, const RECT& box, double start, double end);
bool RectCornerInArcSector(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           double start, double end);
bool RectTouchesArc(const RECT& rect, const RECT& box, double start, double end);
bool RectInArcBand(const RECT& rect, int32_t left, int32_t top, int32_t right, int32_t bottom, double start,
                   double end, int32_t bandWidth);
bool RectTouchesArcBand(const RECT& rect, const RECT& box, double start, double end, int32_t bandWidth);
bool SegmentTouchesRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t penWidth, const RECT& rect);
