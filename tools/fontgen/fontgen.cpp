// Makes the program's own bitmap font files and CJK variant tables from free fonts:
//   westfont.dot        Latin label fonts (fixed pitch and two proportional styles, 4 sizes)
//   unifont.13/16/20/24 one square glyph per internal double-byte code
//   westfont.vct        the vector font directory: Latin faces and the symbol face
//   spc.vct             the enclosed numbers of the private use area
//   simchi.trs, tradchi.trs, japkanji.trs, korhanja.trs   variant tables
//   fontgen-manifest.txt  how each glyph was rendered, for the tests
// Bitmap glyphs are FreeType's monochrome renderings; vector glyphs the fonts' own outlines.
//
// fontgen OUTDIR MONO SANS SANS_BOLD WESTERN CJK UNIFONT16 SERIF SERIF_BOLD [UNIHAN_VARIANTS]

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gdi/charcode.h"
#include "tools/fontgen/vectorfonts.h"

namespace {

constexpr int kCellSizes[4] = {13, 16, 20, 24};
constexpr int kUniGlyphCount = 27497;
constexpr int kVariantItems = 0x9FA5 - 0x4E00 + 1;

FT_Library g_ft;
std::ofstream g_manifest;

struct FACE {
  std::string tag;
  std::string path;
  FT_Face face = nullptr;
};

FT_Face Open(const std::string& path) {
  FT_Face f = nullptr;
  if (FT_New_Face(g_ft, path.c_str(), 0, &f) != 0) {
    std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return f;
}

// The largest pixel size whose ascent and descent fit the cell; returns the baseline row.
int FitToCell(FT_Face f, int cell, int* ppem) {
  for (int p = cell; p > 4; --p) {
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(p));
    int asc = int((f->size->metrics.ascender + 63) >> 6);
    int desc = int((-f->size->metrics.descender + 63) >> 6);
    if (asc + desc <= cell) {
      *ppem = p;
      return asc;
    }
  }
  *ppem = 5;
  FT_Set_Pixel_Sizes(f, 0, 5);
  return int((f->size->metrics.ascender + 63) >> 6);
}

struct RENDERED {
  int advance = 0;
  bool present = false;
};

// Renders one character into a 1-bpp cell (rows top down, `row_bytes` each) with its origin at
// (x0 + bitmap left, baseline).
RENDERED Render(FT_Face f, uint32_t code, uint8_t* cell, int row_bytes, int width, int height,
                int baseline, bool centre) {
  RENDERED r;
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (gi == 0) return r;
  if (FT_Load_Glyph(f, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return r;
  r.present = true;
  FT_GlyphSlot g = f->glyph;
  r.advance = int((g->advance.x + 32) >> 6);
  int x0 = g->bitmap_left + (centre && r.advance < width ? (width - r.advance) / 2 : 0);
  int y0 = baseline - g->bitmap_top;
  const FT_Bitmap& bm = g->bitmap;
  for (unsigned y = 0; y < bm.rows; ++y) {
    int cy = y0 + int(y);
    if (cy < 0 || cy >= height) continue;
    const uint8_t* src = bm.buffer + int(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; ++x) {
      int cx = x0 + int(x);
      if (cx < 0 || cx >= width) continue;
      if (src[x >> 3] & (0x80 >> (x & 7))) cell[cy * row_bytes + (cx >> 3)] |= uint8_t(0x80 >> (cx & 7));
    }
  }
  return r;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// westfont.dot: 12 fonts (style x 4 + size class), offsets at 0, width bytes at 48.
std::vector<uint8_t> MakeDotFonts(FT_Face styles[3], const std::string paths[3]) {
  std::vector<uint8_t> file(64, 0);
  for (int style = 0; style < 3; ++style) {
    FT_Face f = styles[style];
    for (int sc = 0; sc < 4; ++sc) {
      int h = kCellSizes[sc];
      int font = style * 4 + sc;
      int ppem = 0;
      int baseline = FitToCell(f, h, &ppem);
      // Width: the fixed pitch, or the widest advance of a proportional font.
      int width = 0;
      for (uint32_t c = 32; c < 127; ++c) {
        FT_UInt gi = FT_Get_Char_Index(f, c);
        if (gi && FT_Load_Glyph(f, gi, FT_LOAD_TARGET_MONO) == 0)
          width = std::max(width, int((f->glyph->advance.x + 32) >> 6));
      }
      width = std::clamp(width, 1, 255);
      int b = (width + 7) / 8;
      Put32(file, size_t(font) * 4, uint32_t(file.size()));
      file[48 + font] = uint8_t(width);
      g_manifest << "dot " << font << ' ' << paths[style] << ' ' << ppem << ' ' << baseline << ' ' << width << '\n';
      if (style == 0) {
        for (uint32_t c = 0; c < 128; ++c) {
          std::vector<uint8_t> cell(size_t(h * b), 0);
          if (c >= 32 && c < 127) Render(f, c, cell.data(), b, width, h, baseline, false);
          file.insert(file.end(), cell.begin(), cell.end());
        }
      } else {
        for (uint32_t c = 32; c < 128; ++c) {
          std::vector<uint8_t> rec(size_t(2 + h * b), 0);
          RENDERED r;
          if (c < 127) r = Render(f, c, rec.data() + 2, b, width, h, baseline, false);
          rec[0] = uint8_t(std::clamp(r.present ? r.advance : width / 2, 0, width));
          file.insert(file.end(), rec.begin(), rec.end());
        }
      }
    }
  }
  return file;
}

bool IsCjk(uint32_t u) {
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

// The 16-bit code of unifont glyph n: lead rows 0x85..0x87 take no room.
uint16_t UniGlyphUnit(int n) {
  int idx = n + 95 + (n >= 1020 ? 669 : 0);
  uint32_t pair = uint32_t(((0x80 + idx / 223) << 8) | (0x21 + idx % 223));
  return InternalCodeToUnicode(pair);
}

struct CHAIN_FACE {
  std::string tag;
  std::string path;
  FT_Face face;
  int ppem;
  int baseline;
  bool centre;
};

std::vector<uint8_t> MakeUniFont(int s, const std::vector<CHAIN_FACE>& latin, const std::vector<CHAIN_FACE>& cjk) {
  int rb = (s + 7) >> 3;
  std::vector<uint8_t> file(size_t(kUniGlyphCount) * size_t(s * rb), 0);
  for (const auto* chain : {&latin, &cjk}) {
    g_manifest << "chain " << s << ' ' << (chain == &cjk ? 1 : 0);
    for (const CHAIN_FACE& c : *chain) g_manifest << ' ' << c.tag;
    g_manifest << '\n';
    for (const CHAIN_FACE& c : *chain)
      g_manifest << "face " << s << ' ' << c.tag << ' ' << c.path << ' ' << c.ppem << ' ' << c.baseline << ' '
                 << (c.centre ? 1 : 0) << '\n';
  }
  for (int n = 0; n < kUniGlyphCount; ++n) {
    uint16_t u = UniGlyphUnit(n);
    uint8_t* cell = file.data() + size_t(n) * size_t(s * rb);
    for (const CHAIN_FACE& c : IsCjk(u) ? cjk : latin) {
      if (!FT_Get_Char_Index(c.face, u)) continue;
      FT_Set_Pixel_Sizes(c.face, 0, FT_UInt(c.ppem));
      if (Render(c.face, u, cell, rb, s, s, c.baseline, c.centre).present) break;
    }
  }
  return file;
}

// Variant table: items for U+4E00..U+9FA5, then lists (low 15 bits code - 0x4E00, bit 15 last).
std::vector<uint8_t> MakeVariantTable(const std::map<uint32_t, std::vector<uint32_t>>& variants) {
  std::vector<uint16_t> items(kVariantItems), lists;
  for (int i = 0; i < kVariantItems; ++i) {
    uint32_t code = 0x4E00 + uint32_t(i);
    items[size_t(i)] = uint16_t(code);
    auto it = variants.find(code);
    if (it == variants.end() || it->second.empty()) continue;
    const auto& v = it->second;
    if (v.size() == 1 || lists.size() + v.size() >= 0x4E00) {
      items[size_t(i)] = uint16_t(v[0]);
      continue;
    }
    items[size_t(i)] = uint16_t(lists.size());
    for (size_t k = 0; k < v.size(); ++k)
      lists.push_back(uint16_t((v[k] - 0x4E00) | (k + 1 == v.size() ? 0x8000 : 0)));
  }
  std::vector<uint8_t> out;
  for (const auto* part : {&items, &lists})
    for (uint16_t w : *part) {
      out.push_back(uint8_t(w));
      out.push_back(uint8_t(w >> 8));
    }
  return out;
}

// kSimplifiedVariant / kTraditionalVariant of Unihan, kept to codes the table can hold.
std::map<uint32_t, std::vector<uint32_t>> ReadVariants(const std::string& path, const std::string& field) {
  std::map<uint32_t, std::vector<uint32_t>> m;
  std::ifstream in(path);
  std::string line;
  auto inRange = [](uint32_t c) { return c >= 0x4E00 && c <= 0x9FA5; };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, key, value;
    if (!(ls >> code >> key) || key != field || code.size() < 3) continue;
    uint32_t c = uint32_t(std::strtoul(code.c_str() + 2, nullptr, 16));
    if (!inRange(c)) continue;
    while (ls >> value) {
      if (value.rfind("U+", 0) != 0) continue;
      uint32_t v = uint32_t(std::strtoul(value.c_str() + 2, nullptr, 16));
      if (inRange(v) && std::find(m[c].begin(), m[c].end(), v) == m[c].end()) m[c].push_back(v);
    }
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 11) {
    std::fprintf(stderr,
                 "usage: fontgen OUTDIR MONO SANS SANS_BOLD WESTERN CJK UNIFONT16 SERIF SERIF_BOLD CFF_SANS "
                 "[UNIHAN_VARIANTS]\n");
    return 2;
  }
  std::string out = argv[1];
  if (FT_Init_FreeType(&g_ft) != 0) return 1;
  g_manifest.open(out + "/fontgen-manifest.txt");

  std::string dotPaths[3] = {argv[2], argv[3], argv[4]};
  FT_Face dotFaces[3] = {Open(argv[2]), Open(argv[3]), Open(argv[4])};
  if (!Write(out + "/westfont.dot", MakeDotFonts(dotFaces, dotPaths))) return 1;

  FT_Face western = Open(argv[5]), cjk = Open(argv[6]), uni16 = Open(argv[7]);
  for (int s : kCellSizes) {
    int wp = 0, wb = FitToCell(western, s, &wp);
    // CJK faces fill the square: the pixel size is the cell, the baseline at 7/8 of it.
    int cb = (s * 7 + 4) / 8;
    std::vector<CHAIN_FACE> latin, square;
    CHAIN_FACE w{"western", argv[5], western, wp, wb, false};
    CHAIN_FACE c{"cjk", argv[6], cjk, s, cb, true};
    // Unifont is a 16-pixel design; other cells take it scaled.
    CHAIN_FACE u{"unifont", argv[7], uni16, s, (s * 14 + 8) / 16, false};
    if (s == 16) {
      latin = {u, w, c};
      square = {u, c, w};
    } else {
      latin = {w, c, u};
      square = {c, w, u};
    }
    if (!Write(out + "/unifont." + std::to_string(s), MakeUniFont(s, latin, square))) return 1;
  }

  const std::vector<VECTOR_SOURCE> vectorFaces = {{"Liberation Sans", argv[3]},       {"Liberation Sans Bold", argv[4]},
                                                  {"Liberation Serif", argv[8]},      {"Liberation Serif Bold", argv[9]},
                                                  {"Liberation Mono", argv[2]},       {"DejaVu Sans", argv[5]},
                                                  {"Nimbus Sans", argv[10]}};
  if (!WriteVectorFonts(g_ft, out, vectorFaces, {"Symbols", argv[5]}, {"WenQuanYi Zen Hei", argv[6]}, g_manifest))
    return 1;

  std::string unihan = argc > 11 ? argv[11] : "";
  std::map<uint32_t, std::vector<uint32_t>> none;
  auto simp = unihan.empty() ? none : ReadVariants(unihan, "kSimplifiedVariant");
  auto trad = unihan.empty() ? none : ReadVariants(unihan, "kTraditionalVariant");
  if (!Write(out + "/simchi.trs", MakeVariantTable(simp)) || !Write(out + "/tradchi.trs", MakeVariantTable(trad)) ||
      !Write(out + "/japkanji.trs", MakeVariantTable(none)) || !Write(out + "/korhanja.trs", MakeVariantTable(none)))
    return 1;
  g_manifest << "variants " << simp.size() << ' ' << trad.size() << '\n';
  return 0;
}
