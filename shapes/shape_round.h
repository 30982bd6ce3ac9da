#pragma once
// Closed frame shapes: rounded rectangle, pie, open arc and ellipse.

#include "shapes/shaperect.h"

class ShapeRoundRECT : public ShapeRECT {
  CV_DECLARE_PROPERTIES();

 public:
  ShapeRoundRECT() = default;
  ShapeRoundRECT(int32_t l, int32_t t, int32_t r, int32_t b) : ShapeRECT(l, t, r, b) {}
  void UpgradeUnits() override;
  void LimitGeometry() override;
  int GetHandleCount(int) override { return 9; }
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) override;
  RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) override;
  void ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) override;
  void SetGeometry(const ShapeGEOMETRY& g) override;
  void GetGeometry(ShapeGEOMETRY* g) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) override;
  void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) override;
  bool IntersectsRect(const RECT& r) override;
  RECT GetBoundsPixels() override;

  // The turned outline of a frame with a corner size; room for kMaxRoundRectPoints.
  int BuildOutline(POINT* points, BYTE* types, RECT frame, int32_t round) const;

  int32_t Round = 0;  // the corner ellipse's full size, eighths
};

class ShapePIE : public ShapeRECT {
  CV_DECLARE_PROPERTIES();

 public:
  ShapePIE();
  ShapePIE(int32_t l, int32_t t, int32_t r, int32_t b);
  int GetHandleCount(int) override { return 10; }
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) override;
  void SetGeometry(const ShapeGEOMETRY& g) override;
  void GetGeometry(ShapeGEOMETRY* g) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) override;
  void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) override;
  bool IntersectsRect(const RECT& r) override;
  bool InsideRect(const RECT& r) override;

  // Handle 9 sits on the start angle, handle 10 on the end angle (not turned with the shape).
  POINT AngleHandlePoint(int handle) const;
  // The angle handle moved by (dx, dy) gives this angle; false when it lands on the centre.
  bool AngleOfMovedHandle(int handle, int32_t dx, int32_t dy, double* angle) const;

  // The turned arc of a frame, with the frame centre for the pie; room for kMaxArcPoints + 1.
  int BuildOutline(POINT* points, BYTE* types, RECT frame, double start, double end, bool withCentre,
                   bool reduce) const;

  double StartAng;
  double EndAng;
};

class ShapeARC : public ShapePIE {
 public:
  ShapeARC() = default;
  ShapeARC(int32_t l, int32_t t, int32_t r, int32_t b) : ShapePIE(l, t, r, b) {}
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  bool IntersectsRect(const RECT& r) override;
};

class ShapeELLIPSE : public ShapeRECT {
 public:
  ShapeELLIPSE() = default;
  ShapeELLIPSE(int32_t l, int32_t t, int32_t r, int32_t b) : ShapeRECT(l, t, r, b) {}
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) override;
  void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) override;
  bool IntersectsRect(const RECT& r) override;
  RECT GetBoundsPixels() override;

  // The turned ellipse of a frame; room for kMaxArcPoints.
  int BuildOutline(POINT* points, BYTE* types, RECT frame) const;
};
