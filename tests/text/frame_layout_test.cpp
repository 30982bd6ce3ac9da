// Frame layout: wrap bands and floating items, columns and their balancing, the paragraph keep
// and start rules, vertical frames, and the line pool's block operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "text/floating_items.h"
#include "text/inline_items.h"
#include "text/line_pool.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "text/wrap_bands.h"
#include "tests/text/engine_fonts_fixture.h"

namespace {

using text_tests::EngineFontsTEST;
using text_tests::InGenerated;
using text_tests::U;
using text_tests::Units;


using text_tests::Words;

// ---- wrap bands

// A middle cut splits the rows: the run above it ends at its top, the run beside it on the left
// at its bottom; used up, the flow goes down the right side from the same top and on below.
TEST(WrapBands, RunsGoDownTheLeftSpansThenTheRightOnes) {
  WrapBANDS b(0, 0, 200, 400);
  b.CutOutRect(80, 40, 120, 100, false, false);
  ASSERT_TRUE(b.BeginBandRun(0));
  EXPECT_EQ(b.RunTop(), 0);
  EXPECT_EQ(b.RunBottom(), 40);
  struct STEP {
    int32_t top, bottom, x0, x1;
  } expected[] = {{40, 100, 0, 80}, {40, 400, 120, 200}};
  for (const STEP& e : expected) {
    ASSERT_TRUE(b.AdvanceBandRun());
    EXPECT_EQ(b.RunTop(), e.top);
    EXPECT_EQ(b.RunBottom(), e.bottom);
    int32_t y = -1;
    BandSPAN span;
    ASSERT_TRUE(b.FindLineSpan(0, 10, 20, 0, &y, &span));
    EXPECT_EQ(y, e.top);
    EXPECT_EQ(span.x0, e.x0);
    EXPECT_EQ(span.x1, e.x1);
    EXPECT_FALSE(b.FindLineSpan(0, e.bottom - e.top + 1, 1, 0, &y, &span)) << "a line never leaves its run";
  }
  EXPECT_FALSE(b.AdvanceBandRun()) << "nothing is left";
  // A cut reaching the left edge keeps one span a row: one run beside it and below it.
  WrapBANDS left(0, 0, 200, 400);
  left.CutOutRect(0, 40, 60, 100, true, false);
  ASSERT_TRUE(left.BeginBandRun(0));
  EXPECT_EQ(left.RunBottom(), 400);
  // rows with nothing left are trimmed off the area's top
  WrapBANDS full(0, 0, 200, 400);
  full.CutOutRect(0, 0, 200, 40, true, true);
  full.TrimWrapBands();
  EXPECT_EQ(full.Top(), 40);
}

// The first line of a run takes a place up to a quarter of a line step lower when its room is
// wider by a quarter step there; later lines and small gains keep their place.
TEST(WrapBands, ARunsFirstLineMovesDownAQuarterStepForMoreRoom) {
  WrapBANDS b(0, 0, 200, 400);
  b.CutOutRect(100, 0, 200, 4, false, true);  // the first row is half as wide
  ASSERT_TRUE(b.BeginBandRun(0));
  int32_t y = -1;
  BandSPAN span;
  ASSERT_TRUE(b.FindLineSpan(0, 10, 20, 20, &y, &span));
  EXPECT_EQ(y, 4);
  EXPECT_EQ(span.x1, 200);
  ASSERT_TRUE(b.FindLineSpan(0, 10, 20, 12, &y, &span));
  EXPECT_EQ(y, 0) << "a quarter of 12 does not reach the next row";
  EXPECT_FALSE(b.ConsumeBandHeight(0, 20));
  ASSERT_TRUE(b.FindLineSpan(0, 10, 20, 20, &y, &span));
  EXPECT_EQ(y, 0) << "not the run's first line";
  EXPECT_EQ(span.x1, 100);
}


// A floating item's box (asked for with a negative height) stands where it is looked for: it is
// no line, so it does not move down a quarter step for a wider place; its height still counts.
TEST(WrapBands, ANegativeHeightLooksForABoxFromItsOwnY) {
  WrapBANDS b(0, 0, 200, 400);
  b.CutOutRect(100, 0, 200, 4, false, true);
  ASSERT_TRUE(b.BeginBandRun(0));
  int32_t y = -1;
  BandSPAN span;
  ASSERT_TRUE(b.FindLineSpan(0, -10, 20, 20, &y, &span));
  EXPECT_EQ(y, 0);
  EXPECT_EQ(span.x1, 100);
  ASSERT_TRUE(b.FindLineSpan(0, -10, 150, 20, &y, &span)) << "the box's rows, not one row";
  EXPECT_EQ(y, 4);
  EXPECT_EQ(span.x1, 200);
  ASSERT_TRUE(b.FindLineSpan(37, -10, 20, 20, &y, &span));
  EXPECT_EQ(y, 37);
  EXPECT_FALSE(b.FindLineSpan(0, -401, 1, 0, &y, &span)) << "taller than the run";
  EXPECT_EQ(span.x1 - span.x0, -1);
  EXPECT_FALSE(b.FindLineSpan(0, INT32_MIN, 1, 0, &y, &span));
}

// No place wide enough: the answer is the first y that had room, with an empty span at the
// room's left; with no room at all the span is -1 wide at the start y.
TEST(WrapBands, NoWideEnoughPlaceGivesTheFirstRoomEmptyOrNone) {
  struct CASE {
    const char* what;
    int32_t y, height, minWidth;
    int32_t foundY, x0, width;
  } cases[] = {
      {"narrow all down", 0, 10, 100, 0, 140, 0},
      {"narrow from a lower y", 30, 10, 100, 30, 140, 0},
      {"a negative height the same", 30, -10, 100, 30, 140, 0},
      {"taller than the run", 8, 400, 1, 8, 0, -1},
      {"below the run", 396, 10, 1, 396, 0, -1},
  };
  for (const CASE& c : cases) {
    WrapBANDS b(0, 0, 200, 400);
    b.CutOutRect(0, 0, 140, 400, true, false);  // [140, 200) free on every row
    ASSERT_TRUE(b.BeginBandRun(0));
    int32_t y = -7;
    BandSPAN span{-5, -5};
    EXPECT_FALSE(b.FindLineSpan(c.y, c.height, c.minWidth, 20, &y, &span)) << c.what;
    EXPECT_EQ(y, c.foundY) << c.what;
    EXPECT_EQ(span.x1 - span.x0, c.width) << c.what;
    if (c.width == 0) {
      EXPECT_EQ(span.x0, c.x0) << c.what;
    }
  }
  // out of any run: nothing
  WrapBANDS idle(0, 0, 200, 400);
  int32_t y = -7;
  BandSPAN span;
  EXPECT_FALSE(idle.FindLineSpan(0, 10, 1, 0, &y, &span));
  EXPECT_EQ(span.x1 - span.x0, -1);
}


TEST(WrapBands, CutsTakeWholeRowsAndSplitSpans) {
  WrapBANDS b(0, 0, 200, 400);
  b.CutOutRect(50, 10, 90, 21, false, false);
  // the rows from 8 to 24 lose [50, 90)
  const BandSPANS over = b.SpansOver(9, 12);
  ASSERT_EQ(over.count, 2);
  EXPECT_EQ(over.span[0].x0, 0);
  EXPECT_EQ(over.span[0].x1, 50);
  EXPECT_EQ(over.span[1].x0, 90);
  EXPECT_EQ(over.span[1].x1, 200);
  EXPECT_EQ(b.SpansOver(8 - 4, 8).count, 1);
  EXPECT_EQ(b.SpansOver(24, 30).count, 1);
  EXPECT_EQ(b.SpansOver(22, 24).count, 2) << "the cut's last row is taken whole";
  // to the left edge: one span right of the box
  WrapBANDS l(0, 0, 200, 400);
  l.CutOutRect(20, 0, 60, 40, true, false);
  ASSERT_EQ(l.SpansOver(0, 10).count, 1);
  EXPECT_EQ(l.SpansOver(0, 10).span[0].x0, 60);
  // a stretch outside the area has no spans
  EXPECT_EQ(l.SpansOver(395, 405).count, 0);
}

TEST(WrapBands, ARowKeepsSevenSpansAndTheWiderPart) {
  WrapBANDS b(0, 0, 1000, 100);
  for (int i = 1; i <= 7; ++i) b.CutOutRect(i * 100, 0, i * 100 + 10, 50, false, false);
  BandSPANS s = b.SpansOver(0, 10);
  ASSERT_EQ(s.count, kMaxBandSpans);
  // the seventh cut splits [610, 1000): the wider part right of it stays
  EXPECT_EQ(s.span[6].x0, 710);
  EXPECT_EQ(s.span[6].x1, 1000);
  EXPECT_EQ(s.span[5].x1, 600);
}

TEST(WrapBands, FindSpanStepsBelowTheItemsThatLeaveNoRoom) {
  WrapBANDS b(0, 0, 100, 300);
  b.CutOutRect(0, 0, 70, 50, true, false);  // 30 free beside it
  int32_t y = -1;
  BandSPAN span;
  ASSERT_TRUE(b.FindSpan(0, 16, 20, &y, &span));
  EXPECT_EQ(y, 0);
  EXPECT_EQ(span.x0, 70);
  ASSERT_TRUE(b.FindSpan(0, 16, 40, &y, &span));
  EXPECT_EQ(y, 52) << "below the cut's last row";
  EXPECT_EQ(span.x0, 0);
  EXPECT_FALSE(b.FindSpan(0, 16, 101, &y, &span));
  EXPECT_FALSE(b.FindSpan(290, 16, 10, &y, &span)) << "the area ends first";
  // a column copy keeps the cuts that meet it
  const WrapBANDS c = b.Clipped(60, 100, 0, 300);
  ASSERT_TRUE(c.FindSpan(0, 16, 20, &y, &span));
  EXPECT_EQ(span.x0, 70);
  EXPECT_EQ(span.x1, 100);
}

// ---- the line pool

TEST(LinePool, RemovingTheFirstBlockMovesTheSecondDown) {
  const int32_t slot = LinePOOL::NewSlot();
  ASSERT_GT(slot, 0);
  std::vector<TextLINE>& r = *LinePOOL::Records(slot);
  uint32_t first = 0, second = 0;
  auto move = [](void* owner, uint32_t from, uint32_t to) {
    uint32_t* handle = static_cast<uint32_t*>(owner);
    if (*handle == from) *handle = to;
  };
  auto block = [&](int32_t n, uint32_t* field) {
    const int32_t at = int32_t(r.size());
    for (int32_t i = 0; i < n; ++i) {
      TextLINE line;
      line.flags = i == 0 ? kLineRecordSection : (i == 1 ? kLineRecordParagraph : kLineRecordText);
      line.startOffset = at + i;
      r.push_back(line);
    }
    r[size_t(at)].recordCount = n;
    r[size_t(at)].owner = field;
    r[size_t(at)].moveHandle = move;
    *field = LinePOOL::MakeHandle(slot, at);
  };
  block(5, &first);
  block(3, &second);
  EXPECT_EQ(LinePOOL::UsedRecords(slot), 8);
  LinePOOL::FinishLines(first);
  EXPECT_EQ(r[1].recordCount, 4) << "a paragraph record counts the records up to the block's end";
  LinePOOL::RemoveLines(slot, 0);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, LinePOOL::MakeHandle(slot, 0));
  int32_t n = 0;
  const TextLINE* b = LinePOOL::Block(second, &n);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(b->startOffset, 5);
  LinePOOL::ClearSlot(slot);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(LinePOOL::UsedRecords(slot), 0);
  // growing: ((n + 2) & ~15) + 16 records
  EXPECT_EQ(LinePOOL::GrowSlot(slot, 1000), 1000);
  EXPECT_GE(LinePOOL::Capacity(slot), ((1000 + 2) & ~15) + 16);
  LinePOOL::FreeSlot(slot);
  EXPECT_EQ(LinePOOL::Records(slot), nullptr);
}

