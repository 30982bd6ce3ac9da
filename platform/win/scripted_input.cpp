/*
 * Plays one shared list of events through two separate positions. nextInput walks the input
 * events, which DeliverDueScriptedInput turns into mouse and key input; nextAnswer walks the
 * answers, which TakeScriptedAnswer and TakeFollowingTypedRow give out. SkipAnswers keeps each
 * position on an event of its own sort or at the end of the list. SetEventScript must come first,
 * as it sets both positions and the start time.
 */
#include "platform/win/scripted_input.h"

#include <algorithm>

#include "platform/win/winclock.h"
#include "platform/win/wininput.h"
#include "platform/win/winqueue.h"

namespace platform {

namespace {

struct Script {
  std::vector<ScriptedEvent> events;
  uint32_t startMs = 0;
  size_t nextInput = 0;   // first input event not delivered
  size_t nextAnswer = 0;  // first answer not taken
  std::vector<uint32_t> awaited;  // times of answers that open boxes are waiting for
  // Stops a nested call from handing in events while one is still being delivered.
  bool delivering = false;
  bool inputHeld = false;
};

Script& S() {
  static Script s;
  return s;
}

// The sum wraps as the clock does: a start of 4294967040 plus 512 gives 256.
uint32_t ClockTime(const ScriptedEvent& e) { return S().startMs + e.timeMs; }

// Moves *index to the next answer when wantAnswers is true, or to the next input event when it is
// false.
void SkipAnswers(size_t* index, bool wantAnswers) {
  Script& s = S();
  while (*index < s.events.size() && s.events[*index].IsAnswer() != wantAnswers) ++*index;
}

POINT ToScreen(int x, int y) {
  POINT p{x, y};
  // Script positions are client coordinates of the main window; without one they pass as screen
  // coordinates.
  if (HWND main = MainWindow()) ClientToScreen(main, &p);
  return p;
}

// Sets keys up as well as down, so an event without a modifier releases it. Key events skip this,
// since Deliver presses their modifiers as real keys.
void SetModifiers(const ScriptedEvent& e) {
  SetAsyncKeyDown(VK_MENU, e.alt);
  SetAsyncKeyDown(VK_CONTROL, e.ctrl);
  SetAsyncKeyDown(VK_SHIFT, e.shift);
}

void Deliver(const ScriptedEvent& e) {
  MouseButton button = e.rightButton ? MouseButton::Right : MouseButton::Left;
  switch (e.kind) {
    case ScriptedEventKind::Move:
      InputMouseMove(ToScreen(e.x, e.y));
      break;
    case ScriptedEventKind::Down:
      InputMouseMove(ToScreen(e.x, e.y));
      InputMouseButton(button, true, ToScreen(e.x, e.y));
      break;
    case ScriptedEventKind::Up:
      InputMouseMove(ToScreen(e.x, e.y));
      InputMouseButton(button, false, ToScreen(e.x, e.y));
      break;
    case ScriptedEventKind::Click:
    case ScriptedEventKind::DoubleClick: {
      POINT p = ToScreen(e.x, e.y);
      InputMouseMove(p);
      int presses = e.kind == ScriptedEventKind::Click ? 1 : 2;
      for (int i = 0; i < presses; ++i) {
        InputMouseButton(button, true, p);
        InputMouseButton(button, false, p);
      }
      break;
    }
    case ScriptedEventKind::Key: {
      // Modifiers go down first and up last, as a hand on a keyboard does it.
      if (e.ctrl) InputKey(VK_CONTROL, true);
      if (e.alt) InputKey(VK_MENU, true);
      if (e.shift) InputKey(VK_SHIFT, true);
      InputKey(e.virtualKey, true);
      InputKey(e.virtualKey, false);
      if (e.shift) InputKey(VK_SHIFT, false);
      if (e.alt) InputKey(VK_MENU, false);
      if (e.ctrl) InputKey(VK_CONTROL, false);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void SetEventScript(std::vector<ScriptedEvent> events, uint32_t startTickMs) {
  Script& s = S();
  s.events = std::move(events);
  s.startMs = startTickMs;
  s.nextInput = 0;
  s.nextAnswer = 0;
  s.awaited.clear();
  s.inputHeld = false;
  // For an answer followed by a click, nextInput moves to 1 and nextAnswer stays at 0.
  SkipAnswers(&s.nextInput, false);
  SkipAnswers(&s.nextAnswer, true);
}

void ClearEventScript() { SetEventScript({}, 0); }

void HoldScriptedInput(bool hold) { S().inputHeld = hold; }

void DeliverDueScriptedInput() {
  Script& s = S();
  if (s.delivering || s.inputHeld) return;
  s.delivering = true;
  uint32_t now = GetTickCount();
  // An event not yet due holds back those after it, which keeps the list's order. Events falling
  // due during delivery wait for the next call.
  while (s.nextInput < s.events.size() && !TickIsAfter(ClockTime(s.events[s.nextInput]), now)) {
    const ScriptedEvent& e = s.events[s.nextInput++];
    SkipAnswers(&s.nextInput, false);
    if (e.kind != ScriptedEventKind::Key) SetModifiers(e);
    Deliver(e);
  }
  s.delivering = false;
}

bool NextScriptedInputTime(uint32_t* tickMs) {
  Script& s = S();
  bool found = false;
  auto consider = [&](uint32_t t) {
    if (!found || TickIsAfter(*tickMs, t)) *tickMs = t;
    found = true;
  };
  for (size_t i : {s.nextInput, s.nextAnswer})
    if (i < s.events.size()) consider(ClockTime(s.events[i]));
  // Answers already taken lie behind nextAnswer, yet their boxes still wait for these times.
  for (uint32_t t : s.awaited) consider(t);
  return found;
}

bool LastScriptedEventTime(uint32_t* tickMs) {
  Script& s = S();
  if (s.events.empty()) return false;
  *tickMs = ClockTime(s.events.back());
  return true;
}

const ScriptedEvent* TakeScriptedAnswer() {
  Script& s = S();
  if (s.nextAnswer >= s.events.size()) return nullptr;
  // Moves on before pumping, so a box opened by a dispatched message gets the following answer.
  size_t index = s.nextAnswer++;
  SkipAnswers(&s.nextAnswer, true);
  uint32_t due = ClockTime(s.events[index]);
  // The box stays up, and the program keeps running, until the answer comes.
  s.awaited.push_back(due);
  while (TickIsAfter(due, GetTickCount())) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Posted again so that the caller's message loop also sees the quit; the answer is returned
      // early.
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  s.awaited.erase(std::find(s.awaited.begin(), s.awaited.end(), due));
  // Points into the script's own list, so it holds only until the next SetEventScript.
  return &s.events[index];
}

const ScriptedEvent* TakeFollowingTypedRow(uint32_t timeMs) {
  Script& s = S();
  if (s.nextAnswer >= s.events.size()) return nullptr;
  const ScriptedEvent& e = s.events[s.nextAnswer];
  if (e.kind != ScriptedEventKind::Type || e.timeMs != timeMs) return nullptr;
  ++s.nextAnswer;
  SkipAnswers(&s.nextAnswer, true);
  return &e;
}

}  // namespace platform
