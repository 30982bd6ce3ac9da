// The drawing, scroll bar and scrolling of text frames.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/texteffect.h"
#include "shapes/geometry.h"
#include "text/colour_record.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"

namespace {

// TextRect takes this much off the text. The bar of horizontal text is drawn only 17 pixels wide,
// which leaves one pixel column between it and the text.
constexpr int32_t kBarWidth = 18;
constexpr int32_t kArrowSize = 18;
constexpr int32_t kThumbHalf = 9;
constexpr int32_t kBarMinWidth = 40, kBarMinHeight = 60;

// Swapped sides are put in order, so the widths and heights the callers take from the result are
// not negative.
RECT Normalized(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool VerticalFrame(const ShapeTxtFRAME& f) { return (f.Info.FrameFlag & FrameINFO::kVerticalText) != 0; }

constexpr int kBarModeCopy = 3;
constexpr uint32_t kBarTrack = 0xE0E0E0, kBarFace = 0xC0C0C0, kBarEdge = 0x606060, kBarPressed = 0x909090;
enum ArrowPOINT { kPointUp, kPointDown, kPointLeft, kPointRight };

// An arrow cell: its face and a triangle of one-pixel rows pointing its way.
void DrawArrowCell(DeviceCONTEXT* dc, const RECT& r, bool pressed, ArrowPOINT way) {
  dc->FillRect(r, kBarModeCopy, kBarEdge, 1);
  dc->FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kBarModeCopy, pressed ? kBarPressed : kBarFace, 1);
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four rows, 1, 3, 5 and 7 pixels long from the tip. For the upward arrow they run from cy - 2
  // down to cy + 1.
  for (int32_t i = 0; i < 4; ++i) {
    switch (way) {
      case kPointUp: dc->FillRect(RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}, kBarModeCopy, 0, 1); break;
      case kPointDown: dc->FillRect(RECT{cx - i, cy + 2 - i, cx + i + 1, cy + 3 - i}, kBarModeCopy, 0, 1); break;
      case kPointLeft: dc->FillRect(RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}, kBarModeCopy, 0, 1); break;
      case kPointRight: dc->FillRect(RECT{cx + 2 - i, cy - i, cx + 3 - i, cy + i + 1}, kBarModeCopy, 0, 1); break;
    }
  }
}

}  // namespace

// ---- ShapeTxtFRAME

bool ShapeTxtFRAME::HasScrollBar() {
  if (!ScrollBar) return false;
  const RECT r = Normalized(GetRectPixels());
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // The limits are strict and follow the bar's direction: horizontal text needs at least 41 pixels
  // across and 61 down, vertical text the reverse. Below that the frame has no bar even with
  // ScrollBar set.
  return VerticalFrame(*this) ? (w > kBarMinHeight && h > kBarMinWidth) : (w > kBarMinWidth && h > kBarMinHeight);
}

bool ShapeTxtFRAME::TextRect(RECT* out) {
  RECT r = Normalized(GetRectPixels());
  const bool bar = HasScrollBar();
  if (bar) {
    if (VerticalFrame(*this)) r.bottom -= kBarWidth;
    else r.right -= kBarWidth;
  }
  if (out) *out = r;
  return bar;
}

