// Drawing of the frame shapes and the point shapes through the engine.
#include <algorithm>

#include "graphics/core/devicecontext.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "shapes/draw_paths.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"

namespace {

constexpr int kModeCopyPen = 3;
constexpr uint32_t kFeedbackGrey = 0x808080;


// Fill (when the frame has an area) and stroke of a closed frame outline.
void FillAndStroke(DrawOBJ& shape, DeviceCONTEXT* context, int maskPass, bool hasArea, const POINT* p,
                   const BYTE* t, int n, int fillRule) {
  // An outline builder may give no points; then there is nothing to fill or stroke.
  if (n <= 0) return;
  // A frame flat in one direction is still stroked, so a rectangle of zero height shows as a line.
  if (hasArea)
    FillPathEighths(context, EngineColour(shape.BrushColor1, maskPass), EngineColour(shape.BrushColor2, maskPass),
                    shape.Fill.get(), nullptr, p, t, n, fillRule, nullptr);
  // The stroke comes after the fill, so the pen lies over the edge of the filled area.
  StrokePathEighths(context, p, t, n, shape.GetPenWidth(), 0, kModeCopyPen, EngineColour(shape.PenColor, maskPass), 1);
}

// An arrow head: five points in eighths filled in the pen colour with a solid fill of its own.
void FillArrowHead(DeviceCONTEXT* context, const POINT head[5], uint32_t colour) {
  static constexpr BYTE kTypes[5] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
  // A default fill keeps the shape's own fill out of the head, and passing the pen colour twice
  // makes foreground and background the same.
  FillSTRUCT solid;
  FillPathEighths(context, colour, colour, &solid, nullptr, head, kTypes, 5, 0, nullptr);
}

// The head stops growing at pen width 6: width 4 gives 4, width 20 gives 6, and a negative width
// gives 0.
int ArrowSize(DrawOBJ& shape) { return std::clamp(shape.GetPenWidth(), 0, 6); }

void StrokeFeedback(DeviceCONTEXT* context, const POINT* p, const BYTE* t, int n, int32_t width, int mode,
                    uint32_t colour, int closed) {
  StrokePathEighths(context, p, t, n, width, 0, mode, colour, closed);
}

}  // namespace

// ---- ShapeRECT

void ShapeRECT::Draw(DeviceCONTEXT* context, int maskPass, int) {
  POINT p[4];
  BYTE t[4];
  RectToPath(Left, Top, Right, Bottom, Angle, LeanAng, nullptr, p, t);
  // The test is for unequal edges, not for their order, so a mirrored frame with Right below Left
  // is filled too.
  FillAndStroke(*this, context, maskPass, Right != Left && Bottom != Top, p, t, 4, 0);
}

void ShapeRECT::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  POINT p[4];
  BYTE t[4];
  RectToPath(Left, Top, Right, Bottom, Angle, LeanAng, nullptr, p, t);
  // The shift follows the turn, so dx and dy are distances on the screen and not along the turned
  // axes.
  OffsetPoints(dx, dy, p, 4);
  StrokeFeedback(context, p, t, 4, GetMinPenWidth(), mode, grey ? kFeedbackGrey : 0, 1);
}

void ShapeRECT::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  RECT f = FrameWithHandleMoved(handle, dx, dy);
  // The centre is taken from the stored frame, not from f, so the preview turns about the point
  // the shape is turned about now.
  POINT c = FrameCenter(), p[4];
  BYTE t[4];
  RectToPath(f.left, f.top, f.right, f.bottom, Angle, LeanAng, &c, p, t);
  StrokeFeedback(context, p, t, 4, GetMinPenWidth(), 0, kFeedbackGrey, 1);
}

void ShapeRECT::DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) {
  POINT c{cx, cy}, p[4];
  BYTE t[4];
  // The drag's extra angle is added to the stored one and the turn is about the given centre, so
  // one centre can serve several shapes turned together.
  RectToPath(Left, Top, Right, Bottom, Angle + delta, LeanAng, &c, p, t);
  StrokeFeedback(context, p, t, 4, GetMinPenWidth(), 0, kFeedbackGrey, 1);
}

// ---- Closed frame shapes

int ShapeRoundRECT::BuildOutline(POINT* p, BYTE* t, RECT f, int32_t round) const {
  // Round spans a whole corner and the path builder takes half of it: Round 80 gives 40.
  // IntersectsRect passes Round whole, as corner width and height.
  int n = RoundRectPath(p, t, f.left, f.top, f.right, f.bottom, round / 2);
  // The turn is about the stored frame's centre even when f is another frame, as it is while
  // resizing.
  POINT c = FrameCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, p, size_t(n));
  return n;
}

