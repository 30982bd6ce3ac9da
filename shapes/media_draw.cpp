/*
 * Draws pictures, sound icons, still frames of animations, buttons, bevelled frames and Flash
 * placeholders, and keeps the counts on the cached pictures these objects hold. Acquire calls turn
 * a file name into a path through a document and take a counted picture; Draw then uses what is
 * held, so a picture or picture button not yet acquired draws nothing. An opaque picture above the
 * cache's pixel limit is the exception: it is decoded from its file at each draw. ContextGDI gives
 * the drawing code an HDC for a screen or for a mask builder's memory surface. Where maskPass is
 * used, nonzero asks for the covered area in black. The resolver, label sizes and button glyphs
 * are process-wide.
 */
#include "shapes/media_draw.h"

#include <algorithm>

#include "graphics/core/devicecontext.h"
#include "graphics/core/pathtypes.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/core/softdevice.h"
#include "model/corvanedoc.h"
#include "model/paths.h"
#include "model/uistring.h"
#include "platform/gdi/memorydc.h"
#include "shapes/fill_render.h"
#include "shapes/geometry.h"

namespace {

// Document that resolves media file names while an ImageResolverSCOPE lives; null means that file
// names are used as they are. It is not owned, so the document has to outlive the scope.
const CorvaneDoc* g_resolver = nullptr;
UiLabelSIZES g_labelSizes;
HBITMAP g_buttonGlyphs = nullptr;

constexpr unsigned kTextSoundWithoutFile = 8752;
constexpr unsigned kTextFlashTitle = 192;
constexpr unsigned kTextFlashNote = 8753;

// Makes *mine point at another object's picture and gives up the count on the one it held. The
// picture gets a count of its own for this pointer, so both objects can later release it
// independently.
void Share(ImageBuffNODE** mine, ImageBuffNODE* theirs) {
  ReleasePicture(*mine);
  *mine = AddRefPicture(theirs);
}

// The pointer is cleared as well as released: the acquire methods load only into a null pointer,
// and a second release then has no picture left to give up.
void Drop(ImageBuffNODE** image) {
  ReleasePicture(*image);
  *image = nullptr;
}

RECT PixelBox(DrawOBJ& shape) { return NormalizedRect(shape.GetRectPixels()); }

void FillBlack(HDC dc, const RECT& r) { FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }

// Copies the 16 x 16 icon of a class; without an icon or a device context nothing is drawn and the
// callers go on with their labels.
void CopyIcon(HDC dc, uint16_t classCode, int x, int y) {
  HBITMAP icon = GetObjectIconBitmap(classCode, 0);
  if (!icon || !dc) return;
  MemoryDC memory(dc, icon);
  BitBlt(dc, x, y, 16, 16, memory, 0, 0, SRCCOPY);
}

// Fills a closed path given in eighths of a pixel.
void FillEighths(DeviceCONTEXT* context, const POINT* eighths, const uint8_t* types, int count, uint32_t colour,
                 int winding) {
  // Fixed room for 8 points is enough for the bevels, which pass 7; anything above 8 is cut off
  // below so that the arrays cannot overrun.
  POINT points[8];
  uint8_t t[8];
  count = std::min(count, 8);
  for (int i = 0; i < count; ++i) {
    // Integer division drops the fraction towards zero: 15 eighths become pixel 1, and -7 eighths
    // become pixel 0.
    points[i] = {eighths[i].x / 8, eighths[i].y / 8};
    t[i] = types[i];
  }
  context->FillPath(points, t, count, kModeCopy, colour & 0xFFFFFF, winding);
}

// Fills a rectangle given in eighths of a pixel. One that is empty after the division is skipped,
// so a strip of width 0 costs nothing.
void PutRectEighths(DeviceCONTEXT* context, RECT r, uint32_t colour) {
  r = RectDivide(r, 8);
  if (r.right <= r.left || r.bottom <= r.top || !context->PutRect) return;
  // PutRect takes the last column and row, not the edge after them, hence the - 1: a rectangle
  // from 0 to 80 eighths is 0 to 10 in pixels and fills columns 0 to 9. The device origin is added
  // here, whereas FillEighths hands its points to FillPath without it.
  context->PutRect(context, r.left + context->deviceOriginX, r.top + context->deviceOriginY,
                   r.right - 1 + context->deviceOriginX, r.bottom - 1 + context->deviceOriginY, kModeCopy,
                   colour & 0xFFFFFF);
}

// Adds 128 to each channel and stops at 255, so that a bright channel cannot wrap round to a dark
// one: 100 becomes 228, 200 becomes 255.
uint32_t LightShade(COLORREF c) {
  auto up = [](int v) { return std::min(255, v + 128); };
  return EngineColour(RGB(BYTE(up(GetRValue(c))), BYTE(up(GetGValue(c))), BYTE(up(GetBValue(c)))), 0);
}
// Halves each channel, rounding down: 200 becomes 100 and 255 becomes 127.
uint32_t DarkShade(COLORREF c) {
  return EngineColour(RGB(BYTE(GetRValue(c) / 2), BYTE(GetGValue(c) / 2), BYTE(GetBValue(c) / 2)), 0);
}

// The GDI device context to draw a media object with: the context's own on a GDI device, else
// one made for the memory surface of a software context (the mask builder's) while it lives.
class ContextGDI {
 public:
  explicit ContextGDI(DeviceCONTEXT* context) : dc_(GdiOfContext(context)) {
    if (dc_ || !context) return;
    if (auto* soft = dynamic_cast<SoftDC*>(context); soft && soft->surface()) {
      dc_ = platform::CreateSurfaceDC(soft->surface());
      // Only a device context made here is deleted at the end; one taken from the context still
      // belongs to the device.
      owned_ = true;
    }
  }
  ~ContextGDI() {
    if (owned_) DeleteDC(dc_);
  }
  // Not copyable, because two copies would delete the same device context.
  ContextGDI(const ContextGDI&) = delete;
  ContextGDI& operator=(const ContextGDI&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  bool owned_ = false;
};

}  // namespace

// The buffer is read as an HDC only when kDevGdi is set; for other contexts the answer is null and
// ContextGDI looks for a memory surface instead.
HDC GdiOfContext(const DeviceCONTEXT* context) {
  if (!context || !(context->flags & kDevGdi)) return nullptr;
  return static_cast<HDC>(context->buffer);
}

// Remembers the resolver it replaces, so scopes can nest; they must end in the reverse order of
// their start for the outer document to come back.
ImageResolverSCOPE::ImageResolverSCOPE(const CorvaneDoc* document) : previous_(g_resolver) { g_resolver = document; }
ImageResolverSCOPE::~ImageResolverSCOPE() { g_resolver = previous_; }
const CorvaneDoc* GetImageResolver() { return g_resolver; }
void SetUiLabelSizes(const UiLabelSIZES& sizes) { g_labelSizes = sizes; }
const UiLabelSIZES& GetUiLabelSizes() { return g_labelSizes; }
HBITMAP GetObjectIconBitmap(uint16_t, int) { return nullptr; }
// Only the handle is stored: a bitmap set before is not deleted here.
void SetButtonGlyphBitmap(HBITMAP bitmap) { g_buttonGlyphs = bitmap; }
HBITMAP GetButtonGlyphBitmap() { return g_buttonGlyphs; }

// Makes a 64 x 32 bitmap of four 16 x 16 glyphs: box up, box down, circle up, circle down. The
// upper 16 rows hold the images, the lower 16 their masks; ShapeBUTTON::Draw relies on this
// layout. The caller gets the handle, or null when the bitmap cannot be made.
HBITMAP CreateButtonGlyphBitmap() {
  HBITMAP bitmap = CreateBitmap(64, 32, 1, 32, nullptr);
  if (!bitmap) return nullptr;
  MemoryDC dc(nullptr, bitmap);
  PatBlt(dc, 0, 0, 64, 32, WHITENESS);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int g = 0; g < 4; ++g) {
    const int x = g * 16;
    // Bit 0 of the index means down and indexes 2 and 3 are the round glyphs, so index 3 is the
    // circle that is down, at x = 48.
    const bool radio = g >= 2, down = (g & 1) != 0;
    // Image row: white face, black outline, a mark when down. Mask row: black where opaque.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (radio) Ellipse(dc, x + 2, 2, x + 14, 14);
    else Rectangle(dc, x + 2, 2, x + 14, 14);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    if (down) {
      if (radio) Ellipse(dc, x + 5, 5, x + 11, 11);
      else Rectangle(dc, x + 5, 5, x + 11, 11);
    }
    // The black brush is still selected here, so the mask shape is solid black on the white ground
    // laid by PatBlt.
    if (radio) Ellipse(dc, x + 2, 18, x + 14, 30);
    else Rectangle(dc, x + 2, 18, x + 14, 30);
  }
  // Outside the glyphs the image row is black so that SRCPAINT leaves the page alone.
  for (int g = 0; g < 4; ++g) {
    HDC m = dc;
    const int x = g * 16;
    // A nonblack mask pixel lies outside the glyph, and the image pixel 16 rows above it is turned
    // black. This needs the finished masks, so it follows the drawing loop.
    for (int yy = 0; yy < 16; ++yy)
      for (int xx = 0; xx < 16; ++xx)
        if (GetPixel(m, x + xx, yy + 16) != 0) SetPixel(m, x + xx, yy, 0);
  }
  SelectObject(dc, oldPen);
  return bitmap;
}