// ---- frames

class FrameLayout : public EngineFontsTEST {
 protected:
  using PARA = text_tests::FramePARA;
  static std::unique_ptr<ShapeTxtFRAME> Frame(int w, int h, const std::vector<PARA>& paragraphs, int columns = 1,
                                              uint32_t sectionFlags = ParaSECTION::kEqualColumns) {
    return text_tests::SectionFrame(w, h, paragraphs, columns, sectionFlags);
  }
  static std::vector<TextLINE> Records(ShapeTxtFRAME& f) {
    int32_t n = 0;
    TextLINE* block = LinePOOL::Block(f.TextInfo()->lineHandle, &n);
    return block ? std::vector<TextLINE>(block, block + n) : std::vector<TextLINE>{};
  }
  // For each paragraph index, the column of each of its text lines (columns split at x).
  static std::map<int32_t, std::vector<int>> ColumnsOfLines(const std::vector<TextLINE>& r, int32_t split) {
    std::map<int32_t, std::vector<int>> out;
    int32_t paragraph = -1;
    for (const TextLINE& line : r) {
      if (line.Type() == kLineRecordParagraph) paragraph = line.paragraph;
      if (line.IsText()) out[paragraph].push_back(line.left < split ? 0 : 1);
    }
    return out;
  }
  const SorrelDocINFO& doc = PlayerDocInfo();
};

