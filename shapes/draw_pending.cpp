// Drawing of the shapes through the engine.
#include "graphics/devicecontext.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"

// Falls back to the virtual Draw with maskPass and option both 0, whatever option the caller gave,
// so the cached masks play no part at this level.
void DrawOBJ::DrawMasked(DeviceCONTEXT* context, int option) { Draw(context, 0, 0); }
void DrawOBJ::DrawHandles(DeviceCONTEXT*, int, int) {}
void DrawOBJ::BuildMasks(MaskBITMAP*, MaskBITMAP*, int) {}
void ShapeRECT::Draw(DeviceCONTEXT*, int, int) {}
void ShapeRECT::DrawMoveOutline(DeviceCONTEXT*, int32_t, int32_t, int, int) {}
void ShapeRECT::DrawResizeOutline(DeviceCONTEXT*, int, int32_t, int32_t, int) {}
void ShapeRECT::DrawRotateOutline(DeviceCONTEXT*, int32_t, int32_t, double) {}
void ShapeRoundRECT::Draw(DeviceCONTEXT*, int, int) {}
void ShapePIE::Draw(DeviceCONTEXT*, int, int) {}
void ShapeARC::Draw(DeviceCONTEXT*, int, int) {}
void ShapeELLIPSE::Draw(DeviceCONTEXT*, int, int) {}
void ShapeLINE::Draw(DeviceCONTEXT*, int, int) {}
void ShapePolyLINE::Draw(DeviceCONTEXT*, int, int) {}
void ShapePOLYGON::Draw(DeviceCONTEXT*, int, int) {}
// The qualified name makes this a direct, non-virtual call, so a polygon meets a rectangle by
// exactly the rule of the polyline.
bool ShapePOLYGON::IntersectsRect(const RECT& r) { return ShapePolyLINE::IntersectsRect(r); }
