#pragma once
// The copies of the transition painters: the fill callback of the kind-2 effects and the clip
// of a region effect. The image cache's own effect blit will take this place; the contract is
// the same (rectangles copied from the same place of the picture, no stretching).

#include "platform/gdi/gdi.h"

// What a kind-2 effect copies from: the picture (and its mask, none for an opaque one) whose
// top-left lies at (originX, originY) of the target, through the fade brush when one is set.
struct EffectBlitSOURCE {
  HDC target = nullptr;
  HDC picture = nullptr;
  HDC mask = nullptr;
  HBRUSH brush = nullptr;
  int originX = 0, originY = 0;
};

// Copies (x, y, width, height) of the target from the same place of the picture: without a mask
// by SRCCOPY, or through the brush by 0x00AC0744; with a mask in three passes picture, mask,
// picture (0x00660046, 0x008800C6, 0x00660046; with the brush 0x00A60706, 0x00A803A9, 0x00A60706).
void EffectBlitPiece(const EffectBlitSOURCE& source, int x, int y, int width, int height);

// The same from a source rectangle to a destination one, stretched (a negative size mirrors).
void EffectBlitStretched(const EffectBlitSOURCE& source, int x, int y, int width, int height, int sourceX,
                         int sourceY, int sourceWidth, int sourceHeight);

// Narrows the clip of a DC by a region (none: unchanged) for the life of the guard, then
// restores the clip it had.
class EffectClipSCOPE {
 public:
  EffectClipSCOPE(HDC dc, HRGN region);
  ~EffectClipSCOPE();
  EffectClipSCOPE(const EffectClipSCOPE&) = delete;
  EffectClipSCOPE& operator=(const EffectClipSCOPE&) = delete;

 private:
  HDC dc_ = nullptr;
  HRGN saved_ = nullptr;
  bool hadClip_ = false;
};
