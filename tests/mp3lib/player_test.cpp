// The player objects through the exported functions, played into the WAVE sink by a clock
// that the test moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mp3lib/auradec.h"
#include "platform/audio.h"
#include "platform/backends/headless/backend_headless.h"
#include "platform/win/win.h"
#include "tests/mp3lib/decode_helpers.h"
#include "tests/mp3lib/vectors.h"

namespace {

using auradec::test::ReadPcm16;

std::filesystem::path TempDir() {
  static std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("auradec-player-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A 6-second 44.1 kHz stereo CBR file whose samples differ everywhere (a sweep).
std::string SweepFile() {
  static std::string path = [] {
    std::string wav = (TempDir() / "sweep.wav").string();
    std::string mp3 = (TempDir() / "sweep.mp3").string();
    std::string cmd = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(100+800*t)*t)|0.5*cos(2*PI*(150+600*t)*t):d=6\" -ar 44100 " +
                      wav + " && lame --quiet -b 128 -m s " + wav + " " + mp3;
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
  }();
  return path;
}

// The samples a play from frame `first` gives: a fresh decoder at that frame, as after a seek.
std::vector<int16_t> DecodeFrom(const std::string& path, int first) {
  auradec::InputSTREAM stream;
  stream.OpenFile(path.c_str());
  auradec::FrameHEADER header;
  auradec::CrcCHECK* crc = nullptr;
  std::vector<int16_t> out;
  if (!header.ReadHeader(stream, &crc) || !header.SeekToFrame(stream, first, &crc)) return out;
  auradec::FrameDECODER decoder;
  std::vector<int16_t> pcm(auradec::FrameDECODER::kMaxFrameSamples);
  do {
    int n = decoder.Decode(stream, header, crc, pcm.data());
    out.insert(out.end(), pcm.begin(), pcm.begin() + ptrdiff_t(n) * 2);
  } while (header.ReadHeader(stream, &crc));
  return out;
}

std::vector<int16_t> WavSamples(const std::string& path) {
  std::vector<int16_t> all = ReadPcm16(path);
  return all.size() > 22 ? std::vector<int16_t>(all.begin() + 22, all.end()) : std::vector<int16_t>();
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SweepFile().empty());
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised tests
    wav_ = (TempDir() / (name + ".wav")).string();
    ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, wav_.c_str(), 44100, 2));
  }
  void TearDown() override { platform::CloseAudioSink(); }
  // Plays in 10 ms steps of the sink.
  void PlayMs(int ms) {
    for (int i = 0; i < ms / 10; ++i) platform::AdvanceAudioFrames(441);
  }
  std::string wav_;
};

TEST_F(PlayerTest, PlayIsTheDecodedStreamWithoutGaps) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(nullptr, SweepFile().c_str(), 0, 0, 0, &id));
  EXPECT_EQ(id, 0xC000);
  PlayMs(2000);
  MP3CloseSound(id);
  platform::CloseAudioSink();
  std::vector<int16_t> heard = WavSamples(wav_);
  auradec::test::DecodedPCM decoded = auradec::test::DecodeFile(SweepFile());
  ASSERT_GE(heard.size(), size_t(88200 * 2) - 1000);
  // From the first sample on, sample for sample.
  for (size_t i = 0; i < size_t(88200 * 2); ++i) ASSERT_EQ(heard[i], decoded.samples[i]) << "at " << i;
}

