/*
 * Builds pixel regions from rectangles, polygons and rounded shapes, combines them, and answers
 * hit tests. Shapes are first cut into rows, each row yields sorted half-open spans, and FromBands
 * turns the rows into the merged band list that the queries rely on. Combine works in two levels:
 * it slices both regions at their band edges, then merges the spans of each slice. The two
 * TouchesRect tests reuse the same row arithmetic as the shapes, so their answers agree with the
 * full regions without building all the rows.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Polygon coordinates beyond this are clamped: far outside any device (shapes reach out to
// about 100 000 pixels to cover a window), and it bounds the rows a polygon can span.
constexpr int64_t kCoordLimit = int64_t(1) << 17;

int64_t Clamp(int64_t v) { return std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit); }

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  // Integer division truncates toward zero, so a negative inexact quotient is one too high: -7 / 2
  // gives -3 where the floor is -4. Coordinates left of or above the origin need the true floor to
  // round like the others.
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Every operation answers false when the pixel is in neither operand. CombineSpans needs this to
// close its last span, and Combine to skip rows that neither region covers.
bool Apply(RegionOp op, bool a, bool b) {
  switch (op) {
    case RegionOp::And: return a && b;
    case RegionOp::Or: return a || b;
    case RegionOp::Xor: return a != b;
    case RegionOp::Diff: return a && !b;
    case RegionOp::Copy: return a;
  }
  return false;
}

// Both lists must be sorted and disjoint. With a = {0, 10}, b = {5, 15} and Xor, the output opens
// at 0, closes at 5, opens again at 10 and closes at 15, giving {0, 5} and {10, 15}.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, RegionOp op) {
  std::vector<Span> out;
  size_t i = 0, j = 0;
  bool inA = false, inB = false, inOut = false;
  int32_t start = 0;
  // Walk every interval end point in x order; a point flips membership of its own list.
  while (i < a.size() * 2 || j < b.size() * 2) {
    // The index counts end points, not spans: an even one is the x1 of span i / 2, an odd one its
    // x2. A finished list answers INT32_MAX so that the other one leads.
    const int32_t xa = i < a.size() * 2 ? ((i & 1) ? a[i / 2].x2 : a[i / 2].x1) : INT32_MAX;
    const int32_t xb = j < b.size() * 2 ? ((j & 1) ? b[j / 2].x2 : b[j / 2].x1) : INT32_MAX;
    const int32_t x = std::min(xa, xb);
    if (xa == x) {
      inA = !inA;
      ++i;
    }
    // Tested apart from the first list, so that end points at the same x flip both memberships
    // before the operation is applied; otherwise a false change would show between them.
    if (xb == x) {
      inB = !inB;
      ++j;
    }
    const bool now = Apply(op, inA, inB);
    if (now != inOut) {
      if (now) {
        start = x;
      } else if (x > start) {
        // Touching input spans such as {0, 5} and {5, 10} close and reopen the output at 5;
        // joining them here gives {0, 10}, so equal pixel sets keep equal span lists.
        if (!out.empty() && out.back().x2 == start)
          out.back().x2 = x;
        else
          out.push_back({start, x});
      }
      inOut = now;
    }
  }
  return out;
}

// A non-horizontal polygon side stored with yTop < yBottom; direction remembers which way the
// outline ran, for the winding rule.
struct Edge {
  int64_t xTop, yTop, xBottom, yBottom;
  int direction;  // +1 going down, -1 going up
};

// The first pixel whose centre lies at or right of the edge's crossing of row y.
int64_t CrossingPixel(const Edge& e, int64_t y) {
  // The crossing is taken at the row's centre, y + 0.5, and everything is scaled by 2 * dy to stay
  // in exact integers. For the edge (0, 0) to (4, 2) at row 0 the crossing is x = 1; the scaled
  // value is 4, and the ceiling of (4 - 2) / 4 is 1, the pixel whose centre is 1.5.
  const int64_t dy = e.yBottom - e.yTop;
  const int64_t dx = e.xBottom - e.xTop;
  const int64_t twiceCrossingTimesDy = 2 * e.xTop * dy + (2 * y + 1 - 2 * e.yTop) * dx;
  return CeilDiv(twiceCrossingTimesDy - dy, 2 * dy);
}

std::vector<Span> RowSpans(const std::vector<const Edge*>& active, int64_t y, PolygonFillRule rule) {
  struct Crossing {
    int64_t x;
    int direction;
  };
  std::vector<Crossing> xs;
  xs.reserve(active.size());
  for (const Edge* e : active) xs.push_back({CrossingPixel(*e, y), e->direction});
  std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
  std::vector<Span> spans;
  auto add = [&](int64_t x1, int64_t x2) {
    // Two crossings can round to the same pixel, which leaves nothing between them to fill.
    if (x2 <= x1) return;
    if (!spans.empty() && spans.back().x2 >= x1)
      spans.back().x2 = int32_t(std::max<int64_t>(spans.back().x2, x2));
    else
      spans.push_back({int32_t(x1), int32_t(x2)});
  };
  if (rule == PolygonFillRule::Alternate) {
    // Sorted crossings pair up as entry and exit, so an area enclosed twice becomes a hole.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) add(xs[k].x, xs[k + 1].x);
  } else {
    // The count is the signed number of outlines around the current position, and a span lasts
    // while it is nonzero. Two nested outlines in the same direction count 1, 2, 1, 0 and fill as
    // one span, where the alternate rule leaves the inner one open.
    int winding = 0;
    int64_t start = 0;
    for (const Crossing& c : xs) {
      const int before = winding;
      winding += c.direction;
      if (before == 0 && winding != 0) start = c.x;
      if (before != 0 && winding == 0) add(start, c.x);
    }
  }
  return spans;
}

}  // namespace

Region Region::FromBands(std::vector<RegionBand> bands) {
  Region r;
  for (RegionBand& b : bands) {
    if (b.spans.empty() || b.bottom <= b.top) continue;
    // The bottom must meet the next top, so equal spans on either side of a dropped empty band
    // stay separate bands.
    if (!r.bands_.empty() && r.bands_.back().bottom == b.top && r.bands_.back().spans == b.spans) {
      r.bands_.back().bottom = b.bottom;
      continue;
    }
    r.bands_.push_back(std::move(b));
  }
  return r;
}

Region Region::FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Region r;
  if (left < right && top < bottom) r.bands_.push_back({top, bottom, {{left, right}}});
  return r;
}

namespace {

// The bands of the polygons within rows first <= y < end.
std::vector<RegionBand> PolygonBands(const POINT* points, const int* counts, int polygonCount, PolygonFillRule rule,
                                     int64_t first, int64_t end) {
  std::vector<Edge> edges;
  const POINT* p = points;
  for (int k = 0; k < polygonCount; ++k) {
    const int n = counts[k];
    // An empty polygon takes no points, so the point pointer stays where it is for the next one.
    if (n <= 0) continue;
    for (int i = 0; i < n; ++i) {
      const POINT& a = p[i];
      // The modulus joins the last point back to the first, which closes the outline.
      const POINT& b = p[(i + 1) % n];
      const int64_t ax = Clamp(a.x), ay = Clamp(a.y), bx = Clamp(b.x), by = Clamp(b.y);
      // A horizontal side never crosses a row's centre line, and skipping it keeps dy above zero
      // for the division in CrossingPixel.
      if (ay == by) continue;
      if (ay < by)
        edges.push_back({ax, ay, bx, by, 1});
      else
        edges.push_back({bx, by, ax, ay, -1});
    }
    p += n;
  }
  if (edges.empty()) return {};
  // Between two successive vertex rows the set of crossed edges stays the same; when all of
  // them are vertical every row of the stretch is alike and makes one band.
  std::vector<int64_t> events;
  for (const Edge& e : edges) {
    events.push_back(e.yTop);
    events.push_back(e.yBottom);
  }
  std::sort(events.begin(), events.end());
  events.erase(std::unique(events.begin(), events.end()), events.end());
  std::vector<RegionBand> bands;
  std::vector<const Edge*> active;
  for (size_t k = 0; k + 1 < events.size(); ++k) {
    // Rows outside the asked range are cut off here, before any spans are computed; this is what
    // makes PolygonTouchesRect cheap for tall shapes.
    const int64_t y0 = std::max(events[k], first), y1 = std::min(events[k + 1], end);
    if (y0 >= y1) continue;
    active.clear();
    bool allVertical = true;
    for (const Edge& e : edges)
      if (e.yTop <= y0 && e.yBottom >= y1) {
        active.push_back(&e);
        if (e.xTop != e.xBottom) allVertical = false;
      }
    if (active.empty()) continue;
    if (allVertical) {
      bands.push_back({int32_t(y0), int32_t(y1), RowSpans(active, y0, rule)});
      continue;
    }
    for (int64_t y = y0; y < y1; ++y) bands.push_back({int32_t(y), int32_t(y + 1), RowSpans(active, y, rule)});
  }
  return bands;
}

}  // namespace

Region Region::FromPolygons(const POINT* points, const int* counts, int polygonCount, PolygonFillRule rule) {
  // The extreme limits leave the rows uncut.
  return FromBands(PolygonBands(points, counts, polygonCount, rule, INT64_MIN, INT64_MAX));
}

bool Region::PolygonTouchesRect(const POINT* points, int count, PolygonFillRule rule, const RECT& rect) {
  RECT q = rect;
  if (q.left > q.right) std::swap(q.left, q.right);
  if (q.top > q.bottom) std::swap(q.top, q.bottom);
  if (q.left == q.right || q.top == q.bottom) return false;
  return FromBands(PolygonBands(points, &count, 1, rule, q.top, q.bottom)).IntersectsRect(q);
}

namespace {

// A rectangle with elliptic corners, clamped: its rows run from t to b.
struct RoundRectROWS {
  double l, t, r, b, rx, ry;
  RoundRectROWS(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth, int32_t cornerHeight) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    l = double(Clamp(left));
    t = double(Clamp(top));
    r = double(Clamp(right));
    b = double(Clamp(bottom));
    // The corner size is a full width, so half of it is the radius, capped at half the side so
    // that opposite corners meet at most. At the cap on both axes the shape is an ellipse.
    rx = std::min(std::fabs(double(cornerWidth)) / 2, (r - l) / 2);
    ry = std::min(std::fabs(double(cornerHeight)) / 2, (b - t) / 2);
  }
  // The covered columns [x1, x2) of row y (pixel centres inside); x2 <= x1 when none are.
  // A row nearer the straight middle never covers less than one farther from it.
  void Span(int64_t y, int64_t* x1, int64_t* x2) const {
    const double yc = double(y) + 0.5;
    // The vertical distance from the row's centre to the nearer line of corner centres; it stays 0
    // in the straight middle, where the full width is covered. For a 10 by 10 ellipse, row 0 has
    // dy = 4.5 and a half width of about 2.18, so the columns are [3, 7).
    double dy = 0;
    if (yc < t + ry)
      dy = t + ry - yc;
    else if (yc > b - ry)
      dy = yc - (b - ry);
    double halfWidth = rx;
    if (dy > 0 && ry > 0) halfWidth = rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry)));
    *x1 = int64_t(std::ceil(l + rx - halfWidth - 0.5));
    *x2 = int64_t(std::ceil(r - rx + halfWidth - 0.5));
  }
};

}  // namespace

Region Region::FromRoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                             int32_t cornerHeight) {
  const RoundRectROWS rr(left, top, right, bottom, cornerWidth, cornerHeight);
  std::vector<RegionBand> bands;
  for (int64_t y = int64_t(rr.t); y < int64_t(rr.b); ++y) {
    int64_t x1 = 0, x2 = 0;
    rr.Span(y, &x1, &x2);
    RegionBand band{int32_t(y), int32_t(y + 1), {}};
    if (x2 > x1) band.spans.push_back({int32_t(x1), int32_t(x2)});
    bands.push_back(std::move(band));
  }
  return FromBands(std::move(bands));
}

bool Region::RoundRectTouchesRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                                  int32_t cornerHeight, const RECT& rect) {
  RECT q = rect;
  if (q.left > q.right) std::swap(q.left, q.right);
  if (q.top > q.bottom) std::swap(q.top, q.bottom);
  if (q.left == q.right || q.top == q.bottom) return false;
  const RoundRectROWS rr(left, top, right, bottom, cornerWidth, cornerHeight);
  // Here y1 is the last row to test, not one past it. The clamps below need y0 <= y1, which the
  // next check ensures.
  const int64_t y0 = std::max<int64_t>(int64_t(rr.t), q.top), y1 = std::min<int64_t>(int64_t(rr.b), q.bottom) - 1;
  if (y0 > y1) return false;
  // Spans widen toward the straight middle rows, so the widest of the asked rows is at an end
  // of them or at an end of the middle; its span holds every other row's.
  const int64_t middle[2] = {int64_t(std::ceil(rr.t + rr.ry - 0.5)), int64_t(std::floor(rr.b - rr.ry - 0.5))};
  for (int64_t y : {y0, y1, std::clamp(middle[0], y0, y1), std::clamp(middle[1], y0, y1)}) {
    int64_t x1 = 0, x2 = 0;
    rr.Span(y, &x1, &x2);
    if (x2 > x1 && x1 < q.right && x2 > q.left) return true;
  }
  return false;
}

Region Region::FromEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Reversed corners give negative sizes, which the constructor takes by their absolute value.
  return FromRoundRect(left, top, right, bottom, right - left, bottom - top);
}

Region Region::Combine(const Region& a, const Region& b, RegionOp op) {
  if (op == RegionOp::Copy) return a;
  std::vector<int32_t> ys;
  for (const RegionBand& band : a.bands_) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  for (const RegionBand& band : b.bands_) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  std::sort(ys.begin(), ys.end());
  // Between successive values neither region starts or ends a band, so each slice has one fixed
  // span list per region.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  static const std::vector<Span> kNone;
  std::vector<RegionBand> out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
    // Bands ending at or above y0 were passed over already, so a top at or above y0 means that the
    // band covers the whole slice. The indices only move forward because the slices come top-down.
    const bool hasA = ia < a.bands_.size() && a.bands_[ia].top <= y0;
    const bool hasB = ib < b.bands_.size() && b.bands_[ib].top <= y0;
    if (!hasA && !hasB) continue;
    out.push_back({y0, y1, CombineSpans(hasA ? a.bands_[ia].spans : kNone, hasB ? b.bands_[ib].spans : kNone, op)});
  }
  return FromBands(std::move(out));
}

RECT Region::Box() const {
  if (bands_.empty()) return {0, 0, 0, 0};
  RECT r{INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
  for (const RegionBand& b : bands_) {
    // Kept bands always have spans, sorted left to right, so the first and last give the extremes.
    r.left = std::min(r.left, b.spans.front().x1);
    r.right = std::max(r.right, b.spans.back().x2);
  }
  return r;
}

const RegionBand* Region::BandAt(int32_t y) const {
  // Finds the first band ending below row y; if it starts after y, the row lies in a gap between
  // bands.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                             [](int32_t v, const RegionBand& b) { return v < b.bottom; });
  if (it == bands_.end() || it->top > y) return nullptr;
  return &*it;
}

bool Region::Contains(int32_t x, int32_t y) const {
  const RegionBand* band = BandAt(y);
  if (!band) return false;
  // The same search along x: the first span ending right of x is the only one that can hold it.
  auto it = std::upper_bound(band->spans.begin(), band->spans.end(), x,
                             [](int32_t v, const Span& s) { return v < s.x2; });
  return it != band->spans.end() && it->x1 <= x;
}

bool Region::IntersectsRect(const RECT& rect) const {
  RECT r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left == r.right || r.top == r.bottom) return false;
  for (const RegionBand& b : bands_) {
    if (b.bottom <= r.top) continue;
    // Bands run top-down, so no later one can reach the rectangle either.
    if (b.top >= r.bottom) break;
    for (const Span& s : b.spans)
      if (s.x1 < r.right && s.x2 > r.left) return true;
  }
  return false;
}

void Region::Offset(int32_t dx, int32_t dy) {
  // Moving everything by one amount keeps order, gaps and merging intact, so the bands need no
  // rebuild.
  for (RegionBand& b : bands_) {
    b.top += dy;
    b.bottom += dy;
    for (Span& s : b.spans) {
      s.x1 += dx;
      s.x2 += dx;
    }
  }
}

}  // namespace platform
