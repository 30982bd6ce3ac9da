#include "text/text_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "text/line_pool.h"
#include "text/text_draw.h"
#include "text/text_objects.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/token_stream.h"
#include "tests/text/engine_fonts_fixture.h"

namespace {

using text_tests::EngineFontsTEST;
using text_tests::InGenerated;
using text_tests::U;
using text_tests::Units;



class TextLayout : public EngineFontsTEST {
 protected:
  // A frame of the pixel rectangle with one section holding the paragraphs.
  static std::unique_ptr<ShapeTxtFRAME> Frame(int l, int t, int r, int b, const std::vector<Units>& paragraphs,
                                              int columns = 1) {
    auto f = std::make_unique<ShapeTxtFRAME>();
    f->Left = l * 8, f->Top = t * 8, f->Right = r * 8, f->Bottom = b * 8;
    f->PenLineType = 0;
    FrameTxtINFO* info = f->EnsureTextInfo(0);
    info->text = std::make_unique<StringINFO>();
    ParaSECTION* s = info->text->sections.AppendNew();
    s->columnCount = columns;
    s->gap = 10;
    for (const Units& u : paragraphs) s->paragraphs.AppendNew()->ReplaceText(0, 0, u.data(), int32_t(u.size()));
    return f;
  }
  // The start offsets of the text lines of a laid-out frame.
  static std::vector<int32_t> LineStarts(ShapeTxtFRAME& f) {
    int32_t n = 0;
    TextLINE* block = LinePOOL::Block(f.TextInfo()->lineHandle, &n);
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < n; ++i)
      if (block[i].IsText()) starts.push_back(block[i].startOffset);
    return starts;
  }
  const SorrelDocINFO& doc = PlayerDocInfo();
};

int32_t Width(const char* s) {
  TypesetSTATUS st;
  ParaGRAPH p;
  Units u = U(s);
  p.ReplaceText(0, 0, u.data(), int32_t(u.size()));
  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  return BuildLine(p, st, 0, 1 << 20, true).width;
}

TEST_F(TextLayout, LinesBreakBeforeSpacesAndDropTheBreakSpace) {
  ParaGRAPH p;
  const Units text = U("alpha beta gamma");
  p.ReplaceText(0, 0, text.data(), int32_t(text.size()));
  TypesetSTATUS st;
  st.BeginParagraph(p, doc.paraFormats, nullptr, false);
  const int32_t fits = Width("alpha beta") + 2;
  LineFIT first = BuildLine(p, st, 0, fits, true);
  EXPECT_EQ(first.end, 10);  // before the space
  EXPECT_EQ(first.endKind, kLineEndBreak);
  LineFIT second = BuildLine(p, st, first.end, fits, false);
  EXPECT_EQ(second.end, int32_t(text.size()));
  EXPECT_EQ(second.endKind, kLineEndParagraph);
  EXPECT_EQ(second.width, Width("gamma"));  // the break space takes no room
  // Of two spaces at a line start the second stays.
  ParaGRAPH two;
  const Units spaced = U("alpha  beta");
  two.ReplaceText(0, 0, spaced.data(), int32_t(spaced.size()));
  st.BeginParagraph(two, doc.paraFormats, nullptr, false);
  LineFIT a = BuildLine(two, st, 0, Width("alpha") + 2, true);
  EXPECT_EQ(a.end, 5);
  LineFIT b = BuildLine(two, st, a.end, 1000, false);
  EXPECT_GT(b.width, Width("beta"));
}

TEST_F(TextLayout, DigitsWithACommaAndIdeographsBreakByTheTable) {
  ParaGRAPH p;
  const Units text = {'1', ',', '0', '0', '0', 0x4E2D, 0x6587, 0x5B57};
  p.ReplaceText(0, 0, text.data(), int32_t(text.size()));
  TypesetSTATUS st;
  st.BeginParagraph(p, doc.paraFormats, nullptr, false);
  // Too narrow for anything: the number stays whole, ideographs break one by one.
  std::vector<int32_t> ends;
  for (int32_t at = 0; at < p.textLength && ends.size() < 10;) {
    at = BuildLine(p, st, at, 1, ends.empty()).end;
    ends.push_back(at);
  }
  EXPECT_EQ(ends, (std::vector<int32_t>{5, 6, 7, 8}));
}

TEST_F(TextLayout, ForcedBreakAndParagraphsMakeLines) {
  auto f = Frame(0, 0, 300, 200, {{'a', 24, 'b'}, U("c"), {}});
  EXPECT_EQ(LayoutTextFrame(*f, doc), 4);
  EXPECT_EQ(LineStarts(*f), (std::vector<int32_t>{0, 2, 0, 0}));
}

