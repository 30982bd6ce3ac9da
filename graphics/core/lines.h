#pragma once
// Pen operations: one-pixel and wide lines, compound pens, dashes, line-end markers, elliptical
// arcs and ellipses, and the ellipse, arc and rounded-rectangle path builders.
//
// Pen style word: bits 0-3 compound pen, 8-11 start marker, 12-15 end marker, 16-19 join kind
// (0 and 2 miter, 1 bevel, 3 round), 24 outline before fill. Marker kinds: 0 none, 1 dot,
// 2 triangular arrow head, 3 notched arrow head.
// Dash array: count n, then n pairs (on, off) in width / 1024 (width / 512 for compound pens);
// n = 0, a null array or a zero period draws solid.

#include <cstdint>

#include "graphics/core/devicecontext.h"

constexpr int32_t kFullTurn = 3600000;  // angles in 1/10000 degree

// Engine-wide pen values that each operation sets before its callees read them.
struct PenSTATE {
  int32_t penAdjust = 1;   // pixel size in logical units
  double ux = 0, uy = 0;   // unit direction of the last LineDirection
};
extern PenSTATE g_pen;

// Unit vector of (dx, dy) into *ux, *uy; returns the rounded length.
int32_t LineDirection(double* uy, double* ux, int32_t dx, int32_t dy);
void UnitVector(double* ux, double* uy, double dx, double dy);

// Largest dash count and dash repetitions honoured; longer patterns draw the rest solid.
constexpr int32_t kMaxDashPairs = 256;
constexpr int32_t kMaxDashes = 1 << 16;

void DrawWideLine(DeviceCONTEXT* context, int x1, int y1, int x2, int y2, int width, int mode,
                  uint32_t colour);
void DrawCompoundLine(DeviceCONTEXT* context, int x1, int y1, int x2, int y2, int width,
                      uint32_t pen, int mode, uint32_t colour);
// One marker at (x, y); (ux, uy) points into the line.
void DrawLineEnd(DeviceCONTEXT* context, int x, int y, int size, double ux, double uy, int mode,
                 uint32_t colour, int kind);
void DrawPathEnds(DeviceCONTEXT* context, const POINT* points, int first, int end, int mode,
                  uint32_t colour, int width, uint32_t style);

// A circumscribed polygon of an arc, read as a quadratic spline; returns the point count.
int ArcPoints(POINT* out, int32_t cx, int32_t cy, int32_t rx, int32_t ry, double startAngle,
              double endAngle, int maxPoints, int32_t sizeUnit);
int BuildArcPath(POINT* out, uint8_t* types, int x1, int y1, int x2, int y2, int startAngle,
                 int endAngle);
// radius −1: ellipse (13 points); 0: rectangle (4); else rounded rectangle (16).
int BuildEllipsePath(POINT* out, uint8_t* types, int x1, int y1, int x2, int y2, int radius);
void MidpointEllipse(int cx, int cy, int rx, int ry, DeviceCONTEXT* context, int mode,
                     uint32_t colour);
constexpr int kMaxArcPoints = 60;
constexpr int kMaxArcPathPoints = 1 + 3 * 8;  // at most five quarter pieces plus slack
