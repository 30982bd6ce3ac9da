#pragma once
// Hyphenation: break offsets inside Latin words by the paragraph's hyphenation language. Index 0
// is the built-in rule; 1-8 name a language whose patterns come from the system's hyphenation
// dictionaries (libhyphen's pattern files), one language held at a time.

#include <cstdint>

// Offsets written at most by one call (the callers' arrays).
constexpr int kMaxHyphenOffsets = 22;
constexpr int kHyphenLanguageCount = 9;  // 0 built-in, 1-8 dictionaries

// (out offsets, text, length in units) -> count. The text starts a few units before the word;
// offsets count from the text and name the units before which a hyphen may go, ascending.
using HyphenFUNCTION = int (*)(int32_t* out, const uint16_t* text, int32_t length);

HyphenFUNCTION GetHyphenFunction(int language);
int BuiltinHyphenate(int32_t* out, const uint16_t* text, int32_t length);
// The pattern file a language index reads (null for 0 and unknown indexes).
const char* HyphenDictionaryPath(int language);
// Forgets the held dictionary (the next call loads afresh).
void ReleaseHyphenation();
