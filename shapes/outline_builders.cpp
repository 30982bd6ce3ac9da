// Arc, rounded-rectangle and arrow-head outlines.
#include <algorithm>
#include <array>
#include <cmath>

#include "shapes/geometry.h"

namespace {

constexpr int32_t kEighthTurn = 450000;       // 45 degrees in 1/10000 degree
constexpr int32_t kShortPiece = 112500;       // pieces below 11.25 degrees are drawn straight

// On-circle points at 0, 45, ... 315 degrees, then the control points of the 45-degree pieces
// that start at them; radius 1000, used exactly as they stand.
constexpr std::array<POINT, 16> kUnitCircle = {{
    {1000, 0}, {707, -707}, {0, -1000}, {-707, -707}, {-1000, 0}, {-707, 707}, {0, 1000}, {707, 707},
    {999, -414}, {414, -999}, {-414, -999}, {-999, -414}, {-1000, 414}, {-414, 999}, {414, 999}, {999, 414},
}};

constexpr std::array<double, 7> kArrowSizeFactor = {1.0, 1.0, 1.3, 1.6, 1.9, 2.2, 2.6};
// The front point is (6,0), the barbs lie at (-5,4) and (-5,-4), and the notch at the origin comes
// first and last to close the outline. x runs along the arrow's direction.
constexpr std::array<POINT, 5> kArrowTemplate = {{{0, 0}, {-5, 4}, {6, 0}, {-5, -4}, {0, 0}}};

POINT TurnedPoint(POINT p, int64_t angle) {
  RotatePoints(0, 0, TenThousandthDegreesToRadians(angle), 0, &p, 1);
  return p;
}

POINT OnCircle(int64_t angle) { return TurnedPoint(kUnitCircle[0], angle); }

// Control point of a piece spanning twice halfSpan, on its middle angle.
POINT ControlPoint(int64_t halfSpan, int64_t middle) {
  // The tangents at both ends of the piece meet at radius 1000 / cos(halfSpan): a 45-degree piece
  // has 22.5 degrees as half span and gives 1082.
  double c = std::cos(TenThousandthDegreesToRadians(halfSpan));
  return TurnedPoint({static_cast<int32_t>(1000.0 / c), 0}, middle);
}

struct ArcWriter {
  std::array<POINT, kMaxArcPoints> points;
  std::array<BYTE, kMaxArcPoints> types;
  int count = 0;
  void Add(POINT p, BYTE t) {
    points[count] = p;
    types[count] = t;
    ++count;
  }
};

}  // namespace

// Builds the arc on a circle of radius 1000, cutting it at multiples of 45 degrees, then scales it
// into the box. From 30 to 100 degrees that is a curve to 45, a whole piece to 90 and a straight
// 10-degree rest. Either output may be null; the count is returned regardless.
int ArcToBezier(POINT* points, BYTE* types, int32_t left, int32_t top, int32_t right, int32_t bottom,
                int32_t start32, int32_t end32) {
  // Compared before reduction to one turn, so that 0 to 0 is empty while 0 to a full turn stays
  // the whole ellipse.
  if (start32 == end32) return 0;
  constexpr int64_t kTurn = kFullTurnTenThousandthDegrees;
  // The remainder keeps the sign of its operand; the second step brings -90 degrees to 270.
  int64_t start = ((start32 % kTurn) + kTurn) % kTurn;
  int64_t end = ((end32 % kTurn) + kTurn) % kTurn;
  // Lets an arc run across 0: 270 to 90 degrees becomes 270 to 450. Table indices are therefore
  // taken modulo 8.
  if (start >= end) end += kTurn;

  ArcWriter w;
  int64_t m = end / kEighthTurn;
  int64_t i = (start + kEighthTurn - 1) / kEighthTurn;
  // No multiple of 45 degrees lies within the arc, as from 10 to 40 degrees, where m = 0 and i =
  // 1; one curve covers it.
  if (m < i) {
    w.Add(OnCircle(start), kPathMoveTo);
    w.Add(ControlPoint((end - start) / 2, (start + end) / 2), kPathQuadTo);
    w.Add(OnCircle(end), kPathQuadTo);
  } else {
    int64_t u = kEighthTurn * i;
    if (start < u) {
      if (u - start < kShortPiece) {
        w.Add(OnCircle(start), kPathMoveTo);
        w.Add(kUnitCircle[i % 8], kPathLineTo);
      } else {
        w.Add(OnCircle(start), kPathMoveTo);
        w.Add(ControlPoint((u - start) / 2, (start + u) / 2), kPathQuadTo);
        w.Add(kUnitCircle[i % 8], kPathQuadTo);
      }
    }
    for (int64_t k = i; k < m; ++k) {
      // Each piece names its own start again, which is a line of no length after a preceding
      // piece.
      w.Add(kUnitCircle[k % 8], kPathLineTo);
      w.Add(kUnitCircle[8 + k % 8], kPathQuadTo);
      w.Add(kUnitCircle[(k + 1) % 8], kPathQuadTo);
    }
    int64_t rest = end % kEighthTurn;
    if (rest > 0) {
      if (rest >= kShortPiece) {
        w.Add(kUnitCircle[m % 8], kPathLineTo);
        w.Add(ControlPoint(rest / 2, (end + kEighthTurn * m) / 2), kPathQuadTo);
        w.Add(OnCircle(end), kPathQuadTo);
      } else {
        w.Add(kUnitCircle[m % 8], kPathLineTo);
        w.Add(OnCircle(end), kPathLineTo);
      }
    }
  }

  int64_t cx = (int64_t(left) + right) / 2, cy = (int64_t(top) + bottom) / 2;
  int64_t sx = int64_t(right) - left, sy = int64_t(bottom) - top;
  for (int k = 0; k < w.count; ++k) {
    if (points) {
      // The circle is 2000 across: in a box from 0 to 200, x = 1000 lands on 200 * 1000 / 2000 +
      // 100 = 200.
      points[k].x = static_cast<int32_t>(sx * w.points[k].x / 2000 + cx);
      points[k].y = static_cast<int32_t>(sy * w.points[k].y / 2000 + cy);
    }
    // An arc starting on a multiple of 45 degrees has a line as its first entry, but a path must
    // open with a move.
    if (types) types[k] = k == 0 ? kPathMoveTo : w.types[k];
  }
  return w.count;
}

