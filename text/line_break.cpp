/*
 * Turns a code point and a format's option word into a class byte, then uses the class bytes of
 * two neighbours as row and column of tables that tell whether a line may break between them and
 * what spacing they get. Class values come from sorted runs or parity rules; some depend on the
 * option word and are settled before the byte is returned. The pair tables are written as digit
 * strings, unpacked once on the first lookup and constant afterwards, so the lookups need no setup
 * call. The size codes and the vertical form map stand apart and share no state with the classes.
 */
#include "text/line_break.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// A run of code points sharing one class value. Values of 81 and above are optional classes
// settled by the option word.
struct ClassRUN {
  // Both ends are inclusive, and 16 bits suffice because CharClassOf answers code points above
  // U+FFFF without a table.
  uint16_t first, last;
  uint8_t value;
};
// An optional value does not fit the five class bits: 81 masked with 0x1F would read as 17, a
// space. It has to pass through SettleOptional before it becomes part of a class byte.
constexpr uint8_t kFirstOptionalValue = 81;
constexpr uint8_t kColonOptionalValue = 86;  // from here on option bit 20 makes them middle dots
// Values 81 to 89 thus read bits 21 to 29, just above the colon bit 20.
constexpr int kOptionBase = 60;              // optional value v reads option bit v - 60
constexpr uint32_t kOptionColonsAsDots = 1u << 20;

