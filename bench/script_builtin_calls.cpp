// The cost of a call of a page and a property built-in (through the host context to a window)
// against a call of an empty script FUNCTION taking the same arguments, both 100,000 times in
// a loop, in the same run; and a declared library function (the C library's pow) called from a
// script against the same function called directly through libffi, per call.
#include <benchmark/benchmark.h>
#include <ffi.h>

#include <cmath>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"
#include "script/playframe_services.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

class SilentHost : public MySystemCONTEXT {
 public:
  void Print(const char*, int) override {}
};

// A window with one page holding one object whose integer properties read 7.
class BenchWindow : public PlayFrameSERVICES {
 public:
  uint32_t GetPlayTime() override { return 0; }
  void PrintText(const char*, int) override {}
  int RunInputDialog(PgmInputDLG&) override { return 0; }
  std::string PageName(PlayPAGE*, bool, bool) override { return "Page"; }
  PlayNODE* ResolveObject(PlayPAGE*, int32_t position, const char*) override {
    return position == 1 ? reinterpret_cast<PlayNODE*>(this) : nullptr;
  }
  int GetProperty(PlayNODE*, const char*, int kind, int32_t* i, double* d, std::string*) override {
    *i = 7;
    *d = 7;
    return kind == 1 || kind == 2;
  }
};

double RunOnce(const std::string& program) {
  SilentHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER runner(1);
  BenchWindow window;
  CodeBUFFER* image = nullptr;
  if (scanner.DoScan(program.c_str(), &host, PGT_GLOBAL_DEF, &context, image) != SS_OK) return -1;
  SetScriptHostContext(&window, reinterpret_cast<PlayPAGE*>(&window), nullptr);
  runner.InitRunner(image, &host, &context);
  context.PrepareRunning(&runner);
  const auto t0 = Clock::now();
  const int status = runner.DoRun(1);
  const auto t1 = Clock::now();
  EndScriptHostContext();
  runner.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(image, 3);
  return status == SS_OK ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void Report(const char* name, const std::string& ours, const std::string& peer) {
  double a = 1e9, b = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    a = std::min(a, RunOnce(ours));
    b = std::min(b, RunOnce(peer));
  }
  if (a <= 0 || b <= 0) {
    std::printf("bench %s ratio=0 ours=failed peer=empty_function:failed\n", name);
    return;
  }
  std::printf("bench %s ratio=%.2f ours=%.1fms peer=empty_function:%.1fms\n", name, b / a, a * 1e3, b * 1e3);
  std::fflush(stdout);
}

// 100,000 calls of pow through a prepared libffi call interface.
double DirectFfiOnce() {
  ffi_cif cif;
  ffi_type* types[2] = {&ffi_type_double, &ffi_type_double};
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_double, types) != FFI_OK) return -1;
  auto* fn = reinterpret_cast<double (*)(double, double)>(static_cast<double (*)(double, double)>(&std::pow));
  volatile double sink = 0;
  const auto t0 = Clock::now();
  for (int i = 1; i <= 100000; ++i) {
    double x = i, y = 0.5, r = 0;
    void* args[2] = {&x, &y};
    ffi_call(&cif, FFI_FN(fn), &r, args);
    sink = sink + r;
  }
  const auto t1 = Clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

// Ours: the script loop calling the declared function less the same loop assigning the same
// arguments' expression without a call, so that what is timed is the call itself (arguments,
// the library call and the result cell).
void ReportNative() {
  const std::string program =
      "DECLARE FUNCTION pow LIB \"msvcrt.dll\" (x AS DOUBLE, y AS DOUBLE) AS DOUBLE\n"
      "DIM r AS DOUBLE\nFOR i = 1 TO 100000\n  r = pow(i, 0.5)\nNEXT\n";
  const std::string loopOnly = "DIM r AS DOUBLE\nFOR i = 1 TO 100000\n  r = i\nNEXT\n";
  double withCall = 1e9, loop = 1e9, b = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    withCall = std::min(withCall, RunOnce(program));
    loop = std::min(loop, RunOnce(loopOnly));
    b = std::min(b, DirectFfiOnce());
  }
  const double a = withCall - loop;
  if (withCall <= 0 || loop <= 0 || a <= 0 || b <= 0) {
    std::printf("bench script_declared_native_calls ratio=0 ours=failed peer=libffi:failed\n");
    return;
  }
  std::printf("bench script_declared_native_calls ratio=%.2f ours=%.1fns peer=libffi:%.1fns\n", b / a, a * 1e4,
              b * 1e4);
  // For scale: the same call of an empty script FUNCTION taking two DOUBLEs, measured the same way.
  const std::string function =
      "FUNCTION F(x AS DOUBLE, y AS DOUBLE) AS DOUBLE\nEND FUNCTION\n"
      "DIM r AS DOUBLE\nFOR i = 1 TO 100000\n  r = F(i, 0.5)\nNEXT\n";
  double f = 1e9;
  for (int round = 0; round < kRounds; ++round) f = std::min(f, RunOnce(function));
  if (f > loop)
    std::printf("bench script_declared_native_vs_function ratio=%.2f ours=%.1fns peer=empty_function:%.1fns\n",
                (f - loop) / a, a * 1e4, (f - loop) * 1e4);
  std::fflush(stdout);
}

void BM_BuiltinCalls(benchmark::State& state) {
  InitBuiltinModule();
  const std::string loop = "FOR i = 1 TO 100000\n";
  for (auto _ : state) {
    Report("script_page_builtin_calls", "DIM s AS STRING\n" + loop + "  s = GetCurPageName(0)\nNEXT\n",
           "FUNCTION F(x AS INTEGER) AS STRING\nEND FUNCTION\nDIM s AS STRING\n" + loop + "  s = F(0)\nNEXT\n");
    Report("script_property_builtin_calls", "DIM v AS INTEGER\n" + loop + "  r = GetProp(1, \"Left\", v)\nNEXT\n",
           "FUNCTION G(o AS INTEGER, n AS STRING, v AS INTEGER) AS INTEGER\nEND FUNCTION\nDIM v AS INTEGER\n" + loop +
               "  r = G(1, \"Left\", v)\nNEXT\n");
    ReportNative();
  }
}

}  // namespace

BENCHMARK(BM_BuiltinCalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
