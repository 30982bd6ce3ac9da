/*
 * Loads picture files into device bitmaps, keeps lists of them and paints them with an optional
 * colour-key mask. LoadCachedImage picks the format from the extension, decodes the file, scales
 * it into a 32-bit bitmap and builds the mask; putting the result into a list is a separate call
 * to Add. Find looks up entries, and PurgeUnused frees those whose reference count has dropped to
 * zero. DrawCachedImage paints through BlitClipped, which reads the clip rectangle set by
 * SetImageClipRect. Format lists, decoder, clip and both caches are process-wide state with no
 * locking here.
 */
#include "shapes/image_cache.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "graphics/gdi/dib.h"
#include "model/paths.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/gdi/memorydc.h"
#include "platform/win/winclock.h"

namespace {

// Picture file names fold byte by byte, as the file lookup that opens them does.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && platform::AsciiLowerBytes(a) == platform::AsciiLowerBytes(b);
}

// Empty until SetPictureFormatLists stores a copy; while empty, ImageFormatOfPath uses the default
// lists.
std::optional<PictureFormatLISTS>& CurrentLists() {
  static std::optional<PictureFormatLISTS> lists;
  return lists;
}

// While this is null, LoadCachedImage can read only the bitmap kind, through CDIB.
PictureDecodePROC g_pictureDecoder = nullptr;

// Either null, meaning no clipping, or the address of g_imageClipStore.
const RECT* g_imageClip = nullptr;
RECT g_imageClipStore{};

// The extensions a pattern lists: "Name|*.bmp;*.dib" gives ".bmp" and ".dib".
bool PatternListsExtension(const std::string& pattern, const std::string& lowerExtension) {
  if (pattern.size() < 2) return false;
  // Dropping the first character does no harm to a "Name|" pattern, as everything up to the bar
  // goes anyway. A bare "*.bmp" becomes ".bmp".
  std::string rest = platform::AsciiLowerBytes(pattern.substr(1));
  size_t bar = rest.find('|');
  if (bar != std::string::npos) rest = rest.substr(bar + 1);
  size_t start = 0;
  // The last item sets end to the size, so start moves one past it and the loop ends.
  // "*.tif;*.tiff" yields ".tif" and then ".tiff", each compared whole.
  while (start <= rest.size()) {
    size_t end = rest.find(';', start);
    if (end == std::string::npos) end = rest.size();
    std::string item = rest.substr(start, end - start);
    size_t star = item.find('*');
    if (star != std::string::npos) item = item.substr(star + 1);
    if (item == lowerExtension) return true;
    start = end + 1;
  }
  return false;
}

HBITMAP MakePlaceholderBitmap() {
  HBITMAP bitmap = CreateBitmap(kPlaceholderWidth + 1, kPlaceholderHeight + 1, 1, 32, nullptr);
  if (!bitmap) return nullptr;
  MemoryDC dc(nullptr, bitmap);
  PatBlt(dc, 0, 0, kPlaceholderWidth + 1, kPlaceholderHeight + 1, WHITENESS);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, kPlaceholderWidth, kPlaceholderHeight);
  MoveToEx(dc, 0, 0, nullptr);
  // LineTo leaves out its end point, so both diagonals aim one pixel beyond the frame in order to
  // cover its corner pixels.
  LineTo(dc, kPlaceholderWidth, kPlaceholderHeight);
  MoveToEx(dc, kPlaceholderWidth - 1, 0, nullptr);
  LineTo(dc, -1, kPlaceholderHeight);
  // The earlier pen and brush go back before the MemoryDC leaves scope.
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  return bitmap;
}

// Mask of a colour key: 1 where the picture has the key colour.
HBITMAP MakeKeyMask(HBITMAP colour, int width, int height, COLORREF key) {
  platform::Surface pixels = platform::BitmapToSurface(colour);
  if (pixels.empty()) return nullptr;
  // CreateBitmap expects each row to fill whole 16-bit words: a width of 17 takes 4 bytes.
  const int rowBytes = ((width + 15) / 16) * 2;
  std::vector<uint8_t> bits(size_t(rowBytes) * size_t(height), 0);
  const platform::Pixel32 keyPixel = platform::MakePixel(GetRValue(key), GetGValue(key), GetBValue(key));
  // Stops at the smaller of the two sizes, and pixels not visited stay 0, meaning picture. The
  // leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Only an exact colour match counts.
  for (int y = 0; y < height && y < pixels.height(); ++y)
    for (int x = 0; x < width && x < pixels.width(); ++x)
      if (pixels.at(x, y) == keyPixel) bits[size_t(y) * rowBytes + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
  return CreateBitmap(width, height, 1, 1, bits.data());
}

}  // namespace

