// Transparency masks checked by difference: the shape drawn straight onto black and onto white
// agrees exactly where the AND mask is black, the OR mask is the drawing on black, and the two
// masks put over noise give the same picture as drawing straight onto the noise.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

#include "graphics/core/softdevice.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"
#include "shapes/shape_lines.h"

namespace {

constexpr int kW = 200, kH = 160;

struct MaskCase {
  const char* name;
  std::function<std::unique_ptr<DrawOBJ>()> make;
};

void Gradient(DrawOBJ& s, int32_t type) {
  s.Fill->Type = type;
  s.Fill->Angle = 300000;
  s.BrushColor1 = 0x00C08040;
  s.BrushColor2 = 0x0020A030;
  s.PenColor = 0x00336699;
  s.PenLineType = 3;
}

const MaskCase kCases[] = {
    {"turned ellipse, linear",
     [] {
       auto s = std::make_unique<ShapeELLIPSE>(30, 20, 150, 110);
       Gradient(*s, kFillLinear);
       s->Angle = 0.5;
       return std::unique_ptr<DrawOBJ>(std::move(s));
     }},
    {"leaned rectangle, radial",
     [] {
       auto s = std::make_unique<ShapeRECT>(40, 30, 130, 120);
       Gradient(*s, kFillRadial);
       s->LeanAng = 0.3;
       return std::unique_ptr<DrawOBJ>(std::move(s));
     }},
    {"rounded rectangle, rectangular",
     [] {
       auto s = std::make_unique<ShapeRoundRECT>(50, 40, 150, 120);
       s->Round = 8 * 40;
       Gradient(*s, kFillRectangular);
       s->Angle = 2.0;
       return std::unique_ptr<DrawOBJ>(std::move(s));
     }},
    {"polygon, conical",
     [] {
       auto s = std::make_unique<ShapePOLYGON>();
       *s->Path = {8 * 30, 8 * 30, 8 * 160, 8 * 50, 8 * 120, 8 * 140, 8 * 50, 8 * 110};
       *s->CurveFlag = {0, 1, 0, 1};
       Gradient(*s, kFillConical);
       s->PenLineType = 2;
       return std::unique_ptr<DrawOBJ>(std::move(s));
     }},
};

platform::Surface Drawn(DrawOBJ& s, platform::Surface background) {
  SoftDC dc(&background);
  s.Draw(&dc, 0, 0);
  return background;
}

TEST(ShapeMasks, MasksAgreeWithDrawingOnBlackAndWhite) {
  for (const MaskCase& c : kCases) {
    std::unique_ptr<DrawOBJ> s = c.make();
    RECT b = s->GetBoundsPixels();
    platform::Surface onBlack = Drawn(*s, platform::Surface(kW, kH, 0));
    platform::Surface onWhite = Drawn(*s, platform::Surface(kW, kH, 0xFFFFFF));
    MaskBITMAP andMask, orMask;
    s->BuildMasks(&andMask, &orMask, 0);
    ASSERT_TRUE(andMask && orMask) << c.name;
    ASSERT_EQ(andMask->width(), b.right - b.left + 1) << c.name;
    ASSERT_EQ(andMask->height(), b.bottom - b.top + 1) << c.name;
    int wrong = 0;
    for (int y = 0; y < andMask->height(); ++y)
      for (int x = 0; x < andMask->width(); ++x) {
        int px = x + b.left, py = y + b.top;
        bool inside = px >= 0 && py >= 0 && px < kW && py < kH;
        bool covered = inside && onBlack.at(px, py) == onWhite.at(px, py);
        uint32_t expectAnd = covered ? 0 : 0xFFFFFF;
        uint32_t expectOr = inside ? onBlack.at(px, py) : 0;
        if (andMask->at(x, y) != expectAnd || orMask->at(x, y) != expectOr) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(ShapeMasks, MaskedDrawingOverNoiseEqualsDirectDrawing) {
  std::mt19937 rng(7);
  platform::Surface noise(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) noise.set(x, y, rng() & 0xFFFFFF);
  for (const MaskCase& c : kCases) {
    std::unique_ptr<DrawOBJ> s = c.make();
    platform::Surface direct = Drawn(*s, noise);
    platform::Surface masked = noise;
    {
      SoftDC dc(&masked);
      s->DrawMasked(&dc, 0);
      EXPECT_TRUE(s->AndMask && s->OrMask) << c.name;
      // a second paint uses the cached masks and gives the same picture
      s->DrawMasked(&dc, 0);
    }
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) differ += direct.at(x, y) != masked.at(x, y);
    EXPECT_EQ(differ, 0) << c.name;
  }
}

// Shapes far larger than the page: a side beyond 32768 pixels (once a surface silently made
// empty, then written through a null row) and masks of millions of pixels. Only the part of the
// masks the page shows is made, or the shape is drawn directly; the picture is the direct one.
TEST(ShapeMasks, ShapesMuchLargerThanThePageGiveTheDirectPicture) {
  struct Huge {
    const char* name;
    std::function<std::unique_ptr<DrawOBJ>()> make;
    bool kept;  // whole masks made and kept with the shape
  };
  const Huge kHuge[] = {
      {"ellipse 100000 wide",
       [] { return std::unique_ptr<DrawOBJ>(std::make_unique<ShapeELLIPSE>(-50000, 10, 50000, 150)); }, false},
      {"pie 40000 tall",
       [] { return std::unique_ptr<DrawOBJ>(std::make_unique<ShapePIE>(-20, -20000, 180, 20000)); }, false},
      {"rectangle 2000000 wide, 4 tall: no masks",
       [] { return std::unique_ptr<DrawOBJ>(std::make_unique<ShapeRECT>(-1000000, 50, 1000000, 54)); }, false},
      {"rectangle 40000 wide, 20 tall: whole masks",
       [] { return std::unique_ptr<DrawOBJ>(std::make_unique<ShapeRECT>(-20000, 50, 20000, 70)); }, true},
  };
  std::mt19937 rng(11);
  platform::Surface noise(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) noise.set(x, y, rng() & 0xFFFFFF);
  for (const Huge& c : kHuge) {
    std::unique_ptr<DrawOBJ> s = c.make();
    Gradient(*s, kFillLinear);
    platform::Surface direct = Drawn(*s, noise);
    platform::Surface masked = noise;
    {
      SoftDC dc(&masked);
      s->DrawMasked(&dc, 0);
    }
    EXPECT_EQ(bool(s->AndMask), c.kept) << c.name;
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) differ += direct.at(x, y) != masked.at(x, y);
    EXPECT_EQ(differ, 0) << c.name;
  }
}

TEST(ShapeMasks, PlainFillsDrawDirectlyWithoutMasks) {
  for (int32_t type : {kFillNone, kFillSolid, kFillPattern}) {
    ShapeRECT s(10, 10, 60, 40);
    s.Fill->Type = type;
    platform::Surface a(kW, kH, 0x808080), b = a;
    SoftDC dcA(&a), dcB(&b);
    s.DrawMasked(&dcA, 0);
    s.Draw(&dcB, 0, 0);
    EXPECT_FALSE(s.AndMask || s.OrMask) << type;
    EXPECT_EQ(a.data()[size_t(20) * kW + 20], b.data()[size_t(20) * kW + 20]);
  }
}

TEST(ShapeMasks, AttributeChangesDropTheMasksAndAMoveKeepsThem) {
  std::unique_ptr<DrawOBJ> s = kCases[0].make();
  platform::Surface page(kW, kH, 0);
  SoftDC dc(&page);
  s->DrawMasked(&dc, 0);
  platform::Surface* cached = s->AndMask.get();
  s->Offset(16, 8);
  s->DrawMasked(&dc, 0);
  EXPECT_EQ(s->AndMask.get(), cached);
  s->SetBrushColor1(0x00102030);
  EXPECT_FALSE(s->AndMask || s->OrMask);
}

// A shape whose drawing fails part way through.
class FailingRECT : public ShapeRECT {
 public:
  using ShapeRECT::ShapeRECT;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override {
    ShapeRECT::Draw(context, maskPass, option);
    if (maskPass) throw std::runtime_error("drawing failed");
  }
};

TEST(ShapeMasks, AFailedMaskPassLeavesTheShapeAsItWas) {
  FailingRECT s(30, 40, 90, 100);
  s.Fill->Type = kFillLinear;
  FillSTRUCT* own = s.Fill.get();
  EXPECT_THROW(s.BuildMasks(&s.AndMask, &s.OrMask, 0), std::runtime_error);
  EXPECT_EQ(s.Left, 240);
  EXPECT_EQ(s.Top, 320);
  EXPECT_EQ(s.Fill.get(), own);
  EXPECT_EQ(s.Fill->Type, kFillLinear);
  EXPECT_FALSE(IsMaskPass());
}

TEST(ShapeMasks, MasksOfHugeBoundsAreNotMade) {
  ShapeRECT s(0, 0, 1 << 20, 1 << 20);
  s.Fill->Type = kFillRadial;
  MaskBITMAP a, o;
  s.BuildMasks(&a, &o, 0);
  EXPECT_FALSE(a || o);
}

}  // namespace

namespace {

// Handle markers: the given handle solid, the others hollow, each 4 minimum pen widths wide.
TEST(ShapeHandles, MarkersInvertSolidAndHollow) {
  ShapeRECT s(20, 20, 60, 50);
  platform::Surface page(80, 80, 0xFFFFFF);
  SoftDC dc(&page);
  s.DrawHandles(&dc, 1, 1);
  // handle 1 at (20, 20): solid 4 x 4 from (18, 18)
  for (int y = 18; y < 22; ++y)
    for (int x = 18; x < 22; ++x) EXPECT_EQ(page.at(x, y), 0u) << x << "," << y;
  EXPECT_EQ(page.at(17, 20), 0xFFFFFFu);
  // handle 4 at (60, 50): hollow, its inner 2 x 2 inverted back
  EXPECT_EQ(page.at(58, 48), 0u);
  EXPECT_EQ(page.at(60, 50), 0xFFFFFFu);
  EXPECT_EQ(page.at(59, 49), 0xFFFFFFu);
  // drawing them again takes them away
  s.DrawHandles(&dc, 1, 1);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(page.at(x, y), 0xFFFFFFu);
}

TEST(ShapeHandles, HandleCursorIsTheProgramsOwn) {
  ShapeRECT s;
  ShapeLINE l;
  EXPECT_NE(s.GetHandleCursor(1), nullptr);
  EXPECT_EQ(s.GetHandleCursor(1), l.GetHandleCursor(2));
}

// A polyline longer than the shared scratch outline draws through an outline of its own.
TEST(ShapePaths, LongPolylineDrawsWhole) {
  ShapePolyLINE p;
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    p.Path->push_back(8 * (5 + (i % 2) * 60));
    p.Path->push_back(8 * 5 + i * 8 * 70 / n);
    p.CurveFlag->push_back(i % 3 == 1);
  }
  p.PenLineType = 2;
  platform::Surface page(80, 80, 0xFFFFFF);
  SoftDC dc(&page);
  p.Draw(&dc, 0, 0);
  int lastRow = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (page.at(x, y) != 0xFFFFFF) lastRow = y;
  EXPECT_GE(lastRow, 74);
}

}  // namespace
