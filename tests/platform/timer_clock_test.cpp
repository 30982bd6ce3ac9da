/*
 * Checks when timer messages come, what time they carry and when the idle handler runs, on a
 * virtual clock that moves on to deadlines instead of waiting for them. The timer tests mostly
 * drain a new window's first messages, set timers and pull messages through Next, which also
 * dispatches them. The idle tests leave the pumping to RunMessageLoop and stop it from a run end
 * callback that posts the quit message. Expected times are counted from kStart, except where a
 * test sets or reads the clock itself.
 */
#include "platform_fixture.h"

using TimerTest = PlatformTest;

namespace {

// Waits for the next message the way a message loop does and dispatches it.
UINT Next(MSG* msg) {
  // GetMessage gives 0 for WM_QUIT and -1 for an error, so both fail here. An ASSERT would not
  // compile in a function that returns a value.
  EXPECT_GT(GetMessage(msg, nullptr, 0, 0), 0);
  DispatchMessage(msg);
  return msg->message;
}

std::vector<Seen> g_procCalls;
// Keeps the timer id in wParam and the time in tick, where the thread timer test looks for them.
void CALLBACK_Timer(HWND w, UINT m, UINT_PTR id, DWORD time) { g_procCalls.push_back(Seen{w, m, id, 0, time}); }

}  // namespace

TEST_F(TimerTest, VirtualClockStartsAboveZeroAndJumpsToEachDeadline) {
  platform::HeadlessBackend fresh;
  EXPECT_EQ(fresh.TickCountMs(), platform::kHeadlessClockStartMs);
  EXPECT_GT(platform::kHeadlessClockStartMs, 0u);

  HWND w = MakeWindow();
  Drain();
  ASSERT_EQ(GetTickCount(), kStart);
  SetTimer(w, 150, 20, nullptr);
  std::vector<DWORD> times;
  MSG msg;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Next(&msg), WM_TIMER);
    EXPECT_EQ(msg.wParam, 150u);
    times.push_back(msg.time);
  }
  EXPECT_EQ(times, (std::vector<DWORD>{kStart + 20, kStart + 40, kStart + 60, kStart + 80, kStart + 100}));
}

TEST_F(TimerTest, TimersFireInDueOrderAndTiesInCreationOrder) {
  HWND w = MakeWindow();
  Drain();
  SetTimer(w, 1, 30, nullptr);
  SetTimer(w, 2, 20, nullptr);
  SetTimer(w, 3, 30, nullptr);
  std::vector<std::pair<WPARAM, DWORD>> fired;
  MSG msg;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Next(&msg), WM_TIMER);
    fired.emplace_back(msg.wParam, msg.time - kStart);
  }
  // 2 fires at 20, 40, 60; 1 and 3 at 30, 60: at 60 the creation order decides (1, 2, 3).
  EXPECT_EQ(fired[0], (std::pair<WPARAM, DWORD>{2, 20}));
  EXPECT_EQ(fired[1], (std::pair<WPARAM, DWORD>{1, 30}));
  EXPECT_EQ(fired[2], (std::pair<WPARAM, DWORD>{3, 30}));
  EXPECT_EQ(fired[3], (std::pair<WPARAM, DWORD>{2, 40}));
  EXPECT_EQ(fired[4], (std::pair<WPARAM, DWORD>{1, 60}));
}

