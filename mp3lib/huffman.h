#pragma once
// Table-driven decoding of the Layer III Huffman codes: each table becomes a lookup of its
// first bits with sub-tables for the longer codes, so one code costs one or two lookups
// instead of a walk of one bit per node.

#include <cstdint>

#include "mp3lib/bit_reader.h"

namespace auradec {

class HuffmanTREE {
 public:
  static constexpr uint32_t kNode = 0x80000000u;

  // Lookup entries of one pair table; null for tables without codes (0, 4, 14).
  const uint32_t* entries = nullptr;
  int root_bits = 0;
  int linbits = 0;

  // The 32 pair tables and the two count1 tables ("32" is index 32, "33" index 33).
  static const HuffmanTREE& Table(int index);

  // Decodes one code: its leaf value (x << 4 | y, or v w x y for the count1 tables).
  uint32_t DecodeValue(BitREADER& bits) const {
    uint32_t peek = bits.Peek32();
    const uint32_t* table = entries;
    int width = root_bits;
    int used = 0;
    for (;;) {
      uint32_t e = table[(peek << used) >> (32 - width)];
      if (!(e & kNode)) {
        used += int((e >> 8) & 31);
        bits.Skip(size_t(used));
        return e & 0xFF;
      }
      used += width;
      table = entries + (e & 0xFFFFF);
      width = int((e >> 20) & 31);
    }
  }

  // x and y of a big-value pair with escape bits and signs; returns false for a table
  // without codes (x = y = 0).
  bool DecodePair(BitREADER& bits, int* x, int* y) const;
  // v, w, x, y of a count1 quadruple with signs.
  void DecodeQuad(BitREADER& bits, int* v, int* w, int* x, int* y) const;
};

// Checks that every table's codes are prefix-free and complete (used by the tests).
bool HuffmanCodesAreComplete();

}  // namespace auradec
