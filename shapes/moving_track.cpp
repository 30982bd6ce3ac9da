/*
 * Turns paths of corner and smooth points into flat point lists and answers where on them
 * something is at a given time. A smooth vertex is never passed through: it is the control point
 * of a quadratic curve between its neighbours, or between the midpoints towards neighbours that
 * are smooth too. BuildPolylinePoints yields bare outline points, while BuildMovingTrack also
 * stores the lengths and headings that the query functions walk. A track is built completely first
 * and only read afterwards; nothing is shared between calls.
 */
#include "shapes/moving_track.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/actions.h"
#include "shapes/geometry.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

POINT Midpoint(POINT p, POINT q) { return PointDivide(PointAdd(p, q), 2); }

// Limits the count to what both arrays hold, so neither is read past its end: 7 values with 5
// flags give 3 points.
size_t PointCount(size_t valueCount, size_t flagCount) { return std::min(flagCount, valueCount / 2); }

POINT VertexAt(const int32_t* values, size_t i) { return {values[2 * i], values[2 * i + 1]}; }

struct Curve {
  POINT a, c, b;
};

// Adds samples first to last, both included. Callers choose the range so that a point shared with
// the neighbouring vertex is not added twice.
void AppendSamples(std::vector<POINT>* out, const Curve& curve, int first, int last) {
  POINT s[9];
  SampleQuadBezier(curve.a, curve.c, curve.b, s, nullptr);
  for (int i = first; i <= last; ++i) out->push_back(s[i]);
}

}  // namespace

POINT QuadBezierPoint(POINT* out, POINT a, POINT c, POINT b, double t, double* heading) {
  double u = 1.0 - t;
  // Adding 0.4 before truncating rounds to nearest with halves going down for positive values:
  // 10.5 gives 10, 10.6 gives 11.
  POINT p{TruncToInt32(u * u * a.x + 2 * t * u * c.x + t * t * b.x + 0.4),
          TruncToInt32(u * u * a.y + 2 * t * u * c.y + t * t * b.y + 0.4)};
  // This is half the derivative of the curve; the missing factor 2 scales both parts alike and
  // leaves the angle unchanged.
  if (heading) {
    *heading = Atan2Positive(t * (double(a.y) - 2.0 * c.y + b.y) + (double(c.y) - a.y),
                             t * (double(a.x) - 2.0 * c.x + b.x) + (double(c.x) - a.x));
  }
  if (out) *out = p;
  return p;
}

void SampleQuadBezier(POINT a, POINT c, POINT b, POINT samples[9], double headings[9]) {
  double t = 0;
  // 0.125 is exact in binary, so the ninth sample falls on t = 1 without accumulated error.
  for (int i = 0; i < 9; ++i, t += 0.125) QuadBezierPoint(&samples[i], a, c, b, t, headings ? &headings[i] : nullptr);
}

std::vector<POINT> BuildPolylinePoints(const int32_t* q, size_t valueCount, const int32_t* flags, size_t flagCount,
                                       bool closed) {
  size_t n = PointCount(valueCount, flagCount);
  std::vector<POINT> out;
  // Two points are a straight line whatever their flags say. Only this case repeats the first
  // point when closed; larger closed outlines leave the closing edge to the caller.
  if (n == 2) {
    out = {VertexAt(q, 0), VertexAt(q, 1)};
    if (closed) out.push_back(VertexAt(q, 0));
    return out;
  }
  out.reserve(n * 8 + 1);
  for (size_t j = 0; j < n; ++j) {
    POINT p = VertexAt(q, j);
    // The ends of an open line count as corners even when flagged smooth, so the branches below
    // may use them as curve ends without a midpoint.
    if (flags[j] == 0 || (!closed && (j == 0 || j == n - 1))) {
      out.push_back(p);
    } else if (!closed && j == 1 && n == 3) {
      AppendSamples(&out, {VertexAt(q, 0), p, VertexAt(q, 2)}, 1, 6);
    } else if (!closed && j == 1) {
      // Sample 0 is the first vertex, already added on its own turn. Sample 8 is left to the next
      // vertex, which starts there.
      POINT b = flags[2] ? Midpoint(p, VertexAt(q, 2)) : VertexAt(q, 2);
      AppendSamples(&out, {VertexAt(q, 0), p, b}, 1, 7);
    } else if (!closed && j == n - 2) {
      POINT a = flags[n - 3] ? Midpoint(VertexAt(q, n - 3), p) : VertexAt(q, n - 3);
      AppendSamples(&out, {a, p, VertexAt(q, n - 1)}, 0, 6);
    } else {
      // Neighbours wrap round only for closed outlines; an open line gets here just with 1 < j < n
      // - 2. In a closed square, vertex 0 has neighbours 3 and 1.
      size_t prev = j == 0 ? n - 1 : j - 1, next = j + 1 == n ? 0 : j + 1;
      POINT a = flags[prev] ? Midpoint(VertexAt(q, prev), p) : VertexAt(q, prev);
      POINT b = flags[next] ? Midpoint(p, VertexAt(q, next)) : VertexAt(q, next);
      AppendSamples(&out, {a, p, b}, 0, 7);
    }
  }
  return out;
}

