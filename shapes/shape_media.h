/*
 * Gives media objects the frame, handles and resizing of ShapeRECT while cutting out its turning
 * and its rectangle drawing. MediaShapeBASE does this once, and each class below adds its stored
 * settings and its own Draw. Picture, sound, animation and button also keep raw pointers to cached
 * images, which is why they declare a destructor and CopyFrom. The frame and Flash classes hold no
 * such cache and declare neither.
 */
#pragma once
// The media-bearing objects as they are stored: picture, sound, animation or movie, button,
// bevelled frame and Flash movie. Their frame is ShapeRECT's; they never turn.

#include <string>

#include "shapes/geometry.h"
#include "shapes/shaperect.h"

class CorvaneDoc;
class ImageBuffNODE;

// Media shapes only move their centre when turned.
class MediaShapeBASE : public ShapeRECT {
 public:
  using ShapeRECT::ShapeRECT;
  // Names DrawOBJ explicitly to step over ShapeRECT::Rotate, which would change Angle or rebuild
  // the frame from turned corners. Several bounds methods below return the unturned box and would
  // be wrong for an object that had picked up a turn here.
  void Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) override {
    DrawOBJ::Rotate(cx, cy, angle, lean, inverse);
  }
  void DrawRotateOutline(DeviceCONTEXT*, int32_t, int32_t, double) override {}
  // Goes through the virtual Draw with maskPass 0, so a media object paints in one direct pass.
  void DrawMasked(DeviceCONTEXT* context, int option) override { Draw(context, 0, option); }
  // Keeps ShapeRECT's rectangle drawing from showing through; the six classes below override it.
  void Draw(DeviceCONTEXT*, int, int) override {}
};

class ShapeIMAGE : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  // Leaves out the pen margin and the turn that ShapeRECT adds. Sound and button do not override
  // this and keep the ShapeRECT margin.
  RECT GetBoundsPixels() override { return NormalizedRect(GetRectPixels()); }

  std::string FileName;
  int32_t DispAttr = 1;
  int32_t Transparent = 0;
  // White, whereas ObjectANIMATE starts with 0, which is black.
  COLORREF TransColor = 0xFFFFFF;

  // Cached picture and drawing (media_draw.cpp).
  ~ShapeIMAGE() override;
  void CopyFrom(const ScriptBASE& source) override;
  void ReloadResources() override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void AcquireImage(const CorvaneDoc* document);
  void ReleaseImage();
  // A plain pointer: destroying it frees nothing by itself, and copying its value would leave two
  // shapes naming the same node. The same holds for the other ImageBuffNODE pointers below.
  ImageBuffNODE* image = nullptr;
};

class ObjectSOUND : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  int32_t ControlType = 0;
  int32_t Times = 1;
  int32_t SoundType = 0;
  std::string SoundFile;
  int32_t StartTime = 0, EndTime = 0;
  int32_t StartTrack = 1, EndTrack = 1;
  int32_t BreakOnAct = 0;
  int32_t HasCondition = 0;
  std::string ExpCondition;
  int32_t Iconic = 0;
  int32_t SoundStates = 0;
  std::string OnIconFile, OffIconFile;

  // Icons and drawing (media_draw.cpp).
  ~ObjectSOUND() override;
  void CopyFrom(const ScriptBASE& source) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  ImageBuffNODE* iconImage1 = nullptr;  // shown when bit 0 of SoundStates is set
  ImageBuffNODE* iconImage2 = nullptr;
};

// Animations (324) and movies (325) alike.
class ObjectANIMATE : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  RECT GetBoundsPixels() override { return NormalizedRect(GetRectPixels()); }

  std::string FileName;
  int32_t StartFrame = 0, EndFrame = 0;
  int32_t FrameRate = 100;
  int32_t Transparent = 0;
  int32_t HoldEndFrame = 0, HoldFrame = 0;
  int32_t Times = 0;
  int32_t State = 0;
  int32_t NeedSound = 0;
  // Owned by the animation. The static type is the script base, so code that needs the sound's own
  // members has to cast.
  OwnedOBJ<ScriptBASE> Sound;  // a SoundSCRIPT
  COLORREF TransColor = 0;
  int32_t HideImage = 0, CanOverlay = 0;
  int32_t UseOldSize = 0;

  // Still picture and drawing (media_draw.cpp).
  ~ObjectANIMATE() override;
  void CopyFrom(const ScriptBASE& source) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void ReleaseFirstFrame();
  ImageBuffNODE* stillImage = nullptr;
};

// The system's button face colour.
constexpr COLORREF kButtonFaceColour = 0x00C0C0C0;

class ShapeBUTTON : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  // Runs after ShapeRECT has built the default Fill, and sets just the first brush colour;
  // ObjectFRAME sets both.
  ShapeBUTTON() { BrushColor1 = kButtonFaceColour; }

  int32_t ButtonType = 0;
  int32_t CurState = 0;
  std::string Caption = "Button";
  int32_t UseImage = 0;
  std::string UpImageFile, DownImageFile;

  // Cached pictures and drawing (media_draw.cpp).
  ~ShapeBUTTON() override;
  void CopyFrom(const ScriptBASE& source) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void AcquireImages(const CorvaneDoc* document);
  void ReleaseImages();
  ImageBuffNODE* upImage = nullptr;
  ImageBuffNODE* downImage = nullptr;
};

class ObjectFRAME : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  ObjectFRAME();
  RECT GetBoundsPixels() override { return NormalizedRect(GetRectPixels()); }

  // At eight units to the pixel the defaults are 1, 3 and 1 pixels, so the bevel takes 5 pixels on
  // each side.
  int32_t OuterWidth = 8, MidWidth = 24, InnerWidth = 8;  // eighths
  int32_t HasBorder = 1;
  int32_t Style = 0;
  COLORREF FrameColor1 = 0xC0C0C0, FrameColor2 = 0xC0C0C0;
  OwnedOBJ<FillSTRUCT> OuterFill;

  // Drawing (media_draw.cpp).
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
};

class ObjectFLASH : public MediaShapeBASE {
  CV_DECLARE_PROPERTIES();

 public:
  // Uses the pixel constructor inherited from ShapeRECT, so the default frame is stored as 0, 0,
  // 800, 800.
  ObjectFLASH() : MediaShapeBASE(0, 0, 100, 100) {}
  RECT GetBoundsPixels() override {
    RECT r = NormalizedRect(GetRectPixels());
    // Adds one pixel on every side: a pixel box 0, 0, 100, 100 gives -1, -1, 101, 101.
    return {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  }

  std::string FileName;
  int32_t AutoPlay = 1;
  int32_t InitQuality = 2;
  int32_t KeepRatio = 1;

  // Drawing (media_draw.cpp).
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
};
