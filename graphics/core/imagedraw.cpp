#include "graphics/core/imagedraw.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <tuple>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/core/workarena.h"

namespace {

struct ImageSTATE {
  bool active = false;
  bool tiled = false;
  void* work = nullptr;
  uint8_t* band = nullptr;
  uint32_t bandSize = 0;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  int type = 0;
  int d = 0, e = 0, c = 0, f = 0;  // destination and source sizes in the unturned frame
  int orientation = 0;             // -1 parallelogram, else bit 0 mirror x, 1 mirror y, 2 transpose
  POINT origin{};
  uint8_t key = 255;
  RECT visible{};
  int sourceWidth = 0, sourceHeight = 0;
  uint32_t palette[256] = {};      // the caller's palette, copied (the key entry set here)
  const void* table = nullptr;     // the device's palette table
  RECT clip{};
  // Parallelogram.
  POINT p0{};
  int dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
  std::vector<POINT> rowOffsets;
  // Tiles.
  int cellW = 0, cellH = 0, tileX = 0, tileY = 0;
  int firstCol = 0, lastCol = 0, firstRow = 0, lastRow = 0;
  int rowShift = 0, colShift = 0;
};
ImageSTATE g_image;

int BytesPerPixel(int type) { return type == 3 ? 3 : type == 4 ? 4 : 1; }
int64_t RowBytesOf(int type, int64_t width) {
  return type == 0 ? (width + 7) / 8 : width * BytesPerPixel(type);
}

int FloorDiv(int64_t a, int64_t b) { return int(a >= 0 ? a / b : -((-a + b - 1) / b)); }

void ReleaseWork() {
  if (g_image.work) ReleaseWorkBuffer(g_image.work);
  g_image.work = nullptr;
  g_image.rowOffsets.clear();
  g_image.rowOffsets.shrink_to_fit();
  g_image.active = false;
}

// Work block, palette copy and device table, band and output halves. False when the block is
// too small to be of use.
bool TakeWork(DeviceCONTEXT* dc, int type, const uint32_t* palette, bool keyEntry) {
  uint32_t size = kImageWorkBytes;
  uint8_t* block = static_cast<uint8_t*>(AllocWorkBuffer(&size));
  if (!block) return false;
  g_image.work = block;
  g_image.key = type == 4 ? 0 : 255;
  g_image.table = nullptr;
  if (type == 2) {
    std::memcpy(g_image.palette, palette, sizeof g_image.palette);
    if (keyEntry) {
      // The brightest entry (first on ties) becomes the key, in our copy only.
      int best = 0;
      uint32_t bestSum = 0;
      for (int i = 0; i < 256; ++i) {
        uint32_t c = g_image.palette[i];
        uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        if (i == 0 || sum > bestSum) best = i, bestSum = sum;
      }
      g_image.palette[best] = 0xFFFFFFFF;
      g_image.key = uint8_t(best);
    }
    int need = dc->MapPalette ? dc->MapPalette(dc, 256, g_image.palette, nullptr) : 0;
    if (need < 0 || uint32_t(need) + 4096 > size) return false;
    size = (size - uint32_t(need)) & ~3u;
    if (need > 0) {
      dc->MapPalette(dc, 256, g_image.palette, block + size);
      g_image.table = block + size;
    } else {
      g_image.table = g_image.palette;
    }
  }
  uint32_t half = (size / 2) & ~7u;
  g_image.band = block;
  g_image.bandSize = half;
  g_image.out = block + half;
  g_image.outSize = half;
  return half > sizeof(ImageBandHEAD) + 64;
}

// Fetch of one source pixel of a band (x, y relative to the band's first pixel).
struct BandROWS {
  const uint8_t* data;
  int stride;
  int bitOffset;  // type 0: bit of the first pixel
};

inline void CopyPixel(int type, uint8_t* dst, int dx, const uint8_t* row, int sx, int bitOffset) {
  switch (type) {
    case 0: {
      int b = sx + bitOffset;
      if (!(row[b >> 3] & (0x80 >> (b & 7)))) dst[dx >> 3] &= uint8_t(~(0x80 >> (dx & 7)));
      break;
    }
    case 3: std::memcpy(dst + 3 * dx, row + 3 * sx, 3); break;
    case 4: std::memcpy(dst + 4 * dx, row + 4 * sx, 4); break;
    default: dst[dx] = row[sx]; break;
  }
}

}  // namespace

bool g_imageTransparentBand = false;
uint8_t ImageKeyIndex() { return g_image.key; }

