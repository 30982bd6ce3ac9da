/*
 * Tracks which part of each window needs repainting and hands out device contexts to draw on
 * window surfaces. Invalidating grows a single rectangle per window; NextWindowToPaint finds a
 * visible window that has one, and BeginPaint takes it over as the clip area and clears it.
 * EndPaint and ReleaseDC free the context and then present the top-level window, so that drawing
 * reaches the screen. Contexts are made, freed and filled through replaceable hooks.
 */
#include "platform/win/winpaint.h"

#include <algorithm>
#include <map>

#include "platform/backends/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win_internal.h"

namespace {

// Window device contexts are the GDI stand-in's contexts over the window's surface.
HDC CreateWindowSurfaceDc(platform::Surface* target, const RECT& clip) {
  HDC dc = platform::CreateSurfaceDC(target);
  if (dc) IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  return dc;
}
void DestroyWindowSurfaceDc(HDC dc) { DeleteDC(dc); }
void FillWindowSurfaceRect(HDC dc, const RECT& rect, HBRUSH brush) { FillRect(dc, &rect, brush); }

platform::WindowDcHooks& Hooks() {
  // The GDI functions above are the defaults until SetWindowDcHooks replaces the whole set.
  static platform::WindowDcHooks hooks{&CreateWindowSurfaceDc, &DestroyWindowSurfaceDc, &FillWindowSurfaceRect};
  return hooks;
}

// Which window each handed-out device context belongs to, so ReleaseDC can show what was drawn.
std::map<HDC, HWND>& OpenDcs() {
  static std::map<HDC, HWND> dcs;
  return dcs;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not overlap would give negative sizes; they become the zero rectangle
  // instead.
  return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT Union(const RECT& a, const RECT& b) {
  // The bounding box, which can cover area in neither: (0,0,10,10) and (90,90,100,100) give
  // (0,0,100,100).
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool VisibleChain(HWND window) { return IsWindowVisible(window) != FALSE; }

HDC MakeDc(platform::Surface* surface, const RECT& clip) {
  return Hooks().create ? Hooks().create(surface, clip) : nullptr;
}

void FreeDc(HDC dc) {
  if (dc && Hooks().destroy) Hooks().destroy(dc);
}

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  // A null window invalidates the same area in every window the enumeration visits.
  if (!window) {
    platform::ForEachWindow([&](HWND h) { InvalidateRect(h, rect, erase); });
    return TRUE;
  }
  WindowObject* w = platform::detail::Get(window);
  if (!w) return FALSE;
  RECT client;
  GetClientRect(window, &client);
  RECT area = rect ? Intersect(*rect, client) : client;
  // An area wholly outside the client area leaves nothing to repaint, which still counts as
  // success.
  if (Empty(area)) return TRUE;
  w->invalid = w->hasInvalid ? Union(w->invalid, area) : area;
  w->hasInvalid = true;
  // Only ever set here: a later call without erase does not cancel an earlier request.
  if (erase) w->eraseNeeded = true;
  platform::detail::WakeQueue();
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  WindowObject* w = platform::detail::Get(window);
  if (!w) return FALSE;
  if (!w->hasInvalid) return TRUE;
  if (!rect || Contains(*rect, w->invalid)) {
    w->hasInvalid = false;
    w->invalid = RECT{0, 0, 0, 0};
    w->eraseNeeded = false;
    return TRUE;
  }
  // The invalid area is kept as one rectangle: only a band across its whole width or height
  // can be taken off it.
  RECT& inv = w->invalid;
  const RECT& v = *rect;
  // With (0,0,100,100) invalid, validating (0,0,100,40) leaves (0,40,100,100). A band from 40 to
  // 60 touches neither edge and changes nothing.
  if (v.left <= inv.left && v.right >= inv.right) {
    if (v.top <= inv.top && v.bottom > inv.top) inv.top = v.bottom;
    else if (v.bottom >= inv.bottom && v.top < inv.bottom) inv.bottom = v.top;
  } else if (v.top <= inv.top && v.bottom >= inv.bottom) {
    if (v.left <= inv.left && v.right > inv.left) inv.left = v.right;
    else if (v.right >= inv.right && v.left < inv.right) inv.right = v.left;
  }
  if (Empty(inv)) {
    w->hasInvalid = false;
    w->eraseNeeded = false;
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  WindowObject* w = platform::detail::Get(window);
  if (!w) return FALSE;
  // Sent directly, so the window has painted by the time this returns; a hidden window keeps its
  // invalid area for later.
  if (w->hasInvalid && VisibleChain(window)) SendMessage(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  WindowObject* w = platform::detail::Get(window);
  if (!w) return FALSE;
  if (rect) *rect = w->hasInvalid ? w->invalid : RECT{0, 0, 0, 0};
  return w->hasInvalid ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowObject* w = platform::detail::Get(window);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  paint->rcPaint = w->hasInvalid ? w->invalid : RECT{0, 0, 0, 0};
  // Remembered because the flag is cleared before the erase message is sent.
  bool erase = w->eraseNeeded;
  // Cleared before any handler runs, so an InvalidateRect made during the erase or the painting is
  // kept for the next WM_PAINT.
  w->hasInvalid = false;
  w->invalid = RECT{0, 0, 0, 0};
  w->eraseNeeded = false;
  w->painting = true;
  paint->hdc = MakeDc(&w->surface, paint->rcPaint);
  paint->fErase = FALSE;
  // A zero answer means that the handler did not erase, and fErase then tells the painter to do
  // so.
  if (erase) paint->fErase = SendMessage(window, WM_ERASEBKGND, WPARAM(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint) FreeDc(paint->hdc);
  WindowObject* w = platform::detail::Get(window);
  if (!w) return FALSE;
  w->painting = false;
  // A child is drawn on screen by presenting its whole top-level window, and only while it is
  // visible.
  if (HWND top = platform::TopLevelOf(window); top && VisibleChain(window)) platform::PresentWindow(top);
  return TRUE;
}

HDC GetDC(HWND window) {
  // A null window means the whole screen.
  platform::Surface* target = window ? platform::GetWindowSurface(window) : platform::ScreenSurface();
  if (!target) return nullptr;
  HDC dc = MakeDc(target, RECT{0, 0, target->width(), target->height()});
  // Recorded even for the screen, with a null owner, so ReleaseDC accepts it but has nothing to
  // present.
  if (dc) OpenDcs()[dc] = window;
  return dc;
}

int ReleaseDC(HWND window, HDC dc) {
  if (!dc) return 0;
  auto it = OpenDcs().find(dc);
  // Contexts from BeginPaint are not recorded here, so they are refused; EndPaint frees those.
  if (it == OpenDcs().end()) return 0;
  HWND owner = it->second;
  OpenDcs().erase(it);
  FreeDc(dc);
  // The owner may have been destroyed while the context was out, hence the check before
  // presenting.
  if (owner && IsWindow(owner) && VisibleChain(owner)) platform::PresentWindow(platform::TopLevelOf(owner));
  return 1;
}

namespace platform {

void SetWindowDcHooks(const WindowDcHooks& hooks) { Hooks() = hooks; }

Surface* ScreenSurface() {
  static Surface screen;
  SIZE s = CurrentBackend().ScreenSize();
  // Resized only when the screen size differs, so the surface is otherwise reused between calls.
  if (screen.width() != s.cx || screen.height() != s.cy) screen.Resize(s.cx, s.cy);
  return &screen;
}

HWND NextWindowToPaint(HWND filterWindow) {
  HWND found = nullptr;
  ForEachWindow([&](HWND h) {
    // The enumeration is not cut short; once a window is found the remaining ones are just passed
    // over, so the first match wins.
    if (found || !h->hasInvalid || !VisibleChain(h)) return;
    if (filterWindow) {
      bool inside = false;
      // Climbs from the window through its parents, so the filter accepts the window itself and
      // its descendants.
      for (HWND p = h; p; p = GetParent(p))
        if (p == filterWindow) inside = true;
      if (!inside) return;
    }
    found = h;
  });
  return found;
}

bool EraseWithClassBrush(HWND window, HDC dc) {
  WindowObject* w = detail::Get(window);
  // False tells the caller that nothing was filled, for instance when the class has no background
  // brush.
  if (!w || !w->windowClass.hbrBackground || !dc || !Hooks().fillRect) return false;
  RECT client;
  GetClientRect(window, &client);
  Hooks().fillRect(dc, client, w->windowClass.hbrBackground);
  return true;
}

}  // namespace platform
