/*
 * Turns text attributes given in logical units into the device values a drawing context keeps:
 * cell size, 2x2 text matrix, offset and colours. Setters other than SetTextColors record in
 * textStateFlags what kind of value changed. SetTextSpacing uses the cell size and matrix for a
 * baseline shift, so SetCharSize and SetTextAngle come before it. BuildLayerList expands a row of
 * the effect table into glyph passes, with pen and sweep sizes read from the context's
 * effectSizes.
 */
#include "graphics/gdi/textstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/gdi/texteffect.h"

// Short rows are filled with 0 bytes, which end them. Read as a style, row 9 is {0x47, 0x66}:
// layer code 7 in colour 2, then layer code 6 in colour 3.
const uint8_t TextEffectTABLE[kTextEffectRows][4] = {
    {0x04}, {0x04}, {0x42}, {0x66}, {0x46}, {0x47},       {0x04},       {0x47},       {0x47, 0x42},
    {0x47, 0x66}, {0x43}, {0x43, 0x25}, {0x43, 0x25, 0x04}, {0x82}, {0xC2}, {0x86}, {0xC6}, {0x82, 0xF6}};

namespace {

constexpr int kFullTurn = 3600000, kQuarterTurn = 900000;  // 1/10000 degree
constexpr int32_t kMaxLogicalFine = 0x7FFF, kMaxDeviceFine = 256;
// tan(slant) is held to what a 16.16 matrix entry keeps after the aspect and a world
// transform: slants within about 0.06 degree of a quarter turn draw as that steep slant.
constexpr double kMaxSlantTangent = 1024.0;

int32_t Fix16(double v) { return Sat32(int64_t(v * 65536.0)); }

void MarkChanged(DeviceCONTEXT* dc, uint8_t bits) { dc->textStateFlags |= bits; }

}  // namespace

int32_t* FineCharSize(DeviceCONTEXT* dc) { return dc->charAdvance; }

void SetCharSize(DeviceCONTEXT* dc, int width, int height) {
  dc->charWidth = std::max(1, dc->ScaleX(width));
  dc->charHeight = std::max(1, dc->ScaleY(height));
  int32_t* fine = FineCharSize(dc);
  // The limit on the logical size lets it be shifted left by 16 within an int. Both fine values
  // are set or zeroed together.
  if (dc->charWidth < kMaxDeviceFine && dc->charHeight < kMaxDeviceFine && width <= kMaxLogicalFine &&
      height <= kMaxLogicalFine) {
    fine[0] = dc->ScaleX(width << 16);
    fine[1] = dc->ScaleY(height << 16);
  } else {
    fine[0] = fine[1] = 0;
  }
  MarkChanged(dc, kTextStateGeometryChanged | kTextStateAttributesChanged);
}

