// Line building with the engine's own fonts: spacing sums, squeezing, distribution levels, split
// groups and line starts against Pango.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "graphics/gdi/vectorfont.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/split_group.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "tests/text/engine_fonts_fixture.h"

#if CV_HAVE_PANGO
#include <pango/pangoft2.h>
#endif

namespace {

using text_tests::EngineFontsTEST;
using text_tests::InGenerated;
using text_tests::U;
using text_tests::Units;



// A picture-box field (values B0-B8 after the anchor code).
Units PictureField(uint16_t anchor, std::initializer_list<int32_t> values) {
  return text_tests::PictureBoxField(anchor, values, "p.bmp");
}

class LineBuild : public EngineFontsTEST {
 protected:
  void SetUp() override {
    EngineFontsTEST::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    format = formats.AppendNew();
    format->id = 0;
  }
  // Builds one line of the units from `start` in `width` with the test's format.
  LineFIT Build(const Units& units, int32_t width, int32_t start = 0, bool first = true) {
    paragraph = std::make_unique<ParaGRAPH>();
    paragraph->ReplaceText(0, 0, units.data(), int32_t(units.size()));
    TypesetSTATUS st;
    st.BeginParagraph(*paragraph, formats, nullptr, false);
    if (start > 0) st.ApplyTextTokens(paragraph->Text(), paragraph->Text() + start);
    return BuildLine(*paragraph, st, start, width, first);
  }
  int32_t Width(const Units& units) { return Build(units, 1 << 20).width; }
  LineFIT Piece(const Units& units, int32_t width, int32_t start, int index, int32_t x) {
    paragraph = std::make_unique<ParaGRAPH>();
    paragraph->ReplaceText(0, 0, units.data(), int32_t(units.size()));
    TypesetSTATUS st;
    st.BeginParagraph(*paragraph, formats, nullptr, false);
    st.ApplyTextTokens(paragraph->Text(), paragraph->Text() + start);
    return BuildLinePiece(*paragraph, st, start, width, true, LinePIECE{index, x});
  }
  void Stops(std::initializer_list<std::pair<uint16_t, int32_t>> stops) {
    format->tabStops.clear();
    for (auto [kind, position] : stops) {
      TabSTOP t;
      t.kind = kind;
      t.position = position;
      format->tabStops.push_back(t);
    }
    format->TabCount = uint16_t(format->tabStops.size());
  }
  int32_t Advance(uint16_t u) {
    TypesetSTATUS st;
    ParaGRAPH p;
    st.BeginParagraph(p, formats, nullptr, false);
    const TextATTRIBUTES a = TextAttributesOfState(st);
    return GetCharAdvance(u, &a);
  }

