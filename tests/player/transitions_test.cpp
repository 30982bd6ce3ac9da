// The effect table and its generators as pure functions of (a, D, area, BlockRate), and the
// shared data of the transitions (cell orders, the comet sweep, the fade brushes).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/surface.h"
#include "player/effect_blit.h"
#include "player/transition_paint.h"
#include "player/transitions.h"
#include "script/builtins.h"

namespace {

constexpr RECT kArea{13, 7, 13 + 97, 7 + 61};

// Which pixels of the area the picture shows at a, by the row's kind; the area is W x H.
struct COVERAGE {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> shown;
  int64_t Count() const { return std::count(shown.begin(), shown.end(), 1); }
  bool Contains(const COVERAGE& o) const {
    for (size_t i = 0; i < shown.size(); ++i)
      if (o.shown[i] && !shown[i]) return false;
    return true;
  }
};

COVERAGE CoverageOf(const DispModeDESC& row, int32_t a, int32_t b, const RECT& area, int32_t blockRate) {
  COVERAGE c;
  c.width = area.right - area.left;
  c.height = area.bottom - area.top;
  c.shown.assign(size_t(c.width) * size_t(c.height), 0);
  auto set = [&](int32_t x, int32_t y) {
    if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
      c.shown[size_t(y - area.top) * size_t(c.width) + size_t(x - area.left)] = 1;
  };
  switch (row.kind & 0xFF) {
    case kDispKindImmediate: std::fill(c.shown.begin(), c.shown.end(), 1); break;
    case kDispKindRegion: {
      HRGN r = row.region(a, b, area, blockRate);
      for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
          if (!r || PtInRegion(r, x, y)) set(x, y);
      if (r) DeleteObject(r);
      break;
    }
    case kDispKindFill:
      row.fill(a, b, area, blockRate, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_GE(x, area.left);
        EXPECT_GE(y, area.top);
        EXPECT_LE(x + w, area.right);
        EXPECT_LE(y + h, area.bottom);
        for (int32_t yy = y; yy < y + h; ++yy)
          for (int32_t xx = x; xx < x + w; ++xx) set(xx, yy);
      });
      break;
    case kDispKindPieces: {
      DispPiecePTR list(row.pieces(a, b, area, blockRate));
      for (const DispPIECE& piece : list->pieces) {
        const ResolvedPIECE p = ResolvePiece(piece, area);
        const int32_t x1 = std::min(p.x, p.x + p.width), x2 = std::max(p.x, p.x + p.width);
        const int32_t y1 = std::min(p.y, p.y + p.height), y2 = std::max(p.y, p.y + p.height);
        for (int32_t y = y1; y < y2; ++y)
          for (int32_t x = x1; x < x2; ++x)
            if (!piece.region || PtInRegion(piece.region, x, y)) set(x, y);
      }
      break;
    }
    default: break;
  }
  return c;
}

bool Built(const DispModeDESC& row) {
  switch (row.kind & 0xFF) {
    case kDispKindRegion: return row.region != nullptr;
    case kDispKindFill: return row.fill != nullptr;
    case kDispKindPieces: return row.pieces != nullptr;
    default: return false;
  }
}

std::string Name(const DispModeDESC& row) { return "id " + std::to_string(row.id); }

}  // namespace

TEST(DispModeTable, EveryIdOnceAndTheKindsOfTheRows) {
  std::set<int32_t> ids;
  for (const DispModeDESC& row : DispModeTABLE) {
    EXPECT_TRUE(ids.insert(row.id).second) << Name(row);
    EXPECT_EQ(FindDispMode(row.id), &row);
  }
  EXPECT_EQ(ids.size(), size_t(kDispModeCount));
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), kDispModeCount - 1);
  // The row order is not the id order: row 10 is the push from the left.
  EXPECT_EQ(DispModeTABLE[10].id, 65);
  EXPECT_EQ(DispModeTABLE[87].id, 87);
  EXPECT_EQ(DispModeTABLE[87].kind, kDispKindNothing);
  EXPECT_EQ(DispModeKind(0), kDispKindImmediate);
  EXPECT_EQ(DispModeKind(87), kDispKindNothing);
  EXPECT_EQ(DispModeKind(-1), kDispKindImmediate);
  EXPECT_EQ(DispModeKind(88), kDispKindImmediate);
  EXPECT_EQ(FindDispMode(1000), nullptr);
  // The parameter flag: ids 29-44 and the page turns and block effects but 57.
  for (const DispModeDESC& row : DispModeTABLE) {
    const bool flagged = (row.id >= 29 && row.id <= 44) || row.id == 55 || row.id == 56 ||
                         (row.id >= 58 && row.id <= 61) || row.id == 64;
    EXPECT_EQ((row.kind & kDispUsesBlockRate) != 0, flagged) << Name(row);
  }
}

