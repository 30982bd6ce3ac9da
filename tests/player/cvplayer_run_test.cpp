// Runs the built cvplayer headless on titles written by the title writer: exit statuses,
// messages, state dumps and final frames, start-up through the init table and the splash.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "examples/demo_pictures.h"
#include "platform/surface.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "shapes/shape_media.h"
#include "shapes/shaperect.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

namespace fs = std::filesystem;

struct RunRESULT {
  int status = -1;
  std::string errors;  // what the run wrote to stderr
};

const std::string kPlayer = std::string(CV_BINARY_DIR) + "/player/cvplayer";

RunRESULT RunProgram(const std::string& program, const std::string& arguments) {
  // One file per test: CTest runs the tests side by side.
  const std::string errFile = ::testing::TempDir() + "cvplayer_run_stderr_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  const std::string command = "'" + program + "' " + arguments + " 2>'" + errFile + "' >/dev/null";
  RunRESULT r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  r.errors = s.str();
  return r;
}

RunRESULT RunPlayer(const std::string& program, const std::string& arguments) {
  return RunProgram(program, "--headless " + arguments);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class CvplayerRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterShapeClasses();
    RegisterTextClasses();
  }
  void SetUp() override {
    dir_ = ::testing::TempDir() + "cvplayer_run_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // A title with one page "Home" holding a frame and a button, on a background of `back`.
  static void WriteTitle(const std::string& path, COLORREF back, bool asContentFile = false) {
    titlewriter::TitleBUILDER title;
    WindowSTYLE& ws = *title.Settings().WindowsStyle;
    ws.SizeOption = 1;
    ws.HasCaption = 0;
    ws.InitCX = 320;
    ws.InitCY = 240;
    ws.DefBackColor = int32_t(back);
    PageNODE& page = title.AddPage("Home");
    auto frame = std::make_unique<ObjectFRAME>();
    frame->Left = frame->Top = 10 * 8;
    frame->Right = frame->Bottom = 60 * 8;
    title.AddObject(page, "Panel", kClassObjectFRAME, std::move(frame)).visibilityMask = 1;
    auto button = std::make_unique<ShapeBUTTON>();
    button->Left = 100 * 8;
    button->Top = 10 * 8;
    button->Right = 200 * 8;
    button->Bottom = 40 * 8;
    title.AddObject(page, "Go", kClassShapeBUTTON, std::move(button)).visibilityMask = 1;
    title.AddPage("Second");
    ASSERT_TRUE(asContentFile ? title.WriteTitleFiles(path) : title.WriteRuntime(path));
  }
  std::string dir_;
};

TEST_F(CvplayerRunTest, DamagedTitlesEndWithStatusOneAndAMessage) {
  const std::string good = dir_ + "/good.cvr";
  WriteTitle(good, 0x00FFFFFF);
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct DamageCASE {
    const char* name;
    std::string content;
  };
  std::string badBanner = bytes;
  badBanner[0] ^= 0x55;
  std::string flipped = bytes;
  for (size_t i = 300; i < flipped.size(); i += 7) flipped[i] = char(0xFF);
  const DamageCASE cases[] = {
      {"empty", ""},
      {"header only", bytes.substr(0, 256)},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"banner", badBanner},
      {"garbage after the header", flipped},
  };
  for (const DamageCASE& c : cases) {
    const std::string path = dir_ + "/damaged.cvr";
    std::ofstream(path, std::ios::binary) << c.content;
    RunRESULT r = RunPlayer(kPlayer, "--ticks 5 '" + path + "'");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.errors;
    EXPECT_FALSE(r.errors.empty()) << c.name;
  }
  RunRESULT missing = RunPlayer(kPlayer, "'" + dir_ + "/none.cvr'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(missing.errors.empty());
}

RunRESULT RunInfo(const std::string& title) {
  return RunProgram(std::string(CV_BINARY_DIR) + "/tools/cvinfo/cvinfo", "'" + title + "'");
}