namespace {

void PutBand(DeviceCONTEXT* dc, int x, int y, int width, int rows, int stride, int mode) {
  auto* head = reinterpret_cast<ImageBandHEAD*>(g_image.out);
  *head = ImageBandHEAD{width, rows, g_image.type, stride,
                        g_image.type == 2 ? static_cast<const uint32_t*>(g_image.table) : nullptr};
  if (!dc->PutImageBand) return;
  // An AND band of the parallelogram layout holds key pixels that must leave the device as it is.
  g_imageTransparentBand = mode == kModeAnd;
  dc->PutImageBand(dc, x, y, head, mode, 0);
  g_imageTransparentBand = false;
}

// Which source pixel covers each destination pixel of an axis, stepped: destination pixel u
// takes source ((u + 1)·c − 1) / d (ImageSourceOf), and the numerator grows by c per pixel, so
// quotient and remainder advance without a division. The start is a floor division, so u = −1
// (the pixel before the first) gives source −1 and the remainder stays in [0, d).
struct SourceSTEP {
  int64_t src, rem;
  int64_t q, r, d;
  SourceSTEP(int64_t u, int64_t c, int64_t d_) : q(c / d_), r(c % d_), d(d_) {
    int64_t n = (u + 1) * c - 1;
    src = n >= 0 ? n / d : -((d - 1 - n) / d);
    rem = n - src * d;
  }
  void Next() {
    src += q, rem += r;
    if (rem >= d) rem -= d, ++src;
  }
  void Prev() {
    src -= q, rem -= r;
    if (rem < 0) rem += d, --src;
  }
  void Step(bool back) { back ? Prev() : Next(); }
};

// Pixels of 1, 3 or 4 bytes moved as one word. A 3-byte pixel is read and written as 4 bytes:
// rows are written left to right, so the extra byte lands on the next pixel (rewritten next) or
// on the spare byte at the end of the output row; the extra byte read stays inside the work block
// (the band half is followed by the output half).
template <int kBytes>
inline uint32_t LoadPixel(const uint8_t* p) {
  if constexpr (kBytes == 1) {
    return *p;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}
template <int kBytes>
inline void StorePixel(uint8_t* p, uint32_t v) {
  if constexpr (kBytes == 1) {
    *p = uint8_t(v);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// Every device column its own source pixel, by its byte offset in the source line (reduction,
// mirrors, turns, uneven magnification).
template <int kBytes>
void PickPixels(uint8_t* dst, const uint8_t* line, const int32_t* offsets, size_t n) {
  for (size_t k = 0; k < n; ++k) StorePixel<kBytes>(dst + k * kBytes, LoadPixel<kBytes>(line + offsets[k]));
}

// Magnification by a whole factor: each of n consecutive source pixels kRepeat times.
template <int kBytes, int kRepeat>
void RepeatPixels(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  if constexpr (kRepeat == 2 && kBytes == 1) {
    for (; k + 16 <= n; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k), _mm_unpacklo_epi8(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k + 16), _mm_unpackhi_epi8(v, v));
    }
  } else if constexpr (kRepeat == 2 && kBytes == 4) {
    for (; k + 4 <= n; k += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * k), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * k + 16), _mm_unpackhi_epi32(v, v));
    }
  }
#endif
  for (; k < n; ++k) {
    const uint32_t v = LoadPixel<kBytes>(src + k * kBytes);
    for (int j = 0; j < kRepeat; ++j) StorePixel<kBytes>(dst + (k * kRepeat + size_t(j)) * kBytes, v);
  }
}

using RepeatFn = void (*)(uint8_t*, const uint8_t*, size_t);

// The repeater for a pixel size and a whole factor of 2 to 4, else null.
RepeatFn SelectRepeat(int bytes, int64_t factor) {
  static constexpr RepeatFn kTable[3][3] = {
      {RepeatPixels<1, 2>, RepeatPixels<1, 3>, RepeatPixels<1, 4>},
      {RepeatPixels<3, 2>, RepeatPixels<3, 3>, RepeatPixels<3, 4>},
      {RepeatPixels<4, 2>, RepeatPixels<4, 3>, RepeatPixels<4, 4>},
  };
  if (factor < 2 || factor > 4) return nullptr;
  return kTable[bytes == 1 ? 0 : bytes == 3 ? 1 : 2][factor - 2];
}

template <int kBytes>
void FillPixel(uint8_t* dst, uint32_t v, int n) {
  for (int j = 0; j < n; ++j) StorePixel<kBytes>(dst + j * kBytes, v);
}

