/*
 * Turns slots of 32 subband values into clamped 16-bit samples. Each batch of up to four slots
 * goes through one cosine transform, is expanded by symmetry into 64 values per slot in the ring
 * v_, and is then windowed slot by slot. The ring and position_ carry over between calls, so a
 * filter object must see the slots of one channel in time order, with Reset between unrelated
 * streams. The coefficient tables are shared by the filters and only read once built.
 */
#include "mp3lib/polyphase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace auradec {

namespace {

// The synthesis window D[0..256] of ISO/IEC 11172-3 Table 3-B.3, in units of 2^-16; the other
// half follows by D[512 - i] = -D[i], except at multiples of 64 where it is D[i].
constexpr int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038};

struct SynthesisTABLES {
  alignas(32) float window[512];  // D[i], scaled for 16-bit output
  float dct32[16], dct16[8], dct8[4], dct4[2], dct2[1];

  SynthesisTABLES() {
    for (int i = 0; i <= 256; ++i) {
      // The net effect is a halving: the peak 75038 becomes 37519, and the windowed sums need no
      // further scaling before conversion.
      double d = kWindowHalf[i] / 65536.0 * 32768.0;
      window[i] = float(d);
      // Index 0 has no mirror (512 lies past the end) and 256 is its own. For example, i = 1 sets
      // window[511] to +0.5, while i = 64 copies 106.5 unchanged to window[448].
      if (i > 0 && i < 256) window[512 - i] = float((i % 64) ? -d : d);
    }
    auto fill = [](float* f, int n) {
      // Since 2k + 1 < n, the angle stays below pi / 2 and the cosine never reaches zero; the
      // largest factor is about 10.2, at n = 32 and k = 15.
      for (int k = 0; k < n / 2; ++k) f[k] = float(1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (2.0 * n))));
    };
    fill(dct32, 32);
    fill(dct16, 16);
    fill(dct8, 8);
    fill(dct4, 4);
    fill(dct2, 2);
  }
};

// Filled during dynamic initialization, so static initializers in other source files cannot rely
// on it being ready.
const SynthesisTABLES kTables;

// Has no general body, so a transform size without a specialization below fails to link.
template <int N>
const float* Factors();
template <> const float* Factors<32>() { return kTables.dct32; }
template <> const float* Factors<16>() { return kTables.dct16; }
template <> const float* Factors<8>() { return kTables.dct8; }
template <> const float* Factors<4>() { return kTables.dct4; }
template <> const float* Factors<2>() { return kTables.dct2; }

// Four time slots side by side: the DCT runs on all four at once.
typedef float Lanes __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// out[m] = sum over k of in[k] * cos(m (2k + 1) pi / 2N), by halving (even and odd outputs).
template <int N>
inline void Dct(const Lanes* in, Lanes* out) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    const float* f = Factors<N>();
    Lanes a[H], b[H], ea[H], eb[H];
    for (int n = 0; n < H; ++n) {
      // The even outputs are the half-size transform of the folded sums. With N = 2, out[0] =
      // in[0] + in[1] and out[1] = (in[0] - in[1]) * 0.7071.
      a[n] = in[n] + in[N - 1 - n];
      b[n] = (in[n] - in[N - 1 - n]) * f[n];
    }
    Dct<H>(a, ea);
    Dct<H>(b, eb);
    for (int k = 0; k < H; ++k) {
      out[2 * k] = ea[k];
      // With t the angle of an input, 2 cos(t) cos((2k + 1)t) = cos(2kt) + cos((2k + 2)t), so the
      // factor 1 / (2 cos t) in b makes each odd output a sum of two neighbours. The term past the
      // end, eb[H], is zero by the cosine and is left out.
      out[2 * k + 1] = k + 1 < H ? eb[k] + eb[k + 1] : eb[k];
    }
  }
}

}  // namespace

// With every row zero the starting position is arbitrary; the first 15 slots afterwards still
// window some silent history.
void PolyphaseFILTER::Reset() {
  std::memset(v_, 0, sizeof v_);
  position_ = 0;
}

// The DCT and the windowing are long runs of independent multiply-adds: wider vectors where the
// processor has them (the library is built without fused multiply-adds, so the results are the
// same on every processor). Not under
// ThreadSanitizer: the clones' resolver runs while the program is loaded, before it is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define AURADEC_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define AURADEC_WIDE_VECTORS
#endif

