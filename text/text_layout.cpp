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
      line.width += g.spacing;
      ++allGaps;
      if (g.afterSpace) ++spaceGaps;
    }
    if (count > 0)
      placed.push_back({g.start, line.width - g.spacing, allGaps - 1, spaceGaps - (g.afterSpace ? 1 : 0)});
    else
      placed.push_back({g.start, line.width, 0, 0});
    line.width += g.advance;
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

namespace {

// One layout of a frame's text into a record list.
class FrameLAYOUT {
 public:
  FrameLAYOUT(std::vector<TextLINE>& records, const SorrelDocINFO& doc, int32_t width)
      : records_(records), doc_(doc), width_(width) {}

  // Lays out every section; false when the records ran out.
  bool LayoutText(const StringINFO& text) {
    int32_t sectionIndex = 0;
    for (const ParaSECTION* s = text.sections.First(); s; s = ReadWriteLIST<ParaSECTION>::Next(s), ++sectionIndex)
      if (!LayoutSection(*s, sectionIndex)) return false;
    return true;
  }

 private:
  bool Room() const { return records_.size() + 1 < size_t(LinePOOL::kMaxSlotRecords); }

  bool LayoutSection(const ParaSECTION& section, int32_t sectionIndex) {
    if (!Room()) return false;
    TextLINE head;
    head.flags = kLineRecordSection;
    head.section = sectionIndex;
    head.top = y_;
    records_.push_back(head);
    const size_t headIndex = records_.size() - 1;
    const int32_t n = section.ColumnCount();
    bool ok = true;
    if (n == 1) {
      ok = LayoutColumns(section, sectionIndex, nullptr, nullptr, 1, kLayoutDepth);
    } else {
      std::vector<int32_t> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
      section.ColumnPositions(0, width_, left.data(), right.data());
      ok = BalanceColumns(section, sectionIndex, left.data(), right.data(), n, headIndex);
    }
    records_[headIndex].bottom = y_;
    return ok;
  }

  // Columns of equal bottom: the shortest column height that holds the whole section (bisection
  // on the bottom, to within one pixel).
  bool BalanceColumns(const ParaSECTION& section, int32_t sectionIndex, const int32_t* left, const int32_t* right,
                      int32_t n, size_t headIndex) {
    (void)headIndex;
    bool equal = true;
    for (int32_t c = 1; c < n; ++c) equal &= right[c] - left[c] == right[0] - left[0];
    if (equal) return BalanceEqualColumns(section, sectionIndex, left, right, n);
    // Columns of different widths break lines differently: every trial is a layout.
    const size_t mark = records_.size();
    const int32_t top = y_;
    int32_t low = top, high = top + kLayoutDepth;
    for (int pass = 0; pass < 40 && low < high; ++pass) {
      const int32_t mid = low + (high - low) / 2;
      records_.resize(mark);
      y_ = top;
      if (LayoutColumns(section, sectionIndex, left, right, n, mid - top) && finished_) high = mid;
      else low = mid + 1;
    }
    records_.resize(mark);
    y_ = top;
    return LayoutColumns(section, sectionIndex, left, right, n, high - top);
  }

  // Equal columns break every line alike wherever it goes: the section is laid out once in the
  // first column, and the lines are then dealt out to the columns at the smallest height that
  // holds them all (bisection on the height, over the records alone).
  bool BalanceEqualColumns(const ParaSECTION& section, int32_t sectionIndex, const int32_t* left,
                           const int32_t* right, int32_t n) {
    const size_t mark = records_.size();
    const int32_t top = y_;
    if (!LayoutColumns(section, sectionIndex, left, right, 1, kLayoutDepth)) return false;
    std::vector<int32_t> column(records_.size() - mark, 0), lift(records_.size() - mark, 0);
    // Deals the lines out at column height h; the columns used, with each record's column and lift.
    auto deal = [&](int32_t h, bool record) {
      int32_t c = 0, start = top;
      bool any = false;
      for (size_t i = mark; i < records_.size(); ++i) {
        const TextLINE& r = records_[i];
        if (r.IsText()) {
          if (any && r.bottom - start > h && c + 1 < n) {
            ++c;
            start = r.top;
          }
          any = true;
        }
        if (record) {
          column[i - mark] = c;
          lift[i - mark] = start - top;
        }
      }
      return c + 1;
    };
    int32_t tallest = 0;
    for (size_t i = mark; i < records_.size(); ++i)
      if (records_[i].IsText()) tallest = std::max(tallest, records_[i].bottom - records_[i].top);
    int32_t low = tallest, high = std::max(y_ - top, tallest);
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      int32_t used = 0, c = 0, start = top;
      bool any = false, fits = true;
      for (size_t i = mark; i < records_.size() && fits; ++i) {
        const TextLINE& r = records_[i];
        if (!r.IsText()) continue;
        if (any && r.bottom - start > mid) {
          if (++c >= n) fits = false;
          start = r.top;
        }
        any = true;
      }
      used = c + 1;
      if (fits && used <= n) high = mid;
      else low = mid + 1;
    }
    deal(high, true);
    // A paragraph record goes with the line after it.
    for (size_t i = records_.size(); i-- > mark;)
      if (!records_[i].IsText() && i + 1 < records_.size()) {
        column[i - mark] = column[i + 1 - mark];
        lift[i - mark] = lift[i + 1 - mark];
      }
    int32_t lowest = top;
    for (size_t i = mark; i < records_.size(); ++i) {
      TextLINE& r = records_[i];
      const int32_t dx = left[column[i - mark]] - left[0], dy = -lift[i - mark];
      r.left += dx;
      r.right += dx;
      r.top += dy;
      r.baseline += dy;
      r.bottom += dy;
      if (r.IsText()) lowest = std::max(lowest, r.bottom);
    }
    y_ = lowest;
    finished_ = true;
    (void)right;
    return true;
  }

