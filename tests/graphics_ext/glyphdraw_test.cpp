#include "graphics/gdi/glyphdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"
#include "platform/surface.h"
#include "graphics/gdi/dctexthooker.h"
#include "graphics/gdi/charcode.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/texteffect.h"

namespace {

namespace fs = std::filesystem;

const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
std::string InGenerated(const char* name) { return kGenerated + "/" + name; }
constexpr uint32_t kWhite = 0xFFFFFF;

class DrawChars : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    int n = 0;
    const FontFileENTRY* index = VectorFaceIndex(&n);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(index[i].record->name, "Liberation Sans") == 0) sans_ = index[i].fontId;
    ForgetGlyphCache();
  }
  void TearDown() override {
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
  }
  // A context over a black surface, Liberation Sans at the size, white layers.
  void Prepare(SoftDC* dc, int size, uint32_t style, int outline, int shadowX, int shadowY) {
    ResetTextState(dc, size, size);
    SelectFont(dc, 0, sans_);
    SetTextColors(dc, kWhite, kWhite, kWhite, kWhite);
    SetTextEffect(dc, style, outline, shadowX, shadowY, 0);
  }
  // The character's plain fill rasterized here, with its cell's top-left corner at (x, y).
  platform::Surface Reference(SoftDC* dc, int w, int h, int x, int y, uint16_t code) {
    platform::Surface s(w, h, 0);
    TextATTRIBUTES a = TextAttributesOf(dc);
    GlyphOUTLINE o;
    TextOutlineMETRICS m;
    int flags = 0;
    EXPECT_GT(GetGlyphOutline(&o, code, &a, &m, &flags, 0, 0), 0);
    // Whole pixels from the box's left, in a band 128 pixels wide (eighth-pixel crossings as
    // DrawChar's narrow bands use).
    const int left = ((m.minX - m.corners[0].x) >> 8) - 2, top = ((m.minY - m.corners[0].y) >> 8) - 2;
    std::vector<uint8_t> bits(16 * 128, 0);
    for (int i = 0; i < o.count; ++i) {
      o.points[size_t(i)].x -= m.corners[0].x + left * 256 - 128;
      o.points[size_t(i)].y -= m.corners[0].y + top * 256 - 128;
    }
    const GlyphLAYER fill[2] = {{kPassFill, 0, 0, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};
    RasterizeGlyphLayers(bits.data(), 16, 0, 128, o.points.data(), o.types.data(), o.count, uint32_t(flags), fill);
    for (int r = 0; r < 128; ++r)
      for (int c = 0; c < 128; ++c)
        if ((bits[size_t(r * 16 + c / 8)] >> (7 - c % 8)) & 1) {
          const int px = x + left + c, py = y + top + r;
          if (px >= 0 && py >= 0 && px < w && py < h) s.set(px, py, kWhite);
        }
    return s;
  }
  uint32_t sans_ = 0;
};

int Lit(const platform::Surface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += s.at(x, y) != 0;
  return n;
}

// Style 3 draws only the fill, displaced by the shadow vector.
TEST_F(DrawChars, ShadowStyleIsTheFillMoved) {
  platform::Surface s(80, 60, 0);
  SoftDC dc(&s);
  Prepare(&dc, 24, 3, 0, 5, 3);
  dc.DrawChar(20, 10, 'A');
  const platform::Surface want = Reference(&dc, 80, 60, 25, 13, 'A');
  ASSERT_GT(Lit(want), 50);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) EXPECT_EQ(s.at(x, y), want.at(x, y)) << x << ',' << y;
}

// Style 1 with a 1 x 1 pen: the fill and at most one pixel around it (a dilation of the fill).
TEST_F(DrawChars, PlainStyleLiesBetweenTheFillAndItsDilation) {
  platform::Surface s(80, 60, 0);
  SoftDC dc(&s);
  Prepare(&dc, 24, 1, 0, 0, 0);
  dc.DrawChar(20, 10, 'g');
  const platform::Surface fill = Reference(&dc, 80, 60, 20, 10, 'g');
  for (int y = 1; y < 59; ++y)
    for (int x = 1; x < 79; ++x) {
      if (fill.at(x, y)) {
        EXPECT_NE(s.at(x, y), 0u) << x << ',' << y;
      }
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near |= fill.at(x + dx, y + dy) != 0;
      if (!near) {
        EXPECT_EQ(s.at(x, y), 0u) << x << ',' << y;
      }
    }
}

