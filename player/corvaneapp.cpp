/*
 * Takes a title from its path to a running player window, with an optional splash in between, and
 * tears the shared resources down again at exit. InitInstance drives it: it registers classes,
 * fonts and the character-code driver, picks the path, opens the document and hands it to a
 * PlayFRAME. While nothing else runs the message loop, PumpMessagesFor dispatches messages and
 * calls OnIdle when the queue is dry. The idle list, the main frame and its last state text are
 * file-level globals, so the static methods work without an instance. NotePlayerEnding has to come
 * before PlayerWindowGone, which deletes the frame.
 */
#include "player/corvaneapp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "graphics/gdi/dotfont.h"
#include "media/inittable.h"
#include "media/metafile.h"
#include "media/rasterimport.h"
#include "media/medialayer.h"
#include "media/vectorimport.h"
#include "model/corvanedoc.h"
#include "model/paths.h"
#include "model/uistring.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/gdi/gdi.h"
#include "player/json_writer.h"
#include "platform/win/win.h"
#include "player/mediacall.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "player/transitions.h"
#include "media/imagecache.h"
#include "shapes/media_draw.h"
#include "parts/drawpart.h"
#include "shapes/shape_classes.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "text/charset_driver.h"
#include "text/system_fonts.h"
#include "text/text_objects.h"

namespace {

// The engine's font files ("westfont.dot", the unifont files, the vector fonts) sit in the
// program folder; they are opened by name below it whatever the current directory is.
std::string g_fontFolder;
// Plain concatenation: the folder must end in a slash or be empty, which InitInstance sees to
// before it calls LoadEngineFonts.
std::string InFontFolder(const char* name) { return g_fontFolder + name; }

// The engine's own fonts, which composed text is drawn in. Without them the player still runs
// (text frames then show no glyphs), and says why once.
void LoadEngineFonts(const std::string& programFolder) {
  g_fontFolder = programFolder;
  SetFontFileNameHook(InFontFolder);
  SetVectorFontDirectoryLoader(LoadVectorFontDirectory);
  if (!LoadDotFonts() && g_engineStatus.message) std::fprintf(stderr, "%s\n", g_engineStatus.message);
}


constexpr int kMaxIdleWindows = 16;
constexpr uint32_t kAfterOpenWaitMs = 500;
constexpr COLORREF kSplashFrameColour = 0xC4C4C4;
constexpr const char* kLogoClassName = "LogoWND";
// The animation kinds the splash plays (FLC/FLI and GIF); anything else is a still picture.
constexpr int32_t kAnimKindFlc = 0;
constexpr int32_t kAnimKindGif = 1;

// The first g_idleCount entries are in use, without gaps and in order of registration; the rest
// are null.
HWND g_idleWindows[kMaxIdleWindows] = {};
int g_idleCount = 0;
// Set once the play window exists and cleared by PlayerWindowGone, so that it does not outlive the
// frame.
PlayFRAME* g_mainFrame = nullptr;
// Snapshot of the main frame's state, which StateJson gives once the frame itself is gone;
// g_haveFinalState tells whether one was taken.
std::string g_finalState;
bool g_haveFinalState = false;
HBITMAP g_glyphs = nullptr;

void ShowTitleMessage(CorvaneDoc& document, unsigned textId, const std::string& text) {
  // The box keeps the system's own text; which file and why go to the console, window or not.
  if (const CorvaneDoc::OpenFAILURE& failure = document.lastFailure; !failure.reason.empty())
    std::fprintf(stderr, "cvplayer: %s: %s\n", failure.path.c_str(), failure.reason.c_str());
  std::string shown = text;
  // An empty text would give a blank box, so the number stands in for it: id 12 shows "(message
  // 12)".
  if (shown.empty()) shown = "The title cannot be opened (message " + std::to_string(textId) + ").";
  MessageBox(nullptr, shown.c_str(), LoadUiStringOr(kTextProgramCaption, "Corvane").c_str(), MB_OK | MB_ICONERROR);
}

// The screen-depth facts the drawing code reads, from the platform's screen.
void SetUpScreen() {
  ScreenMETRICS m;
  m.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  m.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Frame and caption sizes are held to at least 1, even where the platform reports 0.
  m.edgeWidth = std::max(1, GetSystemMetrics(SM_CXFRAME));
  m.edgeHeight = std::max(1, GetSystemMetrics(SM_CYFRAME));
  m.captionHeight = std::max(1, GetSystemMetrics(SM_CYCAPTION));
  SetScreenMetrics(m);
}

// A thread timer (no window) killed when the scope ends; id 0 is none.
class ThreadTimerSCOPE {
 public:
  explicit ThreadTimerSCOPE(UINT_PTR id) : id_(id) {}
  ~ThreadTimerSCOPE() {
    if (id_) KillTimer(nullptr, id_);
  }
  // A copy would kill the same timer id a second time when its own scope ends.
  ThreadTimerSCOPE(const ThreadTimerSCOPE&) = delete;
  ThreadTimerSCOPE& operator=(const ThreadTimerSCOPE&) = delete;

