/*
 * Runs formula sources through the reader, the layout and the drawing code and checks sizes and
 * positions. A source string becomes 16-bit units, the layout turns them into a box, and drawing
 * it into a recording context yields a list of calls instead of pixels. Many checks compare two
 * formulas with each other and so need no fixed pixel values. Layout and drawing must get the same
 * character size, here 64. Later tests use positions from a data file and fonts made by the build.
 */
#include "text/formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "graphics/gdi/vectorfont.h"
#include "tests/text/formula_recorder.h"

namespace {

// Each char becomes one unit without decoding, so sources have to stay ASCII.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

FormulaSTYLE Style(int size = 64) {
  FormulaSTYLE s;
  s.w = s.h = size;
  return s;
}

// The units die when this returns, so the layout handed back must not point into them.
FormulaLAYOUT Lay(const std::string& source, int size = 64) {
  const std::u16string u = U(source);
  return LayoutFormula(reinterpret_cast<const uint16_t*>(u.data()), u.size(), Style(size));
}

std::vector<RecordedCALL> Draw(const std::string& source, int x = 1000, int y = 1000) {
  RecordingDC dc;
  const FormulaLAYOUT l = Lay(source);
  DrawFormulaLayout(&dc, l, Style(), x, y, 0);
  return dc.calls;
}

void ExpectSameBox(const FormulaBOX& a, const FormulaBOX& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.above, b.above);
  EXPECT_EQ(a.below, b.below);
}

uint32_t Tok(const std::string& source, size_t* consumed = nullptr) {
  const std::u16string u = U(source);
  FormulaREADER r;
  r.units = reinterpret_cast<const uint16_t*>(u.data());
  r.length = u.size();
  const uint32_t t = NextFormulaToken(r, 0);
  if (consumed) *consumed = r.pos;
  return t;
}

TEST(FormulaSymbols, TableIsSortedWithEveryEntry) {
  size_t n = 0;
  const FormulaSYMBOL* t = SortFormulaSymbols(&n);
  ASSERT_EQ(n, kFormulaSymbolCount);
  for (size_t i = 1; i < n; ++i) EXPECT_LE(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
}

TEST(FormulaReader, LongestCommandWinsAndBlanksSeparate) {
  size_t used = 0;
  // \sinh takes five units and \sin four; the blank ends the command, so the h in the second
  // source is left for the next token.
  EXPECT_EQ(Tok("\\sinh x", &used), FormulaToken(kFormulaFunction, 1, 0));
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(Tok("\\sin h", &used), FormulaToken(kFormulaFunction, 1, 0));
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(Tok("\\not\\leq"), 0x2270u);
  EXPECT_EQ(Tok("\\not<"), 0x226Eu);
  EXPECT_EQ(Tok("\\tiint"), FormulaToken(kFormulaIntegral, 129, 0));
  EXPECT_EQ(Tok("\\lamda"), 0x03BBu);  // the table's own spelling
  EXPECT_EQ(Tok("\\dagger"), 0x0086u);
  EXPECT_EQ(Tok("\\f{"), 0x007Bu);
  EXPECT_EQ(Tok("\\{"), 0x23F6u);
  EXPECT_EQ(Tok("  ("), 0x23F2u);
  EXPECT_EQ(Tok("-"), 0x2212u);
  EXPECT_EQ(Tok("|"), 0x21F1u);
  EXPECT_EQ(Tok("\\qq"), uint32_t('q'));  // unknown: the backslash is dropped
  // The end of input reads as a closing group, so running out of units ends a group just as a
  // brace would.
  EXPECT_EQ(Tok(""), FormulaToken(kFormulaGroupClose, 0, 0));
  // A token of another context is refused and not consumed.
  EXPECT_EQ(Tok("^2", &used), uint32_t(kFormulaNothing));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(Tok("\\over", &used), uint32_t(kFormulaNothing));
}

TEST(FormulaLayout, EveryCommandParsesAndLaysOut) {
  size_t n = 0;
  const FormulaSYMBOL* t = SortFormulaSymbols(&n);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(t[i].name);
    for (const char* tail : {"", "{a}{b}{c}", "_1^2 x", "{x\\cr y}rl"}) {
      const FormulaLAYOUT l = Lay(std::string("x\\") + t[i].name + tail);
      EXPECT_FALSE(l.cut);
      EXPECT_GT(l.box.width, 0);
      RecordingDC dc;
      DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
      for (const RecordedCALL& c : dc.calls)
        if (c.what == 'c') { EXPECT_GE(std::min(c.w, c.h), 1); }
    }
  }
}

