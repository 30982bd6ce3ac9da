// Device-independent bitmaps: DIB sections, and the conversions between DIB rows (1, 4, 8, 16,
// 24 and 32 bits per pixel) and bitmaps or device contexts.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/rop3.h"

using namespace platform;

namespace {

// Sizes beyond these are refused: no picture of the system comes near them, and they keep every
// product of width, height and bytes per pixel far inside 64 bits.
constexpr int64_t kMaxDibSide = int64_t(1) << 20;
// The side limit alone would admit 2^40 pixels. This one holds a 32-bit picture to 1 GiB.
constexpr int64_t kMaxDibPixels = int64_t(1) << 28;

// A header decoded once, so that the readers below need not look at it again. The other fields
// mean something only when `valid` is true. The colour table is used up to 8 bits per pixel; above
// that colourCount stays 0.
struct DibLayout {
  bool valid = false;
  int width = 0;
  int height = 0;  // rows, always positive
  bool bottomUp = true;
  int bitCount = 0;
  size_t rowBytes = 0;
  size_t headerBytes = 0;  // header plus colour table: where a packed DIB's bits start
  int colourCount = 0;
  Pixel32 colours[256] = {};
};

// Returns a layout with `valid` false for anything it refuses, null included, so callers test that
// one flag. The size of the caller's memory is not known here: the colour table must be readable
// for colourCount entries.
DibLayout ParseDib(const BITMAPINFO* info, UINT usage, HDC dc) {
  DibLayout d;
  if (!info) return d;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Headers longer than 40 bytes are accepted because the colour table is found through biSize,
  // not through the size of the structure.
  if (h.biSize < 40 || h.biSize > 1024 || h.biCompression != BI_RGB) return d;
  // The sign of the height gives only the row order. It is negated in 64 bits because the smallest
  // 32-bit value has no positive counterpart.
  const int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide || width * height > kMaxDibPixels)
    return d;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return d;
  }
  d.width = int(width);
  d.height = int(height);
  d.bottomUp = h.biHeight > 0;
  d.bitCount = h.biBitCount;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16
  // bytes.
  d.rowBytes = size_t((width * h.biBitCount + 31) / 32) * 4;
  if (d.bitCount <= 8) {
    const int full = 1 << d.bitCount;
    // A biClrUsed of 0 stands for the full table, and larger values are cut to it, so `colours`
    // cannot overflow. A 4-bit DIB gets 16 entries for 0 as well as for 300.
    d.colourCount = h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, DWORD(full))) : full;
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    PaletteObject* pal = nullptr;
    // In this mode the table holds 16-bit indexes into the palette selected in the context, or
    // into the default palette when there is no context.
    if (usage == DIB_PAL_COLORS) {
      DeviceContextObject* dcObj = AsDC(dc);
      pal = AsPalette(dcObj ? dcObj->state.palette : GetStockObject(DEFAULT_PALETTE));
    }
    for (int i = 0; i < d.colourCount; ++i) {
      if (usage == DIB_PAL_COLORS) {
        WORD index;
        // Copied bytewise since the table need not be aligned for a WORD.
        std::memcpy(&index, table + i * 2, 2);
        if (pal && !pal->entries.empty()) {
          // An index past the end takes the palette's last entry. With no palette, or an empty
          // one, the colours keep their initial zero.
          const PALETTEENTRY& e = pal->entries[std::min<size_t>(index, pal->entries.size() - 1)];
          d.colours[i] = MakePixel(e.peRed, e.peGreen, e.peBlue);
        }
      } else {
        const uint8_t* q = table + i * 4;
        // Table entries are stored as blue, green, red and an unused byte.
        d.colours[i] = MakePixel(q[2], q[1], q[0]);
      }
    }
    // A full 8-bit table after a 40-byte header puts the bits at 1064 with colours, but at 552
    // with palette indexes.
    d.headerBytes = h.biSize + size_t(d.colourCount) * (usage == DIB_PAL_COLORS ? 2 : 4);
  } else {
    d.headerBytes = h.biSize;
  }
  d.valid = true;
  return d;
}

