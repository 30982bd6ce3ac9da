#include "graphics/gdi/glyphoutline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/gdi/dotfont.h"

namespace {

namespace fs = std::filesystem;

const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
std::string InGenerated(const char* name) { return kGenerated + "/" + name; }

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kSerifBold = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kGrid = 1024, kBaselineV = 205;  // as the generator writes the Latin faces

// A drawn segment in design units: 1 line, 2 quadratic, 3 cubic; the last point is the end.
struct SEGMENT {
  int kind;
  double p[3][2];
  int Points() const { return kind; }
};
using CONTOURS = std::vector<std::vector<SEGMENT>>;

bool Near(const SEGMENT& a, const SEGMENT& b, double tolerance) {
  if (a.kind != b.kind) return false;
  for (int i = 0; i < a.Points(); ++i)
    for (int k = 0; k < 2; ++k)
      if (std::fabs(a.p[i][k] - b.p[i][k]) > tolerance) return false;
  return true;
}

// Contours match when one is a rotation of the other (the two readers may start a contour at
// different points), segment by segment within the tolerance.
bool SameContour(const std::vector<SEGMENT>& a, const std::vector<SEGMENT>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < b.size(); ++r) {
    bool all = true;
    for (size_t i = 0; i < a.size() && all; ++i) all = Near(a[i], b[(i + r) % b.size()], tolerance);
    if (all) return true;
  }
  return a.empty();
}

// Our outline read as the scan converter reads a path (24.8 device points, identity text
// matrix at 1,024 pixels: one pixel per design unit, y down).
CONTOURS ReadPath(const GlyphOUTLINE& o) {
  CONTOURS out;
  auto design = [&](int i, double* xy) {
    xy[0] = o.points[size_t(i)].x / 256.0;
    xy[1] = -o.points[size_t(i)].y / 256.0;
  };
  double start[2] = {}, cur[2] = {};
  auto add = [&](SEGMENT s) {
    const double* end = s.p[s.kind - 1];
    if (s.kind == 1 && end[0] == cur[0] && end[1] == cur[1]) return;
    out.back().push_back(s);
    cur[0] = end[0];
    cur[1] = end[1];
  };
  const int n = o.count;
  const uint8_t* t = o.types.data();
  for (int i = 0; i < n; ++i) {
    if (t[i] == 6) {
      out.emplace_back();
      design(i, start);
      cur[0] = start[0];
      cur[1] = start[1];
    } else if (t[i] == 4 && i + 2 < n) {
      SEGMENT s{3, {}};
      for (int k = 0; k < 3; ++k) design(i + k, s.p[k]);
      add(s);
      i += 2;
    } else if (t[i] == 8 || t[i] == 10) {
      int j = i;
      while (j + 1 < n && t[j + 1] == 8) ++j;
      if (j == i) {
        SEGMENT s{1, {}};
        if (i + 1 < n && t[i + 1] != 6 && t[i + 1] != 10 && t[i + 1] != 4) {
          s.kind = 2;
          design(i, s.p[0]);
          design(i + 1, s.p[1]);
          ++i;
        } else {
          design(i, s.p[0]);
        }
        add(s);
      } else {
        for (int k = i; k < j; ++k) {
          SEGMENT s{2, {}};
          design(k, s.p[0]);
          if (k + 1 == j) {
            design(j, s.p[1]);
          } else {
            const POINT& a = o.points[size_t(k)];
            const POINT& b = o.points[size_t(k + 1)];
            s.p[1][0] = int32_t((int64_t(a.x) + b.x) / 2) / 256.0;
            s.p[1][1] = -int32_t((int64_t(a.y) + b.y) / 2) / 256.0;
          }
          add(s);
        }
        i = j;
      }
    } else {
      SEGMENT s{1, {}};
      design(i, s.p[0]);
      add(s);
    }
    if (i + 1 >= n || t[i + 1] == 6) add(SEGMENT{1, {{start[0], start[1]}}});
  }
  return out;
}