// Scales the band's rows [K] of the axis-aligned or quarter-turned layout into device rows and
// hands them out. (x0, y0): device position of frame pixel (0, 0) of the destination.
void DrawAxisBand(DeviceCONTEXT* dc, const RECT& K, const BandROWS& src, int x0, int y0, int clipLeft, int clipTop,
                  int clipRight, int clipBottom) {
  const ImageSTATE& s = g_image;
  const bool transpose = s.orientation & 4;
  const bool mirrorX = s.orientation & 1, mirrorY = s.orientation & 2;
  // Source ranges along the frame's columns (u) and rows (v).
  int uFirst = transpose ? K.top : K.left, uLast = transpose ? K.bottom : K.right;
  int vFirst = transpose ? K.left : K.top, vLast = transpose ? K.right : K.bottom;
  int64_t du0 = int64_t(uFirst) * s.d / s.c, du1 = (int64_t(uLast) + 1) * s.d / s.c - 1;
  int64_t dv0 = int64_t(vFirst) * s.e / s.f, dv1 = (int64_t(vLast) + 1) * s.e / s.f - 1;
  if (du1 < du0 || dv1 < dv0) return;
  // Device rectangle of those frame pixels; the device frame column of source column u is
  // mirrored by the mirror bit of the source axis it comes from.
  bool flipU = transpose ? mirrorY : mirrorX;
  bool flipV = transpose ? mirrorX : mirrorY;
  auto devX = [&](int64_t u) { return int(x0 + (flipU ? s.d - 1 - u : u)); };
  auto devY = [&](int64_t v) { return int(y0 + (flipV ? s.e - 1 - v : v)); };
  int left = std::max(std::min(devX(du0), devX(du1)), clipLeft);
  int right = std::min(std::max(devX(du0), devX(du1)), clipRight);
  int top = std::max(std::min(devY(dv0), devY(dv1)), clipTop);
  int bottom = std::min(std::max(devY(dv0), devY(dv1)), clipBottom);
  if (left > right || top > bottom) return;
  int width = right - left + 1;
  int stride = int((RowBytesOf(s.type, width) + 4 + 3) & ~3);  // one spare byte for 3-byte stores
  int rowsPerBand = int((s.outSize - sizeof(ImageBandHEAD)) / uint32_t(stride));
  if (rowsPerBand <= 0) return;
  // Frame column and row of the first device column and row; along the device they run
  // backwards when mirrored.
  const int64_t uStart = flipU ? s.d - 1 - (int64_t(left) - x0) : int64_t(left) - x0;
  const int64_t vStart = flipV ? s.e - 1 - (int64_t(top) - y0) : int64_t(top) - y0;
  uint8_t* rows = g_image.out + sizeof(ImageBandHEAD);
  SourceSTEP rowStep(vStart, s.f, s.e);

  if (s.type == 0) {
    // Black pixels of the source pixels a reduction drops merge into the next output pixel:
    // each device column takes the source columns after its predecessor's up to its own.
    std::vector<int> colSource(static_cast<size_t>(width)), colLow(static_cast<size_t>(width));
    SourceSTEP col(uStart, s.c, s.d), before(uStart - 1, s.c, s.d);
    for (int i = 0; i < width; ++i) {
      colSource[size_t(i)] = int(col.src);
      colLow[size_t(i)] = std::max(std::min(int(before.src) + 1, int(col.src)), uFirst);
      col.Step(flipU), before.Step(flipU);
    }
    SourceSTEP rowBefore(vStart - 1, s.f, s.e);
    for (int bandTop = top; bandTop <= bottom; bandTop += rowsPerBand) {
      int n = std::min(rowsPerBand, bottom - bandTop + 1);
      for (int r = 0; r < n; ++r) {
        int sv = int(rowStep.src), svLow = int(rowBefore.src) + 1;
        rowStep.Step(flipV), rowBefore.Step(flipV);
        uint8_t* dst = rows + size_t(r) * size_t(stride);
        std::memset(dst, 0xFF, size_t(stride));
        for (int sr = std::max(std::min(svLow, sv), vFirst); sr <= sv; ++sr)
          for (int i = 0; i < width; ++i)
            for (int cu = colLow[size_t(i)]; cu <= colSource[size_t(i)]; ++cu) {
              int sx = transpose ? sr : cu, sy = transpose ? cu : sr;
              const uint8_t* row = src.data + size_t(sy - K.top) * size_t(src.stride);
              CopyPixel(0, dst, i, row, sx - K.left, src.bitOffset);
            }
      }
      PutBand(dc, left, bandTop, width, n, stride, kModeCopy);
    }
    return;
  }

  // A source line runs along the frame's columns: a source row, or a source column when the
  // picture is turned. Each device column's source pixel as a byte offset in the line.
  const int bpp = BytesPerPixel(s.type);
  const int64_t pixelStep = transpose ? src.stride : bpp;
  const int64_t lineStep = transpose ? bpp : src.stride;
  std::vector<int32_t> offsets(static_cast<size_t>(width));
  SourceSTEP col(uStart, s.c, s.d);
  for (int i = 0; i < width; ++i) {
    offsets[size_t(i)] = int32_t((col.src - uFirst) * pixelStep);
    col.Step(flipU);
  }
  // Source pixels in order along the row, each once (1:1) or each the same number of times (a
  // whole factor): the row is a copy, or a repeat after a first pixel the clip may have cut short.
  const bool forward = !transpose && !flipU;
  const bool straight = forward && s.d == s.c;
  const RepeatFn repeat = forward && s.d % s.c == 0 ? SelectRepeat(bpp, s.d / s.c) : nullptr;
  const int factor = int(s.d / s.c);
  int head = 1;
  while (head < width && offsets[size_t(head)] == offsets[0]) ++head;
  const int repeats = (width - head) / std::max(factor, 1), tail = (width - head) - repeats * std::max(factor, 1);
  const size_t rowBytes = size_t(width) * size_t(bpp);
  for (int bandTop = top; bandTop <= bottom; bandTop += rowsPerBand) {
    int n = std::min(rowsPerBand, bottom - bandTop + 1);
    int64_t lastSource = -1;
    for (int r = 0; r < n; ++r) {
      const int64_t sv = rowStep.src;
      rowStep.Step(flipV);
      uint8_t* dst = rows + size_t(r) * size_t(stride);
      if (sv == lastSource) {
        std::memcpy(dst, dst - stride, rowBytes);  // repeated rows are copies
        continue;
      }
      lastSource = sv;
      const uint8_t* line = src.data + (sv - vFirst) * lineStep;
      if (straight) {
        std::memcpy(dst, line + offsets[0], rowBytes);
      } else if (repeat) {
        const uint8_t* p = line + offsets[0];
        switch (bpp) {
          case 1: FillPixel<1>(dst, LoadPixel<1>(p), head); break;
          case 3: FillPixel<3>(dst, LoadPixel<3>(p), head); break;
          default: FillPixel<4>(dst, LoadPixel<4>(p), head); break;
        }
        p += bpp;
        uint8_t* o = dst + size_t(head) * size_t(bpp);
        repeat(o, p, size_t(repeats));
        p += size_t(repeats) * size_t(bpp), o += size_t(repeats) * size_t(factor) * size_t(bpp);
        if (tail > 0) switch (bpp) {
          case 1: FillPixel<1>(o, LoadPixel<1>(p), tail); break;
          case 3: FillPixel<3>(o, LoadPixel<3>(p), tail); break;
          default: FillPixel<4>(o, LoadPixel<4>(p), tail); break;
        }
      } else {
        switch (bpp) {
          case 1: PickPixels<1>(dst, line, offsets.data(), offsets.size()); break;
          case 3: PickPixels<3>(dst, line, offsets.data(), offsets.size()); break;
          default: PickPixels<4>(dst, line, offsets.data(), offsets.size()); break;
        }
      }
    }
    PutBand(dc, left, bandTop, width, n, stride, kModeCopy);
  }
}