TEST(FormulaLayout, OverLaysOutAsFrac) {
  const FormulaLAYOUT a = Lay("a\\over b"), b = Lay("\\frac{a}{b}");
  ExpectSameBox(a.box, b.box);
  EXPECT_EQ(Draw("a\\over b"), Draw("\\frac{a}{b}"));
  // The braces limit \over to a^2 and b; without them x+ would join the numerator.
  EXPECT_EQ(Draw("x+{a^2\\over b}"), Draw("x+\\frac{a^2}{b}"));
  // The numerator above the bar, the denominator below it.
  const auto calls = Draw("\\frac{a}{b}");
  auto find = [&](uint16_t code) { return *std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.code == code; }); };
  // y grows downwards, so a smaller y is higher. 0x23F1 is the fraction bar, which is drawn as a
  // character.
  EXPECT_LT(find('a').y, find(0x23F1).y);
  EXPECT_GT(find('b').y, find('a').y + 32);
  EXPECT_GT(a.box.above, 0);
  EXPECT_GT(a.box.below, 0);
}

TEST(FormulaLayout, ScriptOrderDoesNotMatter) {
  for (const auto& [p, q] : std::vector<std::pair<std::string, std::string>>{
           {"a^2_i", "a_i^2"}, {"\\int_0^1 x", "\\int^1_0 x"}, {"\\sum_{k=1}^n k", "\\sum^n_{k=1} k"},
           {"f^{\\frac{1}{2}}_{x_0}", "f_{x_0}^{\\frac{1}{2}}"}}) {
    SCOPED_TRACE(p);
    ExpectSameBox(Lay(p).box, Lay(q).box);
    auto a = Draw(p), b = Draw(q);
    // The order of the calls may follow the order in the source, so they are compared as sorted
    // lists.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
  // A superscript raises the box, a subscript lowers it.
  EXPECT_GT(Lay("a^{\\frac{1}{2}}").box.above, Lay("a").box.above);
  const auto raised = Draw("a^2");
  ASSERT_EQ(raised.size(), 2u);
  // Both y values are cell tops. The 2 may start up to 15 pixels below the top of the a and still
  // count as raised, because its cell is shorter.
  EXPECT_LT(raised[1].y, raised[0].y + 64 / 4);
  EXPECT_GT(Lay("a_2").box.below, Lay("a").box.below);
}

TEST(FormulaLayout, ScaleChangesOnlyTheNextItem) {
  const int32_t x = Lay("x").box.width, xx = Lay("xx").box.width;
  EXPECT_EQ(Lay("\\scale{2}x").box.width, 2 * x);
  // The second x adds as much as it does in a plain xx, so the scale has ended after one item.
  EXPECT_EQ(Lay("\\scale{2}xx").box.width - Lay("\\scale{2}x").box.width, xx - x);
  EXPECT_EQ(Lay("\\scale{}x").box.width, x);
  ExpectSameBox(Lay("\\scale{}x").box, Lay("x").box);
  // A second number scales the height, centred on the line.
  const FormulaLAYOUT tall = Lay("\\scale{1,3}x");
  EXPECT_EQ(tall.box.width, x);
  // Three times 64 is 192; the extra 128 is split evenly, and above and below count only what lies
  // outside the 64-pixel line.
  EXPECT_EQ(tall.box.above, 64);
  EXPECT_EQ(tall.box.below, 64);
}

TEST(FormulaLayout, BlanksAndEmptyGroupsHaveWidthOne) {
  EXPECT_EQ(Lay("").box.width, 1);
  EXPECT_EQ(Lay("   ").box.width, 1);
  EXPECT_EQ(Lay("{}").box.width, 1);
  EXPECT_EQ(Lay("a{}").box.width, Lay("a").box.width + 1);
}

TEST(FormulaLayout, DrawnPiecesStayInsideTheBox) {
  for (const char* f : {"\\frac{a}{b}", "x^2_i", "\\sqrt{x+1}", "\\root{3}{x}", "\\left( {a\\over b} \\right)",
                        "\\matrix{a&b\\cr c&d}", "\\sum_{i=1}^{n} i^2", "\\int_0^1 f(x)dx", "\\stackrel{a}{=}",
                        "\\overline{ab}", "\\overdot{x}", "\\division{3}{12}", "\\malign{\\frac{1}{2}}",
                        "\\scale{2,2}{y}", "\\phantom{x}y", "\\overbrace{abc}", "\\matrixj{a&bb\\cr ccc&d}"}) {
    SCOPED_TRACE(f);
    const FormulaLAYOUT l = Lay(f);
    RecordingDC dc;
    DrawFormulaLayout(&dc, l, Style(), 1000, 1000, 0);
    ASSERT_FALSE(dc.calls.empty());
    // The line cell runs from 1000 to 1064. The box's above is measured up from its top and below
    // down from its bottom, which is why only the bottom adds 64.
    const int top = 1000 - l.box.above, bottom = 1000 + 64 + l.box.below, right = 1000 + l.box.width;
    // Accent bases are measured by their ink, not their cells.
    const int slack = std::strncmp(f, "\\over", 5) == 0 ? 64 * 69 / 256 : 1;
    for (const RecordedCALL& c : dc.calls) {
      if (c.what != 'c' || c.code == 0x23F6 || c.code == 0x23F7) continue;
      EXPECT_GE(c.x, 1000 - 1) << char(c.code);
      EXPECT_LE(c.x, right) << char(c.code);
      if (c.code == 0x23F1) {  // the rule: its bar lies on the font's axis
        // For a cell of 64 the bar lies 64 * 141 / 256 = 35 pixels below the cell's top; the cell
        // itself may stick out of the box.
        const int bar = c.y + c.h * 141 / 256;
        EXPECT_GE(bar, top - 1);
        EXPECT_LE(bar, bottom + 1);
        continue;
      }
      EXPECT_GE(c.y, top - slack) << char(c.code);
      EXPECT_LE(c.y + c.h, bottom + slack) << char(c.code);
    }
    for (const POINT& p : dc.points) {
      EXPECT_GE(p.y, top - 1);
      EXPECT_LE(p.y, bottom + 1);
      EXPECT_LE(p.x, right + 1);
    }
  }
  // A phantom takes its space and draws nothing.
  EXPECT_EQ(Lay("\\phantom{x}y").box.width, Lay("xy").box.width);
  EXPECT_EQ(Draw("\\phantom{x}y").size(), 1u);
}

TEST(FormulaLayout, IntegralGrowsWithItsLimits) {
  const FormulaLAYOUT plain = Lay("\\int x"), tall = Lay("\\int_{\\frac{a}{b}}^{\\frac{c}{d}} x");
  EXPECT_GT(tall.box.above, plain.box.above);
  EXPECT_GE(plain.box.above, 64 / 4);
  const auto calls = Draw("\\int_{\\frac{a}{b}}^{c} x");
  const auto it = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.code == 0x222B; });
  ASSERT_NE(it, calls.end());
  EXPECT_GT(it->h, 64);
}

