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
// The text area runs this far down for horizontal text, whatever the frame's height: frames scroll.
constexpr int32_t kLayoutDepth = 30000;
constexpr int32_t kAreaInset = 2;

}  // namespace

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
      LinePIECE piece;          // the piece of a tabbed line being built
      size_t pieceFirst = 0;    // the record of its first piece
      while (p->textLength > 0) {
        if (!Room()) return false;
        const int32_t start = first ? state.firstLineStart : state.otherLinesStart;
        const int32_t lineRight = std::max(x1 - x0 - std::max(state.paragraphFormat.RightIndent, 0), start);
        const int32_t lineGap = state.lineGap;
        LineFIT fit = BuildLinePiece(*p, state, offset, lineRight - start, first, piece);
        if (fit.floatingRecord) {
          // An anchored object gets a record of its own at its placement; the text goes on below it.
          TextLINE box;
          box.flags = uint16_t(kLineRecordFloating | (fit.floatFlag ? 0x80 : 0));
          box.alignment = fit.placement;
          int32_t x = start;
          if (fit.placement == 2) x = lineRight - fit.floatWidth;
          else if (fit.placement == 0) x = start + (lineRight - start - fit.floatWidth) / 2;
          box.left = x0 + std::max(x, 0);
          box.right = box.left + fit.floatWidth;
          box.top = y_ + (fit.placement == 3 ? fit.floatOffset : 0);
          box.baseline = box.top;
          box.bottom = box.top + fit.floatHeight;
          box.startOffset = offset;
          records_.push_back(box);
          y_ = std::max(y_, box.bottom);
          lowest = std::max(lowest, box.bottom);
          if (fit.end <= offset || fit.end >= p->textLength) break;
          offset = fit.end;
          continue;
        }
        const int32_t height = fit.ascent + fit.descent;
        if (piece.index == 0 && y_ + height > top + std::max(height, this->ColumnHeight(height))) {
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
        line.flags = uint16_t(fit.endKind | fit.recordFlags | (first ? kLineFirstOfParagraph : 0));
        line.left = x0 + start + fit.pieceLeft;
        line.right = x0 + start + fit.pieceRight;
        line.top = y_;
        line.baseline = y_ + fit.ascent;
        line.bottom = y_ + height;
        line.startOffset = offset;
        line.slack = fit.slack;
        line.levelTotal = fit.levelTotal;
        line.alignment = fit.alignment;
        line.piece = uint8_t(piece.index);
        const int32_t step = (line.right - line.left + 31) >> 5;
        line.extents[2] = EncodeSizeCode(fit.width - (fit.pieceRight - fit.pieceLeft), step);
        records_.push_back(line);
        if (piece.index == 0) pieceFirst = records_.size() - 1;
        const bool more = fit.end > offset && fit.end < p->textLength;
        if (fit.result == kLineResultTab && more && piece.index < 255) {
          // the next piece stands on the same line from this one's right
          ++piece.index;
          piece.x = fit.pieceRight;
          piece.insideGroup = false;
          offset = fit.end;
          continue;
        }
        // The pieces of a tabbed line share its extremes.
        int32_t ascent = 0, descent = 0;
        for (size_t i = pieceFirst; i < records_.size(); ++i) {
          ascent = std::max(ascent, records_[i].baseline - records_[i].top);
          descent = std::max(descent, records_[i].bottom - records_[i].baseline);
        }
        for (size_t i = pieceFirst; i < records_.size(); ++i) {
          records_[i].baseline = y_ + ascent;
          records_[i].bottom = y_ + ascent + descent;
        }
        piece = LinePIECE{};
        piece.insideGroup = (fit.recordFlags & kLineBreaksInGroup) != 0;
        y_ = records_.back().bottom + lineGap;
        lowest = std::max(lowest, records_.back().bottom);
        first = false;
        if (!more) break;
        offset = fit.end;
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
