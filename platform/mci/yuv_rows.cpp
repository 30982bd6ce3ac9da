/*
 * Turns planar YUV pictures, whose chroma samples each cover two pixels across, into 0x00RRGGBB
 * pixels. ConvertYuvPlanes takes the widest instruction set the processor has, and
 * ConvertYuvPlanesBy walks the rows, two at a time where they share a chroma row and the path has
 * a function for pairs. The scalar, SSE2, AVX2 and AVX-512 paths do the same 16-bit fixed-point
 * steps with the same wrapping, saturation and shifts, so they give identical pixels; a change to
 * the arithmetic in one must be made in all of them. The factors are built once for each range and
 * then shared.
 */
#include "platform/mci/yuv_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
// Here SSE2 is part of the build's baseline. The AVX2 and AVX-512 functions are compiled through
// target attributes whatever the baseline is, and so may be called only once the processor has
// been asked.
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

// The result must fit 16 signed bits, so f has to stay below 2. The largest factor passed is red's
// in the narrow range, about 1.596, stored as 26149.
int16_t Fixed(double f) { return int16_t(std::lround(f * 16384.0)); }

MATRIX MakeMatrix(bool fullRange) {
  // ITU-R BT.601: Kr 0.299, Kb 0.114.
  constexpr double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
  // Narrow range stretches 219 luma steps and 224 chroma steps to 255; full range needs no
  // stretching.
  const double ys = fullRange ? 1.0 : 255.0 / 219.0, cs = fullRange ? 1.0 : 255.0 / 224.0;
  const double black = fullRange ? 0.0 : 16.0;
  MATRIX m;
  m.luma = uint16_t(std::lround(ys * 16384.0));
  // Narrow range: 16 * 1.1644 * 64 rounds to 1192, less 32 gives 1160. Subtracting it takes away
  // the black level and adds half a level in one step. In full range it is -32, which just adds
  // the half.
  m.lumaOffset = int16_t(std::lround(black * ys * 64.0) - 32);
  m.redV = Fixed(cs * 2.0 * (1.0 - kr));
  m.greenU = Fixed(cs * 2.0 * (1.0 - kb) * kb / kg);
  m.greenV = Fixed(cs * 2.0 * (1.0 - kr) * kr / kg);
  // Narrow range leaves 2.0172 - 2, stored as 282; full range leaves 1.772 - 2, which is negative
  // and stored as -3736.
  m.blueURest = Fixed(cs * 2.0 * (1.0 - kb) - 2.0);
  return m;
}

const MATRIX& MatrixFor(bool fullRange) {
  // Function statics: both are built on the first call, and C++ makes that initialisation happen
  // once even with several threads.
  static const MATRIX narrow = MakeMatrix(false), full = MakeMatrix(true);
  return fullRange ? full : narrow;
}

