// The polygon-shaped transitions against cairo filling the same polygons, worked out here from
// the effects' geometry, without antialiasing and with the fill rule of each: the two may differ
// only along the edges.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "player/transitions.h"

namespace {

struct PT {
  double x, y;
};
using POLYGONS = std::vector<std::vector<PT>>;

constexpr int kWidth = 160, kHeight = 120;
constexpr RECT kArea{0, 0, kWidth, kHeight};
// The area starts at the origin, so area coordinates double as mask indices. The centre is (80,
// 60).
constexpr int kL = 0, kT = 0, kR = kWidth, kB = kHeight, kCx = kWidth / 2, kCy = kHeight / 2;

// Each polygon filled on its own (so overlaps unite), the masks ORed.
std::vector<uint8_t> CairoMask(const POLYGONS& polygons, cairo_fill_rule_t rule) {
  std::vector<uint8_t> out(size_t(kWidth * kHeight), 0);
  for (const auto& polygon : polygons) {
    // A new image surface starts fully transparent, so each polygon gets an empty mask of its own.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    // Without antialiasing the default opaque source leaves a pixel at either 0 or 255, and the
    // threshold of 127 below only tells the two apart.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, rule);
    for (size_t i = 0; i < polygon.size(); ++i)
      i == 0 ? cairo_move_to(cr, polygon[i].x, polygon[i].y) : cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Cairo may hold back drawing, so the surface is flushed before its bytes are read directly.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    // Rows are stepped by cairo's stride, which can be larger than the width, while the output
    // mask is packed.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (data[y * stride + x] > 127) out[size_t(y * kWidth + x)] = 1;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  return out;
}

// A null region stands for the whole area, so every pixel counts as shown.
std::vector<uint8_t> RegionMask(HRGN region) {
  std::vector<uint8_t> out(size_t(kWidth * kHeight), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) out[size_t(y * kWidth + x)] = !region || PtInRegion(region, x, y);
  return out;
}

// A pixel that differs must have a neighbour (within one pixel) of the other value in cairo's
// mask: it lies on an edge.
void ExpectSameAwayFromEdges(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& cairo,
                             const std::string& what) {
  // Only inner decides the result. The total goes into the failure message, to show how large the
  // expected shape was.
  int inner = 0, total = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = size_t(y * kWidth + x);
      total += cairo[i];
      if (ours[i] == cairo[i]) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Pixels on the border of the area count as edge pixels, so a difference there is
          // tolerated.
          if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) {
            edge = true;
            continue;
          }
          edge = cairo[size_t(ny * kWidth + nx)] != cairo[i];
        }
      if (!edge) ++inner;
    }
  EXPECT_EQ(inner, 0) << what << " (cairo pixels " << total << ")";
}

// Times where the effects pass their phase changes.
constexpr int32_t kD = 1000;
constexpr int32_t kTimes[] = {1, 90, 250, 333, 500, 617, 750, 901, 999};

// Cuts the fraction off toward zero, as integer division does: Lerp(333, 160, 1000) is 53.28 and
// gives 53. The divisor b must not be zero.
double Lerp(double a, double m, double b) { return std::trunc(a * m / b); }

// The far end of the fan runs down the right side, then left along the bottom, with the time split
// by side length: tV = 428 and tH = 571. At a = 250 it is at y = 70 on the right side; at a = 500
// it has 72 ms of the second leg behind it and stands at x = 160 - 20 = 140.
POLYGONS CornerFan(int32_t a) {
  const double tV = std::trunc(double(kD) * kHeight / (kWidth + kHeight));
  const double tH = std::trunc(double(kD) * kWidth / (kWidth + kHeight));
  if (a < tV) return {{{kL, kT}, {kR, kT}, {kR, kT + Lerp(a, kHeight, tV)}}};
  return {{{kL, kT}, {kR, kT}, {kR, kB}, {kR - Lerp(kWidth, a - tV, tH), kB}}};
}

