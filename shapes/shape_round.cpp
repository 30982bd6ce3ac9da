/*
 * Supplies the unit conversion, selection tests and pixel bounds in which round shapes differ from
 * a plain rectangle. Frames and the corner size are in eighths of a pixel, while pen widths and
 * the GetBoundsPixels results are in pixels, so each method converts before mixing them.
 */
#include "shapes/shape_round.h"

#include <algorithm>
#include <numbers>

#include "shapes/geometry.h"

namespace {

constexpr PropertyDESC kRoundRectProps[] = {PropInt<&ShapeRoundRECT::Round>("_Round")};
constexpr PropertyDESC kPieProps[] = {
    PropDouble<&ShapePIE::StartAng>("StartAng", 0, 20544),
    PropDouble<&ShapePIE::EndAng>("EndAng", 0, 20545),
};

}  // namespace

CV_DEFINE_PROPERTIES(ShapeRoundRECT, ShapeRECT, kRoundRectProps)
CV_DEFINE_PROPERTIES(ShapePIE, ShapeRECT, kPieProps)

void ShapeRoundRECT::UpgradeUnits() {
  ShapeRECT::UpgradeUnits();
  // Round is a length like the four edges and must be converted together with them, or the corners
  // would be out of scale with the frame.
  Round = PixelsToEighths(Round);
}

void ShapeRoundRECT::LimitGeometry() {
  ShapeRECT::LimitGeometry();
  Round = LimitStoredCoordinate(Round);
}

RECT ShapeRoundRECT::GetBoundsPixels() {
  RECT r = NormalizedRect(GetRectPixels());
  // Halving the full corner size gives the radius, and dividing by 8 gives pixels: Round 160
  // yields 10. A box narrower than that is widened to the radius, so left 20 and right 24 become
  // 20 and 30.
  int32_t corner = (Round / 2) / 8;
  r.right = std::max(r.right, r.left + corner);
  r.bottom = std::max(r.bottom, r.top + corner);
  int32_t e = GetPenWidth() / 2;
  // The extra pixel at right and bottom allows for Win32 rectangles excluding those edges. A pen
  // of 4 gives e = 2, so left moves by 3 and right by 4. The margin is added before turning so
  // that it turns with the box.
  r = {r.left - e - 1, r.top - e - 1, r.right + e + 2, r.bottom + e + 2};
  return TurnedBoundsPixels(r, Angle, LeanAng);
}

ShapePIE::ShapePIE() : StartAng(std::numbers::pi / 4), EndAng(3 * std::numbers::pi / 4) {}
ShapePIE::ShapePIE(int32_t l, int32_t t, int32_t r, int32_t b)
    : ShapeRECT(l, t, r, b), StartAng(std::numbers::pi / 4), EndAng(3 * std::numbers::pi / 4) {}

// Picks the corner of r that faces the frame centre and tests that one point against the sector.
// With the centre at 400, 400 and r from 500, 500 to 700, 700, the corner is 500, 500. Needs left
// <= right and top <= bottom in r, or the chosen corner would not be the facing one.
bool ShapePIE::IntersectsRect(const RECT& r) {
  POINT fc = FrameCenter();
  int64_t rcx = (int64_t(r.left) + r.right) / 2, rcy = (int64_t(r.top) + r.bottom) / 2;
  POINT corner;
  if (rcx >= fc.x && rcy >= fc.y)
    corner = {r.left, r.top};
  else if (rcx <= fc.x && rcy >= fc.y)
    corner = {r.right, r.top};
  else if (rcx <= fc.x && rcy <= fc.y)
    corner = {r.right, r.bottom};
  else
    corner = {r.left, r.bottom};
  return PointInArcSector(corner, Left, Top, Right, Bottom, StartAng, EndAng);
}

bool ShapeARC::IntersectsRect(const RECT& r) { return RectTouchesArcBand(r, GetRect(), StartAng, EndAng, 8); }

bool ShapeELLIPSE::IntersectsRect(const RECT& r) {
  RECT b = NormalizedRect(GetRect());
  // Halved in whole pixels first, then turned into eighths: a pen of 5 gives 16, not 20.
  int32_t grow = (GetPenWidth() / 2) * 8;
  b = {b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
  return RectTouchesEllipse(r, b);
}

RECT ShapeELLIPSE::GetBoundsPixels() {
  RECT r = ShapeRECT::GetBoundsPixels();
  ++r.right;
  ++r.bottom;
  return r;
}