// The 16-bit operations the vector paths use, one lane at a time.
inline int16_t MulHi(int16_t a, int16_t b) { return int16_t((int32_t(a) * int32_t(b)) >> 16); }
// Luma needs the unsigned product because Y << 8 reaches 65280, beyond a signed lane. The high
// half is at most 19002 with these factors, so it fits int16_t again.
inline int16_t MulHiU(uint16_t a, uint16_t b) { return int16_t(uint16_t((uint32_t(a) * uint32_t(b)) >> 16)); }
inline int16_t Saturate(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
// The arithmetic shift keeps the sign, so a sum below black becomes negative and clamps to 0.
inline uint32_t Level(int16_t q6) { return uint32_t(std::clamp(q6 >> 6, 0, 255)); }

void RowPlain(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int from, int width,
              const MATRIX& m) {
  // Both `from` and `width` are pixel positions in the whole row, and the pointers stay at the
  // row's start. Pixels 2k and 2k+1 read chroma sample k.
  for (int x = from; x < width; ++x) {
    const int16_t cu = int16_t((int(u[x >> 1]) - 128) * 256), cv = int16_t((int(v[x >> 1]) - 128) * 256);
    const int16_t red = MulHi(cv, m.redV);
    const int16_t green = int16_t(MulHi(cu, m.greenU) + MulHi(cv, m.greenV));
    // Half of cu is already twice the chroma difference in 64ths of a level; the product adds the
    // remaining part of the factor.
    const int16_t blue = int16_t((cu >> 1) + MulHi(cu, m.blueURest));
    // Narrow range, Y 81 and V 240: 20736 * 19077 >> 16 is 6036, less 1160 is 4876. Red adds 28672
    // * 26149 >> 16, which is 11440, and 16316 >> 6 gives level 254.
    const int16_t luma = int16_t(MulHiU(uint16_t(y[x] << 8), m.luma) - m.lumaOffset);
    // Saturation comes before the narrowing to 16 bits: in the narrow range Y 255 with U 255 sums
    // to 17842 + 16395 = 34237, which would wrap to a negative number and turn full blue into
    // none.
    out[x] = (Level(Saturate(luma + red)) << 16) | (Level(Saturate(luma - green)) << 8) | Level(Saturate(luma + blue));
  }
}

#ifdef CV_YUV_X86

// The last pixels of a row, fewer than a block of `kBlock`, through a block of copies: the
// vector paths write exactly the row's pixels, at the vector paths' speed.
template <int kBlock, typename BLOCK>
inline void Tail(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int x, int width, BLOCK block) {
  // The caller must leave fewer than kBlock pixels, starting at an even x so that x / 2 is the
  // chroma sample of the first one.
  const int rest = width - x;
  if (rest <= 0) return;
  alignas(64) uint8_t ty[kBlock] = {}, tu[kBlock / 2] = {}, tv[kBlock / 2] = {};
  alignas(64) Pixel32 to[kBlock];
  std::memcpy(ty, y + x, size_t(rest));
  // An odd rest still needs the chroma sample its last pixel shares: 5 pixels take 5 luma bytes
  // and 3 samples of each chroma plane. Copying exact counts also keeps the reads inside the row.
  std::memcpy(tu, u + x / 2, size_t(rest + 1) / 2);
  std::memcpy(tv, v + x / 2, size_t(rest + 1) / 2);
  block(ty, tu, tv, to);
  // The block also computed pixels from the zero padding; these stay behind in the local buffer.
  std::memcpy(out + x, to, size_t(rest) * sizeof(Pixel32));
}

void BlockSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, const MATRIX& m);

void RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int width, const MATRIX& m) {
  int x = 0;
  // Sixteen pixels use eight samples of each chroma plane, hence x / 2. The loop stops while a
  // whole block still fits, so neither reads nor writes pass the row's end.
  for (; x + 16 <= width; x += 16) BlockSse2(y + x, u + x / 2, v + x / 2, out + x, m);
  Tail<16>(y, u, v, out, x, width, [&](const uint8_t* ty, const uint8_t* tu, const uint8_t* tv, Pixel32* to) {
    BlockSse2(ty, tu, tv, to, m);
  });
}

// Sixteen pixels from 16 luma bytes and 8 samples of each chroma plane, by RowPlain's steps in
// 16-bit lanes. The loads and stores are unaligned, so rows may start at any address.
inline void BlockSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, const MATRIX& m) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(int16_t(0x8000));
  const __m128i luma = _mm_set1_epi16(int16_t(m.luma)), lumaOffset = _mm_set1_epi16(m.lumaOffset);
  const __m128i redV = _mm_set1_epi16(m.redV), greenU = _mm_set1_epi16(m.greenU);
  const __m128i greenV = _mm_set1_epi16(m.greenV), blueU = _mm_set1_epi16(m.blueURest);
  {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    // Interleaving zero below each byte gives C << 8, and flipping the top bit subtracts 128 << 8:
    // sample 240 becomes 0xF000, then 0x7000, which is 112 * 256 as a signed lane. The 64-bit load
    // reads just the eight samples needed.
    const __m128i cu = _mm_xor_si128(_mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u))), bias);
    const __m128i cv = _mm_xor_si128(_mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))), bias);
    const __m128i red = _mm_mulhi_epi16(cv, redV);
    const __m128i green = _mm_add_epi16(_mm_mulhi_epi16(cu, greenU), _mm_mulhi_epi16(cv, greenV));
    const __m128i blue = _mm_add_epi16(_mm_srai_epi16(cu, 1), _mm_mulhi_epi16(cu, blueU));
    // The same interleaving puts each luma byte in the high half of its lane; y0 holds pixels 0-7
    // and y1 pixels 8-15.
    const __m128i y0 = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, y8), luma), lumaOffset);
    const __m128i y1 = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, y8), luma), lumaOffset);
    // Each chroma term is doubled to cover its two pixels, then combined with saturation as in the
    // scalar path. Packing to unsigned bytes clamps to 0-255, which does the work of Level. Green
    // is subtracted because its two terms were summed as positive amounts.
    auto channel = [&](__m128i c, bool subtract) {
      const __m128i c0 = _mm_unpacklo_epi16(c, c), c1 = _mm_unpackhi_epi16(c, c);
      const __m128i s0 = subtract ? _mm_subs_epi16(y0, c0) : _mm_adds_epi16(y0, c0);
      const __m128i s1 = subtract ? _mm_subs_epi16(y1, c1) : _mm_adds_epi16(y1, c1);
      return _mm_packus_epi16(_mm_srai_epi16(s0, 6), _mm_srai_epi16(s1, 6));
    };
    const __m128i r = channel(red, false), g = channel(green, true), b = channel(blue, false);
    // Blue and green pair up as bytes, and red pairs with zero; interleaving those pairs as 16-bit
    // units lays down B, G, R, 0 in memory, which reads as 0x00RRGGBB on a little-endian
    // processor.
    const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bg0, r0));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg0, r0));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg1, r1));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg1, r1));
  }
}

