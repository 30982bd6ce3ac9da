/*
 * Expands the Layer III Huffman code lists into lookup tables, once, and hands them out by index.
 * The constructor of TableSET gathers the codes of each table, and BuildLevel writes them into one
 * vector: a root level first, with the sub-tables for longer codes appended behind it. Each tree
 * then points into its vector, which must not grow after that. HuffmanCodesAreComplete tests the
 * source lists themselves, not the tables built from them.
 */
#include "mp3lib/huffman.h"

#include <algorithm>
#include <vector>

#include "mp3lib/huffman_codes.h"

namespace auradec {

namespace {

struct CodeWORD {
  uint32_t code;
  int length;
  uint8_t value;
};

constexpr int kMaxSubBits = 8;

// Fills table[offset .. offset + 2^width) for the codes whose first `depth` bits are consumed.
void BuildLevel(std::vector<uint32_t>& table, size_t offset, int width, int depth,
                const std::vector<CodeWORD>& codes) {
  std::vector<std::vector<CodeWORD>> longer(size_t(1) << width);
  for (const CodeWORD& c : codes) {
    int rest = c.length - depth;
    uint32_t rest_code = c.code & ((1u << rest) - 1);
    if (rest <= width) {
      // A code shorter than the index fills each slot that begins with it. With width 8 and the 3
      // bits 101 left, first is 160 and count is 32, so slots 160 to 191 get the same entry.
      uint32_t first = rest_code << (width - rest);
      uint32_t count = 1u << (width - rest);
      // A leaf keeps the bits to consume at this level from bit 8 up and the decoded value in the
      // low byte.
      for (uint32_t i = 0; i < count; ++i) table[offset + first + i] = (uint32_t(rest) << 8) | c.value;
    } else {
      longer[rest_code >> (rest - width)].push_back(c);
    }
  }
  for (size_t i = 0; i < longer.size(); ++i) {
    if (longer[i].empty()) continue;
    int max_rest = 0;
    for (const CodeWORD& c : longer[i]) max_rest = std::max(max_rest, c.length - depth - width);
    int sub_width = std::min(max_rest, kMaxSubBits);
    // The sub-table starts at the current end of the vector. The resize may move the storage, so
    // the levels pass offsets and not pointers.
    size_t sub_offset = table.size();
    // Codes missing from an incomplete table read as value 0 after the sub-table's bits.
    table.resize(sub_offset + (size_t(1) << sub_width), uint32_t(sub_width) << 8);
    // A node packs the flag in bit 31, the sub-table width from bit 20 and the offset in the low
    // 20 bits. The offset counts from the start of the whole table, because DecodeValue adds it to
    // entries.
    table[offset + i] = HuffmanTREE::kNode | (uint32_t(sub_width) << 20) | uint32_t(sub_offset);
    BuildLevel(table, sub_offset, sub_width, depth + width, longer[i]);
  }
}

struct TableSET {
  std::vector<uint32_t> storage[34];
  HuffmanTREE trees[34];

  TableSET() {
    for (int t = 0; t < 34; ++t) {
      std::vector<CodeWORD> codes;
      const uint16_t* code_words;
      const uint8_t* lengths;
      int count;
      if (t < 32) {
        const HuffmanCODES& c = kPairTables[t];
        trees[t].linbits = c.linbits;
        // Without codes the tree keeps its null entries, but linbits is already set.
        if (!c.codes) continue;
        code_words = c.codes;
        lengths = c.lengths;
        for (int x = 0; x < c.size; ++x)
          for (int y = 0; y < c.size; ++y) {
            int i = x * c.size + y;
            codes.push_back({code_words[i], lengths[i], uint8_t((x << 4) | y)});
          }
      } else {
        code_words = t == 32 ? kCodesA : kCodesB;
        lengths = t == 32 ? kLengthsA : kLengthsB;
        count = 16;
        for (int i = 0; i < count; ++i) codes.push_back({code_words[i], lengths[i], uint8_t(i)});
      }
      int max_length = 0;
      for (const CodeWORD& c : codes) max_length = std::max(max_length, c.length);
      int root = std::min(max_length, t == 13 || t == 15 || t >= 16 ? 9 : 8);
      storage[t].assign(size_t(1) << root, uint32_t(root) << 8);
      BuildLevel(storage[t], 0, root, 0, codes);
      // Taken only after BuildLevel has finished, since its resizes can invalidate an earlier
      // pointer.
      trees[t].entries = storage[t].data();
      trees[t].root_bits = root;
    }
  }
};

const TableSET& Tables() {
  static const TableSET tables;
  return tables;
}

// Built when the library loads, so that no decode thread races the first use.
[[maybe_unused]] const TableSET& kLoadTimeTables = Tables();

}  // namespace

const HuffmanTREE& HuffmanTREE::Table(int index) { return Tables().trees[std::clamp(index, 0, 33)]; }

bool HuffmanCodesAreComplete() {
  auto check = [](const uint16_t* codes, const uint8_t* lengths, int n) {
    double kraft = 0;
    for (int i = 0; i < n; ++i) {
      // Kraft sum: code lengths 1, 2 and 2 give 0.5 + 0.25 + 0.25 = 1, which means that no bit
      // pattern is left without a code.
      kraft += 1.0 / double(1u << lengths[i]);
      for (int j = 0; j < n; ++j) {
        // Codes of equal length are compared too, so a duplicate code also fails.
        if (i == j || lengths[j] < lengths[i]) continue;
        if ((uint32_t(codes[j]) >> (lengths[j] - lengths[i])) == codes[i]) return false;
      }
    }
    return kraft > 0.999999 && kraft < 1.000001;
  };
  for (const HuffmanCODES& c : kPairTables)
    if (c.codes && !check(c.codes, c.lengths, c.size * c.size)) return false;
  return check(kCodesA, kLengthsA, 16) && check(kCodesB, kLengthsB, 16);
}

}  // namespace auradec
