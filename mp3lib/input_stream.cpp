/*
 * Finds MPEG audio frames in a mapped file or in caller memory, copies one frame body at a time
 * into a padded buffer and turns the header into fields. FrameHEADER::ReadHeader drives the
 * sequence: SyncHeader stops on a header, the fields and the frame size are computed from it, then
 * ReadFrame copies the body and moves past it. The first header accepted fixes the version, the
 * sampling frequency and the pattern that later headers must match. Offsets of newly found frames
 * are recorded along the way, and SeekToFrame jumps or walks by them.
 */
#include "mp3lib/input_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace auradec {

namespace {

// Indexed by version, layer - 1 and the header's four-bit code. Codes 0 and 15 give no rate and
// hold 0.
constexpr int kBitrateKbps[2][3][16] = {
    {// MPEG-2 LSF
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {// MPEG-1
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};

// The fourth frequency code names no rate; its 1 keeps divisions by the rate defined, and
// MsPerFrame treats it as unknown.
constexpr int kSampleRateHz[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};

constexpr const char* kFrequencyNames[2][3] = {{"22.05 kHz", "24 kHz", "16 kHz"},
                                               {"44.1 kHz", "48 kHz", "32 kHz"}};
constexpr const char* kBitrateNames[2][3][16] = {
    {{"free format", "32 kbit/s", "48 kbit/s", "56 kbit/s", "64 kbit/s", "80 kbit/s", "96 kbit/s",
      "112 kbit/s", "128 kbit/s", "144 kbit/s", "160 kbit/s", "176 kbit/s", "192 kbit/s",
      "224 kbit/s", "256 kbit/s", "forbidden"},
     {"free format", "8 kbit/s", "16 kbit/s", "24 kbit/s", "32 kbit/s", "40 kbit/s", "48 kbit/s",
      "56 kbit/s", "64 kbit/s", "80 kbit/s", "96 kbit/s", "112 kbit/s", "128 kbit/s",
      "144 kbit/s", "160 kbit/s", "forbidden"},
     {"free format", "8 kbit/s", "16 kbit/s", "24 kbit/s", "32 kbit/s", "40 kbit/s", "48 kbit/s",
      "56 kbit/s", "64 kbit/s", "80 kbit/s", "96 kbit/s", "112 kbit/s", "128 kbit/s",
      "144 kbit/s", "160 kbit/s", "forbidden"}},
    {{"free format", "32 kbit/s", "64 kbit/s", "96 kbit/s", "128 kbit/s", "160 kbit/s",
      "192 kbit/s", "224 kbit/s", "256 kbit/s", "288 kbit/s", "320 kbit/s", "352 kbit/s",
      "384 kbit/s", "416 kbit/s", "448 kbit/s", "forbidden"},
     {"free format", "32 kbit/s", "48 kbit/s", "56 kbit/s", "64 kbit/s", "80 kbit/s", "96 kbit/s",
      "112 kbit/s", "128 kbit/s", "160 kbit/s", "192 kbit/s", "224 kbit/s", "256 kbit/s",
      "320 kbit/s", "384 kbit/s", "forbidden"},
     {"free format", "32 kbit/s", "40 kbit/s", "48 kbit/s", "56 kbit/s", "64 kbit/s", "80 kbit/s",
      "96 kbit/s", "112 kbit/s", "128 kbit/s", "160 kbit/s", "192 kbit/s", "224 kbit/s",
      "256 kbit/s", "320 kbit/s", "forbidden"}}};

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Layer, bit rate and frequency codes that name a frame this library decodes.
bool IsDecodableHeader(uint32_t h) {
  // Twelve set bits are required, so MPEG-2.5 headers, which have the twelfth bit clear, are
  // refused.
  if ((h & 0xFFF00000u) != 0xFFF00000u) return false;
  if (((h >> 17) & 3) == 0) return false;
  int bitrate = (h >> 12) & 15;
  if (bitrate == 0 || bitrate == 15) return false;
  return ((h >> 10) & 3) != 3;
}

// Each comparison is guarded by the number of bytes left, so a tag check near the end of the data
// does not read beyond it.
bool IsTagAt(const uint8_t* p, uint64_t left) {
  if (left >= 3 && (std::memcmp(p, "TAG", 3) == 0 || std::memcmp(p, "ID3", 3) == 0)) return true;
  return left >= 4 && (std::memcmp(p, "APET", 4) == 0 || std::memcmp(p, "LYRI", 4) == 0);
}

}  // namespace

int BitrateKbps(int version, int layer, int index) {
  if (layer < 1 || layer > 3 || index < 0 || index > 15) return 0;
  return kBitrateKbps[version ? 1 : 0][layer - 1][index];
}

int SampleRateHz(int version, int frequency_index) {
  return kSampleRateHz[version ? 1 : 0][frequency_index & 3];
}

// For the header FF FB 90 00 the fields are MPEG-1, Layer III, 128 kbit/s, 44100 Hz and no
// padding: 144 * 128000 / 44100 gives 417 bytes, and without the header 413.
int FrameBodyLength(uint32_t h) {
  if (!IsDecodableHeader(h)) return -1;
  int version = (h >> 19) & 1;
  int layer = 4 - int((h >> 17) & 3);
  int rate = BitrateKbps(version, layer, (h >> 12) & 15) * 1000;
  int freq = SampleRateHz(version, (h >> 10) & 3);
  int padding = (h >> 9) & 1;
  int bytes;
  if (layer == 1) {
    bytes = (12 * rate / freq + padding) * 4;
  } else {
    // Layer III at the lower frequencies carries 576 samples a frame, Layer II always 1152.
    bytes = 144 * rate / freq;
    if (version == 0 && layer == 3) bytes /= 2;
    bytes += padding;
  }
  return bytes - 4;
}

InputSTREAM::~InputSTREAM() { Close(); }

bool InputSTREAM::OpenFile(const char* path) {
  Close();
  opened_ = true;
  // Not blocking: a FIFO without a writer would stall the open itself; it is refused below.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = StreamError::kCannotOpen;
    return false;
  }
  struct stat st;
  // Only a regular file has a size that can be mapped and searched as a whole.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = StreamError::kCannotOpen;
    return false;
  }
  size_ = uint64_t(st.st_size);
  // mmap refuses a length of zero. An empty file therefore opens with data_ null; IsOpen still
  // reports true through opened_, and SyncHeader finds nothing.
  if (size_ > 0) {
    void* map = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      size_ = 0;
      error = StreamError::kCannotOpen;
      return false;
    }
    // The mapping stays valid after the descriptor is closed below. Close needs both the address
    // and the length to release it.
    mapping_ = map;
    mapping_size_ = size_t(size_);
    data_ = static_cast<const uint8_t*>(map);
  }
  ::close(fd);
  return true;
}

