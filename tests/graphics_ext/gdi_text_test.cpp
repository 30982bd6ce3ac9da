// Windows fonts through fontconfig and FreeType: the alias table, metrics as Windows computes them
// from a font's Windows ascender and descender, and two-level text pixels.
#include "platform/gdi/gdi_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/gdi/memorydc.h"

namespace {

// One font request and the family it must resolve to. The character set is part of the request
// because an empty or unknown face name leaves it as the main clue to a suitable font.
struct AliasCase {
  const char* face;
  BYTE charSet;
  const char* family;
};
// "arial" checks that case is ignored. The two rows with an empty name differ only in character
// set, so they show that the set alone moves the choice from Liberation Sans to WenQuanYi Zen Hei.
// An unknown name must still resolve rather than fail.
constexpr AliasCase kAliases[] = {
    {"Arial", ANSI_CHARSET, "Liberation Sans"},
    {"arial", ANSI_CHARSET, "Liberation Sans"},
    {"Times New Roman", ANSI_CHARSET, "Liberation Serif"},
    {"Courier New", ANSI_CHARSET, "Liberation Mono"},
    {"SimSun", GB2312_CHARSET, "WenQuanYi Zen Hei"},
    {"SimHei", GB2312_CHARSET, "WenQuanYi Zen Hei"},
    {"KaiTi", GB2312_CHARSET, "WenQuanYi Zen Hei"},
    {"FangSong", GB2312_CHARSET, "WenQuanYi Zen Hei"},
    {"NSimSun", GB2312_CHARSET, "WenQuanYi Zen Hei Mono"},
    {"MingLiU", CHINESEBIG5_CHARSET, "WenQuanYi Zen Hei Mono"},
    {"\313\316\314\345", GB2312_CHARSET, "WenQuanYi Zen Hei"},  // SimSun by its GBK name
    {"", GB2312_CHARSET, "WenQuanYi Zen Hei"},
    {"", ANSI_CHARSET, "Liberation Sans"},
    {"No Such Face", ANSI_CHARSET, "Liberation Sans"},
};

TEST(GdiFonts, WindowsFacesResolveToMetricCompatibleFreeFonts) {
  for (const AliasCase& c : kAliases) {
    std::string family, file;
    ASSERT_TRUE(platform::ResolveFontFace(c.face, c.charSet, FW_NORMAL, false, &family, &file)) << c.face;
    EXPECT_EQ(family, c.family) << c.face;
    EXPECT_FALSE(file.empty());
  }
}

// The Windows ascender, descender and em of the Windows fonts; the free fonts must carry the same.
struct WindowsFace {
  const char* face;
  int winAscent, winDescent, unitsPerEm;
};
// Values are in font design units. Arial's 1854 + 434 = 2288 exceeds its em of 2048; the 240 units
// over are what shows up as internal leading once scaled to pixels.
constexpr WindowsFace kWindowsFaces[] = {
    {"Arial", 1854, 434, 2048},
    {"Times New Roman", 1825, 443, 2048},
    {"Courier New", 1705, 615, 2048},
};

TEST(GdiFonts, FreeFontsCarryTheWindowsVerticalMetrics) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const WindowsFace& w : kWindowsFaces) {
    std::string file;
    // The family is not needed here, so null is passed for it and only the file path is requested.
    ASSERT_TRUE(platform::ResolveFontFace(w.face, ANSI_CHARSET, FW_NORMAL, false, nullptr, &file));
    FT_Face f;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &f), 0);
    EXPECT_EQ(f->units_per_EM, w.unitsPerEm) << w.face;
    EXPECT_EQ(f->ascender, w.winAscent) << w.face;
    // FreeType gives the descender as a negative number below the baseline, while the Windows
    // value is a positive distance, hence the sign change.
    EXPECT_EQ(-f->descender, w.winDescent) << w.face;
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
}

