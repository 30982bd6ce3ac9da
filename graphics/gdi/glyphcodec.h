#pragma once
// The byte forms of glyph data in the program's vector font files, shared by the font reader
// and the font generator (tools/fontgen) so that both use the one set of constants.
//
// Word contours (encodings 3 and 4): a contour count byte, then per contour a u16 point count
// and its points, each 3 bytes (absolute) or 2 bytes (relative to the previous point):
//   absolute, 24 bits:  bit 0 off-curve, bit 1 = 0, bits 2-12 x + 512, bits 13-23 y + 512
//   relative, 16 bits:  bit 0 off-curve, bit 1 = 1, bits 2-8 dx, bits 9-15 dy (7-bit signed)
// so design coordinates run from -512 to 1535 and a step of -64..63 on both axes takes 2 bytes.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kWestFontSignature = 0x34A34A3F;
constexpr size_t kWestFontHeaderBytes = 12;
constexpr size_t kFaceEntryBytes = 192;
constexpr size_t kVct3HeaderBytes = 48;
constexpr size_t kVct3HeaderGap = 128;      // from the signature's offset to the header
constexpr size_t kVct3TailSignature = 256;  // the signature's place in a file that ends with it
constexpr uint32_t kMaxGlyphBytes = 4096;   // no glyph reads more
constexpr uint8_t kVct3Signature[4] = {'V', 'C', 'T', '3'};

// Glyph type byte: bits 0-2 encoding, bit 3 direction check, bits 4-7 design grid.
enum class GlyphEncoding : uint8_t {
  kHuffman = 0,
  kHuffmanMirrored1 = 1,
  kHuffmanMirrored2 = 2,
  kWordQuadratic = 3,
  kWordCubic = 4,
  kComponents = 7,
};
constexpr uint8_t kGlyphCheckDirection = 0x08;
constexpr int kDesignGrids[8] = {128, 96, 97, 64, 256, 512, 1024, 128};
constexpr GlyphEncoding GlyphEncodingOf(uint8_t type) { return GlyphEncoding(type & 7); }
// Eight grids for the field's 16 values: its top bit is not part of the choice.
constexpr int DesignGridOf(uint8_t type) { return kDesignGrids[(type >> 4) & 7]; }
constexpr uint8_t GlyphTypeByte(GlyphEncoding e, int gridIndex) { return uint8_t(int(e) | gridIndex << 4); }
constexpr int kGrid1024 = 6;

// Word-contour points.
constexpr int kWordCoordBias = 512;
constexpr int kWordCoordMin = -512, kWordCoordMax = 1535;
constexpr int kWordStepMin = -64, kWordStepMax = 63;
constexpr uint8_t kWordOffCurve = 0x01;
constexpr uint8_t kWordRelative = 0x02;

constexpr uint32_t EncodeAbsolutePoint(int x, int y, bool offCurve) {
  return (offCurve ? 1u : 0u) | uint32_t((x + kWordCoordBias) & 0x7FF) << 2 |
         uint32_t((y + kWordCoordBias) & 0x7FF) << 13;
}
constexpr uint16_t EncodeRelativePoint(int dx, int dy, bool offCurve) {
  return uint16_t((offCurve ? 1u : 0u) | kWordRelative | uint32_t(dx & 0x7F) << 2 | uint32_t(dy & 0x7F) << 9);
}
constexpr bool FitsRelativeStep(int dx, int dy) {
  return dx >= kWordStepMin && dx <= kWordStepMax && dy >= kWordStepMin && dy <= kWordStepMax;
}

// Scrambling: the first four bytes are XORed with the glyph's offset-table entry, and these
// three bytes with fixed constants (only those that lie inside the data).
struct ScrambleBYTE {
  uint8_t position;
  uint8_t value;
};
constexpr ScrambleBYTE kScrambleBytes[3] = {{4, 0xA7}, {5, 0x3C}, {7, 0x5E}};

// Scrambling is its own inverse: the generator and the reader call the same step.
inline void ScrambleGlyph(uint8_t* data, size_t length, uint32_t entry) {
  for (size_t i = 0; i < 4 && i < length; ++i) data[i] ^= uint8_t(entry >> (8 * i));
  for (const ScrambleBYTE& s : kScrambleBytes)
    if (s.position < length) data[s.position] ^= s.value;
}

// Glyph offset-table entries: type byte high, data offset in the low 24 bits.
constexpr uint32_t kGlyphOffsetMask = 0xFFFFFF;
constexpr uint32_t GlyphEntry(uint8_t type, uint32_t offset) { return uint32_t(type) << 24 | (offset & kGlyphOffsetMask); }

