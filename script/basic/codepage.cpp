/*
 * Changes and compares ASCII letters in byte strings while leaving double-byte characters alone,
 * guided by one code page shared by the whole program. Casing steps by ScriptCharLength, which
 * asks IsScriptLeadByte, so the page has to be set before text is cased or compared.
 */
#include "script/basic/codepage.h"

#include <cctype>

namespace {
ScriptCodePage g_codePage = ScriptCodePage::Gbk;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
}  // namespace

void SetScriptCodePage(ScriptCodePage page) { g_codePage = page; }
ScriptCodePage GetScriptCodePage() { return g_codePage; }

bool IsScriptLeadByte(uint8_t byte) {
  switch (g_codePage) {
    case ScriptCodePage::Gbk: return byte >= 0x81 && byte <= 0xFE;
    case ScriptCodePage::Big5: return byte >= 0x81 && byte <= 0xFE;
    case ScriptCodePage::SingleByte: return false;
  }
  return false;
}

void ScriptUpperCase(char* text, size_t length) {
  for (size_t i = 0; i < length;) {
    size_t n = ScriptCharLength(text, i, length);
    if (n == 1) text[i] = AsciiUpper(text[i]);
    i += n;
  }
}

void ScriptLowerCase(char* text, size_t length) {
  for (size_t i = 0; i < length;) {
    size_t n = ScriptCharLength(text, i, length);
    if (n == 1) text[i] = AsciiLower(text[i]);
    i += n;
  }
}

bool ScriptNameEqualsFrom(const char* a, const char* b) {
  for (;;) {
    // Both code pages' lead bytes are from 0x81.
    if (uint8_t(*a) >= 0x81 && IsScriptLeadByte(uint8_t(*a)) && a[1] != 0) {
      // A double-byte character has to match byte for byte. b[1] is read only once b[0] equals a
      // lead byte, which is not NUL, so a shorter b is not read past its end.
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    if (!*a) return true;
    ++a;
    ++b;
  }
}
