/*
 * Exercises the vector font reader against FreeType, hand-built tables and deliberately broken
 * files. The loader finds its files by one route: a test sets g_dir, installs InDir as the file
 * name hook, and names are then resolved in that directory. The VectorFonts fixture points the
 * hook at the generated fonts and loads the directory, while the VectorFontFiles tests fill a
 * temporary directory of their own. The hook and the loaded directory are global and outlive a
 * test body, so a test that sets them also has to clear them.
 */
#include "graphics/gdi/vectorfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "tests/graphics_ext/file_bytes.h"

namespace {

namespace fs = std::filesystem;

const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
// InDir reads this at the time of the call, so it has to be set before a font file is opened
// through the hook.
std::string g_dir;
std::string InDir(const char* name) { return g_dir + "/" + name; }

// Little-endian whatever the host: 0x12345678 becomes the bytes 78 56 34 12. The vector must
// already hold at + 4 bytes, as nothing is appended.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The result points into the table of the loaded directory and is not to be kept past
// FreeVectorFontDirectory. An unknown name gives null.
const FontFileENTRY* FaceNamed(const char* name) {
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(index[i].record->name, name) == 0) return &index[i];
  return nullptr;
}

class VectorFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    g_dir = kGenerated;
    SetFontFileNameHook(InDir);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    ASSERT_EQ(FT_Init_FreeType(&ft_), 0);
  }
  void TearDown() override {
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
    // GoogleTest runs TearDown after a skipped or failed SetUp too, so ft_ may still be null here.
    if (ft_) FT_Done_FreeType(ft_);
  }
  FT_Face Open(const char* path) {
    FT_Face f = nullptr;
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // null face goes back to the caller.
    EXPECT_EQ(FT_New_Face(ft_, path, 0, &f), 0) << path;
    return f;
  }
  FT_Library ft_ = nullptr;
};

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_F(VectorFonts, DirectoryHoldsTheGeneratedFacesSortedById) {
  int n = 0;
  const FontFileENTRY* index = VectorFaceIndex(&n);
  ASSERT_EQ(n, 8);
  for (int i = 1; i < n; ++i) EXPECT_LE(index[i - 1].fontId, index[i].fontId);
  for (const char* name : {"Liberation Sans", "Liberation Serif Bold", "DejaVu Sans", "Symbols"})
    EXPECT_NE(FaceNamed(name), nullptr) << name;
  EXPECT_NE(FaceNamed("DejaVu Sans")->coverage & GetCoverageBit(0x416), 0u);  // Cyrillic
  EXPECT_EQ(FaceNamed("Symbols")->record->firstCode, 0x2100u);
  EXPECT_NE(SpcFontFile(), nullptr);
}

// Advances and kerning against FreeType's reading of the same font (1/256 of the width).
TEST_F(VectorFonts, AdvancesAndKerningMatchTheSourceFont) {
  struct CASE {
    const char* face;
    const char* path;
    uint32_t code;
  } cases[] = {{"Liberation Sans", kSans, 'A'}, {"Liberation Sans", kSans, 'W'}, {"Liberation Sans", kSans, 'i'},
               {"Liberation Sans", kSans, 0xE9}, {"DejaVu Sans", kDejaVu, 0x416}, {"DejaVu Sans", kDejaVu, 0x3A9}};
  for (const CASE& c : cases) {
    FT_Face f = Open(c.path);
    // FT_LOAD_NO_SCALE leaves the advance in font units, so it is scaled by hand below: with 2048
    // units per em, an advance of 1366 becomes 1366 * 1024 / 2048 = 683.
    ASSERT_EQ(FT_Load_Char(f, c.code, FT_LOAD_NO_SCALE), 0);
    TextATTRIBUTES a;
    a.charWidth = 1024;
    a.fontStyle = FaceNamed(c.face)->fontId;
    const double want = double(f->glyph->advance.x) * 1024 / f->units_per_EM;
    // At a width of 1024 one 256th is 4, so the tolerance is a single step.
    EXPECT_NEAR(GetCharAdvance(c.code, &a), want, 4.0) << c.face << ' ' << c.code;
    FT_Done_Face(f);
  }
  FT_Face f = Open(kSans);
  FT_Vector k;
  ASSERT_EQ(FT_Get_Kerning(f, FT_Get_Char_Index(f, 'A'), FT_Get_Char_Index(f, 'V'), FT_KERNING_UNSCALED, &k), 0);
  TextATTRIBUTES a;
  a.charWidth = 1024;
  a.fontStyle = FaceNamed("Liberation Sans")->fontId;
  // If the font had no kerning for this pair, the comparison below would pass without proving that
  // kerning is read.
  EXPECT_NE(k.x, 0);
  EXPECT_NEAR(GetKerningPair('A', 'V', &a), double(k.x) * 1024 / f->units_per_EM, 4.0);
  EXPECT_EQ(GetKerningPair('A', 8192, &a), 0);
  EXPECT_EQ(GetKerningPair('x', 'x', &a), 0);
  FT_Done_Face(f);
}