void ShapeRoundRECT::Draw(DeviceCONTEXT* context, int maskPass, int) {
  POINT p[kMaxRoundRectPoints];
  BYTE t[kMaxRoundRectPoints];
  int n = BuildOutline(p, t, GetRect(), Round);
  FillAndStroke(*this, context, maskPass, Right != Left && Bottom != Top, p, t, n, 1);
}

int ShapePIE::BuildOutline(POINT* p, BYTE* t, RECT f, double start, double end, bool withCentre,
                           bool reduce) const {
  int32_t a = RadiansToTenThousandthDegrees(start), b = RadiansToTenThousandthDegrees(end);
  // Reducing takes off whole turns: 450 degrees becomes 90. The remainder keeps its sign, so -90
  // stays -90. ShapeARC leaves its angles unreduced.
  if (reduce) {
    a %= kFullTurnTenThousandthDegrees;
    b %= kFullTurnTenThousandthDegrees;
  }
  int n = ArcToBezier(p, t, f.left, f.top, f.right, f.bottom, a, b);
  // The centre point closes the slice: stroked or filled as a closed path, the outline runs from
  // the arc's end to the centre and back to its start.
  if (withCentre) {
    // The sums are made in 64 bits so that large edges cannot overflow. The shift rounds down:
    // edges -3 and 0 give -2.
    p[n] = {int32_t((int64_t(f.left) + f.right) >> 1), int32_t((int64_t(f.top) + f.bottom) >> 1)};
    // Without arc points the centre is the first point, and a path has to begin with a move.
    t[n] = n == 0 ? kPathMoveTo : kPathLineTo;
    ++n;
  }
  POINT c = FrameCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, p, size_t(n));
  return n;
}

void ShapePIE::Draw(DeviceCONTEXT* context, int maskPass, int) {
  // One place more than the arc needs, for the centre point BuildOutline may append.
  POINT p[kMaxArcPoints + 1];
  BYTE t[kMaxArcPoints + 1];
  int n = BuildOutline(p, t, GetRect(), StartAng, EndAng, true, true);
  FillAndStroke(*this, context, maskPass, Right != Left && Bottom != Top, p, t, n, 0);
}

void ShapeARC::Draw(DeviceCONTEXT* context, int maskPass, int) {
  POINT p[kMaxArcPoints + 1];
  BYTE t[kMaxArcPoints + 1];
  int n = BuildOutline(p, t, GetRect(), StartAng, EndAng, false, false);
  // An arc is stroked as an open path and never filled, so its ends are not joined.
  StrokePathEighths(context, p, t, n, GetPenWidth(), 0, kModeCopyPen, EngineColour(PenColor, maskPass), 0);
}

int ShapeELLIPSE::BuildOutline(POINT* p, BYTE* t, RECT f) const {
  // Where a rounded rectangle passes half its corner size, an ellipse passes -1. The result has to
  // fit kMaxArcPoints, the buffer size its callers provide.
  int n = RoundRectPath(p, t, f.left, f.top, f.right - 1, f.bottom - 1, -1);
  POINT c = FrameCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, p, size_t(n));
  return n;
}

void ShapeELLIPSE::Draw(DeviceCONTEXT* context, int maskPass, int) {
  POINT p[kMaxArcPoints];
  BYTE t[kMaxArcPoints];
  int n = BuildOutline(p, t, GetRect());
  FillAndStroke(*this, context, maskPass, Right != Left && Bottom != Top, p, t, n, 1);
}

// ---- Line

void ShapeLINE::Draw(DeviceCONTEXT* context, int maskPass, int) {
  POINT c = GetCenter();
  POINT p[2] = {{X1, Y1}, {X2, Y2}};
  static constexpr BYTE kTypes[2] = {kPathMoveTo, kPathLineTo};
  // X1 to Y2 are stored unturned; the angle is applied to copies about the midpoint, so drawing
  // leaves the line as it was.
  RotatePoints(c.x, c.y, Angle, 0, p, 2);
  uint32_t colour = EngineColour(PenColor, maskPass);
  StrokePathEighths(context, p, kTypes, 2, GetPenWidth(), 0, kModeCopyPen, colour, 0);
  POINT head[5];
  // Bit 1 of End puts a head on the second point and bit 2 on the first, so 3 gives both. The
  // direction comes from the unturned ends, and the head then gets the same turn as the line;
  // using turned ends here would turn it twice.
  if (End & 1) {
    ArrowHeadPoints(X2, Y2, X2 - X1, Y2 - Y1, ArrowSize(*this), head, 8.0);
    RotatePoints(c.x, c.y, Angle, 0, head, 5);
    FillArrowHead(context, head, colour);
  }
  if (End & 2) {
    ArrowHeadPoints(X1, Y1, X1 - X2, Y1 - Y2, ArrowSize(*this), head, 8.0);
    RotatePoints(c.x, c.y, Angle, 0, head, 5);
    FillArrowHead(context, head, colour);
  }
}

