// BitBlt and StretchBlt of a 1920x1080 32-bit picture against pixman's composite with the
// source operator (and, for the stretch, its nearest filter), measured in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/bench_timing.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// The products wrap modulo 2^32 and the mask clears the top byte: x=1, y=0 gives 0x3779B1. Equal
// sizes give equal pictures on every run.
platform::Surface Picture(int w, int h) {
  platform::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.set(x, y, uint32_t((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF);
  return s;
}

// The image uses the surface's pixels in place, so the surface must outlive it. pixman takes the
// stride in bytes, hence the 4 per pixel.
pixman_image_t* Wrap(platform::Surface& s) {
  return pixman_image_create_bits(PIXMAN_x8r8g8b8, s.width(), s.height(), s.data(), s.stride() * 4);
}

void BM_BlitVsPixman(benchmark::State& state) {
  platform::Surface src = Picture(kW, kH), small = Picture(kW / 2, kH / 2), dst(kW, kH), peerDst(kW, kH);
  HDC srcDC = platform::CreateSurfaceDC(&src), smallDC = platform::CreateSurfaceDC(&small);
  HDC dstDC = platform::CreateSurfaceDC(&dst);
  // This mode drops or repeats pixels without blending, which makes the stretch comparable with
  // the nearest filter.
  SetStretchBltMode(dstDC, COLORONCOLOR);
  pixman_image_t* ps = Wrap(src);
  pixman_image_t* psmall = Wrap(small);
  pixman_image_t* pd = Wrap(peerDst);
  pixman_transform_t half;
  // The transform maps destination to source, so doubling the size takes 0.5: column 1919 lands in
  // source column 959, the last one.
  pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(psmall, &half);
  pixman_image_set_filter(psmall, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    const double oursBlit = BestMs(10, [&] { BitBlt(dstDC, 0, 0, kW, kH, srcDC, 0, 0, SRCCOPY); });
    const double peerBlit = BestMs(10, [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kW, kH);
    });
    const double oursStretch =
        BestMs(10, [&] { StretchBlt(dstDC, 0, 0, kW, kH, smallDC, 0, 0, kW / 2, kH / 2, SRCCOPY); });
    const double peerStretch = BestMs(10, [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, psmall, nullptr, pd, 0, 0, 0, 0, 0, 0, kW, kH);
    });
    // Times are compared, so it is peer over ours: 3 ms against 2 ms prints 1.500.
    std::printf("bench platform_bitblt ratio=%.3f ours=%.3fms peer=pixman_src:%.3fms\n", peerBlit / oursBlit, oursBlit,
                peerBlit);
    std::printf("bench platform_stretchblt ratio=%.3f ours=%.3fms peer=pixman_nearest:%.3fms\n",
                peerStretch / oursStretch, oursStretch, peerStretch);
  }
  // Images and device contexts are released while the surfaces behind them are still alive; those
  // go when the function returns.
  pixman_image_unref(ps);
  pixman_image_unref(psmall);
  pixman_image_unref(pd);
  DeleteDC(srcDC);
  DeleteDC(smallDC);
  DeleteDC(dstDC);
}
BENCHMARK(BM_BlitVsPixman)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
