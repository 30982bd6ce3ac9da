/*
 * Turns mouse and key input from the back ends into queued window messages, and answers the
 * cursor, capture, focus and key state calls from one shared record. An input call first updates
 * the asynchronous key table and cursor position, then picks a target window and queues a message
 * along with that table. When the message is taken, OnInputMessageTaken copies the table it is
 * given into the synchronous one, which is why GetKeyState can lag behind GetAsyncKeyState.
 * Capture, focus and the pending press hold plain window handles, so ForgetInputWindow has to drop
 * them when a window goes away.
 */
#include "platform/win/wininput.h"

#include <array>
#include <cstdlib>
#include <map>

#include "platform/backends/backend.h"
#include "platform/win/win_internal.h"
#include "platform/win/winclock.h"

struct CursorObject {
  uintptr_t id;
};

namespace {

constexpr UINT kDoubleClickMs = 500;

struct Input {
  std::array<uint8_t, 256> async{};  // bit 7 down, bit 0 toggled
  std::array<uint8_t, 256> sync{};   // as of the last message taken
  POINT cursor{};
  HWND capture = nullptr;
  HWND focus = nullptr;
  HCURSOR current = nullptr;
  // Shows minus hides; the cursor is visible while this is 0 or more.
  int showCount = 0;
  // The last button press, for double clicks.
  bool havePress = false;
  platform::MouseButton pressButton = platform::MouseButton::Left;
  HWND pressWindow = nullptr;
  DWORD pressTime = 0;
  POINT pressPoint{};
  // Alt went down and no other key since: its release is a system key.
  bool altAlone = false;
};

Input& I() {
  static Input i;
  return i;
}

bool Down(UINT vk) { return (I().async[vk & 0xFF] & 0x80) != 0; }

WPARAM MouseKeyFlags() {
  WPARAM f = 0;
  if (Down(VK_LBUTTON)) f |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) f |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) f |= MK_MBUTTON;
  if (Down(VK_SHIFT)) f |= MK_SHIFT;
  if (Down(VK_CONTROL)) f |= MK_CONTROL;
  return f;
}

HWND MouseTarget(POINT screen) {
  // Capture overrides the window under the cursor, but only while its handle is still valid.
  if (I().capture && IsWindow(I().capture)) return I().capture;
  return WindowFromPoint(screen);
}

void QueueMouse(HWND target, UINT message, POINT screen) {
  POINT client = screen;
  ScreenToClient(target, &client);
  // The position is relative to the target's client area, so it can be negative under capture; the
  // WORD cast keeps the low 16 bits, so x = -5 travels as 0xFFFB.
  MSG msg{target, message, MouseKeyFlags(), MAKELPARAM(WORD(client.x), WORD(client.y)), GetTickCount(), screen};
  platform::detail::QueueInput(msg, I().async.data());
}

HCURSOR CursorFor(uintptr_t id, bool system) {
  // Kept for the whole run, as the system's cursors are.
  static auto* systemCursors = new std::map<uintptr_t, CursorObject*>;
  static auto* programCursors = new std::map<uintptr_t, CursorObject*>;
  // Separate tables keep a program cursor distinct from a system cursor of the same id; within a
  // table an id keeps giving the same handle, so handles can be compared.
  auto& table = system ? *systemCursors : *programCursors;
  auto it = table.find(id);
  if (it != table.end()) return it->second;
  auto* c = new CursorObject{id};
  table[id] = c;
  return c;
}

}  // namespace

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = I().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  I().cursor = POINT{x, y};
  platform::CurrentBackend().WarpCursor(I().cursor);
  return TRUE;
}

HWND SetCapture(HWND window) {
  HWND old = I().capture;
  if (!IsWindow(window)) return old;
  // Stored before the notice goes out, so a WM_CAPTURECHANGED handler that asks GetCapture sees
  // the new owner.
  I().capture = window;
  if (old && old != window && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(window));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = I().capture;
  // Cleared before sending, so a handler that calls ReleaseCapture again finds no capture and
  // sends no second notice.
  I().capture = nullptr;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return I().capture; }

HWND SetFocus(HWND window) {
  HWND old = I().focus;
  if (window && !IsWindow(window)) return nullptr;
  if (old == window) return old;
  if (window) SetActiveWindow(window);
  I().focus = window;
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, WPARAM(window), 0);
  // The WM_KILLFOCUS handler may have destroyed the window or moved the focus elsewhere; then this
  // notice would be untrue and is skipped.
  if (window && IsWindow(window) && I().focus == window) SendMessage(window, WM_SETFOCUS, WPARAM(old), 0);
  return old;
}

HWND GetFocus() { return I().focus; }

