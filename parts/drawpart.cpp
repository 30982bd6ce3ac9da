/*
 * Draws, hit-tests and edits parts whose behaviour comes from a PartKIND table instead of from a
 * class each. DrawPartT copies its state into a PartSHAPE, passes that to the kind's optional ops
 * hooks, and stores the result with SetShape. Drawing builds an unrotated outline in scratch
 * buffers, turns it about the frame centre, then fills and strokes it. Frame changes need the
 * shape from before the change, because parameters are rescaled by the ratio of the old extent to
 * the new. The factory at the end picks the plain or pie class from a part code.
 */
#include "parts/drawpart.h"

#include <algorithm>
#include <new>

#include "graphics/core/fixed.h"
#include "model/classfactory.h"
#include "parts/part_geometry.h"
#include "shapes/draw_paths.h"
#include "shapes/geometry.h"

namespace {

constexpr int kModeCopyPen = 3;
constexpr uint32_t kFeedbackGrey = 0x808080;
constexpr int kFrameHandles = 8;
constexpr double kLineEndScale = 8.0;
// ArrowHeadPoints' size table ends at 6.
constexpr int32_t kLargestArrowSize = 6;
// The cloud balloon's outline: 33 points of the cloud, 66 with its creases, then the bubbles.
constexpr int kCloudOutlinePoints = 33, kCloudPoints = 66;

// The subtraction is done in 64 bits because opposite edges near the int32 limits would overflow.
// The result keeps its sign, so a flipped frame has a negative extent.
int32_t ExtentOf(const PartSHAPE& s, RescaleAxis axis) {
  int64_t e = axis == RescaleAxis::kX ? int64_t(s.right) - s.left : int64_t(s.bottom) - s.top;
  return parts::Saturate(e);
}

// The end of the figure that starts at `start` (the next move, or the count).
int FigureEnd(const BYTE* t, int start, int n) {
  // Starting one past `start` skips the figure's own move and guarantees progress, so loops that
  // set start = end always finish. `start` must be below n.
  int end = start + 1;
  while (end < n && t[end] != kPathMoveTo) ++end;
  return end;
}

// Only equality is tested, so a flipped frame still counts as having area.
bool HasArea(const PartSHAPE& s) { return s.right != s.left && s.bottom != s.top; }

int FrameOutline(const PartSHAPE& s, POINT* p, BYTE* t) {
  RectToPath(s.left, s.top, s.right, s.bottom, 0, 0, nullptr, p, t);
  return 4;
}

// Tests the corners of r against the normalized frame. The left and top edges count as inside, the
// right and bottom edges do not.
bool FrameHit(const PartSHAPE& s, const RECT& r) {
  RECT f = NormalizedRect({s.left, s.top, s.right, s.bottom});
  const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (POINT c : corners)
    if (c.x >= f.left && c.x < f.right && c.y >= f.top && c.y < f.bottom) return true;
  return false;
}

}  // namespace

// Even-odd test: counts the edges met at or to the right of the point on its row, and an odd count
// means inside. Path types are not consulted, so the points are taken as one closed polygon and
// curve control points act as plain vertices.
bool IsPointInPolygon(const POINT* p, int n, int32_t x, int32_t y) {
  int count = 0;
  // each edge from the point before (the last for the first), without a division per step
  for (int i = 0, before = n - 1; i < n; before = i++) {
    const POINT& a = p[before];
    const POINT& b = p[i];
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    // A horizontal edge has no single crossing, and dy would be a zero divisor below.
    if (dy == 0) continue;
    int64_t lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    // The lower end of an edge's y range counts and the upper end does not, so a vertex shared by
    // two edges is not counted twice. With edges spanning 0 to 10 and 10 to 20, y = 10 counts just
    // the second.
    if (y == hi || (lo - y) * (hi - y) > 0) continue;
    // Multiplying before dividing keeps the slope's fraction. For an edge from (0,0) to (10,4) and
    // y = 2, xc is 10 * 2 / 4 = 5, so x = 5 counts the edge and x = 6 does not.
    int64_t xc = a.x + dx * (int64_t(y) - a.y) / dy;
    if (xc - x >= 0) ++count;
  }
  return count & 1;
}

