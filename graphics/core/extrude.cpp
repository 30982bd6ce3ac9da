/*
 * Paints the side walls of an extruded path as layers of filled strips, from the far end of the
 * extrusion vector back to the path itself. DrawExtrudedPath asks PlanColorSteps for the number of
 * colour steps, then walks the whole path once per layer and turns its segments into faces through
 * QuadSideFace, CubicSideFace or a plain four-point face. The two curve helpers cut a segment
 * where its tangent is parallel to the vector, because the swept face folds over there. The values
 * array carries the running colour from layer to layer.
 */
#include "graphics/core/extrude.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"

namespace {

// Saturates before the cast, since converting an out-of-range double to int32_t is undefined. The
// negated comparison also catches NaN, which becomes INT32_MIN.
int32_t RoundUp(double v) {
  v += 0.5;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

POINT Moved(const POINT& p, int32_t a, int32_t b) { return {Low32(int64_t(p.x) + a), Low32(int64_t(p.y) + b)}; }

struct DPt {
  double x, y;
};

DPt Lerp(DPt p, DPt q, double t) { return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}; }
POINT Rounded(DPt p) { return {RoundUp(p.x), RoundUp(p.y)}; }

// Splits a cubic at t into two cubics (7 points).
void SplitCubic(const POINT* s, double t, POINT out[7]) {
  DPt p0{double(s[0].x), double(s[0].y)}, p1{double(s[1].x), double(s[1].y)};
  DPt p2{double(s[2].x), double(s[2].y)}, p3{double(s[3].x), double(s[3].y)};
  DPt a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
  DPt d = Lerp(a, b, t), e = Lerp(b, c, t), m = Lerp(d, e, t);
  out[0] = s[0];
  out[1] = Rounded(a);
  out[2] = Rounded(d);
  out[3] = Rounded(m);
  out[4] = Rounded(e);
  out[5] = Rounded(c);
  out[6] = s[3];
}

}  // namespace

// Each face is the moved curve, a line across and the original curve walked backwards. With c and
// d as cross products against (a, b), the tangent is parallel to the vector at t = c / d. For
// (0,0), (10,10), (20,0) moved by (10, 0), c = 100 and d = 200, so the cut is at t = 0.5, at point
// (10, 5).
int QuadSideFace(POINT* out, uint8_t* types, const POINT* s, int32_t a, int32_t b) {
  const double x0 = s[0].x, y0 = s[0].y, x1 = s[1].x, y1 = s[1].y, x2 = s[2].x, y2 = s[2].y;
  const double c = a * (y1 - y0) - b * (x1 - x0);
  const double d = (x0 + x2 - 2 * x1) * b - (y0 + y2 - 2 * y1) * a;
  // Tests 0 < c / d < 1 without dividing, so d = 0 and cuts at an end point fall through to the
  // single face.
  const bool inside = d != 0 && ((d < 0 && c < 0 && c > d) || (d > 0 && c > 0 && c <= d && c != d));
  static const uint8_t kTypes[6] = {kPathMoveTo, kPathQuadTo, kPathQuadTo, kPathLineTo, kPathQuadTo, kPathQuadTo};
  if (!inside) {
    const POINT f[6] = {Moved(s[0], a, b), Moved(s[1], a, b), Moved(s[2], a, b), s[2], s[1], s[0]};
    for (int i = 0; i < 6; ++i) {
      out[i] = f[i];
      types[i] = kTypes[i];
    }
    return 6;
  }
  const double t = c / d, u = 1 - t;
  const POINT q1{RoundUp(u * x0 + t * x1), RoundUp(u * y0 + t * y1)};
  const POINT m{RoundUp(u * u * x0 + 2 * u * t * x1 + t * t * x2), RoundUp(u * u * y0 + 2 * u * t * y1 + t * t * y2)};
  const POINT q2{RoundUp(u * x1 + t * x2), RoundUp(u * y1 + t * y2)};
  // The second face starts on the unmoved curve: the sweep direction flips at the cut, so
  // reversing the order gives both faces the same winding.
  const POINT f[12] = {Moved(s[0], a, b), Moved(q1, a, b), Moved(m, a, b), m, q1, s[0],
                       m, q2, s[2], Moved(s[2], a, b), Moved(q2, a, b), Moved(m, a, b)};
  for (int i = 0; i < 12; ++i) {
    out[i] = f[i];
    types[i] = kTypes[i % 6];
  }
  return 12;
}

