/*
 * Walks, builds, checks and edits the 16-bit units in which a paragraph mixes characters with
 * control tokens. A multi-unit token carries its code at both ends, and counted ones their count
 * too, which lets TextTokenEnd step forward and PrevTextToken step back without an index; the Skip
 * functions are loops over these two. The Put functions write tokens of the same layout and return
 * their length, with EncodeFormatChange choosing among them by request number.
 * ValidateParagraphUnits checks the layout that backward steps rely on, and ReplaceColorInUnits
 * rewrites colours in place.
 */
#include "text/token_stream.h"

#include <algorithm>

#include "text/format_tables.h"

namespace {

// Length in units of the fixed-length tokens by code (0: counted, group or single unit).
constexpr uint8_t kFixedTokenUnits[21] = {
    1, 1, 1, 1, 0, 1,  // 0-5
    3, 4, 5, 6, 7,     // 6-10 format changes
    0,                 // 11 counted
    4, 5,              // 12 phonetic, 13 mark
    0, 0,              // 14 counted, 15 group
    3, 4,              // 16 field hook, 17 mark
    0, 0, 0,           // 18 counted, 19 and 20 groups
};

// The unit that closes a group opened by `code`.
constexpr uint16_t GroupCloser(uint16_t code) { return code == kGroupPhonetic ? kGroupPhoneticEnd : kGroupEnd; }

// Answers null instead of `limit` when the unit is absent, so that a group without an end is
// reported like any other cut token.
const uint16_t* FindUnit(const uint16_t* from, const uint16_t* limit, uint16_t unit) {
  const uint16_t* q = std::find(from, limit, unit);
  return q == limit ? nullptr : q;
}

constexpr uint16_t Low(uint32_t v) { return uint16_t(v); }
constexpr uint16_t High(uint32_t v) { return uint16_t(v >> 16); }

// `wanted` sees only the first unit of each token. A token that is cut off ends the walk at its
// start, and a null `from` comes back as null.
template <class Pred>
const uint16_t* SkipWhile(const uint16_t* from, const uint16_t* limit, Pred wanted) {
  while (from && from < limit && wanted(*from)) {
    const uint16_t* next = TextTokenEnd(from, limit);
    if (!next) break;
    from = next;
  }
  return from;
}

// Steps back while the token before `from` is wanted; `group15` also steps over whole 15-groups.
template <class Pred>
const uint16_t* SkipBackWhile(const uint16_t* from, const uint16_t* first, Pred wanted, bool group15) {
  while (from && from > first) {
    uint16_t last = from[-1];
    const uint16_t* start = PrevTextToken(from, first);
    if (!start) break;
    // A group is recognised from behind by its closing unit, so its kind is known only from the
    // unit at `start`. Other tokens are judged by their first unit, as in the forward walk.
    bool take = last == kGroupEnd ? group15 && *start == kGroupAnnotation : wanted(*start);
    if (!take) break;
    from = start;
  }
  return from;
}

}  // namespace

// Null means that p is null or at the limit, or that the token does not fit before the limit. Only
// the length is established here; whether the closing units match is left to CheckToken.
const uint16_t* TextTokenEnd(const uint16_t* p, const uint16_t* limit) {
  if (!p || p >= limit) return nullptr;
  const uint16_t code = *p;
  const size_t room = size_t(limit - p);
  if (code >= kGroupEnd) return p + 1;
  // A zero in the table means that the length must be found from the units themselves.
  if (uint8_t fixed = kFixedTokenUnits[code]) return fixed <= room ? p + fixed : nullptr;
  if (IsCountedToken(code)) {
    if (room < 2) return nullptr;
    // A counted token is code, count, payload, count, code: a count of 9 makes 13 units.
    size_t units = size_t(p[1]) + 4;
    return units <= room ? p + units : nullptr;
  }
  // The search compares raw units and takes the first closer it meets.
  const uint16_t* close = FindUnit(p + 1, limit, GroupCloser(code));
  return close ? close + 1 : nullptr;
}

