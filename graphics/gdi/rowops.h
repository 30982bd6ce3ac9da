#pragma once
// Row-level raster helpers of the GDI back end: inverted and bottom-up row copies, the row
// scanners that trim transparent pixels, the brightness table, bit inversion and the 2.14
// multiply that the whole system uses.

#include <cstddef>
#include <cstdint>

// a times the 2.14 factor b (0x4000 = 1.0), rounded; 64-bit product, low 32 bits of the result.
constexpr int32_t MulFix14(int32_t a, int32_t b) {
  return int32_t(uint32_t(uint64_t((int64_t(a) * b + 0x2000) >> 14)));
}

// Copies rows inverted into rows padded to 32-bit words; the padding of each destination row is
// set to 0xFF (the inverse of clear source bits), so nothing undefined is ever read back.
void CopyRowsInverted(uint8_t* dst, int dst_stride, const uint8_t* src, int src_row_bytes, int rows);
// The first source row goes to the last destination row and so on upward (top-down band to
// bottom-up DIB). Each row copies min(dst_stride, src_stride) bytes; the rest of a wider
// destination row is cleared.
void CopyRowsBottomUp(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows);

// The transparent key: the key byte in all four bytes of a word (or -1, or 0xD7D7D7D7).
void SetTransparentKey(uint32_t key);
uint32_t TransparentKey();

// Row scanners against the transparent key. Byte counts are whole words in the back end's use;
// a ragged tail is compared byte by byte.
int FirstNonKeyByte(const uint8_t* row, int byte_count);
int EndOfNonKeyBytes(const uint8_t* row, int byte_count);
int FirstNonKeyPixel24(const uint8_t* row, int byte_count, int* remainder = nullptr);
int EndOfNonKeyPixels24(const uint8_t* row, int byte_count, int* remainder = nullptr);
// Bit forms, for a key of all-one bytes.
int FirstNonKeyBit(const uint8_t* row, int byte_count);
int EndOfNonKeyBits(const uint8_t* row, int byte_count);

using RowScanner = int (*)(const uint8_t* row, int byte_count);
struct RowTrimmers {
  RowScanner first;  // first differing pixel
  RowScanner end;    // one past the last differing pixel
};
// The scanner pair for 1, 8 or 24 bits per pixel; {nullptr, nullptr} for other counts.
RowTrimmers SelectRowTrimmers(int bit_count);

// table[0] = 0, table[255] = 255, table[i] = 255 * (i / 255)^x rounded (by the log tables).
void BuildPowerRamp(uint8_t* table, double exponent);
// 0x4000 turns the brightness table off; any other 2.14 factor builds it and turns it on.
void SetBrightnessTable(int32_t factor);
bool BrightnessOn();
const uint8_t* BrightnessTable();
void TranslatePixels(uint8_t* dst, const uint8_t* src, int bytes_per_row, int stride, int rows);

void InvertBits(uint8_t* bytes, size_t count);
