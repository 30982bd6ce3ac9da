/*
 * Runs CDIB's file and resource loading without a screen, using a headless backend and scripted
 * answers to the file dialogs. The fixture installs the backend before each test and removes it
 * afterwards. A test queues its answers first, because the dialogs opened by SaveFile and LoadFile
 * take them in order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/gdi/dib.h"
#include "platform/backends/headless/backend_headless.h"
#include "player/events_file.h"
#include "platform/win/scripted_input.h"
#include "platform/gdi/gdi.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/win/winclock.h"

namespace {

class DibDialogTest : public ::testing::Test {
 protected:
  DibDialogTest() : backend_(SIZE{640, 480}, 1000000) {}
  void SetUp() override { platform::SetBackend(&backend_); }
  // The backend is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture is destroyed.
  void TearDown() override {
    platform::ClearEventScript();
    platform::SetBackend(nullptr);
  }
  void Answer(const std::string& script) {
    std::vector<platform::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(cvplayer::ParseEvents(script, &events, &error)) << error;
    // Event times in the script count from the current tick.
    platform::SetEventScript(events, GetTickCount());
  }
  platform::HeadlessBackend backend_;
};

TEST_F(DibDialogTest, EmptyPathsAskWithTheFileDialogs) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("cv_dib_dialog_" + std::to_string(getpid()) + ".bmp")).string();
  // The process id in the path keeps parallel runs from sharing a file.
  CDIB made;
  ASSERT_TRUE(made.Create(5, 3));
  // One answer per dialog, in call order: the save, the first load, then the load that is
  // cancelled.
  Answer("0 open " + path + "\n0 open " + path + "\n0 answer cancel\n");
  ASSERT_EQ(made.SaveFile(""), 1);  // the save dialog names the file
  ASSERT_TRUE(std::filesystem::exists(path));
  CDIB read;
  ASSERT_EQ(read.LoadFile(""), 1);  // the open dialog names it again
  EXPECT_EQ(read.GetWidth(), 5);
  EXPECT_EQ(read.GetHeight(), 3);
  EXPECT_EQ(read.LoadFile(""), 0);  // cancelled: nothing loaded
  std::filesystem::remove(path);
}

TEST_F(DibDialogTest, ResourceBitmapsLoadByTheirId) {
  platform::Surface pixels;
  bool mono = false;
  ASSERT_TRUE(platform::ResourceBitmap(14, &pixels, &mono));
  CDIB dib;
  ASSERT_EQ(dib.LoadResource(14), 1);
  EXPECT_EQ(dib.GetWidth(), pixels.width());
  EXPECT_EQ(dib.GetHeight(), pixels.height());
  EXPECT_EQ(dib.LoadResource(0xFFFF), 0);
}

}  // namespace
