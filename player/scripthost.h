#pragma once
// The player side of the script engine: the window services the built-in library calls (the
// clock, PRINT, the INPUT dialog) and the owners of the engine objects a player window keeps.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/wintypes.h"
#include "script/playframe_services.h"

class CodeBUFFER;
class CorvaneDoc;
class EffectSCRIPT;
class GlobalCONTEXT;
class MySystemCONTEXT;
class PlayFRAME;
class ScriptRUNNER;
class ScriptSCANNER;

// Deletes the engine objects a player window owns (declared here so that the window's header
// needs none of the engine's); a code image goes through CodeBUFFER::Release.
struct ScriptObjectDELETE {
  void operator()(MySystemCONTEXT* p) const;
  void operator()(GlobalCONTEXT* p) const;
  void operator()(ScriptSCANNER* p) const;
  void operator()(ScriptRUNNER* p) const;
  void operator()(CodeBUFFER* p) const;
  void operator()(class PlayFrameSCRIPTHOST* p) const;
};

class PlayFrameSCRIPTHOST : public PlayFrameSERVICES {
 public:
  explicit PlayFrameSCRIPTHOST(PlayFRAME* frame);
  ~PlayFrameSCRIPTHOST() override;

  uint32_t GetPlayTime() override;
  // Draws the text into the window at the text cursor; headless runs also log it to stderr.
  void PrintText(const char* text, int newline) override;
  // The platform's text prompt, one row per INPUT variable.
  int RunInputDialog(PgmInputDLG& dialog) override;

  uint32_t GetTickCount() override;

  // The built-ins of pages, objects, effects and properties (scripthost_builtins.cpp).
  void Navigate(PlayPAGE* page, ScriptNAVIGATION what, const std::string& text, int32_t number,
                const std::string& text2, int32_t state) override;
  std::string PageName(PlayPAGE* page, bool full, bool lastSub) override;
  void PrintPage() override;
  void PrintObject(PlayNODE* node, int32_t fullText) override;
  PlayNODE* ResolveObject(PlayPAGE* page, int32_t position, const char* name) override;
  int32_t ObjectNumber(PlayPAGE* page, const char* name) override;
  std::string ObjectName(PlayNODE* node) override;
  uint16_t ObjectClass(PlayNODE* node) override;
  void StartObjectAction(PlayPAGE* page, int atOnce, const ScriptObjectACTION& action) override;
  EffectNODE* CollectConcurrentEffects(PlayPAGE* page) override;
  void ResetPending() override;
  bool IsEffectRunning(EffectNODE* effect) override;
  void StepAndRepaint() override;
  int GetProperty(PlayNODE* node, const char* name, int kind, int32_t* i, double* d, std::string* s) override;
  int SetProperty(PlayNODE* node, const char* name, int kind, int32_t i, double d, const std::string& s,
                  int refresh) override;
  bool GetCenter(PlayNODE* node, int32_t* x, int32_t* y) override;
  bool SetCenter(PlayNODE* node, int32_t x, int32_t y, int refresh) override;
  void UpdateChange() override;
  int32_t PolyNodeCount(PlayNODE* node) override;
  bool GetPolyNode(PlayNODE* node, int32_t n, int32_t* x, int32_t* y, int32_t* curve) override;
  bool SetPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t curve, int refresh) override;
  bool DeletePolyNode(PlayNODE* node, int32_t n, int refresh) override;
  bool InsertPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t flag, int refresh) override;
  int ChangeMediaFile(PlayNODE* node, const std::string& file) override;
  int StartPlayMedia(PlayNODE* node) override;
  int PauseMedia(PlayNODE* node, bool resume) override;
  std::string TitleFolder() override;
  std::string RunFileDialog(bool save, const std::string& defaultExt, const std::string& fileName, bool multiple,
                            const std::string& filter) override;
  std::string GetCaption() override;
  void SetCaption(const std::string& text) override;
  void GetWindowRect(int32_t* l, int32_t* t, int32_t* r, int32_t* b) override;
  void SetWindowRect(int32_t l, int32_t t, int32_t r, int32_t b) override;
  void GetClientSize(int32_t* w, int32_t* h) override;
  void GetCursor(int32_t* x, int32_t* y) override;
  void SetCursor(int32_t x, int32_t y) override;
  uint32_t WindowHandle() override;
  int32_t LastKey() override;
  bool IsKeyDown(int32_t key) override;
  bool GetMediaLength(PlayNODE* node, double* length) override;
  bool GetMediaPos(PlayNODE* node, double* position) override;
  int SeekMedia(PlayNODE* node, double position) override;
  int PlaySimpleSound(const std::string& file) override;
  // The text-frame built-ins (scripthost_text.cpp).
  int ChangeText(PlayNODE* node, int32_t para, int32_t pos, int32_t count, const std::string& text,
                 int refresh) override;
  int ChangeTextByFormula(PlayNODE* node, int32_t para, int32_t pos, int32_t count, const std::string& formula,
                          int refresh) override;
  bool SearchText(PlayNODE* node, int32_t* para, int32_t* pos, const std::string& text) override;
  std::string GetParaText(PlayNODE* node, int32_t para) override;

  PlayFRAME* Frame() const { return frame_; }
  // PRINT's text cursor in client pixels.
  POINT printCursor{0, 0};
  // Actions of object built-ins collected to start together (EffectSCRIPT, owned).
  std::unique_ptr<EffectSCRIPT> pendingEffects;
  // The area that built-ins changed without repainting it (UpdateChange repaints it).
  RECT pendingUpdate{0, 0, 0, 0};

 private:
  // Repaints the node's area before and after a change at once, or keeps it for later.
  void RepaintChange(PlayNODE* node, const RECT& before, bool rebuild, int refresh);

  PlayFRAME* frame_;
};

// Start-up of the script side of the program: the built-in module, and the model's hook that
// frees the compiled programs its actions keep. Runs once however often it is called.
void InitScriptHosting();

// The source text of the title-wide script of a title.
const std::string& TitleScriptText(const CorvaneDoc& document);

// The error caption naming an object or a page: `textId` kTextObjectCaption with "\"name\"," for
// an object, kTextPageCaption with the page's name for a page, followed by the text `suffixId`.
std::string ScriptErrorCaption(unsigned textId, const std::string& name, unsigned suffixId);

// The text of the script error box: the caption, the line and the status text; when the host
// names a runner (one running now, or the one of a failed PUBLIC call) its line instead.
std::string ScriptErrorMessage(MySystemCONTEXT* host, const std::string& caption, int32_t line, int32_t status);
