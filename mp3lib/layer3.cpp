/*
 * Turns one Layer III frame into 16-bit PCM, working granule by granule on 576 frequency lines per
 * channel. DecodeFrame parses the side information, appends the frame's main data to a byte
 * reservoir, and then reads scale factors, band gains and Huffman-coded lines for each channel in
 * turn. Stereo processing joins the channels once both are decoded, and the hybrid step turns
 * lines into subband samples for the polyphase filter. The reservoir and the IMDCT overlap carry
 * over from frame to frame, so frames must arrive in order and Reset must run after a break.
 * Constant tables are built once and shared by all decoders.
 */
#include "mp3lib/layer3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "mp3lib/huffman.h"

namespace auradec {

namespace {

// Scale-factor band boundaries by table index: 22.05, 24, 16 kHz (ISO/IEC 13818-3), then 44.1,
// 48, 32 kHz (ISO/IEC 11172-3 Table B.8).
constexpr int kLongBands[6][23] = {
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576}};
// Boundaries within one window, so 192 is the end. The position in the granule is three times the
// boundary, because a band stores its three windows one after the other.
constexpr int kShortBands[6][14] = {
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}};

// Extra amounts added to the long scale factors when preflag is set. They raise the attenuation
// index of the high bands without spending scale-factor bits on it.
constexpr int kPretab[23] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0, 0};
// Together with kSlen2, maps the 4-bit scalefac_compress to two bit widths: 15 gives 4 bits for
// the lower bands and 3 for the upper ones, 4 gives 3 and 0.
constexpr int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// Scale factors per group for the lower frequencies, by block number and long/short/mixed.
constexpr int kLsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};

// Each coefficient c becomes the pair 1/sqrt(1 + c*c) and c/sqrt(1 + c*c), whose squares add to 1,
// so the alias butterflies are rotations and keep the energy.
constexpr double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// Largest magnitude a pair can carry: the escape value 15 plus 13 extra bits, 2^13 - 1 = 8191. It
// sizes pow43, so tables with wider escapes would index past its end.
constexpr int kMaxQuantized = 15 + 8191;

// Values computed in the constructor and read-only afterwards, which lets decoders share one
// instance without locking.
struct Layer3TABLES {
  float pow43[kMaxQuantized + 1];
  float gain[256];          // 2^((g - 210) / 4)
  float pow2_half[128];     // 2^(-i / 2)
  float cs[8], ca[8];
  float is_left[7], is_right[7];  // MPEG-1 intensity factors by position
  // Attenuation steps for lower-frequency intensity stereo: row 0 falls by 2^(-1/4) per step, row
  // 1 by 2^(-1/2).
  float lsf_io[2][32];
  alignas(32) float window_long[4][36];  // by block type 0, 1, 3 (slot 2 unused)
  float window_short[12];
  float dct4_6[6][6];                     // cos(pi / 6 (m + 1/2)(k + 1/2))
  // For a short block, entry d holds the index of the decoded line that belongs at position d.
  int16_t reorder[6][576];

  Layer3TABLES() {
    for (int i = 0; i <= kMaxQuantized; ++i) pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (int g = 0; g < 256; ++g) gain[g] = float(std::pow(2.0, 0.25 * (g - 210)));
    for (int i = 0; i < 128; ++i) pow2_half[i] = float(std::pow(2.0, -0.5 * i));
    for (int i = 0; i < 8; ++i) {
      double c = kAliasCoefficients[i];
      double s = std::sqrt(1.0 + c * c);
      cs[i] = float(1.0 / s);
      ca[i] = float(c / s);
    }
    for (int p = 0; p < 7; ++p) {
      // Position 6 would need tan(pi / 2), which has no finite value, so its limit is written
      // directly: everything to the left.
      if (p == 6) {
        is_left[p] = 1.0f;
        is_right[p] = 0.0f;
      } else {
        // Position 3 gives tan(pi / 4) = 1 and so 0.5 for both sides; position 0 gives 0 on the
        // left and 1 on the right.
        double ratio = std::tan(p * M_PI / 12.0);
        is_left[p] = float(ratio / (1.0 + ratio));
        is_right[p] = float(1.0 / (1.0 + ratio));
      }
    }
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 32; ++i) lsf_io[t][i] = float(std::pow(2.0, -i * (t ? 0.5 : 0.25)));

    double window[4][36];
    for (int n = 0; n < 36; ++n) window[0][n] = std::sin(M_PI / 36 * (n + 0.5));
    for (int n = 0; n < 36; ++n) {
      // The start window: a long rising half, six samples at 1, a short falling slope of six, then
      // six zeros. Its second half matches the short windows that follow in the overlap; type 3 is
      // the mirror image for the way back to long blocks.
      window[1][n] = n < 18 ? std::sin(M_PI / 36 * (n + 0.5))
                     : n < 24 ? 1.0
                     : n < 30 ? std::sin(M_PI / 12 * (n - 18 + 0.5))
                              : 0.0;
      window[3][n] = n < 6 ? 0.0
                     : n < 12 ? std::sin(M_PI / 12 * (n - 6 + 0.5))
                     : n < 18 ? 1.0
                              : std::sin(M_PI / 36 * (n + 0.5));
      window[2][n] = 0.0;
    }
    for (int bt = 0; bt < 4; ++bt)
      for (int n = 0; n < 36; ++n) window_long[bt][n] = float(window[bt][n]);
    for (int n = 0; n < 12; ++n) window_short[n] = float(std::sin(M_PI / 12 * (n + 0.5)));
    for (int m = 0; m < 6; ++m)
      for (int k = 0; k < 6; ++k) dct4_6[m][k] = float(std::cos(M_PI / 6 * (m + 0.5) * (k + 0.5)));

