// Line measuring: the glyph walk over a paragraph's units and line building with held breaks,
// hyphenation and justification gaps.

#include "text/text_layout.h"

#include <algorithm>
#include <new>

#include "text/hyphenation.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint16_t kUnitForcedBreak = 24;
constexpr uint16_t kUnitLastLineEnder = 27;
constexpr uint16_t kLastFormatToken = 11;
// The text area runs this far down for horizontal text, whatever the frame's height: frames scroll.
constexpr int32_t kLayoutDepth = 30000;
constexpr int32_t kAreaInset = 2;

int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }
// Widths of damaged items may be anything: a line's width stays inside 32 bits.
int32_t AddWidth(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); }

// Rule 4 of the contextual classes: ',' and '.' between digits, '\'' between letters read as digits.
uint8_t ContextClass(const uint16_t* p, const uint16_t* text, const uint16_t* end, uint32_t options) {
  const uint16_t u = *p;
  if ((u == ',' || u == '.' || u == '\'') && p > text && p + 1 < end) {
    const uint8_t before = ClassOf(CharClassOf(p[-1], options)), after = ClassOf(CharClassOf(p[1], options));
    if (u != '\'' && before == kClassDigit && after == kClassDigit) return kClassDigit;
    if (u == '\'' && before == kClassLatin && after == kClassLatin) return kClassDigit;
  }
  return CharClassOf(u, options);
}

// The normal spacing between two glyphs: the format's value for the pair's kind, plus the
// language adjustment of spacing tables 4-7 (in 1/16 of the width size).
int32_t PairSpacing(const TypesetSTATUS& s, uint8_t left, uint8_t right) {
  const int kind = PairSpacingKind(left, right);
  if (kind == kNoSpacingKind || ClassOf(left) == kClassFill || ClassOf(right) == kClassFill) return 0;
  int32_t v = MulFix14(s.widthSize, s.current.format.Spacing[size_t(kind)]);
  if (s.spacingTable >= 4) v += s.widthSize * LanguageAdjustment(s.spacingTable, left, right) / 16;
  return std::max(v, 0);
}

}  // namespace

TextATTRIBUTES TextAttributesOfState(const TypesetSTATUS& s) {
  TextATTRIBUTES a;
  a.charWidth = std::max(s.widthSize, 1);
  a.charHeight = std::max(s.size, 1);
  a.fontId = s.cjkFont;
  a.fontStyle = s.westernFont;
  return a;
}

RunWALKER::RunWALKER(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t end, bool firstLine)
    : text_(paragraph.Text()), state_(state), firstLine_(firstLine) {
  const int32_t n = paragraph.textLength;
  p_ = text_ + std::clamp(start, 0, n);
  end_ = text_ + std::clamp(end, 0, n);
}

