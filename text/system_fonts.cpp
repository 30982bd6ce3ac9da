// The system font provider: entries, ids, the scan and its cache, the merged lists, the hooks.

#include "text/system_fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "graphics/core/fixed.h"
#include "graphics/gdi/charcode.h"
#include "graphics/gdi/glyphcodec.h"
#include "graphics/gdi/glyphplacement.h"
#include "graphics/gdi/substitutescale.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/uifont.h"
#include "model/paths.h"
#include "model/uistring.h"
#include "platform/files.h"
#include "platform/gdi/face_resolver.h"
#include "text/charset_driver.h"
#include "text/dbcs.h"

namespace {

// ---- Alias tables ----------------------------------------------------------------------------

// The free faces that share the metrics of the Windows faces titles were made with.
constexpr WesternFaceALIAS kWesternAliases[] = {
    {"Liberation Serif", "Times New Roman"},
    {"Liberation Sans", "Arial"},
    {"Liberation Mono", "Courier New"},
    {"Liberation Sans Narrow", "Arial Narrow"},
    // fonts-urw-base35: the PostScript families under the names Windows gives them.
    {"Nimbus Roman", "Times"},
    {"Nimbus Sans", "Helvetica"},
    {"Nimbus Sans Narrow", "Helvetica Narrow"},
    {"Nimbus Mono PS", "Courier"},
    {"URW Bookman", "Bookman Old Style"},
    {"URW Gothic", "Century Gothic"},
    {"C059", "Century Schoolbook"},
    {"P052", "Book Antiqua"},
    {"Z003", "Monotype Corsiva"},
    {"Standard Symbols PS", "Symbol"},
};

// The Windows CJK faces by kind, each answered by the first free face of its row that is
// installed. The names are GBK, as the Chinese system enumerates them; they hold the patterns of
// the kind lists (resource list 8224).
constexpr CjkFaceALIAS kCjkAliases[] = {
    {"AR PL UMing CN", "\313\316\314\345", "SimSun", "song"},
    {"Noto Serif CJK SC", "\313\316\314\345", "SimSun", "song"},
    {"WenQuanYi Zen Hei", "\272\332\314\345", "SimHei", "hei"},
    {"Noto Sans CJK SC", "\272\332\314\345", "SimHei", "hei"},
    {"AR PL UKai CN", "\277\254\314\345_GB2312", "KaiTi_GB2312", "kai"},
    {"AR PL UKai CN", "\267\302\313\316_GB2312", "FangSong_GB2312", "fangsong"},
    {"Noto Serif CJK SC", "\267\302\313\316_GB2312", "FangSong_GB2312", "fangsong"},
};

// The Windows weight names by (weight + 50) / 100.
constexpr const char* kWeightNames[11] = {"",      " Thin",     " ExtraLight", " Light", "",     " Medium",
                                          " DemiBold", " Bold", " ExtraBold",  "Heavy",  " Black"};

// Indexed by the family nibble of lfPitchAndFamily. BuildFontClassKey puts the byte in the top
// eight bits of an id when no row of the kind list matches the name.
constexpr uint8_t kCjkFamilyBytes[8] = {0x41, 0x41, 0x39, 0x41, 0x71, 0x41, 0x41, 0x41};

// Both caches, advances and kerning, have this many slots and reuse them in turn. An entry notes
// its slot numbers in single bytes, so the count has to stay below kNoCacheSlot.
constexpr int kCacheSlots = 4;
constexpr int kAsciiAdvances = 96;   // codes 32..127, measured at once
constexpr int kHighAdvances = 128;   // codes 128..255, measured on first use
constexpr size_t kKerningPairsKept = 160;
// The advance of this one character stands for those of all ideographs of a face; CjkAdvance
// measures it once per entry.
constexpr uint32_t kProbeIdeograph = 0x963F;
constexpr uint32_t kFaceFlagsTrueType = 0x10000000, kFaceFlagsOther = 0x30000000;
constexpr uint32_t kFileCoverage = 768;

// Advances in whole pixels at an em of kMeasureEm, which GdiCharMetrics scales to the size asked
// for. A slot counts as an entry's only while the slot's owner and the entry's cacheSlots[1] point
// at each other.
struct ADVANCE_SLOT {
  const SystemFontENTRY* owner = nullptr;
  int32_t ascii[kAsciiAdvances] = {};
  int32_t high[kHighAdvances] = {};  // -1 not measured
};

struct KERNING_SLOT {
  const SystemFontENTRY* owner = nullptr;
  struct PAIR {
    // The second code is the high byte: 'A' (0x41) before 'V' (0x56) has the key 0x5641. The pairs
    // are sorted by this key, because GdiKerningPairs searches them by halving.
    uint16_t key;  // first | second << 8
    int16_t amount;
  };
  std::vector<PAIR> pairs;
};

// The provider's module-level state (the Part's table, lists, defaults and caches).
struct PROVIDER {
  // The merged lists and the cache slots hold addresses of these elements. Once MergeFontLists has
  // run, the table must not grow, shrink or be reordered until FreeSystemFontLists has withdrawn
  // the lists.
  std::vector<SystemFontENTRY> table;
  std::vector<std::string> weightList, kindList, scriptList;
  // Opened faces by file and face index, including those that failed to open, so that a bad file
  // is tried only once.
  std::map<std::pair<std::string, int32_t>, std::unique_ptr<platform::SystemFACE>> faces;
  ADVANCE_SLOT advances[kCacheSlots];
  int nextAdvanceSlot = 0;
  KERNING_SLOT kerning[kCacheSlots];
  int nextKerningSlot = 0;
  std::vector<OwnVectorFontROW> rows;
  // This list and the next are handed to the engine as plain arrays. They have to stay in place
  // until FreeSystemFontLists passes null in their stead.
  std::vector<FontFaceENTRY> faceList;
  std::vector<FontFileENTRY> fileList;
  // Held through pointers because a short std::string may store its text inside itself: were the
  // vector to move the strings as it grows, the c_str() addresses already given out would dangle.
  std::vector<std::unique_ptr<std::string>> strings;  // names the engine's lists point at
  bool substituteScaleSet = false;
  // The user-interface font made from the user-interface face (Windows 95 family), and what the
  // two slots it took held before.
  HFONT uiFont = nullptr;
  // Element 0 is the former font of slot 4 + uiSizeClass, element 1 that of slot 8 + uiSizeClass.
  HFONT replacedUiSlots[2] = {};
  int uiSizeClass = 0;
  // Set as the last step of InitSystemFonts and cleared as the last step of FreeSystemFontLists.
  bool ready = false;
};
PROVIDER g_provider;

// The default ids, constant-initialised: formats made while other modules start read them.
struct DEFAULT_IDS {
  uint32_t cjk = kCjkDefaultFontId, western = kWesternDefaultFontId, westernItalic = kWesternItalicDefaultFontId,
           ui = kNoFontId;
};
constinit DEFAULT_IDS g_defaults;

// Opens the face at its first use and keeps the result. The map owns the face, so the pointer is
// good until FreeSystemFontLists clears the map; callers have to expect null for a face that would
// not open.
platform::SystemFACE* FaceOf(const SystemFontENTRY* e) {
  auto key = std::make_pair(e->file, e->faceIndex);
  auto it = g_provider.faces.find(key);
  if (it != g_provider.faces.end()) return it->second->IsOpen() ? it->second.get() : nullptr;
  auto face = std::make_unique<platform::SystemFACE>();
  face->Open(e->file, e->faceIndex);
  // Taken before the move into the map, which leaves `face` empty.
  platform::SystemFACE* p = face.get();
  g_provider.faces[key] = std::move(face);
  return p->IsOpen() ? p : nullptr;
}

// Cuts the name to 63 bytes and fills the rest with zeros, so that the result is terminated
// whatever the length of s.
void CopyName(char (&out)[64], const std::string& s) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, s.data(), std::min(s.size(), sizeof out - 1));
}

// Appends a suffix unless the name already holds it (room permitting).
void AppendUnlessContained(char (&name)[64], const char* suffix) {
  if (!*suffix || std::strstr(name, suffix)) return;
  const size_t n = std::strlen(name), k = std::strlen(suffix);
  // The copy of k + 1 bytes brings the terminator along. A suffix goes on whole or not at all: a
  // name of 60 bytes stays without " Bold", since 60 + 5 is not below 64.
  if (n + k < sizeof name) std::memcpy(name + n, suffix, k + 1);
}

// A DBCS-aware search: the pattern must start on a character boundary.
bool ContainsDBCS(const char* text, const char* pattern) {
  const size_t n = std::strlen(pattern);
  // A class list row of three digits and no pattern therefore matches any name and ends the search
  // there.
  if (n == 0) return true;
  for (const char* p = text; *p;) {
    if (std::strncmp(p, pattern, n) == 0) return true;
    const size_t step = StepDBCS(p);
    // Without this a step of zero would keep the loop on the same byte for ever.
    if (step == 0) break;
    p += step;
  }
  return false;
}

// Letters count on past F up to 35 for Z, in either case; any other character gives -1, which
// makes MatchFontClassList skip the row.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// The length is bounded because a face name that fills its 32 bytes has no terminator.
std::string FaceNameOf(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, 32)); }

// The name of a character set, as the Windows 95 enumeration reports it beside the face.
std::string CharSetSuffix(uint8_t charSet) {
  // The answer starts with a space, ready to be appended to a display name. A set missing from the
  // table is given by number: 200 becomes " (200)".
  struct NAME {
    uint8_t set;
    const char* name;
  };
  static constexpr NAME kNames[] = {{0, "Western"},     {2, "Symbol"},       {77, "Mac"},        {128, "Japanese"},
                                    {129, "Hangul"},    {130, "Johab"},      {134, "CHINESE_GB2312"},
                                    {136, "CHINESE_BIG5"}, {161, "Greek"},   {162, "Turkish"},   {163, "Vietnamese"},
                                    {177, "Hebrew"},    {178, "Arabic"},     {186, "Baltic"},    {204, "Cyrillic"},
                                    {222, "Thai"},      {238, "Central European"}, {255, "OEM/DOS"}};
  for (const NAME& n : kNames)
    if (n.set == charSet) return std::string(" (") + n.name + ")";
  return " (" + std::to_string(charSet) + ")";
}

// Puts the former fonts back, but only into slots that still hold our own font, so that a font set
// there by someone else since then stays. The size class is the one noted when the font was made,
// as the current one may differ by now.
void ReleaseOwnUiFont() {
  PROVIDER& p = g_provider;
  if (!p.uiFont) return;
  HFONT* slots = g_uiFontMetrics.fonts;
  if (slots[4 + p.uiSizeClass] == p.uiFont) slots[4 + p.uiSizeClass] = p.replacedUiSlots[0];
  if (slots[8 + p.uiSizeClass] == p.uiFont) slots[8 + p.uiSizeClass] = p.replacedUiSlots[1];
  DeleteObject(p.uiFont);
  p.uiFont = nullptr;
}

