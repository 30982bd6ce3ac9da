// Headless walkthroughs inside the process: titles built by the title writer, played on the
// virtual clock, checked by their nodes, pages, history and pixels.

#include "examples/demo_pictures.h"
#include "model/actions.h"
#include "shapes/fillstruct.h"
#include "shapes/shape_round.h"
#include "tests/player/player_fixture.h"

#include <filesystem>

namespace {

// Builds small titles in memory, plays them on the virtual clock and compares pixels, node states
// and page lists with worked-out values. A test fills the builder, OpenBuilt turns that into a
// document, Play hands the document to a frame, and RunFor moves time on before the timed results
// are read. Pointers to document pages are taken before the document is moved into Play, because
// the local variable gives it up there. The tests that need picture or sound files write them to a
// temporary folder and give the title a path in that folder, so bare file names are found.
class PlayerPagesTest : public PlayerTest {};

constexpr COLORREF kBack = 0x00306090;  // stored colour: red 0x90, green 0x60, blue 0x30
// The same colour as kBack, in the form that surfaces return. The two must change together, since
// the background checks compare against this one.
const platform::Pixel32 kBackPixel = platform::MakePixel(0x90, 0x60, 0x30);

// Walks the object list from its first node and returns the first match, so with duplicate names
// the earlier node wins. Nodes without an object are skipped. The result is null when nothing
// matches, and several callers dereference it at once, so they rely on the object having a node.
PlayNODE* NodeNamed(PlayFRAME* frame, const std::string& name) {
  for (PlayNODE* n = frame->nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (n->object && n->object->name == name) return n;
  return nullptr;
}

TEST_F(PlayerPagesTest, PicturesStretchedNaturalAndTransparent) {
  const std::string folder = ::testing::TempDir() + "player_pictures";
  std::filesystem::create_directories(folder);
  // Four 10 x 10 quarters: red and blue on top, green and white below. The function returns red in
  // the high byte, the opposite order to kBack, where red is the low byte.
  ASSERT_TRUE(WriteBmpFile(folder + "/quad.bmp", 20, 20, [](int x, int y) {
    return x < 10 ? (y < 10 ? 0x00FF0000u : 0x0000FF00u) : (y < 10 ? 0x000000FFu : 0x00FFFFFFu);
  }));
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Pictures");
  // The box is 80 pixels wide and the picture 20, a scale of 4. Pixel 15 therefore shows picture
  // column (15 - 10) / 4 = 1, and pixel 85 shows column 18, which is in the right-hand quarters.
  auto stretched = BoxShape<ShapeIMAGE>(10, 10, 90, 90);
  stretched->FileName = "quad.bmp";
  AddShown(title, page, "Stretched", kClassShapeIMAGE, std::move(stretched));
  auto natural = BoxShape<ShapeIMAGE>(100, 10, 200, 110);
  natural->FileName = "quad.bmp";
  // Zero selects the natural size; the picture above leaves DispAttr alone and is stretched.
  natural->DispAttr = 0;
  AddShown(title, page, "Natural", kClassShapeIMAGE, std::move(natural));
  // The box is exactly as large as the picture, so no scaling mixes colours near the key colour.
  auto keyed = BoxShape<ShapeIMAGE>(220, 10, 240, 30);
  keyed->FileName = "QUAD.BMP";  // names are matched without regard to case on this system
  keyed->Transparent = 1;
  // White is the same in either byte order, so the bottom right quarter is the keyed one whichever
  // way the value is read.
  keyed->TransColor = 0x00FFFFFF;
  AddShown(title, page, "Keyed", kClassShapeIMAGE, std::move(keyed));
  auto missing = BoxShape<ShapeIMAGE>(10, 150, 60, 200);
  missing->FileName = "none.bmp";
  AddShown(title, page, "Missing", kClassShapeIMAGE, std::move(missing));
  // Neither this file nor none.bmp is written to the folder, so the file name alone separates this
  // case from the one before.
  auto unknown = BoxShape<ShapeIMAGE>(100, 150, 160, 200);
  unknown->FileName = "picture.xyz";
  AddShown(title, page, "Unknown", kClassShapeIMAGE, std::move(unknown));
  PlayFRAME* frame = Play(OpenBuilt(title, folder + "/title.cvr"));
  ASSERT_NE(frame, nullptr);
  RunFor(200);
  EXPECT_EQ(ClientPixel(15, 15), platform::MakePixel(255, 0, 0));
  EXPECT_EQ(ClientPixel(85, 15), platform::MakePixel(0, 0, 255));
  EXPECT_EQ(ClientPixel(15, 85), platform::MakePixel(0, 255, 0));
  EXPECT_EQ(ClientPixel(85, 85), platform::MakePixel(255, 255, 255));
  // Natural size: 20 x 20 from the box's corner, the rest of the box shows the page.
  EXPECT_EQ(ClientPixel(115, 25), platform::MakePixel(255, 255, 255));
  // Inside the box, which ends at 200, but outside the picture, which ends at x = 120 and y = 30.
  EXPECT_EQ(ClientPixel(150, 60), kBackPixel);
  // The key colour shows what lies below.
  EXPECT_EQ(ClientPixel(235, 25), kBackPixel);
  EXPECT_EQ(ClientPixel(225, 15), platform::MakePixel(255, 0, 0));
  // A file that cannot be opened shows the placeholder's frame; an unknown kind shows nothing.
  EXPECT_EQ(ClientPixel(10, 150), platform::MakePixel(0, 0, 0));
  EXPECT_EQ(ClientPixel(100, 150), kBackPixel);
  auto* stretchedShape = dynamic_cast<ShapeIMAGE*>(NodeNamed(frame, "Stretched")->GetShape());
  ASSERT_NE(stretchedShape->image, nullptr);
  // The width as drawn, 90 - 10, and not the 20 pixels of the file.
  EXPECT_EQ(stretchedShape->image->drawnWidth, 80);
  EXPECT_EQ(dynamic_cast<ShapeIMAGE*>(NodeNamed(frame, "Unknown")->GetShape())->image, nullptr);
}

TEST_F(PlayerPagesTest, VisibilityFollowsThePageStateBit) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("States");
  // Bit n of the mask stands for page state n, so 0x2 shows the object in state 1 and 0x80000000
  // in state 31.
  title.AddObject(page, "OnlyInState1", kClassObjectFRAME, BoxShape<ObjectFRAME>(10, 10, 50, 50)).visibilityMask = 0x2;
  title.AddObject(page, "InState31", kClassObjectFRAME, BoxShape<ObjectFRAME>(60, 10, 100, 50)).visibilityMask = 0x80000000;
  auto doc = OpenBuilt(title);
  PageNODE* first = doc->GetFirstPage();
  PlayFRAME* frame = Play(std::move(doc));
  ASSERT_NE(frame, nullptr);
  RunFor(60);
  // Play enters the page in a state whose bit is not in this mask, so the object has a node but is
  // not shown.
  EXPECT_FALSE(NodeNamed(frame, "OnlyInState1")->flags & kNodeShown);
  // Page state 33 is state 1; a negative state is taken mod 32 too (-1 is state 31).
  for (int32_t state : {33, -1}) {
    // 33 mod 32 is 1, which selects mask 0x2. The page entered is the one already open, so this
    // also covers entering a page again in another state.
    ASSERT_EQ(frame->EnterPage(first, state, 1, nullptr, nullptr, nullptr, nullptr), 1);
    RunFor(60);
    EXPECT_EQ(bool(NodeNamed(frame, "OnlyInState1")->flags & kNodeShown), state == 33);
    EXPECT_EQ(bool(NodeNamed(frame, "InState31")->flags & kNodeShown), state == -1);
    EXPECT_EQ(frame->pages.open.count, 1);  // the old instance was left first
  }
}

TEST_F(PlayerPagesTest, ObjectsTogetherAppearAtTheirStartTimes) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Together");
  // With this option the objects do not wait for one another: Early is finished at 100 ms while
  // Late has not begun.
  page.GetPageScript()->EnterOption = 2;
  ObjectNODE& late = AddShown(title, page, "Late", kClassObjectFRAME, BoxShape<ObjectFRAME>(10, 10, 50, 50));
  // Times in scripts are in tenths of a second, which is why the state time below is expected at
  // start + 500.
  late.GetObjectScript()->EnterScript->StartTime = 5;  // 500 ms
  late.GetObjectScript()->EnterScript->During = 2;
  AddShown(title, page, "Early", kClassObjectFRAME, BoxShape<ObjectFRAME>(60, 10, 100, 50));
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  // Read before the clock is run, so the due time can be compared exactly rather than within a
  // margin.
  const uint32_t start = frame->GetPlayTime();
  RunFor(100);
  EXPECT_EQ(NodeNamed(frame, "Early")->state, kStateHolding);
  PlayNODE* lateNode = NodeNamed(frame, "Late");
  ASSERT_NE(lateNode, nullptr);
  // A node counts as appearing while it still waits for its start time; stateTime then holds the
  // moment it is due.
  EXPECT_EQ(lateNode->state, kStateAppearing);
  EXPECT_EQ(lateNode->stateTime, start + 500);
  // The page stays the entering one until its last object has appeared, so Late alone keeps this
  // pointer set.
  EXPECT_NE(frame->pages.entering, nullptr);
  // Brings the total to 800 ms, 300 ms past Late's start time, which leaves room for its
  // appearance to finish.
  RunFor(700);
  EXPECT_EQ(lateNode->state, kStateHolding);
  EXPECT_EQ(frame->pages.entering, nullptr);
  EXPECT_EQ(ClientPixel(30, 30), platform::MakePixel(0xC0, 0xC0, 0xC0));
}

