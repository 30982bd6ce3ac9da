/*
 * Creates a title's player window with its menu and optional black backdrop, starts the title,
 * hands window messages to the handlers and takes everything down again. CreatePlayWindow must
 * succeed before StartTitle, which starts the timer whose ticks drive play. The window's user data
 * holds the PlayFRAME pointer from WM_NCCREATE to WM_NCDESTROY, and the window procedure finds its
 * frame through it. WM_DESTROY leads to OnDestroy, which releases things in a fixed order. Two
 * process-wide lists, shared by the player windows, record the open titles and how many windows
 * use each document.
 */
#include "player/playframe.h"

#include <algorithm>
#include <cstdio>

#include "media/medialayer.h"
#include "model/corvanedoc.h"
#include "model/settings.h"
#include "model/titlefile.h"
#include "model/uistring.h"
#include "platform/asciicase.h"
#include "player/corvaneapp.h"
#include "player/playcodes.h"
#include "player/windowplace.h"
#include "media/imagecache.h"

namespace {

constexpr const char* kPlayClassName = "PlayFRAME";
constexpr const char* kBlackClassName = "BlackWND";
constexpr DWORD kCaptionStyles = 0x00CA0000;  // border, dialog frame, system menu, minimise box

std::vector<std::string>& OpenTitleList() {
  static std::vector<std::string> list;
  return list;
}

// How many player windows use each document's kept file.
struct DocumentUSE {
  // Compared by address: two documents loaded from the same path are counted apart.
  CorvaneDoc* document;
  int windows;
};
std::vector<DocumentUSE>& DocumentUses() {
  static std::vector<DocumentUSE> uses;
  return uses;
}

// If the backdrop is destroyed from outside, the player's handle to it is cleared here, so that
// OnDestroy does not destroy a dead window. OnDestroy zeroes the user data before it destroys the
// backdrop itself, and then nothing is found here.
LRESULT BlackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    if (auto* player = reinterpret_cast<PlayFRAME*>(GetWindowLongPtr(window, GWLP_USERDATA)))
      if (player->title.backdrop == window) player->title.backdrop = nullptr;
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// The classes last as long as the process, while this runs for each player window. Registering a
// name twice fails, so a class that is already there is left alone.
bool EnsureClasses() {
  WNDCLASS existing{};
  if (!GetClassInfo(nullptr, kPlayClassName, &existing)) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_CLASSDC;
    wc.lpfnWndProc = PlayFrameWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kPlayClassName;
    if (!RegisterClass(&wc)) return false;
  }
  if (!GetClassInfo(nullptr, kBlackClassName, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = BlackWindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kBlackClassName;
    if (!RegisterClass(&wc)) return false;
  }
  return true;
}

}  // namespace

// Reports each distinct text once per process, however often the feature is met.
void NoteNotSupportedYet(const char* what) {
  static std::vector<std::string> noted;
  if (std::find(noted.begin(), noted.end(), what) != noted.end()) return;
  noted.emplace_back(what);
  std::fprintf(stderr, "cvplayer: %s is not supported yet\n", what);
}

PlayFRAME::PlayFRAME() = default;

PlayFRAME::~PlayFRAME() {
  // Lists in the order the window deletes them; the nodes refer to nothing they must reach.
  media.animations.Clear();
  media.flashObjects.Clear();
  pages.open.Clear();
  pages.history.Clear();
  nodes.objects.Clear();
  nodes.removed.Clear();
  actions.effects.Clear();
  actions.commands.Clear();
  media.idle.Clear();
  // Taken by reference, so that the slot itself is nulled and not a copy of the pointer.
  for (MciNODE*& s : media.channels) {
    delete s;
    s = nullptr;
  }
  // OnDestroy nulls this after deleting it, so the context is still here only when OnDestroy did
  // not run, such as after a failed window creation.
  if (paint.backDC) DeleteDC(paint.backDC);
  if (pages.nextBackground) DeleteObject(pages.nextBackground);
}

