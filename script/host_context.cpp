#include "script/host_context.h"

#include "script/playframe_services.h"

ScriptHostCONTEXT& GetScriptHostContext() {
  static ScriptHostCONTEXT context;
  return context;
}

void SetScriptHostContext(PlayFrameSERVICES* window, PlayPAGE* page, ScriptBASE* action) {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  c = ScriptHostCONTEXT{};
  c.window = window;
  c.page = page;
  c.action = action;
  if (window) c.startTime = window->GetPlayTime();
}

void EndScriptHostContext() {
  ScriptHostCONTEXT& c = GetScriptHostContext();
  c.window = nullptr;
  c.page = nullptr;
  c.action = nullptr;
}

void CloseScriptFiles(PlayFrameSERVICES* window, int endSearch) {
  // No script file can be open yet: the file built-ins answer that no file opens.
  (void)window;
  (void)endSearch;
}
