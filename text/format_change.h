#pragma once
// What a format-change token (codes 6 to 11) says, decoded, and the step that writes it into the
// field of a format that its kind names, with the marker rule against a base format.

#include <cstdint>

#include "text/colour_record.h"
#include "text/format_tables.h"
#include "text/formats.h"

struct FormatCHANGE {
  enum class Type {
    kNothing,     // a kind the code does not carry, or a table index past its table
    kValue,       // value (sign-extended from the token's width)
    kPair,        // a, b (code 10)
    kColour,      // colour record `which`: record (a none record from a byte token sets mode and R only)
    kEffect,      // effect `which`: template, key, flag
    kSizePair,    // value16 = raise factor (2.14), value = size factor (8.24)
  };
  Type type = Type::kNothing;
  uint16_t code = 0;
  uint16_t kind = 0;   // the kind as the code gives it (low byte, low 11 bits or the whole unit)
  uint16_t which = 0;  // the small index in the top five bits, or the decoded record/effect index
  int32_t value = 0;
  int32_t value16 = 0;
  int32_t a = 0, b = 0;
  ColorRECORD colour;
  bool noneRecord = false;  // byte token: only mode and R are set (to 0xFFFF)
  const TextEFFECT* effectTemplate = nullptr;
  uint32_t key = 0;
  uint16_t flag = 0;
};

// Decodes the format token at p (it must end before limit; see TextTokenEnd).
FormatCHANGE DecodeFormatToken(const uint16_t* p, const uint16_t* limit);

// Writes the change of a token of kinds 1 to 25 into `target`; with a base, a value equal to
// the kind's marker takes the base's field. Other kinds change nothing.
void ApplyFormatChangeToFormat(ParaFORMAT& target, const ParaFORMAT* base, const FormatCHANGE& change);
// The token at p applied as above; answers the position past it (null when it runs past limit).
const uint16_t* ApplyFormatTokenToFormat(ParaFORMAT& target, const ParaFORMAT* base, const uint16_t* p,
                                         const uint16_t* limit);
