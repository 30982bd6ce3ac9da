// The player window: its rectangle for every placement, its size rules, the title menu and the
// backdrop.

#include "tests/player/player_fixture.h"

namespace {

// Opens one player window per title on the 800 x 600 headless screen and checks its rectangle,
// menu, backdrop and what is left after it closes. Window settings go into the builder before
// OpenBuilt, and results are read from the live window through the window calls. The tests driven
// by a table build a new title for each row, then destroy the window and clear the fixture's
// frame_ so that no pointer to the closed window stays behind.
class PlayerWindowTest : public PlayerTest {};

struct PlacementCASE {
  int32_t pos;
  int32_t x, y;  // expected top-left of a 400 x 300 window on the 800 x 600 screen
};

// The free space is 800 - 400 = 400 across and 600 - 300 = 300 down, so the middle is at 200, 150.
// Value 0 centres; 1 to 3 run along the top, 4 and 5 are the left and right sides, and 6 to 8 run
// along the bottom. The value 9 after them gives the top left corner.
constexpr PlacementCASE kPlacements[] = {
    {0, 200, 150}, {1, 0, 0},     {2, 200, 0},   {3, 400, 0}, {4, 0, 150},
    {5, 400, 150}, {6, 0, 300},   {7, 200, 300}, {8, 400, 300}, {9, 0, 0},
};

TEST_F(PlayerWindowTest, RectangleForEveryPlacement) {
  for (const PlacementCASE& c : kPlacements) {
    titlewriter::TitleBUILDER title;
    SetWindow(title, 400, 300, 0xFFFFFF);
    title.Settings().WindowsStyle->PosInScreen = c.pos;
    title.AddPage("P");
    PlayFRAME* frame = Play(OpenBuilt(title));
    ASSERT_NE(frame, nullptr);
    RECT wr, cr;
    GetWindowRect(frame->Window(), &wr);
    GetClientRect(frame->Window(), &cr);
    EXPECT_EQ(wr.left, c.x) << "PosInScreen " << c.pos;
    EXPECT_EQ(wr.top, c.y) << "PosInScreen " << c.pos;
    // Without a caption the client area is as large as the size the title asks for.
    EXPECT_EQ(cr.right, 400);
    EXPECT_EQ(cr.bottom, 300);
    DestroyWindow(frame->Window());
    frame_ = nullptr;
  }
}

TEST_F(PlayerWindowTest, CaptionedWindowKeepsItsClientSizeAndIsCentredWhole) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, 0xFFFFFF);
  title.Settings().WindowsStyle->HasCaption = 1;
  title.Settings().WindowsStyle->CaptionStr = "Captioned";
  title.AddPage("P");
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  RECT wr, cr;
  GetWindowRect(frame->Window(), &wr);
  GetClientRect(frame->Window(), &cr);
  EXPECT_EQ(cr.right, 400);
  EXPECT_EQ(cr.bottom, 300);
  // The size of the whole window with its caption and borders. Centring uses this and not the
  // client size: a window 326 high would have its top at (600 - 326) / 2 = 137.
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  EXPECT_GT(h, 300);
  EXPECT_EQ(wr.left, (800 - w) / 2);
  EXPECT_EQ(wr.top, (600 - h) / 2);
  EXPECT_EQ(platform::WindowTitle(frame->Window()), "Captioned");
  // Masked first, so the window may have other style bits as long as these four are set.
  EXPECT_EQ(platform::WindowStyle(frame->Window()) & 0x00CA0000u, 0x00CA0000u);
}

// One row: the size settings given to the title and the window rectangle expected on the screen. A
// width of 2000 is cut to 800 while a height of 300 stays and is centred, from (600 - 300) / 2 =
// 150 to 450. A width of -5 becomes 800, and its height of 100 runs from 250 to 350.
struct SizeCASE {
  int32_t sizeOption, initCX, initCY;
  RECT window;
};

// Size option 0 covers the screen; sizes beyond the screen are cut to it; sizes of 0 or less
// (never divided by) are taken as the screen's.
constexpr SizeCASE kSizes[] = {
    {0, 300, 200, {0, 0, 800, 600}},
    {1, 2000, 300, {0, 150, 800, 450}},
    {1, 0, 0, {0, 0, 800, 600}},
    {1, -5, 100, {0, 250, 800, 350}},
};

TEST_F(PlayerWindowTest, SizeRules) {
  for (const SizeCASE& c : kSizes) {
    titlewriter::TitleBUILDER title;
    SetWindow(title, c.initCX, c.initCY, 0xFFFFFF);
    title.Settings().WindowsStyle->SizeOption = c.sizeOption;
    title.AddPage("P");
    PlayFRAME* frame = Play(OpenBuilt(title));
    ASSERT_NE(frame, nullptr);
    RECT wr;
    GetWindowRect(frame->Window(), &wr);
    EXPECT_EQ(wr.left, c.window.left) << c.sizeOption << " " << c.initCX << "x" << c.initCY;
    EXPECT_EQ(wr.top, c.window.top) << c.sizeOption << " " << c.initCX << "x" << c.initCY;
    EXPECT_EQ(wr.right, c.window.right) << c.sizeOption << " " << c.initCX << "x" << c.initCY;
    EXPECT_EQ(wr.bottom, c.window.bottom) << c.sizeOption << " " << c.initCX << "x" << c.initCY;
    DestroyWindow(frame->Window());
    frame_ = nullptr;
  }
}

