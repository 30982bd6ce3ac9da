#pragma once
// The system font provider: the installed faces (platform/fonts, the pinned folders) as a table
// of font entries, each with a stable 32-bit font id (the class key titles name fonts by), merged
// with the program's own CJK vector fonts into the graphics engine's face and font-file lists,
// and the engine's Windows-font hooks (glyph test, advance, outline, kerning) with their caches.
//
// The free faces stand in for the Windows faces that titles were made with: a fixed alias table
// gives each metric-compatible face the Windows face name (and so the Windows face's id), and
// the CJK faces the name of the Windows face of their kind (song, hei, kai, fangsong).
//
// Lengths are pixels. Every measurement is taken at an em height of 256 and scaled to the size
// asked for.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/gdi/glyphoutline.h"
#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/windctext.h"
#include "platform/fonts/systemfaces.h"
#include "text/default_fonts.h"

constexpr int32_t kMeasureEm = 256;

constexpr uint32_t kNoFontId = 0xFFFFFFFF;

// SystemFontENTRY::flags.
constexpr uint32_t kFontNotTrueType = 0x1;
constexpr uint32_t kFontWesternSet = 0x2;   // a character set outside 0x80..0x9F
constexpr uint32_t kFontHasVertical = 0x4;  // an '@' face of the same name exists
constexpr uint32_t kFontTrueTypeDevice = 0x8;
constexpr uint8_t kNoCacheSlot = 255;
constexpr uint8_t kBaselinePercentDefault = 160;

// One style of one face. `record` comes first: the GDI text hook reads the entry through it.
struct SystemFontENTRY {
  WindowsFontRECORD record{};  // logFont as enumerated (lfHeight 256 when it came as 0)
  char displayName[64] = {};
  uint32_t flags = 0;
  uint32_t fontId = kNoFontId;
  int32_t emHeight = kMeasureEm;
  int32_t baselineCorrection = 0;  // 1/65536 em: 52428 - ascent / em
  int32_t cjkVerticalOffset = 0;
  int32_t cjkAdvance = -1;  // of a CJK character at em 256; -1 not measured
  int32_t xAdvance = -1;    // of "X" at em 256
  uint8_t cacheSlots[3] = {kNoCacheSlot, kNoCacheSlot, kNoCacheSlot};  // [1] advances, [2] kerning
  uint8_t baselinePercent[4] = {kBaselinePercentDefault, kBaselinePercentDefault, kBaselinePercentDefault, kBaselinePercentDefault};
  // Where the face is: the font file and face index of platform/fonts.
  std::string file;
  int32_t faceIndex = 0;

  bool IsCjk() const { return !(flags & kFontWesternSet); }
  bool IsFixedPitch() const { return (record.logFont.lfPitchAndFamily & 0x0F) == 1; }
};

// One enumerated style, as the scan takes it (from platform/fonts, or from the scan cache).
struct EnumeratedSTYLE {
  LOGFONTA logFont{};
  std::string fullName;  // the face's full name (TrueType faces)
  bool trueType = true;
  bool device = false;
  // Text metrics at em 256 and the PANOSE digits of the outline metrics.
  int32_t height = kMeasureEm, ascent = 0, descent = 0, internalLeading = 0;
  bool hasOutlineMetrics = false;
  uint8_t panose[10] = {};
  std::string file;
  int32_t faceIndex = 0;
};

// --- ids ---
// The sum of (byte + 1) over the name, bytes signed.
uint32_t FontNameHash(const char* name);
// A name-pattern list: three digit characters (0-9, A-Z, a-z as 0..35) then a pattern; the
// match value of the first entry whose pattern occurs in the name, -1 when none does.
int32_t MatchFontClassList(const std::vector<std::string>& list, const char* name);
void SetFontClassLists(std::vector<std::string> weights, std::vector<std::string> kinds,
                       std::vector<std::string> scripts);
void BuildFontClassKey(SystemFontENTRY* entry);
// The PANOSE-like record of a Western face that has no outline metrics.
void MakeFontPanose(const LOGFONTA& logFont, uint8_t out[10]);
uint32_t WesternFontId(const uint8_t panose[10], const char* displayName);

