/*
 * Works out how a glyph stands in its character cell, in two steps that share nothing but the
 * class number. GetCjkPunctuationOffset turns a character code and its text attributes into a
 * class and an offset. OrientGlyph then combines that class with the style's mirror and turn bits
 * into a matrix and reorders the cell's corner points to match. Neither step keeps state between
 * calls; the tables are constant.
 */
#include "graphics/gdi/glyphplacement.h"

namespace {

// Class flags (see GetCharClassFlags).
constexpr uint32_t kOpening = 0x02, kCompactAdjusted = 0x04, kVerticalMoved = 0x08,
                   kVerticalTurned = 0x10, kCentred = 0x40;
constexpr uint8_t kStyleVertical = 0x01, kStyleRotatedLatin = 0x02, kStyleMirrored = 0x40;
// The turn count fills bits 4 and 5 of the style, just below the mirror bit: style 0x20 gives
// (0x20 >> 4) & 3 = 2, a half turn.
constexpr int kStyleTurnShift = 4;

// Offsets are in 65536ths of the character size, with negative y upward: 0x3001 in vertical text
// moves 35289 / 65536, about 0.54 of the size, to the right and as far up.
struct OFFSET_ROW {
  uint16_t code;
  int32_t x, y;
};

// Compact layout 1: the punctuation that sits in a corner of a full-width cell.
constexpr OFFSET_ROW kCompactOffsets[] = {
    {0x3001, 17644, -17644}, {0x3002, 19661, -21173}, {0xFE50, 20669, -20669}, {0xFE51, 20669, -20669},
    {0xFE52, 22528, -22528}, {0xFE53, 22528, -22528}, {0xFE54, 21173, -7309},  {0xFE55, 21173, -7309},
    {0xFF1A, 21173, -7309},  {0xFF1B, 21173, -7309},  {0xFF01, 20236, 0},      {0xFF0C, 20165, -17644},
    {0xFF0E, 24702, -19661}, {0xFF1F, 15880, 0}};

// Vertical text: punctuation moved from the lower left to the upper right of the cell.
constexpr OFFSET_ROW kVerticalOffsets[] = {
    {0x2018, -39321, 39321}, {0x2019, 39321, 0},      {0x201C, -32768, 39321}, {0x201D, 32768, 0},
    {0x3001, 35289, -35289}, {0x3002, 39322, -42346}, {0x301D, 0, 32768},      {0x301F, 0, -32768},
    {0xFE50, 41338, -41338}, {0xFE51, 41338, -41338}, {0xFE52, 45056, -45056}, {0xFE53, 45056, -45056},
    {0xFF01, 33272, 0},      {0xFF0C, 40330, -35289}, {0xFF0E, 49404, -39322}, {0xFF1A, 42346, -14619},
    {0xFF1B, 42346, -14619}, {0xFF1F, 31760, 0}};
constexpr uint32_t kSmallKanaFirst = 0x3041, kSmallKanaLast = 0x30F6;
constexpr int32_t kSmallKanaX = 6553, kSmallKanaY = -13107;

template <size_t N>
const OFFSET_ROW* FindOffset(const OFFSET_ROW (&rows)[N], uint32_t code) {
  for (const OFFSET_ROW& r : rows)
    if (r.code == code) return &r;
  return nullptr;
}

// Layout 0 is neither compact nor proportional, so it gets none of the shifts tied to these two
// tests.
bool IsCompactLayout(const TextATTRIBUTES* a) { return a->layout == 1 || a->layout == 2; }
bool IsProportionalLayout(const TextATTRIBUTES* a) { return a->layout > 2; }

bool IsClosingBracket(uint32_t code) {
  // In this block the closing marks have odd codes and their opening partners the even code
  // before; 0x3013 is odd but no bracket.
  if (code >= 0x3009 && code <= 0x301B) return (code & 1) && code != 0x3013;
  return code == 0xFF09 || code == 0xFF3D || code == 0xFF5D;
}

// Proportional layouts close up the empty half of an opening or closing mark.
void ShiftProportional(uint32_t code, uint32_t f, int32_t* x) {
  // An opening mark replaces x, while the other cases add to what the caller has put there. 0x300D
  // and 0x300F must be tested before IsClosingBracket, which also accepts them and would shift
  // them by only 4608.
  if (f & kOpening) {
    *x = code <= 0x2FFF ? -32768 : (code == 0x300C || code == 0x300E) ? -22528 : -28160;
  } else if (f & kCentred) {
    *x += -16384;
  } else if (code == 0x300D || code == 0x300F) {
    *x += -10240;
  } else if (IsClosingBracket(code)) {
    *x += -4608;
  }
}

}  // namespace