// Runs must stay in ascending order without overlap, since LookUp searches them by bisection. This
// table has no gaps, so its fallback class is not reached.
constexpr ClassRUN kLatinRuns[] = {  // 0000-00FF
    {0x00, 0x1F, 0},  {0x20, 0x20, 17}, {0x21, 0x21, 4},  {0x22, 0x23, 21}, {0x24, 0x24, 8},  {0x25, 0x25, 9},
    {0x26, 0x27, 21}, {0x28, 0x28, 1},  {0x29, 0x29, 2},  {0x2A, 0x2B, 21}, {0x2C, 0x2C, 81}, {0x2D, 0x2D, 21},
    {0x2E, 0x2E, 84}, {0x2F, 0x2F, 21}, {0x30, 0x39, 15}, {0x3A, 0x3A, 86}, {0x3B, 0x3B, 88}, {0x3C, 0x3E, 21},
    {0x3F, 0x3F, 4},  {0x40, 0x40, 21}, {0x41, 0x5A, 18}, {0x5B, 0x5B, 1},  {0x5C, 0x5C, 21}, {0x5D, 0x5D, 2},
    {0x5E, 0x60, 21}, {0x61, 0x7A, 18}, {0x7B, 0x7B, 1},  {0x7C, 0x7C, 21}, {0x7D, 0x7D, 2},  {0x7E, 0x88, 21},
    {0x89, 0x89, 9},  {0x8A, 0x90, 21}, {0x91, 0x91, 1},  {0x92, 0x92, 2},  {0x93, 0x93, 1},  {0x94, 0x94, 2},
    {0x95, 0x95, 5},  {0x96, 0x96, 21}, {0x97, 0x97, 7},  {0x98, 0x9E, 21}, {0x9F, 0x9F, 18}, {0xA0, 0xA1, 21},
    {0xA2, 0xA2, 8},  {0xA3, 0xA3, 9},  {0xA4, 0xA4, 21}, {0xA5, 0xA5, 8},  {0xA6, 0xAF, 21}, {0xB0, 0xB0, 9},
    {0xB1, 0xBF, 21}, {0xC0, 0xD6, 18}, {0xD7, 0xD7, 21}, {0xD8, 0xF6, 18}, {0xF7, 0xF7, 21}, {0xF8, 0xFF, 18},
};
constexpr ClassRUN kPunctuationRuns[] = {  // 2000-204F
    {0x2000, 0x2006, 10}, {0x2007, 0x2008, 17}, {0x2009, 0x200F, 10}, {0x2010, 0x2013, 14}, {0x2014, 0x2015, 7},
    {0x2016, 0x2017, 14}, {0x2018, 0x2018, 1},  {0x2019, 0x201A, 2},  {0x201B, 0x201C, 1},  {0x201D, 0x201E, 2},
    {0x201F, 0x201F, 1},  {0x2020, 0x2023, 14}, {0x2024, 0x2026, 7},  {0x2027, 0x202F, 14}, {0x2030, 0x2033, 9},
    {0x2034, 0x203B, 14}, {0x203C, 0x203C, 3},  {0x203D, 0x2043, 14}, {0x2044, 0x2044, 3},  {0x2045, 0x204F, 14},
};
// 3041-3049 is a deliberate gap: CharClassOf must answer those codes first, or LookUp would give
// them the fallback ideograph class.
constexpr ClassRUN kCjkPunctuationRuns[] = {  // 3000-309F (3041-3049 by parity, below)
    {0x3000, 0x3000, 10}, {0x3001, 0x3001, 83}, {0x3002, 0x3002, 6},  {0x3003, 0x3004, 14}, {0x3005, 0x3005, 3},
    {0x3006, 0x3007, 14}, {0x3008, 0x3008, 1},  {0x3009, 0x3009, 2},  {0x300A, 0x300A, 1},  {0x300B, 0x300B, 2},
    {0x300C, 0x300C, 1},  {0x300D, 0x300D, 2},  {0x300E, 0x300E, 1},  {0x300F, 0x300F, 2},  {0x3010, 0x3010, 1},
    {0x3011, 0x3011, 2},  {0x3012, 0x3013, 14}, {0x3014, 0x3014, 1},  {0x3015, 0x3015, 2},  {0x3016, 0x3016, 1},
    {0x3017, 0x3017, 2},  {0x3018, 0x3018, 1},  {0x3019, 0x3019, 2},  {0x301A, 0x301A, 1},  {0x301B, 0x301B, 2},
    {0x301C, 0x301C, 3},  {0x301D, 0x301D, 1},  {0x301E, 0x301F, 2},  {0x3020, 0x303F, 14}, {0x3040, 0x3040, 13},
    {0x304A, 0x3062, 13}, {0x3063, 0x3063, 3},  {0x3064, 0x3082, 13}, {0x3083, 0x3083, 3},  {0x3084, 0x3084, 13},
    {0x3085, 0x3085, 3},  {0x3086, 0x3086, 13}, {0x3087, 0x3087, 3},  {0x3088, 0x308D, 13}, {0x308E, 0x308E, 3},
    {0x308F, 0x309C, 13}, {0x309D, 0x309E, 3},  {0x309F, 0x309F, 13},
};
constexpr ClassRUN kKatakanaRuns[] = {  // 30A0-30F3 (30A1-30A9 by parity, below)
    {0x30A0, 0x30A0, 13}, {0x30AA, 0x30C2, 13}, {0x30C3, 0x30C3, 3},  {0x30C4, 0x30E2, 13}, {0x30E3, 0x30E3, 3},
    {0x30E4, 0x30E4, 13}, {0x30E5, 0x30E5, 3},  {0x30E6, 0x30E6, 13}, {0x30E7, 0x30E7, 3},  {0x30E8, 0x30ED, 13},
    {0x30EE, 0x30EE, 3},  {0x30EF, 0x30F3, 13},
};
// The result of this table and of kSmallFormRuns is used without SettleOptional, so neither may
// hold values of 81 or above.
constexpr ClassRUN kKatakanaTailRuns[] = {  // 30F4-30FF
    {0x30F4, 0x30F4, 14}, {0x30F5, 0x30F6, 3}, {0x30F7, 0x30FA, 14},
    {0x30FB, 0x30FB, 5},  {0x30FC, 0x30FE, 3}, {0x30FF, 0x30FF, 14},
};
constexpr ClassRUN kSmallFormRuns[] = {  // FE20-FE6F (FE35-FE44 by parity, below)
    {0xFE20, 0xFE34, 14}, {0xFE45, 0xFE4F, 14}, {0xFE50, 0xFE51, 2}, {0xFE52, 0xFE52, 6}, {0xFE53, 0xFE53, 14},
    {0xFE54, 0xFE55, 2},  {0xFE56, 0xFE57, 22}, {0xFE58, 0xFE58, 14}, {0xFE59, 0xFE59, 1}, {0xFE5A, 0xFE5A, 2},
    {0xFE5B, 0xFE5B, 1},  {0xFE5C, 0xFE5C, 2},  {0xFE5D, 0xFE5D, 1},  {0xFE5E, 0xFE5E, 2}, {0xFE5F, 0xFE6F, 14},
};
// The full-width comma, stop, colon and semicolon have optional values of their own, so each is
// switched by a different bit from its ASCII form. Full-width digits and letters count as
// ideographs (14), so a comma between two full-width digits does not become a digit in
// ContextCharClass.
constexpr ClassRUN kFullWidthRuns[] = {  // FF00-FFFF
    {0xFF00, 0xFF00, 14}, {0xFF01, 0xFF01, 22}, {0xFF02, 0xFF03, 14}, {0xFF04, 0xFF04, 8},  {0xFF05, 0xFF05, 9},
    {0xFF06, 0xFF07, 14}, {0xFF08, 0xFF08, 1},  {0xFF09, 0xFF09, 2},  {0xFF0A, 0xFF0B, 14}, {0xFF0C, 0xFF0C, 82},
    {0xFF0D, 0xFF0D, 14}, {0xFF0E, 0xFF0E, 85}, {0xFF0F, 0xFF19, 14}, {0xFF1A, 0xFF1A, 87}, {0xFF1B, 0xFF1B, 89},
    {0xFF1C, 0xFF1E, 14}, {0xFF1F, 0xFF1F, 22}, {0xFF20, 0xFF3A, 14}, {0xFF3B, 0xFF3B, 1},  {0xFF3C, 0xFF3C, 14},
    {0xFF3D, 0xFF3D, 2},  {0xFF3E, 0xFF5A, 14}, {0xFF5B, 0xFF5B, 1},  {0xFF5C, 0xFF5C, 14}, {0xFF5D, 0xFF5D, 2},
    {0xFF5E, 0xFF61, 14}, {0xFF62, 0xFF62, 1},  {0xFF63, 0xFF63, 2},  {0xFF64, 0xFFDF, 14}, {0xFFE0, 0xFFE0, 9},
    {0xFFE1, 0xFFE1, 8},  {0xFFE2, 0xFFE4, 14}, {0xFFE5, 0xFFE6, 8},  {0xFFE7, 0xFFFF, 14},
};

