// The menu bar's layout and a user's clicks and keys on it, without a display: 6 pixels a byte.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "platform/win/menutracker.h"
#include "platform_fixture.h"

// This and PrintTo stand outside the unnamed namespace so that GoogleTest's templates can find
// them through the type of their argument.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Without this a failed comparison would print the rectangle as raw bytes.
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using platform::MenuEntry;
using platform::MenuPanel;
using platform::MenuStyle;
using platform::MenuTracker;

// The other fields keep their defaults, and the tests' numbers rest on them: a bar 19 high, rows
// of 18, separators of 9 and borders of 3. Changing a default means working those out again.
MenuStyle SixPixelStyle() {
  MenuStyle s;
  s.textWidth = [](std::string_view t) { return int(t.size()) * 6; };
  return s;
}

POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

struct SplitCase {
  const char* text;
  const char* label;
  const char* shortcut;
};

// A single & marks the mnemonic and is dropped, a pair stands for one real &, and one at the end
// marks nothing and vanishes. A tab divides the label from the shortcut.
constexpr SplitCase kSplitCases[] = {
    {"&File", "File", ""},
    {"Save\tCtrl+S", "Save", "Ctrl+S"},
    {"A&&B", "A&B", ""},
    {"End&", "End", ""},
    {"\xCE\xC4&\xBC\xFE\tAlt+F", "\xCE\xC4\xBC\xFE", "Alt+F"},  // GBK text with a mnemonic
    {"", "", ""},
};

TEST(MenuText, LabelAndShortcut) {
  for (const SplitCase& c : kSplitCases) {
    std::string label, shortcut;
    platform::SplitMenuText(c.text, &label, &shortcut);
    EXPECT_EQ(label, c.label) << c.text;
    EXPECT_EQ(shortcut, c.shortcut) << c.text;
  }
}

// Each test gets a window with a bar of two items: File, which opens a popup, and About, which is
// a command itself. The tests feed points and keys to the tracker directly and read the outcome
// from the messages the window recorded.
class MenuTrackerTest : public PlatformTest {
 protected:
  enum : UINT { kOpen = 201, kSave = 202, kGrey = 203, kChecked = 204, kDeep = 205, kAbout = 206 };

  void SetUp() override {
    // The base class has to run first: it registers the window class that MakeWindow uses and
    // empties the record of messages.
    PlatformTest::SetUp();
    HMENU bar = CreateMenu();
    file_ = CreatePopupMenu();
    // Tests address these rows by index, separator included: 0 Open, 1 separator, 2 Save, 3 Grey,
    // 4 Checked, 5 More.
    AppendMenu(file_, MF_STRING, kOpen, "&Open");
    AppendMenu(file_, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file_, MF_STRING, kSave, "Save\tCtrl+S");
    AppendMenu(file_, MF_STRING | MF_GRAYED, kGrey, "Grey");
    AppendMenu(file_, MF_STRING | MF_CHECKED, kChecked, "Checked");
    HMENU more = CreatePopupMenu();
    AppendMenu(more, MF_STRING, kDeep, "Deep");
    AppendMenu(file_, MF_POPUP, UINT_PTR(more), "More");
    AppendMenu(bar, MF_POPUP, UINT_PTR(file_), "&File");
    AppendMenu(bar, MF_STRING, kAbout, "About");
    window_ = MakeWindow(0, 0, 300, 200);
    ASSERT_TRUE(SetMenu(window_, bar));
    // The tracker needs the window, which doesn't exist until now, hence the optional.
    tracker_.emplace(window_, SixPixelStyle());
    RECT client;
    GetClientRect(window_, &client);
    // Tracker coordinates start at the top of the bar, so the area is the client area with the
    // bar's height added.
    tracker_->SetArea(SIZE{client.right, client.bottom + tracker_->style().barHeight});
  }

  // The commands that reached the window, in order.
  std::vector<UINT> Commands() {
    // Commands are recorded when they are dispatched, so the queue is emptied first. The record
    // isn't cleared here: the result covers the whole test so far.
    Drain();
    std::vector<UINT> ids;
    for (const Seen& s : seen())
      if (s.message == WM_COMMAND) ids.push_back(LOWORD(s.wParam));
    return ids;
  }
  // A missing level or row makes at() throw, which fails the test instead of reading past the end.
  const MenuEntry& Entry(size_t level, size_t index) { return tracker_->Popups().at(level).entries.at(index); }
  void Click(POINT p) {
    // Both halves must report the input as taken, so this suits only clicks that the menu is to
    // keep from the window.
    EXPECT_TRUE(tracker_->MouseDown(p));
    EXPECT_TRUE(tracker_->MouseUp(p));
  }
  // Called while the popup is open, this closes it again.
  void OpenFile() { Click(Center(tracker_->Bar().entries[0].box)); }

