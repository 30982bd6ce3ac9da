// Pixels, lines and filled shapes with the pen, the brush and the binary raster operation.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/rop3.h"

using namespace platform;

namespace {

// The ternary operation that applies a binary pen operation with the pen (or brush) as pattern.
uint8_t TernaryOfBinary(int rop2) {
  const unsigned table = unsigned(rop2 - 1) & 15;
  uint8_t index = 0;
  for (int k = 0; k < 8; ++k) {
    const int p = k >> 2, d = k & 1;
    if ((table >> ((p << 1) | d)) & 1) index |= uint8_t(1 << k);
  }
  return index;
}

bool Visible(const DeviceContextObject& dc, const Raster& r, int x, int y) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return false;
  return !dc.state.clip || dc.state.clip->Contains(x, y);
}

struct PenPlotter {
  DeviceContextObject* dc;
  Raster target;
  Pixel32 colour;
  uint8_t index;
  int width;
  void Plot(int x, int y) const {
    if (width <= 1) {
      if (Visible(*dc, target, x, y)) {
        Pixel32& p = target.row(y)[x];
        p = Rop3Apply(index, colour, 0, p) & 0x00FFFFFF;
      }
      return;
    }
    // The pen's square, cut to the target first: a wide pen far outside costs nothing.
    const int x0 = x - width / 2, y0 = y - width / 2;
    const int xa = std::max(x0, 0), xb = std::min(x0 + width, target.width);
    const int ya = std::max(y0, 0), yb = std::min(y0 + width, target.height);
    for (int yy = ya; yy < yb; ++yy)
      for (int xx = xa; xx < xb; ++xx)
        if (Visible(*dc, target, xx, yy)) {
          Pixel32& p = target.row(yy)[xx];
          p = Rop3Apply(index, colour, 0, p) & 0x00FFFFFF;
        }
  }
};

bool MakePlotter(DeviceContextObject& dc, PenPlotter* out) {
  PenObject* pen = AsPen(dc.state.pen);
  if (!pen || pen->style == PS_NULL) return false;
  const Raster target = dc.raster();
  if (!target.valid()) return false;
  Pixel32 colour = ColorToPixel(&dc, pen->color);
  if (target.mono) colour = NearestMono(colour);
  *out = {&dc, target, colour, TernaryOfBinary(dc.state.rop2), pen->width};
  return true;
}

// A line that reaches this far beyond the target (plus the pen's width) is cut to the target
// before it is walked; lines within it are walked whole, pixel for pixel.
constexpr int kLineWalkMargin = 64;

// Cuts the segment to the box by its parameter (Liang-Barsky); false when nothing is left.
bool CutSegment(double box[4], double* x0, double* y0, double* x1, double* y1) {
  double t0 = 0, t1 = 1;
  const double dx = *x1 - *x0, dy = *y1 - *y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x0 - box[0], box[2] - *x0, *y0 - box[1], box[3] - *y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ax = *x0 + t0 * dx, ay = *y0 + t0 * dy, bx = *x0 + t1 * dx, by = *y0 + t1 * dy;
  *x0 = ax, *y0 = ay, *x1 = bx, *y1 = by;
  return true;
}