int RoundRectPath(POINT* points, BYTE* types, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t radius) {
  if (left == right || top == bottom) return 0;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int64_t hw = (int64_t(right) - left) / 2, hh = (int64_t(bottom) - top) / 2;
  // The radius is cut to half the shorter side: 30 in a box of 100 x 40 becomes 20. Zero gives the
  // plain rectangle, and a negative radius the full ellipse.
  int64_t r = std::min<int64_t>({radius, hw, hh});
  if (r == 0) {
    RectToPath(left, top, right, bottom, 0, 0, nullptr, points, types);
    return 4;
  }
  if (r < 0) return ArcToBezier(points, types, left, top, right, bottom, 0, kFullTurnTenThousandthDegrees);

  int32_t d = static_cast<int32_t>(2 * r), ri = static_cast<int32_t>(r);
  int count = 0;
  auto add = [&](POINT p, BYTE t) {
    if (points) points[count] = p;
    if (types) types[count] = t;
    ++count;
  };
  // Starts on the right edge below the top right corner, where the first arc begins, and goes
  // round by top left, bottom left and bottom right.
  add({right, top + ri}, kPathMoveTo);
  struct Corner {
    int32_t l, t, r, b, from, to;
  };
  const Corner corners[4] = {
      {right - d, top, right, top + d, 0, 900000},
      {left, top, left + d, top + d, 900000, 1800000},
      {left, bottom - d, left + d, bottom, 1800000, 2700000},
      {right - d, bottom - d, right, bottom, 2700000, 3600000},
  };
  for (const Corner& c : corners) {
    POINT arc[kMaxArcPoints];
    BYTE arcTypes[kMaxArcPoints];
    int n = ArcToBezier(arc, arcTypes, c.l, c.t, c.r, c.b, c.from, c.to);
    // Turning each arc's opening move into a line draws the straight edges and keeps the outline
    // one figure.
    for (int k = 0; k < n; ++k) add(arc[k], k == 0 ? kPathLineTo : arcTypes[k]);
  }
  add({right, top + ri}, kPathLineTo);
  return count;
}

void ArrowHeadPoints(int32_t x, int32_t y, int32_t dx, int32_t dy, int sizeNumber, POINT* points, double width) {
  // Without a direction the length below would be 0, so all five points collapse onto (x, y).
  if (dx == 0 && dy == 0) {
    for (int k = 0; k < 5; ++k) points[k] = {x, y};
    return;
  }
  double len = std::sqrt(double(dx) * dx + double(dy) * dy);
  double c = dx / len, s = dy / len;
  double k = kArrowSizeFactor[std::clamp(sizeNumber, 0, 6)];
  for (int i = 0; i < 5; ++i) {
    // Scales along and across the direction before turning. Size 2 with width 1 puts the front 6 *
    // 1.3 = 7.8 ahead; pointing right from x = 100 it rounds to 108.
    double u = kArrowTemplate[i].x * k * width, v = kArrowTemplate[i].y * k * width;
    points[i] = {TruncToInt32(u * c - v * s + x + 0.5), TruncToInt32(u * s + v * c + y + 0.5)};
  }
}
