#pragma once
// Curves and fills of the graphics device interface that the metafile records need: elliptic
// arcs with their direction, pies, chords, Bezier curves and flood fills. Curves are flattened
// into polylines and polygons and then drawn as those are, with the pen and the brush.

#include <vector>

#include "platform/gdi/gdi.h"

constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;
constexpr UINT FLOODFILLBORDER = 0;
constexpr UINT FLOODFILLSURFACE = 1;

int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
// The arc of the ellipse in the box from the ray through the start point to the ray through
// the end point, in the context's arc direction (equal rays: the whole ellipse).
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// As Arc, with a line from the current position to the arc's start; the arc's end becomes the
// current position.
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL AngleArc(HDC dc, int x, int y, DWORD radius, float startDegrees, float sweepDegrees);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// 1 + 3n points: a start point and n cubic segments.
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
// 3n points from the current position, whose last becomes the current position.
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylineCount);
BOOL FloodFill(HDC dc, int x, int y, COLORREF border);
// FLOODFILLBORDER: up to the border colour; FLOODFILLSURFACE: the pixels of that colour.
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF color, UINT type);

namespace platform {

// The points of a flattened elliptic arc from the start ray to the end ray in a direction;
// the first point lies on the start ray, the last on the end ray.
void FlattenArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                bool clockwise, std::vector<POINT>* out);
// The points of a flattened cubic segment after p0 (p0 itself not added).
void FlattenBezier(POINT p0, POINT p1, POINT p2, POINT p3, std::vector<POINT>* out);

}  // namespace platform

// The object of a kind (OBJ_PEN, OBJ_BRUSH, OBJ_PAL, OBJ_FONT, OBJ_BITMAP) selected into a
// context, or null.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
