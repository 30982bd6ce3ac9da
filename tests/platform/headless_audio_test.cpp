#include "platform/audio.h"
#include "platform_fixture.h"

using HeadlessAudioTest = PlatformTest;

TEST_F(HeadlessAudioTest, TheVirtualSinkPlaysAsTheClockMoves) {
  ASSERT_TRUE(platform::SelectAudioSink(platform::AudioSinkKind::kNull, nullptr, 44100, 2));
  Sleep(10);  // the first move only starts the sink's clock
  uint64_t before = platform::AudioFramesPlayed();
  Sleep(100);
  EXPECT_EQ(platform::AudioFramesPlayed() - before, 4410u);
  // A timer wait moves the clock to the deadline, and the sink with it.
  SetTimer(nullptr, 7, 50, nullptr);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  KillTimer(nullptr, 7);
  EXPECT_EQ(platform::AudioFramesPlayed() - before, 4410u + 2205u);
  platform::CloseAudioSink();
}
