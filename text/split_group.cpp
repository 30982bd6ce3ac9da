/*
 * Finds the groups whose text is set small on several lines inside one line, and measures, cuts
 * and draws them. The work goes through the same three steps each time: ScaleStateForSplit shrinks
 * the state, MeasureBreakCandidates turns the text into entries with positions and breaks, and
 * BalanceSplit picks the line ends. Measuring and drawing both repeat these steps rather than pass
 * a result on, so they agree only as long as they get the same group and state. FitSplitGroup
 * looks for the longest part a width can hold, and FindGroupStart recognises a position inside a
 * group's text.
 */
#include "text/split_group.h"

#include <algorithm>

#include "graphics/core/devicecontext.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "text/hyphenation.h"
#include "text/line_break.h"
#include "text/text_layout.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint32_t kStrictnessBits = 0xF;

}  // namespace

// *g is written only on success. The first kind and the one after it both give one line, the next
// gives two.
bool FindSplitGroup(const uint16_t* p, const uint16_t* limit, SplitGROUP* g) {
  if (!p || p + 1 >= limit || *p != kGroupItem) return false;
  const uint16_t kind = p[1];
  if (kind < kSplitGroupFirstKind || kind > kSplitGroupLastKind) return false;
  const uint16_t* close = std::find(p + 2, limit, uint16_t(kGroupEnd));
  if (close == limit) return false;
  g->lines = std::max(kind - kSplitGroupFirstKind, 1);
  g->text = p + 2;
  const uint16_t* head = std::find(p + 2, close, uint16_t(kGroupSeparator));
  if (head != close) {
    // With a separator, the text starts after the mark if one follows, otherwise right after the
    // separator. What stands before that is not measured or drawn.
    const uint16_t* mark = std::find(head + 1, close, kSplitTextMark);
    g->text = mark != close ? mark + 1 : head + 1;
  }
  g->textEnd = close;
  g->end = close + 1;
  return true;
}

bool FindSplitGroupUpTo(const uint16_t* p, const uint16_t* limit, SplitGROUP* g) {
  if (FindSplitGroup(p, limit, g)) return true;
  if (!p || p + 1 >= limit || *p != kGroupItem) return false;
  const uint16_t kind = p[1];
  if (kind < kSplitGroupFirstKind || kind > kSplitGroupLastKind) return false;
  // An unclosed group is accepted only without a separator. Its text and its end then both stop at
  // limit, with no closing unit to step over.
  if (std::find(p + 2, limit, uint16_t(kGroupSeparator)) != limit) return false;
  g->lines = std::max(kind - kSplitGroupFirstKind, 1);
  g->text = p + 2;
  g->textEnd = g->end = limit;
  return true;
}

// Answers the rest of a group from p on as a group with the same line count. At least one
// character of the text must precede p, so the first text unit itself is refused.
bool FindGroupStart(const uint16_t* p, const uint16_t* text, const uint16_t* limit, SplitGROUP* g) {
  if (!p || p <= text || p >= limit || p[-1] < kUnitSpace) return false;
  // back over the characters before p: a group's sub-kind and its opening unit end them
  const uint16_t* q = p - 1;
  while (q > text && *q >= kUnitSpace) --q;
  if (*q != kGroupItem || q + 1 >= p || q[1] < kSplitGroupFirstKind || q[1] > kSplitGroupLastKind || q + 2 >= p)
    return false;
  SplitGROUP whole;
  // If the text does not start right after the kind, the group has a head, and p could lie in that
  // head.
  if (!FindSplitGroupUpTo(q, limit, &whole) || whole.text != q + 2) return false;
  *g = whole;
  g->text = p;
  return true;
}

TypesetSTATUS ScaleStateForSplit(const TypesetSTATUS& state, int lines) {
  TypesetSTATUS s = state;
  lines = std::max(lines, 1);
  // Whole division, so size 100 on three lines becomes 33; the floor of 1 keeps tiny sizes from
  // reaching 0.
  s.size = std::max(state.size / lines, 1);
  s.widthSize = std::max(state.widthSize / lines, 1);
  return s;
}

