// Generators of the fill kind: rows, columns, blinds, sliding rows, bricks, random cells, comets
// and the cross. Each names rectangles (cut to the area) to the fill callback.

#include "player/transition_shapes.h"

namespace disp {

namespace {

int32_t S(int64_t a, int64_t m, int64_t b) { return MulDivEffect(a, m, b); }

// The cell (X, Y) of an n x n grid over the area.
void FillCell(const EffectFILL& fill, const RECT& r, int32_t n, int32_t X, int32_t Y) {
  // Both edges come from the full size, so a cell ends exactly where the next begins: with W = 100
  // and n = 8, cell 2 spans 25 to 37 and cell 3 spans 37 to 50.
  const int64_t W = Width(r), H = Height(r);
  FillClipped(fill, r, r.left + W * X / n, r.top + H * Y / n, r.left + W * (X + 1) / n, r.top + H * (Y + 1) / n);
}

int32_t CellCount(int32_t a, int32_t b, int32_t n) { return S(a, int64_t(n) * n, b); }

// The rows and columns of the comets, from the entry of order B.
enum class CometAXIS { kRight, kLeft, kDown, kUp };
void Comet(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill, CometAXIS axis) {
  const int32_t n = GridSizeOf(blockRate), count = CellCount(a, b, n);
  const std::vector<uint16_t>& order = CellOrderTABLE(ClampBlockRate(blockRate), kCellOrderNearRows);
  // Each frame fills the order from its start, so cells once shown stay shown. c / n is the step
  // along the direction and c % n the lane: with n = 8, c = 19 is column 2, row 3 for kRight,
  // column 5, row 3 for kLeft and column 3, row 2 for kDown.
  for (int32_t i = 0; i < count && i < int32_t(order.size()); ++i) {
    const int32_t c = order[size_t(i)];
    switch (axis) {
      case CometAXIS::kRight:
        FillCell(fill, r, n, c / n, c % n);
        break;
      case CometAXIS::kLeft:
        FillCell(fill, r, n, n - 1 - c / n, c % n);
        break;
      case CometAXIS::kDown:
        FillCell(fill, r, n, c % n, c / n);
        break;
      case CometAXIS::kUp:
        FillCell(fill, r, n, c % n, n - 1 - c / n);
        break;
    }
  }
}

void DiagonalComet(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill, bool flipX,
                   bool flipY) {
  const int32_t n = GridSizeOf(blockRate), count = CellCount(a, b, n);
  const std::vector<uint16_t>& order = CellOrderTABLE(ClampBlockRate(blockRate), kCellOrderDiagonal);
  for (int32_t i = 0; i < count && i < int32_t(order.size()); ++i) {
    // One table serves four diagonals: the cell is decoded first and then flipped, and flipping
    // both axes turns the direction round.
    POINT cell = CometCellAt(order[size_t(i)], n);
    if (flipX) cell.x = n - 1 - cell.x;
    if (flipY) cell.y = n - 1 - cell.y;
    FillCell(fill, r, n, cell.x, cell.y);
  }
}

}  // namespace

// Treats the n rows as one line of W x n pixels and fills g of them. With W = 100 and n = 8, a at
// 5/16 of b gives g = 250: two full rows and 50 pixels of the third.
void Rows29(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int64_t W = Width(r), H = Height(r), n = GridSizeOf(blockRate);
  if (W <= 0) return;
  // a x (W x n) passes 2^31 for long transitions over wide areas: 64-bit.
  const int64_t g = int64_t(a) * (W * n) / b, full = g / W;
  FillClipped(fill, r, r.left, r.top, r.right, r.top + full * H / n);
  const int64_t y = r.top + full * H / n;
  // The extra pixel covers rows that come out one higher than H / n: with H = 100 and n = 8, row 2
  // runs from 25 to 37, and some others are 13 high.
  FillClipped(fill, r, r.left, y, r.left + g - W * full, y + H / n + 1);
}

// The same scheme turned by 90 degrees: columns fill from the top down, one after another from the
// left.
void Columns30(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int64_t W = Width(r), H = Height(r), n = GridSizeOf(blockRate);
  if (H <= 0) return;
  const int64_t g = int64_t(a) * (n * H) / b, full = g / H;
  FillClipped(fill, r, r.left, r.top, r.left + full * W / n, r.bottom);
  const int64_t x = r.left + full * W / n;
  FillClipped(fill, r, x, r.top, x + W / n + 1, r.top + g - H * full);
}

// Blinds narrower than one pixel a slat: the whole area shows, no effect.
void Blinds31(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int32_t W = Width(r), s = W / GridSizeOf(blockRate);
  if (s <= 0) return FillClipped(fill, r, r.left, r.top, r.right, r.bottom);
  // The count is rounded up because s drops the remainder: W = 100 in 8 slats gives s = 12, and a
  // ninth slat at 96 covers the last 4 pixels, cut at the border.
  const int32_t count = (W + s - 1) / s, f = S(a, s, b);
  if (f > 0)
    for (int32_t i = 0; i < count; ++i)
      FillClipped(fill, r, r.left + int64_t(s) * i, r.top, r.left + int64_t(s) * i + f, r.bottom);
}

void Blinds32(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int32_t H = Height(r), s = H / GridSizeOf(blockRate);
  if (s <= 0) return FillClipped(fill, r, r.left, r.top, r.right, r.bottom);
  const int32_t count = (H + s - 1) / s, g = S(a, s, b);
  if (g > 0)
    for (int32_t i = 0; i < count; ++i)
      FillClipped(fill, r, r.left, r.top + int64_t(s) * i, r.right, r.top + int64_t(s) * i + g);
}

// Even rows grow from the right edge and odd rows from the left, both g wide. Row edges are scaled
// from H, so rows of uneven height still meet.
void Slide35(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int64_t H = Height(r), n = GridSizeOf(blockRate), g = S(a, Width(r), b);
  if (g <= 0) return;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t y1 = r.top + i * H / n, y2 = r.top + (i + 1) * H / n;
    if (i % 2 == 0)
      FillClipped(fill, r, r.right - g, y1, r.right, y2);
    else
      FillClipped(fill, r, r.left, y1, r.left + g, y2);
  }
}

