/*
 * Draws what goes with the characters of a text run: underlines, emphasis marks, tab leaders, grey
 * bars, little mark strings and page ticks. Sizes are mostly fractions of the character's size in
 * 1/128, and the pens of underlines and outlined marks come from UnderlinePenWidth. Grey bars keep
 * one pending rectangle in the TextDrawCTX, so Begin must come before the Add calls and End or
 * Flush after them, or the last bar is not drawn. DrawEffectGlyphs restores the world transform
 * but leaves its font, colours and effect selected.
 */
#include "text/text_marks.h"

#include <algorithm>
#include <cmath>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/core/lines.h"
#include "graphics/core/pathtypes.h"
#include "graphics/gdi/dctexthooker.h"
#include "graphics/gdi/texteffect.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "text/charset_driver.h"
#include "text/formats.h"

namespace {

constexpr uint32_t kGreyRunColour = 0xC0C0C0;
constexpr uint32_t kPlainPen = 0;
constexpr uint32_t kHeavyPen = 5;  // the compound pen of the heavy underline, at four times the width
constexpr int kHeavyWidthFactor = 4;
// 29/1024 of the height, and the same as a factor for transformed pens.
constexpr int32_t kPenNumerator = 29;
constexpr double kPenFactor = 0.0283203125;
constexpr int32_t kMinPenHeight = 6;

// Offsets of underline bits 0-15 in 1/128 of the height, before the 64 that puts them below the
// cell's middle; bits 3, 6 and 11 turn to the other side in vertical text.
constexpr int8_t kUnderlineOffsets[kUnderlineBits] = {50, 64, 76, 76, 0, 0, 84, 84, -50, -64, -76, -76, 0, 0, 0, 0};
constexpr int32_t kUnderlineBase = 64;

// Indexed by kind minus kEmphasisFirst. The circle and the triangle take just their radius from
// here, and the closing {0, 0} row makes its kind draw nothing.
struct EmphasisROW {
  int8_t offset, radius;
};
constexpr EmphasisROW kEmphasisRows[kEmphasisLast - kEmphasisFirst + 1] = {
    {64, 10}, {73, 10}, {82, 10}, {91, 10}, {91, 14}, {88, 10}, {91, 14}, {76, 14},
    {-64, 10}, {-73, 10}, {-82, 10}, {-91, 10}, {0, 14}, {0, 10}, {0, 0},
};
constexpr double kTriangleHeight = 1.732;

// Wavy underlines: the amplitude in 1/65536 of the height, the wave length a quarter of it.
constexpr int32_t kWaveAmplitude = 8000;
// The cut of the last wave stops probing this close to the span's end.
constexpr int32_t kWaveCutTolerance = 50;
constexpr int32_t kUnitParameter = 0x1000000;  // 24-bit fraction of a curve's parameter

constexpr uint32_t kMarkEffectStyle = 1;
constexpr int kMarkOutlineLayer = 3;
constexpr int32_t kTickPixels = 7;

// The root of the determinant is the mean scale of the two axes; its absolute value lets mirrored
// matrices through. A height of 1000 gives 29000 >> 10 = 28 without a transform and 56 with both
// axes doubled.
int32_t TransformedPen(const DeviceCONTEXT* dc, int32_t height) {
  if (dc->transformKind == kTransformNone) return int32_t(int64_t(height) * kPenNumerator >> 10);
  const WorldMATRIX& m = dc->worldTransform;
  return int32_t(std::trunc(std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c)) * height * kPenFactor));
}

POINT Lerp(const POINT& a, const POINT& b, int32_t t) {
  return POINT{a.x + MulShift64(b.x - a.x, t, 24), a.y + MulShift64(b.y - a.y, t, 24)};
}

