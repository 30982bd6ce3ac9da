#pragma once
// The window-message queue of the user-interface thread: posted and sent messages, device input,
// WM_QUIT, then WM_PAINT and WM_TIMER made on demand, in that order of priority.

#include <functional>

#include "platform/win/winmessages.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Thread-safe: any thread may post (the MP3 library's decode threads do). A window that does not
// exist makes it fail; a null window posts a message to the thread itself.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once on the user-interface thread; from another thread it waits
// until that thread takes the message from its queue.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// filterMin = filterMax = 0 takes every message; a null window every window. WM_QUIT comes through
// any filter.
BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a message; 0 for WM_QUIT, -1 for a wait that nothing could ever end.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL WaitMessage();
// Makes WM_CHAR from key-down messages of printable keys (posted behind the key message).
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (or a WM_TIMER's timer procedure) and returns its result.
LRESULT DispatchMessage(const MSG* msg);
// The time and cursor position of the last message taken from the queue.
DWORD GetMessageTime();
DWORD GetMessagePos();
// TRUE when mouse or key input is waiting.
BOOL GetInputState();

// Timers: a window timer replaces the window's timer of the same id; a thread timer (null window)
// gets a new id. Intervals below 10 ms are taken as 10. WM_TIMER is made when the timer is due
// and no other message is waiting; its next time is counted from when it was taken.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT intervalMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

namespace platform {

// The idle pass: called once after each burst of messages, when the queue has run dry, with the
// idle count (0: every burst starts counting again). The application broadcasts its 0x600 from it.
using IdleHandler = std::function<BOOL(LONG idleCount)>;
void SetIdleHandler(IdleHandler handler);

// The application's message loop: takes and dispatches messages, with one idle pass after each
// burst, until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Ends the run at a given clock time: once every message due by then has been handled, `atEnd`
// runs (it usually closes the main window). One end at a time; a new call replaces it.
void SetRunEnd(uint32_t endTickMs, std::function<void()> atEnd);
void ClearRunEnd();

// The earliest time at which a timer, a scripted event or the run end is due; false when none.
bool NextDeadline(uint32_t* tickMs);

// Forgets every message, timer and window: a fresh platform for the next test.
void ResetQueueForTests();

}  // namespace platform
