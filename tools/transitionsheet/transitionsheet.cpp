// Writes a contact sheet of all 88 transitions for review: for each row of the effect table, the
// entering picture over the leaving one at a = 0, 1/4, 1/2, 3/4 and all of the duration, as the
// page painter draws it. Rows go down in table order, two table halves side by side; the legend
// (row, id, kind) goes to standard output.
// Usage: transitionsheet OUTPUT.png [BLOCKRATE]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/surface.h"
#include "player/transition_paint.h"
#include "player/transitions.h"

namespace {

constexpr int kCellWidth = 120, kCellHeight = 90, kGap = 4, kSteps = 5, kDurationMs = 1000;
constexpr int kHalves = 2, kRowsPerHalf = kDispModeCount / kHalves;

// The entering picture: a colour ramp under a grid, so that stretching and mirroring show.
platform::Pixel32 Entering(int x, int y) {
  if (x % 20 == 0 || y % 15 == 0) return platform::MakePixel(255, 255, 255);
  return platform::MakePixel(uint8_t(x * 255 / kCellWidth), uint8_t(y * 255 / kCellHeight), 160);
}
// The leaving picture: dark diagonal stripes.
platform::Pixel32 Leaving(int x, int y) {
  return ((x + y) / 8) % 2 ? platform::MakePixel(40, 40, 40) : platform::MakePixel(90, 60, 30);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--help") {
    std::printf("usage: transitionsheet OUTPUT.png [BLOCKRATE]\n");
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: transitionsheet OUTPUT.png [BLOCKRATE]\n");
    return 2;
  }
  const int32_t blockRate = argc == 3 ? int32_t(std::strtol(argv[2], nullptr, 10)) : 2;
  const int width = kHalves * (kSteps * (kCellWidth + kGap) + 3 * kGap);
  const int height = kRowsPerHalf * (kCellHeight + kGap) + kGap;
  platform::Surface sheet(width, height, platform::MakePixel(255, 255, 255));
  HDC sheetDc = platform::CreateSurfaceDC(&sheet);
  platform::Surface picture(kCellWidth + 1, kCellHeight + 1, 0);
  for (int y = 0; y <= kCellHeight; ++y)
    for (int x = 0; x <= kCellWidth; ++x) picture.row(y)[x] = Entering(x, y);
  HBITMAP pictureBitmap = platform::CreateBitmapFromSurface(picture);
  HDC source = CreateCompatibleDC(sheetDc);
  HGDIOBJ old = SelectObject(source, pictureBitmap);
  BuildRandomCellOrders();
  for (int32_t row = 0; row < kDispModeCount; ++row) {
    const DispModeDESC& mode = DispModeTABLE[row];
    const int half = row / kRowsPerHalf, line = row % kRowsPerHalf;
    std::printf("row %2d id %2d kind %d%s\n", row, mode.id, mode.kind & 0xFF,
                (mode.kind & kDispUsesBlockRate) ? " BlockRate" : "");
    for (int step = 0; step < kSteps; ++step) {
      const int left = half * (kSteps * (kCellWidth + kGap) + 3 * kGap) + kGap + step * (kCellWidth + kGap);
      const int top = kGap + line * (kCellHeight + kGap);
      for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) sheet.row(top + y)[left + x] = Leaving(x, y);
      const RECT area{left, top, left + kCellWidth, top + kCellHeight};
      // The cell is the clip: moving pieces may reach past the area.
      HRGN clip = CreateRectRgnIndirect(&area);
      SelectClipRgn(sheetDc, clip);
      DeleteObject(clip);
      PaintEffectPicture(sheetDc, source, area, step * kDurationMs / (kSteps - 1), kDurationMs, mode.id, false,
                         blockRate);
      SelectClipRgn(sheetDc, nullptr);
    }
  }
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(pictureBitmap);
  DeleteDC(sheetDc);
  std::string error;
  if (!platform::SavePng(sheet, argv[1], &error)) {
    std::fprintf(stderr, "transitionsheet: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