MovingTRACK BuildMovingTrack(const TrackPathView& path, int32_t x, int32_t y, int trackType) {
  MovingTRACK track;
  size_t n = PointCount(path.valueCount, path.flagCount);
  if (n < 2) return track;  // fewer than two points make no track
  const int32_t* v = path.values;
  const int32_t* f = path.flags;
  auto add = [&](POINT p, double heading, BYTE smooth) {
    track.points.push_back(p);
    track.headings.push_back(heading);
    track.smoothFlags.push_back(smooth);
  };
  // A curve starts at sample 1 when the piece before it already ended on sample 0. After the first
  // vertex it starts at 0, because that vertex is left out when smooth.
  auto addCurve = [&](POINT a, POINT c, POINT b, int first) {
    POINT s[9];
    double h[9];
    SampleQuadBezier(a, c, b, s, h);
    for (int i = first; i < 9; ++i) add(s[i], h[i], 1);
  };
  for (size_t j = 0; j < n; ++j) {
    POINT pj = VertexAt(v, j);
    // Only the point itself is replaced. Curves take their ends from the stored vertices, so a
    // replaced corner end is joined to a neighbouring curve by a straight segment.
    POINT p = ((trackType == 1 && j == 0) || (trackType == 2 && j == n - 1)) ? POINT{x, y} : pj;
    if (f[j] == 0) {
      add(p, 0, 0);
    } else if (j == 0 || j == n - 1) {
      // a smooth end point is left out, with the position it may stand for
    } else if (j == 1 && n == 3) {
      addCurve(VertexAt(v, 0), p, VertexAt(v, 2), 0);
    } else if (j == 1) {
      addCurve(VertexAt(v, 0), p, f[2] ? Midpoint(p, VertexAt(v, 2)) : VertexAt(v, 2), 0);
    } else if (j == n - 2) {
      addCurve(f[n - 3] ? Midpoint(VertexAt(v, n - 3), p) : VertexAt(v, n - 3), p, VertexAt(v, n - 1), 1);
    } else {
      POINT a = f[j - 1] ? Midpoint(VertexAt(v, j - 1), p) : VertexAt(v, j - 1);
      POINT b = f[j + 1] ? Midpoint(p, VertexAt(v, j + 1)) : VertexAt(v, j + 1);
      addCurve(a, p, b, 1);
    }
  }
  size_t count = track.points.size();
  // Skipped smooth ends can leave too little: a two-point path with one end flagged keeps a single
  // point and becomes the empty track.
  if (count < 2) return MovingTRACK{};
  track.lengths.assign(count, 0.0f);
  double total = 0;
  for (size_t k = 0; k + 1 < count; ++k) {
    double dx = double(track.points[k + 1].x) - track.points[k].x;
    double dy = double(track.points[k + 1].y) - track.points[k].y;
    float len = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // Coincident points occur, for instance a corner start followed by sample 0 of its curve. The
    // tiny length keeps the divisions by length in TrackPositionAt from dividing by zero.
    if (len == 0) len = 0.01f;
    track.lengths[k] = len;
    total += len;
    // Corners take the direction of the segment they start. Up to 2 pixels long, whole-pixel
    // coordinates give only coarse angles, so the heading before is carried on; it is final
    // already because k ascends.
    if (track.smoothFlags[k] == 0)
      track.headings[k] = (k > 0 && len <= 2.0f) ? track.headings[k - 1] : Atan2Positive(dy, dx);
  }
  if (track.smoothFlags[count - 1] == 0) track.headings[count - 1] = track.headings[count - 2];
  track.count = static_cast<int32_t>(count);
  track.totalLength = TruncToInt32(total);
  return track;
}

