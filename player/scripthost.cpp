#include "player/scripthost.h"

#include <cstdio>
#include <string>
#include <vector>

#include "media/stub_media.h"
#include "model/actions.h"
#include "model/corvanedoc.h"
#include "model/uistring.h"
#include "platform/backends/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_text.h"
#include "platform/script_dll.h"
#include "platform/win/win.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "script/basic/codebuffer.h"
#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/input_dialog.h"
#include "script/mysystemcontext.h"

namespace {

// PRINT restarts at the top when its next line would come this close to the bottom, in pixels.
constexpr int kPrintBottomMarginPx = 20;
// Tab stops of PRINT text, in characters (the default tab stops of tabbed text output).
constexpr size_t kPrintTabChars = 8;

std::string ExpandTabs(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\t') {
      do out += ' ';
      while (out.size() % kPrintTabChars != 0);
    } else {
      out += *p;
    }
  }
  return out;
}

// Replaces the first "%s" or "%d" of `format` from the position `from` on.
void FillNext(std::string* format, size_t* from, const std::string& value) {
  size_t at = *from;
  while ((at = format->find('%', at)) != std::string::npos) {
    if (at + 1 < format->size() && ((*format)[at + 1] == 's' || (*format)[at + 1] == 'd')) break;
    at += 1;
  }
  if (at == std::string::npos) {
    *format += value;
    *from = format->size();
    return;
  }
  format->replace(at, 2, value);
  *from = at + value.size();
}

// sndPlaySound and PlaySound of the platform's own library: a new sound ends the one before,
// as the system's single sound does.
int PlayLibrarySound(const char* path, unsigned) {
  static int32_t device = -1;
  try {
    if (device >= 0) MediaCloseSound(device);
    device = -1;
    SoundREQUEST request;
    request.path = path;
    device = MediaPlaySoundFile(request);
    return 1;
  } catch (const MciEXPECTION&) {
    return 0;
  }
}

}  // namespace

// ---- Deleters -------------------------------------------------------------------------------

void ScriptObjectDELETE::operator()(MySystemCONTEXT* p) const { delete p; }
void ScriptObjectDELETE::operator()(GlobalCONTEXT* p) const { delete p; }
void ScriptObjectDELETE::operator()(ScriptSCANNER* p) const { delete p; }
void ScriptObjectDELETE::operator()(ScriptRUNNER* p) const { delete p; }
void ScriptObjectDELETE::operator()(CodeBUFFER* p) const { CodeBUFFER::Release(p, 3); }
void ScriptObjectDELETE::operator()(PlayFrameSCRIPTHOST* p) const { delete p; }

// ---- Window services ------------------------------------------------------------------------

uint32_t PlayFrameSCRIPTHOST::GetPlayTime() { return frame_->GetPlayTime(); }

void PlayFrameSCRIPTHOST::PrintText(const char* text, int newline) {
  if (!text) text = "";
  if (platform::CurrentBackend().IsHeadless()) std::fprintf(stderr, "cvplayer: print \"%s\"\n", text);
  HWND window = frame_->Window();
  if (!window) return;
  const std::string line = ExpandTabs(text);
  HDC dc = GetDC(window);
  SIZE size{0, 0};
  if (dc) GetTextExtentPoint32A(dc, line.c_str(), int(line.size()), &size);
  const RECT area{printCursor.x, printCursor.y, printCursor.x + size.cx, printCursor.y + size.cy};
  // The page under the text is repainted first, so the text stands on it.
  frame_->RefreshRect(area);
  if (dc) {
    TextOutA(dc, printCursor.x, printCursor.y, line.c_str(), int(line.size()));
    ReleaseDC(window, dc);
  }
  if (newline) {
    printCursor.x = 0;
    printCursor.y += size.cy;
    const RECT client = frame_->ClientRect();
    if (printCursor.y + kPrintBottomMarginPx >= client.bottom - client.top) printCursor.y = 0;
  } else {
    printCursor.x += size.cx;
  }
}

int PlayFrameSCRIPTHOST::RunInputDialog(PgmInputDLG& dialog) {
  std::vector<std::string> prompts, defaults, answers;
  for (const PgmInputDLG::Row& row : dialog.rows) {
    prompts.push_back(row.hasPrompt ? row.prompt : std::string());
    defaults.push_back(row.answer);
  }
  char caption[256] = {};
  if (HWND window = frame_->Window()) GetWindowText(window, caption, int(sizeof caption));
  if (!platform::PromptTexts(frame_->Window(), caption, prompts, defaults, &answers)) return 0;
  for (size_t i = 0; i < dialog.rows.size() && i < answers.size(); ++i) dialog.rows[i].answer = answers[i];
  return 1;
}

// ---- Start-up and helpers -------------------------------------------------------------------

