#include "platform/mci/yuv_rows.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define CV_YUV_X86 1
#include <immintrin.h>
#endif

namespace platform {

namespace {

// The matrix in fixed point. Every term is in 64ths of a level; the luma offset carries the
// half level that rounds the sum. Chroma differences enter as (C - 128) << 8 and are multiplied
// keeping the high 16 bits, so a factor f is stored as f * 2^14; the blue factor (above 2 in the
// narrow range) is split into 2 (a shift) and the rest.
struct MATRIX {
  uint16_t luma;       // luma factor * 2^14, for Y << 8 unsigned
  int16_t lumaOffset;  // black level * luma factor * 64, less the rounding half level
  int16_t redV, greenU, greenV, blueURest;
};

int16_t Fixed(double f) { return int16_t(std::lround(f * 16384.0)); }

MATRIX MakeMatrix(bool fullRange) {
  // ITU-R BT.601: Kr 0.299, Kb 0.114.
  constexpr double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
  const double ys = fullRange ? 1.0 : 255.0 / 219.0, cs = fullRange ? 1.0 : 255.0 / 224.0;
  const double black = fullRange ? 0.0 : 16.0;
  MATRIX m;
  m.luma = uint16_t(std::lround(ys * 16384.0));
  m.lumaOffset = int16_t(std::lround(black * ys * 64.0) - 32);
  m.redV = Fixed(cs * 2.0 * (1.0 - kr));
  m.greenU = Fixed(cs * 2.0 * (1.0 - kb) * kb / kg);
  m.greenV = Fixed(cs * 2.0 * (1.0 - kr) * kr / kg);
  m.blueURest = Fixed(cs * 2.0 * (1.0 - kb) - 2.0);
  return m;
}

const MATRIX& MatrixFor(bool fullRange) {
  static const MATRIX narrow = MakeMatrix(false), full = MakeMatrix(true);
  return fullRange ? full : narrow;
}

// The 16-bit operations the vector paths use, one lane at a time.
inline int16_t MulHi(int16_t a, int16_t b) { return int16_t((int32_t(a) * int32_t(b)) >> 16); }
inline int16_t MulHiU(uint16_t a, uint16_t b) { return int16_t(uint16_t((uint32_t(a) * uint32_t(b)) >> 16)); }
inline int16_t Saturate(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
inline uint32_t Level(int16_t q6) { return uint32_t(std::clamp(q6 >> 6, 0, 255)); }

void RowPlain(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int from, int width,
              const MATRIX& m) {
  for (int x = from; x < width; ++x) {
    const int16_t cu = int16_t((int(u[x >> 1]) - 128) * 256), cv = int16_t((int(v[x >> 1]) - 128) * 256);
    const int16_t red = MulHi(cv, m.redV);
    const int16_t green = int16_t(MulHi(cu, m.greenU) + MulHi(cv, m.greenV));
    const int16_t blue = int16_t((cu >> 1) + MulHi(cu, m.blueURest));
    const int16_t luma = int16_t(MulHiU(uint16_t(y[x] << 8), m.luma) - m.lumaOffset);
    out[x] = (Level(Saturate(luma + red)) << 16) | (Level(Saturate(luma - green)) << 8) | Level(Saturate(luma + blue));
  }
}

#ifdef CV_YUV_X86

void RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int width, const MATRIX& m) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(int16_t(0x8000));
  const __m128i luma = _mm_set1_epi16(int16_t(m.luma)), lumaOffset = _mm_set1_epi16(m.lumaOffset);
  const __m128i redV = _mm_set1_epi16(m.redV), greenU = _mm_set1_epi16(m.greenU);
  const __m128i greenV = _mm_set1_epi16(m.greenV), blueU = _mm_set1_epi16(m.blueURest);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    const __m128i cu = _mm_xor_si128(_mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))), bias);
    const __m128i cv = _mm_xor_si128(_mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))), bias);
    const __m128i red = _mm_mulhi_epi16(cv, redV);
    const __m128i green = _mm_add_epi16(_mm_mulhi_epi16(cu, greenU), _mm_mulhi_epi16(cv, greenV));
    const __m128i blue = _mm_add_epi16(_mm_srai_epi16(cu, 1), _mm_mulhi_epi16(cu, blueU));
    const __m128i y0 = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, y8), luma), lumaOffset);
    const __m128i y1 = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, y8), luma), lumaOffset);
    auto channel = [&](__m128i c, bool subtract) {
      const __m128i c0 = _mm_unpacklo_epi16(c, c), c1 = _mm_unpackhi_epi16(c, c);
      const __m128i s0 = subtract ? _mm_subs_epi16(y0, c0) : _mm_adds_epi16(y0, c0);
      const __m128i s1 = subtract ? _mm_subs_epi16(y1, c1) : _mm_adds_epi16(y1, c1);
      return _mm_packus_epi16(_mm_srai_epi16(s0, 6), _mm_srai_epi16(s1, 6));
    };
    const __m128i r = channel(red, false), g = channel(green, true), b = channel(blue, false);
    const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bg0, r0));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg0, r0));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg1, r1));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg1, r1));
  }
  RowPlain(y, u, v, out, x, width, m);
}

