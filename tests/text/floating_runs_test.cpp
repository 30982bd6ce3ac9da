// Floating items ask the band run they are met in for their room, as a line does: an item with
// no span as wide as it within its height in the run uses the run up, and the flow goes on in
// the next run (beside a middle item: its right side, then below it). A paragraph's first line
// with room too narrow for its first-line start gives an empty line when the other lines start
// further left. A tab piece that reaches the line's end ends the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "text/floating_items.h"
#include "text/inline_items.h"
#include "text/line_pool.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "text/wrap_bands.h"
#include "tests/text/engine_fonts_fixture.h"

namespace {

using text_tests::EngineFontsTEST;
using text_tests::U;
using text_tests::Units;

// The text area of a frame made by Frame(300, ...) is 296 wide (2 inset on each side).
constexpr int32_t kAreaWidth = 296;

using text_tests::Words;

// A picture box anchored at `code`, w x h with no margins.
Units Box(uint16_t code, int32_t w, int32_t h) { return text_tests::AnchoredPictureBox(code, w, h); }

Units Cat(std::initializer_list<Units> parts) {
  Units u;
  for (const Units& p : parts) u.insert(u.end(), p.begin(), p.end());
  return u;
}

class FloatingRuns : public EngineFontsTEST {
 protected:
  static std::unique_ptr<ShapeTxtFRAME> Frame(const std::vector<std::pair<Units, Units>>& paragraphs, int columns = 1,
                                              uint32_t sectionFlags = ParaSECTION::kEqualColumns) {
    std::vector<text_tests::FramePARA> list;
    for (const auto& [text, attributes] : paragraphs) list.push_back({text, attributes});
    return text_tests::SectionFrame(300, 400, list, columns, sectionFlags);
  }
  std::vector<TextLINE> Layout(const std::vector<std::pair<Units, Units>>& paragraphs, int columns = 1,
                               uint32_t sectionFlags = ParaSECTION::kEqualColumns) {
    auto f = Frame(paragraphs, columns, sectionFlags);
    LayoutTextFrame(*f, PlayerDocInfo());
    int32_t n = 0;
    const TextLINE* block = LinePOOL::Block(f->TextInfo()->lineHandle, &n);
    return block ? std::vector<TextLINE>(block, block + n) : std::vector<TextLINE>{};
  }
  static std::vector<const TextLINE*> Items(const std::vector<TextLINE>& r) {
    std::vector<const TextLINE*> out;
    for (const TextLINE& line : r)
      if (line.Type() == kLineRecordFloating) out.push_back(&line);
    return out;
  }
  // The text line before the record at index i, or null.
  static const TextLINE* TextBefore(const std::vector<TextLINE>& r, const TextLINE* item) {
    for (const TextLINE* p = item; p-- != r.data();)
      if (p->IsText()) return p;
    return nullptr;
  }
  static bool Overlap(const TextLINE& a, const TextLINE& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
};

// Beside a middle item M (60 x 50) the first run is its left side (0-118, down to M's bottom);
// the next run is its right side (178-296) from M's top, going on below M. A second item met in
// the left run that does not fit there in height or in width uses that run up: it stands in the
// right run, as high as it has room there, and the text after it goes on in the right run from
// M's top. A search over the whole area would have set the item beside M on the left at the
// line's y, or below M with the text going on down the left side.
TEST_F(FloatingRuns, AnItemThatDoesNotFitInItsRunGoesOnInTheNextRun) {
  struct CASE {
    const char* what;
    uint16_t code;
    int32_t w, h;
    int32_t top, left;
  } cases[] = {
      {"taller than the space left beside the middle item", 4096 + kFloatLeft, 40, 80, 0, 178},
      {"right, taller than the space left", 4096 + kFloatRight, 40, 80, 0, kAreaWidth - 40},
      {"wider than either side", 4096 + kFloatLeft, 150, 20, 52, 0},
      {"at its own position, wider than either side", 4096 + kFloatOwnPosition, 150, 20, 52, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextLINE> r =
        Layout({{Cat({Box(4096 + kFloatMiddle, 60, 50), U("Wrapped "), Box(c.code, c.w, c.h), Words(60)}), {}}});
    const std::vector<const TextLINE*> items = Items(r);
    ASSERT_EQ(items.size(), 2u);
    const TextLINE &m = *items[0], &b = *items[1];
    ASSERT_EQ(m.top, 0);
    ASSERT_EQ(m.left, 118);
    EXPECT_EQ(b.right - b.left, c.w);
    EXPECT_EQ(b.bottom - b.top, c.h);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.left, c.left);
    EXPECT_FALSE(Overlap(m, b));
    const TextLINE* before = TextBefore(r, &b);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->EndKind(), kLineEndFloating);
    EXPECT_EQ(before->top, 0) << "\"Wrapped\" stands beside the middle item";
    EXPECT_TRUE(before->flags & kLineLastOfPass) << "its run was used up";
    int after = 0;
    bool rightSideFromTop = false;
    for (const TextLINE* l = &b + 1; l != r.data() + r.size(); ++l)
      if (l->IsText()) {
        ++after;
        EXPECT_FALSE(l->top < m.bottom && l->right <= m.left) << "the left run stays used up, at " << l->top;
        EXPECT_FALSE(Overlap(*l, b)) << l->top;
        EXPECT_FALSE(Overlap(*l, m)) << l->top;
        if (l->top == 0) rightSideFromTop = true;
      }
    EXPECT_TRUE(rightSideFromTop) << "the text goes on at the right run's top";
    EXPECT_GT(after, 3);
  }
}

// A paragraph's first line whose run has room, but less than its first-line start needs, while
// the other lines start further left: an empty first line stands there and the text goes on in
// the same run from the next line. Without the larger first-line start no empty line is made.
TEST_F(FloatingRuns, AFirstLineWithTooLittleRoomForItsIndentIsLeftEmpty) {
  // First paragraph: a middle item 100 wide, 100 high; its sides are 98 wide.
  const Units item = Box(4096 + kFloatMiddle, 100, 100);
  // FirstLineIndent (2048) of 5 (2.14) character widths: 80 at size 16, so the first line needs
  // 80 + two characters, more than 98.
  const Units indent = {2048, 0x4000, 1};
  struct CASE {
    const char* what;
    Units attributes;
    bool empty;
  } cases[] = {{"first-line indent", indent, true}, {"no indent", {}, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextLINE> r = Layout({{item, {}}, {Words(30), c.attributes}});
    const std::vector<const TextLINE*> items = Items(r);
    ASSERT_EQ(items.size(), 1u);
    const TextLINE& m = *items[0];
    ASSERT_EQ(m.left, 98);
    std::vector<const TextLINE*> lines;
    for (const TextLINE& l : r)
      if (l.IsText()) lines.push_back(&l);
    ASSERT_GE(lines.size(), 3u);
    const TextLINE& first = *lines[0];
    EXPECT_EQ(first.flags & kLineFirstKindMask, kLineFirstOfParagraph);
    EXPECT_EQ(first.top, 0) << "the paragraph starts beside the item";
    EXPECT_LE(first.right, m.left) << "on its left side";
    if (c.empty) {
      EXPECT_EQ(first.right, first.left) << "an empty line";
      EXPECT_EQ(first.startOffset, 0);
      EXPECT_EQ(first.bottom - first.top, 16) << "of the font size";
      EXPECT_EQ(lines[1]->startOffset, 0) << "the text starts on the next line";
      EXPECT_EQ(lines[1]->flags & kLineFirstKindMask, 0);
      EXPECT_GE(lines[1]->top, first.bottom);
      EXPECT_LT(lines[1]->top, m.bottom) << "still beside the item";
      EXPECT_GT(lines[1]->right, lines[1]->left);
    } else {
      EXPECT_GT(first.right, first.left);
    }
    for (const TextLINE* l : lines) EXPECT_FALSE(Overlap(*l, m));
  }
}

// A run whose only room is narrower than a line's least width is given up: the sides of a
// middle item that leaves 12 on each (less than two characters) hold no line, and the text
// starts below it.
TEST_F(FloatingRuns, ARunNarrowerThanTheLeastLineWidthIsGivenUp) {
  const std::vector<TextLINE> r = Layout({{Cat({Box(4096 + kFloatMiddle, kAreaWidth - 24, 40), Words(20)}), {}}});
  const std::vector<const TextLINE*> items = Items(r);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0]->left, 12);
  int lines = 0;
  for (const TextLINE& l : r)
    if (l.IsText()) {
      ++lines;
      EXPECT_GE(l.top, items[0]->bottom);
      EXPECT_EQ(l.left, 0);
    }
  EXPECT_GT(lines, 2);
}