void InputSTREAM::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  opened_ = true;
  data_ = data;
  size_ = size;
}

void InputSTREAM::Close() {
  // mapping_ is set only by OpenFile, so memory passed to OpenMemory stays with the caller and is
  // not released here.
  if (mapping_) ::munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
  mapping_size_ = 0;
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  opened_ = false;
}

void InputSTREAM::SetSyncWord(uint32_t header) {
  uint32_t masked = header & 0xFFFE0CC0u;  // sync, ID, sampling frequency and mode
  sync_pattern_[0] = uint8_t(masked >> 24);
  sync_pattern_[1] = uint8_t(masked >> 16);
  sync_pattern_[2] = uint8_t(masked >> 8);
  single_channel_ = ((header >> 6) & 3) == 3;
  have_sync_ = true;
}

// Needs four readable bytes at p. The mask F8 drops the layer and protection bits, so both may
// change between frames. The mode is compared only as single channel or not, so stereo and joint
// stereo frames may alternate.
bool InputSTREAM::MatchesFirstHeader(const uint8_t* p) const {
  return p[0] == 0xFF && (p[1] & 0xF8) == (sync_pattern_[1] & 0xF8) &&
         (p[2] & 0x0C) == (sync_pattern_[2] & 0x0C) && ((p[3] & 0xC0) == 0xC0) == single_channel_;
}

bool InputSTREAM::SkipId3v2At(uint64_t position) {
  if (size_ - position < 10) return false;
  const uint8_t* p = data_ + position;
  if (std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF) return false;
  // The size bytes carry seven bits each; a set top bit means that this is not a valid tag.
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return false;
  // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, and the 10 bytes of the tag header make it 267.
  uint64_t length = (uint64_t(p[6]) << 21) | (uint64_t(p[7]) << 14) | (uint64_t(p[8]) << 7) | p[9];
  length += 10;
  if (p[5] & 0x10) length += 10;  // footer
  // A tag that claims more than the data holds moves the position to the end, which ends the
  // search in SyncHeader.
  position_ = std::min<uint64_t>(size_, position + length);
  return true;
}

