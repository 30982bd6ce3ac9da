#pragma once
// The multibyte code page of script text. Strings stay bytes; only lead bytes of
// double-byte characters are told apart, so that casing and case-blind comparison never
// touch the trail byte of a character.

#include <cstddef>
#include <cstdint>

enum class ScriptCodePage { Gbk, Big5, SingleByte };

void SetScriptCodePage(ScriptCodePage page);
ScriptCodePage GetScriptCodePage();

bool IsScriptLeadByte(uint8_t byte);

// Length in bytes of the character at text[i] (2 for a lead byte followed by a byte that is
// not NUL, else 1); `length` bounds the text.
inline size_t ScriptCharLength(const char* text, size_t i, size_t length) {
  if (IsScriptLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length && text[i + 1] != 0) return 2;
  return 1;
}

// In-place ASCII casing that steps over double-byte characters.
void ScriptUpperCase(char* text, size_t length);
void ScriptLowerCase(char* text, size_t length);

// ASCII-case-blind comparison of names (keywords, variables, built-ins).
bool ScriptNameEqualsFrom(const char* a, const char* b);
inline bool ScriptNameEquals(const char* a, const char* b) {
  // Most names of a table differ in the first byte (a lead byte compares exactly there too).
  char x = *a, y = *b;
  if (x >= 'a' && x <= 'z') x = char(x - 32);
  if (y >= 'a' && y <= 'z') y = char(y - 32);
  return x == y && ScriptNameEqualsFrom(a, b);
}
