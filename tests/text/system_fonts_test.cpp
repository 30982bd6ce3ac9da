// The system font provider against fontconfig's own listing and FreeType's own metrics of the
// pinned fonts, and its tables on hand-made enumerations.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/windc.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "model/paths.h"
#include "text/charset_driver.h"
#include "text/system_fonts.h"

namespace fs = std::filesystem;

namespace {

// This path doubles as the probe for the installed fonts: tests that need real faces skip
// themselves when it is absent, so a machine without the package reports skips and not failures.
constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// The process id keeps test processes that run at the same time apart, and remove_all clears what
// an earlier process with the same id may have left. The caller removes the directory when it is
// done.
std::string TempDir(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string("cv_sysfonts_") + name + "_" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// What fontconfig itself lists under the pinned configuration: "file:index" of every face.
std::set<std::string> FcListFaces() {
  const std::string dir = TempDir("conf");
  const std::string conf = dir + "/fonts.conf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // fc-list opens the file.
  std::ofstream(conf) << platform::PinnedFontsConf();
  std::set<std::string> out;
  // The variable is set for the child command alone, so fontconfig in this process keeps its own
  // configuration. The single quotes keep the shell off the braces, and the backslash and n reach
  // fc-list as two characters, which its format turns into a line end.
  const std::string cmd = "FONTCONFIG_FILE=" + conf + " fc-list --format '%{file}:%{index}\\n' :scalable=true";
  FILE* p = popen(cmd.c_str(), "r");
  // A failed start gives an empty set, which the caller must check for before it compares.
  if (!p) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) out.insert(s);
  }
  pclose(p);
  fs::remove_all(dir);
  return out;
}

// FreeType's own reading of a face at an em of 256 pixels.
struct FreeTypeFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit FreeTypeFace(const std::string& file, int index = 0) {
    FT_Init_FreeType(&lib);
    if (FT_New_Face(lib, file.c_str(), index, &face) != 0) face = nullptr;
    // A width of 0 means the same as the height. At an em of 256 the advances compare directly
    // with what the provider returns for At(256).
    if (face) FT_Set_Pixel_Sizes(face, 0, 256);
  }
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // The advance comes in 16.16 pixels and is rounded twice, first to 26.6 and then to whole
  // pixels. For 184.875 pixels, a is 12115968, the inner shift gives 11832, and (11832 + 32) >> 6
  // is 185.
  int Advance(uint32_t code) const {
    FT_Fixed a = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING, &a);
    return int((((a + 512) >> 10) + 32) >> 6);
  }
  // The unfitted mode returns scaled 26.6 values that are not snapped to whole pixels, so the only
  // rounding is the one here. lround takes halves away from zero: a k.x of -96 is -1.5 pixels and
  // becomes -2.
  int Kerning(uint32_t a, uint32_t b) const {
    FT_Vector k{};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNFITTED, &k);
    return int(std::lround(double(k.x) / 64.0));
  }
};

// The result points into the provider's table, so it must not be used after FreeSystemFontLists.
// The first entry of that name wins, and null means that no face has it.
const SystemFontENTRY* FindEntry(const char* displayName) {
  for (const SystemFontENTRY& e : SystemFontTable())
    if (std::strcmp(e.displayName, displayName) == 0) return &e;
  return nullptr;
}

TextATTRIBUTES At(int32_t size) {
  TextATTRIBUTES a;
  a.charWidth = a.charHeight = size;
  return a;
}

class SystemFonts : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, but gtest still calls
  // TearDown. FreeSystemFontLists therefore also runs when InitSystemFonts did not.
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup)";
    ASSERT_EQ(UseBuiltinCharsetDriver(936), 1);
    InitSystemFonts(std::string());
  }
  void TearDown() override { FreeSystemFontLists(); }
};

}  // namespace

