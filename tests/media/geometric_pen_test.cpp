// Wide lines of geometric pens (end caps and joins) in the enhanced metafile player, judged by
// cairo stroking the same path with the same width, cap and join, without antialiasing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "media/emffile.h"
#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/emfwriter.h"
#include "tests/media/wmfwriter.h"

namespace {

constexpr uint32_t EMR_POLYLINE16 = 87, EMR_POLYGON16 = 86, EMR_EXTCREATEPEN = 95;
constexpr int kW = 400, kH = 400, kPenWidth = 24;
constexpr uint32_t kWhite = 0xFFFFFF;

using Path = std::vector<std::pair<int16_t, int16_t>>;
// An open corner of about 100 degrees (mitered within the limit) and a spike of about 8 degrees
// (its miter is beyond ten widths, so it is bevelled), and a closed triangle.
const Path kCorner = {{50, 60}, {200, 180}, {350, 60}};
const Path kSpike = {{50, 230}, {350, 250}, {50, 270}};
const Path kTriangle = {{120, 380}, {200, 320}, {280, 390}};

struct PenCASE {
  const char* name;
  uint32_t cap, join;
  cairo_line_cap_t cairoCap;
  cairo_line_join_t cairoJoin;
};

platform::Surface PlayEmf(const std::vector<uint8_t>& bytes, bool wmf = false) {
  CEmfFile emf;
  CWmfFile wmf_;
  CMetaFile& file = wmf ? static_cast<CMetaFile&>(wmf_) : emf;
  EXPECT_TRUE(wmf ? wmf_.OpenBytes(bytes) : emf.OpenBytes(bytes));
  HBITMAP bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    RECT rect{0, 0, kW, kH};
    file.Play(dc, &rect, false);
  }
  platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  return s;
}

// Pixel (x, y) of ours has its centre at (x, y) of the path; cairo's at (x + 0.5, y + 0.5).
std::vector<bool> CairoStroke(const PenCASE& c) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, kPenWidth);
  cairo_set_line_cap(cr, c.cairoCap);
  cairo_set_line_join(cr, c.cairoJoin);
  cairo_set_miter_limit(cr, 10);
  for (const Path* path : {&kCorner, &kSpike, &kTriangle}) {
    for (size_t i = 0; i < path->size(); ++i)
      (i ? cairo_line_to : cairo_move_to)(cr, (*path)[i].first + 0.5, (*path)[i].second + 0.5);
    if (path == &kTriangle) cairo_close_path(cr);
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  std::vector<bool> inked(size_t(kW) * kH);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t v;
      std::memcpy(&v, data + size_t(y) * stride + size_t(x) * 4, 4);
      inked[size_t(y) * kW + x] = (v & 0xFFFFFF) != kWhite;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return inked;
}

std::vector<uint8_t> PenFile(uint32_t style, uint32_t rop2 = 13) {
  EmfWRITER w(0, 0, kW, kH, 2);
  // EXTCREATEPEN: slot, no bitmap, then style, width, solid brush, black, no hatch, no entries.
  w.Record(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, style, kPenWidth, 0, 0x000000, 0, 0});
  w.Record(37, {1});
  w.Record(20, {rop2});  // SETROP2
  w.Poly16(EMR_POLYLINE16, kCorner);
  w.Poly16(EMR_POLYLINE16, kSpike);
  w.Select(0x80000000 | 5);  // hollow brush: the triangle's outline only
  w.Poly16(EMR_POLYGON16, kTriangle);
  return w.Bytes();
}

TEST(GeometricPen, CapsAndJoinsAgreeWithCairo) {
  constexpr uint32_t kGeometric = 0x10000;
  const PenCASE cases[] = {
      {"round/round", 0x000, 0x0000, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND},
      {"square/round", 0x100, 0x0000, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_ROUND},
      {"flat/round", 0x200, 0x0000, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND},
      {"round/bevel", 0x000, 0x1000, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_BEVEL},
      {"square/bevel", 0x100, 0x1000, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_BEVEL},
      {"flat/bevel", 0x200, 0x1000, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_BEVEL},
      {"round/miter", 0x000, 0x2000, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_MITER},
      {"square/miter", 0x100, 0x2000, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER},
      {"flat/miter", 0x200, 0x2000, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER},
  };
  for (const PenCASE& c : cases) {
    const platform::Surface ours = PlayEmf(PenFile(kGeometric | c.cap | c.join));
    const std::vector<bool> theirs = CairoStroke(c);
    int both = 0, either = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool a = (ours.at(x, y) & 0xFFFFFF) != kWhite, b = theirs[size_t(y) * kW + x];
        both += a && b;
        either += a || b;
      }
    ASSERT_GT(either, 0) << c.name;
    // A cap differs from the next by about 12 x 24 pixels at each of four ends; edge pixels
    // whose centres lie on the outline are all that may differ.
    EXPECT_LE(either - both, 60) << c.name;
  }
}

