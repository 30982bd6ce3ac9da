// The editing side of the round shapes and the point shapes: parameter handles, rescaling,
// geometry records, containment and the feedback outlines.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "shapes/draw_paths.h"
#include "shapes/geometry.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"

namespace {

constexpr uint32_t kFeedbackGrey = 0x808080;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The 64-bit arguments keep the sum from overflowing. Division rounds towards zero, so -3 and 0
// give -1, where the shift in ShapePIE::BuildOutline gives -2.
int32_t Half(int64_t a, int64_t b) { return static_cast<int32_t>((a + b) / 2); }
int32_t Sign(int64_t v) { return (v > 0) - (v < 0); }
// Saturates instead of wrapping, so a shape dragged or scaled too far stops at the edge of the
// coordinate range and does not reappear on the other side.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Multiplies before dividing so that the fraction is not lost early: v 100 about 20 by 3/2 gives
// 20 + 240 / 2 = 140. A zero denominator, as from a shape without width, leaves the value alone.
int32_t ScaleAbout(int32_t v, int32_t origin, int32_t num, int32_t den) {
  if (den == 0) return v;
  return Clamp32(origin + int64_t(num) * (int64_t(v) - origin) / den);
}

// Right and bottom are exclusive, so r must have its edges in order; a mirrored rectangle contains
// no point.
bool PointInRect(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The eight frame handles of a box, unturned.
void FrameHandles(const RECT& f, POINT out[8]) {
  // Handle h is at index h - 1: corners 1 to 4, then top, right, bottom and left as 5 to 8.
  // kHandleEdges has to follow the same order.
  POINT c{Half(f.left, f.right), Half(f.top, f.bottom)};
  const POINT all[8] = {{f.left, f.top}, {f.right, f.top}, {f.left, f.bottom}, {f.right, f.bottom},
                        {c.x, f.top},    {f.right, c.y},   {c.x, f.bottom},    {f.left, c.y}};
  std::copy(all, all + 8, out);
}

// Which edges a frame handle moves: -1 the low edge, 1 the high edge, 0 none.
struct HandleEDGES {
  int x, y;
};
// Indexed by the handle number itself; entry 0 moves nothing and keeps the numbers aligned.
// Callers check for 1 to 8 before looking up.
constexpr HandleEDGES kHandleEdges[9] = {{0, 0},  {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                         {0, -1}, {1, 0},   {0, 1},  {-1, 0}};

void Stroke(DeviceCONTEXT* context, const POINT* p, const BYTE* t, int n, int32_t width, int mode, uint32_t colour,
            int closed) {
  StrokePathEighths(context, p, t, n, width, 0, mode, colour, closed);
}

}  // namespace

// ---- Rounded rectangle

void ShapeRoundRECT::GetHandlePoints(int first, int count, POINT* out, int) {
  POINT all[9];
  FrameHandles(GetRect(), all);
  // The corner handle sits a quarter of the width in and half of Round from Top towards Bottom. A
  // frame from 0, 0 to 400, 200 with Round 80 puts it at 100, 40; the sign keeps it inside when
  // the frame is upside down.
  all[8] = {Left + (Right - Left) / 4, Clamp32(Top + int64_t(Sign(int64_t(Bottom) - Top)) * Round / 2)};
  POINT c = FrameCenter();
  int n = 0;
  // A number outside 1 to 9 gives the frame centre, which the turn below leaves in place. The
  // caller's array needs room for count points.
  for (int h = first; h < first + count; ++h) out[n++] = (h >= 1 && h <= 9) ? all[h - 1] : c;
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

void ShapeRoundRECT::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  ShapeRECT::Scale(ox, oy, numX, denX, numY, denY);
  // The corner has one size for both directions, so it follows the horizontal scale only: 80
  // scaled by 3/2 becomes 120.
  if (denX != 0) Round = Clamp32(int64_t(numX) * Round / denX);
}

RECT ShapeRoundRECT::MoveHandle(int handle, int32_t dx, int32_t dy, int mode) {
  if (handle == 9) {
    RECT f = NormalizedRect(GetRect());
    // The handle sits at half of Round, so the drag counts double: dy 10 adds 20 to Round, and the
    // handle itself moves by 10.
    int64_t r = int64_t(Round) + 2 * int64_t(dy) * Sign(int64_t(Bottom) - Top);
    // Round may reach the longer side less 2, here in eighths of a pixel: a 400 by 200 frame
    // allows 398. Anything below 1 makes the corners square.
    int64_t limit = std::max<int64_t>(int64_t(f.right) - f.left, int64_t(f.bottom) - f.top) - 2;
    int64_t m = std::min(r, limit);
    Round = m < 1 ? 0 : Clamp32(m);
    DropMaskCache();
    return GetRect();
  }
  // Read before the base class changes the frame, since Round is then scaled by new height over
  // old.
  int64_t oldHeight = int64_t(Bottom) - Top;
  RECT f = ShapeRECT::MoveHandle(handle, dx, dy, mode);
  // Height 200 dragged to 100 takes Round from 80 to 40. The absolute value keeps it positive when
  // the drag turns the frame over; a frame that had no height keeps its Round.
  if (oldHeight != 0) Round = Clamp32(std::abs((int64_t(Bottom) - Top) * Round / oldHeight));
  return f;
}

void ShapeRoundRECT::ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) {
  if (handle != 9) return;
  RECT f = NormalizedRect(GetRect());
  int32_t s = Sign(int64_t(Bottom) - Top);
  int64_t m = std::max<int64_t>(int64_t(f.right) - f.left, int64_t(f.bottom) - f.top);
  // Cuts the drag down to what the corner can follow, then turns it back into handle movement.
  // With Round 80 and a longer side of 400, dy 300 asks for 680, is held at 400 and comes back as
  // 160; dy -100 stops at Round 0 and comes back as -40. Both outputs get this value, and a frame
  // without height gives 0.
  int64_t n = std::min(m, int64_t(Round) + 2 * int64_t(*dy) * s);
  if (n <= 0) n = 0;
  *dx = *dy = Clamp32(s * ((n - Round) / 2));
}

void ShapeRoundRECT::SetGeometry(const ShapeGEOMETRY& g) {
  // The frame has to be set first, because the limit for Round is read from it.
  ShapeRECT::SetGeometry(g);
  RECT f = NormalizedRect(GetRect());
  int64_t m = std::max<int64_t>(int64_t(f.right) - f.left, int64_t(f.bottom) - f.top);
  // The record counts pixels and Round eighths, so corner size 10 becomes 80, held to the longer
  // side. Zero or less means square corners.
  Round = g.cornerSize > 0 ? Clamp32(std::min(int64_t(g.cornerSize) * 8, m)) : 0;
  DropMaskCache();
}

void ShapeRoundRECT::GetGeometry(ShapeGEOMETRY* g) {
  ShapeRECT::GetGeometry(g);
  // The division drops the part below a pixel: Round 84 is reported as 10, which set again gives
  // 80.
  g->cornerSize = Round / 8;
}

void ShapeRoundRECT::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  POINT p[kMaxRoundRectPoints];
  BYTE t[kMaxRoundRectPoints];
  int n = BuildOutline(p, t, GetRect(), Round);
  OffsetPoints(dx, dy, p, size_t(n));
  Stroke(context, p, t, n, GetMinPenWidth(), mode, grey ? kFeedbackGrey : 0, 1);
}

