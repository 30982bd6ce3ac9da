// Flash objects: the player gives each one the stand-in control, which reads the movie's header
// and keeps the play state through the title's pause and resume; a file that is no movie leaves
// the control without one.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/player/player_fixture.h"

namespace {

// A plain movie header: 550 x 400 px stage, 24 frames a second, 10 frames.
void WriteSwf(const std::string& path) {
  // RECT of 15-bit fields: Xmin 0, Xmax 11000, Ymin 0, Ymax 8000 twips.
  const uint8_t movie[] = {'F', 'W', 'S', 6, 21, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,
                           0x00, 0x18, 0x0A, 0x00};
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(movie, 1, sizeof movie, f);
  std::fclose(f);
}

class PlayerFlashTest : public PlayerTest {};

TEST_F(PlayerFlashTest, ControlReadsTheMovieAndPausesWithTheTitle) {
  const std::string folder = testing::TempDir() + "cv_flash_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  WriteSwf(folder + "/intro.swf");
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, 0x00FFFFFF);
  PageNODE& page = title.AddPage("Flash");
  for (const char* name : {"intro.swf", "missing.swf"}) {
    auto flash = std::make_unique<ObjectFLASH>();
    flash->Left = 80, flash->Top = 80, flash->Right = 800, flash->Bottom = 640;
    flash->FileName = name;
    title.AddObject(page, name, kClassObjectFLASH, std::move(flash)).visibilityMask = 0xFFFFFFFF;
  }
  PlayFRAME* frame = Play(OpenBuilt(title, folder + "/title.cvr"));
  ASSERT_NE(frame, nullptr);
  RunFor(100);
  MciNODE* intro = frame->media.flashObjects.First();
  ASSERT_NE(intro, nullptr);
  MciNODE* missing = MciLIST::Next(intro);
  ASSERT_NE(missing, nullptr);
  ASSERT_TRUE(intro->flash && missing->flash);
  EXPECT_TRUE(intro->flash->HasMovie());
  EXPECT_EQ(intro->flash->Movie().widthTwips, 11000);
  EXPECT_EQ(intro->flash->Movie().heightTwips, 8000);
  EXPECT_EQ(intro->flash->Movie().frameCount, 10);
  EXPECT_TRUE(intro->flash->IsPlaying());
  EXPECT_FALSE(missing->flash->HasMovie());
  EXPECT_FALSE(missing->flash->IsPlaying());
  frame->TogglePause();
  EXPECT_FALSE(intro->flash->IsPlaying());
  frame->TogglePause();
  EXPECT_TRUE(intro->flash->IsPlaying());
  EXPECT_FALSE(missing->flash->IsPlaying()) << "a control without a movie never plays";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