template <size_t N>
uint8_t LookUp(const ClassRUN (&runs)[N], uint32_t code, uint8_t otherwise) {
  const ClassRUN* end = runs + N;
  // Finds the first run starting after the code; the run before it is the only one that can hold
  // it. For 0x2B in the Latin table that is the run at 0x2C, and stepping back gives 0x2A-0x2B,
  // value 21.
  const ClassRUN* r = std::upper_bound(runs, end, code, [](uint32_t c, const ClassRUN& x) { return c < x.first; });
  // The code lies before the first run, and stepping back would leave the array.
  if (r == runs) return otherwise;
  --r;
  // A code past the end of its candidate run has fallen into a gap.
  return code <= r->last ? r->value : otherwise;
}

uint8_t SettleOptional(uint8_t v, uint32_t w) {
  if (v < kFirstOptionalValue) return v;
  // The colon bit is tested first and overrides the individual bits of values 86 to 89.
  if (v >= kColonOptionalValue && (w & kOptionColonsAsDots)) return kClassMiddleDot;
  // With layout flags 0 the option word is 0x2B000000, bits 24, 25, 27 and 29. The ASCII stop (84,
  // bit 24) then becomes a full stop, while the ASCII comma (81, bit 21) becomes closing
  // punctuation.
  return (w >> (v - kOptionBase)) & 1 ? kClassFullStop : kClassClosing;
}

// Tabled values get the wide bit from U+2000 on.
uint8_t Tabled(uint8_t v, uint32_t code, uint32_t w) {
  v = SettleOptional(v, w);
  return code >= 0x2000 ? uint8_t(v | kClassWideBit) : v;
}

