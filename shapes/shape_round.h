#pragma once
// Closed frame shapes: rounded rectangle, pie, open arc and ellipse.

#include "shapes/shaperect.h"

class ShapeRoundRECT : public ShapeRECT {
  CV_DECLARE_PROPERTIES();

 public:
  ShapeRoundRECT() = default;
  ShapeRoundRECT(int32_t l, int32_t t, int32_t r, int32_t b) : ShapeRECT(l, t, r, b) {}
  void UpgradeUnits() override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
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
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  bool IntersectsRect(const RECT& r) override;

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
  bool IntersectsRect(const RECT& r) override;
  RECT GetBoundsPixels() override;

  // The turned ellipse of a frame; room for kMaxArcPoints.
  int BuildOutline(POINT* points, BYTE* types, RECT frame) const;
};
