#include "text/text_layout.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "text/floating_items.h"
#include "text/hyphenation.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

// The pieces of one tabbed line are counted in a byte of the record.
constexpr int kLastPiece = 255;
// Pen positions of damaged items may be anything: they stay inside 32 bits.
int32_t AddX(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); }

constexpr uint16_t kUnitSpace = 32;
// The text area runs this far down (for vertical text: leftward) whatever the frame's size:
// frames scroll.
constexpr int32_t kLayoutDepth = 30000;
constexpr int32_t kAreaInset = 2;

}  // namespace

namespace {

// Pass flags: where the pass stands (a paragraph's start rule asks for them).
constexpr uint32_t kPassNewColumn = 2, kPassNewFrame = 4, kPassNewPage = 8;
// The least room a line is set in: two characters of its size, besides its indents.
constexpr int32_t kMinLineChars = 2;
// Column balancing (pixels): the search ends when its bounds are this close, and below this
// gap the bottom steps up under the last success instead of halving.
constexpr int32_t kBalanceClose = 1, kBalanceStep = 8;
constexpr int kMaxBalancePasses = 64;
// The document's layout grids are converted to pixels at this resolution.
constexpr int64_t kGridPixelsPerInch = 96;
constexpr uint8_t kBalanceShortest = 0, kBalanceCentred = 1, kBalanceBottom = 2;

// Where the flow stands in a section: a paragraph index and a unit offset in its text.
struct FlowPOS {
  int32_t paragraph = 0;
  int32_t offset = 0;
};

enum class PassEND { kDone, kFull, kStartRule };

// A line built once for a place and width (column passes meet the same lines again).
struct LineKEY {
  int32_t paragraph, offset, width;
  bool first;
  int pieceIndex;
  int32_t pieceX;
  bool insideGroup;
  bool operator==(const LineKEY&) const = default;
};
struct LineKEYHash {
  size_t operator()(const LineKEY& k) const {
    uint64_t h = uint64_t(uint32_t(k.paragraph)) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(uint32_t(k.offset)) << 1 | uint64_t(k.first)) * 0xC2B2AE3D27D4EB4Full;
    h ^= uint64_t(uint32_t(k.width)) * 0x165667B19E3779F9ull;
    h ^= (uint64_t(uint32_t(k.pieceX)) << 9 | uint64_t(uint32_t(k.pieceIndex)) << 1 | uint64_t(k.insideGroup)) *
         0x27D4EB2F165667C5ull;
    return size_t(h ^ (h >> 29));
  }
};

// One layout of a frame's text into a record list, in the coordinates of the line records.
class FrameLAYOUT {
 public:
  FrameLAYOUT(std::vector<TextLINE>& records, const SorrelDocINFO& doc, int32_t width, int32_t depth, bool vertical)
      : records_(records), doc_(doc), bands_(0, 0, width, depth), vertical_(vertical) {}

  // Lays out the sections in turn while each is finished in the frame.
  void LayoutText(const StringINFO& text) {
    int32_t sectionIndex = 0;
    passFlags_ = kPassNewColumn | kPassNewFrame | kPassNewPage;
    for (const ParaSECTION* s = text.sections.First(); s; s = ReadWriteLIST<ParaSECTION>::Next(s), ++sectionIndex)
      if (!LayoutSection(*s, sectionIndex) || full_) break;
  }

 private:
  bool Room() const { return records_.size() + 2 < size_t(LinePOOL::kMaxSlotRecords); }

  // The record-list state a column restarts from.
  struct SNAPSHOT {
    size_t records = 0;
    FlowPOS pos;
    int32_t y = 0, lowest = 0, prevKeep = 0, lastRecorded = -1;
    uint32_t flags = 0;
  };
  SNAPSHOT Snapshot(const FlowPOS& pos, int32_t y, int32_t lowest) const {
    return SNAPSHOT{records_.size(), pos, y, lowest, prevKeep_, lastRecorded_, passFlags_};
  }
  void Restore(const SNAPSHOT& s, FlowPOS* pos, int32_t* lowest) {
    records_.resize(s.records);
    *pos = s.pos;
    *lowest = s.lowest;
    prevKeep_ = s.prevKeep;
    lastRecorded_ = s.lastRecorded;
    passFlags_ = s.flags;
  }

