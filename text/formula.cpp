/*
 * Turns the source text of a formula field into a tree of positioned pieces with an overall box,
 * and draws that tree on a device context. FormulaBUILDER reads by recursive descent: Group
 * strings atoms together, Atom reads a base with its delimiters, scripts and fraction, and Base
 * picks the construction. These steps share the reader's position, the node vector and the cut
 * flag, and hand back a box with a node index for the caller to attach. A PAINTER then walks the
 * tree, adding offsets from parent to child. Measuring and drawing lay the formula out separately,
 * so they agree only when given the same state.
 */
#include "text/formula.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"
#include "graphics/gdi/glyphdraw.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "text/charset_driver.h"
#include "text/dbcs.h"
#include "text/system_fonts.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

// Character sizes stay in 1..kMaxFormulaSize so that products of two sizes fit 64 bits with
// room and every division by a size is defined (a "\scale{0}" item would otherwise be 0 high).
constexpr int32_t kMaxFormulaSize = 1 << 20;
// The value FormulaSourceOf expects in the second unit of the token. The next constant is derived
// from it (3 + 7 = 10), so the two must change together.
constexpr uint32_t kFormulaKindField = 7200;
constexpr size_t kFormulaSourceUnit = 10;  // 3 + 7200 / 1024

// The symbol face's stretchable pieces.
constexpr uint16_t kRuleGlyph = 0x23F1;
constexpr uint16_t kDivisionGlyph = 0x23F8;
constexpr uint16_t kBraceOpenGlyph = 0x23F6, kBraceCloseGlyph = 0x23F7;
// The rule glyph's bar lies this far down its cell, in 1/256 of the cell height (the font's
// maths axis, a quarter em above the base line).
constexpr int32_t kRuleAxis256 = 141;

constexpr uint32_t kRomanFontId = 0x05FF0D2A;
// Serves the codes 256 to 8191 when no second font is chosen, and stands in for the default italic
// face of ASCII letters until the system fonts are ready.
constexpr uint32_t kItalicFontId = 0x048F97AA;
constexpr uint32_t kCalligraphicFontId = 0xF0172520;

// Extents and widths saturate here, so that sums of a few of them stay inside 32 bits however
// many items a group strings together.
constexpr int32_t kMaxFormulaExtent = 1 << 28;
// Seven saturated values still add up to less than 2^31 (7 × 2^28); eight would not.
int32_t Sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kMaxFormulaExtent, kMaxFormulaExtent)); }
void Saturate(FormulaBOX& b) {
  b.above = Sat(b.above);
  b.below = Sat(b.below);
  b.width = Sat(b.width);
}

int32_t ClampSize(int64_t v) { return int32_t(std::clamp<int64_t>(v, 1, kMaxFormulaSize)); }
// The product is taken in 64 bits and the quotient cut toward zero: for v = 16 and n = 140 it is
// 2240 / 256 = 8.
int32_t Frac256(int32_t v, int32_t n) { return int32_t(int64_t(v) * n / 256); }
int32_t ISqrt(int64_t v) { return v <= 0 ? 0 : int32_t(std::sqrt(double(v))); }

// Shared by all formulas. While it is null, ClassSpacingFormula adds only its own eighths and
// sixteenths.
FormulaPairSpacingFn g_pairSpacing = nullptr;

// Italic flags added to the last class of letters chosen by character: bit 5 asks for an eighth
// of the script's width as italic correction. The letter f carries 0x80 in both classes.
uint8_t ItalicFlag(uint32_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return 0x20;
  // 0x3B1 to 0x3C9 are the small Greek letters; Greek capitals get no flag.
  if (code >= 0x3B1 && code <= 0x3C9) return 0x20;
  return 0;
}

// Tight extents of accent bases, in 1/256 of h (negative: the glyph stops short of the cell).
void TightExtents(uint32_t code, int32_t h, int32_t* above, int32_t* below) {
  // With h = 256, "x" gives -69 above and -51 below, "g" gives -69 and 0, and "b" gives -18 and
  // -51.
  static constexpr char kXHeight[] = "acegmnopqrsuvwxyz";
  static constexpr char kDescender[] = "gjpqy";
  const bool ascii = code < 128;
  // The length leaves out the terminating zero, so that code 0 is not taken for a small letter.
  const bool small = ascii && std::char_traits<char>::find(kXHeight, sizeof kXHeight - 1, char(code));
  const bool descends = ascii && std::char_traits<char>::find(kDescender, sizeof kDescender - 1, char(code));
  *above = -Frac256(h, small ? 69 : 18);
  *below = descends ? 0 : -Frac256(h, 51);
}

// Moves only the caller's index, not the reader, and returns the unit found there without passing
// it, or -1 at the end. A look-ahead that fails therefore needs no undoing.
int SkipBlanks(const FormulaREADER& r, size_t* p) {
  while (*p < r.length && r.units[*p] < 33) ++*p;
  return *p < r.length ? r.units[*p] : -1;
}

// The text in braces at the reading position (raw units), consumed; false without braces.
bool ReadBraceText(FormulaREADER& r, std::u16string* text) {
  // A local position, so that the reader stays where it was when there is no opening brace.
  size_t p = r.pos;
  if (SkipBlanks(r, &p) != '{') return false;
  ++p;
  text->clear();
  while (p < r.length && r.units[p] != '}') text->push_back(char16_t(r.units[p++]));
  // The first closing brace ends the text, so braces do not nest here. When it is missing, the
  // text runs to the end of the source and the reader stops there.
  r.pos = p < r.length ? p + 1 : p;
  return true;
}

// Up to two decimal numbers in the text, separated by any other characters.
int ParseNumbers(const std::u16string& text, double out[2]) {
  // Slots of out beyond the returned count keep the caller's values. Scale relies on this: with
  // its defaults of 1, the text "2" gives the factors 2 and 1.
  int n = 0;
  size_t i = 0;
  while (i < text.size() && n < 2) {
    const auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    // A minus counts only directly before a digit or before a point with a digit, so "3-5" yields
    // 3 and -5 while a lone dash is passed over.
    const bool neg = text[i] == '-' && (digit(i + 1) || (i + 2 < text.size() && text[i + 1] == '.' && digit(i + 2)));
    const bool starts = digit(i) || (text[i] == '.' && digit(i + 1)) || neg;
    if (!starts) {
      ++i;
      continue;
    }
    if (neg) ++i;
    double v = 0;
    while (digit(i)) v = v * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == '.') {
      double scale = 0.1;
      for (++i; digit(i); ++i, scale /= 10) v += (text[i] - '0') * scale;
    }
    out[n++] = neg ? -v : v;
  }
  return n;
}

// The result of a layout step. The node is held as an index because the node vector moves as it
// grows. The box's extents count from a cell of font.h: the full height is font.h + above + below,
// and a negative extent means the ink stops short of the cell.
struct ITEM {
  FormulaBOX box;
  int node = -1;
};

// Kept in source order. Scripts does not depend on that order, but Limits stacks the items by it.
struct SCRIPT {
  bool super = false;
  ITEM item;
};

// Made for a single Run. The units, the style and the output are referenced, not copied, and must
// outlive the builder. A layout method consumes its own tokens and returns an item not yet
// attached; the caller places it relative to the top-left of its own cell.
class FormulaBUILDER {
 public:
  FormulaBUILDER(const uint16_t* units, size_t length, const FormulaSTYLE& style, FormulaLAYOUT& out)
      : style_(style), out_(out) {
    reader_.units = units;
    reader_.length = length;
  }

  void Run() {
    FormulaFONT f;
    f.w = ClampSize(style_.w);
    f.h = ClampSize(style_.h);
    f.first = style_.firstFont;
    // -1 lets FontFor choose the face by character until a font switch sets another.
    f.second = -1;
    out_.nodes.clear();
    // The root must be node 0, because DrawFormulaLayout starts there.
    out_.nodes.push_back({});
    uint32_t end = 0;
    ITEM g = Group(f, false, &end);
    Attach(0, g.node, 0, 0);
    out_.box = g.box;
    out_.cut = cut_;
  }