// The second of two equal characters comes from the glyph kept from the first; it equals the
// same character drawn fresh.
TEST_F(DrawChars, CachedGlyphEqualsFreshGlyph) {
  platform::Surface twice(120, 50, 0), fresh(120, 50, 0);
  SoftDC a(&twice), b(&fresh);
  Prepare(&a, 30, 1, 1, 0, 0);
  Prepare(&b, 30, 1, 1, 0, 0);
  SetTextSpacing(&a, 0, 0, 2, 1);
  SetTextSpacing(&b, 0, 0, 2, 1);
  a.DrawChar(5, 5, 'R');
  a.DrawChar(65, 7, 'R');
  b.DrawChar(5, 5, 'B');  // another glyph first: the cache holds "B"
  ForgetGlyphCache();
  b.DrawChar(65, 7, 'R');
  int lit = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 60; x < 120; ++x) {
      EXPECT_EQ(twice.at(x, y), fresh.at(x, y)) << x << ',' << y;
      lit += fresh.at(x, y) != 0;
    }
  EXPECT_GT(lit, 50);
}

struct FAKE_HOOK : DcTextHOOKER {
  int answer = 0, calls = 0, flushes = 0;
  uint32_t lastCode = 0;
  int DrawText(int, int, const DeviceCONTEXT*, uint32_t code, uint32_t) override {
    ++calls;
    lastCode = code;
    return answer;
  }
  void BeginTextBatch() override {}
  void FlushTextBatch() override { ++flushes; }
  void EndTextBatch() override {}
};

TEST_F(DrawChars, TextHookDrawsOrHandsBack) {
  platform::Surface s(60, 40, 0);
  SoftDC dc(&s);
  Prepare(&dc, 20, 1, 0, 0, 0);
  FAKE_HOOK hook;
  dc.textHooker = &hook;
  hook.answer = 1;
  dc.DrawChar(10, 10, 'W');
  EXPECT_EQ(hook.calls, 1);
  EXPECT_EQ(hook.flushes, 0);
  EXPECT_EQ(Lit(s), 0);
  hook.answer = 0;
  dc.DrawChar(10, 10, 'W');
  EXPECT_EQ(hook.flushes, 1);
  EXPECT_GT(Lit(s), 20);
  // Far outside the clip: the hook hears of the character as code 0 and nothing is drawn.
  hook.answer = 1;
  dc.DrawChar(5000, 10, 'W');
  EXPECT_EQ(hook.calls, 3);
  EXPECT_EQ(hook.lastCode, 0u);
  dc.textHooker = nullptr;
}

TEST_F(DrawChars, NothingForSpacesOrAnUndrawnPlainStyle) {
  platform::Surface s(60, 40, 0);
  SoftDC dc(&s);
  Prepare(&dc, 20, 1, 0, 0, 0);
  FAKE_HOOK hook;
  dc.textHooker = &hook;
  const int nesting = dc.drawNesting;
  dc.DrawChar(10, 10, ' ');
  dc.DrawChar(10, 10, 0x3000);
  EXPECT_EQ(dc.drawNesting, nesting);
  SetTextColors(&dc, kLayerNotDrawn, kWhite, kWhite, kWhite);
  dc.DrawChar(10, 10, 'W');
  EXPECT_EQ(hook.calls, 0);  // not even through the text hook
  EXPECT_EQ(Lit(s), 0);
  EXPECT_EQ(dc.drawNesting, nesting);
  dc.textHooker = nullptr;
}

