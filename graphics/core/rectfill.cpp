/*
 * Turns rectangles, convex polygons, rectangle outlines and ellipses into horizontal spans and
 * solid boxes, sent out through the device context's PutSpan and PutRect hooks. An untransformed
 * rectangle is mapped to pixels and goes out as one box; under a transform it becomes four 24.8
 * points for FillQuad. Inclusive quads continue to FillConvexPolygon, which gathers a left and
 * right limit per row from the edges, while exclusive quads sample pixel centres. The span loops
 * limit their rows to the clip rectangle but pass columns on as computed. Outlines under a warp or
 * transform go to the path routines instead.
 */
#include "graphics/core/rectfill.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"

namespace {

// Ceiling division for a positive divisor.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Clip rectangle widened by one pixel, in 24.8.
void WideClip24(const DeviceCONTEXT* dc, int64_t* l, int64_t* t, int64_t* r, int64_t* b) {
  // The edges are widened to 64 bits before the subtraction and scaling, so a clip rectangle near
  // the 32-bit limits cannot wrap.
  RECT c;
  dc->GetClipRect(&c, 0);
  *l = (int64_t(c.left) - 1) * 256;
  *t = (int64_t(c.top) - 1) * 256;
  *r = (int64_t(c.right) + 1) * 256;
  *b = (int64_t(c.bottom) + 1) * 256;
}

}  // namespace

// Works on a major axis a and a minor axis b, so one set of formulas serves both slopes; the
// results are swapped back at the end. Equal extents, and so a zero-length line, count as y-major.
LineSTEP SetupLineStep(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  LineSTEP s{};
  s.yMajor = std::llabs(int64_t(y2) - y1) >= std::llabs(int64_t(x2) - x1);
  int64_t a1 = s.yMajor ? y1 : x1, a2 = s.yMajor ? y2 : x2;
  int64_t b1 = s.yMajor ? x1 : y1, b2 = s.yMajor ? x2 : y2;
  int64_t a0 = (a1 + 128) & ~int64_t(255), b0 = (b1 + 128) & ~int64_t(255);
  int64_t sa = a2 - a1 >= 0 ? 1 : -1, sb = b2 - b1 >= 0 ? 1 : -1;
  int64_t da = std::llabs(a2 - a1), db = std::llabs(b2 - b1);
  // This is the minor distance from the start pixel's centre at the next major pixel centre, less
  // half a pixel, multiplied by da to avoid a division. From (0, 0) to (1024, 512) it is 512·256 −
  // 1024·128 = 0, an exact tie, with inc2 = 2048 and inc1 = −2048.
  int64_t sum = db * (sa * (a0 - a1) + 256) + da * (sb * (b1 - b0) - 128);
  int64_t err = sum >> 6;
  // Bits lost in the shift are kept as a set low bit, so a value just above a tie does not turn
  // into the tie itself. Both increments are multiples of 4 and leave that bit alone.
  if (sum & 0x7F) err |= 1;
  s.error = err;
  s.inc2 = 4 * db;
  s.inc1 = s.inc2 - 4 * da;
  int32_t pa = Low32(a0 >> 8), pb = Low32(b0 >> 8);
  int32_t ea = PixelOf24(a2), eb = PixelOf24(b2);
  if (s.yMajor) {
    s.startY = pa; s.startX = pb; s.stepY = int32_t(sa); s.stepX = int32_t(sb); s.endY = ea; s.endX = eb;
  } else {
    s.startX = pa; s.startY = pb; s.stepX = int32_t(sa); s.stepY = int32_t(sb); s.endX = ea; s.endY = eb;
  }
  return s;
}

