#pragma once
// Palette data: the 20 static colours of a 256-colour display and the nearest-entry search.

#include <array>
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace platform {

struct StaticColour {
  BYTE red, green, blue;
};

// Entries 0-9 and 246-255 of a system palette, in that order.
inline constexpr std::array<StaticColour, 20> kStaticSystemColours = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

// The standard 16 colours of 4-bit device-independent bitmaps.
inline constexpr std::array<StaticColour, 16> kVgaColours = {{
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// Index of the entry nearest to the colour by squared RGB distance; the first of equals wins.
int NearestEntry(const PALETTEENTRY* entries, int count, BYTE red, BYTE green, BYTE blue);

}  // namespace platform
