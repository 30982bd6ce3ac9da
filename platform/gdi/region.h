#pragma once
// A region: a set of pixels kept as horizontal bands, each band a sorted list of disjoint
// half-open x intervals over rows [top, bottom). Adjacent bands with the same intervals are
// merged, so two equal pixel sets have equal band lists.

#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"

namespace platform {

struct Span {
  int32_t x1;  // first pixel
  int32_t x2;  // one past the last pixel
  bool operator==(const Span&) const = default;
};

struct RegionBand {
  int32_t top;
  int32_t bottom;  // exclusive
  std::vector<Span> spans;
  bool operator==(const RegionBand&) const = default;
};

enum class PolygonFillRule { Alternate, Winding };
enum class RegionOp { And, Or, Xor, Diff, Copy };

class Region {
 public:
  Region() = default;

  // Pixels left <= x < right, top <= y < bottom (the corners may come in any order).
  static Region FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  // Pixels whose centres lie inside the polygons (a pixel centre on a left edge is inside,
  // on a right edge outside). Each polygon is closed implicitly; coordinates are limited to
  // +-2^17, far outside any device.
  static Region FromPolygons(const POINT* points, const int* counts, int polygonCount, PolygonFillRule rule);
  static Region FromPolygon(const POINT* points, int count, PolygonFillRule rule) {
    return FromPolygons(points, &count, 1, rule);
  }
  // FromPolygon(...).IntersectsRect(rect), making only the rows the rectangle spans.
  static bool PolygonTouchesRect(const POINT* points, int count, PolygonFillRule rule, const RECT& rect);
  // The rectangle with elliptic corners of the given full width and height (an ellipse when
  // they reach the rectangle's size), by the same pixel-centre rule.
  static Region FromRoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                              int32_t cornerHeight);
  static Region FromEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // FromRoundRect(...).IntersectsRect(rect), without making the region's rows.
  static bool RoundRectTouchesRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                                   int32_t cornerHeight, const RECT& rect);

  static Region Combine(const Region& a, const Region& b, RegionOp op);

  bool empty() const { return bands_.empty(); }
  // The bounding box, all zero when empty.
  RECT Box() const;
  bool Contains(int32_t x, int32_t y) const;
  // Whether any pixel of the rectangle (half-open) belongs to the region.
  bool IntersectsRect(const RECT& r) const;
  void Offset(int32_t dx, int32_t dy);
  bool IsRectangle() const { return bands_.size() == 1 && bands_[0].spans.size() == 1; }

  // The band holding row y, or null.
  const RegionBand* BandAt(int32_t y) const;
  const std::vector<RegionBand>& bands() const { return bands_; }

  bool operator==(const Region&) const = default;

  // Builds from bands given top-down (the spans of each sorted and disjoint); merges equal
  // neighbours and drops empty bands.
  static Region FromBands(std::vector<RegionBand> bands);

 private:
  std::vector<RegionBand> bands_;
};

}  // namespace platform