// Pixel x of the DIB's memory row (rows in memory order).
Pixel32 DibPixel(const DibLayout& d, const uint8_t* row, int x) {
  // Pixel values beyond a shortened table are clamped to its last colour: with 10 colours, the
  // 4-bit value 13 reads entry 9. `x` is not checked and must be below the width.
  switch (d.bitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return d.colours[std::min((row[x >> 3] >> (7 - (x & 7))) & 1, d.colourCount - 1)];
    case 4: return d.colours[std::min((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, d.colourCount - 1)];
    case 8: return d.colours[std::min<int>(row[x], d.colourCount - 1)];
    case 16: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      // Repeating the top three bits at the bottom stretches 5 bits over the full range: 31
      // becomes 248 | 7 = 255, while 0 stays 0. The highest bit of the 16 is ignored.
      auto five = [](unsigned c) { return uint8_t((c << 3) | (c >> 2)); };
      return MakePixel(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    }
    case 24: return MakePixel(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return MakePixel(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

// `count` DIB rows in memory order decoded top-down into a surface.
Surface DecodeRows(const DibLayout& d, const void* bits, int count) {
  Surface s(d.width, count);
  const auto* base = static_cast<const uint8_t*>(bits);
  // The flip uses `count` rather than the DIB's height, so a partial set of rows becomes a small
  // picture of its own. Of three bottom-up rows, memory row 0 lands in surface row 2.
  for (int k = 0; k < count; ++k) {
    // Memory row k of the given bits is DIB row first + k.
    const int imageRow = d.bottomUp ? count - 1 - k : k;
    const uint8_t* row = base + size_t(k) * d.rowBytes;
    Pixel32* out = s.row(imageRow);
    for (int x = 0; x < d.width; ++x) out[x] = DibPixel(d, row, x);
  }
  return s;
}

// The colour table GetDIBits writes for a palette format.
int OutputColours(int bitCount, HDC dc, PALETTEENTRY* out) {
  // Black must be entry 0 and white entry 1, because GetDIBits sets a bit for each non-zero pixel
  // without searching this table.
  if (bitCount == 1) {
    out[0] = {0, 0, 0, 0};
    out[1] = {255, 255, 255, 0};
    return 2;
  }
  if (bitCount == 4) {
    for (int i = 0; i < 16; ++i) out[i] = {kVgaColours[size_t(i)].red, kVgaColours[size_t(i)].green, kVgaColours[size_t(i)].blue, 0};
    return 16;
  }
  DeviceContextObject* d = AsDC(dc);
  PaletteObject* pal = AsPalette(d ? d->state.palette : GetStockObject(DEFAULT_PALETTE));
  // Cleared first, so that entries beyond a short palette are black. The returned count then
  // limits the colour search to the entries that really exist.
  for (int i = 0; i < 256; ++i) out[i] = {0, 0, 0, 0};
  if (pal) {
    const size_t n = std::min<size_t>(256, pal->entries.size());
    for (size_t i = 0; i < n; ++i) out[i] = pal->entries[i];
    return int(n);
  }
  return 256;
}

}  // namespace

// Only 32-bit sections are made. Their rows need no padding, so the bitmap's own pixel array has
// exactly the DIB's memory layout and can be handed out directly.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
  // Cleared before any check, so a failed call does not leave a stale pointer behind.
  if (bits) *bits = nullptr;
  if (!info || info->bmiHeader.biBitCount != 32) return nullptr;
  const DibLayout d = ParseDib(info, usage, nullptr);
  if (!d.valid || d.bitCount != 32) return nullptr;
  auto* b = new BitmapObject;
  b->width = d.width;
  b->height = d.height;
  b->bitsPerPixel = 32;
  b->bottomUp = d.bottomUp;
  b->dibSection = true;
  b->pixels.assign(size_t(d.width) * size_t(d.height), 0);
  // The caller writes straight into the bitmap's vector, so that vector must not be resized or
  // replaced while the pointer is in use.
  if (bits) *bits = b->pixels.data();
  return RegisterGdiObject(b);
}

// `header` gives only the size of the new bitmap; `info` describes the bits that fill it. The
// bitmap is made compatible with the context, whatever depth the header names.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) return nullptr;
  const int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
  if (header->biWidth > kMaxDibSide || height > kMaxDibSide || header->biWidth * height > kMaxDibPixels)
    return nullptr;
  HBITMAP h = CreateCompatibleBitmap(dc, header->biWidth, int(height));
  if (!h) return nullptr;
  // Without CBM_INIT the bits are ignored. The bitmap is returned whatever number of rows
  // SetDIBits reports.
  if ((init & CBM_INIT) && bits && info) SetDIBits(dc, h, 0, UINT(height), bits, info, usage);
  return h;
}

// `bits` points at row startScan, not at the start of the picture. Rows are numbered in memory
// order, thus from the bottom for a bottom-up DIB. The result counts the rows taken from the
// input, including those that fall outside the bitmap.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  BitmapObject* b = AsBitmap(bitmap);
  const DibLayout d = ParseDib(info, usage, dc);
  if (!b || !bits || !d.valid || b->pixels.empty() || startScan >= UINT(d.height)) return 0;
  // The check above ensures startScan < height, so the unsigned subtraction cannot wrap.
  const int lines = int(std::min<UINT>(scanLines, UINT(d.height) - startScan));
  const Raster r = b->raster();
  const auto* base = static_cast<const uint8_t*>(bits);
  for (int k = 0; k < lines; ++k) {
    const int dibRow = int(startScan) + k;
    // The flip is against the DIB's height, not the bitmap's. With 10 bottom-up rows, row 0
    // belongs at 9; a bitmap 8 rows high has no such row and the next line skips it.
    const int imageRow = d.bottomUp ? d.height - 1 - dibRow : dibRow;
    if (imageRow < 0 || imageRow >= r.height) continue;
    const uint8_t* row = base + size_t(k) * d.rowBytes;
    Pixel32* out = r.row(imageRow);
    const int n = std::min(d.width, r.width);
    for (int x = 0; x < n; ++x) {
      const Pixel32 p = DibPixel(d, row, x);
      // Keeps a monochrome bitmap to its two colours, which GetDIBits depends on when it uses such
      // pixels unconverted.
      out[x] = r.mono ? NearestMono(p) : p;
    }
  }
  return lines;
}

// Works in three ways: a zero biBitCount asks for the bitmap's format, null `bits` for header and
// colour table only, and otherwise rows are converted as well. For depths up to 8 bits, `info`
// must have room for the full table, not just for the header.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage) {
  BitmapObject* b = AsBitmap(bitmap);
  if (!b || !info || b->pixels.empty()) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  // With `bits` given, the call goes on and delivers rows in the format just filled in.
  if (h.biBitCount == 0) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(size_t((b->width * b->bitsPerPixel + 31) / 32) * 4 * size_t(b->height));
    if (!bits) return 1;
  }
  const int bitCount = h.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return 0;
  // Only the sign of the caller's height is used, to choose the row order. Width and height are
  // then overwritten with the bitmap's.
  const bool bottomUp = h.biHeight >= 0;
  const int height = b->height;
  const size_t rowBytes = size_t((int64_t(b->width) * bitCount + 31) / 32) * 4;
  h.biWidth = b->width;
  h.biHeight = bottomUp ? height : -height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  h.biSizeImage = DWORD(rowBytes * size_t(height));
  PALETTEENTRY colours[256];
  int colourCount = 0;
  if (bitCount <= 8) {
    colourCount = OutputColours(bitCount, dc, colours);
    auto* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
    // The full table is written even when the palette is shorter, with black for the rest, to
    // agree with the biClrUsed of 0 set below. In palette mode entry i simply holds the index i.
    for (int i = 0; i < (1 << bitCount); ++i) {
      const PALETTEENTRY e = i < colourCount ? colours[i] : PALETTEENTRY{0, 0, 0, 0};
      if (usage == DIB_PAL_COLORS) {
        const WORD index = WORD(i);
        std::memcpy(table + i * 2, &index, 2);
      } else {
        const uint8_t q[4] = {e.peBlue, e.peGreen, e.peRed, 0};
        std::memcpy(table + i * 4, q, 4);
      }
    }
    h.biClrUsed = 0;
  }
  if (!bits) return 1;
  if (startScan >= UINT(height)) return 0;
  const int lines = int(std::min<UINT>(scanLines, UINT(height) - startScan));
  const Raster r = b->raster();
  // Remembers the answer for each distinct colour, so the palette is searched once per colour
  // instead of once per pixel.
  std::unordered_map<Pixel32, uint8_t> nearest;
  auto indexOf = [&](Pixel32 p) -> uint8_t {
    auto it = nearest.find(p);
    if (it != nearest.end()) return it->second;
    const uint8_t i = uint8_t(NearestEntry(colours, colourCount, PixelR(p), PixelG(p), PixelB(p)));
    nearest.emplace(p, i);
    return i;
  };
  auto* base = static_cast<uint8_t*>(bits);
  for (int k = 0; k < lines; ++k) {
    const int dibRow = int(startScan) + k;
    const int imageRow = bottomUp ? height - 1 - dibRow : dibRow;
    const Pixel32* in = r.row(imageRow);
    uint8_t* out = base + size_t(k) * rowBytes;
    // The 1-bit and 4-bit cases only OR bits in, so the row must start at zero. This also clears
    // the padding at its end.
    std::memset(out, 0, rowBytes);
    for (int x = 0; x < b->width; ++x) {
      const Pixel32 p = in[x] & 0x00FFFFFF;
      switch (bitCount) {
        case 1:
          // Pixel 3 sets 0x80 >> 3, or 0x10, in its byte.
          if ((r.mono ? p : NearestMono(p)) != 0) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        case 4: out[x >> 1] |= uint8_t(indexOf(p) << ((x & 1) ? 0 : 4)); break;
        case 8: out[x] = indexOf(p); break;
        case 24:
          out[3 * x] = PixelB(p);
          out[3 * x + 1] = PixelG(p);
          out[3 * x + 2] = PixelR(p);
          break;
        default: std::memcpy(out + 4 * x, &p, 4); break;
      }
    }
  }
  return lines;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DeviceContextObject* d = AsDC(dc);
  const DibLayout dib = ParseDib(info, usage, dc);
  if (!d || !bits || !dib.valid) return 0;
  // `src` only points into this surface, so it has to outlive the BlitCore call.
  Surface decoded = DecodeRows(dib, bits, dib.height);
  BlitSource src;
  src.raster.base = decoded.data();
  src.raster.step = decoded.stride();
  src.raster.width = decoded.width();
  src.raster.height = decoded.height();
  src.fromDib = true;
  // The source rectangle of a bottom-up DIB is measured from its bottom row.
  const int top =
      dib.bottomUp ? int(std::clamp<int64_t>(int64_t(dib.height) - srcY - srcHeight, INT_MIN, INT_MAX)) : srcY;
  // For 100 bottom-up rows, srcY 10 and srcHeight 20 give a top of 70, so surface rows 70 to 89
  // are the source.
  BlitCore(*d, x, y, width, height, &src, srcX, top, srcWidth, srcHeight, Rop3Index(rop), true, d->state.brush);
  // The result is the destination height without its sign, not a count of source rows.
  return std::abs(height);
}