// FreeType's reading of the source glyph, in the generator's design units.
struct FT_READ {
  CONTOURS contours;
  double scale, last[2];
  int baseline;
  void Point(const FT_Vector* v, double* xy) const {
    xy[0] = v->x * scale;
    xy[1] = v->y * scale + baseline;
  }
  void Add(SEGMENT s) {
    const double* end = s.p[s.kind - 1];
    if (!(s.kind == 1 && end[0] == last[0] && end[1] == last[1])) contours.back().push_back(s);
    last[0] = end[0];
    last[1] = end[1];
  }
};

CONTOURS FreeTypeContours(FT_Face f, uint32_t code, int baseline = kBaselineV, int grid = kGrid) {
  FT_READ r{{}, double(grid) / f->units_per_EM, {}, baseline};
  EXPECT_EQ(FT_Load_Char(f, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* r = static_cast<FT_READ*>(u);
    r->contours.emplace_back();
    r->Point(to, r->last);
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* r = static_cast<FT_READ*>(u);
    SEGMENT s{1, {}};
    r->Point(to, s.p[0]);
    r->Add(s);
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* r = static_cast<FT_READ*>(u);
    SEGMENT s{2, {}};
    r->Point(c, s.p[0]);
    r->Point(to, s.p[1]);
    r->Add(s);
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    auto* r = static_cast<FT_READ*>(u);
    SEGMENT s{3, {}};
    r->Point(a, s.p[0]);
    r->Point(b, s.p[1]);
    r->Point(to, s.p[2]);
    r->Add(s);
    return 0;
  };
  EXPECT_EQ(FT_Outline_Decompose(&f->glyph->outline, &funcs, &r), 0);
  return r.contours;
}

class GlyphOutlines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    ASSERT_EQ(FT_Init_FreeType(&ft_), 0);
  }
  void TearDown() override {
    SetEmboldening(0, 0);
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
    if (ft_) FT_Done_FreeType(ft_);
  }
  FT_Face Open(const char* path) {
    FT_Face f = nullptr;
    EXPECT_EQ(FT_New_Face(ft_, path, 0, &f), 0) << path;
    return f;
  }
  static uint32_t FaceId(const char* name) {
    int n = 0;
    const FontFileENTRY* index = VectorFaceIndex(&n);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(index[i].record->name, name) == 0) return index[i].fontId;
    ADD_FAILURE() << name;
    return 0;
  }
  static TextATTRIBUTES Attributes(const char* face, int size) {
    TextATTRIBUTES a;
    a.charWidth = a.charHeight = size;
    a.fontStyle = FaceId(face);
    return a;
  }
  FT_Library ft_ = nullptr;
};

TEST_F(GlyphOutlines, WordContoursDrawTheSourceOutlinesWithinOneUnit) {
  struct CASE {
    const char* face;
    const char* path;
    const char* text;
  } cases[] = {{"Liberation Sans", kSans, "AaBgOo8&@Qe%"},
               {"Liberation Serif Bold", kSerifBold, "RSagw"},
               {"DejaVu Sans", kDejaVu, "Gs\xC6\x8F\xD0\x96\xD1\x8F"},
               {"Nimbus Sans", kNimbus, "AaBgOo8&@Qe%"}};  // cubic word contours
  GlyphOUTLINE o;
  for (const CASE& c : cases) {
    FT_Face f = Open(c.path);
    const TextATTRIBUTES a = Attributes(c.face, kGrid);
    const std::u32string codes = [&] {
      std::u32string s;
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(c.text); *p;) {
        if (*p < 0x80) s += char32_t(*p++);
        else {
          s += char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
          p += 2;
        }
      }
      return s;
    }();
    for (char32_t code : codes) {
      TextOutlineMETRICS m;
      int flags = 0;
      ASSERT_GT(GetGlyphOutline(&o, code, &a, &m, &flags, 0, 0), 0) << c.face << ' ' << uint32_t(code);
      EXPECT_EQ(flags, kGlyphFlagFineGrid);
      const GlyphEncoding encoding = GlyphEncodingOf(LastGlyphData().TypeByte());
      const CONTOURS ours = ReadPath(o), theirs = FreeTypeContours(f, code);
      // CFF curves are cubic word contours; glyphs of straight lines only are written as quadratic.
      bool cubic = false;
      for (const auto& contour : theirs)
        for (const SEGMENT& seg : contour) cubic |= seg.kind == 3;
      EXPECT_EQ(encoding, cubic ? GlyphEncoding::kWordCubic : GlyphEncoding::kWordQuadratic) << uint32_t(code);
      ASSERT_EQ(ours.size(), theirs.size()) << c.face << ' ' << uint32_t(code);
      for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_TRUE(SameContour(ours[k], theirs[k], 1.0))
            << c.face << " U+" << std::hex << uint32_t(code) << " contour " << k << ": " << ours[k].size() << " vs "
            << theirs[k].size() << " segments";
      // The box is the points' box; the cell runs from the baseline's cell bottom up one em.
      EXPECT_LE(m.minX, m.maxX);
      EXPECT_EQ(m.corners[3].x, 0);
      EXPECT_EQ(m.corners[3].y, 0);
      EXPECT_NEAR(m.corners[0].y, -kGrid * 256, 256);
    }
    FT_Done_Face(f);
  }
}