// Cuts a band to the visible rectangle and checks what the reader handed in.
bool CutBand(const RECT* band, int stride, RECT* K, BandROWS* rows) {
  const ImageSTATE& s = g_image;
  if (!band || band->left > band->right || band->top > band->bottom) return false;
  if (band->left < 0 || band->top < 0 || band->right >= s.sourceWidth || band->bottom >= s.sourceHeight) return false;
  int64_t rowBytes = RowBytesOf(s.type, int64_t(band->right) - band->left + 1);
  if (stride < rowBytes) return false;
  if (int64_t(stride) * (int64_t(band->bottom) - band->top + 1) > int64_t(s.bandSize)) return false;
  RECT k{std::max(band->left, s.visible.left), std::max(band->top, s.visible.top),
         std::min(band->right, s.visible.right), std::min(band->bottom, s.visible.bottom)};
  if (k.left > k.right || k.top > k.bottom) return false;
  const uint8_t* data = s.band + size_t(k.top - band->top) * size_t(stride);
  int bitOffset = 0;
  if (s.type == 0) {
    int skip = k.left - band->left;
    data += skip / 8;
    bitOffset = skip % 8;
    // Pixels are then addressed from k.left with the bit offset.
  } else {
    data += size_t(k.left - band->left) * size_t(BytesPerPixel(s.type));
  }
  *K = k;
  *rows = {data, stride, bitOffset};
  return true;
}

