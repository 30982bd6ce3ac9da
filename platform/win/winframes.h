#pragma once
// What was shown: every repaint of a top-level window is composed and presented; the frames can
// be written as PNG files as they come (--frames) and the last one kept for a screenshot.

#include <string>

#include "platform/surface.h"
#include "platform/win/wintypes.h"

namespace platform {

// Writes frame_000001.png, frame_000002.png... into `folder` (which must exist) after every
// repaint; an empty folder stops it.
void SetFrameCapture(const std::string& folder);
// How many frames were presented since the start (or the last reset).
uint64_t PresentedFrameCount();
// The last presented frame of the main window, composed now when nothing was presented yet.
bool LastFrame(Surface* out);
// LastFrame as a PNG file.
bool SaveLastFrame(const std::string& path, std::string* error);
// Set when writing a frame failed; the run carries on.
const std::string& FrameCaptureError();

void ResetFramesForTests();

}  // namespace platform
