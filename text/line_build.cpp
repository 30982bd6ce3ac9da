// Line measuring: the glyph walk over a paragraph's units and line building with held breaks,
// hyphenation and justification gaps.

#include "text/text_layout.h"

#include <algorithm>
#include <memory>
#include <new>

#include "text/floating_items.h"
#include "text/hyphenation.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/split_group.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint16_t kUnitForcedBreak = 24;
constexpr uint16_t kUnitLastLineEnder = 27;
constexpr uint16_t kLastFormatToken = 11;
// Spacing kind 3 is the space's: its value is a factor (2.14) of the space's advance, not a width.
constexpr size_t kSpaceFactorValue = 3;
// The text area runs this far down for horizontal text, whatever the frame's height: frames scroll.
constexpr int32_t kLayoutDepth = 30000;

int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }
// Widths of damaged items may be anything: a line's width stays inside 32 bits.
int32_t AddWidth(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); }

// The unit before p and after p, format tokens stepped over (0 at either end).
uint16_t UnitBefore(const uint16_t* p, const uint16_t* text) {
  const uint16_t* q = SkipFormatTokensBack(p, text);
  return q && q > text ? q[-1] : 0;
}
uint16_t UnitAfter(const uint16_t* p, const uint16_t* end) {
  const uint16_t* q = SkipFormatTokens(p + 1, end);
  return q && q < end ? *q : 0;
}

// Reads one annotation token 12 or group 15 at p into the annotation; false for other units.
bool ReadAnnotationToken(const uint16_t* p, const uint16_t* next, AnnotationSTATE* a) {
  constexpr ptrdiff_t kPhoneticUnits = 4;  // [12][kind][code][12]
  if (*p == kTokenPhonetic && next - p >= kPhoneticUnits) {
    a->kind = uint8_t(std::min<uint16_t>(p[1], 255));
    a->code = p[2];
    return true;
  }
  if (*p == kGroupAnnotation && next - p >= 3) {
    const uint16_t kind = p[1];
    if (kind == kAnnotationFirstText) {
      a->above = p + 2;
      a->aboveEnd = next - 1;
    } else if (kind == kAnnotationSecondText) {
      a->below = p + 2;
      a->belowEnd = next - 1;
    } else if (kind >= kAnnotationFirstPlacement && kind <= kAnnotationLastPlacement) {
      a->placement |= 1u << (kind - kAnnotationFirstPlacement);
    }
    return true;
  }
  return false;
}

// The vertical form vertical text sets for u (LayoutFlags bits 16-18 choose the map).
uint16_t VerticalFormIn(const TypesetSTATUS& s, uint16_t u) {
  constexpr uint8_t kVerticalDirection = 1;
  constexpr int kVerticalMapShift = 16;
  if (!(s.current.format.Direction & kVerticalDirection)) return u;
  return uint16_t(VerticalFormOf(u, int((s.current.format.LayoutFlags >> kVerticalMapShift) & 7)));
}

}  // namespace

const uint16_t* SkipAnnotationTokens(const uint16_t* p, const uint16_t* limit, TypesetSTATUS& state,
                                     AnnotationSTATE* annotation) {
  while (p && p < limit && *p >= kTokenByte && *p <= kGroupAnnotation) {
    const uint16_t* next = IsFormatToken(*p) ? state.ApplyFormatToken(p, limit) : TextTokenEnd(p, limit);
    if (!next) return limit;
    if (!IsFormatToken(*p)) ReadAnnotationToken(p, next, annotation);
    p = next;
  }
  return p;
}