bool RunWALKER::Next(RunGLYPH* g) {
  const uint32_t options = ClassOptionWord(state_.current.format.LayoutFlags);
  while (p_ && p_ < end_) {
    const uint16_t u = *p_;
    if (u >= kTokenByte && u <= kLastFormatToken) {
      const uint16_t* next = state_.ApplyFormatToken(p_, end_);
      p_ = next ? next : end_;
      continue;
    }
    if (u < kTokenByte) {  // stray units below the tokens are stepped over one at a time
      ++p_;
      continue;
    }
    const bool endsLine = u >= kUnitForcedBreak && u <= kUnitLastLineEnder;
    if ((u == kGroupField || u == kTokenInlineObject) && IsInlineObjectToken(p_, end_)) {
      // A floating item has a record of its own, placed by the frame layout: a line that holds
      // glyphs ends before it, and a line that starts at it steps over it.
      if (!any_) {
        const uint16_t* next = TextTokenEnd(p_, end_);
        p_ = next && next > p_ ? next : end_;
        continue;
      }
      *g = RunGLYPH{};
      g->unit = u;
      g->start = g->end = int32_t(p_ - text_);
      g->endsLine = true;
      return true;
    }
    if (u == kGroupField || u == kTokenInlineObject) {
      // A field (fitted text, formula, picture box) or an inline object takes its place in the
      // line as one glyph of its own measure. A formula writes the extent it measures into its
      // token, as layout keeps it there for the drawing.
      const uint16_t* next = TextTokenEnd(p_, end_);
      if (!next) next = end_;
      InlineGLYPH item;
      const InlineMETRICS m = InlineMetricsOf(state_, true);
      if (u == kGroupField)
        MeasureInlineField(const_cast<uint16_t*>(p_), next, &item, m, &state_);
      else
        MeasureInlineObject(p_, next, &item, m);
      *g = RunGLYPH{};
      g->unit = u;
      g->start = int32_t(p_ - text_);
      // The break classes of composition: 24 for a formula field, 26 for any other item.
      g->cls = u == kGroupField && next - p_ > 1 && p_[1] == kFieldFormula ? kClassFormula : kClassInline;
      g->advance = item.advance;
      g->ascent = item.above;
      g->descent = item.below;
      if (any_) g->spacing = PairSpacing(state_, prevClass_, g->cls);
      any_ = true;
      prevClass_ = g->cls;
      prevUnit_ = u;
      p_ = next;
      g->end = int32_t(p_ - text_);
      return true;
    }
    if (u < kUnitSpace && !endsLine && u != kUnitFill && u != kUnitTab) {
      // annotation marks, groups and inline items are stepped over whole
      const uint16_t* next = TextTokenEnd(p_, end_);
      p_ = next ? next : end_;
      continue;
    }
    *g = RunGLYPH{};
    g->unit = u;
    g->start = int32_t(p_ - text_);
    const uint16_t* next = u < kUnitSpace ? TextTokenEnd(p_, end_) : p_ + 1;
    if (!next) next = end_;
    if (endsLine) {
      g->endsLine = true;
      p_ = next;
      g->end = int32_t(p_ - text_);
      return true;
    }
    // A wrapped line drops the single space it starts with; of two spaces the second stays.
    if (!any_ && !firstLine_ && u == kUnitSpace && !(next < end_ && *next == kUnitSpace)) {
      p_ = next;
      continue;
    }
    const TextATTRIBUTES a = TextAttributesOfState(state_);
    if (u < kUnitSpace) {
      g->cls = kClassFill;
    } else {
      g->cls = ContextClass(p_, text_, end_, options);
      g->advance = GetCharAdvance(u, &a);
      if (u == kUnitSpace) g->advance = MulFix14(g->advance, state_.current.format.Spacing[3]);
    }
    if (any_) {
      g->spacing = PairSpacing(state_, prevClass_, g->cls);
      if ((state_.current.format.EffectFlags & 1) && prevUnit_ > kUnitSpace && u > kUnitSpace)
        g->spacing += GetKerningPair(prevUnit_, u, &a);
      g->afterSpace = prevUnit_ == kUnitSpace && u != kUnitSpace;
    }
    g->ascent = AscentOf(state_.size) + std::max(state_.raise, 0);
    g->descent = state_.size - AscentOf(state_.size) - std::min(state_.raise, 0);
    any_ = true;
    prevClass_ = g->cls;
    prevUnit_ = u;
    p_ = next;
    g->end = int32_t(p_ - text_);
    return true;
  }
  return false;
}

namespace {

// Where a glyph of the line being built starts and what the line held before it.
struct PlacedGLYPH {
  int32_t start, width, allGaps, spaceGaps;
};

// Tries to end an overflowing line inside the word after `from` (spaces skipped): the language's
// hyphenation offsets are tried in order and the last whose prefix and hyphen fit is taken.
bool HyphenateWordAfter(const ParaGRAPH& p, const TypesetSTATUS& s, const std::vector<PlacedGLYPH>& placed,
                        int32_t from, int32_t width, LineFIT* line) {
  const uint16_t* text = p.Text();
  const uint32_t options = ClassOptionWord(s.current.format.LayoutFlags);
  int32_t w = from;
  while (w < p.textLength && text[w] == 32) ++w;
  int32_t e = w;
  while (e < p.textLength && ClassOf(CharClassOf(text[e], options)) == kClassLatin) ++e;
  if (e - w < 2) return false;
  // The text handed over starts two units before the word, never before the paragraph's text.
  constexpr int32_t kLead = 2;
  const int32_t lead = std::max(w - kLead, 0);
  int32_t offsets[kMaxHyphenOffsets];
  const int n = GetHyphenFunction(s.paragraphFormat.HyphenLanguage)(offsets, text + lead, e - lead);
  if (n == 1 && offsets[0] == 1) return false;  // the driver's way of giving up
  const TextATTRIBUTES a = TextAttributesOfState(s);
  const int32_t hyphen = GetCharAdvance('-', &a);
  bool found = false;
  for (int i = 0; i < n && i < kMaxHyphenOffsets; ++i) {
    const int32_t at = lead + offsets[i];
    if (at <= w || at >= e) continue;
    auto g = std::find_if(placed.begin(), placed.end(), [&](const PlacedGLYPH& x) { return x.start == at; });
    if (g == placed.end() || g->width + hyphen > width) continue;
    line->end = at;
    line->width = g->width + hyphen;
    line->endKind = kLineEndHyphen;
    line->gaps = g->spaceGaps ? g->spaceGaps : g->allGaps;
    line->spaceGaps = g->spaceGaps != 0;
    found = true;
  }
  return found;
}

}  // namespace

