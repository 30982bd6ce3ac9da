#include "graphics/core/softdevice.h"

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "graphics/core/clippath.h"
#include "graphics/core/scanconv.h"

namespace {

SoftDC* Self(DeviceINFO* d) { return static_cast<SoftDC*>(d); }

#if defined(__x86_64__) && defined(__GNUC__)
#define CV_WIDE_STORES 1
// Runs of 16 pixels and more with 64-byte stores: one store per cache line keeps more lines in
// flight than 16-byte stores, and fills wait on their lines.
__attribute__((target("avx512f"))) void FillPixelsWide(platform::Pixel32* p, int n, uint32_t v) {
  const __m512i v16 = _mm512_set1_epi32(int(v));
  platform::Pixel32* const end = p + n;
  _mm512_storeu_si512(p, v16);
  p = reinterpret_cast<platform::Pixel32*>((reinterpret_cast<uintptr_t>(p) + 64) & ~uintptr_t(63));
  for (; end - p >= 16; p += 16) _mm512_store_si512(p, v16);
  _mm512_storeu_si512(end - 16, v16);
}

const bool g_wideStores = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0;
}();
#endif

// n pixels of one value. Spans of fills are short (tens of pixels) and many: whole 16-byte
// stores with an overlapping last one beat a general fill's alignment prologue and epilogue.
inline void FillPixels(platform::Pixel32* p, int n, uint32_t v) {
#if defined(CV_WIDE_STORES)
  if (n >= 16 && g_wideStores) {
    FillPixelsWide(p, n, v);
    return;
  }
#endif
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i v4 = _mm_set1_epi32(int(v));
    platform::Pixel32* const end = p + n;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v4);
    if (n > 8) {
      // The rest from the next 16-byte boundary on.
      p = reinterpret_cast<platform::Pixel32*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t(15));
      for (; end - p >= 8; p += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v4);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), v4);
      }
      if (end - p >= 4) _mm_store_si128(reinterpret_cast<__m128i*>(p), v4);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), v4);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) p[i] = v;
}

inline void PrefetchForWrite(const char* p) {
#if defined(__x86_64__) || defined(__i386__)
  // prefetchw: a no-op on the few processors without it.
  asm volatile("prefetchw %0" ::"m"(*p));
#else
  __builtin_prefetch(p, 1);
#endif
}

// Writes columns [x1, x2] of row y, already inside the surface and the clip bounds.
inline void WriteRun(platform::Surface* s, int x1, int x2, int y, int mode, uint32_t colour) {
  platform::Pixel32* row = s->row(y);
  if ((mode & 7) == 3) {
    // Fills and strokes go on row by row near these columns: the next row's lines are
    // fetched while this one is written.
    if (y + 1 < s->height()) {
      __builtin_prefetch(row + s->width() + x1, 1);
      __builtin_prefetch(row + s->width() + x2, 1);
    }
    FillPixels(row + x1, x2 - x1 + 1, colour & 0xFFFFFF);
    return;
  }
  for (int x = x1; x <= x2; ++x) row[x] = ApplyRasterMode(row[x], colour, mode);
}

void ClippedSpan(SoftDC* dc, int x1, int x2, int y, int mode, uint32_t colour) {
  const RectREGION* c = dc->clip;
  if (x1 > x2) std::swap(x1, x2);
  if (y < c->top || y > c->bottom) return;
  x1 = std::max(x1, int(c->left));
  x2 = std::min(x2, int(c->right));
  if (x1 > x2) return;
  if (c->rowRoutine != kClipRowMask) {
    WriteRun(dc->surface(), x1, x2, y, mode, colour);
    return;
  }
  int stride = 0;
  const int32_t* spans = GetClipRowSpans(dc, y, &stride);
  if (!spans) {
    WriteRun(dc->surface(), x1, x2, y, mode, colour);
    return;
  }
  for (int i = 0; i + 1 < stride && spans[i] != kSpanEnd; i += 2) {
    int a = std::max(x1, int(spans[i])), b = std::min(x2, int(spans[i + 1]));
    if (a <= b) WriteRun(dc->surface(), a, b, y, mode, colour);
  }
}

void SoftPutPixel(DeviceINFO* d, int x, int y, int mode, uint32_t colour) {
  ClippedSpan(Self(d), x, x, y, mode, colour);
}