TEST_F(TimerTest, SetTimerAgainRearmsAndKillTimerStops) {
  HWND w = MakeWindow();
  Drain();
  SetTimer(w, 5, 100, nullptr);
  // The first deadline, at 100, is still ahead when the same id is set again at 60. The new one is
  // 60 + 100 = 160, so a message at 100 would mean that the old timer lived on.
  backend_.SetClock(kStart + 60);
  SetTimer(w, 5, 100, nullptr);  // same id: replaced, counted from now
  MSG msg;
  ASSERT_EQ(Next(&msg), WM_TIMER);
  EXPECT_EQ(msg.time, kStart + 160);
  EXPECT_TRUE(KillTimer(w, 5));
  // The id is gone after the first call, so a second kill reports failure.
  EXPECT_FALSE(KillTimer(w, 5));
  PostMessage(w, WM_USER, 0, 0);
  ASSERT_EQ(Next(&msg), WM_USER);
  // Had the timer survived, its next tick at 260 would be long overdue by now, and the filtered
  // peek would find it.
  backend_.SetClock(kStart + 10000);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(TimerTest, IntervalsBelowTenMsAreTen) {
  HWND w = MakeWindow();
  Drain();
  SetTimer(w, 1, 1, nullptr);
  MSG msg;
  ASSERT_EQ(Next(&msg), WM_TIMER);
  EXPECT_EQ(msg.time, kStart + 10);
}

TEST_F(TimerTest, ThreadTimerGetsItsOwnIdAndCallsItsProcedure) {
  g_procCalls.clear();
  UINT_PTR a = SetTimer(nullptr, 0, 40, CALLBACK_Timer);
  UINT_PTR b = SetTimer(nullptr, 0, 40, CALLBACK_Timer);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  MSG msg;
  // Both timers are due at 40, but one Next takes one message. The timer created first wins the
  // tie, so exactly one call is recorded and it carries `a`.
  ASSERT_EQ(Next(&msg), WM_TIMER);
  ASSERT_EQ(g_procCalls.size(), 1u);
  EXPECT_EQ(g_procCalls[0].wParam, a);
  EXPECT_EQ(g_procCalls[0].tick, kStart + 40);
  EXPECT_TRUE(KillTimer(nullptr, a));
  EXPECT_TRUE(KillTimer(nullptr, b));
}

TEST_F(TimerTest, TickCountWrapsAndTimersKeepRunningAcrossTheWrap) {
  HWND w = MakeWindow();
  Drain();
  // This is 16 ms before the 32-bit count wraps, so a 20 ms timer is due 4 ms after zero.
  backend_.SetClock(0xFFFFFFF0u);
  SetTimer(w, 1, 20, nullptr);
  MSG msg;
  ASSERT_EQ(Next(&msg), WM_TIMER);
  EXPECT_EQ(msg.time, 4u);  // 0xFFFFFFF0 + 20, wrapped
  ASSERT_EQ(Next(&msg), WM_TIMER);
  EXPECT_EQ(msg.time, 24u);
  // Unsigned subtraction gives the true distance across the wrap: 16 ms before zero plus 24 after
  // it make 40, two full intervals.
  EXPECT_EQ(DWORD(msg.time - 0xFFFFFFF0u), 40u);
}

TEST_F(TimerTest, BusyPollingLoopsAndSleepMoveTheVirtualClockOn) {
  MakeWindow();
  Drain();
  // Nothing scheduled: a polling loop still sees time pass.
  DWORD start = GetTickCount();
  MSG msg;
  int polls = 0;
  // The cap on polls ends the loop if the clock stands still, so that case fails the test instead
  // of hanging it.
  while (DWORD(GetTickCount() - start) < 500 && polls < 10000) {
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    ++polls;
  }
  EXPECT_GE(GetTickCount() - start, 500u);
  EXPECT_LT(polls, 10000);
  DWORD before = GetTickCount();
  Sleep(250);
  EXPECT_EQ(GetTickCount() - before, 250u);
}

TEST_F(TimerTest, APollLoopStepsFromDeadlineToDeadline) {
  HWND w = MakeWindow();
  Drain();
  SetTimer(w, 1, 20, nullptr);
  DWORD start = GetTickCount();
  std::vector<DWORD> times;
  MSG msg;
  // The clock reaches 100 before a poll has taken the fifth tick, and the loop condition then ends
  // the run. That is why the list stops at 80.
  while (DWORD(GetTickCount() - start) < 100) {
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_TIMER) times.push_back(msg.time - start);
  }
  EXPECT_EQ(times, (std::vector<DWORD>{20, 40, 60, 80}));
}

using IdleTest = PlatformTest;

// One idle pass after each burst, never more; WM_PAINT alone does not make a burst.
TEST_F(IdleTest, OneIdlePassPerBurst) {
  HWND w = MakeWindow();
  std::vector<std::pair<DWORD, size_t>> idles;  // time, messages seen before
  platform::SetIdleHandler([&](LONG count) {
    EXPECT_EQ(count, 0);
    idles.emplace_back(GetTickCount(), seen().size());
    return TRUE;  // asks for more; still one per burst
  });
  PostMessage(w, WM_USER, 0, 0);
  PostMessage(w, WM_USER, 1, 0);
  PostMessage(w, WM_USER, 2, 0);
  SetTimer(w, 150, 20, nullptr);
  // The end falls on the same millisecond as the fifth tick. Six idle passes are expected, so that
  // tick and the pass after it must come before the quit.
  platform::SetRunEnd(kStart + 100, [] { PostQuitMessage(0); });
  EXPECT_EQ(platform::RunMessageLoop(), 0);
  // One pass after the three posts and the first paint, then one after each of the five timer
  // messages.
  ASSERT_EQ(idles.size(), 6u);
  EXPECT_EQ(idles[0].first, kStart);
  EXPECT_EQ(idles[0].second, 4u);  // three posts and a paint
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(idles[1 + i].first, kStart + 20 * (i + 1)) << i;
    // Each burst adds one timer message to the four seen at first: 5 at 20 ms, up to 9 at 100 ms.
    EXPECT_EQ(idles[1 + i].second, 5u + i) << i;
  }
}

TEST_F(IdleTest, RunEndComesAfterEverythingDueAtThatTime) {
  HWND w = MakeWindow();
  SetTimer(w, 150, 20, nullptr);
  int timerMessages = 0;
  int idlesAtEnd = 0;
  platform::SetIdleHandler([&](LONG) {
    if (GetTickCount() == kStart + 100) ++idlesAtEnd;
    return FALSE;
  });
  platform::SetRunEnd(kStart + 100, [&] {
    // Counted inside the callback, so only messages handled before the run end are included.
    for (const Seen& s : seen()) timerMessages += s.message == WM_TIMER;
    PostQuitMessage(4);
  });
  EXPECT_EQ(platform::RunMessageLoop(), 4);
  EXPECT_EQ(timerMessages, 5);  // the fifth tick, at the end time itself, ran
  EXPECT_EQ(idlesAtEnd, 1);
}
