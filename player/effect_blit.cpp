/*
 * Draws a picture through its mask, stretched if the sizes differ, and limits drawing to a region
 * for the length of a scope. Both put back the device context state they change.
 */
#include "player/effect_blit.h"

void EffectBlitStretched(const EffectBlitSOURCE& s, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight) {
  if (!s.target || !s.picture || width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  const int oldMode = SetStretchBltMode(s.target, COLORONCOLOR);
  BlitThroughMask(s, [&](HDC from, DWORD rop) {
    // Equal sizes need no scaling and take the plain copy.
    if (width == sourceWidth && height == sourceHeight)
      BitBlt(s.target, x, y, width, height, from, sourceX, sourceY, rop);
    else
      StretchBlt(s.target, x, y, width, height, from, sourceX, sourceY, sourceWidth, sourceHeight, rop);
  });
  SetStretchBltMode(s.target, oldMode);
}

EffectClipSCOPE::EffectClipSCOPE(HDC dc, HRGN region) {
  if (!dc || !region) return;
  dc_ = dc;
  saved_ = CreateRectRgn(0, 0, 0, 0);
  // Only 1 means that a clip region was set; otherwise the destructor selects null, which removes
  // clipping altogether.
  hadClip_ = GetClipRgn(dc, saved_) == 1;
  ExtSelectClipRgn(dc, region, RGN_AND);
}

EffectClipSCOPE::~EffectClipSCOPE() {
  if (!dc_) return;
  SelectClipRgn(dc_, hadClip_ ? saved_ : nullptr);
  DeleteObject(saved_);
}
