/*
 * Converts between 16-bit text units and the internal one-, two- and three-byte code, one
 * character at a time and for whole strings. Both directions go through a linear index of pairs,
 * 223 trail bytes to a lead byte, and look up ranges in two tables that must stay in step. Units
 * without a two-byte place are written behind the escape byte 0xFF, so every 16-bit unit has an
 * encoding. The string functions only loop over the character functions and stop at the
 * terminator.
 */
#include "graphics/gdi/charcode.h"

#include <array>

namespace {

// Two-byte segments by linear index and the first 16-bit code each stands for.
struct DecodeSegment {
  int32_t first_index;
  uint16_t first_unit;
};
// Must stay sorted by index, because the decoder takes the last row starting at or before its
// index. Rows pair up with kEncodeRows: pair 0x8250 has index 2 * 223 + 47 = 493, the row starting
// at 0x0250.
constexpr std::array<DecodeSegment, 12> kDecodeSegments{{
    {0, 0x3000},  // 0..94 all decode to the ideographic space
    {95, 0x0080},
    {493, 0x0250},
    {748, 0x0370},
    {1784, 0x2000},  // with the currency and compatibility-form moves below
    {2676, 0x2400},
    {3345, 0x2700},
    {3568, 0x3000},
    {3998, 0x3200},
    {4778, 0x3400},
    {7136, 0xFF01},
    {7231, 0xFF60},
}};
constexpr int32_t kIdeographIndex = 7359;  // U+4E00 onward

// Encoder rows: units below `end` (and from the previous row's end) go `offset_base` places
// after `first_pair`; an offset that comes out negative has no pair.
struct EncodeRow {
  uint32_t end;
  uint32_t first_pair;
  uint32_t offset_base;
};
constexpr std::array<EncodeRow, 9> kEncodeRows{{
    {0x0200, 0x8080, 0x0080},
    {0x0350, 0x8250, 0x0250},
    {0x04E0, 0x8370, 0x0370},
    {0x2340, 0x8821, 0x2000},  // U+20B0..U+20BF excepted
    {0x269C, 0x8C21, 0x2400},
    {0x27E0, 0x8F21, 0x2700},
    {0x31B0, 0x9021, 0x3000},
    {0x33F0, 0x91F0, 0x3200},
    {0x3D40, 0x9580, 0x3400},
}};

constexpr uint32_t kNoPair = 0xFFFFFFFFu;

uint32_t PairOrNone(uint32_t first_pair, uint32_t offset) {
  int32_t pair = InternalPairFromIndex(first_pair, offset);
  return pair < 0 ? kNoPair : uint32_t(pair);
}

uint32_t TwoByteForUnit(uint32_t u) {
  if (u >= 0x4E00 && u <= 0x9FA5) return PairOrNone(0xA121, u - 0x4E00);
  for (const EncodeRow& row : kEncodeRows) {
    if (u < row.end) {
      // These 16 places are given to U+FFE0..U+FFEE and U+FFFD below, so the units themselves fall
      // through to the escape form.
      if (row.first_pair == 0x8821 && u >= 0x20B0 && u <= 0x20BF) return kNoPair;
      return PairOrNone(row.first_pair, u - row.offset_base);  // wraps when u is below the row
    }
  }
  // Offset 832 is 0x2340 - 0x2000, the first place after the U+2000 row's units; the decoder
  // undoes the move by adding 0xDAF0. This test has to come before the one that rejects everything
  // below 0xFF01.
  if (u >= 0xFE30 && u <= 0xFE6B) return PairOrNone(0x8821, u - 0xFE30 + 832);
  if (u < 0xFF01) return kNoPair;
  if (u <= 0xFF5F) return PairOrNone(0xA021, u - 0xFF01);
  if (u >= 0xFF60 && u <= 0xFFDF) return PairOrNone(0xA080, u - 0xFF60);
  if (u >= 0xFFE0 && u <= 0xFFEE) return PairOrNone(0x8821, u - 0xFFE0 + 176);
  if (u == 0xFFFD) return PairOrNone(0x8821, 191);
  return kNoPair;
}

}  // namespace

int32_t InternalPairFromIndex(uint32_t first_pair, uint32_t offset) {
  // A unit below its row's base arrives as a wrapped difference and ends here: U+0210 against base
  // 0x0250 gives 0xFFFFFFC0, hence no pair.
  if (offset > 0x8000) return -1;
  uint32_t lead0 = (first_pair >> 8) & 0xFF;
  uint32_t trail0 = first_pair & 0xFF;
  // Counting from trail 0x21 turns the carry into the lead byte into a plain division: 0x8250 plus
  // 176 places gives 47 + 176 = 223, which is 0x8321.
  uint32_t d = offset + (trail0 - 0x21);
  return int32_t(((lead0 + d / kTrailBytesPerLead) << 8) | (0x21 + d % kTrailBytesPerLead));
}