TEST(FontIds, NameHashCountsHighBytesNegative) {
  // The hash adds the signed value of each byte plus one, so an empty name gives 0 and "Arial"
  // gives 489 + 5 = 494. Font ids are built from it, so a change here would change the ids.
  EXPECT_EQ(FontNameHash(""), 0u);
  EXPECT_EQ(FontNameHash("Arial"), uint32_t('A' + 'r' + 'i' + 'a' + 'l' + 5));
  // 0xCB and 0xCE are -53 and -50 as signed bytes.
  EXPECT_EQ(FontNameHash("\313\316"), uint32_t(-53 + 1 - 50 + 1));
}

TEST(FontIds, ClassListsMatchTheFirstEntryWhosePatternOccurs) {
  // The first three characters of an entry are its value and the rest is the pattern to look for.
  // The digits are added with weights 256, 16 and 1 and not packed into four bits each, so "39z"
  // is 768 + 144 + 35 = 947, or 0x3B3. The fangsong entry has to stand before the song one, whose
  // pattern occurs in the same names.
  const std::vector<std::string> kinds = {"412\267\302\313\316", "410\313\316", "711\277\254", "39z\272\332"};
  struct CASE {
    const char* name;
    int32_t value;
  } cases[] = {
      {"\313\316\314\345", 0x410},                 // song
      {"\267\302\313\316_GB2312", 0x412},          // fangsong holds song too: the list order decides
      {"\277\254\314\345_GB2312", 0x711},          // kai
      {"\272\332\314\345", 3 * 256 + 9 * 16 + 35},  // letters are digits 10..35
      {"Arial", -1},
  };
  for (const CASE& c : cases) EXPECT_EQ(MatchFontClassList(kinds, c.name), c.value) << c.name;
  // A pattern is matched on character boundaries: the trail byte 0xCB of 0xC8 0xCB is no song.
  EXPECT_EQ(MatchFontClassList({"410\313\316"}, "\310\313\316"), -1);
}

TEST(FontIds, CjkKeysFromTheListsWeightAndHash) {
  // The arguments are the weight, kind and script lists, in that order. They replace the lists for
  // the whole process.
  SetFontClassLists({"007Bold"}, {"410\313\316"}, {"001\274\362"});
  SystemFontENTRY e;
  std::strcpy(e.displayName, "\313\316\314\345");  // song, no weight word, no script word
  e.record.logFont.lfWeight = 400;
  BuildFontClassKey(&e);
  const uint32_t h = FontNameHash(e.displayName);
  // The hash of this name is -178 as a signed number. Its low two bits are 2, which puts 0x2000 in
  // the key, and its remainder by 255 is 78, which makes the last term 79. With 0x410 from the
  // kind list and 5 for the weight, the id is 0x4150204F.
  EXPECT_EQ(e.fontId, (5u << 20 | 0x410u << 20 | (h & 3) << 12) + (h % 255 + 1));
  std::strcpy(e.displayName, "Other Bold");  // weight word, no kind word; family bits 4-6 = 2
  e.record.logFont.lfWeight = 700;
  e.record.logFont.lfPitchAndFamily = 0x22;
  BuildFontClassKey(&e);
  const uint32_t g = FontNameHash(e.displayName);
  // Without a kind word the top byte comes from the family bits, and eight bits of the hash go in
  // where the kind case has two. The hash is 941, so the parts are 0x39000000, 7 << 20, 0xAD <<
  // 12, 10 << 8 and 177, and the id is 0x397ADAB1.
  EXPECT_EQ(e.fontId, (7u << 20 | (700u >> 6) << 8 | 0x39u << 24 | (g & 0xFF) << 12) | (g % 255 + 1));
  // The lists outlive the test, so they are emptied to keep these made-up words from classifying
  // the names of later tests.
  SetFontClassLists({}, {}, {});
}

TEST(FontIds, FacesWithoutOutlineMetricsGetAPanoseLikeRecord) {
  LOGFONTA lf{};
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfPitchAndFamily = 0x21;  // swiss, fixed pitch
  // The array starts uninitialised, so comparing all ten bytes also checks that MakeFontPanose
  // writes the zero ones.
  uint8_t p[10];
  MakeFontPanose(lf, p);
  const uint8_t want[10] = {2, 11, 9, 9, 0, 0, 0, 9, 0, 0};
  EXPECT_EQ(std::memcmp(p, want, 10), 0);
}

