/*
 * Implements the frame that most shapes inherit: four edges in eighths of a pixel, plus an angle
 * and a lean applied about the frame's centre. The edges are kept unturned, and methods that need
 * the visible position turn the points on the way out. Operations that distort a turned box go the
 * other way, through TurnedCorners, a change to the four points, and FrameFromCorners. SetGeometry
 * and GetGeometry translate to and from whole pixels measured at the turned top left corner.
 */
#include "shapes/shaperect.h"

#include <algorithm>
#include <initializer_list>

#include "platform/win/wininput.h"
#include "shapes/geometry.h"

namespace {

constexpr PropertyDESC kShapeRectProps[] = {
    PropInt<&ShapeRECT::Left>("_Left", 0, 20512),
    PropInt<&ShapeRECT::Top>("_Top", 0, 20513),
    PropInt<&ShapeRECT::Right>("_Right", 0, 20514),
    PropInt<&ShapeRECT::Bottom>("_Bottom", 0, 20515),
};

// Adds in 64 bits so that two large coordinates cannot overflow. Division truncates toward zero:
// -3 and 0 give -1, where a shift would give -2.
int32_t Half(int64_t a, int64_t b) { return static_cast<int32_t>((a + b) / 2); }

// Multiplies before dividing to keep precision: v 100, origin 20 and ratio 3/2 give 20 + 240 / 2 =
// 140. A zero denominator leaves the coordinate unchanged, so an axis without extent is not
// scaled.
int32_t ScaleAbout(int32_t v, int32_t origin, int32_t num, int32_t den) {
  if (den == 0) return v;
  return static_cast<int32_t>(origin + int64_t(num) * (int64_t(v) - origin) / den);
}

}  // namespace

CV_DEFINE_PROPERTIES(ShapeRECT, DrawOBJ, kShapeRectProps)

HCURSOR HandleCursor() {
  // any non-null instance names the program's own cursors
  static char resourceLibrary;
  return LoadCursor(reinterpret_cast<HINSTANCE>(&resourceLibrary), MAKEINTRESOURCE(kHandleCursorResource));
}

ShapeRECT::ShapeRECT() { Fill.reset(new FillSTRUCT); }

