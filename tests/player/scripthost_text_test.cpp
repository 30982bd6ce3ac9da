// The text-frame built-ins run from a button program in a headless player: edits read back
// through GetParaText and SearchText, and the units of the frame's working copy checked where
// the format tokens and the formula group must stand.

#include <string>
#include <vector>

#include "tests/player/scripthost_fixture.h"
#include "text/inline_items.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

using Units = std::vector<uint16_t>;

Units Ascii(const std::string& s) { return Units(s.begin(), s.end()); }

// "world" and " wide" with a format token between them.
Units WorldWide() {
  // Gives "world", the token, then " wide". In the tests below the token takes units 5 to 7, so "
  // wide" starts at unit 8, although the script built-ins count the space as character 6.
  Units u = Ascii("world");
  uint16_t token[kMaxFormatTokenUnits];
  // The buffer is sized for the longest token. PutByteToken returns how many units it really
  // wrote, and only those are inserted, so no unset units get into the paragraph.
  const size_t n = PutByteToken(token, 3, 1);
  u.insert(u.end(), token, token + n);
  const Units rest = Ascii(" wide");
  u.insert(u.end(), rest.begin(), rest.end());
  return u;
}

// Shared base of the text tests. PlayProgram builds the title, starts it and clicks the button.
// After that the tests read results either through the PUBLIC script variables or directly from
// the units of the working copy.
class ScriptTextTest : public ScriptHostTest {
 protected:
  // Page A: the button "btn" running `program`, the frame "Story" with the paragraphs "hello"
  // and WorldWide(), the frame "Blank" without text and the box "Logo".
  bool PlayProgram(const std::string& program) {
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    AddButton(title, a, "btn", {300, 200, 380, 280}, program);
    auto story = std::make_unique<ShapeTxtFRAME>();
    story->Left = 0, story->Top = 0, story->Right = 200 * 8, story->Bottom = 60 * 8;
    FrameTxtINFO* info = story->EnsureTextInfo(0);
    info->text = std::make_unique<StringINFO>();
    ParaSECTION* section = info->text->sections.AppendNew();
    // Both paragraphs go into the one section in this order, so scripts address "hello" as
    // paragraph 1 and WorldWide() as paragraph 2.
    const Units hello = Ascii("hello"), world = WorldWide();
    section->paragraphs.AppendNew()->ReplaceText(0, 0, hello.data(), int32_t(hello.size()));
    section->paragraphs.AppendNew()->ReplaceText(0, 0, world.data(), int32_t(world.size()));
    AddShown(title, a, "Story", kClassShapeTxtFRAME, std::move(story));
    auto blank = std::make_unique<ShapeTxtFRAME>();
    blank->Left = 0, blank->Top = 100 * 8, blank->Right = 200 * 8, blank->Bottom = 160 * 8;
    AddShown(title, a, "Blank", kClassShapeTxtFRAME, std::move(blank));
    AddShown(title, a, "Logo", kClassShapeRECT, Box(220, 100, 280, 150, true));
    // The button program leaves its results in these variables, and PublicInt and PublicString
    // read them after the click. If the title does not start, the click is skipped and the test
    // fails at its ASSERT_TRUE.
    if (!PlayScripted(title, "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\nPUBLIC r3 AS INTEGER\n"
                             "PUBLIC s1 AS STRING\nPUBLIC s2 AS STRING\nPUBLIC s3 AS STRING\n"))
      return false;
    // The centre of "btn": (300 + 380) / 2 = 340 and (200 + 280) / 2 = 240.
    Click({340, 240});
    return Alive();
  }

  // The units of paragraph n (0-based) of the frame's working copy.
  Units ParagraphUnits(const std::string& frame, int n) {
    PlayNODE* node = NodeNamed(frame);
    auto* text = node ? dynamic_cast<ShapeTxtFRAME*>(node->GetShape()) : nullptr;
    StringINFO* info = text ? text->Text() : nullptr;
    ParaGRAPH* p = info ? FindParagraphNode(*info, 0, n) : nullptr;
    return p ? Units(p->Text(), p->TextEnd()) : Units{};
  }
  // Returns -1 when the frame, its text or its first section does not exist, and 0 when the
  // section exists but holds no paragraphs. The tests of emptied frames depend on that difference.
  int ParagraphCount(const std::string& frame) {
    PlayNODE* node = NodeNamed(frame);
    auto* text = node ? dynamic_cast<ShapeTxtFRAME*>(node->GetShape()) : nullptr;
    StringINFO* info = text ? text->Text() : nullptr;
    return info && info->sections.First() ? info->sections.First()->paragraphs.count : -1;
  }
};

