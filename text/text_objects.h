#pragma once
// The persistent text classes of a page: the text frame (ShapeTxtFRAME, class 320) holding a
// rich text, one hot-text range of a frame (HotTXT, 130) and the single line of text drawn as
// a graphic (GraphTEXT, 321). Their stored forms follow the property rows with records of
// their own.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/actions.h"
#include "model/scriptarray.h"
#include "graphics/core/devicecontext.h"
#include "shapes/shaperect.h"
#include "text/text_records.h"

constexpr uint16_t kClassHotTXT = 130;
constexpr uint16_t kClassShapeTxtFRAME = 320;
constexpr uint16_t kClassGraphTEXT = 321;

// Makes the three classes known to the class factory; call once before titles are read.
void RegisterTextClasses();

// A text frame's frame information. FrameFlag bits: 0 and 1 set by default; bit 8 the text
// information is present; bit 9 an alternative record; bit 16 vertical text.
struct FrameINFO {
  static constexpr uint32_t kDefaultFlags = 3;
  static constexpr uint32_t kHasTextInfo = 0x100;
  static constexpr uint32_t kAlternativeRecord = 0x200;
  static constexpr uint32_t kVerticalText = 0x10000;

  uint32_t FrameFlag = kDefaultFlags;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  std::unique_ptr<FrameTxtINFO> textInfo;
};

class HotTXT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();

 public:
  static ScriptBASE* Create(uint16_t code);

  int32_t ID = -1;
  int32_t ParaID = -1;
  int32_t TxtFrom = -1;
  int32_t TxtTo = -1;
  int32_t Reserved = 0;
  OwnedOBJ<FeedbackSCRIPT> Feedback;
};

class ShapeTxtFRAME : public ShapeRECT {
  CV_DECLARE_PROPERTIES();

 public:
  static constexpr uint32_t kAttrLayoutReset = 1;
  static constexpr uint32_t kAttrFirstArrowPressed = 2;
  static constexpr uint32_t kAttrSecondArrowPressed = 4;

  static ScriptBASE* Create(uint16_t code);
  ShapeTxtFRAME();
  ~ShapeTxtFRAME() override;

  void CopyFrom(const ScriptBASE& source) override;
  // The rectangle, then the text clipped to it, then the scroll bar's place (the player draws
  // the bar's pictures).
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) override;
  void SerializeStream(TitleSTREAM& stream) override;
  // The rectangle's bounds grown by 5 pixels on each side (the editing band and the text's
  // overhangs lie there).
  RECT GetBoundsPixels() override;
  void* GetTextData() override { return &Info; }
  void* GetLayoutTextData() override { return &Info; }

  // The text information, or null when the frame has none (FrameFlag bit 8 clear).
  FrameTxtINFO* TextInfo() const;
  StringINFO* Text() const;
  // Returns the text information, creating an all-zero one (first reserved value = value) and
  // setting FrameFlag bit 8 when there is none; null when memory runs out.
  FrameTxtINFO* EnsureTextInfo(int32_t value);
  // Drops the line records so that the next draw lays the text out afresh; sets Attr bit 0
  // (a frame read or copied has it clear, so line records that came with it are never used).
  void InvalidateLayout();
  // Drops every hot-text range whose id no mark in the text carries.
  void PruneHotTextRanges();

  // Scroll bar and scrolling (pixels). The bar shows when ScrollBar is set and the frame is
  // wider than 40 and higher than 60.
  bool HasScrollBar();
  // The normalized pixel rectangle less the bar's 18 pixels; answers whether the bar shows.
  bool TextRect(RECT* out);
  // Any output may be null; all are empty without a bar.
  void ScrollBarRects(RECT* bar, RECT* firstArrow, RECT* secondArrow, RECT* thumb, RECT* towardStart, RECT* towardEnd);
  // Moves the text so that `line` (relative to StartLine, or absolute) is the top line, limited
  // to 0..TotalLines - 1. Answers whether anything moved.
  bool ScrollToLine(int32_t line, bool absolute);
  int32_t LineAtY(int32_t y);       // y relative to the text area's top
  int32_t LineAtBottom();
  int32_t LineOnePageUp();
  int32_t ThumbToLine(int32_t y);   // the line the thumb's centre at page y stands for
  // The hot-text id found by the last text hit test (-1 none).
  int32_t GetHitHotTextId() const { return hitHotTextId; }
  // The hot-text range with the id, or null.
  HotTXT* FindHotText(int32_t id) const;

  int32_t lineSlot = -1;        // this frame's slot in the line pool
  int32_t hitHotTextId = -1;

  uint32_t Attr = 0;
  FrameINFO Info;
  int32_t StartLine = 0;
  int32_t TotalLines = 0;
  int32_t ScrollBar = 0;
  std::unique_ptr<ScriptARRAY> HotTxtArray;
};

