/*
 * Checks the device context's coordinate mapping, world transform and point warps, and then the
 * work arena, against values small enough to work out by hand. Each DeviceCONTEXT is local to its
 * test, so no mapping or transform carries over to the next. The arena is shared instead: its test
 * sets it up first, gives blocks back in reverse order and ends with none in use.
 */
#include <gtest/gtest.h>

#include "graphics/core/devicecontext.h"
#include "graphics/core/workarena.h"

namespace {

TEST(CoreDeviceContext, DefaultMappingTo24Dot8) {
  DeviceCONTEXT dc;
  POINT p[] = {{10, 20}};
  dc.LogicalToDevice24(p, 1);
  EXPECT_EQ(p[0].x, 2560);
  EXPECT_EQ(p[0].y, 5120);
  dc.mappingOn = 1;
  POINT q[] = {{10, 20}};
  dc.LogicalToDevice24(q, 1);
  EXPECT_EQ(q[0].x, 2560);
  EXPECT_EQ(q[0].y, 5120);
}

// With extents 3 to 1 the exact results are 1/3 and 2/3, so 0 and 1 show rounding to nearest;
// truncation would give 0 for both.
TEST(CoreDeviceContext, LogicalToDeviceRounds) {
  DeviceCONTEXT dc;
  dc.mappingOn = 1;
  dc.windowExtentX = 3;
  dc.viewportExtentX = 1;
  POINT p[] = {{1, 0}, {2, 0}};
  dc.LogicalToDevice(p, 2);
  EXPECT_EQ(p[0].x, 0);
  EXPECT_EQ(p[1].x, 1);
}

// The way back scales by window over viewport: 1 * 4 / 2 = 2. It does not round to nearest, since
// 2 * 1 / 3 = 0.67 comes out as 0.
TEST(CoreDeviceContext, DeviceToLogicalBias) {
  DeviceCONTEXT dc;
  dc.windowExtentX = 4;
  dc.viewportExtentX = 2;
  POINT p[] = {{1, 0}};
  dc.DeviceToLogical(p, 1);
  EXPECT_EQ(p[0].x, 2);
  dc.windowExtentX = 1;
  dc.viewportExtentX = 3;
  POINT q[] = {{2, 0}};
  dc.DeviceToLogical(q, 1);
  EXPECT_EQ(q[0].x, 0);
}

TEST(CoreDeviceContext, TransformKinds) {
  struct Case {
    WorldMATRIX m;
    uint8_t kind;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, kTransformNone},
      {{-1, 0, 0, 1, 0, 0}, kTransformMirrored},
      {{2, 0, 0, 2, 0, 0}, kTransformNormal},
      {{1, 0, 0, 1, 5, 0}, kTransformNormal},
  };
  for (const Case& c : cases) {
    DeviceCONTEXT dc;
    EXPECT_EQ(dc.SetWorldTransform(c.m), 1);
    EXPECT_EQ(dc.transformKind, c.kind);
  }
}

TEST(CoreDeviceContext, CombineModes) {
  DeviceCONTEXT dc;
  WorldMATRIX scale{2, 0, 0, 2, 0, 0}, shift{1, 0, 0, 1, 10, 0};
  EXPECT_EQ(dc.CombineWorldTransform(scale, 1), 0);
  EXPECT_EQ(dc.transformKind, kTransformNone);
  EXPECT_EQ(dc.CombineWorldTransform(scale, 2), 1);  // identity context: becomes M
  EXPECT_FLOAT_EQ(dc.worldTransform.a, 2);
  // Mode 2: shift first, then scale: the offset doubles.
  dc.CombineWorldTransform(shift, 2);
  EXPECT_FLOAT_EQ(dc.worldTransform.e, 20);
  // dc3 starts from the scale, so mode 3 gives x * 2 + 10 and the offset stays 10, where mode 2
  // gave (x + 10) * 2.
  DeviceCONTEXT dc3;
  dc3.SetWorldTransform(scale);
  dc3.CombineWorldTransform(shift, 3);  // scale first, then shift
  EXPECT_FLOAT_EQ(dc3.worldTransform.e, 10);
  WorldMATRIX old;
  EXPECT_EQ(dc3.ModifyWorldTransform(scale, 2, &old), 1);
  EXPECT_FLOAT_EQ(old.e, 10);
}