// The quadratic piece p0, p1, p2 cut where its x reaches `right`: the parameter is found by
// halving steps, moving on while the curve lies before the end.
void StrokeCutPiece(DeviceCONTEXT* dc, const POINT& p0, const POINT& p1, const POINT& p2, int32_t right, int32_t pen,
                    uint32_t colour) {
  // t stays at the last parameter found before the end, which relies on x growing along the piece.
  // With the cut at 0.7, the step to 0.5 is kept, 0.75 dropped and 0.625 kept.
  int32_t t = 0;
  for (int32_t step = kUnitParameter >> 1; step >= 1; step >>= 1) {
    const int32_t probe = t + step;
    const int32_t x = EvalQuadBezierFixed(p0.x, p1.x, p2.x, probe);
    if (std::abs(x - right) <= kWaveCutTolerance) {
      t = probe;
      break;
    }
    if (x < right) t = probe;
  }
  const POINT end{EvalQuadBezierFixed(p0.x, p1.x, p2.x, t), EvalQuadBezierFixed(p0.y, p1.y, p2.y, t)};
  // The part of a quadratic before t has its control point at t on the line p0-p1, so the cut
  // piece keeps the whole curve's shape.
  const POINT points[3] = {p0, Lerp(p0, p1, t), end};
  const uint8_t types[3] = {kPathMoveTo, kPathQuadRunTo, kPathQuadTo};
  dc->StrokePathMapped(points, types, 3, pen, 0, kModeCopy, colour, 0, nullptr);
}

void DrawWavyUnderline(DeviceCONTEXT* dc, const UnderlineSPAN& s, int32_t y, int32_t pen, uint32_t colour) {
  const int32_t h = s.height;
  const int32_t wave = h / 4;
  // A height below 4 gives a wave of 0, with which the loop below would never move on.
  if (wave <= 0) return;
  // The waves are built in 32-bit points: a span or height of damaged sizes that reaches past a
  // quarter of that range (far outside any device) draws no wave.
  constexpr int64_t kWaveCoordinateLimit = int64_t(1) << 29;
  const int64_t reach = std::max({std::abs(int64_t(s.left)), std::abs(int64_t(s.right)), std::abs(int64_t(y))});
  if (reach + h > kWaveCoordinateLimit) return;
  const int32_t a = int32_t(int64_t(h) * kWaveAmplitude >> 16);
  const int32_t base = y - h / 16;
  const uint8_t types[4] = {kPathMoveTo, kPathQuadRunTo, kPathQuadTo, kPathQuadTo};
  for (int64_t x = s.left; x < s.right; x += wave) {
    const int32_t x0 = int32_t(x);
    // For a height of 1280 the wave is 320 long, with controls 80 and 240 along it, 156 above and
    // below the base.
    const POINT p[4] = {{x0, base}, {x0 + (h + 7) / 16, base - a}, {x0 + (3 * h + 7) / 16, base + a}, {x0 + wave, base}};
    if (p[3].x <= s.right) {
      dc->StrokePathMapped(p, types, 4, pen, 0, kModeCopy, colour, 0, nullptr);
      continue;
    }
    // The curve passes halfway between the two controls, so it splits there into two plain
    // quadratics. In a wave from 0 to 320, an end at 200 leaves the half up to 160 whole and cuts
    // the second; an end at 100 cuts the first.
    const POINT mid{(p[1].x + p[2].x) / 2, (p[1].y + p[2].y) / 2};
    if (mid.x <= s.right) {
      const POINT first[3] = {p[0], p[1], mid};
      dc->StrokePathMapped(first, types, 3, pen, 0, kModeCopy, colour, 0, nullptr);
      StrokeCutPiece(dc, mid, p[2], p[3], s.right, pen, colour);
    } else {
      StrokeCutPiece(dc, p[0], p[1], p[2], s.right, pen, colour);
    }
    break;
  }
}

}  // namespace

// --- grey runs ---
void RectRunBatch::Begin(TextDrawCTX& ctx) {
  // A rectangle still pending from before is dropped here, not drawn.
  ctx.greyPending = false;
  if (ctx.dc && ctx.dc->textHooker) ctx.dc->textHooker->BeginTextBatch();
}

void RectRunBatch::AddRect(TextDrawCTX& ctx, int32_t x, int32_t y, int32_t width, int32_t height, int32_t tolerance) {
  const int32_t right = x + width, bottom = y + height;
  RECT& g = ctx.grey;
  if (ctx.greyPending) {
    // With a pending run from 0 to 10 and a tolerance of 2, a cell at 12 in the same row widens it
    // and one at 13 flushes it. A cell of that row that ends inside the run starts a new one.
    if (y == g.top && bottom == g.bottom && g.right + tolerance >= x && g.right < right) {
      g.right = right;
      return;
    }
    if (x == g.left && right == g.right && g.bottom + tolerance >= y && g.bottom < bottom) {
      g.bottom = bottom;
      return;
    }
    Flush(ctx);
  }
  g = RECT{x, y, right, bottom};
  ctx.greyPending = true;
}

