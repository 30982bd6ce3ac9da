/*
 * Folds and compares ASCII letters by stepping over whole code-page characters; the byte-wise
 * variant steps over nothing.
 */
#include "platform/asciicase.h"

namespace platform {

std::string AsciiLower(std::string text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = CodePageCharLength(text, i);
    // The bytes 0x81 0x41 are one character, so 0x41 is skipped instead of becoming 0x61.
    if (n == 1) text[i] = AsciiLowerChar(text[i]);
    i += n;
  }
  return text;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    // Equal lead bytes make both sides step over the same two bytes.
    const size_t n = CodePageCharLength(a, i);
    if (n == 2 ? a.substr(i, 2) != b.substr(i, 2) : AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
    i += n;
  }
  return true;
}

std::string AsciiLowerBytes(std::string bytes) {
  for (char& c : bytes) c = AsciiLowerChar(c);
  return bytes;
}

}  // namespace platform
