#include "mp3lib/layer12.h"

#include <cmath>

namespace auradec {

namespace {

struct QuantCLASS {
  int steps;
  int bits;      // code length: one grouped code of three samples, or each sample
  bool grouped;
};

constexpr QuantCLASS kClasses[17] = {
    {3, 5, true},    {5, 7, true},    {7, 3, false},    {9, 10, true},    {15, 4, false},
    {31, 5, false},  {63, 6, false},  {127, 7, false},  {255, 8, false},  {511, 9, false},
    {1023, 10, false}, {2047, 11, false}, {4095, 12, false}, {8191, 13, false},
    {16383, 14, false}, {32767, 15, false}, {65535, 16, false}};

// Quantization class of each allocation code (code 0 means no samples), by subband range.
struct AllocROW {
  int last_subband;
  int bits;
  // Index into kClasses by allocation code, -1 for none. A row that reads fewer bits uses only the
  // first 2^bits places.
  int classes[16];
};
constexpr AllocROW kHighRate[] = {  // Tables 3-B.2a and b
    {2, 4, {-1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {10, 4, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
    {22, 3, {-1, 0, 1, 2, 3, 4, 5, 16}},
    {29, 2, {-1, 0, 1, 16}}};
constexpr AllocROW kLowRate[] = {  // Tables 3-B.2c and d
    {1, 4, {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {11, 3, {-1, 0, 1, 3, 4, 5, 6, 7}}};
constexpr AllocROW kLowFrequency[] = {  // ISO/IEC 13818-3 Table B.1
    {3, 4, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {10, 3, {-1, 0, 1, 3, 4, 5, 6, 7}},
    {29, 2, {-1, 0, 1, 3}}};

// The last row is returned without a test and so serves all remaining subbands. With 30 subbands
// in an MPEG-1 stream, subband 15 falls in the third row and has 3 allocation bits.
const AllocROW& RowFor(const FrameHEADER& header, int subband) {
  const AllocROW* rows = header.version == 0 ? kLowFrequency : header.subbands <= 12 ? kLowRate : kHighRate;
  int count = header.version == 0 ? 3 : header.subbands <= 12 ? 2 : 4;
  for (int i = 0; i < count - 1; ++i)
    if (subband <= rows[i].last_subband) return rows[i];
  return rows[count - 1];
}

struct ScaleTABLE {
  float values[64];
  ScaleTABLE() {
    // Three steps halve the factor: index 0 gives 2.0, index 3 gives 1.0 and index 6 gives 0.5.
    // Index 63 lies outside the series and silences.
    for (int i = 0; i < 63; ++i) values[i] = float(std::pow(2.0, 1.0 - i / 3.0));
    values[63] = 0.0f;
  }
};
const ScaleTABLE kScale;

// A code of a quantizer with `steps` levels as a fraction in (-1, 1).
inline float Requantize(uint32_t code, int steps) {
  // 2 code - (steps - 1) is below 2^17 in magnitude, so exact as a float.
  return float(2 * int32_t(code) - (steps - 1)) / float(steps);
}

// The three fractions of every grouped code of 3, 5 and 9 steps, codes past the last group
// (which no encoder writes) included.
struct GroupedTABLES {
  // The sizes are 2^5, 2^7 and 2^10, matching the code lengths in kClasses, so a code read from
  // the stream cannot index past its table.
  float steps3[32][3];
  float steps5[128][3];
  float steps9[1024][3];
  GroupedTABLES() {
    auto fill = [](float (*table)[3], int codes, int steps) {
      for (int c = 0; c < codes; ++c) {
        uint32_t rest = uint32_t(c);
        for (int i = 0; i < 3; ++i) {
          // The first sample is the lowest digit in base `steps`: code 5 with 3 steps has the
          // digits 2, 1, 0 and gives 2/3, 0 and -2/3.
          table[c][i] = Requantize(rest % uint32_t(steps), steps);
          rest /= uint32_t(steps);
        }
      }
    };
    fill(steps3, 32, 3);
    fill(steps5, 128, 5);
    fill(steps9, 1024, 9);
  }
  const float* For(int steps) const { return steps == 3 ? &steps3[0][0] : steps == 5 ? &steps5[0][0] : &steps9[0][0]; }
};

const GroupedTABLES& Grouped() {
  static const GroupedTABLES tables;
  return tables;
}
// Built when the library loads, so that no decode thread races the first use.
[[maybe_unused]] const GroupedTABLES& kLoadTimeGrouped = Grouped();

}  // namespace

float Layer12ScaleFactor(int index) { return kScale.values[index & 63]; }

int DecodeLayer12Frame(InputSTREAM& stream, const FrameHEADER& header, CrcCHECK* crc,
                       PolyphaseFILTER* filters, int channel_selection, int16_t* pcm) {
  BitREADER& bits = stream.Bits();
  const int channels = header.Channels();
  const int subbands = header.layer == 1 ? 32 : header.subbands;
  // Outside joint stereo the bound equals the subband count, so the shared branches below are not
  // taken.
  const int bound = header.mode == 1 ? std::min(header.bound, subbands) : subbands;
  const int out_channels = channels == 2 && channel_selection == 0 ? 2 : 1;
  // Which coded channel feeds output channel 0 and 1.
  const int source[2] = {channels == 2 && channel_selection == 2 ? 1 : 0, 1};
  // Used just for the fields under the checksum; scale factors and samples are read directly from
  // the bit reader.
  auto read = [&](int n) {
    uint32_t v = bits.GetBits(n);
    if (crc) crc->AddBits(v, n);
    return int(v);
  };

  int allocation[2][32] = {};
  int scale[2][32][3] = {};

  if (header.layer == 1) {
    for (int sb = 0; sb < 32; ++sb) {
      if (sb < bound) {
        for (int ch = 0; ch < channels; ++ch) allocation[ch][sb] = read(4);
      } else {
        // One code is stored for both channels, so that the loops below still read a scale factor
        // for each of them.
        allocation[0][sb] = allocation[1][sb] = read(4);
      }
    }
    // Leaves before pcm or the filters are touched; the caller sees a frame without samples.
    if (crc && crc->Value() != header.checksum) return 0;
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (allocation[ch][sb]) scale[ch][sb][0] = int(bits.GetBits(6));
    int16_t* dst = pcm;
    for (int s = 0; s < 12; ++s) {
      float values[2][32] = {};
      for (int sb = 0; sb < 32; ++sb) {
        int coded = sb < bound ? channels : 1;
        for (int ch = 0; ch < coded; ++ch) {
          int a = allocation[ch][sb];
          if (!a) continue;
          // Allocation a means samples of a + 1 bits: a = 2 gives 3 bits and 2^3 - 1 = 7 steps.
          int nb = a + 1;
          uint32_t q = bits.GetBits(nb);
          // Allocation 15 is forbidden: its samples are read and count as silence.
          float v = a == 15 ? 0.0f : Requantize(q, (1 << nb) - 1);
          if (coded == 1 && channels == 2) {
            values[0][sb] = v * Layer12ScaleFactor(scale[0][sb][0]);
            values[1][sb] = v * Layer12ScaleFactor(scale[1][sb][0]);
          } else {
            values[ch][sb] = v * Layer12ScaleFactor(scale[ch][sb][0]);
          }
        }
      }
      // A single output channel runs through filters[0], even when the right channel is the one
      // selected.
      if (out_channels == 2)
        PolyphaseFILTER::CalculateStereoPcm(filters, values[0], values[1], 1, dst);
      else
        filters[0].CalculatePcm(values[source[0]], 1, dst, 1);
      dst += 32 * out_channels;
    }
    return 384;
  }

  // Layer II.
  int scfsi[2][32] = {};
  for (int sb = 0; sb < subbands; ++sb) {
    int nbal = RowFor(header, sb).bits;
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) allocation[ch][sb] = read(nbal);
    } else {
      allocation[0][sb] = allocation[1][sb] = read(nbal);
    }
  }
  // Selections exist only for subbands with an allocation, so the allocations must be complete
  // before this loop.
  for (int sb = 0; sb < subbands; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb]) scfsi[ch][sb] = read(2);
  if (crc && crc->Value() != header.checksum) return 0;
  for (int sb = 0; sb < subbands; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (!allocation[ch][sb]) continue;
      int* s = scale[ch][sb];
      // The selection tells which of the three parts share a scale factor. Each case fills all
      // three places, so the synthesis loop can index by part without knowing the selection.
      switch (scfsi[ch][sb]) {
        case 0:
          s[0] = int(bits.GetBits(6));
          s[1] = int(bits.GetBits(6));
          s[2] = int(bits.GetBits(6));
          break;
        case 1:
          s[0] = s[1] = int(bits.GetBits(6));
          s[2] = int(bits.GetBits(6));
          break;
        case 2:
          s[0] = s[1] = s[2] = int(bits.GetBits(6));
          break;
        default:
          s[0] = int(bits.GetBits(6));
          s[1] = s[2] = int(bits.GetBits(6));
          break;
      }
    }
  }
  // Per subband and coded channel: the quantizer class and the scale factor of each part.
  const QuantCLASS* quantizer[2][32] = {};
  float factor[2][32][3] = {};
  for (int sb = 0; sb < subbands; ++sb) {
    const AllocROW& row = RowFor(header, sb);
    int coded = sb < bound ? channels : 1;
    for (int ch = 0; ch < coded; ++ch) {
      int a = allocation[ch][sb];
      int class_index = a ? row.classes[a & 15] : -1;
      // A pointer left null marks a subband without samples, for which the sample loop reads no
      // bits.
      if (class_index >= 0) quantizer[ch][sb] = &kClasses[class_index];
    }
    for (int ch = 0; ch < channels; ++ch)
      for (int part = 0; part < 3; ++part) factor[ch][sb][part] = Layer12ScaleFactor(scale[ch][sb][part]);
  }
  const GroupedTABLES& grouped = Grouped();
  // From here on the samples are read through the cache; `bits` gets its new position at the end.
  BitCACHE samples(bits);
  int16_t* dst = pcm;
  // The four granules of a part (12 time slots) are synthesized together.
  for (int part = 0; part < 3; ++part) {
    // Cleared for each part, because subbands without samples are skipped below and must reach the
    // filters as zero.
    float values[2][12][32] = {};
    for (int granule = 0; granule < 4; ++granule) {
      // A granule holds three consecutive samples per subband: 3 parts of 4 granules give 36 time
      // slots, and 36 * 32 = 1152 samples per channel.
      const int first = 3 * granule;
      for (int sb = 0; sb < subbands; ++sb) {
        int coded = sb < bound ? channels : 1;
        for (int ch = 0; ch < coded; ++ch) {
          const QuantCLASS* qc = quantizer[ch][sb];
          if (!qc) continue;
          samples.Refill();  // three codes of at most 16 bits
          float v[3];
          if (qc->grouped) {
            // One code stands for three samples, so its fractions begin at three times the code.
            const float* g = grouped.For(qc->steps) + 3 * samples.Get(qc->bits);
            v[0] = g[0];
            v[1] = g[1];
            v[2] = g[2];
          } else {
            for (float& x : v) x = Requantize(samples.Get(qc->bits), qc->steps);
          }
          // Shared samples are scaled separately for each channel, which is what still places the
          // sound between left and right.
          if (coded == 1 && channels == 2) {
            for (int i = 0; i < 3; ++i) {
              values[0][first + i][sb] = v[i] * factor[0][sb][part];
              values[1][first + i][sb] = v[i] * factor[1][sb][part];
            }
          } else {
            for (int i = 0; i < 3; ++i) values[ch][first + i][sb] = v[i] * factor[ch][sb][part];
          }
        }
      }
    }
    if (out_channels == 2)
      PolyphaseFILTER::CalculateStereoPcm(filters, values[0][0], values[1][0], 12, dst);
    else
      filters[0].CalculatePcm(values[source[0]][0], 12, dst, 1);
    dst += 12 * 32 * out_channels;
  }
  // Hands the cache's position back, so that the stream's bit reader stands behind the last sample
  // read.
  bits.SetBitPosition(samples.Position());
  return 1152;
}

}  // namespace auradec
