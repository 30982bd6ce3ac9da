// Headless walkthroughs of sound and animation objects on the real media layer: sounds made by
// ffmpeg end and raise their end event after their Times, a sound is recorded whole into the
// WAVE sink, and an animation object plays, holds its last frame or ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/imagecache.h"
#include "media/medialayer.h"
#include "platform/audio.h"
#include "platform/surface.h"
#include "tests/media/flicwriter.h"
#include "player/corvaneapp.h"
#include "player/playcodes.h"
#include "tests/player/scripthost_fixture.h"

namespace {

std::string Folder() {
  const std::string f = ::testing::TempDir() + "cv_player_media_" + std::to_string(getpid());
  std::filesystem::create_directories(f);
  return f;
}

// A 44.1 kHz stereo tone of `ms` milliseconds; false when ffmpeg cannot make it.
bool MakeTone(const std::string& path, int ms) {
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=660:sample_rate=44100:duration=" +
                          std::to_string(ms / 1000.0) + "' -ac 2 -c:a pcm_s16le -bitexact '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

std::vector<int16_t> WaveSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(b.size() > 44 ? (b.size() - 44) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), b.data() + 44, s.size() * 2);
  return s;
}

class PlayerMediaTest : public ScriptHostTest {
 protected:
  void TearDown() override {
    ScriptHostTest::TearDown();
    std::filesystem::remove_all(Folder());
  }
  // A sound object whose end event adds one to the PUBLIC `ends`.
  static ObjectSOUND* AddSound(titlewriter::TitleBUILDER& title, PageNODE& page, const std::string& file, int times,
                               int controlType = 0) {
    auto sound = BoxShape<ObjectSOUND>(10, 10, 60, 40);
    sound->SoundFile = file;
    sound->Times = times;
    sound->ControlType = controlType;
    ObjectSOUND* shape = sound.get();
    ObjectNODE& o = AddShown(title, page, "snd", kClassObjectSOUND, std::move(sound));
    auto end = std::make_unique<FeedbackSCRIPT>();
    end->ProgramText = "ends = ends + 1";
    o.script->LBDown.reset(end.release());
    return shape;
  }
  // An animation or movie object (class `cls`) of `file` in the box, played `times` and held on
  // its last frame or not, whose end event (its right-button-up script) adds one to `ends`.
  static void AddCountedAnimation(titlewriter::TitleBUILDER& title, PageNODE& page, const char* name, uint32_t cls,
                                  RECT box, const std::string& file, int times, bool hold) {
    auto shape = BoxShape<ObjectANIMATE>(box.left, box.top, box.right, box.bottom);
    shape->FileName = file;
    shape->Times = times;
    shape->HoldEndFrame = hold;
    ObjectNODE& o = AddShown(title, page, name, cls, std::move(shape));
    auto end = std::make_unique<FeedbackSCRIPT>();
    end->ProgramText = "ends = ends + 1";
    o.script->RBUp.reset(end.release());
  }
  MciNODE* WaveChannel() const { return frame_->media.channels[kChannelWave]; }
};

TEST_F(PlayerMediaTest, ASoundPlaysItsTimesAndRaisesItsEndEventOnce) {
  const std::string tone = Folder() + "/tone.WAV";  // the channel's name rule ignores case
  if (!MakeTone(tone, 200)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 3);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  MciNODE* node = WaveChannel();
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->device, kNoMediaDevice);
  RunFor(300);
  EXPECT_EQ(node->plays, 1);
  EXPECT_EQ(PublicInt("ends"), 0);
  RunFor(500);
  EXPECT_EQ(node->plays, 3);
  EXPECT_EQ(PublicInt("ends"), 1);
  EXPECT_EQ(node->device, kNoMediaDevice);
  RunFor(500);
  EXPECT_EQ(PublicInt("ends"), 1);
}