void parts::PathWRITER::Arc(int64_t l, int64_t t, int64_t r, int64_t b, int32_t start, int32_t end, bool reversed,
                            bool starts) {
  // Room for the largest possible arc is checked before anything is written, so an arc that might
  // not fit is dropped whole and the path stays as it was.
  if (n_ + kMaxArcPoints > kPartPathPoints) return;
  int k = ArcToBezier(p_ + n_, t_ + n_, Limit(l), Limit(t), Limit(r), Limit(b), start, end);
  if (k == 0) return;
  if (reversed) ReversePoints(p_ + n_, t_ + n_, k);
  // Must come after the reversal, since it is the point that ends up first that has to join the
  // path. Turning its move into a line continues the current figure instead of opening a new one.
  if (!starts) t_[n_] = kPathLineTo;
  n_ += k;
}

// Adds 40 to each of the three low bytes, stopping at 255: 214 becomes 254 and 215 becomes 255.
// The top byte of c is discarded and the result carries 0x02 there, so 0x00D61000 gives
// 0x02FE3828.
uint32_t LightenColor(uint32_t c) {
  uint32_t out = 0x02000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t v = (c >> shift) & 0xFF;
    out |= (v > 214 ? 255 : v + 40) << shift;
  }
  return out;
}

// The counterpart of LightenColor, stopping at 0: 40 becomes 0 and 41 becomes 1. The two do not
// undo each other once a byte has hit its limit, as 10 darkens to 0 and then lightens to 40.
uint32_t DarkenColor(uint32_t c) {
  uint32_t out = 0x02000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t v = (c >> shift) & 0xFF;
    out |= (v <= 40 ? 0 : v - 40) << shift;
  }
  return out;
}

// ---- Line ends

void LineEndHeads(int n, const POINT* p, int32_t penWidth, POINT heads[10]) {
  int size = std::clamp(penWidth, 0, kLargestArrowSize);
  // One point gives no direction, so all ten head points collapse onto it, or onto the origin when
  // there are no points. The caller's array is filled either way.
  if (n < 2) {
    POINT at = n == 1 ? p[0] : POINT{0, 0};
    std::fill(heads, heads + 10, at);
    return;
  }
  const POINT& last = p[n - 1];
  const POINT& before = p[n - 2];
  // The first five points are the head at the path's end, the next five the head at its start.
  // Each direction runs from the neighbouring point outwards, so where the path ends in a curve
  // the head follows its last control point.
  ArrowHeadPoints(last.x, last.y, last.x - before.x, last.y - before.y, size, heads, kLineEndScale);
  ArrowHeadPoints(p[0].x, p[0].y, p[0].x - p[1].x, p[0].y - p[1].y, size, heads + 5, kLineEndScale);
}

void DrawLineEnds(DeviceCONTEXT* context, int maskPass, int32_t end, int n, const POINT* p, int32_t penWidth,
                  COLORREF penColor) {
  // `end` is a pair of bits: 1 puts a head on the last point, 2 on the first, 3 on both. Other
  // values draw nothing, which is why SetEnd can store a value unchecked.
  if (end < 1 || end > 3 || n < 2) return;
  static constexpr BYTE kHeadTypes[5] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
  FillSTRUCT solid;
  uint32_t colour = EngineColour(penColor, maskPass);
  POINT heads[10];
  LineEndHeads(n, p, penWidth, heads);
  if (end & 1) FillPathEighths(context, colour, colour, &solid, nullptr, heads, kHeadTypes, 5, 0, nullptr);
  if (end & 2) FillPathEighths(context, colour, colour, &solid, nullptr, heads + 5, kHeadTypes, 5, 0, nullptr);
}

// ---- DrawPartT

template <class Base>
DrawPartT<Base>::DrawPartT(const PartKIND& kind) : kind_(&kind) {
  for (int i = 0; i < kMaxPartParams; ++i) param[i] = kind.defaults[i];
}

// Takes a working copy, so hooks can try changes without touching the object until SetShape stores
// them. The angles are filled in for pie parts alone.
template <class Base>
PartSHAPE DrawPartT<Base>::Shape() const {
  PartSHAPE s{this->Left, this->Top, this->Right, this->Bottom, {}};
  for (int i = 0; i < kMaxPartParams; ++i) s.param[i] = param[i];
  if constexpr (kPie) s.start = this->StartAng, s.end = this->EndAng;
  return s;
}

