#pragma once
// The picture caches: pictures decoded once and shared by reference count, keyed by path, drawn
// size and colour key, and the blits that put them on a device context. Two process-wide
// caches: pictures of image and button objects, and still frames of animations and movies.

#include <cstdint>
#include <string>
#include <vector>

#include "model/virlist.h"
#include "platform/gdi/gdi.h"

// Picture kinds besides the importers' own (ImageFormatOfPath).
constexpr int32_t kPictureKindPlaceholder = -1;  // stands for a picture that cannot be opened
constexpr int32_t kPictureKindBmp = 2;
constexpr int32_t kPictureKindWmf = 50;
constexpr int32_t kPictureKindEmf = 51;

// Size of the placeholder picture, pixels.
constexpr int32_t kPlaceholderWidth = 31;
constexpr int32_t kPlaceholderHeight = 32;

// Pictures larger than this many pixels that are not transparent are never cached.
constexpr int64_t kMaxCachedPicturePixels = 2560000;

class ImageBuffNODE : public ListNODE {
 public:
  ImageBuffNODE() = default;
  ~ImageBuffNODE() override;
  ListNODE* Clone() const override { return nullptr; }

  ImageBuffNODE* AddRef() {
    ++refCount;
    return this;
  }
  ImageBuffNODE* Release() {
    if (refCount > 0) --refCount;
    return this;
  }

  std::string fileName;  // full path
  int32_t kind = kPictureKindPlaceholder;
  int32_t naturalWidth = 0, naturalHeight = 0;
  int32_t drawnWidth = 0, drawnHeight = 0;
  int32_t key = -1;              // transparent colour (COLORREF), -1 none
  HBITMAP colour = nullptr;      // drawn size + 1 each way
  HBITMAP mask = nullptr;        // 1 bit: 0 where the picture shows, 1 where it is transparent
  HPALETTE palette = nullptr;
  uint32_t loadTick = 0;
  int32_t refCount = 0;
};

class ImageBuffLIST : public MyLIST0<ImageBuffNODE> {
 public:
  ~ImageBuffLIST() override { Clear(); }
  ListNODE* NewNode() override { return new ImageBuffNODE; }
  size_t GetNodeSize() const override { return sizeof(ImageBuffNODE); }

  // First entry from the head with that path (ignoring case), that drawn size (natural size when
  // width or height is negative) and that key (any key for -1). Counts are not changed.
  ImageBuffNODE* Find(const std::string& path, int32_t width, int32_t height, int32_t key) const;
  void Add(ImageBuffNODE* picture);
  void PurgeUnused();

  int64_t pixelTotal = 0;
};

ImageBuffLIST& PictureCache();
ImageBuffLIST& StillFrameCache();
// Deletes every cached picture of both caches (at the program's end, while GDI still stands).
void EmptyImageCaches();

// The picture-format lists: file-name patterns ("Name|*.ext;*.ext") and the format number of
// each (kind + 1). Entry 0 is the all-pictures entry and is never matched.
struct PictureFormatLISTS {
  std::vector<std::string> patterns;
  std::vector<int32_t> formats;
};
const PictureFormatLISTS& DefaultPictureFormatLists();
void SetPictureFormatLists(const PictureFormatLISTS& lists);
void ClearPictureFormatLists();  // back to the defaults

// Picture kind of an extension with its dot, or -1. Extensions are compared whole, ignoring case.
int32_t ImageFormatOfPath(const char* extension);

// Decoding of the picture formats the cache cannot read itself. The drawing objects import no
// picture import: the program registers it at start-up. A decoder answers whether it decoded the
// file (a native path) of that picture kind into top-down rows of 0x00RRGGBB pixels; without one,
// or when it declines, only Windows bitmaps are read.
struct PicturePIXELS {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
using PictureDecodePROC = bool (*)(const std::string& nativePath, int32_t kind, PicturePIXELS* out);
void SetPictureDecoder(PictureDecodePROC decoder);

// A new picture (count 1) owned by the caller, or null: null for an unknown kind; width or height
// of 0 or less means natural size; a picture that cannot be decoded gives the placeholder.
ImageBuffNODE* LoadCachedImage(const std::string& path, int32_t width, int32_t height, int32_t key);

// The process-wide clip of BlitClipped (null: none); returns the previous one.
const RECT* SetImageClipRect(const RECT* rect);

BOOL BlitClipped(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int stretch,
                 DWORD rop);

// Source sizes of 0x80000000 mean the picture's drawn size.
constexpr int32_t kPictureOwnSize = int32_t(0x80000000);
void DrawCachedImage(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent, int stretch,
                     HBRUSH brush, int sx, int sy, int sw, int sh);
