/*
 * Paints a fill into the part of a shape that is visible on the device. DrawFill is the entry: it
 * pushes the shape as a clip path, finds its box in device pixels and passes that box and its
 * visible part to a painter chosen by fill type. The gradient painters turn the colour stops into
 * a table of ramp positions, work out a table index for each pixel and write the bytes to a
 * GradientBAND, which sends them to the device with a 256-colour palette. Geometry comes from the
 * full box and only the loops use the visible one, so clipping does not shift a gradient. Boxes
 * include their right and bottom edges.
 */
#include "shapes/fill_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/core/devicecontext.h"
#include "shapes/geometry.h"

namespace {

constexpr int kMaxGradientSteps = 2048;
constexpr int64_t kHalf19 = 0x40000;

// Gradient positions carry 19 fraction bits, and adding half before the shift rounds to the
// nearest step: 1.5 is stored as 786432 and gives 2.
int64_t Round19(int64_t t) { return (t + kHalf19) >> 19; }

int ClampedMode(int32_t writeMode) { return std::clamp(writeMode, 0, 7); }

// Boxes that do not meet give a right below left or a bottom below top, which DrawFill tests
// before painting.
RECT Intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// A full turn is 3600000 units. Each orientation step takes off a quarter turn, so angle 0 at
// orientation 1 becomes 2700000. The result lies from 0 to 3599999, also for negative angles.
int32_t ReducedAngle(const DeviceCONTEXT* context, int32_t angle) {
  int64_t a = (int64_t(angle) + 3600000 - int64_t(context->orientation & 3) * 900000) % 3600000;
  return int32_t(a < 0 ? a + 3600000 : a);
}

// The factor f is a fraction with 16384 as the whole: 100 times 8192 gives 50.
int64_t MulShift14(int64_t s, int64_t f) { return (s * f) >> 14; }

// Collects rows of 8-bit palette indices and hands them to the device in bands.
class GradientBAND {
 public:
  // The palette is the ramp between the two colours.
  GradientBAND(DeviceCONTEXT* context, const RECT& visible, uint32_t colour1, uint32_t colour2)
      : GradientBAND(context, visible) {
    BuildGradientRamp(colour1, colour2, ramp_.data());
  }
  // Palette entries set by the caller through palette().
  GradientBAND(DeviceCONTEXT* context, const RECT& visible) : context_(context), visible_(visible) {
    // The box must not be empty, which DrawFill has checked. Its edges are inclusive, hence the 1,
    // and rows are padded to a multiple of four bytes: a width of 5 takes 8.
    width_ = visible.right - visible.left + 1;
    stride_ = (width_ + 3) & ~3;
    // A band holds about a megabyte of rows, but at least one row however wide it is.
    rowsPerBand_ = std::max(1, int((1 << 20) / std::max(stride_, 1)));
    // no more rows than the visible box holds
    rowsPerBand_ = int(std::min<int64_t>(rowsPerBand_, int64_t(visible.bottom) - visible.top + 1));
    // every row's width_ bytes are written before the band goes out, the padding is never read:
    // the storage is left uncleared
    storage_ = std::make_unique_for_overwrite<uint8_t[]>(sizeof(ImageBandHEAD) + size_t(stride_) * size_t(rowsPerBand_));
  }
  // Sends the last, partly filled band. The painters' bands are local, so this happens before
  // DrawFill pops the clip path.
  ~GradientBAND() { Flush(); }
  GradientBAND(const GradientBAND&) = delete;
  GradientBAND& operator=(const GradientBAND&) = delete;
  uint32_t* palette() { return ramp_.data(); }
  int width() const { return width_; }
  // The returned row must be filled completely before the next call, which may send the band and
  // start again at the front of the same storage.
  uint8_t* NextRow() {
    if (held_ == rowsPerBand_) Flush();
    return storage_.get() + sizeof(ImageBandHEAD) + size_t(held_++) * size_t(stride_);
  }

