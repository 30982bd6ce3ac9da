#pragma once
// The 1-bpp scale-and-turn copy shared by the pattern fill, the dot-font glyph output and the
// bitmap glyph output, and the integer helpers of image scaling.

#include <cstdint>

// Scales (and turns by `turn` quarter turns clockwise) a 1-bpp bitmap into output rows
// first .. first + count - 1; set source bits merge into the next output pixel when reduced.
// Returns the number of output rows made. Rows are most significant bit first.
int ScaleRotateMonoBitmap(uint8_t* out, const uint8_t* src, int srcWidth, int srcHeight, int srcRowBytes,
                          int outWidth, int outHeight, int outRowBytes, int firstRow, int rowCount, int turn);

struct DivREM {
  int32_t quotient;
  int32_t remainder;
};
DivREM DivRem32(int32_t a, int32_t b);
DivREM MulDivRem64(int32_t a, int32_t b, int32_t c);