// A CJK character that no outline face covers is drawn from the unifont bitmap at its size;
// small text (below 7 pixels) takes the bitmaps even where outlines exist.
TEST_F(DrawChars, UnifontBitmapsWhereThereIsNoOutline) {
  RegisterUniFont("unifont.16", 16);
  platform::Surface s(40, 40, 0);
  SoftDC dc(&s);
  Prepare(&dc, 16, 1, 0, 0, 0);
  const uint16_t code = 0x4E2D;
  dc.DrawChar(10, 8, code);
  const uint32_t ic = UnicodeToInternalCode(code);
  const uint8_t* glyph = ReadUniGlyph(UniGlyphNumber(ic >> 8, ic & 0xFF), 16);
  ASSERT_NE(glyph, nullptr);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int gx = x - 10, gy = y - 8;
      const bool want = gx >= 0 && gy >= 0 && gx < 16 && gy < 16 && ((glyph[gy * 2 + gx / 8] >> (7 - gx % 8)) & 1);
      EXPECT_EQ(s.at(x, y) != 0, want) << x << ',' << y;
      lit += want;
    }
  EXPECT_GT(lit, 20);
  // Latin below 256 has no bitmap: at 6 pixels 'A' still comes from its outline.
  platform::Surface small(20, 20, 0);
  SoftDC dc2(&small);
  Prepare(&dc2, 6, 1, 0, 0, 0);
  dc2.DrawChar(5, 5, 'A');
  EXPECT_GT(Lit(small), 3);
  CloseUniFonts();
}

// --- warps ---

std::vector<POINT> g_warped;
// Records every point and moves it 7 pixels right (points are 24.8).
void RecordAndShift(POINT* p, intptr_t) {
  g_warped.push_back(*p);
  p->x += 7 * 256;
}
// A shear: x grows by a quarter of y.
void Shear(POINT* p, intptr_t) { p->x += p->y / 4; }

