#pragma once
// What the built-in library needs of the player window. The player window implements it;
// the script engine itself never sees it.

#include <cstdint>
#include <string>
#include <vector>

struct PgmInputDLG;
class PlayNODE;
class PlayPAGE;
class EffectNODE;

// One simple action that an object built-in hands to the player: the fields of the action
// of that code (110 offset, 111 appear, 112 erase, 113 flash, 114 move, 133 command).
struct ScriptObjectACTION {
  int32_t code = 0;
  std::string objectName;  // 110-114
  int32_t values[4] = {};  // 110: dx, dy; 111: bring to top; 113: mode, during, times, colour;
                           // 114: mode, times, speed
  std::vector<int32_t> path;   // 114: x, y per point, in pixels
  std::vector<int32_t> curve;  // 114: one curve flag per point
  std::string pageName, command;  // 133
};

// Navigation asked for by the page built-ins.
enum class ScriptNAVIGATION : int32_t {
  kNextPage,
  kPrevPage,
  kNamedPage,
  kPopupPage,
  kErasePage,
  kReturn,
  kNextSubPage,
  kPrevSubPage,
  kSelectSubPage,
  kExit,
  kOtherTitle,
  kProgram,
  kWebAddress,
};

class PlayFrameSERVICES {
 public:
  virtual ~PlayFrameSERVICES() = default;
  // The player clock in milliseconds.
  virtual uint32_t GetPlayTime() = 0;
  // The system tick count in milliseconds (Delay measures by it).
  virtual uint32_t GetTickCount() { return GetPlayTime(); }
  // Draws PRINT text at the window's text cursor and moves the cursor (to the next line
  // with `newline`).
  virtual void PrintText(const char* text, int newline) = 0;
  // Shows the INPUT dialog; 1 when it was closed with OK (the answers are then filled).
  virtual int RunInputDialog(PgmInputDLG& dialog) = 0;

  // ---- Pages ----
  // `text` is a page name or path, a title file or a program or address; `number` a page
  // state or, for another title, the new-window flag (with `text2` its start page).
  virtual void Navigate(PlayPAGE* page, ScriptNAVIGATION what, const std::string& text, int32_t number,
                        const std::string& text2, int32_t state) {}
  // The page's name or full path; of the sub-page opened last in it with `lastSub`.
  virtual std::string PageName(PlayPAGE* page, bool full, bool lastSub) { return {}; }
  // The whole page, or one object (a text frame with its whole text when fullText), on the printer.
  virtual void PrintPage() {}
  virtual void PrintObject(PlayNODE* node, int32_t fullText) {}

  // ---- Objects of the page ----
  // The play node of the page's object at 1-based position `position`, or of the object
  // named `name` (exact case) when it is not null; null when there is none.
  virtual PlayNODE* ResolveObject(PlayPAGE* page, int32_t position, const char* name) { return nullptr; }
  // 1-based position of the named child of the page, 0 when there is none.
  virtual int32_t ObjectNumber(PlayPAGE* page, const char* name) { return 0; }
  virtual std::string ObjectName(PlayNODE* node) { return {}; }
  virtual uint16_t ObjectClass(PlayNODE* node) { return 0; }

  // ---- Effects ----
  // With `atOnce` runs the action until it has finished; else adds it to the pending group.
  virtual void StartObjectAction(PlayPAGE* page, int atOnce, const ScriptObjectACTION& action) {}
  // Starts the pending group as one effect node of the page; null when there is none.
  virtual EffectNODE* CollectConcurrentEffects(PlayPAGE* page) { return nullptr; }
  // Drops the pending effect group and the pending update area (around each run).
  virtual void ResetPending() {}
  // The effect node is still in the player's effect list.
  virtual bool IsEffectRunning(EffectNODE* effect) { return false; }
  // One animation step at the current time, the changed area repainted.
  virtual void StepAndRepaint() {}