template <class Base>
void DrawPartT<Base>::SetShape(const PartSHAPE& s) {
  this->Left = s.left, this->Top = s.top, this->Right = s.right, this->Bottom = s.bottom;
  for (int i = 0; i < kMaxPartParams; ++i) param[i] = s.param[i];
  if constexpr (kPie) this->StartAng = s.start, this->EndAng = s.end;
}

// A kind whose handle mapping depends on the current shape supplies dragOf, which wins over the
// fixed mapping from drag.
template <class Base>
HandleDRAG DrawPartT<Base>::DragOf(const PartSHAPE& s, int handle) const {
  if (!kind_->ops) return {};
  if (kind_->ops->dragOf) return kind_->ops->dragOf(s, handle);
  if (kind_->ops->drag) return kind_->ops->drag(handle);
  return {};
}

// Callers must have checked that kind_->ops is set, because the clamp test reads it directly.
template <class Base>
void DrawPartT<Base>::ApplyDrag(PartSHAPE* s, int handle, int32_t dx, int32_t dy) const {
  HandleDRAG d = DragOf(*s, handle);
  // The sign says which way the parameter grows as the handle moves. With a parameter of 100, dx =
  // 30 and a sign of -1, the result is 70. A negative index means that axis moves no parameter.
  if (d.xParam >= 0) s->param[d.xParam] = parts::Saturate(int64_t(s->param[d.xParam]) + d.xSign * int64_t(dx));
  if (d.yParam >= 0) s->param[d.yParam] = parts::Saturate(int64_t(s->param[d.yParam]) + d.ySign * int64_t(dy));
  // Kinds marked limitDragOnly are not limited here; their clamp takes effect through
  // ConstrainHandleDrag.
  if (kind_->ops->clamp && !kind_->ops->limitDragOnly) kind_->ops->clamp(*s, handle);
}

template <class Base>
PropTABLE DrawPartT<Base>::GetPropTable() const {
  return kind_->props;
}

template <class Base>
const PropertyDESC* DrawPartT<Base>::FindProp(std::string_view name) const {
  // a base row wins over a kind's row of the same name
  if (const PropertyDESC* row = Base::FindProp(name)) return row;
  return FindPropInTable(kind_->props, name);
}

template <class Base>
void DrawPartT<Base>::EnumProps(EnumPropsPROC callback, void* user) {
  if (!callback) return;
  Base::EnumProps(callback, user);
  // The index passed on is the row's place in the kind's own table, starting at 0, and does not
  // continue from the base rows.
  for (size_t i = 0; i < kind_->props.size(); ++i) callback(*this, int(i), kind_->props[i], user);
}

template <class Base>
int32_t DrawPartT<Base>::GetEnd() {
  // A negative endParam marks a kind without line ends, which reads as 0 and ignores SetEnd.
  return kind_->endParam >= 0 ? param[kind_->endParam] : 0;
}

template <class Base>
void DrawPartT<Base>::SetEnd(int32_t end) {
  if (kind_->endParam >= 0) param[kind_->endParam] = end;
}

template <class Base>
int DrawPartT<Base>::BuildOutline(const PartSHAPE& s, POINT* p, BYTE* t) const {
  // The pieces hook wins over build, and a kind with neither gets its frame. The hooks write
  // before the count is clamped, so both buffers must have room for all they produce; the clamp
  // keeps later loops within kPartPathPoints.
  if (kind_->ops && kind_->ops->pieces) {
    PartPIECES pieces;
    return std::clamp(kind_->ops->pieces(s, p, t, &pieces), 0, kPartPathPoints);
  }
  if (kind_->ops && kind_->ops->build) return std::clamp(kind_->ops->build(s, p, t), 0, kPartPathPoints);
  return FrameOutline(s, p, t);
}

template <class Base>
void DrawPartT<Base>::GetHandlePoints(int first, int count, POINT* out, int) {
  PartSHAPE s = Shape();
  POINT c = this->FrameCenter();
  // Handles 1 to 4 are the corners in the order top left, top right, bottom left, bottom right; 5
  // to 8 are the middles of the top, right, bottom and left edges.
  const POINT frame[kFrameHandles] = {{s.left, s.top},  {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom},
                                      {c.x, s.top},     {s.right, c.y},   {c.x, s.bottom},    {s.left, c.y}};
  int n = 0;
  for (int h = first; h < first + count; ++h) {
    if (h >= 1 && h <= kFrameHandles)
      out[n++] = frame[h - 1];
    else if (kPie && (h == 9 || h == 10))
      out[n++] = PieAngleHandle(h);
    else if (h > kFrameHandles && h <= kind_->handleCount && kind_->ops && kind_->ops->handle)
      out[n++] = kind_->ops->handle(s, h);
    else
      out[n++] = c;
  }
  // All points above are in unrotated coordinates and are turned together here. An unknown handle
  // number yields the centre, so `out` receives exactly `count` points in order.
  RotatePoints(c.x, c.y, this->Angle, this->LeanAng, out, size_t(n));
}