// ---- Polyline and polygon

void ShapePolyLINE::DrawArrowHeads(DeviceCONTEXT* context, int maskPass, POINT centre) {
  size_t n = Path ? Path->size() / 2 : 0;
  if (n < 2) return;
  uint32_t colour = EngineColour(PenColor, maskPass);
  POINT head[5];
  if (End & 1) {
    // The head points along the straight line from the neighbouring vertex to the last one,
    // whether or not that stretch is curved.
    POINT last = PolyPointAt(*Path, n - 1), before = PolyPointAt(*Path, n - 2);
    ArrowHeadPoints(last.x, last.y, last.x - before.x, last.y - before.y, ArrowSize(*this), head, 8.0);
    RotatePoints(centre.x, centre.y, Angle, LeanAng, head, 5);
    FillArrowHead(context, head, colour);
  }
  if (End & 2) {
    POINT first = PolyPointAt(*Path, 0), second = PolyPointAt(*Path, 1);
    ArrowHeadPoints(first.x, first.y, first.x - second.x, first.y - second.y, ArrowSize(*this), head, 8.0);
    RotatePoints(centre.x, centre.y, Angle, LeanAng, head, 5);
    FillArrowHead(context, head, colour);
  }
}

void ShapePolyLINE::Draw(DeviceCONTEXT* context, int maskPass, int) {
  size_t n = VertexCount();
  if (n < 2) return;
  // Three places per vertex leave room for curves, where a Bezier piece adds two control points
  // and an end point: 4 vertices reserve 12.
  ShapePATH path(3 * n);
  int count = BuildPolyPath(path.points(), path.types(), false);
  // Taken from the unturned vertices and handed on to DrawArrowHeads, so that heads and line turn
  // about the same point.
  POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, path.points(), size_t(count));
  StrokePathEighths(context, path.points(), path.types(), count, GetPenWidth(), 0, kModeCopyPen,
                    EngineColour(PenColor, maskPass), 0);
  DrawArrowHeads(context, maskPass, c);
}

void ShapePOLYGON::Draw(DeviceCONTEXT* context, int maskPass, int) {
  size_t n = VertexCount();
  if (n < 2) return;
  ShapePATH path(3 * n);
  int count = BuildPolyPath(path.points(), path.types(), true);
  POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, path.points(), size_t(count));
  // The fill goes first and the pen over it. IsWinding selects rule 1; otherwise crossing parts of
  // the polygon alternate between filled and empty.
  FillPathEighths(context, EngineColour(BrushColor1, maskPass), EngineColour(BrushColor2, maskPass), Fill.get(),
                  nullptr, path.points(), path.types(), count, IsWinding ? 1 : 0, nullptr);
  StrokePathEighths(context, path.points(), path.types(), count, GetPenWidth(), 0, kModeCopyPen,
                    EngineColour(PenColor, maskPass), 1);
}

bool ShapePOLYGON::IntersectsRect(const RECT& r) {
  // The polyline's test comes first; the area is looked at only when that finds nothing, for
  // instance to catch a rectangle lying wholly inside.
  if (ShapePolyLINE::IntersectsRect(r)) return true;
  size_t n = VertexCount();
  if (n < 2) return false;
  std::vector<POINT> pts = BuildPolylinePoints(Path->data(), n * 2, CurveFlag->data(), n, true);
  // The region code takes the count as an int, so a larger one is refused before the cast.
  if (pts.size() < 2 || pts.size() > size_t(INT32_MAX)) return false;
  // Only the rows the rectangle spans are made: a large polygon has hundreds of thousands.
  return platform::Region::PolygonTouchesRect(pts.data(), int(pts.size()),
                                              IsWinding ? platform::PolygonFillRule::Winding
                                                        : platform::PolygonFillRule::Alternate,
                                              NormalizedRect(r));
}

bool ShapeRoundRECT::IntersectsRect(const RECT& r) {
  // Ordering the edges first lets a mirrored frame be tested like any other.
  RECT f = NormalizedRect(GetRect());
  // The region's rows are not made: a large shape has hundreds of thousands of them.
  return platform::Region::RoundRectTouchesRect(f.left, f.top, f.right, f.bottom, Round, Round, NormalizedRect(r));
}
