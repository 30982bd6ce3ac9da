#pragma once

#include <cstdint>

// The scale (16.16) of the engine's own CJK glyphs where they stand in for ideographs that a
// system face lacks: the face's em over its ideograph advance, so that the stand-ins keep the
// face's cell. Set by the text engine's font provider; 1.0 (and for values of 0 or below) when none.
constexpr int32_t kSubstituteCjkScaleNone = 0x10000;
void SetSubstituteCjkScale(int32_t scale);
int32_t SubstituteCjkScale();
