// Feeds arbitrary bytes, through a temporary file, to the movie devices: an MPEG and an AVI
// opened, their frames counted, a frame sought and drawn at the movie's size into an unclipped
// context (converted in place) and a clipped one, and at another size.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mci/mci.h"
#include "platform/surface.h"

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void Draw(UINT id, int width, int height, bool clipped) {
  using namespace platform;
  // A surface a little larger than the picture, the picture placed inside it.
  Surface surface(width + 24, height + 8, 0);
  HDC dc = CreateSurfaceDC(&surface);
  HRGN region = CreateRectRgn(0, 0, width + 24, height + 8);
  if (clipped) SelectClipRgn(dc, region);
  MciPARMS update;
  update.dc = dc;
  update.rect = RECT{8, 4, width, height};
  mciSendCommand(id, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &update);
  DeleteObject(region);
  DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  static const std::string base = "/tmp/cv_fuzz_movie_" + std::to_string(getpid());
  for (const auto& [extension, type] : {std::pair{".mpg", "mpegvideo"}, std::pair{".avi", "avivideo"}}) {
    const std::string path = base + extension;
    Write(path, data, size);
    MciPARMS open;
    open.deviceType = type;
    open.element = path;
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) == 0) {
      MciPARMS where;
      mciSendCommand(open.deviceId, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, &where);
      MciPARMS length;
      length.item = MCI_STATUS_LENGTH;
      mciSendCommand(open.deviceId, MCI_STATUS, MCI_STATUS_ITEM, &length);
      MciPARMS seek;
      seek.to = length.returned > 1 ? 1 : 0;
      mciSendCommand(open.deviceId, MCI_SEEK, MCI_TO, &seek);
      const int w = int(where.rect.right), h = int(where.rect.bottom);
      if (w > 0 && h > 0 && w <= 1024 && h <= 1024) {
        Draw(open.deviceId, w, h, false);
        Draw(open.deviceId, w, h, true);
        Draw(open.deviceId, w / 2 + 1, h / 2 + 1, false);
      }
      MciPARMS none;
      mciSendCommand(open.deviceId, MCI_CLOSE, 0, &none);
    }
    std::remove(path.c_str());
  }
  return 0;
}