namespace {

// Spans of rows top .. bottom, every row sampled edge by edge: for points far outside the device.
void ConvexRowsByDivision(DeviceCONTEXT* dc, const POINT* p, int n, int32_t top, int32_t bottom,
                          int mode, uint32_t colour) {
  for (int32_t r = top; r <= bottom; ++r) {
    // Row r owns the 256 heights from r·256 − 128 to r·256 + 127, those that round to r. Each edge
    // is cut to this band, and since x runs one way along an edge, its two cut ends give the
    // extremes.
    const int64_t ya = int64_t(r) * 256 - 128, yb = int64_t(r) * 256 + 127;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int i = 0; i < n; ++i) {
      const POINT& a = p[i];
      const POINT& b = p[i + 1 < n ? i + 1 : 0];
      int64_t y0 = std::min<int64_t>(a.y, b.y), y1 = std::max<int64_t>(a.y, b.y);
      if (y1 < ya || y0 > yb) continue;
      int32_t c0, c1;
      if (a.y == b.y) {
        c0 = PixelOf24(a.x);
        c1 = PixelOf24(b.x);
      } else {
        int64_t s = std::max(y0, ya), e = std::min(y1, yb);
        int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
        c0 = PixelOf24(a.x + MulDivWide(dx, s - a.y, dy));
        c1 = PixelOf24(a.x + MulDivWide(dx, e - a.y, dy));
      }
      lo = std::min({lo, c0, c1});
      hi = std::max({hi, c0, c1});
    }
    if (hi >= lo) dc->PutSpan(dc, lo, hi, r, mode, colour);
  }
}


// x of an edge a + t·(dx, dy) at heights t, t + 256, ...: a.x + trunc(dx·t / dy), kept as a
// quotient and remainder of magnitudes (t keeps its sign over the rows walked, that of dy).
struct TruncStepper {
  // q and r are the quotient and remainder of |dx·t| / |dy|, and qs and rs those of one 256-unit
  // row. The remainder stays in 0 .. d − 1 while t keeps the sign of dy. dy must not be zero, so
  // horizontal edges are handled before a stepper is built.
  int64_t ax, q, r, d, qs, rs;
  bool negative, grow;
  TruncStepper(int64_t ax_, int64_t dx, int64_t dy, int64_t t) : ax(ax_) {
    const int64_t adx = dx < 0 ? -dx : dx;
    d = dy < 0 ? -dy : dy;
    const int64_t m = adx * (t < 0 ? -t : t);
    q = m / d;
    r = m % d;
    qs = adx * 256 / d;
    rs = adx * 256 % d;
    negative = dx < 0;
    grow = dy > 0;
  }
  int64_t X() const { return negative ? ax - q : ax + q; }
  // An edge going down gets further from its start point with each row, one going up gets nearer,
  // hence the add and subtract branches. With dx = −100, dy = 300 and t = 128, q = 42 and r = 200;
  // a step adds 85 and 100, the remainder reaches 300 and carries, and q = 128 equals 38400 / 300.
  void Step() {
    if (grow) {
      q += qs;
      r += rs;
      if (r >= d) {
        r -= d;
        ++q;
      }
    } else {
      q -= qs;
      r -= rs;
      if (r < 0) {
        r += d;
        --q;
      }
    }
  }
};

// Bounds the two limit arrays on the stack whatever the polygon's height; taller shapes walk their
// edges again for each chunk.
constexpr int kConvexChunkRows = 256;

}  // namespace

