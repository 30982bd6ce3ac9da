// The system font provider's vertical and compact CJK text: the substitution hook, turned and
// mirrored outlines (against FreeType's own outlines under FT_Outline_Transform), the GDI text
// output of vertical text, the substitute CJK scale, the Windows 95 family's enumeration and
// user-interface font, and the defaults that formats take from the provider.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/gdi/substitutescale.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/uifont.h"
#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/windc.h"
#include "model/paths.h"
#include "platform/gdi/gdi_text.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "text/charset_driver.h"
#include "text/formats.h"
#include "text/system_fonts.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
constexpr const char* kSong = "\313\316\314\345";  // the GBK name of SimSun
constexpr const char* kHei = "\272\332\314\345";   // of SimHei
constexpr uint8_t kVertical = 0x01, kQuarterTurn = 0x10, kMirrored = 0x40;

const SystemFontENTRY* FindEntry(const char* displayName) {
  for (const SystemFontENTRY& e : SystemFontTable())
    if (std::strcmp(e.displayName, displayName) == 0) return &e;
  return nullptr;
}

const SystemFontENTRY* AnyCjkEntry() {
  for (const char* name : {kHei, kSong})
    if (const SystemFontENTRY* e = FindEntry(name)) return e;
  return nullptr;
}

TextATTRIBUTES At(int32_t size, uint8_t style = 0, uint8_t layout = 0) {
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = size;
  a.style = style;
  a.layout = layout;
  return a;
}

// FreeType's outline of a character at an em of `em` pixels, unhinted, transformed by the matrix
// (±1 entries, 16.16) and decomposed as the provider decomposes it, in 24.8 units.
struct FreeTypeOUTLINE {
  std::vector<POINT> points;
  bool ok = false;
};

int PushTo(const FT_Vector* to, void* user) {
  static_cast<FreeTypeOUTLINE*>(user)->points.push_back({int32_t(to->x * 4), int32_t(to->y * 4)});
  return 0;
}
int PushConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  PushTo(c, user);
  return PushTo(to, user);
}
int PushCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  PushTo(c1, user);
  PushTo(c2, user);
  return PushTo(to, user);
}

FreeTypeOUTLINE FreeTypeOutline(const SystemFontENTRY* e, uint32_t code, int em, FT_Fixed xx, FT_Fixed xy, FT_Fixed yx,
                                FT_Fixed yy) {
  FreeTypeOUTLINE out;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return out;
  if (FT_New_Face(lib, e->file.c_str(), e->faceIndex, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) == 0 &&
      FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Matrix m{xx * 0x10000, xy * 0x10000, yx * 0x10000, yy * 0x10000};
    FT_Outline_Transform(&face->glyph->outline, &m);
    static const FT_Outline_Funcs kFuncs = {PushTo, PushTo, PushConic, PushCubic, 0, 0};
    out.ok = FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &out) == 0;
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

struct OUTLINE {
  std::vector<POINT> points;
  std::vector<uint8_t> types;
  TextOutlineMETRICS metrics;
  int count = 0;
};

OUTLINE Ours(const SystemFontENTRY* e, uint32_t unit, const TextATTRIBUTES& a) {
  OUTLINE o;
  o.points.resize(4096);
  o.types.resize(4096);
  int flags = 0;
  o.count = GdiGlyphOutline(e, o.points.data(), o.types.data(), 4096, unit, &a, &o.metrics, &flags);
  o.points.resize(size_t(std::max(o.count, 0)));
  o.types.resize(size_t(std::max(o.count, 0)));
  return o;
}

std::set<std::pair<int32_t, int32_t>> PointSet(const std::vector<POINT>& pts, POINT shift = {0, 0}) {
  std::set<std::pair<int32_t, int32_t>> s;
  for (const POINT& p : pts) s.insert({p.x + shift.x, p.y + shift.y});
  return s;
}

// The one translation that takes FreeType's transformed points onto ours (their bounding boxes'
// corners), and whether every point then agrees.
bool SameUpToShift(const std::vector<POINT>& ours, const std::vector<POINT>& theirs, POINT* shift) {
  if (ours.empty() || theirs.empty()) return false;
  auto lowest = [](const std::vector<POINT>& v) {
    POINT m = v[0];
    for (const POINT& p : v) m.x = std::min(m.x, p.x), m.y = std::min(m.y, p.y);
    return m;
  };
  const POINT a = lowest(ours), b = lowest(theirs);
  *shift = {a.x - b.x, a.y - b.y};
  return PointSet(ours) == PointSet(theirs, *shift);
}

// Twice the signed area of each figure's polygon of points.
std::vector<int64_t> FigureAreas(const OUTLINE& o) {
  std::vector<int64_t> areas;
  for (int s = 0; s < o.count;) {
    int e = s + 1;
    while (e < o.count && o.types[size_t(e)] != platform::kOutlineStart) ++e;
    int64_t area = 0;
    for (int i = s; i < e; ++i) {
      const POINT& p = o.points[size_t(i)];
      const POINT& q = o.points[size_t(i + 1 < e ? i + 1 : s)];
      area += int64_t(p.x) * q.y - int64_t(q.x) * p.y;
    }
    areas.push_back(area);
    s = e;
  }
  return areas;
}

class SystemFontsOriented : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup)";
    ASSERT_EQ(UseBuiltinCharsetDriver(936), 1);
    InitSystemFonts(std::string());
    cjk_ = AnyCjkEntry();
    if (!cjk_) GTEST_SKIP() << "no free CJK face is installed (scripts/setup)";
  }
  void TearDown() override { FreeSystemFontLists(); }
  const SystemFontENTRY* cjk_ = nullptr;
};