TEST(FormulaLayout, DelimitersStretchToTheContent) {
  const auto calls = Draw("\\left( \\matrix{a\\cr b\\cr c} \\right)");
  int stretched = 0;
  for (const RecordedCALL& c : calls)
    if (c.code == 0x23F2 || c.code == 0x23F3) {
      EXPECT_GT(c.h, 2 * 64);
      // \left stretches the height alone, so the width stays at 64, while \leftp below widens the
      // sign too.
      EXPECT_EQ(c.w, 64);
      ++stretched;
    }
  EXPECT_EQ(stretched, 2);
  for (const RecordedCALL& c : Draw("\\leftp( \\matrix{a\\cr b\\cr c} \\rightp)"))
    if (c.code == 0x23F2) { EXPECT_GT(c.w, 64); }
}

// Zero and negative scales, and every construct that divides by a height under them.
TEST(FormulaLayout, ZeroScalesKeepSizesAboveZero) {
  for (const char* f : {"\\scale{0}x", "\\scale{-2,-2}{\\sqrt{x}}", "\\scale{0,0}{\\int_0^1 x}",
                        "\\scale{0,0}{\\left( x \\right)}", "\\scale{0,0}{\\leftp( {a\\over b} \\rightp)}",
                        "\\scale{0,0}{\\frac{a}{b}}", "\\scale{0,0}{\\uppere{~}{abc}}", "\\scale{0,0}{\\matrix{a&b\\cr c}}",
                        "\\scale{0,0}{\\root{3}{\\division{a}{b}}}"}) {
    SCOPED_TRACE(f);
    const FormulaLAYOUT l = Lay(f);
    EXPECT_FALSE(l.cut);
    RecordingDC dc;
    DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
    for (const RecordedCALL& c : dc.calls)
      if (c.what == 'c') { EXPECT_GE(std::min(c.w, c.h), 1); }
  }
  // Both scales come out at the same smallest width; 64 * 0.0001 is far below one pixel.
  EXPECT_EQ(Lay("\\scale{0}x").box.width, Lay("\\scale{0.0001}x").box.width);
}