// The user-interface face at the user-interface height, in both of the engine's slots of the
// user-interface font.
void MakeUiFont(const LOGFONTA& face) {
  LOGFONTA lf = face;
  // A negative height asks GDI for the character height without the internal leading; a positive
  // one would mean the whole cell.
  lf.lfHeight = -g_uiFontMetrics.fontHeight;
  // The copied width is the average at the measuring size. Zero lets the font mapper choose the
  // width that belongs to the new height.
  lf.lfWidth = 0;
  // The new font is made before the old one is given up, so a failure leaves the present
  // user-interface font in use.
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return;
  // Must come before the slots are saved below. Otherwise our own previous font would be noted as
  // the one to restore, and it is deleted here.
  ReleaseOwnUiFont();
  PROVIDER& p = g_provider;
  p.uiSizeClass = GetUiFontSizeClass();
  HFONT* slots = g_uiFontMetrics.fonts;
  p.replacedUiSlots[0] = slots[4 + p.uiSizeClass];
  p.replacedUiSlots[1] = slots[8 + p.uiSizeClass];
  slots[4 + p.uiSizeClass] = slots[8 + p.uiSizeClass] = font;
  p.uiFont = font;
}

// Height and width are left out on purpose of the comparison: AddFaceEntries replaces a zero
// height in the entry, and the entry must still compare equal to the style it came from.
bool SameStyle(const LOGFONTA& a, const LOGFONTA& b) {
  // The 12 bytes from the weight on, and the face name.
  return a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision &&
         a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
         a.lfPitchAndFamily == b.lfPitchAndFamily && FaceNameOf(a) == FaceNameOf(b);
}

}  // namespace

// ---- Ids -----------------------------------------------------------------------------------------

uint32_t FontNameHash(const char* name) {
  // The sum of the bytes, taken as signed, each plus one. It does not depend on their order: "AB"
  // gives 66 + 67 = 133, and so does "BA". Bytes from 0x80 up count as negative, and the sum wraps
  // modulo 2^32, which the callers' masks and remainders accept.
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) h += uint32_t(int32_t(int8_t(*p)) + 1);
  return h;
}

// A row is three digits followed by the pattern to look for in the name. The first matching row
// wins, so the order of the list matters: the row "405abc" answers 4 * 256 + 0 * 16 + 5 = 0x405
// for a name that holds "abc". Rows that are too short or have a bad digit are passed over; -1
// means that no row matched.
int32_t MatchFontClassList(const std::vector<std::string>& list, const char* name) {
  for (const std::string& entry : list) {
    if (entry.size() < 3) continue;
    const int d0 = DigitValue(entry[0]), d1 = DigitValue(entry[1]), d2 = DigitValue(entry[2]);
    if (d0 < 0 || d1 < 0 || d2 < 0) continue;
    if (ContainsDBCS(name, entry.c_str() + 3)) return d0 * 256 + d1 * 16 + d2;
  }
  return -1;
}

// Has to be called before ScanSystemFonts, because the ids of the CJK entries are built from these
// lists during the scan.
void SetFontClassLists(std::vector<std::string> weights, std::vector<std::string> kinds,
                       std::vector<std::string> scripts) {
  g_provider.weightList = std::move(weights);
  g_provider.kindList = std::move(kinds);
  g_provider.scriptList = std::move(scripts);
}

// Packs weight, kind, script and name hash into one id, so that ids sort by kind and then by
// weight. The hash and the list searches read the display name, which therefore has to be final
// before this is called.
void BuildFontClassKey(SystemFontENTRY* e) {
  const uint32_t h = FontNameHash(e->displayName);
  const uint32_t w = uint32_t(std::clamp<int32_t>(e->record.logFont.lfWeight, 0, 1000));
  uint32_t key;
  const int32_t a = MatchFontClassList(g_provider.weightList, e->displayName);
  // Without a matching weight row the class comes from the weight itself: 400 gives (400 + 150) /
  // 100 = 5 in the bits from 20 up, and the remainder within the hundred, in steps of 8, goes to
  // the bits from 8 up. With a matching row the row's number takes the bits from 20, and the
  // weight in steps of 64 the bits from 8: 400 gives 6.
  if (a == -1) key = ((w + 150) / 100) << 20 | ((w % 100) >> 3) << 8;
  else key = uint32_t(a) << 20 | (w >= 100 ? (w >> 6) << 8 : 256);
  const int32_t r = MatchFontClassList(g_provider.kindList, e->displayName);
  if (r == -1) {
    // With no kind known, eight bits of the name hash fill bits 12 to 19, where the other branch
    // puts the last digit of the kind, the script class and two hash bits.
    key |= uint32_t(kCjkFamilyBytes[(e->record.logFont.lfPitchAndFamily >> 4) & 7]) << 24 | (h & 0xFF) << 12;
  } else {
    // The first two digits of the kind go to the top byte and the last to bits 16 to 19: a row of
    // 0x405 gives 0x40050000.
    key |= (uint32_t(r) & 0xFF0) << 20 | (uint32_t(r) & 0xF) << 16 | (h & 3) << 12;
    // The script list is consulted only for names whose kind was found. Its number starts at bit
    // 14, just above the two hash bits.
    const int32_t c = MatchFontClassList(g_provider.scriptList, e->displayName);
    if (c != -1) key |= uint32_t(c) << 14;
  }
  // The parts above leave the low byte free. The remainder plus one runs from 1 to 255, so that
  // byte is never zero.
  e->fontId = key | (h % 255 + 1);
}

void MakeFontPanose(const LOGFONTA& lf, uint8_t out[10]) {
  std::memset(out, 0, 10);
  switch (lf.lfPitchAndFamily & 0xF0) {
    case 0x10: out[0] = 2, out[1] = 2; break;
    case 0x20: out[0] = 2, out[1] = 11; break;
    case 0x40: out[0] = 3, out[1] = 2; break;
    case 0x50: out[0] = 4, out[1] = 2; break;
    default: out[0] = 2, out[1] = 0; break;
  }
  // The weight is rounded to hundreds and raised by two: 400 gives 6 and 700 gives 9. The clamp
  // keeps the digit between 2 and 12.
  out[2] = uint8_t((std::clamp<int32_t>(lf.lfWeight, 0, 1000) + 50) / 100 + 2);
  out[3] = (lf.lfPitchAndFamily & 0x0F) == 1 ? 9 : 4;
  out[7] = lf.lfItalic ? 9 : 2;
}

// Adds 1 to 4 according to the name, so that faces with the same panose digits can still get
// different ids.
uint32_t WesternFontId(const uint8_t panose[10], const char* displayName) {
  return GetFontIdFromPanose(panose) + (FontNameHash(displayName) & 3) + 1;
}

// ---- The scan --------------------------------------------------------------------------------------

void AddFaceEntries(const std::vector<EnumeratedSTYLE>& styles, const std::vector<bool>& verticalFaces,
                    const std::string& uiFaceName, std::vector<SystemFontENTRY>* table) {
  // Entries before `first` belong to other faces and are left alone. The work goes in three
  // passes: append the styles, make equal names differ, then assign ids. The ids come last because
  // they depend on the finished names.
  const size_t first = table->size();
  bool disambiguate = false;
  for (size_t i = 0; i < styles.size(); ++i) {
    const EnumeratedSTYLE& s = styles[i];
    bool repeated = false;
    // A style that differs from an earlier one of this face only in its height or width is a
    // repetition and gets no entry.
    for (size_t k = first; k < table->size() && !repeated; ++k) repeated = SameStyle((*table)[k].record.logFont, s.logFont);
    if (repeated) continue;
    SystemFontENTRY e;
    e.record.logFont = s.logFont;
    if (e.record.logFont.lfHeight == 0) e.record.logFont.lfHeight = kMeasureEm;
    e.record.logFont.lfFaceName[31] = 0;
    const std::string face = FaceNameOf(e.record.logFont);
    // Only a TrueType style with a full name of its own is taken as distinct already. The others
    // are compared below with the names of the earlier entries.
    const bool unique = s.trueType && !s.fullName.empty() && s.fullName != face;
    CopyName(e.displayName, s.trueType && !s.fullName.empty() ? s.fullName : face);
    const uint8_t cs = s.logFont.lfCharSet;
    // Sets 0x80 to 0x9F are the East Asian ones, for example 128 Japanese, 134 GB2312 and 136
    // Big5. An entry outside that range is Western, and this flag later decides how its id is made
    // and which of the engine's lists it joins.
    e.flags = (s.trueType ? 0 : kFontNotTrueType) | (cs >= 0x80 && cs <= 0x9F ? 0 : kFontWesternSet) |
              (s.trueType && s.device ? kFontTrueTypeDevice : 0);
    // Indexed by style, not by table position, as skipped repetitions make the two differ. A
    // vector shorter than the styles means no vertical face for the rest.
    if (verticalFaces.size() > i && verticalFaces[i]) e.flags |= kFontHasVertical;
    const bool reportedZero = s.height == 0;
    // The em is the cell height less the internal leading. It is kept at 1 or more because it is a
    // divisor here and in GdiGlyphOutline.
    e.emHeight = reportedZero ? kMeasureEm : std::max(1, s.height - s.internalLeading);
    int32_t ascent = s.ascent;
    const int32_t sum = s.ascent + s.descent - s.internalLeading;
    if (!(e.flags & kFontWesternSet)) {
      // CJK faces get their baseline at four fifths of the em, and the distance from the face's
      // own ascent is kept as the offset. With ascent 220, descent 60 and leading 24 the sum is
      // 256, the ascent becomes 204 and the offset 204 - 220 = -16. A zero sum falls back on the
      // cell height.
      ascent = sum ? sum * 4 / 5 : s.height * 4 / 5;
      e.cjkVerticalOffset = sum ? sum * 4 / 5 - s.ascent : -s.height / 18;
    }
    // 52428 is four fifths in 16.16, so this is how far the ascent's share of the em falls short
    // of 0.8. An ascent of 204 at an em of 256 is 52224, which leaves 204. A style that reported
    // no height gets a fixed value instead.
    e.baselineCorrection = reportedZero ? -4480 : 52428 - MulDiv64(ascent, 65536, e.emHeight);
    e.file = s.file;
    e.faceIndex = s.faceIndex;
    if (!unique)
      for (size_t k = first; k < table->size(); ++k) {
        // A reference, because on Windows 95 the earlier entry is the one renamed, not the new
        // one.
        SystemFontENTRY& earlier = (*table)[k];
        if (std::strcmp(earlier.displayName, e.displayName) != 0) continue;
        // The Windows 95 enumeration lists a face once per character set: the earlier entry
        // takes the name of its set.
        if (IsPlatformWin9x() && !(earlier.flags & kFontNotTrueType))
          AppendUnlessContained(earlier.displayName, CharSetSuffix(earlier.record.logFont.lfCharSet).c_str());
        // Compared again because the suffix may just have made the names differ. They are still
        // equal on other systems, for faces that are not TrueType, and when the suffix had no
        // room.
        if (std::strcmp(earlier.displayName, e.displayName) == 0) disambiguate = true;
      }
    table->push_back(std::move(e));
  }
  // Taken only now, since the push_back calls above may have moved the table.
  const auto begin = table->begin() + ptrdiff_t(first);
  if (disambiguate && table->end() - begin > 1) {
    // Sorting by weight lets the next line compare just the first and the last entry to see
    // whether the weights differ. Being stable, it keeps the enumeration order among equal
    // weights.
    std::stable_sort(begin, table->end(), [](const SystemFontENTRY& a, const SystemFontENTRY& b) {
      return a.record.logFont.lfWeight < b.record.logFont.lfWeight;
    });
    const bool weightsDiffer = begin->record.logFont.lfWeight != (table->end() - 1)->record.logFont.lfWeight;
    bool italicsDiffer = false;
    for (auto it = begin; it != table->end(); ++it)
      italicsDiffer |= (it->record.logFont.lfItalic != 0) != (begin->record.logFont.lfItalic != 0);
    for (auto it = begin; it != table->end(); ++it) {
      // The index is the weight rounded to hundreds: 700 gives 7, " Bold". 400 gives 4, an empty
      // name, so a regular style keeps its name unchanged.
      if (weightsDiffer)
        AppendUnlessContained(it->displayName,
                              kWeightNames[std::clamp<int32_t>((it->record.logFont.lfWeight + 50) / 100, 0, 10)]);
      if (italicsDiffer && it->record.logFont.lfItalic) AppendUnlessContained(it->displayName, " Italic");
    }
  }
  for (auto it = begin; it != table->end(); ++it) {
    SystemFontENTRY& e = *it;
    if (e.flags & kFontNotTrueType) {
      // Built in a string of its own, because CopyName clears its target before it copies. The
      // prefix has to be on before the id is made, as the id hashes the display name.
      const std::string prefixed = std::string("P: ") + e.displayName;
      CopyName(e.displayName, prefixed);
    }
    const LOGFONTA& lf = e.record.logFont;
    if (e.IsCjk()) {
      BuildFontClassKey(&e);
      const std::string face = FaceNameOf(lf);
      // The resource text may give the face's English name, which the Chinese system also knows.
      std::string english = face;
      for (const CjkFaceALIAS& a : kCjkAliases)
        if (face == a.windowsFace) english = a.englishFace;
      const char* ui = uiFaceName.c_str();
      // The configured name may be the Windows face name or its English form; either one selects
      // the face, without regard to case.
      const bool uiFace = StrICmpDBCS(ui, face.c_str()) == 0 || StrICmpDBCS(ui, english.c_str()) == 0;
      const bool uiName = StrICmpDBCS(ui, e.displayName) == 0 || StrICmpDBCS(ui, english.c_str()) == 0;
      // Within a selected face, an exact match of the display name or the English name is enough;
      // otherwise only the upright style of weight 400 is taken. Each match overwrites the last,
      // so the final one of the scan stands.
      if (!uiFaceName.empty() && uiFace && (uiName || (!lf.lfItalic && lf.lfWeight == 400))) {
        g_defaults.cjk = e.fontId;
        g_defaults.ui = e.fontId;
        if (IsPlatformWin9x() && !e.IsFixedPitch()) MakeUiFont(lf);
      }
    } else {
      const EnumeratedSTYLE* s = nullptr;
      // The style this entry came from (the sort above may have moved it).
      for (const EnumeratedSTYLE& st : styles)
        if (st.file == e.file && st.faceIndex == e.faceIndex && SameStyle(st.logFont, lf)) s = &st;
      // There are three sources for a Western id: panose digits made from the LOGFONT, the face's
      // own digits, or the name hash alone when the face has none.
      if (e.flags & kFontNotTrueType) {
        uint8_t panose[10];
        MakeFontPanose(lf, panose);
        e.fontId = WesternFontId(panose, e.displayName);
      } else if (s && s->hasOutlineMetrics) {
        e.fontId = WesternFontId(s->panose, e.displayName);
      } else {
        // Unsigned arithmetic that wraps: a hash remainder of 0 to 3 less 0xFFFFFF gives
        // 0xFF000001 to 0xFF000004.
        e.fontId = (FontNameHash(e.displayName) & 3) - 0xFFFFFF;
      }
      // Both tests look at the finished display name, so an entry that was given a character set
      // suffix or the "P: " prefix no longer matches.
      if (std::strcmp(e.displayName, "Times New Roman") == 0) g_defaults.western = e.fontId;
      if (std::strcmp(e.displayName, "Times New Roman Italic") == 0) g_defaults.westernItalic = e.fontId;
    }
    // The record is what the GDI text output gets to see, so it repeats the entry's values and
    // must be filled after they are final. Only the low eight flag bits fit; the byte from bit 16
    // up stays in the entry alone.
    e.record.flags = uint8_t(e.flags);
    e.record.referenceWidth = e.emHeight;
    e.record.storedAscent = e.baselineCorrection;
    std::memcpy(e.record.baselineBytes, e.baselinePercent, 4);
  }
}

