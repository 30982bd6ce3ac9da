#pragma once
// The value cell of the script language, the variable that holds cells, type ids and the
// string storage that every cell of type STRING points into.

#include <cstddef>
#include <cstdint>

#include "script/basic/status.h"

// Type ids, stored as 16-bit values wherever a type travels.
enum : uint16_t {
  TYPE_ANY = 0,
  TYPE_BYTE = 1,
  TYPE_SHORT = 2,
  TYPE_INTEGER = 3,
  TYPE_DOUBLE = 4,
  TYPE_SINGLE = 5,
  TYPE_STRING = 6,
  TYPE_FIXSTRING = 7,
  STRUCTBEGIN = 8,
  PUBLICSTRUCTBEGIN = 0x8000,
};

inline bool IsIntegerType(uint16_t type) { return type >= TYPE_BYTE && type <= TYPE_INTEGER; }
inline bool IsFloatType(uint16_t type) { return type == TYPE_DOUBLE || type == TYPE_SINGLE; }
inline bool IsNumericType(uint16_t type) { return type >= TYPE_BYTE && type <= TYPE_SINGLE; }
inline bool IsStringType(uint16_t type) { return type == TYPE_STRING || type == TYPE_FIXSTRING; }
// A PUBLIC TYPE of the title-wide context: bit 15 of the id.
inline bool IsPublicStructType(uint16_t type) { return (type & PUBLICSTRUCTBEGIN) != 0; }
inline bool IsStructType(uint16_t type) { return IsPublicStructType(type) || type >= STRUCTBEGIN; }

struct VarVALUE;

// The 8-byte cell of one value; its meaning depends on the type id that travels beside it.
union VALUE {
  int32_t i;
  double d;
  char* s;           // STRING: characters from ScriptStrNew; STRING*n: a fixed block
  VarVALUE* vars;    // TYPE: one VarVALUE per component; ANY: the whole variable
  void* p;
};
static_assert(sizeof(VALUE) == 8);

// A variable or array: the cells and how they are dimensioned.
struct VarVALUE {
  uint16_t type = 0;
  int32_t dimCount = 0;      // 0 scalar, -1 dynamic array before REDIM, 1-20 dimensions
  const int32_t* dims = nullptr;
  VALUE* cells = nullptr;
  int32_t nCells = 0;        // product of the sizes (1 for a scalar)
  int32_t fixedLength = 0;   // STRING*n
  bool ownsDims = false;     // sizes set by REDIM belong to the variable
  int32_t pinCount = 0;      // elements passed BYREF to a running FUNCTION
};

// Limits of what one value may hold; beyond them a statement fails with SS_TOO_LARGE.
constexpr int64_t kMaxStringBytes = 16 << 20;
constexpr int64_t kMaxVariableBytes = 32 << 20;
constexpr int64_t kMaxImageBytes = 64 << 20;
constexpr int kMaxDimensions = 20;
constexpr int kMaxStructDepth = 64;

// STRING storage: the characters are NUL-terminated and carry their length and capacity in
// a header before them, so that appending to a variable is amortised.
char* ScriptStrNew(const char* text, size_t length);
char* ScriptStrNew(const char* text);
char* ScriptStrEmpty();
void ScriptStrFree(char* s);
size_t ScriptStrLen(const char* s);
// Appends `length` bytes to *s in place (growing it); false when the result would exceed
// kMaxStringBytes.
bool ScriptStrAppend(char** s, const char* text, size_t length);

// STRING*n blocks: int32 length n, n characters, NUL.
char* FixedStrNew(int32_t length, const char* text, size_t textLength);
inline int32_t FixedStrLen(const char* block) {
  int32_t n;
  __builtin_memcpy(&n, block, 4);
  return n;
}
inline char* FixedStrChars(char* block) { return block + 4; }
inline const char* FixedStrChars(const char* block) { return block + 4; }
void FixedStrFree(char* block);

// The characters and length of a STRING or STRING*n cell (a null cell reads as "").
const char* CellChars(const VALUE& cell, uint16_t type, size_t* length);

// int32 conversions of doubles. Saturating: 0 between -1 and 1, clamped to the int32 range,
// NaN gives INT32_MIN. Wrapping: the low 32 bits of the 64-bit truncation (saturated to the
// int64 range, NaN 0).
int32_t SaturateToInt32(double value);
int32_t WrapToInt32Slow(double value);
inline int32_t WrapToInt32(double value) {
  // Inside the int32 range the 64-bit truncation is the 32-bit one; NaN fails both tests.
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return WrapToInt32Slow(value);
}

// PRINT and Str format of a double: "%g" beyond the int32 range, else "%.16f" without
// trailing zeros and point. Returns the length written (at most 63 characters).
int FormatScriptDouble(double value, char out[64]);
// The same, but beyond the int32 range in "%g" form with as many digits as the double needs to
// read back as itself (Str and FilePrint; PRINT keeps the short form that titles' screens were laid out for).
int FormatScriptDoubleFull(double value, char out[64]);
