// Arbitrary paths and pen values through the rasterizer: nothing may crash, hang, overflow or
// write outside the 64 x 48 memory bitmap, and every work block must be given back.
//
// Input: a 12-byte head (operation, fill rule, pen width (i16), style (u32), unit shift, point
// count (u16, bounded by the bytes present)), then per point x and y (i32 each) and a type byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/clippath.h"
#include "graphics/core/lines.h"
#include "graphics/core/rectfill.h"
#include "graphics/core/scanconv.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"

namespace {

template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const uint8_t op = data[0];
  const int winding = data[1] & 1;
  const int width = Read<int16_t>(data + 2);
  const uint32_t style = Read<uint32_t>(data + 4);
  const int shift = data[8] & 15;
  size_t count = Read<uint16_t>(data + 10);
  count = std::min(count, (size - 12) / 9);
  std::vector<POINT> points(count);
  std::vector<uint8_t> types(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 12 + 9 * i;
    // Small shifts keep most points near the bitmap; large ones reach the 32-bit extremes.
    points[i] = {int32_t(uint32_t(Read<int32_t>(p)) >> (31 - shift)) - (1 << shift) / 2,
                 int32_t(uint32_t(Read<int32_t>(p + 4)) >> (31 - shift)) - (1 << shift) / 2};
    types[i] = p[8];
  }
  platform::Surface surface(64, 48, 0);
  SoftDC dc(&surface);
  if (op & 0x10) {
    dc.windowExtentX = dc.windowExtentY = 1 + (data[9] & 63);
  }
  if (op & 0x20) dc.SetWorldTransform({0.7f, 0.3f, -0.4f, 1.1f, 3, -2});
  const int n = int(count);
  std::vector<POINT> copy = points;
  switch (op & 7) {
    case 0:
      dc.FillPath(copy.data(), types.data(), n, kModeCopy, 0xFFFFFF, winding);
      break;
    case 1:
      dc.StrokePath(copy.data(), types.data(), n, width, style, kModeXor, 0xFFFFFF, winding);
      break;
    case 2:
      if (dc.PushClipPath(points.data(), types.data(), n, winding, nullptr)) {
        FillRect(&dc, {0, 0, 63, 47}, kModeCopy, 0xFF00, 0);
        copy = points;
        dc.StrokePath(copy.data(), types.data(), n, width, style, kModeCopy, 0xFF, 1);
        dc.PopClipPath();
      }
      break;
    case 3:
      FillPathMapped(&dc, points.data(), types.data(), n, kModeCopy, 0xFFFFFF, winding, nullptr);
      break;
    case 4:
      if (n >= 2)
        dc.DrawStyledLine(points[0].x, points[0].y, points[1].x, points[1].y, width, nullptr, style,
                          kModeCopy, 0xFFFFFF);
      break;
    case 5:
      if (n >= 2)
        dc.DrawEllipse(points[0].x, points[0].y, points[1].x, points[1].y, nullptr, int32_t(style),
                       width * 1000, width, nullptr, style >> 8, kModeCopy, 0xFFFFFF, winding,
                       kModeCopy, 0xFF);
      break;
    case 6:
      if (n >= 1)
        dc.DrawExtrudedPath(copy.data(), types.data(), n, width, int16_t(style), kModeCopy, 0xFF0000,
                            style & 0xFFFFFF, winding, nullptr);
      break;
    default:
      if (n >= 2)
        dc.DrawRectangle(points[0].x, points[0].y, points[1].x, points[1].y, nullptr, width, style,
                         kModeCopy, 0xFFFFFF, winding, kModeCopy, 0xFF);
      break;
  }
  if (WorkBuffersInUse() != 0) std::abort();
  return 0;
}