 private:
  void Flush() {
    if (held_ == 0) return;
    auto* head = reinterpret_cast<ImageBandHEAD*>(storage_.get());
    *head = {width_, held_, 2, stride_, ramp_.data()};
    if (context_->PutImageBand) context_->PutImageBand(context_, visible_.left, visible_.top + firstRow_, head, kModeCopy, 0);
    // Counts the rows already sent, so that the next band lands directly below this one.
    firstRow_ += held_;
    held_ = 0;
  }

  DeviceCONTEXT* context_;
  RECT visible_;
  int width_ = 0, stride_ = 0, rowsPerBand_ = 0, held_ = 0, firstRow_ = 0;
  std::array<uint32_t, 256> ramp_{};
  std::unique_ptr<uint8_t[]> storage_;
};

// Meant for a box without extent, where a gradient has no direction to run in; it paints only the
// top row of the visible box.
void OneSpan(DeviceCONTEXT* context, const RECT& visible, uint32_t colour1) {
  if (context->PutSpan) context->PutSpan(context, visible.left, visible.right, visible.top, kModeCopy, colour1);
}

}  // namespace

void AngleSinCos(double* sine, double* cosine, int32_t angle) {
  int32_t a = angle % 3600000;
  if (a < 0) a += 3600000;
  // Quarter turns are answered exactly, because the library's sine of pi is not quite 0 and would
  // tilt a level gradient slightly.
  switch (a) {
    case 0: *sine = 0; *cosine = 1; return;
    case 900000: *sine = 1; *cosine = 0; return;
    case 1800000: *sine = 0; *cosine = -1; return;
    case 2700000: *sine = -1; *cosine = 0; return;
    default: break;
  }
  double r = a * std::numbers::pi / 1800000.0;
  *sine = std::sin(r);
  *cosine = std::cos(r);
}

// Two stops or fewer give 256 steps and each further stop adds 256 after the third, up to the cap.
// The length in pixels limits this too: 4 stops give 512, but over 300 pixels only 300.
int GradientStepCount(int stops, int64_t length) {
  int64_t c = stops <= 2 ? 256 : int64_t(stops - 2) * 256;
  c = std::min<int64_t>({c, kMaxGradientSteps, length});
  return int(std::max<int64_t>(c, 1));
}

void BuildGradientRamp(uint32_t colour1, uint32_t colour2, uint32_t ramp[256]) {
  for (int i = 0; i < 256; ++i) {
    uint32_t c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int a = int((colour1 >> shift) & 0xFF), b = int((colour2 >> shift) & 0xFF);
      // Entry 0 is colour1 and entry 255 is colour2. A channel going from 200 to 100 is 180 at
      // entry 51. The sum is a weighted mean, so it stays within a byte and cannot spill into the
      // next channel.
      c |= uint32_t((a * 255 + i * (b - a)) / 255) << shift;
    }
    ramp[i] = c;
  }
}

// Returns n ramp positions from 0 to 255, not colours. Below 2 entries there is no run to
// interpolate and the single entry is the middle of the ramp, so callers take their last index
// from the size of the table.
std::vector<uint8_t> InterpolateGradientStops(const FillSTRUCT& fill, int n) {
  if (n < 2) return {128};
  std::vector<uint8_t> table(size_t(n), 0);
  int stops = fill.GetColorCount();
  const CustomColorStruct* first = stops > 0 ? fill.GetStop(0) : nullptr;
  if (!first) {
    for (int j = 0; j < n; ++j) table[size_t(j)] = uint8_t(int64_t(j) * 255 / (n - 1));
    return table;
  }
  // Stop values from a title are clamped to the whole and kept ascending, so that they
  // always index inside the table; entries past the last stop keep its colour.
  auto mix = [](int32_t c) { return int(std::clamp(c, 0, 16384) * 255 >> 14); };
  int a = mix(first->Color), start = 0;
  for (int k = 1; k < stops; ++k) {
    const CustomColorStruct* s = fill.GetStop(k);
    if (!s) break;
    // Positions scale to the last index: with 257 entries, 8192 lands on entry 128.
    int end = int(int64_t(std::clamp(s->Pos, 0, 16384)) * (n - 1) >> 14);
    // A stop placed before its predecessor moves up to it. The loop below then has no rounds, so
    // its division by end - start is not reached with 0, and the later colour replaces the earlier
    // one at that entry.
    end = std::max(end, start);
    int c = mix(s->Color);
    for (int j = start; j < end; ++j) table[size_t(j)] = uint8_t(a + (j - start) * (c - a) / (end - start));
    table[size_t(end)] = uint8_t(c);
    a = c;
    start = end;
  }
  for (int j = start + 1; j < n; ++j) table[size_t(j)] = uint8_t(a);
  return table;
}

