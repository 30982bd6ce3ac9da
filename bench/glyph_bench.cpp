// DrawChar glyphs per second (Latin, cache cold and warm) against FreeType loading and rendering
// the same glyphs in monochrome, both in the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_timing.h"
#include "graphics/core/devicecontext.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/texteffect.h"
#include "graphics/glyphdraw.h"

namespace {

std::string FontDir(const char* name) { return std::string(CV_FONT_DIR) + "/" + name; }
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const std::string kText = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void BM_DrawCharVsFreeType(benchmark::State& state) {
  SetFontFileNameHook(FontDir);
  InitWorkArena(kWorkArenaBytes);
  if (!LoadVectorFontDirectory()) {
    state.SkipWithError("font files missing");
    return;
  }
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  uint32_t sans = 0;
  for (int i = 0; i < n; ++i)
    if (std::strcmp(index[i].record->name, "Liberation Sans") == 0) sans = index[i].fontId;
  FT_Library ft;
  FT_Face face;
  FT_Init_FreeType(&ft);
  FT_New_Face(ft, kSans, 0, &face);
  DeviceCONTEXT dc;
  dc.width = 1920;
  dc.height = 1080;
  dc.InitDefaults();
  dc.PutMonoBitmap = [](DeviceINFO*, int, int, const MonoBAND* b, int, uint32_t) { benchmark::DoNotOptimize(b); };
  constexpr int kRounds = 20;
  for (auto _ : state) {
    for (int size : {16, 24, 48}) {
      ResetTextState(&dc, size, size);
      SelectFont(&dc, 0, sans);
      SetTextColors(&dc, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
      SetTextEffect(&dc, 1, 0, 0, 0, 0);
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
      const double glyphs = double(kText.size() * kRounds);
      // Cold: every character differs from the one before, so each is rasterized.
      const double cold = BestMs(3, [&] {
        for (int r = 0; r < kRounds; ++r)
          for (char c : kText) dc.DrawChar(100, 100, uint8_t(c));
      });
      // Warm: each character drawn kRepeat times in a row; all but the first come from the
      // kept glyph.
      constexpr int kRepeat = 10;
      const double warm = BestMs(3, [&] {
        for (char c : kText)
          for (int r = 0; r < kRounds * kRepeat; r += kRepeat)
            for (int k = 0; k < kRepeat; ++k) dc.DrawChar(100 + 3 * k, 100, uint8_t(c));
      }) / kRepeat;
      const double peer = BestMs(3, [&] {
        for (int r = 0; r < kRounds; ++r)
          for (char c : kText) {
            FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
          }
      });
      std::printf("bench drawchar_latin_%d_cold ratio=%.2f ours=%.0fglyphs/s peer=freetype_mono:%.0fglyphs/s\n", size,
                  peer / cold, glyphs / cold * 1000, glyphs / peer * 1000);
      std::printf("bench drawchar_latin_%d_warm ratio=%.2f ours=%.0fglyphs/s peer=freetype_mono:%.0fglyphs/s\n", size,
                  peer / warm, glyphs / warm * 1000, glyphs / peer * 1000);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  FreeVectorFontDirectory();
}
BENCHMARK(BM_DrawCharVsFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