    // Decoded short lines run window by window inside a band; the transform wants the three
    // windows interleaved by frequency. In the first band of table 0 (start 0, width 4), position
    // 4 is k = 1 of window 1 and takes its line from 0 + 1 * 4 + 1 = 5.
    for (int t = 0; t < 6; ++t) {
      for (int band = 0; band < 13; ++band) {
        int start = kShortBands[t][band] * 3;
        int width = kShortBands[t][band + 1] - kShortBands[t][band];
        for (int w = 0; w < 3; ++w)
          for (int k = 0; k < width; ++k) reorder[t][start + 3 * k + w] = int16_t(start + w * width + k);
      }
    }
  }
};

// The function-local static is constructed on the first call, and the language guarantees that
// concurrent first calls build it once.
const Layer3TABLES& Tables() {
  static const Layer3TABLES tables;
  return tables;
}
// Initialising this reference calls Tables() during static initialisation, which moves the cost of
// the pow and sin loops out of the first decoded frame.
[[maybe_unused]] const Layer3TABLES& kLoadTimeTables = Tables();

// Block type 2 counts as short with or without the mixed flag, so callers must test
// mixed_block_flag themselves for the long lines at the bottom.
bool IsShort(const GranuleINFO& g) { return g.window_switching_flag && g.block_type == 2; }

// Four subbands side by side for the IMDCT of long blocks.
typedef float Lanes __attribute__((vector_size(16)));

// Copying through memcpy puts no alignment demand on p and avoids reading floats through a
// vector-typed pointer.
inline Lanes LoadLanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreLanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// In place: y[m] = sum over k of y[k] cos(pi / 18 (2m + 1) k), the 9-point DCT-III that the
// 18-point DCT-IV below is made of. T is float or Lanes.
template <typename T>
inline void Dct3Of9(T* y) {
  constexpr float kCos10 = 0.98480775f, kCos20 = 0.93969262f, kCos30 = 0.86602540f, kCos40 = 0.76604444f,
                  kCos50 = 0.64278761f, kCos70 = 0.34202014f, kCos80 = 0.17364818f;
  // The even inputs give a part that is equal at m and 8 - m, the odd inputs a part that changes
  // sign. Both are computed once, and the outputs are their sums and differences, which saves
  // about half the multiplications.
  T s0 = y[0], s2 = y[2], s4 = y[4], s6 = y[6], s8 = y[8];
  T t0 = s0 + s6 * 0.5f;
  s0 -= s6;
  T t4 = (s4 + s2) * kCos20;
  T t2 = (s8 + s2) * kCos40;
  s6 = (s4 - s8) * kCos80;
  s4 += s8 - s2;
  s2 = s0 - s4 * 0.5f;
  // At m = 4 the cosines are those of multiples of pi / 2, so the odd inputs vanish and the output
  // is just y0 - y2 + y4 - y6 + y8.
  const T y4 = s4 + s0;
  s8 = t0 - t2 + s6;
  s0 = t0 - t4 + t2;
  s4 = t0 + t4 - s6;
  T s1 = y[1], s3 = y[3], s5 = y[5], s7 = y[7];
  s3 *= kCos30;
  t0 = (s5 + s1) * kCos10;
  t4 = (s5 - s7) * kCos70;
  t2 = (s1 + s7) * kCos50;
  s1 = (s1 - s5 - s7) * kCos30;
  s5 = t0 - s3 - t2;
  s7 = t4 - s3 - t0;
  s3 = t4 + s3 - t2;
  y[0] = s4 - s7;
  y[1] = s2 + s1;
  y[2] = s0 - s3;
  y[3] = s8 + s5;
  y[4] = y4;
  y[5] = s8 - s5;
  y[6] = s0 + s3;
  y[7] = s2 - s1;
  y[8] = s4 + s7;
}

// The 36-point IMDCT of 18 lines (in[k]), windowed, overlapped with the previous block's second
// half and leaving its own second half in the overlap. The IMDCT is an 18-point DCT-IV u
// unfolded: x[i] = u[9 + i], x[17 - i] = -u[9 + i], x[18 + i] = x[35 - i] = -u[8 - i]. Time
// sample n and overlap value n are at out[32 * n] and overlap[32 * n] (T wide).
template <typename T, typename LOAD, typename STORE>
inline void Imdct36(const T* in, const float* window, float* overlap, float* out, LOAD load, STORE store) {
  // cos and sin of pi / 72 (17 - 2i): the twiddles of the DCT-IV.
  static constexpr float kCos[9] = {0.73727734f, 0.79335334f, 0.84339145f, 0.88701083f, 0.92387953f,
                                    0.95371695f, 0.97629601f, 0.99144486f, 0.99904822f};
  static constexpr float kSin[9] = {0.67559021f, 0.60876143f, 0.53729961f, 0.46174861f, 0.38268343f,
                                    0.30070580f, 0.21643961f, 0.13052619f, 0.04361938f};
  T co[9], si[9];
  co[0] = -in[0];
  si[0] = in[17];
  for (int i = 0; i < 4; ++i) {
    si[8 - 2 * i] = in[4 * i + 1] - in[4 * i + 2];
    co[1 + 2 * i] = in[4 * i + 1] + in[4 * i + 2];
    si[7 - 2 * i] = in[4 * i + 4] - in[4 * i + 3];
    co[2 + 2 * i] = -(in[4 * i + 3] + in[4 * i + 4]);
  }
  Dct3Of9(co);
  Dct3Of9(si);
  // The sign flips on the odd outputs belong to the DCT-IV split and must come before the twiddle
  // rotation below, which mixes si with co.
  for (int i = 1; i < 9; i += 2) si[i] = -si[i];
  for (int i = 0; i < 9; ++i) {
    T high = co[i] * kSin[i] + si[i] * kCos[i];  // -u[9 + i]
    T low = co[i] * kCos[i] - si[i] * kSin[i];   // -u[8 - i]
    // An iteration touches overlap slots i and 17 - i. Both old values are loaded before the new
    // ones are stored, so the overlap can be updated in place; moving the last two stores up would
    // lose the previous block's half.
    store(out + 32 * i, load(overlap + 32 * i) - window[i] * high);
    store(out + 32 * (17 - i), load(overlap + 32 * (17 - i)) + window[17 - i] * high);
    store(overlap + 32 * i, window[18 + i] * low);
    store(overlap + 32 * (17 - i), window[35 - i] * low);
  }
}

