#pragma once
// DrawOBJ: the interface every visible object of a page answers (drawing, hit tests, handles,
// geometry), with the pen, brush, fill, rotation and lean common to all of them. Coordinates
// are eighths of a pixel unless a name says pixels; angles are radians.

#include <cstdint>
#include <memory>

#include "model/scriptbase.h"
#include "platform/surface.h"
#include "platform/win/wintypes.h"
#include "shapes/fillstruct.h"

class DeviceCONTEXT;

// The pixel description of a shape exchanged by SetGeometry and GetGeometry; each class reads
// and writes only its own fields.
struct ShapeGEOMETRY {
  int32_t x = 0, y = 0;            // pixels: the turned top-left corner
  int32_t width = 0, height = 0;   // pixels: the unturned frame size
  int32_t endX = 0, endY = 0;      // pixels: the second end of a line
  int32_t cornerSize = 0;          // pixels: a rounded rectangle's corner
  int32_t unused[6] = {};
  int32_t vertexNumber = 0;        // 1-based polyline vertex; 0 or less: the whole shape
  int32_t vertexX = 0, vertexY = 0;
  int32_t winding = 0;
  double startAngle = 0, endAngle = 0;
  double angle = 0, lean = 0;
};

// The attributes every new drawing object starts with.
struct DefaultDrawATTR {
  COLORREF penColor = 0;
  int32_t penLineType = 1;
  int32_t end = 0;
  COLORREF brushColor1 = 0x00FFFF00;
  COLORREF brushColor2 = 0;
  int32_t brushPattern = 0;
};
inline constexpr DefaultDrawATTR kDefaultDrawAttr{};

// Where nothing has an area.
inline constexpr RECT kNoAreaRect{-100, -100, -100, -100};

// A cached transparency mask: AndMask is black (0) where the shape is and white elsewhere;
// OrMask holds the shape drawn on black.
using MaskBITMAP = std::unique_ptr<platform::Surface>;

class DrawOBJ : public ScriptBASE {
  CV_DECLARE_PROPERTIES();

 public:
  DrawOBJ();
  ~DrawOBJ() override;
  void SerializeStream(TitleSTREAM& stream) override;
  DrawOBJ* AsDrawOBJ() override { return this; }
  bool GetLayoutBounds(RECT* out, int frame) override;

  virtual POINT GetCenter();
  virtual void UpgradeUnits() {}
  // Keeps the stored coordinates of a loaded object within kStoredCoordinateLimit.
  virtual void LimitGeometry() {}
  virtual COLORREF GetPenColor() { return PenColor; }
  virtual int32_t GetPenLineType() { return PenLineType; }
  virtual COLORREF GetBrushColor1() { return BrushColor1; }
  virtual COLORREF GetBrushColor2() { return BrushColor2; }
  virtual int32_t GetBrushPattern() { return BrushPattern; }
  virtual int32_t GetMaxLineType() { return PenLineType; }
  virtual int32_t GetEnd() { return 0; }
  virtual int32_t GetPenWidth();
  virtual FillSTRUCT* GetFill() { return Fill.get(); }
  virtual void* GetTextData() { return nullptr; }
  virtual void SetPenColor(COLORREF c);
  virtual void SetPenLineType(int32_t t);
  virtual void SetEnd(int32_t) {}
  virtual void SetBrushColor1(COLORREF c);
  virtual void SetBrushColor2(COLORREF c);
  virtual void SetBrushPattern(int32_t) {}
  // Replaces the pointer; the previous fill belongs to the caller that replaces it.
  virtual FillSTRUCT* SetFill(FillSTRUCT* fill) { return fill; }
  virtual int GetHandleCount(int mode) { return 0; }
  virtual void GetHandlePoints(int first, int count, POINT* out, int mode) {}
  virtual HCURSOR GetHandleCursor(int handle) { return nullptr; }
  virtual int HitTestHandle(int32_t x, int32_t y, int mode);
  virtual void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {}
  virtual RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) { return RECT{}; }
  virtual void ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) {}
  virtual void Offset(int32_t dx, int32_t dy) {}
  virtual void GeometryChanged() {}
  virtual void SetGeometry(const ShapeGEOMETRY& g) {}
  virtual void GetGeometry(ShapeGEOMETRY* g) {}
  virtual void Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse);
  virtual void ReloadResources() {}
  virtual void Draw(DeviceCONTEXT* context, int maskPass, int option) {}
  virtual void DrawMasked(DeviceCONTEXT* context, int option);
  virtual void DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {}
  virtual void DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int mode) {}
  virtual void DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) {}
  virtual void DrawHandles(DeviceCONTEXT* context, int handle, int mode);
  virtual int HitTest(int32_t x, int32_t y, int mode) { return 0; }
  virtual bool IntersectsRect(const RECT& r) { return false; }
  virtual bool InsideRect(const RECT& r) { return false; }
  virtual RECT GetRect() { return RECT{0, 0, 0, 0}; }
  virtual RECT GetRectPixels();
  virtual RECT GetBoundsPixels() { return kNoAreaRect; }
  virtual void MoveTo(double angle, double lean);

  void DropMaskCache();
  // Builds both masks of the shape's pixel bounds (a copy of the shape drawn at the origin).
  void BuildMasks(MaskBITMAP* andMask, MaskBITMAP* orMask, int option);

  COLORREF PenColor = kDefaultDrawAttr.penColor;
  int32_t PenLineType = kDefaultDrawAttr.penLineType;
  COLORREF BrushColor1 = kDefaultDrawAttr.brushColor1;
  COLORREF BrushColor2 = kDefaultDrawAttr.brushColor2;
  int32_t BrushPattern = kDefaultDrawAttr.brushPattern;
  OwnedOBJ<FillSTRUCT> Fill;
  double Angle = 0;
  double LeanAng = 0;
  MaskBITMAP AndMask;
  MaskBITMAP OrMask;
};

// Drawing-wide settings.
void SetMinPenWidth(int32_t pixels);
int32_t GetMinPenWidth();
bool IsMaskPass();
void SetMaskPass(bool on);

// Stored colour 0x00BBGGRR to the engine's 0x02RRGGBB; 0 in the mask pass.
uint32_t EngineColour(COLORREF c, int maskPass);

bool FillNeedsMask(const FillSTRUCT* fill);
std::unique_ptr<FillSTRUCT> SolidFillCopy(const FillSTRUCT* fill);
