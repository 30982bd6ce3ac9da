#include "text/split_group.h"

#include <algorithm>

#include "graphics/core/devicecontext.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "text/line_break.h"
#include "text/text_layout.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint32_t kStrictnessBits = 0xF;

}  // namespace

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
  if (std::find(p + 2, limit, uint16_t(kGroupSeparator)) != limit) return false;
  g->lines = std::max(kind - kSplitGroupFirstKind, 1);
  g->text = p + 2;
  g->textEnd = g->end = limit;
  return true;
}

bool FindGroupStart(const uint16_t* p, const uint16_t* text, const uint16_t* limit, SplitGROUP* g) {
  if (!p || p <= text || p >= limit || p[-1] < kUnitSpace) return false;
  // back over the characters before p: a group's sub-kind and its opening unit end them
  const uint16_t* q = p - 1;
  while (q > text && *q >= kUnitSpace) --q;
  if (*q != kGroupItem || q + 1 >= p || q[1] < kSplitGroupFirstKind || q[1] > kSplitGroupLastKind || q + 2 >= p)
    return false;
  SplitGROUP whole;
  if (!FindSplitGroupUpTo(q, limit, &whole) || whole.text != q + 2) return false;
  *g = whole;
  g->text = p;
  return true;
}

TypesetSTATUS ScaleStateForSplit(const TypesetSTATUS& state, int lines) {
  TypesetSTATUS s = state;
  lines = std::max(lines, 1);
  s.size = std::max(state.size / lines, 1);
  s.widthSize = std::max(state.widthSize / lines, 1);
  return s;
}

void MeasureBreakCandidates(const SplitGROUP& g, const TypesetSTATUS& s, std::vector<SplitENTRY>* out) {
  out->clear();
  const TextATTRIBUTES a = TextAttributesOfState(s);
  const uint32_t options = ClassOptionWord(s.current.format.LayoutFlags);
  const bool loose = (s.current.format.LayoutFlags & kStrictnessBits) == 0;
  MeasuredITEM prev;
  int32_t x = 0;
  for (const uint16_t* p = g.text; p < g.textEnd && int(out->size()) < kMaxSplitCharacters; ++p) {
    if (*p < kUnitSpace) continue;  // tokens inside a group are not set
    MeasuredITEM item;
    item.cls = CharClassOf(*p, options);
    item.advance = GetCharAdvance(*p, &a);
    SplitENTRY e;
    e.unit = *p;
    e.at = int32_t(p - g.text);
    if (!out->empty()) {
      SpacingRECORD r;
      AdjacentRunSpacing(&r, s.current.format, s.spacingTable, s.widthSize, prev, item);
      x += r[0];
      const int kind = BreakTableEntry(prev.cls, item.cls) & 3;
      out->back().breakAfter = kind == kBreak || kind == kBreakNextToToken || (kind == kNoBreak && loose);
    }
    e.start = x;
    x += item.advance;
    e.end = x;
    out->push_back(e);
    prev = item;
  }
}

int32_t SegmentWidth(const std::vector<SplitENTRY>& e, int from, int to) {
  if (from < 0 || to > int(e.size()) || from >= to) return 0;
  return e[size_t(to - 1)].end - e[size_t(from)].start;
}

int FitCandidates(const std::vector<SplitENTRY>& e, int from, int32_t width) {
  const int n = int(e.size());
  int best = from;
  for (int i = from; i < n; ++i) {
    if (SegmentWidth(e, from, i + 1) > width) break;
    if (i + 1 == n || e[size_t(i)].breakAfter) best = i + 1;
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
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (FillLines(e, lines, mid, &trial)) high = mid;
    else low = mid + 1;
  }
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
  for (size_t i = 0; i + 1 < entries.size(); ++i)
    if (entries[i].breakAfter) ends.push_back(int(i) + 1);
  std::vector<int> scratch;
  int low = 0, high = int(ends.size());  // parts ends[0..low) fit
  int32_t best = 0;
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
    const int32_t x0 = entries.empty() ? 0 : entries[size_t(from)].start;
    for (int i = from; i < end; ++i) dc->DrawChar(x + entries[size_t(i)].start - x0, y, entries[size_t(i)].unit);
    y += scaled.size;
    from = end;
  }
  SetCharSize(dc, std::max(state.widthSize, 1), std::max(state.size, 1));
}
