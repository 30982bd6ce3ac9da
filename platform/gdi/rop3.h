#pragma once
// Ternary raster operations: every result pixel is a bit-wise function of the pattern (P), the
// source (S) and the destination (D). The function is the operation's index byte, a truth table
// read at bit (P << 2 | S << 1 | D) for each bit position, so one evaluator covers all 256.

#include <cstdint>

#include "platform/surface.h"

namespace platform {

// The index byte of a 32-bit raster-operation code (its bits 16-23).
constexpr uint8_t Rop3Index(uint32_t rop) { return uint8_t(rop >> 16); }

// Whether the operation reads the source or the pattern at all.
constexpr bool Rop3UsesSource(uint8_t index) { return ((index >> 2) & 0x33) != (index & 0x33); }
constexpr bool Rop3UsesPattern(uint8_t index) { return (index >> 4) != (index & 0x0F); }

// The one evaluator of the truth table, for 32 bits at a time.
constexpr uint32_t Rop3Apply(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
  auto two = [](unsigned table, uint32_t s, uint32_t d) -> uint32_t {
    uint32_t r = 0;
    if (table & 8) r |= s & d;
    if (table & 4) r |= s & ~d;
    if (table & 2) r |= ~s & d;
    if (table & 1) r |= ~s & ~d;
    return r;
  };
  return (p & two(index >> 4, s, d)) | (~p & two(index & 15, s, d));
}

// One row of a raster operation: dst[i] = op(pattern[(phase + i) & 7], src[i], dst[i]) for
// i < count, masked to the 24 colour bits. `src` may be null when the operation reads no source;
// `pattern` holds the 8 pattern pixels of the row.
using Rop3RowFn = void (*)(uint8_t index, Pixel32* dst, const Pixel32* src, const Pixel32* pattern,
                          int phase, int count);

// The row routine for an operation: a fast path for the common codes, else the generic one.
Rop3RowFn SelectRop3Row(uint8_t index);
// The generic row routine (every code, through `Rop3Apply`).
void Rop3RowGeneric(uint8_t index, Pixel32* dst, const Pixel32* src, const Pixel32* pattern, int phase,
                    int count);

}  // namespace platform