TEST(GeometricPen, EachPixelOfAWideLineIsDrawnOnce) {
  // With R2_NOT every pixel the stroke covers is inverted once: overlaps of the segments, joins
  // and caps must not turn pixels back.
  const PenCASE c{"round/round", 0, 0, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND};
  const platform::Surface inverted = PlayEmf(PenFile(0x10000, 6));
  const std::vector<bool> theirs = CairoStroke(c);
  int differ = 0, inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool a = (inverted.at(x, y) & 0xFFFFFF) == 0;
      EXPECT_TRUE(a || (inverted.at(x, y) & 0xFFFFFF) == kWhite);
      inked += a;
      differ += a != theirs[size_t(y) * kW + x];
    }
  EXPECT_GT(inked, 3000);
  EXPECT_LE(differ, 60);
}

TEST(GeometricPen, WindowsMetafilePensThatNameCapsAndJoinsAreGeometric) {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(kW, kH);
  w.Pen(0x2200, kPenWidth, 0x000000);  // flat caps, miter joins
  w.Select(0);
  std::vector<std::pair<int, int>> corner(kCorner.begin(), kCorner.end()), spike(kSpike.begin(), kSpike.end()),
      triangle(kTriangle.begin(), kTriangle.end());
  w.Poly(0x0325, corner);  // POLYLINE
  w.Poly(0x0325, spike);
  w.Brush(1, 0);  // hollow
  w.Select(1);
  w.Poly(0x0324, triangle);  // POLYGON
  const platform::Surface ours = PlayEmf(w.Plain(2), true);
  const std::vector<bool> theirs = CairoStroke({"flat/miter", 0x200, 0x2000, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER});
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += ((ours.at(x, y) & 0xFFFFFF) != kWhite) != theirs[size_t(y) * kW + x];
  EXPECT_LE(differ, 60);
}

TEST(GeometricPen, CosmeticAndPlainPensKeepTheirLines) {
  // A cosmetic extended pen is one pixel wide whatever width it names.
  EmfWRITER w(0, 0, kW, kH, 2);
  w.Record(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0x200, kPenWidth, 0, 0x000000, 0, 0});
  w.Record(37, {1});
  w.Poly16(EMR_POLYLINE16, {{10, 10}, {110, 10}});
  const platform::Surface s = PlayEmf(w.Bytes());
  int inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) inked += (s.at(x, y) & 0xFFFFFF) != kWhite;
  EXPECT_EQ(inked, 100);
}

// Dashed geometric pens drawn straight through the GDI stand-in against cairo's dashes of the
// same lengths (the style's entries times the width), caps at every dash end.
struct DashCASE {
  const char* name;
  uint32_t style;
  std::vector<DWORD> entries;  // PS_USERSTYLE only
  std::vector<double> widths;  // cairo's dash lengths in pen widths
  uint32_t cap;
  cairo_line_cap_t cairoCap;
};

