#include "platform/backends/headless/backend_headless.h"

#include "platform/audio.h"
#include "platform/win/winclock.h"

namespace platform {

HeadlessBackend::HeadlessBackend(SIZE screen, uint32_t clockStartMs) : screen_(screen), clock_(clockStartMs) {}

bool HeadlessBackend::WaitForHolders(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return holds_ == 0 || woken_; });
  bool woken = woken_;
  woken_ = false;
  return woken;
}

void HeadlessBackend::AdvanceTo(uint32_t tickMs) {
  if (TickIsAfter(tickMs, clock_.load())) clock_.store(tickMs);
}

// The virtual audio sink plays up to the clock. Called with the lock released: the sink may post
// position notices, and posting wakes this back end.
void HeadlessBackend::ClockMoved() { AdvanceAudioClock(clock_.load()); }

bool HeadlessBackend::WaitForEvents(bool hasDeadline, uint32_t deadlineMs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (WaitForHolders(lock)) return true;  // another thread posted: look at the queue first
    if (!hasDeadline) return false;
    AdvanceTo(deadlineMs);
  }
  ClockMoved();
  return true;
}

void HeadlessBackend::OnBusyPoll(bool hasDeadline, uint32_t deadlineMs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (WaitForHolders(lock) || !hasDeadline) return;
    AdvanceTo(deadlineMs);
  }
  ClockMoved();
}

void HeadlessBackend::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

void HeadlessBackend::HoldClock() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++holds_;
}

void HeadlessBackend::ReleaseClock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holds_ > 0) --holds_;
  }
  changed_.notify_all();
}

void HeadlessBackend::SleepMs(uint32_t milliseconds) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return holds_ == 0; });
    clock_.store(clock_.load() + milliseconds);
  }
  ClockMoved();
}

}  // namespace platform