inline float LoadFloat(const float* p) { return *p; }
inline void StoreFloat(float* p, float v) { *p = v; }

// The three 12-point IMDCTs of a short block (lines interleaved by window), windowed and
// overlapped into positions 6 to 29 of the 36, then as Imdct36 with the overlap. The 12-point
// IMDCT unfolds a 6-point DCT-IV u as x[n] = u[n + 3], -u[8 - n], -u[n - 9] for n < 3, < 9, < 12.
inline void ImdctShort(const float* in, const Layer3TABLES& t, float* overlap, float* out) {
  // Twelve samples per window start at 6, 12 and 18, so neighbouring windows overlap by six and
  // add up. Positions 0 to 5 and 30 to 35 stay zero, hence the += and -= on a cleared array.
  float y[36] = {};
  for (int w = 0; w < 3; ++w) {
    float u[6];
    for (int m = 0; m < 6; ++m) {
      float sum = 0.0f;
      for (int k = 0; k < 6; ++k) sum += in[3 * k + w] * t.dct4_6[m][k];
      u[m] = sum;
    }
    float* yw = y + 6 + 6 * w;
    const float* win = t.window_short;
    for (int n = 0; n < 3; ++n) yw[n] += win[n] * u[n + 3];
    for (int n = 3; n < 9; ++n) yw[n] -= win[n] * u[8 - n];
    for (int n = 9; n < 12; ++n) yw[n] -= win[n] * u[n - 9];
  }
  for (int n = 0; n < 18; ++n) {
    out[32 * n] = y[n] + overlap[32 * n];
    overlap[32 * n] = y[18 + n];
  }
}

}  // namespace

Layer3DECODER::Layer3DECODER() { Reset(); }

// Forgets all that links a frame to its predecessors. After it, a frame whose main data begins in
// an earlier frame yields no samples until the reservoir has filled again.
void Layer3DECODER::Reset() {
  std::memset(overlap_, 0, sizeof overlap_);
  reservoir_fill_ = 0;
  significant_[0] = significant_[1] = 576;
}

// Fills side_ and returns false for values that must not be decoded, yet still reads all fields. A
// granule takes 59 bits per channel for MPEG-1, so stereo needs 9 + 3 + 8 + 4 * 59 = 256 bits, the
// 32 bytes that DecodeFrame skips.
bool Layer3DECODER::ReadSideInfo(BitREADER& bits, const FrameHEADER& header, int channels) {
  bool lsf = header.version == 0;
  side_.main_data_begin = int(bits.GetBits(lsf ? 8 : 9));
  side_.private_bits = int(bits.GetBits(lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3)));
  if (!lsf)
    for (int ch = 0; ch < channels; ++ch)
      for (int band = 0; band < 4; ++band) side_.scfsi[ch][band] = int(bits.Get1Bit());
  bool valid = true;
  for (int gr = 0; gr < (lsf ? 1 : 2); ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      GranuleINFO& g = side_.granule[gr][ch];
      g.part2_3_length = int(bits.GetBits(12));
      g.big_values = int(bits.GetBits(9));
      g.global_gain = int(bits.GetBits(8));
      g.scalefac_compress = int(bits.GetBits(lsf ? 9 : 4));
      g.window_switching_flag = int(bits.Get1Bit());
      if (g.window_switching_flag) {
        g.block_type = int(bits.GetBits(2));
        g.mixed_block_flag = int(bits.Get1Bit());
        g.table_select[0] = int(bits.GetBits(5));
        g.table_select[1] = int(bits.GetBits(5));
        // With window switching two regions cover the spectrum: region0_count + region1_count + 2
        // = 22 selects the last boundary, 576, and the third region is left empty. The stream
        // sends no counts in this case, so they are set here.
        g.table_select[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblock_gain[w] = int(bits.GetBits(3));
        g.region0_count = g.block_type == 2 && !g.mixed_block_flag ? 8 : 7;
        g.region1_count = 20 - g.region0_count;
        // Window switching with a normal block is not a valid combination.
        if (g.block_type == 0) valid = false;
      } else {
        for (int r = 0; r < 3; ++r) g.table_select[r] = int(bits.GetBits(5));
        g.region0_count = int(bits.GetBits(4));
        g.region1_count = int(bits.GetBits(3));
        g.block_type = 0;
        g.mixed_block_flag = 0;
        g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
      }
      // For the lower frequencies there is no such bit; ReadLsfScaleFactors sets the flag later
      // when scalefac_compress is 500 or more.
      g.preflag = lsf ? 0 : int(bits.Get1Bit());
      g.scalefac_scale = int(bits.Get1Bit());
      g.count1table_select = int(bits.Get1Bit());
      // 288 pairs are 576 lines, the whole granule; a larger count cannot be real.
      if (g.big_values > 288) valid = false;
    }
  }
  return valid;
}

