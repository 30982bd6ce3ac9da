#pragma once
// Fast area fills: rectangles straight to PutRect, convex quadrilaterals and polygons row by
// row, rectangle outlines from bars, filled ellipses; and the compound pen table.

#include <cstdint>

#include "graphics/core/devicecontext.h"

// A compound pen: its bands as (outer, inner) offsets across the line in width / divisor.
struct CompoundPEN {
  int entries;
  int divisor;
  int8_t offsets[6];
};
constexpr int kCompoundPenCount = 10;
constexpr CompoundPEN kCompoundPens[kCompoundPenCount] = {
    {2, 2, {1, -1}},                 // single line
    {4, 5, {5, 4, 0, -5}},           // thin outer, thick inner
    {4, 3, {3, 1, -1, -3}},          // double line
    {4, 5, {5, 0, -4, -5}},          // thick outer, thin inner
    {6, 5, {5, 3, 1, -1, -3, -5}},   // triple line
    {4, 4, {4, 3, -3, -4}},          // two thin lines far apart
    {6, 6, {6, 5, 2, -2, -5, -6}},   // thin, thick, thin
    {6, 9, {9, 7, 1, -1, -7, -9}},   // thin, thin centre, thin
    {2, 2, {5, 3}},                  // full width set off to one side (stroker only)
    {2, 2, {-3, -5}},                // full width set off to the other side (stroker only)
};
// Pen index of a style word's 4 compound bits, clamped to the table.
inline const CompoundPEN& CompoundPenOf(uint32_t styleBits) {
  uint32_t i = styleBits & 0xF;
  return kCompoundPens[i < kCompoundPenCount ? i : kCompoundPenCount - 1];
}

// Bresenham stepper between two 24.8 points (also used by the line code).
struct LineSTEP {
  bool yMajor;
  int32_t startX, startY, stepX, stepY, endX, endY;
  int64_t error, inc1, inc2;
};
LineSTEP SetupLineStep(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

void FillRect(DeviceCONTEXT* context, const RECT& rect, int mode, uint32_t colour, int exclusive);
// Returns the address of the topmost vertex after moving the vertices before it to the end
// (the array has room for eight points).
POINT* RotateQuadTopFirst(POINT* points);
// Fills a convex quadrilateral in 24.8 units (four points, topmost first). exclusive: pixel
// centres inside only, so quadrilaterals sharing an edge do not overlap.
void FillQuad(DeviceCONTEXT* context, const POINT* quad, int exclusive, int mode, uint32_t colour);
// Fills a convex polygon in 24.8 units, every pixel its edges pass through included.
void FillConvexPolygon(DeviceCONTEXT* context, const POINT* points, int count, int mode,
                       uint32_t colour);
