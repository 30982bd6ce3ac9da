// mp3dec IN OUT: decodes an MPEG audio file through the library's decoder to 16-bit PCM, as fast
// as it can. OUT ending in ".wav" gets a RIFF WAVE header, anything else raw little-endian PCM.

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mp3dec IN OUT.pcm|OUT.wav\n");
    return 2;
  }
  auradec::InputSTREAM stream;
  if (!stream.OpenFile(argv[1])) {
    std::fprintf(stderr, "mp3dec: cannot open %s\n", argv[1]);
    return 1;
  }
  auradec::FrameHEADER header;
  auradec::CrcCHECK* crc = nullptr;
  if (!header.ReadHeader(stream, &crc)) {
    const char* why = stream.error == auradec::StreamError::kMpeg25       ? "MPEG-2.5 streams are not supported"
                      : stream.error == auradec::StreamError::kFreeFormat ? "free-format streams are not supported"
                      : stream.error == auradec::StreamError::kUnknownFrequency ? "unknown sample frequency"
                                                                                  : "no frame header found";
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
