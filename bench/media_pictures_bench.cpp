// Pictures: a 4000x3000 JPEG and a 4000x3000 LZW TIFF decoded band by band into a drawing context
// (DrawPictureToPage, DecodePictureToDib) against libjpeg-turbo's decompressor (what djpeg runs)
// and libtiff's TIFFReadRGBAImage reading the same files; and a cached picture drawn through its
// mask at 1024x768 (DrawCachedImage) against pixman compositing the same picture through the same
// mask. Each pair is measured in turn in the same run; the files are made with ffmpeg, cjpeg and
// tiffcp at start.
// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <pixman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/core/softdevice.h"
#include "media/imagecache.h"
#include "media/rasterimport.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"

namespace {

constexpr int kPictureW = 4000, kPictureH = 3000;
constexpr int kDrawW = 1024, kDrawH = 768;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  std::fseek(f, 0, SEEK_END);
  b.resize(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  return b;
}

// The peers' pixels (0x00RRGGBB, top-down) of the last decode, to check ours against.
std::vector<uint32_t> g_peerPixels;

// Ours: the file read and decoded into a 4000x3000 drawing context at its own size.
bool DrawOurs(const std::string& path, int32_t index, platform::Surface* surface) {
  SoftDC context(surface);
  return DrawPictureToPage(&context, RECT{0, 0, kPictureW, kPictureH}, index, path, 0) == 0;
}

bool DecodeLibjpeg(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  g_peerPixels.assign(size_t(cinfo.output_width) * cinfo.output_height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(g_peerPixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  const bool whole = cinfo.output_scanline == cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  for (uint32_t& p : g_peerPixels) p &= 0xFFFFFF;
  return whole;
}

bool DecodeLibtiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t(w) * h);
  // Rows bottom-up, 0xAABBGGRR.
  const int ok = TIFFReadRGBAImage(tif, w, h, raster.data(), 0);
  TIFFClose(tif);
  g_peerPixels.resize(raster.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = raster[size_t(h - 1 - y) * w + x];
      g_peerPixels[size_t(y) * w + x] = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
  return ok != 0;
}

void CompareDecode(const char* name, const std::string& path, int32_t index, bool (*peer)(const std::string&),
                   const char* peerName) {
  platform::Surface surface(kPictureW, kPictureH);
  bool ours = true, theirs = true;
  // Rounds of one of ours and one of the peer's in turn: a change of the machine's load in the
  // middle of the run reaches both sides alike.
  double oursMs = 1e30, peerMs = 1e30;
  for (int round = 0; round < 7; ++round) {
    oursMs = std::min(oursMs, BestMs(1, [&] { ours = DrawOurs(path, index, &surface) && ours; }));
    peerMs = std::min(peerMs, BestMs(1, [&] { theirs = peer(path) && theirs; }));
  }
  size_t differ = 0;
  for (int y = 0; y < kPictureH && g_peerPixels.size() == size_t(kPictureW) * kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) differ += (surface.at(x, y) & 0xFFFFFF) != g_peerPixels[size_t(y) * kPictureW + x];
  if (!ours || !theirs || differ)
    std::fprintf(stderr, "%s: ours %s, peer %s, %zu pixels differ\n", name, ours ? "decoded" : "failed",
                 theirs ? "decoded" : "failed", differ);
  std::printf("bench %s ratio=%.3f ours=%.1fms peer=%s:%.1fms\n", name, peerMs / oursMs, oursMs, peerName, peerMs);
}

// A picture with a round hole: the mask is 1 (transparent) inside the circle.
bool InHole(int x, int y) {
  const int dx = x - kDrawW / 2, dy = y - kDrawH / 2;
  return dx * dx + dy * dy < 300 * 300;
}

void CompareMaskedDraw() {
  // The cached entry: colour and mask bitmaps of the drawn size + 1.
  auto* entry = new ImageBuffNODE;
  entry->kind = kPictureKindBmp;
  entry->naturalWidth = entry->drawnWidth = kDrawW;
  entry->naturalHeight = entry->drawnHeight = kDrawH;
  platform::Surface picture(kDrawW + 1, kDrawH + 1);
  for (int y = 0; y <= kDrawH; ++y)
    for (int x = 0; x <= kDrawW; ++x) picture.set(x, y, platform::MakePixel(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
  entry->colour = CreateBitmap(kDrawW + 1, kDrawH + 1, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, entry->colour);
    HDC from = platform::CreateSurfaceDC(&picture);
    BitBlt(dc, 0, 0, kDrawW + 1, kDrawH + 1, from, 0, 0, SRCCOPY);
    DeleteDC(from);
  }
  const int maskRow = (kDrawW + 1 + 15) / 16 * 2;
  std::vector<uint8_t> maskBits(size_t(maskRow) * (kDrawH + 1), 0);
  // pixman's a1 mask: 1 where the picture is drawn, first pixel in bit 0 of each 32-bit word.
  const int a1Stride = (kDrawW + 31) / 32 * 4;
  std::vector<uint32_t> a1(size_t(a1Stride / 4) * kDrawH, 0);
  for (int y = 0; y < kDrawH; ++y)
    for (int x = 0; x < kDrawW; ++x) {
      if (InHole(x, y)) maskBits[size_t(y) * maskRow + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
      else a1[size_t(y) * (a1Stride / 4) + size_t(x >> 5)] |= 1u << (x & 31);
    }
  entry->mask = CreateBitmap(kDrawW + 1, kDrawH + 1, 1, 1, maskBits.data());

  platform::Surface ours(kDrawW, kDrawH, 0x336699), theirs(kDrawW, kDrawH, 0x336699);
  HDC target = platform::CreateSurfaceDC(&ours);
  const double oursMs = BestMs(20, [&] {
    DrawCachedImage(target, 0, 0, kDrawW, kDrawH, entry, 1, 0, nullptr, 0, 0, kPictureOwnSize, kPictureOwnSize);
  });
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDrawW + 1, kDrawH + 1, picture.data(),
                                                 picture.stride() * 4);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a1, kDrawW, kDrawH, a1.data(), a1Stride);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDrawW, kDrawH, theirs.data(), theirs.stride() * 4);
  const double peerMs = BestMs(20, [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kDrawW, kDrawH);
  });
  int differ = 0;
  for (int y = 0; y < kDrawH; ++y)
    for (int x = 0; x < kDrawW; ++x) differ += (ours.at(x, y) & 0xFFFFFF) != (theirs.at(x, y) & 0xFFFFFF);
  if (differ) std::fprintf(stderr, "masked draw: %d pixels differ from pixman's\n", differ);
  std::printf("bench picture_masked_draw_1024x768 ratio=%.3f ours=%.3fms peer=pixman_over_a1:%.3fms\n",
              peerMs / oursMs, oursMs, peerMs);
  pixman_image_unref(src);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  DeleteDC(target);
  delete entry;
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("cv-picture-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string ppm = (dir / "bench.ppm").string(), jpg = (dir / "bench.jpg").string(),
                    tif = (dir / "bench.tif").string(), raw = (dir / "raw.tif").string();
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=s=4000x3000 -frames:v 1 " + ppm +
                           " && cjpeg -quality 90 -outfile " + jpg + " " + ppm + " && ppm2tiff " + ppm + " " + raw +
                           " && tiffcp -c lzw -r 16 " + raw + " " + tif;
  int status = 0;
  if (std::system(make.c_str()) == 0) {
    CompareDecode("picture_jpeg_4000x3000", jpg, 1, DecodeLibjpeg, "libjpeg-turbo");
    CompareDecode("picture_tiff_lzw_4000x3000", tif, 0, DecodeLibtiff, "libtiff_rgba");
  } else {
    std::fprintf(stderr, "the picture files could not be made (ffmpeg, cjpeg, ppm2tiff, tiffcp)\n");
    status = 1;
  }
  CompareMaskedDraw();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
