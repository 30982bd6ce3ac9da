// Scaled picture drawing at 1920x1080 against pixman's nearest filter, and label text speed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/core/imagedraw.h"
#include "graphics/gdi/labeltext.h"
#include "graphics/gdi/uifont.h"
#include "graphics/gdi/windc.h"
#include "graphics/core/workarena.h"
#include "platform/gdi/memorydc.h"

namespace {

constexpr int kSrcW = 960, kSrcH = 540, kDstW = 1920, kDstH = 1080;

// A device over a 32-bit frame that takes 24-bit and 8-bit bands; key pixels (0xFFFFFFFF
// palette entries) leave the frame unchanged.
struct FrameDC : DeviceCONTEXT {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(kDstW) * kDstH);
  FrameDC() {
    width = kDstW;
    height = kDstH;
    InitDefaults();
    // The return value is the table's size in bytes, 1024 for 256 entries. With a null out nothing
    // is copied and the size is still returned.
    MapPalette = [](DeviceINFO*, int count, const uint32_t* c, void* out) {
      if (out) std::memcpy(out, c, size_t(count) * 4);
      return count * 4;
    };
    PutImageBand = [](DeviceINFO* d, int x, int y, const ImageBandHEAD* b, int, uint32_t) {
      // The cast holds because this hook is installed by FrameDC's own constructor. The lambda
      // captures nothing and finds the frame through the device it is handed.
      auto* self = static_cast<FrameDC*>(d);
      // The header is read once: the frame's stores could otherwise alias it.
      const int width = b->width, format = b->format;
      const uint32_t* palette = b->palette;
      for (int r = 0; r < b->rows; ++r) {
        const uint8_t* row = b->Rows() + size_t(r) * size_t(b->stride);
        // Nothing is clipped here: x + width must not pass kDstW, nor y + rows pass kDstH.
        uint32_t* out = &self->frame[size_t(y + r) * kDstW + size_t(x)];
        if (format == 4) {
          std::memcpy(out, row, size_t(width) * 4);
        } else if (format == 3) {
          // Four pixels from two 8-byte loads while a whole load stays inside the row.
          int i = 0;
          // The second load ends at byte 3 * i + 13, so it needs 14 bytes from pixel i on. Four
          // pixels hold 12, five hold 15, hence the 5. At width 1920 the last block starts at
          // 1912, and the loop below finishes pixels 1916 to 1919.
          for (; i + 5 <= width; i += 4) {
            uint64_t w0, w1;
            std::memcpy(&w0, row + 3 * i, 8);
            std::memcpy(&w1, row + 3 * i + 6, 8);
            // On a little-endian machine the first pixel is in bits 0 to 23 of the load and the
            // second in bits 24 to 47. The second load starts 6 bytes later and repeats this for
            // the next two, giving the same values as the byte-by-byte tail.
            out[i] = uint32_t(w0) & 0xFFFFFF, out[i + 1] = uint32_t(w0 >> 24) & 0xFFFFFF;
            out[i + 2] = uint32_t(w1) & 0xFFFFFF, out[i + 3] = uint32_t(w1 >> 24) & 0xFFFFFF;
          }
          for (; i < width; ++i) out[i] = uint32_t(row[3 * i]) | (row[3 * i + 1] << 8) | (row[3 * i + 2] << 16);
        } else {
          // Formats other than 3 and 4 land here and need a palette; each source byte is an index
          // into it.
          for (int i = 0; i < width; ++i) {
            uint32_t c = palette[row[i]];
            if (c != 0xFFFFFFFFu) out[i] = c;
          }
        }
      }
    };
  }
};

std::vector<uint8_t> Picture(int bpp) {
  std::vector<uint8_t> p(size_t(kSrcW) * kSrcH * size_t(bpp));
  // The product's bits 24 to 31 give a repeatable noise: byte 0 is 0, byte 1 is 158 and byte 2 is
  // 60. Neighbouring pixels differ, so a wrong source pixel is likely to show in the comparison.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 2654435761u >> 24);
  return p;
}

// One drawing of the picture through the engine into the frame, as a reader hands it over.
void DrawOurs(FrameDC& dc, const std::vector<uint8_t>& pic, int type, uint32_t* palette) {
  int stride = type == 4 ? 4 * kSrcW : type == 3 ? 3 * kSrcW : kSrcW;
  // The rectangles include their last row and column, hence the - 1 on each side.
  RECT dest{0, 0, kDstW - 1, kDstH - 1}, src{0, 0, kSrcW - 1, kSrcH - 1};
  ImageBandINFO info{};
  // When the device refuses the picture, nothing is drawn and EndImage is not called.
  if (!dc.BeginImage(&dest, &src, nullptr, type, palette, &info)) return;
  // The engine's buffer decides the band height: as many whole source rows as fit. The last band
  // is cut to the rows that remain, so a buffer of 100 rows gives five full bands and one of 40.
  int rows = int(info.size / uint32_t(stride));
  for (int y = 0; y < kSrcH; y += rows) {
    int n = std::min(rows, kSrcH - y);
    std::memcpy(info.buffer, &pic[size_t(y) * size_t(stride)], size_t(n) * size_t(stride));
    RECT band{0, y, kSrcW - 1, y + n - 1};
    dc.DrawImageBand(&band, stride);
  }
  dc.EndImage();
}