// Stepping changes the text: the single-unit codes 1, 2 and 3 and the phonetic closer become
// kUnitEmpty once passed. Use TextTokenEnd where the text must stay as it is. When the token is
// cut off, nothing is written.
uint16_t* NextTextToken(uint16_t* p, const uint16_t* limit) {
  const uint16_t* end = TextTokenEnd(p, limit);
  if (!end) return nullptr;
  if (*p == 1 || *p == 2 || *p == 3 || *p == kGroupPhoneticEnd) *p = kUnitEmpty;
  return p + (end - p);
}

const uint16_t* PrevTextToken(const uint16_t* p, const uint16_t* first) {
  if (!p || p <= first) return nullptr;
  const uint16_t last = p[-1];
  const size_t room = size_t(p - first);
  // A length that would reach before `first` gives null, so a damaged closing unit cannot lead out
  // of the buffer.
  auto back = [&](size_t units) -> const uint16_t* { return units <= room ? p - units : nullptr; };
  if (last < kTokenByte) {
    for (const uint16_t* q = p - 1;; --q) {
      if (*q == kGroupPhonetic) return q;
      if (q == first) return nullptr;
    }
  }
  // The closing code gives the length directly: 6 closes 3 units and 10 closes 7. The two
  // subtractions further down work alike, 12 giving 4 units and 16 giving 3, and must agree with
  // kFixedTokenUnits.
  if (last <= kTokenLongPair) return back(size_t(last) - 3);
  // The count is repeated just before the closing code, which is why it can be read from this end.
  if (IsCountedToken(last)) return room >= 2 ? back(size_t(p[-2]) + 4) : nullptr;
  if (last == kTokenPhonetic || last == kTokenMark) return back(size_t(last) - 8);
  if (last == kTokenFieldHook || last == kTokenClassMark) return back(size_t(last) - 13);
  if (last == kGroupEnd) {
    for (const uint16_t* q = p - 1;; --q) {
      if (*q < kGroupEnd) return q;
      if (q == first) return nullptr;
    }
  }
  return p - 1;
}

const uint16_t* SkipFormatTokens(const uint16_t* from, const uint16_t* limit) {
  return SkipWhile(from, limit, [](uint16_t u) { return IsFormatToken(u); });
}
const uint16_t* SkipLayoutTokens(const uint16_t* from, const uint16_t* limit) {
  return SkipWhile(from, limit, [](uint16_t u) { return u >= kTokenByte && u <= kGroupAnnotation; });
}
const uint16_t* SkipAnnotationMarks(const uint16_t* from, const uint16_t* limit) {
  return SkipWhile(from, limit, [](uint16_t u) { return u >= kTokenPhonetic && u <= kGroupAnnotation; });
}
const uint16_t* SkipFormatTokensBack(const uint16_t* from, const uint16_t* first) {
  return SkipBackWhile(from, first, [](uint16_t u) { return IsFormatToken(u); }, false);
}
// The range stops before the annotation group because a group ends in kGroupEnd when met from
// behind; the `true` lets those groups through, so the same kinds are passed as in
// SkipLayoutTokens.
const uint16_t* SkipTokensBack(const uint16_t* from, const uint16_t* first) {
  return SkipBackWhile(from, first, [](uint16_t u) { return u >= kTokenByte && u <= kTokenCountedMark; }, true);
}
const uint16_t* SkipAnnotationTokensBack(const uint16_t* from, const uint16_t* first) {
  return SkipBackWhile(from, first, [](uint16_t u) { return u >= kTokenPhonetic && u <= kTokenCountedMark; }, true);
}

// c = v + 0x7FE00000 is split in base 0xFFE0 with 32 added to both digits, so neither unit
// looks like a control code; the high digit must stay at or below 0xFFFF - 32.
namespace {
constexpr int64_t kGroupValueBias = 0x7FE00000;
constexpr int64_t kGroupValueBase = 0xFFE0;
constexpr int64_t kGroupDigitOffset = 32;
}  // namespace

