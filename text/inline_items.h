#pragma once
// Items that occupy space on a line besides characters: inline fields (token 20) of three
// kinds — fitted text (6720), formula (7200) and picture box (19504) — and inline objects
// (token 18). Here they are measured for line composition, drawn for the run drawer, and
// anchored items (anchor code 4096 and above) are measured and drawn at their own boxes.
//
// Field tokens (units from the 20):
//   [20][6720][3 values][sep][text < 32 ...]            fitted text; values in 2.14
//   [20][7200][anchor][3 cached values][22][source][21]  formula
//   [20][19504][anchor][B0..B8][sep][name < 32 ...]      picture box
// Each value is two units (EncodeTokenValues). An inline object token is the counted form
// [18][n][kind][anchor][baseline factor: 2 units][object: 2 units]...[n][18]; the object
// units hold a handle of the inline object table, never an address (the stored slot is 32
// bits wide).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

class DeviceCONTEXT;
class TypesetSTATUS;

constexpr uint16_t kFieldFittedText = 6720;
constexpr uint16_t kFieldFormula = 7200;
constexpr uint16_t kFieldPictureBox = 19504;
constexpr uint16_t kFieldNoAnchorBit = 0x200;  // fitted text: never anchored
constexpr int32_t kAnchorFirst = 4096;         // anchor codes from here: a floating item
constexpr int32_t kAnchorOffsetFirst = 0x6000; // from here: placed with an offset

constexpr uint8_t kClassInlineItem = 26;
constexpr uint8_t kClassFormulaGlyph = 21;  // the glyph record's class of a formula field

// 32-bit values as unit pairs of 32 and above (low unit first).
void EncodeTokenValues(uint16_t* units, const int32_t* values, size_t n);
void DecodeTokenValues(int32_t* values, const uint16_t* units, size_t n);

// What the item measurers read of the typesetting state.
struct InlineMETRICS {
  int32_t charWidth = 16, charHeight = 16;  // the format's character box
  int32_t baselineOffset = 0;
  int32_t nominalSize = 16;  // the reference size character sizes derive from
  int32_t cellHeight = 16;   // H
  bool vertical = false;
  bool layoutRunning = false;  // section layout: formulas are measured and their cache written
};
InlineMETRICS InlineMetricsOf(const TypesetSTATUS& state, bool layoutRunning);

// The glyph record entry of an in-line item.
struct InlineGLYPH {
  uint8_t charClass = 0;
  int32_t advance = 0, above = 0, below = 0;
};

// The measurement of an anchored item (a floating-object record).
struct AnchoredMEASURE {
  int32_t width = 0, height = 0, offset = 0, placement = 0;
  uint8_t flag = 0;  // 1 for anchor codes 4096-0x5FFF
};

// --- inline objects (token 18) ---
class TxtInlineOBJ {
 public:
  virtual ~TxtInlineOBJ() = default;
  // The stored part; false when the bytes are too few.
  virtual bool Read(const uint8_t* bytes, size_t n) = 0;
  virtual void Write(std::vector<uint8_t>& out) const = 0;
  // size, margins (before, after the size's y), for the vertical flag.
  virtual void GetExtent(POINT* size, POINT* margins, bool vertical) const = 0;
  virtual void Draw(DeviceCONTEXT* dc, int32_t x, int32_t y, bool vertical) const = 0;
  virtual void ReplaceColor() {}
  virtual std::unique_ptr<TxtInlineOBJ> Clone() const = 0;
};

// A picture made of drawing objects. The engine's drawing hook for them draws nothing, so only
// its box is placed.
class TxtInlineGMF : public TxtInlineOBJ {
 public:
  static constexpr size_t kStoredBytes = 44;
  bool Read(const uint8_t* bytes, size_t n) override;
  void Write(std::vector<uint8_t>& out) const override;
  void GetExtent(POINT* size, POINT* margins, bool vertical) const override;
  void Draw(DeviceCONTEXT* dc, int32_t x, int32_t y, bool vertical) const override;
  std::unique_ptr<TxtInlineOBJ> Clone() const override;

  int32_t word = 0;
  int32_t width = 40000, height = 40000;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // margins
  RECT bounds{0, 0, 0, 0};
  // The drawing hook's view of the last Draw: the transform it was handed (for tests).
  mutable double lastScaleX = 1, lastScaleY = 1, lastDx = 0, lastDy = 0;
};

// The table of inline objects: tokens hold its handles (0: no object).
uint32_t AdoptInlineObject(std::unique_ptr<TxtInlineOBJ> object);
TxtInlineOBJ* InlineObjectOf(uint32_t handle);
void ReleaseInlineObject(uint32_t handle);
size_t LiveInlineObjects();