int Differing(const platform::Surface& a, const platform::Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

// The warp stack bends the glyph's points, given to the warps in 24.8 device units from the
// device origin; a move by the warp draws the glyph moved.
TEST_F(DrawChars, WarpsMoveTheGlyphPoints) {
  platform::Surface warped(100, 60, 0), moved(100, 60, 0);
  SoftDC a(&warped), b(&moved);
  Prepare(&a, 24, 0, 0, 0, 0);
  Prepare(&b, 24, 0, 0, 0, 0);
  g_warped.clear();
  ASSERT_EQ(a.PushState(RecordAndShift, 0), 1);
  a.DrawChar(20, 10, 'S');
  a.PopState();
  b.DrawChar(27, 10, 'S');
  ASSERT_GT(Lit(moved), 50);
  // The warped path is cubic: its curves come back within a fraction of a pixel.
  EXPECT_LE(Differing(warped, moved), 12);
  ASSERT_FALSE(g_warped.empty());
  for (const POINT& p : g_warped) {
    EXPECT_GE(p.x, 20 * 256);
    EXPECT_LE(p.x, 44 * 256);
    EXPECT_GE(p.y, 10 * 256);
    EXPECT_LE(p.y, 34 * 256);
  }
}

// A sheared glyph is drawn bent, and is not kept as the last glyph: the same character drawn
// after the warp is gone equals the character drawn fresh.
TEST_F(DrawChars, WarpedGlyphsAreNotCached) {
  platform::Surface sheared(120, 60, 0), fresh(120, 60, 0), plain(120, 60, 0);
  SoftDC a(&sheared), b(&fresh), c(&plain);
  for (SoftDC* dc : {&a, &b, &c}) Prepare(dc, 24, 0, 0, 0, 0);
  ASSERT_EQ(a.PushState(Shear, 0), 1);
  a.DrawChar(5, 10, 'l');
  a.PopState();
  c.DrawChar(5, 10, 'l');
  // The upright stem leans: its bottom lies a quarter of its height right of its top.
  EXPECT_GT(Differing(sheared, plain), 20);
  a.DrawChar(60, 10, 'l');
  ForgetGlyphCache();
  b.DrawChar(5, 10, 'S');
  b.DrawChar(60, 10, 'l');
  for (int y = 0; y < 60; ++y)
    for (int x = 55; x < 120; ++x) EXPECT_EQ(sheared.at(x, y), fresh.at(x, y)) << x << ',' << y;
}

// A new offset vector or reference corner moves the next character, even a repeated one that
// would come from the kept glyph.
TEST_F(DrawChars, SpacingChangesReachARepeatedCharacter) {
  platform::Surface twice(160, 60, 0), fresh(160, 60, 0);
  SoftDC a(&twice), b(&fresh);
  Prepare(&a, 24, 0, 0, 0, 0);
  Prepare(&b, 24, 0, 0, 0, 0);
  a.DrawChar(5, 5, 'R');
  SetTextSpacing(&a, 0, 0, 6, 9);
  a.DrawChar(60, 5, 'R');
  SetTextSpacing(&b, 0, 0, 6, 9);
  b.DrawChar(60, 5, 'R');
  for (int y = 0; y < 60; ++y)
    for (int x = 55; x < 100; ++x) EXPECT_EQ(twice.at(x, y), fresh.at(x, y)) << x << ',' << y;
  SetTextSpacing(&a, 2, 0, 0, 0);  // the bottom-right corner at the position
  platform::Surface cornered(160, 60, 0);
  SoftDC c(&cornered);
  Prepare(&c, 24, 0, 0, 0, 0);
  SetTextSpacing(&c, 2, 0, 0, 0);
  a.DrawChar(150, 58, 'R');
  c.DrawChar(150, 58, 'R');
  for (int y = 0; y < 60; ++y)
    for (int x = 120; x < 160; ++x) EXPECT_EQ(twice.at(x, y), cornered.at(x, y)) << x << ',' << y;
}

// The glyph box cache: three cells around the reference corner, mapped by the text matrix and
// widened by the effect extents (whole pixels), from the character position.
TEST_F(DrawChars, GlyphBoxCacheFollowsCornerAndMatrix) {
  platform::Surface s(40, 40, 0);
  SoftDC dc(&s);
  struct CASE {
    int corner, angle, outline;
    int32_t box[4];
  } cases[] = {
      {0, 0, 0, {-1, -1, 61, 61}},                // the extents' least: one pixel
      {2, 0, 0, {-61, -61, 1, 1}},
      {0, 900000, 0, {-1, -61, 61, 1}},           // a quarter turn counter-clockwise: x' = y, y' = -x
      {0, 0, 2, {-3, -3, 63, 63}},                // style 1's pen reaches the outline width + 1
  };
  for (const CASE& c : cases) {
    Prepare(&dc, 20, 1, c.outline, 0, 0);
    SetTextSpacing(&dc, c.corner, 0, 0, 0);
    SetTextAngle(&dc, c.angle, 0, 0);
    dc.DrawChar(-500, -500, 'x');
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.glyphCache[i], c.box[i]) << c.corner << ' ' << c.angle << ' ' << i;
    EXPECT_EQ(dc.textStateFlags & kTextStateGeometryChanged, 0);
  }
}

// --- graded extrusions ---

std::vector<uint32_t> g_colours;
PutMonoBitmapFn g_put = nullptr;
void RecordColour(DeviceINFO* d, int x, int y, const MonoBAND* band, int mode, uint32_t colour) {
  g_colours.push_back(colour);
  g_put(d, x, y, band, mode, colour);
}

// An extrusion pointing up, drawn in bands, equals the same extrusion drawn in one band: the
// bands are built from the bottom up, so no band's far copies cover a front drawn before.
TEST_F(DrawChars, UpwardExtrusionInBandsEqualsOneBand) {
  constexpr int kW = 900, kH = 760;
  platform::Surface banded(kW, kH, 0), whole(kW, kH, 0);
  SoftDC a(&banded), b(&whole);
  for (SoftDC* dc : {&a, &b}) {
    Prepare(dc, 800, 5, 1, 12, -30);
    SetTextColors(dc, kWhite, kWhite, 0x0000FF, 0xFF0000);  // the front blue, the back red
  }
  g_colours.clear();
  g_put = a.PutMonoBitmap;
  a.PutMonoBitmap = RecordColour;
  ASSERT_EQ(InitWorkArena(40000), 1);  // about 420 rows of this glyph per band
  a.DrawChar(20, 60, 'W');
  ASSERT_EQ(InitWorkArena(8 << 20), 1);
  b.DrawChar(20, 60, 'W');
  ASSERT_EQ(InitWorkArena(kWorkArenaBytes), 1);
  // Two bands, each a ramp of several steps from the back colour to the front.
  ASSERT_GE(g_colours.size(), 6u);
  EXPECT_EQ(g_colours.front(), 0xFF0000u);
  EXPECT_EQ(g_colours.back(), 0x0000FFu);
  EXPECT_EQ(std::count(g_colours.begin(), g_colours.end(), 0xFF0000u), 2);
  EXPECT_EQ(std::count(g_colours.begin(), g_colours.end(), 0x0000FFu), 2);
  EXPECT_EQ(Differing(banded, whole), 0);
  EXPECT_GT(Lit(whole), 10000);
}

