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

  // The cut rectangles, row-aligned (for tests and drawing checks).
  struct CUT {
    int32_t x0, y0, x1, y1;
  };
  const std::vector<CUT>& Cuts() const { return cuts_; }

 private:
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  std::vector<CUT> cuts_;
};