// The ideographs of "cjkss.vct", found through the text engine's face table.
TEST_F(GlyphOutlines, CjkFaceDrawsTheSourceOutlinesWithinOneUnit) {
  if (!fs::exists(kGenerated + "/cjkss.vct")) GTEST_SKIP() << "cjkss.vct not generated";
  const FontFaceENTRY faces[] = {{0x40500000, {0, 0}, "cjkss.vct", 0x4E00, 0x9FA5}};
  SetFontFaces(faces, 1);
  FT_Face f = Open(kZenHei);
  const int baseline = int(std::lround(-double(f->descender) * kGrid / f->units_per_EM));
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = kGrid;
  a.fontId = 0x40500000;
  GlyphOUTLINE o;
  for (uint32_t code : {0x4E00u, 0x4E2Du, 0x6587u, 0x9F8Du, 0x9FA5u}) {
    TextOutlineMETRICS m;
    int flags = 0;
    ASSERT_GT(GetGlyphOutline(&o, code, &a, &m, &flags, 0, 0), 0) << std::hex << code;
    const CONTOURS ours = ReadPath(o), theirs = FreeTypeContours(f, code, baseline);
    ASSERT_EQ(ours.size(), theirs.size()) << std::hex << code;
    for (size_t k = 0; k < ours.size(); ++k)
      EXPECT_TRUE(SameContour(ours[k], theirs[k], 1.0)) << "U+" << std::hex << code << " contour " << k;
  }
  EXPECT_EQ(GetGlyphOutline(&o, 0x9FA6, &a, nullptr, nullptr, 0, 0), 0);  // past the file's last code
  FT_Done_Face(f);
  SetFontFaces(nullptr, 0);
}

// The ideographs U+4E01..U+4E2C of "cjkss.vct" are composed of the file's library components
// (a 256-unit grid); drawn at one pixel per unit they are the source outlines within a unit.
TEST_F(GlyphOutlines, ComponentGlyphsDrawTheSourceOutlinesWithinOneUnit) {
  if (!fs::exists(kGenerated + "/cjkss.vct")) GTEST_SKIP() << "cjkss.vct not generated";
  const FontFaceENTRY faces[] = {{0x40500000, {0, 0}, "cjkss.vct", 0x4E00, 0x9FA5}};
  SetFontFaces(faces, 1);
  FT_Face f = Open(kZenHei);
  constexpr int kComponentGrid = 256;
  const int baseline = int(std::lround(std::lround(-double(f->descender) * kGrid / f->units_per_EM) / 4.0));
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = kComponentGrid;
  a.fontId = 0x40500000;
  GlyphOUTLINE o;
  int compared = 0;
  for (uint32_t code = 0x4E01; code <= 0x4E2C; code += 3) {
    TextOutlineMETRICS m;
    int flags = 0;
    ASSERT_GT(GetGlyphOutline(&o, code, &a, &m, &flags, 0, 0), 0) << std::hex << code;
    ASSERT_EQ(GlyphEncodingOf(LastGlyphData().TypeByte()), GlyphEncoding::kComponents) << std::hex << code;
    const CONTOURS ours = ReadPath(o), theirs = FreeTypeContours(f, code, baseline, kComponentGrid);
    ASSERT_EQ(ours.size(), theirs.size()) << std::hex << code;
    for (size_t k = 0; k < ours.size(); ++k)
      EXPECT_TRUE(SameContour(ours[k], theirs[k], 1.0)) << "U+" << std::hex << code << " contour " << k;
    ++compared;
  }
  EXPECT_EQ(compared, 15);
  size_t size = 0;
  int components = 0;
  ASSERT_NE(ComponentLibrary(&size, &components), nullptr);
  EXPECT_GE(components, 44);  // at least one per glyph
  EXPECT_LE(size, 20480u);
  FT_Done_Face(f);
  SetFontFaces(nullptr, 0);
}