template <class Base>
void DrawPartT<Base>::RescaleParams(const PartSHAPE& before, PartSHAPE* after, bool keepTipOnPage) const {
  // The tip is placed first because the fresh and rescale hooks receive *after and may read it.
  if (kind_->beginParam >= 0) PlaceTip(before, after, keepTipOnPage);
  for (int i = 0; i < kind_->paramCount; ++i) {
    RescaleAxis axis = kind_->axis[i];
    if (axis != RescaleAxis::kX && axis != RescaleAxis::kY) continue;
    // Scaling starts from before.param, so nothing accumulates: a width going from 200 to 300
    // takes 40 to 60. Flipping the frame to -100 takes it to -20.
    int32_t oldExtent = ExtentOf(before, axis), newExtent = ExtentOf(*after, axis);
    int32_t fresh;
    // The fresh hook is asked before the zero test, so a kind can supply a useful value when the
    // old extent was 0 and no ratio exists. Without one the parameter becomes 0.
    if (kind_->ops && kind_->ops->fresh && kind_->ops->fresh(*after, i, oldExtent, &fresh))
      after->param[i] = fresh;
    else if (oldExtent == 0)
      after->param[i] = 0;
    else
      after->param[i] = parts::Saturate(int64_t(newExtent) * before.param[i] / oldExtent);
  }
  if (kind_->ops && kind_->ops->rescale) kind_->ops->rescale(before, after);
}

// A balloon's tip after a frame change: a balloon never drawn puts it below and to the left,
// outside the new frame; otherwise it keeps its place on the page (frame handles) or moves with
// the centre (SetGeometry).
template <class Base>
void DrawPartT<Base>::PlaceTip(const PartSHAPE& before, PartSHAPE* after, bool keepTipOnPage) const {
  // The tip always occupies parameters 0 and 1, as an offset from the frame's centre.
  int32_t* tip = after->param;
  if (after->param[kind_->beginParam]) {
    // For a frame 320 wide and 100 high this gives -130 and 70. Since 70 is more than half the
    // height, the tip lies below the frame.
    tip[0] = parts::Saturate((int64_t(after->left) - after->right) * 13 / 32);
    tip[1] = parts::Saturate((int64_t(after->bottom) - after->top) * 7 / 10);
  } else if (keepTipOnPage) {
    parts::FRAME b(before), a(*after);
    // Adding the centre's shift back cancels the move: if the centre goes from 100 to 120, an
    // offset of 50 becomes 30 and the tip stays at 150.
    tip[0] = parts::Saturate(tip[0] + b.cx - a.cx);
    tip[1] = parts::Saturate(tip[1] + b.cy - a.cy);
  }
}

template <class Base>
void DrawPartT<Base>::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  // Has to be read before Base::Scale changes the frame, as the rescale hook compares the two
  // shapes.
  PartSHAPE before = Shape();
  Base::Scale(ox, oy, numX, denX, numY, denY);
  if (kind_->ops && (kind_->ops->scale || kind_->ops->rescale)) {
    PartSHAPE after = Shape();
    // A kind's scale hook replaces its rescale hook here. The tip and axis scaling below then
    // works on whatever the hook stored.
    if (kind_->ops->scale)
      kind_->ops->scale(&after, numX, denX, numY, denY);
    else
      kind_->ops->rescale(before, &after);
    SetShape(after);
  }
  if (kind_->beginParam >= 0) {
    // Unlike RescaleParams, this uses the given ratio and not the extents, so it also works for a
    // frame of no width. A zero denominator leaves the value alone. A tip parameter that also had
    // an X or Y axis would be scaled a second time in the loop below.
    if (denX != 0) param[0] = parts::Saturate(int64_t(param[0]) * numX / denX);
    if (denY != 0) param[1] = parts::Saturate(int64_t(param[1]) * numY / denY);
  }
  for (int i = 0; i < kind_->paramCount; ++i) {
    RescaleAxis axis = kind_->axis[i];
    int32_t num = axis == RescaleAxis::kX ? numX : numY, den = axis == RescaleAxis::kX ? denX : denY;
    if ((axis != RescaleAxis::kX && axis != RescaleAxis::kY) || den == 0) continue;
    param[i] = parts::Saturate(int64_t(param[i]) * num / den);
  }
}

