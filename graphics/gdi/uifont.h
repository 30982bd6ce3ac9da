#pragma once
// The user-interface font and the screen metrics, made once by the graphics start-up.

#include <cstdint>

#include "platform/gdi/gdi_text.h"

struct UiFontMETRICS {
  int32_t fontHeight = 0;  // pixels
  int32_t lineHeight = 0;
  int32_t xDpi = 96, yDpi = 96;
  int32_t screenWidth = 0, screenHeight = 0;
  HFONT createdFont = nullptr;  // made here when the stock font is far from 9 points
  // Slots 4 + size class and 8 + size class hold the user-interface font.
  HFONT fonts[16] = {};
};
extern UiFontMETRICS g_uiFontMetrics;

// 0 below 15 pixels, 1 up to 18, 2 up to 22, else 3.
int GetUiFontSizeClass();
int UiFontSizeClassOf(int fontHeight);
// The label font selector of the user-interface font: size class + 8.
inline int UiLabelFont() { return GetUiFontSizeClass() + 8; }

// Stock brushes, the work arena, the dot fonts and the user-interface font. 3 on a colour
// screen, 2 on a monochrome one, 0 when the work arena or the dot fonts cannot be had.
int InitScreenMetrics();
// Deletes the created font and clears the metrics (part of the exit release of the GDI cache).
void ReleaseUiFont();
