#pragma once
// The SDL2 back end: each shown top-level window is a real window whose content is the window's
// client area; mouse and keyboard become the platform's input; message boxes are SDL's.

#include <map>
#include <string>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;

  // Starts SDL's video; `screen` overrides the desktop size when given (cx > 0).
  bool Init(SIZE screen, std::string* error);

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
  bool AskOpenFile(HWND owner, const std::string& title, std::string* path) override;

  // What the real window shows now, read back from it (for tests).
  bool ReadWindowPixels(HWND window, Surface* out);
  // The SDL window id of a window, 0 when it has none.
  uint32_t SdlWindowId(HWND window) const;

 private:
  struct Shown {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    Surface last;
  };
  void Sync(HWND window, Shown* s);
  HWND WindowOfSdlId(uint32_t id) const;
  void Draw(Shown* s);

  bool started_ = false;
  SIZE screen_{800, 600};
  uint32_t wakeEvent_ = 0;
  uint32_t clockOffsetMs_ = 0;
  std::map<HWND, Shown> shown_;
  void* cursor_ = nullptr;
};

// The virtual-key code of an SDL key code, 0 for keys with none.
UINT VirtualKeyFromSdlKey(int32_t sdlKey);

}  // namespace platform