int CubicSideFace(POINT* out, uint8_t* types, const POINT* s, int32_t a, int32_t b) {
  const double x0 = s[0].x, y0 = s[0].y, x1 = s[1].x, y1 = s[1].y;
  const double x2 = s[2].x, y2 = s[2].y, x3 = s[3].x, y3 = s[3].y;
  // A, B and C are the coefficients of At² + Bt + C, the cross product of the curve's derivative
  // (divided by 3) with the vector; its roots in (0, 1) are the cuts.
  const double A = b * ((x3 - x0) + 3 * (x1 - x2)) - a * ((y3 - y0) + 3 * (y1 - y2));
  const double B = 2 * (b * (x0 - 2 * x1 + x2) - a * (y0 - 2 * y1 + y2));
  const double C = b * (x1 - x0) - a * (y1 - y0);
  double roots[2];
  int nr = 0;
  // When A is tiny beside B the quadratic formula loses precision, so the other branch solves Bt +
  // C = 0 instead. With A and B both zero no cut is made.
  if (std::fabs(B) <= 4096 * std::fabs(A)) {
    const double D = B * B - 4 * A * C;
    if (D >= 0 && A != 0) {
      const double sq = std::sqrt(D);
      for (double num : {-B + sq, -B - sq}) {
        const double den = 2 * A;
        const bool in = den > 0 ? (num > 0 && num < den) : (num < 0 && num > den);
        if (!in) continue;
        double t = num / den;
        if (t == 0.0 || t == 1.0) continue;
        roots[nr++] = t;
      }
      if (nr == 2) {
        if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
        // Nearly equal roots would leave a sliver between them, so they count as one cut.
        if (roots[1] - roots[0] < 1e-8) nr = 1;
      }
    }
  } else if ((B > 0 && C < 0 && -C < B) || (B < 0 && C > 0 && B < -C)) {
    roots[nr++] = -C / B;
  }
  POINT pieces[3][4];
  int np = 1;
  pieces[0][0] = s[0]; pieces[0][1] = s[1]; pieces[0][2] = s[2]; pieces[0][3] = s[3];
  if (nr >= 1) {
    POINT h[7];
    SplitCubic(s, roots[0], h);
    for (int i = 0; i < 4; ++i) pieces[0][i] = h[i];
    for (int i = 0; i < 4; ++i) pieces[1][i] = h[3 + i];
    np = 2;
    if (nr == 2 && roots[1] > roots[0]) {
      POINT rest[4] = {h[3], h[4], h[5], h[6]}, g[7];
      // The second root is rescaled to the remaining part of the curve: roots 0.25 and 0.75 give
      // 0.5 / 0.75 = 2/3.
      SplitCubic(rest, (roots[1] - roots[0]) / (1 - roots[0]), g);
      for (int i = 0; i < 4; ++i) pieces[1][i] = g[i];
      for (int i = 0; i < 4; ++i) pieces[2][i] = g[3 + i];
      np = 3;
    }
  }
  static const uint8_t kTypes[8] = {kPathMoveTo, kPathCubicTo, kPathCubicTo, kPathCubicTo,
                                    kPathLineTo, kPathCubicTo, kPathCubicTo, kPathCubicTo};
  int w = 0;
  for (int k = 0; k < np; ++k) {
    const POINT* p = pieces[k];
    POINT f[8];
    // The sweep direction flips at each cut, so the middle piece is written in the opposite order
    // to its neighbours to keep one winding.
    if (k != 1) {
      f[0] = Moved(p[0], a, b); f[1] = Moved(p[1], a, b); f[2] = Moved(p[2], a, b); f[3] = Moved(p[3], a, b);
      f[4] = p[3]; f[5] = p[2]; f[6] = p[1]; f[7] = p[0];
    } else {
      f[0] = p[0]; f[1] = p[1]; f[2] = p[2]; f[3] = p[3];
      f[4] = Moved(p[3], a, b); f[5] = Moved(p[2], a, b); f[6] = Moved(p[1], a, b); f[7] = Moved(p[0], a, b);
    }
    for (int i = 0; i < 8; ++i) {
      out[w] = f[i];
      types[w++] = kTypes[i];
    }
  }
  return w;
}

