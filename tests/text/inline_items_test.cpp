/*
 * Exercises the special fields embedded in a paragraph's text units: fitted text, formulas,
 * picture boxes and objects held by handle. Small builders assemble each token as a unit array,
 * which is then measured and drawn against metrics where every size is 20, so expected numbers can
 * be worked out by hand. Drawing goes to a recording device context or to the picture hooks, whose
 * log is static and is cleared before each case is drawn. Objects live outside the text and are
 * reached through a handle in the token, so they must be cloned when units are copied and freed
 * before the units go.
 */
#include "text/inline_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/fixed.h"
#include "graphics/gdi/rowops.h"
#include "tests/text/formula_recorder.h"
#include "text/formula.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

// Appends each value as two text units, so a list of nine values adds eighteen. An empty list adds
// nothing.
void Values(std::vector<uint16_t>& out, std::initializer_list<int32_t> values) {
  for (int32_t v : values) {
    uint16_t u[2];
    EncodeTokenValues(u, &v, 1);
    out.push_back(u[0]);
    out.push_back(u[1]);
  }
}

// Builds the field as kind, three encoded values, separator, text and end mark. The values start
// at index 2 because this kind has no anchor unit.
std::vector<uint16_t> FittedField(int32_t size, int32_t aspect, const std::u16string& text) {
  std::vector<uint16_t> t = {kGroupField, kFieldFittedText};
  Values(t, {size, aspect, 0});
  t.push_back(kGroupSeparator);
  t.insert(t.end(), text.begin(), text.end());
  t.push_back(kGroupEnd);
  return t;
}

// The anchor is a plain unit at index 2, so the encoded values start at index 3. The name between
// the separator and the end mark is what the hooks receive.
std::vector<uint16_t> PictureField(uint16_t anchor, std::initializer_list<int32_t> b, const std::u16string& name) {
  std::vector<uint16_t> t = {kGroupField, kFieldPictureBox, anchor};
  Values(t, b);
  t.push_back(kGroupSeparator);
  t.insert(t.end(), name.begin(), name.end());
  t.push_back(kGroupEnd);
  return t;
}

// With every size at 20, a factor of 0x4000 (1.0) gives 20 and 0x2000 gives 10. Only the text
// direction varies between callers.
InlineMETRICS Metrics(bool vertical = false) {
  InlineMETRICS m;
  m.charWidth = m.charHeight = m.nominalSize = m.cellHeight = 20;
  m.vertical = vertical;
  return m;
}

// Small numbers stored raw would put units below 32 into the text, where they could be taken for
// control units. Neighbouring values stay neighbours: -1 and 0 differ by one in the first unit and
// share the second.
TEST(InlineItems, TokenValuesAvoidControlUnits) {
  uint16_t u[4];
  const int32_t v[2] = {0, -1};
  EncodeTokenValues(u, v, 2);
  EXPECT_EQ(u[0], 0xFE00);
  EXPECT_EQ(u[1], 0x800F);
  EXPECT_EQ(u[2], 0xFDFF);
  EXPECT_EQ(u[3], 0x800F);
  int32_t back[2];
  DecodeTokenValues(back, u, 2);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], -1);
}

TEST(InlineItems, FittedTextIsSqueezedOnlyInVerticalColumns) {
  auto t = FittedField(0, 0, u"ABCDEFGH");
  InlineGLYPH g;
  MeasureInlineField(t.data(), t.data() + t.size(), &g, Metrics(), nullptr);
  EXPECT_EQ(g.charClass, kClassInlineItem);
  EXPECT_GT(g.advance, 20);  // keeps its length
  const int32_t length = g.advance;
  MeasureInlineField(t.data(), t.data() + t.size(), &g, Metrics(true), nullptr);
  // The advance shrinks in the same proportion as the text's length must to fit the column. A
  // length of 80 would give 20 * 20 / 80 = 5.
  EXPECT_EQ(g.advance, MulDiv64(20, 20, length));  // squeezed into the 20-wide column
  // With a size factor the field keeps its height and stands out both ways.
  auto s = FittedField(0x4000, 0, u"ABCDEFGH");
  MeasureInlineField(s.data(), s.data() + s.size(), &g, Metrics(true), nullptr);
  EXPECT_EQ(g.advance, 20);
}

