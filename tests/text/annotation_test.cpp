#include "text/annotation.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "platform/surface.h"
#include "text/phonetic_code.h"
#include "text/phonetic_table.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

namespace fs = std::filesystem;
using Units = std::vector<uint16_t>;
const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
std::string InGenerated(const char* name) { return kGenerated + "/" + name; }

constexpr uint16_t kZhong = 0x4E2D;
const uint16_t kZhuang = MakePhoneticCode(15, 2, 11, 0);  // zhuāng: wider than its character at half size

class Annotation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    SetPhoneticTableFolder(kGenerated);
  }
  void TearDown() override {
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
    SetPhoneticTableFolder("");
  }
  // A state at the start of a paragraph of the units, at 32 pixels.
  std::unique_ptr<TypesetSTATUS> StateFor(ParaGRAPH& p, const Units& u) {
    p.ReplaceText(0, 0, u.data(), int32_t(u.size()));
    auto st = std::make_unique<TypesetSTATUS>();
    st->BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
    st->current.format.FontSize = 32;
    st->UpdateMetrics();
    return st;
  }
  static int32_t Fix(int32_t size, int32_t factor) { return int32_t((int64_t(size) * factor) >> 14); }
};

TEST_F(Annotation, TheStateComesFromTokensOrFromTheFormat) {
  ParaGRAPH p;
  const Units text = {'a', kTokenPhonetic, kAnnotationPinyin, kZhuang, kTokenPhonetic, kZhong,
                      kGroupAnnotation, 256, 'u', 'p', kGroupEnd, kGroupAnnotation, 34, kGroupEnd, 0x884C};
  auto st = StateFor(p, text);
  const uint16_t* t = p.Text();
  AnnotationREADING a = ReadAnnotationState(t + 5, t, t + text.size(), *st, true);
  EXPECT_EQ(a.kind, kAnnotationPinyin);
  EXPECT_EQ(a.code, kZhuang);
  EXPECT_EQ(a.textLength[0], 0);
  a = ReadAnnotationState(t + 14, t, t + text.size(), *st, true);
  EXPECT_EQ(a.kind, kAnnotationNone);  // no automatic annotation in the default format
  ASSERT_EQ(a.textLength[0], 2);
  EXPECT_EQ(a.text[0][0], 'u');
  EXPECT_EQ(a.placement, 1u << 2);
  // Automatic pinyin: ideographs get their reading by context, other characters only the kind.
  st->current.format.AutoAnnotation = kAnnotationPinyin;
  const Units bank = {0x94F6, 0x884C, 0x3001, 'x'};
  ParaGRAPH b;
  auto bs = StateFor(b, bank);
  bs->current.format.AutoAnnotation = kAnnotationPinyin;
  const uint16_t* u = b.Text();
  a = ReadAnnotationState(u + 1, u, u + bank.size(), *bs, false);
  EXPECT_EQ(a.kind, kAnnotationPinyin);
  EXPECT_EQ(a.code & kPhoneticCodeMask, EncodeMarkedPinyin("háng"));
  a = ReadAnnotationState(u + 2, u, u + bank.size(), *bs, false);
  EXPECT_EQ(a.kind, kAnnotationPinyin);
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(ReadAnnotationState(u + 3, u, u + bank.size(), *bs, false).kind, kAnnotationNone);
  // Table kinds look their unit up only when all codes are asked for.
  bs->current.format.AutoAnnotation = kAnnotationTableAbove;
  EXPECT_EQ(ReadAnnotationState(u, u, u + bank.size(), *bs, false).code, 0);
  EXPECT_EQ(ReadAnnotationState(u, u, u + bank.size(), *bs, true).code, LookupPhoneticTable(0x94F6, 4));
}