void ShapeRoundRECT::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  RECT f = GetRect();
  // Frame and corner are worked out in locals, so the preview leaves the shape unchanged until
  // MoveHandle is called.
  int32_t round = Round;
  if (handle == 9) {
    RECT nf = NormalizedRect(f);
    int64_t c = int64_t(Round) + 2 * int64_t(dy) * Sign(int64_t(Bottom) - Top);
    int64_t limit = int64_t(nf.right) - nf.left - 2;
    round = std::min(c, limit) <= 0 ? 0 : Clamp32(std::min(c, limit));
  } else {
    f = FrameWithHandleMoved(handle, dx, dy);
  }
  POINT p[kMaxRoundRectPoints];
  BYTE t[kMaxRoundRectPoints];
  int n = BuildOutline(p, t, f, round);  // turned about the old frame centre
  Stroke(context, p, t, n, GetMinPenWidth(), 0, kFeedbackGrey, 1);
}

// ---- Pie and arc

POINT ShapePIE::AngleHandlePoint(int handle) const {
  POINT c = FrameCenter();
  double hw = (double(Right) - Left) / 2, hh = (double(Bottom) - Top) / 2;
  // The two handles sit at 97 and 93 percent of the radius, so they stay apart even when both
  // angles are equal.
  double a = handle == 9 ? StartAng : EndAng, f = handle == 9 ? 0.97 : 0.93;
  // Screen y grows downwards, hence the negated angle. In a 400 by 200 frame at 0, 0 a start angle
  // of a quarter turn puts handle 9 near 200, 3, just below the top edge. The point is unturned;
  // GetHandlePoints applies the shape's own angle.
  return {TruncToInt32(c.x + f * hw * std::cos(-a)), TruncToInt32(c.y + f * hh * std::sin(-a))};
}

