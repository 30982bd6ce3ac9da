/*
 * Checks the player's plain calculations with fixed numbers and no window: when a tick is due, how
 * a pause shifts the clock, how dirty rectangles share four slots, where a window is placed and
 * how menu texts show shortcuts.
 */
#include <gtest/gtest.h>

#include "player/dirtyrects.h"
#include "player/playclock.h"
#include "player/windowplace.h"

namespace {

// A refused tick moves `last` back by the time it saw: 5 takes 1000 to 995, then 15 takes it to
// 980. Early calls thus add up, and the third is due only 15 ms after the full tick.
TEST(PlayClock, EarlyTicksMoveTheReferenceBack) {
  int32_t last = 1000;  // a full tick ran at 1000
  EXPECT_FALSE(TickIsDue(1005, &last));
  EXPECT_EQ(last, 995);
  EXPECT_FALSE(TickIsDue(1010, &last));  // sees 15
  EXPECT_EQ(last, 980);
  EXPECT_TRUE(TickIsDue(1015, &last));  // sees 35
  int32_t back = 2000;
  EXPECT_TRUE(TickIsDue(1990, &back));  // a clock behind the last tick runs in full
  EXPECT_TRUE(TickIsDue(2000, &back));
}

TEST(PlayClock, EarlyTickAcrossTheWrap) {
  // As a signed number this is -8. The tick at 2 sees 10 and moves it to -18, which is 0xFFFFFFEE;
  // the tick at 12 then sees 30 and is due.
  int32_t last = int32_t(0xFFFFFFF8u);
  EXPECT_FALSE(TickIsDue(2, &last));  // 10 ms after, across 2^32
  EXPECT_EQ(uint32_t(last), 0xFFFFFFEEu);
  EXPECT_TRUE(TickIsDue(12, &last));
}

TEST(PlayClock, PauseStopsTheClockAndResumeKeepsItBehind) {
  PlayCLOCK c;
  EXPECT_EQ(c.Now(5000), 5000u);
  c.Pause(5000);
  EXPECT_EQ(c.Now(8000), 5000u);
  c.Resume(8000);
  EXPECT_EQ(c.Now(8000), 5000u);
  EXPECT_EQ(c.Now(9000), 6000u);  // 3 s behind the tick count
  PlayCLOCK w;
  // The pause lasts 0x200 ms across the wrap, and taking that from 0x100 wraps back to the time of
  // the pause.
  w.Pause(0xFFFFFF00u);
  w.Resume(0x100u);
  EXPECT_EQ(w.Now(0x100u), 0xFFFFFF00u);
}

TEST(DirtyRects, InsideASlotChangesNothingAndAFifthMergesIntoTheNearest) {
  DirtyRECTS d;
  d.Add({0, 0, 100, 100});
  d.Add({10, 10, 20, 20});
  EXPECT_TRUE(IsRectEmpty(d.slot[1]));
  d.Add({200, 0, 210, 10});
  d.Add({400, 0, 410, 10});
  d.Add({600, 0, 610, 10});
  // The centre is at x 385, which is 20 from slot 2 at 405 and 220 from slot 3 at 605. The slot
  // grows to hold both rectangles.
  d.Add({380, 0, 390, 10});  // nearest centre: slot 2
  EXPECT_TRUE(EqualRect(d.slot[2], RECT{380, 0, 410, 10}));
  EXPECT_TRUE(EqualRect(d.slot[0], RECT{0, 0, 100, 100}));
}

TEST(DirtyRects, TieGoesToTheLowerSlot) {
  DirtyRECTS d;
  d.Add({0, 0, 10, 10});
  d.Add({20, 0, 30, 10});
  d.Add({0, 100, 10, 110});
  d.Add({500, 500, 510, 510});
  // Centre 15 lies 10 from both 5 and 25. Slot 0 grows until it touches slot 1, yet the two stay
  // separate.
  d.Add({10, 0, 20, 10});  // equally far from slots 0 and 1
  EXPECT_TRUE(EqualRect(d.slot[0], RECT{0, 0, 20, 10}));
  EXPECT_TRUE(EqualRect(d.slot[1], RECT{20, 0, 30, 10}));
}

TEST(DirtyRects, OutsideTheClientIsDropped) {
  DirtyRECTS d;
  d.Add({900, 900, 950, 950});
  d.Add({790, 10, 850, 20});
  RECT u = d.UnionInClient({0, 0, 800, 600});
  EXPECT_TRUE(EqualRect(u, RECT{790, 10, 850, 20}));  // one that meets the client counts whole
  // The union also empties a slot that lies wholly outside the client.
  EXPECT_TRUE(IsRectEmpty(d.slot[0]));
}

struct PlaceCase {
  int pos;
  POINT expect;
};

// For the centre, (800 - 301) / 2 = 249.5 gives 249 and (600 - 201) / 2 = 199.5 gives 199.
// Positions outside 0 to 8 fall back to the origin.
TEST(WindowPlace, EveryPosition) {
  // 800x600 screen, 301x201 window: halves round toward zero.
  const PlaceCase cases[] = {{0, {249, 199}}, {1, {0, 0}},     {2, {249, 0}},   {3, {499, 0}},
                             {4, {0, 199}},   {5, {499, 199}}, {6, {0, 399}},   {7, {249, 399}},
                             {8, {499, 399}}, {9, {0, 0}},     {-1, {0, 0}}};
  for (const auto& c : cases) {
    POINT p = PlaceWindow(c.pos, 800, 600, 301, 201);
    EXPECT_EQ(p.x, c.expect.x) << c.pos;
    EXPECT_EQ(p.y, c.expect.y) << c.pos;
  }
  POINT wide = PlaceWindow(0, 800, 600, 900, 100);  // wider than the screen
  EXPECT_EQ(wide.x, -50);
}

// The low bits hold the key code and the top three bits the modifiers. A key without a name leaves
// the text ending in "+", and no shortcut at all still leaves the tab.
TEST(TitleMenu, ItemTexts) {
  EXPECT_EQ(MenuItemText("Open", 0), "Open\t");
  EXPECT_EQ(MenuItemText("Find", 0x40000000u | 70), "Find\tCtrl+F");
  EXPECT_EQ(MenuItemText("Help", 0xE0000000u | 112), "Help\tAlt+Ctrl+Shift+F1");
  EXPECT_EQ(MenuItemText("Odd", 0x40000000u | 200), "Odd\tCtrl+");
  EXPECT_STREQ(KeyNameText(13), "Enter");
  EXPECT_EQ(KeyNameText(200), nullptr);
}

}  // namespace