template <class Base>
RECT DrawPartT<Base>::MoveHandle(int handle, int32_t dx, int32_t dy, int mode) {
  PartSHAPE before = Shape();
  // Frame handles, and the two angle handles of a pie, are moved by the base class; the parameters
  // then follow the new frame, with a balloon's tip held in place on the page.
  if (handle <= kFrameHandles || (kPie && handle <= 10)) {
    RECT f = Base::MoveHandle(handle, dx, dy, mode);
    PartSHAPE after = Shape();
    RescaleParams(before, &after, true);
    SetShape(after);
    if (kind_->ops && kind_->ops->dropMasksOnFrameMove) this->DropMaskCache();
    return f;
  }
  if (handle <= kind_->handleCount && kind_->ops && (kind_->ops->drag || kind_->ops->dragOf)) {
    PartSHAPE after = before;
    ApplyDrag(&after, handle, dx, dy);
    SetShape(after);
  }
  // Reached for every handle not passed to the base class, even one without a drag hook, which
  // leaves the shape unchanged.
  this->DropMaskCache();
  return this->GetRect();
}

template <class Base>
void DrawPartT<Base>::ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) {
  if (handle <= kFrameHandles || handle > kind_->handleCount || !kind_->ops) return;
  if (kind_->ops->acceptEveryDelta || (!kind_->ops->drag && !kind_->ops->dragOf)) return;
  // Tries the drag on a copy, limits the copy, and turns what is left back into a delta. With a
  // parameter of 10, a lower limit of 0, a sign of 1 and *dx = -25, the copy goes to -15, is
  // limited to 0, and *dx becomes -10.
  PartSHAPE before = Shape(), after = before;
  HandleDRAG d = DragOf(before, handle);
  if (d.xParam >= 0) after.param[d.xParam] = parts::Saturate(int64_t(after.param[d.xParam]) + d.xSign * int64_t(*dx));
  if (d.yParam >= 0) after.param[d.yParam] = parts::Saturate(int64_t(after.param[d.yParam]) + d.ySign * int64_t(*dy));
  // A kind's constrain hook replaces its clamp while dragging.
  if (kind_->ops->constrain)
    kind_->ops->constrain(after, handle);
  else if (kind_->ops->clamp)
    kind_->ops->clamp(after, handle);
  // Multiplying by the sign again turns the parameter change back into pointer movement, which
  // relies on the sign being 1 or -1. An axis without a parameter is held at 0 unless the kind
  // asks to keep its delta.
  if (d.xParam >= 0)
    *dx = parts::Saturate(d.xSign * (int64_t(after.param[d.xParam]) - before.param[d.xParam]));
  else if (!d.keepOtherDelta)
    *dx = 0;
  if (d.yParam >= 0)
    *dy = parts::Saturate(d.ySign * (int64_t(after.param[d.yParam]) - before.param[d.yParam]));
  else if (!d.keepOtherDelta)
    *dy = 0;
}

template <class Base>
void DrawPartT<Base>::SetGeometry(const ShapeGEOMETRY& g) {
  PartSHAPE before = Shape();
  Base::SetGeometry(g);
  PartSHAPE after = Shape();
  // Passing false leaves the tip's offset from the centre as it is, so the tip travels with the
  // shape.
  RescaleParams(before, &after, false);
  // Set after the rescale so that the requested count, held within the kind's limits, has the last
  // word.
  if (kind_->countParam >= 0)
    after.param[kind_->countParam] = std::clamp<int32_t>(g.vertexNumber, kind_->minCount, kind_->maxCount);
  SetShape(after);
  this->DropMaskCache();
}

template <class Base>
void DrawPartT<Base>::GetGeometry(ShapeGEOMETRY* g) {
  Base::GetGeometry(g);
  if (kind_->countParam >= 0) g->vertexNumber = param[kind_->countParam];
}

