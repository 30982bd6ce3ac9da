#pragma once
// The player window's clock: the system tick count less the time spent paused, standing still
// while paused. Every play-time value is on this clock, in ms, and wraps like the tick count.

#include <cstdint>

// The player clock ticks every 20 ms (the player window's timer).
constexpr uint32_t kPlayTimerMs = 20;

struct PlayCLOCK {
  bool paused = false;
  uint32_t pause_tick = 0;  // tick count when the pause began
  uint32_t clock_base = 0;  // paused time accumulated

  uint32_t Now(uint32_t tick_count) const { return (paused ? pause_tick : tick_count) - clock_base; }
  void Pause(uint32_t tick_count) {
    if (paused) return;
    pause_tick = tick_count;
    paused = true;
  }
  void Resume(uint32_t tick_count) {
    if (!paused) return;
    clock_base += tick_count - pause_tick;
    paused = false;
  }
};

// The early-tick rule: a tick less than 20 ms after the last full tick only moves the reference
// time back by the difference, so that the next one finds a larger difference. True when the
// tick is to run in full (a difference of 0 or less, after the clock went back, runs too).
inline bool TickIsDue(uint32_t now, int32_t* last_tick) {
  int32_t d = int32_t(now - uint32_t(*last_tick));
  if (d > 0 && d < int32_t(kPlayTimerMs)) {
    *last_tick = int32_t(uint32_t(*last_tick) - uint32_t(d));
    return false;
  }
  return true;
}
