#pragma once
// A 32-bit true-colour raster in memory: the pixel store under every bitmap, back buffer and
// screen of the platform layer.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One pixel is 0x00RRGGBB, which is the byte order B, G, R, 0 of a Windows 32-bit DIB.
using Pixel32 = uint32_t;

constexpr Pixel32 MakePixel(uint8_t r, uint8_t g, uint8_t b) {
  return (Pixel32(r) << 16) | (Pixel32(g) << 8) | Pixel32(b);
}
constexpr uint8_t PixelR(Pixel32 p) { return uint8_t(p >> 16); }
constexpr uint8_t PixelG(Pixel32 p) { return uint8_t(p >> 8); }
constexpr uint8_t PixelB(Pixel32 p) { return uint8_t(p); }

// The largest surface: the sides and the pixel count of the largest bitmap or DIB the platform
// makes (a surface of that many pixels takes 1 GiB).
constexpr int kMaxSurfaceSide = 1 << 20;
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 28;
constexpr bool SurfaceSizeFits(int64_t width, int64_t height) {
  return width <= kMaxSurfaceSide && height <= kMaxSurfaceSide && width * height <= kMaxSurfacePixels;
}

// Rows run top-down; stride is in pixels and is at least width.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, Pixel32 fill = 0);

  // A width or height of 0 or less makes an empty surface. A size beyond SurfaceSizeFits throws
  // std::length_error and leaves the surface as it was: callers with sizes of outside origin
  // check them first.
  void Resize(int width, int height, Pixel32 fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return width_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  Pixel32* row(int y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const Pixel32* row(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }
  Pixel32* data() { return pixels_.data(); }
  const Pixel32* data() const { return pixels_.data(); }

  Pixel32 at(int x, int y) const { return row(y)[x]; }
  void set(int x, int y, Pixel32 p) { row(y)[x] = p; }
  void Fill(Pixel32 p);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel32> pixels_;
};

// Writes the surface as an 8-bit RGB PNG; false (and errno-style text in *error) on failure.
bool SavePng(const Surface& surface, const std::string& path, std::string* error = nullptr);
// Reads an RGB or RGBA PNG (alpha dropped) into the surface.
bool LoadPng(const std::string& path, Surface* surface, std::string* error = nullptr);

}  // namespace platform
