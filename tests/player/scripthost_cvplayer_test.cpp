// Headless walkthroughs through the cvplayer program itself: a written title whose title
// script and button program PRINT to the log, and a failing script answered from the events
// script.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/uistring.h"
#include "shapes/fillstruct.h"
#include "shapes/shape_classes.h"
#include "shapes/shaperect.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

// Runs the built cvplayer binary as a separate process and judges it by its exit status and what
// it wrote to stderr. WriteTitle saves a one-button title in the test's own folder, and Play feeds
// that file and an events script to the player, then reads back the log. The tests search the log
// text for PRINT lines and message boxes.
const std::string kPlayer = std::string(CV_BINARY_DIR) + "/player/cvplayer";

struct RUN {
  // Stays -1 unless the player exits by itself, so a run ended by a signal can't pass for status
  // 0.
  int status = -1;
  std::string log;  // stderr
};

class ScriptWalkthroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    // The test's name is part of the folder, so tests running side by side don't overwrite each
    // other's title, events and log.
    dir_ = std::filesystem::temp_directory_path() /
           ("cv-scripthost-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all reports failure instead of throwing, so a failed cleanup
    // doesn't fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A 400 x 300 title with one page and a button at (100, 100)-(200, 150) pressing `program`.
  std::string WriteTitle(const std::string& titleScript, const std::string& program) {
    titlewriter::TitleBUILDER title;
    WindowSTYLE& ws = *title.Settings().WindowsStyle;
    ws.SizeOption = 1;
    ws.InitCX = 400;
    ws.InitCY = 300;
    ws.HasCaption = 0;
    title.Document().indexString1 = titleScript;
    PageNODE& page = title.AddPage("A");
    auto box = std::make_unique<ShapeRECT>();
    // Shape coordinates are eight to the pixel: 100 * 8 = 800 puts the left edge at pixel 100, and
    // the clicks at (150, 120) land inside.
    box->Left = 100 * 8;
    box->Top = 100 * 8;
    box->Right = 200 * 8;
    box->Bottom = 150 * 8;
    box->Fill->Type = kFillSolid;
    ObjectNODE& o = title.AddObject(page, "btn", kClassShapeRECT, std::move(box));
    o.visibilityMask = 0xFFFFFFFF;
    o.script->LBDown.reset(new FeedbackSCRIPT);
    o.script->LBDown->ProgramText = program;
    const std::string path = (dir_ / "title.cvr").string();
    EXPECT_TRUE(title.WriteRuntime(path));
    return path;
  }

  RUN Play(const std::string& titlePath, const std::string& events) {
    const std::string eventsPath = (dir_ / "events.txt").string();
    // The temporary stream closes at the end of this statement, so the events are on disk before
    // the player starts.
    std::ofstream(eventsPath) << events;
    const std::string logPath = (dir_ / "stderr.txt").string();
    // The single quotes keep paths with spaces whole for the shell; a path that itself holds a
    // single quote would break the command.
    const std::string command = "'" + kPlayer + "' --headless --events '" + eventsPath + "' '" + titlePath +
                                "' >/dev/null 2>'" + logPath + "'";
    RUN run;
    // Blocks until the player exits. The result is a wait status, not the exit code, hence the
    // macros on the next line.
    const int raw = std::system(command.c_str());
    run.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
  }

  std::filesystem::path dir_;
};

TEST_F(ScriptWalkthroughTest, TitleScriptAndButtonProgramPrintToTheLog) {
  const std::string title = WriteTitle("PUBLIC hits AS INTEGER\nhits = 10\nPRINT \"start\"; hits\n",
                                       "hits = hits + 1\nPRINT \"hit\"; hits\n");
  // Clicks wait for the first page to have entered.
  const RUN run = Play(title, "1000 click left 150 120\n2000 click left 150 120\n");
  EXPECT_EQ(run.status, 0) << run.log;
  const size_t start = run.log.find("cvplayer: print \"start10\"");
  const size_t first = run.log.find("cvplayer: print \"hit11\"");
  const size_t second = run.log.find("cvplayer: print \"hit12\"");
  // The three npos checks are needed besides the order checks: npos is the largest size_t, so a
  // missing "hit11" would still satisfy start < first.
  EXPECT_NE(start, std::string::npos) << run.log;
  EXPECT_NE(first, std::string::npos) << run.log;
  EXPECT_NE(second, std::string::npos) << run.log;
  EXPECT_LT(start, first);
  EXPECT_LT(first, second);
}

TEST_F(ScriptWalkthroughTest, YesToTheErrorBoxOfAFailingProgramEndsThePlay) {
  const std::string title = WriteTitle("", "PRINT \"before\"\nRETURN\nPRINT \"after\"\n");
  // The answer is timed 100 ms after the click that raises the box. The click at 3000 would raise
  // a second box if the window were still open.
  const RUN run = Play(title, "1000 click left 150 120\n1100 answer yes\n3000 click left 150 120\n");
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("cvplayer: print \"before\""), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("cvplayer: print \"after\""), std::string::npos) << run.log;
  const size_t box = run.log.find("message box");
  ASSERT_NE(box, std::string::npos) << run.log;
  // Cuts the log down to the box's own line, so the texts checked below must all belong to that
  // one box.
  const std::string line = run.log.substr(box, run.log.find('\n', box) - box);
  EXPECT_NE(line.find(LoadUiString(9075)), std::string::npos) << line;
  EXPECT_NE(line.find(LoadUiString(0x4014)), std::string::npos) << line;
  EXPECT_NE(line.find("-> yes (scripted)"), std::string::npos) << line;
  // The window closed on the answer: the later click ran nothing.
  EXPECT_EQ(run.log.find("message box", box + 1), std::string::npos) << run.log;
}

}  // namespace
