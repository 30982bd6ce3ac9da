// Logical fonts, text metrics and text output of the graphics device interface, over fontconfig
// and FreeType.

#include "platform/gdi/gdi_text.h"
#include "platform/gdi/face_resolver.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>
#include <strings.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_object.h"

using namespace platform;

namespace {

// Windows face names and the free fonts that share their metrics (or, for the CJK faces, cover
// their characters at the same cell). Matched without regard to case.
struct FaceAlias {
  const char* windowsFace;
  const char* freeFamily;
};
constexpr FaceAlias kFaceAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Fixedsys", "Liberation Mono"},
    {"Terminal", "Liberation Mono"},
    {"Lucida Console", "Liberation Mono"},
    {"System", "WenQuanYi Zen Hei"},
    {"SimSun", "WenQuanYi Zen Hei"},
    {"NSimSun", "WenQuanYi Zen Hei Mono"},
    {"SimHei", "WenQuanYi Zen Hei"},
    {"KaiTi", "WenQuanYi Zen Hei"},
    {"KaiTi_GB2312", "WenQuanYi Zen Hei"},
    {"FangSong", "WenQuanYi Zen Hei"},
    {"FangSong_GB2312", "WenQuanYi Zen Hei"},
    {"MingLiU", "WenQuanYi Zen Hei Mono"},
    {"PMingLiU", "WenQuanYi Zen Hei"},
    {"Microsoft YaHei", "WenQuanYi Zen Hei"},
    {"MS Gothic", "WenQuanYi Zen Hei Mono"},
    {"MS PGothic", "WenQuanYi Zen Hei"},
    {"MS Mincho", "WenQuanYi Zen Hei Mono"},
    {"MS PMincho", "WenQuanYi Zen Hei"},
    {"Gulim", "WenQuanYi Zen Hei"},
    {"Batang", "WenQuanYi Zen Hei"},
    // The GBK names of SimSun, SimHei, KaiTi and FangSong as Chinese titles store them.
    {"\313\316\314\345", "WenQuanYi Zen Hei"},
    {"\320\302\313\316\314\345", "WenQuanYi Zen Hei Mono"},
    {"\272\332\314\345", "WenQuanYi Zen Hei"},
    {"\277\254\314\345", "WenQuanYi Zen Hei"},
    {"\277\254\314\345_GB2312", "WenQuanYi Zen Hei"},
    {"\267\302\313\316", "WenQuanYi Zen Hei"},
    {"\267\302\313\316_GB2312", "WenQuanYi Zen Hei"},
};

bool IsCjkCharset(BYTE cs) {
  return cs == SHIFTJIS_CHARSET || cs == HANGUL_CHARSET || cs == GB2312_CHARSET || cs == CHINESEBIG5_CHARSET;
}

// Gives the alias's family, the character set's default for an empty name, or null for an unknown
// name, in which case Resolve tries the name itself. "SIMSUN" finds the SimSun entry, as case is
// ignored.
const char* FamilyFor(const char* face, BYTE charSet) {
  for (const FaceAlias& a : kFaceAliases)
    if (strcasecmp(a.windowsFace, face) == 0) return a.freeFamily;
  if (!*face) return IsCjkCharset(charSet) ? "WenQuanYi Zen Hei" : "Liberation Sans";
  return nullptr;
}

FT_Library Library() {
  // The initializer runs once, so a failed start is not tried again and later calls keep returning
  // null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Faces stay open for the life of the process: a handful of files.
FT_Face OpenFace(const std::string& file, int index) {
  // The key needs the index because one collection file can hold several faces. Fonts that resolve
  // to the same pair share one FT_Face, and with it its size, transform and glyph slot.
  static auto& faces = *new std::map<std::pair<std::string, int>, FT_Face>;
  auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), file.c_str(), index, &face) != 0) face = nullptr;
  // A failure is stored as null too, so a bad file is tried only once.
  faces[key] = face;
  return face;
}

struct ResolvedFace {
  std::string family;
  std::string file;
  int index = 0;
  bool boldFace = false;    // the file is a bold face
  bool italicFace = false;  // the file is an italic or oblique face
};

platform::FaceRESOLVER g_faceResolver = nullptr;

