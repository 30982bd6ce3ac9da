#pragma once
// The headless back end: no display. A virtual screen (800x600 unless told otherwise), a
// virtual clock that starts at kHeadlessClockStartMs and jumps to each next deadline instead of
// waiting, and no user: boxes take their default buttons. Runs are reproducible bit for bit.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/backends/backend.h"

namespace platform {

// Not 0, so that code taking 0 for "never" is not fooled at start.
constexpr uint32_t kHeadlessClockStartMs = 1000000;

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(SIZE screen = SIZE{800, 600}, uint32_t clockStartMs = kHeadlessClockStartMs);

  const char* Name() const override { return "headless"; }
  bool IsHeadless() const override { return true; }
  uint32_t TickCountMs() override { return clock_.load(); }
  bool WaitForEvents(bool hasDeadline, uint32_t deadlineMs) override;
  void OnBusyPoll(bool hasDeadline, uint32_t deadlineMs) override;
  void Wake() override;
  void HoldClock() override;
  void ReleaseClock() override;
  void SleepMs(uint32_t milliseconds) override;
  SIZE ScreenSize() override { return screen_; }

  void SetClock(uint32_t tickMs) { clock_.store(tickMs); }

 private:
  // Waits until no thread holds the clock; true when a wake-up came meanwhile.
  bool WaitForHolders(std::unique_lock<std::mutex>& lock);
  void AdvanceTo(uint32_t tickMs);
  void ClockMoved();

  SIZE screen_;
  std::atomic<uint32_t> clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int holds_ = 0;
  bool woken_ = false;
};

}  // namespace platform