// On success the position is left on the header, not behind it, because ReadFrame counts from
// there. On failure fewer than four bytes are left.
bool InputSTREAM::SyncHeader(uint32_t* header, bool later_header) {
  if (!data_) return false;
  StreamError seen = StreamError::kNone;
  skipped_bytes = 0;
  while (position_ + 4 <= size_) {
    // A tag is jumped in one step without adding to skipped_bytes, so FrameDECODER does not take
    // it for lost sync.
    if (data_[position_] == 'I' && SkipId3v2At(position_)) continue;
    const uint8_t* p = data_ + position_;
    uint32_t h = BigEndian32(p);
    bool found = false;
    // Later headers are accepted on the pattern alone, without a look at the frame that follows.
    if (later_header && have_sync_) {
      found = MatchesFirstHeader(p) && IsDecodableHeader(h);
    } else if (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0) {
      // First header: the codes must name a frame, and the next frame or the end of the data
      // must follow it, so that a stray FF Fx in leading junk does not fix a wrong pattern.
      bool mpeg25 = (p[1] & 0x10) == 0;
      int layer_code = (p[1] >> 1) & 3;
      int bitrate = p[2] >> 4;
      int frequency = (p[2] >> 2) & 3;
      if (layer_code != 0 && bitrate != 15) {
        if (mpeg25) {
          if (frequency != 3 && (p[1] & 0x08) == 0) seen = StreamError::kMpeg25;
        } else if (frequency == 3) {
          // The weakest finding: it does not replace one already noted, while the MPEG-2.5 and
          // free format findings overwrite whatever was seen before.
          if (seen == StreamError::kNone) seen = StreamError::kUnknownFrequency;
        } else if (bitrate == 0) {
          seen = StreamError::kFreeFormat;
        } else {
          // The length cannot be -1 here, since the branches above have ruled out each code that
          // FrameBodyLength rejects.
          uint64_t next = position_ + 4 + uint64_t(FrameBodyLength(h));
          if (next == size_ || (next < size_ && IsTagAt(data_ + next, size_ - next))) {
            found = true;
          } else if (next + 4 <= size_) {
            const uint8_t* q = data_ + next;
            found = q[0] == 0xFF && (q[1] & 0xF8) == (p[1] & 0xF8) && (q[2] & 0x0C) == (p[2] & 0x0C) &&
                    IsDecodableHeader(BigEndian32(q));
          }
        }
      }
    }
    if (found) {
      *header = h;
      int frame = ++current_frame;
      // An offset is appended only when its frame number is the next one in the list, so reading
      // frames again after a seek adds no duplicates.
      if (frame >= 0 && size_t(frame) == frame_offsets.size()) frame_offsets.push_back(position_);
      if (frame > highest_frame) highest_frame = frame;
      return true;
    }
    ++position_;
    ++skipped_bytes;
  }
  // What was noted on the way becomes the error only if the whole first search fails; a usable
  // header found later in the data leaves error untouched.
  if (!later_header && seen != StreamError::kNone) error = seen;
  return false;
}

// Expects the position on the header that SyncHeader found. A failure changes neither the position
// nor the buffer, which ReadHeader relies on for its retry.
bool InputSTREAM::ReadFrame(size_t length) {
  // A negative frame size arrives here as a huge size_t and is refused by the upper limit.
  if (length == 0 || length > kMaxFrameBodyBytes || position_ + 4 + length > size_) return false;
  std::memcpy(frame_, data_ + position_ + 4, length);
  // The bytes behind the body could still hold the end of a longer earlier frame.
  std::memset(frame_ + length, 0, BitREADER::kPaddingBytes);
  body_bytes_ = length;
  position_ += 4 + length;
  bits_.Reset(frame_, length);
  return true;
}

// ---------------------------------------------------------------------------------------------

int FrameHEADER::SampleRate() const { return SampleRateHz(version, frequency_index); }
int FrameHEADER::BitrateKbps() const { return auradec::BitrateKbps(version, layer, bitrate_index); }

