#pragma once
// The context service that sizes the text effect layers (outline pen, shadow vector, second pen)
// for the current transforms, called by the text objects before they draw.

#include <cstdint>

class DeviceCONTEXT;

// Effect sizes of the context after the call: [0], [1] outline width x, y (device pixels);
// [2], [3] the shadow vector (24.8 device units); [4], [5] second width x, y.
void SetTextEffect(DeviceCONTEXT* context, uint32_t style, int outlineWidth, int shadowX, int shadowY,
                   int secondWidth);