 private:
  UINT_PTR id_;
};

// Ties the window to its LogoWND: the object handed to CreateWindowEx arrives with WM_NCCREATE and
// is kept in the window's user data. Messages that come before that find no object and take the
// default path.
LRESULT LogoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(cs->lpCreateParams));
    return DefWindowProc(window, message, wParam, lParam);
  }
  auto* logo = reinterpret_cast<LogoWND*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (!logo || message == WM_NCDESTROY) return DefWindowProc(window, message, wParam, lParam);
  return logo->HandleMessage(message, wParam, lParam);
}

}  // namespace

CorvaneApp& TheApp() {
  static CorvaneApp app;
  return app;
}

// ---- Init table ------------------------------------------------------------------------------

int SetupKeyCallback(void* user, const char* key, const char* value) {
  // Fills one field for each known key and ignores the others; when a key is repeated, its last
  // value stays. The result is 1 in every case, even for a null key.
  auto* setup = static_cast<SetupSTRUCT*>(user);
  if (!setup || !key) return 1;
  // Keys are compared in a lower-cased copy: the values (paths) keep their letter case.
  const std::string k = platform::AsciiLower(key);
  const std::string v = value ? value : "";
  if (k == "setuptitlefile") setup->titleFile = v;
  else if (k == "needsetupimage") setup->needSplash = (platform::AsciiLower(v) == "true" || v == "1") ? 1 : 0;
  else if (k == "setupimagefile") setup->splashPicture = v;
  else if (k == "setupsoundfile") setup->splashSound = v;
  else if (k == "sourceinstallpath") setup->installFolder = v;
  else if (k == "setuppausetime") setup->pauseTime = int32_t(std::strtol(v.c_str(), nullptr, 10));
  return 1;
}

// Names match in any letter case. Only the "common" section gets a key handler; for others the
// result is null and the record stays untouched.
InitKeyCALLBACK SetupSectionCallback(void* user, const char* section) {
  if (!section || platform::AsciiLower(section) != "common") return nullptr;
  if (auto* setup = static_cast<SetupSTRUCT*>(user)) setup->tableRead = true;
  return SetupKeyCallback;
}

SetupSTRUCT ReadSetupTable(const std::string& path) {
  SetupSTRUCT setup;
  // When the table is not found, the record keeps its defaults and tableRead stays false.
  const std::string native = platform::FindFile(path);
  if (!native.empty()) ReadInitTable(native, SetupSectionCallback, nullptr, &setup);
  return setup;
}

// ---- Splash ----------------------------------------------------------------------------------

LogoWND::~LogoWND() { Destroy(); }

void LogoWND::Destroy() {
  if (window_) {
    HWND w = window_;
    // DestroyWindow sends WM_DESTROY before it returns, and that handler still needs window_ to
    // leave the idle list. The member is therefore cleared only afterwards, which also makes a
    // second call, such as the destructor's, do nothing.
    DestroyWindow(w);
    window_ = nullptr;
  }
}

