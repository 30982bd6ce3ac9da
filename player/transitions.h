#pragma once
// Transition effects of pages and objects: the effect table, its generators and the data they
// share (piece lists, the random cell orders, the fade brushes).
//
// A generator is a pure function of the elapsed time a and the duration b (milliseconds,
// 0 <= a <= b, b > 0), the effect area in window pixels and the "BlockRate" parameter. It says
// where the picture being revealed shows, in one of three ways (the row's kind):
//   kind 1: a new region (none: the whole area); the caller deletes it.
//   kind 2: rectangles named to a fill callback.
//   kind 3: a new piece list; the caller frees it with FreeEffectPieces.
// The painters (PlayFRAME::PaintPageTransition and PaintObjectTransition) call a generator once
// per painted frame; nothing steps a transition but the play time of the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

constexpr int32_t kDispModeCount = 88;

// The low byte of DispModeDESC::kind.
enum : int32_t {
  kDispKindNothing = 0,     // the row of id 87: nothing is drawn until the duration is over
  kDispKindRegion = 1,
  kDispKindFill = 2,
  kDispKindPieces = 3,
  kDispKindImmediate = 0xFF,  // the picture is drawn at once
};
// Set in DispModeDESC::kind when the effect reads "BlockRate" (for the authoring side).
constexpr int32_t kDispUsesBlockRate = 0x10000;

// A moving piece of a kind-3 effect. The sentinels stand for the area's own values.
constexpr int32_t kPieceAreaOrigin = 0x7FFFFFFF;       // destination x or y: the area's left or top
constexpr int32_t kPieceAreaSize = int32_t(0x80000000);  // any size: the area's width or height
struct DispPIECE {
  HRGN region = nullptr;  // clip of the piece, owned; none: no clip
  int32_t x = kPieceAreaOrigin, y = kPieceAreaOrigin;
  int32_t width = kPieceAreaSize, height = kPieceAreaSize;  // negative: mirrored
  int32_t sourceX = 0, sourceY = 0;                         // relative to the picture's top-left
  int32_t sourceWidth = kPieceAreaSize, sourceHeight = kPieceAreaSize;
};
struct DispPieceLIST {
  int32_t count = 0;
  std::vector<DispPIECE> pieces;
};
DispPieceLIST* NewEffectPieces(int32_t count);
void FreeEffectPieces(DispPieceLIST* list);
struct DispPieceFREE {
  void operator()(DispPieceLIST* list) const { FreeEffectPieces(list); }
};
using DispPiecePTR = std::unique_ptr<DispPieceLIST, DispPieceFREE>;

// A piece with its sentinels replaced by the area's values. The sentinel 0x80000000 is itself
// negative, so it is tested before any sign.
struct ResolvedPIECE {
  int32_t x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
};
ResolvedPIECE ResolvePiece(const DispPIECE& piece, const RECT& area);

using EffectFILL = std::function<void(int32_t x, int32_t y, int32_t width, int32_t height)>;
using RegionGENERATOR = HRGN (*)(int32_t a, int32_t b, const RECT& area, int32_t blockRate);
using FillGENERATOR = void (*)(int32_t a, int32_t b, const RECT& area, int32_t blockRate, const EffectFILL& fill);
using PiecesGENERATOR = DispPieceLIST* (*)(int32_t a, int32_t b, const RECT& area, int32_t blockRate);

struct DispModeDESC {
  int32_t id;
  int32_t kind;  // low byte a kDispKind*, with kDispUsesBlockRate
  RegionGENERATOR region;
  FillGENERATOR fill;
  PiecesGENERATOR pieces;
  const char* appearName;     // UTF-8
  const char* disappearName;  // UTF-8
};
extern const DispModeDESC DispModeTABLE[kDispModeCount];

// The id map and the caches generators keep between frames.
struct DispModeINIT {
  DispModeINIT();
  ~DispModeINIT();
  DispModeINIT(const DispModeINIT&) = delete;
  DispModeINIT& operator=(const DispModeINIT&) = delete;
  // Deletes the cached regions, piece lists and the card-flip order (also done at exit).
  void Release();
  int32_t idMap[kDispModeCount];
  HRGN regions[kDispModeCount] = {};
  DispPieceLIST* pieces[kDispModeCount] = {};
  // The card flip's random order of its blocks, made again only when the grid changes.
  std::vector<int32_t> cardFlipOrder;
  int32_t cardFlipColumns = 0, cardFlipRows = 0;
};
DispModeINIT& GetDispModeInit();
// Region cache slot of the spiral's accumulated region.
constexpr int32_t kSpiralRegionSlot = 4;

