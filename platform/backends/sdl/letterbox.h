#pragma once
// Showing a window's pixels in a real window of another size: the pixels are scaled by one factor
// for both axes (the aspect kept), centred, with bars on the two sides left over; mouse positions
// go back through the same transform, so that a click lands on what is drawn under it.

#include "platform/win/wintypes.h"

namespace platform {

// The largest whole-number scale a window is shown at (--scale).
constexpr int kMaxWindowScale = 8;

// Where `content` is shown within `output` (both in pixels): the largest rectangle of the
// content's aspect, centred. An output exactly N times the content gives exactly N times it.
RECT LetterboxRect(SIZE content, SIZE output);

// The content pixel under an output pixel of the rectangle from LetterboxRect; a point on the
// bars maps outside the content (negative, or past its size), as a pointer outside a window does.
POINT OutputToContent(const RECT& shown, SIZE content, POINT output);
// The output pixel in the middle of those that show a content pixel (OutputToContent maps it back).
POINT ContentToOutput(const RECT& shown, SIZE content, POINT point);

}  // namespace platform