// On false the angle is left unwritten, so callers must test the result before reading it.
bool ShapePIE::AngleOfMovedHandle(int handle, int32_t dx, int32_t dy, double* angle) const {
  POINT p = AngleHandlePoint(handle), c = FrameCenter();
  p = {Clamp32(int64_t(p.x) + dx), Clamp32(int64_t(p.y) + dy)};
  int64_t w = int64_t(Right) - Left, h = int64_t(Bottom) - Top;
  // a frame without width or height has no direction to aim at
  if ((p.x == c.x && p.y == c.y) || w == 0 || h == 0) return false;
  // Offsets become percentages of width and height, which undoes the flattening of the ellipse as
  // AngleHandlePoint applies it. In a 400 by 200 frame, a handle dragged to the middle of the top
  // edge gives 0 and -50; that is three quarters of a turn with y downwards, and taking it from a
  // full turn leaves a quarter.
  int64_t nx = (int64_t(p.x) - c.x) * 100 / w, ny = (int64_t(p.y) - c.y) * 100 / h;
  *angle = kTwoPi - Atan2Positive(double(ny), double(nx));
  return true;
}

void ShapePIE::GetHandlePoints(int first, int count, POINT* out, int) {
  POINT all[10];
  FrameHandles(GetRect(), all);
  all[8] = AngleHandlePoint(9);
  all[9] = AngleHandlePoint(10);
  POINT c = FrameCenter();
  int n = 0;
  for (int h = first; h < first + count; ++h) out[n++] = (h >= 1 && h <= 10) ? all[h - 1] : c;
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

RECT ShapePIE::MoveHandle(int handle, int32_t dx, int32_t dy, int mode) {
  // Frame handles go to the rectangle; only 9 and 10 change an angle.
  if (handle <= 8) return ShapeRECT::MoveHandle(handle, dx, dy, mode);
  double a;
  // The left side of the test runs first, so the angle is stored only once it has been computed.
  if ((handle == 9 || handle == 10) && AngleOfMovedHandle(handle, dx, dy, &a)) (handle == 9 ? StartAng : EndAng) = a;
  DropMaskCache();
  return GetRect();
}

void ShapePIE::SetGeometry(const ShapeGEOMETRY& g) {
  ShapeRECT::SetGeometry(g);
  StartAng = g.startAngle;
  EndAng = g.endAngle;
  DropMaskCache();
}

void ShapePIE::GetGeometry(ShapeGEOMETRY* g) {
  ShapeRECT::GetGeometry(g);
  g->startAngle = StartAng;
  g->endAngle = EndAng;
}

void ShapePIE::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  POINT p[kMaxArcPoints + 1];
  BYTE t[kMaxArcPoints + 1];
  // The same flags as in Draw, so that the feedback outline has the shape of the drawn slice.
  int n = BuildOutline(p, t, GetRect(), StartAng, EndAng, true, true);
  OffsetPoints(dx, dy, p, size_t(n));
  Stroke(context, p, t, n, GetMinPenWidth(), mode, grey ? kFeedbackGrey : 0, 1);
}

void ShapePIE::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  RECT f = GetRect();
  // Copies take the dragged angle. If the handle has no direction, the preview keeps the stored
  // one.
  double start = StartAng, end = EndAng, a;
  if (handle <= 8)
    f = FrameWithHandleMoved(handle, dx, dy);
  else if ((handle == 9 || handle == 10) && AngleOfMovedHandle(handle, dx, dy, &a))
    (handle == 9 ? start : end) = a;
  POINT p[kMaxArcPoints + 1];
  BYTE t[kMaxArcPoints + 1];
  int n = BuildOutline(p, t, f, start, end, true, true);
  Stroke(context, p, t, n, GetMinPenWidth(), 0, kFeedbackGrey, 1);
}

