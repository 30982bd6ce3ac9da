// A real SDL window (under Xvfb in the test run) shown at another size than its own: resized,
// started at a whole-number scale, and in full screen. What is drawn keeps its aspect, and a
// click on a drawn button reaches that button.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backends/sdl/backend_sdl.h"
#include "platform/win/win.h"
#include "tests/platform/sdl/sdl_wait.h"

namespace {

constexpr int kWidth = 100, kHeight = 80;
constexpr RECT kButton{60, 50, 80, 64};
const platform::Pixel32 kButtonColour = platform::MakePixel(200, 30, 40);
const platform::Pixel32 kBackColour = platform::MakePixel(220, 220, 220);

LRESULT Paint(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    platform::Surface* s = platform::GetWindowSurface(w);
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) {
        bool button = x >= kButton.left && x < kButton.right && y >= kButton.top && y < kButton.bottom;
        s->set(x, y, button ? kButtonColour : kBackColour);
      }
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// Lets the window system and the back end catch up (a resize is answered by the X server).
void Pump(int ms) {
  MSG msg;
  for (int i = 0; i < ms; ++i) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    SDL_Delay(1);
  }
}

// The box of the button's colour in what the real window shows.
RECT FindButton(const platform::Surface& shown) {
  RECT box{shown.width(), shown.height(), 0, 0};
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.at(x, y) == kButtonColour) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

void PushClick(uint32_t windowId, int x, int y) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

void PushAltEnter(uint32_t windowId) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = windowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
  }
}

class SdlScale : public ::testing::Test {
 protected:
  void Start(int scale, DWORD style) {
    std::string error;
    ASSERT_TRUE(backend_.Init(SIZE{0, 0}, &error, scale)) << error;
    platform::SetBackend(&backend_);
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = Paint;
      wc.lpszClassName = "sdl-scale-test";
      ASSERT_NE(RegisterClass(&wc), 0);
      registered = true;
    }
    window_ = CreateWindowEx(0, "sdl-scale-test", "scaled", style | WS_VISIBLE, 10, 10, kWidth, kHeight, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    SetFocus(window_);
    MSG msg;
    ASSERT_TRUE(WaitFor(WM_PAINT, &msg));
    sdlWindow_ = SDL_GetWindowFromID(backend_.SdlWindowId(window_));
    ASSERT_NE(sdlWindow_, nullptr);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    platform::SetBackend(nullptr);
  }

  // Resizes the real window and waits until the back end shows the new size.
  void ResizeTo(int w, int h) {
    SDL_SetWindowSize(sdlWindow_, w, h);
    for (int i = 0; i < 100; ++i) {
      Pump(10);
      int cw = 0, ch = 0;
      SDL_GetWindowSize(sdlWindow_, &cw, &ch);
      if (cw == w && ch == h) return;
    }
    FAIL() << "the window did not take the size " << w << "x" << h;
  }

  // Clicks the centre of the button as it is shown; the click must reach the button.
  void ClickShownButton(const char* when) {
    platform::Surface shown;
    ASSERT_TRUE(backend_.ReadWindowPixels(window_, &shown)) << when;
    RECT box = FindButton(shown);
    ASSERT_LT(box.left, box.right) << when << ": the button is not shown in " << shown.width() << "x"
                                   << shown.height() << ", centre " << std::hex
                                   << shown.at(shown.width() / 2, shown.height() / 2);
    RECT whole, client;
    ASSERT_TRUE(backend_.ShownRect(window_, &whole));
    GetClientRect(window_, &client);
    // The aspect is kept: the button is scaled by the same factor both ways as the whole.
    const double sx = double(whole.right - whole.left) / client.right;
    const double sy = double(whole.bottom - whole.top) / client.bottom;
    EXPECT_NEAR(sx, sy, 0.05) << when;
    EXPECT_NEAR(box.right - box.left, (kButton.right - kButton.left) * sx, 1.5) << when;
    EXPECT_NEAR(box.bottom - box.top, (kButton.bottom - kButton.top) * sy, 1.5) << when;
    PushClick(SDL_GetWindowID(sdlWindow_), int(box.left + box.right) / 2, int(box.top + box.bottom) / 2);
    MSG msg;
    ASSERT_TRUE(WaitFor(WM_LBUTTONDOWN, &msg)) << when;
    const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    EXPECT_TRUE(at.x >= kButton.left && at.x < kButton.right && at.y >= kButton.top && at.y < kButton.bottom)
        << when << ": the click came at " << at.x << "," << at.y;
    ASSERT_TRUE(WaitFor(WM_LBUTTONUP, &msg)) << when;
  }