__attribute__((target("avx2"))) inline __m256i Load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One channel's bytes from luma and chroma terms: pixels 0-7 and 16-23 in the low lane, 8-15
// and 24-31 in the high.
__attribute__((target("avx2"))) inline __m256i Channel256(__m256i y0, __m256i y1, __m256i c, bool subtract) {
  const __m256i c0 = _mm256_unpacklo_epi16(c, c), c1 = _mm256_unpackhi_epi16(c, c);
  const __m256i s0 = subtract ? _mm256_subs_epi16(y0, c0) : _mm256_adds_epi16(y0, c0);
  const __m256i s1 = subtract ? _mm256_subs_epi16(y1, c1) : _mm256_adds_epi16(y1, c1);
  return _mm256_packus_epi16(_mm256_srai_epi16(s0, 6), _mm256_srai_epi16(s1, 6));
}

// Chosen at run time by asking the processor (an ifunc resolver, as target_clones makes, runs
// before the thread sanitizer's runtime is up).
__attribute__((target("avx2"))) void RowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out,
                                             int width, const MATRIX& m) {
  const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(int16_t(0x8000));
  const __m256i luma = _mm256_set1_epi16(int16_t(m.luma)), lumaOffset = _mm256_set1_epi16(m.lumaOffset);
  const __m256i redV = _mm256_set1_epi16(m.redV), greenU = _mm256_set1_epi16(m.greenU);
  const __m256i greenV = _mm256_set1_epi16(m.greenV), blueU = _mm256_set1_epi16(m.blueURest);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i cu = _mm256_xor_si256(_mm256_slli_epi16(Load16(u + x / 2), 8), bias);
    const __m256i cv = _mm256_xor_si256(_mm256_slli_epi16(Load16(v + x / 2), 8), bias);
    // Chroma samples 0-3 and 8-11 in the low lane, 4-7 and 12-15 in the high one, so that
    // doubling each within its lane gives pixels 0-15, then 16-31.
    const __m256i red = _mm256_permute4x64_epi64(_mm256_mulhi_epi16(cv, redV), 0xD8);
    const __m256i green = _mm256_permute4x64_epi64(
        _mm256_add_epi16(_mm256_mulhi_epi16(cu, greenU), _mm256_mulhi_epi16(cv, greenV)), 0xD8);
    const __m256i blue = _mm256_permute4x64_epi64(
        _mm256_add_epi16(_mm256_srai_epi16(cu, 1), _mm256_mulhi_epi16(cu, blueU)), 0xD8);
    const __m256i y0 = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(Load16(y + x), 8), luma), lumaOffset);
    const __m256i y1 =
        _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(Load16(y + x + 16), 8), luma), lumaOffset);
    const __m256i r = Channel256(y0, y1, red, false), g = Channel256(y0, y1, green, true);
    const __m256i b = Channel256(y0, y1, blue, false);
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
    const __m256i r0 = _mm256_unpacklo_epi8(r, zero), r1 = _mm256_unpackhi_epi8(r, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bg0, r0), p1 = _mm256_unpackhi_epi16(bg0, r0);  // 0-3 8-11, 4-7 12-15
    const __m256i p2 = _mm256_unpacklo_epi16(bg1, r1), p3 = _mm256_unpackhi_epi16(bg1, r1);  // 16-19 24-27, ...
    __m256i* o = reinterpret_cast<__m256i*>(out + x);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
  }
  RowPlain(y, u, v, out, x, width, m);
}

#endif

using RowFN = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, Pixel32*, int, const MATRIX&);

void RowPlainWhole(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int width, const MATRIX& m) {
  RowPlain(y, u, v, out, 0, width, m);
}

RowFN RowFor(YuvPATH path) {
#ifdef CV_YUV_X86
  if (path == YuvPATH::Avx2) return RowAvx2;
  if (path == YuvPATH::Sse2) return RowSse2;
#endif
  (void)path;
  return RowPlainWhole;
}

}  // namespace

bool YuvPathRuns(YuvPATH path) {
  switch (path) {
    case YuvPATH::Plain: return true;
#ifdef CV_YUV_X86
    case YuvPATH::Sse2: return true;
    case YuvPATH::Avx2: {
      static const bool avx2 = __builtin_cpu_supports("avx2");
      return avx2;
    }
#endif
    default: return false;
  }
}

YuvPATH BestYuvPath() {
  static const YuvPATH best = YuvPathRuns(YuvPATH::Avx2)   ? YuvPATH::Avx2
                              : YuvPathRuns(YuvPATH::Sse2) ? YuvPATH::Sse2
                                                           : YuvPATH::Plain;
  return best;
}

void ConvertYuvPlanesBy(YuvPATH path, const YuvPLANES& p, Pixel32* rows, ptrdiff_t stride) {
  if (!rows || p.width <= 0 || p.height <= 0) return;
  const RowFN row = RowFor(path);
  const MATRIX& m = MatrixFor(p.fullRange);
  for (int r = 0; r < p.height; ++r) {
    const int c = r >> p.chromaRowShift;
    row(p.y + r * p.yStride, p.u + c * p.uStride, p.v + c * p.vStride, rows + r * stride, p.width, m);
  }
}

void ConvertYuvPlanes(const YuvPLANES& planes, Pixel32* rows, ptrdiff_t stride) {
  ConvertYuvPlanesBy(BestYuvPath(), planes, rows, stride);
}

}  // namespace platform
