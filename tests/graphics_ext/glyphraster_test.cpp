#include "graphics/core/glyphraster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphbitmap.h"
#include "graphics/gdi/glyphoutline.h"
#include "graphics/gdi/textstate.h"
#include "platform/surface.h"

namespace {

namespace fs = std::filesystem;

struct BITMAP {
  int width, height, rowBytes;
  std::vector<uint8_t> bits;
  BITMAP(int w, int h) : width(w), height(h), rowBytes((w + 7) / 8), bits(size_t(rowBytes) * size_t(h), 0) {}
  bool At(int x, int y) const { return (bits[size_t(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1; }
  int Count() const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y);
    return n;
  }
};

const GlyphLAYER kFill[2] = {{kPassFill, 0, 0, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};

void Rect(std::vector<POINT>* p, std::vector<uint8_t>* t, int x0, int y0, int x1, int y1) {
  const POINT q[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    p->push_back(q[i]);
    t->push_back(i == 0 ? 6 : 2);
  }
}

// A square from pixel boundary 1 to 6 covers pixels 1..5 exactly, with either fill rule.
TEST(GlyphRaster, SquareCoversThePixelsWhoseCentresItHolds) {
  for (uint32_t flags : {0u, kGlyphRasterWinding}) {
    std::vector<POINT> p;
    std::vector<uint8_t> t;
    Rect(&p, &t, 256, 256, 6 * 256, 6 * 256);
    BITMAP b(16, 8);
    ASSERT_EQ(RasterizeGlyphLayers(b.bits.data(), b.rowBytes, 0, 8, p.data(), t.data(), 4, flags, kFill), 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) EXPECT_EQ(b.At(x, y), x >= 1 && x <= 5 && y >= 1 && y <= 5) << x << ',' << y;
  }
}

// Nested squares of the same direction: winding fills the hole, even-odd leaves it.
TEST(GlyphRaster, WindingAndEvenOdd) {
  std::vector<POINT> p;
  std::vector<uint8_t> t;
  Rect(&p, &t, 0, 0, 10 * 256, 10 * 256);
  Rect(&p, &t, 3 * 256, 3 * 256, 7 * 256, 7 * 256);
  BITMAP evenOdd(16, 10), winding(16, 10);
  RasterizeGlyphLayers(evenOdd.bits.data(), 2, 0, 10, p.data(), t.data(), 8, 0, kFill);
  RasterizeGlyphLayers(winding.bits.data(), 2, 0, 10, p.data(), t.data(), 8, kGlyphRasterWinding, kFill);
  EXPECT_FALSE(evenOdd.At(5, 5));
  EXPECT_TRUE(winding.At(5, 5));
  EXPECT_EQ(winding.Count(), 100);
  EXPECT_EQ(evenOdd.Count(), 100 - 16);
}

// A row crossed by far more edges than any fixed row size (here 600 crossings) is filled whole,
// where a fixed 252-entry row would end the layer early.
TEST(GlyphRaster, CrowdedRowsAreFilledWhole) {
  std::vector<POINT> p;
  std::vector<uint8_t> t;
  for (int i = 0; i < 300; ++i) Rect(&p, &t, i * 512, 0, i * 512 + 256, 4 * 256);
  BITMAP b(600, 4);
  RasterizeGlyphLayers(b.bits.data(), b.rowBytes, 0, 4, p.data(), t.data(), int(p.size()), 0, kFill);
  EXPECT_EQ(b.Count(), 300 * 4);
  for (int y = 0; y < 4; ++y) EXPECT_TRUE(b.At(598, y));
}

// A bar thinner than the distance between row centres misses every centre; drop-out control
// still draws its row.
TEST(GlyphRaster, DropoutControlKeepsThinBars) {
  std::vector<POINT> p;
  std::vector<uint8_t> t;
  Rect(&p, &t, 256, 3 * 256 + 140, 12 * 256, 3 * 256 + 230);  // within row 3, above its centre
  BITMAP b(16, 8);
  RasterizeGlyphLayers(b.bits.data(), b.rowBytes, 0, 8, p.data(), t.data(), 4, 0, kFill);
  EXPECT_GE(b.Count(), 10);
  for (int x = 2; x < 11; ++x) EXPECT_TRUE(b.At(x, 3)) << x;
}

// Strokes with a pen, hollow outlines (stroke sets, fill clears) and sweeps.
TEST(GlyphRaster, PenStrokesHollowAndSweep) {
  std::vector<POINT> p;
  std::vector<uint8_t> t;
  Rect(&p, &t, 8 * 256, 8 * 256, 16 * 256, 16 * 256);
  BITMAP fill(24, 24), stroke(24, 24), hollow(24, 24), sweep(24, 24);
  RasterizeGlyphLayers(fill.bits.data(), 3, 0, 24, p.data(), t.data(), 4, 0, kFill);
  const GlyphLAYER pen[2] = {{kPassStroke, 0, 0, 3, 3}, {kLayerListEnd, 0, 0, 0, 0}};
  RasterizeGlyphLayers(stroke.bits.data(), 3, 0, 24, p.data(), t.data(), 4, 0, pen);
  const GlyphLAYER hollowPasses[2] = {{kPassStroke | kPassFill | kPassFillClears, 0, 0, 3, 3},
                                      {kLayerListEnd, 0, 0, 0, 0}};
  RasterizeGlyphLayers(hollow.bits.data(), 3, 0, 24, p.data(), t.data(), 4, 0, hollowPasses);
  const GlyphLAYER sweepPasses[2] = {{kPassSweep | kPassFill, 3 * 256, 2 * 256, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};
  RasterizeGlyphLayers(sweep.bits.data(), 3, 0, 24, p.data(), t.data(), 4, 0, sweepPasses);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // The path runs through pixels 8 and 16 of each axis; the 3 x 3 pen reaches one further.
      // The pen is an ellipse: its 2-pixel top and bottom rows leave the far corners out.
      const bool nearEdge = x >= 7 && x <= 17 && y >= 7 && y <= 17 && !(x >= 10 && x <= 14 && y >= 10 && y <= 14) &&
                            !(x == 17 && (y == 7 || y == 17));
      EXPECT_EQ(stroke.At(x, y), nearEdge) << x << ',' << y;
      EXPECT_EQ(hollow.At(x, y), nearEdge && !fill.At(x, y)) << x << ',' << y;
      // The sweep holds the square and its copy 3 right and 2 down, within their box.
      if (fill.At(x, y) || (x >= 3 && y >= 2 && fill.At(x - 3, y - 2))) {
        EXPECT_TRUE(sweep.At(x, y)) << x << ',' << y;
      }
      if (x < 8 || y < 8 || x > 18 || y > 17) {
        EXPECT_FALSE(sweep.At(x, y)) << x << ',' << y;
      }
    }
  EXPECT_TRUE(sweep.At(17, 9));   // the band between the top edges
  EXPECT_FALSE(sweep.At(18, 8));  // beside the band: outside the swept hull
  EXPECT_FALSE(sweep.At(8, 17));
}

// A circle of quadratic or cubic segments swept along a vector, with its fills at both ends,
// covers the union of its fills moved along the way (each segment's side faces, split where
// the curve turns against the vector), differing only on that union's edge pixels.
TEST(GlyphRaster, CurvedSweepsCoverTheMovedFills) {
  constexpr int kSize = 40, kRow = 5;
  const double cx = 12.3 * 256, cy = 13.6 * 256, r = 7.2 * 256;
  const int32_t vx = 11 * 256 + 70, vy = 6 * 256 + 30;
  for (bool cubic : {false, true}) {
    std::vector<POINT> p;
    std::vector<uint8_t> t;
    auto at = [&](double a, double radius) {
      return POINT{int32_t(std::lround(cx + radius * std::cos(a))), int32_t(std::lround(cy + radius * std::sin(a)))};
    };
    const double step = M_PI / 4;
    p.push_back(at(0, r));
    t.push_back(6);
    for (int k = 0; k < 8; ++k) {
      const double a0 = k * step, a1 = a0 + step;
      if (cubic) {
        // The usual cubic arc: controls at 4/3 tan(step / 4) along the tangents.
        const double h = 4.0 / 3.0 * std::tan(step / 4) * r;
        const POINT e0 = at(a0, r), e1 = at(a1, r);
        p.push_back({int32_t(std::lround(e0.x - h * std::sin(a0))), int32_t(std::lround(e0.y + h * std::cos(a0)))});
        p.push_back({int32_t(std::lround(e1.x + h * std::sin(a1))), int32_t(std::lround(e1.y - h * std::cos(a1)))});
        p.push_back(e1);
        t.insert(t.end(), {4, 4, 4});
      } else {
        p.push_back(at((a0 + a1) / 2, r / std::cos(step / 2)));
        p.push_back(at(a1, r));
        t.insert(t.end(), {10, 8});
      }
    }
    const int n = int(p.size());
    BITMAP sweep(kSize, kSize), moved(kSize, kSize);
    // The sweep with the fill where it starts, and the fill where it ends: the outline's path
    // sweeps over everything else.
    const GlyphLAYER sweepPass[2] = {{kPassSweep | kPassFill, vx, vy, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};
    RasterizeGlyphLayers(sweep.bits.data(), kRow, 0, kSize, p.data(), t.data(), n, 0, sweepPass);
    std::vector<POINT> end = p;
    for (POINT& pt : end) pt = {pt.x + vx, pt.y + vy};
    RasterizeGlyphLayers(sweep.bits.data(), kRow, 0, kSize, end.data(), t.data(), n, 0, kFill);
    for (int k = 0; k <= 32; ++k) {
      std::vector<POINT> q = p;
      for (POINT& pt : q) pt = {pt.x + vx * k / 32, pt.y + vy * k / 32};
      RasterizeGlyphLayers(moved.bits.data(), kRow, 0, kSize, q.data(), t.data(), n, 0, kFill);
    }
    auto edge = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = x + dx, v = y + dy;
          const bool there = u >= 0 && v >= 0 && u < kSize && v < kSize && moved.At(u, v);
          if (there != moved.At(x, y)) return true;
        }
      return false;
    };
    int differ = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (sweep.At(x, y) == moved.At(x, y)) continue;
        ++differ;
        EXPECT_TRUE(edge(x, y)) << (cubic ? "cubic" : "quadratic") << " at " << x << ',' << y;
      }
    EXPECT_GT(moved.Count(), 300);
    EXPECT_LE(differ, 24) << (cubic ? "cubic" : "quadratic");
  }
}

// --- against FreeType's monochrome rendering of the source outline ---

const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
std::string InGenerated(const char* name) { return kGenerated + "/" + name; }
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The engine's Liberation Sans face and FreeType's own copy of the same font file.
class GlyphRasterFreeType : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    loaded_ = true;
    int n = 0;
    const FontFileENTRY* index = VectorFaceIndex(&n);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(index[i].record->name, "Liberation Sans") == 0) sansId = index[i].fontId;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    ASSERT_EQ(FT_New_Face(ft, kSans, 0, &face), 0);
  }
  void TearDown() override {
    if (face) FT_Done_Face(face);
    if (ft) FT_Done_FreeType(ft);
    if (loaded_) FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
  }
  uint32_t sansId = 0;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;

 private:
  bool loaded_ = false;
};