// Every row of a generator kind names its generator.
TEST(DispModeTable, EveryEffectRowHasItsGenerator) {
  for (const DispModeDESC& row : DispModeTABLE) {
    const int32_t kind = row.kind & 0xFF;
    if (kind == kDispKindImmediate || kind == kDispKindNothing) continue;
    EXPECT_TRUE(Built(row)) << Name(row);
    EXPECT_EQ(DispModeKind(row.id), kind) << Name(row);
  }
}

TEST(TransitionGenerators, WholeAreaAtTheEndNothingAtTheStart) {
  // The bricks start with a sliver: each cell's height is rounded up from the first millisecond.
  const std::set<int32_t> sliverAtStart{33};
  // The strips shake about the whole picture and calm down; the first card is upside down.
  const std::set<int32_t> wholeAtStart{1, 61};
  const std::set<int32_t> oneBlockAtStart{64};
  for (const int32_t D : {1000, 37}) {
    for (const int32_t blockRate : {0, 2, 9}) {
      for (const DispModeDESC& row : DispModeTABLE) {
        if (!Built(row)) continue;
        SCOPED_TRACE(Name(row) + " D " + std::to_string(D) + " BlockRate " + std::to_string(blockRate));
        const COVERAGE end = CoverageOf(row, D, D, kArea, blockRate);
        EXPECT_EQ(end.Count(), int64_t(end.shown.size()));
        const COVERAGE start = CoverageOf(row, 0, D, kArea, blockRate);
        if (wholeAtStart.count(row.id))
          EXPECT_EQ(start.Count(), int64_t(start.shown.size()));
        else if (oneBlockAtStart.count(row.id))
          EXPECT_LE(start.Count(), int64_t(start.shown.size()) / 2 + end.height);  // 2 blocks a row at least
        else if (sliverAtStart.count(row.id))
          // One pixel a row of bricks, of which there are about n / 2.
          EXPECT_LE(start.Count(), int64_t(end.width) * (GridSizeOf(blockRate) / 2 + 2));
        else
          EXPECT_EQ(start.Count(), 0);
      }
    }
  }
}

TEST(TransitionGenerators, CoverageGrowsWithTheElapsedTime) {
  // These reveal by moving: what shows at one time need not show later, only more of it.
  const std::set<int32_t> notNested{
      52,  // the four copies slide in from the corners
      54,  // the halves stretch in, rounding the width up to even
      55, 56, 57,  // the folded strip moves with the fold
      33,  // the bricks of odd columns sit half a row lower
      29, 30,  // the row (column) being filled is one pixel longer than the done ones
      60,  // each block flies in from the bottom-right corner
      62, 63,  // the cloth's outline sticks out of the band it sweeps
  };
  // These do not even grow in count at every step: the windmill's blades turn through the area.
  const std::set<int32_t> notGrowing{27, 79,
                                     58,  // the blocks turn about the centre
                                     61,  // the strips shake
                                     64};  // the card turning shows its edge half-way
  constexpr int32_t D = 400;
  for (const DispModeDESC& row : DispModeTABLE) {
    if (!Built(row) || row.id == 1) continue;
    SCOPED_TRACE(Name(row));
    COVERAGE before = CoverageOf(row, 0, D, kArea, 2);
    for (int32_t a = 10; a <= D; a += 10) {
      COVERAGE now = CoverageOf(row, a, D, kArea, 2);
      if (!notGrowing.count(row.id)) {
        EXPECT_GE(now.Count(), before.Count()) << "a " << a;
      }
      if (!notNested.count(row.id) && !notGrowing.count(row.id)) {
        EXPECT_TRUE(now.Contains(before)) << "a " << a;
      }
      before = std::move(now);
    }
  }
}

