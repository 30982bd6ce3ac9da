#pragma once
// Floating (anchored) items of a frame's text: an inline field or object whose anchor code is
// 4096 or more is not set in its line but placed by the frame layout in a record of its own,
// and the lines flow around its box. Here the item at a place in the text is found, measured
// and given its box, (drawing draws it at the record's box).

#include <cstdint>

#include "text/line_pool.h"
#include "text/wrap_bands.h"

struct AnchoredMEASURE;
class ParaGRAPH;
class TypesetSTATUS;

// Placement of a floating record (its alignment byte).
constexpr uint8_t kFloatMiddle = 0, kFloatLeft = 1, kFloatRight = 2, kFloatOwnPosition = 3;
// The record placement of an anchored item: its placement code (anchor code 4096 + p, or
// 0x6000 + p with a downward offset) when it is one of the four, else left.
uint8_t FloatPlacementOf(const AnchoredMEASURE& measure);

// The offset of the first unit from `offset` that is not a zero-width token a line walk steps
// over (format tokens, marks, groups), or the paragraph's length.
int32_t SkipZeroWidthTokens(const ParaGRAPH& paragraph, int32_t offset);
// The end of the floating item at `offset` (an anchored field or object token), or -1.
int32_t FloatingItemEnd(const ParaGRAPH& paragraph, int32_t offset);

// Measures the floating item at `offset` and fills the record's placement, box and flags. The
// item asks the bands' current run for its room as a line does (its box height from y, moved
// down by its offset): false when the run has no span as wide as the item within its height
// (nothing fits: the caller goes on in the next run, or the next column). `force` places it at
// y even then. The box is cut out of the bands.
bool PlaceFloatingItem(ParaGRAPH& paragraph, int32_t offset, int32_t end, TypesetSTATUS& state, WrapBANDS& bands,
                       int32_t y, bool force, TextLINE* record);
