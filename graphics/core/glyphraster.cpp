#include "graphics/core/glyphraster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/core/extrude.h"
#include "graphics/core/fixed.h"

// The outline is first flattened into lines (curves split at their midpoints until the control
// points lie within kFlatness of the chord, about a quarter pixel); every pass then works on
// those lines. A fill samples each line at the row centres it spans ([y0, y1) holds
// 256 row + 128) and fills between the sorted crossings; crossings are kept in eighths of a
// pixel for a lone fill of a narrow glyph, else in whole pixels. Rows keep every crossing (their
// lists grow as needed), so a crowded row never ends a layer early.

namespace {

constexpr int32_t kFlatness = 65;      // 24.8: control point distance from the chord
constexpr int kEighthsMaxRowBytes = 16;
constexpr int kMaxSplitDepth = 16;

struct LINE {
  int32_t x0, y0, x1, y1;
};

struct RASTER_STATE {
  std::vector<LINE> lines;
  std::vector<std::vector<int32_t>> crossings;  // per row: x << 1 | (direction < 0)
  struct RUN {
    int row, from, to;
  };
  std::vector<RUN> dropouts;
  std::vector<LINE> face;
} g_raster;

int32_t Mid(int32_t a, int32_t b) { return Low32((int64_t(a) + b) / 2); }

bool FlatEnough(const POINT& a, const POINT& c, const POINT& b) {
  // Distance of the control from the chord's midpoint, per axis: a cheap bound.
  const int64_t dx = 2 * int64_t(c.x) - a.x - b.x, dy = 2 * int64_t(c.y) - a.y - b.y;
  return std::abs(dx) < 2 * kFlatness && std::abs(dy) < 2 * kFlatness;
}

void AddLine(const POINT& a, const POINT& b) { g_raster.lines.push_back({a.x, a.y, b.x, b.y}); }

void FlattenQuad(const POINT& a, const POINT& c, const POINT& b, int depth) {
  if (depth >= kMaxSplitDepth || FlatEnough(a, c, b)) {
    AddLine(a, b);
    return;
  }
  const POINT ac{Mid(a.x, c.x), Mid(a.y, c.y)}, cb{Mid(c.x, b.x), Mid(c.y, b.y)};
  const POINT m{Mid(ac.x, cb.x), Mid(ac.y, cb.y)};
  FlattenQuad(a, ac, m, depth + 1);
  FlattenQuad(m, cb, b, depth + 1);
}

void FlattenCubic(const POINT& a, const POINT& c1, const POINT& c2, const POINT& b, int depth) {
  const bool flat = FlatEnough(a, c1, b) && FlatEnough(a, c2, b) &&
                    std::abs(3 * int64_t(c1.x) - 2 * int64_t(a.x) - b.x) < 3 * kFlatness &&
                    std::abs(3 * int64_t(c1.y) - 2 * int64_t(a.y) - b.y) < 3 * kFlatness &&
                    std::abs(3 * int64_t(c2.x) - a.x - 2 * int64_t(b.x)) < 3 * kFlatness &&
                    std::abs(3 * int64_t(c2.y) - a.y - 2 * int64_t(b.y)) < 3 * kFlatness;
  if (depth >= kMaxSplitDepth || flat) {
    AddLine(a, b);
    return;
  }
  const POINT ab{Mid(a.x, c1.x), Mid(a.y, c1.y)}, bc{Mid(c1.x, c2.x), Mid(c1.y, c2.y)},
      cd{Mid(c2.x, b.x), Mid(c2.y, b.y)};
  const POINT abc{Mid(ab.x, bc.x), Mid(ab.y, bc.y)}, bcd{Mid(bc.x, cd.x), Mid(bc.y, cd.y)};
  const POINT m{Mid(abc.x, bcd.x), Mid(abc.y, bcd.y)};
  FlattenCubic(a, ab, abc, m, depth + 1);
  FlattenCubic(m, bcd, cd, b, depth + 1);
}

// Walks the path's segments as the scan converter reads it (spline runs with their implied
// on-curve midpoints, cubic triples, every subpath closed by a line): line(a, b),
// quad(a, control, b), cubic(a, c1, c2, b).
template <typename LINE_FN, typename QUAD_FN, typename CUBIC_FN>
void WalkPath(const POINT* p, const uint8_t* t, int n, LINE_FN&& line, QUAD_FN&& quad, CUBIC_FN&& cubic) {
  POINT start{}, cur{};
  bool move = true;
  for (int i = 0; i < n; ++i) {
    if (move) {
      start = cur = p[i];
      move = false;
    } else {
      const uint8_t type = t ? t[i] : 2;
      if (type == 4 && i + 2 < n) {
        cubic(cur, p[i], p[i + 1], p[i + 2]);
        cur = p[i + 2];
        i += 2;
      } else if (type == 8 || type == 10) {
        int j = i;
        while (j + 1 < n && t[j + 1] == 8) ++j;
        if (j == i) {
          if (i + 1 < n && t[i + 1] != 6 && t[i + 1] != 10 && t[i + 1] != 4) {
            quad(cur, p[i], p[i + 1]);
            cur = p[i + 1];
            ++i;
          } else {
            line(cur, p[i]);
            cur = p[i];
          }
        } else {
          for (int k = i; k < j; ++k) {
            const POINT e = k + 1 == j ? p[j] : POINT{Mid(p[k].x, p[k + 1].x), Mid(p[k].y, p[k + 1].y)};
            quad(cur, p[k], e);
            cur = e;
          }
          i = j;
        }
      } else {
        line(cur, p[i]);
        cur = p[i];
      }
    }
    if (i + 1 >= n || (t && t[i + 1] == 6)) {
      line(cur, start);
      move = true;
    }
  }
}

// The path as lines.
void FlattenPath(const POINT* p, const uint8_t* t, int n) {
  g_raster.lines.clear();
  WalkPath(
      p, t, n, [](const POINT& a, const POINT& b) { AddLine(a, b); },
      [](const POINT& a, const POINT& c, const POINT& b) { FlattenQuad(a, c, b, 0); },
      [](const POINT& a, const POINT& c1, const POINT& c2, const POINT& b) { FlattenCubic(a, c1, c2, b, 0); });
}

void PutRun(uint8_t* row, int rowBytes, int x1, int x2, bool clear) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, rowBytes * 8 - 1);
  if (x2 < x1) return;
  const int b1 = x1 >> 3, b2 = x2 >> 3;
  const uint8_t first = uint8_t(0xFF >> (x1 & 7)), last = uint8_t(0xFF << (7 - (x2 & 7)));
  auto put = [&](int b, uint8_t mask) {
    if (clear) row[b] &= uint8_t(~mask);
    else row[b] |= mask;
  };
  if (b1 == b2) {
    put(b1, uint8_t(first & last));
    return;
  }
  put(b1, first);
  for (int b = b1 + 1; b < b2; ++b) row[b] = clear ? 0 : 0xFF;
  put(b2, last);
}

