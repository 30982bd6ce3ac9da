#pragma once
// Ordered dithering of palette images and 24-bit rows for monochrome, 16-colour and
// 216-colour-cube devices. Colours are engine colours 0x00RRGGBB; 24-bit rows hold blue, green,
// red. The phase of a row is its dither row (output row - pattern origin y).

#include <cstddef>
#include <cstdint>

constexpr size_t kMonoDitherTableBytes = 2048;  // 8 rows x 256 bytes
constexpr size_t kVgaDitherTableBytes = 8192;   // 8 rows x 256 words
constexpr size_t kCubeDitherTableBytes = 4096;  // 4 rows x 256 words

// 8x8 ordered-dither pattern row j (0..7) of level 0..64, leftmost pixel in bit 7.
uint8_t DitherPatternRow(int level, int row);
// Luminance level 0..64 of a colour.
int LuminanceLevel(uint32_t colour);
// The 216-colour-cube values of four columns of row j (0..3) of a colour, as the bytes of a word.
uint32_t CubeDitherEntry(uint32_t colour, int row);
// The eight 4-bit pixels (in row memory order) of pattern row j of a colour on a 16-colour device.
uint32_t VgaDitherEntry(uint32_t colour, int row);

void BuildMonoDitherTable(uint8_t* table, const uint32_t* colours, int count);
void DitherIndexedRowToMono(int phase, uint8_t* out, const uint8_t* table, const uint8_t* pixels, int pixel_count);
void DitherRgbRowToMono(int phase, uint8_t* out, const uint8_t* pixels, int byte_count);

void BuildVgaDitherTable(uint32_t* table, const uint32_t* colours, int count);
void DitherIndexedRowToVga(int phase, uint8_t* out, const uint32_t* table, const uint8_t* pixels, int pixel_count);
void DitherRgbRowToVga(int phase, uint8_t* out, const uint8_t* pixels, int byte_count);

void BuildCubeDitherTable(uint32_t* table, const uint32_t* colours, int count);
void DitherIndexedRowToCube(int phase, uint8_t* out, const uint32_t* table, const uint8_t* pixels, int pixel_count);
void DitherRgbRowToCube(int phase, uint8_t* out, const uint8_t* pixels, int byte_count);

// The 8x8 8-bit cube pattern of a colour (the 4x4 dither repeated), for a dither brush.
void BuildCubeDitherPattern(uint8_t* pattern64, uint32_t colour);
