/*
 * Maps drawing coordinates from logical units to device pixels, and keeps the transform state a
 * context draws with. A path's points first pass the current world transform, then the warp stack
 * from newest node to oldest, in PrepareOutermost; page mapping to pixels or 24.8 units is a
 * separate step. Pushing a warp stores the current transform in the node and starts again from
 * identity, so the kind byte, not the matrix, tells whether a transform is active. Arithmetic runs
 * in 64 bits or floating point and is cut to 32 bits at the end. Pushes must be matched by pops,
 * and BeginDraw by EndDraw.
 */
#include "graphics/core/devicecontext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"

namespace {

// Rounds to nearest with halves going away from zero, so 2.5 gives 3 and -2.5 gives -3. A NaN
// fails the first comparison below and comes out as INT32_MIN.
int32_t RoundToInt32(double v) {
  v = v >= 0 ? v + 0.5 : v - 0.5;
  // Out-of-range values saturate instead of being undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// The test for "none" is exact, so a matrix that differs from identity by the smallest rounding
// error still counts as a transform. A negative determinant means the axes are flipped; a zero
// determinant is classed as normal.
uint8_t KindOf(const WorldMATRIX& m) {
  if (m.e == 0 && m.f == 0 && m.b == 0 && m.c == 0 && m.a == 1 && m.d == 1) return kTransformNone;
  double det = double(m.a) * m.d - double(m.b) * m.c;
  return det < 0 ? kTransformMirrored : kTransformNormal;
}

// M first, then current.
WorldMATRIX ComposeMFirst(const WorldMATRIX& cur, const WorldMATRIX& M) {
  // Every input is read before r is written, in a type at least as wide as double, so each sum is
  // rounded to float once. With a current scale of 2 and M a shift of 5, the shift is scaled too
  // and e becomes 2 * 5 + 0 = 10.
  long double a = cur.a, b = cur.b, c = cur.c, d = cur.d, e = cur.e, f = cur.f;
  WorldMATRIX r;
  r.a = float(a * M.a + c * M.b);
  r.b = float(b * M.a + d * M.b);
  r.c = float(a * M.c + c * M.d);
  r.d = float(b * M.c + d * M.d);
  r.e = float(a * M.e + c * M.f + e);
  r.f = float(b * M.e + d * M.f + f);
  return r;
}

// Current first, then M.
WorldMATRIX ComposeCurrentFirst(const WorldMATRIX& cur, const WorldMATRIX& M) {
  // The same scale of 2 and shift of 5 as above give e = 5 here, because M acts on points that are
  // already scaled.
  long double A = M.a, B = M.b, C = M.c, D = M.d, E = M.e, F = M.f;
  WorldMATRIX r;
  r.a = float(A * cur.a + C * cur.b);
  r.b = float(B * cur.a + D * cur.b);
  r.c = float(A * cur.c + C * cur.d);
  r.d = float(B * cur.c + D * cur.d);
  r.e = float(A * cur.e + C * cur.f + E);
  r.f = float(B * cur.e + D * cur.f + F);
  return r;
}

// The sum is taken in 64 bits so that two large coordinates can't overflow. The shift rounds down,
// also below zero: the middle of -3 and 0 is -2.
int32_t Mid(int32_t a, int32_t b) { return Low32((int64_t(a) + b) >> 1); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rectangle regions

void InitRectRegion(RectREGION* region, int left, int top, int right, int bottom) {
  // The bounds and the single rectangle start out equal. A null row routine means neither of the
  // clip marker values is set yet.
  region->left = left;
  region->top = top;
  region->right = right;
  region->bottom = bottom;
  region->count = 1;
  region->size = 44;
  region->rowRoutine = nullptr;
  region->rects[0] = {left, top, right, bottom};
}

void RecomputeRegionBounds(RectREGION* region) {
  if (region->count == 0) {
    // The edges are inclusive, so right = -1 against left = 0 is a width of zero; 0 and 0 would
    // still cover one pixel.
    region->left = region->top = 0;
    region->right = region->bottom = -1;
    return;
  }
  // Records of this system hold one rectangle.
  RectREGION::Rect u = region->rects[0];
  region->left = u.left;
  region->top = u.top;
  region->right = u.right;
  region->bottom = u.bottom;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

DeviceCONTEXT::DeviceCONTEXT() { InitDefaults(); }

// Both loops depend on each pop shortening its stack. The virtual call resolves to this class's
// own PopClipPath here, since any derived part is already destroyed. An owned buffer goes to
// std::free, so it must have come from malloc or a relative of it.
DeviceCONTEXT::~DeviceCONTEXT() {
  while (clipDepth > 0) PopClipPath();
  while (warpStack) PopState();
  if ((flags & kDevOwnsBuffer) && buffer) std::free(buffer);
  buffer = nullptr;
}

// Stack heads and the clip pointer are overwritten without freeing what they point at, so call
// this only while the context holds no clip or warp nodes of its own. Font id, font style, text
// flags, effect sizes and the layer colours after the first are left alone, which is how Clone
// carries them over.
void DeviceCONTEXT::InitDefaults() {
  mappingOn = 0;
  drawNesting = 0;
  screenState = 0;
  transformKind = kTransformNone;
  deviceOriginX = deviceOriginY = 0;
  windowOriginX = windowOriginY = 0;
  viewportOriginX = viewportOriginY = 0;
  windowExtentX = windowExtentY = 1;
  viewportExtentX = viewportExtentY = 1;
  lineScale = 1;
  worldTransform = WorldMATRIX{};
  clipDepth = 0;
  firstClipNode = lastClipNode = nullptr;
  warpStack = nullptr;
  clip = nullptr;
  charWidth = charHeight = 16;
  textStateFlags = 6;
  textMatrix[0] = 0x10000;
  textMatrix[1] = 0;
  textMatrix[2] = 0;
  // Depends on the resolutions, so it has to be computed again once Clone has copied them in. The
  // fallback 0x10000 is 1.0 in 16.16 and avoids a zero divisor.
  textMatrix[3] = xResolution ? ShiftDiv64(yResolution, 16, xResolution) : 0x10000;
  referenceCorner = offsetX = offsetY = 0;
  textEffectStyle = 1;
  layerColours[0] = 0;
  orientation = 0;
  nativePreference = 0;
  lineModePreference = 0;
  textHooker = nullptr;
}

// The result is a plain DeviceCONTEXT whatever class the source has, so overrides of a derived
// class are not carried over. Mapping, origins and transform end at their defaults, not at the
// source's values.
DeviceCONTEXT* DeviceCONTEXT::Clone(const DeviceCONTEXT* source) {
  DeviceCONTEXT* c = new (std::nothrow) DeviceCONTEXT();
  if (!c) return nullptr;
  static_cast<DeviceINFO&>(*c) = static_cast<const DeviceINFO&>(*source);
  // Copy the context fields (the clone never shares the source's clip or warp nodes: the
  // defaults below clear them again).
  c->mappingOn = source->mappingOn;
  c->deviceOriginX = source->deviceOriginX;
  c->deviceOriginY = source->deviceOriginY;
  c->fontId = source->fontId;
  c->fontStyle = source->fontStyle;
  std::memcpy(c->textFlags, source->textFlags, sizeof c->textFlags);
  std::memcpy(c->baselineBytes, source->baselineBytes, sizeof c->baselineBytes);
  std::memcpy(c->layerColours, source->layerColours, sizeof c->layerColours);
  std::memcpy(c->effectSizes, source->effectSizes, sizeof c->effectSizes);
  // Has to follow the copies: it drops the clip pointer that came with the DeviceINFO part and
  // would otherwise be shared with the source.
  c->InitDefaults();
  // The clone never owns the source's buffer.
  c->flags &= uint16_t(~kDevOwnsBuffer);
  return c;
}

// Ownership of the bitmap passes to the clone only on success; on null the caller still has to
// release it. The bitmap must be a malloc block, as the destructor frees it. Rows of 4 bytes give
// a width of 32 pixels at one bit each.
DeviceCONTEXT* DeviceCONTEXT::CreateOnBitmap(const DeviceCONTEXT* source, void* bitmap,
                                             int rowBytes, int heightRows) {
  DeviceCONTEXT* c = Clone(source);
  if (!c) return nullptr;
  c->width = rowBytes * 8;
  c->height = heightRows;
  c->buffer = bitmap;
  c->flags |= kDevOwnsBuffer;
  return c;
}

// Needs a matching EndDraw even when it returns 0, because the count rises on nested entries too.
// The counter is one byte, so nesting must stay within 255 levels.
int DeviceCONTEXT::BeginDraw() { return ++drawNesting == 1 ? 1 : 0; }

void DeviceCONTEXT::EndDraw() {
  // A surplus call is ignored; otherwise the unsigned counter would wrap to 255 and the next
  // BeginDraw would not count as outermost.
  if (drawNesting > 0) --drawNesting;
}

// ---------------------------------------------------------------------------------------------
// Coordinate mapping

void DeviceCONTEXT::LogicalToDevice24(POINT* p, int count) const {
  if (!mappingOn) {
    for (int i = 0; i < count; ++i) {
      p[i].x = Low32((int64_t(p[i].x) + deviceOriginX) * 256);
      p[i].y = Low32((int64_t(p[i].y) + deviceOriginY) * 256);
    }
    return;
  }
  // The extents are scaled by 256 before the division so that the fraction survives. With window
  // extent 3 and viewport extent 1, coordinate 3 gives 3 * 256 / 3 = 256, a whole pixel, where
  // dividing first would give 3 * 85 = 255. A zero window extent is taken as 1.
  const int64_t vx = int64_t(viewportExtentX) * 256, vy = int64_t(viewportExtentY) * 256;
  const int64_t bx = (int64_t(viewportOriginX) + deviceOriginX) * 256;
  const int64_t by = (int64_t(viewportOriginY) + deviceOriginY) * 256;
  const int64_t wx = windowExtentX ? windowExtentX : 1, wy = windowExtentY ? windowExtentY : 1;
  if (vx % wx == 0 && vy % wy == 0) {
    // A whole number of 24.8 units per logical unit (eighths of a pixel, pixels): a·vx / wx is
    // exactly a·(vx / wx), so that every stroke piece and fill maps its points without divisions.
    const int64_t kx = vx / wx, ky = vy / wy;
    // A coordinate difference needs up to 33 bits with its sign, so holding the factor to 32 bits
    // keeps the product within 64. For window extent 8 and viewport extent 1 the factor is 32, and
    // logical 8 maps to 256, one pixel.
    if (kx <= INT32_MAX && kx >= -INT32_MAX && ky <= INT32_MAX && ky >= -INT32_MAX) {
      for (int i = 0; i < count; ++i) {
        p[i].x = Low32((int64_t(p[i].x) - windowOriginX) * kx + bx);
        p[i].y = Low32((int64_t(p[i].y) - windowOriginY) * ky + by);
      }
      return;
    }
  }
  for (int i = 0; i < count; ++i) {
    p[i].x = Low32((int64_t(p[i].x) - windowOriginX) * vx / wx + bx);
    p[i].y = Low32((int64_t(p[i].y) - windowOriginY) * vy / wy + by);
  }
}

void DeviceCONTEXT::LogicalToDevice(POINT* p, int count) const {
  if (!mappingOn) {
    for (int i = 0; i < count; ++i) {
      p[i].x = Low32(int64_t(p[i].x) + deviceOriginX);
      p[i].y = Low32(int64_t(p[i].y) + deviceOriginY);
    }
    return;
  }
  const int64_t vx = int64_t(viewportExtentX) * 256, vy = int64_t(viewportExtentY) * 256;
  const int64_t wx = windowExtentX ? windowExtentX : 1, wy = windowExtentY ? windowExtentY : 1;
  for (int i = 0; i < count; ++i) {
    // The scaled offset is reduced to whole pixels before the origins are added, so moving an
    // origin shifts the result by exactly that amount and never changes the rounding.
    p[i].x = Low32(int64_t(PixelOf24((int64_t(p[i].x) - windowOriginX) * vx / wx)) + viewportOriginX +
                   deviceOriginX);
    p[i].y = Low32(int64_t(PixelOf24((int64_t(p[i].y) - windowOriginY) * vy / wy)) + viewportOriginY +
                   deviceOriginY);
  }
}

// Leaves out the device origin, unlike LogicalToDevice, and returns the points untouched when
// mapping is off.
void DeviceCONTEXT::LogicalToDeviceInt(POINT* p, int count) const {
  if (!mappingOn) return;
  const int64_t vx = int64_t(viewportExtentX) * 256, vy = int64_t(viewportExtentY) * 256;
  const int64_t wx = windowExtentX ? windowExtentX : 1, wy = windowExtentY ? windowExtentY : 1;
  for (int i = 0; i < count; ++i) {
    p[i].x = Low32(int64_t(PixelOf24((int64_t(p[i].x) - windowOriginX) * vx / wx)) + viewportOriginX);
    p[i].y = Low32(int64_t(PixelOf24((int64_t(p[i].y) - windowOriginY) * vy / wy)) + viewportOriginY);
  }
}

// Expects points from which the device origin is already subtracted, as GetClipRect does. It
// doesn't look at mappingOn; the default extents of 1 and origins of 0 make it an identity.
void DeviceCONTEXT::DeviceToLogical(POINT* p, int count) const {
  auto axis = [](int32_t v, int32_t vo, int32_t we, int32_t ve, int32_t wo) {
    // The rounding bias is half the window extent, capped at one less than the viewport extent, so
    // with positive extents an exact quotient isn't pushed to the next value. For window 8 and
    // viewport 3, an offset of 1 gives (8 + 2) / 3 = 3, and -1 gives -3.
    uint32_t r1 = uint32_t(we >> 1), r2 = uint32_t(ve - 1);
    int64_t r = int64_t(std::min(r1, r2));
    int64_t d = int64_t(v) - vo;
    int64_t num = d * we + (d >= 0 ? r : -r);
    if (ve == 0) return wo;
    return Low32(num / ve + wo);
  };
  for (int i = 0; i < count; ++i) {
    p[i].x = axis(p[i].x, viewportOriginX, windowExtentX, viewportExtentX, windowOriginX);
    p[i].y = axis(p[i].y, viewportOriginY, windowExtentY, viewportExtentY, windowOriginY);
  }
}

// Scales a length, so no origin takes part. Half the divisor is added to round to nearest for
// non-negative lengths and positive extents: from window 8 to viewport 1, a length of 4 gives 1
// and 3 gives 0.
int DeviceCONTEXT::ScaleX(int length) const {
  if (!mappingOn || windowExtentX == 0) return length;
  return Low32((int64_t(length) * viewportExtentX + (windowExtentX >> 1)) / windowExtentX);
}

int DeviceCONTEXT::ScaleY(int length) const {
  if (!mappingOn || windowExtentY == 0) return length;
  return Low32((int64_t(length) * viewportExtentY + (windowExtentY >> 1)) / windowExtentY);
}

void DeviceCONTEXT::GetClipRect(RECT* out, int mode) const {
  if (clip) {
    *out = {clip->left, clip->top, clip->right, clip->bottom};
  } else {
    *out = {0, 0, width - 1, height - 1};
  }
  if (mode == 0) return;
  out->left -= deviceOriginX;
  out->right -= deviceOriginX;
  out->top -= deviceOriginY;
  out->bottom -= deviceOriginY;
  if (!(mode & 2)) return;
  // Converts the pixels just outside the rectangle, then steps one logical unit back in, so that
  // the result covers all logical points inside the edge pixels. With window 8, viewport 1 and
  // pixels 0 to 9, -1 and 10 become -8 and 80, giving -7 to 79. The swaps handle extents of
  // opposite sign, which reverse an axis.
  POINT c[2] = {{out->left - 1, out->top - 1}, {out->right + 1, out->bottom + 1}};
  DeviceToLogical(c, 2);
  if (c[0].x > c[1].x) std::swap(c[0].x, c[1].x);
  if (c[0].y > c[1].y) std::swap(c[0].y, c[1].y);
  *out = {c[0].x + 1, c[0].y + 1, c[1].x - 1, c[1].y - 1};
}

void DeviceCONTEXT::DrawVerticalLine(int x, int y1, int y2, int mode, uint32_t colour) {
  // Takes device pixels relative to the device origin; mapping and world transform are not
  // applied. Without a PutRect callback nothing is drawn.
  if (!PutRect) return;
  PutRect(this, x + deviceOriginX, y1 + deviceOriginY, x + deviceOriginX, y2 + deviceOriginY, mode,
          colour);
}

// Averages the two axis ratios in whole numbers, rounding down: ratios of 8 and 5 give 6. An axis
// whose viewport extent is larger than its window extent contributes 0, as does a zero viewport
// extent.
int DeviceCONTEXT::PixelSizeInLogical() const {
  if (!mappingOn) return 1;
  int32_t sx = viewportExtentX ? windowExtentX / viewportExtentX : 0;
  int32_t sy = viewportExtentY ? windowExtentY / viewportExtentY : 0;
  return Low32((int64_t(sx) + sy) >> 1);
}

// ---------------------------------------------------------------------------------------------
// World transform

void TransformPoints(POINT* p, const WorldMATRIX& m, int count) {
  for (int i = 0; i < count; ++i) {
    // Both coordinates are saved first, because the new y needs the old x.
    long double x = p[i].x, y = p[i].y;
    p[i].x = RoundToInt32(double(m.a * x + m.c * y + m.e));
    p[i].y = RoundToInt32(double(m.b * x + m.d * y + m.f));
  }
}

void TransformPointPair(int* x1, int* y1, int* x2, int* y2, const WorldMATRIX& m) {
  POINT p[2] = {{*x1, *y1}, {*x2, *y2}};
  TransformPoints(p, m, 2);
  *x1 = p[0].x;
  *y1 = p[0].y;
  *x2 = p[1].x;
  *y2 = p[1].y;
}

// Caches the kind with the matrix. Code that changes worldTransform has to update transformKind as
// well, since other methods test only the kind.
int DeviceCONTEXT::SetWorldTransform(const WorldMATRIX& m) {
  worldTransform = m;
  transformKind = KindOf(m);
  return 1;
}

// While the kind is "none", worldTransform may still hold the matrix from before a PushState, so
// identity is returned instead of the field.
int DeviceCONTEXT::GetWorldTransform(WorldMATRIX* out) const {
  *out = transformKind == kTransformNone ? WorldMATRIX{} : worldTransform;
  return 1;
}

// Mode 2 applies m before the current transform and mode 3 after it; other modes return 0 and
// change nothing. With no active transform, m is stored directly, because the old matrix may be
// stale and must not be multiplied in.
int DeviceCONTEXT::CombineWorldTransform(const WorldMATRIX& m, int mode) {
  if (mode != 2 && mode != 3) return 0;
  if (transformKind == kTransformNone) {
    worldTransform = m;
  } else {
    worldTransform = mode == 2 ? ComposeMFirst(worldTransform, m)
                               : ComposeCurrentFirst(worldTransform, m);
  }
  transformKind = KindOf(worldTransform);
  return 1;
}

int DeviceCONTEXT::ModifyWorldTransform(const WorldMATRIX& m, int mode, WorldMATRIX* previous) {
  // Saved before the change, and filled in even when the mode is then refused.
  if (previous) GetWorldTransform(previous);
  return CombineWorldTransform(m, mode);
}

// ---------------------------------------------------------------------------------------------
// Warp stack

int DeviceCONTEXT::PushState(WarpFn function, intptr_t value) {
  WarpNODE* node = new (std::nothrow) WarpNODE();
  if (!node) return 0;
  node->next = warpStack;
  node->function = function;
  node->value = value;
  node->pushTransform = transformKind == kTransformNone ? WorldMATRIX{} : worldTransform;
  node->hasTransform = transformKind != kTransformNone ? 1 : 0;
  if (node->next && node->next->hasTransform) {
    // The newer transform acts first and the older accumulated one after it, matching the
    // newest-to-oldest walk in ApplyPointWarps. This product covers the matrices only, not the
    // warp functions. When the node had no transform of its own, pushTransform is identity, so
    // setting hasTransform does no harm.
    node->accumulated = ComposeMFirst(node->next->accumulated, node->pushTransform);
    node->hasTransform = 1;
  } else {
    node->accumulated = node->pushTransform;
  }
  transformKind = kTransformNone;
  warpStack = node;
  return 1;
}

// Any transform set since the push is discarded. Restoring through SetWorldTransform derives the
// kind again, so a stored identity goes back to "none".
void DeviceCONTEXT::PopState() {
  WarpNODE* node = warpStack;
  if (!node) return;
  warpStack = node->next;
  if (node->hasTransform) {
    SetWorldTransform(node->pushTransform);
  } else {
    transformKind = kTransformNone;
  }
  delete node;
}

// Must stay in step with PathToCubics, since its output buffer is sized from this. It is an upper
// bound: a closing line is counted for every figure, even one that already ends at its start. A
// closed figure of a move and two lines needs 1 + 3 + 3 + 3 = 10. Returns -1 for a path too large
// to allocate.
int CountCubicPathPoints(const uint8_t* types, int count, int close) {
  if (count <= 0) return 0;
  int64_t n = 1;
  for (int i = 1; i < count; ++i) {
    uint8_t t = MaskedPathType(types, i);
    if (t == kPathMoveTo) {
      n += 1 + (close ? 3 : 0);
    } else if (t == kPathCubicTo) {
      n += 9;
      i += 2;
    } else if (IsQuadPathType(t)) {
      n += 3;
      while (i + 1 < count && MaskedPathType(types, i + 1) == kPathQuadTo) {
        n += 2;
        ++i;
      }
    } else {
      n += 3;
    }
  }
  if (close) n += 3;
  return n > INT32_MAX / 16 ? -1 : int(n);
}

int PathToCubics(const POINT* p, const uint8_t* types, int count, int close, POINT* op,
                 uint8_t* ot) {
  if (count <= 0) return 0;
  int o = 0;
  auto put = [&](POINT q, uint8_t t) {
    op[o] = q;
    ot[o] = t;
    ++o;
  };
  // A straight line becomes a cubic with controls at one and two thirds, because a warp moves
  // points alone and could not bend a line between two of them. From 0 to 9 it writes 3, 6 and 9.
  auto line = [&](POINT a, POINT b) {
    put({Low32((2 * int64_t(a.x) + b.x) / 3), Low32((2 * int64_t(a.y) + b.y) / 3)}, kPathCubicTo);
    put({Low32((int64_t(a.x) + 2 * int64_t(b.x)) / 3), Low32((int64_t(a.y) + 2 * int64_t(b.y)) / 3)},
        kPathCubicTo);
    put(b, kPathCubicTo);
  };
  POINT start = p[0];
  put(p[0], kPathMoveTo);
  // Runs one step past the last point and treats that step as a move, so the last figure gets the
  // same closing line as the earlier ones.
  for (int i = 1; i <= count; ++i) {
    uint8_t t = i == count ? kPathMoveTo : MaskedPathType(types, i);
    if (t == kPathMoveTo) {
      POINT last = op[o - 1];
      if (close && (last.x != start.x || last.y != start.y)) line(last, start);
      if (i == count) break;
      start = p[i];
      put(p[i], kPathMoveTo);
    } else if (t == kPathCubicTo && i + 2 < count) {
      POINT ten[10];
      SplitCubicThirds(ten, p[i - 1], p[i], p[i + 1], p[i + 2]);
      // Starts at 1 because the curve's first point is already in the output as the end of the
      // previous segment.
      for (int k = 1; k < 10; ++k) put(ten[k], kPathCubicTo);
      i += 2;
    } else if (IsQuadPathType(t)) {
      POINT prev = p[i];
      put({Mid(p[i - 1].x, p[i].x), Mid(p[i - 1].y, p[i].y)}, kPathQuadRunTo);
      while (i + 1 < count && MaskedPathType(types, i + 1) == kPathQuadTo) {
        POINT cur = p[i + 1];
        put({Low32((3 * int64_t(prev.x) + cur.x + 2) >> 2), Low32((3 * int64_t(prev.y) + cur.y + 2) >> 2)},
            kPathQuadTo);
        put({Low32((3 * int64_t(cur.x) + prev.x + 2) >> 2), Low32((3 * int64_t(cur.y) + prev.y + 2) >> 2)},
            kPathQuadTo);
        prev = cur;
        ++i;
      }
      // A run of one point: its end is the point itself.
      POINT before = i >= 2 && IsQuadPathType(MaskedPathType(types, i - 1)) ? p[i - 1] : prev;
      put({Mid(before.x, prev.x), Mid(before.y, prev.y)}, kPathQuadTo);
      put(prev, kPathQuadTo);
    } else {
      line(op[o - 1], p[i]);
    }
  }
  return o;
}

// Works in place on the caller's arrays unless rewrite yields a new buffer. If the count is too
// large or memory runs out, the original path is warped as it stands, so the caller has to compare
// pointers to know which case applied.
int ApplyPointWarps(WarpNODE* newest, POINT** points, uint8_t** types, int count, int close,
                    int rewrite) {
  if (!newest || count <= 0) return count;
  POINT* p = *points;
  uint8_t* t = *types;
  if (rewrite) {
    int need = CountCubicPathPoints(t, count, close);
    if (need > 0) {
      // One block holds 8 bytes of POINT and 1 type byte per point, points first for alignment.
      // Freeing the points pointer therefore releases the types too; they must not be freed
      // separately.
      uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(need) * 9));
      if (block) {
        POINT* np = reinterpret_cast<POINT*>(block);
        uint8_t* nt = block + size_t(need) * 8;
        count = PathToCubics(p, t, count, close, np, nt);
        *points = p = np;
        *types = t = nt;
      }
    }
  }
  auto forCubics = [&](auto&& fn) {
    if (!t) return;
    for (int i = 1; i + 2 < count; ++i) {
      if ((t[i] & kPathTypeMask) == kPathCubicTo) {
        fn(p[i - 1], p[i], p[i + 1], p[i + 2]);
        i += 2;
      }
    }
  };
  // Control points don't lie on the curve, so warping them directly would bend it wrongly. They
  // are swapped for curve points at the thirds, and the last pass turns the warped points back
  // into controls. Both values are computed before either is stored, since each needs both old
  // controls.
  forCubics([](POINT& a, POINT& b, POINT& c, POINT& d) {
    POINT q1{CubicThirdPoint(a.x, b.x, c.x, d.x), CubicThirdPoint(a.y, b.y, c.y, d.y)};
    POINT q2{CubicThirdPoint(d.x, c.x, b.x, a.x), CubicThirdPoint(d.y, c.y, b.y, a.y)};
    b = q1;
    c = q2;
  });
  // Within a node the function comes before the transform, as the points are in the space opened
  // by that push and the transform leads out to the next older one.
  for (WarpNODE* n = newest; n; n = n->next) {
    if (n->function)
      for (int i = 0; i < count; ++i) n->function(&p[i], n->value);
    if (n->hasTransform) TransformPoints(p, n->pushTransform, count);
  }
  forCubics([](POINT& a, POINT& b, POINT& c, POINT& d) {
    POINT c1{CubicControlOfThirds(a.x, b.x, c.x, d.x), CubicControlOfThirds(a.y, b.y, c.y, d.y)};
    POINT c2{CubicControlOfThirds(d.x, c.x, b.x, a.x), CubicControlOfThirds(d.y, c.y, b.y, a.y)};
    b = c1;
    c = c2;
  });
  return count;
}

// The current world transform belongs to the innermost space, so it runs before the warps. It
// changes the caller's points in place even when a new buffer follows. Page mapping isn't applied
// here.
int DeviceCONTEXT::PrepareOutermost(POINT** points, uint8_t** types, int count, int close,
                                    int rewrite) {
  if (transformKind != kTransformNone) TransformPoints(*points, worldTransform, count);
  if (warpStack) count = ApplyPointWarps(warpStack, points, types, count, close, rewrite);
  return count;
}

// Pass the pointer the caller had before PrepareOutermost as own; equality means no buffer was
// made. The type array lies in the same block and goes with it.
void FreeWarpedPath(POINT* points, const POINT* own) {
  if (points && points != own) std::free(points);
}

// ---------------------------------------------------------------------------------------------
// Slots that are empty in every class of this system

void DeviceCONTEXT::FillGradientNative(uint32_t, uint32_t, int, const float*, int, int,
                                       const void*) {}
void DeviceCONTEXT::FillPatternNative(const RECT*, int, int, int, int, const uint8_t*, int,
                                      uint32_t, uint32_t) {}
int DeviceCONTEXT::ImportRequest(int, int) { return 0; }
int DeviceCONTEXT::ImportMatrixRequest(const double*, int, int) { return 0; }
int DeviceCONTEXT::ImportValueRequest(int) { return 0; }
int DeviceCONTEXT::ReservedRequest() { return 0; }
void DeviceCONTEXT::DrawWideLineNative(int, int, int, int, int, int, uint32_t) {}

// DrawChar and its glyph slots are in graphics/gdi/glyphdraw.cpp.