TEST_F(GlyphRasterFreeType, GlyphBitmapsDifferOnlyAlongEdges) {
  std::vector<uint8_t> buffer(256 * 1024);
  int compared = 0;
  for (int size : {12, 16, 24, 48, 96}) {
    for (char ch : std::string("AaBgOo8&@QeW%")) {
      TextATTRIBUTES a;
      a.charWidth = a.charHeight = size;
      a.fontStyle = sansId;
      POINT offset;
      const int rows = GlyphToBitmap(buffer.data(), &offset, buffer.size(), uint8_t(ch), &a);
      GlyphBITMAP rec;
      std::memcpy(&rec, buffer.data(), sizeof rec);
      ASSERT_EQ(rows, rec.height) << ch << ' ' << size;
      // Our glyph matrix: k pixels per design unit, design = font units / 2 with the baseline
      // at 205; the bitmap's pixel (c, r) is device pixel (left + c, top + r).
      TextOutlineMETRICS m;
      GlyphOUTLINE o;
      int flags = 0;
      ASSERT_GT(GetGlyphOutline(&o, uint8_t(ch), &a, &m, &flags, 0, 0), 0);
      const int left = m.minX >> 8, top = m.minY >> 8;
      ASSERT_EQ(FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      const double k = double(size - 1) / 1023.0;  // pixels per design unit
      const double s = k * 1024.0 / face->units_per_EM;
      FT_Outline& out = face->glyph->outline;
      // FreeType y points up and its bitmap row 0 is the top: FT = (x s + 1/2 - left, y s + 205 k + top + height - 1/2).
      for (int i = 0; i < out.n_points; ++i) {
        const double x = out.points[i].x * s + 0.5 - left;
        const double y = out.points[i].y * s + 205 * k + top + rec.height - 0.5;
        out.points[i].x = FT_Pos(std::lround(x * 64));
        out.points[i].y = FT_Pos(std::lround(y * 64));
      }
      FT_Bitmap bm{};
      bm.rows = unsigned(rec.height);
      bm.width = unsigned(rec.width);
      bm.pitch = GlyphBITMAP::RowBytes(rec.width);
      bm.pixel_mode = FT_PIXEL_MODE_MONO;
      std::vector<uint8_t> theirs(size_t(bm.pitch) * bm.rows, 0);
      bm.buffer = theirs.data();
      ASSERT_EQ(FT_Outline_Get_Bitmap(ft, &out, &bm), 0);
      const uint8_t* ours = buffer.data() + GlyphBITMAP::kHeaderBytes;
      auto at = [&](const uint8_t* bits, int x, int y) {
        if (x < 0 || y < 0 || x >= rec.width || y >= rec.height) return false;
        return bool((bits[size_t(y * bm.pitch + x / 8)] >> (7 - x % 8)) & 1);
      };
      int differ = 0, edges = 0;
      for (int y = 0; y < rec.height; ++y)
        for (int x = 0; x < rec.width; ++x) {
          // An edge pixel: FreeType's own neighbourhood holds both values.
          bool edge = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) edge |= at(theirs.data(), x + dx, y + dy) != at(theirs.data(), x, y);
          edges += edge;
          if (at(ours, x, y) == at(theirs.data(), x, y)) continue;
          ++differ;
          EXPECT_TRUE(edge) << ch << " at " << size << " px: pixel " << x << ',' << y << " away from every edge";
        }
      // Where the two disagree on an edge, it is a pixel whose centre lies on or near the edge.
      EXPECT_LE(differ, edges / 4) << ch << " at " << size << " px";
      ++compared;
    }
  }
  EXPECT_EQ(compared, 65);
}

