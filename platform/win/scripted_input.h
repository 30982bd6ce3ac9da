#pragma once
// Plays a script of input events: each event, when the clock reaches it, sets the cursor, the
// buttons and the modifier keys and becomes input of the main window; answers wait for the
// message box or dialog they answer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace platform {

// One event of a script of input (the program reads them from its --events file).
enum class ScriptedEventKind { Click, Down, Up, DoubleClick, Move, Key, Answer, Type, Open };
enum class ScriptedAnswer { Ok, Cancel, Yes, No };

struct ScriptedEvent {
  uint32_t timeMs = 0;
  ScriptedEventKind kind = ScriptedEventKind::Move;
  bool rightButton = false;
  int x = 0;
  int y = 0;
  UINT virtualKey = 0;
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  ScriptedAnswer answer = ScriptedAnswer::Ok;
  std::string text;  // type and open
  int line = 0;      // where it stands in its file, for messages

  bool IsAnswer() const {
    return kind == ScriptedEventKind::Answer || kind == ScriptedEventKind::Type || kind == ScriptedEventKind::Open;
  }
};


// Event times count from startTickMs.
void SetEventScript(std::vector<ScriptedEvent> events, uint32_t startTickMs);
void ClearEventScript();

// While held, input events wait in order, however late they get, and are handed in once the
// hold ends; answers are not held. The program holds its input until the player window is up,
// so that an event timed before that still reaches it. A new script starts unheld.
void HoldScriptedInput(bool hold);

// Hands in every input event that is due (the queue calls it before it looks for messages).
void DeliverDueScriptedInput();
// The clock time of the next event not yet delivered or answered; false when none is left.
bool NextScriptedInputTime(uint32_t* tickMs);
// The clock time of the script's last event; false for an empty script.
bool LastScriptedEventTime(uint32_t* tickMs);

// The next answer of the script, in file order, for a message box or dialog opening now: when
// its time has not come, messages are pumped (the clock running on) until it has. Null when the
// script holds no further answer.
const ScriptedEvent* TakeScriptedAnswer();
// The answer after the last one taken when it is a "type" of the same time (rows of one prompt).
const ScriptedEvent* TakeFollowingTypedRow(uint32_t timeMs);

}  // namespace platform
