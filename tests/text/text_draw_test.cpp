// Drawing of composed text beside the characters: underlines, emphasis marks, tab leaders,
// bullets, paragraph marks and grey runs at the places their rules give, vertical text turned
// exactly from the horizontal rendering, anchored items and formulas in vertical text.

#include "text/annotation.h"
#include "text/text_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "shapes/drawobj.h"
#include "text/colour_record.h"
#include "text/formula.h"
#include "text/inline_items.h"
#include "text/line_pool.h"
#include "text/measure_text.h"
#include "text/text_layout.h"
#include "text/text_marks.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "tests/text/engine_fonts_fixture.h"

namespace {

using text_tests::EngineFontsTEST;
using text_tests::InGenerated;
using text_tests::U;
using text_tests::Units;


constexpr uint16_t kAttributeSet = 133, kAttributeClear = 134;
constexpr uint16_t kWordFillChar = 1024 + 8, kWordBullet = 1024 + 10;
constexpr uint16_t kLongFontSize = 2048 + 28;

Units Attribute(bool set, int bit) {
  Units u(3);
  PutByteToken(u.data(), set ? kAttributeSet : kAttributeClear, uint8_t(bit));
  return u;
}
Units operator+(Units a, const Units& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Units FontSize(int32_t size) { return {kLongFontSize, uint16_t(size & 0xFFFF), uint16_t(uint32_t(size) >> 16)}; }

// A device that records what the passes hand it, world transform applied, and draws it too.
class RecordingDC : public SoftDC {
 public:
  struct CHAR {
    int x, y;
    uint16_t unit;
    int32_t fontStyle;
  };
  struct LINE {
    POINT a, b;
    int width;
    uint32_t style;
  };
  struct PATH {
    std::vector<POINT> points;
    bool filled;
  };
  explicit RecordingDC(platform::Surface* s) : SoftDC(s) {}
  void DrawChar(int x, int y, uint16_t unit) override {
    POINT p = World({x, y});
    chars.push_back({p.x, p.y, unit, fontStyle});
    SoftDC::DrawChar(x, y, unit);
  }
  void DrawStyledLine(int x1, int y1, int x2, int y2, int width, const int32_t* dashes, uint32_t style, int mode,
                      uint32_t colour) override {
    lines.push_back({World({x1, y1}), World({x2, y2}), width, style});
    SoftDC::DrawStyledLine(x1, y1, x2, y2, width, dashes, style, mode, colour);
  }
  int FillPath(POINT* points, uint8_t* types, int count, int mode, uint32_t colour, int winding) override {
    Record(points, count, true);
    return SoftDC::FillPath(points, types, count, mode, colour, winding);
  }
  void StrokePath(POINT* points, uint8_t* types, int count, int width, uint32_t style, int mode, uint32_t colour,
                  int closed) override {
    Record(points, count, false);
    SoftDC::StrokePath(points, types, count, width, style, mode, colour, closed);
  }
  void DrawRectangle(int left, int top, int right, int bottom, const int32_t* dashes, int width, uint32_t style,
                     int mode, uint32_t colour, int fill, int fillMode, uint32_t fillColour) override {
    rectangles.push_back(RECT{left, top, right, bottom});
    SoftDC::DrawRectangle(left, top, right, bottom, dashes, width, style, mode, colour, fill, fillMode, fillColour);
  }
  std::vector<CHAR> chars;
  std::vector<LINE> lines;
  std::vector<PATH> paths;
  std::vector<RECT> rectangles;

 private:
  POINT World(POINT p) const {
    if (transformKind == kTransformNone) return p;
    const WorldMATRIX& m = worldTransform;
    return POINT{LONG(std::lround(m.a * p.x + m.c * p.y + m.e)), LONG(std::lround(m.b * p.x + m.d * p.y + m.f))};
  }
  void Record(const POINT* points, int count, bool filled) {
    PATH p;
    p.filled = filled;
    for (int i = 0; i < count; ++i) p.points.push_back(World(points[i]));
    paths.push_back(p);
  }
};

class TextDraw : public EngineFontsTEST {
 protected:
  // A frame of the pixel rectangle holding one paragraph with the attribute units.
  static std::unique_ptr<ShapeTxtFRAME> Frame(int l, int t, int r, int b, const Units& text, const Units& attributes = {},
                                              bool vertical = false) {
    auto f = std::make_unique<ShapeTxtFRAME>();
    f->Left = l * 8, f->Top = t * 8, f->Right = r * 8, f->Bottom = b * 8;
    f->PenLineType = 0;
    f->BrushColor1 = 0xFFFFFF;
    if (vertical) f->Info.FrameFlag |= FrameINFO::kVerticalText;
    FrameTxtINFO* info = f->EnsureTextInfo(0);
    info->text = std::make_unique<StringINFO>();
    ParaSECTION* s = info->text->sections.AppendNew();
    s->columnCount = 1;
    ParaGRAPH* p = s->paragraphs.AppendNew();
    p->ReplaceText(0, 0, text.data(), int32_t(text.size()));
    if (!attributes.empty()) p->SetAttributeUnits(attributes.data(), int32_t(attributes.size()));
    return f;
  }
  static const TextLINE& TextLineAt(ShapeTxtFRAME& f, int index) {
    int32_t n = 0;
    TextLINE* block = LinePOOL::Block(f.TextInfo()->lineHandle, &n);
    for (int32_t i = 0; i < n; ++i)
      if (block[i].IsText() && index-- == 0) return block[i];
    static TextLINE none;
    ADD_FAILURE() << "no such text line";
    return none;
  }
  static const TextLINE& FirstLine(ShapeTxtFRAME& f) { return TextLineAt(f, 0); }
  // The width a line of the text takes with the attribute units.
  static int32_t Width(const Units& text, const Units& attributes) {
    ParaGRAPH p;
    p.ReplaceText(0, 0, text.data(), int32_t(text.size()));
    if (!attributes.empty()) p.SetAttributeUnits(attributes.data(), int32_t(attributes.size()));
    TypesetSTATUS st;
    st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
    return BuildLine(p, st, 0, 1 << 20, true).width;
  }
  const SorrelDocINFO& doc = PlayerDocInfo();
};

constexpr int32_t kSize = 32;

// One text drawn in a horizontal frame and in the same frame set vertically, with what each
// drawing recorded, and the quarter turn that takes the horizontal page to the vertical one.
struct TurnedDRAWS {
  std::unique_ptr<ShapeTxtFRAME> h, v;
  platform::Surface surface{240, 240, 0xFFFFFF};
  RecordingDC hd{&surface}, vd{&surface};
  RECT area{};
  POINT Turn(POINT p) const {
    const int32_t width = area.right - area.left;
    return POINT{area.left + width - (p.y - area.top), area.top + (p.x - area.left)};
  }
};
std::unique_ptr<TurnedDRAWS> DrawTurned(std::unique_ptr<ShapeTxtFRAME> h, std::unique_ptr<ShapeTxtFRAME> v) {
  auto d = std::make_unique<TurnedDRAWS>();
  d->h = std::move(h);
  d->v = std::move(v);
  d->h->Draw(&d->hd, 0, 0);
  d->v->Draw(&d->vd, 0, 0);
  d->area = TextAreaOf(*d->h);
  return d;
}

// The straight underlines lie at their offset (in 1/128 of the character height) below the cell
// top and run from the first underlined glyph to the end of the last; bit 14 is the heavy pen.
TEST_F(TextDraw, UnderlinesLieAtTheirOffsetsBelowTheCellTop) {
  struct CASE {
    int bit;
    int32_t offset;  // 1/128 of the height below the top
    uint32_t style;
  } cases[] = {{0, 114, 0}, {1, 128, 0}, {2, 140, 0}, {3, 140, 0}, {8, 14, 0}, {9, 0, 0}, {10, -12, 0}, {14, 64, 5}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.bit);
    // On the second line, so that the lines above the cell stay inside the frame.
    const Units first = U("x") + Units{kUnitLineBreak};
    const Units text = first + Attribute(true, c.bit) + U("Under") + Attribute(false, c.bit) + U(" plain");
    auto f = Frame(0, 0, 400, 100, text, FontSize(kSize));
    platform::Surface s(420, 120, 0xFFFFFF);
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    const RECT area = TextAreaOf(*f);
    const TextLINE& r = TextLineAt(*f, 1);
    ASSERT_EQ(dc.lines.size(), 1u);
    const auto& line = dc.lines[0];
    const int32_t top = area.top + r.baseline - AscentOf(kSize);
    const int32_t y = top + MulShift64(kSize, c.offset, 7);
    EXPECT_EQ(line.a.y, y);
    EXPECT_EQ(line.b.y, y);
    EXPECT_EQ(line.a.x, area.left + r.left);
    EXPECT_EQ(line.b.x, area.left + r.left + Width(U("Under"), FontSize(kSize)));
    const int32_t pen = std::max(kSize * 29 >> 10, 1);
    EXPECT_EQ(line.width, c.style == 5 ? 4 * pen : pen);
    EXPECT_EQ(line.style, c.style);
    // The pixels: what the underline adds to the same text drawn without it lies on its row
    // (its pen's rows for the heavy line) between the span's ends.
    platform::Surface bare(420, 120, 0xFFFFFF);
    SoftDC bareDc(&bare);
    Frame(0, 0, 400, 100, first + U("Under plain"), FontSize(kSize))->Draw(&bareDc, 0, 0);
    int added = 0;
    for (int py = 0; py < 120; ++py)
      for (int px = 0; px < 420; ++px) {
        if ((s.at(px, py) & 0xFFFFFF) == (bare.at(px, py) & 0xFFFFFF)) continue;
        ++added;
        EXPECT_LE(std::abs(py - y), line.width / 2 + 1) << px << ',' << py;
        EXPECT_GE(px, line.a.x - 1);
        EXPECT_LE(px, line.b.x + 1);
      }
    EXPECT_GE(added, (line.b.x - line.a.x) / 2) << "the underline shows";
  }
}

// A wavy underline is a row of quarter-height waves from the span's start, the last one cut at
// its end; a size change inside the span breaks it into two spans.
TEST_F(TextDraw, WavyUnderlinesAndSpansBrokenBySizeChanges) {
  const Units text = Attribute(true, 6) + U("Wavy text") + Attribute(false, 6);
  auto f = Frame(0, 0, 400, 100, text, FontSize(kSize));
  platform::Surface s(420, 120, 0xFFFFFF);
  RecordingDC dc(&s);
  f->Draw(&dc, 0, 0);
  const RECT area = TextAreaOf(*f);
  const TextLINE& r = FirstLine(*f);
  const int32_t left = area.left + r.left, right = left + Width(U("Wavy text"), FontSize(kSize));
  const int32_t y = area.top + r.baseline - AscentOf(kSize) + MulShift64(kSize, 148, 7) - kSize / 16;
  ASSERT_FALSE(dc.paths.empty());
  const auto& firstWave = dc.paths[0].points;
  ASSERT_EQ(firstWave.size(), 4u);
  const int32_t a = kSize * 8000 >> 16;
  EXPECT_EQ(firstWave[0].x, left);
  EXPECT_EQ(firstWave[0].y, y);
  EXPECT_EQ(firstWave[1].x, left + (kSize + 7) / 16);
  EXPECT_EQ(firstWave[1].y, y - a);
  EXPECT_EQ(firstWave[2].y, y + a);
  EXPECT_EQ(firstWave[3].x, left + kSize / 4);
  const size_t waves = size_t((right - left + kSize / 4 - 1) / (kSize / 4));
  EXPECT_GE(dc.paths.size(), waves);
  EXPECT_LE(dc.paths.size(), waves + 1);  // a wave cut after its midpoint is drawn in two pieces
  for (const auto& p : dc.paths)
    for (const POINT& q : p.points) EXPECT_LE(q.x, right + 1);
  // The centre of the wave lies 140/128 of the height below the top, where bit 2 lies.
  EXPECT_EQ(y + kSize / 16, area.top + r.baseline - AscentOf(kSize) + MulShift64(kSize, UnderlineOffset(2, false), 7) +
                                MulShift64(kSize, 8, 7));

  // Underlined text with a smaller size inside: two spans.
  uint16_t sizePair[kMaxFormatTokenUnits];
  const size_t n = EncodeFormatChange(sizePair, 131, 0, 0x800000);  // half size
  ASSERT_GT(n, 0u);
  const Units split = Attribute(true, 2) + U("ab") + Units(sizePair, sizePair + n) + U("cd");
  auto g = Frame(0, 0, 400, 100, split, FontSize(kSize));
  RecordingDC dc2(&s);
  g->Draw(&dc2, 0, 0);
  EXPECT_EQ(dc2.lines.size(), 2u);
}

// Emphasis marks: ellipses centred offset/128 of the size from the cell centre with their radius;
// a space gets none.
TEST_F(TextDraw, EmphasisMarksStandOnTheirCells) {
  for (int kind : {16, 19, 24, 28}) {
    SCOPED_TRACE(kind);
    const Units text = Attribute(true, kind) + U("A B") + Attribute(false, kind);
    auto f = Frame(0, 0, 400, 100, text, FontSize(kSize));
    platform::Surface s(420, 120, 0xFFFFFF);
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    const RECT area = TextAreaOf(*f);
    const TextLINE& r = FirstLine(*f);
    ASSERT_EQ(dc.paths.size(), 2u) << "one mark for each of A and B, none for the space";
    const int32_t advanceA = Width(U("A"), FontSize(kSize));
    const int32_t cx = area.left + r.left + advanceA / 2;
    const int32_t cy = area.top + r.baseline - AscentOf(kSize) + kSize / 2 + EmphasisOffset(kind) * kSize / 128;
    const int32_t radius = EmphasisRadius(kind) * kSize / 128;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const POINT& p : dc.paths[0].points) {
      minX = std::min<int32_t>(minX, p.x), maxX = std::max<int32_t>(maxX, p.x);
      minY = std::min<int32_t>(minY, p.y), maxY = std::max<int32_t>(maxY, p.y);
    }
    EXPECT_NEAR((minX + maxX) / 2, cx, 1);
    EXPECT_NEAR((minY + maxY) / 2, cy, 1);
    EXPECT_NEAR(maxY - minY, 2 * radius, 2);
    EXPECT_TRUE(dc.paths[0].filled);
    // The pixels the first mark adds to the bare text are centred on its centre.
    platform::Surface bare(420, 120, 0xFFFFFF);
    SoftDC bareDc(&bare);
    Frame(0, 0, 400, 100, U("A B"), FontSize(kSize))->Draw(&bareDc, 0, 0);
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = 0; py < 120; ++py)
      for (int px = 0; px < cx + advanceA / 2 + 2; ++px)
        if ((s.at(px, py) & 0xFFFFFF) != (bare.at(px, py) & 0xFFFFFF)) sx += px, sy += py, ++n;
    ASSERT_GT(n, 4);
    EXPECT_NEAR(sx / n, cx, 1.0);
    EXPECT_NEAR(sy / n, cy, 1.0);
  }
}