namespace {

// Break points inside the class-18 words of the entries, from the paragraph language's
// hyphenation.
void HyphenateGroupWords(std::vector<SplitENTRY>& e, const TypesetSTATUS& s, int32_t hyphen) {
  const HyphenFUNCTION hyphenate = GetHyphenFunction(s.paragraphFormat.HyphenLanguage);
  const int n = int(e.size());
  // The text handed over starts two units before the word, as in a line's own hyphenation.
  constexpr int kLead = 2;
  std::vector<uint16_t> word;
  for (int w = 0; w < n;) {
    if (ClassOf(e[size_t(w)].cls) != kClassLatin) {
      ++w;
      continue;
    }
    int end = w;
    while (end < n && ClassOf(e[size_t(end)].cls) == kClassLatin) ++end;
    if (end - w >= 2) {
      word.clear();
      const int lead = std::min(w, kLead);
      for (int i = w - lead; i < end; ++i) word.push_back(e[size_t(i)].unit);
      int32_t offsets[kMaxHyphenOffsets];
      const int count = hyphenate(offsets, word.data(), int32_t(word.size()));
      // A lone offset of 1 counts as no answer. The range test below would not stop it for a word
      // at the very start: lead is 0 there, and the break would fall after the first letter.
      if (!(count == 1 && offsets[0] == 1)) {
        for (int i = 0; i < count && i < kMaxHyphenOffsets; ++i) {
          // With the word in entries 5 to 11 and a lead of 2, offset 5 gives entry 8, so entry 7
          // gets the break.
          const int at = w - lead + offsets[i];  // the entry the hyphenated part ends before
          if (at <= w || at >= end) continue;
          SplitENTRY& before = e[size_t(at - 1)];
          // A break that the table already allows keeps its place without a hyphen.
          if (before.breakAfter) continue;
          before.breakAfter = before.hyphenAfter = true;
          before.hyphen = hyphen;
        }
      }
    }
    w = end;
  }
}

}  // namespace

void MeasureBreakCandidates(const SplitGROUP& g, const TypesetSTATUS& s, std::vector<SplitENTRY>* out) {
  out->clear();
  const TextATTRIBUTES a = TextAttributesOfState(s);
  const ParaFORMAT& format = s.current.format;
  const uint32_t options = ClassOptionWord(format.LayoutFlags);
  const bool loose = (format.LayoutFlags & kStrictnessBits) == 0;
  bool inWord = false;
  uint8_t prevClass = 0;
  int32_t prevAdvance = 0;
  int32_t x = 0;
  // Characters past kMaxSplitCharacters get no entry, so they add nothing to the width and are not
  // drawn.
  for (const uint16_t* p = g.text; p < g.textEnd && int(out->size()) < kMaxSplitCharacters; ++p) {
    if (*p < kUnitSpace) continue;  // tokens inside a group are not set
    SplitENTRY e;
    e.cls = CharClassOf(*p, options);
    e.unit = *p;
    // Skipped units make entry numbers differ from unit offsets; FitSplitGroup needs this offset
    // to turn a break back into a pointer.
    e.at = int32_t(p - g.text);
    if (!out->empty()) {
      x += PairSpacingWithMin(&e.minSpacing, format, s.spacingTable, s.widthSize, prevAdvance, prevClass, e.cls);
      const int kind = BreakTableEntry(prevClass, e.cls) & 3;
      // Inside a group kind 2 is no break: it joins the letters of a word, which hyphenation may
      // break instead.
      out->back().breakAfter = kind == kBreak || (kind == kNoBreak && loose);
      inWord = inWord || (kind == kBreakNextToToken && ClassOf(e.cls) == kClassLatin);
    }
    // The spacing to the previous character is already in x, so a line that begins with this entry
    // leaves it out.
    e.start = x;
    const int32_t advance = GetCharAdvance(*p, &a);
    x += advance;
    e.end = x;
    out->push_back(e);
    prevClass = e.cls;
    prevAdvance = advance;
  }
  if (inWord) {
    const int32_t dash = GetCharAdvance('-', &a);
    // The hyphen's width includes the spacing between two Latin characters, as it follows a
    // letter.
    const int32_t hyphen =
        dash + PairSpacingWithMin(nullptr, format, s.spacingTable, s.widthSize, dash, kClassLatin, kClassLatin);
    HyphenateGroupWords(*out, s, hyphen);
  }
}

// Measures entries from..to-1. If entry 1 starts at 12 and entry 2 ends at 34 with a hyphen of 6,
// then (1, 3) gives 34 - 12 + 6 = 28. At the end of the vector no hyphen is counted, since no line
// follows.
int32_t SegmentWidth(const std::vector<SplitENTRY>& e, int from, int to) {
  if (from < 0 || to > int(e.size()) || from >= to) return 0;
  const SplitENTRY& last = e[size_t(to - 1)];
  const int32_t hyphen = last.hyphenAfter && to < int(e.size()) ? last.hyphen : 0;
  return last.end - e[size_t(from)].start + hyphen;
}

// Answers `from` itself when not even the first piece fits. A caller that moves on by the result
// must stop then, or it would never advance.
int FitCandidates(const std::vector<SplitENTRY>& e, int from, int32_t width) {
  const int n = int(e.size());
  int best = from;
  for (int i = from; i < n; ++i) {
    // the characters alone: a hyphen that does not fit here may still let a longer line fit
    if (e[size_t(i)].end - e[size_t(from)].start > width) break;
    if ((i + 1 == n || e[size_t(i)].breakAfter) && SegmentWidth(e, from, i + 1) <= width) best = i + 1;
  }
  return best;
}

