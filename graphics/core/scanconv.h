#pragma once
// The path scan converter: typed point arrays in 24.8 device units become, a band of rows at a
// time, per-row span lists. Every pixel an edge passes through in a row belongs to the fill.
// One process-wide state: an inner scan must be bracketed by SaveScanState/RestoreScanState.
//
// Path types (graphics/core/pathtypes.h): a move-to starts a subpath; cubic and quadratic points
// are curves; any other type byte is a line to the point.
// Every subpath is closed for filling.

#include <cstdint>

#include "graphics/core/devicecontext.h"

constexpr int32_t kSpanEnd = 0x7FFFFFFF;  // closes a span row that is not full

// Selects the edge routines: 1 the 24.8 routines, 0 the unit routines (x in whole columns).
void SelectScanMode(int mode);
void SetScanBuffer(void* buffer, uint32_t sizeBytes);
// The span buffer of FillPath: as much of 1 MB as the work arena gives.
void AcquireScanBuffer();
void ReleaseScanBuffer();

// Builds the crossing lists of as many rows from firstRow on as fit (at most to lastRow) and
// returns the row after them; lastRow + 1 with ScanFitFailed() set when not even one row fits.
int ScanPathBand(int firstRow, int lastRow, const POINT* points, const uint8_t* types, int count,
                 int winding);
// True when the last ScanPathBand could not fit a row into the buffer.
bool ScanFitFailed();
// Turns the band's crossing lists into (left, right) pairs in place; returns entries per row.
int FinishScanBand();
// First row of the band held in the buffer, and the rows' base pointer (after FinishScanBand).
int ScanBandFirstRow();
int ScanBandEndRow();
const int32_t* ScanBandRow(int row);

using SpanRoutine = void (*)(DeviceINFO* device, int x1, int x2, int y, int mode,
                             uint32_t colour);
// Calls routine for every span of rows [startRow, endRow) of the band (crossing lists kept).
void OutputScanSpans(SpanRoutine routine, DeviceINFO* device, int startRow, int endRow, int mode,
                     uint32_t colour);

struct ScanSAVE {
  uint8_t bytes[160];
};
void SaveScanState(ScanSAVE* record);
void RestoreScanState(const ScanSAVE* record);

// Sets bits x1 .. x2 (inclusive) of a 1-bpp row, most significant bit first.
void SetMonoRun(uint8_t* row, int x1, int x2);

// Hairlines: one-pixel curves drawn through the device's PutSpan; the first pixel is left out.
void SetScanBandRows(int firstRow, int lastRow);
void DrawHairlineSpline(DeviceCONTEXT* context, const POINT* points, int count, int mode,
                        uint32_t colour);
void DrawHairlineBezier(DeviceCONTEXT* context, const POINT* points, int count, int mode,
                        uint32_t colour);

// Copies the points (and types masked with 0xF) and fills or strokes the copy, mapped through
// the optional transform first; the caller's arrays stay unchanged.
int FillPathMapped(DeviceCONTEXT* context, const POINT* points, const uint8_t* types, int count,
                   int mode, uint32_t colour, int winding, const FixedXFORM* xform);
void StrokePathMapped(DeviceCONTEXT* context, const POINT* points, const uint8_t* types,
                      int count, int width, uint32_t style, int mode, uint32_t colour, int close,
                      const FixedXFORM* xform);

// Largest point count accepted from outside data (title, import) for one path.
constexpr int kMaxPathPoints = 1 << 20;