bool ShapePIE::InsideRect(const RECT& r) {
  POINT p[kMaxArcPoints + 1];
  BYTE t[kMaxArcPoints + 1];
  int n = BuildOutline(p, t, GetRect(), StartAng, EndAng, true, true);
  RECT b;
  // The bounds are those of the turned outline and take in the curve's control points, which can
  // lie outside the curve. A slice that only just fits may therefore be reported as not inside.
  PathBounds(&b, p, size_t(n));
  RECT q = NormalizedRect(r);
  return n > 0 && b.left >= q.left && b.top >= q.top && b.right <= q.right && b.bottom <= q.bottom;
}

// ---- Ellipse

void ShapeELLIPSE::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int) {
  // Only a frame that is a single point is skipped; one flat in a single direction still shows its
  // outline.
  if (Left == Right && Top == Bottom) return;
  POINT p[kMaxArcPoints];
  BYTE t[kMaxArcPoints];
  int n = BuildOutline(p, t, GetRect());
  OffsetPoints(dx, dy, p, size_t(n));
  // The ellipse uses width 1 and mode 0 whatever mode the caller asks for, unlike the rounded
  // rectangle and the pie.
  Stroke(context, p, t, n, 1, 0, grey ? kFeedbackGrey : 0, 1);
}

void ShapeELLIPSE::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  POINT p[kMaxArcPoints];
  BYTE t[kMaxArcPoints];
  // Only the frame handles exist here. BuildOutline turns the moved frame about the old centre.
  int n = BuildOutline(p, t, FrameWithHandleMoved(handle, dx, dy));
  Stroke(context, p, t, n, 1, 0, kFeedbackGrey, 1);
}

// ---- Line

void ShapeLINE::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  POINT c = GetCenter(), p[2] = {{X1, Y1}, {X2, Y2}};
  // The turn is worked into the end points before scaling, because unequal factors in x and y
  // change a turned line's direction. The angles are then cleared; left in place they would turn
  // the line a second time.
  RotatePoints(c.x, c.y, Angle, LeanAng, p, 2);
  X1 = ScaleAbout(p[0].x, ox, numX, denX);
  Y1 = ScaleAbout(p[0].y, oy, numY, denY);
  X2 = ScaleAbout(p[1].x, ox, numX, denX);
  Y2 = ScaleAbout(p[1].y, oy, numY, denY);
  Angle = 0;
  LeanAng = 0;
}

RECT ShapeLINE::MoveHandle(int handle, int32_t dx, int32_t dy, int) {
  if (handle != 1 && handle != 2) return GetRect();
  // The line turns about its midpoint, and moving one end moves that midpoint. Turning the new
  // midpoint about the old one and shifting the line by the difference keeps the other end still
  // on the screen. For a line from 0, 0 to 80, 0 at a quarter turn, stretching by 40 moves the
  // midpoint from 40 to 60, and the shift makes up for those 20 units.
  POINT old = GetCenter();
  (handle == 1 ? X1 : X2) += dx;
  (handle == 1 ? Y1 : Y2) += dy;
  POINT c = GetCenter(), turned = c;
  RotatePoints(old.x, old.y, Angle, 0, &turned, 1);
  Offset(turned.x - c.x, turned.y - c.y);
  return GetRect();
}

void ShapeLINE::SetGeometry(const ShapeGEOMETRY& g) {
  // Pixels become eighths. The record gives the ends as they appear on the screen, so no turn is
  // left to apply and the angles are cleared.
  X1 = Clamp32(int64_t(g.x) * 8);
  Y1 = Clamp32(int64_t(g.y) * 8);
  X2 = Clamp32(int64_t(g.endX) * 8);
  Y2 = Clamp32(int64_t(g.endY) * 8);
  Angle = 0;
  LeanAng = 0;
}

void ShapeLINE::GetGeometry(ShapeGEOMETRY* g) {
  POINT c = GetCenter(), p[2] = {{X1, Y1}, {X2, Y2}};
  // Reports the ends where they are seen, with angle 0, so a record read here and set again gives
  // the same line to within a pixel.
  RotatePoints(c.x, c.y, Angle, LeanAng, p, 2);
  g->x = p[0].x / 8;
  g->y = p[0].y / 8;
  g->endX = p[1].x / 8;
  g->endY = p[1].y / 8;
  g->angle = 0;
  g->lean = 0;
}

