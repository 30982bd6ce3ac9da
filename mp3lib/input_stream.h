#pragma once
// The input side of the decoder: an MPEG audio file read frame by frame, its frame headers, the
// CRC-16 of protected frames, frame counts, times and seeking.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mp3lib/bit_reader.h"

namespace auradec {

// Largest frame body the decoders accept (Layer II at 384 kbit/s and 32 kHz, padded, is 1,725).
inline constexpr size_t kMaxFrameBodyBytes = 1732;

enum class StreamError {
  kNone,
  kCannotOpen,
  kNoHeader,
  kUnknownFrequency,
  kFreeFormat,    // bit-rate index 0: frame lengths are not given by the header
  kMpeg25,        // 8, 11.025 and 12 kHz streams
};

class CrcCHECK {
 public:
  void AddBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      bool data = (value >> i) & 1;
      bool top = (register_ >> 15) & 1;
      register_ = uint16_t(register_ << 1);
      if (top != data) register_ ^= 0x8005;
    }
  }
  uint16_t Value() const { return register_; }
  void Reset() { register_ = 0xFFFF; }

 private:
  uint16_t register_ = 0xFFFF;
};

class InputSTREAM {
 public:
  InputSTREAM() = default;
  ~InputSTREAM();
  InputSTREAM(const InputSTREAM&) = delete;
  InputSTREAM& operator=(const InputSTREAM&) = delete;

  // Maps the file; false (and error kCannotOpen) when it cannot be read.
  bool OpenFile(const char* path);
  // Reads from memory that outlives the stream.
  void OpenMemory(const uint8_t* data, size_t size);
  void Close();
  bool IsOpen() const { return data_ != nullptr || (size_ == 0 && opened_); }

  // Finds the next header from the current position; the first header fixes the pattern that
  // later headers must match. Leading and embedded ID3v2 tags are skipped by their length.
  bool SyncHeader(uint32_t* header, bool later_header);
  bool ReadFrame(size_t length);
  uint32_t GetBits(int n) { return bits_.GetBits(n); }
  BitREADER& Bits() { return bits_; }
  const uint8_t* FrameBody() const { return frame_; }
  size_t FrameBodyBytes() const { return body_bytes_; }

  void SetSyncWord(uint32_t header);
  uint64_t GetFileSize() const { return size_; }
  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t position) { position_ = position < size_ ? position : size_; }
  const uint8_t* Data() const { return data_; }

  // Bytes the last header search stepped over (tags excluded): the frames were not contiguous.
  uint64_t skipped_bytes = 0;
  int current_frame = -1;
  int highest_frame = -1;
  StreamError error = StreamError::kNone;
  // File offset of every frame header seen so far, by frame number.
  std::vector<uint64_t> frame_offsets;

 private:
  bool MatchesFirstHeader(const uint8_t* p) const;
  bool SkipId3v2At(uint64_t position);

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  bool opened_ = false;

  uint8_t sync_pattern_[3] = {0, 0, 0};
  bool single_channel_ = false;
  bool have_sync_ = false;

  alignas(8) uint8_t frame_[kMaxFrameBodyBytes + BitREADER::kPaddingBytes] = {};
  size_t body_bytes_ = 0;
  BitREADER bits_;
};

class FrameHEADER {
 public:
  int layer = 0;            // 1, 2, 3
  int protection_bit = 1;   // 1: no CRC
  int bitrate_index = 0;
  int padding_bit = 0;
  int mode_extension = 0;
  int version = 1;          // 1 MPEG-1, 0 MPEG-2 LSF
  int mode = 0;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int frequency_index = 0;
  int subbands = 32;
  int bound = 0;
  uint8_t copyright = 0;
  uint8_t original = 0;
  bool first_header_read = false;
  CrcCHECK* crc = nullptr;
  uint16_t checksum = 0;
  int frame_size = 0;       // body bytes, header excluded
  int main_data_slots = 0;  // Layer III only

  // Fixed by the first header, so that lengths and counts do not follow a variable bit rate.
  int first_frame_bytes = 0;   // whole unpadded frame of the first header, header included
  int vbr_frame_count = -1;    // from a Xing, Info or VBRI frame, when there is one

  FrameHEADER() = default;
  ~FrameHEADER() { delete crc; }
  FrameHEADER(const FrameHEADER&) = delete;
  FrameHEADER& operator=(const FrameHEADER&) = delete;

  bool ReadHeader(InputSTREAM& stream, CrcCHECK** crc_out);
  void ComputeFrameSize();

  const char* VersionName() const;
  const char* LayerName() const;
  const char* ModeName() const;
  const char* FrequencyName() const;
  const char* BitrateName() const;
  float MsPerFrame() const;
  unsigned MaxFrameCount(const InputSTREAM& stream) const;
  unsigned MinFrameCount(const InputSTREAM& stream) const;
  float TotalMs(const InputSTREAM& stream) const;
  // Leaves frame n read into the stream's frame buffer.
  bool SeekToFrame(InputSTREAM& stream, int frame, CrcCHECK** crc_out = nullptr);

  int SampleRate() const;
  int Channels() const { return mode == 3 ? 1 : 2; }
  int SamplesPerFrame() const { return layer == 1 ? 384 : (layer == 3 && version == 0) ? 576 : 1152; }
  int BitrateKbps() const;

 private:
  bool ParseFields(uint32_t header);
  bool ReadFirstHeader(InputSTREAM& stream);
  bool IsVbrInfoFrame(InputSTREAM& stream);
};

// Header values of the standard by version, layer and index.
int BitrateKbps(int version, int layer, int index);
int SampleRateHz(int version, int frequency_index);
// The body length a header gives (header excluded), or -1 for free format and invalid codes.
int FrameBodyLength(uint32_t header);

}  // namespace auradec
