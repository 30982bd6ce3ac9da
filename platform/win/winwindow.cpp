/*
 * Keeps the windows themselves: classes, the tree of children and owners, Z order, geometry,
 * activation and a pixel surface for each client area. A handle is the pointer to its
 * WindowObject, and Get checks it against the set of live windows before use. Messages go out
 * synchronously and a window procedure may destroy its window, so handles are often looked up
 * again after SendMessage. A child's windowRect is in its parent's client coordinates, a top-level
 * window's in screen coordinates. Just the live set is locked; the rest of the state is used
 * without a lock.
 */
#include "platform/win/winwindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/asciicase.h"
#include "platform/backends/backend.h"
#include "platform/win/win_internal.h"
#include "platform/win/wininput.h"
#include "platform/win/winmenu.h"
#include "platform/win/winpaint.h"

namespace {

// Frame metrics in pixels, those of the classic Windows look.
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 4;
constexpr int kCaption = 19;
constexpr int kMenuBar = 19;
constexpr int kScrollBar = 16;
constexpr int kDoubleClickArea = 4;
// Limits both sides of a window, and with them the size of the surface allocated for it.
constexpr int kMaxWindowSide = 16384;

// `name` owns the class name; the pointer inside `wc` is cleared on registration, because the
// caller's string may not last.
struct RegisteredClass {
  WNDCLASS wc{};
  std::string name;
  WORD atom = 0;
};

struct Windows {
  std::mutex liveMutex;  // IsWindow is asked from other threads (PostMessage)
  // The one authority on whether a handle is valid; a handle missing here must not be
  // dereferenced.
  std::unordered_set<HWND> live;

  std::map<std::string, RegisteredClass> classes;  // by lower-case name
  // Atoms fit in 16 bits, so FindClass can tell one from a pointer to a name with IS_INTRESOURCE.
  WORD nextAtom = 0xC000;
  // Children and top-level windows alike, oldest first.
  std::vector<HWND> creationOrder;
  // Child windows are kept out of this list; their order is that of the parent's `children`, also
  // top first.
  std::vector<HWND> topLevel;  // Z order, top first
  uint64_t sequence = 0;
  HWND active = nullptr;
  // MainWindow falls back on this when no visible window is active.
  HWND lastShown = nullptr;
};

// Never destroyed, so a thread still posting during exit finds the mutex and the set intact.
Windows& W() {
  static Windows* w = new Windows;
  return *w;
}

// Class names compare ignoring ASCII case, as the system's atoms do.
std::string LowerName(const char* s) { return platform::AsciiLower(s ? s : ""); }

// Takes a name or an atom. The pointer stays good until the class is erased, since a std::map does
// not move its entries.
RegisteredClass* FindClass(LPCSTR name) {
  Windows& w = W();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    WORD atom = WORD(uintptr_t(name));
    for (auto& [key, c] : w.classes)
      if (c.atom == atom) return &c;
    return nullptr;
  }
  auto it = w.classes.find(LowerName(name));
  return it == w.classes.end() ? nullptr : &it->second;
}

// The order of the tests matters: WS_CAPTION includes both the WS_BORDER and WS_DLGFRAME bits, so
// a captioned window without a sizing frame gets 3 pixels, not 1.
int FrameWidth(DWORD style) {
  if (style & WS_THICKFRAME) return kSizingFrame;
  if (style & WS_DLGFRAME) return kFixedFrame;
  if (style & WS_BORDER) return kBorder;
  return 0;
}

int TopInset(DWORD style, bool hasMenu) {
  int top = FrameWidth(style);
  // Compared with the whole mask, because either of its bits alone is just a border style. A fixed
  // frame with caption and menu gives 3 + 19 + 19 = 41.
  if ((style & WS_CAPTION) == WS_CAPTION) top += kCaption;
  if (hasMenu) top += kMenuBar;
  return top;
}

