// The media control interface's sound devices on real files: a WAVE file made by ffmpeg played
// into the headless WAVE sink sample for sample, and MIDI files' lengths from their tempo maps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/midi_file.h"

namespace {

using namespace platform;

// A file that can't be opened gives an empty string, not an error, so callers see the failure
// later as a wrong size.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process id keeps test processes that run side by side from writing over each other's files.
std::string Temp(const char* name) { return ::testing::TempDir() + "cv_mci_" + std::to_string(getpid()) + "_" + name; }

// The 16-bit samples of a plain 44-byte-header WAVE file.
std::vector<int16_t> Samples(const std::string& wav) {
  // The header isn't parsed: the first 44 bytes are skipped whatever they hold, so a file with
  // extra chunks before its data would shift the samples. A file of 44 bytes or fewer gives an
  // empty vector, and an odd last byte is dropped.
  std::string b = ReadFile(wav);
  std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), b.data() + 44, s.size() * 2);
  return s;
}

// EXPECT is used because ASSERT returns without a value and can't stand in a function that returns
// one. After a failed open the caller therefore goes on with whatever id the parameters hold.
UINT OpenWave(const std::string& path) {
  MciPARMS p;
  p.deviceType = "waveaudio";
  p.element = path;
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &p), 0u);
  return p.deviceId;
}

DWORD Status(UINT id, DWORD item) {
  MciPARMS p;
  p.item = item;
  EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &p), 0u);
  return DWORD(p.returned);
}

TEST(WaveAudio, PlaysARangeIntoTheWaveSinkSampleForSample) {
  const std::string source = Temp("tone.wav"), sink = Temp("sink.wav");
  // -bitexact keeps ffmpeg's header at 44 bytes.
  const std::string make = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=0.5' -ac 2 "
                           "-c:a pcm_s16le -bitexact '" + source + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the test sound";
  const std::vector<int16_t> original = Samples(source);
  // Half a second at 44100 Hz is 22050 frames, and each frame holds two samples. This also catches
  // a header that isn't 44 bytes long.
  ASSERT_EQ(original.size(), 22050u * 2);

  // The sink has the source's own rate and channel count, so the samples can be compared for
  // equality with no conversion between them.
  ASSERT_TRUE(SelectAudioSink(AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  const UINT id = OpenWave(source);
  // No time format has been set on the device: lengths and positions here are in milliseconds.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 500u);
  MciPARMS play;
  play.from = 100;
  play.to = 300;
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play), 0u);
  // The range from 100 to 300 ms is frames 4410 to 13230 of the source. Frames are asked for by
  // number, so no real time passes and the position after these is exactly 200 ms.
  AdvanceAudioFrames(4410);  // 100 ms in: pause, wait, resume
  MciPARMS none;
  mciSendCommand(id, MCI_PAUSE, 0, &none);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 200u);
  // These frames reach the sink as silence while the position stays where the pause left it.
  AdvanceAudioFrames(1000);
  mciSendCommand(id, MCI_RESUME, 0, &none);
  // 4410 frames of the range are left, so the device stops by itself and the other 5590 frames are
  // silence.
  AdvanceAudioFrames(10000);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 300u);
  mciSendCommand(id, MCI_CLOSE, 0, &none);
  // The sink is closed before its file is read back, so that the file is complete.
  CloseAudioSink();

  const std::vector<int16_t> heard = Samples(sink);
  ASSERT_EQ(heard.size(), size_t(4410 + 1000 + 10000) * 2);
  // 100 ms of the range, 1000 frames of silence in the pause, the other 100 ms, then silence.
  for (size_t i = 0; i < 4410 * 2; ++i) ASSERT_EQ(heard[i], original[4410 * 2 + i]) << i;
  // Indexes count samples, two to a frame: the pause fills frames 4410 to 5409 of the sink.
  for (size_t i = 4410 * 2; i < 5410 * 2; ++i) ASSERT_EQ(heard[i], 0) << i;
  // Sink frame 5410 must carry source frame 8820, which is 200 ms: the pause may neither skip nor
  // repeat a sample.
  for (size_t i = 0; i < 4410 * 2; ++i) ASSERT_EQ(heard[5410 * 2 + i], original[8820 * 2 + i]) << i;
  for (size_t i = 9820 * 2; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  std::remove(source.c_str());
  std::remove(sink.c_str());
}