// Draws a band of a picture unscaled, so that a caller can deliver it in pieces: `bits` holds only
// the rows from startScan on, while srcY and height refer to the whole picture. The limits on
// width and height keep their conversion to int exact.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  DeviceContextObject* d = AsDC(dc);
  const DibLayout dib = ParseDib(info, usage, dc);
  if (!d || !bits || !dib.valid || startScan >= UINT(dib.height) || width > (1u << 30) || height > (1u << 30))
    return 0;
  const int lines = int(std::min<UINT>(scanLines, UINT(dib.height) - startScan));
  Surface part = DecodeRows(dib, bits, lines);
  BlitSource src;
  src.raster.base = part.data();
  src.raster.step = part.stride();
  src.raster.width = part.width();
  src.raster.height = part.height();
  src.fromDib = true;
  // Rows of `part`, top-down, begin at this row of the whole picture.
  const int partTop = dib.bottomUp ? dib.height - int(startScan) - lines : int(startScan);
  const int top =
      dib.bottomUp ? int(std::clamp<int64_t>(int64_t(dib.height) - srcY - int64_t(height), INT_MIN, INT_MAX)) : srcY;
  // Turns the row of the whole picture into one of the decoded band; it may be negative. With 100
  // bottom-up rows, startScan 20 and 30 lines, partTop is 50. Drawing the full height gives top 0
  // and partY -50, so the band begins 50 rows below y.
  const int partY = int(std::clamp<int64_t>(int64_t(top) - partTop, INT_MIN, INT_MAX));
  BlitCore(*d, x, y, int(width), int(height), &src, srcX, partY, int(width), int(height), Rop3Index(SRCCOPY), false,
           nullptr);
  return lines;
}

// Expects header, colour table and bits in one block, with the bits starting at headerBytes. No
// context is involved, so palette indexes are looked up in the default palette.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  const auto* info = static_cast<const BITMAPINFO*>(packedDib);
  const DibLayout d = ParseDib(info, usage, nullptr);
  if (!d.valid) return nullptr;
  const auto* bitsStart = static_cast<const uint8_t*>(packedDib) + d.headerBytes;
  auto* b = new BrushObject;
  b->style = BrushStyle::Pattern;
  b->logStyle = BS_DIBPATTERNPT;
  // The brush copies an 8 by 8 tile and keeps no pointer to the caller's block. A smaller picture
  // repeats, so width 3 gives columns 0 1 2 0 1 2 0 1; of a larger one only the top left corner is
  // used.
  for (int y = 0; y < 8; ++y) {
    const int imageRow = y % d.height;
    const int memoryRow = d.bottomUp ? d.height - 1 - imageRow : imageRow;
    const uint8_t* row = bitsStart + size_t(memoryRow) * d.rowBytes;
    for (int x = 0; x < 8; ++x) b->pattern[size_t(y * 8 + x)] = DibPixel(d, row, x % d.width);
  }
  return RegisterGdiObject(b);
}
