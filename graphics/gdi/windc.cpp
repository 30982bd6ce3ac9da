/*
 * Draws on a GDI device context on behalf of the device-independent drawing code. WinDC sets its
 * callbacks when it is constructed, choosing image and palette routines by colour depth, and swaps
 * the fill and blit callbacks between direct and clipped forms as clip paths are pushed and
 * popped. Fills end in a brush operation; glyph and image bands are converted chunk by chunk into
 * one shared scratch buffer and then sent through the current blit callback, so clipping applies
 * to them too. Brush and text colours are cached per context, so colour changes must go through
 * the setters here.
 */
#include "graphics/gdi/windc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/clippath.h"
#include "graphics/gdi/dib.h"
#include "graphics/gdi/dither.h"
#include "graphics/core/imagedraw.h"
#include "graphics/gdi/rowops.h"
#include "graphics/core/scanconv.h"
#include "platform/gdi/memorydc.h"
#include "platform/gdi/palette.h"

// Pattern raster operations (P = the brush).
const DWORD kPatternRopOfMode[8] = {0x00A50065, 0x00A000C9, 0x00FA0089, 0x00F00021,
                                    0x000F0001, 0x005A0049, 0x000A0329, 0x00AF0229};
// 1-bpp bands, blitted inverted (S = 0 where the glyph has ink) with text colour black and
// background white: every code is (P op D where S is 0) | (D where S is 1), so pixels outside
// the glyph always keep their value. Only the operation index (bits 16-23) is read by the blits.
const DWORD kMonoBandRopOfMode[8] = {0x00A90189, 0x00A803A9, 0x00BA0B09, 0x00B8074A,
                                     0x008B0000, 0x009A0000, 0x008A0000, 0x00AB0000};
// The same eight operations in the same order as the pattern table, with the source bitmap in
// place of the brush: entry 3 copies, 4 copies inverted, 5 is exclusive or and 0 its inverse. A
// mode therefore indexes either table after masking with 7.
const DWORD kImageRopOfMode[8] = {0x00990066, 0x008800C6, 0x00EE0086, 0x00CC0020,
                                  0x00330008, 0x00660046, 0x00220326, 0x00BB0226};