// A character-code driver's glyph substitution, as a driver module would answer.
struct FAKE_SUBSTITUTION {
  static inline uint32_t answer = 0;
  static inline int calls = 0;
  static uint32_t Hook(uint16_t, uint8_t, uint32_t, int, int32_t* offsets) {
    ++calls;
    offsets[0] = 111;
    offsets[1] = -222;
    return answer;
  }
};

// Installs the substitution into the bound driver's table for the life of the object.
struct WITH_SUBSTITUTION {
  CharsetSERVICES* table;
  explicit WITH_SUBSTITUTION(uint32_t answer) : table(const_cast<CharsetSERVICES*>(CharsetDriver())) {
    FAKE_SUBSTITUTION::answer = answer;
    FAKE_SUBSTITUTION::calls = 0;
    table->glyphHook = FAKE_SUBSTITUTION::Hook;
  }
  ~WITH_SUBSTITUTION() { table->glyphHook = nullptr; }
};

}  // namespace

TEST_F(SystemFontsOriented, UprightTurnedAndMirroredOutlinesAgreeWithFreeType) {
  constexpr int kSize = 64;
  constexpr uint32_t kParen = 0xFF08;  // turned in vertical text
  // Upright: y flipped, then moved to the cell's baseline.
  const OUTLINE upright = Ours(cjk_, kParen, At(kSize));
  ASSERT_GT(upright.count, 0);
  const FreeTypeOUTLINE ftUp = FreeTypeOutline(cjk_, kParen, kSize, 1, 0, 0, -1);
  ASSERT_TRUE(ftUp.ok);
  POINT up{};
  ASSERT_TRUE(SameUpToShift(upright.points, ftUp.points, &up));
  EXPECT_EQ(up.x, 0);
  const int32_t base = up.y;
  // Vertical text turns the bracket a quarter clockwise about the cell's corner: x' = 4y - base,
  // y' = 4x.
  const OUTLINE turned = Ours(cjk_, kParen, At(kSize, kVertical));
  ASSERT_GT(turned.count, 0);
  const FreeTypeOUTLINE ftTurned = FreeTypeOutline(cjk_, kParen, kSize, 0, 1, 1, 0);
  POINT d{};
  ASSERT_TRUE(SameUpToShift(turned.points, ftTurned.points, &d));
  EXPECT_EQ(d.x, -base);
  EXPECT_EQ(d.y, 0);
  // The cell turns with it: the top-left output is the upright cell's bottom-left corner.
  EXPECT_EQ(turned.metrics.corners[0].x, 0);
  EXPECT_EQ(turned.metrics.corners[0].y, 0);
  EXPECT_EQ(turned.metrics.corners[2].x, kSize * 256);
  // An ideograph stands upright in vertical text.
  const OUTLINE ideograph = Ours(cjk_, 0x4E2D, At(kSize, kVertical));
  const FreeTypeOUTLINE ftIdeograph = FreeTypeOutline(cjk_, 0x4E2D, kSize, 1, 0, 0, -1);
  ASSERT_TRUE(SameUpToShift(ideograph.points, ftIdeograph.points, &d));
  EXPECT_EQ(d.y, base);
  // Mirrored glyphs: x negated, the figures turning the same way as upright ones (reversed), and
  // the other way when the device mirrors too.
  const OUTLINE mirrored = Ours(cjk_, kParen, At(kSize, kMirrored));
  const FreeTypeOUTLINE ftMirrored = FreeTypeOutline(cjk_, kParen, kSize, -1, 0, 0, -1);
  ASSERT_TRUE(SameUpToShift(mirrored.points, ftMirrored.points, &d));
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, base);
  TextATTRIBUTES both = At(kSize, kMirrored);
  both.textState = 1;
  const OUTLINE deviceMirrored = Ours(cjk_, kParen, both);
  const std::vector<int64_t> ua = FigureAreas(upright), ma = FigureAreas(mirrored), da = FigureAreas(deviceMirrored);
  ASSERT_EQ(ua.size(), ma.size());
  ASSERT_EQ(ua.size(), da.size());
  for (size_t i = 0; i < ua.size(); ++i) {
    EXPECT_EQ(ua[i] > 0, ma[i] > 0) << "figure " << i;
    EXPECT_NE(ua[i] > 0, da[i] > 0) << "figure " << i;
  }
  EXPECT_EQ(mirrored.types[0], platform::kOutlineStart);
}

