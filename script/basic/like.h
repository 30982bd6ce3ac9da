#pragma once
// The LIKE operator: "?" any character, "#" a digit, "[...]" and "[!...]" sets, "*" one or
// more characters; case-sensitive bytes.

#include <cstddef>

bool LikeMatch(const char* text, size_t textLength, const char* pattern, size_t patternLength);