  bool LayoutSection(const ParaSECTION& section, int32_t sectionIndex) {
    if (!Room()) return false;
    paragraphs_.clear();
    for (const ParaGRAPH* p = section.paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p))
      paragraphs_.push_back(const_cast<ParaGRAPH*>(p));
    sectionIndex_ = sectionIndex;
    lastRecorded_ = -1;
    prevKeep_ = 0;
    spacingAfter_ = 0;
    lines_.clear();
    const size_t headIndex = records_.size();
    TextLINE head;
    head.flags = kLineRecordSection;
    head.alignment = vertical_ ? 1 : 0;
    head.section = sectionIndex;
    head.left = bands_.Left();
    head.right = bands_.Right();
    head.top = bands_.Top();
    records_.push_back(head);
    const int32_t n = section.ColumnCount();
    const uint8_t mode = uint8_t(section.flags & ParaSECTION::kBalanceMask);
    FlowPOS pos;
    int32_t lowest = bands_.Top();
    bool finished;
    if (n == 1 && mode == kBalanceShortest) {
      WrapBANDS bands = bands_;
      finished = LayoutParagraphLines(bands, pos, &lowest) == PassEND::kDone;
      bands_ = bands;  // the items placed stay cut out for the sections below
    } else {
      finished = BalanceColumns(section, mode, &lowest);
    }
    TextLINE& h = records_[headIndex];
    h.bottom = std::min(lowest, bands_.Bottom());
    h.lineLeft = INT32_MAX;
    for (size_t i = headIndex + 1; i < records_.size(); ++i)
      if (records_[i].IsText()) h.lineLeft = std::min(h.lineLeft, records_[i].left);
    if (h.lineLeft == INT32_MAX) h.lineLeft = h.left;
    // the next section starts below the spacing after this one's last line
    bands_.MoveTop(int32_t(std::min<int64_t>(int64_t(lowest) + spacingAfter_, INT32_MAX / 2)));
    if (!finished) full_ = true;
    return finished;
  }

  // One pass over the columns between top and bottom: true when the section was finished.
  bool ColumnPass(const int32_t* left, const int32_t* right, int32_t n, int32_t top, int32_t bottom, int32_t* lowest) {
    FlowPOS pos;
    *lowest = top;
    for (int32_t c = 0; c < n; ++c) {
      WrapBANDS bands = bands_.Clipped(left[c], right[c], top, bottom);
      passFlags_ |= kPassNewColumn;
      if (LayoutParagraphLines(bands, pos, lowest) == PassEND::kDone) return true;
      if (!Room()) return false;
    }
    return false;
  }

  // The columns' bottom (and for some modes their top) is searched pass by pass; the last pass
  // laid out is kept.
  bool BalanceColumns(const ParaSECTION& section, uint8_t mode, int32_t* lowest) {
    const int32_t n = section.ColumnCount();
    std::vector<int32_t> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    section.ColumnPositions(bands_.Left(), bands_.Right(), left.data(), right.data());
    useMemo_ = true;
    const SNAPSHOT start = Snapshot(FlowPOS{}, bands_.Top(), bands_.Top());
    const int32_t T0 = bands_.Top(), areaBottom = bands_.Bottom();
    const int64_t S = int64_t(0) + areaBottom;  // the area's top is 0
    int32_t T = T0, B = areaBottom, L = T0, U = areaBottom;
    int32_t L2 = T0, U2 = areaBottom;
    int failures = 0;
    bool firstPass = true, ok = false;
    int32_t goodT = T, goodB = B;
    for (int pass = 0; pass < kMaxBalancePasses; ++pass) {
      FlowPOS dummy;
      Restore(start, &dummy, lowest);
      ok = ColumnPass(left.data(), right.data(), n, T, B, lowest);
      const int32_t a = *lowest;
      if (firstPass && !ok) break;
      if (ok) {
        goodT = T;
        goodB = B;
      }
      const bool wasFirst = firstPass;
      firstPass = false;
      if (mode == kBalanceShortest) {
        if (ok) {
          U = a;
          if (int64_t(L) + kBalanceClose >= U) break;
          failures = 0;
        } else {
          L = B + 1;
          ++failures;
        }
        if (L >= U) break;
        B = (U - L < kBalanceStep || failures > 1) ? U - 1 : L + (U - L) / 2;
      } else if (mode == kBalanceCentred) {
        if (ok) {
          if (wasFirst) L = int32_t((S + 1) / 2);
          else if (int64_t(L) + kBalanceClose >= B) break;
          U = B;
          if ((wasFirst && n == 1) || B - L < kBalanceStep) {
            const int32_t b = int32_t((a + S - T + 1) / 2), t = int32_t(S - b);
            if (t >= T0 && L < b && b < U) {
              B = b;
              T = t;
              continue;
            }
            if (wasFirst && n == 1) {
              B = int32_t(std::clamp<int64_t>(int64_t(T0) + 2 * int64_t(b) - S, T0, areaBottom));
              T = T0;
              continue;
            }
          }
        } else {
          L = B + 1;
        }
        if (L >= U) break;
        B = L + (U - L) / 2;
        T = std::max(int32_t(S - B), T0);
      } else if (mode == kBalanceBottom) {
        if (ok) {
          if (int64_t(T) + kBalanceClose > U2) break;
          L2 = T;
          if (((wasFirst && n == 1) || U2 - T < kBalanceStep) && a < areaBottom) {
            const int32_t t = T + (areaBottom - a);
            if (t < U2) {
              T = t;
              continue;
            }
          }
        } else {
          U2 = T - 1;
        }
        if (L2 >= U2) break;
        T = L2 + (U2 - L2) / 2;
      } else {
        // Modes 3 and 4 space nothing out: one pass at the full column height.
        break;
      }
    }
    if (!ok && !firstPass) {
      // the search ended on a pass that did not hold the text: the last one that did
      FlowPOS dummy;
      Restore(start, &dummy, lowest);
      ok = ColumnPass(left.data(), right.data(), n, goodT, goodB, lowest);
    }
    useMemo_ = false;
    lines_.clear();
    return ok;
  }

  // The start rule of a paragraph's first line: 0 to start it here, else where it must start
  // (1 a new column, 2 a new frame, 3 a new page).
  int ParagraphStartRule(const TypesetSTATUS& state, const WrapBANDS& bands, int32_t y) const {
    // The player lays every frame out as a page of its own, page 1.
    constexpr int32_t kPage = 1;
    switch (state.paragraphFormat.StartRule) {
      case 1: return passFlags_ & kPassNewColumn ? 0 : 1;
      case 2: return passFlags_ & kPassNewFrame ? 0 : 2;
      case 3: return passFlags_ & kPassNewPage ? 0 : 3;
      case 4: return (passFlags_ & kPassNewPage) && (kPage & 1) ? 0 : 3;
      case 5: return (passFlags_ & kPassNewPage) && !(kPage & 1) ? 0 : 3;
      case 6:
        if (!(passFlags_ & kPassNewColumn) && int64_t(bands.Bottom()) - y < state.paragraphFormat.StartMinHeight) return 1;
        return 0;
      default: return 0;
    }
  }

  // The character grid of a paragraph (GridIndex 1-4): cells across, line pitch down, both
  // counted from the grid's origin moved to the last boundary before the area's left and the
  // column's top. The document's grids are in its units; lines are in pixels.
  struct GRID {
    bool on = false;
    int32_t x0 = 0, y0 = 0, cell = 0, pitch = 0;
    int32_t Up(int64_t v, int64_t origin, int32_t step) const {
      const int64_t k = (v - origin + step - 1) / step;
      return int32_t(std::clamp<int64_t>(origin + (v - origin >= 0 ? k : -((origin - v) / step)) * step, INT32_MIN / 2, INT32_MAX / 2));
    }
    int32_t Down(int64_t v, int64_t origin, int32_t step) const {
      const int64_t d = v - origin;
      const int64_t k = d >= 0 ? d / step : -((-d + step - 1) / step);
      return int32_t(std::clamp<int64_t>(origin + k * step, INT32_MIN / 2, INT32_MAX / 2));
    }
  };
  GRID GridOf(const TypesetSTATUS& state, const WrapBANDS& bands) const {
    GRID g;
    const uint8_t index = state.paragraphFormat.GridIndex;
    if (index < 1 || index > doc_.grids.size()) return g;
    const LayoutGRID& d = doc_.grids[index - 1];
    const int64_t perInch = doc_.unitsPerInch ? doc_.unitsPerInch : SorrelDocINFO::kUnitsPerInch;
    // to the nearest pixel
    auto px = [&](int64_t v) {
      const int64_t n = v * kGridPixelsPerInch, half = perInch / 2;
      return int32_t(std::clamp<int64_t>((n >= 0 ? n + half : n - half) / perInch, INT32_MIN / 2, INT32_MAX / 2));
    };
    g.cell = px(d.cellWidth);
    g.pitch = px(d.linePitch);
    if (g.cell <= 0 || g.pitch <= 0) return GRID{};
    constexpr int32_t kPage = 1;
    int32_t ox = px(int64_t(d.x) - doc_.MarginForPageParity(kPage)), oy = px(int64_t(d.y) - doc_.page.topMargin);
    if (vertical_) std::swap(g.cell, g.pitch), std::swap(ox, oy);
    g.x0 = g.Down(bands.Left(), ox, g.cell);
    g.y0 = g.Down(bands.Top(), oy, g.pitch);
    g.on = true;
    return g;
  }

  LineFIT Build(int32_t paragraph, TypesetSTATUS& state, int32_t offset, int32_t width, bool first,
                const LinePIECE& piece) {
    const ParaGRAPH& p = *paragraphs_[size_t(paragraph)];
    if (!useMemo_) return BuildLinePiece(p, state, offset, width, first, piece);
    const LineKEY key{paragraph, offset, width, first, piece.index, piece.x, piece.insideGroup};
    if (auto it = lines_.find(key); it != lines_.end()) {
      state.ApplyTextTokens(p.Text() + offset, p.Text() + it->second.end);
      return it->second;
    }
    LineFIT fit = BuildLinePiece(p, state, offset, width, first, piece);
    lines_.emplace(key, fit);
    return fit;
  }

  void MarkLastRecord() {
    if (records_.size() > 1) records_.back().flags |= kLineLastOfPass;
  }

  // Lays the paragraphs from pos into the bands (one column). The records after the last
  // commit point are given up when the bands are used up, and pos is left there.
  PassEND LayoutParagraphLines(WrapBANDS& bands, FlowPOS& pos, int32_t* lowest) {
    bands.TrimWrapBands();
    int32_t y = bands.Top();
    bands.BeginBandRun(y);
    bool passFirst = true;
    SNAPSHOT commit = Snapshot(pos, y, *lowest);
    WrapBANDS commitBands = bands;
    // Commits inside a paragraph wait until enough lines follow them (widow lines).
    struct PENDING {
      int32_t line;
      SNAPSHOT snap;
      WrapBANDS bands;
    };
    std::vector<PENDING> pending;
    auto full = [&] {
      Restore(commit, &pos, lowest);
      bands = commitBands;
      MarkLastRecord();
      return PassEND::kFull;
    };
    const int32_t count = int32_t(paragraphs_.size());
    while (pos.paragraph < count) {
      ParaGRAPH& p = *paragraphs_[size_t(pos.paragraph)];
      const uint16_t* text = p.Text();
      TypesetSTATUS state;
      state.BeginParagraph(p, doc_.paraFormats, &doc_.standardStyles, vertical_);
      const ParaFORMAT& f = state.paragraphFormat;
      const bool fromStart = pos.offset == 0;
      int32_t keep = 0;
      if (fromStart) {
        if (ParagraphStartRule(state, bands, y)) {
          // it must start in another column, frame or page: the pass ends here
          MarkLastRecord();
          return PassEND::kStartRule;
        }
        if (!Room()) return full();
        if (pos.paragraph != lastRecorded_) {
          TextLINE para;
          para.flags = kLineRecordParagraph;
          para.section = sectionIndex_;
          para.paragraph = pos.paragraph;
          para.left = bands.Left();
          para.right = bands.Left();
          para.top = para.bottom = y;
          records_.push_back(para);
          lastRecorded_ = pos.paragraph;
        }
        if (y > bands.Top()) y += std::max(f.SpaceBefore, 0);
        keep = std::max<int32_t>(prevKeep_, f.OrphanLines);
      } else {
        state.ApplyTextTokens(text, text + std::clamp(pos.offset, 0, p.textLength));
      }
      int32_t offset = pos.offset, lines = 0, lastHeight = 0, lastBottom = y;
      bool first = fromStart;
      // the line before ended at a forced break (a pass that goes on after one in its column too)
      bool afterForced = !fromStart && offset > 0 && offset <= p.textLength && text[offset - 1] == kUnitLineBreak;
      const int32_t rightIndent = std::max(f.RightIndent, 0);
      const GRID grid = GridOf(state, bands);
      auto commitAfterLine = [&] {
        if (passFirst) {
          passFirst = false;
          commit = Snapshot(FlowPOS{pos.paragraph, offset}, y, *lowest);
          commitBands = bands;
          return;
        }
        if (f.KeepTogether || lines < keep) return;
        pending.push_back(PENDING{lines, Snapshot(FlowPOS{pos.paragraph, offset}, y, *lowest), bands});
      };
      auto promote = [&] {
        size_t k = 0;
        while (k < pending.size() && pending[k].line + int32_t(f.WidowLines) <= lines) ++k;
        if (k) {
          commit = pending[k - 1].snap;
          commitBands = pending[k - 1].bands;
          pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(k));
        }
      };
      LinePIECE piece;           // the piece of a tabbed line being built
      size_t pieceFirst = 0;     // the record of its first piece, and where that piece stands
      BandSPAN pieceSpan;
      int32_t pieceY = 0, pieceCellBottom = 0;
      while (offset < p.textLength || (p.textLength == 0 && lines == 0)) {
        if (!Room()) return full();
        if (piece.index == 0 && p.textLength > 0) {
          // A floating item where the line would start is placed first; the line flows beside it.
          int32_t at = SkipZeroWidthTokens(p, offset);
          // a wrapped line drops the one space it starts with (as the line walk does)
          if (!first && at < p.textLength && text[at] == kUnitSpace &&
              !(at + 1 < p.textLength && text[at + 1] == kUnitSpace))
            at = SkipZeroWidthTokens(p, at + 1);
          const int32_t itemEnd = FloatingItemEnd(p, at);
          if (itemEnd > at) {
            // The item asks the run for its room as a line does: a run with no span as wide as
            // the item is used up, and the item is looked for again in the next run. The
            // column's first record that fits in none of its runs stands at its start anyway
            // (a column further on would be no wider or taller).
            TextLINE item;
            const WrapBANDS unused = passFirst ? bands : WrapBANDS{};
            const int32_t firstY = y;
            bool placed = PlaceFloatingItem(p, at, itemEnd, state, bands, y, false, &item);
            while (!placed) {
              if (records_.size() > 1 && records_.back().IsText()) records_.back().flags |= kLineLastOfPass;
              if (!bands.AdvanceBandRun()) break;
              y = bands.RunTop();
              placed = PlaceFloatingItem(p, at, itemEnd, state, bands, y, false, &item);
            }
            if (!placed) {
              if (!passFirst) return full();
              bands = unused;
              y = firstY;
              PlaceFloatingItem(p, at, itemEnd, state, bands, y, true, &item);
            }
            // the item's box is out of the bands: the run begins again where the flow stands
            bands.BeginBandRun(y);
            state.ApplyTextTokens(text + offset, text + itemEnd);
            records_.push_back(item);
            *lowest = std::max(*lowest, item.bottom);
            offset = itemEnd;
            passFlags_ &= ~uint32_t(kPassNewColumn | kPassNewFrame | kPassNewPage);
            if (passFirst) {
              passFirst = false;
              commit = Snapshot(FlowPOS{pos.paragraph, offset}, y, *lowest);
              commitBands = bands;
            }
            continue;
          }
        }
        // a paragraph's first line and a line after a forced break start at the first-line start
        const bool firstStart = first || afterForced;
        const int32_t start = std::max(firstStart ? state.firstLineStart : state.otherLinesStart, 0);
        const int32_t minWidth = int32_t(std::min<int64_t>(int64_t(start) + rightIndent + int64_t(kMinLineChars) * std::max(state.size, 1), INT32_MAX));
        int32_t guess = lastHeight > 0 ? lastHeight : std::max(state.size, 1);
        int32_t lineY = y;
        BandSPAN span;
        // On a grid the search steps by the line pitch: a line starts on a line boundary.
        const int32_t lineStep = int32_t(std::min<int64_t>(int64_t(std::max(state.lineGap, 0)) + std::max(state.size, 1), INT32_MAX / 2));
        auto findInRun = [&](int32_t from, int32_t h, int32_t* at, BandSPAN* sp) {
          if (!grid.on) return bands.FindLineSpan(from, h, minWidth, lineStep, at, sp);
          const int32_t cells = int32_t(std::min<int64_t>((int64_t(h) + grid.pitch - 1) / grid.pitch, INT32_MAX / 2));
          const int64_t box = std::max<int64_t>(int64_t(cells) * grid.pitch, h);
          for (int32_t row = grid.Up(from, grid.y0, grid.pitch); int64_t(row) + box <= bands.Bottom();) {
            int32_t found = row;
            if (!bands.FindLineSpan(row, int32_t(box), minWidth, 0, &found, sp)) return false;
            if (found == row) {
              // the line's cells: left edge up to a cell boundary, right edge down
              const int32_t l = grid.Up(int64_t(sp->x0) + start, grid.x0, grid.cell) - start;
              const int32_t r = grid.Down(int64_t(sp->x1) - rightIndent, grid.x0, grid.cell) + rightIndent;
              if (int64_t(r) - l >= minWidth) {
                sp->x0 = l;
                sp->x1 = r;
                *at = row;
                return true;
              }
              found = row + 1;
            }
            row = grid.Up(found, grid.y0, grid.pitch);
          }
          return false;
        };
        // A run with no room for the line is used up: the flow goes on in the next run (the
        // spans right of it, or the rows below).
        auto findSpan = [&](int32_t from, int32_t h, int32_t* at, BandSPAN* sp) {
          while (!findInRun(from, h, at, sp)) {
            if (!bands.AdvanceBandRun()) return false;
            if (records_.size() > 1 && records_.back().IsText()) records_.back().flags |= kLineLastOfPass;
            from = bands.RunTop();
          }
          return true;
        };
        // A paragraph's first line that finds room in its run, but too little for the first-line
        // start, where the other lines start further left: an empty line takes its place and the
        // text starts on the next line, instead of the run being given up.
        const bool mayStartEmpty = firstStart && piece.index == 0 && p.textLength > 0 && !grid.on &&
                                   state.otherLinesStart < state.firstLineStart;
        if (piece.index > 0) {
          // later pieces of a tabbed line stand where its first piece does
          lineY = pieceY;
          span = pieceSpan;
        } else if (mayStartEmpty && !findInRun(y, guess, &lineY, &span) && span.x1 == span.x0) {
          const int32_t size = std::max(state.size, 0);
          if (int64_t(lineY) + size > bands.Bottom()) return full();
          TextLINE empty;
          empty.flags = first ? kLineFirstOfParagraph : kLineAfterForcedBreak;
          empty.left = empty.right = span.x0;
          empty.top = lineY;
          empty.baseline = lineY + AscentOf(size);
          empty.bottom = lineY + size;
          empty.startOffset = offset;
          empty.alignment = kAlignNatural;
          records_.push_back(empty);
          passFlags_ &= ~uint32_t(kPassNewColumn | kPassNewFrame | kPassNewPage);
          y = int32_t(std::min<int64_t>(int64_t(empty.bottom) + state.lineGap, INT32_MAX / 2));
          if (bands.ConsumeBandHeight(empty.bottom, y)) {
            records_.back().flags |= kLineLastOfPass;
            if (bands.AdvanceBandRun()) y = bands.RunTop();
          }
          *lowest = std::max(*lowest, empty.bottom);
          lastBottom = empty.bottom;
          ++lines;
          first = afterForced = false;
          commitAfterLine();
          promote();
          continue;
        } else if (!findSpan(y, guess, &lineY, &span)) {
          return full();
        }
        const TypesetSTATUS before = state;
        auto widthOf = [&](const BandSPAN& sp) { return std::max(sp.x1 - sp.x0 - rightIndent - start, 0); };
        LineFIT fit;
        int32_t height = 0;
        if (p.textLength == 0) {
          fit.ascent = AscentOf(state.size);
          fit.descent = state.size - fit.ascent;
          fit.end = 0;
          fit.endKind = kLineEndParagraph;
          fit.width = 0;
          height = std::max(state.size, 0);
        } else {
          fit = Build(pos.paragraph, state, offset, widthOf(span), first, piece);
          height = fit.ascent + fit.descent;
          if (piece.index == 0 && height > guess) {
            // Taller than the room was looked for: the room of its own height, once.
            int32_t y2 = lineY;
            BandSPAN span2;
            if (!findSpan(lineY, height, &y2, &span2)) return full();
            if (y2 != lineY || widthOf(span2) < widthOf(span)) {
              state = before;
              lineY = y2;
              span = span2;
              fit = Build(pos.paragraph, state, offset, widthOf(span), first, piece);
              height = fit.ascent + fit.descent;
            }
          }
          if (fit.floatingRecord) {
            // an anchored item the scan above did not see where the line starts: stepped over
            offset = fit.end > offset ? fit.end : p.textLength;
            continue;
          }
        }
        // A piece after a tab with nothing that fits ends the line at the piece before it: its
        // text starts the next line.
        const bool endAtPrevious = piece.index > 0 && fit.result == kLineResultNothingFits;
        if (endAtPrevious) {
          state = before;
          height = records_.back().bottom - records_.back().top;
        }
        if (!endAtPrevious && int64_t(lineY) + height > bands.Bottom()) {
          state = before;
          return full();
        }
        // On a grid a line whose height is no whole number of pitches is centred in its cells.
        int32_t cellBottom = endAtPrevious ? pieceCellBottom : lineY + height;
        if (grid.on && piece.index == 0) {
          const int64_t cells = (int64_t(height) + grid.pitch - 1) / grid.pitch;
          const int64_t room = std::max<int64_t>(cells * grid.pitch, height);
          cellBottom = int32_t(std::min<int64_t>(lineY + room, INT32_MAX / 2));
          lineY += int32_t((room - height) / 2);
        }
        if (!endAtPrevious) {
          TextLINE line;
          line.flags = uint16_t(fit.endKind | fit.recordFlags |
                                (first ? kLineFirstOfParagraph : afterForced ? kLineAfterForcedBreak : 0));
          if (p.textLength == 0) {
            line.left = span.x0 + start;
            line.right = std::max(span.x1 - rightIndent, line.left);
          } else {
            line.left = AddX(span.x0 + start, fit.pieceLeft);
            line.right = std::max(AddX(span.x0 + start, fit.pieceRight), line.left);
          }
          line.top = lineY;
          line.baseline = lineY + fit.ascent;
          line.bottom = lineY + height;
          line.startOffset = offset;
          line.slack = fit.slack;
          line.levelTotal = fit.levelTotal;
          line.alignment = p.textLength == 0 ? kAlignNatural : fit.alignment;
          line.piece = uint8_t(piece.index);
          const int32_t step = (line.right - line.left + 31) >> 5;
          line.extents[0] = EncodeSizeCode(fit.inkLeft, step);
          line.extents[1] = EncodeSizeCode(fit.inkTop, step);
          line.extents[2] = EncodeSizeCode(fit.width - (fit.pieceRight - fit.pieceLeft), step);
          line.extents[3] = EncodeSizeCode(fit.inkBottom, step);
          records_.push_back(line);
          if (piece.index == 0) {
            pieceFirst = records_.size() - 1;
            pieceSpan = span;
            pieceY = lineY;
            pieceCellBottom = cellBottom;
          }
          const bool more = p.textLength > 0 && fit.end > offset && fit.end < p.textLength;
          // A piece that reaches the line's end leaves the next one no room: the line ends at this
          // piece, and the text after its tab starts the next line.
          const bool roomAfter = fit.pieceRight < widthOf(span);
          if (fit.result == kLineResultTab && more && piece.index < kLastPiece && roomAfter) {
            // the next piece stands on the same line from this one's right
            ++piece.index;
            piece.x = fit.pieceRight;
            piece.insideGroup = false;
            offset = fit.end;
            continue;
          }
        }
        if (records_.size() - pieceFirst > 1) {
          // The pieces of a tabbed line share its extremes.
          int32_t ascent = 0, descent = 0;
          for (size_t i = pieceFirst; i < records_.size(); ++i) {
            ascent = std::max(ascent, records_[i].baseline - records_[i].top);
            descent = std::max(descent, records_[i].bottom - records_[i].baseline);
          }
          for (size_t i = pieceFirst; i < records_.size(); ++i) {
            records_[i].baseline = pieceY + ascent;
            records_[i].bottom = pieceY + ascent + descent;
          }
          height = ascent + descent;
          if (int64_t(pieceY) + height > bands.Bottom()) {
            state = before;
            return full();
          }
          cellBottom = std::max(pieceCellBottom, pieceY + height);
        }
        const TextLINE& last = records_.back();
        piece = LinePIECE{};
        piece.insideGroup = !endAtPrevious && (fit.recordFlags & kLineBreaksInGroup) != 0;
        passFlags_ &= ~uint32_t(kPassNewColumn | kPassNewFrame | kPassNewPage);
        y = grid.on ? cellBottom : int32_t(std::min<int64_t>(int64_t(last.bottom) + state.lineGap, INT32_MAX / 2));
        if (bands.ConsumeBandHeight(last.bottom, y)) {
          // the run is used up: the next line starts the next one
          records_.back().flags |= kLineLastOfPass;
          if (bands.AdvanceBandRun()) y = bands.RunTop();
        }
        *lowest = std::max(*lowest, last.bottom);
        lastHeight = height;
        lastBottom = last.bottom;
        ++lines;
        first = false;
        afterForced = !endAtPrevious && fit.endKind == kLineEndForced;
        const bool stuck = p.textLength > 0 && fit.end <= offset;
        if (!endAtPrevious) offset = p.textLength == 0 ? 0 : (stuck ? p.textLength : fit.end);
        if (offset < p.textLength) {
          commitAfterLine();
          promote();
        }
        if (p.textLength == 0) break;
      }
      // The paragraph's end: its last lines never stand alone at a column's top.
      pending.clear();
      y = int32_t(std::min<int64_t>(int64_t(y) + std::max(f.SpaceAfter, 0), INT32_MAX / 2));
      spacingAfter_ = std::max(y - lastBottom, 0);
      prevKeep_ = f.KeepWithNext;
      const bool last = pos.paragraph + 1 >= count;
      pos = FlowPOS{pos.paragraph + 1, 0};
      if (passFirst || last || f.KeepWithNext == 0) {
        passFirst = false;
        commit = Snapshot(pos, y, *lowest);
        commitBands = bands;
      }
    }
    return PassEND::kDone;
  }


  std::vector<TextLINE>& records_;
  const SorrelDocINFO& doc_;
  WrapBANDS bands_;
  bool vertical_;
  bool full_ = false;
  std::vector<ParaGRAPH*> paragraphs_;
  int32_t sectionIndex_ = 0;
  int32_t lastRecorded_ = -1;
  int32_t prevKeep_ = 0;
  uint32_t passFlags_ = 0;
  int32_t spacingAfter_ = 0;
  bool useMemo_ = false;
  std::unordered_map<LineKEY, LineFIT, LineKEYHash> lines_;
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

