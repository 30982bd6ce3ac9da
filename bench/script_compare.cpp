// The script engine against yabasic and Lua 5.4 on the same programs, timed in the same
// run on the same processor. Peers run as processes; their start-up (an empty program) is
// subtracted.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each time is the best of this many runs: the short programs take a few milliseconds.
constexpr int kRounds = 7;

struct Program {
  const char* name;
  std::string ours, yabasic, lua;
  bool compileOnly;
};

class SilentHost : public MySystemCONTEXT {
 public:
  void Print(const char*, int) override {}
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Our time for one run of a program: scan and (unless compile only) run.
double OurOnce(const Program& p) {
  SilentHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER runner(1);
  CodeBUFFER* image = nullptr;
  auto t0 = Clock::now();
  if (scanner.DoScan(p.ours.c_str(), &host, PGT_GLOBAL_DEF, &context, image) != SS_OK) return -1;
  if (!p.compileOnly) {
    runner.InitRunner(image, &host, &context);
    context.PrepareRunning(&runner);
    if (runner.DoRun(1) != SS_OK) return -1;
  }
  auto t1 = Clock::now();
  runner.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(image, 3);
  return Seconds(t0, t1);
}

double ProcessOnce(const std::string& command, const std::string& file) {
  auto t0 = Clock::now();
  int rc = std::system((command + " " + file + " >/dev/null 2>&1").c_str());
  auto t1 = Clock::now();
  return rc == 0 ? Seconds(t0, t1) : -1;
}

// Keeps this process, and the peers it starts, on the processor it is on, so that both sides
// are timed on the same one.
void StayOnThisProcessor() {
  int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Ours and the peers' runs alternate, each the best of kRounds; a peer's start-up (an empty
// program) is taken off its time.
void Report(const Program& p) {
  StayOnThisProcessor();
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const char* const peers[2] = {"yabasic", "lua5.4"};
  std::string files[2], empties[2];
  for (int k = 0; k < 2; ++k) {
    bool isLua = k == 1;
    files[k] = dir + "/cv_script_bench" + (isLua ? ".lua" : ".yab");
    empties[k] = dir + "/cv_script_bench_empty" + (isLua ? ".lua" : ".yab");
    std::ofstream(files[k], std::ios::binary) << (isLua ? p.lua : p.yabasic);
    std::ofstream(empties[k], std::ios::binary) << (isLua ? "" : "\n");
  }
  double ours = 1e30, theirs[2] = {1e30, 1e30}, empty[2] = {1e30, 1e30};
  bool failed[2] = {false, false};
  for (int round = 0; round < kRounds; ++round) {
    double t = OurOnce(p);
    ours = t < 0 ? -1 : std::min(ours, t);
    for (int k = 0; k < 2; ++k) {
      double e = ProcessOnce(peers[k], empties[k]), r = ProcessOnce(peers[k], files[k]);
      if (e < 0 || r < 0) failed[k] = true;
      empty[k] = std::min(empty[k], e);
      theirs[k] = std::min(theirs[k], r);
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (failed[k] || ours <= 0) {
      std::printf("bench %s ratio=0 ours=%.1fms peer=%s:unavailable\n", p.name, ours * 1e3, peers[k]);
      continue;
    }
    double peer = std::max(theirs[k] - empty[k], 1e-6);
    std::printf("bench %s ratio=%.2f ours=%.1fms peer=%s:%.1fms\n", p.name, peer / ours, ours * 1e3, peers[k],
                peer * 1e3);
  }
  std::fflush(stdout);
}

std::string CompileSource(int flavour) {
  // 10,000 lines over 100 variables; inside a never-called routine for the peers.
  std::string s = flavour == 1 ? "sub never()\n" : flavour == 2 ? "local function never()\n" : "";
  char line[128];
  for (int i = 0; i < 10000; ++i) {
    int a = i % 100, b = (i * 7) % 100;
    if (flavour == 0)
      std::snprintf(line, sizeof line, "v%d = v%d + %d * 2 - (v%d / 3)\n", a, b, i, a);
    else if (flavour == 1)
      std::snprintf(line, sizeof line, "v%d = v%d + %d * 2 - (v%d / 3)\n", a, b, i, a);
    else
      std::snprintf(line, sizeof line, "v%d = v%d + %d * 2 - (v%d / 3)\n", a, b, i, a);
    s += line;
  }
  s += flavour == 1 ? "end sub\n" : flavour == 2 ? "end\n" : "";
  return s;
}

const Program kPrograms[] = {
    {"script_arith_loop",
     "s = 0\nFOR i = 1 TO 10000000\n  s = s + i * 2 - 1\nNEXT\nPRINT s\n",
     "s = 0\nfor i = 1 to 10000000\n  s = s + i * 2 - 1\nnext i\nprint s\n",
     "local s = 0\nfor i = 1, 10000000 do\n  s = s + i * 2 - 1\nend\nprint(s)\n", false},
    {"script_array_2d",
     "DIM a(1000, 1000)\nFOR i = 1 TO 1000\n  FOR j = 1 TO 1000\n    a(i, j) = i + j\n  NEXT\nNEXT\nPRINT a(1000, 1000)\n",
     "dim a(1000, 1000)\nfor i = 1 to 1000\n  for j = 1 to 1000\n    a(i, j) = i + j\n  next j\nnext i\nprint a(1000, 1000)\n",
     "local a = {}\nfor i = 1, 1000 do\n  local r = {}\n  a[i] = r\n  for j = 1, 1000 do\n    r[j] = i + j\n  end\nend\n"
     "print(a[1000][1000])\n",
     false},
    {"script_string_append",
     "s$ = \"\"\nFOR i = 1 TO 100000\n  s$ = s$ + \"x\"\nNEXT\nPRINT Len(s$)\n",
     "s$ = \"\"\nfor i = 1 to 100000\n  s$ = s$ + \"x\"\nnext i\nprint len(s$)\n",
     "local s = \"\"\nfor i = 1, 100000 do\n  s = s .. \"x\"\nend\nprint(#s)\n", false},
    {"script_function_calls",
     "FUNCTION F(x)\n  F = x + 1\nEND FUNCTION\ns = 0\nFOR i = 1 TO 100000\n  s = F(s)\nNEXT\nPRINT s\n",
     "sub f(x)\n  return x + 1\nend sub\ns = 0\nfor i = 1 to 100000\n  s = f(s)\nnext i\nprint s\n",
     "local function f(x)\n  return x + 1\nend\nlocal s = 0\nfor i = 1, 100000 do\n  s = f(s)\nend\nprint(s)\n", false},
    {"script_compile_10000_lines", CompileSource(0), CompileSource(1), CompileSource(2), true},
};

void BM_ScriptVsPeers(benchmark::State& state) {
  const Program& p = kPrograms[state.range(0)];
  InitBuiltinModule();
  SetScriptHostContext(nullptr, nullptr, nullptr);
  for (auto _ : state) Report(p);
  state.SetLabel(p.name);
}

}  // namespace

BENCHMARK(BM_ScriptVsPeers)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
