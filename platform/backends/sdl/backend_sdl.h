#pragma once
// The SDL2 back end: each shown top-level window is a real window whose content is the window's
// client area; mouse and keyboard become the platform's input; message boxes are SDL's.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/backends/sdl/letterbox.h"
#include "platform/win/menupaint.h"
#include "platform/win/menutracker.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;

  // Starts SDL's video; `screen` overrides the desktop size when given (cx > 0). Each window is
  // shown `scale` times its size (1 to kMaxWindowScale); without `screen`, the screen the windows live
  // on is the desktop divided by it. Fails when there is no display to show windows on: SDL's
  // offscreen and dummy drivers are taken only when SDL_VIDEODRIVER names them.
  bool Init(SIZE screen, std::string* error, int scale = 1);

  const char* Name() const override { return "sdl"; }
  uint32_t TickCountMs() override;
  bool WaitForEvents(bool hasDeadline, uint32_t deadlineMs) override;
  void Wake() override;
  void SleepMs(uint32_t milliseconds) override;
  void PollInput() override;
  SIZE ScreenSize() override { return screen_; }

  void OnWindowDestroyed(HWND window) override;
  void OnWindowChanged(HWND window) override;
  void Present(HWND window, const Surface& clientArea) override;
  void SetCursorShape(uintptr_t cursorId) override;
  void WarpCursor(POINT screenPoint) override;
  int AskMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  // The back end's own dialogs, drawn in windows of their own.
  bool AskOpenFile(HWND owner, const OpenFileRequest& request, std::string* path) override;
  bool AskTexts(HWND owner, const std::vector<std::string>& prompts, std::vector<std::string>* answers) override;

  // What the real window shows now (menu bar strip included, scaled and with its bars), read back
  // from it (for tests).
  bool ReadWindowPixels(HWND window, Surface* out);
  // The SDL window id of a window, 0 when it has none.
  uint32_t SdlWindowId(HWND window) const;
  // What the last of the back end's own dialogs showed when it was last drawn (for tests).
  const Surface& LastDialogPicture() const { return lastDialog_; }
  // Where the window's pixels (menu bar strip included) are shown in its real window, in the real
  // window's coordinates; false when it has none.
  bool ShownRect(HWND window, RECT* shown);

 private:
  struct Shown {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    Surface last;
    // The menu bar strip above the client area, for a window with a menu.
    int barHeight = 0;
    std::unique_ptr<MenuTracker> menu;
    Surface frame;  // bar, client area and open popups as shown
    SIZE content{0, 0};     // bar and client area, in the window's own pixels
    SIZE asked{0, 0};       // the content size the real window was last sized for
    POINT placed{0, 0};     // the screen position it was last placed at
  };
  void Sync(HWND window, Shown* s);
  HWND WindowOfSdlId(uint32_t id) const;
  void Draw(Shown* s);
  void Redraw(Shown* s);
  // Hands mouse input to the window's menu first; false when the window is to have it, with the
  // point moved into client coordinates.
  bool MenuTookMouse(Shown* s, uint32_t type, POINT* point);
  // The real window's size in its units (SDL's mouse coordinates) and in its renderer's pixels,
  // which differ on a high-density display; false before it has both.
  bool Geometry(const Shown& s, SIZE* units, SIZE* pixels) const;
  // Where the content is drawn, in renderer pixels.
  RECT OutputRect(const Shown& s) const;
  // A point of the real window, in its units, as a point of the content, and back.
  POINT WindowToContent(const Shown& s, int x, int y) const;
  POINT ContentToWindow(const Shown& s, POINT content) const;
  // Alt+Enter: the window fills the desktop, or goes back.
  void ToggleFullScreen(Shown* s);

  enum class DialogStep { Continue, Confirm, Cancel };
  // Runs a dialog's events until its handler confirms (true) or cancels, or the window closes.
  bool RunDialog(uint32_t dialogWindowId, const std::function<DialogStep(const SDL_Event&)>& handle);

  std::unique_ptr<MenuPainter> menuPainter_;
  // Keys whose press was the back end's (the open menu's, Alt+Enter): their release is too.
  bool keyTaken_[256] = {};
  int scale_ = 1;

  bool started_ = false;
  SIZE screen_{800, 600};
  uint32_t wakeEvent_ = 0;
  uint32_t clockOffsetMs_ = 0;
  std::map<HWND, Shown> shown_;
  void* cursor_ = nullptr;
  Surface lastDialog_;
};

// The virtual-key code of an SDL key code, 0 for keys with none.
UINT VirtualKeyFromSdlKey(int32_t sdlKey);

}  // namespace platform