TEST(InlineItems, FormulaCacheIsReadBeforeLayoutAndRewrittenByIt) {
  const TechObjINFO record(u"\\frac{a}{b}");
  std::vector<uint16_t> t;
  // The text is 11 units long, so the token has 22. The fixed 11 include the six units of the
  // three cached values, which start at index 3.
  EXPECT_EQ(MakeFormulaToken(t, record), std::u16string(u"\\frac{a}{b}").size() + 11);
  EXPECT_EQ(t.front(), kGroupField);
  EXPECT_EQ(t.back(), kGroupEnd);
  // The text travels by handle: a 32-bit value, never an address.
  int32_t stored[3];
  DecodeTokenValues(stored, t.data() + 3, 3);
  // The middle value serves two purposes: it carries the text handle until layout has run, and the
  // formula's width afterwards.
  EXPECT_EQ(uint32_t(stored[1]), record.textHandle);
  ASSERT_NE(TechObjText(record.textHandle), nullptr);
  // Cache as written: (0, handle, 0); before layout those values are what the line sees.
  Values(t, {});
  const int32_t cached[3] = {30, 40, 50};
  EncodeTokenValues(t.data() + 3, cached, 3);
  InlineGLYPH g;
  MeasureInlineField(t.data(), t.data() + t.size(), &g, Metrics(), nullptr);
  EXPECT_EQ(g.charClass, kClassFormulaGlyph);
  EXPECT_EQ(g.advance, 40);
  EXPECT_EQ(g.above, 30);
  EXPECT_EQ(g.below, 30);  // 50 less the nominal size
  TypesetSTATUS state;
  state.size = state.widthSize = 20;
  InlineMETRICS m = Metrics();
  // This flag makes measuring lay the formula out and write the results back into the token.
  // Without it the cached 30, 40, 50 would be returned again.
  m.layoutRunning = true;
  MeasureInlineField(t.data(), t.data() + t.size(), &g, m, &state);
  int32_t rewritten[3];
  DecodeTokenValues(rewritten, t.data() + 3, 3);
  int32_t above, below;
  // The handle's slot was overwritten above, so this measurement cannot find the text through the
  // token's handle. The third cached value includes the nominal size, hence the 20 added to below.
  const int32_t width = MeasureFormula(state, t.data(), t.data() + t.size(), &above, &below);
  EXPECT_EQ(rewritten[0], above);
  EXPECT_EQ(rewritten[1], width);
  EXPECT_EQ(rewritten[2], below + 20);
  EXPECT_EQ(g.advance, width);
  // Drawing reads the formula itself.
  RecordingDC dc;
  DrawInlineField(&dc, t.data(), t.data() + t.size(), Metrics(), &state, 100, 200, 0, 0, false);
  EXPECT_EQ(dc.calls.size(), 3u);  // a, b and the rule
}

TEST(InlineItems, FormulaRecordReleasesItsText) {
  uint32_t handle = 0;
  {
    const TechObjINFO record(u"x");
    // The handle is copied out of the block so that it can still be looked up once the record's
    // destructor has run.
    handle = record.textHandle;
    EXPECT_NE(TechObjText(handle), nullptr);
  }
  EXPECT_EQ(TechObjText(handle), nullptr);
}

// Hooks are plain functions without a user pointer, so they report through static members. An
// answer of 1 means the picture was drawn; 0 makes the caller paint a placeholder.
struct HOOK_LOG {
  static inline std::vector<std::string> calls;
  static inline RECT last{};
  static inline int answer = 1;
};
int RasterHook(DeviceCONTEXT*, const RECT& r, int kind, const std::string& name) {
  HOOK_LOG::calls.push_back("raster " + std::to_string(kind) + " " + name);
  HOOK_LOG::last = r;
  return HOOK_LOG::answer;
}
int VectorHook(DeviceCONTEXT*, const RECT& r, int kind, const std::string& name) {
  HOOK_LOG::calls.push_back("vector " + std::to_string(kind) + " " + name);
  HOOK_LOG::last = r;
  return HOOK_LOG::answer;
}
// Unlike the other two hooks, this one is told about mask mode, and the log text shows it.
int MetafileHook(DeviceCONTEXT*, const RECT& r, int kind, const std::string& name, bool mask) {
  HOOK_LOG::calls.push_back("metafile " + std::to_string(kind) + " " + name + (mask ? " mask" : ""));
  HOOK_LOG::last = r;
  return HOOK_LOG::answer;
}

