#pragma once
// A fresh headless platform for each test, and a window whose procedure records its messages.

#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/backend_headless.h"
#include "platform/win/scripted_input.h"
#include "platform/win/win.h"
#include "platform/win/winframes.h"

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD tick;
};

class PlatformTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 5000;

  void SetUp() override {
    platform::SetBackend(&backend_);
    Reset();
    seen().clear();
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &PlatformTest::Record;
    wc.lpszClassName = "recorder";
    RegisterClass(&wc);
    wc.style = 0;
    wc.lpszClassName = "recorder-nodbl";
    RegisterClass(&wc);
  }
  void TearDown() override {
    Reset();
    platform::SetBackend(nullptr);
  }
  static void Reset() {
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    platform::ResetInputForTests();
    platform::ResetFramesForTests();
    platform::ClearEventScript();
  }

  // A visible top-level popup with its client area at (x, y) on the screen.
  HWND MakeWindow(int x = 0, int y = 0, int w = 200, int h = 100, const char* cls = "recorder") {
    HWND hwnd = CreateWindowEx(0, cls, "test", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  // Takes and dispatches every message until the queue is empty (no waiting).
  static void Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }


 public:
  static std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
  }
  // Messages of interest, in order (creation chatter left out).
  static std::vector<UINT> Messages() {
    std::vector<UINT> r;
    for (const Seen& s : seen()) r.push_back(s.message);
    return r;
  }
  static bool Boring(UINT m) {
    return m == WM_NCCREATE || m == WM_CREATE || m == WM_SIZE || m == WM_MOVE || m == WM_SHOWWINDOW ||
           m == WM_ACTIVATE || m == WM_SETCURSOR || m == WM_ERASEBKGND || m == WM_SETFOCUS || m == WM_KILLFOCUS ||
           m == WM_NCDESTROY || m == WM_CAPTURECHANGED;
  }
  static LRESULT Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (!Boring(m)) seen().push_back(Seen{w, m, wp, lp, GetTickCount()});
    if (m == WM_USER + 99) return LRESULT(wp * 2);
    return DefWindowProc(w, m, wp, lp);
  }

 protected:
  platform::HeadlessBackend backend_{SIZE{800, 600}, kStart};
};