  MyNameIdLIST<ParaFORMAT> formats;
  ParaFORMAT* format = nullptr;
  std::unique_ptr<ParaGRAPH> paragraph;
};

// A full stop ending a paragraph with spacing table 5 widens the line by half its advance, and
// that half may be squeezed away again (shrink level 3).
TEST_F(LineBuild, FullStopAtTheEndWidensTheLineShrinkably) {
  format->SpacingTable = 5;
  format->Alignment = 4;  // left
  const Units text = {0x4E2D, 0x6587, 0x3002};
  const Units bare = {0x4E2D, 0x6587};
  const int32_t stop = Advance(0x3002);
  const LineFIT wide = Build(text, 1000);
  LineFIT shorter = Build(bare, 1000);
  const int32_t pairBeforeStop = wide.width - stop / 2 - shorter.width - stop;
  EXPECT_EQ(wide.endSqueeze, stop / 2);
  EXPECT_LE(wide.sums[3], -(stop / 2));
  EXPECT_GE(pairBeforeStop, 0);
  // A natural line takes the widening back into its slack.
  format->Alignment = 2;
  const LineFIT natural = Build(text, 1000);
  EXPECT_EQ(natural.alignment, kAlignNatural);
  EXPECT_EQ(natural.slack, 1000 - natural.width + stop / 2);
  // Without a language table nothing is added.
  format->SpacingTable = 2;
  EXPECT_EQ(Build(text, 1000).endSqueeze, 0);
}

// A fill unit takes all the free space of its line, whatever the alignment.
TEST_F(LineBuild, FillUnitsAreDistributedThroughTheFill) {
  format->Alignment = 4;
  const LineFIT line = Build({'a', kUnitFill, 'b'}, 300);
  EXPECT_EQ(line.endKind, kLineEndParagraph);
  EXPECT_EQ(line.alignment & 0x0F, kAlignJustify);
  EXPECT_EQ(line.alignment >> 4, kLevelFill);
  EXPECT_EQ(line.levelTotal, 1);
  EXPECT_EQ(line.slack, 300 - line.width);
}

// A justified line is stretched through the spaces first; past their stretch, through the
// first weight (the gaps after spaces).
TEST_F(LineBuild, JustifiedLinesStretchTheSpacesFirst) {
  const Units text = U("aa bb cc dd");
  const int32_t natural = Width(U("aa bb cc"));
  const int32_t space = Advance(' ');
  LineFIT line = Build(text, natural + 2);
  ASSERT_EQ(line.end, 8);
  EXPECT_EQ(line.alignment, kAlignJustify + 16 * 0);
  EXPECT_EQ(line.levelTotal, 2 * (space / 2));
  EXPECT_EQ(line.slack, 2);
  line = Build(text, Width(U("aa bb cc d")) - 1);
  ASSERT_EQ(line.end, 8);
  EXPECT_EQ(line.alignment >> 4, kLevelFirstWeight);
  EXPECT_EQ(line.levelTotal, 4 * 192);  // the gaps before and after the two spaces
}

// A word that overflows the line by less than its spaces can shrink stays on the line, which is
// squeezed (shrink level 1); one that overflows by more goes to the next line.
TEST_F(LineBuild, OverflowWithinTheShrinkIsSqueezed) {
  const Units text = U("aaaa bbbb cccc dd");
  const int32_t full = Width(U("aaaa bbbb cccc"));
  const int32_t shrink = 2 * -((Advance(' ') * (0x3000 - 0x4000)) >> 14);
  ASSERT_GT(shrink, 1);
  LineFIT line = Build(text, full - 1);
  EXPECT_EQ(line.end, 14);
  EXPECT_EQ(line.alignment, kAlignJustify + 16 * kLevelFirstShrink);
  EXPECT_EQ(line.slack, -1);
  EXPECT_EQ(line.levelTotal, -shrink);
  line = Build(text, full - shrink - 1);
  EXPECT_EQ(line.end, 9);
  // Without shrink the line breaks where it fits.
  format->SpacingLow[3] = format->Spacing[3];
  EXPECT_EQ(Build(text, full - 1).end, 9);
}

// A split group of two lines is one item as wide as the wider of its half-size lines, and is
// drawn where it is measured.
TEST_F(LineBuild, SplitGroupsAreOneItemOfTheirWidestLine) {
  const Units group = {'a', 'b', kGroupItem, 258, 'w', 'x', 'y', 'z', kGroupEnd, 'c'};
  const LineFIT line = Build(group, 1000);
  EXPECT_EQ(line.end, int32_t(group.size()));
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  SplitGROUP g;
  ASSERT_TRUE(FindSplitGroup(group.data() + 2, group.data() + group.size(), &g));
  const int32_t groupWidth = MeasureSplitGroup(g, st);
  const TypesetSTATUS half = ScaleStateForSplit(st, 2);
  const TextATTRIBUTES a = TextAttributesOfState(half);
  EXPECT_GE(groupWidth, GetCharAdvance('w', &a) + GetCharAdvance('x', &a));
  EXPECT_LT(groupWidth, Width(U("wxyz")) / 2 + 4);
  // with a quarter of the size (spacing kind 2) on each side of the group
  EXPECT_NEAR(line.width, Width(U("abc")) + groupWidth + 2 * 4, 2);
  // Too narrow for the group after "ab": the group starts the next line.
  const LineFIT narrow = Build(group, Width(U("ab")) + groupWidth / 2);
  EXPECT_EQ(narrow.end, 2);
}

// Justified lines drawn through their levels end at the right edge of the frame's text area.
TEST_F(LineBuild, JustifiedLinesReachTheRightEdge) {
  auto f = std::make_unique<ShapeTxtFRAME>();
  f->Left = 0, f->Top = 0, f->Right = 203 * 8, f->Bottom = 400 * 8;
  FrameTxtINFO* info = f->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  s->columnCount = 1;
  const Units text = U("Justified text spreads its slack over the gaps of each line, the spaces first, "
                       "then between the letters when the spaces cannot stretch that far at all.");
  s->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  const SorrelDocINFO& doc = PlayerDocInfo();
  ASSERT_GE(LayoutTextFrame(*f, doc), 3);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  int checked = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const TextLINE& r = block[i];
    if (!r.IsText() || !block[i + 1].IsText() || (r.alignment & 0x0F) != kAlignJustify) continue;
    // the last glyph's right half ends the line: the hit there is the next line's start
    TextHIT hit;
    ASSERT_EQ(HitTestFrameText(*f, doc, r.right - 1, (r.top + r.bottom) / 2, &hit), 1);
    const int32_t next = block[i + 1].startOffset;
    EXPECT_EQ(hit.offset, next) << i;
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

// Tabs end pieces of a line: to a left stop the piece reaches the stop; after a right, centred or
// decimal stop the next piece ends at, centres on or aligns its character at the stop.
TEST_F(LineBuild, TabsSetPiecesAtTheirStops) {
  format->Alignment = 4;
  Stops({{0, 100}, {2, 250}, {1, 320}});
  const Units text = {'a', 'b', kUnitTab, 'c', 'd', kUnitTab, 'e', 'f', kUnitTab, 'g', 'h'};
  const LineFIT first = Piece(text, 400, 0, 0, 0);
  EXPECT_EQ(first.result, kLineResultTab);
  EXPECT_EQ(first.endKind, kLineEndTab);
  EXPECT_EQ(first.end, 3);
  EXPECT_EQ(first.pieceLeft, 0);
  EXPECT_EQ(first.pieceRight, 100);
  EXPECT_EQ(first.alignment, kAlignNatural);
  const LineFIT second = Piece(text, 400, 3, 1, first.pieceRight);
  EXPECT_EQ(second.result, kLineResultTab);
  EXPECT_EQ(second.end, 6);
  EXPECT_EQ(second.pieceLeft, 100);
  EXPECT_EQ(second.pieceRight, 100 + second.width);  // to a right stop a piece keeps its width
  const LineFIT third = Piece(text, 400, 6, 2, second.pieceRight);
  EXPECT_EQ(third.pieceLeft + third.width, 250);
  EXPECT_EQ(third.result, kLineResultTab);
  const LineFIT last = Piece(text, 400, 9, 3, third.pieceRight);
  EXPECT_EQ(last.result, kLineResultParagraph);
  EXPECT_EQ(last.pieceLeft, 320 - last.width / 2);
  EXPECT_EQ(last.pieceRight, 400);
  // A decimal stop puts its character at the stop.
  Stops({{0, 50}, {'.', 200}});
  const Units numbers = {'x', kUnitTab, 'y', kUnitTab, '1', '2', '.', '5'};
  const LineFIT mid = Piece(numbers, 400, 2, 1, 50);
  EXPECT_EQ(mid.result, kLineResultTab);
  const LineFIT decimal = Piece(numbers, 400, 4, 2, mid.pieceRight);
  EXPECT_EQ(decimal.pieceLeft + Width({'1', '2'}), 200);
  // A tab past the last stop ends the line.
  Stops({{0, 50}});
  const LineFIT beyond = Piece({'x', kUnitTab, 'y', kUnitTab, 'z'}, 400, 2, 1, 50);
  EXPECT_EQ(beyond.result, kLineResultBreak);
  EXPECT_EQ(beyond.end, 4);
}

// A frame lays the pieces of a tabbed line side by side on one line.
TEST_F(LineBuild, TabbedLinesShareOneLineInTheFrame) {
  SorrelDocINFO doc;
  ParaFORMAT* f = doc.paraFormats.First();
  f->Alignment = 4;
  TabSTOP t;
  t.position = 120;
  f->tabStops = {t};
  f->TabCount = 1;
  auto frame = std::make_unique<ShapeTxtFRAME>();
  frame->Left = 0, frame->Top = 0, frame->Right = 300 * 8, frame->Bottom = 200 * 8;
  FrameTxtINFO* info = frame->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  s->columnCount = 1;
  const Units text = {'o', 'n', 'e', kUnitTab, 't', 'w', 'o', 24, 'n', 'e', 'x', 't'};
  s->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  EXPECT_EQ(LayoutTextFrame(*frame, doc), 2);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  std::vector<const TextLINE*> lines;
  for (int32_t i = 0; i < n; ++i)
    if (block[i].IsText()) lines.push_back(&block[i]);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->piece, 0);
  EXPECT_EQ(lines[0]->EndKind(), kLineEndTab);
  EXPECT_EQ(lines[1]->piece, 1);
  EXPECT_EQ(lines[1]->left, lines[0]->left + 120);
  EXPECT_EQ(lines[0]->right, lines[1]->left);
  EXPECT_EQ(lines[1]->top, lines[0]->top);
  EXPECT_EQ(lines[1]->bottom, lines[0]->bottom);
  EXPECT_EQ(lines[2]->startOffset, 8);
  EXPECT_GE(lines[2]->top, lines[0]->bottom);
}

// An anchored item ends the line before it and gets a record of its own, placed by its code;
// the text goes on after it.
TEST_F(LineBuild, FloatingObjectsGetRecordsOfTheirOwn) {
  const Units picture = PictureField(kAnchorFirst + 2, {2, 0x4000, 30, 40, 0, 0, 0, 0, 0x4000});
  Units text = U("ab");
  text.insert(text.end(), picture.begin(), picture.end());
  const int32_t after = int32_t(text.size());
  for (uint16_t u : U("cd")) text.push_back(u);
  const LineFIT before = Build(text, 300);
  EXPECT_EQ(before.end, 2);
  EXPECT_EQ(before.endKind, kLineEndFloating);
  EXPECT_EQ(before.result, kLineResultFloating);
  EXPECT_EQ(before.alignment, kAlignNatural);  // not stretched, as a line before an object
  const LineFIT box = Build(text, 300, 2, false);
  EXPECT_TRUE(box.floatingRecord);
  EXPECT_EQ(box.end, after);
  EXPECT_EQ(box.placement, 2);  // placement code 2: at the right
  EXPECT_GT(box.floatWidth, 0);
  EXPECT_GT(box.floatHeight, 0);

  SorrelDocINFO doc;
  auto frame = std::make_unique<ShapeTxtFRAME>();
  frame->Left = 0, frame->Top = 0, frame->Right = 300 * 8, frame->Bottom = 300 * 8;
  FrameTxtINFO* info = frame->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  s->columnCount = 1;
  s->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  EXPECT_EQ(LayoutTextFrame(*frame, doc), 2);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  std::vector<const TextLINE*> records;
  for (int32_t i = 0; i < n; ++i)
    if (block[i].IsText() || block[i].Type() == kLineRecordFloating) records.push_back(&block[i]);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1]->Type(), kLineRecordFloating);
  EXPECT_EQ(records[1]->startOffset, 2);
  EXPECT_EQ(records[1]->bottom - records[1]->top, box.floatHeight);
  EXPECT_EQ(records[2]->startOffset, after);
  // the text after it flows beside the box (the frame layout's tests place the boxes)
  EXPECT_TRUE(records[2]->left >= records[1]->right || records[2]->right <= records[1]->left ||
              records[2]->top >= records[1]->bottom);

  // A box whose stored size is out of all measure is held to the layout's depth, and the records
  // after it stay in range.
  Units huge;
  for (int i = 0; i < 3; ++i) {
    const Units box = PictureField(kAnchorFirst, {2, 0, 30, kGroupValueMax, 0, 0, 0, 0, 0x4000});
    huge.insert(huge.end(), box.begin(), box.end());
    huge.push_back('x');
  }
  const LineFIT tall = Build(huge, 300);
  ASSERT_TRUE(tall.floatingRecord);
  EXPECT_EQ(tall.floatHeight, 30000);
  s->paragraphs.AppendNew()->ReplaceText(0, 0, huge.data(), int32_t(huge.size()));
  frame->InvalidateLayout();
  LayoutTextFrame(*frame, doc);
  block = LinePOOL::Block(info->lineHandle, &n);
  for (int32_t i = 0; i < n; ++i) EXPECT_GE(block[i].bottom, block[i].top) << i;

  // So is a line holding an in-line box of that size.
  Units high = U("a");
  const Units inlineBox = PictureField(0, {2, 0x4000, 30, kGroupValueMax, 0, 0, 0, 0, 0x4000});
  high.insert(high.end(), inlineBox.begin(), inlineBox.end());
  const LineFIT line = Build(high, 300);
  EXPECT_LE(line.ascent, 30000);
  EXPECT_LE(line.descent, 30000);
  for (int i = 0; i < 3; ++i) s->paragraphs.AppendNew()->ReplaceText(0, 0, high.data(), int32_t(high.size()));
  frame->InvalidateLayout();
  LayoutTextFrame(*frame, doc);
  block = LinePOOL::Block(info->lineHandle, &n);
  for (int32_t i = 0; i < n; ++i) EXPECT_GE(block[i].bottom, block[i].top) << i;
}

