#pragma once
// Typesetting classes of characters and the tables read between two neighbours: where a line
// may break, which of the format's spacing kinds sits between them, and the size code of a
// line's ink extents. The tables are data, kept here in one place.

#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/gdi/vectorfont.h"
#include "text/formats.h"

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

// ---- Spacing between neighbours and its distribution over a line ----

class TypesetSTATUS;

// The spacing of one pair of adjacent items, in layout units: [0] the normal spacing; [1]-[5]
// shrink by priority level (each <= 0); [6]-[10] stretch by level (each >= 0); [11] fill count;
// [12], [13] the two inter-character weights. A line's running sums have the same shape, with
// [0] the width so far.
constexpr size_t kSpacingValues = 14;
using SpacingRECORD = std::array<int32_t, kSpacingValues>;
constexpr size_t kFirstShrink = 1, kFirstStretch = 6, kSpacingLevels = 5, kFillCount = 11, kFirstWeight = 12,
                 kSecondWeight = 13;

// One character or inline item while a line is measured.
struct MeasuredITEM {
  uint8_t cls = 0;
  int32_t advance = 0;
  int32_t annotationSize = 0;  // the font size of its annotation, 0 without one
  int32_t leftOverhang = 0, rightOverhang = 0;
  int32_t above = 0, below = 0;
  int32_t gaps = 0;    // inner gaps of a combined group (0 for one character)
  int32_t spread = 0;  // the annotation's excess spread between a group's characters
};

// The spacing record between a (before) and b. `format` is the typesetting state's current
// format, whose SpacingLow/High hold shrink and stretch relative to Spacing; `widthSize` the
// width size of the text.
void AdjacentRunSpacing(SpacingRECORD* out, const ParaFORMAT& format, int spacingTable, int32_t widthSize,
                        const MeasuredITEM& a, const MeasuredITEM& b);
// The normal spacing of a pair of classes after an item of advance `previousAdvance`, and in
// `minimum` the least it may shrink to (the normal spacing with every shrink level used).
int32_t PairSpacingWithMin(int32_t* minimum, const ParaFORMAT& format, int spacingTable, int32_t widthSize,
                           int32_t previousAdvance, uint8_t left, uint8_t right);
// Adds a pair's record into the line sums and the advance of the item after it into the width;
// answers the new width.
int32_t AddSpacingRecord(SpacingRECORD* sums, const SpacingRECORD& pair, int32_t advance);

// Distribution levels: 0-4 stretch levels, 5 through fills (or nothing), 6 and 7 the first and
// second inter-character weights, 8-12 shrink levels, 13 nothing can shrink enough.
constexpr int kLevelFill = 5, kLevelFirstWeight = 6, kLevelSecondWeight = 7, kLevelFirstShrink = 8,
              kLevelNoShrink = 13;
// The level that takes up the slack d (free space, negative when the line is too wide). d comes
// back as what is left to share at that level once every level before it is used in full;
// `levelTotal` is that level's total over the line.
int ChooseDistributionLevel(const SpacingRECORD& sums, int32_t* slack, int32_t* levelTotal);

// Spreads a justified line's slack at its distribution level, gap by gap, as the line is walked.
class LineJUSTIFY {
 public:
  LineJUSTIFY() = default;
  // From a line record's alignment byte, slack and level total; inactive unless justified.
  LineJUSTIFY(uint8_t alignment, int32_t slack, int32_t levelTotal);
  bool Active() const { return active_; }
  int Level() const { return level_; }
  // What justification adds to the normal spacing [0] before a glyph whose pair record is given.
  int32_t Before(const SpacingRECORD& pair);
  // The width a fill unit takes (its share of a line distributed through its fills).
  int32_t Fill();

 private:
  int32_t Share(int32_t weight);
  bool active_ = false;
  int level_ = 0;
  int64_t amount_ = 0, weight_ = 0;
};

// The end squeeze noted at a break after a character of class `cls` and advance `advance`: a full
// stop's own blank half is taken up (spacing tables 4-7) or given back (table 3, with nothing after).
int32_t PunctuationSqueeze(uint8_t cls, int32_t advance, int spacingTable, bool nothingFollows);

