#pragma once
// Wrap bands: the free room of a text area in horizontal rows. The area starts as one span a
// row; every floating item placed cuts its box out of the rows it meets, so the lines that
// follow flow beside it or below it. Columns take a copy clipped to their x range and height.
//
// Rows are kBandHeight layout units high and counted from y 0 of the area's coordinates, so
// a cut always takes whole rows: a line never shares a row with an item it must avoid.
// Coordinates are those of the line records (pixels relative to the text area's top-left).

#include <cstdint>
#include <vector>

constexpr int32_t kBandHeight = 4;
constexpr int kMaxBandSpans = 7;

struct BandSPAN {
  int32_t x0 = 0, x1 = 0;
};

// The free spans over a vertical stretch, sorted left to right.
struct BandSPANS {
  int count = 0;
  BandSPAN span[kMaxBandSpans];
};

class WrapBANDS {
 public:
  WrapBANDS() = default;
  // The area [left, right) x [top, bottom), free everywhere.
  WrapBANDS(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t Left() const { return left_; }
  int32_t Right() const { return right_; }
  int32_t Top() const { return top_; }
  int32_t Bottom() const { return bottom_; }

  // The bands between top and bottom, cut to the x range [x0, x1) (a column); cuts stay.
  WrapBANDS Clipped(int32_t x0, int32_t x1, int32_t top, int32_t bottom) const;
  // The area's top moves down (a section laid out above).
  void MoveTop(int32_t top);

  // Takes the rectangle out of every row it meets, extended to the area's left and/or right
  // edge. A row keeps at most kMaxBandSpans spans: when a split would make more, the wider part
  // of the span that was split is kept.
  void CutOutRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool toLeftEdge, bool toRightEdge);

  // The spans free over all of [y0, y1) (rows outside the area give none).
  BandSPANS SpansOver(int32_t y0, int32_t y1) const;

  // The first y at or below `y` (in steps of the band rows) where [y, y + height) has a span
  // at least `minWidth` wide; the leftmost such span. False when the area ends first.
  bool FindSpan(int32_t y, int32_t height, int32_t minWidth, int32_t* foundY, BandSPAN* span) const;

  // --- band runs. A run is the stretch of rows down which lines flow in the rows' first span:
  // it ends where the next row's first span no longer continues it (it stops overlapping, or
  // reaches across a neighbour's second span), as at the top and bottom of an item standing in
  // the middle. A run used up gives its rows' first spans away, and the flow begins again at
  // the run's top in the spans right of them: lines beside a middle item go down its left side,
  // then down its right side, then on below it.

  // Takes off rows at the area's top and bottom that have no span left; a lone first row next
  // to a row more than half as wide again is skipped as well (a sliver at a curved top).
  void TrimWrapBands();
  // Starts a run at the first row at or below y that has a span; false when none is left.
  bool BeginBandRun(int32_t y);
  // The rows of the current run lose their first span (what the run's lines have used).
  void DropFirstSpans();
  // The current run is used up: drops its spans and begins the next run from its top.
  bool AdvanceBandRun();
  // A line took the run down to y1: true when the run is used up there.
  bool ConsumeBandHeight(int32_t y0, int32_t y1);
  bool InRun() const { return inRun_; }
  int32_t RunTop() const { return runTop_; }
  int32_t RunBottom() const { return runBottom_; }
  // The room of a line in the current run: the first y at or below `y` where [y, y + height)
  // lies in the run and the rows' first span is at least `minWidth` wide. For the first line
  // of a run, with a line step given, a place at most a quarter step lower whose span is wider
  // by a quarter step is taken instead (repeatedly), so that a line does not hug a slope.
  // A negative height asks for a box of -height from y itself (a floating item placed below a
  // record): the first-line move is not made. False when no y has the width; then `foundY` and
  // `span` hold the first y that had any room with an empty span there (x0 == x1), or, when no
  // y had room, the start y and a span of width -1.
  bool FindLineSpan(int32_t y, int32_t height, int32_t minWidth, int32_t lineStep, int32_t* foundY,
                    BandSPAN* span) const;

  // The cut rectangles, row-aligned (for tests and drawing checks).
  struct CUT {
    int32_t x0, y0, x1, y1;
  };
  const std::vector<CUT>& Cuts() const { return cuts_; }

 private:
  // The y values where the rows' spans change, in order, from the top to the bottom.
  std::vector<int32_t> Boundaries() const;
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::vector<CUT> cuts_;
  std::vector<CUT> used_;  // first spans given away by used-up runs
  int32_t runTop_ = 0, runBottom_ = 0;
  bool inRun_ = false, runFresh_ = false;
};