// A quarter-turned glyph (style bit 4) stands centred in its advance (the full width): along the
// advance its ink lies as far from the cell's one end as from the other.
TEST_F(GlyphOutlines, QuarterTurnedGlyphsAreCentredInTheAdvance) {
  constexpr int kSize = 200;
  GlyphOUTLINE o;
  for (uint8_t style : {uint8_t(0x10), uint8_t(0x30), uint8_t(0x00)}) {
    TextATTRIBUTES a = Attributes("Liberation Sans", kSize);
    a.style = style;
    TextOutlineMETRICS m;
    int flags = 0;
    ASSERT_GT(GetGlyphOutline(&o, 'r', &a, &m, &flags, 0, 0), 0);
    // Turned, the design's horizontal runs down the device; a turned glyph's advance is the
    // full width.
    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    for (const POINT& c : m.corners) {
      lo[0] = std::min(lo[0], c.x), hi[0] = std::max(hi[0], c.x);
      lo[1] = std::min(lo[1], c.y), hi[1] = std::max(hi[1], c.y);
    }
    const int axis = (style & 0x10) ? 1 : 0;
    const double cell = (lo[axis] + hi[axis]) / 2.0 / 256, ink = (axis ? m.minY + m.maxY : m.minX + m.maxX) / 2.0 / 256;
    if (style & 0x10) {
      EXPECT_NEAR(ink, cell, 1.0) << int(style);
    } else {
      EXPECT_GT(std::fabs(ink - cell), 3.0);  // upright, 'r' keeps its side bearings
    }
  }
}

TEST_F(GlyphOutlines, NoOutlineBelow33AndForTheIdeographicSpace) {
  GlyphOUTLINE o;
  int flags = 0;
  const TextATTRIBUTES a = Attributes("Liberation Sans", 32);
  for (uint32_t code : {0u, 9u, 32u, 0x3000u}) EXPECT_EQ(GetGlyphOutline(&o, code, &a, nullptr, &flags, 0, 0), 0);
  EXPECT_GT(GetGlyphOutline(&o, '!', &a, nullptr, &flags, 0, 0), 0);
}

// U+2075 is a half-size 5 in the upper half of the cell, U+2082 a half-size 2 half the size
// lower.
TEST_F(GlyphOutlines, SuperscriptsAndSubscriptsAreHalfSize) {
  const TextATTRIBUTES a = Attributes("Liberation Sans", kGrid);
  GlyphOUTLINE o;
  TextOutlineMETRICS full, super, two, sub;
  int flags = 0;
  ASSERT_GT(GetGlyphOutline(&o, '5', &a, &full, &flags, 0, 0), 0);
  ASSERT_GT(GetGlyphOutline(&o, 0x2075, &a, &super, &flags, 0, 0), 0);
  EXPECT_NEAR(super.maxX - super.minX, (full.maxX - full.minX) / 2, 256);
  EXPECT_NEAR(super.maxY - super.minY, (full.maxY - full.minY) / 2, 256);
  EXPECT_NEAR(super.minY, full.minY / 2 - kGrid / 2 * 256, 256);  // raised by half the em
  ASSERT_GT(GetGlyphOutline(&o, '2', &a, &full, &flags, 0, 0), 0);
  ASSERT_GT(GetGlyphOutline(&o, 0x2082, &a, &sub, &flags, 0, 0), 0);
  ASSERT_GT(GetGlyphOutline(&o, 0x2072, &a, &two, &flags, 0, 0), 0);
  EXPECT_NEAR(sub.minY - two.minY, kGrid / 2 * 256, 256);
  EXPECT_NEAR(sub.maxX - sub.minX, (full.maxX - full.minX) / 2, 256);
}

