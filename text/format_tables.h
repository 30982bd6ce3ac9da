#pragma once
// The standard tables that format tokens index: the ideographic and Western font tables and
// the twelve standard text effects, with the 84-byte text effect they describe.

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/colour_record.h"

// The fill and outline description of characters: a key of up to four layer bytes (0 none,
// 0xFFFFFFFF inherit), four colour records (record 0 fills the characters) and four values.
struct TextEFFECT {
  uint32_t key = 0;
  std::array<ColorRECORD, 4> colours{};
  int32_t valueA = 0;
  int32_t valueB1 = 0, valueB2 = 0;
  int32_t valueC = 0;

  friend bool operator==(const TextEFFECT&, const TextEFFECT&) = default;
};
constexpr size_t kTextEffectBytes = 84;
void StoreTextEffect(const TextEFFECT& e, uint8_t out[kTextEffectBytes]);
TextEFFECT LoadTextEffect(const uint8_t in[kTextEffectBytes]);

constexpr uint32_t kInheritKey = 0xFFFFFFFF;

// Entry 0 is 0, entry 1 is 0xFFFFFFFF; a 0 after entry 0 ends each table.
constexpr size_t kCjkFontTableSize = 61;
constexpr size_t kWesternFontTableSize = 37;
extern const std::array<uint32_t, kCjkFontTableSize> kCjkFontTable;
extern const std::array<uint32_t, kWesternFontTableSize> kWesternFontTable;
// The index of `fontId` in a font table (searched from 0 to the closing 0), or -1.
int FindFontIndex(const uint32_t* table, size_t size, uint32_t fontId);
// The entry at an index, or `missing` past the table's end.
uint32_t FontTableEntry(const uint32_t* table, size_t size, size_t index, uint32_t missing);

constexpr size_t kStandardEffectCount = 12;
extern const std::array<TextEFFECT, kStandardEffectCount> kStandardEffects;
// The template of a by-key effect token (code 9, kind 7).
extern const TextEFFECT kEmptyEffect;
// The first standard effect (of indexes 0..count-1) whose key is `key`, or -1.
int FindStandardEffect(uint32_t key, size_t count = kStandardEffectCount);
