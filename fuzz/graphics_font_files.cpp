// The font file readers on arbitrary bytes: "westfont.dot", a "unifont.NN" file, a ".trs"
// variant table, "westfont.vct", a VCT3 file, and one glyph's data for the outline decoder. The first input byte picks the file the rest
// stands for; damaged files are refused, never a crash or a read outside what was read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gdi/dotfont.h"
#include "graphics/core/glyphraster.h"
#include "graphics/gdi/glyphoutline.h"
#include "graphics/gdi/vectorfont.h"
#include "graphics/core/workarena.h"

namespace {

std::string g_dir;

std::string InDir(const char* name) { return g_dir + "/" + name; }

GlyphOUTLINE g_outline;

// The glyph read last, decoded upright, enlarged (byte contours smoothed), hinted, turned and
// reversed.
void DecodeLastGlyph() {
  const GlyphDATA& g = LastGlyphData();
  std::vector<uint8_t> data(g.bytes, g.bytes + g.length);
  ScrambleGlyph(data.data(), data.size(), g.entry);
  GlyphDECODING dec;
  dec.library = ComponentLibrary(&dec.librarySize, &dec.libraryComponents);
  static constexpr int32_t kMatrices[4][4] = {
      {0x10000, 0, 0, -0x10000}, {0x40000, 0, 0, -0x40000}, {0, 0x3000, 0x3000, 0}, {0x9000, 0x2000, -0x1000, -0x9000}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) dec.matrix[k] = kMatrices[i][k];
    dec.hinting = i >= 2;
    dec.reverseContours = i == 3;
    TextOutlineMETRICS m;
    if (DecodeGlyphData(&g_outline, data.data(), data.size(), g.TypeByte(), dec, &m) > 0 && i < 2) {
      // The outline rasterized as drawn: a fill, and a stroke and sweep over a clearing fill.
      static uint8_t bits[64 * 96];
      static const GlyphLAYER kFill[2] = {{kPassFill, 0, 0, 0, 0}, {kLayerListEnd, 0, 0, 0, 0}};
      static const GlyphLAYER kEffects[3] = {{kPassSweep | kPassStroke, 700, -300, 3, 2},
                                             {kPassFill | kPassFillClears, 0, 0, 0, 0},
                                             {kLayerListEnd, 0, 0, 0, 0}};
      for (int k = 0; k < g_outline.count; ++k) {
        g_outline.points[size_t(k)].x = g_outline.points[size_t(k)].x / 16 - m.minX / 16 + 128;
        g_outline.points[size_t(k)].y = g_outline.points[size_t(k)].y / 16 - m.minY / 16 + 128;
      }
      RasterizeGlyphLayers(bits, 64, 0, 96, g_outline.points.data(), g_outline.types.data(), g_outline.count,
                           i == 0 ? 0u : kGlyphRasterWinding, i == 0 ? kFill : kEffects);
    }
  }
}

