// The most expensive frame of each transition family at 800 x 600 (the worst of 16 frames over
// the duration, in order, as the painter meets them), against a memcpy of the same frame.
// Goal: every frame under a tenth of the 20 ms tick on one core.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/gdi/gdi.h"
#include "platform/surface.h"
#include "player/transition_paint.h"
#include "player/transitions.h"

namespace {

// Paints each transition family at evenly spaced moments, keeps the slowest moment's time and
// prints it beside the time of copying one frame's worth of pixels. The memory surface, the source
// bitmap and the random cell orders are built once, before timing starts. The target is not
// cleared between moments or families, so each paint lands on what the one before it left.
constexpr int kW = 800, kH = 600, kFrames = 16;
constexpr int32_t kDurationMs = 2000;

struct FAMILY {
  const char* name;
  int32_t id, blockRate;
};
constexpr FAMILY kFamilies[] = {
    {"wipe", 2, 0},          {"rounded_box", 16, 0},   {"stretch", 3, 0},      {"push", 69, 0},
    {"corner_fan", 22, 0},   {"centre_fan", 23, 0},    {"clock_sweep", 83, 0}, {"crack", 25, 0},
    {"spiral", 26, 0},       {"windmill", 27, 0},      {"wedges", 28, 0},      {"rows", 29, 9},
    {"blinds", 31, 9},       {"bricks", 33, 9},        {"random_cells", 34, 9}, {"comet", 37, 9},
    {"diagonal_comet", 41, 9}, {"cross", 17, 0},       {"star", 45, 0},        {"diamonds", 48, 0},
    {"curtain", 50, 0},      {"corners", 52, 0},       {"page_turn", 57, 0},   {"blocks_turning", 58, 9},
    {"blocks_sweeping", 59, 9}, {"blocks_flying", 60, 9}, {"shaking", 61, 9},  {"wiping", 62, 0},
    {"card_flip", 64, 9},
};

void BM_TransitionFramesVsMemcpy(benchmark::State& state) {
  platform::Surface frame(kW, kH, platform::MakePixel(0, 0, 0));
  // One pixel larger than the frame each way, which is why the fill loops below run up to and
  // including kW and kH.
  platform::Surface picture(kW + 1, kH + 1, 0);
  for (int y = 0; y <= kH; ++y)
    for (int x = 0; x <= kW; ++x) picture.row(y)[x] = platform::MakePixel(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
  HDC target = platform::CreateSurfaceDC(&frame);
  HBITMAP bitmap = platform::CreateBitmapFromSurface(picture);
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(source, bitmap);
  BuildRandomCellOrders();
  const RECT area{0, 0, kW, kH};
  // 480,000 pixels of four bytes, so the copy moves 1,920,000 bytes.
  std::vector<uint32_t> from(size_t(kW) * kH, 0x123456), to(size_t(kW) * kH);
  for (auto _ : state) {
    const double peer = BestMs(20, [&] {
      std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
      benchmark::DoNotOptimize(to.data());
    });
    for (const FAMILY& f : kFamilies) {
      double worst = 0;
      for (int k = 1; k < kFrames; ++k) {
        // Multiplying before dividing keeps the times exact: k = 1 to 15 gives 125 to 1875 ms, so
        // neither the start nor the end of the duration is painted.
        const int32_t a = kDurationMs * k / kFrames;
        worst = std::max(worst, BestMs(3, [&] {
                           PaintEffectPicture(target, source, area, a, kDurationMs, f.id, false, f.blockRate);
                         }));
      }
      // memcpy time over paint time: a 0.1 ms copy and a 2 ms frame give 0.05, so a larger ratio
      // is better.
      std::printf("bench transition_%s ratio=%.4f ours=%.3fms peer=memcpy:%.3fms\n", f.name, peer / worst, worst, peer);
    }
  }
  // The bitmap has to leave the DC before it can be deleted, so the old object is selected back
  // first.
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
  DeleteDC(target);
}

}  // namespace

BENCHMARK(BM_TransitionFramesVsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