 private:
  // --- nodes ---
  int NewNode(FormulaPIECE piece = FormulaPIECE::kNode) {
    // Adding a node may move the vector, so references and pointers into out_.nodes must not be
    // used after this call.
    out_.nodes.push_back({});
    out_.nodes.back().piece = piece;
    return int(out_.nodes.size() - 1);
  }
  void Attach(int parent, int child, int32_t dx, int32_t dy) {
    // Appends to the parent's child list, so siblings are drawn in the order they were attached.
    // The child's own next field makes the link, so a node can have one parent only, and any
    // offset it had is overwritten.
    FormulaNODE& c = out_.nodes[size_t(child)];
    c.dx = dx;
    c.dy = dy;
    FormulaNODE& p = out_.nodes[size_t(parent)];
    if (p.lastChild < 0) p.firstChild = child;
    else out_.nodes[size_t(p.lastChild)].next = child;
    p.lastChild = child;
  }
  // Has a real node without children, so callers can attach the result without a check.
  ITEM Empty(const FormulaFONT& f) {
    ITEM i;
    i.box.font = f;
    i.node = NewNode();
    return i;
  }
  // Puts the shift on the inner node and returns a fresh outer one. The outer node's offset is
  // still free for the caller's Attach, which would otherwise overwrite the shift.
  ITEM Wrap(const ITEM& inner, const FormulaBOX& box, int32_t dx, int32_t dy) {
    ITEM i;
    i.box = box;
    i.node = NewNode();
    Attach(i.node, inner.node, dx, dy);
    return i;
  }
  // The single glyph an item consists of (a delimiter), or null.
  FormulaNODE* SoleGlyph(const ITEM& item) {
    // Goes down through nodes that have exactly one child and no offset, so a delimiter in braces
    // is found too. Several children or a shifted glyph give null, as changing one size would not
    // stretch such an item as a whole.
    int n = item.node;
    while (out_.nodes[size_t(n)].piece == FormulaPIECE::kNode) {
      const FormulaNODE& node = out_.nodes[size_t(n)];
      if (node.firstChild < 0 || node.firstChild != node.lastChild || node.dx || node.dy) return nullptr;
      n = node.firstChild;
    }
    FormulaNODE& g = out_.nodes[size_t(n)];
    return g.piece == FormulaPIECE::kGlyph && !g.dx && !g.dy ? &g : nullptr;
  }

  // --- reading ---
  uint32_t Next(uint8_t context) { return NextFormulaToken(reader_, context); }
  // With the reader at the end, pending calls of Next find no further tokens and the open levels
  // unwind. What was laid out before the cut stays in the tree.
  void CutHere() {
    cut_ = true;
    reader_.pos = reader_.length;
  }
  // limits is a size in 64ths: 64 keeps the size, 32 halves it. 0 halves it as well, but makes
  // Atom put the scripts at the side.
  FormulaFONT ScriptFont(const FormulaFONT& f, int limits) const {
    FormulaFONT s = f;
    if (limits > 0) {
      s.w = ClampSize(int64_t(limits) * f.w / 64);
      s.h = ClampSize(int64_t(limits) * f.h / 64);
    } else {
      s.w = ClampSize(f.w / 2);
      s.h = ClampSize(f.h / 2);
    }
    return s;
  }
  FormulaFONT HalfFont(const FormulaFONT& f) const { return ScriptFont(f, 0); }

