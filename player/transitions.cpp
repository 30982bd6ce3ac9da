// The effect table, its id map and caches, piece lists, the random cell orders and the fade
// brushes shared by every transition.

#include "player/transitions.h"

#include <algorithm>
#include <cmath>

#include "script/builtins.h"

// Rows in table order (not id order). A row of a generator kind that names no generator would
// play as an immediate transition (see DispModeKind).
const DispModeDESC DispModeTABLE[kDispModeCount] = {
    {0, kDispKindImmediate, nullptr, nullptr, nullptr, "直接显示", "直接消失"},
    {1, kDispKindRegion, disp::RegionWholeArea, nullptr, nullptr, "矩形显示", "矩形消失"},
    {2, kDispKindRegion, disp::Wipe2, nullptr, nullptr, "左到右拉开(1)", "右到左收回(1)"},
    {3, kDispKindPieces, nullptr, nullptr, disp::Stretch3, "左到右拉开(2)", "右到左收回(2)"},
    {4, kDispKindRegion, disp::Wipe4, nullptr, nullptr, "右到左拉开(1)", "左到右收回(1)"},
    {5, kDispKindPieces, nullptr, nullptr, disp::Stretch5, "右到左拉开(2)", "左到右收回(2)"},
    {6, kDispKindRegion, disp::Wipe6, nullptr, nullptr, "上到下拉开(1)", "下到上收回(1)"},
    {7, kDispKindPieces, nullptr, nullptr, disp::Stretch7, "上到下拉开(2)", "下到上收回(2)"},
    {8, kDispKindRegion, disp::Wipe8, nullptr, nullptr, "下到上拉开(1)", "上到下收回(1)"},
    {9, kDispKindPieces, nullptr, nullptr, disp::Stretch9, "下到上拉开(2)", "上到下收回(2)"},
    {65, kDispKindPieces, nullptr, nullptr, disp::Push65, "左到右平推", "右到左平推"},
    {66, kDispKindPieces, nullptr, nullptr, disp::Push66, "右到左平推", "左到右平推"},
    {67, kDispKindPieces, nullptr, nullptr, disp::Push67, "上到下平推", "下到上平推"},
    {68, kDispKindPieces, nullptr, nullptr, disp::Push68, "下到上平推", "上到下平推"},
    {69, kDispKindPieces, nullptr, nullptr, disp::Push69, "左上到右下平推", "右下到左上平推"},
    {70, kDispKindPieces, nullptr, nullptr, disp::Push70, "右下到左上平推", "左上到右下平推"},
    {71, kDispKindPieces, nullptr, nullptr, disp::Push71, "右上到左下平推", "左下到右上平推"},
    {72, kDispKindPieces, nullptr, nullptr, disp::Push72, "左下到右上平推", "右上到左下平推"},
    {18, kDispKindRegion, disp::Wipe18, nullptr, nullptr, "右上到左下", "左下到右上"},
    {19, kDispKindRegion, disp::Wipe19, nullptr, nullptr, "左下到右上", "右上到左下"},
    {20, kDispKindRegion, disp::Wipe20, nullptr, nullptr, "左上到右下", "右下到左上"},
    {21, kDispKindRegion, disp::Wipe21, nullptr, nullptr, "右下到左上", "左上到右下"},
    {10, kDispKindRegion, disp::Split10, nullptr, nullptr, "垂直关闭", "垂直打开"},
    {11, kDispKindRegion, disp::Split11, nullptr, nullptr, "垂直打开", "垂直关闭"},
    {12, kDispKindRegion, disp::Split12, nullptr, nullptr, "水平关闭", "水平打开"},
    {13, kDispKindRegion, disp::Split13, nullptr, nullptr, "水平打开", "水平关闭"},
    {14, kDispKindRegion, disp::Box14, nullptr, nullptr, "矩形缩小", "矩形扩大"},
    {15, kDispKindRegion, disp::Box15, nullptr, nullptr, "矩形扩大", "矩形缩小"},
    {16, kDispKindRegion, disp::Box16, nullptr, nullptr, "圆角矩形扩大", "圆角矩形缩小"},
    {17, kDispKindFill, nullptr, disp::Cross17, nullptr, "十字渐开", "十字渐闭"},
    {22, kDispKindRegion, disp::Fan22, nullptr, nullptr, "左上扇形渐开", "左上扇形渐闭"},
    {73, kDispKindRegion, disp::Fan73, nullptr, nullptr, "右上扇形渐开", "右上扇形渐闭"},
    {74, kDispKindRegion, disp::Fan74, nullptr, nullptr, "左下扇形渐开", "左下扇形渐闭"},
    {75, kDispKindRegion, disp::Fan75, nullptr, nullptr, "右下扇形渐开", "右下扇形渐闭"},
    {23, kDispKindRegion, disp::Fan23, nullptr, nullptr, "中心扇形渐开(1)", "中心扇形渐闭(1)"},
    {76, kDispKindRegion, disp::Fan76, nullptr, nullptr, "中心扇形渐开(2)", "中心扇形渐闭(2)"},
    {24, kDispKindRegion, disp::Sweep24, nullptr, nullptr, "单向扇形渐开(1)", "单向扇形渐闭(1)"},
    {77, kDispKindRegion, disp::Sweep77, nullptr, nullptr, "单向扇形渐开(2)", "单向扇形渐闭(2)"},
    {81, kDispKindRegion, disp::Sweep81, nullptr, nullptr, "单向扇形渐开(3)", "单向扇形渐闭(3)"},
    {82, kDispKindRegion, disp::Sweep82, nullptr, nullptr, "单向扇形渐开(4)", "单向扇形渐闭(4)"},
    {83, kDispKindRegion, disp::Sweep83, nullptr, nullptr, "单向扇形渐开(5)", "单向扇形渐闭(5)"},
    {84, kDispKindRegion, disp::Sweep84, nullptr, nullptr, "单向扇形渐开(6)", "单向扇形渐闭(6)"},
    {85, kDispKindRegion, disp::Sweep85, nullptr, nullptr, "单向扇形渐开(7)", "单向扇形渐闭(7)"},
    {86, kDispKindRegion, disp::Sweep86, nullptr, nullptr, "单向扇形渐开(8)", "单向扇形渐闭(8)"},
    {25, kDispKindRegion, disp::Crack25, nullptr, nullptr, "裂痕关闭", "裂痕打开"},
    {26, kDispKindRegion, disp::Spiral26, nullptr, nullptr, "顺时针旋转渐开", "顺时针旋转渐闭"},
    {78, kDispKindRegion, disp::Spiral78, nullptr, nullptr, "逆时针旋转渐开", "逆时针旋转渐闭"},
    {27, kDispKindRegion, disp::Windmill27, nullptr, nullptr, "风车形渐开(1)", "风车形渐闭(1)"},
    {79, kDispKindRegion, disp::Windmill79, nullptr, nullptr, "风车形渐开(2)", "风车形渐闭(2)"},
    {28, kDispKindRegion, disp::Wedges28, nullptr, nullptr, "多角旋转渐开(1)", "多角旋转渐闭(1)"},
    {80, kDispKindRegion, disp::Wedges80, nullptr, nullptr, "多角旋转渐开(2)", "多角旋转渐闭(2)"},
    {29, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Rows29, nullptr, "逐行显示", "逐行消失"},
    {30, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Columns30, nullptr, "逐列显示", "逐列消失"},
    {31, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Blinds31, nullptr, "纵向百叶窗", "纵向百叶窗"},
    {32, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Blinds32, nullptr, "横向百叶窗", "横向百叶窗"},
    {33, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Bricks33, nullptr, "格状显示", "格状消失"},
    {34, kDispKindFill | kDispUsesBlockRate, nullptr, disp::RandomCells34, nullptr, "随机格状显示", "随机格状消失"},
    {35, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Slide35, nullptr, "横向交叉", "横向交叉"},
    {36, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Slide36, nullptr, "纵向交叉", "纵向交叉"},
    {37, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet37, nullptr, "彗尾左到右", "彗尾右到左"},
    {38, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet38, nullptr, "彗尾右到左", "彗尾左到右"},
    {39, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet39, nullptr, "彗尾上到下", "彗尾下到上"},
    {40, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet40, nullptr, "彗尾下到上", "彗尾上到下"},
    {41, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet41, nullptr, "彗尾左上到右下", "彗尾右下到左上"},
    {42, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet42, nullptr, "彗尾右下到左上", "彗尾左上到右下"},
    {43, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet43, nullptr, "彗尾左下到右上", "彗尾右上到左下"},
    {44, kDispKindFill | kDispUsesBlockRate, nullptr, disp::Comet44, nullptr, "彗尾右上到左下", "彗尾左下到右上"},
    {45, kDispKindRegion, disp::Star45, nullptr, nullptr, "五角星显示", "五角星消失"},
    {46, kDispKindRegion, disp::Cross46, nullptr, nullptr, "叉形显示", "叉形消失"},
    {47, kDispKindRegion, disp::Diamond47, nullptr, nullptr, "菱形显示(1)", "菱形消失(1)"},
    {48, kDispKindRegion, disp::Diamonds48, nullptr, nullptr, "菱形显示(2)", "菱形消失(2)"},
    {49, kDispKindRegion, disp::Curtain49, nullptr, nullptr, "开幕(1)", "闭幕(1)"},
    {50, kDispKindRegion, disp::Curtain50, nullptr, nullptr, "开幕(2)", "闭幕(2)"},
    {51, kDispKindPieces, nullptr, nullptr, disp::Zoom51, "由远及近", "由近及远"},
    {52, kDispKindPieces, nullptr, nullptr, disp::Corners52, "四角拼接(1)", "四角分离(1)"},
    {53, kDispKindPieces, nullptr, nullptr, disp::Corners53, "四角拼接(2)", "四角分离(2)"},
    {54, kDispKindPieces, nullptr, nullptr, disp::Doors54, "左右关门", "左右开门"},
    {55, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::PageTurn55, "左至右翻页", "右至左翻页"},
    {56, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::PageTurn56, "上至下翻页", "下至上翻页"},
    {57, kDispKindPieces, nullptr, nullptr, disp::PageTurn57, "左上至右下翻页", "右下至左上翻页"},
    {58, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::Blocks58, "多块旋转渐开", "多块旋转渐闭"},
    {59, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::Blocks59, "分块旋转渐开", "分块旋转渐闭"},
    {60, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::Blocks60, "分块顺序出现", "分块顺序消失"},
    {61, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::Shake61, "振动", "振动"},
    {62, kDispKindRegion, disp::Wiping62, nullptr, nullptr, "擦玻璃(1)", "擦玻璃(1)"},
    {63, kDispKindRegion, disp::Wiping63, nullptr, nullptr, "擦玻璃(2)", "擦玻璃(2)"},
    {64, kDispKindPieces | kDispUsesBlockRate, nullptr, nullptr, disp::CardFlip64, "翻牌", "翻牌"},
    {87, kDispKindNothing, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Cells per side of the square grids, picked by block rate. The largest grid has 60 x 60 = 3600
// cells, which fits the 16-bit indices of the cell orders.
const int32_t kGridSizes[kGridSizeCount] = {6, 10, 15, 20, 25, 30, 35, 40, 50, 60};

// ---- Pieces ----------------------------------------------------------------------------------

DispPieceLIST* NewEffectPieces(int32_t count) {
  auto* list = new DispPieceLIST;
  // A negative count becomes an empty list, and `count` always equals the vector's size on return.
  // The caller owns the list and releases it with FreeEffectPieces.
  list->count = std::max(count, 0);
  list->pieces.resize(size_t(list->count));
  return list;
}

void FreeEffectPieces(DispPieceLIST* list) {
  if (!list) return;
  // Each piece owns its region, so one handle must not be put into two pieces: it would be deleted
  // twice.
  for (DispPIECE& p : list->pieces)
    if (p.region) DeleteObject(p.region);
  delete list;
}

// Turns the area placeholders into real numbers at paint time, so a piece built without knowing
// the area still fits it. The source position has no placeholder and passes through as it is.
ResolvedPIECE ResolvePiece(const DispPIECE& p, const RECT& area) {
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  // Only an exact match is replaced. Other sizes pass unchanged, including the negative ones the
  // page turns use for mirroring.
  auto size = [](int32_t v, int32_t whole) { return v == kPieceAreaSize ? whole : v; };
  return ResolvedPIECE{p.x == kPieceAreaOrigin ? int32_t(area.left) : p.x,
                       p.y == kPieceAreaOrigin ? int32_t(area.top) : p.y,
                       size(p.width, w),
                       size(p.height, h),
                       p.sourceX,
                       p.sourceY,
                       size(p.sourceWidth, w),
                       size(p.sourceHeight, h)};
}

// ---- Id map and caches -----------------------------------------------------------------------

DispModeINIT::DispModeINIT() {
  // -1 marks an id without a row; FindDispMode turns it into null.
  std::fill(std::begin(idMap), std::end(idMap), -1);
  for (int32_t i = 0; i < kDispModeCount; ++i) {
    const int32_t id = DispModeTABLE[i].id;
    // The table is not sorted by id, so the map gives the row: id 65 sits in row 10. Ids must stay
    // below the number of rows, or the row is left out of the map and cannot be found.
    if (id >= 0 && id < kDispModeCount) idMap[id] = i;
  }
}

DispModeINIT::~DispModeINIT() { Release(); }

// Empties the caches but keeps idMap, so lookups go on working. Handles and pointers are set to
// null after deletion, which lets the destructor run this again after an earlier call without
// freeing anything twice.
void DispModeINIT::Release() {
  for (HRGN& r : regions) {
    if (r) DeleteObject(r);
    r = nullptr;
  }
  for (DispPieceLIST*& p : pieces) {
    FreeEffectPieces(p);
    p = nullptr;
  }
  // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
  std::vector<int32_t>().swap(cardFlipOrder);
  // The dimensions describe the order just dropped, so they are reset with it.
  cardFlipColumns = cardFlipRows = 0;
}

DispModeINIT& GetDispModeInit() {
  // Made on first use, after the platform's object tables, so that it is destroyed before them.
  static DispModeINIT init;
  return init;
}

const DispModeDESC* FindDispMode(int32_t id) {
  // The range test must come before the lookup, because the id is used directly as an index into
  // idMap.
  if (id < 0 || id >= kDispModeCount) return nullptr;
  const int32_t row = GetDispModeInit().idMap[id];
  return row < 0 ? nullptr : &DispModeTABLE[row];
}

int32_t DispModeKind(int32_t id) {
  const DispModeDESC* row = FindDispMode(id);
  if (!row) return kDispKindImmediate;
  // The kind is in the low byte; flags such as kDispUsesBlockRate are combined with it in the
  // table and must be masked off before comparing.
  const int32_t kind = row->kind & 0xFF;
  // A kind counts only if the row holds the matching generator, so a caller that gets a region,
  // fill or pieces kind can call that pointer without a null test. Unknown ids and unfilled rows
  // fall back to immediate.
  const bool built = (kind == kDispKindRegion && row->region) || (kind == kDispKindFill && row->fill) ||
                     (kind == kDispKindPieces && row->pieces) || kind == kDispKindNothing;
  return built ? kind : kDispKindImmediate;
}

// Out-of-range rates take the nearest valid index instead of failing: -1 becomes 0. The tables
// indexed by block rate rely on this.
int32_t ClampBlockRate(int32_t blockRate) { return std::clamp(blockRate, 0, kGridSizeCount - 1); }
int32_t GridSizeOf(int32_t blockRate) { return kGridSizes[ClampBlockRate(blockRate)]; }

// ---- Random ----------------------------------------------------------------------------------

uint32_t EffectRandom() { return GetScriptRandom().Draw(); }
uint32_t EffectRandomBelow(uint32_t m) {
  // The draw comes before the test for zero, so the random sequence advances by one even when m is
  // 0.
  const uint32_t v = EffectRandom();
  return m ? v % m : 0;
}

// Gives a number in [0, m) that leans strongly towards 0, using up to two draws. The first value b
// is squared and divided by m to give a smaller limit t, and the second draw is taken below t. For
// m = 100, b = 50 gives t = 25 and a result of 0..24, while b = 9 gives t = 0 and the result 0.
int32_t RandomBiased(int32_t m) {
  if (m <= 0) return 0;
  // Held in 64 bits because b * b can exceed 32 bits for a large m.
  const int64_t b = EffectRandomBelow(uint32_t(m));
  const int64_t t = b * b / m;
  return t > 0 ? int32_t(EffectRandomBelow(uint32_t(t))) : 0;
}

// Estimates from a square root how long the diagonal around position k is in an n x n grid: it
// grows with k, then falls again. For n = 10, k = 3 gives 3 and k = 99 gives 7. It serves to size
// a swap range; CometCellAt counts the diagonals exactly.
int32_t DiagonalIndex(int32_t k, int32_t n) {
  const int32_t t = int32_t(std::sqrt(8.0 * k + 1) * 0.5);
  return t < n ? t + 1 : 2 * n - t + 1;
}

// Finds the k-th cell when the grid is walked diagonal by diagonal from the top-left, each from
// its upper right end downwards. A position outside the grid gives (-1, -1).
POINT CometCellAt(int32_t k, int32_t n) {
  if (n <= 0 || k < 0 || k >= n * n) return POINT{-1, -1};
  int32_t d = 0;
  while (true) {
    // Diagonals grow by one cell up to n and then shrink. Their lengths add up to n * n, so the
    // range test above guarantees that the loop ends.
    const int32_t cells = d < n ? d + 1 : 2 * n - 1 - d;
    if (k < cells) break;
    k -= cells;
    ++d;
  }
  // For n = 3 and k = 4, the first two diagonals take 1 + 2 cells, leaving k = 1 on d = 2, which
  // is the centre cell (1, 1).
  if (d < n) return POINT{d - k, k};
  // Past the longest diagonal the walk starts in the last column instead of the top row. For n = 3
  // and k = 7, d is 3 with k = 1 left, giving (1, 2).
  return POINT{n - 1 - k, d - n + 1 + k};
}

void ShuffleIndices(int32_t columns, int32_t rows, std::vector<int32_t>* out) {
  const int32_t n = std::max(columns, 0) * std::max(rows, 0);
  out->resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) (*out)[size_t(i)] = i;
  // Each place swaps with a strictly later one, so with two or more cells no index ends up where
  // it started. The loop stops one short of the end, which keeps the argument of EffectRandomBelow
  // at 1 or more.
  for (int32_t j = 0; j + 1 < n; ++j)
    std::swap((*out)[size_t(j)], (*out)[size_t(j + 1 + int32_t(EffectRandomBelow(uint32_t(n - j - 1))))]);
}

// atan2 of two zeros may be a domain error under the C standard, so that case is answered with 0
// here.
double SafeAtan2(double y, double x) { return y == 0 && x == 0 ? 0.0 : std::atan2(y, x); }

// ---- Cell orders -----------------------------------------------------------------------------

namespace {

// Three orders for each grid size, kept until FreeRandomCellOrders so that repeated frames see the
// same sequence.
struct CellOrders {
  bool built = false;
  std::vector<uint16_t> orders[kGridSizeCount][3];
};
CellOrders& Orders() {
  static CellOrders orders;
  return orders;
}

}  // namespace

// Every order starts as 0, 1, 2, ... and is changed only by swaps, so each cell occurs exactly
// once. The draws come from the script's random generator, so building the tables also moves that
// sequence on.
void BuildRandomCellOrders() {
  CellOrders& all = Orders();
  for (int32_t k = 0; k < kGridSizeCount; ++k) {
    const int32_t n = kGridSizes[k], count = n * n;
    for (auto& order : all.orders[k]) {
      order.resize(size_t(count));
      for (int32_t i = 0; i < count; ++i) order[size_t(i)] = uint16_t(i);
    }
    std::vector<uint16_t>& a = all.orders[k][kCellOrderUniform];
    // The same shuffle as ShuffleIndices, with partners from the whole rest of the grid.
    for (int32_t j = 0; j + 1 < count; ++j)
      std::swap(a[size_t(j)], a[size_t(j + 1 + int32_t(EffectRandomBelow(uint32_t(count - j - 1))))]);
    std::vector<uint16_t>& b = all.orders[k][kCellOrderNearRows];
    for (int32_t j = 0; j + 1 < count; ++j) {
      const int32_t c = j % n, r = j / n;
      // The row shift is below a third of the grid and below the number of rows left. With n = 30
      // and r = 25 the limit is min(10, 5) = 5. For n = 6 and n = 10 the bias always gives 0, so
      // cells there mix only within their row.
      const int32_t d = RandomBiased(std::min(n / 3, n - r));
      const int32_t r2 = r + d;
      // In a later row any column will do, but in the same row the partner must be at column c or
      // beyond. Otherwise the swap would disturb places already settled.
      const int32_t column =
          d > 0 ? int32_t(EffectRandomBelow(uint32_t(n))) : c + int32_t(EffectRandomBelow(uint32_t(n - c)));
      // d < n - r keeps r2 inside the grid.
      std::swap(b[size_t(j)], b[size_t(column + n * r2)]);
    }
    std::vector<uint16_t>& c = all.orders[k][kCellOrderDiagonal];
    for (int32_t j = 0; j + 1 < count; ++j) {
      const int32_t g = DiagonalIndex(j, n);
      // The range is about four diagonals long, so cells stay near their place in the walk. At j =
      // 0, g is 1 and the limit 4, which makes the partner 1 or 2. The other limit, the number of
      // places left, keeps the index inside the table.
      std::swap(c[size_t(j)], c[size_t(j + 1 + RandomBiased(std::min(count - j - 1, 4 * g)))]);
    }
  }
  // Set last, since CellOrderTABLE takes it to mean that every order is filled.
  all.built = true;
}

// Empties the tables; the next CellOrderTABLE call builds them again with new random orders.
// References handed out earlier then see empty vectors, so they must not be used across this call.
void FreeRandomCellOrders() {
  CellOrders& all = Orders();
  for (auto& size : all.orders)
    for (auto& order : size) std::vector<uint16_t>().swap(order);
  all.built = false;
}

const std::vector<uint16_t>& CellOrderTABLE(int32_t sizeIndex, int32_t order) {
  // Builds every size and order at once on the first request, which makes that call much dearer
  // than later ones.
  if (!Orders().built) BuildRandomCellOrders();
  return Orders().orders[ClampBlockRate(sizeIndex)][std::clamp(order, 0, 2)];
}

// ---- Fade brushes ----------------------------------------------------------------------------

namespace {

// Brush k keeps the target on (7 - k) / 8 of its pixels: a pixel is set (white, kept) where the
// ordered-dither threshold is at least (k + 1) x 8.
constexpr uint8_t kBayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                   {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                   {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                   {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Shared handles, null until BuildFadeBrushes fills them.
HBRUSH g_fadeBrushes[kFadeBrushCount] = {};

}  // namespace

void BuildFadeBrushes() {
  for (int32_t k = 0; k < kFadeBrushCount; ++k) {
    // Brushes that already exist are kept, so a repeated call neither leaks handles nor replaces
    // one in use.
    if (g_fadeBrushes[k]) continue;
    // 1-bit rows padded to 16 bits.
    uint8_t bits[16] = {};
    // Each row takes two bytes, of which the first holds the eight pixels with the leftmost in the
    // highest bit. For k = 0 the thresholds from 8 up are set, 56 of 64 pixels; for k = 6 those
    // from 56 up, 8 of 64.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (kBayer8[y][x] >= (k + 1) * 8) bits[y * 2] |= uint8_t(0x80 >> x);
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    g_fadeBrushes[k] = CreatePatternBrush(pattern);
    // A GDI pattern brush does not depend on the bitmap after its creation, so the bitmap can go
    // at once.
    DeleteObject(pattern);
  }
}

void FreeFadeBrushes() {
  for (HBRUSH& b : g_fadeBrushes) {
    if (b) DeleteObject(b);
    // Null makes FadeBrushAt build the brush again when it is next needed.
    b = nullptr;
  }
}

// Picks the brush for elapsed time a by eighths of the duration: a = 250 of 800 gives index 2,
// which keeps 5/8 of the target's pixels. Null means there is no brush for that time. The returned
// handle stays owned by the shared table, so callers must not delete it.
HBRUSH FadeBrushAt(int64_t a, int64_t duration) {
  if (duration <= 0 || a < 0) return nullptr;
  const int64_t index = a * 8 / duration;
  if (index >= kFadeBrushCount) return nullptr;
  if (!g_fadeBrushes[index]) BuildFadeBrushes();
  return g_fadeBrushes[index];
}
