#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dctexthooker.h"
#include "graphics/gdi/windc.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "platform/surface.h"
#include "shapes/geometry.h"
#include "text/line_break.h"
#include "text/text_objects.h"
#include "tests/text/engine_fonts_fixture.h"

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

class GraphText : public text_tests::EngineFontsTEST {
 protected:
  void SetUp() override {
    EngineFontsTEST::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int n = 0;
    const FontFileENTRY* index = VectorFaceIndex(&n);
    for (int i = 0; i < n; ++i)
      if (std::strcmp(index[i].record->name, "Liberation Sans") == 0) sansId = index[i].fontId;
    ASSERT_NE(sansId, 0u);
  }
  // A graphic text of Latin letters in Liberation Sans, its box at (x, y) eighths.
  std::unique_ptr<GraphTEXT> Make(const char* s, int32_t x = 80, int32_t y = 80) const {
    auto p = std::make_unique<GraphTEXT>();
    GraphTEXT& g = *p;
    std::vector<uint16_t> u;
    for (; *s; ++s) u.push_back(uint8_t(*s));
    g.SetText(u.data(), int32_t(u.size()));
    g.FirstFont = 0;
    g.SecondFont = sansId;
    g.Left = g.Right = x, g.Top = g.Bottom = y;
    g.FitBox();
    return p;
  }
  static std::unique_ptr<GraphTEXT> Clone(const GraphTEXT& from) {
    auto p = std::make_unique<GraphTEXT>();
    p->CopyFrom(from);
    p->Left = from.Left, p->Top = from.Top, p->Right = from.Right, p->Bottom = from.Bottom;
    return p;
  }
  uint32_t sansId = 0;
};

TEST_F(GraphText, GlyphPositionsFollowFreeTypeAdvances) {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  ASSERT_EQ(FT_New_Face(ft, kSans, 0, &face), 0);
  const std::string text = "Graphic text, AVAWAY fit!";
  for (int32_t size : {96, 128, 256, 600}) {
    for (int32_t scale : {0x4000, 0x2800, 0x6000}) {
      auto gp = Make(text.c_str());
      GraphTEXT& g = *gp;
      g.Size = size;
      g.WidthScale = scale;
      std::vector<int32_t> pos(text.size());
      const int32_t length = g.MeasureText(pos.data());
      // FreeType's unscaled advances on the engine's glyph grid: a character width w spans
      // w - 1 units over 1023 design units, 1024 of them to the em
      const double width = double((int64_t(size) * scale) >> 14);
      const double perFontUnit = (width - 1) / 1023.0 * 1024.0 / face->units_per_EM;
      double pen = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        // each advance comes to whole units of the engine's design grid: within two a glyph
        EXPECT_NEAR(pos[i], pen, 2.0 * double(i + 1)) << "size " << size << " scale " << scale << " at " << i;
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(uint8_t(text[i])), FT_LOAD_NO_SCALE), 0);
        pen += double(face->glyph->advance.x) * perFontUnit;
      }
      EXPECT_NEAR(length, pen, 2.0 * double(text.size() + 1));
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

TEST_F(GraphText, TheBoxFollowsTheTextAndTheTextTheBox) {
  auto gp = Make("Fitting");
  GraphTEXT& g = *gp;
  const int32_t length = g.MeasureText(nullptr);
  EXPECT_EQ(g.Right - g.Left, length);
  EXPECT_EQ(g.Bottom - g.Top, g.Size);
  EXPECT_EQ(g.Left, 80);
  EXPECT_EQ(g.Top, 80);

  // Right middle: the spacing stretches the text over the wider box.
  auto widep = Clone(g);
  GraphTEXT& wide = *widep;
  wide.MoveHandle(6, 400, 0, 0);
  EXPECT_EQ(wide.Size, g.Size);
  EXPECT_GT(wide.Spacing[0], 0);
  EXPECT_NEAR(wide.Right - wide.Left, length + 400 + 1, 7);
  // Bottom middle: the size follows the height, the width scale keeps the length.
  auto tallp = Clone(g);
  GraphTEXT& tall = *tallp;
  tall.MoveHandle(7, 0, 128, 0);
  EXPECT_EQ(tall.Size, 256);
  EXPECT_NEAR(tall.WidthScale, 0x2000, 0x100);
  EXPECT_NEAR(tall.Right - tall.Left, length, 8);
  // A corner: the size follows the height, the characters keep their proportion.
  auto cornerp = Clone(g);
  GraphTEXT& corner = *cornerp;
  corner.MoveHandle(4, 5, 128, 0);
  EXPECT_EQ(corner.Size, 256);
  EXPECT_EQ(corner.WidthScale, 0x4000);
  EXPECT_NEAR(corner.Right - corner.Left, 2 * length, 8);

  // A corner drag is rewritten so that the box it gives is the text's own.
  for (int handle : {1, 2, 3, 4}) {
    int32_t dx = 37, dy = handle <= 2 ? -64 : 64;
    g.ConstrainHandleDrag(handle, &dx, &dy);
    const RECT p = g.FrameWithHandleMoved(handle, dx, dy);
    auto atp = Clone(g);
    GraphTEXT& at = *atp;
    at.Size = std::abs(p.bottom - p.top);
    EXPECT_EQ(std::abs(p.right - p.left), at.MeasureText(nullptr)) << handle;
  }
  int32_t dx = 37, dy = 11;
  g.ConstrainHandleDrag(6, &dx, &dy);
  EXPECT_EQ(dx, 37);
  EXPECT_EQ(dy, 11);

  // Scaling keeps the absolute character width following the horizontal ratio.
  auto scaledp = Clone(g);
  GraphTEXT& scaled = *scaledp;
  scaled.Scale(g.Left, g.Top, 3, 1, 2, 1);
  EXPECT_EQ(scaled.Size, 2 * g.Size);
  EXPECT_EQ(scaled.CharWidth(), 3 * g.CharWidth());
}

