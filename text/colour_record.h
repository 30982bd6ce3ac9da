#pragma once
// The text engine's 16-byte colour record: a screen colour (RGB), a print colour (CMYK), both, or
// a reference to a named colour style of the document defaults. Also the black-generation curve
// and the plate converters that turn colours and picture rows into one printing plate's grey.
//
// Windows colour values have red in bits 0-7 and blue in bits 16-23; the plate colour converters
// take the graphics engine's form instead (red in bits 16-23, blue in bits 0-7).

#include <array>
#include <cstddef>
#include <cstdint>

struct ColorRECORD {
  uint16_t mode = 0;
  uint16_t r = 0, g = 0, b = 0;
  uint16_t c = 0, m = 0, y = 0, k = 0;

  friend bool operator==(const ColorRECORD&, const ColorRECORD&) = default;
};
static_assert(sizeof(ColorRECORD) == 16);

// The words of the mode.
constexpr uint16_t kColorModeNone = 0xFFFF;
constexpr uint16_t kColorFormMask = 0x0300;  // bits 8-9
constexpr uint16_t kColorFormRGB = 0x0000;
constexpr uint16_t kColorFormCMYK = 0x0100;
constexpr uint16_t kColorFormBoth = 0x0200;
constexpr uint16_t kColorFormStyle = 0x0300;
constexpr uint16_t kColorOverprintMask = 0x00E0;
constexpr uint16_t kColorOverprint = 0x0020;
// Not drawn, in the graphics engine's form.
constexpr uint32_t kColorNotDrawn = 0x20FFFFFF;

constexpr uint16_t ColorForm(const ColorRECORD& r) { return r.mode & kColorFormMask; }
constexpr bool IsColorNone(const ColorRECORD& r) { return r.mode == kColorModeNone; }
constexpr bool IsColorOverprint(const ColorRECORD& r) { return (r.mode & kColorOverprintMask) == kColorOverprint; }
// The style id of a reference (words 1-2).
constexpr uint32_t ColorStyleId(const ColorRECORD& r) { return uint32_t(r.r) | (uint32_t(r.g) << 16); }
// The eight words in stored order.
std::array<uint16_t, 8> ColorRecordWords(const ColorRECORD& r);
ColorRECORD ColorRecordFromWords(const uint16_t words[8]);
// Little-endian, as stored in text records and effect blocks.
void StoreColorRecord(const ColorRECORD& r, uint8_t out[16]);
ColorRECORD LoadColorRecord(const uint8_t in[16]);

constexpr size_t kStandardColorCount = 29;
extern const std::array<ColorRECORD, kStandardColorCount> kStandardColors;
// The first standard record equal (word for word) to `r`, or -1.
int FindStandardColor(const ColorRECORD& r);

uint32_t ColorRecordToRGB(const ColorRECORD& r);
int ColorRecordEquals(const ColorRECORD& a, const ColorRECORD& b);
void ColorRecordReplace(uint32_t styleId, ColorRECORD* destination, const ColorRECORD& source);
int ColorRecordHasInk(const ColorRECORD& r);
uint32_t ColorRecordKey(const ColorRECORD& r);
void RGBToColorRecord(uint32_t colour, ColorRECORD* out);
void CMYKToRGBWords(uint16_t* r, uint16_t* g, uint16_t* b, uint16_t c, uint16_t m, uint16_t y, uint16_t k);
uint32_t CMYKToRGB(uint16_t c, uint16_t m, uint16_t y, uint16_t k);
void RGBToCMYK(uint16_t* c, uint16_t* m, uint16_t* y, uint16_t* k, uint16_t r, uint16_t g, uint16_t b);
uint32_t ColorRecordPlateC(const ColorRECORD& r);
uint32_t ColorRecordPlateM(const ColorRECORD& r);
uint32_t ColorRecordPlateY(const ColorRECORD& r);
uint32_t ColorRecordPlateK(const ColorRECORD& r);

// Black generation: k = x (c x^2 + 1 - c), clamped to 0..1. The start-up value 128 gives c = 1.
double BlackGenerationCurve(double x);
void SetBlackGeneration(int a);
void InitBlackGeneration();
// The light left after black removal for a colour whose brightest channel is m.
uint8_t BlackGenerationLight(uint8_t m);
// The light level plates 1-3 get for a pure black picture pixel.
uint8_t BlackPixelLight();

// Plates: 1 cyan (from red), 2 magenta (from green), 3 yellow (from blue), 4 black.
constexpr int kPlateCount = 4;
// Source rows hold blue, green, red bytes; the destination one light byte per pixel.
using SeparationRowPROC = void (*)(uint8_t* destination, const uint8_t* source, int width, ptrdiff_t sourceStride,
                                   ptrdiff_t destinationStride, int rows);
using SeparationGreyPROC = uint32_t (*)(uint32_t engineColour);
void SeparationRowCyan(uint8_t* d, const uint8_t* s, int width, ptrdiff_t ss, ptrdiff_t ds, int rows);
void SeparationRowMagenta(uint8_t* d, const uint8_t* s, int width, ptrdiff_t ss, ptrdiff_t ds, int rows);
void SeparationRowYellow(uint8_t* d, const uint8_t* s, int width, ptrdiff_t ss, ptrdiff_t ds, int rows);
void SeparationRowBlack(uint8_t* d, const uint8_t* s, int width, ptrdiff_t ss, ptrdiff_t ds, int rows);
uint32_t SeparationGreyC(uint32_t colour);
uint32_t SeparationGreyM(uint32_t colour);
uint32_t SeparationGreyY(uint32_t colour);
uint32_t SeparationGreyK(uint32_t colour);
uint32_t SeparationGreyIdentity(uint32_t colour);
// Indexed by plate; index 0 of the row table is empty, of the colour table the identity.
extern const std::array<SeparationRowPROC, kPlateCount + 1> kSeparationRowConverters;
extern const std::array<SeparationGreyPROC, kPlateCount + 1> kSeparationGreyConverters;