// The text matrix turns the outline: a quarter-turned matrix gives every point turned.
TEST_F(GlyphOutlines, TextMatrixMapsEveryPoint) {
  TextATTRIBUTES a = Attributes("Liberation Sans", kGrid);
  GlyphOUTLINE upright, turned;
  int flags = 0;
  ASSERT_GT(GetGlyphOutline(&upright, 'R', &a, nullptr, &flags, 0, 0), 0);
  a.textMatrix[0] = 0;
  a.textMatrix[1] = -0x10000;
  a.textMatrix[2] = 0x10000;
  a.textMatrix[3] = 0;
  ASSERT_EQ(GetGlyphOutline(&turned, 'R', &a, nullptr, &flags, 0, 0), upright.count);
  for (int i = 0; i < upright.count; ++i) {
    EXPECT_EQ(turned.points[size_t(i)].x, upright.points[size_t(i)].y);
    EXPECT_EQ(turned.points[size_t(i)].y, -upright.points[size_t(i)].x);
  }
}

// Emboldening widens the right half of the glyph and its cell.
TEST_F(GlyphOutlines, EmboldeningWidensTheRightHalf) {
  const TextATTRIBUTES a = Attributes("Liberation Sans", kGrid);
  GlyphOUTLINE o;
  TextOutlineMETRICS plain, bold;
  int flags = 0;
  ASSERT_GT(GetGlyphOutline(&o, 'H', &a, &plain, &flags, 0, 0), 0);
  SetEmboldening(8, 0);
  ASSERT_GT(GetGlyphOutline(&o, 'H', &a, &bold, &flags, 0, 0), 0);
  // 2 x 8/256 of the grid wider in design units, the grid itself 2 x 8/256 wider.
  const double scale = 1023.0 / (1024 + 64 - 1);
  EXPECT_NEAR(bold.maxX / 256.0, (plain.maxX / 256.0 + 64) * scale, 2.0);
  EXPECT_NEAR(bold.minX / 256.0, plain.minX / 256.0 * scale, 2.0);
}

TEST(GlyphHinting, RoundingTable) {
  struct CASE {
    int32_t scale;
    uint32_t mask;
    int32_t addend;
  } cases[] = {{0xC000, 0xFFFFFF00, 128}, {-0x10000, 0xFFFFFF00, 128}, {3071, 0xFFFFFFFF, 0}, {3072, 0xFFFFFFF0, 7},
               {3 * 3072, 0xFFFFFFE0, 15}, {7 * 3072, 0xFFFFFFC0, 31},  {15 * 3072, 0xFFFFFF80, 63}};
  for (const CASE& c : cases) {
    HintROUNDING r = GetHintRounding(c.scale);
    EXPECT_EQ(r.mask, c.mask) << c.scale;
    EXPECT_EQ(r.addend, c.addend) << c.scale;
  }
}

std::vector<uint8_t> WordRectangles(std::initializer_list<std::array<int, 4>> rects) {
  std::vector<uint8_t> d{uint8_t(rects.size())};
  for (const auto& r : rects) {
    d.push_back(4);
    d.push_back(0);
    const int pts[4][2] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}};
    for (const auto& p : pts) {
      const uint32_t w = EncodeAbsolutePoint(p[0], p[1], false);
      d.push_back(uint8_t(w));
      d.push_back(uint8_t(w >> 8));
      d.push_back(uint8_t(w >> 16));
    }
  }
  return d;
}

// Hinted stems land on whole pixels with their width rounded; off-grid stems of the same
// glyph unhinted do not.
TEST(GlyphHinting, StemsLandOnPixelEdges) {
  const std::vector<uint8_t> data = WordRectangles({{101, 0, 157, 700}, {403, 0, 447, 700}});
  GlyphDECODING dec;
  dec.grid = 1024;
  dec.matrix[0] = 0xD123;  // 0.82 pixels per unit: whole-pixel rounding
  dec.matrix[3] = -0xD123;
  dec.hinting = true;
  GlyphOUTLINE o;
  const uint8_t type = GlyphTypeByte(GlyphEncoding::kWordQuadratic, kGrid1024);
  ASSERT_EQ(DecodeGlyphData(&o, data.data(), data.size(), type, dec, nullptr), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(o.points[size_t(i)].x & 0xFF, 0) << i;
    EXPECT_EQ(o.points[size_t(i)].y & 0xFF, 0) << i;
  }
  const double scale = 0xD123 / 65536.0;
  EXPECT_NEAR((o.points[2].x - o.points[0].x) / 256.0, 56 * scale, 1.0);
  EXPECT_NEAR((o.points[6].x - o.points[4].x) / 256.0, 44 * scale, 1.0);
  dec.hinting = false;
  ASSERT_EQ(DecodeGlyphData(&o, data.data(), data.size(), type, dec, nullptr), 8);
  EXPECT_NE(o.points[0].x & 0xFF, 0);
}