// Gives 1 when the splash window is up and 0 when the picture or the window cannot be made. The
// picture comes first because its size decides the size and place of the window.
int LogoWND::Create(const std::string& picturePath, const std::string& soundPath) {
  picture = nullptr;
  soundId = animationId = kNoMediaDevice;
  // The whole screen is the starting value, kept if the work area cannot be read.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  int w = 0, h = 0;
  animationKind = AnimKindOfExtension(GetExtension(picturePath));
  if (animationKind == kAnimKindFlc || animationKind == kAnimKindGif) {
    int32_t aw = 0, ah = 0;
    if (!MediaCallOk([&] {
          animationId = MediaOpenAnim(picturePath, animationKind, false, false, nullptr, nullptr, 0, -1, false);
          MediaGetAnimSize(animationId, animationKind, &aw, &ah);
        })) {
      // The open may have worked and only the size query failed; the device is then still open and
      // is closed here.
      if (animationId != kNoMediaDevice) MediaCloseAnim(animationId, animationKind);
      animationId = kNoMediaDevice;
      return 0;
    }
    // The window has a border, so its outer size is the animation plus both edges: 320 pixels with
    // a border of 1 gives 322.
    w = aw + 2 * GetSystemMetrics(SM_CXBORDER);
    h = ah + 2 * GetSystemMetrics(SM_CYBORDER);
  } else {
    picture = LoadCachedImage(picturePath, -1, -1, -1);
    if (!picture) return 0;
    w = picture->drawnWidth;
    h = picture->drawnHeight;
  }
  // Centres in the work area: from 0 to 800 with a width of 320, x is (800 - 320) / 2 = 240.
  const int x = work.left + (work.right - work.left - w) / 2;
  const int y = work.top + (work.bottom - work.top - h) / 2;
  WNDCLASS existing{};
  // A class name can be registered only once, so a later splash uses the class that is already
  // there.
  if (!GetClassInfo(nullptr, kLogoClassName, &existing)) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LogoWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kLogoClassName;
    if (!RegisterClass(&wc)) return 0;
  }
  window_ = CreateWindowEx(WS_EX_TOPMOST, kLogoClassName, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER, x,
                           y, w, h, nullptr, nullptr, nullptr, this);
  if (!window_) return 0;
  // From here OnIdle reaches this window, whose handler passes the idle time on to MediaIdle.
  CorvaneApp::RegisterIdleWindow(window_);
  // Either may fail: the splash then goes without its sound or stands still.
  if (!MediaCallOk([&] { soundId = MediaStartSoundFile(window_, soundPath, 0, 0, kMciNotify | kMciFrom); }))
    soundId = kNoMediaDevice;
  // With kMciNotify the end of playing comes back as MM_MCINOTIFY to window_, where HandleMessage
  // starts it again.
  if (animationId != kNoMediaDevice)
    MediaCallOk([&] { MediaPlayAnim(animationId, animationKind, 0, 0, 0, kMciNotify, window_); });
  return 1;
}

void LogoWND::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window_, &ps);
  if (dc) {
    RECT c;
    GetClientRect(window_, &c);
    if (animationId == kNoMediaDevice) {
      if (picture)
        DrawCachedImage(dc, 0, 0, picture->drawnWidth, picture->drawnHeight, picture, 0, 0, nullptr, 0, 0,
                        kPictureOwnSize, kPictureOwnSize);
      // A frame of one pixel along the inner edge. The far sides are drawn at right - 1 and bottom
      // - 1 because the client rectangle's right and bottom lie just outside the window.
      HPEN pen = CreatePen(PS_SOLID, 1, kSplashFrameColour);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, 0, c.bottom);
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, c.right, 0);
      MoveToEx(dc, c.right - 1, 0, nullptr);
      LineTo(dc, c.right - 1, c.bottom);
      MoveToEx(dc, 0, c.bottom - 1, nullptr);
      LineTo(dc, c.right, c.bottom - 1);
      // The old pen goes back first, since a pen must not be deleted while it is selected into a
      // device context.
      SelectObject(dc, old);
      DeleteObject(pen);
    } else {
      MediaCallOk([&] { MediaUpdateAnim(animationId, animationKind, dc, ps.rcPaint); });
    }
  }
  // Runs even without a device context: BeginPaint and EndPaint belong together, whatever was
  // drawn between them.
  EndPaint(window_, &ps);
}

