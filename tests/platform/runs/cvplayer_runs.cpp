// Runs the built cvplayer program with table-driven command lines and checks its exit status and
// the files it writes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/surface.h"

namespace fs = std::filesystem;

namespace {

fs::path WorkDir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("cvplayer_runs_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

int RunPlayer(const std::string& args) {
  std::string command = "cd '" + WorkDir().string() + "' && '" CVPLAYER_PATH "' " + args + " >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(CvplayerRuns, ExitStatuses) {
  Write(WorkDir() / "bad_events.txt", "10 move 1\n");
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"--help", 0},
      {"--version", 0},
      {"--headless --ticks 0", 0},
      {"--bogus", 2},
      {"a.cvr b.cvr", 2},
      {"--ticks", 2},
      {"--screen 10", 2},
      {"--headless --events missing_events.txt", 2},
      {"--headless --events bad_events.txt", 2},
      {"--headless --ticks 1 missing_title.cvr", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RunPlayer(c.args), c.status) << c.args << "\n" << Read(WorkDir() / "err.txt");
  EXPECT_NE(Read(WorkDir() / "err.txt").find("missing_title.cvr"), std::string::npos);
}

// Without a display SDL would fall back to a driver that shows nothing, and the run would go on
// unseen for ever: it ends at once with a message instead.
TEST(CvplayerRuns, NoDisplayEndsWithAMessage) {
  const auto start = std::chrono::steady_clock::now();
  for (const char* display : {"DISPLAY=:987", "-u DISPLAY"}) {
    std::string args = std::string("'" DEMO_TITLE "'");
    std::string command = "cd '" + WorkDir().string() + "' && timeout 60 env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY " +
                          display + " '" CVPLAYER_PATH "' " + args + " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << display;
    EXPECT_EQ(WEXITSTATUS(status), 1) << display << "\n" << Read(WorkDir() / "err.txt");
    EXPECT_NE(Read(WorkDir() / "err.txt").find("cannot start the display (use --headless"), std::string::npos)
        << display << "\n" << Read(WorkDir() / "err.txt");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(CvplayerRuns, HelpListsEveryOption) {
  ASSERT_EQ(RunPlayer("--help"), 0);
  std::string help = Read(WorkDir() / "out.txt");
  for (const char* option : {"--help", "--version", "--headless", "--screen", "--scale", "--ticks", "--events",
                             "--screenshot", "--frames", "--audio-out", "--dump-state"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Without a title, start-up reads the init table beside the program and then asks with the open
// dialog; headless and unanswered, the dialog is cancelled and the program ends quietly.
TEST(CvplayerRuns, NoTitleEndsQuietlyWhenTheOpenDialogIsCancelled) {
  ASSERT_EQ(RunPlayer("--headless --ticks 5"), 0) << Read(WorkDir() / "err.txt");
}

TEST(CvplayerRuns, HeadlessScreenshotIsTheClientArea) {
  fs::remove(WorkDir() / "out.png");
  ASSERT_EQ(RunPlayer("--headless --ticks 5 --screenshot out.png '" DEMO_TITLE "'"), 0) << Read(WorkDir() / "err.txt");
  platform::Surface s;
  ASSERT_TRUE(platform::LoadPng((WorkDir() / "out.png").string(), &s));
  EXPECT_EQ(s.width(), 800);  // the demo's client area: 800 x 560
  EXPECT_EQ(s.height(), 560);
  EXPECT_EQ(s.at(799, 559), 0xE0E8F0u);  // its background colour 0x00F0E8E0 (0x00BBGGRR)

  // A client area larger than the screen is cut to the screen.
  ASSERT_EQ(RunPlayer("--headless --screen 320x200 --ticks 1 --screenshot small.png '" DEMO_TITLE "'"), 0);
  ASSERT_TRUE(platform::LoadPng((WorkDir() / "small.png").string(), &s));
  EXPECT_EQ(s.width(), 320);
  EXPECT_EQ(s.height(), 200);
}

TEST(CvplayerRuns, StateAudioAndFramesFiles) {
  Write(WorkDir() / "events.txt", "10 click left 5 5\n20 key ctrl+F1\n30 answer yes\n");
  fs::remove_all(WorkDir() / "frames");
  ASSERT_EQ(RunPlayer("--headless --events events.txt --frames frames --dump-state state.json --audio-out sound.wav '" DEMO_TITLE "'"), 0)
      << Read(WorkDir() / "err.txt");
  std::string state = Read(WorkDir() / "state.json");
  for (const char* key : {"\"page\": \"\\\\Welcome\"", "\"open_pages\"", "\"nodes\"", "\"sounds\"", "\"history\": 1"})
    EXPECT_NE(state.find(key), std::string::npos) << key << "\n" << state;
  std::string wav = Read(WorkDir() / "sound.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_TRUE(fs::exists(WorkDir() / "frames" / "frame_000001.png"));
}

TEST(CvplayerRuns, SameEventsGiveTheSameFrames) {
  Write(WorkDir() / "events.txt", "0 move 1 1\n40 click right 7 7\n60 key SPACE\n");
  fs::remove_all(WorkDir() / "a");
  fs::remove_all(WorkDir() / "b");
  ASSERT_EQ(RunPlayer("--headless --ticks 10 --events events.txt --frames a '" DEMO_TITLE "'"), 0);
  ASSERT_EQ(RunPlayer("--headless --ticks 10 --events events.txt --frames b '" DEMO_TITLE "'"), 0);
  size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(WorkDir() / "a")) {
    ++frames;
    EXPECT_EQ(Read(entry.path()), Read(WorkDir() / "b" / entry.path().filename())) << entry.path();
  }
  EXPECT_GT(frames, 0u);
}

// Runs in a real window (under Xvfb in the test run).
TEST(CvplayerWindowRuns, AudioOutRecordsInAWindowToo) {
  fs::remove(WorkDir() / "window.wav");
  ASSERT_EQ(RunPlayer("--ticks 25 --audio-out window.wav '" DEMO_TITLE "'"), 0) << Read(WorkDir() / "err.txt");
  std::string wav = Read(WorkDir() / "window.wav");
  // Half a second of the run, recorded as it played: far more than a header, sizes that agree.
  ASSERT_GE(wav.size(), 44u + 4410u * 4u) << "the recording holds " << wav.size() << " bytes";
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 |
           uint32_t(uint8_t(wav[at + 3])) << 24;
  };
  EXPECT_EQ(le32(4), wav.size() - 8);
  EXPECT_EQ(le32(40), wav.size() - 44);
}

// An output that cannot be written fails before the title starts (exit 2, the system's reason),
// so nothing of the run is written: not the state file named beside it either.
TEST(CvplayerRuns, UnwritableOutputsFailBeforeTheRun) {
  Write(WorkDir() / "plain.txt", "x");
  fs::create_directories(WorkDir() / "a_folder");
  struct Case {
    const char* option;
    const char* target;
    const char* reason;
  } cases[] = {
      {"--screenshot", "no_such_folder/out.png", "No such file or directory"},
      {"--dump-state", "plain.txt/state.json", "Not a directory"},
      {"--audio-out", "a_folder", "is a directory"},
      {"--frames", "plain.txt", "Not a directory"},
      {"--frames", "plain.txt/frames", "Not a directory"},
  };
  for (const Case& c : cases) {
    fs::remove(WorkDir() / "state.json");
    const std::string args = std::string("--headless --ticks 5 --dump-state state.json ") + c.option + " " + c.target +
                             " '" DEMO_TITLE "'";
    EXPECT_EQ(RunPlayer(args), 2) << args;
    const std::string err = Read(WorkDir() / "err.txt");
    EXPECT_NE(err.find(std::string(c.option) + ": cannot write"), std::string::npos) << args << "\n" << err;
    EXPECT_NE(err.find(std::string(c.target) + ": " + c.reason), std::string::npos) << args << "\n" << err;
    EXPECT_FALSE(fs::exists(WorkDir() / "state.json")) << args;
  }
  EXPECT_EQ(Read(WorkDir() / "plain.txt"), "x");
}

TEST(CvplayerRuns, FramesIntoAFolderHoldingFramesSaySo) {
  fs::remove_all(WorkDir() / "again");
  ASSERT_EQ(RunPlayer("--headless --ticks 2 --frames again '" DEMO_TITLE "'"), 0) << Read(WorkDir() / "err.txt");
  EXPECT_EQ(Read(WorkDir() / "err.txt").find("already holds"), std::string::npos);
  ASSERT_EQ(RunPlayer("--headless --ticks 2 --frames again '" DEMO_TITLE "'"), 0) << Read(WorkDir() / "err.txt");
  EXPECT_NE(Read(WorkDir() / "err.txt").find("the frames folder " + (WorkDir() / "again").string() + " already holds"),
            std::string::npos)
      << Read(WorkDir() / "err.txt");
}

// scripts/run's own part after the build: option values are never the title, and without a
// title the demo plays. It runs the built player, as the script does after building it.
TEST(CvplayerRuns, RunScriptPlaysTheDemoUnlessGivenATitle) {
  Write(WorkDir() / "one_move.txt", "0 move 1 1\n");
  struct Case {
    const char* args;
    int status;
    const char* page;   // in the state dump; null: no dump expected
    const char* error;  // on stderr; null: none looked for
  } cases[] = {
      {"--headless --screenshot shot.png --ticks 5 --dump-state state.json", 0, "Welcome", nullptr},
      {"--headless --ticks 50 --dump-state state.json", 0, "Welcome", nullptr},
      {"--headless --screen 640x480 --events one_move.txt --dump-state state.json", 0, "Welcome", nullptr},
      {"--headless --ticks 5 --dump-state state.json missing.cvr", 1, nullptr, "missing.cvr"},
      {"--headless --ticks 5 --dump-state state.json -- -odd.cvr", 1, nullptr, "-odd.cvr"},
  };
  for (const Case& c : cases) {
    fs::remove(WorkDir() / "state.json");
    const std::string command = std::string("cd '") + WorkDir().string() + "' && bash -c 'source \"$1\" && shift && play \"$@\"' bash '" +
                                RUN_SCRIPT "' '" CVPLAYER_PATH "' '" DEMO_TITLE "' " + c.args + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string err = Read(WorkDir() / "err.txt");
    EXPECT_EQ(status, c.status) << c.args << "\n" << err;
    if (c.page) {
      EXPECT_NE(Read(WorkDir() / "state.json").find(c.page), std::string::npos) << c.args;
    }
    if (c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.args << "\n" << err;
    }
  }
  EXPECT_TRUE(fs::exists(WorkDir() / "shot.png"));
}