TEST_F(GraphText, TurnedTextTurnsWithItsFrame) {
  auto gp = Make("Turned text");
  GraphTEXT& g = *gp;
  for (double angle : {0.0, 0.5, 1.5707963267948966, 2.4, 4.0}) {
    for (double lean : {0.0, 0.3}) {
      g.Angle = angle, g.LeanAng = lean;
      WorldMATRIX m;
      if (angle == 0 && lean == 0) {
        EXPECT_FALSE(g.BuildTransform(&m));
        continue;
      }
      ASSERT_TRUE(g.BuildTransform(&m));
      // the box's corners go where the frame's turned corners are, its centre stays
      POINT turned[4];
      g.TurnedCorners(turned);
      POINT corners[4] = {{g.Left, g.Top}, {g.Right, g.Top}, {g.Right, g.Bottom}, {g.Left, g.Bottom}};
      const POINT c = g.FrameCenter();
      POINT centre = c;
      TransformPoints(corners, m, 4);
      TransformPoints(&centre, m, 1);
      EXPECT_NEAR(centre.x, c.x, 1);
      EXPECT_NEAR(centre.y, c.y, 1);
      RECT bounds = g.GetBoundsPixels();
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, turned[i].x, 2) << angle << ' ' << lean << ' ' << i;
        EXPECT_NEAR(corners[i].y, turned[i].y, 2) << angle << ' ' << lean << ' ' << i;
        EXPECT_GE(corners[i].x / 8, bounds.left - 1);
        EXPECT_LE(corners[i].x / 8, bounds.right + 1);
        EXPECT_GE(corners[i].y / 8, bounds.top - 1);
        EXPECT_LE(corners[i].y / 8, bounds.bottom + 1);
      }
    }
  }
  // A quarter turn exchanges the bounds' width and height.
  g.Angle = 1.5707963267948966, g.LeanAng = 0;
  const RECT q = g.GetBoundsPixels();
  g.Angle = 0;
  const RECT flat = g.GetBoundsPixels();
  EXPECT_NEAR(q.right - q.left, flat.bottom - flat.top, 2);
  EXPECT_NEAR(q.bottom - q.top, flat.right - flat.left, 2);
}

TEST_F(GraphText, EffectsWidenTheBoundsUnlessFittedInside) {
  auto gp = Make("Outline");
  GraphTEXT& g = *gp;
  const RECT plain = g.GetBoundsPixels();
  const int32_t half = (g.CharWidth() + 1) / 2;
  EXPECT_EQ(plain.left, (g.Left - half) / 8);
  EXPECT_EQ(plain.top, g.Top / 8);
  EXPECT_EQ(plain.bottom, (g.Bottom + 7) / 8);
  // an outline style (kind 3) with a width of a quarter of the size: Size / 4 on every side
  g.SetEffect(3);
  auto putFactor = [&](int i, int32_t v) { std::memcpy(g.effect.data() + 68 + 4 * i, &v, 4); };
  putFactor(0, 0x1000);
  const RECT outlined = g.GetBoundsPixels();
  const int32_t b = g.Size / 4;
  EXPECT_EQ(outlined.top, (g.Top - b) / 8);
  EXPECT_EQ(outlined.bottom, (g.Bottom + b + 7) / 8);
  // a shadow kind adds its offset on its own side only
  g.SetEffect(6);
  putFactor(0, 0);
  putFactor(1, 0x2000);
  putFactor(2, -0x2000);
  const RECT shadow = g.GetBoundsPixels();
  EXPECT_EQ(shadow.left, plain.left);
  EXPECT_EQ(shadow.right, (g.Right + half + g.Size / 2 + 7) / 8);
  EXPECT_EQ(shadow.top, (g.Top - g.Size / 2) / 8);
  EXPECT_EQ(shadow.bottom, plain.bottom);
  // fitted inside the character box: no growth
  g.Flags |= GraphTEXT::kFlagFitEffects;
  EXPECT_EQ(g.GetBoundsPixels().top, plain.top);
  // negative spacing reaches past the ends
  g.Flags = 0;
  g.SetEffect(3);
  g.Spacing[1] = -0x4000;
  const RECT tight = g.GetBoundsPixels();
  EXPECT_LT(tight.left, plain.left);
  EXPECT_GT(tight.right, plain.right);
}

