// Shape parts: all 55 kinds at 200 x 150 pixels, turned 30 degrees, pen 2, solid fill, drawn
// through the engine against cairo filling and stroking the same outlines (aliased) into an
// ARGB32 surface, all together and kind by kind; and 10,000 click tests per kind against
// cairo_in_fill on the same paths. Also counts the allocations that building the outlines makes
// (none expected).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/core/softdevice.h"
#include "parts/drawpart.h"
#include "shapes/geometry.h"

// The replaced global allocation functions count every allocation of the process; GCC takes
// the free() inside the replaced delete for a mismatch with the replaced new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kW = 1600, kH = 1000;
constexpr int kPartW = 200, kPartH = 150;
constexpr double kTurn = 0.5235987755982988;  // 30 degrees
constexpr int kCopies = 12;                   // of each kind, spread over the page
constexpr int kHitPoints = 10000;

constexpr uint16_t kCodes[] = {420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 434,
                               435, 436, 437, 470, 471, 472, 473, 474, 475, 476, 477, 478, 479, 480, 481,
                               482, 483, 484, 485, 486, 487, 488, 489, 490, 491, 492, 520, 521, 522, 523,
                               570, 571, 572, 573, 574, 575, 576, 577, 578, 579};

enum class Paint { kWhole, kEachFigure, kCloud, kStrokeOnly, kFace, kWinding };

// A part of either frame base (the 3-D kinds are pies).
struct PartREF {
  std::unique_ptr<DrawOBJ> obj;
  ShapeRECT* operator->() const { return static_cast<ShapeRECT*>(obj.get()); }
  ShapeRECT& operator*() const { return *static_cast<ShapeRECT*>(obj.get()); }
  void reset(DrawOBJ* o) { obj.reset(o); }
  uint16_t Code() const {
    if (DrawPART* r = AsDrawPART(obj.get())) return r->Kind().code;
    return AsDrawPiePART(obj.get())->Kind().code;
  }
  int BuildOutline(POINT* p, BYTE* t) const {
    if (DrawPART* r = AsDrawPART(obj.get())) return r->BuildOutline(r->Shape(), p, t);
    DrawPiePART* pie = AsDrawPiePART(obj.get());
    return pie->BuildOutline(pie->Shape(), p, t);
  }
};

struct Item {
  PartREF part;
  std::vector<POINT> points;  // turned, eighths
  std::vector<BYTE> types;
  Paint paint = Paint::kWhole;
  bool closed = true;
};

Paint PaintOf(uint16_t code) {
  if (code >= 426 && code <= 429) return Paint::kStrokeOnly;
  if (code == 486 || code == 487) return Paint::kEachFigure;
  if (code == 579) return Paint::kCloud;
  if (code == 433 || code == 435) return Paint::kEachFigure;
  if (code == 436) return Paint::kFace;
  if (code == 523) return Paint::kWinding;
  return Paint::kWhole;
}

std::vector<Item> MakeScene() {
  std::vector<Item> items;
  int i = 0;
  for (uint16_t code : kCodes)
    for (int k = 0; k < kCopies; ++k, ++i) {
      Item it;
      const int col = i % 7, row = (i / 7) % 5;
      POINT at{20 + col * 225, 20 + row * 195};
      it.part.reset(CreateDrawPART(code, &at));
      it.part->MoveHandle(4, 8 * kPartW, 8 * kPartH, 0);  // the fresh proportions
      if (auto* pie = AsDrawPiePART(it.part.obj.get())) pie->StartAng = 0.35, pie->EndAng = 4.4;
      it.part->Angle = kTurn;
      it.part->PenLineType = 2;
      it.part->PenColor = 0x202020;
      it.part->BrushColor1 = 0x3060C0 + 0x10 * uint32_t(k);
      it.part->SetEnd(code <= 429 ? 3 : 0);
      it.paint = PaintOf(code);
      it.closed = !((code >= 571 && code <= 573) || code == 579 || (code >= 426 && code <= 429) || code == 523);
      std::vector<POINT> p(kPartPathPoints);
      std::vector<BYTE> t(kPartPathPoints);
      p.resize(size_t(it.part.BuildOutline(p.data(), t.data())));
      t.resize(p.size());
      POINT c = it.part->FrameCenter();
      RotatePoints(c.x, c.y, kTurn, 0, p.data(), p.size());
      it.points = std::move(p);
      it.types = std::move(t);
      items.push_back(std::move(it));
    }
  return items;
}