// Compares whole names with regard to case, and answers null for a family without an alias.
const WesternFaceALIAS* FindWesternAlias(const std::string& family) {
  for (const WesternFaceALIAS& a : kWesternAliases)
    if (family == a.freeFamily) return &a;
  return nullptr;
}

// Answers the first row only, while a family may stand in several: "AR PL UKai CN" serves both the
// kai and the fangsong face. ScanFaces goes through the table itself for that reason.
const CjkFaceALIAS* FindCjkAlias(const std::string& family) {
  for (const CjkFaceALIAS& a : kCjkAliases)
    if (family == a.freeFamily) return &a;
  return nullptr;
}

namespace {

// Combines the pitch in the low bits with the GDI family in the high nibble.
uint8_t PitchAndFamilyOf(const platform::SystemFaceINFO& f, const platform::SystemFaceMETRICS& m) {
  const uint8_t pitch = f.fixedPitch ? 1 : 2;
  uint8_t family = 0x10;  // roman
  // Fixed pitch is tested first and wins over what the panose digits say. Without usable digits
  // the family stays roman.
  if (f.fixedPitch) family = 0x30;
  else if (m.hasPanose && m.panose[0] == 3) family = 0x40;
  else if (m.hasPanose && m.panose[0] == 5) family = 0x50;
  else if (m.hasPanose && m.panose[0] == 2 && m.panose[1] >= 11 && m.panose[1] <= 13) family = 0x20;
  return uint8_t(pitch | family);
}

// One style of a free face under a face name.
EnumeratedSTYLE StyleOf(const platform::SystemFaceINFO& f, const std::string& faceName, const std::string& fullName,
                        uint8_t charSet) {
  // Uses a temporary face of its own rather than FaceOf, which needs a table entry, and there is
  // none yet during the scan. The file is closed again once the metrics are read.
  EnumeratedSTYLE s;
  platform::SystemFACE face;
  platform::SystemFaceMETRICS m;
  // A face that cannot be opened or measured is still listed, with the metrics that a new
  // EnumeratedSTYLE starts with.
  if (face.Open(f.file, f.index) && face.ReadMetrics(kMeasureEm, &m)) {
    s.height = m.height;
    s.ascent = m.ascent;
    s.descent = m.descent;
    s.internalLeading = m.internalLeading;
    s.hasOutlineMetrics = m.hasPanose;
    std::memcpy(s.panose, m.panose, 10);
    s.logFont.lfWidth = m.averageWidth;
  }
  s.logFont.lfHeight = s.height;
  s.logFont.lfWeight = f.weight;
  s.logFont.lfItalic = f.italic ? 1 : 0;
  s.logFont.lfCharSet = charSet;
  s.logFont.lfOutPrecision = 3;   // OUT_STROKE_PRECIS, as TrueType faces enumerate
  s.logFont.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
  s.logFont.lfQuality = 1;        // DRAFT_QUALITY
  s.logFont.lfPitchAndFamily = PitchAndFamilyOf(f, m);
  // At most 31 bytes are copied, which leaves the last byte of the array to the terminator.
  std::strncpy(s.logFont.lfFaceName, faceName.c_str(), 31);
  s.fullName = fullName;
  s.trueType = f.trueType;
  s.file = f.file;
  s.faceIndex = f.index;
  return s;
}

// The Windows full name of a style of an aliased face.
std::string AliasFullName(const char* face, const platform::SystemFaceINFO& f) {
  // Weights from 600 up count as bold, so a 700 italic of Arial becomes "Arial Bold Italic". A
  // regular style gets just the face name, which AddFaceEntries does not take as a name of its
  // own.
  std::string n = face;
  if (f.weight >= 600) n += " Bold";
  if (f.italic) n += " Italic";
  return n;
}

// Lists the chosen CJK faces under their Windows names first, then the remaining faces, under a
// Western alias or under their own names.
std::vector<EnumeratedSTYLE> ScanFaces(const std::vector<platform::SystemFaceINFO>& faces) {
  std::vector<EnumeratedSTYLE> out;
  // The CJK kinds: the first installed free face of each Windows face.
  std::map<std::string, const CjkFaceALIAS*> cjkChoice;
  // The rows of one Windows face stand in order of preference. A row whose free face is not
  // installed leaves the choice open for the next: without "AR PL UMing CN" the song face falls to
  // "Noto Serif CJK SC".
  for (const CjkFaceALIAS& a : kCjkAliases) {
    if (cjkChoice.count(a.windowsFace)) continue;
    for (const platform::SystemFaceINFO& f : faces)
      if (f.family == a.freeFamily) {
        cjkChoice[a.windowsFace] = &a;
        break;
      }
  }
  // A free face chosen for two Windows faces is listed under both, with all its styles each time.
  // A face that reports no character set is entered as 134.
  for (const auto& [windowsFace, alias] : cjkChoice)
    for (const platform::SystemFaceINFO& f : faces)
      if (f.family == alias->freeFamily)
        out.push_back(StyleOf(f, windowsFace, windowsFace, f.charSet ? f.charSet : 134));
  for (const platform::SystemFaceINFO& f : faces) {
    bool cjkAliased = false;
    // Only faces that were chosen are left out here. An installed face that lost to an earlier row
    // is listed under its own family name.
    for (const auto& [windowsFace, alias] : cjkChoice) cjkAliased |= f.family == alias->freeFamily;
    if (cjkAliased) continue;
    const WesternFaceALIAS* a = nullptr;
    // A face may have several family names; the first one with an alias decides.
    for (const std::string& name : f.families)
      if (!a) a = FindWesternAlias(name);
    if (a) {
      // Symbol is the one aliased face with the symbol character set; the others are entered as
      // set 0.
      const uint8_t cs = std::strcmp(a->windowsFace, "Symbol") == 0 ? 2 : 0;
      out.push_back(StyleOf(f, a->windowsFace, AliasFullName(a->windowsFace, f), cs));
    } else {
      out.push_back(StyleOf(f, f.family, f.fullName, f.charSet));
    }
  }
  return out;
}

// ---- The scan cache ----------------------------------------------------------------------------

constexpr char kCacheMagic[4] = {'C', 'V', 'F', 'S'};
// Raise this whenever the record layout, the alias tables or anything else that ScanFaces derives
// changes. FontScanCacheIsCurrent looks only at folders and files, so it would go on accepting
// styles made by the older code.
constexpr uint32_t kCacheVersion = 1;
// These two limits are applied when reading, not when writing. A cache beyond them is rejected on
// the next start, and the faces are scanned again.
constexpr uint32_t kCacheMaxString = 4096;
constexpr uint32_t kCacheMaxCount = 100000;

// Appends numbers with the low byte first, whatever the byte order of the machine.
struct WRITER {
  std::string out;
  void Bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  }
  void I64(int64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char(uint64_t(v) >> (8 * i)));
  }
  // The length goes before the bytes and no terminator follows, so the text may hold any byte.
  void Str(const std::string& s) {
    U32(uint32_t(s.size()));
    out += s;
  }
};