// Gives the centre as fractions of the box, with 16384 as the whole. The clamp keeps it inside the
// box. An ox of 4096 with oy 0 gives 12288 and 8192 at orientation 0, but 8192 and 12288 at
// orientation 1, where the axes change places.
void GradientCentre(int32_t* fx, int32_t* fy, int orientation, int32_t ox, int32_t oy) {
  ox = std::clamp(ox, -8192, 8192);
  oy = std::clamp(oy, -8192, 8192);
  switch (orientation & 3) {
    case 0: *fx = 8192 + ox; *fy = 8192 - oy; break;
    case 1: *fx = oy + 8192; *fy = ox + 8192; break;
    case 2: *fx = 8192 - ox; *fy = oy + 8192; break;
    default: *fx = 8192 - oy; *fy = 8192 - ox; break;
  }
}

// One rectangle is enough for any outline, since the clip path pushed by DrawFill cuts it to
// shape.
void FillSolid(DeviceCONTEXT* context, uint32_t colour1, uint32_t, const FillSTRUCT& fill, const RECT&,
               const RECT& v) {
  if (context->PutRect) context->PutRect(context, v.left, v.top, v.right, v.bottom, ClampedMode(fill.WriteMode), colour1);
}

// The engine's own pattern route: the tile is painted span by span, anchored at the device
// origin; a colour of kNoColour leaves its pixels alone.
void ScanFillPattern(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                     const RECT&, const RECT& v) {
  int no = std::clamp(fill.PatternNo, 0, kPatternCount - 1);
  int sx = 1, sy = 1;
  if (context->flags & kDevUnclamped) {
    // Enlarges the tile with the resolution: 300 gives 1, 600 gives 2 and 1200 gives 4. Above that
    // the factor is kept even, so 2400 gives 8.
    auto scale = [](int r) { return r < 300 ? 1 : r <= 1200 ? (r + 150) / 300 : (r + 300) / 600 * 2; };
    sx = scale(context->xResolution);
    sy = scale(context->yResolution);
    if (context->orientation & 1) std::swap(sx, sy);
  }
  int m = std::max(sx, sy);
  const PatternBITMAP* bitmap = nullptr;
  int d = 1;
  // A bitmap drawn for triple or double size is preferred when the scale divides evenly and such a
  // bitmap exists. Dividing by d then takes its built-in enlargement out again: 24 bits at scale 6
  // with d 3 make a tile 48 pixels wide.
  if (m % 3 == 0 && (bitmap = GetPatternBitmap(no, 3))) d = 3;
  else if (m % 2 == 0 && (bitmap = GetPatternBitmap(no, 2))) d = 2;
  else bitmap = GetPatternBitmap(no, 1);
  int bitsWide = bitmap->bytesPerRow * 8;
  int tileW = std::max(1, bitsWide * sx / d), tileH = std::max(1, bitmap->rows * sy / d);
  int mode = ClampedMode(fill.WriteMode);
  // One tile row at a time as a bit per pixel, walked without divisions along the row.
  std::vector<uint8_t> rowBits(static_cast<size_t>(tileW));
  // The remainder in C++ keeps the sign of the left edge, so the tile width is added before a
  // second one: -3 with a tile of 8 gives column 5.
  const int startTx = ((v.left % tileW) + tileW) % tileW;
  if (mode == kModeCopy && colour1 != kNoColour && colour2 != kNoColour && context->PutSpan && context->PutImageBand) {
    // Both colours painted over what is there: whole rows of the tile go to the device as a
    // two-colour band, instead of one span for every run of a bit (runs of a pixel or two).
    GradientBAND band(context, v);
    // The row bytes are the pattern bits themselves, so entry 0 is the colour of clear bits and
    // entry 1 that of set bits.
    band.palette()[0] = colour2 & 0xFFFFFF;
    band.palette()[1] = colour1 & 0xFFFFFF;
    const int w = band.width();
    for (int y = v.top; y <= v.bottom; ++y) {
      // Counting from device row 0 rather than from the box makes neighbouring fills join without
      // a break. In a tile of 16 rows made from 8, row 5 reads bitmap row 2.
      int ty = ((y % tileH) + tileH) % tileH, by = ty * bitmap->rows / tileH;
      const uint8_t* source = bitmap->bits + size_t(by) * bitmap->bytesPerRow;
      for (int tx = 0; tx < tileW; ++tx) {
        int bx = tx * bitsWide / tileW;
        // The highest bit of a byte is the leftmost pixel.
        rowBits[size_t(tx)] = (source[bx / 8] >> (7 - bx % 8)) & 1;
      }
      uint8_t* row = band.NextRow();
      for (int i = 0, tx = startTx; i < w; ++i) {
        row[i] = rowBits[size_t(tx)];
        if (++tx == tileW) tx = 0;
      }
    }
    return;
  }
  // Other write modes, and patterns with a colour left out, go span by span, since a band would
  // paint every pixel in copy mode.
  if (!context->PutSpan) return;
  for (int y = v.top; y <= v.bottom; ++y) {
    int ty = ((y % tileH) + tileH) % tileH, by = ty * bitmap->rows / tileH;
    const uint8_t* source = bitmap->bits + size_t(by) * bitmap->bytesPerRow;
    for (int tx = 0; tx < tileW; ++tx) {
      int bx = tx * bitsWide / tileW;
      rowBits[size_t(tx)] = (source[bx / 8] >> (7 - bx % 8)) & 1;
    }
    int x = v.left, tx = startTx;
    while (x <= v.right) {
      int bit = rowBits[size_t(tx)], end = x;
      for (;;) {
        // The column advances before the test, so when the run ends tx already belongs to end + 1,
        // where the next run starts.
        if (++tx == tileW) tx = 0;
        if (end + 1 > v.right || rowBits[size_t(tx)] != bit) break;
        ++end;
      }
      uint32_t c = bit ? colour1 : colour2;
      if (c != kNoColour) context->PutSpan(context, x, end, y, mode, c);
      x = end + 1;
    }
  }
}

