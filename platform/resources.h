#pragma once
// The resource bundle: the user-interface texts, string lists, bitmaps and cursors that the
// program loads by id, built into the program in English and Chinese.

#include <string>

#include "platform/surface.h"
#include "platform/win/wintypes.h"

namespace platform {

enum class UiLanguage { English, Chinese };

void SetUiLanguage(UiLanguage language);
UiLanguage GetUiLanguage();

// The text of resource string `id` in the current language, or nullptr when there is none.
// Chinese texts are GBK bytes, as the program's own code page. A string list is a text holding
// its decimal entry count followed by one text per entry at the next ids.
const char* ResourceText(unsigned id);
const char* ResourceTextIn(UiLanguage language, unsigned id);

// A bundled bitmap: its pixels (0x00RRGGBB, top-down) and whether it is a 1-bit picture (then
// every pixel is 0 or 0xFFFFFF). False when there is no bitmap of that id.
bool ResourceBitmap(unsigned id, Surface* pixels, bool* mono);
// The bitmap as a GDI bitmap (1 or 32 bits per pixel), owned by the caller; null when none.
HBITMAP LoadResourceBitmap(unsigned id);

enum class CursorShape { Arrow, Hand, Cross, IBeam, Wait, Help, UpArrow, SizeAll, No };

struct ResourceCursor {
  unsigned id;
  CursorShape shape;
};

// The bundled cursor of an id, or nullptr.
const ResourceCursor* FindResourceCursor(unsigned id);

}  // namespace platform
