#pragma once
// One frame at a time from any layer to interleaved 16-bit PCM: the synthesis filters of the
// two output channels and the Layer III state that carries from frame to frame.

#include <cstdint>
#include <memory>

#include "mp3lib/input_stream.h"
#include "mp3lib/layer3.h"
#include "mp3lib/polyphase.h"

namespace auradec {

class FrameDECODER {
 public:
  // Samples of the largest frame (Layer II, 1152 per channel) in both channels.
  static constexpr int kMaxFrameSamples = 1152 * 2;

  // channel_selection: 0 both channels, 1 left only, 2 right only.
  explicit FrameDECODER(int channel_selection = 0) : channel_selection_(channel_selection) {}

  // Decodes the frame in the stream's frame buffer into pcm (room for kMaxFrameSamples);
  // returns the samples per channel, 0 when the frame gives none (dropped or skipped).
  int Decode(InputSTREAM& stream, const FrameHEADER& header, CrcCHECK* crc, int16_t* pcm);
  // After a seek: filters and Layer III state start afresh.
  void Reset();

  int OutputChannels(const FrameHEADER& header) const {
    return header.Channels() == 2 && channel_selection_ == 0 ? 2 : 1;
  }

 private:
  int channel_selection_;
  PolyphaseFILTER filters_[2];
  std::unique_ptr<Layer3DECODER> layer3_;
  int previous_layer_ = 0;
};

}  // namespace auradec