TEST_F(FrameLayout, BalancedColumnsEndWithinALineOfEachOther) {
  struct CASE {
    const char* name;
    int columns;
    int words;
    bool equal;
  } cases[] = {{"two equal", 2, 90, true}, {"three equal", 3, 200, true}, {"two unequal", 2, 120, false},
               {"1.3 columns' worth", 2, 40, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Frame(420, 3000, {{Words(c.words), {}}, {Words(c.words / 3), {}}}, c.columns,
                   c.equal ? ParaSECTION::kEqualColumns : 0);
    if (!c.equal) {
      ParaSECTION* s = f->Text()->sections.First();
      s->pairs = {ColumnPAIR{0x1000000 / 3, 10}};  // one third, then two thirds
    }
    LayoutTextFrame(*f, doc);
    const std::vector<TextLINE> r = Records(*f);
    ASSERT_FALSE(r.empty());
    std::map<int32_t, int32_t> bottoms;  // column left -> lowest bottom
    int32_t lineHeight = 0, lines = 0;
    for (const TextLINE& line : r)
      if (line.IsText()) {
        ++lines;
        int32_t& b = bottoms[line.left];
        b = std::max(b, line.bottom);
        lineHeight = std::max(lineHeight, line.bottom - line.top);
      }
    ASSERT_EQ(int(bottoms.size()), c.columns) << "every column holds lines";
    int32_t lo = INT32_MAX, hi = 0;
    for (auto& [x, b] : bottoms) lo = std::min(lo, b), hi = std::max(hi, b);
    EXPECT_LT(hi - lo, lineHeight + 8 + 1);
    EXPECT_LT(hi, 3000 / 2);
  }
}

TEST_F(FrameLayout, KeepAndStartRulesDecideWhereParagraphsBreak) {
  // Two balanced columns; the middle paragraph carries the rule. Attribute units: byte kinds
  // 1024 + n with their value.
  // The word counts of the three paragraphs are chosen so that without the rule the middle
  // paragraph would break against it (one line left alone, or the last line apart from the next
  // paragraph).
  struct CASE {
    const char* name;
    int words[3];
    Units attributes;
    int orphans, widows;
    bool together, withNext, startsColumn;
  } cases[] = {
      {"no rule (the control: the paragraph is split)", {20, 40, 3}, {}, 0, 0, false, false, false},
      {"keep together", {20, 40, 3}, {1039, 1}, 0, 0, true, false, false},
      {"three orphan lines (one would stand alone)", {20, 20, 3}, {1041, 3}, 3, 0, false, false, false},
      {"two widow lines (one would stand alone)", {20, 13, 20}, {1040, 2}, 0, 2, false, false, false},
      {"keep with the next (it would end the column)", {20, 20, 40}, {1038, 1}, 0, 0, false, true, false},
      {"start in a new column", {20, 40, 3}, {1029, 1}, 0, 0, false, false, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Frame(400, 3000, {{Words(c.words[0]), {}}, {Words(c.words[1]), c.attributes}, {Words(c.words[2]), {}}}, 2);
    LayoutTextFrame(*f, doc);
    const std::vector<TextLINE> r = Records(*f);
    auto columns = ColumnsOfLines(r, 200);
    const std::vector<int>& mid = columns[1];
    ASSERT_GE(mid.size(), 3u);
    const int inFirst = int(std::count(mid.begin(), mid.end(), 0));
    const int inSecond = int(mid.size()) - inFirst;
    if (c.attributes.empty()) {
      EXPECT_GT(inFirst, 0);
      EXPECT_GT(inSecond, 0);
    }
    if (c.together || c.startsColumn) {
      EXPECT_TRUE(inFirst == 0 || inSecond == 0);
    }
    if (c.startsColumn) {
      EXPECT_EQ(inFirst, 0);
      // its first line stands at the column's top
      for (const TextLINE& line : r)
        if (line.IsText() && line.left >= 200) {
          EXPECT_EQ(line.top, 0);
          break;
        }
    }
    if (c.orphans && inFirst) {
      EXPECT_GE(inFirst, c.orphans);
    }
    if (c.widows && inSecond) {
      EXPECT_GE(inSecond, c.widows);
    }
    if (c.withNext) {
      EXPECT_EQ(mid.back(), columns[2].front());
    }
  }
}

TEST_F(FrameLayout, AStartRuleInTheMiddleOfAColumnEndsIt) {
  // One unbalanced column after another (mode 3: a single pass at full height).
  auto f = Frame(400, 3000, {{Words(10), {}}, {Words(10), {1029, 1}}}, 2, ParaSECTION::kEqualColumns | 3);
  LayoutTextFrame(*f, doc);
  auto columns = ColumnsOfLines(Records(*f), 200);
  for (int c : columns[0]) EXPECT_EQ(c, 0);
  for (int c : columns[1]) EXPECT_EQ(c, 1);
}

// A picture box anchored at `code` (placement), 60 x 50 with no margins.
Units AnchoredBox(uint16_t code) { return text_tests::AnchoredPictureBox(code, 60, 50); }

TEST_F(FrameLayout, TextFlowsAroundAnchoredItemsAndNeverEntersTheirBand) {
  struct CASE {
    const char* name;
    uint16_t code;
    uint8_t placement;
    int32_t left;  // the box's left in a 300-wide area
  } cases[] = {{"left", 4096 + 1, kFloatLeft, 0},
               {"right", 4096 + 2, kFloatRight, 296 - 60},
               {"middle", 4096 + 0, kFloatMiddle, (296 - 60) / 2},
               {"code past the placements", 4096 + 0x4000, kFloatLeft, 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Units text = U("Wrapped ");
    const Units box = AnchoredBox(c.code);
    text.insert(text.end(), box.begin(), box.end());
    const Units more = Words(60);
    text.insert(text.end(), more.begin(), more.end());
    auto f = Frame(300, 400, {{text, {}}});
    LayoutTextFrame(*f, doc);
    const std::vector<TextLINE> r = Records(*f);
    const TextLINE* item = nullptr;
    for (const TextLINE& line : r)
      if (line.Type() == kLineRecordFloating) item = &line;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->alignment, c.placement);
    EXPECT_EQ(item->left, c.left);
    EXPECT_EQ(item->right - item->left, 60);
    EXPECT_EQ(item->bottom - item->top, 50);
    // rows are taken whole: the band is the box widened to its rows (and to the edge it keeps)
    const int32_t bandTop = item->top / kBandHeight * kBandHeight;
    const int32_t bandBottom = (item->bottom + kBandHeight - 1) / kBandHeight * kBandHeight;
    const int32_t bandLeft = c.placement == kFloatLeft ? 0 : item->left;
    const int32_t bandRight = c.placement == kFloatRight ? 296 : item->right;
    int beside = 0, below = 0;
    for (const TextLINE& line : r) {
      if (!line.IsText()) continue;
      const bool rowsMeet = line.top < bandBottom && line.bottom > bandTop;
      const bool xMeet = line.left < bandRight && line.right > bandLeft;
      EXPECT_FALSE(rowsMeet && xMeet) << "a line at " << line.top << " runs into the item's band";
      beside += rowsMeet;
      below += line.top >= bandBottom;
    }
    EXPECT_GT(beside, 1) << "lines flow beside the item";
    EXPECT_GT(below, 0);
    // the line before the item ends there
    EXPECT_EQ(r[2].EndKind(), kLineEndFloating);
    EXPECT_EQ(r[2].startOffset, 0);
  }
}

// Anchor codes from 0x6000: the same four placements, the box moved down by the first value
// (2.14) of the nominal size; at its own position the box takes the area's whole width.
TEST_F(FrameLayout, OffsetAnchorsMoveTheBoxDownByTheirFirstValue) {
  struct CASE {
    uint16_t code;
    uint8_t placement;
  } cases[] = {{0x6000 + 2, kFloatRight}, {0x6000 + 3, kFloatOwnPosition}, {0x6000 + 0, kFloatMiddle}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.code);
    Units near = AnchoredBox(uint16_t(c.code - 0x6000 + 4096)), far = AnchoredBox(c.code);
    std::vector<TextLINE> r[2];
    for (int k = 0; k < 2; ++k) {
      Units text = k ? far : near;
      const Units more = Words(60);
      text.insert(text.end(), more.begin(), more.end());
      auto f = Frame(300, 400, {{text, {}}});
      LayoutTextFrame(*f, doc);
      r[k] = Records(*f);
    }
    const TextLINE* item[2] = {};
    for (int k = 0; k < 2; ++k)
      for (const TextLINE& line : r[k])
        if (line.Type() == kLineRecordFloating) item[k] = &line;
    ASSERT_TRUE(item[0] && item[1]);
    EXPECT_EQ(item[1]->alignment, c.placement);
    EXPECT_EQ(item[0]->alignment, c.placement);
    // base line factor 1.0: the whole nominal size lower
    EXPECT_EQ(item[1]->top - item[0]->top, 16);
    EXPECT_EQ(item[1]->left, item[0]->left);
    if (c.placement == kFloatOwnPosition) {
      EXPECT_EQ(item[1]->left, 0);
      for (const TextLINE& line : r[1])
        if (line.IsText()) {
          EXPECT_TRUE(line.bottom <= item[1]->top || line.top >= item[1]->bottom) << line.top;
        }
    }
  }
}

// Scrolling moves every record by its type; the content rectangle and the block's stored bounds
// move with the lines, and a preview's height holds a picture that reaches below the text.
TEST_F(FrameLayout, ScrollingShiftsEachRecordByItsTypeAndTheBoundsFollow) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    Units text = AnchoredBox(4096 + kFloatLeft);
    const Units more = Words(80);
    text.insert(text.end(), more.begin(), more.end());
    auto f = Frame(300, 200, {{text, {}}, {Words(20), {}}});
    if (vertical) f->Info.FrameFlag |= FrameINFO::kVerticalText;
    ASSERT_GT(LayoutTextFrame(*f, doc), 6);
    const std::vector<TextLINE> before = Records(*f);
    // the stored bounds: the union of the lines and the item, on the block's first paragraph record
    ASSERT_EQ(before[1].Type(), kLineRecordParagraph);
    RECT u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TextLINE& r : before)
      if (r.IsText() || r.Type() == kLineRecordFloating)
        u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
    EXPECT_EQ(before[1].contentLeft, u.left);
    EXPECT_EQ(before[1].contentTop, u.top);
    EXPECT_EQ(before[1].contentRight, u.right);
    EXPECT_EQ(before[1].contentBottom, u.bottom);
    RECT c0{}, c1{};
    ASSERT_TRUE(TextFrameContentRect(*f, &c0));
    EXPECT_EQ(c0.top, 0);  // the section's start
    EXPECT_EQ(c0.bottom, u.bottom);
    EXPECT_LE(c0.left, u.left);
    EXPECT_GE(c0.right, u.right);

    ASSERT_TRUE(f->ScrollToLine(4, true));
    const std::vector<TextLINE> after = Records(*f);
    ASSERT_EQ(after.size(), before.size());
    const int32_t line4 = VisualLineRecord(before.data(), int32_t(before.size()), 4);
    const int32_t dy = -before[size_t(line4)].top;
    ASSERT_LT(dy, 0);
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(i);
      const TextLINE &a = after[i], &b = before[i];
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.right, b.right);
      const int32_t moved = a.Type() == kLineRecordSection && vertical ? 0 : dy;
      EXPECT_EQ(a.top, b.top + moved);
      EXPECT_EQ(a.bottom, b.bottom + moved);
      if (a.IsText()) {
        EXPECT_EQ(a.baseline, b.baseline + dy);
      }
    }
    EXPECT_EQ(after[1].contentTop, u.top + dy);
    EXPECT_EQ(after[1].contentBottom, u.bottom + dy);
    EXPECT_EQ(after[1].contentLeft, u.left);
    ASSERT_TRUE(TextFrameContentRect(*f, &c1));
    if (!vertical) {
      EXPECT_EQ(c1.top, c0.top + dy);
      EXPECT_EQ(c1.bottom, c0.bottom + dy);
    } else {
      EXPECT_EQ(c1.bottom, c0.bottom) << "a vertical section record keeps its place";
    }
  }
  // A picture taller than its short text: the preview holds all of it.
  Units tall = text_tests::PictureBoxField(uint16_t(4096 + kFloatLeft), {2, 0x4000, 60, 150, 0, 0, 0, 0, 0x4000}, "n");
  const Units word = U("short");
  tall.insert(tall.end(), word.begin(), word.end());
  auto f = Frame(300, 100, {{tall, {}}});
  EXPECT_GE(PreviewTextFrame(*f, RECT{0, 0, 300, 100}, doc), 150);
}