// Draws nothing for an empty text or before the dot fonts are loaded, so callers need not check
// either.
void DrawMediaLabel(DeviceCONTEXT* context, int x, int y, const std::string& text, uint32_t flags, uint32_t colour) {
  if (!context || text.empty() || !DotFontsLoaded()) return;
  DrawDotText(context, x, y, reinterpret_cast<const uint8_t*>(text.c_str()), uint32_t(g_labelSizes.label), flags,
              colour & 0xFFFFFF, nullptr);
}

// Measures with the same label size that DrawMediaLabel draws with, which is what makes the fit
// test of a button's caption valid.
int MediaLabelWidth(const std::string& text) {
  return GetDotTextWidth(reinterpret_cast<const uint8_t*>(text.c_str()), uint32_t(g_labelSizes.label), nullptr);
}

// ---- Pictures --------------------------------------------------------------------------------

ImageBuffNODE* AcquirePicture(const std::string& fileName, const CorvaneDoc* document) {
  // Without a document the name is taken as the path. The three -1 values ask for the natural size
  // and no particular colour key.
  const std::string path = document ? document->ResolveMediaPath(0, fileName) : fileName;
  return AcquireCachedPicture(path, -1, -1, -1);
}

ShapeIMAGE::~ShapeIMAGE() { ReleaseImage(); }