TEST(FormulaLayout, DeepNestingIsCutNotOverflowed) {
  // Each brace would nest one level deeper, so the layout has to stop and set cut before 100000
  // levels use up the stack.
  const FormulaLAYOUT deep = Lay(std::string(100000, '{') + "x");
  EXPECT_TRUE(deep.cut);
  const FormulaLAYOUT scripts = Lay(std::string(20000, '^') + "x");
  EXPECT_TRUE(scripts.cut);
  std::string roots;
  for (int i = 0; i < 5000; ++i) roots += "\\sqrt";
  EXPECT_TRUE(Lay(roots + "x").cut);
  // Integrals in their own limits are read ahead at each level: the item cap bounds the work.
  std::string integrals;
  // These are only 40 levels, yet if each one reads its limits twice the work doubles every time,
  // up to 2^40 passes.
  for (int i = 0; i < 40; ++i) integrals += "\\int_{";
  EXPECT_TRUE(Lay(integrals + "x").cut);
  // Nesting within the cap is laid out whole.
  const FormulaLAYOUT fine = Lay(std::string(20, '{') + "x" + std::string(20, '}') + "y");
  EXPECT_FALSE(fine.cut);
  EXPECT_EQ(fine.box.width, Lay("xy").box.width);
  RecordingDC dc;
  DrawFormulaLayout(&dc, deep, Style(), 0, 0, 0);
}

TEST(FormulaLayout, FontSwitchesTakeShortNamesAndNumbers) {
  auto second = [](const std::string& f) {
    RecordingDC dc;
    const FormulaLAYOUT l = Lay(f);
    DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
    // The context keeps the last font that drawing selected, which here is the font of the A.
    return dc.fontStyle;
  };
  EXPECT_EQ(uint32_t(second("\\efont{hvb}A")), 0x9789600Au);
  EXPECT_EQ(uint32_t(second("\\efont{HVB}A")), 0x9789600Au);
  EXPECT_EQ(uint32_t(second("\\efont{3}A")), 0x9619E00Au);
  EXPECT_EQ(uint32_t(second("\\efont{nosuchface}A")), 0u);
  EXPECT_EQ(uint32_t(second("\\rm A")), 0x05FF0D2Au);
  uint32_t id = 0;
  EXPECT_TRUE(FormulaFirstFontByShortName("ZK", &id));
  EXPECT_EQ(id, 0x50600000u);
  EXPECT_TRUE(FormulaFirstFontByNumber(9, &id));
  EXPECT_EQ(id, 0x72500000u);
  EXPECT_FALSE(FormulaSecondFontByNumber(26, &id));
}

