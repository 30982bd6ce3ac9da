// The bundled bitmaps, drawn here from a few shapes: the handle-band and scroll-bar patterns,
// the scroll-bar cells, the button glyphs, the missing-picture placeholder and the seven fade
// patterns of transitions.

#include <cstdlib>

#include "platform/resources.h"

namespace platform {

namespace {

constexpr Pixel32 kBlack = 0x000000, kWhite = 0xFFFFFF, kFace = 0xC0C0C0, kShadow = 0x808080, kLight = 0xFFFFFF;

// The 8x8 ordered-dither thresholds (0..63) that give the fade patterns even coverage.
constexpr int kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

void FillBox(Surface& s, int x0, int y0, int x1, int y1, Pixel32 c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) s.set(x, y, c);
}

// A raised (or, pressed, sunken) 18x18 button cell at (x0, y0).
void Cell(Surface& s, int x0, int y0, bool pressed) {
  FillBox(s, x0, y0, x0 + 18, y0 + 18, kFace);
  const Pixel32 topLeft = pressed ? kShadow : kLight, bottomRight = pressed ? kLight : kShadow;
  for (int i = 0; i < 18; ++i) {
    s.set(x0 + i, y0, topLeft);
    s.set(x0, y0 + i, topLeft);
    s.set(x0 + i, y0 + 17, bottomRight);
    s.set(x0 + 17, y0 + i, bottomRight);
  }
}

// A solid triangle pointing up (0), down (1), left (2) or right (3), centred in a cell.
void Arrow(Surface& s, int x0, int y0, int direction, int shift) {
  for (int k = 0; k < 4; ++k)
    for (int j = -k; j <= k; ++j) {
      int x = 0, y = 0;
      switch (direction) {
        case 0: x = 9 + j, y = 7 + k; break;
        case 1: x = 9 + j, y = 10 - k; break;
        case 2: x = 7 + k, y = 9 + j; break;
        default: x = 10 - k, y = 9 + j; break;
      }
      s.set(x0 + x + shift, y0 + y + shift, kBlack);
    }
}

Surface ScrollBarCells() {
  Surface s(90, 36, kFace);
  for (int row = 0; row < 2; ++row) {
    const bool pressed = row == 1;
    for (int cell = 0; cell < 5; ++cell) Cell(s, cell * 18, row * 18, pressed);
    const int shift = pressed ? 1 : 0;
    Arrow(s, 0, row * 18, 0, shift);
    Arrow(s, 18, row * 18, 1, shift);
    Arrow(s, 36, row * 18, 2, shift);
    Arrow(s, 54, row * 18, 3, shift);
  }
  return s;
}

Surface ButtonGlyphs() {
  Surface s(64, 32, kWhite);
  for (int glyph = 0; glyph < 4; ++glyph) {
    const int x0 = glyph * 16;
    const bool radio = glyph >= 2, down = glyph & 1;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool opaque, frame;
        if (radio) {
          const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
          opaque = d <= 13 * 13;
          frame = opaque && d > 11 * 11;
        } else {
          opaque = x >= 1 && x <= 13 && y >= 1 && y <= 13;
          frame = opaque && (x == 1 || x == 13 || y == 1 || y == 13);
        }
        Pixel32 c = kWhite;
        if (frame) c = kShadow;
        if (down && opaque && !frame) {
          if (radio) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            if (dx * dx + dy * dy <= 5 * 5) c = kBlack;
          } else if ((y == x + 2 && x >= 3 && x <= 6) || (y == 14 - x && x >= 6 && x <= 11) ||
                     (y == x + 3 && x >= 3 && x <= 6) || (y == 15 - x && x >= 6 && x <= 11)) {
            c = kBlack;  // the check mark, two pixels thick
          }
        }
        s.set(x0 + x, y, c);
        s.set(x0 + x, 16 + y, opaque ? kBlack : kWhite);
      }
  }
  return s;
}

// A sheet with a folded corner and a red cross: the picture that could not be read.
Surface MissingPicture() {
  Surface s(31, 32, kWhite);
  for (int y = 2; y < 30; ++y)
    for (int x = 4; x < 27; ++x) {
      const bool fold = x - 4 + (29 - y) > 40;  // the cut-off top-right corner
      if (x > 19 && y < 9 && x - 19 > y - 2) continue;
      const bool edge = x == 4 || x == 26 || y == 2 || y == 29 || (x - 19 == y - 2 && x >= 19);
      s.set(x, y, edge ? kBlack : (fold ? kFace : kWhite));
    }
  for (int k = 0; k < 11; ++k) {
    for (int t = 0; t < 2; ++t) {
      s.set(10 + k + t, 12 + k, 0xFF0000);
      s.set(20 - k + t, 12 + k, 0xFF0000);
    }
  }
  return s;
}

}  // namespace

bool ResourceBitmap(unsigned id, Surface* pixels, bool* mono) {
  *mono = false;
  switch (id) {
    case 11: {  // handle band: diagonal lines
      *pixels = Surface(8, 8, kWhite);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (((x + y) & 3) == 0) pixels->set(x, y, kBlack);
      *mono = true;
      return true;
    }
    case 12: *pixels = ScrollBarCells(); return true;
    case 13: {  // scroll-bar background: a checkerboard
      *pixels = Surface(8, 8, kBlack);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if ((x + y) & 1) pixels->set(x, y, kWhite);
      *mono = true;
      return true;
    }
    case 14: *pixels = ButtonGlyphs(); return true;
    case 450: *pixels = MissingPicture(); return true;
    default: break;
  }
  if (id >= 5000 && id <= 5006) {
    // Set pixels keep the old picture: 7/8 of them in the first pattern, 1/8 in the last.
    const int coverage = 7 - int(id - 5000);
    *pixels = Surface(8, 8, kBlack);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (kBayer8[y][x] < coverage * 8) pixels->set(x, y, kWhite);
    return true;
  }
  return false;
}

}  // namespace platform
