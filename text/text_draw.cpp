#include "text/text_draw.h"

#include <algorithm>

#include "graphics/core/devicecontext.h"
#include "graphics/core/pathtypes.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/texteffect.h"
#include "text/colour_record.h"
#include "text/floating_items.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

constexpr int kModeCopy = 3;
// Widths of damaged items may be anything: a pen position stays inside 32 bits.
int32_t AddX(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); }
constexpr uint32_t kPlainEffectStyle = 1;

// The paragraph a record names, or null.
const ParaGRAPH* ParagraphOf(const StringINFO& text, const TextLINE& r) {
  return FindParagraphNode(text, r.section, r.paragraph);
}

// The unit offset where a text line ends: the next record's start, or the paragraph's end.
int32_t LineEndOffset(const TextLINE* block, int32_t count, int32_t i, const ParaGRAPH& p) {
  if (i + 1 < count && block[i + 1].IsText()) return block[i + 1].startOffset;
  return p.textLength;
}

// The x where a line's glyphs start and the justification share of each gap.
struct LinePLACE {
  int32_t x = 0;
  int32_t slack = 0;  // to be shared among the gaps (justified lines)
  int32_t gaps = 0;
  bool spaceGaps = false;
  int32_t given = 0;  // gaps shared so far
  int32_t TakeShare() {
    if (gaps <= 0) return 0;
    const int64_t before = int64_t(slack) * given / gaps;
    ++given;
    return int32_t(int64_t(slack) * given / gaps - before);
  }
};

LinePLACE PlaceLine(const TextLINE& r) {
  LinePLACE place;
  place.x = r.left;
  switch (r.alignment & 0x0F) {
    case kAlignCentre: place.x += r.slack >> 1; break;
    case kAlignRight: place.x += r.slack; break;
    case kAlignJustify:
      if (r.slack > 0) {
        place.slack = r.slack;
        place.gaps = r.levelTotal;
        place.spaceGaps = r.piece != 0;
      }
      break;
    default: break;
  }
  return place;
}

// Hands the state's character format to the device: size, font, colours and effect style.
void ApplyCharFormat(DeviceCONTEXT* dc, const TypesetSTATUS& s, bool mask) {
  SetCharSize(dc, std::max(s.widthSize, 1), std::max(s.size, 1));
  SelectFont(dc, s.cjkFont, s.westernFont);
  const TextEFFECT& e = s.current.format.TextEffect;
  uint32_t colours[4];
  for (size_t i = 0; i < 4; ++i) colours[i] = mask ? 0 : ColorRecordToRGB(e.colours[i]);
  SetTextColors(dc, colours[0], colours[1], colours[2], colours[3]);
  const uint32_t style = (e.key & 0xFF) < uint32_t(kTextEffectRows) && (e.key & 0xFF) ? e.key & 0xFF : kPlainEffectStyle;
  SetTextEffect(dc, style, 0, 0, 0, 0);
}

// Grey rectangles for text too small to read, merged while they touch.
class GreyRUN {
 public:
  explicit GreyRUN(DeviceCONTEXT* dc, bool mask) : dc_(dc), colour_(mask ? 0 : kGreekingColour) {}
  ~GreyRUN() { Flush(); }
  void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t tolerance) {
    if (open_ && x0 <= run_.right + tolerance && y0 == run_.top && y1 == run_.bottom) {
      run_.right = std::max(run_.right, LONG(x1));
      return;
    }
    Flush();
    run_ = RECT{x0, y0, x1, y1};
    open_ = true;
  }
  void Flush() {
    if (open_) dc_->FillRect(run_, kModeCopy, colour_, 1);
    open_ = false;
  }

 private:
  DeviceCONTEXT* dc_;
  uint32_t colour_;
  RECT run_{};
  bool open_ = false;
};

