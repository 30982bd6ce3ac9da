/*
 * Turns colours into ordered-dither output for monochrome, 16-colour and colour-cube devices. The
 * threshold matrices are expanded at compile time into lookup tables, which the entry functions
 * combine into one word per colour and dither row. For palette images a Build function first fills
 * a table of dither rows by colour index, and the matching indexed row function then picks each
 * pixel's own column from it; the table must be rebuilt when the colours change. The 24-bit row
 * functions need no such table. Row functions write whole groups of 8 or 4 pixels, and a shorter
 * remainder is left out.
 */
#include "graphics/gdi/dither.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Holds each value 1..64 once, so level n lights exactly n of the 64 pixels: none at 0, the full
// cell at 64.
constexpr uint8_t kThreshold8[8][8] = {
    {1, 49, 16, 61, 3, 51, 14, 63},  {41, 26, 35, 20, 43, 28, 33, 18},
    {11, 59, 7, 55, 9, 57, 5, 53},   {39, 22, 45, 32, 37, 24, 47, 30},
    {4, 52, 13, 64, 2, 50, 15, 62},  {44, 27, 34, 17, 42, 25, 36, 19},
    {10, 58, 6, 54, 12, 60, 8, 56},  {38, 23, 48, 29, 40, 21, 46, 31},
};

// Compared with a remainder 0..50: 0 and 1 reach no threshold, 50 reaches all sixteen.
constexpr uint8_t kThreshold4[4][4] = {
    {2, 28, 8, 34}, {40, 15, 47, 21}, {12, 37, 5, 31}, {50, 24, 44, 18}};

constexpr auto kPatterns = [] {
  std::array<std::array<uint8_t, 8>, 65> m{};
  for (int level = 0; level <= 64; ++level)
    for (int j = 0; j < 8; ++j) {
      // Column 0 goes to the top bit. Level 3 in row 0 reaches the thresholds 1 and 3, columns 0
      // and 4, which gives 0x88.
      uint8_t b = 0;
      for (int k = 0; k < 8; ++k)
        if (level >= kThreshold8[j][k]) b |= uint8_t(0x80 >> k);
      m[level][j] = b;
    }
  return m;
}();

// Pattern byte -> eight nibbles in 4-bit row order, each set bit giving `value`.
constexpr std::array<uint32_t, 256> MakeSpread(uint32_t value) {
  std::array<uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    // Pixel p lands in byte p / 2, even pixels in the high nibble: pattern 0xC0 with value 4 gives
    // 0x44.
    uint32_t w = 0;
    for (int p = 0; p < 8; ++p)
      if (b & (0x80 >> p)) w |= value << (8 * (p / 2) + ((p & 1) ? 0 : 4));
    t[b] = w;
  }
  return t;
}
// Blue, green and red own separate bits of a nibble, so the three spreads can be ORed; bit 8 is
// left for intensity.
constexpr auto kSpreadBlue = MakeSpread(1);
constexpr auto kSpreadGreen = MakeSpread(2);
constexpr auto kSpreadRed = MakeSpread(4);

// [row][value]: one cube channel's contribution for the four columns.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeCube(uint32_t weight) {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int j = 0; j < 4; ++j)
    for (int v = 0; v < 256; ++v) {
      uint32_t w = 0;
      for (int k = 0; k < 4; ++k) {
        // 128 is level 2 with remainder 26; row 0 has thresholds 2, 28, 8, 34, so its columns get
        // 3, 2, 3, 2. 255 is 5 with remainder 0, so the level never reaches 6.
        uint32_t level = uint32_t(v / 51) + ((v % 51) >= kThreshold4[j][k] ? 1 : 0);
        w |= (level * weight) << (8 * k);
      }
      t[j][v] = w;
    }
  return t;
}
// A cube index is blue + 6 * green + 36 * red, at most 5 + 30 + 180 = 215, so adding the three
// words never carries into the next column's byte.
constexpr auto kCubeBlue = MakeCube(1);
constexpr auto kCubeGreen = MakeCube(6);
constexpr auto kCubeRed = MakeCube(36);

