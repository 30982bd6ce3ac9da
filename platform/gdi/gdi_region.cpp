// Region handles and the clip region of device contexts.

#include "platform/gdi/gdi_object.h"

using namespace platform;

namespace {

// Every Create function below ends here. The shape itself is not checked, so an empty region gets
// a handle like any other.
HRGN NewRegion(Region r) {
  auto* o = new RegionObject;
  o->region = std::move(r);
  return RegisterGdiObject(o);
}

int Complexity(const Region& r) {
  if (r.empty()) return NULLREGION;
  return r.IsRectangle() ? SIMPLEREGION : COMPLEXREGION;
}

PolygonFillRule RuleOf(int mode) { return mode == WINDING ? PolygonFillRule::Winding : PolygonFillRule::Alternate; }

// What the context can draw on: the target's rectangle.
Region TargetRegion(const DeviceContextObject& d) {
  const Raster r = d.raster();
  return Region::FromRect(0, 0, r.width, r.height);
}

// Rates what can be drawn, not the stored clip: on a 100 by 100 target, a clip of 200 to 300 in
// both directions gives NULLREGION, although the clip stays stored as it is. With no clip set, the
// whole target counts.
int ClipComplexity(const DeviceContextObject& d) {
  return Complexity(d.state.clip ? Region::Combine(*d.state.clip, TargetRegion(d), RegionOp::And) : TargetRegion(d));
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return NewRegion(Region::FromRect(left, top, right, bottom)); }

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 2) return nullptr;
  return NewRegion(Region::FromPolygon(points, count, RuleOf(fillMode)));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygonCount, int fillMode) {
  if (!points || !counts || polygonCount <= 0) return nullptr;
  // The counts are checked before anything is built, so one polygon of fewer than two points
  // rejects the whole call.
  for (int i = 0; i < polygonCount; ++i)
    if (counts[i] < 2) return nullptr;
  return NewRegion(Region::FromPolygons(points, counts, polygonCount, RuleOf(fillMode)));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  return NewRegion(Region::FromRoundRect(left, top, right, bottom, cornerWidth, cornerHeight));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::FromEllipse(left, top, right, bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) { return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  RegionObject* r = AsRegion(region);
  if (!r) return FALSE;
  r->region = Region::FromRect(left, top, right, bottom);
  return TRUE;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  RegionObject* d = AsRegion(destination);
  RegionObject* a = AsRegion(source1);
  // The range check must come before kOps is indexed below. A failed call leaves the destination
  // as it was.
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  // source2 is not looked at in this mode, so it may be null.
  if (mode == RGN_COPY) {
    d->region = a->region;
    return Complexity(d->region);
  }
  RegionObject* b = AsRegion(source2);
  if (!b) return RGN_ERROR;
  // The order follows the mode values from RGN_AND up: RGN_DIFF is 4 and RGN_AND is 1, so index 3
  // picks Diff.
  static constexpr RegionOp kOps[] = {RegionOp::And, RegionOp::Or, RegionOp::Xor, RegionOp::Diff};
  // The assignment happens after Combine has returned, so the destination may also be one of the
  // sources.
  d->region = Region::Combine(a->region, b->region, kOps[mode - RGN_AND]);
  return Complexity(d->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = AsRegion(a);
  RegionObject* rb = AsRegion(b);
  if (!ra || !rb) return RGN_ERROR;
  return ra->region == rb->region ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  RegionObject* r = AsRegion(region);
  return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  RegionObject* r = AsRegion(region);
  return r && rect && r->region.IntersectsRect(*rect) ? TRUE : FALSE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  RegionObject* r = AsRegion(region);
  if (!r) return RGN_ERROR;
  r->region.Offset(dx, dy);
  return Complexity(r->region);
}

int GetRgnBox(HRGN region, RECT* box) {
  RegionObject* r = AsRegion(region);
  if (!r || !box) return RGN_ERROR;
  *box = r->region.Box();
  return Complexity(r->region);
}

int SelectClipRgn(HDC dc, HRGN region) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return RGN_ERROR;
  // A null region removes the clip, which is not the same as an empty one: no clip leaves the
  // whole target drawable, an empty clip nothing.
  if (!region) {
    d->state.clip.reset();
    return ClipComplexity(*d);
  }
  RegionObject* r = AsRegion(region);
  if (!r) return RGN_ERROR;
  // The region is taken by value, so changing the handle's region later does not move this clip.
  d->state.clip = r->region;
  return ClipComplexity(*d);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  // Only this mode accepts a null region, which SelectClipRgn takes as a request to remove the
  // clip.
  if (mode == RGN_COPY) return SelectClipRgn(dc, region);
  RegionObject* r = AsRegion(region);
  if (!r) return RGN_ERROR;
  static constexpr RegionOp kOps[] = {RegionOp::And, RegionOp::Or, RegionOp::Xor, RegionOp::Diff};
  // Without a clip the target's rectangle is the starting point: RGN_DIFF with 0 to 50 across and
  // 0 to 100 down on a 100 by 100 target leaves the right half.
  const Region current = d->state.clip ? *d->state.clip : TargetRegion(*d);
  d->state.clip = Region::Combine(current, r->region, kOps[mode - RGN_AND]);
  return ClipComplexity(*d);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return RGN_ERROR;
  const Region current = d->state.clip ? *d->state.clip : TargetRegion(*d);
  d->state.clip = Region::Combine(current, Region::FromRect(left, top, right, bottom), RegionOp::And);
  return ClipComplexity(*d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return RGN_ERROR;
  const Region current = d->state.clip ? *d->state.clip : TargetRegion(*d);
  d->state.clip = Region::Combine(current, Region::FromRect(left, top, right, bottom), RegionOp::Diff);
  return ClipComplexity(*d);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return RGN_ERROR;
  // No clip means the whole target, which does not move, so there is nothing to shift.
  if (d->state.clip) d->state.clip->Offset(dx, dy);
  return ClipComplexity(*d);
}

int GetClipBox(HDC dc, RECT* box) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !box) return RGN_ERROR;
  const Region visible =
      d->state.clip ? Region::Combine(*d->state.clip, TargetRegion(*d), RegionOp::And) : TargetRegion(*d);
  *box = visible.Box();
  return Complexity(visible);
}

// The result is -1 for a bad handle, 0 when no clip is set (region is then left untouched) and 1
// when the stored clip was copied. Unlike GetClipBox, it does not cut the clip to the target.
int GetClipRgn(HDC dc, HRGN region) {
  DeviceContextObject* d = AsDC(dc);
  RegionObject* r = AsRegion(region);
  if (!d || !r) return -1;
  if (!d->state.clip) return 0;
  r->region = *d->state.clip;
  return 1;
}