// A fill unit takes the line's slack and its leaders stand on the multiples of the step; the
// text after it ends at the line's right.
TEST_F(TextDraw, TabLeadersFillTheSlackOnMultiplesOfTheStep) {
  const Units attributes = FontSize(20) + Units{kWordFillChar, '.'};
  const Units text = U("Chapter") + Units{kUnitFill} + U("12");
  auto f = Frame(0, 0, 300, 60, text, attributes);
  platform::Surface s(320, 80, 0xFFFFFF);
  RecordingDC dc(&s);
  f->Draw(&dc, 0, 0);
  const RECT area = TextAreaOf(*f);
  const TextLINE& r = FirstLine(*f);
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = 20;
  a.fontId = 0x40500000;
  a.fontStyle = 0x05FF0D2A;
  const int32_t dot = GetCharAdvance('.', &a);
  ASSERT_GT(dot, 0);
  const int32_t start = r.left + Width(U("Chapter"), attributes);
  std::vector<int> leaders;
  int lastX = 0;
  for (const auto& c : dc.chars) {
    if (c.unit == '.') leaders.push_back(c.x - area.left);
    if (c.unit == '2') lastX = c.x - area.left;
  }
  ASSERT_GT(leaders.size(), 10u);
  for (int x : leaders) {
    EXPECT_EQ(x % dot, 0) << x;
    EXPECT_GE(x, start);
  }
  EXPECT_LE(leaders.back() + dot, r.right - Width(U("12"), attributes));
  EXPECT_EQ(lastX + Width(U("2"), attributes), r.right) << "the number ends at the line's right";
  // Without a leader unit (the default space) the slack is still taken but nothing drawn there.
  auto g = Frame(0, 0, 300, 60, text, FontSize(20));
  RecordingDC plain(&s);
  g->Draw(&plain, 0, 0);
  EXPECT_EQ(std::count_if(plain.chars.begin(), plain.chars.end(), [](auto& c) { return c.unit == '.'; }), 0);
}

