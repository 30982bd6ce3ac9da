#pragma once
// Message pumping for the real-window tests.

#include <SDL.h>

#include "platform/win/win.h"

// Takes messages until one of `message` comes (or gives up after about two seconds).
inline bool WaitFor(UINT message, MSG* out) {
  for (int i = 0; i < 2000; ++i) {
    if (PeekMessage(out, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(out);
      if (out->message == message) return true;
    } else {
      SDL_Delay(1);
    }
  }
  return false;
}
