/*
 * Shows top-level windows as SDL windows and turns SDL events into platform input. Sync makes or
 * adjusts the real window after a change; Present keeps a copy of the client area, and Draw puts
 * it, below the menu bar if there is one, into a letterboxed rectangle. PollInput maps mouse
 * positions back from window to content to screen, offering them to the menu on the way. The
 * per-window state sits in shown_. Until Init succeeds, input, presentation and message boxes do
 * nothing.
 */
#include "platform/backends/sdl/backend_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/backends/headless/backend_headless.h"
#include "platform/codepage.h"
#include "platform/backends/sdl/letterbox.h"
#include "platform/win/winclock.h"
#include "platform/win/wininput.h"
#include "platform/win/winmessagebox.h"
#include "platform/win/winwindow.h"

namespace platform {

namespace {

struct KeyMapping {
  SDL_Keycode sdl;
  UINT vk;
};

// Holds the keys that VirtualKeyFromSdlKey cannot compute from a range. Left and right modifiers
// share one code, as do both Return keys.
constexpr KeyMapping kKeyMap[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},           {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},    {SDLK_ESCAPE, VK_ESCAPE},     {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},       {SDLK_PAGEDOWN, VK_NEXT},     {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},          {SDLK_LEFT, VK_LEFT},         {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},        {SDLK_DOWN, VK_DOWN},         {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},      {SDLK_LSHIFT, VK_SHIFT},      {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},      {SDLK_RCTRL, VK_CONTROL},     {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},          {SDLK_CAPSLOCK, VK_CAPITAL},  {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},  {SDLK_PAUSE, VK_PAUSE},       {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_LGUI, VK_LWIN},          {SDLK_RGUI, VK_RWIN},         {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},     {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},  {SDLK_KP_DIVIDE, VK_DIVIDE},  {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},    {SDLK_COMMA, VK_OEM_COMMA},   {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},  {SDLK_SLASH, VK_OEM_2},       {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},  {SDLK_BACKSLASH, VK_OEM_5},   {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

struct CursorMapping {
  uintptr_t id;
  SDL_SystemCursor sdl;
};

constexpr CursorMapping kCursorMap[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW},     {32513, SDL_SYSTEM_CURSOR_IBEAM}, {32514, SDL_SYSTEM_CURSOR_WAIT},
    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR}, {32646, SDL_SYSTEM_CURSOR_SIZEALL}, {32648, SDL_SYSTEM_CURSOR_NO},
    {32649, SDL_SYSTEM_CURSOR_HAND},
};

// SDL's drivers that show nothing: taken only when asked for by name, so that a run without a
// display ends with a message instead of playing unseen.
constexpr const char* kUnseenDrivers[] = {"offscreen", "dummy", "evdev"};

// True when SDL_VIDEODRIVER names this driver, alone or in a list, in upper or lower case.
bool AskedForDriver(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked || !driver) return false;
  // The variable may list several drivers, parted by commas.
  std::string list = asked;
  // For "x11,dummy" the first pass compares "x11" and moves to 4; there find meets no comma, so
  // min sets the end to 9 and "dummy" is compared. The next start, 10, ends the loop.
  for (size_t from = 0; from <= list.size();) {
    size_t comma = std::min(list.find(',', from), list.size());
    if (SDL_strcasecmp(list.substr(from, comma - from).c_str(), driver) == 0) return true;
    from = comma + 1;
  }
  return false;
}

}  // namespace

