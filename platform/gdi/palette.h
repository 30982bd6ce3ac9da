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

// The 6x6x6 colour cube at the start of 256-colour palettes: entry i (0..215) has red level
// i / 36, green (i / 6) % 6 and blue i % 6, each level a step of 0x33.
inline constexpr std::array<BYTE, 6> kCubeLevels = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
constexpr StaticColour CubeColour(int i) {
  return {kCubeLevels[size_t(i / 36)], kCubeLevels[size_t((i / 6) % 6)], kCubeLevels[size_t(i % 6)]};
}
// The same as 0x00RRGGBB.
constexpr uint32_t CubeColourRgb(int i) {
  const StaticColour c = CubeColour(i);
  return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
}

// Index of the entry nearest to the colour by squared RGB distance; the first of equals wins.
int NearestEntry(const PALETTEENTRY* entries, int count, BYTE red, BYTE green, BYTE blue);

}  // namespace platform