TEST_F(SystemFontsOriented, QuarterTurnedGlyphsStandCentredInTheirAdvance) {
  constexpr int kSize = 64;
  const SystemFontENTRY* serif = FindEntry("Times New Roman");
  ASSERT_TRUE(serif);
  const OUTLINE turned = Ours(serif, 'i', At(kSize, kQuarterTurn));
  ASSERT_GT(turned.count, 0);
  const FreeTypeOUTLINE ft = FreeTypeOutline(serif, 'i', kSize, 0, 1, 1, 0);
  POINT d{};
  ASSERT_TRUE(SameUpToShift(turned.points, ft.points, &d));
  // The glyph's extent along the text (now y) is centred in the advance.
  TextATTRIBUTES a = At(kSize);
  const int32_t advance = GdiCharMetrics(serif, 'i', &a) * 256;
  EXPECT_NEAR(turned.metrics.minY + turned.metrics.maxY, advance, 2 * 256);
}

TEST_F(SystemFontsOriented, PunctuationOffsetsMoveTheCellAndNothingOutsideVerticalOrCompactText) {
  constexpr int kSize = 64;
  int32_t offsets[2] = {9, 9};
  TextATTRIBUTES a = At(kSize);
  // Horizontal text in the normal layout: nothing to place.
  EXPECT_EQ(CharsetGlyphHook(0x3001, 0xA1A2, 0, &a, offsets, cjk_), 0u);
  EXPECT_EQ(offsets[0], 0);
  EXPECT_EQ(offsets[1], 0);
  // Vertical text: the ideographic comma moves to the upper right (the engine's placement).
  a = At(kSize, kVertical);
  EXPECT_EQ(CharsetGlyphHook(0x3001, 0xA1A2, 0, &a, offsets, cjk_), 0u);
  EXPECT_EQ(offsets[0], 35289);
  EXPECT_EQ(offsets[1], -35289);
  const OUTLINE comma = Ours(cjk_, 0x3001, a);
  const OUTLINE plain = Ours(cjk_, 0x3001, At(kSize));
  ASSERT_GT(comma.count, 0);
  EXPECT_EQ(PointSet(comma.points), PointSet(plain.points));  // the glyph stays; its cell moves against it
  EXPECT_EQ(comma.metrics.corners[3].x, -((int64_t(35289) * kSize) >> 8));
  EXPECT_EQ(comma.metrics.corners[3].y, -((int64_t(-35289) * kSize) >> 8));
  // Compact layout 1 in horizontal text.
  a = At(kSize, 0, 1);
  EXPECT_EQ(CharsetGlyphHook(0xFF0C, 0xA3AC, 0, &a, offsets, cjk_), 0u);
  EXPECT_EQ(offsets[0], 20165);
  EXPECT_EQ(offsets[1], -17644);
  // The long-vowel mark is transposed in vertical text.
  a = At(kSize, kVertical);
  EXPECT_EQ(CharsetGlyphHook(0x30FC, 0xA9A6, 0, &a, offsets, cjk_), 2u);
}

