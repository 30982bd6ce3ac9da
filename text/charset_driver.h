#pragma once
// The character-code driver: the mapping between the internal multibyte text (script strings,
// file names, resource texts) and 16-bit text units. The driver is bound through the service
// table below; the one in this program is built in (it stands for the module file "charset.drv"
// and runs on ICU's converter of the text code page: windows-936 by default, 950, 932 or 949).
//
// Internal multibyte text: a byte below 0x80 is one character; 0x80 X Y (X from 33 to 127) and
// 0xFF X Y are escapes for units that have no code in the code page; any other byte of 0x80 and
// above opens a sequence of the lead-byte table's length, converted by the driver.
//
// This text is not the graphics engine's linear internal code (its own string type): the two
// meet only through the 16-bit units.

#include <cstddef>
#include <cstdint>
#include <string>

// The platform conversions the host writes into the table (MultiByteToWideChar's and
// WideCharToMultiByte's shapes: code page, flags, input, input length, output, output size).
using MultiByteToWideCharPROC = int (*)(unsigned codePage, uint32_t flags, const char* in, int inBytes,
                                        char16_t* out, int outUnits);
using WideCharToMultiBytePROC = int (*)(unsigned codePage, uint32_t flags, const char16_t* in, int inUnits,
                                        char* out, int outBytes);

// The driver's service table, word by word.
struct CharsetSERVICES {
  // 0: a byte, or a two-byte code (lead << 8 | trail), to a unit.
  uint16_t (*toUnit)(uint32_t code) = nullptr;
  // 1: a unit to a packed code: one byte below 0x100, two below 0x10000, else three, most
  // significant first.
  uint32_t (*fromUnit)(uint16_t unit) = nullptr;
  // 2 (optional): glyph substitution (character, font byte, layout flags, compact flag, out
  // offset pair) -> bit 16 when a substitute applies, the substitute in the low byte, bits 20
  // and 21 to centre it.
  uint32_t (*glyphHook)(uint16_t character, uint8_t font, uint32_t layoutFlags, int compact, int32_t* offsets) =
      nullptr;
  // 3, 4: the end of the leading run that the system interface font can show, and of the one
  // that needs the engine's own fonts.
  const char* (*systemFontRunEnd)(const char* text) = nullptr;
  const char* (*engineFontRunEnd)(const char* text) = nullptr;
  // 5 (optional): lengths of the sequences that bytes 0x80..0xFF open.
  const uint8_t* leadByteTable = nullptr;
  // 6 (optional): called once with the platform version word.
  void (*initialize)(uint32_t platformVersion) = nullptr;
  // 7, 8: written by the host.
  MultiByteToWideCharPROC multiByteToWideChar = nullptr;
  WideCharToMultiBytePROC wideCharToMultiByte = nullptr;
};

// The module kind and file of the driver.
constexpr const char* kCharsetDriverFile = "charset.drv";
constexpr unsigned kCharsetDriverNameText = 5408;

// Binds the driver of `path` (the built-in one for a path whose file name is "charset.drv"):
// writes the platform conversions into words 7 and 8, calls word 6, takes the driver's lead-byte
// table. 1 bound; 0 when it cannot be loaded, and then nothing changes (the engine status says
// why).
int LoadCharsetDriver(const std::string& path);
// Binds the built-in driver for a code page (936, 950, 932, 949; others fail with 0).
int UseBuiltinCharsetDriver(unsigned codePage);
// The table bound, or null before the first successful load.
const CharsetSERVICES* CharsetDriver();
unsigned CharsetDriverCodePage();

uint16_t CharsetDriverCall0(uint32_t code);
uint32_t CharsetDriverCall1(uint16_t unit);

// Zero-terminated multibyte text to at most capacity - 1 units and a terminating 0; answers the
// units written (without the 0). A lead byte whose trail is the terminating zero ends the text.
size_t MultiByteToTextUnits(uint16_t* out, const char* in, size_t capacity);
// Zero-terminated units to multibyte text of at most capacity bytes with its terminating zero;
// a unit whose bytes would leave no room for the zero ends the conversion. Answers the bytes
// written (without the zero).
size_t TextUnitsToMultiByte(char* out, const uint16_t* in, size_t capacity);
// The text with leading blanks (9, 10, 13, 32, 0x3000) taken off, ideographic spaces as 32 and
// full-width forms U+FF00..U+FF5F as their ASCII bytes; at most kNormalizeUnits units are read.
constexpr size_t kNormalizeUnits = 199;
std::string NormalizeMultiByteText(const char* in);

// Conveniences over the two conversions.
std::u16string TextUnitsFromMultiByte(const std::string& text);
std::string MultiByteFromTextUnits(const std::u16string& units);
