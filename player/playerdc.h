#pragma once
// The drawing context the player paints with: the engine's memory device over a 32-bit surface
// (the back buffer or a page image), with the GDI device context on the same pixels riding along
// in DeviceINFO::buffer for the objects that draw through GDI.

#include "graphics/core/softdevice.h"
#include "platform/gdi/gdi.h"
#include "platform/surface.h"

class PlayerDC : public SoftDC {
 public:
  // `dc` draws on `surface`; neither is owned.
  PlayerDC(platform::Surface* surface, HDC dc);

  // Drawing is kept inside this rectangle (pixels, right and bottom exclusive).
  void SetClipArea(const RECT& area);
};