// The first read that fails clears `ok`, and from then on reads give zeros or empty strings
// without moving. A caller can thus read a whole record and test `ok` once afterwards. The bytes
// are not owned and must outlive the reader.
struct READER {
  const uint8_t* p;
  size_t left;
  bool ok = true;
  bool Bytes(void* dst, size_t n) {
    if (!ok || n > left) return ok = false;
    std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int64_t I64() {
    uint8_t b[8] = {};
    Bytes(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return int64_t(v);
  }
  std::string Str() {
    const uint32_t n = U32();
    // The length is checked before the string is made, so a damaged one can neither read past the
    // end nor ask for a huge allocation.
    if (!ok || n > kCacheMaxString || n > left) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
  // A count of records of at least `minBytes` each that the rest can hold.
  uint32_t Count(size_t minBytes) {
    // Keeps a damaged count from starting a long loop of empty records. The product is formed in
    // 64 bits so that it cannot wrap.
    const uint32_t n = U32();
    if (!ok || n > kCacheMaxCount || uint64_t(n) * minBytes > left) ok = false;
    return ok ? n : 0;
  }
};

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// In the order written: the LOGFONT, the length of the full name, the flag byte, four metrics, the
// panose digits, the length of the file name, the face index, the time and the size, 115 bytes in
// all. It must be changed together with the record in WriteFontScanCache and ReadFontScanCache.
constexpr size_t kStyleMinBytes = 60 + 4 + 1 + 16 + 10 + 4 + 4 + 8 + 8;

}  // namespace

// Writes the magic, the version, the folders with their times, the styles with the time and size
// of their files, and last a checksum. ReadFontScanCache takes the fields in exactly this order.
std::string WriteFontScanCache(const FontScanCACHE& c) {
  WRITER w;
  w.Bytes(kCacheMagic, 4);
  w.U32(kCacheVersion);
  w.U32(uint32_t(c.folders.size()));
  for (size_t i = 0; i < c.folders.size(); ++i) {
    w.Str(c.folders[i]);
    // -1 is also what FontScanCacheIsCurrent takes for a folder it cannot examine.
    w.I64(i < c.folderTimes.size() ? c.folderTimes[i] : -1);
  }
  w.U32(uint32_t(c.styles.size()));
  for (size_t i = 0; i < c.styles.size(); ++i) {
    const EnumeratedSTYLE& s = c.styles[i];
    // Written as it lies in memory, unlike the numbers around it, so a change of the structure
    // changes the file format.
    w.Bytes(&s.logFont, sizeof s.logFont);
    w.Str(s.fullName);
    w.out.push_back(char((s.trueType ? 1 : 0) | (s.device ? 2 : 0) | (s.hasOutlineMetrics ? 4 : 0)));
    w.U32(uint32_t(s.height));
    w.U32(uint32_t(s.ascent));
    w.U32(uint32_t(s.descent));
    w.U32(uint32_t(s.internalLeading));
    w.Bytes(s.panose, 10);
    w.Str(s.file);
    w.U32(uint32_t(s.faceIndex));
    w.I64(i < c.fileTimes.size() ? c.fileTimes[i] : -1);
    w.I64(int64_t(i < c.fileSizes.size() ? c.fileSizes[i] : 0));
  }
  // Covers everything before it, magic and version included. The sum is worked out before U32
  // appends its four bytes.
  w.U32(Checksum(reinterpret_cast<const uint8_t*>(w.out.data()), w.out.size()));
  return w.out;
}

// Answers false and leaves *out empty for anything but a complete, undamaged cache of this
// version. It does not ask whether the cache still fits the system; that is for
// FontScanCacheIsCurrent.
bool ReadFontScanCache(const uint8_t* data, size_t size, FontScanCACHE* out) {
  *out = FontScanCACHE{};
  // The least size also keeps the subtractions below from going under zero.
  if (!data || size < 16 || std::memcmp(data, kCacheMagic, 4) != 0) return false;
  const size_t body = size - 4;
  const uint32_t stored = uint32_t(data[body]) | uint32_t(data[body + 1]) << 8 | uint32_t(data[body + 2]) << 16 |
                          uint32_t(data[body + 3]) << 24;
  if (Checksum(data, body) != stored) return false;
  // The reader begins after the magic and ends before the checksum, so `left` must come to exactly
  // zero at the end.
  READER r{data + 4, body - 4};
  if (r.U32() != kCacheVersion) return false;
  // Filled apart from *out and moved there only after the last test, so that a failure halfway
  // leaves no partial result.
  FontScanCACHE c;
  // A folder takes at least 12 bytes: four for the length of its name and eight for its time.
  const uint32_t folders = r.Count(12);
  for (uint32_t i = 0; i < folders && r.ok; ++i) {
    c.folders.push_back(r.Str());
    c.folderTimes.push_back(r.I64());
  }
  const uint32_t styles = r.Count(kStyleMinBytes);
  for (uint32_t i = 0; i < styles && r.ok; ++i) {
    EnumeratedSTYLE s;
    r.Bytes(&s.logFont, sizeof s.logFont);
    // Ends the name even if the stored 32 bytes hold no zero.
    s.logFont.lfFaceName[31] = 0;
    s.fullName = r.Str();
    uint8_t bits = 0;
    r.Bytes(&bits, 1);
    s.trueType = bits & 1;
    s.device = bits & 2;
    s.hasOutlineMetrics = bits & 4;
    s.height = int32_t(r.U32());
    s.ascent = int32_t(r.U32());
    s.descent = int32_t(r.U32());
    s.internalLeading = int32_t(r.U32());
    r.Bytes(s.panose, 10);
    s.file = r.Str();
    s.faceIndex = int32_t(r.U32());
    c.fileTimes.push_back(r.I64());
    c.fileSizes.push_back(uint64_t(r.I64()));
    // Metrics at em 256 are small; anything else is a damaged record.
    const auto sane = [](int32_t v) { return v >= 0 && v <= 16 * kMeasureEm; };
    if (!sane(s.height) || !sane(s.ascent) || !sane(s.descent) || !sane(s.internalLeading) || s.faceIndex < 0)
      r.ok = false;
    c.styles.push_back(std::move(s));
  }
  // Bytes left over reject the cache just as missing ones do.
  if (!r.ok || r.left != 0) return false;
  *out = std::move(c);
  return true;
}

// Expects the time and size lists to be as long as the folder and style lists, which
// ReadFontScanCache ensures by filling them together. The folders must be the same ones in the
// same order.
bool FontScanCacheIsCurrent(const FontScanCACHE& c) {
  if (c.folders != platform::PinnedFontFolders()) return false;
  for (size_t i = 0; i < c.folders.size(); ++i) {
    int64_t t = -1;
    uint64_t n = 0;
    if (!platform::FileTimeAndSize(c.folders[i], &t, &n)) t = -1;
    // A folder that was missing at the scan and is still missing compares -1 with -1 and leaves
    // the cache current.
    if (t != c.folderTimes[i]) return false;
  }
  // The files are checked one by one as well, because rewriting a file in place does not change
  // the time of its folder.
  for (size_t i = 0; i < c.styles.size(); ++i) {
    int64_t t = 0;
    uint64_t n = 0;
    if (!platform::FileTimeAndSize(c.styles[i].file, &t, &n) || t != c.fileTimes[i] || n != c.fileSizes[i])
      return false;
  }
  return true;
}

// Accepts only absolute paths from the environment. The empty answer makes EnumerateSystemStyles
// work without a cache.
std::string DefaultFontScanCachePath() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return std::string(x) + "/cvplayer/fontscan.cache";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h) + "/.cache/cvplayer/fontscan.cache";
  return {};
}

