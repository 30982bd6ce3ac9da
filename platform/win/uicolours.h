#pragma once
// The colours the platform's own menus and dialogs are drawn in.

#include "platform/win/wintypes.h"

namespace platform {

constexpr COLORREF kUiFace = RGB(240, 240, 240);
constexpr COLORREF kUiFrame = RGB(150, 150, 150);
constexpr COLORREF kUiText = RGB(0, 0, 0);
constexpr COLORREF kUiHot = RGB(0, 102, 204);
constexpr COLORREF kUiHotText = RGB(255, 255, 255);

}  // namespace platform
