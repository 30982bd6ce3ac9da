/*
 * Passes each clock call to the current back end, which decides how time is counted, waited for
 * and held.
 */
#include "platform/win/winclock.h"

#include "platform/backends/backend.h"

DWORD GetTickCount() { return platform::CurrentBackend().TickCountMs(); }

void Sleep(DWORD milliseconds) { platform::CurrentBackend().SleepMs(milliseconds); }

namespace platform {

void HoldClock() { CurrentBackend().HoldClock(); }
void ReleaseClock() { CurrentBackend().ReleaseClock(); }

}  // namespace platform
