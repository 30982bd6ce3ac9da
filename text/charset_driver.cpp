/*
 * Converts text between 16-bit units and a byte encoding in which a character takes one byte, a
 * two-byte code-page pair or a three-byte escape. A driver must be bound first, either through the
 * driver registry or by choosing a code page for the built-in one; binding records it in g_bound
 * and installs its lead-byte table if it has one. The string routines at the end then split bytes
 * by that table and pass each code through the bound driver. With nothing bound, they fall back to
 * ASCII and escapes. The built-in driver answers from lookup tables filled once per code page, and
 * escapes units the code page lacks.
 */
#include "text/charset_driver.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "graphics/gdi/drivermodule.h"
#include "graphics/gdi/nativedrivers.h"
#include "platform/codepage.h"
#include "text/dbcs.h"

namespace {

constexpr uint8_t kEscapeLead = 0x80;      // 0x80 X Y: units below 0x5000
constexpr uint8_t kHighEscapeLead = 0xFF;  // 0xFF X Y: units from 0x5000
// Splitting the range here keeps the first digit after 0x80 small: the largest low unit, 0x4FFF,
// gives 20479 / 222 = 92, plus 33 = 125. That stays below 0x80, which is how an escape is told
// from other uses of the 0x80 byte.
constexpr uint16_t kHighEscapeBase = 0x5000;
// With the offset of 33, digits 0 to 221 become bytes 33 to 254, so an escape's digits are never a
// terminator, a space or 0xFF.
constexpr unsigned kEscapeDigitBase = 222;
constexpr unsigned kEscapeDigitOffset = 33;
constexpr uint16_t kNoCode = 0xFFFD;

// The built-in driver's tables for one code page, built once from ICU's converter: every unit
// to its packed code (0 for none) and every one- and two-byte code to its unit.
struct CodePageTABLES {
  unsigned codePage = 0;
  std::vector<uint32_t> unitToCode;    // 65536 entries
  std::vector<uint16_t> codeToUnit;    // 65536 entries: a byte b at b, a pair at (lead << 8 | trail)
  // Bytes taken by a character, indexed by its first byte minus 0x80: 1 for a single, 2 for a
  // pair, 3 for the 0xFF escape.
  std::array<uint8_t, 128> leadBytes{};
};

// Owns the array that g_builtin.leadByteTable points into, so replacing the tables has to be
// followed by a new bind.
std::unique_ptr<CodePageTABLES> g_tables;
CharsetSERVICES g_builtin;
CharsetSERVICES* g_bound = nullptr;
unsigned g_boundCodePage = 0;

// One conversion through ICU with no substitution: the unit, or kNoCode.
uint16_t IcuToUnit(UConverter* cnv, const char* bytes, int n) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  UChar out[4];
  int32_t units = ucnv_toUChars(cnv, out, 4, bytes, n, &status);
  // A result of two units, such as a surrogate pair, is refused because a table entry holds just
  // one; 0xFFFD and 0x1A are substitution characters, not real mappings.
  if (U_FAILURE(status) || units != 1 || out[0] == 0xFFFD || out[0] == 0x1A) return kNoCode;
  return out[0];
}

// The packed code of a unit through ICU, or 0 when the code page has none.
uint32_t IcuFromUnit(UConverter* cnv, uint16_t unit) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  UChar in[1] = {unit};
  char out[8];
  int32_t n = ucnv_fromUChars(cnv, out, sizeof out, in, 1, &status);
  // Longer codes are refused because the tables are indexed by 16 bits, and three bytes are
  // reserved for escapes.
  if (U_FAILURE(status) || n < 1 || n > 2) return 0;
  uint32_t code = 0;
  for (int32_t i = 0; i < n; ++i) code = (code << 8) | uint8_t(out[i]);
  return code;
}

// ICU substitutes for unmappable input by default; stopping turns it into an error, so the tables
// can record it as having no code.
void StopOnMissing(UConverter* cnv) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