  HMENU file_ = nullptr;
  HWND window_ = nullptr;
  std::optional<MenuTracker> tracker_;
};

TEST_F(MenuTrackerTest, BarItemsLieLeftToRight) {
  MenuPanel bar = tracker_->Bar();
  ASSERT_EQ(bar.entries.size(), 2u);
  EXPECT_EQ(bar.entries[0].label, "File");
  // The text is measured without its &: 4 * 6 + 14 = 38, which is where the next item starts. That
  // one ends at 38 + 30 + 14 = 82.
  EXPECT_EQ(bar.entries[0].box, (RECT{0, 0, 4 * 6 + 14, 19}));
  EXPECT_EQ(bar.entries[1].box, (RECT{38, 0, 38 + 5 * 6 + 14, 19}));
  EXPECT_EQ(bar.entries[1].id, UINT(kAbout));
}

TEST_F(MenuTrackerTest, PopupRowsUnderTheBarItem) {
  OpenFile();
  ASSERT_EQ(tracker_->Popups().size(), 1u);
  // The widest label and the widest shortcut set the width although they are in different rows,
  // 138 in all. Five rows and the separator take the bottom to 19 + 3 + 90 + 9 + 3 = 124.
  const MenuPanel& p = tracker_->Popups()[0];
  // Border 3; check margin 18, "Checked" 42, gap 18, "Ctrl+S" 36, arrow margin 18.
  EXPECT_EQ(p.box, (RECT{0, 19, 3 + 18 + 42 + 18 + 36 + 18 + 3, 19 + 3 + 5 * 18 + 9 + 3}));
  EXPECT_EQ(Entry(0, 0).box, (RECT{3, 22, p.box.right - 3, 40}));
  EXPECT_EQ(Entry(0, 1).box.bottom - Entry(0, 1).box.top, 9);
  EXPECT_TRUE(Entry(0, 1).separator());
  EXPECT_EQ(Entry(0, 2).shortcut, "Ctrl+S");
  EXPECT_FALSE(Entry(0, 3).enabled());
  EXPECT_TRUE(Entry(0, 4).checked());
  EXPECT_NE(Entry(0, 5).popup, nullptr);
}

TEST_F(MenuTrackerTest, PopupStaysInsideTheArea) {
  MenuStyle style = SixPixelStyle();
  // The popup is 138 wide, so starting at 250 it would end at 388. It is moved left until its
  // right edge meets the area's 300, and stays under the bar.
  MenuPanel below = platform::LayoutPopup(file_, RECT{250, 0, 290, 19}, false, SIZE{300, 219}, style);
  EXPECT_EQ(below.box.right, 300);
  EXPECT_EQ(below.box.top, 19);
  // Beside an item near the right edge: the sub-popup goes to the left instead.
  MenuPanel beside = platform::LayoutPopup(file_, RECT{200, 100, 290, 118}, true, SIZE{300, 219}, style);
  // 203 is the item's left edge plus the 3 pixels of border by which a sub-popup may overlap its
  // parent.
  EXPECT_LE(beside.box.right, 203);
  EXPECT_LE(beside.box.bottom, 219);
  EXPECT_GE(beside.box.top, 0);
}

TEST_F(MenuTrackerTest, ClickOnAnItemPostsItsCommandAndCloses) {
  OpenFile();
  ASSERT_TRUE(tracker_->IsOpen());
  // The notice that a popup is opening is read from the record too, so it has to be dispatched
  // first. It must come once, with the popup's handle.
  Drain();
  int inits = 0;
  for (const Seen& s : seen())
    if (s.message == WM_INITMENUPOPUP) {
      ++inits;
      EXPECT_EQ(s.wParam, WPARAM(reinterpret_cast<uintptr_t>(file_)));
    }
  EXPECT_EQ(inits, 1);
  Click(Center(Entry(0, 2).box));
  EXPECT_FALSE(tracker_->IsOpen());
  EXPECT_EQ(Commands(), std::vector<UINT>{kSave});
}