// Chroma terms in 64ths of a level, already widened to one per pixel. They depend on the chroma
// row alone, so two luma rows can use the same set; green is to be subtracted, the others added.
struct CHROMA256 {
  __m256i red0, red1, green0, green1, blue0, blue1;  // for pixels 0-7|16-23 and 8-15|24-31
};

// The chroma terms of 32 pixels from 16 samples of each plane, each sample doubled within its
// lane: pixels 0-7 in the low lane and 16-23 in the high one, then 8-15 and 24-31, the order in
// which bytes unpack to 16-bit lanes.
__attribute__((target("avx2"))) inline CHROMA256 Chroma256(const uint8_t* u, const uint8_t* v, const MATRIX& m) {
  const __m256i bias = _mm256_set1_epi16(int16_t(0x8000));
  // Widening keeps the samples in order across the lanes, 0-7 low and 8-15 high. Unpacking within
  // lanes then doubles samples 0-3 and 8-11 into the first vector, matching the order of the luma.
  const __m256i cu = _mm256_xor_si256(
      _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), 8), bias);
  const __m256i cv = _mm256_xor_si256(
      _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), 8), bias);
  const __m256i red = _mm256_mulhi_epi16(cv, _mm256_set1_epi16(m.redV));
  const __m256i green = _mm256_add_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(m.greenU)),
                                         _mm256_mulhi_epi16(cv, _mm256_set1_epi16(m.greenV)));
  const __m256i blue = _mm256_add_epi16(_mm256_srai_epi16(cu, 1), _mm256_mulhi_epi16(cu, _mm256_set1_epi16(m.blueURest)));
  return CHROMA256{_mm256_unpacklo_epi16(red, red),     _mm256_unpackhi_epi16(red, red),
                   _mm256_unpacklo_epi16(green, green), _mm256_unpackhi_epi16(green, green),
                   _mm256_unpacklo_epi16(blue, blue),   _mm256_unpackhi_epi16(blue, blue)};
}