// Values outside kGroupValueMin..kGroupValueMax are limited and do not come back unchanged. For 0,
// c is 2145386496, which splits into 64992 and 32751, so the units are 65024 and 32783, low digit
// first.
void EncodeGroupValue(int32_t value, uint16_t out[2]) {
  int64_t c = int64_t(std::clamp(value, kGroupValueMin, kGroupValueMax)) + kGroupValueBias;
  out[0] = uint16_t(c % kGroupValueBase + kGroupDigitOffset);
  out[1] = uint16_t(c / kGroupValueBase + kGroupDigitOffset);
}

int32_t DecodeGroupValue(const uint16_t in[2]) {
  // The constant undoes the bias and both digit offsets in one step: 0x7FE00000 + 32 x 0xFFE0 +
  // 32. The sum needs 64 bits, and units that EncodeGroupValue did not write may decode out of
  // range, hence the clamp.
  int64_t v = int64_t(in[1]) * kGroupValueBase + in[0] - 0x7FFFFC20;
  return int32_t(std::clamp<int64_t>(v, kGroupValueMin, kGroupValueMax));
}

// Kind and value share one unit, kind in the low byte: kind 133 with value 2 gives 0x0285. A kind
// above 255 loses its upper bits, so such kinds need one of the longer forms.
size_t PutByteToken(uint16_t* out, uint16_t kind, uint8_t value) {
  out[0] = kTokenByte;
  out[1] = uint16_t((kind & 0xFF) | (value << 8));
  out[2] = kTokenByte;
  return 3;
}

size_t PutWordToken(uint16_t* out, uint16_t kind, uint16_t value) {
  out[0] = kTokenWord;
  out[1] = kind;
  out[2] = value;
  out[3] = kTokenWord;
  return 4;
}

size_t PutLongToken(uint16_t* out, uint16_t kind, uint32_t value) {
  out[0] = kTokenLong;
  out[1] = kind;
  out[2] = Low(value);
  out[3] = High(value);
  out[4] = kTokenLong;
  return 5;
}

size_t PutWordLongToken(uint16_t* out, uint16_t kind, uint16_t value16, uint32_t value32) {
  out[0] = kTokenWordLong;
  out[1] = kind;
  out[2] = value16;
  out[3] = Low(value32);
  out[4] = High(value32);
  out[5] = kTokenWordLong;
  return 6;
}

size_t PutLongPairToken(uint16_t* out, uint16_t kind, uint32_t a, uint32_t b) {
  out[0] = kTokenLongPair;
  out[1] = kind;
  out[2] = Low(a);
  out[3] = High(a);
  out[4] = Low(b);
  out[5] = High(b);
  out[6] = kTokenLongPair;
  return 7;
}

namespace {
// Format-change kinds that a request writes.
enum : uint16_t { kKindCjkFont = 1, kKindWesternFont = 4, kKindEffect = 7, kKindColour = 8, kKindStyle = 129,
                  kKindTracking = 132 };
constexpr uint16_t kKindColourCmyk = 1024;  // kind 1032: standard or CMYK colour
constexpr uint16_t kWhichShift = 2048;      // `which` in the top five bits of the kind unit
constexpr uint8_t kNoneColourValue = 248;   // 6-token kind 8: none record for which = value - 248

// A font in the table is written as its index in 3 units, any other as its full id in 5. The index
// is part of the stored text, so reordering a table would change the fonts of existing texts.
size_t PutTableFontToken(uint16_t* out, uint16_t kind, const uint32_t* table, size_t size, uint32_t fontId) {
  int index = FindFontIndex(table, size, fontId);
  if (index >= 0) return PutByteToken(out, kind, uint8_t(index));
  return PutLongToken(out, kind, fontId);
}
}  // namespace

