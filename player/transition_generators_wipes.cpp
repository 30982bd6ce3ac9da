// Generators of the straight-edged effects: wipes, splits and boxes (regions), stretches, pushes,
// corner assemblies and page turns (moving pieces).

#include <algorithm>

#include "player/transition_shapes.h"

namespace disp {

namespace {
// a x m / b, 64-bit.
int32_t S(int32_t a, int64_t m, int32_t b) { return MulDivEffect(a, m, b); }
}  // namespace

// Null means the whole picture with no clipping, and the other region generators return it too
// once a >= b. An empty region is the opposite, nothing shown yet, so the two must not be swapped.
HRGN RegionWholeArea(int32_t, int32_t, const RECT&, int32_t) { return nullptr; }

// ---- Wipes -----------------------------------------------------------------------------------

HRGN Wipe2(int32_t a, int32_t b, const RECT& r, int32_t) {
  // For a >= 0 this test also keeps b above zero, so the division in S cannot divide by zero.
  if (a >= b) return nullptr;
  // With an area 800 wide, a = 250 and b = 1000, the strip is 200 wide. At a = 0 it has no width
  // and RectRegion turns it into an empty region.
  return RectRegion(r.left, r.top, r.left + S(a, Width(r), b), r.bottom);
}
HRGN Wipe4(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.right - S(a, Width(r), b), r.top, r.right, r.bottom);
}
HRGN Wipe6(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.left, r.top, r.right, r.top + S(a, Height(r), b));
}
HRGN Wipe8(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.left, r.bottom - S(a, Height(r), b), r.right, r.bottom);
}
HRGN Wipe20(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  // Both edges move at once, so the shown box keeps the area's proportions while its top-left
  // corner stays fixed.
  return RectRegion(r.left, r.top, r.left + S(a, Width(r), b), r.top + S(a, Height(r), b));
}
HRGN Wipe18(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.right - S(a, Width(r), b), r.top, r.right, r.top + S(a, Height(r), b));
}
HRGN Wipe19(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.left, r.bottom - S(a, Height(r), b), r.left + S(a, Width(r), b), r.bottom);
}
HRGN Wipe21(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  return RectRegion(r.right - S(a, Width(r), b), r.bottom - S(a, Height(r), b), r.right, r.bottom);
}

// ---- Splits and boxes ------------------------------------------------------------------------

HRGN Split10(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cy = MidY(r);
  // Each half is scaled by its own height, so the strips meet at cy even when the height is odd:
  // for 0..101, cy is 50 and the halves are 50 and 51.
  HRGN region = RectRegion(r.left, r.top, r.right, r.top + S(a, cy - r.top, b));
  // UniteInto deletes the second strip's handle, so only `region` is left for the caller to own.
  UniteInto(region, RectRegion(r.left, r.bottom - S(a, r.bottom - cy, b), r.right, r.bottom));
  return region;
}
HRGN Split11(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cy = MidY(r);
  // Grows both ways from the middle: for 0..100 at half time the band is 25..75.
  return RectRegion(r.left, cy - S(a, cy - r.top, b), r.right, cy + S(a, r.bottom - cy, b));
}
HRGN Split12(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r);
  HRGN region = RectRegion(r.left, r.top, r.left + S(a, cx - r.left, b), r.bottom);
  UniteInto(region, RectRegion(r.right - S(a, r.right - cx, b), r.top, r.right, r.bottom));
  return region;
}
HRGN Split13(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r);
  return RectRegion(cx - S(a, cx - r.left, b), r.top, cx + S(a, r.right - cx, b), r.bottom);
}
HRGN Box14(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r), cy = MidY(r);
  HRGN region = RectRegion(r.left, r.top, r.right, r.bottom);
  // The hole starts as the whole area and shrinks to the centre, so at a = 0 the difference below
  // is empty.
  HRGN hole = RectRegion(r.left + S(a, cx - r.left, b), r.top + S(a, cy - r.top, b), r.right - S(a, r.right - cx, b),
                         r.bottom - S(a, r.bottom - cy, b));
  CombineRgn(region, region, hole, RGN_DIFF);
  // CombineRgn has already written its result into `region`, so the hole's handle is of no more
  // use and would leak.
  DeleteObject(hole);
  return region;
}
HRGN Box15(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r), cy = MidY(r);
  return RectRegion(cx - S(a, cx - r.left, b), cy - S(a, cy - r.top, b), cx + S(a, r.right - cx, b),
                    cy + S(a, r.bottom - cy, b));
}
// Ends at twice the area's size, so that the rounded corners have left the area by then.
HRGN Box16(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return nullptr;
  const int32_t cx = MidX(r), cy = MidY(r), hw = Width(r) / 2, hh = Height(r) / 2;
  // For an area 0..100 both reaches end at 100, so the box ends at -50..150.
  const int32_t ex1 = S(a, cx + hw - r.left, b), ex2 = S(a, r.right + hw - cx, b);
  const int32_t ey1 = S(a, cy + hh - r.top, b), ey2 = S(a, r.bottom + hh - cy, b);
  // At a = 0 the box has no size yet; an empty region is returned before a round rectangle is
  // asked for.
  if (ex1 + ex2 <= 0 || ey1 + ey2 <= 0) return EmptyRegion();
  // The last two arguments are the full width and height of the corner ellipse, so each curve
  // takes a quarter of the box's side. In the 0..100 example the final curves are 50 deep and span
  // -50..0, just outside the area.
  HRGN region = CreateRoundRectRgn(cx - ex1, cy - ey1, cx + ex2, cy + ey2, (ex1 + ex2) / 2, (ey1 + ey2) / 2);
  // A failed creation must not pass on null, which would show the whole picture too early.
  return region ? region : EmptyRegion();
}