// Answers null when ICU cannot open the code page. The byte-to-unit half has to be filled first,
// since the reverse half checks its codes against it.
std::unique_ptr<CodePageTABLES> BuildTables(unsigned codePage) {
  UErrorCode status = U_ZERO_ERROR;
  std::string name = "windows-" + std::to_string(codePage);
  UConverter* cnv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || !cnv) return nullptr;
  StopOnMissing(cnv);
  auto t = std::make_unique<CodePageTABLES>();
  t->codePage = codePage;
  t->unitToCode.assign(0x10000, 0);
  t->codeToUnit.assign(0x10000, kNoCode);
  for (unsigned b = 0; b < 0x80; ++b) t->codeToUnit[b] = uint16_t(b);
  // A byte that converts alone is a character; any other opens a pair. The escape leads keep
  // their roles whatever the code page does with them.
  for (unsigned b = 0x80; b < 0x100; ++b) {
    char one = char(b);
    uint16_t u = IcuToUnit(cnv, &one, 1);
    bool single = u != kNoCode && b != kEscapeLead && b != kHighEscapeLead;
    t->leadBytes[b - 0x80] = single ? 1 : 2;
    if (single) t->codeToUnit[b] = u;
  }
  t->leadBytes[kEscapeLead - 0x80] = 2;
  t->leadBytes[kHighEscapeLead - 0x80] = 3;
  for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
    if (t->leadBytes[lead - 0x80] != 2) continue;
    for (unsigned trail = 1; trail < 0x100; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      t->codeToUnit[(lead << 8) | trail] = IcuToUnit(cnv, pair, 2);
    }
  }
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    // Surrogates mean nothing alone, so they keep code 0 and are written as escapes.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    uint32_t code = IcuFromUnit(cnv, uint16_t(u));
    // Only codes that read back as this unit, and none that looks like an escape.
    if (!code || t->codeToUnit[code] != u) continue;
    uint8_t lead = uint8_t(code > 0xFF ? code >> 8 : code);
    if (lead == kEscapeLead || lead == kHighEscapeLead) continue;
    t->unitToCode[u] = code;
  }
  // Unit 0 is left out because it ends a text, and 0 in this table means no code.
  for (unsigned u = 1; u < 0x80; ++u) t->unitToCode[u] = u;
  ucnv_close(cnv);
  return t;
}

// Packs lead and two digits into bits 23 to 0. For unit 0x00E9 (233), 233 / 222 = 1 remainder 11,
// so the digits are 34 and 44 and the result is 0x80222C.
uint32_t PackEscape(uint16_t unit) {
  uint8_t lead = kEscapeLead;
  unsigned v = unit;
  if (unit >= kHighEscapeBase) {
    lead = kHighEscapeLead;
    v = unit - kHighEscapeBase;
  }
  return (uint32_t(lead) << 16) | ((v / kEscapeDigitBase + kEscapeDigitOffset) << 8) |
         (v % kEscapeDigitBase + kEscapeDigitOffset);
}

uint16_t BuiltinToUnit(uint32_t code) { return g_tables && code < 0x10000 ? g_tables->codeToUnit[code] : kNoCode; }

uint32_t BuiltinFromUnit(uint16_t unit) {
  uint32_t code = g_tables ? g_tables->unitToCode[unit] : (unit < 0x80 ? unit : 0);
  return code ? code : PackEscape(unit);
}

// Passes over ordinary characters until an escape or the terminator; alternating it with
// EngineFontRunEnd cuts a text into plain and escaped runs.
const char* SystemFontRunEnd(const char* s) {
  while (*s && !((uint8_t(s[0]) == kEscapeLead && uint8_t(s[1]) < 0x80) || uint8_t(s[0]) == kHighEscapeLead))
    s += StepDBCS(s);
  return s;
}

const char* EngineFontRunEnd(const char* s) {
  while (*s && ((uint8_t(s[0]) == kEscapeLead && uint8_t(s[1]) < 0x80) || uint8_t(s[0]) == kHighEscapeLead))
    s += StepDBCS(s);
  return s;
}

int PlatformMultiByteToWideChar(unsigned codePage, uint32_t, const char* in, int inBytes, char16_t* out, int outUnits) {
  std::string utf8 = platform::CodePageToUtf8(std::string_view(in, size_t(std::max(inBytes, 0))), codePage);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("utf-8", &status);
  if (U_FAILURE(status)) return 0;
  status = U_ZERO_ERROR;
  // If the result does not fit in outUnits, ICU reports an overflow and the answer is 0; an
  // exactly full buffer without a terminator still counts as success.
  int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out), outUnits, utf8.data(), int32_t(utf8.size()), &status);
  ucnv_close(cnv);
  return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? 0 : n;
}

