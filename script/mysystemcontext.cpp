#include "script/mysystemcontext.h"

#include <cstring>
#include <vector>

#include "script/basic/codepage.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/input_dialog.h"
#include "script/playframe_services.h"

namespace {

// The scanner asks about every name it meets, and most are no constant: the constants sit in an
// open-addressed table by a hash of their upper-cased names, so that a miss costs one hash and
// mostly one empty slot. The hash folds every ASCII letter, which is never finer than
// ScriptNameEquals, so equal names always meet in the same chain.
constexpr size_t kConstSlots = 256;  // a power of two, several times the table's rows

uint32_t ConstNameHash(const char* name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char* p = name; *p; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    h = (h ^ uint8_t(c)) * 16777619u;
  }
  return h;
}

const ConstDESC* const* ConstSlots() {
  static const ConstDESC* const* const kSlots = [] {
    auto* slots = new const ConstDESC*[kConstSlots]();
    for (const ConstDESC* c = kConstTable; c->name; ++c) {
      size_t i = ConstNameHash(c->name) & (kConstSlots - 1);
      while (slots[i]) i = (i + 1) & (kConstSlots - 1);
      slots[i] = c;
    }
    return slots;
  }();
  return kSlots;
}

const ConstDESC* FindConstant(const char* name) {
  const ConstDESC* const* slots = ConstSlots();
  for (size_t i = ConstNameHash(name) & (kConstSlots - 1);; i = (i + 1) & (kConstSlots - 1)) {
    const ConstDESC* c = slots[i];
    if (!c) return nullptr;
    if (ScriptNameEquals(c->name, name)) return c;
  }
}

}  // namespace

int MySystemCONTEXT::LookupFunction(const char* name) {
  // The built-ins by their first letter, in table order.
  static const std::vector<int>* const kByFirst = [] {
    auto* buckets = new std::vector<int>[256];
    for (int i = 0; i < kBuiltinCount; ++i) {
      char c = kBuiltinTable[i].decl.name[0];
      if (c >= 'a' && c <= 'z') c = char(c - 32);
      buckets[uint8_t(c)].push_back(i);
    }
    return buckets;
  }();
  char c = name[0];
  if (c >= 'a' && c <= 'z') c = char(c - 32);
  for (int i : kByFirst[uint8_t(c)])
    if (ScriptNameEquals(kBuiltinTable[i].decl.name, name)) return kBuiltinIdBase + i;
  return -1;
}

int MySystemCONTEXT::IsConstant(const char* name) { return FindConstant(name) ? 1 : 0; }

void MySystemCONTEXT::GetConstant(const char* name, PoolRECORD* record) {
  const ConstDESC* c = FindConstant(name);
  if (!c) return;
  record->type = uint8_t(c->type);
  if (IsFloatType(c->type))
    record->value.d = c->doubleValue;
  else if (c->type == TYPE_STRING)
    record->value.s = ScriptStrNew(c->stringValue ? c->stringValue : "");
  else
    record->value.i = c->intValue;
}

const FuncDECLARE* MySystemCONTEXT::GetFuncDeclare(int id) {
  int i = id - kBuiltinIdBase;
  return i >= 0 && i < kBuiltinCount ? &kBuiltinTable[i].decl : nullptr;
}

VALUE* MySystemCONTEXT::CallFunction(ScriptRUNNER* caller, int id, VALUE** args, int* status) {
  int i = id - kBuiltinIdBase;
  if (i < 0 || i >= kBuiltinCount) return nullptr;
  *status = SS_OK;
  const BuiltinDESC& row = kBuiltinTable[i];
  if (row.function == BuiltinNotSupportedYet) NoteNotSupportedYet(i);
  return row.function(caller, args, status);
}

void MySystemCONTEXT::Print(const char* line, int newline) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  if (window) window->PrintText(line, newline);
}

int MySystemCONTEXT::Input(const char* const* prompts, const char* const* defaults, char** answers, int count) {
  int confirmed = AskInput(prompts, defaults, answers, count) ? 1 : 0;
  GetScriptHostContext().inputConfirmed = confirmed;
  return confirmed;
}

int MySystemCONTEXT::AskInput(const char* const* prompts, const char* const* defaults, char** answers, int count) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  if (!window) return 0;
  PgmInputDLG dialog;
  dialog.Prepare(prompts, defaults, count);
  if (!window->RunInputDialog(dialog)) return 0;
  for (int i = 0; i < count; ++i) {
    const std::string& a = size_t(i) < dialog.rows.size() ? dialog.rows[size_t(i)].answer : std::string();
    answers[i] = ScriptStrNew(a.data(), a.size());
  }
  return 1;
}