// The path from `from` to `to`: moves start figures, quadratic pieces become equal cubics.
void AddPath(cairo_t* cr, const Item& it, size_t from, size_t to, bool closed) {
  auto X = [&](size_t i) { return it.points[i].x / 8.0 + 0.5; };
  auto Y = [&](size_t i) { return it.points[i].y / 8.0 + 0.5; };
  for (size_t i = from; i < to; ++i) {
    if (it.types[i] == kPathMoveTo) {
      if (i != from && closed) cairo_close_path(cr);
      cairo_move_to(cr, X(i), Y(i));
    } else if (it.types[i] == kPathQuadTo && i + 1 < to) {
      double x0, y0;
      cairo_get_current_point(cr, &x0, &y0);
      double cx = X(i), cy = Y(i), x1 = X(i + 1), y1 = Y(i + 1);
      cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                     y1 + 2.0 / 3 * (cy - y1), x1, y1);
      ++i;
    } else {
      cairo_line_to(cr, X(i), Y(i));
    }
  }
  if (closed) cairo_close_path(cr);
}

void FillFigures(cairo_t* cr, const Item& it, size_t from) {
  for (size_t start = from, end; start < it.points.size(); start = end) {
    for (end = start + 1; end < it.points.size() && it.types[end] != kPathMoveTo;) ++end;
    AddPath(cr, it, start, end, true);
    cairo_fill(cr);
  }
}