int PlatformWideCharToMultiByte(unsigned codePage, uint32_t, const char16_t* in, int inUnits, char* out, int outBytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("utf-8", &status);
  if (U_FAILURE(status)) return 0;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units.
  std::string utf8(size_t(std::max(inUnits, 0)) * 3 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(cnv, utf8.data(), int32_t(utf8.size()), reinterpret_cast<const UChar*>(in), inUnits, &status);
  ucnv_close(cnv);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return 0;
  utf8.resize(size_t(n));
  std::string bytes = platform::Utf8ToCodePage(utf8, codePage);
  size_t take = std::min(bytes.size(), size_t(std::max(outBytes, 0)));
  std::copy(bytes.begin(), bytes.begin() + ptrdiff_t(take), out);
  return int(take);
}

// Writes the host words and takes the driver's lead-byte table, as every load does.
void Bind(CharsetSERVICES* services, unsigned codePage) {
  // Both host conversions are in place before initialize runs, so a driver can already call them
  // there.
  services->multiByteToWideChar = &PlatformMultiByteToWideChar;
  services->wideCharToMultiByte = &PlatformWideCharToMultiByte;
  if (services->initialize) services->initialize(0x0A00);  // the platform version word
  if (services->leadByteTable) SetLeadByteTable(services->leadByteTable);
  g_bound = services;
  g_boundCodePage = codePage;
}

// The built-in driver's descriptor, registered as "charset.drv" on first use.
void RegisterBuiltinDriver() {
  static bool registered = [] {
    RegisterNativeDriver(NativeDRIVER{kDriverKindCharCode, kCharsetDriverFile, &g_builtin});
    return true;
  }();
  (void)registered;
}

bool SupportedCodePage(unsigned cp) { return cp == 936 || cp == 950 || cp == 932 || cp == 949; }

int BindBuiltin(unsigned codePage) {
  if (!SupportedCodePage(codePage)) return 0;
  // Tables are rebuilt only when the code page changes. The new set is completed before the old
  // one is dropped, so a failed build leaves the current binding as it was.
  if (!g_tables || g_tables->codePage != codePage) {
    std::unique_ptr<CodePageTABLES> t = BuildTables(codePage);
    if (!t) return 0;
    g_tables = std::move(t);
  }
  g_builtin = CharsetSERVICES{};
  g_builtin.toUnit = &BuiltinToUnit;
  g_builtin.fromUnit = &BuiltinFromUnit;
  g_builtin.systemFontRunEnd = &SystemFontRunEnd;
  g_builtin.engineFontRunEnd = &EngineFontRunEnd;
  g_builtin.leadByteTable = g_tables->leadBytes.data();
  Bind(&g_builtin, codePage);
  return 1;
}

// Unbound conversions: ASCII and escapes only.
uint16_t Call0(uint32_t code) { return g_bound && g_bound->toUnit ? g_bound->toUnit(code) : (code < 0x80 ? uint16_t(code) : kNoCode); }
uint32_t Call1(uint16_t unit) {
  return g_bound && g_bound->fromUnit ? g_bound->fromUnit(unit) : (unit < 0x80 ? unit : PackEscape(unit));
}

// The length is read from the packed value itself: an escape always has its lead in bits 16 to 23,
// so it exceeds 0xFFFF.
size_t CodeBytes(uint32_t code) { return code > 0xFFFF ? 3 : code > 0xFF ? 2 : 1; }

}  // namespace

int LoadCharsetDriver(const std::string& path) {
  RegisterBuiltinDriver();
  auto* services = static_cast<CharsetSERVICES*>(OpenDriver(path, kDriverKindCharCode));
  if (!services) return 0;
  // The registry hands back the registered descriptor, so its address identifies the built-in
  // driver, which still needs its tables built before it can be bound.
  if (services == &g_builtin) {
    unsigned cp = platform::TextCodePage();
    return BindBuiltin(SupportedCodePage(cp) ? cp : platform::kDefaultCodePage);
  }
  // Such a driver supplies no code page here, so the last recorded one stays, or 0 if nothing was
  // bound before.
  Bind(services, g_boundCodePage);
  return 1;
}

int UseBuiltinCharsetDriver(unsigned codePage) { return BindBuiltin(codePage); }

const CharsetSERVICES* CharsetDriver() { return g_bound; }
unsigned CharsetDriverCodePage() { return g_boundCodePage; }