void RectRunBatch::AddRectRecord(TextDrawCTX& ctx, const RECT& r, int32_t tolerance) {
  RECT& g = ctx.grey;
  if (ctx.greyPending) {
    if (r.top == g.top && r.bottom == g.bottom && g.right + tolerance >= r.left && g.right < r.right) {
      g.right = r.right;
      return;
    }
    // The record form compares the run's bottom with the new rectangle's bottom.
    if (r.left == g.left && r.right == g.right && g.bottom + tolerance >= r.bottom && g.bottom < r.bottom) {
      g.bottom = r.bottom;
      return;
    }
    Flush(ctx);
  }
  g = r;
  ctx.greyPending = true;
}

void RectRunBatch::Flush(TextDrawCTX& ctx) {
  if (!ctx.greyPending) return;
  ctx.dc->FillRect(ctx.grey, kModeCopy, ctx.mask ? 0 : kGreyRunColour, 1);
  ctx.greyPending = false;
}

void RectRunBatch::End(TextDrawCTX& ctx) {
  // The flush goes first so that the last rectangle is still drawn inside the hooker's batch.
  Flush(ctx);
  if (ctx.dc && ctx.dc->textHooker) ctx.dc->textHooker->EndTextBatch();
}

void ComputeTextDrawBounds(TextDrawCTX& ctx) {
  POINT p[2] = {{ctx.pixelRect.left - 1, ctx.pixelRect.top - 1}, {ctx.pixelRect.right + 1, ctx.pixelRect.bottom + 1}};
  ctx.dc->DeviceToLogical(p, 2);
  ctx.bounds = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                    std::max(p[0].y, p[1].y)};
}

// --- underlines ---
int32_t UnderlineOffset(int bit, bool vertical) {
  if (bit < 0 || bit >= kUnderlineBits) return kUnderlineBase;
  int32_t v = kUnderlineOffsets[bit];
  // Bit 3 gives 76 + 64 = 140, just below the cell of 128, but -76 + 64 = -12 in vertical text,
  // just before its top.
  if (vertical && (bit == 3 || bit == 6 || bit == 11)) v = -v;
  return v + kUnderlineBase;
}

int32_t UnderlinePenWidth(const DeviceCONTEXT* dc, int32_t height) {
  int32_t pen = TransformedPen(dc, height);
  // Without a transform, heights of 6 to 35 would shift down to 0 and lose their line; smaller
  // ones stay at 0 and DrawUnderline skips them.
  if (pen == 0 && height >= kMinPenHeight) pen = 1;
  return pen;
}

void DrawUnderline(DeviceCONTEXT* dc, const UnderlineSPAN& s, bool mask) {
  if (!s.Open() || s.right <= s.left) return;
  const int32_t y = s.top + MulShift64(s.height, s.offset, 7);
  const uint32_t colour = mask ? 0 : s.colour;
  const int32_t pen = UnderlinePenWidth(dc, s.height);
  if (pen <= 0) return;
  if (s.bit == kUnderlineWavyFirst || s.bit == kUnderlineWavySecond) {
    DrawWavyUnderline(dc, s, y, pen, colour);
  } else if (s.bit == kUnderlineHeavy) {
    dc->DrawStyledLine(s.left, y, s.right, y, pen * kHeavyWidthFactor, nullptr, kHeavyPen, kModeCopy, colour);
  } else {
    dc->DrawStyledLine(s.left, y, s.right, y, pen, nullptr, kPlainPen, kModeCopy, colour);
  }
}

// --- emphasis marks ---
int32_t EmphasisOffset(int kind) {
  return kind >= kEmphasisFirst && kind <= kEmphasisLast ? kEmphasisRows[kind - kEmphasisFirst].offset : 0;
}
int32_t EmphasisRadius(int kind) {
  return kind >= kEmphasisFirst && kind <= kEmphasisLast ? kEmphasisRows[kind - kEmphasisFirst].radius : 0;
}