namespace {

// The pool's word that a frame's block moved or went: the frame's handle follows when it still
// names the block (a frame frees its slot before it goes, so the frame is there).
void MoveFrameHandle(void* owner, uint32_t from, uint32_t to) {
  FrameTxtINFO* info = static_cast<ShapeTxtFRAME*>(owner)->TextInfo();
  if (info && info->lineHandle == from) info->lineHandle = to;
}

int32_t SaturatedAdd(int32_t v, int32_t d) { return int32_t(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); }

// The bounds of the lines and floating items go into the block's first paragraph record.
void StoreContentBounds(TextLINE* block, int32_t count) {
  TextLINE* para = nullptr;
  for (int32_t i = 1; i < count && !para; ++i)
    if (block[i].Type() == kLineRecordParagraph) para = &block[i];
  if (!para) return;
  para->contentLeft = para->contentTop = INT32_MAX;
  para->contentRight = para->contentBottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t type = block[i].Type();
    if (type != kLineRecordText && type != kLineRecordFloating) continue;
    const RECT b = RecordBox(block[i]);
    para->contentLeft = std::min<int32_t>(para->contentLeft, b.left);
    para->contentTop = std::min<int32_t>(para->contentTop, b.top);
    para->contentRight = std::max<int32_t>(para->contentRight, b.right);
    para->contentBottom = std::max<int32_t>(para->contentBottom, b.bottom);
  }
}

}  // namespace