inline uint8_t M(int level, int row) { return kPatterns[std::clamp(level, 0, 64)][row & 7]; }

// The weights add up to 256 and the constants round: white gives 65919 >> 10 = 64, mid grey 128
// gives 32, black 0.
inline int Level(int r, int g, int b) {
  return ((77 * r + 38) + (151 * g + 75) + (28 * b + 14) + 512) >> 10;
}

inline uint32_t VgaDark(int b, int g, int r, int j) {
  return kSpreadBlue[M(b, j)] | kSpreadGreen[M(g, j)] | kSpreadRed[M(r, j)];
}

// Rules 2 and 3 for halved channels b, g, r (0..128) whose largest is m > 64.
uint32_t VgaBright(int b, int g, int r, int j) {
  int m = std::max({b, g, r});
  if (m == 128)
    return kSpreadBlue[M(b >> 1, j)] | kSpreadGreen[M(g >> 1, j)] | kSpreadRed[M(r >> 1, j)] | 0x88888888u;
  // Thresholds up to m - 64 get the intensity bit. With m = 96 that is 32 pixels and h = 32. A
  // channel of 40 has e = 4: it is set on 4 bright pixels and on the 32 with thresholds above 32.
  // Counting bright pixels twice, 4 * 2 + 32 = 40 again.
  int h = 128 - m;
  auto pattern = [&](int x) {
    int e = x > h ? (x - h + 1) >> 1 : 0;
    return uint8_t(M(e, j) | (M(64 - x + 2 * e, j) ^ 0xFF));
  };
  return kSpreadBlue[pattern(b)] | kSpreadGreen[pattern(g)] | kSpreadRed[pattern(r)] |
         (kSpreadRed[M(m - 64, j)] * 2);
}

// Must keep the same nibble order as MakeSpread.
constexpr uint32_t NibbleMask(int k) { return 0xFu << (8 * (k / 2) + ((k & 1) ? 0 : 4)); }

// memcpy allows any alignment of `out`. The leftmost pixels sit in the low byte, which
// little-endian memory puts first.
inline void StoreWord(uint8_t* out, uint32_t w) { std::memcpy(out, &w, 4); }

}  // namespace

uint8_t DitherPatternRow(int level, int row) { return M(level, row); }

