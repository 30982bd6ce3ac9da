/*
 * Keeps logical palettes as GDI objects, matches colours against them and reports the display's
 * static colours. CreatePalette copies the caller's entries into a registered object, and calls
 * given a palette handle look it up through AsPalette before touching the entries. A device
 * context holds the handle selected into it, and SelectPalette keeps the selection records in step
 * with that handle.
 */
#include "platform/gdi/palette.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_object.h"

namespace platform {

int NearestEntry(const PALETTEENTRY* entries, int count, BYTE red, BYTE green, BYTE blue) {
  int best = 0;
  int bestDistance = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    // The bytes are widened to int so that differences can be negative; the largest sum, 3 * 255 *
    // 255 = 195075, fits easily.
    const int dr = int(entries[i].peRed) - red, dg = int(entries[i].peGreen) - green, db = int(entries[i].peBlue) - blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace platform

using namespace platform;

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 1024) return nullptr;
  auto* p = new PaletteObject;
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return RegisterGdiObject(p);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !AsPalette(palette)) return nullptr;
  HPALETTE previous = d->state.palette;
  // Selecting the same palette again must leave the selection records unchanged.
  if (previous == palette) return previous;
  AddSelection(palette, dc);
  d->state.palette = palette;
  DropSelection(previous);
  return previous;
}

// A 32-bit screen maps every logical colour exactly, so nothing has to change.
UINT RealizePalette(HDC dc) { return AsDC(dc) ? 0 : UINT(-1); }

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  PaletteObject* p = AsPalette(palette);
  if (!p || p->entries.empty()) return UINT(-1);
  return UINT(NearestEntry(p->entries.data(), int(p->entries.size()), GetRValue(color), GetGValue(color),
                           GetBValue(color)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  PaletteObject* p = AsPalette(palette);
  if (!p) return 0;
  if (!entries) return UINT(p->entries.size());
  if (start >= p->entries.size()) return 0;
  // The start check above keeps this subtraction from wrapping: 16 entries, start 10 and count 20
  // give 6.
  const UINT n = std::min<UINT>(count, UINT(p->entries.size()) - start);
  std::memcpy(entries, p->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  PaletteObject* p = AsPalette(palette);
  // Stock palettes are shared, so their entries are not changed.
  if (!p || p->stock || !entries || start >= p->entries.size()) return 0;
  const UINT n = std::min<UINT>(count, UINT(p->entries.size()) - start);
  std::memcpy(p->entries.data() + start, entries, n * sizeof(PALETTEENTRY));
  return n;
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!AsDC(dc)) return 0;
  if (!entries) return 256;
  UINT n = 0;
  for (UINT i = start; i < 256 && n < count; ++i, ++n) {
    PALETTEENTRY e{0, 0, 0, 0};
    if (i < 10) e = {kStaticSystemColours[i].red, kStaticSystemColours[i].green, kStaticSystemColours[i].blue, 0};
    if (i >= 246) {
      // The upper ten static colours follow the lower ten in the table: index 246 reads element
      // 10, index 255 element 19. Indices 10 to 245 stay black.
      const StaticColour& c = kStaticSystemColours[i - 236];
      e = {c.red, c.green, c.blue, 0};
    }
    entries[n] = e;
  }
  return n;
}