// Tries in turn the installed resolver, the alias family, the face name as given and the character
// set's default, and stops at the first success. out is written only on success, so a failed
// attempt leaves nothing behind in it.
bool Resolve(const char* face, BYTE charSet, int weight, bool italic, ResolvedFace* out) {
  if (g_faceResolver) {
    // A vertical ('@') face is looked up by the face it belongs to.
    const char* name = face[0] == '@' ? face + 1 : face;
    platform::RegisteredFACE r;
    if (*name && g_faceResolver(name, charSet, weight, italic, &r)) {
      out->family = r.family;
      out->file = r.file;
      out->index = r.index;
      out->boldFace = r.bold;
      out->italicFace = r.italic;
      return true;
    }
  }
  // fontconfig is started once, by the first lookup that the resolver does not answer. If that
  // start fails, every lookup that gets this far fails as well.
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit(FcFini);  // fontconfig's caches go with it, not left for the leak checker
    return true;
  }();
  if (!ready) return false;
  const char* family = FamilyFor(face, charSet);
  auto tryFamily = [&](const char* name, bool exact) -> bool {
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    // Weight is reduced to two steps: 600 and up asks for bold. Realize uses the same limit to
    // decide on synthetic bold, so the two must change together.
    FcPatternAddInteger(p, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    if (IsCjkCharset(charSet))
      FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(charSet == SHIFTJIS_CHARSET   ? "ja"
                                                                       : charSet == HANGUL_CHARSET ? "ko"
                                                                       : charSet == CHINESEBIG5_CHARSET
                                                                           ? "zh-tw"
                                                                           : "zh-cn"));
    // FcFontMatch expects a pattern that has been through both substitutions: the first applies
    // the configuration's rules, the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0, w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
              FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch;
    if (ok && exact) {
      // fontconfig answers every request with something; an alias must name the family itself.
      ok = false;
      // A font may list several family names, so each is compared. After the break, fam points at
      // the name that matched, and that one goes into out.
      for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(fam), name) == 0) {
          ok = true;
          break;
        }
    }
    if (ok) {
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      FcPatternGetInteger(m, FC_WEIGHT, 0, &w);
      FcPatternGetInteger(m, FC_SLANT, 0, &slant);
      // These strings belong to the matched pattern, so they are copied before FcPatternDestroy
      // releases it.
      out->family = reinterpret_cast<const char*>(fam);
      out->file = reinterpret_cast<const char*>(file);
      out->index = index;
      out->boldFace = w >= FC_WEIGHT_DEMIBOLD;
      out->italicFace = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(m);
    return ok;
  };
  if (family && tryFamily(family, true)) return true;
  if (*face && tryFamily(face, true)) return true;
  // Unknown faces: the free font of the character set's default face.
  return tryFamily(IsCjkCharset(charSet) ? "WenQuanYi Zen Hei" : "Liberation Sans", false);
}

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2.
LONG Round(double v) { return LONG(std::floor(v + 0.5)); }

// logFont is set at creation and the rest waits for Realize, so making a font opens no file. The
// face is borrowed from OpenFace's table and is not closed with the font.
struct FontObject : GdiObject {
  FontObject() : GdiObject(GdiKind::Font) {}
  LOGFONTA logFont{};
  bool realized = false;
  FT_Face face = nullptr;
  bool boldSynthetic = false;
  bool italicSynthetic = false;
  FT_F26Dot6 sizeX = 0, sizeY = 0;  // char size for FT_Set_Char_Size at 72 dpi: pixels in 26.6
  TEXTMETRICA metrics{};
  // After Realize these are pixels: the underline is measured down from the baseline, the
  // strikeout up from it.
  LONG underlinePosition = 0, underlineThickness = 1, strikeoutPosition = 0;
  // Advances and upright glyphs already rendered (bounded: emptied when full).
  struct Glyph {
    // Stays false when the glyph could not be loaded, so the cache remembers failures as well.
    bool drawn = false;
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bits;
  };
  std::unordered_map<uint32_t, int> advances;
  std::unordered_map<uint32_t, Glyph> glyphs;
};
constexpr size_t kGlyphCacheEntries = 4096;

// The type is checked before the cast, since only a font object may be read as a FontObject.
FontObject* AsFont(HGDIOBJ h) {
  if (!h || GetObjectType(h) != OBJ_FONT) return nullptr;
  return static_cast<FontObject*>(h);
}