int LuminanceLevel(uint32_t c) { return Level((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

uint32_t CubeDitherEntry(uint32_t c, int j) {
  j &= 3;
  return kCubeBlue[j][c & 0xFF] + kCubeGreen[j][(c >> 8) & 0xFF] + kCubeRed[j][(c >> 16) & 0xFF];
}

uint32_t VgaDitherEntry(uint32_t c, int j) {
  // Halves with rounding to 0..128, so that 64 is the strongest channel the dark colours can show
  // alone; 255 is the one value that gives 128.
  int b = (int(c & 0xFF) + 1) >> 1, g = (int((c >> 8) & 0xFF) + 1) >> 1, r = (int((c >> 16) & 0xFF) + 1) >> 1;
  if (b <= 64 && g <= 64 && r <= 64) return VgaDark(b, g, r, j);
  return VgaBright(b, g, r, j);
}

// One 256-byte stretch per dither row, indexed by colour. Entries from `count` on are not written.
void BuildMonoDitherTable(uint8_t* table, const uint32_t* colours, int count) {
  count = std::clamp(count, 0, 256);
  for (int i = 0; i < count; ++i) {
    int level = LuminanceLevel(colours[i]);
    for (int j = 0; j < 8; ++j) table[j * 256 + i] = M(level, j);
  }
}

void DitherIndexedRowToMono(int phase, uint8_t* out, const uint8_t* table, const uint8_t* px, int n) {
  // The mask also wraps negative phases: -1 uses row 7.
  const uint8_t* row = table + (phase & 7) * 256;
  for (int g = 0; g < n / 8; ++g, px += 8) {
    uint8_t b = 0;
    // The looked-up byte holds the colour's pattern for eight columns; the mask keeps the one this
    // pixel stands in.
    for (int k = 0; k < 8; ++k) b |= row[px[k]] & uint8_t(0x80 >> k);
    out[g] = b;
  }
}

void DitherRgbRowToMono(int phase, uint8_t* out, const uint8_t* px, int byte_count) {
  int j = phase & 7;
  for (int g = 0; g < byte_count / 24; ++g, px += 24) {
    uint8_t b = 0;
    for (int k = 0; k < 8; ++k) {
      const uint8_t* p = px + 3 * k;
      b |= M(Level(p[2], p[1], p[0]), j) & uint8_t(0x80 >> k);
    }
    out[g] = b;
  }
}

void BuildVgaDitherTable(uint32_t* table, const uint32_t* colours, int count) {
  count = std::clamp(count, 0, 256);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < 8; ++j) table[j * 256 + i] = VgaDitherEntry(colours[i], j);
}

void DitherIndexedRowToVga(int phase, uint8_t* out, const uint32_t* table, const uint8_t* px, int n) {
  const uint32_t* row = table + (phase & 7) * 256;
  for (int g = 0; g < n / 8; ++g, px += 8, out += 4) {
    uint32_t w = 0;
    // Same selection as in the monochrome case, with a nibble per column instead of a bit.
    for (int k = 0; k < 8; ++k) w |= row[px[k]] & NibbleMask(k);
    StoreWord(out, w);
  }
}

void DitherRgbRowToVga(int phase, uint8_t* out, const uint8_t* px, int byte_count) {
  int j = phase & 7;
  for (int g = 0; g < byte_count / 24; ++g, px += 24, out += 4) {
    uint32_t w = 0;
    for (int k = 0; k < 8; ++k) {
      const uint8_t* p = px + 3 * k;
      int b = (p[0] + 1) >> 1, gr = (p[1] + 1) >> 1, r = (p[2] + 1) >> 1;
      uint32_t pattern = (p[0] < 128 && p[1] < 128 && p[2] < 128) ? VgaDark(b, gr, r, j) : VgaBright(b, gr, r, j);
      w |= pattern & NibbleMask(k);
    }
    StoreWord(out, w);
  }
}

void BuildCubeDitherTable(uint32_t* table, const uint32_t* colours, int count) {
  count = std::clamp(count, 0, 256);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < 4; ++j) table[j * 256 + i] = CubeDitherEntry(colours[i], j);
}

void DitherIndexedRowToCube(int phase, uint8_t* out, const uint32_t* table, const uint8_t* px, int n) {
  const uint32_t* row = table + (phase & 3) * 256;
  // Byte k of the entry is already the finished index for column k, so a shift replaces the mask.
  for (int g = 0; g < n / 4; ++g, px += 4, out += 4)
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(row[px[k]] >> (8 * k));
}

void DitherRgbRowToCube(int phase, uint8_t* out, const uint8_t* px, int byte_count) {
  int j = phase & 3;
  for (int g = 0; g < byte_count / 12; ++g, px += 12, out += 4)
    for (int k = 0; k < 4; ++k) {
      const uint8_t* p = px + 3 * k;
      out[k] = uint8_t((kCubeBlue[j][p[0]] + kCubeGreen[j][p[1]] + kCubeRed[j][p[2]]) >> (8 * k));
    }
}

void BuildCubeDitherPattern(uint8_t* pattern, uint32_t colour) {
  for (int j = 0; j < 4; ++j) {
    uint32_t e = CubeDitherEntry(colour, j);
    for (int half = 0; half < 2; ++half) {
      // Each four-column entry is stored twice across and again four rows down, filling 64 bytes.
      StoreWord(pattern + j * 8 + half * 4, e);
      StoreWord(pattern + (j + 4) * 8 + half * 4, e);
    }
  }
}
