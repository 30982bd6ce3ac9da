/*
 * Implements a line, a polyline and parts of a polygon, with coordinates in eighths of a pixel.
 * Points are stored unturned: Rotate carries the centre round the pivot and adds the turn to Angle
 * and LeanAng, while GetHandlePoints applies it about the centre when asked. The hit tests use the
 * unturned points, so the query rectangle must already be in that frame. Path holds x, y pairs and
 * CurveFlag one value per vertex; VertexCount limits the loops that read both.
 */
#include "shapes/shape_lines.h"

#include <algorithm>
#include <initializer_list>

#include "model/titlestream.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"

namespace {

constexpr PropertyDESC kLineProps[] = {
    PropInt<&ShapeLINE::X1>("_X1"), PropInt<&ShapeLINE::Y1>("_Y1"), PropInt<&ShapeLINE::X2>("_X2"),
    PropInt<&ShapeLINE::Y2>("_Y2"), PropInt<&ShapeLINE::End>("End"),
};
constexpr PropertyDESC kPolyLineProps[] = {
    PropIntArray<&ShapePolyLINE::Path>("Path"),
    PropInt<&ShapePolyLINE::End>("End"),
    PropIntArray<&ShapePolyLINE::CurveFlag>("CurveFlag", 0x10005),
};
constexpr PropertyDESC kPolygonProps[] = {PropInt<&ShapePOLYGON::IsWinding>("IsWinding", 0x10020)};

int32_t Half(int64_t a, int64_t b) { return static_cast<int32_t>((a + b) / 2); }

}  // namespace

CV_DEFINE_PROPERTIES(ShapeLINE, DrawOBJ, kLineProps)
CV_DEFINE_PROPERTIES(ShapePolyLINE, DrawOBJ, kPolyLineProps)
CV_DEFINE_PROPERTIES(ShapePOLYGON, ShapePolyLINE, kPolygonProps)

POINT PolyPointAt(const IntARRAY& path, size_t i) { return {path[2 * i], path[2 * i + 1]}; }
// The array is flat, so point 3 sits at indexes 6 and 7. It must already be long enough, as
// nothing is appended.
void SetPolyPointAt(IntARRAY& path, size_t i, int32_t x, int32_t y) {
  path[2 * i] = x;
  path[2 * i + 1] = y;
}

POINT ShapeLINE::GetCenter() { return {Half(X1, X2), Half(Y1, Y2)}; }

// Must run once for a set of coordinates: 10 pixels become 80 eighths, and a second run would make
// that 640.
void ShapeLINE::UpgradeUnits() {
  for (int32_t* v : {&X1, &Y1, &X2, &Y2}) *v = PixelsToEighths(*v);
}

void ShapeLINE::LimitGeometry() {
  for (int32_t* v : {&X1, &Y1, &X2, &Y2}) *v = LimitStoredCoordinate(*v);
}

void ShapeLINE::GetHandlePoints(int first, int count, POINT* out, int) {
  const POINT ends[2] = {{X1, Y1}, {X2, Y2}};
  int n = 0;
  for (int h = first; h < first + count; ++h) out[n++] = ends[h == 2 ? 1 : 0];
  POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

void ShapeLINE::Offset(int32_t dx, int32_t dy) {
  X1 += dx;
  X2 += dx;
  Y1 += dy;
  Y2 += dy;
}

// The ends themselves are not turned. A half turn about 0, 0 takes a midpoint at 100, 0 to -100,
// 0, so both ends shift by -200 in x and Angle records the rest.
void ShapeLINE::Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  POINT c = GetCenter(), moved = c;
  RotatePoints(cx, cy, inverse ? -angle : angle, lean, &moved, 1);
  Offset(moved.x - c.x, moved.y - c.y);
  Angle = NormalizeAngle(inverse ? Angle - angle : Angle + angle);
  LeanAng = NormalizeAngle(inverse ? LeanAng - lean : LeanAng + lean);
}

bool ShapeLINE::IntersectsRect(const RECT& r) {
  // PenLineType serves as a thickness in pixels, held between 0 and 64 and converted to eighths: 3
  // gives a tolerance of 24.
  return SegmentTouchesRect(X1, Y1, X2, Y2, std::clamp(PenLineType, 0, 64) * 8, r);
}

