#pragma once
// Drawing of composed text: a frame's line records drawn glyph by glyph through the context's
// DrawChar (runs, alignment, justification, tab leaders, bullets, greeking, the mask pass), the
// passes over the placed glyphs (underlines, emphasis marks), horizontal and vertical text, and
// the text hit test that walks the same glyphs.
//
// Vertical text is laid out in turned coordinates: a layout point (x', y') relative to the text
// area is drawn at the page point (area right − y', area top + x'), so the lines run from the
// right edge leftwards and each line downwards. Characters stay upright in their turned cells;
// lines and marks are drawn under the quarter-turn transform.

#include <cstdint>

#include "platform/win/wintypes.h"
#include "text/formats.h"

class DeviceCONTEXT;
class ShapeTxtFRAME;
class TypesetSTATUS;
class ParaGRAPH;
struct TextLINE;

// Characters whose device width is this many pixels or fewer are drawn as grey bars.
constexpr int32_t kGreekingSize = 6;
constexpr uint32_t kGreekingColour = 0xC0C0C0;

// Context flags: bit 0 always set; 0x100 draws paragraph and line-break marks; 0x200 shows the
// last-resort justification gaps.
constexpr uint32_t kTextDrawAlways = 1;
constexpr uint32_t kTextDrawMarks = 0x100;
constexpr uint32_t kTextDrawJustifyGaps = 0x200;
constexpr uint32_t kParagraphMarkColour = 0x4040FF;
constexpr uint16_t kLineBreakMark = 0x21B5, kParagraphMark = 0x00B6;

// The text draw context handed through the drawing of one frame.
struct TextDrawCTX {
  DeviceCONTEXT* dc = nullptr;
  RECT pixelRect{};  // the frame's pixels
  RECT bounds{};     // the pixel rectangle grown by a pixel, in logical units (culling)
  uint32_t flags = kTextDrawAlways;
  int32_t greekingSize = kGreekingSize;
  bool mask = false;  // the mask pass: every colour is 0
  // The pending grey rectangle run.
  RECT grey{};
  bool greyPending = false;
};

// Draws the frame's text (laying it out first when it has no records), clipped to its text
// rectangle; in the mask pass (maskPass non-zero) every glyph is drawn in colour 0.
void DrawTextFrame(DeviceCONTEXT* context, ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int maskPass);
// The same with the context's flags (paragraph marks, justification gaps).
void DrawTextFrame(TextDrawCTX& ctx, ShapeTxtFRAME& frame, const SorrelDocINFO& doc);

// Where the frame's text area lies and which way its lines run.
struct TextAREA {
  int32_t left = 0, top = 0, width = 0;  // page position of the area; its width
  bool vertical = false;
  // The page point of a layout point.
  POINT Page(int32_t x, int32_t y) const {
    return vertical ? POINT{left + width - y, top + x} : POINT{left + x, top + y};
  }
};

// Draws an anchored item (a floating-object record: the box in left, top, right, bottom and the
// item's token at startOffset) with the format tokens of the paragraph up to the record's end
// offset applied to the state.
void DrawInlineObject(TextDrawCTX& ctx, const TextLINE& record, const ParaGRAPH& paragraph, TypesetSTATUS& state,
                      int32_t endOffset, const TextAREA& area);

// --- character effects ---
// The character box of one format and its effect values (outline, shadow offsets, second
// width), in the units of the box.
struct EffectMETRICS {
  int32_t width = 0, height = 0;
  int32_t baselineX = 0, baselineY = 0;  // where the fitted box's baseline origin moves
  int32_t outline = 0, shadowX = 0, shadowY = 0, second = 0;
};
// How far the effects of an effect word reach beyond the character box: (-b, -b, b, b) for
// outline width b, the shadow added on its side for kinds 5-12, the second width all round from
// kind 13; nothing for kinds 0 and 1.
RECT EffectExtent(uint32_t word, int32_t outline, int32_t shadowX, int32_t shadowY, int32_t second);
// The effect values of a box (fractions 2.14 of its height); with `fit` the box shrinks so
// that the effects stay inside it.
EffectMETRICS TextEffectMetrics(int32_t width, int32_t height, bool fit, const TextEFFECT& effect);
// Hands the box and the layer colours to the device; answers the effect word (1 for none).
uint32_t SetEffectColors(DeviceCONTEXT* dc, const EffectMETRICS& m, const TextEFFECT& effect, bool mask);
// The format's attribute bit that fits its effects inside the character box.
constexpr uint32_t kAttributeFitEffects = 1u << 1;

// The x range a line's text takes: a tab piece its whole box; other lines their box less the
// slack their alignment leaves free.
struct LineEXTENT {
  int32_t left = 0, right = 0;
};
LineEXTENT LineRecordOrigin(const TextLINE& record);
// How far ink reaches beyond a line's box for an extent code, in steps of `unit` (1/32 of the
// line height); code 255 reaches anywhere.
int64_t ScaleByCode(uint8_t code, int32_t unit);

// Where a point (pixels relative to the frame's text area) falls in the text.
struct TextHIT {
  int32_t record = -1;     // line record index in the frame's block
  int32_t section = 0, paragraph = 0;
  int32_t offset = 0;      // unit offset in the paragraph
  int32_t hotTextId = -1;  // the hot-text id of the glyph under the point, or -1
};
// 1 when the point lies on a text line, 0 otherwise (hit left as it was given).
int HitTestFrameText(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t x, int32_t y, TextHIT* hit);