// Turns the request into a face, pixel metrics and FreeType sizes. When no face is found, the
// default design values below still yield metrics, so heights and backgrounds work without a font
// file.
void Realize(FontObject* f) {
  if (f->realized) return;
  // Set before the work is done, so a font whose face cannot be found is not looked up again on
  // each use.
  f->realized = true;
  const LOGFONTA& lf = f->logFont;
  char faceName[33];
  std::memcpy(faceName, lf.lfFaceName, 32);
  // The name can fill all 32 bytes without a terminator; the extra byte ends it.
  faceName[32] = 0;
  ResolvedFace r;
  TEXTMETRICA& tm = f->metrics;
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  if (Resolve(faceName, lf.lfCharSet, tm.tmWeight, lf.lfItalic, &r)) f->face = OpenFace(r.file, r.index);
  FT_Face face = f->face;
  // Windows sizes: a negative height is the em, a positive one the cell (ascent + descent).
  double upem = 2048, winAscent = 1854, winDescent = 434, lineGap = 67, hheaSpan = 2288, avgWidth = 904;
  double maxWidth = 2048;
  // Either table can be absent, which leaves its pointer null; the values below then fall back to
  // FreeType's own figures or to a share of the em.
  TT_OS2* os2 = face ? static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) : nullptr;
  TT_HoriHeader* hhea = face ? static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)) : nullptr;
  if (face) {
    upem = face->units_per_EM ? face->units_per_EM : 2048;
    winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    // The choice hangs on usWinAscent alone, as in the line before, so ascent and descent come
    // from the same source. FreeType's descender is negative below the baseline, hence the sign
    // change.
    winDescent = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
    hheaSpan = hhea ? double(hhea->Ascender) - hhea->Descender : winAscent + winDescent;
    lineGap = hhea ? hhea->Line_Gap : 0;
    avgWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    maxWidth = double(face->bbox.xMax) - face->bbox.xMin;
    f->underlinePosition = face->underline_position;
    f->underlineThickness = face->underline_thickness;
    f->strikeoutPosition = os2 ? os2->yStrikeoutPosition : LONG(upem * 0.26);
    // Bold and slant are imitated only when the request asks for them and the file found does not
    // have them; otherwise a bold file would be thickened twice.
    f->boldSynthetic = tm.tmWeight >= 600 && !r.boldFace;
    f->italicSynthetic = lf.lfItalic && !r.italicFace;
  }
  const double span = std::max(1.0, winAscent + winDescent);
  double ppem;
  // With the default values (em 2048, ascent 1854, descent 434), a height of -12 gives ppem 12,
  // ascent 10.86 rounded to 11, descent 2.54 rounded to 3, and so a cell of 14 pixels.
  if (lf.lfHeight < 0) {
    ppem = std::min<double>(-double(lf.lfHeight), 16384);
    tm.tmAscent = Round(winAscent * ppem / upem);
    tm.tmDescent = Round(winDescent * ppem / upem);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
  } else {
    // Height 0 counts as a cell of 16. With the default values, a cell of 16 gives ppem 14.32
    // rounded to 14 and ascent 12.97 rounded to 13.
    const double cell = lf.lfHeight > 0 ? std::min<double>(lf.lfHeight, 16384) : 16;
    ppem = Round(cell * upem / span);
    tm.tmHeight = LONG(cell);
    tm.tmAscent = Round(winAscent * cell / span);
    // The descent is the remainder, so both parts add up to the requested cell exactly; rounding
    // it separately could miss by a pixel.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
  }
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(ppem));
  // The cell may already contain part of the font's line gap, so only the uncovered rest counts: a
  // gap of 100 units with a span 60 units larger than hheaSpan leaves 40 units to scale to pixels.
  tm.tmExternalLeading = std::max<LONG>(0, Round(std::max(0.0, lineGap - (span - hheaSpan)) * ppem / upem));
  double xppem = ppem;
  // A requested width changes only the horizontal size: width 8 with an average of 904 units in an
  // em of 2048 gives about 18.1, whatever the height is.
  if (lf.lfWidth > 0) xppem = std::min<double>(16384, double(std::min<LONG>(lf.lfWidth, 16384)) * upem / avgWidth);
  tm.tmAveCharWidth = lf.lfWidth > 0 ? lf.lfWidth : Round(avgWidth * xppem / upem);
  tm.tmMaxCharWidth = Round(maxWidth * xppem / upem);
  tm.tmOverhang = 0;
  tm.tmPitchAndFamily = TMPF_TRUETYPE;
  // Despite its name, this bit means variable pitch when it is set in a TEXTMETRIC, so it goes on
  // for fonts that are not fixed width.
  if (face && !FT_IS_FIXED_WIDTH(face)) tm.tmPitchAndFamily |= TMPF_FIXED_PITCH;
  tm.tmPitchAndFamily |= lf.lfPitchAndFamily & kFamilyMask;
  // FreeType takes sizes in 64ths of a pixel: ppem 14 becomes 896. The lower bound keeps tiny
  // requests at one pixel.
  f->sizeY = FT_F26Dot6(std::max(1.0, ppem) * 64);
  f->sizeX = FT_F26Dot6(std::max(1.0, xppem) * 64);
  // Font units count upwards, so an underline below the baseline is negative there. Negated, -200
  // units at ppem 14 and em 2048 give 1.37, so 1 pixel down. These lines replace font units by
  // pixels in place and must run only once, which the realized flag ensures.
  f->underlinePosition = Round(-double(f->underlinePosition) * ppem / upem);
  f->underlineThickness = std::max<LONG>(1, Round(double(f->underlineThickness) * ppem / upem));
  f->strikeoutPosition = Round(double(f->strikeoutPosition) * ppem / upem);
}