// Annotated characters take the class of annotated text and the width the annotation measure
// adds; automatic pinyin looks its code up in context. Without the measure they take no room.
int32_t g_measured = 0;
uint16_t g_lastCode = 0;
int32_t FakeMeasure(const TypesetSTATUS&, const AnnotationSTATE& a, MeasuredITEM* item) {
  ++g_measured;
  g_lastCode = a.code;
  item->rightOverhang = 0;
  return a.HasTexts() ? 7 : 3;
}
uint16_t FakeLookup(const uint16_t* p, const uint16_t*, const uint16_t*) { return uint16_t(*p & 0xFF); }

TEST_F(LineBuild, AnnotationsWidenTheirCharacters) {
  const Units plain = {0x4E2D, 0x6587};
  const int32_t bare = Width(plain);
  format->AutoAnnotation = 1;
  EXPECT_EQ(Width(plain), bare);  // nothing plugged in
  SetAnnotationMeasure(FakeMeasure);
  SetPhoneticLookup(FakeLookup);
  g_measured = 0;
  EXPECT_EQ(Width(plain), bare + 2 * 3);
  EXPECT_EQ(g_measured, 2);
  EXPECT_EQ(g_lastCode, 0x87);
  // An explicit annotation text on a Latin letter, no automatic kind.
  format->AutoAnnotation = 0;
  const Units texted = {'a', kGroupAnnotation, kAnnotationFirstText, 'x', 'y', kGroupEnd, 'b'};
  // ... with a quarter of the size (spacing kind 2) between a letter and annotated text
  EXPECT_EQ(Width(texted), Width(U("ab")) + 7 + 4);
  const uint16_t* text = texted.data();
  AnnotationSTATE a;
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  EXPECT_EQ(SkipAnnotationTokens(text + 1, text + texted.size(), st, &a), text + 6);
  EXPECT_EQ(a.above, text + 3);
  EXPECT_EQ(a.aboveEnd, text + 5);
  EXPECT_EQ(ApplyAutomaticAnnotation(&a, 0, text + 6, text, text + texted.size()), kClassAnnotated);
  SetAnnotationMeasure(nullptr);
  SetPhoneticLookup(nullptr);
}

