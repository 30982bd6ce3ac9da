#pragma once
// PlayFRAME: the window a title plays in. It owns the run-time lists, the four sound channels,
// the clock, the back buffer, the dirty rectangles and the enter and leave sequences.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/surface.h"
#include "platform/win/win.h"
#include "player/dirtyrects.h"
#include "player/playclock.h"
#include "player/playnodes.h"
#include "player/scripthost.h"

class HotTXT;

class CorvaneDoc;
class PlayerDC;

// Handles the window's messages for that long (see playframe_media.cpp).
void WaitMilliseconds(HWND window, uint32_t ms);

using PlayCloseCALLBACK = void (*)();
using PlayOpenTitleCALLBACK = CorvaneDoc* (*)(const std::string& titlePath);

constexpr UINT_PTR kPlayTimerId = 150;
constexpr int32_t kHistoryLimit = 500;
constexpr int32_t kHoverLimit = 100;
constexpr int32_t kMenuCommandBase = 100;

// Sound channels.
enum : int { kChannelWave = 0, kChannelMidi = 1, kChannelMp3 = 2, kChannelOther = 3, kChannelCount = 4 };

// Bits of StopPageMedia.
enum : int { kStopAnimations = 1, kStopSounds = 2, kStopFlash = 4 };

// The clock and the tick (play-clock times in ms).
struct FrameCLOCK {
  PlayCLOCK play;           // the tick count less the time spent paused
  uint32_t titleStart = 0;  // when the title started
  uint32_t paintTime = 0;   // the tick's time while the tick repaints, else 0
  int32_t lastTick = 0;     // the last full tick (the early-tick rule)
  int32_t timerBusy = 0;    // a WM_TIMER tick is running
};

// Mouse and keyboard input: buttons, drags, the hover list and the cursor.
struct FrameINPUT {
  int32_t on = 1;       // mouse, keys and timed events are handled
  int32_t savedOn = 1;  // `on` as it was when the title paused
  int32_t lastKey = 0;  // virtual key of the last key down
  PlayNODE* pressedButton = nullptr;
  PlayNODE* draggedNode = nullptr;
  POINT dragOffset{};    // cursor minus the dragged shape's centre at the press
  POINT dragPosition{};  // last position applied to the dragged node
  // A text frame's scroll bar held by the mouse: the node, the part (kTextBar*) and, for the
  // thumb, the cursor's offset from the thumb's centre at the press.
  PlayNODE* scrolledText = nullptr;
  int32_t scrolledPart = 0;
  int32_t thumbGrab = 0;
  // Nodes under the cursor that have a CursorOuter action.
  PlayNODE* hover[kHoverLimit] = {};
  int32_t hoverCount = 0;
  int32_t cursorId = -1;                 // -1 the arrow, else a cursor of the resource library
  POINT lastEventPoint{-10000, -10000};  // where the last cursor enter or leave action ran
  int32_t mouseMoveBusy = 0;
};

// Sounds in their channels and the media nodes by what they do.
struct FrameMEDIA {
  MciNODE* channels[kChannelCount] = {};  // by kChannel*
  MciLIST idle;               // made, not playing
  MciLIST animations;         // playing animations and movies
  MciLIST flashObjects;       // playing Flash objects
};

// The open-page tree, the history and the page entering and the one leaving.
struct FramePAGES {
  PlayPageLIST open;  // the root of the open-page tree
  HistoryLIST history;
  std::unique_ptr<EnterPAGE> entering;
  std::unique_ptr<EnterPAGE> leaving;
  HBITMAP nextBackground = nullptr;  // window snapshot for the next page entering over one
};

// The play nodes of drawn objects and the parked ones.
struct FrameNODES {
  PlayLIST objects;       // in drawing order, the first bottom-most
  PlayLIST removed;       // parked until no effect step names them
  int32_t freeingOn = 1;  // parked nodes may be freed (not while a program runs)
};