// The node owns its three GDI handles, so they must not be deleted elsewhere while it holds them.
ImageBuffNODE::~ImageBuffNODE() {
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (palette) DeleteObject(palette);
}

// A negative width or height asks for an entry drawn at its natural size, and key -1 accepts any
// key. The reference count is left alone, so a caller that keeps the node must raise it.
ImageBuffNODE* ImageBuffLIST::Find(const std::string& path, int32_t width, int32_t height, int32_t key) const {
  for (ImageBuffNODE* p = First(); p; p = Next(p)) {
    if (!EqualNoCase(p->fileName, path)) continue;
    if (width < 0 || height < 0) {
      if (p->drawnWidth != p->naturalWidth || p->drawnHeight != p->naturalHeight) continue;
    } else if (p->drawnWidth != width || p->drawnHeight != height) {
      continue;
    }
    if (key != -1 && p->key != key) continue;
    return p;
  }
  return nullptr;
}

// New entries go to the front, where Find meets them first. The drawn size must not change
// afterwards, because PurgeUnused subtracts the same product from pixelTotal.
void ImageBuffLIST::Add(ImageBuffNODE* picture) {
  if (!picture) return;
  InsertAt(0, picture);
  pixelTotal += int64_t(picture->drawnWidth) * picture->drawnHeight;
}

void ImageBuffLIST::PurgeUnused() {
  ImageBuffNODE* p = First();
  while (p) {
    // The successor is fetched first, as p may be deleted below.
    ImageBuffNODE* next = Next(p);
    if (p->refCount <= 0) {
      pixelTotal -= int64_t(p->drawnWidth) * p->drawnHeight;
      Unlink(p);
      delete p;
    }
    p = next;
  }
}

ImageBuffLIST& PictureCache() {
  static ImageBuffLIST cache;
  return cache;
}

ImageBuffLIST& StillFrameCache() {
  static ImageBuffLIST cache;
  return cache;
}

// Empties both lists whatever the reference counts say, so no node from them may still be in use.
// The totals are reset alongside.
void EmptyImageCaches() {
  PictureCache().Clear();
  PictureCache().pixelTotal = 0;
  StillFrameCache().Clear();
  StillFrameCache().pixelTotal = 0;
}

// Patterns and formats run in parallel. A format is the picture kind plus one, and 0 marks the
// entry for all pictures. ImageFormatOfPath takes the one off again: ".jpeg" matches entry 2 with
// format 2 and gives kind 1.
const PictureFormatLISTS& DefaultPictureFormatLists() {
  static const PictureFormatLISTS lists{
      {"All pictures|*.*", "TIFF|*.tif;*.tiff", "JPEG|*.jpg;*.jpeg", "Windows bitmap|*.bmp;*.dib", "PCX|*.pcx",
       "GIF|*.gif", "Targa|*.tga", "GEM image|*.img", "PUT|*.put", "Windows metafile|*.wmf",
       "Enhanced metafile|*.emf"},
      {0, 1, 2, kPictureKindBmp + 1, 4, 5, 6, 7, 8, kPictureKindWmf + 1, kPictureKindEmf + 1}};
  return lists;
}

void SetPictureFormatLists(const PictureFormatLISTS& lists) { CurrentLists() = lists; }
void ClearPictureFormatLists() { CurrentLists().reset(); }

int32_t ImageFormatOfPath(const char* extension) {
  if (!extension) return -1;
  // The scan is bounded at 256 bytes, and a lone dot or an overlong text is turned away. The
  // extension must include its dot, as the patterns compare with it.
  size_t length = strnlen(extension, 256);
  if (length < 2 || length > 255) return -1;
  const std::string lower = platform::AsciiLowerBytes(std::string(extension, length));
  const PictureFormatLISTS& lists = CurrentLists() ? *CurrentLists() : DefaultPictureFormatLists();
  // Lists of unequal length are read only as far as both reach. The loop starts at 1 to pass over
  // the entry for all pictures.
  const size_t n = std::min(lists.patterns.size(), lists.formats.size());
  for (size_t i = 1; i < n; ++i)
    if (PatternListsExtension(lists.patterns[i], lower)) return lists.formats[i] - 1;
  return -1;
}

