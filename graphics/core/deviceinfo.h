#pragma once
// The device record under every drawing context: the device's facts and its raster callbacks.
//
// Layout of the engine core (graphics/):
//   deviceinfo.h      DeviceINFO, raster callbacks, device flags, band heads, RectREGION
//   devicecontext.h   DeviceCONTEXT (virtual drawing operations, mapping, world transform,
//                     warp stack), WorldMATRIX, FixedXFORM, WarpNODE
//   fixed.h           64-bit fixed-point helpers and point/path helpers (MulDiv64, MapPointsFixed,
//                     SplitCubicThirds, ReversePoints, GetPointsBounds, ...)
//   workarena.h       the scratch arena (AllocWorkBuffer / ReleaseWorkBuffer) and EngineSTATUS
//   scanconv.h        path scan converter (ScanPathBand, FinishScanBand, hairlines, FillPath)
//   rectfill.h        FillRect, FillQuad, DrawRectangle, FillEllipse, compound pen table
//   lines.h           one-pixel, wide, dashed lines, line ends, arcs, ellipses, BuildEllipsePath
//   stroke.h          StrokePath, joins, FillConvexPolygon
//   extrude.h         side faces, colour steps, DrawExtrudedPath
//   clippath.h        clip paths, ComputeClipRows, IntersectSpans, GetClipRowSpans
//   softdevice.h      SoftDC: a context over a platform::Surface (memory bitmap)
//   imagedraw.h       the image slots of DeviceCONTEXT (BeginImage ... DrawImage), ImageBandINFO,
//                     ImageTILE
//   pathtypes.h       the point type bytes of paths
// The glyph slots (DrawChar, DrawOutlineGlyph, DrawBitmapGlyph) belong to the text engine's glyph
// output, which is not built yet: they draw nothing and say so.

#include <cstdint>

struct DeviceINFO;
struct RectREGION;

// Colours are 0x00RRGGBB; this value draws nothing (pen, brush or text layer).
constexpr uint32_t kNoColour = 0x20FFFFFF;

// Raster modes, the mode argument of every callback and drawing operation.
enum RasterMode : int {
  kModeNotXor = 0,
  kModeAnd = 1,
  kModeOr = 2,
  kModeCopy = 3,
  kModeNotCopy = 4,
  kModeXor = 5,
  kModeAndNot = 6,
  kModeOrNot = 7,
};

// Device flags (DeviceINFO::flags).
enum DeviceFlag : uint16_t {
  kDevEngineFills = 0x0001,     // the engine renders pattern and gradient fills itself
  kDevBlockTransfer = 0x0006,   // both bits, set together
  kDevFourChannel = 0x0008,
  kDevPatternTest = 0x0100,
  kDevCharTest = 0x0200,
  kDevInDrawChar = 0x1000,
  kDevGdi = 0x2000,
  kDevUnclamped = 0x4000,       // raster callbacks take unclamped coordinates
  kDevOwnsBuffer = 0x8000,      // the destructor frees the buffer
};

// A 1-bpp band for PutMonoBitmap: the head, then height rows of (width + 7) / 8 bytes,
// most significant bit first.
struct MonoBAND {
  int32_t width;
  int32_t height;
  const uint8_t* Rows() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  uint8_t* Rows() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// The head of a band for PutImageBand; the rows follow the head directly.
// Formats: 0 = 1 bit (0 black, 1 white), 1 = 4 bits (16-entry palette), 2 = 8-bit indices
// into the palette, 3 = 24 bits (B, G, R), 4 = 32 bits.
struct ImageBandHEAD {
  int32_t width;
  int32_t rows;
  int32_t format;
  int32_t stride;             // bytes per row
  const uint32_t* palette;    // engine colours for formats 1 and 2, else null
  const uint8_t* Rows() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  uint8_t* Rows() { return reinterpret_cast<uint8_t*>(this + 1); }
};

using PutPixelFn = void (*)(DeviceINFO* device, int x, int y, int mode, uint32_t colour);
using PutSpanFn = void (*)(DeviceINFO* device, int x1, int x2, int y, int mode, uint32_t colour);
using PutRectFn = void (*)(DeviceINFO* device, int x1, int y1, int x2, int y2, int mode,
                           uint32_t colour);
// With a null output returns the size in bytes of the table it needs.
using MapPaletteFn = int (*)(DeviceINFO* device, int count, const uint32_t* colours, void* out);
using PutMonoBitmapFn = void (*)(DeviceINFO* device, int x, int y, const MonoBAND* band, int mode,
                                 uint32_t colour);
using PutImageBandFn = void (*)(DeviceINFO* device, int x, int y, const ImageBandHEAD* band,
                                int mode, uint32_t flags);
// With a null buffer returns the bytes needed; else lays the bitmap out and fills it.
using InitBitmapFn = int (*)(void* buffer, int width, int height, int kind, uint32_t fill);

struct DeviceINFO {
  uint8_t bitsPerPixel = 32;
  uint8_t planes = 1;
  uint16_t flags = 0;
  void* buffer = nullptr;        // device handle or bitmap record, by device kind
  int32_t width = 0;             // pixels
  int32_t height = 0;
  RectREGION* clip = nullptr;    // null = the whole device
  void* patternBitmap = nullptr; // installed by the pattern fill while it draws
  uint16_t xResolution = 96;     // dots per inch
  uint16_t yResolution = 96;
  PutPixelFn PutPixel = nullptr;
  PutSpanFn PutSpan = nullptr;
  PutRectFn PutRect = nullptr;
  MapPaletteFn MapPalette = nullptr;
  PutMonoBitmapFn PutMonoBitmap = nullptr;
  PutImageBandFn PutImageBand = nullptr;
  InitBitmapFn InitBitmap = nullptr;  // may be null
};

// The explicit clip record: a list of rectangles with its bounding rectangle (device pixels,
// inclusive). While clip paths are pushed the bounds are the innermost clip node's.
using ClipRowRoutine = void (*)(int x1, int x2, int row, int bitsPerPixel, void* context);
struct RectREGION {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  uint32_t count = 0;
  uint32_t size = 28;
  ClipRowRoutine rowRoutine = nullptr;  // null, kClipRectMarker or kClipRowMask
  struct Rect {
    int32_t left, top, right, bottom;
  };
  Rect rects[1];  // this system only ever makes one-rectangle records
};

// One rectangle, bounds = it, no clip path.
void InitRectRegion(RectREGION* region, int left, int top, int right, int bottom);
// Bounds = the union of the rectangles.
void RecomputeRegionBounds(RectREGION* region);
