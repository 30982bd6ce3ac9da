#pragma once
// Phonetic annotation of characters: what annotates a character (an explicit [12] token or a
// 15-group of annotation texts before it, or the format's automatic annotation of ideographs),
// how wide and high the annotation makes the character, and the pass that draws annotations
// over a drawn line.

#include <cstdint>

#include "text/line_pool.h"
#include "text/typesetting.h"

class DeviceCONTEXT;

enum AnnotationKIND : uint8_t {
  kAnnotationNone = 0,
  kAnnotationPinyin = 1,
  kAnnotationBopomofoBeside = 2,
  kAnnotationBopomofoAbove = 3,
  kAnnotationTableAbove = 4,
  kAnnotationTableBelow = 5,
};

// What annotates one character or group.
struct AnnotationREADING {
  uint8_t kind = kAnnotationNone;
  uint16_t code = 0;               // phonetic code (kinds 1-3) or table unit (kinds 4-5)
  const uint16_t* text[2] = {};    // annotation texts above and below (15-groups 256, 257)
  int32_t textLength[2] = {};
  uint32_t placement = 0;          // bits 0-8 from the 15-groups of sub-kinds 32 and 33-40
  bool Any() const { return (kind && code) || textLength[0] > 0 || textLength[1] > 0; }
};

// Reads the annotation of the character at `at`: tokens 12 and 15-groups among the tokens
// right before it (not before `text`), else the format's automatic annotation. `allCodes`
// also looks up the codes of kinds 2-5 (drawing needs them; measuring only pinyin's width
// depends on its reading).
AnnotationREADING ReadAnnotationState(const uint16_t* at, const uint16_t* text, const uint16_t* end,
                                    const TypesetSTATUS& state, bool allCodes);

// The base item an annotation measures against, and what the annotation adds to it.
struct AnnotationITEM {
  int32_t advance = 0;         // the base's width
  int32_t gaps = 0;            // inner gaps of a group base (0 for one character)
  int32_t leftOverhang = 0, rightOverhang = 0;
  int32_t annotationSize = 0;  // the size the annotation is drawn at
  int32_t above = 0, below = 0;  // extents the annotation takes above the cell and below it
  int32_t spread = 0;          // a wider annotation's excess that widens a group base between its characters
};

// Width of annotation units at the state's size × factor (2.14), with the annotation fonts.
// Letters are spaced by class pair (kind 2 a quarter of the width) and kerned when the format
// kerns, as text is; a space is its advance times the format's space factor.
int32_t MeasureAnnotationText(const uint16_t* units, int32_t count, const TypesetSTATUS& state, int32_t factor);
// The pen position of each unit from the text's left (count values), spaced as measured; answers
// the width.
int32_t AnnotationTextPositions(int32_t* positions, const uint16_t* units, int32_t count, const TypesetSTATUS& state,
                                int32_t factor);
// Places a text of `width` on a base of `base` by the annotation alignment: 1 from the left, 2
// centred, 3 to the right; 0, 4 and 5 spread a narrower text's excess between its letters (the
// positions move) so that it spans the base, and centre one letter or a wider text. Answers the
// text's left offset from the base's left.
int32_t SpreadAnnotationText(int32_t* positions, int32_t count, int32_t width, int32_t base, uint8_t align);
// Sets the item's overhangs, annotation size and extents; answers the width added inside the base.
int32_t MeasureAnnotation(const AnnotationREADING& annotation, const TypesetSTATUS& state, AnnotationITEM* item);

// Line building measures annotated characters through the annotation hook of line_break.h:
// this plugs MeasureAnnotation and the context lookup of pinyin into it.
void InstallAnnotationMeasure();

// Draws the annotations of one text line as the line itself is placed (pixels of the frame;
// originX/originY the text area's corner). Call it before the line's glyphs, with the state at
// the line's start: it leaves the device's character format changed. In vertical text originX
// is the text area's right edge: a layout point (x, y) stands at (originX - y, originY + x), and
// the annotation units stand upright in their turned cells as the characters do.
void DrawRunAnnotation(DeviceCONTEXT* dc, const TextLINE& line, const TypesetSTATUS& lineStart, const ParaGRAPH& p,
                       int32_t endOffset, int32_t originX, int32_t originY, bool mask, bool vertical = false);
