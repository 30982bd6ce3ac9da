#pragma once
// Where a glyph goes in its character cell: the CJK punctuation offsets of the compact,
// vertical and proportional layouts, and the orientation of turned, transposed and mirrored
// glyphs.

#include <cstdint>

#include "graphics/gdi/vectorfont.h"
#include "platform/win/wintypes.h"

// Punctuation classes: how the glyph stands in the cell.
enum class PunctuationClass : int { kUpright = 0, kTurned = 1, kTransposed = 2 };

// Returns the class (0 upright, 1 turned, 2 transposed) and writes the offset (x, y) in 16.16
// fractions of the character size.
int GetCjkPunctuationOffset(uint32_t code, const TextATTRIBUTES* attributes, int32_t offset[2]);

// The orientation of a glyph in its cell, as a 2x2 matrix of -1/0/1 entries acting on upright
// cell coordinates (x right, y down): x' = x·m[0] + y·m[2], y' = x·m[1] + y·m[3]. corners[j]
// becomes the corner point (given in the order top-left, top-right, bottom-right, bottom-left of
// the upright cell) that the orientation puts at place j of that same order.
void OrientGlyph(int matrix[4], int punctuationClass, uint8_t style, POINT corners[4], const POINT cornerPoints[4]);