TEST(TransitionGenerators, EmptyAreasAndNarrowBlindsGiveTheWholeAreaOrNothing) {
  // W or H = 0: no division by zero, nothing outside the (empty) area.
  for (const DispModeDESC& row : DispModeTABLE) {
    if (!Built(row)) continue;
    for (const RECT area : {RECT{10, 10, 10, 50}, RECT{10, 10, 50, 10}}) {
      SCOPED_TRACE(Name(row));
      const COVERAGE c = CoverageOf(row, 300, 1000, area, 9);
      EXPECT_EQ(c.Count(), 0);
    }
  }
  // Blinds on an area narrower than the count of slats show it whole at once.
  const RECT narrow{0, 0, 40, 30};
  for (const int32_t id : {31, 32}) {
    const COVERAGE c = CoverageOf(*FindDispMode(id), 1, 1000, narrow, 9);
    EXPECT_EQ(c.Count(), int64_t(c.shown.size())) << "id " << id;
  }
}

// a x (W x n) of the rows effect passes 2^31 on long transitions: 20 minutes over 3000 pixels
// with 60 rows.
TEST(TransitionGenerators, LongTransitionsKeepTheirProducts) {
  const RECT wide{0, 0, 3000, 600};
  constexpr int32_t D = 20 * 60 * 1000;
  int64_t named = 0;
  disp::Rows29(D / 2, D, wide, 9, [&](int32_t, int32_t, int32_t w, int32_t h) { named += int64_t(w) * h; });
  EXPECT_NEAR(double(named), 3000.0 * 600 / 2, 3000.0 * 11);
  HRGN r = disp::Wipe2(D - 1, D, wide, 0);
  RECT box{};
  GetRgnBox(r, &box);
  EXPECT_EQ(box.right, 2999);
  DeleteObject(r);
}

TEST(TransitionPieces, SentinelsStandForTheArea) {
  DispPiecePTR list(NewEffectPieces(2));
  ASSERT_EQ(list->count, 2);
  list->pieces[1].width = -5;
  list->pieces[1].sourceHeight = 7;
  const ResolvedPIECE whole = ResolvePiece(list->pieces[0], kArea);
  EXPECT_EQ(whole.x, kArea.left);
  EXPECT_EQ(whole.y, kArea.top);
  EXPECT_EQ(whole.width, 97);
  EXPECT_EQ(whole.height, 61);
  EXPECT_EQ(whole.sourceX, 0);
  EXPECT_EQ(whole.sourceWidth, 97);
  EXPECT_EQ(whole.sourceHeight, 61);
  // A negative size is a mirrored piece, not the sentinel (which is negative too).
  const ResolvedPIECE mirrored = ResolvePiece(list->pieces[1], kArea);
  EXPECT_EQ(mirrored.width, -5);
  EXPECT_EQ(mirrored.sourceHeight, 7);
}

TEST(TransitionData, SharedRandomGeneratorVector) {
  ScriptRandom saved = GetScriptRandom();
  GetScriptRandom().Seed(1);
  EXPECT_EQ(EffectRandom(), 346u);
  EXPECT_EQ(EffectRandomBelow(0), 0u);
  GetScriptRandom() = saved;
}