// Running effects, queued commands and timed links.
struct FrameACTIONS {
  EffectLIST effects;
  CommandLIST commands;
  int32_t timedLinksOn = 1;  // page links on a timer run (not while a program runs)
  // Start-program and web-address links in the order they ran (for the state dump and tests).
  std::vector<std::string> externalRequests;
};

// The back buffer and what is to be repainted.
struct FramePAINT {
  platform::Surface backSurface;  // screen size + 1 each way, white at start
  HDC backDC = nullptr;
  HBRUSH backgroundBrush = nullptr;
  DirtyRECTS dirty;
};

// The title played and the window's dress for it.
struct FrameTITLE {
  CorvaneDoc* document = nullptr;
  int32_t ownsDocument = 0;
  PlayCloseCALLBACK closeCallback = nullptr;
  PlayOpenTitleCALLBACK openTitleCallback = nullptr;
  HMENU menu = nullptr;
  HWND backdrop = nullptr;
  bool started = false;
};

// The engine objects of the window, made when the title starts and deleted with the window.
struct ScriptENGINE {
  bool running = false;  // the title script or an action program runs
  std::unique_ptr<PlayFrameSCRIPTHOST, ScriptObjectDELETE> services;
  std::unique_ptr<MySystemCONTEXT, ScriptObjectDELETE> host;
  std::unique_ptr<GlobalCONTEXT, ScriptObjectDELETE> globalContext;
  std::unique_ptr<CodeBUFFER, ScriptObjectDELETE> titleCode;
  std::unique_ptr<ScriptSCANNER, ScriptObjectDELETE> scanner;
  std::unique_ptr<ScriptRUNNER, ScriptObjectDELETE> titleRunner;
  std::unique_ptr<ScriptRUNNER, ScriptObjectDELETE> actionRunner;
};

class PlayFRAME {
 public:
  PlayFRAME();
  ~PlayFRAME();
  PlayFRAME(const PlayFRAME&) = delete;
  PlayFRAME& operator=(const PlayFRAME&) = delete;

  // Creation and start (the window is made here; null parent for a top-level player).
  static PlayFRAME* CreateObject() { return new PlayFRAME; }
  bool CreatePlayWindow(PlayFRAME* parent, CorvaneDoc* document, int ownsDocument, PlayCloseCALLBACK onClose,
                        PlayOpenTitleCALLBACK onOpenTitle);
  // False when the first page cannot be entered (damaged title); the window is then closed.
  bool StartTitle(PageNODE* page, int32_t pageState);
  HWND Window() const { return window_; }
  void AttachWindow(HWND window) { window_ = window; }
  static PlayFRAME* FromWindow(HWND window);

  // Clock and tick.
  uint32_t GetPlayTime() const;
  void TogglePause();
  LRESULT OnTick();
  void StepAnimations(uint32_t t, RECT* rect);
  void ClearDirtyRects() { paint.dirty.Clear(); }
  void AddDirtyRect(const RECT& r) { paint.dirty.Add(r); }
  void RefreshRect(const RECT& r);
  RECT ClientRect() const;

  // Painting.
  void OnPaint();
  void PaintRect(HDC target, const RECT& rect);
  void DrawNodesInRect(HDC buffer, const RECT& area, uint32_t t, bool enteringBackground);
  void DrawNode(HDC buffer, int x, int y, int w, int h, PlayNODE* node, HBRUSH brush);
  // The picture of a page entering or leaving as a whole, through its effect at play time t
  // (`source` is a memory DC the picture is selected into); leaving runs the effect backward.
  void PaintPageTransition(HDC target, HDC source, uint32_t t, const EnterPAGE& record, bool leaving);
  RECT PageTransitionArea(const EnterPAGE& record, bool leaving) const;
  // One node at play time t: through its appear or disappear effect while one runs, else plainly.
  void PaintObjectTransition(HDC target, PlayNODE* node, uint32_t t);
  void DrawNodeThroughRegion(HDC target, PlayNODE* node, const RECT& area, HRGN region, HBRUSH brush);
  void ClassifyNode(PlayNODE* node, int visible);
  void PrepareNodeBitmaps(PlayNODE* node, bool keep);
  RECT GetNodeRedrawRect(PlayNODE* node) const;