// Edge by edge into a chunk of rows at a time: the rows strictly inside an edge step their x
// instead of dividing; each edge's end rows are sampled as the division routine does.
void FillConvexPolygon(DeviceCONTEXT* dc, const POINT* p, int n, int mode, uint32_t colour) {
  if (n < 1 || !dc->PutSpan) return;
  int64_t L, T, R, B;
  WideClip24(dc, &L, &T, &R, &B);
  int64_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (int i = 1; i < n; ++i) {
    minX = std::min<int64_t>(minX, p[i].x);
    maxX = std::max<int64_t>(maxX, p[i].x);
    minY = std::min<int64_t>(minY, p[i].y);
    maxY = std::max<int64_t>(maxY, p[i].y);
  }
  // A cheap rejection against the widened clip rectangle; the exact row limits follow below.
  if (maxX < L || minX > R || maxY < T || minY > B) return;
  RECT c;
  dc->GetClipRect(&c, 0);
  const int32_t top = std::max<int32_t>(PixelOf24(minY), c.top);
  const int32_t bottom = std::min<int32_t>(PixelOf24(maxY), c.bottom);
  // Products of coordinate differences must stay inside 64 bits.
  constexpr int64_t kNear = int64_t(1) << 29;
  // Within ±2^29 a coordinate difference is at most 2^30 and a product of two at most 2^60, so
  // plain 64-bit arithmetic suffices below. Anything further out takes the slower routine.
  if (minX < -kNear || maxX > kNear || minY < -kNear || maxY > kNear) {
    ConvexRowsByDivision(dc, p, n, top, bottom, mode, colour);
    return;
  }
  int32_t lo[kConvexChunkRows], hi[kConvexChunkRows];
  // The counter is 64-bit so that adding a chunk to a row near the 32-bit maximum still ends the
  // loop.
  for (int64_t chunk = top; chunk <= bottom; chunk += kConvexChunkRows) {
    const int32_t c0 = int32_t(chunk), c1 = int32_t(std::min<int64_t>(bottom, chunk + kConvexChunkRows - 1));
    for (int32_t k = 0; k <= c1 - c0; ++k) {
      // An inverted range marks a row no edge has touched; it survives to the span loop, which
      // skips it.
      lo[k] = INT32_MAX;
      hi[k] = INT32_MIN;
    }
    auto widen = [&](int32_t r, int32_t a, int32_t b) {
      int32_t& l = lo[r - c0];
      int32_t& h = hi[r - c0];
      l = std::min({l, a, b});
      h = std::max({h, a, b});
    };
    for (int i = 0; i < n; ++i) {
      const POINT& a = p[i];
      const POINT& b = p[i + 1 < n ? i + 1 : 0];
      const int64_t y0 = std::min<int64_t>(a.y, b.y), y1 = std::max<int64_t>(a.y, b.y);
      const int32_t first = PixelOf24(y0), last = PixelOf24(y1);
      if (last < c0 || first > c1) continue;
      if (a.y == b.y) {
        widen(first, PixelOf24(a.x), PixelOf24(b.x));
        continue;
      }
      const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
      // The first and last rows of an edge are usually covered only in part, so the band is cut to
      // the edge's own ends. Without that, x would be extended past the vertex and the span would
      // stick out.
      auto endRow = [&](int32_t r) {
        if (r < c0 || r > c1) return;
        const int64_t ya = int64_t(r) * 256 - 128, yb = int64_t(r) * 256 + 127;
        const int64_t s = std::max(y0, ya), e = std::min(y1, yb);
        widen(r, PixelOf24(a.x + (dx * (s - a.y)) / dy), PixelOf24(a.x + (dx * (e - a.y)) / dy));
      };
      endRow(first);
      if (last != first) endRow(last);
      const int32_t from = std::max(first + 1, c0), to = std::min(last - 1, c1);
      if (from > to) continue;
      // Rows strictly between the end rows are covered in full, so one stepper follows the top of
      // each band and the other its bottom. Starting at max(first + 1, c0) lets an edge resume in
      // the middle when a new chunk begins.
      TruncStepper sa(a.x, dx, dy, int64_t(from) * 256 - 128 - a.y);
      TruncStepper sb(a.x, dx, dy, int64_t(from) * 256 + 127 - a.y);
      for (int32_t r = from;; ++r) {
        widen(r, PixelOf24(sa.X()), PixelOf24(sb.X()));
        if (r == to) break;
        sa.Step();
        sb.Step();
      }
    }
    for (int32_t r = c0; r <= c1; ++r)
      if (hi[r - c0] >= lo[r - c0]) dc->PutSpan(dc, lo[r - c0], hi[r - c0], r, mode, colour);
  }
}