// Expected values worked out from the table above: ascent = round(winAscent · em / unitsPerEm),
// descent likewise; a positive height is the cell, split by winAscent : winDescent.
struct MetricCase {
  const char* face;
  // Negative asks for an em of that many pixels, positive for a whole cell of that many.
  int height;
  int ascent, descent, internalLeading;
};
// Arial at -16: 1854 · 16 / 2048 = 14.48 gives ascent 14, 434 · 16 / 2048 = 3.39 gives descent 3,
// and 14 + 3 - 16 leaves a leading of 1. Arial at 20: 20 · 1854 / 2288 = 16.2 gives ascent 16 and
// descent 4; the em is 20 · 2048 / 2288 = 17.9, about 18, so the leading is 2.
constexpr MetricCase kMetrics[] = {
    {"Arial", -12, 11, 3, 2},           {"Arial", -16, 14, 3, 1},
    {"Arial", -24, 22, 5, 3},           {"Arial", 20, 16, 4, 2},
    {"Times New Roman", -16, 14, 3, 1}, {"Times New Roman", -20, 18, 4, 2},
    {"Courier New", -13, 11, 4, 2},     {"Courier New", -16, 13, 5, 2},
};

// A memory context with a filled bitmap to draw on. The bitmap is handed over with kContext as its
// owner, so the tests do not delete it themselves.
struct Bitmap {
  MemoryDC dc;
  Bitmap(int w, int h, platform::Pixel32 fill)
      : dc(nullptr, platform::CreateBitmapFromSurface(platform::Surface(w, h, fill)), MemoryDC::BitmapOwner::kContext) {}
  // Reads the context's current bitmap at the time of the call, so tests call it after their
  // drawing is done.
  platform::Surface pixels() const { return platform::BitmapToSurface(dc.bitmap()); }
};

TEST(GdiFonts, MetricsAsWindowsReportsThem) {
  Bitmap b(4, 4, 0);
  for (const MetricCase& c : kMetrics) {
    HFONT f = CreateFontA(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
    ASSERT_NE(f, nullptr);
    HGDIOBJ old = SelectObject(b.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(b.dc, &tm));
    EXPECT_EQ(tm.tmAscent, c.ascent) << c.face << " " << c.height;
    EXPECT_EQ(tm.tmDescent, c.descent) << c.face << " " << c.height;
    EXPECT_EQ(tm.tmInternalLeading, c.internalLeading) << c.face << " " << c.height;
    EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
    // A positive height is a promise about the whole cell, so rounding must not lose or gain a
    // pixel: 16 + 4 is exactly 20.
    if (c.height > 0) {
      EXPECT_EQ(tm.tmHeight, c.height);
    }
    char face[40];
    // The context must report the name that was asked for, "Arial", and not the substitute family
    // that supplies the glyphs.
    GetTextFaceA(b.dc, sizeof face, face);
    EXPECT_STREQ(face, c.face);
    // The font has to leave the context before it is deleted, because GDI does not allow deleting
    // an object that is still selected.
    SelectObject(b.dc, platform::PreviousFontOrStock(old));
    DeleteObject(f);
  }
}

TEST(GdiFonts, FixedPitchAndAverageWidths) {
  Bitmap b(4, 4, 0);
  HFONT mono = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
  HGDIOBJ old = SelectObject(b.dc, mono);
  SIZE a{}, w{};
  GetTextExtentPoint32A(b.dc, "iiii", 4, &a);
  GetTextExtentPoint32A(b.dc, "WWWW", 4, &w);
  // The narrowest and widest letters take equal room only if every advance is the same.
  EXPECT_EQ(a.cx, w.cx);
  TEXTMETRICA tm{};
  GetTextMetricsA(b.dc, &tm);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // set means variable pitch
  EXPECT_EQ(a.cy, tm.tmHeight);
  // The second argument asks for an average character width of 5 pixels; zero, as in the other
  // fonts, leaves the width to the font's own proportions.
  HFONT narrow = CreateFontA(-16, 5, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  // The returned handle is dropped on purpose: old still holds what was selected before the first
  // font, and that is what gets restored at the end.
  SelectObject(b.dc, narrow);
  GetTextMetricsA(b.dc, &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 5);
  SIZE n{};
  GetTextExtentPoint32A(b.dc, "abcdefgh", 8, &n);
  HFONT normal = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  SelectObject(b.dc, normal);
  SIZE r{};
  GetTextExtentPoint32A(b.dc, "abcdefgh", 8, &r);
  EXPECT_LT(n.cx, r.cx);
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(mono);
  DeleteObject(narrow);
  DeleteObject(normal);
}

TEST(GdiFonts, TextIsTwoLevelAndSitsOnTheBaseline) {
  // White paper, so that each pixel of another value counts as ink.
  Bitmap b(120, 40, 0xFFFFFF);
  HFONT f = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 4 /* anti-aliased asked */, 0, "Arial");
  HGDIOBJ old = SelectObject(b.dc, f);
  SetBkMode(b.dc, TRANSPARENT);
  SetTextColor(b.dc, RGB(200, 0, 0));
  TEXTMETRICA tm{};
  GetTextMetricsA(b.dc, &tm);
  ASSERT_TRUE(TextOutA(b.dc, 5, 3, "Hxg", 3));
  const platform::Surface s = b.pixels();
  std::set<uint32_t> colours;
  // The starting values lie outside the bitmap, so the first ink pixel replaces both.
  int top = 1000, bottom = -1, inkRowsBelowBaseline = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      colours.insert(s.at(x, y));
      if (s.at(x, y) != 0xFFFFFF) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        // The text starts at row 3 and Arial at -20 has an ascent of 18, so row 21 is the first
        // below the baseline. The counter rises once per ink pixel, so one row can add several.
        if (y >= 3 + tm.tmAscent) ++inkRowsBelowBaseline;
      }
    }
  // Blended edges would add a third colour. RGB(200, 0, 0) keeps red in its low byte, while the
  // surface keeps it in the high one, giving 0xC80000.
  EXPECT_EQ(colours, (std::set<uint32_t>{0xFFFFFF, 0xC80000}));
  // "H" reaches the cap height, "g" descends below the baseline.
  EXPECT_GT(top, 3);
  // Capitals start about where the internal leading ends; one pixel is allowed for rounding.
  EXPECT_GE(top, 3 + tm.tmInternalLeading - 1);
  EXPECT_GT(inkRowsBelowBaseline, 0);
  EXPECT_LT(bottom, 3 + tm.tmHeight);
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(f);
}

