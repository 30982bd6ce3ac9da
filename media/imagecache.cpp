/*
 * Turns picture files and single animation frames into 32-bit GDI bitmaps, keeps them in
 * reference-counted lists and draws them, masked where a key colour is set. The file extension
 * gives a kind, the kind picks a decoder or player, and the pixels are scaled once into the
 * entry's bitmap, which later blits reuse. Drawing objects reach this through a host table and
 * share cached entries; pictures in text use separate hooks that decode on each draw. The format
 * lists, the clip rectangle and the effect source are process-wide state that later calls read.
 */
#include "media/imagecache.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "graphics/core/devicecontext.h"
#include "graphics/core/imagedraw.h"
#include "media/animframe.h"
#include "media/flcdevice.h"
#include "media/gifdevice.h"
#include "media/rasterimport.h"
#include "media/medialayer.h"
#include "text/inline_items.h"
#include "media/metafile.h"
#include "media/vectorimport.h"
#include "model/paths.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/gdi/memorydc.h"
#include "platform/win/winclock.h"

namespace {

// The largest bitmap an entry is given, pixels (the picture's size + 1 each way): 1 GiB at the
// screen's 4 bytes a pixel.
constexpr int64_t kMaxEntryBitmapPixels = int64_t(1) << 28;

// Animation kinds of the still frames (as AnimKindOfExtension gives them).
constexpr int32_t kAnimKindFlc = 0;
constexpr int32_t kAnimKindGif = 1;

// Picture file names fold byte by byte, as the file lookup that opens them does.
bool EqualNoCase(const std::string& a, const std::string& b) {
  // Comparing the lengths first spares the two lowered copies for names that cannot match.
  return a.size() == b.size() && platform::AsciiLowerBytes(a) == platform::AsciiLowerBytes(b);
}

// While this is empty, ImageFormatOfPath falls back to DefaultPictureFormatLists.
std::optional<PictureFormatLISTS>& CurrentLists() {
  static std::optional<PictureFormatLISTS> lists;
  return lists;
}

// Either null, meaning no clipping, or the address of g_imageClipStore. The caller's rectangle is
// copied there, so it need not outlive the call that set it.
const RECT* g_imageClip = nullptr;
RECT g_imageClipStore{};
// The contexts and origin EffectBlitPiece draws with. They are borrowed handles, so they must stay
// valid for as long as pieces are drawn.
EffectBlitSOURCE g_effectSource;

// The extensions a pattern lists: "Name|*.bmp;*.dib" gives ".bmp" and ".dib".
bool PatternListsExtension(const std::string& pattern, const std::string& lowerExtension) {
  // The first character is dropped before the search for the bar, so a pattern needs at least two.
  // A pattern without a bar still works: "*.bmp" becomes ".bmp", which is compared as it stands.
  if (pattern.size() < 2) return false;
  std::string rest = platform::AsciiLowerBytes(pattern.substr(1));
  size_t bar = rest.find('|');
  if (bar != std::string::npos) rest = rest.substr(bar + 1);
  size_t start = 0;
  // For "*.bmp;*.dib" the first item ends at 5 and the next starts at 6. The second ends at 11,
  // the length, so start becomes 12 and the loop stops.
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

// Widening to 64 bits before adding 1 keeps the largest int from overflowing. A picture of 16383
// by 16383 just fits, since 16384 * 16384 is 1 << 28; one more column is refused.
bool BitmapFits(int32_t width, int32_t height) {
  return width > 0 && height > 0 && (int64_t(width) + 1) * (int64_t(height) + 1) <= kMaxEntryBitmapPixels;
}

// The screen-depth bitmap of an entry: the picture's size + 1 each way.
HBITMAP CreateEntryBitmap(int32_t width, int32_t height) {
  // Null comes back both for a refused size and for a failed CreateBitmap. The new bitmap's
  // contents are undefined, so each user fills it, spare row and column included, before drawing.
  if (!BitmapFits(width, height)) return nullptr;
  return CreateBitmap(width + 1, height + 1, 1, 32, nullptr);
}

// A crossed-out frame: the picture of a file that cannot be read.
void DrawPlaceholder(HBITMAP bitmap) {
  MemoryDC dc(nullptr, bitmap);
  PatBlt(dc, 0, 0, kPlaceholderWidth + 1, kPlaceholderHeight + 1, WHITENESS);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, kPlaceholderWidth, kPlaceholderHeight);
  // LineTo leaves out its end point, so both diagonals aim one step past the last pixel. The
  // second one ends at x = -1 for this reason; ending at 0 would leave the corner pixel to the
  // frame alone.
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, kPlaceholderWidth, kPlaceholderHeight);
  MoveToEx(dc, kPlaceholderWidth - 1, 0, nullptr);
  LineTo(dc, -1, kPlaceholderHeight);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
}

