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

  // Takes `slots` time slots of 32 subband samples each (input[32 * slot + subband]) and writes
  // 32 samples a slot to out[0], out[stride], ... (slot s from out[32 * stride * s]).
  void CalculatePcm(const float* input, int slots, int16_t* out, int stride);
  // Both channels of a stereo output (filters[0] left, filters[1] right), interleaved into out;
  // slots up to 18.
  static void CalculateStereoPcm(PolyphaseFILTER* filters, const float* left, const float* right, int slots,
                                 int16_t* out);

  // A sum of the 16-bit scale, clamped to the 16-bit range and rounded to the nearest step
  // (ties to even). Clamped first, so that the conversion only sees values that fit.
  static int16_t ToPcm16(float sum) { return int16_t(std::lrint(std::clamp(sum, -32768.0f, 32767.0f))); }
  // The same for the 32 sums of a slot, as the synthesis converts them.
  static void ConvertToPcm16(const float* sums, int16_t* out);

 private:
  // The 32 samples of the newest slot.
  void Window(int16_t* out, int stride);
  // The windowing reads the newest 16 V vectors; a batch of four slots writes its four before
  // the first of them is windowed, so the ring keeps 16 more.
  static constexpr int kRows = 32;
  alignas(32) float v_[kRows][64];
  int position_ = 0;  // row of the V vector being windowed
};

}  // namespace auradec