namespace {

struct GdiSTATE {
  HBRUSH white = nullptr, black = nullptr, lightGrey = nullptr;
  uint32_t highlight = 0x02000080;  // the classic selection blue
  HPALETTE palette16 = nullptr;
  HPALETTE palette219 = nullptr;
  bool smoothing = false;
  int smoothedChunks = 0;
  // One buffer serves all contexts, and ConversionScratch hands out the same memory. Its contents
  // last only until the next band is converted, and two threads must not draw bands at once.
  alignas(8) uint8_t scratch[kConversionScratchBytes];
};
GdiSTATE g_gdi;

WinDC* Self(DeviceINFO* d) { return static_cast<WinDC*>(d); }

// Bitmap-info with room for 256 colour entries.
struct DibHEADER {
  BITMAPINFOHEADER header;
  // The table must directly follow the header, since info() passes both to GDI as one BITMAPINFO.
  // For DIB_PAL_COLORS the same space holds 16-bit indices instead.
  uint32_t colours[256];
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// Clears and fills the header alone, so a colour table written earlier survives when the chunk
// loops call this again for a shorter last chunk. A positive height means bottom-up rows, a
// negative one top-down rows.
void InitHeader(DibHEADER* h, int width, int height, int bitCount, int colourCount) {
  std::memset(&h->header, 0, sizeof h->header);
  h->header.biSize = 40;
  h->header.biWidth = width;
  h->header.biHeight = height;
  h->header.biPlanes = 1;
  h->header.biBitCount = WORD(bitCount);
  h->header.biCompression = BI_RGB;
  h->header.biXPelsPerMeter = h->header.biYPelsPerMeter = 4000;
  h->header.biClrUsed = DWORD(colourCount);
}

// A colour table of palette indices 0..count-1 (DIB_PAL_COLORS).
void IndexTable(DibHEADER* h, int count) {
  // Palette indices are 16-bit words, two to each 32-bit colour slot: 216 of them take up the
  // first 108 slots.
  auto* words = reinterpret_cast<uint16_t*>(h->colours);
  for (int i = 0; i < count; ++i) words[i] = uint16_t(i);
}

// The call to GDI is skipped when the cached colour matches. Setting the colour on the DC
// directly, past this cache, would leave later calls believing the wrong colour is current.
void SetTextColourCached(WinDC* dc, uint32_t colour) {
  if (dc->textColour == colour) return;
  dc->textColour = colour;
  SetTextColor(dc->hdc(), GdiColour(colour));
}

void SetBkColourCached(WinDC* dc, uint32_t colour) {
  if (dc->backgroundColour == colour) return;
  dc->backgroundColour = colour;
  SetBkColor(dc->hdc(), GdiColour(colour));
}

// ---- Solid output ----------------------------------------------------------------------------

void RowRect(WinDC* dc, int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  // Coordinates here include both end pixels, while a RECT leaves out its right and bottom edges,
  // hence the added one. A single pixel at 5, 5 becomes the rectangle 5, 5, 6, 6.
  const RECT r{x1, y1, x2 + 1, y2 + 1};
  mode &= 7;
  if (mode == kModeCopy) {
    HBRUSH b;
    if (colour == 0) {
      b = StockBlackBrush();
    } else if (colour == 0xFFFFFF) {
      b = StockWhiteBrush();
    } else {
      UseColorBrush(dc, colour);
      b = dc->brush;
    }
    // FillRect takes the brush as an argument, so copy mode works without selecting it into the
    // DC. Black and white use the stock brushes and leave the context's cached brush as it was.
    FillRect(dc->hdc(), &r, b);
  } else if (mode == kModeNotXor && colour == 0) {
    // The inverse of exclusive or with black is simply the inverted destination, so no brush is
    // needed for this case.
    InvertRect(dc->hdc(), &r);
  } else {
    UseColorBrush(dc, colour);
    // PatBlt paints with the selected brush, so UseColorBrush must have made the right one before
    // this selects it.
    SelectCurrentBrush(dc);
    PatBlt(dc->hdc(), x1, y1, x2 - x1 + 1, y2 - y1 + 1, kPatternRopOfMode[mode]);
  }
}

void DirectRect(DeviceINFO* d, int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  WinDC* dc = Self(d);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Contexts without the unclamped flag have their rectangles cut to the coordinate range given to
  // GDI. A rectangle wholly outside is dropped first; clamping it instead would leave a sliver on
  // the border. The corners must already be in order for these tests.
  if (!(dc->flags & kDevUnclamped)) {
    if (x2 < kGdiCoordMin || x1 > kGdiCoordMax || y2 < kGdiCoordMin || y1 > kGdiCoordMax) return;
    x1 = std::max(x1, kGdiCoordMin);
    y1 = std::max(y1, kGdiCoordMin);
    x2 = std::min(x2, kGdiCoordMax);
    y2 = std::min(y2, kGdiCoordMax);
  }
  RowRect(dc, x1, y1, x2, y2, mode, colour);
}

void DirectSpan(DeviceINFO* d, int x1, int x2, int y, int mode, uint32_t colour) {
  DirectRect(d, x1, y, x2, y, mode, colour);
}

void DirectPixel(DeviceINFO* d, int x, int y, int mode, uint32_t colour) { DirectRect(d, x, y, x, y, mode, colour); }

// Calls fn(a, b) for each covered piece [a, b] of [x1, x2] on row y under the clip paths.
template <typename Fn>
void ForEachClipPiece(WinDC* dc, int x1, int x2, int y, Fn fn) {
  int stride = 0;
  // The row's spans are pairs of inclusive ends, closed by kSpanEnd or by the stride. A null
  // answer means the paths do not restrict this row. For the run 10 to 50 and spans 0, 20, 40, 90,
  // fn gets 10 to 20 and then 40 to 50.
  const int32_t* spans = GetClipRowSpans(dc, y, &stride);
  if (!spans) {
    fn(x1, x2);
    return;
  }
  for (int i = 0; i + 1 < stride && spans[i] != kSpanEnd; i += 2) {
    const int a = std::max(x1, int(spans[i])), b = std::min(x2, int(spans[i + 1]));
    if (a <= b) fn(a, b);
  }
}

void ClippedRect(DeviceINFO* d, int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  WinDC* dc = Self(d);
  // Cuts the rectangle to the clip's bounding box first. A rectangular clip then needs one fill;
  // any other shape is filled row by row, one call for each covered piece. Without a clip record
  // it falls back to the direct, clamped fill.
  const RectREGION* c = dc->clip;
  if (!c) {
    DirectRect(d, x1, y1, x2, y2, mode, colour);
    return;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  y1 = std::max(y1, int(c->top));
  y2 = std::min(y2, int(c->bottom));
  if (y1 > y2) return;
  x1 = std::max(x1, int(c->left));
  x2 = std::min(x2, int(c->right));
  if (x1 > x2) return;
  if (dc->rectangleClip) {
    RowRect(dc, x1, y1, x2, y2, mode, colour);
    return;
  }
  for (int y = y1; y <= y2; ++y)
    ForEachClipPiece(dc, x1, x2, y, [&](int a, int b) { RowRect(dc, a, y, b, y, mode, colour); });
}

void ClippedSpan(DeviceINFO* d, int x1, int x2, int y, int mode, uint32_t colour) {
  ClippedRect(d, x1, y, x2, y, mode, colour);
}

void ClippedPixel(DeviceINFO* d, int x, int y, int mode, uint32_t colour) { ClippedRect(d, x, y, x, y, mode, colour); }

// ---- Blits -----------------------------------------------------------------------------------

void BlitBitmap(WinDC* dc, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  BitBlt(dc->hdc(), x, y, w, h, src, sx, sy, rop);
}

void BlitDib(WinDC* dc, int x, int y, int w, int h, const void* bits, const BITMAPINFO* info, UINT usage) {
  // Source and destination sizes are equal, so nothing is scaled. COLORONCOLOR keeps GDI from
  // merging pixels if it still takes its stretching path.
  SetStretchBltMode(dc->hdc(), COLORONCOLOR);
  StretchDIBits(dc->hdc(), x, y, w, h, 0, 0, w, h, bits, info, usage, SRCCOPY);
}

// The rows [y1, y2] and columns [x1, x2] the clip lets through; false when nothing.
bool ClipBoundsOf(WinDC* dc, int x, int y, int w, int h, int* x1, int* y1, int* x2, int* y2) {
  const RectREGION* c = dc->clip;
  *x1 = x;
  *y1 = y;
  *x2 = x + w - 1;
  *y2 = y + h - 1;
  // The bounds are inclusive, so a width or height of zero gives an end before its start. With a
  // clip the final comparison catches that as well as a band lying wholly outside.
  if (!c) return w > 0 && h > 0;
  *y1 = std::max(*y1, int(c->top));
  *y2 = std::min(*y2, int(c->bottom));
  *x1 = std::max(*x1, int(c->left));
  *x2 = std::min(*x2, int(c->right));
  return *x1 <= *x2 && *y1 <= *y2;
}

void ClipBlitBitmap(WinDC* dc, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  int x1, y1, x2, y2;
  if (!ClipBoundsOf(dc, x, y, w, h, &x1, &y1, &x2, &y2)) return;
  if (dc->rectangleClip) {
    // The source origin moves by as much as the clip cut off on the left and top: a band at x 10
    // clipped to begin at 14 starts reading 4 columns further into the source.
    BitBlt(dc->hdc(), x1, y1, x2 - x1 + 1, y2 - y1 + 1, src, sx + x1 - x, sy + y1 - y, rop);
    return;
  }
  for (int row = y1; row <= y2; ++row)
    ForEachClipPiece(dc, x1, x2, row, [&](int a, int b) {
      BitBlt(dc->hdc(), a, row, b - a + 1, 1, src, sx + a - x, sy + row - y, rop);
    });
}

void ClipBlitDib(WinDC* dc, int x, int y, int w, int h, const void* bits, const BITMAPINFO* info, UINT usage) {
  int x1, y1, x2, y2;
  if (!ClipBoundsOf(dc, x, y, w, h, &x1, &y1, &x2, &y2)) return;
  SetStretchBltMode(dc->hdc(), COLORONCOLOR);
  // Source rows count from the bottom of the bottom-up DIB.
  auto piece = [&](int a, int top, int width, int rows) {
    // For a band at y 10 with 8 rows, the last device row is 17. A one-row piece at device row 12
    // gives 17 - 12 = 5, five rows up from the bottom of the DIB.
    const int srcBottom = (y + h - 1) - (top + rows - 1);
    StretchDIBits(dc->hdc(), a, top, width, rows, a - x, srcBottom, width, rows, bits, info, usage, SRCCOPY);
  };
  if (dc->rectangleClip) {
    piece(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    return;
  }
  for (int row = y1; row <= y2; ++row)
    ForEachClipPiece(dc, x1, x2, row, [&](int a, int b) { piece(a, row, b - a + 1, 1); });
}

// One row of a bottom-up DIB with its padding set to the key, trimmed to the pixels that differ
// from the key: [first, end) in pixels, false when the row is all key.
bool TrimRow(uint8_t* row, int width, int bitCount, int* first, int* end) {
  const int rowBytes = int(DibRowBytes(width, bitCount));
  const uint32_t key = TransparentKey();
  if (bitCount == 1) {
    // Padding bits keep whatever the buffer held before and would count as pixels for the
    // scanners. A row 13 pixels wide has bits 13 to 31 forced to the key's lowest bit.
    for (int bit = width; bit < rowBytes * 8; ++bit) {
      const uint8_t m = uint8_t(0x80 >> (bit & 7));
      row[bit >> 3] = uint8_t((key & 1) ? row[bit >> 3] | m : row[bit >> 3] & ~m);
    }
  } else {
    // The key is a four-byte pattern repeated along the row, so each padding byte takes the key
    // byte that belongs to its position modulo four.
    for (int b = int((int64_t(width) * bitCount + 7) / 8); b < rowBytes; ++b) row[b] = uint8_t(key >> (8 * (b & 3)));
  }
  const RowTrimmers t = SelectRowTrimmers(bitCount);
  // Without a scanner for this depth the whole row counts as covered and is drawn untrimmed.
  if (!t.first) {
    *first = 0;
    *end = width;
    return true;
  }
  // The scanners answer pixel positions.
  *first = t.first(row, rowBytes);
  *end = std::min(t.end(row, rowBytes), width);
  return *first < *end;
}

void TrimmedRows(WinDC* dc, int x, int y, int w, int h, const void* bits, const BITMAPINFO* info, UINT usage,
                 bool clipped) {
  const int bitCount = info->bmiHeader.biBitCount;
  const int rowBytes = int(DibRowBytes(w, bitCount));
  // TrimRow writes the key into the padding of each row in place, so the buffer must be writable
  // despite the const parameter. The scratch buffer passed by SendChunk is.
  auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  SetStretchBltMode(dc->hdc(), COLORONCOLOR);
  for (int r = 0; r < h; ++r) {
    // Device row r lies h - 1 - r rows into the bottom-up buffer. The same number serves as the
    // source row when the piece is sent.
    uint8_t* row = base + size_t(h - 1 - r) * size_t(rowBytes);
    int first, end;
    if (!TrimRow(row, w, bitCount, &first, &end)) continue;
    const int deviceY = y + r;
    auto piece = [&](int a, int b) {
      // Key pixels are left out at the two ends of a row only; those between the first and last
      // differing pixel are copied with the rest.
      StretchDIBits(dc->hdc(), a, deviceY, b - a + 1, 1, a - x, h - 1 - r, b - a + 1, 1, bits, info, usage, SRCCOPY);
    };
    int a = x + first, b = x + end - 1;
    // The unclipped form draws the trimmed run at once. The clipped form narrows it to the clip's
    // bounds and then, for a shape other than a rectangle, splits it by the row's spans.
    if (!clipped || !dc->clip) {
      piece(a, b);
      continue;
    }
    const RectREGION* c = dc->clip;
    if (deviceY < c->top || deviceY > c->bottom) continue;
    a = std::max(a, int(c->left));
    b = std::min(b, int(c->right));
    if (a > b) continue;
    if (dc->rectangleClip) piece(a, b);
    else ForEachClipPiece(dc, a, b, deviceY, piece);
  }
}

void BlitTrimmedRows(WinDC* dc, int x, int y, int w, int h, const void* bits, const BITMAPINFO* info, UINT usage) {
  TrimmedRows(dc, x, y, w, h, bits, info, usage, false);
}
void ClipBlitTrimmedRows(WinDC* dc, int x, int y, int w, int h, const void* bits, const BITMAPINFO* info,
                         UINT usage) {
  TrimmedRows(dc, x, y, w, h, bits, info, usage, true);
}

void BlitDibWithMode(WinDC* dc, int x, int y, int w, int rows, const void* bits, const BITMAPINFO* info, UINT usage,
                     int mode) {
  // StretchDIBits sends a plain copy in this code, so other modes need the DIB as a device bitmap
  // that BitBlt can combine with the destination. No delete follows because the bitmap is handed
  // to the MemoryDC with context ownership.
  HBITMAP bmp = CreateDIBitmap(dc->hdc(), &info->bmiHeader, CBM_INIT, bits, info, usage);
  MemoryDC mem(dc->hdc(), bmp, MemoryDC::BitmapOwner::kContext);
  // DIB_PAL_COLORS tables are read through the palette of the device they are made on.
  HPALETTE old = nullptr;
  if (usage == DIB_PAL_COLORS) {
    HPALETTE pal = dc->bitsPerPixel == 8 ? Palette219() : Palette16();
    old = SelectPalette(mem, pal, TRUE);
  }
  // Sending through the callback rather than calling BitBlt keeps the current clipping in force.
  // The memory DC's former palette goes back before that DC is destroyed.
  dc->blitBitmap(dc, x, y, w, rows, mem, 0, 0, kImageRopOfMode[mode & 7]);
  if (old) SelectPalette(mem, old, TRUE);
}

// ---- 1-bpp bands -----------------------------------------------------------------------------

// Edge smoothing of one chunk (in the inverted scratch copy, ink = clear bit).
struct SmoothCHUNK {
  WinDC* dc;
  const uint8_t* rows;  // inverted, padded
  int stride;
  int width, rowCount;
  int x, y;  // device position of the chunk
  // Positions outside the chunk count as empty, which lets the corner search look one column and
  // one row past the end without its own bounds checks.
  bool Ink(int c, int r) const {
    if (c < 0 || r < 0 || c >= width || r >= rowCount) return false;
    return !(rows[size_t(r) * size_t(stride) + size_t(c >> 3)] & (0x80 >> (c & 7)));
  }
};

uint32_t Toward(uint32_t from, uint32_t to) {
  // GDI colours: channel += (target − channel) / 3 for each of red, green and blue.
  uint32_t out = from & 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    // The division drops the fraction, so a channel within 2 of its target stays where it is. From
    // 0 toward 255 the steps are 85, 141 and 179.
    out |= uint32_t(a + (b - a) / 3) << shift;
  }
  return out;
}

// Sets pixels along a run, each step a third closer to the target, starting from `start`.
uint32_t Ramp(const SmoothCHUNK& s, uint32_t start, uint32_t target, int count, int x0, int y0, int dx, int dy) {
  uint32_t c = start;
  for (int i = 0; i < count; ++i) {
    // The colour moves before the pixel is set, so the first pixel is already a third of the way
    // and the start colour itself is not drawn. A count of zero or less draws nothing and returns
    // the start colour.
    c = Toward(c, target);
    SetPixelV(s.dc->hdc(), s.x + x0 + dx * i, s.y + y0 + dy * i, c & 0x00FFFFFF);
  }
  return c;
}

// The single letters are those of the smoothing's own description: K the ink colour; G and H
// where the vertical and horizontal arms end; E and F the run lengths; A and B the colours
// sampled beyond the arms; LX, LY (run limits) and MX, MY (arm limits) from the chunk's size.
// The four corners are deliberately not mirror images of one another: only the above-left one
// samples conditionally; the above-right and below-left runs stop a pixel short (F − 1, E − 1);
// the below-left F is limited by LY, not LX; the above-right second run starts from the colour
// the first one ended on.
void SmoothCorner(const SmoothCHUNK& s, int cx, int cy, int kind, uint32_t K, int LX, int LY, int MX, int MY) {
  HDC h = s.dc->hdc();
  // Samples come from the device, after the band was blitted and after earlier corners were
  // painted, so the order of corners affects the result. A pixel GDI cannot read comes back as all
  // ones and becomes white under the mask.
  auto px = [&](int c, int r) { return GetPixel(h, s.x + c, s.y + r) & 0x00FFFFFF; };
  // Sampled colours have their top byte removed, so the ink colour must lose it too or the
  // comparisons with K would never match.
  K &= 0x00FFFFFF;
  switch (kind) {
    case 4: {  // notch above-left
      // G climbs the vertical edge while the column is ink and its left neighbour is empty; H
      // follows the horizontal edge in the same way. The starting pixel is exempt because its
      // neighbour is ink at a notch, which would end the walk at once. With cy 10 and edge pixels
      // up to row 5, G stops at 4.
      int G = cy;
      while (G >= 0 && s.Ink(cx, G) && (G == cy || !s.Ink(cx - 1, G))) --G;
      int H = cx;
      while (H >= 0 && s.Ink(H, cy) && (H == cx || !s.Ink(H, cy - 1))) --H;
      int E = 0, F = 0, sampleRow = G;
      uint32_t A = K, B = K;
      if (cx - H <= MX) {
        // The run covers half the vertical arm, rounded up and capped: an arm length cy - G of 6
        // gives 7 / 2 = 3 pixels when LY allows. It is set only if the other arm, cx - H, is short
        // enough.
        E = std::min(((cy - G) + 1) / 2, LY);
        A = px(H, cy - E);
        sampleRow = cy - E;
      }
      if (cy - G <= MY) {
        F = std::min(((cx - H) + 1) / 2, LX);
        B = px(cx - F, sampleRow);
      }
      // Both runs start in the empty pixel of the notch and fade from ink to the sampled colour,
      // one upward and one to the left. Both samples were taken before either run is drawn, so the
      // first cannot colour the second. A sample equal to the ink leaves nothing to fade.
      if (cx - H <= MX && A != K) Ramp(s, K, A, E, cx - 1, cy - 1, 0, -1);
      if (cy - G <= MY && B != K) Ramp(s, K, B, F, cx - 1, cy - 1, -1, 0);
      break;
    }
    case 5: {  // notch above-right
      int G = cy;
      while (G >= 0 && s.Ink(cx, G) && (G == cy || !s.Ink(cx + 1, G))) --G;
      int H = cx;
      while (H < s.width && s.Ink(H, cy) && (H == cx || !s.Ink(H, cy - 1))) ++H;
      const int E = std::min(((cy - G) + 1) / 2, LY);
      const int F = std::min(((H - cx) + 1) / 2, LX);
      uint32_t last = K;
      if (H - cx <= MX) {
        const uint32_t A = px(cx, G);
        // This run begins at the far end of the vertical arm and darkens toward the corner, over
        // the ink column itself. When it is skipped, the second run starts from plain ink.
        if (A != K) last = Ramp(s, A, K, E, cx, G + 1, 0, 1);
      }
      if (cy - G <= MY) {
        const uint32_t B = px(cx + F, cy - 1);
        if (B != K) Ramp(s, last, B, F - 1, cx + 1, cy - 1, 1, 0);
      }
      break;
    }
    case 6: {  // notch below-left
      int G = cy;
      while (G < s.rowCount && s.Ink(cx, G) && (G == cy || !s.Ink(cx - 1, G))) ++G;
      int H = cx;
      while (H >= 0 && s.Ink(H, cy) && (H == cx || !s.Ink(H, cy + 1))) --H;
      const int E = std::min(((G - cy) + 1) / 2, LY);
      const int F = std::min(((cx - H) + 1) / 2, LY);
      if (cx - H <= MX) {
        const uint32_t A = px(cx - 1, cy + E);
        if (A != K) Ramp(s, K, A, E - 1, cx - 1, cy + 1, 0, 1);
      }
      if (G - cy <= MY) {
        const uint32_t B = px(H, cy);
        if (B != K) Ramp(s, B, K, F - 1, H + 1, cy, 1, 0);
      }
      break;
    }
    default: {  // 7: notch below-right
      int G = cy;
      while (G < s.rowCount && s.Ink(cx, G) && (G == cy || !s.Ink(cx + 1, G))) ++G;
      int H = cx;
      while (H < s.width && s.Ink(H, cy) && (H == cx || !s.Ink(H, cy + 1))) ++H;
      const int E = std::min(((G - cy) + 1) / 2, LY);
      if (H - cx <= MX) {
        const uint32_t A = px(cx, G);
        if (A != K) Ramp(s, A, K, E, cx, G - 1, 0, -1);
      }
      if (G - cy <= MY) {
        const uint32_t B = px(H, cy);
        // The run goes back from the arm's end to its middle. With cx 10 and H 20, stop is 15 and
        // the count is 19 - 15 + 1 = 5, painting columns 19 down to 15. LX does not limit it.
        const int stop = cx + ((H - cx) + 1) / 2;
        if (B != K) Ramp(s, B, K, (H - 1) - stop + 1, H - 1, cy, -1, 0);
      }
      break;
    }
  }
}

void SmoothChunk(const SmoothCHUNK& s, uint32_t colour) {
  const int W = s.width, R = s.rowCount;
  // The limits grow with the chunk's size: 25 pixels give a run limit of 1 and an arm limit of 3,
  // while 255 pixels give 15 for both. Arms longer than the limit are taken as real straight edges
  // and are not smoothed on their account.
  const int LX = ((W - 25) * 15) / 236 + 1, LY = ((R - 25) * 15) / 236 + 1;
  const int MX = ((W - 25) * 13) / 236 + 3, MY = ((R - 25) * 13) / 236 + 3;
  const uint32_t K = GdiColour(colour);
  struct Corner {
    int x, y, kind;
  };
  constexpr int kMaxCorners = 2000;
  // The static table is shared by all calls. The scan stops once it is full, so corners further
  // down a very busy chunk keep their plain edges.
  static Corner corners[kMaxCorners];
  int n = 0;
  for (int y = 0; y < R && n < kMaxCorners; ++y)
    for (int x = 0; x < W && n < kMaxCorners; ++x) {
      // 1 = not ink; the column after the last and the row below the last are not ink.
      const int code = (!s.Ink(x, y)) * 8 + (!s.Ink(x + 1, y)) * 4 + (!s.Ink(x, y + 1)) * 2 + (!s.Ink(x + 1, y + 1));
      int kind = -1;
      switch (code) {
        case 7: kind = 0; break;
        case 11: kind = 1; break;
        case 13: kind = 2; break;
        case 14: kind = 3; break;
        case 8: kind = 4; break;
        case 4: kind = 5; break;
        case 2: kind = 6; break;
        case 1: kind = 7; break;
        default: break;
      }
      if (kind < 0) continue;
      int cx = x, cy = y;
      // The stored position is an ink pixel. For a notch it is the one diagonally opposite the
      // empty pixel, so kind 4 found at 3, 7 is stored as 4, 8, where both arms meet.
      if (kind == 1 || kind == 3 || kind == 4 || kind == 6) ++cx;
      if (kind == 2 || kind == 3 || kind == 4 || kind == 5) ++cy;
      corners[n++] = {cx, cy, kind};
    }
  // Kinds 0 to 3 are outer corners with one ink pixel in the square. They take places in the
  // table, but only the notches are painted.
  for (int i = 0; i < n; ++i)
    if (corners[i].kind >= 4) SmoothCorner(s, corners[i].x, corners[i].y, corners[i].kind, K, LX, LY, MX, MY);
}

void PutMonoBitmapGdi(DeviceINFO* d, int x, int y, const MonoBAND* band, int mode, uint32_t colour) {
  WinDC* dc = Self(d);
  g_gdi.smoothedChunks = 0;
  if (!band || band->width <= 0 || band->height <= 0) return;
  // In a blit from a monochrome bitmap to a colour device, GDI turns clear bits into the text
  // colour and set bits into the background colour. Both must be black and white here for the band
  // operations to work, and SelectPatternBrush may have changed them.
  SetTextColourCached(dc, 0);
  SetBkColourCached(dc, 0xFFFFFF);
  UseColorBrush(dc, colour);
  // The ink colour comes from the brush, not from the bitmap, so it has to be selected before the
  // first blit.
  SelectCurrentBrush(dc);
  const int srcRowBytes = (band->width + 7) / 8;
  // A row wider than the scratch is cut to what fits: its columns lie far beyond any device.
  const int maxRowBytes = kConversionScratchBytes & ~1;
  const int rowBytes = std::min(srcRowBytes, maxRowBytes);
  const int width = std::min(band->width, rowBytes * 8);
  // CreateBitmap expects rows padded to 16 bits. A glyph 17 pixels wide has 3 source bytes and is
  // stored in 4.
  const int padded = (rowBytes + 1) & ~1;
  const int chunkRows = std::max(1, kConversionScratchBytes / padded);
  const uint8_t* src = band->Rows();
  for (int done = 0; done < band->height;) {
    const int rows = std::min(chunkRows, band->height - done);
    uint8_t* scratch = g_gdi.scratch;
    if (rowBytes == srcRowBytes) {
      CopyRowsInverted(scratch, padded, src + size_t(done) * size_t(srcRowBytes), rowBytes, rows);
    } else {
      // When the row was cut, the source step is larger than the bytes copied, so rows are
      // inverted one at a time from their own addresses.
      for (int r = 0; r < rows; ++r)
        CopyRowsInverted(scratch + size_t(r) * size_t(padded), padded,
                         src + (size_t(done) + size_t(r)) * size_t(srcRowBytes), rowBytes, 1);
    }
    {
      MemoryDC mem(dc->hdc(), CreateBitmap(width, rows, 1, 1, scratch), MemoryDC::BitmapOwner::kContext);
      dc->blitBitmap(dc, x, y, width, rows, mem, 0, 0, kMonoBandRopOfMode[mode & 7]);
      // One dimension between 25 and 255 is enough. The test uses the chunk's rows, not the
      // band's, and smoothing must follow the blit because it samples the drawn pixels.
      if (g_gdi.smoothing && ((rows >= 25 && rows <= 255) || (width >= 25 && width <= 255))) {
        ++g_gdi.smoothedChunks;
        SmoothChunk(SmoothCHUNK{dc, scratch, padded, width, rows, x, y}, colour);
      }
    }
    y += rows;
    done += rows;
  }
}

// ---- Image bands -----------------------------------------------------------------------------

int BitCountOfFormat(int format) {
  switch (format) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    case 3: return 24;
    case 4: return 32;
    // Zero marks an unknown format, which BandUsable refuses before anything divides by the bit
    // count.
    default: return 0;
  }
}

// Sends `rows` bottom-up rows in the scratch out by the DIB blit (mode 3), the trimmed-row blit
// (transparent bands) or a memory bitmap with the mode's raster operation.
void SendChunk(WinDC* dc, int x, int y, int w, int rows, const DibHEADER& h, UINT usage, int mode, bool trimmed,
               uint32_t key) {
  // Copy mode is tested first and draws the whole rectangle even for a transparent band. The
  // trimmed blit copies pixels without applying the mode's operation. Everything else, including a
  // context without a trimmed-row callback, takes the memory bitmap.
  if ((mode & 7) == kModeCopy) {
    dc->blitDib(dc, x, y, w, rows, g_gdi.scratch, h.info(), usage);
  } else if (trimmed && g_imageTransparentBand && dc->blitTrimmedRows) {
    SetTransparentKey(key);
    dc->blitTrimmedRows(dc, x, y, w, rows, g_gdi.scratch, h.info(), usage);
  } else {
    BlitDibWithMode(dc, x, y, w, rows, g_gdi.scratch, h.info(), usage, mode);
  }
}

// Column slices of a band so that one row of a slice fits the scratch (multiples of 32
// pixels keep every format's slice on a byte boundary).
int SliceColumns(int bitCount) { return std::max(32, ((kConversionScratchBytes * 8 / bitCount) - 32) & ~31); }

bool BandUsable(const ImageBandHEAD* band, int bitCount) {
  if (!band || band->width <= 0 || band->rows <= 0 || bitCount == 0) return false;
  // The stride must hold a whole row.
  return band->stride > 0 && int64_t(band->stride) * 8 >= int64_t(band->width) * bitCount;
}

void GenericImageBand(WinDC* dc, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour) {
  const int bits = BitCountOfFormat(band->format);
  if (!BandUsable(band, bits)) return;
  DibHEADER h;
  int colours = 0;
  if (band->format == 0) {
    colours = 2;
    // Clear bits take the drawing colour and set bits are white. For the indexed formats a missing
    // palette gives an all-black table.
    h.colours[0] = colour & 0xFFFFFF;
    h.colours[1] = 0xFFFFFF;
  } else if (band->format == 1 || band->format == 2) {
    colours = band->format == 1 ? 16 : 256;
    for (int i = 0; i < colours; ++i) h.colours[i] = band->palette ? band->palette[i] & 0xFFFFFF : 0;
  }
  // The one-byte index is repeated into all four bytes, the form in which TrimRow fills padding:
  // index 5 becomes 0x05050505.
  const uint32_t key = band->format == 4 ? 0 : ImageKeyIndex() * 0x01010101u;
  const int slice = SliceColumns(bits);
  for (int c0 = 0; c0 < band->width; c0 += slice) {
    const int w = std::min(slice, band->width - c0);
    const int padded = int(DibRowBytes(w, bits));
    const int chunkRows = std::max(1, kConversionScratchBytes / padded);
    // This is an exact byte position because a slice starts at a multiple of 32 pixels: column 64
    // of a 1-bit band is byte 8.
    const size_t srcOffset = size_t(c0) * size_t(bits) / 8;
    const int copyBytes = int((int64_t(w) * bits + 7) / 8);
    for (int done = 0; done < band->rows;) {
      const int rows = std::min(chunkRows, band->rows - done);
      InitHeader(&h, w, rows, bits, colours);
      for (int r = 0; r < rows; ++r) {
        // Band rows run from the top, DIB rows from the bottom, so each chunk is turned over as it
        // is copied. Its first row goes to the last place in use.
        uint8_t* dst = g_gdi.scratch + size_t(rows - 1 - r) * size_t(padded);
        const uint8_t* src = band->Rows() + (size_t(done) + size_t(r)) * size_t(band->stride) + srcOffset;
        std::memcpy(dst, src, size_t(copyBytes));
        std::memset(dst + copyBytes, 0, size_t(padded - copyBytes));
      }
      SendChunk(dc, x + c0, y + done, w, rows, h, DIB_RGB_COLORS, mode, band->format != 1, key);
      done += rows;
    }
  }
}

// 24-bit pixels of a 32-bit row, for the dithering converters.
void Row32To24(uint8_t* out, const uint8_t* in, int n) {
  for (int i = 0; i < n; ++i) std::memcpy(out + 3 * i, in + 4 * i, 3);
}

enum class DitherKind { Mono, Vga, Cube };

void DitheredImageBand(WinDC* dc, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour,
                       DitherKind kind) {
  if (band && (band->format == 0 || band->format == 1)) {
    // Bands of 1 and 4 bits per pixel carry at most 16 colours and go out undithered.
    GenericImageBand(dc, x, y, band, mode, colour);
    return;
  }
  const int inBits = band ? (band->format == 2 ? 8 : band->format == 3 ? 24 : 32) : 0;
  if (!BandUsable(band, inBits)) return;
  // The indexed converters look up each pixel in a table, so an 8-bit band without one is not
  // drawn.
  if (band->format == 2 && !band->palette) return;
  const int outBits = kind == DitherKind::Mono ? 1 : kind == DitherKind::Vga ? 4 : 8;
  DibHEADER h;
  UINT usage = DIB_PAL_COLORS;
  if (kind == DitherKind::Mono) {
    h.colours[0] = 0;
    h.colours[1] = 0xFFFFFF;
    usage = DIB_RGB_COLORS;
  }
  static uint8_t rgb[kConversionScratchBytes];
  // The slice must fit two buffers: the output row in the scratch and, for 32-bit input, three
  // bytes for each pixel in rgb.
  const int slice = std::min(SliceColumns(outBits), kConversionScratchBytes / 3 & ~31);
  for (int c0 = 0; c0 < band->width; c0 += slice) {
    const int w = std::min(slice, band->width - c0);
    const int padded = int(DibRowBytes(w, outBits));
    const int chunkRows = std::max(1, kConversionScratchBytes / padded);
    for (int done = 0; done < band->rows;) {
      const int rows = std::min(chunkRows, band->rows - done);
      InitHeader(&h, w, rows, outBits, kind == DitherKind::Mono ? 2 : kind == DitherKind::Vga ? 16 : 216);
      if (kind != DitherKind::Mono) IndexTable(&h, kind == DitherKind::Vga ? 16 : 216);
      for (int r = 0; r < rows; ++r) {
        uint8_t* dst = g_gdi.scratch + size_t(rows - 1 - r) * size_t(padded);
        std::memset(dst, 0, size_t(padded));
        const uint8_t* src = band->Rows() + (size_t(done) + size_t(r)) * size_t(band->stride);
        // The dither phase follows the device row, so bands join without seams.
        const int phase = y + done + r;
        if (band->format == 2) {
          const uint8_t* px = src + c0;
          switch (kind) {
            case DitherKind::Mono:
              DitherIndexedRowToMono(phase, dst, reinterpret_cast<const uint8_t*>(band->palette), px, w);
              break;
            case DitherKind::Vga: DitherIndexedRowToVga(phase, dst, band->palette, px, w); break;
            case DitherKind::Cube: DitherIndexedRowToCube(phase, dst, band->palette, px, w); break;
          }
        } else {
          const uint8_t* px;
          if (band->format == 4) {
            Row32To24(rgb, src + size_t(c0) * 4, w);
            px = rgb;
          } else {
            px = src + size_t(c0) * 3;
          }
          switch (kind) {
            case DitherKind::Mono: DitherRgbRowToMono(phase, dst, px, w * 3); break;
            case DitherKind::Vga: DitherRgbRowToVga(phase, dst, px, w * 3); break;
            case DitherKind::Cube: DitherRgbRowToCube(phase, dst, px, w * 3); break;
          }
        }
      }
      // For mono output the key is all bits set, which the colour table above makes white; for the
      // cube it is index 215 in each byte, the last of the 216. The 16-colour output is never sent
      // trimmed.
      const uint32_t key = kind == DitherKind::Mono ? 0xFFFFFFFF : 0xD7D7D7D7;
      SendChunk(dc, x + c0, y + done, w, rows, h, usage, mode, kind != DitherKind::Vga, key);
      done += rows;
    }
  }
}

void PutImageGeneric(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour) {
  GenericImageBand(Self(d), x, y, band, mode, colour);
}
void PutImageMono(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour) {
  DitheredImageBand(Self(d), x, y, band, mode, colour, DitherKind::Mono);
}
void PutImageVga(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour) {
  DitheredImageBand(Self(d), x, y, band, mode, colour, DitherKind::Vga);
}
void PutImageCube(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode, uint32_t colour) {
  DitheredImageBand(Self(d), x, y, band, mode, colour, DitherKind::Cube);
}

// ---- Palette mapping -------------------------------------------------------------------------

int MapCopy(DeviceINFO*, int count, const uint32_t* colours, void* out) {
  if (count < 0) return 0;
  // The mapping functions are called twice: with a null output they return the bytes needed and
  // write nothing, then with a buffer they fill it and return 0. Sixteen colours need 64 bytes.
  if (!out) return count * 4;
  std::memcpy(out, colours, size_t(count) * 4);
  return 0;
}
int MapMono(DeviceINFO* d, int count, const uint32_t* colours, void* out) {
  // A full 256-entry palette becomes the dither table that the indexed row converters read. Any
  // other count is copied as plain colours, the form GenericImageBand expects for 4-bit bands.
  // MapVga and MapCube follow the same split.
  if (count != 256) return MapCopy(d, count, colours, out);
  if (!out) return int(kMonoDitherTableBytes);
  BuildMonoDitherTable(static_cast<uint8_t*>(out), colours, count);
  return 0;
}
int MapVga(DeviceINFO* d, int count, const uint32_t* colours, void* out) {
  if (count != 256) return MapCopy(d, count, colours, out);
  if (!out) return int(kVgaDitherTableBytes);
  BuildVgaDitherTable(static_cast<uint32_t*>(out), colours, count);
  return 0;
}
int MapCube(DeviceINFO* d, int count, const uint32_t* colours, void* out) {
  if (count != 256) return MapCopy(d, count, colours, out);
  if (!out) return int(kCubeDitherTableBytes);
  BuildCubeDitherTable(static_cast<uint32_t*>(out), colours, count);
  return 0;
}

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  // A LOGPALETTE has a 4-byte head, version and count, followed by 4 bytes for each entry, so 16
  // entries take 68 bytes. The caller owns the palette returned.
  std::vector<uint8_t> block(4 + entries.size() * 4);
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries.size());
  std::memcpy(lp->palPalEntry, entries.data(), entries.size() * 4);
  return CreatePalette(lp);
}

}  // namespace