// The cloud balloon: the cloud (its first figure) filled even-odd, the cloud and its creases
// stroked open, then each bubble filled with the winding rule and stroked open.
template <class Base>
void DrawPartT<Base>::DrawCloud(DeviceCONTEXT* context, int maskPass, const POINT* p, const BYTE* t, int n) {
  uint32_t brush1 = EngineColour(this->BrushColor1, maskPass), brush2 = EngineColour(this->BrushColor2, maskPass);
  uint32_t pen = EngineColour(this->PenColor, maskPass);
  int32_t penWidth = this->GetPenWidth();
  // Points 0 to 32 are filled, 0 to 65 stroked, and the bubbles start at 66. The minimums keep a
  // shorter outline within its n points.
  int cloud = std::min(n, kCloudOutlinePoints), creases = std::min(n, kCloudPoints);
  FillPathEighths(context, brush1, brush2, this->Fill.get(), nullptr, p, t, cloud, 0, nullptr);
  StrokePathEighths(context, p, t, creases, penWidth, 0, kModeCopyPen, pen, 0);
  for (int start = creases, end; start < n; start = end) {
    end = FigureEnd(t, start, n);
    FillPathEighths(context, brush1, brush2, this->Fill.get(), nullptr, p + start, t + start, end - start, 1, nullptr);
    StrokePathEighths(context, p + start, t + start, end - start, penWidth, 0, kModeCopyPen, pen, 0);
  }
}

// Each piece filled by itself in its shade, then the closed pieces stroked closed and the open
// ones open.
template <class Base>
void DrawPartT<Base>::DrawPieces(DeviceCONTEXT* context, int maskPass, const PartSHAPE& s, POINT* p, BYTE* t) {
  PartPIECES pieces;
  int n = std::clamp(kind_->ops->pieces(s, p, t, &pieces), 0, kPartPathPoints);
  if (n == 0) return;
  POINT c = this->FrameCenter();
  RotatePoints(c.x, c.y, this->Angle, this->LeanAng, p, size_t(n));
  // closedEnd is the end of the last closed piece, and everything before it is stroked closed in
  // one call. Open pieces must therefore follow the closed ones: sizes 4, 4 and 2 with the last
  // open give closedEnd 8, and the open piece starts there.
  int start = 0, closedEnd = 0;
  for (int i = 0; i < pieces.count && start < n; start += pieces.size[i++]) {
    int size = std::min(pieces.size[i], n - start);
    PieceSHADE how = pieces.shade[i];
    if (how == PieceSHADE::kOpen || size == 0) continue;
    closedEnd = start + size;
    // closedEnd has already moved on, so a piece left unfilled for lack of area still gets its
    // outline.
    if (how == PieceSHADE::kBrushIfArea && !HasArea(s)) continue;
    COLORREF c1 = this->BrushColor1, c2 = this->BrushColor2;
    // Shading works on the stored colours, before EngineColour adapts them to the mask pass.
    if (how == PieceSHADE::kDark) c1 = DarkenColor(c1), c2 = DarkenColor(c2);
    if (how == PieceSHADE::kLight) c1 = LightenColor(c1), c2 = LightenColor(c2);
    FillPathEighths(context, EngineColour(c1, maskPass), EngineColour(c2, maskPass), this->Fill.get(), nullptr,
                    p + start, t + start, size, kind_->ops->winding, nullptr);
  }
  int32_t penWidth = this->GetPenWidth();
  uint32_t pen = EngineColour(this->PenColor, maskPass);
  StrokePathEighths(context, p, t, closedEnd, penWidth, 0, kModeCopyPen, pen, 1);
  start = 0;
  for (int i = 0; i < pieces.count && start < n; start += pieces.size[i++])
    if (pieces.shade[i] == PieceSHADE::kOpen && pieces.size[i] > 0)
      StrokePathEighths(context, p + start, t + start, std::min(pieces.size[i], n - start), penWidth, 0, kModeCopyPen,
                        pen, 0);
}

