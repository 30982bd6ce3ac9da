/*
 * Resolves the names and numbers of the formula language to codes: command names to character or
 * command codes, command variants to operator glyphs, and font names or numbers to font ids. The
 * symbol table is kept in reading order and copied once into byte order on first use; symbol
 * lookups run on that copy and take the longest name that begins the source. Building the copy and
 * searching it must agree on one ordering, or names become unreachable. Font lookups scan or index
 * small constant tables, and report failure through their result without touching the output id.
 */
#include "text/formula_symbols.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Characters first (the code is the character drawn), then the commands (kind | variant << 16 |
// context << 24). Some names are not TeX's ("lamda", "mangle", "udots", "not\leq", "f{") and some
// TeX names draw other forms ("dagger" is 0x86): titles were written against these, so they stand.
constexpr FormulaSYMBOL kFormulaSymbolTable[] = {
    {0x0391, "Alpha"},
    {0x0392, "Beta"},
    {0x0393, "Gamma"},
    {0x0394, "Delta"},
    {0x0395, "Epsilon"},
    {0x0396, "Zeta"},
    {0x0397, "Eta"},
    {0x0398, "Theta"},
    {0x0399, "Iota"},
    {0x039A, "Kappa"},
    {0x039B, "Lamda"},
    {0x039C, "Mu"},
    {0x039D, "Nu"},
    {0x039E, "Xi"},
    {0x039F, "Omicron"},
    {0x03A0, "Pi"},
    {0x03A1, "Rho"},
    {0x03A3, "Sigma"},
    {0x03A4, "Tau"},
    {0x03A5, "Upsilon"},
    {0x03A6, "Phi"},
    {0x03A7, "Chi"},
    {0x03A8, "Psi"},
    {0x03A9, "Omega"},
    {0x03B1, "alpha"},
    {0x03B2, "beta"},
    {0x03B3, "gamma"},
    {0x03B4, "delta"},
    {0x03B5, "epsilon"},
    {0x03B5, "varepsilon"},
    {0x03B6, "zeta"},
    {0x03B7, "eta"},
    {0x03B8, "theta"},
    {0x03B9, "iota"},
    {0x03BA, "kappa"},
    {0x03BB, "lamda"},
    {0x03BC, "mu"},
    {0x03BD, "nu"},
    {0x03BE, "xi"},
    {0x03BF, "omicron"},
    {0x03C0, "pi"},
    {0x03C1, "rho"},
    {0x03C2, "varsigma"},
    {0x03C3, "sigma"},
    {0x03C4, "tau"},
    {0x03C5, "upsilon"},
    {0x03C6, "phi"},
    {0x03C7, "chi"},
    {0x03C8, "psi"},
    {0x03C9, "omega"},
    {0x03D0, "varbeta"},
    {0x03D1, "vartheta"},
    {0x03D5, "varphi"},
    {0x03D6, "varpi"},
    {0x03F1, "varrho"},
    {0x2135, "aleph"},
    {0x0127, "hbar"},
    {0x2032, "prime"},
    {0x2205, "emptyset"},
    {0x2200, "forall"},
    {0x2203, "exists"},
    {0x0131, "imath"},
    {0x006A, "jmath"},
    {0x2113, "ell"},
    {0x2118, "wp"},
    {0x211C, "Re"},
    {0x2111, "Im"},
    {0x2202, "partial"},
    {0x221E, "infty"},
    {0x2207, "nabla"},
    {0x221A, "surd"},
    {0x22A4, "top"},
    {0x22A5, "bot"},
    {0x2225, "|"},
    {0x2220, "angle"},
    {0x2221, "mangle"},
    {0x25B3, "triangle"},
    {0x005C, "backslash"},
    {0x00AC, "neg"},
    {0x266D, "flat"},
    {0x266E, "natural"},
    {0x266F, "sharp"},
    {0x2663, "clubsuit"},
    {0x2662, "diamondsuit"},
    {0x2661, "heartsuit"},
    {0x2660, "spadesuit"},
    {0x00B1, "pm"},
    {0x2213, "mp"},
    {0x2216, "setminus"},
    {0x22C5, "cdot"},
    {0x00D7, "times"},
    {0x2217, "ast"},
    {0x22C6, "star"},
    {0x22C4, "diamond"},
    {0x2218, "circ"},
    {0x2219, "bullet"},
    {0x2229, "cap"},
    {0x222A, "cup"},
    {0x228E, "uplus"},
    {0x2293, "sqcap"},
    {0x2294, "sqcup"},
    {0x25C3, "triangleleft"},
    {0x25B9, "triangleright"},
    {0x2240, "wr"},
    {0x25EF, "bigcirc"},
    {0x25B3, "bigtriangleup"},
    {0x2228, "vee"},
    {0x2227, "wedge"},
    {0x2295, "oplus"},
    {0x2296, "ominus"},
    {0x2297, "otimes"},
    {0x2298, "oslash"},
    {0x2299, "odot"},
    {0x0086, "dagger"},
    {0x0087, "ddagger"},
    {0x2210, "amalg"},
    {0x00F7, "div"},
    {0x25BD, "bigtriangledown"},
    {0x2264, "leq"},
    {0x2265, "geq"},
    {0x2261, "equiv"},
    {0x227A, "prec"},
    {0x227B, "succ"},
    {0x223C, "sim"},
    {0x227C, "preceq"},
    {0x227D, "succeq"},
    {0x2243, "simeq"},
    {0x226A, "ll"},
    {0x226B, "gg"},
    {0x224D, "asymp"},
    {0x2282, "subset"},
    {0x2283, "supset"},
    {0x2248, "approx"},
    {0x2286, "subseteq"},
    {0x2287, "supseteq"},
    {0x2245, "cong"},
    {0x2291, "sqsubseteq"},
    {0x2292, "sqsupseteq"},
    {0x22C8, "bowtie"},
    {0x2208, "in"},
    {0x220B, "ni"},
    {0x221D, "propto"},
    {0x22A2, "vdash"},
    {0x22A3, "dashv"},
    {0x22A8, "models"},
    {0x2323, "smile"},
    {0x2322, "frown"},
    {0x2223, "mid"},
    {0x2225, "parallel"},
    {0x2250, "doteq"},
    {0x22A5, "perp"},
    {0x226E, "not<"},
    {0x226F, "not>"},
    {0x2260, "not="},
    {0x2270, "not\\leq"},
    {0x2271, "not\\geq"},
    {0x2263, "not\\equiv"},
    {0x2280, "not\\prec"},
    {0x2281, "not\\succ"},
    {0x2241, "not\\sim"},
    {0x22E0, "not\\preceq"},
    {0x22E1, "not\\succeq"},
    {0x2244, "not\\simeq"},
    {0x2284, "not\\subset"},
    {0x2285, "not\\supset"},
    {0x2249, "not\\approx"},
    {0x2288, "not\\subseteq"},
    {0x2289, "not\\supseteq"},
    {0x2247, "not\\cong"},
    {0x22E2, "not\\sqsubseteq"},
    {0x22E3, "not\\sqsupseteq"},
    {0x226D, "not\\asymp"},
    {0x2190, "leftarrow"},
    {0x21D0, "Leftarrow"},
    {0x2191, "uparrow"},
    {0x21D1, "Uparrow"},
    {0x2192, "rightarrow"},
    {0x21D2, "Rightarrow"},
    {0x2193, "downarrow"},
    {0x21D3, "Downarrow"},
    {0x2194, "leftrightarrow"},
    {0x21D4, "Leftrightarrow"},
    {0x2195, "updownarrow"},
    {0x21D5, "Updownarrow"},
    {0x2196, "nwarrow"},
    {0x2197, "nearrow"},
    {0x2198, "searrow"},
    {0x2199, "swarrow"},
    {0x21A6, "mapsto"},
    {0x21A9, "hookleftarrow"},
    {0x21AA, "hookrightarrow"},
    {0x21BC, "leftharpoonup"},
    {0x21BD, "leftharpoondown"},
    {0x21C0, "rightharpoonup"},
    {0x21C1, "rightharpoondown"},
    {0x21CC, "rightleftharpoons"},
    {0x21C3, "downharpoon"},
    {0x21BF, "upharpoon"},
    {0x21F0, "updownharpoon"},
    {0x21F1, "vert"},
    {0x23F4, "lbrack"},
    {0x230A, "lfloor"},
    {0x2308, "lceil"},
    {0x23F6, "lbrace"},
    {0x2329, "langle"},
    {0x23F5, "rbrack"},
    {0x230B, "rfloor"},
    {0x2309, "rceil"},
    {0x23F7, "rbrace"},
    {0x232A, "rangle"},
    {0x0020, " "},
    {0x005C, "\\"},
    {0x005F, "_"},
    {0x005E, "^"},
    {0x0028, "("},
    {0x0029, ")"},
    {0x005B, "["},
    {0x005D, "]"},
    {0x23F6, "{"},
    {0x23F7, "}"},
    {0x007B, "f{"},
    {0x007D, "f}"},
    {0x007C, "f|"},
    {0x0026, "&"},
    {0x002D, "-"},
    {0x22F2, "ldots"},
    {0x22EE, "vdots"},
    {0x22EF, "cdots"},
    {0x22F0, "udots"},
    {0x22F1, "ddots"},
    {0x00A7, "S"},
    {0x00B6, "P"},
    {0x0086, "dag"},
    {0x0087, "ddag"},
    {0x0000000F, "cr"},
    {0x0001000F, "scr"},
    {0x04000004, "over"},
    {0x00000005, "frac"},
    {0x00010018, "stackrel"},
    {0x00000006, "sum"},
    {0x00010006, "prod"},
    {0x00020006, "coprod"},
    {0x00030006, "bigcap"},
    {0x00040006, "bigcup"},
    {0x00050006, "bigsqcup"},
    {0x00060006, "bigvee"},
    {0x00070006, "bigwedge"},
    {0x00080006, "bigodot"},
    {0x00090006, "bigotimes"},
    {0x000A0006, "bigoplus"},
    {0x000B0006, "biguplus"},
    {0x00000007, "int"},
    {0x00010007, "iint"},
    {0x00020007, "iiint"},
    {0x00030007, "oint"},
    {0x00040007, "oiint"},
    {0x00050007, "oiiint"},
    {0x00060007, "cint"},
    {0x00070007, "ccint"},
    {0x00080007, "accint"},
    {0x00090007, "mint"},
    {0x00800007, "tint"},
    {0x00810007, "tiint"},
    {0x00820007, "tiiint"},
    {0x00830007, "toint"},
    {0x00840007, "toiint"},
    {0x00850007, "toiiint"},
    {0x00860007, "tcint"},
    {0x00870007, "tccint"},
    {0x00880007, "taccint"},
    {0x00890007, "tmint"},
    {0x0000000A, "min"},
    {0x0000000A, "max"},
    {0x0000000A, "liminf"},
    {0x0000000A, "limsup"},
    {0x0000000A, "lim"},
    {0x0000000A, "inf"},
    {0x0000000A, "sup"},
    {0x0001000A, "arccos"},
    {0x0001000A, "arcsin"},
    {0x0001000A, "arctan"},
    {0x0001000A, "arg"},
    {0x0001000A, "cosh"},
    {0x0001000A, "cos"},
    {0x0001000A, "coth"},
    {0x0001000A, "cot"},
    {0x0001000A, "csc"},
    {0x0001000A, "deg"},
    {0x0001000A, "det"},
    {0x0001000A, "dim"},
    {0x0001000A, "exp"},
    {0x0001000A, "gcd"},
    {0x0001000A, "hom"},
    {0x0001000A, "ker"},
    {0x0001000A, "lg"},
    {0x0001000A, "ln"},
    {0x0001000A, "log"},
    {0x0001000A, "Pr"},
    {0x0001000A, "sec"},
    {0x0001000A, "sinh"},
    {0x0001000A, "sin"},
    {0x0001000A, "tanh"},
    {0x0001000A, "tan"},
    {0x00000008, "sqrt"},
    {0x00020008, "root"},
    {0x00000009, "matrix"},
    {0x00010009, "cases"},
    {0x00010009, "case"},
    {0x00020009, "matrixj"},
    {0x0000000B, "left"},
    {0x0001000B, "leftp"},
    {0x0200000C, "right"},
    {0x0201000C, "rightp"},
    {0x0000000D, "upper"},
    {0x0001000D, "uppere"},
    {0x0002000D, "overbrace"},
    {0x0004000D, "overline"},
    {0x0005000D, "overdot"},
    {0x0006000D, "overddot"},
    {0x0080000D, "below"},
    {0x0081000D, "belowe"},
    {0x0083000D, "underbrace"},
    {0x0084000D, "underline"},
    {0x0085000D, "underdot"},
    {0x0086000D, "underddot"},
    {0x00000012, "hbox"},
    {0x00010012, "cal"},
    {0x00020012, "rm"},
    {0x00030012, "$"},
    {0x00040012, "cfont"},
    {0x00050012, "efont"},
    {0x0100000E, "halfnote"},
    {0x0101000E, "note"},
    {0x00000017, "of"},
    {0x00000011, "talign"},
    {0x00010011, "malign"},
    {0x00020011, "balign"},
    {0x00030011, "align"},
    {0x00000013, "!"},
    {0x00010013, ","},
    {0x00020013, ">"},
    {0x00030013, ";"},
    {0x00000014, "scale"},
    {0x00000015, "division"},
    {0x00000016, "phantom"},
    {0x00000010, "sizeign"},
};
// The sorted copy is an array of exactly this count. With fewer rows its tail would stay unfilled
// and still be sorted and searched; with more the copy would run past its end. Adding a row
// therefore means changing the count too.
static_assert(std::size(kFormulaSymbolTable) == kFormulaSymbolCount);