TEST(GdiFonts, OpaqueBackgroundAndExplicitAdvances) {
  Bitmap b(100, 30, 0);
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(b.dc, f);
  SetBkMode(b.dc, OPAQUE);
  SetBkColor(b.dc, RGB(0, 0, 255));
  SetTextColor(b.dc, RGB(255, 255, 255));
  // These advances replace the font's own, so the text is 60 pixels wide however thin the letters
  // are.
  const int dx[] = {20, 20, 20};
  ASSERT_TRUE(ExtTextOutA(b.dc, 2, 2, 0, nullptr, "lll", 3, dx));
  const platform::Surface s = b.pixels();
  EXPECT_EQ(s.at(2, 2), 0x0000FFu);
  // From x = 2, three advances of 20 fill columns 2 to 61 with the background; column 62 must keep
  // the original black.
  EXPECT_EQ(s.at(61, 2), 0x0000FFu);
  EXPECT_EQ(s.at(62, 2), 0u);
  // Three thin letters, 20 pixels apart.
  auto firstInk = [&](int from) {
    // Row 10 crosses the stems: the cell starts at row 2 and the ascent of 14 puts the baseline at
    // row 16.
    for (int x = from; x < 100; ++x)
      if (s.at(x, 10) == 0xFFFFFF) return x;
    return -1;
  };
  // Each search starts 5 pixels after the last hit to get past that letter's stem and find the
  // next one.
  const int a = firstInk(0), c = firstInk(a + 5), d = firstInk(c + 5);
  EXPECT_EQ(c - a, 20);
  EXPECT_EQ(d - c, 20);
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(f);
}

TEST(GdiFonts, DoubleByteTextInAChineseFont) {
  Bitmap b(60, 30, 0xFFFFFF);
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "SimSun");
  HGDIOBJ old = SelectObject(b.dc, f);
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32A(b.dc, "\xD6\xD0\xCE\xC4", 4, &sz));  // two ideographs
  // Each ideograph is about one em wide, so two at 16 pixels come to 32, with 2 pixels of
  // tolerance either way.
  EXPECT_GE(sz.cx, 30);
  EXPECT_LE(sz.cx, 34);
  SetBkMode(b.dc, TRANSPARENT);
  TextOutA(b.dc, 2, 2, "\xD6\xD0", 2);
  int ink = 0;
  const platform::Surface s = b.pixels();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) ink += s.at(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 20);
  // A cut-off double-byte character does not read past the count.
  EXPECT_TRUE(GetTextExtentPoint32A(b.dc, "\xD6", 1, &sz));
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(f);
}