TEST(WaveAudio, RefusesWhatIsNoSoundAndRangesPastTheEnd) {
  const std::string junk = Temp("junk.wav");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the open below reads it.
  std::ofstream(junk) << "this is not a sound file at all";
  MciPARMS p;
  p.deviceType = "waveaudio";
  p.element = junk;
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &p), uint32_t(MCIERR_INVALID_FILE));
  // A refused open must not leave a device behind in the count.
  EXPECT_EQ(MciOpenCount(), 0);
  std::remove(junk.c_str());
  const std::string source = Temp("short.wav");
  // The samples of this file are never compared, so its header may have any length and -bitexact
  // isn't needed.
  const std::string make = "ffmpeg -v error -y -f lavfi -i 'sine=sample_rate=22050:duration=0.1' -c:a pcm_s16le '" + source + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the test sound";
  const UINT id = OpenWave(source);
  MciPARMS play;
  play.from = 50;
  // The sound is 100 ms long, so an end of 101 is one millisecond too far.
  play.to = 101;
  EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play), uint32_t(MCIERR_OUTOFRANGE));
  MciPARMS none;
  // MCI_TEST asks whether the device knows the command without carrying it out: a wave device can
  // play but has no picture to update.
  EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_TEST, &none), 0u);
  EXPECT_EQ(mciSendCommand(id, MCI_UPDATE, MCI_TEST, &none), uint32_t(MCIERR_UNSUPPORTED_FUNCTION));
  mciSendCommand(id, MCI_CLOSE, 0, &none);
  EXPECT_EQ(mciSendCommand(id, MCI_PLAY, 0, &none), uint32_t(MCIERR_INVALID_DEVICE_ID));
  std::remove(source.c_str());
}

// The chunk length is a big-endian 32-bit number of which the low two bytes are filled in, so the
// events may take up to 65535 bytes.
std::vector<uint8_t> Track(std::vector<uint8_t> events) {
  std::vector<uint8_t> t = {'M', 'T', 'r', 'k', 0, 0, uint8_t(events.size() >> 8), uint8_t(events.size())};
  t.insert(t.end(), events.begin(), events.end());
  return t;
}

// Builds a format 1 file. The track count is written as given and not taken from the bodies, so
// the caller must keep the two in step.
std::vector<uint8_t> Smf(uint16_t tracks, uint16_t division, std::vector<std::vector<uint8_t>> bodies) {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, uint8_t(tracks >> 8), uint8_t(tracks),
                            uint8_t(division >> 8), uint8_t(division)};
  for (auto& b : bodies) {
    auto t = Track(b);
    f.insert(f.end(), t.begin(), t.end());
  }
  return f;
}

TEST(MidiFile, LengthsFromTheTempoMap) {
  struct CASE {
    const char* name;
    std::vector<uint8_t> smf;
    bool ok;
    uint64_t lengthMs;
  };
  // The second event has no status byte and runs on under 0x90; its velocity of 0 ends the note.
  // The delta 0x81 0x40 is a two-byte number: 1 * 128 + 64 = 192.
  const std::vector<uint8_t> notes = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x81, 0x40, 0x80, 0x3C, 0x40,
                                      0x00, 0xFF, 0x2F, 0x00};  // last event at tick 96 + 192
  const std::vector<uint8_t> tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 500000 us a quarter
                                      0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,   // 250000 from tick 96
                                      0x00, 0xFF, 0x2F, 0x00};
  // The notes end at tick 288. At 96 ticks a quarter and the default 500 ms that is 3 * 500 = 1500
  // ms. With the conductor track it is 96 ticks at 500 ms and 192 at 250 ms a quarter, 500 + 500 =
  // 1000 ms, so a tempo in one track must govern the others. The division 0xE728 is -25 and 40: 25
  // * 40 = 1000 ticks a second, hence 288 ms.
  const CASE cases[] = {
      {"default tempo", Smf(1, 96, {notes}), true, 1500},
      {"conductor track", Smf(2, 96, {tempo, notes}), true, 1000},
      {"smpte 25 fps 40 ticks", Smf(1, 0xE728, {notes}), true, 288},
      {"running status without status", Smf(1, 96, {{0x00, 0x3C, 0x40}}), false, 0},
      {"not a midi file", {'R', 'I', 'F', 'F'}, false, 0},
      {"cut inside an event", Smf(1, 96, {{0x00, 0x90, 0x3C}}), false, 0},
  };
  for (const CASE& c : cases) {
    MidiTIMING t;
    EXPECT_EQ(ReadMidiTiming(c.smf.data(), c.smf.size(), &t), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(t.lengthMs, c.lengthMs) << c.name;
    }
  }
}