// 32 pixels of one row from their luma and chroma terms.
__attribute__((target("avx2"))) inline void Pixels256(const uint8_t* y, const CHROMA256& c, const MATRIX& m,
                                                      Pixel32* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i luma = _mm256_set1_epi16(int16_t(m.luma)), lumaOffset = _mm256_set1_epi16(m.lumaOffset);
  const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  // AVX2 unpacks inside each 128-bit lane, so y0 holds pixels 0-7 and 16-23 and y1 holds 8-15 and
  // 24-31, the order of the chroma terms they are added to.
  const __m256i y0 = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, y8), luma), lumaOffset);
  const __m256i y1 = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, y8), luma), lumaOffset);
  // Packing undoes the unpacking: each channel's 32 bytes in pixel order.
  const __m256i r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(y0, c.red0), 6),
                                        _mm256_srai_epi16(_mm256_adds_epi16(y1, c.red1), 6));
  const __m256i g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_subs_epi16(y0, c.green0), 6),
                                        _mm256_srai_epi16(_mm256_subs_epi16(y1, c.green1), 6));
  const __m256i b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(y0, c.blue0), 6),
                                        _mm256_srai_epi16(_mm256_adds_epi16(y1, c.blue1), 6));
  const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);  // 0-7|16-23, 8-15|24-31
  const __m256i r0 = _mm256_unpacklo_epi8(r, zero), r1 = _mm256_unpackhi_epi8(r, zero);
  const __m256i p0 = _mm256_unpacklo_epi16(bg0, r0), p1 = _mm256_unpackhi_epi16(bg0, r0);  // 0-3|16-19, 4-7|20-23
  const __m256i p2 = _mm256_unpacklo_epi16(bg1, r1), p3 = _mm256_unpackhi_epi16(bg1, r1);  // 8-11|24-27, 12-15|28-31
  __m256i* o = reinterpret_cast<__m256i*>(out);
  // Selector 0x20 joins the low lanes of its two sources and 0x31 the high ones. The four stores
  // therefore receive pixels 0-7, 8-15, 16-23 and 24-31, with the lane order straightened out.
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Chosen at run time by asking the processor (an ifunc resolver, as target_clones makes, runs
// before the thread sanitizer's runtime is up).
__attribute__((target("avx2"))) void RowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out,
                                             int width, const MATRIX& m) {
  int x = 0;
  for (; x + 32 <= width; x += 32) Pixels256(y + x, Chroma256(u + x / 2, v + x / 2, m), m, out + x);
  // The lambda's body is a function of its own and carries its own target attribute, as the AVX2
  // helpers it inlines need that instruction set enabled there.
  Tail<32>(y, u, v, out, x, width, [&](const uint8_t* ty, const uint8_t* tu, const uint8_t* tv, Pixel32* to)
                                       __attribute__((target("avx2"))) { Pixels256(ty, Chroma256(tu, tv, m), m, to); });
}

// Finishes both rows of a pair from pixel x on, with fewer than 32 pixels left in each; nothing
// happens if none are left. Each row works out its chroma again here, which costs at most one
// block a row. The AVX-512 pair function ends here too.
__attribute__((target("avx2"))) void RowAvx2Tail(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                 const uint8_t* v, Pixel32* out0, Pixel32* out1, int x, int width,
                                                 const MATRIX& m) {
  auto block = [&](const uint8_t* ty, const uint8_t* tu, const uint8_t* tv, Pixel32* to)
                   __attribute__((target("avx2"))) { Pixels256(ty, Chroma256(tu, tv, m), m, to); };
  Tail<32>(y0, u, v, out0, x, width, block);
  Tail<32>(y1, u, v, out1, x, width, block);
}

// Two rows over the same chroma row, its terms worked out once.
__attribute__((target("avx2"))) void RowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                 const uint8_t* v, Pixel32* out0, Pixel32* out1, int width,
                                                 const MATRIX& m) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const CHROMA256 c = Chroma256(u + x / 2, v + x / 2, m);
    Pixels256(y0 + x, c, m, out0 + x);
    Pixels256(y1 + x, c, m, out1 + x);
  }
  RowAvx2Tail(y0, y1, u, v, out0, out1, x, width, m);
}

// The same terms as CHROMA256 in four lanes: the vectors ending in 0 hold the first eight pixels
// of each group of sixteen, those ending in 1 the last eight.
struct CHROMA512 {
  __m512i red0, red1, green0, green1, blue0, blue1;
};

// As Chroma256, for 64 pixels from 32 samples: lane k holds pixels 16k to 16k+7, then 16k+8 to
// 16k+15.
__attribute__((target("avx512bw"))) inline CHROMA512 Chroma512(const uint8_t* u, const uint8_t* v, const MATRIX& m) {
  const __m512i bias = _mm512_set1_epi16(int16_t(0x8000));
  // Here 32 samples widen to eight in each lane, so lane k holds samples 8k to 8k+7 and, once
  // doubled, serves pixels 16k to 16k+15.
  const __m512i cu = _mm512_xor_si512(
      _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u))), 8), bias);
  const __m512i cv = _mm512_xor_si512(
      _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))), 8), bias);
  const __m512i red = _mm512_mulhi_epi16(cv, _mm512_set1_epi16(m.redV));
  const __m512i green = _mm512_add_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(m.greenU)),
                                         _mm512_mulhi_epi16(cv, _mm512_set1_epi16(m.greenV)));
  const __m512i blue = _mm512_add_epi16(_mm512_srai_epi16(cu, 1), _mm512_mulhi_epi16(cu, _mm512_set1_epi16(m.blueURest)));
  return CHROMA512{_mm512_unpacklo_epi16(red, red),     _mm512_unpackhi_epi16(red, red),
                   _mm512_unpacklo_epi16(green, green), _mm512_unpackhi_epi16(green, green),
                   _mm512_unpacklo_epi16(blue, blue),   _mm512_unpackhi_epi16(blue, blue)};
}