  // --- characters ---
  int32_t FontFor(uint32_t code, int32_t second) const {
    // A chosen font serves every code except the arrows and symbols of 0x2190 to 0x23FF. Those lie
    // above 8191 and so fall to kRomanFontId on the next line.
    if (second != -1 && !(code >= 0x2190 && code <= 0x23FF)) return second;
    if (code > 8191) return int32_t(kRomanFontId);
    if (code >= 256) return int32_t(kItalicFontId);
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == 0x27 || code == 0x40 || code == 0x60)
      return int32_t(SystemFontsReady() ? WesternItalicDefaultFontId() : kItalicFontId);
    return int32_t(style_.secondFont);
  }
  int32_t Advance(uint16_t code, int32_t w, int32_t h, uint32_t first, int32_t second) const {
    TextATTRIBUTES a;
    a.charWidth = w;
    a.charHeight = h;
    a.fontId = first;
    // The fontStyle field takes the second font, the same value that PAINTER passes to SelectFont.
    // Both must get the same pair, or the widths measured here would not fit the glyphs drawn.
    a.fontStyle = uint32_t(second);
    return GetCharAdvance(code, &a);
  }
  // second is passed apart from f, because the face picked for this one glyph must not become the
  // font that the box hands on.
  ITEM Glyph(uint16_t code, const FormulaFONT& f, int32_t second) {
    ITEM i;
    i.box.font = f;
    i.node = NewNode(FormulaPIECE::kGlyph);
    FormulaNODE& g = out_.nodes[size_t(i.node)];
    g.code = code;
    g.w = f.w;
    g.h = f.h;
    g.first = f.first;
    g.second = second;
    i.box.width = Advance(code, f.w, f.h, f.first, second);
    return i;
  }
  ITEM Char(uint16_t code, const FormulaFONT& f) {
    ITEM i = Glyph(code, f, FontFor(code, f.second));
    uint8_t cls = FormulaCharClass(code);
    i.box.firstClass = i.box.lastClass = cls;
    // Italic flags apply only while the face is chosen by character; a switched font keeps the
    // plain class.
    if (f.second == -1) {
      if ((code >= 64 && code <= 543) || (code >= 0x380 && code <= 0x3DF)) i.box.lastClass |= ItalicFlag(code);
      // Replaces the 0x20 flag set above: class 18 becomes 0x92, which falls in the 0x80 to 0x9F
      // range that ItalicCorrection and ClassSpacingFormula test for.
      if (code == 'f') i.box.firstClass = i.box.lastClass = uint8_t(cls | 0x80);
    }
    if (tight_) TightExtents(code, f.h, &i.box.above, &i.box.below);
    return i;
  }

  // --- atoms and groups ---
  bool Enter() {
    // depth_ counts the open Box calls and bounds the recursion. items_ is never lowered and
    // bounds the total work: Integral lays its limits out twice, so integrals nested in limits
    // double the effort at each level.
    if (cut_ || depth_ >= kMaxFormulaDepth || ++items_ > kMaxFormulaItems) {
      CutHere();
      return false;
    }
    ++depth_;
    return true;
  }

  // LayoutFormulaBox: n positions (1: one item, 5: an atom). endToken: the group close, row end
  // or column separator met at position 0, which ends the item.
  ITEM Box(const FormulaFONT& f, int n, uint32_t* endToken = nullptr) {
    if (!Enter()) return Empty(f);
    // Set up only after Enter has succeeded, since a refused Enter has not raised the depth.
    struct LEAVE {
      int& d;
      ~LEAVE() { --d; }
    } leave{depth_};
    ITEM cur = Atom(f, n, endToken);
    Saturate(cur.box);
    return cur;
  }

  // Reads in a fixed order: base (context 0), limits modifier (1), right delimiters (2), scripts
  // (3) and "over" (4). Next leaves the reader alone when the coming token belongs to another
  // context, so each part may be absent.
  ITEM Atom(const FormulaFONT& f, int n, uint32_t* endToken) {
    const uint32_t t = Next(0);
    const uint8_t kind = uint8_t(t);
    // The character test comes first, because the low byte of a character code may equal one of
    // the kinds.
    if (!IsFormulaCharacter(t) && (kind == kFormulaGroupClose || kind == kFormulaRowEnd || kind == kFormulaColumn)) {
      if (endToken) *endToken = t;
      return Empty(f);
    }
    int limits = 0;
    int32_t kern = 0;
    // A token of another context leaves the base empty and unread. "^2" therefore becomes a script
    // on an empty base, read further down.
    ITEM cur = t == kFormulaNothing ? Empty(f) : Base(t, f, &limits, &kern);
    if (n == 1) return cur;
    uint32_t u = Next(1);
    // The modifier replaces whatever the base has set: full-size limits for variant 1, half-size
    // limits otherwise.
    if (u != kFormulaNothing && uint8_t(u) == kFormulaLimits) limits = FormulaTokenVariant(u) == 1 ? 64 : 32;
    while ((u = Next(2)) != kFormulaNothing && !cut_) cur = RightDelimiter(cur, u, f);
    std::vector<SCRIPT> scripts;
    while ((u = Next(3)) != kFormulaNothing && !cut_) {
      SCRIPT s;
      s.super = FormulaTokenVariant(u) == 2;
      // A script is one item: "x^ab" raises only the a, and b starts the next atom.
      s.item = Box(ScriptFont(f, int8_t(limits)), 1);
      scripts.push_back(s);
    }
    if (!scripts.empty()) cur = int8_t(limits) > 0 ? Limits(cur, scripts, f) : Scripts(cur, scripts, f, kern);
    u = Next(4);
    if (u != kFormulaNothing && uint8_t(u) == kFormulaOver) {
      // The numerator is this atom alone, with its scripts, and the denominator is one item: in
      // "ab\over c" only the b stands above the bar.
      ITEM den = Box(f, 1);
      cur = Fraction(cur, den, f);
    }
    return cur;
  }

  // Sets atoms side by side on one line. g.box.width is the pen position, and the extents are the
  // largest among the atoms that have a class.
  ITEM Group(const FormulaFONT& f, bool matrixCell, uint32_t* endToken) {
    ITEM g = Empty(f);
    bool any = false;
    *endToken = kFormulaGroupClose;
    while (!cut_) {
      uint32_t end = 0;
      ITEM a = Box(f, 5, &end);
      if (end) {
        // Outside a matrix a column separator is dropped. Its token is already consumed, so the
        // loop moves on.
        if (uint8_t(end) == kFormulaColumn && !matrixCell) continue;
        *endToken = end;
        break;
      }
      // A cut returns an empty item without an end token. The reader then stands at the end, and
      // the group closes with what it has.
      if (reader_.pos >= reader_.length && a.box.firstClass == 0 && a.box.width == 0) {
        Attach(g.node, a.node, g.box.width, 0);
        break;
      }
      // An atom of class 0, such as a space, moves the pen but leaves lastClass alone, so the
      // atoms on either side of it are still spaced as neighbours.
      const bool filled = a.box.firstClass != 0;
      if (any && filled && g.box.lastClass != 0)
        g.box.width = Sat(int64_t(g.box.width) + ClassSpacingFormula(f.w, g.box.lastClass, a.box.firstClass, style_.language));
      Attach(g.node, a.node, g.box.width, 0);
      g.box.width = Sat(int64_t(g.box.width) + a.box.width);
      if (filled) {
        // The first filled atom sets the extents outright. A maximum with the initial box would
        // lose the negative extents of a small letter under an accent.
        if (!any) {
          g.box.above = a.box.above;
          g.box.below = a.box.below;
          g.box.firstClass = a.box.firstClass;
        } else {
          g.box.above = std::max(g.box.above, a.box.above);
          g.box.below = std::max(g.box.below, a.box.below);
        }
        g.box.lastClass = a.box.lastClass;
        any = true;
      }
    }
    // An empty group gets width 1; Matrix knows an empty last row by this.
    if (!any && g.box.width == 0) g.box.width = 1;
    return g;
  }

  // --- items ---
  ITEM Base(uint32_t t, const FormulaFONT& f, int* limits, int32_t* kern) {
    if (IsFormulaCharacter(t)) return Char(FormulaTokenCode(t), f);
    const uint8_t v = FormulaTokenVariant(t);
    switch (uint8_t(t)) {
      case kFormulaGroupOpen: {
        uint32_t end = 0;
        return Group(f, false, &end);
      }
      case kFormulaFrac: {
        // Read with 5, the numerator keeps its own scripts. The denominator is read with 1, so
        // scripts that follow it are left to Atom and belong to the whole fraction.
        ITEM num = Box(f, 5);
        ITEM den = Box(f, 1);
        return Fraction(num, den, f);
      }
      // The preset makes Atom stack the scripts above and below the sign instead of at its side.
      case kFormulaBigOperator: {
        *limits = 32;
        ITEM i = Glyph(BigOperatorGlyph(v), f, FontFor(BigOperatorGlyph(v), f.second));
        i.box.firstClass = i.box.lastClass = 21;
        return i;
      }
      case kFormulaIntegral: return Integral(v, f, limits, kern);
      case kFormulaRoot: return Root(v, f);
      case kFormulaMatrix: return Matrix(v, f);
      case kFormulaFunction: return Function(v, f, limits);
      case kFormulaLeft: return LeftDelimiter(v, f);
      case kFormulaAccent: return Accent(v, f, limits);
      case kFormulaAlign: return Align(v, f);
      case kFormulaFont: return FontSwitch(v, f);
      case kFormulaSpace: {
        // With w = 36 the four variants move the pen by -6, 6, -2 and 2.
        static constexpr int32_t kEighteenths[4] = {-3, 3, -1, 1};
        ITEM i = Empty(f);
        i.box.width = kEighteenths[v & 3] * f.w / 18;
        return i;
      }
      case kFormulaScale: return Scale(f);
      case kFormulaDivision: return Division(f);
      case kFormulaPhantom: {
        ITEM i = Box(f, 1);
        // The box still takes its full room; DrawNode skips the node together with its children.
        out_.nodes[size_t(i.node)].hidden = true;
        return i;
      }
      case kFormulaStackrel: return Stackrel(f);
      default: return Empty(f);  // a stray "right", "over" or limits modifier, "sizeign"
    }
  }

  ITEM Fraction(const ITEM& num, const ITEM& den, const FormulaFONT& f) {
    const int32_t h = f.h, gap = Frac256(h, 140);
    const FormulaBOX& n = num.box;
    const FormulaBOX& d = den.box;
    ITEM r = Empty(f);
    r.box.above = n.above + n.below + gap;
    r.box.below = d.above + d.below + gap;
    int32_t w = std::max(n.width, d.width);
    const int64_t total = int64_t(h) + r.box.above + r.box.below;
    // A fraction narrower than it is tall is widened to the geometric mean. With h = 16 and parts
    // 8 wide without extents, the gap is 8, the total 16 + 8 + 8 = 32 and the width sqrt(8 × 32) =
    // 16.
    if (w < total) w = ISqrt(int64_t(w) * total);
    r.box.width = w;
    r.box.firstClass = r.box.lastClass = 21;
    Attach(r.node, num.node, (w - n.width) / 2, -(n.below + gap));
    Attach(r.node, den.node, (w - d.width) / 2, gap + d.above);
    ITEM bar = Glyph(kRuleGlyph, {ClampSize(w), h, f.first, f.second}, int32_t(kRomanFontId));
    // Brings the glyph's bar to half the cell height, midway between the parts. With h = 256 the
    // numerator ends at 116, the denominator starts at 140, and the shift of 128 - 141 = -13 puts
    // the bar at 128.
    Attach(r.node, bar.node, 0, h / 2 - Frac256(h, kRuleAxis256));
    return r;
  }

  static int32_t ItalicCorrection(uint8_t lastClass, int32_t scriptW) {
    // The letter f, with class 0x92, gets two fifths: 4 for a script width of 10. A flagged letter
    // such as 0x32 gets an eighth: 2 for a width of 16.
    if (lastClass >= 0x80 && lastClass <= 0x9F) return scriptW * 2 / 5;
    int32_t c = 0;
    if (lastClass & 0x20) c += scriptW / 8;
    if (lastClass & 0x80) c += scriptW / 10;
    return c;
  }

  // Scripts of an ordinary base: each placed from the base's own extents, so their order does
  // not matter.
  ITEM Scripts(const ITEM& base, const std::vector<SCRIPT>& scripts, const FormulaFONT& f, int32_t kern) {
    const FormulaBOX& b = base.box;
    ITEM r = Empty(f);
    r.box = b;
    Attach(r.node, base.node, 0, 0);
    // Upper and lower scripts start in the same column, so the box grows by the wider one and not
    // by their sum.
    int32_t widest = 0;
    for (const SCRIPT& s : scripts) {
      const FormulaBOX& sb = s.item.box;
      const int32_t hs = sb.font.h;
      if (s.super) {
        const int32_t ic = ItalicCorrection(b.lastClass, sb.font.w);
        // The script's cell starts at the base's top: its base line rises 0.4 em for a half-size script.
        Attach(r.node, s.item.node, b.width + ic, -(b.above + sb.below));
        r.box.above = std::max(r.box.above, b.above + sb.above + sb.below);
        widest = std::max(widest, sb.width + ic);
      } else {
        // The script's cell ends a fifth of its height below the base's bottom.
        Attach(r.node, s.item.node, b.width - kern, f.h + b.below - hs * 4 / 5 + sb.above);
        r.box.below = std::max(r.box.below, b.below + hs / 5 + sb.above + sb.below);
        widest = std::max(widest, sb.width - kern);
      }
    }
    r.box.width = b.width + widest;
    if (!r.box.firstClass) r.box.firstClass = 21;
    r.box.lastClass = 21;
    return r;
  }

  // Scripts centred above and below (limits).
  ITEM Limits(const ITEM& base, const std::vector<SCRIPT>& scripts, const FormulaFONT& f) {
    const FormulaBOX& b = base.box;
    ITEM r = Empty(f);
    r.box = b;
    int32_t w = b.width;
    for (const SCRIPT& s : scripts) w = std::max(w, s.item.box.width);
    Attach(r.node, base.node, (w - b.width) / 2, 0);
    // r.box grows with each script, so a second one on the same side is stacked beyond the first:
    // two upper limits 8 tall over a plain base land at -8 and -16.
    for (const SCRIPT& s : scripts) {
      const FormulaBOX& sb = s.item.box;
      const int32_t tall = sb.font.h + sb.above + sb.below;
      if (s.super) {
        Attach(r.node, s.item.node, (w - sb.width) / 2, -(r.box.above + sb.font.h + sb.below));
        r.box.above += tall;
      } else {
        Attach(r.node, s.item.node, (w - sb.width) / 2, f.h + r.box.below + sb.above);
        r.box.below += tall;
      }
    }
    r.box.width = w;
    if (!r.box.firstClass) r.box.firstClass = 21;
    r.box.lastClass = 21;
    return r;
  }

  // kern reports how far Scripts pulls lower scripts back under the slanted sign, 36/256 of its
  // width. Forms from 128 up preset half-size limits and report 0.
  ITEM Integral(uint8_t v, const FormulaFONT& f, int* limits, int32_t* kern) {
    const bool tForm = v >= 128;
    if (tForm) *limits = 32;
    // The limits are read ahead for their extent, then read again in their place.
    const size_t pos = reader_.pos, nodes = out_.nodes.size();
    // The sign reaches a quarter of the height past the cell on both sides, or further if a script
    // needs it. With f.h = 16 and a script 8 tall, e stays at 4 and the sign is 24 tall.
    int32_t e = f.h / 4;
    for (uint32_t u; !cut_ && (u = Next(3)) != kFormulaNothing;) {
      const ITEM s = Box(ScriptFont(f, *limits), 1);
      e = std::max(e, s.box.font.h / 2 + s.box.above + s.box.below);
    }
    // Puts back the position and the nodes but neither cut_ nor items_, so the trial reading
    // counts toward the item limit. The trial items must not be used afterwards, as their node
    // indices are gone.
    reader_.pos = pos;
    out_.nodes.resize(nodes);
    const int32_t tall = ClampSize(int64_t(2) * e + f.h);
    const uint16_t code = IntegralGlyph(v);
    const int32_t second = FontFor(code, f.second);
    ITEM i = Glyph(code, {ClampSize(int64_t(f.w) * tall / f.h), tall, f.first, f.second}, second);
    ITEM r = Wrap(i, i.box, 0, -e);
    r.box.font = f;
    // The advance is measured at the plain size and scaled by tall / f.h, in step with the widened
    // glyph.
    r.box.width = MulDiv64(Advance(code, f.w, f.h, f.first, second), tall, f.h);
    r.box.above = r.box.below = e;
    r.box.firstClass = r.box.lastClass = 21;
    *kern = tForm ? 0 : Frac256(r.box.width, 36);
    return r;
  }

  ITEM Root(uint8_t v, const FormulaFONT& f) {
    ITEM index;
    const bool indexed = v == 2;
    if (indexed) index = Box(HalfFont(f), 1);
    const ITEM rad = Box(f, 1);
    const FormulaBOX& b = rad.box;
    const int32_t h = f.h, gap = Frac256(h, 25);
    ITEM r = Empty(f);
    r.box.above = b.above + gap;
    r.box.below = b.below;
    const int32_t H = ClampSize(int64_t(h) + gap + b.above + b.below);
    // The sign widens with the square root of its height. With w = h = 64 and H = 256, Hp is
    // sqrt(256 × 64) = 128 and so R is 128, half of what growth in proportion would give.
    const int32_t Hp = H > h ? ISqrt(int64_t(H) * h) : H;
    const int32_t R = std::clamp<int32_t>(Sat(int64_t(Hp) * f.w / h), 1, kMaxFormulaExtent / 4);
    int32_t shift = 0;
    const int32_t iw = indexed ? index.box.width : 0;
    // An index wider than half the sign pushes the sign to the right. With R = 16 and an index 10
    // wide the shift is 10 - 8 = 2, and the index then starts at 2 + 8 - 10 = 0.
    if (R < 2 * iw) shift = iw - R / 2;
    r.box.width = shift + 3 * R / 4 + b.width;
    const int radical = NewNode(FormulaPIECE::kRadical);
    out_.nodes[size_t(radical)].w = R;
    out_.nodes[size_t(radical)].h = H;
    out_.nodes[size_t(radical)].extra = b.width;
    // Not a font in this piece: PAINTER::Radical takes its pen widths from this character height.
    // Likewise w and h hold the size of the sign and extra the length of the line over the
    // radicand.
    out_.nodes[size_t(radical)].second = h;
    Attach(r.node, radical, shift, -r.box.above);
    Attach(r.node, rad.node, shift + 3 * R / 4, 0);
    if (indexed) {
      const FormulaBOX& ib = index.box;
      // The index sits on the radical's hook, its bottom half-way up the sign.
      Attach(r.node, index.node, shift + R / 2 - iw, -r.box.above + H / 2 - ib.font.h - ib.below);
      // Raised only after the sign and the index were placed by the old value, because the sign
      // hangs from the top of the radicand and not of the index.
      r.box.above = std::max(r.box.above, r.box.above - H / 2 + ib.font.h + ib.above + ib.below);
    }
    r.box.firstClass = r.box.lastClass = 21;
    return r;
  }

  ITEM Function(uint8_t v, const FormulaFONT& f, int* limits) {
    if (v == 0) *limits = 32;
    ITEM r = Empty(f);
    const int32_t second = int32_t(style_.secondFont);
    // The name belongs to the command read last, so it must be used before another token is read.
    // The letters go through Glyph with the style's second font, not through Char, which would
    // pick the italic face.
    for (const char* p = reader_.name ? reader_.name : ""; *p; ++p) {
      ITEM g = Glyph(uint8_t(*p), f, second);
      Attach(r.node, g.node, r.box.width, 0);
      r.box.width = Sat(int64_t(r.box.width) + g.box.width);
    }
    r.box.firstClass = r.box.lastClass = 18;
    return r;
  }

  // Stretches a delimiter item to a height (character height plus extents) whose top lies
  // `top` above the cell; a proportional delimiter is widened in step.
  void StretchDelimiter(ITEM& d, int32_t tall, int32_t top, bool proportional) {
    FormulaNODE* g = SoleGlyph(d);
    // The delimiter's present height, the base for widening in step: from 16 to 32 tall, a width
    // of 8 becomes 16.
    const int32_t own = ClampSize(int64_t(d.box.font.h) + d.box.above + d.box.below);
    if (proportional) {
      d.box.width = MulDiv64(d.box.width, tall, own);
      if (g) g->w = ClampSize(MulDiv64(g->w, tall, own));
    }
    if (!g) return;  // not a single glyph: drawn as it stands
    // Written before Wrap, which adds a node and may move the vector that g points into.
    g->h = tall;
    FormulaBOX box = d.box;
    // The extents add up to the new height: a cell of 16, a height of 40 and a top of 10 leave 14
    // below.
    box.above = top;
    box.below = tall - d.box.font.h - top;
    d = Wrap(d, box, 0, -top);
  }

  ITEM LeftDelimiter(uint8_t v, const FormulaFONT& f) {
    ITEM d = Box(f, 1);
    ITEM c = Box(f, 1);
    const int32_t sum = c.box.above + c.box.below;
    // The content is centred on the cell. With 10 above and 4 below, A is 7, the content moves
    // down by 3 and the result has 7 on both sides, so the delimiter is balanced about the line.
    const int32_t A = sum / 2;
    const int32_t tall = ClampSize(int64_t(f.h) + sum);
    StretchDelimiter(d, tall, A, v == 1);
    ITEM r = Empty(f);
    r.box.above = A;
    r.box.below = sum - A;
    Attach(r.node, d.node, 0, 0);
    int32_t x = d.box.width;
    if (d.box.lastClass && c.box.firstClass) x += ClassSpacingFormula(f.w, d.box.lastClass, c.box.firstClass, style_.language);
    Attach(r.node, c.node, x, c.box.above - A);
    r.box.width = x + c.box.width;
    r.box.firstClass = d.box.firstClass ? d.box.firstClass : c.box.firstClass;
    r.box.lastClass = c.box.lastClass ? c.box.lastClass : d.box.lastClass;
    return r;
  }

  // Takes height and top from what the atom holds so far. After LeftDelimiter that is already
  // centred, so both signs match; several in a row each enclose the ones before.
  ITEM RightDelimiter(const ITEM& cur, uint32_t t, const FormulaFONT& f) {
    ITEM d = Box(f, 1);
    const int32_t tall = ClampSize(int64_t(f.h) + cur.box.above + cur.box.below);
    StretchDelimiter(d, tall, cur.box.above, FormulaTokenVariant(t) == 1);
    ITEM r = Empty(f);
    r.box = cur.box;
    Attach(r.node, cur.node, 0, 0);
    int32_t x = cur.box.width;
    if (cur.box.lastClass && d.box.firstClass) x += ClassSpacingFormula(f.w, cur.box.lastClass, d.box.firstClass, style_.language);
    Attach(r.node, d.node, x, 0);
    r.box.width = x + d.box.width;
    if (!r.box.firstClass) r.box.firstClass = d.box.firstClass;
    if (d.box.lastClass) r.box.lastClass = d.box.lastClass;
    return r;
  }

  ITEM Accent(uint8_t v, const FormulaFONT& f, int* limits) {
    // The top bit puts the accent below. Forms 0 and 1 read an item as accent, and 1 stretches it
    // to the base's width; 2 and 3 are braces, 4 is a line, 6 is two dots, and the remaining forms
    // are one dot.
    const bool below = v & 0x80;
    const uint8_t form = v & 0x7F;
    ITEM accent;
    const bool itemAccent = form <= 1;
    if (itemAccent) accent = Box({f.h, f.w, f.first, f.second}, 1);
    const bool wasTight = tight_;
    // Only the base is measured by its ink. The old value is restored afterwards rather than
    // cleared, because accents can nest.
    tight_ = true;
    const ITEM base = Box(f, 1);
    tight_ = wasTight;
    const FormulaBOX& b = base.box;
    ITEM r = Empty(f);
    r.box = b;
    Attach(r.node, base.node, 0, 0);
    int32_t height = 0;
    if (itemAccent) {
      if (form == 1 && accent.box.width > 0) {
        if (FormulaNODE* g = SoleGlyph(accent)) g->w = ClampSize(MulDiv64(g->w, b.width, accent.box.width));
        accent.box.width = b.width;
      }
      const FormulaBOX& a = accent.box;
      height = a.font.h + a.above + a.below;
      r.box.width = std::max(b.width, a.width);
      const int32_t dx = (r.box.width - a.width) / 2;
      if (below) Attach(r.node, accent.node, dx, f.h + b.below + a.above);
      else Attach(r.node, accent.node, dx, -(b.above + a.below + a.font.h));
    } else {
      const bool brace = form == 2 || form == 3;
      height = Frac256(f.h, brace ? 123 : form == 4 ? 25 : 36);
      // Measured from the top of the base's ink. With f.h = 256 over an "x" (above = -69) a line
      // has height 25, so it lies at 69 - 12 = 57 down the cell, just over the letter.
      const int32_t centre = below ? f.h + b.below + height / 2 : -(b.above + height / 2);
      if (brace) {
        *limits = 32;
        const int n = NewNode(FormulaPIECE::kTurnedGlyph);
        FormulaNODE& g = out_.nodes[size_t(n)];
        g.code = below ? kBraceCloseGlyph : kBraceOpenGlyph;
        // Width and height change places because the glyph is drawn on its side: its height has to
        // span the base.
        g.w = ClampSize(height);
        g.h = ClampSize(b.width);
        g.first = f.first;
        g.second = int32_t(kRomanFontId);
        Attach(r.node, n, 0, centre - height / 2);
      } else if (form == 4) {
        const int n = NewNode(FormulaPIECE::kLine);
        out_.nodes[size_t(n)].w = b.width;
        out_.nodes[size_t(n)].h = std::max(1, int32_t(int64_t(f.h) * 29 / 1024));
        Attach(r.node, n, 0, centre);
      } else {
        const int n = NewNode(FormulaPIECE::kDots);
        FormulaNODE& g = out_.nodes[size_t(n)];
        // In a dots piece the code is the number of dots, and w and h are their radii, a sixteenth
        // of the character size.
        g.code = form == 6 ? 2 : 1;
        g.w = std::max(1, f.w * 4 / 64);
        g.h = std::max(1, f.h * 4 / 64);
        Attach(r.node, n, b.width / 2, centre);
      }
    }
    if (below) r.box.below = b.below + height;
    else r.box.above = b.above + height;
    if (!r.box.firstClass) r.box.firstClass = r.box.lastClass = 21;
    return r;
  }

  ITEM Align(uint8_t v, const FormulaFONT& f) {
    double frac = v == 0 ? 0 : v == 1 ? 0.5 : 1;
    if (v == 3) {
      std::u16string text;
      double n[2] = {0, 0};
      frac = ReadBraceText(reader_, &text) && ParseNumbers(text, n) > 0 ? std::clamp(n[0], 0.0, 1.0) : 0;
    }
    const ITEM i = Box(f, 1);
    const int32_t a = i.box.above, b = i.box.below;
    // The total height is kept and only shared out anew. With 10 above, 2 below and a fraction of
    // 0.5, both sides become 6 and the item moves down by 4.
    const int64_t total = int64_t(a) + b;
    FormulaBOX box = i.box;
    box.above = int32_t(std::llround(frac * double(total)));
    box.below = int32_t(total - box.above);
    // Drawn lower by above × (1 − f) − below × f.
    return Wrap(i, box, 0, a - box.above);
  }

  uint32_t NamedFont(const std::u16string& text, bool first) const {
    double n[2];
    bool digits = !text.empty();
    for (char16_t c : text) digits = digits && ((c >= '0' && c <= '9') || c <= ' ');
    uint32_t id = 0;
    // A text of digits and blanks with exactly one number is looked up by number. Anything else,
    // two numbers included, is tried as a short name without its blanks and then as a full face
    // name.
    if (digits && ParseNumbers(text, n) == 1) {
      // The range is checked before the conversion; a number outside 0 to 99 is passed on as -1.
      const int k = n[0] >= 0 && n[0] < 100 ? int(n[0]) : -1;
      return (first ? FormulaFirstFontByNumber(k, &id) : FormulaSecondFontByNumber(k, &id)) ? id : 0;
    }
    std::string name;
    for (char16_t c : text)
      if (c > ' ') name.push_back(c < 128 ? char(c) : '?');
    if (first ? FormulaFirstFontByShortName(name, &id) : FormulaSecondFontByShortName(name, &id)) return id;
    return FontIdByName(text, first);
  }

  // A longer name: the system face of that display name at once; else the last vector face of
  // that name (also after a leading "#"); else 0, the engine's default.
  static uint32_t FontIdByName(const std::u16string& text, bool first) {
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    char name[128];
    TextUnitsToMultiByte(name, units.data(), sizeof name);
    // An empty name must stop here, as it would match a face called just "#" in the loop below.
    if (!name[0]) return 0;
    if (SystemFontsReady())
      for (const SystemFontENTRY& e : SystemFontTable())
        if (e.IsCjk() == first && StrICmpDBCS(e.displayName, name) == 0) return e.fontId;
    int n = 0;
    const FontFileENTRY* index = VectorFaceIndex(&n);
    uint32_t id = 0;
    for (int i = 0; index && i < n; ++i) {
      const char* face = index[i].record && !index[i].IsWindowsFont() ? index[i].record->name : nullptr;
      if (face && (StrICmpDBCS(face, name) == 0 || (face[0] == '#' && StrICmpDBCS(face + 1, name) == 0)))
        id = index[i].fontId;
    }
    return id;
  }

  ITEM FontSwitch(uint8_t v, const FormulaFONT& f) {
    // Only this copy is changed and handed to the one item that follows, so the switch ends with
    // that item. Without a name in braces, variants from 4 up leave the font as it was.
    FormulaFONT g = f;
    switch (v) {
      case 0: g.second = int32_t(style_.secondFont); break;
      case 1: g.second = int32_t(kCalligraphicFontId); break;
      case 2: g.second = int32_t(kRomanFontId); break;
      case 3: g.second = -1; break;
      default: {
        std::u16string text;
        if (ReadBraceText(reader_, &text)) {
          if (v == 4) g.first = NamedFont(text, true);
          else g.second = int32_t(NamedFont(text, false));
        }
      }
    }
    return Box(g, 1);
  }

  ITEM Scale(const FormulaFONT& f) {
    std::u16string text;
    double n[2] = {1, 1};
    if (ReadBraceText(reader_, &text)) ParseNumbers(text, n);
    FormulaFONT g = f;
    // Negative factors count as 0, and a size never falls below 1.
    g.w = ClampSize(int64_t(std::llround(std::clamp(n[0], 0.0, 4096.0) * f.w)));
    g.h = ClampSize(int64_t(std::llround(std::clamp(n[1], 0.0, 4096.0) * f.h)));
    const ITEM i = Box(g, 1);
    // Keeps the scaled item centred on the old cell. Doubling h = 16 gives grow = 16, so the item
    // rises by 8 and has 8 more above and below; halving gives -8, so it sinks by 4 and both
    // extents shrink by 4.
    const int32_t grow = g.h - f.h, half = grow / 2;
    FormulaBOX box = i.box;
    box.font = f;
    box.above = i.box.above + half;
    box.below = i.box.below + grow - half;
    return Wrap(i, box, 0, -half);
  }

  ITEM Division(const FormulaFONT& f) {
    const ITEM divisor = Box(f, 5);
    const ITEM dividend = Box(f, 5);
    const int32_t g = Frac256(f.h, 25);
    ITEM r = Empty(f);
    Attach(r.node, divisor.node, 0, 0);
    const int32_t tall = ClampSize(int64_t(f.h) + g);
    const ITEM bracket = Glyph(kDivisionGlyph, {f.w, tall, f.first, f.second}, int32_t(kRomanFontId));
    Attach(r.node, bracket.node, divisor.box.width, -g);
    const int32_t x = divisor.box.width + bracket.box.width;
    if (dividend.box.width > 0) {
      const ITEM rule = Glyph(kRuleGlyph, {ClampSize(dividend.box.width), f.h, f.first, f.second}, int32_t(kRomanFontId));
      // Cancels the depth of the bar within its glyph so that the bar lies at -g, level with the
      // top of the bracket. With f.h = 256 the offset is -25 - 141 = -166, and the bar falls at
      // -25.
      Attach(r.node, rule.node, x, -g - Frac256(f.h, kRuleAxis256));
    }
    Attach(r.node, dividend.node, x, 0);
    r.box.width = x + dividend.box.width;
    r.box.above = std::max({divisor.box.above, dividend.box.above, g});
    r.box.below = std::max(divisor.box.below, dividend.box.below);
    r.box.firstClass = r.box.lastClass = 21;
    return r;
  }

  ITEM Stackrel(const FormulaFONT& f) {
    const FormulaFONT half = HalfFont(f);
    const ITEM top = Box(half, 1);
    const ITEM bottom = Box(half, 1);
    const FormulaBOX &a = top.box, &b = bottom.box;
    // The two half-size items are centred as a pair. With f.h = 16 and plain items the total is
    // 16, so they fill the cell exactly and both extents are 0.
    const int64_t total = int64_t(half.h) * 2 + a.above + a.below + b.above + b.below;
    ITEM r = Empty(f);
    r.box.width = std::max(a.width, b.width);
    r.box.above = Sat((total - f.h) / 2);
    r.box.below = Sat(total - f.h - r.box.above);
    Attach(r.node, top.node, (r.box.width - a.width) / 2, -r.box.above + a.above);
    Attach(r.node, bottom.node, (r.box.width - b.width) / 2, -r.box.above + half.h + a.above + a.below + b.above);
    r.box.firstClass = r.box.lastClass = 21;
    return r;
  }

  // --- matrices (ParseFormulaMatrix, LayoutFormulaMatrix) ---
  struct ROW {
    int32_t above = 0, below = 0, gap = 0;
    // Summed in 64 bits, since the cell widths of a long row can exceed 32 bits even though each
    // one is saturated.
    int64_t width = 0;
    std::vector<ITEM> cells;
  };
  struct COLUMN {
    uint8_t align = 0;  // 0 centre, 1 right, 255 left
    int32_t widest = 0, gap = 0;
  };

  ITEM Matrix(uint8_t v, const FormulaFONT& f) {
    const size_t start = reader_.pos;
    if (uint8_t(Next(0)) != kFormulaGroupOpen) {
      // Gives the token back, so that whatever follows is still laid out as ordinary formula text.
      reader_.pos = start;
      ITEM e = Empty(f);
      e.box.width = 1;
      return e;
    }
    std::vector<ROW> rows(1);
    std::vector<COLUMN> columns;
    while (!cut_) {
      uint32_t end = 0;
      ITEM cell = Group(f, true, &end);
      ROW& row = rows.back();
      // As in Group, the first cell sets the extents, so that negative ones survive.
      if (row.cells.empty()) {
        row.above = cell.box.above;
        row.below = cell.box.below;
      } else {
        row.above = std::max(row.above, cell.box.above);
        row.below = std::max(row.below, cell.box.below);
      }
      row.width += cell.box.width;
      row.cells.push_back(cell);
      // Cells are added one at a time, so at most one column is missing here. New columns are
      // left-aligned for variant 1 and centred otherwise, with a gap of half a character width.
      if (columns.size() < row.cells.size()) columns.push_back({uint8_t(v == 1 ? 255 : 0), 0, f.w / 2});
      columns[row.cells.size() - 1].widest = std::max(columns[row.cells.size() - 1].widest, cell.box.width);
      if (uint8_t(end) == kFormulaColumn) continue;
      if (uint8_t(end) != kFormulaRowEnd) break;
      // The gap belongs to the row above it. A row end of variant 1 may set it as a multiple of
      // the height: with f.h = 16, "{0.25}" gives 4. A negative number draws the rows together.
      row.gap = f.h / 2;
      if (FormulaTokenVariant(end) == 1) {
        std::u16string text;
        double n[2];
        if (ReadBraceText(reader_, &text) && ParseNumbers(text, n) > 0)
          row.gap = int32_t(std::clamp(n[0], -64.0, 64.0) * f.h);
      }
      rows.emplace_back();
    }
    // A row end just before the closing brace leaves a row of one empty cell, which is dropped.
    // The gap after the row before it then no longer counts either, as LayoutMatrix leaves out the
    // last gap.
    if (rows.size() > 1 && rows.back().cells.size() == 1 && rows.back().width <= 1) rows.pop_back();
    ReadColumnSpec(columns, f);
    return LayoutMatrix(v, rows, columns, f);
  }

  // After the group: per column an optional number (the gap, times w) and "c", "l" or "r";
  // "{" passes over a column.
  void ReadColumnSpec(std::vector<COLUMN>& columns, const FormulaFONT& f) {
    size_t col = 0;
    while (reader_.pos < reader_.length) {
      // Digits are read on a local position, so a number that no column letter follows stays in
      // the source as formula text.
      size_t p = reader_.pos;
      std::u16string number;
      while (p < reader_.length && ((reader_.units[p] >= '0' && reader_.units[p] <= '9') || reader_.units[p] == '.'))
        number.push_back(char16_t(reader_.units[p++]));
      if (p >= reader_.length) return;
      const uint16_t c = reader_.units[p];
      if (c != 'c' && c != 'l' && c != 'r' && c != '{') return;
      // "2c1.5r{l" centres the first column with a gap of 2 w, sets the second right with 1.5 w,
      // passes over the third and sets the fourth left. These letters directly after the group are
      // taken as column settings, while a blank before them ends the list.
      reader_.pos = p + 1;
      if (col < columns.size() && c != '{') {
        columns[col].align = c == 'c' ? 0 : c == 'r' ? 1 : 255;
        double n[2];
        if (!number.empty() && ParseNumbers(number, n) > 0) columns[col].gap = int32_t(std::min(n[0], 64.0) * f.w);
      }
      ++col;
    }
  }

  ITEM LayoutMatrix(uint8_t v, std::vector<ROW>& rows, const std::vector<COLUMN>& columns, const FormulaFONT& f) {
    int64_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      total += int64_t(f.h) + rows[i].above + rows[i].below + (i + 1 < rows.size() ? rows[i].gap : 0);
    int64_t width = 0;
    for (size_t j = 0; j < columns.size(); ++j) width += columns[j].widest + (j + 1 < columns.size() ? columns[j].gap : 0);
    const bool justified = v == 2;
    // Rows of variant 2 ignore the column widths; the widest row, gaps included, sets the width
    // and the others are spread to it.
    if (justified) {
      width = 0;
      for (const ROW& row : rows) {
        int64_t w = row.width;
        // Matrix adds columns as rows grow, so there are at least as many columns as cells in the
        // longest row and the index stays in range.
        for (size_t j = 0; j + 1 < row.cells.size(); ++j) w += columns[j].gap;
        width = std::max(width, w);
      }
    }
    ITEM r = Empty(f);
    // Centres the matrix on the cell. Two plain rows with f.h = 16 and a gap of 8 make 40, so 12
    // lie above and 12 below, and the rows start at -12 and 12.
    r.box.above = Sat((total - f.h) / 2);
    r.box.below = Sat(total - f.h - r.box.above);
    r.box.width = Sat(width);
    int64_t y = -r.box.above;
    for (const ROW& row : rows) {
      int64_t x = 0;
      int64_t spare = 0;
      if (justified && row.cells.size() > 1) {
        int64_t used = row.width;
        for (size_t j = 0; j + 1 < row.cells.size(); ++j) used += columns[j].gap;
        // Shared between the cells: a width of 100, cells of 40 in all and two gaps of 10 leave
        // 40, or 20 for each of two spaces. The division drops remainders, so the last cell may
        // end slightly short of the edge.
        spare = (width - used) / int64_t(row.cells.size() - 1);
      }
      for (size_t j = 0; j < row.cells.size(); ++j) {
        const ITEM& cell = row.cells[j];
        int64_t cx = x;
        if (!justified) {
          // The column's width left over by this cell: half of it goes before a centred cell, all
          // of it before a right-aligned one, none before a left-aligned one.
          const int32_t room = columns[j].widest - cell.box.width;
          if (columns[j].align == 0) cx += room / 2;
          else if (columns[j].align == 1) cx += room;
        }
        Attach(r.node, cell.node, Sat(cx), Sat(y + row.above));
        x += (justified ? cell.box.width + spare : columns[j].widest) + columns[j].gap;
      }
      y += int64_t(f.h) + row.above + row.below + row.gap;
    }
    r.box.firstClass = r.box.lastClass = 21;
    return r;
  }

  const FormulaSTYLE& style_;
  FormulaLAYOUT& out_;
  FormulaREADER reader_;
  int depth_ = 0, items_ = 0;
  // cut_ is never cleared once it is set. tight_ is on only while Accent lays out its base.
  bool cut_ = false, tight_ = false;
};

