#pragma once
// The engine's own bitmap fonts: "westfont.dot" (Latin label fonts in one fixed-pitch and two
// proportional styles, four cell sizes), the "unifont.NN" files (one square glyph per internal
// double-byte code) and the CJK variant tables (".trs"), with label text drawn from them.
//
// Files are opened by plain name relative to the current directory (the program directory),
// or through the font file-name hook.

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/core/deviceinfo.h"

class DeviceCONTEXT;

constexpr int kDotCellHeights[4] = {13, 16, 20, 24};
constexpr int kDotFontCount = 12;          // style x 4 + size class
constexpr int kDotFileHeaderBytes = 64;    // 12 offsets, then 16 width bytes
constexpr int kUniGlyphCount = 27497;
constexpr int kUniFontMaxSize = 45;        // a glyph must fit the 256-byte glyph buffer
constexpr int kVariantItemCount = 0x9FA5 - 0x4E00 + 1;

// Dot-font selector bits.
constexpr uint32_t kDotMnemonicsOff = 0x10000;
constexpr int DotFontIndex(uint32_t selector) { return int(selector & 0xF); }
constexpr int DotSizeClass(uint32_t selector) { return int(selector & 3); }
constexpr int DotTurns(uint32_t selector) { return int((selector >> 20) & 3); }
// DrawDotText flag bits.
constexpr uint32_t kDotAlignCentreX = 0x10000;
constexpr uint32_t kDotAlignCentreY = 0x100000;
constexpr uint32_t kDotImageBandOutput = 0x1000000;
constexpr uint32_t kDotDisabledColour = 0xFFFFFFFF;  // colour -1: disabled text

// Start-up: "westfont.dot", the unifont files, then the vector font directory. 0 with the
// status message set when "westfont.dot" cannot be opened, is damaged or memory runs out.
int LoadDotFonts();
void FreeDotFonts();
bool DotFontsLoaded();

using FontFileNameHook = std::string (*)(const char* name);
void SetFontFileNameHook(FontFileNameHook hook);  // null: the name unchanged
// The vector font directory loader LoadDotFonts ends with (graphics start-up); none: 1.
void SetVectorFontDirectoryLoader(int (*loader)());
// Read-only binary descriptor, or -1.
int OpenFontFile(const char* name);

// Unifont registry.
void RegisterUniFont(const char* name, int size);
void CloseUniFonts();
int UniFontLargestSize();  // 0 when none is registered
// The registered size that serves a wanted size; 0 when none is registered.
int ChooseUniFontSize(int wanted);
// Glyph number of a two-byte internal code in the unifont files (may be out of range).
int UniGlyphNumber(uint32_t lead, uint32_t trail);
// A size x size glyph (rows of (size + 7) / 8 bytes) in a static buffer, or null. Valid until
// the next call.
const uint8_t* ReadUniGlyph(int glyph, int size);

// The variant of a code in U+4E00..U+9FA5 for the selector (high nibble picks the table).
// When list is given it receives the alternatives and a 0, at most listCapacity units in all.
uint16_t MapCjkVariant(uint16_t code, uint8_t selector, uint16_t* list, int listCapacity);
void FreeCjkVariants();

// Outline glyphs of label text come from the vector font engine: it fills a 1-bpp band (width,
// height, rows) of at most `capacity` bytes and the offset of its top-left from the cell origin.
using DotOutlineGlyphFn = int (*)(MonoBAND* out, int32_t* offsetX, int32_t* offsetY, size_t capacity,
                                  uint16_t code, int cellHeight);
void SetDotOutlineGlyphSource(DotOutlineGlyphFn source);

int NextTabStop(int x, int step, const int32_t* tabs);
// Width in pixels of the widest line of a zero-terminated text in the internal code.
int GetDotTextWidth(const uint8_t* text, uint32_t selector, const int32_t* tabs);
// Renders one line (no line feed) into a line bitmap record at output, which has room for
// outputBytes: a MonoBAND or, with imageBandForm, an ImageBandHEAD, then the rows. A line too
// wide for the room is cut at the last whole character that fits. Returns the bytes used, 0
// when nothing fits.
size_t RenderDotTextLine(DeviceCONTEXT* context, void* output, size_t outputBytes, const uint8_t* text,
                         size_t length, uint32_t selector, int imageBandForm, const int32_t* tabs);
// Draws one or more lines (separated by line feeds) at device pixel (x, y) plus the context's
// device origin.
void DrawDotText(DeviceCONTEXT* context, int x, int y, const uint8_t* text, uint32_t selector, uint32_t flags,
                 uint32_t colour, const int32_t* tabs);

// ORs a 1-bpp bitmap `width` pixels wide into a 1-bpp destination at bit offset x; bits that
// would land past the destination row are dropped.
void OrBlitMonoRows(int x, int rows, uint8_t* dst, int dstRowBytes, const uint8_t* src, int width, int srcRowBytes);
void SetMonoBitRun(uint8_t* row, int x1, int x2);