// Builds the width column in m[0], m[1] and the height column in m[2], m[3]: rotation, slant,
// column signs, world transform, then the resolution ratio on the y entries.
void SetTextAngle(DeviceCONTEXT* dc, int angle, int slant, int flags) {
  int32_t* m = dc->textMatrix;
  const double aspect = double(ShiftDiv64(dc->yResolution, 16, dc->xResolution)) / 65536.0;
  const bool world = dc->transformKind != kTransformNone;
  const WorldMATRIX& w = dc->worldTransform;
  if (angle == 0 && slant == 0 && (flags & 0x300) == 0 && !world) {
    m[0] = 0x10000;
    m[1] = m[2] = 0;
    m[3] = ShiftDiv64(dc->yResolution, 16, dc->xResolution);
    // 0x36 keeps the bitmap glyph bit and clears the mirrored, not-aligned and quadrant bits,
    // which do not apply to this upright matrix.
    dc->textStateFlags = uint8_t((dc->textStateFlags & 0x36) | kTextStateGeometryChanged | kTextStateAttributesChanged);
    return;
  }
  double p0 = 1, p1 = 0, p2 = 0, p3 = 1;
  if (angle != 0 || slant != 0 || (flags & 0x300)) {
    // Brings negative angles into one turn: -900000 becomes 2700000.
    const int theta = ((angle % kFullTurn) + kFullTurn) % kFullTurn;
    double c, s;
    switch (theta) {
      case 0: c = 1, s = 0; break;
      case kQuarterTurn: c = 0, s = 1; break;
      case 2 * kQuarterTurn: c = -1, s = 0; break;
      case 3 * kQuarterTurn: c = 0, s = -1; break;
      default: {
        const double r = theta * M_PI / (kFullTurn / 2);
        c = std::cos(r);
        s = std::sin(r);
      }
    }
    p0 = c;
    p1 = -s;
    if (slant == 0) {
      p2 = s;
      p3 = c;
    } else {
      const double t = std::clamp(std::tan(slant * M_PI / (kFullTurn / 2)), -kMaxSlantTangent, kMaxSlantTangent);
      // The height column moves along the width direction by t, so its reach across the baseline
      // stays the same. At angle 0 and slant 450000, t is 1 and the column is (-1, 1).
      p2 = s - t * c;
      p3 = c + t * s;
    }
    if (flags & 0x100) p0 = -p0, p1 = -p1;
    if (flags & 0x200) p2 = -p2, p3 = -p3;
  }
  if (world) {
    m[0] = Fix16(w.a * p0 + w.c * p1);
    m[2] = Fix16(w.a * p2 + w.c * p3);
    m[1] = Fix16((w.b * p0 + w.d * p1) * aspect);
    m[3] = Fix16((w.b * p2 + w.d * p3) * aspect);
  } else {
    m[0] = Fix16(p0);
    m[2] = Fix16(p2);
    m[1] = Fix16(p1 * aspect);
    m[3] = Fix16(p3 * aspect);
  }
  uint8_t state = dc->textStateFlags;
  const int64_t det = int64_t(m[0]) * m[3] - int64_t(m[2]) * m[1];
  if (det < 0) {
    // A negative determinant means the columns changed handedness. Such text counts as not axis
    // aligned even when it is upright.
    state |= kTextStateMirrored | kTextStateNotAxisAligned;
  } else {
    state &= uint8_t(~(kTextStateMirrored | kTextStateNotAxisAligned));
    // A quarter turn has m[0] = m[3] = 0 and still counts as aligned.
    if ((m[0] || m[3]) && (m[1] || m[2])) state |= kTextStateNotAxisAligned;
  }
  state &= uint8_t(~kTextStateQuadrantMask);
  // The larger entry of the width column picks the quarter: angle 900000 makes m[1] negative and
  // gives 0x40, a half turn 0x80, 2700000 gives 0xC0.
  if (std::abs(int64_t(m[0])) < std::abs(int64_t(m[1]))) state |= m[1] < 0 ? 0x40 : 0xC0;
  else if (m[0] < 0) state |= 0x80;
  dc->textStateFlags = uint8_t(state | kTextStateGeometryChanged | kTextStateAttributesChanged);
}

void SelectFont(DeviceCONTEXT* dc, uint32_t fontId, uint32_t fontStyle) {
  dc->fontId = int32_t(fontId);
  dc->fontStyle = int32_t(fontStyle);
  MarkChanged(dc, kTextStateAttributesChanged);
}

void SetTextFlags(DeviceCONTEXT* dc, uint8_t style, uint8_t layout, uint8_t variant) {
  dc->textFlags[kTextStyle] = style;
  dc->textFlags[kTextLayout] = layout;
  dc->textFlags[kTextVariant] = variant;
  MarkChanged(dc, kTextStateAttributesChanged);
}

void SetTextSpacing(DeviceCONTEXT* dc, int corner, int baselineShift, int x, int y) {
  int64_t ox = 0, oy = 0;
  if (x != 0 && y != 0) {
    // Mapping the origin too and subtracting it takes translation out of the offset.
    POINT p[2] = {{0, 0}, {x, y}};
    if (dc->transformKind != kTransformNone) TransformPoints(p, dc->worldTransform, 2);
    dc->LogicalToDevice24(p, 2);
    ox = int64_t(p[1].x) - p[0].x;
    oy = int64_t(p[1].y) - p[0].y;
  }
  if (baselineShift != 0) {
    // The shift runs across the baseline: the projection of the height column onto the width
    // column's direction, taken from the width column (A, B) by f = (A·C + B·D) / (A² + B²).
    const int32_t* m = dc->textMatrix;
    // Pixels times a 16.16 entry, shifted by 8, are 24.8 units: 20 pixels at 0x10000 give 5120.
    const int32_t a = MulShift64(dc->charWidth, m[0], 8), b = MulShift64(dc->charWidth, m[1], 8);
    const int32_t c = MulShift64(dc->charHeight, m[2], 8), d = MulShift64(dc->charHeight, m[3], 8);
    int32_t vx, vy;
    if (b == 0) {
      vx = -c;
      vy = 0;
    } else if (a == 0) {
      vx = 0;
      vy = -d;
    } else {
      const double f = (double(a) * c + double(b) * d) / (double(a) * a + double(b) * b);
      vx = Sat32(int64_t(a * f));
      vy = Sat32(int64_t(b * f));
      if (CompareProducts(vx, c, -vy, d) < 0) vx = -vx, vy = -vy;
    }
    ox += MulShift64(vx, baselineShift, 16);
    oy += MulShift64(vy, baselineShift, 16);
  }
  // Rounds 24.8 to whole pixels, halves upward: 384 gives 2 and -384 gives -1.
  const int32_t offsetX = Sat32((ox + 128) >> 8), offsetY = Sat32((oy + 128) >> 8);
  // The glyph box and the glyph kept from the last character hang on the corner and the
  // offset: a change makes them be worked out again.
  if (corner != dc->referenceCorner || offsetX != dc->offsetX || offsetY != dc->offsetY)
    dc->textStateFlags |= kTextStateGeometryChanged;
  dc->referenceCorner = corner;
  dc->offsetX = offsetX;
  dc->offsetY = offsetY;
}

