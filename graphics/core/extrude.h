#pragma once
// Extrusion: the side faces a segment sweeps when moved by a vector, the colour steps from the
// front to the back colour, and DrawExtrudedPath (all in 24.8 device units or logical units as
// the caller's path is).

#include <cstdint>

#include "graphics/core/devicecontext.h"

// The faces of the quadratic segment seg[0..2] moved by (a, b): 6 or 12 points (room for 12).
int QuadSideFace(POINT* out, uint8_t* types, const POINT* seg, int32_t a, int32_t b);
// The faces of the cubic segment seg[0..3] moved by (a, b): 8, 16 or 24 points (room for 24).
int CubicSideFace(POINT* out, uint8_t* types, const POINT* seg, int32_t a, int32_t b);
// 0: one colour; g > 0: g steps of the RGB form; −g: g steps of the four-channel 7-bit form.
// values and deltas have four entries; values come back multiplied by g.
int PlanColorSteps(const DeviceCONTEXT* context, uint32_t endColour, uint32_t startColour,
                   int32_t extent1, int32_t extent2, int32_t* values, int32_t* deltas);