// Even columns rise from the bottom edge while odd ones drop from the top.
void Slide36(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int64_t W = Width(r), n = GridSizeOf(blockRate), g = S(a, Height(r), b);
  if (g <= 0) return;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t x1 = r.left + i * W / n, x2 = r.left + (i + 1) * W / n;
    if (i % 2 == 0)
      FillClipped(fill, r, x1, r.bottom - g, x2, r.bottom);
    else
      FillClipped(fill, r, x1, r.top, x2, r.top + g);
  }
}

void Bricks33(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int32_t n = GridSizeOf(blockRate);
  const int64_t W = Width(r), H = Height(r);
  // Both counts are rounded up to even numbers: n = 10 gives 10 columns and, from 5, 6 rows.
  const int64_t c = n + (n % 2), rows0 = n / 2, rows = rows0 + (rows0 % 2);
  const int64_t hr = (H / rows) / 2;
  // Bricks grow to about one and a half rows, so they close before the end. With H = 600 and 6
  // rows, the pitch is 100, and at two thirds of b the height is already (405 * 3 / 6) / 2 = 101.
  const int64_t ch = ((int64_t(a) * H / b + rows - 1) * 3 / rows) / 2;
  if (ch <= 0) return;
  // Runs one row further than the count: odd columns sit half a row lower, and only that extra
  // row, based at the top edge, fills their uppermost gap.
  for (int64_t i = 0; i <= rows; ++i)
    for (int64_t j = 0; j < c; ++j) {
      const int64_t x1 = r.left + W * j / c, x2 = r.left + W * (j + 1) / c, base = r.bottom - H * i / rows;
      const int64_t shift = j % 2 ? hr : 0;
      FillClipped(fill, r, x1, base - ch + shift, x2, base + shift);
    }
}

void RandomCells34(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill) {
  const int32_t n = GridSizeOf(blockRate), count = CellCount(a, b, n);
  const std::vector<uint16_t>& order = CellOrderTABLE(ClampBlockRate(blockRate), kCellOrderUniform);
  for (int32_t i = 0; i < count && i < int32_t(order.size()); ++i) {
    const int32_t c = order[size_t(i)];
    FillCell(fill, r, n, c % n, c / n);
  }
}

void Comet37(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  Comet(a, b, r, k, f, CometAXIS::kRight);
}
void Comet38(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  Comet(a, b, r, k, f, CometAXIS::kLeft);
}
void Comet39(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  Comet(a, b, r, k, f, CometAXIS::kDown);
}
void Comet40(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  Comet(a, b, r, k, f, CometAXIS::kUp);
}
void Comet41(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  DiagonalComet(a, b, r, k, f, false, false);
}
void Comet42(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  DiagonalComet(a, b, r, k, f, true, true);
}
void Comet43(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  DiagonalComet(a, b, r, k, f, false, true);
}
void Comet44(int32_t a, int32_t b, const RECT& r, int32_t k, const EffectFILL& f) {
  DiagonalComet(a, b, r, k, f, true, false);
}

void Cross17(int32_t a, int32_t b, const RECT& r, int32_t, const EffectFILL& fill) {
  if (a <= 0) return;
  // Half the thickness of the two bars: a quarter of the way through 800 x 600 gives 100 and 75.
  // At least 1, so the cross shows from the first step.
  const int32_t hw = std::max(S(a, Width(r), 2 * int64_t(b)), 1), hh = std::max(S(a, Height(r), 2 * int64_t(b)), 1);
  const int32_t cx = MidX(r), cy = MidY(r);
  if (a >= b) FillClipped(fill, r, r.left, r.top, r.right, r.bottom);
  // The arms above and below leave out the middle band, so these three rectangles do not overlap.
  FillClipped(fill, r, cx - hw, r.top, cx + hw, cy - hh);
  FillClipped(fill, r, r.left, cy - hh, r.right, cy + hh);
  FillClipped(fill, r, cx - hw, cy + hh, cx + hw, r.bottom);
}

}  // namespace disp
