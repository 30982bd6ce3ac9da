#pragma once
// The fill of a drawing object as it is stored: solid, pattern, picture or gradient, with the
// tiling cell of picture fills and the stops of gradients.

#include <cstdint>
#include <memory>
#include <string>

#include "model/scriptarray.h"
#include "model/scriptbase.h"

constexpr uint16_t kClassGraphFillCELL = 127;
constexpr uint16_t kClassCustomColorStruct = 128;
constexpr uint16_t kClassFillSTRUCT = 129;

enum FillTYPE : int32_t {
  kFillNone = 0,
  kFillSolid = 1,
  kFillPattern = 2,
  kFillPicture = 3,
  kFillLinear = 4,
  kFillRadial = 5,
  kFillConical = 6,
  kFillRectangular = 7,
  kFillSolidToo = 8,  // accepted, painted solid by the engine's own route
};

// Tiling layout of a picture fill; W and H in pixels.
class GraphFillCELL : public ScriptBASE {
  CV_DECLARE_PROPERTIES();

 public:
  int32_t Flag = 0;
  int32_t RowOffset = 0;
  int32_t ColOffset = 0;
  int32_t OX = 0;
  int32_t OY = 0;
  int32_t W = 0;
  int32_t H = 0;
};

// One gradient stop; both values 2.14 fractions (0x4000 = the whole). Color mixes the two
// brush colours, it is not an RGB value.
class CustomColorStruct : public ScriptBASE {
  CV_DECLARE_PROPERTIES();

 public:
  int32_t Pos = 0;
  int32_t Color = 0;
};

class FillSTRUCT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();

 public:
  FillSTRUCT();

  int GetColorCount() const;
  const CustomColorStruct* GetStop(int index) const;

  int32_t Type = kFillSolid;
  int32_t WriteMode = 3;
  int32_t PatternNo = 0;
  OwnedOBJ<GraphFillCELL> Cell;  // may be null after reading
  int32_t ImageType = 0;         // below 0x10000 raster importer kind, else vector
  std::string Name;              // picture file
  int32_t Angle = 0;             // 1/10000 degree
  int32_t OX = 0;                // centre offset in 1/16384 of the box, OY upward
  int32_t OY = 0;
  std::unique_ptr<ScriptARRAY> CustomColor;  // CustomColorStruct stops, or none
};

ScriptBASE* NewGraphFillCELL();
ScriptBASE* NewCustomColorStruct();
ScriptBASE* NewFillSTRUCT();

// The fill a group without children answers with; lives for the whole run.
FillSTRUCT& DefaultFill();
