#include "graphics/gdi/glyphdraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/core/deviceinfo.h"
#include "graphics/core/extrude.h"
#include "graphics/core/fixed.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dctexthooker.h"
#include "graphics/gdi/charcode.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphplacement.h"
#include "graphics/gdi/monoscale.h"

namespace {

constexpr int kMaxBandRowsPlain = 455;  // rows of one band for layer codes below 5
constexpr uint32_t kStyleCacheLimit = 256;
constexpr uint8_t kVariantMapping = 15;  // variant bytes above it map CJK variants

// The glyph drawn last: its bitmap (one layer's rows) and where it was drawn from.
struct GLYPH_CACHE {
  bool valid = false;
  uint16_t code = 0;
  uint32_t style = 0;
  int32_t dx = 0, dy = 0;  // bitmap's top-left from the character position
  int32_t width = 0, height = 0;
  uint32_t colour = 0;
  std::vector<uint8_t> band;  // MonoBAND head and rows
} g_cache;

GlyphOUTLINE g_outline;

struct DRAW_GUARD {
  DeviceCONTEXT* dc;
  ~DRAW_GUARD() { dc->EndDraw(); }
};

// How far the style's layers reach beyond the outline (24.8: left, up, right, down).
void EffectExtents(const DeviceCONTEXT* dc, int32_t ext[4]) {
  ext[0] = ext[1] = ext[2] = ext[3] = 256;  // a pixel for rounding and drop-outs
  const uint32_t style = dc->textEffectStyle;
  if (style >= kTextEffectRows) return;
  const int32_t* e = dc->effectSizes;
  for (uint8_t layer : TextEffectTABLE[style]) {
    if (layer == 0) break;
    const int code = LayerCode(layer);
    int32_t rx = (e[0] + 1) * 256, ry = (e[1] + 1) * 256;
    if (code > 12) rx += 2 * e[4] * 256, ry += 2 * e[5] * 256;
    int32_t l = rx, u = ry, r = rx, d = ry;
    if (code >= 5 && code <= 12) {
      if (e[2] > 0) r += e[2]; else l -= e[2];
      if (e[3] > 0) d += e[3]; else u -= e[3];
    }
    ext[0] = std::max(ext[0], l);
    ext[1] = std::max(ext[1], u);
    ext[2] = std::max(ext[2], r);
    ext[3] = std::max(ext[3], d);
  }
}

// Whether the style has a layer drawn displaced (code 6) or extruded (code 7).
bool StyleHasShadowLayers(uint32_t style) {
  if (style >= kTextEffectRows) return false;
  for (uint8_t layer : TextEffectTABLE[style]) {
    if (layer == 0) break;
    if (LayerCode(layer) == kLayerCodeShadow || LayerCode(layer) == kLayerCodeExtrusion) return true;
  }
  return false;
}

// The glyph box cache (pixels from the character position: left, top, right, bottom) and the
// effect extents after it: the cell taken three times over around its reference corner,
// mapped by the text matrix, widened by the extents and moved by the offset vector. A glyph
// lies well inside it whatever its face.
void UpdateGlyphBox(DeviceCONTEXT* dc) {
  int32_t* box = dc->glyphCache;
  int32_t* ext = dc->glyphCache + 4;
  EffectExtents(dc, ext);
  static constexpr int kCornerU[4] = {0, 1, 1, 0}, kCornerV[4] = {0, 0, 1, 1};
  const int corner = dc->referenceCorner & 3;
  const int32_t* m = dc->textMatrix;
  int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
  for (int c = 0; c < 4; ++c) {
    const int64_t u = 3 * int64_t(kCornerU[c] - kCornerU[corner]) * dc->charWidth;
    const int64_t v = 3 * int64_t(kCornerV[c] - kCornerV[corner]) * dc->charHeight;
    const int64_t x = (u * m[0] + v * m[2]) >> 16, y = (u * m[1] + v * m[3]) >> 16;
    lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
    lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
  }
  auto pixels = [](int64_t v) { return Sat32(v); };
  box[0] = pixels(lo[0] - ((int64_t(ext[0]) + 255) >> 8) + dc->offsetX);
  box[1] = pixels(lo[1] - ((int64_t(ext[1]) + 255) >> 8) + dc->offsetY);
  box[2] = pixels(hi[0] + ((int64_t(ext[2]) + 255) >> 8) + dc->offsetX);
  box[3] = pixels(hi[1] + ((int64_t(ext[3]) + 255) >> 8) + dc->offsetY);
}

int32_t RoundPixels(int32_t v24) { return Low32((int64_t(v24) + 128) >> 8); }

// Codes the unifont bitmaps serve when bitmap glyphs are chosen.
bool HasBitmapGlyph(uint32_t code) {
  return code >= 0x2000 && !(code >= 0x2070 && code <= 0x209F) && !(code >= 0x2100 && code <= 0x2FFF) &&
         !(code >= 0xE000 && code <= 0xF8FF);
}

// Small axis-aligned text of plain styles is drawn from the unifont bitmaps when they are
// large enough: always below 7 pixels, else for the code-range font ids of the bitmap fonts.
bool ChoosesBitmapGlyphs(const DeviceCONTEXT* dc) {
  const int largest = UniFontLargestSize();
  const uint32_t id = uint32_t(dc->fontId);
  return largest >= dc->charWidth && largest >= dc->charHeight && !(dc->textStateFlags & kTextStateNotAxisAligned) &&
         !dc->warpStack && dc->textEffectStyle <= 1 && !(dc->textFlags[kTextStyle] & 0x40) &&
         (dc->charWidth < 7 || ((id >> 24) == 0x40 && ((id >> 20) & 0xF) <= 6));
}

// The unifont glyph of a code and the size it was read at; null when there is none.
const uint8_t* UnifontGlyph(uint32_t code, int wanted, int* size) {
  if (UniFontLargestSize() == 0 || code < 256) return nullptr;
  const uint32_t internal = UnicodeToInternalCode(uint16_t(code));
  if (internal < 0x100 || internal > 0xFFFF || internal == UnicodeToInternalCode(0x3000)) return nullptr;
  *size = ChooseUniFontSize(wanted);
  return *size > 0 ? ReadUniGlyph(UniGlyphNumber(internal >> 8, internal & 0xFF), *size) : nullptr;
}

uint8_t g_bitmapGlyph[256];  // a copy: the unifont reader's buffer lasts until its next read

// A character from the unifont bitmaps, scaled (and turned) to the character size.
void DrawUnifontChar(DeviceCONTEXT* dc, POINT at, uint16_t code, const TextATTRIBUTES& a) {
  int size = 0;
  const uint8_t* glyph = UnifontGlyph(code, (dc->charWidth + dc->charHeight) / 2, &size);
  if (!glyph) return;
  std::memcpy(g_bitmapGlyph, glyph, size_t(size) * size_t((size + 7) >> 3));
  // The quarter turns: the style's and the matrix quadrant's.
  static constexpr int kQuadrantTurns[4] = {0, 1, 2, 3};
  const int turns = (((a.style >> 4) & 3) + kQuadrantTurns[dc->textStateFlags >> 6]) & 3;
  const int64_t columnX = std::max(std::abs(int64_t(dc->textMatrix[0])), std::abs(int64_t(dc->textMatrix[1])));
  const int64_t columnY = std::max(std::abs(int64_t(dc->textMatrix[2])), std::abs(int64_t(dc->textMatrix[3])));
  const int w = (turns & 1) ? dc->charHeight : dc->charWidth, h = (turns & 1) ? dc->charWidth : dc->charHeight;
  const int targetWidth = std::max(1, int((w * columnX) >> 16)), targetHeight = std::max(1, int((h * columnY) >> 16));
  int32_t punctuation[2];
  GetCjkPunctuationOffset(code, &a, punctuation);
  int32_t x = at.x + dc->offsetX + int32_t((int64_t(punctuation[0]) * targetWidth) >> 16);
  int32_t y = at.y + dc->offsetY + int32_t((int64_t(punctuation[1]) * targetHeight) >> 16);
  const int outWidth = (turns & 1) ? targetHeight : targetWidth, outHeight = (turns & 1) ? targetWidth : targetHeight;
  const int corner = dc->referenceCorner & 3;  // top-left, top-right, bottom-right, bottom-left
  if (corner == 1 || corner == 2) x -= outWidth;
  if (corner >= 2) y -= outHeight;
  RECT clip;
  dc->GetClipRect(&clip, 0);
  if (x > clip.right || y > clip.bottom || x + outWidth <= clip.left || y + outHeight <= clip.top) return;
  if (dc->textEffectStyle >= kTextEffectRows) return;
  dc->DrawBitmapGlyph(nullptr, TextEffectTABLE[dc->textEffectStyle], g_bitmapGlyph, size, outHeight, 0, x, y, size,
                  targetWidth, targetHeight, turns);
  g_cache.valid = false;
}

// The glyph's points (24.8 from the position) through the warp stack, taken relative to the
// device origin as the warps see every other path; the path comes back as cubic segments.
int WarpGlyph(DeviceCONTEXT* dc, int32_t originX, int32_t originY, int n) {
  const int64_t bx = (int64_t(originX) - dc->deviceOriginX) * 256, by = (int64_t(originY) - dc->deviceOriginY) * 256;
  for (int i = 0; i < n; ++i) {
    POINT& p = g_outline.points[size_t(i)];
    p = {Low32(p.x + bx), Low32(p.y + by)};
  }
  POINT* points = g_outline.points.data();
  uint8_t* types = g_outline.types.data();
  const POINT* own = points;
  n = ApplyPointWarps(dc->warpStack, &points, &types, n, 1, 1);
  if (n <= 0) {
    FreeWarpedPath(points, own);
    return 0;
  }
  if (points != own) {
    if (g_outline.points.size() < size_t(n)) {
      g_outline.points.resize(size_t(n));
      g_outline.types.resize(size_t(n));
    }
    std::memcpy(g_outline.points.data(), points, size_t(n) * sizeof(POINT));
    std::memcpy(g_outline.types.data(), types, size_t(n));
    FreeWarpedPath(points, own);
  }
  for (int i = 0; i < n; ++i) {
    POINT& p = g_outline.points[size_t(i)];
    p = {Low32(p.x - bx), Low32(p.y - by)};
  }
  g_outline.count = n;
  return n;
}

}  // namespace