// Items with no width or no height take their place where the flow stands in the run they are
// met in (beside a middle item 100 high: its left side), and the text goes on after them.
TEST_F(FloatingRuns, EmptyItemsStandWhereTheFlowIs) {
  struct CASE {
    const char* what;
    uint16_t code;
    int32_t w, h;
  } cases[] = {
      {"no width, left", 4096 + kFloatLeft, 0, 30},
      {"no width, right", 4096 + kFloatRight, 0, 30},
      {"no height, left", 4096 + kFloatLeft, 40, 0},
      {"no height, middle", 4096 + kFloatMiddle, 40, 0},
      {"nothing at all", 4096 + kFloatLeft, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextLINE> r =
        Layout({{Cat({Box(4096 + kFloatMiddle, 60, 100), U("Wrapped "), Box(c.code, c.w, c.h), Words(40)}), {}}});
    const std::vector<const TextLINE*> items = Items(r);
    ASSERT_EQ(items.size(), 2u);
    const TextLINE &m = *items[0], &b = *items[1];
    const TextLINE* before = TextBefore(r, &b);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(b.right - b.left, c.w);
    EXPECT_EQ(b.bottom - b.top, c.h);
    EXPECT_GT(b.top, before->top) << "below the line before it";
    EXPECT_LT(b.top, m.bottom) << "in the run beside the middle item";
    EXPECT_LE(b.right, m.left) << "on its left side";
    EXPECT_FALSE(before->flags & kLineLastOfPass);
    int after = 0;
    for (const TextLINE* l = &b + 1; l != r.data() + r.size(); ++l) after += l->IsText();
    EXPECT_GT(after, 3);
  }
}

// An item at its own position that fits where it is met stands there, from the area's left, and
// the text flows below it (its band takes the area's whole width).
TEST_F(FloatingRuns, AnItemAtItsOwnPositionStandsWhereItIsMet) {
  const std::vector<TextLINE> r =
      Layout({{Cat({U("Wrapped "), Box(4096 + kFloatOwnPosition, 100, 30), Words(30)}), {}}});
  const std::vector<const TextLINE*> items = Items(r);
  ASSERT_EQ(items.size(), 1u);
  const TextLINE& b = *items[0];
  const TextLINE* before = TextBefore(r, &b);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.alignment, kFloatOwnPosition);
  EXPECT_GE(b.top, before->bottom);
  EXPECT_LT(b.top, before->bottom + 16) << "where the next line would have stood";
  for (const TextLINE* l = &b + 1; l != r.data() + r.size(); ++l)
    if (l->IsText()) {
      EXPECT_GE(l->top, b.bottom);
    }
}

