// Generators that keep data between frames or move many pieces: the block effects, the shaking
// strips, the card flip, the spiral and the wiping cloth.

#include <cmath>
#include <cstdlib>

#include "player/transition_shapes.h"

namespace disp {

namespace {

int32_t S(int64_t a, int64_t m, int64_t b) { return MulDivEffect(a, m, b); }
constexpr double kPi = 3.14159265358979323846;

// ---- The block grid ----

constexpr int32_t kBlockCounts[kGridSizeCount] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};

// X and Y are offsets inside the area, without its left and top. Each edge is scaled from the full
// size, so the exact widths add up to W, while blockWidth drops the remainder: 10 columns over 105
// pixels give 10 each and leave 5 over.
struct BlockGRID {
  int32_t columns = 0, rows = 0, blockWidth = 0, blockHeight = 0;
  int32_t W = 0, H = 0;
  int32_t X(int32_t i) const { return S(i, W, columns); }
  int32_t Y(int32_t j) const { return S(j, H, rows); }
  int32_t ExactWidth(int32_t i) const { return X(i + 1) - X(i); }
  int32_t ExactHeight(int32_t j) const { return Y(j + 1) - Y(j); }
};
// False for an area narrower than the block count (no block width): the effect then shows the
// whole area at once.
bool MakeGrid(const RECT& r, int32_t blockRate, BlockGRID* g) {
  g->W = Width(r);
  g->H = Height(r);
  g->columns = kBlockCounts[ClampBlockRate(blockRate)];
  // Rows follow from the block width to keep blocks nearly square: 640 x 480 with 10 columns gives
  // blocks 64 wide, 480 / 64 = 7 rows and a height of 480 / 7 = 68.
  g->blockWidth = g->W / g->columns;
  if (g->blockWidth <= 0 || g->H <= 0) return false;
  g->rows = g->H / g->blockWidth;
  // An area lower than one block width gives 0 rows, which the next division could not take.
  if (g->rows < 2) g->rows = 1;
  g->blockHeight = g->H / g->rows;
  return true;
}

// ---- Spiral ----

// Angles in tenths of a degree, growing clockwise on screen.
struct SpiralSTATE {
  RECT area{};
  bool mirrored = false;
  bool valid = false;
  int32_t angle = 0;  // S, the angle of the kept region
  int32_t reach = 0;  // Rmax
  int32_t end = 0;    // E
};
SpiralSTATE& Spiral() {
  static SpiralSTATE state;
  return state;
}

// The radius grows in proportion to the angle and equals reach at end: with reach 500 and end
// 7500, angle 3600 lies 240 from the centre. A zero end yields the centre instead of a division by
// zero.
POINT SpiralPoint(const RECT& r, int32_t th, int64_t reach, int32_t end) {
  const int64_t radius = end ? reach * th / end : 0;
  const double rad = th * kPi / 1800;
  return POINT{FloorMidX(r) + int32_t(std::cos(rad) * double(radius)),
               FloorMidY(r) + int32_t(std::sin(rad) * double(radius))};
}

// Keeps the region of the last call and changes it only by the slice between the old and the new
// angle. Returns null once a reaches b; before that the caller gets a copy, so freeing it leaves
// the kept region intact.
HRGN SpiralRegion(int32_t a, int32_t b, const RECT& r, bool mirrored) {
  if (a >= b) return nullptr;
  SpiralSTATE& s = Spiral();
  HRGN& kept = GetDispModeInit().regions[kSpiralRegionSlot];
  const int32_t A = S(a, 10800, b);
  const bool sameArea = s.valid && s.area.left == r.left && s.area.top == r.top && s.area.right == r.right &&
                        s.area.bottom == r.bottom && s.mirrored == mirrored;
  // Patching needs the same area, the same direction and a move of at most 90 degrees either way;
  // anything else starts over from a known region.
  if (!sameArea || !kept || std::abs(A - s.angle) > 900) {
    const double W = Width(r), H = Height(r);
    s.reach = int32_t((std::sqrt(W * W + H * H) + 1) * 0.5);
    // The arm is at half the diagonal after two turns plus the corner's angle, less 5 degrees:
    // about 7600 for a square. The angle itself runs on to 10800, which carries the arm out past
    // the corners.
    s.end = int32_t(SafeAtan2(H, W) * 1800 / kPi + 7200 - 50);
    if (kept) DeleteObject(kept);
    // Starts from the nearer end, empty at angle 0 or full at 10800; the slice below then covers
    // the whole way to A within this same call.
    if (a < b / 2) {
      kept = EmptyRegion();
      s.angle = 0;
    } else {
      kept = RectRegion(r.left, r.top, r.right, r.bottom);
      s.angle = 10800;
    }
    s.area = r;
    s.mirrored = mirrored;
    s.valid = true;
  }
  Polygon p;
  HRGN result = EmptyRegion();
  if (s.angle < A) {
    p.push_back({FloorMidX(r), FloorMidY(r)});
    for (int32_t th = s.angle; th < A; th += 50) p.push_back(SpiralPoint(r, th, s.reach, s.end));
    p.push_back(SpiralPoint(r, A, s.reach, s.end));
    // Slices are mirrored before merging, so the kept region is already mirrored; that is why the
    // direction is part of its key.
    if (mirrored) MirrorX(&p, r);
    HRGN slice = PolygonRegion(p);
    CombineRgn(result, slice, kept, RGN_OR);
    DeleteObject(slice);
  } else {
    std::vector<int32_t> angles;
    for (int32_t th = s.angle; th > A; th -= 50) angles.push_back(th);
    angles.push_back(A);
    if (A >= 3600) {
      // The band between this turn and the one inside it.
      for (int32_t th : angles) p.push_back(SpiralPoint(r, th, int64_t(s.reach) * 105 / 100, s.end));
      // The inner arm is walked in reverse so that both arms join into one closed band. Cutting
      // only this band leaves the inner turns standing, and the outer arm lies 5 percent further
      // out so that the old edge goes too.
      for (auto it = angles.rbegin(); it != angles.rend(); ++it)
        p.push_back(SpiralPoint(r, *it - 3600, s.reach, s.end));
    } else {
      p.push_back({FloorMidX(r), FloorMidY(r)});
      for (int32_t th : angles) p.push_back(SpiralPoint(r, th, int64_t(s.reach) * 105, s.end));
    }
    if (mirrored) MirrorX(&p, r);
    HRGN slice = PolygonRegion(p);
    CombineRgn(result, kept, slice, RGN_DIFF);
    DeleteObject(slice);
  }
  CombineRgn(kept, result, nullptr, RGN_COPY);
  s.angle = A;
  HRGN copy = EmptyRegion();
  CombineRgn(copy, result, nullptr, RGN_COPY);
  DeleteObject(result);
  return copy;
}

// ---- Wiping ----

struct KEYFRAME {
  int32_t x, y, time;
};
// The cloth's path in a virtual 540 x 400 area; total time 3929.
constexpr KEYFRAME kWipePath[25] = {
    {65, 105, 0},     {153, 58, 100},   {266, 37, 215},   {382, 53, 332},   {509, 118, 475},
    {382, 94, 604},   {259, 101, 727},  {128, 156, 869},  {9, 277, 1039},   {122, 205, 1173},
    {237, 166, 1294}, {363, 177, 1420}, {452, 219, 1518}, {370, 215, 1600}, {260, 220, 1710},
    {147, 275, 1836}, {83, 342, 1929},  {161, 310, 2013}, {255, 289, 2109}, {371, 302, 2226},
    {510, 361, 2377}, {37, 361, 2850},  {37, 37, 3174},   {506, 37, 3643},  {506, 323, 3929}};
constexpr int32_t kWipeTime = 3929;
// The cloth's outline about its position, virtual units.
constexpr POINT kCloth[17] = {{-23, -60}, {-23, -41}, {-30, -35}, {-30, -15}, {-43, -1}, {-38, 24},
                              {-20, 32},  {-18, 43},  {3, 50},    {18, 45},   {45, 38},  {45, 8},
                              {33, -9},   {29, -43},  {17, -54},  {7, -69},   {-10, -68}};

POINT Virtual(const RECT& r, int32_t vx, int32_t vy) {
  return POINT{r.left + S(Width(r), vx, 540), r.top + S(Height(r), vy, 400)};
}

Polygon ClothAt(const RECT& r, POINT at) {
  Polygon p;
  for (const POINT& c : kCloth) p.push_back(Virtual(r, at.x + c.x, at.y + c.y));
  p.push_back(p.front());
  return p;
}

// The band the cloth sweeps from `from` to `to`: its two outline points farthest from the line
// of motion on either side, at both ends.
Polygon Band(const RECT& r, POINT from, POINT to) {
  // e and d index the outermost points on the two sides. Equal x, as on the leg from (37, 361) to
  // (37, 37) or while the cloth is still at a keyframe, has no slope, so the leftmost and
  // rightmost points are taken.
  int e = 0, d = 0;
  if (from.x == to.x) {
    for (int i = 0; i < 17; ++i) {
      if (kCloth[i].x <= kCloth[e].x) e = i;
      if (kCloth[i].x > kCloth[d].x) d = i;
    }
  } else {
    const double k = double(to.y - from.y) / double(to.x - from.x);
    int64_t bestE = -1, bestD = -1;
    for (int i = 0; i < 17; ++i) {
      const double px = kCloth[i].x, py = kCloth[i].y;
      // Foot of the perpendicular from the outline point to the line through the origin with slope
      // k; squared distances are enough to compare. On the level leg at y 361, k is 0 and the
      // winners are (7, -69) and (3, 50), a band from y 292 to 411.
      const int64_t o = int64_t((k * py + px) / (k * k + 1));
      const int64_t dx = int64_t(px) - o, dy = int64_t(py) - int64_t(k * double(o));
      const int64_t distance = dx * dx + dy * dy;
      if (py < std::trunc(k * px)) {
        if (distance >= bestE) bestE = distance, e = i;
      } else if (distance > bestD) {
        bestD = distance, d = i;
      }
    }
  }
  const POINT pe = kCloth[e], pd = kCloth[d];
  return {Virtual(r, pe.x + from.x, pe.y + from.y), Virtual(r, pd.x + from.x, pd.y + from.y),
          Virtual(r, pd.x + to.x, pd.y + to.y), Virtual(r, pe.x + to.x, pe.y + to.y),
          Virtual(r, pe.x + from.x, pe.y + from.y)};
}

// Builds the whole trail anew on each call and, unlike the spiral, keeps nothing between frames.
// Reversed runs the path backwards and returns the area minus the trail, so the trail shrinks and
// the result grows as a advances.
HRGN WipingRegion(int32_t a, int32_t b, const RECT& r, bool reversed) {
  if (a >= b) return nullptr;
  if (a <= 0) return EmptyRegion();
  const int32_t tp = S(reversed ? b - a : a, kWipeTime, b);
  // Finds the last keyframe at or before tp; the limit of 23 keeps k + 1 within the 25 entries.
  int k = 0;
  while (k < 23 && kWipePath[k + 1].time <= tp) ++k;
  const KEYFRAME& k0 = kWipePath[k];
  const KEYFRAME& k1 = kWipePath[k + 1];
  const int32_t span = k1.time - k0.time;
  // Linear between two keyframes: tp 3000 falls in leg 21, which lasts 324 and runs from y 361 to
  // 37, so y = 361 - 150 = 211 while x stays 37.
  const POINT now{k0.x + S(tp - k0.time, k1.x - k0.x, span), k0.y + S(tp - k0.time, k1.y - k0.y, span)};
  std::vector<Polygon> polygons;
  for (int j = 0; j < k; ++j) {
    const POINT at{kWipePath[j].x, kWipePath[j].y}, next{kWipePath[j + 1].x, kWipePath[j + 1].y};
    polygons.push_back(ClothAt(r, at));
    polygons.push_back(Band(r, at, next));
  }
  const POINT at{k0.x, k0.y};
  polygons.push_back(ClothAt(r, at));
  polygons.push_back(Band(r, at, now));
  polygons.push_back(ClothAt(r, now));
  HRGN wiped = PolygonsRegion(polygons);
  if (!reversed) return wiped;
  HRGN rest = RectRegion(r.left, r.top, r.right, r.bottom);
  CombineRgn(rest, rest, wiped, RGN_DIFF);
  DeleteObject(wiped);
  return rest;
}

}  // namespace

