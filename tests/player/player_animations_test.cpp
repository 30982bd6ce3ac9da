// Headless walkthrough of a page with an FLC and a GIF animation played by the own players:
// the frames advance with the virtual clock, the end notice ends each play, and the last frame
// stays drawn.
#include <filesystem>
#include <string>

#include "tests/media/flicwriter.h"
#include "tests/media/gifwriter.h"
#include "tests/player/player_fixture.h"

namespace {

constexpr COLORREF kBack = 0x00306090;

class PlayerAnimationsTest : public PlayerTest {
 protected:
  // The page as shown: the player's window with its child windows on it.
  platform::Pixel32 ShownPixel(int x, int y) const {
    for (HWND child = GetWindow(frame_->Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      POINT origin{0, 0};
      ClientToScreen(frame_->Window(), &origin);
      const int cx = x - (r.left - origin.x), cy = y - (r.top - origin.y);
      platform::Surface* s = platform::GetWindowSurface(child);
      if (IsWindowVisible(child) && s && cx >= 0 && cy >= 0 && cx < s->width() && cy < s->height()) return s->at(cx, cy);
    }
    return ClientPixel(x, y);
  }
};

// Frame i of the FLC is flat colour (20 * i, 0, 200) and lasts 40 ms; 5 frames and the ring.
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

// Three images of 100 ms: green, yellow, white.
void WriteGif(const std::string& path) {
  using namespace giftest;
  const Bytes gif = Join({Header(30, 20, {0, 255, 0, 255, 255, 0, 255, 255, 255, 0, 0, 0}), GraphicControl(1, 10),
                          Image({0, 0, 30, 20, Bytes(600, 0)}), GraphicControl(1, 10), Image({0, 0, 30, 20, Bytes(600, 1)}),
                          GraphicControl(1, 10), Image({0, 0, 30, 20, Bytes(600, 2)})});
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(gif.data(), 1, gif.size(), f);
  std::fclose(f);
}

TEST_F(PlayerAnimationsTest, FlcAndGifFramesAdvanceAndEnd) {
  const std::string folder = testing::TempDir() + "cv_anims_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  WriteFlc(folder + "/walk.flc");
  WriteGif(folder + "/spin.gif");
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Anims");
  auto flc = BoxShape<ObjectANIMATE>(10, 10, 50, 40);
  flc->FileName = "walk.flc";
  flc->Times = 1;
  flc->HoldEndFrame = 1;
  AddShown(title, page, "Walk", kClassObjectMOVIE, std::move(flc));
  auto gif = BoxShape<ObjectANIMATE>(100, 10, 130, 30);
  gif->FileName = "spin.gif";
  gif->Times = 1;
  gif->HoldEndFrame = 1;
  AddShown(title, page, "Spin", kClassObjectMOVIE, std::move(gif));
  PlayFRAME* frame = Play(OpenBuilt(title, folder + "/title.cvr"));
  ASSERT_NE(frame, nullptr);
  MciNODE* walk = frame->media.animations.First();
  ASSERT_NE(walk, nullptr);
  MciNODE* spin = MciLIST::Next(walk);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(walk->device & 0xFF00, 0x8000);
  EXPECT_EQ(spin->device & 0xFF00, 0x9000);
  RunFor(10);
  EXPECT_EQ(ShownPixel(20, 20), platform::MakePixel(0, 0, 200));
  EXPECT_EQ(ShownPixel(110, 15), platform::MakePixel(0, 255, 0));
  // The FLC moves on frame by frame, the GIF after its 100 ms.
  std::vector<platform::Pixel32> seen;
  for (int i = 0; i < 8; ++i) {
    RunFor(40);
    if (seen.empty() || seen.back() != ShownPixel(20, 20)) seen.push_back(ShownPixel(20, 20));
  }
  EXPECT_GE(seen.size(), 4u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), platform::MakePixel(80, 0, 200)), seen.end());
  RunFor(400);
  EXPECT_EQ(ShownPixel(110, 15), platform::MakePixel(255, 255, 255));
  // Both played to their ends and are held: the end notice came, the last frames stay drawn
  // (the ring frame brings the FLC back to frame 0).
  EXPECT_TRUE(walk->flags & kNodePlayedToEnd);
  EXPECT_TRUE(spin->flags & kNodePlayedToEnd);
  EXPECT_EQ(walk->plays, 1);
  EXPECT_EQ(spin->plays, 1);
  EXPECT_EQ(ShownPixel(20, 20), platform::MakePixel(0, 0, 200));
  EXPECT_EQ(ShownPixel(110, 15), platform::MakePixel(255, 255, 255));
  std::filesystem::remove_all(folder);
}

}  // namespace
