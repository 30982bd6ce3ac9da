#pragma once
// The image caches: pictures and animation still frames decoded once into screen bitmaps (with
// a transparency mask where needed) and shared by reference count, keyed by path, drawn size and
// transparent colour; and the blits every bitmap draw of the player goes through: the clipped
// blit, the masked or brush-filtered draw of a cached image, and the piece blitter of the
// transitions. Everything runs on the user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

#include "model/virlist.h"
#include "platform/gdi/gdi.h"
#include "shapes/picture_host.h"

// Picture kinds besides the raster readers' 0-7 (ImageFormatOfPath).
constexpr int32_t kPictureKindPlaceholder = -1;  // a picture that cannot be read
constexpr int32_t kPictureKindBmp = 2;
constexpr int32_t kPictureKindWmf = 50;
constexpr int32_t kPictureKindEmf = 51;

// Size of the placeholder picture, pixels.
constexpr int32_t kPlaceholderWidth = 31;
constexpr int32_t kPlaceholderHeight = 32;

// Raster operations of the masked and brush-filtered draws. Through a brush, the steps apply
// where the brush pattern is 0 and leave the destination where it is 1.
constexpr DWORD kRopPictureInvert = 0x00660046;  // SRCINVERT
constexpr DWORD kRopMaskAnd = 0x008800C6;        // SRCAND
constexpr DWORD kRopCopy = 0x00CC0020;           // SRCCOPY
constexpr DWORD kRopBrushInvert = 0x00A60706;
constexpr DWORD kRopBrushMaskAnd = 0x00A803A9;
constexpr DWORD kRopBrushCopy = 0x00AC0744;

class ImageBuffNODE : public ListNODE {
 public:
  ImageBuffNODE() = default;
  ~ImageBuffNODE() override;
  ListNODE* Clone() const override { return nullptr; }

  // Nothing is freed at 0: the player's purge does that.
  ImageBuffNODE* AddRef() {
    ++refCount;
    return this;
  }
  ImageBuffNODE* Release() {
    --refCount;
    return this;
  }
  // (Re)makes the bitmaps from the file; false when no bitmap could be made (the old ones stay).
  bool Load();
  bool IsMetafile() const { return kind == kPictureKindWmf || kind == kPictureKindEmf; }

  std::string fileName;  // as given when loaded
  int32_t kind = kPictureKindPlaceholder;
  int32_t naturalWidth = 0, naturalHeight = 0;
  int32_t drawnWidth = 0, drawnHeight = 0;
  int32_t key = -1;          // transparent colour (COLORREF), -1 none
  HBITMAP colour = nullptr;  // drawn size + 1 each way
  HBITMAP mask = nullptr;    // 1 bit: 0 where the picture shows, 1 where it is transparent
  HPALETTE palette = nullptr;
  uint32_t loadTick = 0;
  int32_t refCount = 0;
  int32_t lastFrame = 0;          // still frames: frames of the animation - 1
  uint32_t popularColour = 0;     // still frames of FLC and GIF: the most frequent colour
};

class ImageBuffLIST : public MyLIST0<ImageBuffNODE> {
 public:
  ~ImageBuffLIST() override { Clear(); }
  ListNODE* NewNode() override { return new ImageBuffNODE; }
  size_t GetNodeSize() const override { return sizeof(ImageBuffNODE); }

  // First entry from the head with that path (ignoring case), that drawn size (natural size when
  // width or height is negative) and that key (any key for -1). Counts are not changed.
  ImageBuffNODE* Find(const std::string& path, int32_t width, int32_t height, int32_t key) const;
  ImageBuffNODE* FindByName(const std::string& path) const;
  // Links the entry first and counts its pixels.
  void Add(ImageBuffNODE* picture);
  // Unlinks the entry (not deleted); its pixels.
  int64_t Remove(ImageBuffNODE* picture);
  ImageBuffNODE* RemoveByName(const std::string& path);
  // Deletes every entry whose count is 0.
  void PurgeUnused();
  void ReloadAll();
  // Deletes every entry.
  void Empty();

  int64_t pixelTotal = 0;  // drawn width x drawn height over the entries
};

ImageBuffLIST& PictureCache();
ImageBuffLIST& StillFrameCache();
// Deletes every entry of both caches (at the program's end, while GDI still stands).
void EmptyImageCaches();

// Registers the caches with the drawing objects (SetPictureHost).
void InstallImageCache();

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

