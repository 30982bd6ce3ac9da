/*
 * Converts colour records between RGB words, CMYK words, screen colours and the grey of one
 * printing plate. A plate grey is a light level: 255 is no ink, 0 full ink. Black removal for RGB
 * input comes from one shared state, held by Black() and replaced by SetBlackGeneration, so a new
 * curve changes the later conversions that read it. Record plates use the record's own inks unless
 * its form is RGB only; picture rows and single engine colours start from RGB.
 */
#include "text/colour_record.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ColorRECORD Rec(uint16_t mode, uint16_t r, uint16_t g, uint16_t b, uint16_t c, uint16_t m, uint16_t y,
                          uint16_t k) {
  return ColorRECORD{mode, r, g, b, c, m, y, k};
}

// curve serves the 16-bit conversion in RGBToCMYK and light the 8-bit plates. Both must come from
// the same value, so the state is replaced as a whole. light[m] is 255 minus the black ink for a
// colour whose brightest channel is m.
struct BlackGENERATION {
  double curve = 1.0;
  std::array<uint8_t, 256> light{};
  uint8_t blackPixel = 85;
};

double Curve(double c, double x) { return std::clamp(x * (c * x * x + 1.0 - c), 0.0, 1.0); }

// A value of 256 gives curve 0, where black equals the full darkness x; 128 gives curve 1, where
// black is x cubed. Smaller positive values are steeper and keep black out of all but the darkest
// colours.
BlackGENERATION BuildBlackGeneration(int a) {
  BlackGENERATION bg;
  // 0 would divide by zero: it stands for the steepest curve.
  bg.curve = a == 0 ? 1e10 : double(256 - a) / double(a);
  // i is the darkness, so the entry is stored at brightness 255 - i. With curve 1, i = 128 gives
  // 255 x 0.1265 = 32.25, rounded to 32, and light[127] becomes 223. The ends stay fixed:
  // light[255] is 255 and light[0] is 0.
  for (int i = 0; i < 256; ++i)
    bg.light[size_t(255 - i)] = uint8_t(255 - int(std::trunc(255.0 * Curve(bg.curve, i / 255.0) + 0.5)));
  // With curve 1 this is 255 - 170 = 85; with curve 0 it is 255, no coloured ink under black.
  bg.blackPixel = uint8_t(255 - int(std::trunc(255.0 * bg.curve / (bg.curve + 0.5) + 0.5)));
  return bg;
}

// Built on first use with the start-up value, so no static initialiser order matters.
BlackGENERATION& Black() {
  static BlackGENERATION state = BuildBlackGeneration(128);
  return state;
}

uint8_t High(uint16_t w) { return uint8_t(w >> 8); }
uint32_t WinRGB(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
// Copies v into all three bytes, which needs v at most 255: a larger value would carry into the
// next byte.
uint32_t Grey(uint32_t v) { return v * 0x010101u; }

// channel x 255 / light, the light of the colour's brightest channel. A light of 0 (every bit
// of light taken by black, as a black-generation value of 0 does) leaves no ink on the plate.
uint32_t PlateQuotient(uint32_t channel, uint8_t light) {
  if (light == 0) return 255;
  // While light[m] is at least m the quotient stays within 255. The limit covers curves that
  // remove more than the full darkness, whose result would otherwise wrap when narrowed to a byte.
  return std::min<uint32_t>(channel * 255u / light, 255u);
}

// Strides are byte distances between row starts and are signed, so either image may run bottom up.
// Greys get no special treatment here: at the start-up curve a pixel of 127, 127, 127 gives 127 x
// 255 / 223 = 145 on each colour plate, where SeparationGrey would give white.
template <int Channel>
void SeparationRow(uint8_t* d, const uint8_t* s, int width, ptrdiff_t ss, ptrdiff_t ds, int rows) {
  const BlackGENERATION& bg = Black();
  for (int row = 0; row < rows; ++row, s += ss, d += ds) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = s + 3 * x;  // blue, green, red
      uint8_t m = std::max({px[0], px[1], px[2]});
      if constexpr (Channel == 3) {
        d[x] = bg.light[m];
      } else {
        // light[0] is 0, so the quotient would leave a pure black pixel without coloured ink; the
        // separate level puts some under the black. Index 2 - Channel turns red, green, blue order
        // into the row's blue, green, red.
        d[x] = m == 0 ? bg.blackPixel : uint8_t(PlateQuotient(px[2 - Channel], bg.light[m]));
      }
    }
  }
}

