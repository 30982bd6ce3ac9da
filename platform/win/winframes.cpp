/*
 * Composes a visible window into one picture, hands it to the back end, and counts it.
 * PresentWindow also saves it as a PNG when SetFrameCapture has named a folder, and may keep it
 * for LastFrame and SaveLastFrame. All of this shares one static Frames.
 */
#include "platform/win/winframes.h"

#include <cstdio>

#include "platform/backends/backend.h"
#include "platform/win/winwindow.h"

namespace platform {

namespace {

struct Frames {
  std::string folder;
  uint64_t count = 0;
  Surface last;
  bool haveLast = false;
  std::string error;
};

Frames& F() {
  static Frames f;
  return f;
}

}  // namespace

void PresentWindow(HWND window) {
  if (!IsWindow(window) || !IsWindowVisible(window)) return;
  Frames& f = F();
  Surface composed;
  if (!ComposeWindow(window, &composed)) return;
  CurrentBackend().Present(window, composed);
  ++f.count;
  if (!f.folder.empty()) {
    char name[32];
    // The count rises even without a folder, so capture switched on after 5 frames starts at
    // frame_000006.png.
    std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(f.count));
    std::string why;
    // Only the first failure is kept; later ones do not replace it.
    if (!SavePng(composed, f.folder + name, &why) && f.error.empty()) f.error = why;
  }
  // Another window's picture is kept only while there is none yet.
  if (window == MainWindow() || !f.haveLast) {
    f.last = std::move(composed);
    f.haveLast = true;
  }
}

void SetFrameCapture(const std::string& folder) { F().folder = folder; }

uint64_t PresentedFrameCount() { return F().count; }

bool LastFrame(Surface* out) {
  Frames& f = F();
  if (f.haveLast) {
    *out = f.last;
    return true;
  }
  HWND main = MainWindow();
  return main && ComposeWindow(main, out);
}

bool SaveLastFrame(const std::string& path, std::string* error) {
  Surface s;
  if (!LastFrame(&s) || s.empty()) {
    if (error) *error = "no window was shown";
    return false;
  }
  return SavePng(s, path, error);
}

const std::string& FrameCaptureError() { return F().error; }

void ResetFramesForTests() { F() = Frames{}; }

}  // namespace platform