// Lines beside an item in the middle run down its left side, then down its right side from the
// item's top, then on below it, in the text's order.
TEST_F(FrameLayout, LinesBesideAMiddleItemFlowDownTheLeftThenTheRight) {
  Units text = AnchoredBox(4096 + kFloatMiddle);
  const Units more = Words(90);
  text.insert(text.end(), more.begin(), more.end());
  auto f = Frame(400, 600, {{text, {}}});
  LayoutTextFrame(*f, doc);
  const std::vector<TextLINE> r = Records(*f);
  const TextLINE* item = nullptr;
  for (const TextLINE& line : r)
    if (line.Type() == kLineRecordFloating) item = &line;
  ASSERT_NE(item, nullptr);
  enum { kLeft, kRight, kBelow };
  std::vector<int> order;
  std::vector<const TextLINE*> sides[3];
  for (const TextLINE& line : r) {
    if (!line.IsText()) continue;
    ASSERT_GE(line.top, item->top) << "the item stands at the text's start";
    const int side = line.top >= item->bottom ? kBelow : line.right <= item->left ? kLeft : kRight;
    if (side == kRight) {
      EXPECT_GE(line.left, item->right);
    }
    sides[side].push_back(&line);
    if (order.empty() || order.back() != side) order.push_back(side);
  }
  EXPECT_EQ(order, (std::vector<int>{kLeft, kRight, kBelow}));
  ASSERT_GE(sides[kLeft].size(), 2u);
  ASSERT_GE(sides[kRight].size(), 2u);
  EXPECT_EQ(sides[kRight][0]->top, sides[kLeft][0]->top) << "the right side starts at the top again";
  // the left side's last line ends its run
  EXPECT_TRUE(sides[kLeft].back()->flags & kLineLastOfPass);
  for (size_t i = 1; i < r.size(); ++i)
    if (r[i].IsText() && r[i - 1].IsText()) {
      EXPECT_GT(r[i].startOffset, r[i - 1].startOffset);
    }
}

