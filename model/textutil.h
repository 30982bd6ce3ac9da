#pragma once
// Space trimming aware of the two-byte space of double-byte code pages, and rectangle overlap.

#include <string>

#include "platform/win/wintypes.h"

// Removes ASCII spaces and the two-byte space (the first two bytes of UI text 4095) at the
// start (leading or all), at the end (trailing or all), and with `all` everywhere. The text is
// walked character by character, so a lead byte's trail byte is never taken for a space.
void TrimSpaces(std::string& text, bool leading, bool trailing, bool all);
// With an explicit two-byte space (empty: ASCII spaces only).
void TrimSpacesWith(std::string& text, const std::string& wideSpace, bool leading, bool trailing, bool all);

// True when the rectangles share area (touching edges do not overlap).
bool RectsOverlap(const RECT& a, const RECT& b);