// A sound placed in its channel is only opened: it plays once its start time has come, from
// the tick or from reaching that time directly, and only once.
TEST_F(PlayerMediaTest, ASoundOpenedInItsChannelPlaysWhenItsTimeHasCome) {
  const std::string tone = Folder() + "/due.wav";
  if (!MakeTone(tone, 200)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  MciNODE* node = WaveChannel();
  ASSERT_NE(node, nullptr);
  // Placed again, due 300 ms from now.
  const uint32_t due = frame_->GetPlayTime() + 300;
  ASSERT_TRUE(frame_->StartSoundNode(node, due));
  EXPECT_EQ(WaveChannel(), node);
  EXPECT_NE(node->device, kNoMediaDevice);
  EXPECT_EQ(node->state, kMediaWaiting);
  EXPECT_EQ(frame_->OnTimeReached(node, due - 1), 0);
  EXPECT_EQ(node->state, kMediaWaiting);
  RunFor(200);
  EXPECT_EQ(node->state, kMediaWaiting);
  EXPECT_EQ(MediaGetSoundPos(node->device), 0);
  RunFor(250);
  EXPECT_EQ(node->state, kMediaStarted);
  EXPECT_GT(MediaGetSoundPos(node->device), 0);
  EXPECT_EQ(PublicInt("ends"), 0);
  RunFor(300);
  EXPECT_EQ(PublicInt("ends"), 1);
  EXPECT_EQ(node->plays, 1);
  // Reached directly: it plays at once, and a node that has started is not started twice.
  ASSERT_TRUE(frame_->StartSoundNode(node, frame_->GetPlayTime()));
  EXPECT_EQ(frame_->OnTimeReached(node, frame_->GetPlayTime()), 1);
  EXPECT_EQ(node->state, kMediaStarted);
  EXPECT_EQ(frame_->OnTimeReached(node, frame_->GetPlayTime()), 0);
  RunFor(400);
  EXPECT_EQ(PublicInt("ends"), 2);
  EXPECT_EQ(node->plays, 1);
}

TEST_F(PlayerMediaTest, ControlTypeOneRepeatsForEver) {
  const std::string tone = Folder() + "/loop.wav";
  if (!MakeTone(tone, 100)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  RunFor(1000);
  ASSERT_NE(WaveChannel(), nullptr);
  EXPECT_GE(WaveChannel()->plays, 5);
  EXPECT_NE(WaveChannel()->device, kNoMediaDevice);
  EXPECT_EQ(PublicInt("ends"), 0);
}

TEST_F(PlayerMediaTest, TheWaveSinkRecordsTheSoundWholeAndOnce) {
  const std::string tone = Folder() + "/once.wav", sink = Folder() + "/heard.wav";
  if (!MakeTone(tone, 250)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  const std::vector<int16_t> source = WaveSamples(tone);
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  RunFor(600);
  EXPECT_EQ(PublicInt("ends"), 1);
  platform::CloseAudioSink();
  const std::vector<int16_t> heard = WaveSamples(sink);
  size_t start = 0;
  while (start < heard.size() && heard[start] == 0) ++start;
  // The tone starts at 0: its first sample pair is silent, so line up on the second frame.
  ASSERT_LT(start, heard.size());
  size_t first = 0;
  while (first < source.size() && source[first] == 0) ++first;
  ASSERT_GE(start, first);
  start -= first;
  ASSERT_LE(start + source.size(), heard.size());
  for (size_t i = 0; i < source.size(); ++i) ASSERT_EQ(heard[start + i], source[i]) << i;
  for (size_t i = start + source.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
}

TEST_F(PlayerMediaTest, PauseAndResumeOfThePageLeaveNoGapOrRepeatInTheSound) {
  const std::string tone = Folder() + "/paused.wav", sink = Folder() + "/paused_heard.wav";
  if (!MakeTone(tone, 300)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  const std::vector<int16_t> source = WaveSamples(tone);
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  RunFor(50);
  frame_->TogglePause();
  RunFor(200);
  EXPECT_EQ(PublicInt("ends"), 0);
  frame_->TogglePause();
  RunFor(500);
  EXPECT_EQ(PublicInt("ends"), 1);
  platform::CloseAudioSink();
  const std::vector<int16_t> heard = WaveSamples(sink);
  size_t first = 0;
  while (first < source.size() && source[first] == 0) ++first;
  size_t at = 0;
  while (at < heard.size() && heard[at] == 0) ++at;
  ASSERT_GE(at, first);
  at -= first;
  // The sound up to the pause, silence while paused, then the rest: nothing lost or repeated.
  size_t k = 0;
  while (k < source.size() && at + k < heard.size() && heard[at + k] == source[k]) ++k;
  ASSERT_LT(k, source.size()) << "no pause was heard";
  size_t resume = at + k;
  while (resume < heard.size() && heard[resume] == 0) ++resume;
  // Zero samples of the tone itself may sit on either side of the silence.
  while (k > 0 && source[k - 1] == 0) --k;
  while (k < source.size() && source[k] == 0) ++k;
  const size_t gapFrames = (resume - (at + k)) / 2;
  EXPECT_GT(gapFrames, 44100u * 150 / 1000);
  EXPECT_LT(gapFrames, 44100u * 260 / 1000);
  ASSERT_LE(resume + (source.size() - k), heard.size());
  for (size_t i = k; i < source.size(); ++i) ASSERT_EQ(heard[resume + i - k], source[i]) << i;
}

TEST_F(PlayerMediaTest, AnExclusiveMovieShowsInItsChildWindowAndCloses) {
  const std::string movie = Folder() + "/clip.avi";
  const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=0x2040E0:size=32x24:rate=25:duration=0.4 -c:v mjpeg "
                           "-q:v 2 '" + movie + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make the test movie";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto shape = BoxShape<ObjectANIMATE>(100, 50, 164, 98);
  shape->FileName = movie;
  shape->Times = 1;
  AddShown(title, page, "clip", kClassObjectMOVIE, std::move(shape));
  ASSERT_TRUE(PlayScripted(title, ""));
  MciNODE* node = frame_->media.animations.First();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, 2);
  EXPECT_NE(node->device, kNoMediaDevice);
  const HWND window = MediaGetAnimWindow(node->device, node->kind);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  RECT r{};
  GetWindowRect(window, &r);
  POINT origin{0, 0};
  ClientToScreen(frame_->Window(), &origin);
  EXPECT_EQ(r.left - origin.x, 100);
  EXPECT_EQ(r.top - origin.y, 50);
  EXPECT_EQ(r.right - r.left, 64);  // scaled to the object
  platform::Surface* shown = platform::GetWindowSurface(window);
  ASSERT_NE(shown, nullptr);
  const platform::Pixel32 p = shown->at(32, 24);
  EXPECT_NEAR(platform::PixelB(p), 0xE0, 12);
  EXPECT_NEAR(platform::PixelR(p), 0x20, 12);
  RunFor(800);
  // Played once, then closed: its window goes, and the node waits among the idle ones.
  EXPECT_EQ(node->plays, 1);
  EXPECT_EQ(node->device, kNoMediaDevice);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(frame_->media.animations.count, 0);
  EXPECT_EQ(frame_->media.idle.First(), node);
  frame_->StopAllMedia();
  EXPECT_EQ(MediaOpenCount(), 0);
}

TEST_F(PlayerMediaTest, WaitingKeepsInputQueuedAndHandlesTheRest) {
  titlewriter::TitleBUILDER title;
  title.AddPage("A");
  ASSERT_TRUE(PlayScripted(title, ""));
  HWND w = frame_->Window();
  PostMessage(w, WM_KEYDOWN, 'A', 0);
  PostMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessage(w, WM_USER + 7, 0, 0);
  const DWORD start = GetTickCount();
  WaitMilliseconds(w, 50);
  EXPECT_GE(DWORD(GetTickCount() - start), 50u);
  EXPECT_LT(DWORD(GetTickCount() - start), 80u);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, w, WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, w, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&msg, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
}

TEST_F(PlayerMediaTest, ASoundThatCannotStartAgainLeavesItsChannel) {
  const std::string tone = Folder() + "/gone.wav";
  if (!MakeTone(tone, 500)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  MciNODE* node = WaveChannel();
  ASSERT_NE(node, nullptr);
  std::remove(tone.c_str());
  // The caller deletes a node that could not start; the channel must not keep it.
  EXPECT_FALSE(frame_->StartSoundNode(node, GetTickCount()));
  EXPECT_EQ(WaveChannel(), nullptr);
  EXPECT_EQ(node->device, kNoMediaDevice);
  delete node;
  RunFor(100);
}

TEST_F(PlayerMediaTest, AnMp3ObjectIsHeardAsLibmpg123DecodesIt) {
  const std::string tone = Folder() + "/src.wav", mp3 = Folder() + "/song.mp3", raw = Folder() + "/song.raw",
                    sink = Folder() + "/mp3_heard.wav";
  if (!MakeTone(tone, 400)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  if (std::system(("lame --quiet -b 128 '" + tone + "' '" + mp3 + "'").c_str()) != 0) GTEST_SKIP() << "lame is missing";
  if (std::system(("mpg123 -q -s '" + mp3 + "' > '" + raw + "'").c_str()) != 0) GTEST_SKIP() << "mpg123 is missing";
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> reference(bytes.size() / 2);
  std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
  ASSERT_GT(reference.size(), 44100u / 2);
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, mp3, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  MciNODE* node = frame_->media.channels[kChannelMp3];
  ASSERT_NE(node, nullptr);
  EXPECT_GE(node->device, 0xC000);
  RunFor(1000);
  EXPECT_EQ(PublicInt("ends"), 1);
  platform::CloseAudioSink();
  const std::vector<int16_t> heard = WaveSamples(sink);
  // Lined up on the first sample of either that is clearly not silence.
  auto firstLoud = [](const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && std::abs(s[i]) < 200) ++i;
    return i & ~size_t(1);
  };
  const size_t a = firstLoud(heard), b = firstLoud(reference);
  ASSERT_LT(a, heard.size());
  int worst = 0;
  size_t n = 0;
  for (; b + n < reference.size() && a + n < heard.size(); ++n) worst = std::max(worst, std::abs(heard[a + n] - reference[b + n]));
  EXPECT_GE(n, reference.size() - b - 2);
  EXPECT_LE(worst, 2);
}

// Five frames of 40 ms, frame i flat colour (20 * i, 0, 200).
void WriteFlc(const std::string& path) {
  using namespace flictest;
  std::vector<Rgb> colours;
  for (int i = 0; i < 8; ++i) colours.push_back(Rgb{uint8_t(20 * i), 0, 200});
  std::vector<Bytes> body;
  Image prev{40, 30, Bytes(1200, 0)};
  for (int i = 0; i < 6; ++i) {
    const Image im{40, 30, Bytes(1200, uint8_t(i == 5 ? 0 : i))};
    body.push_back(i == 0 ? Frame({ColourChunk({{0, colours}}, false), ByteRunChunk(im)}) : Frame({DeltaFlcChunk(prev, im)}));
    prev = im;
  }
  WriteFile(path, File(false, 40, 30, 40, 5, body));
}

struct HoldCASE {
  const char* name;
  int hold;
  int times;
};

class AnimationObjects : public PlayerMediaTest, public ::testing::WithParamInterface<HoldCASE> {};

TEST_P(AnimationObjects, PlayTheirTimesThenHoldTheLastFrameOrEnd) {
  const HoldCASE c = GetParam();
  const std::string flc = Folder() + "/walk.flc";
  WriteFlc(flc);
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddCountedAnimation(title, page, "walk", kClassObjectANIMATE, RECT{100, 60, 140, 90}, flc, c.times, c.hold);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  PlayNODE* node = NodeNamed("walk");
  ASSERT_NE(node, nullptr);
  MciNODE* media = node->AsMedia();
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->device & 0xFF00, 0x8000);
  RunFor(1200);
  EXPECT_EQ(PublicInt("ends"), 1) << c.name;
  EXPECT_EQ(media->plays, c.times) << c.name;
  EXPECT_TRUE(node->flags & kNodePlayedToEnd) << c.name;
  const int32_t position = c.hold ? MediaGetAnimPos(media->device, media->kind) : -1;
  const platform::Pixel32 shown = ClientPixel(120, 75);
  EXPECT_NE(ClientPixel(20, 20), platform::MakePixel(0, 0, 200)) << c.name;  // nothing at the window's corner
  if (c.hold) {
    // Paused on its last frame (the FLC's ring frame brings back frame 0's picture), drawn by
    // the player.
    EXPECT_NE(media->device, kNoMediaDevice) << c.name;
    EXPECT_TRUE(node->flags & kNodeShown) << c.name;
    EXPECT_EQ(shown, platform::MakePixel(0, 0, 200)) << c.name;
  } else {
    EXPECT_EQ(media->device, kNoMediaDevice) << c.name;
    EXPECT_FALSE(node->flags & kNodeShown) << c.name;
  }
  RunFor(500);
  EXPECT_EQ(PublicInt("ends"), 1) << c.name;
  if (c.hold) {
    EXPECT_EQ(MediaGetAnimPos(media->device, media->kind), position) << c.name;
    EXPECT_EQ(ClientPixel(120, 75), shown) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Player, AnimationObjects,
                         ::testing::Values(HoldCASE{"held", 1, 1}, HoldCASE{"held_after_two", 1, 2},
                                           HoldCASE{"ended", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerMediaTest, AnAnimationClosedWhilePlayingKeepsItsCurrentFrameAsItsStill) {
  // Erasing the object or the end of its hold closes it this way: the still is then the frame
  // at the animation's position, no longer the start frame's.
  const std::string flc = Folder() + "/walk.flc";
  WriteFlc(flc);
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto anim = BoxShape<ObjectANIMATE>(100, 60, 140, 90);
  anim->FileName = flc;
  anim->Times = 0;  // for ever
  AddShown(title, page, "walk", kClassObjectANIMATE, std::move(anim));
  ASSERT_TRUE(PlayScripted(title, ""));
  PlayNODE* node = NodeNamed("walk");
  MciNODE* media = node ? node->AsMedia() : nullptr;
  ASSERT_NE(media, nullptr);
  auto* shape = dynamic_cast<ObjectANIMATE*>(node->GetShape());
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(media->device, kNoMediaDevice);
  auto stillColour = [&] {
    return shape->stillImage ? platform::BitmapToSurface(shape->stillImage->colour).at(20, 15) & 0xFFFFFF : 0u;
  };
  EXPECT_EQ(stillColour(), platform::MakePixel(0, 0, 200));
  for (int i = 0; i < 100; ++i) {
    const int32_t at = MediaGetAnimPos(media->device, media->kind);
    if (at >= 2 && at <= 3) break;
    RunFor(10);
  }
  MediaPauseAnim(media->device, media->kind);
  const int32_t position = MediaGetAnimPos(media->device, media->kind);
  ASSERT_GE(position, 1);
  ASSERT_LE(position, 4);
  frame_->KeepShownFrame(media);
  EXPECT_EQ(media->device, kNoMediaDevice);
  EXPECT_EQ(media->stillFrame, position);
  // Frame n of the test file is drawn in colour n: (20 n, 0, 200).
  EXPECT_EQ(stillColour(), platform::MakePixel(uint8_t(20 * position), 0, 200));
}

TEST_F(PlayerMediaTest, TheSplashLoopsItsSoundAndItsAnimation) {
  const std::string tone = Folder() + "/splash.wav", flc = Folder() + "/splash.flc", sink = Folder() + "/splash_heard.wav";
  if (!MakeTone(tone, 150)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  WriteFlc(flc);
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, sink.c_str(), 44100, 2));
  {
    LogoWND logo;
    ASSERT_EQ(logo.Create(flc, tone), 1);
    EXPECT_EQ(logo.animationId & 0xFF00, 0x8000);
    EXPECT_NE(logo.soundId, 0xFFFF);
    EXPECT_LT(logo.soundId, 0x8000);  // waveaudio of the media control interface
    RECT client{};
    GetClientRect(logo.Window(), &client);
    EXPECT_EQ(client.right, 40);
    std::vector<platform::Pixel32> seen;
    for (int i = 0; i < 12; ++i) {
      RunFor(40);
      if (platform::Surface* s = platform::GetWindowSurface(logo.Window()))
        if (seen.empty() || seen.back() != s->at(20, 15)) seen.push_back(s->at(20, 15));
    }
    EXPECT_GE(seen.size(), 4u);  // the frames move on, and round again
    logo.Destroy();
  }
  EXPECT_EQ(MediaOpenCount(), 0);
  platform::CloseAudioSink();
  const std::vector<int16_t> heard = WaveSamples(sink);
  // 480 ms of splash hold more than three plays of the 150 ms tone: sound in every 100 ms.
  size_t loudBlocks = 0, blocks = 0;
  for (size_t at = 0; at + 8820 <= heard.size() && blocks < 4; at += 8820, ++blocks) {
    int peak = 0;
    for (size_t i = at; i < at + 8820; ++i) peak = std::max(peak, std::abs(int(heard[i])));
    loudBlocks += peak > 1000;
  }
  EXPECT_EQ(blocks, 4u);
  EXPECT_EQ(loudBlocks, blocks);
}

// A 32 x 24 movie of 0.4 s; false when ffmpeg cannot make it.
bool MakeSmallMovie(const std::string& path) {
  const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=0x2040E0:size=32x24:rate=25:duration=0.4 -c:v mjpeg "
                           "-q:v 2 '" + path + "'";
  return std::system(make.c_str()) == 0;
}

struct ConditionCASE {
  const char* name;
  const char* condition;
  bool plays;
};

class SoundConditions : public PlayerMediaTest, public ::testing::WithParamInterface<ConditionCASE> {};

// A sound's play condition is run once as its node is made: false, the sound is opened in its
// channel but never heard nor ended; true (or not compiling), it plays.
TEST_P(SoundConditions, DecideWhetherTheSoundPlays) {
  const ConditionCASE c = GetParam();
  const std::string tone = Folder() + "/cond.wav";
  if (!MakeTone(tone, 150)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  ObjectSOUND* sound = AddSound(title, page, tone, 1);
  sound->HasCondition = 1;
  sound->ExpCondition = c.condition;
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\nPUBLIC gate AS INTEGER\n"));
  MciNODE* node = WaveChannel();
  ASSERT_NE(node, nullptr) << c.name;
  EXPECT_NE(node->device, kNoMediaDevice) << c.name;
  EXPECT_EQ(node->mediaFlags & 1, c.plays ? 1 : 0) << c.name;
  RunFor(400);
  EXPECT_EQ(PublicInt("ends"), c.plays ? 1 : 0) << c.name;
  EXPECT_EQ(node->plays, c.plays ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Player, SoundConditions,
                         ::testing::Values(ConditionCASE{"false", "gate = 1", false}, ConditionCASE{"true", "gate = 0", true},
                                           ConditionCASE{"none", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting's sound keeps what the setting says: its CD tracks, its times, its condition.
TEST_F(PlayerMediaTest, ASettingsSoundCopiesTheWholeSetting) {
  titlewriter::TitleBUILDER title;
  title.AddPage("A");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC gate AS INTEGER\n"));
  SoundSCRIPT setting;
  setting.SoundType = 1;
  setting.StartTrack = 3;
  setting.EndTrack = 5;
  setting.ControlType = 1;
  setting.Times = 4;
  setting.NoBreak = 1;
  setting.HasCondition = 1;
  setting.ExpCondition = "gate = 1";
  MciNODE* node = frame_->CreateSettingSound(&setting, nullptr);
  ASSERT_NE(node, nullptr);  // CD audio names no file
  ObjectSOUND* own = dynamic_cast<ObjectSOUND*>(node->mediaObject);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->SoundType, 1);
  EXPECT_EQ(own->StartTrack, 3);
  EXPECT_EQ(own->EndTrack, 5);
  EXPECT_EQ(own->ControlType, 1);
  EXPECT_EQ(own->Times, 4);
  EXPECT_EQ(own->BreakOnAct, 0);
  EXPECT_NE(node->endScript, nullptr);
  EXPECT_EQ(node->mediaFlags & 1, 0);
  delete node;
}

// A sound that goes on after its page keeps the page's content loaded.
TEST_F(PlayerMediaTest, ASoundThatOutlivesItsPageKeepsThePageLoaded) {
  const std::string tone = Folder() + "/stays.wav";
  if (!MakeTone(tone, 300)) GTEST_SKIP() << "ffmpeg could not make the test sound";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddSound(title, page, tone, 1);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  PlayPAGE* open = frame_->pages.open.First();
  ASSERT_NE(open, nullptr);
  MciNODE* node = WaveChannel();
  ASSERT_NE(node, nullptr);
  ObjectSOUND* own = dynamic_cast<ObjectSOUND*>(node->mediaObject);
  ASSERT_NE(own, nullptr);
  for (int states : {0, 2}) {
    own->SoundStates = states;
    open->loadedHere = 1;  // as for a page whose content was loaded on entering it
    ASSERT_TRUE(frame_->StartSoundNode(node, GetTickCount()));
    EXPECT_EQ(open->loadedHere, states ? 0 : 1) << states;
  }
  open->loadedHere = 0;
  frame_->StopAllMedia();
}

// A movie object that keeps the file's size takes it as soon as it opens.
TEST_F(PlayerMediaTest, AMovieWithUseOldSizeTakesItsOwnSize) {
  const std::string movie = Folder() + "/own.avi";
  if (!MakeSmallMovie(movie)) GTEST_SKIP() << "ffmpeg could not make the test movie";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto shape = BoxShape<ObjectANIMATE>(100, 50, 200, 130);
  shape->FileName = movie;
  shape->Times = 1;
  shape->UseOldSize = 1;
  AddShown(title, page, "own", kClassObjectMOVIE, std::move(shape));
  ASSERT_TRUE(PlayScripted(title, ""));
  MciNODE* node = frame_->media.animations.First();
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->device, kNoMediaDevice);
  const RECT r = node->mediaObject ? dynamic_cast<ObjectANIMATE*>(node->mediaObject)->GetRectPixels() : RECT{};
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 32);
  EXPECT_EQ(r.bottom - r.top, 24);
  RECT window{};
  GetWindowRect(MediaGetAnimWindow(node->device, node->kind), &window);
  EXPECT_EQ(window.right - window.left, 32);
  EXPECT_EQ(window.bottom - window.top, 24);
  frame_->StopAllMedia();
}

// A movie that needs its sound starts its extra sound setting with it, in the sound's channel;
// it is shown, and its object's drag record comes with it.
TEST_F(PlayerMediaTest, AMovieStartsItsExtraSoundAndItsDragRecord) {
  const std::string movie = Folder() + "/talk.avi", tone = Folder() + "/talk.wav";
  if (!MakeSmallMovie(movie) || !MakeTone(tone, 300)) GTEST_SKIP() << "ffmpeg could not make the test media";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto shape = BoxShape<ObjectANIMATE>(100, 50, 132, 74);
  shape->FileName = movie;
  shape->Times = 1;
  shape->NeedSound = 1;
  auto extra = std::make_unique<SoundSCRIPT>();
  extra->SoundFile = tone;
  shape->Sound.reset(extra.release());
  ObjectNODE& o = AddShown(title, page, "talk", kClassObjectMOVIE, std::move(shape));
  o.script->DragDrop.reset(new DragAndDROP);
  ASSERT_TRUE(PlayScripted(title, ""));
  MciNODE* node = frame_->media.animations.First();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->flags & kNodeShown);
  EXPECT_NE(node->drag, nullptr);
  MciNODE* sound = WaveChannel();
  ASSERT_NE(sound, nullptr);
  EXPECT_NE(sound->device, kNoMediaDevice);
  EXPECT_EQ(sound->object, nullptr);  // the setting's own sound
  frame_->StopAllMedia();
}

// A movie of the animation list started again is not appended twice; with eight movies in
// the list, one of them is not started again.
TEST_F(PlayerMediaTest, TheAnimationListTakesAMovieOnceAndRefusesARestartWhenFull) {
  const std::string movie = Folder() + "/many.avi";
  if (!MakeSmallMovie(movie)) GTEST_SKIP() << "ffmpeg could not make the test movie";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  for (int i = 0; i < 8; ++i) {
    auto shape = BoxShape<ObjectANIMATE>(10 + 40 * i, 50, 42 + 40 * i, 74);
    shape->FileName = movie;
    shape->Times = 0;  // for ever: all eight stay in the list
    AddShown(title, page, "m" + std::to_string(i), kClassObjectMOVIE, std::move(shape));
  }
  ASSERT_TRUE(PlayScripted(title, ""));
  ASSERT_EQ(frame_->media.animations.count, 8);
  MciNODE* first = frame_->media.animations.First();
  const int32_t device = first->device;
  EXPECT_FALSE(frame_->StartMovieNode(first, GetTickCount()));
  EXPECT_EQ(frame_->media.animations.count, 8);
  EXPECT_EQ(first->device, device);  // left playing as it was
  frame_->StopMediaNode(frame_->media.animations.Last(), nullptr);
  ASSERT_EQ(frame_->media.animations.count, 7);
  EXPECT_TRUE(frame_->StartMovieNode(first, GetTickCount()));
  EXPECT_EQ(frame_->media.animations.count, 7);
  EXPECT_NE(first->device, kNoMediaDevice);
  frame_->StopAllMedia();
  EXPECT_EQ(MediaOpenCount(), 0);
}

struct MovieEndCASE {
  const char* name;
  int32_t times, hold;
};

class MovieEnds : public PlayerMediaTest, public ::testing::WithParamInterface<MovieEndCASE> {};

// A movie of the animation list plays its times ("Times" 0: for ever); after the last it is
// held paused on the frame it ended on, or closed with that frame kept as its still picture.
// Its end event comes once.
TEST_P(MovieEnds, HoldOrCloseOnTheFrameTheyEndedOn) {
  const MovieEndCASE c = GetParam();
  const std::string movie = Folder() + "/end.avi";
  if (!MakeSmallMovie(movie)) GTEST_SKIP() << "ffmpeg could not make the test movie";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  AddCountedAnimation(title, page, "end", kClassObjectMOVIE, RECT{100, 50, 132, 74}, movie, c.times, c.hold);
  ASSERT_TRUE(PlayScripted(title, "PUBLIC ends AS INTEGER\n"));
  MciNODE* node = frame_->media.animations.First();
  ASSERT_NE(node, nullptr) << c.name;
  auto* anim = dynamic_cast<ObjectANIMATE*>(node->mediaObject);
  ASSERT_NE(anim, nullptr) << c.name;
  const HWND window = MediaGetAnimWindow(node->device, node->kind);
  ASSERT_NE(window, nullptr) << c.name;
  RunFor(500 * std::max(c.times, 2) + 400);
  if (c.times == 0) {
    EXPECT_GE(node->plays, 2) << c.name;
    EXPECT_EQ(PublicInt("ends"), 0) << c.name;
    EXPECT_NE(node->device, kNoMediaDevice) << c.name;
    EXPECT_TRUE(IsWindowVisible(window)) << c.name;
    frame_->StopAllMedia();
    return;
  }
  EXPECT_EQ(node->plays, c.times) << c.name;
  EXPECT_EQ(PublicInt("ends"), 1) << c.name;
  // 0.4 s at 25 frames a second: frames 0 to 9.
  EXPECT_GE(node->stillFrame, 9) << c.name;
  if (c.hold) {
    EXPECT_NE(node->device, kNoMediaDevice) << c.name;
    EXPECT_TRUE(node->flags & kNodePlayedToEnd) << c.name;
    EXPECT_TRUE(IsWindowVisible(window)) << c.name;
    EXPECT_EQ(frame_->media.animations.First(), node) << c.name;
    const int32_t at = MediaGetAnimPos(node->device, node->kind);
    RunFor(300);
    EXPECT_EQ(MediaGetAnimPos(node->device, node->kind), at) << c.name;
  } else {
    EXPECT_EQ(node->device, kNoMediaDevice) << c.name;
    EXPECT_FALSE(node->flags & kNodeShown) << c.name;
    EXPECT_FALSE(IsWindow(window)) << c.name;
    EXPECT_EQ(frame_->media.idle.First(), node) << c.name;
    // The still picture is the movie's own last frame, decoded by the movie device.
    ASSERT_NE(anim->stillImage, nullptr) << c.name;
    const platform::Pixel32 p = platform::BitmapToSurface(anim->stillImage->colour).at(16, 12);
    EXPECT_NEAR(platform::PixelB(p), 0xE0, 12) << c.name;
    EXPECT_NEAR(platform::PixelR(p), 0x20, 12) << c.name;
  }
  RunFor(500);
  EXPECT_EQ(PublicInt("ends"), 1) << c.name;
  frame_->StopAllMedia();
  EXPECT_EQ(MediaOpenCount(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Player, MovieEnds,
                         ::testing::Values(MovieEndCASE{"held", 1, 1}, MovieEndCASE{"closed", 1, 0},
                                           MovieEndCASE{"closed_after_two", 2, 0}, MovieEndCASE{"for_ever", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
