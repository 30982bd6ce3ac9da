#pragma once
// Timing helpers shared by the benchmarks that compare with a peer in the same run.

#include <algorithm>
#include <chrono>

// The best wall time of `runs` calls of fn, in milliseconds.
template <typename Fn>
double BestMs(int runs, Fn fn) {
  double best = 1e30;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}
