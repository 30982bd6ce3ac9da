#pragma once
// Glyph outlines of the program's vector fonts: a character's data found through the font
// directory (or the Windows-font outline hook), decoded from its encoding (Huffman-coded byte
// contours, quadratic or cubic word contours, library components) into 24.8 device points with
// the path types 6, 2, 4, 8, 10, emboldened, mapped by the text matrix and hinted.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/gdi/vectorfont.h"
#include "platform/win/wintypes.h"

// The outline's bounding box and the four corners of the character cell (top-left, top-right,
// bottom-right, bottom-left of the oriented cell), 24.8 from the glyph origin.
struct TextOutlineMETRICS {
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  POINT corners[4] = {};
};

// Flags reported with an outline.
constexpr int kGlyphFlagFineGrid = 0x01;  // drawn on a grid of 1,024 units from TrueType outlines
constexpr int kGlyphFlagWinding = 0x08;   // the contour direction matters: fill by winding

// Points and types, grown to what the glyph needs (the buffers are kept between glyphs).
struct GlyphOUTLINE {
  std::vector<POINT> points;
  std::vector<uint8_t> types;
  int count = 0;
};

// The emboldening amounts, horizontal and vertical, in 1/256 of the design grid (0 = none); the
// text engine sets them around bold drawing.
void SetEmboldening(int horizontal, int vertical);

// The outline of a character; returns the point count, 0 when it has none. A box of 0 x 0
// means the character size; otherwise the box is 16.16 device units.
int GetGlyphOutline(GlyphOUTLINE* out, uint32_t code, const TextATTRIBUTES* attributes, TextOutlineMETRICS* metrics,
                    int* flags, int32_t boxWidth, int32_t boxHeight);

// The rounding of hinted coordinates for an axis scale (device pixels per design unit, 16.16):
// a coordinate becomes (value + addend) & mask.
struct HintROUNDING {
  uint32_t mask;
  int32_t addend;
};
HintROUNDING GetHintRounding(int32_t scale);

// Huffman-coded byte contours to byte contours; false when the stream is damaged.
bool HuffmanDecodeContours(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

// A glyph's data decoded with a given glyph matrix (16.16 device units per design unit), for
// callers that hold the data themselves; returns the point count, 0 when damaged.
struct GlyphDECODING {
  int32_t matrix[4] = {0x10000, 0, 0, -0x10000};
  int grid = 1024;
  int32_t baselineShift = 0;  // design units, subtracted from v
  bool hinting = false;
  bool reverseContours = false;  // each contour's points taken backwards from its first
  const uint8_t* library = nullptr;  // the component library of a CJK file
  size_t librarySize = 0;
  int libraryComponents = 0;
  // When not negative: the advance (design units) in which the glyph's extent along u is
  // centred, as quarter-turned glyphs stand in their cell.
  int32_t centreInAdvance = -1;
};
int DecodeGlyphData(GlyphOUTLINE* out, const uint8_t* data, size_t length, uint8_t typeByte,
                    const GlyphDECODING& decoding, TextOutlineMETRICS* metrics);
