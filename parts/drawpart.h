#pragma once
// Shape parts: the 55 parametric figures of class codes 420 to 579. Each is a frame shape
// (ShapeRECT, or ShapePIE for the two 3-D pie kinds) whose outline follows from its frame and up
// to four int32 parameters. One class, DrawPART, serves every kind; the kind's entry of the class
// table (PartKIND) names its parameters, their rescale axes and defaults, and the family's
// functions that build its outline, place and drag its handles and hit-test it.
//
// Units: frame and underscore parameters in eighths of a pixel (the property interface shows
// pixels); the frame is not normalised, so every figure works with signed extents.

#include <cstdint>
#include <span>
#include <type_traits>

#include "shapes/shape_round.h"

constexpr uint16_t kFirstPartCode = 420;
constexpr uint16_t kLastPartCode = 620;
constexpr int kMaxPartParams = 4;

// The outline builders write at most this many points (the scratch path's size).
constexpr int kPartPathPoints = 1024;

// The frame and parameters an outline follows from; a copy of a part's own, so that feedback
// outlines can build a frame the part does not have yet.
struct PartSHAPE {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t param[kMaxPartParams] = {};
  double start = 0, end = 0;  // the pie kinds' angles (radians)
};

// How a piece of an outline that paints its pieces one by one is filled and stroked.
enum class PieceSHADE : uint8_t {
  kBrush,        // the brush colours, for every frame
  kBrushIfArea,  // the brush colours, only for a frame of non-zero width and height
  kDark,         // the brush colours darkened (cut faces, inner walls)
  kLight,        // the brush colours lightened (curved faces)
  kOpen,         // not filled; stroked open after the closed pieces
};

// The pieces of such an outline, in path order.
constexpr int kMaxPartPieces = 8;
struct PartPIECES {
  int count = 0;
  int size[kMaxPartPieces] = {};
  PieceSHADE shade[kMaxPartPieces] = {};
  void Add(int n, PieceSHADE how) {
    if (count < kMaxPartPieces) size[count] = n, shade[count] = how, ++count;
  }
};

// How a length parameter follows a change of the frame.
enum class RescaleAxis : uint8_t {
  kNone,  // counts, line ends, flags
  kX,     // with the width
  kY,     // with the height
  kOwn,   // the family's own rule
};

// What Draw asks of the fill.
enum class PartFill : uint8_t {
  kIfArea,  // only for a frame of non-zero width and height
  kAlways,  // also for a collapsed frame
  kNever,   // open figures
};

// How Draw paints a built outline.
enum class PartPaint : uint8_t {
  kOutline,     // one fill of the whole outline, then its stroke
  kEachFigure,  // each figure filled by a call of its own (a later one over an earlier), then one stroke
  kCloud,       // the cloud balloon: its cloud, its creases and its bubbles
};

// A parameter handle's drag: which parameter each delta changes and with which sign.
struct HandleDRAG {
  int8_t xParam = -1, xSign = 0;  // -1: dx changes nothing
  int8_t yParam = -1, ySign = 0;
  bool keepOtherDelta = false;     // the unused delta is passed through, not zeroed
};

// A family's functions; any may be null (the frame's behaviour then).
struct PartOPS {
  // Unturned outline into points/types (room for kPartPathPoints); returns the count.
  int (*build)(const PartSHAPE& s, POINT* points, BYTE* types);
  bool closed;
  PartFill fill;
  // Parameter handle h (9 and up), unturned.
  POINT (*handle)(const PartSHAPE& s, int h);
  HandleDRAG (*drag)(int h);
  // Clamps the parameters that handle h changes, in place, to the range dragging keeps.
  void (*clamp)(PartSHAPE& s, int h);
  // A parameter's value for a frame that had no extent before (`oldExtent` along its axis);
  // returns false to rescale as usual.
  bool (*fresh)(const PartSHAPE& s, int param, int32_t oldExtent, int32_t* value);
  // Rect (eighths, unturned) touches the figure.
  bool (*hit)(const PartSHAPE& s, const RECT& r, int32_t penLineType);
  // Pixel bounds before rotation are widened by this (line ends, tips); null: the common form.
  RECT (*bounds)(const DrawOBJ& shape, const PartSHAPE& s);
  PartPaint paint = PartPaint::kOutline;
  // MoveHandle and the resize preview apply a handle's change as dragged; only
  // ConstrainHandleDrag keeps it within the clamp's range.
  bool limitDragOnly = false;
  // The kind's own rescale of its parameters after a frame change (handles, SetGeometry and the
  // resize preview); `after` holds the new frame and the old parameters.
  void (*rescale)(const PartSHAPE& before, PartSHAPE* after) = nullptr;
  // The kind's own Scale of its parameters (null: the rescale above, else num / den per axis).
  void (*scale)(PartSHAPE* s, int32_t numX, int32_t denX, int32_t numY, int32_t denY) = nullptr;
  // Parameter changes that Draw and the move outline make and keep (the sun's clamp).
  void (*prepare)(PartSHAPE* s) = nullptr;
  // A drag that depends on the frame (the longer axis); replaces drag when given.
  HandleDRAG (*dragOf)(const PartSHAPE& s, int h) = nullptr;
  // ConstrainHandleDrag's limit when it is narrower than the clamp's (null: the clamp).
  void (*constrain)(PartSHAPE& s, int h) = nullptr;
  // ConstrainHandleDrag passes every delta through.
  bool acceptEveryDelta = false;
  // Outlines painted piece by piece (3-D faces, the face's open mouth); build then wraps this.
  int (*pieces)(const PartSHAPE& s, POINT* points, BYTE* types, PartPIECES* out) = nullptr;
  // The fill's winding flag (0: even-odd).
  int winding = 0;
  // Frame-handle moves drop the cached masks as parameter-handle moves do (the heart, whose
  // moves are the rectangle's followed by the drop).
  bool dropMasksOnFrameMove = false;
};

