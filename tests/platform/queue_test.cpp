/*
 * Checks the message queue: the order in which posted, input, quit, paint and timer messages come
 * out, how filters narrow the choice, and what other threads and destroyed windows do to it. Tests
 * either take messages with PeekMessage or let Drain deliver them and read the record through
 * seen() and Messages(). A test that reads the record first drains the messages of window creation
 * and clears it, so that only its own messages count. Timers depend on the backend's clock, which
 * the tests move by hand.
 */
#include <atomic>
#include <thread>

#include "platform_fixture.h"

using QueueTest = PlatformTest;

TEST_F(QueueTest, PostedMessagesComeInOrderAndSentOnesRunAtOnce) {
  HWND w = MakeWindow();
  Drain();
  seen().clear();
  PostMessage(w, WM_USER + 1, 1, 0);
  PostMessage(w, WM_USER + 2, 2, 0);
  // The recording window answers this message with twice its wParam, so 42 proves that the
  // window's own result comes back. The two posted messages are still waiting at this point.
  EXPECT_EQ(SendMessage(w, WM_USER + 99, 21, 0), 42);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 99}));
  Drain();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 99, WM_USER + 1, WM_USER + 2}));
}

// Posted messages, then input, then WM_QUIT, then WM_PAINT, then WM_TIMER: whatever the order in
// which they arose.
TEST_F(QueueTest, PaintAndTimerComeAfterEverythingElse) {
  HWND w = MakeWindow(0, 0, 200, 100);
  Drain();
  // The sources are raised almost in reverse of the expected order, so arrival order cannot pass
  // the test by luck.
  SetTimer(w, 7, 10, nullptr);
  backend_.SetClock(kStart + 50);  // the timer is due
  InvalidateRect(w, nullptr, FALSE);
  platform::InputMouseMove(POINT{10, 10});
  PostMessage(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  std::vector<UINT> order;
  MSG msg;
  // WM_QUIT does not end the loop, because PeekMessage returns true for it, unlike GetMessage. The
  // limit of five stops the loop should a message keep coming back.
  for (int i = 0; i < 5 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(msg.message);
    // PM_REMOVE does not take WM_PAINT away: it returns as long as the window has an invalid area,
    // and would hide WM_TIMER, which ranks below it.
    if (msg.message == WM_PAINT) ValidateRect(w, nullptr);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_MOUSEMOVE, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, FilterRangeTakesOnlyItsMessagesAndNoRemoveLeavesThem) {
  HWND w = MakeWindow();
  Drain();
  PostMessage(w, WM_USER + 5, 0, 0);
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 3, 0, 0);
  MSG msg;
  // Only WM_USER + 3 lies within 2 to 4, though it was posted last. PM_NOREMOVE leaves it queued,
  // so the next call finds it again.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 4, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 4, PM_REMOVE));
  // A filtered-out WM_PAINT and WM_TIMER are not made either.
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 2, WM_USER + 4, PM_NOREMOVE));
  // The two messages that were passed over keep their posting order, 5 before 1, and come ahead of
  // the pending paint.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
}

TEST_F(QueueTest, QuitComesThroughAnyFilter) {
  MakeWindow();
  Drain();
  PostQuitMessage(9);
  MSG msg;
  // The filter admits mouse messages alone, yet WM_QUIT passes it, with the exit code in wParam.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 9u);
}

