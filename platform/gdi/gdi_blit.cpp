// Blits: every raster operation goes through BlitCore, which maps rows and columns, converts
// between mono and colour, clips, and hands each visible run to the operation's row routine.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/rop3.h"

namespace platform {

namespace {

constexpr Pixel32 kWhite = 0x00FFFFFF;

// Nearest-pixel mapping of target index i (of n) into a source of m: the source pixel under
// the target pixel's centre.
int NearestIndex(int64_t i, int64_t n, int64_t m) { return int((2 * i + 1) * m / (2 * n)); }

struct Converter {
  bool srcMono, dstMono, fromDib;
  Pixel32 srcBack, dstText, dstBack;
  Pixel32 operator()(Pixel32 p) const {
    p &= kWhite;
    if (srcMono == dstMono) return p;
    if (srcMono) return p ? dstBack : dstText;
    if (fromDib) return NearestMono(p);
    return p == (srcBack & kWhite) ? kWhite : 0;
  }
};

bool SameMemory(const Raster& a, const Raster& b) { return a.base == b.base; }

Surface CopyRaster(const Raster& r) {
  Surface s(r.width, r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) s.set(x, y, r.row(y)[x]);
  return s;
}

}  // namespace

void BlitCore(DeviceContextObject& dst, int x, int y, int w, int h, const BlitSource* src, int sx, int sy, int sw,
              int sh, uint8_t index, bool stretch, HBRUSH brush) {
  const Raster target = dst.raster();
  if (!target.valid()) return;
  // Sizes beyond any device would overflow the mapping arithmetic, and so would a mirrored
  // rectangle turned round past the coordinates' range.
  constexpr int kSizeLimit = 1 << 30;
  auto beyond = [](int v) { return v < -kSizeLimit || v > kSizeLimit; };
  if (beyond(w) || beyond(h) || (src && stretch && (beyond(sw) || beyond(sh)))) return;
  if ((w < 0 && x < INT_MIN - w) || (h < 0 && y < INT_MIN - h)) return;
  if (src && stretch && ((sw < 0 && sx < INT_MIN - sw) || (sh < 0 && sy < INT_MIN - sh))) return;
  bool flipX = false, flipY = false;
  if (w < 0) {
    x += w;
    w = -w;
    flipX = !flipX;
  }
  if (h < 0) {
    y += h;
    h = -h;
    flipY = !flipY;
  }
  if (!stretch) {
    sw = w;
    sh = h;
    flipX = flipY = false;
  } else if (src) {
    if (sw < 0) {
      sx += sw;
      sw = -sw;
      flipX = !flipX;
    }
    if (sh < 0) {
      sy += sh;
      sh = -sh;
      flipY = !flipY;
    }
  }
  if (w == 0 || h == 0) return;
  if (w > kSizeLimit || h > kSizeLimit || sw > kSizeLimit || sh > kSizeLimit) return;
  const bool usesSource = Rop3UsesSource(index) && src && src->raster.valid();
  if (Rop3UsesSource(index) && !usesSource) return;
  if (usesSource && (sw == 0 || sh == 0)) return;
  Pixel32 pattern[8] = {};
  int patternOriginX = 0;
  const bool usesPattern = Rop3UsesPattern(index);
  // A null brush leaves the target as it is, as does a source that is not there.
  if (usesPattern && !BrushRow(dst, brush, y, target, pattern, &patternOriginX)) return;

  HDC dh = &dst;
  Raster source;
  Surface sourceCopy;
  Converter convert{};
  if (usesSource) {
    source = src->raster;
    if (stretch && SameMemory(source, target)) {
      sourceCopy = CopyRaster(source);
      source.base = sourceCopy.data();
      source.step = sourceCopy.stride();
    }
    convert = {source.mono, target.mono, src->fromDib, src->backgroundPixel, ColorToPixel(dh, dst.state.textColor),
               ColorToPixel(dh, dst.state.bkColor)};
  } else {
    sw = w;
    sh = h;
  }

  // Only target columns and rows inside the target are mapped.
  const int iStart = int(std::max<int64_t>(0, -int64_t(x)));
  const int iEnd = int(std::min<int64_t>(w, int64_t(target.width) - x));
  const int rStart = int(std::max<int64_t>(0, -int64_t(y)));
  const int rEnd = int(std::min<int64_t>(h, int64_t(target.height) - y));
  if (iStart >= iEnd || rStart >= rEnd) return;
  // Column map and the range of target columns whose source column exists.
  // The maps are kept per thread: the transition painters make thousands of small blits a frame.
  static thread_local std::vector<int> columnMap;
  columnMap.resize(size_t(iEnd - iStart));
  int firstColumn = iEnd, endColumn = iStart;
  for (int i = iStart; i < iEnd; ++i) {
    int j = stretch ? NearestIndex(i, w, sw) : i;
    if (flipX) j = sw - 1 - j;
    // Columns beyond the coordinates' range lie outside every source.
    columnMap[size_t(i - iStart)] = int(std::clamp<int64_t>(int64_t(sx) + j, -1, INT_MAX));
    if (!usesSource || (columnMap[size_t(i - iStart)] >= 0 && columnMap[size_t(i - iStart)] < source.width)) {
      firstColumn = std::min(firstColumn, i);
      endColumn = i + 1;
    }
  }
  if (firstColumn >= endColumn) return;

  const bool halftone = usesSource && stretch && dst.state.stretchMode == HALFTONE && !target.mono &&
                        (sw > w || sh > h);
  // Source boxes of the halftone filter, one per target column and row.
  auto boxOf = [](int i, int n, int m, bool flip, int origin, int* lo, int* hi) {
    int a = int(int64_t(i) * m / n);
    int b = int((int64_t(i + 1) * m + n - 1) / n);
    if (m <= n) {
      a = NearestIndex(i, n, m);
      b = a + 1;
    }
    if (b <= a) b = a + 1;
    if (flip) {
      const int t = a;
      a = m - b;
      b = m - t;
    }
    *lo = int(std::clamp<int64_t>(int64_t(origin) + a, INT_MIN, INT_MAX));
    *hi = int(std::clamp<int64_t>(int64_t(origin) + b, INT_MIN, INT_MAX));
  };

  const Rop3RowFn rowFn = SelectRop3Row(index);
  // Sources of the target's own form need no conversion: a plain blit reads them in place,
  // a stretch gathers them through the column map.
  // A one-bit source blitted with a black text colour and a white background colour (a mask
  // drawn through its raster operations) reads as it is stored: its pixels are 0 or white.
  const bool monoAsStored = usesSource && source.mono && !target.mono && (convert.dstText & kWhite) == 0 &&
                            (convert.dstBack & kWhite) == kWhite;
  const bool sameForm = usesSource && (source.mono == target.mono || monoAsStored);
  const bool direct = sameForm && !stretch && !SameMemory(source, target);
  const bool gather = sameForm && stretch && !halftone;
  static thread_local std::vector<Pixel32> sourceRowStore;
  sourceRowStore.resize(size_t(iEnd - iStart));
  // A blit within one surface must read each source row before it is overwritten.
  const bool bottomUp = usesSource && !stretch && SameMemory(source, target) && sy < y;
  for (int k = rStart; k < rEnd; ++k) {
    const int r = bottomUp ? rEnd - 1 - (k - rStart) : k;
    const int dy = y + r;
    int sourceY = 0;
    if (usesSource) {
      int j = stretch ? NearestIndex(r, h, sh) : r;
      if (flipY) j = sh - 1 - j;
      const int64_t row = int64_t(sy) + j;
      if (!halftone && (row < 0 || row >= source.height)) continue;
      sourceY = int(std::clamp<int64_t>(row, -1, source.height));
    }
    if (usesPattern) BrushRow(dst, brush, dy, target, pattern, &patternOriginX);
    int rowLo = 0, rowHi = 0;
    if (halftone) {
      boxOf(r, h, sh, flipY, sy, &rowLo, &rowHi);
      rowLo = std::max(rowLo, 0);
      rowHi = std::min(rowHi, source.height);
      if (rowLo >= rowHi) continue;
    }
    Pixel32* out = target.row(dy);
    // Within one surface the whole source row is read first, before any piece is written.
    const bool rowFirst = usesSource && !halftone && !gather && SameMemory(source, target);
    if (rowFirst)
      for (int i = firstColumn; i < endColumn; ++i)
        sourceRowStore[size_t(i - iStart)] = convert(source.row(sourceY)[columnMap[size_t(i - iStart)]]);
    ForEachVisibleSpan(dst, target, dy, x + firstColumn, x + endColumn, [&](int a, int b) {
      const int n = b - a;
      if (direct) {
        rowFn(index, out + a, source.row(sourceY) + (sx + (a - x)), pattern, (a - patternOriginX) & 7, n);
        return;
      }
      if (gather) {
        const Pixel32* in = source.row(sourceY);
        for (int i = a - x; i < b - x; ++i) sourceRowStore[size_t(i - iStart)] = in[columnMap[size_t(i - iStart)]];
      } else if (usesSource && !rowFirst) {
        for (int c = 0; c < n; ++c) {
          const int i = a - x + c;
          if (!halftone) {
            sourceRowStore[size_t(i - iStart)] = convert(source.row(sourceY)[columnMap[size_t(i - iStart)]]);
            continue;
          }
          int colLo, colHi;
          boxOf(i, w, sw, flipX, sx, &colLo, &colHi);
          colLo = std::max(colLo, 0);
          colHi = std::min(colHi, source.width);
          uint32_t sumR = 0, sumG = 0, sumB = 0, count = 0;
          for (int yy = rowLo; yy < rowHi; ++yy)
            for (int xx = colLo; xx < colHi; ++xx) {
              const Pixel32 p = convert(source.row(yy)[xx]);
              sumR += PixelR(p);
              sumG += PixelG(p);
              sumB += PixelB(p);
              ++count;
            }
          sourceRowStore[size_t(i - iStart)] = count ? MakePixel(uint8_t((sumR + count / 2) / count), uint8_t((sumG + count / 2) / count),
                                                   uint8_t((sumB + count / 2) / count))
                                       : out[a + c];
        }
      }
      rowFn(index, out + a, usesSource ? sourceRowStore.data() + (a - x - iStart) : nullptr, pattern, (a - patternOriginX) & 7, n);
    });
  }
}

}  // namespace platform

