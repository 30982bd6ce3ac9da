// cvbasic FILE: runs a script file as a title-wide script. PRINT goes to standard output,
// INPUT reads standard input (one answer per line; an empty line keeps the default).
// Exit status 0 when the run ends with 0x4000 or 0x4001; otherwise 1 and
// "status 0xNNNN line N" on standard error, then the status's text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "model/uistring.h"
#include "platform/files.h"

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
  // The resource text of a status has the status as its id.
  if (const std::string text = LoadUiString(unsigned(status)); !text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

constexpr const char* kUsage =
    "usage: cvbasic FILE\n"
    "Runs the script file FILE as a title-wide script: PRINT writes to standard output, INPUT reads\n"
    "one answer a line from standard input (an empty line keeps the default).\n"
    "exit status: 0 the script ended, 1 it stopped on an error (its status, line and text on\n"
    "standard error), 2 bad usage or a file that cannot be read\n";

bool ReadSource(const char* path, std::string* source, std::string* reason) {
  FILE* f = platform::OpenForRead(path, reason);
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) source->append(buffer, n);
  const bool ok = !std::ferror(f);
  if (!ok) *reason = std::strerror(errno);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    if (argc == 2) std::fprintf(stderr, "cvbasic: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string source, reason;
  if (!ReadSource(argv[1], &source, &reason)) {
    std::fprintf(stderr, "cvbasic: cannot read %s: %s\n", argv[1], reason.c_str());
    return 2;
  }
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