namespace {

// Every style gets the same metrics, so entries differ only in what a test passes in. The height
// of 295 less the internal leading of 39 makes an em of 256, which keeps the expected values easy
// to work out. The face name is copied into a fixed 32-byte field and must fit with its
// terminator.
EnumeratedSTYLE Style(const char* face, const char* full, int weight, bool italic, bool trueType = true) {
  EnumeratedSTYLE s;
  std::strcpy(s.logFont.lfFaceName, face);
  s.logFont.lfWeight = weight;
  s.logFont.lfItalic = italic;
  s.logFont.lfHeight = 295;
  s.fullName = full;
  s.trueType = trueType;
  s.height = 295;
  s.ascent = 230;
  s.descent = 65;
  s.internalLeading = 39;
  s.hasOutlineMetrics = true;
  const uint8_t panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
  std::memcpy(s.panose, panose, 10);
  return s;
}

std::vector<std::string> Names(const std::vector<SystemFontENTRY>& t) {
  std::vector<std::string> out;
  for (const SystemFontENTRY& e : t) out.push_back(e.displayName);
  return out;
}

}  // namespace

TEST(FontScan, UniqueFullNamesStayAndRepeatedOnesGetWeightAndItalic) {
  std::vector<SystemFontENTRY> t;
  AddFaceEntries({Style("Fam", "Fam", 400, false), Style("Fam", "Fam Bold", 700, false),
                  Style("Fam", "Fam Italic", 400, true), Style("Fam", "Fam Bold Italic", 700, true)},
                 {}, "", &t);
  // Distinct full names keep the enumeration order, with the 700 weight before the 400 italic.
  // Only the repeated names below come out sorted by weight.
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Fam", "Fam Bold", "Fam Italic", "Fam Bold Italic"}));
  t.clear();
  AddFaceEntries({Style("Rep", "Rep", 400, false), Style("Rep", "Rep", 700, false), Style("Rep", "Rep", 400, true),
                  Style("Rep", "Rep", 700, true)},
                 {}, "", &t);
  // Sorted by weight, ties in enumeration order.
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Rep", "Rep Italic", "Rep Bold", "Rep Bold Italic"}));
  // A style equal to an earlier one is left out; a face that is not TrueType gets "P: ".
  t.clear();
  // The full name is empty, so the display name has to come from the face name.
  AddFaceEntries({Style("Ras", "", 400, false, false), Style("Ras", "", 400, false, false)}, {}, "", &t);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_STREQ(t[0].displayName, "P: Ras");
  // The mask leaves other flags out of the comparison but requires both of these to be set.
  EXPECT_EQ(t[0].flags & (kFontNotTrueType | kFontWesternSet), kFontNotTrueType | kFontWesternSet);
}

TEST(FontScan, EntryMetricsFollowTheEnumeration) {
  std::vector<SystemFontENTRY> t;
  AddFaceEntries({Style("Fam", "Fam", 400, false)}, {}, "", &t);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].emHeight, 295 - 39);
  // With an ascent of 230 on an em of 256 this is 52428 - 58880 = -6452. The correction is
  // negative when the ascent takes up more of the em than 52428 / 65536.
  EXPECT_EQ(t[0].baselineCorrection, 52428 - 230 * 65536 / 256);
  EXPECT_EQ(t[0].cjkVerticalOffset, 0);
  EXPECT_EQ(t[0].record.storedAscent, t[0].baselineCorrection);
  for (uint8_t p : t[0].baselinePercent) EXPECT_EQ(p, 160);
  EnumeratedSTYLE cjk = Style("\313\316\314\345", "\313\316\314\345", 400, false);
  cjk.logFont.lfCharSet = 134;
  t.clear();
  // The second argument says style by style whether the face has a vertical form.
  AddFaceEntries({cjk}, {true}, "", &t);
  ASSERT_EQ(t.size(), 1u);
  const int32_t sum = 230 + 65 - 39;
  // The whole flag word is compared, so a face of character set 134 must not carry kFontWesternSet
  // either.
  EXPECT_EQ(t[0].flags, kFontHasVertical);
  // The sum is 256 and four fifths of it is 204 in integer division, so the offset is 204 - 230 =
  // -26. The correction below is based on that 204 and not on the ascent: 52428 - 52224 = 204.
  EXPECT_EQ(t[0].cjkVerticalOffset, sum * 4 / 5 - 230);
  EXPECT_EQ(t[0].baselineCorrection, 52428 - (sum * 4 / 5) * 65536 / 256);
}

