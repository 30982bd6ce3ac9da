// The installed faces over fontconfig (the pinned configuration) and FreeType.

#include "platform/fonts/systemfaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The folders of the Debian font packages that scripts/setup installs: the metric-compatible
// faces of the Windows Western fonts, the PostScript families, and the CJK faces by kind.
const std::vector<std::string> kFolders = {
    "/usr/share/fonts/truetype/liberation",  // fonts-liberation
    "/usr/share/fonts/opentype/urw-base35",  // fonts-urw-base35 (the OpenType files)
    "/usr/share/fonts/truetype/dejavu",      // fonts-dejavu-core
    "/usr/share/fonts/truetype/wqy",         // fonts-wqy-zenhei
    "/usr/share/fonts/truetype/arphic",      // fonts-arphic-uming, fonts-arphic-ukai
    "/usr/share/fonts/opentype/noto",        // fonts-noto-cjk, where installed
};

// The folders come from kFolders alone, so a font package is added there. The rejectfont rule
// drops bitmap fonts while the font set is built.
std::string BuildConf() {
  // No includes: neither the machine's nor the user's configuration reaches the program. The
  // system cache folder is read where its caches are valid for these folders; the user's
  // cache folder takes what fontconfig writes.
  std::string conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const std::string& d : kFolders) conf += "  <dir>" + d + "</dir>\n";
  conf +=
      "  <cachedir>/var/cache/fontconfig</cachedir>\n"
      "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
      "  <selectfont><rejectfont><pattern><patelt name=\"scalable\"><bool>false</bool></patelt>"
      "</pattern></rejectfont></selectfont>\n"
      "</fontconfig>\n";
  return conf;
}

// A configuration of its own for each listing: the scan runs once at start-up, and nothing of
// fontconfig is kept between scans (so nothing is left when another user of fontconfig in the
// process calls FcFini at exit).
struct PinnedCONFIG {
  // Set before the constructor's body runs. A null value, from here or from a failure below, means
  // no configuration, and ListSystemFaces then returns an empty list.
  FcConfig* config = FcConfigCreate();
  PinnedCONFIG() {
    // The text must be loaded before the fonts are built, because it names the folders to scan. If
    // either step fails, the half-made configuration is destroyed at once.
    if (config && (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(PinnedFontsConf().c_str()),
                                                   FcTrue) ||
                   !FcConfigBuildFonts(config))) {
      FcConfigDestroy(config);
      config = nullptr;
    }
  }
  ~PinnedCONFIG() {
    if (config) FcConfigDestroy(config);
  }
  // A copy would destroy the same configuration twice.
  PinnedCONFIG(const PinnedCONFIG&) = delete;
  PinnedCONFIG& operator=(const PinnedCONFIG&) = delete;
};

// Made on the first call and shared by every SystemFACE. If the start fails, null is remembered
// and each later Open returns false.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// The first value of a property, or an empty string when it is absent. The pattern owns the text,
// so it is copied and outlives the font set.
std::string GetString(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

uint8_t CharSetOf(FcPattern* p) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch || !langs) return 0;
  struct LANG {
    const char* tag;
    uint8_t charSet;
  };
  static constexpr LANG kLangs[] = {{"zh-cn", 134}, {"zh-tw", 136}, {"ja", 128}, {"ko", 129}};
  // The order settles faces that cover several languages: one with both zh-cn and ja gets 134.
  // Only an exact match counts, as fontconfig reports zh-tw against zh-cn as a different
  // territory, not as equal.
  for (const LANG& l : kLangs)
    if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(l.tag)) == FcLangEqual) return l.charSet;
  return 0;
}

}  // namespace

const std::string& PinnedFontsConf() {
  static const std::string conf = BuildConf();
  return conf;
}

const std::vector<std::string>& PinnedFontFolders() { return kFolders; }

// The time is in nanoseconds: 2 s and 5 ns give 2000000005. On failure neither output is touched.
bool FileTimeAndSize(const std::string& path, int64_t* time, uint64_t* size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  *time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  *size = uint64_t(st.st_size);
  return true;
}