TEST(InlineItems, PictureBoxesPlaceEachKindInTheirBox) {
  SetInlinePictureHooks({RasterHook, VectorHook, MetafileHook});
  // The kind picks the hook: 2 goes to raster, 50 and 51 to metafile, 0x10001 (65537 in the log)
  // to vector. Kind 0x10005 reaches no hook and leaves no placeholder either.
  struct CASE {
    int kind;
    const char* call;
  } cases[] = {{2, "raster 2 pic.bmp"},          {50, "metafile 50 pic.bmp"}, {51, "metafile 51 pic.bmp"},
               {0x10001, "vector 65537 pic.bmp"}, {0x10005, nullptr}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.kind);
    // B0 kind, B1 baseline 1.0, 30 x 40, margins 2, 3, 4, 5, scale 1.0.
    auto t = PictureField(0, {c.kind, 0x4000, 30, 40, 2, 3, 4, 5, 0x4000}, u"pic.bmp");
    InlineGLYPH g;
    MeasureInlineField(t.data(), t.data() + t.size(), &g, Metrics(), nullptr);
    EXPECT_EQ(g.advance, 30 + 2 + 4);
    EXPECT_EQ(g.above, 40 + 3 - 20);  // c + q - b
    EXPECT_EQ(g.below, 5);            // b + r + p - c - nominal
    HOOK_LOG::calls.clear();
    RecordingDC dc;
    DrawInlineField(&dc, t.data(), t.data() + t.size(), Metrics(), nullptr, 100, 200, 0, 0xFF, false);
    if (c.call) {
      ASSERT_EQ(HOOK_LOG::calls.size(), 1u);
      EXPECT_EQ(HOOK_LOG::calls[0], c.call);
      EXPECT_EQ(HOOK_LOG::last.left, 102);
      // The baseline lies 20 below the line's top at 200, and the 40 high picture stands on it, so
      // its top is 180. The left margin moves the box, while the top margin counts only in the
      // measured height.
      EXPECT_EQ(HOOK_LOG::last.top, 200 + 20 - 40);
      EXPECT_EQ(HOOK_LOG::last.right - HOOK_LOG::last.left, 30);
      EXPECT_EQ(HOOK_LOG::last.bottom - HOOK_LOG::last.top, 40);
    } else {
      EXPECT_TRUE(HOOK_LOG::calls.empty());
    }
    EXPECT_TRUE(dc.calls.empty());  // drawn: no placeholder
  }
  // A picture that does not draw leaves the grey placeholder in its box.
  HOOK_LOG::answer = 0;
  auto t = PictureField(0, {2, 0x4000, 30, 40, 0, 0, 0, 0, 0x4000}, u"missing.bmp");
  RecordingDC dc;
  DrawInlineField(&dc, t.data(), t.data() + t.size(), Metrics(), nullptr, 10, 50, 0, 0, false);
  ASSERT_EQ(dc.calls.size(), 1u);
  EXPECT_EQ(dc.calls[0].what, 'r');
  EXPECT_EQ(dc.calls[0].code, kPicturePlaceholderColour >> 8);
  // The recorder's w holds the right edge for a rectangle, so the width is w less x.
  EXPECT_EQ(dc.calls[0].w - dc.calls[0].x, 30);
  HOOK_LOG::answer = 1;
  // In mask mode a raster picture is its box filled with colour 0.
  RecordingDC mask;
  DrawInlineField(&mask, t.data(), t.data() + t.size(), Metrics(), nullptr, 10, 50, 0, 0, true);
  ASSERT_EQ(mask.calls.size(), 1u);
  EXPECT_EQ(mask.calls[0].code, 0);
  // The hooks are global, so they are cleared for the tests that follow.
  SetInlinePictureHooks({});
}