void FillPattern(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                 const RECT&, const RECT& v) {
  // With this combination of colours and mode the pattern is left out entirely, without a call to
  // the device.
  if ((colour2 & 0xFFFFFF) == 0xFFFFFF && colour1 == kNoColour && fill.WriteMode == 1) return;
  const PatternBITMAP* b = GetPatternBitmap(std::clamp(fill.PatternNo, 0, kPatternCount - 1), 1);
  context->FillPatternNative(&v, b->bytesPerRow * 8, b->rows, b->bytesPerRow, b->rows, b->bits,
                             ClampedMode(fill.WriteMode), colour2 & 0xFFFFFF, colour1);
}

void ScanGradientLinear(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                        const RECT& f, const RECT& v) {
  int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
  if (w == 0 && h == 0) return OneSpan(context, v, colour1);
  int32_t a = ReducedAngle(context, fill.Angle);
  double s, c;
  AngleSinCos(&s, &c, a);
  // The length of the box along the gradient, in pixels: 100 by 50 pixels give 100 at angle 0 and
  // 106 at 45 degrees.
  int64_t L = int64_t(std::abs(c) * double(w + 1) + std::abs(s) * double(h + 1) + 0.5);
  int N = GradientStepCount(fill.GetColorCount(), L);
  // Weighting each axis with the other one's resolution keeps the angle true on devices whose
  // pixels are not square.
  double cy = context->yResolution * c, sx = context->xResolution * s;
  double D = std::abs(cy) * double(w) + std::abs(sx) * double(h);
  // a box one pixel wide along the gradient has no run: D is 0 and every pixel is the start
  int64_t dx = D > 0 ? int64_t(double(int64_t(N - 1) << 19) * cy / D) : 0;
  int64_t dy = D > 0 ? int64_t(double(int64_t(N - 1) << 19) * sx / D) : 0;
  int q = a / 900000;
  int64_t off = 0, total = 0;
  // The quadrant decides at which corner the gradient starts. Subtracting off makes t 0 there, and
  // total is its value at the opposite corner. In quadrant 1, for example, the run goes from
  // bottom right to top left.
  switch (q) {
    case 0: off = 0; total = dx * w + dy * h; break;
    case 1: off = dx * w; total = dy * h - off; break;
    case 2: off = dx * w + dy * h; total = -off; break;
    default: off = dy * h; total = dx * w - off; break;
  }
  // The table size comes from total, so a negative run is turned round as a whole, with all four
  // signs together.
  if (total < 0) {
    dx = -dx;
    dy = -dy;
    off = -off;
    total = -total;
  }
  int64_t n = Round19(total) + 1;
  std::vector<uint8_t> table = InterpolateGradientStops(fill, int(std::min<int64_t>(n, kMaxGradientSteps + 1)));
  int64_t last = int64_t(table.size()) - 1;
  GradientBAND band(context, v, colour1, colour2);
  for (int y = v.top; y <= v.bottom; ++y) {
    uint8_t* row = band.NextRow();
    // Each row starts from its distance to the full box and then adds dx per pixel. The clamp
    // below catches steps that rounding puts outside the table.
    int64_t t = (int64_t(v.left) - f.left) * dx + (int64_t(f.bottom) - y) * dy - off;
    for (int x = v.left; x <= v.right; ++x, t += dx) row[x - v.left] = table[size_t(std::clamp<int64_t>(Round19(t), 0, last))];
  }
}

