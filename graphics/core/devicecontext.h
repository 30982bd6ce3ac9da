#pragma once
// The drawing context: logical-to-device mapping, world transform, warp stack, clip stack and
// the virtual drawing operations. Everything above the raster callbacks of DeviceINFO is
// computed here in integer fixed point (24.8 device units inside the engine).
// File layout of the engine: see graphics/deviceinfo.h.

#include <cstdint>

#include "graphics/core/deviceinfo.h"
#include "platform/win/wintypes.h"

// x' = a·x + c·y + e, y' = b·x + d·y + f.
struct WorldMATRIX {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// x' = ((x − ox)·m0 + (y − oy)·m1 + 2^23) >> 24 + dx, y' likewise with m2, m3 (8.24 matrix).
struct FixedXFORM {
  int32_t dx = 0, dy = 0;
  int32_t ox = 0, oy = 0;
  int32_t m0 = 0x1000000, m1 = 0, m2 = 0, m3 = 0x1000000;
};

using WarpFn = void (*)(POINT* point, intptr_t value);

struct WarpNODE {
  WarpNODE* next = nullptr;  // older node
  WarpFn function = nullptr;
  intptr_t value = 0;
  int32_t hasTransform = 0;
  WorldMATRIX pushTransform;
  WorldMATRIX accumulated;
};

struct ClipPathNODE;
class DcTextHOOKER;
struct ImageBandINFO;  // graphics/core/imagedraw.h
struct ImageTILE;      // graphics/core/imagedraw.h
class DeviceCONTEXT;
using ImageDrawFn = int (*)(DeviceCONTEXT* context, intptr_t user);

// Transform kinds.
constexpr uint8_t kTransformNone = 0;
constexpr uint8_t kTransformNormal = 1;
constexpr uint8_t kTransformMirrored = 255;

// The span block of the clip code: covered intervals of rows [firstRow, endRow).
struct ClipSpanBLOCK {
  int32_t* buffer = nullptr;
  uint32_t sizeBytes = 0;
  int32_t stride = 0;    // 32-bit values per row, two per interval
  int32_t firstRow = -1;
  int32_t endRow = -1;   // exclusive
};

class DeviceCONTEXT : public DeviceINFO {
 public:
  DeviceCONTEXT();
  DeviceCONTEXT(const DeviceCONTEXT&) = delete;
  DeviceCONTEXT& operator=(const DeviceCONTEXT&) = delete;