TEST(TransitionData, CellOrdersArePermutations) {
  ScriptRandom saved = GetScriptRandom();
  GetScriptRandom().Seed(12345);
  BuildRandomCellOrders();
  for (int32_t k = 0; k < kGridSizeCount; ++k) {
    const int32_t n = kGridSizes[k];
    for (int32_t order = 0; order < 3; ++order) {
      std::vector<uint16_t> sorted = CellOrderTABLE(k, order);
      ASSERT_EQ(sorted.size(), size_t(n * n));
      std::sort(sorted.begin(), sorted.end());
      for (int32_t i = 0; i < n * n; ++i) ASSERT_EQ(sorted[size_t(i)], i) << "n " << n << " order " << order;
    }
  }
  // The same seed, the same orders.
  const std::vector<uint16_t> first = CellOrderTABLE(3, kCellOrderNearRows);
  GetScriptRandom().Seed(12345);
  BuildRandomCellOrders();
  EXPECT_EQ(CellOrderTABLE(3, kCellOrderNearRows), first);
  GetScriptRandom() = saved;
}

TEST(TransitionData, CometSweepVisitsEveryCellOnce) {
  for (const int32_t n : kGridSizes) {
    std::set<std::pair<int, int>> seen;
    int32_t diagonal = 0;
    for (int32_t k = 0; k < n * n; ++k) {
      const POINT p = CometCellAt(k, n);
      ASSERT_GE(p.x, 0);
      ASSERT_LT(p.x, n);
      ASSERT_GE(p.y, 0);
      ASSERT_LT(p.y, n);
      EXPECT_GE(p.x + p.y, diagonal);  // along the anti-diagonals in turn
      diagonal = p.x + p.y;
      seen.insert({p.x, p.y});
    }
    EXPECT_EQ(seen.size(), size_t(n * n));
    EXPECT_EQ(CometCellAt(0, n).x, 0);
    EXPECT_EQ(CometCellAt(0, n).y, 0);
    EXPECT_EQ(CometCellAt(n * n - 1, n).x, n - 1);
    EXPECT_EQ(CometCellAt(n * n - 1, n).y, n - 1);
    EXPECT_EQ(CometCellAt(n * n, n).x, -1);
    // Each diagonal from its top-right end down to the left.
    EXPECT_EQ(CometCellAt(1, n).x, 1);
    EXPECT_EQ(CometCellAt(1, n).y, 0);
  }
}

TEST(TransitionData, SmallHelpers) {
  ScriptRandom saved = GetScriptRandom();
  GetScriptRandom().Seed(7);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(RandomBiased(3), 0);
    EXPECT_LT(RandomBiased(20), 20);
  }
  std::vector<int32_t> order;
  ShuffleIndices(4, 3, &order);
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(sorted[size_t(i)], i);
  GetScriptRandom() = saved;
  EXPECT_EQ(DiagonalIndex(0, 10), 1);
  EXPECT_EQ(DiagonalIndex(3, 10), 3);
  EXPECT_EQ(SafeAtan2(0, 0), 0.0);
  EXPECT_EQ(ClampBlockRate(-4), 0);
  EXPECT_EQ(ClampBlockRate(42), 9);
  EXPECT_EQ(GridSizeOf(42), 60);
}

// The first seven eighths use the brushes in turn, of less and less kept target; the last
// eighth copies plainly.
TEST(TransitionFade, BrushSequence) {
  constexpr int32_t D = 800;
  std::vector<HBRUSH> seen;
  for (int32_t a = 0; a < D; a += 100) seen.push_back(FadeBrushAt(a, D));
  for (int32_t k = 0; k < kFadeBrushCount; ++k) ASSERT_NE(seen[size_t(k)], nullptr);
  EXPECT_EQ(seen[7], nullptr);
  EXPECT_EQ(FadeBrushAt(699, D), seen[6]);
  EXPECT_EQ(FadeBrushAt(D, D), nullptr);
  // Through brush k a white picture over a black target covers k + 1 eighths.
  platform::Surface white(8, 8, platform::MakePixel(255, 255, 255));
  HDC whiteDc = platform::CreateSurfaceDC(&white);
  int previous = -1;
  for (int32_t k = 0; k < kFadeBrushCount; ++k) {
    platform::Surface target(8, 8, platform::MakePixel(0, 0, 0));
    HDC dc = platform::CreateSurfaceDC(&target);
    {
      const EffectBlitSourceSCOPE source(EffectBlitSOURCE{dc, whiteDc, nullptr, seen[size_t(k)], 0, 0});
      EffectBlitPiece(0, 0, 8, 8);
    }
    int shown = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) shown += GetPixel(dc, x, y) != 0;
    EXPECT_EQ(shown, (k + 1) * 8) << "brush " << k;
    EXPECT_GT(shown, previous);
    previous = shown;
    DeleteDC(dc);
  }
  DeleteDC(whiteDc);
}