// The sweep from 12 o'clock, clockwise, through the corners in turn.
POLYGONS TopSweep(int32_t a) {
  const double P = 2.0 * (kWidth + kHeight);
  // The perimeter of 560 is mapped to 1024 steps, and each leg is rounded down before it is added:
  // k1 to k5 are 146, 365, 657, 876 and 1022. The sum falls short of 1024, so a = 999, with q =
  // 1022, already counts as done.
  const double k1 = std::trunc((kWidth / 2) * 1024 / P), k2 = k1 + std::trunc(kHeight * 1024 / P),
               k3 = k2 + std::trunc(kWidth * 1024 / P), k4 = k3 + std::trunc(kHeight * 1024 / P),
               k5 = k4 + std::trunc((kWidth / 2) * 1024 / P);
  const double q = std::trunc(double(a) * 1024 / kD);
  if (q >= k5) return {{{kL, kT}, {kR, kT}, {kR, kB}, {kL, kB}}};  // done: the whole area
  // The polygon starts at the centre and the top middle, then takes each corner already passed and
  // ends at the moving point. At a = 500, q = 512 lies on the bottom leg and the point is at x =
  // 160 - 80 = 80, so the right half is covered.
  std::vector<PT> p{{kCx, kCy}, {kCx, kT}};
  if (q <= k1) {
    p.push_back({kCx + Lerp(q, kR - kCx, k1), kT});
  } else {
    p.push_back({kR, kT});
    if (q <= k2) {
      p.push_back({kR, kT + Lerp(kHeight, q - k1, k2 - k1)});
    } else {
      p.push_back({kR, kB});
      if (q <= k3) {
        p.push_back({kR - Lerp(kWidth, q - k2, k3 - k2), kB});
      } else {
        p.push_back({kL, kB});
        if (q <= k4) {
          p.push_back({kL, kB - Lerp(kHeight, q - k3, k4 - k3)});
        } else {
          p.push_back({kL, kT});
          p.push_back({kL + Lerp(kCx - kL, q - k4, k5 - k4), kT});
        }
      }
    }
  }
  return {p};
}

POLYGONS Diamond(int32_t a) {
  // The half axes grow to the full width and height, not to half of them. At a = 500 the tips
  // touch the sides (80 and 60), and only at a = kD do the slanted edges reach the corners.
  const double dx = Lerp(a, kWidth, kD), dy = Lerp(a, kHeight, kD);
  return {{{kCx - dx, kCy}, {kCx, kCy - dy}, {kCx + dx, kCy}, {kCx, kCy + dy}}};
}

POLYGONS Star(int32_t a) {
  // Half the diagonal, 100 for this area. Odd vertices lie about 2.618 times as far out as even
  // ones. At a = kD the inner vertices are 100 from the centre, as far as the corners.
  const double D = std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight) / 2;
  std::vector<PT> p;
  for (int i = 0; i < 10; ++i) {
    const double angle = (90 + 36 * i) * M_PI / 180, radius = i % 2 ? 2618.034 : 1000.0;
    p.push_back({std::trunc(std::cos(angle) * radius * D * a / kD * 0.001 + kCx),
                 std::trunc(std::sin(angle) * radius * D * a / kD * 0.001 + kCy)});
  }
  return {p};
}

// Eight triangles share the centre, and each opens clockwise along its own half of a side. At a =
// 250 dx = 40 and dy = 30, half of each half side; from a = 500 on they meet and then overlap.
POLYGONS Wedges(int32_t a) {
  const double dx = Lerp(a, kWidth, kD), dy = Lerp(a, kHeight, kD);
  const PT c{kCx, kCy};
  return {{c, {kL, kCy}, {kL, kCy - dy}}, {c, {kL, kT}, {kL + dx, kT}}, {c, {kCx, kT}, {kCx + dx, kT}},
          {c, {kR, kT}, {kR, kT + dy}},   {c, {kR, kCy}, {kR, kCy + dy}}, {c, {kR, kB}, {kR - dx, kB}},
          {c, {kCx, kB}, {kCx - dx, kB}}, {c, {kL, kB}, {kL, kB - dy}}};
}