TEST(InlineItems, AnchoredItemsMeasureWithTheirPlacement) {
  auto t = PictureField(0x6003, {2, 0x2000, 30, 40, 2, 3, 4, 5, 0x4000}, u"a.bmp");
  // Despite its name, this predicate is true for anchored items and false for a picture whose
  // anchor is 0, which flows with the text.
  ASSERT_TRUE(IsInlineObjectToken(t.data(), t.data() + t.size()));
  AnchoredMEASURE a;
  ASSERT_EQ(MeasureFormulaToken(t.data(), t.data() + t.size(), &a, Metrics(), nullptr), 1);
  EXPECT_EQ(a.width, 36);
  EXPECT_EQ(a.height, 48);
  // The factor 0x2000 is one half, so the offset is half of the 20 high cell. The sizes include
  // margins: 30 + 2 + 4 wide and 40 + 3 + 5 high.
  EXPECT_EQ(a.offset, 10);
  EXPECT_EQ(a.placement, 3);
  EXPECT_EQ(a.flag, 0);
  auto low = PictureField(4100, {2, -5, 30, 40, 0, 0, 0, 0, 0x4000}, u"a.bmp");
  ASSERT_EQ(MeasureFormulaToken(low.data(), low.data() + low.size(), &a, Metrics(true), nullptr), 1);
  EXPECT_EQ(a.width, 40);  // exchanged for vertical text
  // Placement matches the last hexadecimal digit of the anchor: 4100 is 0x1004, as 0x6003 gave 3
  // above.
  EXPECT_EQ(a.placement, 4);
  EXPECT_EQ(a.flag, 1);
  auto inline_ = PictureField(0, {2, 0x4000, 30, 40, 0, 0, 0, 0, 0x4000}, u"a.bmp");
  EXPECT_FALSE(IsInlineObjectToken(inline_.data(), inline_.data() + inline_.size()));
  EXPECT_EQ(MeasureFormulaToken(inline_.data(), inline_.data() + inline_.size(), &a, Metrics(), nullptr), 0);
  // Fitted text is never anchored, whatever its second unit.
  auto fitted = FittedField(0x5000, 0, u"x");
  // Index 2, where a picture keeps its anchor, holds the first half of the encoded size here, so
  // the field's kind has to be checked first.
  EXPECT_FALSE(IsInlineObjectToken(fitted.data(), fitted.data() + fitted.size()));
}

TEST(InlineItems, InlineObjectsAreHeldByHandle) {
  // Objects are counted against this starting value, so any left alive by other tests do not
  // matter.
  const size_t before = LiveInlineObjects();
  auto gmf = std::make_unique<TxtInlineGMF>();
  gmf->width = 30;
  gmf->height = 20;
  gmf->top = 2;
  gmf->bottom = 3;
  gmf->bounds = {0, 0, 300, 200};
  const uint32_t h = AdoptInlineObject(std::move(gmf));
  std::vector<uint16_t> units(12, 'x');
  PutInlineObjectToken(units.data() + 1, 0, 0, 0x4000, h);
  const uint16_t* end = units.data() + units.size();
  EXPECT_EQ(InlineObjectHandle(units.data() + 1, end), h);
  for (size_t i = 5; i < 9; ++i) EXPECT_GE(units[i], 32) << i;  // the factor and the handle: no control units
  ASSERT_EQ(ValidateParagraphUnits(units.data(), 0, units.size()), ParaDAMAGE::kNone);
  InlineGLYPH g;
  MeasureInlineObject(units.data() + 1, end, &g, Metrics());
  EXPECT_EQ(g.advance, 30);
  // The object is as high as the nominal size, so only its margins of 2 and 3 stand out of the
  // line.
  EXPECT_EQ(g.above, 2);                  // b + margin - a
  EXPECT_EQ(g.below, 3);                  // a + margin + size y - b - nominal
  // A duplicated paragraph gets its own objects; freeing releases them.
  std::vector<uint16_t> copy = units;
  // Copying the vector copied the handle too, leaving both paragraphs with one object. Cloning
  // gives the copy its own object and rewrites the handle in place, so each can be freed on its
  // own.
  CloneInlineObjects(copy.data(), copy.data() + copy.size());
  const uint32_t h2 = InlineObjectHandle(copy.data() + 1, copy.data() + copy.size());
  EXPECT_NE(h2, h);
  EXPECT_NE(InlineObjectOf(h2), nullptr);
  EXPECT_EQ(LiveInlineObjects(), before + 2);
  FreeInlineObjects(copy.data(), copy.data() + copy.size());
  FreeInlineObjects(units.data(), units.data() + units.size());
  EXPECT_EQ(LiveInlineObjects(), before);
  // Freeing also sets the handle in the units to 0, so a later measure finds no object instead of
  // a stale one.
  EXPECT_EQ(InlineObjectHandle(units.data() + 1, end), 0u);
  MeasureInlineObject(units.data() + 1, end, &g, Metrics());  // no object: no room
  EXPECT_EQ(g.advance, 0);
}