HRGN Spiral26(int32_t a, int32_t b, const RECT& r, int32_t) { return SpiralRegion(a, b, r, false); }
HRGN Spiral78(int32_t a, int32_t b, const RECT& r, int32_t) { return SpiralRegion(a, b, r, true); }
HRGN Wiping62(int32_t a, int32_t b, const RECT& r, int32_t) { return WipingRegion(a, b, r, false); }
HRGN Wiping63(int32_t a, int32_t b, const RECT& r, int32_t) { return WipingRegion(a, b, r, true); }

// ---- Block effects ----

DispPieceLIST* Blocks58(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  BlockGRID g;
  if (a >= b || !MakeGrid(r, blockRate, &g)) return WholePicture();
  const double th = a * 4 * kPi / b;  // two turns
  const double c = std::cos(th), s = std::sin(th);
  const int32_t cx = MidX(r), cy = MidY(r);
  const int32_t gw = S(a, g.blockWidth, b), gh = S(a, g.blockHeight, b);
  DispPieceLIST* list = NewEffectPieces(g.columns * g.rows);
  int32_t n = 0;
  for (int32_t j = 0; j < g.rows; ++j)
    for (int32_t i = 0; i < g.columns; ++i) {
      const int32_t x = g.X(i), y = g.Y(j);
      // Offset of the block's centre from the area's centre, scaled by the progress and then
      // rotated: the blocks start together in the middle and spiral out to their places.
      const int32_t ox = S(a, g.blockWidth / 2 + x - g.W / 2, b), oy = S(a, g.blockHeight / 2 + y - g.H / 2, b);
      const int32_t tx = int32_t(c * ox - s * oy + 0.5), ty = int32_t(s * ox + c * oy + 0.5);
      const int32_t x1 = std::clamp<int32_t>(cx + tx - gw / 2, r.left, r.right);
      const int32_t y1 = std::clamp<int32_t>(cy + ty - gh / 2, r.top, r.bottom);
      // Adding gw to the left edge keeps the full width when gw is odd. Clamping cuts the target
      // but not the source, so a block crossing the border is squeezed.
      const int32_t x2 = std::clamp<int32_t>(cx + tx - gw / 2 + gw, r.left, r.right);
      const int32_t y2 = std::clamp<int32_t>(cy + ty - gh / 2 + gh, r.top, r.bottom);
      DispPIECE& p = list->pieces[size_t(n++)];
      p.x = x1;
      p.y = y1;
      p.width = x2 - x1;
      p.height = y2 - y1;
      p.sourceX = x;
      p.sourceY = y;
      p.sourceWidth = g.blockWidth;
      p.sourceHeight = g.blockHeight;
    }
  return list;
}