void DrawEmphasisMark(DeviceCONTEXT* dc, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height, int kind,
                      bool vertical) {
  const int32_t r = EmphasisRadius(kind);
  if (kind == kEmphasisCircle) {
    // The outlined kinds turn a fixed offset to the other side for vertical text; the filled ones
    // below use the table's signed offset and ignore `vertical`. In a cell of 1280 the circle's
    // centre lies 910 away with a radius of 140.
    const int32_t cy = y + (vertical ? -1 : 1) * 91 * height / 128;
    const int32_t rx = r * width / 128, ry = r * height / 128;
    POINT points[16];
    uint8_t types[16];
    const int n = BuildEllipsePath(points, types, x - rx, cy - ry, x + rx, cy + ry, -1);
    dc->StrokePathMapped(points, types, n, UnderlinePenWidth(dc, height), 0, kModeCopy, colour, 1, nullptr);
    return;
  }
  if (kind == kEmphasisTriangle) {
    const int32_t sign = vertical ? -1 : 1;
    const int32_t apex = y + sign * 76 * height / 128;
    const int32_t dx = r * width / 128;
    const int32_t dy = int32_t(r * kTriangleHeight * height / 128);
    const POINT points[3] = {{x, apex}, {x + dx, apex + sign * dy}, {x - dx, apex + sign * dy}};
    const uint8_t types[3] = {kPathMoveTo, kPathLineTo, kPathLineTo};
    dc->StrokePathMapped(points, types, 3, UnderlinePenWidth(dc, height), 0, kModeCopy, colour, 1, nullptr);
    return;
  }
  if (r <= 0) return;
  const int32_t cy = y + EmphasisOffset(kind) * height / 128;
  const int32_t rx = r * width / 128, ry = r * height / 128;
  // Small cells round a radius down to 0: with a table radius of 10, a width of 12 gives 0 and 13
  // gives 1.
  if (rx <= 0 || ry <= 0) return;
  POINT points[16];
  uint8_t types[16];
  const int n = BuildEllipsePath(points, types, x - rx, cy - ry, x + rx, cy + ry, -1);
  dc->FillPath(points, types, n, kModeCopy, colour, 1);
}

// --- tab leaders ---
int DrawTabLeader(DeviceCONTEXT* dc, int32_t x, int32_t y, int32_t tabWidth, int32_t charWidth, int32_t charHeight,
                  uint16_t leaderUnit, int32_t leaderSpacing, LeaderPlaceFn place, const void* user) {
  if (leaderUnit <= 32) return 0;
  TextATTRIBUTES a;
  a.charWidth = std::max(charWidth, 1);
  a.charHeight = std::max(charHeight, 1);
  a.fontId = uint32_t(dc->fontId);
  a.fontStyle = uint32_t(dc->fontStyle);
  const int32_t advance = GetCharAdvance(leaderUnit, &a);
  const int64_t step = int64_t(MulShift64(charWidth, leaderSpacing, 14)) + advance;
  // Negative spacing can use up the advance; a step of 0 would divide by zero and a negative one
  // would never reach the end.
  if (step <= 0) return 0;
  // Positions on the multiples of the step, so that the leaders of lines above each other align.
  int64_t at = x >= 0 ? (int64_t(x) + step - 1) / step * step : -((-int64_t(x)) / step) * step;
  int drawn = 0;
  // The start is rounded up to a multiple of the step, and a leader must fit whole. With x 250,
  // width 400, step 110 and advance 60 they stand at 330, 440 and 550; 660 would end at 720, past
  // 650.
  for (; at + advance <= int64_t(x) + tabWidth; at += step, ++drawn) {
    const LeaderCELL c = place(user, int32_t(at), y);
    dc->DrawChar(c.x, c.y, leaderUnit);
  }
  return drawn;
}

