/*
 * Writes interleaved 16-bit samples as a PCM WAV file: it checks the limits, builds the 44-byte
 * header in memory, then writes header and samples. Numbers are put out low byte first by
 * shifting, so the result does not depend on the machine's byte order. A write that fails midway
 * leaves a partial file behind.
 */
#include "platform/backends/headless/headless_wavfile.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

namespace {

void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

bool WriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int channels, int sampleRate,
                  std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = std::string(why) + ": " + path;
    return false;
  };
  if (channels < 1 || channels > 8 || sampleRate < 1 || sampleRate > 384000) return fail("bad sound format");
  uint64_t dataBytes = uint64_t(frames) * uint64_t(channels) * 2;
  // The RIFF size field is 32 bits wide and holds the data plus 36 header bytes, so the data must
  // leave room for those.
  if (dataBytes > 0xFFFFFFFFull - 36) return fail("sound too long for a WAV file");
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  Put32(&header, uint32_t(36 + dataBytes));
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&header, 16);
  Put16(&header, 1);  // PCM
  Put16(&header, uint32_t(channels));
  Put32(&header, uint32_t(sampleRate));
  // Bytes per second: 44100 Hz in stereo gives 176400.
  Put32(&header, uint32_t(sampleRate) * uint32_t(channels) * 2);
  Put16(&header, uint32_t(channels) * 2);
  Put16(&header, 16);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  Put32(&header, uint32_t(dataBytes));
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return fail("cannot write");
  if (std::fwrite(header.data(), 1, header.size(), f.get()) != header.size()) return fail("cannot write");
  // Little-endian samples, written in blocks.
  std::vector<uint8_t> block;
  size_t total = frames * size_t(channels);
  for (size_t i = 0; i < total;) {
    block.clear();
    size_t n = std::min<size_t>(total - i, 32768);
    for (size_t k = 0; k < n; ++k) Put16(&block, uint16_t(samples[i + k]));
    if (std::fwrite(block.data(), 1, block.size(), f.get()) != block.size()) return fail("cannot write");
    i += n;
  }
  // Forces buffered bytes out while an error can still be reported; the result of the closing
  // fclose is not seen.
  if (std::fflush(f.get()) != 0) return fail("cannot write");
  return true;
}

}  // namespace platform