TEST_F(FrameLayout, AnchoredPictureIsDrawnInItsBoxAndTheTextBesideIt) {
  Units text;
  const Units box = AnchoredBox(4096 + kFloatLeft);
  text.insert(text.end(), box.begin(), box.end());
  const Units more = Words(30);
  text.insert(text.end(), more.begin(), more.end());
  auto f = Frame(300, 200, {{text, {}}});
  f->BrushColor1 = 0xFFFFFF;
  platform::Surface s(300, 200, 0xFFFFFF);
  SoftDC dc(&s);
  f->Draw(&dc, 0, 0);
  // The picture does not load: its grey placeholder fills the box at the area's top-left.
  EXPECT_EQ(s.at(2 + 30, 2 + 25) & 0xFFFFFF, kPicturePlaceholderColour);
  int dark = 0;
  for (int y = 2; y < 50; ++y)
    for (int x = 70; x < 290; ++x) dark += (s.at(x, y) & 0xFFFFFF) == 0;
  EXPECT_GT(dark, 20) << "text stands right of the picture";
}

TEST_F(FrameLayout, VerticalTextIsLaidOutTurnedExactly) {
  // A vertical frame w x h lays out as a horizontal frame h x w, record for record.
  const std::vector<PARA> text = {{Words(50), {}}, {Words(7), {}}};
  auto h = Frame(180, 260, text);
  auto v = Frame(260, 180, text);
  v->Info.FrameFlag |= FrameINFO::kVerticalText;
  LayoutTextFrame(*h, doc);
  LayoutTextFrame(*v, doc);
  const std::vector<TextLINE> a = Records(*h), b = Records(*v);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 4u);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].flags, b[i].flags);
    EXPECT_EQ(a[i].left, b[i].left);
    EXPECT_EQ(a[i].right, b[i].right);
    EXPECT_EQ(a[i].top, b[i].top);
    EXPECT_EQ(a[i].bottom, b[i].bottom);
    EXPECT_EQ(a[i].startOffset, b[i].startOffset);
  }
  EXPECT_EQ(b[0].alignment, 1) << "the section record marks vertical text";
  EXPECT_EQ(a[0].alignment, 0);
}

