#pragma once
// Numbers as 16-bit text in the 22 numbering styles of lists and fields: digits (Western,
// full-width, ideographic, financial), Roman numerals (letters or the single numeral
// characters 1-12) and the enclosed numbers of the private use area. An editing service:
// playing a title does not call it.

#include <cstddef>
#include <cstdint>

// Units FormatNumberUnits may write, its terminator included (15 Roman letters of 3888).
constexpr size_t kNumberUnitsCapacity = 16;
constexpr int kNumberStyles = 22;

// Writes number in style (outside 0-21: style 0) as zero-terminated units; answers the count
// without the terminator. out holds at least kNumberUnitsCapacity units.
size_t FormatNumberUnits(uint16_t* out, int32_t number, int style);
// One Roman digit 0-9 on a row of three letters (unit, five, ten), e.g. "IVX"; not terminated.
size_t FormatRomanDigit(uint16_t* out, const char* row, int digit);