// Does not read version and frequency_index: they stay as the first header set them, and the
// subband choice below depends on both. Returns false for the reserved layer code.
bool FrameHEADER::ParseFields(uint32_t h) {
  protection_bit = (h >> 16) & 1;
  padding_bit = (h >> 9) & 1;
  layer = 4 - int((h >> 17) & 3);
  if (layer == 4) layer = 0;
  bitrate_index = (h >> 12) & 15;
  mode = (h >> 6) & 3;
  mode_extension = (h >> 4) & 3;
  copyright = (h >> 3) & 1;
  original = (h >> 2) & 1;
  // First subband whose samples both channels share in joint stereo: mode extensions 0 to 3 give
  // 4, 8, 12 and 16.
  bound = mode == 1 ? mode_extension * 4 + 4 : 0;
  if (layer == 1) {
    subbands = 32;
  } else if (version == 0) {
    subbands = 30;  // the one allocation table of the lower frequencies
  } else {
    // The choice goes by the rate of one channel: 96 kbit/s in stereo is 48 per channel, which
    // gives 8 subbands at 44100 Hz and 12 at 32000 Hz.
    int channel_kbps = BitrateKbps() / Channels();
    int rate = SampleRate();
    if (channel_kbps <= 48) {
      subbands = rate == 32000 ? 12 : 8;
    } else if (rate == 48000 || channel_kbps <= 80) {
      subbands = 27;
    } else {
      subbands = 30;
    }
  }
  // With 8 subbands and mode extension 3, the bound falls from 16 to 8.
  if (mode == 1 && bound > subbands) bound = subbands;
  return layer != 0;
}

void FrameHEADER::ComputeFrameSize() {
  int rate = BitrateKbps() * 1000;
  int freq = SampleRate();
  int s;
  if (layer == 1) {
    s = (12 * rate / freq + padding_bit) * 4;
  } else {
    s = 144 * rate / freq;
    if (version == 0 && layer == 3) s /= 2;
    s += padding_bit;
  }
  main_data_slots = 0;
  if (layer == 3) {
    int side = version ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
    // What remains after side information, CRC and header: a 417-byte MPEG-1 stereo frame without
    // CRC leaves 417 - 32 - 4 = 381 bytes.
    main_data_slots = s - side - (protection_bit ? 0 : 2) - 4;
  }
  frame_size = s - 4;
}

bool FrameHEADER::IsVbrInfoFrame(InputSTREAM& stream) {
  if (layer != 3) return false;
  const uint8_t* body = stream.FrameBody();
  size_t bytes = stream.FrameBodyBytes();
  size_t side = version ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
  // The Xing or Info tag stands where the main data would begin, so its place moves with version,
  // mode and CRC.
  size_t at = side + (protection_bit ? 0 : 2);
  if (at + 16 <= bytes && (std::memcmp(body + at, "Xing", 4) == 0 || std::memcmp(body + at, "Info", 4) == 0)) {
    uint32_t flags = BigEndian32(body + at + 4);
    // The frame count is present only when the lowest flag is set. The limit keeps it from turning
    // negative as an int, since -1 stands for no count.
    if (flags & 1) vbr_frame_count = int(std::min<uint32_t>(BigEndian32(body + at + 8), 0x7FFFFFFF));
    return true;
  }
  // The VBRI tag has a fixed place, 32 bytes into the body, whatever the mode.
  if (32 + 18 <= bytes && std::memcmp(body + 32, "VBRI", 4) == 0) {
    vbr_frame_count = int(std::min<uint32_t>(BigEndian32(body + 32 + 14), 0x7FFFFFFF));
    return true;
  }
  return false;
}