// 300 pixels at 200 pixels a second last 1500 ms. Speed 0 never arrives and gives the largest
// value; an empty track or a negative speed gives 1, so the result is always positive.
int32_t TrackDurationMs(const MovingTRACK& track, int32_t speed) {
  if (speed == 0) return std::numeric_limits<int32_t>::max();
  int64_t ms = int64_t(track.totalLength) * 1000 / speed;
  if (ms <= 1) return 1;
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

// Converts time to distance and interpolates inside the segment holding it. On (0,0), (100,0),
// (100,200) at speed 150, 1500 ms make 225 pixels: 100 are used up by the first segment, 125
// remain, giving (100,125). An empty track answers (0,0).
POINT TrackPositionAt(POINT* out, const MovingTRACK& track, int32_t speed, uint32_t timeMs, double* heading) {
  POINT result{0, 0};
  if (heading) *heading = 0;
  if (track.count == 1) result = track.points[0];
  if (track.count >= 2) {
    // The whole product: a 32-bit product would wrap after 71 minutes at 1000 pixels a second.
    double d = double(uint64_t(std::max(speed, 0)) * timeMs / 1000);
    int32_t k = 0;
    double sum = 0, s = 0;
    for (; k < track.count - 1; ++k) {
      s = sum;
      sum += track.lengths[k];
      if (d < sum) break;
    }
    if (k == track.count - 1) k = track.count - 2;  // beyond the end: on along the last segment
    double r = d - s;
    // truncated at each step as the 32-bit form does, but in doubles so that a long segment
    // cannot overflow the product
    const POINT& a = track.points[k];
    const POINT& b = track.points[k + 1];
    double len = track.lengths[k];
    result = {TruncToInt32(a.x + std::trunc(std::trunc((double(b.x) - a.x) * r) / len)),
              TruncToInt32(a.y + std::trunc(std::trunc((double(b.y) - a.y) * r) / len))};
    // The heading is the turn since the start of the track, negated because stored angles run
    // clockwise on a y-down screen.
    if (heading) {
      double h = track.headings[k];
      if (!track.smoothFlags.empty() && track.smoothFlags[k] == 1) {
        double h0 = track.headings[k], h1 = track.headings[k + 1];
        // Takes the shorter way round the circle: from 6.2 to 0.1 the end becomes 6.38, a turn of
        // 0.18 rather than nearly a full one back.
        if (h1 - h0 > std::numbers::pi) h1 -= kTwoPi;
        if (h1 - h0 < -std::numbers::pi) h1 += kTwoPi;
        h = h0 + (h1 - h0) * r / track.lengths[k];
      }
      *heading = -(h - track.headings[0]);
    }
  }
  if (out) *out = result;
  return result;
}

// Drops a perpendicular onto the line and, when its foot lies outside the segment, answers the
// nearer end.
POINT ProjectPointOnSegment(POINT* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
  POINT result;
  if (x1 == x2 && y1 == y2) {
    result = {x1, y1};
  } else {
    double x, y;
    // Vertical lines have no finite slope, so they must be handled before the division below.
    if (x1 == x2) {
      x = x1;
      y = py;
    } else if (y1 == y2) {
      x = px;
      y = y1;
    } else {
      double v = (double(y1) - y2) / (double(x1) - x2);
      // For (0,0)-(10,10) and the point (0,10) the slope is 1, x = (10 + 0 - 10 + 10) / 2 = 5 and
      // y = 5.
      x = (v * v * x2 + px - v * y2 + v * py) / (v * v + 1);
      y = (x - x2) * v + y2;
    }
    // The product is positive only when the foot lies on the same side of both ends, that is,
    // outside the segment.
    if (x1 != x2 && (x - x1) * (x - x2) > 0) {
      result = std::abs(std::trunc(x - x1)) < std::abs(std::trunc(x - x2)) ? POINT{x1, y1} : POINT{x2, y2};
    } else if (y1 != y2 && (y - y1) * (y - y2) > 0) {
      result = std::abs(std::trunc(y - y1)) < std::abs(std::trunc(y - y2)) ? POINT{x1, y1} : POINT{x2, y2};
    } else {
      result = {TruncToInt32(x + 0.5), TruncToInt32(y + 0.5)};
    }
  }
  if (out) *out = result;
  return result;
}

// Tries each segment and keeps the first of equally near ones. Without any segment the query point
// itself comes back with heading 0. The heading is that of the segment's start point, not
// interpolated as in TrackPositionAt.
POINT NearestPointOnSegment(POINT* out, const MovingTRACK& track, int32_t x, int32_t y, double* heading) {
  float best = 2147483648.0f;
  int32_t index = -1;
  POINT result{x, y};
  for (int32_t k = 0; k + 1 < track.count; ++k) {
    const POINT& a = track.points[k];
    const POINT& b = track.points[k + 1];
    POINT q = ProjectPointOnSegment(nullptr, a.x, a.y, b.x, b.y, x, y);
    double ex = double(q.x) - x, ey = double(q.y) - y;
    float distance = static_cast<float>(std::sqrt(ex * ex + ey * ey) + 0.5);
    if (distance < best) {
      best = distance;
      result = q;
      index = k;
    }
  }
  if (heading) *heading = index < 0 ? 0 : -(track.headings[index] - track.headings[0]);
  if (out) *out = result;
  return result;
}

MovingTRACK BuildMovingTrack(const SimpleMOVE& path, int32_t x, int32_t y, int trackType) {
  const int32_t n = path.GetPointCount();
  if (n < 2) return {};
  // points past the end of a short Path read as (0, 0), as GetPoint answers them
  std::vector<int32_t> values(size_t(n) * 2, 0);
  for (int32_t i = 0; i < n; ++i) {
    POINT p = path.GetPoint(i);
    values[size_t(i) * 2] = p.x;
    values[size_t(i) * 2 + 1] = p.y;
  }
  // The view only borrows both arrays, which must live until the call returns; the track holds its
  // own copies.
  TrackPathView view{values.data(), values.size(), path.CurveFlag->data(), path.CurveFlag->size()};
  return BuildMovingTrack(view, x, y, trackType);
}
