// Scanner and runner over arbitrary script text: every mode, with a statement bound so
// that no script can run forever.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"

namespace {

class QuietHost : public MySystemCONTEXT {
 public:
  void Print(const char*, int) override {}
  int AskInput(const char* const*, const char* const* defaults, char** answers, int count) override {
    for (int i = 0; i < count; ++i) answers[i] = ScriptStrNew(defaults[i]);
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  // The first byte picks the scan mode; the rest is the source.
  int mode = size ? data[0] % 3 : 0;
  std::string source(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  source = source.c_str();
  InitBuiltinModule();
  // Declared library functions stay unbound: generated scripts must not reach the system.
  SetDllHooks(DllHOOKS{});
  SetScriptHostContext(nullptr, nullptr, nullptr);
  QuietHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  if (scanner.DoScan(source.c_str(), &host, mode, &context, image) != SS_OK) return 0;
  ScriptRUNNER runner(1);
  runner.maxSteps = 20000;
  runner.InitRunner(image, &host, &context);
  if (mode == PGT_GLOBAL_DEF) {
    context.PrepareRunning(&runner);
    runner.DoRun(1);
    // Another script of the title calling into the title-wide one.
    CodeBUFFER* program = nullptr;
    if (scanner.DoScan(source.c_str(), &host, PGT_ACTION, &context, program) == SS_OK) {
      ScriptRUNNER action(1);
      action.maxSteps = 20000;
      action.InitRunner(program, &host, &context);
      action.DoRun(0);
      CodeBUFFER::Release(program, 3);
    }
  } else if (mode == PGT_ACTION) {
    runner.DoRun(0);
  } else {
    int result = 1;
    runner.GetConditionResult(&result);
  }
  runner.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(image, 3);
  return 0;
}
