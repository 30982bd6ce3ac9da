/*
 * Packs PANOSE digits into one number and compares such numbers. GetFontIdFromPanose multiplies
 * the digits up and SplitFontId divides them out again, so the radices in the two must stay equal.
 * FontIdSimilarity grades two ids by their digits, while IsCloserFontId compares raw bit fields,
 * which do not line up with the digits below the serif class.
 */
#include "graphics/gdi/fontid.h"

#include <cstdlib>

namespace {

// Place values of the digits below the serif class (mixed radix 8, 8, 7, 10, 14, 12, 32).
constexpr uint32_t kWeightPlace = 24084480, kProportionPlace = 3010560, kContrastPlace = 376320,
                   kStrokePlace = 53760, kArmPlace = 5376, kLetterformPlace = 384, kMidlinePlace = 32;

// A PANOSE digit d - 2 when d lies in lo..hi, else the fallback.
int Digit(uint8_t d, int lo, int hi, int fallback) { return d >= lo && d <= hi ? d - 2 : fallback; }

}  // namespace

// The default 0x05FF0D2A splits into 0, 4, 1, 3, 2, 3, 0, 1, 2, 0.
void SplitFontId(uint32_t id, int d[kFontIdDigits]) {
  uint32_t v = id & 0x0FFFFFFF;
  d[0] = int(id >> 28);
  d[1] = int(v / kWeightPlace);
  d[2] = int(v / kProportionPlace % 8);
  d[3] = int(v / kContrastPlace % 8);
  d[4] = int(v / kStrokePlace % 7);
  d[5] = int(v / kArmPlace % 10);
  d[6] = int(v / kLetterformPlace % 14);
  d[7] = int(v / kMidlinePlace % 12);
  d[8] = int(v % 32 / 5);
  d[9] = int(v % 32 % 5);
}

uint32_t GetFontIdFromPanose(const uint8_t panose[10]) {
  uint8_t p[10];
  for (int i = 0; i < 10; ++i) p[i] = panose[i];
  if (p[0] >= 3 && p[0] <= 5) {
    // Script, decorative and pictorial families recast as a text face.
    const uint8_t family = p[0], serif = p[1], weight = p[2], proportion = p[3], contrast = p[4],
                  stroke = p[5], arm = p[6], letterform = p[7], midline = p[8];
    const bool serifDigit = serif >= 2 && serif <= 15;
    p[1] = 17;
    // Family 4 with serif 10 gives weight 5 + 1 = 6 here and proportion 8 % 7 + 2 = 3 below, so
    // the pair keeps both family and serif; proportion 9 marks a serif out of range.
    p[2] = uint8_t(3 * family - 7 + (serifDigit ? (serif - 2) / 7 : 0));
    p[3] = uint8_t(serifDigit ? (serif - 2) % 7 + 2 : 9);
    p[4] = uint8_t(weight <= 1 ? 6 : weight == 2 ? 2 : weight > 10 ? 9 : weight - 1);
    p[5] = uint8_t(proportion > 2 ? proportion - 1 : proportion);
    p[6] = contrast;
    p[7] = stroke;
    p[8] = arm;
    p[9] = uint8_t((letterform < 9 ? 2 : 5) + (midline + 1) % 3);
  }
  // A weight byte past the PANOSE range (2..11) would carry into the serif bits: it counts as
  // unknown, like one below it.
  const uint32_t w = uint32_t(Digit(p[2], 2, 11, 9));
  // The fallbacks are already digit values, with the 2 taken off. The largest weight, 9, keeps the
  // sum at 240844799 or less, below bit 28 where the serif class starts.
  const uint32_t id = ((((((w * 8 + uint32_t(Digit(p[3], 2, 9, 4))) * 8 + uint32_t(Digit(p[4], 2, 9, 4))) * 7 +
                          uint32_t(Digit(p[5], 2, 8, 3))) * 10 + uint32_t(Digit(p[6], 2, 11, 5))) * 14 +
                        uint32_t(Digit(p[7], 2, 15, 7))) * 12 + uint32_t(Digit(p[8], 2, 13, 6))) * 32 +
                      uint32_t(p[9] >= 2 && p[9] <= 7 ? 5 * p[9] - 10 : 25);
  // The recast byte 17 gives class 15; bytes 0 and 1 give 14.
  const uint32_t serif = p[1] > 1 ? uint32_t(p[1] - 2) & 0xF : 0xE;
  return id | serif << 28;
}

int FontIdSimilarity(uint32_t a, uint32_t wanted) {
  int x[kFontIdDigits], y[kFontIdDigits];
  SplitFontId(a, x);
  SplitFontId(wanted, y);
  if (x[0] != y[0]) return 0;
  if (x[1] != y[1]) return 1;
  if (x[2] != y[2]) return x[2] / 4 == y[2] / 4 ? 2 : 1;
  static constexpr int kLevelOfDigit[4] = {4, 5, 6, 7};  // contrast, stroke, arm, letterform
  int level = 3;
  for (int i = 0; i < 4 && x[3 + i] == y[3 + i]; ++i) level = kLevelOfDigit[i];
  return level;
}

// Fields are weighed from the top down and the first unequal distance decides. A full tie returns
// true, so this is not the strict ordering std::sort needs.
bool IsCloserFontId(uint32_t a, uint32_t b, uint32_t wanted) {
  const bool aTop = (a >> 26) == (wanted >> 26), bTop = (b >> 26) == (wanted >> 26);
  if (aTop != bTop) return aTop;
  auto field = [](uint32_t v, int shift, uint32_t mask) { return int64_t((v >> shift) & mask); };
  static constexpr int kFields[5][2] = {{24, 0xFF}, {20, 0xF}, {16, 0xF}, {12, 0xF}, {8, 0xF}};
  for (const auto& f : kFields) {
    const int64_t da = std::llabs(field(a, f[0], uint32_t(f[1])) - field(wanted, f[0], uint32_t(f[1])));
    const int64_t db = std::llabs(field(b, f[0], uint32_t(f[1])) - field(wanted, f[0], uint32_t(f[1])));
    if (da != db) return da < db;
  }
  return std::llabs(int64_t(a) - int64_t(wanted)) <= std::llabs(int64_t(b) - int64_t(wanted));
}