size_t PutFontToken(uint16_t* out, uint32_t fontId) {
  return PutTableFontToken(out, kKindCjkFont, kCjkFontTable.data(), kCjkFontTable.size(), fontId);
}

size_t PutWesternFontToken(uint16_t* out, uint32_t fontId) {
  return PutTableFontToken(out, kKindWesternFont, kWesternFontTable.data(), kWesternFontTable.size(), fontId);
}

// The short form packs index, `which` and flag into one byte: index 3, which 2 and a set flag give
// 3 + 32 + 128 = 163. The index must therefore stay below 16. The long form keeps the whole flag
// word and the key.
size_t PutEffectToken(uint16_t* out, uint32_t key, uint16_t which, uint16_t flag) {
  int index = FindStandardEffect(key);
  // The byte form holds `which` in three bits.
  if (index >= 0 && which < 8) return PutByteToken(out, kKindEffect, uint8_t(index + 16 * which + (flag ? 128 : 0)));
  return PutWordLongToken(out, uint16_t(kKindEffect + kWhichShift * (which & 0x1F)), flag, key);
}

// The forms are tried from the shortest special case to the general one, and `out` needs room for
// up to 13 units. A result of 0 means nothing was written: `which` is outside 0..31, or it is a
// none colour with `which` above 7, whose value would not fit in the byte.
size_t PutColorRecordTokens(uint16_t* out, int which, const ColorRECORD& rec) {
  if (which < 0 || which > 31) return 0;
  const uint16_t e = uint16_t(kKindColour + kWhichShift * which);
  if (IsColorNone(rec)) return which < 8 ? PutByteToken(out, kKindColour, uint8_t(which + kNoneColourValue)) : 0;
  if (int index = FindStandardColor(rec); index >= 0) return PutWordToken(out, e + kKindColourCmyk, uint16_t(index));
  const uint16_t form = ColorForm(rec);
  const bool noCmy = rec.c == 0 && rec.m == 0 && rec.y == 0;
  const bool flatRgb = rec.r == rec.g && rec.g == rec.b;
  // With c, m and y all zero only the mode and k need storing. The added 1024 in the kind keeps
  // this token apart from the grey RGB one below, which has the same length.
  if (form == kColorFormCMYK && noCmy) return PutLongToken(out, e + kKindColourCmyk, rec.mode | (uint32_t(rec.k) << 16));
  if (form == kColorFormBoth && flatRgb && noCmy) return PutWordLongToken(out, e, rec.mode, rec.r | (uint32_t(rec.k) << 16));
  if (form == kColorFormRGB && flatRgb) return PutLongToken(out, e, rec.mode | (uint32_t(rec.r) << 16));
  // A style reference always takes the full 13-unit form, whatever its words hold.
  const bool all = form == kColorFormStyle;
  size_t n = 0;
  uint16_t* p = out + 2;
  // The payload is the kind, the mode, then three RGB words, four CMYK words or both. Both make a
  // count of 9 and a token of 13 units; RGB alone makes 5 and 9.
  p[n++] = e;
  p[n++] = rec.mode;
  if (all || !(rec.mode & 0x0100)) {
    p[n++] = rec.r;
    p[n++] = rec.g;
    p[n++] = rec.b;
  }
  if (form != kColorFormRGB) {
    p[n++] = rec.c;
    p[n++] = rec.m;
    p[n++] = rec.y;
    p[n++] = rec.k;
  }
  out[0] = kTokenColour;
  out[1] = uint16_t(n);
  p[n] = uint16_t(n);
  p[n + 1] = kTokenColour;
  return n + 4;
}

size_t PutStyleToken(uint16_t* out, uint32_t value) {
  if (value <= 0xFF) return PutByteToken(out, kKindStyle, uint8_t(value));
  if (value <= 0xFFFF) return PutWordToken(out, kKindStyle, uint16_t(value));
  return PutLongToken(out, kKindStyle, value);
}