bool ShapeLINE::InsideRect(const RECT& r) { return PointInRect({X1, Y1}, r) && PointInRect({X2, Y2}, r); }

void ShapeLINE::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  static constexpr BYTE kTypes[2] = {kPathMoveTo, kPathLineTo};
  POINT c = GetCenter(), p[2] = {{X1, Y1}, {X2, Y2}};
  RotatePoints(c.x, c.y, Angle, 0, p, 2);
  OffsetPoints(dx, dy, p, 2);
  Stroke(context, p, kTypes, 2, 1, mode, grey ? kFeedbackGrey : 0, 0);
}

void ShapeLINE::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  static constexpr BYTE kTypes[2] = {kPathMoveTo, kPathLineTo};
  POINT c = GetCenter(), p[2] = {{X1, Y1}, {X2, Y2}};
  // The midpoint in c is from before the move. Turning about it gives the place where MoveHandle,
  // with its correction, will leave the line.
  if (handle == 1 || handle == 2) p[handle - 1] = {p[handle - 1].x + dx, p[handle - 1].y + dy};
  RotatePoints(c.x, c.y, Angle, 0, p, 2);
  Stroke(context, p, kTypes, 2, 1, 0, kFeedbackGrey, 0);
}

void ShapeLINE::DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) {
  static constexpr BYTE kTypes[2] = {kPathMoveTo, kPathLineTo};
  POINT p[2] = {{X1, Y1}, {X2, Y2}};
  // The group's centre or the shape's own may be passed; the stored angle and the drag's are
  // applied in one turn.
  RotatePoints(cx, cy, Angle + delta, 0, p, 2);
  Stroke(context, p, kTypes, 2, 1, 0, kFeedbackGrey, 0);
}

// ---- Polyline and polygon

size_t ShapePolyLINE::ScalePolyPoints(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  size_t n = Path ? Path->size() / 2 : 0;
  // Vertices are rewritten in place, each rounded on its own, so repeated scaling can add up small
  // errors.
  for (size_t i = 0; i < n; ++i) {
    POINT p = PolyPointAt(*Path, i);
    SetPolyPointAt(*Path, i, ScaleAbout(p.x, ox, numX, denX), ScaleAbout(p.y, oy, numY, denY));
  }
  return n;
}

void ShapePolyLINE::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  // Without a turn, scaling the vertices directly is exact enough and needs no box.
  if (Angle == 0 && LeanAng == 0) {
    ScalePolyPoints(ox, oy, numX, denX, numY, denY);
    return;
  }
  RECT old = GetRect();
  // A turned shape is scaled through a temporary rectangle with the same frame and angles.
  // ShapeRECT::Scale settles the new size, angle and lean, and the vertices are then fitted to
  // that result.
  ShapeRECT box;
  box.Left = old.left, box.Top = old.top, box.Right = old.right, box.Bottom = old.bottom;
  box.Angle = Angle;
  box.LeanAng = LeanAng;
  box.Scale(ox, oy, numX, denX, numY, denY);
  POINT oc{Half(old.left, old.right), Half(old.top, old.bottom)};
  // The vertices are stretched about the old centre by new size over old: a box going from 400 to
  // 600 wide scales x by 600/400. A side of zero length is left alone.
  ScalePolyPoints(oc.x, oc.y, box.Right - box.Left, old.right - old.left, box.Bottom - box.Top, old.bottom - old.top);
  // The centre is measured again after scaling, so rounding in the vertices does not shift the
  // shape away from the box.
  POINT now = GetCenter(), target = box.FrameCenter();
  Offset(target.x - now.x, target.y - now.y);
  Angle = box.Angle;
  LeanAng = box.LeanAng;
}