TEST_F(SystemFonts, EveryFaceFontconfigListsIsInTheTable) {
  const std::set<std::string> theirs = FcListFaces();
  // If fc-list is missing or fails, the set is empty. Stopping here reports that directly and
  // keeps two empty sets from passing as equal.
  ASSERT_FALSE(theirs.empty());
  std::set<std::string> ours;
  // One file can stand behind several entries, its own name and its aliases. The set folds them
  // together, so the comparison is about faces and not about entries.
  for (const SystemFontENTRY& e : SystemFontTable()) ours.insert(e.file + ":" + std::to_string(e.faceIndex));
  // Faces of the CJK kinds that another free face answers are listed under their own names,
  // so every face is there once at least.
  EXPECT_EQ(ours, theirs);
}

TEST_F(SystemFonts, AliasesGiveTheWindowsNamesAndTheirIds) {
  struct CASE {
    const char* name;
    const char* file;
  } cases[] = {
      {"Times New Roman", kSerif},
      {"Times New Roman Bold Italic", "/usr/share/fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf"},
      {"Arial", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
      {"Courier New Bold", "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf"},
  };
  for (const CASE& c : cases) {
    const SystemFontENTRY* e = FindEntry(c.name);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->file, c.file);
    FreeTypeFace ft(c.file);
    // The table belongs to the face, so ft has to stay alive while os2 is read.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
    ASSERT_TRUE(os2);
    // The hash is taken of the Windows name the entry is listed under, not of the family name
    // inside the file. For "Arial" the hash is 494, its low two bits are 2, and 3 is added to the
    // PANOSE id.
    EXPECT_EQ(e->fontId, GetFontIdFromPanose(os2->panose) + (FontNameHash(c.name) & 3) + 1) << c.name;
  }
  // Times New Roman (here Liberation Serif) sets the Western defaults.
  EXPECT_EQ(WesternDefaultFontId(), FindEntry("Times New Roman")->fontId);
  EXPECT_EQ(WesternItalicDefaultFontId(), FindEntry("Times New Roman Italic")->fontId);
  // Without this check the comparison with the entry's id would not show that the scan had
  // replaced the built-in default.
  EXPECT_NE(WesternDefaultFontId(), kWesternDefaultFontId);
}

TEST_F(SystemFonts, CjkKindsTakeTheWindowsFaceNamesAndKeysFromTheLists) {
  struct CASE {
    const char* name;
    uint32_t kind;  // the match of list 8224
  } cases[] = {{"\313\316\314\345", 0x410}, {"\272\332\314\345", 0x390}};
  for (const CASE& c : cases) {
    const SystemFontENTRY* e = FindEntry(c.name);
    if (!e) GTEST_SKIP() << "no free face of kind " << std::hex << c.kind;
    EXPECT_TRUE(e->IsCjk());
    // The kind is split in the id: its upper two hex digits fill the top byte and its last digit
    // goes to bits 16 to 19. For 0x410 these are 0x41 and 0.
    EXPECT_EQ(e->fontId >> 24 & 0xFF, (c.kind & 0xFF0) >> 4) << c.name;
    EXPECT_EQ(e->fontId >> 16 & 0xF, c.kind & 0xF) << c.name;
  }
  // SimSun is the user-interface face (resource text 8288): its id is the CJK default.
  if (const SystemFontENTRY* song = FindEntry("\313\316\314\345")) {
    EXPECT_EQ(CjkDefaultFontId(), song->fontId);
  }
}

