/*
 * Holds a raster as one packed run of 32-bit pixels and moves it to and from PNG files with
 * libpng. Resize sets the dimensions and the pixel vector together, so no gap lies between rows,
 * which row() and LoadPng count on. Saving uses the low-level writer, whose errors come back by a
 * jump; loading uses the simplified reader, which reports them by return value.
 */
#include "platform/surface.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace platform {

namespace {
constexpr int kMaxPngSide = 1 << 15;
constexpr int kPngFilter = PNG_FILTER_UP;
constexpr int kPngLevel = 1;
constexpr int kPngStrategy = Z_DEFAULT_STRATEGY;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

Surface::Surface(int width, int height, Pixel32 fill) { Resize(width, height, fill); }

void Surface::Resize(int width, int height, Pixel32 fill) {
  // One bad side clears both: -1 by 5 becomes 0 by 0.
  if (width <= 0 || height <= 0) width = height = 0;
  // Checked before a member is written, so this throw leaves the old size and pixels in place.
  if (!SurfaceSizeFits(width, height))
    throw std::length_error("surface of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width) * size_t(height), fill);
}

void Surface::Fill(Pixel32 p) { std::fill(pixels_.begin(), pixels_.end(), p); }

bool SavePng(const Surface& surface, const std::string& path, std::string* error) {
  if (surface.empty()) {
    SetError(error, "empty surface");
    return false;
  }
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    SetError(error, "cannot write " + path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    SetError(error, "out of memory");
    return false;
  }
  // One row at three bytes a pixel, used again for each row. It is built before setjmp, so a jump
  // back does not skip its construction and it is freed on return.
  std::vector<uint8_t> line(size_t(surface.width()) * 3);
  // setjmp gives 0 at first; an error in a libpng call below jumps back here with a nonzero value.
  // FilePtr then closes the file on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    SetError(error, "PNG write failed: " + path);
    return false;
  }
  png_init_io(png, file.get());
  // Pictures here are mostly areas of one colour: one cheap filter (the difference to the row
  // above, which turns such areas into zeros) and the fastest compression level give files about
  // as small as the adaptive filters at the default level do (libgd's way), in a third of the
  // time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilter);
  png_set_compression_level(png, kPngLevel);
  png_set_compression_strategy(png, kPngStrategy);
  png_set_compression_buffer_size(png, 1 << 17);
  png_set_IHDR(png, info, surface.width(), surface.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height(); ++y) {
    const Pixel32* src = surface.row(y);
    uint8_t* out = line.data();
    for (int x = 0; x < surface.width(); ++x, out += 3) {
      const Pixel32 p = src[x];
      out[0] = PixelR(p);
      out[1] = PixelG(p);
      out[2] = PixelB(p);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool LoadPng(const std::string& path, Surface* surface, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    SetError(error, "cannot read PNG " + path);
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide) {
    // A begun read holds libpng memory until it is finished or freed.
    png_image_free(&image);
    SetError(error, "PNG too large: " + path);
    return false;
  }
  // On a little-endian machine BGRA bytes form a Pixel32 with alpha in the top byte. The loop at
  // the end clears it without blending: 0xFF112233 becomes 0x00112233.
  image.format = PNG_FORMAT_BGRA;
  // Sized before decoding, so after a "bad PNG" failure the former picture is gone.
  surface->Resize(int(image.width), int(image.height));
  if (!png_image_finish_read(&image, nullptr, surface->data(), int(image.width) * 4, nullptr)) {
    png_image_free(&image);
    SetError(error, "bad PNG " + path);
    return false;
  }
  for (int y = 0; y < surface->height(); ++y)
    for (int x = 0; x < surface->width(); ++x) surface->row(y)[x] &= 0x00FFFFFF;
  return true;
}

}  // namespace platform