void ForgetGlyphCache() { g_cache.valid = false; }

void DeviceCONTEXT::DrawChar(int x, int y, uint16_t code) {
  if (code == 0x20 || code == 0x3000) return;
  if (code >= 0x4E00 && code <= 0x9FA5 && textFlags[kTextVariant] > kVariantMapping) {
    uint16_t list[4];
    if (MapCjkVariant(code, textFlags[kTextVariant], list, 4) > 0) code = list[0];
  }
  const int outermost = BeginDraw();
  DRAW_GUARD guard{this};
  POINT at{x, y};
  if (outermost && mappingOn && transformKind != kTransformNone) TransformPoints(&at, worldTransform, 1);
  LogicalToDevice(&at, 1);
  if (textEffectStyle == 1 && layerColours[0] == kLayerNotDrawn && !(flags & kDevCharTest)) return;
  int32_t* fine = FineCharSize(this);
  const uint8_t changes = textStateFlags;  // passed on to the text hook
  if (textStateFlags & kTextStateGeometryChanged) {
    bool large = false;
    for (int32_t m : textMatrix) large |= m > 0x10000 || m < -0x10000;
    if (!large) fine[0] = fine[1] = 0;
    UpdateGlyphBox(this);
    textStateFlags &= uint8_t(~kTextStateGeometryChanged);
    ForgetGlyphCache();
  }
  if (textStateFlags & kTextStateAttributesChanged) {
    textStateFlags &= uint8_t(~(kTextStateAttributesChanged | kTextStateBitmapGlyphs));
    if (ChoosesBitmapGlyphs(this)) textStateFlags |= kTextStateBitmapGlyphs;
    ForgetGlyphCache();
  }
  const uint32_t style = textEffectStyle;
  // Displaced and extruded layers mark the device for the time of drawing.
  const bool shadows = StyleHasShadowLayers(style);
  struct SHADOW_MARK {
    DeviceCONTEXT* dc;
    bool on;
    ~SHADOW_MARK() {
      if (on) dc->flags &= uint16_t(~kDevInDrawChar);
    }
  } mark{this, shadows && !(flags & kDevInDrawChar)};
  if (mark.on) flags |= kDevInDrawChar;
  // The device's own fonts first (no warps: they would bend what GDI cannot).
  if (textHooker && !warpStack) {
    // A character wholly outside the clip only tells the hook of the attribute changes. The clip
    // reaches against the shadow vector so that a shadow falling inside still counts.
    RECT clip;
    GetClipRect(&clip, 0);
    if (flags & kDevInDrawChar) {
      const int32_t sx = RoundPixels(effectSizes[2]), sy = RoundPixels(effectSizes[3]);
      if (sx > 0) clip.left -= sx; else clip.right -= sx;
      if (sy > 0) clip.top -= sy; else clip.bottom -= sy;
    }
    const int64_t cx = at.x, cy = at.y;
    if (cx + glyphCache[2] < clip.left || cx + glyphCache[0] > clip.right || cy + glyphCache[3] < clip.top ||
        cy + glyphCache[1] > clip.bottom) {
      textHooker->DrawText(at.x, at.y, this, 0, changes);
      return;
    }
    if (textHooker->DrawText(at.x, at.y, this, code, changes)) return;
    textHooker->FlushTextBatch();
  }
  if (style >= kTextEffectRows) return;
  const uint8_t* layers = TextEffectTABLE[style];
  const bool singleLayer = layers[1] == 0 && LayerCode(layers[0]) != kLayerCodeExtrusion;
  if (g_cache.valid && g_cache.code == code && g_cache.style == style && style < kStyleCacheLimit && !warpStack &&
      singleLayer && g_cache.colour == layerColours[LayerColourIndex(layers[0])]) {
    int32_t sx = 0, sy = 0;
    if (LayerCode(layers[0]) == kLayerCodeShadow) sx = RoundPixels(effectSizes[2]), sy = RoundPixels(effectSizes[3]);
    if (PutMonoBitmap)
      PutMonoBitmap(this, at.x + g_cache.dx + sx, at.y + g_cache.dy + sy,
                    reinterpret_cast<const MonoBAND*>(g_cache.band.data()), 3, g_cache.colour);
    return;
  }
  g_cache.valid = false;
  TextATTRIBUTES a = TextAttributesOf(this);
  TextOutlineMETRICS m;
  int glyphFlags = 0;
  const bool bitmap = (textStateFlags & kTextStateBitmapGlyphs) && HasBitmapGlyph(code);
  int n = bitmap ? 0 : GetGlyphOutline(&g_outline, code, &a, &m, &glyphFlags, fine[0], fine[1]);
  if (n <= 0) {
    DrawUnifontChar(this, at, code, a);
    return;
  }
  // The reference corner of the cell goes to the position, moved by the offset vector.
  const POINT corner = m.corners[referenceCorner & 3];
  const int32_t originX = at.x + offsetX, originY = at.y + offsetY;
  int32_t box[4] = {m.minX - corner.x, m.minY - corner.y, m.maxX - corner.x, m.maxY - corner.y};
  POINT shift = corner;  // taken off every point below, with the box's top-left
  if (warpStack) {
    for (int i = 0; i < n; ++i) {
      g_outline.points[size_t(i)].x -= corner.x;
      g_outline.points[size_t(i)].y -= corner.y;
    }
    n = WarpGlyph(this, originX, originY, n);
    if (n <= 0) return;
    shift = {0, 0};
    box[0] = box[2] = g_outline.points[0].x;
    box[1] = box[3] = g_outline.points[0].y;
    for (int i = 1; i < n; ++i) {
      const POINT& p = g_outline.points[size_t(i)];
      box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
      box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
    }
  }
  const int32_t* ext = glyphCache + 4;
  const int32_t minX = box[0] - ext[0], minY = box[1] - ext[1];
  const int32_t maxX = box[2] + ext[2], maxY = box[3] + ext[3];
  const int32_t left = minX >> 8, top = minY >> 8;
  const int32_t width = ((maxX + 128) >> 8) - left + 1, height = ((maxY + 128) >> 8) - top + 1;
  RECT clip;
  GetClipRect(&clip, 0);
  if (width <= 0 || height <= 0 || originX + left > clip.right || originY + top > clip.bottom ||
      originX + left + width <= clip.left || originY + top + height <= clip.top)
    return;
  const int32_t dx = shift.x + left * 256 - 128, dy = shift.y + top * 256 - 128;
  for (int i = 0; i < n; ++i) {
    g_outline.points[size_t(i)].x -= dx;
    g_outline.points[size_t(i)].y -= dy;
  }
  const int rowBytes = (width + 7) >> 3;
  DrawOutlineGlyph(nullptr, layers, g_outline.points.data(), g_outline.types.data(), n, rowBytes, height, 0,
                   originX + left, originY + top, uint32_t(glyphFlags));
  // A warped glyph is bent for this place only: it is never drawn again elsewhere.
  if (singleLayer && style < kStyleCacheLimit && !warpStack && g_cache.band.size() >= sizeof(MonoBAND)) {
    g_cache.valid = true;
    g_cache.code = code;
    g_cache.style = style;
    g_cache.dx = offsetX + left;
    g_cache.dy = offsetY + top;
  }
}

