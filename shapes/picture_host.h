#pragma once
// The image cache as the drawing objects see it. The cache and the picture import live in the
// media layer, which is built on the drawing objects; it registers these entry points at start-up
// (InstallImageCache), so that pictures, buttons and animations hold cached pictures without
// importing it. Without a host no picture is loaded and none is drawn.

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/surface.h"

class DeviceCONTEXT;
class ImageBuffNODE;  // an entry of the image cache, opaque here

// Pictures larger than this many pixels that are not transparent are never cached: they are
// decoded band by band on each paint.
constexpr int64_t kMaxCachedPicturePixels = 2560000;

// Source sizes of 0x80000000 mean the picture's drawn size.
constexpr int32_t kPictureOwnSize = int32_t(0x80000000);

// What the drawing objects read of an entry.
struct PictureFACTS {
  int32_t naturalWidth = 0, naturalHeight = 0;
  int32_t drawnWidth = 0, drawnHeight = 0;
  bool placeholder = true;  // the picture could not be read
};

struct PictureHOST {
  // The entry of the picture cache for that file (a native or title path), drawn size (negative:
  // natural) and transparent colour (-1 none), with one more reference; loaded and added when
  // missing; null when the file names no picture kind.
  ImageBuffNODE* (*acquire)(const std::string& path, int32_t width, int32_t height, int32_t key);
  ImageBuffNODE* (*addRef)(ImageBuffNODE* picture);
  void (*release)(ImageBuffNODE* picture);
  PictureFACTS (*facts)(const ImageBuffNODE* picture);
  // DrawCachedImage of the media layer.
  void (*draw)(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int useMask, int stretch,
               HBRUSH brush, int sx, int sy, int sw, int sh);
  // The mask pass: the picture's mask ANDed onto the box (w x h at x, y) when it is drawn through
  // its mask (transparent, or a metafile); false when it is not.
  bool (*drawMask)(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent);
  // Decodes a picture file straight into the box (pixels, right and bottom exclusive) of the
  // context, band by band; 1 when drawn.
  int (*drawFile)(DeviceCONTEXT* context, const RECT& box, const std::string& path);
  // The picture area of an entry as pixels (picture fills tile these); false for the placeholder.
  bool (*pixels)(const ImageBuffNODE* picture, platform::Surface* out);
};

// The host stays registered for the run (null: none).
void SetPictureHost(const PictureHOST* host);
const PictureHOST* GetPictureHost();

// The host's entry points, each doing nothing (null, false, 0) without a host or an entry.
ImageBuffNODE* AcquireCachedPicture(const std::string& path, int32_t width, int32_t height, int32_t key);
ImageBuffNODE* AddRefPicture(ImageBuffNODE* picture);
void ReleasePicture(ImageBuffNODE* picture);
PictureFACTS PictureFactsOf(const ImageBuffNODE* picture);
void DrawPicture(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int useMask, int stretch);
bool DrawPictureMask(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent);
bool CachedPicturePixels(const ImageBuffNODE* picture, platform::Surface* out);
int DrawPictureFileOnce(DeviceCONTEXT* context, const RECT& box, const std::string& path);