  // Pages. EnterPage's flags are a kEnter* kind with kEnterNoHistory; it and LeavePage give a
  // kPage* result.
  int EnterPage(PageNODE* page, int32_t pageState, uint32_t flags, PlayPAGE* reference, int32_t* totalMs,
                PlayPAGE** newPage, RECT* dirtyOut);
  // The steps of EnterPage: the history entry of a kSaved* kind; the open page, placed in the
  // tree after an instance open already was left (adding its area); the page's play nodes, put
  // in the enter sequence or the idle media list, giving the sequence's total time; for the
  // whole-page option, the composed page image and the media that start with the page.
  void RecordHistory(PageNODE* page, int32_t kind, PlayPAGE* reference);
  PlayPAGE* OpenPlayPage(PageNODE* page, int32_t pageState, int32_t kind, PlayPAGE* reference, RECT* area);
  int64_t MakePageNodes(PlayPAGE* page, EnterPAGE* record, RECT* pageBounds);
  void ComposePageImage(EnterPAGE* record);
  void StartPageWithMedia(EnterPAGE* record);
  int LeavePage(PlayPAGE** page);
  void StepEnterPage(uint32_t t, RECT* rect);
  void StepLeavePage(uint32_t t, RECT* rect);
  void FinishEnterPage(bool startMedia, bool repaint, RECT* out);
  void FinishLeavePage(bool repaint, RECT* out);
  void FinishTransitions(bool finishEnter, bool finishLeave, const RECT* rect);
  int InsertPlayPage(PlayPageLIST* list, PlayPAGE* reference, PlayPAGE* page, int mode);
  int RemovePlayPage(PlayPageLIST* list, PlayPAGE* page);
  void DropPageActions(PlayPAGE* page);
  PlayPAGE* FindPlayPage(PlayPageLIST* list, const PageNODE* pageNode) const;
  bool IsPageOpen(const PlayPAGE* page) const;
  bool IsListInTree(const PlayPageLIST* list) const;
  PlayPAGE* FindPageWithDueLink(PlayPageLIST* list, uint32_t t) const;
  HBITMAP CopyBackground() const;
  PlayNODE* FindPlayNode(const ObjectNODE* object, bool shownOnly) const;
  PlayNODE* FindNodeById(uint32_t id) const;
  MciNODE* TakeIdleMediaNode(const ObjectNODE* object, bool take);
  void CollectPageNodes(PlayPAGE* page, std::vector<PlayNODE*>* out) const;
  void StopPageMedia(PlayPAGE* page, int what);
  void RestartObjectMotion(PlayNODE* node, uint32_t t, RECT* rect);

  // Media stand-ins of the player's own media handling.
  MciNODE* CreateSoundNode(ObjectNODE* object, PlayPAGE* page);
  MciNODE* CreateMovieNode(ObjectNODE* object, PlayPAGE* page);
  MciNODE* CreateFlashNode(ObjectNODE* object, PlayPAGE* page);
  MciNODE* CreateAnimNode(ObjectNODE* object, PlayPAGE* page);
  // Replaces the animation object's still picture by its frame `frame`, scaled to the object's
  // rectangle (with a mask when it is transparent), held in the still-frame cache; false when the
  // animation cannot be opened.
  bool LoadStillFrame(MciNODE* node, int32_t frame);
  // An open animation object keeps the frame it shows as its still picture and is closed.
  void KeepShownFrame(MciNODE* node);
  MciNODE* CreateSettingSound(const SoundSCRIPT* sound, PlayPAGE* page);
  // Makes and starts the sound of a setting (none when it names no file); one that cannot start
  // is dropped.
  void PlaySettingSound(const SoundSCRIPT* sound, PlayPAGE* page, uint32_t t);
  bool StartSoundNode(MciNODE* node, uint32_t t);
  // A waiting sound whose time has come starts to play: 1 when it plays, else 0.
  int OnTimeReached(MciNODE* node, uint32_t t);
  void StartDueSounds(uint32_t t);
  bool StartMovieNode(MciNODE* node, uint32_t t);
  bool OnSoundNotify(MciNODE* node);
  // Animation objects (class 324) of the object list: opened and played once shown, drawn by the
  // player, held or ended by their notices. StartAnimObject: 0 playing, 2 already open, -1
  // cannot play.
  int StartAnimObject(MciNODE* node);
  void PollAnimObjects(RECT* rect);
  int OnAnimObjectNotify(MciNODE* node, int32_t device);
  int OnMovieNotify(MciNODE* node, int32_t device);
  void CloseMovie(MciNODE* node);
  LRESULT OnAnimFrame(WPARAM device, LPARAM rectangle);
  // Pauses or resumes every open animation and movie (not those held on their last frame).
  void PauseAnimations(bool pause);
  // Takes a node off its page: media closed, node unlinked and deleted.
  void StopMediaNode(PlayNODE* node, RECT* rect);
  void StopAllMedia();
  LRESULT OnMciNotify(WPARAM code, LPARAM device);

