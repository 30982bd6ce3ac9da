#include "graphics/gdi/glyphdraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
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

}  // namespace