TEST_F(Annotation, AWideAnnotationOverhangsByTheAlignment) {
  ParaGRAPH p;
  auto st = StateFor(p, {kZhong});
  AnnotationREADING a;
  a.kind = kAnnotationPinyin;
  a.code = kZhuang;
  uint16_t units[kMaxPinyinLetters + 1];
  const int n = PhoneticToPinyin(units, kZhuang);
  const int32_t width = MeasureAnnotationText(units, n, *st, st->current.format.PinyinSize);
  const int32_t base = 10;
  ASSERT_GT(width, base + 8);
  const int32_t e = width - base;
  struct CASE {
    uint8_t align;
    int32_t gaps;
    int32_t added, left, right;
  } cases[] = {
      {1, 0, 0, 0, e},                                       // all to the right
      {3, 0, 0, e, 0},                                       // all to the left
      {2, 3, 0, e / 2, e - e / 2},                           // centred
      {0, 0, 0, e / 2, e - e / 2},                           // one character: centred
      {5, 2, e * 2 / 3, (e - e * 2 / 3) / 2, e - e * 2 / 3 - (e - e * 2 / 3) / 2},  // spread inside a group
      {4, 0, e, 0, 0},                                       // the base widens
  };
  for (const CASE& c : cases) {
    st->current.format.AnnotationAlign = c.align;
    AnnotationITEM item;
    item.advance = base;
    item.gaps = c.gaps;
    EXPECT_EQ(MeasureAnnotation(a, *st, &item), c.added) << int(c.align);
    EXPECT_EQ(item.leftOverhang, c.left) << int(c.align);
    EXPECT_EQ(item.rightOverhang, c.right) << int(c.align);
    EXPECT_EQ(item.above, Fix(st->size, st->current.format.PinyinSize + st->current.format.AnnotationGap));
    EXPECT_EQ(item.annotationSize, Fix(st->size, st->current.format.PinyinSize));
  }
  // Narrower than its base: nothing added, nothing overhangs.
  AnnotationITEM wide;
  wide.advance = width + 5;
  EXPECT_EQ(MeasureAnnotation(a, *st, &wide), 0);
  EXPECT_EQ(wide.leftOverhang + wide.rightOverhang, 0);
}

TEST_F(Annotation, BopomofoBesideWidensTableCodesAndTextsTakeTheirSide) {
  ParaGRAPH p;
  auto st = StateFor(p, {kZhong});
  const ParaFORMAT& f = st->current.format;
  AnnotationREADING beside;
  beside.kind = kAnnotationBopomofoBeside;
  AnnotationITEM item;
  item.advance = st->size;
  EXPECT_EQ(MeasureAnnotation(beside, *st, &item), Fix(st->size, Fix(f.BopomofoSize, 0x6000) + f.AnnotationGap));
  EXPECT_EQ(item.above, 0);
  AnnotationREADING below;
  below.kind = kAnnotationTableBelow;
  below.code = 0xC911;
  AnnotationITEM b;
  b.advance = st->size;
  EXPECT_EQ(MeasureAnnotation(below, *st, &b), 0);
  EXPECT_EQ(b.below, Fix(st->size, f.TableAnnotationSize + f.AnnotationGap));
  EXPECT_EQ(b.above, 0);
  const uint16_t text[] = {'a', 'b', 'c'};
  AnnotationREADING texts;
  texts.text[1] = text;
  texts.textLength[1] = 3;
  AnnotationITEM t;
  t.advance = st->size;
  MeasureAnnotation(texts, *st, &t);
  EXPECT_EQ(t.below, Fix(st->size, f.AnnotationTextSize + f.AnnotationGap));
  EXPECT_EQ(t.annotationSize, Fix(st->size, f.AnnotationTextSize));
  // Line building's hook measures what it read ahead of the character.
  InstallAnnotationMeasure();
  ParaGRAPH q;
  auto qs = StateFor(q, {kZhong});
  qs->current.format.AnnotationAlign = 4;
  AnnotationSTATE pending;
  pending.kind = kAnnotationPinyin;
  pending.code = kZhuang;
  MeasuredITEM h;
  h.advance = 10;
  EXPECT_GT(MeasureAnnotationHook(*qs, pending, &h), 0);
  EXPECT_GT(h.annotationSize, 0);
  MeasuredITEM none;
  none.advance = 10;
  EXPECT_EQ(MeasureAnnotationHook(*qs, AnnotationSTATE{}, &none), 0);
  EXPECT_EQ(none.annotationSize, 0);
}

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

uint32_t SansId() {
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(index[i].record->name, "Liberation Sans") == 0) return index[i].fontId;
  return 0;
}

Units Ascii(const char* s) {
  Units u;
  for (; *s; ++s) u.push_back(uint8_t(*s));
  return u;
}