void SetSource(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// Fills as each kind does (one even-odd fill; each figure; the cloud and its bubbles; none),
// then strokes the whole outline.
void DrawCairo(cairo_t* cr, const std::vector<Item>& items) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  for (const Item& it : items) {
    SetSource(cr, it.part->BrushColor1);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (it.paint == Paint::kWhole || it.paint == Paint::kWinding) {
      if (it.paint == Paint::kWinding) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      AddPath(cr, it, 0, it.points.size(), true);
      cairo_fill(cr);
    } else if (it.paint == Paint::kFace) {
      AddPath(cr, it, 0, 72, true);  // the face and its eyes; the mouth is only stroked
      cairo_fill(cr);
    } else if (it.paint == Paint::kEachFigure) {
      FillFigures(cr, it, 0);
    } else if (it.paint == Paint::kCloud) {
      AddPath(cr, it, 0, 33, true);
      cairo_fill(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      FillFigures(cr, it, 66);
    }
    SetSource(cr, it.part->PenColor);
    if (it.paint == Paint::kFace) {
      AddPath(cr, it, 0, 72, true);
      AddPath(cr, it, 72, it.points.size(), false);
    } else {
      AddPath(cr, it, 0, it.points.size(), it.closed);
    }
    cairo_stroke(cr);
  }
}

void BM_PartsDrawVsCairo(benchmark::State& state) {
  std::vector<Item> items = MakeScene();
  platform::Surface page(kW, kH, 0xFFFFFF);
  cairo_surface_t* peer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  for (auto _ : state) {
    const double ours = BestMs(5, [&] {
      SoftDC dc(&page);
      for (const Item& it : items) it.part->Draw(&dc, 0, 0);
    });
    const double theirs = BestMs(5, [&] {
      cairo_t* cr = cairo_create(peer);
      DrawCairo(cr, items);
      cairo_destroy(cr);
      cairo_surface_flush(peer);
    });
    std::printf("bench parts_draw ratio=%.3f ours=%.2fms peer=cairo:%.2fms\n", theirs / ours, ours, theirs);

    // kind by kind: the 12 copies of each, drawn 10 times a measurement (a single pass is too
    // short a time to measure)
    constexpr int kPasses = 10;
    double worst = 1e9;
    uint16_t worstCode = 0;
    for (size_t from = 0; from < items.size(); from += kCopies) {
      std::vector<Item> one;
      for (size_t i = from; i < from + kCopies; ++i) one.push_back(std::move(items[i]));
      // one device (one cairo context) a measurement, as a page repaint has
      const double o = BestMs(9, [&] {
        SoftDC dc(&page);
        for (int pass = 0; pass < kPasses; ++pass)
          for (const Item& it : one) it.part->Draw(&dc, 0, 0);
      });
      const double c = BestMs(9, [&] {
        cairo_t* cr = cairo_create(peer);
        for (int pass = 0; pass < kPasses; ++pass) DrawCairo(cr, one);
        cairo_destroy(cr);
        cairo_surface_flush(peer);
      });
      uint16_t code = one.front().part.Code();
      std::printf("bench parts_draw_%u ratio=%.3f ours=%.3fms peer=cairo:%.3fms\n", code, c / o, o, c);
      if (c / o < worst) worst = c / o, worstCode = code;
      for (size_t i = 0; i < one.size(); ++i) items[from + i] = std::move(one[i]);
    }
    std::printf("parts_draw kinds=%zu lowest ratio=%.3f (kind %u)\n", items.size() / kCopies, worst, worstCode);

    // building every outline once more, unturned, into a caller's buffer
    std::vector<POINT> p(kPartPathPoints);
    std::vector<BYTE> t(kPartPathPoints);
    long before = gAllocations.load();
    int points = 0;
    for (const Item& it : items) points += it.part.BuildOutline(p.data(), t.data());
    benchmark::DoNotOptimize(points);
    std::printf("parts_build allocations=%ld outlines=%zu points=%d\n", gAllocations.load() - before, items.size(),
                points);
  }
  cairo_surface_destroy(peer);
}

// 10,000 points per kind over the turned frame's bounds: ours turns each back and asks the
// part, as a click does; cairo asks cairo_in_fill of the same turned path.
void BM_PartsHitVsCairo(benchmark::State& state) {
  std::vector<Item> items;
  for (Item& it : MakeScene())
    if (items.empty() || items.back().part.Code() != it.part.Code()) items.push_back(std::move(it));
  std::mt19937 rng(7);
  std::vector<std::vector<POINT>> probes(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    RECT b;
    PathBounds(&b, items[k].points.data(), items[k].points.size());
    for (int i = 0; i < kHitPoints; ++i)
      probes[k].push_back({std::uniform_int_distribution<int32_t>(b.left / 8, b.right / 8)(rng),
                           std::uniform_int_distribution<int32_t>(b.top / 8, b.bottom / 8)(rng)});
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  for (auto _ : state) {
    int oursHits = 0, theirHits = 0;
    const double ours = BestMs(3, [&] {
      oursHits = 0;
      for (size_t k = 0; k < items.size(); ++k) {
        ShapeRECT& part = *items[k].part;
        const POINT c = part.FrameCenter();
        for (POINT q : probes[k]) {
          POINT p{q.x * 8, q.y * 8};
          RotatePointsInverse(c.x, c.y, part.Angle, part.LeanAng, &p, 1);
          oursHits += part.IntersectsRect({p.x, p.y, p.x + 8, p.y + 8});
        }
      }
    });
    const double theirs = BestMs(3, [&] {
      theirHits = 0;
      cairo_t* cr = cairo_create(surface);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      for (size_t k = 0; k < items.size(); ++k) {
        cairo_new_path(cr);
        AddPath(cr, items[k], 0, items[k].points.size(), true);
        for (POINT q : probes[k]) theirHits += cairo_in_fill(cr, q.x + 0.5, q.y + 0.5);
      }
      cairo_destroy(cr);
    });
    std::printf("bench parts_hit ratio=%.3f ours=%.2fms peer=cairo:%.2fms\n", theirs / ours, ours, theirs);
    std::printf("parts_hit kinds=%zu points=%d hits ours=%d cairo=%d\n", items.size(), kHitPoints, oursHits,
                theirHits);
  }
  cairo_surface_destroy(surface);
}

}  // namespace

BENCHMARK(BM_PartsDrawVsCairo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartsHitVsCairo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