// A run measured on its own (as annotation texts are) agrees with a line of the same units, and
// stops at the first control unit.
TEST_F(LineBuild, RunsMeasureLikeLines) {
  format->SpacingTable = 2;
  format->Spacing = {0, 0, 0, 0x4000, 0};
  const Units run = {'W', 'a', 'v', 'e', ' ', 0x4E2D, 0x6587, 5, 'x'};
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  int32_t tight = 0;
  const int32_t w = MeasureTextUnits(run.data(), run.data() + run.size(), TextAttributesOfState(st),
                                     {0, 0, 0, 0x4000, 0}, true, ClassOptionWord(format->LayoutFlags), 2, &tight);
  EXPECT_EQ(w, Width(Units(run.begin(), run.begin() + 7)));
  EXPECT_EQ(tight, 2);  // kind 0: a space before an ideograph, and two ideographs
}

// A split group too long for its line takes the part that fits and continues on the next line.
TEST_F(LineBuild, LongSplitGroupsContinueOnTheNextLine) {
  Units text = U("ab");
  text.push_back(kGroupItem);
  text.push_back(258);
  for (uint16_t u : U("one two three four five six seven eight nine ten")) text.push_back(u);
  text.push_back(kGroupEnd);
  for (uint16_t u : U("cd")) text.push_back(u);
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  SplitGROUP g;
  ASSERT_TRUE(FindSplitGroup(text.data() + 2, text.data() + text.size(), &g));
  const int32_t whole = MeasureSplitGroup(g, st);
  const int32_t width = whole / 2 + Width(U("ab"));
  std::vector<int32_t> ends;
  LinePIECE piece;
  for (int32_t at = 0; at < int32_t(text.size()) && ends.size() < 20;) {
    paragraph = std::make_unique<ParaGRAPH>();
    paragraph->ReplaceText(0, 0, text.data(), int32_t(text.size()));
    TypesetSTATUS s;
    s.BeginParagraph(*paragraph, formats, nullptr, false);
    s.ApplyTextTokens(paragraph->Text(), paragraph->Text() + at);
    const LineFIT line = BuildLinePiece(*paragraph, s, at, width, at == 0, piece);
    EXPECT_LE(line.width, width) << at;
    if (line.end < int32_t(text.size()) - 3) {
      EXPECT_TRUE(line.recordFlags & kLineBreaksInGroup) << at;
    }
    piece.insideGroup = (line.recordFlags & kLineBreaksInGroup) != 0;
    ASSERT_GT(line.end, at);
    at = line.end;
    ends.push_back(at);
  }
  ASSERT_GE(ends.size(), 3u);
  EXPECT_EQ(ends.back(), int32_t(text.size()));
  // Laid out and drawn in a frame, the group's lines follow one another.
  SorrelDocINFO doc;
  auto frame = std::make_unique<ShapeTxtFRAME>();
  frame->Left = 0, frame->Top = 0, frame->Right = (width + 4) * 8, frame->Bottom = 300 * 8;  // area: the width
  FrameTxtINFO* info = frame->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* sec = info->text->sections.AppendNew();
  sec->columnCount = 1;
  sec->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  EXPECT_GE(LayoutTextFrame(*frame, doc), 3);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  int inside = 0;
  for (int32_t i = 0; i < n; ++i) inside += (block[i].flags & kLineStartsInGroup) != 0;
  EXPECT_GE(inside, 1);
  platform::Surface surface(width + 16, 300, 0xFFFFFF);
  SoftDC dc(&surface);
  DrawTextFrame(&dc, *frame, doc, 0);
  int dark = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < width + 16; ++x) dark += (surface.at(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(dark, 100);
}

#if CV_HAVE_PANGO
// Line starts of whole paragraphs of plain words against Pango's, same font (the default format's
// Western face is made from Liberation Serif), size and width. The texts keep to lowercase words and single
// spaces, where the break rules agree; the spaces are not shrunk, as Pango does not squeeze. The
// two measure a little differently (hinted and fractional advances): a line whose end lies within
// a few pixels of the width may break either way, and the rest of its paragraph is not compared.
TEST_F(LineBuild, LineStartsAgreeWithPango) {
  format->SpacingLow[3] = format->Spacing[3];
  format->HyphenLanguage = 0;
  const char* words[] = {"the", "of", "line", "frame", "letters", "to", "a", "justified", "paragraph", "spacing",
                         "in", "kerning", "wrapping", "text", "with", "columns", "break", "is", "width", "measure"};
  PangoFontMap* map = pango_ft2_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* d = pango_font_description_from_string("Liberation Serif");
  pango_font_description_set_absolute_size(d, 16 * PANGO_SCALE);
  PangoFont* font = pango_font_map_load_font(map, context, d);
  PangoFontDescription* found = font ? pango_font_describe(font) : nullptr;
  const std::string family = found && pango_font_description_get_family(found) ? pango_font_description_get_family(found) : "";
  if (found) pango_font_description_free(found);
  if (font) g_object_unref(font);
  if (family != "Liberation Serif") {
    pango_font_description_free(d);
    g_object_unref(context);
    g_object_unref(map);
    GTEST_SKIP() << "Pango does not find Liberation Serif (fonts-liberation)";
  }
  std::mt19937 random(7);
  int exact = 0, near = 0, paragraphs = 0;
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int count = 20 + int(random() % 60);
    for (int i = 0; i < count; ++i) {
      if (i) text += ' ';
      text += words[random() % (sizeof words / sizeof *words)];
    }
    const int32_t width = 110 + int32_t(random() % 300);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, d);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    std::vector<int32_t> theirs;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
      theirs.push_back(static_cast<PangoLayoutLine*>(l->data)->start_index);
    g_object_unref(layout);
    const Units units = U(text.c_str());
    std::vector<int32_t> ours{0};
    for (int32_t at = 0;;) {
      const LineFIT line = Build(units, width, at, at == 0);
      if (line.end >= int32_t(units.size()) || line.end <= at) break;
      at = line.end;
      ours.push_back(units[size_t(at)] == ' ' ? at + 1 : at);  // the break space is dropped
    }
    ++paragraphs;
    if (ours == theirs) {
      ++exact;
      continue;
    }
    size_t k = 1;
    while (k < ours.size() && k < theirs.size() && ours[k] == theirs[k]) ++k;
    ASSERT_TRUE(k < ours.size() && k < theirs.size()) << "line counts differ on: " << text;
    // the two ends of line k-1, measured as this engine sets them
    const int32_t from = ours[k - 1];
    const int32_t last = std::max(ours[k], theirs[k]) - 1;  // the end of the longer line, its space left out
    const Units longer(units.begin() + from, units.begin() + last);
    const int32_t w = Width(longer);
    EXPECT_LE(std::abs(w - width), 4) << "line " << k << " of width " << width << ": " << text;
    ++near;
  }
  EXPECT_GE(exact, paragraphs * 3 / 4) << near << " paragraphs broke differently near the width";
  pango_font_description_free(d);
  g_object_unref(context);
  g_object_unref(map);
}
#endif

}  // namespace