TEST(FormulaLayout, RadicalFollowsItsTemplate) {
  RecordingDC dc;
  const FormulaLAYOUT l = Lay("\\sqrt{x}");
  DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
  // Paths add their points in drawing order, so indices 0 to 2 belong to the first stroke, whose
  // bar runs from point 0 to point 1.
  ASSERT_EQ(dc.points.size(), 9u);
  // The bar's right end runs over the radicand to the box's right edge.
  EXPECT_EQ(dc.points[0].x, l.box.width);
  EXPECT_EQ(dc.points[0].y, dc.points[1].y);
  EXPECT_NEAR(dc.points[0].y, -l.box.above, 2);  // the template's top row
  EXPECT_GT(dc.points[2].y, 60);  // the stroke reaches the cell's bottom
}

}  // namespace

namespace {

// Glyph origins (base line, left edge) in em, y up, by name and occurrence.
struct ORIGIN {
  // A single character, a plain - for U+2212, or "rule" for a fraction bar and a radical's bar.
  std::string name;
  double x, y;
};

std::vector<ORIGIN> OurOrigins(const std::string& source) {
  constexpr int kEm = 64, x0 = 1000, y0 = 1000;
  constexpr double kBaseLine = 819.0 / 1024;  // the vector faces' base line, down from the cell's top
  RecordingDC dc;
  const FormulaLAYOUT l = Lay(source, kEm);
  DrawFormulaLayout(&dc, l, Style(kEm), x0, y0, 0);
  std::vector<ORIGIN> out;
  size_t point = 0;
  for (const RecordedCALL& c : dc.calls) {
    // The reference base line is 1000 + 0.7998 * 64 = 1051.19. A half-size glyph with its top at
    // 1000 has its own at 1025.59, so it is stored 0.4 em up.
    const double baseY = y0 + kBaseLine * kEm;
    if (c.what == 's') {  // a radical: its five-point stroke starts at the bar's right end
      if (c.h == 5) out.push_back({"rule", 0, (baseY - dc.points[point + 1].y) / kEm});
      // All paths share one point list, so the index moves on by this path's count even when the
      // path adds no origin; otherwise a later radical would read the wrong points.
      point += size_t(c.h);
      continue;
    }
    if (c.what != 'c') continue;
    if (c.code == 0x23F1) {
      out.push_back({"rule", double(c.x - x0) / kEm, (baseY - (c.y + c.h * 141.0 / 256)) / kEm});
      continue;
    }
    const std::string name = c.code == 0x2212 ? "-" : std::string(1, char(c.code));
    out.push_back({name, double(c.x - x0) / kEm, (baseY - (c.y + kBaseLine * c.h)) / kEm});
  }
  return out;
}

// The same glyphs in both lists, matched by name and occurrence.
std::vector<std::pair<ORIGIN, ORIGIN>> Match(const std::vector<ORIGIN>& ours, const std::vector<ORIGIN>& theirs) {
  // The first unused glyph with the same name is taken, so the second x pairs with the second x,
  // and repeats need the same order in both lists. A glyph without a partner is left out, which
  // the caller notices by the count.
  std::vector<std::pair<ORIGIN, ORIGIN>> pairs;
  std::vector<bool> used(ours.size());
  for (const ORIGIN& t : theirs)
    for (size_t i = 0; i < ours.size(); ++i)
      if (!used[i] && ours[i].name == t.name) {
        used[i] = true;
        pairs.push_back({ours[i], t});
        break;
      }
  return pairs;
}

}  // namespace