// A new entry (count 1) owned by the caller, or null: null for an unknown kind or when no bitmap
// can be made; width or height of 0 or less means natural size; a picture that cannot be read
// gives the placeholder (kind -1).
ImageBuffNODE* LoadCachedImage(const std::string& path, int32_t width, int32_t height, int32_t key);

// The still frame of an animation or movie (count 1) owned by the caller, or null when the file
// cannot be opened or no bitmap made. Width or height below 1 takes the animation's size. FLC
// and GIF frames are taken at `frame`, movies at `frame` but at least 1; with a transparent
// colour FLC and GIF frames get the player's mask.
ImageBuffNODE* LoadMovieFrame(const std::string& path, int32_t width, int32_t height, int32_t frame, int32_t key);

// The mask of a colour: a new 1-bit bitmap as large as the colour bitmap (the picture's size + 1
// each way), white (1) exactly where the picture has that colour and in the spare row and column.
HBITMAP MakeMaskBitmap(HDC screen, HDC memory, HBITMAP colour, COLORREF key);
HBITMAP MakeMaskBitmapOnScreen(HBITMAP colour, COLORREF key);

// The program-wide clip of BlitClipped (null: none); returns the previous one. The player sets
// it while it repaints a dirty rectangle.
const RECT* SetImageClipRect(const RECT* rect);
const RECT* GetImageClipRect();

// A stretched blit of the whole source when the sizes differ and stretch is set (the clip is not
// applied); otherwise the size is limited to the source's and only what lies inside the clip
// rectangle is blitted, its source origin moved by the same amount.
BOOL BlitClipped(HDC destination, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, int stretch,
                 DWORD rop);

// Draws an entry: through its mask when useMask is set and it has one (a metafile always), else
// copied; through a brush with the brush raster operations. Source sizes of kPictureOwnSize mean
// the drawn size.
void DrawCachedImage(HDC dc, int x, int y, int w, int h, const ImageBuffNODE* picture, int useMask, int stretch,
                     HBRUSH brush, int sx, int sy, int sw, int sh);

// The transition piece source: target, colour and mask source (mask null: opaque), brush or
// null, and where the source's top-left lies on the target. Returns the source before.
struct EffectBlitSOURCE {
  HDC target = nullptr;
  HDC picture = nullptr;
  HDC mask = nullptr;
  HBRUSH brush = nullptr;
  int originX = 0, originY = 0;
};
EffectBlitSOURCE SetEffectBlitSource(HDC target, HDC picture, HDC mask, HBRUSH brush, int originX, int originY);
// Sets the source for the life of a draw and gives the one before back.
class EffectBlitSourceSCOPE {
 public:
  explicit EffectBlitSourceSCOPE(const EffectBlitSOURCE& source)
      : previous_(SetEffectBlitSource(source.target, source.picture, source.mask, source.brush, source.originX,
                                      source.originY)) {}
  ~EffectBlitSourceSCOPE() {
    SetEffectBlitSource(previous_.target, previous_.picture, previous_.mask, previous_.brush, previous_.originX,
                        previous_.originY);
  }
  EffectBlitSourceSCOPE(const EffectBlitSourceSCOPE&) = delete;
  EffectBlitSourceSCOPE& operator=(const EffectBlitSourceSCOPE&) = delete;

 private:
  EffectBlitSOURCE previous_;
};
// The three passes of a piece through its mask (or the one copy without one), with the brush
// raster operations when a brush is given: blit(source DC, raster operation) does each pass. A
// 1-bit mask is read with black for 0 bits and white for 1 bits.
template <typename BLIT>
void BlitThroughMask(const EffectBlitSOURCE& s, BLIT blit) {
  HGDIOBJ oldBrush = s.brush ? SelectObject(s.target, s.brush) : nullptr;
  const COLORREF oldText = SetTextColor(s.target, 0), oldBack = SetBkColor(s.target, 0xFFFFFF);
  if (!s.mask) {
    blit(s.picture, s.brush ? kRopBrushCopy : kRopCopy);
  } else {
    blit(s.picture, s.brush ? kRopBrushInvert : kRopPictureInvert);
    blit(s.mask, s.brush ? kRopBrushMaskAnd : kRopMaskAnd);
    blit(s.picture, s.brush ? kRopBrushInvert : kRopPictureInvert);
  }
  SetTextColor(s.target, oldText);
  SetBkColor(s.target, oldBack);
  if (s.brush) SelectObject(s.target, oldBrush);
}
// The fill callback of the transitions: copies (x, y, width, height) of the target from the same
// place of the source (x - origin x, y - origin y), unstretched, through BlitClipped.
void EffectBlitPiece(int x, int y, int width, int height);
