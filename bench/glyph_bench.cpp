// DrawChar glyphs per second (Latin, cache cold and warm) against FreeType loading and rendering
// the same glyphs in monochrome, both in the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/bench_timing.h"
#include "graphics/core/devicecontext.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/texteffect.h"
#include "graphics/gdi/glyphdraw.h"

namespace {

std::string FontDir(const char* name) { return std::string(CV_FONT_DIR) + "/" + name; }
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const std::string kText = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Common ideographs, each once.
const std::u16string kCjkText = u"\u4E00\u4E2D\u6587\u5B57\u4F53\u7684\u662F\u5728\u6709\u4EBA\u8FD9\u6211\u4ED6\u6765\u5927"
                                u"\u4E0A\u4E2A\u56FD\u5230\u8BF4\u4EEC\u4E3A\u5B50\u548C\u4F60\u5730\u51FA\u9053\u4E5F\u65F6";

// Glyphs per second of DrawChar (cold: each character differs from the last; warm: each drawn
// kRepeat times in a row, all but the first from the kept glyph) and of FreeType's load and
// monochrome render of the same glyphs.
template <typename Text>
void Compare(const char* name, DeviceCONTEXT& dc, FT_Face face, const Text& text, uint32_t fontId, uint32_t style) {
  // One timed call of the cold loop or the peer loop handles text.size() * 20 glyphs: 81 Latin
  // characters give 1620, 30 ideographs give 600. Change either constant and the divisor of the
  // warm time follows.
  constexpr int kRounds = 20, kRepeat = 10;
  for (int size : {16, 24, 48}) {
    ResetTextState(&dc, size, size);
    SelectFont(&dc, fontId, style);
    SetTextColors(&dc, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    SetTextEffect(&dc, 1, 0, 0, 0, 0);
    // A width of 0 tells FreeType to use the height for both directions, matching the equal sizes
    // given to ResetTextState.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    const double glyphs = double(text.size() * kRounds);
    const double cold = BestMs(3, [&] {
      for (int r = 0; r < kRounds; ++r)
        for (auto c : text) dc.DrawChar(100, 100, uint16_t(c));
    });
    // Each character is drawn 20 * 10 = 200 times in succession, so the loop does kRepeat times
    // the cold loop's work. Dividing the time by kRepeat lets the same glyph count serve for both.
    // The pen moves 3 pixels per repeat, from x = 100 to 127.
    const double warm = BestMs(3, [&] {
      for (auto c : text)
        for (int r = 0; r < kRounds * kRepeat; r += kRepeat)
          for (int k = 0; k < kRepeat; ++k) dc.DrawChar(100 + 3 * k, 100, uint16_t(c));
    }) / kRepeat;
    const double peer = BestMs(3, [&] {
      for (int r = 0; r < kRounds; ++r)
        for (auto c : text) {
          FT_Load_Char(face, FT_ULong(uint16_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING);
          benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    });
    // Times are in milliseconds, hence the factor 1000: 1620 glyphs in 0.81 ms are 2,000,000 a
    // second. The ratio is peer time over ours, so above 1 means DrawChar was faster.
    std::printf("bench drawchar_%s_%d_cold ratio=%.2f ours=%.0fglyphs/s peer=freetype_mono:%.0fglyphs/s\n", name, size,
                peer / cold, glyphs / cold * 1000, glyphs / peer * 1000);
    std::printf("bench drawchar_%s_%d_warm ratio=%.2f ours=%.0fglyphs/s peer=freetype_mono:%.0fglyphs/s\n", name, size,
                peer / warm, glyphs / warm * 1000, glyphs / peer * 1000);
  }
}

void BM_DrawCharVsFreeType(benchmark::State& state) {
  // The file name hook and the work arena are set up before the font directory is loaded; a failed
  // load ends the benchmark with an error instead of figures.
  SetFontFileNameHook(FontDir);
  InitWorkArena(kWorkArenaBytes);
  if (!LoadVectorFontDirectory()) {
    state.SkipWithError("font files missing");
    return;
  }
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  uint32_t sans = 0;
  // The style id stays 0 if no record has this name, and the last match wins if several do.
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
  // The device discards its bands, so the figures cover making the glyph and handing it over, not
  // storing pixels in a frame.
  dc.PutMonoBitmap = [](DeviceINFO*, int, int, const MonoBAND* b, int, uint32_t) { benchmark::DoNotOptimize(b); };
  FT_Face cjk;
  // Index 0 picks the first face of the .ttc collection.
  FT_New_Face(ft, kZenHei, 0, &cjk);
  // The id here must equal the one passed to Compare for the cjk text. The characters of kCjkText
  // run from 0x4E00 to 0x9053, inside the two bounds given.
  const FontFaceENTRY faces[] = {{0x40500000, {0, 0}, "cjkss.vct", 0x4E00, 0x9FA5}};
  SetFontFaces(faces, 1);
  for (auto _ : state) {
    Compare("latin", dc, face, kText, 0, sans);
    Compare("cjk", dc, cjk, kCjkText, 0x40500000, sans);
  }
  FT_Done_Face(cjk);
  // The table is an array local to this function, so it is withdrawn before the function returns.
  SetFontFaces(nullptr, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  FreeVectorFontDirectory();
}
BENCHMARK(BM_DrawCharVsFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
