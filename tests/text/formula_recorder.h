#pragma once
// A drawing context that records what the formula renderer draws instead of rasterizing it.

#include <cstdint>
#include <vector>

#include "graphics/core/devicecontext.h"

struct RecordedCALL {
  char what;  // 'c' character, 's' stroked path, 'e' ellipse, 'r' rectangle (code: colour >> 8)
  int x, y;
  int w, h;   // character size; path: pen width and point count; ellipse: right, bottom
  uint16_t code;
  bool operator==(const RecordedCALL&) const = default;
  auto operator<=>(const RecordedCALL&) const = default;
};

class RecordingDC : public DeviceCONTEXT {
 public:
  void DrawChar(int x, int y, uint16_t unit) override { calls.push_back({'c', x, y, charWidth, charHeight, unit}); }
  void StrokePath(POINT* p, uint8_t*, int count, int width, uint32_t, int, uint32_t, int) override {
    if (count > 0) calls.push_back({'s', p[0].x, p[0].y, width, count, 0});
    for (int i = 0; i < count; ++i) points.push_back(p[i]);
  }
  void FillEllipse(int left, int top, int right, int bottom, int, uint32_t) override {
    calls.push_back({'e', left, top, right, bottom, 0});
  }
  void DrawRectangle(int left, int top, int right, int bottom, const int32_t*, int, uint32_t, int, uint32_t colour, int,
                     int, uint32_t) override {
    calls.push_back({'r', left, top, right, bottom, uint16_t(colour >> 8)});
  }
  std::vector<RecordedCALL> calls;
  std::vector<POINT> points;
};