uint8_t ContextCharClass(const uint16_t* p, const uint16_t* text, const uint16_t* end, bool preceded, uint32_t options) {
  const uint16_t u = *p;
  if (u == '(' || u == '[' || u == 0x3014) {
    // an opening bracket before a split group or an in-line formula opens it
    const uint16_t* q = SkipFormatTokens(p + 1, end);
    SplitGROUP group;
    if (q && FindSplitGroup(q, end, &group)) return kClassGroupOpen;
    if (q && q + 2 < end && *q == kGroupField && q[1] == kFieldFormula && q[2] == kUnitSpace) return kClassGroupOpen;
  }
  if (preceded && (u == ')' || u == ']' || u == 0x3015)) {
    // a closing bracket after such a group closes it: the group's closing 21 stands before it
    const uint16_t* q = SkipFormatTokensBack(p, text);
    const uint16_t* open = q && q > text && q[-1] == kGroupEnd ? PrevTextToken(q, text) : nullptr;
    if (open) {
      SplitGROUP group;
      if (FindSplitGroup(open, end, &group) && group.end == q) return kClassGroupClose;
      if (*open == kGroupField && open + 2 < end && open[1] == kFieldFormula && open[2] == kUnitSpace)
        return kClassGroupClose;
    }
  }
  if (preceded && (u == ',' || u == '.' || u == '\'')) {
    const uint16_t before = UnitBefore(p, text), after = UnitAfter(p, end);
    if (before && after) {
      const uint8_t b = ClassOf(CharClassOf(before, options)), a = ClassOf(CharClassOf(after, options));
      if (u != '\'' && b == kClassDigit && a == kClassDigit) return kClassDigit;
      if (u == '\'' && b == kClassLatin && a == kClassLatin) return kClassDigit;
    }
  }
  return CharClassOf(u, options);
}

TextATTRIBUTES TextAttributesOfState(const TypesetSTATUS& s) {
  TextATTRIBUTES a;
  a.charWidth = std::max(s.widthSize, 1);
  a.charHeight = std::max(s.size, 1);
  a.fontId = s.cjkFont;
  a.fontStyle = s.westernFont;
  return a;
}

SpacingVALUES CombinedGroupSpacing(const TypesetSTATUS& s) {
  const ParaFORMAT& f = s.current.format;
  SpacingVALUES v{};
  for (size_t k = 0; k < kSpacingKinds; ++k) v[k] = k == kSpaceFactorValue ? f.Spacing[k] : MulFix14(s.widthSize, f.Spacing[k]);
  return v;
}

const uint16_t* MeasureAnnotatedGroup(MeasuredITEM* item, const AnnotationSTATE& annotation, const TypesetSTATUS& state,
                                      const uint16_t* p, const uint16_t* end) {
  if (!item || !p || p >= end || *p != kGroupPhonetic) return nullptr;
  const uint16_t* next = TextTokenEnd(p, end);
  if (!next || next - p < 3 || next[-1] != kGroupPhoneticEnd || p[1] < kUnitSpace) return nullptr;
  const ParaFORMAT& f = state.current.format;
  const uint32_t options = ClassOptionWord(f.LayoutFlags);
  *item = MeasuredITEM{};
  for (const uint16_t* u = p + 1; u + 1 < next && *u >= kUnitSpace; ++u) ++item->gaps;
  item->gaps = std::max(item->gaps - 1, 0);
  item->cls = annotation.HasTexts() ? uint8_t(kClassAnnotated) : CharClassOf(p[1], options);
  item->advance = MeasureTextUnits(p + 1, next - 1, TextAttributesOfState(state), CombinedGroupSpacing(state),
                                   (f.EffectFlags & 1) != 0, options, state.spacingTable);
  if (annotation.Pending()) item->advance = AddWidth(item->advance, MeasureAnnotationHook(state, annotation, item));
  return next;
}

RunWALKER::RunWALKER(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t end, bool firstLine)
    : text_(paragraph.Text()), state_(state), firstLine_(firstLine) {
  const int32_t n = paragraph.textLength;
  p_ = text_ + std::clamp(start, 0, n);
  end_ = text_ + std::clamp(end, 0, n);
}

void RunWALKER::StartInsideGroup() { startsInGroup_ = FindGroupStart(p_, text_, end_, &startGroup_); }

