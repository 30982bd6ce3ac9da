/*
 * Draws through GetDC and BeginPaint, then reads the window's surface to see which pixels each
 * context could change.
 */
#include "platform_fixture.h"
#include "platform/gdi/gdi.h"

using WindowDcTest = PlatformTest;

TEST_F(WindowDcTest, WindowContextsDrawOnTheClientSurfaceClippedToTheArea) {
  HWND w = MakeWindow(0, 0, 8, 6);
  platform::GetWindowSurface(w)->Fill(0xFFFFFF);
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 8, 6};
  FillRect(dc, &all, red);
  ReleaseDC(w, dc);
  EXPECT_EQ(platform::GetWindowSurface(w)->at(7, 5), 0xFF0000u);

  // BeginPaint clips to the invalid area.
  platform::GetWindowSurface(w)->Fill(0xFFFFFF);
  Drain();
  RECT part{2, 1, 4, 3};
  InvalidateRect(w, &part, FALSE);
  PAINTSTRUCT ps;
  HDC pdc = BeginPaint(w, &ps);
  ASSERT_NE(pdc, nullptr);
  FillRect(pdc, &all, red);
  EndPaint(w, &ps);
  // The right and bottom edges of a RECT are exclusive: {2, 1, 4, 3} covers x 2 to 3 and y 1 to 2,
  // so (4, 3) stays white.
  EXPECT_EQ(platform::GetWindowSurface(w)->at(2, 1), 0xFF0000u);
  EXPECT_EQ(platform::GetWindowSurface(w)->at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(platform::GetWindowSurface(w)->at(4, 3), 0xFFFFFFu);
  DeleteObject(red);
}
