#pragma once
// WinDC: the drawing context over a GDI device context (a window's, a memory bitmap's or a print
// target's). Its raster callbacks draw with GDI: solid runs and rectangles with cached brushes,
// 1-bpp glyph bands with a colour-key raster operation, image bands converted to the device's
// depth with palettes and ordered dithering, and the clip-path forms of all of these.
// Every device renders fills through the engine (flag 0x0001).

#include <cstdint>

#include "graphics/core/devicecontext.h"
#include "graphics/gdi/windctext.h"
#include "platform/gdi/gdi.h"
#include "platform/win/winpaint.h"

class WinDC;

using BitmapBlitFn = void (*)(WinDC* dc, int x, int y, int width, int height, HDC source, int sourceX,
                              int sourceY, DWORD rop);
// bits: bottom-up DIB rows of `height` rows, `width` wide.
using DibBlitFn = void (*)(WinDC* dc, int x, int y, int width, int height, const void* bits,
                           const BITMAPINFO* info, UINT usage);
using DitherBrushFn = HBRUSH (*)(uint32_t colour);

// The GDI raster operations of each raster mode.
extern const DWORD kPatternRopOfMode[8];
extern const DWORD kMonoBandRopOfMode[8];
extern const DWORD kImageRopOfMode[8];

constexpr uint32_t kPatternBrushKey = 0x10000000;
constexpr int kConversionScratchBytes = 32768;
// Coordinates beyond these never reach GDI (its 16-bit coordinate space, with the device origin).
constexpr int kGdiCoordMin = -7936;
constexpr int kGdiCoordMax = 24320;

// The colour GDI is given for an engine colour: red and blue exchanged, palette-relative.
constexpr COLORREF GdiColour(uint32_t c) {
  return ((c >> 16) & 0xFF) | ((c & 0xFF) << 16) | (c & 0xFF00) | 0x02000000;
}

class WinDC : public DeviceCONTEXT {
 public:
  WinDC(HDC device, int paletteManagement);
  ~WinDC() override;

  int PushClipPath(const POINT* points, const uint8_t* types, int count, int fillRule,
                   const FixedXFORM* mapping) override;
  void PopClipPath() override;
  // Replaces the explicit clip with the rectangle (device pixels, inclusive).
  void SetClipRect(int left, int top, int right, int bottom);

  // Context wrappers: a WinDC on a window's DC (the screen's for none) and on a memory DC
  // compatible with another context's (the screen's for none).
  static WinDC* BeginScreen(HWND window);
  static void EndScreen(HWND window, WinDC* context);
  static WinDC* BeginMemory(WinDC* like);
  static void EndMemory(WinDC* context);

  // Label text width (see DrawLabelText).
  int GetTextWidth(const uint8_t* text, uint32_t font, const int32_t* tabs);

  HDC hdc() const { return static_cast<HDC>(buffer); }

  // --- fields after the DeviceCONTEXT part ---
  int32_t rectangleClip = 1;
  HBRUSH brush = nullptr;
  uint32_t textColour = 0;
  uint32_t backgroundColour = 0xFFFFFF;
  BitmapBlitFn blitBitmap = nullptr;
  DibBlitFn blitDib = nullptr;
  DibBlitFn blitTrimmedRows = nullptr;
  DitherBrushFn ditherBrushMaker = nullptr;
  int32_t brushSelected = 0;
  uint32_t brushKey = 0xFFFFFFFF;
  HBRUSH originalBrush = nullptr;
  WinDcTXT textHook;
  HPALETTE previousPalette = nullptr;

 protected:
  // Devices of a depth other than their DC reports (the platform's DCs are 32 or 1 bits; test
  // devices of 8 bits and 16 colours are made this way).
  WinDC(HDC device, int paletteManagement, int bitsPerPixel, int planes);

 private:
  void Construct(HDC device, int paletteManagement, int bitsPerPixel, int planes);
  void InstallClipCallbacks(bool clipped);
};

// Text and background colours through the device's caches (engine colours).
void SetDeviceTextColour(WinDC* dc, uint32_t colour);
void SetDeviceBackgroundColour(WinDC* dc, uint32_t colour);

// --- brushes and fills ---
void UseColorBrush(WinDC* dc, uint32_t colour);
void SelectCurrentBrush(WinDC* dc);
// packedDib: a 1-bpp 8x8 packed DIB (header, two colours, rows).
void SelectPatternBrush(WinDC* dc, const uint8_t* packedDib);
// Tiles a 1-bpp cell (rows padded to 4 bytes, top row first) over the device rectangle.
void DrawMonoBitmap(WinDC* dc, const RECT* rect, const uint8_t* bits, int cellWidth, int cellHeight, int mode,
                    uint32_t foreground, uint32_t background);
HBRUSH MakeDitherBrush(uint32_t colour);

// The text engine's hook run by every WinDC destructor (it frees what it cached for the device).
void SetDeviceReleaseHook(void (*hook)(WinDC* dc));

// --- the process-wide GDI state ---
HBRUSH StockWhiteBrush();
HBRUSH StockBlackBrush();
HBRUSH StockLightGreyBrush();
void TakeStockBrushes();
uint32_t HighlightColour();  // engine form, tag 0x02
HPALETTE Palette16();
HPALETTE Palette219();
void SetEdgeSmoothing(bool on);
bool EdgeSmoothing();
uint8_t* ConversionScratch();  // kConversionScratchBytes
// Exit: the user-interface font, the palettes and the pattern blocks.
void ReleaseGdiCache();
// How many 1-bpp band chunks the last PutMonoBitmap smoothed (for tests of the size limits).
int SmoothedChunkCount();

// A bottom-up DIB section of the device's depth (the screen's for none); 8 bits get the default
// 256-colour table. bits and header (with the colour table for 8 bits) are copied out when given.
HBITMAP CreateScreenDIBSection(HDC device, int width, int height, void** bits, BITMAPINFO* header);
