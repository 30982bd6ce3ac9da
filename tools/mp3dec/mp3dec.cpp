// mp3dec IN OUT: decodes an MPEG audio file through the library's decoder to 16-bit PCM, as fast
// as it can. OUT ending in ".wav" gets a RIFF WAVE header, anything else raw little-endian PCM.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"

namespace {

void PutLe32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void PutLe16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void WriteWavHeader(std::FILE* f, int rate, int channels, uint64_t samples) {
  uint64_t data = samples * uint64_t(channels) * 2;
  if (data > 0xFFFFFFF0u - 36) data = 0xFFFFFFF0u - 36;
  std::fwrite("RIFF", 1, 4, f);
  PutLe32(f, uint32_t(36 + data));
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLe32(f, 16);
  PutLe16(f, 1);
  PutLe16(f, uint16_t(channels));
  PutLe32(f, uint32_t(rate));
  PutLe32(f, uint32_t(rate * channels * 2));
  PutLe16(f, uint16_t(channels * 2));
  PutLe16(f, 16);
  std::fwrite("data", 1, 4, f);
  PutLe32(f, uint32_t(data));
}

constexpr const char* kUsage =
    "usage: mp3dec IN OUT.pcm|OUT.wav\n"
    "Decodes the MPEG audio file IN to 16-bit PCM: OUT ending in .wav gets a WAVE header,\n"
    "anything else is raw little-endian PCM. Prints the rate, channels and samples decoded.\n"
    "exit status: 0 decoded, 1 IN cannot be decoded or OUT cannot be written, 2 bad usage\n";

// Why a path cannot be decoded from, before the decoder maps it: only regular files are read,
// and the check opens without blocking so that a FIFO without a writer cannot stall it.
const char* UnreadableReason(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const int got = ::fstat(fd, &st);
  const int saved = errno;
  ::close(fd);
  if (got != 0) return std::strerror(saved);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  return nullptr;
}

// A file that opens (after an ID3v2 tag) with the header of a kind the decoder does not support
// is such a stream: that kind, else nullptr. Elsewhere in a file such bytes are taken as stray.
const char* UnsupportedStreamKind(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t b[10] = {};
  size_t n = std::fread(b, 1, sizeof b, f);
  if (n == sizeof b && std::memcmp(b, "ID3", 3) == 0 && !((b[6] | b[7] | b[8] | b[9]) & 0x80)) {
    long length = (long(b[6]) << 21) | (long(b[7]) << 14) | (long(b[8]) << 7) | long(b[9]);
    length += 10 + ((b[5] & 0x10) ? 10 : 0);
    n = std::fseek(f, length, SEEK_SET) == 0 ? std::fread(b, 1, 4, f) : 0;
  }
  std::fclose(f);
  if (n < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return nullptr;
  const int layer_code = (b[1] >> 1) & 3, bitrate = b[2] >> 4, frequency = (b[2] >> 2) & 3;
  if (layer_code == 0 || bitrate == 15) return nullptr;
  const int version_bits = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  if (version_bits == 1) return nullptr;
  if (version_bits == 0) return frequency != 3 ? "MPEG-2.5 streams are not supported" : nullptr;
  if (frequency == 3) return "unknown sample frequency";
  if (bitrate == 0) return "free-format streams are not supported";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (const char* why = UnreadableReason(argv[1])) {
    std::fprintf(stderr, "mp3dec: cannot open %s: %s\n", argv[1], why);
    return 1;
  }
  auradec::InputSTREAM stream;
  if (!stream.OpenFile(argv[1])) {
    std::fprintf(stderr, "mp3dec: cannot open %s\n", argv[1]);
    return 1;
  }
  auradec::FrameHEADER header;
  auradec::CrcCHECK* crc = nullptr;
  if (!header.ReadHeader(stream, &crc)) {
    const char* why = UnsupportedStreamKind(argv[1]);
    if (!why) why = "no MPEG audio frames found";
    std::fprintf(stderr, "mp3dec: %s: %s\n", argv[1], why);
    return 1;
  }
  std::string out_name = argv[2];
  bool wav = out_name.size() > 4 && out_name.compare(out_name.size() - 4, 4, ".wav") == 0;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "mp3dec: cannot write %s\n", argv[2]);
    return 1;
  }
  const int rate = header.SampleRate();
  auradec::FrameDECODER decoder;
  const int channels = decoder.OutputChannels(header);
  if (wav) WriteWavHeader(out, rate, channels, 0);
  std::vector<int16_t> pcm(auradec::FrameDECODER::kMaxFrameSamples);
  uint64_t samples = 0;
  do {
    int n = decoder.Decode(stream, header, crc, pcm.data());
    // A frame whose channel count differs from the first cannot be told apart in the output.
    if (n > 0 && decoder.OutputChannels(header) == channels) {
      std::fwrite(pcm.data(), sizeof(int16_t), size_t(n) * size_t(channels), out);
      samples += uint64_t(n);
    }
  } while (header.ReadHeader(stream, &crc));
  if (wav) {
    std::fseek(out, 0, SEEK_SET);
    WriteWavHeader(out, rate, channels, samples);
  }
  bool ok = std::fclose(out) == 0;
  std::printf("rate=%d channels=%d samples=%llu\n", rate, channels, (unsigned long long)samples);
  return ok ? 0 : 1;
}