  // Lays the section out into n columns of the given height; the last column runs on when the
  // text does not fit (finished_ tells whether it did).
  bool LayoutColumns(const ParaSECTION& section, int32_t sectionIndex, const int32_t* left, const int32_t* right,
                     int32_t n, int32_t height) {
    const int32_t top = y_;
    int32_t lowest = top;
    int32_t column = 0;
    columnHeight_ = height;
    int32_t x0 = left ? left[0] : 0, x1 = right ? right[0] : width_;
    finished_ = true;
    int32_t paragraphIndex = 0;
    bool firstParagraph = true;
    for (const ParaGRAPH* p = section.paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p), ++paragraphIndex) {
      if (!Room()) return false;
      TypesetSTATUS state;
      state.BeginParagraph(*p, doc_.paraFormats, &doc_.standardStyles, false);
      if (!firstParagraph) y_ += std::max(state.paragraphFormat.SpaceBefore, 0);
      firstParagraph = false;
      TextLINE para;
      para.flags = kLineRecordParagraph;
      para.section = sectionIndex;
      para.paragraph = paragraphIndex;
      para.top = para.bottom = y_;
      records_.push_back(para);
      int32_t offset = 0;
      bool first = true;
      while (p->textLength > 0) {
        if (!Room()) return false;
        const int32_t start = first ? state.firstLineStart : state.otherLinesStart;
        const int32_t lineRight = std::max(x1 - x0 - std::max(state.paragraphFormat.RightIndent, 0), start);
        const int32_t lineGap = state.lineGap;
        const uint8_t alignment = state.paragraphFormat.Alignment;
        LineFIT fit = BuildLine(*p, state, offset, lineRight - start, first);
        const int32_t height = fit.ascent + fit.descent;
        if (y_ + height > top + std::max(height, this->ColumnHeight(height))) {
          // the column is full: the next one, or run on in the last
          if (column + 1 < n) {
            ++column;
            x0 = left[column];
            x1 = right[column];
            y_ = top;
          } else if (n > 1) {
            finished_ = false;
          }
        }
        TextLINE line;
        line.flags = uint16_t(fit.endKind | (first ? kLineFirstOfParagraph : 0));
        line.left = x0 + start;
        line.right = x0 + lineRight;
        line.top = y_;
        line.baseline = y_ + fit.ascent;
        line.bottom = y_ + height;
        line.startOffset = offset;
        line.slack = (lineRight - start) - fit.width;
        line.levelTotal = fit.gaps;
        line.piece = fit.spaceGaps ? 1 : 0;
        line.alignment = LineAlignment(alignment, line.slack, fit.endKind);
        const int32_t step = (line.right - line.left + 31) >> 5;
        line.extents[2] = EncodeSizeCode(-line.slack, step);
        records_.push_back(line);
        y_ = line.bottom + lineGap;
        lowest = std::max(lowest, line.bottom);
        first = false;
        if (fit.end <= offset) break;
        offset = fit.end;
        if (offset >= p->textLength) break;
      }
      if (p->textLength == 0) {
        // an empty paragraph still takes a line of its size
        TextLINE line;
        line.flags = kLineFirstOfParagraph | kLineEndParagraph;
        line.left = x0;
        line.right = x1;
        line.top = y_;
        line.baseline = y_ + AscentOf(state.size);
        line.bottom = y_ + state.size;
        line.alignment = kAlignNatural;
        records_.push_back(line);
        y_ = line.bottom + state.lineGap;
        lowest = std::max(lowest, line.bottom);
      }
      y_ += std::max(state.paragraphFormat.SpaceAfter, 0);
    }
    if (n > 1) y_ = std::max(y_, lowest);
    columnHeight_ = kLayoutDepth;
    return true;
  }

  int32_t ColumnHeight(int32_t) const { return columnHeight_; }

  static uint8_t LineAlignment(uint8_t alignment, int32_t slack, uint16_t endKind) {
    if (slack == 0) return kAlignNatural;
    if (slack < 0) return kAlignJustify;
    if (alignment == kAlignJustify && (endKind == kLineEndForced || endKind == kLineEndParagraph)) return kAlignNatural;
    if (alignment == 3) return kAlignJustify;
    return alignment;
  }

  std::vector<TextLINE>& records_;
  const SorrelDocINFO& doc_;
  int32_t width_;
  int32_t y_ = 0;
  bool finished_ = true;

 public:
  int32_t columnHeight_ = kLayoutDepth;
};

}  // namespace

