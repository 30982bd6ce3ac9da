#pragma once
// Shared fixture of the rasterizer tests: paths in 24.8 device units drawn by the engine into
// a memory surface and by cairo (the independent reference) into an A8 mask of the same size.
// Engine coordinate v maps to cairo v / 256 + 0.5: engine pixel i covers [i − ½, i + ½) and
// cairo pixel i covers [i, i + 1).

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "graphics/core/pathtypes.h"
#include "graphics/core/softdevice.h"
#include "platform/surface.h"

namespace coretest {

struct Path {
  std::vector<POINT> points;
  std::vector<uint8_t> types;
  void Move(int x, int y) { Add(x, y, 6); }
  void Line(int x, int y) { Add(x, y, 2); }
  void Cubic(int x1, int y1, int x2, int y2, int x3, int y3) {
    Add(x1, y1, 4);
    Add(x2, y2, 4);
    Add(x3, y3, 4);
  }
  // One quadratic run: control points then the end point, all typed 8.
  void QuadRun(const std::vector<POINT>& controlsThenEnd) {
    for (const POINT& p : controlsThenEnd) Add(p.x, p.y, 8);
  }
  void Add(int x, int y, uint8_t t) {
    points.push_back({x, y});
    types.push_back(t);
  }
  int count() const { return int(points.size()); }
};

// Builds the same path in cairo: subpaths closed, quadratic runs with implied midpoints.
inline void AddToCairo(cairo_t* cr, const Path& p, bool close) {
  auto X = [](int32_t v) { return v / 256.0 + 0.5; };
  double cx = 0, cy = 0;
  const int n = p.count();
  for (int i = 0; i < n; ++i) {
    const uint8_t t = p.types[i];
    const POINT& q = p.points[i];
    if (i == 0 || t == kPathMoveTo) {
      if (i && close) cairo_close_path(cr);
      cairo_move_to(cr, X(q.x), X(q.y));
    } else if (t == kPathCubicTo && i + 2 < n) {
      cairo_curve_to(cr, X(q.x), X(q.y), X(p.points[i + 1].x), X(p.points[i + 1].y),
                     X(p.points[i + 2].x), X(p.points[i + 2].y));
      i += 2;
    } else if (t == kPathQuadTo) {
      int j = i;
      while (j + 1 < n && p.types[j + 1] == kPathQuadTo) ++j;
      for (int k = i; k < j; ++k) {
        cairo_get_current_point(cr, &cx, &cy);
        double kx = X(p.points[k].x), ky = X(p.points[k].y);
        double ex, ey;
        if (k + 1 == j) {
          ex = X(p.points[j].x);
          ey = X(p.points[j].y);
        } else {
          // The scan converter's implied midpoint rounds toward zero.
          ex = X((p.points[k].x + p.points[k + 1].x) / 2);
          ey = X((p.points[k].y + p.points[k + 1].y) / 2);
        }
        cairo_curve_to(cr, cx + 2.0 / 3 * (kx - cx), cy + 2.0 / 3 * (ky - cy),
                       ex + 2.0 / 3 * (kx - ex), ey + 2.0 / 3 * (ky - ey), ex, ey);
      }
      i = j;
    } else {
      cairo_line_to(cr, X(q.x), X(q.y));
    }
  }
  if (close) cairo_close_path(cr);
}

// An 8-bit coverage mask from cairo.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> cover;
  uint8_t at(int x, int y) const { return cover[size_t(y) * width + x]; }
};

enum class CairoOp { kFill, kStroke };
struct StrokeSpec {
  double width = 1;  // pixels
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miterLimit = 5.0;
  bool closed = false;
};

// The engine includes every pixel an edge passes through, even where the edge only grazes it
// (a sliver no sample grid sees), and flattens curves to within 1/10 pixel: the coverage side
// of the comparison therefore renders at kCoverScale subpixels per pixel and also counts what
// lies within one subpixel (1/8 pixel) of cairo's area.
constexpr int kCoverScale = 8;

