/*
 * Fills the class factory's table with one maker per class code, so that reading a title can
 * create drawing objects from codes alone. Each maker returns a new object through a raw pointer.
 */
#include "shapes/shape_classes.h"

#include "model/classfactory.h"
#include "shapes/fillstruct.h"
#include "shapes/shape_group.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"

namespace {

// The code argument is there only to fit the factory's function type; T alone decides what is
// built.
template <class T>
ScriptBASE* Make(uint16_t) {
  return new T;
}

}  // namespace

void RegisterShapeClasses() {
  // Fill classes come from their own New functions, and the lambda drops the code those functions
  // do not take.
  RegisterClassCode(kClassGraphFillCELL, [](uint16_t) { return NewGraphFillCELL(); });
  RegisterClassCode(kClassCustomColorStruct, [](uint16_t) { return NewCustomColorStruct(); });
  RegisterClassCode(kClassFillSTRUCT, [](uint16_t) { return NewFillSTRUCT(); });
  RegisterClassCode(kClassShapeGROUP, &Make<ShapeGROUP>);
  RegisterClassCode(kClassShapeRECT, &Make<ShapeRECT>);
  RegisterClassCode(kClassShapeLINE, &Make<ShapeLINE>);
  RegisterClassCode(kClassShapePolyLINE, &Make<ShapePolyLINE>);
  RegisterClassCode(kClassShapeRoundRECT, &Make<ShapeRoundRECT>);
  RegisterClassCode(kClassShapePIE, &Make<ShapePIE>);
  RegisterClassCode(kClassShapePOLYGON, &Make<ShapePOLYGON>);
  RegisterClassCode(kClassShapeELLIPSE, &Make<ShapeELLIPSE>);
  RegisterClassCode(kClassShapeARC, &Make<ShapeARC>);
  RegisterClassCode(kClassShapeIMAGE, &Make<ShapeIMAGE>);
  RegisterClassCode(kClassObjectSOUND, &Make<ObjectSOUND>);
  RegisterClassCode(kClassObjectANIMATE, &Make<ObjectANIMATE>);
  // Movies and animations share one C++ type, and Make does not pass on which code was asked for.
  RegisterClassCode(kClassObjectMOVIE, &Make<ObjectANIMATE>);
  RegisterClassCode(kClassShapeBUTTON, &Make<ShapeBUTTON>);
  RegisterClassCode(kClassObjectFRAME, &Make<ObjectFRAME>);
  RegisterClassCode(kClassObjectFLASH, &Make<ObjectFLASH>);
}