PlayFRAME* PlayFRAME::FromWindow(HWND window) {
  return window ? reinterpret_cast<PlayFRAME*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
}

uint32_t PlayFRAME::GetPlayTime() const { return clock.play.Now(GetTickCount()); }

// Gives an empty rectangle while there is no window.
RECT PlayFRAME::ClientRect() const {
  RECT r{};
  if (window_) GetClientRect(window_, &r);
  return r;
}

// Sets up the state first, because messages already reach HandleMessage while CreateWindowEx is
// running. Returns false when a class or the window cannot be made; a missing backdrop or menu is
// no failure.
bool PlayFRAME::CreatePlayWindow(PlayFRAME* parent, CorvaneDoc* doc, int owns, PlayCloseCALLBACK onClose,
                                 PlayOpenTitleCALLBACK onOpenTitle) {
  title.closeCallback = onClose;
  title.openTitleCallback = onOpenTitle;
  title.ownsDocument = owns;
  // The drawing objects take their pictures from the media layer's caches.
  InstallImageCache();
  input.on = actions.timedLinksOn = nodes.freeingOn = 1;
  clock.play = PlayCLOCK{};
  script.running = false;
  input.lastKey = 0;
  title.document = doc;
  input.cursorId = -1;
  clock.timerBusy = input.mouseMoveBusy = 0;
  // Must follow the reset of clock.play, since GetPlayTime reads that clock.
  clock.lastTick = int32_t(GetPlayTime());
  input.lastEventPoint = {-10000, -10000};
  input.hoverCount = 0;
  parent_ = parent;
  if (!EnsureClasses()) return false;

  WindowSTYLE defaults;
  const WindowSTYLE* ws = doc && doc->titleScript && doc->titleScript->WindowsStyle ? doc->titleScript->WindowsStyle.get()
                                                                                    : &defaults;
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;
  if (ws->BorderStyle == 1) style |= WS_THICKFRAME;
  if (ws->HasCaption != 0) style |= kCaptionStyles;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // A size of 0 or less (a damaged or unset setting) is taken as the screen's.
  const int cw = ws->InitCX > 0 ? std::min<int>(ws->InitCX, sw) : sw;
  const int ch = ws->InitCY > 0 ? std::min<int>(ws->InitCY, sh) : sh;

  // Sized for the screen and not the window, with one pixel more each way, and made before the
  // window so that it exists for the first messages.
  paint.backSurface.Resize(sw + 1, sh + 1, platform::MakePixel(255, 255, 255));
  paint.backDC = platform::CreateSurfaceDC(&paint.backSurface);
  // A COLORREF with a non-zero top byte can mean a palette entry, so only the 24 colour bits are
  // kept: 0xFF102030 becomes 0x00102030.
  paint.backgroundBrush = CreateSolidBrush(COLORREF(ws->DefBackColor) & 0x00FFFFFF);

  HWND parentWindow = parent ? parent->Window() : nullptr;
  window_ = CreateWindowEx(0, kPlayClassName, ws->CaptionStr.c_str(), style, 0, 0, cw, ch, parentWindow, nullptr,
                           nullptr, this);
  if (!window_) return false;
  RECT placed{0, 0, sw, sh};
  // With SizeOption 0 the window fills the screen. Otherwise InitCX and InitCY are the client
  // size, and the frame's thickness is measured and added: created 800 wide with a client area of
  // 794, the window becomes 800 + (800 - 794) = 806 wide.
  if (ws->SizeOption != 0) {
    RECT wr, cr;
    GetWindowRect(window_, &wr);
    GetClientRect(window_, &cr);
    const int w = (wr.right - wr.left) + (cw - (cr.right - cr.left));
    const int h = (wr.bottom - wr.top) + (ch - (cr.bottom - cr.top));
    const POINT at = PlaceWindow(ws->PosInScreen, sw, sh, w, h);
    placed = {at.x, at.y, at.x + w, at.y + h};
  }
  SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);

  if (ws->BlackScreen != 0) {
    // The backdrop covers the screen and becomes the player window's parent. Its user data is set
    // only after creation, so BlackWindowProc must cope with finding null there.
    title.backdrop = CreateWindowEx(0, kBlackClassName, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, sw, sh,
                                    parentWindow, nullptr, nullptr, nullptr);
    if (title.backdrop) {
      SetWindowLongPtr(title.backdrop, GWLP_USERDATA, LONG_PTR(this));
      SetParent(window_, title.backdrop);
      BringWindowToTop(window_);
    }
  }
  title.menu = BuildTitleMenu();
  if (title.menu) SetMenu(window_, title.menu);
  // Done only once the window exists, so that a failed creation is never counted as an open title.
  RegisterOpenTitle();
  ClearDirtyRects();
  return true;
}

