/*
 * Answers a message box from scripted input if there is an answer waiting, else from the back end,
 * and falls back to the box's default button when neither gives a usable one. The box type fixes
 * the list of buttons, which both the scripted answer check and the default depend on. In headless
 * runs each box leaves one log line with its texts, the result and how it was reached.
 */
#include "platform/win/winmessagebox.h"

#include <cstdio>

#include "platform/backends/backend.h"
#include "platform/win/scripted_input.h"

namespace platform {

// Fills only as many entries as it returns; the rest of the array stays untouched.
int MessageBoxButtons(UINT type, int buttons[3]) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons[0] = IDOK, buttons[1] = IDCANCEL;
      return 2;
    case MB_ABORTRETRYIGNORE:
      buttons[0] = IDABORT, buttons[1] = IDRETRY, buttons[2] = IDIGNORE;
      return 3;
    case MB_YESNOCANCEL:
      buttons[0] = IDYES, buttons[1] = IDNO, buttons[2] = IDCANCEL;
      return 3;
    case MB_YESNO:
      buttons[0] = IDYES, buttons[1] = IDNO;
      return 2;
    case MB_RETRYCANCEL:
      buttons[0] = IDRETRY, buttons[1] = IDCANCEL;
      return 2;
    default:
      buttons[0] = IDOK;
      return 1;
  }
}

int MessageBoxDefault(UINT type) {
  int buttons[3];
  int n = MessageBoxButtons(type, buttons);
  // MB_DEFBUTTON2 (0x100) gives index 1. MB_DEFBUTTON3 on a Yes/No box gives 2, which is out of
  // range, so the first button is used.
  int index = int((type & MB_DEFMASK) >> 8);
  return buttons[index < n ? index : 0];
}

void LogModal(const std::string& what) {
  if (CurrentBackend().IsHeadless()) std::fprintf(stderr, "cvplayer: %s\n", what.c_str());
}

namespace {

const char* ButtonName(int id) {
  switch (id) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return "?";
  }
}

int AnswerButton(ScriptedAnswer a) {
  switch (a) {
    case ScriptedAnswer::Ok: return IDOK;
    case ScriptedAnswer::Cancel: return IDCANCEL;
    case ScriptedAnswer::Yes: return IDYES;
    case ScriptedAnswer::No: return IDNO;
  }
  return 0;
}

// Control characters would break the one-line log; show them escaped.
std::string OneLine(const std::string& s) {
  std::string r;
  // Unsigned, so that bytes of 0x80 and up do not compare as below 0x20; they pass through
  // unchanged.
  for (unsigned char c : s) {
    if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else if (c == '\t') r += "\\t";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else r += char(c);
  }
  return r;
}

}  // namespace

}  // namespace platform

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  using namespace platform;
  std::string body = text ? text : "";
  std::string title = caption ? caption : "Error";
  int buttons[3];
  int count = MessageBoxButtons(type, buttons);
  int result = 0;
  std::string how;
  if (const ScriptedEvent* answer = TakeScriptedAnswer()) {
    // An event of another kind becomes 0, which matches no button and leads to the default.
    int wanted = answer->kind == ScriptedEventKind::Answer ? AnswerButton(answer->answer) : 0;
    // A box with only OK takes Cancel (Escape) as OK, as the real one does.
    if (wanted == IDCANCEL && count == 1) wanted = IDOK;
    // The result stays 0 unless the box really has the wanted button: Yes on an OK/Cancel box is
    // not accepted.
    for (int i = 0; i < count; ++i)
      if (buttons[i] == wanted) result = wanted;
    how = result ? "scripted" : "default; events line " + std::to_string(answer->line) + " does not fit this box";
  } else {
    // 0 means that no button was chosen, and the default is used.
    result = CurrentBackend().AskMessageBox(owner, body, title, type);
    how = result ? "user" : "default";
  }
  if (!result) result = MessageBoxDefault(type);
  LogModal("message box \"" + OneLine(title) + "\": \"" + OneLine(body) + "\" -> " + ButtonName(result) + " (" + how + ")");
  return result;
}
