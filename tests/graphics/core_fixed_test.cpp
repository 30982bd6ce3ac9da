/*
 * Checks integer and fixed-point helpers on small inputs whose results can be worked out by hand.
 * The scalar helpers share one table of computed and expected values. Helpers that rewrite arrays
 * or use up shared state have their own tests, which set up fresh input and then inspect what the
 * call left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/core/fixed.h"

namespace {

struct ArithCase {
  const char* name;
  int32_t got;
  int32_t want;
};

// MulDiv64 truncates toward zero, so 21/2 gives 10 and -21/2 gives -10, while MulDivRound64 takes
// halves away from zero: 11 and -11. MulShift64 rounds down, so -1 shifted by 1 stays -1.
// CubicThirdPoint evaluates at t = 1/3: (8*0 + 12*27 + 6*27 + 27) / 27 = 19.
TEST(CoreFixed, ArithmeticTable) {
  const ArithCase cases[] = {
      {"MulDiv64(7,3,2)", MulDiv64(7, 3, 2), 10},
      {"MulDiv64(-7,3,2)", MulDiv64(-7, 3, 2), -10},
      {"MulDivRound64(7,3,2)", MulDivRound64(7, 3, 2), 11},
      {"MulDivRound64(-7,3,2)", MulDivRound64(-7, 3, 2), -11},
      {"ShiftDiv64(3,16,2)", ShiftDiv64(3, 16, 2), 98304},
      {"MulShift64(-1,1,1)", MulShift64(-1, 1, 1), -1},
      {"MulSubShift64", MulSubShift64(1000, 1000, 1, 1, 4), (1000000 - 1) >> 4},
      {"MulSubDiv64", MulSubDiv64(10, 10, 1, 1, 3), 33},
      // Large operands: the product needs 64 bits.
      {"MulDiv64 large", MulDiv64(0x40000000, 0x40000000, 0x40000000), 0x40000000},
      {"MulDivRound64 large", MulDivRound64(0x7FFFFFFF, 3, 6), 0x40000000},
      {"MulDiv64 by zero", MulDiv64(5, 5, 0), 0},
      {"ShiftDiv64 by zero", ShiftDiv64(5, 8, 0), 0},
      {"CompareProducts less", CompareProducts(2, 3, 1, 7) < 0, 1},
      {"CompareProducts equal", CompareProducts(2, 3, 1, 6), 0},
      {"CompareProducts big", CompareProducts(0x7FFFFFFF, 0x7FFFFFFF, 1, 1) > 0, 1},
      {"CubicThirdPoint", CubicThirdPoint(0, 27, 27, 27), 19},
      {"EvalQuad mid", EvalQuadBezierFixed(0, 256, 512, 0x800000), 256},
      {"EvalQuad start", EvalQuadBezierFixed(100, 300, 900, 0), 100},
  };
  for (const ArithCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(CoreFixed, ProportionalSharesAddUp) {
  // A share is what remains divided by the shares still due: 10/3 = 3, 7/2 = 3, then 4/1 = 4, so
  // the last one absorbs the truncation remainder.
  g_proportionalShare = {10, 3};
  EXPECT_EQ(TakeProportionalShare(1), 3);
  EXPECT_EQ(TakeProportionalShare(1), 3);
  EXPECT_EQ(TakeProportionalShare(1), 4);
  EXPECT_EQ(TakeProportionalShare(1), 0);  // count exhausted
}

TEST(CoreFixed, SwapSplineEndTypes) {
  uint8_t t[] = {2, 8, 10, 8, 10, 6};
  SwapSplineEndTypes(t, 6);
  // The 10 and 8 at indexes 2 and 3 trade places, and the 10 just before the closing 6 becomes 8.
  EXPECT_EQ(std::vector<uint8_t>(t, t + 6), (std::vector<uint8_t>{2, 8, 8, 10, 8, 6}));
}

TEST(CoreFixed, ReversePointsKeepsFirstType) {
  POINT p[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  uint8_t t[] = {6, 2, 4, 8};
  ReversePoints(p, t, 4);
  EXPECT_EQ(p[0].x, 3);
  EXPECT_EQ(p[3].x, 0);
  EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{6, 8, 4, 2}));
  POINT one[] = {{5, 5}};
  uint8_t t1[] = {6};
  ReversePoints(one, t1, 1);
  EXPECT_EQ(one[0].x, 5);
}

TEST(CoreFixed, SplitCubicThirdsEndsAndThirds) {
  int32_t out[10];
  // Ten values hold three cubics that share their end points, so the curve's thirds land at
  // indexes 0, 3, 6 and 9.
  SplitCubicThirds(out, 1, 0, 270, 540, 810);  // a straight, evenly spaced cubic
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[i], i * 90, 1) << i;
}

TEST(CoreFixed, MapPointsFixedRoundsAndOffsets) {
  const int32_t half[4] = {kFix24One / 2, 0, 0, kFix24One / 2};
  POINT p[] = {{3, -3}, {10, 20}};
  MapPointsFixed(p, half, 0, 0, 100, 200, 2);
  EXPECT_EQ(p[0].x, 102);  // 1.5 rounds up
  EXPECT_EQ(p[0].y, 199);  // -1.5 rounds up to -1
  EXPECT_EQ(p[1].x, 105);
  EXPECT_EQ(p[1].y, 210);
}

}  // namespace