void SetPictureDecoder(PictureDecodePROC decoder) { g_pictureDecoder = decoder; }

// Returns a new node with one reference, owned by the caller until it is added to a list. An
// unknown extension, an oversized result or a failed bitmap gives null, while a file that is
// missing or cannot be decoded gives a placeholder picture.
ImageBuffNODE* LoadCachedImage(const std::string& path, int32_t width, int32_t height, int32_t key) {
  const int32_t kind = ImageFormatOfPath(GetExtension(path).c_str());
  if (kind < 0) return nullptr;
  auto* picture = new ImageBuffNODE;
  picture->fileName = path;
  picture->key = key;
  picture->loadTick = GetTickCount();
  picture->refCount = 1;

  CDIB dib;
  PicturePIXELS decodedPixels;
  const std::string native = platform::FindFile(path);
  // The decoder's result is taken only if the pixel count matches its dimensions exactly, since
  // StretchDIBits later reads as many pixels as the header announces.
  bool fromDecoder = !native.empty() && g_pictureDecoder && g_pictureDecoder(native, kind, &decodedPixels) &&
                     decodedPixels.width > 0 && decodedPixels.height > 0 &&
                     decodedPixels.pixels.size() == size_t(decodedPixels.width) * size_t(decodedPixels.height);
  const bool decoded = fromDecoder || (kind == kPictureKindBmp && !native.empty() && dib.LoadFile(native) &&
                                       dib.GetWidth() > 0 && dib.GetHeight() > 0);
  if (!decoded) {
    // The placeholder keeps its own fixed size whatever was asked for, and it gets no mask.
    picture->kind = kPictureKindPlaceholder;
    picture->naturalWidth = picture->drawnWidth = kPlaceholderWidth;
    picture->naturalHeight = picture->drawnHeight = kPlaceholderHeight;
    picture->colour = MakePlaceholderBitmap();
    if (!picture->colour) {
      delete picture;
      return nullptr;
    }
    return picture;
  }
  picture->kind = kind;
  picture->naturalWidth = fromDecoder ? decodedPixels.width : dib.GetWidth();
  picture->naturalHeight = fromDecoder ? decodedPixels.height : dib.GetHeight();
  // Each side falls back to its natural size separately, so asking for width 100 and height 0
  // changes only the width.
  picture->drawnWidth = width > 0 ? width : picture->naturalWidth;
  picture->drawnHeight = height > 0 ? height : picture->naturalHeight;
  // The bitmap is one pixel larger each way, as the screen-depth sections of the cache are.
  if (int64_t(picture->drawnWidth + 1) * (picture->drawnHeight + 1) > (int64_t(1) << 28)) {
    // More than 2^28 pixels, which is 1 GiB at 32 bits each, is refused before any bitmap is
    // created.
    delete picture;
    return nullptr;
  }
  picture->colour = CreateBitmap(picture->drawnWidth + 1, picture->drawnHeight + 1, 1, 32, nullptr);
  if (!picture->colour) {
    delete picture;
    return nullptr;
  }
  {
    MemoryDC dc(nullptr, picture->colour);
    PatBlt(dc, 0, 0, picture->drawnWidth + 1, picture->drawnHeight + 1, WHITENESS);
    // COLORONCOLOR drops or repeats pixels without blending them. Blended edges would produce
    // colours that miss the exact key comparison in MakeKeyMask.
    SetStretchBltMode(dc, COLORONCOLOR);
    if (fromDecoder) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = decodedPixels.width;
      info.bmiHeader.biHeight = -decodedPixels.height;  // top-down rows
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      StretchDIBits(dc, 0, 0, picture->drawnWidth, picture->drawnHeight, 0, 0, picture->naturalWidth,
                    picture->naturalHeight, decodedPixels.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    } else {
      StretchDIBits(dc, 0, 0, picture->drawnWidth, picture->drawnHeight, 0, 0, picture->naturalWidth,
                    picture->naturalHeight, dib.Bits(), reinterpret_cast<const BITMAPINFO*>(dib.Header()),
                    DIB_RGB_COLORS, SRCCOPY);
    }
  }
  // Built from the scaled bitmap, so mask and picture match pixel for pixel. Key -1 means no mask,
  // and if the mask cannot be made the picture is still returned.
  if (key != -1) picture->mask = MakeKeyMask(picture->colour, picture->drawnWidth, picture->drawnHeight, COLORREF(key));
  return picture;
}

