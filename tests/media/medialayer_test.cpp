// The media layer's routing to the media control interface, seen through a recording fake of
// its devices: ids, device types, time units and flags of the calls it makes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "media/medialayer.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_devices.h"

namespace {

using namespace platform;

// One logged device call. What the last two fields hold depends on the message: a play stores its
// start and end, a seek only its target in `to`, a time format change puts the format in `from`,
// and a status query puts the queried item there.
struct CALL {
  std::string type;
  UINT message;
  DWORD flags;
  DWORD from, to;
};
// Shared by all fake devices, so calls to different devices land in one list in the order they
// were made. Tests clear it midway to leave the calls of an open out of what they check.
std::vector<CALL> g_calls;

class FakeDEVICE : public MciDEVICE {
 public:
  // The pointer is kept, not the text, so it must outlive the device; string literals do.
  explicit FakeDEVICE(const char* type) : type_(type) {}
  uint32_t Open(DWORD flags, MciPARMS&) override { return Log(MCI_OPEN, flags, 0, 0); }
  uint32_t Play(DWORD flags, const MciPARMS& p) override { return Log(MCI_PLAY, flags, p.from, p.to); }
  uint32_t Stop() override { return Log(MCI_STOP, 0, 0, 0); }
  uint32_t Pause() override { return Log(MCI_PAUSE, 0, 0, 0); }
  uint32_t Resume() override { return Log(MCI_RESUME, 0, 0, 0); }
  uint32_t Seek(DWORD flags, const MciPARMS& p) override { return Log(MCI_SEEK, flags, 0, p.to); }
  uint32_t Set(DWORD flags, const MciPARMS& p) override { return Log(MCI_SET, flags, p.timeFormat, 0); }
  // The answers are raw device values: a length of 12345 ms, 8 tracks, and 678 for any other item,
  // such as a position. None is a round number of tenths, so a test also sees that the layer drops
  // the remainder.
  uint32_t Status(DWORD flags, MciPARMS& p) override {
    p.returned = p.item == MCI_STATUS_LENGTH ? 12345 : p.item == MCI_STATUS_NUMBER_OF_TRACKS ? 8 : 678;
    return Log(MCI_STATUS, flags, DWORD(p.item), 0);
  }
  bool PlayEnded() override { return false; }

