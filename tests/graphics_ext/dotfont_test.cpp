/*
 * Compares the generated dot font files, glyph by glyph, with fresh FreeType renderings, then
 * checks how text is measured, drawn and mapped to variants. The generator's manifest says which
 * face, size and baseline each font used, and FreeTypeCell redraws the glyph from those values for
 * a byte-for-byte match. The DotFonts fixture works on the generated files and skips without them;
 * FontFiles points the same file name hook at a temporary directory of missing, damaged or tiny
 * files. Drawing is observed through RecordingDC, which keeps a copy of the bitmaps it is given.
 */
#include "graphics/gdi/dotfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "graphics/gdi/charcode.h"
#include "graphics/core/devicecontext.h"
#include "graphics/core/workarena.h"
#include "tests/graphics_ext/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// InDir carries no state of its own and reads the directory from here at call time, so a fixture
// sets this before anything opens a font file.
std::string g_fontDir;
std::string InDir(const char* name) { return g_fontDir + "/" + name; }

const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";

class DotFonts : public ::testing::Test {
 protected:
  // The directory and hook must be in place before LoadDotFonts, which finds its file through
  // them.
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.dot")) GTEST_SKIP() << "font files not generated";
    g_fontDir = kGenerated;
    SetFontFileNameHook(InDir);
    InitWorkArena(kWorkArenaBytes);
    ASSERT_EQ(LoadDotFonts(), 1);
  }
  // GoogleTest runs TearDown even when SetUp skipped, so these release calls are also made with
  // nothing loaded. Clearing the hook keeps later tests from resolving names into this directory.
  void TearDown() override {
    FreeDotFonts();
    CloseUniFonts();
    FreeCjkVariants();
    SetFontFileNameHook(nullptr);
  }
};

// FreeType's monochrome rendering of one character into a cell, placed as the generator places
// it: origin at (bitmap left, baseline), centred when asked.
std::vector<uint8_t> FreeTypeCell(FT_Face f, int ppem, uint32_t code, int width, int height, int baseline,
                                  bool centre, int* advance = nullptr) {
  // One bit per pixel, rows padded to whole bytes. A character the face lacks, or one that fails
  // to load, returns the blank cell and leaves the caller's advance untouched.
  int rb = (width + 7) / 8;
  std::vector<uint8_t> cell(size_t(rb * height), 0);
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(ppem));
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (!gi || FT_Load_Glyph(f, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return cell;
  FT_GlyphSlot g = f->glyph;
  // The advance is in 64ths of a pixel and is rounded to the nearest whole one: 500 gives (500 +
  // 32) >> 6 = 8.
  int adv = int((g->advance.x + 32) >> 6);
  if (advance) *advance = adv;
  // Centring shares out the spare advance width, not the spare ink width: an advance of 10 in a
  // cell of 16 shifts the glyph by 3. A glyph as wide as the cell or wider is not shifted.
  int x0 = g->bitmap_left + (centre && adv < width ? (width - adv) / 2 : 0);
  for (unsigned y = 0; y < g->bitmap.rows; ++y)
    for (unsigned x = 0; x < g->bitmap.width; ++x) {
      int cx = x0 + int(x), cy = baseline - g->bitmap_top + int(y);
      // Ink outside the cell is dropped. Without this a pixel past the right edge would set a bit
      // in padding or the next row, and one above or below would index outside the vector.
      if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
      // The pitch is the byte distance between FreeType's rows and may exceed the width in bytes,
      // so it cannot be replaced by a computed one. Bit 7 is the leftmost pixel on both sides.
      if (g->bitmap.buffer[int(y) * g->bitmap.pitch + int(x >> 3)] & (0x80 >> (x & 7)))
        cell[size_t(cy * rb + (cx >> 3))] |= uint8_t(0x80 >> (cx & 7));
    }
  return cell;
}

// Dots are keyed by font number, faces by cell size and tag, and chains by cell size and a 0 or 1
// for CJK. A chain lists face tags in the order they are tried.
struct Manifest {
  struct Dot {
    std::string path;
    int ppem, baseline, width;
  };
  struct Face {
    std::string path;
    int ppem, baseline;
    bool centre;
  };
  std::map<int, Dot> dots;
  std::map<std::pair<int, std::string>, Face> faces;
  std::map<std::pair<int, int>, std::vector<std::string>> chains;
};

// Fields are separated by white space, so a path in the manifest must not contain any. Lines of
// another kind are passed over, and a missing manifest gives empty maps, which the size check in
// the first font test catches.
Manifest ReadManifest() {
  Manifest m;
  std::ifstream in(kGenerated + "/fontgen-manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "dot") {
      int font;
      Manifest::Dot d;
      ls >> font >> d.path >> d.ppem >> d.baseline >> d.width;
      m.dots[font] = d;
    } else if (kind == "face") {
      int size, centre;
      std::string tag;
      Manifest::Face f;
      ls >> size >> tag >> f.path >> f.ppem >> f.baseline >> centre;
      f.centre = centre != 0;
      m.faces[{size, tag}] = f;
    } else if (kind == "chain") {
      int size, cjk;
      ls >> size >> cjk;
      std::string tag;
      while (ls >> tag) m.chains[{size, cjk}].push_back(tag);
    }
  }
  return m;
}

