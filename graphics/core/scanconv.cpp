#include "graphics/core/scanconv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"
#include "graphics/core/workarena.h"

// Crossings of a band row: one 64-bit entry per crossing run, appended as the edges are walked
// and sorted when the row is read:
//   ((x1 + 2^30) << 33) | ((x2 + 2^30) << 1) | d   (d = 1 for an upward crossing, winding only)
// Both ends of every crossing are kept for both fill rules, so that the pixels of an edge join
// the fill whichever way the edge runs (a figure-eight's second lobe runs against the first).
// A row holds entries-per-row 32-bit words, two per crossing; after FinishScanBand it holds
// (left, right) pairs closed by kSpanEnd.

namespace {

constexpr int64_t kBias = int64_t(1) << 30;
// A quadratic piece whose control point lies within a quarter pixel (64/256) of the curve's
// midpoint is flat (cubic pieces: CubicFlat); each flat piece is put out as two chords through
// its midpoint, which stay within about 1/16 pixel (quadratic) or 1/10 pixel (cubic) of it.
constexpr int32_t kFlatness = 64;

struct SavedState {
  int32_t firstTouched, lastTouched;
  int32_t entries, bytesPerRow;
  int32_t winding;
  uint32_t* buffer;
  uint32_t bufferSize;
  int32_t bandFirst, bandEnd;
  int32_t curPixX, curRow;
  int32_t curX, curY;
  int32_t firstRowPending;  // the row-change routine: 1 = the subpath's first row change
  int32_t runMin, runMax;
  int32_t prevDir, firstDir;
  int32_t firstRunMin, firstRunMax;
  int64_t bandTop, bandBottom;
};
static_assert(sizeof(SavedState) <= sizeof(ScanSAVE::bytes));

struct ScanState {
  SavedState s{};
  int32_t curDir = 0;
  bool overflow = false;
  bool fitFailed = false;
  uint16_t* counters = nullptr;
  int unitMode = 0;
};

ScanState g_scan;
void* g_acquiredBlock = nullptr;

int32_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Walks the x of a segment (x0, y0) + t·(dx, dy), dy ≠ 0, at heights yb, yb ± 256, ... exactly:
// x = x0 + floor(dx·(yb − y0) / dy) kept as a quotient and a remainder, so that each row costs
// an addition instead of a division.
struct EdgeStepper {
  int64_t x0, q, r, d, qs = 0, rs = 0, dx256;
  bool rightDown;  // the segment runs to the lower right (or upper left)

