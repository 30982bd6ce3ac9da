/*
 * Answers file dialogs and text prompts from the script or, when TakeScriptedAnswer has nothing,
 * from the current back end. Taking a scripted answer may pump messages, so window code can run
 * before a dialog returns. GetOpenFileName and GetSaveFileName share RunFileDialog, which
 * completes and checks the path before writing it to the caller's buffer. PromptTexts fills its
 * rows with defaults first and then replaces them. Outcomes go to LogModal together with their
 * source.
 */
#include "platform/win/windialogs.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/backends/backend.h"
#include "platform/win/scripted_input.h"
#include "platform/win/filechooser.h"
#include "platform/files.h"
#include "platform/win/winmessagebox.h"

namespace {

// Only a dot after the last slash counts: "dir.d/file" has its dot at 3 and its slash at 5, so it
// has no extension.
bool HasExtension(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Writes to *ofn only on success; after FALSE the caller's name buffer and offsets are as they
// were.
BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
  using namespace platform;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  const char* kind = save ? "save dialog" : "open dialog";
  std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  std::string path;
  bool chosen = false;
  std::string how;
  if (const ScriptedEvent* answer = TakeScriptedAnswer()) {
    if (answer->kind == ScriptedEventKind::Open) {
      path = answer->text;
      chosen = true;
      how = "scripted";
    } else {
      // A plain answer cancels whichever button it names, as it brings no path.
      how = answer->kind == ScriptedEventKind::Answer ? "scripted" : "events line " + std::to_string(answer->line) +
                                                                         " does not fit this dialog";
    }
  } else {
    OpenFileRequest request;
    request.title = title;
    request.save = save;
    request.patterns = FilterPatterns(ofn->lpstrFilter, ofn->nFilterIndex);
    // The offered name: what lpstrFile holds, bounded by its size.
    std::string offered(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    size_t slash = offered.find_last_of("\\/");
    request.fileName = slash == std::string::npos ? offered : offered.substr(slash + 1);
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) request.folder = FindFile(ofn->lpstrInitialDir);
    else if (slash != std::string::npos) request.folder = FindFile(offered.substr(0, slash ? slash : 1));
    chosen = CurrentBackend().AskOpenFile(ofn->hwndOwner, request, &path);
    how = chosen ? "user" : "nobody answered";
  }
  // Done before the existence check, so that the check sees the final name.
  if (chosen && ofn->lpstrDefExt && *ofn->lpstrDefExt && !HasExtension(path)) path += std::string(".") + ofn->lpstrDefExt;
  if (chosen && (ofn->Flags & OFN_FILEMUSTEXIST) && FindFile(path).empty()) {
    LogModal(std::string(kind) + " \"" + title + "\": \"" + path + "\" does not exist -> cancel");
    return FALSE;
  }
  // The 2 counts the closing zero and the second zero after it: a buffer of 10 bytes takes a path
  // of at most 8.
  if (chosen && path.size() + 2 > ofn->nMaxFile) {
    LogModal(std::string(kind) + " \"" + title + "\": path too long -> cancel");
    return FALSE;
  }
  if (!chosen) {
    LogModal(std::string(kind) + " \"" + title + "\" -> cancel (" + how + ")");
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  ofn->lpstrFile[path.size() + 1] = 0;  // a multiple-selection list ends with a second zero
  size_t slash = path.find_last_of("\\/");
  // For "dir/a.txt" the slash at 3 gives a file offset of 4, and the dot at 5 an extension offset
  // of 6.
  ofn->nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of('.');
  ofn->nFileExtension = WORD(HasExtension(path) ? dot + 1 : 0);
  LogModal(std::string(kind) + " \"" + title + "\" -> \"" + path + "\" (" + how + ")");
  return TRUE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

namespace platform {

bool PromptTexts(HWND owner, const std::string& caption, const std::vector<std::string>& prompts,
                 const std::vector<std::string>& defaults, std::vector<std::string>* answers) {
  // One text per prompt: rows without a default start empty, and surplus defaults are ignored.
  // defaults must not be the same vector as *answers, which is overwritten here.
  answers->assign(prompts.size(), std::string());
  for (size_t i = 0; i < prompts.size() && i < defaults.size(); ++i) (*answers)[i] = defaults[i];
  std::string asked;
  for (const std::string& p : prompts) asked += (asked.empty() ? "\"" : ", \"") + p + "\"";
  bool confirmed = false;
  std::string how;
  if (const ScriptedEvent* answer = TakeScriptedAnswer()) {
    how = "scripted";
    if (answer->kind == ScriptedEventKind::Type) {
      // Rows take the typed texts of one time in order.
      confirmed = true;
      if (!answers->empty()) (*answers)[0] = answer->text;
      // With three prompts and two texts typed at the same time, rows 0 and 1 take them and row 2
      // keeps its default.
      for (size_t row = 1; row < answers->size(); ++row) {
        const ScriptedEvent* more = TakeFollowingTypedRow(answer->timeMs);
        if (!more) break;
        (*answers)[row] = more->text;
      }
    } else if (answer->kind == ScriptedEventKind::Answer) {
      // Ok or Yes accepts the defaults unchanged.
      confirmed = answer->answer == ScriptedAnswer::Ok || answer->answer == ScriptedAnswer::Yes;
    } else {
      how = "events line " + std::to_string(answer->line) + " does not fit this prompt";
    }
  } else {
    // The back end edits a copy, so a cancelled prompt leaves the defaults in *answers.
    std::vector<std::string> typed = *answers;
    confirmed = CurrentBackend().AskTexts(owner, prompts, &typed);
    if (confirmed) *answers = typed;
    how = confirmed ? "user" : "nobody answered";
  }
  std::string given;
  for (const std::string& a : *answers) given += (given.empty() ? "\"" : ", \"") + a + "\"";
  LogModal("prompt \"" + caption + "\" " + asked + " -> " + (confirmed ? given : std::string("cancel")) + " (" + how + ")");
  return confirmed;
}

}  // namespace platform
