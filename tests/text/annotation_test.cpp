#include "text/annotation.h"

#include <gtest/gtest.h>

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

}  // namespace
