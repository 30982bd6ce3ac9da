#pragma once
// Texts of titles and resources are code-page bytes (GBK for Chinese titles); the display and the
// font renderer take UTF-8.

#include <string>
#include <string_view>

namespace platform {

constexpr unsigned kDefaultCodePage = 936;

// The code page CodePageToUtf8 reads (a Windows code page number: 936, 950, 1252...). Thread-safe.
void SetTextCodePage(unsigned codePage);
unsigned TextCodePage();

// The UTF-8 form of code-page bytes. Bytes that are no character of the code page, and a cut
// double-byte character at the end, become U+FFFD; an unknown code page passes ASCII only.
std::string CodePageToUtf8(std::string_view bytes);
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage);

// The code-page bytes of a UTF-8 text (what the user typed); characters the code page lacks,
// and damaged UTF-8, become '?'.
std::string Utf8ToCodePage(std::string_view utf8);
std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage);

// Takes the last character off a UTF-8 text (a text field's Backspace).
void EraseLastUtf8Character(std::string* utf8);

}  // namespace platform
