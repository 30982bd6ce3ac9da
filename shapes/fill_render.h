#pragma once
// Painting a fill into the area of a path (or a rectangle) on a drawing context. Colours are
// engine colours; boxes are device pixels with inclusive corners.

#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"
#include "shapes/fillstruct.h"

class DeviceCONTEXT;
struct FixedXFORM;

void DrawFill(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT* fill,
              const RECT* rect, const POINT* points, const BYTE* types, int count, int fillRule,
              const FixedXFORM* transform);

using FillHANDLER = void (*)(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, const FillSTRUCT& fill,
                             const RECT& fillBox, const RECT& visible);
void FillSolid(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void ScanFillPattern(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void FillPattern(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void FillImage(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void ScanGradientLinear(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void ScanGradientRadial(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void ScanGradientConical(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);
void ScanGradientRectangular(DeviceCONTEXT*, uint32_t, uint32_t, const FillSTRUCT&, const RECT&, const RECT&);

// Gradient building blocks.
void AngleSinCos(double* sine, double* cosine, int32_t angle);
int GradientStepCount(int stopCount, int64_t length);
// 256 colours from colour 1 to colour 2 per 8-bit channel.
void BuildGradientRamp(uint32_t colour1, uint32_t colour2, uint32_t ramp[256]);
std::vector<uint8_t> InterpolateGradientStops(const FillSTRUCT& fill, int tableLength);
// The centre as 2.14 fractions of the box; OX and OY are clamped to the box.
void GradientCentre(int32_t* fx, int32_t* fy, int orientation, int32_t ox, int32_t oy);

// The pattern fill: 45 patterns, each up to three bitmaps for scales 1, 2 and 3.
struct PatternBITMAP {
  uint8_t bytesPerRow;
  uint8_t rows;
  const uint8_t* bits;  // rows, most significant bit leftmost, set = colour 1
};
constexpr int kPatternCount = 45;
// Null when that scale is not provided.
const PatternBITMAP* GetPatternBitmap(int patternNo, int scale);
