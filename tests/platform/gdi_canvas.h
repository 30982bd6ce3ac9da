#pragma once
// A surface with a device context over it, for the GDI stand-in's tests.

#include "platform/gdi/gdi.h"
#include "platform/surface.h"

struct Canvas {
  platform::Surface surface;
  HDC dc;
  Canvas(int w, int h, platform::Pixel32 fill = 0) : surface(w, h, fill), dc(platform::CreateSurfaceDC(&surface)) {}
  ~Canvas() { DeleteDC(dc); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  int Count(platform::Pixel32 p) const {
    int n = 0;
    for (int y = 0; y < surface.height(); ++y)
      for (int x = 0; x < surface.width(); ++x) n += surface.at(x, y) == p;
    return n;
  }
};