// The spacing record between the item before and this one, into the glyph (kerning of two
// characters added to its normal spacing when the format asks for it).
void RunWALKER::Space(RunGLYPH* g, const MeasuredITEM& item, bool kern) {
  if (any_) {
    AdjacentRunSpacing(&g->pair, state_.current.format, state_.spacingTable, state_.widthSize, prevItem_, item);
    g->spacing = g->pair[0];
    if (kern && (state_.current.format.EffectFlags & 1) && prevUnit_ > kUnitSpace && g->unit > kUnitSpace) {
      const TextATTRIBUTES a = TextAttributesOfState(state_);
      g->spacing += GetKerningPair(prevUnit_, g->unit, &a);
    }
    g->afterSpace = prevUnit_ == kUnitSpace && g->unit != kUnitSpace;
  }
  any_ = true;
  prevItem_ = item;
  prevClass_ = item.cls;
  prevUnit_ = g->unit;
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
    if (u == kGroupPhonetic) {
      // A combined group is one item as wide as its characters, annotated as a whole; a group
      // left open or empty is stepped over like a stray unit.
      MeasuredITEM item;
      const uint16_t* next = MeasureAnnotatedGroup(&item, annotation_, state_, p_, end_);
      if (next) {
        *g = RunGLYPH{};
        g->unit = u;
        g->start = int32_t(p_ - text_);
        g->cls = item.cls;
        g->advance = item.advance;
        if (annotation_.Pending()) {
          g->leftOverhang = std::max(item.leftOverhang, 0);
          g->rightOverhang = std::max(item.rightOverhang, 0);
          g->inkAbove = std::max(item.above, 0);
          g->inkBelow = std::max(item.below, 0);
          g->spread = std::max(item.spread, 0);
          annotation_ = AnnotationSTATE{};
        }
        Space(g, item, false);
        g->ascent = AscentOf(state_.size) + std::max(state_.raise, 0);
        g->descent = state_.size - AscentOf(state_.size) - std::min(state_.raise, 0);
        p_ = next;
        g->end = int32_t(p_ - text_);
        return true;
      }
    }
    if (u < kTokenByte) {  // stray units below the tokens are stepped over one at a time
      ++p_;
      continue;
    }
    const bool endsLine = u >= kUnitForcedBreak && u <= kUnitLastLineEnder;
    SplitGROUP group;
    const bool rest = startsInGroup_ && !any_ && p_ == startGroup_.text;
    if (rest) group = startGroup_;
    if (rest || (u == kGroupItem && FindSplitGroupUpTo(p_, end_, &group))) {
      // A split group is one item: its lines stacked at a fraction of the size, as wide as the
      // widest of them.
      *g = RunGLYPH{};
      g->unit = u;
      g->start = int32_t(p_ - text_);
      g->cls = kClassSplitGroup;
      g->group = group;
      g->advance = MeasureSplitGroup(group, state_);
      g->ascent = AscentOf(state_.size) + std::max(state_.raise, 0);
      g->descent = state_.size - AscentOf(state_.size) - std::min(state_.raise, 0);
      MeasuredITEM item;
      item.cls = g->cls;
      item.advance = g->advance;
      Space(g, item, false);
      p_ = group.end;
      g->end = int32_t(p_ - text_);
      return true;
    }
    if (u == kGroupField || u == kTokenInlineObject) {
      // A field (fitted text, formula, picture box) or an inline object takes its place in the
      // line as one glyph of its own measure. A formula writes the extent it measures into its
      // token, as layout keeps it there for the drawing.
      const uint16_t* next = TextTokenEnd(p_, end_);
      if (!next) next = end_;
      *g = RunGLYPH{};
      g->unit = u;
      g->start = int32_t(p_ - text_);
      if (IsInlineObjectToken(p_, next)) {
        // anchored: placed beside the text by a record of its own (and measured there, as its
        // token keeps the anchored measure)
        g->floating = true;
        g->cls = kClassInline;
        p_ = next;
        g->end = int32_t(p_ - text_);
        return true;
      }
      InlineGLYPH item;
      const InlineMETRICS m = InlineMetricsOf(state_, true);
      if (u == kGroupField)
        MeasureInlineField(const_cast<uint16_t*>(p_), next, &item, m, &state_);
      else
        MeasureInlineObject(p_, next, &item, m);
      // The break classes of composition: 24 for a formula field, 26 for any other item.
      g->cls = u == kGroupField && next - p_ > 1 && p_[1] == kFieldFormula ? kClassFormula : kClassInline;
      g->advance = item.advance;
      g->ascent = item.above;
      g->descent = item.below;
      MeasuredITEM measured;
      measured.cls = g->cls;
      measured.advance = g->advance;
      measured.above = item.above;
      measured.below = item.below;
      Space(g, measured, false);
      p_ = next;
      g->end = int32_t(p_ - text_);
      return true;
    }
    if (u == kGroupItem && p_ + 1 < end_ && p_[1] < kSplitGroupFirstKind) {
      // An ordinary group's characters are walked one by one, as if the group were not there; a
      // head ended by unit 22 is the group's data, not its text.
      const uint16_t* close = std::find(p_ + 2, end_, uint16_t(kGroupEnd));
      const uint16_t* head = std::find(p_ + 2, close, uint16_t(kGroupSeparator));
      const uint16_t* mark = head != close ? std::find(head + 1, close, kSplitTextMark) : close;
      p_ = mark != close ? mark + 1 : head != close ? head + 1 : p_ + 2;
      continue;
    }
    if (u < kUnitSpace && !endsLine && u != kUnitFill && u != kUnitTab) {
      // annotation tokens are read for the next character; marks, other groups and hooks are
      // stepped over whole
      const uint16_t* next = TextTokenEnd(p_, end_);
      if (next) ReadAnnotationToken(p_, next, &annotation_);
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
    MeasuredITEM item;
    if (u < kUnitSpace) {
      item.cls = g->cls = kClassFill;
    } else {
      const TextATTRIBUTES a = TextAttributesOfState(state_);
      const uint8_t annotated =
          ApplyAutomaticAnnotation(&annotation_, state_.current.format.AutoAnnotation, p_, text_, end_);
      // Vertical text sets the vertical form of the character, classed and measured as such.
      const uint16_t turned = VerticalFormIn(state_, u);
      g->unit = turned;
      item.cls = g->cls = annotated  ? annotated
                          : turned != u ? CharClassOf(turned, options)
                                        : ContextCharClass(p_, text_, end_, any_, options);
      // A space is measured at its advance: its spacing factor acts on the gap after it.
      item.advance = GetCharAdvance(turned, &a);
      if (annotation_.Pending()) {
        item.advance += MeasureAnnotationHook(state_, annotation_, &item);
        annotation_ = AnnotationSTATE{};
        g->leftOverhang = std::max(item.leftOverhang, 0);
        g->rightOverhang = std::max(item.rightOverhang, 0);
        g->inkAbove = std::max(item.above, 0);
        g->inkBelow = std::max(item.below, 0);
      }
      g->advance = item.advance;
    }
    Space(g, item, true);
    if (u == kUnitFill) g->pair[kFillCount] = 1;
    g->ascent = AscentOf(state_.size) + std::max(state_.raise, 0);
    g->descent = state_.size - AscentOf(state_.size) - std::min(state_.raise, 0);
    p_ = next;
    g->end = int32_t(p_ - text_);
    return true;
  }
  return false;
}