// One program with the values it must leave behind. Variables the program does not set are
// expected to stay at 0 or the empty string.
struct TextCASE {
  const char* name;
  const char* program;  // sets r1 .. r3 and s1 .. s3
  int32_t r[3];
  const char* s[3];
};

// Characters and paragraphs count from 1. Replacing one character at 2 of "hello" by "EEE" gives
// "h" + "EEE" + "llo". SearchText returns 1 or 0 and writes the place found into its two
// variables: "wide" stands at character 7 of "world wide", giving {2, 7, 1}. In the last case the
// formula takes the place of "el" and counts as one character in a search, so "lo" is found at 3
// and r2 = 1 * 10 + 3 = 13, while GetParaText leaves the formula out and reads "hlo".
const TextCASE kTextCases[] = {
    {"replace three by two", "r1 = ChangeText(\"Story\", 1, 1, 3, \"ab\", 1)\ns1 = GetParaText(\"Story\", 1)",
     {1, 0, 0}, {"ablo", "", ""}},
    {"insert at the end", "r1 = ChangeText(\"Story\", 1, 6, 0, \"!\", 0)\ns1 = GetParaText(\"Story\", 1)",
     {1, 0, 0}, {"hello!", "", ""}},
    {"longer text goes after the range", "r1 = ChangeText(\"Story\", 1, 2, 1, \"EEE\", 1)\ns1 = GetParaText(\"Story\", 1)",
     {1, 0, 0}, {"hEEEllo", "", ""}},
    {"far past the end appends", "r1 = ChangeText(\"Story\", 1, 40, 5, \"?\", 1)\ns1 = GetParaText(\"Story\", 1)",
     {1, 0, 0}, {"hello?", "", ""}},
    {"a new paragraph past the last",
     "r1 = ChangeText(\"Story\", 9, 1, 0, \"new\", 1)\ns1 = GetParaText(\"Story\", 3)\ns2 = GetParaText(\"Story\", 4)",
     {1, 0, 0}, {"new", "", ""}},
    {"a frame without text gets one", "r1 = ChangeText(\"Blank\", 1, 1, 0, \"hi\", 1)\ns1 = GetParaText(\"Blank\", 1)",
     {1, 0, 0}, {"hi", "", ""}},
    {"line ends and control characters",
     "r1 = ChangeText(\"Blank\", 1, 1, 0, \"a\" + Chr(13) + Chr(10) + \"b\" + Chr(13) + \"c\" + Chr(9) + \"d\", 1)\n"
     "s1 = GetParaText(\"Blank\", 1)",
     {1, 0, 0}, {"a \r\nb\r\nc d", "", ""}},
    {"an emptied paragraph goes", "r1 = ChangeText(\"Story\", 1, 1, 5, \"\", 1)\ns1 = GetParaText(\"Story\", 1)",
     {1, 0, 0}, {"world wide", "", ""}},
    {"bad places and other objects",
     "r1 = ChangeText(\"Story\", 0, 1, 1, \"x\", 1) + ChangeText(\"Story\", 1, 0, 1, \"x\", 1)\n"
     "r2 = ChangeText(\"Logo\", 1, 1, 1, \"x\", 1) + ChangeTextByFormu(\"Logo\", 1, 1, 1, \"x\", 1)\n"
     "r3 = ChangeTextByFormu(\"Story\", 1, 0, 1, \"x\", 1)\n"
     "s1 = GetParaText(\"Story\", 1)\ns2 = GetParaText(\"Story\", 3)\ns3 = GetParaText(\"Logo\", 1)",
     {0, 0, 0}, {"hello", "", ""}},
    {"paragraph text skips format tokens", "s1 = GetParaText(\"Story\", 2)\ns2 = GetParaText(\"Story\", 0)",
     {0, 0, 0}, {"world wide", "", ""}},
    {"search in the first paragraph", "r1 = 1\nr2 = 1\nr3 = SearchText(\"Story\", r1, r2, \"lo\")", {1, 4, 1},
     {"", "", ""}},
    {"search goes on into the next paragraph", "r1 = 1\nr2 = 2\nr3 = SearchText(\"Story\", r1, r2, \"wide\")",
     {2, 7, 1}, {"", "", ""}},
    {"search across a format token", "r1 = 2\nr2 = 1\nr3 = SearchText(\"Story\", r1, r2, \"d w\")", {2, 5, 1},
     {"", "", ""}},
    {"no match starts at a paragraph's last character",
     "r1 = 1\nr2 = 5\nr3 = SearchText(\"Story\", r1, r2, \"o\")", {2, 2, 1}, {"", "", ""}},
    {"search is case-sensitive", "r1 = 1\nr2 = 1\nr3 = SearchText(\"Story\", r1, r2, \"Hello\")", {0, 0, 0},
     {"", "", ""}},
    {"search from outside the paragraph", "r1 = 1\nr2 = 6\nr3 = SearchText(\"Story\", r1, r2, \"w\")", {0, 0, 0},
     {"", "", ""}},
    {"search of another object", "r1 = 1\nr2 = 1\nr3 = SearchText(\"Logo\", r1, r2, \"w\")", {0, 0, 0}, {"", "", ""}},
    {"formula replaces two characters",
     "r1 = ChangeTextByFormu(\"Story\", 1, 2, 2, \"x^2\", 1)\ns1 = GetParaText(\"Story\", 1)\n"
     "r2 = 1\nr3 = 1\nr2 = SearchText(\"Story\", r2, r3, \"lo\") * 10 + r3",
     {1, 13, 3}, {"hlo", "", ""}},
};