// Every pixel of the line from (x0, y0) toward (x1, y1), the end point excluded.
void DrawLine(const PenPlotter& pen, int x0, int y0, int x1, int y1) {
  const int reach = kLineWalkMargin + std::max(pen.width, 1);
  const int left = -reach, top = -reach, right = pen.target.width + reach, bottom = pen.target.height + reach;
  if (std::min(x0, x1) < left || std::max(x0, x1) > right || std::min(y0, y1) < top || std::max(y0, y1) > bottom) {
    double box[4] = {double(left), double(top), double(right), double(bottom)};
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (!CutSegment(box, &ax, &ay, &bx, &by)) return;
    x0 = int(std::lround(ax)), y0 = int(std::lround(ay)), x1 = int(std::lround(bx)), y1 = int(std::lround(by));
  }
  const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  // Lines far outside any device are not walked pixel by pixel.
  if (dx > (int64_t(1) << 24) || dy > (int64_t(1) << 24)) return;
  int64_t err = dx - dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    pen.Plot(x, y);
    const int64_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

constexpr uint8_t kRop3PatCopy = 0xF0;

void FillRegion(DeviceContextObject& dc, const Region& region, HBRUSH brush, uint8_t index) {
  if (region.empty()) return;
  // A hollow brush leaves the inside alone under every raster operation, those that ignore the
  // brush (R2_NOT) included.
  if (BrushObject* b = AsBrush(brush); b && b->style == BrushStyle::Null) return;
  // Only the part over the target is blitted: a region may reach far beyond it.
  const RECT box = region.Box();
  const Raster target = dc.raster();
  const int left = std::max<int>(box.left, 0), top = std::max<int>(box.top, 0);
  const int right = std::min<int>(box.right, target.width), bottom = std::min<int>(box.bottom, target.height);
  if (left >= right || top >= bottom) return;
  // A solid brush copied onto the target (the pen's colour, R2_COPYPEN) fills the region's
  // spans within the clip straight, without the blit's per-row set-up.
  if (BrushObject* b = AsBrush(brush); b && b->style == BrushStyle::Solid && index == kRop3PatCopy) {
    Pixel32 p = ColorToPixel(&dc, b->color);
    if (target.mono) p = NearestMono(p);
    for (const RegionBand& band : region.bands())
      for (int y = std::max<int>(band.top, top); y < std::min<int>(band.bottom, bottom); ++y) {
        Pixel32* out = target.row(y);
        for (const Span& span : band.spans)
          ForEachVisibleSpan(dc, target, y, span.x1, span.x2, [&](int a, int e) { std::fill(out + a, out + e, p); });
      }
    return;
  }
  std::optional<Region> saved = dc.state.clip;
  dc.state.clip = saved ? Region::Combine(*saved, region, RegionOp::And) : region;
  BlitCore(dc, left, top, right - left, bottom - top, nullptr, 0, 0, 0, 0, index, false, brush);
  dc.state.clip = std::move(saved);
}

// Sorted disjoint spans with touching ones joined.
void JoinSpans(const std::vector<Span>& in, std::vector<Span>* out) {
  out->clear();
  for (const Span& s : in) {
    if (!out->empty() && out->back().x2 >= s.x1)
      out->back().x2 = std::max(out->back().x2, s.x2);
    else
      out->push_back(s);
  }
}

// a ∩ b of sorted disjoint spans.
void IntersectSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>* out) {
  out->clear();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int32_t x1 = std::max(a[i].x1, b[j].x1), x2 = std::min(a[i].x2, b[j].x2);
    if (x1 < x2) out->push_back({x1, x2});
    (a[i].x2 < b[j].x2) ? ++i : ++j;
  }
}

// a minus b, where b lies within a.
void SubtractSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>* out) {
  out->clear();
  size_t j = 0;
  for (const Span& s : a) {
    int32_t x = s.x1;
    while (j < b.size() && b[j].x2 <= s.x1) ++j;
    for (size_t k = j; k < b.size() && b[k].x1 < s.x2; ++k) {
      if (b[k].x1 > x) out->push_back({x, b[k].x1});
      x = std::max(x, b[k].x2);
    }
    if (x < s.x2) out->push_back({x, s.x2});
  }
}

// ---- Wide lines of geometric pens ----------------------------------------------------------
// The stroke is built as convex pieces (a quadrilateral per segment, the caps and the joins) and
// discs, and the pixels whose centres fall inside any piece are drawn once, so a raster operation
// such as R2_XORPEN meets each pixel of the line a single time. Coordinates are those of the
// points: pixel (x, y) has its centre at (x, y).

// Miters longer than this many line widths are drawn as bevels.
constexpr double kMiterLimit = 10.0;

struct StrokePOINT {
  double x, y;
};

class StrokeCOVER {
 public:
  StrokeCOVER(int width, int height) : width_(width), rows_(size_t(std::max(height, 0))) {}