AURADEC_WIDE_VECTORS
void PolyphaseFILTER::CalculatePcm(const float* input, int slots, int16_t* out, int stride) {
  for (int first = 0; first < slots; first += kLanes) {
    const int lanes = std::min(kLanes, slots - first);
    Lanes in[32];
    for (int k = 0; k < 32; ++k) {
      const float* column = input + 32 * first + k;
      // Missing lanes of a short last batch are zero-filled without reading past the input: 18
      // slots end in a batch of two.
      in[k] = Lanes{column[0], lanes > 1 ? column[32] : 0.0f, lanes > 2 ? column[64] : 0.0f,
                    lanes > 3 ? column[96] : 0.0f};
    }
    // x[32] = 0 lets the mirrored half of V be read in groups of four.
    alignas(16) Lanes x[33];
    Dct<32>(in, x);
    x[32] = Lanes{0.0f, 0.0f, 0.0f, 0.0f};
    int rows[kLanes];
    float* v[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
      // The ring runs downwards, so a newer slot has a lower row and position_ + 1 is the slot
      // before. From position_ = 0 the lanes get rows 31, 30, 29 and 28; adding kRows keeps the
      // value nonnegative, and the mask needs kRows to be a power of two.
      rows[lane] = (position_ + kRows - 1 - lane) & (kRows - 1);
      v[lane] = v_[rows[lane]];
    }
    // V = x[16..31], 0, -x[31..1], -x[0..15] (16, 32, 16 values) for each slot.
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    // Each x[k] holds one coefficient for four slots; after the transpose, t[lane] holds four
    // consecutive coefficients of one slot, ready to store in its row.
    auto transpose = [&](int k, __m128 t[4]) {
      t[0] = __m128(x[k]);
      t[1] = __m128(x[k + 1]);
      t[2] = __m128(x[k + 2]);
      t[3] = __m128(x[k + 3]);
      _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
    };
    __m128 t[4];
    for (int q = 0; q < 4; ++q) {
      transpose(16 + 4 * q, t);
      for (int lane = 0; lane < lanes; ++lane) _mm_storeu_ps(v[lane] + 4 * q, t[lane]);
      transpose(4 * q, t);
      for (int lane = 0; lane < lanes; ++lane) _mm_storeu_ps(v[lane] + 48 + 4 * q, _mm_xor_ps(t[lane], sign));
    }
    for (int q = 0; q < 8; ++q) {
      // This part runs backwards, so each group is reversed and its sign bits flipped: q = 0 reads
      // x[29..32] and stores -x[32], -x[31], -x[30], -x[29] at 16..19, and q = 7 ends with -x[1]
      // at 47.
      transpose(29 - 4 * q, t);
      for (int lane = 0; lane < lanes; ++lane)
        _mm_storeu_ps(v[lane] + 16 + 4 * q,
                      _mm_xor_ps(_mm_shuffle_ps(t[lane], t[lane], _MM_SHUFFLE(0, 1, 2, 3)), sign));
    }
#else
    for (int lane = 0; lane < lanes; ++lane) {
      for (int i = 0; i < 16; ++i) v[lane][i] = x[16 + i][lane];
      for (int i = 0; i < 32; ++i) v[lane][16 + i] = -x[32 - i][lane];
      for (int i = 0; i < 16; ++i) v[lane][48 + i] = -x[i][lane];
    }
#endif
    // Window reads position_, so it is set first, oldest slot first. Only the lanes in use advance
    // it: 18 slots from position 0 leave it at 14, where the next call continues.
    for (int lane = 0; lane < lanes; ++lane) {
      position_ = rows[lane];
      Window(out + std::ptrdiff_t(first + lane) * 32 * stride, stride);
    }
  }
}

void PolyphaseFILTER::CalculateStereoPcm(PolyphaseFILTER* filters, const float* left, const float* right, int slots,
                                         int16_t* out) {
  constexpr int kMaxSlots = 18;
  // Slots beyond 18 are dropped, as the planar buffers hold 576 samples a channel; out receives 64
  // values per slot.
  slots = std::min(slots, kMaxSlots);
  alignas(16) int16_t planar[2][kMaxSlots * 32];
  filters[0].CalculatePcm(left, slots, planar[0], 1);
  filters[1].CalculatePcm(right, slots, planar[1], 1);
  const int n = slots * 32;
  int i = 0;
#if defined(__SSE2__)
  // The aligned loads rely on planar's alignment, which its second row shares because a row is
  // 1152 bytes. As n is a multiple of 32, this loop leaves nothing for the scalar one.
  for (; i + 8 <= n; i += 8) {
    __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(planar[0] + i));
    __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(planar[1] + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
  }
#endif
  for (; i < n; ++i) {
    out[2 * i] = planar[0][i];
    out[2 * i + 1] = planar[1][i];
  }
}

void PolyphaseFILTER::ConvertToPcm16(const float* sums, int16_t* out) {
#if defined(__SSE2__)
  // Clamped, rounded to nearest (the default rounding mode) and narrowed eight at a time.
  const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
  for (int j = 0; j < 32; j += 8) {
    // The operand order matters for a NaN sum: _mm_max_ps returns its second operand then, giving
    // -32768.
    __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(sums + j), low), high));
    __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(sums + j + 4), low), high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(a, b));
  }
#else
  for (int j = 0; j < 32; ++j) out[j] = ToPcm16(sums[j]);
#endif
}

AURADEC_WIDE_VECTORS
void PolyphaseFILTER::Window(int16_t* out, int stride) {
  alignas(32) float sum[32];
  const float* d = kTables.window;
  {
    const float* even = v_[position_];
    // Rows alternate between their first and second 32 values: the newest row gives 0..31, the one
    // before it 32..63. This first pair initializes sum, so no clearing is needed.
    const float* odd = v_[(position_ + 1) & (kRows - 1)] + 32;
    for (int j = 0; j < 32; ++j) sum[j] = d[j] * even[j] + d[32 + j] * odd[j];
  }
  // The other seven pairs go back to row position_ + 15. At position_ = 31 the rows wrap to 0..14,
  // leaving alone the rows 28..30 that later slots of the same batch have already filled.
  for (int a = 1; a < 8; ++a) {
    const float* even = v_[(position_ + 2 * a) & (kRows - 1)];
    const float* odd = v_[(position_ + 2 * a + 1) & (kRows - 1)] + 32;
    const float* d_even = d + 64 * a;
    const float* d_odd = d + 64 * a + 32;
    for (int j = 0; j < 32; ++j) sum[j] += d_even[j] * even[j] + d_odd[j] * odd[j];
  }
  if (stride == 1) {
    ConvertToPcm16(sum, out);
  } else {
    // The conversion writes 32 adjacent values, so other strides go through a buffer; the samples
    // between the strides in out stay untouched, which lets another channel occupy them.
    int16_t rounded[32];
    ConvertToPcm16(sum, rounded);
    for (int j = 0; j < 32; ++j) out[j * stride] = rounded[j];
  }
}

}  // namespace auradec
