#pragma once
// ShapeGROUP: a drawing object made of page objects, drawn, hit-tested, moved, turned and
// rescaled as one. Its pen and brush are its children's; a display transform (turn, lean and
// scale about its centre) applies only while drawing.

#include <memory>

#include "model/pagetree.h"
#include "shapes/shaperect.h"

// Objects in one group; more are refused when a title is read.
constexpr uint32_t kMaxGroupChildren = 65536;

class ShapeGROUP : public DrawOBJ {
 public:
  ShapeGROUP();
  ~ShapeGROUP() override;

  void CopyFrom(const ScriptBASE& source) override;
  void SerializeStream(TitleSTREAM& stream) override;
  ObjectLIST* GroupObjectList(bool create) override;

  COLORREF GetPenColor() override;
  int32_t GetPenLineType() override;
  COLORREF GetBrushColor1() override;
  COLORREF GetBrushColor2() override;
  int32_t GetBrushPattern() override;
  int32_t GetMaxLineType() override;
  int32_t GetEnd() override;
  int32_t GetPenWidth() override;
  FillSTRUCT* GetFill() override;
  void SetPenColor(COLORREF c) override;
  void SetPenLineType(int32_t t) override;
  void SetEnd(int32_t e) override;
  void SetBrushColor1(COLORREF c) override;
  void SetBrushColor2(COLORREF c) override;
  void SetBrushPattern(int32_t p) override;
  void ReloadResources() override;

  POINT GetCenter() override;
  RECT GetRect() override;
  int GetHandleCount(int mode) override;
  void GetHandlePoints(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int) override { return HandleCursor(); }
  int HitTest(int32_t x, int32_t y, int mode) override;
  RECT GetBoundsPixels() override;
  bool InsideRect(const RECT& r) override;
  bool IntersectsRect(const RECT& r) override;

  void Offset(int32_t dx, int32_t dy) override;
  void Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) override;
  void MoveTo(double angle, double lean) override;
  void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) override;
  RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) override;
  void SetGeometry(const ShapeGEOMETRY& g) override;
  void GetGeometry(ShapeGEOMETRY* g) override;

  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) override;
  void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) override;
  void DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) override;

  bool HasChildren() const { return Children && Children->count > 0; }
  // The float matrix of the display transform; false when it is the identity.
  bool DisplayMatrix(float m[6]);

  std::unique_ptr<ObjectLIST> Children;
  double DisplayAngle = 0;
  double DisplayLean = 0;
  double DisplayScaleX = 1.0;
  double DisplayScaleY = 1.0;

 private:
  // The shape of the last child that has one, searching from the end.
  DrawOBJ* LastShape() const;
  template <class Fn>
  void ForEachChild(Fn fn) const;
  void TurnChildren(int32_t cx, int32_t cy, double angle, double lean, int inverse);
};
