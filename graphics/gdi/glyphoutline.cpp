#include "graphics/gdi/glyphoutline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/core/fixed.h"
#include "graphics/gdi/glyphplacement.h"

// Decoding runs in three steps: the glyph data is parsed into design contours (integer design
// units, v pointing up, each point on or off the curve), the points are mapped to 24.8 device
// units (emboldened, shifted to the baseline, hinted), and the path types are given last, from
// the on/off-curve marks, so that a reversed contour is typed like any other.
//
// Quadratic types, as the scan converter reads spline runs (a run starts at a spline point after
// an on-curve point; each further point followed by an 8 is a control point; the point after the
// last control ends the run): an off-curve point after an on-curve one opens a run (10), one
// after an off-curve point continues it (8), an on-curve point after an off-curve one ends it
// (8), every other on-curve point is a line end (2). A contour whose last point is off-curve is
// closed by repeating its first point, which ends the last run. Cubic contours: off-curve points
// 4, on-curve points 2 (the scan converter takes the two controls and the point after them as
// one segment); one that ends on its controls is closed the same way.

namespace {

constexpr uint8_t kTypeStart = 6, kTypeLine = 2, kTypeCubic = 4, kTypeSpline = 8, kTypeSplineStart = 10;

struct DPOINT {
  int32_t u, v;
  bool off;
};

struct DESIGN_OUTLINE {
  std::vector<DPOINT> points;
  std::vector<int> ends;  // one past the last point of each contour
  void Clear() {
    points.clear();
    ends.clear();
  }
  void EndContour() {
    if (!points.empty() && (ends.empty() || ends.back() < int(points.size()))) ends.push_back(int(points.size()));
  }
};

// A mapped point: 24.8 device units.
struct MPOINT {
  int32_t x, y;
  bool off;
};

int g_emboldenU = 0, g_emboldenV = 0;  // 1/256 of the design grid

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// --- word contours (encodings 3 and 4) ---

bool ParseWordContours(const uint8_t* d, size_t n, DESIGN_OUTLINE* out) {
  if (n < 1) return false;
  size_t at = 1;
  for (int c = 0, count = d[0]; c < count; ++c) {
    if (at + 2 > n) return false;
    const int points = Get16(d + at);
    at += 2;
    int32_t u = 0, v = 0;
    for (int i = 0; i < points; ++i) {
      if (at >= n) return false;
      const uint8_t first = d[at];
      if (!(first & kWordRelative)) {
        if (at + 3 > n) return false;
        u = int32_t((Get16(d + at) >> 2) & 0x7FF) - kWordCoordBias;
        v = int32_t(Get16(d + at + 1) >> 5) - kWordCoordBias;
        at += 3;
      } else {
        if (at + 2 > n) return false;
        const uint16_t w = Get16(d + at);
        u += int32_t(int8_t(uint8_t(((w >> 2) & 0x7F) << 1))) >> 1;
        v += int32_t(int8_t(d[at + 1])) >> 1;
        at += 2;
      }
      out->points.push_back({u, v, (first & kWordOffCurve) != 0});
    }
    out->EndContour();
  }
  return true;
}

// --- byte contours (encodings 0-2) ---

// A bit reader over the Huffman stream: bits from each byte's most significant down.
struct BIT_READER {
  const uint8_t* data;
  size_t length;
  size_t bit = 0;
  // The next symbol, or -1 past the end of the data.
  int Symbol() {
    uint16_t node = kHuffmanRoot;
    while (kHuffmanTree.left[node] != kHuffmanLeaf || kHuffmanTree.right[node] != kHuffmanLeaf) {
      if (bit >= length * 8) return -1;
      const bool one = (data[bit >> 3] >> (7 - (bit & 7))) & 1;
      ++bit;
      node = one ? kHuffmanTree.right[node] : kHuffmanTree.left[node];
    }
    return node;
  }
};

bool ParseByteContours(const uint8_t* d, size_t n, DESIGN_OUTLINE* out) {
  if (n < 1) return false;
  const int count = d[0];
  size_t at = 1;
  bool goesOn = false;
  for (int c = 0; c < count; ++c) {
    if (at + 2 > n) return false;
    const int points = d[at + 1];
    at += 2;
    if (at + size_t(points) * 2 > n) return false;
    if (!goesOn) out->EndContour();
    for (int i = 0; i < points; ++i, at += 2) out->points.push_back({d[at + 1], d[at], false});
    goesOn = points == kByteContourGoesOn && c + 1 < count;
  }
  out->EndContour();
  return true;
}

// --- library components (encoding 7) ---

struct HINT_ENTRY {
  int32_t reference;  // design coordinate of the reference point on this axis
  int32_t lo, hi;     // the stem's edges
};

// --- hinting ---

struct AXIS_HINTS {
  int32_t first = 0;           // design coordinate of table[0]
  std::vector<int8_t> offset;  // 1/256 pixel
  int32_t At(int32_t c) const {
    if (offset.empty()) return 0;
    return offset[size_t(std::clamp(c - first, 0, int32_t(offset.size()) - 1))];
  }
};

}  // namespace