namespace {

// Greedy lines of at most `width`: the line ends, or empty when more than `lines` are needed or a
// piece between two breaks is wider than `width`.
bool FillLines(const std::vector<SplitENTRY>& e, int lines, int32_t width, std::vector<int>* ends) {
  ends->clear();
  const int n = int(e.size());
  for (int from = 0; from < n;) {
    const int to = FitCandidates(e, from, width);
    // The count is tested before a line is added, so filling fails only when characters are left
    // after the last line allowed.
    if (to == from || int(ends->size()) == lines) return false;
    ends->push_back(to);
    from = to;
  }
  return true;
}

}  // namespace

int32_t BalanceSplit(const std::vector<SplitENTRY>& e, int lines, std::vector<int>* ends) {
  ends->clear();
  const int n = int(e.size());
  if (n == 0) return 0;
  lines = std::max(lines, 1);
  const int32_t total = SegmentWidth(e, 0, n);
  // The narrowest width at which greedy filling needs no more than `lines` lines: greedy filling
  // is monotone in the width, so bisection finds it.
  int32_t low = 0, high = total;
  std::vector<int> trial;
  // Four characters of 10 each, with a break after each and no spacing, on at most three lines: 20
  // fits at once, then 10, 15, 18 and 19 all need four lines, so the answer is 20. The ends are 2
  // and 4, which is fewer lines than allowed.
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (FillLines(e, lines, mid, &trial)) high = mid;
    else low = mid + 1;
  }
  // `trial` belongs to the last width tried, which may have failed, so the lines are filled again
  // at the width found.
  FillLines(e, lines, high, ends);
  int32_t widest = 0;
  for (size_t i = 0, from = 0; i < ends->size(); from = size_t((*ends)[i]), ++i)
    widest = std::max(widest, SegmentWidth(e, int(from), (*ends)[i]));
  return widest;
}

int32_t MeasureSplitGroup(const SplitGROUP& g, const TypesetSTATUS& state) {
  const TypesetSTATUS scaled = ScaleStateForSplit(state, g.lines);
  std::vector<SplitENTRY> entries;
  entries.reserve(64);
  MeasureBreakCandidates(g, scaled, &entries);
  std::vector<int> ends;
  return BalanceSplit(entries, g.lines, &ends);
}

const uint16_t* FitSplitGroup(const SplitGROUP& g, const TypesetSTATUS& state, int32_t width, int32_t* partWidth) {
  const TypesetSTATUS scaled = ScaleStateForSplit(state, g.lines);
  std::vector<SplitENTRY> entries;
  MeasureBreakCandidates(g, scaled, &entries);
  // the parts that end at a break; the widest line of a part grows with the part
  std::vector<int> ends;
  // The last entry is left out, so the whole group is never offered as a part.
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    if (entries[i].breakAfter) ends.push_back(int(i) + 1);
  std::vector<int> scratch;
  int low = 0, high = int(ends.size());  // parts ends[0..low) fit
  int32_t best = 0;
  // With ends 2, 4 and 6 of which 4 still fits, the first try is 4 and the second 6; low stops at
  // 2 and ends[1] is the part. `best` is set only when low moves, so it belongs to ends[low - 1].
  while (low < high) {
    const int mid = (low + high) / 2;
    const std::vector<SplitENTRY> part(entries.begin(), entries.begin() + ends[size_t(mid)]);
    const int32_t w = BalanceSplit(part, g.lines, &scratch);
    if (w <= width) {
      low = mid + 1;
      best = w;
    } else {
      high = mid;
    }
  }
  // Also reached when the text has no break at all; *partWidth is left alone.
  if (low == 0) return nullptr;
  *partWidth = best;
  return g.text + entries[size_t(ends[size_t(low - 1)] - 1)].at + 1;
}

void DrawGroupRun(DeviceCONTEXT* dc, const SplitGROUP& g, const TypesetSTATUS& state, int32_t x, int32_t top) {
  const TypesetSTATUS scaled = ScaleStateForSplit(state, g.lines);
  std::vector<SplitENTRY> entries;
  MeasureBreakCandidates(g, scaled, &entries);
  std::vector<int> ends;
  BalanceSplit(entries, g.lines, &ends);
  SetCharSize(dc, scaled.widthSize, scaled.size);
  int from = 0;
  int32_t y = top;
  for (int end : ends) {
    // Entry positions run on through the whole text; taking off the line's first start brings each
    // line back to x.
    const int32_t x0 = entries.empty() ? 0 : entries[size_t(from)].start;
    for (int i = from; i < end; ++i) dc->DrawChar(x + entries[size_t(i)].start - x0, y, entries[size_t(i)].unit);
    if (end > from && end < int(entries.size()) && entries[size_t(end - 1)].hyphenAfter)
      dc->DrawChar(x + entries[size_t(end - 1)].end - x0, y, '-');
    // At size 100 on three lines the tops are 0, 33 and 66 below `top`. When balancing needs fewer
    // lines, the space below them stays empty.
    y += scaled.size;
    from = end;
  }
  // Sets the size of the unscaled state, which need not be what the context had before the call.
  SetCharSize(dc, std::max(state.widthSize, 1), std::max(state.size, 1));
}
