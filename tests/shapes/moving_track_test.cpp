/*
 * Checks how a path of points and smooth flags becomes a track of points, segment lengths and
 * headings, and how speed and time then give a position on it. Typically a test keeps its input in
 * a small owning struct, passes a view of it to the builder and queries the resulting track. Fixed
 * examples pin the edge cases, while two seeded random tests compare positions and nearest points
 * with slower calculations in doubles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/actions.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"

namespace {

struct Path {
  std::vector<int32_t> values, flags;
  // The view only borrows the vectors, so the Path must outlive it and neither vector may grow
  // while it is in use. Its sizes count integers: three points are six values and three flags.
  TrackPathView View() const { return {values.data(), values.size(), flags.data(), flags.size()}; }
};

TEST(MovingTrack, SampleQuadBezierMidpoint) {
  POINT s[9];
  // Nine samples step t by 1/8, so s[4] is t = 1/2: x = 8/2 + 8/4 = 6 and y = 8/4 = 2.
  SampleQuadBezier({0, 0}, {8, 0}, {8, 8}, s, nullptr);
  EXPECT_EQ(s[0].x, 0);
  EXPECT_EQ(s[4].x, 6);
  EXPECT_EQ(s[4].y, 2);
  EXPECT_EQ(s[8].x, 8);
  EXPECT_EQ(s[8].y, 8);
}

TEST(MovingTrack, ThreeSharpPoints) {
  // The legs measure hypot(30, 40) = 50 and 60. The last point starts no leg, so its length is 0
  // and it takes the heading of the leg before it.
  Path p{{0, 0, 30, 40, 30, 100}, {0, 0, 0}};
  MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
  ASSERT_EQ(t.count, 3);
  EXPECT_FLOAT_EQ(t.lengths[0], 50);
  EXPECT_FLOAT_EQ(t.lengths[1], 60);
  EXPECT_FLOAT_EQ(t.lengths[2], 0);
  EXPECT_EQ(t.totalLength, 110);
  EXPECT_DOUBLE_EQ(t.headings[0], Atan2Positive(40, 30));
  EXPECT_DOUBLE_EQ(t.headings[1], std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(t.headings[2], std::numbers::pi / 2);
  EXPECT_EQ(TrackDurationMs(t, 110), 1000);
  // 110 pixels at 200000 per second take 0.55 ms, which must not become 0.
  EXPECT_EQ(TrackDurationMs(t, 200000), 1);
  EXPECT_EQ(TrackDurationMs(t, 0), 0x7FFFFFFF);

  // The last argument ties one end to the given position: 1 replaces the first point, 2 the last,
  // and 0 keeps the path as stored.
  MovingTRACK fromObject = BuildMovingTrack(p.View(), 10, 0, 1);
  EXPECT_EQ(fromObject.points[0].x, 10);
  MovingTRACK toObject = BuildMovingTrack(p.View(), 7, 9, 2);
  EXPECT_EQ(toObject.points[2].x, 7);
  EXPECT_EQ(toObject.points[2].y, 9);

  double heading = 1;
  // The heading handed back is the turn since the start, so it is 0 here although headings[0] is
  // about 0.93.
  POINT at = TrackPositionAt(nullptr, t, 110, 0, &heading);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(heading, 0);
  at = TrackPositionAt(nullptr, t, 10, 12000, nullptr);  // 120 pixels: 10 past the end
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 110);
}

TEST(MovingTrack, FromAMoveRecord) {
  SimpleMOVE move;
  move.Path = std::make_unique<IntARRAY>(IntARRAY{0, 0, 30, 40, 30, 100});
  move.CurveFlag = std::make_unique<IntARRAY>(IntARRAY{0, 1, 0});
  Path same{*move.Path, *move.CurveFlag};
  MovingTRACK a = BuildMovingTrack(move, 5, 5, 1), b = BuildMovingTrack(same.View(), 5, 5, 1);
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(a.totalLength, b.totalLength);
  for (int i = 0; i < a.count; ++i) EXPECT_EQ(a.points[size_t(i)].x, b.points[size_t(i)].x);
  // a flag without its point reads the point as (0, 0)
  move.CurveFlag->push_back(0);
  // Here the flags decide how many points there are: a fourth flag adds a point, and a single flag
  // leaves too few although Path still holds three.
  MovingTRACK longer = BuildMovingTrack(move, 0, 0, 0);
  EXPECT_EQ(longer.points.back().x, 0);
  EXPECT_EQ(longer.points.back().y, 0);
  move.CurveFlag->resize(1);
  EXPECT_EQ(BuildMovingTrack(move, 0, 0, 0).count, 0);
}

TEST(MovingTrack, RepeatedPointGetsTinySegmentAndCopiedHeading) {
  Path p{{0, 0, 10, 0, 10, 0, 10, 10}, {0, 0, 0, 0}};
  MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
  ASSERT_EQ(t.count, 4);
  // The second and third points coincide, so their leg has no direction: it counts as 0.01 pixels
  // long and keeps the previous heading.
  EXPECT_FLOAT_EQ(t.lengths[1], 0.01f);
  EXPECT_DOUBLE_EQ(t.headings[1], t.headings[0]);
  Path q{{5, 5, 5, 5, 9, 5}, {0, 0, 0}};
  EXPECT_DOUBLE_EQ(BuildMovingTrack(q.View(), 0, 0, 0).headings[0], 0);
}

TEST(MovingTrack, FewerThanTwoPointsIsEmpty) {
  Path one{{5, 5}, {0}};
  MovingTRACK t = BuildMovingTrack(one.View(), 0, 0, 0);
  EXPECT_EQ(t.count, 0);
  POINT at = TrackPositionAt(nullptr, t, 100, 500, nullptr);
  EXPECT_EQ(at.x, 0);
  NearestPointOnSegment(nullptr, t, 3, 4, nullptr);
  // flags beyond the stored points do not read past the path
  Path shortPath{{1, 2, 3, 4}, {0, 0, 1, 1, 1}};
  EXPECT_EQ(BuildMovingTrack(shortPath.View(), 0, 0, 0).count, 2);
  // a smooth end point is left out, which can leave one point
  Path smoothEnds{{0, 0, 9, 9}, {1, 0}};
  EXPECT_EQ(BuildMovingTrack(smoothEnds.View(), 0, 0, 0).count, 0);
}

TEST(MovingTrack, NoJumpBackAfterSeventyOneMinutes) {
  Path p{{0, 0, 20000000, 0}, {0, 0}};
  MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
  // 1000 * 4300000 is 4.3e9, just above 2^32. A product wrapped to 32 bits would put the point
  // near x = 5032.
  POINT at = TrackPositionAt(nullptr, t, 1000, 4300000, nullptr);  // 71 minutes 40 seconds
  EXPECT_EQ(at.x, 4300000);
}

// Sharp tracks walked against a brute-force distance along the polyline in doubles.
TEST(MovingTrack, PositionMatchesBruteForce) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> coord(-2000, 2000), npts(2, 12), speed(1, 900);
  std::uniform_int_distribution<uint32_t> time(0, 20000);
  for (int iter = 0; iter < 500; ++iter) {
    Path p;
    int n = npts(rng);
    for (int i = 0; i < n; ++i) {
      p.values.push_back(coord(rng));
      p.values.push_back(coord(rng));
      p.flags.push_back(0);
    }
    MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
    ASSERT_EQ(t.count, n);
    for (int q = 0; q < 20; ++q) {
      int32_t v = speed(rng);
      uint32_t ms = time(rng);
      double d = std::floor(double(v) * ms / 1000);
      double ex = 0, ey = 0;
      double left = d;
      for (int k = 0; k + 1 < n; ++k) {
        double x0 = p.values[2 * k], y0 = p.values[2 * k + 1];
        double x1 = p.values[2 * k + 2], y1 = p.values[2 * k + 3];
        double len = std::max(std::hypot(x1 - x0, y1 - y0), 0.01);
        // The final leg takes all the distance left, so left / len may exceed 1 and the expected
        // point runs on past the end in a straight line.
        if (left < len || k + 2 == n) {
          ex = x0 + (x1 - x0) * left / len;
          ey = y0 + (y1 - y0) * left / len;
          break;
        }
        left -= len;
      }
      POINT at = TrackPositionAt(nullptr, t, v, ms, nullptr);
      // 1.5 pixels allow for whole-pixel results; the small share of d allows for error that grows
      // with the distance walked.
      ASSERT_NEAR(at.x, ex, 1.5 + d * 1e-6);
      ASSERT_NEAR(at.y, ey, 1.5 + d * 1e-6);
    }
  }
}

TEST(MovingTrack, ProjectPointOnSegment) {
  struct Case {
    int32_t x1, y1, x2, y2, px, py, wx, wy;
  };
  const Case cases[] = {
      {0, 0, 10, 0, 5, 5, 5, 0},
      {0, 0, 10, 0, -3, 4, 0, 0},
      {0, 0, 0, 10, 7, 20, 0, 10},
      {0, 0, 10, 10, 10, 0, 5, 5},
      {3, 3, 3, 3, 9, 9, 3, 3},
  };
  for (const Case& c : cases) {
    // The nearest point is held within the segment, so (-3, 4) lands on the end (0, 0). For the
    // diagonal, (10 * 10 + 0 * 10) / 200 = 0.5 gives (5, 5), and a segment without length returns
    // its own point.
    POINT q = ProjectPointOnSegment(nullptr, c.x1, c.y1, c.x2, c.y2, c.px, c.py);
    EXPECT_EQ(q.x, c.wx);
    EXPECT_EQ(q.y, c.wy);
  }
}

TEST(MovingTrack, NearestPointMatchesBruteForce) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> coord(-500, 500);
  for (int iter = 0; iter < 300; ++iter) {
    Path p;
    for (int i = 0; i < 5; ++i) {
      p.values.push_back(coord(rng));
      p.values.push_back(coord(rng));
      p.flags.push_back(0);
    }
    MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
    int32_t x = coord(rng), y = coord(rng);
    POINT q = NearestPointOnSegment(nullptr, t, x, y, nullptr);
    double best = 1e18;
    for (int k = 0; k + 1 < t.count; ++k) {
      // A leg is at most about 1414 pixels long, so 2000 steps leave gaps under one pixel, well
      // inside the tolerance below.
      for (int s = 0; s <= 2000; ++s) {
        double u = s / 2000.0;
        double bx = t.points[k].x + (t.points[k + 1].x - t.points[k].x) * u;
        double by = t.points[k].y + (t.points[k + 1].y - t.points[k].y) * u;
        best = std::min(best, std::hypot(bx - x, by - y));
      }
    }
    ASSERT_NEAR(std::hypot(double(q.x) - x, double(q.y) - y), best, 2.0);  // rounding of both axes
  }
}

TEST(MovingTrack, SmoothPathsAndPolylinePoints) {
  const int32_t two[] = {0, 0, 80, 0};
  const int32_t flags2[] = {1, 1};
  EXPECT_EQ(BuildPolylinePoints(two, 4, flags2, 2, false).size(), 2u);
  EXPECT_EQ(BuildPolylinePoints(two, 4, flags2, 2, true).size(), 3u);
  const int32_t three[] = {0, 0, 80, 0, 80, 80};
  const int32_t flags3[] = {1, 1, 1};
  std::vector<POINT> open = BuildPolylinePoints(three, 6, flags3, 3, false);
  ASSERT_EQ(open.size(), 8u);  // Q0, s1..s6, Q2
  EXPECT_EQ(open.front().x, 0);
  EXPECT_EQ(open.back().y, 80);
  // a smooth middle point of a track: nine samples with their own headings
  Path p{{0, 0, 80, 0, 80, 80}, {0, 1, 0}};
  MovingTRACK t = BuildMovingTrack(p.View(), 0, 0, 0);
  ASSERT_EQ(t.count, 11);  // p0, s0..s8, p2
  EXPECT_EQ(t.smoothFlags[1], 1);
  EXPECT_EQ(t.smoothFlags[10], 0);
  double heading = 0;
  // At 1000 pixels per second one millisecond is one pixel, so passing the length as the time asks
  // for the end of the track.
  TrackPositionAt(nullptr, t, 1000, uint32_t(t.totalLength), &heading);
  // from heading east to heading down the screen: a quarter turn clockwise
  EXPECT_NEAR(heading, -std::numbers::pi / 2, 0.05);
}

}  // namespace
