#pragma once
// Image drawing: raster pictures arrive band by band from the picture readers and are drawn
// into the parallelogram their destination rectangle becomes under the optional point
// mapping, the world transform and the logical-to-device mapping (scaled, mirrored, turned,
// skewed), or repeated as the tiles of a picture fill. One picture is drawn at a time.
//
// Pixel types (also the band formats of PutImageBand): 0 = 1 bit (0 black, 1 white), 2 = 8-bit
// indices into 256 engine colours, 3 = 24 bits (B, G, R), 4 = 32 bits.

#include <cstdint>

#include "graphics/core/devicecontext.h"

struct ImageBandINFO {
  uint8_t* buffer;   // where the reader puts the rows of a band
  uint32_t size;     // bytes of room
  int32_t one;       // always 1
  int32_t layout;    // BeginImage: 2 quarter turn, 1 parallelogram searched, else 0
};

// The tile record of picture fills.
struct ImageTILE {
  int32_t left, top, right, bottom;  // device rectangle
  int32_t phaseX, phaseY;            // 2.14 fractions of the cell
  int32_t cellWidth, cellHeight;     // logical units
  int32_t rowShift, columnShift;     // 2.14 fractions of the cell (brick patterns)
};

constexpr uint32_t kImageWorkBytes = 1048576;  // asked of the work arena

// Destination size and which source pixel covers destination pixel u of an axis (nearest
// neighbour by the integer accumulator: c source pixels onto d destination pixels).
constexpr int32_t ImageSourceOf(int64_t u, int64_t c, int64_t d) { return int32_t(((u + 1) * c - 1) / d); }

// (Tb[blue] + Tg[green] + Tr[red]) >> 8 for each 24-bit pixel.
void ConvertRgbRowsToGrey(uint8_t* out, const uint8_t* src, int width, int srcStride, int outStride, int rows);

// Set while the image drawing puts a band whose key pixels must leave the device unchanged
// (mode 1 over the white parallelogram); a device may then skip them instead of ANDing them.
extern bool g_imageTransparentBand;
// The key index (8-bit pictures) or key byte of the picture being drawn.
uint8_t ImageKeyIndex();