namespace {
// Pixels that differ from `fresh` only next to an edge of `fresh`.
int InnerDifferences(const COVERAGE& kept, const COVERAGE& fresh) {
  int inner = 0;
  for (int32_t y = 0; y < fresh.height; ++y)
    for (int32_t x = 0; x < fresh.width; ++x) {
      const size_t i = size_t(y) * size_t(fresh.width) + size_t(x);
      if (kept.shown[i] == fresh.shown[i]) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= fresh.width || ny >= fresh.height) continue;
          edge = edge || fresh.shown[size_t(ny) * size_t(fresh.width) + size_t(nx)] != fresh.shown[i];
        }
      inner += !edge;
    }
  return inner;
}
}  // namespace

// The spiral keeps its region and adds or removes only the slice since the last frame; painted
// at times out of order (a paint may come from an expose, a leaving page runs backward) it must
// equal the spiral computed afresh, but along edges. Growing by wedges and shrinking by bands
// between turns are not the same rasterization: a few single pixels where the arms are thin.
TEST(TransitionGenerators, SpiralCacheEqualsFreshComputation) {
  constexpr int32_t D = 1200;
  const RECT area{5, 9, 5 + 120, 9 + 90};
  const int32_t times[] = {0, 20, 50, 45, 90, 130, 110, 170, 240, 260, 230, 300, 380, 700,
                           690, 720, 800, 760, 900, 1000, 950, 1100, 1190, 1150, 1000, 640, 500};
  for (const int32_t id : {26, 78}) {
    const DispModeDESC& row = *FindDispMode(id);
    GetDispModeInit().Release();
    for (const int32_t a : times) {
      const COVERAGE kept = CoverageOf(row, a, D, area, 0);
      GetDispModeInit().Release();
      const COVERAGE fresh = CoverageOf(row, a, D, area, 0);
      EXPECT_LE(InnerDifferences(kept, fresh), (area.right - area.left) * (area.bottom - area.top) / 1000)
          << "id " << id << " a " << a;
    }
  }
  GetDispModeInit().Release();
}

// A paint may come between an effect's end and the tick that retires it, or before its start:
// the elapsed time is kept in [0, D], so a moving piece never gets a negative size and draws
// mirrored outside its area.
TEST(TransitionPaint, ElapsedTimeOutsideTheDurationIsClamped) {
  const RECT area{20, 10, 60, 40};
  platform::Surface picture(41, 31, platform::MakePixel(255, 0, 0));
  for (int y = 0; y < 31; ++y) picture.row(y)[0] = platform::MakePixel(0, 0, 255);
  HBITMAP bitmap = platform::CreateBitmapFromSurface(picture);
  auto paint = [&](int32_t id, int32_t a) {
    platform::Surface frame(80, 50, platform::MakePixel(255, 255, 255));
    HDC target = platform::CreateSurfaceDC(&frame);
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, bitmap);
    PaintEffectPicture(target, source, area, a, 1000, id, false, 2);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteDC(target);
    return frame;
  };
  auto same = [](const platform::Surface& x, const platform::Surface& y) {
    for (int r = 0; r < x.height(); ++r)
      for (int c = 0; c < x.width(); ++c)
        if (x.row(r)[c] != y.row(r)[c]) return false;
    return true;
  };
  for (const int32_t id : {3, 5, 65, 69, 55, 57, 61, 64}) {
    EXPECT_TRUE(same(paint(id, 1700), paint(id, 1000))) << "id " << id;
    EXPECT_TRUE(same(paint(id, -300), paint(id, 0))) << "id " << id;
  }
  DeleteObject(bitmap);
}