// --- drawing ---
struct PAINTER {
  DeviceCONTEXT* dc;
  uint32_t colour;
  double scale;  // the world transform's scale, for pens
  // The size and fonts last given to the device, kept to save repeated calls. No glyph has the
  // size -1, so the first one drawn sets the device up.
  int32_t w = -1, h = -1;
  uint32_t first = 0xFFFFFFFF;
  int32_t second = 0;

  // Pens do not fall below one unit. Pen(63, 64, 2000) is 2.016 at scale 1, rounded to 2, and 4 at
  // scale 2.
  int Pen(int64_t numerator, int32_t size, int32_t denominator) const {
    return std::max(1, int(std::lround(double(numerator) * size / denominator * scale)));
  }
  // The text colour is set here as well, so a glyph must pass through Size before DrawChar.
  void Size(int32_t cw, int32_t ch) {
    if (cw == w && ch == h) return;
    SetCharSize(dc, cw, ch);
    SetTextSpacing(dc, 0, 0, 0, 0);
    SetTextColors(dc, colour, 0xFFFFFF, 0, 0xFFFFFF);
    w = cw;
    h = ch;
  }
  void Fonts(uint32_t f, int32_t s) {
    if (f == first && s == second) return;
    SelectFont(dc, f, uint32_t(s));
    first = f;
    second = s;
  }
  void Glyph(const FormulaNODE& n, int32_t x, int32_t y) {
    Size(n.w, n.h);
    Fonts(n.first, n.second);
    dc->DrawChar(x, y, n.code);
  }
  void Turned(const FormulaNODE& n, int32_t x, int32_t y) {
    // A quarter turn clockwise about the cell's top-left: the glyph's height runs along the
    // base, its width down the page.
    Size(n.w, n.h);
    Fonts(n.first, n.second);
    SetTextAngle(dc, 2700000, 0, 0);
    // After the clockwise turn the cell extends to the left of its origin, so drawing starts at
    // the right-hand end, n.h further on.
    dc->DrawChar(x + n.h, y, n.code);
    // Back to 0 at once, because Glyph does not set an angle of its own.
    SetTextAngle(dc, 0, 0, 0);
  }
  void Line(const FormulaNODE& n, int32_t x, int32_t y) {
    POINT p[2] = {{x, y}, {x + n.w, y}};
    uint8_t t[2] = {kPathMoveTo, kPathLineTo};
    dc->StrokePath(p, t, 2, Pen(1, n.h, 1), 0, kModeCopy, colour, 0);
  }
  void Dots(const FormulaNODE& n, int32_t x, int32_t y) {
    const int32_t rx = n.w, ry = n.h;
    // Two dots stand one and a half radii either side of the centre: with rx = 4 the centres are
    // at -6 and 6, which leaves 4 between the edges.
    const int32_t offsets[2] = {n.code == 2 ? -rx * 3 / 2 : 0, rx * 3 / 2};
    for (int i = 0; i < n.code; ++i) {
      const int32_t cx = x + offsets[i];
      dc->FillEllipse(cx - rx, y - ry, cx + rx, y + ry, kModeCopy, colour);
    }
  }
  void Radical(const FormulaNODE& n, int32_t x, int32_t y) {
    // DrawRadical's template, in 2^-18 of the radical width.
    static constexpr int32_t kTemplate[9][2] = {{196608, 4113},  {194257, 4113},  {92674, 258031},
                                                {87095, 258031}, {34950, 155885}, {34950, 155885},
                                                {8656, 168480},  {39618, 151480}, {91798, 258031}};
    static constexpr bool kLower[9] = {false, false, true, true, false, false, false, false, true};
    // A tall sign is not stretched as a whole. The three points marked in kLower move down by the
    // height beyond R, which lengthens the strokes: R = 128 and a height of 256 give 128.
    const int32_t R = n.w, extra = std::max(0, n.h - R);
    POINT p[9];
    for (int i = 0; i < 9; ++i) {
      p[i].x = x + int32_t(int64_t(kTemplate[i][0]) * R >> 18);
      p[i].y = y + int32_t(int64_t(kTemplate[i][1]) * R >> 18) + (kLower[i] ? extra : 0);
    }
    // The template's first point lies at 196608 / 2^18 = 3/4 of R, where Root puts the radicand.
    // Moving that point alone by the radicand's width draws the line over it.
    p[0].x += n.extra;
    const int32_t size = n.second;
    uint8_t t[5] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
    dc->StrokePath(p, t, 5, Pen(63, size, 2000), 0, kModeCopy, colour, 0);
    uint8_t t2[4] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo};
    dc->StrokePath(p + 5, t2, 4, Pen(52, size, 2000), 0, kModeCopy, colour, 0);
  }
};

