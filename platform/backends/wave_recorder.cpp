/*
 * Open sets the format and writes a header for zero frames; Append then turns samples into bytes,
 * writes them and has WriteHeader renew the sizes. The file position is shared between them:
 * WriteHeader goes to the start and must return to the end of the samples, where the next block
 * lands. frames_ counts only blocks written in full and gives both the sizes and that position.
 * Once Stop has run, Append refuses until the next Open, while Close still completes the file.
 */
#include "platform/backends/wave_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

constexpr long kHeaderBytes = 44;

}  // namespace

bool WaveRECORDER::Open(const char* path, int sampleRate, int channels, uint64_t maxDataBytes) {
  Close();
  if (!path || channels < 1 || channels > 2 || sampleRate < 1) return false;
  file_ = std::fopen(path, "wb");
  if (!file_) return false;
  path_ = path;
  sampleRate_ = sampleRate;
  channels_ = channels;
  // Whole frames only, so the division drops a part frame: the default limit of 4294967259 bytes
  // gives 1073741814 stereo frames.
  maxFrames_ = std::min(maxDataBytes, kMaxDataBytes) / (uint64_t(channels) * 2);
  frames_ = 0;
  stopped_ = false;
  stopMessage_.clear();
  if (!WriteHeader()) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WaveRECORDER::WriteHeader() {
  uint8_t h[kHeaderBytes];
  const uint32_t dataBytes = uint32_t(frames_ * uint64_t(channels_) * 2);
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, uint32_t(channels_));
  PutLe32(h + 24, uint32_t(sampleRate_));
  PutLe32(h + 28, uint32_t(sampleRate_) * uint32_t(channels_) * 2);
  PutLe16(h + 32, uint32_t(channels_) * 2);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) return false;
  // Back to the end of the samples; off_t reach, as the data may pass 2 GiB.
  return fseeko(file_, off_t(kHeaderBytes) + off_t(frames_ * uint64_t(channels_) * 2), SEEK_SET) == 0 &&
         std::fflush(file_) == 0;
}

void WaveRECORDER::Stop(std::string why) {
  // The first reason is kept; a later one would hide it.
  if (stopped_) return;
  stopped_ = true;
  stopMessage_ = std::move(why);
}

bool WaveRECORDER::Append(const int16_t* samples, uint32_t frames) {
  if (!file_ || stopped_) return false;
  const uint64_t room = maxFrames_ - frames_;
  // With room for 100 frames and 256 offered, 100 are written and the call then stops the
  // recording; filling the limit exactly still returns true.
  const uint32_t taken = uint32_t(std::min<uint64_t>(frames, room));
  // Little-endian samples, whatever the machine's order.
  std::vector<uint8_t> bytes(size_t(taken) * size_t(channels_) * 2);
  for (size_t i = 0; i < size_t(taken) * size_t(channels_); ++i) PutLe16(&bytes[2 * i], uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Stop("cannot write the sound recording " + path_ + ": " + std::strerror(errno) + "; recording stopped");
    return false;
  }
  // Counted before WriteHeader, which takes the sizes and the append position from frames_.
  frames_ += taken;
  if (!WriteHeader()) {
    Stop("cannot write the sound recording " + path_ + ": " + std::strerror(errno) + "; recording stopped");
    return false;
  }
  if (taken < frames) {
    Stop("the sound recording " + path_ + " reached the 4 GiB a WAV file can hold; recording stopped");
    return false;
  }
  return true;
}

void WaveRECORDER::Close() {
  if (!file_) return;
  WriteHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform
