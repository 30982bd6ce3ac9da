#pragma once
// Helpers of the transition generators: regions from rectangles and polygons, mirroring, the
// clipped fill of kind-2 rectangles.

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "player/transitions.h"

namespace disp {

using Polygon = std::vector<POINT>;

inline int32_t Width(const RECT& r) { return r.right - r.left; }
inline int32_t Height(const RECT& r) { return r.bottom - r.top; }
// The midpoints rounding toward zero, and the clock sweeps' and spiral's floor halves.
inline int32_t MidX(const RECT& r) { return (r.left + r.right) / 2; }
inline int32_t MidY(const RECT& r) { return (r.top + r.bottom) / 2; }
inline int32_t FloorMidX(const RECT& r) { return (r.left + r.right) >> 1; }
inline int32_t FloorMidY(const RECT& r) { return (r.top + r.bottom) >> 1; }

inline HRGN EmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }
inline HRGN RectRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 <= x1 || y2 <= y1) return EmptyRegion();
  return CreateRectRgn(x1, y1, x2, y2);
}
// Unites `add` into `into` and deletes it.
inline void UniteInto(HRGN into, HRGN add) {
  CombineRgn(into, into, add, RGN_OR);
  DeleteObject(add);
}
inline HRGN PolygonRegion(const Polygon& p, int fillMode = WINDING) {
  if (p.size() < 3) return EmptyRegion();
  HRGN r = CreatePolygonRgn(p.data(), int(p.size()), fillMode);
  return r ? r : EmptyRegion();
}
// Each polygon filled on its own, the results united pairwise (neighbours, then neighbouring
// pairs, ...): a union costs the size of both sides, so this stays near n log n where one
// growing region would be n^2 (the wiping cloth unites some fifty polygons).
inline HRGN PolygonsRegion(const std::vector<Polygon>& polygons, int fillMode = WINDING) {
  std::vector<HRGN> parts;
  parts.reserve(polygons.size());
  for (const Polygon& p : polygons) parts.push_back(PolygonRegion(p, fillMode));
  if (parts.empty()) return EmptyRegion();
  for (size_t step = 1; step < parts.size(); step *= 2)
    for (size_t i = 0; i + step < parts.size(); i += 2 * step) {
      UniteInto(parts[i], parts[i + step]);
      parts[i + step] = nullptr;
    }
  return parts[0];
}

inline void MirrorX(Polygon* p, const RECT& r) {
  for (POINT& q : *p) q.x = r.left + r.right - q.x;
}
inline void MirrorY(Polygon* p, const RECT& r) {
  for (POINT& q : *p) q.y = r.top + r.bottom - q.y;
}

// Names the part of (x1, y1)-(x2, y2) inside the area; nothing when that is empty.
inline void FillClipped(const EffectFILL& fill, const RECT& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  x1 = std::max<int64_t>(x1, r.left);
  y1 = std::max<int64_t>(y1, r.top);
  x2 = std::min<int64_t>(x2, r.right);
  y2 = std::min<int64_t>(y2, r.bottom);
  if (x2 > x1 && y2 > y1) fill(int32_t(x1), int32_t(y1), int32_t(x2 - x1), int32_t(y2 - y1));
}

// A list of pieces with the given fields set; the rest keep their defaults.
struct PieceSPEC {
  int32_t x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
};
inline DispPieceLIST* Pieces(std::initializer_list<PieceSPEC> specs) {
  DispPieceLIST* list = NewEffectPieces(int32_t(specs.size()));
  size_t i = 0;
  for (const PieceSPEC& s : specs) {
    DispPIECE& p = list->pieces[i++];
    p.x = s.x;
    p.y = s.y;
    p.width = s.width;
    p.height = s.height;
    p.sourceX = s.sourceX;
    p.sourceY = s.sourceY;
    p.sourceWidth = s.sourceWidth;
    p.sourceHeight = s.sourceHeight;
  }
  return list;
}
inline DispPieceLIST* WholePicture() { return NewEffectPieces(1); }

}  // namespace disp