RECT ShapePolyLINE::MoveHandle(int handle, int32_t dx, int32_t dy, int mode) {
  size_t n = VertexCount();
  if (n == 0) return GetRect();
  RECT b = GetRect();
  POINT oc{Half(b.left, b.right), Half(b.top, b.bottom)};
  // A nonzero mode drags one vertex, numbered from 1; mode 0 drags one of the eight frame handles.
  if (mode != 0) {
    if (handle >= 1 && size_t(handle) <= n) {
      POINT p = PolyPointAt(*Path, size_t(handle - 1));
      SetPolyPointAt(*Path, size_t(handle - 1), Clamp32(int64_t(p.x) + dx), Clamp32(int64_t(p.y) + dy));
    }
    // A moved vertex changes the frame's centre, and a turn about the new centre would shift the
    // other vertices on the screen. So the turn is worked into all of them about the old centre,
    // and the angles become zero.
    if (Angle != 0 || LeanAng != 0) {
      for (size_t i = 0; i < Path->size() / 2; ++i) {
        POINT p = PolyPointAt(*Path, i);
        RotatePoints(oc.x, oc.y, Angle, LeanAng, &p, 1);
        SetPolyPointAt(*Path, i, p.x, p.y);
      }
    }
    Angle = 0;
    LeanAng = 0;
    DropMaskCache();
    return GetRect();
  }
  if (handle < 1 || handle > 8) return b;
  const HandleEDGES e = kHandleEdges[handle];
  int32_t w = b.right - b.left, h = b.bottom - b.top;
  // The fixed point is the edge opposite the handle: dragging the left edge scales about the right
  // one.
  int32_t ox = e.x < 0 ? b.right : b.left, oy = e.y < 0 ? b.bottom : b.top;
  // With width 400 and the left handle dragged by 40, the factor is 360/400 about the right edge,
  // so the left edge moves in by 40. An axis the handle does not move gets 1/1.
  int32_t numX = e.x < 0 ? w - dx : e.x > 0 ? w + dx : 1, denX = e.x ? w : 1;
  int32_t numY = e.y < 0 ? h - dy : e.y > 0 ? h + dy : 1, denY = e.y ? h : 1;
  ScalePolyPoints(ox, oy, numX, denX, numY, denY);
  if (Angle != 0 || LeanAng != 0) {
    // the side opposite the dragged handle stays in place on the screen
    POINT c = GetCenter(), turned = c;
    // oc dates from before the scaling; after it, the old centre could no longer be found from the
    // vertices.
    RotatePoints(oc.x, oc.y, Angle, LeanAng, &turned, 1);
    Offset(turned.x - c.x, turned.y - c.y);
  }
  return GetRect();
}

void ShapePolyLINE::SetGeometry(const ShapeGEOMETRY& g) {
  size_t n = VertexCount();
  if (n == 0) return;
  if (g.vertexNumber >= 1) {
    // Kept for the whole loop, since the centre would wander as vertices are rewritten.
    POINT c = GetCenter();
    for (size_t i = 0; i < Path->size() / 2; ++i) {
      if (i + 1 == size_t(g.vertexNumber)) {
        // The given position is already a place on the screen, so this vertex skips the turn that
        // is worked into the others.
        SetPolyPointAt(*Path, i, Clamp32(int64_t(g.vertexX) * 8), Clamp32(int64_t(g.vertexY) * 8));
        continue;
      }
      POINT p = PolyPointAt(*Path, i);
      RotatePoints(c.x, c.y, Angle, LeanAng, &p, 1);
      SetPolyPointAt(*Path, i, p.x, p.y);
    }
    Angle = 0;
    LeanAng = 0;
  } else {
    RECT b = GetRect();
    POINT c{Half(b.left, b.right), Half(b.top, b.bottom)};
    // First only the size changes, about the centre; position and angles follow. The record's
    // pixels are turned into eighths to match the frame.
    ScalePolyPoints(c.x, c.y, Clamp32(int64_t(g.width) * 8), b.right - b.left, Clamp32(int64_t(g.height) * 8),
                    b.bottom - b.top);
    POINT now = GetCenter();
    // The target is the centre of the requested box: x 10 and width 20 give 80 + 80 = 160 eighths,
    // which is pixel 20.
    Offset(Clamp32(int64_t(g.x) * 8 + int64_t(g.width) * 4 - now.x), Clamp32(int64_t(g.y) * 8 + int64_t(g.height) * 4 - now.y));
    Angle = g.angle;
    LeanAng = g.lean;
  }
  DropMaskCache();
}