void FillQuad(DeviceCONTEXT* dc, const POINT* q, int exclusive, int mode, uint32_t colour) {
  if (!exclusive) {
    FillConvexPolygon(dc, q, 4, mode, colour);
    return;
  }
  if (!dc->PutSpan) return;
  // Pixel centres inside, top and left edges included, bottom and right ones left out.
  RECT c;
  dc->GetClipRect(&c, 0);
  int64_t minY = q[0].y, maxY = q[0].y;
  for (int i = 1; i < 4; ++i) {
    minY = std::min<int64_t>(minY, q[i].y);
    maxY = std::max<int64_t>(maxY, q[i].y);
  }
  // Row centres lie at multiples of 256, and the range is half-open: heights 128 to 512 give only
  // row 1, leaving row 2 to a shape that starts at 512.
  int64_t r0 = std::max<int64_t>(CeilDiv(minY, 256), c.top);
  int64_t r1 = std::min<int64_t>(CeilDiv(maxY, 256) - 1, c.bottom);
  for (int64_t r = r0; r <= r1; ++r) {
    const int64_t y = r * 256;
    int64_t xl = INT64_MAX, xr = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
      const POINT& a = q[i];
      const POINT& b = q[(i + 1) & 3];
      int64_t y0 = std::min<int64_t>(a.y, b.y), y1 = std::max<int64_t>(a.y, b.y);
      // The half-open test counts a vertex shared by two edges once when the outline passes
      // through it, and drops horizontal edges, which would make the divisor below zero.
      if (y < y0 || y >= y1) continue;
      int64_t x = a.x + MulDivWide(int64_t(b.x) - a.x, y - a.y, int64_t(b.y) - a.y);
      xl = std::min(xl, x);
      xr = std::max(xr, x);
    }
    if (xl > xr) continue;
    // Columns follow the same rule: x from 256 to 768 gives columns 1 and 2, and a neighbour
    // starting at 768 begins at column 3.
    int64_t c0 = CeilDiv(xl, 256), c1 = CeilDiv(xr, 256) - 1;
    if (c1 >= c0) dc->PutSpan(dc, Low32(c0), Low32(c1), Low32(r), mode, colour);
  }
}

// The cyclic order is kept and a tie goes to the earlier vertex. With vertex 2 topmost, points 0
// and 1 are copied to slots 4 and 5 and the result is slots 2 to 5, so it points into the caller's
// array and lives only as long.
POINT* RotateQuadTopFirst(POINT* p) {
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (p[i].y < p[top].y) top = i;
  for (int i = 0; i < top; ++i) p[4 + i] = p[i];
  return p + top;
}

void FillRect(DeviceCONTEXT* dc, const RECT& r, int mode, uint32_t colour, int exclusive) {
  if (dc->transformKind != kTransformNone) {
    // Eight slots, because the rotation writes behind the fourth point.
    POINT q[8];
    if (dc->transformKind == kTransformNormal) {
      q[0] = {r.left, r.top}; q[1] = {r.left, r.bottom}; q[2] = {r.right, r.bottom}; q[3] = {r.right, r.top};
    } else {
      q[0] = {r.left, r.top}; q[1] = {r.right, r.top}; q[2] = {r.right, r.bottom}; q[3] = {r.left, r.bottom};
    }
    TransformPoints(q, dc->worldTransform, 4);
    dc->LogicalToDevice24(q, 4);
    FillQuad(dc, RotateQuadTopFirst(q), exclusive, mode, colour);
    return;
  }
  if (!dc->PutRect) return;
  POINT c[2] = {{r.left, r.top}, {r.right, r.bottom}};
  dc->LogicalToDevice(c, 2);
  if (exclusive) {
    // PutRect takes inclusive corners, so the right column and bottom row are taken off: 10 to 20
    // covers 10 to 19, and equal edges draw nothing.
    if (c[1].x <= c[0].x || c[1].y <= c[0].y) return;
    dc->PutRect(dc, c[0].x, c[0].y, c[1].x - 1, c[1].y - 1, mode, colour);
  } else {
    dc->PutRect(dc, c[0].x, c[0].y, c[1].x, c[1].y, mode, colour);
  }
}

void DeviceCONTEXT::FillRect(const RECT& rect, int mode, uint32_t colour, int exclusive) {
  ::FillRect(this, rect, mode, colour, exclusive);
}