// Without a bar every rectangle comes out as zeros, and a caller passes null for those it doesn't
// want. The first arrow stands at the end where the text starts: the top, or the right for
// vertical text.
void ShapeTxtFRAME::ScrollBarRects(RECT* bar, RECT* first, RECT* second, RECT* thumb, RECT* toStart, RECT* toEnd) {
  RECT b{}, a1{}, a2{}, t{}, s{}, e{};
  if (HasScrollBar()) {
    const RECT r = Normalized(GetRectPixels());
    if (!VerticalFrame(*this)) {
      b = RECT{r.right - 17, r.top, r.right, r.bottom + 1};
      a1 = RECT{b.left, b.top, b.right, b.top + kArrowSize};
      a2 = RECT{b.left, b.bottom - kArrowSize, b.right, b.bottom};
      // The thumb's centre stays 27 pixels (an arrow plus half a thumb) from either end, hence the
      // 54 below. With a bar 254 high, 11 lines and StartLine 5 it lies 27 + 5 * 200 / 10 = 127
      // below the top. A single line would divide by zero, so it keeps the thumb at the start.
      int32_t c = b.top + 27;
      if (TotalLines > 1) c += int32_t(int64_t(StartLine) * (b.bottom - b.top - 54) / (TotalLines - 1));
      t = RECT{b.left, c - kThumbHalf, b.right, c + kThumbHalf};
      s = RECT{b.left, b.top + kArrowSize, b.right, t.top};
      e = RECT{b.left, t.bottom, b.right, b.bottom - kArrowSize};
    } else {
      b = RECT{r.left, r.bottom - kBarWidth, r.right, r.bottom};
      a1 = RECT{b.right - kArrowSize, b.top, b.right, b.bottom};
      a2 = RECT{b.left, b.top, b.left + kArrowSize, b.bottom};
      // Vertical text starts at the right edge, so the centre moves left as StartLine grows.
      int32_t c = b.right - 27;
      if (TotalLines > 1) c -= int32_t(int64_t(b.right - b.left - 54) * StartLine / (TotalLines - 1));
      t = RECT{c - kThumbHalf, b.top, c + kThumbHalf, b.bottom};
      s = RECT{t.right, b.top, b.right - kArrowSize, b.bottom};
      e = RECT{b.left + kArrowSize, b.top, t.left, b.bottom};
    }
  }
  if (bar) *bar = b;
  if (first) *first = a1;
  if (second) *second = a2;
  if (thumb) *thumb = t;
  if (toStart) *toStart = s;
  if (toEnd) *toEnd = e;
}

// Scrolls by moving the laid-out records, with no new layout. False means nothing moved: no
// records, the target already at the start, or a line number without a record.
bool ShapeTxtFRAME::ScrollToLine(int32_t line, bool absolute) {
  FrameTxtINFO* info = TextInfo();
  int32_t count = 0;
  TextLINE* block = info ? LinePOOL::Block(info->lineHandle, &count) : nullptr;
  if (!block) return false;
  const int32_t lines = CountVisualLines(block, count);
  const int64_t wanted = absolute ? int64_t(line) : int64_t(StartLine) + line;
  // The sum is 64-bit so that a large relative step can't overflow, and the inner max keeps the
  // clamp's bounds in order when there are no lines.
  const int32_t target = int32_t(std::clamp<int64_t>(wanted, 0, std::max(lines - 1, 0)));
  if (target == StartLine) return false;
  const int32_t from = VisualLineRecord(block, count, StartLine), to = VisualLineRecord(block, count, target);
  if (from < 0 || to < 0) return false;
  // The target takes the place of the present start line: tops of 0 and 60 give dy = -60. All
  // records move by it together, so later searches by position still agree.
  const int32_t dy = block[from].top - block[to].top;
  const bool vertical = (Info.FrameFlag & FrameINFO::kVerticalText) != 0;
  for (int32_t i = 0; i < count; ++i) ShiftRecord(block[i], dy, vertical);
  StartLine = target;
  return true;
}

// Finds the first visual line that starts below y, not the one containing it; -1 when there is
// none. y counts from the text area's top, so lines scrolled off above have negative tops.
int32_t ShapeTxtFRAME::LineAtY(int32_t y) {
  FrameTxtINFO* info = TextInfo();
  int32_t count = 0;
  TextLINE* block = info ? LinePOOL::Block(info->lineHandle, &count) : nullptr;
  if (!block) return -1;
  const int32_t lines = CountVisualLines(block, count);
  for (int32_t n = 0; n < lines; ++n) {
    const int32_t i = VisualLineRecord(block, count, n);
    if (i >= 0 && block[i].top > y) return n;
  }
  return -1;
}

