// Math built-ins. They leave no error state behind: a domain error gives the library's NaN
// or infinity as the result and nothing else.
#include <cmath>
#include <ctime>

#include "script/builtins.h"

namespace {
double Arg(VALUE** args, int i) { return args[i]->d; }

// Scales the magnitude by about 429.5 and keeps the low 32 bits of the whole part, so 1.0 gives
// seed 429 and the sign of x has no effect.
uint32_t SeedOf(double x) {
  double p = std::floor(std::fabs(x) * 4294967295.0 * 0.0000001);
  // Written as a negated test so that NaN, which fails each comparison, also lands here with
  // infinity and huge values; converting those to uint64_t would be undefined.
  if (!(p < 18446744073709551616.0)) return uint32_t(UINT64_MAX);
  return uint32_t(uint64_t(p));
}
}  // namespace

ScriptRandom& GetScriptRandom() {
  static ScriptRandom random;
  return random;
}

// Steps a 64-bit linear congruential generator that wraps modulo 2^64, then returns 31 bits from
// the upper half, where such generators mix better than in the low bits.
uint32_t ScriptRandom::Draw() {
  constexpr uint64_t kMultiplier = (uint64_t(346) << 32) + 20021;
  state = state * kMultiplier + 1;
  return uint32_t(state >> 32) & 0x7FFFFFFF;
}

// The remainder is 0 to 32766, so the value can be 0 but stays below 1.
double ScriptRandom::DrawValue() { return double(Draw() % 32767) / 32767.0; }

CV_BUILTIN(Abs) {
  double x = Arg(args, 0);
  return NewDoubleResult(x >= 0 ? x : -x);
}
CV_BUILTIN(Atn) { return NewDoubleResult(std::atan(Arg(args, 0))); }
CV_BUILTIN(Cos) { return NewDoubleResult(std::cos(Arg(args, 0))); }
CV_BUILTIN(Exp) { return NewDoubleResult(std::exp(Arg(args, 0))); }
CV_BUILTIN(Fix) { return NewIntResult(DoubleToIntClamped(Arg(args, 0))); }
CV_BUILTIN(Int) {
  double x = Arg(args, 0);
  // Lowers negative fractions before the conversion to an integer: -2.5 is passed on as -3.5,
  // while -3 goes through unchanged.
  if (x < 0 && x != std::floor(x)) x -= 1;
  return NewIntResult(DoubleToIntClamped(x));
}
CV_BUILTIN(Log) { return NewDoubleResult(std::log(Arg(args, 0))); }
CV_BUILTIN(Sgn) {
  double x = Arg(args, 0);
  // NaN fails both tests and so gives -1.
  return NewIntResult(x > 0 ? 1 : x == 0 ? 0 : -1);
}
CV_BUILTIN(Sin) { return NewDoubleResult(std::sin(Arg(args, 0))); }
CV_BUILTIN(Sqr) { return NewDoubleResult(std::sqrt(Arg(args, 0))); }
CV_BUILTIN(Tan) { return NewDoubleResult(std::tan(Arg(args, 0))); }

CV_BUILTIN(Randomize) {
  double x = Arg(args, 0);
  ScriptRandom& r = GetScriptRandom();
  r.Seed(SeedOf(x));
  // Draws once so that Rnd(0) has a value to repeat; the next positive Rnd therefore gives the
  // second value of the sequence.
  r.last = float(r.DrawValue());
  r.seeded = true;
  return NewDoubleResult(x);
}

CV_BUILTIN(Rnd) {
  double x = Arg(args, 0);
  ScriptRandom& r = GetScriptRandom();
  // Seeding from the local time of day comes before the test for 0, so a first call of Rnd(0)
  // already has a last value to return.
  if (!r.seeded) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    r.Seed(uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
    r.last = float(r.DrawValue());
    r.seeded = true;
  }
  if (x == 0) return NewDoubleResult(double(r.last));
  // Reseeding before the draw makes the same negative argument return the same value each time.
  if (x < 0) r.Seed(SeedOf(-x));
  double v = r.DrawValue();
  r.last = float(v);
  return NewDoubleResult(v);
}
