#include "mp3lib/frame_decoder.h"

#include "mp3lib/layer12.h"

namespace auradec {

int FrameDECODER::Decode(InputSTREAM& stream, const FrameHEADER& header, CrcCHECK* crc, int16_t* pcm) {
  if (header.layer != previous_layer_) {
    if (header.layer == 3 && !layer3_) layer3_ = std::make_unique<Layer3DECODER>();
    if (header.layer != 3) layer3_.reset();
    previous_layer_ = header.layer;
  }
  if (header.layer == 3 && stream.skipped_bytes) {
    // Lost sync: the reservoir and the overlap belong to frames that are not there.
    Reset();
  }
  if (header.layer == 3) return layer3_->DecodeFrame(stream, header, filters_, channel_selection_, pcm);
  return DecodeLayer12Frame(stream, header, crc, filters_, channel_selection_, pcm);
}

void FrameDECODER::Reset() {
  filters_[0].Reset();
  filters_[1].Reset();
  if (layer3_) layer3_->Reset();
}

}  // namespace auradec
