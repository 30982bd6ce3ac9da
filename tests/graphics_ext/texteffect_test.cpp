/*
 * Checks that SetTextEffect turns logical outline, shadow and second widths into device sizes,
 * with and without a world transform.
 */
#include "graphics/gdi/texteffect.h"

#include <gtest/gtest.h>

#include "graphics/core/devicecontext.h"

namespace {

TEST(TextEffect, SizesWithoutAndWithAWorldTransform) {
  DeviceCONTEXT dc;
  dc.InitDefaults();
  dc.mappingOn = 1;
  dc.textStateFlags = 0;
  SetTextEffect(&dc, 3, 2, 5, -4, 0);
  EXPECT_EQ(dc.textEffectStyle, 3u);
  EXPECT_EQ(dc.effectSizes[0], dc.ScaleX(2));
  EXPECT_EQ(dc.effectSizes[1], dc.ScaleY(2));
  EXPECT_EQ(dc.effectSizes[4], 0);  // a zero width stays zero
  POINT a[2] = {{0, 0}, {5, -4}};
  dc.LogicalToDevice24(a, 2);
  EXPECT_EQ(dc.effectSizes[2], a[1].x - a[0].x);
  EXPECT_EQ(dc.effectSizes[3], a[1].y - a[0].y);
  EXPECT_EQ(dc.textStateFlags & 6, 6);

  WorldMATRIX m;
  m.a = 3;
  m.d = 0.1f;
  dc.SetWorldTransform(m);
  // The world scale applies before the device scale: with m.a = 3, the width 2 becomes 6, the
  // shadow 10 becomes 30 and the second width 4 becomes 12.
  SetTextEffect(&dc, 1, 2, 10, 0, 4);
  EXPECT_EQ(dc.effectSizes[0], dc.ScaleX(6));
  EXPECT_EQ(dc.effectSizes[1], std::max(1, dc.ScaleY(0)));  // 2 · 0.1 truncates to 0: one pixel
  EXPECT_EQ(dc.effectSizes[4], dc.ScaleX(12));
  POINT b[2] = {{0, 0}, {30, 0}};
  dc.LogicalToDevice24(b, 2);
  EXPECT_EQ(dc.effectSizes[2], b[1].x - b[0].x);
}

}  // namespace