// ---- Code pages ------------------------------------------------------------------------------

struct Decoder {
  // This is the value iconv_open returns on failure. DecodeText tests for it and then uses the
  // byte values as codes.
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  bool (*isLead)(uint8_t) = nullptr;
};

bool GbkLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool SjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Decoders are opened on first use. Character sets without a case share key 0, the CP1252 decoder.
// The returned reference stays good because map entries do not move when others are added.
const Decoder& DecoderFor(BYTE charSet) {
  static auto& decoders = *new std::map<int, Decoder>;  // open for the life of the process
  const char* name = "CP1252";
  bool (*lead)(uint8_t) = nullptr;
  int key = 0;
  switch (charSet) {
    case GB2312_CHARSET: name = "GBK", lead = GbkLead, key = 1; break;
    case CHINESEBIG5_CHARSET: name = "BIG5", lead = GbkLead, key = 2; break;
    case SHIFTJIS_CHARSET: name = "SHIFT_JIS", lead = SjisLead, key = 3; break;
    case HANGUL_CHARSET: name = "CP949", lead = GbkLead, key = 4; break;
    default: break;
  }
  auto it = decoders.find(key);
  if (it != decoders.end()) return it->second;
  Decoder d;
  // Naming the byte order keeps iconv from writing a byte order mark, so one character fills
  // exactly four bytes. DecodeText reads them as a uint32_t, which needs a little-endian machine.
  // A failed open is stored too and not repeated.
  d.cd = iconv_open("UTF-32LE", name);
  d.isLead = lead;
  return decoders[key] = d;
}

struct TextChar {
  uint32_t code;  // Unicode scalar value
  // Position in the source text, by which OutputChars finds the character's entry in an array of
  // advances per byte.
  int firstByte;
  int byteCount;
};

// Yields one entry per character with its place in the source. In GBK the bytes 0x41 0xB0 0xA1
// give U+0041 at byte 0, length 1, and U+554A at byte 1, length 2.
std::vector<TextChar> DecodeText(const FontObject* f, const char* text, int count) {
  std::vector<TextChar> out;
  if (!text || count <= 0) return out;
  const BYTE cs = f->logFont.lfCharSet;
  const Decoder& d = DecoderFor(cs);
  out.reserve(size_t(count));
  for (int i = 0; i < count;) {
    const uint8_t b = uint8_t(text[i]);
    // A lead byte at the very end has no partner and is handled as a single byte, so nothing is
    // read past count.
    int n = (d.isLead && d.isLead(b) && i + 1 < count) ? 2 : 1;
    uint32_t code = b;
    if (cs == SYMBOL_CHARSET) {
      code = b;  // symbol fonts map their bytes at U+F000 + byte when they have no Unicode map
      if (f->face && !FT_Get_Char_Index(f->face, code) && FT_Get_Char_Index(f->face, 0xF000 + code))
        code = 0xF000 + code;
    } else if (d.cd != reinterpret_cast<iconv_t>(-1) && (b >= 0x80 || n == 2)) {
      // Single bytes below 0x80 do not get here and keep their value as the code.
      char in[2] = {text[i], n == 2 ? text[i + 1] : '\0'};
      uint32_t u = 0;
      char* ip = in;
      char* op = reinterpret_cast<char*>(&u);
      size_t il = size_t(n), ol = 4;
      // Resets the shared descriptor, so an earlier failed conversion leaves no state behind for
      // this character.
      iconv(d.cd, nullptr, nullptr, nullptr, nullptr);
      // ol reaches 0 only when a whole four-byte code was written; a conversion that yields less
      // counts as undefined.
      if (iconv(d.cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 0) code = u;
      else code = n == 2 ? 0x3000 : b;  // undefined bytes: a blank cell of the right width
    }
    out.push_back({code, i, n});
    i += n;
  }
  return out;
}

// ---- Glyphs ----------------------------------------------------------------------------------

FontObject* FontOf(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return nullptr;
  FontObject* f = AsFont(d->state.font);
  if (!f) f = AsFont(GetStockObject(SYSTEM_FONT));
  if (f) Realize(f);
  return f;
}

// Loads and renders one glyph with two-level pixels; the transform is the escapement's turn.
bool LoadGlyph(FontObject* f, uint32_t code, bool turned) {
  // The face must not be null, and SetSize must have run for this font and angle.
  FT_Face face = f->face;
  // A character the font lacks gets index 0, the font's missing-glyph shape, and is drawn rather
  // than skipped.
  FT_UInt index = FT_Get_Char_Index(face, code);
  FT_Int32 loadFlags = FT_LOAD_TARGET_MONO;
  // Embedded bitmaps cannot be turned, slanted or thickened here, so these cases ask for the
  // outline.
  if (turned || f->boldSynthetic || f->italicSynthetic) loadFlags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, index, loadFlags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The strength is in 64ths of a pixel: at least 32, half a pixel, and a 24th of the size above
    // 12 pixels, so 48 pixels give 128, or 2 pixels. It must come before rendering because it
    // changes the outline.
    if (f->boldSynthetic) FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(32, f->sizeY / 24));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  }
  // The bitmap sits in the face's slot only until the next load, so callers copy it at once.
  return slot->format == FT_GLYPH_FORMAT_BITMAP;
}

