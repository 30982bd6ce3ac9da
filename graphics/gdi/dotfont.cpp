/*
 * Measures and draws label text from bitmap fonts held in files. LoadDotFonts must succeed first:
 * it reads the main font image into memory and opens the unifont files, whose glyphs are read from
 * disk as needed. ReadDotChar decodes one character at a time and serves both measuring and
 * rendering, so the two agree on widths. DrawDotText splits and aligns the lines, has
 * RenderDotTextLine build each as a bitmap in a work buffer, and passes that to the device
 * context's output functions. Fonts, glyph buffers and the variant table are file-wide state
 * without locking, so calls must not overlap between threads.
 */
#include "graphics/gdi/dotfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/gdi/charcode.h"
#include "graphics/core/devicecontext.h"
#include "graphics/gdi/monoscale.h"
#include "graphics/core/workarena.h"

namespace {

// Empty means not loaded. Glyph pointers in DotFONT and DotCHAR point into it and end with a
// reload or FreeDotFonts.
std::vector<uint8_t> g_dotImage;
FontFileNameHook g_nameHook = nullptr;
int (*g_vectorDirectoryLoader)() = nullptr;
// While null, outline characters keep their advance but leave a gap.
DotOutlineGlyphFn g_outlineSource = nullptr;

// An open font file of square glyphs; the descriptor is owned here until CloseUniFonts.
struct UniFontENTRY {
  int fd;
  int size;
  int glyphBytes;
};
// Must be filled in ascending size order, which ChooseUniFontEntry relies on.
std::array<UniFontENTRY, 4> g_uniFonts;
int g_uniFontCount = 0;
int g_uniFontLargest = 0;
// One glyph as read from a file, so a registered size times its row bytes must stay within 256.
uint8_t g_glyphBuffer[256];
std::vector<uint8_t> g_scaledGlyph;

std::vector<uint16_t> g_variantItems;  // the whole table file as u16 items
// The selector whose table is held; -1 equals no uint8_t, so the first call loads.
int g_variantSelector = -1;

// Indexed by the high nibble of the variant selector.
constexpr const char* kVariantFiles[5] = {nullptr, "simchi.trs", "tradchi.trs", "japkanji.trs", "korhanja.trs"};

// The degree sign per size class: size class + 5 rows of one byte.
constexpr uint8_t kDegree[4][8] = {{0x00, 0x20, 0x50, 0x20, 0x00},
                                   {0x00, 0x30, 0x48, 0x48, 0x30, 0x00},
                                   {0x00, 0x00, 0x38, 0x6C, 0x44, 0x6C, 0x38},
                                   {0x00, 0x00, 0x18, 0x3C, 0x66, 0x66, 0x3C, 0x18}};

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads a regular file of at most 64 MB, looping because pread may return less than asked. An
// error or an early end fails the read, and the descriptor stays open for the caller to close.
bool ReadAllFd(int fd, std::vector<uint8_t>* out) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > (int64_t(64) << 20))
    return false;
  out->assign(size_t(st.st_size), 0);
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = pread(fd, out->data() + done, out->size() - done, off_t(done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A dot font inside the loaded image.
struct DotFONT {
  const uint8_t* glyphs;
  int width;     // the width byte
  int height;    // cell height
  int rowBytes;
  bool fixed;
};

// Fonts 0..3 hold 128 plain glyphs; the others hold 96 records, each with two bytes ahead of its
// rows. A width of 9 takes 2 bytes per row.
uint64_t DotFontBytes(int font, int width) {
  int h = kDotCellHeights[font & 3];
  uint64_t b = uint64_t((width + 7) / 8);
  return font < 4 ? 128 * h * b : 96 * (2 + h * b);
}

DotFONT Font(int font) {
  // An unknown font falls back to the fixed font of the same size class.
  if (font >= kDotFontCount) font &= 3;
  int width = g_dotImage[48 + size_t(font)];
  return {g_dotImage.data() + Get32(&g_dotImage[size_t(font) * 4]), width, kDotCellHeights[font & 3],
          (width + 7) / 8, font < 4};
}

// Nine small pictures for the codes 0x80 0x00..0x08: folders and framed boxes.
const uint8_t* IconGlyph(int icon, int sizeClass, int* rowBytes) {
  // Each picture is drawn on first use and then kept, so the returned pointer stays good.
  static std::array<std::array<std::vector<uint8_t>, 9>, 4> icons;
  int h = kDotCellHeights[sizeClass];
  int rb = h <= 16 ? 2 : 3;
  *rowBytes = rb;
  std::vector<uint8_t>& g = icons[size_t(sizeClass)][size_t(icon)];
  if (!g.empty()) return g.data();
  g.assign(size_t(rb * h), 0);
  // Clips to the h x h cell, so the drawing below may step over an edge.
  auto set = [&](int x, int y) {
    if (x >= 0 && x < h && y >= 0 && y < h) g[size_t(y * rb + (x >> 3))] |= uint8_t(0x80 >> (x & 7));
  };
  // The frame's left, top, right and bottom: for h = 16 these are 1, 3, 14, 14.
  int l = 1, t = h / 5, r = h - 2, b = h - 2;
  for (int x = l; x <= r; ++x) set(x, t), set(x, b);
  for (int y = t; y <= b; ++y) set(l, y), set(r, y);
  if (icon < 3) {  // folders: a tab on the top edge, closed, half open, open
    for (int x = l; x <= l + h / 3; ++x) set(x, t - 2);
    set(l, t - 1), set(l + h / 3 + 1, t - 1);
    if (icon >= 1)
      for (int x = l + 2; x <= r - 1 - (icon == 2 ? 2 : 0); ++x) set(x, t + 2);
  } else {  // boxes: empty, ticked, crossed, dotted, filled, half filled
    int k = icon - 3;
    int m = h / 2;
    // The diagonal spreads the inner width over the inner height. With h = 16, i runs 0..7 while x
    // goes from 3 to 12. The max() keeps tiny cells from dividing by zero.
    for (int i = 0; i <= (b - t) - 4 && k >= 1 && k <= 2; ++i) {
      set(l + 2 + i * (r - l - 4) / std::max(1, b - t - 4), t + 2 + i);
      if (k == 2) set(r - 2 - i * (r - l - 4) / std::max(1, b - t - 4), t + 2 + i);
    }
    if (k == 3) set(m, (t + b) / 2), set(m - 1, (t + b) / 2);
    for (int y = t + 2; y <= b - 2 && k >= 4; ++y)
      for (int x = l + 2; x <= (k == 4 ? r - 2 : m); ++x) set(x, y);
  }
  return g.data();
}

// One character of label text as measured and drawn.
struct DotCHAR {
  int bytes = 0;      // bytes the character takes; 0 ends the text
  int advance = 0;
  bool tab = false;
  bool lineFeed = false;
  bool mnemonic = false;  // an "&" that underlines the next character
  enum Kind { kNone, kBitmap, kUnifont, kOutline } kind = kNone;
  // Borrowed from the font image, an icon or the degree table; not to be freed.
  const uint8_t* bits = nullptr;
  int width = 0, rows = 0, rowBytes = 0;
  int uniGlyph = -1;
  uint16_t unit = 0;
};

// The lead byte sets the length: one byte below 0x80, three for 0xFF, two otherwise. `bytes` stays
// 0 at the end, at a zero byte and at a cut-off character, and callers must stop there or they
// would loop forever.
DotCHAR ReadDotChar(const uint8_t* p, const uint8_t* end, uint32_t selector) {
  DotCHAR c;
  if (p >= end || *p == 0) return c;
  int sc = DotSizeClass(selector);
  int h = kDotCellHeights[sc];
  uint8_t b0 = p[0];
  if (b0 < 0x80) {
    c.bytes = 1;
    if (b0 == '\n') {
      c.lineFeed = true;
      return c;
    }
    if (b0 == '\t') {
      c.tab = true;
      return c;
    }
    if (b0 == '&' && !(selector & kDotMnemonicsOff)) {
      // A doubled "&" goes on to the bitmap path as a single glyph; a lone one takes a byte but no
      // width.
      if (p + 1 < end && p[1] == '&') {
        c.bytes = 2;  // "&&" is one "&"
      } else {
        c.mnemonic = true;
        return c;
      }
    }
    // Codes below 32 come from the fixed font, since the proportional records start at code 32 and
    // the index would go negative.
    DotFONT f = Font(b0 < 32 ? sc : DotFontIndex(selector));
    c.kind = DotCHAR::kBitmap;
    c.rows = f.height;
    c.rowBytes = f.rowBytes;
    if (f.fixed) {
      c.advance = c.width = f.width;
      c.bits = f.glyphs + size_t(b0) * size_t(f.height * f.rowBytes);
    } else {
      const uint8_t* rec = f.glyphs + size_t(b0 - 32) * size_t(2 + f.height * f.rowBytes);
      c.advance = rec[0];
      // Limits the drawn width to the bits a row stores; the advance keeps the full value.
      c.width = std::min<int>(rec[0], f.rowBytes * 8);
      c.bits = rec + 2;
    }
    return c;
  }
  int need = b0 == 0xFF ? 3 : 2;
  if (end - p < need || p[1] == 0 || (need == 3 && p[2] == 0)) return c;  // cut off: the text ends
  c.bytes = need;
  if (b0 == 0xFF) {
    c.advance = h;
    c.kind = DotCHAR::kOutline;
    c.unit = InternalCodeToUnicode(0xFF0000 | (uint32_t(p[1]) << 8) | p[2]);
    return c;
  }
  uint8_t t = p[1];
  if (b0 == 0x80 && t == 0xB0) {
    // The advance is two pixels wider than the sign: 7 for a 5 x 5 picture in size class 0.
    c.advance = sc + 7;
    c.kind = DotCHAR::kBitmap;
    c.bits = kDegree[sc];
    c.width = c.rows = sc + 5;
    c.rowBytes = 1;
    return c;
  }
  if (b0 == 0x80 && t <= 0x08) {
    c.advance = h;
    c.kind = DotCHAR::kBitmap;
    c.bits = IconGlyph(t, sc, &c.rowBytes);
    c.width = c.rows = h;
    return c;
  }
  // These two ranges advance by half a cell, though their glyphs are still fetched and drawn a
  // full cell wide.
  bool half = (b0 == 0xA0 && t >= 0x80 && t <= 0xBF) || (b0 == 0x88 && t >= 0x91 && t <= 0xB0);
  c.advance = half ? h / 2 : h;
  if (b0 >= 0x82 && b0 <= 0x8F) {
    uint16_t u = InternalCodeToUnicode((uint32_t(b0) << 8) | t);
    // Of the leads 0x82..0x8F, characters in these Unicode ranges stay with the unifont; the rest
    // are drawn as outlines. 0x2070 stays, 0x2080 does not.
    bool uni = (u >= 0x2000 && u <= 0x2070) || (u >= 0x2074 && u <= 0x20FF && !(u >= 0x2080 && u <= 0x208F));
    if (!uni) {
      c.kind = DotCHAR::kOutline;
      c.unit = u;
      return c;
    }
  }
  c.kind = DotCHAR::kUnifont;
  c.uniGlyph = UniGlyphNumber(b0, t);
  return c;
}

}  // namespace

void SetFontFileNameHook(FontFileNameHook hook) { g_nameHook = hook; }
void SetVectorFontDirectoryLoader(int (*loader)()) { g_vectorDirectoryLoader = loader; }
void SetDotOutlineGlyphSource(DotOutlineGlyphFn source) { g_outlineSource = source; }

// The hook, if set, turns the name into a path. The caller owns the descriptor; -1 means failure.
int OpenFontFile(const char* name) {
  if (!name) return -1;
  std::string path = g_nameHook ? g_nameHook(name) : std::string(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // never a FIFO or a device
    close(fd);
    return -1;
  }
  return fd;
}

// The main file is opened before anything is replaced, so when it is missing the present fonts
// stay. A later failure keeps the old image, but the unifonts have been reopened by then. A
// missing unifont file is no error.
int LoadDotFonts() {
  int fd = OpenFontFile("westfont.dot");
  if (fd < 0) {
    g_engineStatus.message = "Unable to open file WESTFONT.DOT !";
    return 0;
  }
  CloseUniFonts();
  RegisterUniFont("unifont.13", 13);
  RegisterUniFont("unifont.16", 16);
  RegisterUniFont("unifont.20", 20);
  RegisterUniFont("unifont.24", 24);
  std::vector<uint8_t> image;
  bool read = ReadAllFd(fd, &image);
  close(fd);
  if (!read) {
    g_engineStatus.message = "Not Enough Memory!";
    return 0;
  }
  // Every font's glyphs must lie inside the file.
  bool valid = image.size() >= size_t(kDotFileHeaderBytes);
  // The size test comes first, so the header is not read from a file too short for it. Offsets are
  // summed in 64 bits and cannot wrap.
  for (int f = 0; valid && f < kDotFontCount; ++f) {
    uint64_t offset = Get32(&image[size_t(f) * 4]);
    int width = image[48 + size_t(f)];
    valid = width > 0 && offset >= uint64_t(kDotFileHeaderBytes) && offset + DotFontBytes(f, width) <= image.size();
  }
  if (!valid) {
    g_engineStatus.message = "Illegal font file WESTFONT.DOT !";
    return 0;
  }
  g_dotImage = std::move(image);
  // The loader's result becomes the return value, but the dot fonts are in place whatever it says.
  return g_vectorDirectoryLoader ? g_vectorDirectoryLoader() : 1;
}

// Leaves the unifont files open; CloseUniFonts ends those.
void FreeDotFonts() {
  g_dotImage.clear();
  g_dotImage.shrink_to_fit();
}

bool DotFontsLoaded() { return !g_dotImage.empty(); }

// Bad sizes, a fifth font and files that do not open are passed over silently.
void RegisterUniFont(const char* name, int size) {
  if (g_uniFontCount >= 4 || size <= 0 || size > kUniFontMaxSize) return;
  int fd = OpenFontFile(name);
  if (fd < 0) return;
  // Rows are padded to whole bytes: size 20 takes 20 * 3 = 60 bytes a glyph.
  g_uniFonts[size_t(g_uniFontCount++)] = {fd, size, size * ((size + 7) >> 3)};
  g_uniFontLargest = std::max(g_uniFontLargest, size);
}

void CloseUniFonts() {
  for (int i = 0; i < g_uniFontCount; ++i) close(g_uniFonts[size_t(i)].fd);
  g_uniFontCount = 0;
  g_uniFontLargest = 0;
}

int UniFontLargestSize() { return g_uniFontLargest; }

namespace {
// Starts at the largest font and steps down while the wanted size is below the midpoint to the
// next smaller one. With 13, 16, 20 and 24 loaded, 18 picks 20 and 17 picks 16.
int ChooseUniFontEntry(int wanted) {
  if (g_uniFontCount == 0) return -1;
  int i = g_uniFontCount - 1;
  while (i > 0 && wanted < ((g_uniFonts[size_t(i)].size + g_uniFonts[size_t(i - 1)].size) >> 1)) --i;
  return i;
}
}  // namespace

int ChooseUniFontSize(int wanted) {
  int i = ChooseUniFontEntry(wanted);
  return i < 0 ? 0 : g_uniFonts[size_t(i)].size;
}

// Counts from code 0x80 0x80, so a lower trail byte there gives a negative number, which
// ReadUniGlyph rejects.
int UniGlyphNumber(uint32_t lead, uint32_t trail) {
  int n = int(lead - 0x80) * kTrailBytesPerLead + int(trail) - 0x80;
  return lead >= 0x88 ? n - 669 : n;
}

// The result points into a shared buffer and lasts until the next call. Null means a bad number or
// size, no font, or a failed read.
const uint8_t* ReadUniGlyph(int glyph, int size) {
  if (glyph < 0 || glyph >= kUniGlyphCount || size <= 0 || size > 255) return nullptr;
  int i = ChooseUniFontEntry(size);
  if (i < 0) return nullptr;
  const UniFontENTRY& e = g_uniFonts[size_t(i)];
  off_t at = off_t(glyph) * e.glyphBytes;
  // A short read counts as failure, as the buffer would still hold part of an earlier glyph.
  if (pread(e.fd, g_glyphBuffer, size_t(e.glyphBytes), at) != e.glyphBytes) return nullptr;
  if (e.size == size) return g_glyphBuffer;
  int rb = (size + 7) >> 3;
  g_scaledGlyph.assign(size_t(rb * size), 0);
  ScaleRotateMonoBitmap(g_scaledGlyph.data(), g_glyphBuffer, e.size, e.size, (e.size + 7) >> 3, size, size, rb, 0,
                        size, 0);
  return g_scaledGlyph.data();
}

// Returns the variant to use for `code`, and the code itself when there is none. `list`, if given,
// gets the candidates ended by 0.
uint16_t MapCjkVariant(uint16_t code, uint8_t selector, uint16_t* list, int capacity) {
  if (selector != g_variantSelector) {
    // Remembered before the file is tried, so a missing table is not looked for again until the
    // selector changes.
    g_variantSelector = selector;
    g_variantItems.clear();
    int table = selector >> 4;
    int fd = table >= 1 && table <= 4 ? OpenFontFile(kVariantFiles[table]) : -1;
    if (fd >= 0) {
      std::vector<uint8_t> bytes;
      // A table shorter than its item block is no table.
      if (ReadAllFd(fd, &bytes) && bytes.size() >= size_t(kVariantItemCount) * 2) {
        g_variantItems.resize(bytes.size() / 2);
        for (size_t k = 0; k < g_variantItems.size(); ++k)
          g_variantItems[k] = uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8));
      }
      close(fd);
    }
  }
  auto single = [&](uint16_t v) {
    if (list && capacity >= 2) list[0] = v, list[1] = 0;
    else if (list && capacity == 1) list[0] = 0;
    return v;
  };
  if (g_variantItems.empty() || code < 0x4E00 || code > 0x9FA5) return single(code);
  uint16_t v = g_variantItems[size_t(code - 0x4E00)];
  // Values from 0x4E00 up are the replacement itself; smaller ones are positions in the lists
  // behind the item block.
  if (v >= 0x4E00) return single(v);
  size_t at = size_t(kVariantItemCount) + v;
  if (at >= g_variantItems.size()) return single(code);  // list outside the file
  // List items hold the code less 0x4E00 in 15 bits, and the top bit marks the last: 0x8005 is
  // 0x4E05 and ends the list.
  uint16_t first = uint16_t((g_variantItems[at] & 0x7FFF) + 0x4E00);
  int n = 0;
  for (; at < g_variantItems.size(); ++at) {
    uint16_t item = g_variantItems[at];
    // Keeps a place for the closing 0; candidates that do not fit are dropped.
    if (list && n + 1 < capacity) list[n++] = uint16_t((item & 0x7FFF) + 0x4E00);
    if (item & 0x8000) break;
  }
  if (list && capacity > 0) list[n] = 0;
  return first;
}