// Row-offset staircase along (dx2, dy2): |dx2| + |dy2| + 1 entries.
std::vector<POINT> Staircase(int dx, int dy) {
  std::vector<POINT> t;
  int ax = std::abs(dx), ay = std::abs(dy);
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool xMajor = ax >= ay;
  int major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
  POINT p{0, 0};
  t.push_back(p);
  int err = 2 * minor - major;
  for (int i = 0; i < major; ++i) {
    if (err >= 0 && minor > 0) {
      (xMajor ? p.y : p.x) += xMajor ? sy : sx;
      t.push_back(p);
      err -= 2 * major;
    }
    (xMajor ? p.x : p.y) += xMajor ? sx : sy;
    t.push_back(p);
    err += 2 * minor;
  }
  return t;
}

inline POINT GridPoint(int g, int j) {
  const ImageSTATE& s = g_image;
  int n = s.d - 1;
  POINT o = s.rowOffsets[size_t(g)];
  int ox = n > 0 ? MulDivRound64(j, s.dx1, n) : 0, oy = n > 0 ? MulDivRound64(j, s.dy1, n) : 0;
  return {s.p0.x + o.x + ox, s.p0.y + o.y + oy};
}

// Parallelogram: each source row laid along its grid rows' lines, key pixels around, put with
// mode 1 over the white that BeginImage painted.
void DrawGeneralBand(DeviceCONTEXT* dc, const RECT& K, const BandROWS& src) {
  const ImageSTATE& s = g_image;
  int g0 = int(int64_t(K.top) * s.e / s.f), g1 = int((int64_t(K.bottom) + 1) * s.e / s.f) - 1;
  int j0 = int(int64_t(K.left) * s.d / s.c), j1 = int((int64_t(K.right) + 1) * s.d / s.c) - 1;
  if (g1 < g0 || j1 < j0) return;
  RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int g : {g0, g1})
    for (int j : {j0, j1}) {
      POINT p = GridPoint(g, j);
      b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
      b.top = std::min(b.top, p.y), b.bottom = std::max(b.bottom, p.y);
    }
  b.left = std::max(b.left, s.clip.left), b.right = std::min(b.right, s.clip.right);
  b.top = std::max(b.top, s.clip.top), b.bottom = std::min(b.bottom, s.clip.bottom);
  if (b.left > b.right || b.top > b.bottom) return;
  int width = b.right - b.left + 1;
  int stride = int((RowBytesOf(s.type, width) + 4 + 3) & ~3);
  int rowsPerBand = int((s.outSize - sizeof(ImageBandHEAD)) / uint32_t(stride));
  if (rowsPerBand <= 0) return;
  uint8_t* rows = g_image.out + sizeof(ImageBandHEAD);
  for (int top = b.top; top <= b.bottom; top += rowsPerBand) {
    int n = std::min(rowsPerBand, b.bottom - top + 1);
    std::memset(rows, s.type == 4 ? 0 : s.type == 2 ? s.key : 0xFF, size_t(stride) * size_t(n));
    for (int g = g0; g <= g1; ++g) {
      int sy = ImageSourceOf(g, s.f, s.e);
      const uint8_t* row = src.data + size_t(sy - K.top) * size_t(src.stride);
      for (int j = j0; j <= j1; ++j) {
        POINT p = GridPoint(g, j);
        if (p.y < top || p.y >= top + n || p.x < b.left || p.x > b.right) continue;
        int sx = ImageSourceOf(j, s.c, s.d);
        if (sx < K.left || sx > K.right) continue;
        CopyPixel(s.type, rows + size_t(p.y - top) * size_t(stride), p.x - b.left, row, sx - K.left, src.bitOffset);
      }
    }
    PutBand(dc, b.left, top, width, n, stride, kModeAnd);
  }
}

}  // namespace

