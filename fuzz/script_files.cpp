// The text-field, line and binary-record readers of the file built-ins over arbitrary file
// contents: fixed scripts read the file every way, with a statement bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

class QuietHost : public MySystemCONTEXT {
 public:
  void Print(const char*, int) override {}
};

// Answers the built-ins without a real window: time stands at 0, and an input dialog returns 0 at
// once instead of waiting.
class FileWindow : public PlayFrameSERVICES {
 public:
  uint32_t GetPlayTime() override { return 0; }
  void PrintText(const char*, int) override {}
  int RunInputDialog(PgmInputDLG&) override { return 0; }
};

// Each @ becomes the path of the input file before the scan. The loops run until a round of reads
// sums to zero or less, or FileGet gives something other than 1, so a read that keeps reporting
// progress at the end of the file is stopped only by the step bound.
const char* const kReaders[] = {
    "DIM i AS INTEGER, d AS DOUBLE, s AS STRING, f AS STRING * 3, b AS BYTE\n"
    "n = FileOpen(\"@\", OM_INPUT, OA_READ, 0)\n"
    "DO WHILE FileInput(n, i) + FileInput(n, d) + FileInput(n, s) + FileInput(n, f) + FileInput(n, b) > 0\nLOOP\n",
    "DIM s AS STRING, f AS STRING * 2\nn = FileOpen(\"@\", OM_INPUT, OA_READ, 0)\n"
    "DO WHILE FileLineInput(n, s) + FileLineInput(n, f) > 0\nLOOP\n",
    "TYPE R\n  b AS BYTE\n  h AS SHORT\n  s AS STRING\n  f AS STRING * 3\n  v(2) AS DOUBLE\n  g AS SINGLE\nEND TYPE\n"
    "DIM r AS R\nn = FileOpen(\"@\", OM_RANDOM, OA_READ, 7)\nDO WHILE FileGet(n, r) = 1\nLOOP\n"
    "x = FileSeek(n, 2)\nx = FileLoc(n)\n",
};

std::string TempFile() {
  // The process id keeps fuzzers running side by side from overwriting each other's file.
  static const std::string path = "/tmp/cv_fuzz_script_files_" + std::to_string(getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string path = TempFile();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  InitBuiltinModule();
  SetDllHooks(DllHOOKS{});
  FileWindow window;
  for (const char* reader : kReaders) {
    std::string source = reader;
    // The search restarts at the front after each replacement; it ends because the path itself
    // holds no @.
    for (size_t at; (at = source.find('@')) != std::string::npos;) source.replace(at, 1, path);
    QuietHost host;
    GlobalCONTEXT context;
    ScriptSCANNER scanner;
    CodeBUFFER* image = nullptr;
    if (scanner.DoScan(source.c_str(), &host, 0, &context, image) != SS_OK) {
      CodeBUFFER::Release(image, 3);
      continue;
    }
    ScriptRUNNER runner(0);
    runner.maxSteps = 200000;
    SetScriptHostContext(&window, nullptr, nullptr);
    runner.InitRunner(image, &host, &context);
    runner.DoRun(0);
    // The runner lives until the end of the loop body, so it is detached before the image it ran
    // is released.
    runner.InitRunner(nullptr, nullptr, nullptr);
    EndScriptHostContext();
    // None of the scripts closes its file, so this must happen before the next one opens the same
    // path.
    CloseScriptFiles(&window, 1);
    CodeBUFFER::Release(image, 3);
  }
  std::remove(path.c_str());
  return 0;
}
