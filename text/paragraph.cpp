/*
 * Keeps a paragraph as one buffer of 16-bit units, the attribute units first and the text units
 * right after them. Both editing methods go through ReplaceUnits, which moves whatever follows the
 * replaced part, and change their count only once that has succeeded. The buffer may hold spare
 * units at its end, so the two counts, not the buffer's size, say what is in use. Reading checks
 * the counts, then the units, before the text is walked as tokens.
 */
#include "text/paragraph.h"

#include <algorithm>
#include <new>

#include "model/titlestream.h"
#include "text/token_stream.h"

namespace {

constexpr size_t kGrowthUnits = 8;
size_t RoundUp(size_t n) { return (n + kGrowthUnits - 1) / kGrowthUnits * kGrowthUnits; }

// Replaces `count` units at `at` of an area by n units; `total` is A + L before the change.
bool ReplaceUnits(std::vector<uint16_t>& buffer, size_t total, size_t at, size_t count, const uint16_t* units,
                  size_t n) {
  try {
    size_t newTotal = total - count + n;
    // The buffer grows before anything moves, and the tail is copied from its end because it
    // shifts right over itself. Replacing 1 unit at 4 by 3 in a total of 10 moves units 5-9 to
    // 7-11 in a buffer of at least 16. units must not point into this buffer, as growing may move
    // it.
    if (n > count) {
      buffer.resize(std::max(buffer.size(), RoundUp(newTotal)));
      std::copy_backward(buffer.begin() + ptrdiff_t(at + count), buffer.begin() + ptrdiff_t(total),
                         buffer.begin() + ptrdiff_t(newTotal));
      std::copy(units, units + n, buffer.begin() + ptrdiff_t(at));
    } else {
      std::copy(units, units + n, buffer.begin() + ptrdiff_t(at));
      std::copy(buffer.begin() + ptrdiff_t(at + count), buffer.begin() + ptrdiff_t(total),
                buffer.begin() + ptrdiff_t(at + n));
      buffer.resize(newTotal);
      buffer.shrink_to_fit();
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Inline objects are not part of the stored form: a read token 18 references none.
void ClearInlineObjectRefs(uint16_t* text, const uint16_t* end) {
  for (uint16_t* p = text; p && p < end; p = const_cast<uint16_t*>(TextTokenEnd(p, end))) {
    // A token too short to hold the two reference units is left alone, so the zeros cannot land in
    // what follows it.
    if (*p != kTokenInlineObject || size_t(p[1]) + 4 < kInlineObjectRefUnit + 2 + 2) continue;
    p[kInlineObjectRefUnit] = 0;
    p[kInlineObjectRefUnit + 1] = 0;
  }
}

}  // namespace

ParaGRAPH* ParaGRAPH::Duplicate() const {
  try {
    auto* copy = new ParaGRAPH;
    copy->formatId = formatId;
    copy->buffer = buffer;
    copy->attributeCount = attributeCount;
    copy->textLength = textLength;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int ParaGRAPH::ReplaceText(int32_t position, int32_t count, const uint16_t* units, int32_t n) {
  // Comparing count with what is left after position avoids a sum that could overflow.
  if (position < 0 || count < 0 || n < 0 || position > textLength || count > textLength - position) return 0;
  if (n > 0 && !units) return 0;
  size_t total = size_t(attributeCount) + size_t(textLength);
  if (!ReplaceUnits(buffer, total, size_t(attributeCount) + size_t(position), size_t(count), units, size_t(n))) return 0;
  textLength = textLength - count + n;
  return 1;
}

int ParaGRAPH::SetAttributeUnits(const uint16_t* units, int32_t n) {
  if (n < 0 || (n > 0 && !units)) return 0;
  size_t total = size_t(attributeCount) + size_t(textLength);
  if (!ReplaceUnits(buffer, total, 0, size_t(attributeCount), units, size_t(n))) return 0;
  attributeCount = n;
  return 1;
}

void ParaGRAPH::Serialize(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    stream.WriteU32(formatId);
    stream.WriteU32(uint32_t(attributeCount));
    stream.WriteU32(uint32_t(textLength));
    stream.WriteU32(0);
    size_t total = size_t(attributeCount) + size_t(textLength);
    for (size_t i = 0; i < total; ++i) stream.WriteU16(buffer[i]);
    return;
  }
  uint64_t start = stream.GetPosition();
  formatId = stream.ReadU32();
  uint32_t a = stream.ReadU32();
  uint32_t l = stream.ReadU32();
  stream.ReadU32();
  // Both counts come from the file: their sum is checked in 64 bits against what is left.
  uint64_t total = uint64_t(a) + uint64_t(l);
  // Tested before the counts are narrowed to 32-bit signed fields.
  if (a > kMaxParagraphUnits || l > kMaxParagraphUnits)
    throw stream.ErrorAt(start, kTitleBadFormat, "a paragraph is longer than any text can be");
  // Comes before the buffer is sized, so a damaged count fails here and not as a huge allocation.
  stream.CheckCount(total, 2);
  buffer.assign(size_t(total), 0);
  for (uint64_t i = 0; i < total; ++i) buffer[size_t(i)] = stream.ReadU16();
  attributeCount = int32_t(a);
  textLength = int32_t(l);
  if (ParaDAMAGE d = ValidateParagraphUnits(buffer.data(), a, l); d != ParaDAMAGE::kNone)
    throw stream.ErrorAt(start, kTitleBadFormat, DescribeParaDamage(d));
  // Must follow the validation, since it steps from token to token by the lengths in the text.
  ClearInlineObjectRefs(Text(), Text() + textLength);
}

int ParaGRAPH::ReplaceColor(uint32_t styleId, const ColorRECORD& record) {
  return ReplaceColorInUnits(Text(), TextEnd(), styleId, record);
}
