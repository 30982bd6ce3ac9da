// Path fills, checked against cairo as the reference rasterizer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core_raster_fixture.h"
#include "graphics/core/clippath.h"
#include "graphics/core/scanconv.h"
#include "graphics/core/workarena.h"

namespace coretest {
namespace {

constexpr int kW = 96, kH = 80;

void FillOurs(Canvas& c, Path p, bool winding) {
  // FillPath maps the caller's points in place: hand it a copy.
  EXPECT_EQ(c.dc.FillPath(p.points.data(), p.types.data(), p.count(), kModeCopy, 0xFFFFFF, winding), 1);
}

// Draws the path with our filler and twice with cairo: once without smoothing, for a plain yes or
// no per pixel, and once smoothed at a larger scale, for how much of each pixel is covered. An
// empty result means the pixels agree.
std::string CheckFill(const Path& p, bool winding) {
  Canvas c(kW, kH);
  FillOurs(c, p, winding);
  Mask centre = CairoMask(kW, kH, p, winding, CAIRO_ANTIALIAS_NONE);
  Mask cover = CairoMask(kW, kH, p, winding, CAIRO_ANTIALIAS_GOOD, CairoOp::kFill, {}, kCoverScale);
  return CompareWithCairo(c, p, winding, centre, cover);
}

TEST(CoreFillCairo, SeededRandomPathsBothRules) {
  // A fixed seed makes each run draw the same paths, so the number in a failure message is enough
  // to find the path again.
  std::mt19937 rng(20261221);
  for (int i = 0; i < 300; ++i) {
    Path p = RandomPath(rng, kW, kH);
    for (bool winding : {false, true}) {
      std::string diff = CheckFill(p, winding);
      EXPECT_TRUE(diff.empty()) << "path " << i << (winding ? " winding: " : " even-odd: ") << diff;
    }
  }
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

struct ShapeCase {
  std::string name;
  Path path;
};

std::vector<ShapeCase> EdgeShapes() {
  std::vector<ShapeCase> v;
  {
    Path p;  // thin sliver crossing many rows
    p.Move(1000, 300);
    p.Line(1100, 19000);
    p.Line(1010, 290);
    v.push_back({"sliver", p});
  }
  {
    Path p;  // star: many crossings in one row
    const int cx = 48 * 256, cy = 40 * 256;
    for (int k = 0; k < 11; ++k) {
      // Each step is 2/11 of a turn, so the outline goes round twice before it closes. The middle
      // has a winding count of 2, where the two rules differ.
      double a = k * 3.14159265 * 4 / 11;
      int x = cx + int(9000 * std::cos(a)) + 3, y = cy + int(9000 * std::sin(a)) + 5;
      if (k == 0) p.Move(x, y); else p.Line(x, y);
    }
    v.push_back({"star", p});
  }
  {
    Path p;  // figure eight: the second lobe runs against the first
    p.Move(2000, 2000);
    p.Line(12000, 14000);
    p.Line(22000, 2000);
    p.Line(22000, 14000);
    p.Line(12000, 2000);
    p.Line(2000, 14000);
    v.push_back({"bowtie", p});
  }
  // Zigzags: rows of 4, 6, 12 and 24 crossings, each count sorted its own way.
  for (int teeth : {2, 3, 6, 12}) {
    Path p;
    const int left = 3 * 256 + 37, width = 88 * 256;
    p.Move(left, 70 * 256 + 11);
    for (int t = 0; t < teeth; ++t) {
      // Tips sit at odd multiples of width / (2 * teeth) and valleys at even ones. The small terms
      // in t put each vertex at a slightly different height, so they do not all fall on the same
      // line.
      p.Line(left + (2 * t + 1) * width / (2 * teeth) + 5, 6 * 256 + 3 * t + 90);
      p.Line(left + (2 * t + 2) * width / (2 * teeth) - 7, 60 * 256 - 97 * t);
    }
    p.Line(left + width, 70 * 256 + 140);
    v.push_back({"zigzag of " + std::to_string(teeth), p});
  }
  {
    Path p;  // a curve far larger than the surface
    // 400000 / 256 is over 1500 pixels on a surface 80 rows high, so nearly all of the curve lies
    // outside.
    p.Move(-300000, 5000);
    p.Cubic(100000, -400000, 200000, 400000, 30000, 10000);
    p.Line(5000, 15000);
    v.push_back({"huge cubic", p});
  }
  return v;
}

TEST(CoreFillCairo, EdgeShapes) {
  for (const ShapeCase& s : EdgeShapes())
    for (bool winding : {false, true}) {
      std::string diff = CheckFill(s.path, winding);
      EXPECT_TRUE(diff.empty()) << s.name << (winding ? " winding: " : " even-odd: ") << diff;
    }
}

// Spans of a whole path scanned band by band into a buffer of the given size.
std::vector<int32_t> ScanAll(const Path& p, bool winding, uint32_t bufferBytes, int first, int last) {
  // The extra word makes up for the division rounding down when the size is not a multiple of
  // four.
  std::vector<uint32_t> buffer(bufferBytes / 4 + 1);
  SetScanBuffer(buffer.data(), bufferBytes);
  std::vector<int32_t> out;
  for (int row = first; row <= last;) {
    int next = ScanPathBand(row, last, p.points.data(), p.types.data(), p.count(), winding);
    // A failed fit leaves no usable rows, so this has to be asked before the band is finished and
    // read.
    if (ScanFitFailed()) {
      out.push_back(-1);
      break;
    }
    int stride = FinishScanBand();
    // The rows must be copied out now, because the next band is written into the same buffer.
    for (int r = row; r < next; ++r) {
      out.push_back(r);
      const int32_t* e = ScanBandRow(r);
      // A row that uses its full stride has no end mark, so both conditions are needed.
      for (int i = 0; i < stride && e[i] != kSpanEnd; ++i) out.push_back(e[i]);
    }
    row = next;
  }
  return out;
}

TEST(CoreFillCairo, ScanBufferSizeDoesNotChangeSpans) {
  std::mt19937 rng(7);
  for (int i = 0; i < 60; ++i) {
    Path p = RandomPath(rng, kW, kH);
    for (bool winding : {false, true}) {
      // The rows from -2 to kH + 2 take in some above and below the surface. The smaller buffers
      // may split the path into more bands, which must not show in the spans.
      std::vector<int32_t> reference = ScanAll(p, winding, 1 << 20, -2, kH + 2);
      for (uint32_t size : {2048u, 5000u, 32768u}) {
        EXPECT_EQ(ScanAll(p, winding, size, -2, kH + 2), reference) << "path " << i << " size " << size;
      }
    }
  }
}

TEST(CoreFillCairo, PathThatCannotFitIsReported) {
  Path p;
  p.Move(0, 0);
  p.Line(2560, 2560);
  p.Line(0, 2560);
  std::vector<uint32_t> buffer(4);
  SetScanBuffer(buffer.data(), 16);  // not even one row
  // The return value is 11, just as for a finished scan, so only ScanFitFailed tells the two
  // apart.
  EXPECT_EQ(ScanPathBand(0, 10, p.points.data(), p.types.data(), p.count(), 0), 11);
  EXPECT_TRUE(ScanFitFailed());
}

// A fill under clip paths equals the intersection of the separate fills.
TEST(CoreFillCairo, ClipPathsIntersect) {
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) {
    Path a = RandomPath(rng, kW, kH), b = RandomPath(rng, kW, kH), c = RandomPath(rng, kW, kH);
    // The low three bits of i pick the rules, so the 40 cases go through all eight combinations
    // five times.
    const bool wa = i & 1, wb = i & 2, wc = i & 4;
    Canvas fa(kW, kH), fb(kW, kH), fc(kW, kH), clipped(kW, kH);
    FillOurs(fa, a, wa);
    FillOurs(fb, b, wb);
    FillOurs(fc, c, wc);
    ASSERT_EQ(clipped.dc.PushClipPath(b.points.data(), b.types.data(), b.count(), wb, nullptr), 1);
    ASSERT_EQ(clipped.dc.PushClipPath(c.points.data(), c.types.data(), c.count(), wc, nullptr), 1);
    FillOurs(clipped, a, wa);
    clipped.dc.PopClipPath();
    clipped.dc.PopClipPath();
    int bad = 0;
    // The match has to be exact at every pixel, since all four canvases use the same scan
    // converter and no rounding difference can excuse a miss.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        bad += clipped.lit(x, y) != (fa.lit(x, y) && fb.lit(x, y) && fc.lit(x, y));
    EXPECT_EQ(bad, 0) << "case " << i;
    EXPECT_EQ(clipped.dc.clip->rowRoutine, nullptr);
  }
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

}  // namespace
}  // namespace coretest
