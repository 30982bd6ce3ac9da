#pragma once
// The glyph rasterizer: an outline (24.8 points and path types, relative to the bitmap's
// top-left pixel plus 128, so that pixel i spans [256 i, 256 i + 256) and its centre lies at
// 256 i + 128) turned into 1-bpp rows, most significant bit first, by the passes of an effect
// layer: fills with drop-out control, strokes with an elliptical pen, sweeps along a vector.

#include <cstdint>

#include "platform/win/wintypes.h"

// Pass flags of a layer list record.
constexpr int32_t kPassSweep = 0x01;
constexpr int32_t kPassStroke = 0x02;
constexpr int32_t kPassFill = 0x04;
constexpr int32_t kPassPenClears = 0x10;   // pen spans and drop-out runs clear pixels
constexpr int32_t kPassFillClears = 0x20;  // the fill clears pixels
constexpr int32_t kPassFlagsMask = 0x37;
constexpr int32_t kLayerListEnd = -1;

// One rasterizer pass; a list ends with a record whose flags are kLayerListEnd.
struct GlyphLAYER {
  int32_t flags;
  int32_t sweepX, sweepY;  // 24.8
  int32_t penWidth, penHeight;  // pixels
};

// Glyph flag: the crossings carry their edge direction and spans fill where the winding count
// is not 0 (else between consecutive crossings).
constexpr uint32_t kGlyphRasterWinding = 0x08;

// Rasterizes rows firstRow..endRow-1 (bits holds them, rowBytes each, row firstRow first).
// Every crossing of a row is kept however many there are, so the result is always whole;
// returns the number of rows drawn.
int RasterizeGlyphLayers(uint8_t* bits, int rowBytes, int firstRow, int endRow, const POINT* points,
                         const uint8_t* types, int count, uint32_t glyphFlags, const GlyphLAYER* layers);