RECT ShapeLINE::GetRect() {
  RECT r = NormalizedRect({X1, Y1, X2, Y2});
  // A level or upright line would give an empty rectangle, so it gets a thickness of one eighth.
  if (r.left == r.right) ++r.right;
  if (r.top == r.bottom) ++r.bottom;
  return r;
}

RECT ShapeLINE::GetBoundsPixels() {
  POINT heads[10];
  int32_t w = GetPenWidth();
  ArrowHeadPoints(X2, Y2, X2 - X1, Y2 - Y1, w, heads, 8.0);
  ArrowHeadPoints(X1, Y1, X1 - X2, Y1 - Y2, w, heads + 5, 8.0);
  POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, 0, heads, 10);
  for (POINT& p : heads) p = PointDivide(p, 8);
  RECT r;
  PathBounds(&r, heads, 10);
  int32_t grow = std::clamp(PenLineType, 0, 64) / 2 + 2;
  return {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

ShapePolyLINE::ShapePolyLINE() : Path(std::make_unique<IntARRAY>()), CurveFlag(std::make_unique<IntARRAY>()) {}

void ShapePolyLINE::SerializeStream(TitleSTREAM& stream) {
  DrawOBJ::SerializeStream(stream);
  if (stream.IsLoading()) {
    size_t values = Path ? Path->size() : 0;
    // Each vertex needs one flag: 8 path values go with 4 flags. When the counts disagree, all
    // flags become 0, which makes every vertex a plain corner.
    if (!CurveFlag || CurveFlag->size() * 2 != values) CurveFlag = std::make_unique<IntARRAY>(values / 2, 0);
  }
}

// The shorter array decides, so both can be indexed below the result: 10 path values with 4 flags
// give 4.
size_t ShapePolyLINE::VertexCount() const {
  if (!Path) return 0;
  size_t n = Path->size() / 2;
  return CurveFlag ? std::min(n, CurveFlag->size()) : n;
}

POINT ShapePolyLINE::GetCenter() {
  if (!Path || Path->size() < 2) return {0, 0};
  RECT r = GetRect();
  return {Half(r.left, r.right), Half(r.top, r.bottom)};
}

void ShapePolyLINE::UpgradeUnits() {
  if (Path)
    for (int32_t& v : *Path) v = PixelsToEighths(v);
}

void ShapePolyLINE::LimitGeometry() {
  if (Path)
    for (int32_t& v : *Path) v = LimitStoredCoordinate(v);
}

RECT ShapePolyLINE::GetRect() {
  // Starts inverted so that the points pull the edges into place; a path without points hands the
  // inverted box back.
  RECT r{32767, 32767, -32767, -32767};
  size_t n = Path ? Path->size() / 2 : 0;
  for (size_t i = 0; i < n; ++i) {
    POINT p = PolyPointAt(*Path, i);
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

int ShapePolyLINE::GetHandleCount(int mode) {
  size_t n = VertexCount();
  if (n == 0) return 0;
  return mode == 0 ? 8 : int(std::min<size_t>(n, 1u << 20));
}

void ShapePolyLINE::GetHandlePoints(int first, int count, POINT* out, int mode) {
  RECT r = GetRect();
  POINT c{Half(r.left, r.right), Half(r.top, r.bottom)};
  int n = 0;
  if (mode == 0) {
    const POINT all[8] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom},
                          {c.x, r.top},    {r.right, c.y},   {c.x, r.bottom},    {r.left, c.y}};
    for (int h = first; h < first + count; ++h) out[n++] = (h >= 1 && h <= 8) ? all[h - 1] : c;
  } else {
    size_t vertices = VertexCount();
    for (int h = first; h < first + count; ++h)
      out[n++] = (h >= 1 && size_t(h) <= vertices) ? PolyPointAt(*Path, size_t(h - 1)) : c;
  }
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

void ShapePolyLINE::Offset(int32_t dx, int32_t dy) {
  size_t n = Path ? Path->size() / 2 : 0;
  for (size_t i = 0; i < n; ++i) {
    (*Path)[2 * i] += dx;
    (*Path)[2 * i + 1] += dy;
  }
}

void ShapePolyLINE::Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  if (inverse) {
    angle = -angle;
    lean = -lean;
  }
  POINT c = GetCenter(), moved = c;
  RotatePoints(cx, cy, angle, lean, &moved, 1);
  Offset(moved.x - c.x, moved.y - c.y);
  Angle = NormalizeAngle(Angle + angle);
  LeanAng = NormalizeAngle(LeanAng + lean);
}

// Writes up to three points per vertex, so both arrays need room for three times VertexCount. The
// result is the number written; the closing edge is left to the caller.
int ShapePolyLINE::BuildPolyPath(POINT* points, BYTE* types, bool closed) const {
  size_t n = VertexCount();
  if (n == 0) return 0;
  const IntARRAY& path = *Path;
  const IntARRAY& flags = *CurveFlag;
  if (n > 2) {
    POINT a = PolyPointAt(path, n - 2), b = PolyPointAt(path, n - 1);
    if (a.x == b.x && a.y == b.y) --n;
  }
  int count = 0;
  auto emit = [&](POINT p, BYTE t) {
    points[count] = p;
    types[count] = t;
    ++count;
  };
  for (size_t j = 0; j < n; ++j) {
    POINT p = PolyPointAt(path, j);
    if (flags[j] == 0 || (!closed && (j == 0 || j == n - 1))) {
      emit(p, kPathLineTo);
      continue;
    }
    // A curved vertex is the control point of a quadratic piece. The piece starts and ends at a
    // plain neighbour itself, or halfway to a curved one, so two curves in a row meet at that
    // midpoint. In an open path of 0,0, curved 80,0 and 80,80, the piece runs from 0,0 to 80,80
    // and five points are emitted in all.
    size_t prev = j == 0 ? n - 1 : j - 1, next = j + 1 == n ? 0 : j + 1;
    POINT pp = PolyPointAt(path, prev), np = PolyPointAt(path, next);
    POINT a = ((!closed && j == 1) || flags[prev] == 0) ? pp : PointDivide(PointAdd(pp, p), 2);
    POINT b = ((!closed && j + 2 == n) || flags[next] == 0) ? np : PointDivide(PointAdd(p, np), 2);
    emit(a, kPathLineTo);
    emit(p, kPathQuadTo);
    emit(b, kPathQuadTo);
  }
  types[0] = kPathMoveTo;
  return count;
}

bool ShapePolyLINE::IntersectsRect(const RECT& r) {
  size_t n = VertexCount();
  if (n == 0) return false;
  std::vector<POINT> pts = BuildPolylinePoints(Path->data(), n * 2, CurveFlag->data(), n, false);
  int32_t tolerance = std::clamp(PenLineType, 0, 64) * 8;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    if (SegmentTouchesRect(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, tolerance, r)) return true;
  return false;
}

RECT ShapePolyLINE::GetBoundsPixels() {
  size_t n = Path ? Path->size() / 2 : 0;
  // Must return before NormalizedRect, which would put the edges of the inverted empty box in
  // order and make it a huge area.
  if (n == 0) return kNoAreaRect;
  RECT r = NormalizedRect(GetRectPixels());
  r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  if (n >= 2) {
    POINT first = PointDivide(PolyPointAt(*Path, 0), 8), second = PointDivide(PolyPointAt(*Path, 1), 8);
    POINT last = PointDivide(PolyPointAt(*Path, n - 1), 8), before = PointDivide(PolyPointAt(*Path, n - 2), 8);
    POINT heads[10];
    ArrowHeadPoints(last.x, last.y, last.x - before.x, last.y - before.y, 6, heads, 1.0);
    ArrowHeadPoints(first.x, first.y, first.x - second.x, first.y - second.y, 6, heads + 5, 1.0);
    for (POINT p : heads) {
      r.left = std::min(r.left, p.x);
      r.top = std::min(r.top, p.y);
      r.right = std::max(r.right, p.x);
      r.bottom = std::max(r.bottom, p.y);
    }
  }
  // The margin is half the pen width plus 10 pixels: width 4 gives 12. It is added, like the arrow
  // heads, while the box is still upright; the turn comes last.
  int32_t grow = GetPenWidth() / 2 + 10;
  r = {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
  return TurnedBoundsPixels(r, Angle, LeanAng);
}

ShapePOLYGON::ShapePOLYGON() { Fill.reset(new FillSTRUCT); }

// Fill holds the passed object from here on, so the caller must not delete it. The mask cache is
// dropped because it may belong to the former fill.
FillSTRUCT* ShapePOLYGON::SetFill(FillSTRUCT* fill) {
  DropMaskCache();
  (void)Fill.release_base();
  Fill.reset(fill);
  return fill;
}
