#pragma once
// The drawing context the player paints with: the engine's raster callbacks write into a 32-bit
// surface (the back buffer or a node bitmap), and the GDI device context on the same pixels rides
// along in DeviceINFO::buffer for the objects that draw through GDI.

#include "graphics/devicecontext.h"
#include "platform/gdi.h"
#include "platform/surface.h"

class PlayerDC : public DeviceCONTEXT {
 public:
  // `dc` draws on `surface`; neither is owned.
  PlayerDC(platform::Surface* surface, HDC dc);
  ~PlayerDC() override;

  // Drawing is kept inside this rectangle (pixels, right and bottom exclusive).
  void SetClipArea(const RECT& area);
  platform::Surface* surface() const { return surface_; }

 private:
  platform::Surface* surface_;
  RectREGION region_;
};