TEST_F(MenuTrackerTest, GreyedItemsAndSeparatorsChooseNothing) {
  OpenFile();
  Click(Center(Entry(0, 3).box));
  Click(Center(Entry(0, 1).box));
  EXPECT_TRUE(tracker_->IsOpen());
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTrackerTest, ClickOutsideOrEscapeOrSecondClickCloses) {
  OpenFile();
  // The popup ends at 138 across and 124 down, so this point is beside it but still in the area.
  EXPECT_TRUE(tracker_->MouseDown(POINT{280, 180}));  // taken, not passed to the window
  EXPECT_FALSE(tracker_->IsOpen());
  OpenFile();
  EXPECT_TRUE(tracker_->Key(VK_ESCAPE));
  EXPECT_FALSE(tracker_->IsOpen());
  OpenFile();
  OpenFile();
  EXPECT_FALSE(tracker_->IsOpen());
  EXPECT_TRUE(Commands().empty());
  // Closed, the client area's input is the window's.
  EXPECT_FALSE(tracker_->MouseDown(POINT{280, 180}));
  EXPECT_FALSE(tracker_->Key(VK_ESCAPE));
}

TEST_F(MenuTrackerTest, SubPopupOpensOnHoverAndItsItemIsChosen) {
  OpenFile();
  EXPECT_TRUE(tracker_->MouseMove(Center(Entry(0, 5).box)));
  ASSERT_EQ(tracker_->Popups().size(), 2u);
  // Moving the box back by its border of 3 both ways puts the first row of the sub-popup level
  // with the row that opened it.
  EXPECT_EQ(tracker_->Popups()[1].box.left, Entry(0, 5).box.right - 3);
  EXPECT_EQ(tracker_->Popups()[1].box.top, Entry(0, 5).box.top - 3);
  Click(Center(Entry(1, 0).box));
  EXPECT_EQ(Commands(), std::vector<UINT>{kDeep});
}

TEST_F(MenuTrackerTest, BarCommandItemIsChosenOnRelease) {
  POINT about = Center(tracker_->Bar().entries[1].box);
  EXPECT_TRUE(tracker_->MouseDown(about));
  // Pressing alone must not choose; the command is posted on release.
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(tracker_->MouseUp(about));
  EXPECT_EQ(Commands(), std::vector<UINT>{kAbout});
}

TEST_F(MenuTrackerTest, GreyedBarItemLetsGoOnRelease) {
  // The item opens a popup and has no command id of its own, so it is addressed by position.
  EnableMenuItem(GetMenu(window_), 0, MF_BYPOSITION | MF_GRAYED);
  OpenFile();
  EXPECT_TRUE(tracker_->Popups().empty());
  EXPECT_FALSE(tracker_->IsOpen());
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTrackerTest, KeysWalkTheItemsSkippingSeparators) {
  OpenFile();
  // After opening by mouse the first press lands on row 0, and the next skips the separator at 1
  // and lands on 2.
  tracker_->Key(VK_DOWN);
  EXPECT_EQ(tracker_->PopupHot()[0], 0);
  tracker_->Key(VK_DOWN);
  EXPECT_EQ(tracker_->PopupHot()[0], 2);
  tracker_->Key(VK_UP);
  tracker_->Key(VK_UP);
  EXPECT_EQ(tracker_->PopupHot()[0], 5);  // wraps to the last
  tracker_->Key(VK_RIGHT);                // into the sub-popup
  ASSERT_EQ(tracker_->Popups().size(), 2u);
  EXPECT_EQ(tracker_->PopupHot()[1], 0);
  tracker_->Key(VK_RETURN);
  EXPECT_EQ(Commands(), std::vector<UINT>{kDeep});
  EXPECT_FALSE(tracker_->IsOpen());
}

TEST_F(MenuTrackerTest, DestroyedMenuClosesThePopup) {
  OpenFile();
  // Destroying the bar destroys its popups with it, so the tracker is left with handles that are
  // no longer valid. It must notice this at the next key, close, and leave the key to the window.
  DestroyMenu(GetMenu(window_));
  EXPECT_FALSE(tracker_->Key(VK_RETURN));
  EXPECT_FALSE(tracker_->IsOpen());
}

}  // namespace
