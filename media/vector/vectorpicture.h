#pragma once
// What the built-in DXF and HPGL/2 drivers make of a file: figures in driver units (lines,
// outlines and filled areas) and labels, with the box around them, drawn through the host's
// drawing services.

#include <cstdint>
#include <string>
#include <vector>

#include "media/vectorimport.h"

struct VectorFIGURE {
  std::vector<POINT> points;
  uint32_t colour = 0;     // engine colour 0x00RRGGBB
  int32_t width = 0;       // driver units, 0 the thinnest
  bool closed = false;
  bool filled = false;
};

struct VectorLABEL {
  POINT at{0, 0};
  int32_t height = 0;  // driver units
  uint32_t colour = 0;
  std::string text;
};

// A picture larger than these is damage, not a drawing.
constexpr size_t kMaxVectorPoints = size_t(1) << 22;
constexpr size_t kMaxVectorFigures = size_t(1) << 20;

class VectorPICTURE {
 public:
  // False when the picture has reached its limits (the figure is not kept).
  bool Add(VectorFIGURE figure);
  bool AddLabel(VectorLABEL label);
  // The box around everything, y up (top the largest y); false for an empty picture.
  bool Box(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
  void Draw(const DrawingSERVICES& host) const;
  // Flattened circle arc about a centre, angles in degrees counter-clockwise (y up).
  static void ArcPoints(double cx, double cy, double r, double startDegrees, double sweepDegrees, double unitsPerPoint,
                        std::vector<POINT>* out);

  const std::vector<VectorFIGURE>& Figures() const { return figures_; }
  const std::vector<VectorLABEL>& Labels() const { return labels_; }

 private:
  std::vector<VectorFIGURE> figures_;
  std::vector<VectorLABEL> labels_;
  size_t points_ = 0;
};

// Driver units from a file's coordinate, rounded and held within the 32-bit range.
int32_t ToDriverUnits(double v, double unitsPerValue);