SHORT GetKeyState(int vk) {
  uint8_t s = I().sync[vk & 0xFF];
  // Bit 7 moves up to bit 15, which makes the SHORT negative while the key is down: 0x81 becomes
  // 0x8001.
  return SHORT(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT GetAsyncKeyState(int vk) { return SHORT((I().async[vk & 0xFF] & 0x80) ? 0x8000 : 0); }

UINT GetDoubleClickTime() { return kDoubleClickMs; }

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  uintptr_t id = uintptr_t(name);
  if (!instance) {
    // System ids run from IDC_ARROW (32512) to just past IDC_HAND (32649); other numbers give no
    // cursor.
    if (id < 32512 || id > 32651) return nullptr;
    return CursorFor(id, true);
  }
  return CursorFor(id, false);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = I().current;
  if (cursor != old) {
    I().current = cursor;
    // While the cursor is hidden the back end gets 0; the stored handle is shown once ShowCursor
    // brings the count back to 0.
    platform::CurrentBackend().SetCursorShape(I().showCount >= 0 ? platform::CursorId(cursor) : 0);
  }
  return old;
}

HCURSOR GetCursor() { return I().current; }

int ShowCursor(BOOL show) {
  int before = I().showCount;
  I().showCount += show ? 1 : -1;
  // Only crossing between -1 and 0 changes what is seen: going from 1 to 0 does not call the back
  // end, going from 0 to -1 hides the cursor.
  if ((before >= 0) != (I().showCount >= 0))
    platform::CurrentBackend().SetCursorShape(I().showCount >= 0 ? platform::CursorId(I().current) : 0);
  return I().showCount;
}

namespace platform {

uintptr_t CursorId(HCURSOR cursor) { return cursor ? cursor->id : 0; }

void InputMouseMove(POINT screen) {
  I().cursor = screen;
  HWND target = MouseTarget(screen);
  if (target) QueueMouse(target, WM_MOUSEMOVE, screen);
}

void InputMouseButton(MouseButton button, bool down, POINT screen) {
  Input& in = I();
  in.cursor = screen;
  UINT vk = button == MouseButton::Left ? VK_LBUTTON : button == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
  // A press flips the toggle bit and a release keeps it: 0x00 goes to 0x81, then 0x01, and the
  // next press gives 0x80.
  if (down) in.async[vk] = uint8_t((in.async[vk] ^ 1) | 0x80);
  else in.async[vk] &= 0x7F;
  HWND target = MouseTarget(screen);
  if (!target) return;
  UINT base = button == MouseButton::Left ? WM_LBUTTONDOWN : button == MouseButton::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (!down) {
    // The messages for a button are consecutive: WM_LBUTTONDOWN 0x0201, plus 1 for up (0x0202),
    // plus 2 for double click (0x0203).
    QueueMouse(target, base + 1, screen);
    return;
  }
  // The click's window is activated before the press is queued.
  if (HWND top = TopLevelOf(target); top && top != GetActiveWindow()) SetActiveWindow(top);
  DWORD now = GetTickCount();
  WindowObject* w = detail::Get(target);
  int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  // A double click needs the same button and window, a close time and place, and a class with
  // CS_DBLCLKS. The unsigned subtraction survives the tick count wrapping: a press at 0xFFFFFFF0
  // and one at 0x10 are 32 ms apart.
  bool dbl = in.havePress && in.pressButton == button && in.pressWindow == target &&
             DWORD(now - in.pressTime) <= kDoubleClickMs && std::abs(screen.x - in.pressPoint.x) <= slop &&
             std::abs(screen.y - in.pressPoint.y) <= slop && w && (w->windowClass.style & CS_DBLCLKS);
  if (dbl) {
    // Forgetting the press makes a third quick click an ordinary press instead of another double
    // click.
    in.havePress = false;
    QueueMouse(target, base + 2, screen);
    return;
  }
  in.havePress = true;
  in.pressButton = button;
  in.pressWindow = target;
  in.pressTime = now;
  in.pressPoint = screen;
  QueueMouse(target, base, screen);
}

void InputKey(UINT vk, bool down) {
  Input& in = I();
  vk &= 0xFF;
  // Read before the table changes; it tells a first press from an auto-repeat.
  bool wasDown = Down(vk);
  // Auto-repeat must not flip the toggle bit, or holding Caps Lock would switch it back and forth.
  if (down) in.async[vk] = uint8_t((wasDown ? in.async[vk] : (in.async[vk] ^ 1)) | 0x80);
  else in.async[vk] &= 0x7F;
  bool alt = Down(VK_MENU);
  bool ctrl = Down(VK_CONTROL);
  // Alt makes system keys unless Ctrl is down too (then it is AltGr-like); F10 is always one.
  bool system = (alt && !ctrl) || vk == VK_F10;
  if (vk == VK_MENU) {
    if (down && !wasDown) in.altAlone = true;
    // On release the Alt bit is already cleared, so the general test above cannot see it; altAlone
    // decides instead.
    system = down ? !ctrl : in.altAlone;
  } else if (down) {
    in.altAlone = false;
  }
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low bits are a repeat count of 1, bit 29 is Alt, bit 30 was down before, bit 31 is a
  // release. A first press gives 0x00000001, a repeat 0x40000001 and a release 0xC0000001.
  LPARAM lParam = 1;
  if (alt) lParam |= LPARAM(1) << 29;
  if (wasDown) lParam |= LPARAM(1) << 30;
  if (!down) lParam |= LPARAM(1) << 30 | LPARAM(1u << 31);
  // Without a valid focus window the key goes to the active window.
  HWND target = in.focus && IsWindow(in.focus) ? in.focus : GetActiveWindow();
  if (!target) return;
  MSG msg{target, message, WPARAM(vk), lParam, GetTickCount(), in.cursor};
  detail::QueueInput(msg, in.async.data());
}

void SetAsyncKeyDown(UINT vk, bool down) {
  uint8_t& s = I().async[vk & 0xFF];
  // Only the down bit changes; the toggle bit stays as it was.
  s = down ? uint8_t(s | 0x80) : uint8_t(s & 0x7F);
}

void OnInputMessageTaken(const MSG&, const uint8_t* keys) {
  // The caller must pass 256 readable bytes.
  std::copy(keys, keys + 256, I().sync.begin());
}

const uint8_t* AsyncKeyState() { return I().async.data(); }

void ResetInputForTests() {
  HCURSOR keep = nullptr;
  I() = Input{};
  I().current = keep;
}

namespace detail {

void ForgetInputWindow(HWND window) {
  Input& in = I();
  if (in.capture == window) in.capture = nullptr;
  if (in.focus == window) in.focus = nullptr;
  // Otherwise a later window with the same handle value could complete this window's double click.
  if (in.pressWindow == window) in.havePress = false;
}

}  // namespace detail

}  // namespace platform