HintROUNDING GetHintRounding(int32_t scale) {
  if (scale < 0) scale = -scale;
  if (scale >= 0xC000) return {0xFFFFFF00u, 128};
  const int32_t step = scale / 3072;
  if (step == 0) return {0xFFFFFFFFu, 0};
  if (step == 1) return {0xFFFFFFF0u, 7};
  if (step <= 3) return {0xFFFFFFE0u, 15};
  if (step <= 7) return {0xFFFFFFC0u, 31};
  return {0xFFFFFF80u, 63};
}

namespace {

// The offset that centres a stem whose edges map to lo and hi (24.8) on a pixel boundary or a
// pixel centre, by its rounded width.
int8_t StemOffset(int32_t lo, int32_t hi, uint32_t mask) {
  const uint32_t low = mask & 0xFF;
  const int32_t r = low > 126 ? int32_t(255 - low) : 128;
  const int32_t width = std::abs(hi - lo);
  return int8_t(uint8_t(((((width + r) >> 1) & 0x80) - ((lo + hi + 1) >> 1))));
}

// Geometry of one decoding: the design-to-device mapping and its hinting.
struct MAPPING {
  int32_t m[4];
  int grid;
  int32_t shift;            // design units subtracted from v
  int32_t emboldenU = 0, emboldenV = 0;  // design units
  bool hinting = false;
  bool turned = false;      // hinting with a quarter-turned matrix: u maps to y
  HintROUNDING roundX{0xFFFFFFFFu, 0}, roundY{0xFFFFFFFFu, 0};
  AXIS_HINTS hintU, hintV;

