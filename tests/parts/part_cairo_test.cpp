// Block arrows, arrow callouts, curved arrows, symbols and balloons drawn through the engine
// against cairo filling (even-odd; the curved arrows' two figures one after the other, the
// cloud's bubbles with the winding rule) and stroking the same turned outline, its quadratic
// pieces as cairo's equal cubics: ours must cover cairo's pixels of the fill and of a pen one pixel narrower
// (without antialiasing) and stay within the pixels cairo's full-width drawing touches, widened
// by one; so the two differ only along edges. Away from the edges the hit test agrees with the
// drawn coverage.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "parts/drawpart.h"
#include "shapes/geometry.h"
#include "tests/shapes/cairo_mask.h"

namespace {

constexpr int kSize = 200;
constexpr uint32_t kBackground = 0xFFFFFF;
using Mask = std::vector<uint8_t>;

// The recorded path: moves start figures (each closed), lines, and quadratic pieces as the
// pairs of control and end points the builders write. Curves become cairo's cubics exactly.
void AddPath(cairo_t* cr, const std::vector<POINT>& p, const std::vector<BYTE>& t, size_t from, size_t to,
             bool closed = true) {
  auto X = [&](size_t i) { return p[i].x / 8.0 + 0.5; };
  auto Y = [&](size_t i) { return p[i].y / 8.0 + 0.5; };
  for (size_t i = from; i < to; ++i) {
    if (t[i] == kPathMoveTo) {
      if (i != from && closed) cairo_close_path(cr);
      cairo_move_to(cr, X(i), Y(i));
    } else if (t[i] == kPathQuadTo && i + 1 < to) {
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

// How the kind fills: the whole path even-odd; each figure by itself (the curved arrows); or
// the cloud balloon's cloud (its first 33 points) and then each bubble after its 66 points.
enum class Paint { kWhole, kEachFigure, kCloud, kStrokeOnly, kFace, kWinding };

void FillFigures(cairo_t* cr, const std::vector<POINT>& p, const std::vector<BYTE>& t, size_t from) {
  for (size_t start = from, end; start < p.size(); start = end) {
    for (end = start + 1; end < p.size() && t[end] != kPathMoveTo;) ++end;
    AddPath(cr, p, t, start, end);
    cairo_fill(cr);
  }
}

// Fills as the kind does, then strokes the whole path (open figures left open).
Mask Cairo(const std::vector<POINT>& p, const std::vector<BYTE>& t, double penWidth, cairo_antialias_t aa,
           Paint paint = Paint::kWhole, bool closed = true) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, aa);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  if (paint == Paint::kEachFigure) {
    FillFigures(cr, p, t, 0);
  } else if (paint == Paint::kCloud) {
    AddPath(cr, p, t, 0, 33);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    FillFigures(cr, p, t, 66);
  } else if (paint == Paint::kWhole || paint == Paint::kWinding) {
    if (paint == Paint::kWinding) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    AddPath(cr, p, t, 0, p.size());
    cairo_fill(cr);
  } else if (paint == Paint::kFace) {
    // the face and its eyes (72 points) even-odd; the mouth is stroked open after them
    AddPath(cr, p, t, 0, 72);
    cairo_fill(cr);
  }
  if (penWidth > 0 && paint == Paint::kFace) {
    AddPath(cr, p, t, 0, 72, true);
    AddPath(cr, p, t, 72, p.size(), false);
    cairo_set_line_width(cr, penWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 5);
    cairo_stroke(cr);
  } else if (penWidth > 0) {
    AddPath(cr, p, t, 0, p.size(), closed);
    cairo_set_line_width(cr, penWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 5);
    cairo_stroke(cr);
  }
  return TakeCairoCoverage(cr, s, kSize);
}

Mask Grow(const Mask& m, int by) {
  Mask out(m.size(), 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int dy = -by; dy <= by; ++dy)
        for (int dx = -by; dx <= by; ++dx) {
          int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < kSize && v < kSize && m[size_t(v) * kSize + u]) out[size_t(y) * kSize + x] = 1;
        }
  return out;
}

// The smiling face (436) answers for its whole ellipse, its eyes included, which the even-odd
// fill leaves open: its exception is checked in a table of its own (closed_star_wave_test).
bool HitFollowsCoverage(uint16_t code) { return code != 436; }

// A part of either frame base (the two 3-D kinds are pies).
struct ANYPART {
  std::unique_ptr<DrawOBJ> obj;
  int Build(POINT* p, BYTE* t) const {
    if (DrawPART* r = AsDrawPART(obj.get())) return r->BuildOutline(r->Shape(), p, t);
    DrawPiePART* pie = AsDrawPiePART(obj.get());
    return pie->BuildOutline(pie->Shape(), p, t);
  }
};

TEST(ShapePartCairo, EngineAndCairoDifferOnlyAlongEdges) {
  const uint16_t codes[] = {420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 434, 435, 436, 437,
                            477, 470, 471, 472, 473, 474, 475, 476, 478, 479, 480, 482, 483, 484, 485, 486, 487,
                            488, 489, 490, 491, 492, 520, 521, 522, 523, 570, 571, 572, 573, 574, 575, 576, 577,
                            578, 579};
  for (uint16_t code : codes)
    for (double angle : {0.0, 0.52, 2.2})
      for (int lineType : {1, 3}) {
        POINT at{40, 50};
        ANYPART any{std::unique_ptr<DrawOBJ>(CreateDrawPART(code, &at))};
        DrawOBJ* part = any.obj.get();
        part->MoveHandle(4, 8 * 120 + 3, 8 * 96 + 5, 0);
        if (auto* pie = AsDrawPiePART(part)) pie->StartAng = 0.35, pie->EndAng = 4.4;
        part->Angle = angle;
        part->PenLineType = lineType;
        part->PenColor = 0;
        part->BrushColor1 = 0x0000FF;
        part->BrushColor2 = 0x0000FF;
        std::vector<POINT> p(kPartPathPoints);
        std::vector<BYTE> t(kPartPathPoints);
        p.resize(size_t(any.Build(p.data(), t.data())));
        t.resize(p.size());
        POINT c = static_cast<ShapeRECT*>(part)->FrameCenter();
        RotatePoints(c.x, c.y, angle, 0, p.data(), p.size());

        platform::Surface surface(kSize, kSize, kBackground);
        SoftDC dc(&surface);
        part->Draw(&dc, 0, 0);
        int w = part->GetPenWidth();
        bool bracket = code >= 426 && code <= 429;
        Paint paint = code == 486 || code == 487 || code == 433 || code == 435 ? Paint::kEachFigure
                      : code == 579                                            ? Paint::kCloud
                      : bracket                                                ? Paint::kStrokeOnly
                      : code == 436                                            ? Paint::kFace
                      : code == 523                                            ? Paint::kWinding
                                                                               : Paint::kWhole;
        bool open = (code >= 571 && code <= 573) || code == 579 || bracket || code == 523;
        Mask inner = Cairo(p, t, w - 1, CAIRO_ANTIALIAS_NONE, paint, !open);
        Mask outer = Grow(Cairo(p, t, w, CAIRO_ANTIALIAS_GOOD, paint, !open), 1);
        int missing = 0, extra = 0;
        for (int y = 0; y < kSize; ++y)
          for (int x = 0; x < kSize; ++x) {
            size_t i = size_t(y) * kSize + x;
            bool ours = surface.at(x, y) != kBackground;
            missing += inner[i] && !ours;
            extra += ours && !outer[i];
          }
        // the click test at pixels three or more pixels away from every edge
        Mask fill = Cairo(p, t, 0, CAIRO_ANTIALIAS_NONE, paint), outside(fill.size());
        for (size_t i = 0; i < fill.size(); ++i) outside[i] = !fill[i];
        Mask nearInside = Grow(outside, 3), nearOutside = Grow(fill, 3);
        int hitWrong = 0;
        // (the brackets' click test follows their strokes, not a fill)
        for (int y = 0; y < kSize && !bracket && HitFollowsCoverage(code); y += 2)
          for (int x = 0; x < kSize; x += 2) {
            size_t i = size_t(y) * kSize + x;
            bool deepIn = !nearInside[i], farOut = !nearOutside[i];
            if (!deepIn && !farOut) continue;
            POINT q{x * 8, y * 8};
            RotatePointsInverse(c.x, c.y, angle, 0, &q, 1);
            hitWrong += part->IntersectsRect({q.x, q.y, q.x + 8, q.y + 8}) != deepIn;
          }
        EXPECT_EQ(hitWrong, 0) << code << " angle " << angle;
        EXPECT_EQ(missing + extra, 0) << code << " angle " << angle << " line type " << lineType << ": " << missing
                                      << " missing, " << extra << " extra";
      }
}

}  // namespace