// Opens each font path once and owns the faces, so a caller must not free what Get returns or use
// it after this object is gone. Sharing a face between sizes works because FreeTypeCell sets the
// pixel size on each call.
class FreeTypeFaces {
 public:
  FreeTypeFaces() { FT_Init_FreeType(&lib_); }
  ~FreeTypeFaces() {
    // Faces go before the library, since closing the library destroys the faces that still belong
    // to it.
    for (auto& [p, f] : faces_) FT_Done_Face(f);
    FT_Done_FreeType(lib_);
  }
  FT_Face Get(const std::string& path) {
    auto it = faces_.find(path);
    if (it != faces_.end()) return it->second;
    FT_Face f = nullptr;
    FT_New_Face(lib_, path.c_str(), 0, &f);
    // A failed open is stored as null too, so the path is not tried again.
    return faces_[path] = f;
  }

 private:
  FT_Library lib_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

TEST_F(DotFonts, WestfontGlyphsAreFreeTypeMonoRenderings) {
  Manifest m = ReadManifest();
  ASSERT_EQ(m.dots.size(), 12u);
  FreeTypeFaces ft;
  std::vector<uint8_t> file = ReadAll(kGenerated + "/westfont.dot");
  for (auto& [font, d] : m.dots) {
    FT_Face f = ft.Get(d.path);
    ASSERT_NE(f, nullptr);
    // The low two bits of the font number choose the cell height, so fonts 1, 5 and 9 share one.
    int h = kDotCellHeights[font & 3], b = (d.width + 7) / 8;
    uint32_t offset;
    // The file starts with twelve 4-byte offsets, 48 bytes in all, followed by one width byte for
    // each font.
    std::memcpy(&offset, &file[size_t(font) * 4], 4);
    EXPECT_EQ(file[48 + size_t(font)], d.width);
    for (uint32_t c = 32; c < 127; ++c) {
      int adv = 0;
      std::vector<uint8_t> want = FreeTypeCell(f, d.ppem, c, d.width, h, d.baseline, false, &adv);
      const uint8_t* got;
      if (font < 4) {
        // The first four fonts hold bare cells indexed by the character code itself, so the count
        // starts at code 0, not at the space.
        got = &file[offset + c * uint32_t(h * b)];
      } else {
        // The other fonts start at the space and put two bytes before each cell, the first being
        // the advance. With 16 rows of 2 bytes a record is 34 bytes, so 'A' (65) lies 33 * 34 =
        // 1122 bytes in.
        const uint8_t* rec = &file[offset + (c - 32) * uint32_t(2 + h * b)];
        // The stored advance is capped at the cell width, so a wider glyph moves the pen by one
        // cell at most.
        EXPECT_EQ(rec[0], std::min(adv, d.width)) << font << " " << char(c);
        got = rec + 2;
      }
      ASSERT_EQ(std::vector<uint8_t>(got, got + h * b), want) << "font " << font << " char " << char(c);
    }
  }
}

TEST_F(DotFonts, UnifontGlyphsAreFreeTypeMonoRenderings) {
  Manifest m = ReadManifest();
  FreeTypeFaces ft;
  auto isCjk = [](uint32_t u) {
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFFEF);
  };
  for (int s : kDotCellHeights) {
    std::vector<uint8_t> file = ReadAll(kGenerated + "/unifont." + std::to_string(s));
    int rb = (s + 7) >> 3;
    ASSERT_EQ(file.size(), size_t(kUniGlyphCount) * size_t(s * rb));
    // The fixed samples sit at the ends of the table and on both sides of the gap at 1020; the
    // loop below spreads the rest evenly.
    std::vector<int> samples = {0, 0x69 /* U+00E9 */, 1019, 1020, 27496};
    for (int n = 7; n < kUniGlyphCount; n += 211) samples.push_back(n);
    for (int n : samples) {
      // Turns a glyph number back into a two-byte code with 223 trail bytes from 0x21 for each
      // lead byte. Glyph 0 has idx 95, code 0x80 0x80. Glyph 1019 is the last under lead 0x84;
      // adding 669, three whole leads, takes 1020 to idx 1784 = 8 * 223, code 0x88 0x21.
      int idx = n + 95 + (n >= 1020 ? 669 : 0);
      uint16_t u = InternalCodeToUnicode(uint32_t(((0x80 + idx / 223) << 8) | (0x21 + idx % 223)));
      std::vector<uint8_t> want(size_t(s * rb), 0);
      for (const std::string& tag : m.chains[{s, isCjk(u) ? 1 : 0}]) {
        const Manifest::Face& face = m.faces[{s, tag}];
        FT_Face f = ft.Get(face.path);
        // The first face in the chain that has the character wins, so the order of tags matters.
        // If none has it, the expected glyph stays blank.
        if (!FT_Get_Char_Index(f, u)) continue;
        want = FreeTypeCell(f, face.ppem, u, s, s, face.baseline, face.centre);
        break;
      }
      const uint8_t* got = &file[size_t(n) * size_t(s * rb)];
      ASSERT_EQ(std::vector<uint8_t>(got, got + s * rb), want) << "size " << s << " glyph " << n << " U+" << std::hex << u;
    }
  }
  // The ideograph U+4E2D has ink in every size.
  for (int s : kDotCellHeights) {
    // Trail 0x21 under lead 0xA1 is U+4E00, so adding 0x2D reaches U+4E2D.
    const uint8_t* g = ReadUniGlyph(UniGlyphNumber(0xA1, 0x21 + 0x2D), s);
    ASSERT_NE(g, nullptr);
    int ink = 0;
    for (int i = 0; i < s * ((s + 7) >> 3); ++i) ink += __builtin_popcount(g[i]);
    EXPECT_GT(ink, s) << s;
  }
}