// The box keeps the system's own text; one line on stderr names the file and the reason the
// reader knows, from the player and from cvinfo alike.
TEST_F(CvplayerRunTest, FailedOpensSayWhichFileAndWhy) {
  const std::string good = dir_ + "/good.cvr";
  WriteTitle(good, 0x00FFFFFF);
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The button "Go" (class 326) made a code of the shape-part range that names no kind (438), which nobody can make.
  std::string unknown = bytes;
  const std::string record = std::string("\x46\x01\x02\0\0\0Go\0", 9);
  const size_t at = unknown.find(record);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(unknown.find(record, at + 1), std::string::npos);
  unknown[at] = char(438 & 0xFF);
  const std::string cutShort = bytes.substr(0, bytes.size() - 10);
  struct FailureCASE {
    const char* name;
    std::string content;  // null: the title is a folder
    bool folder;
    const char* box;
    std::string reason;
  };
  const char* kLoadFailed = "Error while reading the title file.";
  const FailureCASE cases[] = {
      {"empty", "", false, kLoadFailed, ": the file is empty"},
      {"cut short", cutShort, false, kLoadFailed,
       "title data ends early at offset " },
      {"unknown class", unknown, false, kLoadFailed,
       "object of a class that cannot be made (class code 438) at offset " + std::to_string(at) + " of " +
           std::to_string(unknown.size()) + " bytes"},
      {"folder", "", true, "Cannot open the index file of the title.", ": is a directory"},
  };
  for (const FailureCASE& c : cases) {
    const std::string path = dir_ + "/" + std::string(c.folder ? "folder" : "damaged") + ".cvr";
    fs::remove_all(path);
    if (c.folder)
      fs::create_directories(path);
    else
      std::ofstream(path, std::ios::binary) << c.content;
    RunRESULT r = RunPlayer(kPlayer, "--ticks 5 '" + path + "'");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.box), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find("cvplayer: " + path + ": "), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.reason), std::string::npos) << c.name << ": " << r.errors;
    RunRESULT info = RunInfo(path);
    EXPECT_EQ(info.status, 1) << c.name << ": " << info.errors;
    EXPECT_NE(info.errors.find("cvinfo: " + path + ": "), std::string::npos) << c.name << ": " << info.errors;
    EXPECT_NE(info.errors.find(c.reason), std::string::npos) << c.name << ": " << info.errors;
  }
}

// The demo title: its first page, then a click on its "Shapes" button and the page it leads to.
TEST_F(CvplayerRunTest, DemoTitleWalkthrough) {
  const std::string demo = std::string(CV_BINARY_DIR) + "/examples/demo.cvr";
  const std::string state = dir_ + "/state.json", first = dir_ + "/first.png", shapes = dir_ + "/shapes.png";
  RunRESULT r = RunPlayer(kPlayer, "--ticks 40 --screenshot '" + first + "' '" + demo + "'");
  ASSERT_EQ(r.status, 0) << r.errors;
  platform::Surface page;
  ASSERT_TRUE(platform::LoadPng(first, &page));
  EXPECT_EQ(page.at(45, 155), platform::MakePixel(0x00, 0x40, 0xC0));  // the stretched picture's first cell
  EXPECT_EQ(page.at(540, 165), platform::MakePixel(0xC0, 0xC0, 0xC0));  // the "Shapes" button face
  std::ofstream(dir_ + "/events.txt") << "800 click left 540 175\n";
  r = RunPlayer(kPlayer, "--ticks 60 --events '" + dir_ + "/events.txt' --dump-state '" + state + "' --screenshot '" +
                             shapes + "' '" + demo + "'");
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string json = ReadText(state);
  EXPECT_NE(json.find("\"page\": \"\\\\Shapes\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"history\": 2"), std::string::npos) << json;
  ASSERT_TRUE(platform::LoadPng(shapes, &page));
  EXPECT_EQ(page.at(75, 65), platform::MakePixel(0xFF, 0xC0, 0x00));  // the solid rectangle
  EXPECT_EQ(page.at(285, 185), platform::MakePixel(0x00, 0xFF, 0xFF));  // the ellipse's default brush
}