TEST_F(SystemFontsOriented, TheDriversSubstitutionDecidesAndItsSubstituteIsMeasuredOnce) {
  // A face with the vertical forms (AR PL UMing has them, WenQuanYi Zen Hei few).
  platform::SystemFACE face;
  const SystemFontENTRY* withForms = nullptr;
  for (const char* name : {kSong, kHei})
    if (const SystemFontENTRY* e = FindEntry(name); e && !withForms && face.Open(e->file, e->faceIndex) && face.HasGlyph(0xFE11))
      withForms = e;
  if (!withForms) GTEST_SKIP() << "no CJK face with vertical forms is installed (fonts-arphic-uming, scripts/setup)";
  cjk_ = withForms;
  const int32_t formAdvance = (face.Advance26_6(0xFE11, kMeasureEm) + 32) >> 6;
  const int32_t w = MulDiv64(formAdvance, 0x10000, kMeasureEm);
  TextATTRIBUTES a = At(64, kVertical);
  int32_t offsets[2];
  struct CASE {
    uint32_t answer;
    uint32_t want;
    int32_t x;
  };
  const CASE cases[] = {
      {0x10000 | kGlyphVerticalFace | 1, kGlyphVerticalFace | 1, 111},  // the driver's own offsets
      {0x100000 | 0x10000 | kGlyphVerticalFace, kGlyphVerticalFace, 0x8000 - w > 0 ? (0x8000 - w) / 2 : 0x8000 - w},
      {0x200000 | 0x10000 | kGlyphVerticalFace, kGlyphVerticalFace, (0x8000 - w) / 2},
  };
  for (const CASE& c : cases) {
    WITH_SUBSTITUTION driver(c.answer);
    EXPECT_EQ(CharsetGlyphHook(0x3001, 0xA1A2, 0, &a, offsets, cjk_), c.want) << std::hex << c.answer;
    EXPECT_EQ(offsets[0], c.x) << std::hex << c.answer;
    EXPECT_EQ(offsets[1], -222);
    // Measuring the substitute asks the hook again, which answers without the driver.
    EXPECT_EQ(FAKE_SUBSTITUTION::calls, 1);
  }
  {
    // Without bit 16 the engine's placement answers after all.
    WITH_SUBSTITUTION driver(0x55);
    EXPECT_EQ(CharsetGlyphHook(0x3001, 0xA1A2, 0, &a, offsets, cjk_), 0u);
    EXPECT_EQ(offsets[0], 35289);
  }
  {
    // The vertical face draws the vertical form, in the outline and in the advance.
    WITH_SUBSTITUTION driver(0x10000 | kGlyphVerticalFace);
    const OUTLINE form = Ours(cjk_, 0x3001, a);
    const FreeTypeOUTLINE ft = FreeTypeOutline(cjk_, 0xFE11, 64, 1, 0, 0, -1);
    POINT d{};
    EXPECT_TRUE(SameUpToShift(form.points, ft.points, &d));
    TextATTRIBUTES big = At(256, kVertical);
    EXPECT_EQ(GdiCharMetrics(cjk_, 0x3001, &big), formAdvance);
    // GDI has no vertical faces here: the engine draws those through the outline hook.
    MemoryDC memory(nullptr, platform::CreateBitmapFromSurface(platform::Surface(64, 64, 0xFFFFFF)),
                    MemoryDC::BitmapOwner::kContext);
    WinDC dc(memory, 1);
    dc.fontId = int32_t(cjk_->fontId);
    dc.charWidth = dc.charHeight = 32;
    dc.textFlags[kTextStyle] = kVertical;
    EXPECT_EQ(dc.textHook.DrawText(8, 40, &dc, 0x3001, kTextHookGeometryChanged | kTextHookAttributesChanged), 0);
    dc.textHook.ReleaseFont();
  }
}

