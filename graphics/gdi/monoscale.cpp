/*
 * Scales and turns 1-bpp bitmaps with integer arithmetic alone, and supplies the division helpers
 * for it. ScaleRotateMonoBitmap shares the output pixels out among source columns and rows by
 * carrying the division remainder along, then ORs the set bits into a cleared buffer. It can make
 * a band of the output rows; out points to the first row of that band, not of the whole image.
 */
#include "graphics/gdi/monoscale.h"

#include <algorithm>
#include <cstring>
#include <vector>

DivREM DivRem32(int32_t a, int32_t b) {
  // A zero divisor yields zeros instead of a trap. Otherwise the quotient is cut toward zero and
  // the remainder takes the sign of a.
  if (b == 0) return {0, 0};
  return {a / b, a % b};
}

DivREM MulDivRem64(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return {0, 0};
  // The product is formed in 64 bits, so 100000 × 100000 / 50000 gives 200000; the quotient itself
  // must fit 32 bits.
  int64_t p = int64_t(a) * b;
  return {int32_t(p / c), int32_t(p % c)};
}

namespace {

// Pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
inline bool Bit(const uint8_t* row, int x) { return row[x >> 3] & (0x80 >> (x & 7)); }
inline void SetBit(uint8_t* row, int x) { row[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

}  // namespace

int ScaleRotateMonoBitmap(uint8_t* out, const uint8_t* src, int sw, int sh, int sb, int ow, int oh, int ob,
                          int first, int count, int turn) {
  if (!out || !src || sw <= 0 || sh <= 0 || ow <= 0 || oh <= 0 || first < 0 || ob * 8 < ow || sb * 8 < sw)
    return 0;
  count = std::min(count, oh - first);
  if (count <= 0) return 0;
  turn &= 3;
  // Equal row sizes are required because whole rows, padding included, are copied in one block.
  if (sw == ow && sh == oh && turn == 0 && sb == ob) {
    std::memcpy(out, src + size_t(first) * size_t(sb), size_t(count) * size_t(sb));
    return count;
  }
  // Later steps only set bits, so the band has to start clear.
  std::memset(out, 0, size_t(count) * size_t(ob));
  const bool swap = turn == 1 || turn == 3;
  const int uw = swap ? sh : sw;  // unscaled output size
  const int uh = swap ? sw : sh;
  // Maps pixel (j, k) of the turned but unscaled image back to the source. For odd turns j runs
  // over source rows and k over columns, which is why uw and uh are swapped.
  auto sourceBit = [&](int j, int k) {
    int x, y;
    switch (turn) {
      case 0: x = j, y = k; break;
      case 1: x = sw - 1 - k, y = j; break;
      case 2: x = sw - 1 - j, y = sh - 1 - k; break;
      default: x = k, y = sh - 1 - j; break;
    }
    return Bit(src + size_t(y) * size_t(sb), x);
  };
  // Column runs: output start and length of each unscaled column.
  std::vector<int> colStart(static_cast<size_t>(uw)), colLen(static_cast<size_t>(uw));
  {
    // Five output pixels over three columns give quotient 1 and remainder 2, so acc yields runs of
    // 1, 2 and 2 starting at 0, 1 and 3. The runs add up to ow.
    DivREM qr = DivRem32(ow, uw);
    int acc = 0, pos = 0;
    for (int i = 0; i < uw; ++i) {
      acc += qr.remainder;
      int run = qr.quotient;
      if (acc >= uw) {
        acc -= uw;
        ++run;
      }
      colStart[size_t(i)] = pos;
      colLen[size_t(i)] = run;
      pos += run;
    }
  }
  auto scaleRowInto = [&](uint8_t* dst, int k) {
    for (int i = 0; i < uw; ++i) {
      if (!sourceBit(i, k)) continue;
      // A column with run 0 still sets the pixel at its start, which it shares with the next
      // column, so thin strokes survive reduction.
      int s = colStart[size_t(i)], n = std::max(colLen[size_t(i)], 1);
      for (int x = s; x < s + n && x < ow; ++x) SetBit(dst, x);
    }
  };
  DivREM qr = DivRem32(oh, uh);
  int acc = 0, outRow = 0, made = 0;
  std::vector<uint8_t> pending(static_cast<size_t>(ob), 0);
  bool hasPending = false;
  for (int k = 0; k < uh && made < count; ++k) {
    acc += qr.remainder;
    int run = qr.quotient;
    if (acc >= uh) {
      acc -= uh;
      ++run;
    }
    if (run == 0) {
      // Dropped row: its set bits go into the next output row.
      if (outRow >= first) {
        // Rows dropped above the band would merge into an output row that is not being made, so
        // they are not collected.
        scaleRowInto(pending.data(), k);
        hasPending = true;
      }
      continue;
    }
    // The row's run is clipped to the band, whose rows are numbered from first.
    int begin = std::max(outRow, first), end = std::min(outRow + run, first + count);
    if (begin < end) {
      uint8_t* row0 = out + size_t(begin - first) * size_t(ob);
      scaleRowInto(row0, k);
      // Rows are dropped only when the quotient is 0, so a run that takes pending bits is a single
      // row.
      if (hasPending && begin == outRow)
        for (int b = 0; b < ob; ++b) row0[b] |= pending[size_t(b)];
      for (int r = begin + 1; r < end; ++r) std::memcpy(out + size_t(r - first) * size_t(ob), row0, size_t(ob));
      made += end - begin;
    }
    std::fill(pending.begin(), pending.end(), 0);
    hasPending = false;
    outRow += run;
  }
  return made;
}