// ---- Process-wide state ----------------------------------------------------------------------

void TakeStockBrushes() {
  g_gdi.white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  g_gdi.black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  g_gdi.lightGrey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}
HBRUSH StockWhiteBrush() {
  if (!g_gdi.white) TakeStockBrushes();
  return g_gdi.white;
}
HBRUSH StockBlackBrush() {
  if (!g_gdi.black) TakeStockBrushes();
  return g_gdi.black;
}
HBRUSH StockLightGreyBrush() {
  if (!g_gdi.lightGrey) TakeStockBrushes();
  return g_gdi.lightGrey;
}
uint32_t HighlightColour() { return g_gdi.highlight; }

HPALETTE Palette16() {
  if (!g_gdi.palette16) {
    std::vector<PALETTEENTRY> e(16);
    for (int i = 0; i < 16; ++i) {
      const BYTE level = i < 8 ? 0x80 : 0xFF;
      // Bits 4, 2 and 1 of the index switch red, green and blue on, at half strength below 8 and
      // full strength from 8. Index 5 is half red with half blue, index 9 is full blue.
      e[size_t(i)] = {BYTE(i & 4 ? level : 0), BYTE(i & 2 ? level : 0), BYTE(i & 1 ? level : 0), 0};
    }
    g_gdi.palette16 = MakePalette(e);
  }
  return g_gdi.palette16;
}

