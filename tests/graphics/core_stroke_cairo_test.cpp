// Wide strokes, checked against cairo's strokes of the same width, butt ends, joins and miter
// limit (a turn sharper than about 157 degrees falls back to a bevel: cairo's limit 5).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core_raster_fixture.h"
#include "graphics/core/workarena.h"

namespace coretest {
namespace {

constexpr int kW = 96, kH = 80;

struct JoinCase {
  uint32_t styleJoin;  // join kind in bits 16-19
  cairo_line_join_t cairoJoin;
  const char* name;
};
constexpr JoinCase kJoins[] = {
    {0u << 16, CAIRO_LINE_JOIN_MITER, "miter"},
    {1u << 16, CAIRO_LINE_JOIN_BEVEL, "bevel"},
    {3u << 16, CAIRO_LINE_JOIN_ROUND, "round"},
};

std::string CheckStroke(const Path& p, int widthPx, const JoinCase& j, bool closed) {
  Canvas c(kW, kH);
  Path copy = p;  // StrokePath maps the caller's points in place
  c.dc.StrokePath(copy.points.data(), copy.types.data(), copy.count(), widthPx * 256, j.styleJoin,
                  kModeCopy, 0xFFFFFF, closed);
  StrokeSpec spec;
  spec.width = widthPx;
  spec.join = j.cairoJoin;
  spec.closed = closed;
  // Wide pens are outlined one device pixel narrower than their width and the outline's edge
  // pixels make up the rest; a miter tip or a round join's disc built on that outline reaches up
  // to half a pixel less far than cairo's, so those joins are held to cairo's centre samples of
  // the narrower pen (bevel joins and the segments themselves to the full width).
  StrokeSpec inner = spec;
  if (j.cairoJoin != CAIRO_LINE_JOIN_BEVEL) inner.width = widthPx - 1;
  Mask centre = CairoMask(kW, kH, p, false, CAIRO_ANTIALIAS_NONE, CairoOp::kStroke, inner);
  Mask cover = CairoMask(kW, kH, p, false, CAIRO_ANTIALIAS_GOOD, CairoOp::kStroke, spec, kCoverScale);
  return CompareWithCairo(c, p, false, centre, cover, CairoOp::kStroke, inner);
}

// Random polylines whose segments are longer than two pen widths and whose turns are at most
// 120 degrees. Shorter segments and sharper turns are drawn as the stroker defines them (a
// segment shorter than its joins is cut back to a triangle, a miter tip is built on the
// one-pixel-narrower outline) and are checked by the table tests instead.
Path RandomPolyline(std::mt19937& rng, bool curves) {
  Path p;
  auto X = [&] { return RandomCoord(rng, 12 * 256, (kW - 12) * 256); };
  auto Y = [&] { return RandomCoord(rng, 12 * 256, (kH - 12) * 256); };
  POINT a{X(), Y()};
  p.Move(a.x, a.y);
  POINT prev = a;
  bool havePrevDir = false;
  double pdx = 0, pdy = 0;
  const int pieces = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int k = 0; k < pieces; ++k) {
    for (int tries = 0; tries < 200; ++tries) {
      POINT b{X(), Y()};
      double dx = b.x - prev.x, dy = b.y - prev.y, len = std::hypot(dx, dy);
      if (len < 20 * 256) continue;
      if (havePrevDir && (dx * pdx + dy * pdy) / len < -0.5) continue;  // turn above 120 degrees
      if (curves && (k & 1)) {
        // Controls along the chord, bent a little to one side.
        const double nx = -dy / len, ny = dx / len, bend = std::uniform_real_distribution<double>(-6, 6)(rng) * 256;
        p.Cubic(int(prev.x + dx / 3 + nx * bend), int(prev.y + dy / 3 + ny * bend),
                int(prev.x + 2 * dx / 3 + nx * bend), int(prev.y + 2 * dy / 3 + ny * bend), b.x, b.y);
      } else {
        p.Line(b.x, b.y);
      }
      pdx = dx / len;
      pdy = dy / len;
      havePrevDir = true;
      prev = b;
      break;
    }
  }
  return p;
}

TEST(CoreStrokeCairo, SeededPolylinesAllJoins) {
  std::mt19937 rng(31337);
  for (int i = 0; i < 120; ++i) {
    Path p = RandomPolyline(rng, false);
    const int width = std::uniform_int_distribution<int>(2, 9)(rng);
    for (const JoinCase& j : kJoins) {
      for (bool closed : {false, true}) {
        std::string diff = CheckStroke(p, width, j, closed);
        EXPECT_TRUE(diff.empty()) << "path " << i << " width " << width << " " << j.name
                                  << (closed ? " closed: " : " open: ") << diff;
      }
    }
  }
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST(CoreStrokeCairo, SeededCurvesRoundJoins) {
  std::mt19937 rng(4242);
  for (int i = 0; i < 60; ++i) {
    Path p = RandomPolyline(rng, true);
    const int width = std::uniform_int_distribution<int>(2, 7)(rng);
    std::string diff = CheckStroke(p, width, kJoins[2], false);
    EXPECT_TRUE(diff.empty()) << "path " << i << " width " << width << ": " << diff;
  }
}

}  // namespace
}  // namespace coretest