// With colours of the four-channel form (and a device that leaves colour fills to itself) the
// ramp runs through four-channel colours, channel by channel from the back to the front.
TEST_F(DrawChars, FourChannelExtrusionRampsEveryChannel) {
  platform::Surface s(120, 100, 0);
  SoftDC dc(&s);
  Prepare(&dc, 40, 5, 1, 20, 16);
  dc.flags = uint16_t(dc.flags & ~kDevEngineFills);
  auto four = [](uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    return 0x80000000u | c0 | c1 << 7 | c2 << 14 | c3 << 21;
  };
  const uint32_t front = four(0, 10, 100, 5), back = four(60, 70, 0, 120);
  SetTextColors(&dc, kWhite, kWhite, front, back);
  g_colours.clear();
  g_put = dc.PutMonoBitmap;
  dc.PutMonoBitmap = RecordColour;
  dc.DrawChar(10, 10, 'o');
  ASSERT_GE(g_colours.size(), 3u);
  EXPECT_EQ(g_colours.front(), back);
  EXPECT_EQ(g_colours.back(), front);
  for (size_t i = 1; i < g_colours.size(); ++i) {
    EXPECT_NE(g_colours[i] & 0x80000000u, 0u);
    for (int ch = 0; ch < 4; ++ch) {
      const int before = int((g_colours[i - 1] >> (7 * ch)) & 0x7F), now = int((g_colours[i] >> (7 * ch)) & 0x7F);
      const int towards = int((front >> (7 * ch)) & 0x7F) - int((back >> (7 * ch)) & 0x7F);
      EXPECT_GE((now - before) * (towards < 0 ? -1 : 1), 0) << i << ' ' << ch;
    }
  }
  EXPECT_GT(Lit(s), 100);
}

// --- effects against ImageMagick's morphology of the plain fill ---

bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

bool On(const platform::Surface& s, int x, int y) { return (s.at(x, y) & 0xFFFFFF) != 0; }
// Whether the pixel's 3 x 3 neighbourhood holds both values.
bool EdgeOf(const platform::Surface& s, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (On(s, x + dx, y + dy) != On(s, x, y)) return true;
  return false;
}

// ours holds every pixel of lower and no pixel beyond upper, but for the edge pixels of each
// and at most `strays` further pixels beyond upper.
void ExpectBetween(const platform::Surface& ours, const platform::Surface& lower, const platform::Surface& upper,
                   const char* what, int strays = 0) {
  int inside = 0, beyond = 0;
  for (int y = 1; y + 1 < ours.height(); ++y)
    for (int x = 1; x + 1 < ours.width(); ++x) {
      if (On(lower, x, y) && !On(ours, x, y)) {
        EXPECT_TRUE(EdgeOf(lower, x, y)) << what << ": missing " << x << ',' << y;
      }
      beyond += On(ours, x, y) && !On(upper, x, y) && !EdgeOf(upper, x, y);
      inside += On(lower, x, y) && !EdgeOf(lower, x, y);
    }
  EXPECT_LE(beyond, strays) << what;
  EXPECT_GT(inside, 20) << what;
}