TEST_F(FrameLayout, LinesOnAGridStandInItsCells) {
  // Grid 1 of a document: cells of 12 px and a line pitch of 40 px (in 254000ths of an inch at
  // 96 px an inch), its origin 5 px right of the area's left edge and on the top margin.
  SorrelDocINFO grid;
  const int32_t perPixel = int32_t(SorrelDocINFO::kUnitsPerInch / 96);
  grid.page.innerMargin = grid.page.topMargin = 0;
  grid.grids[0] = LayoutGRID{5 * perPixel, 0, 12 * perPixel, 40 * perPixel};
  auto f = Frame(300, 400, {{Words(30), {1031, 1}}, {Words(10), {}}});
  LayoutTextFrame(*f, grid);
  const std::vector<TextLINE> r = Records(*f);
  int32_t paragraph = -1, onGrid = 0, lastTop = -1;
  for (const TextLINE& line : r) {
    if (line.Type() == kLineRecordParagraph) paragraph = line.paragraph;
    if (!line.IsText()) continue;
    if (paragraph == 0) {
      ++onGrid;
      const int32_t h = line.bottom - line.top;
      ASSERT_LT(h, 40);
      EXPECT_EQ((line.top - (40 - h) / 2) % 40, 0) << "centred in a cell row";
      EXPECT_EQ((line.left - 5 + 12) % 12, 0);
      EXPECT_EQ((line.right - 5 + 12) % 12, 0);
      if (lastTop >= 0) {
        EXPECT_EQ(line.top - lastTop, 40);
      }
      lastTop = line.top;
    }
  }
  EXPECT_GT(onGrid, 2);
  // The second paragraph has no grid: it follows at its own line gap.
  const std::vector<TextLINE> plain = [&] {
    auto g = Frame(300, 400, {{Words(30), {}}});
    LayoutTextFrame(*g, doc);
    return Records(*g);
  }();
  EXPECT_NE(plain[3].top - plain[2].top, 40);
}