// Indexed by the variant in bits 16-23 of a command code, so the order must follow the variants in
// the symbol table: "bigcup" is 0x00040006, variant 4, and picks 0x22C3.
constexpr uint16_t kBigOperatorGlyphs[12] = {0x2211, 0x220F, 0x2210, 0x22C2, 0x22C3, 0x2294,
                                             0x22C1, 0x22C0, 0x2299, 0x2297, 0x2295, 0x228E};
// Indexed by the low seven bits of the variant. The table's t-forms set bit 7 on the same numbers,
// so they need no entries of their own.
constexpr uint16_t kIntegralGlyphs[10] = {0x222B, 0x222C, 0x222D, 0x222E, 0x222F,
                                          0x2230, 0x2231, 0x2232, 0x2233, 0x22F8};

// One row of a short-name table. Several names may share an id ("st" and "ss", "dy" and "hp"), so
// an id does not lead back to a single name.
struct SHORT_FONT {
  // Has to be lower case and at most four characters long, because the lookup folds only the asked
  // name and refuses longer ones.
  const char* name;
  uint32_t id;
};
// Names for the CJK fonts. This set is searched apart from the Western one, so a name could stand
// in both with different ids.
constexpr SHORT_FONT kFirstFontNames[] = {
    {"st", 0x40500000}, {"ss", 0x40500000}, {"s1", 0x40510000}, {"s2", 0x40520000}, {"bs", 0x40300000},
    {"zds", 0x40310000}, {"zs", 0x40700000}, {"xbs", 0x40800000}, {"zbs", 0x40900000}, {"dbs", 0x40A00000},
    {"cts", 0x40B00000}, {"xm", 0x40380000}, {"zm", 0x40680000}, {"cm", 0x40880000}, {"ztm", 0x40980000},
    {"tm", 0x40A80000}, {"ctm", 0x40B80000}, {"rm", 0x40584000}, {"zh", 0x38500000}, {"ht", 0x38600000},
    {"zch", 0x38700000}, {"ch", 0x38800000}, {"zth", 0x38900000}, {"th", 0x38A00000}, {"cth", 0x38B00000},
    {"xy", 0x30300000}, {"zy", 0x30500000}, {"zcy", 0x30600000}, {"cy", 0x30800000}, {"zty", 0x30900000},
    {"ty", 0x30A00000}, {"cty", 0x30B00000}, {"dy", 0x30B80000}, {"hp", 0x30B80000}, {"zyi", 0x28900000},
    {"xf", 0x48300000}, {"fs", 0x48400000}, {"zf", 0x48600000}, {"cf", 0x48800000}, {"ks", 0x50500000},
    {"zk", 0x50600000}, {"ck", 0x50800000}, {"yk", 0x51800000}, {"wb", 0x60700000}, {"ls", 0x68500000},
    {"xl", 0x68600000}, {"cl", 0x68800000}, {"xk", 0x70800000}, {"shu", 0x71900000}, {"hb", 0x71700000},
    {"xs", 0x72500000}, {"cx", 0x72800000}, {"cao", 0x74500000}, {"cc", 0x74800000}, {"gy", 0x78600000},
    {"zua", 0x79000000}, {"ktl", 0x80A00000},
};
// The index is the font number itself, so reordering changes what existing sources select. Each id
// also occurs in the name table: number 3 gives 0x50500000, the same as "ks".
constexpr uint32_t kFirstFontNumbers[10] = {0x40380000, 0x38600000, 0x48400000, 0x50500000, 0x40680000,
                                            0x40880000, 0x38800000, 0x68500000, 0x30800000, 0x72500000};