DispPieceLIST* Blocks59(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  BlockGRID g;
  if (a >= b || !MakeGrid(r, blockRate, &g)) return WholePicture();
  DispPieceLIST* list = NewEffectPieces(g.columns * g.rows);
  int32_t n = 0;
  for (int32_t j = 0; j < g.rows; ++j)
    for (int32_t i = 0; i < g.columns; ++i) {
      const int32_t x = g.X(i), y = g.Y(j);
      const RECT block{r.left + x, r.top + y, r.left + x + g.blockWidth, r.top + y + g.blockHeight};
      DispPIECE& p = list->pieces[size_t(n++)];
      p.region = Sweep24(a, b, block, 0);
      p.x = block.left;
      p.y = block.top;
      p.width = p.sourceWidth = g.blockWidth;
      p.height = p.sourceHeight = g.blockHeight;
      p.sourceX = x;
      p.sourceY = y;
    }
  return list;
}

namespace {
// Blocks are numbered row by row: with 10 columns, block 23 is column 3 of row 2. Exact sizes let
// neighbours meet without gaps.
void PlaceBlock(DispPIECE* p, const RECT& r, const BlockGRID& g, int32_t block) {
  const int32_t i = block % g.columns, j = block / g.columns;
  p->x = r.left + g.X(i);
  p->y = r.top + g.Y(j);
  p->width = p->sourceWidth = g.ExactWidth(i);
  p->height = p->sourceHeight = g.ExactHeight(j);
  p->sourceX = g.X(i);
  p->sourceY = g.Y(j);
}
}  // namespace

