/*
 * Keeps a rectangular area with pieces cut out of it and answers which horizontal spans are free
 * at a given height. Cuts are widened to whole rows and stored; SpansOver subtracts them from the
 * full width, and the searches rest on it. BeginBandRun picks a vertical run of rows whose first
 * spans join up, FindLineSpan places lines in it, and AdvanceBandRun marks those spans as used and
 * starts the next run. So a run must be begun before lines are sought in it.
 */
#include "text/wrap_bands.h"

#include <algorithm>

namespace {

// C++ division rounds toward zero, so negative y is handled apart to round down: -1 gives
// -kBandHeight. Negating in 64 bits keeps INT32_MIN from overflowing.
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
    // Both remainders are copied first, as sp refers to a slot that the shifting below overwrites.
    // [0, 100) less [30, 40) leaves [0, 30) and [40, 100).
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
      // The next span has moved into this slot and must still be tested.
      --i;
    }
  }
}

}  // namespace

WrapBANDS::WrapBANDS(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : left_(left), top_(top), right_(std::max(left, right)), bottom_(std::max(top, bottom)) {}

// Room already used stays used in the copy, but the run is not carried over: the result needs its
// own BeginBandRun.
WrapBANDS WrapBANDS::Clipped(int32_t x0, int32_t x1, int32_t top, int32_t bottom) const {
  WrapBANDS b(std::max(x0, left_), std::max(top, top_), std::min(x1, right_), std::min(bottom, bottom_));
  for (const CUT& c : cuts_)
    if (c.x1 > b.left_ && c.x0 < b.right_ && c.y1 > b.top_ && c.y0 < b.bottom_) b.cuts_.push_back(c);
  for (const CUT& c : used_)
    if (c.x1 > b.left_ && c.x0 < b.right_ && c.y1 > b.top_ && c.y0 < b.bottom_) b.used_.push_back(c);
  return b;
}

void WrapBANDS::MoveTop(int32_t top) { top_ = std::clamp(top, top_, bottom_); }

void WrapBANDS::CutOutRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool toLeftEdge, bool toRightEdge) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  if (toLeftEdge) x0 = std::min(x0, left_);
  if (toRightEdge) x1 = std::max(x1, right_);
  // Whole rows are taken, so a flat rectangle inside a row still blocks that row, while one on a
  // row edge is dropped below.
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
  // r1 is at least r0 + 1, so a stretch of no height on a row edge still meets the row that starts
  // there. Used spans count as cuts too.
  for (const CUT& c : cuts_)
    if (c.y0 < r1 && c.y1 > r0) Subtract(s, c.x0, c.x1);
  for (const CUT& c : used_)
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
    // Moving down adds no room until a cut ends: from row 1 with cuts ending at rows 4 and 6, the
    // next try is row 4.
    for (const CUT& c : cuts_)
      if (c.y1 > y) next = std::min(next, c.y1);
    for (const CUT& c : used_)
      if (c.y1 > y) next = std::min(next, c.y1);
    if (next == INT32_MAX) return false;
    // the next row where a cut ends frees room
    y = std::max(next, RowFloor(y) + kBandHeight);
  }
  return false;
}

namespace {

// Whether row b's first span carries on the run of row a's.
bool Continues(const BandSPANS& a, const BandSPANS& b) {
  if (a.count == 0 || b.count == 0) return false;
  const BandSPAN &f = a.span[0], &g = b.span[0];
  if (g.x0 >= f.x1 || g.x1 <= f.x0) return false;
  // Neither row may reach into the other's second span: first span [0, 40) with a second from 60
  // does not continue into [0, 100).
  if (a.count > 1 && g.x1 > a.span[1].x0) return false;
  if (b.count > 1 && f.x1 > b.span[1].x0) return false;
  return true;
}

int32_t Width(const BandSPAN& s) { return int32_t(std::min<int64_t>(int64_t(s.x1) - s.x0, INT32_MAX)); }

}  // namespace