// MathJax's placement of the same formulas (tests/text/data/formula_mathjax.txt): every pair of
// glyphs that MathJax sets clearly apart vertically is set apart the same way round here, by
// about as much; pieces stacked above one another in MathJax stay so here. The radical's bar is
// compared by its height only.
TEST(FormulaLayout, PlacementAgreesWithMathJax) {
  const std::string path = std::string(CV_SOURCE_DIR) + "/tests/text/data/formula_mathjax.txt";
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  char line[1024];
  int formulas = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    std::string text(line);
    const size_t tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string source = text.substr(0, tab);
    SCOPED_TRACE(source);
    std::vector<ORIGIN> theirs;
    char name[16];
    double x, y;
    // Entries are name:x:y parted by blanks. The width 15 leaves room for the closing zero in
    // name[16], and searching from p + 1 steps past a blank that p already stands on.
    for (const char* p = line + tab + 1; std::sscanf(p, " %15[^:]:%lf:%lf", name, &x, &y) == 3;) {
      theirs.push_back({name, x, y});
      p = std::strchr(p + 1, ' ');
      if (!p) break;
    }
    const auto pairs = Match(OurOrigins(source), theirs);
    ASSERT_EQ(pairs.size(), theirs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
      for (size_t j = i + 1; j < pairs.size(); ++j) {
        const double theirDy = pairs[j].second.y - pairs[i].second.y, ourDy = pairs[j].first.y - pairs[i].first.y;
        // Pairs closer than 0.15 em are skipped, since small differences could turn their order
        // round. For the rest a positive product means the same direction: 0.4 against 0.3 gives
        // 0.12, and the difference of 0.1 is inside the 0.5 limit.
        if (std::abs(theirDy) > 0.15) {
          EXPECT_GT(theirDy * ourDy, 0) << pairs[i].first.name << " against " << pairs[j].first.name;
          EXPECT_NEAR(ourDy, theirDy, 0.5) << pairs[i].first.name << " against " << pairs[j].first.name;
        }
        // A radical's bar is stored with x = 0, and its name does not tell it from a fraction bar,
        // so no bar is compared sideways.
        const bool bar = pairs[i].first.name == "rule" || pairs[j].first.name == "rule";
        const double theirDx = pairs[j].second.x - pairs[i].second.x, ourDx = pairs[j].first.x - pairs[i].first.x;
        if (!bar && std::abs(theirDx) > 0.15) {
          EXPECT_GT(theirDx * ourDx, 0) << pairs[i].first.name << " against " << pairs[j].first.name;
        }
      }
    ++formulas;
  }
  std::fclose(f);
  EXPECT_GE(formulas, 10);
}

namespace {
std::string InGenerated(const char* name) { return std::string(CV_BINARY_DIR) + "/player/" + name; }
}  // namespace

TEST(FormulaLayout, LongFontNamesAreLookedUpAmongTheVectorFaces) {
  if (!std::filesystem::exists(InGenerated("westfont.vct"))) GTEST_SKIP() << "font files not generated";
  // The hook has to be in place before the directory is loaded, because it supplies the file
  // paths.
  SetFontFileNameHook(InGenerated);
  ASSERT_EQ(LoadVectorFontDirectory(), 1);
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  const FontFileENTRY* face = nullptr;
  for (int i = 0; i < n && !face; ++i)
    if (index[i].record && !index[i].IsWindowsFont() && std::strlen(index[i].record->name) > 4) face = &index[i];
  ASSERT_NE(face, nullptr);
  RecordingDC dc;
  const FormulaLAYOUT l = Lay(std::string("\\efont{") + face->record->name + "}A");
  DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
  EXPECT_EQ(uint32_t(dc.fontStyle), face->fontId) << face->record->name;
  // The face points into the loaded index, so it is used before this call. The hook is global
  // state and is cleared for the tests that follow.
  FreeVectorFontDirectory();
  SetFontFileNameHook(nullptr);
}

TEST(FormulaLayout, HugeNumbersInArgumentsAreRefused) {
  // These values do not fit an int, and converting such a double to int is undefined in C++, so
  // they have to be limited first. What counts is that layout and drawing finish with a width
  // above 0.
  for (const char* f : {"\\cfont{99999999999999999999}x", "\\efont{-1e55}x", "\\scale{1e300,1e300}x",
                        "\\matrix{a\\scr{99999999999} b}99999999999c", "\\align{-1e308}{x}"}) {
    SCOPED_TRACE(f);
    RecordingDC dc;
    const FormulaLAYOUT l = Lay(f);
    DrawFormulaLayout(&dc, l, Style(), 0, 0, 0);
    EXPECT_GT(l.box.width, 0);
  }
}
