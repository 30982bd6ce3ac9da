#pragma once
// The engine's internal double-byte character code: ASCII as single bytes, most other
// characters as a lead byte 0x80..0xFE and a trail byte 0x21..0xFF, the rest as the escape
// 0xFF followed by a pair. Convertible to and from 16-bit text units (the BMP).
//
// A character value is the byte itself below 0x80, L * 256 + T for a two-byte character and
// 0xFF0000 + L * 256 + T for a three-byte one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text in the internal code, kept apart from code-page text (the text engine's) and from
// 16-bit text so that the three are never mixed up.
struct InternalString {
  std::string bytes;  // no terminating zero inside

  static InternalString FromUnits(std::u16string_view units);
  std::u16string ToUnits() const;
  bool operator==(const InternalString&) const = default;
};

constexpr int kTrailBytesPerLead = 223;  // trail bytes 0x21..0xFF

uint16_t InternalCodeToUnicode(uint32_t character_value);
uint32_t UnicodeToInternalCode(uint16_t unit);

// The pair (L * 256 + T) the offset places after the first pair; -1 for offsets above 0x8000.
int32_t InternalPairFromIndex(uint32_t first_pair, uint32_t offset);

// Linear index of a two-byte character: (L - 0x80) * 223 + (T - 0x21).
constexpr int32_t InternalPairIndex(uint32_t lead, uint32_t trail) {
  return int32_t(lead - 0x80) * kTrailBytesPerLead + int32_t(trail) - 0x21;
}

// Length in bytes (1, 2 or 3) of the character starting with this byte; 0 for the terminator.
constexpr int InternalCharLength(uint8_t first) {
  return first == 0 ? 0 : first < 0x80 ? 1 : first == 0xFF ? 3 : 2;
}

// Reads one character at text (zero-terminated); returns its value and sets *length to the
// bytes it took. A character cut off by the terminator gives 0 with *length 0.
uint32_t ReadInternalChar(const uint8_t* text, int* length);

// Converts until the terminator; at most capacity - 1 units are written and the output always
// ends with 0 (when capacity > 0). Returns the units written, the 0 not counted.
size_t DecodeInternalString(uint16_t* out, const uint8_t* text, size_t capacity);
// Converts until the 16-bit terminator; a character is written only when it and the
// terminator still fit. Returns the bytes written, the 0 not counted.
size_t EncodeInternalString(uint8_t* out, const uint16_t* units, size_t capacity);