// The bullet stands at the paragraph's left indent, its text after the bullet indent; paragraph
// marks appear only with the context's mark flag.
TEST_F(TextDraw, BulletsAndParagraphMarks) {
  constexpr uint16_t kBullet = 0x2022;
  auto f = Frame(0, 0, 300, 60, U("Item"), FontSize(20) + Units{kWordBullet, kBullet});
  platform::Surface s(320, 80, 0xFFFFFF);
  RecordingDC dc(&s);
  f->Draw(&dc, 0, 0);
  const RECT area = TextAreaOf(*f);
  ASSERT_FALSE(dc.chars.empty());
  EXPECT_EQ(dc.chars[0].unit, kBullet);
  EXPECT_EQ(dc.chars[0].x, area.left);
  EXPECT_EQ(dc.chars[1].unit, 'I');
  EXPECT_EQ(dc.chars[1].x, area.left + MulShift64(20, 0x8000, 14)) << "the default bullet indent is two characters";
  for (uint32_t flags : {kTextDrawAlways, kTextDrawAlways | kTextDrawMarks}) {
    RecordingDC marks(&s);
    TextDrawCTX ctx;
    ctx.dc = &marks;
    ctx.flags = flags;
    auto g = Frame(0, 0, 300, 60, U("One") + Units{kUnitLineBreak} + U("Two"));
    DrawTextFrame(ctx, *g, doc);
    const auto count = [&](uint16_t u) {
      return std::count_if(marks.chars.begin(), marks.chars.end(), [&](auto& c) { return c.unit == u; });
    };
    const int expected = (flags & kTextDrawMarks) ? 1 : 0;
    EXPECT_EQ(count(kLineBreakMark), expected);
    EXPECT_EQ(count(kParagraphMark), expected);
  }
}

