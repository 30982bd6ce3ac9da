/*
 * Draws a rectangle of an 8-bit frame onto a device context and does rectangle arithmetic. The
 * blit works out sizes and the flipped source row once, then runs one pass, or three when a mask
 * is given. The rectangle functions share one notion of empty, a width or height of zero or less,
 * so an inverted rectangle counts as empty too.
 */
#include "media/animframe.h"

#include <algorithm>

void AnimBlitFrame(HDC dc, const RECT& destination, const RECT& source, const BITMAPINFO* frame, const void* pixels,
                   const BITMAPINFO* mask, const void* maskPixels) {
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Source lines of a bottom-up DIB are counted from its bottom row.
  const int sourceY = frame->bmiHeader.biHeight - source.bottom;
  const auto blit = [&](const BITMAPINFO* info, const void* bits, DWORD rop) {
    StretchDIBits(dc, destination.left, destination.top, dw, dh, source.left, sourceY, sw, sh, bits, info,
                  DIB_RGB_COLORS, rop);
  };
  if (mask && maskPixels) {
    // Where the mask bit is 1, ((d ^ f) & 1) ^ f gives back d; where it is 0, the AND clears the
    // pixel and the last pass leaves f.
    blit(frame, pixels, SRCINVERT);
    blit(mask, maskPixels, SRCAND);
    blit(frame, pixels, SRCINVERT);
  } else {
    blit(frame, pixels, SRCCOPY);
  }
}

bool AnimRectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

void AnimUnionRect(RECT* to, const RECT& r) {
  if (!to || AnimRectEmpty(r)) return;
  if (AnimRectEmpty(*to)) {
    *to = r;
    return;
  }
  to->left = std::min(to->left, r.left);
  to->top = std::min(to->top, r.top);
  to->right = std::max(to->right, r.right);
  to->bottom = std::max(to->bottom, r.bottom);
}

RECT AnimIntersectRect(const RECT& a, const RECT& b) {
  const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return AnimRectEmpty(r) ? RECT{0, 0, 0, 0} : r;
}
