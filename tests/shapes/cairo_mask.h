#pragma once
// The pixels a cairo drawing covered, as 0/1 bytes of a square size x size A8 surface; ends the
// drawing (destroys the context and the surface).

#include <cairo.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> TakeCairoCoverage(cairo_t* cr, cairo_surface_t* s, int size) {
  cairo_surface_flush(s);
  std::vector<uint8_t> m(size_t(size) * size_t(size));
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) m[size_t(y) * size_t(size) + size_t(x)] = data[y * stride + x] ? 1 : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return m;
}