// Turns the flat item list into nested menus by each item's Level. Levels 0, 1, 2, 1 give one
// drop-down holding a submenu with one command, then a plain command. An item whose parent menu
// has not been opened is dropped. Returns null when there are no items, and the window then gets
// no menu bar.
HMENU PlayFRAME::BuildTitleMenu() {
  ScriptARRAY* menus =
      title.document && title.document->titleScript ? title.document->titleScript->Menus.get() : nullptr;
  if (!menus || menus->GetSize() == 0) return nullptr;
  HMENU bar = CreateMenu();
  HMENU popup = nullptr, subPopup = nullptr;
  const int32_t n = menus->GetSize();
  for (int32_t i = 0; i < n; ++i) {
    auto* item = dynamic_cast<MenuITEM*>(menus->GetAt(i));
    if (!item) continue;
    // Nothing in a level 1 item says that it heads a submenu; only a level 2 item right after it
    // does.
    auto* next = i + 1 < n ? dynamic_cast<MenuITEM*>(menus->GetAt(i + 1)) : nullptr;
    auto appendCommand = [&](HMENU into) {
      // A negative ID marks a separator. Otherwise the command id comes from the position in the
      // list, so the item at index 3 gets kMenuCommandBase + 3, and it replaces the item's own ID
      // in the document.
      if (item->ID >= 0) {
        const UINT id = UINT(kMenuCommandBase + i);
        AppendMenu(into, MF_STRING, id, MenuItemText(item->String, uint32_t(item->HotKey)).c_str());
        item->ID = int32_t(id);
      } else {
        AppendMenu(into, MF_SEPARATOR, 0, nullptr);
      }
    };
    if (item->Level == 0) {
      popup = CreatePopupMenu();
      subPopup = nullptr;
      AppendMenu(bar, MF_POPUP, UINT_PTR(popup), item->String.c_str());
    } else if (item->Level == 1) {
      if (!popup) continue;
      if (next && next->Level == 2) {
        subPopup = CreatePopupMenu();
        AppendMenu(popup, MF_POPUP, UINT_PTR(subPopup), item->String.c_str());
      } else {
        appendCommand(popup);
      }
    } else if (item->Level == 2) {
      if (subPopup) appendCommand(subPopup);
    }
  }
  return bar;
}

// Needs the window from CreatePlayWindow. The title script runs before the first page is entered.
// Without a given page the document's first one is taken, and with none at all the start fails.
bool PlayFRAME::StartTitle(PageNODE* page, int32_t pageState) {
  clock.titleStart = GetPlayTime();
  CorvaneApp::RegisterIdleWindow(window_);
  SetTimer(window_, kPlayTimerId, kPlayTimerMs, nullptr);
  SetFocus(window_);
  title.started = true;
  // Quitting on a script error closes the window; that is not a failed start.
  if (RunTitleScript()) return true;
  if (!page && title.document) page = title.document->GetFirstPage();
  if (!page) return false;
  // A timed enter sequence counts as started too; only an unchanged page is a failure.
  return EnterPage(page, pageState, kEnterBeside, nullptr, nullptr, nullptr, nullptr) != kPageUnchanged;
}