// Size and transform persist on the face, which other fonts may share, so a load without this call
// would use whatever was set last.
void SetSize(FontObject* f, int escapementTenths) {
  FT_Set_Char_Size(f->face, f->sizeX, f->sizeY, 72, 72);
  FT_Matrix m;
  const double a = escapementTenths * M_PI / 1800.0;
  const double c = std::cos(a), s = std::sin(a);
  // Synthetic italics lean by about 12 degrees, as Windows does.
  const double shear = f->italicSynthetic ? 0.207 : 0.0;
  // The matrix slants first and then turns, in 16.16 fixed point. At 900 tenths without slant, c
  // is 0 and s is 1, so the baseline points straight up.
  m.xx = FT_Fixed(c * 65536);
  m.xy = FT_Fixed((c * shear - s) * 65536);
  m.yx = FT_Fixed(s * 65536);
  m.yy = FT_Fixed((s * shear + c) * 65536);
  FT_Set_Transform(f->face, &m, nullptr);
}

int HintedAdvance(FontObject* f, uint32_t code) {
  if (!f->face) return 0;
  auto it = f->advances.find(code);
  if (it != f->advances.end()) return it->second;
  // Emptied before the new entry is made, so the reference taken next stays good.
  if (f->advances.size() >= kGlyphCacheEntries) f->advances.clear();
  int& cached = f->advances[code];
  SetSize(f, 0);
  FT_UInt index = FT_Get_Char_Index(f->face, code);
  // On failure the new entry keeps its 0: the character takes no room and is not tried again while
  // it stays cached.
  if (FT_Load_Glyph(f->face, index, FT_LOAD_TARGET_MONO) != 0) return 0;
  // Rounds 64ths to whole pixels: 480, or 7.5 pixels, plus 32 and shifted by 6 gives 8.
  int advance = int((f->face->glyph->advance.x + 32) >> 6);
  // The thickening happens in LoadGlyph, not in this load, so its extra width is added by hand.
  if (f->boldSynthetic) advance += 1;
  return cached = advance;
}

// The reference holds until the cache is next emptied, which a later call may do, so the glyph
// must be used before the next one is asked for.
const FontObject::Glyph& UprightGlyph(FontObject* f, uint32_t code) {
  auto it = f->glyphs.find(code);
  if (it != f->glyphs.end()) return it->second;
  if (f->glyphs.size() >= kGlyphCacheEntries) f->glyphs.clear();
  FontObject::Glyph& g = f->glyphs[code];
  SetSize(f, 0);
  if (LoadGlyph(f, code, false)) {
    const FT_GlyphSlot slot = f->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.drawn = true;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    // Rows are packed to whole bytes: 9 pixels take 2. FreeType may pad its own rows, so the copy
    // below steps through source and destination with different pitches.
    g.pitch = int((bm.width + 7) / 8);
    g.bits.resize(size_t(g.pitch) * size_t(g.rows));
    for (int r = 0; r < g.rows; ++r)
      std::memcpy(g.bits.data() + size_t(r) * size_t(g.pitch), bm.buffer + ptrdiff_t(r) * bm.pitch, size_t(g.pitch));
  }
  return g;
}

// x2 is exclusive. One run may be filled in several pieces, as ForEachVisibleSpan hands them out.
void FillRun(DeviceContextObject& d, const Raster& r, int y, int x1, int x2, Pixel32 p) {
  ForEachVisibleSpan(d, r, y, x1, x2, [&](int a, int b) { std::fill(r.row(y) + a, r.row(y) + b, p); });
}