// The pen strokes the outline itself, where ImageMagick dilates and erodes the fill's pixels
// (which lie up to half a pixel inside the outline): a pen of 2 w + 1 pixels, the disk of radius
// w + 1/2, reaches at least as far as that disk's dilation and less far than the next one's.
TEST_F(DrawChars, EffectsMatchMorphologyOfTheFill) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const fs::path dir = fs::path(::testing::TempDir()) / "glyph_effects_magick";
  fs::create_directories(dir);
  constexpr int kW = 100, kH = 90, kSize = 48, kOutline = 2, kShadowX = 5, kShadowY = 3;
  for (uint16_t code : {uint16_t('g'), uint16_t('R'), uint16_t('&')}) {
    SCOPED_TRACE(std::string(1, char(code)));
    platform::Surface drawn[4] = {{kW, kH, 0}, {kW, kH, 0}, {kW, kH, 0}, {kW, kH, 0}};
    const uint32_t styles[4] = {1, 2, 10, 3};
    platform::Surface fill(kW, kH, 0);
    for (int i = 0; i < 4; ++i) {
      SoftDC dc(&drawn[i]);
      Prepare(&dc, kSize, styles[i], kOutline, kShadowX, kShadowY);
      ForgetGlyphCache();
      dc.DrawChar(20, 15, code);
      if (i == 0) fill = Reference(&dc, kW, kH, 20, 15, code);
    }
    const std::string tag = "_" + std::to_string(code) + ".png";
    const fs::path fillPng = dir / ("fill" + tag);
    ASSERT_TRUE(platform::SavePng(fill, fillPng.string()));
    // Dilations and erosions by the disks of radius w - 1/2, w + 1/2 and w + 3/2; the shift.
    auto morph = [&](const char* op, int tenths) {
      const fs::path out = dir / (std::string(op) + std::to_string(tenths) + tag);
      const std::string disk = "Disk:" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
      EXPECT_EQ(std::system(("convert " + Q(fillPng) + " -morphology " + op + " " + disk + " " + Q(out)).c_str()), 0);
      platform::Surface s;
      EXPECT_TRUE(platform::LoadPng(out.string(), &s));
      return s;
    };
    const int r = kOutline * 10;
    const platform::Surface dilated = morph("Dilate", r + 5), dilatedMore = morph("Dilate", r + 15);
    const platform::Surface erodedLess = morph("Erode", r - 5), erodedMore = morph("Erode", r + 15);
    const fs::path movedPng = dir / ("moved" + tag);
    ASSERT_EQ(std::system(("convert " + Q(fillPng) + " -roll +" + std::to_string(kShadowX) + "+" +
                           std::to_string(kShadowY) + " " + Q(movedPng))
                              .c_str()),
              0);
    platform::Surface moved;
    ASSERT_TRUE(platform::LoadPng(movedPng.string(), &moved));
    ASSERT_EQ(dilated.width(), kW);
    ASSERT_EQ(erodedMore.height(), kH);
    platform::Surface ringLower(kW, kH, 0), ringUpper(kW, kH, 0), hollowLower(kW, kH, 0), hollowUpper(kW, kH, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (On(dilated, x, y) && !On(erodedLess, x, y)) ringLower.set(x, y, kWhite);
        if (On(dilatedMore, x, y) && !On(erodedMore, x, y)) ringUpper.set(x, y, kWhite);
        if (On(dilated, x, y) && !On(fill, x, y)) hollowLower.set(x, y, kWhite);
        if (On(dilatedMore, x, y) && !On(fill, x, y)) hollowUpper.set(x, y, kWhite);
      }
    ExpectBetween(drawn[0], dilated, dilatedMore, "fill and pen: the dilation");
    ExpectBetween(drawn[1], ringLower, ringUpper, "outline: dilation minus erosion");
    // The clearing fill keeps its drop-out control setting pixels: where an inner edge runs more
    // than a pixel across a row, a pixel of the outline itself stays set inside the fill's
    // pixels.
    ExpectBetween(drawn[2], hollowLower, hollowUpper, "hollow: dilation minus fill", 4);
    // The shadow is the fill moved, exactly.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) EXPECT_EQ(On(drawn[3], x, y), On(moved, x, y)) << "shadow at " << x << ',' << y;
  }
}

}  // namespace