// --- strings in one size ---
int32_t DrawEffectGlyphs(DeviceCONTEXT* dc, int32_t x, int32_t y, int32_t size, const void* string, bool multibyte,
                         uint32_t fontId, uint32_t secondFontId, int32_t angle, uint32_t colour) {
  WorldMATRIX saved;
  const bool turned = angle != 0;
  if (turned) {
    const double r = double(angle) / 10000.0 * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    // About (x, y): translate there, rotate, translate back.
    WorldMATRIX m{c, s, -s, c, float(x - c * x + s * y), float(y - s * x - c * y)};
    dc->ModifyWorldTransform(m, 2, &saved);
  }
  // The world transform does the turning, so the text angle goes to 0. A caller that draws on must
  // select its own font, colours and effect again.
  SetTextAngle(dc, 0, 0, 0);
  SelectFont(dc, fontId, secondFontId);
  SetTextFlags(dc, 0, 1, 0);
  SetCharSize(dc, size, size);
  SetTextSpacing(dc, 0, 0, 0, 0);
  SetTextColors(dc, colour, 0xFFFFFF, 0, 0xFFFFFF);
  SetTextEffect(dc, kMarkEffectStyle, 1, 0, 0, kMarkOutlineLayer);
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = std::max(size, 1);
  a.fontId = fontId;
  a.fontStyle = secondFontId;
  int32_t advance = 0, pen = x;
  // advance keeps the last unit's step and stays 0 for an empty string.
  auto draw = [&](uint16_t unit) {
    dc->DrawChar(pen, y, unit);
    advance = GetCharAdvance(unit, &a);
    pen += advance;
  };
  if (multibyte) {
    // Three-byte codes start with 0xFF, or 0x80 before a byte below 0x80; other high bytes lead two.
    const auto* p = static_cast<const uint8_t*>(string);
    while (*p) {
      size_t n = 1;
      if (*p == 0xFF || (*p == 0x80 && p[1] && p[1] < 0x80)) n = 3;
      else if (*p >= 0x80) n = 2;
      // A code broken off by the terminator is shortened to the bytes present, so that p lands on
      // the zero and not past it: 0xFF, 0x41, 0 counts as two bytes.
      for (size_t i = 1; i < n; ++i)
        if (!p[i]) n = i;
      char piece[4] = {};
      for (size_t i = 0; i < n; ++i) piece[i] = char(p[i]);
      uint16_t units[4] = {};
      MultiByteToTextUnits(units, piece, 4);
      for (size_t i = 0; i < 4 && units[i]; ++i) draw(units[i]);
      p += n;
    }
  } else {
    for (const auto* u = static_cast<const uint16_t*>(string); *u; ++u) draw(*u);
  }
  if (turned) dc->SetWorldTransform(saved);
  return advance;
}

// --- page marks ---
void DrawFrameCornerMarks(DeviceCONTEXT* dc, const SorrelDocINFO& doc, int32_t page, uint32_t colour) {
  const PageDESC& d = doc.page;
  const int32_t left = doc.MarginForPageParity(page), right = doc.OtherMarginForPageParity(page);
  // The outline: two horizontal spans and two vertical lines.
  dc->DrawLine(0, 0, d.width, 0, kModeCopy, colour, 0);
  dc->DrawLine(0, d.height, d.width, d.height, kModeCopy, colour, 0);
  dc->DrawLine(0, 0, 0, d.height, kModeCopy, colour, 0);
  dc->DrawLine(d.width, 0, d.width, d.height, kModeCopy, colour, 0);
  // A pixel counts as at least one unit, or the ticks would vanish when it rounds to 0; with 15
  // units to the pixel a tick is 105 long.
  const int32_t tick = kTickPixels * std::max(dc->PixelSizeInLogical(), 1);
  const int32_t x0 = left, x1 = d.width - right, y0 = d.topMargin, y1 = d.height - d.bottomMargin;
  struct CORNER {
    int32_t x, y, sx, sy;  // the corner and the directions away from the type area
  };
  const CORNER corners[4] = {{x0, y0, -1, -1}, {x1, y0, 1, -1}, {x0, y1, -1, 1}, {x1, y1, 1, 1}};
  // Two ticks run outwards into the margins, in colour 0 and not the caller's: at x 1000 with a
  // tick of 105, the flat one at the top left goes to 895.
  for (const CORNER& c : corners) {
    dc->DrawLine(c.x, c.y, c.x + c.sx * tick, c.y, kModeCopy, 0, 0);
    dc->DrawLine(c.x, c.y, c.x, c.y + c.sy * tick, kModeCopy, 0, 0);
  }
}