void DrawRun(DeviceCONTEXT* dc, const TextLINE& r, TypesetSTATUS& state, const ParaGRAPH& p, int32_t endOffset,
             int32_t originX, int32_t originY, bool mask) {
  LinePLACE place = PlaceLine(r);
  RunWALKER walker(p, state, r.startOffset, endOffset, (r.flags & kLineFirstKindMask) == kLineFirstOfParagraph);
  GreyRUN grey(dc, mask);
  int32_t x = place.x;
  uint32_t changes = TakeTextChangeWord();
  (void)changes;
  ApplyCharFormat(dc, state, mask);
  int32_t lastSize = state.size, lastWidth = state.widthSize;
  bool first = true;
  RunGLYPH g;
  while (walker.Next(&g)) {
    if (g.endsLine) break;
    if (TakeTextChangeWord() || state.size != lastSize || state.widthSize != lastWidth) {
      ApplyCharFormat(dc, state, mask);
      lastSize = state.size;
      lastWidth = state.widthSize;
    }
    if (!first) {
      x = AddX(x, g.spacing);
      if (place.gaps && (!place.spaceGaps || g.afterSpace)) x = AddX(x, place.TakeShare());
    }
    first = false;
    if (g.unit == kGroupField || g.unit == kTokenInlineObject) {
      // Inline items are drawn from the top of the character cell they stand in.
      grey.Flush();
      const uint16_t* token = p.Text() + g.start;
      const uint16_t* limit = p.Text() + g.end;
      const int32_t cellTop = originY + r.baseline - AscentOf(state.size) - state.raise;
      const InlineMETRICS m = InlineMetricsOf(state, false);
      if (g.unit == kGroupField) {
        const uint32_t colour = mask ? 0 : ColorRecordToRGB(state.current.format.TextEffect.colours[0]);
        DrawInlineField(dc, token, limit, m, &state, originX + x, cellTop, 0, colour, mask);
        ApplyCharFormat(dc, state, mask);  // a formula sets sizes and fonts of its own
      } else {
        DrawInlineGraphic(dc, token, limit, m, originX + x, cellTop, 0);
      }
    } else if (g.unit >= 32) {
      const int32_t top = originY + r.baseline - (g.ascent - std::max(state.raise, 0)) - state.raise;
      if (state.widthSize <= kGreekingSize) {
        if (g.unit != 32 && g.unit != 0x3000)
          grey.Add(originX + x, top, originX + x + g.advance, top + state.size, std::max(state.widthSize / 8, 1));
      } else {
        grey.Flush();
        dc->DrawChar(originX + x, top, g.unit);
      }
    }
    x = AddX(x, g.advance);
  }
  grey.Flush();
  if (r.EndKind() == kLineEndHyphen) dc->DrawChar(originX + x, originY + r.baseline - (state.size * 819 / 1024), '-');
}

// A clip of the frame's text rectangle around the drawing.
class FrameCLIP {
 public:
  FrameCLIP(DeviceCONTEXT* dc, const RECT& r) : dc_(dc) {
    const POINT points[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    const uint8_t types[4] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo};
    pushed_ = dc_->PushClipPath(points, types, 4, 0, nullptr) == 1;
  }
  ~FrameCLIP() {
    if (pushed_) dc_->PopClipPath();
  }
  FrameCLIP(const FrameCLIP&) = delete;
  FrameCLIP& operator=(const FrameCLIP&) = delete;

 private:
  DeviceCONTEXT* dc_;
  bool pushed_ = false;
};

// The frame's block, laid out first when it has none.
TextLINE* EnsureFrameLayout(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t* count) {
  FrameTxtINFO* info = frame.TextInfo();
  if (!info || !info->text) return nullptr;
  TextLINE* block = LinePOOL::Block(info->lineHandle, count);
  if (block) return block;
  frame.TotalLines = LayoutTextFrame(frame, doc);
  frame.StartLine = std::clamp(frame.StartLine, 0, std::max(frame.TotalLines - 1, 0));
  block = LinePOOL::Block(info->lineHandle, count);
  if (block && frame.StartLine > 0) {
    const int32_t target = frame.StartLine;
    frame.StartLine = 0;
    frame.ScrollToLine(target, true);
  }
  return block;
}

}  // namespace