template <class Base>
void DrawPartT<Base>::Draw(DeviceCONTEXT* context, int maskPass, int) {
  PartSHAPE s = Shape();
  // The prepared shape is stored too, so the frame centre used below and later calls agree with
  // what is drawn.
  if (kind_->ops && kind_->ops->prepare) {
    kind_->ops->prepare(&s);
    SetShape(s);
  }
  ShapePATH path(ShapePATH::kScratchPoints);
  POINT* p = path.points();
  BYTE* t = path.types();
  // Kinds made of pieces finish here, without line ends and without the reset of beginParam below.
  if (kind_->ops && kind_->ops->pieces) {
    DrawPieces(context, maskPass, s, p, t);
    return;
  }
  int n = BuildOutline(s, p, t);
  // an outline of no points (the cap without height) draws nothing at all
  if (n == 0) return;
  POINT c = this->FrameCenter();
  RotatePoints(c.x, c.y, this->Angle, this->LeanAng, p, size_t(n));
  PartFill fill = kind_->ops ? kind_->ops->fill : PartFill::kIfArea;
  PartPaint paint = kind_->ops ? kind_->ops->paint : PartPaint::kOutline;
  bool closed = kind_->ops ? kind_->ops->closed : true;
  uint32_t brush1 = EngineColour(this->BrushColor1, maskPass), brush2 = EngineColour(this->BrushColor2, maskPass);
  if (n > 0 && (fill == PartFill::kAlways || (fill == PartFill::kIfArea && HasArea(s)))) {
    if (paint == PartPaint::kEachFigure) {
      // Filling figure by figure keeps overlapping figures from cancelling each other, as they
      // could in a single even-odd fill.
      for (int start = 0, end; start < n; start = end) {
        end = FigureEnd(t, start, n);
        FillPathEighths(context, brush1, brush2, this->Fill.get(), nullptr, p + start, t + start, end - start,
                        kind_->ops->winding, nullptr);
      }
    } else if (paint == PartPaint::kCloud) {
      DrawCloud(context, maskPass, p, t, n);
      // Clearing this parameter marks the balloon as drawn, so PlaceTip stops giving the tip its
      // starting place and keeps it from then on.
      param[kind_->beginParam] = 0;
      return;
    } else {
      FillPathEighths(context, brush1, brush2, this->Fill.get(), nullptr, p, t, n, kind_->ops ? kind_->ops->winding : 0,
                      nullptr);
    }
  } else if (paint == PartPaint::kCloud) {
    param[kind_->beginParam] = 0;  // an empty cloud draws nothing at all, not even its outline
    return;
  }
  int32_t penWidth = this->GetPenWidth();
  StrokePathEighths(context, p, t, n, penWidth, 0, kModeCopyPen, EngineColour(this->PenColor, maskPass),
                    closed ? 1 : 0);
  // The points are already turned, so the heads follow the rotated line.
  if (kind_->endParam >= 0) DrawLineEnds(context, maskPass, param[kind_->endParam], n, p, penWidth, this->PenColor);
  if (kind_->beginParam >= 0) param[kind_->beginParam] = 0;
}

template <class Base>
void DrawPartT<Base>::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  PartSHAPE s = Shape();
  if (kind_->ops && kind_->ops->prepare) {
    kind_->ops->prepare(&s);
    SetShape(s);
  }
  ShapePATH path(ShapePATH::kScratchPoints);
  int n = BuildOutline(s, path.points(), path.types());
  POINT c = this->FrameCenter();
  RotatePoints(c.x, c.y, this->Angle, this->LeanAng, path.points(), size_t(n));
  // The offset comes after the rotation, so dx and dy run along the page and not along the turned
  // shape.
  OffsetPoints(dx, dy, path.points(), size_t(n));
  bool closed = kind_->ops ? kind_->ops->closed : true;
  StrokePathEighths(context, path.points(), path.types(), n, GetMinPenWidth(), 0, mode, grey ? kFeedbackGrey : 0,
                    closed ? 1 : 0);
}