RECT RecordBox(const TextLINE& r) {
  switch (r.Type()) {
    case kLineRecordParagraph: return RECT{r.left, r.top, r.left, r.top};
    default: return RECT{r.left, r.top, std::max(r.right, r.left), std::max(r.bottom, r.top)};
  }
}

void ShiftRecord(TextLINE& r, int32_t dy, bool vertical) {
  switch (r.Type()) {
    case kLineRecordSection:
      if (vertical) return;
      break;
    case kLineRecordParagraph:
      // bounds that hold nothing stay as they are
      if (r.contentTop <= r.contentBottom) {
        r.contentTop = SaturatedAdd(r.contentTop, dy);
        r.contentBottom = SaturatedAdd(r.contentBottom, dy);
      }
      break;
    default: break;
  }
  r.top = SaturatedAdd(r.top, dy);
  r.baseline = SaturatedAdd(r.baseline, dy);
  r.bottom = SaturatedAdd(r.bottom, dy);
}

bool TextFrameContentRect(ShapeTxtFRAME& frame, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  FrameTxtINFO* info = frame.TextInfo();
  int32_t count = 0;
  const TextLINE* block = info ? LinePOOL::Block(info->lineHandle, &count) : nullptr;
  bool any = false;
  for (int32_t i = 0; block && i < count; ++i) {
    if (block[i].Type() == kLineRecordParagraph) continue;
    const RECT b = RecordBox(block[i]);
    if (!any) *out = b;
    out->left = std::min(out->left, b.left);
    out->top = std::min(out->top, b.top);
    out->right = std::max(out->right, b.right);
    out->bottom = std::max(out->bottom, b.bottom);
    any = true;
  }
  return any;
}

