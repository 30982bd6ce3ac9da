#pragma once
// The millisecond clock. GetTickCount wraps to 0 after 2^32 ms as on Windows: compare times as
// unsigned differences, `DWORD(now - start) >= wait`.

#include "platform/win/wintypes.h"

DWORD GetTickCount();
// Waits; the headless clock simply moves on (after letting any clock holder finish).
void Sleep(DWORD milliseconds);

namespace platform {

// True when a is later than b on the wrapping clock (within half its range).
constexpr bool TickIsAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// Threads that compute what happens at the current time of the virtual clock (an audio device
// draining in virtual time) hold it; the headless clock does not jump while it is held. The real
// clock ignores holds.
void HoldClock();
void ReleaseClock();
class ClockHold {
 public:
  ClockHold() { HoldClock(); }
  ~ClockHold() { ReleaseClock(); }
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;
};

}  // namespace platform