int DeviceCONTEXT::BeginImage(const RECT* R, RECT* S, const FixedXFORM* mapping, int type, uint32_t* palette,
                              ImageBandINFO* info) {
  if (g_image.active) ReleaseWork();
  if (!R || !S || !info || (type != 0 && type != 2 && type != 3 && type != 4)) return 0;
  if (type == 2 && !palette) return 0;
  int sw = S->right + 1, sh = S->bottom + 1;
  if (S->left != 0 || S->top != 0 || sw <= 0 || sh <= 0) return 0;
  POINT p[4] = {{R->left, R->top}, {R->right, R->top}, {R->right, R->bottom}, {R->left, R->bottom}};
  if (mapping) {
    int32_t m[4] = {mapping->m0, mapping->m1, mapping->m2, mapping->m3};
    MapPointsFixed(p, m, mapping->ox, mapping->oy, mapping->dx, mapping->dy, 4);
  }
  if (transformKind != kTransformNone) TransformPoints(p, worldTransform, 4);
  LogicalToDevice(p, 4);
  int dx1 = p[1].x - p[0].x, dy1 = p[1].y - p[0].y, dx2 = p[3].x - p[0].x, dy2 = p[3].y - p[0].y;
  p[2] = {p[1].x + dx2, p[1].y + dy2};
  RECT bounds;
  GetPointsBounds(&bounds, p, 4);
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  if (bounds.right < clipRect.left || bounds.left > clipRect.right || bounds.bottom < clipRect.top ||
      bounds.top > clipRect.bottom)
    return 0;
  g_image = ImageSTATE{};
  g_image.type = type;
  g_image.sourceWidth = sw;
  g_image.sourceHeight = sh;
  g_image.clip = clipRect;
  bool turned = dy1 != 0 || dx2 != 0, degenerate = dx1 == 0 && dy2 == 0;
  if (!TakeWork(this, type, palette, type == 2 && turned && !degenerate)) {
    ReleaseWork();
    return 0;
  }
  g_image.active = true;
  *info = {g_image.band, g_image.bandSize, 1, 0};
  g_image.origin = {bounds.left, bounds.top};
  if (!turned) {
    g_image.orientation = (dx1 < 0 ? 1 : 0) | (dy2 < 0 ? 2 : 0);
    g_image.d = std::abs(dx1) + 1, g_image.e = std::abs(dy2) + 1, g_image.c = sw, g_image.f = sh;
  } else if (dx1 == 0 && dy2 == 0) {
    info->layout = 2;
    g_image.orientation = 4 | (dy1 < 0 ? 1 : 0) | (dx2 < 0 ? 2 : 0);
    g_image.c = sh, g_image.f = sw, g_image.d = std::abs(dx2) + 1, g_image.e = std::abs(dy1) + 1;
  } else {
    g_image.orientation = -1;
    g_image.origin = p[0];
    g_image.p0 = p[0];
    g_image.dx1 = dx1, g_image.dy1 = dy1, g_image.dx2 = dx2, g_image.dy2 = dy2;
    g_image.d = std::max(std::abs(dx1), std::abs(dy1)) + 1;
    g_image.e = std::abs(dx2) + std::abs(dy2) + 1;
    g_image.c = sw, g_image.f = sh;
    g_image.rowOffsets = Staircase(dx2, dy2);
    // Paint the parallelogram white, row by row from the grid points it covers.
    int top = std::max(bounds.top, clipRect.top), bottom = std::min(bounds.bottom, clipRect.bottom);
    if (top <= bottom && PutSpan) {
      std::vector<int> lo(size_t(bottom - top + 1), INT32_MAX), hi(size_t(bottom - top + 1), INT32_MIN);
      for (int g = 0; g < g_image.e; ++g)
        for (int j = 0; j < g_image.d; ++j) {
          POINT q = GridPoint(g, j);
          if (q.y < top || q.y > bottom) continue;
          lo[size_t(q.y - top)] = std::min(lo[size_t(q.y - top)], q.x);
          hi[size_t(q.y - top)] = std::max(hi[size_t(q.y - top)], q.x);
        }
      for (int y = top; y <= bottom; ++y) {
        int l = std::max(lo[size_t(y - top)], clipRect.left), r = std::min(hi[size_t(y - top)], clipRect.right);
        if (l <= r) PutSpan(this, l, r, y, kModeCopy, 0xFFFFFF);
      }
    }
  }
  // Visible source rectangle: only what can reach the clip rectangle is asked of the reader.
  RECT vis{0, 0, sw - 1, sh - 1};
  if (g_image.orientation >= 0 &&
      (bounds.left < clipRect.left || bounds.right > clipRect.right || bounds.top < clipRect.top ||
       bounds.bottom > clipRect.bottom)) {
    auto axis = [](int bFirst, int bLast, int cFirst, int cLast, int c, int d, int* first, int* last) {
      *first = 0, *last = c - 1;
      if (bFirst < cFirst) {
        int L = cFirst - bFirst;
        *first = d < c ? MulDiv64(L - 1, c, d) + 1 : MulDiv64(L, c, d);
      }
      if (cLast < bLast) {
        int Q = cLast - bFirst;
        *last = std::min(c - 1, d < c ? MulDiv64(Q + 1, c, d) : MulDiv64(Q, c, d) + 1);
      }
    };
    int xf, xl, yf, yl;
    axis(bounds.left, bounds.right, clipRect.left, clipRect.right, g_image.c, g_image.d, &xf, &xl);
    axis(bounds.top, bounds.bottom, clipRect.top, clipRect.bottom, g_image.f, g_image.e, &yf, &yl);
    if (g_image.orientation & 4) std::swap(xf, yf), std::swap(xl, yl);
    bool mx = g_image.orientation & 1, my = g_image.orientation & 2;
    if (mx) std::tie(xf, xl) = std::pair(sw - 1 - xl, sw - 1 - xf);
    if (my) std::tie(yf, yl) = std::pair(sh - 1 - yl, sh - 1 - yf);
    vis = {std::max(0, xf), std::max(0, yf), std::min(sw - 1, xl), std::min(sh - 1, yl)};
  }
  g_image.visible = vis;
  *S = vis;
  return 1;
}

