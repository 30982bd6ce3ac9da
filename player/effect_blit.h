#pragma once
// The transition painters' own blits: the stretched copy of a piece effect and the clip of a
// region effect. The unstretched pieces of the fill effects go through the image cache's
// EffectBlitPiece, whose source record this shares.

#include "media/imagecache.h"
#include "platform/gdi/gdi.h"

// Copies (x, y, width, height) of the target from a source rectangle of the picture, stretched (a
// negative size mirrors): without a mask by SRCCOPY, or through the brush by 0x00AC0744; with a
// mask in three passes picture, mask, picture (0x00660046, 0x008800C6, 0x00660046; with the
// brush 0x00A60706, 0x00A803A9, 0x00A60706).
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