// A slanted format leans its characters right about the middle of their cells; the underline
// under them and the text after the slant ends stay upright.
TEST_F(TextDraw, SlantedCharactersLeanAboutTheirCellsMiddle) {
  auto lean = [&](int32_t slant) {
    uint16_t token[kMaxFormatTokenUnits];
    const size_t n = EncodeFormatChange(token, 24, slant, 0);  // slant, 1/10000 degree
    const Units text = Units(token, token + n) + U("III");
    auto f = Frame(0, 0, 200, 100, text, FontSize(48));
    platform::Surface s(220, 120, 0xFFFFFF);
    SoftDC dc(&s);
    f->Draw(&dc, 0, 0);
    EXPECT_EQ(dc.transformKind, kTransformNone) << "the line gives the frame its transform back";
    // The mean x of the ink in two bands of the stems, 16 rows apart.
    const RECT area = TextAreaOf(*f);
    const TextLINE& r = FirstLine(*f);
    const int32_t top = area.top + r.baseline - AscentOf(48);
    auto meanX = [&](int32_t y0, int32_t y1) {
      double sum = 0;
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 220; ++x)
          if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) sum += x, ++n;
      return n ? sum / n : 0.0;
    };
    return meanX(top + 14, top + 20) - meanX(top + 30, top + 36);
  };
  EXPECT_NEAR(lean(0), 0, 1);
  // 20 degrees over the 16 rows between the bands: tan(20°) · 16 ≈ 5.8.
  EXPECT_NEAR(lean(200000), 16 * std::tan(20 * 3.14159265358979 / 180), 1.5);
  EXPECT_LT(lean(-200000), -4);
}

// A font token inside a line reaches the device before the next character, as a size change does.
TEST_F(TextDraw, FontTokensReachTheDeviceWithinALine) {
  constexpr uint32_t kOtherFace = 0x05FF0D2B;
  uint16_t token[kMaxFormatTokenUnits];
  const size_t n = PutWesternFontToken(token, kOtherFace);
  auto f = Frame(0, 0, 200, 60, U("ab") + Units(token, token + n) + U("cd"));
  platform::Surface s(220, 80, 0xFFFFFF);
  RecordingDC dc(&s);
  f->Draw(&dc, 0, 0);
  ASSERT_EQ(dc.chars.size(), 4u);
  EXPECT_EQ(uint32_t(dc.chars[1].fontStyle), ParaFormatBODY{}.WesternFont);
  EXPECT_EQ(uint32_t(dc.chars[2].fontStyle), kOtherFace);
}

// A combined group draws its characters side by side in its cell, where the same characters
// without the group stand.
TEST_F(TextDraw, CombinedGroupsDrawTheirCharactersSideBySide) {
  auto draw = [](const Units& text) {
    auto f = Frame(0, 0, 200, 60, text);
    platform::Surface s(220, 80, 0xFFFFFF);
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    return dc.chars;
  };
  const auto bare = draw(U("ab") + Units{0x4E2D} + U("c"));
  const auto grouped = draw(U("a") + Units{kGroupPhonetic, 'b', 0x4E2D, 'c', kGroupPhoneticEnd});
  ASSERT_EQ(grouped.size(), bare.size());
  for (size_t i = 0; i < bare.size(); ++i) {
    EXPECT_EQ(grouped[i].unit, bare[i].unit) << i;
    EXPECT_EQ(grouped[i].x, bare[i].x) << i;
    EXPECT_EQ(grouped[i].y, bare[i].y) << i;
  }
}

// An annotation text wider than its combined group widens the group: the excess that measuring
// put inside the group is shared between its characters, which then fill the group's measured
// width exactly.
TEST_F(TextDraw, AWiderAnnotationSpreadsItsCombinedGroup) {
  InstallAnnotationMeasure();  // as the player does at start-up
  auto draw = [](const Units& text) {
    auto f = Frame(0, 0, 400, 100, text, FontSize(kSize));
    platform::Surface s(420, 120, 0xFFFFFF);
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    std::vector<int32_t> xs;  // the group's characters (the annotation's letters are Latin)
    for (const auto& c : dc.chars)
      if (c.unit == 0x4E2D || c.unit == 0x6587) xs.push_back(c.x);
    return xs;
  };
  auto groupAdvance = [](const Units& text) {
    ParaGRAPH p;
    p.ReplaceText(0, 0, text.data(), int32_t(text.size()));
    const Units size = FontSize(kSize);
    p.SetAttributeUnits(size.data(), int32_t(size.size()));
    TypesetSTATUS st;
    st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
    RunWALKER walker(p, st, 0, p.textLength, true);
    RunGLYPH g;
    while (walker.Next(&g))
      if (g.unit == kGroupPhonetic) return g.advance;
    return -1;
  };
  const Units group = {kGroupPhonetic, 0x4E2D, 0x6587, kGroupPhoneticEnd};
  const Units narrow = Units{kGroupAnnotation, 256, 'a', kGroupEnd} + group;
  const Units wide = Units{kGroupAnnotation, 256} + U("abcdefghijklmnopqrstuvwx") + Units{kGroupEnd} + group;
  const auto bare = draw(narrow), spread = draw(wide);
  ASSERT_EQ(bare.size(), 2u);
  ASSERT_EQ(spread.size(), 2u);
  const int32_t advance = bare[1] - bare[0];  // one character's
  EXPECT_EQ(groupAdvance(narrow), 2 * advance);
  // the letters are far wider than the two characters: half the excess goes between them
  const int32_t wideAdvance = groupAdvance(wide);
  EXPECT_GT(wideAdvance, 2 * advance + kSize / 4);
  EXPECT_NEAR(spread[1] + advance - spread[0], wideAdvance, 1);
}