// The annotation of the next character or group, read ahead by SkipAnnotationTokens: a phonetic
// token 12 gives its kind and code, an annotation group 15 its texts (sub-kind 256 the first text,
// set above, 257 the second, set below) or a placement flag (sub-kinds 32-40, bits 0-8).
struct AnnotationSTATE {
  uint8_t kind = 0;  // 1 pinyin, 2 bopomofo beside, 3 bopomofo above, 4 table code above, 5 below
  uint16_t code = 0;
  const uint16_t* above = nullptr;
  const uint16_t* aboveEnd = nullptr;
  const uint16_t* below = nullptr;
  const uint16_t* belowEnd = nullptr;
  uint32_t placement = 0;
  bool HasTexts() const { return above || below; }
  bool Pending() const { return kind != 0 || HasTexts(); }
};
constexpr uint16_t kAnnotationFirstText = 256, kAnnotationSecondText = 257;
constexpr uint16_t kAnnotationFirstPlacement = 32, kAnnotationLastPlacement = 40;
// Applies the format tokens and reads the annotation tokens (12-15) from p; answers the position
// after them (p itself when none starts there).
const uint16_t* SkipAnnotationTokens(const uint16_t* p, const uint16_t* limit, TypesetSTATUS& state,
                                     AnnotationSTATE* annotation);
// The automatic annotation of a character with no explicit one: for an ideograph (U+4E00-U+9FA5)
// the format's kind, and for pinyin its code by context; other characters keep the kind only above
// U+2FFF and in U+2010-U+20FF, with no code. Answers the annotation class 12 where it applies
// (pinyin on an ideograph, or annotation texts), else 0.
uint8_t ApplyAutomaticAnnotation(AnnotationSTATE* annotation, uint8_t automaticKind, const uint16_t* p,
                                 const uint16_t* text, const uint16_t* end);

// The width an annotation adds inside its base item, with the item's annotation size, overhangs
// and extents set. Phonetic measuring plugs in here; without it annotations take no room.
using AnnotationMeasureFN = int32_t (*)(const TypesetSTATUS& state, const AnnotationSTATE& annotation,
                                        MeasuredITEM* item);
void SetAnnotationMeasure(AnnotationMeasureFN measure);
int32_t MeasureAnnotationHook(const TypesetSTATUS& state, const AnnotationSTATE& annotation, MeasuredITEM* item);
// The phonetic code of the ideograph at p read in its context (pinyin tables plug in here; 0 without).
using PhoneticLookupFN = uint16_t (*)(const uint16_t* p, const uint16_t* text, const uint16_t* end);
void SetPhoneticLookup(PhoneticLookupFN lookup);

// Spacing values of a run measured on its own: the spacing of kinds 0-4 in layout units, except
// [3], the space factor (2.14) a space's advance is measured with.
using SpacingVALUES = std::array<int32_t, kSpacingKinds>;
// The spacing of a pair: the value of its kind (none for kind 9), plus the language adjustment of
// spacing tables 4-7 of the width size.
int32_t ClassPairSpacing(const SpacingVALUES& values, uint8_t left, uint8_t right, int spacingTable, int32_t widthSize);
// The same as a 2.14 factor of `factor` (values in 2.14 too; the adjustment added as 1024 per sixteenth).
int32_t ClassPairSpacingFixed(int32_t factor, const SpacingVALUES& values, uint8_t left, uint8_t right, int spacingTable);
// Width of the characters from `units` up to the first unit below 32 (or `end`): advances, pair
// spacing, kerning (when asked) and the end squeeze of the last character; `tightPairs`, when
// given, counts the pairs of spacing kind 0 or 2.
int32_t MeasureTextUnits(const uint16_t* units, const uint16_t* end, const TextATTRIBUTES& attributes,
                         const SpacingVALUES& values, bool kerning, uint32_t optionWord, int spacingTable = 0,
                         int32_t* tightPairs = nullptr);
// Each of five metric values plus `offset`, times `factor` (2.14).
void ScaleMetricBlock(int32_t out[5], const int32_t values[5], int32_t factor, int32_t offset);

// What ended a line being built.
enum LineRESULT : int {
  kLineResultNoRoom = 0,     // the span has no room
  kLineResultNothingFits = 1,
  kLineResultBreak = 2,
  kLineResultFloating = 3,   // a floating object (a record of its own, or the line ends before it)
  kLineResultTab = 4,        // a tab piece ends at a tab to a stop
  kLineResultForced = 5,
  kLineResultParagraph = 6,
};

// The class of the character at p in its context: ',' and '.' between two digits, and '\''
// between two letters, count as digits; an opening bracket before a split group or a formula
// field opens it (class 19) and a closing one after such a group closes it (class 20). Format
// tokens are skipped on both sides; `preceded` tells whether a unit of the line comes before p.
uint8_t ContextCharClass(const uint16_t* p, const uint16_t* text, const uint16_t* end, bool preceded,
                         uint32_t optionWord);
