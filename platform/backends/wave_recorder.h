#pragma once
// A RIFF WAVE file recorded while sound plays (--audio-out): 16-bit PCM appended block by block,
// the header's sizes made right after every block, so that a run cut short leaves a file that
// plays. The header holds 32-bit sizes: a recording that would pass them stops, with a message,
// instead of writing sizes that wrap.

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class WaveRECORDER {
 public:
  // The most sample bytes a WAVE file can hold: the RIFF size (36 + data) must fit 32 bits.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WaveRECORDER() = default;
  ~WaveRECORDER() { Close(); }
  WaveRECORDER(const WaveRECORDER&) = delete;
  WaveRECORDER& operator=(const WaveRECORDER&) = delete;

  // Creates the file with an empty recording. `maxDataBytes` is the limit (tests set a small one).
  bool Open(const char* path, int sampleRate, int channels, uint64_t maxDataBytes = kMaxDataBytes);
  // Appends interleaved frames. Once the limit is reached the frames that fit are written and the
  // recording stops: false, here and for every later call, with stopMessage() saying why. A
  // failed write stops it the same way.
  bool Append(const int16_t* samples, uint32_t frames);
  // Completes the header and closes the file.
  void Close();

  bool open() const { return file_ != nullptr; }
  bool stopped() const { return stopped_; }
  const std::string& stopMessage() const { return stopMessage_; }
  uint64_t frames() const { return frames_; }

 private:
  void Stop(std::string why);
  bool WriteHeader();

  std::FILE* file_ = nullptr;
  std::string path_;
  int sampleRate_ = 44100;
  int channels_ = 2;
  uint64_t maxFrames_ = 0;
  uint64_t frames_ = 0;
  bool stopped_ = false;
  std::string stopMessage_;
};

}  // namespace platform