 private:
  // Returns 0, which is success, so the layer carries on with its next call and the whole sequence
  // gets recorded.
  uint32_t Log(UINT message, DWORD flags, DWORD from, DWORD to) {
    g_calls.push_back({type_, message, flags, from, to});
    return 0;
  }
  const char* type_;
};

class MediaRouting : public ::testing::Test {
 protected:
  // Registering a type again replaces its factory for the whole process, so every device the layer
  // opens during the test is a fake.
  void SetUp() override {
    g_calls.clear();
    MciRegisterDeviceType("waveaudio", [] { return std::unique_ptr<MciDEVICE>(new FakeDEVICE("waveaudio")); });
    MciRegisterDeviceType("sequencer", [] { return std::unique_ptr<MciDEVICE>(new FakeDEVICE("sequencer")); });
    MciRegisterDeviceType("cdaudio", [] { return std::unique_ptr<MciDEVICE>(new FakeDEVICE("cdaudio")); });
    dir_ = ::testing::TempDir() + "cv_routing_" + std::to_string(getpid()) + "/";
    ::mkdir(dir_.c_str(), 0700);
  }
  // The real factories go back in because later tests in the same process, such as MediaErrors,
  // open real devices. The files go before the directory, since rmdir only removes an empty one.
  // The count at the end fails any test that leaves a sound open.
  void TearDown() override {
    MciRegisterDeviceType("waveaudio", MakeWaveAudioDevice);
    MciRegisterDeviceType("sequencer", MakeSequencerDevice);
    MciRegisterDeviceType("cdaudio", MakeCdAudioDevice);
    for (const std::string& f : files_) std::remove(f.c_str());
    ::rmdir(dir_.c_str());
    EXPECT_EQ(MediaOpenCount(), 0);
  }
  // Creates an empty file, which is enough because the fakes never read it, and remembers it for
  // TearDown. The name must not contain a subdirectory, as only dir_ itself exists.
  std::string File(const char* name) {
    const std::string path = dir_ + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

// Runs the call and turns a thrown media error into its code; 0 means nothing was thrown.
// Exceptions of other types pass through and fail the test.
uint32_t ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const MciEXPECTION& e) {
    return e.code;
  }
  return 0;
}

TEST_F(MediaRouting, SoundsOpenByNameInMillisecondsAndTimesCrossInTenths) {
  struct CASE {
    const char* name;
    const char* type;
  };
  // The names cover upper case letters in the extension and a pattern in the middle of the name:
  // "odd.wav.bak" still opens as waveaudio.
  for (CASE c : {CASE{"x.wav", "waveaudio"}, CASE{"Tune.MID", "sequencer"}, CASE{"song.rmi", "sequencer"},
                 CASE{"odd.wav.bak", "waveaudio"}}) {
    g_calls.clear();
    const int32_t id = MediaOpenSound(File(c.name));
    EXPECT_GT(id, 0);
    EXPECT_LT(id, 0x8000);
    // An open is exactly two calls, the open and then the time format. This has to be an ASSERT,
    // because the lines below index both entries.
    ASSERT_EQ(g_calls.size(), 2u) << c.name;
    EXPECT_EQ(g_calls[0].type, c.type) << c.name;
    EXPECT_EQ(g_calls[0].flags, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT) << c.name;
    EXPECT_EQ(g_calls[1].message, UINT(MCI_SET));
    EXPECT_EQ(g_calls[1].flags, MCI_SET_TIME_FORMAT | MCI_WAIT);
    EXPECT_EQ(g_calls[1].from, MCI_FORMAT_MILLISECONDS);
    // The layer counts in tenths of a second and the device in milliseconds, so 25 becomes 2500.
    // On the way back, 12345 ms becomes 123.
    MediaSeekSound(id, 25, kMciTo);
    EXPECT_EQ(g_calls.back().to, 2500u);
    EXPECT_EQ(g_calls.back().flags, MCI_TO | MCI_WAIT);
    EXPECT_EQ(MediaGetSoundLength(id), 123);
    MediaPlaySound(nullptr, id, 10, 20, kMciNotify | kMciWait | kMciFrom | kMciTo);
    EXPECT_EQ(g_calls.back().flags, MCI_NOTIFY | MCI_FROM | MCI_TO);  // the wait is taken out
    EXPECT_EQ(g_calls.back().from, 1000u);
    EXPECT_EQ(g_calls.back().to, 2000u);
    MediaCloseSound(id);
  }
}

TEST_F(MediaRouting, NamesWithoutABackEndAndTheNoDeviceId) {
  EXPECT_EQ(ErrorOf([&] { MediaOpenSound(File("picture.bmp")); }), 281u);
  // The pattern at the first character is no match.
  EXPECT_EQ(ErrorOf([] { MediaOpenSound(".wav"); }), 281u);
  // From here on the log must stay empty: an unknown id, a missing file and an MP3 name all fail
  // before any of the fake devices is called.
  g_calls.clear();
  EXPECT_EQ(ErrorOf([] { MediaPlaySound(nullptr, 0xFFFF, 0, 0, kMciNotify); }), 257u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ErrorOf([] { MediaOpenSound("/no/such/dir/x.wav"); }), 275u);
  // An MP3 name goes to the MP3 library, which cannot read an empty file.
  EXPECT_EQ(ErrorOf([&] { MediaOpenSound(File("a.b.MP1")); }), 263u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(MediaRouting, StartingASoundFileNotifiesUnlessItWaits) {
  // The caller passes neither notify nor wait, and the layer adds notify. The extra 0x40 bit does
  // not reach the device, as the exact flag comparison shows.
  const int32_t id = MediaStartSoundFile(nullptr, File("s.wav"), 5, 0, kMciFrom | 0x40);
  EXPECT_EQ(g_calls.back().message, UINT(MCI_PLAY));
  EXPECT_EQ(g_calls.back().flags, MCI_FROM | MCI_NOTIFY);
  EXPECT_EQ(g_calls.back().from, 500u);
  MediaCloseSound(id);
}

// Searches backwards because other calls, such as a stop, can follow the play. The result points
// into g_calls and is valid only until the next call is logged; it is null if nothing was played.
const CALL* LastPlay() {
  for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
    if (it->message == MCI_PLAY) return &*it;
  return nullptr;
}

TEST_F(MediaRouting, CdTracksPlayToTheStartOfTheTrackAfterTheLast) {
  // In this time format a bare track number means the start of that track. Playing tracks 3 to 5
  // inclusive therefore ends at 6, the start of the next one.
  const int32_t id = MediaPlayCD(nullptr, 3, 5, kMciFrom | kMciTo);
  ASSERT_GE(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].type, "cdaudio");
  EXPECT_EQ(g_calls[0].flags, MCI_OPEN_TYPE);
  EXPECT_EQ(g_calls[1].from, MCI_FORMAT_TMSF);
  ASSERT_NE(LastPlay(), nullptr);
  EXPECT_EQ(LastPlay()->flags, MCI_FROM | MCI_TO | MCI_NOTIFY);
  EXPECT_EQ(LastPlay()->from, 3u);
  EXPECT_EQ(LastPlay()->to, 6u);
  // The wait flag is dropped here as well, and without kMciTo the last track given is not used as
  // an end.
  MediaPlayCDTracks(nullptr, id, 1, 2, kMciNotify | kMciWait | kMciFrom);
  EXPECT_EQ(LastPlay()->flags, MCI_NOTIFY | MCI_FROM);
  // The disc's last track (8 of 8) has no track after it: the play goes to the end.
  MediaPlayCDTracks(nullptr, id, 7, 8, kMciNotify | kMciFrom | kMciTo);
  EXPECT_EQ(LastPlay()->flags, MCI_NOTIFY | MCI_FROM);
  EXPECT_EQ(LastPlay()->from, 7u);
  EXPECT_EQ(ErrorOf([] { MediaPlayCDTracks(nullptr, 0xFFFF, 1, 2, 0); }), 257u);
  MediaCloseSound(id);
  EXPECT_EQ(g_calls.back().message, UINT(MCI_STOP));
}

// A movie library that records the calls it gets: ids from 0xB001.
class FakeMovieLIBRARY : public MovieLIBRARY {
 public:
  std::vector<std::string> calls;
  int32_t OpenSound(const std::string&, int32_t* id) override { return Log("open", id); }
  int32_t StartSound(HWND, const std::string&, int32_t, int32_t, uint32_t, uint32_t message, int32_t* id) override {
    EXPECT_EQ(message, 0x4C9u);
    return Log("start", id);
  }
  int32_t PlaySound(HWND, int32_t, int32_t, int32_t, uint32_t, uint32_t) override { return Log("play"); }
  int32_t SeekSound(int32_t, int32_t, uint32_t) override { return Log("seek"); }
  int32_t PauseSound(int32_t) override { return Log("pause"); }
  int32_t ResumeSound(int32_t) override { return Log("resume"); }
  int32_t SoundFileLength(const std::string&, int32_t* n) override { return Log("filelength", n); }
  int32_t SoundLength(int32_t, int32_t* n) override { return Log("length", n); }
  int32_t SoundPosition(int32_t, int32_t* n) override { return Log("position", n); }
  int32_t CloseSound(int32_t) override { return Log("close"); }

 private:
  // Every call that has an output gets 0xB001, so a length or position query returns that same
  // number as an id does.
  int32_t Log(const char* what, int32_t* out = nullptr) {
    calls.push_back(what);
    if (out) *out = 0xB001;
    return 0;
  }
};

// With the movie library installed, sounds open there, and its ids play, pause, seek and
// close there; the CD drive is a media control device all the same, and each of its calls
// (pause, seek, position, close) goes to the media control interface.
TEST_F(MediaRouting, WithTheMovieLibraryTheCdDriveStaysWithTheMediaControlInterface) {
  FakeMovieLIBRARY movies;
  SetMovieLibrary(&movies);
  EXPECT_TRUE(IsAMovieInstalled());
  const int32_t sound = MediaOpenSound(File("voice.wav"));
  EXPECT_EQ(sound, 0xB001);
  MediaPauseSound(sound);
  MediaSeekSound(sound, 25, kMciTo);
  // The library's position comes back unchanged, with no conversion from milliseconds.
  EXPECT_EQ(MediaGetSoundPos(sound), 0xB001);
  MediaCloseSound(sound);
  EXPECT_EQ(movies.calls, (std::vector<std::string>{"open", "pause", "seek", "position", "close"}));
  EXPECT_TRUE(g_calls.empty());

  movies.calls.clear();
  const int32_t cd = MediaOpenCD();
  // The disc's id lies below the library's ids, which start at 0xB001, so the two cannot be
  // confused.
  EXPECT_LT(cd, 0xB000);
  g_calls.clear();
  MediaPauseSound(cd);
  MediaResumeSound(cd);
  MediaSeekSound(cd, 3, kMciTo);
  EXPECT_EQ(MediaGetSoundPos(cd), 6);  // 678 ms
  MediaPlayCDTracks(nullptr, cd, 2, 3, kMciNotify | kMciFrom | kMciTo);
  MediaCloseSound(cd);
  // Uninstalled only after the disc is closed, so that the close is also routed with the library
  // present, and before `movies` goes out of scope.
  SetMovieLibrary(nullptr);
  EXPECT_TRUE(movies.calls.empty());
  std::vector<UINT> messages;
  // Of the two status calls expected below, the first is the position query and the second belongs
  // to the track play, which needs the disc's track count to choose its end.
  for (const CALL& c : g_calls) {
    EXPECT_EQ(c.type, "cdaudio");
    messages.push_back(c.message);
  }
  // The close stops the device once more on its own.
  EXPECT_EQ(messages,
            (std::vector<UINT>{MCI_PAUSE, MCI_RESUME, MCI_SEEK, MCI_STATUS, MCI_STATUS, MCI_PLAY, MCI_STOP, MCI_STOP}));
}

// Kind -1 stands for no back end. Opening with it throws, while the queries and the close answer
// with fixed values instead.
TEST_F(MediaRouting, AnimationKindsWithoutABackEnd) {
  EXPECT_EQ(GetAnimKind(".FLI"), 0);
  EXPECT_EQ(GetAnimKind(".dat"), 4);
  EXPECT_EQ(GetAnimKind(".bmp"), -1);
  EXPECT_EQ(ErrorOf([&] { MediaOpenAnim(File("p.bmp"), -1, false, false, nullptr, nullptr, 0, -1, false); }), 281u);
  EXPECT_EQ(MediaGetAnimPos(1, -1), -1);
  EXPECT_EQ(MediaGetAnimLength(1, -1), 0);
  EXPECT_EQ(MediaGetAnimWindow(1, -1), nullptr);
  EXPECT_EQ(MediaCloseAnim(1, -1), 1);
}

// A device that opens and then refuses its time format.
class RefusingDEVICE : public FakeDEVICE {
 public:
  RefusingDEVICE() : FakeDEVICE("waveaudio") {}
  // The inherited Open succeeds, so the failure comes at the second step, when a device is already
  // open.
  uint32_t Set(DWORD, const MciPARMS&) override { return MCIERR_BAD_TIME_FORMAT; }
};

TEST_F(MediaRouting, ADeviceThatFailsAfterOpeningIsClosedBeforeTheErrorLeaves) {
  // Replaces the factory from SetUp for this test; TearDown restores the real one.
  MciRegisterDeviceType("waveaudio", [] { return std::unique_ptr<MciDEVICE>(new RefusingDEVICE); });
  EXPECT_EQ(ErrorOf([&] { MediaOpenSound(File("r.wav")); }), uint32_t(MCIERR_BAD_TIME_FORMAT));
  EXPECT_EQ(MciOpenCount(), 0);
}

// Runs without the fixture, so it meets the real devices.
TEST(MediaErrors, ADeviceThatFailsAfterOpeningIsClosed) {
  MciPARMS p;
  p.deviceType = "waveaudio";
  // A missing file fails the open itself: nothing stays open.
  p.element = "/no/such/file.wav";
  EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &p), uint32_t(MCIERR_FILE_NOT_FOUND));
  EXPECT_EQ(MciOpenCount(), 0);
  char text[256];
  EXPECT_TRUE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, text, sizeof text));
  EXPECT_NE(std::string(text).find("file"), std::string::npos);
  // The cdaudio device of a machine without a drive.
  EXPECT_EQ(ErrorOf([] { MediaOpenCD(); }), uint32_t(MCIERR_DEVICE_NOT_INSTALLED));
  EXPECT_EQ(MciOpenCount(), 0);
}

}  // namespace