TEST_F(DotFonts, UnifontSizeChoice) {
  // The choice is not simply the nearest size: 14 goes up to 16 although 13 is closer. The
  // midpoints 18 and 22 also go up, 21 goes down to 20, and 30 stops at the largest file.
  EXPECT_EQ(ChooseUniFontSize(14), 16);
  EXPECT_EQ(ChooseUniFontSize(13), 13);
  EXPECT_EQ(ChooseUniFontSize(30), 24);
  EXPECT_EQ(ChooseUniFontSize(18), 20);
  EXPECT_EQ(ChooseUniFontSize(21), 20);
  EXPECT_EQ(ChooseUniFontSize(22), 24);
  EXPECT_EQ(UniFontLargestSize(), 24);
  EXPECT_EQ(ReadUniGlyph(27497, 16), nullptr);
  EXPECT_EQ(ReadUniGlyph(-1, 16), nullptr);
  EXPECT_NE(ReadUniGlyph(100, 30), nullptr);  // scaled from the 24-pixel file
  EXPECT_EQ(UniGlyphNumber(0x80, 0x80), 0);
  EXPECT_EQ(UniGlyphNumber(0x88, 0x21), 1020);
  EXPECT_EQ(UniGlyphNumber(0xFE, 0xC3), 27496);
}