TEST(GdiFonts, StockFontsAndLifetime) {
  Bitmap b(40, 60, 0);
  // Counted after the bitmap and its context exist, so they are part of the baseline. The stock
  // fonts are fetched afterwards, and the later count of one more shows that they add nothing.
  const int before = platform::LiveGdiObjectCount();
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
  EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), OBJ_FONT);
  // The escapement is in tenths of a degree, so 900 is 90 degrees. The three ones turn on italic,
  // underline and strikeout.
  HFONT f = CreateFontA(-12, 0, 900, 0, FW_BOLD, 1, 1, 1, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  EXPECT_EQ(platform::LiveGdiObjectCount(), before + 1);
  HGDIOBJ old = SelectObject(b.dc, f);
  SetTextColor(b.dc, RGB(255, 255, 255));
  EXPECT_TRUE(TextOutA(b.dc, 5, 50, "Ab", 2));  // turned a quarter: drawn upward
  int ink = 0;
  const platform::Surface s = b.pixels();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 40; ++x) ink += s.at(x, y) != 0;
  EXPECT_GT(ink, 10);
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(f);
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

}  // namespace

namespace {

// The pixels TextOutA sets are FreeType's monochrome rendering of the glyph, placed with its
// origin on the baseline (cell top + ascent).
TEST(GdiFonts, GlyphPixelsAreFreeTypesMonochromeRendering) {
  std::string file;
  ASSERT_TRUE(platform::ResolveFontFace("Arial", ANSI_CHARSET, FW_NORMAL, false, nullptr, &file));
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  // Sizes are in 1/64 point, and at 72 dpi a point is one pixel, so this em matches the height of
  // -22 requested from GDI below.
  FT_Set_Char_Size(face, 22 * 64, 22 * 64, 72, 72);
  Bitmap b(60, 50, 0);
  HFONT f = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(b.dc, f);
  SetTextColor(b.dc, RGB(255, 255, 255));
  SetBkMode(b.dc, TRANSPARENT);
  TEXTMETRICA tm{};
  GetTextMetricsA(b.dc, &tm);
  for (char ch : {'A', 'g', '&'}) {
    // Each character gets an empty bitmap, so ink from the one before cannot enter the comparison.
    platform::Surface clear(60, 50, 0);
    HBITMAP fresh = platform::CreateBitmapFromSurface(clear);
    HGDIOBJ prev = SelectObject(b.dc, fresh);
    ASSERT_TRUE(TextOutA(b.dc, 10, 5, &ch, 1));
    const platform::Surface s = platform::BitmapToSurface(fresh);
    // The bitmap is taken out of the context before it is deleted, and the context's own bitmap
    // returns for the next round.
    SelectObject(b.dc, prev);
    DeleteObject(fresh);
    ASSERT_EQ(FT_Load_Char(face, FT_ULong(ch), FT_LOAD_TARGET_MONO | FT_LOAD_RENDER), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    std::set<std::pair<int, int>> expect, got;
    // Rows are pitch bytes apart with the leftmost pixel in the top bit: column 10 is byte 1, mask
    // 0x20. The ascent is 20 here, so the baseline is row 25, and a glyph whose bitmap_top is 16
    // begins at row 9.
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * unsigned(bm.pitch) + c / 8] & (0x80 >> (c % 8)))
          expect.insert({10 + face->glyph->bitmap_left + int(c), 5 + tm.tmAscent - face->glyph->bitmap_top + int(r)});
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x)
        if (s.at(x, y)) got.insert({x, y});
    // Without this, two empty sets would compare equal and the test would pass with nothing drawn.
    EXPECT_FALSE(expect.empty());
    EXPECT_EQ(got, expect) << ch;
  }
  SelectObject(b.dc, platform::PreviousFontOrStock(old));
  DeleteObject(f);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace
