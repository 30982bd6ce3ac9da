#pragma once
// The Layer III decoder of ISO/IEC 11172-3 and 13818-3 (lower sampling frequencies): side
// information, bit reservoir, scale factors, Huffman decoding, requantization, stereo
// processing, reordering, alias reduction, IMDCT with overlap-add, then synthesis.

#include <cstdint>

#include "mp3lib/input_stream.h"
#include "mp3lib/polyphase.h"

namespace auradec {

struct GranuleINFO {
  int part2_3_length = 0;
  int big_values = 0;
  int global_gain = 0;
  int scalefac_compress = 0;
  int window_switching_flag = 0;
  int block_type = 0;
  int mixed_block_flag = 0;
  int table_select[3] = {0, 0, 0};
  int subblock_gain[3] = {0, 0, 0};
  int region0_count = 0;
  int region1_count = 0;
  int preflag = 0;
  int scalefac_scale = 0;
  int count1table_select = 0;
};

struct SideINFO {
  int main_data_begin = 0;
  int private_bits = 0;
  int scfsi[2][4] = {};
  GranuleINFO granule[2][2];  // [granule][channel]
};

class Layer3DECODER {
 public:
  Layer3DECODER();

  // Decodes the frame in the stream's frame buffer into interleaved 16-bit PCM (channels of
  // the header, or one for a channel selection of 1 or 2). Returns the samples per channel,
  // 0 when the frame was skipped (reservoir not filled yet, damaged side information).
  int DecodeFrame(InputSTREAM& stream, const FrameHEADER& header, PolyphaseFILTER* filters,
                  int channel_selection, int16_t* pcm);
  void Reset();

 private:
  bool ReadSideInfo(BitREADER& bits, const FrameHEADER& header, int channels);
  void ReadScaleFactors(BitREADER& bits, int granule, int channel);
  void ReadLsfScaleFactors(BitREADER& bits, const FrameHEADER& header, int channel);
  // Requantizing factor of every band in line order (scale factors, gain, subblock gain).
  void ComputeBandScales(int channel);
  // Huffman decoding and requantization in one pass into the channel's lines.
  void DecodeHuffman(BitREADER& bits, int channel, size_t part2_3_end);
  void ProcessStereo(const FrameHEADER& header);
  void IntensityLong(int first_band, int last_band, int first_line_limit, bool lsf, int io_type, bool ms);
  void ApplyIntensityLines(int from, int to, int position, bool illegal, bool lsf, int io_type, bool ms);
  void ReorderAntialiasHybrid(int channel);

  SideINFO side_;
  const GranuleINFO* gr_[2] = {nullptr, nullptr};
  int table_index_ = 0;  // 0..2 the lower frequencies, 3..5 MPEG-1
  int channels_ = 2;

  int scalefac_long_[2][23] = {};
  int scalefac_short_[2][3][13] = {};
  // Largest intensity position of each band, which marks a band without intensity coding.
  int illegal_long_[23] = {};
  int illegal_short_[13] = {};

  int16_t band_end_[40];
  float band_scale_[40];
  int significant_[2] = {576, 576};
  alignas(32) float lines_[2][576];
  alignas(32) float work_[576];
  alignas(32) float overlap_[2][576];  // [channel][slot * 32 + subband]
  alignas(32) float time_[2][576];  // [channel][slot * 32 + subband]

  // Main data of earlier frames followed by this frame's.
  static constexpr int kReservoirBytes = 4096;
  alignas(8) uint8_t reservoir_[kReservoirBytes + kMaxFrameBodyBytes + BitREADER::kPaddingBytes];
  int reservoir_fill_ = 0;
};

}  // namespace auradec