TEST_F(DotFonts, TextWidths) {
  auto w = [](const char* s, uint32_t sel = 1, const int32_t* tabs = nullptr) {
    return GetDotTextWidth(reinterpret_cast<const uint8_t*>(s), sel, tabs);
  };
  int fixed = w("a", 1);  // fixed pitch, cell 16
  EXPECT_GT(fixed, 0);
  // The width of a text is that of its widest line, wherever that line stands.
  EXPECT_EQ(w("ab\na"), 2 * fixed);
  EXPECT_EQ(w("a\nabc\nab"), 3 * fixed);
  EXPECT_EQ(w("\x80\xB0", 0), 7);
  EXPECT_EQ(w("\xA0\x80", 0), 6);
  EXPECT_EQ(w("\xA1\x21", 2), 20);
  // An ampersand marks the next character and takes no room, and a doubled one counts as a single
  // character. With kDotMnemonicsOff it is measured like other characters.
  EXPECT_EQ(w("&x"), w("x"));
  EXPECT_EQ(w("&&"), w("&", 1 | kDotMnemonicsOff));
  EXPECT_EQ(w("&x", 1 | kDotMnemonicsOff), 2 * fixed);
  EXPECT_EQ(w("\xA1"), 0);  // a lead byte before the end ends the text
  EXPECT_EQ(GetDotTextWidth(nullptr, 1, nullptr), 0);
  EXPECT_EQ(NextTabStop(5, 16, nullptr), 16);
  const int32_t tabs[] = {4, 12, 0};
  // The result is the first stop beyond the position, so 4 is passed over for 12, and a 0 closes
  // the list. A list that begins with -1 gives the same 16 as no list.
  EXPECT_EQ(NextTabStop(5, 16, tabs), 12);
  const int32_t stop[] = {-1, 0};
  EXPECT_EQ(NextTabStop(5, 16, stop), 16);
}

// A device that records the bitmaps handed to it.
struct RecordingDC : DeviceCONTEXT {
  struct Call {
    int x, y, mode;
    uint32_t colour;
    int width, height;
    std::vector<uint8_t> rows;
  };
  std::vector<Call> calls;
  RecordingDC() {
    // The cast holds because this function is installed only by the RecordingDC constructor. The
    // rows are copied out, so a record stays valid once the drawing code gives up its buffer.
    PutMonoBitmap = [](DeviceINFO* d, int x, int y, const MonoBAND* b, int mode, uint32_t colour) {
      auto* self = static_cast<RecordingDC*>(d);
      size_t n = size_t((b->width + 7) / 8) * size_t(b->height);
      self->calls.push_back({x, y, mode, colour, b->width, b->height, {b->Rows(), b->Rows() + n}});
    };
  }
};