uint16_t InternalCodeToUnicode(uint32_t c) {
  if (c < 0x80) return uint16_t(c);
  uint32_t lead = (c >> 8) & 0xFF;
  uint32_t trail = c & 0xFF;
  if (c >= 0x10000) {
    // Escaped leads from 0x80 up count from 0x9F00, lower ones from 0. U+0210 is 528 = 2 * 223 +
    // 82, stored as FF 23 73 and read back here as 528.
    int32_t v = lead >= 0x80 ? 0x9F00 + int32_t(lead - 0x80) * kTrailBytesPerLead + int32_t(trail) - 0x21
                             : (int32_t(lead) - 0x21) * kTrailBytesPerLead + int32_t(trail) - 0x21;
    return uint16_t(v);
  }
  if (c < 0x8000 || trail < 0x21) return 0x3000;
  int32_t idx = InternalPairIndex(lead, trail);
  if (idx >= kIdeographIndex) return uint16_t(0x4E00 + (idx - kIdeographIndex));
  const DecodeSegment* seg = &kDecodeSegments[0];
  for (const DecodeSegment& s : kDecodeSegments) {
    if (idx >= s.first_index) seg = &s;
  }
  if (seg->first_index == 0) return 0x3000;
  uint32_t u = (seg->first_unit + uint32_t(idx - seg->first_index)) & 0xFFFF;
  if (seg->first_unit == 0x2000) {
    if (u >= 0x20B0 && u <= 0x20BE) u += 0xDF30;
    else if (u == 0x20BF) u = 0xFFFD;
    else if (u >= 0x2340) u += 0xDAF0;
  }
  return uint16_t(u);
}

uint32_t UnicodeToInternalCode(uint16_t unit) {
  uint32_t u = unit;
  if (u < 0x80) return u;
  uint32_t pair = TwoByteForUnit(u);
  if (pair != kNoPair) return pair;
  // Gaps are written with the escape byte.
  uint32_t escaped = u < 0x4E00 ? PairOrNone(0x2121, u) : PairOrNone(0x8021, u - 0x9F00);
  return 0xFF0000 | escaped;
}

uint32_t ReadInternalChar(const uint8_t* text, int* length) {
  int n = InternalCharLength(text[0]);
  // Setting n to 0 also ends the loop, so nothing after the terminator is read.
  for (int i = 1; i < n; ++i) {
    if (text[i] == 0) n = 0;  // cut off by the terminator
  }
  *length = n;
  if (n == 1) return text[0];
  if (n == 2) return (uint32_t(text[0]) << 8) | text[1];
  if (n == 3) return 0xFF0000 | (uint32_t(text[1]) << 8) | text[2];
  return 0;
}

size_t DecodeInternalString(uint16_t* out, const uint8_t* text, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  while (n + 1 < capacity) {
    int length = 0;
    uint32_t c = ReadInternalChar(text, &length);
    if (length == 0) break;
    out[n++] = length == 1 ? uint16_t(c) : InternalCodeToUnicode(c);
    text += length;
  }
  out[n] = 0;
  return n;
}

size_t EncodeInternalString(uint8_t* out, const uint16_t* units, size_t capacity) {
  if (capacity == 0) return 0;
  size_t i = 0;
  for (; *units != 0; ++units) {
    uint32_t c = UnicodeToInternalCode(*units);
    size_t length = c < 0x100 ? 1 : c < 0x10000 ? 2 : 3;
    // The >= keeps one byte for the terminator: with capacity 3 a two-byte character fits at the
    // start, a three-byte one does not. Output ends at the first character that does not fit, even
    // if a later one would.
    if (i + length >= capacity) break;
    if (length == 3) out[i++] = 0xFF;
    if (length >= 2) out[i++] = uint8_t(c >> 8);
    out[i++] = uint8_t(c);
  }
  out[i] = 0;
  return i;
}

InternalString InternalString::FromUnits(std::u16string_view units) {
  InternalString s;
  for (char16_t u : units) {
    // A zero unit would put a terminator inside bytes, and ToUnits would stop there.
    if (u == 0) break;
    uint32_t c = UnicodeToInternalCode(uint16_t(u));
    if (c >= 0x10000) s.bytes.push_back(char(0xFF));
    if (c >= 0x100) s.bytes.push_back(char(c >> 8));
    s.bytes.push_back(char(c));
  }
  return s;
}

std::u16string InternalString::ToUnits() const {
  std::u16string out;
  // The loop relies on the zero that c_str() guarantees after the last byte; a character cut short
  // at the end is dropped.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.c_str());
  for (;;) {
    int length = 0;
    uint32_t c = ReadInternalChar(p, &length);
    if (length == 0) break;
    out.push_back(char16_t(length == 1 ? c : InternalCodeToUnicode(c)));
    p += length;
  }
  return out;
}
