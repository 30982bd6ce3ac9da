/*
 * Declares shapes that keep points where ShapeRECT keeps a frame, so GetRect and the pixel bounds
 * have to be worked out from the points when asked for. A line holds its two ends directly, while
 * a polyline owns two heap arrays that its editing, turning and drawing methods share. The polygon
 * reuses the polyline's arrays and most of its editing code, and replaces the parts that depend on
 * a filled area. Hit tests on the line and the polyline are passed straight to the handle test of
 * the base.
 */
#pragma once
// Shapes made of points: the straight line, the polyline with smooth vertices and arrow heads,
// and the filled polygon.

#include <vector>

#include "shapes/shaperect.h"

// Has no Angle handling of its own to declare beyond Rotate: two points describe any direction,
// and both handles are the ends themselves.
class ShapeLINE : public DrawOBJ {
  CV_DECLARE_PROPERTIES();

 public:
  ShapeLINE() = default;
  POINT GetCenter() override;
  void UpgradeUnits() override;
  void LimitGeometry() override;
  int32_t GetEnd() override { return End; }
  void SetEnd(int32_t e) override { End = e; }
  int GetHandleCount(int) override { return 2; }
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  // The handle number is ignored because both ends share the one cursor that HandleCursor loads.
  HCURSOR GetHandleCursor(int) override { return HandleCursor(); }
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
  RECT GetRect() override;
  RECT GetBoundsPixels() override;

  // Either end may have the smaller x or y, so code that needs a box must order the values first.
  // A default-constructed line has both ends at 0,0 and so no length.
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int32_t End = kDefaultDrawAttr.end;
};

class ShapePolyLINE : public DrawOBJ {
  CV_DECLARE_PROPERTIES();

 public:
  ShapePolyLINE();
  void SerializeStream(TitleSTREAM& stream) override;
  POINT GetCenter() override;
  void UpgradeUnits() override;
  void LimitGeometry() override;
  int32_t GetEnd() override { return End; }
  void SetEnd(int32_t e) override { End = e; }
  // Takes the mode into account, unlike the line's fixed count of 2, so ask again with the same
  // mode before sizing the buffer for GetHandlePoints.
  int GetHandleCount(int mode) override;
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int) override { return HandleCursor(); }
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
  RECT GetRect() override;
  RECT GetBoundsPixels() override;

  // Counts vertices, not the integers held in Path; use it as the limit for the index passed to
  // PolyPointAt and SetPolyPointAt.
  size_t VertexCount() const;
  // Maps every vertex as v' = origin + num (v - origin) / den per axis; the vertex count.
  size_t ScalePolyPoints(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY);
  // The outline turned as drawn, closed for a polygon of more than two vertices.
  virtual bool OutlineClosed() const { return false; }
  // The drawing outline: room for three points per vertex.
  int BuildPolyPath(POINT* points, BYTE* types, bool closed) const;

  // The shape owns both arrays and they die with it. A unique_ptr cannot be copied member by
  // member, so duplicating a polyline means allocating new arrays for the copy.
  std::unique_ptr<IntARRAY> Path;
  std::unique_ptr<IntARRAY> CurveFlag;
  int32_t End = kDefaultDrawAttr.end;

 protected:
  void DrawArrowHeads(DeviceCONTEXT* context, int maskPass, POINT centre);
};

class ShapePOLYGON : public ShapePolyLINE {
  CV_DECLARE_PROPERTIES();

 public:
  ShapePOLYGON();
  FillSTRUCT* SetFill(FillSTRUCT* fill) override;
  void SetGeometry(const ShapeGEOMETRY& g) override;
  void GetGeometry(ShapeGEOMETRY* g) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  bool IntersectsRect(const RECT& r) override;
  // Two vertices stay an open stroke, since closing them would only retrace the same segment; from
  // three on the outline encloses an area.
  bool OutlineClosed() const override { return VertexCount() > 2; }

  int32_t IsWinding = 0;
};

// Both helpers take the array by reference, so Path must be non-null before it is dereferenced for
// them, and i must be below the vertex count.
POINT PolyPointAt(const IntARRAY& path, size_t i);
void SetPolyPointAt(IntARRAY& path, size_t i, int32_t x, int32_t y);
