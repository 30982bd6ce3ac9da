#pragma once
// The polyphase synthesis filterbank of ISO/IEC 11172-3: 32 subband samples in, 32 PCM samples
// out. The matrixing is a fast 32-point DCT; the windowing runs over contiguous rows of the
// V history so that the compiler can vectorise it.

#include <cstdint>

namespace auradec {

class PolyphaseFILTER {
 public:
  PolyphaseFILTER() { Reset(); }
  void Reset();

  // Subband samples of the next time slot; cleared by every calculation.
  alignas(32) float input[32];

  // Writes 32 samples to out[0], out[stride], ... and clears the input.
  void CalculatePcm(int16_t* out, int stride);

  // Scaled to 16 bits, clamped and rounded to the nearest step.
  static int16_t ToPcm16(float sum);

 private:
  void ComputeNewV();
  alignas(32) float v_[16][64];
  int position_ = 0;  // row of the newest V vector
};

}  // namespace auradec
