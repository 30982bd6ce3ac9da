/*
 * Creates the heap-allocated VALUE in which built-ins return integers, doubles, strings and raw
 * 64-bit pairs. A double travels as its bit pattern through NewPairResult, and text is copied in
 * by ScriptStrNew. Module start-up, which resets the shared random generator, and the zero answer
 * for unsupported built-ins are here too.
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "script/builtins.h"
#include "script/callasm.h"
#include "script/host_context.h"

VALUE* NewIntResult(int32_t value) {
  auto* v = new VALUE;
  v->p = nullptr;
  v->i = value;
  return v;
}

VALUE* NewPairResult(uint32_t low, uint32_t high) {
  auto* v = new VALUE;
  uint64_t bits = uint64_t(high) << 32 | low;
  std::memcpy(v, &bits, 8);
  return v;
}

VALUE* NewDoubleResult(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return NewPairResult(uint32_t(bits), uint32_t(bits >> 32));
}

VALUE* NewStringResult(const char* text, size_t length) {
  auto* v = new VALUE;
  v->s = ScriptStrNew(text, length);
  return v;
}

// A null pointer gives an empty string instead of reaching strlen.
VALUE* NewStringResult(const char* text) { return NewStringResult(text ? text : "", text ? std::strlen(text) : 0); }

int32_t DoubleToIntClamped(double value) { return SaturateToInt32(value); }

void InitBuiltinModule() {
  // The tables are constant data; the random generator starts unseeded.
  GetScriptRandom() = ScriptRandom{};
  InstallDllCalls();
}

namespace {

VALUE* NewZeroResult() {
  auto* v = new VALUE;
  v->p = nullptr;
  return v;
}

}  // namespace

VALUE* BuiltinNotSupportedYet(ScriptRUNNER*, VALUE**, int*) { return NewZeroResult(); }

void NoteNotSupportedYet(int row) {
  static std::atomic<bool> noted[kBuiltinCount];
  // The range test must precede the array access. The exchange returns the old flag, so each row
  // is reported once even when several threads call at the same moment.
  if (row < 0 || row >= kBuiltinCount || noted[row].exchange(true)) return;
  std::fprintf(stderr, "cvplayer: %s is not supported yet\n", kBuiltinTable[row].decl.name);
}

VALUE* BuiltinGetInputState(ScriptRUNNER*, VALUE**, int*) {
  return NewIntResult(GetScriptHostContext().inputConfirmed);
}