namespace {

int32_t TallAnnotation(const TypesetSTATUS&, const AnnotationSTATE&, MeasuredITEM* item) {
  item->leftOverhang = 5;
  item->above = 9;
  item->below = 3;
  return 0;
}

}  // namespace

// The ink a line reaches beyond its box: below it a forced break's size and a paragraph end's
// half size, and an annotation's reach above, below and to the left; the frame's records keep
// them as size codes.
TEST_F(LineBuild, InkBeyondTheLineBox) {
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  const int32_t size = st.size;
  struct Case {
    const char* what;
    Units units;
    int32_t width;
    int32_t left, top, bottom;
  };
  Units forced = U("ab");
  forced.push_back(kUnitLineBreak);
  forced.push_back('c');
  const Case cases[] = {
      {"a paragraph end reaches half a size lower", U("ab"), 1000, 0, 0, size / 2},
      {"a forced break reaches a size lower", forced, 1000, 0, 0, size},
      {"a line ended at a break reaches no lower", U("aaaa bbbb"), Width(U("aaaa b")), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const LineFIT line = Build(c.units, c.width);
    EXPECT_EQ(line.inkLeft, c.left) << c.what;
    EXPECT_EQ(line.inkTop, c.top) << c.what;
    EXPECT_EQ(line.inkBottom, c.bottom) << c.what;
  }
  SetAnnotationMeasure(TallAnnotation);
  const Units texted = {kGroupAnnotation, kAnnotationFirstText, 'x', kGroupEnd, 'a', ' ', 'b', ' ', 'c'};
  const LineFIT annotated = Build(texted, Width(U("a b")));
  EXPECT_EQ(annotated.inkLeft, 5);
  EXPECT_EQ(annotated.inkTop, 9);
  EXPECT_EQ(annotated.inkBottom, 3);
  SetAnnotationMeasure(nullptr);
  // In a frame's records: a one-line paragraph's bottom code is half a size in steps of 1/32 of
  // the line's width.
  SorrelDocINFO doc;
  auto frame = std::make_unique<ShapeTxtFRAME>();
  frame->Left = 0, frame->Top = 0, frame->Right = 204 * 8, frame->Bottom = 100 * 8;
  FrameTxtINFO* info = frame->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* sec = info->text->sections.AppendNew();
  sec->columnCount = 1;
  const Units text = U("ab");
  sec->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  ASSERT_GE(LayoutTextFrame(*frame, doc), 1);
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(info->lineHandle, &n);
  const TextLINE* last = nullptr;
  for (int32_t i = 0; i < n; ++i)
    if (block[i].right > block[i].left) last = &block[i];
  ASSERT_NE(last, nullptr);
  const int32_t step = (last->right - last->left + 31) >> 5;
  EXPECT_GT(last->extents[3], 0);
  EXPECT_GE(DecodeSizeCode(last->extents[3], step), 1);
  EXPECT_EQ(last->extents[0], 0);
  EXPECT_EQ(last->extents[1], 0);
}

// An ordinary group (sub-kind below 256) sets its characters as if it were not there; a head
// ended by unit 22 is not set.
TEST_F(LineBuild, OrdinaryGroupsSetTheirCharacters) {
  const Units grouped = {'a', kGroupItem, 7, 'b', 'c', kGroupEnd, 'd'};
  EXPECT_EQ(Width(grouped), Width(U("abcd")));
  const Units headed = {'a', kGroupItem, 9, 'x', 'x', kGroupSeparator, 'b', kGroupEnd};
  EXPECT_EQ(Width(headed), Width(U("ab")));
  const Units marked = {'a', kGroupItem, 9, 'x', kGroupSeparator, 'y', kSplitTextMark, 'b', kGroupEnd};
  EXPECT_EQ(Width(marked), Width(U("ab")));
  // A line may break inside the group like anywhere else.
  const Units words = {'o', 'n', 'e', kGroupItem, 7, ' ', 't', 'w', 'o', kGroupEnd, ' ', 'x'};
  const LineFIT line = Build(words, Width(U("one tw")));
  EXPECT_EQ(line.end, 5);
}

// A combined group [4] ... [5] is one item as wide as its characters: no break inside it, its
// class that of its first character, or 12 when it carries annotation texts; a group left open
// is walked character by character.
TEST_F(LineBuild, CombinedGroupsAreOneItem) {
  struct CASE {
    Units grouped;
    Units bare;  // the same characters without the group
  } cases[] = {
      {{'a', kGroupPhonetic, 'b', 'c', kGroupPhoneticEnd, 'd'}, U("abcd")},
      {{kGroupPhonetic, 0x4E2D, 0x6587, kGroupPhoneticEnd}, {0x4E2D, 0x6587}},
      {{'x', ' ', kGroupPhonetic, 'W', 'a', 'v', 'e', kGroupPhoneticEnd}, U("x Wave")},
      {{kGroupPhonetic, 'a', 'b'}, U("ab")},  // never closed
      {{'a', kGroupPhonetic, kGroupPhoneticEnd, 'b'}, U("ab")},  // empty
  };
  for (const CASE& c : cases) EXPECT_EQ(Width(c.grouped), Width(c.bare)) << c.grouped.size();

  // One glyph for the whole group, of its first character's class.
  const Units group = {kGroupPhonetic, 'b', 0x4E2D, kGroupPhoneticEnd, 'c'};
  ParaGRAPH p;
  p.ReplaceText(0, 0, group.data(), int32_t(group.size()));
  TypesetSTATUS st;
  st.BeginParagraph(p, formats, nullptr, false);
  RunWALKER walker(p, st, 0, p.textLength, true);
  RunGLYPH g;
  ASSERT_TRUE(walker.Next(&g));
  EXPECT_EQ(g.unit, kGroupPhonetic);
  EXPECT_EQ(g.start, 0);
  EXPECT_EQ(g.end, 4);
  EXPECT_EQ(ClassOf(g.cls), kClassLatin);
  EXPECT_EQ(g.advance, Width(Units{'b', 0x4E2D}));
  ASSERT_TRUE(walker.Next(&g));
  EXPECT_EQ(g.unit, 'c');
  EXPECT_FALSE(walker.Next(&g));

  // The line cannot break at the space inside the group: it ends at the space before the group.
  const Units words = {'a', ' ', kGroupPhonetic, 'b', ' ', 'c', kGroupPhoneticEnd};
  const int32_t room = Width(U("a b "));
  EXPECT_EQ(Build(U("a b c"), room).end, 3);
  EXPECT_EQ(Build(words, room).end, 1);

  // An annotation text before the group is measured once, for the whole group, and makes it
  // class 12.
  SetAnnotationMeasure(FakeMeasure);
  g_measured = 0;
  const Units texted = {kGroupAnnotation, kAnnotationFirstText, 'x', kGroupEnd, kGroupPhonetic, 0x4E2D, 0x6587,
                        kGroupPhoneticEnd};
  EXPECT_EQ(Width(texted), Width({0x4E2D, 0x6587}) + 7);
  EXPECT_EQ(g_measured, 1);
  MeasuredITEM item;
  AnnotationSTATE a;
  const uint16_t* text = texted.data();
  EXPECT_EQ(SkipAnnotationTokens(text, text + texted.size(), st, &a), text + 4);
  EXPECT_EQ(MeasureAnnotatedGroup(&item, a, st, text + 4, text + texted.size()), text + texted.size());
  EXPECT_EQ(item.cls, kClassAnnotated);
  SetAnnotationMeasure(nullptr);
}

// Vertical text sets the vertical forms its map (LayoutFlags bits 16-18) chooses, classed and
// measured as those; horizontal text keeps its characters.
TEST_F(LineBuild, VerticalTextSetsTheVerticalForms) {
  struct Case {
    uint32_t map;
    uint16_t unit, vertical;
  };
  const Case cases[] = {
      {1, 0xFF0C, 0x3001}, {1, 0xFF0E, 0x3002}, {1, 0x201C, 0x201C}, {2, 0x201C, 0x301D}, {2, 0x201E, 0x301F},
      {3, 0xFF0C, 0x3001}, {3, 0x201F, 0x301D}, {4, 0x2018, 0x300E}, {4, 0x201D, 0x300D}, {4, 0xFF0C, 0xFF0C},
      {0, 0xFF0C, 0xFF0C}, {5, 0x201C, 0x201C},
  };
  for (const Case& c : cases) {
    format->LayoutFlags = (format->LayoutFlags & ~(7u << 16)) | (c.map << 16);
    const Units units = {0x4E2D, c.unit, 0x6587};
    for (bool vertical : {false, true}) {
      ParaGRAPH p;
      p.ReplaceText(0, 0, units.data(), int32_t(units.size()));
      TypesetSTATUS st;
      st.BeginParagraph(p, formats, nullptr, vertical);
      RunWALKER walker(p, st, 0, p.textLength, true);
      RunGLYPH g;
      ASSERT_TRUE(walker.Next(&g));
      ASSERT_TRUE(walker.Next(&g));
      const uint16_t want = vertical ? c.vertical : c.unit;
      EXPECT_EQ(g.unit, want) << c.map << " " << c.unit << " " << vertical;
      EXPECT_EQ(g.cls, CharClassOf(want, ClassOptionWord(format->LayoutFlags))) << c.map << " " << c.unit;
      const TextATTRIBUTES a = TextAttributesOfState(st);
      EXPECT_EQ(g.advance, GetCharAdvance(want, &a));
    }
  }
}

// A split group hyphenates its words where the paragraph's language allows, and a line of the
// group that ends inside a word takes a hyphen's width.
TEST_F(LineBuild, SplitGroupsHyphenateTheirWords) {
  Units text = {kGroupItem, 258};
  for (uint16_t u : U("hyphenation")) text.push_back(u);
  text.push_back(kGroupEnd);
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  SplitGROUP g;
  ASSERT_TRUE(FindSplitGroup(text.data(), text.data() + text.size(), &g));
  const TypesetSTATUS half = ScaleStateForSplit(st, 2);
  std::vector<SplitENTRY> e;
  MeasureBreakCandidates(g, half, &e);
  ASSERT_EQ(e.size(), 11u);
  std::vector<int> points;
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].breakAfter, e[i].hyphenAfter) << i;  // letters break only at hyphenation points
    if (e[i].hyphenAfter) points.push_back(int(i) + 1);
  }
  EXPECT_EQ(points, (std::vector<int>{2, 6}));  // hy-phen-ation
  const TextATTRIBUTES a = TextAttributesOfState(half);
  ASSERT_FALSE(points.empty());
  EXPECT_GE(e[1].hyphen, GetCharAdvance('-', &a));
  EXPECT_EQ(SegmentWidth(e, 0, 2), e[1].end - e[0].start + e[1].hyphen);
  EXPECT_EQ(SegmentWidth(e, 0, 11), e[10].end - e[0].start);  // the group's end takes no hyphen
  // Two lines: "hyphen-" over "ation", narrower than the word set in one line.
  std::vector<int> ends;
  const int32_t widest = BalanceSplit(e, 2, &ends);
  EXPECT_EQ(ends, (std::vector<int>{6, 11}));
  EXPECT_LT(widest, SegmentWidth(e, 0, 11));
  EXPECT_EQ(MeasureSplitGroup(g, st), widest);
  // The least spacing is kept with each entry: two letters have nothing to shrink.
  EXPECT_EQ(e[3].minSpacing, 0);
}