// ---- Stretches and pushes --------------------------------------------------------------------

DispPieceLIST* Stretch3(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r);
  // The full W x H source is squeezed into the growing box. Target positions include the area's
  // offset, while source positions count from the picture's own corner at 0, 0.
  return Pieces({{r.left, r.top, S(a, W, b), H, 0, 0, W, H}});
}
DispPieceLIST* Stretch5(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, W, b);
  // The same g sets both position and width, which pins the piece to the right edge.
  return Pieces({{r.right - g, r.top, g, H, 0, 0, W, H}});
}
DispPieceLIST* Stretch7(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r);
  return Pieces({{r.left, r.top, W, S(a, H, b), 0, 0, W, H}});
}
DispPieceLIST* Stretch9(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, H, b);
  return Pieces({{r.left, r.bottom - g, W, g, 0, 0, W, H}});
}
DispPieceLIST* Zoom51(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, W, b), h = S(a, H, b);
  return Pieces({{MidX(r) - g / 2, MidY(r) - h / 2, g, h, 0, 0, W, H}});
}
DispPieceLIST* Doors54(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  // Adding 1 and clearing the lowest bit rounds g up to an even width: 5 becomes 6 and 6 stays 6.
  const int32_t H = Height(r), hw = Width(r) / 2, g = (S(a, hw, b) + 1) & ~1;
  return Pieces({{r.left, r.top, g, H, 0, 0, hw, H}, {r.right - g, r.top, g, H, hw, 0, hw, H}});
}

DispPieceLIST* Push65(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  // e is the distance still to travel. With W = 800 at a quarter of the time e is 600, so source
  // columns 600..799 appear at the left edge and the picture slides in rightwards at its natural
  // size.
  const int32_t W = Width(r), H = Height(r), e = MulDivEffect(W, b - a, b);
  return Pieces({{r.left, r.top, W - e, H, e, 0, W - e, H}});
}
DispPieceLIST* Push66(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, W, b);
  return Pieces({{r.right - g, r.top, g, H, 0, 0, g, H}});
}
DispPieceLIST* Push67(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = MulDivEffect(H, b - a, b);
  return Pieces({{r.left, r.top, W, H - g, 0, g, W, H - g}});
}
DispPieceLIST* Push68(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), g = S(a, Height(r), b);
  return Pieces({{r.left, r.bottom - g, W, g, 0, 0, W, g}});
}
DispPieceLIST* Push69(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), e = S(a, W, b), f = S(a, H, b);
  // The picture's bottom-right corner enters first at the area's top-left, and both offsets shrink
  // to 0 as e and f reach W and H.
  return Pieces({{r.left, r.top, e, f, W - e, H - f, e, f}});
}
DispPieceLIST* Push70(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t e = S(a, Width(r), b), f = S(a, Height(r), b);
  return Pieces({{r.right - e, r.bottom - f, e, f, 0, 0, e, f}});
}
DispPieceLIST* Push71(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t H = Height(r), e = S(a, Width(r), b), f = S(a, H, b);
  return Pieces({{r.right - e, r.top, e, f, 0, H - f, e, f}});
}
DispPieceLIST* Push72(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), e = S(a, W, b), f = S(a, Height(r), b);
  return Pieces({{r.left, r.bottom - f, e, f, W - e, 0, e, f}});
}

// ---- Corner assemblies -----------------------------------------------------------------------

