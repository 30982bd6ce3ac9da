#pragma once
// Sound files decoded whole into 16-bit PCM by FFmpeg (libavformat, libavcodec, libswresample).

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct PcmSOUND {
  int channels = 2;  // 1 or 2: more are mixed down to two
  int sampleRate = 44100;
  std::vector<int16_t> samples;  // interleaved
  uint64_t Frames() const { return samples.size() / size_t(channels); }
};

// Decodes the first audio stream of the file. 0, or MCIERR_FILE_NOT_FOUND when it cannot be
// opened, MCIERR_INVALID_FILE when it holds no decodable sound, MCIERR_OUT_OF_MEMORY when the
// sound is longer than a clip can hold.
uint32_t DecodeSoundFile(const std::string& nativePath, PcmSOUND* out);

}  // namespace platform