ShapeRECT::ShapeRECT(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : Left(left * 8), Top(top * 8), Right(right * 8), Bottom(bottom * 8) {
  Fill.reset(new FillSTRUCT);
}

POINT ShapeRECT::FrameCenter() const { return {Half(Left, Right), Half(Top, Bottom)}; }
POINT ShapeRECT::GetCenter() { return FrameCenter(); }

void ShapeRECT::UpgradeUnits() {
  for (int32_t* v : {&Left, &Top, &Right, &Bottom}) *v = PixelsToEighths(*v);
}

void ShapeRECT::LimitGeometry() {
  for (int32_t* v : {&Left, &Top, &Right, &Bottom}) *v = LimitStoredCoordinate(*v);
}

// Takes ownership of the new fill and lets go of the old one without deleting it. The caller must
// fetch the old pointer beforehand, or nothing will be left to free it. The mask cache is dropped
// first so that no mask made with the old fill outlives it.
FillSTRUCT* ShapeRECT::SetFill(FillSTRUCT* fill) {
  DropMaskCache();
  // the previous fill belongs to whoever replaces it
  (void)Fill.release_base();
  Fill.reset(fill);
  return fill;
}

void ShapeRECT::GetHandlePoints(int first, int count, POINT* out, int mode) {
  POINT c = FrameCenter();
  // Handles 1 to 4 are the corners row by row, and 5 to 8 the edge middles clockwise from the top.
  // This differs from TurnedCorners, whose points run clockwise around the box.
  const POINT all[8] = {{Left, Top},    {Right, Top}, {Left, Bottom}, {Right, Bottom},
                        {c.x, Top},     {Right, c.y}, {c.x, Bottom},  {Left, c.y}};
  int n = 0;
  // Numbers outside 1 to 8 yield the centre, so first 0 and count 3 give centre, top left, top
  // right. Subclasses with a ninth or tenth handle must place those themselves.
  for (int h = first; h < first + count; ++h) out[n++] = (h >= 1 && h <= 8) ? all[h - 1] : c;
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

HCURSOR ShapeRECT::GetHandleCursor(int) { return HandleCursor(); }

void ShapeRECT::TurnedCorners(POINT out[4]) const {
  RectToPath(Left, Top, Right, Bottom, Angle, LeanAng, nullptr, out, nullptr);
}

// Expects the corners in the order top left, top right, bottom right, bottom left, and overwrites
// them. The slope of the top edge gives the angle, negated because y grows downward; turning back
// by it about the middle of the diagonal levels that edge, so Top and Bottom can be read from
// single points. Left and Right average the two ends of their sides, which cancels the slant of a
// leaning box.
void ShapeRECT::FrameFromCorners(POINT p[4]) {
  Angle = -Atan2Positive(double(p[1].y) - p[0].y, double(p[1].x) - p[0].x);
  POINT c{Half(p[0].x, p[2].x), Half(p[0].y, p[2].y)};
  RotatePoints(c.x, c.y, -Angle, 0, p, 4);
  Left = Half(p[0].x, p[3].x);
  Top = p[0].y;
  Right = Half(p[1].x, p[2].x);
  Bottom = p[2].y;
  LeanAng = Atan2Positive(double(p[1].x) - p[2].x, double(p[1].y) - p[2].y);
}

void ShapeRECT::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  // Without a turn the edges scale directly, avoiding the rounding of a trip through the corners.
  // A negative ratio leaves Left greater than Right, which is why readers normalise the frame.
  if (Angle == 0 && LeanAng == 0) {
    Left = ScaleAbout(Left, ox, numX, denX);
    Right = ScaleAbout(Right, ox, numX, denX);
    Top = ScaleAbout(Top, oy, numY, denY);
    Bottom = ScaleAbout(Bottom, oy, numY, denY);
    return;
  }
  POINT p[4];
  TurnedCorners(p);
  // Unequal ratios change the angles of a turned box, so the corners are scaled and the frame,
  // angle and lean derived afresh.
  for (POINT& q : p) q = {ScaleAbout(q.x, ox, numX, denX), ScaleAbout(q.y, oy, numY, denY)};
  FrameFromCorners(p);
}

// Works on the unturned frame, so dx and dy run along its own axes. Edges may cross, and an
// unlisted handle returns the frame unchanged.
RECT ShapeRECT::FrameWithHandleMoved(int handle, int32_t dx, int32_t dy) const {
  RECT f{Left, Top, Right, Bottom};
  switch (handle) {
    case 1: f.left += dx; f.top += dy; break;
    case 2: f.right += dx; f.top += dy; break;
    case 3: f.left += dx; f.bottom += dy; break;
    case 4: f.right += dx; f.bottom += dy; break;
    case 5: f.top += dy; break;
    case 6: f.right += dx; break;
    case 7: f.bottom += dy; break;
    case 8: f.left += dx; break;
    default: break;
  }
  return f;
}

RECT ShapeRECT::MoveHandle(int handle, int32_t dx, int32_t dy, int) {
  POINT oldCentre = FrameCenter();
  RECT f = FrameWithHandleMoved(handle, dx, dy);
  // Keeps the frame at least one pixel wide when two edges meet: both at 80 become 80 and 88.
  // Crossed edges are left as they are.
  if (f.left == f.right) f.right += 8;
  if (f.top == f.bottom) f.bottom += 8;
  if (Angle != 0 || LeanAng != 0) {
    // Resizing moves the centre that the shape turns about, which would make the untouched edges
    // jump. Turning the new centre about the old one and shifting the frame by the difference
    // holds them in place. For a frame 0, 0, 80, 40 at a quarter turn, pulling the right edge by
    // 40 moves the centre from 40, 20 to 60, 20, and the correction puts it 20 straight above or
    // below the old one.
    POINT c{Half(f.left, f.right), Half(f.top, f.bottom)}, turned = c;
    RotatePoints(oldCentre.x, oldCentre.y, Angle, LeanAng, &turned, 1);
    int32_t mx = turned.x - c.x, my = turned.y - c.y;
    f = {f.left + mx, f.top + my, f.right + mx, f.bottom + my};
  }
  Left = f.left;
  Top = f.top;
  Right = f.right;
  Bottom = f.bottom;
  return f;
}

void ShapeRECT::Offset(int32_t dx, int32_t dy) {
  Left += dx;
  Right += dx;
  Top += dy;
  Bottom += dy;
}

// Here x and y are where the turned corner lands, so the centre is found by turning the unturned
// centre about that corner. With no turn, x 10 and width 5 give centre 100, Left 80 and Right 120.
void ShapeRECT::SetGeometry(const ShapeGEOMETRY& g) {
  int32_t w8 = g.width * 8, h8 = g.height * 8;
  POINT c{g.x * 8 + (w8 >> 1), g.y * 8 + (h8 >> 1)};
  RotatePoints(g.x * 8, g.y * 8, g.angle, g.lean, &c, 1);
  Left = c.x - (w8 >> 1);
  Top = c.y - (h8 >> 1);
  Right = c.x + (w8 - (w8 >> 1));
  Bottom = c.y + (h8 - (h8 >> 1));
  Angle = g.angle;
  LeanAng = g.lean;
}

void ShapeRECT::GetGeometry(ShapeGEOMETRY* g) {
  POINT c = FrameCenter(), corner{Left, Top};
  RotatePoints(c.x, c.y, Angle, LeanAng, &corner, 1);
  // Fractions of a pixel are lost here: a corner at 85 reports 10, and SetGeometry would put it
  // back at 80.
  g->x = corner.x / 8;
  g->y = corner.y / 8;
  g->width = (Right - Left) / 8;
  g->height = (Bottom - Top) / 8;
  g->angle = Angle;
  g->lean = LeanAng;
}

void ShapeRECT::Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  // A pure turn keeps the shape rigid, so moving the centre and adding the angle preserves the
  // exact size. Rebuilding from rounded corners at each turn would let the size drift.
  if (lean == 0) {
    POINT c = FrameCenter(), moved = c;
    if (inverse)
      RotatePointsInverse(cx, cy, angle, 0, &moved, 1);
    else
      RotatePoints(cx, cy, angle, 0, &moved, 1);
    Offset(moved.x - c.x, moved.y - c.y);
    Angle = NormalizeAngle(inverse ? Angle - angle : Angle + angle);
    LeanAng = NormalizeAngle(LeanAng);
    return;
  }
  POINT p[4];
  TurnedCorners(p);
  if (inverse)
    RotatePointsInverse(cx, cy, angle, lean, p, 4);
  else
    RotatePoints(cx, cy, angle, lean, p, 4);
  FrameFromCorners(p);
  // FrameFromCorners negates its angle, so the result has to be brought back into the normal
  // range.
  Angle = NormalizeAngle(Angle);
  LeanAng = NormalizeAngle(LeanAng);
}