TEST(GeometricPen, DashesAgreeWithCairo) {
  constexpr uint32_t kGeometric = 0x10000, kJoinMiter = 0x2000;
  constexpr int kDashWidth = 10;
  const DashCASE cases[] = {
      {"dash/flat", PS_DASH, {}, {3, 1}, 0x200, CAIRO_LINE_CAP_BUTT},
      {"dot/flat", PS_DOT, {}, {1, 1}, 0x200, CAIRO_LINE_CAP_BUTT},
      {"dashdot/flat", PS_DASHDOT, {}, {3, 1, 1, 1}, 0x200, CAIRO_LINE_CAP_BUTT},
      {"dashdotdot/flat", PS_DASHDOTDOT, {}, {3, 1, 1, 1, 1, 1}, 0x200, CAIRO_LINE_CAP_BUTT},
      {"dash/round", PS_DASH, {}, {3, 1}, 0x000, CAIRO_LINE_CAP_ROUND},
      {"user/flat", PS_USERSTYLE, {4, 2, 1, 3}, {4, 2, 1, 3}, 0x200, CAIRO_LINE_CAP_BUTT},
      // Gaps wider than the caps, so that the caps show rather than close the gaps.
      {"user/square", PS_USERSTYLE, {2, 3}, {2, 3}, 0x100, CAIRO_LINE_CAP_SQUARE},
      {"user/round", PS_USERSTYLE, {1, 3}, {1, 3}, 0x000, CAIRO_LINE_CAP_ROUND},
      // An odd count runs through its entries twice, on and off in turn.
      {"user odd/flat", PS_USERSTYLE, {3, 1, 2}, {3, 1, 2, 3, 1, 2}, 0x200, CAIRO_LINE_CAP_BUTT},
  };
  const POINT line[] = {{20, 40}, {380, 40}};
  const POINT corner[] = {{30, 120}, {200, 300}, {370, 110}};
  const POINT square[] = {{60, 330}, {340, 330}, {340, 390}, {60, 390}};
  for (const DashCASE& c : cases) {
    HBITMAP bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
    {
      MemoryDC dc(nullptr, bitmap);
      PatBlt(dc, 0, 0, kW, kH, WHITENESS);
      const LOGBRUSH brush{BS_SOLID, 0x000000, 0};
      HPEN pen = ExtCreatePen(kGeometric | c.style | c.cap | kJoinMiter, kDashWidth, &brush, DWORD(c.entries.size()),
                              c.entries.empty() ? nullptr : c.entries.data());
      ASSERT_NE(pen, nullptr) << c.name;
      HGDIOBJ old = SelectObject(dc, pen);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      Polyline(dc, line, 2);
      Polyline(dc, corner, 3);
      Polygon(dc, square, 4);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    const platform::Surface ours = platform::BitmapToSurface(bitmap);
    DeleteObject(bitmap);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, kDashWidth);
    cairo_set_line_cap(cr, c.cairoCap);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    std::vector<double> dashes;
    for (double w : c.widths) dashes.push_back(w * kDashWidth);
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    const auto path = [&](const POINT* p, int n, bool close) {
      for (int i = 0; i < n; ++i) (i ? cairo_line_to : cairo_move_to)(cr, p[i].x + 0.5, p[i].y + 0.5);
      if (close) cairo_close_path(cr);
      cairo_stroke(cr);
    };
    path(line, 2, false);
    path(corner, 3, false);
    path(square, 4, true);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int both = 0, either = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint32_t v;
        std::memcpy(&v, data + size_t(y) * stride + size_t(x) * 4, 4);
        const bool a = (ours.at(x, y) & 0xFFFFFF) != kWhite, b = (v & 0xFFFFFF) != kWhite;
        both += a && b;
        either += a || b;
      }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ASSERT_GT(either, 0) << c.name;
    // Edge pixels whose centres lie on a dash's outline are all that may differ; a solid line
    // instead of the gaps would differ by thousands.
    EXPECT_GE(double(both) / either, 0.97) << c.name << ": " << both << " of " << either;
  }
}

TEST(GeometricPen, MetafileUserStylesCarryTheirEntries) {
  // The same user-style pen through an enhanced metafile and straight through the GDI stand-in.
  constexpr uint32_t kStyle = 0x10000 | PS_USERSTYLE | 0x200;  // geometric, flat caps
  const Path path = {{20, 200}, {380, 200}};
  const auto inked = [](const platform::Surface& s) {
    std::vector<bool> v(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = (s.at(x, y) & 0xFFFFFF) != kWhite;
    return v;
  };
  const auto played = [&](std::vector<uint32_t> entries, uint32_t count) {
    EmfWRITER w(0, 0, kW, kH, 2);
    std::vector<int64_t> pen = {1, 0, 0, 0, 0, kStyle, 10, 0, 0x000000, 0, count};
    pen.insert(pen.end(), entries.begin(), entries.end());
    w.Record(EMR_EXTCREATEPEN, pen);
    w.Record(37, {1});
    w.Poly16(EMR_POLYLINE16, path);
    return inked(PlayEmf(w.Bytes()));
  };
  HBITMAP bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    const LOGBRUSH brush{BS_SOLID, 0x000000, 0};
    const DWORD entries[] = {2, 3};
    HPEN pen = ExtCreatePen(kStyle, 10, &brush, 2, entries);
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT line[] = {{20, 200}, {380, 200}};
    Polyline(dc, line, 2);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  const std::vector<bool> direct = inked(platform::BitmapToSurface(bitmap));
  DeleteObject(bitmap);
  EXPECT_EQ(played({2, 3}, 2), direct);
  // A count past the record's end draws the line solid: 360 x 10 pixels.
  const std::vector<bool> damaged = played({2, 3}, 40);
  EXPECT_EQ(std::count(damaged.begin(), damaged.end(), true), 3600);
  EXPECT_LT(std::count(direct.begin(), direct.end(), true), 3600 * 2 / 5 + 200);
}

TEST(GeometricPen, DashesOfALineFromFarOutsideKeepTheirPlace) {
  // Only the part near the target is walked dash by dash; the pattern before it advances by whole
  // periods, so the dots still fall every 8 pixels from the line's start (a multiple of 8 away).
  HBITMAP bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    const LOGBRUSH brush{BS_SOLID, 0x000000, 0};
    HPEN pen = ExtCreatePen(0x10000 | PS_DOT | 0x200, 4, &brush, 0, nullptr);  // flat caps
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT line[] = {{-(1 << 30), 100}, {1 << 30, 100}};
    Polyline(dc, line, 2);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  const platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  int inked = 0, misplaced = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool a = (s.at(x, y) & 0xFFFFFF) != kWhite;
      inked += a;
      misplaced += a != (y >= 98 && y < 102 && x % 8 < 4);
    }
  EXPECT_EQ(inked, 800);
  EXPECT_EQ(misplaced, 0);
}

}  // namespace