// The demo's Pictures page: a picture of every format the player reads at its own size (the
// lossless ones exact, the JPEG near, the GEM image black and white, the GIF in its palette, the
// PUT file as the placeholder) and three of them as picture fills.
TEST_F(CvplayerRunTest, DemoPicturesPageShowsEveryFormat) {
  const std::string demo = std::string(CV_BINARY_DIR) + "/examples/demo.cvr";
  const std::string state = dir_ + "/state.json", shot = dir_ + "/pictures.png";
  std::ofstream(dir_ + "/events.txt") << "800 click left 680 375\n";
  RunRESULT r = RunPlayer(kPlayer, "--ticks 60 --events '" + dir_ + "/events.txt' --dump-state '" + state +
                                       "' --screenshot '" + shot + "' '" + demo + "'");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(ReadText(state).find("\"page\": \"\\\\Pictures\""), std::string::npos) << ReadText(state);
  platform::Surface page;
  ASSERT_TRUE(platform::LoadPng(shot, &page));
  const platform::Pixel32 ramp = platform::MakePixel(15, 20, 0xC0), spot = platform::MakePixel(0xF0, 0xF0, 0xF0);
  const platform::Pixel32 black = platform::MakePixel(0, 0, 0), white = platform::MakePixel(0xFF, 0xFF, 0xFF);
  struct SPOT {
    const char* format;
    int column, row;
    platform::Pixel32 at5, atCentre;  // at (5, 5) and (40, 30) of the picture
    int tolerance;
  } spots[] = {
      {"TIFF", 0, 0, ramp, spot, 0},   {"JPEG", 1, 0, ramp, spot, 10}, {"BMP", 2, 0, ramp, spot, 0},
      {"PCX", 3, 0, ramp, spot, 0},    {"GIF", 0, 1, platform::MakePixel(0xFF, 0, 0), platform::MakePixel(0xFF, 0, 0xFF), 0},
      {"TGA", 1, 1, ramp, spot, 0},    {"GEM", 2, 1, black, white, 0},
  };
  auto near = [](platform::Pixel32 a, platform::Pixel32 b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  };
  for (const SPOT& s : spots) {
    const int l = 20 + s.column * 190, t = 20 + s.row * 110;
    EXPECT_TRUE(near(page.at(l + 5, t + 5), s.at5, s.tolerance)) << s.format << std::hex << " " << page.at(l + 5, t + 5);
    EXPECT_TRUE(near(page.at(l + 40, t + 30), s.atCentre, s.tolerance))
        << s.format << std::hex << " " << page.at(l + 40, t + 30);
  }
  // The PUT file: the crossed-out placeholder frame at its 31 x 32.
  EXPECT_EQ(page.at(590, 135), black);
  EXPECT_EQ(page.at(595, 132), white);
  // The fills: each ellipse's middle shows its picture, tiled from the ellipse's corner.
  for (int i = 0; i < 3; ++i) {
    const int l = 20 + i * 250, x = l + 110, y = 360;
    const platform::Pixel32 want = [&] {
      const int px = (x - l) % 80, py = (y - 280) % 60;
      const int dx = px - 40, dy = py - 30;
      if (dx * dx + dy * dy < 400) return spot;
      return platform::MakePixel(uint8_t(px * 3), uint8_t(py * 4), ((px / 10 + py / 10) & 1) ? 0x20 : 0xC0);
    }();
    EXPECT_TRUE(near(page.at(x, y), want, i == 0 ? 10 : 0)) << "fill " << i << std::hex << " " << page.at(x, y);
  }
}

// A title of two pages, "Page1" and "Page2", in a 320 x 240 window on white; `page1` is set up
// by the caller.
void WriteTwoPages(const std::string& path, const std::function<void(titlewriter::TitleBUILDER&, PageNODE&)>& page1) {
  titlewriter::TitleBUILDER title;
  WindowSTYLE& ws = *title.Settings().WindowsStyle;
  ws.SizeOption = 1;
  ws.HasCaption = 0;
  ws.InitCX = 320;
  ws.InitCY = 240;
  ws.DefBackColor = 0x00FFFFFF;
  PageNODE& first = title.AddPage("Page1");
  title.AddPage("Page2");
  page1(title, first);
  ASSERT_TRUE(title.WriteRuntime(path));
}

// A filled rectangle from (20, 20) to (80, 80), red, without any enter effect.
ObjectNODE& AddRedSquare(titlewriter::TitleBUILDER& title, PageNODE& page) {
  auto box = std::make_unique<ShapeRECT>();
  box->Left = box->Top = 20 * 8;
  box->Right = box->Bottom = 80 * 8;
  box->Fill->Type = kFillSolid;
  box->BrushColor1 = 0x000000FF;
  ObjectNODE& node = title.AddObject(page, "Square", kClassShapeRECT, std::move(box));
  node.visibilityMask = 0xFFFFFFFF;
  return node;
}