// Word contour types: an off-curve point after an on-curve one opens a run, the on-curve point
// after it ends it, and a contour ending off-curve is closed by its first point.
TEST(WordContours, TypesFollowTheSplineRuns) {
  std::vector<uint8_t> d{1, 5, 0};
  const int pts[5][3] = {{0, 0, 0}, {0, 100, 1}, {100, 100, 0}, {200, 100, 1}, {200, 0, 1}};
  for (const auto& p : pts) {
    const uint32_t w = EncodeAbsolutePoint(p[0], p[1], p[2] != 0);
    d.push_back(uint8_t(w));
    d.push_back(uint8_t(w >> 8));
    d.push_back(uint8_t(w >> 16));
  }
  GlyphDECODING dec;
  GlyphOUTLINE o;
  ASSERT_EQ(DecodeGlyphData(&o, d.data(), d.size(), GlyphTypeByte(GlyphEncoding::kWordQuadratic, kGrid1024), dec,
                            nullptr),
            6);
  const uint8_t want[6] = {6, 10, 8, 10, 8, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o.types[size_t(i)], want[i]) << i;
  EXPECT_EQ(o.points[5].x, o.points[0].x);
  // The same points as a cubic contour: controls 4, on-curve points 2, closed by its first.
  d[0] = 1;
  ASSERT_EQ(DecodeGlyphData(&o, d.data(), d.size(), GlyphTypeByte(GlyphEncoding::kWordCubic, kGrid1024), dec, nullptr),
            6);
  const uint8_t cubic[6] = {6, 4, 2, 4, 4, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o.types[size_t(i)], cubic[i]) << i;
  // Damaged data (a count past the end) gives no outline.
  d.resize(d.size() - 2);
  EXPECT_EQ(DecodeGlyphData(&o, d.data(), d.size(), GlyphTypeByte(GlyphEncoding::kWordQuadratic, kGrid1024), dec,
                            nullptr),
            0);
}

// --- Huffman-coded byte contours from the generator's test file ---

using BYTE_POLYGON = std::vector<std::vector<std::pair<double, double>>>;  // (u, v)