TEST(FontScan, WithoutTimesNewRomanTheWesternDefaultStays) {
  // This test does not use the fixture, and the defaults are shared by the whole process, so it
  // clears the lists before it starts and again at the end. The last check shows that freeing also
  // restores the built-in default.
  FreeSystemFontLists();
  ScanSystemFonts({Style("Fam", "Fam", 400, false)});
  EXPECT_EQ(WesternDefaultFontId(), kWesternDefaultFontId);
  ScanSystemFonts({Style("Times New Roman", "Times New Roman", 400, false)});
  EXPECT_NE(WesternDefaultFontId(), kWesternDefaultFontId);
  FreeSystemFontLists();
  EXPECT_EQ(WesternDefaultFontId(), kWesternDefaultFontId);
}

TEST_F(SystemFonts, AdvancesAgreeWithFreeType) {
  const SystemFontENTRY* e = FindEntry("Times New Roman");
  ASSERT_TRUE(e);
  FreeTypeFace ft(kSerif);
  TextATTRIBUTES a = At(256);
  for (uint32_t c : {uint32_t('A'), uint32_t('i'), uint32_t('W'), 0xE9u, 0x2014u})
    EXPECT_EQ(GdiCharMetrics(e, c, &a), ft.Advance(c)) << std::hex << c;
  EXPECT_EQ(GdiCharMetrics(e, 7, &a), 128);  // control characters: half the width
  a = At(32);
  // Other sizes are scaled from the whole-pixel advance at 256 and cut down, not measured anew. An
  // advance of 242 would give 242 * 32 / 256 = 30 at size 32.
  EXPECT_EQ(GdiCharMetrics(e, 'W', &a), ft.Advance('W') * 32 / 256);
  // Fixed pitch: every unit below 256 is "X".
  const SystemFontENTRY* mono = FindEntry("Courier New");
  ASSERT_TRUE(mono);
  FreeTypeFace ftMono("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf");
  a = At(256);
  EXPECT_EQ(GdiCharMetrics(mono, 'i', &a), ftMono.Advance('X'));
  // An ideograph takes the measured U+963F.
  if (const SystemFontENTRY* hei = FindEntry("\272\332\314\345")) {
    FreeTypeFace ftHei(hei->file, hei->faceIndex);
    int want = ftHei.Advance(0x963F);
    // The provider treats an ideograph advance within one pixel of the em as the full em, so 255
    // and 257 both become 256 while 254 stays as it is.
    if (std::abs(want - 256) <= 1) want = 256;
    EXPECT_EQ(GdiCharMetrics(hei, 0x4E2D, &a), want);
    EXPECT_EQ(GdiCharMetrics(hei, 0xFF76, &a), 0);  // half-width katakana: no code in code page 936
  }
}

TEST_F(SystemFonts, KerningAgreesWithFreeTypeAndIsZeroAbove127) {
  const SystemFontENTRY* e = FindEntry("Arial");
  ASSERT_TRUE(e);
  FreeTypeFace ft(e->file);
  // This reports the font's kerning table as FreeType sees it. Without one there is nothing to
  // compare, and the count at the end would fail.
  if (!FT_HAS_KERNING(ft.face)) GTEST_SKIP() << "no kerning table";
  TextATTRIBUTES a = At(256);
  int found = 0;
  for (uint32_t x = 'A'; x <= 'Z'; ++x)
    for (uint32_t y = 'a'; y <= 'z'; ++y) {
      // Pairs for which the provider returns 0 are not compared. The count of the others makes
      // sure that a provider without any kerning does not pass.
      const int ours = GdiKerningPairs(e, x, y, &a);
      if (ours != 0) {
        EXPECT_EQ(ours, ft.Kerning(x, y)) << char(x) << char(y);
        ++found;
      }
    }
  EXPECT_GT(found, 0);
  // A code above 127 gives 0 whether it is the first or the second of the pair, so both sides are
  // tried.
  EXPECT_EQ(GdiKerningPairs(e, 0xC0, 'V', &a), 0);
  EXPECT_EQ(GdiKerningPairs(e, 'A', 0xDD, &a), 0);
  EXPECT_EQ(GdiKerningPairs(FindEntry("Courier New"), 'A', 'V', &a), 0);  // fixed pitch
}