POLYGONS Crack(int32_t a) {
  static const PT kLine[16] = {{44, 139},  {54, 163},  {68, 141},  {80, 182},  {95, 145},  {107, 173},
                               {118, 149}, {131, 175}, {143, 165}, {154, 179}, {167, 139}, {182, 161},
                               {185, 135}, {210, 171}, {235, 147}, {244, 167}};
  // The crack line is scaled from its 200 by 47 box into the middle third, y from 40 to 80. While
  // g is 0, the upper part is shifted up by 80 and the lower one down by 80, both outside the
  // area. As g grows to 80 they close in on the same line.
  const double d = kHeight / 3, g = Lerp(a, 2 * d, kD);
  std::vector<PT> upper{{kL, kT}}, lower{{kL, kB}};
  for (const PT& t : kLine) {
    const double x = kL + Lerp(kWidth, t.x - 44, 200), y = kT + d + Lerp(d, t.y - 135, 47);
    upper.push_back({x, y + g - 2 * d});
    lower.push_back({x, y + 2 * d - g});
  }
  upper.push_back({kR, kT});
  lower.push_back({kR, kB});
  return {upper, lower};
}

struct CASE {
  int32_t id;
  std::function<POLYGONS(int32_t)> polygons;
  cairo_fill_rule_t rule;
};

}  // namespace

TEST(TransitionPolygons, MatchCairoAwayFromEdges) {
  const CASE cases[] = {
      {22, CornerFan, CAIRO_FILL_RULE_WINDING}, {83, TopSweep, CAIRO_FILL_RULE_WINDING},
      {47, Diamond, CAIRO_FILL_RULE_WINDING},   {45, Star, CAIRO_FILL_RULE_WINDING},
      {28, Wedges, CAIRO_FILL_RULE_WINDING},    {25, Crack, CAIRO_FILL_RULE_EVEN_ODD},
  };
  for (const CASE& c : cases) {
    const DispModeDESC* row = FindDispMode(c.id);
    // Both checks must stop the test, as the row and its generator are used right below.
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->region, nullptr);
    for (const int32_t a : kTimes) {
      HRGN region = row->region(a, kD, kArea, 0);
      ExpectSameAwayFromEdges(RegionMask(region), CairoMask(c.polygons(a), c.rule),
                              "id " + std::to_string(c.id) + " a " + std::to_string(a));
      // The caller owns the region it gets. A null one, meaning the whole area, has nothing to
      // delete.
      if (region) DeleteObject(region);
    }
  }
}

// The variants are the same polygon mirrored: id 73 is id 22 mirrored in x, id 86 is id 83
// mirrored both ways.
TEST(TransitionPolygons, VariantsAreMirrors) {
  // Reads each output pixel from its opposite: with x set, column 0 comes from column 159. With
  // both flags set the mask is turned by 180 degrees.
  auto mirrored = [](const std::vector<uint8_t>& m, bool x, bool y) {
    std::vector<uint8_t> out(m.size());
    for (int yy = 0; yy < kHeight; ++yy)
      for (int xx = 0; xx < kWidth; ++xx)
        out[size_t(yy * kWidth + xx)] = m[size_t((y ? kHeight - 1 - yy : yy) * kWidth + (x ? kWidth - 1 - xx : xx))];
    return out;
  };
  const struct {
    int32_t base, variant;
    bool x, y;
  } pairs[] = {{22, 73, true, false}, {22, 75, true, true}, {83, 86, true, true}, {24, 81, false, true},
               {27, 79, true, false}, {28, 80, true, false}};
  for (const auto& p : pairs)
    for (const int32_t a : kTimes) {
      // Both regions are taken at the same elapsed time, so the pair may differ only by the
      // mirroring.
      HRGN base = FindDispMode(p.base)->region(a, kD, kArea, 0);
      HRGN variant = FindDispMode(p.variant)->region(a, kD, kArea, 0);
      // Mirroring maps pixel x to W - 1 - x but a polygon edge at x to W - x: a pixel's worth
      // along the edges.
      ExpectSameAwayFromEdges(RegionMask(variant), mirrored(RegionMask(base), p.x, p.y),
                              "id " + std::to_string(p.variant) + " a " + std::to_string(a));
      if (base) DeleteObject(base);
      if (variant) DeleteObject(variant);
    }
}