void SoftPutSpan(DeviceINFO* d, int x1, int x2, int y, int mode, uint32_t colour) {
  // Fill spans come here by the hundred thousand: copy spans inside a rectangular clip are
  // written straight away.
  SoftDC* dc = Self(d);
  const RectREGION* c = dc->clip;
  if (x1 <= x2 && (mode & 7) == 3 && c->rowRoutine != kClipRowMask) {
    if (y < c->top || y > c->bottom) return;
    x1 = std::max(x1, int(c->left));
    x2 = std::min(x2, int(c->right));
    if (x1 > x2) return;
    platform::Surface* surface = dc->surface();
    platform::Pixel32* row = surface->row(y);
    // A fill's next span mostly lies below this one: asking for its lines now lets their
    // fetches overlap these stores.
    if (y + 1 < surface->height()) {
      const uintptr_t last = reinterpret_cast<uintptr_t>(row + surface->width() + x2);
      uintptr_t line = reinterpret_cast<uintptr_t>(row + surface->width() + x1) & ~uintptr_t(63);
      for (; line <= last; line += 64) PrefetchForWrite(reinterpret_cast<const char*>(line));
    }
    FillPixels(row + x1, x2 - x1 + 1, colour & 0xFFFFFF);
    return;
  }
  ClippedSpan(dc, x1, x2, y, mode, colour);
}

void SoftPutRect(DeviceINFO* d, int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  SoftDC* dc = Self(d);
  if (y1 > y2) std::swap(y1, y2);
  y1 = std::max(y1, int(dc->clip->top));
  y2 = std::min(y2, int(dc->clip->bottom));
  for (int y = y1; y <= y2; ++y) ClippedSpan(dc, x1, x2, y, mode, colour);
}

int SoftMapPalette(DeviceINFO*, int count, const uint32_t* colours, void* out) {
  if (!out) return count * 4;
  uint32_t* o = static_cast<uint32_t*>(out);
  for (int i = 0; i < count; ++i) o[i] = colours[i] & 0xFFFFFF;
  return count * 4;
}

void SoftPutMonoBitmap(DeviceINFO* d, int x, int y, const MonoBAND* band, int mode,
                       uint32_t colour) {
  if (!band || band->width <= 0 || band->height <= 0) return;
  const int rowBytes = (band->width + 7) / 8;
  const uint8_t* bits = band->Rows();
  for (int r = 0; r < band->height; ++r) {
    const uint8_t* row = bits + size_t(r) * size_t(rowBytes);
    for (int c = 0; c < band->width;) {
      if (!(row[c >> 3] & (0x80 >> (c & 7)))) {
        ++c;
        continue;
      }
      int e = c;
      while (e + 1 < band->width && (row[(e + 1) >> 3] & (0x80 >> ((e + 1) & 7)))) ++e;
      ClippedSpan(Self(d), x + c, x + e, y + r, mode, colour);
      c = e + 1;
    }
  }
}

// Pixel c of an image band row as an engine colour.
uint32_t BandPixel(const ImageBandHEAD* b, const uint8_t* row, int c) {
  switch (b->format) {
    case 0: return (row[c >> 3] & (0x80 >> (c & 7))) ? 0xFFFFFF : 0;
    case 1: {
      int v = (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15;
      return b->palette ? b->palette[v] & 0xFFFFFF : 0;
    }
    case 2: return b->palette ? b->palette[row[c]] & 0xFFFFFF : 0;
    case 3: return uint32_t(row[3 * c]) | (uint32_t(row[3 * c + 1]) << 8) | (uint32_t(row[3 * c + 2]) << 16);
    default: return uint32_t(row[4 * c]) | (uint32_t(row[4 * c + 1]) << 8) | (uint32_t(row[4 * c + 2]) << 16);
  }
}

// Three-byte pixels (blue, green, red) widened to four. Four pixels a step with one byte shuffle;
// the last load stops at the row's end.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("ssse3"))) void WidenRgbRowSsse3(platform::Pixel32* out, const uint8_t* in, int n) {
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  // 16 bytes are read for 12 used: stop while 4 spare bytes remain in the row.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, shuffle));
  }
  for (; i < n; ++i) out[i] = uint32_t(in[3 * i]) | uint32_t(in[3 * i + 1]) << 8 | uint32_t(in[3 * i + 2]) << 16;
}
const bool g_ssse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

void WidenRgbRow(platform::Pixel32* out, const uint8_t* in, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (g_ssse3) return WidenRgbRowSsse3(out, in, n);
#endif
  for (int i = 0; i < n; ++i) out[i] = uint32_t(in[3 * i]) | uint32_t(in[3 * i + 1]) << 8 | uint32_t(in[3 * i + 2]) << 16;
}