void Write(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InDir(name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void RemoveAll() {
  for (const char* n : {"westfont.dot", "unifont.16", "simchi.trs", "westfont.vct", "spc.vct", "cjk.vct"}) unlink(InDir(n).c_str());
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) {
    char templ[] = "/tmp/cv-fontfuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    g_dir = templ;
    std::atexit(RemoveAll);
    SetFontFileNameHook(InDir);
    InitWorkArena(kWorkArenaBytes);
  }
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 6;
  ++data;
  --size;
  if (kind == 0) {
    Write("westfont.dot", data, size);
    if (LoadDotFonts()) {
      uint8_t text[200];
      size_t n = 0;
      for (int c = 0x20; c < 0x7F; ++c) text[n++] = uint8_t(c);
      text[n++] = '&';
      text[n++] = 'x';
      text[n] = 0;
      std::vector<uint8_t> out(64 * 1024);
      for (uint32_t selector = 0; selector < kDotFontCount; ++selector) {
        GetDotTextWidth(text, selector, nullptr);
        RenderDotTextLine(nullptr, out.data(), out.size(), text, n, selector, 0, nullptr);
        RenderDotTextLine(nullptr, out.data(), out.size(), text, n, selector | 0x300000, 1, nullptr);
      }
      FreeDotFonts();
    }
    CloseUniFonts();
  } else if (kind == 1) {
    Write("unifont.16", data, size);
    RegisterUniFont("unifont.16", 16);
    for (int glyph : {0, 1, 100, kUniGlyphCount - 1, kUniGlyphCount, -1})
      for (int wanted : {16, 24, 13}) ReadUniGlyph(glyph, wanted);
    if (size >= 4) ReadUniGlyph(int(data[0] | data[1] << 8), 16 + (data[2] & 7));
    CloseUniFonts();
  } else if (kind == 3) {
    Write("westfont.vct", data, size);
    if (LoadVectorFontDirectory()) {
      TextATTRIBUTES a;
      a.charWidth = 256;
      int count = 0;
      const FontFileENTRY* index = VectorFaceIndex(&count);
      for (int f = 0; f < count; ++f) {
        a.fontStyle = index[f].fontId;
        for (uint32_t code : {32u, 65u, 86u, 0xE9u, 0x3A9u, 0x416u, 7680u, 8191u, 0x2100u, 0x23F2u, 0x27FFu}) {
          if (ReadWesternGlyph(index[f].record, code)) DecodeLastGlyph();
          int flags = 0;
          GetGlyphOutline(&g_outline, code, &a, nullptr, &flags, 0, 0);
          GetCharAdvance(code, &a);
          GetKerningPair('A', code, &a);
        }
      }
    }
    FreeVectorFontDirectory();
  } else if (kind == 4) {
    // A CJK file (its component library is read when it opens) and a symbol file; each is
    // asked for its first and last codes, the code past the last and a few inside.
    Write("cjk.vct", data, size);
    VectorFontFILE file;
    if (OpenVectorFontFile("cjk.vct", &file) >= 0) {
      for (int set = 0; set <= 5; ++set) {
        SetCurrentGlyphSet(set);
        for (uint32_t code : {file.firstCode, file.lastCode, file.lastCode + 1, file.firstCode + 1, 0x4E00u, 0xE000u,
                              0x10E00u, 0xFFFFu})
          if (ReadVct3Glyph(&file, code)) DecodeLastGlyph();
      }
      CloseVectorFontFile(&file);
    }
    SetCurrentGlyphSet(0);
  } else if (kind == 5) {
    // One glyph's data: its type byte, then the bytes (a library of no components).
    if (size < 1) return 0;
    GlyphDECODING dec;
    for (int32_t scale : {0x10000, 0x40000, 0xC00}) {
      dec.matrix[0] = scale;
      dec.matrix[3] = -scale;
      dec.hinting = scale == 0xC00;
      DecodeGlyphData(&g_outline, data + 1, size - 1, data[0], dec, nullptr);
    }
    dec.library = data + 1;
    dec.librarySize = size - 1;
    dec.libraryComponents = int(std::min<size_t>(size - 1, 1024) / 4);
    DecodeGlyphData(&g_outline, data + 1, size - 1, uint8_t(0x07), dec, nullptr);
  } else {
    // As it stands (short tables are refused), and laid over a whole item block so that the
    // lists behind it are reached.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) {
        Write("simchi.trs", data, size);
      } else {
        std::vector<uint8_t> file(size_t(kVariantItemCount) * 2, 0);
        for (size_t i = 0; i < file.size(); i += 2) {
          const uint16_t self = uint16_t(0x4E00 + i / 2);
          file[i] = uint8_t(self), file[i + 1] = uint8_t(self >> 8);
        }
        std::memcpy(file.data(), data, std::min(size, file.size()));
        if (size > file.size()) file.insert(file.end(), data + file.size(), data + size);
        Write("simchi.trs", file.data(), file.size());
      }
      uint16_t list[8];
      for (uint16_t code : {uint16_t(0x4E00), uint16_t(0x4E01), uint16_t(0x9FA5), uint16_t(0x6C49), uint16_t(0x41)}) {
        MapCjkVariant(code, 0x10, list, 8);
        MapCjkVariant(code, 0x10, list, 1);
        MapCjkVariant(code, 0x10, nullptr, 0);
      }
      FreeCjkVariants();
    }
  }
  return 0;
}
