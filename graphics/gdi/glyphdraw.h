#pragma once
// The engine's own character output: DeviceCONTEXT::DrawChar and its glyph slots
// (graphics/gdi/glyphdraw.cpp), built from the text state (graphics/gdi/textstate.h), the
// glyph outlines (graphics/gdi/glyphoutline.h) and the glyph rasterizer
// (graphics/core/glyphraster.h).

#include "graphics/core/glyphraster.h"
#include "graphics/gdi/glyphoutline.h"
#include "graphics/gdi/textstate.h"

// Forgets the glyph kept from the last DrawChar (the next one is drawn fresh).
void ForgetGlyphCache();
