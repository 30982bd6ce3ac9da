#pragma once
// The engine's host interface: everything a script reaches beyond its own variables.
// The base class answers every operation with "nothing".

#include <cstdint>

#include "script/basic/codebuffer.h"

class ScriptRUNNER;

class SystemCONTEXT {
 public:
  virtual ~SystemCONTEXT() = default;
  // Built-in id (0x10000 + table row) of a name, or -1.
  virtual int LookupFunction(const char* name) { (void)name; return -1; }
  virtual int IsConstant(const char* name) { (void)name; return 0; }
  // Fills a pool record (type and value; a string is a new ScriptStrNew copy).
  virtual void GetConstant(const char* name, PoolRECORD* record) { (void)name; (void)record; }
  // Calls a built-in; returns a new cell (operator new) that the engine frees, and sets
  // *status when the built-in fails or asks to stop.
  virtual VALUE* CallFunction(ScriptRUNNER* runner, int id, VALUE** args, int* status) {
    (void)runner; (void)id; (void)args; (void)status;
    return nullptr;
  }
  virtual const FuncDECLARE* GetFuncDeclare(int id) { (void)id; return nullptr; }
  virtual void Print(const char* text, int newline) { (void)text; (void)newline; }
  // Asks for `count` answers; on 1 each answers[i] is a new ScriptStrNew string.
  virtual int Input(const char* const* prompts, const char* const* defaults, char** answers, int count) {
    (void)prompts; (void)defaults; (void)answers; (void)count;
    return 0;
  }
  virtual void SetErrorRunner(ScriptRUNNER* runner) { (void)runner; }
};