// Whole 128-bit lanes of two vectors (with a zero mask: GCC takes the unmasked form's undefined
// source for a use of an uninitialised value).
#define Lanes(a, b, imm) _mm512_maskz_shuffle_i64x2(0xFF, a, b, imm)

__attribute__((target("avx512bw"))) inline void Pixels512(const uint8_t* y, const CHROMA512& c, const MATRIX& m,
                                                          Pixel32* out) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i luma = _mm512_set1_epi16(int16_t(m.luma)), lumaOffset = _mm512_set1_epi16(m.lumaOffset);
  const __m512i y8 = _mm512_loadu_si512(y);
  const __m512i y0 = _mm512_sub_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, y8), luma), lumaOffset);
  const __m512i y1 = _mm512_sub_epi16(_mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, y8), luma), lumaOffset);
  const __m512i r = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(y0, c.red0), 6),
                                        _mm512_srai_epi16(_mm512_adds_epi16(y1, c.red1), 6));
  const __m512i g = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_subs_epi16(y0, c.green0), 6),
                                        _mm512_srai_epi16(_mm512_subs_epi16(y1, c.green1), 6));
  const __m512i b = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(y0, c.blue0), 6),
                                        _mm512_srai_epi16(_mm512_adds_epi16(y1, c.blue1), 6));
  const __m512i bg0 = _mm512_unpacklo_epi8(b, g), bg1 = _mm512_unpackhi_epi8(b, g);
  const __m512i r0 = _mm512_unpacklo_epi8(r, zero), r1 = _mm512_unpackhi_epi8(r, zero);
  // Lane k of p0..p3: pixels 16k to 16k+3, +4 to +7, +8 to +11, +12 to +15; the stores take
  // lane k of each (a transposition of the lanes).
  const __m512i p0 = _mm512_unpacklo_epi16(bg0, r0), p1 = _mm512_unpackhi_epi16(bg0, r0);
  const __m512i p2 = _mm512_unpacklo_epi16(bg1, r1), p3 = _mm512_unpackhi_epi16(bg1, r1);
  // Selector 0x44 takes lanes 0 and 1 of both sources, 0xEE lanes 2 and 3. Afterwards 0x88 picks
  // lanes 0 and 2 of each and 0xDD lanes 1 and 3. The first store thus gets lane 0 of p0, p1, p2
  // and p3: pixels 0 to 15 in order.
  const __m512i t0 = Lanes(p0, p1, 0x44), t1 = Lanes(p0, p1, 0xEE);
  const __m512i t2 = Lanes(p2, p3, 0x44), t3 = Lanes(p2, p3, 0xEE);
  _mm512_storeu_si512(out, Lanes(t0, t2, 0x88));
  _mm512_storeu_si512(out + 16, Lanes(t0, t2, 0xDD));
  _mm512_storeu_si512(out + 32, Lanes(t1, t3, 0x88));
  _mm512_storeu_si512(out + 48, Lanes(t1, t3, 0xDD));
}
#undef Lanes

// Narrows in steps: a width of 100 takes one block of 64, one of 32 and a tail of 4. Fewer than 64
// pixels remain after the loop, so a single test for 32 is enough to meet Tail's limit.
__attribute__((target("avx512bw"))) void RowAvx512(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out,
                                                   int width, const MATRIX& m) {
  int x = 0;
  for (; x + 64 <= width; x += 64) Pixels512(y + x, Chroma512(u + x / 2, v + x / 2, m), m, out + x);
  if (x + 32 <= width) {
    Pixels256(y + x, Chroma256(u + x / 2, v + x / 2, m), m, out + x);
    x += 32;
  }
  Tail<32>(y, u, v, out, x, width, [&](const uint8_t* ty, const uint8_t* tu, const uint8_t* tv, Pixel32* to)
                                       __attribute__((target("avx512bw"))) { Pixels256(ty, Chroma256(tu, tv, m), m, to); });
}