void ScanGradientRadial(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                        const RECT& f, const RECT& v) {
  int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
  // The ratio of the resolutions, rounded to a whole number of at least 1: 600 by 300 gives 2,
  // equal ones give 1.
  int64_t k = std::max<int64_t>(1, (2 * int64_t(context->xResolution) + context->yResolution) /
                                       (2 * std::max<int64_t>(1, context->yResolution)));
  int64_t left, top, ex, ey;
  // Extends the shorter side about its middle so that the rings are round. With k 1, a box of 200
  // by 100 pixels from 0,0 gets ex and ey 199 and top -50, which reaches beyond the box on
  // purpose.
  if (w + 1 > (h + 1) * k) {
    left = f.left;
    ex = w;
    ey = (w + 1) / k - 1;
    top = (int64_t(f.top) + f.bottom - ey) >> 1;
  } else {
    top = f.top;
    ey = h;
    ex = (h + 1) * k - 1;
    left = (int64_t(f.left) + f.right - ex) >> 1;
  }
  int32_t fx, fy;
  GradientCentre(&fx, &fy, context->orientation, fill.OX, fill.OY);
  // The radius goes to the farther side, so an off-centre gradient still covers everything: ex 199
  // with fx 8192 gives ox 99 and rx 100.
  int64_t ox = MulShift14(ex, fx), rx = std::max(ex - ox, ox), cx = left + ox;
  int64_t oy = MulShift14(ey, fy), ry = std::max(ey - oy, oy), cyc = top + oy;
  if (rx == 0 && ry == 0) return OneSpan(context, v, colour1);
  int N = GradientStepCount(fill.GetColorCount(), std::max(ry * k, rx));
  std::vector<uint8_t> table = InterpolateGradientStops(fill, N);
  // The distance to the farthest corner, which gets the outermost ring. Rings count outwards while
  // the table is read backwards, so its last entry is at the centre and its first at that corner.
  double R = std::sqrt(double(rx) * rx + double(ry * k) * (ry * k));
  GradientBAND band(context, v, colour1, colour2);
  const double ringsPerUnit = (N - 1) / R;
  for (int y = v.top; y <= v.bottom; ++y) {
    uint8_t* row = band.NextRow();
    double vy = double(y - cyc) * k;
    int x = v.left;
#if defined(__SSE2__)
    // Two columns at a time: the square roots are the cost, and the packed ones round each lane
    // exactly as the scalar ones below do (no fused multiply-add in either).
    const __m128d vy2 = _mm_set1_pd(vy * vy), scale = _mm_set1_pd(ringsPerUnit), half = _mm_set1_pd(0.5);
    // The intrinsic takes the high lane first, so the low lane holds column x and the high one x +
    // 1.
    __m128d dx = _mm_set_pd(double(int64_t(x) + 1 - cx), double(int64_t(x) - cx));
    const __m128d two = _mm_set1_pd(2.0);
    for (; x + 1 <= v.right; x += 2, dx = _mm_add_pd(dx, two)) {
      const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), vy2));
      const __m128d t = _mm_add_pd(_mm_mul_pd(d, scale), half);
      // Rings past 2^31 (never inside a fill's box) convert to INT32_MIN: the scalar route
      // below takes those columns.
      const __m128i r = _mm_cvttpd_epi32(t);
      const int32_t r0 = _mm_cvtsi128_si32(r), r1 = _mm_cvtsi128_si32(_mm_srli_si128(r, 4));
      // Leaves x where it is, so the scalar loop continues with this same pair. That loop also
      // takes the last column of an odd width.
      if (r0 < 0 || r1 < 0) break;
      row[x - v.left] = table[size_t(N - 1 - std::min<int64_t>(r0, N - 1))];
      row[x + 1 - v.left] = table[size_t(N - 1 - std::min<int64_t>(r1, N - 1))];
    }