// Break kinds as hexadecimal digits, row = class before, column = class after.
constexpr const char* kBreakRows[32] = {
    "eeeeeeeeeeeeeeeeeeeeee33eeee5333", "e0000000000000000400000100000000", "01000001111111111511000111100000",
    "01040005551555555555000155500000", "01000001111111111511000111100000", "01000001111111111511000111100000",
    "01000001111111111511000111100000", "01040000551555555555000155500000", "01040005551555505555500155500000",
    "01040005551555555555000155500000", "01000001111111111511000111100000", "01040005551055555555000155500000",
    "01040005551550555555000155500000", "01040005551555555555000155500000", "01040005551555555555000155500000",
    "01000005501555501501000155500000", "01000005541555510501000155500000", "05444445555555555545000155500000",
    "01000005551555500521000155500000", "01444440000000000404404100000000", "01040005551555544545400155500000",
    "01000005551555500511010155500000", "01000001111111111511000110000000", "01111111111111111111111111100000",
    "01040005551555555555000155500000", "01040005551555555555000155500000", "01040005551555555555000155500000",
    "01111111110000011111111001101111", "11000001111111100100000000020004", "21211000011011111102000421211010",
    "01101111110000011111111001101111", "11000001111111100110111911000001",
};

// Spacing kinds, row = left class 0-22, column = right class 0-23.
constexpr const char* kSpacingRows[23] = {
    "551555555555000155500000", "011111111100000111111110", "011011111100000111111110", "010000000002000421211000",
    "011011111102000421211010", "011011111100000111111110", "011011111100000111111110", "011011191100000111111110",
    "011011111100000111111110", "011011111100000111111110", "000000000000000111101100", "000000000000222000220000",
    "000000000002000420200000", "000000000002000420200000", "000000000002000420200000", "011111111110444141141110",
    "011111111110222411121110", "011111111110000111111110", "011111111112222111121110", "011111111110000111111110",
    "011111111102000421211010", "011111111110000111121110", "011011111102100421211010",
};

// Takes lowercase digits only. In the break table '5' is a break (1) plus the first weight (4),
// and '4' is that weight with no break.
constexpr uint8_t HexDigit(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); }

struct PairTABLES {
  std::array<std::array<uint8_t, 32>, 32> breaks{};
  // Only 23 rows: a left class above 22 has to be folded by SpacingClass before it is used as an
  // index.
  std::array<std::array<uint8_t, 24>, 23> spacing{};
  // Language adjustments of tables 4-7, [table - 4][left 1-22][right 1-23].
  std::array<std::array<std::array<int8_t, 24>, 23>, 4> language{};
};

// Later assignments overwrite earlier ones, so the order of the steps matters. Cells not written
// stay 0, among them row 0, column 0 and column 23. In sixteenths of the width size, 4 is a
// quarter and 8 a half.
void FillLanguageTables(PairTABLES& t) {
  auto& t4 = t.language[0];
  auto& t5 = t.language[1];
  auto& t6 = t.language[2];
  auto& t7 = t.language[3];
  for (int table = 0; table < 4; ++table) {
    auto& a = t.language[size_t(table)];
    for (int row = 1; row <= 22; ++row) a[size_t(row)][5] = 4;
    // Two middle dots together get 8, the quarter of the left one and the quarter of the right
    // one.
    for (int col = 1; col <= 22; ++col) a[5][size_t(col)] = col == 5 ? 8 : 4;
    // After a full stop, columns 2 and 6 are skipped, so closing punctuation or another full stop
    // gets no adjustment.
    for (int col : {1, 3, 4}) a[6][size_t(col)] = 8;
    for (int col = 7; col <= 22; ++col) a[6][size_t(col)] = 8;
    // Replaces the 4 that the column loop above left in this cell.
    a[6][5] = 8;
  }
  // The half after a full stop plus the quarter before a middle dot; table 6 keeps 8 here.
  t4[6][5] = 12;
  t5[6][5] = 12;  // table 5 is table 4 with more
  t7[6][5] = 12;
  // Tables 5 and 7 also adjust before opening and after closing punctuation: closing followed by
  // opening is 8 here and 0 in tables 4 and 6.
  for (auto* a : {&t5, &t7}) {
    for (int row : {3, 4, 7, 8, 9}) (*a)[size_t(row)][1] = 8;
    for (int row = 11; row <= 22; ++row) (*a)[size_t(row)][1] = 8;
    for (int col : {1, 3, 4, 7, 8, 9}) (*a)[2][size_t(col)] = 8;
    for (int col = 11; col <= 22; ++col) (*a)[2][size_t(col)] = 8;
    (*a)[2][5] = 4;
  }
  // Table 7: table 5 within rows and columns 1-20, with its own changes.
  for (int row = 1; row <= 22; ++row)
    for (int col = 1; col <= 23; ++col)
      if (row > 20 || col > 20) t7[size_t(row)][size_t(col)] = 0;
  // These cells lie inside the range the clearing keeps, and they replace the values table 7
  // shared with table 5.
  t7[2][5] = 8;
  t7[5][1] = 8;
  t7[6][5] = 8;
  (void)t6;
}