  void Embolden(int32_t* u, int32_t* v) const {
    const int32_t g = grid;
    if (emboldenV < 0) {
      if (*v > g * 23 / 32) *v -= emboldenV;
      if (*v > g * 9 / 32) *v -= emboldenV;
    } else if (emboldenV > 0 && *v > g / 2) {
      *v += 2 * emboldenV;
    }
    if (emboldenU > 0 && *u > g / 2) *u += 2 * emboldenU;
  }
  int32_t MapX(int32_t u, int32_t v) const { return Low32((int64_t(u) * m[0] + int64_t(v - shift) * m[2]) >> 8); }
  int32_t MapY(int32_t u, int32_t v) const { return Low32((int64_t(u) * m[1] + int64_t(v - shift) * m[3]) >> 8); }
  // Device x and y of a design point; hint offsets (1/256 pixel) for the two device axes.
  MPOINT Map(int32_t u, int32_t v, bool off, int32_t hintX = 0, int32_t hintY = 0) const {
    Embolden(&u, &v);
    int32_t x = MapX(u, v), y = MapY(u, v);
    if (hinting) {
      x = int32_t((uint32_t(x + hintX + roundX.addend)) & roundX.mask);
      y = int32_t((uint32_t(y + hintY + roundY.addend)) & roundY.mask);
    }
    return {x, y, off};
  }
  MPOINT MapHinted(const DPOINT& p) const {
    if (!hinting) return Map(p.u, p.v, p.off);
    const int32_t hu = hintU.At(p.u), hv = hintV.At(p.v);
    return turned ? Map(p.u, p.v, p.off, hv, hu) : Map(p.u, p.v, p.off, hu, hv);
  }
  // The device coordinate along the axis a design axis maps to (hinting matrices only).
  int32_t MapAxis(bool axisU, int32_t c) const {
    if (axisU) return turned ? Low32((int64_t(c) * m[1]) >> 8) : Low32((int64_t(c) * m[0]) >> 8);
    return turned ? Low32((int64_t(c - shift) * m[2]) >> 8) : Low32((int64_t(c - shift) * m[3]) >> 8);
  }
  uint32_t MaskOf(bool axisU) const { return (axisU != turned) ? roundX.mask : roundY.mask; }
};

// Marks the stem edges of one axis: coordinates that two consecutive points share while lying
// more than G/7 apart along the other axis; then gives every coordinate its stem's offset.
void BuildAxisHints(const DESIGN_OUTLINE& o, bool axisU, const MAPPING& map, AXIS_HINTS* hints) {
  hints->offset.clear();
  if (o.points.empty()) return;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (const DPOINT& p : o.points) {
    const int32_t c = axisU ? p.u : p.v;
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  hints->first = lo;
  const size_t span = size_t(hi - lo) + 1;
  std::vector<uint8_t> marked(span, 0);
  const int32_t apart = map.grid / 7;
  int start = 0;
  for (int end : o.ends) {
    for (int i = start; i < end; ++i) {
      const DPOINT& a = o.points[size_t(i)];
      const DPOINT& b = o.points[size_t(i + 1 < end ? i + 1 : start)];
      const int32_t ca = axisU ? a.u : a.v, cb = axisU ? b.u : b.v;
      const int32_t along = axisU ? std::abs(a.v - b.v) : std::abs(a.u - b.u);
      if (ca == cb && along > apart) marked[size_t(ca - lo)] = 1;
    }
    start = end;
  }
  struct STEM {
    int32_t from, to;
    int8_t offset;
  };
  std::vector<STEM> stems;
  const int32_t close = map.grid / 16;
  for (int32_t c = lo; c <= hi; ++c) {
    if (!marked[size_t(c - lo)]) continue;
    if (!stems.empty() && stems.back().from == stems.back().to && c - stems.back().from <= close) {
      stems.back().to = c;
    } else {
      stems.push_back({c, c, 0});
    }
  }
  if (stems.empty()) return;
  const uint32_t mask = map.MaskOf(axisU);
  for (STEM& s : stems) s.offset = StemOffset(map.MapAxis(axisU, s.from), map.MapAxis(axisU, s.to), mask);
  hints->offset.assign(span, 0);
  size_t k = 0;
  for (int32_t c = lo; c <= hi; ++c) {
    while (k + 1 < stems.size() && c > stems[k].to && c >= stems[k + 1].from) ++k;
    const STEM& s = stems[k];
    int8_t value = s.offset;
    if (c > s.to && k + 1 < stems.size()) {
      const STEM& next = stems[k + 1];
      value = 2 * c > s.to + next.from ? next.offset : s.offset;
    }
    hints->offset[size_t(c - lo)] = value;
  }
}

// --- smoothing of byte contours ---

int32_t Manhattan(const DPOINT& a, const DPOINT& b) { return std::abs(a.u - b.u) + std::abs(a.v - b.v); }
bool AxisAligned(const DPOINT& a, const DPOINT& b) { return a.u == b.u || a.v == b.v; }

// Whether the corner b between a and c is rounded: a turn of less than a right angle whose
// corner lies within 4 design units of the chord (2 when a side is horizontal or vertical).
bool RoundsCorner(const DPOINT& a, const DPOINT& b, const DPOINT& c) {
  const int64_t dot = int64_t(b.u - a.u) * (c.u - b.u) + int64_t(b.v - a.v) * (c.v - b.v);
  if (dot <= 0) return false;
  const int64_t chord2 = int64_t(c.u - a.u) * (c.u - a.u) + int64_t(c.v - a.v) * (c.v - a.v);
  const int64_t d = int64_t(b.u - a.u) * (c.v - a.v) - int64_t(b.v - a.v) * (c.u - a.u);
  int64_t d2 = d * d;
  if (AxisAligned(a, b) || AxisAligned(b, c)) d2 *= 4;
  return 16 * chord2 >= d2;
}

// The point at fraction num/den of the way from p to q (24.8).
MPOINT Between(const MPOINT& p, const MPOINT& q, int64_t num, int64_t den, bool off) {
  if (den == 0) return {p.x, p.y, off};
  return {Low32(p.x + (int64_t(q.x) - p.x) * num / den), Low32(p.y + (int64_t(q.y) - p.y) * num / den), off};
}

// One byte contour as corners joined by side midpoints, its gentle corners made quadratic.
void SmoothContour(const DPOINT* d, const MPOINT* m, int n, std::vector<MPOINT>* out) {
  auto mid = [&](int i, int j) { return Between(m[i], m[j], 1, 2, false); };
  out->push_back(mid(n - 1, 0));
  for (int i = 0; i < n; ++i) {
    const int a = (i + n - 1) % n, c = (i + 1) % n;
    const MPOINT outMid = mid(i, c);
    if (!RoundsCorner(d[a], d[i], d[c])) {
      out->push_back({m[i].x, m[i].y, false});
      out->push_back(outMid);
      continue;
    }
    // The spline's ends lie at the same distance from the corner on both sides when one side
    // is much the longer (or longer at all beside a horizontal or vertical side).
    const int32_t in = Manhattan(d[a], d[i]), outLen = Manhattan(d[i], d[c]);
    const bool aligned = AxisAligned(d[a], d[i]) || AxisAligned(d[i], d[c]);
    int64_t inNum = 1, inDen = 2, outNum = 1, outDen = 2;  // fractions from the corner
    if (in > outLen && (aligned || in > 2 * outLen)) {
      inNum = outLen;
      inDen = 2 * int64_t(in);
    } else if (outLen > in && (aligned || outLen > 2 * in)) {
      outNum = in;
      outDen = 2 * int64_t(outLen);
    }
    if (inNum * 2 != inDen) out->push_back(Between(m[i], m[a], inNum, inDen, false));
    out->push_back({m[i].x, m[i].y, true});
    out->push_back(Between(m[i], m[c], outNum, outDen, false));
    if (outNum * 2 != outDen) out->push_back(outMid);
  }
  out->pop_back();  // the last side's midpoint is the start
}

// --- typing ---

// Writes one contour's points with their types; returns the count written.
void EmitContour(const MPOINT* p, int n, bool cubic, GlyphOUTLINE* out) {
  if (n <= 0) return;
  const bool close = p[n - 1].off && n > 1;
  bool previousOff = false;
  for (int i = 0; i <= n; ++i) {
    if (i == n && !close) break;
    const MPOINT& q = p[i == n ? 0 : i];
    uint8_t type;
    if (i == 0) type = kTypeStart;
    else if (i == n) type = cubic ? kTypeLine : kTypeSpline;
    else if (cubic) type = q.off ? kTypeCubic : kTypeLine;
    else if (q.off) type = previousOff ? kTypeSpline : kTypeSplineStart;
    else type = previousOff ? kTypeSpline : kTypeLine;
    previousOff = i > 0 && i < n && q.off;
    out->points[size_t(out->count)] = {q.x, q.y};
    out->types[size_t(out->count)] = type;
    ++out->count;
  }
}

// The on/off-curve marks of an explicitly typed contour, read as the scan converter reads it.
void MarkOffCurve(const uint8_t* t, DPOINT* p, int n) {
  for (int i = 0; i < n; ++i) p[i].off = false;
  for (int i = 1; i < n; ++i) {
    if (t[i] != kTypeSpline && t[i] != kTypeSplineStart) continue;
    int j = i;
    while (j + 1 < n && t[j + 1] == kTypeSpline) ++j;
    if (j == i) {
      if (i + 1 < n && t[i + 1] != kTypeStart && t[i + 1] != kTypeSplineStart && t[i + 1] != kTypeCubic) {
        p[i].off = true;
        i = i + 1;
      }
      continue;
    }
    for (int k = i; k < j; ++k) p[k].off = true;
    i = j;
  }
}

struct DECODE_SCRATCH {
  DESIGN_OUTLINE design;
  std::vector<uint8_t> bytes;      // Huffman-decoded byte contours
  std::vector<uint8_t> classes;    // component points: hint class byte
  std::vector<int32_t> hintX, hintY;
  std::vector<MPOINT> mapped, smoothed;
  uint8_t data[kMaxGlyphBytes];
} g_scratch;

// Component glyph: reads the components into design points with their explicit types and the
// per-point hint offsets; false when damaged.
bool ParseComponents(const uint8_t* d, size_t n, const GlyphDECODING& dec, const MAPPING& map,
                     DESIGN_OUTLINE* out, std::vector<uint8_t>* types, std::vector<int32_t>* hx,
                     std::vector<int32_t>* hy) {
  if (n < 1) return false;
  size_t at = 1;
  for (int c = 0, count = d[0]; c < count; ++c) {
    if (at + 3 > n) return false;
    size_t index = d[at + 1];
    at += 2;
    if (index == 255) {
      index += d[at];
      ++at;
    }
    if (at >= n) return false;
    const int refs = d[at++];
    if (at + size_t(refs) * 2 > n) return false;
    const uint8_t* ref = d + at;
    at += size_t(refs) * 2;
    if (index >= size_t(dec.libraryComponents) || index * 4 + 4 > dec.librarySize) continue;
    const uint8_t* lib = dec.library;
    const uint32_t start = uint32_t(lib[index * 4]) | uint32_t(lib[index * 4 + 1]) << 8 |
                           uint32_t(lib[index * 4 + 2]) << 16 | uint32_t(lib[index * 4 + 3]) << 24;
    size_t k = start;
    const size_t end = dec.librarySize;
    auto refU = [&](int r) { return r < refs ? int32_t(ref[2 * r]) : 0; };
    auto refV = [&](int r) { return r < refs ? int32_t(ref[2 * r + 1]) : 0; };
    HINT_ENTRY hints[2][7];
    int hintCount[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
      if (k >= end) return false;
      const int entries = lib[k++];
      if (k + size_t(entries) * 3 > end) return false;
      for (int e = 0; e < entries; ++e, k += 3) {
        if (e >= 7) continue;
        const int32_t base = axis == 0 ? refU(lib[k]) : refV(lib[k]);
        hints[axis][e] = {base, base + int8_t(lib[k + 1]), base + int8_t(lib[k + 2])};
        hintCount[axis] = e + 1;
      }
    }
    if (k >= end) return false;
    const int contours = lib[k++];
    for (int ci = 0; ci < contours; ++ci) {
      if (k + 2 > end) return false;
      const int points = Get16(lib + k);
      k += 2;
      if (k + size_t(points) * 4 > end) return false;
      out->EndContour();
      for (int pi = 0; pi < points; ++pi, k += 4) {
        const int r = lib[k];
        const uint8_t cls = lib[k + 1];
        const int32_t u = refU(r) + int8_t(lib[k + 2]), v = refV(r) + int8_t(lib[k + 3]);
        out->points.push_back({u, v, false});
        static constexpr uint8_t kClassType[4] = {kTypeLine, kTypeSplineStart, kTypeSpline, kTypeSpline};
        types->push_back(pi == 0 ? kTypeStart : kClassType[cls & 3]);
        // Hint classes: bits 2-4 horizontal, 5-7 vertical (exchanged for a quarter turn).
        int32_t off[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
          const int j = (cls >> (axis == 0 ? 2 : 5)) & 7;
          if (j == 0 || j > hintCount[axis] || !map.hinting) continue;
          const HINT_ENTRY& h = hints[axis][j - 1];
          off[axis] = StemOffset(map.MapAxis(axis == 0, h.lo), map.MapAxis(axis == 0, h.hi), map.MaskOf(axis == 0));
        }
        hx->push_back(map.turned ? off[1] : off[0]);
        hy->push_back(map.turned ? off[0] : off[1]);
      }
    }
    out->EndContour();
  }
  return true;
}

void Reserve(GlyphOUTLINE* out, size_t n) {
  if (out->points.size() < n) {
    out->points.resize(n);
    out->types.resize(n);
  }
}

}  // namespace

bool HuffmanDecodeContours(const uint8_t* data, size_t length, std::vector<uint8_t>* out) {
  out->clear();
  BIT_READER r{data, length};
  const int count = r.Symbol();
  if (count < 0) return false;
  out->push_back(uint8_t(count));
  for (int c = 0; c < count; ++c) {
    const int marker = r.Symbol(), n = r.Symbol();
    if (marker != kByteContourMarker || n < 0) return false;
    out->push_back(uint8_t(marker));
    out->push_back(uint8_t(n));
    if (n == 0) continue;
    int first = r.Symbol(), second = r.Symbol();
    if (first < 0 || second < 0) return false;
    uint8_t a = uint8_t(first), b = uint8_t(second);
    out->push_back(a);
    out->push_back(b);
    bool negativeA = false, negativeB = false;
    auto apply = [](int s, bool* negative, uint8_t* value) {
      int step;
      if (s == kHuffmanDeltaLong) {
        step = 0x80;
      } else if (s > kHuffmanDeltaLong) {
        *negative = !*negative;
        step = s & 0x7F;
      } else {
        step = s;
      }
      *value = uint8_t(*value + (*negative ? -step : step));
    };
    for (int i = 1; i < n; ++i) {
      const int da = r.Symbol(), db = r.Symbol();
      if (da < 0 || db < 0) return false;
      apply(da, &negativeA, &a);
      apply(db, &negativeB, &b);
      out->push_back(a);
      out->push_back(b);
    }
  }
  return true;
}

int DecodeGlyphData(GlyphOUTLINE* out, const uint8_t* data, size_t length, uint8_t typeByte,
                    const GlyphDECODING& dec, TextOutlineMETRICS* metrics) {
  out->count = 0;
  DECODE_SCRATCH& s = g_scratch;
  s.design.Clear();
  s.classes.clear();
  s.hintX.clear();
  s.hintY.clear();
  const GlyphEncoding encoding = GlyphEncodingOf(typeByte);
  MAPPING map;
  std::memcpy(map.m, dec.matrix, sizeof map.m);
  map.grid = dec.grid;
  map.shift = dec.baselineShift;
  map.emboldenU = g_emboldenU * dec.grid / 256;
  map.emboldenV = g_emboldenV * dec.grid / 256;
  const bool axisAligned = map.m[1] == 0 && map.m[2] == 0, quarterTurn = map.m[0] == 0 && map.m[3] == 0;
  map.hinting = (dec.hinting || encoding == GlyphEncoding::kComponents) && (axisAligned || quarterTurn);
  map.turned = quarterTurn && !axisAligned;
  if (map.hinting) {
    map.roundX = GetHintRounding(Low32(int64_t(map.m[0]) + map.m[2]));
    map.roundY = GetHintRounding(Low32(int64_t(map.m[1]) + map.m[3]));
  }
  bool parsed = false, bytes = false;
  switch (encoding) {
    case GlyphEncoding::kWordQuadratic:
    case GlyphEncoding::kWordCubic: parsed = ParseWordContours(data, length, &s.design); break;
    case GlyphEncoding::kHuffman:
    case GlyphEncoding::kHuffmanMirrored1:
    case GlyphEncoding::kHuffmanMirrored2:
      bytes = true;
      parsed = HuffmanDecodeContours(data, length, &s.bytes) && ParseByteContours(s.bytes.data(), s.bytes.size(), &s.design);
      break;
    case GlyphEncoding::kComponents:
      parsed = dec.library && ParseComponents(data, length, dec, map, &s.design, &s.classes, &s.hintX, &s.hintY);
      break;
    default: break;
  }
  if (!parsed || s.design.points.empty()) return 0;
  if (map.hinting && encoding != GlyphEncoding::kComponents) {
    BuildAxisHints(s.design, true, map, &map.hintU);
    BuildAxisHints(s.design, false, map, &map.hintV);
  }
  // Components carry their types: the on/off-curve marks are read from them.
  if (encoding == GlyphEncoding::kComponents) {
    int start = 0;
    for (int end : s.design.ends) {
      MarkOffCurve(s.classes.data() + start, s.design.points.data() + start, end - start);
      start = end;
    }
  }
  const bool smooth = bytes && std::abs(int64_t(map.m[0])) + std::abs(int64_t(map.m[2])) > 0x10000 &&
                      std::abs(int64_t(map.m[1])) + std::abs(int64_t(map.m[3])) > 0x10000;
  const bool cubic = encoding == GlyphEncoding::kWordCubic;
  s.mapped.resize(s.design.points.size());
  for (size_t i = 0; i < s.design.points.size(); ++i) {
    const DPOINT& p = s.design.points[i];
    s.mapped[i] = encoding == GlyphEncoding::kComponents ? map.Map(p.u, p.v, p.off, s.hintX[i], s.hintY[i])
                                                         : map.MapHinted(p);
  }
  if (dec.centreInAdvance >= 0) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const DPOINT& p : s.design.points) lo = std::min(lo, p.u), hi = std::max(hi, p.u);
    const int64_t shift = (int64_t(dec.centreInAdvance) - lo - hi) / 2;
    int32_t dx = Low32((shift * map.m[0]) >> 8), dy = Low32((shift * map.m[1]) >> 8);
    // A hinted glyph moves by whole steps of its rounding, keeping its stems where they fell.
    if (map.hinting) {
      dx = int32_t(uint32_t(dx + map.roundX.addend) & map.roundX.mask);
      dy = int32_t(uint32_t(dy + map.roundY.addend) & map.roundY.mask);
    }
    for (MPOINT& q : s.mapped) q.x = Low32(int64_t(q.x) + dx), q.y = Low32(int64_t(q.y) + dy);
  }
  // Room: smoothing gives up to four points per corner; each contour may take a closing point.
  Reserve(out, (smooth ? 4 : 1) * s.design.points.size() + s.design.ends.size());
  int start = 0;
  for (int end : s.design.ends) {
    const int n = end - start;
    MPOINT* p = s.mapped.data() + start;
    int count = n;
    if (smooth && n >= 3) {
      s.smoothed.clear();
      SmoothContour(s.design.points.data() + start, p, n, &s.smoothed);
      p = s.smoothed.data();
      count = int(s.smoothed.size());
    }
    if (dec.reverseContours && count > 2) std::reverse(p + 1, p + count);
    EmitContour(p, count, cubic, out);
    start = end;
  }
  if (metrics && out->count > 0) {
    metrics->minX = metrics->maxX = out->points[0].x;
    metrics->minY = metrics->maxY = out->points[0].y;
    for (int i = 1; i < out->count; ++i) {
      metrics->minX = std::min<int32_t>(metrics->minX, out->points[size_t(i)].x);
      metrics->maxX = std::max<int32_t>(metrics->maxX, out->points[size_t(i)].x);
      metrics->minY = std::min<int32_t>(metrics->minY, out->points[size_t(i)].y);
      metrics->maxY = std::max<int32_t>(metrics->maxY, out->points[size_t(i)].y);
    }
  }
  return out->count;
}