size_t PutTrackingToken(uint16_t* out, int32_t value) {
  // Widened to 64 bits first, since negating the smallest 32-bit value would overflow.
  int64_t magnitude = value < 0 ? -int64_t(value) : value;
  // The limits are symmetric, so -128 takes the word form although it would fit in a signed byte.
  // Negative values are stored in two's complement: -5 becomes 0xFB here.
  if (magnitude <= 127) return PutByteToken(out, kKindTracking, uint8_t(value));
  if (magnitude <= 32767) return PutWordToken(out, kKindTracking, uint16_t(value));
  return PutLongToken(out, kKindTracking, uint32_t(value));
}

// The meaning of `value` and `extra` depends on the request. A result of 0 means that nothing was
// written, for an unknown request or a colour that cannot be encoded.
size_t EncodeFormatChange(uint16_t* out, uint32_t request, int32_t value, int32_t extra, const ColorRECORD* record) {
  const uint32_t v = uint32_t(value);
  switch (request) {
    case 1:
    case 2: return PutFontToken(out, v);
    case 4:
    case 5: return PutWesternFontToken(out, v);
    case 3:
    case 6:
    case 9:
    case 10:
    case 13:
    case 14:
    case 24:
    case 25: return PutLongToken(out, uint16_t(request), v);
    // `extra` carries two things: `which` in its low word and the flag in its high word.
    case 7: return PutEffectToken(out, v, uint16_t(extra), uint16_t(uint32_t(extra) >> 16));
    // For a colour, `value` is the `which` number and the colour itself comes from `record`, which
    // may be null for other requests.
    case 8: return record ? PutColorRecordTokens(out, value, *record) : 0;
    case 11:
    case 12: return PutLongPairToken(out, uint16_t(request), v, uint32_t(extra));
    case 129: return PutStyleToken(out, v);
    case 130: return PutByteToken(out, 130, 0);
    case 131: return PutWordLongToken(out, 131, uint16_t(value), uint32_t(extra));
    case 132: return PutTrackingToken(out, value);
    case 133:
    case 134: return PutByteToken(out, uint16_t(request), uint8_t(value));
    // The hot-text id travels in `extra`; `value` is not used.
    case kRequestHotTextMark: return PutLongToken(out, kHotTextMarkKind, uint32_t(extra));
    default:
      if (request >= 15 && request <= 23) return PutByteToken(out, uint16_t(request), uint8_t(value));
      return 0;
  }
}

const char* DescribeParaDamage(ParaDAMAGE damage) {
  switch (damage) {
    case ParaDAMAGE::kNone: return "no damage";
    case ParaDAMAGE::kAttributeCut: return "an attribute unit runs past the paragraph's attributes";
    case ParaDAMAGE::kTokenCut: return "a text token runs past the end of its paragraph";
    case ParaDAMAGE::kCountMismatch: return "a counted text token's two counts differ";
    case ParaDAMAGE::kCloseMismatch: return "a text token does not end with its own code";
    case ParaDAMAGE::kGroupUnclosed: return "a text group has no end";
  }
  return "damaged text";
}

const uint16_t* NextAttributeUnit(const uint16_t* p, const uint16_t* limit) {
  if (!p || p >= limit) return nullptr;
  const uint16_t a = *p;
  if (IsFormatToken(a)) return TextTokenEnd(p, limit);
  size_t room = size_t(limit - p);
  size_t units;
  // Units from 1024 up hold their own length in the top six bits: 2048 heads 3 units. Smaller ones
  // are followed by a count that leaves out these two units, so a count of 0 still moves on by 2.
  if (a >= 1024) {
    units = size_t(a / 1024) + 1;
  } else {
    if (room < 2) return nullptr;
    units = size_t(p[1]) + 2;
  }
  return units <= room ? p + units : nullptr;
}

