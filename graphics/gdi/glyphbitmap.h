#pragma once
// A character's outline glyph as a 1-bpp bitmap (label text and other callers that place the
// glyph themselves).

#include <cstddef>
#include <cstdint>

#include "graphics/gdi/vectorfont.h"

// The record GlyphToBitmap writes at the start of its buffer; the rows follow it, rowBytes each,
// most significant bit first.
struct GlyphBITMAP {
  int32_t width, height;
  static constexpr size_t kHeaderBytes = 8;
  static int RowBytes(int width) { return (width + 7) >> 3; }
};

// Writes {width, height, rows} into out (capacity bytes) and the offset of its top-left pixel
// from the character cell's corner; returns the number of rows written. Width and height are 0
// when the character has no outline.
int GlyphToBitmap(uint8_t* out, POINT* offset, size_t capacity, uint32_t code, const TextATTRIBUTES* attributes);