LineFIT BuildLine(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t width, bool firstLine) {
  TypesetSTATUS walk = state;
  RunWALKER walker(paragraph, walk, start, paragraph.textLength, firstLine);
  LineFIT line, held;
  bool holding = false;
  line.ascent = AscentOf(state.size);
  line.descent = state.size - line.ascent;
  int32_t count = 0, allGaps = 0, spaceGaps = 0;
  uint8_t prevClass = 0;
  uint16_t prevUnit = 0, prevPrevUnit = 0;
  const bool strict = (state.current.format.LayoutFlags & 0xF) != 0;
  RunGLYPH g;
  bool ended = false;
  std::vector<PlacedGLYPH> placed;
  // An overflowing line ends inside the word after the held break when it can, else at the break.
  auto endAtHeld = [&] {
    LineFIT hyphenated = line;
    if (HyphenateWordAfter(paragraph, walk, placed, holding ? held.end : start, width, &hyphenated)) line = hyphenated;
    else if (holding) line = held;
  };
  while (walker.Next(&g)) {
    if (g.endsLine) {
      line.end = g.end;
      line.endKind = kLineEndForced;
      ended = true;
      break;
    }
    if (count > 0) {
      const int kind = BreakTableEntry(prevClass, g.cls) & 3;
      bool isBreak = kind == kBreak || (kind == kBreakNextToToken && (g.unit < kUnitSpace || prevUnit < kUnitSpace)) ||
                     (kind == kNoBreak && !strict);
      // no break after a single space that follows a word
      if (prevUnit == kUnitSpace && prevPrevUnit != kUnitSpace && count > 1) isBreak = false;
      if (isBreak) {
        if (line.width > width && holding) {
          endAtHeld();
          ended = true;
          break;
        }
        held = line;
        held.end = g.start;
        held.gaps = spaceGaps ? spaceGaps : allGaps;
        held.spaceGaps = spaceGaps != 0;
        const bool firstHold = !holding;
        holding = true;
        if (line.width > width) {
          // the first word already overflows: only its hyphenation can shorten the line
          LineFIT hyphenated = line;
          if (firstHold && HyphenateWordAfter(paragraph, walk, placed, start, width, &hyphenated)) line = hyphenated;
          else line = held;
          ended = true;
          break;
        }
      }
      line.width = AddWidth(line.width, g.spacing);
      ++allGaps;
      if (g.afterSpace) ++spaceGaps;
    }
    if (count > 0)
      placed.push_back({g.start, line.width - g.spacing, allGaps - 1, spaceGaps - (g.afterSpace ? 1 : 0)});
    else
      placed.push_back({g.start, line.width, 0, 0});
    line.width = AddWidth(line.width, g.advance);
    line.ascent = std::max(line.ascent, g.ascent);
    line.descent = std::max(line.descent, g.descent);
    line.end = g.end;
    prevPrevUnit = prevUnit;
    prevUnit = g.unit;
    prevClass = g.cls;
    ++count;
  }
  if (!ended) {
    if (line.width > width && holding) {
      endAtHeld();
    } else {
      line.end = paragraph.textLength;
      line.endKind = kLineEndParagraph;
      line.gaps = spaceGaps ? spaceGaps : allGaps;
      line.spaceGaps = spaceGaps != 0;
    }
  }
  // Nothing taken (a start past the text): the line ends with the paragraph.
  if (line.end <= start) {
    line.end = paragraph.textLength;
    line.endKind = kLineEndParagraph;
  }
  // The caller's state moves on to the line end.
  const uint16_t* text = paragraph.Text();
  state.ApplyTextTokens(text + start, text + line.end);
  return line;
}
