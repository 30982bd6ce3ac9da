#include "platform/backends/sdl/letterbox.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// Rounds towards minus infinity, so that the pixels left of the content map to -1, -2...
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

RECT LetterboxRect(SIZE content, SIZE output) {
  if (content.cx <= 0 || content.cy <= 0 || output.cx <= 0 || output.cy <= 0) return RECT{0, 0, output.cx, output.cy};
  int64_t w = output.cx, h = output.cy;
  // Compare the aspects crosswise: the side that is shorter relative to the content fills the output.
  if (int64_t(output.cx) * content.cy <= int64_t(output.cy) * content.cx)
    h = int64_t(output.cx) * content.cy / content.cx;
  else
    w = int64_t(output.cy) * content.cx / content.cy;
  w = w < 1 ? 1 : w;
  h = h < 1 ? 1 : h;
  LONG left = LONG((output.cx - w) / 2), top = LONG((output.cy - h) / 2);
  return RECT{left, top, LONG(left + w), LONG(top + h)};
}

POINT OutputToContent(const RECT& shown, SIZE content, POINT output) {
  int64_t w = shown.right - shown.left, h = shown.bottom - shown.top;
  if (w <= 0 || h <= 0) return output;
  return POINT{LONG(FloorDiv((int64_t(output.x) - shown.left) * content.cx, w)),
               LONG(FloorDiv((int64_t(output.y) - shown.top) * content.cy, h))};
}

POINT ContentToOutput(const RECT& shown, SIZE content, POINT point) {
  if (content.cx <= 0 || content.cy <= 0) return point;
  // The output pixels that OutputToContent maps onto a content pixel run from the first at or
  // past its left edge to the last before the next one's; their middle is taken. A pixel lost
  // when shown smaller gets the output pixel at its edge.
  auto middle = [](int64_t at, int64_t from, int64_t shownSize, int64_t contentSize) {
    int64_t first = -FloorDiv(-at * shownSize, contentSize);
    int64_t last = -FloorDiv(-(at + 1) * shownSize, contentSize) - 1;
    return from + (first + std::max(first, last)) / 2;
  };
  return POINT{LONG(middle(point.x, shown.left, shown.right - shown.left, content.cx)),
               LONG(middle(point.y, shown.top, shown.bottom - shown.top, content.cy))};
}

}  // namespace platform
