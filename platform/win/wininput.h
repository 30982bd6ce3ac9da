#pragma once
// Input: the cursor position, mouse capture, keyboard focus, key state, cursors; and the entry
// points through which the back ends (and scripted input) hand in device input, which becomes
// WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN... in the queue.

#include "platform/win/winkeys.h"
#include "platform/win/winwindow.h"

BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
// The key state as of the message last taken from the queue: bit 15 down, bit 0 toggled.
SHORT GetKeyState(int virtualKey);
// The key state now: bit 15 down.
SHORT GetAsyncKeyState(int virtualKey);
UINT GetDoubleClickTime();

// Cursor resource ids.
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCE(32515);
inline LPCSTR const IDC_UPARROW = MAKEINTRESOURCE(32516);
inline LPCSTR const IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline LPCSTR const IDC_NO = MAKEINTRESOURCE(32648);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCE(32649);

// A null instance gives the system cursors; an instance gives the program's cursors by id (the
// resource library's), each a distinct handle for its id. Names other than ids give none.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Returns the previous cursor; null hides it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);

namespace platform {

enum class MouseButton { Left, Right, Middle };

// Device input, in screen coordinates. Each call updates the asynchronous state at once and queues
// the messages for the window under the cursor (or the capture window, or the focus for keys).
void InputMouseMove(POINT screenPoint);
void InputMouseButton(MouseButton button, bool down, POINT screenPoint);
void InputKey(UINT virtualKey, bool down);
// Sets the asynchronous state of a key without a message (modifiers at window activation).
void SetAsyncKeyDown(UINT virtualKey, bool down);

// The cursor id of a cursor handle (IDC_ARROW's 32512, or a resource id), 0 for none.
uintptr_t CursorId(HCURSOR cursor);

// Called by the queue when it hands out an input message: the synchronous key state follows it.
void OnInputMessageTaken(const MSG& msg, const uint8_t* keyStateSnapshot);
// The current asynchronous key state, 256 bytes (bit 7 down, bit 0 toggled).
const uint8_t* AsyncKeyState();

void ResetInputForTests();

}  // namespace platform
