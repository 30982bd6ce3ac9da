#include "text/floating_items.h"

#include <algorithm>

#include "text/inline_items.h"
#include "text/paragraph.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint16_t kUnitForcedBreak = 24, kUnitLastLineEnder = 27;
// A token 20 or 18 whose first payload unit is 1 (flag 0x80 of its record).
constexpr uint16_t kFlagPayloadOne = 0x80;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

uint8_t FloatPlacementOf(const AnchoredMEASURE& a) {
  return a.placement >= kFloatMiddle && a.placement <= kFloatOwnPosition ? uint8_t(a.placement) : kFloatLeft;
}

int32_t SkipZeroWidthTokens(const ParaGRAPH& paragraph, int32_t offset) {
  const uint16_t* text = paragraph.Text();
  const uint16_t* end = text + paragraph.textLength;
  const uint16_t* p = text + std::clamp(offset, 0, paragraph.textLength);
  while (p < end) {
    const uint16_t u = *p;
    if (u >= kUnitSpace || u == kGroupField || u == kTokenInlineObject || u == kUnitFill || u == kUnitTab ||
        (u >= kUnitForcedBreak && u <= kUnitLastLineEnder))
      break;
    const uint16_t* next = u < kTokenByte ? p + 1 : TextTokenEnd(p, end);
    p = next && next > p ? next : end;
  }
  return int32_t(p - text);
}

int32_t FloatingItemEnd(const ParaGRAPH& paragraph, int32_t offset) {
  if (offset < 0 || offset >= paragraph.textLength) return -1;
  const uint16_t* text = paragraph.Text();
  const uint16_t* end = text + paragraph.textLength;
  if (!IsInlineObjectToken(text + offset, end)) return -1;
  const uint16_t* next = TextTokenEnd(text + offset, end);
  return next && next > text + offset ? int32_t(next - text) : paragraph.textLength;
}

bool PlaceFloatingItem(ParaGRAPH& paragraph, int32_t offset, int32_t end, TypesetSTATUS& state, WrapBANDS& bands,
                       int32_t y, bool force, TextLINE* record) {
  uint16_t* token = paragraph.Text() + offset;
  const uint16_t* limit = paragraph.Text() + end;
  const InlineMETRICS m = InlineMetricsOf(state, true);
  AnchoredMEASURE a;
  const int measured = token[0] == kGroupField ? MeasureFormulaToken(token, limit, &a, m, &state)
                                               : MeasureInlineGraphic(token, limit, &a, m);
  if (!measured) a = AnchoredMEASURE{};
  const int32_t width = std::max(a.width, 0), height = std::max(a.height, 0);
  // The anchor code past its range's first value is the placement itself; codes from 0x6000
  // also move the item down by their offset. A code outside the four placements sits left.
  const uint8_t placement = FloatPlacementOf(a);
  const int32_t from = Clamp32(int64_t(y) + std::max(a.offset, 0));
  // An item wider than the whole area asks for a span as wide as the area: it then stands in
  // a run of its own instead of pushing the text after it out of every column.
  const int32_t asked = std::min(width, bands.Right() - bands.Left());
  int32_t top = from;
  BandSPAN span{bands.Left(), bands.Right()}, room;
  if (bands.FindLineSpan(from, -height, asked, 0, &top, &room)) span = room;
  else if (!force) return false;
  else top = from;
  // An item at its own position is set from the area's left, whatever the run beside it.
  if (placement == kFloatOwnPosition) span = BandSPAN{bands.Left(), bands.Right()};
  int32_t left = span.x0;
  switch (placement) {
    case kFloatRight: left = std::max(span.x0, span.x1 - width); break;
    case kFloatMiddle: left = Clamp32(span.x0 + int64_t(std::max(span.x1 - span.x0 - width, 0)) / 2); break;
    default: break;
  }
  *record = TextLINE{};
  record->flags = uint16_t(kLineRecordFloating | (paragraph.Text()[offset + 1] == 1 ? kFlagPayloadOne : 0));
  record->alignment = placement;
  record->startOffset = offset;
  record->left = left;
  record->top = top;
  record->right = Clamp32(int64_t(left) + width);
  record->bottom = record->baseline = Clamp32(int64_t(top) + height);
  bands.CutOutRect(record->left, record->top, record->right, record->bottom, (placement & kFloatLeft) != 0,
                   (placement & kFloatRight) != 0);
  return true;
}