void ShapeIMAGE::CopyFrom(const ScriptBASE& source) {
  MediaShapeBASE::CopyFrom(source);
  // A source of another type passes on only what the base class copies. The picture itself is
  // shared, not decoded again.
  if (auto* other = dynamic_cast<const ShapeIMAGE*>(&source)) Share(&image, other->image);
}

// The release has to come first, since AcquireImage does nothing while a picture is held. Names
// are resolved by the document of the current ImageResolverSCOPE.
void ShapeIMAGE::ReloadResources() {
  ReleaseImage();
  AcquireImage(GetImageResolver());
}

void ShapeIMAGE::ReleaseImage() { Drop(&image); }

void ShapeIMAGE::AcquireImage(const CorvaneDoc* document) {
  // A held picture is kept even if the file name, size or colour key has changed since; release it
  // first to load by the new values.
  if (image) return;
  const RECT b = PixelBox(*this);
  // Widened to 64 bits before the product is taken, which could overflow 32 bits for a large box.
  const int64_t w = int64_t(b.right) - b.left, h = int64_t(b.bottom) - b.top;
  // Draw repeats this test and decodes such a picture from its file. Both must agree, or a large
  // opaque picture would be neither held nor decoded. A box of 1600 x 1600 is exactly 2560000
  // pixels and is still acquired; 2000 x 1500 is not.
  if (w * h > kMaxCachedPicturePixels && !Transparent) return;
  // With DispAttr set the picture is asked for at the size of the box, otherwise -1 asks for its
  // natural size.
  const int32_t wantW = DispAttr ? int32_t(w) : -1, wantH = DispAttr ? int32_t(h) : -1;
  const int32_t key = Transparent ? int32_t(TransColor) : -1;
  const std::string path = document ? document->ResolveMediaPath(0, FileName) : FileName;
  image = AcquireCachedPicture(path, wantW, wantH, key);
}