void DrawTextFrame(DeviceCONTEXT* dc, ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int maskPass) {
  int32_t count = 0;
  TextLINE* block = EnsureFrameLayout(frame, doc, &count);
  if (!block) return;
  const StringINFO& text = *frame.Text();
  const RECT area = TextAreaOf(frame);
  RECT clip{};
  frame.TextRect(&clip);
  FrameCLIP guard(dc, clip);
  const int32_t visibleBottom = clip.bottom - area.top, visibleTop = clip.top - area.top;
  TypesetSTATUS state;
  const ParaGRAPH* paragraph = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const TextLINE& r = block[i];
    if (r.Type() == kLineRecordParagraph) {
      paragraph = ParagraphOf(text, r);
      if (paragraph) state.BeginParagraph(*paragraph, doc.paraFormats, &doc.standardStyles, false);
      continue;
    }
    if (r.Type() == kLineRecordFloating && paragraph) {
      DrawFloatingItem(dc, r, state, *paragraph, area.left, area.top, maskPass != 0);
      continue;
    }
    if (!r.IsText() || !paragraph) continue;
    const int32_t end = LineEndOffset(block, count, i, *paragraph);
    if (r.bottom < visibleTop || r.top > visibleBottom) {
      // out of sight: only the format state moves on
      const uint16_t* t = paragraph->Text();
      state.ApplyTextTokens(t + std::clamp(r.startOffset, 0, paragraph->textLength), t + std::clamp(end, 0, paragraph->textLength));
      continue;
    }
    DrawRun(dc, r, state, *paragraph, end, area.left, area.top, maskPass != 0);
  }
}

int HitTestFrameText(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t x, int32_t y, TextHIT* hit) {
  hit->hotTextId = -1;  // a hit that walks no glyph keeps no id from an earlier one
  int32_t count = 0;
  TextLINE* block = EnsureFrameLayout(frame, doc, &count);
  if (!block) return 0;
  // The line under the point first (records only), then its paragraph.
  int32_t i = 0;
  for (; i < count; ++i) {
    const TextLINE& r = block[i];
    if (r.IsText() && y >= r.top && y < r.bottom && x >= r.left && x < r.right) break;
  }
  if (i == count) return 0;
  int32_t head = i;
  while (head >= 0 && block[head].Type() != kLineRecordParagraph) --head;
  if (head < 0) return 0;
  const ParaGRAPH* paragraph = ParagraphOf(*frame.Text(), block[head]);
  if (!paragraph) return 0;
  const TextLINE& r = block[i];
  TypesetSTATUS state;
  state.BeginParagraph(*paragraph, doc.paraFormats, &doc.standardStyles, false);
  const uint16_t* t = paragraph->Text();
  state.ApplyTextTokens(t, t + std::clamp(r.startOffset, 0, paragraph->textLength));
  hit->record = i;
  hit->section = block[head].section;
  hit->paragraph = block[head].paragraph;
  hit->offset = r.startOffset;
  LinePLACE place = PlaceLine(r);
  RunWALKER walker(*paragraph, state, r.startOffset, LineEndOffset(block, count, i, *paragraph),
                   (r.flags & kLineFirstKindMask) == kLineFirstOfParagraph);
  int32_t gx = place.x;
  bool first = true;
  RunGLYPH g;
  while (walker.Next(&g)) {
    if (g.endsLine) break;
    if (!first) {
      gx = AddX(gx, g.spacing);
      if (place.gaps && (!place.spaceGaps || g.afterSpace)) gx = AddX(gx, place.TakeShare());
    }
    first = false;
    if (gx > x) break;
    hit->hotTextId = state.current.hotTextId;
    hit->offset = x < gx + g.advance / 2 ? g.start : g.end;
    if (x < gx + g.advance) break;
    gx = AddX(gx, g.advance);
  }
  return 1;
}
