// The "cdaudio" device on a disc in a drive, with a disc of the test's own in the drive's place:
// a play of tracks read ahead into the mixer as it goes, heard sample for sample in the WAVE
// sink; its position, pause and resume; and a play of the disc's last track through the media
// layer that runs to the disc's end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/medialayer.h"
#include "platform/audio.h"
#include "platform/mci/cd_drive.h"
#include "platform/mci/mci.h"

namespace {

using namespace platform;

// Three tracks: 1 s of audio, 3 s of data, 3 s of audio (longer than the device reads ahead).
// Each sample names its sector and place, so a sector heard twice or out of turn shows.
class FakeDISC : public CdDISC {
 public:
  int TrackCount() override { return 3; }
  bool IsAudioTrack(int track) override { return track != 2; }
  int64_t TrackStart(int track) override { return track == 1 ? 0 : track == 2 ? 75 : 300; }
  int64_t TrackSectors(int track) override { return track == 1 ? 75 : 225; }
  bool ReadAudio(int64_t sector, int count, int16_t* pcm) override {
    if (sector >= 75 && sector < 300) return false;  // the data track
    for (int i = 0; i < count * kCdFramesPerSector * 2; ++i) pcm[i] = Sample(sector, i);
    ++reads;
    return true;
  }
  static int16_t Sample(int64_t sector, int i) { return int16_t((sector * 131 + i) % 30000 + 1); }
  int reads = 0;
};

std::vector<int16_t> Samples(const std::string& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), b.data() + 44, s.size() * 2);
  return s;
}

DWORD Status(UINT id, DWORD item) {
  MciPARMS p;
  p.item = item;
  EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &p), 0u);
  return DWORD(p.returned);
}

// Plays the sink on by `ms`, a tenth of a second at a time with the devices' idle steps
// between, as the player's ticks do.
void PlayFor(int ms) {
  for (int t = 0; t < ms; t += 100) {
    AdvanceAudioFrames(4410);
    MciIdle();
  }
}

class CdDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCdDriveOpener([] { return std::unique_ptr<CdDISC>(new FakeDISC); });
    sink_ = ::testing::TempDir() + "cv_cddrive_" + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(SelectAudioSink(AudioSinkKind::kWaveFile, sink_.c_str(), 44100, 2));
  }
  void TearDown() override {
    SetCdDriveOpener(nullptr);
    CloseAudioSink();
    std::remove(sink_.c_str());
  }
  std::string sink_;
};

TEST_F(CdDrive, PlaysTracksAsTheyAreReadSampleForSampleAndEnds) {
  MciPARMS open;
  open.deviceType = "cdaudio";
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, &open), 0u);
  const UINT id = open.deviceId;
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 0u | 7u << 8);  // 7 s: 0 minutes, 7 seconds, 0 frames
  MciPARMS play;
  play.from = MciMakeTmsf(3, 0, 0, 0);
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM, &play), 0u);  // to the end of the disc
  PlayFor(1000);
  // About a second in: track 3, 0:01 (by sectors, as far as the sink has played).
  const DWORD at = Status(id, MCI_STATUS_POSITION);
  EXPECT_EQ(MciTmsfTrack(at), 3u);
  EXPECT_EQ((at >> 16) & 0xFF, 1u);
  MciPARMS none;
  ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, &none), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
  PlayFor(500);  // silence while paused
  ASSERT_EQ(mciSendCommand(id, MCI_RESUME, 0, &none), 0u);
  PlayFor(2600);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_EQ(MciTmsfTrack(Status(id, MCI_STATUS_POSITION)), 3u);
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, &none), 0u);
  CloseAudioSink();

  const std::vector<int16_t> heard = Samples(sink_);
  std::vector<int16_t> want;
  for (int64_t s = 300; s < 525; ++s)
    for (int i = 0; i < kCdFramesPerSector * 2; ++i) want.push_back(FakeDISC::Sample(s, i));
  // The disc's sound with one pause of silence in it, and only silence after it.
  size_t k = 0, h = 0;
  while (h < heard.size() && heard[h] == 0) ++h;
  ASSERT_EQ(h, 0u);  // it starts at once
  while (k < want.size() && h < heard.size() && heard[h] == want[k]) ++k, ++h;
  ASSERT_LT(k, want.size()) << "no pause was heard";
  const size_t pauseAt = h;
  while (h < heard.size() && heard[h] == 0) ++h;
  EXPECT_NEAR(double(h - pauseAt) / 2 / 44100, 0.5, 0.11);
  for (; k < want.size(); ++k, ++h) ASSERT_EQ(heard.at(h), want[k]) << k;
  for (; h < heard.size(); ++h) ASSERT_EQ(heard[h], 0) << h;
}

TEST_F(CdDrive, TheMediaLayerPlaysTheDiscsLastTrackToItsEnd) {
  const int32_t id = MediaPlayCD(nullptr, 3, 3, kMciFrom | kMciTo);
  ASSERT_NE(uint32_t(id), 0xFFFFu);
  PlayFor(3200);
  EXPECT_EQ(Status(UINT(id), MCI_STATUS_MODE), MCI_MODE_STOP);
  MediaCloseSound(id);
  CloseAudioSink();
  const std::vector<int16_t> heard = Samples(sink_);
  size_t loud = 0;
  for (int16_t s : heard) loud += s != 0;
  EXPECT_EQ(loud, size_t(225) * kCdFramesPerSector * 2);
  EXPECT_EQ(MediaOpenCount(), 0);
}

}  // namespace
