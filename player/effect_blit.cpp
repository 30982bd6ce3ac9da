#include "player/effect_blit.h"

namespace {

template <typename BLIT>
void ThroughMask(const EffectBlitSOURCE& s, BLIT blit) {
  HGDIOBJ oldBrush = s.brush ? SelectObject(s.target, s.brush) : nullptr;
  // A 1-bit mask is read with black for 0 bits and white for 1 bits.
  const COLORREF oldText = SetTextColor(s.target, 0), oldBack = SetBkColor(s.target, 0xFFFFFF);
  if (!s.mask) {
    blit(s.picture, s.brush ? kRopBrushCopy : kRopCopy);
  } else {
    blit(s.picture, s.brush ? kRopBrushInvert : kRopPictureInvert);
    blit(s.mask, s.brush ? kRopBrushMaskAnd : kRopMaskAnd);
    blit(s.picture, s.brush ? kRopBrushInvert : kRopPictureInvert);
  }
  SetTextColor(s.target, oldText);
  SetBkColor(s.target, oldBack);
  if (s.brush) SelectObject(s.target, oldBrush);
}

}  // namespace

void EffectBlitStretched(const EffectBlitSOURCE& s, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight) {
  if (!s.target || !s.picture || width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  const int oldMode = SetStretchBltMode(s.target, COLORONCOLOR);
  ThroughMask(s, [&](HDC from, DWORD rop) {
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
  hadClip_ = GetClipRgn(dc, saved_) == 1;
  ExtSelectClipRgn(dc, region, RGN_AND);
}

EffectClipSCOPE::~EffectClipSCOPE() {
  if (!dc_) return;
  SelectClipRgn(dc_, hadClip_ ? saved_ : nullptr);
  DeleteObject(saved_);
}
