#pragma once
// The text attributes of a drawing context and their setters (the text engine sets them before
// each run), the effect table whose rows are both the effect styles and the rasterizer passes
// of their layers, and the layer lists built from it.

#include <cstdint>

#include "graphics/core/glyphraster.h"
#include "graphics/gdi/vectorfont.h"

class DeviceCONTEXT;

// Text state byte of the context.
constexpr uint8_t kTextStateMirrored = 0x01;
constexpr uint8_t kTextStateGeometryChanged = 0x02;
constexpr uint8_t kTextStateAttributesChanged = 0x04;
constexpr uint8_t kTextStateNotAxisAligned = 0x08;
constexpr uint8_t kTextStateBitmapGlyphs = 0x10;
constexpr uint8_t kTextStateQuadrantMask = 0xC0;

// The context's text flags bytes.
enum TextFlagIndex { kTextVariant = 0, kTextLayout = 1, kTextStyle = 2 };

void SetCharSize(DeviceCONTEXT* context, int width, int height);
// Angle and slant in 1/10000 degree; flags 0x100 and 0x200 negate the matrix's columns.
void SetTextAngle(DeviceCONTEXT* context, int angle, int slant, int flags);
void SelectFont(DeviceCONTEXT* context, uint32_t fontId, uint32_t fontStyle);
void SetTextFlags(DeviceCONTEXT* context, uint8_t style, uint8_t layout, uint8_t variant);
void SetTextSpacing(DeviceCONTEXT* context, int referenceCorner, int baselineShift, int offsetX, int offsetY);
void SetTextColors(DeviceCONTEXT* context, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
void ResetTextState(DeviceCONTEXT* context, int width, int height);

// The fine character size (16.16 device units, 0 = not used).
int32_t* FineCharSize(DeviceCONTEXT* context);
// The glyph-related attributes as the font code reads them.
TextATTRIBUTES TextAttributesOf(const DeviceCONTEXT* context);

// Effect table: 18 rows of up to four bytes, a 0 byte ending a row. As a style, a byte is a
// layer: code in bits 0-4, colour index in bits 5-7; as a layer code's row, a byte is a pass.
constexpr int kTextEffectRows = 18;
extern const uint8_t TextEffectTABLE[kTextEffectRows][4];
constexpr int kLayerCodeShadow = 6;     // drawn displaced by the shadow vector
constexpr int kLayerCodeExtrusion = 7;  // drawn as a graded extrusion
constexpr uint32_t kLayerNotDrawn = 0x20FFFFFF;

constexpr int LayerCode(uint8_t layer) { return layer & 0x1F; }
// Rows 13-17 name colour indexes 4-7 although there are four layer colours: they take the
// colour of the same index modulo 4.
constexpr int LayerColourIndex(uint8_t layer) { return (layer >> 5) & 3; }

// Bit 0: a byte of the row has bit 6; bit 1: one has bit 0 (always for row 6); bit 2: one has
// bit 7.
int GetTextEffectFlags(int row);

// The passes of a layer (up to four records and the end record); layerNumber 0 is the style's
// first layer.
void BuildLayerList(const DeviceCONTEXT* context, GlyphLAYER list[5], int layerCode, int colourIndex, int layerNumber);