  // Pixel centres x with left <= x < right, each row y with top <= y < bottom.
  void AddConvex(const StrokePOINT* p, int n) {
    double minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < n; ++i) minY = std::min(minY, p[i].y), maxY = std::max(maxY, p[i].y);
    const int64_t y0 = std::max<int64_t>(0, int64_t(std::ceil(minY)));
    const int64_t y1 = std::min<int64_t>(int64_t(rows_.size()), int64_t(std::ceil(maxY)));
    for (int64_t y = y0; y < y1; ++y) {
      const double yc = double(y);
      double xl = INFINITY, xr = -INFINITY;
      for (int i = 0; i < n; ++i) {
        const StrokePOINT& a = p[i];
        const StrokePOINT& b = p[(i + 1) % n];
        if (a.y == b.y || yc < std::min(a.y, b.y) || yc > std::max(a.y, b.y)) continue;
        const double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
        xl = std::min(xl, x), xr = std::max(xr, x);
      }
      AddSpan(y, xl, xr);
    }
  }

  void AddDisc(double cx, double cy, double r) {
    const int64_t y0 = std::max<int64_t>(0, int64_t(std::ceil(cy - r)));
    const int64_t y1 = std::min<int64_t>(int64_t(rows_.size()), int64_t(std::ceil(cy + r)));
    for (int64_t y = y0; y < y1; ++y) {
      const double dy = double(y) - cy, d2 = r * r - dy * dy;
      if (d2 <= 0) continue;
      const double dx = std::sqrt(d2);
      AddSpan(y, cx - dx, cx + dx);
    }
  }

  Region Make() {
    std::vector<RegionBand> bands;
    std::vector<Span> joined;
    for (size_t y = 0; y < rows_.size(); ++y) {
      if (rows_[y].empty()) continue;
      std::sort(rows_[y].begin(), rows_[y].end(), [](const Span& a, const Span& b) { return a.x1 < b.x1; });
      JoinSpans(rows_[y], &joined);
      bands.push_back({int32_t(y), int32_t(y + 1), joined});
    }
    return Region::FromBands(std::move(bands));
  }

 private:
  void AddSpan(int64_t y, double xl, double xr) {
    if (!(xl < xr)) return;
    const double a = std::clamp(std::ceil(xl), 0.0, double(width_)), b = std::clamp(std::ceil(xr), 0.0, double(width_));
    if (a < b) rows_[size_t(y)].push_back({int32_t(a), int32_t(b)});
  }

  int width_;
  std::vector<std::vector<Span>> rows_;
};

