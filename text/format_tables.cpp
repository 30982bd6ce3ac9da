/*
 * Holds the constant tables that format tokens index and moves a text effect to and from its
 * 84-byte stored form. Byte tokens carry a position, not a font id or key, so the order of entries
 * is part of the data format; the Find functions go the other way, from id or key to the first
 * matching index. StoreTextEffect and LoadTextEffect share one layout and must change together.
 */
#include "text/format_tables.h"

namespace {

// These records give one tone twice, in R, G, B and in K, which run in opposite directions: in the
// grey, 0x8000 and 0x7FFF add up to 0xFFFF.
constexpr ColorRECORD kBlackBoth{0x0200, 0, 0, 0, 0, 0, 0, 0xFFFF};
constexpr ColorRECORD kWhiteBoth{0x0200, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
constexpr ColorRECORD kGreyBoth{0x0200, 0x8000, 0x8000, 0x8000, 0, 0, 0, 0x7FFF};
constexpr ColorRECORD kBlackOverprint{0x0220, 0, 0, 0, 0, 0, 0, 0xFFFF};

constexpr TextEFFECT Effect(uint32_t key, ColorRECORD c0, ColorRECORD c1, ColorRECORD c2, ColorRECORD c3, int32_t a,
                            int32_t b1, int32_t b2, int32_t c) {
  return TextEFFECT{key, {c0, c1, c2, c3}, a, b1, b2, c};
}

// Low byte first whatever the host's order: 0x1254A is stored as 4A 25 01 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

void StoreTextEffect(const TextEFFECT& e, uint8_t out[kTextEffectBytes]) {
  Put32(out, e.key);
  // Records sit at 4, 20, 36 and 52, so the values start at 4 + 4 * 16 = 68 and the last one ends
  // at 84.
  for (size_t i = 0; i < 4; ++i) StoreColorRecord(e.colours[i], out + 4 + 16 * i);
  Put32(out + 68, uint32_t(e.valueA));
  Put32(out + 72, uint32_t(e.valueB1));
  Put32(out + 76, uint32_t(e.valueB2));
  Put32(out + 80, uint32_t(e.valueC));
}

TextEFFECT LoadTextEffect(const uint8_t in[kTextEffectBytes]) {
  TextEFFECT e;
  e.key = Get32(in);
  for (size_t i = 0; i < 4; ++i) e.colours[i] = LoadColorRecord(in + 4 + 16 * i);
  e.valueA = int32_t(Get32(in + 68));
  e.valueB1 = int32_t(Get32(in + 72));
  e.valueB2 = int32_t(Get32(in + 76));
  e.valueC = int32_t(Get32(in + 80));
  return e;
}

// Repeated entries hold their places: removing one would shift the later indexes. FindFontIndex
// returns the first, so 0x40500000 gives 2, not 3.
const std::array<uint32_t, kCjkFontTableSize> kCjkFontTable = {
    0,          0xFFFFFFFF, 0x40500000, 0x40500000, 0x40510000, 0x40520000, 0x40300000, 0x40310000, 0x40700000,
    0x40800000, 0x40900000, 0x40A00000, 0x40B00000, 0x40380000, 0x40680000, 0x40880000, 0x40980000, 0x40A80000,
    0x40B80000, 0x40584000, 0x38300000, 0x38500000, 0x38600000, 0x38700000, 0x38800000, 0x38900000, 0x38A00000,
    0x38B00000, 0x30300000, 0x30500000, 0x30600000, 0x30800000, 0x30900000, 0x30A00000, 0x30B00000, 0x30B80000,
    0x30B80000, 0x28900000, 0x48300000, 0x48400000, 0x48600000, 0x48800000, 0x50500000, 0x50600000, 0x50800000,
    0x51800000, 0x60700000, 0x68500000, 0x68600000, 0x68800000, 0x70800000, 0x71900000, 0x71700000, 0x72500000,
    0x72800000, 0x74500000, 0x74800000, 0x78600000, 0x79000000, 0x80A00000, 0,
};

const std::array<uint32_t, kWesternFontTableSize> kWesternFontTable = {
    0,          0xFFFFFFFF, 0x05FF0D2A, 0x048F97AA, 0x08EA5B2A, 0x077527AA, 0x9619E00A, 0x9619EA8A,
    0x9789600A, 0x97896A8A, 0x52B14F4A, 0x5420D9CA, 0x56FFCF4A, 0x56FFD9CA, 0xF93E3900, 0x92DF000A,
    0x92DF0A8A, 0x95BE000A, 0x95BE0A8A, 0x362DCF0A, 0x362DD98A, 0x390CCF0A, 0x390CD98A, 0x9506418A,
    0x95064C0A, 0x9675C18A, 0x9675CC0A, 0x26018325, 0x25FFE9A5, 0x29128D25, 0x291297A5, 0x2462716A,
    0x22F2FBCA, 0x274170AA, 0x25D1FB0A, 0xF0172520, 0xF8B468C5,
};

int FindFontIndex(const uint32_t* table, size_t size, uint32_t fontId) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i] == fontId) return int(i);
    // The match is tested before the end mark and entry 0 is exempt, so looking for 0 returns 0
    // and other searches get past the first entry.
    if (i > 0 && table[i] == 0) break;
  }
  return -1;
}