// The decoded picture scaled into (0, 0, width, height) of the bitmap.
bool IsPlayedPictureKind(int32_t kind) {
  // Kinds accepted here are rendered by PlayPictureFile, and Load never hands them to the raster
  // readers. The vector drivers are taken as one unbroken range, so a new driver's number must lie
  // inside it.
  return kind == kPictureKindWmf || kind == kPictureKindEmf || (kind >= kVectorDriverEps && kind <= kVectorDriverAdiPlot);
}

// Call this just for kinds IsPlayedPictureKind accepts: whatever is not one of the two metafile
// kinds goes to the vector renderer.
bool PlayPictureFile(const std::string& native, int32_t kind, DecodedPIXELS* out) {
  if (kind == kPictureKindWmf || kind == kPictureKindEmf) return RenderMetafileFile(native, kind, out);
  return RenderVectorPictureFile(native, kind, 0, 0, out);
}

void PaintPixels(HBITMAP bitmap, int32_t width, int32_t height, const DecodedPIXELS& pixels) {
  MemoryDC dc(nullptr, bitmap);
  PatBlt(dc, 0, 0, width + 1, height + 1, WHITENESS);
  // This mode drops or repeats pixels instead of blending them, so no mixed colours arise.
  // MakeMaskBitmap depends on that, because it finds transparent pixels by exact match with the
  // key.
  SetStretchBltMode(dc, COLORONCOLOR);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = pixels.width;
  info.bmiHeader.biHeight = -pixels.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  StretchDIBits(dc, 0, 0, width, height, 0, 0, pixels.width, pixels.height, pixels.pixels.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

int32_t StatusOf(int32_t kind, int slot, uint32_t item) {
  // Starting at 0 gives a defined result if the query writes nothing; lastFrame then comes out as
  // -1.
  int32_t value = 0;
  if (kind == kAnimKindFlc) mciFlcStatus(slot, item, &value);
  else mciGifStatus(slot, item, &value);
  return value;
}

// The frame of an own player's animation drawn into the entry's bitmap (and its mask).
ImageBuffNODE* OwnPlayerFrame(const std::string& native, int32_t kind, int32_t width, int32_t height, int32_t frame,
                              int32_t key) {
  // Opens the file in its player, draws one frame and closes the player again. The entry returned
  // still lacks its name, key, reference count and load time, which LoadMovieFrame fills in.
  int slot = -1;
  const bool flc = kind == kAnimKindFlc;
  const int opened = flc ? mciFlcOpen(native.c_str(), kAnimWait, WS_CHILD, nullptr, key, &slot)
                         : mciGifOpen(native.c_str(), kAnimWait, WS_CHILD, nullptr, key, &slot);
  if (opened != 0) return nullptr;
  // Each exit after a successful open has to run this, or the player slot stays taken.
  auto close = [&] { flc ? mciFlcClose(slot) : mciGifClose(slot); };
  RECT source{};
  if (flc) mciFlcWhere(slot, &source, kAnimWhereSource);
  else mciGifWhere(slot, &source, kAnimWhereSource);
  const int32_t naturalW = source.right - source.left, naturalH = source.bottom - source.top;
  // One missing dimension replaces both: a request of 0 by 50 on a 320 by 200 animation is drawn
  // at 320 by 200.
  if (width < 1 || height < 1) width = naturalW, height = naturalH;
  HBITMAP colour = CreateEntryBitmap(width, height);
  if (!colour) {
    close();
    return nullptr;
  }
  // The seek must come before the DIB pointers are fetched, so that they describe the frame asked
  // for.
  if (flc) mciFlcSeek(slot, frame, kAnimTo);
  else mciGifSeek(slot, frame, kAnimTo);
  BITMAPINFOHEADER *header = nullptr, *maskHeader = nullptr;
  uint8_t *pixels = nullptr, *maskPixels = nullptr;
  if (flc) mciFlcGetDibs(slot, &header, &pixels, &maskHeader, &maskPixels);
  else mciGifGetDibs(slot, &header, &pixels, &maskHeader, &maskPixels);
  const RECT destination{0, 0, width, height};
  {
    MemoryDC dc(nullptr, colour);
    // If the player gives no frame, the entry stays black but is still returned.
    PatBlt(dc, 0, 0, width + 1, height + 1, BLACKNESS);
    if (header && pixels)
      AnimBlitFrame(dc, destination, source, reinterpret_cast<const BITMAPINFO*>(header), pixels, nullptr, nullptr);
  }
  HBITMAP mask = nullptr;
  // A mask needs both a key colour and a mask DIB from the player. It is whitened first, so the
  // spare row and column count as transparent.
  if (key != -1 && maskHeader && maskPixels) {
    mask = CreateBitmap(width + 1, height + 1, 1, 1, nullptr);
    MemoryDC dc(nullptr, mask);
    PatBlt(dc, 0, 0, width + 1, height + 1, WHITENESS);
    AnimBlitFrame(dc, destination, source, reinterpret_cast<const BITMAPINFO*>(maskHeader), maskPixels, nullptr,
                  nullptr);
  }
  COLORREF popular = 0;
  if (flc) mciFlcPopulorColor(slot, &popular);
  else mciGifPopulorColor(slot, &popular);
  auto* entry = new ImageBuffNODE;
  entry->kind = kind;
  entry->colour = colour;
  entry->mask = mask;
  entry->naturalWidth = naturalW;
  entry->naturalHeight = naturalH;
  entry->drawnWidth = width;
  entry->drawnHeight = height;
  // Frames count from 0, so an animation of 10 frames has 9 as its last.
  entry->lastFrame = StatusOf(kind, slot, kAnimStatusLength) - 1;
  entry->popularColour = popular;
  // Closing comes last because the length and colour queries above still need the open slot.
  close();
  return entry;
}

// A movie's frame: the movie device decodes the frame asked for into the entry's bitmap, at the
// size asked (the movie's own size when none is).
ImageBuffNODE* MovieFrame(const std::string& path, int32_t kind, int32_t width, int32_t height, int32_t frame) {
  // Stays -1 until the open succeeds, which tells the handler below whether there is a device to
  // close.
  int32_t device = -1;
  try {
    device = MediaOpenAnim(path, kind, true, true, nullptr, nullptr, 0, -1, false);
    int32_t naturalW = 0, naturalH = 0;
    MediaGetAnimSize(device, kind, &naturalW, &naturalH);
    if (width < 1 || height < 1) width = naturalW, height = naturalH;
    HBITMAP colour = CreateEntryBitmap(width, height);
    if (!colour) {
      MediaCloseAnim(device, kind);
      return nullptr;
    }
    {
      MemoryDC dc(nullptr, colour);
      PatBlt(dc, 0, 0, width + 1, height + 1, BLACKNESS);
      // For frame 0 or less there is no seek, and the movie is drawn at the position the open left
      // it in.
      if (frame > 0) MediaSeekAnim(device, kind, frame, kMciTo);
      MediaUpdateAnim(device, kind, dc.get(), RECT{0, 0, width, height});
    }
    auto* entry = new ImageBuffNODE;
    entry->kind = kind;
    entry->colour = colour;
    entry->naturalWidth = naturalW;
    entry->naturalHeight = naturalH;
    entry->drawnWidth = width;
    entry->drawnHeight = height;
    MediaCloseAnim(device, kind);
    return entry;
  } catch (const MciEXPECTION&) {
    // A failed movie call ends up here, so callers see null and no exception of this type.
    if (device != -1) MediaCloseAnim(device, kind);
    return nullptr;
  }
}

// ---- The drawing objects' side -----------------------------------------------------------------

ImageBuffNODE* HostAcquire(const std::string& path, int32_t width, int32_t height, int32_t key) {
  // Either way the caller gets one reference: a found entry is counted up, a new one starts at 1.
  // HostRelease gives it back. A file that cannot be read still yields an entry, the placeholder,
  // so null means an unknown extension or no bitmap.
  if (ImageBuffNODE* found = PictureCache().Find(path, width, height, key)) return found->AddRef();
  ImageBuffNODE* loaded = LoadCachedImage(path, width, height, key);
  if (loaded) PictureCache().Add(loaded);
  return loaded;
}

ImageBuffNODE* HostAddRef(ImageBuffNODE* picture) { return picture->AddRef(); }
void HostRelease(ImageBuffNODE* picture) { picture->Release(); }

PictureFACTS HostFacts(const ImageBuffNODE* picture) {
  return {picture->naturalWidth, picture->naturalHeight, picture->drawnWidth, picture->drawnHeight,
          picture->kind == kPictureKindPlaceholder};
}

bool HostDrawMask(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int transparent) {
  // A metafile entry uses its mask even when the caller does not ask for transparency. False tells
  // the caller that nothing was drawn.
  if (!(transparent || picture->IsMetafile()) || !picture->mask) return false;
  MemoryDC memory(dc, picture->mask);
  // Stretching is off, so the mask goes down at its own scale, cut to the smaller of the box and
  // the drawn size.
  BlitClipped(dc, x, y, w, h, memory, 0, 0, picture->drawnWidth, picture->drawnHeight, 0, kRopMaskAnd);
  return true;
}

int HostDrawFile(DeviceCONTEXT* context, const RECT& box, const std::string& path) {
  const int32_t kind = ImageFormatOfPath(GetExtension(path).c_str());
  const std::string native = platform::FindFile(path);
  // This draws straight from the file without touching the cache. DrawPictureToPage reports
  // success as 0, which is turned into 1 here.
  if (kind < 0 || native.empty() || box.right <= box.left || box.bottom <= box.top) return 0;
  return DrawPictureToPage(context, box, kind, native, 0) == 0 ? 1 : 0;
}

bool HostPixels(const ImageBuffNODE* picture, platform::Surface* out) {
  if (picture->kind == kPictureKindPlaceholder || !picture->colour) return false;
  platform::Surface whole = platform::BitmapToSurface(picture->colour);
  // The bitmap is one pixel larger each way, so a 300 by 200 picture arrives as 301 by 201, and
  // the copy below leaves the spare row and column out.
  if (whole.width() < picture->drawnWidth || whole.height() < picture->drawnHeight) return false;
  out->Resize(picture->drawnWidth, picture->drawnHeight);
  for (int y = 0; y < picture->drawnHeight; ++y)
    for (int x = 0; x < picture->drawnWidth; ++x) out->set(x, y, whole.at(x, y));
  return true;
}

// The functions are matched to the members of PictureHOST by position, so this order must follow
// the struct's.
constexpr PictureHOST kHost{HostAcquire, HostAddRef, HostRelease, HostFacts, DrawCachedImage,
                            HostDrawMask, HostDrawFile, HostPixels};

}  // namespace

// ---- Entries and lists ---------------------------------------------------------------------------

ImageBuffNODE::~ImageBuffNODE() {
  // The entry owns these three handles. They must not be selected into a device context at this
  // point, because GDI does not delete a selected bitmap.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (palette) DeleteObject(palette);
}

// Works from the name, kind, drawn size and key already set in the entry, and may run again on a
// loaded one. An unreadable file still gives true, with the kind switched to placeholder; false
// means that no bitmap could be made.
bool ImageBuffNODE::Load() {
  // A picture not where the title names it is looked for in the import search folder.
  std::string native = platform::FindFile(fileName);
  if (native.empty()) native = FindInSearchFolder(fileName);
  PictureINFO info;
  // Metafiles and vector pictures are played into pixels by their own players; their size is
  // what the play gives.
  DecodedPIXELS drawn;
  // The kind is tested first, so raster files never reach the players. A play that fails or gives
  // an empty picture falls through to the placeholder.
  const bool played = IsPlayedPictureKind(kind) && !native.empty() && PlayPictureFile(native, kind, &drawn) &&
                      drawn.width > 0 && drawn.height > 0;
  if (played) {
    info.width = drawn.width;
    info.height = drawn.height;
  }
  // The range test guards the reader choice before GetPictureInfo is called. Just the size is
  // obtained here; the pixels are decoded further down, where a damaged file can still fail.
  const bool known = played || (kind >= 0 && kind < kRasterReaderCount && !native.empty() &&
                                GetPictureInfo(&info, native, kind) == 0 && info.width > 0 && info.height > 0);
  if (!known) {
    kind = kPictureKindPlaceholder;
    info.width = drawnWidth = kPlaceholderWidth;
    info.height = drawnHeight = kPlaceholderHeight;
  }
  // The resolved size is stored in the entry, so a later reload keeps it even if the file's own
  // size has changed since.
  if (drawnWidth <= 0 || drawnHeight <= 0) {
    drawnWidth = info.width;
    drawnHeight = info.height;
  }
  // The new bitmap is made before the old handles are deleted, so a failure here leaves the
  // entry's existing bitmaps in place.
  HBITMAP bitmap = CreateEntryBitmap(drawnWidth, drawnHeight);
  if (!bitmap) return false;
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (palette) DeleteObject(palette);
  colour = bitmap;
  mask = nullptr;
  palette = nullptr;
  DecodedPIXELS pixels;
  if (played) pixels = std::move(drawn);
  if (known && (played || DecodePictureFile(native, kind, &pixels) == 0) && pixels.width > 0) {
    PaintPixels(colour, drawnWidth, drawnHeight, pixels);
    // The mask is built from the scaled bitmap, not from the decoded pixels, so it matches the
    // colour bitmap pixel for pixel. A key of -1 means no transparency.
    if (key != -1) mask = MakeMaskBitmapOnScreen(colour, COLORREF(key));
  } else {
    // Read at first, damaged further on: the placeholder, at its own size.
    if (known) {
      // The bitmap made above has the requested size, so it is replaced by one of the
      // placeholder's size. If that fails, colour is null and the destructor has nothing stale to
      // delete.
      DeleteObject(colour);
      kind = kPictureKindPlaceholder;
      info.width = drawnWidth = kPlaceholderWidth;
      info.height = drawnHeight = kPlaceholderHeight;
      colour = CreateEntryBitmap(drawnWidth, drawnHeight);
      if (!colour) return false;
    }
    DrawPlaceholder(colour);
  }
  loadTick = GetTickCount();
  naturalWidth = info.width;
  naturalHeight = info.height;
  return true;
}

// Returns the first match without adding a reference; the caller does that if it keeps the entry.
ImageBuffNODE* ImageBuffLIST::Find(const std::string& path, int32_t width, int32_t height, int32_t key) const {
  for (ImageBuffNODE* p = First(); p; p = Next(p)) {
    if (!EqualNoCase(p->fileName, path)) continue;
    // A negative width or height asks for an entry kept at its natural size. With -1 by -1, a 640
    // by 480 picture drawn at 320 by 240 is passed over.
    if (width < 0 || height < 0) {
      if (p->drawnWidth != p->naturalWidth || p->drawnHeight != p->naturalHeight) continue;
    } else if (p->drawnWidth != width || p->drawnHeight != height) {
      continue;
    }
    // A request with key -1 accepts an entry of any key, masked ones included; any other key must
    // match exactly.
    if (key != -1 && p->key != key) continue;
    return p;
  }
  return nullptr;
}

ImageBuffNODE* ImageBuffLIST::FindByName(const std::string& path) const {
  for (ImageBuffNODE* p = First(); p; p = Next(p))
    if (EqualNoCase(p->fileName, path)) return p;
  return nullptr;
}

// The entry goes to the front, so searches meet the newest first, and its reference count is left
// alone. The total counts drawn pixels without the spare row and column: 300 by 200 adds 60000.
void ImageBuffLIST::Add(ImageBuffNODE* picture) {
  if (!picture) return;
  InsertAt(0, picture);
  pixelTotal += int64_t(picture->drawnWidth) * picture->drawnHeight;
}

// Unlinks without deleting, so the entry is then the caller's to free. The amount is worked out
// again from the drawn size, which must therefore not change between Add and Remove except through
// ReloadAll, which recounts.
int64_t ImageBuffLIST::Remove(ImageBuffNODE* picture) {
  if (!picture) return 0;
  const int64_t pixels = int64_t(picture->drawnWidth) * picture->drawnHeight;
  Unlink(picture);
  pixelTotal -= pixels;
  return pixels;
}

ImageBuffNODE* ImageBuffLIST::RemoveByName(const std::string& path) {
  ImageBuffNODE* found = FindByName(path);
  // Remove accepts null, so a name that is not listed simply yields null.
  Remove(found);
  return found;
}

void ImageBuffLIST::PurgeUnused() {
  ImageBuffNODE* p = First();
  while (p) {
    // The successor is read before the entry can be deleted, since its link goes with it.
    ImageBuffNODE* next = Next(p);
    if (p->refCount <= 0) {
      Remove(p);
      delete p;
    }
    p = next;
  }
}

// Entries are reloaded in place, so pointers to them stay valid while their bitmap handles are
// replaced. The total is summed afresh because a load may switch an entry to the placeholder's
// size.
void ImageBuffLIST::ReloadAll() {
  int64_t total = 0;
  for (ImageBuffNODE* p = First(); p; p = Next(p)) {
    p->Load();
    total += int64_t(p->drawnWidth) * p->drawnHeight;
  }
  pixelTotal = total;
}

void ImageBuffLIST::Empty() {
  Clear();
  pixelTotal = 0;
}

ImageBuffLIST& PictureCache() {
  static ImageBuffLIST cache;
  return cache;
}

ImageBuffLIST& StillFrameCache() {
  static ImageBuffLIST cache;
  return cache;
}

void EmptyImageCaches() {
  PictureCache().Empty();
  StillFrameCache().Empty();
}

namespace {

// The picture paths of pictures in text (picture boxes): raster pictures through the band path,
// vector pictures through their drivers, metafiles played into pixels, all into the text's drawing
// context.
// A picture in text is named as the title stores it: where it is not found as named, the import
// search folder (the title's picture folder while the player draws) is tried.
std::string FindInlinePicture(const std::string& name) {
  std::string native = platform::FindFile(name);
  return native.empty() ? FindInSearchFolder(name) : native;
}

int DrawInlineRaster(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name) {
  const std::string native = FindInlinePicture(name);
  // The comparison binds before the &&, and both before the ?:, so the result is 1 only when the
  // file was found and the draw returned 0.
  return !native.empty() && DrawPictureToPage(dc, rect, kind, native, 0) == 0 ? 1 : 0;
}
int DrawInlineVector(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name) {
  const std::string native = FindInlinePicture(name);
  return !native.empty() && DrawVectorPicture(dc, rect, kind, native, nullptr) == 0 ? 1 : 0;
}

// The form of three-byte rows the context's image path takes: blue, green, red.
constexpr int kBandFormRgb = 3;
constexpr int kModeCopy = 3;

// Pixels (top-down 0x00RRGGBB rows) scaled into a box of the context (right and bottom
// exclusive) through its band path; false when the context has no room for a row.
bool DrawPixelsToContext(DeviceCONTEXT* dc, const RECT& box, const DecodedPIXELS& pixels) {
  const int32_t w = pixels.width, h = pixels.height;
  // The buffer must hold the full w * h pixels, since the copy loop below reads each row without
  // further checks.
  if (w <= 0 || h <= 0 || pixels.pixels.size() < size_t(w) * size_t(h)) return false;
  // The context takes inclusive edges: a box from 10 to 110 becomes 10 to 109. The source
  // rectangle follows the same rule.
  RECT destination{box.left, box.top, box.right - 1, box.bottom - 1};
  RECT source{0, 0, w - 1, h - 1};
  ImageBandINFO band{};
  const uint32_t rowBytes = uint32_t(w) * 3;
  // A band smaller than one row is refused, which keeps rowsPerBand at 1 or more and the loop
  // moving. EndImage is called on this path too.
  if (!dc->BeginImage(&destination, &source, nullptr, kBandFormRgb, nullptr, &band) || !band.buffer ||
      band.size < rowBytes) {
    dc->EndImage();
    return false;
  }
  // With 100 pixels a row takes 300 bytes, so a 4096-byte band holds 13 rows, and a picture of 30
  // rows goes out as 13, 13 and 4.
  const int32_t rowsPerBand = int32_t(std::min<uint32_t>(band.size / rowBytes, uint32_t(h)));
  for (int32_t top = 0; top < h; top += rowsPerBand) {
    const int32_t rows = std::min(rowsPerBand, h - top);
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* in = pixels.pixels.data() + size_t(top + r) * size_t(w);
      uint8_t* out = band.buffer + size_t(r) * rowBytes;
      for (int32_t i = 0; i < w; ++i) {
        // The lowest byte of each pixel is blue, so 0x00112233 is written as 33, 22, 11.
        out[3 * i] = uint8_t(in[i]);
        out[3 * i + 1] = uint8_t(in[i] >> 8);
        out[3 * i + 2] = uint8_t(in[i] >> 16);
      }
    }
    // Source rows of this band, inclusive: the second band of 13 rows covers 13 to 25.
    const RECT drawn{0, top, w - 1, top + rows - 1};
    dc->DrawImageBand(&drawn, int(rowBytes));
    // Ends the loop once the last source row asked for is out. With source unchanged by
    // BeginImage, this is the picture's final band.
    if (top + rows - 1 >= source.bottom) break;
  }
  dc->EndImage();
  return true;
}

// Metafiles in text: the players draw into GDI contexts only, so the picture is played at its
// own size into pixels, as the cache keeps it, and those are scaled into the box. The mask pass
// covers the box.
int DrawInlineMetafile(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name, bool mask) {
  const std::string native = FindInlinePicture(name);
  if (native.empty() || rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  DecodedPIXELS pixels;
  // The picture is rendered even for the mask pass, so one that cannot be played leaves no masked
  // box behind.
  if (!RenderMetafileFile(native, kind, &pixels)) return 0;
  if (mask) {
    dc->DrawRectangle(rect.left, rect.top, rect.right, rect.bottom, nullptr, 0, 0, kModeCopy, 0, 1, kModeCopy, 0);
    return 1;
  }
  return DrawPixelsToContext(dc, rect, pixels) ? 1 : 0;
}

}  // namespace

// kHost has static storage, so the pointer handed over stays valid for the whole run.
void InstallImageCache() {
  SetPictureHost(&kHost);
  InlinePictureHOOKS hooks;
  hooks.raster = DrawInlineRaster;
  hooks.vector = DrawInlineVector;
  hooks.metafile = DrawInlineMetafile;
  SetInlinePictureHooks(hooks);
}

// ---- Picture kinds -------------------------------------------------------------------------------

const PictureFormatLISTS& DefaultPictureFormatLists() {
  // The two lists run in parallel, and a format is the picture kind plus 1: TIFF has format 1 and
  // so kind 0. The first pair is the catch-all with format 0, which lookups skip.
  static const PictureFormatLISTS lists{
      {"All pictures|*.*", "TIFF|*.tif;*.tiff", "JPEG|*.jpg;*.jpeg", "Windows bitmap|*.bmp;*.dib", "PCX|*.pcx",
       "GIF|*.gif", "Targa|*.tga", "GEM image|*.img", "PUT|*.put", "Windows metafile|*.wmf",
       "Enhanced metafile|*.emf"},
      {0, 1, 2, kPictureKindBmp + 1, 4, 5, 6, 7, 8, kPictureKindWmf + 1, kPictureKindEmf + 1}};
  return lists;
}

// The lists are copied. Entries already cached keep the kind they were loaded with, because Load
// does not look it up again.
void SetPictureFormatLists(const PictureFormatLISTS& lists) { CurrentLists() = lists; }
void ClearPictureFormatLists() { CurrentLists().reset(); }

int32_t ImageFormatOfPath(const char* extension) {
  if (!extension) return -1;
  size_t length = strnlen(extension, 256);
  // The extension includes its dot, so at least two characters are needed. The bounded length
  // count also turns away anything of 256 characters or more.
  if (length < 2 || length > 255) return -1;
  const std::string lower = platform::AsciiLowerBytes(std::string(extension, length));
  const PictureFormatLISTS& lists = CurrentLists() ? *CurrentLists() : DefaultPictureFormatLists();
  // Taking the shorter length keeps the index valid if the two lists differ in size.
  const size_t n = std::min(lists.patterns.size(), lists.formats.size());
  // For ".JPG" the lowered text matches the default JPEG pattern at index 2, whose format 2 gives
  // kind 1. The first pattern that lists the extension wins.
  for (size_t i = 1; i < n; ++i)
    if (PatternListsExtension(lists.patterns[i], lower)) return lists.formats[i] - 1;
  return -1;
}

// ---- Loading -------------------------------------------------------------------------------------

ImageBuffNODE* LoadCachedImage(const std::string& path, int32_t width, int32_t height, int32_t key) {
  const int32_t kind = ImageFormatOfPath(GetExtension(path).c_str());
  if (kind < 0) return nullptr;
  auto* picture = new ImageBuffNODE;
  picture->fileName = path;
  picture->kind = kind;
  picture->drawnWidth = width;
  picture->drawnHeight = height;
  picture->key = key;
  // This one reference belongs to the caller. The entry is in no list yet; HostAcquire adds it.
  picture->refCount = 1;
  if (!picture->Load()) {
    delete picture;
    return nullptr;
  }
  return picture;
}

// The new entry carries one reference and is not put into a cache here. Null means an unknown
// extension, a missing FLC or GIF file, or a failed open or bitmap.
ImageBuffNODE* LoadMovieFrame(const std::string& path, int32_t width, int32_t height, int32_t frame, int32_t key) {
  const int32_t kind = AnimKindOfExtension(GetExtension(path));
  if (kind < 0) return nullptr;
  ImageBuffNODE* entry = nullptr;
  if (kind == kAnimKindFlc || kind == kAnimKindGif) {
    const std::string native = platform::FindFile(path);
    if (native.empty()) return nullptr;
    entry = OwnPlayerFrame(native, kind, width, height, frame, key);
  } else {
    // The movie path takes the name as given and no key, so it builds no mask, although the key is
    // still recorded in the entry below.
    entry = MovieFrame(path, kind, width, height, frame);
  }
  if (!entry) return nullptr;
  entry->fileName = path;
  entry->key = key;
  entry->refCount = 1;
  entry->loadTick = GetTickCount();
  return entry;
}

// ---- Blits ---------------------------------------------------------------------------------------

HBITMAP MakeMaskBitmap(HDC screen, HDC memory, HBITMAP colour, COLORREF key) {
  BITMAP info{};
  if (!colour || !GetObject(colour, sizeof info, &info) || info.bmWidth < 1 || info.bmHeight < 1) return nullptr;
  HBITMAP mask = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
  if (!mask) return nullptr;
  HDC maskDc = CreateCompatibleDC(screen);
  HGDIOBJ oldMask = SelectObject(maskDc, mask);
  PatBlt(maskDc, 0, 0, info.bmWidth, info.bmHeight, WHITENESS);
  HGDIOBJ oldColour = SelectObject(memory, colour);
  // Colour to one bit: the source's background colour becomes 1, every other colour 0. The
  // spare row and column stay white (transparent).
  const COLORREF oldBack = SetBkColor(memory, key);
  // Copying one row and column less than the bitmap leaves the spare edge as the white fill above
  // set it.
  BitBlt(maskDc, 0, 0, info.bmWidth - 1, info.bmHeight - 1, memory, 0, 0, SRCCOPY);
  SetBkColor(memory, oldBack);
  // A bitmap can be selected into just one context at a time, so both are released here before
  // callers select them for drawing.
  SelectObject(memory, oldColour);
  SelectObject(maskDc, oldMask);
  DeleteDC(maskDc);
  return mask;
}

HBITMAP MakeMaskBitmapOnScreen(HBITMAP colour, COLORREF key) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP mask = MakeMaskBitmap(nullptr, memory, colour, key);
  DeleteDC(memory);
  return mask;
}

