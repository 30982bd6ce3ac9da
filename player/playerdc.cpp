/*
 * Ties a GDI context to the surface's memory device; exclusive clip edges become inclusive.
 */
#include "player/playerdc.h"

PlayerDC::PlayerDC(platform::Surface* surface, HDC dc) : SoftDC(surface) {
  flags |= kDevGdi;
  buffer = dc;
}

void PlayerDC::SetClipArea(const RECT& area) { SetClipRect(area.left, area.top, area.right - 1, area.bottom - 1); }