uint32_t FontTableEntry(const uint32_t* table, size_t size, size_t index, uint32_t missing) {
  return index < size ? table[index] : missing;
}

// Entries 1 and 11 share key 1 and differ in their colour records, so FindStandardEffect(1)
// returns 1 and entry 11 has to be reached by index.
const std::array<TextEFFECT, kStandardEffectCount> kStandardEffects = {{
    Effect(0xFFFFFFFF, {}, {}, {}, {}, 0, 0, 0, 0),
    Effect(1, kBlackBoth, kBlackBoth, kBlackBoth, kBlackBoth, 0, 0, 0, 0),
    Effect(4, kBlackBoth, kBlackBoth, kBlackBoth, kBlackBoth, 0, 0, 0, 0),
    Effect(0x2102, kBlackBoth, kWhiteBoth, kBlackBoth, kBlackBoth, 0x1EB, 0, 0, 0),
    Effect(0x146, kBlackBoth, kGreyBoth, kGreyBoth, kBlackBoth, 0, 0x333, 0x333, 0),
    Effect(0x145, kBlackBoth, kGreyBoth, kGreyBoth, kBlackBoth, 0, 0x333, 0x333, 0),
    Effect(0x147, kBlackBoth, kGreyBoth, kBlackBoth, kWhiteBoth, 0, 0xA3D, 0xA3D, 0),
    Effect(0x210245, kBlackBoth, kWhiteBoth, kBlackBoth, kBlackBoth, 0xA4, 0x333, 0x333, 0),
    Effect(0x1254A, kBlackBoth, kWhiteBoth, kBlackBoth, kBlackBoth, 0xA4, 0x333, 0x333, 0),
    Effect(0x210247, kBlackBoth, kWhiteBoth, kBlackBoth, kWhiteBoth, 0xA4, 0x333, 0x333, 0),
    Effect(0x12E4D, kBlackBoth, kWhiteBoth, kBlackBoth, kWhiteBoth, 0xA4, 0, 0, 0x333),
    Effect(1, kBlackOverprint, kBlackOverprint, kBlackOverprint, kBlackOverprint, 0, 0, 0, 0),
}};

// ApplyEffect overwrites the key and restores the target's record 0, so a by-key effect takes
// records 1 to 3 and the values from here.
const TextEFFECT kEmptyEffect = Effect(0, kBlackBoth, kWhiteBoth, kBlackBoth, kWhiteBoth, 0xA4, 0x333, 0x333, 0x333);

// A count above twelve is cut to the table's size; a smaller one hides the later entries.
int FindStandardEffect(uint32_t key, size_t count) {
  for (size_t i = 0; i < count && i < kStandardEffects.size(); ++i)
    if (kStandardEffects[i].key == key) return int(i);
  return -1;
}