// Vertical text is the horizontal rendering turned a quarter turn: each upright character's cell
// and each underline land where the turn takes the horizontal ones.
TEST_F(TextDraw, VerticalTextIsTheHorizontalTurnedExactly) {
  const Units text = Attribute(true, 2) + Units{0x4E2D, 0x6587, 0x6587, 0x5B57} + Attribute(false, 2) +
                     Attribute(true, 16) + Units{0x4E2D, 0x6587} + Attribute(false, 16);
  const auto d = DrawTurned(Frame(10, 10, 210, 210, text, FontSize(kSize)),
                            Frame(10, 10, 210, 210, text, FontSize(kSize), true));
  const RecordingDC &hd = d->hd, &vd = d->vd;
  // (x, y) of the horizontal page to the vertical page.
  auto turn = [&](POINT p) { return d->Turn(p); };
  ASSERT_EQ(hd.chars.size(), vd.chars.size());
  ASSERT_EQ(hd.chars.size(), 6u);
  for (size_t i = 0; i < hd.chars.size(); ++i) {
    // The upright character's top-left is the turned cell's top-left: the turn of the cell's
    // bottom-left corner.
    const POINT corner = turn(POINT{hd.chars[i].x, hd.chars[i].y + kSize});
    EXPECT_EQ(vd.chars[i].x, corner.x) << i;
    EXPECT_EQ(vd.chars[i].y, corner.y) << i;
  }
  ASSERT_EQ(hd.lines.size(), 1u);
  ASSERT_EQ(vd.lines.size(), 1u);
  const POINT a = turn(hd.lines[0].a), b = turn(hd.lines[0].b);
  EXPECT_EQ(vd.lines[0].a.x, a.x);
  EXPECT_EQ(vd.lines[0].a.y, a.y);
  EXPECT_EQ(vd.lines[0].b.x, b.x);
  EXPECT_EQ(vd.lines[0].b.y, b.y);
  EXPECT_EQ(vd.lines[0].width, hd.lines[0].width);
  ASSERT_EQ(hd.paths.size(), vd.paths.size());
  for (size_t i = 0; i < hd.paths.size(); ++i) {
    ASSERT_EQ(hd.paths[i].points.size(), vd.paths[i].points.size());
    for (size_t k = 0; k < hd.paths[i].points.size(); ++k) {
      const POINT t = turn(hd.paths[i].points[k]);
      EXPECT_NEAR(vd.paths[i].points[k].x, t.x, 1);
      EXPECT_NEAR(vd.paths[i].points[k].y, t.y, 1);
    }
  }
}

// Underlined spaces draw the underline alone: its pixels in vertical text are those of the
// horizontal frame turned. A one-pixel line covers the pixel at its coordinate, so the turn of
// row y is the column at area right − y.
TEST_F(TextDraw, VerticalUnderlinePixelsAreTheHorizontalOnesTurned) {
  const Units text = Attribute(true, 1) + U("        ") + Attribute(false, 1);
  auto h = Frame(0, 0, 100, 100, text, FontSize(kSize));
  auto v = Frame(0, 0, 100, 100, text, FontSize(kSize), true);
  platform::Surface hs(120, 120, 0xFFFFFF), vs(120, 120, 0xFFFFFF);
  SoftDC hd(&hs), vd(&vs);
  h->Draw(&hd, 0, 0);
  v->Draw(&vd, 0, 0);
  const RECT area = TextAreaOf(*h);
  const int32_t width = area.right - area.left;
  std::vector<std::pair<int, int>> turned, drawn;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if ((hs.at(x, y) & 0xFFFFFF) != 0xFFFFFF) turned.push_back({area.left + width - (y - area.top), area.top + (x - area.left)});
      if ((vs.at(x, y) & 0xFFFFFF) != 0xFFFFFF) drawn.push_back({x, y});
    }
  ASSERT_GT(turned.size(), 50u);
  std::sort(turned.begin(), turned.end());
  EXPECT_EQ(drawn, turned);
}

// A formula in vertical text is the horizontal formula turned down the column.
TEST_F(TextDraw, FormulasInVerticalTextAreTurned) {
  const TechObjINFO record(u"\\frac{a+1}{b}");
  Units token;
  MakeFormulaToken(token, record);
  ParaGRAPH p;
  p.ReplaceText(0, 0, token.data(), int32_t(token.size()));
  auto ink = [&](bool vertical) {
    TypesetSTATUS st;
    st.BeginParagraph(p, doc.paraFormats, nullptr, vertical);
    platform::Surface s(200, 200, 0xFFFFFF);
    SoftDC dc(&s);
    // Horizontal: the cell's top-left at (60, 80); vertical: the column's right edge at 140 and
    // the column position 0 at page y 60.
    if (vertical) DrawFormulaToken(&dc, st, 0, 140, 60, token.data(), token.data() + token.size(), 0);
    else DrawFormulaToken(&dc, st, 60, 80, 0, token.data(), token.data() + token.size(), 0);
    RECT box{200, 200, -1, -1};
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if ((s.at(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          box.left = std::min<LONG>(box.left, x), box.right = std::max<LONG>(box.right, x);
          box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y);
        }
    return box;
  };
  const RECT hb = ink(false), vb = ink(true);
  ASSERT_GT(hb.right, hb.left);
  // The turn takes (x, y) about (60, 80) to (140 - (y - 80), 60 + (x - 60)).
  EXPECT_NEAR(vb.left, 140 - (hb.bottom - 80), 2);
  EXPECT_NEAR(vb.right, 140 - (hb.top - 80), 2);
  EXPECT_NEAR(vb.top, 60 + (hb.left - 60), 2);
  EXPECT_NEAR(vb.bottom, 60 + (hb.right - 60), 2);
}

}  // namespace

namespace {

// An anchored picture box is drawn at its floating record's box plus its margins; in vertical
// text at the turned box.
TEST(TextDrawItems, AnchoredItemsAreDrawnAtTheirRecordsBox) {
  SetInlinePictureHooks({});
  Units t = text_tests::PictureBoxField(uint16_t(kAnchorOffsetFirst), {2, 0, 30, 40, 2, 3, 0, 0, 0x4000}, "missing.bmp");
  ParaGRAPH p;
  p.ReplaceText(0, 0, t.data(), int32_t(t.size()));
  TextLINE r;
  r.flags = kLineRecordFloating;
  r.left = 10, r.top = 20, r.right = 42, r.bottom = 63;
  for (bool vertical : {false, true}) {
    platform::Surface s(200, 200, 0xFFFFFF);
    RecordingDC dc(&s);
    TextDrawCTX ctx;
    ctx.dc = &dc;
    TypesetSTATUS st;
    st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, vertical);
    TextAREA area;
    area.left = 5, area.top = 7, area.width = 150, area.vertical = vertical;
    DrawInlineObject(ctx, r, p, st, p.textLength, area);
    ASSERT_EQ(dc.rectangles.size(), 1u) << "the placeholder of a picture that is not there";
    const RECT& box = dc.rectangles[0];
    const int32_t left = vertical ? area.left + area.width - r.bottom : area.left + r.left;
    const int32_t top = vertical ? area.top + r.left : area.top + r.top;
    EXPECT_EQ(box.left, left + 2);
    EXPECT_EQ(box.top, top + 3);
    EXPECT_EQ(box.right - box.left, 30);
    EXPECT_EQ(box.bottom - box.top, 40);
  }
}