void ShapePolyLINE::GetGeometry(ShapeGEOMETRY* g) {
  // The caller chooses by filling in vertexNumber: from 1 up one vertex is reported, otherwise the
  // box. A number past the last vertex leaves the vertex fields as they were.
  if (g->vertexNumber >= 1) {
    if (size_t(g->vertexNumber) <= VertexCount()) {
      POINT p = PolyPointAt(*Path, size_t(g->vertexNumber - 1));
      g->vertexX = p.x / 8;
      g->vertexY = p.y / 8;
    }
    return;
  }
  RECT r = GetRectPixels();
  g->x = r.left;
  g->y = r.top;
  g->width = r.right - r.left;
  g->height = r.bottom - r.top;
  g->angle = Angle;
  g->lean = LeanAng;
}

void ShapePOLYGON::SetGeometry(const ShapeGEOMETRY& g) {
  ShapePolyLINE::SetGeometry(g);
  IsWinding = g.winding;
}

void ShapePOLYGON::GetGeometry(ShapeGEOMETRY* g) {
  ShapePolyLINE::GetGeometry(g);
  g->winding = IsWinding;
}

bool ShapePolyLINE::InsideRect(const RECT& r) {
  size_t n = Path ? Path->size() / 2 : 0;
  if (n == 0) return false;
  POINT c = GetCenter();
  for (size_t i = 0; i < n; ++i) {
    POINT p = PolyPointAt(*Path, i);
    // Each vertex is tested where it is seen after the turn. Curves between vertices are not
    // followed, and a shape without vertices is inside nothing.
    RotatePoints(c.x, c.y, Angle, LeanAng, &p, 1);
    if (!PointInRect(p, r)) return false;
  }
  return true;
}

void ShapePolyLINE::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  size_t n = VertexCount();
  if (n < 2) return;
  ShapePATH path{3 * n};
  // OutlineClosed decides both how the path is built and how it is stroked, so open and closed
  // shapes share this code.
  int count = BuildPolyPath(path.points(), path.types(), OutlineClosed());
  POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, path.points(), size_t(count));
  OffsetPoints(dx, dy, path.points(), size_t(count));
  Stroke(context, path.points(), path.types(), count, GetMinPenWidth(), mode, grey ? kFeedbackGrey : 0,
         OutlineClosed());
}

void ShapePolyLINE::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) {
  size_t n = VertexCount();
  if (n < 2) return;
  POINT c = GetCenter();
  // While a frame handle is dragged only the turned box is shown, not the stretched vertices.
  if (mode == 0) {
    RECT b = GetRect();
    if (handle >= 1 && handle <= 8) {
      const HandleEDGES e = kHandleEdges[handle];
      (e.x < 0 ? b.left : b.right) += e.x ? dx : 0;
      (e.y < 0 ? b.top : b.bottom) += e.y ? dy : 0;
    }
    POINT p[4];
    BYTE t[4];
    RectToPath(b.left, b.top, b.right, b.bottom, Angle, LeanAng, &c, p, t);
    Stroke(context, p, t, 4, GetMinPenWidth(), 0, kFeedbackGrey, 1);
    return;
  }
  // The vertex is moved in a copy, so the shape itself is untouched. The copy is a plain polyline,
  // which is why the closing and the angles are taken from this object.
  ShapePolyLINE moved;
  *moved.Path = *Path;
  *moved.CurveFlag = *CurveFlag;
  if (handle >= 1 && size_t(handle) <= n) {
    POINT p = PolyPointAt(*moved.Path, size_t(handle - 1));
    SetPolyPointAt(*moved.Path, size_t(handle - 1), Clamp32(int64_t(p.x) + dx), Clamp32(int64_t(p.y) + dy));
  }
  ShapePATH path{3 * n};
  int count = moved.BuildPolyPath(path.points(), path.types(), OutlineClosed());
  // The centre is that of the unmoved vertices, the same one MoveHandle works the turn in about.
  RotatePoints(c.x, c.y, Angle, LeanAng, path.points(), size_t(count));
  Stroke(context, path.points(), path.types(), count, GetMinPenWidth(), 0, kFeedbackGrey, OutlineClosed());
}

void ShapePolyLINE::DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) {
  size_t n = VertexCount();
  if (n < 2) return;
  ShapePATH path{3 * n};
  int count = BuildPolyPath(path.points(), path.types(), OutlineClosed());
  // The vertices are turned once by the sum of both angles, about the given centre and not the
  // shape's own.
  RotatePoints(cx, cy, Angle + delta, LeanAng, path.points(), size_t(count));
  Stroke(context, path.points(), path.types(), count, GetMinPenWidth(), 0, kFeedbackGrey, OutlineClosed());
}