int PlanColorSteps(const DeviceCONTEXT* dc, uint32_t E, uint32_t S, int32_t w, int32_t h,
                   int32_t* values, int32_t* deltas) {
  // Bit 31 marks a colour of four 7-bit channels. One such colour switches both to that form,
  // unless the engine renders fills itself, which forces byte channels.
  const bool rgb = (!(E & 0x80000000u) && !(S & 0x80000000u)) || (dc->flags & kDevEngineFills);
  if (rgb) {
    for (int c = 0; c < 3; ++c) {
      values[c] = int32_t((S >> (8 * c)) & 0xFF);
      deltas[c] = int32_t((E >> (8 * c)) & 0xFF) - values[c];
    }
    if ((dc->flags & kDevFourChannel) && (dc->flags & kDevEngineFills)) {
      values[3] = int32_t(S >> 24);
      deltas[3] = int32_t(E >> 24) - values[3];
    } else {
      values[3] = deltas[3] = 0;
    }
  } else {
    auto channels = [](uint32_t col, int32_t* ch) {
      if (col & 0x80000000u) {
        for (int c = 0; c < 4; ++c) ch[c] = int32_t((col >> (7 * c)) & 0x7F);
        return;
      }
      // Converts byte channels to inverted 7-bit values and moves their common part into channel
      // 0: 0x00FF8000 gives k1 = 127, k2 = 63, k3 = 0, hence 0, 127, 63, 0.
      int32_t k1 = 127 - int32_t(col & 0xFF) / 2, k2 = 127 - int32_t((col >> 9) & 0x7F), k3 = 127 - int32_t((col >> 17) & 0x7F);
      int32_t k = std::min({k1, k2, k3});
      ch[0] = k; ch[1] = k1 - k; ch[2] = k2 - k; ch[3] = k3 - k;
    };
    int32_t sc[4], ec[4];
    channels(S, sc);
    channels(E, ec);
    for (int c = 0; c < 4; ++c) {
      values[c] = sc[c];
      deltas[c] = ec[c] - sc[c];
    }
  }
  int32_t f = 0;
  for (int c = 0; c < 4; ++c) f = std::max(f, std::abs(deltas[c]));
  if (f == 0) return 0;
  int64_t aw = std::llabs(int64_t(w)), ah = std::llabs(int64_t(h));
  // Estimates the vector's length without a square root: the longer extent plus half the shorter.
  // A length below 256, one pixel in 24.8, gets a single colour.
  int64_t n = ah < aw ? aw + ah / 2 : ah + aw / 2;
  if (n < 256) return 0;
  int64_t g;
  // Below six pixels there is one step per two pixels, so 1280 gives 5 / 2 = 2. Longer vectors use
  // one step per three pixels, or 300 steps per inch above 900 dpi.
  if (n < 1536) g = (n >> 8) / 2;
  else if (dc->xResolution > 900) g = int64_t(n >> 8) * 300 / dc->xResolution;
  else g = (n >> 8) / 3;
  g = std::max<int64_t>(g, 1);
  // More steps than the largest channel difference would only repeat colours.
  g = std::min<int64_t>(g, f);
  if (!(dc->flags & kDevUnclamped)) g = std::min<int64_t>(g, dc->bitsPerPixel > 7 ? 64 : 32);
  // Scaling by g lets the caller add whole deltas and divide afterwards without accumulating
  // error: from 0 to 100 with g = 4 the values run 0, 100, 200, 300, 400 and yield 0, 25, 50, 75,
  // 100.
  for (int c = 0; c < 4; ++c) values[c] *= int32_t(g);
  return rgb ? int(g) : -int(g);
}