LRESULT LogoWND::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ANIM_FRAME:
      // wParam names the animation and lParam points to the changed area. Frames of another device
      // are ignored; for its own, UpdateWindow paints at once instead of waiting for the queue to
      // run empty.
      if (int32_t(wParam) == animationId) {
        InvalidateRect(window_, reinterpret_cast<const RECT*>(lParam), FALSE);
        UpdateWindow(window_);
      }
      return 0;
    case MM_MCINOTIFY:
      // Only a play that ran to its end is started again; a notice of any other kind, such as an
      // aborted play, must not restart the device.
      if (wParam != kMciNotifySuccessful) return 0;
      // Sound and animation loop until the splash goes.
      MediaCallOk([&] {
        if (int32_t(lParam) == soundId) MediaPlaySound(window_, soundId, 0, 0, kMciNotify | kMciFrom);
        else if (int32_t(lParam) == animationId) MediaPlayAnim(animationId, animationKind, 0, 0, 0, kMciNotify, window_);
      });
      return 1;
    case WM_IDLE_BROADCAST:
      MediaIdle();
      return 0;
    case WM_DESTROY:
      // The window leaves the idle list before its media go. The object owns the picture and both
      // devices, and resetting the ids keeps later messages from using closed ones.
      CorvaneApp::UnregisterIdleWindow(window_);
      delete picture;
      picture = nullptr;
      if (soundId != kNoMediaDevice) MediaCloseSound(soundId);
      if (animationId != kNoMediaDevice) MediaCloseAnim(animationId, animationKind);
      soundId = animationId = kNoMediaDevice;
      return 0;
    default:
      return DefWindowProc(window_, message, wParam, lParam);
  }
}

// ---- Idle broadcast --------------------------------------------------------------------------

int CorvaneApp::RegisterIdleWindow(HWND window) {
  // A full list refuses the window with 0 and leaves the list as it was.
  if (g_idleCount >= kMaxIdleWindows) return 0;
  g_idleWindows[g_idleCount++] = window;
  return 1;
}

int CorvaneApp::UnregisterIdleWindow(HWND window) {
  for (int i = 0; i < g_idleCount; ++i)
    if (g_idleWindows[i] == window) {
      // Closes the gap so that the order stays: removing A from A, B, C leaves B, C and a null
      // entry.
      std::copy(g_idleWindows + i + 1, g_idleWindows + g_idleCount, g_idleWindows + i);
      g_idleWindows[--g_idleCount] = nullptr;
      return 1;
    }
  return 0;
}

int CorvaneApp::IdleWindowCount() { return g_idleCount; }

LRESULT CorvaneApp::OnIdle(LONG count) {
  LRESULT sum = 0;
  // A copy: a window may leave the list while it handles the broadcast.
  HWND windows[kMaxIdleWindows];
  const int n = g_idleCount;
  std::copy(g_idleWindows, g_idleWindows + n, windows);
  // Windows destroyed earlier in this round are skipped, and ones registered during it wait for
  // the next. The sum of the answers is what the platform's idle handler gets back, as a BOOL.
  for (int i = 0; i < n; ++i)
    if (IsWindow(windows[i])) sum += SendMessage(windows[i], WM_IDLE_BROADCAST, 0, LPARAM(count));
  return sum;
}

