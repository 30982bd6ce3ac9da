// Drawing slots whose rasterizers are still being built; each moves to its own file.
#include "graphics/devicecontext.h"

// Ignores its arguments and returns 0 with no clip state changed, so PopClipPath has nothing to
// undo and the pair stays balanced however deeply the calls are nested.
int DeviceCONTEXT::PushClipPath(const POINT*, const uint8_t*, int, int, const FixedXFORM*) { return 0; }
void DeviceCONTEXT::PopClipPath() {}
void DeviceCONTEXT::DrawStyledLine(int, int, int, int, int, const int32_t*, uint32_t, int, uint32_t) {}
void DeviceCONTEXT::DrawLine(int, int, int, int, int, uint32_t, int) {}
void DeviceCONTEXT::DrawRectangle(int, int, int, int, const int32_t*, int, uint32_t, int, uint32_t, int, int, uint32_t) {}
void DeviceCONTEXT::StrokePath(POINT*, uint8_t*, int, int, uint32_t, int, uint32_t, int) {}
// The result is a constant 0 for a path of any size. Neither array is read or written, so the
// caller's points and types come back unchanged even though the parameters are not const.
int DeviceCONTEXT::FillPath(POINT*, uint8_t*, int, int, uint32_t, int) { return 0; }
void DeviceCONTEXT::DrawExtrudedPath(POINT*, uint8_t*, int, int, int, int, uint32_t, uint32_t, int, const FixedXFORM*) {}
void DeviceCONTEXT::DrawArc(int, int, int, int, int, int, int, const FixedXFORM*, uint32_t, int, uint32_t, int) {}
void DeviceCONTEXT::DrawEllipse(int, int, int, int, const FixedXFORM*, int, int, int, const int32_t*, uint32_t, int, uint32_t, int, int, uint32_t) {}
void DeviceCONTEXT::FillEllipse(int, int, int, int, int, uint32_t) {}