namespace {

// Where a glyph of the line being built starts and the line's sums before it (its spacing left out).
struct PlacedGLYPH {
  int32_t start;
  SpacingRECORD sums;
  int32_t allGaps, spaceGaps;
  int32_t leftOverhang, inkAscent, inkDescent;  // its ink from the base line, annotations included
};

// A break position held while the line fills.
struct HeldBREAK {
  int32_t end = 0;
  SpacingRECORD sums{};
  int32_t ascent = 0, descent = 0;
  int32_t gaps = 0;
  bool spaceGaps = false;
  int32_t squeeze = 0;   // the end squeeze of the character before it
  int32_t after = 0;     // the normal spacing that followed that character
  int32_t leftover = 0;  // how far a later break may run over the width and still be taken: the shrink here
};

int32_t ShrinkOf(const SpacingRECORD& s) {
  int64_t total = 0;
  for (size_t i = kFirstShrink; i < kFirstShrink + kSpacingLevels; ++i) total += s[i];
  return int32_t(std::min<int64_t>(-total, INT32_MAX));
}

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
    if (g == placed.end() || g->sums[0] + hyphen > width) continue;
    line->end = at;
    line->sums = g->sums;
    line->sums[0] += hyphen;
    line->width = line->sums[0];
    line->endKind = kLineEndHyphen;
    line->gaps = g->spaceGaps ? g->spaceGaps : g->allGaps;
    line->spaceGaps = g->spaceGaps != 0;
    found = true;
  }
  return found;
}