// Two columns set one after the other at full height (balance mode 3). An item with no room left
// in the first column's run goes to the second column, whose first record it is; an item taller
// than any column stands at its column's top all the same, and the text goes on after it.
TEST_F(FloatingRuns, AnItemWithNoRoomLeftInTheColumnStartsTheNextOne) {
  struct CASE {
    const char* what;
    int32_t h;
    bool wordsFirst;
    int column;  // of the item
  } cases[] = {
      {"taller than the room left in the first column", 29'990, true, 1},
      {"taller than a column, first in it", 40'000, false, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const Units item = Box(4096 + kFloatLeft, 60, c.h);
    const std::vector<TextLINE> r =
        Layout({{c.wordsFirst ? Cat({U("Wrapped "), item, Words(20)}) : Cat({item, Words(20)}), {}}}, 2,
               ParaSECTION::kEqualColumns | 3);
    const std::vector<const TextLINE*> items = Items(r);
    ASSERT_EQ(items.size(), 1u);
    const TextLINE& b = *items[0];
    const int32_t secondLeft = (kAreaWidth + 10) / 2;
    EXPECT_EQ(b.left >= secondLeft ? 1 : 0, c.column);
    EXPECT_EQ(b.top, 0) << "at the column's top";
    EXPECT_EQ(b.bottom - b.top, c.h);
    const TextLINE* before = TextBefore(r, &b);
    if (c.wordsFirst) {
      ASSERT_NE(before, nullptr);
      EXPECT_LT(before->left, secondLeft);
      EXPECT_TRUE(before->flags & kLineLastOfPass) << "the first column ends with it";
    }
    int after = 0;
    for (const TextLINE* l = &b + 1; l != r.data() + r.size(); ++l)
      if (l->IsText()) {
        ++after;
        EXPECT_FALSE(Overlap(*l, b)) << l->top;
      }
    EXPECT_GT(after, 0) << "the text goes on after the item";
  }
}

// A tab to a stop at or past the line's end leaves the piece after it no room: the line ends
// at the tab, and the text after it starts the next line at the left. A stop inside the line
// keeps the next piece on the same line from the stop.
TEST_F(FloatingRuns, APieceAfterATabToTheLinesEndStartsTheNextLine) {
  struct CASE {
    const char* what;
    int32_t stop;
    bool sameLine;
  } cases[] = {{"stop inside the line", 150, true}, {"stop past the line's end", 400, false},
               {"stop at the line's end", kAreaWidth, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // one left tab stop (attribute 5: six units, kind 0, fill 32, the position and fill style)
    const Units stops = {5, 6, 0, 32, uint16_t(c.stop), 0, 0, 0};
    const std::vector<TextLINE> r = Layout({{Cat({U("ab"), Units{kUnitTab}, U("cd word")}), stops}});
    std::vector<const TextLINE*> lines;
    for (const TextLINE& l : r)
      if (l.IsText()) lines.push_back(&l);
    ASSERT_EQ(lines.size(), 2u);
    const TextLINE &a = *lines[0], &b = *lines[1];
    EXPECT_EQ(a.EndKind(), kLineEndTab);
    EXPECT_EQ(b.startOffset, 3) << "after the tab";
    EXPECT_EQ(b.piece, c.sameLine ? 1 : 0);
    if (c.sameLine) {
      EXPECT_EQ(b.top, a.top);
      EXPECT_EQ(b.left, c.stop);
    } else {
      EXPECT_GE(b.top, a.bottom) << "on the next line";
      EXPECT_EQ(b.left, 0);
      EXPECT_LE(b.right, kAreaWidth);
    }
  }
}

// A piece after a tab whose text cannot be broken and does not fit in the room after the stop
// ends the line at the piece before it: that text starts the next line at the left, where it
// fits. A word that fits stays on the line after the stop.
TEST_F(FloatingRuns, APieceThatNothingFitsEndsTheLineAtThePieceBefore) {
  const Units stops = {5, 6, 0, 32, 200, 0, 0, 0};  // one left tab stop at 200 of 296
  struct CASE {
    const char* what;
    const char* after;
    bool sameLine;
  } cases[] = {{"a short word", "cd", true}, {"one long word", "abcdefghijklmnopqrstu", false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextLINE> r = Layout({{Cat({U("ab"), Units{kUnitTab}, U(c.after)}), stops}});
    std::vector<const TextLINE*> lines;
    for (const TextLINE& l : r)
      if (l.IsText()) lines.push_back(&l);
    ASSERT_EQ(lines.size(), 2u);
    const TextLINE &a = *lines[0], &b = *lines[1];
    EXPECT_EQ(b.startOffset, 3) << "after the tab";
    EXPECT_EQ(b.piece, c.sameLine ? 1 : 0);
    if (c.sameLine) {
      EXPECT_EQ(b.top, a.top);
    } else {
      EXPECT_GE(b.top, a.bottom) << "on the next line";
      EXPECT_EQ(b.left, 0);
      EXPECT_LE(b.right, kAreaWidth);
    }
  }
}

}  // namespace

namespace {

// A line after a forced break starts at the first-line start, as a paragraph's first line does,
// and is marked as such; the lines wrapped after it start at the other lines' start.
TEST_F(FloatingRuns, ALineAfterAForcedBreakStartsAtTheFirstLineStart) {
  const Units indent = {2048, 0x4000, 1};  // a first-line indent of 5 character widths: 80 at size 16
  const std::vector<TextLINE> r = Layout({{Cat({U("one two"), Units{kUnitLineBreak}, Words(30)}), indent}});
  std::vector<const TextLINE*> lines;
  for (const TextLINE& l : r)
    if (l.IsText()) lines.push_back(&l);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0]->flags & kLineFirstKindMask, kLineFirstOfParagraph);
  EXPECT_EQ(lines[0]->EndKind(), kLineEndForced);
  EXPECT_EQ(lines[1]->flags & kLineFirstKindMask, kLineAfterForcedBreak);
  EXPECT_EQ(lines[2]->flags & kLineFirstKindMask, 0);
  EXPECT_EQ(lines[0]->left, 80);
  EXPECT_EQ(lines[1]->left, 80) << "after the break: the first-line start";
  EXPECT_EQ(lines[2]->left, 0) << "wrapped: the other lines' start";
}

}  // namespace
