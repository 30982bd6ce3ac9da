#pragma once
// The picture of a transition at one elapsed time, as the page painter draws it: a picture
// selected into `source`, whose top-left lies at the area's top-left, drawn into `target`
// through the effect `effect` (an id of the effect table) at elapsed time a of duration D ms,
// kept in [0, D]; with `fade` through the fade brush of that time.

#include <cstdint>

#include "platform/gdi/gdi.h"

void PaintEffectPicture(HDC target, HDC source, const RECT& area, int32_t a, int32_t D, int32_t effect, bool fade,
                        int32_t blockRate);