// x and y are the parent's position, to which the node adds its own offset. The recursion goes as
// deep as the tree, which Enter has bounded.
void DrawNode(PAINTER& painter, const std::vector<FormulaNODE>& nodes, int index, int32_t x, int32_t y) {
  const FormulaNODE& n = nodes[size_t(index)];
  if (n.hidden) return;
  x += n.dx;
  y += n.dy;
  switch (n.piece) {
    case FormulaPIECE::kNode:
      for (int c = n.firstChild; c >= 0; c = nodes[size_t(c)].next) DrawNode(painter, nodes, c, x, y);
      break;
    case FormulaPIECE::kGlyph: painter.Glyph(n, x, y); break;
    case FormulaPIECE::kTurnedGlyph: painter.Turned(n, x, y); break;
    case FormulaPIECE::kLine: painter.Line(n, x, y); break;
    case FormulaPIECE::kDots: painter.Dots(n, x, y); break;
    case FormulaPIECE::kRadical: painter.Radical(n, x, y); break;
  }
}

// Brackets turn into symbol codes within 0x2190 to 0x23FF, so FontFor takes them from kRomanFontId
// even under a font switch. The hyphen becomes a minus sign.
uint32_t SingleCharacterToken(uint16_t u) {
  switch (u) {
    case '&': return FormulaToken(kFormulaColumn, 0, 0);
    case '(': return 0x23F2;
    case ')': return 0x23F3;
    case '-': return 0x2212;
    case '[': return 0x23F4;
    case ']': return 0x23F5;
    case '^': return FormulaToken(kFormulaScript, 2, 3);
    case '_': return FormulaToken(kFormulaScript, 1, 3);
    case '{': return FormulaToken(kFormulaGroupOpen, 0, 0);
    case '}': return FormulaToken(kFormulaGroupClose, 0, 0);
    case '|': return 0x21F1;
    default: return u;
  }
}

}  // namespace