// Two cells side by side within the tolerance make one grey run, filled once; a cell at another
// top flushes it first. Cells below each other in a column join too.
TEST(TextDrawItems, GreyRunsMergeAlongRowsAndColumns) {
  platform::Surface s(60, 60, 0xFFFFFF);
  RecordingDC dc(&s);
  TextDrawCTX ctx;
  ctx.dc = &dc;
  RectRunBatch::Begin(ctx);
  RectRunBatch::AddRect(ctx, 0, 0, 10, 12, 2);
  RectRunBatch::AddRect(ctx, 11, 0, 10, 12, 2);
  ASSERT_TRUE(ctx.greyPending);
  EXPECT_EQ(ctx.grey.left, 0);
  EXPECT_EQ(ctx.grey.right, 21);
  EXPECT_EQ(ctx.grey.bottom, 12);
  EXPECT_EQ(s.at(5, 5) & 0xFFFFFF, 0xFFFFFFu) << "nothing filled while the run grows";
  RectRunBatch::AddRect(ctx, 30, 20, 10, 12, 2);
  EXPECT_EQ(s.at(20, 11) & 0xFFFFFF, kGreekingColour);
  EXPECT_EQ(s.at(21, 5) & 0xFFFFFF, 0xFFFFFFu);
  RectRunBatch::AddRect(ctx, 30, 33, 10, 12, 2);
  EXPECT_EQ(ctx.grey.top, 20);
  EXPECT_EQ(ctx.grey.bottom, 45);
  RectRunBatch::End(ctx);
  EXPECT_FALSE(ctx.greyPending);
  EXPECT_EQ(s.at(35, 40) & 0xFFFFFF, kGreekingColour);
  // The record form compares bottoms: a rectangle whose bottom lies within the tolerance joins.
  RectRunBatch::AddRectRecord(ctx, RECT{0, 50, 10, 52}, 2);
  RectRunBatch::AddRectRecord(ctx, RECT{0, 51, 10, 54}, 2);
  EXPECT_EQ(ctx.grey.bottom, 54);
  RectRunBatch::End(ctx);
}

