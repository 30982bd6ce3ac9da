// The sequencer device on a MIDI file written by python3-mido: its length against mido's reading
// of the tempo map, and its sound against the fluidsynth program rendering the same file with
// the same soundfont (lined up by correlation).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/mci/mci.h"

namespace {

using namespace platform;

// The process id keeps test processes running side by side from writing each other's files.
std::string Temp(const std::string& name) { return ::testing::TempDir() + "cv_seq_" + std::to_string(getpid()) + "_" + name; }

// Returns what the command printed. The exit status is not looked at, so a command that fails
// silently and one that could not be started both give an empty string, which is what the caller
// tests for.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Interleaved stereo samples of a RIFF WAVE file (chunks walked to "data").
std::vector<int16_t> WaveData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skips "RIFF", the file size and "WAVE"; the first chunk header follows at byte 12.
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t n;
    std::memcpy(&n, b.data() + at + 4, 4);
    if (b.compare(at, 4, "data") == 0) {
      // The length in the header is cut to the bytes really there, so a size larger than the file
      // cannot make the copy read past its end.
      std::vector<int16_t> s(std::min<size_t>(n, b.size() - at - 8) / 2);
      std::memcpy(s.data(), b.data() + at + 8, s.size() * 2);
      return s;
    }
    // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + n + (n & 1);
  }
  return {};
}

// The first file that can be opened wins; null lets the test skip itself on a machine without one.
const char* SoundFont() {
  for (const char* f : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                        "/usr/share/sounds/sf2/TimGM6mb.sf2"})
    if (FILE* p = std::fopen(f, "rb")) {
      std::fclose(p);
      return f;
    }
  return nullptr;
}

// Debian's python3, where python3-mido is, even when another python3 comes first on the path.
constexpr const char* kWriteMidi = R"(py=/usr/bin/python3; [ -x $py ] || py=python3; $py -c "
import mido, sys
f = mido.MidiFile(ticks_per_beat=96)
c = mido.MidiTrack(); f.tracks.append(c)
c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
c.append(mido.MetaMessage('set_tempo', tempo=300000, time=192))
c.append(mido.MetaMessage('end_of_track', time=96))
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('program_change', program=0, time=0))
for i, n in enumerate([60, 64, 67, 72]):
    t.append(mido.Message('note_on', note=n, velocity=100, time=0 if i == 0 else 24))
    t.append(mido.Message('note_off', note=n, velocity=0, time=72))
t.append(mido.MetaMessage('end_of_track', time=0))
f.save(sys.argv[1])
print(f.length)
")";

TEST(Sequencer, LengthAsTheTempoMapGivesAndSoundAsFluidsynthRendersIt) {
  const char* font = SoundFont();
  if (!font) GTEST_SKIP() << "no General MIDI soundfont (fluid-soundfont-gm)";
  const std::string midi = Temp("tune.mid"), ours = Temp("ours.wav"), theirs = Temp("theirs.wav");
  const std::string length = Output(std::string(kWriteMidi) + " '" + midi + "'");
  if (length.empty()) GTEST_SKIP() << "python3-mido could not write the MIDI file";
  // mido reports seconds. The tune is 360 ticks long: 192 at 500 ms per 96 ticks make 1000 ms, and
  // 168 at 300 ms make 525, together 1525 ms.
  const double midoMs = std::atof(length.c_str()) * 1000.0;

  ASSERT_TRUE(SelectAudioSink(AudioSinkKind::kWaveFile, ours.c_str(), 44100, 2));
  MciPARMS p;
  p.deviceType = "sequencer";
  p.element = midi;
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &p), 0u);
  const UINT id = p.deviceId;
  p.item = MCI_STATUS_LENGTH;
  ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &p), 0u);
  EXPECT_NEAR(double(p.returned), midoMs, 1.0);
  const uint32_t frames = uint32_t(p.returned * 44100 / 1000);
  MciPARMS play;
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, 0, &play), 0u);
  // A tenth of a second past the end lets the device run out and report that it has stopped.
  AdvanceAudioFrames(frames + 4410);
  p.item = MCI_STATUS_MODE;
  mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &p);
  EXPECT_EQ(p.returned, MCI_MODE_STOP);
  MciPARMS none;
  mciSendCommand(id, MCI_CLOSE, 0, &none);
  // Closing the sink comes before the file is read back, so that the recording is complete by
  // then.
  CloseAudioSink();

  // Reverb and chorus are turned off and the rate matches the sink's, leaving the plain notes to
  // compare.
  const std::string render = std::string("fluidsynth -q -n -i -R 0 -C 0 -r 44100 -F '") + theirs + "' '" + font + "' '" +
                             midi + "' >/dev/null 2>&1";
  if (std::system(render.c_str()) != 0) GTEST_SKIP() << "the fluidsynth program could not render the file";
  const std::vector<int16_t> a = WaveData(ours), b = WaveData(theirs);
  // Sizes count both channels, so this asks for more than half the tune in each file.
  ASSERT_GT(a.size(), size_t(frames));
  ASSERT_GT(b.size(), size_t(frames));
  // Left channels, normalised correlation at the best lag within 50 ms.
  auto at = [](const std::vector<int16_t>& s, long i) { return i >= 0 && size_t(2 * i) < s.size() ? double(s[2 * i]) : 0.0; };
  double best = -1;
  long bestLag = 0;
  // 2205 frames are 50 ms at 44100 Hz. A positive lag means that fluidsynth's sound comes later
  // than ours.
  for (long lag = -2205; lag <= 2205; lag += 1) {
    double ab = 0, aa = 0, bb = 0;
    // Every fourth frame is enough for the comparison and keeps the 4411 lags affordable.
    for (long i = 0; i < long(frames); i += 4) {
      const double x = at(a, i), y = at(b, i + lag);
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    // Dividing by both energies takes out a difference in loudness; a silent side counts as 0
    // instead of dividing by zero.
    const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (c > best) {
      best = c;
      bestLag = lag;
    }
  }
  EXPECT_GT(best, 0.95) << "lag " << bestLag;
  std::remove(midi.c_str());
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
}

}  // namespace