// Reads MPEG-1 scale factors at the start of the channel's main data. The order is band first,
// then window. The top band has no transmitted factor and is set to 0, so that no value from an
// earlier granule remains in it.
void Layer3DECODER::ReadScaleFactors(BitREADER& bits, int granule, int ch) {
  const GranuleINFO& g = *gr_[ch];
  int slen1 = kSlen1[g.scalefac_compress & 15];
  int slen2 = kSlen2[g.scalefac_compress & 15];
  if (IsShort(g)) {
    int band = 0;
    if (g.mixed_block_flag) {
      for (int b = 0; b < 8; ++b) scalefac_long_[ch][b] = int(bits.GetBits(slen1));
      band = 3;
    }
    for (; band < 12; ++band) {
      int slen = band < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) scalefac_short_[ch][w][band] = int(bits.GetBits(slen));
    }
    for (int w = 0; w < 3; ++w) scalefac_short_[ch][w][12] = 0;
  } else {
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
      // In the second granule a set scfsi flag means the group is shared: no bits are read and the
      // values left by the first granule stay in use. scalefac_long_ must therefore not be cleared
      // between granules.
      if (granule != 0 && side_.scfsi[ch][group]) continue;
      int slen = group < 2 ? slen1 : slen2;
      for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b)
        scalefac_long_[ch][b] = int(bits.GetBits(slen));
    }
    scalefac_long_[ch][21] = scalefac_long_[ch][22] = 0;
  }
}

// Lower-frequency variant: the 9-bit scalefac_compress packs up to four bit widths as mixed-radix
// digits, and its range chooses the row of kLsfBandCounts. The illegal-position arrays have no
// channel index; channel 1 is read last, so they hold its limits when ProcessStereo uses them.
void Layer3DECODER::ReadLsfScaleFactors(BitREADER& bits, const FrameHEADER& header, int ch) {
  GranuleINFO& g = side_.granule[0][ch];
  int sfc = g.scalefac_compress;
  int slen[4] = {0, 0, 0, 0};
  int block;
  // In the right channel of an intensity-coded frame these values double as stereo positions and
  // use a different packing.
  bool intensity_channel = ch == 1 && header.mode == 1 && (header.mode_extension & 1);
  if (!intensity_channel) {
    if (sfc < 400) {
      // For example 235 is 14 * 16 + 11: 14 splits into 2 and 4, 11 into 2 and 3, so the widths
      // are 2, 4, 2 and 3 bits.
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      block = 0;
    } else if (sfc < 500) {
      // With 450 the remainder is 50: 12 splits into 2 and 2, the low two bits give 2, and the
      // fourth group has no values.
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5;
      slen[1] = (sfc >> 2) % 5;
      slen[2] = sfc & 3;
      block = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      block = 2;
      g.preflag = 1;
    }
  } else {
    // The low bit is not part of the widths; ProcessStereo reads it as the choice of attenuation
    // step. With 200 the rest is 100, which splits into 2, 4 and 4 bits.
    int isc = sfc >> 1;
    if (isc < 180) {
      slen[0] = isc / 36;
      slen[1] = (isc % 36) / 6;
      slen[2] = (isc % 36) % 6;
      block = 3;
    } else if (isc < 244) {
      isc -= 180;
      slen[0] = (isc % 64) >> 4;
      slen[1] = (isc % 16) >> 2;
      slen[2] = isc % 4;
      block = 4;
    } else {
      isc -= 244;
      slen[0] = isc / 3;
      slen[1] = isc % 3;
      block = 5;
    }
  }
  // The counts of a row add up to 21 for long, 36 for short (12 bands of 3 windows) and 33 for
  // mixed blocks (6 long values and 9 bands of 3), so the 45 slots are enough.
  int kind = IsShort(g) ? (g.mixed_block_flag ? 2 : 1) : 0;
  int values[45] = {};
  // The largest value of a width marks an illegal intensity position, 7 for 3 bits. The entry -1
  // matches no value that can be read.
  int maxima[45] = {};
  int n = 0;
  for (int group = 0; group < 4; ++group) {
    for (int i = 0; i < kLsfBandCounts[block][kind][group] && n < 45; ++i, ++n) {
      values[n] = int(bits.GetBits(slen[group]));
      // With no bits the position is 0, which is a valid one.
      maxima[n] = slen[group] ? (1 << slen[group]) - 1 : -1;
    }
  }
  // The flat list is handed out again in stream order: long bands first, then the windows of each
  // short band side by side.
  n = 0;
  if (kind == 0) {
    for (int b = 0; b < 21; ++b, ++n) {
      scalefac_long_[ch][b] = values[n];
      illegal_long_[b] = maxima[n];
    }
    scalefac_long_[ch][21] = scalefac_long_[ch][22] = 0;
    illegal_long_[21] = illegal_long_[22] = illegal_long_[20];
  } else {
    int band = 0;
    if (kind == 2) {
      for (int b = 0; b < 6; ++b, ++n) {
        scalefac_long_[ch][b] = values[n];
        illegal_long_[b] = maxima[n];
      }
      band = 3;
    }
    for (; band < 12; ++band)
      for (int w = 0; w < 3; ++w, ++n) {
        scalefac_short_[ch][w][band] = values[n];
        illegal_short_[band] = maxima[n];
      }
    for (int w = 0; w < 3; ++w) scalefac_short_[ch][w][12] = 0;
    illegal_short_[12] = illegal_short_[11];
  }
}