// A width of 480 makes the shares whole numbers: the em space 0x2003 takes it all, the six-per-em
// space 0x2006 takes 480 / 6 = 80, and the figure space 0x2007 is as wide as a digit.
TEST_F(VectorFonts, SpaceCharactersTakeTheirShareOfTheWidth) {
  TextATTRIBUTES a;
  a.charWidth = 480;
  a.fontStyle = FaceNamed("Liberation Sans")->fontId;
  EXPECT_EQ(GetCharAdvance(0x2007, &a), GetCharAdvance('0', &a));
  EXPECT_EQ(GetCharAdvance(0x200B, &a), 0);
  EXPECT_EQ(GetCharAdvance(0x2003, &a), 480);
  EXPECT_EQ(GetCharAdvance(0x2006, &a), 80);
  EXPECT_EQ(GetCharAdvance(0x2075, &a), GetCharAdvance('5', &a) / 2);
}

// The glyph data read back and unscrambled starts with the source glyph's contour count.
TEST_F(VectorFonts, GlyphDataUnscramblesToTheSourceContours) {
  FT_Face f = Open(kSans);
  for (uint32_t code : {'A', 'B', 'o', '%'}) {
    ASSERT_EQ(ReadWesternGlyph(FaceNamed("Liberation Sans")->record, code), 1);
    GlyphDATA g = LastGlyphData();
    // ScrambleGlyph works in place, so it gets a copy and g still describes the bytes as they were
    // read.
    std::vector<uint8_t> data(g.bytes, g.bytes + g.length);
    ScrambleGlyph(data.data(), data.size(), g.entry);
    EXPECT_EQ(GlyphEncodingOf(g.TypeByte()), GlyphEncoding::kWordQuadratic);
    ASSERT_EQ(FT_Load_Char(f, code, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(data[0], f->glyph->outline.n_contours) << code;
  }
  EXPECT_EQ(ReadWesternGlyph(FaceNamed("Liberation Sans")->record, ' '), 0);  // no outline
  FT_Done_Face(f);
}

TEST(FontIds, PanoseDigitsAndDefaults) {
  const uint8_t zero[10] = {};
  // Every digit at its default (weight 9, proportion 4, contrast 4, stroke 3, arm 5,
  // letterform 7, midline 6, x-height 25) and serif class 0xE.
  const uint32_t defaults = ((((((9u * 8 + 4) * 8 + 4) * 7 + 3) * 10 + 5) * 14 + 7) * 12 + 6) * 32 + 25;
  // The digits form a mixed-radix number: 9 * 8 + 4 = 76, 76 * 8 + 4 = 612, and so on up to
  // 230,498,905. That is below 2^28 = 268,435,456, so the OR leaves the serif class in the top
  // four bits intact.
  EXPECT_EQ(GetFontIdFromPanose(zero), 0xE0000000u | defaults);
  // A weight byte past the PANOSE range stays out of the serif bits.
  const uint8_t heavy[10] = {2, 2, 200, 3, 5, 4, 5, 2, 3, 4};
  // One weight step is worth 8 * 8 * 7 * 10 * 14 * 12 * 32 = 24,084,480, so a weight of 200 taken
  // as it stands would run far past 28 bits.
  EXPECT_EQ(GetFontIdFromPanose(heavy) >> 28, 0u);
  int d[kFontIdDigits];
  SplitFontId(GetFontIdFromPanose(heavy), d);
  EXPECT_EQ(d[1], 9);
}

TEST(FontIds, RecordMatchingPrefersExactThenNearest) {
  VectorFaceRECORD r{};
  std::vector<FontFileENTRY> table = {{10, 0, &r, 0, 0x100}, {20, 0, &r, 1, 0x100}, {30, 0, &r, 2, 0x100},
                                      {25, 0, &r, 3, 0x200}};
  // Sorting moves 25 between 20 and 30. The order decides the tie tested below, where the earlier
  // entry wins.
  std::sort(table.begin(), table.end(), [](auto& a, auto& b) { return a.fontId < b.fontId; });
  const FontFileENTRY* first = table.data();
  const FontFileENTRY* last = first + table.size();
  EXPECT_EQ(FindFontRecord(20, 0x100, first, last)->fontId, 20u);
  // 25 does not cover the bit: 20 and 30 differ from it by one x-height fifth each, and the
  // first of the two is kept.
  EXPECT_EQ(FindFontRecord(25, 0x100, first, last)->fontId, 20u);
  EXPECT_EQ(FindFontRecord(12, 0x100, first, last)->fontId, 10u);
  EXPECT_EQ(FindFontRecord(25, 0x200, first, last)->fontId, 25u);
  // Coverage is a hard condition: when no entry has the bit, the answer is null and not the
  // nearest id.
  EXPECT_EQ(FindFontRecord(25, 0x400, first, last), nullptr);
}

// Damaged directories: each field that points into the file is checked.
TEST(VectorFontFiles, DamagedDirectoriesGiveTheirMessage) {
  if (!fs::exists(kGenerated + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
  const std::vector<uint8_t> good = ReadAll(kGenerated + "/westfont.vct");
  fs::path dir = fs::temp_directory_path() / ("cv-vct-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_dir = dir.string();
  SetFontFileNameHook(InDir);
  const char* kIllegal = "Illegal file format: WESTFONT.VCT!";
  // Each case overwrites one 32-bit word. Offsets written as 12 + n count from the end of the
  // three leading words, so the kerning count is at byte 180.
  struct CASE {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {{"signature", 0, 0x12345678},
               {"face count", 8, 0x01000000},
               {"face offset", 4, 0xFFFFFFF0},
               {"kerning count", 12 + 168, 0x40000000},
               {"kerning table", 12 + 172, 0xFFFFFF00},
               {"glyph table", 12 + 160, 0x7FFFFFFF},
               {"read size", 12 + 180, 5000}};
  for (const CASE& c : cases) {
    std::vector<uint8_t> bad = good;
    Put32(bad, c.at, c.value);
    WriteAll(g_dir + "/westfont.vct", bad);
    // Cleared so that the message compared below comes from this load and not from the previous
    // case.
    g_engineStatus.message = nullptr;
    EXPECT_EQ(LoadVectorFontDirectory(), 0) << c.what;
    EXPECT_STREQ(g_engineStatus.message ? g_engineStatus.message : "", kIllegal) << c.what;
  }
  fs::remove(g_dir + "/westfont.vct");
  EXPECT_EQ(LoadVectorFontDirectory(), 0);
  EXPECT_STREQ(g_engineStatus.message, "Unable to open file WESTFONT.VCT !");
  FreeVectorFontDirectory();
  SetFontFileNameHook(nullptr);
  fs::remove_all(dir);
}

// A VCT3 file of three codes whose offset table ends the file: the signature at the start or
// 256 bytes before the end; the last code is read without the entry after it.
std::vector<uint8_t> SmallVct3(bool tail, uint32_t lastCode) {
  std::vector<uint8_t> f(128 + 48 + 12, 0);
  // The table takes bytes 176 to 187 and the glyph data follows at 188, so a fourth entry read by
  // mistake would be made of the first glyph's bytes.
  const size_t table = f.size() - 12;
  for (int i = 0; i < 3; ++i) {
    // The low bits hold the offset where this glyph is about to be appended: 188, 198, then 208.
    // The entry must therefore be written before the bytes are pushed.
    Put32(f, table + 4 * size_t(i), 0x63000000u | uint32_t(f.size()));
    for (int k = 0; k < 10; ++k) f.push_back(uint8_t(i * 16 + k));
  }
  std::memcpy(f.data(), "VCT3", 4);
  Put32(f, 128, 0xE000);
  Put32(f, 132, lastCode);
  Put32(f, 144, uint32_t(table));
  Put32(f, 168, 1u << 20);
  if (tail) {
    // The header and table keep their offsets; the signature moves to 256 bytes before the end
    // with the header 128 bytes after it.
    std::vector<uint8_t> t = f;
    std::memset(t.data(), 0, 4);
    // The file is 218 bytes long here and grows to 474, which puts the signature at 474 - 256 =
    // 218 and the header at 346. The start was zeroed above so that this signature is the one
    // found.
    const size_t sig = t.size();
    t.resize(sig + 256, 0);
    std::memcpy(t.data() + sig, "VCT3", 4);
    std::memcpy(t.data() + sig + 128, f.data() + 128, 48);
    return t;
  }
  return f;
}

TEST(VectorFontFiles, Vct3SignaturePlacesAndTheLastCode) {
  fs::path dir = fs::temp_directory_path() / ("cv-vct3-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_dir = dir.string();
  SetFontFileNameHook(InDir);
  VectorFontFILE file;
  WriteAll(g_dir + "/a.vct", SmallVct3(false, 0xE002));
  ASSERT_GE(OpenVectorFontFile("a.vct", &file), 0);
  SetCurrentGlyphSet(0);
  ASSERT_EQ(ReadVct3Glyph(&file, 0xE001), 1);
  EXPECT_EQ(LastGlyphData().length, 10u);
  // Glyph i starts with the byte i * 16, so 16 shows that the second glyph was read and not a
  // neighbour.
  EXPECT_EQ(LastGlyphData().bytes[0], 16);
  // The last glyph runs to the end of the file, not past it, and no entry after the table is read.
  ASSERT_EQ(ReadVct3Glyph(&file, 0xE002), 1);
  EXPECT_EQ(LastGlyphData().length, 10u);
  EXPECT_EQ(ReadVct3Glyph(&file, 0xE003), 0);
  CloseVectorFontFile(&file);

  WriteAll(g_dir + "/b.vct", SmallVct3(true, 0xE002));
  ASSERT_GE(OpenVectorFontFile("b.vct", &file), 0);
  EXPECT_EQ(file.firstCode, 0xE000u);
  CloseVectorFontFile(&file);

  std::vector<uint8_t> none = SmallVct3(false, 0xE002);
  std::memset(none.data(), 0, 4);
  WriteAll(g_dir + "/c.vct", none);
  EXPECT_EQ(OpenVectorFontFile("c.vct", &file), -1);

  WriteAll(g_dir + "/d.vct", SmallVct3(false, 90022));
  ASSERT_GE(OpenVectorFontFile("d.vct", &file), 0);
  // The header asks for 90022 and the reader lowers it to 90021, after which the code 90022 counts
  // as out of range.
  EXPECT_EQ(file.lastCode, 90021u);
  EXPECT_EQ(ReadVct3Glyph(&file, 90022), 0);
  CloseVectorFontFile(&file);
  SetFontFileNameHook(nullptr);
  fs::remove_all(dir);
}

}  // namespace