// The pieces of a stroke along p (closed: round to the start) with the pen's width, caps and
// joins; p holds no two equal points in a row.
void AddStroke(StrokeCOVER& cover, const PenObject& pen, const std::vector<StrokePOINT>& p, bool closed) {
  const double h = pen.width / 2.0;
  const size_t n = p.size();
  if (n == 1) {
    // A dot: the cap's shape around the point.
    if (pen.endCap == PS_ENDCAP_ROUND) cover.AddDisc(p[0].x, p[0].y, h);
    else if (pen.endCap == PS_ENDCAP_SQUARE) {
      const StrokePOINT sq[4] = {{p[0].x - h, p[0].y - h}, {p[0].x + h, p[0].y - h}, {p[0].x + h, p[0].y + h}, {p[0].x - h, p[0].y + h}};
      cover.AddConvex(sq, 4);
    }
  } else {
    const size_t segments = closed ? n : n - 1;
    // Unit direction and normal of each segment.
    std::vector<StrokePOINT> d(segments), nrm(segments);
    for (size_t i = 0; i < segments; ++i) {
      const StrokePOINT& a = p[i];
      const StrokePOINT& b = p[(i + 1) % n];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      d[i] = {(b.x - a.x) / len, (b.y - a.y) / len};
      nrm[i] = {-d[i].y, d[i].x};
      const StrokePOINT quad[4] = {{a.x + nrm[i].x * h, a.y + nrm[i].y * h}, {b.x + nrm[i].x * h, b.y + nrm[i].y * h},
                                   {b.x - nrm[i].x * h, b.y - nrm[i].y * h}, {a.x - nrm[i].x * h, a.y - nrm[i].y * h}};
      cover.AddConvex(quad, 4);
    }
    // Joins where two segments meet.
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1); ++k) {
      const size_t in = (k + segments - 1) % segments, out = k % segments;
      const StrokePOINT& v = p[k];
      if (pen.join == PS_JOIN_ROUND) {
        cover.AddDisc(v.x, v.y, h);
        continue;
      }
      const double cross = d[in].x * d[out].y - d[in].y * d[out].x;
      if (cross == 0) continue;  // straight on, or back along itself: nothing sticks out
      // The outer side is away from the turn.
      const double s = cross > 0 ? -1 : 1;
      const StrokePOINT o1{nrm[in].x * s, nrm[in].y * s}, o2{nrm[out].x * s, nrm[out].y * s};
      const StrokePOINT e1{v.x + o1.x * h, v.y + o1.y * h}, e2{v.x + o2.x * h, v.y + o2.y * h};
      const double bx = o1.x + o2.x, by = o1.y + o2.y, bl = std::hypot(bx, by);
      // cos of half the angle between the two outer normals: the sine of half the corner's angle.
      const double c = bl > 0 ? (bx * o1.x + by * o1.y) / bl : 0;
      if (pen.join == PS_JOIN_MITER && c > 0 && 1 / c <= kMiterLimit) {
        const double m = h / c;
        const StrokePOINT piece[4] = {v, e1, {v.x + bx / bl * m, v.y + by / bl * m}, e2};
        cover.AddConvex(piece, 4);
      } else {
        const StrokePOINT piece[3] = {v, e1, e2};
        cover.AddConvex(piece, 3);
      }
    }
    if (!closed) {
      // Caps at both ends, d pointing out of the line.
      const StrokePOINT ends[2][2] = {{p[0], {-d[0].x, -d[0].y}}, {p[n - 1], d[segments - 1]}};
      for (const auto& e : ends) {
        const StrokePOINT& v = e[0];
        const StrokePOINT& out = e[1];
        if (pen.endCap == PS_ENDCAP_ROUND) cover.AddDisc(v.x, v.y, h);
        else if (pen.endCap == PS_ENDCAP_SQUARE) {
          const StrokePOINT nn{-out.y * h, out.x * h}, dd{out.x * h, out.y * h};
          const StrokePOINT cap[4] = {{v.x + nn.x, v.y + nn.y}, {v.x + nn.x + dd.x, v.y + nn.y + dd.y},
                                      {v.x - nn.x + dd.x, v.y - nn.y + dd.y}, {v.x - nn.x, v.y - nn.y}};
          cover.AddConvex(cap, 4);
        }
      }
    }
  }
}

// A point appended unless it repeats the last one.
void Append(std::vector<StrokePOINT>* line, StrokePOINT q) {
  if (line->empty() || q.x != line->back().x || q.y != line->back().y) line->push_back(q);
}