// Names for the Western fonts. "tmr" carries 0x05FF0D2A, the id that FormulaSTYLE starts with as
// its second font.
constexpr SHORT_FONT kSecondFontNames[] = {
    {"tmr", 0x05FF0D2A}, {"tmi", 0x048F97AA}, {"tmb", 0x08EA5B2A}, {"tmbi", 0x077527AA}, {"hv", 0x9619E00A},
    {"hvi", 0x9619EA8A}, {"hvb", 0x9789600A}, {"hvbi", 0x97896A8A}, {"cr", 0x52B14F4A}, {"cri", 0x5420D9CA},
    {"crb", 0x56FFCF4A}, {"crbi", 0x56FFD9CA}, {"sym", 0xF93E3900}, {"av", 0x92DF000A}, {"avi", 0x92DF0A8A},
    {"avb", 0x95BE000A}, {"avbi", 0x95BE0A8A}, {"bm", 0x362DCF0A}, {"bmi", 0x362DD98A}, {"bmb", 0x390CCF0A},
    {"bmbi", 0x390CD98A}, {"hn", 0x9506418A}, {"hni", 0x95064C0A}, {"hnb", 0x9675C18A}, {"hnbi", 0x9675CC0A},
    {"cs", 0x26018325}, {"csi", 0x25FFE9A5}, {"csb", 0x29128D25}, {"csbi", 0x291297A5}, {"pa", 0x2462716A},
    {"pai", 0x22F2FBCA}, {"pab", 0x274170AA}, {"pabi", 0x25D1FB0A}, {"zcmi", 0xF0172520}, {"zd", 0xF8B468C5},
};
// Again indexed by font number, 0 to 25, and position is meaning. Number 1 equals "tmr" and 25
// equals "sym"; number 0 holds an id that no short name has.
constexpr uint32_t kSecondFontNumbers[26] = {
    0x0420900A, 0x05FF0D2A, 0x390CCF0A, 0x9619E00A, 0x26018325, 0x9789600A, 0x29128D25,
    0x08EA5B2A, 0xF0172520, 0x56FFCF4A, 0x52B14F4A, 0xF8B468C5, 0x048F97AA, 0x077527AA,
    0x92DF000A, 0x95BE000A, 0x362DCF0A, 0x390CD98A, 0x362DD98A, 0x25FFE9A5, 0x291297A5,
    0x2462716A, 0x274170AA, 0x25D1FB0A, 0x22F2FBCA, 0xF93E3900};