const PairTABLES& Tables() {
  // A local static is initialised once even when several threads make the first call, and the
  // returned reference stays valid until the program ends.
  static const PairTABLES tables = [] {
    PairTABLES t;
    // The rows are plain pointers whose length nothing checks: each break row needs 32 digits and
    // each spacing row 24, or the loops read past the string.
    for (size_t r = 0; r < 32; ++r)
      for (size_t c = 0; c < 32; ++c) t.breaks[r][c] = HexDigit(kBreakRows[r][c]);
    for (size_t r = 0; r < 23; ++r)
      for (size_t c = 0; c < 24; ++c) t.spacing[r][c] = HexDigit(kSpacingRows[r][c]);
    FillLanguageTables(t);
    return t;
  }();
  return tables;
}

// Classes above 22 are looked up as ideographs in the spacing tables.
constexpr uint8_t SpacingClass(uint8_t c) {
  // The wide bit must go before the comparison: a wide opening bracket is 0x41, or 65, and would
  // otherwise be taken for an ideograph.
  c = ClassOf(c);
  return c > 22 ? uint8_t(kClassIdeograph) : c;
}

}  // namespace

uint8_t CharClassOf(uint32_t u, uint32_t w) {
  // Tested first, so the later ranges see only what lies outside it: the U+30FF to U+FE20 step
  // below is left with 3100-33FF and FB01-FE1F.
  if (u >= 0x3400 && u <= 0xFB00) return kClassIdeograph;  // plain ideographs, no wide bit
  if (u < 0x100) return Tabled(LookUp(kLatinRuns, u, kClassSymbol), u, w);
  if (u < 0x2000) return (u >= 0x200 && u <= 0x1DFF) ? kClassSymbol : kClassLatin;
  if (u <= 0x204F) return Tabled(LookUp(kPunctuationRuns, u, kClassSymbol), u, w);
  // These single signs must be tested before the broad symbol range that contains them. They carry
  // no wide bit although they lie above U+2000.
  if (u == 0x2116) return kClassPrefix;
  if (u == 0x2103 || u == 0x2109 || u == 0x212A || u == 0x212B) return kClassSuffix;
  if (u >= 0x20A0 && u <= 0x20FF) return kClassIdeograph | kClassWideBit;
  if (u <= 0x2FFF) return kClassSymbol;
  if (u <= 0x309F) {
    // Small and full-size kana alternate here: odd 3041 may not start a line, even 3042 is
    // ordinary kana.
    if (u >= 0x3041 && u <= 0x3049) return Tabled(u & 1 ? kClassNoStart : kClassKana, u, w);
    return Tabled(LookUp(kCjkPunctuationRuns, u, kClassIdeograph), u, w);
  }
  if (u <= 0x30F3) {
    if (u >= 0x30A1 && u <= 0x30A9) return Tabled(u & 1 ? kClassNoStart : kClassKana, u, w);
    return Tabled(LookUp(kKatakanaRuns, u, kClassKana), u, w);
  }
  if (u <= 0x30FF) return LookUp(kKatakanaTailRuns, u, kClassIdeograph) | kClassWideBit;
  if (u < 0xFE20) return kClassIdeograph | kClassWideBit;
  if (u <= 0xFE6F) {
    // Vertical brackets come in pairs, the odd code opening and the even one closing.
    if (u >= 0xFE35 && u <= 0xFE44) return (u & 1 ? kClassOpening : kClassClosing) | kClassWideBit;
    return LookUp(kSmallFormRuns, u, kClassIdeograph) | kClassWideBit;
  }
  if (u <= 0xFEFF) return kClassIdeograph | kClassWideBit;
  if (u <= 0xFFFF) return Tabled(LookUp(kFullWidthRuns, u, kClassIdeograph), u, w);
  return kClassSymbol;
}