void DeviceCONTEXT::DrawRectangle(int x1, int y1, int x2, int y2, const int32_t*, int width,
                                  uint32_t style, int mode, uint32_t colour, int fill,
                                  int fillMode, uint32_t fillColour) {
  if (warpStack || (transformKind != kTransformNone && mappingOn)) {
    // The corners and types are written afresh before each path call, so no call depends on what
    // the one before left in the arrays.
    auto build = [&](POINT* p, uint8_t* t) {
      p[0] = {x1, y1}; p[1] = {x2, y1}; p[2] = {x2, y2}; p[3] = {x1, y2};
      t[0] = kPathMoveTo; t[1] = t[2] = t[3] = kPathLineTo;
    };
    POINT p[4];
    uint8_t t[4];
    const bool outlineFirst = (style & 0x1000000) != 0;
    // With the outline-first bit set and both parts wanted, the fill is drawn last and covers the
    // inner part of the outline; otherwise the outline goes on top.
    if (fill && width && outlineFirst) {
      build(p, t);
      StrokePath(p, t, 4, width, style, mode, colour, 1);
    }
    if (fill) {
      build(p, t);
      FillPath(p, t, 4, fillMode, fillColour, 0);
    }
    if (width && !(fill && outlineFirst)) {
      build(p, t);
      StrokePath(p, t, 4, width, style, mode, colour, 1);
    }
    return;
  }
  BeginDraw();
  struct Band {
    int32_t xo, xi, yo, yi;
  };
  Band bands[3];
  int bandCount = 0;
  if (width != 0) {
    const CompoundPEN& pen = kCompoundPens[style & 7];
    // Turns a pen offset into 24.8 device units, separately for x and y because the two scales may
    // differ. A zero window extent divides by 1 instead.
    auto offsets = [&](int32_t o, int32_t ve, int32_t we) {
      int32_t base = Low32(int64_t(width) * 256 * o / pen.divisor);
      return MulDiv64(base, ve, we ? we : 1);
    };
    // Rounds the thickness first, to at least one pixel, then places the band, so equal bands do
    // not vary by a pixel. A centred band is split around the edge; others are anchored at the
    // side nearer the centre line. Offsets 512 and −512 give thickness 4, inner −2 and outer 1.
    auto pixels = [](int32_t m, int32_t t, int32_t* outer, int32_t* inner) {
      int32_t u = std::max<int32_t>(PixelOf24(int64_t(m) - t), 1);
      int64_t sum = int64_t(m) + t;
      if (sum == 0) {
        *inner = -(u >> 1);
        *outer = u + *inner - 1;
      } else if (sum < 0) {
        *outer = PixelOf24(m);
        *inner = *outer - u + 1;
      } else {
        *inner = PixelOf24(t);
        *outer = u + *inner - 1;
      }
    };
    for (int k = 0; k + 1 < pen.entries && bandCount < 3; k += 2) {
      Band& b = bands[bandCount++];
      pixels(offsets(pen.offsets[k], viewportExtentX, windowExtentX),
             offsets(pen.offsets[k + 1], viewportExtentX, windowExtentX), &b.xo, &b.xi);
      pixels(offsets(pen.offsets[k], viewportExtentY, windowExtentY),
             offsets(pen.offsets[k + 1], viewportExtentY, windowExtentY), &b.yo, &b.yi);
    }
  }
  POINT c[2] = {{x1, y1}, {x2, y2}};
  LogicalToDevice(c, 2);
  // Sorting the corners lets the bars below assume l <= r and t <= b even when the mapping flips
  // an axis.
  int32_t l = std::min(c[0].x, c[1].x), r = std::max(c[0].x, c[1].x);
  int32_t t = std::min(c[0].y, c[1].y), b = std::max(c[0].y, c[1].y);
  if (PutRect) {
    for (int k = 0; k < bandCount; ++k) {
      const Band& d = bands[k];
      PutRect(this, Sat32(int64_t(l) - d.xo), Sat32(int64_t(t) - d.yo), Sat32(int64_t(r) + d.xo), Sat32(int64_t(t) - d.yi), mode, colour);
      PutRect(this, Sat32(int64_t(l) - d.xo), Sat32(int64_t(b) + d.yi), Sat32(int64_t(r) + d.xo), Sat32(int64_t(b) + d.yo), mode, colour);
      // The side bars fill only the rows between the top and bottom bars, so corners are not
      // painted twice, which would show in modes that combine with the destination. With t = 10, b
      // = 20, yo = 1 and yi = −2, the bars take rows 9 to 12 and 18 to 21 and the sides 13 to 17.
      // The test is false when no row is left.
      if (int64_t(t) < 2 * int64_t(d.yi) + b - 1) {
        PutRect(this, Sat32(int64_t(l) - d.xo), Sat32(int64_t(t) - d.yi + 1), Sat32(int64_t(l) - d.xi), Sat32(int64_t(b) + d.yi - 1), mode, colour);
        PutRect(this, Sat32(int64_t(r) + d.xi), Sat32(int64_t(t) - d.yi + 1), Sat32(int64_t(r) + d.xo), Sat32(int64_t(b) + d.yi - 1), mode, colour);
      }
    }
    if (fill) {
      // The fill starts one pixel inside the innermost band, so it never overlaps the outline and
      // the order of the two does not matter here. Without an outline it covers both corners
      // inclusively.
      int32_t ex = bandCount ? bands[bandCount - 1].xi - 1 : 0;
      int32_t ey = bandCount ? bands[bandCount - 1].yi - 1 : 0;
      int32_t fl = Sat32(int64_t(l) - ex), ft = Sat32(int64_t(t) - ey), fr = Sat32(int64_t(r) + ex), fb = Sat32(int64_t(b) + ey);
      if (fl <= fr && ft <= fb) PutRect(this, fl, ft, fr, fb, fillMode, fillColour);
    }
  }
  EndDraw();
}

