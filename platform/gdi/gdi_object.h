#pragma once
// The objects behind GDI handles. Other parts of the platform (fonts) derive their own kinds
// from GdiObject so that SelectObject and DeleteObject treat them alike.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"

enum class GdiKind { Bitmap, Brush, Pen, Region, Palette, Font };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;
  int selections = 0;           // device contexts it is selected into
  bool deleteWhenFree = false;  // DeleteObject came while it was selected
};

namespace platform {

// Rows of pixels in memory; 1-bit bitmaps hold 0 or 0x00FFFFFF per pixel.
struct Raster {
  Pixel32* base = nullptr;  // row 0
  ptrdiff_t step = 0;       // pixels from one row to the next (negative for bottom-up)
  int width = 0;
  int height = 0;
  bool mono = false;
  Pixel32* row(int y) const { return base + step * y; }
  bool valid() const { return base && width > 0 && height > 0; }
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(GdiKind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // 1 or 32
  bool bottomUp = false;  // DIB sections with a positive height
  bool dibSection = false;
  std::vector<Pixel32> pixels;
  HDC selectedInto = nullptr;
  Raster raster() {
    Raster r;
    r.width = width;
    r.height = height;
    r.mono = bitsPerPixel == 1;
    if (pixels.empty()) return r;
    r.base = bottomUp ? pixels.data() + size_t(height - 1) * size_t(width) : pixels.data();
    r.step = bottomUp ? -ptrdiff_t(width) : ptrdiff_t(width);
    return r;
  }
};

enum class BrushStyle { Solid, Null, Pattern };

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(GdiKind::Brush) {}
  BrushStyle style = BrushStyle::Solid;
  UINT logStyle = BS_SOLID;
  uintptr_t hatch = 0;
  COLORREF color = 0;
  // Pattern brushes: 8x8 pixels; a mono pattern holds 0/1 and takes the context's colours
  // (0 = text colour, 1 = background colour) when used.
  bool monoPattern = false;
  bool hatchPattern = false;  // 0 = line in the brush colour, 1 = background colour
  std::array<Pixel32, 64> pattern{};
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(GdiKind::Pen) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  // Wide lines as outlines with these caps and joins (PS_ENDCAP_*, PS_JOIN_*); otherwise the
  // pen's square is stamped along each line.
  bool geometric = false;
  UINT endCap = PS_ENDCAP_ROUND;
  UINT join = PS_JOIN_ROUND;
  // The dash pattern of a geometric pen: alternate on and off lengths in pen widths, starting
  // with a dash; empty for a solid line.
  std::vector<double> dashes;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(GdiKind::Region) {}
  Region region;
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(GdiKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

// Whether the handle names a live object of the kind; null for anything else.
BitmapObject* AsBitmap(HGDIOBJ h);
BrushObject* AsBrush(HGDIOBJ h);
PenObject* AsPen(HGDIOBJ h);
RegionObject* AsRegion(HGDIOBJ h);
PaletteObject* AsPalette(HGDIOBJ h);
// Registers a new object (its handle becomes valid) and returns it as a handle.
HGDIOBJ RegisterGdiObject(GdiObject* object);

}  // namespace platform

struct DeviceContextState {
  HBITMAP bitmap = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int arcDirection = 1;  // AD_COUNTERCLOCKWISE
  POINT brushOrg{0, 0};
  POINT position{0, 0};
  std::optional<platform::Region> clip;  // device coordinates; none = everything
};

struct DeviceContextObject {
  platform::Surface* surface = nullptr;  // surface contexts; memory contexts draw into `state.bitmap`
  int dotsPerInch = 96;
  DeviceContextState state;
  std::vector<DeviceContextState> saved;

  platform::Raster raster() const;
};

namespace platform {

DeviceContextObject* AsDC(HDC dc);

// Selection bookkeeping shared by SelectObject, RestoreDC and DeleteDC.
void AddSelection(HGDIOBJ object, HDC dc);
void DropSelection(HGDIOBJ object);

// The 8 pattern pixels of row y for the context's brush (mono patterns coloured by the text
// and background colours, colours made mono for a mono target); false for a null brush.
bool BrushRow(const DeviceContextObject& dc, HBRUSH brush, int y, const Raster& target, Pixel32 out[8],
              int* phaseOrigin);

// Calls fn(x1, x2) for each piece of [x1, x2) on row y that the context may draw: inside the
// target and the clip region.
template <typename Fn>
void ForEachVisibleSpan(const DeviceContextObject& dc, const Raster& target, int y, int x1, int x2, Fn fn) {
  if (y < 0 || y >= target.height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, target.width);
  if (x1 >= x2) return;
  if (!dc.state.clip) {
    fn(x1, x2);
    return;
  }
  const RegionBand* band = dc.state.clip->BandAt(y);
  if (!band) return;
  for (const Span& s : band->spans) {
    const int a = std::max(x1, s.x1), b = std::min(x2, s.x2);
    if (a < b) fn(a, b);
  }
}

// A colour's mono form when drawn on a 1-bit target: white when it is light.
Pixel32 NearestMono(Pixel32 p);

}  // namespace platform

namespace platform {

// Where a blit reads: the pixels and how they turn into the target's form.
struct BlitSource {
  Raster raster;
  bool fromDib = false;           // colours made mono by brightness, not by the background colour
  Pixel32 backgroundPixel = 0;    // the source context's background colour
};

// The one blit of PatBlt, BitBlt, StretchBlt, StretchDIBits and the fills: the rectangle of
// the target (negative sizes mirror when stretching), clipped, each pixel through the raster
// operation with the brush's pattern. Without stretching the source size is the target's.
void BlitCore(DeviceContextObject& dst, int x, int y, int w, int h, const BlitSource* src, int sx, int sy, int sw,
              int sh, uint8_t ropIndex, bool stretch, HBRUSH brush);

}  // namespace platform