  // --- virtual operations, in slot order ---
  // Clip paths (points logical; types required). 1 pushed, 0 out of memory.
  virtual int PushClipPath(const POINT* points, const uint8_t* types, int count, int fillRule,
                           const FixedXFORM* mapping);
  virtual void PopClipPath();
  virtual ~DeviceCONTEXT();
  virtual void DrawStyledLine(int x1, int y1, int x2, int y2, int width, const int32_t* dashes,
                              uint32_t style, int mode, uint32_t colour);
  // deviceUnits 0: logical ends, start pixel drawn; 1: 24.8 ends, start pixel left out.
  virtual void DrawLine(int x1, int y1, int x2, int y2, int mode, uint32_t colour,
                        int deviceUnits);
  virtual void DrawRectangle(int left, int top, int right, int bottom, const int32_t* dashes,
                             int width, uint32_t style, int mode, uint32_t colour, int fill,
                             int fillMode, uint32_t fillColour);
  // Transforms and maps the caller's points in place. Width −1: one-pixel pen.
  virtual void StrokePath(POINT* points, uint8_t* types, int count, int width, uint32_t style,
                          int mode, uint32_t colour, int closed);
  // Transforms and maps the caller's points in place. 0 when the path could not be scanned
  // whole (a row needs more crossings than the scan buffer can hold).
  virtual int FillPath(POINT* points, uint8_t* types, int count, int mode, uint32_t colour,
                       int winding);
  virtual void DrawExtrudedPath(POINT* points, uint8_t* types, int count, int dx, int dy,
                                int mode, uint32_t frontColour, uint32_t backColour, int close,
                                const FixedXFORM* xform);
  // Angles in 1/10000 degree.
  virtual void DrawArc(int x1, int y1, int x2, int y2, int startAngle, int endAngle, int width,
                       const FixedXFORM* xform, uint32_t style, int mode, uint32_t colour,
                       int transformHere);
  virtual void DrawEllipse(int x1, int y1, int x2, int y2, const FixedXFORM* xform,
                           int startAngle, int endAngle, int width, const int32_t* dashes,
                           uint32_t style, int mode, uint32_t colour, int fill, int fillMode,
                           uint32_t fillColour);
  virtual void FillEllipse(int left, int top, int right, int bottom, int mode, uint32_t colour);
  virtual void DrawChar(int x, int y, uint16_t unit);
  virtual int BeginImage(const RECT* destination, RECT* source, const FixedXFORM* mapping,
                         int type, uint32_t* palette, ImageBandINFO* bandInfo);
  virtual void DrawImageBand(const RECT* band, int rowStride);
  virtual void EndImage();
  virtual int BeginScaledImage(const ImageTILE* tile, RECT* source, int type, uint32_t* palette,
                               ImageBandINFO* bandInfo);
  virtual void DrawScaledImageBand(const RECT* band, int rowStride);
  virtual void EndScaledImage();
  virtual int DrawImage(const ImageTILE* tile, const RECT* picture, ImageDrawFn routine,
                        intptr_t user);
  virtual void FillGradientNative(uint32_t colour1, uint32_t colour2, int kind,
                                  const float* geometry, int length, int segmentCount,
                                  const void* segments);
  virtual void FillPatternNative(const RECT* box, int targetWidth, int targetHeight,
                                 int bytesPerRow, int rows, const uint8_t* bits, int writeMode,
                                 uint32_t colour2, uint32_t colour1);
  virtual int ImportRequest(int a, int b);
  virtual int ImportMatrixRequest(const double* matrix, int a, int b);
  virtual int ImportValueRequest(int a);
  virtual int ReservedRequest();
  virtual void DrawWideLineNative(int x1, int y1, int x2, int y2, int width, int mode,
                                  uint32_t colour);
  virtual void DrawOutlineGlyph(void* bandRecord, const uint8_t* layers, POINT* points,
                                uint8_t* types, int count, int rowBytes, int rowEnd, int rowStart,
                                int deviceX, int deviceY, uint32_t glyphFlags);
  virtual void DrawBitmapGlyph(void* bandRecord, const uint8_t* layers, const uint8_t* bitmap,
                               int width, int rowEnd, int rowStart, int deviceX, int deviceY,
                               int sourceSize, int targetWidth, int targetHeight, int turns);

  // --- life cycle ---
  void InitDefaults();
  // A new base-class context copied from source, then InitDefaults; null when out of memory.
  static DeviceCONTEXT* Clone(const DeviceCONTEXT* source);
  // Clone over a 1-bpp bitmap record {row bytes, height} the clone then owns.
  static DeviceCONTEXT* CreateOnBitmap(const DeviceCONTEXT* source, void* bitmap,
                                       int rowBytes, int heightRows);
  int BeginDraw();  // 1 on the outermost entry
  void EndDraw();

  // --- coordinate mapping (points in place) ---
  void LogicalToDevice24(POINT* points, int count) const;
  void LogicalToDevice(POINT* points, int count) const;
  void LogicalToDeviceInt(POINT* points, int count) const;
  void DeviceToLogical(POINT* points, int count) const;
  int ScaleX(int length) const;
  int ScaleY(int length) const;
  // Mode 0: device pixels; nonzero: less the device origin; bit 1 also to logical units.
  void GetClipRect(RECT* out, int mode) const;
  void DrawVerticalLine(int x, int y1, int y2, int mode, uint32_t colour);
  // Pixel size in logical units, the amount wide pens are drawn narrower.
  int PixelSizeInLogical() const;

  // --- world transform ---
  int SetWorldTransform(const WorldMATRIX& m);
  int GetWorldTransform(WorldMATRIX* out) const;
  int CombineWorldTransform(const WorldMATRIX& m, int mode);
  int ModifyWorldTransform(const WorldMATRIX& m, int mode, WorldMATRIX* previous);

