#pragma once
// ASCII case folding of code-page text. Texts of titles and resources are double-byte text
// (GBK, Big5): a lead byte 0x81..0xFE and the byte after it are one character, and that trail
// byte may lie in 0x40..0x7E, among the ASCII letters, so folding byte by byte would change the
// character. Only A-Z and a-z ever change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char AsciiUpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr bool IsDoubleByteLead(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

// Bytes of the character at text[i]: 2 for a lead byte with a trail byte after it (a lead byte
// at the end stands alone), else 1.
constexpr size_t CodePageCharLength(std::string_view text, size_t i) {
  return IsDoubleByteLead(uint8_t(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// A copy with A-Z turned into a-z outside double-byte characters, which are kept as they are.
std::string AsciiLower(std::string text);

// Equal ignoring the case of A-Z outside double-byte characters, which compare exactly.
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

// A copy with every byte A-Z turned into a-z, trail bytes included: for names that a lookup
// elsewhere already folds byte by byte (file names found on disk ignoring ASCII case), whose
// folding has to agree with that lookup.
std::string AsciiLowerBytes(std::string bytes);

}  // namespace platform
