#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "text/line_break.h"
#include "text/line_pool.h"
#include "text/split_group.h"
#include "text/token_stream.h"

namespace {

SpacingRECORD Record(std::initializer_list<std::pair<size_t, int32_t>> values) {
  SpacingRECORD r{};
  for (auto [i, v] : values) r[i] = v;
  return r;
}

TEST(DistributionLevels, TableOfCases) {
  struct Case {
    const char* what;
    SpacingRECORD sums;
    int32_t slack;
    int level;
    int32_t slackAfter, total;
  };
  const Case cases[] = {
      {"fills take any free space", Record({{6, 50}, {11, 2}}), 30, kLevelFill, 30, 2},
      {"the first stretch level covers", Record({{6, 40}, {7, 100}}), 30, 0, 30, 40},
      {"the second level gets what the first leaves", Record({{6, 10}, {7, 100}}), 30, 1, 20, 100},
      {"an empty level in between is passed", Record({{6, 10}, {8, 5}, {10, 50}}), 30, 4, 15, 50},
      {"stretch used up: the first weight", Record({{6, 10}, {12, 384}, {13, 768}}), 30, kLevelFirstWeight, 20, 384},
      {"no first weight: the second", Record({{6, 10}, {13, 768}}), 30, kLevelSecondWeight, 20, 768},
      {"nothing to spread", Record({}), 30, kLevelFill, 30, 0},
      {"shrink of the first level covers", Record({{1, -12}}), -10, kLevelFirstShrink, -10, -12},
      {"shrink over two levels", Record({{1, -4}, {3, -20}}), -10, kLevelFirstShrink + 2, -6, -20},
      {"shrink that cannot cover", Record({{1, -4}, {5, -5}}), -10, kLevelNoShrink, -10, 0},
  };
  for (const Case& c : cases) {
    int32_t slack = c.slack, total = -1;
    EXPECT_EQ(ChooseDistributionLevel(c.sums, &slack, &total), c.level) << c.what;
    EXPECT_EQ(slack, c.slackAfter) << c.what;
    EXPECT_EQ(total, c.total) << c.what;
  }
}

// A line's gaps, spread at the level chosen for them, take up exactly the slack.
TEST(DistributionLevels, GapsTakeUpTheWholeSlack) {
  const std::vector<SpacingRECORD> gaps = {Record({{6, 4}, {12, 192}}), Record({{13, 192}}),
                                           Record({{6, 4}, {12, 192}}), Record({{6, 3}, {12, 192}}),
                                           Record({{1, -2}, {6, 4}, {12, 192}})};
  SpacingRECORD sums{};
  for (const SpacingRECORD& g : gaps) AddSpacingRecord(&sums, g, 10);
  for (int32_t slack : {0, 5, 11, 17, 100, -1, -2, -5}) {
    int32_t d = slack, total = 0;
    const int level = ChooseDistributionLevel(sums, &d, &total);
    LineJUSTIFY j(uint8_t(kAlignJustify + 16 * level), d, total);
    int32_t given = 0;
    for (const SpacingRECORD& g : gaps) given += j.Before(g);
    if (level == kLevelNoShrink) EXPECT_EQ(given, 0) << slack;
    else EXPECT_EQ(given, slack) << slack << " at level " << level;
  }
  // A line that is not justified adds nothing.
  LineJUSTIFY natural(kAlignNatural, 40, 12);
  EXPECT_EQ(natural.Before(gaps[0]), 0);
  EXPECT_EQ(natural.Fill(), 0);
  // Fills share the slack among themselves.
  LineJUSTIFY fills(kAlignJustify + 16 * kLevelFill, 7, 2);
  EXPECT_EQ(fills.Fill() + fills.Fill(), 7);
}

TEST(PairSpacing, RecordsOfTheFormatsKinds) {
  const ParaFORMAT defaults;
  ParaFORMAT f = defaults;  // shrink and stretch relative to the spacing, as the state holds them
  for (size_t i = 0; i < kSpacingKinds; ++i) {
    f.SpacingLow[i] = std::min(defaults.SpacingLow[i] - defaults.Spacing[i], 0);
    f.SpacingHigh[i] = std::max(defaults.SpacingHigh[i] - defaults.Spacing[i], 0);
  }
  auto item = [](uint8_t cls, int32_t advance) {
    MeasuredITEM m;
    m.cls = cls;
    m.advance = advance;
    return m;
  };
  const uint32_t options = ClassOptionWord(0x40F);
  SpacingRECORD r;
  // After a space: its factor, shrink (a quarter) and stretch (a half) of its advance, first weight.
  AdjacentRunSpacing(&r, f, 5, 16, item(kClassSpace, 8), item(kClassLatin, 9));
  EXPECT_EQ(r, Record({{1, -2}, {6, 4}, {12, 192}}));
  // Two letters: kind 1, nothing to shrink or stretch, the second weight.
  AdjacentRunSpacing(&r, f, 5, 16, item(kClassLatin, 9), item(kClassLatin, 9));
  EXPECT_EQ(r, Record({{13, 192}}));
  // Two ideographs: kind 0 with its small shrink and stretch, first weight 768.
  AdjacentRunSpacing(&r, f, 5, 1600, item(kClassIdeograph, 1600), item(kClassIdeograph, 1600));
  EXPECT_EQ(r, Record({{5, -48}, {10, 47}, {12, 768}}));
  // An ideographic full stop before an ideograph with spacing table 5: half a width size more,
  // all of it shrinkable at level 3.
  const uint8_t stop = CharClassOf(0x3002, options);
  AdjacentRunSpacing(&r, f, 5, 16, item(stop, 16), item(kClassIdeograph, 16));
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(r[3], -8);
  // No language adjustment below table 3.
  AdjacentRunSpacing(&r, f, 2, 16, item(stop, 16), item(kClassIdeograph, 16));
  EXPECT_EQ(r[0], 0);
  // Fills and tabs have no spacing.
  AdjacentRunSpacing(&r, f, 5, 16, item(kClassLatin, 9), item(kClassFill, 0));
  EXPECT_EQ(r, SpacingRECORD{});
  // Spacing never takes back more than half the advance before it.
  ParaFORMAT tight = f;
  tight.Spacing[1] = -0x4000;
  AdjacentRunSpacing(&r, tight, 5, 16, item(kClassLatin, 10), item(kClassLatin, 10));
  EXPECT_EQ(r[0], -5);
  // An annotation's overhang into the gap sets the least spacing; stretch pays for it.
  MeasuredITEM wide = item(kClassIdeograph, 16);
  wide.rightOverhang = 6;
  AdjacentRunSpacing(&r, f, 5, 1600, wide, item(kClassIdeograph, 16));
  EXPECT_EQ(r[0], 6);
  EXPECT_EQ(r[5], 0);
  EXPECT_EQ(r[10], 41);
}

TEST(PairSpacing, EndSqueezeOfFullStops) {
  EXPECT_EQ(PunctuationSqueeze(kClassFullStop | kClassWideBit, 16, 5, false), 8);
  EXPECT_EQ(PunctuationSqueeze(kClassFullStop, 16, 3, true), -8);
  EXPECT_EQ(PunctuationSqueeze(kClassFullStop, 16, 3, false), 0);
  EXPECT_EQ(PunctuationSqueeze(kClassClosing, 16, 5, true), 0);
}

TEST(ContextClasses, BracketsAroundSplitGroupsAndDigitSeparators) {
  const uint32_t options = ClassOptionWord(0x40F);
  auto at = [&](const std::vector<uint16_t>& u, size_t i) {
    return ContextCharClass(u.data() + i, u.data(), u.data() + u.size(), i > 0, options);
  };
  const std::vector<uint16_t> group = {'x', '(', kGroupItem, 258, 'a', 'b', kGroupEnd, ')', 'y'};
  EXPECT_EQ(at(group, 1), kClassGroupOpen);
  EXPECT_EQ(at(group, 7), kClassGroupClose);
  // An ordinary group gives ordinary brackets.
  const std::vector<uint16_t> plain = {'(', kGroupItem, 7, 'a', kGroupEnd, ')'};
  EXPECT_EQ(ClassOf(at(plain, 0)), kClassOpening);
  EXPECT_EQ(ClassOf(at(plain, 5)), kClassClosing);
  // ',' between digits is a digit, also across a format token; not at the text's start.
  const std::vector<uint16_t> number = {'1', kTokenByte, 3 + 256, kTokenByte, ',', '0', ',', 'a'};
  EXPECT_EQ(at(number, 4), kClassDigit);
  EXPECT_NE(at(number, 6), kClassDigit);
  const std::vector<uint16_t> leading = {',', '0'};
  EXPECT_NE(at(leading, 0), kClassDigit);
  const std::vector<uint16_t> apostrophe = {'d', '\'', 't'};
  EXPECT_EQ(at(apostrophe, 1), kClassDigit);
}

// Entries of equal characters, breakable after each one when `breakable`.
std::vector<SplitENTRY> Entries(int n, int32_t advance, bool breakable) {
  std::vector<SplitENTRY> e(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    e[size_t(i)].start = i * advance;
    e[size_t(i)].end = (i + 1) * advance;
    e[size_t(i)].unit = 'a';
    e[size_t(i)].breakAfter = breakable;
  }
  return e;
}

TEST(SplitGroups, BalancedBreaksKeepTheWidestLineNarrow) {
  std::vector<int> ends;
  EXPECT_EQ(BalanceSplit(Entries(6, 10, true), 2, &ends), 30);
  EXPECT_EQ(ends, (std::vector<int>{3, 6}));
  EXPECT_EQ(BalanceSplit(Entries(7, 10, true), 3, &ends), 30);
  EXPECT_EQ(ends.back(), 7);
  EXPECT_LE(ends.size(), 3u);
  // Without breaks the text stays one line.
  EXPECT_EQ(BalanceSplit(Entries(5, 10, false), 4, &ends), 50);
  EXPECT_EQ(ends, (std::vector<int>{5}));
  EXPECT_EQ(FitCandidates(Entries(6, 10, true), 1, 35), 4);
  EXPECT_EQ(FitCandidates(Entries(6, 10, false), 0, 35), 0);
  EXPECT_EQ(BalanceSplit({}, 3, &ends), 0);
}

// The largest group with the most lines a sub-kind can ask for: the search ends, and quickly.
TEST(SplitGroups, TheLargestGroupIsBalancedWithoutDeepSearch) {
  std::vector<int> ends;
  const std::vector<SplitENTRY> e = Entries(kMaxSplitCharacters, 7, true);
  const int32_t widest = BalanceSplit(e, kSplitGroupLastKind - kSplitGroupFirstKind, &ends);
  EXPECT_EQ(widest, 7 * ((kMaxSplitCharacters + 254) / 255));
  EXPECT_EQ(ends.back(), kMaxSplitCharacters);
  EXPECT_LE(ends.size(), 255u);
  EXPECT_EQ(BalanceSplit(e, 1 << 30, &ends), 7);
}

TEST(SplitGroups, FoundByTheirSubKind) {
  SplitGROUP g;
  const std::vector<uint16_t> two = {kGroupItem, 258, 'a', 'b', kGroupEnd, 'c'};
  ASSERT_TRUE(FindSplitGroup(two.data(), two.data() + two.size(), &g));
  EXPECT_EQ(g.lines, 2);
  EXPECT_EQ(g.text, two.data() + 2);
  EXPECT_EQ(g.end, two.data() + 5);
  const std::vector<uint16_t> one = {kGroupItem, 256, 'x', kGroupSeparator, kSplitTextMark, 'a', kGroupEnd};
  ASSERT_TRUE(FindSplitGroup(one.data(), one.data() + one.size(), &g));
  EXPECT_EQ(g.lines, 1);
  EXPECT_EQ(g.text, one.data() + 5);
  const std::vector<uint16_t> unclosed = {kGroupItem, 258, 'a'};
  EXPECT_FALSE(FindSplitGroup(unclosed.data(), unclosed.data() + unclosed.size(), &g));
  const std::vector<uint16_t> other = {kGroupItem, 7, 'a', kGroupEnd};
  EXPECT_FALSE(FindSplitGroup(other.data(), other.data() + other.size(), &g));
}

TEST(PairSpacing, ClassPairSpacingOfValuesAndFactors) {
  const SpacingVALUES values = {1, 2, 4, 0x4000, 8};
  // two letters: kind 1; an ideographic full stop before an ideograph: kind 0 and, with table 5,
  // half the width size more
  EXPECT_EQ(ClassPairSpacing(values, kClassLatin, kClassLatin, 5, 16), 2);
  const uint8_t stop = CharClassOf(0x3002, ClassOptionWord(0x40F));
  EXPECT_EQ(ClassPairSpacing(values, stop, kClassIdeograph, 5, 16), 1 + 8);
  EXPECT_EQ(ClassPairSpacing(values, stop, kClassIdeograph, 2, 16), 1);
  const SpacingVALUES factors = {0, 0x4000, 0, 0x4000, 0};
  EXPECT_EQ(ClassPairSpacingFixed(32, factors, kClassLatin, kClassLatin, 5), 32);
  EXPECT_EQ(ClassPairSpacingFixed(32, factors, stop, kClassIdeograph, 5), 16);
  int32_t out[5];
  const int32_t in[5] = {10, -10, 0, 100, 7};
  ScaleMetricBlock(out, in, 0x2000, 2);
  EXPECT_EQ(std::vector<int32_t>(out, out + 5), (std::vector<int32_t>{6, -4, 1, 51, 4}));
}

}  // namespace