bool ShapeRECT::IntersectsRect(const RECT& r) {
  return RectsIntersect(NormalizedRect(GetRect()), NormalizedRect(r));
}

bool ShapeRECT::InsideRect(const RECT& r) {
  RECT b = NormalizedRect(GetRect());
  if (Angle != 0 || LeanAng != 0) {
    POINT p[4];
    TurnedCorners(p);
    PathBounds(&b, p, 4);
  }
  // Touching edges count as inside, but a box with no width or height does not, even when it lies
  // within r.
  RECT n = NormalizedRect(r);
  return b.left >= n.left && b.top >= n.top && b.right <= n.right && b.bottom <= n.bottom &&
         b.left < b.right && b.top < b.bottom;
}

RECT TurnedBoundsPixels(RECT r, double angle, double lean) {
  if (angle == 0 && lean == 0) return r;
  POINT p[4];
  RectToPath(r.left, r.top, r.right, r.bottom, angle, lean, nullptr, p, nullptr);
  RECT out;
  PathBounds(&out, p, 4);
  return out;
}

RECT ShapeRECT::GetBoundsPixels() {
  RECT r = NormalizedRect(GetRectPixels());
  // the line-type number, not the pen width; clamped so that a title's value cannot wrap
  int32_t grow = std::clamp(PenLineType, 0, 64) / 2 + 1;
  r = {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
  return TurnedBoundsPixels(r, Angle, LeanAng);
}
