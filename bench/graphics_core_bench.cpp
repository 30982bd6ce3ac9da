// Fills of random polygons, ellipses and Bezier paths and wide strokes into a 1920x1080
// surface, ours against cairo (CAIRO_ANTIALIAS_NONE, same fill rule) doing the same work in the
// same run. Goal: fills at least 1.5x and strokes at least 1.2x cairo's throughput.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/core/lines.h"
#include "graphics/core/pathtypes.h"
#include "graphics/core/softdevice.h"

namespace {

// Both sides draw into surfaces of this size, and the scene builders place their shapes by it.
constexpr int kWidth = 1920, kHeight = 1080;

// The two vectors run in parallel: types[i] says how points[i] is used. A path opens with type 6,
// a line point is 2, and a curve takes three consecutive points of type 4.
struct Path {
  std::vector<POINT> points;  // 24.8 device units
  std::vector<uint8_t> types;
};

// The scene is the single description both sides read, so the fill rule and stroke width cannot
// drift apart. strokeWidthPx is in whole pixels and matters when stroke is set; winding false
// means even-odd.
struct Scene {
  const char* name;
  std::vector<Path> paths;
  bool stroke = false;
  int strokeWidthPx = 0;
  bool winding = false;
};

// Both bounds are included. Each scene seeds its own generator with a constant, so adding a scene
// does not disturb the others' shapes.
int32_t R(std::mt19937& rng, int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }

Scene Polygons() {
  Scene s{"graphics_fill_polygons", {}};
  std::mt19937 rng(1);
  for (int i = 0; i < 200; ++i) {
    Path p;
    // The margins equal the largest offsets below, so the points stay within the surface bounds:
    // the leftmost centre is 200 and the largest offset to the left is 200, giving x = 0 at the
    // least.
    const int cx = R(rng, 200, kWidth - 200) * 256, cy = R(rng, 150, kHeight - 150) * 256;
    for (int k = 0; k < 12; ++k) {
      p.points.push_back({cx + R(rng, -200 * 256, 200 * 256), cy + R(rng, -150 * 256, 150 * 256)});
      // The first point starts the figure and the other eleven are line ends. Random order makes
      // the outline cross itself, so the even-odd rule leaves holes that both sides must handle.
      p.types.push_back(k ? 2 : 6);
    }
    s.paths.push_back(p);
  }
  return s;
}

Scene Ellipses() {
  Scene s{"graphics_fill_ellipses", {}};
  std::mt19937 rng(2);
  for (int i = 0; i < 300; ++i) {
    Path p;
    // Thirteen points hold a start and four cubic curves of three points each.
    p.points.resize(13);
    p.types.resize(13);
    const int x = R(rng, 0, kWidth - 300), y = R(rng, 0, kHeight - 300);
    // The small addends are fractions of a pixel in 1/256 units, so the edges fall between whole
    // pixels: 37 is about 0.14 of a pixel.
    BuildEllipsePath(p.points.data(), p.types.data(), x * 256 + 37, y * 256 + 91,
                     (x + R(rng, 20, 300)) * 256 + 11, (y + R(rng, 20, 300)) * 256 + 203, -1);
    s.paths.push_back(p);
  }
  s.winding = true;
  return s;
}

Scene Beziers() {
  Scene s{"graphics_fill_beziers", {}};
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) {
    Path p;
    auto X = [&] { return R(rng, 0, kWidth * 256); };
    auto Y = [&] { return R(rng, 0, kHeight * 256); };
    p.points.push_back({X(), Y()});
    p.types.push_back(6);
    // Each of the four curves adds two control points and an end, and starts where the previous
    // one ended. The braces in push_back evaluate X() before Y(), so the order of the random draws
    // is fixed.
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 3; ++j) {
        p.points.push_back({X(), Y()});
        p.types.push_back(4);
      }
    s.paths.push_back(p);
  }
  return s;
}