// Latin faces: glyph index of a code below 8192.
constexpr int kLatinGlyphCount = 1760;  // codes 32..7679 in the first part, 7680..8191 after it
constexpr int kLatinFirstCode = 8192;   // a face whose first code is below this is a Latin face
constexpr int LatinGlyphIndex(int code) { return code < 7680 ? code - 32 : code - 6432; }
constexpr int kAdvanceCacheEntries = 224;  // codes 32..255
constexpr int kBaselineNeutral = 160;

// The range bit of a 16-bit code, as the faces' coverage masks hold them.
constexpr uint32_t GetCoverageBit(uint32_t code) {
  constexpr uint32_t kRangeEnds[19] = {128,  256,  384,  512,  592,  688,  768,  880,  976,
                                       1024, 1120, 1152, 1280, 7680, 7936, 8192, 8448, 8592,
                                       10240};
  uint32_t bit = 0x100;
  for (uint32_t end : kRangeEnds) {
    if (code < end) return bit;
    bit <<= 1;
  }
  return bit;
}

// Byte contours (encodings 0-2) are Huffman coded with one fixed tree of 512 nodes: leaves are
// the nodes 0-255 (the symbols), both of whose children are kHuffmanLeaf; the inner nodes are
// 257-511, decoding starts at kHuffmanRoot, a 0 bit goes left and bits are taken from each
// byte from the most significant down. The code is canonical over these lengths: the small
// deltas of either sign (0-15, 0x81-0x90) take 6 bits, the next ones (16-31, 0x91-0xA0) 8
// bits, every other byte 9 bits (32 x 2^-6 + 32 x 2^-8 + 192 x 2^-9 = 1: a complete code).
constexpr uint16_t kHuffmanLeaf = 555;
constexpr uint16_t kHuffmanRoot = 257;
constexpr int kHuffmanNodes = 512;
constexpr int HuffmanCodeLength(int symbol) {
  if (symbol < 16 || (symbol >= 0x81 && symbol <= 0x90)) return 6;
  if (symbol < 32 || (symbol >= 0x91 && symbol <= 0xA0)) return 8;
  return 9;
}
struct HuffmanCODE {
  uint16_t bits[256];    // the code of each symbol, in its low `length` bits, first bit highest
  uint8_t length[256];
};
constexpr HuffmanCODE MakeHuffmanCode() {
  HuffmanCODE c{};
  uint32_t next = 0;
  int lastLength = 0;
  for (int len = 1; len <= 9; ++len)
    for (int s = 0; s < 256; ++s)
      if (HuffmanCodeLength(s) == len) {
        next <<= (len - lastLength);
        lastLength = len;
        c.bits[s] = uint16_t(next++);
        c.length[s] = uint8_t(len);
      }
  return c;
}
constexpr HuffmanCODE kHuffmanCode = MakeHuffmanCode();

struct HuffmanTREE {
  uint16_t left[kHuffmanNodes];
  uint16_t right[kHuffmanNodes];
};
constexpr HuffmanTREE MakeHuffmanTree() {
  HuffmanTREE t{};
  for (int i = 0; i < kHuffmanNodes; ++i) t.left[i] = t.right[i] = kHuffmanLeaf;
  uint16_t nextInner = kHuffmanRoot + 1;
  for (int s = 0; s < 256; ++s) {
    uint16_t node = kHuffmanRoot;
    for (int b = kHuffmanCode.length[s] - 1; b >= 0; --b) {
      uint16_t& child = (kHuffmanCode.bits[s] >> b) & 1 ? t.right[node] : t.left[node];
      if (b == 0) child = uint16_t(s);
      else if (child == kHuffmanLeaf) child = nextInner++;
      node = child;
    }
  }
  return t;
}
constexpr HuffmanTREE kHuffmanTree = MakeHuffmanTree();
static_assert(kHuffmanTree.left[kHuffmanRoot] != kHuffmanLeaf && kHuffmanTree.right[kHuffmanRoot] != kHuffmanLeaf);

// The symbol stream of byte contours: contour count; per contour kByteContourMarker, the point
// count n and, when n > 0, the first point's two bytes and n - 1 pairs of deltas. A delta of
// kHuffmanDeltaLong adds 0x80 keeping the running sign; a symbol above it flips the running sign
// of its coordinate and adds (symbol & 0x7F); one below it adds itself with the current sign.
constexpr uint8_t kByteContourMarker = 1;
constexpr uint8_t kHuffmanDeltaLong = 0x80;
constexpr uint8_t kByteContourGoesOn = 255;  // a contour of 255 points goes on in the next one
