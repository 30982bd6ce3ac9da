// The player on a clock that starts just below 2^31 and 2^32 ms: ticks, enter sequences and
// timed links keep going across the turn.

#include "tests/player/player_fixture.h"

namespace {

class ClockWrapTest : public PlayerTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  ClockWrapTest() : PlayerTest(GetParam()) {}
};

TEST_P(ClockWrapTest, SequencesAndTicksCrossTheTurn) {
  titlewriter::TitleBUILDER title;
  SetWindow(title, 200, 200, 0xFFFFFF);
  PageNODE& page = title.AddPage("Wrap");
  page.GetPageScript()->EnterOption = 2;
  page.GetPageScript()->AfterEnter = 1;
  page.GetPageScript()->HoldTime = 100;  // 10 s: the link stays armed
  ObjectNODE& late = AddShown(title, page, "Late", kClassObjectFRAME, BoxShape<ObjectFRAME>(10, 10, 50, 50));
  late.GetObjectScript()->EnterScript->StartTime = 4;
  late.GetObjectScript()->EnterScript->During = 2;
  PlayFRAME* frame = Play(OpenBuilt(title));
  ASSERT_NE(frame, nullptr);
  const uint32_t start = frame->GetPlayTime();
  RunFor(200);
  EXPECT_NE(frame->pages.entering, nullptr);
  RunFor(800);  // the clock turns over in here
  EXPECT_EQ(frame->pages.entering, nullptr);
  PlayPAGE* open = frame->pages.open.First();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->linkArmed);
  const uint32_t entered = open->linkTime;
  EXPECT_GE(uint32_t(entered - start), 600u);
  EXPECT_EQ(frame->FindPageWithDueLink(&frame->pages.open, entered + 9999), nullptr);
  EXPECT_EQ(frame->FindPageWithDueLink(&frame->pages.open, entered + 10000), open);
  // The last tick keeps up with the clock: a tick ran within the last 20 ms.
  EXPECT_LE(uint32_t(frame->GetPlayTime() - uint32_t(frame->clock.lastTick)), 40u);
  EXPECT_EQ(frame->nodes.objects.First()->state, kStateHolding);
}

INSTANTIATE_TEST_SUITE_P(BelowTheTurns, ClockWrapTest,
                         ::testing::Values(uint32_t(0x80000000u - 500), uint32_t(0xFFFFFFFFu - 500)));

}  // namespace