// Letters, digits and function keys run in step in both numberings, so an offset is enough: SDLK_c
// is 2 past SDLK_a and gives 'C'.
UINT VirtualKeyFromSdlKey(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return UINT('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return UINT('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + UINT(key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + UINT(key - SDLK_KP_1);
  // Handled apart because SDL numbers keypad 0 after keypad 9, not before 1.
  if (key == SDLK_KP_0) return VK_NUMPAD0;
  for (const KeyMapping& m : kKeyMap)
    if (m.sdl == key) return m.vk;
  return 0;
}

SdlBackend::SdlBackend() = default;

SdlBackend::~SdlBackend() {
  // Textures and renderers go before the window they belong to.
  for (auto& [hwnd, s] : shown_) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
  }
  if (cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
  // No SDL_Quit: it unloads the display libraries while allocations of theirs are still alive,
  // and the back end only ends with the process. No display mode was changed that needs undoing.
}

bool SdlBackend::Init(SIZE screen, std::string* error, int scale) {
  // Must come before SDL_Init, which would otherwise install handlers that turn an interrupt into
  // a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("cannot start the display (use --headless to run without one): ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* unseen : kUnseenDrivers) {
    if (driver && SDL_strcasecmp(driver, unseen) == 0 && !AskedForDriver(driver)) {
      // Undoes the start just made; started_ stays false, so the other methods keep treating the
      // display as absent.
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      if (error) *error = "cannot start the display (use --headless to run without one): no display found";
      return false;
    }
  }
  started_ = true;
  scale_ = std::clamp(scale, 1, kMaxWindowScale);
  SDL_DisplayMode mode;
  if (screen.cx > 0 && screen.cy > 0) {
    screen_ = screen;
  } else if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    // The program's screen is measured in unscaled pixels: a 1920x1080 desktop at scale 2 becomes
    // 960x540. The lower bound of 1 keeps the size from reaching 0.
    screen_ = SIZE{std::max(1, mode.w / scale_), std::max(1, mode.h / scale_)};
  }
  // Gives uint32_t(-1) when SDL has no event numbers left; Wake tests for that.
  wakeEvent_ = SDL_RegisterEvents(1);
  // The clock starts where the headless one does, so no time reads as 0 at start.
  clockOffsetMs_ = kHeadlessClockStartMs - uint32_t(SDL_GetTicks64());
  return true;
}

// The sum wraps at 32 bits by design. If SDL's clock stood at 250 during Init, the offset is
// 999750 and the first reading 1000000.
uint32_t SdlBackend::TickCountMs() { return uint32_t(SDL_GetTicks64()) + clockOffsetMs_; }

bool SdlBackend::WaitForEvents(bool hasDeadline, uint32_t deadlineMs) {
  if (!hasDeadline) {
    // Passing null leaves the event in the queue for PollInput to take.
    SDL_WaitEvent(nullptr);
    return true;
  }
  // The difference is taken unsigned and then read as signed, so it survives the clock's wrap:
  // from 0xFFFFFFFB to a deadline of 5 is 10 ms. A deadline already past comes out negative or 0
  // and does not wait.
  int32_t wait = int32_t(deadlineMs - TickCountMs());
  if (wait > 0) SDL_WaitEventTimeout(nullptr, wait);
  return true;
}