TEST(CoreDeviceContext, TransformPointsRoundsHalfAway) {
  POINT p[] = {{1, -1}};
  TransformPoints(p, WorldMATRIX{0.5f, 0, 0, 0.5f, 0, 0}, 1);
  EXPECT_EQ(p[0].x, 1);
  EXPECT_EQ(p[0].y, -1);
  // Huge results saturate rather than wrap.
  POINT q[] = {{2000000000, 0}};
  TransformPoints(q, WorldMATRIX{4, 0, 0, 1, 0, 0}, 1);
  EXPECT_EQ(q[0].x, INT32_MAX);
}

// The bounds are inclusive, so a width of 640 ends at 639.
TEST(CoreDeviceContext, ClipRectWithoutRecord) {
  DeviceCONTEXT dc;
  dc.width = 640;
  dc.height = 480;
  RECT r;
  dc.GetClipRect(&r, 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 639);
  EXPECT_EQ(r.bottom, 479);
}

void ShiftRight(POINT* p, intptr_t v) { p->x += int32_t(v); }

TEST(CoreDeviceContext, WarpStackPushPop) {
  DeviceCONTEXT dc;
  dc.PopState();  // empty: nothing
  dc.SetWorldTransform({2, 0, 0, 2, 0, 0});
  // Pushing saves the transform with the warp and resets the context's own kind to none, so the
  // scale by 2 is applied after the warp: (0 + 7) * 2 = 14 and (30 + 7) * 2 = 74.
  ASSERT_EQ(dc.PushState(ShiftRight, 7), 1);
  EXPECT_EQ(dc.transformKind, kTransformNone);
  // A line through the warp: rewritten to cubics, shifted by 7, then scaled by 2.
  POINT own[] = {{0, 0}, {30, 0}};
  uint8_t types[] = {6, 2};
  POINT* p = own;
  uint8_t* t = types;
  int n = ApplyPointWarps(dc.warpStack, &p, &t, 2, 0, 1);
  ASSERT_EQ(n, 4);
  EXPECT_NE(p, own);
  EXPECT_EQ(t[0], 6);
  EXPECT_EQ(t[3], 4);
  EXPECT_EQ(p[0].x, 14);
  EXPECT_EQ(p[3].x, 74);
  FreeWarpedPath(p, own);
  dc.PopState();
  EXPECT_EQ(dc.transformKind, kTransformNormal);
  EXPECT_FLOAT_EQ(dc.worldTransform.a, 2);
}

TEST(CoreWorkArena, FallbacksAndOrder) {
  InitWorkArena(kWorkArenaBytes);
  uint32_t s1 = 100000;
  void* b1 = AllocWorkBuffer(&s1);
  EXPECT_EQ(s1, 100000u);
  // The size is passed in and out: the call writes back what it granted, so a caller must read it
  // before using the block.
  uint32_t s2 = 100000;
  void* b2 = AllocWorkBuffer(&s2);
  EXPECT_EQ(s2, 32768u);  // a fallback: only 31,072 bytes left
  EXPECT_EQ(WorkArenaBytesLeft(), 31072u);
  uint32_t s3 = 100000;
  void* b3 = AllocWorkBuffer(&s3);
  EXPECT_EQ(s3, 32768u);
  EXPECT_NE(b3, b2);  // every fallback user gets its own block
  ReleaseWorkBuffer(b3);
  ReleaseWorkBuffer(b2);
  ReleaseWorkBuffer(b1);
  EXPECT_EQ(WorkBuffersInUse(), 0);
  EXPECT_EQ(WorkArenaBytesLeft(), kWorkArenaBytes);

  uint32_t a = kWorkArenaBytes - 50000;
  void* pa = AllocWorkBuffer(&a);
  uint32_t s = 40000;
  void* pb = AllocWorkBuffer(&s);
  EXPECT_EQ(s, 40000u);
  ReleaseWorkBuffer(pb);
  ReleaseWorkBuffer(pa);
  // 35000 bytes remain here, more than the 32768 of a fallback block, so the request is cut to the
  // remainder instead of going to a fallback.
  a = kWorkArenaBytes - 35000;
  pa = AllocWorkBuffer(&a);
  s = 40000;
  pb = AllocWorkBuffer(&s);
  EXPECT_EQ(s, 35000u);  // the whole remainder
  ReleaseWorkBuffer(pb);
  ReleaseWorkBuffer(pa);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

}  // namespace
