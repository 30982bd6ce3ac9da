#include "player/effect_blit.h"

namespace {

constexpr DWORD kRopPictureInvert = 0x00660046, kRopMaskAnd = 0x008800C6;
constexpr DWORD kRopFadeInvert = 0x00A60706, kRopFadeMaskAnd = 0x00A803A9;
constexpr DWORD kRopCopy = 0x00CC0020, kRopFadeCopy = 0x00AC0744;

template <typename BLIT>
void ThroughMask(const EffectBlitSOURCE& s, BLIT blit) {
  HGDIOBJ oldBrush = s.brush ? SelectObject(s.target, s.brush) : nullptr;
  // A 1-bit mask is read with black for 0 bits and white for 1 bits.
  const COLORREF oldText = SetTextColor(s.target, 0), oldBack = SetBkColor(s.target, 0xFFFFFF);
  if (!s.mask) {
    blit(s.picture, s.brush ? kRopFadeCopy : kRopCopy);
  } else {
    blit(s.picture, s.brush ? kRopFadeInvert : kRopPictureInvert);
    blit(s.mask, s.brush ? kRopFadeMaskAnd : kRopMaskAnd);
    blit(s.picture, s.brush ? kRopFadeInvert : kRopPictureInvert);
  }
  SetTextColor(s.target, oldText);
  SetBkColor(s.target, oldBack);
  if (s.brush) SelectObject(s.target, oldBrush);
}

}  // namespace

void EffectBlitPiece(const EffectBlitSOURCE& s, int x, int y, int width, int height) {
  if (!s.target || !s.picture || width <= 0 || height <= 0) return;
  ThroughMask(s, [&](HDC from, DWORD rop) {
    BitBlt(s.target, x, y, width, height, from, x - s.originX, y - s.originY, rop);
  });
}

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