// Reads the next audio frame into the stream's buffer. The loop repeats only around the first
// header, when its body is incomplete or the frame is a tag frame. *crc_out is null for a frame
// without CRC.
bool FrameHEADER::ReadHeader(InputSTREAM& stream, CrcCHECK** crc_out) {
  if (crc_out) *crc_out = nullptr;
  for (;;) {
    uint32_t h;
    bool first = !first_header_read;
    if (!stream.SyncHeader(&h, !first)) return false;
    if (first) {
      version = (h >> 19) & 1;
      frequency_index = (h >> 10) & 3;
      stream.SetSyncWord(h);
      first_header_read = true;
    }
    ParseFields(h);
    ComputeFrameSize();
    // Padding is taken out because it varies from frame to frame; the count estimates need the
    // plain length.
    if (first) first_frame_bytes = frame_size - padding_bit + 4;
    uint64_t header_position = stream.Position();
    if (!stream.ReadFrame(size_t(frame_size))) {
      if (first) {
        // A lone header without its body fixes nothing.
        first_header_read = false;
        // Undoes the counting that SyncHeader did for this header; the search then resumes one
        // byte further on as a new first search.
        stream.current_frame = -1;
        stream.highest_frame = -1;
        stream.frame_offsets.clear();
        stream.SetPosition(header_position + 1);
        continue;
      }
      return false;
    }
    if (!protection_bit) {
      checksum = uint16_t(stream.GetBits(16));
      // One object is created on demand and reused for later frames. The destructor deletes it, so
      // callers only borrow the pointer.
      if (!crc) crc = new CrcCHECK;
      crc->Reset();
      crc->AddBits(h & 0xFFFF, 16);
      if (crc_out) *crc_out = crc;
    }
    if (first && IsVbrInfoFrame(stream)) {
      // The tag frame carries no audio: frame 0 is the frame after it.
      stream.current_frame = -1;
      stream.highest_frame = -1;
      stream.frame_offsets.clear();
      // Zero makes the next frame supply the length below, since the tag frame may have another
      // bit rate. first_header_read stays true, so that frame is searched for by the pattern.
      first_frame_bytes = 0;
      continue;
    }
    if (first_frame_bytes == 0) first_frame_bytes = frame_size - padding_bit + 4;
    return true;
  }
}

const char* FrameHEADER::VersionName() const { return version ? "MPEG-1" : "MPEG-2 LSF"; }

const char* FrameHEADER::LayerName() const {
  static constexpr const char* kNames[] = {"I", "II", "III"};
  return layer >= 1 && layer <= 3 ? kNames[layer - 1] : nullptr;
}

const char* FrameHEADER::ModeName() const {
  static constexpr const char* kNames[] = {"Stereo", "Joint stereo", "Dual channel", "Single channel"};
  return kNames[mode & 3];
}

const char* FrameHEADER::FrequencyName() const {
  return frequency_index >= 0 && frequency_index < 3 ? kFrequencyNames[version ? 1 : 0][frequency_index] : nullptr;
}

const char* FrameHEADER::BitrateName() const {
  if (layer < 1 || layer > 3 || bitrate_index < 0 || bitrate_index > 15) return nullptr;
  return kBitrateNames[version ? 1 : 0][layer - 1][bitrate_index];
}

float FrameHEADER::MsPerFrame() const {
  int rate = SampleRate();
  if (rate <= 1) return 0.0f;
  return float(SamplesPerFrame() * 1000.0 / rate);
}

unsigned FrameHEADER::MaxFrameCount(const InputSTREAM& stream) const {
  if (vbr_frame_count >= 0) return unsigned(vbr_frame_count);
  if (first_frame_bytes <= 0) return 0;
  // An upper estimate, as if no frame were padded: 1,000,000 bytes at 417 a frame give 2398.
  // MinFrameCount divides by 418 and gives 2392. Tags count as part of the file size.
  return unsigned(stream.GetFileSize() / uint64_t(first_frame_bytes));
}

unsigned FrameHEADER::MinFrameCount(const InputSTREAM& stream) const {
  if (vbr_frame_count >= 0) return unsigned(vbr_frame_count);
  if (first_frame_bytes <= 0) return 0;
  return unsigned(stream.GetFileSize() / uint64_t(first_frame_bytes + 1));
}

float FrameHEADER::TotalMs(const InputSTREAM& stream) const {
  return float(MaxFrameCount(stream)) * MsPerFrame();
}

// Works only after a frame has been read, since it starts from a recorded offset. For a frame
// beyond the end it returns false, with the stream already moved.
bool FrameHEADER::SeekToFrame(InputSTREAM& stream, int frame, CrcCHECK** crc_out) {
  if (frame < 0 || stream.frame_offsets.empty()) return false;
  if (size_t(frame) < stream.frame_offsets.size()) {
    stream.SetPosition(stream.frame_offsets[size_t(frame)]);
    // One less than the target, because SyncHeader increments the number when it finds the header.
    stream.current_frame = frame - 1;
    return ReadHeader(stream, crc_out);
  }
  // Beyond the frames seen so far: walk the headers from the last one known.
  int last = int(stream.frame_offsets.size()) - 1;
  // The last known frame is read once more, and each ReadHeader in the loop then records one new
  // offset.
  stream.SetPosition(stream.frame_offsets[size_t(last)]);
  stream.current_frame = last - 1;
  while (stream.current_frame < frame) {
    if (!ReadHeader(stream, crc_out)) return false;
  }
  return true;
}

}  // namespace auradec
