/*
 * Supplies the behaviour drawing objects share unless their class overrides it: loading, pen
 * width, handle hit tests and turning. The geometric methods work through virtual calls such as
 * GetCenter, Offset and GetHandlePoints, so a derived class supplies only those. The minimum pen
 * width and the mask pass flag are global to all objects.
 */
#include "shapes/drawobj.h"

#include <algorithm>
#include <array>

#include "model/titlestream.h"
#include "shapes/geometry.h"

namespace {

constexpr PropertyDESC kDrawObjProps[] = {
    PropInt<&DrawOBJ::PenColor>("PenColor"),
    PropInt<&DrawOBJ::PenLineType>("PenLineType"),
    PropInt<&DrawOBJ::BrushColor1>("BrushColor1"),
    PropInt<&DrawOBJ::BrushColor2>("BrushColor2"),
    PropInt<&DrawOBJ::BrushPattern>("BrushPattern"),
    PropObject<&DrawOBJ::Fill>("Fill", kClassFillSTRUCT),
    PropDouble<&DrawOBJ::Angle>("Angle", 0x10020),
    PropDouble<&DrawOBJ::LeanAng>("LeanAng", 0x10020),
};

constexpr std::array<int32_t, 6> kPenWidthOfLineType = {0, 1, 2, 3, 4, 6};

// Titles up to this version hold pixels, not eighths.
constexpr uint32_t kLastPixelVersion = 0x10003;

int32_t gMinPenWidth = 1;
bool gMaskPass = false;

}  // namespace

CV_DEFINE_PROPERTIES(DrawOBJ, ScriptBASE, kDrawObjProps)

DrawOBJ::DrawOBJ() = default;
DrawOBJ::~DrawOBJ() = default;

void DrawOBJ::SerializeStream(TitleSTREAM& stream) {
  ScriptBASE::SerializeStream(stream);
  // Old pixel coordinates are converted before LimitGeometry runs, so that the limit is applied to
  // eighths.
  if (stream.IsLoading() && stream.version <= kLastPixelVersion) UpgradeUnits();
  if (stream.IsLoading()) LimitGeometry();
}

bool DrawOBJ::GetLayoutBounds(RECT* out, int frame) {
  *out = frame ? GetRectPixels() : GetBoundsPixels();
  return true;
}

POINT DrawOBJ::GetCenter() { return {0, 0}; }

// Line type 0 or less means no pen and skips the minimum. Otherwise type 5 gives 6 pixels, type 9
// also gives 6, and a minimum of 2 raises type 1 to 2.
int32_t DrawOBJ::GetPenWidth() {
  int32_t t = GetPenLineType();
  if (t <= 0) return 0;
  // line types past the table draw with its widest pen
  int32_t w = kPenWidthOfLineType[std::min<size_t>(size_t(t), kPenWidthOfLineType.size() - 1)];
  return std::max(w, gMinPenWidth);
}

void DrawOBJ::SetPenColor(COLORREF c) {
  PenColor = c;
  // The cached masks show the object with its former attributes, so each setter here discards
  // them.
  DropMaskCache();
}
void DrawOBJ::SetPenLineType(int32_t t) {
  PenLineType = t;
  DropMaskCache();
}
void DrawOBJ::SetBrushColor1(COLORREF c) {
  BrushColor1 = c;
  DropMaskCache();
}
void DrawOBJ::SetBrushColor2(COLORREF c) {
  BrushColor2 = c;
  DropMaskCache();
}

int DrawOBJ::HitTestHandle(int32_t x, int32_t y, int mode) {
  int n = GetHandleCount(mode);
  if (n <= 0) return 0;
  std::vector<POINT> handles(static_cast<size_t>(n));
  GetHandlePoints(1, n, handles.data(), mode);
  // Searching backwards lets the higher handle win where two overlap. The result is 1-based, and 0
  // means no hit. A handle at x 80 accepts 56 to 103, three pixels to each side.
  for (int k = n; k >= 1; --k) {
    const POINT& h = handles[size_t(k - 1)];
    if (int64_t(h.x) - 24 <= x && x < int64_t(h.x) + 24 && int64_t(h.y) - 24 <= y && y < int64_t(h.y) + 24)
      return k;
  }
  return 0;
}

// Turns only the centre about the given point and shifts the object by the difference; Angle and
// LeanAng are left alone here.
void DrawOBJ::Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  POINT c = GetCenter(), moved = c;
  if (inverse)
    RotatePointsInverse(cx, cy, angle, lean, &moved, 1);
  else
    RotatePoints(cx, cy, angle, lean, &moved, 1);
  Offset(moved.x - c.x, moved.y - c.y);
}

RECT DrawOBJ::GetRectPixels() { return RectDivide(GetRect(), 8); }

void DrawOBJ::MoveTo(double angle, double lean) {
  POINT c = GetCenter();
  Rotate(c.x, c.y, angle, lean, 0);
}

void DrawOBJ::DropMaskCache() {
  AndMask.reset();
  OrMask.reset();
}

void SetMinPenWidth(int32_t pixels) { gMinPenWidth = pixels; }
int32_t GetMinPenWidth() { return gMinPenWidth; }
bool IsMaskPass() { return gMaskPass; }
void SetMaskPass(bool on) { gMaskPass = on; }

// Stored 0x00112233 has red 0x33, green 0x22 and blue 0x11, and becomes 0x02332211.
uint32_t EngineColour(COLORREF c, int maskPass) {
  if (maskPass) return 0;
  return 0x02000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

bool FillNeedsMask(const FillSTRUCT* fill) {
  return fill && fill->Type != kFillNone && fill->Type != kFillSolid && fill->Type != kFillPattern;
}

// The original keeps its type; the caller owns the copy, and a null fill gives null.
std::unique_ptr<FillSTRUCT> SolidFillCopy(const FillSTRUCT* fill) {
  if (!fill) return nullptr;
  auto copy = std::make_unique<FillSTRUCT>();
  copy->CopyFrom(*fill);
  if (FillNeedsMask(copy.get())) copy->Type = kFillSolid;
  return copy;
}