uint16_t CharsetDriverCall0(uint32_t code) { return Call0(code); }
uint32_t CharsetDriverCall1(uint16_t unit) { return Call1(unit); }

// The capacity counts units including the terminator, while the answer leaves it out. A null input
// gives an empty text; a null or zero-sized output is not written.
size_t MultiByteToTextUnits(uint16_t* out, const char* in, size_t capacity) {
  if (!out || capacity == 0) return 0;
  size_t n = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in ? in : "");
  while (*p && n + 1 < capacity) {
    const uint8_t b = p[0];
    uint16_t unit;
    if (b < 0x80) {
      unit = b;
      p += 1;
    } else if ((b == kEscapeLead && p[1] > 32 && p[1] < 0x80) || b == kHighEscapeLead) {
      // A three-byte escape cut by the terminator ends the text.
      if (!p[1] || !p[2]) break;
      // Reverses PackEscape: bytes 0x80, 34, 44 give (34 - 33) * 222 + (44 - 33) = 233, which is
      // unit 0x00E9.
      unsigned v = (unsigned(p[1]) - kEscapeDigitOffset) * kEscapeDigitBase + (unsigned(p[2]) - kEscapeDigitOffset);
      unit = uint16_t(b == kHighEscapeLead ? kHighEscapeBase + v : v);
      p += 3;
    } else if (LeadByteLength(b) >= 2) {
      // A lead byte right before the terminator is dropped; stepping two bytes would run past the
      // end.
      if (!p[1]) break;
      unit = Call0((uint32_t(b) << 8) | p[1]);
      p += 2;
    } else {
      unit = Call0(b);
      p += 1;
    }
    out[n++] = unit;
  }
  out[n] = 0;
  return n;
}

size_t TextUnitsToMultiByte(char* out, const uint16_t* in, size_t capacity) {
  if (!out || capacity == 0) return 0;
  size_t n = 0;
  for (const uint16_t* u = in; u && *u; ++u) {
    uint32_t code = Call1(*u);
    size_t bytes = CodeBytes(code);
    // A character is written whole or not at all, with one byte kept for the terminator.
    if (n + bytes + 1 > capacity) break;
    // Highest byte first, so that the lead comes out first: 0x80222C is written as 0x80, 0x22,
    // 0x2C.
    for (size_t i = bytes; i-- > 0;) out[n++] = char(uint8_t(code >> (8 * i)));
  }
  out[n] = 0;
  return n;
}

// Drops leading blanks, turns ideographic spaces and full-width forms into single bytes, and
// re-encodes the rest. Input beyond kNormalizeUnits units is cut, and trailing blanks stay.
std::string NormalizeMultiByteText(const char* in) {
  uint16_t units[kNormalizeUnits + 1];
  size_t count = MultiByteToTextUnits(units, in, kNormalizeUnits + 1);
  size_t i = 0;
  while (i < count && (units[i] == 9 || units[i] == 10 || units[i] == 13 || units[i] == 32 || units[i] == 0x3000)) ++i;
  std::string out;
  for (; i < count; ++i) {
    uint16_t u = units[i];
    if (u == 0x3000) {
      out += ' ';
    } else if (u >= 0xFF00 && u <= 0xFF5F) {
      // Full-width forms run parallel to ASCII: 0xFF21 + 0x20 = 0xFF41, whose low byte 0x41 is
      // 'A'.
      out += char((u + 0x20) & 0xFF);
    } else {
      uint32_t code = Call1(u);
      for (size_t k = CodeBytes(code); k-- > 0;) out += char(uint8_t(code >> (8 * k)));
    }
  }
  return out;
}

std::u16string TextUnitsFromMultiByte(const std::string& text) {
  // Each unit consumes at least one byte, so the byte count plus a terminator is always enough
  // room.
  std::vector<uint16_t> units(text.size() + 1);
  size_t n = MultiByteToTextUnits(units.data(), text.c_str(), units.size());
  return std::u16string(units.begin(), units.begin() + ptrdiff_t(n));
}

std::string MultiByteFromTextUnits(const std::u16string& units) {
  std::vector<uint16_t> in(units.begin(), units.end());
  in.push_back(0);
  // Three bytes, the length of an escape, is the most one unit can take. A zero unit inside the
  // string ends the conversion there.
  std::string out(units.size() * 3 + 1, '\0');
  size_t n = TextUnitsToMultiByte(out.data(), in.data(), out.size());
  out.resize(n);
  return out;
}
