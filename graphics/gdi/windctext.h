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

// An entry of the text engine's system font table.
struct WindowsFontRECORD {
  LOGFONTA logFont;
  uint8_t flags;            // bit 0, 3: always through GDI; bit 1: backslash shows as Yen; bit 2: kind bit 1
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
  // Placement kind (low four bits; 2 = not through GDI), bit 4 vertical face; offsets 16.16.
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
  uint8_t flags = 0;  // bits 1, 2: geometry and attributes changed; bit 7: batching on
  const WindowsFontRECORD* fontRecord = nullptr;
  int32_t xResolution = 96, yResolution = 96;
  uint32_t lastColour = 0xFFFFFFFF;
  void (*beforeDraw)(WinDcTXT*) = nullptr;
  int32_t matrixTerms[4] = {0x10000, 0, 0, 0x10000};
  HDC device = nullptr;
  WinDC* owner = nullptr;

 private:
  HFONT font_ = nullptr;  // the font this hook made and selected
};

// The pending batch (one for the process) as tests see it.
struct TextBatchVIEW {
  const WinDcTXT* owner;
  int32_t startX, startY, byteCount, lastX;
};
TextBatchVIEW PendingTextBatch();