TEST_F(SystemFonts, OutlinesAndScriptForms) {
  const SystemFontENTRY* e = FindEntry("Arial");
  ASSERT_TRUE(e);
  std::vector<POINT> pts(4096);
  std::vector<uint8_t> types(4096);
  TextATTRIBUTES a = At(64);
  TextOutlineMETRICS full, raised, lowered;
  int flags = 0;
  // Outline coordinates are in 24.8 units with y growing downwards, so an em of 64 pixels is 16384
  // units and the top of the cell is negative.
  ASSERT_GT(GdiGlyphOutline(e, pts.data(), types.data(), 4096, '5', &a, &full, &flags), 0);
  EXPECT_EQ(types[0], platform::kOutlineStart);
  EXPECT_EQ(flags, kGlyphFlagWinding);
  // The cell is one em high from its bottom-left corner.
  EXPECT_EQ(full.corners[0].y, -64 * 256);
  EXPECT_EQ(full.corners[3].x, 0);
  ASSERT_GT(GdiGlyphOutline(e, pts.data(), types.data(), 4096, 0x2075, &a, &raised, &flags), 0);
  ASSERT_GT(GdiGlyphOutline(e, pts.data(), types.data(), 4096, 0x2082, &a, &lowered, &flags), 0);
  const int32_t fullHeight = full.maxY - full.minY;
  // U+2075 is the raised form of the same digit 5, so the two heights can be compared, with one
  // pixel of tolerance for rounding. U+2082 is a 2, and only its lower edge is checked.
  EXPECT_NEAR(raised.maxY - raised.minY, fullHeight / 2, 256);
  EXPECT_LT(raised.maxY, full.maxY - fullHeight / 2);   // raised: its bottom above the digit's middle
  EXPECT_GT(lowered.maxY, full.maxY);                  // lowered below the baseline
  // Too little room: no glyph rather than a cut outline.
  EXPECT_EQ(GdiGlyphOutline(e, pts.data(), types.data(), 3, 'B', &a, nullptr, nullptr), 0);
  // A unit without a code of the code page has no glyph.
  EXPECT_EQ(GdiGlyphOutline(e, pts.data(), types.data(), 4096, 0x0E01, &a, nullptr, nullptr), 0);
  EXPECT_EQ(GdiGlyphExists(e, 0x0E01, 1), 0);
  EXPECT_EQ(GdiGlyphExists(e, 0x2190, 0), 0);
  // The last argument changes the answer for U+2190, which is found with 1 and not with 0. U+0E01
  // is missing even with 1.
  EXPECT_EQ(GdiGlyphExists(e, 0x2190, 1), 1);
}

TEST_F(SystemFonts, TheEngineReachesTheEntriesThroughItsLists) {
  // The Western entries are in the engine's file list: an advance asked by Times New Roman's id
  // comes from the face.
  const SystemFontENTRY* e = FindEntry("Times New Roman");
  ASSERT_TRUE(e);
  TextATTRIBUTES a = At(256);
  // GetCharAdvance is given no entry, only this id, so a correct advance shows that the lookup by
  // id found the face.
  a.fontStyle = e->fontId;
  FreeTypeFace ft(kSerif);
  EXPECT_EQ(GetCharAdvance('W', &a), ft.Advance('W'));
  // This reads state left by the GetCharAdvance call just above, so no other lookup may come
  // between the two.
  EXPECT_TRUE(LastMatchWasWindowsFont());
  // A CJK entry is a face of the engine's face table.
  bool cjkFace = false;
  // Null starts the walk, each face leads to the next, and null ends it. EntryOfFace returns null
  // for faces that are not system fonts, so a single hit is enough.
  for (const FontFaceENTRY* f = NextCjkFont(nullptr); f; f = NextCjkFont(f)) cjkFace |= EntryOfFace(f) != nullptr;
  if (FindEntry("\272\332\314\345")) {
    EXPECT_TRUE(cjkFace);
  }
  // Addresses that are no entry are refused.
  FontFaceENTRY stray{1, {0, 0}, "cjkss.vct", kWindowsFaceFirstCode, kWindowsFaceFirstCode};
  EXPECT_EQ(EntryOfFace(&stray), nullptr);
}