// Pixels outside the optional rectangle are not drawn.
struct OutputClip {
  bool on = false;
  RECT rect{};
  // Narrows the run to the rectangle and tells whether any of it is left; the right and bottom
  // edges are exclusive. When the clip is off, the run is passed through unchecked.
  bool Cut(int y, int* x1, int* x2) const {
    if (!on) return true;
    if (y < rect.top || y >= rect.bottom) return false;
    *x1 = std::max<int>(*x1, rect.left);
    *x2 = std::min<int>(*x2, rect.right);
    return *x1 < *x2;
  }
};

void FillBox(DeviceContextObject& d, const Raster& r, RECT box, Pixel32 p, const OutputClip& clip) {
  // Rows beyond the target are not walked: a box may reach far past it.
  const int top = std::max<int>(box.top, 0), bottom = std::min<int>(box.bottom, r.height);
  for (int y = top; y < bottom; ++y) {
    // Taken afresh for each row, because Cut changes them.
    int a = box.left, b = box.right;
    if (clip.Cut(y, &a, &b)) FillRun(d, r, y, a, b, p);
  }
}

// The characters of a UTF-8 text; damaged sequences are U+FFFD each.
std::vector<TextChar> DecodeUtf8(std::string_view text) {
  std::vector<TextChar> out;
  const int32_t length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    // U8_NEXT moves i past the character and makes c negative for a damaged sequence, so the
    // length is the distance i has moved.
    const int32_t first = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    out.push_back({c < 0 ? 0xFFFDu : uint32_t(c), int(first), int(i - first)});
  }
  return out;
}

