#pragma once
// The formula renderer: inline formula fields (kind 7200) hold a short source in a TeX-like
// language; it is read by a tokenizer over the command table, laid out into nested boxes in the
// size of the surrounding characters and drawn glyph by glyph through DeviceCONTEXT::DrawChar,
// the symbol font's stretchable pieces (rule, parentheses, brackets, braces, division bracket,
// bar) and a few paths (radicals, lines, dots).
//
// Geometry: a box's reference point is the top-left of its character cell; the cell is h tall,
// `above` is how far the box reaches above the cell and `below` how far below it, both in the
// units of the character size (which may be negative: accent bases are measured tight).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/formula_symbols.h"

class DeviceCONTEXT;
class TypesetSTATUS;

// Nesting beyond this (groups inside groups, scripts of scripts, ...) is not laid out: the
// formula ends where it was reached. Deep braces would otherwise exhaust the stack.
constexpr int kMaxFormulaDepth = 48;
// At most this many items are laid out for one formula; read-ahead (integral limits, stretched
// accents) lays some items out twice, and the cap keeps a hostile source linear.
constexpr int kMaxFormulaItems = 20000;

struct FormulaFONT {
  int32_t w = 16, h = 16;    // character width and height, at least 1
  uint32_t first = 0;        // CJK font id
  int32_t second = -1;       // Western font id; -1: chosen by character
};

struct FormulaBOX {
  FormulaFONT font;
  int32_t above = 0, below = 0, width = 0;
  uint8_t firstClass = 0, lastClass = 0;  // 0: empty
};

// The surrounding format as the renderer reads it.
struct FormulaSTYLE {
  int32_t w = 16, h = 16;
  uint32_t firstFont = 0x40500000;
  uint32_t secondFont = 0x05FF0D2A;  // the format's Western font ("hbox", function names)
  uint8_t textFlags[3] = {0, 0, 0};  // variant, layout, style, as the device takes them
  uint8_t language = 0;
  bool vertical = false;
};

FormulaSTYLE FormulaStyleOf(const TypesetSTATUS& state);

// One piece to draw, relative to its parent node's reference point.
enum class FormulaPIECE : uint8_t { kNode, kGlyph, kTurnedGlyph, kLine, kDots, kRadical };
struct FormulaNODE {
  FormulaPIECE piece = FormulaPIECE::kNode;
  bool hidden = false;      // a phantom: takes its space, draws nothing
  int32_t dx = 0, dy = 0;   // reference point in the parent's
  int32_t w = 0, h = 0;     // glyph: character size; line: length, pen; dots: radii; radical: width R, height H
  uint16_t code = 0;        // glyph code; dots: count
  uint32_t first = 0;
  int32_t second = 0;       // glyph: resolved Western font id; radical: the character height (pens)
  int32_t extra = 0;        // radical: the radicand's width (the bar runs over it)
  int32_t firstChild = -1, lastChild = -1, next = -1;
};

// A laid-out formula: the outer box and the nodes (node 0 the root).
struct FormulaLAYOUT {
  FormulaBOX box;
  std::vector<FormulaNODE> nodes;
  bool cut = false;  // the source was not read to its end (depth or item cap)
};

// The pair-spacing of two classes for a language, answered in the units of w; the line breaker
// registers its class-pair table here (none: 0).
using FormulaPairSpacingFn = int32_t (*)(int32_t w, uint8_t previousClass, uint8_t nextClass, uint8_t language);
void SetFormulaPairSpacing(FormulaPairSpacingFn fn);
int32_t ClassSpacingFormula(int32_t w, uint8_t previousClass, uint8_t nextClass, uint8_t language);

// The class byte of a formula character (class in bits 0-4).
uint8_t FormulaCharClass(uint32_t code);

// The reader: position in the source units, and the name of the command read last.
struct FormulaREADER {
  const uint16_t* units = nullptr;
  size_t length = 0, pos = 0;
  const char* name = nullptr;
};
// The next token of the asked context (refused: kFormulaNothing and the position unchanged).
uint32_t NextFormulaToken(FormulaREADER& reader, uint8_t context);

// Lays out a formula source (units, no closing token).
FormulaLAYOUT LayoutFormula(const uint16_t* units, size_t length, const FormulaSTYLE& style);
// Draws a laid-out formula with its reference point at (x, y) (the cell's top-left).
void DrawFormulaLayout(DeviceCONTEXT* dc, const FormulaLAYOUT& layout, const FormulaSTYLE& style, int32_t x, int32_t y,
                       uint32_t colour);

// The formula source inside a field token 20 of kind 7200 at token (units before limit): the units
// from unit 10 up to the closing 21. False when the token is no formula field.
bool FormulaSourceOf(const uint16_t* token, const uint16_t* limit, const uint16_t** source, size_t* length);

// The field's width and the parts above and below.
int32_t MeasureFormula(const TypesetSTATUS& state, const uint16_t* token, const uint16_t* limit, int32_t* above,
                       int32_t* below);
// Draws the formula at a text line's position (x, y: the character cell's top-left); answers x after
// it. In vertical text x is the position along the column, y the page x of the cell's top edge
// (the right side of the column) and the turn offset takes x to the page's y; the formula is
// drawn turned a quarter turn, reading down the column.
int32_t DrawFormulaToken(DeviceCONTEXT* dc, const TypesetSTATUS& state, int32_t x, int32_t y, int32_t turnOffset,
                         const uint16_t* token, const uint16_t* limit, uint32_t colour);
