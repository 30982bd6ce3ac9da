#pragma once
// The value cell of the script language, the variable that holds cells, type ids, status
// codes and the string storage that every cell of type STRING points into.

#include <cstddef>
#include <cstdint>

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
inline bool IsStructType(uint16_t type) { return (type & 0x8000) != 0 || type >= STRUCTBEGIN; }

// Script status codes; each is also the resource id of its message text.
enum ScriptStatus : int {
  SS_OK = 0x4000,
  SS_STOP = 0x4001,
  SS_BUILTIN_FAILED = 0x4002,
  SS_BAD_CHAR = 0x4003,
  SS_SYNTAX = 0x4004,
  SS_OPEN_STRING = 0x4005,
  SS_LABEL_TWICE = 0x4006,
  SS_KEYWORD_NAME = 0x4007,
  SS_NAME_USED = 0x4008,
  SS_UNKNOWN_TYPE = 0x4009,
  SS_NO_LABEL = 0x400A,
  SS_NO_OPERAND = 0x400C,
  SS_NO_CLOSE = 0x400D,
  SS_SUBSCRIPT = 0x400E,
  SS_NO_FUNCTION = 0x400F,
  SS_BUILTIN_NAME = 0x4010,
  SS_PUBLIC_VAR_NAME = 0x4011,
  SS_TYPES = 0x4012,
  SS_GOSUB_DEEP = 0x4013,
  SS_RETURN = 0x4014,
  SS_NOT_NUMBER = 0x4016,
  SS_DOT = 0x4017,
  SS_ELSEIF = 0x4018,
  SS_ELSE = 0x4019,
  SS_ENDIF = 0x401A,
  SS_THEN = 0x401B,
  SS_AS = 0x401C,
  SS_DIM_START = 0x401D,
  SS_DECL_START = 0x401E,
  SS_COMPONENT = 0x401F,
  SS_WHOLE_ARRAY = 0x4020,
  SS_FEW_SUBSCRIPTS = 0x4021,
  SS_FOR_OPEN = 0x4023,
  SS_NEXT = 0x4024,
  SS_GOSUB_OPEN = 0x4025,
  SS_TYPE_FULL = 0x4026,
  SS_NO_TYPE_NAME = 0x4027,
  SS_FIXED_LENGTH = 0x4028,
  SS_IF_DEEP = 0x4029,
  SS_FOR_DEEP = 0x402A,
  SS_DO_DEEP = 0x402B,
  SS_LOOP = 0x402C,
  SS_DO_NO_LOOP = 0x402D,
  SS_LOOP_TEST = 0x402E,
  SS_WHILE = 0x402F,
  SS_UNTIL = 0x4030,
  SS_DECLARE_FUNCTION = 0x4031,
  SS_COMPARE = 0x4032,
  SS_STEP_ZERO = 0x4033,
  SS_PARAM_NAME = 0x4034,
  SS_NO_LIB = 0x4035,
  SS_LIB_NAME = 0x4036,
  SS_NO_BODY = 0x4037,
  SS_DLL_RETURN = 0x4038,
  SS_PARAM_BYREF = 0x4039,
  SS_DLL_TEMPS = 0x403A,
  SS_NESTED_FUNCTION = 0x403C,
  SS_DECL_DIFFERS = 0x403D,
  SS_SECOND_BODY = 0x403E,
  SS_END_FUNCTION = 0x403F,
  SS_OPEN_FUNCTION = 0x4041,
  SS_CALL_DEEP = 0x4042,
  SS_PUBLIC = 0x4043,
  SS_DIV_ZERO = 0x4044,
  SS_PUBLIC_FUNC_NAME = 0x4045,
  SS_GOTO_DATA = 0x4046,
  SS_RESTORE_CODE = 0x4047,
  SS_DATA_ITEM = 0x4048,
  SS_TYPE_SUFFIX = 0x4049,
  SS_DIMENSIONS = 0x404A,
  SS_READ = 0x404B,
  SS_CLOSE_PAREN = 0x404C,
  SS_COMMA = 0x404D,
  SS_SCRIPT_TYPE_PUBLIC = 0x404E,
  SS_TREAT = 0x404F,
  SS_NOT_REDIMMED = 0x4050,
  SS_REDIM = 0x4051,
  SS_MATH = 0x4053,
  SS_INPUT_COUNT = 0x4054,
  SS_INPUT_TYPE = 0x4056,
  SS_TOO_LARGE = 0x4057,
  SS_AS_ANY = 0x4058,
  SS_NO_DLL = 0x4059,
  SS_EXIT = 0x4060,
  SS_EXIT_FUNCTION = 0x4061,
};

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