bool PixelAt(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Row crossings of the lines over rows first..end-1; with dropouts, the horizontal runs of the
// edges that step more than a pixel per row or stay within one row.
void CollectCrossings(const std::vector<LINE>& lines, int first, int end, bool eighths, bool dropouts) {
  auto& rows = g_raster.crossings;
  if (rows.size() < size_t(end - first)) rows.resize(size_t(end - first));
  for (int r = 0; r < end - first; ++r) rows[size_t(r)].clear();
  g_raster.dropouts.clear();
  for (const LINE& l : lines) {
    if (l.y0 == l.y1 && !dropouts) continue;
    const bool down = l.y1 > l.y0;
    const int32_t ya = down ? l.y0 : l.y1, yb = down ? l.y1 : l.y0;
    const int32_t xa = down ? l.x0 : l.x1, xb = down ? l.x1 : l.x0;
    // Rows whose centre lies in [ya, yb).
    const int rFirst = std::max(first, int((int64_t(ya) - 128 + 255) >> 8));
    const int rEnd = std::min(end, int(((int64_t(yb) - 128 + 255) >> 8)));
    const int64_t dy = int64_t(yb) - ya, dx = int64_t(xb) - xa;
    for (int r = rFirst; r < rEnd; ++r) {
      const int64_t c = int64_t(r) * 256 + 128;
      const int64_t x = xa + dx * (c - ya) / dy;
      const int32_t v = eighths ? int32_t(x >> 5) : int32_t((x + 128) >> 8);
      rows[size_t(r - first)].push_back(int32_t(uint32_t(v) << 1) | (down ? 0 : 1));
    }
    if (dropouts && (std::abs(dx) > dy || rFirst >= rEnd)) {
      // The edge's pixels in each row it passes through.
      const int rowLo = std::max(first, int(ya >> 8)), rowHi = std::min(end - 1, int((yb - (dy > 0 ? 1 : 0)) >> 8));
      for (int r = rowLo; r <= rowHi; ++r) {
        const int64_t y0 = std::max<int64_t>(ya, int64_t(r) * 256), y1 = std::min<int64_t>(yb, int64_t(r) * 256 + 256);
        const int64_t x0 = dy ? xa + dx * (y0 - ya) / dy : xa, x1 = dy ? xa + dx * (y1 - ya) / dy : xb;
        const int from = int(std::min(x0, x1) >> 8), to = int((std::max(x0, x1) - 1) >> 8);
        if (to >= from) g_raster.dropouts.push_back({r, from, to});
      }
    }
  }
}

void FillRows(uint8_t* bits, int rowBytes, int first, int end, bool eighths, bool winding, bool clear) {
  for (int r = first; r < end; ++r) {
    std::vector<int32_t>& row = g_raster.crossings[size_t(r - first)];
    std::sort(row.begin(), row.end(), [](int32_t a, int32_t b) { return (a >> 1) < (b >> 1); });
    uint8_t* out = bits + size_t(r - first) * size_t(rowBytes);
    int wind = 0;
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      wind += (row[i] & 1) ? -1 : 1;
      if (winding ? wind == 0 : (i & 1) != 0) continue;
      const int32_t a = row[i] >> 1, b = row[i + 1] >> 1;
      if (eighths) {
        if (b < a + 7) PutRun(out, rowBytes, (a + b) >> 4, (a + b) >> 4, clear);
        else PutRun(out, rowBytes, (a + 3) >> 3, (b - 4) >> 3, clear);
      } else {
        PutRun(out, rowBytes, a, b - 1, clear);
      }
    }
  }
}

