#pragma once
// The host context: the player window, page and action that built-ins act on during one
// run, set by the player around each run.

#include <cstdint>

class EffectNODE;
class PlayFrameSERVICES;
class PlayNODE;
class PlayPAGE;
class ScriptBASE;
struct VarVALUE;

constexpr int kConcurrenceSlots = 8;

struct ScriptHostCONTEXT {
  PlayFrameSERVICES* window = nullptr;
  PlayPAGE* page = nullptr;
  ScriptBASE* action = nullptr;
  uint32_t startTime = 0;      // player clock at the start of the run, ms
  int inputConfirmed = 0;      // the last INPUT of this run was confirmed
  // Groups started by BeginConcurrence; slot i is the handle i + 1.
  EffectNODE* concurrence[kConcurrenceSlots] = {};
};

ScriptHostCONTEXT& GetScriptHostContext();

void SetScriptHostContext(PlayFrameSERVICES* window, PlayPAGE* page, ScriptBASE* action);
// Starts the pending effect group, then forgets window, page and action.
void EndScriptHostContext();
// The pending effect group started as one effect node; null without window or group.
EffectNODE* CollectConcurrentEffects();
// Closes the script files opened from `window`; with `endSearch` also the directory search.
void CloseScriptFiles(PlayFrameSERVICES* window, int endSearch);

// The play node an object argument names (an ANY argument: a 1-based INTEGER position, a
// DOUBLE position less one truncated, or a STRING name), null when there is none.
PlayNODE* ResolveObjectArg(const VarVALUE* argument);
