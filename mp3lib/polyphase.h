#pragma once
// The polyphase synthesis filterbank of ISO/IEC 11172-3: 32 subband samples in, 32 PCM samples
// out. The matrixing is a fast 32-point DCT; the windowing runs over contiguous rows of the
// V history so that the compiler can vectorise it.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace auradec {

class PolyphaseFILTER {
 public:
  PolyphaseFILTER() { Reset(); }
  void Reset();

  // Takes the 32 subband samples of the next time slot and writes 32 samples to out[0],
  // out[stride], ...
  void CalculatePcm(const float* input, int16_t* out, int stride);

  // A sum of the 16-bit scale, clamped to the 16-bit range and rounded to the nearest step
  // (ties to even). Clamped first, so that the conversion only sees values that fit.
  static int16_t ToPcm16(float sum) { return int16_t(std::lrint(std::clamp(sum, -32768.0f, 32767.0f))); }

 private:
  void ComputeNewV(const float* input);
  alignas(32) float v_[16][64];
  int position_ = 0;  // row of the newest V vector
};

}  // namespace auradec