// Turns gain and scale factors into a list of band ends and multipliers in the order the lines are
// coded. The list is shared by the channels, so this must run after a channel's scale factors are
// read and before its DecodeHuffman, with no other channel in between.
void Layer3DECODER::ComputeBandScales(int ch) {
  const Layer3TABLES& t = Tables();
  const GranuleINFO& g = *gr_[ch];
  const float gain = t.gain[g.global_gain & 255];
  const int shift = g.scalefac_scale;
  const int* long_bands = kLongBands[table_index_];
  const int* short_bands = kShortBands[table_index_];
  int first_short = 0;
  int long_limit = 576;
  if (IsShort(g)) {
    long_limit = g.mixed_block_flag ? 36 : 0;
    first_short = g.mixed_block_flag ? 3 : 0;
  }
  int n = 0;
  for (int band = 0; band < 22 && long_bands[band] < long_limit; ++band, ++n) {
    // The index counts steps of 2^(-1/2), doubled by scalefac_scale: factor 3 with pretab 2 and
    // shift 1 gives 10, a multiplier of 2^-5.
    int index = (scalefac_long_[ch][band] + (g.preflag ? kPretab[band] : 0)) << shift;
    band_end_[n] = int16_t(std::min(long_bands[band + 1], long_limit));
    band_scale_[n] = gain * t.pow2_half[std::min(index, 127)];
  }
  if (long_limit < 576) {
    for (int band = first_short; band < 13; ++band) {
      int width = short_bands[band + 1] - short_bands[band];
      int start = short_bands[band] * 3;
      for (int w = 0; w < 3; ++w, ++n) {
        // A step of subblock gain is four half-powers, a factor of 1/4 for the whole window.
        int index = (scalefac_short_[ch][w][band] << shift) + g.subblock_gain[w] * 4;
        band_end_[n] = int16_t(start + (w + 1) * width);
        band_scale_[n] = gain * t.pow2_half[std::min(index, 127)];
      }
    }
  }
  // Every pair and quadruple finds its band before the end.
  band_end_[n] = 576;
  band_scale_[n] = 0.0f;
}

// Decodes pairs up to big_values and then quadruples until part2_3_end, a bit position in the
// reader, and writes the lines already requantized as sign * |v|^(4/3) * scale. Lines after the
// last quadruple kept are cleared, so later steps can rely on zeros there.
void Layer3DECODER::DecodeHuffman(BitREADER& reader, int ch, size_t part2_3_end) {
  const Layer3TABLES& t = Tables();
  const GranuleINFO& g = *gr_[ch];
  const int* long_bands = kLongBands[table_index_];
  int big = std::min(g.big_values * 2, 576);
  int region1, region2;
  if (IsShort(g)) {
    region1 = 36;
    region2 = 576;
  } else {
    region1 = long_bands[std::min(g.region0_count + 1, 22)];
    region2 = long_bands[std::min(g.region0_count + g.region1_count + 2, 22)];
  }
  float* out = lines_[ch];
  const float* pow43 = t.pow43;
  BitCACHE bits(reader);
  // Band boundaries are even, so a pair never straddles one.
  int band = 0;
  int band_end = band_end_[0];
  float scale = band_scale_[0];
  // Moves forward through the band list and cannot go back, so lines must be visited in rising
  // order. The loop stops because line stays below 576, the end of the final entry.
  auto find_band = [&](int line) {
    while (line >= band_end) {
      ++band;
      band_end = band_end_[band];
      scale = band_scale_[band];
    }
  };
  auto requantize = [&](int v, uint32_t sign) {
    float x = pow43[v] * scale;
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    // Flips the float's sign bit directly, which avoids a branch on a bit that cannot be
    // predicted.
    u ^= sign << 31;
    std::memcpy(&x, &u, sizeof u);
    return x;
  };
  int line = 0;
  // Region boundaries may lie beyond the coded pairs, so they are cut at big; a region that starts
  // past it runs no iterations.
  const int limits[3] = {std::min(region1, big), std::min(region2, big), big};
  for (int region = 0; region < 3; ++region) {
    const HuffmanTREE& tree = HuffmanTREE::Table(g.table_select[region]);
    const int limit = limits[region];
    // A table without entries codes zeros and takes no bits from the stream.
    if (!tree.entries) {
      for (; line < limit; ++line) out[line] = 0.0f;
      continue;
    }
    const int linbits = tree.linbits;
    if (!linbits) {
      // Without escapes a pair takes at most 21 bits (a code of 19 and two signs), so one refill
      // serves two pairs.
      for (; line < limit; line += 2) {
        find_band(line);
        bits.Ensure(21);
        const uint32_t v = tree.DecodeValue(bits);
        const int x = int(v >> 4), y = int(v & 15);
        out[line] = x ? requantize(x, bits.Get1Bit()) : 0.0f;
        out[line + 1] = y ? requantize(y, bits.Get1Bit()) : 0.0f;
      }
      continue;
    }
    // A code of 19 bits, two escapes and two signs: at most 47 bits with the widest escapes.
    const int pair_bits = 21 + 2 * linbits;
    for (; line < limit; line += 2) {
      find_band(line);
      bits.Ensure(pair_bits);
      uint32_t v = tree.DecodeValue(bits);
      int x = int(v >> 4), y = int(v & 15);
      float fx = 0.0f, fy = 0.0f;
      if (x) {
        // The value 15 is an escape: with 4 linbits reading 10 the magnitude is 25. The stream
        // order is extra bits of x, sign of x, then the same for y, so these reads must not be
        // regrouped.
        if (x == 15) x += int(bits.Get(linbits));
        fx = requantize(x, bits.Get1Bit());
      }
      if (y) {
        if (y == 15) y += int(bits.Get(linbits));
        fy = requantize(y, bits.Get1Bit());
      }
      out[line] = fx;
      out[line + 1] = fy;
    }
  }
  const HuffmanTREE& quad = HuffmanTREE::Table(32 + g.count1table_select);
  // Lines of a quad that runs past this granule's bits are written and then cleared with the rest
  // below: they are not part of the data.
  while (line + 4 <= 576 && bits.Position() < part2_3_end) {
    bits.Ensure(10);  // a code of 6 bits and four signs
    const uint32_t q = quad.DecodeValue(bits);
    find_band(line);
    if (line + 4 <= band_end) {
      // One band: each line is 0 or +-|1| x scale, with a sign bit only where it is not 0; no
      // branch on the bits, which are as good as random.
      const float one = pow43[1] * scale;
      for (int i = 0; i < 4; ++i) {
        const uint32_t nonzero = (q >> (3 - i)) & 1;
        // The next bit is a sign only if the line is not zero. Otherwise the mask drops it and
        // Skip(0) leaves it for the following line.
        const uint32_t sign = bits.Peek(1) & nonzero;
        bits.Skip(int(nonzero));
        float x = one * float(nonzero);
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        u ^= sign << 31;
        std::memcpy(&x, &u, sizeof u);
        out[line + i] = x;
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        find_band(line + i);
        out[line + i] = (q >> (3 - i)) & 1 ? requantize(1, bits.Get1Bit()) : 0.0f;
      }
    }
    // Leaving before line advances puts the four lines just written into the range that is cleared
    // below.
    if (bits.Position() > part2_3_end) break;
    line += 4;
  }
  // An upper bound: lines from here on are zero, though some below may be zero too.
  significant_[ch] = line;
  for (int i = line; i < 576; ++i) out[i] = 0.0f;
  reader.SetBitPosition(bits.Position());
}