// The caller masks the kind out of the entry, as bit 2 holds a weight.
uint8_t BreakTableEntry(uint8_t before, uint8_t after) { return Tables().breaks[ClassOf(before)][ClassOf(after)]; }

int PairSpacingKind(uint8_t left, uint8_t right) {
  const int kind = Tables().spacing[SpacingClass(left)][SpacingClass(right)];
  // Both sides must be wide. U+3009 before U+3008 reads kind 1 and becomes 0, while ASCII ')'
  // before '(' keeps 1, and so does a plain ideograph before U+3008, since it has no wide bit.
  if (kind == 1 && (left & kClassWideBit) && (right & kClassWideBit)) return 0;
  return kind;
}

int LanguageAdjustment(int table, uint8_t left, uint8_t right) {
  if (table < 4 || table > 7) return 0;
  // A fill on the left is folded to an ideograph, but on the right it keeps class 23, whose column
  // is all zero, so nothing is adjusted before a fill.
  const uint8_t a = SpacingClass(left), b = ClassOf(right) > 23 ? uint8_t(kClassIdeograph) : ClassOf(right);
  if (a < 1 || b < 1 || b > 23) return 0;
  return Tables().language[size_t(table - 4)][a][b];
}

bool IsOverhangClass(uint8_t c) {
  // The wide bit is ignored. The list is not a range: suffixes (9) belong to it, dashes (7) and
  // prefixes (8) do not.
  switch (ClassOf(c)) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 12: return true;
    default: return false;
  }
}

// Packs an extent into a byte with steps that grow coarser: 1, 4, 16, then 64. Each range rounds
// up, so a decoded size is not below the value encoded. With step 10, 645 gives n = 65 and code
// 65, which decodes to 68 steps, or 680.
uint8_t EncodeSizeCode(int32_t value, int32_t step) {
  // Also keeps the division below from a zero divisor.
  if (step < 1) return 255;
  // Rounds up to whole steps, in 64 bits because value + step may exceed 32.
  const int64_t n = (int64_t(value) + step - 1) / step;
  if (n < 1) return 0;
  if (n <= 64) return uint8_t(n);
  if (n <= 320) return uint8_t(((n + 3) >> 2) + 48);
  if (n <= 1344) return uint8_t(((n + 15) >> 4) + 108);
  // Code 254 stands for 5312 steps; from 5313 on the result is 255, no limit.
  return uint8_t(std::min<int64_t>(((n - 1281) >> 6) + 192, 255));
}

// The inverse of EncodeSizeCode: limits 64, 128 and 192 are the codes of 64, 320 and 1344 steps,
// so both functions must change together. Adding to the INT64_MAX returned for 255 would overflow.
int64_t DecodeSizeCode(uint8_t c, int32_t step) {
  if (c == 255) return INT64_MAX;
  if (c <= 64) return int64_t(c) * step;
  if (c <= 128) return (4 * int64_t(c) - 192) * step;
  if (c <= 192) return (16 * int64_t(c) - 1728) * step;
  return (64 * int64_t(c) - 10944) * step;
}

uint32_t VerticalFormOf(uint32_t u, int map) {
  // Map 3 is maps 1 and 2 together; map 4 has its own quotes and leaves the stops alone. Other
  // values change nothing.
  const bool stops = map == 1 || map == 3, quotes = map == 2 || map == 3;
  // The glyph walk classes the replaced character, so U+FF0C turned into U+3001 is settled by
  // option bit 23 (value 83) instead of bit 22 (value 82).
  if (stops && u == 0xFF0C) return 0x3001;
  if (stops && u == 0xFF0E) return 0x3002;
  if (quotes && (u == 0x201C || u == 0x201F)) return 0x301D;
  if (quotes && (u == 0x201D || u == 0x201E)) return 0x301F;
  if (map == 4) {
    switch (u) {
      case 0x2018: return 0x300E;
      case 0x2019: return 0x300F;
      case 0x201C: return 0x300C;
      case 0x201D: return 0x300D;
    }
  }
  return u;
}