namespace {

// The normal spacing of a pair and the least it may shrink to.
TEST(PairSpacing, NormalSpacingWithItsMinimum) {
  const ParaFORMAT defaults;
  ParaFORMAT f = defaults;  // shrink and stretch relative to the spacing, as the state holds them
  for (size_t i = 0; i < kSpacingKinds; ++i) {
    f.SpacingLow[i] = std::min(defaults.SpacingLow[i] - defaults.Spacing[i], 0);
    f.SpacingHigh[i] = std::max(defaults.SpacingHigh[i] - defaults.Spacing[i], 0);
  }
  const uint8_t stop = CharClassOf(0x3002, ClassOptionWord(0x40F));
  struct Case {
    const char* what;
    int table;
    int32_t size, previousAdvance;
    uint8_t left, right;
    int32_t normal, minimum;
  };
  const Case cases[] = {
      {"after a space: a quarter of its advance may go", 5, 16, 8, kClassSpace, kClassLatin, 0, -2},
      {"two letters: nothing to shrink", 5, 16, 9, kClassLatin, kClassLatin, 0, 0},
      {"two ideographs: the small shrink of kind 0", 5, 1600, 1600, kClassIdeograph, kClassIdeograph, 0, -48},
      {"a full stop's blank half may all go, and the small shrink of kind 0", 5, 16, 16, stop, kClassIdeograph, 8, -1},
      {"no language adjustment below table 3", 2, 16, 16, stop, kClassIdeograph, 0, -1},
      {"fills have no spacing", 5, 16, 9, kClassLatin, kClassFill, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t minimum = 99;
    EXPECT_EQ(PairSpacingWithMin(&minimum, f, c.table, c.size, c.previousAdvance, c.left, c.right), c.normal)
        << c.what;
    EXPECT_EQ(minimum, c.minimum) << c.what;
  }
  EXPECT_EQ(PairSpacingWithMin(nullptr, f, 5, 16, 16, stop, kClassIdeograph), 8);
}

// A line of a split group that ends at a hyphenation point is a hyphen wider; one that ends
// with the group is not.
TEST(SplitGroups, HyphenatedLineEndsTakeTheHyphen) {
  std::vector<SplitENTRY> e(4);
  for (int i = 0; i < 4; ++i) {
    e[size_t(i)].start = 10 * i;
    e[size_t(i)].end = 10 * i + 10;
  }
  e[1].breakAfter = e[1].hyphenAfter = true;
  e[1].hyphen = 4;
  e[3].hyphenAfter = true;
  e[3].hyphen = 4;
  EXPECT_EQ(SegmentWidth(e, 0, 2), 24);
  EXPECT_EQ(SegmentWidth(e, 2, 4), 20);
  EXPECT_EQ(FitCandidates(e, 0, 23), 0);
  EXPECT_EQ(FitCandidates(e, 0, 24), 2);
  std::vector<int> ends;
  EXPECT_EQ(BalanceSplit(e, 2, &ends), 24);
  EXPECT_EQ(ends, (std::vector<int>{2, 4}));
}

}  // namespace
