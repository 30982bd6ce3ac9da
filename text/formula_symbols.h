#pragma once
// The formula language's command table (backslash names and what they read as) and the short
// font names of its font switches.
//
// A token is 32 bits: the low 16 bits a character (32 and above) or a kind (below 32), bits
// 16-23 a variant, bits 24-31 the context (the atom position that may take it).

#include <cstddef>
#include <cstdint>
#include <string_view>

enum FormulaKIND : uint8_t {
  kFormulaScript = 1,        // variant 1 subscript, 2 superscript
  kFormulaGroupOpen = 2,
  kFormulaGroupClose = 3,    // also the end of the source
  kFormulaOver = 4,
  kFormulaFrac = 5,
  kFormulaBigOperator = 6,
  kFormulaIntegral = 7,
  kFormulaRoot = 8,
  kFormulaMatrix = 9,
  kFormulaFunction = 10,
  kFormulaLeft = 11,
  kFormulaRight = 12,
  kFormulaAccent = 13,
  kFormulaLimits = 14,
  kFormulaRowEnd = 15,
  kFormulaNothing = 16,      // also the answer for a refused token
  kFormulaAlign = 17,
  kFormulaFont = 18,
  kFormulaSpace = 19,
  kFormulaScale = 20,
  kFormulaDivision = 21,
  kFormulaPhantom = 22,
  kFormulaColumn = 23,
  kFormulaStackrel = 24,
};

constexpr uint32_t FormulaToken(uint32_t kind, uint32_t variant, uint32_t context) {
  return kind | variant << 16 | context << 24;
}
constexpr uint16_t FormulaTokenCode(uint32_t token) { return uint16_t(token); }
constexpr uint8_t FormulaTokenVariant(uint32_t token) { return uint8_t(token >> 16); }
constexpr uint8_t FormulaTokenContext(uint32_t token) { return uint8_t(token >> 24); }
constexpr bool IsFormulaCharacter(uint32_t token) { return uint16_t(token) >= 32; }

struct FormulaSYMBOL {
  uint32_t code;
  const char* name;
};

// Entries in the table: 234 characters and 112 commands.
constexpr size_t kFormulaSymbolCount = 346;

// Sorts the table by name (byte order) once; later calls answer the sorted table.
const FormulaSYMBOL* SortFormulaSymbols(size_t* count);

// The entry whose name is the longest prefix of units[0..n) (name bytes against units), or null.
// The rule of the command reader: binary search for any matching name, then the entries after it
// that extend it and also match; without a hit, the entries before the search's end that share
// the first letter, downward.
const FormulaSYMBOL* FindFormulaSymbol(const uint16_t* units, size_t n);

// The drawn character of a big operator (variant 0-11) or an integral (variant 0-9, 128-137).
uint16_t BigOperatorGlyph(uint8_t variant);
uint16_t IntegralGlyph(uint8_t variant);

// "cfont" and "efont": a number selects a numbered id; a name of up to four letters looks up
// the short names, case-insensitively. Both answer false when nothing matched.
bool FormulaFirstFontByNumber(int n, uint32_t* id);
bool FormulaSecondFontByNumber(int n, uint32_t* id);
bool FormulaFirstFontByShortName(std::string_view name, uint32_t* id);
bool FormulaSecondFontByShortName(std::string_view name, uint32_t* id);