// Makes one menu entry on the heap and keeps no pointer to it; the caller hands it to the menu
// array. Level 0 stands on the bar, and a deeper entry belongs to the popup opened by an entry one
// level above it.
MenuITEM* Item(int level, int id, const char* text, int hotKey = 0) {
  auto* m = new MenuITEM;
  m->Level = level;
  m->ID = id;
  m->String = text;
  m->HotKey = hotKey;
  return m;
}

TEST_F(PlayerWindowTest, TitleMenuFromTheMenuItems) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, 0xFFFFFF);
  auto menus = std::make_unique<ScriptARRAY>(kClassMenuITEM);
  menus->Add(Item(0, 0, "File"));
  // The high bits hold the modifier keys and the low part the key code: 0x40000000 is Ctrl and 70
  // is F, shown as Ctrl+F.
  menus->Add(Item(1, 0, "Open", 0x40000000 | 70));
  // An ID of -1 makes a separator.
  menus->Add(Item(1, -1, ""));
  menus->Add(Item(1, 7, "Go"));
  menus->Add(Item(2, 0, "First"));
  // All three modifier bits are set, with 112 for F1. The value is too large for a positive
  // int32_t, hence the cast.
  menus->Add(Item(2, 0, "Second", int32_t(0xE0000000u | 112)));
  menus->Add(Item(1, 0, "Quit"));
  menus->Add(Item(0, 0, "Help"));
  // Follows Help at level 0 with no level 1 entry between them, so there is no popup to hold it.
  menus->Add(Item(2, 0, "Dropped"));
  title.Settings().Menus = std::move(menus);
  title.AddPage("P");
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  HMENU bar = GetMenu(frame->Window());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 0);  // a level-2 item with no sub-popup is dropped
  HMENU file = GetSubMenu(bar, 0);
  // Open, the separator, Go and Quit. First and Second are counted in Go's own popup.
  ASSERT_EQ(GetMenuItemCount(file), 4);
  // Commands get 100 plus their place in the array, counted from 0 over all the entries: Open is
  // entry 1, First is 4, Second is 5 and Quit is 6. Adding an entry earlier in the list shifts
  // these numbers.
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  HMENU go = GetSubMenu(file, 2);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(GetMenuItemID(go, 0), 104u);
  EXPECT_EQ(GetMenuItemID(go, 1), 105u);
  char text[64] = {};
  GetMenuString(file, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Open\tCtrl+F");
  GetMenuString(go, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Second\tAlt+Ctrl+Shift+F1");
  EXPECT_EQ(GetMenuItemID(file, 3), 106u);
  // The numbers are written back into the document's menu items: Open was built with 0 and now
  // holds 101.
  ScriptARRAY* items = frame->title.document->titleScript->Menus.get();
  EXPECT_EQ(static_cast<MenuITEM*>(items->GetAt(3))->ID, 7);  // a sub-popup keeps its ID
  EXPECT_EQ(static_cast<MenuITEM*>(items->GetAt(1))->ID, 101);
}

TEST_F(PlayerWindowTest, BlackScreenPutsTheWindowOnABackdrop) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, 0x0000FF00);
  title.Settings().WindowsStyle->BlackScreen = 1;
  title.AddPage("P");
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->title.backdrop, nullptr);
  EXPECT_EQ(GetParent(frame->Window()), frame->title.backdrop);
  RunFor(100);
  platform::Surface screen;
  ASSERT_TRUE(platform::ComposeWindow(frame->title.backdrop, &screen));
  // The window covers 200 to 600 by 150 to 450, so this point shows the bare backdrop and the next
  // one lies inside the player.
  EXPECT_EQ(screen.at(10, 10), platform::MakePixel(0, 0, 0));
  EXPECT_EQ(screen.at(400, 300), platform::MakePixel(0, 255, 0));
  // Kept in a local, because the frame must not be read after its window is destroyed.
  HWND backdrop = frame->title.backdrop;
  DestroyWindow(frame->Window());
  frame_ = nullptr;
  EXPECT_FALSE(IsWindow(backdrop));
}

TEST_F(PlayerWindowTest, TeardownReleasesTimerIdleSlotAndGdiObjects) {
  // Taken before anything is built, so an object left over after the window closes makes the last
  // count differ.
  const int before = platform::LiveGdiObjectCount();
  titlewriter::TitleBUILDER title;
  SetWindow(title, 400, 300, 0xFFFFFF);
  PageNODE& page = title.AddPage("P");
  AddShown(title, page, "Button", kClassShapeBUTTON, BoxShape<ShapeBUTTON>(10, 10, 100, 40));
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CorvaneApp::IdleWindowCount(), 1);
  // Lets the button be drawn, so the count also covers objects made for painting.
  RunFor(100);
  DestroyWindow(frame->Window());
  frame_ = nullptr;
  EXPECT_EQ(CorvaneApp::IdleWindowCount(), 0);
  EXPECT_TRUE(PlayFRAME::OpenTitles().empty());
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

}  // namespace