TEST_F(SystemFontsOriented, GdiDrawsVerticalTextTurnedAndLeavesMirroredAndTransposedGlyphs) {
  MemoryDC memory(nullptr, platform::CreateBitmapFromSurface(platform::Surface(64, 64, 0xFFFFFF)),
                  MemoryDC::BitmapOwner::kContext);
  WinDC dc(memory, 1);
  dc.fontId = int32_t(cjk_->fontId);
  dc.charWidth = dc.charHeight = 32;
  const uint32_t changed = kTextHookGeometryChanged | kTextHookAttributesChanged;
  // The style byte is the third text flag: a variant byte (the first) of 0x40 mirrors nothing.
  dc.textFlags[kTextVariant] = 0x40;
  ASSERT_EQ(dc.textHook.DrawText(8, 40, &dc, 0x4E2D, changed), 1);
  EXPECT_EQ(dc.textHook.quarterTurns, 0);
  dc.textFlags[kTextVariant] = 0;
  dc.textFlags[kTextStyle] = kMirrored;
  EXPECT_EQ(dc.textHook.DrawText(8, 40, &dc, 0x4E2D, changed), 0);
  // Vertical text: ideographs upright, the bracket turned a quarter (three quarters back).
  dc.textFlags[kTextStyle] = kVertical;
  ASSERT_EQ(dc.textHook.DrawText(8, 40, &dc, 0x4E2D, changed), 1);
  EXPECT_EQ(dc.textHook.quarterTurns, 0);
  ASSERT_EQ(dc.textHook.DrawText(8, 40, &dc, 0xFF08, changed), 1);
  EXPECT_EQ(dc.textHook.quarterTurns, 3);
  EXPECT_EQ(dc.textHook.DrawText(8, 40, &dc, 0x30FC, changed), 0);  // transposed: the engine's
  dc.textHook.FlushTextBatch();
  dc.textHook.ReleaseFont();
}

TEST_F(SystemFontsOriented, AMissingIdeographSetsTheSubstituteScaleFromTheMeasuredAdvance) {
  EXPECT_EQ(SubstituteCjkScale(), kSubstituteCjkScaleNone);
  // Hangul has no code in code page 936. Before the face's ideograph advance is known the miss
  // records nothing.
  EXPECT_EQ(GdiGlyphExists(cjk_, 0xAC00, 0), 0);
  EXPECT_EQ(SubstituteCjkScale(), kSubstituteCjkScaleNone);
  TextATTRIBUTES a = At(256);
  ASSERT_GT(GdiCharMetrics(cjk_, 0x4E2D, &a), 0);
  // A face whose ideographs are narrower than its em.
  const_cast<SystemFontENTRY*>(cjk_)->cjkAdvance = 200;
  EXPECT_EQ(GdiGlyphExists(cjk_, 0xAC00, 0), 0);
  EXPECT_EQ(SubstituteCjkScale(), MulDiv64(256, 0x10000, 200));
  // Only the first miss sets it.
  const_cast<SystemFontENTRY*>(cjk_)->cjkAdvance = 128;
  EXPECT_EQ(GdiGlyphExists(cjk_, 0xAC01, 0), 0);
  EXPECT_EQ(SubstituteCjkScale(), MulDiv64(256, 0x10000, 200));
  EXPECT_EQ(GdiGlyphExists(cjk_, 0x4E2D, 0), 1);
  FreeSystemFontLists();
  EXPECT_EQ(SubstituteCjkScale(), kSubstituteCjkScaleNone);
}

TEST_F(SystemFontsOriented, GdiDrawsTheFacesTheProviderMeasures) {
  for (const char* name : {kSong, kHei}) {
    const SystemFontENTRY* e = FindEntry(name);
    if (!e) continue;
    for (std::string asked : {std::string(name), "@" + std::string(name)}) {
      std::string file;
      ASSERT_TRUE(platform::ResolveFontFace(asked.c_str(), GB2312_CHARSET, FW_NORMAL, false, nullptr, &file));
      EXPECT_EQ(file, e->file) << asked;
    }
  }
  if (const SystemFontENTRY* e = FindEntry(kSong)) {
    std::string file;
    ASSERT_TRUE(platform::ResolveFontFace("SimSun", GB2312_CHARSET, FW_NORMAL, false, nullptr, &file));
    EXPECT_EQ(file, e->file);
  }
  const SystemFontENTRY* bold = FindEntry("Times New Roman Bold");
  ASSERT_TRUE(bold);
  std::string file;
  ASSERT_TRUE(platform::ResolveFontFace("Times New Roman", ANSI_CHARSET, FW_BOLD, false, nullptr, &file));
  EXPECT_EQ(file, bold->file);
}