const SorrelDocINFO& PlayerDocInfo() {
  static const SorrelDocINFO doc;
  return doc;
}

RECT TextAreaOf(ShapeTxtFRAME& frame) {
  RECT r{};
  frame.TextRect(&r);
  r.left += kAreaInset + frame.Info.MarginLeft;
  r.top += kAreaInset + frame.Info.MarginTop;
  r.right -= kAreaInset + frame.Info.MarginRight;
  r.bottom -= kAreaInset + frame.Info.MarginBottom;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int32_t LayoutTextFrame(ShapeTxtFRAME& frame, const SorrelDocINFO& doc) {
  FrameTxtINFO* info = frame.TextInfo();
  std::vector<TextLINE>* records = LinePOOL::Records(frame.lineSlot);
  if (!info || !info->text || !records) return 0;
  records->clear();
  info->lineHandle = 0;
  const RECT area = TextAreaOf(frame);
  try {
    FrameLAYOUT layout(*records, doc, area.right - area.left);
    layout.LayoutText(*info->text);
  } catch (const std::bad_alloc&) {
  }
  if (records->empty()) return 0;
  (*records)[0].recordCount = int32_t(records->size());
  info->lineHandle = LinePOOL::MakeHandle(frame.lineSlot, 0);
  info->start = TextPOS{1, 0, 0, 0};
  info->end = TextPOS{kPastTheText, 0, 0, 0};
  return CountVisualLines(records->data(), int32_t(records->size()));
}

int32_t PreviewTextFrame(ShapeTxtFRAME& frame, const RECT& rect, const SorrelDocINFO& doc) {
  constexpr int32_t kEighths = 8;
  frame.Left = rect.left * kEighths;
  frame.Top = rect.top * kEighths;
  frame.Right = rect.right * kEighths;
  frame.Bottom = rect.bottom * kEighths;
  frame.InvalidateLayout();
  LayoutTextFrame(frame, doc);
  int32_t textBottom = 0;
  if (const std::vector<TextLINE>* records = LinePOOL::Records(frame.lineSlot))
    for (const TextLINE& line : *records)
      if (line.IsText()) textBottom = std::max(textBottom, line.bottom);
  const RECT area = TextAreaOf(frame);
  const int32_t height = (area.top - rect.top) + textBottom + (rect.bottom - area.bottom);
  frame.Bottom = (rect.top + height) * kEighths;
  frame.InvalidateLayout();
  return height;
}

int32_t CountVisualLines(const TextLINE* block, int32_t count) {
  int32_t n = 0;
  int32_t bottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    const TextLINE& r = block[i];
    if (!r.IsText()) continue;
    if (r.top >= bottom || n == 0) {
      ++n;
      bottom = r.bottom;
    } else {
      bottom = std::max(bottom, r.bottom);
    }
  }
  return n;
}

int32_t VisualLineRecord(const TextLINE* block, int32_t count, int32_t line) {
  int32_t n = -1;
  int32_t bottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    const TextLINE& r = block[i];
    if (!r.IsText()) continue;
    if (r.top >= bottom || n < 0) {
      if (++n == line) return i;
      bottom = r.bottom;
    } else {
      bottom = std::max(bottom, r.bottom);
    }
  }
  return -1;
}