using namespace platform;

namespace {

BlitSource SourceOf(DeviceContextObject* s) {
  BlitSource src;
  src.raster = s->raster();
  src.backgroundPixel = ColorToPixel(s, s->state.bkColor);
  return src;
}

// Runs fn with the context's clip narrowed to the region, then puts the clip back.
template <typename Fn>
void WithinRegion(DeviceContextObject& dc, const Region& region, Fn fn) {
  std::optional<Region> saved = dc.state.clip;
  dc.state.clip = saved ? Region::Combine(*saved, region, RegionOp::And) : region;
  fn();
  dc.state.clip = std::move(saved);
}

}  // namespace

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DeviceContextObject* d = AsDC(dc);
  const uint8_t index = Rop3Index(rop);
  if (!d || Rop3UsesSource(index)) return FALSE;
  BlitCore(*d, x, y, width, height, nullptr, 0, 0, 0, 0, index, false, d->state.brush);
  return TRUE;
}

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC srcDC, int srcX, int srcY, DWORD rop) {
  DeviceContextObject* d = AsDC(dc);
  const uint8_t index = Rop3Index(rop);
  if (!d) return FALSE;
  DeviceContextObject* s = AsDC(srcDC);
  if (Rop3UsesSource(index) && !s) return FALSE;
  if (width < 0) {
    x += width;
    srcX += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    srcY += height;
    height = -height;
  }
  BlitSource src;
  if (s) src = SourceOf(s);
  BlitCore(*d, x, y, width, height, s ? &src : nullptr, srcX, srcY, width, height, index, false, d->state.brush);
  return TRUE;
}

BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC srcDC, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  DeviceContextObject* d = AsDC(dc);
  const uint8_t index = Rop3Index(rop);
  if (!d) return FALSE;
  DeviceContextObject* s = AsDC(srcDC);
  if (Rop3UsesSource(index) && !s) return FALSE;
  BlitSource src;
  if (s) src = SourceOf(s);
  BlitCore(*d, x, y, width, height, s ? &src : nullptr, srcX, srcY, srcWidth, srcHeight, index, true,
           d->state.brush);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !rect || !AsBrush(brush)) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  BlitCore(*d, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, nullptr, 0, 0, 0, 0,
           Rop3Index(PATCOPY), false, brush);
  return 1;
}

int FrameRect(HDC dc, const RECT* r, HBRUSH brush) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !r || !AsBrush(brush)) return 0;
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  const RECT sides[4] = {{r->left, r->top, r->right, r->top + 1},
                         {r->left, r->bottom - 1, r->right, r->bottom},
                         {r->left, r->top + 1, r->left + 1, r->bottom - 1},
                         {r->right - 1, r->top + 1, r->right, r->bottom - 1}};
  for (const RECT& s : sides) FillRect(dc, &s, brush);
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !rect) return FALSE;
  BlitCore(*d, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, nullptr, 0, 0, 0, 0,
           Rop3Index(DSTINVERT), false, nullptr);
  return TRUE;
}

static BOOL FillRegionWith(HDC dc, HRGN region, HBRUSH brush, uint8_t index) {
  DeviceContextObject* d = AsDC(dc);
  RegionObject* r = AsRegion(region);
  if (!d || !r) return FALSE;
  if (r->region.empty()) return TRUE;
  const RECT box = r->region.Box();
  WithinRegion(*d, r->region, [&] {
    BlitCore(*d, box.left, box.top, box.right - box.left, box.bottom - box.top, nullptr, 0, 0, 0, 0, index, false,
             brush);
  });
  return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  if (!AsBrush(brush)) return FALSE;
  return FillRegionWith(dc, region, brush, Rop3Index(PATCOPY));
}

BOOL PaintRgn(HDC dc, HRGN region) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  return FillRegionWith(dc, region, d->state.brush, Rop3Index(PATCOPY));
}

BOOL InvertRgn(HDC dc, HRGN region) { return FillRegionWith(dc, region, nullptr, Rop3Index(DSTINVERT)); }

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
  RegionObject* r = AsRegion(region);
  if (!r || !AsBrush(brush) || width < 0 || height < 0) return FALSE;
  // The frame is what the region loses when it shrinks by the frame's width and height.
  Region inner = r->region;
  const int offsets[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
  for (const auto& o : offsets) {
    Region shifted = r->region;
    shifted.Offset(o[0], o[1]);
    inner = Region::Combine(inner, shifted, RegionOp::And);
  }
  RegionObject frame;
  frame.region = Region::Combine(r->region, inner, RegionOp::Diff);
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  if (frame.region.empty()) return TRUE;
  const RECT box = frame.region.Box();
  WithinRegion(*d, frame.region, [&] {
    BlitCore(*d, box.left, box.top, box.right - box.left, box.bottom - box.top, nullptr, 0, 0, 0, 0,
             Rop3Index(PATCOPY), false, brush);
  });
  return TRUE;
}