#endif
    for (; x <= v.right; ++x) {
      double d = std::sqrt(double(x - cx) * (x - cx) + vy * vy);
      // the nearest ring; the distance is never negative
      int64_t ring = std::min<int64_t>(int64_t(d * ringsPerUnit + 0.5), N - 1);
      row[x - v.left] = table[size_t(N - 1 - ring)];
    }
  }
}

void ScanGradientConical(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                         const RECT& f, const RECT& v) {
  int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
  int32_t fx, fy;
  GradientCentre(&fx, &fy, context->orientation, fill.OX, fill.OY);
  int64_t cx = f.left + MulShift14(w, fx), cy = f.top + MulShift14(h, fy);
  int64_t half = std::max(1, GradientStepCount(fill.GetColorCount(), w + h + 2) / 2);
  // S steps make half a turn and 2 * S a full one, so the table needs S + 1 entries.
  int64_t S = 2 * half;
  int32_t a = ReducedAngle(context, fill.Angle);
  // Converts the angle to steps, rounded: a quarter turn of 900000 gives exactly half.
  int64_t start = (half * (a / 100) + 4500) / 9000;
  std::vector<uint8_t> table = InterpolateGradientStops(fill, int(S + 1));
  int64_t k = (2 * int64_t(context->xResolution) + context->yResolution) / (2 * std::max<int64_t>(1, context->yResolution));
  GradientBAND band(context, v, colour1, colour2);
  for (int y = v.top; y <= v.bottom; ++y) {
    uint8_t* row = band.NextRow();
    int64_t vy = (y - cy) * std::max<int64_t>(k, 1);
    for (int x = v.left; x <= v.right; ++x) {
      int64_t Q;
      // On the centre's own row the angle is either 0 or half a turn, which also settles the
      // centre pixel without an arctangent of two zeros.
      if (vy == 0) {
        Q = x <= cx ? S : 0;
      } else {
        double phi = std::atan2(double(std::llabs(vy)), double(x - cx));
        int64_t i = int64_t(phi / std::numbers::pi * double(S) + 0.5);
        // The arctangent covers half a turn only, since it is given the height without its sign;
        // rows above the centre take the other half.
        Q = vy > 0 ? i : 2 * S - i;
      }
      int64_t W = ((Q + S + start) % (2 * S) + 2 * S) % (2 * S);
      // The second half of the turn mirrors the first, so the colours run back and meet without a
      // seam: with S 256, position 300 reads entry 212.
      if (W > S) W = 2 * S - W;
      row[x - v.left] = table[size_t(W)];
    }
  }
}