// The dashes of the pen along p, measured from its first point on and across its corners (a dash
// that runs round a corner keeps its join). Only the part of each segment within `reach` of the
// target is walked dash by dash; the rest advances the pattern by whole periods.
void AddDashes(StrokeCOVER& cover, const PenObject& pen, const std::vector<StrokePOINT>& p, bool closed, double reach,
               int width, int height) {
  std::vector<double> lengths;
  double period = 0;
  for (double unit : pen.dashes) lengths.push_back(unit * pen.width), period += unit * pen.width;
  size_t entry = 0;
  double left = lengths[0];  // of the current entry
  const auto on = [&] { return entry % 2 == 0; };
  const auto next = [&] { entry = (entry + 1) % lengths.size(), left = lengths[entry]; };
  const auto skip = [&](double distance) {
    if (distance < left) {
      left -= distance;
      return;
    }
    distance -= left;
    next();
    distance = std::fmod(distance, period);
    while (distance >= left) distance -= left, next();
    left -= distance;
  };
  std::vector<std::vector<StrokePOINT>> dashes;
  std::vector<StrokePOINT> current;
  bool startsOn = false, open = false;  // the first dash begins at the first point; one is being drawn
  const auto finish = [&] {
    if (open) dashes.push_back(std::move(current));
    current.clear();
    open = false;
  };
  const size_t n = p.size(), segments = closed ? n : n - 1;
  for (size_t k = 0; k < segments; ++k) {
    const StrokePOINT a = p[k], b = p[(k + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y), ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    const auto at = [&](double t) { return StrokePOINT{a.x + ux * t, a.y + uy * t}; };
    // The part of the segment within the target grown by reach (Liang-Barsky).
    double t0 = 0, t1 = length;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double edges[4][2] = {{-dx, a.x + reach}, {dx, width + reach - a.x}, {-dy, a.y + reach}, {dy, height + reach - a.y}};
    for (const auto& e : edges) {
      if (e[0] == 0) {
        if (e[1] < 0) t1 = -1;
        continue;
      }
      const double r = e[1] / e[0] * length;
      if (e[0] < 0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
    }
    if (!(t0 < t1)) {
      finish();
      skip(length);
      continue;
    }
    if (t0 > 0) finish(), skip(t0);
    double t = t0;
    if (on() && !open) {
      open = true;
      if (k == 0 && t == 0) startsOn = true;
    }
    if (open) Append(&current, at(t));
    for (;;) {
      if (left > t1 - t) {
        left -= t1 - t;
        t = t1;
        if (open) Append(&current, at(t));
        break;
      }
      t += left;
      if (open) Append(&current, at(t));
      finish();
      next();
      if (on()) open = true, current.push_back(at(t));
    }
    if (t1 < length) finish(), skip(length - t1);
  }
  // A closed outline whose pattern is on at both its start and its end joins the two dashes.
  if (closed && open && startsOn && !dashes.empty()) {
    for (const StrokePOINT& q : dashes.front()) Append(&current, q);
    dashes.front() = std::move(current);
    open = false;
  } else if (closed && open && startsOn && dashes.empty()) {
    // One dash all the way round: the closed outline itself.
    AddStroke(cover, pen, p, true);
    return;
  }
  finish();
  for (const std::vector<StrokePOINT>& dash : dashes) AddStroke(cover, pen, dash, false);
}

// The outline of a polyline (closed: a polygon) drawn with the geometric pen.
void StrokeGeometric(DeviceContextObject& dc, const PenObject& pen, const POINT* points, int count, bool closed) {
  const Raster target = dc.raster();
  if (!target.valid() || count <= 0) return;
  std::vector<StrokePOINT> p;
  p.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const StrokePOINT q{double(points[i].x), double(points[i].y)};
    if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back(q);
  }
  if (closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  const double h = pen.width / 2.0;
  StrokeCOVER cover(target.width, target.height);
  // The box reached by the whole stroke; a stroke wholly outside the target costs nothing more.
  double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const StrokePOINT& q : p) minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
  const double reach = h * kMiterLimit + 1;
  if (maxX + reach < 0 || maxY + reach < 0 || minX - reach > target.width || minY - reach > target.height) return;
  if (pen.dashes.empty() || p.size() < 2) AddStroke(cover, pen, p, closed);
  else AddDashes(cover, pen, p, closed, reach, target.width, target.height);

  HBRUSH brush = CreateSolidBrush(pen.color);
  FillRegion(dc, cover.Make(), brush, TernaryOfBinary(dc.state.rop2));
  DeleteObject(brush);
}

// The geometric pen of the context when its lines are drawn as outlines, else null.
const PenObject* GeometricPen(const DeviceContextObject& dc) {
  const PenObject* pen = AsPen(dc.state.pen);
  return pen && pen->geometric && pen->style != PS_NULL && pen->width > 1 ? pen : nullptr;
}

// A region split into its inside and the pixels that touch its outside (a one-pixel outline
// drawn with the pen): a pixel is inside when its four neighbours belong to the region. Row by
// row over the bands, so that a shape costs a pass over its rows.
void SplitOutline(const Region& r, Region* inside, Region* outline) {
  const RECT box = r.Box();
  const int rows = box.bottom - box.top;
  if (r.empty() || rows <= 0) {
    *inside = *outline = Region();
    return;
  }
  static const std::vector<Span> kNone;
  std::vector<const std::vector<Span>*> row(size_t(rows) + 2, &kNone);
  std::vector<std::vector<Span>> joined(r.bands().size());
  for (size_t k = 0; k < r.bands().size(); ++k) {
    const RegionBand& b = r.bands()[k];
    JoinSpans(b.spans, &joined[k]);
    for (int32_t y = b.top; y < b.bottom; ++y) row[size_t(y - box.top) + 1] = &joined[k];
  }
  std::vector<RegionBand> inner, edge;
  std::vector<Span> eroded, a, b;
  for (int y = 0; y < rows; ++y) {
    const std::vector<Span>& here = *row[size_t(y) + 1];
    eroded.clear();
    for (const Span& s : here)
      if (s.x2 - s.x1 > 2) eroded.push_back({s.x1 + 1, s.x2 - 1});
    IntersectSpans(eroded, *row[size_t(y)], &a);
    IntersectSpans(a, *row[size_t(y) + 2], &b);
    SubtractSpans(here, b, &a);
    if (!b.empty()) inner.push_back({box.top + y, box.top + y + 1, b});
    if (!a.empty()) edge.push_back({box.top + y, box.top + y + 1, a});
  }
  *inside = Region::FromBands(std::move(inner));
  *outline = Region::FromBands(std::move(edge));
}

// A filled shape: the brush inside, the pen on the outline pixels.
BOOL FillShape(HDC h, const Region& shape) {
  DeviceContextObject* dc = AsDC(h);
  if (!dc) return FALSE;
  const uint8_t index = TernaryOfBinary(dc->state.rop2);
  PenObject* pen = AsPen(dc->state.pen);
  if (!pen || pen->style == PS_NULL) {
    FillRegion(*dc, shape, dc->state.brush, index);
    return TRUE;
  }
  Region inside, outline;
  SplitOutline(shape, &inside, &outline);
  FillRegion(*dc, inside, dc->state.brush, index);
  HBRUSH penBrush = CreateSolidBrush(pen->color);
  FillRegion(*dc, outline, penBrush, index);
  DeleteObject(penBrush);
  return TRUE;
}

}  // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return CLR_INVALID;
  const Raster r = d->raster();
  if (!r.valid() || !Visible(*d, r, x, y)) return CLR_INVALID;
  Pixel32 p = ColorToPixel(dc, color);
  if (r.mono) p = NearestMono(p);
  r.row(y)[x] = p;
  return PixelToColor(p);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return CLR_INVALID;
  const Raster r = d->raster();
  if (!r.valid() || !Visible(*d, r, x, y)) return CLR_INVALID;
  return PixelToColor(r.row(y)[x]);
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->state.position;
  d->state.position = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !position) return FALSE;
  *position = d->state.position;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  if (const PenObject* geometric = GeometricPen(*d)) {
    const POINT line[2] = {d->state.position, {x, y}};
    StrokeGeometric(*d, *geometric, line, 2, false);
  } else if (PenPlotter pen{d, {}, 0, 0, 1}; MakePlotter(*d, &pen)) {
    DrawLine(pen, d->state.position.x, d->state.position.y, x, y);
  }
  d->state.position = {x, y};
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !points || count < 2) return FALSE;
  if (const PenObject* geometric = GeometricPen(*d)) {
    StrokeGeometric(*d, *geometric, points, count, false);
    return TRUE;
  }
  PenPlotter pen{d, {}, 0, 0, 1};
  if (!MakePlotter(*d, &pen)) return TRUE;
  for (int i = 0; i + 1 < count; ++i) DrawLine(pen, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
  return TRUE;
}