// A start-up wait (the pause after opening, the splash) comes before the player window and its
// timer: the clock stops at the wait's end, not at the next thing due after it (here the end of
// the run). The first page then enters on the clock alone and its timed link runs on time.
TEST_F(PlayerPagesTest, StartUpWaitEndsOnTimeAndTheFirstPageRunsOnTheClock) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Page1");
  title.AddPage("Page2");
  PageSCRIPT& settings = *page.GetPageScript();
  settings.EnterOption = 1;
  // Together with HoldTime this makes the page follow AutoLink once the hold is over.
  settings.AfterEnter = 1;
  settings.HoldTime = 30;  // 3 s
  settings.AutoLink.reset(new LinkSCRIPT);
  // Type 2 goes to the page given by PageName.
  settings.AutoLink->Type = 2;
  settings.AutoLink->PageName = "Page2";
  AddShown(title, page, "Square", kClassObjectFRAME, BoxShape<ObjectFRAME>(10, 10, 50, 50));
  auto doc = OpenBuilt(title);
  ASSERT_NE(doc, nullptr);
  const uint32_t start = GetTickCount();
  // Puts a far event on the clock. If the wait ran on to the next thing due, the difference below
  // would be 60000 instead of 500.
  platform::SetRunEnd(start + 60000, [] {});
  CorvaneApp::PumpMessagesFor(start, 500);
  EXPECT_EQ(GetTickCount() - start, 500u);
  PlayFRAME* frame = Play(std::move(doc));
  ASSERT_NE(frame, nullptr);
  RunFor(100);
  PlayNODE* square = NodeNamed(frame, "Square");
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->state, kStateHolding);
  EXPECT_EQ(frame->pages.entering, nullptr);
  EXPECT_EQ(ClientPixel(30, 30), platform::MakePixel(0xC0, 0xC0, 0xC0));
  // 100 + 2800 = 2900 ms, just short of the 3000 ms hold, so Page1 must still be open. The next
  // 200 ms carry the clock past it.
  RunFor(2800);  // 2.9 s after the page was entered
  ASSERT_NE(frame->pages.open.Last(), nullptr);
  EXPECT_EQ(frame->pages.open.Last()->path, "\\Page1");
  RunFor(200);
  ASSERT_NE(frame->pages.open.Last(), nullptr);
  EXPECT_EQ(frame->pages.open.Last()->path, "\\Page2");
  // One entry for each page entered: Page1 at the start and Page2 through the link.
  EXPECT_EQ(frame->pages.history.count, 2);
}

