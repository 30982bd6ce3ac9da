#pragma once
// The host context: the player window, page and action that built-ins act on during one
// run, set by the player around each run.

#include <cstdint>

class PlayFrameSERVICES;
class PlayPAGE;
class ScriptBASE;

struct ScriptHostCONTEXT {
  PlayFrameSERVICES* window = nullptr;
  PlayPAGE* page = nullptr;
  ScriptBASE* action = nullptr;
  uint32_t startTime = 0;      // player clock at the start of the run, ms
  int inputConfirmed = 0;      // the last INPUT of this run was confirmed
};

ScriptHostCONTEXT& GetScriptHostContext();

void SetScriptHostContext(PlayFrameSERVICES* window, PlayPAGE* page, ScriptBASE* action);
void EndScriptHostContext();
// Closes the script files opened from `window`; with `endSearch` also the directory search.
void CloseScriptFiles(PlayFrameSERVICES* window, int endSearch);