// Rebuilds left and right in place from joint-stereo data. It needs both channels of the granule
// decoded, since the intensity region is found from where the right channel's lines end.
void Layer3DECODER::ProcessStereo(const FrameHEADER& header) {
  if (channels_ != 2) return;
  int significant = std::max(significant_[0], significant_[1]);
  // Mixing can make a line non-zero in both channels if it was so in one, so both take the larger
  // bound.
  significant_[0] = significant_[1] = significant;
  if (header.mode != 1 || header.mode_extension == 0) return;
  const Layer3TABLES& t = Tables();
  const bool ms = header.mode_extension & 2;
  const bool intensity = header.mode_extension & 1;
  const bool lsf = header.version == 0;
  float* left = lines_[0];
  float* right = lines_[1];

  // Intensity position of every line: -1 outside the intensity region or at an illegal position.
  int8_t position[576];
  std::memset(position, -1, sizeof position);
  if (intensity) {
    const GranuleINFO& g = *gr_[1];
    const int* long_bands = kLongBands[table_index_];
    const int* short_bands = kShortBands[table_index_];
    auto illegal = [&](int pos, int max) { return lsf ? pos == max : pos >= 7; };
    // Equal weights on both sides: ratio 1 for MPEG-1, factors 1 and 1 for the lower frequencies.
    const int centre = lsf ? 0 : 3;
    auto mark = [&](int from, int to, int pos, int max) {
      // An illegal position leaves the lines at -1, and they are then treated as mid/side or plain
      // stereo.
      if (illegal(pos, max)) return;
      for (int i = from; i < to && i < 576; ++i) position[i] = int8_t(std::min(pos, 127));
    };
    auto long_region = [&](int line_limit, int band_limit) {
      int last = -1;
      for (int i = line_limit - 1; i >= 0; --i)
        if (right[i] != 0.0f) {
          last = i;
          break;
        }
      int band = 0;
      while (band < band_limit && long_bands[band] <= last) ++band;
      for (int first = band; band < band_limit; ++band) {
        // Band 21 has no scale factor: it takes the position of band 20 when that band is in the
        // region, else the centre position.
        if (band == 21 && first == 21)
          mark(long_bands[21], long_bands[22], centre, -1);
        else
          mark(long_bands[band], long_bands[band + 1], scalefac_long_[1][std::min(band, 20)],
               illegal_long_[std::min(band, 20)]);
      }
    };
    if (IsShort(g)) {
      int first = g.mixed_block_flag ? 3 : 0;
      bool short_all_zero = true;
      for (int w = 0; w < 3; ++w) {
        // Each window has its own boundary. The value first - 1 means that the window has no
        // non-zero line, so all its short bands are intensity coded.
        int last_band = first - 1;
        for (int band = 12; band >= first; --band) {
          int width = short_bands[band + 1] - short_bands[band];
          int start = short_bands[band] * 3 + w * width;
          bool nonzero = false;
          for (int i = start; i < start + width; ++i) nonzero |= right[i] != 0.0f;
          if (nonzero) {
            last_band = band;
            break;
          }
        }
        if (last_band >= first) short_all_zero = false;
        for (int band = last_band + 1; band < 13; ++band) {
          int width = short_bands[band + 1] - short_bands[band];
          int start = short_bands[band] * 3 + w * width;
          // Band 12 as band 21 of long blocks.
          if (band == 12 && last_band == 11)
            mark(start, start + width, centre, -1);
          else
            mark(start, start + width, scalefac_short_[1][w][std::min(band, 11)], illegal_short_[std::min(band, 11)]);
        }
      }
      if (g.mixed_block_flag && short_all_zero) long_region(36, lsf ? 6 : 8);
    } else {
      long_region(576, 22);
    }
  }

  constexpr float kRoot2Half = 0.70710677f;
  const int io_type = gr_[1]->scalefac_compress & 1;
  for (int i = 0; i < 576; ++i) {
    int pos = position[i];
    float l = left[i], r = right[i];
    if (pos < 0) {
      if (ms) {
        left[i] = (l + r) * kRoot2Half;
        right[i] = (l - r) * kRoot2Half;
      }
    } else if (!lsf) {
      // In the intensity region both outputs come from the left channel, which carries the shared
      // signal.
      left[i] = l * t.is_left[std::min(pos, 6)];
      right[i] = l * t.is_right[std::min(pos, 6)];
    } else {
      // Odd positions lower the left side and even ones the right. With position 3 and type 1, the
      // left factor is step 2, 2^-1 = 0.5, and the right stays at 1.
      float kl = 1.0f, kr = 1.0f;
      if (pos & 1)
        kl = t.lsf_io[io_type][std::min((pos + 1) / 2, 31)];
      else if (pos)
        kr = t.lsf_io[io_type][std::min(pos / 2, 31)];
      left[i] = l * kl;
      right[i] = l * kr;
    }
  }
  if (intensity) significant_[0] = significant_[1] = 576;
}