TEST_F(GraphText, TurnedTextWithAnOutlineDrawsInsideItsBounds) {
  platform::Surface s(300, 200, 0xFFFFFF);
  SoftDC dc(&s);
  auto gp = Make("Shadow", 400, 600);
  GraphTEXT& g = *gp;
  g.Size = 320;
  g.FitBox();
  g.SetEffect(3);
  ColorRECORD red;
  red.mode = 2;
  red.r = 0xFFFF;
  std::memcpy(g.effect.data() + 4, &red, sizeof red);
  const int32_t outline = 0x800;
  std::memcpy(g.effect.data() + 68, &outline, 4);
  g.Angle = 0.4;
  g.Draw(&dc, 0, 0);
  const RECT b = g.GetBoundsPixels();
  int ink = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      if ((s.at(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      ++ink;
      EXPECT_TRUE(x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) << x << ',' << y;
    }
  EXPECT_GT(ink, 200);
}

// A device's text hook that counts what reaches it and leaves every character to the engine.
class CountingHook final : public DcTextHOOKER {
 public:
  int DrawText(int, int, const DeviceCONTEXT*, uint32_t code, uint32_t) override {
    if (code) ++characters;
    smoothingSeen |= EdgeSmoothing();
    return 0;
  }
  void BeginTextBatch() override { ++begun; }
  void FlushTextBatch() override {}
  void EndTextBatch() override { ++ended; }
  int characters = 0, begun = 0, ended = 0;
  bool smoothingSeen = false;
};

int Ink(const platform::Surface& s) {
  int ink = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
  return ink;
}

TEST_F(GraphText, OutputBitZeroDrawsPastTheDeviceTextHookInOneBatch) {
  auto gp = Make("Hook", 80, 80);
  GraphTEXT& g = *gp;
  g.Size = 240;
  g.FitBox();
  struct RUN {
    uint32_t output;
    bool hookSeesCharacters;
  } runs[] = {{0, true}, {1, false}};
  int inkOfFirst = -1;
  for (const RUN& r : runs) {
    platform::Surface s(200, 80, 0xFFFFFF);
    SoftDC dc(&s);
    CountingHook hook;
    dc.textHooker = &hook;
    g.OutputFlags = r.output;
    g.Draw(&dc, 0, 0);
    EXPECT_EQ(hook.characters > 0, r.hookSeesCharacters) << r.output;
    EXPECT_FALSE(hook.smoothingSeen);
    // the batch is opened and closed once around the whole text, the hook is back afterwards
    EXPECT_EQ(hook.begun, 1);
    EXPECT_EQ(hook.ended, 1);
    EXPECT_EQ(dc.textHooker, &hook);
    EXPECT_FALSE(EdgeSmoothing());
    // either way the engine draws the glyphs (this hook draws none)
    const int ink = Ink(s);
    EXPECT_GT(ink, 100);
    if (inkOfFirst < 0) inkOfFirst = ink;
    else EXPECT_NEAR(ink, inkOfFirst, inkOfFirst / 10);
  }
}

// A hook that notes the GDI background mode its characters meet.
class ModeHook final : public DcTextHOOKER {
 public:
  explicit ModeHook(HDC dc) : dc_(dc) {}
  int DrawText(int, int, const DeviceCONTEXT*, uint32_t code, uint32_t) override {
    if (code) mode = GetBkMode(dc_);
    return 0;
  }
  void BeginTextBatch() override {}
  void FlushTextBatch() override {}
  void EndTextBatch() override {}
  int mode = 0;

 private:
  HDC dc_;
};

TEST_F(GraphText, AGdiDeviceDrawsTheTextTransparentAndKeepsItsMode) {
  WinDC* m = WinDC::BeginMemory(nullptr);
  ASSERT_NE(m, nullptr);
  HBITMAP bmp = CreateBitmap(200, 80, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(m->hdc(), bmp);
  SetBkMode(m->hdc(), OPAQUE);
  ModeHook hook(m->hdc());
  DcTextHOOKER* own = m->textHooker;
  m->textHooker = &hook;
  auto gp = Make("Mode");
  gp->Draw(m, 0, 0);
  EXPECT_EQ(hook.mode, TRANSPARENT);
  EXPECT_EQ(GetBkMode(m->hdc()), OPAQUE);
  m->textHooker = own;
  SelectObject(m->hdc(), old);
  WinDC::EndMemory(m);
  DeleteObject(bmp);
}

TEST_F(GraphText, AColourStyleReferenceDrawsInTheStylesColour) {
  auto gp = Make("Styled", 80, 80);
  GraphTEXT& g = *gp;
  g.Size = 240;
  g.FitBox();
  g.SetEffect(0);
  // form 3: the colour of the document's style 11 (red in a new document)
  ColorRECORD ref;
  ref.mode = kColorFormStyle;
  ref.r = 11;
  std::memcpy(g.effect.data() + 4, &ref, sizeof ref);
  platform::Surface s(200, 80, 0xFFFFFF);
  SoftDC dc(&s);
  g.Draw(&dc, 0, 0);
  int red = 0, other = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = s.at(x, y) & 0xFFFFFF;
      if (p == 0xFFFFFF) continue;
      const int r = int(p >> 16 & 0xFF), gr = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      if (r > 200 && gr < 100 && b < 100) ++red;
      else if (r < 200) ++other;
    }
  EXPECT_GT(red, 100);
  EXPECT_EQ(other, 0);
}

TEST_F(GraphText, AFullStopAtTheEndIsSqueezedByLanguage) {
  const uint16_t stop = 0x3002;  // ideographic full stop
  ASSERT_EQ(ClassOf(CharClassOf(stop, ClassOptionWord(0x40F))), kClassFullStop);
  auto gp = Make("A", 80, 80);
  GraphTEXT& g = *gp;
  const uint16_t units[] = {'A', stop};
  g.SetText(units, 2);
  g.FirstFont = 0;
  // what the stop adds at the end: its advance, less or more its squeezed half
  auto tail = [&](uint8_t language) {
    g.LanguageByte = language;
    int32_t pos[2];
    return g.MeasureText(pos) - pos[1];
  };
  const int32_t full = tail(0);
  EXPECT_EQ(full, g.CharWidth());  // no squeeze: a full-width stop
  EXPECT_EQ(tail(1), full);
  // languages 3 and up set the stop in half its width (a); 3 gives back its blank half (a / 2),
  // 4-7 take it up (3a / 2)
  const int32_t given = tail(3), taken = tail(4);
  ASSERT_GT(given, 0);
  EXPECT_EQ(taken, 3 * given);
  EXPECT_EQ(tail(7), taken);
}

// The pen positions are measured into the engine's scratch arena, or into a block of their own
// when the arena cannot give enough: either way every character lands at its measured place and
// the arena is given back.
TEST_F(GraphText, LongTextsDrawAtTheirMeasuredPlacesWhateverTheArenaGives) {
  class PENS : public SoftDC {
   public:
    using SoftDC::SoftDC;
    void DrawChar(int x, int, uint16_t unit) override {
      if (unit == 'Q') xs.push_back(x);
    }
    std::vector<int> xs;
  };
  std::string text(5000, 'i');
  for (size_t i = 0; i < text.size(); i += 97) text[i] = 'Q';
  auto g = Make(text.c_str(), 0, 0);
  std::vector<int32_t> pos(text.size());
  g->MeasureText(pos.data());
  std::vector<int> expected;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == 'Q') expected.push_back(pos[i]);
  const int before = WorkBuffersInUse();
  for (bool crowded : {false, true}) {
    uint32_t held = kWorkArenaBytes;  // everything the arena has: the draw gets a fallback block
    void* hold = crowded ? AllocWorkBuffer(&held) : nullptr;
    platform::Surface s(100, 40, 0xFFFFFF);
    PENS dc(&s);
    g->Draw(&dc, 0, 0);
    EXPECT_EQ(dc.xs, expected) << crowded;
    if (hold) ReleaseWorkBuffer(hold);
    EXPECT_EQ(WorkBuffersInUse(), before);
  }
}

TEST(TextFrameBounds, GrowByFivePixels) {
  ShapeTxtFRAME f;
  f.Left = 80, f.Top = 160, f.Right = 800, f.Bottom = 480;
  f.PenLineType = 0;
  const RECT shape = f.ShapeRECT::GetBoundsPixels();
  const RECT r = f.GetBoundsPixels();
  EXPECT_EQ(r.left, shape.left - 5);
  EXPECT_EQ(r.top, shape.top - 5);
  EXPECT_EQ(r.right, shape.right + 5);
  EXPECT_EQ(r.bottom, shape.bottom + 5);
}

}  // namespace