void ShapeIMAGE::Draw(DeviceCONTEXT* context, int maskPass, int) {
  ContextGDI gdi(context);
  HDC dc = gdi.get();
  if (!dc) return;
  const RECT b = PixelBox(*this);
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (int64_t(w) * h > kMaxCachedPicturePixels && !Transparent) {
    // An opaque picture covers its whole box, so its mask needs no decoding.
    if (maskPass) FillBlack(dc, b);
    else LoadImageToDC(context, b, FileName);
    return;
  }
  if (!image) return;
  if (!maskPass) {
    DrawPicture(dc, b.left, b.top, w, h, image, Transparent, 0);
    return;
  }
  // When DrawPictureMask draws no mask, the whole box counts as covered.
  if (!DrawPictureMask(dc, b.left, b.top, w, h, image, Transparent)) FillBlack(dc, b);
}

// Takes no document and resolves the name through the current ImageResolverSCOPE, so that scope
// must still live at drawing time, unlike with AcquireImage, which is given its document.
int LoadImageToDC(DeviceCONTEXT* context, const RECT& box, const std::string& fileName) {
  if (!context) return 0;
  const std::string path = g_resolver ? g_resolver->ResolveMediaPath(0, fileName) : fileName;
  // Decoded for this one draw, band by band: such pictures are never held in memory.
  return DrawPictureFileOnce(context, box, path);
}

// Walks the group's objects and goes down into nested groups. Pictures and buttons keep what they
// already hold, so a repeated call adds no counts for them; objects without a shape are skipped.
void GroupAcquireImages(ScriptBASE* group, const CorvaneDoc* document) {
  ObjectLIST* list = group ? group->GroupObjectList(false) : nullptr;
  if (!list) return;
  for (LayoutOBJECT* n = list->First(); n; n = LayoutLIST::Next(n)) {
    auto* object = dynamic_cast<ObjectNODE*>(n);
    if (!object || !object->GetShapeRaw()) continue;
    ScriptBASE* shape = object->GetShapeRaw();
    if (object->classCode == kClassShapeGROUP) GroupAcquireImages(shape, document);
    else if (auto* picture = dynamic_cast<ShapeIMAGE*>(shape)) picture->AcquireImage(document);
    else if (auto* button = dynamic_cast<ShapeBUTTON*>(shape)) button->AcquireImages(document);
  }
}

// Counterpart of GroupAcquireImages over the same kinds of objects. It leaves their pointers null,
// so a later acquire loads again.
void GroupReleaseImages(ScriptBASE* group) {
  ObjectLIST* list = group ? group->GroupObjectList(false) : nullptr;
  if (!list) return;
  for (LayoutOBJECT* n = list->First(); n; n = LayoutLIST::Next(n)) {
    auto* object = dynamic_cast<ObjectNODE*>(n);
    if (!object || !object->GetShapeRaw()) continue;
    ScriptBASE* shape = object->GetShapeRaw();
    if (object->classCode == kClassShapeGROUP) GroupReleaseImages(shape);
    else if (auto* picture = dynamic_cast<ShapeIMAGE*>(shape)) picture->ReleaseImage();
    else if (auto* button = dynamic_cast<ShapeBUTTON*>(shape)) button->ReleaseImages();
  }
}

