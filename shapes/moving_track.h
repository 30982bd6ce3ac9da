#pragma once
// Motion paths sampled by time, and the quadratic-curve sampler of smooth outlines.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"

// A flattened path in pixels with per-segment lengths and per-point headings.
struct MovingTRACK {
  int32_t count = 0;
  int32_t totalLength = 0;          // pixels, truncated
  std::vector<POINT> points;        // travel order
  std::vector<float> lengths;       // segment k..k+1; the last is 0, a zero segment 0.01
  std::vector<double> headings;     // radians in [0, 2 pi), y downward
  std::vector<BYTE> smoothFlags;    // empty: all 0
};

// A path as the move records hold it: x, y pairs and one curve flag per point.
struct TrackPathView {
  const int32_t* values = nullptr;  // 2 per point
  size_t valueCount = 0;
  const int32_t* flags = nullptr;   // number of points = flagCount
  size_t flagCount = 0;
};

POINT QuadBezierPoint(POINT* out, POINT a, POINT c, POINT b, double t, double* heading);
void SampleQuadBezier(POINT a, POINT c, POINT b, POINT samples[9], double headings[9]);

// Flattened outline of a polyline or polygon with smooth vertices (the vertices as x, y pairs,
// the count being the number of flags).
std::vector<POINT> BuildPolylinePoints(const int32_t* vertices, size_t valueCount, const int32_t* flags,
                                       size_t flagCount, bool closed);

// Track type 0 uses the path as it stands, 1 replaces its first point by (x, y), 2 its last.
MovingTRACK BuildMovingTrack(const TrackPathView& path, int32_t x, int32_t y, int trackType);
// The path of a move record: its points as SimpleMOVE::GetPoint gives them, one per curve flag.
class SimpleMOVE;
MovingTRACK BuildMovingTrack(const SimpleMOVE& path, int32_t x, int32_t y, int trackType);

int32_t TrackDurationMs(const MovingTRACK& track, int32_t speedPixelsPerSecond);
POINT TrackPositionAt(POINT* out, const MovingTRACK& track, int32_t speedPixelsPerSecond, uint32_t timeMs,
                      double* heading);
POINT ProjectPointOnSegment(POINT* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
POINT NearestPointOnSegment(POINT* out, const MovingTRACK& track, int32_t x, int32_t y, double* heading);
