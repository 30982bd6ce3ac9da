// The GDI side of CDIB: drawing, palette mapping and reading a bitmap's pixels.

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/resources.h"
#include "platform/win/winpaint.h"

namespace {

// The screen's DC, or a DC made on the platform's screen surface when GetDC gives none. The flag
// in `own` must reach ReleaseScreenDC, because the two kinds are given back by different calls.
HDC ScreenDC(bool* own) {
  HDC dc = GetDC(nullptr);
  *own = false;
  if (!dc) {
    dc = platform::CreateSurfaceDC(platform::ScreenSurface());
    *own = true;
  }
  return dc;
}

void ReleaseScreenDC(HDC dc, bool own) {
  if (own) DeleteDC(dc);
  else ReleaseDC(nullptr, dc);
}

// Standard block: (1064 - 40) / 4 = 256. A 4-bit image from FromBitmap has its rows at 104, which
// gives 16, and a 24-bit one gives 0.
int ColourRoom(const CDIB& dib) {
  // Entries between the header and the pixel rows: 256 in the standard block, exactly the
  // header's count in one made from a bitmap.
  return int((dib.Bits() - dib.ColourTable()) / 4);
}

}  // namespace

int CDIB::DrawHdc(HDC dc, int x, int y, int w, int h) {
  if (!block_) return 0;
  const DibInfoHeader* hd = Header();
  if (w < 0 || h < 0) {
    w = hd->width;
    h = hd->height;
  }
  // The header can pass as a BITMAPINFO because the colour table follows it directly in the block.
  return StretchDIBits(dc, x, y, w, h, 0, 0, hd->width, hd->height, bits_, reinterpret_cast<const BITMAPINFO*>(hd),
                       DIB_RGB_COLORS, SRCCOPY);
}

int CDIB::Draw(HDC dc, int x, int y, int w, int h) {
  SetStretchBltMode(dc, HALFTONE);
  return DrawHdc(dc, x, y, w, h);
}

// The index map has to be built from the old colours before the table is overwritten further down.
int CDIB::MapToPalette(HPALETTE palette) {
  if (!palette || !block_) return 0;
  DibInfoHeader* hd = Header();
  // Only 8-bit pixels are indices that can be remapped byte by byte.
  if (hd->bitCount != 8) return 0;
  const int room = std::min(ColourRoom(*this), 256);
  uint8_t* table = ColourTable();
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    // Indices past the table take its last colour: with 100 entries, index 200 is matched as entry
    // 99.
    const uint8_t* e = table + 4 * std::min(i, room - 1);
    map[i] = uint8_t(GetNearestPaletteIndex(palette, RGB(e[2], e[1], e[0])));
  }
  // Counts whole padded rows, so a 5-pixel row maps 8 bytes, padding included.
  const size_t bytes = size_t(DibRowBytes(hd->width, 8)) * size_t(hd->height);
  for (size_t i = 0; i < bytes; ++i) bits_[i] = map[bits_[i]];
  PALETTEENTRY entries[256] = {};
  const UINT n = GetPaletteEntries(palette, 0, UINT(room), entries);
  for (int i = 0; i < room; ++i) {
    // Slots beyond the palette's end repeat its entry 0. Table entries are stored blue, green,
    // red, the reverse of PALETTEENTRY.
    const PALETTEENTRY& e = entries[i < int(n) ? i : 0];
    table[4 * i] = e.peBlue;
    table[4 * i + 1] = e.peGreen;
    table[4 * i + 2] = e.peRed;
    table[4 * i + 3] = 0;
  }
  hd->clrUsed = uint32_t(room);
  return 1;
}

int CDIB::LoadResource(unsigned id) {
  HBITMAP bitmap = platform::LoadResourceBitmap(id);
  if (!bitmap) return 0;
  const int ok = FromBitmap(bitmap, nullptr, 24);
  DeleteObject(bitmap);
  return ok;
}

// Settles the depth, builds a new block, then lets GetDIBits fill it. Each return of 0 comes
// before Adopt, so a failed call keeps the current image.
int CDIB::FromBitmap(HBITMAP bitmap, HPALETTE palette, int bitCount) {
  BITMAP bm{};
  if (!GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return 0;
  int colours;
  if (bitCount != 0) {
    colours = PaletteSizeOfBits(bitCount);
    if (colours < 0) return 0;
  } else if (palette) {
    WORD n = 0;
    GetObject(palette, sizeof n, &n);
    colours = n;
    // 200 entries give an 8-bit image with a 200-entry table; 300 entries give 16 bits, which
    // carries no table.
    bitCount = BitsForPaletteSize(colours);
    if (bitCount > 8) colours = 0;
  } else {
    bitCount = bm.bmPlanes * bm.bmBitsPixel;
    if (bitCount > 15) bitCount = 24;
    colours = PaletteSizeOfBits(bitCount);
    if (colours < 0) return 0;
  }
  const int64_t rowBytes = DibRowBytes(bm.bmWidth, bitCount);
  const int64_t image = rowBytes * bm.bmHeight;
  // Computed in 64 bits, so a huge bitmap meets this 256 MB limit instead of wrapping round.
  if (image > (int64_t(256) << 20)) return 0;
  const size_t size = 40 + size_t(colours) * 4 + size_t(image);
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return 0;
  // Also clears the resolution fields and clrImportant, which are not set below.
  std::memset(block.get(), 0, size);
  Adopt(std::move(block), size, 40 + size_t(colours) * 4);
  DibInfoHeader* hd = Header();
  hd->size = 40;
  hd->width = bm.bmWidth;
  hd->height = bm.bmHeight;
  hd->planes = 1;
  hd->bitCount = uint16_t(bitCount);
  hd->compression = 0;
  hd->sizeImage = uint32_t(image);
  hd->clrUsed = uint32_t(colours);
  bool own;
  HDC dc = ScreenDC(&own);
  HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  // GetDIBits writes a table of the full size for the bit count: read into a copy with room for
  // it, so that a header asking for fewer colours is not overrun.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  std::memcpy(&info.header, hd, 40);
  GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), bits_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  std::memcpy(ColourTable(), info.colours, size_t(colours) * 4);
  hd->clrUsed = uint32_t(colours);
  // The old palette goes back in before the DC is given up.
  if (palette) SelectPalette(dc, old, FALSE);
  ReleaseScreenDC(dc, own);
  return 1;
}
