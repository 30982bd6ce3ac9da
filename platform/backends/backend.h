#pragma once
// The one narrow interface between the Windows-shaped platform layer and the machine: a clock,
// waiting for input, device input, the pixels of top-level windows, and the few modal things a
// user must answer. The SDL2 back end has a real window; the headless one a virtual screen and a
// virtual clock.

#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/win/wintypes.h"

namespace platform {

// What an open-file (or save) dialog asks for.
struct OpenFileRequest {
  std::string title;
  std::vector<std::string> patterns;  // of the chosen filter entry ("*.cvt"...)
  std::string folder;                 // where to start, a native path; empty: the current folder
  std::string fileName;               // the name offered (save)
  bool save = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const char* Name() const = 0;
  virtual bool IsHeadless() const { return false; }

  // The 32-bit millisecond clock behind GetTickCount. Callable from any thread.
  virtual uint32_t TickCountMs() = 0;

  // Blocks until device input may be waiting, another thread posted (Wake), or the clock reaches
  // deadlineMs when hasDeadline. The headless clock jumps to the deadline instead of waiting.
  // Returns false when nothing can ever end the wait (no deadline and no other source).
  virtual bool WaitForEvents(bool hasDeadline, uint32_t deadlineMs) = 0;
  // Called when a poll of the queue came back empty twice in a row (a busy wait): the headless
  // clock moves on to the next deadline, a real clock needs nothing.
  virtual void OnBusyPoll(bool hasDeadline, uint32_t deadlineMs) {}
  // Ends a WaitForEvents early. Thread-safe.
  virtual void Wake() = 0;
  // Sleep: the real clock waits, the headless one moves on by that much.
  virtual void SleepMs(uint32_t milliseconds) = 0;
  // See platform::HoldClock (platform/win/winclock.h). Thread-safe.
  virtual void HoldClock() {}
  virtual void ReleaseClock() {}
  // Feeds waiting device input to the platform's input functions (platform/win/wininput.h).
  virtual void PollInput() {}

  // The screen the windows live on.
  virtual SIZE ScreenSize() = 0;

  // Top-level windows: the back end shows them as the platform describes them.
  virtual void OnWindowCreated(HWND window) {}
  virtual void OnWindowDestroyed(HWND window) {}
  // Position, size, style, caption, visibility or Z order changed.
  virtual void OnWindowChanged(HWND window) {}
  // The composed client area of a top-level window after a repaint.
  virtual void Present(HWND window, const Surface& clientArea) {}

  // The cursor shape by cursor resource id (IDC_ARROW...), or none when hidden.
  virtual void SetCursorShape(uintptr_t cursorId) {}
  // Moves the system cursor (screen coordinates).
  virtual void WarpCursor(POINT screenPoint) {}

  // A message box nobody answered from the script: IDOK, IDYES... of the user's choice, or 0 to
  // take the box's default button.
  virtual int AskMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) { return 0; }
  // An open-file dialog nobody answered: the chosen path, or false when cancelled.
  virtual bool AskOpenFile(HWND owner, const OpenFileRequest& request, std::string* path) { return false; }
  // A text prompt nobody answered: one answer per prompt, or false when cancelled.
  virtual bool AskTexts(HWND owner, const std::vector<std::string>& prompts, std::vector<std::string>* answers) {
    return false;
  }
};

// The back end in use; the platform starts with a headless one until the program picks.
Backend& CurrentBackend();
// Installs a back end (the platform does not own it). Call before any window exists.
void SetBackend(Backend* backend);

}  // namespace platform