const RECT* SetImageClipRect(const RECT* rect) {
  static RECT previousStore;
  const RECT* previous = nullptr;
  if (g_imageClip) {
    previousStore = g_imageClipStore;
    previous = &previousStore;
  }
  if (rect) {
    // The rectangle is copied, so the caller's own need not outlive the call.
    g_imageClipStore = *rect;
    g_imageClip = &g_imageClipStore;
  } else {
    g_imageClip = nullptr;
  }
  return previous;
}

BOOL BlitClipped(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int stretch,
                 DWORD rop) {
  // A real change of size goes straight to StretchBlt, and the clip rectangle applies only to the
  // unscaled copy further down.
  if (stretch && (w != sw || h != sh)) {
    int old = SetStretchBltMode(destination, COLORONCOLOR);
    BOOL ok = StretchBlt(destination, x, y, w, h, source, sx, sy, sw, sh, rop);
    SetStretchBltMode(destination, old);
    return ok;
  }
  // Without scaling, only the area common to source and destination is copied.
  w = std::min(w, sw);
  h = std::min(h, sh);
  if (g_imageClip) {
    const RECT& c = *g_imageClip;
    // Cutting the left edge moves the source along with it: with x 5, w 50 and a clip from 20 to
    // 40, sx grows by 15, w drops to 35 and x becomes 20. The right limit, which is exclusive,
    // then cuts w to 20.
    if (x < c.left) {
      sx += c.left - x;
      w -= c.left - x;
      x = c.left;
    }
    if (y < c.top) {
      sy += c.top - y;
      h -= c.top - y;
      y = c.top;
    }
    w = std::min(w, int(c.right) - x);
    h = std::min(h, int(c.bottom) - y);
  }
  // Nothing left to paint counts as success.
  if (w <= 0 || h <= 0) return TRUE;
  return BitBlt(destination, x, y, w, h, source, sx, sy, rop);
}

void DrawCachedImage(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent, int stretch,
                     HBRUSH brush, int sx, int sy, int sw, int sh) {
  if (!picture || !picture->colour || !dc) return;
  if (sw == kPictureOwnSize) sw = picture->drawnWidth;
  if (sh == kPictureOwnSize) sh = picture->drawnHeight;
  MemoryDC memory(dc, picture->colour);
  HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : nullptr;
  // A 1-bit mask blits its 0 bits as the text colour and its 1 bits as the background colour.
  const COLORREF oldText = SetTextColor(dc, 0);
  const COLORREF oldBack = SetBkColor(dc, 0xFFFFFF);
  // Metafile kinds use their mask even when transparent is 0. Without a mask, the plain copy below
  // is used.
  const bool masked = (transparent && picture->mask) || picture->kind == kPictureKindWmf ||
                      picture->kind == kPictureKindEmf;
  // Without a brush, this is the XOR, AND, XOR method. Where the mask is 1, AND with white keeps
  // the mixture and the second XOR restores the destination: 0x0F ^ 0x33 = 0x3C, then 0x3C ^ 0x33
  // = 0x0F. Where it is 0, AND with black clears the pixel and the second XOR leaves the picture.
  // The order and the identical placement of all three blits matter.
  if (masked && picture->mask) {
    MemoryDC maskDc(dc, picture->mask);
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? 0xA60706 : SRCINVERT);
    BlitClipped(dc, x, y, w, h, maskDc, sx, sy, sw, sh, stretch, brush ? 0xA803A9 : SRCAND);
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? 0xA60706 : SRCINVERT);
  } else {
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? 0xAC0744 : SRCCOPY);
  }
  // The caller's context gets its colours and brush back.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  if (brush) SelectObject(dc, oldBrush);
}