TEST_F(Annotation, AnnotationTextIsMeasuredAsTextIs) {
  ParaGRAPH p;
  auto st = StateFor(p, {kZhong});
  ParaFORMAT& f = st->current.format;
  f.AnnotationWesternFont = SansId();
  ASSERT_NE(f.AnnotationWesternFont, 0u);
  f.Spacing[3] = 0x8000;  // spaces twice their advance
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  ASSERT_EQ(FT_New_Face(ft, kSans, 0, &face), 0);
  const int32_t factor = 0x8000;  // twice the text's size: 64 pixels
  const double width = double(int32_t((int64_t(st->widthSize) * factor) >> 14));
  // the engine's glyph grid: a character width w spans w - 1 over 1023 of 1024 units to the em
  const double perFontUnit = (width - 1) / 1023.0 * 1024.0 / face->units_per_EM;
  for (const char* text : {"Tone", "zhu ang", "wave 1 2"}) {
    const Units u = Ascii(text);
    f.EffectFlags = 0;  // no kerning
    double pen = 0;
    for (uint16_t c : u) {
      ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE), 0);
      pen += double(face->glyph->advance.x) * perFontUnit * (c == ' ' ? 2.0 : 1.0);
    }
    const int32_t measured = MeasureAnnotationText(u.data(), int32_t(u.size()), *st, factor);
    EXPECT_NEAR(measured, pen, 2.0 * double(u.size() + 1)) << text;
    // drawing places the letters where measuring counted them
    std::vector<int32_t> at(u.size());
    EXPECT_EQ(AnnotationTextPositions(at.data(), u.data(), int32_t(u.size()), *st, factor), measured) << text;
    f.EffectFlags = 1;
    EXPECT_EQ(AnnotationTextPositions(at.data(), u.data(), int32_t(u.size()), *st, factor),
              MeasureAnnotationText(u.data(), int32_t(u.size()), *st, factor)) << text;
  }
  // kerning is the format's: "AV" closes up only with it
  const Units av = Ascii("AV");
  f.EffectFlags = 0;
  const int32_t loose = MeasureAnnotationText(av.data(), 2, *st, factor);
  f.EffectFlags = 1;
  EXPECT_LT(MeasureAnnotationText(av.data(), 2, *st, factor), loose);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

TEST(AnnotationSpread, TheAlignmentPlacesATextOnItsBase) {
  struct CASE {
    uint8_t align;
    int32_t width, base;
    std::vector<int32_t> at;
    int32_t left;
    std::vector<int32_t> spread;
  } cases[] = {
      {0, 30, 60, {0, 10, 20}, 0, {0, 25, 50}},   // the excess between the letters: the text spans the base
      {5, 30, 60, {0, 10, 20}, 0, {0, 25, 50}},
      {4, 30, 61, {0, 10, 20}, 0, {0, 25, 51}},
      {2, 30, 60, {0, 10, 20}, 15, {0, 10, 20}},  // centred
      {3, 30, 60, {0, 10, 20}, 30, {0, 10, 20}},  // to the right
      {1, 30, 60, {0, 10, 20}, 0, {0, 10, 20}},   // from the left
      {0, 10, 30, {0}, 10, {0}},                  // one letter is centred
      {5, 50, 30, {0, 25}, -10, {0, 25}},         // a wider text is centred, not squeezed
      {3, 50, 30, {0, 25}, -20, {0, 25}},
  };
  for (CASE& c : cases) {
    std::vector<int32_t> at = c.at;
    EXPECT_EQ(SpreadAnnotationText(at.data(), int32_t(at.size()), c.width, c.base, c.align), c.left) << int(c.align);
    EXPECT_EQ(at, c.spread) << int(c.align);
  }
}