// A frame copied over keeps its slot while its text information is replaced: clearing the
// slot's records then reaches the frame, not the information that went.
TEST_F(FrameLayout, AFrameCopiedOverLaysOutAgain) {
  auto a = Frame(300, 200, {{Words(20), {}}});
  auto b = Frame(300, 200, {{Words(5), {}}, {Words(5), {}}});
  ASSERT_GT(LayoutTextFrame(*a, doc), 0);
  a->CopyFrom(*b);
  EXPECT_EQ(a->TextInfo()->lineHandle, 0u);
  EXPECT_EQ(LayoutTextFrame(*a, doc), LayoutTextFrame(*b, doc));
  a->InvalidateLayout();
  EXPECT_EQ(a->TextInfo()->lineHandle, 0u);
}

// Sections follow one another: a one-column section after two balanced columns starts below
// the lower column and the spacing after its last line.
TEST_F(FrameLayout, SectionsStackBelowEachOther) {
  auto f = Frame(400, 3000, {{Words(60), {}}}, 2);
  ParaSECTION* second = f->Text()->sections.AppendNew();
  const Units tail = Words(8);
  second->paragraphs.AppendNew()->ReplaceText(0, 0, tail.data(), int32_t(tail.size()));
  LayoutTextFrame(*f, doc);
  const std::vector<TextLINE> r = Records(*f);
  int32_t section = -1, lowestFirst = 0, firstOfSecond = -1, sectionHeads = 0;
  for (const TextLINE& line : r) {
    if (line.Type() == kLineRecordSection) ++section, ++sectionHeads;
    if (!line.IsText()) continue;
    if (section == 0) lowestFirst = std::max(lowestFirst, line.bottom);
    if (section == 1 && firstOfSecond < 0) firstOfSecond = line.top;
  }
  EXPECT_EQ(sectionHeads, 2);
  EXPECT_GT(firstOfSecond, lowestFirst) << "the line gap after the columns";
  EXPECT_LT(firstOfSecond, lowestFirst + 20);
}

