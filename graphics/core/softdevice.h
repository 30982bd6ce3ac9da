#pragma once
// SoftDC: a drawing context over a 32-bit memory bitmap (platform::Surface, 0x00RRGGBB), so
// that everything the engine draws can land in memory, be compared and be saved as a PNG.
// Its raster callbacks honour the clip record's bounds and, while clip paths are pushed, the
// covered intervals of each row.

#include "graphics/core/devicecontext.h"
#include "platform/surface.h"

class SoftDC : public DeviceCONTEXT {
 public:
  explicit SoftDC(platform::Surface* surface);
  ~SoftDC() override;

  // Replaces the explicit clip with one rectangle (device pixels, inclusive).
  void SetClipRect(int left, int top, int right, int bottom);
  platform::Surface* surface() { return surface_; }

 private:
  platform::Surface* surface_;
  RectREGION region_;
};

// dst op src for the raster modes 0 to 7 (not-xor, and, or, copy, not copy, xor, and not,
// or not), on the 24 colour bits.
inline uint32_t ApplyRasterMode(uint32_t dst, uint32_t src, int mode) {
  switch (mode & 7) {
    case 0: return ~(dst ^ src) & 0xFFFFFF;
    case 1: return dst & src & 0xFFFFFF;
    case 2: return (dst | src) & 0xFFFFFF;
    case 3: return src & 0xFFFFFF;
    case 4: return ~src & 0xFFFFFF;
    case 5: return (dst ^ src) & 0xFFFFFF;
    case 6: return dst & ~src & 0xFFFFFF;
    default: return (dst | ~src) & 0xFFFFFF;
  }
}