TEST_F(QueueTest, WindowFilterTakesTheWindowAndItsChildren) {
  HWND a = MakeWindow(0, 0, 100, 100);
  HWND b = MakeWindow(200, 0, 100, 100);
  HWND child = CreateWindowEx(0, "recorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
  Drain();
  PostMessage(b, WM_USER, 0, 0);
  PostMessage(child, WM_USER + 1, 0, 0);
  MSG msg;
  // The message for b was posted first but is passed over; the child's is taken because its parent
  // is a. The one for b stays queued, so the second call finds nothing for a.
  ASSERT_TRUE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_FALSE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, PaintCarriesTheUnionOfTheInvalidRectangles) {
  HWND w = MakeWindow(0, 0, 200, 100);
  Drain();
  // The union of a and b runs from the smallest left and top, 10 and 5, to the largest right and
  // bottom, 60 and 20. The third rectangle lies beyond the 200 by 100 window and must not widen
  // it.
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, outside{300, 300, 310, 310};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  InvalidateRect(w, &outside, FALSE);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, WM_PAINT);
  PAINTSTRUCT ps;
  // BeginPaint validates the area, which is why no further message comes at the end.
  BeginPaint(w, &ps);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.top, 5);
  EXPECT_EQ(ps.rcPaint.right, 60);
  EXPECT_EQ(ps.rcPaint.bottom, 20);
  EndPaint(w, &ps);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, UpdateWindowPaintsAtOnceAndOnlyWhenInvalid) {
  HWND w = MakeWindow();
  Drain();
  seen().clear();
  UpdateWindow(w);
  EXPECT_TRUE(seen().empty());
  RECT r{0, 0, 5, 5};
  InvalidateRect(w, &r, FALSE);
  // The paint goes straight to the window procedure, not through the queue, and nothing remains
  // invalid for PeekMessage to report.
  UpdateWindow(w);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(QueueTest, PostsFromOtherThreadsAllArriveInTheirOwnOrder) {
  HWND w = MakeWindow();
  Drain();
  seen().clear();
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([=] {
      // The message number names the thread and wParam counts its posts, so the order can be
      // checked for each thread apart.
      for (int i = 0; i < kEach; ++i) PostMessage(w, WM_USER + 10 + t, WPARAM(i), 0);
    });
  for (auto& t : threads) t.join();
  Drain();
  // Holds the next count expected from each thread. Messages of different threads may mix freely;
  // a lost, doubled or swapped one breaks its own thread's sequence.
  std::vector<int> next(kThreads, 0);
  for (const Seen& s : seen()) {
    int t = int(s.message - (WM_USER + 10));
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(int(s.wParam), next[t]++);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

TEST_F(QueueTest, SendFromAnotherThreadRunsOnTheQueueThread) {
  HWND w = MakeWindow();
  Drain();
  std::atomic<LRESULT> result{0};
  std::thread sender([&] { result = SendMessage(w, WM_USER + 99, 50, 0); });
  // The sender blocks until this thread looks at its queue, so joining it before the loop would
  // hang both. Zero can stand for "no answer yet" because the answer is 100.
  while (result == 0) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  sender.join();
  EXPECT_EQ(result, 100);
}

TEST_F(QueueTest, PostToAMissingWindowFails) {
  HWND w = MakeWindow();
  DestroyWindow(w);
  // The handle is stale after DestroyWindow, so the post must be refused rather than queued.
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
  EXPECT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));  // a thread message
}

TEST_F(QueueTest, DestroyingAWindowDropsItsMessagesAndTimers) {
  HWND w = MakeWindow();
  Drain();
  PostMessage(w, WM_USER, 0, 0);
  SetTimer(w, 1, 10, nullptr);
  DestroyWindow(w);
  // Moves the clock well past the 10 ms period, so a surviving timer would show itself.
  backend_.SetClock(kStart + 100);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, TranslateMessageMakesCharactersOfPrintableKeys) {
  HWND w = MakeWindow();
  SetFocus(w);
  Drain();
  seen().clear();
  // A is pressed with Shift held and 2 after its release. Shift, the arrow and the releases of
  // keys must add no character.
  platform::InputKey(VK_SHIFT, true);
  platform::InputKey('A', true);
  platform::InputKey('A', false);
  platform::InputKey(VK_SHIFT, false);
  platform::InputKey('2', true);
  platform::InputKey(VK_LEFT, true);
  Drain();
  std::vector<WPARAM> chars;
  for (const Seen& s : seen())
    if (s.message == WM_CHAR) chars.push_back(s.wParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'A', '2'}));
}

TEST_F(QueueTest, DestroyGoesToTheParentBeforeItsChildren) {
  HWND a = MakeWindow();
  HWND child = CreateWindowEx(0, "recorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
  Drain();
  seen().clear();
  DestroyWindow(a);
  // Exactly two messages may be recorded, one for each window.
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].window, a);
  EXPECT_EQ(seen()[0].message, WM_DESTROY);
  EXPECT_EQ(seen()[1].window, child);
  EXPECT_FALSE(IsWindow(child));
}