// The same magnification of the same picture by pixman's nearest filter into a 32-bit frame:
// the 24-bit picture as r8g8b8 (pixman converts each pixel as our device does), the 8-bit one
// as an indexed picture whose key entry has alpha 0, drawn OVER so that the key leaves the frame.
void DrawPixman(void* src, pixman_format_code_t format, int stride, const pixman_indexed_t* indexed,
                std::vector<uint32_t>& dst) {
  // pixman takes the stride in bytes and wants a multiple of 4; the 2880 of the 24-bit picture and
  // the 960 of the indexed one both are.
  pixman_image_t* s = pixman_image_create_bits(format, kSrcW, kSrcH, static_cast<uint32_t*>(src), stride);
  pixman_image_t* t = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDstW, kDstH, dst.data(), kDstW * 4);
  if (indexed) pixman_image_set_indexed(s, indexed);
  pixman_transform_t xf;
  // The transform leads from destination to source, so 0.5 doubles the size: the centre of
  // destination pixel 3, at 3.5, maps to 1.75 and takes source pixel 1.
  pixman_transform_init_scale(&xf, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(s, &xf);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_composite32(indexed ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, kDstW, kDstH);
  // The pixel memory belongs to the caller's vectors; releasing the images leaves it in place.
  pixman_image_unref(s);
  pixman_image_unref(t);
}

// The top byte is ignored because it carries no colour in these frames. b must be at least as long
// as a.
bool SameColours(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] ^ b[i]) & 0xFFFFFF) return false;
  return true;
}

void BM_ScaledImageVsPixman(benchmark::State& state) {
  InitWorkArena(kWorkArenaBytes);
  FrameDC dc;
  auto rgb = Picture(3);
  auto idx = Picture(1);
  auto rgbx = Picture(4);
  for (size_t i = 3; i < rgbx.size(); i += 4) rgbx[i] = 0;
  std::vector<uint32_t> palette(256);
  // The mask cuts the carry of large indices, 255 giving 0x0100FD rather than 0x010100FD. With the
  // top byte clear, no ordinary entry can equal the key value.
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = uint32_t(i) * 0x010203u & 0xFFFFFF;
  palette[200] = 0xFFFFFFFFu;  // the transparent key
  static pixman_indexed_t indexed{};
  // Alpha 255 makes OVER replace the destination, and alpha 0 at entry 200 leaves it, which
  // matches the device's skip of the key. The picture is only read through this table, so rgba is
  // the part that needs filling.
  for (int i = 0; i < 256; ++i) indexed.rgba[i] = i == 200 ? 0 : 0xFF000000u | palette[size_t(i)];
  std::vector<uint32_t> peerFrame(size_t(kDstW) * kDstH), keyedPeerFrame(size_t(kDstW) * kDstH);
  // The three take turns, so a busy machine slows all of them alike; the best of each counts.
  double ours = 1e30, keyed = 1e30, peer = 1e30, keyedPeer = 1e30, ours32 = 1e30, peer32 = 1e30;
  for (auto _ : state)
    for (int k = 0; k < 15; ++k) {
      ours = std::min(ours, BestMs(1, [&] { DrawOurs(dc, rgb, 3, nullptr); }));
      peer = std::min(peer, BestMs(1, [&] { DrawPixman(rgb.data(), PIXMAN_r8g8b8, 3 * kSrcW, nullptr, peerFrame); }));
      ours32 = std::min(ours32, BestMs(1, [&] { DrawOurs(dc, rgbx, 4, nullptr); }));
      peer32 = std::min(peer32, BestMs(1, [&] {
        DrawPixman(rgbx.data(), PIXMAN_x8r8g8b8, 4 * kSrcW, nullptr, peerFrame);
      }));
      keyed = std::min(keyed, BestMs(1, [&] { DrawOurs(dc, idx, 2, palette.data()); }));
      keyedPeer = std::min(keyedPeer, BestMs(1, [&] {
        DrawPixman(idx.data(), PIXMAN_c8, kSrcW, &indexed, keyedPeerFrame);
      }));
    }
  // Both drew the same pictures by the same nearest pixels.
  DrawOurs(dc, rgbx, 4, nullptr);
  // After the timed rounds our frame held the keyed picture, so the 32-bit one was drawn again.
  // peerFrame still holds pixman's 32-bit picture, its last drawing in each round.
  if (!SameColours(dc.frame, peerFrame)) {
    state.SkipWithError("the 32-bit frame differs from pixman's");
    return;
  }
  DrawOurs(dc, rgb, 3, nullptr);
  // peerFrame must be redrawn too, since it held the 32-bit picture until now.
  DrawPixman(rgb.data(), PIXMAN_r8g8b8, 3 * kSrcW, nullptr, peerFrame);
  if (!SameColours(dc.frame, peerFrame)) {
    state.SkipWithError("the 24-bit frame differs from pixman's");
    return;
  }
  // Key pixels let the earlier contents show through, so both frames need the same ground before
  // they can be compared.
  std::fill(dc.frame.begin(), dc.frame.end(), 0u);
  std::fill(keyedPeerFrame.begin(), keyedPeerFrame.end(), 0u);
  DrawOurs(dc, idx, 2, palette.data());
  DrawPixman(idx.data(), PIXMAN_c8, kSrcW, &indexed, keyedPeerFrame);
  if (!SameColours(dc.frame, keyedPeerFrame)) {
    state.SkipWithError("the keyed frame differs from pixman's");
    return;
  }
  // The figures are printed after all three comparisons have passed; a differing frame returns
  // earlier with an error.
  std::printf("bench graphics_scaled_image ratio=%.3f ours=%.3fms peer=pixman_nearest:%.3fms\n", peer / ours, ours,
              peer);
  std::printf("bench graphics_scaled_image_32 ratio=%.3f ours=%.3fms peer=pixman_nearest:%.3fms\n", peer32 / ours32,
              ours32, peer32);
  std::printf("bench graphics_keyed_image ratio=%.3f ours=%.3fms peer=pixman_nearest_indexed:%.3fms\n",
              keyedPeer / keyed, keyed, keyedPeer);
}
BENCHMARK(BM_ScaledImageVsPixman)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string FontDir(const char* name) { return std::string(CV_FONT_DIR) + "/" + name; }

