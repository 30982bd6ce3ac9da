// The system font provider against its peers, both measured in the same run:
// - the start-up scan (InitSystemFonts) with the scan cache cold and warm, against fc-list
//   listing the same pinned fonts;
// - advance and kerning lookups of the hooks against FT_Get_Advance and FT_Get_Kerning on the
//   same face at the same size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/bench_timing.h"
#include "text/charset_driver.h"
#include "text/system_fonts.h"

namespace fs = std::filesystem;

namespace {

// Measures the font scan and the per-character metric hooks, and prints each as a rate beside its
// peer's. The scan runs first because it fills the font table in which the lookups then find their
// entry; the table is freed only after both are done. Scratch files live in a temporary directory
// that is removed at the end. If the font file is absent the program reports a skip and still
// exits with 0.
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const std::string kText = "The quick brown fox jumps over the lazy dog. AVATAR To We Yo LT 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void Line(const char* name, double oursPerSecond, double peerPerSecond, const char* unit, const char* peer) {
  // Takes rates, not times, so a ratio above 1 means our side is faster.
  std::printf("bench %s ratio=%.2f ours=%.0f%s peer=%s:%.0f%s\n", name, oursPerSecond / peerPerSecond, oursPerSecond,
              unit, peer, peerPerSecond, unit);
}

void Scan(const std::string& dir) {
  const std::string cache = dir + "/fontscan.cache";
  const std::string conf = dir + "/fonts.conf";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // fc-list reads it.
  std::ofstream(conf) << platform::PinnedFontsConf();
  // Warm the system's own file caches and fontconfig's once, for both sides alike.
  InitSystemFonts(cache);
  // The cache file is removed inside the timed run, so every repetition starts without it. The
  // last one leaves a fresh file for the warm runs below.
  const double cold = BestMs(5, [&] {
    fs::remove(cache);
    InitSystemFonts(cache);
  });
  const double warm = BestMs(10, [&] { InitSystemFonts(cache); });
  const size_t entries = SystemFontTable().size();
  const std::string cmd = "FONTCONFIG_FILE=" + conf + " fc-list : family style file >/dev/null";
  const double peer = BestMs(10, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "fc-list failed\n");
  });
  // Scans per second: the ratio is our speed over fc-list's.
  Line("font_scan_cold", 1000.0 / cold, 1000.0 / peer, "scans/s", "fc_list");
  Line("font_scan_warm", 1000.0 / warm, 1000.0 / peer, "scans/s", "fc_list");
  std::printf("# %zu entries; cold %.2f ms, warm %.2f ms, fc-list %.2f ms\n", entries, cold, warm, peer);
}

// Matches the display name exactly, case included, and returns the table's own element, so the
// pointer must not be used after the table is rebuilt or freed. Gives null when no name matches.
const SystemFontENTRY* Entry(const char* name) {
  for (const SystemFontENTRY& e : SystemFontTable())
    if (std::strcmp(e.displayName, name) == 0) return &e;
  return nullptr;
}

void Lookups() {
  const SystemFontENTRY* e = Entry("Arial");
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (!e || FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kSans, 0, &face) != 0) {
    std::printf("# no Arial entry or face; lookups skipped\n");
    return;
  }
  constexpr int kSize = 16, kRounds = 2000;
  // A width of 0 tells FreeType to use the height for both, which matches the equal charWidth and
  // charHeight set below.
  FT_Set_Pixel_Sizes(face, 0, kSize);
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = kSize;
  // The text has 101 characters, so 2000 rounds make 202,000 lookups a run.
  const double lookups = double(kText.size()) * kRounds;
  const double ours = BestMs(5, [&] {
    int32_t sum = 0;
    for (int r = 0; r < kRounds; ++r)
      for (char c : kText) sum += GdiCharMetrics(e, uint8_t(c), &a);
    // The sum exists only to keep the calls from being optimised away. The two sides' sums are
    // never compared, so their units may differ.
    benchmark::DoNotOptimize(sum);
  });
  const double peer = BestMs(5, [&] {
    FT_Fixed sum = 0;
    for (int r = 0; r < kRounds; ++r)
      for (char c : kText) {
        FT_Fixed v = 0;
        // The character-to-glyph mapping is timed too, since the hook on our side also starts from
        // a character code.
        FT_Get_Advance(face, FT_Get_Char_Index(face, uint8_t(c)), FT_LOAD_NO_HINTING, &v);
        sum += v;
      }
    benchmark::DoNotOptimize(sum);
  });
  Line("font_advance_lookups", lookups / ours * 1000, lookups / peer * 1000, "lookups/s", "ft_get_advance");
  // A text of n characters has n - 1 neighbouring pairs: 100 pairs here, 200,000 a run.
  const double pairs = double(kText.size() - 1) * kRounds;
  const double oursK = BestMs(5, [&] {
    int32_t sum = 0;
    for (int r = 0; r < kRounds; ++r)
      for (size_t i = 1; i < kText.size(); ++i) sum += GdiKerningPairs(e, uint8_t(kText[i - 1]), uint8_t(kText[i]), &a);
    benchmark::DoNotOptimize(sum);
  });
  const double peerK = BestMs(5, [&] {
    FT_Pos sum = 0;
    for (int r = 0; r < kRounds; ++r)
      for (size_t i = 1; i < kText.size(); ++i) {
        FT_Vector k{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, uint8_t(kText[i - 1])), FT_Get_Char_Index(face, uint8_t(kText[i])),
                       FT_KERNING_UNFITTED, &k);
        sum += k.x;
      }
    benchmark::DoNotOptimize(sum);
  });
  Line("font_kerning_lookups", pairs / oursK * 1000, pairs / peerK * 1000, "lookups/s", "ft_get_kerning");
  // The face goes first: closing the library destroys the faces that still belong to it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

int main() {
  if (!fs::exists(kSans)) {
    std::printf("# fonts-liberation is not installed (scripts/setup); skipped\n");
    return 0;
  }
  UseBuiltinCharsetDriver(936);
  // The process id keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("cv_fontbench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  Scan(dir.string());
  Lookups();
  FreeSystemFontLists();
  fs::remove_all(dir);
  return 0;
}