// Draws decoded characters; `advances` (one per byte of the text, as ExtTextOutA has them) or
// the font's own.
BOOL OutputChars(HDC dc, int x, int y, UINT options, const RECT* rect, const std::vector<TextChar>& chars,
                 const int* advances) {
  DeviceContextObject* d = AsDC(dc);
  FontObject* f = FontOf(dc);
  if (!d || !f) return FALSE;
  const Raster r = d->raster();
  // With nothing to draw on, the call still counts as a success.
  if (!r.valid()) return TRUE;
  Pixel32 ink = ColorToPixel(dc, d->state.textColor);
  Pixel32 back = ColorToPixel(dc, d->state.bkColor);
  if (r.mono) {
    ink = NearestMono(ink);
    back = NearestMono(back);
  }
  OutputClip clip;
  if (rect && (options & ETO_CLIPPED)) {
    clip.on = true;
    clip.rect = *rect;
  }
  // This fill is not subject to clip and comes before the test for empty text, so a call without
  // characters can still paint the rectangle.
  if (rect && (options & ETO_OPAQUE)) FillBox(*d, r, *rect, back, OutputClip{});
  if (chars.empty()) return TRUE;
  const TEXTMETRICA& tm = f->metrics;
  // The remainder keeps the sign of a negative angle, so the second step brings it into 0 to 3599:
  // -900 becomes 2700.
  const int escapement = ((f->logFont.lfEscapement % 3600) + 3600) % 3600;
  const double a = escapement * M_PI / 1800.0;
  const double cs = std::cos(a), sn = std::sin(a);
  // Advances along the baseline, in pixels.
  std::vector<int> steps(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    if (advances) {
      // The caller's array has a value for each byte, so a two-byte character takes the sum of
      // both. UTF-8 text is passed with a null array, as its characters can be longer than two
      // bytes.
      steps[i] = advances[chars[i].firstByte] + (chars[i].byteCount == 2 ? advances[chars[i].firstByte + 1] : 0);
    } else {
      steps[i] = HintedAdvance(f, chars[i].code);
    }
  }
  int total = 0;
  for (int s : steps) total += s;
  // Only upright text gets this background, since the box has no turned form.
  if (escapement == 0 && d->state.bkMode == OPAQUE)
    FillBox(*d, r, RECT{x, y, x + total, y + tm.tmHeight}, back, clip);
  // Tested only here, so backgrounds are painted even when the font has no face.
  if (!f->face) return TRUE;
  // Baseline origin: the reference point is the cell's top-left; "down" is (sin, cos).
  double penX = x + tm.tmAscent * sn, penY = y + tm.tmAscent * cs;
  // At 900 tenths and an ascent of 13, the pen starts at (x + 13, y) and then moves up the screen.
  const bool turned = escapement != 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    FontObject::Glyph turnedGlyph;
    const FontObject::Glyph* g = nullptr;
    if (!turned) {
      g = &UprightGlyph(f, chars[i].code);
    } else {
      // Turned glyphs are rendered anew each time, as the cache holds upright ones only. The angle
      // has to be set here because HintedAdvance may have left the face upright.
      SetSize(f, escapement);
      if (LoadGlyph(f, chars[i].code, true)) {
        const FT_Bitmap& bm = f->face->glyph->bitmap;
        turnedGlyph.drawn = true;
        turnedGlyph.left = f->face->glyph->bitmap_left;
        turnedGlyph.top = f->face->glyph->bitmap_top;
        turnedGlyph.width = int(bm.width);
        turnedGlyph.rows = int(bm.rows);
        turnedGlyph.pitch = int((bm.width + 7) / 8);
        turnedGlyph.bits.resize(size_t(turnedGlyph.pitch) * bm.rows);
        for (unsigned r = 0; r < bm.rows; ++r)
          std::memcpy(turnedGlyph.bits.data() + size_t(r) * size_t(turnedGlyph.pitch), bm.buffer + ptrdiff_t(r) * bm.pitch,
                      size_t(turnedGlyph.pitch));
      }
      g = &turnedGlyph;
    }
    if (g->drawn) {
      // The pen keeps its fraction and is rounded only here, so errors do not add up along turned
      // text.
      const int ox = int(std::lround(penX)) + g->left;
      // bitmap_top counts upwards from the baseline, while rows of the target count downwards.
      const int oy = int(std::lround(penY)) - g->top;
      // Only the glyph's rows and columns over the target are scanned: a glyph of a huge font
      // may be far larger than the target.
      const int rowFirst = int(std::clamp<int64_t>(-int64_t(oy), 0, g->rows));
      const int rowEnd = int(std::clamp<int64_t>(int64_t(r.height) - oy, rowFirst, g->rows));
      const int columnFirst = int(std::clamp<int64_t>(-int64_t(ox), 0, g->width));
      const int columnEnd = int(std::clamp<int64_t>(int64_t(r.width) - ox, columnFirst, g->width));
      for (int row = rowFirst; row < rowEnd; ++row) {
        const uint8_t* bits = g->bits.data() + size_t(row) * size_t(g->pitch);
        const int yy = oy + row;
        for (int c = columnFirst; c < columnEnd;) {
          // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1 under mask
          // 0x20.
          if (!(bits[c >> 3] & (0x80 >> (c & 7)))) {
            ++c;
            continue;
          }
          // Neighbouring set pixels are joined, so clipping and filling are done once for a whole
          // run.
          int e = c + 1;
          while (e < columnEnd && (bits[e >> 3] & (0x80 >> (e & 7)))) ++e;
          int x1 = ox + c, x2 = ox + e;
          if (clip.Cut(yy, &x1, &x2)) FillRun(*d, r, yy, x1, x2, ink);
          c = e;
        }
      }
    }
    penX += steps[i] * cs;
    penY -= steps[i] * sn;
  }
  // Both lines are upright boxes across the full advance, so turned text goes without them.
  if (!turned && (f->logFont.lfUnderline || f->logFont.lfStrikeOut)) {
    const int base = y + tm.tmAscent;
    if (f->logFont.lfUnderline)
      FillBox(*d, r, RECT{x, base + f->underlinePosition, x + total, base + f->underlinePosition + f->underlineThickness},
              ink, clip);
    if (f->logFont.lfStrikeOut)
      FillBox(*d, r, RECT{x, base - f->strikeoutPosition, x + total, base - f->strikeoutPosition + f->underlineThickness},
              ink, clip);
  }
  return TRUE;
}

BOOL OutputText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* advances) {
  // The font is needed before decoding, because its character set picks the code page.
  FontObject* f = FontOf(dc);
  if (!AsDC(dc) || !f) return FALSE;
  return OutputChars(dc, x, y, options, rect, DecodeText(f, text, count), advances);
}

// Adds up the same advances OutputChars uses when it is given none, so measured and drawn widths
// agree. Escapement is ignored, and empty text has width 0 but the full height.
BOOL CharsExtent(FontObject* f, const std::vector<TextChar>& chars, SIZE* size) {
  int total = 0;
  for (const TextChar& c : chars) total += HintedAdvance(f, c.code);
  size->cx = total;
  size->cy = f->metrics.tmHeight;
  return TRUE;
}

BOOL Extent(HDC dc, const char* text, int count, SIZE* size) {
  FontObject* f = FontOf(dc);
  // A null text is not an error here: it decodes to no characters and measures 0 wide.
  if (!f || !size || count < 0) return FALSE;
  return CharsExtent(f, DecodeText(f, text, count), size);
}

HFONT MakeFont(const LOGFONTA& lf) {
  auto* f = new FontObject;
  f->logFont = lf;
  // Ends a name that fills all 32 bytes, so it can be read as a string later.
  f->logFont.lfFaceName[31] = 0;
  return RegisterGdiObject(f);
}