// The handle inside a token 18 (0 when it is too short); SetInlineObjectHandle writes one.
uint32_t InlineObjectHandle(const uint16_t* token, const uint16_t* limit);
void SetInlineObjectHandle(uint16_t* token, const uint16_t* limit, uint32_t handle);
// A token 18 with kind, anchor, baseline factor and handle; answers its length (10 units).
size_t PutInlineObjectToken(uint16_t* out, uint16_t kind, uint16_t anchor, int32_t baselineFactor, uint32_t handle);

// Over every token 18 in [from, to): each object cloned and the copy's handle written (a
// duplicated paragraph), each released and its handle cleared, each kind 0 token given a new
// TxtInlineGMF read from `read` (which answers the stored bytes of the next object).
void CloneInlineObjects(uint16_t* from, const uint16_t* to);
void FreeInlineObjects(uint16_t* from, const uint16_t* to);
using InlineObjectSOURCE = bool (*)(void* user, std::vector<uint8_t>& bytes);
void ReadInlineObjects(uint16_t* from, const uint16_t* to, InlineObjectSOURCE read, void* user);

// --- pictures of picture boxes ---
// The picture paths, registered by the media side (text sits below it). Each answers 1 drawn.
struct InlinePictureHOOKS {
  int (*raster)(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name) = nullptr;
  int (*vector)(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name) = nullptr;
  int (*metafile)(DeviceCONTEXT* dc, const RECT& rect, int kind, const std::string& name, bool mask) = nullptr;
};
void SetInlinePictureHooks(const InlinePictureHOOKS& hooks);
constexpr int kInlinePictureWmf = 50, kInlinePictureEmf = 51;
constexpr int kInlinePictureVectorFirst = 0x10000, kInlinePictureNone = 0x10005;
constexpr uint32_t kPicturePlaceholderColour = 0xC0C0C0;
// 1 drawn; 0 failed (the grey placeholder then marks the place).
int DrawInlinePicture(DeviceCONTEXT* dc, const RECT& rect, int kind, int32_t scale, const uint16_t* name,
                      const uint16_t* limit, bool mask);

// --- measurement and drawing ---
// In-line measurement of a field token 20 (limit: the end of the units). A formula measured
// while layout runs writes its cache into the token.
void MeasureInlineField(uint16_t* token, const uint16_t* limit, InlineGLYPH* out, const InlineMETRICS& m,
                        const TypesetSTATUS* state);
void DrawInlineField(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                     const TypesetSTATUS* state, int32_t x, int32_t y, int32_t turnOffset, uint32_t colour, bool mask);
// 0 when the token is no anchored formula or picture box, else 1 with the measurement.
int MeasureFormulaToken(uint16_t* token, const uint16_t* limit, AnchoredMEASURE* out, const InlineMETRICS& m,
                        const TypesetSTATUS* state);
void MeasureInlineObject(const uint16_t* token, const uint16_t* limit, InlineGLYPH* out, const InlineMETRICS& m);
void DrawInlineGraphic(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                       int32_t x, int32_t y, int32_t turnOffset);
int MeasureInlineGraphic(const uint16_t* token, const uint16_t* limit, AnchoredMEASURE* out, const InlineMETRICS& m);
bool IsInlineObjectToken(const uint16_t* token, const uint16_t* limit);
// Draws an anchored field or object at its box's left and top (the floating-object record's
// position, already turned for vertical text by the caller).
void DrawAnchoredItem(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                      const TypesetSTATUS* state, int32_t left, int32_t top, int32_t turnOffset, uint32_t colour,
                      bool mask);
// Tokens 16 and 17: no width, nothing drawn.
inline void IgnoreInlineToken(InlineGLYPH* out) { *out = InlineGLYPH{}; }

// --- the formula field writer ---
// The record a script hands in: the field value, three values and the formula text. The text
// is owned by the record and reached through `textHandle` (the second value of the stored
// record, which once held the text's address).
struct TechObjINFO {
  TechObjINFO() = default;
  explicit TechObjINFO(std::u16string text);
  ~TechObjINFO();
  TechObjINFO(const TechObjINFO&) = delete;
  TechObjINFO& operator=(const TechObjINFO&) = delete;
  uint16_t value = 32;
  int32_t first = 0;
  uint32_t textHandle = 0;
  int32_t third = 0;
};
// The text of a record's handle (null for an unknown handle).
const std::u16string* TechObjText(uint32_t handle);
// Writes [20][7200][value][3 values][22][text][21]; answers text length + 11. The text stops at
// its first unit below 32 (it must not end the group early).
size_t MakeFormulaToken(std::vector<uint16_t>& out, const TechObjINFO& record);
