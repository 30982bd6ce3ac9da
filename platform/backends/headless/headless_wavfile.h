#pragma once
// A RIFF WAVE file of 16-bit PCM samples, as --audio-out writes it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// `samples` holds frames x channels interleaved samples. Fails for more than 4 GiB of data.
bool WriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int channels, int sampleRate,
                  std::string* error);

}  // namespace platform