TEST_F(SystemFontsOriented, NewFormatsTakeTheProvidersDefaults) {
  const SystemFontENTRY* times = FindEntry("Times New Roman");
  ASSERT_TRUE(times);
  ParaFORMAT f;
  EXPECT_EQ(f.WesternFont, times->fontId);
  EXPECT_EQ(f.WesternFont, WesternDefaultFontId());
  EXPECT_EQ(WesternItalicDefaultFontId(), FindEntry("Times New Roman Italic")->fontId);
  EXPECT_EQ(f.CjkFont, CjkDefaultFontId());
  if (FindEntry(kSong)) {
    EXPECT_EQ(CjkDefaultFontId(), FindEntry(kSong)->fontId);  // the user-interface face
  }
  FreeSystemFontLists();
  ParaFORMAT plain;
  EXPECT_EQ(plain.CjkFont, kCjkDefaultFontId);
  EXPECT_EQ(plain.WesternFont, kWesternDefaultFontId);
}

namespace {

EnumeratedSTYLE Style(const char* face, const char* full, uint8_t charSet, int weight = 400) {
  EnumeratedSTYLE s;
  std::strcpy(s.logFont.lfFaceName, face);
  s.logFont.lfWeight = weight;
  s.logFont.lfHeight = 295;
  s.logFont.lfCharSet = charSet;
  s.fullName = full;
  s.height = 295;
  s.ascent = 230;
  s.descent = 65;
  s.internalLeading = 39;
  return s;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const SystemFontENTRY& e : SystemFontTable()) out.push_back(e.displayName);
  return out;
}

struct WIN95 {
  WIN95() { SetPlatformId(1); }
  ~WIN95() { SetPlatformId(2); }
};

}  // namespace

TEST(FontScanWin95, EntriesThatShareADisplayNameTakeTheirCharacterSet) {
  const std::vector<EnumeratedSTYLE> styles = {Style("Zeta", "Zeta", 0), Style("Zeta", "Zeta", 204),
                                               Style("Alpha", "Alpha", 0)};
  FreeSystemFontLists();
  ScanSystemFonts(styles);
  // Other platforms list the faces as enumerated, the repeated name as it is.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Zeta", "Zeta", "Alpha"}));
  FreeSystemFontLists();
  {
    WIN95 platform;
    ScanSystemFonts(styles);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Zeta (Western)", "Zeta"}));
  }
  FreeSystemFontLists();
}

TEST(FontScanWin95, TheUserInterfaceFaceBecomesTheUserInterfaceFont) {
  if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup)";
  ASSERT_EQ(UseBuiltinCharsetDriver(936), 1);
  HFONT before = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  g_uiFontMetrics.fontHeight = 16;
  const int c = GetUiFontSizeClass();
  g_uiFontMetrics.fonts[4 + c] = g_uiFontMetrics.fonts[8 + c] = before;
  {
    WIN95 platform;
    InitSystemFonts(std::string());
  }
  const SystemFontENTRY* song = FindEntry(kSong);
  if (!song) {
    FreeSystemFontLists();
    DeleteObject(before);
    GTEST_SKIP() << "no free song face is installed (scripts/setup)";
  }
  HFONT made = g_uiFontMetrics.fonts[4 + c];
  ASSERT_NE(made, before);
  EXPECT_EQ(g_uiFontMetrics.fonts[8 + c], made);
  LOGFONTA lf{};
  ASSERT_TRUE(platform::GetLogFont(made, &lf));
  EXPECT_STREQ(lf.lfFaceName, kSong);
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(UiFontId(), song->fontId);
  // At exit the slots get back what they held.
  FreeSystemFontLists();
  EXPECT_EQ(g_uiFontMetrics.fonts[4 + c], before);
  EXPECT_EQ(g_uiFontMetrics.fonts[8 + c], before);
  // Other platforms keep the user-interface font they have.
  InitSystemFonts(std::string());
  EXPECT_EQ(g_uiFontMetrics.fonts[4 + c], before);
  FreeSystemFontLists();
  g_uiFontMetrics = UiFontMETRICS{};
  DeleteObject(before);
}