void SetEmboldening(int horizontal, int vertical) {
  g_emboldenU = horizontal;
  g_emboldenV = vertical;
}

// --- the character's outline ---

namespace {

constexpr uint32_t kSuperscriptFirst = 0x2070, kSuperscriptLast = 0x208F, kSubscriptFirst = 0x2080;
constexpr const char kScriptForms[] = "0123456789+-=()n";
constexpr uint32_t kIdeographFirst = 0x4E00, kIdeographLast = 0xDFFF;
constexpr int32_t kTallGridNumerator = 68780;  // of 65,536
constexpr size_t kHookCapacity = 4096;
constexpr uint8_t kQuarterTurnStyleBit = 0x10;  // glyphs turned by one or three quarters

int BaselineClass(uint32_t code) {
  if (code >= 256) return 0;
  if (code >= '0' && code <= '9') return 1;
  if (std::strchr("()[]{}", int(code)) && code) return 2;
  if (code == '+' || code == '=' || code == 0xB1 || code == 0xD7 || code == 0xF7) return 3;
  return 0;
}

bool IsWesternCode(uint32_t code) { return code < 0x2000 || (code >= 0x2100 && code <= 0x2FFF); }

bool AsksHookFirst(uint32_t code, const TextATTRIBUTES* a) {
  return code > 0x23FF || (code >= 0x2010 && code <= 0x218F) || (code > 0x1FFF && (a->fontId & 0xFF));
}

// The hook's outline, copied into the glyph's buffers.
struct HOOK_CALL {
  GlyphOUTLINE* out;
  uint32_t code;
  const TextATTRIBUTES* attributes;
  TextOutlineMETRICS* metrics;
  int* flags;
  int32_t boxWidth, boxHeight;
  int Ask(const void* entry) const {
    const WindowsFontHOOKS& hooks = GetWindowsFontHooks();
    if (!hooks.outline) return 0;
    Reserve(out, kHookCapacity);
    int n = hooks.outline(entry, out->points.data(), out->types.data(), int(kHookCapacity), code, attributes, metrics,
                          flags, boxWidth, boxHeight);
    out->count = std::clamp(n, 0, int(kHookCapacity));
    return out->count;
  }
};

HOOK_CALL* g_hookForCheck = nullptr;
int g_hookResult = 0;

// The check of FindFontFace for code-range faces: the face's file holds the glyph (read into
// the scratch area), or a Windows face's hook gives an outline.
bool FaceHasGlyph(const FontFaceENTRY* face, uint32_t code) {
  if (face->IsWindowsFont()) {
    g_hookResult = g_hookForCheck ? g_hookForCheck->Ask(face) : 0;
    return g_hookResult > 0;
  }
  g_hookResult = 0;
  return ReadVct3Glyph(GetFaceFontFile(face), code) != 0;
}

}  // namespace

