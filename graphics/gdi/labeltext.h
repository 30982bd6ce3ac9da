#pragma once
// Label text: the short texts of buttons and media placeholders, stored as single bytes,
// double-byte characters in the charset driver's code and the 0x80 and 0xFF escapes. Single-byte
// runs in the user-interface label font go through GDI; everything else is drawn with the
// engine's dot fonts.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi.h"

class DeviceCONTEXT;
struct DeviceINFO;
class WinDC;

constexpr size_t kLabelDotCodeBytes = 10240;

// What label output needs of the charset driver (installed by the text engine).
struct LabelTextSERVICES {
  // Pointer to the first byte after the run that starts at text.
  const uint8_t* (*singleByteRun)(const uint8_t* text) = nullptr;
  const uint8_t* (*doubleByteRun)(const uint8_t* text) = nullptr;
  // The 16-bit code of a double-byte character (lead × 256 + trail).
  uint16_t (*doubleByteCode)(uint16_t pair) = nullptr;
};
void SetLabelTextServices(const LabelTextSERVICES& services);

// Run scanners of the label form: a single-byte run ends at NUL, tab, newline or a byte of
// 0x80 or above; a double-byte run ends at the first single-byte character (escapes count as
// three bytes).
const uint8_t* ScanSingleByteRun(const uint8_t* text);
const uint8_t* ScanDoubleByteRun(const uint8_t* text);

// The label text in the engine's internal code, in a process-wide buffer of kLabelDotCodeBytes
// (a text that does not fit is cut at the last whole character).
const uint8_t* LabelTextToDotCode(const uint8_t* text);

// flags: bits 0-3 and 0x1000000 select the form (3 = GDI for the label font); 0x10000 centre on
// x, other bits of 0xF0000 right-align on x; 0x100000 centre on y, 0x200000 bottom on y.
// Colour −1 draws disabled text.
void DrawLabelText(WinDC* device, int x, int y, const uint8_t* text, uint32_t font, uint32_t flags, uint32_t colour,
                   const int32_t* tabs);
int FitLabelText(WinDC* device, const uint8_t* text, uint32_t font, int width);
// True for devices of more than one colour plane (16-colour planar screens).
bool IsMultiPlaneDevice(const DeviceINFO* device);