namespace {

// An empty file counts as read; ReadFontScanCache then turns it down for its size.
bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Written beside and renamed into place, so that a reader never sees half a file.
void WriteCacheFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // An error here is not looked at, since opening the temporary file below fails in that case and
  // ends the attempt.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The process id keeps two programs that start together from writing into the same temporary
  // file.
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  {
    // The stream lives in a block of its own so that it is flushed and closed before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // After a failed write the temporary file goes away and the former cache stays as it was.
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

// Answers the cached styles when the cache can be read, is whole and still fits the folders and
// files. Otherwise it scans and writes a new cache; if that cannot be written, the only cost is
// another scan next time.
std::vector<EnumeratedSTYLE> EnumerateSystemStyles(const std::string& cachePath) {
  std::string bytes;
  FontScanCACHE cache;
  if (!cachePath.empty() && ReadWholeFile(cachePath, &bytes) &&
      ReadFontScanCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &cache) &&
      FontScanCacheIsCurrent(cache))
    return std::move(cache.styles);
  // A cache that was read but found out of date has filled this, so it is emptied before the new
  // scan.
  cache = FontScanCACHE{};
  // The folder times are taken before the listing: a change during the scan makes the cache stale.
  cache.folders = platform::PinnedFontFolders();
  for (const std::string& d : cache.folders) {
    int64_t t = -1;
    uint64_t n = 0;
    if (!platform::FileTimeAndSize(d, &t, &n)) t = -1;
    cache.folderTimes.push_back(t);
  }
  const std::vector<platform::SystemFaceINFO> faces = platform::ListSystemFaces();
  cache.styles = ScanFaces(faces);
  for (const EnumeratedSTYLE& s : cache.styles) {
    int64_t t = 0;
    uint64_t n = 0;
    // The answer is not tested: a file that cannot be examined keeps zeros here, and
    // FontScanCacheIsCurrent turns the cache down as long as that lasts.
    platform::FileTimeAndSize(s.file, &t, &n);
    cache.fileTimes.push_back(t);
    cache.fileSizes.push_back(n);
  }
  // A scan that found nothing is not saved, so the next start looks again.
  if (!cachePath.empty() && !faces.empty()) WriteCacheFile(cachePath, WriteFontScanCache(cache));
  return std::move(cache.styles);
}

// ---- The table ----------------------------------------------------------------------------------

void ScanSystemFonts(const std::vector<EnumeratedSTYLE>& styles) {
  const std::string uiFace = LoadUiString(8288);
  // Faces in the order they first appear, each with its styles in order.
  std::vector<std::string> order;
  // A map keeps its keys sorted, so the order of first appearance has to be held separately in
  // `order`.
  std::map<std::string, std::vector<EnumeratedSTYLE>> byFace;
  for (const EnumeratedSTYLE& s : styles) {
    const std::string face = FaceNameOf(s.logFont);
    // "System" and "Small Fonts" are the system's raster faces, never listed.
    if (face.empty() || face == "System" || face == "Small Fonts") continue;
    auto& list = byFace[face];
    // An empty list means that the face has just been met for the first time, so it enters the
    // order once.
    if (list.empty()) order.push_back(face);
    list.push_back(s);
  }
  // The Windows 95 enumeration hands the faces over sorted.
  if (IsPlatformWin9x()) std::sort(order.begin(), order.end());
  for (const std::string& face : order) {
    // All styles of a face go to AddFaceEntries in a single call, because it looks for repetitions
    // and equal names only among the entries it adds itself.
    const std::vector<EnumeratedSTYLE>& list = byFace[face];
    // The Chinese system has an '@' face beside every CJK face; the free CJK faces carry
    // vertical metrics for it.
    std::vector<bool> vertical(list.size());
    for (size_t i = 0; i < list.size(); ++i) vertical[i] = list[i].logFont.lfCharSet >= 0x80 && list[i].logFont.lfCharSet <= 0x9F;
    AddFaceEntries(list, vertical, uiFace, &g_provider.table);
  }
}

void SortFontTable() {
  // Sorting moves the entries, so it has to happen before MergeFontLists hands out their
  // addresses. The order is by the two lowest flag bits, then id, then name; entries without an id
  // are cut from the end.
  auto& t = g_provider.table;
  std::stable_sort(t.begin(), t.end(), [](const SystemFontENTRY& a, const SystemFontENTRY& b) {
    if ((a.flags & 3) != (b.flags & 3)) return (a.flags & 3) < (b.flags & 3);
    if (a.fontId != b.fontId) return a.fontId < b.fontId;
    return std::strcmp(a.displayName, b.displayName) < 0;
  });
  while (!t.empty() && t.back().fontId == kNoFontId) t.pop_back();
}

// Lists the engine's own vector faces, leaving out those whose file is not found.
std::vector<OwnVectorFontROW> BuildOwnVectorFontList() {
  struct ROW {
    uint32_t fontId, flags;
    const char16_t* name;
    const char* file;
    uint32_t first, last;
  };
  static constexpr ROW kRows[] = {
      {0x40500000, 0x5F0000, u"\u5B8B\u4F53", "cjkss.vct", 0x4E00, 0x9FA5},          // song
      {0x40500000, 0, u"\u5B8B\u4F53\u7B26\u53F7", "usyms.vct", 0x10700, 0x10DFF},   // song symbols
      {0x38700000, 0xF0000, u"\u9ED1\u4F53", "cjkh.vct", 0x4E00, 0x9FA5},            // hei
      {0x38700000, 0, u"\u9ED1\u4F53\u7B26\u53F7", "usymh.vct", 0x10700, 0x10DFF},   // hei symbols
  };
  std::vector<OwnVectorFontROW> out;
  uint32_t firstFlags = kRows[0].flags;
  auto native = [](const char* file) { return platform::FindFile(GetFontDirPath(file)); };
  // The flags of the first face are read from its file, four bytes at offset 168 with the low byte
  // first, plus 0xF0000. If the file cannot be opened or is too short, the value in the table
  // stays.
  if (FILE* f = platform::OpenForRead(native(kRows[0].file))) {
    uint8_t b[4];
    if (std::fseek(f, 168, SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4)
      firstFlags = (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24) + 0xF0000;
    std::fclose(f);
  }
  const std::string listName = LoadUiString(62027);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const ROW& r = kRows[i];
    // An empty path means that the file was not found.
    if (native(r.file).empty()) continue;
    OwnVectorFontROW row{r.fontId, i == 0 ? firstFlags : r.flags, {}, r.file, r.first, r.last};
    if (i == 0 && !listName.empty()) {
      row.displayName = listName;
    } else {
      // At most 40 units of the row's name, as code-page text.
      uint16_t units[41] = {};
      size_t k = 0;
      for (; r.name[k] && k < 40; ++k) units[k] = uint16_t(r.name[k]);
      // Room for 40 units of two bytes and a terminator.
      char text[82] = {};
      TextUnitsToMultiByte(text, units, sizeof text);
      row.displayName = std::string("#") + text;
    }
    out.push_back(std::move(row));
  }
  return out;
}

namespace {

const char* KeepString(const std::string& s) {
  g_provider.strings.push_back(std::make_unique<std::string>(s));
  return g_provider.strings.back()->c_str();
}

}  // namespace

// Gives the engine its two lists: the face list with the own vector faces and the CJK entries, and
// the font-file list with the engine's Western faces and the other entries. It stores addresses of
// table entries, so the table has to be complete and sorted.
void MergeFontLists(const std::vector<OwnVectorFontROW>& rows) {
  auto& p = g_provider;
  p.rows = rows;
  p.faceList.clear();
  p.fileList.clear();
  // The engine's own faces stand before the system's. Their file names are copied to strings that
  // stay in place, as the list holds plain pointers.
  for (const OwnVectorFontROW& r : p.rows) p.faceList.push_back({r.fontId, {r.flags, 0}, KeepString(r.fileName), r.firstCode, r.lastCode});
  for (const SystemFontENTRY& e : p.table) {
    if (!e.IsCjk()) continue;
    const uint32_t flags = (e.flags & kFontNotTrueType) ? kFaceFlagsOther : kFaceFlagsTrueType;
    // The face's "file name" is the entry itself, as the engine expects of a Windows face.
    p.faceList.push_back({e.fontId, {flags, 0}, reinterpret_cast<const char*>(&e), kWindowsFaceFirstCode,
                          kWindowsFaceFirstCode | ((e.flags >> 16) & 0xFF)});
  }
  SetFontFaces(p.faceList.data(), int(p.faceList.size()));
  int own = 0;
  const FontFileENTRY* engine = VectorFaceIndex(&own);
  // The engine's entries are copied, because the list that replaces them has to hold both kinds in
  // one array.
  p.fileList.assign(engine, engine + own);
  for (const SystemFontENTRY& e : p.table) {
    if (e.IsCjk()) continue;
    const uint32_t flags = (e.flags & kFontNotTrueType) ? kFaceFlagsOther : kFaceFlagsTrueType;
    // The record number carries the address of the entry, which EntryOfFile turns back into a
    // pointer.
    p.fileList.push_back({e.fontId, flags, nullptr, reinterpret_cast<uintptr_t>(&e), kFileCoverage});
  }
  // A closing row with no font id and no coverage; it is included in the count passed on.
  p.fileList.push_back({kNoFontId, kFaceFlagsTrueType, nullptr, 0, 0});
  SetFontFiles(p.fileList.data(), int(p.fileList.size()));
}

// ---- State -------------------------------------------------------------------------------------

const std::vector<SystemFontENTRY>& SystemFontTable() { return g_provider.table; }
uint32_t CjkDefaultFontId() { return g_defaults.cjk; }
uint32_t WesternDefaultFontId() { return g_defaults.western; }
uint32_t WesternItalicDefaultFontId() { return g_defaults.westernItalic; }
uint32_t UiFontId() { return g_defaults.ui; }
bool SystemFontsReady() { return g_provider.ready; }

namespace {

// An address handed back by the engine is one of the table's entries, or nothing.
SystemFontENTRY* EntryAt(uintptr_t address) {
  // The address is compared as a number and is not followed before it has proved to be the start
  // of an entry. A pointer into the middle of an entry, or one to something else, gives null.
  auto& t = g_provider.table;
  if (t.empty()) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(t.data());
  const uintptr_t end = reinterpret_cast<uintptr_t>(t.data() + t.size());
  if (address < first || address >= end || (address - first) % sizeof(SystemFontENTRY) != 0) return nullptr;
  return &t[(address - first) / sizeof(SystemFontENTRY)];
}

// The hooks get const entries but have to note measured advances and cache slots in them. Going
// through EntryAt also gives null for a pointer that is not in the present table.
SystemFontENTRY* Mutable(const SystemFontENTRY* e) { return e ? EntryAt(reinterpret_cast<uintptr_t>(e)) : nullptr; }

// The advance and outline hooks get either a face entry or a file entry; both hold the entry's
// address at the same place.
static_assert(offsetof(FontFaceENTRY, fileName) == offsetof(FontFileENTRY, recordNumber));
// The engine passes one of two record types without saying which. For a face of its own the field
// holds a file name pointer, which lies outside the table, so the answer is null.
const SystemFontENTRY* EntryOfHookRecord(const void* record) {
  if (!record) return nullptr;
  uintptr_t address = 0;
  std::memcpy(&address, static_cast<const uint8_t*>(record) + offsetof(FontFileENTRY, recordNumber), sizeof address);
  return EntryAt(address);
}

}  // namespace

const SystemFontENTRY* EntryOfFace(const FontFaceENTRY* face) {
  return face && face->IsWindowsFont() ? EntryAt(reinterpret_cast<uintptr_t>(face->fileName)) : nullptr;
}

const SystemFontENTRY* EntryOfFile(const FontFileENTRY* file) {
  return file && file->IsWindowsFont() ? EntryAt(file->recordNumber) : nullptr;
}

// ---- The hooks ----------------------------------------------------------------------------------

namespace {

// Rounds 26.6 to whole pixels: 8224, which is 128.5, becomes (8224 + 32) >> 6 = 129. A face that
// cannot be opened gives 0.
int32_t PixelsAt256(const SystemFontENTRY* e, uint32_t code) {
  platform::SystemFACE* f = FaceOf(e);
  return f ? (f->Advance26_6(code, kMeasureEm) + 32) >> 6 : 0;
}

// Measured once; a negative value means not yet. GdiGlyphExists reads the field directly and does
// not measure, so it sees a value only after this has run.
int32_t CjkAdvance(SystemFontENTRY* e) {
  if (e->cjkAdvance < 0) {
    int32_t w = PixelsAt256(e, kProbeIdeograph);
    // One pixel off the em is taken as rounding. At exactly 256 the scaled advance equals the
    // character width, so ideographs fill their cells without gaps.
    if (w >= kMeasureEm - 1 && w <= kMeasureEm + 1) w = kMeasureEm;
    e->cjkAdvance = w;
  }
  return e->cjkAdvance;
}

int32_t XAdvance(SystemFontENTRY* e) {
  if (e->xAdvance < 0) e->xAdvance = PixelsAt256(e, 'X');
  return e->xAdvance;
}

// Answers the entry's slot, or takes over the next one in turn and measures the ASCII codes into
// it. A later call for another entry may reuse the slot, so the pointer should not be kept.
ADVANCE_SLOT* AdvanceSlot(SystemFontENTRY* e) {
  auto& p = g_provider;
  if (e->cacheSlots[1] < kCacheSlots && p.advances[e->cacheSlots[1]].owner == e) return &p.advances[e->cacheSlots[1]];
  const int n = p.nextAdvanceSlot;
  p.nextAdvanceSlot = (n + 1) % kCacheSlots;
  ADVANCE_SLOT& s = p.advances[n];
  // The former owner forgets its slot number. Mutable turns an owner that is null, or no longer in
  // the table, into null.
  if (SystemFontENTRY* previous = Mutable(s.owner)) previous->cacheSlots[1] = kNoCacheSlot;
  s.owner = e;
  e->cacheSlots[1] = uint8_t(n);
  for (int i = 0; i < kAsciiAdvances; ++i) s.ascii[i] = PixelsAt256(e, uint32_t(32 + i));
  // The upper codes are only marked here; GdiCharMetrics measures them one by one as they are
  // used.
  std::fill(std::begin(s.high), std::end(s.high), -1);
  return &s;
}

// Works as AdvanceSlot does, with cacheSlots[2] and slots of its own.
KERNING_SLOT* KerningSlot(SystemFontENTRY* e) {
  auto& p = g_provider;
  if (e->cacheSlots[2] < kCacheSlots && p.kerning[e->cacheSlots[2]].owner == e) return &p.kerning[e->cacheSlots[2]];
  const int n = p.nextKerningSlot;
  p.nextKerningSlot = (n + 1) % kCacheSlots;
  KERNING_SLOT& s = p.kerning[n];
  if (SystemFontENTRY* previous = Mutable(s.owner)) previous->cacheSlots[2] = kNoCacheSlot;
  s.owner = e;
  e->cacheSlots[2] = uint8_t(n);
  s.pairs.clear();
  // When the face cannot be opened the slot stays empty but still belongs to the entry, so the
  // attempt is not repeated for every pair.
  if (platform::SystemFACE* f = FaceOf(e)) {
    uint32_t codes[96];
    for (int i = 0; i < 96; ++i) codes[i] = uint32_t(32 + i);
    // In the kerning table's order (first, then second code); the first 160 are kept.
    std::vector<platform::SystemKerningPAIR> pairs = f->KerningPairs(codes, 96, kMeasureEm);
    if (pairs.size() > kKerningPairsKept) pairs.resize(kKerningPairsKept);
    for (const auto& k : pairs) s.pairs.push_back({uint16_t(k.first | k.second << 8), k.amount});
    // Sorted only after the cut, since the cut goes by the order of the face's own table. The key
    // order must be the one that GdiKerningPairs searches with.
    std::sort(s.pairs.begin(), s.pairs.end(),
              [](const KERNING_SLOT::PAIR& a, const KERNING_SLOT::PAIR& b) { return a.key < b.key; });
  }
  return &s;
}

// The driver's answers from 0x10000 up are taken to mean that the unit has no code. Units below
// 256 pass without asking it.
bool HasCodePageCode(uint32_t unit) { return unit < 0x100 || CharsetDriverCall1(uint16_t(unit)) < 0x10000; }

// The style byte of the attribute record.
constexpr uint8_t kStyleVertical = 0x01, kStyleQuarterTurn = 0x10, kStyleMirrored = 0x40;
// The character-code driver's glyph substitution answer.
constexpr uint32_t kDriverSubstitute = 0x10000, kDriverCentre = 0x100000, kDriverCentreAlways = 0x200000;

// The shapes the system's vertical ('@') faces draw for the punctuation of vertical text; the
// free faces hold them as the vertical presentation forms.
struct VERTICAL_FORM {
  uint16_t unit, form;
};
constexpr VERTICAL_FORM kVerticalForms[] = {
    {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11}, {0x3002, 0xFE12}, {0x3008, 0xFE3F},
    {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43},
    {0x300F, 0xFE44}, {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17},
    {0x3017, 0xFE18}, {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13},
    {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48}, {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
};

// The unit the entry's vertical face draws in place of `unit`.
uint32_t VerticalFormOf(const SystemFontENTRY* e, uint32_t unit) {
  // A face without the vertical form keeps the ordinary unit, so the character is not lost.
  for (const VERTICAL_FORM& v : kVerticalForms)
    if (v.unit == unit) {
      platform::SystemFACE* f = FaceOf(e);
      return f && f->HasGlyph(v.form) ? v.form : unit;
    }
  return unit;
}

// The layout flags the substitution hook gets for an entry (the GDI text output's kind bits).
int EntryKind(const SystemFontENTRY* e) {
  return (e->IsFixedPitch() ? kGlyphKindFixedPitch : 0) | ((e->flags & kFontHasVertical) ? kGlyphKindFlagged : 0);
}

// While the advance of a substitute is measured the hook answers it at once.
struct SUBSTITUTION {
  bool measuring = false;
  uint32_t answer = 0;
};
SUBSTITUTION g_substitution;

}  // namespace

uint32_t CharsetGlyphHook(uint32_t unit, uint32_t code, int layoutFlags, const TextATTRIBUTES* a, int32_t offsets[2],
                          const SystemFontENTRY* entry) {
  (void)code;
  // Measuring a substitute calls GdiCharMetrics, which calls this function again. Answering here
  // ends that circle and makes the advance the one of the substituted form. The offsets are not
  // set on this path, and GdiCharMetrics does not read them.
  if (g_substitution.measuring) return g_substitution.answer;
  offsets[0] = offsets[1] = 0;
  if (!a) return 0;
  const bool compact = a->layout == 1 || a->layout == 2;
  // Horizontal text in the ordinary layout needs no substitution: placement 0 and no offset.
  if (!(a->style & kStyleVertical) && !compact) return 0;
  const CharsetSERVICES* driver = CharsetDriver();
  if (driver && driver->glyphHook) {
    int32_t driverOffsets[2] = {0, 0};
    const uint8_t fontByte = entry ? uint8_t(entry->flags >> 16) : 0;
    const uint32_t r =
        driver->glyphHook(uint16_t(unit), fontByte, uint32_t(layoutFlags), compact ? 1 : 0, driverOffsets);
    if (r & kDriverSubstitute) {
      // The low byte is the placement; the bits above it only say how the driver wants it
      // positioned.
      const uint32_t answer = r & 0xFF;
      offsets[0] = driverOffsets[0];
      offsets[1] = driverOffsets[1];
      const uint32_t centre = r & (kDriverCentre | kDriverCentreAlways);
      if (centre) {
        // The substitute's advance at a width of 1.0 (16.16), taken in its own form.
        TextATTRIBUTES unitSize = *a;
        // At a size of 1.0 the measured advance is a fraction of the cell, which is the form the
        // offsets have. GdiGlyphOutline multiplies them by the real size.
        unitSize.charWidth = unitSize.charHeight = 0x10000;
        g_substitution = {true, answer};
        const int32_t w = entry ? GdiCharMetrics(entry, unit, &unitSize) : 0x10000;
        g_substitution = {};
        // The room left in half a cell. An advance of 0x6000 leaves 0x2000 and an offset of
        // 0x1000. With kDriverCentre alone, a glyph wider than half a cell is moved by the whole
        // negative room; with the other bit it is halved there too.
        const int32_t room = 0x8000 - w;
        offsets[0] = centre == kDriverCentre && room <= 0 ? room : room / 2;
      }
      return answer;
    }
  }
  // Reached when there is no driver hook or when it did not substitute; the built-in punctuation
  // placement then decides.
  return uint32_t(GetCjkPunctuationOffset(unit, a, offsets));
}

int GdiGlyphExists(const SystemFontENTRY* entry, uint32_t unit, uint32_t flags) {
  if (!entry || unit > 0xFFFF) return 0;
  // Units 0x2190 to 0x23FF are refused when the low byte of the flags is zero, even if the code
  // page has them.
  if (unit >= 0x2190 && unit <= 0x23FF && (flags & 0xFF) == 0) return 0;
  // Existence is judged by the code page of the driver and not by the glyphs of the face.
  if (HasCodePageCode(unit)) return 1;
  // The engine's own ideographs stand in; they take this face's cell, once its ideograph
  // advance is known.
  if (unit >= 0x4E00 && unit <= 0xDFFF && !g_provider.substituteScaleSet && entry->cjkAdvance > 0) {
    // Done once until FreeSystemFontLists resets it, so the first entry that gets here with a
    // known advance sets the scale for all. An advance of 256 gives 1.0; 240 gives 69905, about
    // 1.067.
    g_provider.substituteScaleSet = true;
    SetSubstituteCjkScale(MulDiv64(kMeasureEm, 0x10000, entry->cjkAdvance));
  }
  return 0;
}

// The advance of one unit at the given character width, scaled from pixels measured at an em of
// 256. The result is 0 for a pointer that is no table entry, for null attributes and for units
// that the code page lacks, ideographs excepted.
int32_t GdiCharMetrics(const SystemFontENTRY* entry, uint32_t unit, const TextATTRIBUTES* a) {
  SystemFontENTRY* e = Mutable(entry);
  if (!e || !a || unit > 0xFFFF) return 0;
  const int32_t s = a->charWidth;
  const bool ideograph = unit >= 0x4E00 && unit < 0xE000;
  if (unit >= 256) {
    if (!HasCodePageCode(unit) && !(unit >= 0x4E00 && unit <= 0xDFFF)) return 0;
    // Ideographs, and other units from 256 up in a fixed-pitch face, share the one CJK advance.
    // The half-width forms take half of it: at width 32 and an advance of 256 they get 16 instead
    // of 32.
    if (ideograph || e->IsFixedPitch()) {
      const int32_t cjk = CjkAdvance(e);
      return unit >= 0xFF60 && unit <= 0xFF9F ? MulDiv64(s, cjk, 512) : MulDiv64(s, cjk, 256);
    }
    // Vertical and compact text may draw the unit in the vertical face.
    int32_t offsets[2];
    const uint32_t kind = CharsetGlyphHook(unit, CharsetDriverCall1(uint16_t(unit)), EntryKind(e), a, offsets, e);
    // The width has to be that of the shape GdiGlyphOutline will draw, which makes the same choice
    // from the same hook.
    const uint32_t drawn = (kind & kGlyphVerticalFace) ? VerticalFormOf(e, unit) : unit;
    return MulDiv64(PixelsAt256(e, drawn), s, kMeasureEm);
  }
  // In a fixed-pitch face every unit below 256 is as wide as its X, control codes included.
  if (e->IsFixedPitch()) return MulDiv64(XAdvance(e), s, kMeasureEm);
  // Control codes have no place in the cached table, which starts at 32, so they count as half the
  // width.
  if (unit < 32) return s / 2;
  ADVANCE_SLOT* slot = AdvanceSlot(e);
  if (unit < 128) return MulDiv64(slot->ascii[unit - 32], s, kMeasureEm);
  int32_t& w = slot->high[unit - 128];
  // A reference into the slot, so the measured value stays for the next call. A face that cannot
  // be opened stores 0, which is not measured again.
  if (w < 0) w = PixelsAt256(e, unit);
  return MulDiv64(w, s, kMeasureEm);
}

int32_t GdiKerningPairs(const SystemFontENTRY* entry, uint32_t first, uint32_t second, const TextATTRIBUTES* a) {
  SystemFontENTRY* e = Mutable(entry);
  // The first byte range is all that the slots cover. Fixed-pitch faces are not kerned, as that
  // would upset their columns.
  if (!e || !a || e->IsFixedPitch() || first >= 128 || second >= 128) return 0;
  const KERNING_SLOT* slot = KerningSlot(e);
  const uint16_t key = uint16_t(first | second << 8);
  auto it = std::lower_bound(slot->pairs.begin(), slot->pairs.end(), key,
                             [](const KERNING_SLOT::PAIR& p, uint16_t k) { return p.key < k; });
  if (it == slot->pairs.end() || it->key != key) return 0;
  // Amounts are kept at an em of 256: a pair of -20 at a character width of 64 moves the second
  // character by -5.
  return MulDiv64(it->amount, a->charWidth, kMeasureEm);
}

namespace {

// Sorts characters into the classes that index the baseline percentages: 1 for digits, 2 for
// brackets, 3 for the operators, 0 for the rest.
int BaselineClassOf(uint32_t unit) {
  if (unit >= 256) return 0;
  if (unit >= '0' && unit <= '9') return 1;
  // Zero is kept out because strchr would find the terminator of the string and report a bracket.
  if (unit && std::strchr("()[]{}", int(unit))) return 2;
  if (unit == '+' || unit == '=' || unit == 0xB1 || unit == 0xD7 || unit == 0xF7) return 3;
  return 0;
}

// Indexed by the low four bits of the unit, alike for superscripts and subscripts: 0x2074 gives
// '4' and 0x208B gives '-'.
constexpr char kScriptForms[] = "0123456789+-=()n";

// Each figure of points [0, n) taken backwards from its start point, every segment keeping its
// kind (a line, a quadratic spline with its control points, a cubic one); a figure whose last
// point is not its start first goes back along its closing line. False when the result would
// not fit in `capacity`.
bool ReverseFigures(POINT* points, uint8_t* types, int* count, int capacity) {
  // The result is built apart because a figure may grow by a point. The open triangle A, B, C
  // comes out as A, C, B, A: first the closing line backwards, then the other sides.
  std::vector<POINT> p;
  std::vector<uint8_t> t;
  const int n = *count;
  p.reserve(size_t(n) + 16);
  t.reserve(size_t(n) + 16);
  for (int s = 0; s < n;) {
    int e = s + 1;
    while (e < n && types[e] != platform::kOutlineStart) ++e;
    // Segments as [first, last] index ranges, the last index being the segment's end point.
    std::vector<std::pair<int, int>> segments;
    for (int i = s + 1; i < e;) {
      int last = i;
      // A quadratic spline with all its control points is one segment, as its pieces cannot be
      // reversed one at a time.
      if (types[i] == platform::kOutlineQuadFirst) {
        while (last + 1 < e && types[last + 1] == platform::kOutlineQuadNext) ++last;
      } else if (types[i] == platform::kOutlineCubic) {
        // A cubic segment is two control points and an end point. The bound keeps one that is cut
        // short inside its figure.
        last = std::min(i + 2, e - 1);
      }
      segments.push_back({i, last});
      i = last + 1;
    }
    const POINT start = points[s];
    p.push_back(start);
    t.push_back(platform::kOutlineStart);
    if (!segments.empty()) {
      const POINT end = points[segments.back().second];
      if (end.x != start.x || end.y != start.y) {
        p.push_back(end);
        t.push_back(platform::kOutlineLine);
      }
    }
    for (size_t k = segments.size(); k-- > 0;) {
      const auto [first, last] = segments[k];
      // Walked backwards, a segment ends where the one before it ended, or at the start of the
      // figure for the first one.
      const POINT from = k == 0 ? start : points[segments[k - 1].second];
      const uint8_t kind = types[first];
      // The control points go out in reverse order. The first of them takes the mark that opens a
      // spline, whichever it was before.
      for (int i = last - 1; i >= first; --i) {
        p.push_back(points[i]);
        t.push_back(kind == platform::kOutlineQuadFirst ? (i == last - 1 ? platform::kOutlineQuadFirst : platform::kOutlineQuadNext)
                                                         : kind);
      }
      p.push_back(from);
      if (kind == platform::kOutlineQuadFirst)
        t.push_back(last == first ? platform::kOutlineQuadFirst : platform::kOutlineQuadNext);
      else
        t.push_back(kind == platform::kOutlineCubic ? platform::kOutlineCubic : platform::kOutlineLine);
    }
    s = e;
  }
  // Tested before anything is copied back, so a refusal leaves the caller's points and count as
  // they were.
  if (p.size() > size_t(capacity)) return false;
  std::copy(p.begin(), p.end(), points);
  std::copy(t.begin(), t.end(), types);
  *count = int(p.size());
  return true;
}

}  // namespace

// Draws one character as an outline in 24.8 units with y down. The face's outline is scaled and
// set on the baseline, then turned, mirrored where needed and put through the text matrix, in that
// order. The answer is the number of points, or 0 when there is nothing to draw or it does not
// fit.
int GdiGlyphOutline(const SystemFontENTRY* entry, POINT* points, uint8_t* types, int capacity, uint32_t unit,
                    const TextATTRIBUTES* a, TextOutlineMETRICS* metrics, int* flags) {
  SystemFontENTRY* e = Mutable(entry);
  if (!e || !a || !points || !types || capacity <= 0 || unit > 0xFFFF) return 0;
  // Superscript and subscript forms: half-size ASCII, raised or lowered.
  int scriptShift = 0;  // eighths of the size, down
  bool half = false;
  uint32_t code = unit;
  if (unit >= 0x2070 && unit <= 0x208F) {
    code = uint8_t(kScriptForms[unit & 0xF]);
    half = true;
    // Superscripts rise by three eighths of the size and subscripts sink by one: at size 64 that
    // is 24 pixels up or 8 down.
    scriptShift = unit < 0x2080 ? -3 : 1;
  }
  // Tests the replaced code, so superscripts and subscripts pass even if the code page has none of
  // its own.
  if (code >= 256 && !HasCodePageCode(code)) return 0;
  platform::SystemFACE* face = FaceOf(e);
  if (!face) return 0;
  // The orientation: the substitution hook's kind, turned and mirrored by the style byte.
  int32_t punctuation[2] = {0, 0};
  const uint32_t kind =
      CharsetGlyphHook(code, code >= 256 ? CharsetDriverCall1(uint16_t(code)) : code, EntryKind(e), a, punctuation, e);
  const uint32_t drawn = (kind & kGlyphVerticalFace) ? VerticalFormOf(e, code) : code;
  int m[4];
  POINT unusedCorners[4];
  const POINT noCorners[4] = {};
  // The first call is for the matrix only, which the scaling below needs. The corners have to wait
  // for the advance, so the call is repeated with the real cell further down.
  OrientGlyph(m, int(kind & kGlyphPlacementMask), a->style, unusedCorners, noCorners);
  // The lower bound keeps `size` fit as a divisor.
  const int32_t size = std::clamp(a->charHeight, 1, 16384), width = std::clamp(a->charWidth, 1, 16384);
  // A turned glyph runs its width along the cell's height and its height along the width.
  const int32_t scaleX = m[0] != 0 ? width : size, scaleY = m[3] != 0 ? size : width;
  // Script forms are read at half the em, while the mapping below still divides by the full size.
  // That is what makes them come out half as large.
  const int32_t em = half ? std::max(1, size / 2) : size;
  platform::SystemOUTLINE o;
  if (!face->Outline(drawn, em, &o)) return 0;
  // 26.6 y up from the baseline to 24.8 y down from the cell's bottom-left; the baseline stands a
  // fifth of the size above the bottom, moved by the class's baseline percentage.
  const int cls = unit >= 8192 ? -1 : BaselineClassOf(code);
  const int p = cls < 0 ? 0 : ResolveStyleByte(a->baseline[cls], e->baselinePercent[cls]);
  // Up is negative here. At a size of 100 the first term is -5120, 20 pixels above the bottom, and
  // a percentage of 10 adds another 5 pixels up, since it counts in two-hundredths. The CJK offset
  // is scaled from the entry's em to the size.
  const int64_t base = -int64_t(scaleY) * 256 / 5 + MulDiv64(scaleY << 8, e->cjkVerticalOffset, e->emHeight) -
                       int64_t(p) * scaleY * 256 / 200 + int64_t(scriptShift) * scaleY * 256 / 8;
  // The factor 4 takes 26.6 to 24.8, and scaleX / size condenses or widens: 640, ten pixels,
  // becomes 2560, or 1280 when the width is half the size.
  auto mapX = [&](int32_t x) { return int32_t(int64_t(x) * 4 * scaleX / size); };
  auto mapY = [&](int32_t y) { return int32_t(-int64_t(y) * 4 * scaleY / size + base); };
  int n = 0;
  // The index where the current figure starts, or -1 before the first one.
  int figure = -1;
  for (size_t i = 0; i < o.types.size(); ++i) {
    uint8_t type = o.types[i];
    const POINT pt{mapX(o.x[i]), mapY(o.y[i])};
    if (type == platform::kOutlineStart) {
      if (figure >= 0 && n - figure == 1) n = figure;  // a figure of its start point only
      figure = n;
    } else if (n > 0 && pt.x == points[n - 1].x && pt.y == points[n - 1].y) {
      // A point on the one before is dropped; a spline whose control point is dropped is a line.
      if (type == platform::kOutlineQuadFirst && i + 1 < o.types.size()) o.types[i + 1] = platform::kOutlineLine;
      // The points of a cubic come in threes, so dropping one would shift the meaning of those
      // that follow.
      if (type != platform::kOutlineCubic) continue;
    }
    // A glyph that does not fit is refused altogether rather than cut off; the arrays may have
    // been written to by then.
    if (n >= capacity) return 0;
    points[n] = pt;
    types[n] = type;
    ++n;
  }
  if (figure >= 0 && n - figure == 1) n = figure;
  // A blank such as the space ends here, with the metrics left untouched.
  if (n == 0) return 0;
  const int32_t advance = int32_t(int64_t(o.advance) * 4 * scaleX / size);
  // Glyphs turned by a quarter stand centred in their advance.
  if (a->style & kStyleQuarterTurn) {
    int32_t lo = points[0].x, hi = points[0].x;
    for (int i = 1; i < n; ++i) lo = std::min<int32_t>(lo, points[i].x), hi = std::max<int32_t>(hi, points[i].x);
    // The margins become equal: with points from 100 to 500 and an advance of 1000 the shift is
    // 200, which leaves 300 on either side.
    const int32_t shift = int32_t((int64_t(advance) - lo - hi) / 2);
    for (int i = 0; i < n; ++i) points[i].x += shift;
  }
  // The upright cell, turned: each corner output names the cell corner that the orientation
  // brings to its place.
  const POINT cell[4] = {{0, -scaleY * 256}, {advance, -scaleY * 256}, {advance, 0}, {0, 0}};
  POINT corners[4];
  // Same orientation as before, now with the cell whose width is known. The corners then go
  // through the same turn as the points, so that both stay aligned.
  OrientGlyph(m, int(kind & kGlyphPlacementMask), a->style, corners, cell);
  auto orient = [&](POINT& q) {
    // Both old coordinates are needed for both new ones, so they are copied before either is
    // overwritten.
    const int32_t x = q.x, y = q.y;
    q.x = x * m[0] + y * m[2];
    q.y = x * m[1] + y * m[3];
  };
  for (int i = 0; i < n; ++i) orient(points[i]);
  for (POINT& c : corners) orient(c);
  // Mirrored glyphs are filled by winding from the other side: their figures turn the other way,
  // unless the device mirrors as well.
  if (((a->style & kStyleMirrored) != 0) != ((a->textState & 1) != 0) && !ReverseFigures(points, types, &n, capacity))
    return 0;
  const int32_t* t = a->textMatrix;
  const bool identity = t[0] == 0x10000 && t[1] == 0 && t[2] == 0 && t[3] == 0x10000;
  auto apply = [&](POINT& q) {
    // In 64 bits, because a 24.8 coordinate times a 16.16 factor does not fit in 32.
    const int64_t x = q.x, y = q.y;
    q.x = int32_t((x * t[0] + y * t[2]) >> 16);
    q.y = int32_t((x * t[1] + y * t[3]) >> 16);
  };
  if (!identity) {
    for (int i = 0; i < n; ++i) apply(points[i]);
    for (POINT& c : corners) apply(c);
  }
  // The cell moves against the punctuation offset, so that the glyph moves by it.
  const int64_t px = (int64_t(punctuation[0]) * a->charWidth) >> 8, py = (int64_t(punctuation[1]) * a->charHeight) >> 8;
  // The offset goes through the text matrix without its origin, as the points did, so it stays
  // right for slanted or rotated text. An offset of 0x8000 at a width of 32 is 4096, sixteen
  // pixels.
  const int32_t offX = int32_t((px * t[0] + py * t[2]) >> 16), offY = int32_t((px * t[1] + py * t[3]) >> 16);
  for (POINT& c : corners) c.x -= offX, c.y -= offY;
  // The box encloses the control points too, so it may be larger than the curve itself. There is
  // at least one point here, as an empty outline has returned above.
  if (metrics) {
    metrics->minX = metrics->maxX = points[0].x;
    metrics->minY = metrics->maxY = points[0].y;
    for (int i = 1; i < n; ++i) {
      metrics->minX = std::min<int32_t>(metrics->minX, points[i].x);
      metrics->maxX = std::max<int32_t>(metrics->maxX, points[i].x);
      metrics->minY = std::min<int32_t>(metrics->minY, points[i].y);
      metrics->maxY = std::max<int32_t>(metrics->maxY, points[i].y);
    }
    std::copy(std::begin(corners), std::end(corners), metrics->corners);
  }
  // TrueType and CFF outlines are filled by winding.
  if (flags) *flags = kGlyphFlagWinding;
  return n;
}

// ---- Lifecycle ----------------------------------------------------------------------------------

namespace {

// This and the next three match the engine's hook signatures and find the entry behind its record.
// For a record that is no system face the entry is null, and the functions they call answer 0.
int HookGlyphExists(const FontFaceENTRY* face, uint32_t code, uint32_t wanted) {
  return GdiGlyphExists(EntryOfFace(face), code, wanted);
}
int32_t HookAdvance(const void* record, uint32_t code, const TextATTRIBUTES* a) {
  return GdiCharMetrics(EntryOfHookRecord(record), code, a);
}
int HookOutline(const void* record, POINT* points, uint8_t* types, int capacity, uint32_t code,
                const TextATTRIBUTES* a, TextOutlineMETRICS* metrics, int* flags, int32_t, int32_t) {
  return GdiGlyphOutline(EntryOfHookRecord(record), points, types, capacity, code, a, metrics, flags);
}
int32_t HookKerning(const FontFileENTRY* file, uint32_t first, uint32_t second, const TextATTRIBUTES* a) {
  return GdiKerningPairs(EntryOfFile(file), first, second, a);
}

// ---- The GDI text output's services ----

const SystemFontENTRY* EntryOfRecord(const WindowsFontRECORD* rec) {
  // Steps back from the embedded record to the entry that holds it. EntryAt then turns away a
  // record that does not belong to the table.
  auto& t = g_provider.table;
  if (!rec || t.empty()) return nullptr;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(&t[0].record) - reinterpret_cast<uintptr_t>(&t[0]);
  return EntryAt(reinterpret_cast<uintptr_t>(rec) - offset);
}

// A code beyond 16 bits gets an answer above 0xFFFF, in the range that HasCodePageCode reads as
// having no code.
uint32_t ServiceCodeMapping(uint32_t code) { return code > 0xFFFF ? 0x1000000 : CharsetDriverCall1(uint16_t(code)); }

// The record of the system face the engine would draw the character in, as its own lookups
// choose: the face table for CJK codes, the font-file list for Western ones.
// A Western face takes its bytes in its own code page, not the driver's: only ASCII goes to it,
// the rest is the engine's (through the outline hook, which reads units).
const WindowsFontRECORD* ServiceFindWindowsFont(const DeviceCONTEXT* state, uint32_t code, uint32_t mapped) {
  if (!state) return nullptr;
  const TextATTRIBUTES a = TextAttributesOf(state);
  const SystemFontENTRY* e = nullptr;
  // These ranges go to the font-file list; 0x2000 to 0x20FF and everything from 0x3000 up go to
  // the face table.
  if (code < 0x2000 || (code >= 0x2100 && code <= 0x2FFF)) {
    const FontFileENTRY* f = FindVectorFont(a.fontStyle, a.fontId, GetCoverageBit(code), 1);
    // The question concerns the latest search, so it has to be asked before another one is made.
    if (f && LastMatchWasWindowsFont()) e = EntryOfFile(f);
  } else {
    e = EntryOfFace(FindFontFace(a.fontId, code, nullptr));
  }
  if (e && !e->IsCjk() && (code >= 0x80 || mapped != code)) return nullptr;
  return e ? &e->record : nullptr;
}

// The device's fonts draw what the substitution hook places; transposed glyphs (which GDI
// cannot draw) and vertical forms (which the free faces have no '@' faces for) are the engine's,
// through the outline hook.
int ServiceGlyphHook(uint32_t code, uint32_t mapped, int kind, const DeviceCONTEXT* state, int32_t offsets[2],
                     const WindowsFontRECORD* rec) {
  // Cleared first, so the caller has valid offsets on the early return too.
  offsets[0] = offsets[1] = 0;
  if (!state) return kGlyphNotThroughGdi;
  const TextATTRIBUTES a = TextAttributesOf(state);
  const uint32_t answer = CharsetGlyphHook(code, mapped, kind, &a, offsets, EntryOfRecord(rec));
  if (answer & kGlyphVerticalFace) return kGlyphNotThroughGdi;
  return int(answer);
}

int ServiceCharMetrics(const WindowsFontRECORD* rec, uint32_t code, int sizeAlong, int sizeAcross) {
  TextATTRIBUTES a;
  a.charWidth = sizeAlong;
  a.charHeight = sizeAcross;
  return GdiCharMetrics(EntryOfRecord(rec), code, &a);
}

// GDI finds the table's faces by their Windows names (the English names of the CJK faces too):
// the style nearest in weight, italic or not as asked.
bool ResolveTableFace(const char* faceName, BYTE, int weight, bool italic, platform::RegisteredFACE* out) {
  const char* name = faceName;
  // The English name of a CJK face is replaced by the Windows name, under which the table holds
  // it.
  for (const CjkFaceALIAS& a : kCjkAliases)
    if (StrICmpDBCS(faceName, a.englishFace) == 0) name = a.windowsFace;
  const SystemFontENTRY* best = nullptr;
  int bestScore = 0;
  for (const SystemFontENTRY& e : g_provider.table) {
    const LOGFONTA& lf = e.record.logFont;
    if (StrICmpDBCS(name, FaceNameOf(lf).c_str()) != 0) continue;
    // A wrong slant costs 10000, more than any weight difference in the usual range of 0 to 1000.
    // For 700 upright, the bold scores 0, the regular 300 and the bold italic 10000. A weight of 0
    // asks for nothing special and counts as 400.
    const int score = std::abs(int(lf.lfWeight) - (weight ? weight : 400)) + ((lf.lfItalic != 0) != italic ? 10000 : 0);
    // Among equal scores the first in table order stays.
    if (!best || score < bestScore) best = &e, bestScore = score;
  }
  if (!best) return false;
  out->family = FaceNameOf(best->record.logFont);
  out->file = best->file;
  out->index = best->faceIndex;
  out->bold = best->record.logFont.lfWeight >= 600;
  out->italic = best->record.logFont.lfItalic != 0;
  return true;
}

// A missing resource gives an empty list, so that no name matches and BuildFontClassKey falls back
// on weight, family and name hash.
std::vector<std::string> ListOrEmpty(unsigned id) {
  auto l = LoadStringList(id);
  return l ? *l : std::vector<std::string>{};
}

}  // namespace

void InitSystemFonts(const std::string& cachePath) {
  // Starts from an empty state, which makes it possible to call this again for a new scan.
  FreeSystemFontLists();
  // The class lists come before the scan, which builds ids from them.
  SetFontClassLists(ListOrEmpty(8192), ListOrEmpty(8224), ListOrEmpty(8272));
  ScanSystemFonts(EnumerateSystemStyles(cachePath));
  // The engine's own Western faces join the font-file list, so its directory is read first.
  int own = 0;
  VectorFaceIndex(&own);
  if (own == 0) LoadVectorFontDirectory();
  WindowsFontHOOKS hooks;
  hooks.glyphExists = HookGlyphExists;
  hooks.advance = HookAdvance;
  hooks.outline = HookOutline;
  hooks.kerning = HookKerning;
  SetWindowsFontHooks(hooks);
  WinTextSERVICES services;
  services.codeMapping = ServiceCodeMapping;
  services.findWindowsFont = ServiceFindWindowsFont;
  services.glyphHook = ServiceGlyphHook;
  services.charMetrics = ServiceCharMetrics;
  services.baselineClass = BaselineClassOf;
  SetWinTextServices(services);
  platform::SetFaceResolver(ResolveTableFace);
  const std::vector<OwnVectorFontROW> rows = BuildOwnVectorFontList();
  // Sorting has to precede the merge, which stores the addresses of the entries.
  SortFontTable();
  MergeFontLists(rows);
  g_provider.ready = true;
}

// Brings the provider back to its starting state. It may be called when nothing was set up, as
// InitSystemFonts does on its first run.
void FreeSystemFontLists() {
  // The engine's hooks and lists are withdrawn first, since they lead to entries that are freed
  // right after. When nothing was scanned they are left alone.
  if (g_provider.ready || !g_provider.table.empty()) {
    SetWindowsFontHooks(WindowsFontHOOKS{});
    SetWinTextServices(WinTextSERVICES{});
    platform::SetFaceResolver(nullptr);
    SetFontFaces(nullptr, 0);
    SetFontFiles(nullptr, 0);
  }
  g_provider.table.clear();
  g_provider.table.shrink_to_fit();
  g_provider.weightList.clear();
  g_provider.kindList.clear();
  g_provider.scriptList.clear();
  // Destroys the opened faces, so pointers obtained from FaceOf end here.
  g_provider.faces.clear();
  // The owners are cleared because entries of a later table may lie at the same addresses and
  // would be taken for the old ones.
  for (ADVANCE_SLOT& s : g_provider.advances) s.owner = nullptr;
  for (KERNING_SLOT& s : g_provider.kerning) s = KERNING_SLOT{};
  g_provider.nextAdvanceSlot = g_provider.nextKerningSlot = 0;
  g_provider.rows.clear();
  g_provider.faceList.clear();
  g_provider.fileList.clear();
  g_provider.strings.clear();
  // The ids found in the scan belong to entries that are gone, so the built-in defaults apply
  // again.
  g_defaults.cjk = kCjkDefaultFontId;
  g_defaults.western = kWesternDefaultFontId;
  g_defaults.westernItalic = kWesternItalicDefaultFontId;
  g_defaults.ui = kNoFontId;
  ReleaseOwnUiFont();
  // Cleared together with the engine's scale, so that the next scan can set one from its own
  // faces.
  g_provider.substituteScaleSet = false;
  SetSubstituteCjkScale(kSubstituteCjkScaleNone);
  g_provider.ready = false;
}
