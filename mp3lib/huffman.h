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

  // Decodes one code from a refilled cache (a code is at most 19 bits): its leaf value
  // (x << 4 | y, or v w x y for the count1 tables).
  uint32_t DecodeValue(BitCACHE& bits) const {
    const uint32_t* table = entries;
    int width = root_bits;
    for (;;) {
      uint32_t e = table[bits.Peek(width)];
      if (!(e & kNode)) {
        bits.Skip(int((e >> 8) & 31));
        return e & 0xFF;
      }
      bits.Skip(width);
      table = entries + (e & 0xFFFFF);
      width = int((e >> 20) & 31);
    }
  }
};

// Checks that every table's codes are prefix-free and complete (used by the tests).
bool HuffmanCodesAreComplete();

}  // namespace auradec