// A copied band inside a rectangular clip: each visible row converted straight into the surface.
// Pictures come through here by the million pixels, so the format is chosen once a band.
void CopyBandInRect(SoftDC* dc, int x, int y, const ImageBandHEAD* band) {
  const RectREGION* c = dc->clip;
  const int firstRow = std::max(0, int(c->top) - y), endRow = std::min(band->rows, int(c->bottom) - y + 1);
  const int firstColumn = std::max(0, int(c->left) - x), endColumn = std::min(band->width, int(c->right) - x + 1);
  if (firstRow >= endRow || firstColumn >= endColumn) return;
  platform::Surface* surface = dc->surface();
  for (int r = firstRow; r < endRow; ++r) {
    const uint8_t* row = band->Rows() + size_t(r) * size_t(band->stride);
    platform::Pixel32* out = surface->row(y + r) + x;
    switch (band->format) {
      case 3: WidenRgbRow(out + firstColumn, row + 3 * firstColumn, endColumn - firstColumn); break;
      case 4:
        for (int col = firstColumn; col < endColumn; ++col) {
          const uint8_t* p = row + 4 * col;
          out[col] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
        break;
      default:
        for (int col = firstColumn; col < endColumn; ++col) out[col] = BandPixel(band, row, col);
    }
  }
}

void SoftPutImageBand(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode,
                      uint32_t) {
  if (!band || band->width <= 0 || band->rows <= 0 || band->stride <= 0) return;
  if ((mode & 7) == 3 && Self(d)->clip->rowRoutine != kClipRowMask) return CopyBandInRect(Self(d), x, y, band);
  SoftDC* dc = Self(d);
  const RectREGION* clip = dc->clip;
  platform::Surface* surface = dc->surface();
  const uint8_t* rows = band->Rows();
  // Columns a..b of band row `row` into surface row yy: a row's clip spans are looked up once,
  // not once a pixel (gradient fills inside turned outlines come here row after row).
  auto write = [&](const uint8_t* row, int yy, int a, int b) {
    platform::Pixel32* out = surface->row(yy);
    if ((mode & 7) == 3 && band->format == 2 && band->palette) {
      const uint32_t* palette = band->palette;
      for (int xx = a; xx <= b; ++xx) out[xx] = palette[row[xx - x]] & 0xFFFFFF;
    } else if ((mode & 7) == 3) {
      for (int xx = a; xx <= b; ++xx) out[xx] = BandPixel(band, row, xx - x) & 0xFFFFFF;
    } else {
      for (int xx = a; xx <= b; ++xx) out[xx] = ApplyRasterMode(out[xx], BandPixel(band, row, xx - x), mode);
    }
  };
  const int64_t lastColumn = int64_t(x) + band->width - 1;
  for (int r = 0; r < band->rows; ++r) {
    const int64_t yy = int64_t(y) + r;
    if (yy < clip->top || yy > clip->bottom) continue;
    const int x1 = int(std::max<int64_t>(x, clip->left)), x2 = int(std::min<int64_t>(lastColumn, clip->right));
    if (x1 > x2) continue;
    const uint8_t* row = rows + size_t(r) * size_t(band->stride);
    int stride = 0;
    const int32_t* spans = clip->rowRoutine == kClipRowMask ? GetClipRowSpans(dc, int(yy), &stride) : nullptr;
    if (!spans) {
      write(row, int(yy), x1, x2);
      continue;
    }
    for (int i = 0; i + 1 < stride && spans[i] != kSpanEnd; i += 2) {
      const int a = std::max(x1, int(spans[i])), b = std::min(x2, int(spans[i + 1]));
      if (a <= b) write(row, int(yy), a, b);
    }
  }
}

}  // namespace

SoftDC::SoftDC(platform::Surface* surface) : surface_(surface) {
  bitsPerPixel = 32;
  planes = 1;
  flags = kDevEngineFills;
  width = surface->width();
  height = surface->height();
  PutPixel = SoftPutPixel;
  PutSpan = SoftPutSpan;
  PutRect = SoftPutRect;
  MapPalette = SoftMapPalette;
  PutMonoBitmap = SoftPutMonoBitmap;
  PutImageBand = SoftPutImageBand;
  InitDefaults();
  mappingOn = 1;
  InitRectRegion(&region_, 0, 0, width - 1, height - 1);
  clip = &region_;
}

SoftDC::~SoftDC() {
  while (clipDepth > 0) PopClipPath();
}

void SoftDC::SetClipRect(int left, int top, int right, int bottom) {
  // The surface bounds the clip whatever is asked; a rectangle wholly outside leaves nothing.
  int l = std::max(left, 0), t = std::max(top, 0);
  int r = std::min(right, width - 1), b = std::min(bottom, height - 1);
  if (l > r || t > b) {
    l = t = 0;
    r = b = -1;
  }
  InitRectRegion(&region_, l, t, r, b);
  clip = &region_;
}