// The paired form of RowAvx512: both rows share each block's chroma terms, at 64 pixels and then
// at 32. The two luma rows must lie over the same chroma row.
__attribute__((target("avx512bw"))) void RowPairAvx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                       const uint8_t* v, Pixel32* out0, Pixel32* out1, int width,
                                                       const MATRIX& m) {
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    const CHROMA512 c = Chroma512(u + x / 2, v + x / 2, m);
    Pixels512(y0 + x, c, m, out0 + x);
    Pixels512(y1 + x, c, m, out1 + x);
  }
  if (x + 32 <= width) {
    const CHROMA256 c = Chroma256(u + x / 2, v + x / 2, m);
    Pixels256(y0 + x, c, m, out0 + x);
    Pixels256(y1 + x, c, m, out1 + x);
    x += 32;
  }
  RowAvx2Tail(y0, y1, u, v, out0, out1, x, width, m);
}

#endif

using RowFN = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, Pixel32*, int, const MATRIX&);

// Gives RowPlain the signature of RowFN by starting it at pixel 0.
void RowPlainWhole(const uint8_t* y, const uint8_t* u, const uint8_t* v, Pixel32* out, int width, const MATRIX& m) {
  RowPlain(y, u, v, out, 0, width, m);
}

// Does not ask the processor: a caller naming a vector path must know from YuvPathRuns that it can
// run, or the process may stop on an illegal instruction. In builds without the x86 code, each
// path maps to the scalar row.
RowFN RowFor(YuvPATH path) {
#ifdef CV_YUV_X86
  if (path == YuvPATH::Avx512) return RowAvx512;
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
    // True without a test, because this case is compiled only where SSE2 is in the baseline.
    case YuvPATH::Sse2: return true;
    case YuvPATH::Avx2: {
      static const bool avx2 = __builtin_cpu_supports("avx2");
      return avx2;
    }
    case YuvPATH::Avx512: {
      static const bool avx512 = __builtin_cpu_supports("avx512bw");
      return avx512;
    }
#endif
    // Where the x86 code is left out, the vector paths end up here, so BestYuvPath settles on
    // Plain.
    default: return false;
  }
}

YuvPATH BestYuvPath() {
  // Tried from widest to narrowest and remembered after the first call. As the paths agree in
  // their output, the choice affects speed alone.
  static const YuvPATH best = YuvPathRuns(YuvPATH::Avx512) ? YuvPATH::Avx512
                              : YuvPathRuns(YuvPATH::Avx2) ? YuvPATH::Avx2
                              : YuvPathRuns(YuvPATH::Sse2) ? YuvPATH::Sse2
                                                           : YuvPATH::Plain;
  return best;
}

// The path must be one that YuvPathRuns accepts. The output stride counts pixels, and a negative
// one works when `rows` points at the picture's top row, the last in memory. A null destination or
// an empty picture does nothing.
void ConvertYuvPlanesBy(YuvPATH path, const YuvPLANES& p, Pixel32* rows, ptrdiff_t stride) {
  if (!rows || p.width <= 0 || p.height <= 0) return;
  const RowFN row = RowFor(path);
  const MATRIX& m = MatrixFor(p.fullRange);
  // Carried from the pair loop into the single-row loop, which finishes whatever is left: with
  // height 5, pairs cover rows 0 to 3 and row 4 goes alone with chroma row 2.
  int r = 0;
#ifdef CV_YUV_X86
  using PairFN = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, Pixel32*, Pixel32*, int,
                          const MATRIX&);
  const PairFN pair = path == YuvPATH::Avx512 ? RowPairAvx512 : path == YuvPATH::Avx2 ? RowPairAvx2 : nullptr;
  // With shift 0 each row has chroma of its own, and a pair function would give the second row the
  // chroma of the first.
  if (pair && p.chromaRowShift == 1) {
    for (; r + 2 <= p.height; r += 2) {
      const int c = r >> 1;
      pair(p.y + r * p.yStride, p.y + (r + 1) * p.yStride, p.u + c * p.uStride, p.v + c * p.vStride,
                  rows + r * stride, rows + (r + 1) * stride, p.width, m);
    }
  }
#endif
  for (; r < p.height; ++r) {
    // With shift 1, rows 4 and 5 both use chroma row 2; with shift 0, row 5 uses chroma row 5.
    const int c = r >> p.chromaRowShift;
    row(p.y + r * p.yStride, p.u + c * p.uStride, p.v + c * p.vStride, rows + r * stride, p.width, m);
  }
}

void ConvertYuvPlanes(const YuvPLANES& planes, Pixel32* rows, ptrdiff_t stride) {
  ConvertYuvPlanesBy(BestYuvPath(), planes, rows, stride);
}

}  // namespace platform