// The table row of an effect id, or none outside 0-87.
const DispModeDESC* FindDispMode(int32_t id);
// The low byte of the row's kind; kDispKindImmediate for an id outside the table.
int32_t DispModeKind(int32_t id);

// "BlockRate" is an index 0-9 into the generators' size tables; outside values are clamped.
int32_t ClampBlockRate(int32_t blockRate);
// Cells per side of the grid effects: 6 ... 60.
int32_t GridSizeOf(int32_t blockRate);
constexpr int32_t kGridSizeCount = 10;
extern const int32_t kGridSizes[kGridSizeCount];

// The three random cell orders of each grid size, made at start-up.
enum : int32_t { kCellOrderUniform = 0, kCellOrderNearRows = 1, kCellOrderDiagonal = 2 };
void BuildRandomCellOrders();
void FreeRandomCellOrders();
// The order (kCellOrder*) of grid size index k; built on first use when start-up has not.
const std::vector<uint16_t>& CellOrderTABLE(int32_t sizeIndex, int32_t order);

// Draws of the program's shared random generator (the script's Randomize and Rnd).
uint32_t EffectRandom();
// rand mod m, 0 when m is 0.
uint32_t EffectRandomBelow(uint32_t m);
int32_t RandomBiased(int32_t m);
int32_t DiagonalIndex(int32_t k, int32_t n);
POINT CometCellAt(int32_t k, int32_t n);
void ShuffleIndices(int32_t columns, int32_t rows, std::vector<int32_t>* out);
double SafeAtan2(double y, double x);

// The fade brush of an elapsed time (none from the last eighth on); index = a x 8 / D.
constexpr int32_t kFadeBrushCount = 7;
HBRUSH FadeBrushAt(int64_t a, int64_t duration);
// Made at start-up; FadeBrushAt makes them on first use otherwise.
void BuildFadeBrushes();
void FreeFadeBrushes();

// The raster operations of the painters: plain copy, and through a fade brush (the target is
// kept where the brush pixel is set, the picture taken elsewhere).
constexpr DWORD kRopEffectCopy = 0x00CC0020;
constexpr DWORD kRopEffectFade = 0x00AC0744;

// a x m / b with a 64-bit product (long transitions overflow 32 bits).
inline int32_t MulDivEffect(int64_t a, int64_t m, int64_t b) { return b ? int32_t(a * m / b) : 0; }

// The generators by family (player/transition_generators_*.cpp).
namespace disp {
HRGN RegionWholeArea(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe2(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe4(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe6(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe8(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe18(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe19(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe20(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wipe21(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Split10(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Split11(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Split12(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Split13(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Box14(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Box15(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Box16(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Stretch3(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Stretch5(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Stretch7(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Stretch9(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Zoom51(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Doors54(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push65(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push66(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push67(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push68(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push69(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push70(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push71(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Push72(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Corners52(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Corners53(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* PageTurn55(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* PageTurn56(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* PageTurn57(int32_t a, int32_t b, const RECT& r, int32_t);

HRGN Fan22(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Fan73(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Fan74(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Fan75(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Fan23(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Fan76(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep24(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep77(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep81(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep82(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep83(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep84(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep85(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Sweep86(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Windmill27(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Windmill79(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wedges28(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wedges80(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Cross46(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Diamond47(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Diamonds48(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Curtain49(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Curtain50(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Star45(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Crack25(int32_t a, int32_t b, const RECT& r, int32_t);
// The spiral keeps its region between frames (region cache slot 4): each frame computes only the
// slice between the previous and the current angle.
HRGN Spiral26(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Spiral78(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wiping62(int32_t a, int32_t b, const RECT& r, int32_t);
HRGN Wiping63(int32_t a, int32_t b, const RECT& r, int32_t);
DispPieceLIST* Blocks58(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* Blocks59(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* Blocks60(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* Shake61(int32_t a, int32_t b, const RECT& r, int32_t blockRate);
DispPieceLIST* CardFlip64(int32_t a, int32_t b, const RECT& r, int32_t blockRate);

void Rows29(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Columns30(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Blinds31(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Blinds32(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Bricks33(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void RandomCells34(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Slide35(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Slide36(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet37(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet38(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet39(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet40(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet41(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet42(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet43(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Comet44(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
void Cross17(int32_t a, int32_t b, const RECT& r, int32_t blockRate, const EffectFILL& fill);
}  // namespace disp