DispPieceLIST* Corners52(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  // Four copies of the full picture slide in from the corners, each seen only through its own
  // quadrant; cw and ch stop growing at half the area.
  const int32_t W = Width(r), H = Height(r), m = S(a, W, b), l = S(a, H, b);
  const int32_t cw = std::min(W / 2, m), ch = std::min(H / 2, l);
  const bool late = a >= b / 2;
  // Until half time the right-hand pieces move with their source at 0; after that they stand at
  // the middle and the source moves instead. With W = 800, m = 200 gives x2 = right - 200 and sx2
  // = 0, while m = 600 gives the middle and sx2 = 200.
  const int32_t x2 = late ? (r.left + r.right) / 2 : r.right - m, sx2 = late ? m - W / 2 : 0;
  const int32_t y3 = late ? (r.top + r.bottom) / 2 : r.bottom - l, sy3 = late ? l - H / 2 : 0;
  return Pieces({{r.left, r.top, cw, ch, W - m, H - l, cw, ch},
                 {x2, r.top, cw, ch, sx2, H - l, cw, ch},
                 {r.left, y3, cw, ch, W - m, sy3, cw, ch},
                 {x2, y3, cw, ch, sx2, sy3, cw, ch}});
}
DispPieceLIST* Corners53(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  const int32_t hw = Width(r) / 2, hh = Height(r) / 2, h = S(a, hw, b), m = S(a, hh, b);
  // Each piece carries only its own quarter, entering with the part nearest the picture's centre.
  // With hw = 400 at a quarter of the time, the left pieces show source columns 300..399 and the
  // right ones 400..499.
  return Pieces({{r.left, r.top, h, m, hw - h, hh - m, h, m},
                 {r.right - h, r.top, h, m, hw, hh - m, h, m},
                 {r.left, r.bottom - m, h, m, hw - h, hh, h, m},
                 {r.right - h, r.bottom - m, h, m, hw, hh, h, m}});
}

// ---- Page turns ------------------------------------------------------------------------------

namespace {
// Indexed by the clamped block rate. The list must have kGridSizeCount entries, since a missing
// one would be zero and FoldWidth divides by it.
constexpr int32_t kFoldDivisors[kGridSizeCount] = {2, 3, 4, 6, 8, 10, 13, 15, 18, 20};
// The width of the strip beyond the fold: never wider than the part turned, the part still to
// turn, or the whole divided by the chosen divisor.
int32_t FoldWidth(int32_t g, int32_t whole, int32_t blockRate) {
  const int32_t k = whole / kFoldDivisors[ClampBlockRate(blockRate)];
  // For whole = 800 and divisor 8, k is 100: g = 60 gives 60, g = 400 gives 100 and g = 750 gives
  // 50.
  const int32_t rest = std::min(g, whole - g);
  return rest >= k ? k : rest;
}
}  // namespace

DispPieceLIST* PageTurn55(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, W, b), f = FoldWidth(g, W, blockRate);
  // The second piece has a negative width, which in GDI stretching means mirrored: it runs back
  // from the fold over the turned part, showing the next f columns reversed. FoldWidth's limits
  // keep it right of the left edge and its source inside the picture.
  return Pieces({{r.left, r.top, g, H, 0, 0, g, H}, {r.left + g, r.top, -f, H, g, 0, f, H}});
}
DispPieceLIST* PageTurn56(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), g = S(a, H, b), f = FoldWidth(g, H, blockRate);
  return Pieces({{r.left, r.top, W, g, 0, 0, W, g}, {r.left, r.top + g, W, -f, 0, g, W, f}});
}
DispPieceLIST* PageTurn57(int32_t a, int32_t b, const RECT& r, int32_t) {
  if (a >= b) return WholePicture();
  // The fold is the diagonal x + y = d measured from the top-left corner, so d must run to W + H
  // to pass the far corner. The sum is 64-bit before scaling.
  const int32_t W = Width(r), H = Height(r), d = S(a, int64_t(W) + H, b);
  // f1 runs along the top edge and then down the right one; f2 runs down the left edge and then
  // along the bottom. With 800 x 600 and d = 700 they are (700, 0) and (100, 600).
  const POINT f1 = d < W ? POINT{r.left + d, r.top} : POINT{r.right, r.top + d - W};
  const POINT f2 = d < H ? POINT{r.left, r.top + d} : POINT{r.left + d - H, r.bottom};
  Polygon turned{{r.left, r.top}};
  // Once an end of the fold has passed a corner of the area, that corner belongs to the turned
  // part and must be added in outline order.
  if (d >= W) turned.push_back({r.right, r.top});
  turned.push_back(f1);
  turned.push_back(f2);
  if (d > H) turned.push_back({r.left, r.bottom});
  // The second piece is the box spanned by f1 and f2. Its negative source sizes read the picture
  // backwards both ways, so what lies beyond the fold lands before it. Reading starts at W - 1 and
  // H - 1 at most, as W and H are already outside.
  DispPieceLIST* list = Pieces({{r.left, r.top, f1.x - r.left, H, 0, 0, f1.x - r.left, H},
                                {f2.x, f1.y, f1.x - f2.x, f2.y - f1.y, std::min(f1.x - r.left, W - 1),
                                 std::min(f2.y - r.top, H - 1), f2.x - f1.x, f1.y - f2.y}});
  // From here the regions belong to the list, and FreeEffectPieces deletes them with it.
  list->pieces[0].region = PolygonRegion(turned);
  // The triangle is the half of the box on the turned side of the fold.
  list->pieces[1].region = PolygonRegion({{f2.x, f1.y}, f1, f2});
  return list;
}

}  // namespace disp
