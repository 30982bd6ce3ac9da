#pragma once
// Rich text as 16-bit text units: units of 32 and above are characters (UCS-2), units below 32
// are control characters or the first unit of a control token whose length follows from its
// code. Paragraphs are stored unit for unit in title files, so every length rule here binds
// stored data.
//
// Token forms (c the code, n the payload count of the counted forms):
//   0-3, 5 [c]                          empty units (the forward walker clears 1-3 and 5)
//   4      [4] units [5]                 phonetic group, ended by the first 5
//   6      [6][kind + 256 value][6]      format change, 8-bit value
//   7      [7][kind][value][7]           format change, 16-bit value
//   8      [8][kind][lo][hi][8]          format change, 32-bit value
//   9      [9][kind][v16][lo][hi][9]     format change, 16- and 32-bit value
//   10     [10][kind][alo][ahi][blo][bhi][10]
//   11     [11][n][n units][n][11]       format change with a colour record
//   12     [12][kind][code][12]          phonetic annotation of the next character
//   13     [13][3 units][13]             mark
//   14, 18 [c][n][n units][n][c]         counted mark; inline object
//   15, 19, 20 [c][sub-kind] units [21]  groups, ended by the first 21
//   16     [16][x][16]                   field hook
//   17     [17][2 units][17]             mark
// A counted token stores n twice so that it can be walked in both directions.
//
// Every walker here takes a limit and never reads at or past it (or below it, walking back): a
// token's length comes from its own units, and stored units are outside data.

#include <cstddef>
#include <cstdint>

#include "text/colour_record.h"

enum TextCODE : uint16_t {
  kUnitEmpty = 0,
  kGroupPhonetic = 4,
  kGroupPhoneticEnd = 5,
  kTokenByte = 6,
  kTokenWord = 7,
  kTokenLong = 8,
  kTokenWordLong = 9,
  kTokenLongPair = 10,
  kTokenColour = 11,
  kTokenPhonetic = 12,
  kTokenMark = 13,
  kTokenCountedMark = 14,
  kGroupAnnotation = 15,
  kTokenFieldHook = 16,
  kTokenClassMark = 17,
  kTokenInlineObject = 18,
  kGroupItem = 19,
  kGroupField = 20,
  kGroupEnd = 21,
  kGroupSeparator = 22,
  kUnitLineBreak = 24,
  kUnitEndOfText = 25,
  kUnitFill = 28,
  kUnitTab = 29,
  kFirstCharacterUnit = 32,
};

constexpr bool IsFormatToken(uint16_t u) { return u >= kTokenByte && u <= kTokenColour; }
constexpr bool IsCountedToken(uint16_t u) { return u == kTokenColour || u == kTokenCountedMark || u == kTokenInlineObject; }
constexpr bool IsGroupToken(uint16_t u) {
  return u == kGroupPhonetic || u == kGroupAnnotation || u == kGroupItem || u == kGroupField;
}

// The longest format token EncodeFormatChange writes (the full colour token).
constexpr size_t kMaxFormatTokenUnits = 13;
// The kind unit of a hot-text mark: kind 133 with attribute number 31 in the top five bits.
constexpr uint16_t kHotTextMarkKind = 133 + 31 * 2048;
// EncodeFormatChange's request for a hot-text mark.
constexpr uint32_t kRequestHotTextMark = 133 + 0x10000000;

// Past the token that starts at p, or null when it does not end before `limit` (or p is null
// or at the limit). Reads only; clears nothing.
const uint16_t* TextTokenEnd(const uint16_t* p, const uint16_t* limit);
// The forward walker: as TextTokenEnd, and a unit 1, 2, 3 or 5 met here is overwritten with 0.
uint16_t* NextTextToken(uint16_t* p, const uint16_t* limit);
// The start of the token that ends just before p, or null when finding it would step below
// `first` (the start of the units).
const uint16_t* PrevTextToken(const uint16_t* p, const uint16_t* first);