// strcmp orders by unsigned byte, as CompareNameToUnits does, so capitals sort before small
// letters and "Sigma" stays distinct from "sigma". A locale-aware or case-blind order here would
// break the binary search.
bool NameLess(const FormulaSYMBOL& a, const FormulaSYMBOL& b) { return std::strcmp(a.name, b.name) < 0; }

// 0 when the name is a prefix of the units, else the sign of name against units (byte order).
int CompareNameToUnits(const char* name, const uint16_t* units, size_t n) {
  // No bound is needed in the loop head: the name's terminator, the end of the source or the first
  // difference ends it.
  for (size_t i = 0;; ++i) {
    const uint8_t c = uint8_t(name[i]);
    // Tested before the source length, so a name exactly as long as the source still matches: "in"
    // against the two units i, n returns 0 at i = 2 without reading a third unit.
    if (c == 0) return 0;
    if (i >= n) return 1;  // the name runs past the source: it sorts after it
    // The unit is compared in its full 16 bits. One above 0xFF can equal no name byte and sorts
    // after all of them, where narrowing it could produce a false match.
    if (c != units[i]) return c < units[i] ? -1 : 1;
  }
}

// A name shorter than the prefix fails, since strncmp meets its terminator first; a name equal to
// the prefix passes.
bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// Finds a name by linear scan, ignoring the case of ASCII letters: "TmB" finds "tmb". On failure
// *id keeps its old value, so a caller can preset a default.
bool LookUpShort(const SHORT_FONT* table, size_t count, std::string_view name, uint32_t* id) {
  // Four is the length of the longest table names, such as "tmbi"; a longer entry would need this
  // limit raised.
  if (name.empty() || name.size() > 4) return false;
  for (size_t i = 0; i < count; ++i) {
    const char* n = table[i].name;
    // Equal length is required first. It rules out prefix matches ("tm" must not find "tmr") and
    // keeps n[k] inside the table name, as the asked name is a view with no terminator to rely on.
    if (std::strlen(n) != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      // Folds a copy of the character; the table side is compared as it stands.
      char c = name[k];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == n[k];
    }
    if (same) {
      *id = table[i].id;
      return true;
    }
  }
  return false;
}

}  // namespace

