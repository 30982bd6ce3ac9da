#pragma once
// Font ids: 32-bit mixed-radix numbers built from PANOSE digits. Bits 28-31 hold the serif
// class; below them the place values give weight, proportion, contrast, stroke variation, arm
// style, letterform, midline and x-height (0..31).

#include <cstdint>

constexpr uint32_t kDefaultWesternFontId = 0x05FF0D2A;
constexpr uint32_t kDefaultRangeFontId = 0x40500000;

// The digits of an id, most significant first: serif class, weight, proportion, contrast,
// stroke, arm style, letterform, midline, x-height fifths, x-height remainder.
constexpr int kFontIdDigits = 10;
void SplitFontId(uint32_t id, int digits[kFontIdDigits]);

uint32_t GetFontIdFromPanose(const uint8_t panose[10]);

// 7 same down to the letterform digit, 6 to the arm style, 5 to the stroke, 4 to the contrast,
// 3 same weight and proportion, 2 same weight and proportion in the same half, 1 same serif
// class, 0 different serif class.
int FontIdSimilarity(uint32_t a, uint32_t wanted);
// Whether a is the better match for wanted than b.
bool IsCloserFontId(uint32_t a, uint32_t b, uint32_t wanted);