void DeviceCONTEXT::DrawImageBand(const RECT* band, int stride) {
  if (!g_image.active || g_image.tiled) return;
  RECT K;
  BandROWS rows;
  if (!CutBand(band, stride, &K, &rows)) return;
  if (g_image.orientation < 0) {
    DrawGeneralBand(this, K, rows);
    return;
  }
  DrawAxisBand(this, K, rows, g_image.origin.x, g_image.origin.y, g_image.clip.left, g_image.clip.top,
               g_image.clip.right, g_image.clip.bottom);
}

void DeviceCONTEXT::EndImage() { ReleaseWork(); }

int DeviceCONTEXT::BeginScaledImage(const ImageTILE* T, RECT* S, int type, uint32_t* palette, ImageBandINFO* info) {
  if (g_image.active) ReleaseWork();
  if (!T || !S || !info || (type != 0 && type != 2 && type != 3 && type != 4) || (type == 2 && !palette)) return 0;
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  clipRect = {std::max(clipRect.left, T->left), std::max(clipRect.top, T->top), std::min(clipRect.right, T->right),
              std::min(clipRect.bottom, T->bottom)};
  if (clipRect.left > clipRect.right || clipRect.top > clipRect.bottom) return 0;
  int sw = S->right - S->left + 1, sh = S->bottom - S->top + 1;
  if (S->left != 0 || S->top != 0 || sw <= 0 || sh <= 0) return 0;
  g_image = ImageSTATE{};
  auto shiftFraction = [](int cell, int factor) {
    int v = MulShift64(cell, factor, 14);
    return v < 0 || v >= cell ? 0 : v;
  };
  int cw = std::max(1, ScaleX(T->cellWidth)), ch = std::max(1, ScaleY(T->cellHeight));
  int px = shiftFraction(cw, T->phaseX), py = shiftFraction(ch, T->phaseY);
  g_image.rowShift = shiftFraction(cw, T->rowShift);
  g_image.colShift = shiftFraction(ch, T->columnShift);
  g_image.cellW = cw, g_image.cellH = ch;
  g_image.tileX = T->left + px;
  g_image.tileY = T->top + py;
  int clipTop = clipRect.top - (g_image.colShift ? ch - 1 : 0);
  int clipLeft = clipRect.left - (!g_image.colShift && g_image.rowShift ? cw - 1 : 0);
  g_image.firstCol = FloorDiv(int64_t(clipLeft) - g_image.tileX, cw);
  g_image.lastCol = FloorDiv(int64_t(clipRect.right) - g_image.tileX, cw);
  g_image.firstRow = FloorDiv(int64_t(clipTop) - g_image.tileY, ch);
  g_image.lastRow = FloorDiv(int64_t(clipRect.bottom) - g_image.tileY, ch);
  g_image.type = type;
  g_image.sourceWidth = sw, g_image.sourceHeight = sh;
  g_image.clip = clipRect;
  if (!TakeWork(this, type, palette, false)) {
    ReleaseWork();
    return 0;
  }
  g_image.active = true;
  g_image.tiled = true;
  g_image.orientation = 0;
  g_image.d = cw, g_image.e = ch, g_image.c = sw, g_image.f = sh;
  g_image.visible = {0, 0, sw - 1, sh - 1};
  *info = {g_image.band, g_image.bandSize, 1, 0};
  return 1;
}

