/*
 * Works on rows of raw pixel bytes: copying, inverting, finding the part that is not transparent,
 * and mapping through a brightness table. The scanners compare against one shared key, so
 * SetTransparentKey affects every later scan. TranslatePixels reads a shared table that is all
 * zeros until SetBrightnessTable first builds it, and does not check whether brightness is on;
 * that is for the caller to ask through BrightnessOn.
 */
#include "graphics/gdi/rowops.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

uint32_t g_transparent_key = 0xFFFFFFFFu;
std::array<uint8_t, 256> g_brightness{};
bool g_brightness_on = false;

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  // Copying the four bytes lets a row start at any address.
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

void CopyRowsInverted(uint8_t* dst, int dst_stride, const uint8_t* src, int src_row_bytes, int rows) {
  // A destination row narrower than the source is refused, since the padding size below would turn
  // negative and become huge as a size_t.
  if (src_row_bytes < 0 || dst_stride < src_row_bytes) return;
  for (int y = 0; y < rows; ++y, src += src_row_bytes, dst += dst_stride) {
    for (int i = 0; i < src_row_bytes; ++i) dst[i] = uint8_t(~src[i]);
    std::memset(dst + src_row_bytes, 0xFF, size_t(dst_stride - src_row_bytes));
  }
}

void CopyRowsBottomUp(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int rows) {
  if (rows <= 0 || dst_stride <= 0 || src_stride < 0) return;
  int copy = dst_stride < src_stride ? dst_stride : src_stride;
  // With three rows of stride 8 the writes start at offsets 16, 8 and 0.
  uint8_t* d = dst + size_t(rows - 1) * size_t(dst_stride);
  for (int y = 0; y < rows; ++y, src += src_stride, d -= dst_stride) {
    std::memcpy(d, src, size_t(copy));
    if (copy < dst_stride) std::memset(d + copy, 0, size_t(dst_stride - copy));
  }
}

void SetTransparentKey(uint32_t key) { g_transparent_key = key; }
uint32_t TransparentKey() { return g_transparent_key; }

// Whole words are compared first and bytes only inside a word that differs, which relies on all
// four key bytes being equal. Returns count if the row is all key.
int FirstNonKeyByte(const uint8_t* row, int count) {
  uint32_t k = g_transparent_key;
  uint8_t kb = uint8_t(k);
  int words = count / 4;
  for (int w = 0; w < words; ++w) {
    if (LoadWord(row + 4 * w) != k)
      for (int i = 0; i < 4; ++i)
        if (row[4 * w + i] != kb) return 4 * w + i;
  }
  for (int i = 4 * words; i < count; ++i)
    if (row[i] != kb) return i;
  return count;
}

// The mirror of FirstNonKeyByte: the ragged tail first, then words from the end. An all-key row
// gives 0, so its end lies before its first and the span is empty.
int EndOfNonKeyBytes(const uint8_t* row, int count) {
  uint32_t k = g_transparent_key;
  uint8_t kb = uint8_t(k);
  int words = count / 4;
  for (int i = count - 1; i >= 4 * words; --i)
    if (row[i] != kb) return i + 1;
  for (int w = words - 1; w >= 0; --w) {
    if (LoadWord(row + 4 * w) != k)
      for (int i = 3; i >= 0; --i)
        if (row[4 * w + i] != kb) return 4 * w + i + 1;
  }
  return 0;
}

int FirstNonKeyPixel24(const uint8_t* row, int count, int* remainder) {
  int b = FirstNonKeyByte(row, count);
  // Byte 7 belongs to pixel 2 and is its byte 1.
  if (remainder) *remainder = b % 3;
  return b / 3;
}

int EndOfNonKeyPixels24(const uint8_t* row, int count, int* remainder) {
  int e = EndOfNonKeyBytes(row, count);
  // Rounds up, so a partly differing pixel is included: e = 7 gives (7 + 2) / 3 = 3.
  if (remainder) *remainder = (e + 2) % 3;
  return (e + 2) / 3;
}

int FirstNonKeyBit(const uint8_t* row, int count) {
  int p = FirstNonKeyByte(row, count);
  if (p >= count) return 8 * count;  // the whole row is key: no byte p to look into
  // Leading ones are key pixels: 0xDF has two, so the first differing pixel is 8 * p + 2.
  return 8 * p + std::countl_one(row[p]);
}

int EndOfNonKeyBits(const uint8_t* row, int count) {
  int e = EndOfNonKeyBytes(row, count);
  if (e == 0) return 0;
  // Trailing ones are key pixels: with e = 3 and a last byte of 0xFB, two are removed and the end
  // is 24 - 2 = 22.
  return 8 * e - std::countr_one(row[e - 1]);
}

RowTrimmers SelectRowTrimmers(int bit_count) {
  switch (bit_count) {
    case 1: return {FirstNonKeyBit, EndOfNonKeyBits};
    case 8: return {FirstNonKeyByte, EndOfNonKeyBytes};
    case 24:
      // The 24-bit scanners take a third parameter, and default arguments do not carry over to
      // function pointers, so lambdas adapt them.
      return {[](const uint8_t* r, int n) { return FirstNonKeyPixel24(r, n); },
              [](const uint8_t* r, int n) { return EndOfNonKeyPixels24(r, n); }};
    default: return {nullptr, nullptr};
  }
}

void BuildPowerRamp(uint8_t* table, double exponent) {
  // The two log tables are single-precision constants: ln((j + 0.5) / 255) and ln(i / 255).
  static const auto kLogs = [] {
    std::array<std::array<float, 255>, 2> t{};
    for (int j = 0; j < 255; ++j) {
      t[0][j] = float(std::log((j + 0.5) / 255.0));
      t[1][j] = float(std::log((j + 1) / 255.0));
    }
    return t;
  }();
  float x = float(exponent);
  // The ends are set directly; zero has no finite logarithm.
  table[0] = 0;
  table[255] = 255;
  for (int i = 1; i < 255; ++i) {
    // Counts the half steps (j + 0.5) / 255 that lie at or below the power, which rounds to
    // nearest. With exponent 2, i = 128 gives 255 × (128 / 255)² = 64.25, and 64 half steps fit.
    float limit = x * kLogs[1][i - 1];
    int n = 0;
    while (n < 255 && kLogs[0][n] <= limit) ++n;
    table[i] = uint8_t(n > 255 ? 255 : n);
  }
}

void SetBrightnessTable(int32_t factor) {
  // Factor 1.0 would be the identity, so the table is only switched off and keeps its last
  // contents. A factor of 0x8000 means exponent 2, which darkens the middle tones.
  if (factor == 0x4000) {
    g_brightness_on = false;
    return;
  }
  BuildPowerRamp(g_brightness.data(), factor / 16384.0);
  g_brightness_on = true;
}

bool BrightnessOn() { return g_brightness_on; }
const uint8_t* BrightnessTable() { return g_brightness.data(); }

// Source and destination share one stride and may be the same buffer, since each byte is read
// before it is replaced. Bytes beyond bytes_per_row are left alone.
void TranslatePixels(uint8_t* dst, const uint8_t* src, int bytes_per_row, int stride, int rows) {
  for (int y = 0; y < rows; ++y, dst += stride, src += stride)
    for (int i = 0; i < bytes_per_row; ++i) dst[i] = g_brightness[src[i]];
}

void InvertBits(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}