void DeviceCONTEXT::DrawOutlineGlyph(void*, const uint8_t* layers, POINT* points, uint8_t* types, int count,
                                     int rowBytes, int rowEnd, int rowStart, int deviceX, int deviceY,
                                     uint32_t glyphFlags) {
  g_cache.band.clear();
  if (!PutMonoBitmap || rowEnd <= rowStart || rowBytes <= 0) return;
  uint32_t size = kWorkArenaBytes;
  uint8_t* arena = static_cast<uint8_t*>(AllocWorkBuffer(&size));
  if (!arena || size < sizeof(MonoBAND) + uint32_t(rowBytes)) {
    if (arena) ReleaseWorkBuffer(arena);
    return;
  }
  const int rowsFit = int((size - sizeof(MonoBAND)) / uint32_t(rowBytes));
  const int width = rowBytes * 8;
  const bool single = layers[1] == 0;
  for (int li = 0; li < 4 && layers[li]; ++li) {
    const int code = LayerCode(layers[li]), ci = LayerColourIndex(layers[li]);
    const uint32_t colour = layerColours[ci];
    if (colour == kLayerNotDrawn && code != kLayerCodeExtrusion && !(flags & kDevCharTest)) continue;
    GlyphLAYER list[5];
    BuildLayerList(this, list, code, ci, li);
    const int bandRows = code < 5 ? std::min(rowsFit, kMaxBandRowsPlain) : rowsFit;
    int32_t sx = 0, sy = 0;
    if (code == kLayerCodeShadow) sx = RoundPixels(effectSizes[2]), sy = RoundPixels(effectSizes[3]);
    // A graded extrusion: copies along the shadow vector in colour steps towards the next
    // layer's colour, the farthest first.
    int steps = 0;
    bool fourChannel = false;
    int32_t values[4] = {}, deltas[4] = {};
    if (code == kLayerCodeExtrusion) {
      const uint32_t next = layerColours[(ci + 1) & 3];
      steps = PlanColorSteps(this, next, colour, std::abs(effectSizes[2]), std::abs(effectSizes[3]), values, deltas);
      fourChannel = steps < 0;
      steps = std::abs(steps);
    }
    // The copy k of a graded extrusion, from its own colour step (k = steps is the next layer's
    // colour, k = 0 the layer's own).
    auto stepColour = [&](int k) {
      if (fourChannel) {
        uint32_t c = 0x80000000u;
        for (int ch = 0; ch < 4; ++ch)
          c |= uint32_t(std::clamp((values[ch] + k * deltas[ch]) / steps, 0, 0x7F)) << (7 * ch);
        return c;
      }
      uint32_t c = 0;
      for (int ch = 0; ch < 4; ++ch)
        c |= uint32_t(std::clamp((values[ch] + k * deltas[ch]) / steps, 0, 0xFF)) << (8 * ch);
      return c;
    };
    // An extrusion pointing up is built from the bottom band upwards, so that no band's far
    // copies cover the front of a band drawn before it.
    const int bands = (rowEnd - rowStart + bandRows - 1) / bandRows;
    const bool upwards = code == kLayerCodeExtrusion && effectSizes[3] < 0;
    for (int bi = 0; bi < bands; ++bi) {
      const int start = rowStart + (upwards ? bands - 1 - bi : bi) * bandRows;
      const int end = std::min(rowEnd, start + bandRows);
      auto* band = reinterpret_cast<MonoBAND*>(arena);
      band->width = width;
      band->height = end - start;
      std::memset(band->Rows(), 0, size_t(end - start) * size_t(rowBytes));
      RasterizeGlyphLayers(band->Rows(), rowBytes, start, end, points, types, count, glyphFlags, list);
      if (code == kLayerCodeExtrusion && steps > 0) {
        for (int k = steps; k >= 0; --k)
          PutMonoBitmap(this, deviceX + RoundPixels(MulDiv64(effectSizes[2], k, steps + 1)),
                        deviceY + start + RoundPixels(MulDiv64(effectSizes[3], k, steps + 1)), band, 3, stepColour(k));
      } else {
        PutMonoBitmap(this, deviceX + sx, deviceY + start + sy, band, 3, colour);
      }
      if (single && code != kLayerCodeExtrusion && start == rowStart && end == rowEnd) {
        g_cache.band.assign(arena, arena + sizeof(MonoBAND) + size_t(end - start) * size_t(rowBytes));
        g_cache.colour = colour;
      }
    }
  }
  ReleaseWorkBuffer(arena);
}