  EdgeStepper(int64_t x0_, int64_t y0, int64_t dx, int64_t dy, int64_t yb) : x0(x0_) {
    d = dy < 0 ? -dy : dy;
    const int64_t dh = yb - y0;
    if (dx > -(int64_t(1) << 31) && dx < (int64_t(1) << 31) && dh > -(int64_t(1) << 31) && dh < (int64_t(1) << 31)) {
      const int64_t n = dx * dh * (dy < 0 ? -1 : 1);
      q = FloorDiv(n, d);
      r = n - q * d;
    } else {
      // Points far outside the device: the product needs more than 64 bits.
      const __int128 n = __int128(dx) * dh * (dy < 0 ? -1 : 1);
      __int128 qq = n / d, rr = n % d;
      if (rr < 0) {
        rr += d;
        --qq;
      }
      q = int64_t(qq);
      r = int64_t(rr);
    }
    rightDown = dx != 0 && ((dx > 0) == (dy > 0));
    dx256 = dx * 256;
  }
  // From the quotient and remainder already worked out for yb.
  EdgeStepper(int64_t x0_, int64_t dx, int64_t d_, int64_t q_, int64_t r_, bool rightDown_)
      : x0(x0_), q(q_), r(r_), d(d_), dx256(dx * 256), rightDown(rightDown_) {}
  // Needed before the first Step(); most flattened curve pieces cross one row boundary at
  // most and never step, so the second division is left until then.
  void InitSteps() {
    // One row step moves yb by 256 in the direction of dy: the numerator grows by dx·256.
    qs = FloorDiv(dx256, d);
    rs = dx256 - qs * d;
  }
  void Step() {
    // The carry follows the slope's fraction: a branch on it mispredicts.
    q += qs;
    r += rs;
    const int64_t carry = r >= d ? 1 : 0;
    q += carry;
    r -= d & -carry;
  }
  int64_t X() const { return x0 + q; }
  // Column of x where yb is reached.
  int32_t Attained() const { return PixelOf24(X()); }
  // Column just before yb (yb itself belongs to the next row): a segment running to the lower
  // right that meets yb exactly on a column boundary has not yet entered that column.
  int32_t Limit() const {
    const int64_t x = X();
    int32_t c = PixelOf24(x);
    if (r == 0 && ((x + 128) & 255) == 0 && rightDown) --c;
    return c;
  }
};

// ---------------------------------------------------------------------------------------------
// Recording

uint64_t* RowEntries(int idx) {
  return reinterpret_cast<uint64_t*>(g_scan.s.buffer + size_t(idx) * size_t(g_scan.s.entries));
}

void Record(int32_t x1, int32_t x2, int32_t row, int32_t dir) {
  SavedState& s = g_scan.s;
  if (row < s.bandFirst || row >= s.bandEnd) return;
  if (x1 > x2) std::swap(x1, x2);
  // Columns this far out cannot be drawn; keep them inside the entry encoding.
  x1 = std::clamp(x1, -(1 << 28), 1 << 28);
  x2 = std::clamp(x2, -(1 << 28), 1 << 28);
  const int idx = row - s.bandFirst;
  const int n = g_scan.counters[idx];
  if (n >= s.entries / 2) {
    g_scan.overflow = true;
    return;
  }
  const uint64_t d = (s.winding && dir < 0) ? 1u : 0u;
  RowEntries(idx)[n] = (uint64_t(x1 + kBias) << 33) | (uint64_t(x2 + kBias) << 1) | d;
  g_scan.counters[idx] = uint16_t(n + 1);
  if (row < s.firstTouched) s.firstTouched = row;
  if (row > s.lastTouched) s.lastTouched = row;
}

// Sorting networks (checked on every 0-1 input): the order of a row's crossings is random,
// so compare-exchanges without branches beat an insertion sort's mispredicted ones.
struct CompareSwap {
  uint8_t a, b;
};
constexpr CompareSwap kSortFour[] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
constexpr CompareSwap kSortEight[] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                      {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                      {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
// The eight-input network without the comparators that touch inputs 6 and 7 (padding, which
// stays last): rows of five or six crossings.
constexpr CompareSwap kSortSix[] = {{0, 2}, {1, 3}, {0, 4}, {1, 5}, {0, 1}, {2, 3},
                                    {4, 5}, {2, 4}, {3, 5}, {1, 4}, {1, 2}, {3, 4}};
// The sixteen-input network below cut to its first twelve inputs the same way.
constexpr CompareSwap kSortTwelve[] = {
    {0, 1}, {2, 3}, {0, 2},  {1, 3}, {1, 2}, {4, 5}, {6, 7},  {4, 6}, {5, 7}, {5, 6}, {0, 4},
    {2, 6}, {2, 4}, {1, 5},  {3, 7}, {3, 5}, {1, 2}, {3, 4},  {5, 6}, {8, 9}, {10, 11}, {8, 10},
    {9, 11}, {9, 10}, {0, 8}, {4, 8}, {2, 10}, {6, 10}, {2, 4}, {6, 8}, {1, 9}, {5, 9}, {3, 11},
    {7, 11}, {3, 5}, {7, 9}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
// Batcher's odd-even merge sort of 16.
constexpr CompareSwap kSortSixteen[] = {
    {0, 1},   {2, 3},   {0, 2},   {1, 3},   {1, 2},   {4, 5},   {6, 7},   {4, 6},   {5, 7},
    {5, 6},   {0, 4},   {2, 6},   {2, 4},   {1, 5},   {3, 7},   {3, 5},   {1, 2},   {3, 4},
    {5, 6},   {8, 9},   {10, 11}, {8, 10},  {9, 11},  {9, 10},  {12, 13}, {14, 15}, {12, 14},
    {13, 15}, {13, 14}, {8, 12},  {10, 14}, {10, 12}, {9, 13},  {11, 15}, {11, 13}, {9, 10},
    {11, 12}, {13, 14}, {0, 8},   {4, 12},  {4, 8},   {2, 10},  {6, 14},  {6, 10},  {2, 4},
    {6, 8},   {10, 12}, {1, 9},   {5, 13},  {5, 9},   {3, 11},  {7, 15},  {7, 11},  {3, 5},
    {7, 9},   {11, 13}, {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}};

template <int N, size_t K>
inline void SortByNetwork(const uint64_t* e, int n, const CompareSwap (&net)[K], uint64_t* a) {
  for (int i = 0; i < N; ++i) a[i] = i < n ? e[i] : ~uint64_t(0);  // padding sorts last
#pragma GCC unroll 64
  for (size_t k = 0; k < K; ++k) {
    const uint64_t x = a[net[k].a], y = a[net[k].b];
    a[net[k].a] = x < y ? x : y;
    a[net[k].b] = x < y ? y : x;
  }
}

constexpr int kNetworkMax = 16;

// The row's crossings in order: up to kNetworkMax sorted into `local`, more sorted in place.
const uint64_t* SortCrossings(uint64_t* e, int n, uint64_t* local) {
  if (n <= 4) {
    SortByNetwork<4>(e, n, kSortFour, local);
  } else if (n <= 6) {
    SortByNetwork<6>(e, n, kSortSix, local);
  } else if (n <= 8) {
    SortByNetwork<8>(e, n, kSortEight, local);
  } else if (n <= 12) {
    SortByNetwork<12>(e, n, kSortTwelve, local);
  } else if (n <= kNetworkMax) {
    SortByNetwork<16>(e, n, kSortSixteen, local);
  } else {
    for (int i = 1; i < n; ++i) {
      const uint64_t v = e[i];
      int j = i;
      for (; j > 0 && e[j - 1] > v; --j) e[j] = e[j - 1];
      e[j] = v;
    }
    return e;
  }
  return local;
}

// Sorts one row's crossings and calls emit(left, right) for each merged span.
template <typename Emit>
void DecodeRow(uint64_t* e, int n, int winding, Emit&& emit) {
  auto left = [](uint64_t v) { return int32_t(int64_t(v >> 33) - kBias); };
  auto right = [](uint64_t v) { return int32_t(int64_t((v >> 1) & 0xFFFFFFFFu) - kBias); };
  if (n <= 2) {
    // Most rows of a fill: one span from the first crossing to the farther end, either rule.
    if (n == 1) emit(left(e[0]), right(e[0]));
    if (n == 2) {
      const uint64_t a = std::min(e[0], e[1]), b = std::max(e[0], e[1]);
      emit(left(a), std::max(right(a), right(b)));
    }
    return;
  }
  uint64_t local[kNetworkMax];
  const uint64_t* v = SortCrossings(e, n, local);
  if (!winding) {
    // Even-odd: each pair of crossings opens and closes a span; spans that touch are one.
    int32_t pendL = left(v[0]), pendR = std::max(right(v[0]), right(v[1]));
    for (int i = 2; i < n; i += 2) {
      const int32_t l = left(v[i]);
      const int32_t r = i + 1 < n ? std::max(right(v[i]), right(v[i + 1])) : right(v[i]);
      if (l <= pendR + 1) {
        pendR = std::max(pendR, r);
        continue;
      }
      emit(pendL, pendR);
      pendL = l;
      pendR = r;
    }
    emit(pendL, pendR);
    return;
  }
  // Nonzero winding: a span runs while the sum of the directions is not 0.
  int sum = 0;
  bool inside = false;
  bool havePending = false;
  int32_t start = 0, end = 0, pendL = 0, pendR = 0;
  auto flush = [&](int32_t l, int32_t r) {
    if (havePending && l <= pendR + 1) {
      pendR = std::max(pendR, r);
      return;
    }
    if (havePending) emit(pendL, pendR);
    pendL = l;
    pendR = r;
    havePending = true;
  };
  for (int i = 0; i < n; ++i) {
    const uint64_t c = v[i];
    const int32_t x1 = int32_t(int64_t(c >> 33) - kBias);
    const int32_t x2 = int32_t(int64_t((c >> 1) & 0xFFFFFFFFu) - kBias);
    sum += (c & 1) ? -1 : 1;
    const bool nowInside = sum != 0;
    if (!inside && nowInside) {
      start = x1;
      end = x2;
    } else if (inside) {
      end = std::max(end, x2);
      if (!nowInside) flush(start, end);
    }
    inside = nowInside;
  }
  if (inside) flush(start, end);
  if (havePending) emit(pendL, pendR);
}

// ---------------------------------------------------------------------------------------------
// Edge walking

void RowChange() {
  SavedState& s = g_scan.s;
  if (s.firstRowPending) {
    s.firstRunMin = s.runMin;
    s.firstRunMax = s.runMax;
    s.prevDir = s.firstDir = g_scan.curDir;
    s.firstRowPending = 0;
    return;
  }
  Record(s.runMin, s.runMax, s.curRow, g_scan.curDir);
  if (g_scan.curDir != s.prevDir) {
    // A turn inside this row: the path leaves the row on the side it came from.
    if (s.prevDir != 0) Record(s.runMin, s.runMax, s.curRow, -g_scan.curDir);
    s.prevDir = g_scan.curDir;
  }
}

void MoveTo(int32_t x, int32_t y) {
  SavedState& s = g_scan.s;
  s.curX = x;
  s.curY = y;
  s.curRow = PixelOf24(y);
  s.curPixX = g_scan.unitMode ? x : PixelOf24(x);
  s.runMin = s.runMax = s.firstRunMin = s.firstRunMax = s.curPixX;
  s.prevDir = s.firstDir = 0;
  g_scan.curDir = 0;
  s.firstRowPending = 1;
}

bool OutsideBand(int64_t y1, int64_t y2) {
  const SavedState& s = g_scan.s;
  return (y1 < s.bandTop && y2 < s.bandTop) || (y1 >= s.bandBottom && y2 >= s.bandBottom);
}

void Widen(int32_t c) {
  SavedState& s = g_scan.s;
  s.runMin = std::min(s.runMin, c);
  s.runMax = std::max(s.runMax, c);
}

// The rows from `from` on (stepping by Dir) that a segment crosses whole: each records its
// columns from the entry boundary to the exit boundary. Returns the row where the walk stopped
// (the end row r, or the one past `to`) with *enter = the column entering it. Columns of the
// 24.8 routines come from 32-bit coordinates, so they need none of Record's clamping.
template <int Dir>
int32_t WalkRows(EdgeStepper& e, int32_t from, int32_t r, int32_t to, int32_t* enterOut) {
  SavedState& s = g_scan.s;
  const uint64_t d = (s.winding && Dir < 0) ? 1u : 0u;
  const uint32_t bandRows = uint32_t(s.bandEnd - s.bandFirst);
  const int cap = s.entries / 2;
  uint16_t* const counters = g_scan.counters;
  int32_t enter = *enterOut;
  int32_t k = from;
  for (; k != r && (Dir > 0 ? k <= to : k >= to); k += Dir) {
    e.Step();
    const int64_t x = e.X();
    const int32_t attained = PixelOf24(x);
    const int32_t limit = attained - ((e.r == 0 && ((x + 128) & 255) == 0 && e.rightDown) ? 1 : 0);
    const int32_t exit = Dir > 0 ? limit : attained;
    const uint32_t idx = uint32_t(k - s.bandFirst);
    if (idx < bandRows) {
      const int n = counters[idx];
      if (n >= cap) {
        g_scan.overflow = true;  // the band is walked again with longer rows
        break;
      }
      const int32_t x1 = std::min(enter, exit), x2 = std::max(enter, exit);
      RowEntries(int(idx))[n] = (uint64_t(x1 + kBias) << 33) | (uint64_t(x2 + kBias) << 1) | d;
      counters[idx] = uint16_t(n + 1);
    }
    enter = Dir > 0 ? attained : limit;
  }
  // Rows recorded: from .. k − Dir, inside the band.
  const int32_t lo = std::max(Dir > 0 ? from : k - Dir, s.bandFirst);
  const int32_t hi = std::min(Dir > 0 ? k - Dir : from, s.bandEnd - 1);
  if (lo <= hi) {
    s.firstTouched = std::min(s.firstTouched, lo);
    s.lastTouched = std::max(s.lastTouched, hi);
  }
  *enterOut = enter;
  return k;
}

// WalkRows for rows from .. r − Dir, all inside the band; returns the column entering row r.
// RightDown as e.rightDown; the stepper's x is kept with the rounding half added.
template <int Dir, bool RightDown>
int32_t WalkRowsInBand(EdgeStepper& e, int32_t from, int32_t r, int32_t enter) {
  SavedState& s = g_scan.s;
  const uint64_t d = (s.winding && Dir < 0) ? 1u : 0u;
  const int cap = s.entries / 2;
  const ptrdiff_t stride = ptrdiff_t(Dir) * (s.entries / 2);
  uint16_t* counter = g_scan.counters + (from - s.bandFirst);
  uint64_t* row = RowEntries(from - s.bandFirst);
  int64_t xh = e.x0 + e.q + 128, rem = e.r;
  const int64_t qs = e.qs, rs = e.rs, den = e.d;
  for (int32_t k = from; k != r; k += Dir, counter += Dir, row += stride) {
    xh += qs;
    rem += rs;
    const int64_t carry = rem >= den ? 1 : 0;
    xh += carry;
    rem -= den & -carry;
    const int32_t attained = Low32(xh >> 8);
    // A segment to the lower right meeting the boundary exactly on a column boundary has not
    // yet entered that column.
    const int32_t limit = RightDown ? attained - ((rem == 0 && (xh & 255) == 0) ? 1 : 0) : attained;
    const int32_t exit = Dir > 0 ? limit : attained;
    const int n = *counter;
    if (n >= cap) {
      g_scan.overflow = true;  // the band is walked again with longer rows
      return enter;
    }
    const int32_t x1 = std::min(enter, exit), x2 = std::max(enter, exit);
    row[n] = (uint64_t(x1 + kBias) << 33) | (uint64_t(x2 + kBias) << 1) | d;
    *counter = uint16_t(n + 1);
    enter = Dir > 0 ? attained : limit;
  }
  s.firstTouched = std::min(s.firstTouched, Dir > 0 ? from : r + 1);
  s.lastTouched = std::max(s.lastTouched, Dir > 0 ? r - 1 : from);
  return enter;
}

// A 24.8 segment changing rows with both end rows inside the band (most flattened curve
// pieces): the general routine's band limits and the row change's bookkeeping reduce to this.
__attribute__((noinline)) void LineToInBand(int32_t x, int32_t y, int32_t r) {
  SavedState& s = g_scan.s;
  const int32_t r0 = s.curRow;
  const int32_t dir = r > r0 ? 1 : -1;
  const int64_t x0 = s.curX, dx = int64_t(x) - x0, dy = int64_t(y) - s.curY;
  // x where the segment meets the boundary it leaves row r0 by, as EdgeStepper has it.
  const int64_t d = dy < 0 ? -dy : dy;
  const int64_t n = dx * (int64_t(r0) * 256 + 128 * dir - s.curY) * (dy < 0 ? -1 : 1);
  int64_t q = n / d, rem = n - q * d;
  if (rem < 0) {
    rem += d;
    --q;
  }
  const int64_t bx = x0 + q;
  const int32_t attained = PixelOf24(bx);
  const bool rightDown = dx != 0 && ((dx > 0) == (dy > 0));
  const int32_t limit = attained - ((rem == 0 && ((bx + 128) & 255) == 0 && rightDown) ? 1 : 0);
  int32_t runMin = std::min(s.runMin, dir > 0 ? limit : attained);
  int32_t runMax = std::max(s.runMax, dir > 0 ? limit : attained);
  g_scan.curDir = dir;
  if (s.firstRowPending) {
    s.firstRunMin = runMin;
    s.firstRunMax = runMax;
    s.prevDir = s.firstDir = dir;
    s.firstRowPending = 0;
  } else {
    const int idx = r0 - s.bandFirst;
    const int twice = dir != s.prevDir && s.prevDir != 0 ? 2 : 1;
    const int c = g_scan.counters[idx];
    if (c + twice > s.entries / 2) {
      g_scan.overflow = true;  // the band is walked again with longer rows
    } else {
      const uint64_t body = (uint64_t(runMin + kBias) << 33) | (uint64_t(runMax + kBias) << 1);
      uint64_t* e = RowEntries(idx) + c;
      const uint64_t up = s.winding ? 1u : 0u;
      e[0] = body | (dir < 0 ? up : 0);
      // A turn inside this row: the path leaves the row on the side it came from.
      if (twice == 2) e[1] = body | (dir > 0 ? up : 0);
      g_scan.counters[idx] = uint16_t(c + twice);
      s.firstTouched = std::min(s.firstTouched, r0);
      s.lastTouched = std::max(s.lastTouched, r0);
    }
    s.prevDir = dir;
  }
  int32_t enter = dir > 0 ? attained : limit;
  if (r != r0 + dir) {
    EdgeStepper e(x0, dx, d, q, rem, rightDown);
    e.InitSteps();
    if (rightDown)
      enter = dir > 0 ? WalkRowsInBand<1, true>(e, r0 + 1, r, enter) : WalkRowsInBand<-1, true>(e, r0 - 1, r, enter);
    else
      enter = dir > 0 ? WalkRowsInBand<1, false>(e, r0 + 1, r, enter) : WalkRowsInBand<-1, false>(e, r0 - 1, r, enter);
  }
  const int32_t px = PixelOf24(x);
  s.runMin = std::min(enter, px);
  s.runMax = std::max(enter, px);
  s.curPixX = px;
  s.curRow = r;
  s.curX = x;
  s.curY = y;
}

void LineToGeneral(int32_t x, int32_t y);

// Most segments of a flattened curve start inside the band and end in the same row or in
// another row of it: those two cases are taken here, in the curve walkers' loops, without a
// call.
inline void LineTo(int32_t x, int32_t y) {
  SavedState& s = g_scan.s;
  const int32_t r = PixelOf24(y);
  const uint32_t bandRows = uint32_t(s.bandEnd - s.bandFirst);
  if (g_scan.unitMode == 0 && uint32_t(s.curRow - s.bandFirst) < bandRows) {
    if (r == s.curRow) {
      // A start row inside the band is never outside it: only the row's run widens.
      const int32_t px = PixelOf24(x);
      Widen(px);
      s.curPixX = px;
      s.curX = x;
      s.curY = y;
      return;
    }
    if (uint32_t(r - s.bandFirst) < bandRows) {
      LineToInBand(x, y, r);
      return;
    }
  }
  LineToGeneral(x, y);
}

__attribute__((noinline)) void LineToGeneral(int32_t x, int32_t y) {
  SavedState& s = g_scan.s;
  const bool unit = g_scan.unitMode != 0;
  const int32_t r = PixelOf24(y);
  if (!unit && r != s.curRow && uint32_t(r - s.bandFirst) < uint32_t(s.bandEnd - s.bandFirst) &&
      uint32_t(s.curRow - s.bandFirst) < uint32_t(s.bandEnd - s.bandFirst)) {
    LineToInBand(x, y, r);
    return;
  }
  const int32_t px = unit ? x : PixelOf24(x);
  if (OutsideBand(s.curY, y)) {
    if (r != s.curRow) g_scan.curDir = Sign(int64_t(r) - s.curRow);
    s.curPixX = px;
    s.curRow = r;
    s.curX = x;
    s.curY = y;
    return;
  }
  if (r == s.curRow) {
    Widen(px);
    s.curPixX = px;
    s.curX = x;
    s.curY = y;
    return;
  }
  const int32_t dir = Sign(int64_t(r) - s.curRow);
  const int64_t x0 = s.curX, y0 = s.curY, dx = int64_t(x) - x0, dy = int64_t(y) - y0;
  const int32_t r0 = s.curRow;
  // Boundary between row k and row k + dir.
  auto boundary = [&](int32_t k) { return int64_t(k) * 256 + 128 * dir; };
  if (unit) {
    g_scan.curDir = dir;
    RowChange();
    // Every row strictly between is sampled at its centre.
    int32_t from = dir > 0 ? std::max(r0 + 1, s.bandFirst - 1) : std::min(r0 - 1, s.bandEnd);
    int32_t to = dir > 0 ? std::min(r - 1, s.bandEnd) : std::max(r + 1, s.bandFirst - 1);
    if ((dir > 0 && from <= to) || (dir < 0 && from >= to)) {
      EdgeStepper e(x0, y0, dx, dy, int64_t(from) * 256);
      e.InitSteps();
      for (int32_t k = from;; k += dir) {
        Record(Low32(e.X()), Low32(e.X()), k, dir);
        if (k == to) break;
        e.Step();
      }
    }
    s.runMin = s.runMax = px;
  } else {
    // Rows outside the band record nothing: the walk starts and ends just outside it.
    int32_t from = dir > 0 ? std::max(r0, s.bandFirst - 1) : std::min(r0, s.bandEnd);
    if ((dir > 0 && from > r) || (dir < 0 && from < r)) from = r;
    int32_t to = dir > 0 ? std::min(r, s.bandEnd) : std::max(r, s.bandFirst - 1);
    if (from != r0) {
      // The start row lies far outside the band: only its direction matters there.
      g_scan.curDir = dir;
      RowChange();
    }
    EdgeStepper e(x0, y0, dx, dy, boundary(from == r0 ? r0 : from - dir));
    // Column where the walk enters row k (the boundary from the previous row).
    int32_t enter = dir > 0 ? e.Attained() : e.Limit();
    if (from == r0) {
      Widen(dir > 0 ? e.Limit() : e.Attained());
      g_scan.curDir = dir;
      RowChange();
      enter = dir > 0 ? e.Attained() : e.Limit();
      from = r0 + dir;
    }
    int32_t k = from;
    if (k != r && (dir > 0 ? k <= to : k >= to)) {
      e.InitSteps();
      k = dir > 0 ? WalkRows<1>(e, from, r, to, &enter) : WalkRows<-1>(e, from, r, to, &enter);
    }
    if (k != r) {
      // Jump to the end row's entry boundary.
      EdgeStepper last(x0, y0, dx, dy, boundary(r - dir));
      enter = dir > 0 ? last.Attained() : last.Limit();
    }
    s.runMin = std::min(enter, px);
    s.runMax = std::max(enter, px);
  }
  s.curPixX = px;
  s.curRow = r;
  s.curX = x;
  s.curY = y;
}

struct Pt {
  int64_t x, y;
};

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// A cubic piece is flat when the curve's midpoint lies within 3/8 pixel of the chord's
// (|C1 + C2 − P − E| ≤ 4 · kFlatness per axis), so that the two chords through it stay within
// about 1/10 pixel, and its controls do not lie on opposite sides of the chord by more than
// kFlatness each: an S-shaped piece passes the first test with its bumps still off the chord.
bool CubicFlat(Pt p, Pt c1, Pt c2, Pt e) {
  // Three times the controls' offsets from their places on the chord.
  const int64_t ax = 3 * c1.x - 2 * p.x - e.x, ay = 3 * c1.y - 2 * p.y - e.y;
  const int64_t bx = 3 * c2.x - p.x - 2 * e.x, by = 3 * c2.y - p.y - 2 * e.y;
  const int64_t bow = 12 * kFlatness, twist = 6 * kFlatness;
  return Abs64(ax + bx) <= bow && Abs64(ay + by) <= bow && Abs64(ax - bx) <= twist &&
         Abs64(ay - by) <= twist;
}

void QuadTo(int32_t cx, int32_t cy, int32_t ex, int32_t ey) {
  SavedState& s = g_scan.s;
  if (OutsideBand(s.curY, cy) && OutsideBand(cy, ey) && OutsideBand(s.curY, ey)) {
    LineTo(cx, cy);
    LineTo(ex, ey);
    return;
  }
  struct Piece {
    Pt c, e;
    int depth;
  };
  // Left half in hand, right halves stacked, as FlattenCubic.
  Piece stack[48];
  int top = 0;
  Pt p{s.curX, s.curY};
  Piece q{{cx, cy}, {ex, ey}, 0};
  for (;;) {
    Pt m{(q.c.x + ((p.x + q.e.x + 1) >> 1)) >> 1, (q.c.y + ((p.y + q.e.y + 1) >> 1)) >> 1};
    bool flat = Abs64(q.c.x - m.x) <= kFlatness && Abs64(q.c.y - m.y) <= kFlatness;
    if (!flat && q.depth < 40 && top + 2 <= 48) {
      stack[top++] = {{(q.c.x + q.e.x) >> 1, (q.c.y + q.e.y) >> 1}, q.e, q.depth + 1};
      q = {{(p.x + q.c.x) >> 1, (p.y + q.c.y) >> 1}, m, q.depth + 1};
      continue;
    }
    LineTo(Low32(m.x), Low32(m.y));
    LineTo(Low32(q.e.x), Low32(q.e.y));
    p = q.e;
    if (top == 0) break;
    q = stack[--top];
  }
}

void FlattenCubic(Pt c1, Pt c2, Pt e) {
  SavedState& s = g_scan.s;
  struct Piece {
    Pt c1, c2, e;
    int depth;
  };
  // Depth first, left half first: the piece in hand is a left half, the stack holds the
  // right halves still to come.
  Piece stack[48];
  int top = 0;
  Pt p{s.curX, s.curY};
  Piece q{c1, c2, e, 0};
  for (;;) {
    Pt m2{(p.x + q.e.x + 3 * (q.c1.x + q.c2.x)) >> 2, (p.y + q.e.y + 3 * (q.c1.y + q.c2.y)) >> 2};
    bool flat = CubicFlat(p, q.c1, q.c2, q.e);
    if (!flat && q.depth < 40 && top + 2 <= 48) {
      Pt mid{m2.x >> 1, m2.y >> 1};
      Pt r1{(q.c2.x + ((q.c1.x + q.e.x + 1) >> 1)) >> 1, (q.c2.y + ((q.c1.y + q.e.y + 1) >> 1)) >> 1};
      Pt r2{(q.c2.x + q.e.x) >> 1, (q.c2.y + q.e.y) >> 1};
      Pt l1{(p.x + q.c1.x) >> 1, (p.y + q.c1.y) >> 1};
      Pt l2{(q.c1.x + ((p.x + q.c2.x + 1) >> 1)) >> 1, (q.c1.y + ((p.y + q.c2.y + 1) >> 1)) >> 1};
      stack[top++] = {r1, r2, q.e, q.depth + 1};
      q = {l1, l2, mid, q.depth + 1};
      continue;
    }
    LineTo(Low32(m2.x >> 1), Low32(m2.y >> 1));
    LineTo(Low32(q.e.x), Low32(q.e.y));
    p = q.e;
    if (top == 0) break;
    q = stack[--top];
  }
}

void CubicTo(const POINT& c1, const POINT& c2, const POINT& e) {
  SavedState& s = g_scan.s;
  POINT pts[10];
  SplitCubicThirds(pts, POINT{s.curX, s.curY}, c1, c2, e);
  for (int k = 0; k < 3; ++k) {
    const POINT* t = pts + 3 * k;
    bool out = OutsideBand(t[0].y, t[1].y) && OutsideBand(t[0].y, t[2].y) &&
               OutsideBand(t[0].y, t[3].y);
    if (out) {
      LineTo(t[1].x, t[1].y);
      LineTo(t[2].x, t[2].y);
      LineTo(t[3].x, t[3].y);
    } else {
      FlattenCubic({t[1].x, t[1].y}, {t[2].x, t[2].y}, {t[3].x, t[3].y});
    }
  }
}

void CloseSubpath() {
  SavedState& s = g_scan.s;
  Widen(s.firstRunMin);
  Widen(s.firstRunMax);
  if (s.firstDir == 0 || s.firstRowPending) {
    Record(s.runMin, s.runMax, s.curRow, 1);
    Record(s.runMin, s.runMax, s.curRow, -1);
  } else {
    int32_t arrive = g_scan.curDir != 0 ? g_scan.curDir : s.firstDir;
    Record(s.runMin, s.runMax, s.curRow, arrive);
    if (arrive != s.firstDir) Record(s.runMin, s.runMax, s.curRow, s.firstDir);
  }
}

// Walks a quadratic spline run starting at p[i]; returns the index of its last point.
int QuadRun(const POINT* p, const uint8_t* t, int i, int count) {
  int j = i;
  while (j + 1 < count && t[j + 1] == kPathQuadTo) ++j;
  if (j == i) {
    // One spline point: the next ordinary point ends it; otherwise it is a line.
    if (i + 1 < count && t[i + 1] != kPathMoveTo && t[i + 1] != kPathQuadRunTo && t[i + 1] != kPathCubicTo) {
      QuadTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
      return i + 1;
    }
    LineTo(p[i].x, p[i].y);
    return i;
  }
  for (int k = i; k < j; ++k) {
    POINT e = k + 1 == j ? p[j]
                         : POINT{Low32((int64_t(p[k].x) + p[k + 1].x) / 2),
                                 Low32((int64_t(p[k].y) + p[k + 1].y) / 2)};
    QuadTo(p[k].x, p[k].y, e.x, e.y);
  }
  return j;
}

void WalkPath(const POINT* p, const uint8_t* t, int count) {
  int start = 0;
  bool move = true;
  for (int i = 0; i < count && !g_scan.overflow; ++i) {
    if (move) {
      MoveTo(p[i].x, p[i].y);
      start = i;
      move = false;
    } else {
      uint8_t type = t ? t[i] : kPathLineTo;
      if (type == kPathCubicTo && i + 2 < count) {
        CubicTo(p[i], p[i + 1], p[i + 2]);
        i += 2;
      } else if (IsQuadPathType(type)) {
        i = QuadRun(p, t, i, count);
      } else {
        LineTo(p[i].x, p[i].y);
      }
    }
    if (i + 1 >= count || (t && t[i + 1] == kPathMoveTo)) {
      LineTo(p[start].x, p[start].y);
      CloseSubpath();
      move = true;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SelectScanMode(int mode) { g_scan.unitMode = mode == 0 ? 1 : 0; }

void SetScanBuffer(void* buffer, uint32_t sizeBytes) {
  // Crossings are 64-bit: start at an 8-byte boundary.
  uintptr_t p = reinterpret_cast<uintptr_t>(buffer), aligned = (p + 7) & ~uintptr_t(7);
  const uint32_t skip = uint32_t(aligned - p);
  g_scan.s.buffer = reinterpret_cast<uint32_t*>(aligned);
  g_scan.s.bufferSize = buffer && sizeBytes > skip ? sizeBytes - skip : 0;
}

void AcquireScanBuffer() {
  uint32_t size = 1048576;
  g_acquiredBlock = AllocWorkBuffer(&size);
  SetScanBuffer(g_acquiredBlock, size);
}

void ReleaseScanBuffer() {
  ReleaseWorkBuffer(g_acquiredBlock);
  g_acquiredBlock = nullptr;
}

bool ScanFitFailed() { return g_scan.fitFailed; }

int ScanPathBand(int first, int last, const POINT* points, const uint8_t* types, int count,
                 int winding) {
  SavedState& s = g_scan.s;
  g_scan.fitFailed = false;
  if (count < 0) count = 0;
  // Two words per crossing; a row starts with room for one crossing per edge or so.
  s.entries = 2 * (count < 4 ? 4 : (count < 9 ? ((count + 1) / 2) * 2 + 4 : 16));
  s.winding = winding ? 1 : 0;
  for (;;) {
    s.bytesPerRow = 4 * s.entries;
    int64_t h = s.bufferSize >= 8 ? int64_t(s.bufferSize - 8) / (s.bytesPerRow + 2) : 0;
    h = std::min<int64_t>(h, int64_t(last) - first + 1);
    if (h <= 0 || s.entries > 2 * 0xFFFE) {
      g_scan.fitFailed = true;
      return last + 1;
    }
    s.bandFirst = first;
    s.bandEnd = Low32(first + h);
    s.bandTop = (int64_t(first) - 1) * 256;
    s.bandBottom = (int64_t(first) + h + 1) * 256;
    s.firstTouched = s.bandEnd;
    s.lastTouched = first - 1;
    g_scan.counters = reinterpret_cast<uint16_t*>(s.buffer + size_t(h) * size_t(s.entries) + 2);
    std::memset(g_scan.counters, 0, size_t(h) * 2);
    g_scan.overflow = false;
    WalkPath(points, types, count);
    if (!g_scan.overflow) break;
    // Results do not depend on the row size; grow it faster than by 10 for rows with very many
    // crossings.
    s.entries += 2 * std::max(10, s.entries / 4);
  }
  s.firstTouched = std::max(s.firstTouched, s.bandFirst);
  s.lastTouched = std::min(s.lastTouched + 1, s.bandEnd);
  return s.bandEnd;
}

int FinishScanBand() {
  SavedState& s = g_scan.s;
  for (int row = s.bandFirst; row < s.bandEnd; ++row) {
    const int idx = row - s.bandFirst;
    int32_t* out = reinterpret_cast<int32_t*>(s.buffer + size_t(idx) * size_t(s.entries));
    if (row < s.firstTouched || row >= s.lastTouched) {
      out[0] = kSpanEnd;
      continue;
    }
    // Spans never outnumber the crossings they come from, so writing stays behind reading.
    int w = 0;
    DecodeRow(RowEntries(idx), g_scan.counters[idx], s.winding, [&](int32_t l, int32_t r) {
      out[w++] = l;
      out[w++] = r;
    });
    if (w < s.entries) out[w] = kSpanEnd;
  }
  return s.entries;
}

int ScanBandFirstRow() { return g_scan.s.bandFirst; }
int ScanBandEndRow() { return g_scan.s.bandEnd; }
const int32_t* ScanBandRow(int row) {
  const SavedState& s = g_scan.s;
  return reinterpret_cast<const int32_t*>(s.buffer + size_t(row - s.bandFirst) * size_t(s.entries));
}

void OutputScanSpans(SpanRoutine routine, DeviceINFO* device, int startRow, int endRow, int mode,
                     uint32_t colour) {
  const SavedState& s = g_scan.s;
  int a = std::max(startRow, s.firstTouched), b = std::min(endRow, s.lastTouched);
  for (int row = a; row < b; ++row) {
    const int idx = row - s.bandFirst;
    // Sorting the crossings in place keeps the list as it was, only in order.
    DecodeRow(RowEntries(idx), g_scan.counters[idx], s.winding,
              [&](int32_t l, int32_t r) { routine(device, l, r, row, mode, colour); });
  }
}

void SaveScanState(ScanSAVE* record) { std::memcpy(record->bytes, &g_scan.s, sizeof(SavedState)); }

void RestoreScanState(const ScanSAVE* record) {
  std::memcpy(&g_scan.s, record->bytes, sizeof(SavedState));
  // The counters follow the band rows of the restored buffer.
  const SavedState& s = g_scan.s;
  if (s.buffer && s.bandEnd > s.bandFirst)
    g_scan.counters = reinterpret_cast<uint16_t*>(
        s.buffer + size_t(s.bandEnd - s.bandFirst) * size_t(s.entries) + 2);
}

void SetMonoRun(uint8_t* row, int x1, int x2) {
  if (x1 < 0 || x2 < x1) return;
  int b1 = x1 >> 3, b2 = x2 >> 3;
  uint8_t m1 = uint8_t(0xFF >> (x1 & 7));
  uint8_t m2 = uint8_t(0xFF << (7 - (x2 & 7)));
  if (b1 == b2) {
    row[b1] |= uint8_t(m1 & m2);
    return;
  }
  row[b1] |= m1;
  for (int b = b1 + 1; b < b2; ++b) row[b] = 0xFF;
  row[b2] |= m2;
}

// ---------------------------------------------------------------------------------------------
// Hairlines

namespace {

struct Hairline {
  DeviceCONTEXT* dc;
  int mode;
  uint32_t colour;
  int64_t x, y;      // current point, 24.8
  int32_t row;
  int32_t runMin, runMax;
  int32_t startCol, startRow;
  bool firstRun;
  int32_t clipTop = INT32_MIN, clipBottom = INT32_MAX;
};
Hairline g_hair;

void HairPut(int32_t a, int32_t b, int32_t row) {
  if (row < g_hair.clipTop || row > g_hair.clipBottom || !g_hair.dc->PutSpan) return;
  g_hair.dc->PutSpan(g_hair.dc, a, b, row, g_hair.mode, g_hair.colour);
}

void HairFlush() {
  Hairline& h = g_hair;
  if (h.firstRun && h.row == h.startRow && h.startCol >= h.runMin && h.startCol <= h.runMax) {
    if (h.startCol > h.runMin) HairPut(h.runMin, h.startCol - 1, h.row);
    if (h.startCol < h.runMax) HairPut(h.startCol + 1, h.runMax, h.row);
  } else {
    HairPut(h.runMin, h.runMax, h.row);
  }
  h.firstRun = false;
}

void HairLineTo(int64_t x, int64_t y) {
  Hairline& h = g_hair;
  int32_t r = PixelOf24(y);
  if (r == h.row) {
    int32_t c = PixelOf24(x);
    h.runMin = std::min(h.runMin, c);
    h.runMax = std::max(h.runMax, c);
    h.x = x;
    h.y = y;
    return;
  }
  const int32_t dir = r > h.row ? 1 : -1;
  const int64_t x0 = h.x, y0 = h.y, dx = x - x0, dy = y - y0;
  auto xAt = [&](int64_t yb) { return x0 + MulDivWide(dx, yb - y0, dy); };
  auto boundary = [&](int32_t k) { return dir > 0 ? int64_t(k) * 256 + 128 : int64_t(k) * 256 - 128; };
  int64_t enter = xAt(boundary(h.row));
  int32_t c = PixelOf24(enter);
  h.runMin = std::min(h.runMin, c);
  h.runMax = std::max(h.runMax, c);
  HairFlush();
  int32_t k = h.row + dir;
  // Rows before the clip rows are skipped in one step.
  if (dir > 0 && k < h.clipTop && r > h.clipTop) k = h.clipTop;
  if (dir < 0 && k > h.clipBottom && r < h.clipBottom) k = h.clipBottom;
  if (k != h.row + dir) enter = xAt(boundary(k - dir));
  for (; k != r; k += dir) {
    int64_t exit = xAt(boundary(k));
    // Rows outside the clip rows are skipped without drawing.
    if (k >= h.clipTop && k <= h.clipBottom) {
      int32_t a = PixelOf24(enter), b = PixelOf24(exit);
      HairPut(std::min(a, b), std::max(a, b), k);
    } else if ((dir > 0 && k > h.clipBottom) || (dir < 0 && k < h.clipTop)) {
      // Past the clip rows: jump to the end row.
      enter = xAt(boundary(r - dir));
      break;
    }
    enter = exit;
  }
  int32_t a = PixelOf24(enter), b = PixelOf24(x);
  h.runMin = std::min(a, b);
  h.runMax = std::max(a, b);
  h.row = r;
  h.x = x;
  h.y = y;
}

void HairQuad(Pt c, Pt e) {
  struct Piece {
    Pt c, e;
    int depth;
  };
  Piece stack[48];
  int top = 0;
  stack[top++] = {c, e, 0};
  while (top > 0) {
    Piece q = stack[--top];
    Pt p{g_hair.x, g_hair.y};
    Pt m{(q.c.x + ((p.x + q.e.x + 1) >> 1)) >> 1, (q.c.y + ((p.y + q.e.y + 1) >> 1)) >> 1};
    bool flat = Abs64(q.c.x - m.x) <= kFlatness && Abs64(q.c.y - m.y) <= kFlatness;
    if (!flat && q.depth < 40 && top + 2 <= 48) {
      stack[top++] = {{(q.c.x + q.e.x) >> 1, (q.c.y + q.e.y) >> 1}, q.e, q.depth + 1};
      stack[top++] = {{(p.x + q.c.x) >> 1, (p.y + q.c.y) >> 1}, m, q.depth + 1};
      continue;
    }
    HairLineTo(m.x, m.y);
    HairLineTo(q.e.x, q.e.y);
  }
}

void HairCubic(Pt c1, Pt c2, Pt e) {
  struct Piece {
    Pt c1, c2, e;
    int depth;
  };
  Piece stack[48];
  int top = 0;
  stack[top++] = {c1, c2, e, 0};
  while (top > 0) {
    Piece q = stack[--top];
    Pt p{g_hair.x, g_hair.y};
    Pt m2{(p.x + q.e.x + 3 * (q.c1.x + q.c2.x)) >> 2, (p.y + q.e.y + 3 * (q.c1.y + q.c2.y)) >> 2};
    bool flat = CubicFlat(p, q.c1, q.c2, q.e);
    if (!flat && q.depth < 40 && top + 2 <= 48) {
      Pt mid{m2.x >> 1, m2.y >> 1};
      Pt r1{(q.c2.x + ((q.c1.x + q.e.x + 1) >> 1)) >> 1, (q.c2.y + ((q.c1.y + q.e.y + 1) >> 1)) >> 1};
      Pt r2{(q.c2.x + q.e.x) >> 1, (q.c2.y + q.e.y) >> 1};
      Pt l1{(p.x + q.c1.x) >> 1, (p.y + q.c1.y) >> 1};
      Pt l2{(q.c1.x + ((p.x + q.c2.x + 1) >> 1)) >> 1, (q.c1.y + ((p.y + q.c2.y + 1) >> 1)) >> 1};
      stack[top++] = {r1, r2, q.e, q.depth + 1};
      stack[top++] = {l1, l2, mid, q.depth + 1};
      continue;
    }
    HairLineTo(m2.x >> 1, m2.y >> 1);
    HairLineTo(q.e.x, q.e.y);
  }
}

void HairBegin(DeviceCONTEXT* dc, const POINT& p0, int mode, uint32_t colour) {
  Hairline& h = g_hair;
  h.dc = dc;
  h.mode = mode;
  h.colour = colour;
  h.x = p0.x;
  h.y = p0.y;
  h.row = h.startRow = PixelOf24(p0.y);
  h.runMin = h.runMax = h.startCol = PixelOf24(p0.x);
  h.firstRun = true;
}

}  // namespace

void SetScanBandRows(int firstRow, int lastRow) {
  g_scan.s.bandTop = (int64_t(firstRow) - 1) * 256;
  g_scan.s.bandBottom = (int64_t(lastRow) + 1) * 256;
  g_hair.clipTop = firstRow;
  g_hair.clipBottom = lastRow;
}

void DrawHairlineSpline(DeviceCONTEXT* dc, const POINT* p, int count, int mode, uint32_t colour) {
  if (count < 2) return;
  HairBegin(dc, p[0], mode, colour);
  if (count == 2) {
    HairLineTo(p[1].x, p[1].y);
  } else {
    for (int k = 1; k < count - 1; ++k) {
      Pt e = k + 1 == count - 1 ? Pt{p[k + 1].x, p[k + 1].y}
                                : Pt{(int64_t(p[k].x) + p[k + 1].x) / 2, (int64_t(p[k].y) + p[k + 1].y) / 2};
      HairQuad({p[k].x, p[k].y}, e);
    }
  }
  HairFlush();
}

void DrawHairlineBezier(DeviceCONTEXT* dc, const POINT* p, int count, int mode, uint32_t colour) {
  if (count < 4) return;
  HairBegin(dc, p[0], mode, colour);
  for (int k = 1; k + 2 < count; k += 3)
    HairCubic({p[k].x, p[k].y}, {p[k + 1].x, p[k + 1].y}, {p[k + 2].x, p[k + 2].y});
  HairFlush();
}

// ---------------------------------------------------------------------------------------------
// FillPath

int DeviceCONTEXT::FillPath(POINT* points, uint8_t* types, int count, int mode, uint32_t colour,
                            int winding) {
  if (!points || count <= 0 || !PutSpan) return 1;
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  POINT* own = points;
  const int outer = BeginDraw();
  if (outer && mappingOn) count = PrepareOutermost(&points, &types, count, 1, 1);
  LogicalToDevice24(points, count);
  RECT box;
  GetPointsBounds(&box, points, count);
  int64_t right = std::min<int64_t>(box.right, (int64_t(clipRect.right) + 1) * 256);
  int64_t left = std::max<int64_t>(box.left, (int64_t(clipRect.left) - 1) * 256);
  int64_t bottom = std::min<int64_t>(box.bottom, (int64_t(clipRect.bottom) + 1) * 256);
  int64_t top = std::max<int64_t>(box.top, (int64_t(clipRect.top) - 1) * 256);
  int ok = 1;
  if (right >= left && bottom >= top) {
    int row = PixelOf24(top);
    const int lastRow = PixelOf24(bottom);
    AcquireScanBuffer();
    while (row <= lastRow) {
      int next = ScanPathBand(row, lastRow, points, types, count, winding);
      if (ScanFitFailed()) {
        ok = 0;
        break;
      }
      OutputScanSpans(PutSpan, this, row, next, mode, colour);
      row = next;
    }
    ReleaseScanBuffer();
  }
  EndDraw();
  FreeWarpedPath(points, own);
  return ok;
}

namespace {

// A copy of a path in the work arena, or on the heap when the arena cannot hold it.
class PathCopy {
 public:
  PathCopy(const POINT* p, const uint8_t* t, int count) : count_(count) {
    uint32_t want = uint32_t(std::min<int64_t>(int64_t(count) * 9, 0x7FFFFFFF));
    uint32_t got = want;
    block_ = AllocWorkBuffer(&got);
    if (block_ && got >= want) {
      points_ = static_cast<POINT*>(block_);
      types_ = static_cast<uint8_t*>(block_) + size_t(count) * 8;
    } else {
      heapPoints_.resize(size_t(count));
      heapTypes_.resize(size_t(count));
      points_ = heapPoints_.data();
      types_ = heapTypes_.data();
    }
    std::memcpy(points_, p, size_t(count) * sizeof(POINT));
    if (t) {
      for (int i = 0; i < count; ++i) types_[i] = t[i] & kPathTypeAndFlagMask;
    } else {
      types_ = nullptr;
    }
  }
  ~PathCopy() { ReleaseWorkBuffer(block_); }
  POINT* points() { return points_; }
  uint8_t* types() { return types_; }

 private:
  int count_;
  void* block_ = nullptr;
  POINT* points_ = nullptr;
  uint8_t* types_ = nullptr;
  std::vector<POINT> heapPoints_;
  std::vector<uint8_t> heapTypes_;
};

}  // namespace

int FillPathMapped(DeviceCONTEXT* dc, const POINT* points, const uint8_t* types, int count,
                   int mode, uint32_t colour, int winding, const FixedXFORM* xf) {
  if (!points || count <= 0) return 1;
  count = std::min(count, kMaxPathPoints);
  PathCopy copy(points, types, count);
  if (xf) {
    const int32_t m[4] = {xf->m0, xf->m1, xf->m2, xf->m3};
    MapPointsFixed(copy.points(), m, xf->ox, xf->oy, xf->dx, xf->dy, count);
  }
  return dc->FillPath(copy.points(), copy.types(), count, mode, colour, winding);
}

void StrokePathMapped(DeviceCONTEXT* dc, const POINT* points, const uint8_t* types, int count,
                      int width, uint32_t style, int mode, uint32_t colour, int close,
                      const FixedXFORM* xf) {
  if (!points || count <= 0) return;
  count = std::min(count, kMaxPathPoints);
  PathCopy copy(points, types, count);
  if (xf) {
    const int32_t m[4] = {xf->m0, xf->m1, xf->m2, xf->m3};
    MapPointsFixed(copy.points(), m, xf->ox, xf->oy, xf->dx, xf->dy, count);
  }
  dc->StrokePath(copy.points(), copy.types(), count, width, style, mode, colour, close);
}

int DeviceCONTEXT::FillPathMapped(const POINT* points, const uint8_t* types, int count, int mode,
                                  uint32_t colour, int winding, const FixedXFORM* xform) {
  return ::FillPathMapped(this, points, types, count, mode, colour, winding, xform);
}

void DeviceCONTEXT::StrokePathMapped(const POINT* points, const uint8_t* types, int count,
                                     int width, uint32_t style, int mode, uint32_t colour,
                                     int close, const FixedXFORM* xform) {
  ::StrokePathMapped(this, points, types, count, width, style, mode, colour, close, xform);
}