// Drop-out control: pixels of an edge's run that neither neighbouring row has are set, and a
// run more than half but not wholly set is completed.
void ApplyDropouts(uint8_t* bits, int rowBytes, int first, int end, bool ownLower, bool clear) {
  const int width = rowBytes * 8;
  for (const RASTER_STATE::RUN& run : g_raster.dropouts) {
    if (run.row == first && first != 0) continue;
    uint8_t* row = bits + size_t(run.row - first) * size_t(rowBytes);
    const uint8_t* above = run.row == first ? row : row - rowBytes;
    const uint8_t* below = (run.row == end - 1 || ownLower) ? row : row + rowBytes;
    const int from = std::max(run.from, 0), to = std::min(run.to, width - 1);
    if (to < from) continue;
    for (int x = from; x <= to; ++x)
      if (PixelAt(above, x) == clear && PixelAt(below, x) == clear) PutRun(row, rowBytes, x, x, clear);
    const int n = to - from + 1;
    int c = 0;
    for (int x = from; x <= to; ++x) c += PixelAt(row, x) != clear;
    if (n > 3 && c > (n + 1) / 2 && c < n) PutRun(row, rowBytes, from, to, clear);
  }
}

// The pen's span half-widths by row: row i of a pen b high spans
// round(sqrt((2i + 1)(2b - 2i - 1)) x a / b) pixels.
void StrokeLines(uint8_t* bits, int rowBytes, int first, int end, const std::vector<LINE>& lines, int a, int b,
                 bool clear) {
  a = std::max(a, 1);
  b = std::max(b, 1);
  std::vector<int> span(static_cast<size_t>(b), 0);
  for (int j = 0; j < b; ++j) {
    const int i = std::min(j, b - 1 - j);
    span[size_t(j)] = int(std::lround(std::sqrt(double(2 * i + 1) * (2 * b - 2 * i - 1)) * a / b));
  }
  const int top = -(b >> 1);
  auto stamp = [&](int px, int py) {
    for (int j = 0; j < b; ++j) {
      const int r = py + top + j;
      if (r < first || r >= end) continue;
      const int c = span[size_t(j)];
      PutRun(bits + size_t(r - first) * size_t(rowBytes), rowBytes, px - (c >> 1), px + ((c - 1) >> 1), clear);
    }
  };
  for (const LINE& l : lines) {
    const int64_t dx = int64_t(l.x1) - l.x0, dy = int64_t(l.y1) - l.y0;
    const int64_t steps = std::max<int64_t>(1, (std::max(std::abs(dx), std::abs(dy)) + 255) / 256);
    for (int64_t s = 0; s <= steps; ++s) {
      const int64_t x = l.x0 + dx * s / steps, y = l.y0 + dy * s / steps;
      stamp(int(x >> 8), int(y >> 8));
    }
  }
}

