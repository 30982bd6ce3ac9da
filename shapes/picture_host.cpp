/*
 * Forwards picture calls from the drawing objects through a single registered table of function
 * pointers. The pointer is read afresh on each call, so replacing the table takes effect at once.
 * Entries pass through as opaque pointers, and their references are counted by the host alone.
 */
#include "shapes/picture_host.h"

namespace {

// The table is neither copied nor owned, so it must outlive its registration. There is no lock
// around it either.
const PictureHOST* g_host = nullptr;

}  // namespace

void SetPictureHost(const PictureHOST* host) { g_host = host; }
const PictureHOST* GetPictureHost() { return g_host; }

ImageBuffNODE* AcquireCachedPicture(const std::string& path, int32_t width, int32_t height, int32_t key) {
  return g_host ? g_host->acquire(path, width, height, key) : nullptr;
}

ImageBuffNODE* AddRefPicture(ImageBuffNODE* picture) {
  return g_host && picture ? g_host->addRef(picture) : nullptr;
}

void ReleasePicture(ImageBuffNODE* picture) {
  if (g_host && picture) g_host->release(picture);
}

// The fallback has zero sizes and placeholder set, so callers see a picture that could not be
// read.
PictureFACTS PictureFactsOf(const ImageBuffNODE* picture) {
  return g_host && picture ? g_host->facts(picture) : PictureFACTS{};
}

// No brush is passed, and source 0, 0 with kPictureOwnSize selects the whole drawn picture.
void DrawPicture(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int useMask, int stretch) {
  if (g_host && picture) g_host->draw(dc, x, y, w, h, picture, useMask, stretch, nullptr, 0, 0, kPictureOwnSize,
                                      kPictureOwnSize);
}

bool DrawPictureMask(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent) {
  return g_host && picture && g_host->drawMask(dc, x, y, w, h, picture, transparent);
}

int DrawPictureFileOnce(DeviceCONTEXT* context, const RECT& box, const std::string& path) {
  return g_host ? g_host->drawFile(context, box, path) : 0;
}

bool CachedPicturePixels(const ImageBuffNODE* picture, platform::Surface* out) {
  return g_host && picture && g_host->pixels(picture, out);
}