// ---- Sounds and animations -----------------------------------------------------------------

ObjectSOUND::~ObjectSOUND() {
  Drop(&iconImage1);
  Drop(&iconImage2);
}

void ObjectSOUND::CopyFrom(const ScriptBASE& source) {
  MediaShapeBASE::CopyFrom(source);
  if (auto* other = dynamic_cast<const ObjectSOUND*>(&source)) {
    Share(&iconImage1, other->iconImage1);
    Share(&iconImage2, other->iconImage2);
  }
}

// A nonzero showText gives the fixed sound text, 0 the file name. The label starts 22 pixels in,
// which clears the 16-pixel icon by 6.
void DrawSoundPlaceholder(DeviceCONTEXT* context, const RECT& box, int showText, const std::string& fileName) {
  ContextGDI gdi(context);
  CopyIcon(gdi.get(), kClassObjectSOUND, box.left, box.top);
  const std::string text = showText ? LoadUiStringOr(kTextSoundWithoutFile, "CD audio") : fileName;
  DrawMediaLabel(context, box.left + 22, box.top + 2, text, 3, 0);
}

void ObjectSOUND::Draw(DeviceCONTEXT* context, int, int) {
  ContextGDI gdi(context);
  HDC dc = gdi.get();
  if (!dc) return;
  const RECT b = PixelBox(*this);
  // Bit 0 alone picks the icon: a state of 3 takes iconImage1, a state of 2 takes iconImage2. If
  // the picked one is missing, the placeholder is drawn even when Iconic is set.
  ImageBuffNODE* icon = (SoundStates & 1) ? iconImage1 : iconImage2;
  if (Iconic && icon) {
    DrawPicture(dc, b.left, b.top, b.right - b.left, b.bottom - b.top, icon, 0, 0);
    return;
  }
  DrawSoundPlaceholder(context, b, SoundType, SoundFile);
}

ObjectANIMATE::~ObjectANIMATE() { ReleaseFirstFrame(); }

void ObjectANIMATE::CopyFrom(const ScriptBASE& source) {
  MediaShapeBASE::CopyFrom(source);
  if (auto* other = dynamic_cast<const ObjectANIMATE*>(&source)) Share(&stillImage, other->stillImage);
}

void ObjectANIMATE::ReleaseFirstFrame() { Drop(&stillImage); }

void ObjectANIMATE::Draw(DeviceCONTEXT* context, int, int) {
  ContextGDI gdi(context);
  HDC dc = gdi.get();
  if (!dc || !stillImage) return;
  const RECT b = PixelBox(*this);
  DrawPicture(dc, b.left, b.top, b.right - b.left, b.bottom - b.top, stillImage, Transparent, 1);
}

// ---- Buttons ---------------------------------------------------------------------------------

ShapeBUTTON::~ShapeBUTTON() { ReleaseImages(); }

void ShapeBUTTON::CopyFrom(const ScriptBASE& source) {
  MediaShapeBASE::CopyFrom(source);
  if (auto* other = dynamic_cast<const ShapeBUTTON*>(&source)) {
    Share(&upImage, other->upImage);
    Share(&downImage, other->downImage);
  }
}

// Also serves to drop the pictures once UseImage has been turned off. With it on, each of the two
// is loaded only if missing, so a changed file name takes effect after ReleaseImages.
void ShapeBUTTON::AcquireImages(const CorvaneDoc* document) {
  if (!UseImage) {
    ReleaseImages();
    return;
  }
  if (!upImage) upImage = AcquirePicture(UpImageFile, document);
  if (!downImage) downImage = AcquirePicture(DownImageFile, document);
}