int32_t LayoutTextFrame(ShapeTxtFRAME& frame, const SorrelDocINFO& doc) {
  FrameTxtINFO* info = frame.TextInfo();
  std::vector<TextLINE>* records = LinePOOL::Records(frame.lineSlot);
  if (!info || !info->text || !records) return 0;
  LinePOOL::ClearSlot(frame.lineSlot);
  info->lineHandle = 0;
  const RECT area = TextAreaOf(frame);
  // Vertical text runs its lines down the area and its columns leftward from the right edge:
  // it is laid out turned by 90 degrees, the line length being the area's height.
  const bool vertical = (frame.Info.FrameFlag & FrameINFO::kVerticalText) != 0;
  const int32_t length = vertical ? area.bottom - area.top : area.right - area.left;
  try {
    if (LinePOOL::Capacity(frame.lineSlot) < 4) LinePOOL::GrowSlot(frame.lineSlot, 1);
    FrameLAYOUT layout(*records, doc, length, kLayoutDepth, vertical);
    layout.LayoutText(*info->text);
  } catch (const std::bad_alloc&) {
  }
  if (records->empty()) return 0;
  TextLINE& head = (*records)[0];
  head.recordCount = int32_t(records->size());
  head.owner = &frame;
  head.moveHandle = MoveFrameHandle;
  info->lineHandle = LinePOOL::MakeHandle(frame.lineSlot, 0);
  LinePOOL::FinishLines(info->lineHandle);
  StoreContentBounds(records->data(), int32_t(records->size()));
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
  // the text's lines and the floating items that reach below them
  RECT content{};
  const int32_t textBottom = TextFrameContentRect(frame, &content) ? std::max<int32_t>(content.bottom, 0) : 0;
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