// Answers the byte-ordered copy of the table. The array is static, so the pointer stays valid for
// later calls and must not be freed; count may be null.
const FormulaSYMBOL* SortFormulaSymbols(size_t* count) {
  // Built on the first call only, and the language guarantees that concurrent first calls wait for
  // the one initialisation.
  static const std::array<FormulaSYMBOL, kFormulaSymbolCount> sorted = [] {
    std::array<FormulaSYMBOL, kFormulaSymbolCount> t{};
    std::copy(std::begin(kFormulaSymbolTable), std::end(kFormulaSymbolTable), t.begin());
    std::stable_sort(t.begin(), t.end(), NameLess);
    return t;
  }();
  if (count) *count = sorted.size();
  return sorted.data();
}

// Finds the longest table name that begins the units, or null. The name need not end where the
// source does: "inx" gives "in", and the caller can use the length of the found name to see how
// much was matched.
const FormulaSYMBOL* FindFormulaSymbol(const uint16_t* units, size_t n) {
  size_t count = 0;
  const FormulaSYMBOL* t = SortFormulaSymbols(&count);
  // Past this point units[0] exists, which the backward walk below reads.
  if (n == 0) return nullptr;
  // The half-open range [lo, hi) holds the candidates: names before lo sort before the source,
  // names from hi on sort after it.
  size_t lo = 0, hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = CompareNameToUnits(t[mid].name, units, n);
    // Zero means the name is a prefix of the source, though perhaps not the longest one, so the
    // search cannot simply return it.
    if (c == 0) {
      size_t best = mid;
      // Longer matches begin with this name and so directly follow it in the sorted order. For
      // "infty" with a hit on "in", the loop passes "inf", "infty" and "int" and stops at "iota";
      // matches grow in length, so the last one, "infty", wins.
      for (size_t j = mid + 1; j < count && StartsWith(t[j].name, t[mid].name); ++j)
        if (CompareNameToUnits(t[j].name, units, n) == 0) best = j;
      return &t[best];
    }
    // A name that sorts before the source moves the search right. This can step over a shorter
    // prefix: for "inz", probing "int" discards "in" along with it, which is why a miss is not yet
    // final.
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  // Recovers a skipped prefix. Prefixes sort before the source, longer ones later, so the first
  // match walking back from lo is the longest: "inz" passes "int", "infty" and "inf" and ends at
  // "in". A matching name shares the first unit, so the walk stops when that changes.
  for (size_t j = lo; j-- > 0 && uint8_t(t[j].name[0]) == units[0];)
    if (CompareNameToUnits(t[j].name, units, n) == 0) return &t[j];
  return nullptr;
}