TEST_F(TextLayout, ScrollingIsLimitedToTheLines) {
  auto f = Frame(0, 0, 300, 200, {U("one"), U("two"), U("three")});
  f->TotalLines = LayoutTextFrame(*f, doc);
  ASSERT_EQ(f->TotalLines, 3);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(f->TextInfo()->lineHandle, &n);
  const int32_t firstTop = block[VisualLineRecord(block, n, 0)].top;
  const int32_t thirdTop = block[VisualLineRecord(block, n, 2)].top;
  EXPECT_TRUE(f->ScrollToLine(5, true));
  EXPECT_EQ(f->StartLine, 2);
  EXPECT_EQ(block[VisualLineRecord(block, n, 2)].top, firstTop);
  EXPECT_FALSE(f->ScrollToLine(1, false));  // already at the last line
  EXPECT_TRUE(f->ScrollToLine(-9, false));
  EXPECT_EQ(f->StartLine, 0);
  EXPECT_EQ(block[VisualLineRecord(block, n, 2)].top, thirdTop);
}

TEST_F(TextLayout, BalancedColumnsEndAlike) {
  Units text;
  for (int i = 0; i < 60; ++i) {
    const Units w = U("word ");
    text.insert(text.end(), w.begin(), w.end());
  }
  auto f = Frame(0, 0, 400, 2000, {text}, 2);
  LayoutTextFrame(*f, doc);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(f->TextInfo()->lineHandle, &n);
  int32_t bottom[2] = {0, 0}, lineHeight = 0, split = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!block[i].IsText()) continue;
    const int c = block[i].left < 200 ? 0 : 1;
    if (c == 1 && split < 0) split = i;
    bottom[c] = std::max(bottom[c], block[i].bottom);
    lineHeight = block[i].bottom - block[i].top;
  }
  ASSERT_GT(split, 0) << "the text went into one column";
  EXPECT_LE(std::abs(bottom[0] - bottom[1]), lineHeight + 8);
  EXPECT_LT(bottom[0], 1000);
}

TEST_F(TextLayout, DrawnTextStaysInsideTheFrameAndMasksInBlack) {
  platform::Surface s(200, 100, 0x123456);
  SoftDC dc(&s);
  Units text;
  for (int i = 0; i < 40; ++i) {
    const Units w = U("Text ");
    text.insert(text.end(), w.begin(), w.end());
  }
  auto f = Frame(20, 10, 180, 60, {text});
  f->BrushColor1 = 0xFFFFFF;
  f->Draw(&dc, 0, 0);
  int dark = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t c = s.at(x, y) & 0xFFFFFF;
      const bool inside = x >= 20 && x <= 180 && y >= 10 && y <= 60;  // the rectangle fills its far edges
      if (!inside) {
        EXPECT_EQ(c, 0x123456u) << x << ',' << y;
      } else if (c != 0xFFFFFF) {
        ++dark;
      }
    }
  EXPECT_GT(dark, 300);
  EXPECT_GE(f->TotalLines, 5);
}

TEST_F(TextLayout, HitTestFindsHotTextAndForgetsItOffTheGlyphs) {
  auto f = Frame(0, 0, 300, 200, {{'a', 'b', 8, kHotTextMarkKind, 5, 0, 8, 'h', 'o', 't'}});
  TextHIT hit;
  const int32_t atHot = Width("abh");
  ASSERT_EQ(HitTestFrameText(*f, doc, atHot, 5, &hit), 1);
  EXPECT_EQ(hit.hotTextId, 5);
  ASSERT_EQ(HitTestFrameText(*f, doc, 1, 5, &hit), 1);
  EXPECT_EQ(hit.hotTextId, -1);
  hit.hotTextId = 5;
  EXPECT_EQ(HitTestFrameText(*f, doc, 5, 150, &hit), 0);  // below the text: no glyph walked
  EXPECT_EQ(hit.hotTextId, -1);
}

TEST_F(TextLayout, HandlesKeepTheSlotBits) {
  EXPECT_EQ(LinePOOL::HandleSlot(LinePOOL::MakeHandle(3, LinePOOL::kMaxSlotRecords)), 3);
  EXPECT_EQ(LinePOOL::HandleIndex(LinePOOL::MakeHandle(3, LinePOOL::kMaxSlotRecords)), LinePOOL::kMaxSlotRecords);
  // A text of more lines than a slot holds stops at the slot's end.
  std::vector<Units> many(40000, Units{'x'});
  auto f = Frame(0, 0, 100, 100, many);
  LayoutTextFrame(*f, doc);
  int32_t n = 0;
  ASSERT_NE(LinePOOL::Block(f->TextInfo()->lineHandle, &n), nullptr);
  EXPECT_LE(n, LinePOOL::kMaxSlotRecords);
  EXPECT_EQ(LinePOOL::HandleSlot(f->TextInfo()->lineHandle), f->lineSlot);
}

