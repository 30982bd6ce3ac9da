/*
 * Checks lines, shapes, single pixels and palettes by drawing on small canvases and counting or
 * reading the resulting pixels. The expected counts follow from the GDI edge rules: a line omits
 * its end point, and a rectangle omits its right and bottom edges. Several tests use coordinates
 * far beyond the target to show that cutting a shape down to the surface does not alter what is
 * visible. Pens and brushes made by a test are replaced by stock objects before they are deleted,
 * as a context keeps using whatever is selected into it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi_canvas.h"
#include "platform/gdi/gdi.h"

namespace {

using platform::Pixel32;
using platform::Surface;


struct LineCase {
  int x0, y0, x1, y1;
};

// Flat, upright, diagonal, shallow and steep lines, most also walked backwards, and last a line of
// no length.
constexpr LineCase kLines[] = {{2, 5, 17, 5}, {17, 5, 2, 5},  {6, 1, 6, 18},  {6, 18, 6, 1},  {1, 1, 18, 18},
                               {18, 1, 1, 18}, {3, 2, 19, 9}, {19, 9, 3, 2},  {4, 0, 9, 19},  {9, 9, 9, 9}};

TEST(GdiDraw, LinesStopOnePixelShortOfTheirEnd) {
  for (const LineCase& l : kLines) {
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(c.dc, pen);
    MoveToEx(c.dc, l.x0, l.y0, nullptr);
    LineTo(c.dc, l.x1, l.y1);
    // A line takes one pixel per step along its longer axis: (3, 2) to (19, 9) spans 16 by 7 and
    // so draws 16 pixels. The line from (9, 9) to itself draws none.
    const int steps = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
    EXPECT_EQ(c.Count(0xFFFFFF), steps);
    // Without length, start and end are the same undrawn pixel, so the check of the start would
    // fail.
    if (steps) {
      EXPECT_EQ(c.surface.at(l.x0, l.y0), 0xFFFFFFu);
      EXPECT_EQ(c.surface.at(l.x1, l.y1), 0u);
    }
    POINT at;
    GetCurrentPositionEx(c.dc, &at);
    // The position moves to the end point even though that pixel is not drawn, so a following
    // LineTo starts there and fills it in.
    EXPECT_EQ(at.x, l.x1);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

TEST(GdiDraw, LinesFromFarOutsideDrawWhatFallsInside) {
  // A wide pen on a line that starts millions of pixels away: only the part that reaches the
  // target is walked, and it draws the same pixels as the same line started nearby.
  struct Case {
    int x0, y0, x1, y1, width;
  } cases[] = {{-4000000, 10, 15, 10, 5}, {10, 3000000, 10, 4, 3}, {-2000000, -2000000, 12, 12, 1}};
  for (const Case& k : cases) {
    Canvas far(20, 20), near(20, 20);
    for (Canvas* c : {&far, &near}) {
      HPEN pen = CreatePen(PS_SOLID, k.width, RGB(255, 255, 255));
      SelectObject(c->dc, pen);
      const bool isFar = c == &far;
      // The near line starts on the far line's path, just outside the target.
      const double t = isFar ? 0.0 : 1.0 - 100.0 / std::max(std::abs(k.x1 - k.x0), std::abs(k.y1 - k.y0));
      // The near line starts about 100 steps before the end. In the first case, 4000015 long, that
      // is around x = -85, far enough out that the wide pen's start stays off the target.
      MoveToEx(c->dc, int(k.x0 + (k.x1 - k.x0) * t), int(k.y0 + (k.y1 - k.y0) * t), nullptr);
      LineTo(c->dc, k.x1, k.y1);
      SelectObject(c->dc, GetStockObject(BLACK_PEN));
      DeleteObject(pen);
    }
    // Two empty pictures would have equal counts, so the far line must first be shown to draw
    // something.
    EXPECT_GT(far.Count(0xFFFFFF), 0);
    EXPECT_EQ(far.Count(0xFFFFFF), near.Count(0xFFFFFF)) << k.x0 << "," << k.y0;
  }
}

TEST(GdiDraw, ShapesFarLargerThanTheTargetFillWhatFallsInside) {
  // An ellipse, a rounded rectangle and a polygon millions of pixels across: the part inside
  // the target is filled with the brush, with no outline where the shape was cut.
  for (int kind = 0; kind < 3; ++kind) {
    Canvas c(20, 20);
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    // The red pen differs from the white brush, so an outline drawn along the cut at the target's
    // edge would lower the white count below 400.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(c.dc, brush);
    SelectObject(c.dc, pen);
    const POINT triangle[3] = {{-3000000, -3000000}, {3000000, -3000000}, {0, 3000000}};
    if (kind == 0) Ellipse(c.dc, -2000000, -2000000, 2000020, 2000020);
    if (kind == 1) RoundRect(c.dc, -2000000, -5, 2000000, 2000000, 100, 100);
    if (kind == 2) Polygon(c.dc, triangle, 3);
    EXPECT_EQ(c.Count(0xFFFFFF), 20 * 20) << kind;
    // A rectangle out to the end of the coordinate range fills across the target.
    Canvas wide(20, 20);
    SelectObject(wide.dc, GetStockObject(NULL_PEN));
    SelectObject(wide.dc, GetStockObject(WHITE_BRUSH));
    // The width, 2147483646 + 25, does not fit a 32-bit int, so code that computes it as right
    // minus left would overflow. Rows 2 to 4 lie in the rectangle, and without a pen the last is
    // lost, leaving two rows of 20.
    Rectangle(wide.dc, -25, 2, 2147483646, 5);
    EXPECT_EQ(wide.Count(0xFFFFFF), 20 * 2);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(GdiDraw, ClosedXorOutlineTouchesEachPixelOnce) {
  Canvas c(10, 10);
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  SetROP2(c.dc, R2_XORPEN);
  // The first point is repeated to close the outline.
  const POINT square[5] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 1}};
  Polyline(c.dc, square, 5);
  // Each side contributes 7 pixels and leaves its end to the next side, giving 4 * 7 = 28. A
  // corner drawn twice would be XORed back to black and go missing from the count.
  EXPECT_EQ(c.Count(0xFFFFFF), 28);
  Polyline(c.dc, square, 5);
  // XOR with the same colour undoes itself, so the second pass must erase the outline entirely.
  EXPECT_EQ(c.Count(0xFFFFFF), 0);
}

TEST(GdiDraw, RectangleFramesWithThePenAndFillsWithTheBrush) {
  Canvas c(10, 10);
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(c.dc, red);
  // Right and bottom are exclusive, so the shape covers columns 2 to 7 and rows 2 to 6: 6 * 5 = 30
  // pixels, of which the 4 * 3 inside are red and the 18 around them white.
  Rectangle(c.dc, 2, 2, 8, 7);
  EXPECT_EQ(c.surface.at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(c.surface.at(7, 6), 0xFFFFFFu);
  EXPECT_EQ(c.surface.at(8, 6), 0u);
  EXPECT_EQ(c.surface.at(3, 3), 0xFF0000u);
  EXPECT_EQ(c.Count(0xFF0000), 4 * 3);
  EXPECT_EQ(c.Count(0xFFFFFF), 6 * 5 - 4 * 3);
  // Without a pen the filled area loses its last column and row.
  c.surface.Fill(0);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 2, 2, 8, 7);
  EXPECT_EQ(c.Count(0xFF0000), 5 * 4);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(GdiDraw, PolygonFillFollowsThePolyFillMode) {
  // The points visit every second tip of the star, so its edges cross and the middle is enclosed
  // twice. ALTERNATE leaves that middle empty and WINDING fills it.
  const POINT star[5] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(41, 41);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SetPolyFillMode(c.dc, mode);
    Polygon(c.dc, star, 5);
    // The region is built with the same mode, and the fill must agree with it pixel by pixel; the
    // null pen keeps an outline from adding pixels outside it.
    HRGN r = CreatePolygonRgn(star, 5, mode);
    for (int y = 0; y < 41; ++y)
      for (int x = 0; x < 41; ++x) ASSERT_EQ(c.surface.at(x, y) != 0, PtInRegion(r, x, y) != 0);
    DeleteObject(r);
  }
}

TEST(GdiDraw, PixelsOutsideTheTargetAreRefused) {
  Canvas c(4, 4);
  // On a surface 4 wide, x = 4 is the first column outside.
  EXPECT_EQ(SetPixel(c.dc, 4, 0, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(c.dc, 3, 3, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(c.surface.at(3, 3), 0x0A141Eu);
  // A palette index goes through the selected palette.
  EXPECT_EQ(SetPixel(c.dc, 0, 0, PALETTEINDEX(13)), RGB(255, 0, 0));
}

// The context looks at the surface's present size, so it needs no remaking after a resize; the
// fill reaching (29, 19) shows that drawing follows too, not just the reported size.
TEST(GdiDraw, SurfaceContextFollowsAResizedSurface) {
  Canvas c(4, 4);
  EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), 4);
  c.surface.Resize(30, 20);
  EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), 30);
  EXPECT_EQ(GetDeviceCaps(c.dc, VERTRES), 20);
  EXPECT_EQ(GetDeviceCaps(c.dc, BITSPIXEL), 32);
  EXPECT_NE(GetDeviceCaps(c.dc, RASTERCAPS) & RC_BITBLT, 0);
  EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSY), 96);
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 30, 20, WHITENESS));
  EXPECT_EQ(c.surface.at(29, 19), 0xFFFFFFu);
}

TEST(GdiDraw, PalettesAreData) {
  PALETTEENTRY entries[3] = {{255, 0, 0, 0}, {0, 250, 0, 0}, {10, 10, 10, 0}};
  // The entries follow the palette header in one block, so the buffer must be larger than the
  // struct by the size of the entries.
  std::vector<uint8_t> store(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(store.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  std::memcpy(lp->palPalEntry, entries, sizeof entries);
  HPALETTE pal = CreatePalette(lp);
  // No entry is pure green, so the closest wins: (0, 250, 0) is off by 5. Black likewise goes to
  // (10, 10, 10), the only entry without a strong channel.
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 255, 0)), 1u);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(0, 0, 0)), 2u);
  WORD count = 0;
  // For a palette, GetObject gives back just the entry count, a two-byte WORD, and returns the
  // size written.
  EXPECT_EQ(GetObject(pal, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);
  Canvas c(1, 1);
  HPALETTE old = SelectPalette(c.dc, pal, FALSE);
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(RealizePalette(c.dc), 0u);
  SetPixel(c.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(c.surface.at(0, 0), 0x00FA00u);
  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(c.dc, 0, 256, sys), 256u);
  // These are the system palette's colours and not those of the selected one, whose entry 1 has no
  // red at all.
  EXPECT_EQ(sys[255].peRed, 255);
  EXPECT_EQ(sys[1].peRed, 128);
  SelectPalette(c.dc, old, FALSE);
  DeleteObject(pal);
}

}  // namespace

namespace {

// Shapes filled with a solid brush under a clip region take the same pixels as the same shapes
// filled through the blit with a pattern brush of that one colour.
TEST(GdiDraw, SolidFillsAgreeWithTheBlitPathUnderAClip) {
  // Draws one fixed scene with either kind of brush and returns a copy of its pixels, which is
  // needed because the canvas ends with the call. Clip, pen and shapes are the same both times, so
  // any difference comes from the fill.
  auto draw = [](bool solid) {
    Canvas c(60, 50, 0x101010);
    HBRUSH brush = nullptr;
    if (solid) {
      brush = CreateSolidBrush(RGB(200, 40, 10));
    } else {
      // The buffer counts in 32-bit words: 10 for the 40-byte header, then 64 pixels.
      std::vector<uint32_t> dib(10 + 64, 0);
      BITMAPINFOHEADER h{sizeof h, 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      std::memcpy(dib.data(), &h, sizeof h);
      // 0xC8280A is RGB(200, 40, 10) as a surface pixel, the solid brush's colour. With all pixels
      // alike, row order and brush origin cannot matter.
      for (int i = 0; i < 64; ++i) dib[10 + size_t(i)] = 0xC8280A;
      brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(c.dc, brush);
    SelectObject(c.dc, pen);
    HRGN clip = CreateEllipticRgn(5, 5, 55, 45);
    SelectClipRgn(c.dc, clip);
    // The shapes reach past the clip, and the ellipse and the rectangle past the surface as well,
    // so both kinds of cutting are exercised.
    Ellipse(c.dc, -10, 10, 40, 60);
    const POINT star[5] = {{30, 2}, {40, 48}, {8, 18}, {52, 18}, {20, 48}};
    Polygon(c.dc, star, 5);
    Rectangle(c.dc, 35, 0, 70, 20);
    SelectClipRgn(c.dc, nullptr);
    DeleteObject(clip);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
    return std::vector<Pixel32>(c.surface.data(), c.surface.data() + 60 * 50);
  };
  const std::vector<Pixel32> solid = draw(true), blitted = draw(false);
  EXPECT_EQ(solid, blitted);
  // Guards against two pictures that agree because the fill is missing from both.
  EXPECT_GT(std::count(solid.begin(), solid.end(), Pixel32(0xC8280A)), 500);
  EXPECT_EQ(solid[0], Pixel32(0x101010));  // outside the clip
}

}  // namespace