void SetFormulaPairSpacing(FormulaPairSpacingFn fn) { g_pairSpacing = fn; }

int32_t ClassSpacingFormula(int32_t w, uint8_t previous, uint8_t next, uint8_t language) {
  int32_t s = g_pairSpacing ? g_pairSpacing(w, previous, next, language) : 0;
  // The low five bits hold the class, the upper ones the italic flags.
  const uint8_t pc = previous & 0x1F, nc = next & 0x1F;
  // With w = 16, an f before a digit adds 2. An f before a closing bracket skips this and gets 1
  // from the next line, as does an f after an opening bracket.
  if ((previous >= 0x80 && previous <= 0x9F && nc != 2) || ((next & 0xE0) == 0x80 && pc != 1 && pc != 18)) s += w / 8;
  if ((pc == 1 && next >= 0x80 && next <= 0x9F) || nc == 2) s += w / 16;
  return s;
}

uint8_t FormulaCharClass(uint32_t code) {
  if (code >= 0x3400 && code <= 0xFB00) return 14;
  if (code < 0x100) {
    // 0xD7 and 0xF7 are the multiplication and division signs, the two codes from 0xC0 up that are
    // not letters.
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= 0xC0 && code != 0xD7 && code != 0xF7))
      return 18;
    if (code >= '0' && code <= '9') return 15;
    if (code == '(' || code == '[' || code == '{') return 1;
    if (code == ')' || code == ']' || code == '}' || code == ',') return 2;
    if (code == ' ') return 17;
    if (code == '!' || code == '?') return 4;
    if (code < 32) return 0;
    return 21;
  }
  if (code < 0x200 || (code >= 0x1E00 && code < 0x2000)) return 18;
  // The codes SingleCharacterToken makes of "(" and "[", and the opening brace, so that they are
  // spaced like the ASCII brackets.
  if (code == 0x23F2 || code == 0x23F4 || code == 0x23F6) return 1;
  if (code == 0x23F3 || code == 0x23F5 || code == 0x23F7) return 2;
  return 21;
}

