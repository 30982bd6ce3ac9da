/*
 * Allocates and grows the character storage behind STRING and STRING*n cells, and turns doubles
 * into int32 values and text. A STRING pointer addresses its characters, with the header directly
 * before them, so it must be released through ScriptStrFree; a STRING*n pointer addresses the
 * start of its malloc block. CellChars reads both layouts. A failed allocation throws
 * std::bad_alloc, while a text over kMaxStringBytes is cut by ScriptStrNew and refused by
 * ScriptStrAppend.
 */
#include "script/basic/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct StrHeader {
  uint32_t length;
  uint32_t capacity;  // bytes for characters, without the NUL
};

StrHeader* HeaderOf(const char* s) {
  return reinterpret_cast<StrHeader*>(const_cast<char*>(s) - sizeof(StrHeader));
}

// Leaves the characters and the NUL unwritten; the caller must fill them in and set the length.
char* AllocStr(size_t capacity) {
  auto* h = static_cast<StrHeader*>(std::malloc(sizeof(StrHeader) + capacity + 1));
  if (!h) throw std::bad_alloc();
  h->length = 0;
  h->capacity = static_cast<uint32_t>(capacity);
  return reinterpret_cast<char*>(h + 1);
}

}  // namespace

char* ScriptStrNew(const char* text, size_t length) {
  if (length > static_cast<size_t>(kMaxStringBytes)) length = kMaxStringBytes;
  char* s = AllocStr(length);
  if (length) std::memcpy(s, text, length);
  s[length] = 0;
  HeaderOf(s)->length = static_cast<uint32_t>(length);
  return s;
}

char* ScriptStrNew(const char* text) { return ScriptStrNew(text ? text : "", text ? std::strlen(text) : 0); }

char* ScriptStrEmpty() { return ScriptStrNew("", 0); }

void ScriptStrFree(char* s) {
  if (s) std::free(HeaderOf(s));
}

size_t ScriptStrLen(const char* s) { return s ? HeaderOf(s)->length : 0; }

bool ScriptStrAppend(char** s, const char* text, size_t length) {
  if (!*s) *s = ScriptStrEmpty();
  StrHeader* h = HeaderOf(*s);
  size_t newLength = size_t(h->length) + length;
  if (newLength > static_cast<size_t>(kMaxStringBytes)) return false;
  if (newLength > h->capacity) {
    // Doubling keeps repeated appends from reallocating each time: with capacity 10, growing to 11
    // bytes reserves 20.
    size_t capacity = std::max<size_t>(newLength, size_t(h->capacity) * 2);
    if (capacity > static_cast<size_t>(kMaxStringBytes)) capacity = kMaxStringBytes;
    auto* grown = static_cast<StrHeader*>(std::realloc(h, sizeof(StrHeader) + capacity + 1));
    if (!grown) throw std::bad_alloc();
    h = grown;
    h->capacity = static_cast<uint32_t>(capacity);
    *s = reinterpret_cast<char*>(h + 1);
  }
  // `text` may lie inside *s itself (s + s); memmove after the realloc would be wrong then,
  // so callers pass text that is not part of *s.
  std::memcpy(*s + h->length, text, length);
  h->length = static_cast<uint32_t>(newLength);
  (*s)[newLength] = 0;
  return true;
}

char* FixedStrNew(int32_t length, const char* text, size_t textLength) {
  if (length < 0) length = 0;
  char* block = static_cast<char*>(std::malloc(size_t(length) + 5));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &length, 4);
  size_t n = std::min<size_t>(textLength, size_t(length));
  if (n) std::memcpy(block + 4, text, n);
  // Clears the unused tail and the NUL after it: "ab" in a STRING*5 zeroes 3 + 1 bytes.
  std::memset(block + 4 + n, 0, size_t(length) - n + 1);
  return block;
}

void FixedStrFree(char* block) { std::free(block); }

const char* CellChars(const VALUE& cell, uint16_t type, size_t* length) {
  if (type == TYPE_STRING) {
    if (!cell.s) {
      *length = 0;
      return "";
    }
    *length = ScriptStrLen(cell.s);
    return cell.s;
  }
  if (type == TYPE_FIXSTRING && cell.s) {
    const char* chars = FixedStrChars(cell.s);
    *length = strnlen(chars, size_t(FixedStrLen(cell.s)));
    return chars;
  }
  *length = 0;
  return "";
}

int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return INT32_MIN;
  if (value > -1.0 && value < 1.0) return 0;
  // The limits are tested before the cast because casting an out-of-range double to an integer is
  // undefined.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t WrapToInt32Slow(double value) {
  if (std::isnan(value)) return 0;
  int64_t whole;
  // As a double this constant rounds up to 2^63, so >= catches the first value that no longer
  // fits.
  if (value >= 9223372036854775807.0)
    whole = INT64_MAX;
  else if (value <= -9223372036854775808.0)
    whole = INT64_MIN;
  else
    whole = static_cast<int64_t>(value);
  // Going through unsigned types keeps just the low 32 bits: 4294967298.0 gives 2.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

int FormatScriptDouble(double value, char out[64]) {
  int n;
  if (value >= 2147483647.0 || value < -2147483648.0) {
    n = std::snprintf(out, 64, "%g", value);
  } else {
    n = std::snprintf(out, 64, "%.16f", value);
    if (n > 63) n = 63;
    // 0.5 is printed as 0.5000000000000000 and cut to 0.5, and 3 loses its point too. NaN also
    // gets here, but its text has no point and stays whole.
    if (std::memchr(out, '.', size_t(n))) {
      while (n > 0 && out[n - 1] == '0') --n;
      if (n > 0 && out[n - 1] == '.') --n;
      out[n] = 0;
    }
  }
  if (n < 0) n = 0;
  if (n > 63) n = 63;
  out[n] = 0;
  return n;
}

int FormatScriptDoubleFull(double value, char out[64]) {
  if (!(value >= 2147483647.0 || value < -2147483648.0)) return FormatScriptDouble(value, out);
  int n = 0;
  // "%g" first, then more digits until the text reads back as the value.
  for (int digits = 6; digits <= 17; ++digits) {
    n = std::snprintf(out, 64, "%.*g", digits, value);
    if (std::strtod(out, nullptr) == value) break;
  }
  if (n < 0) n = 0;
  if (n > 63) n = 63;
  out[n] = 0;
  return n;
}
