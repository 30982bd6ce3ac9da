#pragma once
// The code image of one compiled script: code records, function table, TYPEs, constant and
// DATA pools, and the script-level variable definitions.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "script/basic/value.h"

// Tokens of the code records.
enum : uint8_t {
  TK_SCRIPTVAR = 0,
  TK_LOCALVAR = 1,
  TK_GLOBALVAR = 2,
  TK_PARAMVAR = 3,
  TK_RESULTVAR = 4,
  TK_COMPONENT = 5,
  TK_CONSTANT = 6,
  TK_LABEL = 7,
  TK_FUNCBEGIN = 9,
  TK_BUILTIN = 10,
  TK_GLOBALFUNC = 11,
  TK_SCRIPTFUNC = 12,
  TK_IF = 15,
  TK_THEN = 16,
  TK_ELSEIF = 17,
  TK_ELSE = 18,
  TK_ENDIF = 19,
  TK_FOR = 20,
  TK_TO = 21,
  TK_STEP = 22,
  TK_NEXT = 23,
  TK_GOTO = 24,
  TK_GOSUB = 25,
  TK_RETURN = 26,
  TK_END = 27,
  TK_INPUT = 28,
  TK_PRINT = 29,
  TK_DIM = 30,
  TK_AS = 31,
  TK_TYPE = 32,
  TK_EXIT = 33,
  TK_DO = 34,
  TK_WHILE = 35,
  TK_UNTIL = 36,
  TK_LOOP = 37,
  TK_FUNCTION = 38,
  TK_SUB = 39,
  TK_BYVAL = 40,
  TK_BYREF = 41,
  TK_BREAKPOINT = 42,
  TK_LIB = 43,
  TK_DECLARE = 44,
  TK_PUBLIC = 45,
  TK_READ = 46,
  TK_DATA = 47,
  TK_RESTORE = 48,
  TK_REM = 49,
  TK_TREAT = 51,
  TK_REDIM = 52,
  TK_PRESERVE = 53,
  TK_MOD = 54,
  TK_XOR = 55,
  TK_LIKE = 56,
  TK_MUL = 60,
  TK_ADD = 61,
  TK_SUB_OP = 62,
  TK_DIV = 63,
  TK_IDIV = 64,
  TK_POW = 65,
  TK_GT = 66,
  TK_EQ = 67,
  TK_LT = 68,
  TK_GE = 69,
  TK_LE = 70,
  TK_NE = 71,
  TK_LPAREN = 72,
  TK_RPAREN = 73,
  TK_COMMA = 74,
  TK_SEMICOLON = 75,
  TK_DOT = 78,
  TK_LINE = 79,
  TK_ENDLINE = 80,
  TK_ENDCODE = 81,
  TK_AND = 82,
  TK_OR = 83,
  TK_NOT = 84,
};

// Record shapes: [2][token]; [6][token][int32]; the IF record [11][15][int32 A][int32 B][byte],
// whose last byte is 1 for a one-line IF.
constexpr uint8_t kCommRecordBytes = 2;
constexpr uint8_t kIndexRecordBytes = 6;
constexpr uint8_t kIfRecordBytes = 11;
constexpr int kIfSingleByte = 10;

// Bytes of a name that count: an identifier keeps its first 64, a keyword is compared on as many.
constexpr int kMaxNameBytes = 64;

// Blocks the scanner links open at a time.
constexpr int kMaxIfNesting = 40;
constexpr int kMaxForNesting = 20;
constexpr int kMaxDoNesting = 20;

// One keyword of the language with its token id.
struct KeywordDESC {
  const char* name;
  int id;
};
extern const KeywordDESC kKeywordTable[];
// The keyword id of a name (case-insensitive), or -1.
int LookupKeyword(const char* name, size_t length);

// Record reading: byte 0 is the length, byte 1 the token, an int32 operand may follow.
inline uint8_t RecordToken(const uint8_t* record) { return record[1]; }
inline int32_t RecordOperand(const uint8_t* record) {
  int32_t v;
  std::memcpy(&v, record + 2, 4);
  return v;
}
inline void SetRecordOperand(uint8_t* record, int32_t v) { std::memcpy(record + 2, &v, 4); }
inline int32_t RecordOperandB(const uint8_t* record) {
  int32_t v;
  std::memcpy(&v, record + kIndexRecordBytes, 4);
  return v;
}
inline void SetRecordOperandB(uint8_t* record, int32_t v) { std::memcpy(record + kIndexRecordBytes, &v, 4); }
inline bool IsSingleLineIf(const uint8_t* record) { return record[kIfSingleByte] != 0; }
inline void SetSingleLineIf(uint8_t* record) { record[kIfSingleByte] = 1; }