namespace {

// Box corners are held within this, far beyond any device, so that their differences fit an int.
constexpr int kMaxBoxCoordinate = 1 << 29;

void HoldBox(int* left, int* top, int* right, int* bottom) {
  for (int* v : {left, top, right, bottom}) *v = std::clamp(*v, -kMaxBoxCoordinate, kMaxBoxCoordinate);
}

// Shapes whose box reaches this far beyond the target are made as polygons cut to the target
// (plus a margin, so that the cut adds no outline inside it): their regions would otherwise
// hold every row of the whole shape.
constexpr int kShapeCutMargin = 4;

bool ReachesFarOutside(const Raster& r, int left, int top, int right, int bottom) {
  const int reach = kLineWalkMargin;
  return std::min(left, right) < -reach || std::min(top, bottom) < -reach || std::max(left, right) > r.width + reach ||
         std::max(top, bottom) > r.height + reach;
}

// Sutherland-Hodgman against the target grown by the margin.
std::vector<POINT> CutPolygon(const std::vector<POINT>& in, const Raster& r) {
  const double box[4] = {-double(kShapeCutMargin), -double(kShapeCutMargin), double(r.width + kShapeCutMargin),
                         double(r.height + kShapeCutMargin)};
  std::vector<std::pair<double, double>> poly;
  for (const POINT& p : in) poly.push_back({double(p.x), double(p.y)});
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto inside = [&](const std::pair<double, double>& p) {
      switch (edge) {
        case 0: return p.first >= box[0];
        case 1: return p.second >= box[1];
        case 2: return p.first <= box[2];
        default: return p.second <= box[3];
      }
    };
    auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      const bool vertical = edge == 0 || edge == 2;
      const double limit = box[edge];
      const double t = vertical ? (limit - a.first) / (b.first - a.first) : (limit - a.second) / (b.second - a.second);
      return std::pair<double, double>{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
    };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cross(a, b));
      }
    }
    poly = std::move(out);
  }
  std::vector<POINT> result;
  for (const auto& p : poly) result.push_back({LONG(std::lround(p.first)), LONG(std::lround(p.second))});
  return result;
}

