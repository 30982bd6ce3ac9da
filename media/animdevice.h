#pragma once
// What the FLC and GIF animation devices share: the media-control numbers of their operation
// set, the 20 slots with their windows and destination rectangles, the one 60 ms timer per
// player with its busy counter and round-robin index, and the window class each player draws
// its own windows with. Everything runs on the user-interface thread.

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

// Flags of the operation set.
constexpr uint32_t kAnimNotify = 1;
constexpr uint32_t kAnimWait = 2;
constexpr uint32_t kAnimFrom = 4;
constexpr uint32_t kAnimTo = 8;
constexpr uint32_t kAnimSeekToStart = 0x100;
constexpr uint32_t kAnimSeekToEnd = 0x200;
constexpr uint32_t kAnimWhereSource = 0x20000;
constexpr uint32_t kAnimWhereDestination = 0x40000;
constexpr uint32_t kAnimOwnWindow = 0x100;  // Open: the device makes its own child window
// Status items and mode values.
constexpr uint32_t kAnimStatusLength = 1;
constexpr uint32_t kAnimStatusPosition = 2;
constexpr uint32_t kAnimStatusMode = 4;
constexpr uint32_t kAnimModeStop = 525;
constexpr uint32_t kAnimModePlay = 526;
// Error results (0 is success).
constexpr int kAnimErrorInvalidDevice = 257;
constexpr int kAnimErrorUnrecognizedCommand = 261;
constexpr int kAnimErrorFileNotFound = 275;
constexpr int kAnimErrorDeviceNotReady = 276;
constexpr int kAnimErrorOutOfRange = 282;
constexpr int kAnimErrorInvalidFile = 296;
constexpr int kAnimErrorNoWindow = 346;
// End notice values (wParam of MM_MCINOTIFY).
constexpr WPARAM kAnimNotifySuccessful = 1;
constexpr WPARAM kAnimNotifyFailure = 8;

constexpr int kAnimSlots = 20;
constexpr UINT kAnimTimerMs = 60;
constexpr uint32_t kFlcDeviceBase = 0x8000;
constexpr uint32_t kGifDeviceBase = 0x9000;

// The part of a slot that does not depend on the reader; the reader's side comes in through
// the virtual steps.
struct AnimSLOT {
  virtual ~AnimSLOT() = default;
  // The timer step: whether the slot plays, and a paused slot's clock, so that it builds up
  // no lateness.
  virtual bool Playing() const = 0;
  virtual void RestartFrameTime() = 0;
  // Decodes the frames that are due and posts the end notice to `notify` (with `device`) when
  // the play ends; returns the changed area in frame pixels.
  virtual RECT Advance(uint32_t device) = 0;
  // Update: false while there is nothing to draw; the reader's own device-context settings;
  // the drawing of `source` (frame pixels) into `destination`.
  virtual bool ReadyToDraw() { return true; }
  virtual void SetUpDc(HDC) {}
  virtual void Draw(HDC dc, const RECT& destination, const RECT& source) = 0;
  bool ownWindowFlag = false;
  HWND parent = nullptr;
  HWND notify = nullptr;
  HWND window = nullptr;  // drawn into: own or attached
  HWND ownWindow = nullptr;
  DWORD style = 0;
  int32_t from = 0, to = 0;
  RECT destination{};
  int frameWidth = 0, frameHeight = 0;
};

// One player's slots, timer and window class.
class AnimSLOTS {
 public:
  using UpdatePROC = int (*)(int slot, HDC dc, const RECT* clip);

  AnimSLOTS(const char* className, uint32_t deviceBase, UpdatePROC update, TIMERPROC timer)
      : className_(className), deviceBase_(deviceBase), update_(update), timer_(timer) {}

  AnimSLOT* Find(int slot) const { return slot >= 0 && slot < kAnimSlots ? slots_[slot] : nullptr; }
  int FreeSlot() const;
  // Takes the slot (made by the player) into the table; the count of open slots grows.
  void Install(int slot, AnimSLOT* s);
  // Destroys the own window, frees the slot; the last close stops the timer.
  void Remove(int slot);
  bool MakeOwnWindow(int slot, AnimSLOT* s);
  // An own window that was destroyed is made again (before play); false if that fails.
  bool KeepOwnWindow(int slot, AnimSLOT* s);
  void StartTimer();
  bool IsTimer(UINT_PTR id) const { return id == timerId_; }
  uint32_t DeviceId(int slot) const { return deviceBase_ + uint32_t(slot); }

  // A frame rectangle in the destination; none means the whole destination.
  static RECT MapFrameRect(const AnimSLOT& s, const RECT* frame);
  // Draws the frame area (or the whole client area) again in the slot's window.
  void RepaintWindow(int slot, const RECT* frame);
  // Sends 0x4C8 with the mapped rectangle to the notify window.
  void SendFrameNotice(int slot, const RECT* frame);

  // The operations both devices carry out alike. Open's tail takes a slot whose reader is open
  // and whose frame size is set: on failure the slot is deleted.
  int Open(int index, AnimSLOT* s, uint32_t flags, DWORD style, HWND parent, int* slot);
  int Close(int slot);
  int Where(int slot, RECT* rect, uint32_t flags) const;
  int Put(int slot, const RECT* rect, uint32_t flags);
  int Update(int slot, HDC dc, const RECT* clip) const;
  int Window(int slot, HWND window, int16_t showCommand, const char* caption);
  int GetHwnd(int slot, HWND* window) const;
  // Play's start once the first frame (`first`) is decoded and the slot marked playing: shows it,
  // and with kAnimNotify takes `notify`, starts the timer and tells it. Null when the notify
  // window closed the slot meanwhile.
  AnimSLOT* StartPlay(int slot, const RECT& first, uint32_t flags, HWND notify);
  // One timer step for the next playing slot, round robin.
  void TimerStep();

 private:
  // The timer step's guard against running inside itself (0x4C8 lets the notify window run).
  bool Enter() { return busy_++ == 0; }
  void Leave() { --busy_; }
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool RegisterClassOnce();

  const char* className_;
  uint32_t deviceBase_;
  UpdatePROC update_;
  TIMERPROC timer_;
  AnimSLOT* slots_[kAnimSlots] = {};
  UINT_PTR timerId_ = 0;
  int openCount_ = 0;
  int busy_ = 0;
  int roundRobin_ = 0;
  bool classRegistered_ = false;
};
