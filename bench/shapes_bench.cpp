// A repaint of 10,000 mixed turned shapes (ellipses, rounded rectangles, 100-vertex polylines;
// solid, patterned and gradient fills) into 1920x1080, against cairo filling and stroking the
// same outlines (aliased, with the same kinds of paint) in the same run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/core/softdevice.h"
#include "shapes/fill_render.h"
#include "shapes/geometry.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"

namespace {

// Makes one random scene and draws it with both engines, so that their times are for the same
// work. MakeScene sets up each shape and also keeps its outline and fill settings in an Item; the
// shape draws itself through a SoftDC, while DrawCairo rebuilds path, paint and stroke from the
// Item. A change to a shape's geometry or fill must be made before its outline is taken, or the
// two sides will draw different things.
constexpr int kW = 1920, kH = 1080;
constexpr int kShapes = 10000;

// One shape and the outline cairo draws for it, in pixels (cairo's pixel centres at halves).
struct Item {
  std::unique_ptr<DrawOBJ> shape;
  std::vector<POINT> points;  // eighths
  std::vector<BYTE> types;
  bool closed = true;
  int fillType = kFillNone;
  int pattern = 0;
  // The direction of the gradient in radians, taken from the fill and not from the turn of the
  // shape.
  double angle = 0;
};

double Rand(std::mt19937& rng, double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

std::vector<Item> MakeScene() {
  // The fixed seed repeats the scene from run to run. The draws share one sequence, so adding or
  // removing a Rand call changes all the values after it.
  std::mt19937 rng(2024);
  std::vector<Item> items;
  items.reserve(kShapes);
  for (int i = 0; i < kShapes; ++i) {
    Item it;
    const int kind = i % 3;
    // Centres keep 40 pixels from the edges but half sizes go up to 60, so some shapes hang over
    // the edge and need clipping.
    const int32_t cx = int32_t(Rand(rng, 40, kW - 40) * 8), cy = int32_t(Rand(rng, 40, kH - 40) * 8);
    const int32_t hw = int32_t(Rand(rng, 8, 60) * 8), hh = int32_t(Rand(rng, 8, 60) * 8);
    const double angle = Rand(rng, 0, 6.28);
    const int fills[] = {kFillSolid, kFillPattern, kFillLinear, kFillRadial};
    // Kind goes by i % 3 and fill by i % 4, so ellipses and rounded rectangles each meet all four
    // fills within 12 shapes: ellipses 0, 9, 6 and 3 are solid, patterned, linear and radial.
    const int fillType = kind == 2 ? kFillNone : fills[i % 4];
    if (kind == 0) {
      auto s = std::make_unique<ShapeELLIPSE>();
      s->Left = cx - hw, s->Top = cy - hh, s->Right = cx + hw, s->Bottom = cy + hh;
      it.shape = std::move(s);
    } else if (kind == 1) {
      auto s = std::make_unique<ShapeRoundRECT>();
      s->Left = cx - hw, s->Top = cy - hh, s->Right = cx + hw, s->Bottom = cy + hh;
      s->Round = std::min(hw, hh);
      it.shape = std::move(s);
    } else {
      auto s = std::make_unique<ShapePolyLINE>();
      for (int k = 0; k < 100; ++k) {
        s->Path->push_back(cx + int32_t(Rand(rng, -1, 1) * hw));
        s->Path->push_back(cy + int32_t(Rand(rng, -1, 1) * hh));
        // One flag per vertex, set for k = 1, 4, 7 up to 97, so two flagged vertices are never
        // neighbours and neither end is flagged.
        s->CurveFlag->push_back(k % 3 == 1);
      }
      it.closed = false;
      it.shape = std::move(s);
    }
    DrawOBJ& d = *it.shape;
    d.Angle = angle;
    // This is the same i % 3 that picks the kind, so ellipses get 1, rounded rectangles 2 and
    // polylines 3.
    d.PenLineType = 1 + i % 3;
    d.PenColor = uint32_t(rng()) & 0xFFFFFF;
    d.BrushColor1 = uint32_t(rng()) & 0xFFFFFF;
    d.BrushColor2 = uint32_t(rng()) & 0xFFFFFF;
    if (d.Fill) {
      d.Fill->Type = fillType;
      d.Fill->PatternNo = i % kPatternCount;
      d.Fill->Angle = int32_t(Rand(rng, 0, 3600000));
    }
    it.fillType = fillType;
    it.pattern = i % kPatternCount;
    // Fill angles run to 3,600,000 for a full turn, 10,000 to the degree: 900,000 becomes pi / 2.
    it.angle = d.Fill ? d.Fill->Angle * 3.14159265358979 / 1800000 : 0;
    // the outline exactly as the shape hands it to the engine
    std::vector<POINT> p(400);
    // The builders get bare pointers and no size, so 400 entries must hold the longest outline.
    // Raise both sizes if the polylines are given many more vertices.
    std::vector<BYTE> t(400);
    int n = 0;
    if (auto* e = dynamic_cast<ShapeELLIPSE*>(&d)) {
      n = e->BuildOutline(p.data(), t.data(), e->GetRect());
    } else if (auto* r = dynamic_cast<ShapeRoundRECT*>(&d)) {
      n = r->BuildOutline(p.data(), t.data(), r->GetRect(), r->Round);
    } else if (auto* l = dynamic_cast<ShapePolyLINE*>(&d)) {
      n = l->BuildPolyPath(p.data(), t.data(), false);
      POINT c = l->GetCenter();
      // The polyline's points are turned here as a separate step, about the shape's centre, to
      // match its Angle.
      RotatePoints(c.x, c.y, l->Angle, l->LeanAng, p.data(), size_t(n));
    }
    p.resize(size_t(n));
    t.resize(size_t(n));
    it.points = std::move(p);
    it.types = std::move(t);
    items.push_back(std::move(it));
  }
  return items;
}

void CairoOutline(cairo_t* cr, const Item& it) {
  cairo_new_path(cr);
  auto px = [](const POINT& p) { return std::pair{p.x / 8.0 + 0.5, p.y / 8.0 + 0.5}; };
  std::pair<double, double> cur{0, 0};
  for (size_t i = 0; i < it.points.size(); ++i) {
    auto q = px(it.points[i]);
    if (it.types[i] == kPathQuadTo && i + 1 < it.points.size() && it.types[i + 1] == kPathQuadTo) {
      auto e = px(it.points[i + 1]);
      // Cairo has only cubic curves, so the quadratic one is raised: each control point lies two
      // thirds of the way from an end to the quadratic's control point. With start 0, control 3
      // and end 6 they are 2 and 4.
      cairo_curve_to(cr, cur.first + 2.0 / 3 * (q.first - cur.first), cur.second + 2.0 / 3 * (q.second - cur.second),
                     e.first + 2.0 / 3 * (q.first - e.first), e.second + 2.0 / 3 * (q.second - e.second), e.first,
                     e.second);
      cur = e;
      // The end point was used up together with its control point.
      ++i;
      continue;
    }
    if (it.types[i] == kPathMoveTo)
      cairo_move_to(cr, q.first, q.second);
    else
      cairo_line_to(cr, q.first, q.second);
    cur = q;
  }
  if (it.closed) cairo_close_path(cr);
}

// Red is in the low byte, so 0x0000FF is pure red.
void SetSource(cairo_t* cr, uint32_t c) { cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0); }

// The patterns as repeating 8 x 8 cairo surfaces in the two brush colours are made per shape,
// as the engine makes its pattern band per fill.
void DrawCairo(cairo_t* cr, const std::vector<Item>& items) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (const Item& it : items) {
    const DrawOBJ& d = *it.shape;
    CairoOutline(cr, it);
    if (it.fillType != kFillNone) {
      double x1, y1, x2, y2;
      cairo_path_extents(cr, &x1, &y1, &x2, &y2);
      cairo_pattern_t* pat = nullptr;
      if (it.fillType == kFillSolid) {
        SetSource(cr, d.BrushColor1);
      } else if (it.fillType == kFillPattern) {
        const PatternBITMAP* b = GetPatternBitmap(it.pattern, 1);
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, b->rows);
        uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
        int stride = cairo_image_surface_get_stride(tile) / 4;
        for (int y = 0; y < b->rows; ++y)
          for (int x = 0; x < 8; ++x) px[y * stride + x] = (b->bits[y] >> (7 - x)) & 1 ? d.BrushColor1 : d.BrushColor2;
        // Cairo must be told that the pixels were written directly, past its own drawing calls.
        cairo_surface_mark_dirty(tile);
        pat = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        cairo_surface_destroy(tile);
      } else if (it.fillType == kFillLinear) {
        // The axis runs through the middle of the box, half the longer side each way, and y is
        // subtracted because it grows downwards. A 100 x 40 box at angle 0 runs from (0, 20) to
        // (100, 20).
        double mx = (x1 + x2) / 2, my = (y1 + y2) / 2, r = std::max(x2 - x1, y2 - y1) / 2;
        pat = cairo_pattern_create_linear(mx - r * std::cos(it.angle), my + r * std::sin(it.angle),
                                          mx + r * std::cos(it.angle), my - r * std::sin(it.angle));
      } else {
        // Half the diagonal reaches the corners of the box: 25 for a box of 30 x 40.
        double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
        pat = cairo_pattern_create_radial(mx, my, 0, mx, my, std::hypot(x2 - x1, y2 - y1) / 2);
      }
      if (pat) {
        // Colour stops belong to gradients; the tile already carries both colours.
        if (it.fillType != kFillPattern) {
          uint32_t a = d.BrushColor1, b = d.BrushColor2;
          cairo_pattern_add_color_stop_rgb(pat, 0, (a & 0xFF) / 255.0, ((a >> 8) & 0xFF) / 255.0, ((a >> 16) & 0xFF) / 255.0);
          cairo_pattern_add_color_stop_rgb(pat, 1, (b & 0xFF) / 255.0, ((b >> 8) & 0xFF) / 255.0, ((b >> 16) & 0xFF) / 255.0);
        }
        cairo_set_source(cr, pat);
      }
      // Keeps the path, which the stroke below still needs.
      cairo_fill_preserve(cr);
      if (pat) cairo_pattern_destroy(pat);
    }
    SetSource(cr, d.PenColor);
    cairo_set_line_width(cr, std::max(1, const_cast<DrawOBJ&>(d).GetPenWidth()));
    cairo_stroke(cr);
  }
}

void BM_RepaintVsCairo(benchmark::State& state) {
  std::vector<Item> items = MakeScene();
  platform::Surface page(kW, kH, 0xFFFFFF);
  cairo_surface_t* peer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  for (auto _ : state) {
    // Neither side clears its target between passes, so each pass draws over the last one and the
    // time is that of the shapes alone.
    const double ours = BestMs(3, [&] {
      SoftDC dc(&page);
      for (const Item& it : items) it.shape->Draw(&dc, 0, 0);
    });
    const double theirs = BestMs(3, [&] {
      cairo_t* cr = cairo_create(peer);
      DrawCairo(cr, items);
      cairo_destroy(cr);
      cairo_surface_flush(peer);
    });
    std::printf("bench shapes_repaint ratio=%.3f ours=%.1fms peer=cairo:%.1fms\n", theirs / ours, ours, theirs);
  }
  cairo_surface_destroy(peer);
}

}  // namespace

BENCHMARK(BM_RepaintVsCairo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