void DeviceCONTEXT::DrawScaledImageBand(const RECT* band, int stride) {
  if (!g_image.active || !g_image.tiled) return;
  RECT K;
  BandROWS rows;
  if (!CutBand(band, stride, &K, &rows)) return;
  const ImageSTATE s = g_image;  // the tiles keep the state as it was
  // Tiles whose band rows can meet the clip; each gets the band scaled into its cell.
  int64_t tiles = (int64_t(s.lastCol) - s.firstCol + 1) * (int64_t(s.lastRow) - s.firstRow + 1);
  if (tiles <= 0 || tiles > 1000000) return;
  for (int j = s.firstRow; j <= s.lastRow; ++j)
    for (int i = s.firstCol; i <= s.lastCol; ++i) {
      int x = s.tileX + i * s.cellW, y = s.tileY + j * s.cellH;
      if (s.colShift) y += int((int64_t(i) * s.colShift % s.cellH + s.cellH) % s.cellH);
      else x += int((int64_t(j) * s.rowShift % s.cellW + s.cellW) % s.cellW);
      if (x > s.clip.right || y > s.clip.bottom || x + s.cellW <= s.clip.left || y + s.cellH <= s.clip.top) continue;
      DrawAxisBand(this, K, rows, x, y, s.clip.left, s.clip.top, s.clip.right, s.clip.bottom);
    }
}

void DeviceCONTEXT::EndScaledImage() { EndImage(); }

int DeviceCONTEXT::DrawImage(const ImageTILE* T, const RECT* Q, ImageDrawFn routine, intptr_t user) {
  if (!T || !Q || !routine) return 0;
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  RECT area{std::max(clipRect.left, T->left), std::max(clipRect.top, T->top), std::min(clipRect.right, T->right),
            std::min(clipRect.bottom, T->bottom)};
  if (area.left > area.right || area.top > area.bottom) return 0;
  if (PutRect) PutRect(this, area.left, area.top, area.right, area.bottom, kModeCopy,
                       (flags & 0x0009) == 0x0009 ? 0xFFFFFFFF : 0xFFFFFF);
  RECT logical;
  GetClipRect(&logical, 3);
  WorldMATRIX previous;
  GetWorldTransform(&previous);
  WarpNODE* warps = warpStack;
  warpStack = nullptr;
  float sx = float(T->cellWidth) / float(Q->right - Q->left ? Q->right - Q->left : 1);
  float sy = float(T->cellHeight) / float(Q->bottom - Q->top ? Q->bottom - Q->top : 1);
  auto shift = [](int cell, int factor) {
    int v = MulShift64(cell, factor, 14);
    return v < 0 || v >= cell ? 0 : v;
  };
  int cw = std::max(1, T->cellWidth), ch = std::max(1, T->cellHeight);
  int ox = T->left + shift(cw, T->phaseX), oy = T->top + shift(ch, T->phaseY);
  int rs = shift(cw, T->rowShift), cs = shift(ch, T->columnShift);
  int c0 = FloorDiv(int64_t(logical.left) - ox - (rs ? cw : 0), cw), c1 = FloorDiv(int64_t(logical.right) - ox, cw);
  int r0 = FloorDiv(int64_t(logical.top) - oy - (cs ? ch : 0), ch), r1 = FloorDiv(int64_t(logical.bottom) - oy, ch);
  int64_t tiles = (int64_t(c1) - c0 + 1) * (int64_t(r1) - r0 + 1);
  if (tiles > 0 && tiles <= 100000)
    for (int j = r0; j <= r1; ++j)
      for (int i = c0; i <= c1; ++i) {
        float tx = float(ox + i * cw + (cs ? 0 : (int64_t(j) * rs) % cw));
        float ty = float(oy + j * ch + (cs ? (int64_t(i) * cs) % ch : 0));
        WorldMATRIX m{sx, 0, 0, sy, tx - sx * float(Q->left), ty - sy * float(Q->top)};
        SetWorldTransform(m);
        routine(this, user);
      }
  warpStack = warps;
  SetWorldTransform(previous);
  return 1;
}

void ConvertRgbRowsToGrey(uint8_t* out, const uint8_t* src, int width, int srcStride, int outStride, int rows) {
  for (int y = 0; y < rows; ++y, src += srcStride, out += outStride)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = src + 3 * x;
      out[x] = uint8_t(((14 + 28 * p[0]) + (75 + 151 * p[1]) + (38 + 77 * p[2])) >> 8);
    }
}