void CorvaneApp::PumpMessagesFor(uint32_t startTick, uint32_t waitMs) {
  // A thread timer for the end of the wait: a clock that runs on to the next thing due (the
  // virtual one does) must not pass the end while nothing else is due before it, or a wait
  // with no window up yet would swallow everything that follows.
  const DWORD passed = DWORD(GetTickCount() - startTick);
  const ThreadTimerSCOPE endTimer(passed < waitMs ? SetTimer(nullptr, 0, UINT(waitMs - passed), nullptr) : 0);
  for (;;) {
    MSG msg;
    bool any = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        // PeekMessage has taken the quit message off the queue, so it is posted again for the loop
        // that runs after this wait; otherwise the program would miss it.
        PostQuitMessage(int(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // The test follows the draining of the queue, so a wait of 0 still dispatches what is pending.
    if (DWORD(GetTickCount() - startTick) >= waitMs) return;
    // Idle work is done only after a round without messages, and the short sleep keeps the wait
    // from spinning.
    if (!any) {
      OnIdle(0);
      Sleep(10);
    }
  }
}

// ---- Players ---------------------------------------------------------------------------------

void CorvaneApp::NotePlayerEnding(PlayFRAME* frame) {
  // Only the main player's state is kept. It is written out at this point because the frame must
  // still be alive to be read.
  if (frame != g_mainFrame) return;
  g_finalState = PlayerStateJson(frame);
  g_haveFinalState = true;
}

void CorvaneApp::PlayerWindowGone(PlayFRAME* frame, HWND) {
  // The comparison is made before g_mainFrame is cleared and the frame deleted. Only the end of
  // the main player ends the message loop; other player windows just go.
  const bool main = frame == g_mainFrame;
  if (main) g_mainFrame = nullptr;
  delete frame;
  if (main) PostQuitMessage(0);
}

PlayFRAME* CorvaneApp::MainFrame() { return g_mainFrame; }

std::string CorvaneApp::StateJson() {
  // A live main frame is described as it is now, a closed one by its snapshot; before either
  // exists, the text has the same keys with empty values.
  if (g_mainFrame) return PlayerStateJson(g_mainFrame);
  if (g_haveFinalState) return g_finalState;
  return PlayerStateJson(nullptr);
}

// ---- Start-up --------------------------------------------------------------------------------

CorvaneDoc* CorvaneApp::OpenTitleDocument(const std::string& path) {
  // The character-code driver, the system font list and the typesetting defaults join here with
  // the text engine.
  if (!g_glyphs) {
    // Made on the first open and shared by later ones; ExitInstance deletes it.
    g_glyphs = CreateButtonGlyphBitmap();
    SetButtonGlyphBitmap(g_glyphs);
  }
  InstallImageCache();
  SetVectorOutputDefault();
  auto* document = new CorvaneDoc;
  // The extension chooses the reader: ".cvl" in any letter case goes to OpenTitle, everything else
  // to OpenRuntimeFile.
  const bool content = platform::AsciiLower(GetExtension(path)) == ".cvl";
  const int ok = content ? document->OpenTitle(path) : document->OpenRuntimeFile(path);
  if (!ok) {
    // A document that failed to open goes no further; one that is returned belongs to the caller.
    delete document;
    return nullptr;
  }
  return document;
}

CorvaneDoc* CorvaneApp::OpenTitleWithSplash(const SetupSTRUCT& setup, const std::string& path, bool* triedOpen) {
  *triedOpen = false;
  // The splash needs both a picture and a sound name. Without them, or when its window cannot be
  // made, *triedOpen stays false and InitInstance opens the title plainly.
  if (setup.splashPicture.empty() || setup.splashSound.empty()) return nullptr;
  auto logo = std::make_unique<LogoWND>();
  if (!logo->Create(JoinPath(programFolder, setup.splashPicture), JoinPath(programFolder, setup.splashSound)))
    return nullptr;
  ShowWindow(logo->Window(), SW_SHOW);
  UpdateWindow(logo->Window());
  // Taken before the title opens, so the time spent opening counts towards the pause.
  const uint32_t shown = GetTickCount();
  // A wait of 0 handles the messages already queued, since none are dispatched here while the
  // title opens.
  PumpMessagesFor(shown, 0);
  *triedOpen = true;
  CorvaneDoc* document = OpenTitleDocument(path);
  // A negative pause means none, never a wait without end.
  const uint32_t pauseMs = setup.pauseTime > 0 ? uint32_t(std::min<int64_t>(int64_t(setup.pauseTime) * 100, 0x7FFFFFFF)) : 0;
  // Waits only for what is left: a pause of 30 is 3000 ms, so after an open of 2000 ms about 1000
  // remain. The product is formed in 64 bits and capped, as 30000000 tenths would give 3000000000
  // ms, more than 0x7FFFFFFF.
  PumpMessagesFor(shown, pauseMs);
  logo->Destroy();
  return document;
}

CorvaneApp::Start CorvaneApp::InitInstance(const StartOPTIONS& options) {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::absolute(options.programPath, ec);
  programFolder = program.parent_path().string();
  // File names are appended directly to the folder, as InFontFolder does, so it must end in a
  // slash.
  if (!programFolder.empty() && programFolder.back() != '/') programFolder += '/';
  SetProgramDir(programFolder);
  SetTitleMessageSink(ShowTitleMessage);
  platform::SetIdleHandler([](LONG count) { return BOOL(OnIdle(count)); });
  SetUpScreen();
  RegisterShapeClasses();
  RegisterShapePartClasses();
  RegisterTextClasses();
  LoadEngineFonts(programFolder);
  InitScriptHosting();
  // The character-code driver comes first: resource texts and titles are read through it.
  const std::string charsetDriver = LoadUiStringOr(kCharsetDriverNameText, kCharsetDriverFile);
  if (!LoadCharsetDriver(JoinPath(programFolder, charsetDriver))) {
    const std::string text = "Can not load " + charsetDriver + "!";
    MessageBox(nullptr, text.c_str(), "Error!\n", MB_OK | MB_ICONERROR);
    return Start::Failed;
  }
  // The system fonts come right after it: their CJK ids are built from code-page names.
  InitSystemFonts();

  // The path comes from the first source that gives one: the command line, then the init table,
  // then the open dialog. The table is read only when the command line names no title, so a title
  // given there also goes without splash and install folder.
  std::string path = options.commandLine;
  SetupSTRUCT setup;
  if (path.empty()) {
    setup = ReadSetupTable(JoinPath(programFolder, "cvinit.tbl"));
    // The table names the title without its extension; a name given with ".cvr" is taken as it is.
    if (!setup.titleFile.empty()) {
      path = JoinPath(programFolder, setup.titleFile);
      if (platform::AsciiLower(GetExtension(path)) != ".cvr") path += ".cvr";
    }
  }
  if (path.empty()) {
    char chosen[1024] = {};
    // The filter is a list of zero-terminated strings, label then patterns, closed by one more
    // zero. The zeros are added as counted strings because a plain literal would stop at the first
    // one.
    const std::string filter = LoadUiStringOr(4104, "Corvane titles") + " (*.cvl;*.cvr)" + std::string(1, '\0') +
                               "*.cvl;*.cvr" + std::string(2, '\0');
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = sizeof chosen;
    ofn.lpstrDefExt = "cvl";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // A dialog closed without a choice ends the program quietly, not as a failure.
    if (!GetOpenFileName(&ofn)) return Start::QuietEnd;
    path = chosen;
  }
  // The title path is made absolute before the program folder becomes the current one.
  if (const std::string native = platform::FindFile(path); !native.empty())
    path = std::filesystem::absolute(native, ec).string();
  // The error code form does not throw; if the change fails, start-up goes on in the old
  // directory.
  std::filesystem::current_path(programFolder, ec);

  // Patterns and format numbers come from two separate string lists. Without the first nothing is
  // set; without the second the patterns go in with no numbers.
  if (auto lists = LoadStringList(8352); lists) {
    PictureFormatLISTS formats;
    formats.patterns = *lists;
    if (auto numbers = LoadStringList(8368))
      for (const std::string& n : *numbers) formats.formats.push_back(int32_t(std::strtol(n.c_str(), nullptr, 10)));
    SetPictureFormatLists(formats);
  }
  SetUiLabelSizes(UiLabelSIZES{});
  BuildRandomCellOrders();
  BuildFadeBrushes();

  CorvaneDoc* document = nullptr;
  bool triedUnderSplash = false;
  if (setup.needSplash == 1) document = OpenTitleWithSplash(setup, path, &triedUnderSplash);
  // A title that already failed under the splash is not opened again, so its error is not shown
  // twice.
  if (!document && !triedUnderSplash) {
    document = OpenTitleDocument(path);
    if (document) PumpMessagesFor(GetTickCount(), kAfterOpenWaitMs);
  }
  if (!document) return Start::Failed;
  if (!setup.installFolder.empty()) document->sourceFolder = setup.installFolder;

  auto* frame = PlayFRAME::CreateObject();
  // Without a window nothing else has taken charge of the document and the frame, so both are
  // deleted here.
  if (!frame->CreatePlayWindow(nullptr, document, 1, nullptr, nullptr)) {
    delete document;
    delete frame;
    return Start::Failed;
  }
  // Set before StartTitle, so that NotePlayerEnding and PlayerWindowGone know the main frame even
  // if it closes while starting.
  g_mainFrame = frame;
  if (!frame->StartTitle(nullptr, 0)) {
    DestroyWindow(frame->Window());
    return Start::Failed;
  }
  return Start::Run;
}

int CorvaneApp::ExitInstance(int code) {
  if (g_glyphs) {
    // The shared reference is dropped before the bitmap is deleted, so that it never names a dead
    // handle.
    SetButtonGlyphBitmap(nullptr);
    DeleteObject(g_glyphs);
    g_glyphs = nullptr;
  }
  FreeDotFonts();
  FreeRandomCellOrders();
  FreeFadeBrushes();
  GetDispModeInit().Release();
  ClearPictureFormatLists();
  EmptyImageCaches();
  FreeSystemFontLists();
  return code;
}

// ---- State dump ------------------------------------------------------------------------------

namespace {

// Writes each page before its sub-pages into one flat array: A with sub-page A1, followed by B,
// gives A, A1, B.
void WritePages(cvplayer::JsonWriter& json, const PlayPageLIST& list) {
  for (PlayPAGE* p = list.First(); p; p = PlayPageLIST::Next(p)) {
    json.String(p->path);
    WritePages(json, p->subPages);
  }
}

}  // namespace

std::string PlayerStateJson(const PlayFRAME* frame) {
  cvplayer::JsonWriter json;
  json.BeginObject();
  // The last entry of the open list counts as the current page; with no frame or no page its path
  // is written as an empty string.
  const PlayPAGE* current = frame ? frame->pages.open.Last() : nullptr;
  json.Key("page").String(current ? current->path : "");
  json.Key("open_pages").BeginArray();
  if (frame) WritePages(json, frame->pages.open);
  json.EndArray();
  json.Key("nodes").BeginArray();
  if (frame)
    for (PlayNODE* n = frame->nodes.objects.First(); n; n = PlayLIST::Next(n)) {
      json.BeginObject();
      json.Key("name").String(n->object ? n->object->name : "");
      json.Key("class").Int(n->ClassCode());
      json.Key("state").Int(n->state);
      // A node in the off phase of blinking counts as not visible, although its shown flag is
      // still set.
      json.Key("visible").Bool((n->flags & kNodeShown) != 0 && !(n->flags & kNodeBlinkedOff));
      DrawOBJ* shape = n->GetShape();
      // A node without a shape gets the bounds 0, 0, 0, 0.
      const RECT b = shape ? shape->GetBoundsPixels() : RECT{};
      json.Key("bounds").IntArray({b.left, b.top, b.right, b.bottom});
      json.EndObject();
    }
  json.EndArray();
  json.Key("sounds").BeginArray();
  if (frame)
    for (int c = 0; c < kChannelCount; ++c) {
      MciNODE* s = frame->media.channels[c];
      // Free channels are left out, so a reader must go by the "channel" value and not by the
      // position in the array.
      if (!s) continue;
      // The cast gives null for a medium that is not an ObjectSOUND; the entry then stays, with an
      // empty file name.
      auto* sound = dynamic_cast<ObjectSOUND*>(s->mediaObject);
      json.BeginObject();
      json.Key("channel").Int(c);
      json.Key("name").String(s->object ? s->object->name : "");
      json.Key("file").String(sound ? sound->SoundFile : "");
      json.Key("playing").Bool(s->device != kNoMediaDevice);
      json.Key("plays").Int(s->plays);
      json.EndObject();
    }
  json.EndArray();
  json.Key("history").Int(frame ? frame->pages.history.count : 0);
  json.EndObject();
  return json.Text();
}
