#pragma once
// The player side of the script engine: the window services the built-in library calls (the
// clock, PRINT, the INPUT dialog) and the owners of the engine objects a player window keeps.

#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"
#include "script/playframe_services.h"

class CodeBUFFER;
class CorvaneDoc;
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
  explicit PlayFrameSCRIPTHOST(PlayFRAME* frame) : frame_(frame) {}

  uint32_t GetPlayTime() override;
  // Draws the text into the window at the text cursor; headless runs also log it to stderr.
  void PrintText(const char* text, int newline) override;
  // The platform's text prompt, one row per INPUT variable.
  int RunInputDialog(PgmInputDLG& dialog) override;

  PlayFRAME* Frame() const { return frame_; }
  // PRINT's text cursor in client pixels.
  POINT printCursor{0, 0};

 private:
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
