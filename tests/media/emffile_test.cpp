/*
 * Builds small metafiles in memory with EmfWRITER, plays them through CEmfFile into a bitmap and
 * checks the resulting pixels. PlayInto is the common path: white bitmap, play, copy to a Surface,
 * delete the bitmap. The last test also draws the same bytes with cairo, through a separate parser
 * in CairoReading, and compares the two pictures. Records hold colours as COLORREF with red in the
 * low byte, but a Surface gives 0xRRGGBB, so a shape written with kRed is expected as 0xFF0000.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media/emffile.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/emfwriter.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
constexpr uint32_t kWhitePixel = 0xFFFFFF;
// With this bit set, a select record names a stock object by its number instead of a slot in the
// metafile's table.
constexpr uint32_t kStock = 0x80000000;
constexpr uint32_t EMR_SETPIXELV = 15, EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_BEGINPATH = 59,
                   EMR_ENDPATH = 60, EMR_FILLPATH = 62, EMR_MOVETOEX = 27, EMR_LINETO = 54, EMR_CLOSEFIGURE = 61,
                   EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_EXTTEXTOUTW = 84, EMR_STRETCHDIBITS = 81,
                   EMR_SAVEDC = 33, EMR_RESTOREDC = 34;

// The rectangle says where the metafile's bounds land in the bitmap. With mask set the bitmap has
// one bit per pixel, so the result is black or white only.
platform::Surface PlayInto(CMetaFile& file, int w, int h, RECT rect, bool mask = false) {
  HBITMAP bitmap = CreateBitmap(w, h, 1, mask ? 1 : 32, nullptr);
  {
    // The DC lives in an inner block so that it releases the bitmap before the bitmap is read and
    // deleted.
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    file.Play(dc, &rect, mask);
  }
  platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  return s;
}

// The top byte is masked off because only the colour counts. Anything drawn in white is not
// counted.
int DrawnPixels(const platform::Surface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += (s.at(x, y) & 0xFFFFFF) != kWhitePixel;
  return n;
}

TEST(EmfFile, BoundsMapOntoTheRectangle) {
  EmfWRITER w(100, 100, 300, 200, 1);
  w.Record(EMR_SETPIXELV, {100, 100, kRed});
  w.Record(EMR_SETPIXELV, {200, 150, kBlue});
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  RECT bounds{};
  ASSERT_TRUE(file.GetBounds(&bounds));
  EXPECT_EQ(bounds.right, 300);
  // The bounds are 200 by 100, so the scale is 2: (200, 150) goes to ((200 - 100) * 2, (150 - 100)
  // * 2) = (200, 100).
  const platform::Surface s = PlayInto(file, 400, 200, {0, 0, 400, 200});
  EXPECT_EQ(s.at(0, 0), 0xFF0000u);
  EXPECT_EQ(s.at(200, 100), 0x0000FFu);
  // A SETPIXELV record sets one pixel of the target, even when the scale is 2.
  EXPECT_EQ(DrawnPixels(s), 2);
}

TEST(EmfFile, SixteenBitPointsAreSignedAndAllDrawn) {
  EmfWRITER w(-20, 0, 80, 100, 2);
  w.Pen(1, 0, 1, kRed);
  w.Select(1);
  w.Poly16(EMR_POLYLINE16, {{-10, 20}, {10, 20}, {10, 60}, {40, 60}, {40, 90}});
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  // (-10, 20) maps to (10, 20): a negative coordinate read as unsigned would land far right.
  for (auto [x, y] : {std::pair{10, 20}, {30, 20}, {30, 60}, {60, 60}}) EXPECT_EQ(s.at(x, y), 0xFF0000u) << x << "," << y;
  // Halfway down the segment from (30, 20) to (30, 60), so the lines are drawn and not just their
  // vertices.
  EXPECT_EQ(s.at(30, 40), 0xFF0000u);
}

TEST(EmfFile, MaskModeBlackensStockBrushesAndKeepsHollowOnes) {
  EmfWRITER w(0, 0, 100, 100, 1);
  w.Select(kStock | 8);  // NULL_PEN
  w.Select(kStock | 0);  // WHITE_BRUSH
  w.Rect(10, 10, 50, 50);
  w.Select(kStock | 5);  // NULL_BRUSH
  // This pen is never selected, and the null pen chosen above stays current, so the second
  // rectangle gets neither an outline nor a filling.
  w.Pen(0, 0, 1, kBlue);
  w.Rect(60, 60, 90, 90);
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface mask = PlayInto(file, 100, 100, {0, 0, 100, 100}, true);
  EXPECT_EQ(mask.at(30, 30), 0u);            // the white brush fills black
  EXPECT_EQ(mask.at(75, 75), kWhitePixel);   // inside the hollow rectangle nothing
  EXPECT_EQ(mask.at(60, 75), kWhitePixel);   // its pen names slot 0, the metafile's own: no pen
}

TEST(EmfFile, TheTableIsMadeAndEmptiedWithinEachPlay) {
  // PlayInto deletes its own bitmap, so a higher count at the end would come from objects the
  // player left behind.
  const int before = platform::LiveGdiObjectCount();
  // Three handles give slots 0 to 2. Slot 0 stands for the metafile itself, which leaves 1 and 2
  // for the brushes.
  EmfWRITER w(0, 0, 100, 100, 3);
  w.Brush(1, 0, kRed);
  w.Select(1);
  w.Brush(2, 0, kGreen);
  w.Brush(7, 0, kGreen);  // beyond the table: deleted at once
  w.Select(kStock | 8);
  w.Rect(0, 0, 50, 50);
  w.Select(2);
  w.EllipseBox(50, 50, 100, 100);
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface a = PlayInto(file, 100, 100, {0, 0, 100, 100});
  // The second play must recreate the brushes from the records, and it must not be disturbed by
  // anything from the first.
  const platform::Surface b = PlayInto(file, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
  EXPECT_TRUE(std::equal(a.data(), a.data() + 100 * 100, b.data()));
  EXPECT_EQ(a.at(25, 25), 0xFF0000u);
  EXPECT_EQ(a.at(75, 75), 0x00FF00u);
}

TEST(EmfFile, WorldTransformsApplyWithinThePlayersMapping) {
  EmfWRITER w(0, 0, 200, 200, 2);
  w.Brush(1, 0, kRed);
  w.Select(1);
  w.Select(kStock | 8);
  // Saves the identity transform, which the restore of -1, meaning the latest saved state, brings
  // back.
  w.Record(EMR_SAVEDC, {});
  // Scale by 2 and move by (100, 0): the box (0, 0, 50, 50) covers (100, 0, 200, 100).
  w.Record(EMR_SETWORLDTRANSFORM, {EmfWRITER::Float(2), 0, 0, EmfWRITER::Float(2), EmfWRITER::Float(100), 0});
  w.Rect(0, 0, 50, 50);
  w.Record(EMR_RESTOREDC, {-1});
  w.Rect(0, 150, 50, 200);  // the identity again
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  // Into half the size: everything at half.
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  // At half size the transformed box covers (50, 0, 100, 50), so (75, 25) is red. If the move by
  // 100 were lost, the box would start at 0 and (25, 25) would be red too.
  EXPECT_EQ(s.at(75, 25), 0xFF0000u);
  EXPECT_EQ(s.at(25, 25), kWhitePixel);
  // The last box lands at (0, 75, 25, 100). Under the earlier transform it would start at y = 300,
  // outside the picture, so red here proves the restore.
  EXPECT_EQ(s.at(10, 90), 0xFF0000u);
  EXPECT_EQ(s.at(60, 90), kWhitePixel);
}

TEST(EmfFile, PathsFillTheirFigures) {
  EmfWRITER w(0, 0, 100, 100, 2);
  w.Brush(1, 0, kBlue);
  w.Select(1);
  // The records up to ENDPATH only collect the outline. The fill comes with FILLPATH, using the
  // selected brush.
  w.Record(EMR_BEGINPATH, {});
  w.Record(EMR_MOVETOEX, {10, 10});
  w.Record(EMR_LINETO, {90, 10});
  w.Record(EMR_LINETO, {50, 90});
  w.Record(EMR_CLOSEFIGURE, {});
  w.Record(EMR_ENDPATH, {});
  w.Record(EMR_FILLPATH, {0, 0, 100, 100});
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(s.at(50, 30), 0x0000FFu);
  // At y = 80 the left edge of the triangle is at x = 45, so this point is outside the triangle
  // but inside its bounding box. A fill of the box would colour it.
  EXPECT_EQ(s.at(15, 80), kWhitePixel);
}

TEST(EmfFile, DamagedRecordsStayWithinTheirBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    // 64 bits hold both negative values and the full unsigned range. Record keeps the low 32.
    std::vector<int64_t> fields;
  } cases[] = {
      {"polygon count past the record", EMR_POLYGON16, {0, 0, 0, 0, 0x7FFFFFFF, 0}},
      {"text offset past the record", EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 5, 100000, 0, 0, 0, 0, 0, 0}},
      {"text count past the record", EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 0x7FFFFFFF, 76, 0, 0, 0, 0, 0, 0}},
      {"DIB offsets past the record",
       EMR_STRETCHDIBITS,
       {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 1 << 30, 16, 0, 0xCC0020, 10, 10}},
      {"slot beyond the table", 37, {1000}},
  };
  for (const Case& c : cases) {
    EmfWRITER w(0, 0, 100, 100, 1);
    w.Record(c.type, c.fields);
    CEmfFile file;
    // EmfWRITER writes true record sizes here, so the file opens and the bad fields reach the
    // player.
    ASSERT_TRUE(file.OpenBytes(w.Bytes())) << c.name;
    // No pixel is checked: the case passes if the play returns without a crash.
    PlayInto(file, 50, 50, {0, 0, 50, 50});
  }
  // A record whose size reaches past the file, and a header whose count is far beyond the
  // records: the walk keeps within the bytes.
  EmfWRITER w(0, 0, 100, 100, 1);
  // A rectangle record (43) that claims 0x7FFFFFF0 bytes but has 12.
  w.RawBytes({43, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, 1);
  std::vector<uint8_t> bytes = w.Bytes();
  // Offset 52 holds the header's record count, which becomes 0x00FFFFFF. The real count is 3:
  // header, this record and end record.
  bytes[52] = bytes[53] = bytes[54] = 0xFF;
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(bytes));
  PlayInto(file, 50, 50, {0, 0, 50, 50});
  // 60 bytes are less than the 88-byte header, so open itself must refuse them.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 60);
  EXPECT_FALSE(file.OpenBytes(cut));
}

// ---- A second reading with cairo ---------------------------------------------------------------
// The same records read again by this test and drawn with cairo: solid brushes, rectangles,
// ellipses, 16-bit polygons and world transforms, mapped from the bounds onto the image.

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Returns the picture as 0xRRGGBB pixels. Fields are read without checking the record's length, so
// it needs a whole, well-formed file such as EmfWRITER makes.
platform::Surface CairoReading(const std::vector<uint8_t>& emf, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // Without antialiasing a pixel is either the brush colour or white, which allows a comparison
  // pixel by pixel.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const double bl = int32_t(Le32(&emf[8])), bt = int32_t(Le32(&emf[12]));
  const double bw = int32_t(Le32(&emf[16])) - bl, bh = int32_t(Le32(&emf[20])) - bt;
  cairo_matrix_t mapping;
  // Maps x to (x - bl) * width / bw, and y likewise. Bounds of 1000 by 600 on a 500 by 300 image
  // give a factor of 0.5.
  cairo_matrix_init(&mapping, width / bw, 0, 0, height / bh, -bl * width / bw, -bt * height / bh);
  cairo_matrix_t world;
  cairo_matrix_init_identity(&world);
  std::map<uint32_t, uint32_t> brushes;
  uint32_t colour = kWhitePixel;
  auto setTransform = [&] {
    cairo_matrix_t m;
    // cairo applies the first matrix first: world, then mapping. The other order would add the
    // world's move in pixels, without scaling it.
    cairo_matrix_multiply(&m, &world, &mapping);
    cairo_set_matrix(cr, &m);
  };
  auto fill = [&] {
    // cairo converts points to device space as they are added, so resetting the matrix here does
    // not move the finished path.
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    cairo_fill(cr);
  };
  auto f = [](const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return double(v);
  };
  for (size_t at = 0; at + 8 <= emf.size();) {
    const uint8_t* r = &emf[at];
    const uint32_t type = Le32(r), size = Le32(r + 4);
    auto s = [&](int i) { return double(int32_t(Le32(r + 8 + 4 * i))); };
    // Set anew for each record because fill leaves the identity matrix behind.
    setTransform();
    if (type == 39) brushes[Le32(r + 8)] = Le32(r + 16);
    // Selects of stock objects, such as the null pen, are not in the map and leave the brush
    // colour alone.
    if (type == 37 && brushes.count(Le32(r + 8))) colour = brushes[Le32(r + 8)];
    if (type == EMR_SETWORLDTRANSFORM) cairo_matrix_init(&world, f(r + 8), f(r + 12), f(r + 16), f(r + 20), f(r + 24), f(r + 28));
    if (type == 43) {
      cairo_rectangle(cr, s(0), s(1), s(2) - s(0), s(3) - s(1));
      fill();
    }
    if (type == 42) {
      // The unit circle is stretched to the box. Save and restore bring back the matrix but keep
      // the path, so the fill after them still has the ellipse.
      cairo_save(cr);
      cairo_translate(cr, (s(0) + s(2)) / 2, (s(1) + s(3)) / 2);
      cairo_scale(cr, (s(2) - s(0)) / 2, (s(3) - s(1)) / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      fill();
    }
    if (type == EMR_POLYGON16) {
      // 8 bytes of record head and 16 of bounds come before the count at 24. The points follow at
      // 28, 4 bytes each.
      const uint32_t n = Le32(r + 24);
      for (uint32_t i = 0; i < n; ++i) {
        const double x = int16_t(r[28 + 4 * i] | r[29 + 4 * i] << 8), y = int16_t(r[30 + 4 * i] | r[31 + 4 * i] << 8);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
      }
      cairo_close_path(cr);
      fill();
    }
    // Type 14 ends the file. A size below 8 cannot hold the record's own head, and a size of 0
    // would keep the loop in place for ever.
    if (type == 14 || size < 8) break;
    at += size;
  }
  cairo_surface_flush(surface);
  platform::Surface out(width, height);
  // Rows can be longer than 4 * width, so the stride is needed to find each one. The data belongs
  // to the surface and must be copied before the surface is destroyed.
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.set(x, y, Le32(data + size_t(y) * stride + 4 * size_t(x)) & 0xFFFFFF);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

TEST(EmfFile, ShapesAgreeWithACairoReadingOfTheSameRecords) {
  EmfWRITER w(0, 0, 1000, 600, 5);
  // The cairo reading draws no outlines, so the player must not draw any either.
  w.Select(kStock | 8);
  w.Brush(1, 0, kBlue);
  w.Select(1);
  w.Rect(50, 50, 450, 250);
  w.Brush(2, 0, kRed);
  w.Select(2);
  w.EllipseBox(500, 50, 950, 300);
  w.Brush(3, 0, kGreen);
  w.Select(3);
  w.Poly16(EMR_POLYGON16, {{100, 350}, {400, 320}, {300, 550}, {60, 500}});
  w.Brush(4, 0, 0x00C0C0);
  w.Select(4);
  // A square turned by 30 degrees about the origin, then moved.
  const float c = std::cos(float(M_PI / 6)), s = std::sin(float(M_PI / 6));
  w.Record(EMR_SETWORLDTRANSFORM, {EmfWRITER::Float(c), EmfWRITER::Float(s), EmfWRITER::Float(-s), EmfWRITER::Float(c),
                                   EmfWRITER::Float(700), EmfWRITER::Float(330)});
  w.Rect(0, 0, 180, 180);
  const std::vector<uint8_t> bytes = w.Bytes();
  const int width = 500, height = 300;
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(bytes));
  const platform::Surface ours = PlayInto(file, width, height, {0, 0, width, height});
  const platform::Surface reference = CairoReading(bytes, width, height);
  // Compares the pixels coloured in both pictures with those coloured in at least one. The limit
  // of 0.95 leaves room for edges that the two renderers round differently.
  int both = 0, either = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool a = ours.at(x, y) != kWhitePixel, b = reference.at(x, y) != kWhitePixel;
      both += a && b;
      either += a || b;
    }
  ASSERT_GT(either, 0);
  EXPECT_GE(double(both) / either, 0.95);
  // The ratio ignores which colour was used, so one point inside each of the four shapes is
  // compared by colour.
  for (auto [x, y] : {std::pair{125, 75}, {360, 85}, {120, 215}, {330, 230}}) EXPECT_EQ(ours.at(x, y), reference.at(x, y)) << x << "," << y;
}

}  // namespace
