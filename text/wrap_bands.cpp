#include "text/wrap_bands.h"

#include <algorithm>

namespace {

int32_t RowFloor(int32_t y) { return y >= 0 ? y / kBandHeight * kBandHeight : -((-int64_t(y) + kBandHeight - 1) / kBandHeight * kBandHeight); }
int32_t RowCeil(int32_t y) {
  const int64_t v = y >= 0 ? (int64_t(y) + kBandHeight - 1) / kBandHeight * kBandHeight : -(-int64_t(y) / kBandHeight * kBandHeight);
  return int32_t(std::min<int64_t>(v, INT32_MAX));
}

// Takes [c0, c1) out of the spans; a split that would pass the span limit keeps the wider part.
void Subtract(BandSPANS& s, int32_t c0, int32_t c1) {
  for (int i = 0; i < s.count; ++i) {
    BandSPAN& sp = s.span[i];
    if (c1 <= sp.x0 || c0 >= sp.x1) continue;
    const BandSPAN before{sp.x0, c0}, after{c1, sp.x1};
    const bool keepBefore = before.x1 > before.x0, keepAfter = after.x1 > after.x0;
    if (keepBefore && keepAfter) {
      if (s.count < kMaxBandSpans) {
        std::copy_backward(s.span + i + 1, s.span + s.count, s.span + s.count + 1);
        s.span[i] = before;
        s.span[i + 1] = after;
        ++s.count;
        ++i;
      } else {
        sp = before.x1 - before.x0 >= after.x1 - after.x0 ? before : after;
      }
    } else if (keepBefore) {
      sp = before;
    } else if (keepAfter) {
      sp = after;
    } else {
      std::copy(s.span + i + 1, s.span + s.count, s.span + i);
      --s.count;
      --i;
    }
  }
}

}  // namespace

WrapBANDS::WrapBANDS(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : left_(left), top_(top), right_(std::max(left, right)), bottom_(std::max(top, bottom)) {}

WrapBANDS WrapBANDS::Clipped(int32_t x0, int32_t x1, int32_t top, int32_t bottom) const {
  WrapBANDS b(std::max(x0, left_), std::max(top, top_), std::min(x1, right_), std::min(bottom, bottom_));
  for (const CUT& c : cuts_)
    if (c.x1 > b.left_ && c.x0 < b.right_ && c.y1 > b.top_ && c.y0 < b.bottom_) b.cuts_.push_back(c);
  return b;
}

void WrapBANDS::MoveTop(int32_t top) { top_ = std::clamp(top, top_, bottom_); }

void WrapBANDS::CutOutRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool toLeftEdge, bool toRightEdge) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  if (toLeftEdge) x0 = std::min(x0, left_);
  if (toRightEdge) x1 = std::max(x1, right_);
  const CUT c{x0, RowFloor(y0), x1, RowCeil(y1)};
  if (c.x1 <= c.x0 || c.y1 <= c.y0) return;
  cuts_.push_back(c);
}

BandSPANS WrapBANDS::SpansOver(int32_t y0, int32_t y1) const {
  BandSPANS s;
  if (y0 < top_ || y1 > bottom_ || y1 < y0 || right_ <= left_) return s;
  s.count = 1;
  s.span[0] = BandSPAN{left_, right_};
  // A stretch meets every row it touches: the cuts are taken over whole rows.
  const int32_t r0 = RowFloor(y0), r1 = std::max(RowCeil(y1), r0 + 1);
  for (const CUT& c : cuts_)
    if (c.y0 < r1 && c.y1 > r0) Subtract(s, c.x0, c.x1);
  return s;
}

bool WrapBANDS::FindSpan(int32_t y, int32_t height, int32_t minWidth, int32_t* foundY, BandSPAN* span) const {
  y = std::max(y, top_);
  height = std::max(height, 0);
  while (int64_t(y) + height <= bottom_) {
    const BandSPANS s = SpansOver(y, y + height);
    for (int i = 0; i < s.count; ++i)
      if (s.span[i].x1 - s.span[i].x0 >= minWidth) {
        *foundY = y;
        *span = s.span[i];
        return true;
      }
    // Past the lowest cut every row is whole: when even that is too narrow, nothing fits.
    int32_t next = INT32_MAX;
    for (const CUT& c : cuts_)
      if (c.y1 > y) next = std::min(next, c.y1);
    if (next == INT32_MAX) return false;
    // the next row where a cut ends frees room
    y = std::max(next, RowFloor(y) + kBandHeight);
  }
  return false;
}
