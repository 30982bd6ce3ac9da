#pragma once
// Clip paths: a stack of paths per context whose covered intervals intersect, computed band by
// band with the scan converter. The clip record's bounds always carry the clip rectangle; while
// a pushed path is not an axis-aligned rectangle the record's row routine is kClipRowMask and
// the device cuts every run to the intervals of GetClipRowSpans.

#include <cstdint>

#include "graphics/core/devicecontext.h"

struct ClipPathNODE {
  int32_t left, top, right, bottom;  // device pixels, inclusive
  ClipPathNODE* next;                // newer
  ClipPathNODE* previous;            // older
  int32_t count;
  POINT* points;                     // 24.8 device units; one heap block with the types behind
  uint8_t* types;                    // caller's types & 0xE
  uint8_t fillRule;                  // 1 winding, 0 even-odd
};

// Marker values of RectREGION::rowRoutine.
void ClipRectMarker(int x1, int x2, int row, int bitsPerPixel, void* context);
void ClipRowMask(int x1, int x2, int row, int bitsPerPixel, void* context);
constexpr ClipRowRoutine kClipRectMarker = &ClipRectMarker;
constexpr ClipRowRoutine kClipRowMask = &ClipRowMask;

// Fills the context's span block from firstRow on; returns the row after the last one held.
int ComputeClipRows(DeviceCONTEXT* context, int firstRow, int lastRow);
// The covered intervals (x1, x2 pairs, inclusive, ending with kSpanEnd or the stride) of a
// device row under the pushed paths; refills the span block when the row is not held, with the
// scan state saved around it. Null when no path mask applies (rectangle clips only).
const int32_t* GetClipRowSpans(DeviceCONTEXT* context, int row, int* stride);

// Intersection of two interval lists; returns the number of values written.
int IntersectSpans(int32_t* out, const int32_t* a, int aCapacity, const int32_t* b,
                   int bCapacity, int outCapacity);
void IntersectSpanRows(ClipSpanBLOCK* block, const int32_t* level, int firstRow, int endRow,
                       int levelStride);

extern ClipBOUNDS g_clipBounds;
// Writes g_clipBounds for a path (cubic segments by their split points); returns it.
const ClipBOUNDS& GetPathBounds(const POINT* points, const uint8_t* types, int count);

// Whether four typed points form an axis-aligned rectangle.
bool IsRectanglePath(const POINT* points, const uint8_t* types, int count);