// Constant and DATA pool record: a type id and the value (strings owned by the image).
struct PoolRECORD {
  uint8_t type = 0;
  VALUE value{};
};

struct VarDEFINE {
  char* name = nullptr;
  uint16_t type = 0;
  int32_t length = 0;    // STRING*n
  int32_t dimCount = 0;  // 0 scalar, -1 dynamic, 1-20
  int32_t* dims = nullptr;
};

struct ItemNODE {
  char* name = nullptr;
  uint16_t type = 0;
  int32_t length = 0;
  int32_t dimCount = 0;
  int32_t* dims = nullptr;
  ItemNODE* next = nullptr;
};

struct StructDEFINE {
  char* name = nullptr;
  int32_t count = 0;
  ItemNODE* first = nullptr;
  int64_t valueBytes = 0;  // storage of one value, for the size limits
  int32_t depth = 1;       // nesting of TYPEs inside it
};

struct FuncDECLARE {
  const char* name = nullptr;
  uint16_t returnType = TYPE_INTEGER;
  int32_t returnLength = 0;
  int32_t paramCount = 0;
  const uint8_t* byRef = nullptr;  // null: all by value
  const uint16_t* paramTypes = nullptr;
  const int32_t* paramLengths = nullptr;  // null: none
};

// What the library-call module keeps for one declaration (its call interface).
struct DllCallINTERFACE {
  virtual ~DllCallINTERFACE() = default;
};

struct ExFuncDECLARE : FuncDECLARE {
  char* library = nullptr;
  int32_t bodyOffset = -1;
  void* procAddress = nullptr;
  bool bound = false;  // procAddress was looked up
  std::unique_ptr<DllCallINTERFACE> callInterface;
  std::vector<VarDEFINE> locals;
  int64_t localBytes = 0;

  ExFuncDECLARE() = default;
  ExFuncDECLARE(const ExFuncDECLARE&) = delete;
  ExFuncDECLARE& operator=(const ExFuncDECLARE&) = delete;
  ~ExFuncDECLARE();
  // Same return, parameters and library (the rules of a repeated declaration).
  bool SameSignature(const ExFuncDECLARE& other) const;
};

char* DupName(const char* text, size_t length);
void FreeVarDefine(VarDEFINE& def);
void FreeStructDefine(StructDEFINE& def);
// Storage of one element of `type` (TYPEs by their valueBytes), for the size limits.
int64_t ElementBytes(uint16_t type, int32_t length, const StructDEFINE* structDef);

class CodeBUFFER {
 public:
  CodeBUFFER() = default;
  CodeBUFFER(const CodeBUFFER&) = delete;
  CodeBUFFER& operator=(const CodeBUFFER&) = delete;
  ~CodeBUFFER();

  std::vector<uint8_t> code;
  std::vector<ExFuncDECLARE*> functions;
  std::vector<StructDEFINE> types;
  std::vector<PoolRECORD> constants;
  std::vector<PoolRECORD> data;
  std::vector<VarDEFINE> vars;
  int64_t varBytes = 0;

  int32_t nTypeDef() const { return int32_t(types.size()); }

  int LookupVarDefine(const char* name) const;
  int LookupFunction(const char* name) const;
  int LookupComponent(const char* name, uint16_t type) const;
  int LookupStruct(const char* name) const;
  const ItemNODE* GetItemNode(int n, uint16_t type) const;
  const StructDEFINE* GetStruct(uint16_t type) const;

  void AddCode(const uint8_t* record);
  void AddCommCode(uint8_t token);
  void AddIndexCode(uint8_t token, int32_t operand);
  int AddVarDefine(const char* name, uint16_t type, int32_t count, const int32_t* dims, int32_t length);
  ExFuncDECLARE* AddFuncDecl(ExFuncDECLARE* decl);
  int AddConst(uint8_t type, const void* value);
  int AddData(uint8_t type, const void* value);
  int AddTypeDef(const StructDEFINE& def);  // 0 when the table is full

  const uint8_t* FindCode(const uint8_t* start, uint8_t token, bool inLine) const;

  // Frees the image's tables; with bit 0 of `flags`, the image itself.
  static void Release(CodeBUFFER* image, int flags);

 private:
  // Hash index over `vars` by case-blind name, so that a scan of many lines does not compare
  // every name against every variable. Brought up to date on lookup (vars only grows); rebuilt
  // when the code page changes, which decides what is a double-byte character.
  void IndexVars() const;
  mutable std::vector<int32_t> varSlots_;  // -1 empty, else index into vars
  mutable size_t varsIndexed_ = 0;
  mutable int varsCodePage_ = -1;
};

constexpr int kMaxTypeDefs = 30000;