class GraphTEXT : public ShapeRECT {
 public:
  static constexpr uint32_t kAttributeBytes = 52;
  // Files of this version and older store 48 bytes: no output flags.
  static constexpr uint32_t kLastShortAttributeVersion = 0x10020;
  static constexpr uint32_t kFlagFitEffects = 1, kFlagLayerPasses = 2, kFlagKerning = 4;
  static constexpr size_t kShortEffectBytes = 20;  // effect word and one colour record
  static constexpr size_t kLongEffectBytes = 84;   // effect word, four records, four factors

  static ScriptBASE* Create(uint16_t code);

  void CopyFrom(const ScriptBASE& source) override;
  void SerializeStream(TitleSTREAM& stream) override;
  void Draw(DeviceCONTEXT* context, int maskPass, int option) override;
  // The box scales; the size follows the vertical ratio, and the width scale and spacings keep
  // the absolute width following the horizontal one. A size that would become 0 keeps the old one.
  void Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) override;
  // The pen positions of the units (eighths of a pixel from the box's left), and the length.
  int32_t MeasureText(int32_t* positions) const;
  // The same for any units, scale, size and spacing factors with this object's fonts and flags.
  int32_t MeasureText(int32_t* positions, const uint16_t* units, int32_t count, int32_t scale, int32_t size,
                      const int32_t spacing[3], bool kerning) const;

  // Keeping the box and the text in step. "Along" is the reading direction (the width of
  // horizontal text), "across" the other; these read the layout byte as a whole.
  bool AlongIsVertical() const { return LayoutByte != 0; }
  // Along = the text's length (at least 1), across = the size; the left-top corner stays.
  void FitBox();
  // The width scale that makes the text as long as the box (three rounds), then FitBox.
  void FitWidthScale();
  // The spacing factors that make the text one unit longer than the box's along-length, then FitBox.
  void FitSpacing();
  void SetGeometry(const ShapeGEOMETRY& g) override;
  RECT MoveHandle(int handle, int32_t dx, int32_t dy, int mode) override;
  // A corner drag keeps the along-length that the text takes at the size the drag gives.
  void ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) override;
  // The box grown by half a character along, by what negative spacing and the effects reach,
  // in pixels, turned with the object.
  RECT GetBoundsPixels() override;
  // The shear of LeanAng and the turn by Angle about the box's centre (eighths of a pixel);
  // false when the object is neither turned nor slanted.
  bool BuildTransform(WorldMATRIX* out);
  // Character width: size × scale (2.14).
  int32_t CharWidth() const { return int32_t((int64_t(Size) * WidthScale) >> 14); }
  int SetString(std::string_view, const std::string&) override { return 0; }
  int GetString(std::string_view, std::string*) override { return 0; }

  // The text units without their terminating zero.
  const uint16_t* Units() const { return text.empty() ? nullptr : text.data(); }
  void SetText(const uint16_t* units, int32_t count);
  // The effect word, or -1 without an effect block.
  int64_t EffectWord() const;
  // An effect block for `word` (20 or 84 bytes, the word first, the rest zero).
  void SetEffect(uint32_t word);

  uint32_t Flags = 0;
  uint32_t OutputFlags = 0;
  std::vector<uint16_t> text;  // UnitCount units and a zero unit, or empty
  int32_t UnitCount = 0;
  int32_t WidthScale = 0x4000;  // 2.14
  int32_t Size = 128;           // eighths of a pixel: 16 pixels
  uint32_t FirstFont = 0x4050204F;
  uint32_t SecondFont = 0;
  uint8_t StyleByte = 0, LanguageByte = 0, LayoutByte = 0, SpareByte = 0;
  int32_t Spacing[3] = {0, 0, 0};  // 2.14 of the character width: spacing kinds 0, 1, 2
  std::vector<uint8_t> effect;     // kShortEffectBytes or kLongEffectBytes, or empty

  // The reference words read with the object (non-zero: present), written back unchanged
  // while the text or the effect block is still there.
  uint32_t storedTextWord = 0;
  uint32_t storedEffectWord = 0;
};

// The units at p are a hot-text mark ([8][0xF885]); p must leave room for two units.
bool IsHotTextMark(const uint16_t* p, const uint16_t* limit);
// The hot-text id of the mark at p (the 32-bit value after the kind unit).
int32_t HotTextMarkId(const uint16_t* p);

// Appends the text units of from..to to `out` (units of 32 and above as they stand, a line
// break as 13, 10, the text of a 19-group whose head is 256, 22 after its 0xF8F1 marker);
// other tokens are skipped. The buffer is zero-terminated; 0 when it cannot grow.
int ExtractPlainText(std::vector<uint16_t>& out, const uint16_t* from, const uint16_t* to);
// Every paragraph of a text in order, separated by 13, 10.
std::vector<uint16_t> TextPlainUnits(const StringINFO& text);
