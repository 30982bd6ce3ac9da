/*
 * Runs raw 16-bit paragraph units through the typesetter and checks the text state that comes out.
 * Each row of kRuns pairs a paragraph with the state expected after it and the change bits it must
 * raise; TokenRuns starts a fresh status on the paragraph, applies its tokens and compares field
 * by field. ParagraphStart checks what BeginParagraph alone derives from a format entry and the
 * paragraph's attributes. DecodedValues tests the token decoder by itself, then sends colour
 * records through the writer and back. BeginParagraph has to precede ApplyTextTokens, because it
 * supplies the base that markers and end tokens return to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/format_change.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

using Units = std::vector<uint16_t>;

// The state after a paragraph's tokens: what the next character would look like.
struct RESULT {
  uint32_t cjkFont, westernFont;
  int32_t size, widthSize, raise;
  uint16_t colourMode, colourR;  // TextEffect record 0
  uint32_t effectKey;
  int32_t hotTextId;
  uint8_t layoutFlags;
  int32_t spacing0;
};

// A token closes with the unit that opened it. Openings 6 to 9 frame one to four units, so {8, 4,
// 0x1234, 0x5678, 8} carries three. In the shortest form the one inner unit packs the kind in its
// low byte and the value in its high byte, as in 1 | (5 << 8).
struct RunCASE {
  const char* name;
  Units tokens;
  RESULT expected;
  uint32_t changeBits;  // bits of the change word that must be set
};

constexpr uint32_t kCjk = 0x40500000, kWestern = 0x05FF0D2A;
constexpr RESULT kPlain{kCjk, kWestern, 16, 16, 0, 0x0220, 0, 1, -1, 0, 0};

// Takes the state by value, so a row alters its own copy of kPlain. The lambdas capture nothing,
// which lets them convert to a plain function pointer.
RESULT With(RESULT r, void (*change)(RESULT&)) {
  change(r);
  return r;
}

// Operands of 32 bits are stored low word first: 0x4545, 0x0021 is key 0x214545. A row that
// applies something and then undoes it expects kPlain again, yet may still name change bits, as
// these record that a change took place and not a net difference.
const RunCASE kRuns[] = {
    {"no tokens", {'a'}, kPlain, 0},
    {"table font", {6, 1 | (5 << 8), 6}, With(kPlain, [](RESULT& r) { r.cjkFont = 0x40520000; }), 0},
    {"font, then the marker entry takes the base's", {6, 1 | (5 << 8), 6, 'x', 6, 1 | (1 << 8), 6}, kPlain, 0},
    {"literal Western font", {8, 4, 0x1234, 0x5678, 8}, With(kPlain, [](RESULT& r) { r.westernFont = 0x56781234; }), 0},
    {"font index past the table", {6, 1 | (200 << 8), 6}, kPlain, 0},
    {"half size", {9, 131, 0, 0, 0x80, 9}, With(kPlain, [](RESULT& r) { r.size = 8, r.widthSize = 8; }), 1u << 29},
    {"raised half size", {9, 131, 0x4000, 0, 0x80, 9},
     With(kPlain, [](RESULT& r) { r.size = 8, r.widthSize = 8, r.raise = 8; }), 1u << 29},
    {"narrow", {8, 25, 0x2000, 0, 8}, With(kPlain, [](RESULT& r) { r.widthSize = 8; }), 0},
    {"narrow, then the width marker", {8, 25, 0x2000, 0, 8, 8, 25, 0, 0, 8}, kPlain, 0},
    {"standard red", {7, 0x408, 3, 7}, With(kPlain, [](RESULT& r) { r.colourMode = 0x0200, r.colourR = 0xFFFF; }),
     1u << 31},
    {"grey by words", {9, 8, 0x0200, 0x8000, 0x7FFF, 9},
     With(kPlain, [](RESULT& r) { r.colourMode = 0x0200, r.colourR = 0x8000; }), 1u << 31},
    {"none colour takes the base's", {7, 0x408, 3, 7, 6, 8 | (248 << 8), 6}, kPlain, 1u << 31},
    {"standard effect keeps the fill", {6, 7 | (3 << 8), 6}, With(kPlain, [](RESULT& r) { r.effectKey = 0x2102; }), 0},
    {"effect by key", {9, 7, 1, 0x4545, 0x0021, 9}, With(kPlain, [](RESULT& r) { r.effectKey = 0x214545; }), 1u << 31},
    {"effect, then inherit", {9, 7, 1, 0x4545, 0x0021, 9, 9, 7, 0, 0xFFFF, 0xFFFF, 9}, kPlain, 1u << 31},
    {"superscript style", {6, 129 | (1 << 8), 6},
     With(kPlain, [](RESULT& r) { r.size = 8, r.widthSize = 8, r.raise = 8; }), 1u << 28},
    {"second style does not accumulate", {6, 129 | (1 << 8), 6, 6, 129 | (0 << 8), 6},
     With(kPlain, [](RESULT& r) { r.size = 8, r.widthSize = 8; }), 1u << 28},
    {"style ended", {6, 129 | (1 << 8), 6, 'x', 6, 130, 6}, kPlain, 1u << 28},
    {"end without a style", {6, 130, 6}, kPlain, 1u << 28},
    {"unknown style", {6, 129 | (9 << 8), 6}, kPlain, 0},
    {"tracking", {7, 132, 100, 7}, With(kPlain, [](RESULT& r) { r.spacing0 = 100; }), 0},
    {"tracking back to 0", {7, 132, 100, 7, 6, 132, 6}, kPlain, 0},
    {"hot text", {8, 0xF885, 77, 0, 8}, With(kPlain, [](RESULT& r) { r.hotTextId = 77; }), 0},
    {"hot text cleared", {8, 0xF885, 77, 0, 8, 'h', 8, 134 + 31 * 2048, 77, 0, 8}, kPlain, 0},
    {"attribute 3", {6, 133 | (3 << 8), 6}, kPlain, 1u << 3},
    {"effect mode 2", {6, 18 | (2 << 8), 6}, With(kPlain, [](RESULT& r) { r.layoutFlags = 0x60; }), 0},
    {"effect nibble", {6, 17 | (5 << 8), 6}, With(kPlain, [](RESULT& r) { r.layoutFlags = 0x50; }), 0},
};

class Typesetting : public ::testing::Test {
 protected:
  SorrelDocINFO doc;
};

TEST_F(Typesetting, TokenRuns) {
  for (const RunCASE& c : kRuns) {
    ParaGRAPH p;
    p.ReplaceText(0, 0, c.tokens.data(), int32_t(c.tokens.size()));
    TypesetSTATUS s;
    s.BeginParagraph(p, doc.paraFormats, &doc.standardStyles, false);
    // Drops what the paragraph start or an earlier row left in the change word, so that the second
    // call reports this run's tokens.
    TakeTextChangeWord();
    // Reaching TextEnd shows that ordinary characters were passed over too, such as the 'x'
    // between two tokens.
    EXPECT_EQ(s.ApplyTextTokens(p.Text(), p.TextEnd()), p.TextEnd()) << c.name;
    const uint32_t changed = TakeTextChangeWord();
    const ParaFORMAT& f = s.current.format;
    RESULT got{s.cjkFont, s.westernFont, s.size, s.widthSize, s.raise, f.TextEffect.colours[0].mode,
               f.TextEffect.colours[0].r, f.TextEffect.key, s.current.hotTextId, s.layoutFlags, f.Spacing[0]};
    const RESULT& e = c.expected;
    EXPECT_EQ(got.cjkFont, e.cjkFont) << c.name;
    EXPECT_EQ(got.westernFont, e.westernFont) << c.name;
    EXPECT_EQ(got.size, e.size) << c.name;
    EXPECT_EQ(got.widthSize, e.widthSize) << c.name;
    EXPECT_EQ(got.raise, e.raise) << c.name;
    EXPECT_EQ(got.colourMode, e.colourMode) << c.name;
    EXPECT_EQ(got.colourR, e.colourR) << c.name;
    EXPECT_EQ(got.effectKey, e.effectKey) << c.name;
    EXPECT_EQ(got.hotTextId, e.hotTextId) << c.name;
    EXPECT_EQ(got.layoutFlags, e.layoutFlags) << c.name;
    EXPECT_EQ(got.spacing0, e.spacing0) << c.name;
    // A mask test: further bits may be set, and a row with 0 asks nothing of the change word.
    EXPECT_EQ(changed & c.changeBits, c.changeBits) << c.name;
    EXPECT_EQ(s.metricsChanged, 1) << c.name;
  }
}

TEST_F(Typesetting, ParagraphStart) {
  struct Case {
    const char* name;
    uint32_t formatId;
    Units attributes;
    int32_t firstLine, otherLines, lineGap;
    bool shrinkStretch;
  };
  // The two units after an attribute's number form a signed value, low word first, with 0x4000 as
  // one em of 16. So 0xC000, 0xFFFF is -0x4000, an indent of -16: the first line stays at 0 and
  // the others move to 16. The left indent of 10 is taken as it stands.
  const Case cases[] = {
      {"unknown format id is format 0", 7, {}, 0, 0, 8, true},
      {"first-line indent of one em", 1, {2048, 0x4000, 0}, 16, 0, 8, true},
      {"hanging indent", 0, {2048, 0xC000, 0xFFFF}, 0, 16, 8, true},
      {"left indent and a bullet", 0, {2048 + 1, 10, 0, 1034, 0x2022}, 10 + 32, 10 + 32, 8, true},  // 2 em
      {"line gap of a whole size", 0, {2048 + 18, 0x4000, 0}, 0, 0, 16, true},
  };
  for (const Case& c : cases) {
    ParaGRAPH p;
    p.formatId = c.formatId;
    p.SetAttributeUnits(c.attributes.data(), int32_t(c.attributes.size()));
    TypesetSTATUS s;
    // The last argument decides the expected Direction below. It is tied to format 1 here, so that
    // one row covers the other direction.
    s.BeginParagraph(p, doc.paraFormats, &doc.standardStyles, c.formatId == 1);
    // Compares node addresses: the status must point at the list's own entry. Id 7 has none and
    // falls back to entry 0.
    EXPECT_EQ(s.formatEntry, doc.paraFormats.NodeAt(c.formatId == 1 ? 1 : 0)) << c.name;
    EXPECT_EQ(s.firstLineStart, c.firstLine) << c.name;
    EXPECT_EQ(s.otherLinesStart, c.otherLines) << c.name;
    EXPECT_EQ(s.lineGap, c.lineGap) << c.name;
    EXPECT_EQ(s.current.format.SpacingLow[0], -491 - 0) << c.name;
    // The bounds are expected as distances: 0x2000 - 0x1000 leaves 0x1000 upwards, and 0x800 -
    // 0x1000 leaves -0x800 downwards.
    EXPECT_EQ(s.current.format.SpacingHigh[2], 0x2000 - 0x1000) << c.name;
    EXPECT_EQ(s.current.format.SpacingLow[2], 0x800 - 0x1000) << c.name;
    EXPECT_EQ(s.ascentAllowance, 4) << c.name;
    EXPECT_EQ(s.current.format.Direction, c.formatId == 1 ? 1 : 0) << c.name;
    // An annotation effect of key 0 marks its first record as none.
    EXPECT_EQ(s.current.format.AnnotationEffect.colours[0].mode, 0xFFFF) << c.name;
  }
}

TEST(FormatChange, DecodedValues) {
  // In the short form, values from 248 on mark a record as none, and the excess picks the record:
  // 250 - 248 = 2.
  const Units noneColour = {6, 8 | (250 << 8), 6};
  FormatCHANGE c = DecodeFormatToken(noneColour.data(), noneColour.data() + 3);
  EXPECT_EQ(c.type, FormatCHANGE::Type::kColour);
  EXPECT_EQ(c.which, 2);
  EXPECT_TRUE(c.noneRecord);
  // Opening 11 carries an explicit count, repeated before the closing 11: here 9 units, the kind
  // and eight colour fields. The record index is added to the kind in steps of 2048, so 8 + 2048 *
  // 5 is colour record 5.
  const Units full = {11, 9, 8 + 2048 * 5, 0x0300, 1, 2, 3, 4, 5, 6, 7, 9, 11};
  c = DecodeFormatToken(full.data(), full.data() + full.size());
  EXPECT_EQ(c.which, 5);
  EXPECT_EQ(c.colour, (ColorRECORD{0x0300, 1, 2, 3, 4, 5, 6, 7}));
  // With a count of 5 only the mode and three components are given; the fields left out must come
  // back as 0.
  const Units rgb = {11, 5, 8, 0x0000, 1, 2, 3, 5, 11};
  c = DecodeFormatToken(rgb.data(), rgb.data() + rgb.size());
  EXPECT_EQ(c.colour, (ColorRECORD{0, 1, 2, 3, 0, 0, 0, 0}));
  const Units unlisted = {7, 3, 5, 7};
  EXPECT_EQ(DecodeFormatToken(unlisted.data(), unlisted.data() + 4).type, FormatCHANGE::Type::kNothing);
  // The opening 8 promises three inner units and a closing 8, but the range ends after three units
  // in total. The decoder must report nothing and not read on.
  const Units cut = {8, 3, 5};
  EXPECT_EQ(DecodeFormatToken(cut.data(), cut.data() + 3).type, FormatCHANGE::Type::kNothing);
  // Every colour token the writer makes decodes to the record written.
  for (const ColorRECORD& r : {ColorRECORD{0x0100, 0, 0, 0, 0, 0, 0, 0x1234}, ColorRECORD{0x0200, 9, 9, 9, 0, 0, 0, 7},
                               ColorRECORD{0x0000, 5, 5, 5, 0, 0, 0, 0}, ColorRECORD{0x0200, 1, 2, 3, 4, 5, 6, 7},
                               kStandardColors[7]}) {
    // The buffer has room for the longest token, and n is the number of units written, which
    // bounds the decoder's range.
    uint16_t out[kMaxFormatTokenUnits];
    size_t n = PutColorRecordTokens(out, 1, r);
    c = DecodeFormatToken(out, out + n);
    EXPECT_EQ(c.type, FormatCHANGE::Type::kColour);
    EXPECT_EQ(c.which, 1);
    EXPECT_EQ(c.colour, r);
  }
}

}  // namespace