// Needs both the style and a parent; WS_CHILD without a parent is treated as top-level.
bool IsChildWindow(const WindowObject& w) { return (w.style & WS_CHILD) != 0 && w.parent; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Keeps the pixels that old and new size share, from the top left corner, and leaves the rest
// white. An unchanged size keeps the surface as it is.
void ResizeSurface(WindowObject* w) {
  SIZE s = platform::detail::ClientSize(*w);
  if (s.cx == w->surface.width() && s.cy == w->surface.height()) return;
  platform::Surface fresh(s.cx, s.cy, platform::MakePixel(255, 255, 255));
  int cw = std::min<int>(s.cx, w->surface.width());
  int ch = std::min<int>(s.cy, w->surface.height());
  // Copied row by row, as the two surfaces may differ in width.
  for (int y = 0; y < ch; ++y) std::memcpy(fresh.row(y), w->surface.row(y), size_t(cw) * sizeof(platform::Pixel32));
  w->surface = std::move(fresh);
}

// For a top-level window GetParent returns the owner, so the chain of visibility runs through
// owners as well.
bool AllVisible(HWND window) {
  for (HWND h = window; h; h = GetParent(h)) {
    WindowObject* w = platform::detail::Get(h);
    if (!w || !(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

void NotifyBackend(HWND window) {
  WindowObject* w = platform::detail::Get(window);
  if (w && !IsChildWindow(*w)) platform::CurrentBackend().OnWindowChanged(window);
}

// Also moves a window already in the list, since it is removed first. Topmost windows stay ahead
// of the others: inserting plain B into T1, T2, A gives T1, T2, B, A. The window must be live.
void InsertTopLevel(HWND window) {
  Windows& ws = W();
  auto& z = ws.topLevel;
  z.erase(std::remove(z.begin(), z.end(), window), z.end());
  WindowObject* w = platform::detail::Get(window);
  if (w->exStyle & WS_EX_TOPMOST) {
    z.insert(z.begin(), window);
    return;
  }
  auto firstPlain = std::find_if(z.begin(), z.end(), [](HWND h) {
    WindowObject* o = platform::detail::Get(h);
    return !o || !(o->exStyle & WS_EX_TOPMOST);
  });
  z.insert(firstPlain, window);
}

// The area of a child in its parent's client coordinates.
RECT ChildArea(const WindowObject& w) { return w.windowRect; }

// Uses the current parent and windowRect, so callers that change either must call it beforehand to
// cover the area being left.
void InvalidateParentUnder(const WindowObject& w) {
  if (!IsChildWindow(w)) return;
  RECT r = ChildArea(w);
  InvalidateRect(w.parent, &r, TRUE);
}

// The parent hears WM_DESTROY before its children go and WM_NCDESTROY after, so it can still reach
// them in the first.
void DestroyTree(HWND window) {
  Windows& ws = W();
  WindowObject* w = platform::detail::Get(window);
  if (!w) return;
  SendMessage(window, WM_DESTROY, 0, 0);
  // A copy, because each child removes itself from the original list as it is destroyed.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyTree(c);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  // The handlers may already have destroyed this window, so the pointer is fetched again.
  w = platform::detail::Get(window);
  if (!w) return;
  // A top-level window owns its menu and takes it along.
  if (w->menu && !IsChildWindow(*w)) DestroyMenu(w->menu);
  // Messages, timers and input state must let go of the handle before the object is deleted.
  platform::detail::RemoveMessagesOf(window);
  platform::detail::KillTimersOf(window);
  platform::detail::ForgetInputWindow(window);
  if (IsChildWindow(*w)) {
    if (WindowObject* p = platform::detail::Get(w->parent)) {
      auto& c = p->children;
      c.erase(std::remove(c.begin(), c.end(), window), c.end());
    }
  } else {
    ws.topLevel.erase(std::remove(ws.topLevel.begin(), ws.topLevel.end(), window), ws.topLevel.end());
    platform::CurrentBackend().OnWindowDestroyed(window);
  }
  ws.creationOrder.erase(std::remove(ws.creationOrder.begin(), ws.creationOrder.end(), window), ws.creationOrder.end());
  if (ws.active == window) ws.active = nullptr;
  if (ws.lastShown == window) ws.lastShown = nullptr;
  {
    std::lock_guard<std::mutex> lock(ws.liveMutex);
    // Leaves the live set after the lists and the backend are done with it, and before the delete,
    // so that Get never vouches for freed memory.
    ws.live.erase(window);
  }
  delete w;
}

}  // namespace

namespace platform::detail {

// The pointer is looked up, not dereferenced, so even a stale handle may be asked about. On the
// user-interface thread the result holds until something runs that can destroy the window, such as
// SendMessage.
WindowObject* Get(HWND window) {
  if (!window) return nullptr;
  Windows& ws = W();
  std::lock_guard<std::mutex> lock(ws.liveMutex);
  return ws.live.count(window) ? window : nullptr;
}

// The outer size less frame, caption and menu bar, never below zero. A 200 by 150 window with
// fixed frame and caption but no menu has 200 - 6 = 194 by 150 - 22 - 3 = 125.
SIZE ClientSize(const WindowObject& w) {
  int frame = FrameWidth(w.style);
  int top = TopInset(w.style, w.menu && !IsChildWindow(w));
  LONG cx = std::max(0, Width(w.windowRect) - 2 * frame);
  LONG cy = std::max(0, Height(w.windowRect) - top - frame);
  return SIZE{std::min<LONG>(cx, kMaxWindowSide), std::min<LONG>(cy, kMaxWindowSide)};
}

const std::vector<HWND>& TopLevelZOrder() { return W().topLevel; }

}  // namespace platform::detail

using platform::detail::Get;

WORD RegisterClass(const WNDCLASS* wc) {
  // A class must be named by a string and have a procedure; 0 reports failure, as no atom has that
  // value.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
  Windows& ws = W();
  std::string key = LowerName(wc->lpszClassName);
  if (ws.classes.count(key)) return 0;  // already registered
  if (wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) return 0;
  RegisteredClass c;
  c.wc = *wc;
  c.name = wc->lpszClassName;
  c.wc.lpszClassName = nullptr;
  c.atom = ws.nextAtom++;
  WORD atom = c.atom;
  ws.classes.emplace(key, std::move(c));
  return atom;
}

// Refused while any window of the class still exists.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  RegisteredClass* c = FindClass(className);
  if (!c) return FALSE;
  for (HWND h : W().creationOrder)
    if (LowerName(h->className.c_str()) == LowerName(c->name.c_str())) return FALSE;
  W().classes.erase(LowerName(c->name.c_str()));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* out) {
  RegisteredClass* c = FindClass(className);
  if (!c || !out) return FALSE;
  *out = c->wc;
  // Points into the registered class, so the name is good until the class is unregistered.
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

// The window is live, listed and has its surface before the first message, so its procedure can
// use the handle from WM_NCCREATE on. WM_CREATE, WM_SIZE and WM_MOVE follow, and showing comes
// last. Null means failure, or that the window was destroyed along the way.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  Windows& ws = W();
  RegisteredClass* c = FindClass(className);
  if (!c) return nullptr;
  if ((style & WS_CHILD) && !Get(parent)) return nullptr;
  if (parent && !Get(parent)) return nullptr;
  SIZE screen = platform::CurrentBackend().ScreenSize();
  // A default x makes the y passed in irrelevant.
  if (x == CW_USEDEFAULT) x = y = 0;
  // A default width sets the height as well: on a 1024 by 768 screen the window becomes 768 by
  // 576.
  if (width == CW_USEDEFAULT) {
    width = screen.cx * 3 / 4;
    height = screen.cy * 3 / 4;
  }
  width = std::clamp(width, 0, kMaxWindowSide);
  height = std::clamp(height, 0, kMaxWindowSide);

  auto* w = new WindowObject;
  HWND h = w;
  w->sequence = ws.sequence++;
  w->windowClass = c->wc;
  w->className = c->name;
  w->proc = c->wc.lpfnWndProc;
  // Visibility is held back until the end. With the bit already set, ShowWindow would see no
  // change and skip WM_SHOWWINDOW, painting and activation.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->windowRect = RECT{x, y, x + width, y + height};
  w->text = windowName ? windowName : "";
  w->extraBytes.assign(size_t(c->wc.cbWndExtra), 0);
  if (style & WS_CHILD) {
    w->parent = parent;
    // The same argument is a control id for a child and a menu for a top-level window.
    w->id = LONG_PTR(reinterpret_cast<uintptr_t>(menuOrId));
    // The front of the list is the top of the Z order, so a new child lies over its siblings.
    Get(parent)->children.insert(Get(parent)->children.begin(), h);
  } else {
    w->owner = parent;
    w->menu = menuOrId;
  }
  {
    std::lock_guard<std::mutex> lock(ws.liveMutex);
    ws.live.insert(h);
  }
  ws.creationOrder.push_back(h);
  ResizeSurface(w);
  if (!(style & WS_CHILD)) {
    InsertTopLevel(h);
    platform::CurrentBackend().OnWindowCreated(h);
  }

  CREATESTRUCT cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  if (!SendMessage(h, WM_NCCREATE, 0, LPARAM(&cs))) {
    DestroyTree(h);
    return nullptr;
  }
  if (SendMessage(h, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // The procedure may have destroyed its own window while handling WM_CREATE.
  if (!Get(h)) return nullptr;
  SIZE client = platform::detail::ClientSize(*w);
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.cx), WORD(client.cy)));
  POINT origin{0, 0};
  // WM_MOVE carries the client origin on the screen for a top-level window, and the outer corner
  // in the parent's client area for a child.
  if (IsChildWindow(*w)) origin = POINT{w->windowRect.left, w->windowRect.top};
  else ClientToScreen(h, &origin);
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
  if (Get(h) && (style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
  return Get(h) ? h : nullptr;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menuOrId, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance, param);
}

BOOL DestroyWindow(HWND window) {
  WindowObject* w = Get(window);
  if (!w) return FALSE;
  // Stops a second destruction from inside, for instance a WM_DESTROY handler that calls
  // DestroyWindow again.
  if (w->destroying) return TRUE;
  w->destroying = true;
  // Owned windows go first, as their owner's end takes them along.
  std::vector<HWND> owned;
  // Collected first, because destroying a window changes creationOrder.
  for (HWND h : W().creationOrder)
    if (h->owner == window) owned.push_back(h);
  for (HWND h : owned) DestroyWindow(h);
  if (w->style & WS_VISIBLE) {
    // Hidden before it goes, so that the parent repaints the area and the backend hears of the
    // change while the window still exists.
    w->style &= ~WS_VISIBLE;
    InvalidateParentUnder(*w);
    NotifyBackend(window);
  }
  // Read now, since DestroyTree clears the active window.
  bool wasActive = W().active == window;
  DestroyTree(window);
  if (wasActive) {
    // Activation passes to the highest visible window. The loop must stop there, as the activation
    // messages may change the list being walked.
    for (HWND h : W().topLevel)
      if (h->style & WS_VISIBLE) {
        SetActiveWindow(h);
        break;
      }
  }
  return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject* w = Get(window);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    // The pair validates the area even though nothing is drawn; without it the queue would make
    // WM_PAINT again and again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return platform::EraseWithClassBrush(window, HDC(wParam)) ? 1 : 0;
    case WM_SETCURSOR:
      // The parent is asked first and the class cursor is set only when it declines.
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(uintptr_t(lParam)) == HTCLIENT && w->windowClass.hCursor) {
        SetCursor(w->windowClass.hCursor);
        return TRUE;
      }
      return FALSE;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      NotifyBackend(window);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      // The size counts the closing zero: a buffer of 5 receives "play" from "player", and 4 is
      // returned.
      size_t n = std::min(size_t(wParam) - 1, w->text.size());
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return LRESULT(n);
    }
    case WM_SYSKEYDOWN:
      // Bit 29 says that Alt is held. WM_CLOSE is posted, not sent, so the key message is finished
      // before the window closes.
      if (wParam == 0x73 /* F4 */ && (lParam & (1 << 29)) && !IsChildWindow(*w)) PostMessage(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

BOOL IsWindow(HWND window) { return Get(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) { return AllVisible(window) ? TRUE : FALSE; }

BOOL IsWindowEnabled(HWND window) {
  WindowObject* w = Get(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  WindowObject* w = Get(window);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  // Sent when the state really changes: disabling an already disabled window compares true with
  // true and sends nothing.
  if (bool(wasDisabled) != !enable) SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command) {
  WindowObject* w = Get(window);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  if (was == show) return was ? TRUE : FALSE;
  SendMessage(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window, so `w` must not be used before this
  // check.
  if (!Get(window)) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateRect(window, nullptr, TRUE);
    // Children have surfaces and invalid areas of their own, so they are invalidated separately.
    for (HWND c : w->children) InvalidateRect(c, nullptr, TRUE);
    if (!IsChildWindow(*w)) {
      W().lastShown = window;
      // SW_SHOWNA shows the window but leaves activation where it is.
      if (command != SW_SHOWNA) SetActiveWindow(window);
    }
  } else {
    w->style &= ~WS_VISIBLE;
    InvalidateParentUnder(*w);
  }
  NotifyBackend(window);
  return was ? TRUE : FALSE;
}

// The new rectangle and Z order are in place before any message goes out, so handlers see the
// final geometry. WM_SIZE comes before WM_MOVE, and each is sent just for a real change.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WindowObject* w = Get(window);
  if (!w) return FALSE;
  RECT old = w->windowRect;
  RECT r = old;
  if (!(flags & SWP_NOMOVE)) {
    r.right = x + Width(old);
    r.bottom = y + Height(old);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::clamp(width, 0, kMaxWindowSide);
    r.bottom = r.top + std::clamp(height, 0, kMaxWindowSide);
  }
  bool moved = r.left != old.left || r.top != old.top;
  bool sized = Width(r) != Width(old) || Height(r) != Height(old);
  // Covers the area the child is leaving, so it must run before windowRect changes; the same call
  // near the end covers the area it now takes.
  if ((moved || sized) && IsChildWindow(*w) && (w->style & WS_VISIBLE)) InvalidateParentUnder(*w);
  w->windowRect = r;
  if (!(flags & SWP_NOZORDER)) {
    if (IsChildWindow(*w)) {
      auto& c = Get(w->parent)->children;
      c.erase(std::remove(c.begin(), c.end(), window), c.end());
      if (insertAfter == HWND_BOTTOM) {
        c.push_back(window);
      } else {
        auto at = std::find(c.begin(), c.end(), insertAfter);
        // Placed directly below insertAfter: moving C behind A in A, B, C gives A, C, B. A handle
        // that is no sibling puts it on top.
        c.insert(at == c.end() ? c.begin() : at + 1, window);
      }
    } else {
      // The style changes first, because InsertTopLevel below reads it to choose the window's
      // place.
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      auto& z = W().topLevel;
      if (insertAfter == HWND_BOTTOM) {
        z.erase(std::remove(z.begin(), z.end(), window), z.end());
        z.push_back(window);
      } else if (Get(insertAfter)) {
        z.erase(std::remove(z.begin(), z.end(), window), z.end());
        auto at = std::find(z.begin(), z.end(), insertAfter);
        z.insert(at == z.end() ? z.begin() : at + 1, window);
      } else {
        // Reached with HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST, which are no live windows.
        InsertTopLevel(window);
      }
    }
  }
  if (sized) {
    // Resized before WM_SIZE, so a handler that draws at once finds pixels of the new size.
    ResizeSurface(w);
    SIZE client = platform::detail::ClientSize(*w);
    InvalidateRect(window, nullptr, TRUE);
    SendMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.cx), WORD(client.cy)));
    if (!Get(window)) return TRUE;
  }
  if (moved) {
    POINT origin{0, 0};
    if (IsChildWindow(*w)) origin = POINT{r.left, r.top};
    else ClientToScreen(window, &origin);
    SendMessage(window, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
    if (!Get(window)) return TRUE;
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if ((moved || sized) && IsChildWindow(*w) && (w->style & WS_VISIBLE)) InvalidateParentUnder(*w);
  NotifyBackend(window);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The parent of a child, but the owner of a top-level window. Callers that want real parents only
// must check IsChildWindow.
HWND GetParent(HWND window) {
  WindowObject* w = Get(window);
  if (!w) return nullptr;
  return IsChildWindow(*w) ? w->parent : w->owner;
}

// Returns the former parent, or the desktop handle if there was none, so that null can mean
// failure.
HWND SetParent(HWND window, HWND newParent) {
  WindowObject* w = Get(window);
  if (!w || (newParent && !Get(newParent))) return nullptr;
  HWND old = IsChildWindow(*w) ? w->parent : nullptr;
  if (old) {
    auto& c = Get(old)->children;
    c.erase(std::remove(c.begin(), c.end(), window), c.end());
    // Has to run while `w` still names the old parent.
    InvalidateParentUnder(*w);
  } else {
    W().topLevel.erase(std::remove(W().topLevel.begin(), W().topLevel.end(), window), W().topLevel.end());
    // To the backend just top-level windows exist, so becoming a child counts as destruction and
    // becoming top-level as creation.
    platform::CurrentBackend().OnWindowDestroyed(window);
  }
  if (newParent) {
    w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    w->parent = newParent;
    Get(newParent)->children.insert(Get(newParent)->children.begin(), window);
    if (w->style & WS_VISIBLE) InvalidateRect(window, nullptr, TRUE);
  } else {
    w->style &= ~WS_CHILD;
    w->parent = nullptr;
    InsertTopLevel(window);
    platform::CurrentBackend().OnWindowCreated(window);
    NotifyBackend(window);
  }
  return old ? old : GetDesktopWindow();
}

HWND GetWindow(HWND window, UINT relation) {
  WindowObject* w = Get(window);
  if (!w) return nullptr;
  // Both lists run from top to bottom, so GW_HWNDNEXT is the window below and GW_HWNDPREV the one
  // above.
  const std::vector<HWND>* siblings = IsChildWindow(*w) ? &Get(w->parent)->children : &W().topLevel;
  auto at = std::find(siblings->begin(), siblings->end(), window);
  switch (relation) {
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
      return w->owner;
    case GW_HWNDNEXT:
      return (at != siblings->end() && at + 1 != siblings->end()) ? *(at + 1) : nullptr;
    case GW_HWNDPREV:
      return (at != siblings->end() && at != siblings->begin()) ? *(at - 1) : nullptr;
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow() {
  // A fixed handle that is no window of ours; calls that take it as "the screen" accept it.
  static WindowObject* desktop = new WindowObject;
  return desktop;
}

HWND GetForegroundWindow() { return W().active; }
// SetActiveWindow also returns null when no window was active before; the second test recognises
// that as success.
BOOL SetForegroundWindow(HWND window) { return SetActiveWindow(window) || W().active == window; }
HWND GetActiveWindow() { return W().active; }

HWND SetActiveWindow(HWND window) {
  WindowObject* w = Get(window);
  if (!w) return nullptr;
  // A child is never active itself; its top-level window is activated in its place.
  HWND top = platform::TopLevelOf(window);
  HWND old = W().active;
  if (old == top) return old;
  // Set before the messages, so handlers that ask already see the new window. The old one is told
  // first.
  W().active = top;
  if (old && Get(old)) SendMessage(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, LPARAM(top));
  SendMessage(top, WM_ACTIVATE, 1 /* WA_ACTIVE */, LPARAM(old));
  return old;
}

// Looks at direct children from the top down and returns the parent itself when none is hit. Right
// and bottom edges lie outside, so touching siblings do not overlap.
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  WindowObject* p = Get(parent);
  if (!p) return nullptr;
  for (HWND c : p->children) {
    WindowObject* w = Get(c);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    const RECT& r = w->windowRect;
    if (clientPoint.x >= r.left && clientPoint.x < r.right && clientPoint.y >= r.top && clientPoint.y < r.bottom)
      return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT pt) {
  for (HWND top : W().topLevel) {
    WindowObject* w = Get(top);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    const RECT& r = w->windowRect;
    if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) continue;
    // A disabled top-level window ends the search; what lies beneath it is not considered.
    if (w->style & WS_DISABLED) return nullptr;
    HWND at = top;
    for (;;) {
      POINT local = pt;
      ScreenToClient(at, &local);
      HWND child = ChildWindowFromPoint(at, local);
      // Getting `at` back means that no child lies there. A disabled child passes the point to its
      // parent.
      if (child == at || !child || (Get(child)->style & WS_DISABLED)) return at;
      at = child;
    }
  }
  return nullptr;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  WindowObject* w = Get(window);
  if (!w || !rect) return FALSE;
  SIZE s = platform::detail::ClientSize(*w);
  *rect = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  WindowObject* w = Get(window);
  if (!w || !rect) return FALSE;
  if (!IsChildWindow(*w)) {
    *rect = w->windowRect;
    return TRUE;
  }
  POINT origin{w->windowRect.left, w->windowRect.top};
  // ClientToScreen calls GetWindowRect for the parent, so the two climb the tree together until a
  // top-level window ends it.
  ClientToScreen(w->parent, &origin);
  *rect = RECT{origin.x, origin.y, origin.x + Width(w->windowRect), origin.y + Height(w->windowRect)};
  return TRUE;
}

// Adds the outer corner and the client offset. For a window at 100,50 with fixed frame and
// caption, client point 0,0 becomes 103,72.
BOOL ClientToScreen(HWND window, POINT* point) {
  WindowObject* w = Get(window);
  if (!w || !point) return FALSE;
  RECT r;
  GetWindowRect(window, &r);
  POINT off = platform::ClientOffset(window);
  point->x += r.left + off.x;
  point->y += r.top + off.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  POINT origin{0, 0};
  if (!point || !ClientToScreen(window, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null window stands for the screen and has the origin 0,0. The returned value packs the shift
// applied to every point.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return int(MAKELPARAM(WORD(dx), WORD(dy)));
}

// The reverse of ClientSize: a client area of 194 by 125 at 0,0 becomes -3,-22 to 197,128, which
// is 200 by 150.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle) {
  if (!rect) return FALSE;
  int frame = FrameWidth(style);
  rect->left -= frame;
  rect->right += frame;
  rect->top -= TopInset(style, hasMenu);
  rect->bottom += frame;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu) { return AdjustWindowRectEx(rect, style, hasMenu, 0); }

BOOL SetWindowText(HWND window, LPCSTR text) {
  if (!Get(window)) return FALSE;
  // Goes through the window procedure, which may act on the text; DefWindowProc is what stores it.
  // GetWindowText, in contrast, reads the stored text directly.
  return SendMessage(window, WM_SETTEXT, 0, LPARAM(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND window, LPSTR buffer, int bufferSize) {
  WindowObject* w = Get(window);
  if (!w || !buffer || bufferSize <= 0) return 0;
  size_t n = std::min(size_t(bufferSize) - 1, w->text.size());
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = 0;
  return int(n);
}

int GetWindowTextLength(HWND window) {
  WindowObject* w = Get(window);
  return w ? int(w->text.size()) : 0;
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  WindowObject* w = Get(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return LONG_PTR(w->style);
    case GWL_EXSTYLE:
      return LONG_PTR(w->exStyle);
    case GWL_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return LONG_PTR(reinterpret_cast<intptr_t>(w->proc));
    default:
      break;
  }
  // A pointer-sized value is read if it fits, else a LONG. With 12 extra bytes and 8-byte
  // pointers, index 8 fails the first test (16 > 12) and passes the second (12).
  if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extraBytes.size()) {
    if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extraBytes.size()) {
      LONG v;
      // Copied with memcpy because an index into the extra bytes need not be aligned.
      std::memcpy(&v, w->extraBytes.data() + index, sizeof v);
      return v;
    }
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extraBytes.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  WindowObject* w = Get(window);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtr(window, index);
  switch (index) {
    case GWL_STYLE:
      w->style = DWORD(value);
      NotifyBackend(window);
      return old;
    case GWL_EXSTYLE:
      w->exStyle = DWORD(value);
      NotifyBackend(window);
      return old;
    case GWL_ID:
      w->id = value;
      return old;
    case GWLP_USERDATA:
      w->userData = value;
      return old;
    case GWLP_WNDPROC:
      // The old procedure is returned, so that a replacement can pass messages on through
      // CallWindowProc.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      break;
  }
  if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extraBytes.size()) {
    std::memcpy(w->extraBytes.data() + index, &value, sizeof value);
  } else if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extraBytes.size()) {
    LONG v = LONG(value);
    std::memcpy(w->extraBytes.data() + index, &v, sizeof v);
  }
  return old;
}

// Extra bytes are read as 4 bytes even where 8 would fit, so that a neighbouring field is not
// mixed in. Other indexes take the wide path and are cut to 32 bits.
LONG GetWindowLong(HWND window, int index) {
  WindowObject* w = Get(window);
  if (w && index >= 0 && size_t(index) + sizeof(LONG) <= w->extraBytes.size()) {
    LONG v;
    std::memcpy(&v, w->extraBytes.data() + index, sizeof v);
    return v;
  }
  return LONG(GetWindowLongPtr(window, index));
}

LONG SetWindowLong(HWND window, int index, LONG value) {
  WindowObject* w = Get(window);
  if (w && index >= 0 && size_t(index) + sizeof(LONG) <= w->extraBytes.size()) {
    LONG old;
    std::memcpy(&old, w->extraBytes.data() + index, sizeof old);
    // Writes exactly 4 bytes; the wide version could overwrite the field that follows.
    std::memcpy(w->extraBytes.data() + index, &value, sizeof value);
    return old;
  }
  return LONG(SetWindowLongPtr(window, index, value));
}

int GetDlgCtrlID(HWND window) {
  WindowObject* w = Get(window);
  return w ? int(w->id) : 0;
}

int GetSystemMetrics(int index) {
  SIZE screen = platform::CurrentBackend().ScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return screen.cx;
    case SM_CYSCREEN:
      return screen.cy;
    case SM_CYFULLSCREEN:
      return screen.cy - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return kScrollBar;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return kMenuBar;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return kDoubleClickArea;
    default:
      return 0;
  }
}

BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  SIZE screen = platform::CurrentBackend().ScreenSize();
  *static_cast<RECT*>(pvParam) = RECT{0, 0, screen.cx, screen.cy};
  return TRUE;
}

namespace platform {

Surface* GetWindowSurface(HWND window) {
  WindowObject* w = Get(window);
  return w ? &w->surface : nullptr;
}

namespace {

void ComposeInto(HWND window, Surface* out, int originX, int originY) {
  WindowObject* w = Get(window);
  const Surface& src = w->surface;
  for (int y = 0; y < src.height(); ++y) {
    int dy = originY + y;
    if (dy < 0 || dy >= out->height()) continue;
    // Clips to the target's columns: with originX -5 the first 5 source pixels are skipped, and
    // with originX 90, a source 30 wide and a target 100 wide, x1 is 10.
    int x0 = std::max(0, -originX);
    int x1 = std::min(src.width(), out->width() - originX);
    if (x1 > x0)
      std::memcpy(out->row(dy) + originX + x0, src.row(y) + x0, size_t(x1 - x0) * sizeof(Pixel32));
  }
  // Children are layers over the client area, the bottom of their Z order first.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    WindowObject* c = Get(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    // A surface holds the client area alone, so the child's frame is added to its position; the
    // frame itself is not drawn here.
    POINT off = ClientOffset(*it);
    ComposeInto(*it, out, originX + c->windowRect.left + off.x, originY + c->windowRect.top + off.y);
  }
}

}  // namespace

// Sizes `out` to the window's client area. An empty client area is a success with an empty result.
bool ComposeWindow(HWND window, Surface* out) {
  WindowObject* w = Get(window);
  if (!w || !out) return false;
  out->Resize(w->surface.width(), w->surface.height());
  if (w->surface.empty()) return true;
  ComposeInto(window, out, 0, 0);
  return true;
}

// Prefers the active window if visible, then the one last shown, then the top of the Z order; null
// when there is no top-level window.
HWND MainWindow() {
  Windows& ws = W();
  if (ws.active && Get(ws.active) && (ws.active->style & WS_VISIBLE)) return ws.active;
  if (ws.lastShown && Get(ws.lastShown)) return ws.lastShown;
  return ws.topLevel.empty() ? nullptr : ws.topLevel.front();
}

void ForEachWindow(const std::function<void(HWND)>& visit) {
  // A copy, so `visit` may create or destroy windows. Destroyed ones are skipped and new ones are
  // not visited.
  std::vector<HWND> order = W().creationOrder;
  for (HWND h : order)
    if (Get(h)) visit(h);
}

HWND TopLevelOf(HWND window) {
  HWND h = window;
  while (WindowObject* w = Get(h)) {
    if (!IsChildWindow(*w)) return h;
    h = w->parent;
  }
  return nullptr;
}

POINT ClientOffset(HWND window) {
  WindowObject* w = Get(window);
  if (!w) return POINT{0, 0};
  return POINT{FrameWidth(w->style), TopInset(w->style, w->menu && !IsChildWindow(*w))};
}

DWORD WindowStyle(HWND window) {
  WindowObject* w = Get(window);
  return w ? w->style : 0;
}

DWORD WindowExStyle(HWND window) {
  WindowObject* w = Get(window);
  return w ? w->exStyle : 0;
}

std::string WindowTitle(HWND window) {
  WindowObject* w = Get(window);
  return w ? w->text : std::string();
}

namespace detail {
// Adding or removing a menu bar changes the client height by 19 pixels, so the surface is resized
// and the window told as for any other change of size. The former menu is not destroyed here.
void SetWindowMenuField(HWND window, HMENU menu) {
  WindowObject* w = Get(window);
  if (!w || IsChildWindow(*w)) return;
  w->menu = menu;
  ResizeSurface(w);
  SIZE client = ClientSize(*w);
  InvalidateRect(window, nullptr, TRUE);
  SendMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.cx), WORD(client.cy)));
  NotifyBackend(window);
}
HMENU WindowMenuField(HWND window) {
  WindowObject* w = Get(window);
  return w && !IsChildWindow(*w) ? w->menu : nullptr;
}
}  // namespace detail

void ResetWindowsForTests() {
  Windows& ws = W();
  // Copies again, as destruction changes both lists. Handles that went along with an owner or
  // parent are harmless, because DestroyWindow merely returns FALSE for them.
  std::vector<HWND> tops = ws.topLevel;
  for (HWND h : tops) DestroyWindow(h);
  std::vector<HWND> rest = ws.creationOrder;
  for (HWND h : rest) DestroyWindow(h);
  // Cleared after the windows are gone, since their procedures still receive the closing messages.
  ws.classes.clear();
  ws.active = nullptr;
  ws.lastShown = nullptr;
}

}  // namespace platform
