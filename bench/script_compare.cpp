// The script engine against yabasic and Lua 5.4 on the same programs, timed in the same
// run. Peers run as processes; their start-up (an empty program) is subtracted.
#include <benchmark/benchmark.h>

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

// Our time for one program: scan and (unless compile only) run, best of three.
double OurTime(const Program& p) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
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
    best = std::min(best, Seconds(t0, t1));
  }
  return best;
}

double ProcessTime(const std::string& command, const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    int rc = std::system((command + " " + file + " >/dev/null 2>&1").c_str());
    auto t1 = Clock::now();
    if (rc != 0) return -1;
    best = std::min(best, Seconds(t0, t1));
  }
  return best;
}

double PeerTime(const char* peer, const std::string& text) {
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  bool isLua = std::string(peer) == "lua5.4";
  std::string file = dir + "/cv_script_bench" + (isLua ? ".lua" : ".yab");
  double empty = ProcessTime(peer, file, isLua ? "" : "\n");
  double t = ProcessTime(peer, file, text);
  if (t < 0 || empty < 0) return -1;
  return std::max(t - empty, 1e-6);
}

void Report(const Program& p, double ours) {
  for (const char* peer : {"yabasic", "lua5.4"}) {
    const std::string& text = std::string(peer) == "yabasic" ? p.yabasic : p.lua;
    double theirs = PeerTime(peer, text);
    if (theirs < 0 || ours <= 0) {
      std::printf("bench %s ratio=0 ours=%.1fms peer=%s:unavailable\n", p.name, ours * 1e3, peer);
      continue;
    }
    std::printf("bench %s ratio=%.2f ours=%.1fms peer=%s:%.1fms\n", p.name, theirs / ours, ours * 1e3, peer,
                theirs * 1e3);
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
  double ours = 0;
  for (auto _ : state) ours = OurTime(p);
  state.SetLabel(p.name);
  Report(p, ours);
}

}  // namespace

BENCHMARK(BM_ScriptVsPeers)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