Scene Strokes() {
  Scene s{"graphics_stroke_wide", {}};
  std::mt19937 rng(4);
  for (int i = 0; i < 200; ++i) {
    Path p;
    for (int k = 0; k < 6; ++k) {
      // Points keep 20 pixels from the border, more than half the 9 pixel width, though a miter at
      // a sharp corner can reach further.
      p.points.push_back({R(rng, 20, kWidth - 20) * 256 + 77, R(rng, 20, kHeight - 20) * 256 + 133});
      p.types.push_back(k ? 2 : 6);
    }
    s.paths.push_back(p);
  }
  s.stroke = true;
  s.strokeWidthPx = 9;
  return s;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One run of a scene, ours or cairo's, into a surface kept from run to run.
class OursRun {
 public:
  // dc_ holds a pointer to surface_, so surface_ must stay declared before it: members are built
  // in declaration order. The scene is kept by reference and must outlive this object.
  explicit OursRun(const Scene& s) : scene_(s), surface_(kWidth, kHeight, 0), dc_(&surface_) {
    dc_.windowExtentX = dc_.windowExtentY = 256;  // logical units are 24.8 device units
  }
  void operator()() {
    uint32_t colour = 0x123456;
    for (const Path& p : scene_.paths) {
      scratch_ = p.points;  // the operations map their points in place
      // The types are copied afresh for each path, so the scene stays unchanged for the next run
      // and for cairo. scratch_ is a member, so its storage is reused between paths.
      std::vector<uint8_t> types = p.types;
      // The same unsigned recurrence from the same start runs in CairoRun, so path n has the same
      // colour on both sides. It wraps modulo 2^32, and the mask keeps the low 24 bits.
      colour = colour * 1103515245u + 12345u;
      if (scene_.stroke) {
        dc_.StrokePath(scratch_.data(), types.data(), int(scratch_.size()), scene_.strokeWidthPx * 256, 0,
                       kModeCopy, colour & 0xFFFFFF, 0);
      } else {
        dc_.FillPath(scratch_.data(), types.data(), int(scratch_.size()), kModeCopy, colour & 0xFFFFFF,
                     scene_.winding);
      }
    }
  }

 private:
  const Scene& scene_;
  platform::Surface surface_;
  SoftDC dc_;
  std::vector<POINT> scratch_;
};

class CairoRun {
 public:
  explicit CairoRun(const Scene& s) : scene_(s) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr_, s.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // With cairo's default matrix one unit is one pixel, so the width goes in unscaled; OursRun
    // multiplies it by 256 for its 24.8 units, 9 becoming 2304.
    cairo_set_line_width(cr_, s.strokeWidthPx);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, 5);
  }
  ~CairoRun() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  void operator()() {
    // Converts 24.8 units to pixels and moves them by half a pixel, so that a whole coordinate
    // lands on cairo's pixel centre: 256 becomes 1.5 and 384 becomes 2.0.
    auto X = [](int32_t v) { return v / 256.0 + 0.5; };
    uint32_t colour = 0x123456;
    for (const Path& p : scene_.paths) {
      colour = colour * 1103515245u + 12345u;
      cairo_set_source_rgb(cr_, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0,
                           (colour & 255) / 255.0);
      cairo_new_path(cr_);
      for (size_t i = 0; i < p.points.size(); ++i) {
        const POINT& q = p.points[i];
        if (p.types[i] == kPathMoveTo) {
          cairo_move_to(cr_, X(q.x), X(q.y));
        } else if (p.types[i] == kPathCubicTo) {
          cairo_curve_to(cr_, X(q.x), X(q.y), X(p.points[i + 1].x), X(p.points[i + 1].y),
                         X(p.points[i + 2].x), X(p.points[i + 2].y));
          // The curve used three points; this skips two and the loop's own step skips the third.
          // Type 4 points must therefore come in complete groups of three.
          i += 2;
        } else {
          cairo_line_to(cr_, X(q.x), X(q.y));
        }
      }
      if (scene_.stroke) {
        cairo_stroke(cr_);
      } else {
        cairo_close_path(cr_);
        cairo_fill(cr_);
      }
    }
    // Any pending drawing is completed inside the timed call.
    cairo_surface_flush(surface_);
  }

 private:
  const Scene& scene_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// Ours and cairo's runs alternate, so that a busy moment of the machine falls on both alike;
// each side keeps its best run.
constexpr int kRuns = 15;

// The scene is built once, outside the timing, and both runners refer to this local copy.
// Constructing the surfaces is not timed either.
void RunScene(benchmark::State& state, Scene (*make)()) {
  const Scene s = make();
  OursRun ours(s);
  CairoRun peer(s);
  for (auto _ : state) {
    double bestOurs = 1e30, bestPeer = 1e30;
    for (int run = 0; run < kRuns; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      ours();
      bestOurs = std::min(bestOurs, Seconds(t0));
      t0 = std::chrono::steady_clock::now();
      peer();
      bestPeer = std::min(bestPeer, Seconds(t0));
    }
    // The ratio is cairo's best time over ours: 6 ms against 4 ms prints 1.500, which meets the
    // goal for fills.
    std::printf("bench %s ratio=%.3f ours=%.2fms peer=cairo_antialias_none:%.2fms\n", s.name,
                bestPeer / bestOurs, bestOurs * 1e3, bestPeer * 1e3);
  }
}

void BM_FillPolygons(benchmark::State& st) { RunScene(st, Polygons); }
void BM_FillEllipses(benchmark::State& st) { RunScene(st, Ellipses); }
void BM_FillBeziers(benchmark::State& st) { RunScene(st, Beziers); }
void BM_StrokeWide(benchmark::State& st) { RunScene(st, Strokes); }

}  // namespace

// One iteration suffices because RunScene repeats the work kRuns times itself. The time the
// benchmark library reports therefore covers all rounds of both sides; the comparison is the
// printed line.
BENCHMARK(BM_FillPolygons)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEllipses)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBeziers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeWide)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