  // Menus and messages.
  HMENU BuildTitleMenu();
  int ScriptErrorBox(const std::string& caption, int32_t line, int32_t status);
  int ConfirmClose(const std::string& text);
  void OnDestroy();
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Open-title list shared by all player windows (lower-cased paths).
  void RegisterOpenTitle();
  void UnregisterOpenTitle();
  static const std::vector<std::string>& OpenTitles();

  // Input, actions, navigation and motions.
  void OnLButtonDown(POINT point);
  void OnLButtonUp(POINT point);
  void OnLButtonDblClk(POINT point);
  void OnRButtonDown(POINT point);
  void OnMouseMove(POINT point, WPARAM keys);
  void OnKeyDown(UINT virtualKey);
  void OnKeyUp(UINT virtualKey);
  void OnSysKeyDown(UINT virtualKey);
  void OnSysKeyUp(UINT virtualKey);
  BOOL OnSetCursor(HWND window, UINT hitTest);
  BOOL OnCommand(WPARAM wParam);
  // The action for an event; false when none was found.
  bool MatchEvent(int32_t code, uint32_t value, const POINT* point, FeedbackSCRIPT** action, PlayNODE** node,
                  PlayPAGE** page);
  int MatchKeyAction(PlayPageLIST* list, uint32_t keyValue, int keyDown, FeedbackSCRIPT** action, PlayPAGE** page);
  PlayNODE* HitTestNode(POINT point);
  PlayNODE* HitTestNextNode(PlayNODE* node, POINT point);
  bool IsLiveNode(const PlayNODE* node) const;
  void AddHoverNode(PlayNODE* node);
  PlayNODE* TakeLeftHoverNode(POINT point);
  void CheckHoverNode(PlayNODE* node);
  void RemoveHoverNode(const PlayNODE* node);
  int PressButtonNode(PlayNODE* node);
  void TrackPressedButton(POINT point);
  int TrackTextScrollBar(PlayNODE* node, POINT point);
  bool HitHotText(PlayNODE* node, POINT point);
  // The hot-text range under the point of a text frame node, or null.
  HotTXT* HotTextAt(PlayNODE* node, POINT point);
  int ScrollTextFrame(PlayNODE* node, int32_t line, bool absolute);
  void TrackTextScrollDrag(POINT point);
  void ReleaseTextScrollBar();
  void RunEventAction(FeedbackSCRIPT* action, PlayPAGE* page, PlayNODE* node);
  int RunActionProgram(FeedbackSCRIPT* action, PlayPAGE* page, PlayNODE* node);
  int StartActionEffects(FeedbackSCRIPT* action, PlayPAGE* page);
  EffectNODE* NewEffectNode(PlayPAGE* page, FeedbackSCRIPT* action, uint32_t t, RECT* rect);
  void StepEffects(uint32_t t, RECT* rect);
  void StartActionStep(EffectNODE* effect, ActionSTEP* state, SimpleEFFECT* step, PlayPAGE* page, uint32_t t,
                       RECT* rect);
  void AdvanceActionStep(ActionSTEP* state, uint32_t t, RECT* rect);
  void StopFocusMedia();
  int EvalCondition(CodeBUFFER* condition, unsigned textId, PlayNODE* node, PlayPAGE* page);
  void UpdateObjectConditions();
  void RunCommandQueue();
  void CheckTimedEvents(uint32_t t);
  int TakeDueTimedAction(PlayPageLIST* list, uint32_t t, FeedbackSCRIPT** action, PlayPAGE** page);
  void CheckTimedPageLinks(uint32_t t);
  void FreeRemovedNodes(PlayPAGE* page);
  void DeleteRemovedNode(PlayNODE* node);
  void DoLinkAction(PlayPAGE* page, const LinkSCRIPT* link);
  void GotoNextPage(PlayPAGE* page, int32_t pageState);
  void GotoPrevPage(PlayPAGE* page, int32_t pageState);
  void GotoNamedPage(PlayPAGE* page, const std::string& name, int32_t pageState);
  void PopupNamedPage(PlayPAGE* page, const std::string& name, int32_t pageState);
  void EraseNamedPage(PlayPAGE* page, const std::string& name);
  void ReturnFromPage(PlayPAGE* page);
  void NextSubPage(PlayPAGE* page, int32_t pageState);
  void PrevSubPage(PlayPAGE* page, int32_t pageState);
  void SelectSubPage(PlayPAGE* page, const std::string& name, int32_t pageState);
  void ExitPlaying();
  void PlayOtherTitle(const std::string& titleName, int32_t newWindow, const std::string& pageName,
                      int32_t pageState);
  // External programs, web addresses and printing.
  void ExecuteProgram(const std::string& programText, int32_t wait);
  void InternetWWW(const std::string& address);
  void PrintPage();
  // Prints the whole page (no object) or the object alone, continued over as many sheets as it
  // needs; a text frame with fullText is first laid out to the height of its whole text.
  void PrintPageOrObject(ObjectNODE* object, int32_t fullText);
  CorvaneDoc* OpenContentTitle(const std::string& path, bool* alreadyOpen, bool* fromCallback);
  CorvaneDoc* OpenRuntimeTitle(const std::string& path, bool* alreadyOpen);
  void ReplaceDocument(CorvaneDoc* newDocument, int owns);
  void RestorePageState(const PageSTATE* state, PlayPAGE* parent, uint32_t t, RECT* rect);
  int StepMotion(PlayNODE* node, MoveINFO* motion, uint32_t now, RECT* rect);
  int StepCircularMotion(PlayNODE* node, RotateINFO* rotation, uint32_t now, RECT* rect);
  void StepMovingObjects(uint32_t now, RECT* rect);
  void StepObjectStates(uint32_t now, RECT* rect);

  // ---- State, in records by what uses them ----
  FrameCLOCK clock;
  FrameINPUT input;
  FrameMEDIA media;
  FramePAGES pages;
  FrameNODES nodes;
  FrameACTIONS actions;
  FramePAINT paint;
  FrameTITLE title;
  ScriptENGINE script;

  // ---- Script host ----
  void CreateScriptEngine();
  // Compiles and runs the title-wide script; 1 when the user chose to quit on an error.
  int RunTitleScript();
  // A condition compiled for the window (none when the text is empty or does not compile; the
  // error box then names `objectName` and the text `textId`).
  CodeBUFFER* CompileCondition(const std::string& text, const std::string& objectName, unsigned textId);
  void FreeScriptEngine();

 private:
  HWND window_ = nullptr;
  PlayFRAME* parent_ = nullptr;
  bool destroyed_ = false;
  bool openTitleRegistered_ = false;
};

// Says once on the console that a part of a title the player does not carry out yet was met
// ("cvplayer: <what> is not supported yet"); the title plays on without it.
void NoteNotSupportedYet(const char* what);

// The window procedure of every player window.
LRESULT PlayFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