void FillLines(uint8_t* bits, int rowBytes, int first, int end, const std::vector<LINE>& lines, bool winding,
               bool clear, bool dropouts, bool eighths, bool ownLower, bool dropoutClear) {
  CollectCrossings(lines, first, end, eighths, dropouts);
  FillRows(bits, rowBytes, first, end, eighths, winding, clear);
  if (dropouts) ApplyDropouts(bits, rowBytes, first, end, ownLower, dropoutClear);
}

// Each segment swept along the vector, as the faces it passes over: a line the quadrilateral
// between it and its moved copy, a curve the side faces of QuadSideFace and CubicSideFace
// (split where the curve turns against the vector, so that no face folds over itself); each
// face is filled by itself.
void SweepPath(uint8_t* bits, int rowBytes, int first, int end, const POINT* p, const uint8_t* t, int n, int32_t vx,
               int32_t vy, bool clear) {
  if (vx == 0 && vy == 0) return;
  std::vector<LINE>& faceLines = g_raster.face;
  auto fillFace = [&](const POINT* f, const uint8_t* ft, int count) {
    g_raster.lines.clear();
    WalkPath(
        f, ft, count, [](const POINT& a, const POINT& b) { AddLine(a, b); },
        [](const POINT& a, const POINT& c, const POINT& b) { FlattenQuad(a, c, b, 0); },
        [](const POINT& a, const POINT& c1, const POINT& c2, const POINT& b) { FlattenCubic(a, c1, c2, b, 0); });
    faceLines.swap(g_raster.lines);
    FillLines(bits, rowBytes, first, end, faceLines, true, clear, false, false, false, false);
  };
  const POINT v{vx, vy};
  WalkPath(
      p, t, n,
      [&](const POINT& a, const POINT& b) {
        if (a.x == b.x && a.y == b.y) return;
        const POINT q[4] = {a, b, {b.x + v.x, b.y + v.y}, {a.x + v.x, a.y + v.y}};
        static constexpr uint8_t kQuadTypes[4] = {6, 2, 2, 2};
        fillFace(q, kQuadTypes, 4);
      },
      [&](const POINT& a, const POINT& c, const POINT& b) {
        const POINT seg[3] = {a, c, b};
        POINT face[12];
        uint8_t ft[12];
        const int count = QuadSideFace(face, ft, seg, v.x, v.y);
        for (int f = 0; f < count; f += 6) fillFace(face + f, ft + f, 6);
      },
      [&](const POINT& a, const POINT& c1, const POINT& c2, const POINT& b) {
        const POINT seg[4] = {a, c1, c2, b};
        POINT face[24];
        uint8_t ft[24];
        const int count = CubicSideFace(face, ft, seg, v.x, v.y);
        for (int f = 0; f < count; f += 8) fillFace(face + f, ft + f, 8);
      });
}

}  // namespace

int RasterizeGlyphLayers(uint8_t* bits, int rowBytes, int firstRow, int endRow, const POINT* points,
                         const uint8_t* types, int count, uint32_t glyphFlags, const GlyphLAYER* layers) {
  if (!bits || rowBytes <= 0 || endRow <= firstRow || count <= 0 || !layers) return 0;
  FlattenPath(points, types, count);
  // The outline's lines stay here while sweeps flatten their faces.
  std::vector<LINE> lines;
  lines.swap(g_raster.lines);
  int passes = 0;
  bool strokesOrSweeps = false;
  for (const GlyphLAYER* l = layers; l->flags != kLayerListEnd; ++l) {
    ++passes;
    strokesOrSweeps |= (l->flags & (kPassStroke | kPassSweep)) != 0;
  }
  const bool eighths = passes == 1 && !strokesOrSweeps && rowBytes <= kEighthsMaxRowBytes;
  const bool winding = (glyphFlags & kGlyphRasterWinding) != 0;
  for (const GlyphLAYER* l = layers; l->flags != kLayerListEnd; ++l) {
    const int32_t f = l->flags & kPassFlagsMask;
    const bool penClears = (f & kPassPenClears) != 0;
    if (f & kPassSweep) SweepPath(bits, rowBytes, firstRow, endRow, points, types, count, l->sweepX, l->sweepY, penClears);
    if (f & kPassStroke) StrokeLines(bits, rowBytes, firstRow, endRow, lines, l->penWidth, l->penHeight, penClears);
    if (f & kPassFill) {
      const bool ownLower = winding && !(f & kPassStroke);
      FillLines(bits, rowBytes, firstRow, endRow, lines, winding, (f & kPassFillClears) != 0, true, eighths, ownLower,
                penClears);
    }
  }
  g_raster.lines.swap(lines);
  return endRow - firstRow;
}
