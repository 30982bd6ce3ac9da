/*
 * Gives the program its built-in texts, bitmaps and cursors by numeric id. Text lookups search a
 * table sorted by id and pick a column by language; ResourceText takes that language from one
 * process-wide setting, so a change affects later lookups but not pointers already handed out.
 * Bitmaps are drawn anew on each load and turned into GDI bitmaps.
 */
#include "platform/resources.h"

#include <algorithm>
#include <atomic>

#include "platform/gdi/gdi.h"
#include "platform/resources_texts.h"

namespace platform {

namespace {

std::atomic<UiLanguage> g_language{UiLanguage::English};

// Cursor 107 marks the handles of drawing objects; 1000 + n are the cursors a title may give
// its objects, 1006 among them the hot-text hand.
constexpr ResourceCursor kCursors[] = {
    {107, CursorShape::SizeAll}, {1000, CursorShape::Arrow},   {1001, CursorShape::Hand},
    {1002, CursorShape::Cross},  {1003, CursorShape::IBeam},   {1004, CursorShape::Wait},
    {1005, CursorShape::Help},   {1006, CursorShape::Hand},    {1007, CursorShape::UpArrow},
    {1008, CursorShape::SizeAll}, {1009, CursorShape::No},
};

}  // namespace

void SetUiLanguage(UiLanguage language) { g_language = language; }
UiLanguage GetUiLanguage() { return g_language; }

const char* ResourceTextIn(UiLanguage language, unsigned id) {
  const ResourceTextEntry* begin = kResourceTexts;
  const ResourceTextEntry* end = kResourceTexts + kResourceTextCount;
  const ResourceTextEntry* it =
      std::lower_bound(begin, end, id, [](const ResourceTextEntry& e, unsigned v) { return e.id < v; });
  // lower_bound stops at the first id not below the wanted one, so an id in a gap lands on its
  // larger neighbour and must be compared.
  if (it == end || it->id != id) return nullptr;
  return language == UiLanguage::Chinese ? it->chinese : it->english;
}

const char* ResourceText(unsigned id) { return ResourceTextIn(g_language, id); }

const ResourceCursor* FindResourceCursor(unsigned id) {
  for (const ResourceCursor& c : kCursors)
    if (c.id == id) return &c;
  return nullptr;
}

HBITMAP LoadResourceBitmap(unsigned id) {
  Surface pixels;
  bool mono = false;
  if (!ResourceBitmap(id, &pixels, &mono)) return nullptr;
  if (!mono) return CreateBitmapFromSurface(pixels);
  // Rows are padded to whole 16-bit words: width 18 gives 33 / 16 * 2 = 4 bytes. The leftmost
  // pixel is the top bit, so x = 10 sets 0x20 in byte 1.
  const int rowBytes = (pixels.width() + 15) / 16 * 2;
  std::string bits(size_t(rowBytes) * size_t(pixels.height()), '\0');
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x)
      if (pixels.at(x, y)) bits[size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x & 7));
  return CreateBitmap(pixels.width(), pixels.height(), 1, 1, bits.data());
}

}  // namespace platform