// Consumes the next token only if it belongs to the asked context, and otherwise restores the
// position and returns kFormulaNothing. r.name is set by a refused command too, so it is good only
// straight after a successful read.
uint32_t NextFormulaToken(FormulaREADER& r, uint8_t context) {
  const size_t start = r.pos;
  // The end of the source reads as a closing brace in context 0, so open groups end there, the
  // outermost included.
  uint32_t token = FormulaToken(kFormulaGroupClose, 0, 0);
  while (true) {
    while (r.pos < r.length && r.units[r.pos] < 33) ++r.pos;
    if (r.pos >= r.length) break;
    const uint16_t u = r.units[r.pos++];
    if (u == '\\') {
      const FormulaSYMBOL* s = FindFormulaSymbol(r.units + r.pos, r.length - r.pos);
      if (!s) continue;  // an unknown command reads as its letters: the backslash is dropped
      r.pos += std::char_traits<char>::length(s->name);
      r.name = s->name;
      token = s->code;
    } else {
      token = u > 127 ? u : SingleCharacterToken(u);
    }
    break;
  }
  if (FormulaTokenContext(token) != context) {
    r.pos = start;
    return kFormulaNothing;
  }
  return token;
}

FormulaSTYLE FormulaStyleOf(const TypesetSTATUS& state) {
  FormulaSTYLE s;
  // The layout divides by these sizes, so they must be at least 1.
  s.w = std::max(1, state.widthSize);
  s.h = std::max(1, state.size);
  s.firstFont = state.cjkFont;
  s.secondFont = state.westernFont;
  // Of the layout byte only the vertical bit counts: vertical text draws the formula turned.
  s.vertical = state.layoutFlags & 1;
  // The paragraph's hyphenation language serves as the formula's and goes on to the pair-spacing
  // function.
  s.language = state.current.format.HyphenLanguage;
  return s;
}