const RECT* SetImageClipRect(const RECT* rect) {
  static RECT previousStore;
  const RECT* previous = nullptr;
  if (g_imageClip) {
    previousStore = g_imageClipStore;
    previous = &previousStore;
  }
  if (rect) {
    g_imageClipStore = *rect;
    g_imageClip = &g_imageClipStore;
  } else {
    g_imageClip = nullptr;
  }
  return previous;
}

const RECT* GetImageClipRect() { return g_imageClip; }

BOOL BlitClipped(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int stretch,
                 DWORD rop) {
  SetStretchBltMode(destination, COLORONCOLOR);
  // Scaling happens only when it is asked for and the sizes differ; it returns before the clip
  // rectangle is considered. Equal sizes take the plain copy below.
  if (stretch && (w != sw || h != sh)) return StretchBlt(destination, x, y, w, h, source, sx, sy, sw, sh, rop);
  // Without scaling, the smaller of the two sizes is copied, so a large box is not read past the
  // source area.
  w = std::min(w, sw);
  h = std::min(h, sh);
  if (g_imageClip) {
    // In 64 bits: a picture's far edge may lie beyond the range of int.
    const RECT& c = *g_imageClip;
    const int64_t left = std::max<int64_t>(x, c.left), top = std::max<int64_t>(y, c.top);
    const int64_t right = std::min<int64_t>(int64_t(x) + w, c.right);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + h, c.bottom);
    // Nothing visible counts as success, not as a failed blit.
    if (right <= left || bottom <= top) return TRUE;
    // The source start moves by as much as the clip cuts off, so this must run while x and y still
    // hold their old values. With x = 10, w = 100 and a clip from 30 to 80, sx grows by 20 and w
    // becomes 50.
    sx += int(left - x);
    sy += int(top - y);
    x = int(left);
    y = int(top);
    w = int(right - left);
    h = int(bottom - top);
  }
  if (w <= 0 || h <= 0) return TRUE;
  return BitBlt(destination, x, y, w, h, source, sx, sy, rop);
}