TEST_F(TextLayout, GraphicTextScaledFlatKeepsItsSize) {
  GraphTEXT g;
  g.Right = 800, g.Bottom = 160;
  g.Size = 128;
  g.Scale(0, 0, 1, 1, 0, 1);
  EXPECT_EQ(g.Size, 128);
  EXPECT_EQ(g.WidthScale, 0x4000);
  g.Scale(0, 0, 1, 1, 2, 1);
  EXPECT_EQ(g.Size, 256);
  EXPECT_EQ(g.WidthScale, 0x2000);  // the absolute width stays
}

}  // namespace

namespace {

// The player's way: the dot fonts (with the unifont bitmaps) and then the vector fonts loaded,
// the frame drawn into its two masks.
TEST_F(TextLayout, FrameMasksHoldItsText) {
  SetVectorFontDirectoryLoader(LoadVectorFontDirectory);
  ASSERT_EQ(LoadDotFonts(), 1);
  auto f = Frame(20, 10, 180, 60, {U("Masks hold the text of a frame")});
  f->BrushColor1 = 0xFFFFFF;
  MaskBITMAP andMask, orMask;
  f->BuildMasks(&andMask, &orMask, 0);
  ASSERT_TRUE(andMask && orMask);
  int dark = 0;
  for (int y = 0; y < orMask->height(); ++y)
    for (int x = 0; x < orMask->width(); ++x) dark += (orMask->at(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(dark, 100);
  SetVectorFontDirectoryLoader(nullptr);
}

}  // namespace

namespace {

// A formula field in a paragraph takes its measured width in the line (with the break class of a
// formula field) and is drawn where it stands; a fitted-text field too.
TEST_F(TextLayout, InlineFieldsTakeTheirPlaceAndAreDrawnThere) {
  const TechObjINFO record(u"\\frac{a}{b}");
  Units formula;
  MakeFormulaToken(formula, record);
  Units withFormula = U("x ");
  withFormula.insert(withFormula.end(), formula.begin(), formula.end());
  const Units plain = U("x ");
  TypesetSTATUS st;
  ParaGRAPH p, q;
  p.ReplaceText(0, 0, withFormula.data(), int32_t(withFormula.size()));
  q.ReplaceText(0, 0, plain.data(), int32_t(plain.size()));
  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  const int32_t withWidth = BuildLine(p, st, 0, 1 << 20, true).width;
  st.BeginParagraph(q, PlayerDocInfo().paraFormats, nullptr, false);
  const int32_t plainWidth = BuildLine(q, st, 0, 1 << 20, true).width;
  EXPECT_GT(withWidth, plainWidth + 4) << "the fraction has a width of its own";

  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  RunWALKER walker(p, st, 0, p.textLength, true);
  RunGLYPH g;
  bool sawField = false;
  while (walker.Next(&g))
    if (g.unit == kGroupField) {
      sawField = true;
      EXPECT_EQ(g.cls, kClassFormula);
      EXPECT_GT(g.advance, 0);
      EXPECT_GT(g.ascent + g.descent, 0);
    }
  EXPECT_TRUE(sawField);

  // Drawn: ink right of the "x " where the fraction stands, none in a frame without it.
  auto ink = [&](const Units& text) {
    platform::Surface s(200, 80, 0xFFFFFF);
    SoftDC dc(&s);
    auto f = Frame(0, 0, 200, 80, {text});
    f->BrushColor1 = 0xFFFFFF;
    f->Draw(&dc, 0, 0);
    int dark = 0;
    for (int y = 2; y < 78; ++y)
      for (int x = 4 + plainWidth; x < 196; ++x) dark += (s.at(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return dark;
  };
  EXPECT_GT(ink(withFormula), 10);
  EXPECT_EQ(ink(plain), 0);
}

}  // namespace

namespace {

// A frame previewed with its whole text takes the height its lines need at the given width:
// more text, a taller frame; a narrower column, a taller frame still.
TEST_F(TextLayout, PreviewGivesTheFrameTheHeightOfItsWholeText) {
  Units text;
  for (int i = 0; i < 60; ++i) {
    const Units w = U("word ");
    text.insert(text.end(), w.begin(), w.end());
  }
  auto f = Frame(0, 0, 100, 20, {text});
  const int32_t wide = PreviewTextFrame(*f, RECT{0, 0, 400, 3000}, doc);
  EXPECT_EQ(f->Bottom, wide * 8);
  EXPECT_EQ(f->Right, 400 * 8);
  const int32_t narrow = PreviewTextFrame(*f, RECT{0, 0, 200, 3000}, doc);
  EXPECT_GT(wide, 20);
  EXPECT_GT(narrow, wide);
  // Laid out again at its new size, every line lies inside the frame.
  f->TotalLines = LayoutTextFrame(*f, doc);
  for (const TextLINE& line : *LinePOOL::Records(f->lineSlot)) {
    if (line.IsText()) {
      EXPECT_LE(line.bottom, narrow);
    }
  }
}

}  // namespace