// --- the scan ---
// Styles of one face (same face name) in enumeration order; appends their entries to the table.
// uiFaceName: the user-interface face (resource text 8288), empty for none.
void AddFaceEntries(const std::vector<EnumeratedSTYLE>& styles, const std::vector<bool>& verticalFaces,
                    const std::string& uiFaceName, std::vector<SystemFontENTRY>* table);
// The free faces as Windows would enumerate them: aliased, grouped by face, '@' faces apart.
// The scan cache is read from (and written to) cachePath when it is not empty.
std::vector<EnumeratedSTYLE> EnumerateSystemStyles(const std::string& cachePath);
void ScanSystemFonts(const std::vector<EnumeratedSTYLE>& styles);
void SortFontTable();

// --- the scan cache: the enumerated styles with the times and sizes of their files ---
struct FontScanCACHE {
  std::vector<std::string> folders;
  std::vector<int64_t> folderTimes;
  std::vector<EnumeratedSTYLE> styles;
  std::vector<int64_t> fileTimes;
  std::vector<uint64_t> fileSizes;
};
std::string WriteFontScanCache(const FontScanCACHE& cache);
// False for anything damaged, truncated or of another version.
bool ReadFontScanCache(const uint8_t* data, size_t size, FontScanCACHE* out);
// Whether every folder and file still has the time (and size) the cache holds.
bool FontScanCacheIsCurrent(const FontScanCACHE& cache);
std::string DefaultFontScanCachePath();

// --- the alias tables ---
struct WesternFaceALIAS {
  const char* freeFamily;
  const char* windowsFace;
};
struct CjkFaceALIAS {
  const char* freeFamily;
  const char* windowsFace;  // in the code page of its character set (GBK)
  const char* englishFace;
  const char* kind;         // "song", "hei", "kai", "fangsong"
};
const WesternFaceALIAS* FindWesternAlias(const std::string& freeFamily);
const CjkFaceALIAS* FindCjkAlias(const std::string& freeFamily);

// --- the vector font rows and the engine's lists ---
struct OwnVectorFontROW {
  uint32_t fontId;
  uint32_t flags;
  std::string displayName;  // resource text 62027, or "#" and the row's own name
  std::string fileName;
  uint32_t firstCode, lastCode;
};
std::vector<OwnVectorFontROW> BuildOwnVectorFontList();
void MergeFontLists(const std::vector<OwnVectorFontROW>& rows);

// --- lifecycle ---
// Start-up, right after the character-code driver is bound; the scan cache is kept at
// cachePath (none for an empty path).
void InitSystemFonts(const std::string& cachePath = DefaultFontScanCachePath());
void FreeSystemFontLists();
bool SystemFontsReady();

// --- state ---
const std::vector<SystemFontENTRY>& SystemFontTable();
uint32_t UiFontId();
// The entry behind an engine face or file entry handed to a hook; null when it is not one.
const SystemFontENTRY* EntryOfFace(const FontFaceENTRY* face);
const SystemFontENTRY* EntryOfFile(const FontFileENTRY* file);

// --- the hooks ---
int GdiGlyphExists(const SystemFontENTRY* entry, uint32_t unit, uint32_t flags);
int32_t GdiCharMetrics(const SystemFontENTRY* entry, uint32_t unit, const TextATTRIBUTES* attributes);
int32_t GdiKerningPairs(const SystemFontENTRY* entry, uint32_t first, uint32_t second,
                        const TextATTRIBUTES* attributes);
// The substitution hook of vertical and compact CJK text: the orientation kind of the unit (the
// low four bits: 0 upright, 1 turned, 2 transposed) and kGlyphVerticalFace when it is drawn in
// the face's vertical form, with the x and y offsets that place it in its cell (16.16 of the
// size). The character-code driver's glyph substitution decides where it has one; otherwise the
// engine's punctuation placement does. layoutFlags: the kGlyphKind... bits of the entry.
uint32_t CharsetGlyphHook(uint32_t unit, uint32_t code, int layoutFlags, const TextATTRIBUTES* attributes,
                          int32_t offsets[2], const SystemFontENTRY* entry);
// Points in 24.8 device units from the cell's bottom-left, y down, turned and mirrored as the
// substitution hook and the style byte ask; 0 = no glyph.
int GdiGlyphOutline(const SystemFontENTRY* entry, POINT* points, uint8_t* types, int capacity, uint32_t unit,
                    const TextATTRIBUTES* attributes, TextOutlineMETRICS* metrics, int* flags);