void DrawCachedImage(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int useMask, int stretch,
                     HBRUSH brush, int sx, int sy, int sw, int sh) {
  if (!picture || !picture->colour || !dc) return;
  if (sw == kPictureOwnSize) sw = picture->drawnWidth;
  if (sh == kPictureOwnSize) sh = picture->drawnHeight;
  MemoryDC memory(dc, picture->colour);
  HGDIOBJ oldBrush = nullptr;
  if (brush) {
    UnrealizeObject(brush);
    oldBrush = SelectObject(dc, brush);
  }
  // A 1-bit mask blits its 0 bits as the text colour and its 1 bits as the background colour.
  const COLORREF oldText = SetTextColor(dc, 0);
  const COLORREF oldBack = SetBkColor(dc, 0xFFFFFF);
  const bool masked = (useMask || picture->IsMetafile()) && picture->mask;
  if (masked) {
    MemoryDC maskDc(dc, picture->mask);
    // Invert, AND, invert leaves the background where the mask is 1 and the picture where it is 0.
    // For background F0 and picture 3C the first step gives CC; under a 1 the last step returns
    // F0, under a 0 the AND clears it and the last step gives 3C. The three blits must cover the
    // same area.
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? kRopBrushInvert : kRopPictureInvert);
    BlitClipped(dc, x, y, w, h, maskDc, sx, sy, sw, sh, stretch, brush ? kRopBrushMaskAnd : kRopMaskAnd);
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? kRopBrushInvert : kRopPictureInvert);
  } else {
    BlitClipped(dc, x, y, w, h, memory, sx, sy, sw, sh, stretch, brush ? kRopBrushCopy : kRopCopy);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  // The caller's brush is taken out of the context again, so the caller can delete it afterwards.
  if (brush) SelectObject(dc, oldBrush);
}

// The earlier source is returned by value, so a nested user can set it again when finished.
// Setting a null target or picture makes EffectBlitPiece do nothing.
EffectBlitSOURCE SetEffectBlitSource(HDC target, HDC picture, HDC mask, HBRUSH brush, int originX, int originY) {
  const EffectBlitSOURCE previous = g_effectSource;
  g_effectSource = {target, picture, mask, brush, originX, originY};
  return previous;
}

void EffectBlitPiece(int x, int y, int width, int height) {
  const EffectBlitSOURCE& s = g_effectSource;
  if (!s.target || !s.picture || width <= 0 || height <= 0) return;
  // Pieces are given in target coordinates. With the origin at (100, 50), a piece at (120, 60)
  // reads the picture and the mask from (20, 10).
  const int sx = x - s.originX, sy = y - s.originY;
  // BlitThroughMask chooses the source context and raster operation, and the callback places each
  // blit on the same piece. Stretching is off, so the clip rectangle applies.
  BlitThroughMask(s, [&](HDC from, DWORD rop) { BlitClipped(s.target, x, y, width, height, from, sx, sy, width, height, 0, rop); });
}