HPALETTE Palette219() {
  if (!g_gdi.palette219) {
    std::vector<PALETTEENTRY> e(219);
    for (int i = 0; i < 216; ++i) {
      const platform::StaticColour c = platform::CubeColour(i);
      e[size_t(i)] = {c.red, c.green, c.blue, 0};
    }
    // After the 216 cube colours come two greys and the highlight. UseColorBrush treats these as
    // solid colours because the palette holds them exactly.
    e[216] = {192, 192, 192, 0};
    e[217] = {128, 128, 128, 0};
    const uint32_t hl = g_gdi.highlight;
    e[218] = {BYTE(hl >> 16), BYTE(hl >> 8), BYTE(hl), 0};
    g_gdi.palette219 = MakePalette(e);
  }
  return g_gdi.palette219;
}

void SetEdgeSmoothing(bool on) { g_gdi.smoothing = on; }
bool EdgeSmoothing() { return g_gdi.smoothing; }
uint8_t* ConversionScratch() { return g_gdi.scratch; }
int SmoothedChunkCount() { return g_gdi.smoothedChunks; }

void ReleaseUiFont();  // uifont.cpp

void ReleaseGdiCache() {
  ReleaseUiFont();
  // Contexts on 16-colour and 8-bit devices keep these palettes selected until their destructor,
  // so they should be gone before this runs. Clearing the handles makes the next request build new
  // palettes. Stock brushes belong to the system and are not deleted.
  if (g_gdi.palette16) DeleteObject(g_gdi.palette16);
  if (g_gdi.palette219) DeleteObject(g_gdi.palette219);
  g_gdi.palette16 = g_gdi.palette219 = nullptr;
}