std::vector<SystemFaceINFO> ListSystemFaces() {
  static std::mutex lock;  // fontconfig configurations are not safe to share between threads
  std::lock_guard<std::mutex> guard(lock);
  std::vector<SystemFaceINFO> out;
  // Run once, under the lock; a failed start is remembered, and later calls return an empty list
  // too.
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit(FcFini);  // fontconfig's own state goes with it, not left for the leak checker
    return true;
  }();
  if (!ready) return out;
  PinnedCONFIG pinned;
  FcConfig* config = pinned.config;
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The listing carries only the properties asked for here. One read below but missing from this
  // list would silently fall back to its default or to an empty string.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                          FC_SPACING, FC_FONTFORMAT, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    SystemFaceINFO f;
    // GDI names a face by its legacy family, which fontconfig lists after the typographic one.
    FcChar8* s = nullptr;
    // English and untagged names are kept, in order, and the last becomes the family: "DejaVu
    // Sans" followed by "DejaVu Sans Light" gives the latter. The language at index k belongs to
    // the name at index k.
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k) {
      FcChar8* lang = nullptr;
      if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
          std::strcmp(reinterpret_cast<const char*>(lang), "en") != 0)
        continue;
      f.families.push_back(reinterpret_cast<const char*>(s));
    }
    // A face without an English name takes its first name in whatever language. If that is missing
    // too, an empty string goes in and the face is skipped below.
    if (f.families.empty()) f.families.push_back(GetString(p, FC_FAMILY));
    f.family = f.families.back();
    f.style = GetString(p, FC_STYLE);
    for (int k = 0; FcPatternGetString(p, FC_FULLNAME, k, &s) == FcResultMatch; ++k)
      f.fullName = reinterpret_cast<const char*>(s);
    if (f.fullName.empty()) f.fullName = f.family;
    f.file = GetString(p, FC_FILE);
    if (f.family.empty() || f.file.empty()) continue;
    // These values stand when the pattern lacks the property, because a failed lookup leaves the
    // variable alone.
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    // Variable-font instances share the file's index with the high bits set: the default only.
    if (index > 0xFFFF) continue;
    f.index = index;
    // fontconfig has its own weight scale: its regular, 80, becomes 400 and its bold, 200, becomes
    // 700.
    f.weight = std::clamp(FcWeightToOpenType(weight), 100, 900);
    // Oblique faces count as italic too.
    f.italic = slant != FC_SLANT_ROMAN;
    // Covers FC_MONO and FC_CHARCELL. FC_DUAL is a lower value, so dual-width faces count as
    // proportional.
    f.fixedPitch = spacing >= FC_MONO;
    const std::string format = GetString(p, FC_FONTFORMAT);
    f.trueType = format == "TrueType" || format == "CFF";
    f.charSet = CharSetOf(p);
    // A file that went away after the scan, or that cannot be examined, is left out.
    if (!FileTimeAndSize(f.file, &f.fileTime, &f.fileSize)) continue;
    out.push_back(std::move(f));
  }
  FcFontSetDestroy(set);
  // Gives the same order whatever order fontconfig lists in, and keeps the faces of one collection
  // file together by index.
  std::sort(out.begin(), out.end(), [](const SystemFaceINFO& a, const SystemFaceINFO& b) {
    return a.file != b.file ? a.file < b.file : a.index < b.index;
  });
  return out;
}

// ---- One face ----------------------------------------------------------------------------------

struct SystemFACE::State {
  FT_Face face = nullptr;
  // The size last asked for, 0 when none has been set. It is stored as requested, not as clamped,
  // so that repeating a request above 16384 also skips the FreeType call.
  int32_t em = 0;
  bool SetEm(int32_t wanted) {
    if (!face) return false;
    if (em == wanted) return true;
    // A width of 0 means the same as the height. The size belongs to the face, so each method that
    // reads scaled values calls SetEm first.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(wanted, 1, 16384))) != 0) return false;
    em = wanted;
    return true;
  }
};

// The state exists from the start, face or no face, so the methods test only the face inside it.
SystemFACE::SystemFACE() : state_(std::make_unique<State>()) {}

SystemFACE::~SystemFACE() {
  if (state_->face) FT_Done_Face(state_->face);
}

bool SystemFACE::Open(const std::string& file, int32_t index) {
  // The old face goes first, so a failed Open leaves the object closed rather than still holding
  // the previous font.
  if (state_->face) FT_Done_Face(state_->face);
  state_->face = nullptr;
  state_->em = 0;
  // FreeType takes a negative index as a query about the file, not as a face to load.
  if (!Library() || index < 0) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) return false;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return false;
  }
  // The lookups pass Unicode code points, so this map has to be current before any
  // FT_Get_Char_Index.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  state_->face = face;
  return true;
}

bool SystemFACE::IsOpen() const { return state_->face != nullptr; }

// Works from design units and leaves the face's current size alone. With 2048 units per em, ascent
// 1854 and descent 434, an em of 16 gives 14 and 3, a height of 17 and an internal leading of 1.
bool SystemFACE::ReadMetrics(int32_t em, SystemFaceMETRICS* out) {
  FT_Face face = state_->face;
  if (!face || em <= 0) return false;
  *out = SystemFaceMETRICS{};
  const double upem = face->units_per_EM ? face->units_per_EM : 1000;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The Windows cell: usWinAscent and usWinDescent where the face has them.
  double ascent = face->ascender, descent = -face->descender;
  // FreeType marks an absent OS/2 table with version 0xFFFF; its other fields mean nothing then.
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  out->ascent = int32_t(std::lround(ascent * em / upem));
  out->descent = int32_t(std::lround(descent * em / upem));
  // The sum of the rounded parts, so that ascent and descent always add up to the height exactly.
  out->height = out->ascent + out->descent;
  // Held at 0 for faces whose cell is smaller than the em.
  out->internalLeading = std::max(0, out->height - em);
  // Without a usable average, half an em is taken: 8 pixels at an em of 16.
  const double average = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
  out->averageWidth = int32_t(std::lround(average * em / upem));
  if (os2 && os2->version != 0xFFFF) {
    out->hasPanose = true;
    std::memcpy(out->panose, os2->panose, 10);
  }
  return true;
}