// Takes one channel from lines_ to subband samples in time_, stored as 18 slots of 32 subbands,
// and updates its overlap. It must run once per granule for a channel that is output, in stream
// order, because each call consumes the overlap of the one before.
void Layer3DECODER::ReorderAntialiasHybrid(int ch) {
  const Layer3TABLES& t = Tables();
  const GranuleINFO& g = *gr_[ch];
  const int significant = significant_[ch];
  float* x = lines_[ch];
  // Subbands above `active` hold zero lines: their IMDCT is zero and only the overlap remains.
  int active;
  int alias_boundaries;
  if (IsShort(g)) {
    // Reordering keeps every line inside its band.
    const int* short_bands = kShortBands[table_index_];
    // The limit is the end of the last band that starts below significant. At 44.1 kHz, 40 lines
    // reach into band 3, which ends at 48, so (48 + 17) / 18 = 3 subbands are active.
    int limit = g.mixed_block_flag ? std::min(significant, 36) : 0;
    for (int band = g.mixed_block_flag ? 3 : 0; band < 13 && 3 * short_bands[band] < significant; ++band)
      limit = 3 * short_bands[band + 1];
    active = (limit + 17) / 18;
    alias_boundaries = g.mixed_block_flag ? 1 : 0;
    if (g.mixed_block_flag) active = std::max(active, 2);
    const int16_t* reorder = t.reorder[table_index_];
    const int from = g.mixed_block_flag ? 36 : 0;
    // The reordering is a permutation and cannot overwrite its own source, so it goes to a work
    // buffer. Lines beyond 18 * active are not written there and must not be read.
    float* r = work_;
    if (from) std::memcpy(r, x, size_t(from) * sizeof(float));
    for (int i = from; i < 18 * active; ++i) r[i] = x[reorder[i]];
    x = r;
  } else {
    // Antialiasing spreads up to eight lines into the subband above, hence the extra active one.
    // 100 lines fill 6 subbands, use 6 boundaries and make 7 active.
    int subbands = (significant + 17) / 18;
    alias_boundaries = std::min(31, subbands);
    active = std::min(32, subbands + 1);
  }
  for (int b = 1; b <= alias_boundaries; ++b) {
    float* p = x + 18 * b;
#if defined(__SSE2__)
    // The eight butterflies four at a time; the lines below the boundary run backwards.
    for (int k = 0; k < 8; k += 4) {
      const __m128 cs = _mm_loadu_ps(t.cs + k), ca = _mm_loadu_ps(t.ca + k);
      __m128 below = _mm_loadu_ps(p - 4 - k);
      __m128 a = _mm_shuffle_ps(below, below, _MM_SHUFFLE(0, 1, 2, 3));  // p[-1 - k] ... p[-4 - k]
      __m128 c = _mm_loadu_ps(p + k);
      __m128 new_a = _mm_sub_ps(_mm_mul_ps(a, cs), _mm_mul_ps(c, ca));
      __m128 new_c = _mm_add_ps(_mm_mul_ps(c, cs), _mm_mul_ps(a, ca));
      _mm_storeu_ps(p - 4 - k, _mm_shuffle_ps(new_a, new_a, _MM_SHUFFLE(0, 1, 2, 3)));
      _mm_storeu_ps(p + k, new_c);
    }
#else
    for (int k = 0; k < 8; ++k) {
      // Both inputs are read before either is written, because each result depends on both.
      float a = p[-1 - k], c = p[k];
      p[-1 - k] = a * t.cs[k] - c * t.ca[k];
      p[k] = c * t.cs[k] + a * t.ca[k];
    }
#endif
  }
  float* overlap = overlap_[ch];
  float* out = time_[ch];
  int sb = 0;
  // This path needs one window for all subbands. Blocks with the mixed flag take the other branch,
  // where the first two subbands have their own window.
  if (!IsShort(g) && !(g.window_switching_flag && g.mixed_block_flag)) {
    // Four subbands at a time; those past `active` have zero lines and give the overlap.
    const float* window = t.window_long[g.window_switching_flag ? g.block_type : 0];
    // active is at most 32, so rounding up to a multiple of four stays within the 32 subbands.
    for (; sb < active; sb += 4) {
      Lanes in[18];
      const float* lines = x + 18 * sb;
      int k = 0;
#if defined(__SSE2__)
      for (; k < 16; k += 4) {
        __m128 r0 = _mm_loadu_ps(lines + k), r1 = _mm_loadu_ps(lines + 18 + k);
        __m128 r2 = _mm_loadu_ps(lines + 36 + k), r3 = _mm_loadu_ps(lines + 54 + k);
        // Turns four rows of one subband each into vectors holding the same line of four subbands,
        // the layout Imdct36 works on; the last two lines are gathered one by one.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        in[k] = Lanes(r0);
        in[k + 1] = Lanes(r1);
        in[k + 2] = Lanes(r2);
        in[k + 3] = Lanes(r3);
      }
#endif
      for (; k < 18; ++k) in[k] = Lanes{lines[k], lines[18 + k], lines[36 + k], lines[54 + k]};
      Imdct36(in, window, overlap + sb, out + sb, LoadLanes, StoreLanes);
    }
  } else {
    // Mixed blocks: the first two subbands are long blocks of type 0.
    for (; sb < active; ++sb) {
      int block = sb < 2 && g.mixed_block_flag ? 0 : g.block_type;
      if (block == 2)
        ImdctShort(x + 18 * sb, t, overlap + sb, out + sb);
      else
        Imdct36(x + 18 * sb, t.window_long[block], overlap + sb, out + sb, LoadFloat, StoreFloat);
    }
  }
  for (int n = 0; n < 18; ++n) {
    // sb is now the first subband not transformed. Its output is the old overlap alone, and
    // clearing that overlap stands for the zero second half.
    for (int i = sb; i < 32; ++i) {
      out[32 * n + i] = overlap[32 * n + i];
      overlap[32 * n + i] = 0.0f;
    }
  }
  // Frequency inversion: the odd samples of the odd subbands change sign.
  for (int n = 1; n < 18; n += 2)
    for (int i = 1; i < 32; i += 2) out[32 * n + i] = -out[32 * n + i];
}

