// The media built-ins that measure, position and play sounds and move movies, run from button
// programs in a headless player on the real media layer with files made by ffmpeg and lame.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/medialayer.h"
#include "platform/audio.h"
#include "shapes/shape_media.h"
#include "tests/player/scripthost_fixture.h"

namespace {

class ScriptMediaBuiltinTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    folder_ = ::testing::TempDir() + "script_media_builtins_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // A 44.1 kHz stereo tone of `ms` milliseconds in the title's folder; false when ffmpeg cannot
  // make it.
  bool MakeTone(const std::string& name, int ms) {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=660:sample_rate=44100:duration=" +
                            std::to_string(ms / 1000.0) + "' -ac 2 -c:a pcm_s16le -bitexact '" + folder_ + "/" +
                            name + "'";
    return std::system(cmd.c_str()) == 0;
  }

  // Page A: the button "btn" running `program`, the sound "Beep" (beep.wav, when made), the
  // sound "Missing" whose file does not exist, and `extra` objects added by the caller.
  bool PlayMediaProgram(const std::string& program,
                        const std::function<void(titlewriter::TitleBUILDER&, PageNODE&)>& extra = {}) {
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    AddButton(title, a, "btn", {300, 200, 380, 280}, program);
    auto beep = std::make_unique<ObjectSOUND>();
    beep->SoundFile = "beep.wav";
    title.AddObject(a, "Beep", kClassObjectSOUND, std::move(beep));
    auto missing = std::make_unique<ObjectSOUND>();
    missing->SoundFile = "nothing.wav";
    title.AddObject(a, "Missing", kClassObjectSOUND, std::move(missing));
    if (extra) extra(title, a);
    title.Document().indexString1 =
        "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\nPUBLIC r3 AS INTEGER\nPUBLIC r4 AS INTEGER\n"
        "PUBLIC d1 AS DOUBLE\nPUBLIC d2 AS DOUBLE\nPUBLIC d3 AS DOUBLE\nPUBLIC d4 AS DOUBLE\n";
    if (!PlayBuilt(title, folder_ + "/title.cvr")) return false;
    Click({340, 240});
    return Alive();
  }

  static size_t LoudSamples(const std::string& wave) {
    std::ifstream in(wave, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t loud = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
      int16_t s;
      std::memcpy(&s, bytes.data() + i, 2);
      loud += std::abs(int(s)) > 2000;
    }
    return loud;
  }

  double PublicDouble(const char* name) const {
    GlobalVARIABLE* v = Public(name);
    return v && v->var.cells && v->var.type == TYPE_DOUBLE ? v->var.cells[0].d : -999999.0;
  }

  std::string folder_;
};