void InitScriptHosting() {
  static bool done = false;
  if (done) return;
  done = true;
  InitBuiltinModule();
  platform::SetScriptSoundPlayer(PlayLibrarySound);
  SetCodeBufferRelease([](CodeBUFFER* program, int flags) { CodeBUFFER::Release(program, flags); });
}

const std::string& TitleScriptText(const CorvaneDoc& document) { return document.indexString1; }

std::string ScriptErrorCaption(unsigned textId, const std::string& name, unsigned suffixId) {
  return LoadUiString(textId) + "\"" + name + "\"," + LoadUiString(suffixId);
}

std::string ScriptErrorMessage(MySystemCONTEXT* host, const std::string& caption, int32_t line, int32_t status) {
  std::string subject = caption;
  // An error inside a PUBLIC function, or one met while a script runs, names that script's line.
  ScriptRUNNER* runner = host ? (host->errorRunner ? host->errorRunner : host->runner) : nullptr;
  if (runner) {
    subject = LoadUiStringOr(kTextScriptCaption, "Script");
    line = runner->nLine();
    host->errorRunner = nullptr;
  }
  std::string text = LoadUiStringOr(kTextScriptErrorLine, "%s\nLine %d: %s");
  size_t at = 0;
  FillNext(&text, &at, subject);
  FillNext(&text, &at, std::to_string(line));
  FillNext(&text, &at, LoadUiString(unsigned(status)));
  return text;
}

// ---- The window's engine objects ------------------------------------------------------------

void PlayFRAME::CreateScriptEngine() {
  InitScriptHosting();
  if (script.host) return;
  script.services.reset(new PlayFrameSCRIPTHOST(this));
  script.host.reset(new MySystemCONTEXT);
  script.globalContext.reset(new GlobalCONTEXT);
  script.scanner.reset(new ScriptSCANNER);
  // Both runners may call functions that scripts declare from libraries.
  script.titleRunner.reset(new ScriptRUNNER(1));
  script.actionRunner.reset(new ScriptRUNNER(1));
}

int PlayFRAME::RunTitleScript() {
  CreateScriptEngine();
  static const std::string kNoText;
  const std::string& text = title.document ? TitleScriptText(*title.document) : kNoText;
  CodeBUFFER* code = nullptr;
  int status =
      script.scanner->DoScan(text.c_str(), script.host.get(), PGT_GLOBAL_DEF, script.globalContext.get(), code);
  if (status != SS_OK) {
    CodeBUFFER::Release(code, 3);
    return ScriptErrorBox(LoadUiStringOr(kTextTitleScriptScan, "Title script"), script.scanner->nLine(), status) ? 1
                                                                                                                 : 0;
  }
  script.titleCode.reset(code);
  if (!script.titleCode) return 0;
  const bool wasRunning = script.running;
  script.running = true;
  script.titleRunner->InitRunner(script.titleCode.get(), script.host.get(), script.globalContext.get());
  script.globalContext->PrepareRunning(script.titleRunner.get());
  // The window is the host of the title-wide script too, so that its PRINT and INPUT reach it;
  // there is no page yet.
  SetScriptHostContext(script.services.get(), nullptr, nullptr);
  script.host->errorRunner = nullptr;
  script.host->runner = script.titleRunner.get();
  status = script.titleRunner->DoRun(1);
  script.host->runner = nullptr;
  EndScriptHostContext();
  script.running = wasRunning;
  // A quiet stop ends the title-wide script without a message, as it ends any other.
  if (status != SS_OK && status != SS_STOP)
    return ScriptErrorBox(LoadUiStringOr(kTextTitleScriptRun, "Title script"), script.titleRunner->nLine(), status) ? 1
                                                                                                                    : 0;
  return 0;
}

CodeBUFFER* PlayFRAME::CompileCondition(const std::string& text, const std::string& objectName, unsigned textId) {
  if (text.empty() || !script.scanner) return nullptr;
  CodeBUFFER* code = nullptr;
  const int status =
      script.scanner->DoScan(text.c_str(), script.host.get(), PGT_CONDITION, script.globalContext.get(), code);
  if (status == SS_OK) return code;
  CodeBUFFER::Release(code, 3);
  ScriptErrorBox(ScriptErrorCaption(kTextObjectCaption, objectName, textId), script.scanner->nLine(), status);
  return nullptr;
}

void PlayFRAME::FreeScriptEngine() {
  // The runners' variables go while the code and the title-wide types they use are still there.
  if (script.actionRunner) script.actionRunner->InitRunner(nullptr, nullptr, nullptr);
  if (script.titleRunner) script.titleRunner->FreeAllVar();
  script.host.reset();
  if (script.globalContext) script.globalContext->FreeAllVar();
  script.titleRunner.reset();
  script.actionRunner.reset();
  script.globalContext.reset();
  script.scanner.reset();
  script.titleCode.reset();
  if (script.services) CloseScriptFiles(script.services.get(), 1);
  script.services.reset();
}