// Returns the samples per channel. A result of 0 has two different outcomes: invalid side
// information clears the decoder state, while a frame whose earlier main data is absent leaves it
// alone and still adds its bytes to the reservoir.
int Layer3DECODER::DecodeFrame(InputSTREAM& stream, const FrameHEADER& header, PolyphaseFILTER* filters,
                               int channel_selection, int16_t* pcm) {
  const bool lsf = header.version == 0;
  channels_ = header.Channels();
  // Version 0 uses rows 0 to 2 of the band tables, other versions rows 3 to 5; the check below
  // keeps the index inside the tables.
  table_index_ = header.frequency_index + (lsf ? 0 : 3);
  if (table_index_ < 0 || table_index_ > 5) return 0;
  BitREADER& bits = stream.Bits();
  size_t side_start = bits.BitPosition() / 8;
  bool valid = ReadSideInfo(bits, header, channels_);

  const uint8_t* body = stream.FrameBody();
  size_t body_bytes = stream.FrameBodyBytes();
  size_t main_offset = side_start + size_t(lsf ? (channels_ == 1 ? 9 : 17) : (channels_ == 1 ? 17 : 32));
  // A body too short to reach the main data contributes no bytes instead of wrapping the unsigned
  // subtraction.
  size_t slots = main_offset < body_bytes ? body_bytes - main_offset : 0;
  // At most 2048 bytes are kept from before, so the buffer must hold those, this frame's main data
  // and the reader's padding.
  std::memcpy(reservoir_ + reservoir_fill_, body + main_offset, slots);
  size_t total = size_t(reservoir_fill_) + slots;
  // Zeroed padding gives a reader that looks ahead defined bits instead of leftovers from an
  // earlier frame.
  std::memset(reservoir_ + total, 0, BitREADER::kPaddingBytes);

  int begin = side_.main_data_begin;
  int granules = lsf ? 1 : 2;
  int samples = 0;
  if (valid) {
    // Granules that claim more bits than the main data holds mark a damaged frame.
    size_t claimed = 0;
    for (int gr = 0; gr < granules; ++gr)
      for (int ch = 0; ch < channels_; ++ch) claimed += size_t(side_.granule[gr][ch].part2_3_length);
    if (claimed > (size_t(begin) + slots) * 8) valid = false;
  }
  // The main data may begin up to 511 bytes before this frame's own bytes. If the reservoir holds
  // fewer, as after a Reset, nothing is decoded but the bytes are still kept for the next frames.
  if (valid && begin <= reservoir_fill_) {
    BitREADER main;
    // With 2048 bytes held and begin at 100, reading starts at offset 1948 and runs on into the
    // bytes just appended.
    main.Reset(reservoir_ + (reservoir_fill_ - begin), size_t(begin) + slots);
    int out_channels = channel_selection == 0 ? channels_ : 1;
    for (int gr = 0; gr < granules; ++gr) {
      for (int ch = 0; ch < channels_; ++ch) {
        // The later steps reach the granule through this pointer, so it must be set before any of
        // them runs.
        gr_[ch] = &side_.granule[gr][ch];
        size_t part2_start = main.BitPosition();
        if (lsf)
          ReadLsfScaleFactors(main, header, ch);
        else
          ReadScaleFactors(main, gr, ch);
        // part2_3_length counts the scale factors as well as the Huffman bits, so the end is
        // measured from before the scale factors.
        size_t end = part2_start + size_t(gr_[ch]->part2_3_length);
        ComputeBandScales(ch);
        DecodeHuffman(main, ch, end);
        // Goes to the declared end whatever the decoder consumed, which skips stuffing bits and
        // keeps the next channel or granule in step.
        main.SetBitPosition(end);
      }
      // Runs even when one channel is output, because that channel may need both to be rebuilt.
      ProcessStereo(header);
      int16_t* dst = pcm + size_t(gr) * 576 * size_t(out_channels);
      if (out_channels == 2) {
        ReorderAntialiasHybrid(0);
        ReorderAntialiasHybrid(1);
        PolyphaseFILTER::CalculateStereoPcm(filters, time_[0], time_[1], 18, dst);
      } else {
        // Selection 2 takes the right channel if there is one; other single-channel selections and
        // mono streams use channel 0.
        int ch = channel_selection == 2 && channels_ == 2 ? 1 : 0;
        ReorderAntialiasHybrid(ch);
        filters[0].CalculatePcm(time_[ch], 18, dst, 1);
      }
    }
    samples = granules * 576;
  }
  if (!valid) {
    // The main data of a damaged frame cannot be trusted: frames that begin in it are skipped,
    // and the output starts afresh as after a seek.
    Reset();
    filters[0].Reset();
    filters[1].Reset();
    return 0;
  }
  // Keep the tail of the main data for the frames that begin in it.
  size_t keep = std::min<size_t>(total, 2048);
  // The ranges can overlap, which memmove allows. 2048 bytes cover the largest main_data_begin,
  // 511, several times over.
  std::memmove(reservoir_, reservoir_ + (total - keep), keep);
  reservoir_fill_ = int(keep);
  return samples;
}

}  // namespace auradec
