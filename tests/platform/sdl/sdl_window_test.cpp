// Opens a real SDL window (under Xvfb in the test run), paints its client area through WM_PAINT
// and reads the shown pixels back; SDL's own mouse and key events must arrive as window messages.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backends/sdl/backend_sdl.h"
#include "platform/win/win.h"
#include "tests/platform/sdl/sdl_wait.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// The left half is flat and the right half a gradient, so a shifted or swapped picture fails the
// comparison. At (40, 10) the colour is (120, 50, 90); the largest values, 63 * 3 = 189 and 47 * 5
// = 235, still fit a byte.
platform::Pixel32 Expected(int x, int y) {
  return x < kWidth / 2 ? platform::MakePixel(200, 30, 40) : platform::MakePixel(uint8_t(x * 3), uint8_t(y * 5), 90);
}

LRESULT Paint(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    platform::Surface* s = platform::GetWindowSurface(w);
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) s->set(x, y, Expected(x, y));
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

}  // namespace

TEST(SdlWindow, PaintsAndReadsBackAndTurnsInputIntoMessages) {
  platform::SdlBackend backend;
  std::string error;
  ASSERT_TRUE(backend.Init(SIZE{0, 0}, &error)) << error;
  platform::SetBackend(&backend);

  WNDCLASS wc{};
  wc.lpfnWndProc = Paint;
  wc.lpszClassName = "sdl-test";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w = CreateWindowEx(0, "sdl-test", "SDL test", WS_POPUP | WS_VISIBLE, 20, 30, kWidth, kHeight, nullptr, nullptr,
                          nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetFocus(w);
  MSG msg;
  // WaitFor dispatches a message before it compares it, so Paint has already filled the surface
  // and called EndPaint when this returns; only then is there something to read back.
  ASSERT_TRUE(WaitFor(WM_PAINT, &msg));

  platform::Surface shown;
  ASSERT_TRUE(backend.ReadWindowPixels(w, &shown));
  ASSERT_EQ(shown.width(), kWidth);
  ASSERT_EQ(shown.height(), kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(shown.at(x, y), Expected(x, y)) << x << "," << y;

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // The event carries the window's SDL id, which ties it to `w`; the check below that the id is
  // not 0 comes before the push, since SDL gives no window that id.
  e.button.windowID = backend.SdlWindowId(w);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 5;
  e.button.y = 6;
  ASSERT_NE(e.button.windowID, 0u);
  SDL_PushEvent(&e);
  ASSERT_TRUE(WaitFor(WM_LBUTTONDOWN, &msg));
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 6);

  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.windowID = backend.SdlWindowId(w);
  k.key.state = SDL_PRESSED;
  k.key.keysym.sym = SDLK_F1;
  SDL_PushEvent(&k);
  ASSERT_TRUE(WaitFor(WM_KEYDOWN, &msg));
  EXPECT_EQ(msg.wParam, WPARAM(VK_F1));

  // The window goes while its backend is still set. The global pointer is then cleared because
  // `backend` is a local that dies at the end of this test.
  DestroyWindow(w);
  platform::SetBackend(nullptr);
}
