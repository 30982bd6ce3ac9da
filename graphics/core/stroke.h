#pragma once
// The path stroker: thin pens pixel by pixel, wide pens as filled polygons per segment with
// miter, bevel or round joins, butt ends and line-end markers.

#include <cstdint>

#include "graphics/core/devicecontext.h"

// Outer and inner offsets of one band of a compound pen, logical units.
struct StrokeBAND {
  int32_t outer;
  int32_t inner;
};
// Bands of the pen (style & 0xF, clamped to the pen table); returns the band count (1 to 3).
int CompoundBands(StrokeBAND* bands, int width, uint32_t style, int pixelSize);

// Snap flags of a segment quadrilateral.
enum SnapFlag : uint32_t {
  kSnapVertical = 0x01,
  kSnapHorizontal = 0x02,
  kSnapPrevX = 0x04,
  kSnapPrevY = 0x08,
  kSnapNextX = 0x10,
  kSnapNextY = 0x20,
};
void SnapQuad(POINT* quad, uint32_t flags);
// 0 (inverted, draw nothing), 3 (cut back to a triangle) or 4.
int FixQuad(POINT* quad);
int IntersectLines(POINT* points, int index);

int NextDistinctIndex(const POINT* points, const uint8_t* types, int index, int count, int start);
int LastDistinctIndex(const POINT* points, const uint8_t* types, int start, int end);
