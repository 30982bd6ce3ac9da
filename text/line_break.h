#pragma once
// Typesetting classes of characters and the tables read between two neighbours: where a line
// may break, which of the format's spacing kinds sits between them, and the size code of a
// line's ink extents. The tables are data, kept here in one place.

#include <cstdint>

// Character classes (bits 0-4 of a class byte; bit 6 marks the ideographic or full-width form).
enum CharCLASS : uint8_t {
  kClassControl = 0,
  kClassOpening = 1,
  kClassClosing = 2,
  kClassNoStart = 3,       // small kana and marks that may not start a line
  kClassExclamation = 4,
  kClassMiddleDot = 5,
  kClassFullStop = 6,
  kClassDash = 7,
  kClassPrefix = 8,
  kClassSuffix = 9,
  kClassOtherSpace = 10,
  kClassAnnotated = 12,
  kClassKana = 13,
  kClassIdeograph = 14,
  kClassDigit = 15,
  kClassSpace = 17,
  kClassLatin = 18,
  kClassGroupOpen = 19,
  kClassGroupClose = 20,
  kClassSymbol = 21,
  kClassWideExclamation = 22,
  kClassFill = 23,         // fill unit 28 and tab 29
  kClassFormula = 24,
  kClassSplitGroup = 25,
  kClassInline = 26,
};
constexpr uint8_t kClassWideBit = 0x40;
constexpr uint8_t ClassOf(uint8_t classByte) { return classByte & 0x1F; }

// The option word of a format: its LayoutFlags exclusive-or this value.
constexpr uint32_t kClassOptionFlip = 0x2B000000;
constexpr uint32_t ClassOptionWord(uint32_t layoutFlags) { return layoutFlags ^ kClassOptionFlip; }

// The class byte of a code point under an option word.
uint8_t CharClassOf(uint32_t code, uint32_t optionWord);

// Break kinds (bits 0-1 of the break table): 0 no break, 1 break, 2 break only next to a token
// or control unit (and a word boundary inside split groups); bit 2 the first justification weight.
enum BreakKIND : uint8_t { kNoBreak = 0, kBreak = 1, kBreakNextToToken = 2 };
constexpr uint8_t kBreakFirstWeight = 4;
// The break-table byte for a pair (0x40 bits ignored; rows and columns 0-31).
uint8_t BreakTableEntry(uint8_t before, uint8_t after);

// The spacing kind 0-4 between two classes, or 9 for none (classes above 22 count as 14; kind
// 1 becomes 0 between two ideographic forms).
constexpr int kNoSpacingKind = 9;
int PairSpacingKind(uint8_t left, uint8_t right);

// A language adjustment of spacing tables 4-7 in 1/16 of the width size (0 for other tables).
int LanguageAdjustment(int table, uint8_t left, uint8_t right);

// Whether a class has a blank of its own that takes an annotation's overhang.
bool IsOverhangClass(uint8_t c);

// Size code of a line extent `value` in steps of `step` (1/32 of the line width); 255 = no limit.
uint8_t EncodeSizeCode(int32_t value, int32_t step);
int64_t DecodeSizeCode(uint8_t code, int32_t step);

// The vertical-text character map chosen by LayoutFlags bits 16-18 (codes without a mapping
// come back unchanged).
uint32_t VerticalFormOf(uint32_t code, int map);
