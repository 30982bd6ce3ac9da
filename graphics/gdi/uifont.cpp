/*
 * Starts the shared graphics resources and fills the global screen metrics, including the
 * user-interface font. InitScreenMetrics gives up with 0 at the first resource it cannot get.
 * ReleaseUiFont undoes the font part.
 */
#include "graphics/gdi/uifont.h"

#include <cstdlib>

#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/windc.h"
#include "graphics/core/workarena.h"

UiFontMETRICS g_uiFontMetrics;

int UiFontSizeClassOf(int h) { return h < 15 ? 0 : h <= 18 ? 1 : h <= 22 ? 2 : 3; }
int GetUiFontSizeClass() { return UiFontSizeClassOf(g_uiFontMetrics.fontHeight); }

int InitScreenMetrics() {
  TakeStockBrushes();
  if (!InitWorkArena(kWorkArenaBytes)) return 0;
  SetVectorFontDirectoryLoader(LoadVectorFontDirectory);
  if (!LoadDotFonts()) return 0;
  HDC screen = GetDC(nullptr);
  bool own = false;
  if (!screen) {
    screen = platform::CreateSurfaceDC(platform::ScreenSurface());
    own = true;
  }
  if (!screen) return 0;
  UiFontMETRICS& m = g_uiFontMetrics;
  // Windows 4 and later: the GUI font.
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old = SelectObject(screen, font);
  SIZE size{};
  GetTextExtentPoint32A(screen, "\xE0\xE0", 2, &size);
  m.fontHeight = m.lineHeight = size.cy;
  m.xDpi = GetDeviceCaps(screen, LOGPIXELSX);
  m.yDpi = GetDeviceCaps(screen, LOGPIXELSY);
  m.screenWidth = GetDeviceCaps(screen, HORZRES);
  m.screenHeight = GetDeviceCaps(screen, VERTRES);
  // Nine points in pixels: 12 at 96 dpi, 15 at 120 dpi. A stock font more than 2 pixels away is
  // replaced.
  const int h = int((9.0 * m.yDpi + 0.5) / 72.0);
  if (std::abs(h - m.fontHeight) > 2) {
    if (m.createdFont) DeleteObject(m.createdFont);
    m.createdFont = CreateFontA(-h, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 1, 0x11, "");
    font = m.createdFont;
    m.fontHeight = m.lineHeight = h;
  }
  // Taken once fontHeight is final, since the class picks the slots.
  const int sizeClass = GetUiFontSizeClass();
  m.fonts[4 + sizeClass] = font;
  m.fonts[8 + sizeClass] = font;
  const int bits = GetDeviceCaps(screen, BITSPIXEL), planes = GetDeviceCaps(screen, PLANES);
  // The font must leave the device context before the context is released and before ReleaseUiFont
  // deletes it.
  SelectObject(screen, platform::PreviousFontOrStock(old));
  if (own) DeleteDC(screen);
  else ReleaseDC(nullptr, screen);
  return (bits > 1 || planes > 1) ? 3 : 2;
}

void ReleaseUiFont() {
  if (g_uiFontMetrics.createdFont) DeleteObject(g_uiFontMetrics.createdFont);
  // Clearing the handle keeps a second call from deleting the font twice.
  g_uiFontMetrics = UiFontMETRICS{};
}
