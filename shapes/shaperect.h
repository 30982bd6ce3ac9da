#pragma once
// ShapeRECT: the rectangle, and the frame that most other shapes are built on.

#include "shapes/drawobj.h"

constexpr uint16_t kClassShapeGROUP = 301;
constexpr uint16_t kClassShapeRECT = 302;
constexpr uint16_t kClassShapeLINE = 303;
constexpr uint16_t kClassShapePolyLINE = 304;
constexpr uint16_t kClassShapeRoundRECT = 305;
constexpr uint16_t kClassShapePIE = 306;
constexpr uint16_t kClassShapePOLYGON = 307;
constexpr uint16_t kClassShapeELLIPSE = 308;
constexpr uint16_t kClassShapeARC = 309;
constexpr uint16_t kClassShapeIMAGE = 322;
constexpr uint16_t kClassObjectSOUND = 323;
constexpr uint16_t kClassObjectANIMATE = 324;
constexpr uint16_t kClassObjectMOVIE = 325;
constexpr uint16_t kClassShapeBUTTON = 326;
constexpr uint16_t kClassObjectFRAME = 327;
constexpr uint16_t kClassObjectFLASH = 328;

constexpr int kHandleCursorResource = 107;

class ShapeRECT : public DrawOBJ {
  CV_DECLARE_PROPERTIES();

 public:
  ShapeRECT();
  // A pixel rectangle, stored in eighths.
  ShapeRECT(int32_t left, int32_t top, int32_t right, int32_t bottom);

  POINT GetCenter() override;
  void UpgradeUnits() override;
  void LimitGeometry() override;
  FillSTRUCT* SetFill(FillSTRUCT* fill) override;
  int GetHandleCount(int mode) override { return 8; }
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int handle) override;
  void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) override;
  RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) override;
  void Offset(int32_t dx, int32_t dy) override;
  void SetGeometry(const ShapeGEOMETRY& g) override;
  void GetGeometry(ShapeGEOMETRY* g) override;
  void Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) override;
  void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) override;
  void DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) override;
  int HitTest(int32_t x, int32_t y, int mode) override { return HitTestHandle(x, y, mode); }
  bool IntersectsRect(const RECT& r) override;
  bool InsideRect(const RECT& r) override;
  RECT GetRect() override { return {Left, Top, Right, Bottom}; }
  RECT GetBoundsPixels() override;
  virtual int ShapeReserved() { return 0; }

  // The frame's centre, halves toward zero.
  POINT FrameCenter() const;
  // The frame with the edges that a handle names moved by (dx, dy).
  RECT FrameWithHandleMoved(int handle, int32_t dx, int32_t dy) const;
  // The turned corners of a frame about the frame centre.
  void TurnedCorners(POINT out[4]) const;
  // Derives the frame, Angle and LeanAng from four turned corners.
  void FrameFromCorners(POINT p[4]);

  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The cursor of every editing handle.
HCURSOR HandleCursor();

// The pixel bounds of a box turned about its own centre.
RECT TurnedBoundsPixels(RECT r, double angle, double lean);
