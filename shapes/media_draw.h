#pragma once
// Drawing and picture handling of the media-bearing objects (picture, sound, animation, button,
// frame, Flash placeholder), and the drawing-wide settings they read. They draw through GDI on
// the device context behind their drawing context.

#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "shapes/picture_host.h"
#include "shapes/shape_media.h"

class DeviceCONTEXT;
class ScriptBASE;

// A drawing context on a GDI device carries kDevGdi in its flags and the device context in
// DeviceINFO::buffer; null for any other context.
HDC GdiOfContext(const DeviceCONTEXT* context);

// The document that media file names are resolved through while drawing (null: none). It is
// process-wide: a scope sets it and gives the one before back when it ends, so that a nested
// draw never leaves its caller without one.
const CorvaneDoc* GetImageResolver();
class ImageResolverSCOPE {
 public:
  explicit ImageResolverSCOPE(const CorvaneDoc* document);
  ~ImageResolverSCOPE();
  ImageResolverSCOPE(const ImageResolverSCOPE&) = delete;
  ImageResolverSCOPE& operator=(const ImageResolverSCOPE&) = delete;

 private:
  const CorvaneDoc* previous_;
};

// The label sizes start-up derives from the user-interface font; buttons and the placeholders
// draw their texts with `label`.
struct UiLabelSIZES {
  int32_t fontHeight = 16;
  int32_t lineHeight = 18;
  int32_t label = 8;
  int32_t sizeClass = 0;
  int32_t small1 = 4;
  int32_t small2 = 4;
};
void SetUiLabelSizes(const UiLabelSIZES& sizes);
const UiLabelSIZES& GetUiLabelSizes();

// The 16 x 16 class icon of sounds and Flash objects: the player has none to give.
HBITMAP GetObjectIconBitmap(uint16_t classCode, int variant);

// Check-box and radio-button glyphs: 64 x 32, the glyphs of check box up, down, radio up, down at
// x = 0, 16, 32, 48 in the row y = 0 and their masks (black where opaque) in the row y = 16.
// Start-up keeps one loaded; null draws no glyph.
void SetButtonGlyphBitmap(HBITMAP bitmap);
HBITMAP GetButtonGlyphBitmap();
HBITMAP CreateButtonGlyphBitmap();

// The natural-size, key-less cached picture of a file, with one more reference; null when none.
ImageBuffNODE* AcquirePicture(const std::string& fileName, const CorvaneDoc* document);
// The pictures and buttons of a group and its nested groups.
void GroupAcquireImages(ScriptBASE* group, const CorvaneDoc* document);
void GroupReleaseImages(ScriptBASE* group);

// Decodes a picture file straight into the context's box (pixels); 1 when drawn.
int LoadImageToDC(DeviceCONTEXT* context, const RECT& box, const std::string& fileName);
void DrawSoundPlaceholder(DeviceCONTEXT* context, const RECT& box, int showText, const std::string& fileName);
// One bevel band of a frame: r in eighths, w its width in eighths.
void DrawFrameBevel(DeviceCONTEXT* context, const RECT& r, int32_t w, int maskPass, uint32_t colourA,
                    uint32_t colourB);
// A label in the dot fonts; flags as DrawLabelText's: 0x10000 centre horizontally on x,
// 0x100000 centre vertically on y. Width of a label in pixels.
void DrawMediaLabel(DeviceCONTEXT* context, int x, int y, const std::string& text, uint32_t flags, uint32_t colour);
int MediaLabelWidth(const std::string& text);
