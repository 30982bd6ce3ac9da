#include "text/floating_items.h"

#include <algorithm>

#include "text/inline_items.h"
#include "text/paragraph.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

constexpr uint16_t kUnitSpace = 32;
constexpr uint16_t kUnitForcedBreak = 24, kUnitLastLineEnder = 27;
constexpr int32_t kFactorOne = 0x4000;  // 2.14
// A token 20 or 18 whose first payload unit is 1 (flag 0x80 of its record).
constexpr uint16_t kFlagPayloadOne = 0x80;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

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
  // Anchor codes from 0x6000 carry a position of their own (x from the band's left, y moved by
  // the offset); the others a 2.14 factor across the free span: 0 left, 1.0 right.
  uint8_t placement;
  if (a.flag == 0) placement = kFloatOwnPosition;
  else if (a.placement <= 0) placement = kFloatLeft;
  else if (a.placement < kFactorOne) placement = kFloatMiddle;
  else placement = kFloatRight;
  int32_t top = y;
  BandSPAN span{bands.Left(), bands.Right()};
  if (placement != kFloatOwnPosition) {
    int32_t found = y;
    if (bands.FindSpan(y, height, std::min(width, bands.Right() - bands.Left()), &found, &span)) top = found;
    else if (!force) return false;
  } else {
    top = Clamp32(int64_t(y) + a.offset);
  }
  if (!force && int64_t(top) + height > bands.Bottom()) return false;
  int32_t left = span.x0;
  switch (placement) {
    case kFloatRight: left = std::max(span.x0, span.x1 - width); break;
    case kFloatMiddle:
      left = Clamp32(span.x0 + (int64_t(std::max(span.x1 - span.x0 - width, 0)) * a.placement >> 14));
      break;
    case kFloatOwnPosition: left = Clamp32(int64_t(bands.Left()) + a.placement); break;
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