// The alignment byte, slack and level total of a built line (`width` the room it had).
void AlignLine(LineFIT& line, uint8_t alignment, int32_t justifyMinFill, int32_t width) {
  constexpr uint8_t kJustifyAll = 3;
  int32_t slack = width - line.width;
  uint8_t a;
  if (slack == 0) {
    a = kAlignNatural;
  } else if (slack < 0 || line.sums[kFillCount] > 0) {
    a = kAlignJustify;
  } else if (alignment == kAlignJustify &&
             (line.endKind == kLineEndForced || line.endKind == kLineEndParagraph ||
              line.result == kLineResultFloating || line.width < MulFix14(width, justifyMinFill))) {
    a = kAlignNatural;
  } else if (alignment == kJustifyAll) {
    a = kAlignJustify;
  } else {
    a = alignment;
  }
  line.levelTotal = 0;
  if (a == kAlignJustify) {
    int32_t total = 0;
    const int level = ChooseDistributionLevel(line.sums, &slack, &total);
    a = uint8_t(kAlignJustify + 16 * level);
    line.levelTotal = total;
  }
  if ((a == kAlignCentre || a == kAlignNatural) && line.endSqueeze > 0) slack += line.endSqueeze;
  line.slack = slack;
  line.alignment = a;
}

// The record of an anchored item met at the start of a line: its box and placement.
void PlaceFloatingItem(const ParaGRAPH& p, const TypesetSTATUS& s, const RunGLYPH& g, LineFIT* line) {
  uint16_t* token = const_cast<uint16_t*>(p.Text()) + g.start;
  const uint16_t* limit = p.Text() + g.end;
  AnchoredMEASURE m;
  const InlineMETRICS metrics = InlineMetricsOf(s, true);
  if (*token == kGroupField) MeasureFormulaToken(token, limit, &m, metrics, &s);
  else MeasureInlineGraphic(token, limit, &m, metrics);
  line->floatingRecord = true;
  line->result = kLineResultFloating;
  line->end = g.end;
  line->endKind = kLineEndBreak;
  // The box comes from the token's stored values: it is held within the layout's depth, so that
  // records placed one below the other stay within range.
  line->floatWidth = std::clamp(m.width, 0, kLayoutDepth);
  line->floatHeight = std::clamp(m.height, 0, kLayoutDepth);
  line->floatOffset = m.flag ? 0 : std::clamp(m.offset, 0, kLayoutDepth - line->floatHeight);
  line->placement = FloatPlacementOf(m);
  line->floatFlag = *token == kTokenInlineObject && limit - token > 2 && token[2] == 1;
}

}  // namespace

LineFIT BuildLine(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t width, bool firstLine) {
  return BuildLinePiece(paragraph, state, start, width, firstLine, LinePIECE{});
}

