#pragma once
// Draws a window's menu bar and its open popups (platform/win/menutracker.h) with the GDI stand-in:
// the bar across the top of the drawing area, the popups over what lies below it. Texts are
// code-page bytes in the code page of platform/codepage.h.

#include <string_view>

#include "platform/win/menutracker.h"
#include "platform/surface.h"

namespace platform {

// The font of menus and of the back end's own dialogs, reading texts of the text code page.
// The caller deletes it.
HFONT CreateUiFont();

class MenuPainter {
 public:
  MenuPainter();
  ~MenuPainter();
  MenuPainter(const MenuPainter&) = delete;
  MenuPainter& operator=(const MenuPainter&) = delete;

  // Sizes, with text widths measured in this painter's font; the painter must outlive its users.
  MenuStyle Style();
  int TextWidth(std::string_view text);
  // `area` holds the bar strip at the top (style().barHeight rows) and the client area below.
  void Paint(const MenuTracker& tracker, Surface* area);

 private:
  HFONT Font();

  HFONT font_ = nullptr;
  unsigned fontCodePage_ = 0;
  Surface scratch_{1, 1};
  HDC measure_ = nullptr;
};

}  // namespace platform
