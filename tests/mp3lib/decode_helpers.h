/*
 * Decodes whole MPEG audio files to 16-bit samples and measures how far two sample sequences
 * differ. DecodeFile reads headers and decodes frame by frame until no further header is found,
 * ReadPcm16 loads raw samples, and Compare takes two such vectors. Samples stay interleaved
 * throughout, so lengths and skips count single values, not one per channel.
 */
#pragma once
// Decoding whole files for the tests, and the PSNR measure of the conformance mark.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"

namespace auradec::test {

struct DecodedPCM {
  // Set once a first header has been read; until then error holds the stream's reason.
  bool opened = false;
  StreamError error = StreamError::kNone;
  int sample_rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

inline DecodedPCM DecodeFile(const std::string& path) {
  DecodedPCM out;
  InputSTREAM stream;
  stream.OpenFile(path.c_str());
  FrameHEADER header;
  CrcCHECK* crc = nullptr;
  if (!header.ReadHeader(stream, &crc)) {
    out.error = stream.error;
    return out;
  }
  out.opened = true;
  out.sample_rate = header.SampleRate();
  FrameDECODER decoder;
  out.channels = decoder.OutputChannels(header);
  std::vector<int16_t> pcm(FrameDECODER::kMaxFrameSamples);
  do {
    int n = decoder.Decode(stream, header, crc, pcm.data());
    // n counts samples per channel: 1152 in stereo appends 2304 values. Frames whose channel count
    // differs from the first are left out, to keep the interleaving uniform.
    if (n > 0 && decoder.OutputChannels(header) == out.channels)
      out.samples.insert(out.samples.end(), pcm.begin(), pcm.begin() + ptrdiff_t(n) * out.channels);
  } while (header.ReadHeader(stream, &crc));
  return out;
}

inline std::vector<int16_t> ReadPcm16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  // Low byte first: 0x34 0x12 gives 0x1234. An odd last byte is dropped.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | (uint16_t(uint8_t(bytes[2 * i + 1])) << 8));
  return out;
}

struct Comparison {
  size_t compared = 0;
  int max_difference = 0;
  double psnr_db = 0;
};

// Over the common length, `skip` samples of ours left out first.
inline Comparison Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t skip = 0) {
  Comparison c;
  size_t n = ours.size() > skip ? std::min(ours.size() - skip, reference.size()) : 0;
  double squared = 0;
  for (size_t i = 0; i < n; ++i) {
    int d = int(ours[i + skip]) - int(reference[i]);
    squared += double(d) * d;
    c.max_difference = std::max(c.max_difference, std::abs(d));
  }
  c.compared = n;
  double mse = n ? squared / double(n) : 0;
  // A mean square error of 1 gives about 90.3 dB. Identical input, and also an empty overlap,
  // gives 200.
  c.psnr_db = mse == 0 ? 200.0 : 10.0 * std::log10(32767.0 * 32767.0 / mse);
  return c;
}

}  // namespace auradec::test