// Ink in rows top..bottom of a surface.
int InkRows(const platform::Surface& s, int top, int bottom, int left, int right) {
  int ink = 0;
  for (int y = std::max(top, 0); y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
  return ink;
}

TEST_F(Annotation, PinyinIsDrawnOverItsCharacters) {
  auto draw = [](const Units& text, platform::Surface& s) {
    SoftDC dc(&s);
    ShapeTxtFRAME f;
    f.Left = 0, f.Top = 0, f.Right = 300 * 8, f.Bottom = 80 * 8;
    f.PenLineType = 0;
    f.Info.MarginTop = 20;
    FrameTxtINFO* info = f.EnsureTextInfo(0);
    info->text = std::make_unique<StringINFO>();
    info->text->sections.AppendNew()->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
    f.Draw(&dc, 0, 0);
    return TextAreaOf(f).top;
  };
  platform::Surface plain(300, 80, 0xFFFFFF), annotated(300, 80, 0xFFFFFF);
  const int top = draw({kZhong, kZhong}, plain);
  draw({kTokenPhonetic, kAnnotationPinyin, kZhuang, kTokenPhonetic, kZhong, 6, 23 + 256, 6, kZhong}, annotated);
  // the band above the characters' cells holds the pinyin of both (explicit, then automatic)
  EXPECT_EQ(InkRows(plain, top - 14, top, 0, 300), 0);
  EXPECT_GT(InkRows(annotated, top - 14, top, 0, 20), 10);
  EXPECT_GT(InkRows(annotated, top - 14, top, 18, 40), 10);
  // the characters themselves are drawn as before
  EXPECT_EQ(InkRows(plain, top + 2, 80, 0, 300), InkRows(annotated, top + 2, 80, 0, 300));
}

TEST_F(Annotation, ANarrowAnnotationTextSpansItsCharacterWhenSpread) {
  // "ab" above one ideograph of 32 pixels: about 13 pixels of letters over 32 of base
  const Units text = {kGroupAnnotation, 256, 'a', 'b', kGroupEnd, kZhong};
  struct CASE {
    uint8_t align;
    int minLeft, maxLeft, minRight, maxRight;  // the ink's columns
  } cases[] = {
      {0, 0, 2, 28, 32},  // spread: from the base's left edge to its right edge
      {2, 6, 14, 18, 26},  // centred
      {3, 14, 22, 28, 32},  // to the right
  };
  for (const CASE& c : cases) {
    ParaGRAPH p;
    auto st = StateFor(p, text);
    st->current.format.AnnotationAlign = c.align;
    TextLINE line;
    line.baseline = 60;
    platform::Surface s(80, 80, 0xFFFFFF);
    SoftDC dc(&s);
    DrawRunAnnotation(&dc, line, *st, p, int32_t(text.size()), 0, 0, false);
    int left = 80, right = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << int(c.align);
    EXPECT_GE(left, c.minLeft) << int(c.align);
    EXPECT_LE(left, c.maxLeft) << int(c.align);
    EXPECT_GE(right, c.minRight) << int(c.align);
    EXPECT_LE(right, c.maxRight) << int(c.align);
  }
}

// An annotation before a combined group is centred over the whole group, not its first character.
TEST_F(Annotation, AnAnnotationIsCentredOverItsCombinedGroup) {
  auto inkColumns = [this](const Units& text) {
    ParaGRAPH p;
    auto st = StateFor(p, text);
    st->current.format.AnnotationAlign = 2;
    TextLINE line;
    line.baseline = 60;
    platform::Surface s(120, 80, 0xFFFFFF);
    SoftDC dc(&s);
    DrawRunAnnotation(&dc, line, *st, p, int32_t(text.size()), 0, 0, false);
    int left = 120, right = -1;
    for (int y = 0; y < 80; ++y)  // only the annotation is drawn
      for (int x = 0; x < 120; ++x)
        if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) left = std::min(left, x), right = std::max(right, x);
    return std::pair{left, right};
  };
  // "ab" (about 13 pixels) over two ideographs of 32 pixels: centred on 32, not on 16
  const auto [left, right] =
      inkColumns({kGroupAnnotation, 256, 'a', 'b', kGroupEnd, kGroupPhonetic, kZhong, kZhong, kGroupPhoneticEnd});
  ASSERT_GE(right, 0);
  EXPECT_GE(left, 22);
  EXPECT_LE(right, 42);
  EXPECT_LT(std::abs((left + right) - 64), 4);
  const auto [oneLeft, oneRight] = inkColumns({kGroupAnnotation, 256, 'a', 'b', kGroupEnd, kZhong, kZhong});
  EXPECT_LT(std::abs((oneLeft + oneRight) - 32), 4);
}

}  // namespace