// Returns 1 when the user chose to quit, 0 to play on.
int PlayFRAME::ScriptErrorBox(const std::string& caption, int32_t line, int32_t status) {
  const std::string text = ScriptErrorMessage(script.host.get(), caption, line, status);
  if (MessageBox(window_, text.c_str(), LoadUiStringOr(kTextScriptErrorTitle, "Script error").c_str(), MB_YESNO | MB_ICONEXCLAMATION) ==
      IDYES) {
    // Posted and not sent, so that the running script and its callers can return before the window
    // and its nodes are torn down.
    PostMessage(window_, WM_CLOSE, 0, 0);
    return 1;
  }
  return 0;
}

int PlayFRAME::ConfirmClose(const std::string& text) {
  if (MessageBox(window_, text.c_str(), LoadUiStringOr(kTextProgramCaption, "Corvane").c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
    PostMessage(window_, WM_CLOSE, 0, 0);
    return 1;
  }
  return 0;
}

const std::vector<std::string>& PlayFRAME::OpenTitles() { return OpenTitleList(); }

// The flag keeps it to one count per window, so a second call changes nothing.
void PlayFRAME::RegisterOpenTitle() {
  if (!title.document || openTitleRegistered_) return;
  openTitleRegistered_ = true;
  auto& uses = DocumentUses();
  auto it = std::find_if(uses.begin(), uses.end(), [&](const DocumentUSE& u) { return u.document == title.document; });
  if (it == uses.end()) {
    uses.push_back({title.document, 1});
  } else {
    ++it->windows;
  }
  OpenTitleList().push_back(platform::AsciiLower(title.document->pathName));
}

// Needs the document alive, as it reads the path and may drop the kept file.
void PlayFRAME::UnregisterOpenTitle() {
  if (!title.document || !openTitleRegistered_) return;
  openTitleRegistered_ = false;
  const std::string key = platform::AsciiLower(title.document->pathName);
  auto& list = OpenTitleList();
  list.erase(std::remove(list.begin(), list.end(), key), list.end());
  auto& uses = DocumentUses();
  auto it = std::find_if(uses.begin(), uses.end(), [&](const DocumentUSE& u) { return u.document == title.document; });
  // With two windows on one document the count is 2: the first to close leaves 1 and the file
  // stays, the second leaves 0 and both file and record go.
  if (it != uses.end() && --it->windows <= 0) {
    // No window plays the title any more: its kept file goes.
    title.document->contentFile.reset();
    uses.erase(it);
  }
}

// Runs once; later calls return at the flag. The order matters: running sequences end first, then
// media stop, then nodes and pages go, and only then the document.
void PlayFRAME::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  CorvaneApp::NotePlayerEnding(this);
  RECT ignored{};
  // Unfinished page sequences are ended while the pages and the back buffer's context still exist.
  if (pages.entering) FinishEnterPage(false, false, &ignored);
  if (pages.leaving) FinishLeavePage(false, &ignored);
  if (paint.backDC) {
    DeleteDC(paint.backDC);
    paint.backDC = nullptr;
  }
  if (title.menu) {
    // Windows destroys a menu still attached to a window along with it, so it is detached before
    // it is destroyed here.
    SetMenu(window_, nullptr);
    DestroyMenu(title.menu);
    title.menu = nullptr;
  }
  if (paint.backgroundBrush) {
    DeleteObject(paint.backgroundBrush);
    paint.backgroundBrush = nullptr;
  }
  StopAllMedia();
  KillTimer(window_, kPlayTimerId);
  CorvaneApp::UnregisterIdleWindow(window_);
  // The callback runs while the document, nodes and pages are still there.
  if (title.closeCallback) title.closeCallback();
  // Nodes first: they hold copies only, but their pages unload the content they came from.
  nodes.objects.Clear();
  nodes.removed.Clear();
  actions.effects.Clear();
  actions.commands.Clear();
  pages.open.Clear();
  UnregisterOpenTitle();
  // Must come after UnregisterOpenTitle, which still uses the document. A document the window does
  // not own is left to its owner.
  if (title.ownsDocument && title.document) {
    delete title.document;
    title.document = nullptr;
  }
  FreeScriptEngine();
  if (title.backdrop) {
    HWND b = title.backdrop;
    // Pointer and user data are cleared first, so that BlackWindowProc does not reach back into
    // this frame. The player window is then taken out of the backdrop, because DestroyWindow also
    // destroys child windows.
    title.backdrop = nullptr;
    SetWindowLongPtr(b, GWLP_USERDATA, 0);
    SetParent(window_, nullptr);
    DestroyWindow(b);
  }
  // Left until the nodes and pages that may use cached pictures have been cleared.
  PictureCache().PurgeUnused();
  StillFrameCache().PurgeUnused();
}