  platform::SdlBackend backend_;
  HWND window_ = nullptr;
  SDL_Window* sdlWindow_ = nullptr;
};

TEST_F(SdlScale, ResizedWindowKeepsTheAspectAndClicksReachTheButton) {
  Start(1, WS_POPUP | WS_THICKFRAME);
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_RESIZABLE, 0u);
  ClickShownButton("at its own size");
  // Wider than the aspect (bars left and right), taller (bars above and below), and smaller.
  for (SIZE size : {SIZE{300, 160}, SIZE{150, 300}, SIZE{70, 50}}) {
    ResizeTo(size.cx, size.cy);
    std::string when = std::to_string(size.cx) + "x" + std::to_string(size.cy);
    ClickShownButton(when.c_str());
    // A click on the bars beside the picture reaches no part of the button.
    RECT whole;
    ASSERT_TRUE(backend_.ShownRect(window_, &whole));
    if (whole.left > 0) {
      PushClick(SDL_GetWindowID(sdlWindow_), 0, int(whole.top + whole.bottom) / 2);
      MSG msg;
      for (int i = 0; i < 100; ++i) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (msg.message == WM_LBUTTONDOWN) {
            EXPECT_LT(GET_X_LPARAM(msg.lParam), 0) << when;
          }
          DispatchMessage(&msg);
        }
        SDL_Delay(1);
      }
    }
  }
  // The window's own size is what the title set: a real window's size is only how it is shown.
  RECT window;
  GetWindowRect(window_, &window);
  EXPECT_EQ(window.right - window.left, kWidth);
  EXPECT_EQ(window.bottom - window.top, kHeight);
}

TEST_F(SdlScale, WholeNumberScaleAtStartAndFullScreenByAltEnter) {
  Start(3, WS_POPUP);
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_RESIZABLE, 0u);  // no sizing frame, no maximise box
  int w = 0, h = 0;
  SDL_GetWindowSize(sdlWindow_, &w, &h);
  EXPECT_EQ(w, 3 * kWidth);
  EXPECT_EQ(h, 3 * kHeight);
  platform::Surface shown;
  ASSERT_TRUE(backend_.ReadWindowPixels(window_, &shown));
  RECT box = FindButton(shown);
  EXPECT_EQ(box.left, 3 * kButton.left);
  EXPECT_EQ(box.top, 3 * kButton.top);
  EXPECT_EQ(box.right, 3 * kButton.right);
  EXPECT_EQ(box.bottom, 3 * kButton.bottom);
  ClickShownButton("at 3 times");

  // The picture in full screen is not checked: without a window manager on the virtual display
  // the X window keeps its size while SDL takes the desktop's.
  PushAltEnter(SDL_GetWindowID(sdlWindow_));
  Pump(200);
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  PushAltEnter(SDL_GetWindowID(sdlWindow_));
  // Alt+Enter is the player's own key: the title sees no Return.
  MSG msg;
  for (int i = 0; i < 200; ++i) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      EXPECT_FALSE(msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN);
      EXPECT_FALSE(msg.message == WM_SYSKEYDOWN && msg.wParam == VK_RETURN);
      DispatchMessage(&msg);
    }
    SDL_Delay(1);
  }
  EXPECT_EQ(SDL_GetWindowFlags(sdlWindow_) & SDL_WINDOW_FULLSCREEN, 0u);
}

}  // namespace
