#pragma once
// WinDcTXT: the text hook of a GDI device. Characters whose font is a Windows font are drawn
// with the device's GDI fonts; the characters of one line are batched into one ExtTextOutA.
// What the hook needs of the text engine (the charset driver's code mapping and glyph hook,
// the Windows-font records of the font directory, their character metrics) comes through
// WinTextSERVICES, which the text engine installs; until then every character goes back to the
// engine.

#include <cstdint>

#include "graphics/gdi/dctexthooker.h"
#include "platform/gdi/gdi_text.h"

class WinDC;

// WindowsFontRECORD::flags. Bits 0 and 3 are read together: either lets a hook without a GDI
// device of its own draw the font, and keeps the stored ascent instead of a measured one.
constexpr uint8_t kFontRecordAnyDevice = 0x09;
constexpr uint8_t kFontRecordYen = 0x02;        // a backslash shows as the Yen sign
constexpr uint8_t kFontRecordHookKind = 0x04;   // passed on to the glyph hook (kGlyphKindFlagged)

// An entry of the text engine's system font table.
struct WindowsFontRECORD {
  LOGFONTA logFont;
  uint8_t flags;            // kFontRecord... bits
  int32_t referenceWidth;   // the width that logFont.lfWidth belongs to
  int32_t storedAscent;     // 16.16 fraction of the character height
  uint8_t baselineBytes[4];
};

struct WinTextSERVICES {
  // The charset driver's output code of a 16-bit code (> 0xFFFF names a substitution).
  uint32_t (*codeMapping)(uint32_t code) = nullptr;
  // Substitution routine `number` (value − 0xFF0000) applied to a code.
  uint32_t (*substitute)(uint32_t number, uint32_t code) = nullptr;
  // The Windows-font record that draws the code in the context's fonts, or null when the font
  // the engine would use is not a Windows font (the font directory's choice).
  const WindowsFontRECORD* (*findWindowsFont)(const DeviceCONTEXT* state, uint32_t code, uint32_t mapped) = nullptr;
  // Placement kind (kGlyphKind... bits) in, placement out (kGlyphPlacement... values); offsets 16.16.
  int (*glyphHook)(uint32_t code, uint32_t mapped, int kind, const DeviceCONTEXT* state, int32_t offsets[2],
                   const WindowsFontRECORD* font) = nullptr;
  // Advance of the code in the record's font, in the units of the given sizes.
  int (*charMetrics)(const WindowsFontRECORD* font, uint32_t code, int sizeAlong, int sizeAcross) = nullptr;
  // Baseline class of a code below 0x100.
  int (*baselineClass)(uint32_t code) = nullptr;
  bool yenSetting = false;
};
void SetWinTextServices(const WinTextSERVICES& services);
const WinTextSERVICES& GetWinTextServices();

// The glyph hook's kind argument.
constexpr int kGlyphKindFixedPitch = 0x1;  // the record's font is fixed pitch
constexpr int kGlyphKindFlagged = 0x2;     // the record has kFontRecordHookKind
constexpr int kGlyphKindNoDevice = 0x4;    // a hook without a GDI device draws a kFontRecordAnyDevice font
// The glyph hook's result: the quarter turns it takes off in the low four bits, or this value
// for a character GDI must not draw; kGlyphVerticalFace asks for the vertical ('@') face.
constexpr int kGlyphPlacementMask = 0xF;
constexpr int kGlyphNotThroughGdi = 2;
constexpr int kGlyphVerticalFace = 0x10;

// WinDcTXT::flags: the caller's kTextHookGeometryChanged and kTextHookAttributesChanged,
// remembered until a font is made, and this one.
constexpr uint8_t kTextHookChanged = kTextHookGeometryChanged | kTextHookAttributesChanged;
constexpr uint8_t kTextHookBatching = 0x80;

constexpr int kTextBatchBytes = 255;

class WinDcTXT final : public DcTextHOOKER {
 public:
  WinDcTXT(HDC device, WinDC* owner, void (*beforeDraw)(WinDcTXT*));
  WinDcTXT(const WinDcTXT&) = delete;
  WinDcTXT& operator=(const WinDcTXT&) = delete;
  ~WinDcTXT();

  int DrawText(int x, int y, const DeviceCONTEXT* state, uint32_t code, uint32_t flags) override;
  void BeginTextBatch() override;
  void FlushTextBatch() override;
  void EndTextBatch() override;
  void ReleaseFont();

  HFONT originalFont = nullptr;
  int32_t ascentOffset = 0;  // 16.16 of the character size
  int32_t glyphWidth = 0, glyphHeight = 0;
  int32_t angle = 0;  // tenths of a degree
  uint8_t oblique = 0;
  uint8_t verticalFace = 0;
  uint8_t quarterTurns = 0;
  uint8_t flags = 0;  // kTextHookChanged bits, kTextHookBatching
  const WindowsFontRECORD* fontRecord = nullptr;
  int32_t xResolution = 96, yResolution = 96;
  uint32_t lastColour = 0xFFFFFFFF;
  void (*beforeDraw)(WinDcTXT*) = nullptr;
  int32_t matrixTerms[4] = {0x10000, 0, 0, 0x10000};
  HDC device = nullptr;
  WinDC* owner = nullptr;

 private:
  // The steps of DrawText.
  const WindowsFontRECORD* FindFontRecord(const DeviceCONTEXT* state, uint32_t* code, uint32_t* mapped) const;
  void TakeTextMatrix(const DeviceCONTEXT* state);
  void SelectFont(const WindowsFontRECORD* rec, bool verticalFace, uint8_t quarterTurns, int32_t sizeAlong,
                  int32_t sizeAcross);
  int32_t FontWidth(const WindowsFontRECORD* rec, const LOGFONTA& lf, int32_t sizeAlong, int32_t height);
  void UseTextColour(const DeviceCONTEXT* state);
  void OutputCharacter(int x, int y, const char* bytes, int byteCount, uint32_t mapped, uint8_t quarterTurns);

  HFONT font_ = nullptr;  // the font this hook made and selected
};

// The pending batch (one for the process) as tests see it.
struct TextBatchVIEW {
  const WinDcTXT* owner;
  int32_t startX, startY, byteCount, lastX;
};
TextBatchVIEW PendingTextBatch();