// A line that overflows after a split group, with no break between the group and what follows,
// ends inside the group rather than at the break before it.
TEST_F(LineBuild, OverflowAfterASplitGroupReSplitsTheGroup) {
  Units text = U("ab ");
  const int32_t groupAt = int32_t(text.size());
  text.push_back(kGroupItem);
  text.push_back(258);
  for (uint16_t u : U("one two three four five six")) text.push_back(u);
  text.push_back(kGroupEnd);
  for (uint16_t u : U(")))))")) text.push_back(u);
  TypesetSTATUS st;
  ParaGRAPH p;
  st.BeginParagraph(p, formats, nullptr, false);
  SplitGROUP g;
  ASSERT_TRUE(FindSplitGroup(text.data() + groupAt, text.data() + text.size(), &g));
  const int32_t whole = MeasureSplitGroup(g, st);
  // room for "ab " and the whole group, not for the brackets after it
  const int32_t width = Width(U("ab ")) + whole + Advance(')');
  const LineFIT line = Build(text, width);
  EXPECT_GT(line.end, groupAt + 2);
  EXPECT_LT(line.end, int32_t(g.textEnd - text.data()));
  EXPECT_TRUE(line.recordFlags & kLineBreaksInGroup);
  EXPECT_LE(line.width, width);
  EXPECT_GT(line.width, Width(U("ab ")));
}