// Turned and slanted glyphs: the text matrix of SetTextAngle, and FreeType given the same
// outline through the same glyph matrix (FT_Outline_Transform), differ only along edges.
TEST_F(GlyphRasterFreeType, TurnedAndSlantedGlyphsDifferOnlyAlongEdges) {
  platform::Surface surface(4, 4, 0);
  SoftDC dc(&surface);
  std::vector<uint8_t> buffer(512 * 1024);
  const struct {
    int angle, slant;  // 1/10000 degree
  } cases[] = {{300000, 0}, {900000, 0}, {1350000, 0}, {2700000, 0}, {0, 150000}, {0, -200000}, {2100000, 100000}};
  int compared = 0;
  for (const auto& c : cases) {
    for (int size : {16, 40, 96}) {
      for (char ch : std::string("AgR&e")) {
        SCOPED_TRACE(std::string(1, ch) + " at " + std::to_string(size) + " px, angle " + std::to_string(c.angle) +
                     ", slant " + std::to_string(c.slant));
        SetCharSize(&dc, size, size);
        SetTextAngle(&dc, c.angle, c.slant, 0);
        SelectFont(&dc, 0, sansId);
        const TextATTRIBUTES a = TextAttributesOf(&dc);
        POINT offset;
        const int rows = GlyphToBitmap(buffer.data(), &offset, buffer.size(), uint8_t(ch), &a);
        GlyphBITMAP rec;
        std::memcpy(&rec, buffer.data(), sizeof rec);
        ASSERT_GT(rows, 0);
        ASSERT_EQ(rows, rec.height);
        TextOutlineMETRICS m;
        GlyphOUTLINE o;
        int flags = 0;
        ASSERT_GT(GetGlyphOutline(&o, uint8_t(ch), &a, &m, &flags, 0, 0), 0);
        const int left = m.minX >> 8, top = m.minY >> 8;
        // The glyph matrix: the text matrix scaled to the cell, the design's v pointing up.
        const double k = double(size - 1) / 1023.0;
        const int32_t* t = a.textMatrix;
        FT_Matrix matrix;
        matrix.xx = FT_Fixed(std::lround(t[0] * k));
        matrix.xy = FT_Fixed(std::lround(-t[2] * k));
        matrix.yx = FT_Fixed(std::lround(-t[1] * k));
        matrix.yy = FT_Fixed(std::lround(t[3] * k));
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        FT_Outline& out = face->glyph->outline;
        // Design units (1,024 per em, baseline at 205) in 26.6, through the matrix, then moved so
        // that FreeType's bitmap (y up) is ours (row 0 at the top).
        const double s = 1024.0 / face->units_per_EM;
        for (int i = 0; i < out.n_points; ++i) {
          out.points[i].x = FT_Pos(std::lround(out.points[i].x * s * 64));
          out.points[i].y = FT_Pos(std::lround((out.points[i].y * s + 205) * 64));
        }
        FT_Outline_Transform(&out, &matrix);
        FT_Outline_Translate(&out, FT_Pos(std::lround((0.5 - left) * 64)),
                             FT_Pos(std::lround((top + rec.height - 0.5) * 64)));
        FT_Bitmap bm{};
        bm.rows = unsigned(rec.height);
        bm.width = unsigned(rec.width);
        bm.pitch = GlyphBITMAP::RowBytes(rec.width);
        bm.pixel_mode = FT_PIXEL_MODE_MONO;
        std::vector<uint8_t> theirs(size_t(bm.pitch) * bm.rows, 0);
        bm.buffer = theirs.data();
        ASSERT_EQ(FT_Outline_Get_Bitmap(ft, &out, &bm), 0);
        const uint8_t* ours = buffer.data() + GlyphBITMAP::kHeaderBytes;
        auto at = [&](const uint8_t* bits, int x, int y) {
          if (x < 0 || y < 0 || x >= rec.width || y >= rec.height) return false;
          return bool((bits[size_t(y * bm.pitch + x / 8)] >> (7 - x % 8)) & 1);
        };
        int differ = 0, edges = 0, lit = 0;
        for (int y = 0; y < rec.height; ++y)
          for (int x = 0; x < rec.width; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) edge |= at(theirs.data(), x + dx, y + dy) != at(theirs.data(), x, y);
            edges += edge;
            lit += at(theirs.data(), x, y);
            if (at(ours, x, y) == at(theirs.data(), x, y)) continue;
            ++differ;
            EXPECT_TRUE(edge) << "pixel " << x << ',' << y << " away from every edge";
          }
        EXPECT_GT(lit, size / 2);
        EXPECT_LE(differ, edges / 4);
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 7 * 3 * 5);
}

}  // namespace