class ScriptTextCases : public ScriptTextTest, public testing::WithParamInterface<TextCASE> {};

TEST_P(ScriptTextCases, ReadBackThroughTheTextBuiltins) {
  const TextCASE& c = GetParam();
  // The assertion ends the case here if the title did not play, so the variables are compared only
  // after the program had its click.
  ASSERT_TRUE(PlayProgram(c.program));
  EXPECT_EQ(PublicInt("r1"), c.r[0]);
  EXPECT_EQ(PublicInt("r2"), c.r[1]);
  EXPECT_EQ(PublicInt("r3"), c.r[2]);
  EXPECT_EQ(PublicString("s1"), c.s[0]);
  EXPECT_EQ(PublicString("s2"), c.s[1]);
  EXPECT_EQ(PublicString("s3"), c.s[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptTextCases, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCASE>& i) {
                           std::string n = i.param.name;
                           // Test names may hold only letters, digits and underscores, so "replace
                           // three by two" becomes "replace_three_by_two". Two case names must
                           // therefore differ in more than their punctuation. The cast keeps
                           // isalnum from getting a negative char, which would be undefined.
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST_F(ScriptTextTest, FormatTokensBetweenReplacedCharactersStay) {
  // Characters 5 to 7 of "world wide" are "d", the space and "w", and the token stands between the
  // first two. "D" must land before the token and "XY" after it, with the token's units unchanged.
  ASSERT_TRUE(PlayProgram("ChangeText(\"Story\", 2, 5, 3, \"DXY\", 1)"));
  Units expected = Ascii("worlD");
  const Units world = WorldWide();
  expected.insert(expected.end(), world.begin() + 5, world.begin() + 8);  // the token
  const Units rest = Ascii("XYide");
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(ParagraphUnits("Story", 1), expected);
}

TEST_F(ScriptTextTest, EditsReachTheWorkingCopyOnlyAndAnEmptiedParagraphIsRemoved) {
  // Five characters from the first are the whole of "hello". Its paragraph goes, so WorldWide()
  // moves up to index 0.
  ASSERT_TRUE(PlayProgram("ChangeText(\"Story\", 1, 1, 5, \"\", 1)"));
  EXPECT_EQ(ParagraphCount("Story"), 1);
  EXPECT_EQ(ParagraphUnits("Story", 0), WorldWide());
  PlayNODE* node = NodeNamed("Story");
  ASSERT_NE(node, nullptr);
  // The node's own GetShape gives the working copy that ParagraphUnits reads, while node->object
  // leads to the title's shape. That one must still hold both paragraphs after the edit.
  auto* original = dynamic_cast<ShapeTxtFRAME*>(node->object->GetShape());
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->Text()->sections.First()->paragraphs.count, 2);
  // The frame is laid out and drawn again after the edit.
  RunFor(100);
  EXPECT_TRUE(Alive());
}

// After the first edit "world wide" is paragraph 1, and its ten characters, not counting the
// token, are emptied by the second. Reading and searching the frame must then find nothing, and a
// later insertion must create a paragraph again.
TEST_F(ScriptTextTest, AFrameWhoseEveryParagraphWasEmptiedStillDrawsAndTakesText) {
  // Each edit repaints at once, so the frames are drawn with no paragraph in between.
  ASSERT_TRUE(PlayProgram("ChangeText(\"Story\", 1, 1, 5, \"\", 1)\nChangeText(\"Story\", 1, 1, 10, \"\", 1)\n"
                          "s1 = GetParaText(\"Story\", 1)\nr1 = SearchText(\"Story\", 1, 1, \"w\")\n"
                          "r2 = ChangeText(\"Blank\", 1, 1, 0, \"\", 1)\n"
                          "r3 = ChangeText(\"Story\", 1, 1, 0, \"back\", 1)\ns2 = GetParaText(\"Story\", 1)"));
  EXPECT_EQ(PublicString("s1"), "");
  EXPECT_EQ(PublicInt("r1"), 0);
  EXPECT_EQ(PublicInt("r2"), 1);
  // Inserting an empty string reports success and leaves "Blank" with a text and a section but no
  // paragraph: 0 here, not the -1 of a frame without text.
  EXPECT_EQ(ParagraphCount("Blank"), 0);
  EXPECT_EQ(PublicInt("r3"), 1);
  EXPECT_EQ(PublicString("s2"), "back");
  EXPECT_EQ(ParagraphCount("Story"), 1);
  // Invalidating the whole window makes the frames paint once more, outside the script's own
  // edits.
  InvalidateRect(frame_->Window(), nullptr, FALSE);
  RunFor(100);
  EXPECT_TRUE(Alive());
}

TEST_F(ScriptTextTest, FormulaGroupStandsBeforeTheCharacter) {
  ASSERT_TRUE(PlayProgram("ChangeTextByFormu(\"Story\", 1, 2, 1, \"x+1\", 0)\nUpdateChange()"));
  std::vector<uint16_t> group;
  {
    // The expected group is built from a separate record with the same formula. The record ends
    // with this block, so from here on the group serves only as units to compare and nothing may
    // follow the handle in it.
    TechObjINFO record(u"x+1");
    MakeFormulaToken(group, record);
  }
  // Character 2, the "e", is replaced, so the group must stand between "h" and "llo".
  Units expected{'h'};
  expected.insert(expected.end(), group.begin(), group.end());
  const Units rest = Ascii("llo");
  expected.insert(expected.end(), rest.begin(), rest.end());
  Units got = ParagraphUnits("Story", 0);
  // Units 5-10 hold the record's values, its text handle among them, which differs per record.
  ASSERT_EQ(got.size(), expected.size());
  // The sizes must be equal before this copy, since it writes into the paragraph's units by index.
  // The end is exclusive, so units 5 to 10 are overwritten. "h" is unit 0, which makes these units
  // 4 to 9 of the group; the rest of the group is still compared.
  std::copy(expected.begin() + 5, expected.begin() + 11, got.begin() + 5);
  EXPECT_EQ(got, expected);
  // The comparison above has tied these leading units to the ones in the paragraph, so checking
  // them in the built group is enough.
  ASSERT_EQ(group[0], kGroupField);
  EXPECT_EQ(group[1], 7200);
}

}  // namespace