LRESULT PlayFRAME::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, so that Windows does not fill it before each paint and
      // cause flicker.
      return 1;
    case WM_TIMER:
      // A tick can open a message box, whose own message loop delivers further timer messages; the
      // busy flag drops those, so that a timer tick does not start inside another.
      if (wParam == kPlayTimerId && !clock.timerBusy) {
        clock.timerBusy = 1;
        OnTick();
        clock.timerBusy = 0;
      }
      return 0;
    case WM_IDLE_BROADCAST:
      return OnTick();
    case MM_MCINOTIFY:
      return OnMciNotify(wParam, lParam);
    case WM_ANIM_FRAME:
      return OnAnimFrame(wParam, lParam);
    case WM_COMMAND:
      return OnCommand(wParam);
    // GET_X_LPARAM keeps the sign, which LOWORD would lose: 0xFFFF is -1, a point just left of the
    // client area.
    case WM_LBUTTONDOWN: OnLButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP: OnLButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_MOUSEMOVE: OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam); return 0;
    case WM_KEYDOWN: OnKeyDown(UINT(wParam)); return 0;
    case WM_KEYUP: OnKeyUp(UINT(wParam)); return 0;
    // System keys go on to the default handling as well, which keeps Alt+F4 and the menu keys
    // working.
    case WM_SYSKEYDOWN: OnSysKeyDown(UINT(wParam)); return DefWindowProc(window_, message, wParam, lParam);
    case WM_SYSKEYUP: OnSysKeyUp(UINT(wParam)); return DefWindowProc(window_, message, wParam, lParam);
    // When OnSetCursor does not take the message, the default handling sets the class's arrow.
    case WM_SETCURSOR: return OnSetCursor(HWND(wParam), LOWORD(lParam)) ? TRUE : DefWindowProc(window_, message, wParam, lParam);
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return DefWindowProc(window_, message, wParam, lParam);
  }
}

LRESULT PlayFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    // CreateWindowEx passes the frame along as its last argument. Attaching the window here gives
    // the frame its handle before CreateWindowEx returns, so messages sent during creation can be
    // handled.
    SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(cs->lpCreateParams));
    if (auto* frame = static_cast<PlayFRAME*>(cs->lpCreateParams)) frame->AttachWindow(window);
    return DefWindowProc(window, message, wParam, lParam);
  }
  PlayFRAME* frame = PlayFRAME::FromWindow(window);
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when there is no frame
  // yet.
  if (!frame) return DefWindowProc(window, message, wParam, lParam);
  // The last message a window gets. The link is cut before PlayerWindowGone is told, and the frame
  // is not touched after that call.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    CorvaneApp::PlayerWindowGone(frame, window);
    return DefWindowProc(window, message, wParam, lParam);
  }
  return frame->HandleMessage(message, wParam, lParam);
}