// Picture boxes of damaged files may claim any width: a line of several stays measurable and
// drawable (widths and pen positions kept inside 32 bits).
TEST_F(FrameLayout, ItemsOfAnyWidthKeepLinesInsideTheirArithmetic) {
  for (int32_t v : {-0x7FE00000, 0x7FE003FF}) {
    SCOPED_TRACE(v);
    Units text = U("Text ");
    for (int i = 0; i < 4; ++i) {
      const Units t = text_tests::PictureBoxField(16, {2, 0x4000, v, 20, v, 0, v, 0, 0x4000}, "x");
      text.insert(text.end(), t.begin(), t.end());
    }
    auto f = Frame(300, 200, {{text, {}}});
    platform::Surface s(300, 200, 0xFFFFFF);
    SoftDC dc(&s);
    f->Draw(&dc, 0, 0);
    EXPECT_GT(f->TotalLines, 0);
    TextHIT hit;
    HitTestFrameText(*f, doc, 150, 10, &hit);
  }
}

TEST_F(FrameLayout, ScrollingStopsAtTheLastLine) {
  struct CASE {
    int target;
    bool absolute;
    int expected;
  } cases[] = {{5, true, 2}, {-3, true, 0}, {1, false, 1}, {9, false, 2}, {-9, false, 0}};
  for (const CASE& c : cases) {
    auto f = Frame(300, 200, {{U("one"), {}}, {U("two"), {}}, {U("three"), {}}});
    f->TotalLines = LayoutTextFrame(*f, doc);
    f->ScrollToLine(c.target, c.absolute);
    EXPECT_EQ(f->StartLine, c.expected) << c.target;
  }
}

}  // namespace