  // --- warp stack ---
  int PushState(WarpFn function, intptr_t value);
  void PopState();

  // --- non-virtual drawing helpers ---
  // A logical rectangle, as a quadrilateral through the world transform when one is set;
  // exclusive leaves out the right and bottom edges (rectfill.h).
  void FillRect(const RECT& rect, int mode, uint32_t colour, int exclusive);
  // Copy the points (the caller's stay unchanged), map them through xform when given, then
  // fill or stroke them (scanconv.h).
  int FillPathMapped(const POINT* points, const uint8_t* types, int count, int mode,
                     uint32_t colour, int winding, const FixedXFORM* xform);
  void StrokePathMapped(const POINT* points, const uint8_t* types, int count, int width,
                        uint32_t style, int mode, uint32_t colour, int close,
                        const FixedXFORM* xform);

  // The transform, mapping and warp steps of a drawing operation on the outermost call. When
  // the warps rewrite the path, *points/*types point at a new buffer that the caller frees
  // with FreeWarpedPath. Returns the new count.
  int PrepareOutermost(POINT** points, uint8_t** types, int count, int close, int rewrite);

  // --- fields after DeviceINFO ---
  uint8_t mappingOn = 0;
  uint8_t drawNesting = 0;
  uint8_t screenState = 0;
  uint8_t transformKind = kTransformNone;
  int32_t deviceOriginX = 0, deviceOriginY = 0;
  int32_t windowOriginX = 0, windowOriginY = 0;
  int32_t viewportOriginX = 0, viewportOriginY = 0;
  int32_t windowExtentX = 1, windowExtentY = 1;
  int32_t viewportExtentX = 1, viewportExtentY = 1;
  int32_t lineScale = 1;
  WorldMATRIX worldTransform;
  int32_t clipDepth = 0;
  ClipPathNODE* firstClipNode = nullptr;
  ClipPathNODE* lastClipNode = nullptr;
  WarpNODE* warpStack = nullptr;
  // Text state (glyph output).
  int32_t charWidth = 16, charHeight = 16;  // device units
  int32_t fontId = 0, fontStyle = 0;
  uint8_t textFlags[3] = {0, 0, 0};
  uint8_t textStateFlags = 6;
  int32_t textMatrix[4] = {0x10000, 0, 0, 0x10000};  // 16.16
  uint8_t baselineBytes[4] = {0, 0, 0, 0};
  int32_t referenceCorner = 0, offsetX = 0, offsetY = 0;
  uint32_t textEffectStyle = 1;
  int32_t glyphCache[8] = {};
  uint32_t layerColours[4] = {};
  int32_t effectSizes[6] = {};
  int32_t charAdvance[2] = {};
  uint8_t orientation = 0;         // quarter turns of the device
  uint8_t nativePreference = 0;
  uint8_t lineModePreference = 0;
  ClipSpanBLOCK clipSpans;         // its buffer is a heap block held from the first push to the last pop
  RectREGION* ownedClip = nullptr; // a clip record made by PushClipPath for a context without one
  DcTextHOOKER* textHooker = nullptr;
};

// The bounding-box record of GetPathBounds.
struct ClipBOUNDS {
  int32_t minX, maxX, minY, maxY;
};

// Frees a path buffer made by PrepareOutermost when it differs from the caller's own.
void FreeWarpedPath(POINT* points, const POINT* own);

// Passes a path through the whole warp stack (see PathToCubics); returns the new count.
int ApplyPointWarps(WarpNODE* newest, POINT** points, uint8_t** types, int count, int close,
                    int rewrite);
int CountCubicPathPoints(const uint8_t* types, int count, int close);
// Writes the path as cubic segments into out (room from CountCubicPathPoints); the count.
int PathToCubics(const POINT* points, const uint8_t* types, int count, int close, POINT* outPoints,
                 uint8_t* outTypes);

void TransformPoints(POINT* points, const WorldMATRIX& m, int count);
void TransformPointPair(int* x1, int* y1, int* x2, int* y2, const WorldMATRIX& m);
