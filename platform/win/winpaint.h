#pragma once
// Invalid areas and painting: InvalidateRect collects the area to repaint, WM_PAINT is made from
// it when no other message is waiting, and BeginPaint/EndPaint hand out a device context clipped
// to it and validate it.

#include "platform/win/winwindow.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;  // the bounding rectangle of the invalid area, client coordinates
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// A null rectangle means the whole client area; a null window every window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Sends WM_PAINT at once when the window has an invalid area.
BOOL UpdateWindow(HWND window);
// FALSE when nothing is invalid; the bounding rectangle otherwise.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A device context on the whole client area (null window: the screen).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

namespace platform {

// How the GDI layer makes the device contexts of windows: it installs these once, at start-up.
// Without them BeginPaint and GetDC hand out null device contexts (the pixels are still reachable
// through GetWindowSurface).
struct WindowDcHooks {
  // A device context drawing on `target`, clipped to `clip` (target coordinates).
  HDC (*create)(Surface* target, const RECT& clip) = nullptr;
  void (*destroy)(HDC dc) = nullptr;
  // Fills a rectangle with a brush (the class background in WM_ERASEBKGND).
  void (*fillRect)(HDC dc, const RECT& rect, HBRUSH brush) = nullptr;
};
void SetWindowDcHooks(const WindowDcHooks& hooks);

// The pixels GetDC(nullptr) draws on: the screen's size, never shown.
Surface* ScreenSurface();

// The window the queue should send WM_PAINT to next (the oldest with an invalid area), or null.
HWND NextWindowToPaint(HWND filterWindow);

}  // namespace platform