std::string ShownPage(const std::string& json) {
  const std::string key = "\"page\": \"\\\\";
  const size_t at = json.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return json.substr(from, json.find('"', from) - from);
}

// The first page's timed link runs on the clock alone: no input is needed to start its hold
// time. The page is entered about 0.5 s after the start (the wait after opening the title).
TEST_F(CvplayerRunTest, FirstPageTimedLinkFiresWithoutInput) {
  const std::string title = dir_ + "/t.cvr";
  WriteTwoPages(title, [](titlewriter::TitleBUILDER&, PageNODE& page) {
    page.GetPageScript()->AfterEnter = 1;
    page.GetPageScript()->HoldTime = 30;  // 3 s
    page.GetPageScript()->AutoLink.reset(new LinkSCRIPT);
    page.GetPageScript()->AutoLink->Type = 2;
    page.GetPageScript()->AutoLink->PageName = "Page2";
  });
  struct CASE {
    int ticks;
    const char* page;
  } cases[] = {{150, "Page1"}, {225, "Page2"}, {300, "Page2"}, {3000, "Page2"}};
  for (const CASE& c : cases) {
    const std::string state = dir_ + "/state.json";
    RunRESULT r = RunPlayer(kPlayer, "--ticks " + std::to_string(c.ticks) + " --dump-state '" + state + "' '" + title + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(ShownPage(ReadText(state)), c.page) << c.ticks << " ticks";
  }
}

// Objects entering one by one or together show on the first page without any input, as they
// do with the page entering as a whole.
TEST_F(CvplayerRunTest, FirstPageObjectsEnterWithoutInput) {
  for (int option : {0, 1, 2}) {
    const std::string title = dir_ + "/t.cvr", state = dir_ + "/state.json", shot = dir_ + "/shot.png";
    WriteTwoPages(title, [option](titlewriter::TitleBUILDER& t, PageNODE& page) {
      page.GetPageScript()->EnterOption = option;
      AddRedSquare(t, page);
    });
    RunRESULT r = RunPlayer(kPlayer, "--ticks 50 --dump-state '" + state + "' --screenshot '" + shot + "' '" + title + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string json = ReadText(state);
    EXPECT_NE(json.find("\"state\": 1,"), std::string::npos) << "option " << option << ": " << json;
    platform::Surface frame;
    ASSERT_TRUE(platform::LoadPng(shot, &frame));
    EXPECT_EQ(frame.at(50, 50), platform::MakePixel(0xFF, 0, 0)) << "option " << option;
    EXPECT_EQ(frame.at(200, 200), platform::MakePixel(0xFF, 0xFF, 0xFF)) << "option " << option;
  }
}

// Times in the events file count from the start: a click given before the player window is up
// is held until it is, and then reaches the page.
TEST_F(CvplayerRunTest, EarlyScriptedClickReachesTheFirstPage) {
  const std::string title = dir_ + "/t.cvr", state = dir_ + "/state.json";
  WriteTwoPages(title, [](titlewriter::TitleBUILDER& t, PageNODE& page) {
    ObjectNODE& square = AddRedSquare(t, page);
    square.GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
    square.GetObjectScript()->LBDown->LinkScript.reset(new LinkSCRIPT);
    square.GetObjectScript()->LBDown->LinkScript->Type = 2;
    square.GetObjectScript()->LBDown->LinkScript->PageName = "Page2";
  });
  for (int at : {0, 100, 700}) {
    std::ofstream(dir_ + "/events.txt") << at << " click left 50 50\n";
    RunRESULT r = RunPlayer(kPlayer, "--ticks 60 --events '" + dir_ + "/events.txt' --dump-state '" + state + "' '" +
                                         title + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string json = ReadText(state);
    EXPECT_EQ(ShownPage(json), "Page2") << "click at " << at << " ms: " << json;
    EXPECT_NE(json.find("\"history\": 2"), std::string::npos) << json;
  }
}

// The program as a link in a folder of its own, so that its init table is that folder's.
std::string LinkedPlayer(const std::string& dir) {
  const std::string link = dir + "/cvplayer";
  fs::create_symlink(kPlayer, link);
  return link;
}

TEST_F(CvplayerRunTest, InitTableNamesTheRuntimeTitle) {
  WriteTitle(dir_ + "/Inner.cvr", 0x00FFFFFF);
  std::ofstream(dir_ + "/cvinit.tbl") << "[Common]\nsetuptitlefile = Inner\n";
  const std::string state = dir_ + "/state.json";
  RunRESULT r = RunPlayer(LinkedPlayer(dir_), "--ticks 5 --dump-state '" + state + "'");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(ReadText(state).find("\\\\Home"), std::string::npos);
}

// The table names the title without ".cvr"; with it, the name is taken as it stands.
TEST_F(CvplayerRunTest, InitTableNameMayCarryTheExtension) {
  WriteTitle(dir_ + "/Inner.cvr", 0x00FFFFFF);
  const std::string player = LinkedPlayer(dir_), state = dir_ + "/state.json";
  for (const char* name : {"Inner.cvr", "inner.CVR", "Inner"}) {
    std::ofstream(dir_ + "/cvinit.tbl") << "[COMMON]\nSetupTitleFile=" << name << "\n";
    fs::remove(state);
    RunRESULT r = RunPlayer(player, "--ticks 5 --dump-state '" + state + "'");
    ASSERT_EQ(r.status, 0) << name << ": " << r.errors;
    EXPECT_NE(ReadText(state).find("\\\\Home"), std::string::npos) << name;
  }
}

TEST_F(CvplayerRunTest, NoTitleAnywhereEndsQuietlyWhenTheDialogIsCancelled) {
  RunRESULT r = RunPlayer(LinkedPlayer(dir_), "--ticks 5");
  EXPECT_EQ(r.status, 0) << r.errors;
}

TEST_F(CvplayerRunTest, SplashWithANegativePauseEndsAndAFailedOpenIsNotRepeated) {
  ASSERT_TRUE(WriteBmpFile(dir_ + "/logo.bmp", 30, 20, [](int, int) { return 0x00FF0000u; }));
  std::ofstream(dir_ + "/Broken.cvr") << "not a title at all";
  std::ofstream(dir_ + "/cvinit.tbl") << "[COMMON]\nSetupTitleFile=Broken\nNeedSetupImage=TRUE\n"
                                         "SetupImageFile=logo.bmp\nSetupSoundFile=missing.wav\nSetupPauseTime=-5\n";
  RunRESULT r = RunPlayer(LinkedPlayer(dir_), "--ticks 5");
  EXPECT_EQ(r.status, 1);
  // One open, one message.
  EXPECT_EQ(Count(r.errors, "message"), 1) << r.errors;
}

TEST_F(CvplayerRunTest, SplashPauseKeepsTheSplashUpBeforeTheTitle) {
  ASSERT_TRUE(WriteBmpFile(dir_ + "/logo.bmp", 30, 20, [](int, int) { return 0x00FF0000u; }));
  WriteTitle(dir_ + "/Inner.cvr", 0x00FFFFFF);
  std::ofstream(dir_ + "/cvinit.tbl") << "[COMMON]\nSetupTitleFile=Inner\nNeedSetupImage=1\n"
                                         "SetupImageFile=logo.bmp\nSetupSoundFile=none.wav\nSetupPauseTime=10\n";
  const std::string frames = dir_ + "/frames", state = dir_ + "/state.json";
  RunRESULT r = RunPlayer(LinkedPlayer(dir_), "--ticks 10 --frames '" + frames + "' --dump-state '" + state + "'");
  ASSERT_EQ(r.status, 0) << r.errors;
  platform::Surface first;
  ASSERT_TRUE(platform::LoadPng(frames + "/frame_000001.png", &first));
  // The splash came first: a window of the picture's size, its border taken from the client.
  EXPECT_LE(first.width(), 30);
  EXPECT_GE(first.width(), 26);
  EXPECT_EQ(first.at(first.width() / 2, first.height() / 2), platform::MakePixel(255, 0, 0));
  EXPECT_NE(ReadText(state).find("\\\\Home"), std::string::npos);
}

}  // namespace
