#pragma once
// Planar Y'CbCr pictures (chroma halved across, and down or not) turned into the platform's
// 32-bit pixels (0x00RRGGBB) with the ITU-R BT.601 matrix, each chroma sample covering the
// pixels it was taken from. The arithmetic is 16-bit fixed point, the same in every code path,
// so a picture comes out identical whichever path the processor runs.

#include <cstddef>
#include <cstdint>

#include "platform/surface.h"

namespace platform {

struct YuvPLANES {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;  // Cb
  const uint8_t* v = nullptr;  // Cr
  ptrdiff_t yStride = 0, uStride = 0, vStride = 0;  // bytes
  int width = 0, height = 0;
  int chromaRowShift = 1;  // 1: one chroma row for two picture rows (4:2:0); 0: one for each (4:2:2)
  bool fullRange = false;  // luma 0-255 rather than 16-235 (chroma 0-255 rather than 16-240)
};

enum class YuvPATH { Plain, Sse2, Avx2, Avx512 };

// The fastest path this processor runs.
YuvPATH BestYuvPath();
bool YuvPathRuns(YuvPATH path);

// Writes `width` pixels of each of `height` rows from `rows` on (stride in pixels, negative for
// bottom-up rows), nothing beyond them.
void ConvertYuvPlanes(const YuvPLANES& planes, Pixel32* rows, ptrdiff_t stride);
// The same by a given path (which must run on this processor).
void ConvertYuvPlanesBy(YuvPATH path, const YuvPLANES& planes, Pixel32* rows, ptrdiff_t stride);

}  // namespace platform
