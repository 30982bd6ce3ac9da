// cvbasic FILE: runs a script file as a title-wide script. PRINT goes to standard output,
// INPUT reads standard input (one answer per line; an empty line keeps the default).
// Exit status 0 when the run ends with 0x4000 or 0x4001; otherwise 1 and
// "status 0xNNNN line N" on standard error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"

namespace {

class ConsoleHost : public MySystemCONTEXT {
 public:
  void Print(const char* text, int newline) override {
    std::fputs(text, stdout);
    if (newline) std::fputc('\n', stdout);
  }
  int AskInput(const char* const* prompts, const char* const* defaults, char** answers, int count) override {
    for (int i = 0; i < count; ++i) {
      if (prompts[i]) std::fputs(prompts[i], stdout);
      std::fputs("? ", stdout);
      std::fflush(stdout);
      std::string line;
      if (!std::getline(std::cin, line)) {
        for (int k = 0; k < i; ++k) {
          ScriptStrFree(answers[k]);
          answers[k] = nullptr;
        }
        return 0;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) line = defaults[i];
      answers[i] = ScriptStrNew(line.data(), line.size());
    }
    return 1;
  }
};

int Fail(int status, int line) {
  std::fflush(stdout);
  std::fprintf(stderr, "status 0x%04X line %d\n", status, line);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cvbasic FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cvbasic: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The source ends at its first NUL, as script text does.
  source = source.c_str();

  InitBuiltinModule();
  SetScriptHostContext(nullptr, nullptr, nullptr);
  ConsoleHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER runner(1);
  CodeBUFFER* image = nullptr;
  int status = scanner.DoScan(source.c_str(), &host, PGT_GLOBAL_DEF, &context, image);
  if (status != SS_OK) return Fail(status, scanner.nLine());
  runner.InitRunner(image, &host, &context);
  context.PrepareRunning(&runner);
  host.runner = &runner;
  status = runner.DoRun(1);
  int line = runner.nLine();
  if (status != SS_OK && status != SS_STOP && host.errorRunner) line = host.errorRunner->nLine();
  host.runner = nullptr;
  EndScriptHostContext();
  runner.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(image, 3);
  std::fflush(stdout);
  if (status == SS_OK || status == SS_STOP) return 0;
  return Fail(status, line);
}
