// Recording the sound into a WAVE file: the header's sizes at the 32-bit limit of the format
// (a small limit stands in for 4 GiB), and the real-time recording a player in a window makes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/backends/wave_recorder.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string TempPath(const char* name) { return ::testing::TempDir() + "cv_wave_" + name + "_" + std::to_string(getpid()) + ".wav"; }

// The sizes in the header agree with the file, and with `dataBytes`.
void ExpectSizes(const std::string& path, uint32_t dataBytes, const char* what) {
  std::string wav = ReadFile(path);
  ASSERT_EQ(wav.size(), 44u + dataBytes) << what;
  EXPECT_EQ(wav.substr(0, 4), "RIFF") << what;
  EXPECT_EQ(Le32(wav, 4), 36u + dataBytes) << what;
  EXPECT_EQ(wav.substr(36, 4), "data") << what;
  EXPECT_EQ(Le32(wav, 40), dataBytes) << what;
}

struct LimitCase {
  const char* name;
  int channels;
  uint64_t limitBytes;
  std::vector<uint32_t> appends;  // frames per block
  uint32_t dataBytes;             // what the file holds at the end
  bool stops;
};

const LimitCase kLimits[] = {
    {"under_the_limit", 2, 1000, {100, 100}, 800, false},
    {"exactly_at_the_limit", 2, 1000, {125, 125}, 1000, false},
    {"passing_in_a_block_keeps_what_fits", 2, 1000, {100, 100, 100}, 1000, true},
    {"limit_cut_to_whole_frames", 2, 1002, {300}, 1000, true},
    {"mono", 1, 11, {3, 3}, 10, true},
    {"nothing_after_the_stop", 2, 8, {5, 1, 1}, 8, true},
};

TEST(WaveRecorder, StopsAtTheLimitWithRightSizes) {
  for (const LimitCase& c : kLimits) {
    const std::string path = TempPath(c.name);
    platform::WaveRECORDER r;
    ASSERT_TRUE(r.Open(path.c_str(), 22050, c.channels, c.limitBytes)) << c.name;
    ExpectSizes(path, 0, c.name);
    std::vector<int16_t> samples(size_t(300) * size_t(c.channels), 1234);
    bool all = true;
    for (uint32_t frames : c.appends) all = r.Append(samples.data(), frames) && all;
    EXPECT_EQ(!all, c.stops) << c.name;
    EXPECT_EQ(r.stopped(), c.stops) << c.name;
    if (c.stops) {
      EXPECT_NE(r.stopMessage().find("4 GiB"), std::string::npos) << c.name << ": " << r.stopMessage();
    }
    // The header is right while recording (a run cut short leaves a file that plays) and after.
    ExpectSizes(path, c.dataBytes, c.name);
    r.Close();
    ExpectSizes(path, c.dataBytes, c.name);
    std::remove(path.c_str());
  }
}

TEST(WaveRecorder, TheDefaultLimitKeepsTheRiffSizeWithin32Bits) {
  EXPECT_LE(36 + platform::WaveRECORDER::kMaxDataBytes, 0xFFFFFFFFull);
  // A limit past it is held to it.
  const std::string path = TempPath("past");
  platform::WaveRECORDER r;
  ASSERT_TRUE(r.Open(path.c_str(), 44100, 2, uint64_t(1) << 40));
  int16_t frame[2] = {1, -1};
  EXPECT_TRUE(r.Append(frame, 1));
  r.Close();
  ExpectSizes(path, 4, "past");
  std::remove(path.c_str());
}

TEST(WaveRecorder, AFileThatCannotBeWrittenFailsToOpen) {
  platform::WaveRECORDER r;
  EXPECT_FALSE(r.Open("/nonexistent-folder/x.wav", 44100, 2));
  EXPECT_FALSE(r.Open("/dev/full", 44100, 2));
}

// A player in a window records what it plays as it plays it; without a sound card (none here:
// the driver named does not exist) the real clock plays it into the file.
TEST(RecordedSoundCard, RecordsInRealTime) {
  setenv("SDL_AUDIODRIVER", "cv-no-such-driver", 1);
  const std::string path = TempPath("realtime");
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kRecordedSoundCard, path.c_str(), 44100, 2));
  platform::AudioBUFFER* b = platform::CreateAudioBuffer(platform::AudioFORMAT{2, 44100}, 4410 * 4);
  ASSERT_NE(b, nullptr);
  std::vector<int16_t> tone(4410 * 2, 1000);
  b->Write(0, tone.data(), uint32_t(tone.size() * 2));
  b->Play();
  // A tenth of a second of sound, waited for without a bound on how slowly the machine runs.
  for (int i = 0; i < 5000 && platform::AudioFramesPlayed() < 4410; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(platform::AudioFramesPlayed(), 4410u);
  platform::CloseAudioSink();
  platform::DestroyAudioBuffer(b);
  unsetenv("SDL_AUDIODRIVER");

  std::string wav = ReadFile(path);
  ASSERT_GE(wav.size(), 44u + 4410 * 4);
  ExpectSizes(path, uint32_t(wav.size() - 44), "realtime");
  // What was played is in the file: the buffer's samples, at full volume.
  size_t tones = 0;
  for (size_t at = 44; at + 1 < wav.size(); at += 2)
    tones += (uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8) == 1000;
  EXPECT_GE(tones, 4410u * 2);
  std::remove(path.c_str());
}

}  // namespace
