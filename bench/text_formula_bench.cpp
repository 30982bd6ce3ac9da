// Formulas laid out and drawn against plain text runs of the same unit count drawn glyph by
// glyph through the same DrawChar, both into one memory surface in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "platform/surface.h"
#include "text/formula.h"

namespace {

// Times 1000 formula layouts and draws against plain glyph runs of equal length, and prints the
// ratio of the two times. The font name hook and the work arena are set up first, then the vector
// fonts, then one surface and device that both sides draw on. The formula side parses, lays out
// and draws each source string; the plain side takes only the lengths of those strings and cycles
// through a sentence of its own. Both walk the same grid of positions.
std::string FontDir(const char* name) { return std::string(CV_FONT_DIR) + "/" + name; }

const char* const kFormulas[] = {
    "x = {-b\\pm\\sqrt{b^2-4ac}} \\over {2a}",
    "\\int_0^1 f(x)\\,dx = \\frac{1}{2}",
    "\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}",
    "\\left( \\matrix{a & b \\cr c & d} \\right)",
    "\\lim_{x\\rightarrow 0} \\frac{\\sin x}{x} = 1",
    "\\overline{AB} + \\overdot{x} = \\root{3}{y} + \\overbrace{abc} - \\underbrace{xyz}",
    "e^{i\\pi} + 1 = 0, \\alpha_i^2 \\leq \\beta",
    "\\cases{1 & x > 0 \\cr 0 & x \\leq 0}",
    "\\division{12}{144} \\stackrel{def}{=} \\scale{2}{z}",
    "a_{n+1} = a_n + \\frac{1}{a_n^2}",
};
constexpr const char kPlain[] = "The quick brown fox jumps over the lazy dog and the dog sleeps on";

void BM_FormulaVsPlainRuns(benchmark::State& state) {
  SetFontFileNameHook(FontDir);
  InitWorkArena(kWorkArenaBytes);
  if (!LoadVectorFontDirectory()) {
    // The return is needed as well: SkipWithError only marks the run as failed and does not leave
    // the function.
    state.SkipWithError("font files missing");
    return;
  }
  platform::Surface surface(1600, 1200, 0xFFFFFF);
  SoftDC dc(&surface);
  constexpr int kCount = 1000;
  std::vector<std::u16string> sources;
  for (int i = 0; i < kCount; ++i) {
    const std::string s = kFormulas[i % std::size(kFormulas)];
    // Widens each byte to one 16-bit unit, which holds only while the formulas stay ASCII. The
    // table repeats, so source 13 is formula 3.
    sources.emplace_back(s.begin(), s.end());
  }
  FormulaSTYLE style;
  style.w = style.h = 24;
  style.secondFont = 0x05FF0D2A;
  // CV_FORMULA_PNG=path: each formula drawn once, large, into a picture to look at.
  if (const char* png = std::getenv("CV_FORMULA_PNG")) {
    platform::Surface sheet(900, 90 * int(std::size(kFormulas)), 0xFFFFFF);
    SoftDC sheetDc(&sheet);
    FormulaSTYLE big = style;
    big.w = big.h = 40;
    for (size_t i = 0; i < std::size(kFormulas); ++i) {
      const std::string s8 = kFormulas[i];
      const std::u16string s(s8.begin(), s8.end());
      const FormulaLAYOUT l = LayoutFormula(reinterpret_cast<const uint16_t*>(s.data()), s.size(), big);
      DrawFormulaLayout(&sheetDc, l, big, 20, 25 + 90 * int(i), 0);
    }
    platform::SavePng(sheet, png);
  }
  for (auto _ : state) {
    // Cleared again inside the timed lambda, so that repeated runs leave the total of one run, not
    // a sum over them all.
    size_t units = 0;
    const double ours = BestMs(5, [&] {
      units = 0;
      for (int i = 0; i < kCount; ++i) {
        const std::u16string& s = sources[size_t(i)];
        const FormulaLAYOUT l = LayoutFormula(reinterpret_cast<const uint16_t*>(s.data()), s.size(), style);
        // Four columns and twelve rows, then the grid is drawn over again: i = 53 gives column 1
        // and row 13 % 12 = 1, so x = 400 and y = 150.
        DrawFormulaLayout(&dc, l, style, 20 + (i % 4) * 380, 60 + (i / 4 % 12) * 90, 0);
        units += s.size();
      }
    });
    const double peer = BestMs(5, [&] {
      SetCharSize(&dc, 24, 24);
      SelectFont(&dc, 0, 0x05FF0D2A);
      const TextATTRIBUTES a = TextAttributesOf(&dc);
      for (int i = 0; i < kCount; ++i) {
        const size_t n = sources[size_t(i)].size();
        int x = 20 + (i % 4) * 380;
        const int y = 60 + (i / 4 % 12) * 90;
        for (size_t k = 0; k < n; ++k) {
          // The - 1 leaves out the closing NUL, so a run longer than the sentence wraps from its
          // last letter to its first.
          const uint16_t c = uint8_t(kPlain[k % (sizeof kPlain - 1)]);
          dc.DrawChar(x, y, c);
          x += GetCharAdvance(c, &a);
        }
      }
    });
    // Both values are times, so peer / ours above 1 means the formulas were faster.
    std::printf("bench formula_layout_draw ratio=%.2f ours=%.0fformulas/s peer=plain_runs:%.0fruns/s\n", peer / ours,
                kCount / ours * 1000, kCount / peer * 1000);
    std::printf("bench formula_units ratio=%.2f ours=%.0funits/s peer=plain_runs:%.0funits/s\n", peer / ours,
                double(units) / ours * 1000, double(units) / peer * 1000);
  }
  FreeVectorFontDirectory();
}
BENCHMARK(BM_FormulaVsPlainRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
