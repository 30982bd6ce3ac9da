/*
 * Keeps one static record of the window, page and action a script run works on, and finds page
 * objects through it. SetScriptHostContext fills it before a run and EndScriptHostContext clears
 * those three pointers afterwards. With no window set, collecting effects and resolving objects
 * both give null.
 */
#include "script/host_context.h"

#include <cmath>
#include <cstring>
#include <string>

#include "script/basic/value.h"
#include "script/playframe_services.h"

ScriptHostCONTEXT& GetScriptHostContext() {
  static ScriptHostCONTEXT context;
  return context;
}

void SetScriptHostContext(PlayFrameSERVICES* window, PlayPAGE* page, ScriptBASE* action) {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  // A different earlier window has its pending work dropped here, while its pointer is still held.
  if (c.window && c.window != window) c.window->ResetPending();
  c = ScriptHostCONTEXT{};
  c.window = window;
  c.page = page;
  c.action = action;
  if (window) {
    window->ResetPending();
    c.startTime = window->GetPlayTime();
  }
}

EffectNODE* CollectConcurrentEffects() {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  return c.window ? c.window->CollectConcurrentEffects(c.page) : nullptr;
}

void EndScriptHostContext() {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  // Must come before ResetPending, which would drop the group unstarted, and before the page is
  // cleared.
  CollectConcurrentEffects();
  if (c.window) c.window->ResetPending();
  c.window = nullptr;
  c.page = nullptr;
  c.action = nullptr;
}

PlayNODE* ResolveObjectArg(const VarVALUE* argument) {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  if (!c.window || !c.page || !argument || !argument->cells || argument->nCells < 1) return nullptr;
  const VALUE& v = argument->cells[0];
  switch (argument->type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER: return v.i >= 1 ? c.window->ResolveObject(c.page, v.i, nullptr) : nullptr;
    case TYPE_DOUBLE:
    case TYPE_SINGLE: {
      // The position less one, truncated toward zero (2.7 is the second object).
      const double index = std::trunc(v.d - 1.0);
      // Negated so that NaN fails too. 0.5 gives -0.0, which passes and names object 1; 0.0 gives
      // -1 and null.
      if (!(index >= 0.0 && index < 2147483646.0)) return nullptr;
      return c.window->ResolveObject(c.page, int32_t(index) + 1, nullptr);
    }
    case TYPE_STRING: return c.window->ResolveObject(c.page, 0, v.s ? v.s : "");
    case TYPE_FIXSTRING: {
      if (!v.s) return nullptr;
      // The name ends at the first NUL or at the fixed length, whichever comes first.
      const std::string name(FixedStrChars(v.s), strnlen(FixedStrChars(v.s), size_t(FixedStrLen(v.s))));
      return c.window->ResolveObject(c.page, 0, name.c_str());
    }
    default: return nullptr;
  }
}