TEST_F(PlayerPagesTest, HistoryKeepsTheLast500Entries) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  title.AddPage("A");
  title.AddPage("B");
  auto doc = OpenBuilt(title);
  PageNODE* a = doc->GetFirstPage();
  PageNODE* b = doc->pages.PageAt(1);
  PlayFRAME* frame = Play(std::move(doc));
  ASSERT_NE(frame, nullptr);
  // Play has already entered A, so 500 more entries make 501 and one must go. Round 0 enters B,
  // which becomes the oldest entry left, and round 499 is odd and enters A, the newest.
  for (int i = 0; i < 500; ++i) {
    // Read again in each round, since the page opened in the round before is the one to leave now.
    PlayPAGE* open = frame->pages.open.Last();
    frame->LeavePage(&open);
    // Completes the leaving without running the clock, so the old page is gone before the next one
    // enters.
    frame->FinishLeavePage(false, nullptr);
    frame->EnterPage(i % 2 ? a : b, 0, 1, nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(frame->pages.history.count, 500);
  EXPECT_EQ(frame->pages.history.First()->pageNode, b);  // the first entry (page A) was pushed out
  EXPECT_EQ(frame->pages.history.Last()->pageNode, a);
  EXPECT_EQ(frame->pages.open.count, 1);
  // Flag 0x10 adds no entry.
  PlayPAGE* open = frame->pages.open.Last();
  frame->LeavePage(&open);
  frame->FinishLeavePage(false, nullptr);
  frame->EnterPage(b, 0, 0x11, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(frame->pages.history.count, 500);
  // B was entered last, so an added entry would show B here even though the count stays at its
  // limit of 500.
  EXPECT_EQ(frame->pages.history.Last()->pageNode, a);
}

TEST_F(PlayerPagesTest, SubPagesGoUnderTheirReferenceAndLeaveWithIt) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& main = title.AddPage("Main");
  AddShown(title, main, "MainFrame", kClassObjectFRAME, BoxShape<ObjectFRAME>(10, 10, 50, 50));
  PageNODE& pop = title.AddPage("Pop", &main);
  AddShown(title, pop, "PopFrame", kClassObjectFRAME, BoxShape<ObjectFRAME>(100, 100, 150, 150));
  auto doc = OpenBuilt(title);
  PageNODE* popNode = doc->GetFirstPage()->GetSubPageAt(0);
  PlayFRAME* frame = Play(std::move(doc));
  ASSERT_NE(frame, nullptr);
  RunFor(60);
  PlayPAGE* root = frame->pages.open.First();
  PlayPAGE* sub = nullptr;
  // Flag 2 with root as the parent opens the page below root. The new page comes back through sub.
  ASSERT_EQ(frame->EnterPage(popNode, 0, 2, root, nullptr, &sub, nullptr), 1);
  RunFor(60);
  ASSERT_NE(sub, nullptr);
  // The sub-page hangs in its parent's own list, not in the top list of open pages, yet FindByPath
  // on the top list reaches it.
  EXPECT_EQ(sub->holder, &root->subPages);
  EXPECT_EQ(sub->path, "\\Main\\Pop");
  EXPECT_EQ(frame->pages.open.FindByPath("\\Main\\Pop"), sub);
  EXPECT_NE(NodeNamed(frame, "PopFrame"), nullptr);
  EXPECT_EQ(ClientPixel(125, 125), platform::MakePixel(0xC0, 0xC0, 0xC0));
  // Only the parent is told to leave. Its sub-page must go too, and here the running clock
  // completes the leaving without a FinishLeavePage call.
  frame->LeavePage(&root);
  RunFor(60);
  EXPECT_EQ(frame->pages.open.count, 0);
  EXPECT_EQ(frame->nodes.objects.count, 0);
  EXPECT_EQ(ClientPixel(125, 125), kBackPixel);
}

TEST_F(PlayerPagesTest, SoundsPlayOnTheStandInAndEndOnTime) {
  const std::string folder = ::testing::TempDir() + "player_sounds";
  std::filesystem::create_directories(folder);
  {
    // 0.3 s of 8-bit mono at 8 kHz.
    FILE* f = std::fopen((folder + "/beep.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 0.3 s x 8000 samples x 1 byte.
    const uint32_t data = 2400;
    // Each size is written as two bytes, low byte first, with zeros above: 36 + 2400 = 2436 gives
    // 0x84, 0x09. Data longer than 65499 bytes would need the upper bytes as well.
    const uint8_t header[44] = {'R', 'I', 'F', 'F', uint8_t(36 + data), uint8_t((36 + data) >> 8), 0, 0, 'W', 'A', 'V', 'E',
                                'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0,
                                8, 0, 'd', 'a', 't', 'a', uint8_t(data), uint8_t(data >> 8), 0, 0};
    std::fwrite(header, 1, sizeof header, f);
    // 0x80 is the middle of unsigned 8-bit samples, so the sound is silent.
    std::vector<uint8_t> samples(data, 0x80);
    std::fwrite(samples.data(), 1, samples.size(), f);
    std::fclose(f);
  }
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Sound");
  auto sound = BoxShape<ObjectSOUND>(10, 10, 100, 40);
  sound->SoundFile = "beep.wav";
  AddShown(title, page, "Beep", kClassObjectSOUND, std::move(sound));
  auto missing = BoxShape<ObjectSOUND>(10, 50, 100, 80);
  missing->SoundFile = "nothing.mid";
  AddShown(title, page, "Missing", kClassObjectSOUND, std::move(missing));
  PlayFRAME* frame = Play(OpenBuilt(title, folder + "/title.cvr"));
  ASSERT_NE(frame, nullptr);
  RunFor(100);
  MciNODE* wave = frame->media.channels[kChannelWave];
  ASSERT_NE(wave, nullptr);
  EXPECT_NE(wave->device, kNoMediaDevice);
  EXPECT_EQ(frame->media.channels[kChannelMidi], nullptr);  // could not start: dropped
  // 500 ms in all, past the 300 ms of sound. The node outlives its playback, so the pointer taken
  // above can still be read, while its device has been given back.
  RunFor(400);
  EXPECT_EQ(wave->plays, 1);
  EXPECT_EQ(wave->device, kNoMediaDevice);
  EXPECT_TRUE(wave->flags & kNodePlayedToEnd);
}

}  // namespace

// Paints the same moment twice and counts the pixels that differ. The title mixes a turned radial
// fill, a leaning pattern fill and a button, so a drawing step that depended on earlier paints
// would show up.
TEST_F(PlayerPagesTest, RepaintingTwiceAtTheSameTimeGivesTheSameFrame) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, kBack);
  PageNODE& page = title.AddPage("Still");
  auto ellipse = BoxShape<ShapeELLIPSE>(30, 30, 200, 140);
  ellipse->Angle = 0.7;
  ellipse->Fill->Type = kFillRadial;
  AddShown(title, page, "Turned", kClassShapeELLIPSE, std::move(ellipse));
  auto box = BoxShape<ShapeRECT>(150, 100, 380, 280);
  box->LeanAng = 0.3;
  box->Fill->Type = kFillPattern;
  AddShown(title, page, "Leaning", kClassShapeRECT, std::move(box));
  AddShown(title, page, "Push", kClassShapeBUTTON, BoxShape<ShapeBUTTON>(20, 200, 120, 240));
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  RunFor(200);
  // A copy, not a reference: the fill that follows overwrites the window's own surface.
  platform::Surface first = *platform::GetWindowSurface(frame->Window());
  // A repaint with no time passing draws every pixel again from the same state.
  platform::GetWindowSurface(frame->Window())->Fill(0x123456);
  // With no rectangle the whole window is marked, and UpdateWindow paints it before returning, so
  // no clock time passes in between.
  InvalidateRect(frame->Window(), nullptr, FALSE);
  UpdateWindow(frame->Window());
  const platform::Surface& second = *platform::GetWindowSurface(frame->Window());
  // The loops use the first surface's size to read both, so a difference must stop the test here.
  ASSERT_EQ(second.width(), first.width());
  ASSERT_EQ(second.height(), first.height());
  // Counted and checked once, so a failure reports one number. A pixel the repaint missed keeps
  // the filler colour and is counted too.
  int differ = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) differ += first.at(x, y) != second.at(x, y);
  EXPECT_EQ(differ, 0);
  // The middle of the ellipse's box, (30 + 200) / 2 and (30 + 140) / 2, which turning leaves in
  // place. Without this check two empty frames would pass.
  EXPECT_NE(first.at(115, 85), kBackPixel);  // the turned ellipse was drawn
}