// The polygon the generator flattens a glyph to, read again here through FreeType.
BYTE_POLYGON FreeTypePolygon(FT_Face f, uint32_t code) {
  struct READ {
    BYTE_POLYGON poly;
    double scale;
    FT_Vector last;
    void Add(double x, double y) {
      poly.back().push_back({std::clamp(std::round(x * scale), 0.0, 255.0), std::clamp(std::round(y * scale + 51), 0.0, 255.0)});
    }
  } r{{}, 256.0 / f->units_per_EM, {}};
  EXPECT_EQ(FT_Load_Char(f, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* r = static_cast<READ*>(u);
    r->poly.emplace_back();
    r->Add(to->x, to->y);
    r->last = *to;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* r = static_cast<READ*>(u);
    r->Add(to->x, to->y);
    r->last = *to;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* r = static_cast<READ*>(u);
    r->Add((r->last.x + 2.0 * c->x + to->x) / 4, (r->last.y + 2.0 * c->y + to->y) / 4);
    r->Add(to->x, to->y);
    r->last = *to;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
  EXPECT_EQ(FT_Outline_Decompose(&f->glyph->outline, &funcs, &r), 0);
  for (auto& c : r.poly)
    if (c.size() > 1 && c.back() == c.front()) c.pop_back();
  return r.poly;
}

class ByteContours : public GlyphOutlines {
 protected:
  void SetUp() override {
    GlyphOutlines::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(kGenerated + "/fonttest/bytecontours.vct")) GTEST_SKIP() << "byte-contour test file not generated";
    ASSERT_GE(OpenVectorFontFile("fonttest/bytecontours.vct", &file_), 0);
    SetCurrentGlyphSet(0);
  }
  void TearDown() override {
    CloseVectorFontFile(&file_);
    GlyphOutlines::TearDown();
  }
  // Reads and decodes glyph k of the file with a design-to-device scale.
  int Decode(int k, int32_t scale, GlyphOUTLINE* o, bool reverse = false) {
    if (!ReadVct3Glyph(&file_, 0xE000 + uint32_t(k))) return -1;
    const GlyphDATA& g = LastGlyphData();
    std::vector<uint8_t> data(g.bytes, g.bytes + g.length);
    ScrambleGlyph(data.data(), data.size(), g.entry);
    GlyphDECODING dec;
    dec.grid = DesignGridOf(g.TypeByte());
    dec.matrix[0] = scale;
    dec.matrix[3] = -scale;
    dec.reverseContours = reverse;
    type_ = g.TypeByte();
    return DecodeGlyphData(o, data.data(), data.size(), g.TypeByte(), dec, nullptr);
  }
  VectorFontFILE file_;
  uint8_t type_ = 0;
};

const char kByteText[] = "AaBgOo8&@";  // the generator's test characters, from 0xE000 on

TEST_F(ByteContours, DecodeToTheFlattenedSourceGlyphs) {
  FT_Face f = Open(kSans);
  GlyphOUTLINE o;
  for (int k = 0; kByteText[k]; ++k) {
    ASSERT_GT(Decode(k, 0x10000, &o), 0) << kByteText[k];
    EXPECT_EQ(DesignGridOf(type_), 256);
    const BYTE_POLYGON want = FreeTypePolygon(f, uint8_t(kByteText[k]));
    BYTE_POLYGON got;
    for (int i = 0; i < o.count; ++i) {
      if (o.types[size_t(i)] == 6) got.emplace_back();
      else EXPECT_EQ(o.types[size_t(i)], 2);
      got.back().push_back({o.points[size_t(i)].x / 256.0, -o.points[size_t(i)].y / 256.0});
    }
    ASSERT_EQ(got.size(), want.size()) << kByteText[k];
    for (size_t c = 0; c < got.size(); ++c) {
      ASSERT_EQ(got[c].size(), want[c].size()) << kByteText[k] << " contour " << c;
      for (size_t i = 0; i < got[c].size(); ++i) {
        EXPECT_NEAR(got[c][i].first, want[c][i].first, 1.0) << kByteText[k];
        EXPECT_NEAR(got[c][i].second, want[c][i].second, 1.0) << kByteText[k];
      }
    }
  }
  FT_Done_Face(f);
}

// A contour of 300 points is stored as 255 + 45 and decoded as one.
TEST_F(ByteContours, ContourGoesOnPast255Points) {
  GlyphOUTLINE o;
  ASSERT_EQ(Decode(int(std::strlen(kByteText)), 0x10000, &o), 300);
  int starts = 0;
  for (int i = 0; i < o.count; ++i) starts += o.types[size_t(i)] == 6;
  EXPECT_EQ(starts, 1);
  for (int i = 0; i < 300; i += 37) {
    const double a = 2 * M_PI * i / 300;
    EXPECT_NEAR(o.points[size_t(i)].x / 256.0, std::round(128 + 100 * std::cos(a)), 0.01) << i;
    EXPECT_NEAR(-o.points[size_t(i)].y / 256.0, std::round(128 + 100 * std::sin(a)), 0.01) << i;
  }
}

// Drawn larger than the grid, gentle corners become quadratic pieces through the corner and
// sharp corners stay; drawn smaller, the polygon stays as it is.
TEST_F(ByteContours, SmoothingRoundsGentleCornersWhenEnlarged) {
  GlyphOUTLINE o;
  const int circle = int(std::strlen(kByteText));
  ASSERT_GE(Decode(circle, 4 * 0x10000, &o), 600);
  int controls = 0;
  for (int i = 0; i < o.count; ++i) controls += o.types[size_t(i)] == 10;
  EXPECT_EQ(controls, 300);
  ASSERT_GT(Decode(0, 4 * 0x10000, &o), 0);  // "A": its apex and feet stay sharp
  int lines = 0;
  controls = 0;
  for (int i = 0; i < o.count; ++i) {
    lines += o.types[size_t(i)] == 2;
    controls += o.types[size_t(i)] == 10;
  }
  EXPECT_GT(lines, 8);
  EXPECT_EQ(Decode(circle, 0xC000, &o), 300);
}

TEST_F(ByteContours, ReversedContoursKeepTheirFirstPoint) {
  GlyphOUTLINE forward, backward;
  const int k = 4;  // "O", stored as encoding 1
  ASSERT_GT(Decode(k, 0x10000, &forward), 0);
  EXPECT_EQ(GlyphEncodingOf(type_), GlyphEncoding::kHuffmanMirrored1);
  ASSERT_EQ(Decode(k, 0x10000, &backward, true), forward.count);
  int start = 0;
  for (int i = 1; i <= forward.count; ++i) {
    if (i < forward.count && forward.types[size_t(i)] != 6) continue;
    const int n = i - start;
    EXPECT_EQ(backward.points[size_t(start)].x, forward.points[size_t(start)].x);
    for (int j = 1; j < n; ++j) {
      EXPECT_EQ(backward.points[size_t(start + j)].x, forward.points[size_t(start + n - j)].x);
      EXPECT_EQ(backward.points[size_t(start + j)].y, forward.points[size_t(start + n - j)].y);
    }
    start = i;
  }
}

TEST(HuffmanContours, DamagedStreamsAreRefused) {
  std::vector<uint8_t> out;
  // A count symbol and nothing else: the contour's marker is missing.
  const uint8_t truncated[] = {uint8_t(kHuffmanCode.bits[1] << 2)};
  EXPECT_FALSE(HuffmanDecodeContours(truncated, 1, &out));
  EXPECT_FALSE(HuffmanDecodeContours(nullptr, 0, &out));
  // Count 0: an empty outline.
  const uint8_t empty[] = {uint8_t(kHuffmanCode.bits[0] << 2)};
  EXPECT_TRUE(HuffmanDecodeContours(empty, 1, &out));
  EXPECT_EQ(out.size(), 1u);
}

// Library components: each point is the component's reference point plus its offsets.
TEST(ComponentGlyphs, PointsFollowTheirReferencePoints) {
  // Library: one offset (component 0 at 1,024), padding, then the component: no hints, one
  // contour of 4 points around reference point 0, classes 0 (lines).
  std::vector<uint8_t> lib(1024, 0);
  lib[0] = 0x00;
  lib[1] = 0x04;
  const uint8_t component[] = {0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  lib.insert(lib.end(), std::begin(component), std::end(component));
  // Glyph: two components; the first uses component 0 at (20, 30); the second names component
  // 5, which the library does not hold, and is skipped.
  const uint8_t glyph[] = {2, 0, 0, 1, 20, 30, 0, 5, 1, 1, 2};
  GlyphDECODING dec;
  dec.grid = 128;
  dec.library = lib.data();
  dec.librarySize = lib.size();
  dec.libraryComponents = 1;
  GlyphOUTLINE o;
  ASSERT_EQ(DecodeGlyphData(&o, glyph, sizeof glyph, GlyphTypeByte(GlyphEncoding::kComponents, 0), dec, nullptr), 4);
  const int want[4][2] = {{20, 30}, {20, 40}, {30, 40}, {30, 30}};
  for (int i = 0; i < 4; ++i) {
    // Component glyphs are hinted: whole-pixel rounding at one pixel per unit.
    EXPECT_EQ(o.points[size_t(i)].x, want[i][0] * 256) << i;
    EXPECT_EQ(o.points[size_t(i)].y, -want[i][1] * 256) << i;
    EXPECT_EQ(o.types[size_t(i)], i == 0 ? 6 : 2);
  }
  dec.libraryComponents = 0;  // a library without components: nothing drawn
  EXPECT_EQ(DecodeGlyphData(&o, glyph, sizeof glyph, GlyphTypeByte(GlyphEncoding::kComponents, 0), dec, nullptr), 0);
}

}  // namespace