void SetTextColors(DeviceCONTEXT* dc, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  dc->layerColours[0] = c0;
  dc->layerColours[1] = c1;
  dc->layerColours[2] = c2;
  dc->layerColours[3] = c3;
}

// A zero width keeps the current cell size, a zero height makes the cell square. Font, text flags
// and colours stay as they are.
void ResetTextState(DeviceCONTEXT* dc, int width, int height) {
  if (width != 0) SetCharSize(dc, width, height != 0 ? height : width);
  SetTextAngle(dc, 0, 0, 0);
  SetTextSpacing(dc, 0, 0, 0, 0);
  SetTextEffect(dc, 1, 1, 0, 0, 3);
}

TextATTRIBUTES TextAttributesOf(const DeviceCONTEXT* dc) {
  TextATTRIBUTES a;
  a.charWidth = dc->charWidth;
  a.charHeight = dc->charHeight;
  a.fontId = uint32_t(dc->fontId);
  a.fontStyle = uint32_t(dc->fontStyle);
  a.variant = dc->textFlags[kTextVariant];
  a.layout = dc->textFlags[kTextLayout];
  a.style = dc->textFlags[kTextStyle];
  a.textState = dc->textStateFlags;
  std::memcpy(a.textMatrix, dc->textMatrix, sizeof a.textMatrix);
  std::memcpy(a.baseline, dc->baselineBytes, sizeof a.baseline);
  return a;
}

// Row 17 is {0x82, 0xF6}: the first byte gives 4, the second 1 and 4, together 5. A row outside
// the table gives 0.
int GetTextEffectFlags(int row) {
  if (row < 0 || row >= kTextEffectRows) return 0;
  int flags = row == 6 ? 2 : 0;
  for (uint8_t b : TextEffectTABLE[row]) {
    if (b == 0) break;
    if (b & 0x40) flags |= 1;
    if (b & 0x01) flags |= 2;
    if (b & 0x80) flags |= 4;
  }
  return flags;
}

void BuildLayerList(const DeviceCONTEXT* dc, GlyphLAYER list[5], int code, int colourIndex, int layerNumber) {
  const int32_t* e = dc->effectSizes;
  int n = 0;
  if (code >= 0 && code < kTextEffectRows) {
    for (uint8_t b : TextEffectTABLE[code]) {
      if (b == 0) break;
      GlyphLAYER& l = list[n++];
      l.flags = b & kPassFlagsMask;
      l.sweepX = (b & kPassSweep) ? e[2] : 0;
      l.sweepY = (b & kPassSweep) ? e[3] : 0;
      switch (b >> 6) {
        case 0: l.penWidth = l.penHeight = 0; break;
        case 1:
          // The style row 12 has such a layer: 0x25 is code 5 in colour 1.
          if (code == 5 && colourIndex == 1) {
            l.penWidth = l.penHeight = 1;
          } else {
            // The outline width counts on both sides of the contour: width 2 gives a pen of 5.
            l.penWidth = 2 * e[0] + 1;
            l.penHeight = 2 * e[1] + 1;
          }
          break;
        case 2:
          l.penWidth = 2 * e[4] + e[0];
          l.penHeight = 2 * e[5] + e[1];
          break;
        default:
          // With a second width of 3 and an outline of 1 this pen is 5 and the one above 7, so
          // their edges lie one outline width apart.
          l.penWidth = 2 * e[4] - e[0];
          l.penHeight = 2 * e[5] - e[1];
          break;
      }
    }
  }
  // A later fill layer is also outlined by a hairline so that it meets the layer below it.
  if (code == 1 && layerNumber > 0 && n > 0) {
    list[0].flags |= kPassStroke;
    list[0].penWidth = list[0].penHeight = 1;
  }
  // Written even for a code outside the table, whose list is then just this record.
  list[n] = {kLayerListEnd, 0, 0, 0, 0};
}
