/*
 * Turns one character's outline into a bitmap record: header first, then zeroed rows filled by the
 * rasterizer. An empty header is written before the outline is fetched, so a character without one
 * leaves a 0 x 0 record. The outline sits in one static object that is refilled and then shifted
 * in place, so calls must not overlap.
 */
#include "graphics/gdi/glyphbitmap.h"

#include <algorithm>
#include <cstring>

#include "graphics/core/glyphraster.h"
#include "graphics/gdi/glyphoutline.h"

namespace {
GlyphOUTLINE g_outline;
}

int GlyphToBitmap(uint8_t* out, POINT* offset, size_t capacity, uint32_t code, const TextATTRIBUTES* attributes) {
  if (!out || capacity < GlyphBITMAP::kHeaderBytes) return 0;
  GlyphBITMAP record{0, 0};
  std::memcpy(out, &record, sizeof record);
  *offset = {0, 0};
  TextOutlineMETRICS m;
  int flags = 0;
  const int n = GetGlyphOutline(&g_outline, code, attributes, &m, &flags, 0, 0);
  if (n <= 0) return 0;
  const int32_t left = m.minX >> 8, top = m.minY >> 8;
  // Coordinates have 8 fraction bits: minX 300 and maxX 1000 give left 1, right 1128 >> 8 = 4 and
  // width 4.
  record.width = ((m.maxX + 128) >> 8) - left + 1;
  record.height = ((m.maxY + 128) >> 8) - top + 1;
  const int rowBytes = GlyphBITMAP::RowBytes(record.width);
  // Rows beyond the capacity are cut, yet the header keeps the full height.
  const int rows = std::min<int>(record.height, int((capacity - GlyphBITMAP::kHeaderBytes) / size_t(rowBytes)));
  std::memcpy(out, &record, sizeof record);
  *offset = {left - (m.corners[0].x >> 8), top - (m.corners[0].y >> 8)};
  if (rows <= 0) return 0;
  // Relative to the box's top-left pixel, pixel centres at .5.
  for (int i = 0; i < n; ++i) {
    g_outline.points[size_t(i)].x -= left * 256 - 128;
    g_outline.points[size_t(i)].y -= top * 256 - 128;
  }
  uint8_t* bits = out + GlyphBITMAP::kHeaderBytes;
  std::memset(bits, 0, size_t(rows) * size_t(rowBytes));
  const GlyphLAYER fill[2] = {{kPassFill, 0, 0, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};
  return RasterizeGlyphLayers(bits, rowBytes, 0, rows, g_outline.points.data(), g_outline.types.data(), n,
                              uint32_t(flags), fill);
}
