// A real SDL window with a menu bar (under Xvfb in the test run): the bar is drawn above the
// client area, a click on it opens the popup, a click on an item sends the window WM_COMMAND,
// and clicks below the bar reach the window in client coordinates.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/sdl/backend_sdl.h"
#include "platform/win/menulayout.h"
#include "platform/win/menupaint.h"
#include "platform/win/win.h"

namespace {

constexpr int kWidth = 160, kHeight = 100;
constexpr UINT kOpen = 301, kGrey = 302;
constexpr platform::Pixel32 kClient = platform::MakePixel(20, 120, 60);

std::vector<MSG>& Received() {
  static std::vector<MSG> r;
  return r;
}

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    platform::GetWindowSurface(w)->Fill(kClient);
    EndPaint(w, &ps);
    return 0;
  }
  if (m == WM_COMMAND || m == WM_LBUTTONDOWN) Received().push_back(MSG{w, m, wp, lp, 0, {}});
  return DefWindowProc(w, m, wp, lp);
}

// Takes and dispatches messages for a while, so that pushed SDL events have gone through.
void Pump(int rounds = 100) {
  MSG msg;
  for (int i = 0; i < rounds; ++i) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    SDL_Delay(1);
  }
}

void Click(uint32_t windowId, POINT p) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = p.x;
    e.button.y = p.y;
    SDL_PushEvent(&e);
  }
  Pump();
}

POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Pixels in a box that are neither of two colours: the text drawn there.
int Ink(const platform::Surface& s, const RECT& box, platform::Pixel32 a, platform::Pixel32 b) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (s.at(x, y) != a && s.at(x, y) != b) ++n;
  return n;
}

}  // namespace

TEST(SdlMenu, BarIsDrawnAndAClickedItemSendsItsCommand) {
  platform::SdlBackend backend;
  std::string error;
  ASSERT_TRUE(backend.Init(SIZE{0, 0}, &error)) << error;
  platform::SetBackend(&backend);

  WNDCLASS wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "sdl-menu";
  ASSERT_NE(RegisterClass(&wc), 0);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, kOpen, "&Open\tCtrl+O");
  AppendMenu(file, MF_SEPARATOR, 0, nullptr);
  AppendMenu(file, MF_STRING | MF_GRAYED, kGrey, "Grey");
  AppendMenu(bar, MF_POPUP, UINT_PTR(file), "&File");
  // The window rectangle holds the bar; the client area is what is left below it.
  HWND w = CreateWindowEx(0, "sdl-menu", "menu", WS_POPUP | WS_VISIBLE, 20, 30, kWidth,
                          kHeight + GetSystemMetrics(SM_CYMENU), nullptr, bar, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetFocus(w);
  Pump();
  uint32_t id = backend.SdlWindowId(w);
  ASSERT_NE(id, 0u);

  platform::MenuPainter painter;
  platform::MenuStyle style = painter.Style();
  platform::MenuPanel layout = platform::LayoutMenuBar(bar, kWidth, style);
  ASSERT_EQ(layout.entries.size(), 1u);
  const RECT fileBox = layout.entries[0].box;

  platform::Surface shown;
  ASSERT_TRUE(backend.ReadWindowPixels(w, &shown));
  ASSERT_EQ(shown.width(), kWidth);
  ASSERT_EQ(shown.height(), kHeight + style.barHeight);
  const platform::Pixel32 face = shown.at(kWidth - 2, 2);
  EXPECT_NE(face, kClient);
  EXPECT_EQ(shown.at(kWidth - 2, style.barHeight), kClient);
  EXPECT_GT(Ink(shown, fileBox, face, face), 10);  // "File" is written on the bar

  Click(id, Center(fileBox));
  platform::MenuPanel popup = platform::LayoutPopup(file, fileBox, false, SIZE{kWidth, kHeight + style.barHeight}, style);
  ASSERT_TRUE(backend.ReadWindowPixels(w, &shown));
  EXPECT_NE(shown.at(fileBox.left + 1, fileBox.top + 1), face);  // the open item is lit
  const RECT openRow = popup.entries[0].box;
  EXPECT_EQ(shown.at(openRow.right - 1, openRow.top + 1), face);  // the popup lies over the client area
  EXPECT_GT(Ink(shown, openRow, face, face), 10);
  EXPECT_TRUE(Received().empty());

  // The greyed item chooses nothing; the enabled one does, and the popup goes.
  Click(id, Center(popup.entries[2].box));
  EXPECT_TRUE(Received().empty());
  Click(id, Center(openRow));
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].message, UINT(WM_COMMAND));
  EXPECT_EQ(LOWORD(Received()[0].wParam), WORD(kOpen));
  ASSERT_TRUE(backend.ReadWindowPixels(w, &shown));
  EXPECT_EQ(shown.at(openRow.right - 1, openRow.top + 1), kClient);

  Received().clear();
  Click(id, POINT{30, style.barHeight + 40});
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].message, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(Received()[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(Received()[0].lParam), 40);

  DestroyWindow(w);
  platform::SetBackend(nullptr);
}