DispPieceLIST* Blocks60(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  BlockGRID g;
  if (a >= b || !MakeGrid(r, blockRate, &g)) return WholePicture();
  const int32_t t = g.columns * g.rows, v = S(a, int64_t(g.rows) * g.columns, b);
  DispPieceLIST* list = NewEffectPieces(std::min(v + 1, t));
  for (int32_t k = 0; k < v && k < t; ++k) PlaceBlock(&list->pieces[size_t(k)], r, g, k);
  if (v < t) {
    // Shorter transitions than blocks would give slots of 0 ms: at least 1.
    const int32_t slot = std::max(b / t, 1), e = a - v * slot;
    const int32_t wv = v ? g.ExactWidth((v - 1) % g.columns) : g.blockWidth;
    const int32_t hv = v ? g.ExactHeight((v - 1) / g.columns) : g.blockHeight;
    const int32_t x = g.X(v % g.columns), y = g.Y(v / g.columns);
    DispPIECE& p = list->pieces[size_t(v)];
    // Block v flies in from the bottom right corner while it grows. With 4 x 3 blocks on 400 x 300
    // and b = 1200, a slot is 100; a = 325 gives v = 3 and e = 25, so the block bound for (300, 0)
    // is 25 x 25 at (375, 225).
    p.x = r.right - S(e, r.right - r.left - x, slot);
    p.y = r.bottom - S(e, r.bottom - r.top - y, slot);
    p.width = S(wv, e, slot);
    p.height = S(hv, e, slot);
    p.sourceX = x;
    p.sourceY = y;
    p.sourceWidth = wv;
    p.sourceHeight = hv;
  }
  return list;
}