int GetGlyphOutline(GlyphOUTLINE* out, uint32_t code, const TextATTRIBUTES* a, TextOutlineMETRICS* metrics, int* flags,
                    int32_t boxWidth, int32_t boxHeight) {
  out->count = 0;
  int scratchFlags = 0;
  if (!flags) flags = &scratchFlags;
  *flags = 0;
  TextOutlineMETRICS scratchMetrics;
  if (!metrics) metrics = &scratchMetrics;
  *metrics = TextOutlineMETRICS{};
  // Superscript and subscript forms: the ASCII character at half size, subscripts lowered.
  bool script = false, subscript = false;
  if (code >= kSuperscriptFirst && code <= kSuperscriptLast) {
    script = true;
    subscript = code >= kSubscriptFirst;
    code = uint8_t(kScriptForms[code & 0xF]);
  }
  if (code < 33 || code == 0x3000) return 0;
  HOOK_CALL hook{out, code, a, metrics, flags, boxWidth, boxHeight};
  const WindowsFontHOOKS& hooks = GetWindowsFontHooks();
  int baselineValue = 0;
  uint32_t fileFlags = 0;
  if (IsWesternCode(code)) {
    if (hooks.outline && AsksHookFirst(code, a)) {
      const FontFaceENTRY* f = FindFontFace(a->fontId, code, nullptr);
      if (f && f->IsWindowsFont() && hook.Ask(f) > 0) return out->count;
    }
    const FontFileENTRY* e = FindVectorFont(a->fontStyle, a->fontId, GetCoverageBit(code), 1);
    if (!e) return 0;
    if (LastMatchWasWindowsFont()) {
      if (hook.Ask(e) > 0) return out->count;
      e = FindVectorFont(a->fontStyle, a->fontId, GetCoverageBit(code), 0);
      if (!e || LastMatchWasWindowsFont()) return 0;
    }
    if (!e->record || !ReadWesternGlyph(e->record, code)) return 0;
    const int cls = BaselineClass(code);
    baselineValue = ResolveStyleByte(a->baseline[cls], e->record->baseline[cls]);
  } else {
    SetCurrentGlyphSet(a->variant & 0xF);
    bool read = false;
    if (code >= 0xE000 && code <= 0xE9FF) {
      if (hooks.outline) {
        const FontFaceENTRY* f = FindFontFace(a->fontId, code, nullptr);
        if (f && f->IsWindowsFont() && hook.Ask(f) > 0) return out->count;
      }
      read = ReadVct3Glyph(SpcFontFile(), code) != 0;
    } else if (code >= 0xEE00 && code <= 0xF7FF) {
      read = ReadVct3Glyph(SpcFontFile(), code - 0xE00) != 0;
    } else {
      g_hookForCheck = &hook;
      const FontFaceENTRY* f = FindFontFace(a->fontId, code, FaceHasGlyph);
      g_hookForCheck = nullptr;
      if (f && f->IsWindowsFont()) return g_hookResult > 0 ? out->count : 0;
      read = f != nullptr;
    }
    if (!read) return 0;
    fileFlags = LastGlyphData().fileFlags;
  }
  const GlyphDATA& glyph = LastGlyphData();
  const uint8_t typeByte = glyph.TypeByte();
  const GlyphEncoding encoding = GlyphEncodingOf(typeByte);
  // Unscramble a copy: the scratch area stays as read.
  const size_t length = std::min<size_t>(glyph.length, kMaxGlyphBytes);
  std::memcpy(g_scratch.data, glyph.bytes, length);
  const bool plain = (fileFlags & kVct3FlagPlainSomeGlyphs) && (typeByte == 0 || encoding == GlyphEncoding::kWordQuadratic);
  if (!plain) ScrambleGlyph(g_scratch.data, length, glyph.entry);
  bool reversedMark = (fileFlags & kVct3FlagReversed) != 0;
  if (typeByte & kGlyphCheckDirection) *flags |= kGlyphFlagWinding;
  if (encoding == GlyphEncoding::kHuffmanMirrored1 || encoding == GlyphEncoding::kHuffmanMirrored2) {
    *flags |= kGlyphFlagWinding;
    reversedMark = true;
  }

  // Geometry: the grid, the orientation and the glyph matrix scaled to the cell.
  int grid = DesignGridOf(typeByte) * (script ? 2 : 1);
  const int32_t emU = std::abs(g_emboldenU) * grid / 256, emV = std::abs(g_emboldenV) * grid / 256;
  int64_t gridU = grid + 2 * emU, gridV = grid + 2 * emV;
  const bool tall = (fileFlags & kVct3FlagTallIdeographs) && code >= kIdeographFirst && code <= kIdeographLast;
  if (tall) gridV = gridV * kTallGridNumerator / 65536;
  int32_t punctuation[2];
  const int pclass = GetCjkPunctuationOffset(code, a, punctuation);
  int o[4];
  const int32_t advance = GetCharAdvance(code, a) / (script ? 2 : 1);
  const bool box = boxWidth != 0 && boxHeight != 0;
  const int64_t w = box ? boxWidth : std::max(a->charWidth - 1, 1), h = box ? boxHeight : std::max(a->charHeight - 1, 1);
  const int64_t denU = box ? gridU * 65536 : std::max<int64_t>(gridU - 1, 1);
  const int64_t denV = box ? gridV * 65536 : std::max<int64_t>(gridV - 1, 1);
  const int32_t* t = a->textMatrix;
  // Cell corners in design units (top-left, top-right, bottom-right, bottom-left).
  const int32_t advanceU = Low32(MulDivWide(advance, denU, w));
  const POINT cell[4] = {{0, int32_t(gridV)}, {advanceU, int32_t(gridV)}, {advanceU, 0}, {0, 0}};
  POINT corners[4];
  OrientGlyph(o, pclass, a->style, corners, cell);
  const int64_t su = o[0] != 0 ? w : h, sv = o[3] != 0 ? h : w;
  GlyphDECODING dec;
  dec.matrix[0] = Low32(MulDivWide(int64_t(o[0]) * t[0] + int64_t(o[1]) * t[2], su, denU));
  dec.matrix[1] = Low32(MulDivWide(int64_t(o[0]) * t[1] + int64_t(o[1]) * t[3], su, denU));
  dec.matrix[2] = Low32(-MulDivWide(int64_t(o[2]) * t[0] + int64_t(o[3]) * t[2], sv, denV));
  dec.matrix[3] = Low32(-MulDivWide(int64_t(o[2]) * t[1] + int64_t(o[3]) * t[3], sv, denV));
  dec.grid = grid;
  // The baseline shift lowers the glyph; superscripts stand in the upper half of the cell and
  // subscripts half the size below them.
  dec.baselineShift = (grid * baselineValue + 100) / 200 - (script && !subscript ? grid / 2 : 0);
  if (tall) dec.baselineShift -= int32_t((int64_t(grid) * (kTallGridNumerator - 65536)) >> 9) / 256;
  dec.hinting = !IsWesternCode(code) && (fileFlags & kVct3FlagHinting);
  dec.reverseContours = (*flags & kGlyphFlagWinding) && ((a->textState & 1) != 0) != reversedMark;
  dec.library = ComponentLibrary(&dec.librarySize, &dec.libraryComponents);
  if (a->style & kQuarterTurnStyleBit) dec.centreInAdvance = advanceU;
  if (DecodeGlyphData(out, g_scratch.data, length, typeByte, dec, metrics) == 0) return 0;
  // The cell corners, mapped, moved against the punctuation offset.
  const int64_t px = box ? (int64_t(punctuation[0]) * w) >> 24 : (int64_t(punctuation[0]) * a->charWidth) >> 8;
  const int64_t py = box ? (int64_t(punctuation[1]) * h) >> 24 : (int64_t(punctuation[1]) * a->charHeight) >> 8;
  const int32_t offX = Low32((px * t[0] + py * t[2]) >> 16), offY = Low32((px * t[1] + py * t[3]) >> 16);
  for (int i = 0; i < 4; ++i) {
    const int64_t u = corners[i].x, v = corners[i].y;  // the cell does not move with the baseline
    metrics->corners[i].x = Low32(((u * dec.matrix[0] + v * dec.matrix[2]) >> 8) - offX);
    metrics->corners[i].y = Low32(((u * dec.matrix[1] + v * dec.matrix[3]) >> 8) - offY);
  }
  if (grid == 1024 && !(*flags & kGlyphFlagWinding)) *flags |= kGlyphFlagFineGrid;
  return out->count;
}