void DeviceCONTEXT::DrawExtrudedPath(POINT* P, uint8_t* T, int n, int dx, int dy, int mode,
                                     uint32_t front, uint32_t back, int close,
                                     const FixedXFORM* xf) {
  if (!P || n <= 0) return;
  // 24.8 extents when mapping is on.
  const int32_t vex = viewportExtentX, vey = viewportExtentY;
  // The extents are enlarged only for the two Scale calls and must be restored before anything is
  // drawn through this context.
  viewportExtentX = Low32(int64_t(vex) * 256);
  viewportExtentY = Low32(int64_t(vey) * 256);
  const int32_t w = ScaleX(std::abs(dx)), h = ScaleY(std::abs(dy));
  viewportExtentX = vex;
  viewportExtentY = vey;
  int32_t values[4], deltas[4];
  int g = PlanColorSteps(this, front, back, w, h, values, deltas);
  const bool fourChannel = g < 0;
  g = std::abs(g);
    const int32_t m[4] = {xf ? xf->m0 : 0, xf ? xf->m1 : 0, xf ? xf->m2 : 0, xf ? xf->m3 : 0};
  // Maps a copy, so P stays intact for the next layer. The offset is added after the transform, so
  // dx and dy are not themselves transformed.
  auto mapped = [&](int i, POINT o) {
    POINT q = P[i];
    if (xf) MapPointsFixed(&q, m, xf->ox, xf->oy, xf->dx, xf->dy, 1);
    return POINT{Low32(int64_t(q.x) + o.x), Low32(int64_t(q.y) + o.y)};
  };
  POINT prevOff{dx, dy};
  // Runs g + 1 layers, the first in the back colour and the last in the front colour at offset 0,
  // so nearer layers paint over farther ones. With g = 0 one layer spans the whole vector.
  for (int i = g; i >= 0; --i) {
    // With dx = 40 and g = 3 the offsets are 30, 20, 10 and 0, and each layer fills the gap back
    // to the previous offset, starting from 40.
    POINT o{g ? MulDiv64(dx, i, g + 1) : 0, g ? MulDiv64(dy, i, g + 1) : 0};
    uint32_t colour = front;
    if (g) {
      if (fourChannel) {
        colour = 0x80000000u;
        for (int c = 0; c < 4; ++c) colour |= uint32_t((values[c] / g) & 0x7F) << (7 * c);
      } else {
        colour = 0;
        for (int c = 0; c < 4; ++c) colour |= uint32_t((values[c] / g) & 0xFF) << (8 * c);
      }
    }
    const POINT back2{prevOff.x - o.x, prevOff.y - o.y};  // from this layer to the previous one
    auto quadFace = [&](POINT A, POINT B) {
      POINT f[4] = {{A.x + back2.x, A.y + back2.y}, {B.x + back2.x, B.y + back2.y}, B, A};
      FillPath(f, nullptr, 4, mode, colour, 0);
    };
    int start = 0;
    for (int k = 1; k <= n; ++k) {
      // The end of the path acts as a figure start, so the last figure gets its closing face and
      // T[n] is not read.
      uint8_t t = k == n ? kPathMoveTo : MaskedPathType(T, k);
      if (t == kPathMoveTo) {
        if (close) quadFace(mapped(k - 1, o), mapped(start, o));
        start = k;
        continue;
      }
      // A cubic cut short by the end of the path fails this test and its points are joined by
      // straight faces.
      if (t == kPathCubicTo && k + 2 < n) {
        POINT seg[4] = {mapped(k - 1, o), mapped(k, o), mapped(k + 1, o), mapped(k + 2, o)};
        POINT face[24];
        uint8_t ft[24];
        int cnt = CubicSideFace(face, ft, seg, back2.x, back2.y);
        for (int f = cnt - 8; f >= 0; f -= 8) FillPath(face + f, ft + f, 8, mode, colour, 0);
        k += 2;
      } else if (t == kPathQuadTo) {
        // A quadratic run piece by piece; implied on-curve points between controls.
        int j = k;
        while (j + 1 < n && MaskedPathType(T, j + 1) == kPathQuadTo) ++j;
        // A run of one point has no control before its end point, so it is drawn as a straight
        // edge.
        if (j == k) {
          quadFace(mapped(k - 1, o), mapped(k, o));
          continue;
        }
        POINT S = mapped(k - 1, o);
        for (int c = k; c < j; ++c) {
          POINT C = mapped(c, o), N = mapped(c + 1, o);
          // Two neighbouring controls imply an on-curve point halfway between them; only the last
          // point of the run is a real end point.
          POINT E = c + 1 == j ? N : POINT{Low32((int64_t(C.x) + N.x) >> 1), Low32((int64_t(C.y) + N.y) >> 1)};
          POINT seg[3] = {S, C, E};
          POINT face[12];
          uint8_t ft[12];
          int cnt = QuadSideFace(face, ft, seg, back2.x, back2.y);
          for (int f = 0; f < cnt; f += 6) FillPath(face + f, ft + f, 6, mode, colour, 0);
          S = E;
        }
        k = j;
      } else {
        quadFace(mapped(k - 1, o), mapped(k, o));
      }
    }
    for (int c = 0; c < 4; ++c) values[c] += deltas[c];
    prevOff = o;
  }
}