TEST(MidiFile, RmiFormsUnwrapToTheirDataChunk) {
  const std::vector<uint8_t> smf = Smf(1, 96, {{0x00, 0xFF, 0x2F, 0x00}});
  // The LIST chunk has an odd length of 3, so a pad byte follows it that its size doesn't count.
  // The data then begins at 12 + 8 + 4 + 8 = 32. The RIFF size is left at 0, so unwrapping must
  // not depend on it.
  std::vector<uint8_t> rmi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'x', 'y', 'z', 0,
                              'd', 'a', 't', 'a', uint8_t(smf.size()), 0, 0, 0};
  rmi.insert(rmi.end(), smf.begin(), smf.end());
  size_t offset, length;
  ASSERT_TRUE(UnwrapRiffMidi(rmi.data(), rmi.size(), &offset, &length));
  EXPECT_EQ(offset, 32u);
  EXPECT_EQ(length, smf.size());
  rmi[8] = 'W';  // a RIFF form of another kind
  EXPECT_FALSE(UnwrapRiffMidi(rmi.data(), rmi.size(), &offset, &length));
  // A bare MIDI file passes unchanged, so callers needn't tell the two kinds apart.
  ASSERT_TRUE(UnwrapRiffMidi(smf.data(), smf.size(), &offset, &length));
  EXPECT_EQ(offset, 0u);
}

}  // namespace

namespace {

TEST(CdAudio, AFolderOfTrackFilesStandsInForTheDisc) {
  const std::string folder = Temp("disc");
  std::filesystem::create_directories(folder);
  std::vector<std::vector<int16_t>> tracks;
  for (int t = 1; t <= 3; ++t) {
    const std::string file = folder + "/track0" + std::to_string(t) + ".wav";
    // The tracks sound at 300, 600 and 900 Hz, so playing the wrong one shows in the samples. Each
    // lasts 4410 frames.
    const std::string make = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=" + std::to_string(300 * t) +
                             ":sample_rate=44100:duration=0.1' -ac 2 -c:a pcm_s16le -bitexact '" + file + "'";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the tracks";
    tracks.push_back(Samples(file));
  }
  // The variable must be set before the open below, which finds its tracks through it.
  setenv("CVPLAYER_CDAUDIO", folder.c_str(), 1);
  const std::string sink = Temp("cd_sink.wav");
  ASSERT_TRUE(SelectAudioSink(AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  MciPARMS p;
  p.deviceType = "cdaudio";
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, &p), 0u);
  const UINT id = p.deviceId;
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
  MciPARMS play;
  play.from = MciMakeTmsf(2, 0, 0, 0);
  play.to = MciMakeTmsf(5, 0, 0, 0);
  EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play), uint32_t(MCIERR_OUTOFRANGE));
  // The end is exclusive: playing to the start of track 3 stops when track 2 is over.
  play.to = MciMakeTmsf(3, 0, 0, 0);
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, &play), 0u);  // track 2 alone
  AdvanceAudioFrames(4410 + 1000);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  // The end still stored in play is ignored because MCI_TO isn't given.
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM, &play), 0u);  // tracks 2 and 3: to the end of the disc
  AdvanceAudioFrames(2 * 4410 + 1000);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
  MciPARMS none;
  mciSendCommand(id, MCI_CLOSE, 0, &none);
  CloseAudioSink();
  unsetenv("CVPLAYER_CDAUDIO");
  // The vector counts from 0, so tracks[1] is track 2. Each run of 2000 zeros is 1000 stereo
  // frames asked for after the playing ended, and nothing may lie between tracks 2 and 3.
  std::vector<int16_t> want = tracks[1];
  want.insert(want.end(), 2000, 0);
  want.insert(want.end(), tracks[1].begin(), tracks[1].end());
  want.insert(want.end(), tracks[2].begin(), tracks[2].end());
  want.insert(want.end(), 2000, 0);
  EXPECT_EQ(Samples(sink), want);
  std::filesystem::remove_all(folder);
  std::remove(sink.c_str());
}

}  // namespace