TEST_F(DotFonts, DrawingAndAlignment) {
  RecordingDC dc;
  dc.deviceOriginX = 100;
  dc.deviceOriginY = 50;
  const uint8_t* text = reinterpret_cast<const uint8_t*>("ab\ncd");
  DrawDotText(&dc, 10, 20, text, 5, 3, 0x123456, nullptr);
  ASSERT_EQ(dc.calls.size(), 2u);
  // The device origin is added to the position: 100 + 10 and 50 + 20. Lines are 24 apart although
  // the cells are 16 high.
  EXPECT_EQ(dc.calls[0].x, 110);
  EXPECT_EQ(dc.calls[0].y, 70);
  EXPECT_EQ(dc.calls[1].y, 70 + 24);
  EXPECT_EQ(dc.calls[0].height, 16);
  EXPECT_EQ(dc.calls[0].colour, 0x123456u);
  int w = GetDotTextWidth(reinterpret_cast<const uint8_t*>("ab"), 5, nullptr);
  dc.calls.clear();
  DrawDotText(&dc, 10, 20, text, 5, 3 | kDotAlignCentreX | kDotAlignCentreY, 0, nullptr);
  EXPECT_EQ(dc.calls[0].x, 110 - w / 2);
  // The height centred on is one line step plus the last cell, 24 + 16 = 40, so the text starts 20
  // higher. Horizontally, the first line moves by half its own width.
  EXPECT_EQ(dc.calls[0].y, 70 - (16 + 24) / 2);
  // Disabled text on a colour device: white, then grey one pixel up and left.
  dc.calls.clear();
  DrawDotText(&dc, 0, 0, text, 5, 3, kDotDisabledColour, nullptr);
  // Both passes of one line come before the next line, which is why the first two calls differ by
  // a single pixel and not by a line step.
  ASSERT_EQ(dc.calls.size(), 4u);
  EXPECT_EQ(dc.calls[0].colour, 0xFFFFFFu);
  EXPECT_EQ(dc.calls[1].colour, 0x808080u);
  EXPECT_EQ(dc.calls[1].x, dc.calls[0].x - 1);
  EXPECT_EQ(dc.calls[1].y, dc.calls[0].y - 1);
  dc.calls.clear();
  dc.bitsPerPixel = 1;
  DrawDotText(&dc, 0, 0, reinterpret_cast<const uint8_t*>("a"), 5, 6, kDotDisabledColour, nullptr);
  ASSERT_EQ(dc.calls.size(), 1u);
  EXPECT_EQ(dc.calls[0].mode, 6);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST_F(DotFonts, MnemonicUnderlinesAndTurns) {
  RecordingDC dc;
  DrawDotText(&dc, 0, 0, reinterpret_cast<const uint8_t*>("&_"), 1 | 0, 3, 0, nullptr);  // fixed 16
  ASSERT_EQ(dc.calls.size(), 1u);
  // This refers into dc.calls, so it must not be used after the clear below.
  const auto& c = dc.calls[0];
  int rb = (c.width + 7) / 8;
  // Row h - 2 = 14 is set across the whole advance.
  for (int x = 0; x < c.width; ++x) EXPECT_TRUE(c.rows[size_t(14 * rb + x / 8)] & (0x80 >> (x % 8))) << x;
  dc.calls.clear();
  // The value at bit 20 turns the line on its side: the 16-pixel cell height becomes the bitmap's
  // width and the text width its height.
  DrawDotText(&dc, 0, 0, reinterpret_cast<const uint8_t*>("ab"), 5 | (1 << 20), 3, 0, nullptr);
  ASSERT_EQ(dc.calls.size(), 1u);
  EXPECT_EQ(dc.calls[0].width, 16);
  EXPECT_EQ(dc.calls[0].height, GetDotTextWidth(reinterpret_cast<const uint8_t*>("ab"), 5, nullptr));
}

TEST_F(DotFonts, OverlongLabelIsCutToTheRoom) {
  RecordingDC dc;
  std::string text;
  // Uncut, 40000 ideographs of 24 pixels would make rows of 120000 bytes, 2,880,000 bytes over 24
  // rows.
  for (int i = 0; i < 40000; ++i) text += "\xA1\x21";
  DrawDotText(&dc, 0, 0, reinterpret_cast<const uint8_t*>(text.c_str()), 3, 3, 0, nullptr);
  ASSERT_EQ(dc.calls.size(), 1u);
  EXPECT_GT(dc.calls[0].width, 0);
  EXPECT_LE(size_t((dc.calls[0].width + 7) / 8) * 24, size_t(kWorkArenaBytes));
  EXPECT_EQ(dc.calls[0].width % 24, 0);
  // A small output room cuts at a whole character.
  std::vector<uint8_t> out(sizeof(MonoBAND) + 16 * 4);
  size_t used = RenderDotTextLine(&dc, out.data(), out.size(), reinterpret_cast<const uint8_t*>(text.c_str()),
                                  text.size(), 1, 0, nullptr);
  ASSERT_GT(used, 0u);
  EXPECT_LE(used, out.size());
  EXPECT_EQ(reinterpret_cast<MonoBAND*>(out.data())->width, 32);  // two 16-pixel ideographs
}

class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cv_fonts_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    g_fontDir = dir_.string();
    SetFontFileNameHook(InDir);
  }
  void TearDown() override {
    FreeDotFonts();
    CloseUniFonts();
    FreeCjkVariants();
    SetFontFileNameHook(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FontFiles, MissingOrDamagedWestfontFailsStartUp) {
  // Cleared first so that the message compared below must come from this load.
  g_engineStatus.message = nullptr;
  EXPECT_EQ(LoadDotFonts(), 0);
  EXPECT_STREQ(g_engineStatus.message, "Unable to open file WESTFONT.DOT !");
  // A font offset past the end of the file.
  std::vector<uint8_t> f(64, 0);
  for (int i = 0; i < 12; ++i) {
    f[size_t(i) * 4] = 64;
    f[48 + size_t(i)] = 8;
  }
  // Sets the second byte of font 5's offset, turning 64 into 0x4040 = 16448 in a file of 64 bytes.
  f[4 * 5 + 1] = 0x40;
  WriteAll(InDir("westfont.dot"), f);
  EXPECT_EQ(LoadDotFonts(), 0);
  EXPECT_STREQ(g_engineStatus.message, "Illegal font file WESTFONT.DOT !");
  EXPECT_FALSE(DotFontsLoaded());
}

// Builds a variant file of little-endian 16-bit words: one item per code from 0x4E00, mapped to
// itself unless overridden, then the lists. The codes in items must lie within the table, as they
// index it directly.
std::vector<uint8_t> VariantTable(std::map<uint16_t, uint16_t> items, std::vector<uint16_t> lists) {
  std::vector<uint16_t> all(kVariantItemCount);
  for (int i = 0; i < kVariantItemCount; ++i) all[size_t(i)] = uint16_t(0x4E00 + i);
  for (auto [code, v] : items) all[size_t(code - 0x4E00)] = v;
  all.insert(all.end(), lists.begin(), lists.end());
  std::vector<uint8_t> b;
  for (uint16_t w : all) b.push_back(uint8_t(w)), b.push_back(uint8_t(w >> 8));
  return b;
}

TEST_F(FontFiles, CjkVariants) {
  // An item holds either a replacement code or, when small, an index into the lists. List entries
  // are distances from 0x4E00, and 0x8000 marks the last. So 0x5E72 starts at index 0 and yields
  // three codes, while 0x4E01 starts at index 3, where the entry has no end mark.
  WriteAll(InDir("simchi.trs"),
           VariantTable({{0x4E7E, 0x5E72}, {0x5E72, 0}, {0x4E00, 9999}, {0x4E01, 3}},
                        {0x5E72 - 0x4E00, 0x4E7E - 0x4E00, 0x8000 | (0x69A6 - 0x4E00), 0x0001}));
  uint16_t list[8];
  EXPECT_EQ(MapCjkVariant(0x4E7E, 0x10, list, 8), 0x5E72);
  EXPECT_EQ(list[0], 0x5E72);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(MapCjkVariant(0x5E72, 0x10, list, 8), 0x5E72);
  EXPECT_EQ(std::vector<uint16_t>(list, list + 4), (std::vector<uint16_t>{0x5E72, 0x4E7E, 0x69A6, 0}));
  // The capacity counts the closing 0, so three places hold two codes.
  EXPECT_EQ(MapCjkVariant(0x5E72, 0x10, list, 3), 0x5E72);  // capacity honoured
  EXPECT_EQ(std::vector<uint16_t>(list, list + 3), (std::vector<uint16_t>{0x5E72, 0x4E7E, 0}));
  EXPECT_EQ(MapCjkVariant(0x4E00, 0x10, list, 8), 0x4E00);  // list index past the file
  EXPECT_EQ(MapCjkVariant(0x4E01, 0x10, list, 8), 0x4E00 + 1);  // unterminated list ends at the file end
  EXPECT_EQ(MapCjkVariant(0x3000, 0x10, list, 8), 0x3000);
  // A missing table leaves codes unmapped.
  EXPECT_EQ(MapCjkVariant(0x4E7E, 0x20, list, 8), 0x4E7E);
  EXPECT_EQ(list[0], 0x4E7E);
  // A table shorter than its items is no table.
  WriteAll(InDir("japkanji.trs"), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(MapCjkVariant(0x4E7E, 0x30, nullptr, 0), 0x4E7E);
}

TEST(DotFontBits, OrBlitStaysInsideTheRow) {
  uint8_t dst[2 * 2] = {};
  const uint8_t src[2] = {0xFF, 0xFF};
  // Eight pixels placed at 12 would reach 19, but a row has 16, so just the last four are set.
  OrBlitMonoRows(12, 1, dst, 2, src, 8, 1);
  EXPECT_EQ(dst[1], 0x0F);
  EXPECT_EQ(dst[2], 0);  // nothing spilled into the next row
  OrBlitMonoRows(0, 1, dst, 2, src, 0, 1);
  uint8_t row[2] = {};
  // Both ends are included: bits 3 to 9 are five in the first byte and two in the second. Read as
  // a length, 9 would have given 0xF0 in the second.
  SetMonoBitRun(row, 3, 9);
  EXPECT_EQ(row[0], 0x1F);
  EXPECT_EQ(row[1], 0xC0);
}

}  // namespace