// The outline of an ellipse or round rectangle as a polygon, for shapes too large for a region.
std::vector<POINT> RoundedOutline(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const double rx = std::min(std::abs(double(cornerWidth)), double(right) - left) / 2;
  const double ry = std::min(std::abs(double(cornerHeight)), double(bottom) - top) / 2;
  const double corners[4][3] = {{right - rx, top + ry, 0}, {left + rx, top + ry, 90}, {left + rx, bottom - ry, 180},
                                {right - rx, bottom - ry, 270}};
  std::vector<POINT> out;
  constexpr int kStepsPerCorner = 256;
  for (const auto& c : corners)
    for (int i = 0; i <= kStepsPerCorner; ++i) {
      const double a = (c[2] + 90.0 * i / kStepsPerCorner) * 3.14159265358979323846 / 180;
      out.push_back({LONG(std::lround(c[0] + rx * std::cos(a))), LONG(std::lround(c[1] - ry * std::sin(a)))});
    }
  return out;
}

BOOL FillRoundedShape(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  const Raster r = d->raster();
  if (r.valid() && ReachesFarOutside(r, left, top, right, bottom)) {
    const std::vector<POINT> cut = CutPolygon(RoundedOutline(left, top, right, bottom, cornerWidth, cornerHeight), r);
    if (cut.size() < 3) return TRUE;
    return FillShape(dc, Region::FromPolygon(cut.data(), int(cut.size()), PolygonFillRule::Winding));
  }
  return FillShape(dc, Region::FromRoundRect(left, top, right, bottom, cornerWidth, cornerHeight));
}

}  // namespace

BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygonCount) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !points || !counts || polygonCount <= 0) return FALSE;
  for (int i = 0; i < polygonCount; ++i)
    if (counts[i] < 2) return FALSE;
  const PolygonFillRule rule = d->state.polyFillMode == WINDING ? PolygonFillRule::Winding : PolygonFillRule::Alternate;
  const Raster target = d->raster();
  int64_t total = 0;
  int l = 0, t = 0, r = 0, b = 0;
  for (int i = 0; i < polygonCount; ++i) total += counts[i];
  for (int64_t i = 0; i < total; ++i) {
    l = i ? std::min<int>(l, points[i].x) : points[i].x, r = i ? std::max<int>(r, points[i].x) : points[i].x;
    t = i ? std::min<int>(t, points[i].y) : points[i].y, b = i ? std::max<int>(b, points[i].y) : points[i].y;
  }
  if (target.valid() && ReachesFarOutside(target, l, t, r, b)) {
    // Each ring cut to the target keeps the fill inside it, whichever the fill rule.
    std::vector<POINT> cut;
    std::vector<int> cutCounts;
    const POINT* ring = points;
    for (int k = 0; k < polygonCount; ++k) {
      const std::vector<POINT> piece = CutPolygon(std::vector<POINT>(ring, ring + counts[k]), target);
      ring += counts[k];
      if (piece.size() < 3) continue;
      cut.insert(cut.end(), piece.begin(), piece.end());
      cutCounts.push_back(int(piece.size()));
    }
    if (!cutCounts.empty())
      FillRegion(*d, Region::FromPolygons(cut.data(), cutCounts.data(), int(cutCounts.size()), rule), d->state.brush,
                 TernaryOfBinary(d->state.rop2));
  } else {
    FillRegion(*d, Region::FromPolygons(points, counts, polygonCount, rule), d->state.brush,
               TernaryOfBinary(d->state.rop2));
  }
  if (const PenObject* geometric = GeometricPen(*d)) {
    const POINT* p = points;
    for (int k = 0; k < polygonCount; p += counts[k], ++k) StrokeGeometric(*d, *geometric, p, counts[k], true);
    return TRUE;
  }
  PenPlotter pen{d, {}, 0, 0, 1};
  if (!MakePlotter(*d, &pen)) return TRUE;
  const POINT* p = points;
  for (int k = 0; k < polygonCount; ++k) {
    const int n = counts[k];
    for (int i = 0; i < n; ++i) DrawLine(pen, p[i].x, p[i].y, p[(i + 1) % n].x, p[(i + 1) % n].y);
    p += n;
  }
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) { return PolyPolygon(dc, points, &count, 1); }

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  HoldBox(&left, &top, &right, &bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const uint8_t index = TernaryOfBinary(d->state.rop2);
  PenPlotter pen{d, {}, 0, 0, 1};
  if (!MakePlotter(*d, &pen)) {
    // Without a pen the filled area loses the right column and bottom row.
    FillRegion(*d, Region::FromRect(left, top, right - 1, bottom - 1), d->state.brush, index);
    return TRUE;
  }
  FillRegion(*d, Region::FromRect(left + 1, top + 1, right - 1, bottom - 1), d->state.brush, index);
  if (right - left < 1 || bottom - top < 1) return TRUE;
  const POINT corners[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
  if (const PenObject* geometric = GeometricPen(*d)) {
    StrokeGeometric(*d, *geometric, corners, 4, true);
    return TRUE;
  }
  if (right - left == 1 || bottom - top == 1) {
    // A one-pixel-wide rectangle is a line; the loop would plot it twice.
    DrawLine(pen, left, top, right - 1, bottom - 1);
    pen.Plot(right - 1, bottom - 1);
    return TRUE;
  }
  for (int i = 0; i < 4; ++i) DrawLine(pen, corners[i].x, corners[i].y, corners[(i + 1) % 4].x, corners[(i + 1) % 4].y);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  HoldBox(&left, &top, &right, &bottom);
  DeviceContextObject* d = AsDC(dc);
  if (d && d->raster().valid() && ReachesFarOutside(d->raster(), left, top, right, bottom))
    return FillRoundedShape(dc, left, top, right, bottom, right - left, bottom - top);
  return FillShape(dc, Region::FromEllipse(left, top, right, bottom));
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  HoldBox(&left, &top, &right, &bottom);
  return FillRoundedShape(dc, left, top, right, bottom, cornerWidth, cornerHeight);
}