TEST_F(PlayerTest, SeekPauseResumeFollowWithoutGap) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(nullptr, SweepFile().c_str(), 0, 0, 0, &id));
  PlayMs(1000);
  ASSERT_TRUE(MP3SeekSound(id, 40, 0));  // 4 s
  PlayMs(500);
  ASSERT_TRUE(MP3PauseSound(id));
  LONG paused_at = 0;
  ASSERT_TRUE(MP3GetSoundCurPos(id, &paused_at));
  PlayMs(700);  // silence while paused
  LONG still = 0;
  ASSERT_TRUE(MP3GetSoundCurPos(id, &still));
  EXPECT_EQ(still, paused_at);
  ASSERT_TRUE(MP3ResumeSound(id));
  PlayMs(500);
  MP3CloseSound(id);
  platform::CloseAudioSink();

  std::vector<int16_t> heard = WavSamples(wav_);
  auradec::test::DecodedPCM decoded = auradec::test::DecodeFile(SweepFile());
  // The first second is the start of the stream.
  for (size_t i = 0; i < 88200; ++i) ASSERT_EQ(heard[i], decoded.samples[i]) << "at " << i;
  // Right after it comes the play from frame truncate(4000 / 26.12) = 153.
  std::vector<int16_t> after_seek = DecodeFrom(SweepFile(), 153);
  ASSERT_GT(after_seek.size(), 100000u);
  for (size_t i = 0; i < 44100; ++i) ASSERT_EQ(heard[88200 + i], after_seek[i]) << "at " << i;
  // Then 0.7 s of silence, then the sound goes on from where it stopped.
  size_t pause_start = 88200 + 44100;
  for (size_t i = 0; i < 61740; ++i) ASSERT_EQ(heard[pause_start + i], 0) << "at " << i;
  size_t resume = pause_start + 61740;
  for (size_t i = 0; i < 44100; ++i)
    ASSERT_EQ(heard[resume + i], after_seek[44100 + i]) << "at " << i;
  EXPECT_NEAR(paused_at, 45, 1);
}

// A seek that the decode thread has not carried out yet when the sound is paused: on resume the
// new position is heard from its first sample, nothing of the old one.
struct SeekPauseCASE {
  const char* name;
  bool seek_first;  // seek, then pause; else pause, then seek while paused
};

class PlayerSeekPauseTest : public PlayerTest, public ::testing::WithParamInterface<SeekPauseCASE> {};

TEST_P(PlayerSeekPauseTest, ResumeGivesOnlyTheNewPosition) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(nullptr, SweepFile().c_str(), 0, 0, 0, &id));
  PlayMs(1000);
  if (GetParam().seek_first) {
    ASSERT_TRUE(MP3SeekSound(id, 40, 0));  // 4 s: frame 153
    ASSERT_TRUE(MP3PauseSound(id));
  } else {
    ASSERT_TRUE(MP3PauseSound(id));
    PlayMs(100);
    ASSERT_TRUE(MP3SeekSound(id, 40, 0));
  }
  PlayMs(300);
  ASSERT_TRUE(MP3ResumeSound(id));
  PlayMs(500);
  MP3CloseSound(id);
  platform::CloseAudioSink();

  std::vector<int16_t> heard = WavSamples(wav_);
  auradec::test::DecodedPCM decoded = auradec::test::DecodeFile(SweepFile());
  std::vector<int16_t> after_seek = DecodeFrom(SweepFile(), 153);
  ASSERT_GT(after_seek.size(), 44100u);
  const size_t silence = GetParam().seek_first ? 26460 : 35280;  // 0.3 s, or 0.4 s, of two channels
  const size_t resume = 88200 + silence;
  ASSERT_GE(heard.size(), resume + 44100);
  for (size_t i = 0; i < 88200; ++i) ASSERT_EQ(heard[i], decoded.samples[i]) << "at " << i;
  for (size_t i = 0; i < silence; ++i) ASSERT_EQ(heard[88200 + i], 0) << "at " << i;
  for (size_t i = 0; i < 44100; ++i) ASSERT_EQ(heard[resume + i], after_seek[i]) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(Orders, PlayerSeekPauseTest,
                         ::testing::Values(SeekPauseCASE{"SeekThenPause", true}, SeekPauseCASE{"PauseThenSeek", false}),
                         [](const ::testing::TestParamInfo<SeekPauseCASE>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, TenSoundsAtOnceAndAnEleventhRefused) {
  WORD ids[10];
  for (WORD& id : ids) ASSERT_TRUE(MP3PlaySound(nullptr, SweepFile().c_str(), 0, 0, 0, &id));
  WORD extra = 0;
  EXPECT_FALSE(MP3Open(SweepFile().c_str(), &extra));
  EXPECT_EQ(extra, 0xFFFF);
  PlayMs(300);
  MP3CloseSound(ids[3]);
  ASSERT_TRUE(MP3Open(SweepFile().c_str(), &extra));
  EXPECT_EQ(extra, 0xC003);
  for (WORD id : ids) MP3CloseSound(id);
  MP3CloseSound(extra);
}

TEST_F(PlayerTest, StopWhileDecodingEndsAtOnce) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(nullptr, SweepFile().c_str(), 0, 0, 0, &id));
  // Nobody moves the clock: the decode thread waits for room in the buffer.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  MP3CloseSound(id);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(MP3ResumeSound(id));
}

TEST_F(PlayerTest, LengthsAndBadIds) {
  WORD id = 0;
  ASSERT_TRUE(MP3Open(SweepFile().c_str(), &id));
  LONG length = 0, length2 = 0;
  ASSERT_TRUE(MP3GetSoundLength(id, &length));
  ASSERT_TRUE(MP3GetSoundLength2(SweepFile().c_str(), &length2));
  EXPECT_NEAR(length, 60, 1);
  EXPECT_NEAR(length2, 60, 1);
  EXPECT_FALSE(MP3PauseSound(0xC009));
  EXPECT_FALSE(MP3SeekSound(0x1234, 10, 0));
  MP3CloseSound(0x0042);
  MP3CloseSound(id);
}

// 10,000 frames of 417 bytes: 128 kbit/s joint stereo at 44.1 kHz, no padding, empty bodies.
std::string TenThousandFrames() {
  static std::string path = [] {
    std::string file = (TempDir() / "frames10000.mp3").string();
    std::vector<uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x44;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return std::string();
    for (int i = 0; i < 10000; ++i) std::fwrite(frame.data(), 1, frame.size(), out);
    std::fclose(out);
    return file;
  }();
  return path;
}

TEST_F(PlayerTest, HeaderQueriesAndLengths) {
  ASSERT_FALSE(TenThousandFrames().empty());
  WORD id = 0;
  ASSERT_TRUE(MP3Open(TenThousandFrames().c_str(), &id));
  Mp3PLAYER* player = MP3GetPlayer(id);
  ASSERT_NE(player, nullptr);
  EXPECT_STREQ(GetMp3Version(player), "MPEG-1");
  EXPECT_STREQ(GetLayer(player), "III");
  EXPECT_STREQ(GetMode(player), "Joint stereo");
  EXPECT_STREQ(GetSampleFrequency(player), "44.1 kHz");
  EXPECT_STREQ(GetBitrateString(player), "128 kbit/s");
  EXPECT_NEAR(GetOneFrameTime(player), 26.122449f, 1e-4);
  EXPECT_EQ(GetMaxFrameNum(player), 10000u);
  EXPECT_EQ(GetMinFrameNum(player), 4170000u / 418u);
  EXPECT_EQ(MPEG_GetFileSize(player), 4170000 >> 10);
  EXPECT_NEAR(GetTotalTime(player), 261224.49f, 0.05f);
  // The length of an open sound keeps the fraction of the frame time, the one of a file does not.
  LONG length = 0, length2 = 0;
  ASSERT_TRUE(MP3GetSoundLength(id, &length));
  ASSERT_TRUE(MP3GetSoundLength2(TenThousandFrames().c_str(), &length2));
  EXPECT_EQ(length, 2612);
  EXPECT_EQ(length2, 2600);
  MP3CloseSound(id);
  EXPECT_EQ(MP3GetPlayer(id), nullptr);
  EXPECT_EQ(GetBitrateString(nullptr), nullptr);
}

