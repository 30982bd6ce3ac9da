/*
 * Builds each media file whole in memory as a byte vector, then writes it to disk in one go. The
 * WAV and AVI are nested from the inside out, since a RIFF chunk states its body's size before the
 * body, so inner chunks must be finished before the outer one is wrapped. The MIDI file is laid
 * out by hand because its sizes are big-endian and its chunks take no padding.
 */
#include "examples/demo_sounds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Copies exactly four characters, so a shorter name must carry its own trailing space, as "fmt "
// and "DIB " do.
void Tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A chunk: its tag, its size and its body, padded to an even size.
Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes b;
  Tag(b, tag);
  // The size leaves out the pad byte: a 5-byte body is recorded as 5 but takes 14 bytes with tag,
  // size and pad.
  Le32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}
Bytes List(const char* type, const std::vector<Bytes>& parts) {
  Bytes body;
  // The list type is part of the body, so the chunk size counts its four bytes.
  Tag(body, type);
  for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
  return Chunk("LIST", body);
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the test so that the file is closed even after a short write, and a
  // failed final flush also returns false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteChimeWav(const std::string& path) {
  constexpr uint32_t kRate = 22050, kFrames = kRate * 6 / 10;  // 0.6 s, mono 16-bit
  Bytes fmt;
  Le16(fmt, 1);
  Le16(fmt, 1);
  Le32(fmt, kRate);
  Le32(fmt, kRate * 2);
  Le16(fmt, 2);
  Le16(fmt, 16);
  Bytes data;
  for (uint32_t i = 0; i < kFrames; ++i) {
    const double t = double(i) / kRate;
    const double v = std::exp(-6.0 * t) * (0.6 * std::sin(2 * M_PI * 880 * t) + 0.3 * std::sin(2 * M_PI * 1320 * t));
    // The two amplitudes sum to 0.9, so samples stay within 18000 and fit 16 bits.
    Le16(data, uint16_t(int16_t(std::lrint(v * 20000))));
  }
  Bytes wave;
  Tag(wave, "WAVE");
  const Bytes f = Chunk("fmt ", fmt), d = Chunk("data", data);
  wave.insert(wave.end(), f.begin(), f.end());
  wave.insert(wave.end(), d.begin(), d.end());
  return Write(path, Chunk("RIFF", wave));
}

bool WriteTuneMidi(const std::string& path) {
  // One track at 96 ticks a quarter note, 100 beats a minute: a rising arpeggio on a piano.
  Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xC0, 0x00};
  for (uint8_t note : {60, 64, 67, 72, 67, 64, 60}) {
    // Note on at once, then note off after 0x60 = 96 ticks, one quarter note or 0.6 s; the seven
    // notes last 4.2 s.
    const Bytes on = {0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x40};
    track.insert(track.end(), on.begin(), on.end());
  }
  const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end.begin(), end.end());
  Bytes file;
  Tag(file, "MThd");
  Be32(file, 6);
  file.insert(file.end(), {0, 0, 0, 1, 0, 96});
  Tag(file, "MTrk");
  // The length is known only once the end-of-track event is in.
  Be32(file, uint32_t(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return Write(path, file);
}

bool WriteClipAvi(const std::string& path) {
  constexpr uint32_t kW = 80, kH = 60, kFrames = 20, kFps = 10;
  constexpr uint32_t kFrameBytes = kW * 3 * kH;  // rows of 240 bytes need no padding
  Bytes avih;
  for (uint32_t v : {1000000 / kFps, kFrameBytes * kFps, 0u, 0x10u, kFrames, 0u, 1u, kFrameBytes, kW, kH, 0u, 0u, 0u, 0u})
    Le32(avih, v);
  Bytes strh;
  Tag(strh, "vids");
  Tag(strh, "DIB ");
  for (uint32_t v : {0u, 0u, 0u, 1u, kFps, 0u, kFrames, kFrameBytes, 0xFFFFFFFFu, 0u}) Le32(strh, v);
  Le16(strh, 0);
  Le16(strh, 0);
  Le16(strh, uint16_t(kW));
  Le16(strh, uint16_t(kH));
  Bytes strf;
  for (uint32_t v : {40u, kW, kH}) Le32(strf, v);
  Le16(strf, 1);
  Le16(strf, 24);
  for (uint32_t v : {0u, kFrameBytes, 0u, 0u, 0u, 0u}) Le32(strf, v);
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < kFrames; ++f) {
    Bytes pixels;
    // A bar sweeping across a blue ground; DIB rows run bottom-up, pixels blue, green, red.
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        // The bar is 4 pixels wide and moves 4 a frame, so frame 19 covers x 76 to 79, the right
        // edge.
        const bool bar = x / 4 == f;
        pixels.insert(pixels.end(), {uint8_t(bar ? 0x20 : 0xC0), uint8_t(bar ? 0xE0 : 0x60), uint8_t(bar ? 0xF0 : 0x20 + y)});
      }
    frames.push_back(Chunk("00db", pixels));
  }
  Bytes avi;
  Tag(avi, "AVI ");
  const Bytes header = List("hdrl", {Chunk("avih", avih), List("strl", {Chunk("strh", strh), Chunk("strf", strf)})});
  const Bytes movie = List("movi", frames);
  avi.insert(avi.end(), header.begin(), header.end());
  avi.insert(avi.end(), movie.begin(), movie.end());
  return Write(path, Chunk("RIFF", avi));
}