TEST_F(SystemFonts, GdiDevicesDrawTheSystemFacesThemselves) {
  const SystemFontENTRY* e = FindEntry("Arial");
  ASSERT_TRUE(e);
  MemoryDC memory(nullptr, platform::CreateBitmapFromSurface(platform::Surface(64, 64, 0xFFFFFF)), MemoryDC::BitmapOwner::kContext);
  WinDC dc(memory, 1);
  dc.fontStyle = int32_t(e->fontId);
  dc.charWidth = dc.charHeight = 32;
  // A result of 1 means that GDI took the character, and 0 leaves it to the engine to draw. The
  // change flags make the hook take up the font and size just set on the device context.
  ASSERT_EQ(dc.textHook.DrawText(8, 40, &dc, 'W', kTextHookGeometryChanged | kTextHookAttributesChanged), 1);
  // The pointers are compared, so the hook must hold the table's own record and not a copy.
  EXPECT_EQ(dc.textHook.fontRecord, &e->record);
  // Characters are collected in a batch, so they have to be flushed before the bitmap is read
  // back.
  dc.textHook.FlushTextBatch();
  const platform::Surface pixels = platform::BitmapToSurface(memory.bitmap());
  int inked = 0;
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) inked += (pixels.data()[size_t(y) * size_t(pixels.width()) + size_t(x)] & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(inked, 20);
  // The advance the device places characters by is the face's.
  FreeTypeFace ft(e->file);
  EXPECT_EQ(GetWinTextServices().charMetrics(&e->record, 'W', 256, 256), ft.Advance('W'));
  // Beyond ASCII a Western face would get the driver's code page: the engine draws those.
  EXPECT_EQ(dc.textHook.DrawText(8, 40, &dc, 0xE9, 0), 0);
  // Vertical text lays Western letters on their side, as the engine's own fonts do.
  dc.textFlags[2] = 1;
  // The third text flag has just changed, and the hook learns of it through the geometry flag.
  // Three quarter turns one way equal a single turn the other way.
  EXPECT_EQ(dc.textHook.DrawText(8, 40, &dc, 'W', kTextHookGeometryChanged), 1);
  EXPECT_EQ(dc.textHook.quarterTurns, 3);
  dc.textHook.FlushTextBatch();
  dc.textHook.ReleaseFont();
}

TEST(OwnVectorFonts, ARowWhoseFileIsMissingIsNotListed) {
  const std::string dir = TempDir("program");
  fs::create_directories(dir + "/font");
  {
    std::ofstream f(dir + "/font/cjkss.vct", std::ios::binary);
    std::string bytes(172, '\0');
    // The two bytes at offset 168 are read as a little-endian word, 0x1234, and the row's flags
    // become 0x1234 + 0xF0000 = 0xF1234. The block around the stream closes the file before the
    // list is built.
    bytes[168] = 0x34, bytes[169] = 0x12;
    f << bytes;
  }
  // One byte is too short to hold the word at offset 168, yet the row is still listed: the file
  // only has to exist.
  std::ofstream(dir + "/font/cjkh.vct") << "x";
  SetProgramDir(dir + "/");
  ASSERT_EQ(UseBuiltinCharsetDriver(936), 1);
  const std::vector<OwnVectorFontROW> rows = BuildOwnVectorFontList();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fileName, "cjkss.vct");
  EXPECT_EQ(rows[0].flags, 0x1234u + 0xF0000u);
  EXPECT_EQ(rows[1].fileName, "cjkh.vct");
  EXPECT_EQ(rows[1].fontId, 0x38700000u);
  EXPECT_EQ(rows[1].displayName.substr(0, 1), "#");
  // The program directory is global, so it is reset before the folder it names is deleted.
  SetProgramDir("");
  fs::remove_all(dir);
}

// ---- The scan cache ----------------------------------------------------------------------------