// Streams outside what the library decodes are refused at open.
TEST_F(PlayerTest, Mpeg25AndFreeFormatRefused) {
  std::string wav = (TempDir() / "source8k.wav").string();
  std::string mp25 = (TempDir() / "low.mp3").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=300:duration=1 -ar 8000 " + wav +
                         " && lame --quiet -b 16 " + wav + " " + mp25).c_str()),
            0);
  WORD id = 0;
  EXPECT_FALSE(MP3Open(mp25.c_str(), &id));
  EXPECT_EQ(id, 0xFFFF);
  // Bit-rate index 0: 20 frames of 44.1 kHz Layer III whose length no header gives.
  std::string free_format = (TempDir() / "free.mp3").string();
  {
    std::vector<uint8_t> frame(400, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x00;
    frame[3] = 0x44;
    std::FILE* out = std::fopen(free_format.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 20; ++i) std::fwrite(frame.data(), 1, frame.size(), out);
    std::fclose(out);
  }
  EXPECT_FALSE(MP3Open(free_format.c_str(), &id));
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_FALSE(MP3Open((TempDir() / "missing.mp3").string().c_str(), &id));
}

TEST_F(PlayerTest, FreeFormatVectorRefused) {
  SKIP_WITHOUT_VECTORS();
  WORD id = 0;
  EXPECT_FALSE(MP3Open((auradec::test::VectorDir() + "/l3-he_free.bit").c_str(), &id));
  EXPECT_EQ(id, 0xFFFF);
}

// The notices a play posts to its window, read from the window's queue.
class PlayerNoticeTest : public PlayerTest {
 protected:
  struct NOTICE {
    UINT message;
    WPARAM w;
    LPARAM l;
    bool operator==(const NOTICE&) const = default;
  };

  void SetUp() override {
    PlayerTest::SetUp();
    platform::SetBackend(&backend_);
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "notices";
    RegisterClass(&wc);
    window_ = CreateWindowEx(0, "notices", "notices", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    platform::SetBackend(nullptr);
    PlayerTest::TearDown();
  }
  // Takes this window's MP3 notices from the queue.
  void Collect() {
    MSG msg;
    while (PeekMessage(&msg, window_, 0, 0, PM_REMOVE))
      if (msg.message == kMp3FrameNotice || msg.message == kMp3SeekNotice || msg.message == MM_MCINOTIFY)
        notices_.push_back({msg.message, msg.wParam, msg.lParam});
  }
  bool Ended() const {
    for (const NOTICE& n : notices_)
      if (n.message == MM_MCINOTIFY) return true;
    return false;
  }
  // Plays in steps of 100 ms until the end notice (bounded).
  void PlayToTheEnd() {
    for (int step = 0; step < 400 && !Ended(); ++step) {
      PlayMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Collect();
    }
  }
  static int FrameCount(const std::string& path) {
    auradec::InputSTREAM stream;
    stream.OpenFile(path.c_str());
    auradec::FrameHEADER header;
    auradec::CrcCHECK* crc = nullptr;
    int frames = 0;
    while (header.ReadHeader(stream, &crc)) ++frames;
    return frames;
  }

  platform::HeadlessBackend backend_;
  HWND window_ = nullptr;
  std::vector<NOTICE> notices_;
};

TEST_F(PlayerNoticeTest, PlayToTheEnd) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(window_, SweepFile().c_str(), 0, 0, 0, &id));
  PlayToTheEnd();
  MP3CloseSound(id);
  const int last = FrameCount(SweepFile()) - 1;
  // The first step seeks to the start; every frame step at a multiple of 16 tells its frame; the
  // end tells the last frame, then the end of the play.
  std::vector<NOTICE> expected = {{kMp3SeekNotice, 0, 0}, {kMp3FrameNotice, 0, 0}};
  for (int frame = 0; frame <= last; frame += 16) expected.push_back({kMp3FrameNotice, WPARAM(frame), 0});
  expected.push_back({kMp3FrameNotice, WPARAM(last), 0});
  expected.push_back({MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(id)});
  ASSERT_EQ(notices_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(notices_[i].message, expected[i].message) << "notice " << i;
    EXPECT_EQ(notices_[i].w, expected[i].w) << "notice " << i;
    EXPECT_EQ(notices_[i].l, expected[i].l) << "notice " << i;
  }
}