DispPieceLIST* CardFlip64(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  BlockGRID g;
  if (a >= b || !MakeGrid(r, blockRate, &g)) return WholePicture();
  DispModeINIT& cache = GetDispModeInit();
  std::vector<int32_t>& order = cache.cardFlipOrder;
  // The shuffled order must hold from frame to frame, or finished cards would change places; it is
  // drawn again only for another grid or an empty list.
  if (cache.cardFlipColumns != g.columns || cache.cardFlipRows != g.rows || order.empty()) {
    ShuffleIndices(g.columns, g.rows, &order);
    cache.cardFlipColumns = g.columns;
    cache.cardFlipRows = g.rows;
  }
  const int32_t t = g.columns * g.rows, done = S(a, t, b);
  DispPieceLIST* list = NewEffectPieces(std::min(done + 1, t));
  int32_t wv = g.blockWidth, hv = g.blockHeight;
  for (int32_t k = 0; k < done && k < t; ++k) {
    DispPIECE& p = list->pieces[size_t(k)];
    PlaceBlock(&p, r, g, order[size_t(k)]);
    wv = p.width;
    hv = p.height;
  }
  if (done < t) {
    const int32_t slot = std::max(b / t, 1), e = a - done * slot;
    // Runs from -hv through 0 to hv: with hv 80 and a slot of 100, e = 25 gives -40. The piece
    // then starts at (80 + 40) / 2 = 60 and ends at 20, still centred on 40.
    const int32_t h = S(e, int64_t(hv) * 2, slot) - hv;
    const int32_t block = order[size_t(done)];
    const int32_t x = g.X(block % g.columns), y = g.Y(block / g.columns);
    DispPIECE& p = list->pieces[size_t(done)];
    // The card turns about its horizontal middle, upside down at first (a negative height).
    p.x = r.left + x;
    p.y = r.top + y + (hv - h) / 2;
    p.width = wv;
    p.height = h;
    p.sourceX = x;
    p.sourceY = y;
    p.sourceWidth = wv;
    p.sourceHeight = hv;
  }
  return list;
}

// ---- Shaking strips ----

DispPieceLIST* Shake61(int32_t a, int32_t b, const RECT& r, int32_t blockRate) {
  if (a >= b) return WholePicture();
  const int32_t W = Width(r), H = Height(r), n = GridSizeOf(blockRate);
  // Falls from two thirds of the height to two ninths during the first third, then more slowly to
  // 0, and both formulas agree where they meet. For H = 900: 600 at the start, 200 at b / 3, 0 at
  // the end.
  const int32_t amplitude = a < b / 3 ? (H - S(a, 2 * int64_t(H), b)) * 2 / 3 : (H / 2 - S(a, H, b) / 2) * 2 / 3;
  const double swing = std::sin(a * 2 * kPi * 0.001);  // one swing a second
  DispPieceLIST* list = NewEffectPieces(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = r.left + S(W, i, n), width = r.left + S(W, i + 1, n) - x;
    const int32_t offset = int32_t(swing * amplitude) * (i % 2 ? 1 : -1);
    DispPIECE& p = list->pieces[size_t(i)];
    p.x = x;
    p.width = p.sourceWidth = width;
    p.sourceX = x - r.left;
    // A strip pushed up loses its top lines, one pushed down its bottom lines. Target and source
    // heights are cut alike, so the picture is not stretched.
    if (offset < 0) {
      p.y = r.top;
      p.height = p.sourceHeight = H + offset;
      p.sourceY = -offset;
    } else {
      p.y = r.top + offset;
      p.height = p.sourceHeight = H - offset;
      p.sourceY = 0;
    }
  }
  return list;
}

}  // namespace disp