LineFIT BuildLinePiece(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t lineWidth,
                       bool firstLine, const LinePIECE& piece) {
  const ParaFORMAT& format = state.paragraphFormat;
  const size_t stops = std::min<size_t>(format.TabCount, format.tabStops.size());
  // the stop this piece follows, and the room it has from where the piece before it ended
  const TabSTOP* stopBefore = piece.index > 0 && size_t(piece.index - 1) < stops ? &format.tabStops[size_t(piece.index - 1)] : nullptr;
  const int32_t pieceX = std::clamp(piece.index > 0 ? piece.x : 0, 0, std::max(lineWidth, 0));
  const int32_t width = lineWidth - pieceX;
  TypesetSTATUS walk = state;
  RunWALKER walker(paragraph, walk, start, paragraph.textLength, firstLine);
  if (piece.insideGroup) walker.StartInsideGroup();
  LineFIT line;
  if (piece.insideGroup) line.recordFlags |= kLineStartsInGroup;
  HeldBREAK held;
  bool holding = false;
  line.ascent = AscentOf(state.size);
  line.descent = state.size - line.ascent;
  SpacingRECORD sums{};
  int32_t count = 0, allGaps = 0, spaceGaps = 0;
  uint8_t prevClass = 0;
  uint16_t prevUnit = 0, prevPrevUnit = 0;
  int32_t prevAdvance = 0;
  const bool strict = (state.current.format.LayoutFlags & 0xF) != 0;
  const int table = state.spacingTable;
  int32_t squeeze = 0, after = 0;  // the end squeeze at the line end and the spacing after it
  RunGLYPH g;
  bool ended = false;
  std::vector<PlacedGLYPH> placed;
  auto takeHeld = [&] {
    line.end = held.end;
    line.sums = held.sums;
    line.ascent = held.ascent;
    line.descent = held.descent;
    line.gaps = held.gaps;
    line.spaceGaps = held.spaceGaps;
    line.endKind = kLineEndBreak;
    squeeze = held.squeeze;
    after = held.after;
  };
  // The last split group set whole in the line, with the line as it stood before it: a line
  // that overflows after it may end inside it instead.
  struct SetGROUP {
    RunGLYPH glyph;
    SpacingRECORD sums;
    int32_t ascent, descent, gaps;
    bool spaceGaps, first;
    TypesetSTATUS state;
  };
  std::unique_ptr<SetGROUP> lastGroup;
  // Ends the line inside a split group at the part of it that fits `room` (a part is always
  // shorter than the whole group).
  auto endInGroup = [&](const RunGLYPH& gg, const SpacingRECORD& before, const TypesetSTATUS& st, bool first,
                        int32_t ascent, int32_t descent, int32_t gapsBefore, bool spacesBefore) {
    int32_t part = 0;
    const uint16_t* cut = FitSplitGroup(gg.group, st, width - before[0] - (first ? 0 : gg.spacing), &part);
    if (!cut || cut >= gg.group.textEnd) return false;
    SpacingRECORD s = before;
    AddSpacingRecord(&s, gg.pair, part);
    s[0] = AddWidth(s[0], int64_t(gg.spacing) - gg.pair[0]);
    line.end = int32_t(cut - paragraph.Text());
    line.sums = s;
    line.ascent = std::max(ascent, gg.ascent);
    line.descent = std::max(descent, gg.descent);
    line.endKind = kLineEndBreak;
    line.recordFlags |= kLineBreaksInGroup;
    line.gaps = gapsBefore;
    line.spaceGaps = spacesBefore;
    squeeze = after = 0;
    return true;
  };
  // An overflowing line ends inside the word after the held break when it can, else at the break.
  // A split group set after the held break is re-split first, as its breaks come later.
  auto endAtHeld = [&] {
    if (lastGroup && (!holding || held.end <= lastGroup->glyph.start) &&
        endInGroup(lastGroup->glyph, lastGroup->sums, lastGroup->state, lastGroup->first, lastGroup->ascent,
                   lastGroup->descent, lastGroup->gaps, lastGroup->spaceGaps))
      return;
    LineFIT hyphenated = line;
    if (HyphenateWordAfter(paragraph, walk, placed, holding ? held.end : start, width, &hyphenated)) {
      line = hyphenated;
      squeeze = after = 0;
    } else if (holding) {
      takeHeld();
    }
  };
  auto hold = [&](int32_t at, int32_t spacingAfter) {
    held.end = at;
    held.sums = sums;
    held.ascent = line.ascent;
    held.descent = line.descent;
    held.gaps = spaceGaps ? spaceGaps : allGaps;
    held.spaceGaps = spaceGaps != 0;
    held.squeeze = PunctuationSqueeze(prevClass, prevAdvance, table, false);
    held.after = spacingAfter;
    held.leftover = ShrinkOf(sums);
    holding = true;
  };
  bool tabEnd = false;
  while (walker.Next(&g)) {
    if (g.unit == kUnitTab) {
      // a tab ends the piece; whether a further piece follows is settled below
      if (sums[0] - width > ShrinkOf(sums) && holding) {
        endAtHeld();
      } else {
        line.end = g.end;
        line.sums = sums;
        line.endKind = kLineEndBreak;
        tabEnd = true;
      }
      ended = true;
      break;
    }
    if (g.floating) {
      if (count == 0) {
        PlaceFloatingItem(paragraph, walk, g, &line);
      } else if (sums[0] - width > ShrinkOf(sums) && holding) {
        endAtHeld();
      } else {
        // the object starts a record of its own: the line ends before it
        line.end = g.start;
        line.sums = sums;
        line.endKind = kLineEndFloating;
        line.result = kLineResultFloating;
        squeeze = PunctuationSqueeze(prevClass, prevAdvance, table, true);
      }
      ended = true;
      break;
    }
    if (g.endsLine) {
      if (sums[0] - width > ShrinkOf(sums) && holding) {
        endAtHeld();
      } else {
        line.end = g.end;
        line.sums = sums;
        line.endKind = kLineEndForced;
        line.result = kLineResultForced;
        squeeze = PunctuationSqueeze(prevClass, prevAdvance, table, true);
      }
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
        const int32_t over = sums[0] - width;
        // A later break is taken over the held one while the line can shrink to fit at it.
        if (holding && over > held.leftover) {
          endAtHeld();
          ended = true;
          break;
        }
        const bool firstHold = !holding;
        hold(g.start, g.pair[0]);
        if (over > 0) {
          LineFIT hyphenated = line;
          if (over <= held.leftover) {
            takeHeld();  // squeezed
          } else if (firstHold && HyphenateWordAfter(paragraph, walk, placed, start, width, &hyphenated)) {
            // the first word already overflows: only its hyphenation can shorten the line
            line = hyphenated;
          } else {
            takeHeld();
          }
          ended = true;
          break;
        }
      }
      ++allGaps;
      if (g.afterSpace) ++spaceGaps;
    }
    if (g.cls == kClassSplitGroup && sums[0] + g.spacing + g.advance - width > ShrinkOf(sums)) {
      // A split group too long for the room left: the part of it that fits ends the line, and the
      // rest of the group starts the next.
      if (endInGroup(g, sums, walk, count == 0, line.ascent, line.descent, spaceGaps ? spaceGaps : allGaps,
                     spaceGaps != 0)) {
        ended = true;
        break;
      }
    }
    if (g.cls == kClassSplitGroup)
      lastGroup.reset(new SetGROUP{g, sums, line.ascent, line.descent, spaceGaps ? spaceGaps : allGaps, spaceGaps != 0,
                                   count == 0, walk});
    if (walk.current.attributes >> 16) line.recordFlags |= kLineHighAttributes;
    placed.push_back({g.start, sums, count > 0 ? allGaps - 1 : 0, count > 0 ? spaceGaps - (g.afterSpace ? 1 : 0) : 0,
                      g.leftOverhang, AddWidth(g.ascent, g.inkAbove), AddWidth(g.descent, g.inkBelow)});
    AddSpacingRecord(&sums, g.pair, g.advance);
    sums[0] = AddWidth(sums[0], int64_t(g.spacing) - g.pair[0]);  // kerning
    line.ascent = std::max(line.ascent, g.ascent);
    line.descent = std::max(line.descent, g.descent);
    line.end = g.end;
    prevPrevUnit = prevUnit;
    prevUnit = g.unit;
    prevClass = g.cls;
    prevAdvance = g.advance;
    ++count;
  }
  if (!ended) {
    if (sums[0] - width > ShrinkOf(sums) && holding) {
      endAtHeld();
    } else {
      line.end = paragraph.textLength;
      line.sums = sums;
      line.endKind = kLineEndParagraph;
      line.gaps = spaceGaps ? spaceGaps : allGaps;
      line.spaceGaps = spaceGaps != 0;
      squeeze = PunctuationSqueeze(prevClass, prevAdvance, table, true);
    }
  }
  // Nothing taken (a start past the text): the line ends with the paragraph.
  if (line.end <= start) {
    line.end = paragraph.textLength;
    line.endKind = kLineEndParagraph;
  }
  if (line.endKind == kLineEndParagraph) line.result = kLineResultParagraph;
  // A full stop's own blank at the line end widens the line, and may be squeezed away again.
  const int32_t e = squeeze - after;
  if (e > 0) {
    line.sums[0] += e;
    line.sums[kFirstShrink + 2] -= e;
    line.endSqueeze = e;
  }
  line.width = line.sums[0];
  // Items measure from stored values; a line reaches at most the layout's depth above and below
  // its base line, so that lines placed one below the other stay within range.
  line.ascent = std::clamp(line.ascent, 0, kLayoutDepth);
  line.descent = std::clamp(line.descent, 0, kLayoutDepth);
  // Where the piece stands: after a centred tab centred on the stop, after a right or decimal tab
  // ending at it (a decimal tab: its character at the stop), within the line.
  line.pieceLeft = pieceX;
  if (stopBefore && stopBefore->kind != 0 && stopBefore->kind != 3) {
    int32_t before = line.width;
    if (stopBefore->kind == 1) before = line.width / 2;
    if (stopBefore->kind > 31) {
      auto c = std::find_if(placed.begin(), placed.end(), [&](const PlacedGLYPH& x) {
        return x.start < line.end && paragraph.Text()[x.start] == stopBefore->kind;
      });
      if (c != placed.end()) before = c->sums[0];
    }
    line.pieceLeft = std::clamp(stopBefore->position - before, pieceX, std::max(pieceX, lineWidth - line.width));
  }
  line.pieceRight = lineWidth;
  uint8_t alignment = format.Alignment;
  if (tabEnd) {
    const TabSTOP* next = size_t(piece.index) < stops ? &format.tabStops[size_t(piece.index)] : nullptr;
    if (next && next->position > line.pieceLeft + line.width) {
      line.endKind = kLineEndTab;
      line.result = kLineResultTab;
      // to a left stop the piece reaches the stop (justified up to it for kind 3); to others it
      // keeps its width
      line.pieceRight = next->kind == 0 || next->kind == 3 ? next->position : line.pieceLeft + line.width;
      alignment = next->kind == 3 ? uint8_t(3) : kAlignNatural;
    }
  }
  if (piece.index > 0 && !tabEnd) alignment = kAlignNatural;  // a line's last piece sits at its left
  AlignLine(line, alignment, format.JustifyMinFill, line.pieceRight - line.pieceLeft);
  // A piece after a tab whose text overflows with no break to end it at: nothing fits here, and
  // the line ends at the piece before it (this text starts the next line).
  if (piece.index > 0 && !holding && count > 0 && line.endKind != kLineEndHyphen &&
      !(line.recordFlags & kLineBreaksInGroup) && line.sums[0] - width > ShrinkOf(line.sums))
    line.result = kLineResultNothingFits;
  // The caller's state moves on to the line end.
  const uint16_t* text = paragraph.Text();
  state.ApplyTextTokens(text + start, text + line.end);
  // Ink beyond the line box: what the line's glyphs and their annotations reach past its ascent,
  // its descent and its start, and below the line the reach of a forced break or a paragraph end.
  int32_t inkAscent = 0, inkDescent = 0;
  for (const PlacedGLYPH& x : placed) {
    if (x.start >= line.end) break;
    if (&x == &placed.front()) line.inkLeft = std::clamp(x.leftOverhang, 0, kLayoutDepth);
    inkAscent = std::max(inkAscent, x.inkAscent);
    inkDescent = std::max(inkDescent, x.inkDescent);
  }
  line.inkTop = std::clamp(inkAscent - line.ascent, 0, kLayoutDepth);
  line.inkBottom = std::clamp(inkDescent - line.descent, 0, kLayoutDepth);
  if (line.endKind == kLineEndForced) line.inkBottom = AddWidth(line.inkBottom, std::max(state.size, 0));
  else if (line.endKind == kLineEndParagraph) line.inkBottom = AddWidth(line.inkBottom, std::max(state.size, 0) / 2);
  return line;
}