// Engine form: red in bits 16-23, blue in bits 0-7. Channel 0 red, 1 green, 2 blue, 3 black.
template <int Channel>
uint32_t SeparationGrey(uint32_t colour) {
  uint8_t r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
  // Neutral colours print with black ink alone, so the curve is bypassed and the black plate gets
  // the colour unchanged.
  if (r == g && g == b) return Channel == 3 ? colour : 0xFFFFFFu;
  uint8_t m = std::max({r, g, b});
  const uint8_t light = Black().light[m];
  if constexpr (Channel == 3) return Grey(light);
  const uint8_t channel = Channel == 0 ? r : Channel == 1 ? g : b;
  return Grey(PlateQuotient(channel, light));
}

// Channel as above; ink is the plate's CMYK word.
uint32_t RecordPlate(const ColorRECORD& rec, int channel, uint16_t ink) {
  uint32_t v;
  if (ColorForm(rec) != kColorFormRGB) {
    // Turns 16-bit ink into 8-bit light, rounded to nearest: ink 0 gives 255, 0x7FFF gives 32896 /
    // 257 = 128, 0xFFFF gives 0. A record holding both forms comes here too, so its RGB words
    // don't affect the plates.
    v = ((0xFFFFu - ink) + 128u) / 257u;
  } else {
    uint8_t r = High(rec.r), g = High(rec.g), b = High(rec.b);
    bool flat = r == g && g == b;
    uint8_t m = std::max({r, g, b});
    if (channel == 3) {
      v = flat ? r : Black().light[m];
    } else {
      uint8_t c = channel == 0 ? r : channel == 1 ? g : b;
      v = flat ? 255u : PlateQuotient(c, Black().light[m]);
    }
  }
  // An overprinting colour leaves a plate alone where it has no ink there, so what lies beneath
  // stays. Overprinting black is thus drawn on plate 4 only. A record without ink on any plate is
  // still painted white, or it would vanish altogether.
  if (v == 255 && IsColorOverprint(rec) && ColorRecordHasInk(rec)) return kColorNotDrawn;
  return Grey(v);
}

}  // namespace

