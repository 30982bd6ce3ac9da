#pragma once
// The default 256-colour palette, logical palettes made from it and the fixed colour table of
// 256-colour bitmaps.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/win/wintypes.h"

struct PaletteENTRY {
  BYTE red, green, blue, flags;
};

struct LogicalPALETTE {
  WORD version = 0x300;
  WORD count = 256;
  std::array<PaletteENTRY, 256> entries{};
};

class PaletteUSE;

// The colour the system highlights selections with (0x00BBGGRR); entry 218 of the palette.
constexpr COLORREF kHighlightColour = RGB(0, 0, 128);

void FillDefaultPalette(std::array<PaletteENTRY, 256>& table);
// The process-wide default table, filled on first use.
const std::array<PaletteENTRY, 256>& DefaultPaletteTable();
// An entry as the 32-bit value a PaletteUSE Colors element holds (red in the low byte).
uint32_t PaletteEntryValue(const PaletteENTRY& e);

std::unique_ptr<LogicalPALETTE> CreateDefaultPalette();
// Entries are the 256 Colors values taken as (red, green, blue, flags); missing ones are 0.
std::unique_ptr<LogicalPALETTE> CreatePaletteFromUse(const PaletteUSE& use);
std::unique_ptr<LogicalPALETTE> CopyPalette(const LogicalPALETTE& palette);
// 1024 bytes: 256 entries of (blue, green, red, 0).
void CopyStoredColourTable(uint8_t* out1024);
// The 20 static system colours as (red, green, blue, 0).
const std::array<PaletteENTRY, 20>& GetStaticSystemColours();