void FreeCjkVariants() {
  g_variantItems.clear();
  g_variantSelector = -1;
}

// Takes the first listed stop beyond x; a zero or negative entry ends the list. After that stops
// are multiples of `step`: with step 16, both 16 and 20 go to 32.
int NextTabStop(int x, int step, const int32_t* tabs) {
  for (const int32_t* t = tabs; t && *t != 0; ++t) {
    if (*t < 0) break;
    if (*t > x) return *t;
  }
  if (step <= 0) return x;
  return (x / step + 1) * step;
}

// Width of the widest line. Tabs count from the start of their line, with the cell height as the
// default step.
int GetDotTextWidth(const uint8_t* text, uint32_t selector, const int32_t* tabs) {
  if (!text || !DotFontsLoaded()) return 0;
  const uint8_t* end = text + std::strlen(reinterpret_cast<const char*>(text));
  int h = kDotCellHeights[DotSizeClass(selector)];
  int widest = 0, pen = 0;
  for (const uint8_t* p = text;;) {
    DotCHAR c = ReadDotChar(p, end, selector);
    if (c.bytes == 0) break;
    p += c.bytes;
    if (c.lineFeed) {
      pen = 0;
      continue;
    }
    pen = c.tab ? NextTabStop(pen, h, tabs) : pen + c.advance;
    widest = std::max(widest, pen);
  }
  return widest;
}