// One row of the class table.
struct PartKIND {
  uint16_t code;
  int16_t kind;  // code - 420
  const char* className;
  int16_t baseKind;  // -1: made on ShapeRECT (or ShapePIE), else the kind it derives from
  bool pie;
  uint8_t paramCount;
  uint8_t handleCount;
  RescaleAxis axis[kMaxPartParams];
  int32_t defaults[kMaxPartParams];
  int8_t endParam;    // index of `End` (brackets), else -1
  int8_t beginParam;  // index of `Begin` (balloons), else -1
  int8_t countParam;  // index of `PointCounts`, else -1
  int16_t minCount, maxCount;
  const PartOPS* ops;  // null: the family is drawn as its frame
  PropTABLE props;     // the kind's own rows, in stored order
};

// The whole class table, by code.
std::span<const PartKIND> PartClassTable();
// The row of a class code, or null.
const PartKIND* FindPartKind(uint16_t code);

// A new shape part of `code` (null for codes not in the table); with a point (pixels), its
// frame is that point in eighths.
DrawOBJ* CreateDrawPART(uint32_t code, const POINT* point);

// Makes shape parts known to the model's class factory (codes 420 to 620).
void RegisterShapePartClasses();

// Odd crossing count: an edge covers the rows from its smaller y up to, not including, its larger
// y; a crossing exactly at x counts as lying to its right.
bool IsPointInPolygon(const POINT* points, int count, int32_t x, int32_t y);

// The frame-shape members every kind uses, over ShapeRECT or ShapePIE.
template <class Base>
class DrawPartT : public Base {
 public:
  explicit DrawPartT(const PartKIND& kind);

  const PartKIND& Kind() const { return *kind_; }
  PartSHAPE Shape() const;
  // The drag of a parameter handle (none: -1 params).
  HandleDRAG DragOf(const PartSHAPE& s, int handle) const;
  // The parameter values moving handle `handle` by (dx, dy) gives, clamped as MoveHandle clamps.
  void ApplyDrag(PartSHAPE* s, int handle, int32_t dx, int32_t dy) const;
  void SetShape(const PartSHAPE& s);

  PropTABLE GetPropTable() const override;
  const PropertyDESC* FindProp(std::string_view name) const override;
  void EnumProps(EnumPropsPROC callback, void* user) override;

  int32_t GetEnd() override;
  void SetEnd(int32_t end) override;
  int GetHandleCount(int mode) override { return kind_->handleCount; }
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

  // The unturned outline of a shape record (the kind's figure, or its frame).
  int BuildOutline(const PartSHAPE& s, POINT* points, BYTE* types) const;
  // Parameter rescale after a frame change from `before` to `after`; a balloon's tip keeps its
  // place on the page when asked (frame handles), else it moves with the centre.
  void RescaleParams(const PartSHAPE& before, PartSHAPE* after, bool keepTipOnPage) const;

  int32_t param[kMaxPartParams] = {};

 private:
  void PlaceTip(const PartSHAPE& before, PartSHAPE* after, bool keepTipOnPage) const;
  void DrawCloud(DeviceCONTEXT* context, int maskPass, const POINT* points, const BYTE* types, int count);
  void DrawPieces(DeviceCONTEXT* context, int maskPass, const PartSHAPE& s, POINT* points, BYTE* types);
  static constexpr bool kPie = std::is_same_v<Base, ShapePIE>;
  // The pie's start (9) or end (10) angle handle, unturned.
  POINT PieAngleHandle(int h) const {
    if constexpr (kPie) return this->AngleHandlePoint(h);
    return this->FrameCenter();
  }

  const PartKIND* kind_;
};

using DrawPART = DrawPartT<ShapeRECT>;
using DrawPiePART = DrawPartT<ShapePIE>;

// The part behind a drawing object, or null.
DrawPART* AsDrawPART(DrawOBJ* shape);
DrawPiePART* AsDrawPiePART(DrawOBJ* shape);

// Line ends of the open figures: an arrow head at the last (End 1), first (2) or both ends (3).
// The 3-D kinds' shading of a stored colour 0x00BBGGRR: each byte 40 lighter (at most 255) or
// darker (at least 0), with 0x02 in the top byte.
uint32_t LightenColor(uint32_t colour);
uint32_t DarkenColor(uint32_t colour);

void DrawLineEnds(DeviceCONTEXT* context, int maskPass, int32_t end, int count, const POINT* points,
                  int32_t penWidth, COLORREF penColor);
// The two heads (last end, then first) as DrawLineEnds would draw them.
void LineEndHeads(int count, const POINT* points, int32_t penWidth, POINT heads[10]);

extern template class DrawPartT<ShapeRECT>;
extern template class DrawPartT<ShapePIE>;