void ScanGradientRectangular(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                             const RECT& f, const RECT& v) {
  int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
  if (w == 0 && h == 0) return OneSpan(context, v, colour1);
  int32_t fx, fy;
  GradientCentre(&fx, &fy, context->orientation, fill.OX, fill.OY);
  double cx = double(f.left + MulShift14(w, fx)), cy = double(f.top + MulShift14(h, fy));
  double rho = double(context->xResolution) / std::max(1, int(context->yResolution));
  double s, c;
  AngleSinCos(&s, &c, ReducedAngle(context, fill.Angle));
  // Corners relative to the centre, with y counted upwards as in the pixel loop.
  const double corners[4][2] = {{f.left - cx, cy - f.top}, {f.right - cx, cy - f.top},
                                {f.right - cx, cy - f.bottom}, {f.left - cx, cy - f.bottom}};
  // M is the greatest distance of a corner from the centre along either turned axis. It sets the
  // scale, so that this corner falls on step N - 1.
  double M = 0;
  for (const auto& p : corners)
    M = std::max({M, std::abs(p[0] * c + p[1] * rho * s), std::abs(p[0] * s - p[1] * rho * c)});
  M /= std::sqrt(c * c + s * s);
  if (M <= 0) return OneSpan(context, v, colour1);
  int N = GradientStepCount(fill.GetColorCount(), int64_t(M + 1.5));
  double C = double(int64_t(N - 1) << 19);
  // The steps per pixel along the two turned axes, in 19-bit fixed point. For a centred square of
  // 201 pixels at angle 0 with equal resolutions, M is 100, N is 101 and ax is exactly one step.
  int64_t ax = int64_t(C * c / M), ay = int64_t(rho * C * s / M);
  int64_t bx = int64_t(C * s / M), by = int64_t(-rho * C * c / M);
  auto uv = [&](double px, double py, int64_t* u, int64_t* vv) {
    *u = int64_t(px) * ax + int64_t(py) * ay;
    *vv = int64_t(px) * bx + int64_t(py) * by;
  };
  // Measured again with the truncated steps, so that the table fits the indices the pixels really
  // produce.
  int64_t len = 0;
  for (const auto& p : corners) {
    int64_t u, vv;
    uv(p[0], p[1], &u, &vv);
    len = std::max({len, Round19(std::llabs(u)), Round19(std::llabs(vv))});
  }
  std::vector<uint8_t> table = InterpolateGradientStops(fill, int(std::min<int64_t>(len + 1, kMaxGradientSteps + 1)));
  int64_t last = int64_t(table.size()) - 1;
  GradientBAND band(context, v, colour1, colour2);
  for (int y = v.top; y <= v.bottom; ++y) {
    uint8_t* row = band.NextRow();
    for (int x = v.left; x <= v.right; ++x) {
      int64_t u, vv;
      uv(x - cx, cy - y, &u, &vv);
      // The larger of the two distances makes the rings rectangular. Reading from the end puts the
      // last entry at the centre: with last 100, a distance of 30 steps reads entry 70.
      int64_t idx = std::clamp<int64_t>(last - Round19(std::max(std::llabs(u), std::llabs(vv))), 0, last);
      row[x - v.left] = table[size_t(idx)];
    }
  }
}