// A variant past the table falls back to entry 0, the "sum" glyph, so the index stays in range for
// any byte.
uint16_t BigOperatorGlyph(uint8_t variant) { return kBigOperatorGlyphs[variant < 12 ? variant : 0]; }

uint16_t IntegralGlyph(uint8_t variant) {
  // Bit 7 is dropped, so "toint" (variant 0x83) becomes 3 and draws 0x222E like "oint". The bit is
  // lost here; a caller that treats the two forms differently must test it itself.
  const unsigned v = variant & 0x7Fu;
  // Masked values from 10 to 127 take the plain "int" glyph.
  return kIntegralGlyphs[v < 10 ? v : 0];
}

// Accepts 0 to 9. The table size is cast to int so that a negative n is compared as signed and
// refused, and a refused number leaves *id unchanged.
bool FormulaFirstFontByNumber(int n, uint32_t* id) {
  if (n < 0 || n >= int(std::size(kFirstFontNumbers))) return false;
  *id = kFirstFontNumbers[n];
  return true;
}

// Same contract as the CJK version, with numbers 0 to 25.
bool FormulaSecondFontByNumber(int n, uint32_t* id) {
  if (n < 0 || n >= int(std::size(kSecondFontNumbers))) return false;
  *id = kSecondFontNumbers[n];
  return true;
}

// False for an empty, overlong or unknown name, with *id left as it was.
bool FormulaFirstFontByShortName(std::string_view name, uint32_t* id) {
  return LookUpShort(kFirstFontNames, std::size(kFirstFontNames), name, id);
}

// Differs from the CJK lookup only in its table: "cs" is found here, while "ks" is known only
// there.
bool FormulaSecondFontByShortName(std::string_view name, uint32_t* id) {
  return LookUpShort(kSecondFontNames, std::size(kSecondFontNames), name, id);
}