// Positions serve as colour numbers, so the order must stay. Records 0 and 1 are equal, as are 14
// and 28; FindStandardColor answers the lower number for them.
const std::array<ColorRECORD, kStandardColorCount> kStandardColors = {{
    Rec(0x0200, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black
    Rec(0x0200, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black
    Rec(0x0200, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000),  // white
    Rec(0x0200, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0x0000),  // red
    Rec(0x0200, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000),  // green
    Rec(0x0200, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000),  // blue
    Rec(0x0200, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000),  // cyan
    Rec(0x0200, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0x0000),  // magenta
    Rec(0x0200, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0x0000),  // yellow
    Rec(0x0200, 0x8000, 0x8000, 0x8000, 0x0000, 0x0000, 0x0000, 0x7FFF),  // half grey
    Rec(0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000),  // white, RGB only
    Rec(0x0100, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000),  // no ink, CMYK only
    Rec(0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black, RGB only
    Rec(0x0100, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black, CMYK only
    Rec(0x0220, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black, overprinting
    Rec(0x0200, 0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF),  // all four inks
    Rec(0x0000, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0x0000),  // red, RGB only
    Rec(0x0000, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000),  // green, RGB only
    Rec(0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000),  // blue, RGB only
    Rec(0x0100, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000),  // cyan, CMYK only
    Rec(0x0100, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0x0000),  // magenta, CMYK only
    Rec(0x0100, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0x0000),  // yellow, CMYK only
    Rec(0x0100, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0x0000),  // red, CMYK only
    Rec(0x0100, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000),  // green, CMYK only
    Rec(0x0100, 0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000),  // blue, CMYK only
    Rec(0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000),  // cyan, RGB only
    Rec(0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0x0000),  // magenta, RGB only
    Rec(0x0000, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0x0000),  // yellow, RGB only
    Rec(0x0220, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF),  // black, overprinting
}};

std::array<uint16_t, 8> ColorRecordWords(const ColorRECORD& r) { return {r.mode, r.r, r.g, r.b, r.c, r.m, r.y, r.k}; }

ColorRECORD ColorRecordFromWords(const uint16_t w[8]) { return Rec(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]); }

void StoreColorRecord(const ColorRECORD& r, uint8_t out[16]) {
  auto words = ColorRecordWords(r);
  for (size_t i = 0; i < words.size(); ++i) {
    out[2 * i] = uint8_t(words[i]);
    out[2 * i + 1] = uint8_t(words[i] >> 8);
  }
}

// Building each word from bytes keeps the stored form independent of the machine's byte order and
// of the buffer's alignment.
ColorRECORD LoadColorRecord(const uint8_t in[16]) {
  uint16_t w[8];
  for (int i = 0; i < 8; ++i) w[i] = uint16_t(in[2 * i] | (in[2 * i + 1] << 8));
  return ColorRecordFromWords(w);
}

int FindStandardColor(const ColorRECORD& r) {
  for (size_t i = 0; i < kStandardColors.size(); ++i)
    if (kStandardColors[i] == r) return int(i);
  return -1;
}

// A record with both forms shows its RGB words on screen, though its plates use the inks.
uint32_t ColorRecordToRGB(const ColorRECORD& r) {
  if (r.mode & 0x0100) return CMYKToRGB(r.c, r.m, r.y, r.k);
  return WinRGB(High(r.r), High(r.g), High(r.b));
}

// Compares only the words the form gives meaning to, so two RGB-only records with different ink
// words are equal here but not under operator==. The overprint bits are part of the mode and must
// match.
int ColorRecordEquals(const ColorRECORD& a, const ColorRECORD& b) {
  if (a.mode != b.mode) return 0;
  // Must come before the form test, because 0xFFFF also has both form bits set and would pass for
  // a style reference.
  if (a.mode == kColorModeNone) return 1;
  uint16_t form = ColorForm(a);
  if (form == kColorFormStyle) return a.r == b.r && a.g == b.g;
  if (!(a.mode & 0x0100) && (a.r != b.r || a.g != b.g || a.b != b.b)) return 0;
  if (form != kColorFormRGB && (a.c != b.c || a.m != b.m || a.y != b.y || a.k != b.k)) return 0;
  return 1;
}

// The whole record is replaced, mode included, so an overprint setting on the reference gives way
// to that of the source.
void ColorRecordReplace(uint32_t styleId, ColorRECORD* destination, const ColorRECORD& source) {
  if (ColorForm(*destination) == kColorFormStyle && ColorStyleId(*destination) == styleId) *destination = source;
}

int ColorRecordHasInk(const ColorRECORD& r) {
  if (ColorForm(r) != kColorFormRGB) return (r.c | r.m | r.y | r.k) != 0;
  return !(r.r == 0xFFFF && r.g == 0xFFFF && r.b == 0xFFFF);
}

// Bit 31 marks ink keys and bit 30 overprint, so the two kinds can't collide. Each ink keeps its
// top 7 bits: the standard half grey gives 0x8000003F. Records differing only in the dropped low
// bits share a key.
uint32_t ColorRecordKey(const ColorRECORD& r) {
  uint32_t key = IsColorOverprint(r) ? 1u << 30 : 0;
  if (ColorForm(r) != kColorFormRGB)
    return key | (1u << 31) | (uint32_t(r.c >> 9) << 21) | (uint32_t(r.m >> 9) << 14) | (uint32_t(r.y >> 9) << 7) |
           uint32_t(r.k >> 9);
  return key | WinRGB(High(r.r), High(r.g), High(r.b));
}

void RGBToColorRecord(uint32_t colour, ColorRECORD* out) {
  *out = ColorRECORD{};
  // The byte goes into the high half, where High() finds it again, so ColorRecordToRGB returns the
  // same colour.
  out->r = uint16_t((colour & 0xFF) << 8);
  out->g = uint16_t(((colour >> 8) & 0xFF) << 8);
  out->b = uint16_t(((colour >> 16) & 0xFF) << 8);
}

void CMYKToRGBWords(uint16_t* r, uint16_t* g, uint16_t* b, uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  auto one = [k](uint16_t ink) -> uint16_t {
    // Ink covers only the light that black leaves. The largest product, 0xFFFF squared, still fits
    // 32 bits. Ink and k both 0x8000 give 16383 + 32768 = 49151, hence the channel 0x4000.
    uint32_t x = uint32_t(ink) * (0xFFFFu - k) / 0xFFFFu + k;
    return x < 0xFFFF ? uint16_t(0xFFFF - x) : 0;
  };
  *r = one(c);
  *g = one(m);
  *b = one(y);
}

uint32_t CMYKToRGB(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  uint16_t r, g, b;
  CMYKToRGBWords(&r, &g, &b, c, m, y, k);
  return WinRGB(High(r), High(g), High(b));
}

// Greys become pure black in a straight line, without the curve. Otherwise the curve sets k from
// the brightest channel, and the inks are scaled to the light f that remains, which CMYKToRGBWords
// undoes. At the start-up curve, r = 32767 with g and b 0 gives k 8192, f 57343, c 28087 and m and
// y 65535; converting back returns 32767.
void RGBToCMYK(uint16_t* c, uint16_t* m, uint16_t* y, uint16_t* k, uint16_t r, uint16_t g, uint16_t b) {
  if (r == g && g == b) {
    *c = *m = *y = 0;
    *k = uint16_t(0xFFFF - r);
    return;
  }
  uint16_t top = std::max({r, g, b});
  uint32_t black = uint32_t(std::trunc(65535.0 * BlackGenerationCurve((0xFFFF - top) / 65535.0) + 0.5));
  *k = uint16_t(black);
  uint32_t f = 0xFFFFu - black;
  // The brightest channel is above 0 here, so f is too (the curve never passes x).
  if (f == 0) f = 1;
  *c = uint16_t(0xFFFFu - uint32_t(r) * 0xFFFFu / f);
  *m = uint16_t(0xFFFFu - uint32_t(g) * 0xFFFFu / f);
  *y = uint16_t(0xFFFFu - uint32_t(b) * 0xFFFFu / f);
}

uint32_t ColorRecordPlateC(const ColorRECORD& r) { return RecordPlate(r, 0, r.c); }
uint32_t ColorRecordPlateM(const ColorRECORD& r) { return RecordPlate(r, 1, r.m); }
uint32_t ColorRecordPlateY(const ColorRECORD& r) { return RecordPlate(r, 2, r.y); }
uint32_t ColorRecordPlateK(const ColorRECORD& r) { return RecordPlate(r, 3, r.k); }

double BlackGenerationCurve(double x) { return Curve(Black().curve, x); }

// The state is shared and changed without a lock. Set it before the first plate of a job, since
// plates made with different curves don't add up to the same colours.
void SetBlackGeneration(int a) { Black() = BuildBlackGeneration(a); }

void InitBlackGeneration() { SetBlackGeneration(128); }

uint8_t BlackGenerationLight(uint8_t m) { return Black().light[m]; }

uint8_t BlackPixelLight() { return Black().blackPixel; }

void SeparationRowCyan(uint8_t* d, const uint8_t* s, int w, ptrdiff_t ss, ptrdiff_t ds, int rows) {
  SeparationRow<0>(d, s, w, ss, ds, rows);
}
void SeparationRowMagenta(uint8_t* d, const uint8_t* s, int w, ptrdiff_t ss, ptrdiff_t ds, int rows) {
  SeparationRow<1>(d, s, w, ss, ds, rows);
}
void SeparationRowYellow(uint8_t* d, const uint8_t* s, int w, ptrdiff_t ss, ptrdiff_t ds, int rows) {
  SeparationRow<2>(d, s, w, ss, ds, rows);
}
void SeparationRowBlack(uint8_t* d, const uint8_t* s, int w, ptrdiff_t ss, ptrdiff_t ds, int rows) {
  SeparationRow<3>(d, s, w, ss, ds, rows);
}
uint32_t SeparationGreyC(uint32_t colour) { return SeparationGrey<0>(colour); }
uint32_t SeparationGreyM(uint32_t colour) { return SeparationGrey<1>(colour); }
uint32_t SeparationGreyY(uint32_t colour) { return SeparationGrey<2>(colour); }
uint32_t SeparationGreyK(uint32_t colour) { return SeparationGrey<3>(colour); }
uint32_t SeparationGreyIdentity(uint32_t colour) { return colour; }

// Entry 0 is null, so a caller must not call through it for plate 0; the colour table below can be
// called for every index. Both follow plate order, one above the template's channel number.
const std::array<SeparationRowPROC, kPlateCount + 1> kSeparationRowConverters = {
    nullptr, &SeparationRowCyan, &SeparationRowMagenta, &SeparationRowYellow, &SeparationRowBlack};
const std::array<SeparationGreyPROC, kPlateCount + 1> kSeparationGreyConverters = {
    &SeparationGreyIdentity, &SeparationGreyC, &SeparationGreyM, &SeparationGreyY, &SeparationGreyK};