// Glyph 0 is the missing-character glyph, so it counts as not having the character.
bool SystemFACE::HasGlyph(uint32_t code) { return state_->face && FT_Get_Char_Index(state_->face, code) != 0; }

// 0 stands for a closed face, a missing glyph and a failure alike. Unhinted, as in Outline, so
// that advances and shapes agree.
int32_t SystemFACE::Advance26_6(uint32_t code, int32_t em) {
  FT_Face face = state_->face;
  if (!face || !state_->SetEm(em)) return 0;
  const FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (!glyph) return 0;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING, &advance) != 0) return 0;
  // Adding half of 1024 rounds to nearest: 8.5 pixels is 557056 in 16.16 and becomes 544, which is
  // 8.5 times 64.
  return int32_t((advance + 512) >> 10);  // 16.16 to 26.6
}

std::vector<SystemKerningPAIR> SystemFACE::KerningPairs(const uint32_t* codes, int count, int32_t em) {
  std::vector<SystemKerningPAIR> out;
  FT_Face face = state_->face;
  if (!face || !FT_HAS_KERNING(face) || !state_->SetEm(em)) return out;
  std::vector<FT_UInt> glyphs(size_t(std::max(count, 0)));
  // Each code is looked up once here, rather than again for each of the count times count pairs
  // below.
  for (int i = 0; i < count; ++i) glyphs[size_t(i)] = FT_Get_Char_Index(face, codes[i]);
  for (int a = 0; a < count; ++a) {
    if (!glyphs[size_t(a)]) continue;
    for (int b = 0; b < count; ++b) {
      if (!glyphs[size_t(b)]) continue;
      FT_Vector k{};
      if (FT_Get_Kerning(face, glyphs[size_t(a)], glyphs[size_t(b)], FT_KERNING_UNFITTED, &k) != 0 || k.x == 0)
        continue;
      // From 26.6 to whole pixels: -48 is -0.75 and becomes -1, while 20 is about 0.31, becomes 0
      // and is dropped.
      const long amount = std::lround(double(k.x) / 64.0);
      if (amount == 0) continue;
      // The codes are stored in 16 bits, so callers should pass only values up to 0xFFFF.
      out.push_back({uint16_t(codes[a]), uint16_t(codes[b]), int16_t(std::clamp(amount, -32768L, 32767L))});
    }
  }
  return out;
}

namespace {

// Decomposes an outline into the provider's point types.
struct OutlineSINK {
  SystemOUTLINE* out;
  size_t figureStart = 0;
  void Add(const FT_Vector* v, uint8_t type) {
    out->x.push_back(int32_t(v->x));
    out->y.push_back(int32_t(v->y));
    out->types.push_back(type);
  }
};

// FreeType calls these four functions in contour order, with the sink as user. Returning 0 lets it
// go on; any other value would end the decomposition.
int MoveTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSINK*>(user);
  s->figureStart = s->out->types.size();
  s->Add(to, kOutlineStart);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSINK*>(user)->Add(to, kOutlineLine);
  return 0;
}
// FreeType fills in the on-curve point between two control points itself, so each call is one
// whole curve: a control point, then its end.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSINK*>(user);
  s->Add(control, kOutlineQuadFirst);
  s->Add(to, kOutlineQuadNext);
  return 0;
}
// A cubic is three entries of one type, the two controls and then the end, so a reader must take
// them in threes.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSINK*>(user);
  s->Add(c1, kOutlineCubic);
  s->Add(c2, kOutlineCubic);
  s->Add(to, kOutlineCubic);
  return 0;
}

}  // namespace

bool SystemFACE::Outline(uint32_t code, int32_t em, SystemOUTLINE* out) {
  *out = SystemOUTLINE{};
  FT_Face face = state_->face;
  if (!face || !state_->SetEm(em)) return false;
  const FT_UInt glyph = FT_Get_Char_Index(face, code);
  if (!glyph) return false;
  // Embedded bitmaps are refused, as a face may carry them at small sizes and they have no outline
  // to decompose.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // In 26.6 pixels, like the points. It is set before decomposing, so a blank glyph such as a
  // space returns true with an advance and no points.
  out->advance = int32_t(face->glyph->advance.x);
  // The two zeros are shift and delta: coordinates arrive unchanged, with y growing upwards.
  static const FT_Outline_Funcs kFuncs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  OutlineSINK sink{out};
  return FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &sink) == 0;
}

}  // namespace platform