std::vector<int32_t> WrapBANDS::Boundaries() const {
  // Between neighbouring boundaries the same cuts apply, so one SpansOver call answers for the
  // whole stretch.
  std::vector<int32_t> b{top_, bottom_};
  for (const std::vector<CUT>* list : {&cuts_, &used_})
    for (const CUT& c : *list) {
      if (c.y0 > top_ && c.y0 < bottom_) b.push_back(c.y0);
      if (c.y1 > top_ && c.y1 < bottom_) b.push_back(c.y1);
    }
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

void WrapBANDS::TrimWrapBands() {
  if (bottom_ <= top_) return;
  const std::vector<int32_t> b = Boundaries();
  size_t i = 0, j = b.size() - 1;
  while (i < j && SpansOver(b[i], b[i + 1]).count == 0) ++i;
  while (j > i && SpansOver(b[j - 1], b[j]).count == 0) --j;
  top_ = b[i];
  bottom_ = std::max(b[j], top_);
  const int32_t second = RowFloor(top_) + kBandHeight;
  // A first row narrower than two thirds of the next is given up: 60 against 100 goes, as 180 <
  // 200, while 70 stays.
  if (int64_t(second) + kBandHeight <= bottom_) {
    const BandSPANS s0 = SpansOver(top_, second), s1 = SpansOver(second, second + kBandHeight);
    if (s0.count == 1 && s1.count > 0 && int64_t(Width(s0.span[0])) * 3 < int64_t(Width(s1.span[0])) * 2) top_ = second;
  }
  // The trimmed edges can lie inside the old run, so it is built anew.
  if (inRun_) BeginBandRun(runTop_);
}

bool WrapBANDS::BeginBandRun(int32_t y) {
  inRun_ = runFresh_ = false;
  // When no room is found below, the run stays empty at the bottom edge.
  runTop_ = runBottom_ = bottom_;
  y = std::max(y, top_);
  if (y >= bottom_) return false;
  const std::vector<int32_t> b = Boundaries();
  // the stretch holding y, then on down past stretches with nothing left
  size_t i = size_t(std::upper_bound(b.begin(), b.end(), y) - b.begin()) - 1;
  BandSPANS prev = SpansOver(y, b[i + 1]);
  while (prev.count == 0) {
    if (++i + 1 >= b.size()) return false;
    y = b[i];
    prev = SpansOver(b[i], b[i + 1]);
  }
  size_t j = i + 1;
  for (; j + 1 < b.size(); ++j) {
    const BandSPANS next = SpansOver(b[j], b[j + 1]);
    if (!Continues(prev, next)) break;
    prev = next;
  }
  runTop_ = y;
  runBottom_ = b[j];
  inRun_ = runFresh_ = true;
  return true;
}

// The first span of each stretch in the run becomes a cut, which makes the span to its right the
// first one for the next run.
void WrapBANDS::DropFirstSpans() {
  if (!inRun_) return;
  const std::vector<int32_t> b = Boundaries();
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    const int32_t y0 = std::max(b[i], runTop_), y1 = std::min(b[i + 1], runBottom_);
    if (y0 >= y1) continue;
    const BandSPANS s = SpansOver(y0, y1);
    if (s.count == 0) continue;
    CUT c{s.span[0].x0, RowFloor(y0), s.span[0].x1, RowCeil(y1)};
    // one cut for a run of rows whose first span is the same
    if (!used_.empty() && used_.back().x0 == c.x0 && used_.back().x1 == c.x1 && used_.back().y1 >= c.y0)
      used_.back().y1 = std::max(used_.back().y1, c.y1);
    else
      used_.push_back(c);
  }
  inRun_ = runFresh_ = false;
}

// Starting again from the same top offers what is left beside the finished run first; the next run
// moves down only past rows with nothing left. Repeated calls so take side-by-side columns from
// left to right.
bool WrapBANDS::AdvanceBandRun() {
  if (!inRun_) return false;
  const int32_t top = runTop_;
  DropFirstSpans();
  return BeginBandRun(top);
}

bool WrapBANDS::ConsumeBandHeight(int32_t, int32_t y1) {
  // Once a line has taken height, FindLineSpan no longer moves down for a wider place.
  runFresh_ = false;
  return inRun_ && y1 >= runBottom_;
}

bool WrapBANDS::FindLineSpan(int32_t y, int32_t height, int32_t minWidth, int32_t lineStep, int32_t* foundY,
                             BandSPAN* span) const {
  // A negative height is a floating item's box looked for from its own y: it is no line, so it
  // never moves down for a wider place.
  const bool item = height < 0;
  const int32_t boxHeight = int32_t(std::min<int64_t>(item ? -int64_t(height) : height, INT32_MAX));
  const int32_t start = std::max(y, runTop_);
  bool roomSeen = false;  // the first y with any room, for the answer when none is wide enough
  int32_t roomY = start;
  const int32_t noRoomX = std::max(left_, INT32_MIN + 1);
  // Width -1 tells the caller that no row had room at all; a zero-width span at roomY tells that
  // there was room, but too narrow.
  BandSPAN room{noRoomX, noRoomX - 1};
  for (y = start; inRun_ && int64_t(y) + boxHeight <= runBottom_; y = RowFloor(y) + kBandHeight) {
    const BandSPANS s = SpansOver(y, y + boxHeight);
    if (s.count == 0) continue;
    if (Width(s.span[0]) < minWidth) {
      if (!roomSeen && Width(s.span[0]) > 0) {
        roomSeen = true;
        roomY = y;
        room = BandSPAN{s.span[0].x0, s.span[0].x0};
      }
      continue;
    }
    BandSPAN best = s.span[0];
    if (!item && runFresh_ && lineStep > 0 && Width(best) > 0) {
      // A fresh run trades height for width: with lineStep 40, a row at most 10 lower must be at
      // least 10 wider. After each gain the search restarts from the new y, so moves can add up
      // past a quarter.
      const int32_t quarter = std::max(lineStep / 4, 1);
      for (bool wider = true; wider;) {
        wider = false;
        for (int32_t y2 = RowFloor(y) + kBandHeight; y2 <= int64_t(y) + quarter && int64_t(y2) + boxHeight <= runBottom_;
             y2 += kBandHeight) {
          const BandSPANS s2 = SpansOver(y2, y2 + boxHeight);
          if (s2.count && int64_t(Width(s2.span[0])) >= int64_t(Width(best)) + quarter) {
            y = y2;
            best = s2.span[0];
            wider = true;
            break;
          }
        }
      }
    }
    *foundY = y;
    *span = best;
    return true;
  }
  *foundY = roomY;
  *span = room;
  return false;
}