TEST(InlineItems, ReadInlineObjectsGivesEveryKindZeroTokenAPicture) {
  std::vector<uint16_t> units(20, 'x');
  PutInlineObjectToken(units.data(), 0, 0, 0, 0);
  // Kind 1 takes no stored picture, so its handle must still be 0 after reading.
  PutInlineObjectToken(units.data() + 10, 1, 0, 0, 0);
  TxtInlineGMF stored;
  stored.width = 77;
  std::vector<uint8_t> bytes;
  stored.Write(bytes);
  ASSERT_EQ(bytes.size(), TxtInlineGMF::kStoredBytes);
  // The reader passes its user pointer back, which lets this captureless lambda return the bytes
  // written above.
  auto source = [](void* user, std::vector<uint8_t>& out) {
    out = *static_cast<std::vector<uint8_t>*>(user);
    return true;
  };
  ReadInlineObjects(units.data(), units.data() + units.size(), source, &bytes);
  const uint32_t h = InlineObjectHandle(units.data(), units.data() + 10);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(static_cast<TxtInlineGMF*>(InlineObjectOf(h))->width, 77);
  EXPECT_EQ(InlineObjectHandle(units.data() + 10, units.data() + 20), 0u);
  // Drawing scales the bounds into the box and hands the objects to a hook that draws nothing.
  TxtInlineGMF* gmf = static_cast<TxtInlineGMF*>(InlineObjectOf(h));
  gmf->bounds = {10, 10, 110, 60};
  gmf->height = 25;
  gmf->left = 4;
  RecordingDC dc;
  gmf->Draw(&dc, 100, 200, false);
  EXPECT_DOUBLE_EQ(gmf->lastScaleX, 0.77);
  EXPECT_DOUBLE_EQ(gmf->lastScaleY, 0.5);
  // The bounds start at 10, not 0, so the shift takes off the scaled origin: 100 + 4 - 10 * 0.77 =
  // 96.3. The scales are 77 / 100 and 25 / 50.
  EXPECT_DOUBLE_EQ(gmf->lastDx, 104 - 7.7);
  EXPECT_TRUE(dc.calls.empty());
  FreeInlineObjects(units.data(), units.data() + units.size());
}

}  // namespace

namespace {

// Stored values at the ends of their range (found by the fuzz target): sums stay in range.
TEST(InlineItems, ExtremeStoredValuesStayInRange) {
  // Two values of this size add up to more than 32 bits can hold, so sums need wider arithmetic or
  // clamping. The loop below has no expectations of its own; it passes by running through.
  constexpr int32_t kBig = 0x7FE00000, kSmall = -0x7FE00000;
  RecordingDC dc;
  for (bool vertical : {false, true}) {
    auto fitted = FittedField(kBig, kBig, u"WWWWWWWW");
    InlineGLYPH g;
    MeasureInlineField(fitted.data(), fitted.data() + fitted.size(), &g, Metrics(vertical), nullptr);
    DrawInlineField(&dc, fitted.data(), fitted.data() + fitted.size(), Metrics(vertical), nullptr, kBig, kSmall, kBig,
                    0, false);
    auto picture = PictureField(0x6000, {2, kBig, kBig, kBig, kBig, kSmall, kBig, kBig, 0}, u"p");
    MeasureInlineField(picture.data(), picture.data() + picture.size(), &g, Metrics(vertical), nullptr);
    AnchoredMEASURE a;
    MeasureFormulaToken(picture.data(), picture.data() + picture.size(), &a, Metrics(vertical), nullptr);
    DrawAnchoredItem(&dc, picture.data(), picture.data() + picture.size(), Metrics(vertical), nullptr, kBig, kBig, 0, 0,
                     false);
  }
  TxtInlineGMF gmf;
  gmf.width = gmf.left = gmf.right = kBig;
  // The bounds span 0xFFC00000 units, more than a signed 32-bit difference can hold.
  gmf.bounds = {kSmall, kSmall, kBig, kBig};
  POINT size, margins;
  gmf.GetExtent(&size, &margins, false);
  EXPECT_GT(size.x, 0);
  gmf.Draw(&dc, kBig, kBig, false);
}

}  // namespace