int GetCjkPunctuationOffset(uint32_t code, const TextATTRIBUTES* a, int32_t offset[2]) {
  int32_t& x = offset[0];
  int32_t& y = offset[1];
  x = y = 0;
  const bool vertical = (a->style & kStyleVertical) != 0;
  // These ranges have no placement rules: they keep a zero offset and are simply turned on their
  // side in vertical text.
  if (code < 0x2000 || (code >= 0x2100 && code <= 0x2400) || (code >= 0xFF60 && code <= 0xFF9F))
    return vertical ? 1 : 0;
  const uint32_t f = GetCharClassFlags(code);
  if (a->layout == 1 && (f & kCompactAdjusted)) {
    if (const OFFSET_ROW* r = FindOffset(kCompactOffsets, code)) {
      x = r->x;
      y = r->y;
      // 0xFE50 and 0xFE51 go on with the compact offset in place, so in vertical text flagged
      // kVerticalMoved their row in kVerticalOffsets replaces it.
      if (code != 0xFE50 && code != 0xFE51) return int(PunctuationClass::kUpright);
    }
  }
  if (vertical) {
    if (f & kVerticalMoved) {
      // A turned colon or semicolon skips the vertical table; compact layouts move it by a quarter
      // of the size (16384 / 65536). In layout 1 a code flagged kCompactAdjusted has already
      // returned above.
      if ((code == 0xFF1A || code == 0xFF1B) && (a->style & kStyleRotatedLatin)) {
        x = IsCompactLayout(a) ? 16384 : 0;
        return int(PunctuationClass::kTurned);
      }
      if (const OFFSET_ROW* r = FindOffset(kVerticalOffsets, code)) {
        x = r->x;
        y = r->y;
      } else if (code >= kSmallKanaFirst && code <= kSmallKanaLast) {
        // The range spans large and small kana alike, so kVerticalMoved does the real selection.
        // The shift is about a tenth of the size right and a fifth up.
        x = kSmallKanaX;
        y = kSmallKanaY;
      }
    }
    // Tested before kVerticalTurned, so this mark is transposed even if that flag is set too.
    if (code == 0x30FC) return int(PunctuationClass::kTransposed);  // the long-vowel mark
    if (f & kVerticalTurned) {
      if (IsProportionalLayout(a)) ShiftProportional(code, f, &x);
      return int(PunctuationClass::kTurned);
    }
    if (IsProportionalLayout(a)) {
      // Upright marks close up along the column, hence y here where ShiftProportional changes x.
      // The shift adds to any offset from the table.
      if (f & kOpening) y += -32768;
      else if (f & kCentred) y += -16384;
    }
    return int(PunctuationClass::kUpright);
  }
  if (IsProportionalLayout(a)) ShiftProportional(code, f, &x);
  else if ((code == 0xFF1A || code == 0xFF1B) && (a->style & kStyleRotatedLatin)) x = 16384;
  return int(PunctuationClass::kUpright);
}

// The order is class matrix, mirror, quarter turns, corners. Class 1 maps (x, y) to (-y, x), so
// the top-left corner (-1, -1) lands on (1, -1) and corners[1] receives cornerPoints[0].
void OrientGlyph(int m[4], int punctuationClass, uint8_t style, POINT corners[4], const POINT cornerPoints[4]) {
  static constexpr int kClassMatrix[3][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {0, 1, 1, 0}};
  const int c = punctuationClass >= 0 && punctuationClass <= 2 ? punctuationClass : 0;
  for (int i = 0; i < 4; ++i) m[i] = kClassMatrix[c][i];
  if (style & kStyleMirrored) {
    // Negating the first pair flips the glyph's own x before the class turn applies, so a turned
    // glyph is mirrored along its own width.
    m[0] = -m[0];
    m[1] = -m[1];
  }
  // A quarter turn is the turn of class 1: (x, y) becomes (-y, x) in each column.
  for (int t = (style >> kStyleTurnShift) & 3; t > 0; --t) {
    // All four old entries are needed while the new ones are written. Class 1 with three more
    // turns comes back to the identity.
    const int a = m[0], b = m[1], cc = m[2], d = m[3];
    m[0] = -b;
    m[1] = a;
    m[2] = -d;
    m[3] = cc;
  }
  // The cell's corners about its centre, in the order top-left, top-right, bottom-right,
  // bottom-left; the orientation sends corner k to the place whose signs its image has.
  static constexpr int kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; ++k) {
    const int x = kCorner[k][0] * m[0] + kCorner[k][1] * m[2];
    const int y = kCorner[k][0] * m[1] + kCorner[k][1] * m[3];
    // The matrix only swaps and negates axes, so each corner matches exactly one place and all
    // four corners are filled. The two arrays must not overlap, since places are written before
    // later points are read.
    for (int j = 0; j < 4; ++j)
      if (kCorner[j][0] == x && kCorner[j][1] == y) corners[j] = cornerPoints[k];
  }
}