int32_t ShapeTxtFRAME::LineAtBottom() {
  RECT r{};
  TextRect(&r);
  const RECT area = TextAreaOf(*this);
  // The line before the first one starting below the text rectangle is the last to start inside
  // it. If none starts below, the text's last line is the answer.
  const int32_t n = LineAtY(r.bottom - area.top);
  if (n >= 0) return std::max(n - 1, 0);
  return std::max(TotalLines - 1, 0);
}

int32_t ShapeTxtFRAME::LineOnePageUp() {
  const RECT area = TextAreaOf(*this);
  // Looks one area height above the area's top; the first line starting after that point would
  // head the previous page.
  const int32_t n = LineAtY(-(area.bottom - area.top));
  return n < 0 ? 0 : n;
}

int32_t ShapeTxtFRAME::ThumbToLine(int32_t y) {
  RECT bar{};
  ScrollBarRects(&bar, nullptr, nullptr, nullptr, nullptr, nullptr);
  const int32_t run = bar.bottom - bar.top - 54;
  if (run <= 0 || TotalLines <= 1) return 0;
  const int32_t at = std::clamp(y - (bar.top + 27), 0, run);
  // Reverses the thumb placement in ScrollBarRects, rounding to the nearest line. With a run of
  // 200 and 11 lines, 100 pixels along gives (1000 + 100) / 200 = 5.
  return int32_t((int64_t(at) * (TotalLines - 1) + run / 2) / run);
}

HotTXT* ShapeTxtFRAME::FindHotText(int32_t id) const {
  if (!HotTxtArray || id < 0) return nullptr;
  for (int32_t i = 0; i < HotTxtArray->GetSize(); ++i)
    if (auto* h = static_cast<HotTXT*>(HotTxtArray->GetAt(i)); h && h->ID == id) return h;
  return nullptr;
}

void ShapeTxtFRAME::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  ShapeRECT::Scale(ox, oy, numX, denX, numY, denY);
  // The records were set for the old size, so they can't be kept.
  InvalidateLayout();
}

void ShapeTxtFRAME::Draw(DeviceCONTEXT* context, int maskPass, int option) {
  ShapeRECT::Draw(context, maskPass, option);
  if (!(Attr & kAttrLayoutReset)) InvalidateLayout();  // records that came with a read or copied frame are not used
  if (!context || !Text()) return;
  DrawTextFrame(context, *this, PlayerDocInfo(), maskPass);
  // A frame without lines shows no bar, though TextRect still keeps its strip free.
  if (!HasScrollBar() || !TotalLines) return;
  RECT bar{}, first{}, second{}, thumb{};
  ScrollBarRects(&bar, &first, &second, &thumb, nullptr, nullptr);
  if (maskPass) {
    // One block in colour 0 stands for the whole bar; starting a pixel further left, it also
    // covers the column between horizontal text and its bar.
    context->FillRect(RECT{bar.left - 1, bar.top, bar.right, bar.bottom}, kBarModeCopy, 0, 1);
    return;
  }
  // The bar's own pictures: a light track, raised arrows (darker while pressed) with their
  // pointers, and the thumb.
  context->FillRect(bar, kBarModeCopy, kBarTrack, 1);
  const bool vertical = VerticalFrame(*this);
  DrawArrowCell(context, first, (Attr & kAttrFirstArrowPressed) != 0, vertical ? kPointLeft : kPointUp);
  DrawArrowCell(context, second, (Attr & kAttrSecondArrowPressed) != 0, vertical ? kPointRight : kPointDown);
  // Drawn after the track, whose fill covers the whole bar and would hide it.
  context->FillRect(thumb, kBarModeCopy, kBarEdge, 1);
  context->FillRect(RECT{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, kBarModeCopy, kBarFace, 1);
}
