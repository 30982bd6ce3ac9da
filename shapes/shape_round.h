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
  RECT GetBoundsPixels() override;

  int32_t Round = 0;  // the corner ellipse's full size, eighths
};

class ShapePIE : public ShapeRECT {
  CV_DECLARE_PROPERTIES();

 public:
  ShapePIE();
  ShapePIE(int32_t l, int32_t t, int32_t r, int32_t b);
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  bool IntersectsRect(const RECT& r) override;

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
};