void DeviceCONTEXT::FillEllipse(int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  if (!PutSpan) return;
  POINT c[2] = {{x1, y1}, {x2, y2}};
  LogicalToDevice24(c, 2);
  int64_t X1 = std::min(c[0].x, c[1].x), X2 = std::max(c[0].x, c[1].x);
  int64_t Y1 = std::min(c[0].y, c[1].y), Y2 = std::max(c[0].y, c[1].y);
  RECT clipRect;
  GetClipRect(&clipRect, 0);
  const int32_t first = std::max<int32_t>(PixelOf24(Y1), clipRect.top);
  const int32_t last = std::min<int32_t>(PixelOf24(Y2), clipRect.bottom);
  const int64_t w = X2 - X1, h = Y2 - Y1, s = Y1 + Y2;
  // A flat ellipse becomes one horizontal span; this also keeps the division by h below from
  // meeting zero.
  if (h == 0) {
    int32_t row = PixelOf24(Y1);
    if (row >= clipRect.top && row <= clipRect.bottom) PutSpan(this, PixelOf24(X1), PixelOf24(X2), row, mode, colour);
    return;
  }
  for (int32_t i = first; i <= last; ++i) {
    // Heights are doubled so that the centre, s, stays an integer. Each row is sampled at its side
    // nearer the centre, where the ellipse is widest within that row.
    int64_t v = int64_t(i) * 512;
    if (v < s) v += 255;
    else if (v > s) v -= 256;
    double m = 0;
    // m is the chord's full width, or twice the half chord, matching the doubled X1 + X2. For a
    // circle from 0 to 2560, row 5 gives m = 2560 and columns 0 to 10; row 0 is sampled at 255,
    // giving m ≈ 1114 and columns 3 to 7. The range test keeps the root's argument from going
    // negative.
    if (v >= 2 * Y1 && v <= 2 * Y2) m = std::sqrt(double(v - 2 * Y1) * double(2 * Y2 - v)) * double(w) / double(h);
    double a = std::floor((double(X1 + X2) - m) / 512 + 0.5), b = std::floor((double(X1 + X2) + m) / 512 + 0.5);
    PutSpan(this, int32_t(a), int32_t(b), i, mode, colour);
  }
}
