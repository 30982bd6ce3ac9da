/*
 * Applies ternary raster operations to one row of 32-bit pixels, combining destination, source and
 * an 8-pixel pattern. SelectRop3Row maps an operation index to a dedicated row function, or to the
 * generic one, which evaluates the index for each pixel. All share one signature, so a caller can
 * choose once and run the result for every row; functions leave the arguments they don't need
 * unnamed.
 */
#include "platform/gdi/rop3.h"

#include <cstring>

namespace platform {

namespace {

// Each stored result is limited to the low 24 bits, so the top byte ends up zero even after an
// inversion has set it.
constexpr Pixel32 kColourBits = 0x00FFFFFF;

// The pattern is solid when its 8 pixels are equal; then the fast paths need no phase.
bool PatternIsSolid(const Pixel32* pattern) {
  for (int i = 1; i < 8; ++i)
    if (pattern[i] != pattern[0]) return false;
  return true;
}

void RowSrcCopy(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  // The row is read and written left to right, so within one buffer the destination must not start
  // inside the source's span to the right of its first pixel, or later reads would see pixels
  // already written.
  for (int i = 0; i < n; ++i) d[i] = s[i] & kColourBits;
}
void RowNotSrcCopy(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = ~s[i] & kColourBits;
}
void RowSrcAnd(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = (d[i] & s[i]) & kColourBits;
}
void RowSrcPaint(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = (d[i] | s[i]) & kColourBits;
}
void RowSrcInvert(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = (d[i] ^ s[i]) & kColourBits;
}
void RowSrcErase(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = (s[i] & ~d[i]) & kColourBits;
}
void RowNotSrcErase(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = ~(d[i] | s[i]) & kColourBits;
}
void RowMergePaint(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = (~s[i] | d[i]) & kColourBits;
}
void RowBlackness(uint8_t, Pixel32* d, const Pixel32*, const Pixel32*, int, int n) {
  std::memset(d, 0, size_t(n) * sizeof(Pixel32));
}
void RowWhiteness(uint8_t, Pixel32* d, const Pixel32*, const Pixel32*, int, int n) {
  // White is the colour mask itself rather than all ones, which keeps the top byte zero.
  for (int i = 0; i < n; ++i) d[i] = kColourBits;
}
void RowDstInvert(uint8_t, Pixel32* d, const Pixel32*, const Pixel32*, int, int n) {
  for (int i = 0; i < n; ++i) d[i] = ~d[i] & kColourBits;
}
void RowPatCopy(uint8_t, Pixel32* d, const Pixel32*, const Pixel32* p, int phase, int n) {
  if (PatternIsSolid(p)) {
    const Pixel32 c = p[0] & kColourBits;
    for (int i = 0; i < n; ++i) d[i] = c;
    return;
  }
  // The phase is the pattern column under the first pixel, and the mask wraps it: phase 6 reads
  // columns 6, 7, 0, 1 and so on.
  for (int i = 0; i < n; ++i) d[i] = p[(phase + i) & 7] & kColourBits;
}
void RowPatInvert(uint8_t, Pixel32* d, const Pixel32*, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) d[i] = (d[i] ^ p[(phase + i) & 7]) & kColourBits;
}
void RowMergeCopy(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) d[i] = (s[i] & p[(phase + i) & 7]) & kColourBits;
}
void RowPatPaint(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) d[i] = (p[(phase + i) & 7] | ~s[i] | d[i]) & kColourBits;
}
// The three selecting operations: one operand picks, bit by bit, between the other two.
// 0xB8 = S ? D : P (the colour-key fill of 1-bpp bands).
void RowSelectDstOrPat(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) {
    // A white source pixel keeps the destination and a black one takes the pattern; mixed bits
    // choose separately.
    const Pixel32 m = s[i];
    d[i] = ((d[i] & m) | (p[(phase + i) & 7] & ~m)) & kColourBits;
  }
}
// 0xE2 = S ? P : D.
void RowSelectPatOrDst(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) {
    const Pixel32 m = s[i];
    d[i] = ((p[(phase + i) & 7] & m) | (d[i] & ~m)) & kColourBits;
  }
}
// 0xAC = P ? D : S (a picture through a fade brush).
void RowSelectDstOrSrc(uint8_t, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i) {
    // The pattern is the selector here: its white pixels keep the destination, its black ones let
    // the source through.
    const Pixel32 m = p[(phase + i) & 7];
    d[i] = ((d[i] & m) | (s[i] & ~m)) & kColourBits;
  }
}

}  // namespace

// Works for any index, and a null source reads as 0, which suits operations that take no source.
// The dedicated functions that use a source read it without this test.
void Rop3RowGeneric(uint8_t index, Pixel32* d, const Pixel32* s, const Pixel32* p, int phase, int n) {
  for (int i = 0; i < n; ++i)
    d[i] = Rop3Apply(index, p[(phase + i) & 7], s ? s[i] : 0, d[i]) & kColourBits;
}

Rop3RowFn SelectRop3Row(uint8_t index) {
  // Bit number P * 4 + S * 2 + D of the index is the result for those three input bits. 0xCC has
  // bits 2, 3, 6 and 7 set, exactly those where S is 1, so it copies the source. A new case must
  // match this table, since the generic function would otherwise give a different picture.
  switch (index) {
    case 0xCC: return RowSrcCopy;
    case 0x33: return RowNotSrcCopy;
    case 0x88: return RowSrcAnd;
    case 0xEE: return RowSrcPaint;
    case 0x66: return RowSrcInvert;
    case 0x44: return RowSrcErase;
    case 0x11: return RowNotSrcErase;
    case 0xBB: return RowMergePaint;
    case 0x00: return RowBlackness;
    case 0xFF: return RowWhiteness;
    case 0x55: return RowDstInvert;
    case 0xF0: return RowPatCopy;
    case 0x5A: return RowPatInvert;
    case 0xC0: return RowMergeCopy;
    case 0xFB: return RowPatPaint;
    case 0xB8: return RowSelectDstOrPat;
    case 0xE2: return RowSelectPatOrDst;
    case 0xAC: return RowSelectDstOrSrc;
    default: return Rop3RowGeneric;
  }
}

}  // namespace platform