TEST_F(PlayerNoticeTest, SeekThenCloseTellsNoEnd) {
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(window_, SweepFile().c_str(), 0, 0, 0, &id));
  PlayMs(500);
  ASSERT_TRUE(MP3SeekSound(id, 40, 0));  // 4 s: frame 153
  PlayMs(600);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MP3CloseSound(id);
  Collect();
  // The seek of the start, frame notices up to the seek, then the seek's pair.
  ASSERT_GE(notices_.size(), 4u);
  EXPECT_EQ(notices_[0], (NOTICE{kMp3SeekNotice, 0, 0}));
  EXPECT_EQ(notices_[1], (NOTICE{kMp3FrameNotice, 0, 0}));
  size_t seek = 2;
  while (seek < notices_.size() && notices_[seek].message != kMp3SeekNotice) {
    EXPECT_EQ(notices_[seek].message, kMp3FrameNotice);
    EXPECT_EQ(notices_[seek].w % 16, 0u);
    ++seek;
  }
  ASSERT_LT(seek + 1, notices_.size());
  EXPECT_EQ(notices_[seek + 1], (NOTICE{kMp3FrameNotice, 153, 0}));
  // After it the multiples of 16 from 160 on, in order; no end notice after a close.
  WPARAM next = 160;
  for (size_t i = seek + 2; i < notices_.size(); ++i) {
    EXPECT_EQ(notices_[i], (NOTICE{kMp3FrameNotice, next, 0})) << "notice " << i;
    next += 16;
  }
  EXPECT_GT(next, 160u);
}

TEST_F(PlayerNoticeTest, EndFramePassedEndsThePlay) {
  WORD id = 0;
  // To 2 s: frame 76.
  ASSERT_TRUE(MP3PlaySound(window_, SweepFile().c_str(), 0, 20, 0, &id));
  PlayToTheEnd();
  MP3CloseSound(id);
  ASSERT_GE(notices_.size(), 3u);
  EXPECT_EQ(notices_.back(), (NOTICE{MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(id)}));
  const NOTICE& last_frame = notices_[notices_.size() - 2];
  EXPECT_EQ(last_frame.message, kMp3FrameNotice);
  EXPECT_GT(last_frame.w, 76u);
  EXPECT_LT(last_frame.w, WPARAM(FrameCount(SweepFile()) - 1));
}