void BM_LabelText(benchmark::State& state) {
  SetFontFileNameHook(FontDir);
  InitWorkArena(kWorkArenaBytes);
  if (!LoadDotFonts()) {
    state.SkipWithError("font files missing");
    return;
  }
  DeviceCONTEXT dc;
  dc.width = 1920;
  dc.height = 1080;
  // The glyph bands are dropped, so this measures the text code without a frame store.
  dc.PutMonoBitmap = [](DeviceINFO*, int, int, const MonoBAND* b, int, uint32_t) { benchmark::DoNotOptimize(b); };
  // A hex escape runs on while hex digits follow, so the space after \x22 is what ends it.
  const char* label = "Chapter 12: The quick brown fox \xA1\x21\xA1\x22 jumps & runs";
  size_t chars = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawDotText(&dc, 10, 10, reinterpret_cast<const uint8_t*>(label), 5, 3, 0, nullptr);
    chars += 44;
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["chars_per_s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsRate);
  static bool printed = false;
  // The library may call this function several times with growing iteration counts. The threshold
  // passes over the short trial calls, and the static flag keeps the line from being printed
  // twice.
  if (!printed && state.iterations() >= 10000) {
    printed = true;
    std::printf("bench graphics_label_text chars_per_s=%.0f\n", chars / s);
  }
  // The fonts are loaded on each call of the function, so each completed call releases them as
  // well.
  FreeDotFonts();
  CloseUniFonts();
}
BENCHMARK(BM_LabelText);

// Label text in the user-interface font through the GDI device onto a 1920x1080 back buffer.
void BM_LabelTextGdi(benchmark::State& state) {
  SetFontFileNameHook(FontDir);
  if (InitScreenMetrics() == 0) {
    state.SkipWithError("font files missing");
    return;
  }
  // These scanners stay installed for the timed loop and are replaced by an empty set at the end.
  SetLabelTextServices(LabelTextSERVICES{ScanSingleByteRun, ScanDoubleByteRun, nullptr});
  {
    // The inner block makes dc and then mem go away before the GDI cache and the fonts are
    // released below. dc is built on mem, so their order matters.
    MemoryDC mem(nullptr, CreateBitmap(1920, 1080, 1, 32, nullptr), MemoryDC::BitmapOwner::kContext);
    WinDC dc(mem, 1);
    const char* label = "Chapter 12: The quick brown fox jumps & runs";
    const uint32_t font = uint32_t(UiLabelFont());
    size_t chars = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
      DrawLabelText(&dc, 10, 10, reinterpret_cast<const uint8_t*>(label), font, 3, 0, nullptr);
      // The label is 44 bytes long, spaces and ampersand included; change the text and this number
      // must change with it.
      chars += 44;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["chars_per_s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsRate);
    static bool printed = false;
    if (!printed && state.iterations() >= 1000) {
      printed = true;
      std::printf("bench graphics_label_text_gdi chars_per_s=%.0f\n", chars / s);
    }
  }
  SetLabelTextServices(LabelTextSERVICES{});
  ReleaseGdiCache();
  FreeDotFonts();
  CloseUniFonts();
}
BENCHMARK(BM_LabelTextGdi);

}  // namespace

BENCHMARK_MAIN();
