/*
 * Builds the default 256-colour table and converts palettes between entries, 32-bit values and
 * bitmap bytes. The table is 216 cube colours, two greys, the highlight colour, 17 repeated cube
 * colours and the 20 static ones. FillDefaultPalette and CopyStoredColourTable each spell out this
 * layout, so a change to one must be made in the other.
 */
#include "model/palette.h"

#include "model/settings.h"
#include "platform/gdi/palette.h"

namespace {

// The order matters: entry i lands at 236 + i of the default table, so black is 236 and white 255.
constexpr std::array<PaletteENTRY, 20> kStaticColours = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

constexpr PaletteENTRY CubeEntry(int i) {
  const platform::StaticColour c = platform::CubeColour(i);
  return PaletteENTRY{c.red, c.green, c.blue, 0};
}

}  // namespace

const std::array<PaletteENTRY, 20>& GetStaticSystemColours() { return kStaticColours; }

void FillDefaultPalette(std::array<PaletteENTRY, 256>& table) {
  for (int i = 0; i < 216; ++i) table[size_t(i)] = CubeEntry(i);
  table[216] = {192, 192, 192, 0};
  table[217] = {128, 128, 128, 0};
  // As a plain (red, green, blue, flags) entry like every other one.
  table[218] = {GetRValue(kHighlightColour), GetGValue(kHighlightColour), GetBValue(kHighlightColour), 0};
  // Cube entries 3 to 19 once more.
  for (int i = 219; i < 236; ++i) table[size_t(i)] = CubeEntry(i - 216);
  for (int i = 0; i < 20; ++i) table[size_t(236 + i)] = kStaticColours[size_t(i)];
}

const std::array<PaletteENTRY, 256>& DefaultPaletteTable() {
  // The static local is filled once, on the first call, and the reference stays valid until the
  // program ends.
  static const std::array<PaletteENTRY, 256> table = [] {
    std::array<PaletteENTRY, 256> t{};
    FillDefaultPalette(t);
    return t;
  }();
  return table;
}

// The reverse of the split in CreatePaletteFromUse: (1, 2, 3, 4) gives 0x04030201.
uint32_t PaletteEntryValue(const PaletteENTRY& e) {
  return uint32_t(e.red) | (uint32_t(e.green) << 8) | (uint32_t(e.blue) << 16) | (uint32_t(e.flags) << 24);
}

std::unique_ptr<LogicalPALETTE> CreateDefaultPalette() {
  auto p = std::make_unique<LogicalPALETTE>();
  p->entries = DefaultPaletteTable();
  return p;
}

std::unique_ptr<LogicalPALETTE> CreatePaletteFromUse(const PaletteUSE& use) {
  auto p = std::make_unique<LogicalPALETTE>();
  for (size_t i = 0; i < 256; ++i) {
    // A null Colors array gives 256 zero entries, a short one zeros at the end, and values past
    // the 256th are ignored.
    uint32_t v = use.Colors && i < use.Colors->size() ? uint32_t((*use.Colors)[i]) : 0;
    p->entries[i] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  }
  return p;
}

std::unique_ptr<LogicalPALETTE> CopyPalette(const LogicalPALETTE& palette) {
  return std::make_unique<LogicalPALETTE>(palette);
}

void CopyStoredColourTable(uint8_t* out) {
  // Blue goes first, the opposite of PaletteENTRY. Entry i starts at byte 4 * i, so entry 255
  // fills bytes 1020 to 1023.
  auto put = [&](int i, BYTE r, BYTE g, BYTE b) {
    out[4 * i] = b;
    out[4 * i + 1] = g;
    out[4 * i + 2] = r;
    out[4 * i + 3] = 0;
  };
  for (int i = 0; i < 216; ++i) {
    PaletteENTRY e = CubeEntry(i);
    put(i, e.red, e.green, e.blue);
  }
  put(216, 192, 192, 192);
  put(217, 128, 128, 128);
  // (blue, green, red) = (128, 0, 0)
  put(218, 0, 0, 128);
  for (int i = 219; i < 236; ++i) {
    PaletteENTRY e = CubeEntry(i - 216);
    put(i, e.red, e.green, e.blue);
  }
  for (int i = 0; i < 20; ++i) put(236 + i, kStaticColours[size_t(i)].red, kStaticColours[size_t(i)].green, kStaticColours[size_t(i)].blue);
}