// scale > 1 renders at that many subpixels per pixel and keeps for each pixel the largest
// coverage of its subpixels, so that slivers too thin for one sample grid still show.
inline Mask CairoMask(int w, int h, const Path& path, bool winding, cairo_antialias_t aa,
                      CairoOp op = CairoOp::kFill, const StrokeSpec& stroke = {}, int scale = 1) {
  const int sw = w * scale, sh = h * scale;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  cairo_set_antialias(cr, aa);
  cairo_set_tolerance(cr, 0.001);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  if (op == CairoOp::kFill) {
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    AddToCairo(cr, path, true);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, stroke.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, stroke.join);
    cairo_set_miter_limit(cr, stroke.miterLimit);
    AddToCairo(cr, path, stroke.closed);
    cairo_stroke(cr);
  }
  cairo_surface_flush(s);
  Mask m;
  m.width = w;
  m.height = h;
  m.cover.resize(size_t(w) * h);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // With scale > 1 every subpixel also counts for its neighbours: 1/scale pixel of slack.
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      uint8_t v = data[size_t(y) * stride + x];
      if (scale > 1)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int yy = y + dy, xx = x + dx;
            if (yy >= 0 && yy < sh && xx >= 0 && xx < sw) v = std::max(v, data[size_t(yy) * stride + xx]);
          }
      uint8_t& c = m.cover[size_t(y / scale) * w + x / scale];
      c = std::max(c, v);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return m;
}

// A SoftDC whose logical units are 24.8 device units (window extent 256, viewport extent 1).
struct Canvas {
  platform::Surface surface;
  SoftDC dc;
  Canvas(int w, int h) : surface(w, h, 0), dc(&surface) {
    dc.windowExtentX = dc.windowExtentY = 256;
    dc.viewportExtentX = dc.viewportExtentY = 1;
  }
  bool lit(int x, int y) const { return surface.at(x, y) != 0; }
  int CountLit() const {
    int n = 0;
    for (int y = 0; y < surface.height(); ++y)
      for (int x = 0; x < surface.width(); ++x) n += lit(x, y);
    return n;
  }
};

// Engine pixels against cairo: every pixel whose centre lies inside the path must be ours, and
// every pixel of ours must have coverage in cairo's anti-aliased rendering. Cairo's
// CAIRO_ANTIALIAS_NONE mask gives the centre-sampled pixels; where it and ours disagree the
// centre is asked of cairo_in_fill / cairo_in_stroke, since the mono rasterizer rounds edge
// positions. Returns a description of the first disagreements, empty when they agree.
inline std::string CompareWithCairo(const Canvas& c, const Path& path, bool winding,
                                    const Mask& centre, const Mask& coverage,
                                    CairoOp op = CairoOp::kFill, const StrokeSpec& stroke = {}) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_set_tolerance(cr, 0.001);
  cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_width(cr, stroke.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, stroke.join);
  cairo_set_miter_limit(cr, stroke.miterLimit);
  AddToCairo(cr, path, op == CairoOp::kFill || stroke.closed);
  std::string out;
  int missing = 0, extra = 0;
  for (int y = 0; y < c.surface.height(); ++y)
    for (int x = 0; x < c.surface.width(); ++x) {
      const bool ours = c.lit(x, y);
      if (centre.at(x, y) && !ours) {
        const bool in = op == CairoOp::kFill ? cairo_in_fill(cr, x + 0.5, y + 0.5)
                                             : cairo_in_stroke(cr, x + 0.5, y + 0.5);
        if (in && missing++ < 5) out += "missing (" + std::to_string(x) + "," + std::to_string(y) + ") ";
      }
      if (ours && coverage.at(x, y) == 0 && extra++ < 5)
        out += "extra (" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  if (missing || extra)
    out += "[" + std::to_string(missing) + " missing, " + std::to_string(extra) + " extra]";
  return out;
}

// Random coordinates in 24.8 that never lie exactly on a pixel boundary line (v ≡ 128 mod
// 256), where the half-open pixel rule and area coverage disagree by definition.
inline int32_t RandomCoord(std::mt19937& rng, int32_t lo, int32_t hi) {
  int32_t v = std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  if ((v & 255) == 128) ++v;
  return v;
}

// A random path of several subpaths mixing lines, quadratic runs and cubic segments.
inline Path RandomPath(std::mt19937& rng, int w, int h) {
  Path p;
  const int32_t W = w * 256, H = h * 256;
  auto X = [&] { return RandomCoord(rng, 256, W - 512); };
  auto Y = [&] { return RandomCoord(rng, 256, H - 512); };
  const int subpaths = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int s = 0; s < subpaths; ++s) {
    p.Move(X(), Y());
    const int pieces = std::uniform_int_distribution<int>(2, 7)(rng);
    for (int k = 0; k < pieces; ++k) {
      switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: p.Line(X(), Y()); break;
        case 1: p.Cubic(X(), Y(), X(), Y(), X(), Y()); break;
        default: {
          std::vector<POINT> run;
          const int controls = std::uniform_int_distribution<int>(1, 3)(rng);
          for (int c = 0; c <= controls; ++c) run.push_back({X(), Y()});
          p.QuadRun(run);
        }
      }
    }
  }
  return p;
}

}  // namespace coretest
