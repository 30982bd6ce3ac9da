#pragma once
// The player's host of the script engine: the built-in and constant tables, PRINT into the
// player window and the INPUT dialog.

#include <string>

#include "script/basic/systemcontext.h"

class MySystemCONTEXT : public SystemCONTEXT {
 public:
  int LookupFunction(const char* name) override;
  int IsConstant(const char* name) override;
  void GetConstant(const char* name, PoolRECORD* record) override;
  VALUE* CallFunction(ScriptRUNNER* runner, int id, VALUE** args, int* status) override;
  const FuncDECLARE* GetFuncDeclare(int id) override;
  void Print(const char* text, int newline) override;
  int Input(const char* const* prompts, const char* const* defaults, char** answers, int count) override;
  void SetErrorRunner(ScriptRUNNER* runner) override { errorRunner = runner; }

  // Asks for the answers (the player window's INPUT dialog); Input keeps the outcome as
  // the run's INPUT confirmation.
  virtual int AskInput(const char* const* prompts, const char* const* defaults, char** answers, int count);

  ScriptRUNNER* runner = nullptr;       // the runner that is running now
  ScriptRUNNER* errorRunner = nullptr;  // of the last failed PUBLIC call
  std::string text;
};