TEST_F(ScriptMediaBuiltinTest, LengthPositionAndSeekOfASound) {
  if (!MakeTone("beep.wav", 2000)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  ASSERT_TRUE(PlayMediaProgram("d1 = GetMediaLength(\"Beep\")\nr1 = StartPlayMedia(\"Beep\")\n"
                               "d2 = GetMediaLength(\"Beep\")\nPauseMedia(\"Beep\")\n"
                               "r2 = SeekMedia(\"Beep\", 1.56)\nd3 = GetMediaPos(\"Beep\")\n"
                               "r3 = SeekMedia(\"Missing\", 1) * 10 + SeekMedia(\"btn\", 1)\n"
                               "d4 = GetMediaPos(\"Missing\") + GetMediaLength(\"btn\") + GetMediaLength(\"Missing\")"));
  // Measured from the file's header before it is open, then from the open device.
  EXPECT_NEAR(PublicDouble("d1"), 2.0, 1e-9);
  EXPECT_EQ(PublicInt("r1"), 1);
  EXPECT_NEAR(PublicDouble("d2"), 2.0, 1e-9);
  // 1.56 s is 15 tenths: the position reads back in whole tenths.
  EXPECT_EQ(PublicInt("r2"), 1);
  EXPECT_NEAR(PublicDouble("d3"), 1.5, 1e-9);
  // No open device, no media object, no file: 0 every time.
  EXPECT_EQ(PublicInt("r3"), 0);
  EXPECT_EQ(PublicDouble("d4"), 0.0);
}

TEST_F(ScriptMediaBuiltinTest, StartingAPlayingSoundAgainAnswersZero) {
  if (!MakeTone("beep.wav", 2000)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  ASSERT_TRUE(PlayMediaProgram("r1 = StartPlayMedia(\"Beep\")\nr2 = StartPlayMedia(\"Beep\")"));
  // The first start waited for its time and played; the second found it started already.
  EXPECT_EQ(PublicInt("r1"), 1);
  EXPECT_EQ(PublicInt("r2"), 0);
  MciNODE* wave = frame_->media.channels[kChannelWave];
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->object->name, "Beep");
  EXPECT_NE(wave->device, kNoMediaDevice);
}

struct SimpleSoundCASE {
  const char* name;
  const char* file;  // made in the title's folder: .wav by ffmpeg, .mp3 from it by lame
};

class ScriptSimpleSound : public ScriptMediaBuiltinTest, public testing::WithParamInterface<SimpleSoundCASE> {};

// The built-in returns when the sound has ended, closes it, and the sound was heard whole.
TEST_P(ScriptSimpleSound, PlaysToTheEndThenCloses) {
  const std::string file = GetParam().file;
  const bool mp3 = file.size() > 4 && file.substr(file.size() - 4) == ".mp3";
  if (!MakeTone(mp3 ? "tone.wav" : file, 400)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  if (mp3 && std::system(("lame --quiet -b 128 '" + folder_ + "/tone.wav' '" + folder_ + "/" + file + "'").c_str()) != 0)
    GTEST_SKIP() << "lame is missing";
  const std::string sink = folder_ + "/heard.wav";
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  ASSERT_TRUE(PlayMediaProgram("t0 = GetPlaySecond()\nr1 = PlaySimpleSound(\"" + file + "\")\n"
                               "d1 = GetPlaySecond() - t0\nr2 = PlaySimpleSound(\"none.wav\")"));
  EXPECT_EQ(PublicInt("r1"), 1);
  EXPECT_GE(PublicDouble("d1"), 0.38);
  EXPECT_LT(PublicDouble("d1"), 3.0);
  EXPECT_EQ(PublicInt("r2"), 0);
  EXPECT_EQ(MediaOpenCount(), 0);
  platform::CloseAudioSink();
  // Samples of the tone clearly above silence, heard against made (an MP3 peaks a little lower).
  const size_t made = LoudSamples(folder_ + "/" + (mp3 ? std::string("tone.wav") : file));
  ASSERT_GT(made, 10000u);
  EXPECT_GT(LoudSamples(sink), made * 8 / 10);
}

const SimpleSoundCASE kSimpleSounds[] = {{"wave", "short.wav"}, {"mp3", "song.mp3"}};

INSTANTIATE_TEST_SUITE_P(Files, ScriptSimpleSound, testing::ValuesIn(kSimpleSounds),
                         [](const testing::TestParamInfo<SimpleSoundCASE>& i) { return std::string(i.param.name); });

// A file that is no MP3 stream: the library says so in a box, and the built-in answers an
// empty value without waiting or leaving anything open.
TEST_F(ScriptMediaBuiltinTest, ADamagedMp3AnswersEmptyAndLeavesNothingOpen) {
  std::ofstream(folder_ + "/bad.mp3", std::ios::binary) << std::string(4096, '\x55');
  testing::internal::CaptureStderr();
  ASSERT_TRUE(PlayMediaProgram("t0 = GetPlaySecond()\nr1 = PlaySimpleSound(\"bad.mp3\") + 5\nd1 = GetPlaySecond() - t0"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(PublicInt("r1"), 5);
  EXPECT_LT(PublicDouble("d1"), 1.0);
  EXPECT_EQ(MediaOpenCount(), 0);
}

TEST_F(ScriptMediaBuiltinTest, SetCenterMovesAMovieWindow) {
  const std::string movie = folder_ + "/clip.avi";
  const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=0x2040E0:size=32x24:rate=25:duration=3 -c:v mjpeg "
                           "-q:v 2 '" + movie + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the test movie";
  const std::string program = "r1 = SetCenterPos(\"clip\", 200, 150, 1)\nd1 = GetMediaLength(\"clip\")\n"
                              "d2 = GetMediaLength(\"later\")\nd3 = GetMediaPos(\"later\")\n"
                              "PauseMedia(\"clip\")\nr2 = SeekMedia(\"clip\", 10.7)\nd4 = GetMediaPos(\"clip\")\n"
                              "r3 = SeekMedia(\"later\", 3)";
  ASSERT_TRUE(PlayMediaProgram(program, [&](titlewriter::TitleBUILDER& t, PageNODE& a) {
    for (const char* name : {"clip", "later"}) {
      auto shape = BoxShape<ObjectANIMATE>(100, 50, 164, 98);
      shape->FileName = "clip.avi";
      shape->Times = 1;
      if (name == std::string("clip"))
        AddShown(t, a, name, kClassObjectMOVIE, std::move(shape));
      else
        t.AddObject(a, name, kClassObjectMOVIE, std::move(shape));
    }
  }));
  EXPECT_EQ(PublicInt("r1"), 1);
  // 3 s at 25 frames a second: from the open device, and from the file of the movie not shown.
  EXPECT_EQ(PublicDouble("d1"), 75.0);
  EXPECT_EQ(PublicDouble("d2"), 75.0);
  EXPECT_EQ(PublicDouble("d3"), 0.0);
  // Frames truncated; the movie not shown has no device to seek.
  EXPECT_EQ(PublicInt("r2"), 1);
  EXPECT_EQ(PublicDouble("d4"), 10.0);
  EXPECT_EQ(PublicInt("r3"), 0);
  MciNODE* node = frame_->media.animations.First();
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->device, kNoMediaDevice);
  const HWND window = MediaGetAnimWindow(node->device, node->kind);
  ASSERT_NE(window, nullptr);
  RECT r{};
  GetWindowRect(window, &r);
  POINT origin{0, 0};
  ClientToScreen(frame_->Window(), &origin);
  EXPECT_EQ(r.left - origin.x, 168);
  EXPECT_EQ(r.top - origin.y, 126);
  EXPECT_EQ(r.right - r.left, 64);
  frame_->StopAllMedia();
}

// Restarting a playing movie from a script keeps it in its place in the animation list; with
// eight movies there it is not restarted at all.
TEST_F(ScriptMediaBuiltinTest, RestartingAPlayingMovieKeepsItsPlaceAndIsRefusedWhenTheListIsFull) {
  const std::string movie = folder_ + "/clip.avi";
  const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=0x2040E0:size=32x24:rate=25:duration=3 -c:v mjpeg "
                           "-q:v 2 '" + movie + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the test movie";
  for (const int movies : {7, 8}) {
    ASSERT_TRUE(PlayMediaProgram("r1 = StartPlayMedia(\"m0\")", [&](titlewriter::TitleBUILDER& t, PageNODE& a) {
      for (int i = 0; i < movies; ++i) {
        auto shape = BoxShape<ObjectANIMATE>(10 + 40 * i, 50, 42 + 40 * i, 74);
        shape->FileName = "clip.avi";
        shape->Times = 0;  // for ever
        AddShown(t, a, "m" + std::to_string(i), kClassObjectMOVIE, std::move(shape));
      }
    })) << movies;
    EXPECT_EQ(frame_->media.animations.count, movies) << movies;
    MciNODE* first = frame_->media.animations.First();
    ASSERT_NE(first, nullptr) << movies;
    EXPECT_EQ(first->object ? first->object->name : std::string(), "m0") << movies;
    EXPECT_NE(first->device, kNoMediaDevice) << movies;
    EXPECT_EQ(MediaOpenCount(), movies) << movies;
    frame_->StopAllMedia();
    // A fresh window for the next count; the title's folder stays.
    ScriptHostTest::TearDown();
    ScriptHostTest::SetUp();
  }
}

}  // namespace