// ORs, so overlapping glyphs do not erase each other. The right side is clipped to the row, a
// negative x draws nothing, and the caller must limit `rows`.
void OrBlitMonoRows(int x, int rows, uint8_t* dst, int dstRowBytes, const uint8_t* src, int width, int srcRowBytes) {
  if (width <= 0 || x < 0) return;
  int limit = std::min(x + width, dstRowBytes * 8);
  for (int r = 0; r < rows; ++r, dst += dstRowBytes, src += srcRowBytes)
    for (int i = 0; x + i < limit; ++i)
      if (src[i >> 3] & (0x80 >> (i & 7))) dst[(x + i) >> 3] |= uint8_t(0x80 >> ((x + i) & 7));
}

// Both ends are included. Just the left end is clipped, so x2 must lie inside the row.
void SetMonoBitRun(uint8_t* row, int x1, int x2) {
  for (int x = std::max(x1, 0); x <= x2; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Measures what fits, draws it upright into a temporary bitmap, then copies or turns that into
// `output` behind its head. Returns the bytes used, or 0 if nothing was written.
size_t RenderDotTextLine(DeviceCONTEXT*, void* output, size_t outputBytes, const uint8_t* text, size_t length,
                         uint32_t selector, int imageBandForm, const int32_t* tabs) {
  if (!output || !text || !DotFontsLoaded()) return 0;
  int sc = DotSizeClass(selector);
  int h = kDotCellHeights[sc];
  int turn = DotTurns(selector);
  const uint8_t* end = text + length;
  size_t head = imageBandForm ? sizeof(ImageBandHEAD) : sizeof(MonoBAND);
  if (outputBytes <= head) return 0;
  // The widest line that fits the room: rows of the output (turned or not) stay inside it.
  size_t room = outputBytes - head;
  // Turned by a quarter, each pixel of text width costs one output row of the cell height. With
  // 1000 bytes and h = 16, turned text may be 1000 / 2 = 500 pixels wide, upright text 1000 / 16 *
  // 8 = 496.
  int64_t maxWidth = turn == 1 || turn == 3 ? int64_t(room / ((size_t(h) + 7) / 8)) : int64_t(room / size_t(h)) * 8;
  maxWidth = std::min<int64_t>(maxWidth, 0x7FFF);
  // Measure, cutting at the last whole character that fits.
  int width = 0;
  size_t used = 0;
  for (const uint8_t* p = text;;) {
    DotCHAR c = ReadDotChar(p, end, selector);
    if (c.bytes == 0 || c.lineFeed) break;
    int next = c.tab ? NextTabStop(width, h, tabs) : width + c.advance;
    if (next > maxWidth) break;
    width = std::max(width, next);
    p += c.bytes;
    // Stops the drawing pass at the same character, so it cannot run past the measured width.
    used = size_t(p - text);
  }
  int rb = (width + 7) / 8;
  // The extra byte keeps the buffer from being empty when the line has no width.
  std::vector<uint8_t> rows(size_t(rb) * size_t(h) + 1, 0);
  int pen = 0;
  bool underlineNext = false;
  for (const uint8_t* p = text; p < text + used;) {
    DotCHAR c = ReadDotChar(p, end, selector);
    p += c.bytes;
    if (c.mnemonic) {
      // Holds until the next drawn character; a tab in between does not clear it.
      underlineNext = true;
      continue;
    }
    if (c.tab) {
      pen = NextTabStop(pen, h, tabs);
      continue;
    }
    switch (c.kind) {
      case DotCHAR::kBitmap:
        OrBlitMonoRows(pen, std::min(c.rows, h), rows.data(), rb, c.bits, c.width, c.rowBytes);
        break;
      case DotCHAR::kUnifont:
        if (const uint8_t* g = ReadUniGlyph(c.uniGlyph, h)) OrBlitMonoRows(pen, h, rows.data(), rb, g, h, (h + 7) >> 3);
        break;
      case DotCHAR::kOutline:
        if (g_outlineSource) {
          alignas(8) static uint8_t glyph[8192];
          auto* band = reinterpret_cast<MonoBAND*>(glyph);
          int32_t ox = 0, oy = 0;
          // Cleared first, so a source that fills in no size is treated as having no glyph.
          band->width = band->height = 0;
          if (g_outlineSource(band, &ox, &oy, sizeof glyph, c.unit, h) > 0 && band->width > 0 && band->height > 0) {
            int gb = (band->width + 7) / 8;
            int64_t bytes = int64_t(gb) * band->height + int64_t(sizeof(MonoBAND));
            // The reported size is checked against the buffer before the rows are read.
            if (bytes <= int64_t(sizeof glyph)) {
              // A glyph starting above the cell is moved down to row 0, not cut; rows past the
              // cell's bottom are dropped.
              int top = std::max(0, oy);
              int n = std::min(band->height, h - top);
              if (n > 0) OrBlitMonoRows(std::max(0, pen + ox), n, rows.data() + size_t(top) * size_t(rb), rb,
                                        band->Rows(), band->width, gb);
            }
          }
        }
        break;
      default:
        break;
    }
    if (underlineNext && c.advance != 0) {
      // Underlines row 14 of a 16-pixel cell and row 17 of a 20-pixel one.
      SetMonoBitRun(rows.data() + size_t(h > 16 ? h - 3 : h - 2) * size_t(rb), pen,
                    std::min(pen + c.advance - 1, width - 1));
    }
    underlineNext = false;
    pen += c.advance;
  }
  bool swap = turn == 1 || turn == 3;
  int outW = swap ? h : width, outH = swap ? width : h;
  int outRb = (outW + 7) / 8;
  uint8_t* outRows;
  if (imageBandForm) {
    auto* head2 = static_cast<ImageBandHEAD*>(output);
    *head2 = ImageBandHEAD{outW, outH, 0, outRb, nullptr};
    outRows = head2->Rows();
  } else {
    auto* mono = static_cast<MonoBAND*>(output);
    mono->width = outW;
    mono->height = outH;
    outRows = mono->Rows();
  }
  size_t bytes = size_t(outRb) * size_t(outH);
  // Upright output has the same row bytes as the temporary bitmap, so one copy does it.
  if (turn == 0) {
    std::memcpy(outRows, rows.data(), bytes);
  } else if (width > 0) {
    ScaleRotateMonoBitmap(outRows, rows.data(), width, h, rb, outW, outH, outRb, 0, outH, turn);
  }
  // An empty line still returns the head's size, which callers can tell from failure.
  return head + bytes;
}

void DrawDotText(DeviceCONTEXT* dc, int x, int y, const uint8_t* text, uint32_t selector, uint32_t flags,
                 uint32_t colour, const int32_t* tabs) {
  if (!dc || !text || !*text || !DotFontsLoaded()) return;
  int h = kDotCellHeights[DotSizeClass(selector)];
  size_t length = std::strlen(reinterpret_cast<const char*>(text));
  const uint8_t* end = text + length;
  int lines = 1 + int(std::count(text, end, uint8_t('\n')));
  // Lines are one and a half cells apart: three lines of h = 16 take 16 + 2 * 16 * 3 / 2 = 64, so
  // centring moves y up by 32 and the other setting by 64.
  if (flags & 0xF00000) {
    int total = h + ((lines - 1) * h * 3) / 2;
    y -= (flags & 0xF00000) == kDotAlignCentreY ? total / 2 : total;
  }
  int mode = int(flags & 0xF);
  bool band = flags & kDotImageBandOutput;
  // A trailing line feed leaves one last empty line at `end`, matching the count above.
  for (const uint8_t* line = text; line <= end;) {
    const uint8_t* lf = std::find(line, end, uint8_t('\n'));
    size_t n = size_t(lf - line);
    int xs = x;
    if (flags & 0xF0000) {
      // GetDotTextWidth reads up to a zero byte, so the line is copied to keep the following lines
      // out of its width.
      std::string one(reinterpret_cast<const char*>(line), n);
      int w = GetDotTextWidth(reinterpret_cast<const uint8_t*>(one.c_str()), selector, tabs);
      xs -= (flags & 0xF0000) == kDotAlignCentreX ? w / 2 : w;
    }
    uint32_t size = kWorkArenaBytes;
    void* block = AllocWorkBuffer(&size);
    // The buffer is taken and released once per line, and its size after the allocation is the
    // limit for rendering.
    if (block && RenderDotTextLine(dc, block, size, line, n, selector, band, tabs) > 0) {
      int dx = xs + dc->deviceOriginX, dy = y + dc->deviceOriginY;
      if (band) {
        if (dc->PutImageBand) dc->PutImageBand(dc, dx, dy, static_cast<ImageBandHEAD*>(block), mode, colour);
      } else if (dc->PutMonoBitmap) {
        auto* mono = static_cast<MonoBAND*>(block);
        if (colour != kDotDisabledColour) {
          dc->PutMonoBitmap(dc, dx, dy, mono, mode, colour);
        } else if (dc->bitsPerPixel > 1 || dc->planes > 1) {
          // Disabled text looks engraved: white first, then grey one pixel up and left on top, so
          // the order matters. Devices with a single bit per pixel get one grey pass.
          dc->PutMonoBitmap(dc, dx, dy, mono, kModeCopy, 0xFFFFFF);
          dc->PutMonoBitmap(dc, dx - 1, dy - 1, mono, kModeCopy, 0x808080);
        } else {
          dc->PutMonoBitmap(dc, dx, dy, mono, mode, 0x808080);
        }
      }
    }
    if (block) ReleaseWorkBuffer(block);
    // Runs even if no buffer was available, so the later lines keep their places.
    y += (h * 3) / 2;
    if (lf == end) break;
    line = lf + 1;
  }
}