FormulaLAYOUT LayoutFormula(const uint16_t* units, size_t length, const FormulaSTYLE& style) {
  FormulaLAYOUT out;
  FormulaBUILDER(units, length, style, out).Run();
  return out;
}

void DrawFormulaLayout(DeviceCONTEXT* dc, const FormulaLAYOUT& layout, const FormulaSTYLE& style, int32_t x, int32_t y,
                       uint32_t colour) {
  if (!dc || layout.nodes.empty()) return;
  double scale = 1;
  if (dc->transformKind != kTransformNone) {
    const WorldMATRIX& m = dc->worldTransform;
    // The root of the determinant is the mean scale of the transform: 2 for a doubling in both
    // directions, 1 for a pure rotation.
    scale = std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c));
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(scale > 0)) scale = 1;
  }
  PAINTER painter{dc, colour, scale};
  SetTextAngle(dc, 0, 0, 0);
  SetTextFlags(dc, style.textFlags[2], style.textFlags[1], style.textFlags[0]);
  // x and y name the top-left of the main line's cell, not of the box: parts counted in box.above
  // reach over y.
  DrawNode(painter, layout.nodes, 0, x, y);
}

bool FormulaSourceOf(const uint16_t* token, const uint16_t* limit, const uint16_t** source, size_t* length) {
  // The length is checked before the units are read, so a token cut short by the limit is refused.
  // On failure the outputs are left untouched.
  if (!token || limit - token < ptrdiff_t(kFormulaSourceUnit) || token[0] != kGroupField || token[1] != kFormulaKindField)
    return false;
  // The result points into the caller's units and is not zero-terminated. It ends at kGroupEnd, or
  // at the limit if there is none.
  const uint16_t* p = token + kFormulaSourceUnit;
  const uint16_t* q = p;
  while (q < limit && *q != kGroupEnd) ++q;
  *source = p;
  *length = size_t(q - p);
  return true;
}

int32_t MeasureFormula(const TypesetSTATUS& state, const uint16_t* token, const uint16_t* limit, int32_t* above,
                       int32_t* below) {
  const uint16_t* source = nullptr;
  size_t length = 0;
  *above = *below = 0;
  if (!FormulaSourceOf(token, limit, &source, &length)) return 0;
  const FormulaLAYOUT layout = LayoutFormula(source, length, FormulaStyleOf(state));
  *above = layout.box.above;
  *below = layout.box.below;
  return layout.box.width;
}

int32_t DrawFormulaToken(DeviceCONTEXT* dc, const TypesetSTATUS& state, int32_t x, int32_t y, int32_t turnOffset,
                         const uint16_t* token, const uint16_t* limit, uint32_t colour) {
  const uint16_t* source = nullptr;
  size_t length = 0;
  // For anything but a formula x comes back unchanged, so the caller's position does not move.
  if (!dc || !FormulaSourceOf(token, limit, &source, &length)) return x;
  const FormulaSTYLE style = FormulaStyleOf(state);
  const FormulaLAYOUT layout = LayoutFormula(source, length, style);
  if (!style.vertical) {
    DrawFormulaLayout(dc, layout, style, x, y, colour);
    return x + layout.box.width;
  }
  // In vertical text the formula runs down the column as a turned line of horizontal text: its
  // cell's top-left lands on the page at (y, x + turn offset) and its x axis points down.
  WorldMATRIX saved;
  // A formula point (u, v) lands on the page at (y - v, x + turnOffset + u).
  const WorldMATRIX turn{0, 1, -1, 0, float(y), float(int64_t(x) + turnOffset)};
  // Must come before the drawing call, which takes its pen scale from the current transform, and
  // which then starts at 0, 0 because the turn already holds the position.
  dc->ModifyWorldTransform(turn, 2, &saved);
  DrawFormulaLayout(dc, layout, style, 0, 0, colour);
  dc->SetWorldTransform(saved);
  SetTextAngle(dc, 0, 0, 0);
  // In vertical text x runs down the column, so the formula's width advances it here as well.
  return x + layout.box.width;
}
