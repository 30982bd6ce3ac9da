#pragma once
// What the window, queue and input parts of the platform share. Not for use outside platform/.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/win/winwindow.h"

struct WindowObject {
  uint64_t sequence = 0;  // creation order
  WNDCLASS windowClass{};
  std::string className;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;        // child windows only
  HWND owner = nullptr;         // top-level windows created with a parent
  std::vector<HWND> children;   // top of the Z order first
  RECT windowRect{};            // screen (top-level) or parent client coordinates (child)
  std::string text;
  HMENU menu = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extraBytes;
  platform::Surface surface;    // the client area
  bool hasInvalid = false;
  RECT invalid{};               // bounding rectangle, client coordinates
  bool eraseNeeded = false;
  bool painting = false;
  bool destroying = false;
};

namespace platform::detail {

WindowObject* Get(HWND window);  // null when the window does not exist
// Client size from the window rectangle and style.
SIZE ClientSize(const WindowObject& w);
// Every live top-level window, top of the Z order first.
const std::vector<HWND>& TopLevelZOrder();

// Queue hooks used by the window and input parts.
void QueueInput(const MSG& msg, const uint8_t* keyStateSnapshot);
void RemoveMessagesOf(HWND window);
void KillTimersOf(HWND window);
void ForgetInputWindow(HWND window);
void WakeQueue();

// The menu bar field of a top-level window (the menu part sets it through SetMenu).
void SetWindowMenuField(HWND window, HMENU menu);
HMENU WindowMenuField(HWND window);

}  // namespace platform::detail

namespace platform {
// WM_ERASEBKGND's default: fills the client area with the class brush; false without one.
bool EraseWithClassBrush(HWND window, HDC dc);
}  // namespace platform