// ---- Brushes ---------------------------------------------------------------------------------

void SetDeviceTextColour(WinDC* dc, uint32_t colour) { SetTextColourCached(dc, colour); }
void SetDeviceBackgroundColour(WinDC* dc, uint32_t colour) { SetBkColourCached(dc, colour); }

HBRUSH MakeDitherBrush(uint32_t colour) {
  // The colour table holds the cube's colours themselves: palette indices in a pattern brush
  // would be read through whatever palette is current when the brush is made, while the cube
  // colours land on the 219-colour palette's entries wherever the brush is used.
  struct PackedDIB {
    BITMAPINFOHEADER header;
    uint32_t colours[216];
    uint8_t rows[64];
  };
  static PackedDIB dib;
  std::memset(&dib.header, 0, sizeof dib.header);
  dib.header.biSize = 40;
  dib.header.biWidth = 8;
  dib.header.biHeight = -8;  // the pattern's rows top first
  dib.header.biPlanes = 1;
  dib.header.biBitCount = 8;
  dib.header.biXPelsPerMeter = dib.header.biYPelsPerMeter = 4000;
  // GDI finds the pixel rows from this count: they must begin right after 216 colours, as the
  // packed layout has them.
  dib.header.biClrUsed = 216;
  for (int i = 0; i < 216; ++i) dib.colours[i] = platform::CubeColourRgb(i);
  BuildCubeDitherPattern(dib.rows, colour);
  return CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

void UseColorBrush(WinDC* dc, uint32_t colour) {
  if (colour == dc->brushKey) return;
  HBRUSH b;
  // Black, white, the two greys and the highlight have exact palette entries and are made solid;
  // other colours are dithered where the context has a dither brush maker. The highlight is tested
  // with and without its top byte, as callers may pass either.
  if (dc->ditherBrushMaker && colour != 0 && colour != 0x808080 && colour != 0xC0C0C0 && colour != 0xFFFFFF &&
      colour != (g_gdi.highlight & 0xFFFFFF) && colour != g_gdi.highlight)
    b = dc->ditherBrushMaker(colour);
  else
    b = CreateSolidBrush(GdiColour(colour));
  if (dc->brushSelected) {
    // GDI does not delete a brush that is selected, so the new one goes in first and the displaced
    // one is deleted after. The DC's original brush does not belong to the context and is kept for
    // the destructor.
    HGDIOBJ old = SelectObject(dc->hdc(), b);
    if (old && old != dc->originalBrush) DeleteObject(old);
  } else if (dc->brush) {
    DeleteObject(dc->brush);
  }
  dc->brush = b;
  dc->brushKey = colour;
}

void SelectCurrentBrush(WinDC* dc) {
  if (dc->brushSelected || !dc->brush) return;
  HGDIOBJ old = SelectObject(dc->hdc(), dc->brush);
  // The brush found on the first selection is remembered once. Later brush changes swap directly
  // while brushSelected stays set, so this value keeps referring to the DC's own brush.
  if (!dc->originalBrush) dc->originalBrush = static_cast<HBRUSH>(old);
  dc->brushSelected = 1;
}

void SelectPatternBrush(WinDC* dc, const uint8_t* packedDib) {
  if (!packedDib) return;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(packedDib);
  uint32_t c0, c1;
  // The two colours sit right after the header, at the offset its biSize gives, and are copied out
  // because the packed bytes may not be aligned. The DIB must have a table of at least two
  // entries.
  std::memcpy(&c0, packedDib + header->biSize, 4);
  std::memcpy(&c1, packedDib + header->biSize + 4, 4);
  SetTextColourCached(dc, c0 & 0xFFFFFF);
  SetBkColourCached(dc, c1 & 0xFFFFFF);
  HBRUSH b = CreateDIBPatternBrushPt(packedDib, DIB_RGB_COLORS);
  if (dc->brushSelected) {
    HGDIOBJ old = SelectObject(dc->hdc(), b);
    if (old && old != dc->originalBrush) DeleteObject(old);
  } else if (dc->brush) {
    DeleteObject(dc->brush);
  }
  dc->brush = b;
  // The special key replaces the colour in the cache, so a following UseColorBrush with an
  // ordinary colour builds a new brush instead of keeping the pattern.
  dc->brushKey = kPatternBrushKey;
  // No pattern origin is kept by the context: patterns are anchored at the device origin.
  SetBrushOrgEx(dc->hdc(), dc->deviceOriginX & 7, dc->deviceOriginY & 7, nullptr);
}

namespace {
// Rounds toward minus infinity, where plain division would round toward zero and give tiles left
// of the origin the wrong number. With b 8, -1 and -8 give -1 and -9 gives -2. The divisor must be
// positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void DrawMonoBitmap(WinDC* dc, const RECT* rect, const uint8_t* bits, int w, int h, int mode, uint32_t foreground,
                    uint32_t background) {
  if (!rect || !bits || w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
  DibHEADER t;
  InitHeader(&t, w, -h, 1, 2);  // rows top first
  // Clear bits of the tile show the foreground colour and set bits the background.
  t.colours[0] = foreground & 0xFFFFFF;
  t.colours[1] = background & 0xFFFFFF;
  SetTextColourCached(dc, foreground & 0xFFFFFF);
  SetBkColourCached(dc, background & 0xFFFFFF);
  MemoryDC mem(dc->hdc(), CreateDIBitmap(dc->hdc(), &t.header, CBM_INIT, bits, t.info(), DIB_RGB_COLORS),
               MemoryDC::BitmapOwner::kContext);
  const int ox = 0, oy = 0;  // pattern origin
  // Finds the tiles that touch the rectangle and draws each in full, so output can reach past its
  // edges. With a width of 8, columns 5 to 20 need tiles 0 to 2, which cover 0 to 23. Tiles start
  // at the device origin, so neighbouring rectangles line up.
  const int r0 = FloorDiv(rect->top - oy, h), r1 = FloorDiv(rect->bottom - oy, h);
  const int c0 = FloorDiv(rect->left - ox, w), c1 = FloorDiv(rect->right - ox, w);
  for (int j = r0; j <= r1; ++j)
    for (int i = c0; i <= c1; ++i) dc->blitBitmap(dc, ox + w * i, oy + h * j, w, h, mem, 0, 0, kImageRopOfMode[mode & 7]);
}

// ---- WinDC -----------------------------------------------------------------------------------

WinDC::WinDC(HDC device, int paletteManagement) : textHook(device, this, nullptr) {
  Construct(device, paletteManagement, GetDeviceCaps(device, BITSPIXEL), GetDeviceCaps(device, PLANES));
}

WinDC::WinDC(HDC device, int paletteManagement, int bits, int planeCount) : textHook(device, this, nullptr) {
  Construct(device, paletteManagement, bits, planeCount);
}

void WinDC::Construct(HDC device, int paletteManagement, int bits, int planeCount) {
  bitsPerPixel = uint8_t(bits);
  planes = uint8_t(planeCount);
  flags = (GetDeviceCaps(device, RASTERCAPS) & RC_BITBLT) ? 0x2007 : 0x2001;
  buffer = device;
  width = GetDeviceCaps(device, HORZRES);
  height = GetDeviceCaps(device, VERTRES);
  clip = nullptr;
  xResolution = uint16_t(GetDeviceCaps(device, LOGPIXELSX));
  yResolution = uint16_t(GetDeviceCaps(device, LOGPIXELSY));
  SetBkMode(device, TRANSPARENT);
  // The DC starts with a white background and black text. From here on the cached colours and the
  // DC must agree, since the cached setters skip the call when nothing seems to change.
  SetBkColor(device, GdiColour(0xFFFFFF));
  SetTextColor(device, GdiColour(0));
  InitDefaults();
  mappingOn = 1;
  PutPixel = DirectPixel;
  PutSpan = DirectSpan;
  PutRect = DirectRect;
  PutMonoBitmap = PutMonoBitmapGdi;
  blitBitmap = BlitBitmap;
  blitDib = BlitDib;
  deviceOriginX = deviceOriginY = 0;
  // With palette management the depth decides the dithering: four 1-bit planes use 16 colours, one
  // 8-bit plane uses the colour cube and one 1-bit plane is black and white. Other depths, and
  // contexts without management, send colours unchanged.
  if (paletteManagement) {
    if (bits == 1 && planeCount == 4) {
      MapPalette = MapVga;
      PutImageBand = PutImageVga;
      previousPalette = SelectPalette(device, Palette16(), FALSE);
      RealizePalette(device);
    } else if (bits == 8 && planeCount == 1) {
      MapPalette = MapCube;
      PutImageBand = PutImageCube;
      ditherBrushMaker = MakeDitherBrush;
      previousPalette = SelectPalette(device, Palette219(), TRUE);
      RealizePalette(device);
    } else if (bits == 1 && planeCount == 1) {
      MapPalette = MapMono;
      PutImageBand = PutImageMono;
    } else {
      MapPalette = MapCopy;
      PutImageBand = PutImageGeneric;
    }
  } else {
    MapPalette = MapCopy;
    PutImageBand = PutImageGeneric;
    // This flag also tells InstallClipCallbacks that the context has a trimmed-row blit, so the
    // two are set together.
    flags |= kDevUnclamped;
    blitTrimmedRows = BlitTrimmedRows;
  }
  textHook.xResolution = xResolution;
  textHook.yResolution = yResolution;
  textHooker = &textHook;
  // A clip record exists from here on, but the direct callbacks installed above do not consult it.
  // Clipping begins with the first PushClipPath.
  SetClipRect(-32767, -32767, 32767, 32767);
}

namespace {
void (*g_deviceReleaseHook)(WinDC*) = nullptr;
}  // namespace

void SetDeviceReleaseHook(void (*hook)(WinDC* dc)) { g_deviceReleaseHook = hook; }

WinDC::~WinDC() {
  // The clip record must outlive the clip paths that point into it.
  while (clipDepth > 0) DeviceCONTEXT::PopClipPath();
  // The destructor frees a clip record from SetClipRect but not ownedClip, which is held
  // separately. The DC itself is left to whoever created it.
  if (clip && clip != ownedClip) std::free(clip);
  clip = nullptr;
  // The hook runs while the DC still has its brush and palette selected, so it can still use the
  // context.
  if (g_deviceReleaseHook) g_deviceReleaseHook(this);
  textHook.ReleaseFont();
  // The original brush must return to the DC first; the context's brush could not be deleted while
  // selected.
  if (brushSelected && originalBrush) SelectObject(hdc(), originalBrush);
  if (brush) DeleteObject(brush);
  brush = nullptr;
  if (previousPalette) SelectPalette(hdc(), previousPalette, TRUE);
  textHooker = nullptr;
}

void WinDC::SetClipRect(int left, int top, int right, int bottom) {
  if (clip && clip != ownedClip) std::free(clip);
  clip = nullptr;
  auto* r = static_cast<RectREGION*>(std::malloc(sizeof(RectREGION)));
  // If memory runs out the clip stays null, which the clipped routines treat as no limit.
  if (!r) return;
  InitRectRegion(r, left, top, right, bottom);
  clip = r;
}

// Swaps the callbacks as a set, so fills and blits always agree on whether clipping applies. The
// trimmed-row blit is touched only on contexts that were given one, leaving it unset elsewhere.
void WinDC::InstallClipCallbacks(bool clipped) {
  if (clipped) {
    blitBitmap = ClipBlitBitmap;
    blitDib = ClipBlitDib;
    if (flags & kDevUnclamped) blitTrimmedRows = ClipBlitTrimmedRows;
    PutRect = ClippedRect;
    PutSpan = ClippedSpan;
    PutPixel = ClippedPixel;
  } else {
    blitBitmap = BlitBitmap;
    blitDib = BlitDib;
    if (flags & kDevUnclamped) blitTrimmedRows = BlitTrimmedRows;
    PutRect = DirectRect;
    PutSpan = DirectSpan;
    PutPixel = DirectPixel;
  }
}

int WinDC::PushClipPath(const POINT* points, const uint8_t* types, int count, int fillRule,
                        const FixedXFORM* mapping) {
  const int pushed = DeviceCONTEXT::PushClipPath(points, types, count, fillRule, mapping);
  if (pushed) {
    // A clip that is still a plain rectangle is recognised by its marker, which lets the clipped
    // routines draw in one piece. This must be worked out again after each push and pop, because
    // either can change the shape.
    rectangleClip = clip && clip->rowRoutine == kClipRectMarker;
    InstallClipCallbacks(true);
  }
  return pushed;
}

void WinDC::PopClipPath() {
  DeviceCONTEXT::PopClipPath();
  if (clipDepth > 0) {
    rectangleClip = clip && clip->rowRoutine == kClipRectMarker;
  } else {
    // With the last path gone the direct callbacks return. While paths remain, the clipped ones
    // stay installed.
    rectangleClip = 1;
    InstallClipCallbacks(false);
  }
}

WinDC* WinDC::BeginScreen(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  auto* w = new WinDC(dc, 1);
  if (window) w->SetClipRect(-32768, -32768, 32768, 32768);
  return w;
}

void WinDC::EndScreen(HWND window, WinDC* context) {
  if (!context) return;
  // The handle is read before the context is deleted, because it is needed afterwards. The
  // destructor restores brush and palette on the DC, so the release has to come last, and with the
  // window the DC was obtained for.
  HDC dc = context->hdc();
  if (context->clip && context->clip != context->ownedClip) std::free(context->clip);
  context->clip = nullptr;
  delete context;
  ReleaseDC(window, dc);
}

WinDC* WinDC::BeginMemory(WinDC* like) {
  // A new memory DC holds a one by one monochrome bitmap, so the caller must select a bitmap of
  // its own before drawing. A null context gives a DC compatible with the screen.
  HDC dc = CreateCompatibleDC(like ? like->hdc() : nullptr);
  if (!dc) return nullptr;
  auto* w = new WinDC(dc, 1);
  w->SetClipRect(-32768, -32768, 32768, 32768);
  return w;
}

void WinDC::EndMemory(WinDC* context) {
  if (!context) return;
  HDC dc = context->hdc();
  // The context goes first, since its destructor still selects objects into the DC.
  delete context;
  DeleteDC(dc);
}

// ---- Screen DIB sections ---------------------------------------------------------------------

HBITMAP CreateScreenDIBSection(HDC device, int width, int height, void** bits, BITMAPINFO* header) {
  HDC screen = device;
  bool own = false;
  if (!screen) {
    screen = GetDC(nullptr);
    if (!screen) {
      screen = platform::CreateSurfaceDC(platform::ScreenSurface());
      own = true;
    }
  }
  // Planes count toward the depth, so a device with four 1-bit planes asks for a 4-bit section. A
  // depth not listed below, such as 15, gets 32 bits, as does the case where no DC could be had.
  const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 32;
  DibHEADER h;
  const int bitCount = depth == 8 ? 8 : depth <= 1 ? 1 : depth == 4 ? 4 : depth == 16 ? 16 : depth == 24 ? 24 : 32;
  InitHeader(&h, width, height, bitCount, bitCount == 8 ? 256 : 0);
  if (bitCount == 8) {
    // The default 256-colour table: the cube, then greys.
    for (int i = 0; i < 256; ++i) {
      if (i < 216) h.colours[i] = platform::CubeColourRgb(i);
      else {
        // The 40 entries after the cube run evenly from black to white: entry 216 is 0, 217 is 6
        // and 255 is 255.
        const uint32_t g = uint32_t((i - 216) * 255 / 39);
        h.colours[i] = g * 0x010101u;
      }
    }
  }
  void* p = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, h.info(), DIB_RGB_COLORS, &p, nullptr, 0);
  // A surface DC made here is deleted and a DC from GetDC is released; one passed in by the caller
  // is left alone. The section does not need the DC once it exists.
  if (own) DeleteDC(screen);
  else if (!device) ReleaseDC(nullptr, screen);
  if (!bmp) return nullptr;
  if (bits) *bits = p;
  // For an 8-bit section the caller's header must have room for 1,024 bytes of colours behind it,
  // more than a plain BITMAPINFO holds. The pixel memory belongs to the bitmap and goes when the
  // caller deletes it.
  if (header) std::memcpy(header, &h, sizeof(BITMAPINFOHEADER) + (bitCount == 8 ? 1024 : 0));
  return bmp;
}