void DeviceCONTEXT::DrawBitmapGlyph(void*, const uint8_t* layers, const uint8_t* bitmap, int width, int rowEnd,
                                     int rowStart, int deviceX, int deviceY, int sourceSize, int targetWidth,
                                     int targetHeight, int turns) {
  if (!PutMonoBitmap || rowEnd <= rowStart || width <= 0) return;
  const int outWidth = (turns & 1) ? targetHeight : targetWidth;
  const int outRowBytes = (outWidth + 7) >> 3;
  uint32_t size = kWorkArenaBytes;
  uint8_t* arena = static_cast<uint8_t*>(AllocWorkBuffer(&size));
  if (!arena || size < sizeof(MonoBAND) + uint32_t(outRowBytes)) {
    if (arena) ReleaseWorkBuffer(arena);
    return;
  }
  const int bandRows = int((size - sizeof(MonoBAND)) / uint32_t(outRowBytes));
  const int srcRowBytes = (sourceSize + 7) >> 3;
  for (int li = 0; li < 4 && layers[li]; ++li) {
    const int code = LayerCode(layers[li]);
    const uint32_t colour = layerColours[LayerColourIndex(layers[li])];
    if (colour == kLayerNotDrawn && !(flags & kDevCharTest)) continue;
    int32_t sx = 0, sy = 0;
    if (code == kLayerCodeShadow) sx = RoundPixels(effectSizes[2]), sy = RoundPixels(effectSizes[3]);
    for (int start = rowStart; start < rowEnd; start += bandRows) {
      const int rows = std::min(bandRows, rowEnd - start);
      auto* band = reinterpret_cast<MonoBAND*>(arena);
      band->width = outRowBytes * 8;
      std::memset(band->Rows(), 0, size_t(rows) * size_t(outRowBytes));
      band->height = ScaleRotateMonoBitmap(band->Rows(), bitmap, sourceSize, sourceSize, srcRowBytes, targetWidth,
                                           targetHeight, outRowBytes, start, rows, turns & 3);
      if (band->height > 0) PutMonoBitmap(this, deviceX + sx, deviceY + start + sy, band, 3, colour);
    }
  }
  ReleaseWorkBuffer(arena);
}