// A seek while the end of the data is being played out goes on from its target. The 1.5 s
// stream fits into the output's two halves of 32 frames; the second is handed over only once the
// decode thread has reached the end of the data and drains. So a clock that has played past the
// first half has waited for that hand-over, and a seek then comes during the drain. The clock is
// moved by the test alone until the seek: no poll for notices, which would move it too.
TEST_F(PlayerNoticeTest, SeekWhileDrainingPlaysOn) {
  static const std::string file = [] {
    std::string wav = (TempDir() / "short.wav").string();
    std::string mp3 = (TempDir() / "short.mp3").string();
    std::string cmd = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+900*t)*t)|0.4*sin(2*PI*(300+500*t)*t):d=1.5\" -ar 44100 " +
                      wav + " && lame --quiet -b 128 -m s " + wav + " " + mp3;
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
  }();
  ASSERT_FALSE(file.empty());
  const int frames = FrameCount(file);  // more than the first half, less than both
  ASSERT_GT(frames, 32);
  ASSERT_LT(frames, 64);
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(window_, file.c_str(), 0, 0, 0, &id));
  PlayMs(1000);  // the first half is 0.84 s
  ASSERT_EQ(platform::AudioFramesPlayed(), 44100u);
  ASSERT_TRUE(MP3SeekSound(id, 5, 0));  // 0.5 s: frame 19
  PlayMs(800);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Collect();
  MP3CloseSound(id);
  platform::CloseAudioSink();
  EXPECT_FALSE(Ended());
  size_t seek = 2;
  while (seek < notices_.size() && notices_[seek].message != kMp3SeekNotice) ++seek;
  ASSERT_LT(seek + 1, notices_.size());
  EXPECT_EQ(notices_[seek + 1], (NOTICE{kMp3FrameNotice, 19, 0}));
  std::vector<int16_t> heard = WavSamples(wav_);
  std::vector<int16_t> from_start = DecodeFrom(file, 0);
  std::vector<int16_t> after_seek = DecodeFrom(file, 19);
  const size_t at = 44100 * 2, n = 35280 * 2;  // 1 s on, 0.8 s long
  ASSERT_GE(heard.size(), at + n);
  ASSERT_GE(from_start.size(), at);
  ASSERT_GE(after_seek.size(), n);
  // The first second runs across the drain's hand-over without a gap; from the seek on only
  // the target is heard, from its first sample.
  for (size_t i = 0; i < at; ++i) ASSERT_EQ(heard[i], from_start[i]) << "at " << i;
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(heard[at + i], after_seek[i]) << "at " << i;
}

// 2 s of Layer III (no tag frame), then 500 silent Layer I frames (4.35 s) of the same stream:
// stereo 44.1 kHz, 128 kbit/s, every bit allocation 0.
std::string LayerThreeThenOne() {
  static std::string path = [] {
    std::string wav = (TempDir() / "two_s.wav").string();
    std::string mp3 = (TempDir() / "two_s.mp3").string();
    std::string cmd = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=500:duration=2\" -ac 2 -ar 44100 " + wav +
                      " && lame --quiet -t -b 128 -m s " + wav + " " + mp3;
    if (std::system(cmd.c_str()) != 0) return std::string();
    std::string file = (TempDir() / "layer3then1.mp3").string();
    std::vector<char> bytes;
    {
      std::ifstream in(mp3, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<char> frame(136, 0);  // (12 * 128000 / 44100) * 4 bytes
    frame[0] = char(0xFF);
    frame[1] = char(0xFF);
    frame[2] = char(0x40);
    for (int i = 0; i < 500; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? file : std::string();
  }();
  return path;
}

// Times and frame numbers convert with the first header's frame time, also once the decode
// thread reads frames of another layer.
TEST_F(PlayerNoticeTest, SeekAfterALayerChangeUsesTheFirstFrameTime) {
  ASSERT_FALSE(LayerThreeThenOne().empty());
  WORD id = 0;
  ASSERT_TRUE(MP3PlaySound(window_, LayerThreeThenOne().c_str(), 0, 0, 0, &id));
  PlayMs(2500);  // the decode thread reads Layer I frames by now
  Mp3PLAYER* player = MP3GetPlayer(id);
  EXPECT_NEAR(GetOneFrameTime(player), 26.122449f, 1e-4);
  EXPECT_STREQ(GetLayer(player), "I");
  ASSERT_TRUE(MP3SeekSound(id, 10, 0));  // 1 s: frame 38 of 26.12 ms
  PlayMs(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Collect();
  MP3CloseSound(id);
  size_t seek = 2;
  while (seek < notices_.size() && notices_[seek].message != kMp3SeekNotice) ++seek;
  ASSERT_LT(seek + 1, notices_.size());
  EXPECT_EQ(notices_[seek + 1], (NOTICE{kMp3FrameNotice, 38, 0}));
}

}  // namespace
