// Frame header values, the CRC-16, frame counts and times, and the 16-bit conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"
#include "mp3lib/polyphase.h"
#include "tests/mp3lib/vectors.h"

namespace auradec {
namespace {

std::string VectorPath(const char* name) { return test::VectorDir() + "/" + name; }

TEST(CrcCheckTest, GivesTheCatalogueCheckValue) {
  // CRC-16 with polynomial 0x8005, initial value 0xFFFF, no reflection: check value of "123456789".
  CrcCHECK crc;
  for (const char* c = "123456789"; *c; ++c) crc.AddBits(uint8_t(*c), 8);
  EXPECT_EQ(crc.Value(), 0xAEE7);
  // Bits fed in any grouping give the same register.
  CrcCHECK split;
  split.AddBits(0x31, 3);  // "1" = 0x31 as 001 10001
  split.AddBits(0x11, 5);
  for (const char* c = "23456789"; *c; ++c) split.AddBits(uint8_t(*c), 8);
  EXPECT_EQ(split.Value(), 0xAEE7);
  crc.Reset();
  EXPECT_EQ(crc.Value(), 0xFFFF);
}

struct FrameCOUNT {
  int frames = 0;
  int decoded = 0;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  InputSTREAM file;
  if (!file.OpenFile(path.c_str()) || !file.Data()) return {};
  return std::vector<uint8_t>(file.Data(), file.Data() + file.GetFileSize());
}

FrameCOUNT CountFrames(const std::vector<uint8_t>& bytes) {
  FrameCOUNT count;
  InputSTREAM stream;
  stream.OpenMemory(bytes.data(), bytes.size());
  FrameHEADER header;
  CrcCHECK* crc = nullptr;
  FrameDECODER decoder;
  std::vector<int16_t> pcm(FrameDECODER::kMaxFrameSamples);
  while (header.ReadHeader(stream, &crc)) {
    ++count.frames;
    if (decoder.Decode(stream, header, crc, pcm.data()) > 0) ++count.decoded;
  }
  return count;
}

// Protected Layer I and II frames are checked against their CRC word: the streams of the
// conformance set pass on every frame, a frame with a wrong word is dropped.
TEST(CrcCheckTest, ProtectedFramesPassAndWrongWordsDrop) {
  SKIP_WITHOUT_VECTORS();
  for (const char* name : {"l1-fl1.bit", "l1-fl7.bit", "l2-fl10.bit", "l2-fl16.bit"}) {
    std::vector<uint8_t> bytes = ReadBytes(VectorPath(name));
    ASSERT_GT(bytes.size(), 5u) << name;
    FrameCOUNT count = CountFrames(bytes);
    EXPECT_GT(count.frames, 10) << name;
    EXPECT_EQ(count.decoded, count.frames) << name;
    // One bit of the first frame's CRC word (after the 4 header bytes) changed.
    bytes[5] ^= 0x10;
    FrameCOUNT damaged = CountFrames(bytes);
    EXPECT_EQ(damaged.frames, count.frames) << name;
    EXPECT_EQ(damaged.decoded, count.frames - 1) << name;
  }
}

struct NameCASE {
  int version, layer, bitrate_index, mode, frequency_index;
  const char* version_name;
  const char* layer_name;
  const char* bitrate_name;
  const char* mode_name;
  const char* frequency_name;
};

constexpr NameCASE kNames[] = {
    {1, 1, 0, 0, 0, "MPEG-1", "I", "free format", "Stereo", "44.1 kHz"},
    {1, 1, 14, 1, 1, "MPEG-1", "I", "448 kbit/s", "Joint stereo", "48 kHz"},
    {1, 2, 14, 2, 2, "MPEG-1", "II", "384 kbit/s", "Dual channel", "32 kHz"},
    {1, 3, 1, 3, 0, "MPEG-1", "III", "32 kbit/s", "Single channel", "44.1 kHz"},
    {1, 3, 15, 3, 0, "MPEG-1", "III", "forbidden", "Single channel", "44.1 kHz"},
    {0, 3, 1, 0, 0, "MPEG-2 LSF", "III", "8 kbit/s", "Stereo", "22.05 kHz"},
    {0, 2, 14, 0, 1, "MPEG-2 LSF", "II", "160 kbit/s", "Stereo", "24 kHz"},
    {0, 1, 14, 0, 2, "MPEG-2 LSF", "I", "256 kbit/s", "Stereo", "16 kHz"},
    // Unknown codes have no name.
    {1, 0, 1, 0, 3, "MPEG-1", nullptr, nullptr, "Stereo", nullptr},
};

void ExpectName(const char* got, const char* want) {
  if (!want)
    EXPECT_EQ(got, nullptr);
  else
    EXPECT_STREQ(got, want);
}

TEST(FrameHeaderTest, NameStrings) {
  for (const NameCASE& c : kNames) {
    FrameHEADER h;
    h.version = c.version;
    h.layer = c.layer;
    h.bitrate_index = c.bitrate_index;
    h.mode = c.mode;
    h.frequency_index = c.frequency_index;
    SCOPED_TRACE(std::string(c.version_name) + " layer " + std::to_string(c.layer) + " index " +
                 std::to_string(c.bitrate_index));
    ExpectName(h.VersionName(), c.version_name);
    ExpectName(h.LayerName(), c.layer_name);
    ExpectName(h.BitrateName(), c.bitrate_name);
    ExpectName(h.ModeName(), c.mode_name);
    ExpectName(h.FrequencyName(), c.frequency_name);
  }
}

struct TimeCASE {
  int version, layer, frequency_index;
  int samples_per_frame;
  float ms_per_frame;
};

// The standard's samples per frame, also for the lower frequencies' Layers I and II.
constexpr TimeCASE kTimes[] = {
    {1, 1, 0, 384, 8.707483f},  {1, 1, 1, 384, 8.0f},       {1, 1, 2, 384, 12.0f},
    {1, 2, 0, 1152, 26.122449f}, {1, 2, 1, 1152, 24.0f},     {1, 3, 2, 1152, 36.0f},
    {0, 3, 0, 576, 26.122449f},  {0, 3, 1, 576, 24.0f},      {0, 3, 2, 576, 36.0f},
    {0, 2, 0, 1152, 52.244898f}, {0, 1, 1, 384, 16.0f},
};

TEST(FrameHeaderTest, SamplesAndMillisecondsPerFrame) {
  for (const TimeCASE& c : kTimes) {
    FrameHEADER h;
    h.version = c.version;
    h.layer = c.layer;
    h.frequency_index = c.frequency_index;
    SCOPED_TRACE("version " + std::to_string(c.version) + " layer " + std::to_string(c.layer) + " frequency " +
                 std::to_string(c.frequency_index));
    EXPECT_EQ(h.SamplesPerFrame(), c.samples_per_frame);
    EXPECT_NEAR(h.MsPerFrame(), c.ms_per_frame, 1e-4);
  }
}

TEST(FrameHeaderTest, FrameCountEstimates) {
  // A 417-byte unpadded frame (128 kbit/s at 44.1 kHz) and a 4,180,000-byte file.
  std::vector<uint8_t> file(4180000);
  InputSTREAM stream;
  stream.OpenMemory(file.data(), file.size());
  FrameHEADER h;
  h.version = 1;
  h.layer = 3;
  h.frequency_index = 0;
  h.first_frame_bytes = 417;
  EXPECT_EQ(h.MaxFrameCount(stream), 10023u);
  EXPECT_EQ(h.MinFrameCount(stream), 10000u);
  EXPECT_NEAR(h.TotalMs(stream), 10023 * 26.122449f, 1.0f);
  // A VBR tag's count stands for both.
  h.vbr_frame_count = 4321;
  EXPECT_EQ(h.MaxFrameCount(stream), 4321u);
  EXPECT_EQ(h.MinFrameCount(stream), 4321u);
}

TEST(FrameHeaderTest, CountsComeFromTheFirstHeader) {
  SKIP_WITHOUT_VECTORS();
  // A constant-rate stream: every frame of l3-sin1k0db has the first one's length but the padding.
  InputSTREAM stream;
  ASSERT_TRUE(stream.OpenFile(VectorPath("l3-sin1k0db.bit").c_str()));
  FrameHEADER h;
  CrcCHECK* crc = nullptr;
  ASSERT_TRUE(h.ReadHeader(stream, &crc));
  const int first_bytes = h.first_frame_bytes;
  ASSERT_GT(first_bytes, 0);
  int frames = 1;
  while (h.ReadHeader(stream, &crc)) ++frames;
  EXPECT_EQ(h.first_frame_bytes, first_bytes);
  EXPECT_EQ(h.MaxFrameCount(stream), unsigned(stream.GetFileSize() / uint64_t(first_bytes)));
  EXPECT_EQ(h.MinFrameCount(stream), unsigned(stream.GetFileSize() / uint64_t(first_bytes + 1)));
  EXPECT_GE(h.MaxFrameCount(stream), unsigned(frames));
}

struct PcmCASE {
  float sum;
  int16_t pcm;
};

// Rounded to the nearest step (ties to even), clamped to the 16-bit range.
constexpr PcmCASE kPcm[] = {
    {0.0f, 0},          {0.49f, 0},        {0.5f, 0},          {0.51f, 1},          {1.5f, 2},
    {2.5f, 2},          {-0.5f, 0},        {-0.51f, -1},       {-1.5f, -2},         {-2.5f, -2},
    {32766.5f, 32766},  {32766.6f, 32767}, {32767.0f, 32767},  {32767.4f, 32767},   {32767.6f, 32767},
    {40000.0f, 32767},  {1e30f, 32767},    {-32767.5f, -32768}, {-32768.0f, -32768}, {-32768.6f, -32768},
    {-40000.0f, -32768}, {-1e30f, -32768},
};

TEST(PcmConversionTest, RoundsToNearestAndClamps) {
  for (const PcmCASE& c : kPcm) EXPECT_EQ(PolyphaseFILTER::ToPcm16(c.sum), c.pcm) << c.sum;
}

// The block conversion of the synthesis gives the same as the single one at every position.
TEST(PcmConversionTest, BlockConversionAgrees) {
  constexpr int n = int(sizeof kPcm / sizeof kPcm[0]);
  alignas(16) float sums[32];
  for (int shift = 0; shift < 32; ++shift) {
    for (int j = 0; j < 32; ++j) sums[j] = kPcm[(j + shift) % n].sum;
    int16_t out[32];
    PolyphaseFILTER::ConvertToPcm16(sums, out);
    for (int j = 0; j < 32; ++j) EXPECT_EQ(out[j], kPcm[(j + shift) % n].pcm) << "shift " << shift << " at " << j;
  }
}

}  // namespace
}  // namespace auradec