// Pushing an event is allowed from other threads and ends SDL's wait. The event carries nothing,
// and PollInput drops it in its default case.
void SdlBackend::Wake() {
  if (!started_ || wakeEvent_ == uint32_t(-1)) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

void SdlBackend::SleepMs(uint32_t milliseconds) { SDL_Delay(milliseconds); }

// Null for an SDL window that is not in shown_, such as a dialog's; callers must test it before
// indexing shown_, which would add an entry.
HWND SdlBackend::WindowOfSdlId(uint32_t id) const {
  for (const auto& [hwnd, s] : shown_)
    if (s.window && SDL_GetWindowID(s.window) == id) return hwnd;
  return nullptr;
}

uint32_t SdlBackend::SdlWindowId(HWND window) const {
  auto it = shown_.find(window);
  return it == shown_.end() || !it->second.window ? 0 : SDL_GetWindowID(it->second.window);
}

// Empties SDL's queue without waiting. Mouse events are dropped if their window is unknown,
// whereas a key still reaches InputKey.
void SdlBackend::PollInput() {
  if (!started_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        HWND w = WindowOfSdlId(e.motion.windowID);
        if (!w) break;
        POINT p = WindowToContent(shown_[w], e.motion.x, e.motion.y);
        // The order matters: the menu wants content coordinates with the bar included, and only
        // when it declines is p turned into client coordinates, which ClientToScreen expects.
        if (MenuTookMouse(&shown_[w], e.type, &p)) break;
        if (w && ClientToScreen(w, &p)) InputMouseMove(p);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWND w = WindowOfSdlId(e.button.windowID);
        // SDL numbers left, middle and right as 1 to 3; the extra side buttons above them are
        // ignored.
        if (!w || e.button.button > SDL_BUTTON_RIGHT) break;
        POINT p = WindowToContent(shown_[w], e.button.x, e.button.y);
        if (MenuTookMouse(&shown_[w], e.type, &p) || !ClientToScreen(w, &p)) break;
        MouseButton b = e.button.button == SDL_BUTTON_RIGHT   ? MouseButton::Right
                        : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                               : MouseButton::Left;
        InputMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, p);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        UINT vk = VirtualKeyFromSdlKey(e.key.keysym.sym);
        if (!vk) break;
        bool down = e.type == SDL_KEYDOWN;
        HWND w = WindowOfSdlId(e.key.windowID);
        Shown* s = w ? &shown_[w] : nullptr;
        if (down && s && vk == VK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
          // Holding the keys down sends repeats, which would otherwise switch back and forth.
          if (!e.key.repeat) ToggleFullScreen(s);
          keyTaken_[vk] = true;
          break;
        }
        if (down && s && s->menu && s->menu->IsOpen()) {
          // Keys pressed while the menu is open are the menu's, and so are their releases.
          keyTaken_[vk & 0xFF] = true;
          s->menu->Key(vk);
          if (s->menu->TakeChanged()) Redraw(s);
          break;
        }
        // The program did not see this key go down, so its release is swallowed as well; clearing
        // the mark lets the next press through.
        if (!down && keyTaken_[vk & 0xFF]) {
          keyTaken_[vk & 0xFF] = false;
          break;
        }
        InputKey(vk, down);
        break;
      }
      case SDL_WINDOWEVENT: {
        HWND w = WindowOfSdlId(e.window.windowID);
        if (!w) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          // Only posts the request: the real window stays until the platform reports the window
          // destroyed.
          PostMessage(w, WM_CLOSE, 0, 0);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Redraw(&shown_[w]);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          SetActiveWindow(w);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          Shown& s = shown_[w];
          // A menu does not stay open in a window that lost the focus.
          if (s.menu) {
            s.menu->Close();
            if (s.menu->TakeChanged()) Redraw(&s);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

// Brings the real window in line with the platform's: hides it, or creates it on first need and
// then applies caption, style, size and place. It can run as often as wanted, since size and place
// are sent only when they differ from the last request.
void SdlBackend::Sync(HWND window, Shown* s) {
  if (!IsWindowVisible(window)) {
    // Hidden, not destroyed, so the renderer and the last picture are still there when it is shown
    // again.
    if (s->window) SDL_HideWindow(s->window);
    return;
  }
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  if (GetMenu(window)) {
    if (!menuPainter_) menuPainter_ = std::make_unique<MenuPainter>();
    // An existing tracker is kept, so an update while the menu is open does not close it.
    if (!s->menu) s->menu = std::make_unique<MenuTracker>(window, menuPainter_->Style());
    s->barHeight = s->menu->style().barHeight;
  } else {
    s->menu.reset();
    s->barHeight = 0;
  }
  // An empty client area still gets one pixel, as a real window cannot have size 0.
  int w = std::max<int>(1, client.right);
  int h = std::max<int>(1, client.bottom) + s->barHeight;
  // The bar is added above the client area, so the window grows upwards: with a bar of 20, a
  // client area 480 high at y = 100 becomes content 500 high at y = 80.
  origin.y -= s->barHeight;
  if (s->menu) s->menu->SetArea(SIZE{w, h});
  DWORD style = WindowStyle(window);
  // WS_CAPTION is made of two bits, one of which is WS_BORDER alone, so testing for non-zero would
  // give a merely bordered window a caption.
  bool caption = (style & WS_CAPTION) == WS_CAPTION;
  // A sizing frame or a maximise box lets the user change the size: the pixels are then scaled.
  // SDL has no say over a minimise box.
  bool resizable = (style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) != 0;
  const SIZE content{w, h};
  const POINT placed{origin.x * scale_, origin.y * scale_};
  if (!s->window) {
    // Created hidden and shown at the end of Sync, once title, style and place are set.
    Uint32 flags = SDL_WINDOW_HIDDEN | (caption ? 0 : SDL_WINDOW_BORDERLESS) | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    s->window = SDL_CreateWindow(CodePageToUtf8(WindowTitle(window)).c_str(), placed.x, placed.y, w * scale_,
                                 h * scale_, flags);
    if (!s->window) {
      std::fprintf(stderr, "cvplayer: cannot make a window: %s\n", SDL_GetError());
      // The entry stays without a window, so the next change or Present tries again.
      return;
    }
    s->renderer = SDL_CreateRenderer(s->window, -1, 0);
    if (!s->renderer) s->renderer = SDL_CreateRenderer(s->window, -1, SDL_RENDERER_SOFTWARE);
    // These record what was last requested, not what the window has now, so a size the user
    // dragged is not taken for a change by the program.
    s->asked = content;
    s->placed = placed;
  }
  s->content = content;
  SDL_SetWindowTitle(s->window, CodePageToUtf8(WindowTitle(window)).c_str());
  SDL_SetWindowBordered(s->window, caption ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(s->window, resizable ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(s->window, (WindowExStyle(window) & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  // Only a change of the window's own size or place moves the real window: a size the user gave
  // it (or full screen) stays while the title changes its caption or style.
  const bool fullScreen = (SDL_GetWindowFlags(s->window) & SDL_WINDOW_FULLSCREEN) != 0;
  // In full screen the request is held back and `asked` keeps its old value, so the first Sync
  // after leaving full screen applies it.
  if (!fullScreen && (content.cx != s->asked.cx || content.cy != s->asked.cy)) {
    SDL_SetWindowSize(s->window, w * scale_, h * scale_);
    s->asked = content;
  }
  if (!fullScreen && (placed.x != s->placed.x || placed.y != s->placed.y)) {
    SDL_SetWindowPosition(s->window, placed.x, placed.y);
    s->placed = placed;
  }
  SDL_ShowWindow(s->window);
  // The menu bar may have changed (DrawMenuBar).
  if (!s->last.empty()) Redraw(s);
}

// True when the menu used the event. Otherwise p is moved from content to client coordinates:
// under a bar of 20, y = 50 becomes 30. Without a menu barHeight is 0 and p stays as it is.
bool SdlBackend::MenuTookMouse(Shown* s, uint32_t type, POINT* p) {
  if (s->menu) {
    bool taken = type == SDL_MOUSEMOTION       ? s->menu->MouseMove(*p)
                 : type == SDL_MOUSEBUTTONDOWN ? s->menu->MouseDown(*p)
                                               : s->menu->MouseUp(*p);
    // Checked before returning, because the menu's look can change even when it does not take the
    // event.
    if (s->menu->TakeChanged()) Redraw(s);
    if (taken) return true;
  }
  p->y -= s->barHeight;
  return false;
}

// Draw alone leaves the picture in the back buffer; keeping the present apart lets
// ReadWindowPixels read in between.
void SdlBackend::Redraw(Shown* s) {
  Draw(s);
  if (s->renderer) SDL_RenderPresent(s->renderer);
}

void SdlBackend::OnWindowChanged(HWND window) {
  if (!started_) return;
  Sync(window, &shown_[window]);
}

void SdlBackend::OnWindowDestroyed(HWND window) {
  auto it = shown_.find(window);
  if (it == shown_.end()) return;
  Shown& s = it->second;
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  // Comes last, as `s` refers into this entry.
  shown_.erase(it);
}

// Rebuilds the whole picture from `last`, so the window can be repainted at any time without
// asking the program. It does nothing before the first Present.
void SdlBackend::Draw(Shown* s) {
  if (!s->renderer || s->last.empty()) return;
  const Surface* shown = &s->last;
  // The menu is painted on a composed copy, leaving `last` clean: closing an open menu needs just
  // another Draw.
  if (s->menu && menuPainter_) {
    s->frame.Resize(s->last.width(), s->last.height() + s->barHeight);
    for (int y = 0; y < s->last.height(); ++y)
      std::copy_n(s->last.row(y), s->last.width(), s->frame.row(y + s->barHeight));
    menuPainter_->Paint(*s->menu, &s->frame);
    shown = &s->frame;
  }
  // The texture is kept between frames and rebuilt only when the picture's size changes.
  if (!s->texture || s->textureWidth != shown->width() || s->textureHeight != shown->height()) {
    if (s->texture) SDL_DestroyTexture(s->texture);
    s->texture = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, shown->width(),
                                   shown->height());
    s->textureWidth = shown->width();
    s->textureHeight = shown->height();
  }
  if (!s->texture) return;
  SDL_UpdateTexture(s->texture, nullptr, shown->data(), shown->width() * int(sizeof(Pixel32)));
  // The copy fills only the letterbox rectangle; the clear paints the borders around it black.
  SDL_SetRenderDrawColor(s->renderer, 0, 0, 0, 255);
  SDL_RenderClear(s->renderer);
  RECT r = OutputRect(*s);
  SDL_Rect to{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
  SDL_RenderCopy(s->renderer, s->texture, nullptr, &to);
}

// Window units and renderer pixels can differ on high-density displays. True guarantees that all
// four sizes are above 0, which the callers need because they divide by them.
bool SdlBackend::Geometry(const Shown& s, SIZE* units, SIZE* pixels) const {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  if (!s.window || !s.renderer) return false;
  SDL_GetWindowSize(s.window, &ww, &wh);
  if (SDL_GetRendererOutputSize(s.renderer, &ow, &oh) != 0 || ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) return false;
  *units = SIZE{ww, wh};
  *pixels = SIZE{ow, oh};
  return true;
}

RECT SdlBackend::OutputRect(const Shown& s) const {
  SIZE units, pixels;
  // Without usable sizes the content is drawn unscaled from the corner.
  if (!Geometry(s, &units, &pixels)) return RECT{0, 0, s.content.cx, s.content.cy};
  return LetterboxRect(s.content, pixels);
}

// Goes from window units to output pixels, then through the letterbox to content. With 400 units
// across 800 pixels, x = 100 is output pixel 200. The product is taken in 64 bits so that it
// cannot overflow.
POINT SdlBackend::WindowToContent(const Shown& s, int x, int y) const {
  SIZE units, pixels;
  if (!Geometry(s, &units, &pixels)) return POINT{x, y};
  POINT output{LONG(int64_t(x) * pixels.cx / units.cx), LONG(int64_t(y) * pixels.cy / units.cy)};
  return OutputToContent(LetterboxRect(s.content, pixels), s.content, output);
}

// The same steps as WindowToContent in reverse order; WarpCursor uses it to place the real
// pointer.
POINT SdlBackend::ContentToWindow(const Shown& s, POINT p) const {
  SIZE units, pixels;
  if (!Geometry(s, &units, &pixels)) return p;
  POINT o = ContentToOutput(LetterboxRect(s.content, pixels), s.content, p);
  return POINT{LONG(int64_t(o.x) * units.cx / pixels.cx), LONG(int64_t(o.y) * units.cy / pixels.cy)};
}

// Reports the letterbox in window units, the units of SDL's mouse positions, not in pixels.
bool SdlBackend::ShownRect(HWND window, RECT* shown) {
  auto it = shown_.find(window);
  SIZE units, pixels;
  if (it == shown_.end() || !Geometry(it->second, &units, &pixels)) return false;
  RECT r = LetterboxRect(it->second.content, pixels);
  *shown = RECT{LONG(int64_t(r.left) * units.cx / pixels.cx), LONG(int64_t(r.top) * units.cy / pixels.cy),
                LONG(int64_t(r.right) * units.cx / pixels.cx), LONG(int64_t(r.bottom) * units.cy / pixels.cy)};
  return true;
}

void SdlBackend::ToggleFullScreen(Shown* s) {
  if (!s->window) return;
  // The desktop full-screen flag includes this bit, so the test also finds the mode set below.
  bool full = (SDL_GetWindowFlags(s->window) & SDL_WINDOW_FULLSCREEN) != 0;
  // The desktop's own mode: no display mode is changed that would need undoing.
  SDL_SetWindowFullscreen(s->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The output size has changed, and with it the letterbox.
  Redraw(s);
}

void SdlBackend::Present(HWND window, const Surface& clientArea) {
  if (!started_) return;
  Shown& s = shown_[window];
  if (!s.window) Sync(window, &s);
  // A copy of its own, since later redraws for exposure, menu or resizing happen without a new
  // Present.
  s.last = clientArea;
  Draw(&s);
  if (s.renderer) SDL_RenderPresent(s.renderer);
}

// Gives the window's whole output, with menu bar, scaling and black borders, so its size can
// differ from the client area. It is false for a window that has shown nothing yet.
bool SdlBackend::ReadWindowPixels(HWND window, Surface* out) {
  auto it = shown_.find(window);
  if (it == shown_.end() || !it->second.renderer || it->second.last.empty()) return false;
  Shown& s = it->second;
  // Read what the next present shows: the back buffer after a present is undefined.
  Draw(&s);
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  out->Resize(w, h);
  bool ok = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, out->data(), w * int(sizeof(Pixel32))) == 0;
  SDL_RenderPresent(s.renderer);
  // The top byte carries no colour and may hold anything after the read; clearing it makes pixels
  // comparable.
  for (int y = 0; y < out->height(); ++y)
    for (int x = 0; x < out->width(); ++x) out->set(x, y, out->at(x, y) & 0xFFFFFF);
  return ok;
}

void SdlBackend::SetCursorShape(uintptr_t id) {
  if (!started_) return;
  // Id 0 stands for no cursor; the last shape is kept, and the next non-zero id shows the pointer
  // again.
  if (id == 0) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  // The program's own cursors mark active objects: shown as the hand.
  SDL_SystemCursor kind = SDL_SYSTEM_CURSOR_HAND;
  for (const CursorMapping& m : kCursorMap)
    if (m.id == id) kind = m.sdl;
  SDL_Cursor* c = SDL_CreateSystemCursor(kind);
  if (!c) return;
  // The new cursor is put in use before the old one is freed, so the cursor on screen is never a
  // freed one.
  SDL_SetCursor(c);
  if (cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
  cursor_ = c;
}

// SDL places the pointer relative to a window, so this looks for a visible one whose client area
// holds the point. If none does, the pointer stays where it is.
void SdlBackend::WarpCursor(POINT screen) {
  for (auto& [hwnd, s] : shown_) {
    if (!s.window || !IsWindowVisible(hwnd)) continue;
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    RECT r;
    GetClientRect(hwnd, &r);
    if (p.x >= 0 && p.y >= 0 && p.x < r.right && p.y < r.bottom) {
      // The client area lies below the menu bar, so the bar's height is added to get content
      // coordinates.
      POINT at = ContentToWindow(s, POINT{p.x, p.y + s.barHeight});
      SDL_WarpMouseInWindow(s.window, at.x, at.y);
      return;
    }
  }
}

// Returns the id of the chosen button, or 0 when there is no display, the box could not be shown
// or it was closed without a choice.
int SdlBackend::AskMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (!started_) return 0;
  int ids[3];
  int n = MessageBoxButtons(type, ids);
  int def = MessageBoxDefault(type);
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < n; ++i) {
    // Indexed by the button ids themselves, IDOK = 1 up to IDNO = 7; the empty first name only
    // fills index 0.
    static constexpr const char* kNames[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    Uint32 flags = 0;
    if (ids[i] == def) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // Escape means Cancel, or OK where that is the sole button. A Yes/No box gets no Escape
    // button.
    if (ids[i] == IDCANCEL || (n == 1 && ids[i] == IDOK)) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[i] = SDL_MessageBoxButtonData{flags, ids[i], kNames[ids[i]]};
  }
  UINT icon = type & MB_ICONMASK;
  Uint32 flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
  SDL_Window* parent = nullptr;
  auto it = shown_.find(TopLevelOf(owner));
  // An owner without a real window leaves the parent null, and the box then stands alone.
  if (it != shown_.end()) parent = it->second.window;
  // The box data holds bare pointers to these strings, so they must live until the box is closed.
  std::string captionUtf8 = CodePageToUtf8(caption);
  std::string textUtf8 = CodePageToUtf8(text);
  SDL_MessageBoxData data{flags, parent, captionUtf8.c_str(), textUtf8.c_str(), n, buttons, nullptr};
  int chosen = 0;
  // SDL reports -1 for a box closed without a button.
  if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen <= 0) return 0;
  return chosen;
}

}  // namespace platform
