#pragma once
// Drawing of composed text: a frame's line records drawn glyph by glyph through the context's
// DrawChar (runs, alignment, justification, greeking, the mask pass), and the text hit test
// that walks the same glyphs.

#include <cstdint>

#include "platform/win/wintypes.h"
#include "text/formats.h"

class DeviceCONTEXT;
class ShapeTxtFRAME;

// Characters whose device width is this many pixels or fewer are drawn as grey bars.
constexpr int32_t kGreekingSize = 6;
constexpr uint32_t kGreekingColour = 0xC0C0C0;

// Draws the frame's text (laying it out first when it has no records), clipped to its text
// rectangle; in the mask pass (maskPass non-zero) every glyph is drawn in colour 0.
void DrawTextFrame(DeviceCONTEXT* context, ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int maskPass);

// Where a point (pixels relative to the frame's text area) falls in the text.
struct TextHIT {
  int32_t record = -1;     // line record index in the frame's block
  int32_t section = 0, paragraph = 0;
  int32_t offset = 0;      // unit offset in the paragraph
  int32_t hotTextId = -1;  // the hot-text id of the glyph under the point, or -1
};
// 1 when the point lies on a text line, 0 otherwise (hit left as it was given).
int HitTestFrameText(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t x, int32_t y, TextHIT* hit);