namespace {

// One token of the text at p (which lies before limit), its form checked.
ParaDAMAGE CheckToken(const uint16_t* p, const uint16_t* limit, const uint16_t** next) {
  const uint16_t code = *p;
  const uint16_t* end = TextTokenEnd(p, limit);
  if (!end) return IsGroupToken(code) ? ParaDAMAGE::kGroupUnclosed : ParaDAMAGE::kTokenCut;
  *next = end;
  if (code >= kGroupEnd || IsGroupToken(code)) return ParaDAMAGE::kNone;
  size_t units = size_t(end - p);
  if (IsCountedToken(code)) {
    // PrevTextToken starts from these last two units, so a mismatch would send a backward walk to
    // a different place than the forward one.
    if (end[-1] != code || end[-2] != p[1]) return ParaDAMAGE::kCountMismatch;
  } else if (units > 1 && end[-1] != code) {
    return ParaDAMAGE::kCloseMismatch;
  }
  return ParaDAMAGE::kNone;
}

}  // namespace

// The attributes lie directly before the text, and each part is checked against its own end, so a
// token may not run from one into the other. The first damage found is returned.
ParaDAMAGE ValidateParagraphUnits(const uint16_t* units, size_t attributeCount, size_t textLength) {
  const uint16_t* attributesEnd = units + attributeCount;
  for (const uint16_t* p = units; p < attributesEnd;) {
    if (IsFormatToken(*p)) {
      const uint16_t* next = nullptr;
      // A token cut off here has run out of the attributes, not the text, so it is reported as
      // attribute damage.
      if (ParaDAMAGE d = CheckToken(p, attributesEnd, &next); d != ParaDAMAGE::kNone)
        return d == ParaDAMAGE::kTokenCut ? ParaDAMAGE::kAttributeCut : d;
      p = next;
      continue;
    }
    p = NextAttributeUnit(p, attributesEnd);
    if (!p) return ParaDAMAGE::kAttributeCut;
  }
  const uint16_t* textEnd = attributesEnd + textLength;
  for (const uint16_t* p = attributesEnd; p < textEnd;) {
    const uint16_t* next = nullptr;
    if (ParaDAMAGE d = CheckToken(p, textEnd, &next); d != ParaDAMAGE::kNone) return d;
    p = next;
  }
  return ParaDAMAGE::kNone;
}

// Colours are exchanged without changing any token's length, so positions in the text stay valid.
// Returns how many tokens changed; a token cut off by `to` ends the walk, and changes made before
// it remain.
int ReplaceColorInUnits(uint16_t* from, const uint16_t* to, uint32_t styleId, const ColorRECORD& record) {
  constexpr size_t kFullColourUnits = 13;
  constexpr uint16_t kKindMask = kWhichShift - 1;
  int changed = 0;
  for (uint16_t* p = from; p && p < to;) {
    const uint16_t code = *p;
    // Groups are entered rather than skipped: their units hold tokens of their own.
    if (code == kGroupPhonetic) {
      p += 1;
      continue;
    }
    if (code == kGroupAnnotation || code == kGroupItem || code == kGroupField) {
      // Steps over the opening unit and the one after it, but not past `to` when the opener is the
      // last unit.
      p += std::min<ptrdiff_t>(2, to - p);
      continue;
    }
    const uint16_t* end = TextTokenEnd(p, to);
    if (!end) break;
    // Only the full form is looked at, which is the one PutColorRecordTokens uses for style
    // references. The mask removes `which`, so each colour slot is covered, while kind 1032 keeps
    // its 1024 bit and does not match.
    if (code == kTokenColour && size_t(end - p) == kFullColourUnits && p[1] == 9 && (p[2] & kKindMask) == kKindColour) {
      ColorRECORD rec = ColorRecordFromWords(p + 3);
      const ColorRECORD before = rec;
      ColorRecordReplace(styleId, &rec, record);
      if (!(rec == before)) {
        // The record's words follow the code, count and kind units, so they start at p + 3; the
        // closing count and code stay untouched.
        const auto words = ColorRecordWords(rec);
        std::copy(words.begin(), words.end(), p + 3);
        ++changed;
      }
    }
    p += end - p;
  }
  return changed;
}