void ShapeBUTTON::ReleaseImages() {
  Drop(&upImage);
  Drop(&downImage);
}

// UseImage goes before ButtonType: a picture button without its picture draws nothing and does not
// fall back to a drawn face. Type 0 is a push button with a bevel, types 1 and 2 are a box or
// circle glyph with the caption beside it.
void ShapeBUTTON::Draw(DeviceCONTEXT* context, int maskPass, int) {
  ContextGDI gdi(context);
  HDC dc = gdi.get();
  if (!dc) return;
  const RECT r = PixelBox(*this);
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  const bool down = CurState == 1;
  if (UseImage) {
    ImageBuffNODE* picture = down ? downImage : upImage;
    if (!picture) return;
    if (!maskPass) {
      DrawPicture(dc, r.left, r.top, rw, rh, picture, 0, 0);
    } else {
      const PictureFACTS facts = PictureFactsOf(picture);
      // The mask covers the picture's natural size at most, cut to the button: a 64 x 64 picture
      // on a 100 x 40 button blackens 64 x 40 pixels.
      RECT covered{r.left, r.top, r.left + std::min(rw, int(facts.naturalWidth)),
                   r.top + std::min(rh, int(facts.naturalHeight))};
      FillBlack(dc, covered);
    }
    return;
  }
  if (ButtonType == 0) {
    if (maskPass) {
      FillBlack(dc, r);
      return;
    }
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // LineTo leaves out its end point and each line starts one pixel in, so the outline omits the
    // four corner pixels.
    MoveToEx(dc, r.left + 1, r.top, nullptr);
    LineTo(dc, r.right - 1, r.top);
    MoveToEx(dc, r.left, r.top + 1, nullptr);
    LineTo(dc, r.left, r.bottom - 1);
    MoveToEx(dc, r.left + 1, r.bottom - 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    SelectObject(dc, oldPen);
    // The high byte 2 makes this a palette-relative colour, which a palette device matches to its
    // palette instead of dithering.
    HBRUSH face = CreateSolidBrush(BrushColor1 | 0x02000000);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    PatBlt(dc, r.left + 1, r.top + 1, rw - 2, rh - 2, PATCOPY);
    // Two-pixel bevel lit from the upper left: white above and left, grey below and right. When
    // down, the upper left turns grey and the lower right takes the face colour, so the button
    // looks pressed in.
    SelectObject(dc, GetStockObject(down ? GRAY_BRUSH : WHITE_BRUSH));
    PatBlt(dc, r.left + 1, r.top + 1, rw - 3, 2, PATCOPY);
    PatBlt(dc, r.left + 1, r.top + 1, 2, rh - 3, PATCOPY);
    SelectObject(dc, down ? static_cast<HGDIOBJ>(face) : GetStockObject(GRAY_BRUSH));
    PatBlt(dc, r.left + 2, r.bottom - 3, rw - 3, 2, PATCOPY);
    PatBlt(dc, r.right - 3, r.top + 2, 2, rh - 3, PATCOPY);
    RECT caption{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    // A pressed button moves its caption one pixel right and down along with the face.
    if (down) caption = {caption.left + 1, caption.top + 1, caption.right + 1, caption.bottom + 1};
    // A caption that does not fit is left out, not cut: a button 100 pixels wide leaves 96, so a
    // caption of 96 or more is not drawn.
    if (MediaLabelWidth(Caption) < caption.right - caption.left) {
      COLORREF oldText = GetTextColor(dc);
      DrawMediaLabel(context, (caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2, Caption,
                     0x110003, EngineColour(PenColor, 0));
      SetTextColor(dc, oldText);
    }
    // The face brush must be out of the device context before it is deleted, since GDI does not
    // delete a selected brush.
    SelectObject(dc, oldBrush);
    DeleteObject(face);
    return;
  }
  if (ButtonType == 1 || ButtonType == 2) {
    HBITMAP glyphs = GetButtonGlyphBitmap();
    if (glyphs) {
      MemoryDC memory(dc, glyphs);
      const int gw = std::min(16, rw), gh = std::min(16, rh);
      // Centres the glyph by height: in a box 24 pixels high it starts 4 pixels down. A box
      // smaller than 16 pixels cuts the glyph.
      const int y = r.top + (rh - gh) / 2;
      // Picks the column in the layout of CreateButtonGlyphBitmap: type 2 when down gives 32 + 16
      // = 48.
      const int x = (ButtonType == 1 ? 0 : 32) + (down ? 16 : 0);
      // The mask row first blackens the glyph's pixels and leaves the rest, then the image row is
      // merged into the hole. A mask pass stops after the first step, as the black shape is all it
      // wants.
      BitBlt(dc, r.left, y, gw, gh, memory, x, 16, SRCAND);
      if (!maskPass) BitBlt(dc, r.left, y, gw, gh, memory, x, 0, SRCPAINT);
    }
    COLORREF oldText = GetTextColor(dc);
    DrawMediaLabel(context, r.left + 20, (r.top + r.bottom) / 2, Caption, 0x100003, EngineColour(PenColor, maskPass));
    SetTextColor(dc, oldText);
  }
}

// ---- Frames and Flash placeholders -----------------------------------------------------------

void DrawFrameBevel(DeviceCONTEXT* context, const RECT& r, int32_t w, int maskPass, uint32_t colourA,
                    uint32_t colourB) {
  static constexpr uint8_t kTypes[7] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo,
                                         kPathLineTo, kPathLineTo, kPathLineTo};
  // Each polygon covers two sides, and they meet on the diagonals at the upper right and lower
  // left. For a box from 0 to 80 and w = 16 this one runs (0,0), (80,0), (64,16), (16,16),
  // (16,64), (0,80) and back to its start.
  const POINT topLeft[7] = {{r.left, r.top},         {r.right, r.top},         {r.right - w, r.top + w},
                            {r.left + w, r.top + w}, {r.left + w, r.bottom - w}, {r.left, r.bottom},
                            {r.left, r.top}};
  const POINT bottomRight[7] = {{r.right, r.top},         {r.right, r.bottom},         {r.left, r.bottom},
                                {r.left + w, r.bottom - w}, {r.right - w, r.bottom - w}, {r.right - w, r.top + w},
                                {r.right, r.top}};
  FillEighths(context, topLeft, kTypes, 7, maskPass ? 0 : colourA, 1);
  FillEighths(context, bottomRight, kTypes, 7, maskPass ? 0 : colourB, 1);
}

void ObjectFRAME::Draw(DeviceCONTEXT* context, int maskPass, int) {
  if (!context) return;
  RECT r = NormalizedRect(GetRect());
  // A script may have set any rectangle: it and the widths it allows must shrink and offset
  // without overflow.
  r = {LimitStoredCoordinate(r.left), LimitStoredCoordinate(r.top), LimitStoredCoordinate(r.right),
       LimitStoredCoordinate(r.bottom)};
  int32_t budget = std::min(8 * (r.right - r.left), 8 * (r.bottom - r.top)) / 2;
  // Hands out a width from what is left of the budget; zero or negative wishes get 0 and use up
  // nothing.
  auto take = [&budget](int32_t want) {
    int32_t v = std::min(want, budget);
    if (v <= 0) return 0;
    budget -= v;
    return int(v);
  };
  // The order is the priority, outer first. With a budget of 100 and wishes of 60, 30 and 30 the
  // inner bevel gets only 10.
  const int32_t outer = take(OuterWidth), mid = take(MidWidth), inner = take(InnerWidth);
  if (HasBorder) {
    static const int32_t kNoDashes[1] = {0};
    // The last column and row are those inside the box: an edge at 80 eighths gives (80 - 1) / 8 =
    // 9.
    context->DrawRectangle(r.left / 8, r.top / 8, (r.right - 1) / 8, (r.bottom - 1) / 8, kNoDashes,
                           std::max(GetMinPenWidth(), 1), 0, kModeCopy, 0, 0, 0, 0);
    r = {r.left + 8, r.top + 8, r.right - 16, r.bottom - 16};
  }
  const uint32_t light = maskPass ? 0 : LightShade(BrushColor2), dark = maskPass ? 0 : DarkShade(BrushColor2);
  auto shrink = [&r](int32_t d) { r = {r.left + d, r.top + d, r.right - d, r.bottom - d}; };
  // The frame is drawn from the outside in, with r shrunk by each ring's width before the next.
  // Style 0 lights the outer bevel from the upper left and the inner one the opposite way; other
  // styles swap both.
  DrawFrameBevel(context, r, outer, maskPass, Style == 0 ? light : dark, Style == 0 ? dark : light);
  shrink(outer);
  const uint32_t band = EngineColour(BrushColor2, maskPass);
  // Four strips make up the flat band between the bevels; they overlap at the corners, harmlessly
  // because they share one colour.
  PutRectEighths(context, {r.left, r.top, r.right, r.top + mid}, band);
  PutRectEighths(context, {r.left, r.top, r.left + mid, r.bottom}, band);
  PutRectEighths(context, {r.right - mid, r.top, r.right, r.bottom}, band);
  PutRectEighths(context, {r.left, r.bottom - mid, r.right, r.bottom}, band);
  shrink(mid);
  DrawFrameBevel(context, r, inner, maskPass, Style == 0 ? dark : light, Style == 0 ? light : dark);
  shrink(inner);
  PutRectEighths(context, r, EngineColour(BrushColor1, maskPass));
}

void ObjectFLASH::Draw(DeviceCONTEXT* context, int maskPass, int) {
  // A box without width or height has no area to fill or outline.
  if (!context || Right == Left || Bottom == Top) return;
  POINT corners[4];
  BYTE types[4];
  RectToPath(Left, Top, Right, Bottom, 0, 0, nullptr, corners, types);
  POINT outline[4], area[4];
  uint8_t outlineTypes[4];
  for (int i = 0; i < 4; ++i) {
    area[i] = outline[i] = {corners[i].x / 8, corners[i].y / 8};
    outlineTypes[i] = types[i];
  }
  // Fill and outline go through the context itself and so appear even when no HDC can be had; the
  // icon and labels after them need one.
  DrawFill(context, maskPass ? 0 : 0xFFFFFF, maskPass ? 0 : 0xFFFFFF, GetFill(), nullptr, area, types, 4, 0, nullptr);
  context->StrokePath(outline, outlineTypes, 4, -1, 0, kModeCopy, 0, 1);
  ContextGDI gdi(context);
  HDC dc = gdi.get();
  if (!dc) return;
  RECT q = PixelBox(*this);
  // Icon and labels are kept 2 pixels inside the box by the clip region set below, clear of the
  // outline.
  q = {q.left + 2, q.top + 2, q.right - 2, q.bottom - 2};
  RECT saved{};
  GetClipBox(dc, &saved);
  HRGN region = CreateRectRgnIndirect(&q);
  SelectClipRgn(dc, region);
  // SelectClipRgn works with a copy of the region, so the handle can be deleted at once.
  DeleteObject(region);
  CopyIcon(dc, kClassObjectFLASH, q.left, q.top);
  DrawMediaLabel(context, q.left + 22, q.top + 2, LoadUiStringOr(kTextFlashTitle, "Flash"), 3, 0);
  DrawMediaLabel(context, q.left + 2, q.top + 22, LoadUiStringOr(kTextFlashNote, "Flash movie"), 3, 0);
  DrawMediaLabel(context, q.left + 22, q.top + 42, FileName, 3, 0);
  HRGN back = CreateRectRgnIndirect(&saved);
  SelectClipRgn(dc, back);
  DeleteObject(back);
}