  // ---- Properties and geometry (kind: 1 integer, 2 double, 3 string) ----
  virtual int GetProperty(PlayNODE* node, const char* name, int kind, int32_t* i, double* d, std::string* s) {
    return 0;
  }
  // The setter's result (0 not set, 1 changed, 2 unchanged); a change is repainted at once
  // with `refresh`, else added to the pending update area.
  virtual int SetProperty(PlayNODE* node, const char* name, int kind, int32_t i, double d, const std::string& s,
                          int refresh) {
    return 0;
  }
  // Centre of the object's pixel rectangle (halves toward zero).
  virtual bool GetCenter(PlayNODE* node, int32_t* x, int32_t* y) { return false; }
  virtual bool SetCenter(PlayNODE* node, int32_t x, int32_t y, int refresh) { return false; }
  virtual void UpdateChange() {}
  // Points of a polyline or polygon, 1-based; -1 from PolyNodeCount for another object.
  virtual int32_t PolyNodeCount(PlayNODE* node) { return -1; }
  virtual bool GetPolyNode(PlayNODE* node, int32_t n, int32_t* x, int32_t* y, int32_t* curve) { return false; }
  virtual bool SetPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t curve, int refresh) {
    return false;
  }
  virtual bool DeletePolyNode(PlayNODE* node, int32_t n, int refresh) { return false; }
  virtual bool InsertPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t flag, int refresh) {
    return false;
  }

  // ---- Media objects (sound 323, animation 324, movie 325) ----
  // Sets the object's sound or movie file: the setter's result, -1 for another object.
  virtual int ChangeMediaFile(PlayNODE* node, const std::string& file) { return -1; }
  // Starts the object's sound or movie; the result of a sound's start, 0 for movies; -1 when
  // the object is no media object or has no node to start.
  virtual int StartPlayMedia(PlayNODE* node) { return -1; }
  // Pauses or resumes the object's open device: 1 done, 0 without device or on a media error,
  // -1 for another object.
  virtual int PauseMedia(PlayNODE* node, bool resume) { return -1; }

  // ---- Files, window and input ----
  // The folder of the open title's file (a native path), "" when none.
  virtual std::string TitleFolder() { return {}; }
  // The platform's file dialog; the chosen path (paths joined by CR), "" when cancelled.
  virtual std::string RunFileDialog(bool save, const std::string& defaultExt, const std::string& fileName,
                                    bool multiple, const std::string& filter) {
    return {};
  }
  virtual std::string GetCaption() { return {}; }
  virtual void SetCaption(const std::string& text) {}
  // Window rectangle in screen coordinates; client size.
  virtual void GetWindowRect(int32_t* l, int32_t* t, int32_t* r, int32_t* b) {}
  virtual void SetWindowRect(int32_t l, int32_t t, int32_t r, int32_t b) {}
  virtual void GetClientSize(int32_t* w, int32_t* h) {}
  // The cursor in the window's client coordinates.
  virtual void GetCursor(int32_t* x, int32_t* y) {}
  virtual void SetCursor(int32_t x, int32_t y) {}
  virtual uint32_t WindowHandle() { return 0; }
  virtual int32_t LastKey() { return 0; }
  virtual bool IsKeyDown(int32_t key) { return false; }

  // ---- More of the media objects ----
  // Length (sound: seconds, animation or movie: frames) and position of the object's media;
  // 0.0 without an open device (the position) or on a media error. False for another object.
  virtual bool GetMediaLength(PlayNODE* node, double* length) { return false; }
  virtual bool GetMediaPos(PlayNODE* node, double* position) { return false; }
  // Seeks the open device (sound: seconds, animation or movie: frames): 1 done, 0 without
  // device, on a media error or for another object.
  virtual int SeekMedia(PlayNODE* node, double position) { return 0; }
  // Plays a sound file to its end and closes it: 1, or -1 when no such file is found or the
  // sound cannot be played.
  virtual int PlaySimpleSound(const std::string& file) { return -1; }

  // ---- Text frames (paragraphs and character positions 1-based; texts multibyte) ----
  // 1 when the frame was changed, 0 for another object or a position below 1.
  virtual int ChangeText(PlayNODE* node, int32_t para, int32_t pos, int32_t count, const std::string& text,
                         int refresh) {
    return 0;
  }
  virtual int ChangeTextByFormula(PlayNODE* node, int32_t para, int32_t pos, int32_t count,
                                  const std::string& formula, int refresh) {
    return 0;
  }
  // Looks for the text from paragraph *para, character *pos on: true with the place of the match
  // in both; false (both left as they are) when there is none.
  virtual bool SearchText(PlayNODE* node, int32_t* para, int32_t* pos, const std::string& text) { return false; }
  // The plain text of the paragraph; "" for another object or a paragraph out of range.
  virtual std::string GetParaText(PlayNODE* node, int32_t para) { return {}; }
};