LOGFONTA Logical(int height, int weight, BYTE charSet, const char* face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charSet;
  // lf starts zeroed, so copying at most 31 bytes leaves a terminator.
  std::strncpy(lf.lfFaceName, face, 31);
  return lf;
}

// The stock fonts of a Chinese Windows: the program's own screens were laid out with them.
struct StockFonts {
  StockFonts() {
    // Stores just the request. Faces are opened on first use, so static initialization does no
    // fontconfig or FreeType work.
    auto put = [](int index, const LOGFONTA& lf) {
      auto* f = new FontObject;
      f->logFont = lf;
      SetStockObject(index, f);
    };
    put(SYSTEM_FONT, Logical(16, FW_NORMAL, GB2312_CHARSET, "System"));
    put(DEVICE_DEFAULT_FONT, Logical(16, FW_NORMAL, GB2312_CHARSET, "System"));
    put(DEFAULT_GUI_FONT, Logical(-12, FW_NORMAL, GB2312_CHARSET, "SimSun"));
    put(ANSI_VAR_FONT, Logical(-11, FW_NORMAL, ANSI_CHARSET, "MS Sans Serif"));
    put(ANSI_FIXED_FONT, Logical(-13, FW_NORMAL, ANSI_CHARSET, "Courier New"));
    put(OEM_FIXED_FONT, Logical(-13, FW_NORMAL, ANSI_CHARSET, "Terminal"));
    put(SYSTEM_FIXED_FONT, Logical(16, FW_NORMAL, GB2312_CHARSET, "NSimSun"));
  }
};
const StockFonts g_stockFonts;

}  // namespace

namespace platform {

// Gives callers the same fallback that FontOf uses when a context has no font.
HFONT PreviousFontOrStock(HGDIOBJ previous) {
  return previous ? previous : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

}  // namespace platform

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  if (faceName) std::strncpy(lf.lfFaceName, faceName, 31);
  return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  return MakeFont(*font);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  FontObject* f = FontOf(dc);
  // FontOf has realized the font by now, so the metrics are filled in even when no face was found.
  if (!f || !metrics) return FALSE;
  *metrics = f->metrics;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) { return Extent(dc, text, count, size); }
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* size) { return Extent(dc, text, count, size); }

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  return OutputText(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* advances) {
  // A larger count would turn negative as an int and decode to nothing, so it is capped first.
  return OutputText(dc, x, y, options, rect, text, int(std::min<UINT>(count, 0x7FFFFFFF)), advances);
}

int GetTextFaceA(HDC dc, int count, char* face) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return 0;
  // Reports the name that was asked for, not the family found for it, so the font need not be
  // realized.
  FontObject* f = AsFont(d->state.font);
  if (!f) f = AsFont(GetStockObject(SYSTEM_FONT));
  if (!f) return 0;
  const size_t n = strnlen(f->logFont.lfFaceName, 32);
  // Without a buffer the result includes the terminator, with one it does not: "SimSun" gives 7
  // for a null face, while a count of 4 stores "Sim" and returns 3.
  if (!face) return int(n + 1);
  if (count <= 0) return 0;
  const size_t k = std::min(n, size_t(count - 1));
  std::memcpy(face, f->logFont.lfFaceName, k);
  face[k] = 0;
  return int(k);
}

namespace platform {

bool TextOutUtf8(HDC dc, int x, int y, UINT options, const RECT* rect, std::string_view utf8) {
  return OutputChars(dc, x, y, options, rect, DecodeUtf8(utf8), nullptr);
}

bool GetTextExtentUtf8(HDC dc, std::string_view utf8, SIZE* size) {
  FontObject* f = FontOf(dc);
  if (!f || !size) return false;
  return CharsExtent(f, DecodeUtf8(utf8), size);
}

bool GetLogFont(HFONT font, LOGFONTA* out) {
  FontObject* f = AsFont(font);
  if (!f || !out) return false;
  *out = f->logFont;
  return true;
}

// Fonts already realized keep their face, as Realize does its work once; later lookups use the new
// resolver. Null leaves the lookup to fontconfig alone.
void SetFaceResolver(FaceRESOLVER resolver) { g_faceResolver = resolver; }

bool ResolveFontFace(const char* faceName, BYTE charSet, int weight, bool italic, std::string* family,
                     std::string* file) {
  ResolvedFace r;
  // A null name is treated as an empty one, which leads to the character set's default. On failure
  // both outputs stay untouched, and either may be null.
  if (!Resolve(faceName ? faceName : "", charSet, weight, italic, &r)) return false;
  if (family) *family = r.family;
  if (file) *file = r.file;
  return true;
}

}  // namespace platform