void DrawFill(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT* fill, const RECT* rect,
              const POINT* points, const BYTE* types, int count, int fillRule, const FixedXFORM* transform) {
  if (!fill || fill->Type < 1 || fill->Type > 8) return;
  POINT rectPath[4];
  BYTE rectTypes[4];
  bool engineRoute = context->flags & kDevEngineFills;
  // Types 4 to 7 on the engine route keep the rectangle when no warp is active. Otherwise it
  // becomes a four-point path, replacing any points given, and clips like any other outline.
  if (rect && (context->warpStack || fill->Type <= 3 || fill->Type == 8 || !engineRoute)) {
    RectToPath(rect->left, rect->top, rect->right, rect->bottom, 0, 0, nullptr, rectPath, rectTypes);
    points = rectPath;
    types = rectTypes;
    count = 4;
    fillRule = 0;
    rect = nullptr;
  }
  RECT fillBox{};
  // A kept rectangle alone sets the box; points given with it serve only as the clip.
  if (rect) {
    POINT c[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    if (context->transformKind != kTransformNone) TransformPoints(c, context->worldTransform, 2);
    context->LogicalToDevice(c, 2);
    fillBox = NormalizedRect({c[0].x, c[0].y, c[1].x, c[1].y});
  }
  bool pushed = false;
  if (points && count > 0) {
    // A failed push leaves nothing to pop, so the call ends here.
    if (!context->PushClipPath(points, types, count, fillRule, transform)) return;
    pushed = true;
    if (!rect) {
      // Mapping works in place, so the caller's points are copied first.
      std::vector<POINT> device(points, points + count);
      if (context->transformKind != kTransformNone) TransformPoints(device.data(), context->worldTransform, count);
      context->LogicalToDevice(device.data(), count);
      PathBounds(&fillBox, device.data(), device.size());
      if (count > 0 && fillBox.left > fillBox.right) fillBox = {device[0].x, device[0].y, device[0].x, device[0].y};
    }
  }
  RECT clip;
  // Read after the push, so that the new clip path counts as well.
  context->GetClipRect(&clip, 0);
  RECT visible = Intersect(clip, fillBox);
  // Edges are inclusive: equal ones still leave one pixel to paint.
  if (visible.right >= visible.left && visible.bottom >= visible.top) {
    // Stays null for the gradient types off the engine route. Nothing is painted then, but the
    // clip path is still popped below.
    FillHANDLER handler = nullptr;
    switch (fill->Type) {
      case kFillSolid: case kFillSolidToo: handler = &FillSolid; break;
      case kFillPattern: handler = engineRoute ? &ScanFillPattern : &FillPattern; break;
      case kFillPicture: handler = &FillImage; break;
      case kFillLinear: handler = engineRoute ? &ScanGradientLinear : nullptr; break;
      case kFillRadial: handler = engineRoute ? &ScanGradientRadial : nullptr; break;
      case kFillConical: handler = engineRoute ? &ScanGradientConical : nullptr; break;
      case kFillRectangular: handler = engineRoute ? &ScanGradientRectangular : nullptr; break;
      default: break;
    }
    if (handler) handler(context, colour1, colour2, *fill, fillBox, visible);
  }
  if (pushed) context->PopClipPath();
}
