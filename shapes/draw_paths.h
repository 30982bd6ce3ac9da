#pragma once
// How every shape strokes and fills an outline given in eighths of a pixel: the context's
// window extents are multiplied by 8 for the call, so that logical units are eighths.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"
#include "shapes/fillstruct.h"

class DeviceCONTEXT;
struct FixedXFORM;

// Pen width in pixels; colours are engine colours. The points are not changed.
void StrokePathEighths(DeviceCONTEXT* context, const POINT* points, const BYTE* types, int count, int32_t penWidth,
                       uint32_t style, int writeMode, uint32_t colour, int closed);
// The fill is changed only for the call (picture cell sizes, the solid stand-in of the mask pass).
void FillPathEighths(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, FillSTRUCT* fill, const RECT* rect,
                     const POINT* points, const BYTE* types, int count, int fillRule, const FixedXFORM* transform);

// The points and types of one outline. Outlines up to the shared scratch size live in the
// scratch; a longer one (a polyline of many vertices) gets storage of its own.
class ShapePATH {
 public:
  static constexpr size_t kScratchPoints = 1024;
  explicit ShapePATH(size_t capacity);
  ShapePATH(const ShapePATH&) = delete;
  ShapePATH& operator=(const ShapePATH&) = delete;
  ~ShapePATH();

  POINT* points() { return points_; }
  BYTE* types() { return types_; }
  size_t capacity() const { return capacity_; }

 private:
  POINT* points_;
  BYTE* types_;
  size_t capacity_;
  bool usesScratch_;
  std::vector<POINT> ownPoints_;
  std::vector<BYTE> ownTypes_;
};