namespace {

// The lists run in parallel: one time for each folder, and one time and one size for each style.
// Different values in each place make a swapped or dropped field visible, and the folders do not
// exist, so this cache cannot be current.
FontScanCACHE SmallCache() {
  FontScanCACHE c;
  c.folders = {"/nowhere/a", "/nowhere/b"};
  c.folderTimes = {1, -1};
  c.styles = {Style("Fam", "Fam", 400, false), Style("Fam", "Fam Bold", 700, false)};
  c.styles[1].file = "/nowhere/a/f.ttf";
  c.styles[1].faceIndex = 2;
  c.fileTimes = {5, 6};
  c.fileSizes = {7, 8};
  return c;
}

}  // namespace

TEST(FontScanCache, RoundTripsAndRefusesEveryDamage) {
  const FontScanCACHE c = SmallCache();
  const std::string bytes = WriteFontScanCache(c);
  FontScanCACHE back;
  ASSERT_TRUE(ReadFontScanCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back));
  EXPECT_EQ(back.folders, c.folders);
  EXPECT_EQ(back.folderTimes, c.folderTimes);
  EXPECT_EQ(back.fileTimes, c.fileTimes);
  EXPECT_EQ(back.fileSizes, c.fileSizes);
  ASSERT_EQ(back.styles.size(), 2u);
  EXPECT_EQ(back.styles[1].fullName, "Fam Bold");
  EXPECT_EQ(back.styles[1].faceIndex, 2);
  // The whole structure is compared, including the bytes after the end of the face name.
  EXPECT_EQ(std::memcmp(&back.styles[1].logFont, &c.styles[1].logFont, sizeof(LOGFONTA)), 0);
  // Writing the result again and comparing the bytes covers the stored fields that are not checked
  // one by one above.
  EXPECT_EQ(WriteFontScanCache(back), bytes);
  // Every cut, and every flipped byte, is refused.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(ReadFontScanCache(reinterpret_cast<const uint8_t*>(bytes.data()), n, &back)) << n;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string d = bytes;
    // One bit is flipped in each byte in turn, names and metrics included, so the reader has to
    // notice changes that would still parse as valid values.
    d[i] = char(d[i] ^ 0x40);
    EXPECT_FALSE(ReadFontScanCache(reinterpret_cast<const uint8_t*>(d.data()), d.size(), &back)) << i;
  }
  EXPECT_FALSE(ReadFontScanCache(nullptr, 0, &back));
  // Files of other folders are never current.
  EXPECT_FALSE(FontScanCacheIsCurrent(c));
}

TEST(FontScanCache, AWarmScanReadsWhatTheColdOneWrote) {
  if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup)";
  const std::string dir = TempDir("cache");
  // The folder "sub" does not exist yet, so the cold scan has to create it to store its cache.
  const std::string path = dir + "/sub/fontscan.cache";
  const std::vector<EnumeratedSTYLE> cold = EnumerateSystemStyles(path);
  ASSERT_FALSE(cold.empty());
  ASSERT_TRUE(fs::exists(path));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FontScanCACHE c;
  ASSERT_TRUE(ReadFontScanCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &c));
  EXPECT_TRUE(FontScanCacheIsCurrent(c));
  const std::vector<EnumeratedSTYLE> warm = EnumerateSystemStyles(path);
  ASSERT_EQ(warm.size(), cold.size());
  for (size_t i = 0; i < warm.size(); ++i) {
    EXPECT_EQ(warm[i].file, cold[i].file);
    EXPECT_EQ(warm[i].fullName, cold[i].fullName);
    EXPECT_EQ(warm[i].ascent, cold[i].ascent);
  }
  // A stale file time sends the scan back to the fonts, and a damaged cache is rewritten.
  c.fileTimes[0] += 1;
  EXPECT_FALSE(FontScanCacheIsCurrent(c));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "CVFS damaged";
  EXPECT_EQ(EnumerateSystemStyles(path).size(), cold.size());
  std::ifstream again(path, std::ios::binary);
  const std::string rewritten((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Equal bytes mean that the scan lists the faces in the same order each time and that the writer
  // leaves no undefined bytes in its output.
  EXPECT_EQ(rewritten, bytes);
  fs::remove_all(dir);
}
