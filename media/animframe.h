#pragma once
// Pieces the FLC and GIF players share: the frame bitmap's row layout and size limit, the
// three-pass masked blit, and rectangle arithmetic on frame areas.

#include <cstdint>

#include "platform/gdi/gdi.h"

// A frame bitmap (and its mask) is held whole in memory: larger frames are refused at open.
constexpr uint64_t kAnimMaxFramePixels = uint64_t(1) << 26;

// Rows of 8-bit pixels padded to 4 bytes.
constexpr uint32_t AnimRowBytes(uint32_t width) { return (width * 8 + 31) / 32 * 4; }

// Draws `source` (frame pixels, top line 0) of the 8-bit DIB into `destination`, stretched when
// the sizes differ; with a mask (1 = transparent) in the three passes SRCINVERT, SRCAND,
// SRCINVERT, else SRCCOPY.
void AnimBlitFrame(HDC dc, const RECT& destination, const RECT& source, const BITMAPINFO* frame, const void* pixels,
                   const BITMAPINFO* mask, const void* maskPixels);

bool AnimRectEmpty(const RECT& r);
// Grows `to` to cover `r`; an empty `r` leaves it.
void AnimUnionRect(RECT* to, const RECT& r);
RECT AnimIntersectRect(const RECT& a, const RECT& b);