// The type-area marks: the page outline in the colour, and 7-pixel ticks in black outward from the
// four corners of the page less its margins (the inner margin on the left of an odd page).
TEST(TextDrawItems, TypeAreaMarksOutlineThePageAndTickTheCorners) {
  SorrelDocINFO doc;
  doc.page = PageDESC{200, 100, 20, 30, 10, 15, 0};
  platform::Surface s(220, 120, 0xFFFFFF);
  SoftDC dc(&s);
  constexpr uint32_t kOutline = 0x3366CC;
  DrawFrameCornerMarks(&dc, doc, 1, kOutline);
  EXPECT_EQ(s.at(100, 0) & 0xFFFFFF, kOutline);
  EXPECT_EQ(s.at(200, 50) & 0xFFFFFF, kOutline);
  EXPECT_EQ(s.at(100, 100) & 0xFFFFFF, kOutline);
  struct CORNER {
    int x, y, sx, sy;
  } corners[] = {{20, 10, -1, -1}, {170, 10, 1, -1}, {20, 85, -1, 1}, {170, 85, 1, 1}};
  for (const CORNER& c : corners) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    EXPECT_EQ(s.at(c.x + c.sx * 6, c.y) & 0xFFFFFF, 0u);
    EXPECT_EQ(s.at(c.x, c.y + c.sy * 6) & 0xFFFFFF, 0u);
    EXPECT_EQ(s.at(c.x - c.sx * 3, c.y) & 0xFFFFFF, 0xFFFFFFu) << "no tick into the type area";
  }
  // Mirrored margins put the outer margin on the left of an even page.
  doc.page.flags = 1;
  platform::Surface m(220, 120, 0xFFFFFF);
  SoftDC mdc(&m);
  DrawFrameCornerMarks(&mdc, doc, 2, kOutline);
  EXPECT_EQ(m.at(30 - 6, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(m.at(20 - 6, 10) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TextDrawItems, MeasurementTextBothWays) {
  EXPECT_STREQ(FormatSignedMeasure(0, 1000000), "0");
  EXPECT_STREQ(FormatSignedMeasure(-15000, 1000000), "-1.5");
  EXPECT_STREQ(FormatSignedMeasure(12345, 100), "12345");
  // The fewest decimals that read back to the value.
  EXPECT_STREQ(FormatSignedMeasure(1, 300), "0.3");
  EXPECT_STREQ(FormatMeasure(7, 0.25), "1.8");
  EXPECT_STREQ(FormatMeasure(1234, 1e-4), "0.1234");
  EXPECT_STREQ(FormatSignedMeasure(1234, 1000000), "0.12");  // cut after two decimals
  EXPECT_STREQ(FormatMeasure(254000, 1.0 / 2540), "100");
  struct CASE {
    const char* text;
    int32_t unit, units;
  } cases[] = {{"1.5+2*3-1", 100, 6}, {"abc", 100, 0},   {"10/0", 100, 10}, {"", 100, 0},
               {"  2.5", 200, 5},     {"-3+1", 100, -2}, {"6/4", 100, 1}};
  for (const CASE& c : cases) EXPECT_EQ(ParseMeasure(c.text, c.unit), c.units) << c.text;
  EXPECT_EQ(MeasureToUnits(1.5, 1000000), 15000);
  // A unit callback that reads a trailing "%" as a percentage.
  auto percent = [](const char* factor, uint32_t* flags, int32_t*) {
    for (const char* p = factor; *p && *p != '*' && *p != '/'; ++p)
      if (*p == '%') *flags |= 2;
  };
  EXPECT_EQ(ParseMeasureExpression("250%", MeasureToUnits, 100, percent), 2);
}

}  // namespace

namespace {

// A tab to a stop draws the stop's leader unit from the tab's x to the piece's right on the
// multiples of the step; the stop's own leader, not the format's.
TEST_F(TextDraw, TabPiecesDrawTheLeaderOfTheirStop) {
  SorrelDocINFO tabbed;
  ParaFORMAT* format = tabbed.paraFormats.First();
  TabSTOP stop;
  stop.position = 160;
  stop.fillChar = '-';
  format->tabStops = {stop};
  format->TabCount = 1;
  const Units attributes = FontSize(20) + Units{kWordFillChar, '.'};
  const Units text = U("one") + Units{kUnitTab} + U("two");
  auto f = Frame(0, 0, 300, 60, text, attributes);
  platform::Surface s(320, 80, 0xFFFFFF);
  RecordingDC dc(&s);
  DrawTextFrame(&dc, *f, tabbed, 0);
  const RECT area = TextAreaOf(*f);
  const TextLINE& piece = FirstLine(*f);
  ASSERT_EQ(piece.EndKind(), kLineEndTab);
  ASSERT_EQ(piece.piece, 0);
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = 20;
  a.fontId = 0x40500000;
  a.fontStyle = 0x05FF0D2A;
  const int32_t dash = GetCharAdvance('-', &a);
  ASSERT_GT(dash, 0);
  const int32_t start = piece.left + Width(U("one"), attributes);
  std::vector<int> leaders;
  for (const auto& c : dc.chars) {
    EXPECT_NE(c.unit, '.') << "the format's leader belongs to fill units";
    if (c.unit == '-') leaders.push_back(c.x - area.left);
  }
  // every multiple of the step from the tab's x while the unit still ends inside the piece
  std::vector<int> expected;
  for (int x = (start + dash - 1) / dash * dash; x + dash <= piece.right; x += dash) expected.push_back(x);
  ASSERT_GT(expected.size(), 5u);
  EXPECT_EQ(leaders, expected);
  // A piece whose index has no stop draws no leader.
  format->TabCount = 0;
  LinePOOL::ClearSlot(LinePOOL::HandleSlot(f->TextInfo()->lineHandle));
  RecordingDC none(&s);
  DrawTextFrame(&none, *f, tabbed, 0);
  EXPECT_EQ(std::count_if(none.chars.begin(), none.chars.end(), [](auto& c) { return c.unit == '-'; }), 0);
}

// The extent codes decode in four ranges of steps; 255 reaches anywhere.
TEST(TextDrawItems, ExtentCodesScaleInFourRanges) {
  const struct {
    uint8_t code;
    int32_t unit;
    int64_t reach;
  } cases[] = {{0, 5, 0},       {1, 5, 5},         {64, 3, 192},      {65, 3, 204},    {128, 1, 320},
               {129, 1, 336},   {192, 1, 1344},    {193, 1, 1408},    {254, 2, 10624}, {255, 1, 0x10000000}};
  for (const auto& c : cases) EXPECT_EQ(ScaleByCode(c.code, c.unit), c.reach) << int(c.code);
}

// A line's text extent: a tab piece its whole box, other lines their box less the slack on the
// side their alignment leaves free.
TEST(TextDrawItems, LineRecordOriginByAlignment) {
  const struct {
    uint8_t alignment;
    uint16_t endKind;
    int32_t left, right;
  } cases[] = {{kAlignCentre, kLineEndBreak, 25, 95},  {kAlignRight, kLineEndBreak, 30, 100},
               {kAlignNatural, kLineEndBreak, 20, 90}, {kAlignJustify, kLineEndBreak, 20, 100},
               {kAlignNatural, kLineEndTab, 20, 100},  {0x23, kLineEndBreak, 20, 100}};
  for (const auto& c : cases) {
    TextLINE r;
    r.flags = c.endKind;
    r.alignment = c.alignment;
    r.left = 20, r.right = 100, r.slack = 10;
    const LineEXTENT e = LineRecordOrigin(r);
    EXPECT_EQ(e.left, c.left) << int(c.alignment);
    EXPECT_EQ(e.right, c.right) << int(c.alignment);
  }
}

// A line below the frame is culled unless its top extent code reaches back into the frame's
// bounds; the code counts in 1/32 of the line height.
TEST_F(TextDraw, LinesOutsideTheBoundsAreDrawnWhereTheirInkReachesIn) {
  auto f = Frame(0, 0, 200, 60, U("ab"), FontSize(20));
  platform::Surface s(220, 80, 0xFFFFFF);
  {
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    ASSERT_EQ(dc.chars.size(), 2u);
  }
  int32_t n = 0;
  TextLINE* block = LinePOOL::Block(f->TextInfo()->lineHandle, &n);
  TextLINE* line = nullptr;
  for (int32_t i = 0; i < n; ++i)
    if (block[i].IsText()) line = &block[i];
  ASSERT_NE(line, nullptr);
  RECT clip{};
  f->TextRect(&clip);
  const RECT area = TextAreaOf(*f);
  // The line moved so that its top stands 100 below the frame's bottom.
  const int32_t shift = clip.bottom + 100 - area.top - line->top;
  line->top += shift, line->baseline += shift, line->bottom += shift;
  // codes count in the step layout writes them in: a 32nd of the line's width
  const int32_t unit = (line->right - line->left + 31) >> 5;
  // the largest code that stops short of the bounds and the smallest that reaches past them
  uint8_t shortCode = 0, longCode = 254;
  for (int c = 0; c < 255; ++c) {
    if (ScaleByCode(uint8_t(c), unit) < 90) shortCode = uint8_t(c);
    if (ScaleByCode(uint8_t(c), unit) > 110 && longCode == 254) longCode = uint8_t(c);
  }
  const struct {
    uint8_t code;
    bool drawn;
  } cases[] = {{0, false}, {shortCode, false}, {longCode, true}, {255, true}};
  for (const auto& c : cases) {
    line->extents[1] = c.code;
    RecordingDC dc(&s);
    f->Draw(&dc, 0, 0);
    EXPECT_EQ(!dc.chars.empty(), c.drawn) << int(c.code) << " unit " << unit;
  }
}

// The effects' reach: outline all round, the shadow on its side for kinds 5-12, the second
// width from kind 13; the largest kind among the word's non-zero layer bytes counts.
TEST(TextDrawItems, EffectExtentByKind) {
  const struct {
    uint32_t word;
    RECT reach;
  } cases[] = {{0, {0, 0, 0, 0}},          {1, {0, 0, 0, 0}},           {3, {-4, -4, 4, 4}},
               {5, {-10, -4, 4, 7}},       {0x0C02, {-10, -4, 4, 7}},   {13, {-6, -6, 6, 6}},
               {0x0D000002, {-6, -6, 6, 6}}, {0x0301, {-4, -4, 4, 4}}};
  for (const auto& c : cases) {
    const RECT e = EffectExtent(c.word, 4, -6, 3, 2);
    EXPECT_EQ(e.left, c.reach.left) << std::hex << c.word;
    EXPECT_EQ(e.top, c.reach.top) << std::hex << c.word;
    EXPECT_EQ(e.right, c.reach.right) << std::hex << c.word;
    EXPECT_EQ(e.bottom, c.reach.bottom) << std::hex << c.word;
  }
}

// With the fit flag the box shrinks so that outline and shadow stay inside it and the baseline
// moves in by the part that reaches left and up.
TEST(TextDrawItems, FittedEffectsStayInsideTheBox) {
  TextEFFECT e;
  e.key = 5;
  e.valueA = 0x1000;    // outline a quarter of the height
  e.valueB1 = -0x800;   // shadow an eighth left
  e.valueB2 = 0x800;    // and an eighth down
  const EffectMETRICS loose = TextEffectMetrics(32, 64, false, e);
  EXPECT_EQ(loose.outline, 16);
  EXPECT_EQ(loose.shadowX, -8);
  EXPECT_EQ(loose.shadowY, 8);
  EXPECT_EQ(loose.width, 32);
  EXPECT_EQ(loose.baselineX, 0);
  // reach (-24, -16, 16, 24): W = 72, H = 104
  const EffectMETRICS m = TextEffectMetrics(32, 64, true, e);
  EXPECT_EQ(m.baselineX, 24 * 32 / 72);
  EXPECT_EQ(m.baselineY, 16 * 64 / 104);
  EXPECT_EQ(m.outline, std::min(16 * 32 / 72, 16 * 64 / 104));
  EXPECT_EQ(m.shadowX, -(8 * 32 / 72));
  EXPECT_EQ(m.shadowY, 8 * 64 / 104);
  EXPECT_EQ(m.width, 32 * 32 / 72);
  EXPECT_EQ(m.height, 64 * 64 / 104);
  // Words below 2 carry no effect sizes, fitted or not; a tiny factor still gives a 1 outline.
  e.key = 1;
  const EffectMETRICS none = TextEffectMetrics(32, 64, true, e);
  EXPECT_EQ(none.outline, 0);
  EXPECT_EQ(none.width, 32);
  e.key = 3;
  e.valueA = 1;
  EXPECT_EQ(TextEffectMetrics(32, 64, false, e).outline, 1);
}

// Words 0 and 1 colour the characters with the first record on white layers; from 2 on the four
// records are the four layers; the mask pass makes them all 0.
TEST(TextDrawItems, EffectWordsChooseOneOrFourColours) {
  platform::Surface s(8, 8, 0xFFFFFF);
  SoftDC dc(&s);
  TextEFFECT e;
  const COLORREF rgb[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
  for (int i = 0; i < 4; ++i) RGBToColorRecord(rgb[i], &e.colours[size_t(i)]);
  EffectMETRICS m;
  m.width = 10, m.height = 12, m.baselineX = 3, m.baselineY = 4;
  for (uint32_t word : {0u, 1u}) {
    e.key = word;
    EXPECT_EQ(SetEffectColors(&dc, m, e, false), 1u);
    EXPECT_EQ(dc.layerColours[0], EngineColour(ColorRecordToRGB(e.colours[0]), 0));
    EXPECT_EQ(dc.layerColours[1], EngineColour(0xFFFFFF, 0));
    EXPECT_EQ(dc.layerColours[2], 0u);
    EXPECT_EQ(dc.layerColours[3], EngineColour(0xFFFFFF, 0));
  }
  EXPECT_EQ(dc.charWidth, 10);
  EXPECT_EQ(dc.charHeight, 12);
  e.key = 0x0502;
  EXPECT_EQ(SetEffectColors(&dc, m, e, false), 0x0502u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.layerColours[i], EngineColour(ColorRecordToRGB(e.colours[size_t(i)]), 0)) << i;
  SetEffectColors(&dc, m, e, true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.layerColours[i], 0u) << i;
}

// Annotation texts of vertical text stand where those of the horizontal frame stand, turned:
// upright units in turned cells, right of the column for the text above.
TEST_F(TextDraw, VerticalAnnotationsAreTheHorizontalOnesTurned) {
  const Units text = {kGroupAnnotation, 256, 'u', 'p', kGroupEnd, 0x884C, kGroupAnnotation, 256, 'o', kGroupEnd, 0x4E2D};
  const auto d = DrawTurned(Frame(10, 10, 210, 210, text, FontSize(kSize)),
                            Frame(10, 10, 210, 210, text, FontSize(kSize), true));
  const RecordingDC &hd = d->hd, &vd = d->vd;
  const RECT area = d->area;
  const int32_t width = area.right - area.left;
  auto turn = [&](POINT p) { return d->Turn(p); };
  std::vector<RecordingDC::CHAR> ha, va;
  for (const auto& c : hd.chars)
    if (c.unit < 0x80) ha.push_back(c);
  for (const auto& c : vd.chars)
    if (c.unit < 0x80) va.push_back(c);
  ASSERT_EQ(ha.size(), 3u) << "u, p and o drawn over their characters";
  ASSERT_EQ(va.size(), ha.size());
  const ParaFORMAT& f = *PlayerDocInfo().paraFormats.First();
  const int32_t h8 = int32_t((int64_t(kSize) * f.AnnotationTextSize) >> 14);
  for (size_t i = 0; i < ha.size(); ++i) {
    EXPECT_EQ(va[i].unit, ha[i].unit);
    const POINT corner = turn(POINT{ha[i].x, ha[i].y + h8});
    EXPECT_EQ(va[i].x, corner.x) << i;
    EXPECT_EQ(va[i].y, corner.y) << i;
  }
  // above the line: right of the vertical column
  const TextLINE& r = FirstLine(*d->v);
  EXPECT_GT(va[0].x, area.left + width - r.top - 1);
}

}  // namespace
