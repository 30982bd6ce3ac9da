#pragma once
// Lengths in layout units as decimal text in a display unit, and such text (sums of products
// and quotients) read back into layout units. `unit` is the number of layout units in 100
// display units throughout.

#include <cstdint>

// The value times the factor, with the fewest decimals (at most 4) that read back to the
// value. The text lives in one program-wide buffer, valid until the next call.
const char* FormatMeasure(int32_t value, double factor);
// The value in the display unit with at most two decimals and a "-" for a negative value
// (same buffer).
const char* FormatSignedMeasure(int32_t value, int32_t unit);
// A number in the display unit as layout units.
int32_t MeasureToUnits(double number, int32_t unit);

using MeasureConvertFn = int32_t (*)(double number, int32_t unit);
// Called for each factor of a term with its text (up to the term's end); may set bit 1 of the
// flags (the term is a percentage) and change the term's unit.
using MeasureUnitFn = void (*)(const char* factor, uint32_t* flags, int32_t* unit);
void EmptyUnitCallback(const char* factor, uint32_t* flags, int32_t* unit);

// The sum of the text's terms, each converted by itself; text that does not begin with a
// number gives 0.
int32_t ParseMeasureExpression(const char* text, MeasureConvertFn convert, int32_t unit, MeasureUnitFn unitCallback);
int32_t ParseMeasure(const char* text, int32_t unit);