// Step over consecutive tokens of a kind, never past the limit.
const uint16_t* SkipFormatTokens(const uint16_t* from, const uint16_t* limit);       // 6-11
const uint16_t* SkipFormatTokensBack(const uint16_t* from, const uint16_t* first);   // 6-11
const uint16_t* SkipLayoutTokens(const uint16_t* from, const uint16_t* limit);       // 6-15
const uint16_t* SkipAnnotationMarks(const uint16_t* from, const uint16_t* limit);    // 12-15
// Back over tokens 6-14 and whole 15-groups; stops at any other 21-group.
const uint16_t* SkipTokensBack(const uint16_t* from, const uint16_t* first);
// Back over tokens 12-14 and whole 15-groups.
const uint16_t* SkipAnnotationTokensBack(const uint16_t* from, const uint16_t* first);

// 32-bit values inside groups, as two units of 32 and above, low first. The encoding reaches
// kGroupValueMin..kGroupValueMax; values outside are clamped to it.
constexpr int32_t kGroupValueMin = -0x7FE00000;
constexpr int32_t kGroupValueMax = 0x7FE003FF;
void EncodeGroupValue(int32_t value, uint16_t out[2]);
// Units that no writer makes (above the range) are clamped the same way.
int32_t DecodeGroupValue(const uint16_t in[2]);

// Token writers: one token at `out`, answering its length in units.
size_t PutByteToken(uint16_t* out, uint16_t kind, uint8_t value);
size_t PutWordToken(uint16_t* out, uint16_t kind, uint16_t value);
size_t PutLongToken(uint16_t* out, uint16_t kind, uint32_t value);
size_t PutWordLongToken(uint16_t* out, uint16_t kind, uint16_t value16, uint32_t value32);
size_t PutLongPairToken(uint16_t* out, uint16_t kind, uint32_t a, uint32_t b);
size_t PutFontToken(uint16_t* out, uint32_t fontId);
size_t PutWesternFontToken(uint16_t* out, uint32_t fontId);
// which: low 16 bits of extra; flag: high 16 bits.
size_t PutEffectToken(uint16_t* out, uint32_t key, uint16_t which, uint16_t flag);
size_t PutColorRecordTokens(uint16_t* out, int which, const ColorRECORD& record);
size_t PutStyleToken(uint16_t* out, uint32_t value);
size_t PutTrackingToken(uint16_t* out, int32_t value);
// Writes the tokens of one format request (at most kMaxFormatTokenUnits units); 0 when the
// request is unknown or 0. For request 8, `record` is the colour record (null writes nothing).
size_t EncodeFormatChange(uint16_t* out, uint32_t request, int32_t value, int32_t extra,
                          const ColorRECORD* record = nullptr);

// In every full colour token ([11][9][kind 8][8 record words][9][11]) between from and to,
// inside groups too, a reference to the colour style `styleId` becomes `record`
// (ColorRecordReplace). Answers the tokens changed. Used by the authoring side.
int ReplaceColorInUnits(uint16_t* from, const uint16_t* to, uint32_t styleId, const ColorRECORD& record);

// What is wrong with a paragraph's units, as ValidateParagraphUnits finds it.
enum class ParaDAMAGE {
  kNone,
  kAttributeCut,    // an attribute unit's values run past the attribute area
  kTokenCut,        // a token runs past the end of the text (a counted token's count too large)
  kCountMismatch,   // a counted token's second count or closing code differs from its opening
  kCloseMismatch,   // a fixed-length token does not end with its own code
  kGroupUnclosed,   // a group without its closing unit
};
const char* DescribeParaDamage(ParaDAMAGE damage);

// Checks that every attribute unit and every token lies inside its area and is closed as its
// form says, so that bounded walks over the paragraph give the same tokens forward and back.
ParaDAMAGE ValidateParagraphUnits(const uint16_t* units, size_t attributeCount, size_t textLength);
// The attribute units' walk: past the attribute unit at p, or null when it runs past the limit.
const uint16_t* NextAttributeUnit(const uint16_t* p, const uint16_t* limit);