template <class Base>
void DrawPartT<Base>::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  // The preview changes only this copy; the object keeps its shape until MoveHandle is called.
  PartSHAPE before = Shape(), after = before;
  if (handle <= kFrameHandles) {
    RECT f = this->FrameWithHandleMoved(handle, dx, dy);
    after.left = f.left, after.top = f.top, after.right = f.right, after.bottom = f.bottom;
    RescaleParams(before, &after, true);
  } else if (kPie && handle <= 10) {
    double a;
    // The compile-time test is needed because the plain base need not have this method. If no
    // angle can be found, the old one stays.
    if constexpr (kPie)
      if (this->AngleOfMovedHandle(handle, dx, dy, &a)) (handle == 9 ? after.start : after.end) = a;
  } else if (handle <= kind_->handleCount && kind_->ops && (kind_->ops->drag || kind_->ops->dragOf)) {
    if (kind_->ops->prepare) kind_->ops->prepare(&after);
    ApplyDrag(&after, handle, dx, dy);
  }
  ShapePATH path(ShapePATH::kScratchPoints);
  int n = BuildOutline(after, path.points(), path.types());
  // The centre comes from the object's stored frame, not from the resized copy.
  POINT c = this->FrameCenter();
  RotatePoints(c.x, c.y, this->Angle, this->LeanAng, path.points(), size_t(n));
  bool closed = kind_->ops ? kind_->ops->closed : true;
  StrokePathEighths(context, path.points(), path.types(), n, GetMinPenWidth(), 0, 0, kFeedbackGrey, closed ? 1 : 0);
}

template <class Base>
bool DrawPartT<Base>::IntersectsRect(const RECT& r) {
  PartSHAPE s = Shape();
  // The kind's own hit test comes first, then the built outline, then the frame. A kind with
  // pieces but no hit or build hook is therefore tested by its frame. The outline is not turned
  // here, so r is compared with the unrotated shape.
  if (kind_->ops && kind_->ops->hit) return kind_->ops->hit(s, r, this->PenLineType);
  if (kind_->ops && kind_->ops->build) {
    ShapePATH path(ShapePATH::kScratchPoints);
    int n = BuildOutline(s, path.points(), path.types());
    if (n < 3) return false;
    const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    for (POINT q : corners)
      if (IsPointInPolygon(path.points(), n, q.x, q.y)) return true;
    return false;
  }
  return FrameHit(s, r);
}

template <class Base>
RECT DrawPartT<Base>::GetBoundsPixels() {
  if (kind_->ops && kind_->ops->bounds) return kind_->ops->bounds(*this, Shape());
  // Normalizing comes first because padding a flipped rectangle would shrink it. Edges at 10 and
  // 50 with a pen width of 4 give 7 and 54, and the padded rectangle is then turned.
  RECT r = NormalizedRect(this->GetRectPixels());
  int32_t hp = this->GetPenWidth() / 2;
  r = {r.left - hp - 1, r.top - hp - 1, r.right + hp + 2, r.bottom + hp + 2};
  return TurnedBoundsPixels(r, this->Angle, this->LeanAng);
}

// The member bodies are in this source file, so each base class in use needs its instantiation
// here or linking fails.
template class DrawPartT<ShapeRECT>;
template class DrawPartT<ShapePIE>;

// ---- Factory

DrawOBJ* CreateDrawPART(uint32_t code, const POINT* point) {
  // The range is checked before the narrowing cast, as 0x10005 would otherwise be looked up as 5.
  const PartKIND* kind = code <= 0xFFFF ? FindPartKind(uint16_t(code)) : nullptr;
  if (!kind) return nullptr;
  DrawOBJ* made = nullptr;
  ShapeRECT* frame = nullptr;
  if (kind->pie) {
    // A failed allocation gives null, which is returned to the caller. On success the caller
    // receives the new object.
    auto* part = new (std::nothrow) DrawPiePART(*kind);
    made = part, frame = part;
  } else {
    auto* part = new (std::nothrow) DrawPART(*kind);
    made = part, frame = part;
  }
  if (made && point) {
    // Opposite edges start at the same place, giving a frame of no size at the point. Without a
    // point the frame is left as constructed.
    frame->Left = frame->Right = PixelsToEighths(point->x);
    frame->Top = frame->Bottom = PixelsToEighths(point->y);
  }
  return made;
}

// Both casts give null for a null pointer or an object of another class, so callers can use them
// as type tests.
DrawPART* AsDrawPART(DrawOBJ* shape) { return dynamic_cast<DrawPART*>(shape); }
DrawPiePART* AsDrawPiePART(DrawOBJ* shape) { return dynamic_cast<DrawPiePART*>(shape); }

// One creator serves the whole code range. It passes no point, and a code in the range without a
// kind produces null.
void RegisterShapePartClasses() {
  RegisterClassRange(kFirstPartCode, kLastPartCode,
                     [](uint16_t code) -> ScriptBASE* { return CreateDrawPART(code, nullptr); });
}
